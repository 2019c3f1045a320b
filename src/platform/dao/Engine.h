#pragma once
// The engine behind the database core: one interface, with a backend for the SQLite file
// (SqliteEngine.cpp) and one for the PostgreSQL server (PgEngine.cpp). Database.cpp and Recordset.cpp
// speak only to this interface; each backend maps its engine's errors to DAO's numbers itself.

#include "platform/dao/JetSql.h"
#include "platform/dao/dao.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

struct sqlite3;

namespace dao {

struct Conn;
struct Statement;

namespace pg {
struct Login;
}

namespace engine {

// A value to bind, as every engine stores it: Yes/No as -1/0, dates as Jet day numbers, a NaN as
// Null.
struct Value {
    enum Kind : char { Null, Integer, Real, Text, Bytes } kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // UTF-8 of a text, or the bytes
};
// An invalid date or time is bound as Null; a date outside the years 100–9999 and a text that no
// engine keeps as given are refused with 3421.
Value ValueOf(const QVariant& v);
// The refusals of ValueOf for all the values of a run, for an engine that must refuse before it
// sends anything.
void CheckValues(const Params& params);
// Refuses with 3421 a text that an engine cannot keep whole: a NUL (a server's text ends there) or
// an unpaired surrogate (UTF-8 has no form for it).
void CheckStorableText(QStringView s);

// A DATETIME column keeps a day number of the engine's calendar (1 January 100 to 31 December 9999),
// on both engines by a check named "date_" and the column's name: a text or another number is
// refused with 3421 and this text.
constexpr int errNotADate = 3421;
// A division by zero (Jet's expression service refuses it: no Null, no infinity), and CDate of a text
// that is no date nor number (31.02.2024): refused alike on both engines.
constexpr int errDivisionByZero = 11;
QString DivisionByZeroText();
QString NotADateOrNumberText(const QString& value);
// No room left for a write, on the file's disk or the server's: 3026, the change not written.
constexpr int errDiskFull = 3026;
QString DiskFullText();
QString NotADateText(const QString& column);
// A number column keeps a number of its kind on both engines (the file by a check named by the kind
// and the column's name, "whole_", "yesno_" or "number_"; the server by the column's type): a whole
// number within the server's bigint, a Yes/No within its smallint, any number. A text or another value
// is refused with 3421 and NotANumberText.
enum class NumberKind { Whole, YesNo, Real };
// The kind of a column of this declared type (upper case); false for a column that keeps no number.
bool NumberKindOf(const QString& declType, NumberKind* kind);
// The check's condition on the column, for the file, which keeps any type in any column.
QString NumberCheck(const QString& quotedColumn, NumberKind kind);
QString NotANumberText(const QString& column, NumberKind kind);
// The same refusals where the column is not known: a text that is no whole number, a number past what
// a whole-number (or, `real`, any number's) type keeps.
QString NotAWholeNumberText(const QString& value);
QString NumberPastItsTypeText(bool real);
// A row dated other than the office's today by the database's clock (a journal row, a message, its
// reading or answer, a signature): 3317, said as a date, never as a lack of rights. `now` is the
// database's now as the office reads it, `zone` the office's time zone.
constexpr int errDateRefused = 3317;
QString DateRefusedText(const QString& table, const QString& now, const QString& zone);
// The check's condition on the column (quoted as its engine quotes it); `typed` also refuses a
// value of another type (the file keeps any type in any column).
QString DateCheck(const QString& quotedColumn, bool typed);

// Where a result column comes from, for the recordset's field names.
struct Origin {
    QString name;   // the column's name in the result
    QString table;  // the table it is a column of; empty for an expression
    QString column; // that table's column
    int conv = 0;   // how its values are read (detail::Conv)
};

// The rows of one run of a prepared statement (its parameters bound), read one at a time: next()
// steps to the next row, and a column of the current row is read as a value, a whole number, or the
// bytes of its text without making a value first.
class Rows {
public:
    virtual ~Rows() = default;
    virtual int columns() = 0;
    virtual QString name(int i) = 0;
    virtual Origin origin(int i) = 0;
    virtual int count() const { return -1; } // rows, when known before they are read
    virtual bool next() = 0;                 // false after the last row; throws a failure
    virtual bool isNull(int i) = 0;
    virtual QVariant value(int i, int conv) = 0;
    virtual qint64 integer(int i) = 0;
    virtual QByteArrayView utf8(int i) = 0; // a text column's UTF-8, valid until next()
    // A column's value as a text (QVariant::toString of value(i, conv)) in UTF-8, a Null empty: a
    // text's own bytes where the engine has them, else made in buf; valid until next() or buf changes.
    virtual QByteArrayView text(int i, int conv, QByteArray& buf);
    // A column as its recordset value reads with toLongLong(), toDouble() and toString() (a Null 0 or
    // empty), without making the value where the engine can.
    virtual qint64 whole(int i, int conv);
    virtual double real(int i, int conv);
    virtual QString string(int i, int conv);
    // A column as Row::NumberOf tells it: by the type of value(i, conv), without making the value
    // where the engine can.
    virtual RowNumber number(int i, int conv);
    // The rows left, their first n columns appended to cells, each by its conversion: how many rows.
    // rowsHint: the rows the statement gave last time, to size the cells.
    virtual int appendAll(QList<QVariant>& cells, const int* conv, int n, int rowsHint) = 0;
};

// What a backend keeps with a statement of the connection's cache (a prepared statement).
struct Kept {
    virtual ~Kept() = default;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual void close() noexcept = 0;

    // The table's definition as the engine has it; null when there is no such table.
    virtual std::shared_ptr<jet::TableDef> loadTable(const QString& name) = 0;
    virtual QStringList tableNames() = 0;

    // The translation's engine part: the dialect, then what the engine adds to a translated text.
    virtual jet::Dialect dialect() = 0;
    virtual void adapt(jet::Translation& tr, const QString& jetSql, Conn& c) = 0;

    // Transactions: the outermost level, and savepoints (SAVEPOINT, RELEASE, ROLLBACK TO) in it.
    virtual bool inTransaction() const = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;   // a failed commit leaves no transaction behind
    virtual void rollback() = 0;
    virtual void command(const QByteArray& sql) = 0;
    // A read transaction around the reads of one search (Database's ReadScope), begun only outside
    // any transaction: true when begun. endRead ends it unless a write or a transaction of the program
    // ended it first. An engine that gains nothing by it does nothing.
    virtual bool beginRead() { return false; }
    virtual void endRead() noexcept {}

    // A statement of the cache run for its effect: the rows it changed.
    virtual int execute(Conn& c, Statement& s, const Params& params, const QString& jetSql) = 0;
    virtual qint64 lastInsertId() const = 0;
    // A statement of the cache run for its rows.
    virtual std::unique_ptr<Rows> query(Conn& c, Statement& s, const Params& params, const QString& jetSql) = 0;
    // Several queries with the same parameters sent at once, read in order by takeNext: the batch's
    // number, or 0 when the engine runs each when it is taken (stmts are then left empty).
    virtual int openEach(Conn&, const QStringList&, const Params&, std::vector<std::shared_ptr<Statement>>&) { return 0; }
    virtual std::unique_ptr<Rows> takeNext(Conn&, int, Statement&) { return nullptr; }
    virtual void dropBatch(int) noexcept {}

    // Recordset writes through a table's key, texts written by the layer ("?" marks, double-quoted
    // names); each runs in a short transaction of its own unless one is open, with `check` first
    // inside it. Each sets c.affected.
    //  insert: the new row's key (row id) when the engine gives one; `row` the row as the table
    //          holds it when the engine hands it back at once, else left null: the row is read by
    //          addedRows when first looked at.
    virtual bool insert(Conn& c, const QByteArray& sql, const Params& params, const jet::TableDef& def,
                        qint64& key, std::unique_ptr<Rows>& row) = 0;
    virtual std::unique_ptr<Rows> addedRows(const jet::TableDef& def, qint64 first, qint64 last) = 0;
    //  update: the row as the table holds it afterwards (its first next() may find none).
    virtual std::unique_ptr<Rows> update(Conn& c, const QByteArray& sql, const Params& params,
                                         const std::function<void()>& check, const jet::TableDef& def,
                                         const QVariant& key) = 0;
    virtual void remove(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& check) = 0;
    // The row with that key as its table holds it now, held against other writers until the
    // transaction ends where the engine can; for the check before a write.
    virtual std::unique_ptr<Rows> currentRow(const jet::TableDef& def, int keyColumn, const QVariant& key) = 0;
};

// What only a database file has: the server refuses what an account's roles may not do and checks
// its accounts' own passwords.
class FileEngine : public Engine {
public:
    virtual sqlite3* handle() const = 0;
    // Table permissions enforced by the layer itself (null: all), for the account whose login is given.
    virtual void setRights(const QHash<QString, int>* rights, const QString& login) = 0;
    // The database password kept in the database file.
    virtual void setDatabasePassword(const QString& password) = 0;
    virtual bool hasDatabasePassword() = 0;
};

// The engine as a file's; null on a server.
inline FileEngine* FileOf(Engine* e) { return dynamic_cast<FileEngine*>(e); }

// The backend of a database: the server of its installation when it has one, else the file.
std::unique_ptr<Engine> Open(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword,
                             const pg::Login* login);
std::unique_ptr<Engine> OpenFile(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword);
std::unique_ptr<Engine> OpenServer(const QString& conninfo, bool readOnly, const pg::Login* login);

} // namespace engine
} // namespace dao
