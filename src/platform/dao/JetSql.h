#pragma once
// Jet SQL → SQLite SQL. The translation knows the tables (when a schema is given) so that it can
// expand "*" and "Alias.*" and name the result fields as DAO names them.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace dao::jet {

struct ColumnDef {
    QString name;
    QString declType; // as declared: "TEXT(50)", "INTEGER", "DATETIME", …
    int size = 0;     // declared text size; 0 when none
    bool primaryKey = false;
    bool noCase = false; // text column with the JETNOCASE collation
    bool isText = false;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    int primaryKey = -1; // index of the single-column integer key, -1 when none
    int indexOf(const QString& column) const;
};

// Returns the table's definition or nullptr when there is no such table.
using SchemaLookup = std::function<const TableDef*(const QString& table)>;

struct OutColumn {
    QString name;   // DAO name ("KodName", or "SpcA.KodName" when the name repeats)
    QString base;   // the plain column name or the expression's name
    QString alias;  // the source alias ("SpcA"), empty for expressions
    QString table;  // the table behind the alias, empty for expressions
    QString column; // the table's column, empty for expressions
};

enum class StatementKind { Select, Insert, Update, Delete, Ddl, Other };

// One step of the order the client gives a server result: a column of the result, texts compared as
// JETNOCASE compares them, Nulls first (last when descending).
struct OrderTerm {
    int column;
    bool desc;
};

struct Translation {
    QByteArray sql; // UTF-8 SQLite text
    StatementKind kind = StatementKind::Other;
    bool columnsKnown = false;      // columns below line up with the statement's result columns
    std::vector<OutColumn> columns; // the result fields, when known
    // Server only: the statement without its ORDER BY, whose rows the client sorts by `order` (the
    // terms as written, then the tables' keys). Its result ends with `hidden` columns that only the
    // sort reads. Empty when the server orders the rows itself (sql).
    QByteArray unordered;
    std::vector<OrderTerm> order;
    int hidden = 0;
    // Server only: "SELECT 1 FROM … WHERE …" of a select's rows, to which the engine adds
    // "FOR UPDATE OF" the sources it may write, so that a re-read inside a write transaction holds
    // the rows it read until the write ends. It takes the statement's first lockParams parameters.
    // Empty when the select has no such form (a set operation, parameters outside it).
    QByteArray lockSql;
    int lockParams = 0;
    struct Lockable {
        QByteArray alias; // as the server text names the source
        QString table;
        bool picked = false; // the WHERE clause names its columns
    };
    std::vector<Lockable> lockable; // the tables of the FROM clause not on the nullable side of a join
};

// The engine the text is for: SQLite (the embedded file) or the PostgreSQL server, where table and
// column names are lower case, "?" become "$n", Like is the operator ~~~ of the server's prelude and
// Nulls sort first as in Jet. PostgresOldPrelude: a server database without the collation jet_ci,
// whose ORDER BY of texts lower-cases every value.
enum class Dialect { Sqlite, Postgres, PostgresOldPrelude };

Translation Translate(const QString& jetSql, const SchemaLookup& schema = {}, Dialect dialect = Dialect::Sqlite);

} // namespace dao::jet
