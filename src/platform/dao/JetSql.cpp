// Jet SQL → SQLite SQL: literals, names, functions, Like, TOP, DELETE *, star expansion and the DAO
// names of the result fields.
#include "platform/dao/JetSql.h"
#include "platform/dao/JetParse.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <mutex>

namespace dao::jet {

// Linear search that ignores letter case; the first match wins and -1 means no such column, so
// callers test the result before they index columns with it.
int TableDef::indexOf(const QString& column) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace parse {

// Never returns, so callers need no return after it. The text passed in is quoted in the message:
// usually the whole statement, but rewriteConcat passes just the operator.
[[noreturn]] void syntaxError(const QString& sql)
{
    throw osl::Error(errSyntax,
                     QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса '%1'.").arg(sql));
}

// QChar::isLetter covers Unicode letters, so Cyrillic table and column names need no brackets.
// Accepting the at sign makes @@identity a single token, which rewriteTokens relies on.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
// Digits and the dollar sign may continue a name but not begin one.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

// #…# holds a date when it is made of digits, separators, blanks and AM/PM.
bool looksLikeDate(QStringView s)
{
    // An empty pair of marks is not a date, so tokenize passes the first # on as plain
    // punctuation.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isDigit() || c == u'/' || c == u'-' || c == u'.' || c == u':' || c == u' ' || c == u'A'
              || c == u'P' || c == u'M' || c == u'a' || c == u'p' || c == u'm'))
            return false;
    return true;
}

// The separator decides the order of the parts: slashes mean month first, dashes year first, dots
// day first. So 3/4/2020 is 4 March while 3.4.2020 is 3 April. looksLikeDate has checked just the
// characters; the shape is checked here, and text of another shape raises the syntax error.
double parseDateLiteral(const QString& text, const QString& sql)
{
    // Groups 1-3 hold the slash form, 4-6 the dash form, 7-9 the dotted form and 10-13 the time
    // with its AM/PM mark. Date and time are each optional, and a group that took no part is
    // captured as an empty string, which the tests below use to tell the forms apart.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,2})/(\d{1,2})/(\d{2,4})|(\d{4})-(\d{1,2})-(\d{1,2})|(\d{1,2})\.(\d{1,2})\.(\d{2,4}))?)"
        R"(\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    auto m = re.match(text);
    if (!m.hasMatch())
        syntaxError(sql);
    // A literal with a time alone falls on 30 December 1899, the zero day of Jet dates, so its
    // value is just the fraction of a day.
    int y = 1899, mo = 12, d = 30;
    if (!m.captured(1).isEmpty()) {
        mo = m.captured(1).toInt();
        d = m.captured(2).toInt();
        y = m.captured(3).toInt();
    } else if (!m.captured(4).isEmpty()) {
        y = m.captured(4).toInt();
        mo = m.captured(5).toInt();
        d = m.captured(6).toInt();
    } else if (!m.captured(7).isEmpty()) {
        d = m.captured(7).toInt();
        mo = m.captured(8).toInt();
        y = m.captured(9).toInt();
    }
    // Short years turn at 30: 29 becomes 2029 and 30 becomes 1930. The default year 1899 is not
    // touched.
    if (y < 100)
        y += y < 30 ? 2000 : 1900;
    int h = 0, mi = 0, se = 0;
    if (!m.captured(10).isEmpty()) {
        h = m.captured(10).toInt();
        mi = m.captured(11).toInt();
        // Left-out seconds are captured as an empty string, and toInt turns that into 0.
        se = m.captured(12).toInt();
        QString ampm = m.captured(13).toUpper();
        // 1 PM becomes 13 and 12 PM stays 12, while 12 AM becomes 0. An hour already past 12 is
        // left as written even with PM.
        if (ampm == u"PM" && h < 12)
            h += 12;
        if (ampm == u"AM" && h == 12)
            h = 0;
    }
    // The pattern checks digit counts, not ranges. Values such as 2/30/2020 or 25:00 get this far
    // and are refused by the Qt validity checks.
    QDate date(y, mo, d);
    QTime time(h, mi, se);
    if (!date.isValid() || !time.isValid())
        syntaxError(sql);
    return ToJetDate(QDateTime(date, time));
}

// Splits the text into tokens and keeps blanks as tokens of their own, so emitSql can give back
// the written spacing. Str and QIdent tokens hold the bare content without quotes or brackets;
// quoting is done again on output. An unclosed string or bracket raises the syntax error.
std::vector<Tok> tokenize(const QString& sql)
{
    std::vector<Tok> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        QChar c = sql[i];
        if (c.isSpace()) {
            qsizetype j = i;
            while (j < n && sql[j].isSpace())
                ++j;
            out.push_back({T::Ws, sql.mid(i, j - i)});
            i = j;
        } else if (c == u'\'' || c == u'"') {
            QString v;
            qsizetype j = i + 1;
            // A doubled quote stands for one quote character, so 'it''s' gives it's. Both quote
            // kinds end up as Str, so a text written in double quotes comes out as a string
            // literal rather than as a name.
            for (;;) {
                if (j >= n)
                    syntaxError(sql);
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += sql[j++];
            }
            out.push_back({T::Str, v});
            i = j + 1;
        } else if (c == u'[' || c == u'`') {
            // A bracketed name runs to the first closing mark, with no escape inside it.
            QChar close = c == u'[' ? u']' : u'`';
            qsizetype j = sql.indexOf(close, i + 1);
            if (j < 0)
                syntaxError(sql);
            out.push_back({T::QIdent, sql.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == u'#') {
            qsizetype j = sql.indexOf(u'#', i + 1);
            // indexOf gives -1 when there is no second mark, and then j > i fails. A # that opens
            // no date stays punctuation and scanning goes on with the next character.
            if (j > i && looksLikeDate(QStringView(sql).mid(i + 1, j - i - 1))) {
                double v = parseDateLiteral(sql.mid(i + 1, j - i - 1), sql);
                // 17 significant digits are enough for a double to be read back unchanged, so the
                // time part of a date loses nothing on its way through the text.
                out.push_back({T::Num, QString::number(v, 'g', 17)});
                i = j + 1;
            } else {
                out.push_back({T::Punct, QStringLiteral("#")});
                ++i;
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == u'.'))
                ++j;
            if (j < n && (sql[j] == u'e' || sql[j] == u'E')) {
                // k looks ahead so that the exponent is taken just when a digit follows: 2e+3 is
                // one number, while 2em gives the number 2 and the name em.
                qsizetype k = j + 1;
                if (k < n && (sql[k] == u'+' || sql[k] == u'-'))
                    ++k;
                if (k < n && sql[k].isDigit()) {
                    j = k;
                    while (j < n && sql[j].isDigit())
                        ++j;
                }
            }
            out.push_back({T::Num, sql.mid(i, j - i)});
            i = j;
        } else if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            out.push_back({T::Ident, sql.mid(i, j - i)});
            i = j;
        } else if (c == u'?') {
            out.push_back({T::Param, QStringLiteral("?")});
            ++i;
        } else {
            // Two-character operators have to be one token, because isP and isConcatBoundary
            // compare the whole text. The step below uses the length of op, so it moves on by one
            // or two characters.
            static const char* two[] = {"<>", "<=", ">=", "!=", "||", "=="};
            QString op(c);
            if (i + 1 < n) {
                QString pair = sql.mid(i, 2);
                for (const char* t : two)
                    if (pair == QLatin1String(t))
                        op = pair;
            }
            out.push_back({T::Punct, op});
            i += op.size();
        }
    }
    return out;
}

// Matches Ident tokens but not QIdent ones, so a bracketed name such as [Order] is never taken for
// a keyword.
bool isKw(const Tok& t, const char* kw) { return t.t == T::Ident && t.s.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0; }
bool isP(const Tok& t, const char* p) { return t.t == T::Punct && t.s == QLatin1String(p); }
bool isName(const Tok& t) { return t.t == T::Ident || t.t == T::QIdent; }

// Keys are lower case because rewriteTokens looks up the lower-cased name; a function missing here
// keeps its own name. Several Jet conversions share one target: CInt goes with CLng, and CSng and
// CCur go with CDbl. The jet_ names are no SQLite built-ins, so the engine that runs the result
// has to provide them.
const QHash<QString, QString>& functionMap()
{
    static const QHash<QString, QString> m = {
        {QStringLiteral("nz"), QStringLiteral("jet_nz")},
        {QStringLiteral("left"), QStringLiteral("jet_left")},
        {QStringLiteral("right"), QStringLiteral("jet_right")},
        {QStringLiteral("mid"), QStringLiteral("jet_mid")},
        {QStringLiteral("ucase"), QStringLiteral("jet_ucase")},
        {QStringLiteral("lcase"), QStringLiteral("jet_lcase")},
        {QStringLiteral("len"), QStringLiteral("length")},
        {QStringLiteral("val"), QStringLiteral("jet_val")},
        {QStringLiteral("cstr"), QStringLiteral("jet_cstr")},
        {QStringLiteral("clng"), QStringLiteral("jet_clng")},
        {QStringLiteral("cint"), QStringLiteral("jet_clng")},
        {QStringLiteral("cdbl"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("csng"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("ccur"), QStringLiteral("jet_cdbl")},
        {QStringLiteral("cdate"), QStringLiteral("jet_cdate")},
        {QStringLiteral("int"), QStringLiteral("jet_int")},
        {QStringLiteral("fix"), QStringLiteral("jet_fix")},
        {QStringLiteral("now"), QStringLiteral("jet_now")},
        {QStringLiteral("date"), QStringLiteral("jet_date")},
        {QStringLiteral("time"), QStringLiteral("jet_time")},
        {QStringLiteral("year"), QStringLiteral("jet_year")},
        {QStringLiteral("month"), QStringLiteral("jet_month")},
        {QStringLiteral("day"), QStringLiteral("jet_day")},
        {QStringLiteral("instr"), QStringLiteral("jet_instr")},
        {QStringLiteral("isnull"), QStringLiteral("jet_isnull")},
        {QStringLiteral("format"), QStringLiteral("jet_format")},
        {QStringLiteral("first"), QStringLiteral("jet_first")},
        {QStringLiteral("last"), QStringLiteral("jet_last")},
        {QStringLiteral("sgn"), QStringLiteral("sign")},
        {QStringLiteral("sqr"), QStringLiteral("sqrt")},
    };
    return m;
}

// Literals, names and functions; TOP n → LIMIT n; DELETE * / DELETE T.* → DELETE.
std::vector<Tok> rewriteTokens(std::vector<Tok> in)
{
    // Reads from in and writes to out. Looking back through tk therefore still sees words that
    // were dropped from the output, which the TOP test needs after DISTINCTROW.
    Toks tk{in};
    std::vector<Tok> out;
    out.reserve(in.size() + 8);
    // TOP stands at the start of its select but LIMIT belongs at the end, so the number waits in
    // the slot of its parenthesis depth. For example (SELECT TOP 5 a FROM t) ends as (SELECT a
    // FROM t LIMIT 5).
    std::vector<QString> pendingLimit(1); // per parenthesis depth
    int depth = 0;
    bool deleteStmt = false;
    int firstWord = tk.next(-1);
    if (firstWord < int(in.size()) && isKw(in[firstWord], "DELETE"))
        deleteStmt = true;
    // Trailing blanks go first so that the words do not end up behind a line break or a double
    // blank. The slot is cleared afterwards, or the next parenthesis at the same depth would get
    // the same limit.
    auto flushLimit = [&](int d) {
        if (d < int(pendingLimit.size()) && !pendingLimit[d].isEmpty()) {
            while (!out.empty() && out.back().t == T::Ws)
                out.pop_back();
            out.push_back({T::Ws, QStringLiteral(" ")});
            out.push_back({T::Ident, QStringLiteral("LIMIT")});
            out.push_back({T::Ws, QStringLiteral(" ")});
            out.push_back({T::Num, pendingLimit[d]});
            pendingLimit[d].clear();
        }
    };
    for (int i = 0; i < int(in.size()); ++i) {
        Tok t = in[i];
        if (t.t == T::Punct && t.s == u"(") {
            ++depth;
            if (int(pendingLimit.size()) <= depth)
                pendingLimit.resize(depth + 1);
        } else if (t.t == T::Punct && t.s == u")") {
            // Must come before the closing parenthesis is written and before depth drops, so that
            // LIMIT lands inside the select it belongs to.
            flushLimit(depth);
            // Kept at zero or above because depth indexes pendingLimit, even when the text closes
            // more parentheses than it opens.
            depth = qMax(0, depth - 1);
        } else if (t.t == T::Punct && t.s == u";") {
            // Dropping the mark lets the final flushLimit append LIMIT to the statement itself and
            // not behind its end.
            continue; // a statement end mark
        }
        if (deleteStmt && i == firstWord) {
            out.push_back(t);
            // drop "*" or "T.*" between DELETE and FROM
            int j = tk.next(i);
            if (j < int(in.size()) && !isKw(in[j], "FROM")) {
                int k = j;
                // Everything up to the first FROM is left out. Without any FROM the tokens stay as
                // written. Setting i to k - 1 makes the loop's own step land on FROM, which is
                // then handled like any other token.
                while (k < int(in.size()) && !isKw(in[k], "FROM"))
                    ++k;
                if (k < int(in.size())) {
                    out.push_back({T::Ws, QStringLiteral(" ")});
                    i = k - 1;
                }
            }
            continue;
        }
        if (t.t == T::Ident) {
            const Tok* pv = tk.at(tk.prev(i));
            const Tok* nx = tk.at(tk.next(i));
            bool afterDot = pv && isP(*pv, ".");
            bool call = nx && isP(*nx, "(");
            QString low = t.s.toLower();
            // Jet's True is -1, so a comparison with a stored Yes/No value needs that number and
            // not 1. After a dot or before a parenthesis the word is a name and stays.
            if (!afterDot && !call && (low == u"true" || low == u"false")) {
                out.push_back({T::Num, low == u"true" ? QStringLiteral("-1") : QStringLiteral("0")});
                continue;
            }
            if (!afterDot && low == u"mod") {
                out.push_back({T::Punct, QStringLiteral("%")});
                continue;
            }
            if (low == u"distinctrow") {
                if (i + 1 < int(in.size()) && in[i + 1].t == T::Ws)
                    ++i;
                continue;
            }
            if (low == u"@@identity") {
                out.push_back({T::Ident, QStringLiteral("last_insert_rowid()")});
                continue;
            }
            // TOP counts as a keyword just behind SELECT, DISTINCT, DISTINCTROW or ALL and in
            // front of a number; anywhere else it may be a column called Top and passes through.
            if (low == u"top" && !afterDot && pv && (isKw(*pv, "SELECT") || isKw(*pv, "DISTINCT")
                                                      || isKw(*pv, "DISTINCTROW") || isKw(*pv, "ALL"))) {
                int j = tk.next(i);
                if (j < int(in.size()) && in[j].t == T::Num) {
                    pendingLimit[depth] = in[j].s;
                    i = j;
                    int k = tk.next(i);
                    if (k < int(in.size()) && isKw(in[k], "PERCENT"))
                        i = k;
                    continue;
                }
            }
            // A name is mapped when a parenthesis follows and no dot precedes it, so a column
            // called Date or Left keeps its name.
            if (call && !afterDot) {
                auto it = functionMap().constFind(low);
                if (it != functionMap().cend()) {
                    out.push_back({T::Ident, it.value()});
                    continue;
                }
            }
        }
        if (t.t == T::Punct && t.s == u"\\") // integer division; SQLite divides whole numbers so already
            t.s = QStringLiteral("/");
        out.push_back(std::move(t));
    }
    // Depth 0 has no closing parenthesis to trigger the flush, so the outer select gets its LIMIT
    // here.
    flushLimit(0);
    return out;
}

// Inverse of what tokenize does to a string: O'Neil is written as 'O''Neil'.
QString quoteText(const QString& x)
{
    QString q = x;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// Double quotes mark a name in standard SQL, so a bracketed name with blanks or a reserved word in
// it stays usable.
QString quoteName(const QString& n)
{
    QString s = n;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Tokens other than names in quotes and strings are written as they are. That lets earlier steps
// put several words into one Ident token, such as COLLATE JETNOCASE or LEFT JOIN.
QString emitSql(const std::vector<Tok>& v)
{
    QString s;
    s.reserve(256);
    for (const Tok& t : v) {
        switch (t.t) {
        case T::QIdent:
            s += quoteName(t.s);
            break;
        case T::Str:
            s += quoteText(t.s);
            break;
        default:
            s += t.s;
        }
    }
    return s;
}

// These words end a FROM clause, a select list without FROM, or an ORDER BY list when they stand
// outside parentheses.
bool isClauseKw(const Tok& t)
{
    static const char* kws[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "LIMIT", "EXCEPT", "INTERSECT"};
    for (const char* k : kws)
        if (isKw(t, k))
            return true;
    return false;
}

// Words that cannot be a table or alias here. Without this test the LEFT in "Orders LEFT JOIN
// Items" would be read as the alias of Orders.
bool isJoinKw(const Tok& t)
{
    // "LEFT JOIN" as one token: a RIGHT JOIN turned round
    static const char* kws[] = {"INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "JOIN", "ON", "NATURAL", "USING", "AS", "LEFT JOIN"};
    for (const char* k : kws)
        if (isKw(t, k))
            return true;
    return isClauseKw(t);
}

// Expects the index of an opening parenthesis. When it is never closed the result is the size of
// v, so callers compare it with their own end before using it as a position.
int matchingParen(const std::vector<Tok>& v, int open)
{
    int d = 0;
    for (int i = open; i < int(v.size()); ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")") && --d == 0)
            return i;
    }
    return int(v.size());
}

// Sources of a FROM clause [from, end), in written order. `full`: a FULL join was met (either
// side may be Null).
bool isJoinTok(const Tok& t) { return isKw(t, "JOIN") || isKw(t, "LEFT JOIN"); }
// One pass with a few flags instead of a full parser: expect tells whether a name would be a
// source, onDepth marks a join condition whose names are skipped, and pending and nullGroup work
// out which sources an outer join can fill with Null. The sources copy their names, but def comes
// from the schema lookup.
std::vector<Source> parseSources(std::vector<Tok>& v, int from, int end, const SchemaLookup& schema, bool* full)
{
    Toks tk{v};
    std::vector<Source> out;
    bool expect = true;
    int depth = 0;
    int onDepth = -1; // inside a join condition opened at this depth
    std::vector<char> nullGroup{0}; // per parenthesis: every source inside it is nullable
    bool pending = false;           // the next source or group is the nullable side of a join
    // The bottom entry is never removed, so nullGroup.back() stays valid even with a surplus
    // closing parenthesis.
    auto pop = [&] {
        if (nullGroup.size() > 1)
            nullGroup.pop_back();
    };
    for (int i = tk.next(from - 1); i < end; i = tk.next(i)) {
        Tok& t = v[i];
        if (isP(t, ")")) {
            --depth;
            pop();
            // In "(A INNER JOIN B ON A.x = B.x) ..." the condition opened at depth 1; the
            // parenthesis that brings depth to 0 ends it together with its group.
            if (onDepth >= 0 && depth < onDepth)
                onDepth = -1;
            continue;
        }
        if (isKw(t, "ON")) {
            onDepth = depth;
            expect = false;
            continue;
        }
        // Column names in a condition must not become sources. A JOIN word, or a comma at the
        // condition's own depth, ends it, and that token then goes on through the tests below.
        // Parentheses are still counted so that depth and nullGroup stay in step.
        if (onDepth >= 0) {
            if (isP(t, "(")) {
                ++depth;
                nullGroup.push_back(nullGroup.back());
            }
            if (isJoinTok(t) || (isP(t, ",") && depth == onDepth))
                onDepth = -1;
            else
                continue;
        }
        if (isKw(t, "LEFT") || isKw(t, "LEFT JOIN") || isKw(t, "RIGHT") || isKw(t, "FULL")) {
            pending = true;
            // In such a join the sources on the left can be Null too, and they are already in the
            // list, so the caller is told through the flag. The caller may pass a null pointer
            // when it does not need this.
            if (full && !isKw(t, "LEFT") && !isKw(t, "LEFT JOIN"))
                *full = true;
        }
        if (isP(t, "(")) {
            int j = tk.next(i);
            if (j < end && isKw(v[j], "SELECT")) {
                // A sub-query is stepped over as a whole so that its own tables do not join the
                // outer list. It is recorded with an alias at most and without a table name or
                // definition, so its columns cannot be resolved.
                int close = matchingParen(v, i);
                Source s;
                int a = tk.next(close);
                if (a < end && isKw(v[a], "AS"))
                    a = tk.next(a);
                if (a < end && isName(v[a]) && !isJoinKw(v[a])) {
                    s.alias = v[a].s;
                    i = a;
                } else
                    i = close;
                s.nullable = nullGroup.back() || pending;
                pending = false;
                out.push_back(s);
                expect = false;
                continue;
            }
            ++depth;
            // A group is nullable when the join in front of it makes it so or when the enclosing
            // group already is; the sources inside inherit this through nullGroup.back().
            nullGroup.push_back(nullGroup.back() || pending);
            pending = false;
            expect = true;
            continue;
        }
        if (isP(t, ",") || isJoinTok(t)) {
            expect = true;
            continue;
        }
        // A quoted name is accepted even when it is spelled like a keyword; an unquoted one is
        // not.
        if (expect && isName(t) && !(t.t == T::Ident && isJoinKw(t))) {
            Source s;
            s.table = t.s;
            s.alias = t.s;
            // Remembered because PostgreSQL treats quoted and unquoted names differently;
            // lockStatement uses it to write the alias.
            s.quotedAlias = t.t == T::QIdent;
            int a = tk.next(i);
            if (a < end && isP(v[a], ".")) { // schema-qualified: keep it simple, take the last part
                int b = tk.next(a);
                if (b < end && isName(v[b])) {
                    s.table = s.alias = v[b].s;
                    s.quotedAlias = v[b].t == T::QIdent;
                    i = b;
                    a = tk.next(i);
                }
            }
            if (a < end && isKw(v[a], "AS"))
                a = tk.next(a);
            if (a < end && isName(v[a]) && !(v[a].t == T::Ident && isJoinKw(v[a]))) {
                s.alias = v[a].s;
                s.quotedAlias = v[a].t == T::QIdent;
                i = a;
            }
            // The lookup may be left out altogether. A source without a definition still takes its
            // place in the list, but its columns cannot be resolved and its star cannot be
            // expanded.
            if (schema)
                s.def = schema(s.table);
            s.nullable = nullGroup.back() || pending;
            pending = false;
            out.push_back(s);
            expect = false;
        }
    }
    return out;
}

// Two passes, so that an alias wins over a table of the same name. The pointer leads into src and
// lasts as long as that vector is left unchanged.
const Source* findSource(const std::vector<Source>& src, const QString& name)
{
    for (const Source& s : src)
        if (s.alias.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    for (const Source& s : src)
        if (s.table.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Resolves a column reference (qualifier may be empty) to its source and column.
bool resolveColumn(const std::vector<Source>& src, const QString& qual, const QString& col, const Source*& s,
                   const ColumnDef*& c)
{
    // With a qualifier, s may already be set when the result is false, so callers must look at s
    // and c just after a true result.
    if (!qual.isEmpty()) {
        s = findSource(src, qual);
        if (!s || !s->def)
            return false;
        int k = s->def->indexOf(col);
        if (k < 0)
            return false;
        c = &s->def->columns[k];
        return true;
    }
    // Without a qualifier the first source in FROM order that has the column is taken. Sources
    // without a definition are passed over.
    for (const Source& x : src) {
        if (!x.def)
            continue;
        int k = x.def->indexOf(col);
        if (k >= 0) {
            s = &x;
            c = &x.def->columns[k];
            return true;
        }
    }
    return false;
}

// A column reference spanning [a, b] (inclusive, no blanks at the ends): "col" or "q.col".
bool columnRef(const std::vector<Tok>& v, int a, int b, QString& qual, QString& col)
{
    Toks tk{const_cast<std::vector<Tok>&>(v)};
    // By now mapped functions carry a jet_ prefix, so a lone unquoted jet_ word is not treated as
    // a column.
    if (a == b && isName(v[a]) && !(v[a].t == T::Ident && v[a].s.startsWith(u"jet_"))) {
        qual.clear();
        col = v[a].s;
        return true;
    }
    int m = tk.next(a);
    // When nothing follows the first name, e is set past b and the test below fails. A name of
    // three parts fails as well, since e is then not the last token.
    int e = m <= b ? tk.next(m) : b + 1;
    if (isName(v[a]) && m <= b && isP(v[m], ".") && e == b && isName(v[b])) {
        qual = v[a].s;
        col = v[b].s;
        return true;
    }
    return false;
}

struct SelectInfo {
    int selectAt = -1, listFrom = -1, fromAt = -1, clauseEnd = -1;
};

// Splits [from, to) at top-level commas into trimmed ranges [a, b] (inclusive).
std::vector<std::pair<int, int>> splitList(const std::vector<Tok>& v, int from, int to)
{
    // Commas inside parentheses do not split: "a, f(b, c)" gives two items. A range with nothing
    // but blanks is left out, so an empty list gives an empty result.
    std::vector<std::pair<int, int>> items;
    int d = 0, start = from;
    auto push = [&](int s, int e) {
        while (s < e && v[s].t == T::Ws)
            ++s;
        while (e > s && v[e - 1].t == T::Ws)
            --e;
        if (e > s)
            items.emplace_back(s, e - 1);
    };
    for (int i = from; i < to; ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && isP(v[i], ",")) {
            push(start, i);
            start = i + 1;
        }
    }
    push(start, to);
    return items;
}

// Rebuilds the select as head, new column list and tail, and fills tr with the result columns.
// Positions in v taken before the call no longer hold afterwards, apart from those in the
// unchanged head.
void translateSelect(std::vector<Tok>& v, const SchemaLookup& schema, Translation& tr)
{
    Toks tk{v};
    int sel = tk.next(-1);
    // top-level FROM and end of the FROM clause
    int fromAt = -1, fromEnd = int(v.size());
    int d = 0;
    // Counting depth keeps the FROM of a sub-query in the list from being taken for the outer one.
    // In a union the scan stops at UNION, so the list and the names come from the first select.
    for (int i = sel + 1; i < int(v.size()); ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && fromAt < 0 && isKw(v[i], "FROM"))
            fromAt = i;
        else if (d == 0 && fromAt >= 0 && isClauseKw(v[i])) {
            fromEnd = i;
            break;
        }
    }
    int listFrom = tk.next(sel);
    bool distinct = false;
    // Both words stay in the head of the statement; DISTINCT alone changes how expressions are
    // written further down.
    while (listFrom < int(v.size()) && (isKw(v[listFrom], "DISTINCT") || isKw(v[listFrom], "ALL"))) {
        distinct = distinct || isKw(v[listFrom], "DISTINCT");
        listFrom = tk.next(listFrom);
    }
    int listTo = fromAt >= 0 ? fromAt : int(v.size());
    {
        // cut the list off at a top-level clause when there is no FROM
        int dd = 0;
        for (int i = listFrom; i < listTo; ++i) {
            if (isP(v[i], "("))
                ++dd;
            else if (isP(v[i], ")"))
                --dd;
            else if (dd == 0 && (isClauseKw(v[i]) || isP(v[i], ")"))) {
                listTo = i;
                break;
            }
        }
    }
    std::vector<Source> src;
    if (fromAt >= 0)
        src = parseSources(v, fromAt + 1, fromEnd, schema);

    // Turns false as soon as one star has to stay as written, because cols then lacks the columns
    // behind it.
    bool known = true;
    std::vector<OutColumn> cols;
    std::vector<Tok> newList;
    // Unnamed expressions are called Expr1000, Expr1001 and so on. The number moves on for such
    // expressions alone, not for columns or expressions with a name.
    int exprNo = 1000;
    auto items = splitList(v, listFrom, listTo);
    for (size_t n = 0; n < items.size(); ++n) {
        auto [a, b] = items[n];
        if (n > 0)
            newList.push_back({T::Punct, QStringLiteral(",")}), newList.push_back({T::Ws, QStringLiteral(" ")});
        auto expand = [&](const Source& s) {
            for (const ColumnDef& c : s.def->columns) {
                // The comma between list items is already written when an item starts and ends in
                // a blank. Testing for that blank avoids a second comma, so "x, T.*" gives x,
                // "T"."a", "T"."b".
                if (!newList.empty() && !(newList.back().t == T::Ws))
                    newList.push_back({T::Punct, QStringLiteral(",")}), newList.push_back({T::Ws, QStringLiteral(" ")});
                newList.push_back({T::QIdent, s.alias});
                newList.push_back({T::Punct, QStringLiteral(".")});
                newList.push_back({T::QIdent, c.name});
                cols.push_back({QString(), c.name, s.alias, s.def->name, c.name});
            }
        };
        // "*"
        if (a == b && isP(v[a], "*")) {
            // The bare star is expanded when every source has a definition. With one unknown
            // source it is kept, since a partial expansion would lose that source's columns.
            bool all = !src.empty();
            for (const Source& s : src)
                all = all && s.def;
            if (all) {
                for (const Source& s : src)
                    expand(s);
                continue;
            }
            known = false;
            newList.push_back(v[a]);
            continue;
        }
        // "X.*"
        int m = tk.next(a);
        if (isName(v[a]) && m <= b && isP(v[m], ".") && tk.next(m) == b && isP(v[b], "*")) {
            const Source* s = findSource(src, v[a].s);
            if (s && s->def) {
                expand(*s);
                continue;
            }
            known = false;
            newList.insert(newList.end(), v.begin() + a, v.begin() + b + 1);
            continue;
        }
        // "expr AS name"
        int exprEnd = b;
        QString asName;
        int p = tk.prev(b + 1);
        int pp = tk.prev(p);
        // The name is split off when AS introduces it; exprEnd then points at the last token of
        // the expression itself.
        if (isName(v[p]) && pp >= a && isKw(v[pp], "AS")) {
            asName = v[p].s;
            exprEnd = tk.prev(pp);
        }
        QString qual, col;
        OutColumn oc;
        bool plainColumn = columnRef(v, a, exprEnd, qual, col);
        bool collated = false;
        // Finds a COLLATE written in the statement as well as the single COLLATE JETNOCASE token
        // that collateTextFunctions puts in, so an expression does not get a second one.
        for (int k = a; k <= exprEnd; ++k)
            collated = collated || (v[k].t == T::Ident && v[k].s.startsWith(QLatin1String("COLLATE"), Qt::CaseInsensitive));
        // The collation has to stand before AS: "a + b AS c" becomes "a + b COLLATE JETNOCASE AS
        // c".
        if (distinct && !plainColumn && !collated) {
            // DISTINCT on an expression compares its texts as Jet does
            newList.insert(newList.end(), v.begin() + a, v.begin() + exprEnd + 1);
            newList.push_back({T::Ws, QStringLiteral(" ")});
            newList.push_back({T::Ident, QStringLiteral("COLLATE JETNOCASE")});
            newList.insert(newList.end(), v.begin() + exprEnd + 1, v.begin() + b + 1);
        } else
            newList.insert(newList.end(), v.begin() + a, v.begin() + b + 1);
        if (plainColumn) {
            const Source* s = nullptr;
            const ColumnDef* c = nullptr;
            // A resolved column is reported with the spelling of the schema, whatever the letter
            // case in the query. An unresolved one keeps the written name and qualifier.
            if (resolveColumn(src, qual, col, s, c)) {
                oc = {QString(), asName.isEmpty() ? c->name : asName, s->alias, s->def->name, c->name};
            } else {
                oc.base = asName.isEmpty() ? col : asName;
                oc.alias = qual;
            }
        } else {
            oc.base = asName.isEmpty() ? QStringLiteral("Expr%1").arg(exprNo++) : asName;
        }
        cols.push_back(oc);
    }
    // DAO names: a name that occurs more than once is qualified by its source.
    QHash<QString, int> count;
    for (const OutColumn& c : cols)
        ++count[c.base.toLower()];
    // A.id and B.id are reported as "A.id" and "B.id", while a single id stays "id". Letter case
    // does not make names differ, and an expression has no source, so it keeps its plain name even
    // when that occurs twice.
    for (OutColumn& c : cols)
        c.name = (count.value(c.base.toLower()) > 1 && !c.alias.isEmpty()) ? c.alias + u'.' + c.base : c.base;

    // ORDER BY / GROUP BY on expressions compare texts as Jet does.
    std::vector<Tok> tail(v.begin() + listTo, v.end());
    {
        std::vector<Tok> t2;
        int dd = 0;
        for (int i = 0; i < int(tail.size()); ++i) {
            t2.push_back(tail[i]);
            if (isP(tail[i], "("))
                ++dd;
            else if (isP(tail[i], ")"))
                --dd;
            // Looks for BY outside parentheses and then checks the word before it, so just the
            // outer ORDER BY and GROUP BY lists are changed.
            if (dd != 0 || !(isKw(tail[i], "BY")))
                continue;
            Toks tt{tail};
            int pv = tt.prev(i);
            if (pv < 0 || !(isKw(tail[pv], "ORDER") || isKw(tail[pv], "GROUP")))
                continue;
            int end = i + 1, d3 = 0;
            // A list ends at the next clause word or at a parenthesis it did not open. In "GROUP
            // BY a ORDER BY b" the first list stops at ORDER, and the outer loop then finds the
            // second one.
            for (; end < int(tail.size()); ++end) {
                if (isP(tail[end], "("))
                    ++d3;
                else if (isP(tail[end], ")")) {
                    if (--d3 < 0)
                        break;
                } else if (d3 == 0 && (isClauseKw(tail[end]) && !isKw(tail[end], "BY")))
                    break;
            }
            auto terms = splitList(tail, i + 1, end);
            int cursor = i + 1;
            for (auto [a, b] : terms) {
                // splitList leaves out commas and blanks, so cursor copies what lies between the
                // terms.
                for (; cursor < a; ++cursor)
                    t2.push_back(tail[cursor]);
                int e = b;
                // The direction must stay last: "a + b DESC" becomes "a + b COLLATE JETNOCASE
                // DESC". So e is moved back to the end of the expression.
                if (isKw(tail[e], "ASC") || isKw(tail[e], "DESC"))
                    e = tt.prev(e);
                QString q, c;
                // A plain column keeps the collation it was declared with, and a bare number names
                // a result column by position; neither gets a COLLATE.
                bool plain = (e >= a && columnRef(tail, a, e, q, c)) || (a == e && tail[a].t == T::Num);
                bool hasCollate = false;
                for (int k = a; k <= b; ++k)
                    hasCollate = hasCollate || (tail[k].t == T::Ident && tail[k].s.startsWith(QLatin1String("COLLATE"), Qt::CaseInsensitive));
                for (int k = a; k <= e; ++k)
                    t2.push_back(tail[k]);
                if (!plain && !hasCollate)
                    t2.push_back({T::Ws, QStringLiteral(" ")}), t2.push_back({T::Ident, QStringLiteral("COLLATE JETNOCASE")});
                for (int k = e + 1; k <= b; ++k)
                    t2.push_back(tail[k]);
                cursor = b + 1;
            }
            for (; cursor < end; ++cursor)
                t2.push_back(tail[cursor]);
            i = end - 1;
        }
        tail.swap(t2);
    }
    std::vector<Tok> res(v.begin(), v.begin() + listFrom);
    res.insert(res.end(), newList.begin(), newList.end());
    // The list items were trimmed, so without this blank the last column would run into FROM as
    // one word.
    if (!tail.empty() && tail.front().t != T::Ws)
        res.push_back({T::Ws, QStringLiteral(" ")});
    res.insert(res.end(), tail.begin(), tail.end());
    v.swap(res);
    tr.columnsKnown = known;
    tr.columns = std::move(cols);
}

// "col LIKE 'abc*'" on a case-insensitive text column also gets a range on the prefix, so that an
// index on the column can be used.
void addLikeRanges(std::vector<Tok>& v, const std::vector<Source>& src)
{
    // For a column Name the condition becomes (Name LIKE 'abc*' AND Name>='abc' AND Name<'abc'
    // followed by the highest code point). Conditions that do not fit the checks below are simply
    // left as written, as the range is an extra and not needed for the result.
    Toks tk{v};
    std::vector<Tok> out;
    int lastCopied = 0;
    for (int i = 0; i < int(v.size()); ++i) {
        if (!isKw(v[i], "LIKE"))
            continue;
        int s = tk.next(i);
        // The prefix must be known now, so a parameter or a column as pattern gets no range.
        if (s >= int(v.size()) || v[s].t != T::Str)
            continue;
        int after = tk.next(s);
        if (after < int(v.size())) {
            const Tok& t = v[after];
            // The literal has to be the whole right side of LIKE. If anything else follows it,
            // such as ESCAPE or an operator, the prefix cannot be read off the literal alone.
            if (!(isKw(t, "AND") || isKw(t, "OR") || isP(t, ")") || isClauseKw(t)))
                continue;
        }
        int b = tk.prev(i);
        // For NOT LIKE the range would keep just the rows that the condition is meant to leave
        // out.
        if (b < 0 || !isName(v[b]) || isKw(v[b], "NOT"))
            continue;
        int a = b;
        int dot = tk.prev(b);
        if (dot >= 0 && isP(v[dot], ".")) {
            a = tk.prev(dot);
            if (a < 0 || !isName(v[a]))
                continue;
        }
        int before = tk.prev(a);
        if (before >= 0) {
            const Tok& t = v[before];
            // The column has to be the whole left side: in "a + b LIKE 'x*'" wrapping b alone
            // would change the meaning. A NOT in front is fine, because the added parentheses put
            // it before the whole conjunction.
            if (!(isKw(t, "WHERE") || isKw(t, "AND") || isKw(t, "OR") || isKw(t, "ON") || isKw(t, "HAVING")
                  || isKw(t, "NOT") || isP(t, "(")))
                continue;
        }
        if (a < lastCopied)
            continue;
        QString qual, col;
        if (!columnRef(v, a, b, qual, col))
            continue;
        const Source* so = nullptr;
        const ColumnDef* cd = nullptr;
        // A range on a case-sensitive column would cut off rows that match LIKE in another letter
        // case.
        if (!resolveColumn(src, qual, col, so, cd) || !cd->noCase)
            continue;
        const QString& pat = v[s].s;
        qsizetype cut = 0;
        // The prefix ends at the first Jet wildcard: 'ab?d*' gives ab, and '*abc' gives nothing,
        // so no range is added.
        while (cut < pat.size() && pat[cut] != u'*' && pat[cut] != u'?' && pat[cut] != u'#' && pat[cut] != u'[')
            ++cut;
        if (cut == 0)
            continue;
        QString prefix = pat.left(cut);
        out.insert(out.end(), v.begin() + lastCopied, v.begin() + a);
        std::vector<Tok> ref(v.begin() + a, v.begin() + b + 1);
        out.push_back({T::Punct, QStringLiteral("(")});
        // The LIKE itself is kept, since the range narrows the rows but does not check what
        // follows the prefix.
        out.insert(out.end(), v.begin() + a, v.begin() + s + 1);
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.push_back({T::Ident, QStringLiteral("AND")});
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.insert(out.end(), ref.begin(), ref.end());
        out.push_back({T::Punct, QStringLiteral(">=")});
        out.push_back({T::Str, prefix});
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.push_back({T::Ident, QStringLiteral("AND")});
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.insert(out.end(), ref.begin(), ref.end());
        out.push_back({T::Punct, QStringLiteral("<")});
        // This surrogate pair is U+10FFFF, the last Unicode code point, so the bound lies behind
        // texts that go on with an ordinary character after the prefix.
        out.push_back({T::Str, prefix + QChar(0xDBFF) + QChar(0xDFFF)});
        out.push_back({T::Punct, QStringLiteral(")")});
        lastCopied = s + 1;
    }
    if (lastCopied == 0)
        return;
    out.insert(out.end(), v.begin() + lastCopied, v.end());
    v.swap(out);
}

// The first keyword kw of [from, end) outside parentheses, else -1.
int topLevelKw(const std::vector<Tok>& v, int from, int end, const char* kw)
{
    for (int i = from, d = 0; i < end; ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && isKw(v[i], kw))
            return i;
    }
    return -1;
}

// UPDATE T SET T.a = … → SET a = … (SQLite takes no qualified names there).
void stripSetQualifiers(std::vector<Tok>& v)
{
    Toks tk{v};
    const int set = topLevelKw(v, 0, int(v.size()), "SET");
    if (set < 0)
        return;
    // Tokens are marked first and removed at the end, so that positions stay valid during the
    // scan.
    std::vector<bool> drop(v.size(), false);
    int i = tk.next(set);
    int d = 0;
    bool atStart = true;
    for (; i < int(v.size()); i = tk.next(i)) {
        if (d == 0 && isKw(v[i], "WHERE"))
            break;
        if (atStart) {
            // A qualifier goes when it stands at the start of an assignment and an equals sign
            // follows the column: "SET T.a = T.b + 1, T.c = 2" becomes "SET a = T.b + 1, c = 2".
            // Qualifiers on the right side stay.
            int dot = tk.next(i), col = tk.next(dot), eq = tk.next(col);
            if (isName(v[i]) && dot < int(v.size()) && isP(v[dot], ".") && col < int(v.size()) && isName(v[col])
                && eq < int(v.size()) && isP(v[eq], "=")) {
                for (int k = i; k < col; ++k)
                    drop[k] = true;
            }
            atStart = false;
        }
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && isP(v[i], ","))
            atStart = true;
    }
    std::vector<Tok> out;
    for (size_t k = 0; k < v.size(); ++k)
        if (!drop[k])
            out.push_back(v[k]);
    v.swap(out);
}

// Takes the table behind the first occurrence of the keyword, with its alias, as a list of one
// source for addLikeRanges. The list is empty when no name follows, and then no column resolves.
std::vector<Source> targetSource(std::vector<Tok>& v, const char* afterKw, const SchemaLookup& schema)
{
    Toks tk{v};
    for (int i = 0; i < int(v.size()); ++i)
        if (isKw(v[i], afterKw)) {
            int t = tk.next(i);
            if (t < int(v.size()) && isName(v[t])) {
                Source s;
                s.table = s.alias = v[t].s;
                int a = tk.next(t);
                if (a < int(v.size()) && isKw(v[a], "AS"))
                    a = tk.next(a);
                if (a < int(v.size()) && isName(v[a]) && !isKw(v[a], "SET") && !isKw(v[a], "WHERE"))
                    s.alias = v[a].s;
                if (schema)
                    s.def = schema(s.table);
                return {s};
            }
            break;
        }
    return {};
}

// Tells where an operand of "&" ends. Arithmetic operators are missing on purpose because they
// bind tighter: "a + b & c = d" is read as jet_cat(a + b, c) = d.
bool isConcatBoundary(const Tok& t)
{
    if (t.t == T::Punct) {
        static const char* ops[] = {",", ";", "=", "<>", "<", ">", "<=", ">=", "!=", "=="};
        for (const char* o : ops)
            if (t.s == QLatin1String(o))
                return true;
        return false;
    }
    if (t.t != T::Ident)
        return false;
    static const char* kws[] = {"AND", "OR",   "NOT",   "LIKE",  "IS",    "IN",     "BETWEEN", "WHEN",
                                "THEN", "ELSE", "END",   "CASE",  "SELECT", "FROM",  "WHERE",   "ON",
                                "SET",  "AS",   "ORDER", "GROUP", "BY",    "HAVING", "DISTINCT", "VALUES",
                                "ASC",  "DESC", "UNION", "LIMIT", "ALL",   "ESCAPE"};
    for (const char* k : kws)
        if (isKw(t, k))
            return true;
    return false;
}

// Jet's "&" joins texts and takes Null for an empty text: a & b & c → jet_cat(a, b, c).
void rewriteConcat(std::vector<Tok>& v)
{
    // Each round replaces the first "&" with its whole chain at that level. Chains inside
    // parentheses are copied into the arguments and found in a later round; every round removes at
    // least one "&", so the loop ends.
    for (;;) {
        int k = -1;
        for (int i = 0; i < int(v.size()); ++i)
            if (isP(v[i], "&")) {
                k = i;
                break;
            }
        if (k < 0)
            return;
        // left end of the first operand
        int L = k - 1, depth = 0;
        // Walks left over balanced groups and stops at a boundary or at a parenthesis that was
        // opened before the chain; the step after the loop moves back onto the operand.
        for (; L >= 0; --L) {
            const Tok& t = v[L];
            if (isP(t, ")"))
                ++depth;
            else if (isP(t, "(")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && isConcatBoundary(t))
                break;
        }
        ++L;
        // the operands up to the right end of the chain
        std::vector<std::pair<int, int>> ops;
        int start = L, R = k;
        depth = 0;
        // Starts on the first "&" itself, so the first operand closes at once as the range from L
        // to k.
        for (; R < int(v.size()); ++R) {
            const Tok& t = v[R];
            if (isP(t, "("))
                ++depth;
            else if (isP(t, ")")) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && isP(t, "&")) {
                ops.emplace_back(start, R);
                start = R + 1;
            } else if (depth == 0 && isConcatBoundary(t))
                break;
        }
        ops.emplace_back(start, R);
        std::vector<Tok> call;
        call.push_back({T::Ident, QStringLiteral("jet_cat")});
        call.push_back({T::Punct, QStringLiteral("(")});
        for (size_t n = 0; n < ops.size(); ++n) {
            int a = ops[n].first, b = ops[n].second;
            while (a < b && v[a].t == T::Ws)
                ++a;
            while (b > a && v[b - 1].t == T::Ws)
                --b;
            // A missing operand, as in "a & " or "a & & b", is refused here, before a call with an
            // empty argument can be built.
            if (a == b)
                syntaxError(QStringLiteral("&"));
            if (n > 0) {
                call.push_back({T::Punct, QStringLiteral(",")});
                call.push_back({T::Ws, QStringLiteral(" ")});
            }
            call.insert(call.end(), v.begin() + a, v.begin() + b);
        }
        call.push_back({T::Punct, QStringLiteral(")")});
        // keep the blanks around the chain
        int a = L, b = R;
        while (a < b && v[a].t == T::Ws)
            ++a;
        while (b > a && v[b - 1].t == T::Ws)
            --b;
        v.erase(v.begin() + a, v.begin() + b);
        v.insert(v.begin() + a, call.begin(), call.end());
    }
}

// The result of a text function compares as Jet compares texts: "(f(…) COLLATE JETNOCASE)", so that
// =, ORDER BY, GROUP BY and DISTINCT on it ignore letter case like the columns do.
void collateTextFunctions(std::vector<Tok>& v)
{
    // The names are those left after rewriteTokens and rewriteConcat, so this has to run after
    // both. Iif and jet_nz may give numbers too; a collation has no effect on comparing those.
    static const char* textFuncs[] = {"jet_cat", "jet_left", "jet_right", "jet_mid",  "jet_ucase", "jet_lcase", "trim",
                                      "ltrim",    "rtrim",     "jet_cstr", "jet_format", "jet_nz",   "iif",
                                      "replace",  "substr"};
    Toks tk{v};
    std::vector<int> openAt, closeAt;
    for (int i = 0; i < int(v.size()); ++i) {
        if (v[i].t != T::Ident)
            continue;
        bool text = false;
        for (const char* f : textFuncs)
            text = text || v[i].s.compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
        if (!text)
            continue;
        // Without a parenthesis the word is a column that happens to be called like a function,
        // and after a dot it belongs to a qualifier.
        int p = tk.next(i);
        if (p >= int(v.size()) || !isP(v[p], "("))
            continue;
        int pv = tk.prev(i);
        if (pv >= 0 && isP(v[pv], "."))
            continue;
        openAt.push_back(i);
        closeAt.push_back(matchingParen(v, p));
    }
    if (openAt.empty())
        return;
    // Counts what to insert at each original position, so nested calls need no shifting of
    // indexes. For example jet_left(trim(x), 2) becomes (jet_left((trim(x) COLLATE JETNOCASE), 2)
    // COLLATE JETNOCASE).
    std::vector<int> opens(v.size() + 1, 0), closes(v.size() + 1, 0);
    for (size_t k = 0; k < openAt.size(); ++k) {
        ++opens[openAt[k]];
        // matchingParen gives the size of v for an unclosed call; the minimum keeps the position
        // on the last token.
        ++closes[std::min<int>(closeAt[k], int(v.size()) - 1)];
    }
    std::vector<Tok> out;
    out.reserve(v.size() + openAt.size() * 4);
    for (int i = 0; i < int(v.size()); ++i) {
        for (int k = 0; k < opens[i]; ++k)
            out.push_back({T::Punct, QStringLiteral("(")});
        out.push_back(v[i]);
        for (int k = 0; k < closes[i]; ++k) {
            out.push_back({T::Ws, QStringLiteral(" ")});
            out.push_back({T::Ident, QStringLiteral("COLLATE JETNOCASE")});
            out.push_back({T::Punct, QStringLiteral(")")});
        }
    }
    v.swap(out);
}

// ---- RIGHT JOIN → LEFT JOIN --------------------------------------------------------------------
// SQLite runs a RIGHT JOIN by reading its whole right operand before the WHERE condition applies,
// which on a large file takes minutes; "A RIGHT JOIN B ON c" is the same as "B LEFT JOIN A ON c".

using Toks_ = std::vector<Tok>;

// Says that a FROM clause does not fit the simple grammar below. It carries no data, and
// rewriteRightJoins catches it for each clause and leaves that clause unchanged.
struct JoinParseError {};

// Stops at end at the latest, so callers compare the result with end before reading the token.
int skipWs(const Toks_& v, int i, int end)
{
    while (i < end && v[i].t == T::Ws)
        ++i;
    return i;
}

// Declared ahead because parseJoinOperand and rewriteJoinLevel call each other for joins in
// parentheses.
Toks_ rewriteJoinLevel(const Toks_& v, int a, int b);

void trimInto(Toks_& out, const Toks_& v, int a, int b)
{
    while (a < b && v[a].t == T::Ws)
        ++a;
    while (b > a && v[b - 1].t == T::Ws)
        --b;
    out.insert(out.end(), v.begin() + a, v.begin() + b);
}

bool isJoinStart(const Tok& t)
{
    static const char* kws[] = {"INNER", "LEFT", "RIGHT", "FULL", "CROSS", "JOIN", "NATURAL", "OUTER"};
    for (const char* k : kws)
        if (isKw(t, k))
            return true;
    return false;
}

// One operand of a join: a table with its alias, a join in parentheses, or a sub-query.
Toks_ parseJoinOperand(const Toks_& v, int& i, int end)
{
    // i is moved past the operand and its alias, ready for the next join word. Blanks are not
    // copied but written anew, one between the name and the alias.
    Toks_ out;
    i = skipWs(v, i, end);
    if (i >= end)
        throw JoinParseError{};
    if (isP(v[i], "(")) {
        int m = matchingParen(v, i);
        if (m >= end)
            throw JoinParseError{};
        int first = skipWs(v, i + 1, m);
        // A sub-query is copied whole. Its own FROM comes later in the text, and rewriteRightJoins
        // works from the last FROM to the first, so it has been dealt with already.
        if (first < m && isKw(v[first], "SELECT")) {
            out.insert(out.end(), v.begin() + i, v.begin() + m + 1);
        } else {
            out.push_back(v[i]);
            Toks_ inner = rewriteJoinLevel(v, i + 1, m);
            out.insert(out.end(), inner.begin(), inner.end());
            out.push_back(v[m]);
        }
        i = m + 1;
    } else if (isName(v[i]) && !isJoinStart(v[i])) {
        out.push_back(v[i]);
        ++i;
        int d = skipWs(v, i, end);
        if (d < end && isP(v[d], ".")) {
            int n = skipWs(v, d + 1, end);
            if (n >= end || !isName(v[n]))
                throw JoinParseError{};
            out.push_back(v[d]);
            out.push_back(v[n]);
            i = n + 1;
        }
    } else
        throw JoinParseError{};
    // an alias
    int k = skipWs(v, i, end);
    if (k < end && isKw(v[k], "AS")) {
        int n = skipWs(v, k + 1, end);
        if (n >= end || !isName(v[n]))
            throw JoinParseError{};
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.push_back(v[k]);
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.push_back(v[n]);
        // ON, a join word or a clause word after the operand belongs to what follows and must not
        // be taken for an alias.
        i = n + 1;
    } else if (k < end && isName(v[k]) && !isJoinStart(v[k]) && !isKw(v[k], "ON") && !isClauseKw(v[k])) {
        out.push_back({T::Ws, QStringLiteral(" ")});
        out.push_back(v[k]);
        i = k + 1;
    }
    return out;
}

Toks_ rewriteJoinLevel(const Toks_& v, int a, int b)
{
    // Joins are read from left to right, with current holding the text built so far; each round
    // adds one operand with its condition. Parsing starts at a and has to use up everything before
    // b, or JoinParseError is thrown.
    int i = a;
    Toks_ current = parseJoinOperand(v, i, b);
    bool currentIsJoin = false;
    const Tok sp{T::Ws, QStringLiteral(" ")};
    for (;;) {
        i = skipWs(v, i, b);
        if (i >= b)
            break;
        Toks_ joinWords;
        bool right = false;
        if (isP(v[i], ",")) {
            joinWords.push_back(v[i]);
            ++i;
        } else {
            // Collects the words up to and including JOIN, such as RIGHT OUTER JOIN. If the run
            // does not end in JOIN, the clause is not understood and is given up.
            while (i < b && (isJoinStart(v[i]) || v[i].t == T::Ws)) {
                if (v[i].t != T::Ws) {
                    right = right || isKw(v[i], "RIGHT");
                    if (!joinWords.empty())
                        joinWords.push_back(sp);
                    joinWords.push_back(v[i]);
                }
                bool join = isKw(v[i], "JOIN");
                ++i;
                if (join)
                    break;
            }
            if (joinWords.empty() || !isKw(joinWords.back(), "JOIN"))
                throw JoinParseError{};
        }
        Toks_ op = parseJoinOperand(v, i, b);
        Toks_ cond;
        int c = skipWs(v, i, b);
        if (c < b && isKw(v[c], "ON")) {
            int depth = 0, e = c;
            // The condition runs to the next join word or comma outside parentheses. A call of
            // Left or Right does not end it, because rewriteTokens has already renamed those to
            // jet_left and jet_right.
            for (; e < b; ++e) {
                if (isP(v[e], "("))
                    ++depth;
                else if (isP(v[e], ")"))
                    --depth;
                else if (depth == 0 && e > c && (isJoinStart(v[e]) || isP(v[e], ",")))
                    break;
            }
            trimInto(cond, v, c, e);
            i = e;
        }
        Toks_ next;
        // The operands change places and the condition stays the same. What stood on the left must
        // remain one unit if it is a join itself: "A JOIN B ON x RIGHT JOIN C ON y" becomes "C
        // LEFT JOIN (A JOIN B ON x) ON y".
        if (right) {
            next = op;
            next.push_back(sp);
            next.push_back({T::Ident, QStringLiteral("LEFT JOIN")});
            next.push_back(sp);
            if (currentIsJoin)
                next.push_back({T::Punct, QStringLiteral("(")});
            next.insert(next.end(), current.begin(), current.end());
            if (currentIsJoin)
                next.push_back({T::Punct, QStringLiteral(")")});
        } else {
            next = current;
            if (!isP(joinWords.front(), ","))
                next.push_back(sp);
            next.insert(next.end(), joinWords.begin(), joinWords.end());
            next.push_back(sp);
            next.insert(next.end(), op.begin(), op.end());
        }
        if (!cond.empty()) {
            next.push_back(sp);
            next.insert(next.end(), cond.begin(), cond.end());
        }
        current.swap(next);
        currentIsJoin = true;
    }
    return current;
}

void rewriteRightJoins(Toks_& v)
{
    // every FROM clause, the last first, so that earlier positions stay valid
    std::vector<int> froms;
    for (int i = 0; i < int(v.size()); ++i)
        if (isKw(v[i], "FROM"))
            froms.push_back(i);
    for (auto it = froms.rbegin(); it != froms.rend(); ++it) {
        int f = *it;
        int depth = 0, end = f + 1;
        bool right = false;
        // Finds the end of this FROM clause: a clause word at its own depth or a parenthesis that
        // closes an enclosing sub-query. RIGHT is looked for at any depth, since a join may stand
        // in parentheses.
        for (; end < int(v.size()); ++end) {
            if (isP(v[end], "("))
                ++depth;
            else if (isP(v[end], ")")) {
                if (--depth < 0)
                    break;
            } else if (depth == 0 && (isClauseKw(v[end]) || isP(v[end], ";")))
                break;
            else if (isKw(v[end], "RIGHT"))
                right = true;
        }
        // A clause without RIGHT is not rebuilt and keeps its written spacing.
        if (!right)
            continue;
        try {
            Toks_ joined = rewriteJoinLevel(v, f + 1, end);
            Toks_ out(v.begin(), v.begin() + f + 1);
            out.push_back({T::Ws, QStringLiteral(" ")});
            out.insert(out.end(), joined.begin(), joined.end());
            // The joined text ends without a blank, so the next clause word needs one in front of
            // it; a closing parenthesis does not.
            if (end < int(v.size()) && !isP(v[end], ")"))
                out.push_back({T::Ws, QStringLiteral(" ")});
            out.insert(out.end(), v.begin() + end, v.end());
            v.swap(out);
        } catch (const JoinParseError&) {
            // left as written: SQLite runs RIGHT JOIN itself
        }
    }
}

// first is the position of the statement's leading word, which is not counted. The second SELECT
// of a union counts as well.
bool hasSubquery(const std::vector<Tok>& v, int first)
{
    for (int i = 0; i < int(v.size()); ++i)
        if (i != first && isKw(v[i], "SELECT"))
            return true;
    return false;
}

} // namespace parse

using namespace parse;

namespace {

// The rows a select reads, as a statement of their own that the engine locks (Translation::lockSql):
// its FROM and WHERE clauses, when the select is no set operation and has no parameter before them.
void lockStatement(std::vector<Tok>& v, const SchemaLookup& schema, Translation& tr)
{
    Toks tk{v};
    const int first = tk.next(-1);
    int fromAt = -1, end = int(v.size()), d = 0;
    // Sets end to the first clause after WHERE, such as GROUP or ORDER, so that the lock statement
    // covers the FROM and WHERE clauses alone. A set operation at the top level has no single set
    // of rows to lock and ends the work with tr unchanged.
    for (int i = first + 1; i < int(v.size()); ++i) {
        if (isP(v[i], "("))
            ++d;
        else if (isP(v[i], ")"))
            --d;
        else if (d == 0 && (isKw(v[i], "UNION") || isKw(v[i], "EXCEPT") || isKw(v[i], "INTERSECT")))
            return;
        else if (d == 0 && fromAt < 0 && isKw(v[i], "FROM"))
            fromAt = i;
        else if (d == 0 && fromAt >= 0 && end == int(v.size()) && isClauseKw(v[i]) && !isKw(v[i], "WHERE"))
            end = i;
    }
    if (fromAt < 0)
        return;
    int params = 0;
    for (int i = 0; i < int(v.size()); ++i)
        if (v[i].t == T::Param) {
            // Parameters are bound by position. One in the select list would not appear in the
            // lock statement and would shift those after it, so no statement is made. Parameters
            // behind the WHERE clause are simply not counted.
            if (i < fromAt)
                return;
            if (i < end)
                ++params;
        }
    const int where = topLevelKw(v, fromAt + 1, end, "WHERE");
    const int fromEnd = where < 0 ? end : where;
    bool full = false;
    const std::vector<Source> src = parseSources(v, fromAt + 1, fromEnd, schema, &full);
    if (full)
        return;
    // the sources whose columns the WHERE clause names: the rows a re-check reads in order to write them
    std::vector<const Source*> picked;
    // Names that are no column of a known source, such as AND or a function name, do not resolve
    // and are skipped. A qualified name is read as a unit, and i moves past its second part so
    // that this is not looked up again on its own.
    for (int i = where < 0 ? end : where + 1; i < end; ++i) {
        if (!isName(v[i]))
            continue;
        QString qual, col = v[i].s;
        if (i + 2 < end && isP(v[i + 1], ".") && isName(v[i + 2])) {
            qual = col;
            col = v[i + 2].s;
            i += 2;
        }
        const Source* s = nullptr;
        const ColumnDef* c = nullptr;
        if (resolveColumn(src, qual, col, s, c))
            picked.push_back(s);
    }
    // PostgreSQL refuses a row lock on the nullable side of an outer join, so such sources are
    // left out, as are sub-queries and tables without a definition.
    for (const Source& s : src)
        if (!s.nullable && !s.table.isEmpty() && s.def)
            tr.lockable.push_back({s.quotedAlias ? quoteName(s.alias.toLower()).toUtf8() : s.alias.toUtf8(), s.def->name,
                                   std::find(picked.begin(), picked.end(), &s) != picked.end()});
    if (tr.lockable.empty())
        return;
    // The selected value does not matter, since the statement is there for the rows that its FROM
    // and WHERE clauses reach. The tokens are a copy, so v stays fit for the main translation.
    std::vector<Tok> lock{{T::Ident, QStringLiteral("SELECT")}, {T::Ws, QStringLiteral(" ")}, {T::Num, QStringLiteral("1")},
                          {T::Ws, QStringLiteral(" ")}};
    lock.insert(lock.end(), v.begin() + fromAt, v.begin() + end);
    while (!lock.empty() && lock.back().t == T::Ws)
        lock.pop_back();
    toPostgres(lock);
    tr.lockSql = emitPostgres(lock).toUtf8();
    tr.lockParams = params;
}

} // namespace

// Runs the steps in a fixed order, as each relies on what the earlier ones left behind: tokens,
// divisions, names and functions, concatenation, collation, then the work for the kind of
// statement, and the text last. Malformed input surfaces as an exception from one of the steps.
Translation Translate(const QString& jetSql, const SchemaLookup& schema, Dialect dialect)
{
    Translation tr;
    const bool pg = dialect != Dialect::Sqlite;
    std::vector<Tok> toks = tokenize(jetSql);
    // Has to see the tokens before rewriteTokens, which turns the integer division sign into "/"
    // and so hides the difference between the two divisions.
    realDivisors(toks, pg);
    if (!pg) // the server refuses a division by zero itself
        wrapDivisors(toks);
    std::vector<Tok> v = rewriteTokens(std::move(toks));
    // Must precede collateTextFunctions, which also wraps the jet_cat calls made here.
    rewriteConcat(v);
    if (!pg) // the server's text functions return citext, which compares as Jet does
        collateTextFunctions(v);
    Toks tk{v};
    // This position is used again further down. It stays valid for a select because
    // translateSelect keeps the tokens before the column list as they are.
    int first = tk.next(-1);
    if (first < int(v.size()) && v[first].t == T::Ident) {
        QString w = v[first].s.toUpper();
        if (w == u"SELECT")
            tr.kind = StatementKind::Select;
        else if (w == u"INSERT")
            tr.kind = StatementKind::Insert;
        else if (w == u"UPDATE")
            tr.kind = StatementKind::Update;
        else if (w == u"DELETE")
            tr.kind = StatementKind::Delete;
        else if (w == u"CREATE" || w == u"ALTER" || w == u"DROP")
            tr.kind = StatementKind::Ddl;
        else if (w == u"ATTACH" || w == u"DETACH")
            // another file would be reached past this database's guards: refused on every connection
            // and engine as the guards refuse a change of the database's structure
            throw osl::Error(3112,
                             QStringLiteral("Нет разрешения на изменение структуры базы данных ('%1 DATABASE').").arg(w));
    }
    switch (tr.kind) {
    case StatementKind::Select: {
        // Comes before the joins are turned round: stars are expanded in the written order of the
        // sources, and swapping the operands first would change the order of the result columns.
        translateSelect(v, schema, tr);
        rewriteRightJoins(v);
        // sources again for the Like ranges (positions moved)
        int fromAt = -1, fromEnd = int(v.size()), d = 0;
        // Both steps above may have changed the number of tokens, so the FROM clause is looked up
        // afresh, again outside parentheses.
        for (int i = 0; i < int(v.size()); ++i) {
            if (isP(v[i], "("))
                ++d;
            else if (isP(v[i], ")"))
                --d;
            else if (d == 0 && fromAt < 0 && isKw(v[i], "FROM"))
                fromAt = i;
            else if (d == 0 && fromAt >= 0 && isClauseKw(v[i])) {
                fromEnd = i;
                break;
            }
        }
        // Column names are resolved against one FROM clause. With a sub-query or a second select,
        // a name could belong to another clause, so the ranges are left out there.
        if (fromAt >= 0 && schema && !pg && !hasSubquery(v, first)) {
            auto src = parseSources(v, fromAt + 1, fromEnd, schema);
            addLikeRanges(v, src);
        }
        if (pg && schema) {
            // Works on a copy, because the same select also goes on to become the statement in
            // tr.sql with the ordering added below.
            std::vector<Tok> u = v;
            if (clientOrder(u, first, fromAt, fromEnd, schema, tr)) {
                toPostgres(u);
                tr.unordered = emitPostgres(u).toUtf8();
            }
            orderByColumns(v, first, fromAt, fromEnd, schema, tr, dialect == Dialect::Postgres);
            addKeyTieBreak(v, first, fromAt, fromEnd, schema);
            lockStatement(v, schema, tr);
        }
        break;
    }
    case StatementKind::Update: {
        // Done before the ranges are added, so that addLikeRanges and the output both work on the
        // final token positions.
        stripSetQualifiers(v);
        if (schema && !pg && !hasSubquery(v, first))
            addLikeRanges(v, targetSource(v, "UPDATE", schema));
        break;
    }
    case StatementKind::Delete:
        if (schema && !pg && !hasSubquery(v, first))
            addLikeRanges(v, targetSource(v, "FROM", schema));
        break;
    default:
        break;
    }
    if (tr.kind == StatementKind::Insert || tr.kind == StatementKind::Update || tr.kind == StatementKind::Delete)
        rewriteRightJoins(v); // in their sub-queries
    if (pg) {
        toPostgres(v);
        tr.sql = emitPostgres(v).toUtf8();
    } else
        tr.sql = emitSql(v).toUtf8();
    return tr;
}

} // namespace dao::jet

namespace dao {

QString TranslateSql(const QString& jetSql)
{
    // The cache is shared by all threads and keyed by the exact text, so a difference in blanks or
    // letter case makes a new entry. No schema is passed here, so the result depends on the text
    // alone and can be reused.
    static std::mutex mutex;
    static QHash<QString, QString> cache;
    // Held during the translation too, so a second caller waits. If Translate throws, the guard
    // releases the mutex and nothing is stored for that text.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.constFind(jetSql);
    if (it != cache.cend())
        return it.value();
    QString out = QString::fromUtf8(jet::Translate(jetSql).sql);
    // Keeps statements with built-in values from filling the memory: once more than 1000 entries
    // are held, the whole cache is emptied before the new one goes in.
    if (cache.size() > 1000)
        cache.clear();
    cache.insert(jetSql, out);
    return out;
}

} // namespace dao
