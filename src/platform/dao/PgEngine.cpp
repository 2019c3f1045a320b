// The PostgreSQL backend of the database core: statements on the server link (Pg.h), their results
// read in the order the file's collation gives, writes that hand their row back, transactions that
// lock the rows they read and write.
#include "platform/dao/Engine.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace dao {

namespace {

// The rows of a server result in the order the translation leaves to the client: texts compared as
// the file's collation JETNOCASE compares them (by its weights, decoded once a value), numbers by
// value, Yes/No as Jet's -1/0, Nulls first; a descending term reversed. Stable: rows the terms do
// not tell apart keep the server's order. A term's keys are made when the sort first needs it: the
// tables' keys at the end only break ties, which a part number rarely leaves.
std::vector<int> clientOrder(const std::vector<jet::OrderTerm>& terms, const pg::Result& r)
{
    const int rows = r.rows();
    std::vector<int> order(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        order[size_t(row)] = row;
    if (terms.empty() || rows < 2)
        return order;
    struct Key {
        union {
            struct {
                uint32_t at, len; // a text's weights in `weights`
            } text;
            qint64 whole;
            double number;
        };
        enum : char { Null, Text, Whole, Number } kind;
    };
    // kept for the next sort: fresh memory of this size costs more in page faults than the sort
    thread_local std::vector<Key> keys;
    // a text's weights big-endian, so that two texts compare as their bytes do (memcmp)
    thread_local std::vector<uint32_t> weights;
    // the texts of a term seen so far, found again by their bytes (open addressing, 0 empty)
    struct Seen {
        const char* s;
        qsizetype n;
        Key key;
    };
    thread_local std::vector<Seen> seen;
    thread_local std::vector<uint32_t> buckets;
    const size_t nt = terms.size();
    keys.resize(size_t(rows) * nt);
    weights.clear();
    std::vector<char> made(nt, 0);
    auto make = [&](size_t t) {
        made[t] = 1;
        const int col = terms[t].column;
        if (r.isText(col)) {
            // a class, a group, a maker repeat over the rows: equal bytes are one text, weighed once
            // and told equal to itself without its weights compared
            size_t cap = 16;
            while (cap < size_t(rows) * 2)
                cap <<= 1;
            buckets.assign(cap, 0);
            seen.clear();
            for (int row = 0; row < rows; ++row) {
                Key& k = keys[size_t(row) * nt + t];
                k.kind = Key::Null;
                QByteArrayView s;
                if (!r.field(row, col, s))
                    continue;
                size_t h = qHashBits(s.data(), size_t(s.size())) & (cap - 1);
                for (;; h = (h + 1) & (cap - 1)) {
                    if (const uint32_t e = buckets[h]) {
                        const Seen& x = seen[e - 1];
                        if (x.n != s.size() || memcmp(x.s, s.data(), size_t(s.size())) != 0)
                            continue;
                        k = x.key;
                        break;
                    }
                    k.kind = Key::Text;
                    k.text.at = uint32_t(weights.size());
                    jet::AppendWeights(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()), weights);
                    k.text.len = uint32_t(weights.size()) - k.text.at;
                    for (size_t i = k.text.at; i < weights.size(); ++i)
                        weights[i] = qToBigEndian(weights[i]);
                    seen.push_back({s.data(), s.size(), k});
                    buckets[h] = uint32_t(seen.size());
                    break;
                }
            }
            return;
        }
        const bool whole = r.isWhole(col);
        const unsigned type = r.type(col);
        const bool binary = r.binary(col);
        for (int row = 0; row < rows; ++row) {
            Key& k = keys[size_t(row) * nt + t];
            k.kind = Key::Null;
            QByteArrayView s;
            if (!r.field(row, col, s))
                continue;
            if (whole) {
                k.kind = Key::Whole, k.whole = pg::Result::wholeOf(s, type, binary);
                continue;
            }
            const QVariant x = r.value(row, col, detail::ConvPlain);
            if (x.typeId() == QMetaType::Bool)
                k.kind = Key::Whole, k.whole = x.toBool() ? -1 : 0;
            else if (x.typeId() == QMetaType::LongLong)
                k.kind = Key::Whole, k.whole = x.toLongLong();
            else
                k.kind = Key::Number, k.number = x.toDouble();
        }
    };
    make(0);
    auto compare = [](const uint32_t* w, const Key& a, const Key& b) {
        if (a.kind == Key::Null || b.kind == Key::Null)
            return int(a.kind != Key::Null) - int(b.kind != Key::Null);
        if (a.kind == Key::Text) {
            if (a.text.at == b.text.at && a.text.len == b.text.len)
                return 0; // the same text
            const uint32_t n = std::min(a.text.len, b.text.len);
            if (const int c = memcmp(w + a.text.at, w + b.text.at, size_t(n) * sizeof(uint32_t)))
                return c < 0 ? -1 : 1;
            return a.text.len < b.text.len ? -1 : a.text.len > b.text.len ? 1 : 0;
        }
        if (a.kind == Key::Whole && b.kind == Key::Whole)
            return a.whole < b.whole ? -1 : a.whole > b.whole ? 1 : 0;
        const double x = a.kind == Key::Whole ? double(a.whole) : a.number;
        const double y = b.kind == Key::Whole ? double(b.whole) : b.number;
        return x < y ? -1 : x > y ? 1 : 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const Key* a = &keys[size_t(x) * nt];
        const Key* b = &keys[size_t(y) * nt];
        for (size_t t = 0; t < nt; ++t) {
            if (!made[t])
                make(t);
            if (int c = compare(weights.data(), a[t], b[t]))
                return terms[t].desc ? c > 0 : c < 0;
        }
        return false;
    });
    if (keys.capacity() > (size_t(1) << 20) || weights.capacity() > (size_t(1) << 22)) { // not kept after a large result
        keys = {};
        weights = {};
        seen = {};
        buckets = {};
    }
    return order;
}

QString quotedName(const QString& n)
{
    QString s = n;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// The server's text of a statement: without its ORDER BY when the client sorts its rows.
const QByteArray& serverSql(const Statement& stmt) { return stmt.tr.unordered.isEmpty() ? stmt.tr.sql : stmt.tr.unordered; }

// The rows of one result; all of them in the client's order (appendAll), or one by one as the
// server sent them.
class PgRows final : public engine::Rows {
public:
    PgRows(Conn* c, pg::Link& link, pg::Result r, std::vector<jet::OrderTerm> order = {}, int hidden = 0)
        : c_(c), link_(link), r_(std::move(r)), order_(std::move(order)), hidden_(hidden)
    {
        // what each column is, asked of the result once rather than again for every field read
        columns_.resize(size_t(std::max(0, r_.cols())));
        for (int i = 0; i < int(columns_.size()); ++i)
            columns_[size_t(i)] = {r_.isText(i)      ? Kind::Text
                                   : r_.isInteger(i) ? Kind::Integer
                                   : r_.isFloat(i)   ? Kind::Float
                                                     : Kind::Other,
                                   r_.binary(i), r_.type(i)};
    }
    int columns() override { return r_.cols() - hidden_; } // the sort's own columns are no fields
    QString name(int i) override { return r_.name(i); }
    engine::Origin origin(int i) override
    {
        engine::Origin o;
        const jet::ColumnDef* org = nullptr;
        if (unsigned oid = r_.tableOid(i)) {
            o.table = link_.tableName(oid);
            const jet::TableDef* def = o.table.isEmpty() || !c_ ? nullptr : c_->table(o.table);
            int k = r_.tableColumn(i) - 1;
            if (def) {
                // column numbers count dropped columns too: find it by name when they disagree
                if (k < 0 || k >= int(def->columns.size()) || def->columns[k].name.compare(r_.name(i), Qt::CaseInsensitive) != 0)
                    k = def->indexOf(r_.name(i));
                if (k >= 0)
                    org = &def->columns[k];
            }
        }
        o.name = org && r_.name(i).compare(org->name, Qt::CaseInsensitive) == 0 ? org->name : r_.name(i);
        if (org) {
            o.column = org->name;
            o.conv = detail::ConvOf(org->declType.toUtf8().constData());
        }
        return o;
    }
    int count() const override { return r_.rows(); }
    // Row after row in the client's order when it sorts them, as appendAll reads them.
    bool next() override
    {
        if (order_.empty())
            return ++row_ < r_.rows();
        if (at_ < 0)
            seq_ = clientOrder(order_, r_);
        if (++at_ >= int(seq_.size())) {
            at_ = int(seq_.size());
            row_ = r_.rows();
            return false;
        }
        row_ = seq_[size_t(at_)];
        return true;
    }
    bool isNull(int i) override { return r_.isNull(row_, i); }
    QVariant value(int i, int conv) override { return r_.value(row_, i, conv); }
    qint64 integer(int i) override
    {
        QByteArrayView v;
        if (kind(i) == Kind::Integer && field(i, v))
            return wholeOf(i, v);
        return r_.value(row_, i, detail::ConvPlain).toLongLong();
    }
    QByteArrayView utf8(int i) override { return r_.utf8(row_, i); }
    QByteArrayView text(int i, int conv, QByteArray& buf) override
    {
        QByteArrayView v;
        if (!field(i, v))
            return {};
        if (kind(i) == Kind::Text) // UTF-8 in either format, read as it came
            return v;
        return engine::Rows::text(i, conv, buf);
    }
    // Whole numbers, floating-point numbers and texts read as they came; the rest (Yes/No, dates,
    // numerics, a text read as a number) as their values read.
    qint64 whole(int i, int conv) override
    {
        QByteArrayView v;
        if (!field(i, v))
            return 0;
        if (conv == detail::ConvPlain && kind(i) == Kind::Integer)
            return wholeOf(i, v);
        return engine::Rows::whole(i, conv);
    }
    double real(int i, int conv) override
    {
        QByteArrayView v;
        if (!field(i, v))
            return 0;
        if (conv == detail::ConvPlain) {
            if (kind(i) == Kind::Integer)
                return double(wholeOf(i, v));
            if (kind(i) == Kind::Float) {
                const double d = floatOf(i, v);
                return std::isnan(d) ? 0 : d; // a NaN reads as Null
            }
        }
        return engine::Rows::real(i, conv);
    }
    RowNumber number(int i, int conv) override
    {
        QByteArrayView v;
        if (!field(i, v))
            return {};
        if (conv == detail::ConvPlain && kind(i) == Kind::Integer)
            return {RowNumber::Whole, wholeOf(i, v), 0};
        if (conv == detail::ConvPlain && kind(i) == Kind::Float) {
            const double d = floatOf(i, v);
            if (std::isnan(d))
                return {}; // read as Null
            return {RowNumber::Real, 0, d};
        }
        return engine::Rows::number(i, conv); // a NaN reads as Null
    }
    QString string(int i, int conv) override
    {
        QByteArrayView v;
        if (!field(i, v))
            return {};
        if (kind(i) == Kind::Text)
            return QString::fromUtf8(v);
        if (conv == detail::ConvPlain && kind(i) == Kind::Integer)
            return QString::number(wholeOf(i, v));
        return engine::Rows::string(i, conv);
    }
    int appendAll(QList<QVariant>& cells, const int* conv, int n, int) override
    {
        std::vector<int> rows;
        if (row_ + 1 == 0)
            rows = clientOrder(order_, r_);
        else if (!order_.empty())
            rows.assign(seq_.begin() + std::min<qsizetype>(at_ + 1, qsizetype(seq_.size())), seq_.end());
        else
            for (int k = row_ + 1; k < r_.rows(); ++k)
                rows.push_back(k);
        r_.appendRows(cells, conv, n, rows);
        row_ = r_.rows();
        at_ = int(seq_.size());
        return int(rows.size());
    }

private:
    Conn* c_;
    pg::Link& link_;
    pg::Result r_;
    std::vector<jet::OrderTerm> order_; // empty unless the client sorts
    int hidden_;
    enum class Kind : char { Text, Integer, Float, Other };
    struct Column {
        Kind kind;
        bool binary;
        unsigned type;
    };
    std::vector<Column> columns_;
    Kind kind(int i) const { return i >= 0 && i < int(columns_.size()) ? columns_[size_t(i)].kind : Kind::Other; }
    bool field(int i, QByteArrayView& v) const { return r_.field(row_, i, v); }
    // A whole number's field of an Integer column (its bytes from field())
    qint64 wholeOf(int i, QByteArrayView v) const
    {
        const Column& c = columns_[size_t(i)];
        return pg::Result::wholeOf(v, c.type, c.binary);
    }
    double floatOf(int i, QByteArrayView v) const { return pg::Result::floatOf(v, columns_[size_t(i)].binary); }
    int row_ = -1;
    std::vector<int> seq_; // the client's order, once next() steps through it
    int at_ = -1;          // in seq_
};

// ---- the column of a refused value ----------------------------------------------------------------

// Where the first of `words` stands as a word of its own from `from` on, outside quotes and
// parentheses; the text's end when none does.
qsizetype topLevelWord(const QString& s, qsizetype from, const QStringList& words)
{
    int depth = 0;
    qsizetype at = s.size();
    const auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    detail::ScanUnquoted(s, from, [&](qsizetype i, QChar ch) {
        if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (depth == 0 && (i == 0 || !isWord(s[i - 1])))
            for (const QString& w : words)
                if (s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0 && (i + w.size() >= s.size() || !isWord(s[i + w.size()]))) {
                    at = i;
                    return false;
                }
        return true;
    });
    return at;
}

struct Assignment {
    QString column, expr;
};

// The columns an INSERT … VALUES or an UPDATE … SET writes, each with the expression it gets, and the
// table written.
std::vector<Assignment> assignmentsOf(const QString& sql, QString* table)
{
    static const QRegularExpression update(QStringLiteral(R"(^\s*UPDATE\s+("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+SET\s)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression insert(QStringLiteral(R"(^\s*INSERT\s+INTO\s+("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s*\()"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression values(QStringLiteral(R"(^\s*VALUES\s*\()"), QRegularExpression::CaseInsensitiveOption);
    std::vector<Assignment> out;
    if (const auto m = update.match(sql); m.hasMatch()) {
        *table = detail::BareName(m.captured(1));
        const qsizetype from = m.capturedEnd();
        const qsizetype to = topLevelWord(sql, from, {QStringLiteral("WHERE"), QStringLiteral("RETURNING"), QStringLiteral("FROM")});
        for (const QString& a : detail::SplitTopLevel(sql.mid(from, to - from))) {
            qsizetype eq = -1;
            detail::ScanUnquoted(a, 0, [&](qsizetype i, QChar ch) {
                if (ch != u'=')
                    return true;
                eq = i;
                return false;
            });
            if (eq > 0)
                out.push_back({detail::BareName(a.left(eq)), a.mid(eq + 1).trimmed()});
        }
    } else if (const auto i = insert.match(sql); i.hasMatch()) {
        *table = detail::BareName(i.captured(1));
        const qsizetype open = i.capturedEnd() - 1, close = detail::ClosingParenthesis(sql, open);
        const auto v = close < 0 ? QRegularExpressionMatch() : values.match(QStringView(sql).mid(close + 1));
        if (!v.hasMatch())
            return out;
        const qsizetype vopen = close + 1 + v.capturedEnd() - 1, vclose = detail::ClosingParenthesis(sql, vopen);
        if (vclose < 0)
            return out;
        const QStringList cols = detail::SplitTopLevel(sql.mid(open + 1, close - open - 1));
        const QStringList vals = detail::SplitTopLevel(sql.mid(vopen + 1, vclose - vopen - 1));
        if (cols.size() == vals.size())
            for (qsizetype k = 0; k < cols.size(); ++k)
                out.push_back({detail::BareName(cols[k]), vals[k].trimmed()});
    }
    return out;
}

using TableOf = std::function<const jet::TableDef*(const QString&)>;

// The assignments of an INSERT … VALUES or an UPDATE … SET with the definition of the table written
// (*def); none when either is not known.
std::vector<Assignment> assignedColumns(const QString& sql, const TableOf& tableOf, const jet::TableDef** def)
{
    QString table;
    std::vector<Assignment> assigned = assignmentsOf(sql, &table);
    if (assigned.empty())
        return assigned;
    try {
        *def = tableOf(table);
    } catch (const osl::Error&) {
    }
    return *def ? assigned : std::vector<Assignment>();
}

// The server's refusal of a value its column's type cannot take names no column: the column of the
// write it went to is named as the file's check names it, when the statement tells which one.
void nameTheRefusedColumn(const osl::Error& e, const QString& sql, const std::function<const jet::TableDef*(const QString&)>& tableOf)
{
    if (e.number() != engine::errNotADate)
        return;
    static const QRegularExpression quoted(QStringLiteral("«(.*)»"), QRegularExpression::DotMatchesEverythingOption);
    const QString value = quoted.match(e.description()).captured(1);
    const bool wholeText = e.description() == engine::NotAWholeNumberText(value);
    const bool wholePast = e.description() == engine::NumberPastItsTypeText(false);
    const bool realText = e.description() == engine::NotADateOrNumberText(value);
    const bool realPast = e.description() == engine::NumberPastItsTypeText(true);
    if (!wholeText && !wholePast && !realText && !realPast)
        return;
    const jet::TableDef* def = nullptr;
    const std::vector<Assignment> assigned = assignedColumns(sql, tableOf, &def);
    if (assigned.empty())
        return;
    struct Candidate {
        const jet::ColumnDef* column;
        bool date;
        engine::NumberKind kind;
        QString expr;
    };
    std::vector<Candidate> found;
    for (const Assignment& a : assigned) {
        const int k = def->indexOf(a.column);
        if (k < 0)
            continue;
        const jet::ColumnDef& c = def->columns[size_t(k)];
        const QString type = c.declType.toUpper();
        engine::NumberKind kind = engine::NumberKind::Real;
        const bool number = engine::NumberKindOf(type, &kind);
        const bool date = type.startsWith(QLatin1String("DATE")) || type == u"TIME";
        if (wholeText || wholePast ? number && kind != engine::NumberKind::Real : date || (number && kind == engine::NumberKind::Real))
            found.push_back({&c, date, kind, a.expr});
    }
    if (found.size() > 1) {
        // the one given the refused text, or the number past the type; else the one given a parameter
        static const QRegularExpression numeral(QStringLiteral(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$)"));
        static const QRegularExpression parameter(QStringLiteral(R"(^(\?|\$\d+)$)"));
        const QString literal = u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
        std::vector<Candidate> given, bound;
        for (const Candidate& c : found) {
            if (wholeText || realText ? c.expr == literal : numeral.match(c.expr).hasMatch())
                given.push_back(c);
            if (parameter.match(c.expr).hasMatch())
                bound.push_back(c);
        }
        found = !given.empty() ? given : bound;
    }
    if (found.size() != 1)
        return;
    const Candidate& c = found.front();
    detail::ThrowError(engine::errNotADate, c.date ? engine::NotADateText(c.column->name)
                                                   : engine::NotANumberText(c.column->name, c.kind));
}

// A fraction written into a whole-number or Yes/No column is refused, as the file's check refuses
// it (the server would round it): given as a number in the statement or as a parameter. A fraction
// an expression makes on the server is not seen here.
void refuseFractions(const QString& sql, const Params& params, const std::function<const jet::TableDef*(const QString&)>& tableOf)
{
    const jet::TableDef* def = nullptr;
    const std::vector<Assignment> assigned = assignedColumns(sql, tableOf, &def);
    if (assigned.empty())
        return;
    static const QRegularExpression numeral(QStringLiteral(R"(^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$)"));
    static const QRegularExpression numbered(QStringLiteral(R"(^\$(\d+)$)"));
    int unnumbered = 0; // the "?" met so far, in the order of the assignments
    for (const Assignment& a : assigned) {
        QVariant value;
        if (a.expr == u"?")
            value = params.value(unnumbered);
        else if (const auto m = numbered.match(a.expr); m.hasMatch())
            value = params.value(m.captured(1).toInt() - 1);
        else if (numeral.match(a.expr).hasMatch())
            value = a.expr.toDouble();
        unnumbered += int(a.expr.count(u'?'));
        const int k = def->indexOf(a.column);
        engine::NumberKind kind = engine::NumberKind::Real;
        if (k < 0 || value.typeId() != QMetaType::Double
            || !engine::NumberKindOf(def->columns[size_t(k)].declType.toUpper(), &kind) || kind == engine::NumberKind::Real)
            continue;
        const double d = value.toDouble();
        if (std::isfinite(d) && std::trunc(d) != d)
            detail::ThrowError(engine::errNotADate, engine::NotANumberText(def->columns[size_t(k)].name, kind));
    }
}

class PgEngine final : public engine::Engine {
public:
    std::unique_ptr<pg::Link> link;
    qint64 lastInsert = 0; // the key of the last row an INSERT added
    QSet<QString> writableTables;
    bool writableKnown = false;
    bool readOnly = false; // opened for reading: it writes, and so locks, nothing

    explicit PgEngine(std::unique_ptr<pg::Link> l) : link(std::move(l)) {}
    ~PgEngine() override { close(); }
    void close() noexcept override
    {
        if (link)
            pg::Release(std::move(link));
    }

    std::shared_ptr<jet::TableDef> loadTable(const QString& name) override { return link->loadTable(name); }
    QStringList tableNames() override { return link->tableNames(); }
    jet::Dialect dialect() override
    {
        return link->sortCollation() ? jet::Dialect::Postgres : jet::Dialect::PostgresOldPrelude;
    }
    void adapt(jet::Translation& tr, const QString& jetSql, Conn& c) override
    {
        if (tr.kind == jet::StatementKind::Ddl) {
            QStringList parts = pg::SchemaStatement(jetSql);
            if (parts.size() > 1) // a new table: its comments keep the spellings and types
                tr.sql = ("DO $osl$ BEGIN " + parts.join(QStringLiteral("; ")) + "; END $osl$").toUtf8();
            else
                tr.sql = parts.value(0).toUtf8();
        } else if (tr.kind == jet::StatementKind::Insert)
            tr.sql = returningKey(c, tr.sql);
    }

    // An INSERT on the server hands back the autonumber it gave, for LastInsertID.
    static QByteArray returningKey(Conn& c, const QByteArray& sql)
    {
        static const QRegularExpression re(QStringLiteral(R"(^\s*INSERT\s+INTO\s+("[^"]+"|\w+))"),
                                           QRegularExpression::CaseInsensitiveOption);
        auto m = re.match(QString::fromUtf8(sql));
        if (!m.hasMatch())
            return sql;
        QString t = m.captured(1);
        if (t.startsWith(u'"'))
            t = t.mid(1, t.size() - 2);
        const jet::TableDef* def = c.table(t);
        if (!def || def->primaryKey < 0 || def->columns[def->primaryKey].isText)
            return sql;
        return sql + " RETURNING \"" + def->columns[def->primaryKey].name.toLower().toUtf8() + '"';
    }

    bool inTransaction() const override { return link->inTransaction(); }
    // A write transaction locks no more than the rows it reads and writes (lockRows): writers of
    // different rows never wait for each other, and a login that may not write a row cannot hold it.
    void begin() override { link->command("BEGIN"); }
    void commit() override { link->command("COMMIT"); } // a failed commit ends the transaction on the server
    void rollback() override { link->command("ROLLBACK"); }
    void command(const QByteArray& sql) override { link->command(sql); }

    int execute(Conn& c, Statement& s, const Params& params, const QString& jetSql) override
    {
        pg::Result r;
        const auto tableOf = [&](const QString& t) { return c.table(t); };
        if (s.tr.kind == jet::StatementKind::Insert || s.tr.kind == jet::StatementKind::Update)
            refuseFractions(QString::fromUtf8(s.tr.sql), params, tableOf);
        try {
            r = link->run(s.tr.sql, params, jetSql);
        } catch (const osl::Error& e) {
            nameTheRefusedColumn(e, jetSql.isEmpty() ? QString::fromUtf8(s.tr.sql) : jetSql, tableOf);
            throw;
        }
        if (s.tr.kind == jet::StatementKind::Insert && r.rows() > 0 && r.cols() > 0)
            lastInsert = r.value(r.rows() - 1, 0, detail::ConvPlain).toLongLong();
        return r.affected();
    }
    qint64 lastInsertId() const override { return lastInsert; }
    std::unique_ptr<engine::Rows> query(Conn& c, Statement& s, const Params& params, const QString& jetSql) override
    {
        if (link->inTransaction())
            lockRows(c, s, params);
        pg::Result r = link->fetch(serverSql(s), params, jetSql);
        return std::make_unique<PgRows>(&c, *link, std::move(r), s.tr.order, s.tr.hidden);
    }
    // Inside a transaction each statement keeps its own savepoint and runs when taken.
    int openEach(Conn& c, const QStringList& jetSqls, const Params& params,
                 std::vector<std::shared_ptr<Statement>>& stmts) override
    {
        if (link->inTransaction())
            return 0;
        std::vector<QByteArray> sqls;
        for (const QString& sql : jetSqls) {
            stmts.push_back(c.statement(sql));
            sqls.push_back(serverSql(*stmts.back()));
        }
        return link->openEach(sqls, params, jetSqls);
    }
    std::unique_ptr<engine::Rows> takeNext(Conn& c, int batch, Statement& s) override
    {
        pg::Result r = link->takeNext(batch);
        return std::make_unique<PgRows>(&c, *link, std::move(r), s.tr.order, s.tr.hidden);
    }
    void dropBatch(int batch) noexcept override
    {
        try {
            link->dropBatch(batch); // the rest is read off the connection, which stays in step
        } catch (...) {
        }
    }

    // The tables the connection's role may change (UPDATE on a column of them), in lower case: only
    // their rows can be locked, and only by who may write them.
    const QSet<QString>& writable()
    {
        if (!writableKnown) {
            pg::Result r = link->run("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') "
                                     "AND c.relnamespace = current_schema()::regnamespace "
                                     "AND has_any_column_privilege(c.oid, 'UPDATE')",
                                     {});
            for (int i = 0; i < r.rows(); ++i)
                writableTables.insert(r.text(i, 0));
            writableKnown = true;
        }
        return writableTables;
    }
    // Inside a write transaction what a select reads of the tables its WHERE clause picks rows of
    // (else of the first of its FROM clause) is locked until the transaction ends, as the file's
    // BEGIN IMMEDIATE keeps the whole file: a re-read before a write and the write are one step for
    // those rows, and another writer of them waits (3260 after the busy timeout). The rows it only
    // joins to show them (a class, a manufacturer, shared by many lines) are kept from being deleted,
    // not from being written or re-read by others. Only a role that may change a table locks its rows, and the rows are
    // locked in the order of their keys, so that two writers of several rows never wait for each
    // other in turn. The select itself then reads what was locked.
    void lockRows(Conn& c, const Statement& s, const Params& params)
    {
        if (s.tr.lockSql.isEmpty() || readOnly || s.tr.lockable.empty())
            return;
        const QSet<QString>& w = writable();
        const bool anyPicked = std::any_of(s.tr.lockable.begin(), s.tr.lockable.end(),
                                           [](const jet::Translation::Lockable& l) { return l.picked; });
        QByteArray order, locks;
        for (size_t i = 0; i < s.tr.lockable.size(); ++i) {
            const jet::Translation::Lockable& l = s.tr.lockable[i];
            // a lookup (dbReadOnly) only keeps what it read from being deleted
            const bool held = !c.onlyReads && (anyPicked ? l.picked : i == 0);
            if (!w.contains(l.table.toLower()))
                continue;
            const jet::TableDef* def = c.table(l.table);
            if (def && def->primaryKey >= 0)
                order += (order.isEmpty() ? " ORDER BY " : ", ") + l.alias + '.'
                         + quotedName(def->columns[def->primaryKey].name.toLower()).toUtf8();
            locks += (held ? " FOR NO KEY UPDATE OF " : " FOR KEY SHARE OF ") + l.alias;
        }
        if (locks.isEmpty())
            return;
        try {
            link->run(s.tr.lockSql + order + locks, params.mid(0, s.tr.lockParams));
        } catch (const osl::Error& e) {
            // a form the server cannot lock leaves the rows unlocked; waiting for another does not
            if (e.number() == errLocked || !link->usable())
                throw;
            qWarning("rows of \"%s\" not locked: %s", s.tr.lockSql.constData(), e.what());
        }
    }

    // One recordset write, returning the written row; with a check before it, both run in one
    // transaction (the caller's, or a short one of its own).
    pg::Result write(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& before = {},
                     bool again = false)
    {
        const bool own = before && !link->inTransaction();
        if (own)
            link->command("BEGIN");
        try {
            if (before)
                before();
            pg::Result r = link->run(pg::Generated(sql + " RETURNING *"), params, QString());
            if (own)
                link->command("COMMIT");
            c.affected = r.affected();
            return r;
        } catch (...) {
            if (own && link->inTransaction()) {
                try {
                    link->command("ROLLBACK");
                } catch (...) {
                }
            }
            // a deadlock ended the short transaction of its own: it runs once more, check and write
            if (own && !again && link->lastFailure() == u"40P01" && !link->inTransaction())
                return write(c, sql, params, before, true);
            throw;
        }
    }

    // the added row comes back whole (defaults, autonumber) from the insert
    bool insert(Conn& c, const QByteArray& sql, const Params& params, const jet::TableDef& def, qint64& key,
                std::unique_ptr<engine::Rows>& row) override
    {
        pg::Result r;
        refuseFractions(QString::fromUtf8(sql), params, [&](const QString&) { return &def; });
        try {
            r = write(c, sql, params);
        } catch (const osl::Error& e) {
            nameTheRefusedColumn(e, QString::fromUtf8(sql), [&](const QString&) { return &def; });
            throw;
        }
        bool keyed = false;
        if (def.primaryKey >= 0 && r.rows() > 0) {
            for (int k = 0; k < r.cols(); ++k)
                if (def.columns[def.primaryKey].name.compare(r.name(k), Qt::CaseInsensitive) == 0) {
                    key = lastInsert = r.value(0, k, detail::ConvPlain).toLongLong();
                    keyed = true;
                }
        }
        row = std::make_unique<PgRows>(&c, *link, std::move(r));
        return keyed;
    }
    std::unique_ptr<engine::Rows> addedRows(const jet::TableDef&, qint64, qint64) override
    {
        return std::make_unique<PgRows>(nullptr, *link, pg::Result());
    }
    // an edited row comes back from its update
    std::unique_ptr<engine::Rows> update(Conn& c, const QByteArray& sql, const Params& params,
                                         const std::function<void()>& check, const jet::TableDef& def,
                                         const QVariant&) override
    {
        refuseFractions(QString::fromUtf8(sql), params, [&](const QString&) { return &def; });
        try {
            return std::make_unique<PgRows>(&c, *link, write(c, sql, params, check));
        } catch (const osl::Error& e) {
            nameTheRefusedColumn(e, QString::fromUtf8(sql), [&](const QString&) { return &def; });
            throw;
        }
    }
    void remove(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& check) override
    {
        write(c, sql, params, check);
    }
    // locked until the write ends, so nobody changes it in between
    std::unique_ptr<engine::Rows> currentRow(const jet::TableDef& def, int keyColumn, const QVariant& key) override
    {
        QByteArray sql = pg::Generated(("SELECT * FROM " + quotedName(def.name) + " WHERE "
                                        + quotedName(def.columns[keyColumn].name) + "=? FOR NO KEY UPDATE").toUtf8());
        return std::make_unique<PgRows>(nullptr, *link, link->run(sql, {key}, def.name));
    }
};

} // namespace

std::unique_ptr<engine::Engine> engine::OpenServer(const QString& conninfo, bool readOnly, const pg::Login* login)
{
    // the server checks the account; the file's password and exclusive use do not apply
    auto e = std::make_unique<PgEngine>(login ? pg::Connect(conninfo, *login) : pg::Connect(conninfo));
    e->link->sortCollation(); // asked (and made if missing) before the connection is read-only
    if (readOnly) {
        e->link->command("SET default_transaction_read_only = on");
        e->readOnly = true;
    }
    return e;
}

pg::Link* pg::LinkOf(Database& db)
{
    auto* e = dynamic_cast<PgEngine*>(detail::Access::conn(db).engine.get());
    return e ? e->link.get() : nullptr;
}

} // namespace dao
