#pragma once
// The database core's own structures, shared by Database.cpp, Recordset.cpp and the engine backends.

#include "platform/dao/Engine.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QList>
#include <memory>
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

// One Jet text on one connection: its translation, its fields and what the engine keeps of it for
// the next run (a prepared statement).
struct Statement {
    jet::Translation tr;
    std::shared_ptr<const FieldSet> fields;
    std::unique_ptr<engine::Kept> kept;
    int rowsHint = 0; // rows of the last run, to size the next one
};

// One connection with its caches, on the engine of its database. Recordsets share it with their
// Database.
struct Conn {
    std::unique_ptr<engine::Engine> engine;
    QString path;
    int depth = 0;      // transaction depth (0 = none)
    int affected = 0;   // rows changed by the last Execute
    bool onlyReads = false; // the select being opened is a lookup (dbReadOnly): it locks nothing for writing
    QHash<QString, std::shared_ptr<Statement>> statements; // by Jet text
    QHash<QString, std::shared_ptr<jet::TableDef>> tables; // lower-case name → definition (null: none)
    std::unique_ptr<QHash<QString, int>> rights; // table permissions of the account, null: all

    ~Conn();
    bool open() const { return bool(engine); }
    void close();
    void checkOpen() const;
    const jet::TableDef* table(const QString& name);
    std::shared_ptr<Statement> statement(const QString& jetSql);
    void schemaChanged();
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
    static Row row(engine::Rows& rows, const FieldSet& fields) { return Row(rows, fields); }
};
[[noreturn]] void ThrowError(int number, const QString& text);
enum Conv { ConvPlain = 0, ConvDate = 1, ConvBool = 2 };
int ConvOf(const char* declType);

// Hands each character of s from `from` on that stands outside quoted texts and names ('…', "…",
// `…`, […]) to f(index, char) until f returns false.
template <class F>
void ScanUnquoted(const QString& s, qsizetype from, F f)
{
    QChar quote;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`')
            quote = ch;
        else if (ch == u'[')
            quote = u']';
        else if (!f(i, ch))
            return;
    }
}

// A column or table name without its quotes or brackets.
inline QString BareName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.size() >= 2 && (n.startsWith(u'"') || n.startsWith(u'[') || n.startsWith(u'`')))
        return n.mid(1, n.size() - 2);
    return n;
}

// The parenthesis that closes the one at `open`, outside quotes; -1 when none does.
inline qsizetype ClosingParenthesis(const QString& s, qsizetype open)
{
    int depth = 0;
    qsizetype close = -1;
    ScanUnquoted(s, open, [&](qsizetype i, QChar ch) {
        if (ch == u'(')
            ++depth;
        else if (ch == u')' && --depth == 0) {
            close = i;
            return false;
        }
        return true;
    });
    return close;
}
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
