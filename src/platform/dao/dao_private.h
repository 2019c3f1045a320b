#pragma once
// The database core's own structures, shared by Database.cpp and Recordset.cpp.

#include "platform/dao/JetSql.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace dao {

// One SQLite connection with its caches. Recordsets share it with their Database.
struct Conn {
    sqlite3* db = nullptr;
    QString path;
    int depth = 0;      // transaction depth (0 = none)
    int affected = 0;   // rows changed by the last Execute
    int busyMs = -1;    // busy timeout set on the connection
    QHash<QString, std::shared_ptr<const jet::Translation>> translations;
    QHash<QByteArray, sqlite3_stmt*> idle; // prepared statements not in use
    QHash<QString, std::shared_ptr<jet::TableDef>> tables; // lower-case name → definition (null: none)

    ~Conn();
    void close();
    void checkOpen() const;
    const jet::TableDef* table(const QString& name);
    std::shared_ptr<const jet::Translation> translate(const QString& jetSql);
    void schemaChanged();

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
};
[[noreturn]] void ThrowError(int number, const QString& text);
QVariant ReadColumn(sqlite3_stmt* st, int i, int conv);
void BindValue(sqlite3_stmt* st, int index, const QVariant& v);
enum Conv { ConvPlain = 0, ConvDate = 1, ConvBool = 2 };
int ConvOf(const char* declType);
} // namespace detail

struct FieldInfo {
    QString name, base, alias, table, column;
    int conv = 0;
};

class RecordsetData {
public:
    std::shared_ptr<Conn> conn;
    std::vector<FieldInfo> fields;
    QHash<QString, int> byName; // lower-case DAO names and plain names (the first one wins)
    std::vector<QVariant> cells; // rows × columns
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
};

} // namespace dao
