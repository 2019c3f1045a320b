// The office's clock on a file connection: Now(), Date() and Time() in the office's zone, the
// rules' now, and a rule's refusal of a date.
#include "platform/dao/Clock.h"
#include "platform/dao/Engine.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/SqliteFile.h"

#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <sqlite3.h>

namespace dao::detail {

namespace {

// The office's zone of one connection, as its functions read it.
struct Clock {
    QString name;
    QTimeZone zone;
};
using ClockRef = std::shared_ptr<const Clock>;

const Clock& clockOf(sqlite3_context* ctx) { return **static_cast<const ClockRef*>(sqlite3_user_data(ctx)); }

// The office's wall clock now: the clock's moment in the office's zone.
QDateTime officeNow(const Clock& c)
{
    const QDateTime utc = ClockNow();
    const QDateTime there = c.zone.isValid() ? utc.toTimeZone(c.zone) : utc.toLocalTime();
    return QDateTime(there.date(), there.time());
}

void officeNowFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    const QDateTime now = officeNow(clockOf(ctx));
    sqlite3_result_double(ctx, ToJetDate(QDateTime(now.date(), QTime::fromMSecsSinceStartOfDay(now.time().msecsSinceStartOfDay() / 1000 * 1000))));
}

void officeDateFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int64(ctx, QDate(1899, 12, 30).daysTo(officeNow(clockOf(ctx)).date()));
}

void officeTimeFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, officeNow(clockOf(ctx)).time().msecsSinceStartOfDay() / 1000 / 86400.0);
}

// The rules' now, to the millisecond, as a Jet date.
void rulesNowFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    const QDateTime now = officeNow(clockOf(ctx));
    sqlite3_result_double(ctx, QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0);
}

// A rule's refusal of a date, said as such.
void refuseDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const Clock& c = clockOf(ctx);
    t_refusal = {engine::DateRefusedText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))),
                                         officeNow(c).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), c.name),
                 3};
    sqlite3_result_error(ctx, "not authorized", -1);
    sqlite3_result_error_code(ctx, SQLITE_AUTH);
}

} // namespace

QString FileOfficeZone(sqlite3* db)
{
    QString zone;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT TimeZone FROM MSysOffice LIMIT 1", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        zone = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return zone;
}

// One change of the file, within the caller's transaction or as one of its own: the old zone stays
// or the new one is kept, whatever stops it.
void SetFileOfficeZone(sqlite3* db, const QString& zone)
{
    int rc = sqlite3_exec(db, "SAVEPOINT osl_zone", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS MSysOffice(TimeZone TEXT NOT NULL); DELETE FROM MSysOffice;",
                      nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "INSERT INTO MSysOffice(TimeZone) VALUES (?1)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray z = zone.toUtf8();
        sqlite3_bind_text(st, 1, z.constData(), int(z.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "RELEASE osl_zone", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        try {
            ThrowSqlite(db, rc); // said while the failure is the connection's last
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK TO osl_zone; RELEASE osl_zone", nullptr, nullptr, nullptr);
            throw;
        }
    }
    RegisterClock(db);
}

void RegisterClock(sqlite3* db)
{
    auto c = std::make_shared<Clock>();
    c->name = FileOfficeZone(db);
    if (c->name.isEmpty())
        c->name = WorkstationTimeZone();
    c->zone = QTimeZone(c->name.toUtf8());
    const std::pair<const char*, void (*)(sqlite3_context*, int, sqlite3_value**)> fns[] = {
        {"jet_now", officeNowFunc}, {"jet_date", officeDateFunc}, {"jet_time", officeTimeFunc}, {"osl_now", rulesNowFunc}};
    for (const auto& [name, fn] : fns)
        sqlite3_create_function_v2(db, name, 0, SQLITE_UTF8, new ClockRef(c), fn, nullptr, nullptr,
                                   [](void* p) { delete static_cast<ClockRef*>(p); });
    sqlite3_create_function_v2(db, "osl_refuse_date", 1, SQLITE_UTF8, new ClockRef(c), refuseDate, nullptr, nullptr,
                               [](void* p) { delete static_cast<ClockRef*>(p); });
}

} // namespace dao::detail
