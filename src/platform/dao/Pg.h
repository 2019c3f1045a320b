#pragma once
// The PostgreSQL engine of the layer: one libpq connection with its prepared statements, the
// server's errors as DAO numbers, the tables' definitions from the server's catalogue and the
// schema statements in the server's dialect.

#include "platform/dao/JetSql.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace dao::pg {

// A server connection string: "host=… dbname=…" or "postgresql://…".
bool IsConnInfo(const QString& text);

// One result, owned.
class Result {
public:
    Result() = default;
    explicit Result(PGresult* r) : r_(r) {}
    ~Result();
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&& o) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }
    int rows() const;
    int cols() const;
    int affected() const; // rows changed by INSERT/UPDATE/DELETE
    QString name(int col) const;
    unsigned tableOid(int col) const;
    int tableColumn(int col) const; // 1-based column of that table, 0 none
    bool isNull(int row, int col) const;
    bool binary(int col) const; // the column came in the binary format
    QString text(int row, int col) const; // of a result in the text format
    bool isText(int col) const;                   // texts, not numbers, Yes/No or bytes
    QByteArrayView utf8(int row, int col) const; // a text value as it came
    // The value's bytes in `v`; false for a Null, which has no bytes (only an empty value is asked).
    bool field(int row, int col, QByteArrayView& v) const
    {
        v = utf8(row, col);
        return !v.isEmpty() || !isNull(row, col);
    }
    bool isWhole(int col) const;                 // whole numbers or Yes/No
    // A value's bytes (utf8) of such a column, not Null, its type and format given: the number,
    // Yes/No as Jet's -1/0.
    static qint64 wholeOf(QByteArrayView bytes, unsigned type, bool binary);
    unsigned type(int col) const; // the column's server type
    bool isInteger(int col) const; // whole numbers, not Yes/No
    bool isFloat(int col) const; // floating-point numbers that floatOf reads
    // A value's bytes of such a column, not Null, as it came: a NaN stays a NaN.
    static double floatOf(QByteArrayView bytes, bool binary);
    // The value as the layer gives it: numbers, texts, dates and Yes/No by the column's conversion;
    // from either format.
    QVariant value(int row, int col, int conv) const;
    // The values of the rows given, in that order, their first `cols` columns, as value() gives
    // them, each column by its conversion; a value with the same bytes as the row before's in its
    // column shares that row's value.
    void appendRows(QList<QVariant>& cells, const int* conv, int cols, const std::vector<int>& rows) const;

private:
    PGresult* r_ = nullptr;
};

// The server account a connection logs in as: the role of a workgroup account and its password
// (kept in memory only). An empty role: the account named by the connection string itself. `act`:
// a role account the login is granted, which the connection takes with SET ROLE (3029 when the
// login may not).
struct Login {
    QString role;
    QString password;
    QString act;
};

class Link {
public:
    // Connects; 3029 when the server refuses the account or password, 3151 when it cannot be reached.
    explicit Link(const QString& conninfo, const Login& login = {});
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs a server statement with "$n" parameters (prepared once per text and parameter types).
    // Inside a transaction a failing statement is undone alone, as on SQLite, and the transaction stays.
    Result run(const QByteArray& sql, const Params& params, const QString& jetSql = {});
    // The same for a statement whose values are read by Result::value only: its rows come in the
    // binary format (no numbers printed by the server and parsed here) once its first run showed
    // that every result column has a type read in that format.
    Result fetch(const QByteArray& sql, const Params& params, const QString& jetSql = {});
    // Several statements of fetch() with the same parameters, outside a transaction, sent in one
    // pipeline: the server runs each without waiting for this side. Gives the batch's number for
    // takeNext, which reads the statements' results in order, each when it is taken, so this side
    // works on one while the server runs the next. Their rows come in the text format, which the
    // server writes for less than the binary one: it runs the statements back to back while this
    // side works on rows, so its time is what this side waits for. Each statement runs on its own
    // as by fetch(); takeNext throws its statement's own failure. Any other use of the link first
    // reads what is left of a batch off the connection and keeps it for takeNext; dropBatch
    // forgets a batch.
    int openEach(const std::vector<QByteArray>& sqls, const Params& params, const QStringList& jetSqls);
    Result takeNext(int batch);
    void dropBatch(int batch);
    // The same for a statement run once (not kept prepared on the server).
    Result runOnce(const QByteArray& sql, const Params& params);
    void command(const char* sql); // a fixed statement without parameters
    void command(const QByteArray& sql) { command(sql.constData()); }
    bool inTransaction() const;
    bool usable() const; // connected

    // The table's definition (original spellings and declared types from the column comments);
    // null when there is no such table.
    std::shared_ptr<jet::TableDef> loadTable(const QString& name);
    QString tableName(unsigned oid); // original spelling of a table by its oid
    QStringList tableNames();
    // Whether the database has the prelude's collation jet_ci that the ORDER BY of texts uses: made
    // here when missing and the account may (a database made before it); asked once a connection.
    bool sortCollation();
    QString conninfo() const { return info_; }
    QString role() const { return role_; }
    QString acting() const { return act_; }
    const QByteArray& loginKey() const { return key_; }
    // A name as a quoted identifier of the server.
    QByteArray ident(const QString& name);
    // The SCRAM verifier of a password for a role, made here, as a quoted literal: the clear password
    // never reaches the server.
    QByteArray verifier(const QString& role, const QString& password);

    int depth = 0;
    // The server's error code (SQLSTATE) of the last statement that failed; empty when it ran.
    const QString& lastFailure() const { return lastState_; }
    // The requests this link sent the server and waited for (a batch counts once).
    int exchanges() const { return exchanges_; }

    // Back to the state of a new connection (settings, role, prepared statements, session locks);
    // false when the connection is no longer usable.
    bool reset();

private:
    PGconn* c_ = nullptr;
    QString info_;
    int exchanges_ = 0;
    Login login_; // for a new connection when the server dropped this one
    // The server dropped the connection inside a transaction: its change is gone, and every
    // statement of it fails until the caller rolls it back.
    bool lostTransaction_ = false;
    bool lastInTransaction_ = false; // at the last use of a live connection
    void reconnect();
    bool alive();
    void watch();
    static void onNotice(void* arg, const PGresult* r);
    PGconn* watched_ = nullptr;
    bool ending_ = false;
    void (*noticeBefore_)(void*, const PGresult*) = nullptr;
    [[noreturn]] void transactionLost();
    QString role_;
    QString act_;
    QByteArray key_; // the pool's key: connection string, role and a digest of the password
    struct Prepared {
        QByteArray name;
        signed char binary = 0; // its results in the binary format: 1 yes, -1 no, 0 not known yet
        bool pending = false;   // its preparation was sent and is not answered yet
    };
    QHash<QByteArray, Prepared> prepared_; // sql + parameter types → statement
    int named_ = 0;                        // prepared statements named so far
    QHash<unsigned, QString> oidNames_;
    int lockMs_ = -1;
    int sortCollation_ = -1;
    unsigned citext_ = 0; // the type oid of citext in this database, 1 when it has none
    bool readsBinary(const Result& r);
    void takeRole();
    unsigned citext();
    // again: the run after a deadlock ended the first
    Result exec(const QByteArray& sql, const Params& params, const QString& jetSql, bool keep, bool binary = false,
                bool again = false);
    void awaitAnswer();
    Result commandResult(const char* sql);
    QStringList holdersOfWait(std::unique_ptr<Link>& side, bool* waits);
    QStringList holdersOfTables();
    QStringList loginsOf(const char* sql, int pid);
    QStringList withoutPrefix(const Result& r);
    [[noreturn]] void throwWaitedTooLong(const QString& sql);
    QStringList holders_;    // of the lock the last statement waited for
    bool cancelled_ = false; // the statement waited for is cancelled for its wait (awaitAnswer)
    QString lastState_;   // the server's code of the last statement's failure
    struct Sent;
    struct Batch;
    std::map<int, std::unique_ptr<Batch>> batches_; // open batches by number
    int batchIds_ = 0;
    int piped_ = 0; // the batch whose results are still on the connection; 0: none
    void readOne(Batch& b);
    void settle();
    void begin();
    bool send(Sent& s, const QByteArray& sql, const Params& params, bool sync = true);
    Result receive(Sent& s, Result& failed, bool sync = true);
    bool sendRound(Batch& b, size_t from, const Params& params);
    void readSync();
    void endPipeline(bool sent, bool reads);
    [[noreturn]] void connectionLost(bool reads); // closes the connection; a new one at the next use
    void learnFormat(const Sent& s, const Result& out);
};

// The server link of a database opened on a server; null for a database file.
Link* LinkOf(Database& db);

// A connection for a database opened by the program: an idle one that a closed database left to
// the same server and database when there is one (a new connection costs the server a process of
// its own and cold catalogue caches), else a new one. The same login is needed to take an idle one.
std::unique_ptr<Link> Connect(const QString& conninfo, const Login& login = {});
// Closes the idle connections of a role, as login or as role account (its password changed, or it is
// gone).
void ForgetLogin(const QString& conninfo, const QString& role);
// Closes the idle connections to a database (before it is dropped: the owner of the tables may not end
// other accounts' sessions).
void ForgetDatabase(const QString& conninfo);
// Keeps an idle connection for the next Connect, or closes it (one inside a transaction, or broken).
void Release(std::unique_ptr<Link> link);

// Throws osl::Error for a failed server result with DAO's number (duplicate key 3022, locked 3260,
// text too long 3163, missing table 3078, no permission 3112, …).
[[noreturn]] void ThrowResult(PGresult* r, PGconn* c, const QString& sql);
// The state the rules raise for a date other than today (message: the office's now; detail: its zone).
inline constexpr char kDateRefusedState[] = "OSLD1";
// 3260 for a wait for rows that the sessions of these logins hold, past the busy timeout.
[[noreturn]] void ThrowLockedBy(const QStringList& logins);
// A read that gave up waiting for a table another session holds (3260), naming its logins if known.
[[noreturn]] void ThrowReadLockedBy(const QStringList& logins);
// Whether a statement only reads: a select that locks no rows.
bool OnlyReads(const QString& sql);
// 3151 for a read the server's restart or end cut off: nothing was read; the next read reconnects.
[[noreturn]] void ThrowReadLost();

// A statement the layer writes itself (double-quoted names, "?" marks) in the server's dialect.
QByteArray Generated(const QByteArray& sql);

// One schema statement (CREATE TABLE / CREATE INDEX / INSERT of the seed, SQLite dialect) for the
// server: types, autonumbers, sizes as CHECKs, original spellings kept in comments.
QStringList SchemaStatement(const QString& sqliteStatement);
// The server-side functions, the Like operator and the autonumber guard the translations use.
QStringList Prelude();
// After rows with explicit autonumbers were written: every autonumber counter past its highest key.
QStringList ResetCounters();

// Creates a database on the server from the schema statements (the SQLite dialect, as for a file),
// the office's time zone given (empty: the workstation's).
void CreateDatabase(const QString& conninfo, const QStringList& schemaStatements, const QString& zone = {});
// The same schema on a link inside the caller's transaction (a copy that writes its rows in it too).
void CreateSchema(Link& l, const QStringList& schemaStatements, const QString& zone = {});

// The office's clock on the server: osl_zone() (the office's zone, kept as the function's text) and
// osl_clock() (the moment now), which jet_now() and osl_now() read whatever zone a session sets.
// Keeps the zone (3001 when the server does not know it); the owner's.
void SetOfficeZone(Link& l, const QString& zone);
// The database's zone; the workstation's for a database made before it was kept.
QString OfficeZone(Link& l);
// For a database made before the clock was kept: osl_zone() (the workstation's zone) and
// osl_clock() where missing, and Now(), Date(), Time() that read them.
void KeepClock(Link& l);
// A test's fixed clock: the statement that makes osl_clock() give this moment (invalid: the server's
// clock again); only the tables' owner may run it.
QByteArray FixedClockSql(const QDateTime& moment);

// The workgroup's accounts and groups as roles of the server: an account is a LOGIN role, a group a
// NOLOGIN role holding the table privileges, an account a member of the roles of its groups. Roles
// belong to the whole server, so each is named after the database: "<database>.<name, case-folded>"
// ("." cannot occur in a workgroup name). 3029 when the name is too long for the server.
QString RoleName(const QString& conninfo, const QString& name);

// The login of a role account ("_" + login): on the server a role that cannot log in, granted to that
// login only, which takes it with SET ROLE; no password of it exists there. Empty for any other
// name, and for the guest's "_Guest", which logs in by itself with the derived password (the
// guest's start has no password of its own).
QString LoginOfRoleAccount(const QString& name);

// Role statements on a connection, inside the caller's transaction.
// How many connections at once a login of the server may hold, so that no login uses up the
// server's max_connections: the setting ConnectionLimit (OSL_CONNECTIONLIMIT), else
// kDefaultConnectionLimit; the guest's connection five times that.
constexpr int kDefaultConnectionLimit = 10;
int ConnectionLimit(const QString& account);
// The bounds of a login's sessions in seconds (Roles::boundSessions): a setting (key) when it is a
// positive number, else the fallback.
constexpr int kDefaultIdleTransactionSeconds = 10, kDefaultStatementSeconds = 60;
int SessionBound(const char* key, int fallback);

class Roles {
public:
    Roles(Link& link, const QString& conninfo) : l_(link), info_(conninfo) {}
    void createLogin(const QString& account, const QString& password);
    // An account whose password is not known here: it cannot log in until one is set.
    void createLoginWithoutPassword(const QString& account);
    // The login's connections at once limited to ConnectionLimit, and its sessions bounded
    // (boundSessions; made so by the two above).
    void limitConnections(const QString& account);
    // No session of the login holds others up for long: a transaction left idle ends after
    // IdleTransactionTimeout seconds, a statement after StatementTimeout seconds.
    // A bound the login had changed or removed for itself (its own ALTER ROLE … SET, … RESET) is put
    // back and named in restoredBounds(), unless the login was just made.
    void boundSessions(const QString& account, bool made);
    const QStringList& restoredBounds() const { return restored_; }
    // Large objects (the server's storage beside the tables, which the program never uses) made by
    // no login, where this connection's account may refuse them (it owns the server's functions: a
    // superuser); true when they are refused already, false when it may not.
    bool refuseLargeObjects();
    // A role account (LoginOfRoleAccount) that cannot log in, granted to its login when that exists.
    void createRoleAccount(const QString& account);
    // An existing role account made so: no login, no password, granted to its login.
    void makeRoleAccount(const QString& account);
    // The role account of a login, when there is one, granted to it.
    void grantRoleAccountOf(const QString& login);
    bool exists(const QString& name);
    void createGroup(const QString& group);
    void drop(const QString& name);
    void setPassword(const QString& account, const QString& password);
    void addMember(const QString& account, const QString& group);
    void removeMember(const QString& account, const QString& group);
    // Members of "Admins" manage the accounts: they may create roles.
    void setAdministrator(const QString& account, bool admin);
    // Everything the owner of the tables (the connection's account) may do with them, the structure
    // included, as administrators may on a database file: for "Admins".
    void grantEverything(const QString& group);
    // The group's table privileges, replaced: table (case-folded) or "*" → 1 read, 2 read and write;
    // the narrow rights (InsertRightKey, ColumnRightKey) of a table it may not write as a whole.
    void grantTables(const QString& group, const QHash<QString, int>& rights);
    // After the table privileges of the groups (not "Admins"), what the server guards finer than a
    // table: the signature columns of DSI written only by the groups that sign them, the journals
    // only added to, each user's messages seen and changed by that user only, the autonumber
    // counters stepped but not set.
    void restrict(const QStringList& groups);

private:
    QByteArray role(const QString& name);
    // INSERT and column UPDATE privileges of one table; true when any was granted.
    bool grantNarrow(const QByteArray& g, const QByteArray& schema, const QString& table,
                     const QHash<QString, int>& rights);
    Link& l_;
    QString info_;
    QStringList restored_; // the bounds boundSessions put back
};

} // namespace dao::pg
