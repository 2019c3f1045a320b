// What the backends share: the values they bind, and the choice of a database's backend.
#include "platform/dao/Engine.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace dao::engine {

Value ValueOf(const QVariant& v)
{
    Value x;
    if (IsNull(v))
        return x;
    switch (v.typeId()) {
    case QMetaType::Bool:
        x.kind = Value::Integer;
        x.integer = v.toBool() ? -1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        x.kind = Value::Integer;
        x.integer = v.toLongLong();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        x.kind = Value::Integer;
        x.integer = qint64(v.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // a NaN is stored as Null
        x.real = v.toDouble();
        x.kind = std::isnan(x.real) ? Value::Null : Value::Real;
        break;
    case QMetaType::QDateTime:
        x.kind = Value::Real;
        x.real = ToJetDate(v.toDateTime());
        break;
    case QMetaType::QDate:
        x.kind = Value::Integer;
        x.integer = QDate(1899, 12, 30).daysTo(v.toDate());
        break;
    case QMetaType::QTime:
        x.kind = Value::Real;
        x.real = v.toTime().msecsSinceStartOfDay() / 86400000.0;
        break;
    case QMetaType::QByteArray:
        x.kind = Value::Bytes;
        x.bytes = v.toByteArray();
        break;
    default:
        x.kind = Value::Text;
        x.bytes = v.toString().toUtf8();
    }
    return x;
}

QByteArrayView Rows::text(int i, int conv, QByteArray& buf)
{
    if (isNull(i))
        return {};
    buf = value(i, conv).toString().toUtf8();
    return buf;
}

qint64 Rows::whole(int i, int conv) { return isNull(i) ? 0 : value(i, conv).toLongLong(); }

double Rows::real(int i, int conv) { return isNull(i) ? 0 : value(i, conv).toDouble(); }

QString Rows::string(int i, int conv) { return isNull(i) ? QString() : value(i, conv).toString(); }

std::unique_ptr<Engine> Open(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword,
                             const pg::Login* login)
{
    const QString server = pg::IsConnInfo(path) ? path : detail::SettingFor(path, QStringLiteral("Server"));
    if (!server.isEmpty())
        return OpenServer(server, readOnly, login);
    return OpenFile(path, exclusive, readOnly, dbPassword);
}

} // namespace dao::engine
