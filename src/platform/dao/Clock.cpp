// The office's clock: one moment and one time zone, kept in the database, for the program's now and
// the rules' now on both engines.
#include "platform/dao/Clock.h"
#include "platform/dao/Engine.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QDateTime>
#include <QMutex>
#include <QTimeZone>
#include <cstdlib>

namespace dao {

namespace {
QMutex g_clockLock;
QDateTime g_fixed; // UTC; invalid: the system's clock
int g_stepMs = 0;   // how far each reading moves it
} // namespace

QDateTime ClockNow()
{
    const QMutexLocker lock(&g_clockLock);
    if (!g_fixed.isValid())
        return QDateTime::currentDateTimeUtc();
    const QDateTime now = g_fixed;
    g_fixed = g_fixed.addMSecs(g_stepMs);
    return now;
}

void FixClock(const QDateTime& moment, int stepMs)
{
    const QMutexLocker lock(&g_clockLock);
    g_fixed = moment.isValid() ? moment.toUTC() : QDateTime();
    g_stepMs = stepMs;
}

QString WorkstationTimeZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id))
        return QString::fromUtf8(id);
    // a zone given by its offset only (TZ=UTC-3): the fixed zone of the offset now, by its name
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    if (offset == 0 || offset % 3600 != 0)
        return QStringLiteral("UTC");
    return QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? QStringLiteral("-") : QStringLiteral("+")).arg(std::abs(offset) / 3600);
}

bool IsTimeZone(const QString& zone)
{
    return !zone.isEmpty() && QTimeZone::isTimeZoneIdAvailable(zone.toUtf8());
}

QString OfficeTimeZone(Database& db)
{
    Conn& c = detail::Access::conn(db);
    c.checkOpen();
    if (engine::FileEngine* file = engine::FileOf(c.engine.get())) {
        const QString zone = detail::FileOfficeZone(file->handle());
        return zone.isEmpty() ? WorkstationTimeZone() : zone;
    }
    if (pg::Link* l = pg::LinkOf(db))
        return pg::OfficeZone(*l);
    return WorkstationTimeZone();
}

void SetOfficeTimeZone(Database& db, const QString& zone)
{
    if (!IsTimeZone(zone))
        detail::ThrowError(3001, QStringLiteral("Часовой пояс '%1' неизвестен: укажите его имя, например Europe/Moscow.").arg(zone));
    Conn& c = detail::Access::conn(db);
    c.checkOpen();
    if (engine::FileEngine* file = engine::FileOf(c.engine.get())) {
        detail::SetFileOfficeZone(file->handle(), zone);
    } else if (pg::Link* l = pg::LinkOf(db)) {
        pg::SetOfficeZone(*l, zone);
        pg::KeepClock(*l);
    }
    c.statements.clear();
}

} // namespace dao
