#pragma once
// The PostgreSQL engine of the layer: one libpq connection with its prepared statements, the
// server's errors as DAO numbers, the tables' definitions from the server's catalogue and the
// schema statements in the server's dialect.

#include "platform/dao/JetSql.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QStringList>
#include <memory>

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
    QString text(int row, int col) const;
    // The value as the layer gives it: numbers, texts, dates and Yes/No by the column's conversion.
    QVariant value(int row, int col, int conv) const;

private:
    PGresult* r_ = nullptr;
};

class Link {
public:
    // Connects; 3029 when the server refuses the account or password, 3151 when it cannot be reached.
    explicit Link(const QString& conninfo);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Runs a server statement with "$n" parameters (prepared once per text and parameter types).
    // Inside a transaction a failing statement is undone alone, as on SQLite, and the transaction stays.
    Result run(const QByteArray& sql, const Params& params, const QString& jetSql = {});
    void command(const char* sql); // a fixed statement without parameters
    bool inTransaction() const;
    bool usable() const; // connected

    // The table's definition (original spellings and declared types from the column comments);
    // null when there is no such table.
    std::shared_ptr<jet::TableDef> loadTable(const QString& name);
    QString tableName(unsigned oid); // original spelling of a table by its oid
    QStringList tableNames();
    // The account's table rights (lower-case table or "*" → 1 read, 2 read and write) as a server
    // role of this database with those GRANTs, made once, taken with SET ROLE: the server refuses the
    // rest (3112). The connection's account needs CREATEROLE.
    void useRights(const QHash<QString, int>& rights);
    QString conninfo() const { return info_; }

    int depth = 0;

    // Back to the state of a new connection (settings, role, prepared statements, session locks);
    // false when the connection is no longer usable.
    bool reset();

private:
    PGconn* c_ = nullptr;
    QString info_;
    QHash<QByteArray, QByteArray> prepared_; // sql + parameter types → statement name
    QHash<unsigned, QString> oidNames_;
    int lockMs_ = -1;
    Result runOnce(const QByteArray& sql, const Params& params, const QString& jetSql);
};

// A connection for a database opened by the program: an idle one that a closed database left to
// the same server and database when there is one (a new connection costs the server a process of
// its own and cold catalogue caches), else a new one.
std::unique_ptr<Link> Connect(const QString& conninfo);
// Keeps an idle connection for the next Connect, or closes it (one inside a transaction, or broken).
void Release(std::unique_ptr<Link> link);

// Throws osl::Error for a failed server result with DAO's number (duplicate key 3022, locked 3260,
// text too long 3163, missing table 3078, no permission 3112, …).
[[noreturn]] void ThrowResult(PGresult* r, PGconn* c, const QString& sql);

// A statement the layer writes itself (double-quoted names, "?" marks) in the server's dialect.
QByteArray Generated(const QByteArray& sql);

// One schema statement (CREATE TABLE / CREATE INDEX / INSERT of the seed, SQLite dialect) for the
// server: types, autonumbers, sizes as CHECKs, original spellings kept in comments.
QStringList SchemaStatement(const QString& sqliteStatement);
// The server-side functions, the Like operator and the autonumber guard the translations use.
QStringList Prelude();
// After rows with explicit autonumbers were written: every autonumber counter past its highest key.
QStringList ResetCounters();

// Creates a database on the server from the schema statements (the SQLite dialect, as for a file).
void CreateDatabase(const QString& conninfo, const QStringList& schemaStatements);

} // namespace dao::pg
