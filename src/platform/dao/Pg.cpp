// The PostgreSQL engine: libpq connection, prepared statements, errors, catalogue and schema.
#include "platform/dao/Pg.h"
#include "platform/dao/Engine.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QCryptographicHash>
#include <QDate>
#include <QtEndian>
#include <QRegularExpression>
#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <vector>

namespace dao::pg {

namespace {

// Server type oids the values are read by.
enum : unsigned {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700,
    kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kNumeric = 1700,
    kFirstUserOid = 16384 // types of extensions (citext) have their oids from here on, per database
};

const QString kTooSmall = QStringLiteral("Поле слишком мало для принятия такого количества данных. "
                                         "Попробуйте вставить или добавить меньшее количество данных.");

QString field(PGresult* r, int code)
{
    const char* s = r ? PQresultErrorField(r, code) : nullptr;
    return s ? QString::fromUtf8(s) : QString();
}

// The parameters of one run: text values with their server types.
struct Bound {
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<unsigned> types;
    QByteArray signature;

    explicit Bound(const Params& params)
    {
        const int n = int(params.size());
        data.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (int i = 0; i < n; ++i) {
            engine::Value x = engine::ValueOf(params[i]);
            unsigned type = 0;
            int format = 0;
            QByteArray b;
            const bool null = x.kind == engine::Value::Null;
            switch (x.kind) {
            case engine::Value::Null:
                break;
            case engine::Value::Integer:
                type = kInt8;
                b = QByteArray::number(x.integer);
                break;
            case engine::Value::Real:
                type = kFloat8;
                b = QByteArray::number(x.real, 'g', 17);
                break;
            case engine::Value::Bytes:
                type = kBytea;
                format = 1;
                b = std::move(x.bytes);
                break;
            case engine::Value::Text:
                b = std::move(x.bytes); // untyped: the server takes the type the statement needs
                break;
            }
            data[i] = b;
            values[i] = null ? nullptr : data[i].constData();
            lengths[i] = int(data[i].size());
            formats[i] = format;
            types[i] = type;
            signature += QByteArray::number(type) + (null ? "n," : ",");
        }
    }
};

} // namespace

bool IsConnInfo(const QString& text)
{
    static const QRegularExpression kv(QStringLiteral(R"(^\s*(host|dbname|user|port|service|hostaddr)\s*=)"));
    return text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))
           || kv.match(text).hasMatch();
}

// ---- results -------------------------------------------------------------------------------------

Result::~Result() { PQclear(r_); }
Result& Result::operator=(Result&& o) noexcept
{
    if (this != &o) {
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}
int Result::rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::cols() const { return r_ ? PQnfields(r_) : 0; }
int Result::affected() const
{
    const char* s = r_ ? PQcmdTuples(r_) : nullptr;
    return s && *s ? atoi(s) : 0;
}
QString Result::name(int col) const { return QString::fromUtf8(PQfname(r_, col)); }
unsigned Result::tableOid(int col) const { return PQftable(r_, col); }
int Result::tableColumn(int col) const { return PQftablecol(r_, col); }
bool Result::isNull(int row, int col) const { return PQgetisnull(r_, row, col); }
bool Result::binary(int col) const { return PQfformat(r_, col) == 1; }
QString Result::text(int row, int col) const
{
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}

bool Result::isText(int col) const
{
    if (isWhole(col))
        return false;
    switch (PQftype(r_, col)) {
    case kFloat4:
    case kFloat8:
    case kNumeric:
    case kBytea:
        return false;
    default:
        return true;
    }
}
QByteArrayView Result::utf8(int row, int col) const { return {PQgetvalue(r_, row, col), PQgetlength(r_, row, col)}; }

bool Result::isWhole(int col) const
{
    switch (PQftype(r_, col)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return true;
    default:
        return false;
    }
}

qint64 Result::wholeAt(int row, int col) const
{
    const char* s = PQgetvalue(r_, row, col);
    const unsigned type = PQftype(r_, col);
    if (!binary(col)) {
        if (type == kBool)
            return *s == 't' ? -1 : 0;
        return QByteArrayView(s, PQgetlength(r_, row, col)).toLongLong();
    }
    switch (type) {
    case kBool:
        return *s ? -1 : 0;
    case kInt2:
        return qFromBigEndian<qint16>(s);
    case kInt4:
        return qFromBigEndian<qint32>(s);
    case kOid:
        return qFromBigEndian<quint32>(s);
    default:
        return qFromBigEndian<qint64>(s);
    }
}

bool Result::isInteger(int col) const { return isWhole(col) && PQftype(r_, col) != kBool; }

namespace {
double floatOf(QByteArrayView b);
}

bool Result::floatAt(int row, int col, double& out) const
{
    const unsigned type = PQftype(r_, col);
    const char* s = PQgetvalue(r_, row, col);
    if (type == kFloat8 && binary(col))
        out = std::bit_cast<double>(qFromBigEndian<quint64>(s));
    else if ((type == kFloat8 || type == kFloat4) && !binary(col))
        out = floatOf(QByteArrayView(s, PQgetlength(r_, row, col)));
    else
        return false;
    if (std::isnan(out))
        out = 0; // read as Null
    return true;
}

namespace {

// A NaN reads as Null, as the file keeps it (it stores none); infinities stay infinities.
QVariant number(double d, int conv)
{
    if (std::isnan(d))
        return QVariant();
    if (conv == detail::ConvDate)
        return QVariant(FromJetDate(d));
    if (conv == detail::ConvBool)
        return QVariant(d != 0);
    return QVariant(d);
}

QVariant whole(qint64 n, int conv)
{
    if (conv == detail::ConvDate)
        return QVariant(FromJetDate(double(n)));
    if (conv == detail::ConvBool)
        return QVariant(n != 0);
    return QVariant(n);
}

// A floating-point number as the server prints it, its "NaN", "Infinity" and "-Infinity" included.
double floatOf(QByteArrayView b)
{
    if (!b.isEmpty() && (b.back() == 'y' || b.back() == 'N')) {
        if (b == "NaN")
            return std::nan("");
        if (b == "Infinity")
            return HUGE_VAL;
        if (b == "-Infinity")
            return -HUGE_VAL;
    }
    return b.toDouble();
}

// A numeric as the server prints it: a whole number when it has no decimals.
QVariant numeric(const QByteArray& b, int conv)
{
    bool ok = false;
    if (!b.contains('.') && !b.contains('e') && !b.contains('E')) {
        qint64 n = b.toLongLong(&ok);
        if (ok)
            return whole(n, conv);
    }
    return number(floatOf(b), conv);
}

// The text the server prints for a numeric sent in the binary format (base-10000 digits, the weight
// of the first, sign, decimals shown), so that both formats give one value.
QByteArray numericText(const char* s, int len)
{
    if (len < 8)
        return {};
    const int nd = qFromBigEndian<quint16>(s);
    const int weight = qFromBigEndian<qint16>(s + 2);
    const unsigned sign = qFromBigEndian<quint16>(s + 4);
    const int dscale = qFromBigEndian<quint16>(s + 6);
    if (sign == 0xC000)
        return QByteArrayLiteral("NaN");
    if (sign == 0xD000)
        return QByteArrayLiteral("Infinity");
    if (sign == 0xF000)
        return QByteArrayLiteral("-Infinity");
    if (len < 8 + 2 * nd)
        return {};
    auto digit = [&](int i) { return i >= 0 && i < nd ? int(qFromBigEndian<quint16>(s + 8 + 2 * i)) : 0; };
    auto four = [](QByteArray& out, int d) {
        out += char('0' + d / 1000);
        out += char('0' + d / 100 % 10);
        out += char('0' + d / 10 % 10);
        out += char('0' + d % 10);
    };
    QByteArray out;
    if (sign == 0x4000)
        out += '-';
    if (weight < 0)
        out += '0';
    for (int i = 0; i <= weight; ++i) {
        if (i == 0)
            out += QByteArray::number(digit(0));
        else
            four(out, digit(i));
    }
    if (dscale > 0) {
        const qsizetype point = out.size() + 1;
        out += '.';
        for (int i = weight + 1; out.size() - point < dscale; ++i)
            four(out, digit(i));
        out.truncate(point + dscale);
    }
    return out;
}

// One value of a result: type and format of its column, the column's conversion.
QVariant decode(const char* s, int len, unsigned type, bool binary, int conv)
{
    if (binary) {
        // only the types Link::readsBinary lets through come in this format
        switch (type) {
        case kBool:
            return QVariant(*s != 0);
        case kInt2:
            return whole(qFromBigEndian<qint16>(s), conv);
        case kInt4:
            return whole(qFromBigEndian<qint32>(s), conv);
        case kInt8:
            return whole(qFromBigEndian<qint64>(s), conv);
        case kOid:
            return whole(qFromBigEndian<quint32>(s), conv);
        case kFloat8:
            return number(std::bit_cast<double>(qFromBigEndian<quint64>(s)), conv);
        case kNumeric:
            return numeric(numericText(s, len), conv);
        case kBytea:
            return QVariant(QByteArray(s, len));
        default: // texts: UTF-8 in both formats
            return QVariant(QString::fromUtf8(s, len));
        }
    }
    switch (type) {
    case kBool:
        return QVariant(*s == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return whole(QByteArray::fromRawData(s, len).toLongLong(), conv);
    case kFloat4:
    case kFloat8:
        return number(floatOf(QByteArrayView(s, len)), conv);
    case kNumeric:
        return numeric(QByteArray::fromRawData(s, len), conv);
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
        QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(n));
        PQfreemem(raw);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(s, len));
    }
}

} // namespace

QVariant Result::value(int row, int col, int conv) const
{
    if (PQgetisnull(r_, row, col))
        return QVariant();
    return decode(PQgetvalue(r_, row, col), PQgetlength(r_, row, col), PQftype(r_, col), binary(col), conv);
}

void Result::appendRows(QList<QVariant>& cells, const int* conv, int n, const std::vector<int>& rows) const
{
    struct Column {
        unsigned type;
        bool binary;
        bool text;        // read as a text whatever the conversion
        const char* last; // the row before's bytes, null for none or NULL
        int lastLen;
    };
    std::vector<Column> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[size_t(i)] = {PQftype(r_, i), binary(i), isText(i), nullptr, 0};
    cells.reserve(cells.size() + qsizetype(n) * qsizetype(rows.size()));
    for (int row : rows)
        for (int i = 0; i < n; ++i) {
            Column& col = c[size_t(i)];
            // a Null has no bytes: only an empty value needs the second look
            const int len = PQgetlength(r_, row, i);
            if (len == 0 && PQgetisnull(r_, row, i)) {
                cells.emplace_back();
                col.last = nullptr;
                continue;
            }
            const char* s = PQgetvalue(r_, row, i);
            // the same bytes as the row before in this column (a class, a maker, the assembly's own
            // fields): the same value, its text shared instead of converted and stored again
            if (col.last && col.lastLen == len && memcmp(col.last, s, size_t(len)) == 0) {
                QVariant same = cells.at(cells.size() - n);
                cells.emplace_back(std::move(same));
                continue;
            }
            col.last = s;
            col.lastLen = len;
            if (col.text)
                cells.emplace_back(QString::fromUtf8(s, len));
            else
                cells.emplace_back(decode(s, len, col.type, col.binary, conv[i]));
        }
}

// ---- errors ----------------------------------------------------------------------------------------

namespace {
// A table named in a message as the statement spells it (the server folds names to lower case).
QString asSpelt(const QString& name, const QString& sql)
{
    if (name.isEmpty())
        return name;
    const QRegularExpression spelt(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name)),
                                   QRegularExpression::CaseInsensitiveOption);
    const auto m = spelt.match(sql);
    return m.hasMatch() ? m.captured(0) : name;
}
} // namespace

void ThrowResult(PGresult* r, PGconn* c, const QString& sql)
{
    const QString state = field(r, PG_DIAG_SQLSTATE);
    QString msg = field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (msg.isEmpty() && c)
        msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    if (msg.isEmpty() && r)
        msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    using detail::ThrowError;
    // a connection that is gone, or that the server ends (shut down, restarting, an administrator)
    if ((state.isEmpty() && (!c || PQstatus(c) != CONNECTION_OK)) || state.startsWith(QLatin1String("57P0")))
        ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
    if (state == u"23505")
        ThrowError(errDuplicateKey, QStringLiteral("Изменения не были успешно внесены из-за повторяющихся "
                                                   "значений в индексе, ключевом поле или связи."));
    if (state == u"23514") {
        if (field(r, PG_DIAG_CONSTRAINT_NAME).startsWith(QLatin1String("size_")))
            ThrowError(errFieldTooSmall, kTooSmall);
        ThrowError(3317, QStringLiteral("Одно или несколько значений запрещены правилом проверки. %1").arg(msg));
    }
    if (state == u"22001")
        ThrowError(errFieldTooSmall, kTooSmall);
    if (state == u"23502")
        ThrowError(3314, QStringLiteral("Поле '%1' не может содержать значение Null, так как свойство Required "
                                        "для этого поля имеет значение True. Введите значение в это поле.")
                             .arg(field(r, PG_DIAG_COLUMN_NAME)));
    if (state == u"23503")
        ThrowError(3201, QStringLiteral("Невозможно добавить или изменить запись, поскольку связанная запись "
                                        "требуется в другой таблице."));
    if (state == u"55P03" || state == u"40001" || state == u"40P01" || state == u"57014")
        ThrowError(errLocked, QStringLiteral("Не удается обновить. База данных заблокирована другим пользователем."));
    if (state == u"42501") {
        QString t = field(r, PG_DIAG_TABLE_NAME);
        static const QRegularExpression rel(QStringLiteral("(?:table|relation) (\\S+)"));
        if (t.isEmpty())
            t = rel.match(msg).captured(1);
        t = asSpelt(t, sql);
        // the same texts as the file engine's: by what the statement does
        const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
        if (verb == u"SELECT")
            ThrowError(errTableNoPermission, QStringLiteral("Не удается прочитать записи; нет разрешения на чтение '%1'.").arg(t));
        if (verb == u"INSERT" || verb == u"UPDATE" || verb == u"DELETE")
            ThrowError(errTableNoPermission,
                       QStringLiteral("Не удается изменить записи; нет разрешения на изменение '%1'.").arg(t));
        ThrowError(errTableNoPermission, QStringLiteral("Нет разрешения на изменение структуры базы данных ('%1').").arg(t));
    }
    if (state == u"42P01") {
        static const QRegularExpression rel(QStringLiteral("relation \"([^\"]+)\""));
        const QString t = asSpelt(rel.match(msg).captured(1), sql);
        ThrowError(errTableNotFound, QStringLiteral("Ядру базы данных не удается найти входную таблицу или запрос "
                                                    "'%1'. Убедитесь, что она существует и что ее имя введено "
                                                    "без ошибок.")
                                         .arg(t));
    }
    // objects that exist, or do not, named as such rather than as a fault of the statement
    if (state == u"42710" || state == u"42704") {
        static const QRegularExpression named(QStringLiteral("^role \"([^\"]+)\""));
        const QString role = named.match(msg).captured(1);
        if (!role.isEmpty() && state == u"42710")
            ThrowError(3390, QStringLiteral("Учетная запись или группа '%1' уже есть на сервере базы данных.").arg(role));
        if (!role.isEmpty())
            ThrowError(errItemNotFound, QStringLiteral("Учетной записи или группы '%1' нет на сервере базы данных.").arg(role));
        if (state == u"42710")
            ThrowError(3390, QStringLiteral("Объект уже есть на сервере базы данных: %1").arg(msg));
        ThrowError(errItemNotFound, QStringLiteral("Объекта нет на сервере базы данных: %1").arg(msg));
    }
    if (state == u"42P07") {
        static const QRegularExpression rel(QStringLiteral("relation \"([^\"]+)\""));
        ThrowError(3010, QStringLiteral("Таблица '%1' уже существует.").arg(asSpelt(rel.match(msg).captured(1), sql)));
    }
    if (state == u"42P04")
        ThrowError(3204, QStringLiteral("База данных уже существует."));
    if (state == u"08P01" && msg.contains(QLatin1String("parameters")))
        ThrowError(3061, QStringLiteral("Слишком мало параметров (%1).").arg(msg));
    if (state == u"42703" || state == u"42702")
        ThrowError(3061, QStringLiteral("Слишком мало параметров (%1).").arg(msg));
    if (state.startsWith(QLatin1String("42")) || state == u"22P02")
        ThrowError(errSyntax, QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса "
                                             "'%1'. (%2)")
                                  .arg(sql, msg));
    if (state.startsWith(QLatin1String("28")))
        ThrowError(errInvalidAccount, QStringLiteral("Недопустимое имя учетной записи или пароль."));
    if (state.startsWith(QLatin1String("08")))
        ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
    ThrowError(3001, msg.isEmpty() ? sql : msg);
}

// ---- connection --------------------------------------------------------------------------------------

namespace {
QByteArray poolKey(const QString& conninfo, const Login& login)
{
    QByteArray k = conninfo.toUtf8() + '\n' + login.role.toUtf8() + '\n' + login.act.toUtf8();
    if (!login.role.isEmpty())
        k += '\n' + QCryptographicHash::hash(login.password.toUtf8(), QCryptographicHash::Sha256);
    return k;
}

[[noreturn]] void refuseAccount()
{
    detail::ThrowError(errInvalidAccount, QStringLiteral("Недопустимое имя учетной записи или пароль."));
}
} // namespace

// A statement sent in a pipeline, with what reading its results needs.
struct Link::Sent {
    QByteArray key, name;
    bool keep = false, binary = false;
    bool guard = false;   // inside a transaction: a savepoint around it
    bool prepare = false; // prepared in the same pipeline
    bool sent = false;
    bool aborted = false; // skipped by the server after an earlier statement of its round failed
};

// Statements sent together (openEach), their results taken one by one (takeNext). They go in one
// round with one sync at its end, so that the server answers them in one flow, not one packet and
// one wake-up each; after a failure the server skips the rest of the round, which is sent again.
struct Link::Batch {
    std::vector<Sent> sent;
    std::vector<QByteArray> sqls;
    QStringList jetSqls;
    Params params;
    std::vector<Result> out, failed; // read off the connection, not taken yet
    int read = 0;                    // statements read off the connection
    int next = 0;                    // statements taken
};

Link::Link(const QString& conninfo, const Login& login)
    : info_(conninfo), login_(login), role_(login.role), act_(login.act), key_(poolKey(conninfo, login))
{
    // an empty password would let libpq look for one elsewhere (environment, password file)
    if (!login.role.isEmpty() && login.password.isEmpty())
        refuseAccount();
    // keywords and values, never glued into one text: the connection string first, so that the
    // account given here wins over one it names
    const QByteArray info = conninfo.toUtf8();
    QByteArray user = login.role.toUtf8();
    QByteArray pw = login.password.toUtf8();
    std::vector<const char*> keys{"dbname"};
    std::vector<const char*> values{info.constData()};
    if (!login.role.isEmpty()) {
        keys.insert(keys.end(), {"user", "password"});
        values.insert(values.end(), {user.constData(), pw.constData()});
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c_ = PQconnectdbParams(keys.data(), values.data(), 1);
    std::fill(pw.begin(), pw.end(), '\0');
    if (PQstatus(c_) != CONNECTION_OK) {
        QString msg = QString::fromUtf8(PQerrorMessage(c_)).trimmed();
        const bool refused = PQconnectionNeedsPassword(c_) || msg.contains(QLatin1String("password"))
                             || msg.contains(QLatin1String("authentication"));
        const bool noPassword = login.role.isEmpty() && PQconnectionNeedsPassword(c_);
        PQfinish(c_);
        c_ = nullptr;
        // the account of the connection string (the tables' owner) takes its password from ~/.pgpass
        if (noPassword)
            detail::ThrowError(errInvalidAccount,
                               QStringLiteral("Сервер базы данных требует пароль учетной записи из строки подключения, "
                                              "а его нет: добавьте строку \"сервер:порт:база:учетная запись:пароль\" "
                                              "в файл ~/.pgpass (режим 0600). %1")
                                   .arg(msg));
        if (refused)
            refuseAccount();
        detail::ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
    }
    // an account's login counts only when the server checked its password: a server that lets it in
    // without (a "trust" rule) would let anyone in as anyone
    if (!login.role.isEmpty() && !PQconnectionUsedPassword(c_)) {
        PQfinish(c_);
        c_ = nullptr;
        detail::ThrowError(errInvalidAccount, QStringLiteral("Сервер базы данных впустил учетную запись '%1' без проверки "
                                                             "пароля; нужно правило scram-sha-256 в pg_hba.conf.")
                                                  .arg(login.role));
    }
    PQsetClientEncoding(c_, "UTF8");
    command("SET client_min_messages = warning");
    takeRole();
}

// The role account of the login, taken anew after every reset (DISCARD ALL drops it).
void Link::takeRole()
{
    if (act_.isEmpty())
        return;
    Result r(PQexec(c_, "SET ROLE " + ident(act_)));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        PQfinish(c_);
        c_ = nullptr;
        refuseAccount();
    }
}

Link::~Link()
{
    if (c_)
        PQfinish(c_);
}

bool Link::reset()
{
    try {
        settle();
    } catch (...) {
        return false;
    }
    batches_.clear();
    if (!c_ || PQstatus(c_) != CONNECTION_OK || PQtransactionStatus(c_) != PQTRANS_IDLE)
        return false;
    Result r(PQexec(c_, "DISCARD ALL"));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        return false;
    prepared_.clear();
    oidNames_.clear();
    lockMs_ = -1;
    depth = 0;
    try {
        PQsetClientEncoding(c_, "UTF8");
        command("SET client_min_messages = warning");
        takeRole();
    } catch (...) {
        return false;
    }
    return true;
}

namespace {
// Idle connections of closed databases, the latest last.
std::mutex poolMutex;
std::vector<std::unique_ptr<Link>>& pool()
{
    static std::vector<std::unique_ptr<Link>> p;
    return p;
}
constexpr size_t kPoolSize = 4;
} // namespace

std::unique_ptr<Link> Connect(const QString& conninfo, const Login& login)
{
    const QByteArray key = poolKey(conninfo, login);
    for (;;) {
        std::unique_ptr<Link> l;
        {
            std::lock_guard<std::mutex> g(poolMutex);
            auto& p = pool();
            for (auto it = p.end(); it != p.begin();) {
                --it;
                if ((*it)->loginKey() == key) {
                    l = std::move(*it);
                    p.erase(it);
                    break;
                }
            }
        }
        if (!l)
            return std::make_unique<Link>(conninfo, login);
        if (l->reset())
            return l;
    }
}

void ForgetLogin(const QString& conninfo, const QString& role)
{
    std::lock_guard<std::mutex> g(poolMutex);
    auto& p = pool();
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const std::unique_ptr<Link>& l) {
                               return l->conninfo() == conninfo && (l->role() == role || l->acting() == role);
                           }),
            p.end());
}

void ForgetDatabase(const QString& conninfo)
{
    std::lock_guard<std::mutex> g(poolMutex);
    auto& p = pool();
    p.erase(std::remove_if(p.begin(), p.end(), [&](const std::unique_ptr<Link>& l) { return l->conninfo() == conninfo; }),
            p.end());
}

void Release(std::unique_ptr<Link> link)
{
    if (!link || link->inTransaction() || !link->usable())
        return;
    std::lock_guard<std::mutex> g(poolMutex);
    auto& p = pool();
    p.push_back(std::move(link));
    if (p.size() > kPoolSize)
        p.erase(p.begin());
}

bool Link::usable() const { return c_ && PQstatus(c_) == CONNECTION_OK; }

// The server's farewell (a FATAL message, it ends the connection) between statements comes as a
// notice: the connection is taken as gone from then on. Other notices go where they went.
void Link::watch()
{
    if (!c_ || watched_ == c_)
        return;
    watched_ = c_;
    ending_ = false;
    PQnoticeReceiver before = PQsetNoticeReceiver(c_, nullptr, nullptr);
    if (before != &Link::onNotice)
        noticeBefore_ = before;
    PQsetNoticeReceiver(c_, &Link::onNotice, this);
}

void Link::onNotice(void* arg, const PGresult* r)
{
    auto* self = static_cast<Link*>(arg);
    const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0)) {
        self->ending_ = true;
        return;
    }
    if (self->noticeBefore_)
        self->noticeBefore_(nullptr, r);
}

// Whether the connection is still there: a server that restarted or ended it has said so, or closed
// it, which reading what is waiting on it (nothing, normally; it does not wait) shows.
bool Link::alive()
{
    if (!c_ || PQstatus(c_) != CONNECTION_OK)
        return false;
    if (piped_)
        return true;
    watch();
    // as the server left it after the last statement, before a loss is seen
    lastInTransaction_ = PQtransactionStatus(c_) != PQTRANS_IDLE;
    for (int i = 0; i < 4 && !ending_; ++i) {
        pollfd p{PQsocket(c_), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(c_) || PQstatus(c_) != CONNECTION_OK)
            return false;
    }
    return !ending_;
}

// A batch is only sent outside a transaction: while its results are read, the link is in none.
bool Link::inTransaction() const
{
    return lostTransaction_ || (c_ && !piped_ && PQtransactionStatus(c_) != PQTRANS_IDLE);
}

void Link::transactionLost()
{
    detail::ThrowError(3151, QStringLiteral("Связь с сервером базы данных прервалась: изменение не записано. "
                                            "Повторите его."));
}

// A new connection in place of one the server dropped (restarted, or ended it); the statements
// prepared on the old one are gone with it. 3151 while the server cannot be reached.
void Link::reconnect()
{
    const bool wasInTransaction = lastInTransaction_;
    if (c_) {
        PQfinish(c_);
        c_ = nullptr;
    }
    batches_.clear();
    piped_ = 0;
    prepared_.clear();
    lockMs_ = -1;
    lastInTransaction_ = false;
    if (wasInTransaction)
        lostTransaction_ = true;
    Link fresh(info_, login_);
    std::swap(c_, fresh.c_);
    watched_ = nullptr; // the new connection may have the old one's address
    watch();
}

void Link::command(const char* sql)
{
    settle();
    if (lostTransaction_ || !alive()) {
        // the end of a transaction the server dropped: a rollback has nothing left to undo
        const bool rollback = qstricmp(sql, "ROLLBACK") == 0;
        const bool end = rollback || qstricmp(sql, "COMMIT") == 0;
        if (!lostTransaction_)
            reconnect();
        if (lostTransaction_) {
            if (end)
                lostTransaction_ = false;
            if (rollback)
                return;
            transactionLost();
        }
    }
    ++exchanges_;
    Result r(PQexec(c_, sql));
    ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        if (PQstatus(c_) != CONNECTION_OK || field(r.get(), PG_DIAG_SQLSTATE).startsWith(QLatin1String("57P0"))) {
            // the server ended the connection: a new one at the next use; a transaction on it is gone
            PQfinish(c_);
            c_ = nullptr;
            const bool rollback = qstricmp(sql, "ROLLBACK") == 0;
            if (rollback || qstricmp(sql, "COMMIT") == 0) {
                lastInTransaction_ = false;
                if (rollback)
                    return;
                transactionLost();
            }
            if (lastInTransaction_)
                transactionLost();
        }
        ThrowResult(r.get(), c_, QString::fromUtf8(sql));
    }
}

Result Link::run(const QByteArray& sql, const Params& params, const QString& jetSql)
{
    return exec(sql, params, jetSql, true);
}

Result Link::fetch(const QByteArray& sql, const Params& params, const QString& jetSql)
{
    return exec(sql, params, jetSql, true, true);
}

Result Link::runOnce(const QByteArray& sql, const Params& params) { return exec(sql, params, {}, false); }

bool Link::readsBinary(const Result& r)
{
    for (int i = 0, n = r.cols(); i < n; ++i) {
        const unsigned type = PQftype(r.get(), i);
        switch (type) {
        case kBool:
        case kBytea:
        case kName:
        case kInt8:
        case kInt2:
        case kInt4:
        case kText:
        case kOid:
        case kFloat8:
        case kBpchar:
        case kVarchar:
        case kNumeric:
            continue;
        default:
            break;
        }
        if (type < kFirstUserOid)
            return false; // float4 (printed shorter than its double), dates, times, …
        if (type != citext())
            return false;
    }
    return true;
}

namespace {
// A statement as its errors show it: the program's own text when there is one.
QString shown(const QByteArray& sql, const QString& jetSql) { return jetSql.isEmpty() ? QString::fromUtf8(sql) : jetSql; }
} // namespace

// Every use of the connection starts here: what is left of a batch is read off it first.
void Link::begin()
{
    settle();
    if (lostTransaction_)
        transactionLost();
    if (!alive()) {
        reconnect();
        if (lostTransaction_)
            transactionLost();
    }
    const int want = detail::BusyTimeout();
    if (want != lockMs_) {
        command(QByteArray("SET lock_timeout = " + QByteArray::number(std::max(1, want))).constData());
        lockMs_ = want;
    }
}

// The savepoint, the statement's preparation, its run, the release and a sync: the statement runs on
// its own whatever the statements sent before or after it in the pipeline do. Without the sync it
// waits in the buffer for the round's one sync (a batch's statements outside a transaction).
bool Link::send(Sent& s, const QByteArray& sql, const Params& params, bool sync)
{
    Bound b(params);
    int format = 0;
    if (s.keep) {
        s.key = sql + '\0' + b.signature;
        auto it = prepared_.constFind(s.key);
        s.prepare = it == prepared_.cend();
        if (s.prepare) {
            s.name = "s" + QByteArray::number(++named_);
            prepared_.insert(s.key, {s.name, 0, true});
        } else if (it->pending) {
            // its preparation, sent before in this pipeline, may still fail: this one runs unprepared,
            // on its own
            s.keep = false;
        } else {
            s.name = it->name;
            format = s.binary && it->binary > 0 ? 1 : 0;
        }
    }
    bool sent = !s.guard || PQsendQueryParams(c_, "SAVEPOINT osl_stmt", 0, nullptr, nullptr, nullptr, nullptr, 0);
    sent = sent && (!s.prepare || PQsendPrepare(c_, s.name.constData(), sql.constData(), int(b.types.size()), b.types.data()));
    if (s.keep)
        sent = sent && PQsendQueryPrepared(c_, s.name.constData(), int(b.values.size()), b.values.data(),
                                           b.lengths.data(), b.formats.data(), format);
    else
        sent = sent && PQsendQueryParams(c_, sql.constData(), int(b.values.size()), b.types.data(), b.values.data(),
                                         b.lengths.data(), b.formats.data(), 0);
    sent = sent && (!s.guard || PQsendQueryParams(c_, "RELEASE osl_stmt", 0, nullptr, nullptr, nullptr, nullptr, 0));
    s.sent = sent && (!sync || PQpipelineSync(c_));
    return s.sent;
}

// The results of one sent statement in the order sent, through its sync when it has one; after a
// failure the server skips the rest up to the sync. The first failure goes to `failed`; a statement
// skipped whole for an earlier one's failure is marked aborted.
Result Link::receive(Sent& s, Result& failed, bool sync)
{
    Result out;
    bool prepared = false, skipped = false;
    const int steps = (s.guard ? 2 : 0) + (s.prepare ? 1 : 0) + 1;
    for (int step = 0; s.sent && step <= steps;) {
        if (!sync && step == steps)
            break; // its last command's results were read; the round's sync comes after another
        PGresult* raw = PQgetResult(c_);
        if (!raw) {
            if (step == steps) // the sync's result was read: the pipeline is done
                break;
            ++step; // the end of one command's results
            continue;
        }
        Result r(raw);
        const ExecStatusType st = PQresultStatus(raw);
        if (st == PGRES_PIPELINE_SYNC) {
            step = steps;
            break;
        }
        const bool isPrepare = s.prepare && step == (s.guard ? 1 : 0);
        const bool isRun = step == (s.guard ? 1 : 0) + (s.prepare ? 1 : 0);
        if (st == PGRES_FATAL_ERROR || st == PGRES_NONFATAL_ERROR) {
            if (!failed.get())
                failed = std::move(r);
        } else if (st == PGRES_PIPELINE_ABORTED)
            skipped = true;
        else if (isPrepare && st == PGRES_COMMAND_OK)
            prepared = true;
        else if (isRun && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK))
            out = std::move(r);
    }
    if (s.prepare && !prepared)
        prepared_.remove(s.key);
    else if (s.prepare)
        prepared_[s.key].pending = false;
    s.aborted = skipped && !failed.get();
    return out;
}

// The sync at the end of a round, after its statements' results.
void Link::readSync()
{
    for (int nulls = 0; nulls < 2;) {
        PGresult* raw = PQgetResult(c_);
        if (!raw) {
            if (PQstatus(c_) != CONNECTION_OK)
                return;
            ++nulls;
            continue;
        }
        const ExecStatusType st = PQresultStatus(raw);
        PQclear(raw);
        if (st == PGRES_PIPELINE_SYNC)
            return;
    }
}

// Sends the batch's statements from `from` on as one round with its sync; false when the connection failed.
bool Link::sendRound(Batch& b, size_t from, const Params& params)
{
    bool ok = true;
    for (size_t i = from; i < b.sent.size() && ok; ++i) {
        b.sent[i] = Sent();
        b.sent[i].keep = b.sent[i].binary = true;
        ok = send(b.sent[i], b.sqls[i], params, false);
    }
    return ok && PQpipelineSync(c_);
}

// Leaves pipeline mode; a connection that is broken or out of step cannot serve another statement.
void Link::endPipeline(bool sent)
{
    if (sent && PQexitPipelineMode(c_))
        return;
    const QString msg = QString::fromUtf8(PQerrorMessage(c_)).trimmed();
    PQfinish(c_);
    c_ = nullptr;
    detail::ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
}

// The first run came as text: its column types tell whether the next ones can come binary.
void Link::learnFormat(const Sent& s, const Result& out)
{
    if (!s.binary || !s.keep)
        return;
    auto it = prepared_.find(s.key);
    if (it != prepared_.end() && it->binary == 0)
        it->binary = readsBinary(out) ? 1 : -1;
}

unsigned Link::citext()
{
    if (!citext_)
        citext_ = runOnce("SELECT coalesce(to_regtype('citext')::oid, 1)", {}).text(0, 0).toUInt();
    return citext_;
}

Result Link::exec(const QByteArray& sql, const Params& params, const QString& jetSql, bool keep, bool binary)
{
    engine::CheckValues(params); // refused before the pipeline is entered
    begin();
    Sent s;
    s.keep = keep;
    s.binary = binary;
    // a failed statement must not end the caller's transaction, as it does not on SQLite
    s.guard = inTransaction();
    // One round trip per statement.
    ++exchanges_;
    if (!PQenterPipelineMode(c_))
        ThrowResult(nullptr, c_, shown(sql, jetSql));
    Result failed;
    Result out = send(s, sql, params) ? receive(s, failed) : Result();
    // The server ended the connection: inside a transaction the change is lost; outside one the
    // statement runs again on a new connection when the server surely did not run it (its farewell
    // came as the answer) or it only reads.
    const bool farewell = failed.get() && field(failed.get(), PG_DIAG_SQLSTATE).startsWith(QLatin1String("57P0"));
    if (farewell || !s.sent || PQstatus(c_) != CONNECTION_OK) {
        const bool again = !s.guard && (farewell || sql.trimmed().left(6).toUpper() == "SELECT");
        if (s.guard || again) {
            PQfinish(c_);
            c_ = nullptr;
            lastInTransaction_ = s.guard;
            reconnect();
            if (lostTransaction_)
                transactionLost();
            return exec(sql, params, jetSql, keep, binary);
        }
    }
    endPipeline(s.sent);
    if (failed.get() || !out.get()) {
        if (s.guard && inTransaction()) {
            PQclear(PQexec(c_, "ROLLBACK TO osl_stmt"));
            PQclear(PQexec(c_, "RELEASE osl_stmt"));
        }
        ThrowResult(failed.get(), c_, shown(sql, jetSql));
    }
    learnFormat(s, out);
    return out;
}

int Link::openEach(const std::vector<QByteArray>& sqls, const Params& params, const QStringList& jetSqls)
{
    engine::CheckValues(params);
    begin();
    citext(); // asked now, not between the results
    ++exchanges_;
    if (!PQenterPipelineMode(c_))
        ThrowResult(nullptr, c_, shown(sqls.empty() ? QByteArray() : sqls[0], jetSqls.value(0)));
    auto b = std::make_unique<Batch>();
    const size_t n = sqls.size();
    b->sent.resize(n);
    b->out.resize(n);
    b->failed.resize(n);
    b->sqls = sqls;
    b->jetSqls = jetSqls;
    b->params = params;
    const bool ok = n == 0 || sendRound(*b, 0, params);
    if (!ok || n == 0)
        endPipeline(ok); // a failed send closes the connection and throws
    const int id = ++batchIds_;
    if (n > 0)
        piped_ = id;
    batches_.emplace(id, std::move(b));
    return id;
}

// The next result of the batch on the connection; after its last one the link leaves the pipeline.
// A statement the server skipped for an earlier one's failure is sent again with the rest of the
// round, so that each statement still runs on its own.
void Link::readOne(Batch& b)
{
    const size_t i = size_t(b.read++);
    const size_t n = b.sent.size();
    Sent& s = b.sent[i];
    Result out = receive(s, b.failed[i], false);
    if (s.aborted) {
        for (size_t k = i + 1; k < n; ++k) {
            Result none;
            receive(b.sent[k], none, false); // skipped as well
        }
        readSync();
        b.failed[i] = Result();
        b.read = int(i);
        ++exchanges_;
        if (!sendRound(b, i, b.params)) {
            piped_ = 0;
            endPipeline(false); // closes the connection and throws
        }
        return;
    }
    if (!b.failed[i].get() && out.get())
        learnFormat(s, out);
    b.out[i] = std::move(out);
    if (b.read == int(n)) {
        readSync();
        piped_ = 0;
        endPipeline(true);
    }
}

// What is left of the batch on the connection is read and kept, so that the link can run another.
void Link::settle()
{
    if (!piped_)
        return;
    Batch& b = *batches_.at(piped_);
    while (piped_)
        readOne(b);
}

Result Link::takeNext(int batch)
{
    auto it = batches_.find(batch);
    if (it == batches_.end() || it->second->next >= int(it->second->sent.size()))
        detail::ThrowError(3420, QStringLiteral("Объект недопустим или не установлен."));
    Batch& b = *it->second;
    while (piped_ == batch && b.read <= b.next)
        readOne(b);
    const size_t i = size_t(b.next++);
    Result out = std::move(b.out[i]);
    const Result failed = std::move(b.failed[i]);
    const QString shownSql = failed.get() || !out.get() ? shown(b.sqls[i], b.jetSqls.value(int(i))) : QString();
    if (b.next == int(b.sent.size()))
        batches_.erase(it);
    if (failed.get() || !out.get())
        ThrowResult(failed.get(), c_, shownSql);
    return out;
}

void Link::dropBatch(int batch)
{
    if (piped_ == batch)
        settle();
    batches_.erase(batch);
}

namespace {
QString declTypeOf(const QString& pgType)
{
    static const QRegularExpression vc(QStringLiteral(R"(character varying\((\d+)\))"));
    auto m = vc.match(pgType);
    if (m.hasMatch())
        return QStringLiteral("TEXT(%1)").arg(m.captured(1));
    if (pgType.contains(u"int"))
        return QStringLiteral("INTEGER");
    if (pgType.contains(u"double") || pgType.contains(u"real") || pgType.contains(u"numeric"))
        return QStringLiteral("REAL");
    if (pgType == u"boolean")
        return QStringLiteral("BOOLEAN");
    if (pgType == u"bytea")
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}
} // namespace

std::shared_ptr<jet::TableDef> Link::loadTable(const QString& name)
{
    static const QByteArray sql =
        "SELECT c.oid, coalesce(obj_description(c.oid, 'pg_class'), c.relname), a.attname, "
        "col_description(c.oid, a.attnum), format_type(a.atttypid, a.atttypmod), "
        "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary AND a.attnum = ANY(i.indkey)) "
        "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "WHERE c.relname = lower($1) AND c.relkind IN ('r', 'v', 'p') AND c.relnamespace = current_schema()::regnamespace "
        "ORDER BY a.attnum";
    Result r = run(sql, {name});
    if (r.rows() == 0)
        return nullptr;
    auto def = std::make_shared<jet::TableDef>();
    def->name = r.text(0, 1);
    oidNames_.insert(r.text(0, 0).toUInt(), def->name);
    static const QRegularExpression sizeRe(QStringLiteral(R"(^\s*(?:N?VAR)?(?:TEXT|CHAR\w*)\s*\(\s*(\d+)\s*\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    int pkCount = 0;
    for (int i = 0; i < r.rows(); ++i) {
        jet::ColumnDef c;
        QString comment = r.text(i, 3);
        qsizetype bar = comment.indexOf(u'|');
        if (bar > 0) {
            c.name = comment.left(bar);
            c.declType = comment.mid(bar + 1);
        } else {
            c.name = r.text(i, 2);
            c.declType = declTypeOf(r.text(i, 4));
        }
        auto m = sizeRe.match(c.declType);
        if (m.hasMatch())
            c.size = m.captured(1).toInt();
        QString up = c.declType.toUpper();
        c.isText = up.contains(u"TEXT") || up.contains(u"CHAR") || up.contains(u"MEMO");
        c.noCase = c.isText;
        c.primaryKey = r.text(i, 5) == u"t";
        if (c.primaryKey) {
            ++pkCount;
            def->primaryKey = i;
        }
        def->columns.push_back(c);
    }
    if (pkCount != 1)
        def->primaryKey = -1;
    return def;
}

QString Link::tableName(unsigned oid)
{
    auto it = oidNames_.constFind(oid);
    if (it != oidNames_.cend())
        return it.value();
    Result r = run("SELECT coalesce(obj_description($1::oid, 'pg_class'), (SELECT relname FROM pg_class WHERE oid = $1::oid))",
                   {QVariant(qint64(oid))});
    QString n = r.rows() ? r.text(0, 0) : QString();
    oidNames_.insert(oid, n);
    return n;
}

bool Link::sortCollation()
{
    if (sortCollation_ < 0) {
        auto has = [this] { return runOnce("SELECT to_regcollation('jet_ci') IS NOT NULL", {}).text(0, 0) == u"t"; };
        if (!has() && !inTransaction())
            command(Prelude().filter(QStringLiteral("jet_ci")).value(0).toUtf8());
        sortCollation_ = has() ? 1 : 0;
    }
    return sortCollation_ == 1;
}

QStringList Link::tableNames()
{
    Result r = run("SELECT coalesce(obj_description(c.oid, 'pg_class'), c.relname) FROM pg_class c "
                   "WHERE c.relkind IN ('r', 'p') AND c.relnamespace = current_schema()::regnamespace",
                   {});
    QStringList out;
    for (int i = 0; i < r.rows(); ++i)
        out << r.text(i, 0);
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray Link::ident(const QString& name)
{
    const QByteArray utf = name.toUtf8();
    char* q = PQescapeIdentifier(c_, utf.constData(), size_t(utf.size()));
    if (!q)
        ThrowResult(nullptr, c_, name);
    QByteArray out(q);
    PQfreemem(q);
    return out;
}

QByteArray Link::verifier(const QString& role, const QString& password)
{
    QByteArray pw = password.toUtf8();
    char* v = PQencryptPasswordConn(c_, pw.constData(), role.toUtf8().constData(), "scram-sha-256");
    std::fill(pw.begin(), pw.end(), '\0');
    if (!v)
        ThrowResult(nullptr, c_, QStringLiteral("PQencryptPasswordConn"));
    char* lit = PQescapeLiteral(c_, v, strlen(v));
    PQfreemem(v);
    if (!lit)
        ThrowResult(nullptr, c_, QStringLiteral("PQescapeLiteral"));
    QByteArray out(lit);
    PQfreemem(lit);
    return out;
}

// ---- statements the layer writes -------------------------------------------------------------------

QByteArray Generated(const QByteArray& sql)
{
    QByteArray out;
    out.reserve(sql.size() + 8);
    int param = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        char ch = sql[i];
        if (ch == '"') {
            qsizetype j = i + 1;
            QByteArray name;
            for (; j < sql.size(); ++j) {
                if (sql[j] == '"') {
                    if (j + 1 < sql.size() && sql[j + 1] == '"') {
                        name += "\"\"";
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            out += '"' + QString::fromUtf8(name).toLower().toUtf8() + '"';
            i = j;
        } else if (ch == '\'') {
            qsizetype j = sql.indexOf('\'', i + 1);
            while (j > 0 && j + 1 < sql.size() && sql[j + 1] == '\'')
                j = sql.indexOf('\'', j + 2);
            if (j < 0)
                j = sql.size() - 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (ch == '?') {
            out += '$' + QByteArray::number(++param);
        } else
            out += ch;
    }
    return out;
}

// ---- schema --------------------------------------------------------------------------------------------

namespace {

QString bare(QString n)
{
    n = n.trimmed();
    if (n.startsWith(u'"') || n.startsWith(u'[') || n.startsWith(u'`'))
        n = n.mid(1, n.size() - 2);
    return n;
}

QString pgName(const QString& n) { return u'"' + bare(n).toLower().replace(u'"', QStringLiteral("\"\"")) + u'"'; }

QString literal(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

} // namespace

QStringList SchemaStatement(const QString& text)
{
    // without comment lines and the end mark
    QString stmt;
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            stmt += line + u'\n';
    stmt = stmt.trimmed();
    if (stmt.endsWith(u';'))
        stmt.chop(1);
    if (stmt.isEmpty())
        return {};
    static const QRegularExpression createRe(
        QStringLiteral(R"(^\s*CREATE\s+(?:TEMP\w*\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?("[^"]+"|\[[^\]]+\]|\w+)\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression indexRe(
        QStringLiteral(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?("[^"]+"|\[[^\]]+\]|\w+)\s+ON\s+("[^"]+"|\[[^\]]+\]|\w+)\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression colRe(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+(\w+)\s*(?:\(\s*(\d+)\s*\))?(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression collateRe(QStringLiteral(R"(\s*COLLATE\s+\w+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoRe(QStringLiteral(R"(PRIMARY\s+KEY\s+AUTOINCREMENT)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counterRe(QStringLiteral(R"(^(COUNTER|AUTOINCREMENT)$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boolDefault(QStringLiteral(R"(DEFAULT\s+(TRUE|FALSE|YES|NO)\b)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression keywordRe(QStringLiteral(R"(^(CONSTRAINT|PRIMARY|UNIQUE|CHECK|FOREIGN)$)"), QRegularExpression::CaseInsensitiveOption);

    auto im = indexRe.match(stmt);
    if (im.hasMatch()) {
        QStringList cols;
        for (const QString& c : detail::SplitTopLevel(im.captured(4))) {
            QString t = c.trimmed();
            qsizetype sp = t.indexOf(u' ');
            QString name = sp < 0 ? t : t.left(sp);
            QString rest = sp < 0 ? QString() : t.mid(sp);
            rest.remove(collateRe);
            cols << pgName(name) + rest;
        }
        return {QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(im.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE "), pgName(im.captured(2)),
                         pgName(im.captured(3)), cols.join(QStringLiteral(", ")))};
    }
    auto cm = createRe.match(stmt);
    if (!cm.hasMatch())
        return {stmt};
    const QString table = bare(cm.captured(1));
    const QString ptable = pgName(table);
    QStringList defs, after;
    QStringList before;
    after << QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(ptable, literal(table));
    for (const QString& def : detail::SplitTopLevel(cm.captured(2))) {
        auto m = colRe.match(def);
        if (!m.hasMatch() || keywordRe.match(bare(m.captured(1))).hasMatch()) {
            QString d = def;
            d.remove(collateRe);
            defs << d.trimmed();
            continue;
        }
        const QString col = bare(m.captured(1));
        const QString pcol = pgName(col);
        QString type = m.captured(2).toUpper();
        const QString size = m.captured(3);
        QString rest = m.captured(4);
        rest.remove(collateRe);
        rest.replace(boolDefault, QStringLiteral("DEFAULT %1"));
        rest = rest.trimmed();
        {
            // DEFAULT True/False as Jet's -1/0
            static const QRegularExpression t(QStringLiteral(R"(DEFAULT\s+(TRUE|YES)\b)"), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression f(QStringLiteral(R"(DEFAULT\s+(FALSE|NO)\b)"), QRegularExpression::CaseInsensitiveOption);
            rest.replace(t, QStringLiteral("DEFAULT -1"));
            rest.replace(f, QStringLiteral("DEFAULT 0"));
        }
        QString decl;
        QString pgType;
        bool counter = autoRe.match(rest).hasMatch() || counterRe.match(type).hasMatch();
        if (type == u"TEXT" || type == u"VARCHAR" || type == u"CHAR" || type == u"NVARCHAR" || type == u"MEMO"
            || type == u"LONGTEXT" || type == u"STRING") {
            pgType = QStringLiteral("citext");
            decl = size.isEmpty() || type == u"MEMO" ? QStringLiteral("TEXT") : QStringLiteral("TEXT(%1)").arg(size);
        } else if (type == u"REAL" || type == u"DOUBLE" || type == u"FLOAT" || type == u"SINGLE" || type == u"CURRENCY"
                   || type == u"NUMERIC" || type == u"DECIMAL") {
            pgType = QStringLiteral("double precision");
            decl = QStringLiteral("REAL");
        } else if (type == u"DATETIME" || type == u"DATE" || type == u"TIME") {
            pgType = QStringLiteral("double precision");
            decl = QStringLiteral("DATETIME");
        } else if (type == u"BOOLEAN" || type == u"BIT" || type == u"YESNO" || type == u"LOGICAL") {
            pgType = QStringLiteral("smallint");
            decl = QStringLiteral("BOOLEAN");
        } else if (type == u"BLOB" || type == u"LONGBINARY" || type == u"BINARY" || type == u"IMAGE") {
            pgType = QStringLiteral("bytea");
            decl = QStringLiteral("BLOB");
        } else {
            pgType = QStringLiteral("bigint");
            decl = QStringLiteral("INTEGER");
        }
        if (counter) {
            // A plain sequence: safe under any number of concurrent writers. A key written explicitly
            // past the counter (the table's owner filling rows) moves the counter on, so that it is
            // not handed out again; the trigger runs for such rows only, never for the counter's own.
            const QString seq = pgName(table.toLower() + u'_' + col.toLower() + QStringLiteral("_seq"));
            const QString seqLit = literal(seq);
            const QString fn = pgName(QStringLiteral("osl_key_") + table.toLower());
            before << QStringLiteral("CREATE SEQUENCE %1").arg(seq);
            rest.replace(autoRe, QString());
            defs << QStringLiteral("%1 bigint PRIMARY KEY DEFAULT nextval(%2) %3").arg(pcol, seqLit, rest).trimmed();
            after << QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.%3").arg(seq, ptable, pcol);
            after << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                    "PERFORM setval(%2, NEW.%3) WHERE NEW.%3 > coalesce(pg_sequence_last_value(%2), 0); "
                                    "RETURN NEW; END $f$")
                         .arg(fn, seqLit, pcol);
            after << QStringLiteral("CREATE TRIGGER osl_key BEFORE INSERT ON %1 FOR EACH ROW "
                                    "WHEN (NEW.%2 > coalesce(pg_sequence_last_value(%3), 0)) EXECUTE FUNCTION %4()")
                         .arg(ptable, pcol, seqLit, fn);
        } else {
            QString d = QStringLiteral("%1 %2").arg(pcol, pgType);
            if (!rest.isEmpty())
                d += u' ' + rest;
            if (!size.isEmpty() && pgType == u"citext")
                d += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)").arg(pgName(QStringLiteral("size_") + col), pcol, size);
            defs << d;
        }
        after << QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3").arg(ptable, pcol, literal(col + u'|' + decl));
    }
    QStringList out = before;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(ptable, defs.join(QStringLiteral(", ")));
    out << after;
    return out;
}

namespace {
// The ASCII characters in the order of the file's weights, as a server literal: punctuation, blanks
// and control characters by code, then digits, then letters (both cases weigh the same).
QString likeOrderLiteral()
{
    QString out = QStringLiteral("E'");
    for (int c = 1; c < 128; ++c)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    out += QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz'");
    return out;
}
} // namespace

QStringList Prelude()
{
    const QString kLikeOrder = likeOrderLiteral();
    return {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
        // Like with Jet's wildcards (* ? # [a-z] [!a-z]), letter case ignored, as the file matches:
        // a pattern without "#" and classes as the server's own LIKE, any other as a regular
        // expression; both made in one pass over the pattern, runs of "*" as one.
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_likepattern(p text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $f$
SELECT regexp_replace(replace(replace(replace(replace(p, '\', '\\'), '%', '\%'), '_', '\_'), '?', '_'), '\*+', '%', 'g') $f$)SQL"),
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_regex(p text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
  -- ASCII in the file's order of weights: punctuation and blanks, digits, letters (lower case)
  ord constant text := %1;
  c text[] := coalesce(string_to_array(p, NULL), '{}');
  n int := cardinality(c);
  parts text[] := ARRAY['^'];
  i int := 1; k int; ch text; lo text; hi text; wl int; wh int; a int; b int; t int;
  neg boolean; cls text[]; closes boolean := true;
BEGIN
  WHILE i <= n LOOP
    ch := c[i];
    IF ch = '*' THEN
      parts := parts || '.*'::text;
      WHILE i < n AND c[i + 1] = '*' LOOP i := i + 1; END LOOP;
    ELSIF ch = '?' THEN parts := parts || '.'::text;
    ELSIF ch = '#' THEN parts := parts || '[0-9]'::text;
    ELSIF ch = '[' AND closes THEN
      k := i + 1;
      WHILE k <= n AND c[k] <> ']' LOOP k := k + 1; END LOOP;
      IF k > n THEN
        -- no "]" from here on: every "[" left is a plain character
        closes := false;
        parts := parts || '\['::text;
      ELSE
        neg := k > i + 1 AND c[i + 1] = '!';
        cls := '{}';
        i := i + CASE WHEN neg THEN 2 ELSE 1 END;
        WHILE i < k LOOP
          lo := c[i]; hi := lo;
          IF i + 2 < k AND c[i + 1] = '-' THEN hi := c[i + 2]; i := i + 2; END IF;
          wl := CASE WHEN lo = 'ё' THEN 3155 WHEN ascii(lo) < 128 THEN strpos(ord, lo) ELSE 1000 + 2 * ascii(lo) END;
          wh := CASE WHEN hi = 'ё' THEN 3155 WHEN ascii(hi) < 128 THEN strpos(ord, hi) ELSE 1000 + 2 * ascii(hi) END;
          IF wl > wh THEN t := wl; wl := wh; wh := t; END IF;
          FOR t IN greatest(wl, 1) .. least(wh, length(ord)) LOOP
            cls := cls || CASE WHEN substr(ord, t, 1) ~ '[0-9a-z]' THEN '' ELSE '\' END || substr(ord, t, 1);
          END LOOP;
          a := greatest(128, (wl - 999) / 2); b := (wh - 1000) / 2;
          IF wl <= 3155 AND wh >= 3155 THEN cls := cls || 'ё'::text; END IF;
          IF a <= 1105 AND b >= 1105 THEN
            IF a <= 1104 THEN cls := cls || (chr(a) || '-' || chr(1104)); END IF;
            IF b >= 1106 THEN cls := cls || (chr(1106) || '-' || chr(b)); END IF;
          ELSIF a <= b THEN cls := cls || (chr(a) || '-' || chr(b));
          END IF;
          i := i + 1;
        END LOOP;
        -- "[]" and "[!]" match the empty text
        IF cardinality(cls) > 0 THEN
          parts := parts || ('[' || CASE WHEN neg THEN '^' ELSE '' END || array_to_string(cls, '') || ']');
        END IF;
      END IF;
    ELSIF ascii(ch) < 128 AND ch !~ '[0-9a-z]' THEN parts := parts || ('\' || ch);
    ELSE parts := parts || ch;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN array_to_string(parts, '') || '$';
END $f$)SQL").arg(kLikeOrder),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_like(v text, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN strpos(p, '[') = 0 AND strpos(p, '#') = 0 THEN lower(v) LIKE jet_likepattern(lower(p)) "
                       "ELSE lower(v) ~ jet_regex(lower(p)) END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_notlike(v text, p text) RETURNS boolean LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT NOT jet_like(v, p) $f$"),
        QStringLiteral("DO $d$ BEGIN CREATE OPERATOR ~~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = jet_like); "
                       "CREATE OPERATOR !~~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = jet_notlike); "
                       "EXCEPTION WHEN duplicate_function THEN NULL; END $d$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_nz(anycompatible, anycompatible) RETURNS anycompatible "
                       "LANGUAGE sql IMMUTABLE AS $f$ SELECT coalesce($1, $2) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_nz(anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        // texts in ORDER BY: letter case ignored as citext ignores it, without lower-casing every value
        QStringLiteral("DO $d$ BEGIN CREATE COLLATION IF NOT EXISTS jet_ci (provider = icu, locale = 'und-u-ks-level2', "
                       "deterministic = false); EXCEPTION WHEN insufficient_privilege OR read_only_sql_transaction THEN NULL; END $d$"),
        // the sort key of an ORDER BY column: a text's lower-case form (as citext compares), else the value
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ord(citext) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT lower($1::text) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ord(anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_true(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_true(double precision) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 <> 0 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_left(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT left($1, greatest($2, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_right(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT right($1, greatest($2, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_mid(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT substr($1, $2::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_mid(text, double precision, double precision) RETURNS citext "
                       "LANGUAGE sql IMMUTABLE AS $f$ SELECT substr($1, $2::int, greatest($3, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ucase(text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT upper($1)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_lcase(text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT lower($1)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_val(text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT coalesce(nullif(substring(replace(ltrim($1), ' ', '') from '^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?'), '')::double precision, 0) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_val(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cstr(anyelement) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::text::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_clng(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT round($1)::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_clng(text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT round(replace(trim($1), ',', '.')::double precision)::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cdbl(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cdbl(text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT replace(trim($1), ',', '.')::double precision $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_int(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT floor($1) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_fix(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT trunc($1) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_now() RETURNS double precision LANGUAGE sql STABLE AS $f$ "
                       "SELECT extract(epoch from localtimestamp(0))::double precision / 86400 + 25569 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_date() RETURNS double precision LANGUAGE sql STABLE AS $f$ SELECT floor(jet_now()) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_time() RETURNS double precision LANGUAGE sql STABLE AS $f$ SELECT jet_now() - floor(jet_now()) $f$"),
        // the engine's dates run from 1 January 100 to 31 December 9999; any other number is no date
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_year(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(year from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_month(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(month from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_day(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(day from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_instr(text, text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT strpos(lower($1), lower($2))::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_instr(double precision, text, text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN strpos(lower(substr($2, $1::int)), lower($3)) = 0 THEN 0 "
                       "ELSE strpos(lower(substr($2, $1::int)), lower($3)) + $1::int - 1 END::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_isnull(anyelement) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN $1 IS NULL THEN -1 ELSE 0 END::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_format(anyelement) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::text::citext $f$"),
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_format(double precision, text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$
SELECT (CASE
  WHEN $1 IS NULL THEN NULL
  WHEN lower($2) IN ('short date', 'dd.mm.yyyy') THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'DD.MM.YYYY')
  WHEN lower($2) IN ('long time', 'hh:nn:ss') THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'HH24:MI:SS')
  WHEN lower($2) = 'yyyy' THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'YYYY')
  WHEN $2 ~ '^[0#.]+$' THEN round($1::numeric, greatest(length($2) - coalesce(nullif(strpos($2, '.'), 0), length($2)), 0))::text
  ELSE $1::text END)::citext $f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_format(text, text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT round($1::numeric, $2)::double precision $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_first_step(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_last_step(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $f$ SELECT $2 $f$"),
        QStringLiteral("DO $d$ BEGIN CREATE AGGREGATE jet_first(anycompatible) (SFUNC = jet_first_step, STYPE = anycompatible); "
                       "CREATE AGGREGATE jet_last(anycompatible) (SFUNC = jet_last_step, STYPE = anycompatible); "
                       "EXCEPTION WHEN duplicate_function THEN NULL; END $d$"),
    };
}

QStringList ResetCounters()
{
    return {QStringLiteral(
        "DO $d$ DECLARE r record; top bigint; BEGIN "
        "FOR r IN SELECT s.oid::regclass AS seq, t.oid::regclass AS tbl, a.attname AS col FROM pg_class s "
        "JOIN pg_depend d ON d.objid = s.oid AND d.deptype = 'a' JOIN pg_class t ON t.oid = d.refobjid "
        "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = d.refobjsubid WHERE s.relkind = 'S' LOOP "
        "EXECUTE format('SELECT max(%I) FROM %s', r.col, r.tbl) INTO top; "
        "IF top IS NOT NULL THEN PERFORM setval(r.seq, top); END IF; END LOOP; END $d$")};
}

void CreateDatabase(const QString& conninfo, const QStringList& schemaStatements)
{
    Link l(conninfo);
    if (!l.tableNames().isEmpty())
        detail::ThrowError(3204, QStringLiteral("База данных уже существует."));
    l.command("BEGIN");
    try {
        for (const QString& s : Prelude())
            l.command(s.toUtf8().constData());
        for (const QString& s : schemaStatements)
            for (const QString& p : SchemaStatement(s))
                l.command(p.toUtf8().constData());
        for (const QString& s : ResetCounters())
            l.command(s.toUtf8().constData());
        // The program reads the database by keys and it stays in the server's memory: with the
        // default cost of a page read (a disk's) the planner scans whole tables into hash joins to
        // list one assembly's lines. A statement of the program runs once for a window: compiling
        // it (JIT, the server's default above a plan cost) takes longer than running it, a tenth
        // of a second and more for a roll-up of many joins. The database's own defaults; a server's
        // administrator can change them.
        l.command("DO $d$ BEGIN EXECUTE format('ALTER DATABASE %I SET random_page_cost = 1.1', current_database()); "
                  "EXECUTE format('ALTER DATABASE %I SET jit = off', current_database()); "
                  "EXCEPTION WHEN insufficient_privilege THEN NULL; END $d$");
        l.command("COMMIT");
    } catch (...) {
        try {
            l.command("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

} // namespace dao::pg
