// Database core: connections, statement and translation caches, errors, transactions. The engine's
// own work is done by its backend (Engine.h).
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <atomic>

namespace dao {

namespace {

// Runs SQL written in Jet's dialect over one connection and leaves the engine's own work to a
// backend. A Database shares its Conn with its read scopes; the Conn owns the engine, the
// transaction depth and two caches, of table definitions and of translated statements. Execute
// takes its statement from the cache, or has it translated with the definitions that table() looks
// up, and passes it to the engine; a DDL statement then empties both caches. Nested transactions
// are savepoints numbered by the depth, so levels must end in the reverse order of their
// beginning. The timeout here belongs to the process, not to a connection.
std::atomic<int> g_busyTimeoutMs{5000};

} // namespace

namespace detail {

// Splits at the commas outside parentheses: "a,f(b,c),d" gives "a", "f(b,c)" and "d", because the
// depth is 1 at the comma after b. Pieces are not trimmed, and an empty text gives one empty
// piece.
QStringList SplitTopLevel(const QString& s)
{
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    ScanUnquoted(s, 0, [&](qsizetype i, QChar ch) {
        if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (ch == u',' && depth == 0) {
            out << s.mid(start, i - start);
            start = i + 1;
        }
        return true;
    });
    out << s.mid(start);
    return out;
}


void ThrowError(int number, const QString& text) { throw osl::Error(number, text, QStringLiteral("DAO")); }

// Relaxed order is enough: the number stands alone and no other data is published with it.
int BusyTimeout() { return g_busyTimeoutMs.load(std::memory_order_relaxed); }

} // namespace detail

// ---- Conn ---------------------------------------------------------------------------------------

Conn::~Conn() { close(); }

// The statements go first, while the engine is still there, because each may keep something the
// engine prepared. A second call finds no engine and does no harm, so Close() may be followed by
// the destructor.
void Conn::close()
{
    statements.clear();
    if (engine) {
        engine->close();
        engine.reset();
    }
    depth = 0;
}

void Conn::checkOpen() const
{
    if (!engine)
        detail::ThrowError(3420, QStringLiteral("Объект недопустим или не установлен."));
}

// The pointer belongs to the cache and lasts only until schemaChanged(). Names are matched without
// case, so "Orders" and "ORDERS" share one entry. Null means no such table, and that answer is
// kept too until the schema changes.
const jet::TableDef* Conn::table(const QString& name)
{
    const QString key = name.toLower();
    auto it = tables.constFind(key);
    if (it != tables.cend())
        return it.value().get();
    checkOpen();
    // A lookup that failed (the file busy past the timeout) throws and is not kept: only a table that
    // the engine says is not there is remembered as missing.
    auto def = engine->loadTable(name);
    tables.insert(key, def);
    return def.get();
}

// The key is the exact text: another space or letter case makes another entry. A text whose check,
// translation or adaptation throws is never cached. The shared pointer lets a caller go on using
// its statement after the cache is emptied.
std::shared_ptr<Statement> Conn::statement(const QString& jetSql)
{
    auto it = statements.constFind(jetSql);
    if (it != statements.cend())
        return it.value();
    engine::CheckStorableText(jetSql); // a literal of it would be cut or changed as well
    auto s = std::make_shared<Statement>();
    s->tr = jet::Translate(jetSql, [this](const QString& t) { return table(t); }, engine->dialect());
    engine->adapt(s->tr, jetSql, *this);
    // The cache is emptied whole, with no record of which entry was used last; this bounds the
    // memory taken by texts with literals in them.
    if (statements.size() > 2000)
        statements.clear();
    statements.insert(jetSql, s);
    return s;
}

// Translations are made from the table definitions, so the two caches must be dropped together.
void Conn::schemaChanged()
{
    statements.clear();
    tables.clear();
}

// ---- values ---------------------------------------------------------------------------------------

namespace detail {

// Compares the whole type name without case, so a type with a length or any other word after it is
// read as plain.
int ConvOf(const char* declType)
{
    if (!declType)
        return ConvPlain;
    if (qstricmp(declType, "DATETIME") == 0 || qstricmp(declType, "DATE") == 0)
        return ConvDate;
    if (qstricmp(declType, "BOOLEAN") == 0 || qstricmp(declType, "BIT") == 0 || qstricmp(declType, "YESNO") == 0)
        return ConvBool;
    return ConvPlain;
}

// The connection may be closed: callers that need its engine call checkOpen() first.
Conn& Access::conn(Database& db) { return *db.d->conn; }
const Conn& Access::conn(const Database& db) { return *db.d->conn; }

} // namespace detail

// ---- Database -----------------------------------------------------------------------------------

Database::Database() : d(std::make_unique<Impl>()) { d->conn = std::make_shared<Conn>(); }
Database::~Database() { Close(); }
QString Database::Name() const { return d->conn->path; }
int Database::RecordsAffected() const { return d->conn->affected; }
qint64 Database::LastInsertID() const { return d->conn->engine ? d->conn->engine->lastInsertId() : 0; }
void Database::Close() { if (d && d->conn) d->conn->close(); }
bool Database::IsOpen() const { return d->conn->open(); }
// Null for a server and also for a closed database, since FileOf of a null engine is null.
sqlite3* Database::handle() const
{
    engine::FileEngine* file = engine::FileOf(d->conn->engine.get());
    return file ? file->handle() : nullptr;
}

// The engine is tested first, otherwise a closed database would pass for one on a server.
bool Database::OnServer() const { return d->conn->engine && !engine::FileOf(d->conn->engine.get()); }

int Database::Execute(const QString& jetSql, const Params& params)
{
    Conn& c = *d->conn;
    c.checkOpen();
    auto stmt = c.statement(jetSql);
    const jet::Translation* tr = &stmt->tr;
    if (tr->kind == jet::StatementKind::Select)
        detail::ThrowError(3065, QStringLiteral("Запрос на выборку нельзя выполнить."));
    const bool ddl = tr->kind == jet::StatementKind::Ddl;
    c.affected = c.engine->execute(c, *stmt, params, jetSql);
    // Only after the run: definitions loaded before it describe the old schema. If execute throws,
    // the caches stay.
    if (ddl)
        c.schemaChanged();
    return c.affected;
}

// A declared size wins; otherwise the size in bytes follows from the type's name, so DATETIME
// gives 8, INTEGER 4 and BOOLEAN 1. Zero means that no size is known, as for a memo.
int Database::FieldSize(const QString& table, const QString& field)
{
    Conn& c = *d->conn;
    c.checkOpen();
    const jet::TableDef* t = c.table(table);
    // An unknown table and an unknown field both end as -1 and give the same error.
    int k = t ? t->indexOf(field) : -1;
    if (k < 0)
        detail::ThrowError(errItemNotFound, QStringLiteral("Элемент не найден в этой коллекции."));
    const jet::ColumnDef& col = t->columns[k];
    if (col.size > 0)
        return col.size;
    QString up = col.declType.toUpper();
    if (col.isText)
        return 0; // memo
    if (up.contains(u"BOOL") || up == u"BIT")
        return 1;
    if (up.contains(u"DATE") || up.contains(u"REAL") || up.contains(u"DOUBLE") || up.contains(u"FLOAT"))
        return 8;
    if (up.contains(u"INT"))
        return 4;
    return 0;
}

QStringList Database::TableNames()
{
    Conn& c = *d->conn;
    c.checkOpen();
    return c.engine->tableNames();
}

struct ReadScope::Impl {
    // Keeps the connection object alive even if the Database goes before the scope does.
    std::shared_ptr<Conn> conn;
    bool began = false;
};

ReadScope::ReadScope(Database& db) : d(std::make_unique<Impl>())
{
    d->conn = db.d->conn;
    Conn& c = *d->conn;
    c.checkOpen();
    // Inside a transaction no read transaction is begun, and began stays false, so the destructor
    // leaves the program's transaction alone.
    if (c.depth == 0)
        d->began = c.engine->beginRead();
}

ReadScope::~ReadScope()
{
    // The database may have been closed during the scope, which leaves the connection without an
    // engine.
    if (d->began && d->conn->engine)
        d->conn->engine->endRead();
}

void DBEngine::SetBusyTimeout(int milliseconds) { g_busyTimeoutMs = qMax(0, milliseconds); }

// ---- the bridge for the workspace ---------------------------------------------------------------

namespace detail {

std::shared_ptr<Database> OpenDatabaseFile(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword,
                                           const pg::Login* login)
{
    auto e = engine::Open(path, exclusive, readOnly, dbPassword, login);
    auto db = Access::make();
    Conn& c = Access::conn(*db);
    c.engine = std::move(e);
    c.path = path;
    return db;
}

FileDatabase OpenFileDatabase(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword)
{
    auto e = engine::OpenFile(path, exclusive, readOnly, dbPassword);
    FileDatabase out;
    // Taken before the move below, which leaves e empty. The engine owns the handle, so it must
    // not be used after out.db is closed.
    out.handle = engine::FileOf(e.get())->handle();
    out.db = Access::make();
    Conn& c = Access::conn(*out.db);
    c.engine = std::move(e);
    c.path = path;
    return out;
}

namespace {
QByteArray savepoint(int level) { return QStringLiteral("osl_%1").arg(level).toUtf8(); }
} // namespace

// The first level is the engine's own transaction and deeper ones are savepoints: the second call,
// at depth 1, sets osl_1 and the third osl_2. The depth grows only after the engine has succeeded.
void BeginTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.depth == 0)
        c.engine->begin();
    else
        c.engine->command("SAVEPOINT " + savepoint(c.depth));
    ++c.depth;
}

void CommitTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.depth <= 0)
        ThrowError(3034, QStringLiteral("Попытка завершить или отменить транзакцию без ее начала."));
    if (c.depth == 1) {
        c.depth = 0; // a failed commit leaves no transaction
        c.engine->commit();
        return;
    }
    // The savepoint was named by the depth before it was counted, hence the minus one: at depth 3
    // this releases osl_2 and leaves 2.
    c.engine->command("RELEASE " + savepoint(c.depth - 1));
    --c.depth;
}

void RollbackTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.depth <= 0)
        ThrowError(3034, QStringLiteral("Попытка завершить или отменить транзакцию без ее начала."));
    // When the engine has already ended the transaction its savepoints are gone too, so all levels
    // are dropped at once; an outer level that then commits or rolls back gets 3034.
    if (c.depth == 1 || !c.engine->inTransaction()) {
        // the outermost level, or the engine has rolled back the whole transaction itself
        if (c.engine->inTransaction())
            c.engine->rollback();
        c.depth = 0;
        return;
    }
    const QByteArray name = savepoint(c.depth - 1);
    c.engine->command("ROLLBACK TO " + name);
    // ROLLBACK TO undoes the work but leaves the savepoint standing; without the release it would
    // outlive its level.
    c.engine->command("RELEASE " + name);
    --c.depth;
}

QString TranslateFor(Database& db, const QString& jetSql)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    return QString::fromUtf8(c.statement(jetSql)->tr.sql);
}

int TransactionDepth(const Database& db) { return Access::conn(db).depth; }

void SetTableRights(Database& db, const QHash<QString, int>& rights, const QString& login)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    // The connection keeps its own copy because the file engine receives only a pointer to it.
    c.rights = std::make_unique<QHash<QString, int>>(rights);
    if (engine::FileEngine* file = engine::FileOf(c.engine.get())) file->setRights(c.rights.get(), login);
    // Statements are prepared anew under the new rights. The table definitions stay, as rights do
    // not alter them.
    c.statements.clear();
}

void SetDatabasePassword(Database& db, const QString& password)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (engine::FileEngine* file = engine::FileOf(c.engine.get())) file->setDatabasePassword(password);
    c.schemaChanged();
}

bool HasDatabasePassword(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    engine::FileEngine* file = engine::FileOf(c.engine.get());
    return file && file->hasDatabasePassword();
}

} // namespace detail

} // namespace dao
