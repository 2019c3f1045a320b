// The PostgreSQL engine: the statements the layer writes and the schema in the server's dialect.
#include "platform/dao/Clock.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QRegularExpression>
#include <libpq-fe.h>

namespace dao::pg {

// ---- statements the layer writes -------------------------------------------------------------------

QByteArray Generated(const QByteArray& sql)
{
    // Rewrites the statement in one pass over its bytes, copying quoted stretches as units so that
    // a question mark inside a name or a text is not taken for a parameter. For example, WHERE
    // "Id" = ? AND "Note" = 'why?' becomes WHERE "id" = $1 AND "note" = 'why?'.
    QByteArray out;
    // Each parameter mark grows by at least one byte, so a few spare bytes usually save a
    // reallocation. A statement with more parameters still works, the buffer just grows.
    out.reserve(sql.size() + 8);
    int param = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        char ch = sql[i];
        if (ch == '"') {
            qsizetype j = i + 1;
            QByteArray name;
            for (; j < sql.size(); ++j) {
                if (sql[j] == '"') {
                    // A doubled quote is an escaped quote within the name. It is copied doubled
                    // and both bytes are skipped, otherwise the second one would be read as the
                    // end of the name.
                    if (j + 1 < sql.size() && sql[j + 1] == '"') {
                        name += "\"\"";
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql[j];
            }
            // PostgreSQL keeps the case of quoted names, and pgName creates the schema's names in
            // lower case, so a quoted name has to be lowered here to be found. The conversion goes
            // through QString because lowering the raw bytes would miss letters outside ASCII. A
            // name without its closing quote gets one here and ends the scan.
            out += '"' + QString::fromUtf8(name).toLower().toUtf8() + '"';
            i = j;
        } else if (ch == '\'') {
            // Finds the quote that really ends the literal: a quote followed by another is an
            // escaped one, and the search resumes after the pair. With 'a''b' the first hit is at
            // offset 2, offset 3 is a quote too, so the search goes on from 4 and ends at 5.
            qsizetype j = sql.indexOf('\'', i + 1);
            while (j > 0 && j + 1 < sql.size() && sql[j + 1] == '\'')
                j = sql.indexOf('\'', j + 2);
            // With no closing quote the rest of the statement is copied unchanged, which leaves
            // the syntax error for the server to report.
            if (j < 0)
                j = sql.size() - 1;
            out += sql.mid(i, j - i + 1);
            // Stands on the closing quote, and the loop's own increment steps past it.
            i = j;
        } else if (ch == '?') {
            // The server numbers its parameters from 1 in order of appearance, so values must be
            // bound in the order of the question marks.
            out += '$' + QByteArray::number(++param);
        } else
            out += ch;
    }
    return out;
}

// ---- schema --------------------------------------------------------------------------------------------

namespace {

// Strips one pair of quoting marks by looking at the opening one alone; the last character is
// dropped unchecked, so a quoted name must come with its closing mark. An unquoted name comes back
// trimmed and otherwise unchanged, its letter case kept.
QString bare(QString n)
{
    n = n.trimmed();
    if (n.startsWith(u'"') || n.startsWith(u'[') || n.startsWith(u'`'))
        n = n.mid(1, n.size() - 2);
    return n;
}

// Every name the schema creates through here is lower case and quoted, the same form Generated
// gives to quoted names in statements. Change the case rule in both places or in neither: [Order
// Lines] is created as "order lines", and a statement naming "Order Lines" is lowered to match.
QString pgName(const QString& n) { return u'"' + bare(n).toLower().replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// Needed wherever a value goes into a statement that cannot take parameters, such as COMMENT ON or
// CREATE FUNCTION. Quotes within the text are doubled.
QString literal(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

} // namespace

// Translates one schema statement into the list of server statements that replace it, to be run in
// the order given. A CREATE INDEX gives one, a CREATE TABLE gives several, a text of nothing but
// comments gives an empty list, and whatever matches neither pattern is passed on as it stands.
QStringList SchemaStatement(const QString& text)
{
    // without comment lines and the end mark
    QString stmt;
    // Drops lines that are comments as a whole. A comment behind code on the same line stays, and
    // the line breaks are kept so that it still ends where it did.
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            stmt += line + u'\n';
    stmt = stmt.trimmed();
    // Callers run each result as a statement of its own, so one closing semicolon is taken off
    // before the patterns are tried.
    if (stmt.endsWith(u';'))
        stmt.chop(1);
    if (stmt.isEmpty())
        return {};
    // Captures the table name and everything up to the last closing parenthesis, so sizes such as
    // TEXT(50) stay inside the body. TEMP and IF NOT EXISTS are accepted but not carried into the
    // result: running it where the table exists is an error. A clause after the last parenthesis
    // makes the match fail, and the statement is then passed on untranslated.
    static const QRegularExpression createRe(
        QStringLiteral(R"(^\s*CREATE\s+(?:TEMP\w*\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?("[^"]+"|\[[^\]]+\]|\w+)\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Captures, in this order, the UNIQUE word if present, the index name, the table name and the
    // column list. The code below reads them by number, so a new group must not shift them.
    static const QRegularExpression indexRe(
        QStringLiteral(R"(^\s*CREATE\s+(UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?("[^"]+"|\[[^\]]+\]|\w+)\s+ON\s+("[^"]+"|\[[^\]]+\]|\w+)\s*\((.*)\)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Splits a column definition into name, type word, an optional size of one whole number, and
    // the remainder with defaults and constraints. A definition without a type word does not match
    // and is handled like a table constraint.
    static const QRegularExpression colRe(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+(\w+)\s*(?:\(\s*(\d+)\s*\))?(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    // Collation clauses of the source dialect are removed because the server does not know their
    // names. Ignoring letter case is the job of the citext column type instead.
    static const QRegularExpression collateRe(QStringLiteral(R"(\s*COLLATE\s+\w+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoRe(QStringLiteral(R"(PRIMARY\s+KEY\s+AUTOINCREMENT)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression counterRe(QStringLiteral(R"(^(COUNTER|AUTOINCREMENT)$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boolDefault(QStringLiteral(R"(DEFAULT\s+(TRUE|FALSE|YES|NO)\b)"), QRegularExpression::CaseInsensitiveOption);
    // Table constraints can look like columns: PRIMARY KEY (a, b) matches colRe with PRIMARY as
    // the name and KEY as the type. This list is what tells them apart.
    static const QRegularExpression keywordRe(QStringLiteral(R"(^(CONSTRAINT|PRIMARY|UNIQUE|CHECK|FOREIGN)$)"), QRegularExpression::CaseInsensitiveOption);

    auto im = indexRe.match(stmt);
    if (im.hasMatch()) {
        QStringList cols;
        // Each column is cut at its first blank into a name and the rest, which keeps its leading
        // blank so the two can be joined again. "Name" COLLATE NOCASE DESC becomes "name" DESC.
        for (const QString& c : detail::SplitTopLevel(im.captured(4))) {
            QString t = c.trimmed();
            qsizetype sp = t.indexOf(u' ');
            QString name = sp < 0 ? t : t.left(sp);
            QString rest = sp < 0 ? QString() : t.mid(sp);
            rest.remove(collateRe);
            cols << pgName(name) + rest;
        }
        // All values go in with a single arg call, so a percent sign and digit within a name are
        // not taken for a later placeholder.
        return {QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(im.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE "), pgName(im.captured(2)),
                         pgName(im.captured(3)), cols.join(QStringLiteral(", ")))};
    }
    auto cm = createRe.match(stmt);
    // Anything else, an INSERT for instance, goes to the server as written, less its comment lines
    // and end mark.
    if (!cm.hasMatch())
        return {stmt};
    // Two spellings are kept side by side: the source's own for the comments on the table and its
    // columns, and the quoted lower-case one for the statements themselves.
    const QString table = bare(cm.captured(1));
    const QString ptable = pgName(table);
    QStringList defs, after;
    QStringList before;
    // The server's name is in lower case, so the comment is where the table's original spelling
    // survives.
    after << QStringLiteral("COMMENT ON TABLE %1 IS %2").arg(ptable, literal(table));
    for (const QString& def : detail::SplitTopLevel(cm.captured(2))) {
        auto m = colRe.match(def);
        // Table constraints, and definitions that do not parse as columns, keep their text apart
        // from the collation. They get no column comment.
        if (!m.hasMatch() || keywordRe.match(bare(m.captured(1))).hasMatch()) {
            QString d = def;
            d.remove(collateRe);
            defs << d.trimmed();
            continue;
        }
        const QString col = bare(m.captured(1));
        const QString pcol = pgName(col);
        // Upper case here lets the comparisons below be plain ones, however the schema spells its
        // types.
        QString type = m.captured(2).toUpper();
        const QString size = m.captured(3);
        QString rest = m.captured(4);
        rest.remove(collateRe);
        rest.replace(boolDefault, QStringLiteral("DEFAULT %1"));
        rest = rest.trimmed();
        {
            // DEFAULT True/False as Jet's -1/0
            static const QRegularExpression t(QStringLiteral(R"(DEFAULT\s+(TRUE|YES)\b)"), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression f(QStringLiteral(R"(DEFAULT\s+(FALSE|NO)\b)"), QRegularExpression::CaseInsensitiveOption);
            rest.replace(t, QStringLiteral("DEFAULT -1"));
            rest.replace(f, QStringLiteral("DEFAULT 0"));
        }
        QString decl;
        QString pgType;
        // A counter is declared in one of two ways: by its constraint, as in INTEGER PRIMARY KEY
        // AUTOINCREMENT, or by its type word, COUNTER or AUTOINCREMENT.
        bool counter = autoRe.match(rest).hasMatch() || counterRe.match(type).hasMatch();
        if (type == u"TEXT" || type == u"VARCHAR" || type == u"CHAR" || type == u"NVARCHAR" || type == u"MEMO"
            || type == u"LONGTEXT" || type == u"STRING") {
            // citext compares without regard to letter case, which replaces the removed collation.
            // It takes no length, so the size is written into the kept declaration here and
            // enforced by a CHECK further down.
            pgType = QStringLiteral("citext");
            decl = size.isEmpty() || type == u"MEMO" ? QStringLiteral("TEXT") : QStringLiteral("TEXT(%1)").arg(size);
        } else if (type == u"REAL" || type == u"DOUBLE" || type == u"FLOAT" || type == u"SINGLE" || type == u"CURRENCY"
                   || type == u"NUMERIC" || type == u"DECIMAL") {
            pgType = QStringLiteral("double precision");
            decl = QStringLiteral("REAL");
        } else if (type == u"DATETIME" || type == u"DATE" || type == u"TIME") {
            // Dates are stored as day numbers with the time as the fraction, the form the jet_
            // date functions of Prelude take and return. The declaration stays DATETIME, which is
            // what still separates a date from an ordinary number.
            pgType = QStringLiteral("double precision");
            decl = QStringLiteral("DATETIME");
        } else if (type == u"BOOLEAN" || type == u"BIT" || type == u"YESNO" || type == u"LOGICAL") {
            // Truth values are stored as numbers, not as the server's boolean, so a condition on
            // such a column needs a comparison or jet_true, which takes any value but 0 as true.
            pgType = QStringLiteral("smallint");
            decl = QStringLiteral("BOOLEAN");
        } else if (type == u"BLOB" || type == u"LONGBINARY" || type == u"BINARY" || type == u"IMAGE") {
            pgType = QStringLiteral("bytea");
            decl = QStringLiteral("BLOB");
        } else {
            // The fallback for every type word not listed above, whole numbers and counters as
            // well as unknown words. A new type that is not a whole number needs its own branch
            // before this one.
            pgType = QStringLiteral("bigint");
            decl = QStringLiteral("INTEGER");
        }
        if (counter) {
            // A plain sequence: safe under any number of concurrent writers. A key written explicitly
            // past the counter (the table's owner filling rows) moves the counter on, so that it is
            // not handed out again; the trigger runs for such rows only, never for the counter's own.
            const QString seq = pgName(table.toLower() + u'_' + col.toLower() + QStringLiteral("_seq"));
            // nextval and setval take the sequence as a text that is parsed like an identifier, so
            // the double quotes must stay inside the literal: '"orders_id_seq"'.
            const QString seqLit = literal(seq);
            // Each table gets a function of its own, because the sequence and the key column are
            // written into the function's body.
            const QString fn = pgName(QStringLiteral("osl_key_") + table.toLower());
            // The sequence has to exist before the table, whose DEFAULT refers to it.
            before << QStringLiteral("CREATE SEQUENCE %1").arg(seq);
            // The definition below writes PRIMARY KEY itself, so the source's phrase is removed
            // first; the server accepts neither AUTOINCREMENT nor a second primary key.
            rest.replace(autoRe, QString());
            // For column Id of table Orders, declared INTEGER PRIMARY KEY AUTOINCREMENT, this
            // gives "id" bigint PRIMARY KEY DEFAULT nextval('"orders_id_seq"').
            defs << QStringLiteral("%1 bigint PRIMARY KEY DEFAULT nextval(%2) %3").arg(pcol, seqLit, rest).trimmed();
            // Ownership drops the sequence together with the table. It also records the dependency
            // by which ResetCounters finds the sequence and its column, so without this line the
            // counter would be passed over there.
            after << QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.%3").arg(seq, ptable, pcol);
            // With the counter at 10, a row inserted with key 50 sets it to 50 and the next
            // generated key is 51; a row with key 7 changes nothing. The last value is null until
            // the sequence is first used, hence the coalesce to 0. The function must return NEW,
            // since a null from a BEFORE trigger would drop the row.
            after << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                    "PERFORM setval(%2, NEW.%3) WHERE NEW.%3 > coalesce(pg_sequence_last_value(%2), 0); "
                                    "RETURN NEW; END $f$")
                         .arg(fn, seqLit, pcol);
            // Defaults are filled in before the trigger's condition is tested. A generated key
            // therefore equals the sequence's last value or lies below it, the condition is false
            // and the function is not called. Trigger names belong to their table, so the same
            // name serves all of them.
            after << QStringLiteral("CREATE TRIGGER osl_key BEFORE INSERT ON %1 FOR EACH ROW "
                                    "WHEN (NEW.%2 > coalesce(pg_sequence_last_value(%3), 0)) EXECUTE FUNCTION %4()")
                         .arg(ptable, pcol, seqLit, fn);
        } else {
            // For example, Name VARCHAR(50) NOT NULL becomes "name" citext NOT NULL CONSTRAINT
            // "size_name" CHECK (length("name") <= 50), and its comment reads Name|TEXT(50). A
            // null value passes the length check, as a CHECK fails on false alone.
            QString d = QStringLiteral("%1 %2").arg(pcol, pgType);
            if (!rest.isEmpty())
                d += u' ' + rest;
            if (!size.isEmpty() && pgType == u"citext")
                d += QStringLiteral(" CONSTRAINT %1 CHECK (length(%2) <= %3)").arg(pgName(QStringLiteral("size_") + col), pcol, size);
            // Tests the declaration and not the server type, because plain REAL columns are double
            // precision too and must not get the date rule.
            if (decl == u"DATETIME")
                d += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(pgName(QStringLiteral("date_") + col), engine::DateCheck(pcol, false));
            defs << d;
        }
        // Keeps what the translation loses, the column's original spelling and its declared type,
        // as one text with a bar between them. The server type alone could not tell DATETIME from
        // REAL.
        after << QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3").arg(ptable, pcol, literal(col + u'|' + decl));
    }
    // The order matters: sequences first, then the table that uses them, then the comments,
    // ownership, functions and triggers that refer to the table.
    QStringList out = before;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(ptable, defs.join(QStringLiteral(", ")));
    out << after;
    return out;
}

namespace {
// The ASCII characters in the order of the file's weights, as a server literal: punctuation, blanks
// and control characters by code, then digits, then letters (both cases weigh the same).
QString likeOrderLiteral()
{
    // An escape string, since control characters, the quote and the backslash are all written as
    // \x codes. Counting starts at 1 because a server text cannot hold a zero character.
    QString out = QStringLiteral("E'");
    for (int c = 1; c < 128; ++c)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z'))
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    // The 65 characters above take positions 1 to 65, the digits 66 to 75 and the letters 76 to
    // 101. jet_regex uses these positions as weights. Capitals are left out because jet_like
    // lowers the pattern before passing it on.
    out += QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz'");
    return out;
}
} // namespace

// The statements that set up the jet_ functions, in the order they must run: citext before the
// functions that return it, helpers before their callers, step functions before the aggregates.
// osl_clock and osl_zone must already exist, as jet_now reads them. Every entry can be run again:
// it replaces, tests for existence, or ignores the duplicate. KeepClock picks three entries by
// their text, so the wording "FUNCTION jet_now()" and its like must stay.
QStringList Prelude()
{
    // jet_regex expands a class by weight: [a-c] covers positions 76 to 78 and becomes [abc], and
    // a reversed range is swapped. Beyond ASCII the weight is 1000 plus twice the code, which
    // leaves odd numbers free. So ё gets 3155, between е (1077, weight 3154) and ж (1078, weight
    // 3156), although its code 1105 lies outside а to я. That is why it is added to a class on its
    // own and cut out of ranges that span its code.
    const QString kLikeOrder = likeOrderLiteral();
    // Dates count days from 30 December 1899. jet_cdate turns 01.01.1900 12:00 into 2.5; before
    // that day the time is subtracted, so 29.12.1899 06:00 is -1.25. jet_now adds 25569, the day
    // number of 1 January 1970, to the Unix time in days. jet_like gives bolt* to the server's
    // LIKE as bolt%, while a# goes through jet_regex as ^a[0-9]$. In jet_likepattern the backslash
    // must be escaped first, or the escapes added after it would be doubled. jet_first and
    // jet_last depend on the order in which rows arrive.
    return {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
        // Like with Jet's wildcards (* ? # [a-z] [!a-z]), letter case ignored, as the file matches:
        // a pattern without "#" and classes as the server's own LIKE, any other as a regular
        // expression; both made in one pass over the pattern, runs of "*" as one.
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_likepattern(p text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $f$
SELECT regexp_replace(replace(replace(replace(replace(p, '\', '\\'), '%', '\%'), '_', '\_'), '?', '_'), '\*+', '%', 'g') $f$)SQL"),
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_regex(p text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
  -- ASCII in the file's order of weights: punctuation and blanks, digits, letters (lower case)
  ord constant text := %1;
  c text[] := coalesce(string_to_array(p, NULL), '{}');
  n int := cardinality(c);
  parts text[] := ARRAY['^'];
  i int := 1; k int; ch text; lo text; hi text; wl int; wh int; a int; b int; t int;
  neg boolean; cls text[]; closes boolean := true;
BEGIN
  WHILE i <= n LOOP
    ch := c[i];
    IF ch = '*' THEN
      parts := parts || '.*'::text;
      WHILE i < n AND c[i + 1] = '*' LOOP i := i + 1; END LOOP;
    ELSIF ch = '?' THEN parts := parts || '.'::text;
    ELSIF ch = '#' THEN parts := parts || '[0-9]'::text;
    ELSIF ch = '[' AND closes THEN
      k := i + 1;
      WHILE k <= n AND c[k] <> ']' LOOP k := k + 1; END LOOP;
      IF k > n THEN
        -- no "]" from here on: every "[" left is a plain character
        closes := false;
        parts := parts || '\['::text;
      ELSE
        neg := k > i + 1 AND c[i + 1] = '!';
        cls := '{}';
        i := i + CASE WHEN neg THEN 2 ELSE 1 END;
        WHILE i < k LOOP
          lo := c[i]; hi := lo;
          IF i + 2 < k AND c[i + 1] = '-' THEN hi := c[i + 2]; i := i + 2; END IF;
          wl := CASE WHEN lo = 'ё' THEN 3155 WHEN ascii(lo) < 128 THEN strpos(ord, lo) ELSE 1000 + 2 * ascii(lo) END;
          wh := CASE WHEN hi = 'ё' THEN 3155 WHEN ascii(hi) < 128 THEN strpos(ord, hi) ELSE 1000 + 2 * ascii(hi) END;
          IF wl > wh THEN t := wl; wl := wh; wh := t; END IF;
          FOR t IN greatest(wl, 1) .. least(wh, length(ord)) LOOP
            cls := cls || CASE WHEN substr(ord, t, 1) ~ '[0-9a-z]' THEN '' ELSE '\' END || substr(ord, t, 1);
          END LOOP;
          a := greatest(128, (wl - 999) / 2); b := (wh - 1000) / 2;
          IF wl <= 3155 AND wh >= 3155 THEN cls := cls || 'ё'::text; END IF;
          IF a <= 1105 AND b >= 1105 THEN
            IF a <= 1104 THEN cls := cls || (chr(a) || '-' || chr(1104)); END IF;
            IF b >= 1106 THEN cls := cls || (chr(1106) || '-' || chr(b)); END IF;
          ELSIF a <= b THEN cls := cls || (chr(a) || '-' || chr(b));
          END IF;
          i := i + 1;
        END LOOP;
        -- "[]" and "[!]" match the empty text
        IF cardinality(cls) > 0 THEN
          parts := parts || ('[' || CASE WHEN neg THEN '^' ELSE '' END || array_to_string(cls, '') || ']');
        END IF;
      END IF;
    ELSIF ascii(ch) < 128 AND ch !~ '[0-9a-z]' THEN parts := parts || ('\' || ch);
    ELSE parts := parts || ch;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN array_to_string(parts, '') || '$';
END $f$)SQL").arg(kLikeOrder),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_like(v text, p text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN strpos(p, '[') = 0 AND strpos(p, '#') = 0 THEN lower(v) LIKE jet_likepattern(lower(p)) "
                       "ELSE lower(v) ~ jet_regex(lower(p)) END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_notlike(v text, p text) RETURNS boolean LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT NOT jet_like(v, p) $f$"),
        QStringLiteral("DO $d$ BEGIN CREATE OPERATOR ~~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = jet_like); "
                       "CREATE OPERATOR !~~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = jet_notlike); "
                       "EXCEPTION WHEN duplicate_function THEN NULL; END $d$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_nz(anycompatible, anycompatible) RETURNS anycompatible "
                       "LANGUAGE sql IMMUTABLE AS $f$ SELECT coalesce($1, $2) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_nz(anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        // texts in ORDER BY: letter case ignored as citext ignores it, without lower-casing every value
        QStringLiteral("DO $d$ BEGIN CREATE COLLATION IF NOT EXISTS jet_ci (provider = icu, locale = 'und-u-ks-level2', "
                       "deterministic = false); EXCEPTION WHEN insufficient_privilege OR read_only_sql_transaction THEN NULL; END $d$"),
        // the sort key of an ORDER BY column: a text's lower-case form (as citext compares), else the value
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ord(citext) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT lower($1::text) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ord(anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_true(boolean) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_true(double precision) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 <> 0 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_left(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT left($1, greatest($2, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_right(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT right($1, greatest($2, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_mid(text, double precision) RETURNS citext LANGUAGE sql IMMUTABLE "
                       "AS $f$ SELECT substr($1, $2::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_mid(text, double precision, double precision) RETURNS citext "
                       "LANGUAGE sql IMMUTABLE AS $f$ SELECT substr($1, $2::int, greatest($3, 0)::int)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_ucase(text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT upper($1)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_lcase(text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT lower($1)::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_val(text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT coalesce(nullif(substring(replace(ltrim($1), ' ', '') from '^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?'), '')::double precision, 0) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_val(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cstr(anyelement) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::text::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_clng(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT round($1)::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_clng(text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT round(replace(trim($1), ',', '.')::double precision)::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cdbl(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cdbl(text) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT replace(trim($1), ',', '.')::double precision $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_cdate(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        // CDate of a text: a number, or a date dd.mm.yyyy / yyyy-mm-dd with or without a time; any
        // other text, an impossible date among them, refused in the file's words
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_cdate(text) RETURNS double precision LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  t text := btrim($1); m text[]; ts timestamp; days double precision; frac double precision;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF t ~ '^[+-]?([0-9]+[.,]?[0-9]*|[.,][0-9]+)([eE][+-]?[0-9]+)?$' THEN RETURN replace(t, ',', '.')::double precision; END IF;
  m := regexp_match(t, '^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$');
  IF m IS NULL THEN
    m := regexp_match(t, '^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$');
    IF m IS NOT NULL THEN m := ARRAY[m[3], m[2], m[1], m[4], m[5], m[6]]; END IF;
  END IF;
  IF m IS NOT NULL THEN
    BEGIN
      ts := make_timestamp(m[3]::int, m[2]::int, m[1]::int, coalesce(m[4], '0')::int, coalesce(m[5], '0')::int,
                           coalesce(m[6], '0')::double precision);
      days := ts::date - date '1899-12-30';
      frac := extract(epoch from ts::time) / 86400;
      RETURN CASE WHEN days < 0 THEN days - frac ELSE days + frac END;
    EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
      NULL;
    END;
  END IF;
  RAISE EXCEPTION USING ERRCODE = '22P02',
    MESSAGE = format('Ошибка преобразования типа данных: значение «%s» не является ни датой, ни числом.', $1);
END $f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_int(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT floor($1) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_fix(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT trunc($1) $f$"),
        // the office's wall clock, to the second, whatever zone the session has
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_now() RETURNS double precision LANGUAGE sql STABLE AS $f$ "
                       "SELECT extract(epoch from date_trunc('second', osl_clock() AT TIME ZONE osl_zone()))::double precision "
                       "/ 86400 + 25569 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_date() RETURNS double precision LANGUAGE sql STABLE AS $f$ SELECT floor(jet_now()) $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_time() RETURNS double precision LANGUAGE sql STABLE AS $f$ SELECT jet_now() - floor(jet_now()) $f$"),
        // the engine's dates run from 1 January 100 to 31 December 9999; any other number is no date
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_year(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(year from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_month(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(month from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_day(double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN $1 > -657435 AND $1 < 2958466 THEN extract(day from timestamp '1899-12-30' + $1 * interval '1 day')::bigint END $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_instr(text, text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT strpos(lower($1), lower($2))::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_instr(double precision, text, text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ "
                       "SELECT CASE WHEN strpos(lower(substr($2, $1::int)), lower($3)) = 0 THEN 0 "
                       "ELSE strpos(lower(substr($2, $1::int)), lower($3)) + $1::int - 1 END::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_isnull(anyelement) RETURNS bigint LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN $1 IS NULL THEN -1 ELSE 0 END::bigint $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_format(anyelement) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::text::citext $f$"),
        QStringLiteral(R"SQL(CREATE OR REPLACE FUNCTION jet_format(double precision, text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$
SELECT (CASE
  WHEN $1 IS NULL THEN NULL
  WHEN lower($2) IN ('short date', 'dd.mm.yyyy') THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'DD.MM.YYYY')
  WHEN lower($2) IN ('long time', 'hh:nn:ss') THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'HH24:MI:SS')
  WHEN lower($2) = 'yyyy' THEN to_char(timestamp '1899-12-30' + $1 * interval '1 day', 'YYYY')
  WHEN $2 ~ '^[0#.]+$' THEN round($1::numeric, greatest(length($2) - coalesce(nullif(strpos($2, '.'), 0), length($2)), 0))::text
  ELSE $1::text END)::citext $f$)SQL"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_format(text, text) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ SELECT $1::citext $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision LANGUAGE sql IMMUTABLE AS $f$ SELECT round($1::numeric, $2)::double precision $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_first_step(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $f$ SELECT $1 $f$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION jet_last_step(anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $f$ SELECT $2 $f$"),
        QStringLiteral("DO $d$ BEGIN CREATE AGGREGATE jet_first(anycompatible) (SFUNC = jet_first_step, STYPE = anycompatible); "
                       "CREATE AGGREGATE jet_last(anycompatible) (SFUNC = jet_last_step, STYPE = anycompatible); "
                       "EXCEPTION WHEN duplicate_function THEN NULL; END $d$"),
    };
}

// Sets each sequence owned by a table column to the highest key present, so the next one is a step
// above it; this can also move a counter back. Tables without rows are left alone. It covers every
// such sequence in the database, not just those of one schema. The table goes in as %s because
// regclass already prints a quoted name, while the bare column name needs %I.
QStringList ResetCounters()
{
    return {QStringLiteral(
        "DO $d$ DECLARE r record; top bigint; BEGIN "
        "FOR r IN SELECT s.oid::regclass AS seq, t.oid::regclass AS tbl, a.attname AS col FROM pg_class s "
        "JOIN pg_depend d ON d.objid = s.oid AND d.deptype = 'a' JOIN pg_class t ON t.oid = d.refobjid "
        "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = d.refobjsubid WHERE s.relkind = 'S' LOOP "
        "EXECUTE format('SELECT max(%I) FROM %s', r.col, r.tbl) INTO top; "
        "IF top IS NOT NULL THEN PERFORM setval(r.seq, top); END IF; END LOOP; END $d$")};
}

// Fills an existing, empty database that the connection string points to; the database itself is
// not created here. An empty zone means the workstation's own.
void CreateDatabase(const QString& conninfo, const QStringList& schemaStatements, const QString& zone)
{
    Link l(conninfo);
    // Refuses before the transaction is opened, so there is nothing to roll back on this path.
    if (!l.tableNames().isEmpty())
        detail::ThrowError(3204, QStringLiteral("База данных уже существует."));
    // PostgreSQL runs schema changes inside transactions, so a failure anywhere in CreateSchema
    // leaves the database as empty as it was.
    l.command("BEGIN");
    try {
        CreateSchema(l, schemaStatements, zone);
        l.command("COMMIT");
    } catch (...) {
        // The rollback can fail as well, for instance when the connection is gone. That second
        // error is swallowed so that the rethrow below passes on the first one, which tells the
        // cause.
        try {
            l.command("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

namespace {
// The single place the SQL functions take their time from. now() is the start of the transaction,
// so all reads within one transaction agree. FixedClockSql replaces the function under the same
// signature, and the functions built on it follow without being recreated.
const char* const kClockNow = "CREATE OR REPLACE FUNCTION osl_clock() RETURNS timestamptz LANGUAGE sql STABLE AS $f$ "
                              "SELECT pg_catalog.now() $f$";
} // namespace

// Stores the zone in the database as a function that returns a constant, so every session reads
// the same one whatever its own TimeZone setting. Setting another zone later replaces the function
// and leaves its readers untouched.
void SetOfficeZone(Link& l, const QString& zone)
{
    // a zone by its name, as the workstations know it too (no error inside the caller's transaction)
    if (l.run("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_timezone_names WHERE name = $1)", {zone}).text(0, 0) != u"t")
        detail::ThrowError(3001, QStringLiteral("Часовой пояс '%1' неизвестен серверу базы данных.").arg(zone));
    // CREATE FUNCTION takes no bound parameters, so the name is written in as a quoted literal.
    l.command("CREATE OR REPLACE FUNCTION osl_zone() RETURNS text LANGUAGE sql STABLE AS $f$ SELECT "
              + literal(zone).toUtf8() + "::text $f$");
}

// Reads the zone that SetOfficeZone stored, or gives the workstation's own when the database has
// no such function.
QString OfficeZone(Link& l)
{
    // to_regprocedure gives null for a missing function, where calling it would raise an error and
    // abort the caller's transaction.
    if (l.run("SELECT to_regprocedure('osl_zone()') IS NOT NULL", {}).text(0, 0) != u"t")
        return WorkstationTimeZone();
    return l.run("SELECT osl_zone()", {}).text(0, 0);
}

// Brings the clock functions of an existing database up to date. A stored zone and an osl_clock
// already there are kept, a fixed one included; osl_now and the three jet_ functions of the
// current time are written anew each time.
void KeepClock(Link& l)
{
    if (l.run("SELECT to_regprocedure('osl_zone()') IS NOT NULL", {}).text(0, 0) != u"t")
        SetOfficeZone(l, WorkstationTimeZone());
    // Created only when missing: replacing it here would set a clock fixed by FixedClockSql
    // running again.
    if (l.run("SELECT to_regprocedure('osl_clock()') IS NOT NULL", {}).text(0, 0) != u"t")
        l.command(kClockNow);
    // the rules' now, to the microsecond (the transaction's start, as the program's Now() reads it)
    const QByteArray schema = l.ident(l.run("SELECT current_schema()", {}).text(0, 0));
    // The clock and zone functions are named with their schema, so osl_now finds them under any
    // search_path. Unlike jet_now it does not cut the time to whole seconds.
    l.command("CREATE OR REPLACE FUNCTION osl_now() RETURNS double precision LANGUAGE sql STABLE AS $f$ "
              "SELECT extract(epoch from (" + schema + ".osl_clock() AT TIME ZONE " + schema
              + ".osl_zone()))::double precision / 86400 + 25569 $f$");
    // Takes just the three functions that depend on the clock and leaves the rest of Prelude
    // alone. The list's order still holds: jet_now comes before jet_date and jet_time, which call
    // it.
    for (const QString& s : Prelude())
        if (s.contains(QLatin1String("FUNCTION jet_now()")) || s.contains(QLatin1String("FUNCTION jet_date()"))
            || s.contains(QLatin1String("FUNCTION jet_time()")))
            l.command(s.toUtf8());
}

// Returns the statement without running it. An invalid moment gives the one that makes the clock
// run again, so the same call serves to fix and to release it.
QByteArray FixedClockSql(const QDateTime& moment)
{
    if (!moment.isValid())
        return kClockNow;
    // Converting to UTC and writing the offset into the literal makes the moment independent of
    // the session's zone. Noon on 1 March 2024 at three hours ahead of UTC is written as
    // 2024-03-01 09:00:00.000+00.
    return "CREATE OR REPLACE FUNCTION osl_clock() RETURNS timestamptz LANGUAGE sql STABLE AS $f$ SELECT timestamptz '"
           + moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() + "+00' $f$";
}

// Opens no transaction of its own: a caller that wants all or nothing must begin one first, as
// CreateDatabase does. An unknown zone stops it before anything is created.
void CreateSchema(Link& l, const QStringList& schemaStatements, const QString& zone)
{
    {
        // the office's clock before the functions that read it
        SetOfficeZone(l, zone.isEmpty() ? WorkstationTimeZone() : zone);
        // Written without a test for an existing one, so a clock fixed earlier is set running
        // again.
        l.command(kClockNow);
        // Must follow the two functions above, because the server checks the body of an SQL
        // function when it is created and jet_now calls both.
        for (const QString& s : Prelude())
            l.command(s.toUtf8().constData());
        // One source statement can give several for the server, and they run in the order
        // returned. The source order counts too: an index has to come after its table.
        for (const QString& s : schemaStatements)
            for (const QString& p : SchemaStatement(s))
                l.command(p.toUtf8().constData());
        // Comes after the schema statements because these may insert rows with keys of their own,
        // and the counters have to end up at the highest of them.
        for (const QString& s : ResetCounters())
            l.command(s.toUtf8().constData());
        // The program reads the database by keys and it stays in the server's memory: with the
        // default cost of a page read (a disk's) the planner scans whole tables into hash joins to
        // list one assembly's lines. A statement of the program runs once for a window: compiling
        // it (JIT, the server's default above a plan cost) takes longer than running it, a tenth
        // of a second and more for a roll-up of many joins. The database's own defaults; a server's
        // administrator can change them.
        l.command("DO $d$ BEGIN EXECUTE format('ALTER DATABASE %I SET random_page_cost = 1.1', current_database()); "
                  "EXECUTE format('ALTER DATABASE %I SET jit = off', current_database()); "
                  "EXCEPTION WHEN insufficient_privilege THEN NULL; END $d$");
    }
}

} // namespace dao::pg
