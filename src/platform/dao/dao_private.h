#pragma once
// The database core's own structures, shared by Database.cpp and Recordset.cpp.

#include "platform/dao/JetSql.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QList>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace dao {

struct FieldInfo {
    QString name, base, alias, table, column;
    int conv = 0;
};

// The result fields of one statement with their names: built once, shared by its recordsets.
struct FieldSet {
    std::vector<FieldInfo> fields;
    std::vector<int> conv; // per field: how its values are read (detail::Conv)
    mutable std::vector<int> sizes; // per field: declared text size, 0 none (filled at the first write)
    QHash<QString, int> byName; // exact DAO and plain names, then their lower-case forms
};

// One Jet text on one connection: its translation, its fields and a prepared statement kept for
// the next run.
struct Statement {
    jet::Translation tr;
    std::shared_ptr<const FieldSet> fields;
    sqlite3_stmt* idle = nullptr;
    int rowsHint = 0; // rows of the last run, to size the next one
    ~Statement() { sqlite3_finalize(idle); }
};

// One connection with its caches: an SQLite file, or a PostgreSQL server when pg is set.
// Recordsets share it with their Database.
struct Conn {
    sqlite3* db = nullptr;
    std::unique_ptr<pg::Link> pg;
    qint64 lastInsert = 0; // on the server: the key of the last row an INSERT added
    QString path;
    int depth = 0;      // transaction depth (0 = none)
    int affected = 0;   // rows changed by the last Execute
    int busyMs = -1;    // busy timeout set on the connection
    QHash<QString, std::shared_ptr<Statement>> statements; // by Jet text
    QHash<QByteArray, sqlite3_stmt*> idle; // prepared statements not in use
    QHash<QString, std::shared_ptr<jet::TableDef>> tables; // lower-case name → definition (null: none)
    std::unique_ptr<QHash<QString, int>> rights; // table permissions of the account, null: all

    ~Conn();
    bool open() const { return db || pg; }
    void close();
    void checkOpen() const;
    const jet::TableDef* table(const QString& name);
    std::shared_ptr<Statement> statement(const QString& jetSql);
    void schemaChanged();
    QByteArray returningKey(const QByteArray& sql);

    sqlite3_stmt* acquire(const QByteArray& sql, const QString& jetSql);
    void release(const QByteArray& sql, sqlite3_stmt* st);
    void bind(sqlite3_stmt* st, const Params& params, const QString& jetSql);
    void exec(const char* sql); // a fixed statement (BEGIN, COMMIT, …) through the cache

    // A write outside any transaction runs in its own short BEGIN IMMEDIATE … COMMIT, so that a
    // writer that meets a lock waits for the busy timeout instead of failing at once.
    bool beginOwnWrite();
    void commitOwnWrite(bool own);
    void rollbackOwnWrite(bool own) noexcept;
};

// The prepared statement of a Jet text, borrowed for one run.
struct StatementLease {
    Conn& c;
    std::shared_ptr<Statement> s;
    sqlite3_stmt* st;
    StatementLease(Conn& conn, std::shared_ptr<Statement> stmt, const QString& jetSql);
    ~StatementLease();
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
};

// A prepared statement borrowed from the connection's cache for one run.
struct Lease {
    Conn& c;
    QByteArray sql;
    sqlite3_stmt* st;
    Lease(Conn& conn, const QByteArray& s, const QString& jetSql) : c(conn), sql(s), st(conn.acquire(s, jetSql)) {}
    ~Lease() { c.release(sql, st); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

struct Database::Impl {
    std::shared_ptr<Conn> conn;
};

namespace detail {
struct Access {
    static std::shared_ptr<Database> make() { return std::shared_ptr<Database>(new Database()); }
    static Conn& conn(Database& db);
    static const Conn& conn(const Database& db);
    static std::shared_ptr<RecordsetData>& data(Recordset& rs) { return rs.d; }
    static const std::shared_ptr<RecordsetData>& data(const Recordset& rs) { return rs.d; }
    static Workspace::Impl& impl(Workspace& ws) { return *ws.d; }
};
[[noreturn]] void ThrowError(int number, const QString& text);
QVariant ReadColumn(sqlite3_stmt* st, int i, int conv);
void BindValue(sqlite3_stmt* st, int index, const QVariant& v);
enum Conv { ConvPlain = 0, ConvDate = 1, ConvBool = 2 };
int ConvOf(const char* declType);
} // namespace detail

class RecordsetData {
public:
    std::shared_ptr<Conn> conn;
    std::shared_ptr<const FieldSet> fs;
    QList<QVariant> cells; // rows × columns, pending rows left out (QList grows by reallocating in place)
    std::vector<char> deleted;
    int ncols = 0;
    int nrows = 0;
    int pos = -1;
    int maxVisited = -1;
    int type = dbOpenDynaset;
    bool noMatch = false;
    bool open = true;
    enum Mode { None, Editing, Adding } mode = None;
    std::vector<QVariant> buffer;
    std::vector<char> changed;
    qint64 lastInsert = 0;
    // Rows by value of one field, built at the first Find on a large recordset; dropped on Update.
    struct FindIndex {
        int field = -1;
        bool usable = false;
        bool text = false; // keys are folded texts, else numbers
        QHash<QString, std::vector<int>> rows;
    };
    std::unique_ptr<FindIndex> findIndex;
    // Rows added by AddNew/Update, the last rows, not yet read back from their table (no cells yet):
    // runs of consecutive row ids of one source.
    struct Pending {
        qint64 rowid; // of the first row of the run
        int rows;
        int source; // in pendingSources
    };
    std::vector<Pending> pending;
    int pendingRows = 0;
    std::vector<std::pair<QString, QString>> pendingSources; // alias and table of pending rows
    // the last INSERT text with the fields it set, for the next AddNew that sets the same ones
    std::vector<char> insertMask;
    QByteArray insertSql;
};

} // namespace dao
