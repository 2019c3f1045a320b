// The SQLite backend of the database core: the database file, its prepared statements, its
// transactions and SQLite's errors as DAO's numbers. The authorizer, the rewriting of CREATE TABLE,
// the clock, the journal's hooks and the write rules' triggers are in files of their own.
#include "platform/dao/Clock.h"
#include "platform/dao/Engine.h"
#include "platform/dao/JetText.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/SqliteFile.h"
#include "platform/dao/WriterQueue.h"
#include "platform/dao/Workgroup.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <functional>
#include <sodium.h>
#include <sqlite3.h>

namespace dao {

namespace {

const QString kLockedText = QStringLiteral("Не удается обновить. База данных заблокирована другим пользователем.");
const QString kReadLockedText = QStringLiteral("Не удается прочитать данные. База данных заблокирована другим "
                                               "пользователем, который сохраняет изменения; повторите попытку позже.");
const QString kReadOnlyText = QStringLiteral("Не удается обновить. База данных или объект доступны только для чтения.");

// Without a connection there is no last message to ask for, so the general text of the code is
// used.
QString errText(sqlite3* db, int rc)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

namespace detail {

// Turns a SQLite code into a DAO number with its text. Every case ends in ThrowError, hence no
// breaks, and callers with something to undo catch and rethrow. It reads the connection's last
// message, so call it before any other statement runs on db.
void ThrowSqlite(sqlite3* db, int rc, const QString& sql)
{
    // The low byte of an extended code is the primary one: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, SQLITE_CONSTRAINT. The switch inside that case compares the full rc, which works because
    // OpenConnection turns extended codes on.
    const int prim = rc & 0xff;
    const QString msg = errText(db, rc);
    switch (prim) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        ThrowError(errLocked, kLockedText);
    case SQLITE_CONSTRAINT:
        switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            ThrowError(errDuplicateKey, QStringLiteral("Изменения не были успешно внесены из-за повторяющихся "
                                                       "значений в индексе, ключевом поле или связи."));
        case SQLITE_CONSTRAINT_CHECK:
            if (msg.contains(QLatin1String("size_")))
                ThrowError(errFieldTooSmall, QStringLiteral("Поле слишком мало для принятия такого количества данных. "
                                                            "Попробуйте вставить или добавить меньшее количество данных."));
            // The prefixes tested here are the constraint names AddSizeChecks gives, so both
            // places must change together. "CHECK constraint failed: date_dater" leaves "dater",
            // the column, for the message.
            if (msg.contains(QLatin1String(": date_")))
                ThrowError(engine::errNotADate, engine::NotADateText(msg.section(QLatin1String(": date_"), 1)));
            if (msg.contains(QLatin1String(": whole_")))
                ThrowError(engine::errNotADate, engine::NotANumberText(msg.section(QLatin1String(": whole_"), 1),
                                                                       engine::NumberKind::Whole));
            if (msg.contains(QLatin1String(": yesno_")))
                ThrowError(engine::errNotADate, engine::NotANumberText(msg.section(QLatin1String(": yesno_"), 1),
                                                                       engine::NumberKind::YesNo));
            if (msg.contains(QLatin1String(": number_")))
                ThrowError(engine::errNotADate, engine::NotANumberText(msg.section(QLatin1String(": number_"), 1),
                                                                       engine::NumberKind::Real));
            ThrowError(3317, QStringLiteral("Одно или несколько значений запрещены правилом проверки. %1").arg(msg));
        case SQLITE_CONSTRAINT_NOTNULL: {
            // SQLite names the column as table.column, so "NOT NULL constraint failed: dsi.razrab"
            // gives "razrab".
            QString col = msg.section(u'.', -1);
            ThrowError(3314, QStringLiteral("Поле '%1' не может содержать значение Null, так как свойство Required "
                                            "для этого поля имеет значение True. Введите значение в это поле.")
                                 .arg(col));
        }
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            ThrowError(3201, QStringLiteral("Невозможно добавить или изменить запись, поскольку связанная запись "
                                            "требуется в другой таблице."));
        default:
            ThrowError(3022, QStringLiteral("Изменения не были успешно внесены: нарушено ограничение базы данных (%1).").arg(msg));
        }
    case SQLITE_READONLY:
        ThrowError(errReadOnly, kReadOnlyText);
    case SQLITE_FULL:
        ThrowError(engine::errDiskFull, engine::DiskFullText());
    case SQLITE_AUTH:
        // SQLite itself only says that the statement is not authorized. What was refused is in
        // t_refusal, left on this thread by Authorize or by a refusing function of a trigger: kind
        // 0 is a read, 1 a write, 3 a date, whose finished text stands in the table field, and the
        // rest are changes of structure.
        switch (detail::t_refusal.kind) {
        case 0:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Не удается прочитать записи; нет разрешения на чтение '%1'.").arg(t_refusal.table));
        case 1:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Не удается изменить записи; нет разрешения на изменение '%1'.").arg(t_refusal.table));
        case 3:
            ThrowError(engine::errDateRefused, t_refusal.table);
        default:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Нет разрешения на изменение структуры базы данных ('%1').").arg(t_refusal.table));
        }
    case SQLITE_CANTOPEN:
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(sql));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: {
        // the damaged file is named, not the statement that met the damage
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        // The statement's text stands in for the file name when the connection has none to give.
        ThrowError(3343, QStringLiteral("Нераспознаваемый формат базы данных '%1'.")
                             .arg(file && *file ? QDir::toNativeSeparators(QString::fromUtf8(file)) : sql));
    }
    case SQLITE_ERROR:
        if (msg.startsWith(QLatin1String("no such table: "))) {
            // The prefix is 15 characters long; a schema prefix is cut as well, so "no such table:
            // main.DSI" names "DSI".
            QString t = msg.mid(15);
            if (t.startsWith(QLatin1String("main.")))
                t = t.mid(5);
            ThrowError(errTableNotFound, QStringLiteral("Ядру базы данных не удается найти входную таблицу или запрос "
                                                        "'%1'. Убедитесь, что она существует и что ее имя введено "
                                                        "без ошибок.")
                                             .arg(t));
        }
        if (msg.startsWith(QLatin1String("no such column")) || msg.startsWith(QLatin1String("ambiguous column")))
            ThrowError(3061, QStringLiteral("Слишком мало параметров (%1).").arg(msg));
        if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("near "))
            || msg.contains(QLatin1String("incomplete input")) || msg.startsWith(QLatin1String("wrong number of arguments"))
            || msg.startsWith(QLatin1String("no such function")))
            ThrowError(errSyntax, QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса "
                                                 "'%1'. (%2)")
                                      .arg(sql, msg));
        // the Jet functions' own refusals, in the words the server's give
        if (msg == engine::DivisionByZeroText())
            ThrowError(engine::errDivisionByZero, msg);
        // Recognised by its opening words, because the rest of the text varies; it has to come
        // before the general 3001 below, which would otherwise take it.
        if (msg.startsWith(QStringLiteral("Ошибка преобразования типа данных")))
            ThrowError(engine::errNotADate, msg);
        ThrowError(3001, QStringLiteral("Недопустимый аргумент (%1).").arg(msg));
    default:
        // The primary code is added to 3000, so SQLITE_IOERR, 10, is reported as 3010.
        ThrowError(3000 + prim, QStringLiteral("Ошибка ядра базы данных (%1).").arg(msg));
    }
}

void RegisterJetFunctions(sqlite3* db) { jet::RegisterFunctions(db); }

// Opens the file and prepares the connection for use. The caller owns the handle it returns; on
// the failures checked here the handle is closed before the throw.
sqlite3* OpenConnection(const QString& path, bool create, bool readOnly)
{
    if (!create && !QFileInfo::exists(path))
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(path));
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use the
    // handle at the same time.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (create ? SQLITE_OPEN_CREATE : 0)
                | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed like
        // any other; closing null does nothing.
        sqlite3_close_v2(db);
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(path));
    }
    // Needed by ThrowSqlite, which tells a duplicate key, a failed check, a missing value and a
    // missing related record apart by their extended codes.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeout());
    RegisterJetFunctions(db);
    // A file that is no database shows here, on its first page.
    rc = sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int prim = rc & 0xff;
        sqlite3_close_v2(db);
        // A lock held by another client says nothing about the format, so it is told as a file in
        // use (3045) and not as an unrecognised one (3343).
        if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED)
            ThrowError(3045, QStringLiteral("Не удается использовать '%1'; файл уже используется.").arg(path));
        ThrowError(3343, QStringLiteral("Нераспознаваемый формат базы данных '%1'.").arg(path));
    }
    // Comes after the probe because it queries MSysOffice in the file; a file without that table
    // gets the workstation's zone.
    RegisterClock(db);
    if (!readOnly)
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    return db;
}

} // namespace detail

// Builds the whole schema in one transaction on a connection of its own and closes it at the end;
// the new file is used through OpenFile afterwards. A failed step removes the file, so no
// half-made database stays behind.
void DBEngine::CreateDatabase(const QString& path, const QStringList& schemaStatements)
{
    // This also protects an existing file from the removal in fail, which deletes whatever is at
    // path.
    if (QFileInfo::exists(path))
        detail::ThrowError(3204, QStringLiteral("База данных уже существует."));
    sqlite3* db = detail::OpenConnection(path, true, false);
    auto fail = [&](int rc, const QString& what) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        try {
            detail::ThrowSqlite(db, rc, what);
        } catch (...) {
            // Closed before the removal, since Windows does not delete a file that SQLite still
            // holds open.
            sqlite3_close_v2(db);
            QFile::remove(path);
            throw;
        }
    };
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, path);
    for (const QString& s : schemaStatements) {
        // The schema passes through the same rewriting that adapt applies to later CREATE TABLE
        // statements, so columns made either way carry the same named checks.
        QByteArray sql = detail::AddSizeChecks(s).toUtf8();
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, s);
    }
    // the office's time zone: this computer's, until the administrator gives another
    const QByteArray zone = QStringLiteral("CREATE TABLE MSysOffice(TimeZone TEXT NOT NULL); INSERT INTO MSysOffice(TimeZone) "
                                           "VALUES ('%1');")
                                .arg(WorkstationTimeZone().replace(u'\'', QStringLiteral("''")))
                                .toUtf8();
    rc = sqlite3_exec(db, zone.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, path);
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, path);
    sqlite3_close_v2(db);
}

namespace {

// Reads one cell by the type of the stored value, not of the column, since SQLite lets them differ
// from row to row. conv then says how a number is meant; text and blobs ignore it.
QVariant readColumn(sqlite3_stmt* st, int i, int conv)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        if (conv == detail::ConvBool)
            return QVariant(sqlite3_column_int64(st, i) != 0);
        // A date without a time may be stored as a whole number, so integers are converted like
        // reals. Days count from 30.12.1899: 2 is 1 January 1900.
        if (conv == detail::ConvDate)
            return QVariant(FromJetDate(double(sqlite3_column_int64(st, i))));
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        if (conv == detail::ConvDate)
            return QVariant(FromJetDate(sqlite3_column_double(st, i)));
        if (conv == detail::ConvBool)
            return QVariant(sqlite3_column_double(st, i) != 0);
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // The text is fetched before its length, so that the length counts UTF-8 bytes; passing it
        // keeps text after an embedded zero character.
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    default: {
        auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
    }
    }
}

// Binds by the kind engine::ValueOf gives the value. idx counts from 1, as SQLite's parameters do.
void bindValue(sqlite3_stmt* st, int idx, const QVariant& v)
{
    const engine::Value x = engine::ValueOf(v);
    switch (x.kind) {
    case engine::Value::Null:
        sqlite3_bind_null(st, idx);
        break;
    case engine::Value::Integer:
        sqlite3_bind_int64(st, idx, x.integer);
        break;
    case engine::Value::Real:
        sqlite3_bind_double(st, idx, x.real);
        break;
    case engine::Value::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; x is local and gone before the
        // statement is stepped.
        sqlite3_bind_text(st, idx, x.bytes.constData(), int(x.bytes.size()), SQLITE_TRANSIENT);
        break;
    case engine::Value::Bytes:
        sqlite3_bind_blob(st, idx, x.bytes.constData(), int(x.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

// A failure of reading rows: a file that a writer holds past the busy timeout is told in a reader's
// words.
[[noreturn]] void throwReading(sqlite3* db, int rc, const QString& what)
{
    // ThrowSqlite would word the same lock as a failed update, which would mislead someone who was
    // only reading.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        detail::ThrowError(errLocked, kReadLockedText);
    detail::ThrowSqlite(db, rc, what);
}

// The prepared statement a statement of the connection's cache keeps between runs.
struct KeptStatement final : engine::Kept {
    sqlite3_stmt* st = nullptr;
    // May run after the engine has closed: sqlite3_close_v2 keeps the connection alive until its
    // last statement is finalized. A null st is no error.
    ~KeptStatement() override { sqlite3_finalize(st); }
};

class SqliteEngine;

// A prepared statement borrowed for one run: the one a statement of the cache keeps, or one kept
// by its text.
struct Lease {
    SqliteEngine& e;
    // Null for a lease by text; it decides in the destructor whether the statement goes back to
    // the engine's idle map or to this object. A Statement must therefore outlive its lease.
    Statement* s = nullptr;
    QByteArray sql;
    sqlite3_stmt* st = nullptr;
    Lease(SqliteEngine& engine, const QByteArray& text, const QString& jetSql);
    Lease(SqliteEngine& engine, Statement& stmt, const QString& jetSql);
    ~Lease();
    // A copy would give the same prepared statement back twice.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

// One connection and what runs on it. Statements are borrowed through Lease and returned when it
// ends. A write outside a transaction goes through beginOwnWrite, the step, and commitOwnWrite or
// rollbackOwnWrite; the caller's transactions go through begin and commit or rollback. Both kinds
// start in beginImmediate, which takes the turn in the queue, and every way out of them has to
// give that turn back.
class SqliteEngine final : public engine::FileEngine {
public:
    sqlite3* db = nullptr;
    int busyMs = -1; // busy timeout set on the connection
    // A statement is taken out of the map while it runs, so a nested run of the same text prepares
    // another one instead of resetting the first.
    QHash<QByteArray, sqlite3_stmt*> idle; // prepared statements not in use, by text

    std::unique_ptr<detail::WriterQueue> queue; // none for a read-only or exclusive opening

    // SQLite's own busy handler sleeps longer and longer (up to 100 ms at a time), so that a reader
    // that meets writers' commits one after another, and a commit waiting for the readers, miss the
    // moment the file is free again and again. Ours looks again every millisecond, up to the busy
    // timeout.
    struct BusyWait {
        int ms = 0;          // the busy timeout now
        QElapsedTimer since; // the first refusal of the lock now waited for
    } busy;
    // SQLite calls this each time a lock is refused, with count starting again at 0 for a new
    // wait, which restarts the clock. Returning 0 gives up and the statement fails with
    // SQLITE_BUSY; 1 tries again.
    static int onBusy(void* p, int count)
    {
        auto* w = static_cast<BusyWait*>(p);
        if (count == 0)
            w->since.start();
        if (w->since.elapsed() >= w->ms)
            return 0;
        sqlite3_sleep(1);
        return 1;
    }
    // Installing the handler replaces the timeout OpenConnection set. SQLite keeps the address of
    // busy, so the engine object must not be moved while the connection is open.
    void setBusyWait(int ms)
    {
        busy.ms = ms;
        sqlite3_busy_handler(db, onBusy, &busy);
    }

    explicit SqliteEngine(sqlite3* h) : db(h), busyMs(detail::BusyTimeout()) { setBusyWait(busyMs); }
    ~SqliteEngine() override { close(); }

    // May be called more than once: OpenFile closes after a refusal and the destructor closes
    // again. With db null, leases still out finalize their statements instead of keeping them.
    void close() noexcept override
    {
        if (!db)
            return;
        leaveQueue();
        for (sqlite3_stmt* st : std::as_const(idle))
            sqlite3_finalize(st);
        idle.clear();
        // A leased statement keeps the connection alive past sqlite3_close_v2, so an open
        // transaction is ended here and does not wait for that statement's end.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        db = nullptr;
    }
    sqlite3* handle() const override { return db; }

    void checkOpen() const
    {
        if (!db)
            detail::ThrowError(3420, QStringLiteral("Объект недопустим или не установлен."));
    }
    // BusyTimeout can change while the connection is open, so the value is compared before
    // statements run and the handler set again only when it differs.
    void keepBusyTimeout()
    {
        const int want = detail::BusyTimeout();
        if (want != busyMs) {
            setBusyWait(want);
            busyMs = want;
        }
    }

    // Hands the caller a prepared statement, from idle or newly prepared. It belongs to the caller
    // until release, which Lease sees to.
    sqlite3_stmt* acquire(const QByteArray& sql, const QString& jetSql)
    {
        checkOpen();
        keepBusyTimeout();
        auto it = idle.find(sql);
        if (it != idle.end()) {
            sqlite3_stmt* st = it.value();
            idle.erase(it);
            return st;
        }
        sqlite3_stmt* st = nullptr;
        // PERSISTENT tells SQLite that the statement will be kept for a long time, which both the
        // idle map and KeptStatement do.
        int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) { // a busy file meets the reading of its schema
            sqlite3_finalize(st);
            throwReading(db, rc, jetSql.isEmpty() ? QString::fromUtf8(sql) : jetSql);
        }
        if (!st) // an empty statement
            detail::ThrowError(errSyntax, QStringLiteral("Недопустимая инструкция SQL."));
        return st;
    }

    void release(const QByteArray& sql, sqlite3_stmt* st)
    {
        if (!st)
            return;
        // The reset also ends an unfinished read, and with it the shared lock it may hold on the
        // file; clearing the bindings lets go of copied texts and blobs.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // Finalized instead of kept when the connection is closed, when a nested run has already
        // returned a statement of this text, or when the map is full. At 500 entries one more is
        // still taken, so it holds at most 501.
        if (!db || idle.contains(sql) || idle.size() > 500) {
            sqlite3_finalize(st);
            return;
        }
        idle.insert(sql, st);
    }

    void bind(sqlite3_stmt* st, const Params& params, const QString& jetSql)
    {
        // The counts must match exactly. SQLite would read a missing value as NULL without a word,
        // so a statement with three parameters and two values is refused here.
        int n = sqlite3_bind_parameter_count(st);
        if (n != params.size())
            detail::ThrowError(3061, QStringLiteral("Слишком мало параметров. Требуется %1 (дано %2): %3")
                                         .arg(n)
                                         .arg(params.size())
                                         .arg(jetSql));
        for (int i = 0; i < n; ++i)
            bindValue(st, i + 1, params[i]);
    }

    // a fixed statement (BEGIN, COMMIT, …) through the cache
    void exec(const char* sql)
    {
        QByteArray s = QByteArray::fromRawData(sql, int(qstrlen(sql)));
        // The lease gets its own copy of the text, not s, because the text becomes a key of idle
        // and outlives the caller's buffer.
        Lease l(*this, QByteArray(sql), QString());
        int rc = sqlite3_step(l.st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            detail::ThrowSqlite(db, rc, QString::fromUtf8(s));
    }

    // The outermost write transaction: first this client's turn among the writers of the file, then
    // the engine's lock, both within one busy timeout. The turn is given back when it ends.
    void beginImmediate()
    {
        keepBusyTimeout();
        // A read-only or exclusive opening has no queue; the engine's lock alone decides there.
        if (!queue) {
            exec("BEGIN IMMEDIATE");
            return;
        }
        QElapsedTimer waited;
        waited.start();
        // A statement of this connection still reading holds the file's shared lock, which the commit
        // of the writer in front waits for: no waiting in the queue then, the engine's lock decides.
        const bool readingNow = [&] {
            // Walks the connection's prepared statements, leased ones included; a statement counts
            // as busy once stepped and neither finished nor reset.
            for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
                if (sqlite3_stmt_busy(st))
                    return true;
            return false;
        }();
        // With a statement still reading, the queue is asked without waiting and a refusal is
        // passed over: BEGIN IMMEDIATE is then tried without a turn. Otherwise a refusal means the
        // busy timeout has run out.
        if (!queue->enter(readingNow ? 0 : busyMs) && !readingNow)
            detail::ThrowError(errLocked, kLockedText);
        // The time spent in the queue is taken off the engine's wait. With a timeout of 5000 ms
        // and 1200 ms in the queue, 3800 ms are left; it never falls below 0.
        const int left = int(qMax<qint64>(0, busyMs - waited.elapsed()));
        setBusyWait(left);
        try {
            exec("BEGIN IMMEDIATE");
        } catch (...) {
            // Later statements need the full wait again, and the turn must go back, or the writers
            // behind would wait for a transaction that never began.
            setBusyWait(busyMs);
            leaveQueue();
            throw;
        }
        setBusyWait(busyMs);
    }
    // Called on ways out that do not know whether a turn is held, close() among them, so
    // WriterQueue::leave has to bear a call without one.
    void leaveQueue() noexcept
    {
        if (queue)
            queue->leave();
    }

    // A write outside any transaction runs in its own short BEGIN IMMEDIATE … COMMIT, so that a
    // writer that meets a lock waits for the busy timeout instead of failing at once.
    bool beginOwnWrite(const Conn& c)
    {
        // A read transaction left open would look like the caller's own in the next test, and the
        // write would join it without ever being committed here.
        endRead();
        // Inside an open transaction the write belongs to it. The false returned is passed on as
        // own, which makes commitOwnWrite and rollbackOwnWrite do nothing.
        if (c.depth > 0 || !sqlite3_get_autocommit(db))
            return false;
        beginImmediate();
        return true;
    }
    void commitOwnWrite(bool own)
    {
        if (!own)
            return;
        try {
            exec("COMMIT");
        } catch (...) {
            // A COMMIT that meets readers past the busy timeout fails but leaves the transaction
            // open. It is rolled back, so that the write is not pending after the caller has been
            // told it failed.
            rollbackOwnWrite(true);
            throw;
        }
        leaveQueue();
    }
    void rollbackOwnWrite(bool own) noexcept
    {
        // The engine may already have rolled back by itself, as it can on a full disk; autocommit
        // is on again then and only the turn remains to be given back.
        if (own && db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (own)
            leaveQueue();
    }

    // One write in its own short transaction unless one is open; `before` runs inside it, first.
    void runWrite(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& before = {})
    {
        // The statement's text is turned into a message only when one is needed.
        Lease l(*this, sql, QString());
        bind(l.st, params, sqlite3_bind_parameter_count(l.st) == params.size() ? QString() : QString::fromUtf8(sql));
        // Preparing and binding come first, so a wrong statement or parameter count fails with no
        // transaction to undo, and the write lock is taken as late as possible.
        bool own = beginOwnWrite(c);
        try {
            // Run under the write lock, so what it checks cannot be changed by another client
            // before the statement runs. If it throws, the transaction opened here is rolled back
            // and the write does not happen.
            if (before)
                before();
            int rc = sqlite3_step(l.st);
            if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
                sqlite3_reset(l.st);
                detail::ThrowSqlite(db, rc, QString::fromUtf8(sql));
            }
        } catch (...) {
            rollbackOwnWrite(own);
            throw;
        }
        c.affected = sqlite3_changes(db);
        // The step may have stopped on a row, leaving the statement unfinished, and SQLite refuses
        // to commit while a writing statement is in progress. The lease's own reset would come too
        // late.
        sqlite3_reset(l.st);
        commitOwnWrite(own);
    }

    std::shared_ptr<jet::TableDef> loadTable(const QString& name) override;
    QStringList tableNames() override;
    jet::Dialect dialect() override { return jet::Dialect::Sqlite; }
    void adapt(jet::Translation& tr, const QString&, Conn&) override
    {
        if (tr.kind == jet::StatementKind::Ddl) // a new table's text sizes are kept like the schema's
            tr.sql = detail::AddSizeChecks(QString::fromUtf8(tr.sql)).toUtf8();
    }

    // Autocommit is off in any open transaction, so this is also true between beginRead and
    // endRead.
    bool inTransaction() const override { return db && !sqlite3_get_autocommit(db); }
    void begin() override
    {
        // SQLite does not nest BEGIN. A read transaction is ended normally, and anything still
        // open after that is rolled back before the new one starts.
        endRead();
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        beginImmediate();
    }
    void commit() override
    {
        if (sqlite3_get_autocommit(db)) { // the engine has already rolled it back
            leaveQueue();
            detail::ThrowError(3034, QStringLiteral("Транзакция была отменена ядром базы данных."));
        }
        try {
            exec("COMMIT");
        } catch (...) {
            // never leave a half-written change behind
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            leaveQueue();
            throw;
        }
        leaveQueue();
    }
    // The result is not looked at: with no transaction open SQLite only reports an error and
    // changes nothing, and the turn goes back either way.
    void rollback() override
    {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        leaveQueue();
    }
    void command(const QByteArray& sql) override { exec(sql.constData()); }

    // A deferred transaction: the first read takes the file's shared lock (waiting the busy timeout
    // for a writer's commit, like any read) and keeps it to the end, the change counter read once.
    // In the rollback journal another client still writes meanwhile, only its commit waits.
    bool reading = false;
    // Returns true only when this call opened the transaction. Inside an open one nothing is
    // begun, as its reads already share one view of the file. BEGIN itself takes no lock.
    bool beginRead() override
    {
        if (!db || !sqlite3_get_autocommit(db))
            return false;
        exec("BEGIN");
        reading = true;
        return true;
    }
    void endRead() noexcept override
    {
        if (!reading)
            return;
        // Cleared before the COMMIT, so the flag is down whichever way the rest goes; a failed
        // COMMIT falls back to ROLLBACK, which loses nothing after mere reads.
        reading = false;
        if (!db || sqlite3_get_autocommit(db)) // ended by the engine after an error
            return;
        try {
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    int execute(Conn& c, Statement& s, const Params& params, const QString& jetSql) override;
    qint64 lastInsertId() const override { return db ? sqlite3_last_insert_rowid(db) : 0; }
    std::unique_ptr<engine::Rows> query(Conn& c, Statement& s, const Params& params, const QString& jetSql) override;

    bool insert(Conn& c, const QByteArray& sql, const Params& params, const jet::TableDef&, qint64& key,
                std::unique_ptr<engine::Rows>&) override
    {
        runWrite(c, sql, params);
        // Rows that triggers add do not disturb this: SQLite restores the value when a trigger
        // ends. For a table with an INTEGER PRIMARY KEY the rowid is that key.
        key = sqlite3_last_insert_rowid(db);
        return true;
    }
    std::unique_ptr<engine::Rows> addedRows(const jet::TableDef& def, qint64 first, qint64 last) override;
    std::unique_ptr<engine::Rows> update(Conn& c, const QByteArray& sql, const Params& params,
                                         const std::function<void()>& check, const jet::TableDef& def,
                                         const QVariant& key) override;
    void remove(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& check) override
    {
        runWrite(c, sql, params, check);
    }
    std::unique_ptr<engine::Rows> currentRow(const jet::TableDef& def, int keyColumn, const QVariant& key) override;

    void setRights(const QHash<QString, int>* rights, const QString& login) override
    {
        checkOpen();
        // The former authorizer is taken off first, so that GuardWrites is not judged by the old
        // account's rights; Authorize would, for one, deny dropping a temporary trigger named
        // osl_.
        sqlite3_set_authorizer(db, nullptr, nullptr);
        if (rights)
            detail::GuardWrites(db, *rights, login);
        // SQLite keeps the bare pointer and hands it to Authorize for later statements, so the
        // table of rights must live until the next setRights or the end of the connection. A null
        // pointer lifts the restrictions.
        sqlite3_set_authorizer(db, rights ? detail::Authorize : nullptr, const_cast<QHash<QString, int>*>(rights));
        // statements prepared before are prepared again under the new rule
        for (sqlite3_stmt* st : std::as_const(idle))
            sqlite3_finalize(st);
        idle.clear();
    }
    void setDatabasePassword(const QString& password) override;
    bool hasDatabasePassword() override;
};

Lease::Lease(SqliteEngine& engine, const QByteArray& text, const QString& jetSql)
    : e(engine), sql(text), st(engine.acquire(text, jetSql))
{
}

// Takes the statement out of its Statement object and leaves null there, so a second run of the
// same object during this one prepares its own.
Lease::Lease(SqliteEngine& engine, Statement& stmt, const QString& jetSql) : e(engine), s(&stmt)
{
    auto* kept = static_cast<KeptStatement*>(stmt.kept.get());
    if (kept && kept->st) {
        // acquire makes these two checks for a new statement; a kept one passes it by, so they are
        // made here.
        e.checkOpen();
        e.keepBusyTimeout();
        st = kept->st;
        kept->st = nullptr;
    } else {
        // prepared outside the by-text cache: the statement object keeps it
        st = e.acquire(stmt.tr.sql, jetSql);
    }
}

Lease::~Lease()
{
    if (!s) {
        e.release(sql, st);
        return;
    }
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto* kept = static_cast<KeptStatement*>(s->kept.get());
    // Given back only while the engine is open and the slot is empty. When two runs of one object
    // overlapped, the first to end fills the slot and the other's statement is finalized.
    if (e.db && !(kept && kept->st)) {
        if (!kept) {
            s->kept = std::make_unique<KeptStatement>();
            kept = static_cast<KeptStatement*>(s->kept.get());
        }
        kept->st = st;
    } else
        sqlite3_finalize(st);
}

// The rows of one run. A run made to re-read a row after a write starts at its first step, and a
// failed step of it is no error (the row stays as written).
class SqliteRows final : public engine::Rows {
public:
    // Holds a reference to the engine, so rows must not outlive it.
    SqliteRows(SqliteEngine& e, QString what) : e_(e), what_(std::move(what)) {}
    std::unique_ptr<Lease> lease;
    QByteArray laterSql; // a re-read started at the first step
    QVariant laterKey;
    bool quiet = false;

    // Rows from query, addedRows and currentRow come with their lease; those from update prepare
    // the re-read here at the first use. If nobody looks at the row, the statement is never
    // prepared.
    sqlite3_stmt* st()
    {
        if (!lease) {
            lease = std::make_unique<Lease>(e_, laterSql, QString());
            bindValue(lease->st, 1, laterKey);
        }
        return lease->st;
    }
    int columns() override { return sqlite3_column_count(st()); }
    QString name(int i) override { return QString::fromUtf8(sqlite3_column_name(st(), i)); }
    engine::Origin origin(int i) override
    {
        sqlite3_stmt* s = st();
        engine::Origin o;
        const char* tbl = sqlite3_column_table_name(s, i);
        const char* org = sqlite3_column_origin_name(s, i);
        o.name = QString::fromUtf8(sqlite3_column_name(s, i));
        // The table and origin names are null for an expression, such as a sum; the column then
        // keeps just its result name and conversion.
        if (tbl)
            o.table = QString::fromUtf8(tbl);
        if (tbl && org) // the engine knows best where a column comes from
            o.column = QString::fromUtf8(org);
        o.conv = detail::ConvOf(sqlite3_column_decltype(s, i));
        return o;
    }
    bool next() override
    {
        const int rc = sqlite3_step(st());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE && !quiet)
            throwReading(e_.db, rc, what_);
        return false;
    }
    // Reads the lease directly, as the other cell readers below do, so next() must have returned
    // true before.
    bool isNull(int i) override { return sqlite3_column_type(lease->st, i) == SQLITE_NULL; }
    QVariant value(int i, int conv) override { return readColumn(lease->st, i, conv); }
    qint64 integer(int i) override { return sqlite3_column_int64(lease->st, i); }
    QByteArrayView utf8(int i) override
    {
        // The view points into SQLite's memory and lasts until the next step or reset; copy it to
        // keep it.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(lease->st, i));
        return {p, sqlite3_column_bytes(lease->st, i)};
    }
    // The row's column read through its value, found once (the connection has no mutex, so the
    // value is as safe to read as the column).
    QByteArrayView text(int i, int conv, QByteArray& buf) override
    {
        sqlite3_value* v = sqlite3_column_value(lease->st, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            return {p, sqlite3_value_bytes(v)};
        }
        case SQLITE_INTEGER:
            if (conv == detail::ConvPlain) { // the decimal digits QVariant's text of a whole number has
                // The longest 64-bit number, -9223372036854775808, takes 20 characters, so 24 are
                // enough. The view returned points into buf, which the caller must keep unchanged
                // while using it.
                buf.resize(24);
                const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), sqlite3_value_int64(v));
                return {buf.constData(), r.ptr - buf.constData()};
            }
            break;
        case SQLITE_FLOAT:
            if (conv == detail::ConvPlain) { // as QVariant's text of a double: the shortest exact form
                buf.setNum(sqlite3_value_double(v), 'g', QLocale::FloatingPointShortest);
                return buf;
            }
            break;
        default:
            break;
        }
        // Dates, yes/no values and blobs take the general way, which applies conv.
        return engine::Rows::text(i, conv, buf);
    }
    qint64 whole(int i, int conv) override
    {
        sqlite3_value* v = sqlite3_column_value(lease->st, i);
        // Only a plain stored integer is taken directly; a real, a text or a converted column goes
        // to the base class.
        if (conv == detail::ConvPlain && sqlite3_value_type(v) == SQLITE_INTEGER)
            return sqlite3_value_int64(v);
        return engine::Rows::whole(i, conv);
    }
    double real(int i, int conv) override
    {
        if (conv == detail::ConvPlain)
            switch (sqlite3_column_type(lease->st, i)) {
            case SQLITE_FLOAT:
                return sqlite3_column_double(lease->st, i);
            case SQLITE_INTEGER:
                return double(sqlite3_column_int64(lease->st, i));
            default:
                break;
            }
        return engine::Rows::real(i, conv);
    }
    RowNumber number(int i, int conv) override
    {
        sqlite3_value* v = sqlite3_column_value(lease->st, i);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            // An empty RowNumber stands for NULL, which keeps it apart from a stored 0.
            return {};
        case SQLITE_INTEGER:
            if (conv == detail::ConvPlain)
                return {RowNumber::Whole, sqlite3_value_int64(v), 0};
            break;
        case SQLITE_FLOAT:
            if (conv == detail::ConvPlain)
                return {RowNumber::Real, 0, sqlite3_value_double(v)};
            break;
        default:
            break;
        }
        return engine::Rows::number(i, conv);
    }
    QString string(int i, int conv) override
    {
        if (sqlite3_column_type(lease->st, i) == SQLITE_TEXT)
            return QString::fromUtf8(utf8(i));
        return engine::Rows::string(i, conv);
    }
    // Reads the rows to the end and appends their cells one after another, n to a row, so cell i
    // of the r-th appended row is at r * n + i past the old end. Returns the number of rows.
    int appendAll(QList<QVariant>& cells, const int* conv, int n, int rowsHint) override
    {
        sqlite3_stmt* s = st();
        // The hint is only a guess, so the reservation is kept between 1 and 4096 rows: 5 columns
        // and a hint of 200 reserve 1005 more cells, a hint of 10000 reserves 20480.
        cells.reserve(cells.size() + qsizetype(n) * qBound(1, rowsHint + 1, 4096));
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                // the common cases inline: no temporary QVariant per cell
                switch (sqlite3_column_type(s, i)) {
                case SQLITE_INTEGER:
                    if (conv[i] == detail::ConvPlain) {
                        cells.emplace_back(qint64(sqlite3_column_int64(s, i)));
                        // Goes on to the next column; a break leaves the switch and lets
                        // readColumn below convert the cell.
                        continue;
                    }
                    break;
                case SQLITE_TEXT:
                    cells.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                                         sqlite3_column_bytes(s, i)));
                    continue;
                case SQLITE_NULL:
                    cells.emplace_back();
                    continue;
                default:
                    break;
                }
                cells.emplace_back(readColumn(s, i, conv[i]));
            }
            ++rows;
        }
        // Rows read before the failure are already in cells, so a caller that catches this must
        // not take them for the whole result.
        if (rc != SQLITE_DONE)
            throwReading(e_.db, rc, what_);
        return rows;
    }

private:
    SqliteEngine& e_;
    QString what_; // the statement named in a failure
};

// Describes a table from SQLite's own metadata. Returns null when the name is unknown, because
// table_info then gives no row and no error.
std::shared_ptr<jet::TableDef> SqliteEngine::loadTable(const QString& name)
{
    checkOpen();
    keepBusyTimeout();
    std::shared_ptr<jet::TableDef> def;
    QByteArray sql = "PRAGMA table_info(" + ('"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + '"').toUtf8() + ")";
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        throwReading(db, rc, name);
    }
    static const QRegularExpression sizeRe(QStringLiteral(R"(^\s*(?:N?VAR)?(?:TEXT|CHAR\w*)\s*\(\s*(\d+)\s*\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!def)
            def = std::make_shared<jet::TableDef>();
        jet::ColumnDef c;
        c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        c.declType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        // Column 5 is the column's place in the primary key, counted from 1, and 0 outside it.
        c.primaryKey = sqlite3_column_int(st, 5) > 0;
        auto m = sizeRe.match(c.declType);
        if (m.hasMatch())
            c.size = m.captured(1).toInt();
        QString up = c.declType.toUpper();
        c.isText = up.contains(u"TEXT") || up.contains(u"CHAR") || up.contains(u"MEMO");
        def->columns.push_back(c);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throwReading(db, rc, name);
    if (def) {
        // The real name and collations come from the table's metadata.
        QByteArray tname = name.toUtf8();
        int pkCount = 0;
        for (size_t i = 0; i < def->columns.size(); ++i) {
            auto& c = def->columns[i];
            const char* type = nullptr;
            const char* coll = nullptr;
            int notNull = 0, pk = 0, autoinc = 0;
            rc = sqlite3_table_column_metadata(db, nullptr, tname.constData(), c.name.toUtf8().constData(), &type,
                                               &coll, &notNull, &pk, &autoinc);
            // A view's columns have no such metadata and give an error that is passed over,
            // leaving noCase at its default. Only a locked file is reported, since the description
            // would otherwise be wrong without a sign.
            if (rc == SQLITE_OK)
                c.noCase = coll && qstricmp(coll, "JETNOCASE") == 0;
            else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
                throwReading(db, rc, name);
            if (c.primaryKey) {
                ++pkCount;
                def->primaryKey = int(i);
            }
        }
        // With a key of several columns the loop leaves the last of them here. One column does not
        // identify a row then, so -1 is set and update reads the row again by rowid.
        if (pkCount != 1)
            def->primaryKey = -1;
        // the table's own spelling of its name
        sqlite3_stmt* ns = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name=?1 COLLATE NOCASE",
                                -1, &ns, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(ns);
            throwReading(db, rc, name);
        }
        sqlite3_bind_text(ns, 1, tname.constData(), tname.size(), SQLITE_TRANSIENT);
        rc = sqlite3_step(ns);
        // A temporary table is not listed in sqlite_master; the name as it was asked for is kept
        // then.
        def->name = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ns, 0))) : name;
        sqlite3_finalize(ns);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throwReading(db, rc, name);
    }
    return def;
}

QStringList SqliteEngine::tableNames()
{
    QStringList out;
    Lease l(*this, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", QString());
    while (sqlite3_step(l.st) == SQLITE_ROW) {
        QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(l.st, 0)));
        // Leaves out SQLite's internal tables and the engine's own, such as MSysOffice and
        // MSysDbPassword.
        if (n.startsWith(QLatin1String("sqlite_")) || n.startsWith(QLatin1String("MSys")))
            continue;
        out << n;
    }
    return out;
}

int SqliteEngine::execute(Conn& c, Statement& s, const Params& params, const QString& jetSql)
{
    Lease l(*this, s, jetSql);
    bind(l.st, params, jetSql);
    // A statement that only reads takes neither a turn in the queue nor the write lock.
    bool own = !sqlite3_stmt_readonly(l.st) && beginOwnWrite(c);
    int rc;
    // Rows are stepped over and dropped; a caller that wants them uses query.
    while ((rc = sqlite3_step(l.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(l.st);
        QString keep = jetSql;
        try {
            detail::ThrowSqlite(db, rc, keep);
        } catch (...) {
            rollbackOwnWrite(own);
            throw;
        }
    }
    const int changes = sqlite3_changes(db);
    // Ends the statement before the COMMIT, as in runWrite.
    sqlite3_reset(l.st);
    commitOwnWrite(own);
    return changes;
}

std::unique_ptr<engine::Rows> SqliteEngine::query(Conn&, Statement& s, const Params& params, const QString& jetSql)
{
    // Nothing is stepped yet: the first next() runs the statement, so a locked file or a failing
    // expression shows there and not here.
    auto rows = std::make_unique<SqliteRows>(*this, jetSql);
    rows->lease = std::make_unique<Lease>(*this, s, jetSql);
    bind(rows->lease->st, params, jetSql);
    return rows;
}

std::unique_ptr<engine::Rows> SqliteEngine::addedRows(const jet::TableDef& def, qint64 first, qint64 last)
{
    // The rowid comes first, so the table's own columns start at index 1. Both ends of the range
    // are included.
    const QByteArray sql = ("SELECT rowid, * FROM " + detail::QuotedName(def.name) + " WHERE rowid BETWEEN ? AND ?").toUtf8();
    auto rows = std::make_unique<SqliteRows>(*this, def.name);
    rows->lease = std::make_unique<Lease>(*this, sql, QString());
    sqlite3_bind_int64(rows->lease->st, 1, first);
    sqlite3_bind_int64(rows->lease->st, 2, last);
    return rows;
}

std::unique_ptr<engine::Rows> SqliteEngine::update(Conn& c, const QByteArray& sql, const Params& params,
                                                   const std::function<void()>& check, const jet::TableDef& def,
                                                   const QVariant& key)
{
    runWrite(c, sql, params, check);
    // read again when it is looked at
    QString keyCol = def.primaryKey < 0 ? QStringLiteral("rowid") : detail::QuotedName(def.columns[def.primaryKey].name);
    // The write is done by now, and committed if the transaction was its own. The row is therefore
    // read lazily and quietly, so that a failed re-read is not taken for a failed write.
    auto rows = std::make_unique<SqliteRows>(*this, def.name);
    rows->laterSql = ("SELECT * FROM " + detail::QuotedName(def.name) + " WHERE " + keyCol + "=?").toUtf8();
    rows->laterKey = key;
    rows->quiet = true;
    return rows;
}

std::unique_ptr<engine::Rows> SqliteEngine::currentRow(const jet::TableDef& def, int keyColumn, const QVariant& key)
{
    QByteArray sql = ("SELECT * FROM " + detail::QuotedName(def.name) + " WHERE " + detail::QuotedName(def.columns[keyColumn].name) + "=?").toUtf8();
    auto rows = std::make_unique<SqliteRows>(*this, def.name);
    // Prepared at once, unlike the re-read after update, so a missing table or a locked schema is
    // reported here.
    rows->lease = std::make_unique<Lease>(*this, sql, QString());
    bindValue(rows->lease->st, 1, key);
    return rows;
}

void SqliteEngine::setDatabasePassword(const QString& password)
{
    checkOpen();
    // An empty password removes the table, and OpenFile asks for no password when it finds none.
    if (password.isEmpty()) {
        int rc = sqlite3_exec(db, "DROP TABLE IF EXISTS MSysDbPassword", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            detail::ThrowSqlite(db, rc);
        return;
    }
    // A negative result is a failure; 1 only means that the library was initialised before.
    if (sodium_init() < 0)
        detail::ThrowError(3000, QStringLiteral("Не удалось запустить библиотеку шифрования паролей (libsodium)."));
    // The string libsodium writes holds the salt and the cost settings besides the hash and ends
    // in a zero byte, so one text column is enough to verify against later.
    char hash[crypto_pwhash_STRBYTES];
    QByteArray pwd = password.toUtf8();
    if (crypto_pwhash_str(hash, pwd.constData(), pwd.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        detail::ThrowError(3000, QStringLiteral("Недостаточно памяти для хеширования пароля."));
    sodium_memzero(pwd.data(), pwd.size());
    int rc = sqlite3_exec(db,
                          "CREATE TABLE IF NOT EXISTS MSysDbPassword(Hash TEXT NOT NULL);"
                          "DELETE FROM MSysDbPassword;",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        detail::ThrowSqlite(db, rc);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO MSysDbPassword(Hash) VALUES (?1)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, hash, -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        detail::ThrowSqlite(db, rc);
}

bool SqliteEngine::hasDatabasePassword()
{
    checkOpen();
    sqlite3_stmt* st = nullptr;
    bool has = false;
    // In a file without a password the table does not exist, so the prepare fails and the answer
    // is false.
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM MSysDbPassword LIMIT 1", -1, &st, nullptr) == SQLITE_OK)
        has = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return has;
}

} // namespace

std::unique_ptr<engine::Engine> engine::OpenFile(const QString& path, bool exclusive, bool readOnly,
                                                 const QString& dbPassword)
{
    // From here the engine owns the connection, and a throw below closes it through the
    // destructor.
    auto e = std::make_unique<SqliteEngine>(detail::OpenConnection(path, false, readOnly));
    sqlite3* raw = e->db;
    // the database password, when the file has one
    {
        sqlite3_stmt* st = nullptr;
        // A failed prepare is the usual case of a file without a password table, and opening goes
        // on.
        if (sqlite3_prepare_v2(raw, "SELECT Hash FROM MSysDbPassword LIMIT 1", -1, &st, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(st);
            QByteArray hash;
            if (rc == SQLITE_ROW)
                hash = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            if (!hash.isEmpty()) {
                // the start's check of the installation has verified it already
                if (!detail::VerifyKeptPassword(QString::fromLatin1(hash), dbPassword)) {
                    e->close();
                    detail::ThrowError(errInvalidDbPassword, QStringLiteral("Недопустимый пароль."));
                }
            }
        } else
            sqlite3_finalize(st);
    }
    // Only a shared, writable opening meets other writers, so only it needs turns.
    if (!exclusive && !readOnly)
        e->queue = std::make_unique<detail::WriterQueue>(path);
    if (exclusive) {
        // In this mode SQLite keeps the file locks it has taken when a transaction ends. The short
        // transaction below takes them at once, so a file in use is refused here and not at a
        // later statement. Read-only openings can take just the shared lock, by reading the
        // schema.
        sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(raw, readOnly ? "BEGIN; SELECT count(*) FROM sqlite_master; COMMIT"
                                            : "BEGIN EXCLUSIVE; COMMIT",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            e->close();
            detail::ThrowError(3045, QStringLiteral("Не удается использовать '%1'; файл уже используется.").arg(path));
        }
    }
    return e;
}

} // namespace dao
