// Jet SQL → the server's SQL: lower-case names, "$n" parameters, Like and the order of texts as the
// file gives them, and the order the client gives a result when the server cannot.
#include "platform/dao/JetParse.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QRegularExpression>

namespace dao::jet::parse {

// End of an ORDER BY list that starts at "from": a closing parenthesis of an outer level, a clause
// word or the end.
int orderListEnd(const std::vector<Tok>& v, int from)
{
    int d = 0;
    for (int i = from; i < int(v.size()); ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")")) {
            if (--d < 0)
                return i;
        } else if (d == 0 && (isClauseKw(v[i]) || isKw(v[i], "OFFSET")))
            return i;
    }
    return int(v.size());
}

// The "BY" of the ORDER BY of a plain select (no DISTINCT, grouping or set operation), else -1.
int plainOrderBy(std::vector<Tok>& v, int first, int fromAt, int fromEnd)
{
    Toks tk{v};
    const int afterSelect = tk.next(first);
    if (fromAt < 0 || afterSelect >= int(v.size()) || isKw(v[afterSelect], "DISTINCT"))
        return -1;
    int by = -1;
    for (int i = fromEnd, d = 0; i < int(v.size()); ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && (isKw(v[i], "GROUP") || isKw(v[i], "HAVING") || isKw(v[i], "UNION")
                            || isKw(v[i], "EXCEPT") || isKw(v[i], "INTERSECT")))
            return -1;
        else if (d == 0 && by < 0 && isKw(v[i], "ORDER"))
            by = tk.next(i);
    }
    return by >= 0 && by < int(v.size()) && isKw(v[by], "BY") ? by : -1;
}

// The ORDER BY of a plain select, by the columns' types. A text column sorts as
// "(q.col::text COLLATE jet_ci)": letter case ignored by the collation, where citext's own
// comparison lower-cases both sides at every step of the sort. Without that collation (`ci` false) a
// bare name sorts as jet_ord(q.col), as qualified names do. A bare name counts when it is one result
// column taken from a table; names of expressions, or of two result columns, stay.
void orderByColumns(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema,
                    const Translation& tr, bool ci)
{
    const int by = plainOrderBy(v, first, fromAt, fromEnd);
    if (by < 0)
        return;
    const auto src = parseSources(v, fromAt + 1, fromEnd, schema);
    Toks tk{v};
    const auto terms = splitList(v, by + 1, orderListEnd(v, by + 1));
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
        const int a = it->first;
        const int e = isKw(v[it->second], "ASC") || isKw(v[it->second], "DESC") ? tk.prev(it->second) : it->second;
        QString qual, col;
        if (e < a || isKw(v[a], "ASC") || isKw(v[a], "DESC") || !columnRef(v, a, e, qual, col))
            continue;
        const Source* s = nullptr;
        const ColumnDef* c = nullptr;
        if (qual.isEmpty()) {
            const OutColumn* hit = nullptr;
            int n = 0;
            for (const OutColumn& o : tr.columns)
                if (o.base.compare(col, Qt::CaseInsensitive) == 0)
                    ++n, hit = &o;
            if (!tr.columnsKnown || n != 1 || hit->alias.isEmpty() || hit->table.isEmpty() || hit->column.isEmpty())
                continue;
            qual = hit->alias;
            col = hit->column;
        }
        const bool text = ci && resolveColumn(src, qual, col, s, c) && c->isText;
        if (!text && a != e)
            continue; // a qualified name: jet_ord in the dialect's pass
        std::vector<Tok> key = {{T::QIdent, qual}, {T::Punct, QStringLiteral(".")}, {T::QIdent, col}};
        if (text) {
            key.insert(key.begin(), {T::Punct, QStringLiteral("(")});
            key.insert(key.end(), {{T::Ident, QStringLiteral("::text COLLATE jet_ci")}, {T::Punct, QStringLiteral(")")}});
        } else {
            key.insert(key.begin(), {{T::Ident, QStringLiteral("jet_ord")}, {T::Punct, QStringLiteral("(")}});
            key.push_back({T::Punct, QStringLiteral(")")});
        }
        v.erase(v.begin() + a, v.begin() + e + 1);
        v.insert(v.begin() + a, key.begin(), key.end());
    }
}

// Rows of equal sort keys come from the file in the order they were stored; the server gives them
// in any order. An ORDER BY of a plain select ends with the keys of its tables, in FROM order: these
// (source alias, key column); none when one name stands for two sources.
std::vector<std::pair<QString, QString>> tableKeys(const std::vector<Source>& src)
{
    std::vector<std::pair<QString, QString>> keys;
    for (const Source& s : src) {
        if (!s.def || s.def->primaryKey < 0)
            continue;
        for (const Source& o : src)
            if (&o != &s && o.alias.compare(s.alias, Qt::CaseInsensitive) == 0)
                return {};
        keys.emplace_back(s.alias, s.def->columns[size_t(s.def->primaryKey)].name);
    }
    return keys;
}

void addKeyTieBreak(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema)
{
    const int by = plainOrderBy(v, first, fromAt, fromEnd);
    if (by < 0)
        return;
    std::vector<Tok> keys;
    for (const auto& [alias, column] : tableKeys(parseSources(v, fromAt + 1, fromEnd, schema)))
        keys.insert(keys.end(), {{T::Punct, QStringLiteral(",")}, {T::Ws, QStringLiteral(" ")}, {T::QIdent, alias},
                                 {T::Punct, QStringLiteral(".")}, {T::QIdent, column}});
    int end = orderListEnd(v, by + 1);
    while (end > by + 1 && (v[end - 1].t == T::Ws || isP(v[end - 1], ";")))
        --end;
    v.insert(v.begin() + end, keys.begin(), keys.end());
}

// The server's sort of texts is not the file's (ICU orders ё, punctuation and accented letters
// otherwise) and costs it most of such a statement's time. A plain select whose ORDER BY names only
// columns, and ends the statement (no TOP: the cut needs the order), leaves the order to the client:
// its terms and then the tables' keys become OrderTerms on result columns; a column the result does
// not hold is added at its end as a hidden one. False (v unchanged) when the server keeps the order.
bool clientOrder(std::vector<Tok>& v, int first, int fromAt, int fromEnd, const SchemaLookup& schema, Translation& tr)
{
    const int by = plainOrderBy(v, first, fromAt, fromEnd);
    if (by < 0 || !tr.columnsKnown || tr.columns.empty())
        return false;
    const int end = orderListEnd(v, by + 1);
    for (int i = end; i < int(v.size()); ++i)
        if (v[i].t != T::Ws && !isP(v[i], ";"))
            return false; // LIMIT, OFFSET
    const auto src = parseSources(v, fromAt + 1, fromEnd, schema);
    Toks tk{v};
    std::vector<OrderTerm> order;
    std::vector<Tok> hidden;
    std::vector<OutColumn> cols = tr.columns; // and the hidden ones
    int next = int(tr.columns.size());
    auto columnOf = [&](const Source& s, const ColumnDef& c) {
        for (int i = 0; i < int(cols.size()); ++i) {
            const OutColumn& o = cols[size_t(i)];
            if (o.alias.compare(s.alias, Qt::CaseInsensitive) == 0 && o.column.compare(c.name, Qt::CaseInsensitive) == 0)
                return i;
        }
        cols.push_back({QString(), c.name, s.alias, s.table, c.name});
        hidden.insert(hidden.end(), {{T::Punct, QStringLiteral(",")}, {T::Ws, QStringLiteral(" ")}, {T::QIdent, s.alias},
                                     {T::Punct, QStringLiteral(".")}, {T::QIdent, c.name}, {T::Ws, QStringLiteral(" ")},
                                     {T::Ident, QStringLiteral("AS jet_key%1").arg(next - int(tr.columns.size()) + 1)},
                                     {T::Ws, QStringLiteral(" ")}});
        return next++;
    };
    for (const auto& [a, b] : splitList(v, by + 1, end)) {
        const bool desc = isKw(v[b], "DESC");
        const int e = desc || isKw(v[b], "ASC") ? tk.prev(b) : b;
        QString qual, col;
        if (e < a)
            return false;
        if (a == e && v[a].t == T::Num) {
            bool ok = false;
            const int n = v[a].s.toInt(&ok);
            if (!ok || n < 1 || n > int(tr.columns.size()))
                return false;
            order.push_back({n - 1, desc});
            continue;
        }
        if (!columnRef(v, a, e, qual, col))
            return false; // an expression: the server sorts
        if (qual.isEmpty()) {
            // a name of one result column, else of one column of the sources
            int hit = -1, n = 0;
            for (int i = 0; i < int(tr.columns.size()); ++i)
                if (tr.columns[size_t(i)].base.compare(col, Qt::CaseInsensitive) == 0)
                    ++n, hit = i;
            if (n == 1) {
                order.push_back({hit, desc});
                continue;
            }
            if (n > 1)
                return false;
            const Source* s = nullptr;
            for (const Source& x : src)
                if (!x.def || x.def->indexOf(col) >= 0)
                    ++n, s = &x;
            if (n != 1 || !s->def) // (a sub-query's columns are not known)
                return false;
            order.push_back({columnOf(*s, s->def->columns[size_t(s->def->indexOf(col))]), desc});
            continue;
        }
        const Source* s = nullptr;
        const ColumnDef* c = nullptr;
        if (!resolveColumn(src, qual, col, s, c))
            return false;
        order.push_back({columnOf(*s, *c), desc});
    }
    for (const auto& [alias, column] : tableKeys(src)) {
        const Source* s = nullptr;
        const ColumnDef* c = nullptr;
        if (resolveColumn(src, alias, column, s, c))
            order.push_back({columnOf(*s, *c), false});
    }
    int cut = tk.prev(by); // ORDER
    while (cut > 0 && v[cut - 1].t == T::Ws)
        --cut;
    v.erase(v.begin() + cut, v.end());
    v.insert(v.begin() + fromAt, hidden.begin(), hidden.end());
    tr.order = std::move(order);
    tr.hidden = next - int(tr.columns.size());
    return true;
}

// Jet text → server text on the token list: the collation marks go (citext compares as Jet does),
// Like becomes the prelude's operator, "&" chains become concat(…)::citext, IIf becomes CASE, the
// last autonumber is lastval(), and Nulls sort before every value as in Jet.
void toPostgres(std::vector<Tok>& v)
{
    std::vector<Tok> out;
    out.reserve(v.size() + 8);
    Toks tk{v};
    for (int i = 0; i < int(v.size()); ++i) {
        Tok t = v[i];
        if (t.t == T::Ident && t.s.startsWith(QLatin1String("COLLATE"), Qt::CaseInsensitive)) {
            bool joined = t.s.size() > 7; // "COLLATE JETNOCASE" as one token
            if (!joined) {
                int n = tk.next(i);
                if (n < int(v.size()) && isName(v[n]))
                    i = n;
            }
            while (!out.empty() && out.back().t == T::Ws)
                out.pop_back();
            continue;
        }
        if (t.t == T::Ident && t.s == u"last_insert_rowid()") {
            out.push_back({T::Ident, QStringLiteral("lastval()")});
            continue;
        }
        if (isP(t, "+")) {
            // a unary plus (kept off SQLite's index on a text column) is no operator on a server text
            int k = int(out.size()) - 1;
            while (k >= 0 && out[k].t == T::Ws)
                --k;
            const bool unary = k < 0 || (out[k].t == T::Punct && !isP(out[k], ")"))
                               || isKw(out[k], "AND") || isKw(out[k], "OR") || isKw(out[k], "NOT")
                               || isKw(out[k], "WHERE") || isKw(out[k], "ON") || isKw(out[k], "SELECT");
            if (unary)
                continue;
        }
        if (isKw(t, "LIKE")) {
            int k = int(out.size()) - 1;
            while (k >= 0 && out[k].t == T::Ws)
                --k;
            if (k >= 0 && isKw(out[k], "NOT")) {
                out.resize(k);
                out.push_back({T::Ws, QStringLiteral(" ")});
                out.push_back({T::Punct, QStringLiteral("!~~~")});
            } else
                out.push_back({T::Punct, QStringLiteral("~~~")});
            continue;
        }
        out.push_back(std::move(t));
    }
    v.swap(out);
    // a derived table needs a name on the server (Jet, like SQLite, takes one without)
    std::vector<int> unnamed;
    for (int i = 0; i < int(v.size()); ++i) {
        if (!isP(v[i], "("))
            continue;
        int n = tk.next(i);
        if (n >= int(v.size()) || !isKw(v[n], "SELECT"))
            continue;
        int p = tk.prev(i);
        if (p >= 0 && isP(v[p], ",")) { // in the FROM list, or a value of the select list
            for (int d = 0; p >= 0; --p) {
                if (isP(v[p], ")"))
                    ++d;
                else if (isP(v[p], "(") && --d < 0)
                    break;
                else if (d == 0 && v[p].t == T::Ident && (isKw(v[p], "FROM") || isKw(v[p], "SELECT") || isClauseKw(v[p])))
                    break;
            }
        }
        if (p < 0 || !(isKw(v[p], "FROM") || isKw(v[p], "JOIN")))
            continue;
        int close = matchingParen(v, i);
        if (close >= int(v.size()))
            continue;
        int a = tk.next(close);
        const bool named = a < int(v.size()) && (v[a].t == T::QIdent || (v[a].t == T::Ident && (isKw(v[a], "AS")
                               || !(isClauseKw(v[a]) || isJoinKw(v[a]) || isKw(v[a], "OFFSET")))));
        if (!named)
            unnamed.push_back(close);
    }
    for (int k = int(unnamed.size()) - 1; k >= 0; --k)
        v.insert(v.begin() + unnamed[k] + 1, {{T::Ws, QStringLiteral(" ")}, {T::Ident, QStringLiteral("AS")},
                                              {T::Ws, QStringLiteral(" ")}, {T::Ident, QStringLiteral("jet_sq%1").arg(k + 1)}});
    // concat and IIf, the innermost last so that positions stay valid
    for (int i = int(v.size()) - 1; i >= 0; --i) {
        if (v[i].t != T::Ident)
            continue;
        bool cat = v[i].s == u"jet_cat";
        bool iif = v[i].s.compare(QLatin1String("iif"), Qt::CaseInsensitive) == 0;
        if (!cat && !iif)
            continue;
        int p = tk.next(i);
        if (p >= int(v.size()) || !isP(v[p], "("))
            continue;
        int close = matchingParen(v, p);
        if (close >= int(v.size()))
            continue;
        if (cat) {
            v[i].s = QStringLiteral("concat");
            v.insert(v.begin() + close + 1, {T::Ident, QStringLiteral("::citext")});
            continue;
        }
        auto args = splitList(v, p + 1, close);
        if (args.size() != 3)
            continue;
        std::vector<Tok> c;
        auto put = [&](const char* kw, std::pair<int, int> r) {
            c.push_back({T::Ws, QStringLiteral(" ")});
            c.push_back({T::Ident, QLatin1String(kw)});
            c.push_back({T::Ws, QStringLiteral(" ")});
            c.insert(c.end(), v.begin() + r.first, v.begin() + r.second + 1);
        };
        c.push_back({T::Punct, QStringLiteral("(")});
        c.push_back({T::Ident, QStringLiteral("CASE")});
        put("WHEN jet_true(", args[0]); // a Yes/No column (-1/0) is a condition too
        c.push_back({T::Punct, QStringLiteral(")")});
        put("THEN", args[1]);
        put("ELSE", args[2]);
        c.push_back({T::Ws, QStringLiteral(" ")});
        c.push_back({T::Ident, QStringLiteral("END")});
        c.push_back({T::Punct, QStringLiteral(")")});
        v.erase(v.begin() + i, v.begin() + close + 1);
        v.insert(v.begin() + i, c.begin(), c.end());
    }
    // ORDER BY: Nulls first when ascending, last when descending. A column of a table sorts by
    // jet_ord(…): a text by its lower-case form, computed once a row (the same order as citext's
    // comparison, which lower-cases both sides at every step of the sort), anything else by itself.
    // Not where the server allows only the result's own columns (DISTINCT, UNION).
    bool ordOk = true;
    for (const Tok& t : v)
        ordOk = ordOk && !isKw(t, "DISTINCT") && !isKw(t, "UNION");
    for (int i = int(v.size()) - 1; i >= 0; --i) {
        if (!isKw(v[i], "BY"))
            continue;
        int pv = tk.prev(i);
        if (pv < 0 || !isKw(v[pv], "ORDER"))
            continue;
        int end = orderListEnd(v, i + 1);
        auto terms = splitList(v, i + 1, end);
        for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
            bool desc = isKw(v[it->second], "DESC");
            v.insert(v.begin() + it->second + 1,
                     {{T::Ws, QStringLiteral(" ")}, {T::Ident, desc ? QStringLiteral("NULLS LAST") : QStringLiteral("NULLS FIRST")}});
            int last = desc || isKw(v[it->second], "ASC") ? tk.prev(it->second) : it->second;
            QString qual, col;
            // (the tables' keys the translation appends are numbers in quoted names: left as they are)
            if (ordOk && last >= it->first && columnRef(v, it->first, last, qual, col) && !qual.isEmpty()
                && v[it->first].t == T::Ident && v[last].t == T::Ident) {
                v.insert(v.begin() + last + 1, {T::Punct, QStringLiteral(")")});
                v.insert(v.begin() + it->first, {{T::Ident, QStringLiteral("jet_ord")}, {T::Punct, QStringLiteral("(")}});
            }
        }
    }
}

// Names in lower case (the server's tables are created without quotes), "?" numbered.
QString emitPostgres(const std::vector<Tok>& v)
{
    QString s;
    s.reserve(256);
    int param = 0;
    for (const Tok& t : v) {
        switch (t.t) {
        case T::QIdent:
            s += quoteName(t.s.toLower());
            break;
        case T::Str:
            s += quoteText(t.s);
            break;
        case T::Param:
            s += u'$' + QString::number(++param);
            break;
        default:
            s += t.s;
        }
    }
    return s;
}

} // namespace dao::jet::parse
