// The PostgreSQL engine: libpq connection, prepared statements and errors.
#include "platform/dao/Pg.h"
#include "platform/dao/Engine.h"
#include "platform/dao/PgTypes.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <vector>

namespace dao::pg {

namespace {

// Two writers waited for each other's rows; the server ended one's statement.
const QString kDeadlockText = QStringLiteral("Не удается обновить. Два пользователя одновременно изменяли одни и те же "
                                             "записи и ждали друг друга; это изменение не записано. Повторите его.");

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

void ThrowReadLost()
{
    detail::ThrowError(3151, QStringLiteral("Связь с сервером базы данных прервалась: данные не прочитаны. "
                                            "Повторите действие."));
}

void ThrowResult(PGresult* r, PGconn* c, const QString& sql)
{
    const QString state = field(r, PG_DIAG_SQLSTATE);
    QString msg = field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (msg.isEmpty() && c)
        msg = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    if (msg.isEmpty() && r)
        msg = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    using detail::ThrowError;
    // a connection that is gone, or that the server ends (shut down, restarting, an administrator);
    // a read cut off so has read nothing, whichever moment of its exchange the loss was seen at
    if ((state.isEmpty() && (!c || PQstatus(c) != CONNECTION_OK)) || state.startsWith(QLatin1String("57P0"))) {
        if (OnlyReads(sql))
            ThrowReadLost();
        ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
    }
    if (state == u"23505")
        ThrowError(errDuplicateKey, QStringLiteral("Изменения не были успешно внесены из-за повторяющихся "
                                                   "значений в индексе, ключевом поле или связи."));
    if (state == u"23514") {
        if (field(r, PG_DIAG_CONSTRAINT_NAME).startsWith(QLatin1String("size_")))
            ThrowError(errFieldTooSmall, kTooSmall);
        const QString constraint = field(r, PG_DIAG_CONSTRAINT_NAME);
        if (constraint.startsWith(QLatin1String("date_")))
            ThrowError(engine::errNotADate, engine::NotADateText(asSpelt(constraint.mid(5), sql)));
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
    if (state == u"40P01")
        ThrowError(errLocked, kDeadlockText);
    if (state == u"57014") // a statement past its login's bound, or cancelled
        ThrowError(3234, QStringLiteral("Истекло время ожидания запроса к серверу: сервер прервал операцию, "
                                        "выполнявшуюся дольше допустимого; она ничего не изменила."));
    if (state == u"55P03" && OnlyReads(sql))
        ThrowReadLockedBy({});
    if (state == u"55P03" || state == u"40001")
        ThrowError(errLocked, QStringLiteral("Не удается обновить. База данных заблокирована другим пользователем."));
    if (state == QLatin1String(kDateRefusedState))
        ThrowError(engine::errDateRefused, engine::DateRefusedText(asSpelt(field(r, PG_DIAG_TABLE_NAME), sql), msg,
                                                                   field(r, PG_DIAG_MESSAGE_DETAIL)));
    if (state == u"42501") {
        QString t = field(r, PG_DIAG_TABLE_NAME);
        static const QRegularExpression rel(QStringLiteral("(?:table|relation) (\\S+)"));
        // a write refused at its table's counter (a key past it) is refused at the table written
        static const QRegularExpression written(
            QStringLiteral(R"(^\s*(?:INSERT\s+INTO|UPDATE|DELETE\s+(?:\*\s+)?FROM)\s+("[^"]+"|\[[^\]]+\]|\w+))"),
            QRegularExpression::CaseInsensitiveOption);
        if (t.isEmpty())
            t = rel.match(msg).captured(1);
        if (t.isEmpty())
            t = detail::BareName(written.match(sql).captured(1));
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
    // the server's disk (or its quota) is full: said as the file says it
    if (state == u"53100")
        ThrowError(engine::errDiskFull, engine::DiskFullText());
    // a text where a number or a date is kept, or that CDate cannot read: refused as the file refuses it
    if (state == u"22P02" && msg.startsWith(QStringLiteral("Ошибка преобразования типа данных")))
        ThrowError(engine::errNotADate, msg);
    if (state == u"22P02" && msg.contains(QLatin1String("type double precision"))) {
        static const QRegularExpression value(QStringLiteral("\"(.*)\"$"));
        ThrowError(engine::errNotADate, engine::NotADateOrNumberText(value.match(msg).captured(1)));
    }
    // a write of a text where a whole number is kept, of a number past its column's type: refused as
    // the file's check refuses it (the engine names the column of the write when it can tell it)
    if (!OnlyReads(sql)) {
        static const QRegularExpression whole(QStringLiteral("\\b(bigint|integer|smallint)\\b"));
        static const QRegularExpression value(QStringLiteral("\"(.*)\"$"), QRegularExpression::DotMatchesEverythingOption);
        if (state == u"22P02" && whole.match(msg).hasMatch())
            ThrowError(engine::errNotADate, engine::NotAWholeNumberText(value.match(msg).captured(1)));
        if (state == u"22003" && (whole.match(msg).hasMatch() || msg.contains(QLatin1String("double precision"))))
            ThrowError(engine::errNotADate, engine::NumberPastItsTypeText(!whole.match(msg).hasMatch()));
    }
    if (state == u"22012")
        ThrowError(engine::errDivisionByZero, engine::DivisionByZeroText());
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

bool OnlyReads(const QString& sql)
{
    // (a lookup's FOR KEY SHARE keeps rows from going, and is a read)
    static const QRegularExpression locking(QStringLiteral(R"(\bFOR\s+(NO\s+KEY\s+UPDATE|UPDATE|SHARE)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
    return (verb == u"SELECT" || verb == u"TRANSFORM") && !locking.match(sql).hasMatch();
}

// 'ivanov', 'petrov': the logins as a message names them
static QString QuotedLogins(const QStringList& logins)
{
    QStringList quoted;
    for (const QString& l : logins)
        quoted << u'\'' + l + u'\'';
    return quoted.join(QStringLiteral(", "));
}

void ThrowReadLockedBy(const QStringList& logins)
{
    // a plain read waits only for a lock of a whole table (a login's LOCK TABLE, a change of its
    // structure); a lookup that keeps its rows from going also for a row's deletion
    if (logins.isEmpty())
        detail::ThrowError(errLocked, QStringLiteral("Не удается прочитать данные. Они заблокированы другим "
                                                     "пользователем; повторите попытку позже."));
    detail::ThrowError(errLocked, QStringLiteral("Не удается прочитать данные. Они заблокированы пользователем %1; "
                                                 "повторите попытку позже.")
                                      .arg(QuotedLogins(logins)));
}

void ThrowLockedBy(const QStringList& logins)
{
    detail::ThrowError(errLocked, QStringLiteral("Не удается обновить. Запись заблокирована пользователем %1; повторите "
                                                 "позже.")
                                      .arg(QuotedLogins(logins)));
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
    bool cancelled = false; // ended for its wait for a lock (awaitAnswer), held by these logins:
    QStringList holders;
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
// Idle connections of closed databases, the latest last. A database closed during the program's end
// may come after the pool is gone: its connection is then closed, not kept (the flag outlives all).
struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Link>> links;
    static inline bool gone = false;
    ~Pool()
    {
        gone = true;
        links.clear();
    }
};
Pool& thePool()
{
    static Pool p;
    return p;
}
constexpr size_t kPoolSize = 4;
} // namespace

std::unique_ptr<Link> Connect(const QString& conninfo, const Login& login)
{
    const QByteArray key = poolKey(conninfo, login);
    for (;;) {
        std::unique_ptr<Link> l;
        if (!Pool::gone) {
            Pool& pool = thePool();
            std::lock_guard<std::mutex> g(pool.mutex);
            auto& p = pool.links;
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
    if (Pool::gone)
        return;
    Pool& pool = thePool();
    std::lock_guard<std::mutex> g(pool.mutex);
    auto& p = pool.links;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const std::unique_ptr<Link>& l) {
                               return l->conninfo() == conninfo && (l->role() == role || l->acting() == role);
                           }),
            p.end());
}

void ForgetDatabase(const QString& conninfo)
{
    if (Pool::gone)
        return;
    Pool& pool = thePool();
    std::lock_guard<std::mutex> g(pool.mutex);
    auto& p = pool.links;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const std::unique_ptr<Link>& l) { return l->conninfo() == conninfo; }),
            p.end());
}

void Release(std::unique_ptr<Link> link)
{
    if (!link || link->inTransaction() || !link->usable() || Pool::gone)
        return;
    Pool& pool = thePool();
    std::lock_guard<std::mutex> g(pool.mutex);
    auto& p = pool.links;
    // one idle connection a server database: a workstation works as one login at a time, so the
    // connections of the login window's guest and of the login before its role account are closed
    // once the next is idle, and the server keeps few connections of each workstation
    const QString info = link->conninfo();
    p.erase(std::remove_if(p.begin(), p.end(), [&](const std::unique_ptr<Link>& l) { return l->conninfo() == info; }),
            p.end());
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
    std::unique_ptr<Link> fresh;
    try {
        fresh = std::make_unique<Link>(info_, login_);
    } catch (const osl::Error& e) {
        // a server that is not back yet: the transaction it dropped is what the user lost
        if (!wasInTransaction)
            throw;
        detail::ThrowError(3151, QStringLiteral("Связь с сервером базы данных прервалась: изменение не записано. "
                                                "Повторите его, когда сервер снова будет доступен (%1)")
                                     .arg(e.description()));
    }
    std::swap(c_, fresh->c_);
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
    holders_.clear();
    Result r = commandResult(sql);
    ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        if (cancelled_ && field(r.get(), PG_DIAG_SQLSTATE) == u"57014")
            throwWaitedTooLong(QString::fromUtf8(sql));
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

// As PQexec: the first failure of the text's statements, else the last result; its wait for a lock
// of another session bounded as every statement's (awaitAnswer).
Result Link::commandResult(const char* sql)
{
    cancelled_ = false;
    if (!PQsendQuery(c_, sql))
        return Result(PQmakeEmptyPGresult(c_, PGRES_FATAL_ERROR));
    Result out;
    for (;;) {
        awaitAnswer();
        PGresult* raw = PQgetResult(c_);
        if (!raw)
            break;
        Result r(raw);
        if (!out.get() || PQresultStatus(out.get()) != PGRES_FATAL_ERROR)
            out = std::move(r);
    }
    return out.get() ? std::move(out) : Result(PQmakeEmptyPGresult(c_, PGRES_FATAL_ERROR));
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
    // no bound of the server's own on a wait for a lock: the client ends it (awaitAnswer), once it
    // knows who holds what it waits for
    if (lockMs_ != 0) {
        lockMs_ = 0;
        command("SET lock_timeout = 0");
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
        awaitAnswer();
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
            // the statement the cancel ended, which may come after the one whose answer was awaited
            if (cancelled_ && field(raw, PG_DIAG_SQLSTATE) == u"57014") {
                s.cancelled = true;
                s.holders = holders_;
                cancelled_ = false;
            }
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
        b.sent[i].keep = true; // in the text format (openEach)
        ok = send(b.sent[i], b.sqls[i], params, false);
    }
    return ok && PQpipelineSync(c_);
}

// Leaves pipeline mode; a connection that is broken or out of step cannot serve another statement.
// One the server dropped (restarted, or ended it) is said in the program's words: for reads, that
// nothing was read; for a write outside a transaction, that whether it was written is not known.
void Link::endPipeline(bool sent, bool reads)
{
    if (sent && PQexitPipelineMode(c_))
        return;
    const bool lost = PQstatus(c_) != CONNECTION_OK || ending_;
    const QString msg = QString::fromUtf8(PQerrorMessage(c_)).trimmed();
    PQfinish(c_);
    c_ = nullptr;
    if (lost)
        connectionLost(reads);
    detail::ThrowError(3151, QStringLiteral("Ошибка подключения к серверу базы данных: %1").arg(msg));
}

void Link::connectionLost(bool reads)
{
    if (c_) {
        PQfinish(c_);
        c_ = nullptr;
    }
    if (reads)
        ThrowReadLost();
    detail::ThrowError(3151, QStringLiteral("Связь с сервером базы данных прервалась во время записи: записано ли "
                                            "изменение, неизвестно. Проверьте данные и при необходимости повторите его."));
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

namespace {
// Set while a link asks about another's wait: the asking link's own statements are not asked about.
thread_local bool t_asking = false;
} // namespace

// Waits for the server's next answer. A statement not answered after a moment is asked about on a
// short connection of the same login: whether it waits for a lock another session holds, and whose.
// One that still waits for such a lock once the busy timeout has passed is cancelled, so that it
// fails as locked naming the logins then found: the wait ends only once they are known, however
// long the asking takes. A statement that runs long without waiting for a lock runs on.
void Link::awaitAnswer()
{
    if (!c_ || t_asking || PQflush(c_) != 0)
        return; // libpq waits by itself
    const int busy = std::max(1, detail::BusyTimeout());
    const int step = std::clamp(busy / 2, 50, 1000);
    QElapsedTimer t;
    t.start();
    qint64 next = step;
    std::unique_ptr<Link> side;
    while (PQconsumeInput(c_) && PQisBusy(c_)) {
        pollfd p{PQsocket(c_), POLLIN, 0};
        const int n = poll(&p, 1, int(std::max<qint64>(0, next - t.elapsed())));
        if (n < 0 && errno != EINTR)
            return;
        if (n != 0)
            continue;
        bool waits = true; // not known: taken as a wait for a lock, which the busy timeout ends
        const QStringList holders = holdersOfWait(side, &waits);
        if (waits)
            holders_ = holders;
        if (waits && t.elapsed() >= busy) {
            char err[256];
            if (PGcancel* c = PQgetCancel(c_)) {
                PQcancel(c, err, sizeof err);
                PQfreeCancel(c);
            }
            cancelled_ = true;
            next = t.elapsed() + busy; // asked again should the cancel come too late for it
            continue;
        }
        next = waits ? std::max<qint64>(busy, t.elapsed()) : t.elapsed() + step;
    }
}

// The logins whose sessions hold what this connection's statement waits for, without the
// database's prefix; asked on a short connection of the same login (this one is busy waiting),
// opened at the first question. *waits: whether it waits for any; left as it is when it cannot be asked.
QStringList Link::holdersOfWait(std::unique_ptr<Link>& side, bool* waits)
{
    QStringList out;
    t_asking = true;
    try {
        if (!side)
            side = std::make_unique<Link>(info_, Login{login_.role, login_.password, {}});
        const Result r = side->runOnce("SELECT DISTINCT usename::text FROM pg_catalog.pg_stat_activity "
                                       "WHERE pid = ANY (pg_catalog.pg_blocking_pids($1::integer)) ORDER BY 1",
                                       {QVariant(qint64(c_ ? PQbackendPID(c_) : 0))});
        out = withoutPrefix(r);
        *waits = r.rows() > 0;
    } catch (const std::exception&) {
    }
    t_asking = false;
    return out;
}

// A statement cancelled for its wait (awaitAnswer): a read is told that it could not read, a write
// that it could not update, naming the logins that held it.
void Link::throwWaitedTooLong(const QString& sql)
{
    if (OnlyReads(sql))
        ThrowReadLockedBy(holders_.isEmpty() ? holdersOfTables() : holders_);
    if (!holders_.isEmpty())
        ThrowLockedBy(holders_);
    detail::ThrowError(errLocked, QStringLiteral("Не удается обновить. База данных заблокирована другим пользователем."));
}

// The logins whose sessions hold a whole table of the database against its readers (ACCESS
// EXCLUSIVE, the one lock a plain read waits for): asked after a read gave up waiting, when it no
// longer waits for them.
QStringList Link::holdersOfTables()
{
    return loginsOf("SELECT DISTINCT a.usename::text FROM pg_catalog.pg_locks l JOIN "
                    "pg_catalog.pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'relation' "
                    "AND l.granted AND l.mode = 'AccessExclusiveLock' AND l.database = (SELECT oid "
                    "FROM pg_catalog.pg_database WHERE datname = current_database()) AND l.pid <> "
                    "$1::integer ORDER BY 1",
                    c_ ? PQbackendPID(c_) : 0);
}

// The login names a query of sessions gives for this connection's process, asked on a short
// connection of the same login; none when it cannot be asked.
QStringList Link::loginsOf(const char* sql, int pid)
{
    QStringList out;
    t_asking = true;
    try {
        Link side(info_, Login{login_.role, login_.password, {}});
        out = withoutPrefix(side.runOnce(sql, {QVariant(qint64(pid))}));
    } catch (const std::exception&) {
    }
    t_asking = false;
    return out;
}

QStringList Link::withoutPrefix(const Result& r)
{
    QStringList out;
    const QString prefix = RoleName(info_, QString());
    for (int i = 0; i < r.rows(); ++i) {
        const QString name = r.text(i, 0);
        out << (!prefix.isEmpty() && name.startsWith(prefix) ? name.mid(prefix.size()) : name);
    }
    return out;
}

Result Link::exec(const QByteArray& sql, const Params& params, const QString& jetSql, bool keep, bool binary,
                  bool again)
{
    engine::CheckValues(params); // refused before the pipeline is entered
    begin();
    holders_.clear();
    lastState_.clear();
    cancelled_ = false;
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
    endPipeline(s.sent, OnlyReads(QString::fromUtf8(sql)));
    if (failed.get() || !out.get()) {
        if (s.guard && inTransaction()) {
            PQclear(PQexec(c_, "ROLLBACK TO osl_stmt"));
            PQclear(PQexec(c_, "RELEASE osl_stmt"));
        }
        lastState_ = field(failed.get(), PG_DIAG_SQLSTATE);
        // a deadlock outside a transaction ended this statement alone: it runs once more by itself
        if (lastState_ == u"40P01" && !s.guard && !again)
            return exec(sql, params, jetSql, keep, binary, true);
        // a read is told that it could not read, naming who holds the table; a write who holds its rows
        if (lastState_ == u"57014" && s.cancelled)
            throwWaitedTooLong(QString::fromUtf8(sql));
        ThrowResult(failed.get(), c_, shown(sql, jetSql));
    }
    learnFormat(s, out);
    return out;
}

int Link::openEach(const std::vector<QByteArray>& sqls, const Params& params, const QStringList& jetSqls)
{
    engine::CheckValues(params);
    begin();
    cancelled_ = false;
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
        endPipeline(ok, true); // a failed send closes the connection and throws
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
            endPipeline(false, true); // closes the connection and throws
        }
        return;
    }
    if (!b.failed[i].get() && out.get())
        learnFormat(s, out);
    b.out[i] = std::move(out);
    if (b.read == int(n)) {
        readSync();
        piped_ = 0;
        endPipeline(true, true);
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
    const bool cancelled = b.sent[i].cancelled;
    holders_ = b.sent[i].holders;
    if (b.next == int(b.sent.size()))
        batches_.erase(it);
    // the batch's selects only read: one that gave up waiting for a table names who holds it
    if (failed.get() && cancelled && field(failed.get(), PG_DIAG_SQLSTATE) == u"57014")
        throwWaitedTooLong(shownSql);
    if (failed.get() && field(failed.get(), PG_DIAG_SQLSTATE) == u"55P03")
        ThrowReadLockedBy(holdersOfTables());
    // the server dropped the connection under the batch (restarted, or ended it)
    if (failed.get() && (!c_ || PQstatus(c_) != CONNECTION_OK || field(failed.get(), PG_DIAG_SQLSTATE).startsWith(QLatin1String("57P0"))))
        connectionLost(true);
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


} // namespace dao::pg
