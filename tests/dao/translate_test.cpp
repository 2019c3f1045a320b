// Jet SQL → SQLite: the dialect table, and the program's fixed query texts run against the schema.
#include "DaoFixture.h"

#include "platform/dao/JetSql.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// Checks the translation of Jet SQL in two ways: by comparing the produced text with an expected
// one, and by running statements on a seeded database. The text tests feed tables of cases to the
// translator, with table definitions built in memory where sort keys or lock targets depend on
// them. The fixture tests open recordsets on rows that SetUp inserts, so their expected counts
// change with that data. Both sides of a text comparison go through norm, which collapses white
// space and drops the space after an opening parenthesis: "jet_true( a>0)" equals "jet_true(a>0)",
// but a space before ")" still counts.
QString norm(QString s) { return s.simplified().replace(QStringLiteral("( "), QStringLiteral("(")); }

// One row pairs a Jet text with the text expected for it. PostgresDialectTable reuses the type and
// puts the server's text in the second field, whatever that field is called.
struct Case {
    const char* jet;
    const char* sqlite;
};

// Dates are month first and become day numbers: 12/31/2024 is 45657, and noon adds .5. True is -1
// and False is 0. Jet's "/" divides as real numbers, while SQLite truncates between integers (5 /
// 2 gives 2), so a literal divisor 2 turns into 2.0 and other divisors are cast to REAL; Jet's "\"
// is the truncating one and maps to a plain "/". Text functions carry COLLATE JETNOCASE so that
// comparing and sorting their results ignores case. Date or Left is a function only when called:
// "Date()" is translated, while "Date > ?" and "T.Left" stay column names.
const Case kCases[] = {
    {"DELETE * FROM SpcK WHERE AssmID=?", "DELETE FROM SpcK WHERE AssmID=?"},
    {"DELETE DSIPKI.* FROM DSIPKI WHERE DSIID=?", "DELETE FROM DSIPKI WHERE DSIID=?"},
    {"DELETE FROM SpcK WHERE AssmID=?", "DELETE FROM SpcK WHERE AssmID=?"},
    {"SELECT * FROM T WHERE a=\"x\"\"y\" OR b='it''s'", "SELECT * FROM T WHERE a='x\"y' OR b='it''s'"},
    {"SELECT [Part Numb] FROM [My Table] AS [t]", "SELECT \"Part Numb\" FROM \"My Table\" AS \"t\""},
    {"SELECT * FROM ExtDbData WHERE flUse=FALSE ORDER BY ExtName", "SELECT * FROM ExtDbData WHERE flUse=0 ORDER BY ExtName"},
    {"UPDATE T SET f=True WHERE g=false", "UPDATE T SET f=-1 WHERE g=0"},
    {"SELECT * FROM T WHERE d > #12/31/2024#", "SELECT * FROM T WHERE d > 45657"},
    {"SELECT * FROM T WHERE d >= #2024-12-31 12:00#", "SELECT * FROM T WHERE d >= 45657.5"},
    {"SELECT a & ' ' & b FROM T", "SELECT (jet_cat(a, ' ', b) COLLATE JETNOCASE) FROM T"},
    {"SELECT x FROM T WHERE a & (b & c) = 'abc' AND d=1", "SELECT x FROM T WHERE (jet_cat(a, ((jet_cat(b, c) COLLATE JETNOCASE))) COLLATE JETNOCASE) = 'abc' AND d=1"},
    {"SELECT Left(a & b, 1) + 1 FROM T", "SELECT (jet_left((jet_cat(a, b) COLLATE JETNOCASE), 1) COLLATE JETNOCASE) + 1 FROM T"},
    {"SELECT TOP 5 * FROM T ORDER BY a", "SELECT * FROM T ORDER BY a LIMIT 5"},
    {"SELECT DISTINCT TOP 1 a FROM T", "SELECT DISTINCT a FROM T LIMIT 1"},
    {"SELECT x FROM T WHERE y IN (SELECT TOP 1 y FROM U ORDER BY y)", "SELECT x FROM T WHERE y IN (SELECT y FROM U ORDER BY y LIMIT 1)"},
    {"SELECT DISTINCTROW a FROM T", "SELECT a FROM T"},
    {"SELECT Left(a,2), Right(a, 2), Mid(a,2,1), UCase(a), LCase(a), Nz(b,0), Len(a), Trim(a) FROM T",
     "SELECT (jet_left(a,2) COLLATE JETNOCASE), (jet_right(a, 2) COLLATE JETNOCASE), (jet_mid(a,2,1) COLLATE JETNOCASE), "
     "(jet_ucase(a) COLLATE JETNOCASE), (jet_lcase(a) COLLATE JETNOCASE), (jet_nz(b,0) COLLATE JETNOCASE), length(a), "
     "(Trim(a) COLLATE JETNOCASE) FROM T"},
    {"SELECT Val(a), CStr(b), CLng(c), CDbl(d), Int(e), IIf(a>0,'y','n'), InStr(a,'x') FROM T",
     "SELECT jet_val(a), (jet_cstr(b) COLLATE JETNOCASE), jet_clng(c), jet_cdbl(d), jet_int(e), (IIf(a>0,'y','n') COLLATE JETNOCASE), jet_instr(a,'x') FROM T"},
    {"SELECT a FROM T LEFT JOIN U ON T.x=U.x RIGHT JOIN V ON V.y=U.y", "SELECT a FROM V LEFT JOIN (T LEFT JOIN U ON T.x=U.x) ON V.y=U.y"},
    // RIGHT JOIN becomes LEFT JOIN with its operands swapped, at every level of parentheses
    {"SELECT F.P FROM F RIGHT JOIN (C AS K INNER JOIN D AS I ON K.ID = I.CID) ON F.N = I.N WHERE I.CID=?",
     "SELECT F.P FROM (C AS K INNER JOIN D AS I ON K.ID = I.CID) LEFT JOIN F ON F.N = I.N WHERE I.CID=?"},
    {"SELECT x FROM (S RIGHT JOIN (T INNER JOIN U ON T.a = U.a) ON S.b = U.b) INNER JOIN E ON U.c = E.c ORDER BY x",
     "SELECT x FROM ((T INNER JOIN U ON T.a = U.a) LEFT JOIN S ON S.b = U.b) INNER JOIN E ON U.c = E.c ORDER BY x"},
    {"SELECT x FROM A RIGHT OUTER JOIN B ON A.i = B.i, C", "SELECT x FROM B LEFT JOIN A ON A.i = B.i, C"},
    {"SELECT x FROM A WHERE y IN (SELECT y FROM B RIGHT JOIN C ON B.i = C.i)", "SELECT x FROM A WHERE y IN (SELECT y FROM C LEFT JOIN B ON B.i = C.i)"},
    {"INSERT INTO T (a) SELECT y FROM B RIGHT JOIN C ON B.i = C.i", "INSERT INTO T (a) SELECT y FROM C LEFT JOIN B ON B.i = C.i"},
    {"SELECT Date FROM LogSpc WHERE Date > ?", "SELECT Date FROM LogSpc WHERE Date > ?"},
    {"SELECT Now(), Date(), Time()", "SELECT jet_now(), jet_date(), jet_time()"},
    {"SELECT a FROM T WHERE b Is Null AND c <> 'x' AND d Is Not Null", "SELECT a FROM T WHERE b Is Null AND c <> 'x' AND d Is Not Null"},
    {"SELECT a FROM T ORDER BY UCase(a) DESC, b", "SELECT a FROM T ORDER BY (jet_ucase(a) COLLATE JETNOCASE) DESC, b"},
    {"SELECT a FROM T ORDER BY a & b, Abs(c)", "SELECT a FROM T ORDER BY (jet_cat(a, b) COLLATE JETNOCASE), Abs(c) COLLATE JETNOCASE"},
    {"SELECT DISTINCT a + b AS ab, c FROM T", "SELECT DISTINCT a + b COLLATE JETNOCASE AS ab, c FROM T"},
    {"SELECT a FROM T WHERE Left(a, 2) = ?", "SELECT a FROM T WHERE (jet_left(a, 2) COLLATE JETNOCASE) = ?"},
    {"UPDATE SpcK SET SpcK.Amount=?, SpcK.PozN = ? WHERE ID=?", "UPDATE SpcK SET Amount=?, PozN = ? WHERE ID=?"},
    {"SELECT a FROM T WHERE x Mod 2 = 1", "SELECT a FROM T WHERE x % 2 = 1"},
    {"SELECT a \\ 2 FROM T", "SELECT a / 2 FROM T"},
    {"SELECT a / 2, a * b / -T.c ^ 2, a / (b / c) FROM T",
     "SELECT a / 2.0, a * b / jet_divisor(CAST(-T.c ^ 2 AS REAL)), a / jet_divisor(CAST((b / jet_divisor(CAST(c AS REAL))) AS REAL)) FROM T"},
    {"SELECT * FROM T;", "SELECT * FROM T"},
    {"SELECT a FROM T WHERE a Like 'A*' AND b LIKE ?", "SELECT a FROM T WHERE a Like 'A*' AND b LIKE ?"},
    {"SELECT @@IDENTITY", "SELECT last_insert_rowid()"},
    {"SELECT T.Date, T.Left FROM T", "SELECT T.Date, T.Left FROM T"},
};

} // namespace

// Calls TranslateSql on the bare text, with no database and no table definitions, so these
// expectations rest on syntax alone.
TEST(JetSqlTranslate, DialectTable)
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed Jet text
    // tells which row failed.
    for (const Case& c : kCases)
        EXPECT_EQ(norm(dao::TranslateSql(QString::fromUtf8(c.jet))), norm(QString::fromUtf8(c.sqlite))) << c.jet;
}

// The same texts for the PostgreSQL server: lower-case names, numbered parameters, Like as the
// prelude's operator, concat and CASE, Nulls sorted first as in Jet.
TEST(JetSqlTranslate, PostgresDialectTable)
{
    // Postgres folds unquoted names to lower case but keeps quoted ones as written, hence "part
    // numb" inside quotes. It also puts Nulls last when ascending and first when descending, so
    // each sort term spells out the opposite. A sub-query in FROM without an alias gets jet_sq1,
    // one with an alias keeps it (with or without AS), and one inside an expression gets none. A
    // qualified sort name is wrapped in jet_ord, except under DISTINCT, where Postgres requires
    // the sort expression to stand in the select list as it is.
    const Case cases[] = {
        {"SELECT a FROM T WHERE a Like 'A*' AND b NOT LIKE ?", "SELECT a FROM T WHERE a ~~~ 'A*' AND b !~~~ $1"},
        {"SELECT [Part Numb] FROM [My Table] AS [t] WHERE x=? AND y=?", "SELECT \"part numb\" FROM \"my table\" AS \"t\" WHERE x=$1 AND y=$2"},
        {"SELECT a & ' ' & b FROM T ORDER BY a DESC, b", "SELECT concat(a, ' ', b)::citext FROM T ORDER BY a DESC NULLS LAST, b NULLS FIRST"},
        {"SELECT IIf(a>0,'y','n') FROM T", "SELECT (CASE WHEN jet_true( a>0) THEN 'y' ELSE 'n' END) FROM T"},
        {"SELECT @@IDENTITY", "SELECT lastval()"},
        {"SELECT Left(a,2), UCase(b) FROM T WHERE c=True", "SELECT jet_left(a,2), jet_ucase(b) FROM T WHERE c=-1"},
        {"SELECT TOP 1 a FROM T ORDER BY UCase(a)", "SELECT a FROM T ORDER BY jet_ucase(a) NULLS FIRST LIMIT 1"},
        {"SELECT x FROM T WHERE y IN (SELECT y FROM U ORDER BY y ASC)", "SELECT x FROM T WHERE y IN (SELECT y FROM U ORDER BY y ASC NULLS FIRST)"},
        {"SELECT X.a FROM T AS X ORDER BY X.a DESC, X.b,b, 1, Len(X.c)",
         "SELECT X.a FROM T AS X ORDER BY jet_ord(X.a) DESC NULLS LAST, jet_ord(X.b) NULLS FIRST,b NULLS FIRST, 1 NULLS FIRST, length(X.c) NULLS FIRST"},
        {"SELECT DISTINCT X.a FROM T AS X ORDER BY X.a", "SELECT DISTINCT X.a FROM T AS X ORDER BY X.a NULLS FIRST"},
        {"SELECT a FROM T WHERE a >= ? AND +b = ? AND c+1 = 2 AND (+d = 1)", "SELECT a FROM T WHERE a >= $1 AND b = $2 AND c+1 = 2 AND (d = 1)"},
        {"SELECT COUNT(*) FROM (SELECT ID FROM T WHERE a = ?)", "SELECT COUNT(*) FROM (SELECT ID FROM T WHERE a = $1) AS jet_sq1"},
        {"SELECT x FROM T, (SELECT y FROM U) WHERE x = (SELECT Max(y) FROM U)",
         "SELECT x FROM T, (SELECT y FROM U) AS jet_sq1 WHERE x = (SELECT Max(y) FROM U)"},
        {"SELECT q.y FROM (SELECT y FROM U) AS q INNER JOIN (SELECT z FROM V) q2 ON q.y = q2.z",
         "SELECT q.y FROM (SELECT y FROM U) AS q INNER JOIN (SELECT z FROM V) q2 ON q.y = q2.z"},
        {"SELECT a FROM T LEFT JOIN (SELECT b FROM U) ON a = b", "SELECT a FROM T LEFT JOIN (SELECT b FROM U) AS jet_sq1 ON a = b"},
        {"SELECT a / 2, a / Max(b) FROM T WHERE a / ? > 1", "SELECT a / 2.0, a / CAST(Max(b) AS double precision) FROM T WHERE a / CAST($1 AS double precision) > 1"},
    };
    // The empty second argument means that no table definition can be found, so the expected ORDER
    // BY clauses end without key columns. The tests further down pass a real lookup and get those
    // terms.
    for (const Case& c : cases)
        EXPECT_EQ(norm(QString::fromUtf8(dao::jet::Translate(QString::fromUtf8(c.jet), {}, dao::jet::Dialect::Postgres).sql)),
                  norm(QString::fromUtf8(c.sqlite)))
            << c.jet;
}

// Rows of equal sort keys come in the order they were stored, on the server as from the file: the
// ORDER BY of a plain select ends with its tables' keys there. Texts sort by the collation that
// ignores letter case (jet_ci), or, in a database made before it, by their lower-case form (jet_ord).
// T (ID key, text a, number n) and U (text Code, ID key).
struct TwoTables {
    // The definitions live inside the object, and the lookup below hands out pointers to them, so
    // the object has to outlive any use of schema.
    dao::jet::TableDef t, u;
    // Finds a table definition by name; it is the argument that lets Translate know column types
    // and keys.
    dao::jet::SchemaLookup schema;
    TwoTables()
    {
        t.name = "T";
        t.columns.resize(3);
        t.columns[0].name = "ID";
        t.columns[1].name = "a";
        // Both flags are set for text columns, while n and the ID columns keep the defaults. This
        // is what makes the expected sort term for a differ from the one for n.
        t.columns[1].isText = t.columns[1].noCase = true;
        t.columns[2].name = "n";
        // primaryKey is an index into columns, not a column name: 0 is ID here.
        t.primaryKey = 0;
        u.name = "U";
        u.columns.resize(2);
        u.columns[0].name = "Code";
        u.columns[0].isText = u.columns[0].noCase = true;
        u.columns[1].name = "ID";
        // U has its key in second place, so an expected "u"."id" at the end of a sort list shows
        // that the index is followed and the first column is not simply taken.
        u.primaryKey = 1;
        // Names match without regard to case, as in Jet, and any other name gives nullptr. The
        // lambda captures this: a copy of the object would carry a lookup that still points into
        // the one it was copied from, which is why the tests use the object in place and take
        // references to it.
        schema = [this](const QString& n) -> const dao::jet::TableDef* {
            return n.compare("T", Qt::CaseInsensitive) == 0 ? &t : n.compare("U", Qt::CaseInsensitive) == 0 ? &u : nullptr;
        };
    }
};

// Translates each text for both Postgres dialects and compares the whole statement. The dialects
// differ in how a known text column sorts: by a collation in the newer one, through jet_ord in the
// older one.
TEST(JetSqlTranslate, PostgresOrderEndsWithTheTablesKeys)
{
    const TwoTables tables;
    // A reference, not a copy; tables is declared before it and lives to the end of the test.
    const dao::jet::SchemaLookup& schema = tables.schema;
    struct OrderCase {
        const char* jet;
        const char* server;
        // Given only where the older dialect's text differs; the loop falls back to server when it
        // is nullptr.
        const char* oldPrelude; // nullptr: the same
    };
    // In the second case "code" finds U.Code despite its case, "b" is traced through the alias to
    // x.a, and "1" stays a position; then come the keys of x and u in FROM order. With TOP 2 the
    // key goes before LIMIT, so equal values of a are cut at a fixed place. DISTINCT and GROUP BY
    // get no key, because Postgres refuses to sort such a select by a column that is neither
    // selected nor grouped. A sub-query, whether in FROM or in IN, adds no key either.
    const OrderCase cases[] = {
        // a bare name of a result column taken from a table sorts by that column
        {"SELECT a, n FROM T ORDER BY a, n",
         "SELECT a, n FROM T ORDER BY (\"t\".\"a\"::text COLLATE jet_ci) NULLS FIRST, jet_ord(\"t\".\"n\") NULLS FIRST, \"t\".\"id\" NULLS FIRST",
         "SELECT a, n FROM T ORDER BY jet_ord(\"t\".\"a\") NULLS FIRST, jet_ord(\"t\".\"n\") NULLS FIRST, \"t\".\"id\" NULLS FIRST"},
        {"SELECT x.a AS b, U.Code FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY code DESC, b, 1",
         "SELECT x.a AS b, U.Code FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY (\"u\".\"code\"::text COLLATE jet_ci) DESC NULLS LAST, "
         "(\"x\".\"a\"::text COLLATE jet_ci) NULLS FIRST, 1 NULLS FIRST, \"x\".\"id\" NULLS FIRST, \"u\".\"id\" NULLS FIRST",
         "SELECT x.a AS b, U.Code FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY jet_ord(\"u\".\"code\") DESC NULLS LAST, "
         "jet_ord(\"x\".\"a\") NULLS FIRST, 1 NULLS FIRST, \"x\".\"id\" NULLS FIRST, \"u\".\"id\" NULLS FIRST"},
        // … not the name of an expression, of two result columns, or of no result column
        {"SELECT a & 'z' AS b, x.ID, U.ID FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY b, ID, Code",
         "SELECT concat(a, 'z')::citext AS b, x.ID, U.ID FROM T AS x INNER JOIN U ON x.ID = U.ID "
         "ORDER BY b NULLS FIRST, ID NULLS FIRST, Code NULLS FIRST, \"x\".\"id\" NULLS FIRST, \"u\".\"id\" NULLS FIRST",
         nullptr},
        // qualified names: a text by the collation, a number (or a column of no known table) by itself
        {"SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY U.Code DESC, x.n, q.z;",
         "SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY (\"u\".\"code\"::text COLLATE jet_ci) DESC NULLS LAST, "
         "jet_ord(x.n) NULLS FIRST, jet_ord(q.z) NULLS FIRST, \"x\".\"id\" NULLS FIRST, \"u\".\"id\" NULLS FIRST",
         "SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY jet_ord(U.Code) DESC NULLS LAST, "
         "jet_ord(x.n) NULLS FIRST, jet_ord(q.z) NULLS FIRST, \"x\".\"id\" NULLS FIRST, \"u\".\"id\" NULLS FIRST"},
        {"SELECT TOP 2 a FROM T ORDER BY a",
         "SELECT a FROM T ORDER BY (\"t\".\"a\"::text COLLATE jet_ci) NULLS FIRST, \"t\".\"id\" NULLS FIRST LIMIT 2",
         "SELECT a FROM T ORDER BY jet_ord(\"t\".\"a\") NULLS FIRST, \"t\".\"id\" NULLS FIRST LIMIT 2"},
        {"SELECT DISTINCT a FROM T ORDER BY a", "SELECT DISTINCT a FROM T ORDER BY a NULLS FIRST", nullptr},
        {"SELECT a, Count(*) FROM T GROUP BY a ORDER BY a", "SELECT a, Count(*) FROM T GROUP BY a ORDER BY a NULLS FIRST", nullptr},
        {"SELECT a FROM T WHERE a IN (SELECT Code FROM U ORDER BY Code)",
         "SELECT a FROM T WHERE a IN (SELECT Code FROM U ORDER BY Code NULLS FIRST)", nullptr},
        {"SELECT a FROM T, (SELECT Code FROM U) AS q ORDER BY a",
         "SELECT a FROM T, (SELECT Code FROM U) AS q ORDER BY (\"t\".\"a\"::text COLLATE jet_ci) NULLS FIRST, \"t\".\"id\" NULLS FIRST",
         "SELECT a FROM T, (SELECT Code FROM U) AS q ORDER BY jet_ord(\"t\".\"a\") NULLS FIRST, \"t\".\"id\" NULLS FIRST"},
    };
    // Takes the dialect as an argument so that one case can be run twice over the same lookup.
    // Both captures are by reference, which is fine as the lambda does not leave the test.
    auto server = [&](const char* jet, dao::jet::Dialect d) {
        return norm(QString::fromUtf8(dao::jet::Translate(QString::fromUtf8(jet), schema, d).sql));
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(server(c.jet, dao::jet::Dialect::Postgres), norm(QString::fromUtf8(c.server))) << c.jet;
        // A case with nullptr states that both dialects must give the very same text, so it is
        // still checked here against server.
        EXPECT_EQ(server(c.jet, dao::jet::Dialect::PostgresOldPrelude), norm(QString::fromUtf8(c.oldPrelude ? c.oldPrelude : c.server)))
            << c.jet;
    }
}

// A plain select whose ORDER BY names columns leaves the order to the client: the server's text
// has no ORDER BY, the terms and then the tables' keys are result columns, those the result does not
// hold added at its end. Expressions, TOP, DISTINCT and grouping keep the order on the server.
TEST(JetSqlTranslate, PostgresOrderLeftToTheClient)
{
    // Holds the definitions that the lookup points to, so it stays alive for all the Translate
    // calls of this test.
    const TwoTables tables;
    struct OrderCase {
        const char* jet;
        const char* unordered; // nullptr: the server orders
        // Pairs of a result column's index, counted from 0, and whether it sorts descending, in
        // order of significance. The list stays empty when the server does the ordering.
        std::vector<std::pair<int, bool>> order;
    };
    // In the first case a is column 0 and n is column 1, and the key t.id, not selected, is
    // appended as column 2. "ORDER BY 2" counts from 1 and so becomes index 1; ID is already
    // column 0 there, so nothing is appended. In the third case x.n, x.id and u.id are added as
    // columns 2, 3 and 4. With "ORDER BY T.ID DESC" the appended column serves both as the term
    // and as the key, so index 1 appears twice though one column was added. Position 3 of a
    // one-column result keeps the order on the server.
    const OrderCase cases[] = {
        {"SELECT a, n FROM T ORDER BY a, n DESC", "SELECT a, n , \"t\".\"id\" AS jet_key1 FROM T", {{0, false}, {1, true}, {2, false}}},
        {"SELECT ID, a FROM T ORDER BY 2 DESC;", "SELECT ID, a FROM T", {{1, true}, {0, false}}},
        {"SELECT x.a AS b, U.Code FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE x.n > ? ORDER BY code DESC, b, x.n",
         "SELECT x.a AS b, U.Code , \"x\".\"n\" AS jet_key1 , \"x\".\"id\" AS jet_key2 , \"u\".\"id\" AS jet_key3 "
         "FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE x.n > $1",
         {{1, true}, {0, false}, {2, false}, {3, false}, {4, false}}},
        // a name of no result column: the sources' column of that name
        {"SELECT a FROM T ORDER BY n", "SELECT a , \"t\".\"n\" AS jet_key1 , \"t\".\"id\" AS jet_key2 FROM T", {{1, false}, {2, false}}},
        {"SELECT a FROM T ORDER BY T.ID DESC", "SELECT a , \"t\".\"id\" AS jet_key1 FROM T", {{1, true}, {1, false}}},
        {"SELECT a FROM T ORDER BY Len(a)", nullptr, {}},
        {"SELECT a FROM T ORDER BY q.z", nullptr, {}},
        {"SELECT a FROM T ORDER BY 3", nullptr, {}},
        {"SELECT TOP 2 a FROM T ORDER BY a", nullptr, {}},
        {"SELECT DISTINCT a FROM T ORDER BY a", nullptr, {}},
        {"SELECT a, Count(*) FROM T GROUP BY a ORDER BY a", nullptr, {}},
        {"SELECT x.ID, U.ID FROM T AS x INNER JOIN U ON x.ID = U.ID ORDER BY ID", nullptr, {}}, // two result columns
        {"SELECT a FROM T, U ORDER BY ID", nullptr, {}}, // two sources' columns
        {"SELECT a FROM T, (SELECT Code FROM U) AS q ORDER BY n", nullptr, {}}, // perhaps the sub-query's
        {"SELECT a FROM T WHERE a IN (SELECT Code FROM U ORDER BY Code)", nullptr, {}},
    };
    for (const OrderCase& c : cases) {
        // How a text is compared does not show in the unordered statement, so a single expectation
        // serves both dialects.
        for (auto d : {dao::jet::Dialect::Postgres, dao::jet::Dialect::PostgresOldPrelude}) {
            const dao::jet::Translation tr = dao::jet::Translate(QString::fromUtf8(c.jet), tables.schema, d);
            // An empty unordered text is the sign that the order stays on the server; nullptr in
            // the table is mapped to that.
            EXPECT_EQ(norm(QString::fromUtf8(tr.unordered)), norm(QString::fromUtf8(c.unordered ? c.unordered : ""))) << c.jet;
            // OrderTerm is turned into plain pairs so that the lists can be compared with == in
            // one step.
            std::vector<std::pair<int, bool>> order;
            for (const dao::jet::OrderTerm& o : tr.order)
                order.emplace_back(o.column, o.desc);
            EXPECT_EQ(order, c.order) << c.jet;
            // hidden tells how many columns at the end of the result were not asked for. The
            // expected number is found by counting the jet_key aliases: 3 for the join with x.n, 0
            // when the server orders.
            EXPECT_EQ(tr.hidden, c.unordered ? QString::fromUtf8(c.unordered).count("jet_key") : 0) << c.jet;
        }
    }
    // the file orders the rows itself
    EXPECT_TRUE(dao::jet::Translate("SELECT a FROM T ORDER BY a", tables.schema).unordered.isEmpty());
}

TEST(JetSqlTranslate, MalformedTextIsSyntaxError)
{
    // An unclosed string, an unclosed bracket, and a date where 13 can be no month and 45 no day.
    // Each must be refused during translation, before any statement reaches a database.
    for (const char* bad : {"SELECT * FROM T WHERE a='open", "SELECT [open FROM T", "SELECT * FROM T WHERE d=#13/45/2024#"}) {
        EXPECT_DAO_ERROR(dao::TranslateSql(QString::fromUtf8(bad)), dao::errSyntax);
    }
}

// The fixed texts the program composes its statements from, each with a typical ending.
class ProgramTexts : public DaoTest {
protected:
    // Builds one small chain of records: an assembly holding a part, and a PKIK item that the
    // assembly uses through D28K and SpcK and that is tied to the part through DSIPKI. Each table
    // filled here receives one row, apart from the two items, and the counts in the tests below
    // depend on that.
    void SetUp() override
    {
        // The base class goes first, since everything after it works through db.
        DaoTest::SetUp();
        // The two classes are looked up by name and not inserted here, so the schema's starting
        // data must already hold them. The same goes for the Mnf, Suppliers and Status rows
        // further down.
        clsAssm = id("SELECT ID FROM ClassDSI WHERE clName='Сборка'");
        clsPart = id("SELECT ID FROM ClassDSI WHERE clName='Деталь'");
        assm = addItem(clsAssm, "АБВГ.123456.001", "Корпус");
        part = addItem(clsPart, "АБВГ.123456.002", "Крышка");
        // Only the assembly gets a first-use record. The part has none, so it shows up in the item
        // query just because that query's outer join keeps items without a match.
        db->Execute("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES (?, '-')", {"АБВГ.123456.001"});
        db->Execute("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', 2)", {assm, part});
        db->Execute("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Винты')");
        // Must be read before the next INSERT, which would replace the value.
        qint64 clsK = db->LastInsertID();
        db->Execute("INSERT INTO PKIK (ClassID, PartNumb, KodName) VALUES (?, 'Винт М3х10', 'В310')", {clsK});
        qint64 pkik = db->LastInsertID();
        qint64 mnf = id("SELECT ID FROM Mnf WHERE MnfName='<noname>'");
        qint64 supp = id("SELECT ID FROM Suppliers WHERE SuppName='<>'");
        qint64 st = id("SELECT ID FROM Status WHERE StName='<>'");
        // ExtIDlink is not given. The D28 queries inner-join ExtDbData on it and still expect one
        // row, so the column's default has to match an existing ExtDbData record.
        db->Execute("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID) VALUES (?, ?, 'M3x10', ?, '<>', ?)",
                    {pkik, mnf, supp, st});
        qint64 d28 = db->LastInsertID();
        // PartID here refers to the D28K row and not to the PKIK item; the queries reach the item
        // through D28K.PKIID.
        db->Execute("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (?, ?, '5', 4)", {assm, d28});
        // This link, by contrast, goes straight from the DSI item to the PKIK item.
        db->Execute("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (?, ?)", {part, pkik});
    }
    // Reads the first field of the first row as a number, without looking at Eof, so it is meant
    // for queries known to find a row. With several rows it takes whichever comes first.
    qint64 id(const char* sql) { return db->OpenRecordset(QString::fromUtf8(sql)).Fields(0).toLongLong(); }
    // Filled in by SetUp before each test. assm and part are DSI records, the other two are the
    // ClassDSI records they belong to.
    qint64 clsAssm = 0, clsPart = 0, assm = 0, part = 0;
};

// Runs each text through OpenRecordset and checks the number of rows. A query expected to find
// nothing is still useful: it fails if a table or column name does not fit the schema or if the
// translated joins do not parse.
TEST_F(ProgramTexts, EveryFixedTextRunsAgainstTheSchema)
{
    // This text and the ones built below have no WHERE or ORDER BY; the table of queries appends
    // those.
    const QString item012 = "SELECT Item.*, ClsItem.clGroup, ClsItem.clName, FirstUseDSI.PartNumbF FROM FirstUseDSI RIGHT JOIN (ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID) ON FirstUseDSI.PartNumbD = Item.PartNumb";
    const QString item5 = "SELECT Item.*, ClsItem.clGroup, ClsItem.clName, MU.muGroup, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM (Density RIGHT JOIN (MU INNER JOIN (ClassMaterial AS ClsItem INNER JOIN Material AS Item ON ClsItem.ID = Item.ClassID) ON MU.muName = Item.MU) ON Density.ID = Item.DenID) LEFT JOIN TypeMTRL ON Item.GeomID = TypeMTRL.ID";
    // Fills in the class, item and D28 tables as %1 to %3 and the one column that varies as %4.
    // The numbers follow the order of the arguments, although %4 comes first in the text.
    auto d28 = [](const char* cls, const char* item, const char* d28t, const char* col) {
        return QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, PKI.%4, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM (Suppliers RIGHT JOIN (Status INNER JOIN ((%1 AS Cls INNER JOIN %2 AS PKI ON Cls.ID = PKI.ClassID) INNER JOIN (Mnf INNER JOIN %3 AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = ExtDbData.ExtID")
            .arg(cls, item, d28t, col);
    };
    // The way from a specification row to its item has two steps: Spc.PartID to the table in %3,
    // then PKIID to the item table in %2. Assembly data comes in separately over Spc.AssmID.
    auto spcPki = [](const char* cls, const char* item, const char* d28t, const char* spc) {
        return QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.K1, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName FROM (%1 AS ClsP INNER JOIN %2 AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (%3 AS SpcPD INNER JOIN %4 AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID")
            .arg(cls, item, d28t, spc);
    };
    // %2 occurs three times and arg replaces all of them. The outer join keeps specification rows
    // that have no technical data; %2.SpcID is then Null.
    auto spcMat = [](const char* spc, const char* tech) {
        return QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.MU, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName, %2.SpcID FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28M AS SpcPD INNER JOIN %1 AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID) LEFT JOIN %2 ON Spc.ID = %2.SpcID")
            .arg(spc, tech);
    };
    // Here the technical data is inner-joined, so specification rows without it drop out, unlike
    // in spcMat. The second parameter bears the name of the lambda itself and hides it inside the
    // body.
    auto tech = [](const char* spc, const char* tech) {
        return QStringLiteral("SELECT TechData.*, Spc.DescriptSpc, Spc.MU, MU.muGroup, MU.muName, SpcPD.PartNumb, SpcPD.MU, SpcPD.GeomVal, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM TypeMTRL RIGHT JOIN ((MU INNER JOIN ((Density RIGHT JOIN Material AS SpcPD ON Density.ID = SpcPD.DenID) INNER JOIN (D28M AS SpcP INNER JOIN %1 AS Spc ON SpcP.ID = Spc.PartID) ON SpcPD.ID = SpcP.PKIID) ON MU.muName = SpcPD.MU) INNER JOIN %2 AS TechData ON Spc.ID = TechData.SpcID) ON TypeMTRL.ID = SpcPD.GeomID")
            .arg(spc, tech);
    };
    // DSI and ClassDSI each take part twice, as SpcA and ClsA for the assembly and as SpcP and
    // ClsP for the part, so the columns that both sides share need their aliases to be told apart.
    const QString spc012 = "SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID";

    struct Q {
        QString sql;
        int rows; // -1: any
    };
    // The lower-case patterns 'винт*' and 'абвг.123456*' must find 'Винт М3х10' and the 'АБВГ'
    // numbers, so Like has to ignore the case of Cyrillic letters too. The rows counted in
    // ClassMaterial, AppHistory and ExtDbData are not inserted by this fixture and come with the
    // schema.
    const std::vector<Q> queries = {
        {item012 + " WHERE Item.ClassID=? ORDER BY Item.PartNumb", 1},
        {"SELECT Item.*, ClsItem.clGroup, ClsItem.clName FROM ClassPKIK AS ClsItem INNER JOIN PKIK AS Item ON ClsItem.ID = Item.ClassID WHERE Item.PartNumb Like 'винт*'", 1},
        {"SELECT Item.*, ClsItem.clGroup, ClsItem.clName FROM ClassPKIR AS ClsItem INNER JOIN PKIR AS Item ON ClsItem.ID = Item.ClassID", 0},
        {item5, 0},
        {"SELECT  DISTINCT Cls.clGroup FROM ClassDSI as Cls ORDER BY Cls.clGroup", -1},
        {"SELECT  DISTINCT Cls.clGroup FROM ClassMaterial as Cls ORDER BY Cls.clGroup", 1},
        {d28("ClassPKIK", "PKIK", "D28K", "K1") + " WHERE D28.PKIID=?", 1},
        {d28("ClassPKIR", "PKIR", "D28R", "K1"), 0},
        {d28("ClassMaterial", "Material", "D28M", "MU"), 0},
        {d28("ClassDSIM", "DSIM", "D28C", "MU"), 0},
        {"SELECT * FROM D28K WHERE PKIID=?", 1},
        {spc012 + " WHERE Spc.AssmID=? ORDER BY Spc.PozN", 1},
        {spcPki("ClassPKIK", "PKIK", "D28K", "SpcK") + " WHERE Spc.AssmID=?", 1},
        {spcPki("ClassPKIR", "PKIR", "D28R", "SpcR") + " WHERE Spc.AssmID=?", 0},
        {spcMat("SpcM", "TechDataM") + " WHERE Spc.AssmID=?", 0},
        {spcMat("SpcC", "TechDataC") + " WHERE Spc.AssmID=?", 0},
        {" SELECT Spc.* FROM SpecDSI AS Spc WHERE Spc.AssmID=?", 1},
        {" SELECT Spc.* FROM SpcK AS Spc WHERE Spc.AssmID=?", 1},
        {"SELECT Spc.PozN, Spc.ID, Spc.PartID, SpcA.PartNumb FROM DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID WHERE SpcA.PartNumb LIKE 'абвг.123456*' AND PartID=?", 1},
        {"SELECT ID, Amount FROM SpecDSI AS Spc WHERE Spc.AssmID=?", 1},
        {"SELECT Spc.ID, SpcPD.PKIID FROM D28R AS SpcPD INNER JOIN SpcR AS Spc ON SpcPD.ID = Spc.PartID WHERE SpcPD.PKIID=?", 0},
        {"SELECT Spc.ID, Spc.Amount, Spc.MU, SpcPD.PKIID FROM D28M AS SpcPD INNER JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID WHERE SpcPD.PKIID=?", 0},
        {"SELECT TechData.*, Spc.ID, Spc.Descript FROM DSI AS Spc INNER JOIN TechDataD AS TechData ON Spc.ID = TechData.SpcID WHERE Spc.ID=?", 0},
        {tech("SpcM", "TechDataM") + " WHERE Spc.AssmID=?", 0},
        {tech("SpcC", "TechDataC") + " WHERE Spc.AssmID=?", 0},
        {"SELECT DSIPKI.DSIID, DSIPKI.PKIID, DSI.PartNumb, DSI.KodName, PKIK.PartNumb, ClsD.clGroup, ClsD.clName, ClsK.clGroup, ClsK.clName FROM (ClassPKIK AS ClsK INNER JOIN PKIK ON ClsK.ID=PKIK.ClassID) INNER JOIN (ClassDSI AS ClsD INNER JOIN (DSI INNER JOIN DSIPKI ON DSI.ID=DSIPKI.DSIID) ON ClsD.ID=DSI.ClassID) ON PKIK.ID=DSIPKI.PKIID ORDER BY ClsD.clGroup, ClsD.clName, DSI.PartNumb", 1},
        {"SELECT Spc.AssmID, Spc.PartID, Spc.Amount, SpcA.PartNumb, SpcA.KodName, SpcP.PartNumb, SpcP.KodName, Spc.DescriptSpc FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON SpcP.ID = Spc.PartID WHERE Spc.AssmID=?", 1},
        {"SELECT * FROM AppHistory ORDER BY Major, Minor, Revision", 1},
        {"SELECT SpecDSI.AssmID, SpecDSI.PartID, SpecDSI.Amount, ClassDSI.clGroup,ClassDSI.clName FROM ClassDSI INNER JOIN (DSI INNER JOIN SpecDSI ON DSI.ID = SpecDSI.PartID) ON ClassDSI.ID = DSI.ClassID WHERE clGroup='сборка'", 0},
        {"SELECT SpecDSI.AssmID, SpecDSI.PartID, SpecDSI.Amount, ClsP.clName FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN SpecDSI ON SpcP.ID = SpecDSI.PartID Where ClsP.clGroup = 'Деталь'", 1},
        {"SELECT FirstUseDSI.PartNumbF FROM DSI INNER JOIN FirstUseDSI ON DSI.PartNumb = FirstUseDSI.PartNumbD WHERE DSI.ID=?", 1},
        {"SELECT Assm.ClassID, ClsAssm.clName FROM (ClassDSI AS ClsAssm INNER JOIN DSI AS Assm ON ClsAssm.ID = Assm.ClassID) INNER JOIN (D28K AS Part INNER JOIN SpcK AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID WHERE Part.ID=? ORDER BY ClsAssm.clName", 1},
        {"SELECT LogSpc.*, LogAction.ChangeType FROM LogAction INNER JOIN LogSpc ON LogAction.ID = LogSpc.ActionID WHERE Date > ? AND AssmPN LIKE ? ORDER BY Date ,AssmPN, Time", 0},
        {"SELECT DISTINCT Date FROM LogItem  ORDER BY Date", 0},
        {"SELECT * FROM ExtDbData WHERE flUse=FALSE ORDER BY ExtName", 1},
        {"SELECT Date FROM LogSpc WHERE Date >?", 0},
    };
    const QHash<int, dao::Params> noParams;
    for (const Q& q : queries) {
        dao::Params p;
        // Counting the marks works because none of these texts has a "?" inside a quoted pattern.
        int marks = q.sql.count(u'?');
        // Every mark first gets a Null, so the number of parameters is right even if no branch
        // below applies. A comparison with Null matches nothing: the LogSpc query with two marks
        // runs with two Nulls and gives 0 rows.
        for (int i = 0; i < marks; ++i)
            p << QVariant();
        // Chooses a real value by a piece of the query's text, and the first match wins. Each
        // branch replaces the whole list with one value, so it suits texts with a single mark.
        // "SpcPD.PKIID=?" contains neither "D28.PKIID=?" nor "WHERE PKIID=?", so those queries
        // keep their Null and expect 0 rows. A new query with a mark needs a fitting branch here
        // if it is to find anything.
        if (q.sql.contains("Item.ClassID=?"))
            p = {clsPart};
        else if (q.sql.contains("D28.PKIID=?") || q.sql.contains("WHERE PKIID=?"))
            p = {id("SELECT ID FROM PKIK WHERE KodName='В310'")};
        else if (q.sql.contains("Spc.AssmID=?"))
            p = {assm};
        else if (q.sql.contains("AND PartID=?"))
            p = {part};
        else if (q.sql.contains("DSI.ID=?"))
            p = {assm};
        else if (q.sql.contains("Part.ID=?"))
            p = {id("SELECT ID FROM D28K WHERE PartMnf='M3x10'")};
        // The handler turns an error into a failure that names the query, so one bad text does not
        // hide the results of those after it.
        try {
            auto rs = db->OpenRecordset(q.sql, p);
            // With -1 it is enough that the query opens.
            if (q.rows >= 0) {
                // In DAO a recordset counts the rows visited so far, so the last one is visited
                // before RecordCount is read. An empty set has no last row, hence the test of Eof.
                if (!rs.Eof())
                    rs.MoveLast();
                EXPECT_EQ(rs.RecordCount(), q.rows) << q.sql.toStdString();
            }
        } catch (const osl::Error& e) {
            ADD_FAILURE() << q.sql.toStdString() << "\n -> " << e.number() << " " << e.description().toStdString();
        }
    }
    // action texts with their typical endings
    EXPECT_EQ(db->Execute("UPDATE SpecDSI SET Amount=?, PozN=? WHERE ID=?", {3, "2", id("SELECT ID FROM SpecDSI")}), 1);
    // Execute returns the number of rows affected; each of these statements is aimed at one seeded
    // row, so anything but 1 means that the condition or the parameter order went wrong.
    EXPECT_EQ(db->Execute("UPDATE DSI SET Signature=1 WHERE ID=?", {assm}), 1);
    // The deletions stand at the end because they take away the rows that the selects above count
    // on.
    EXPECT_EQ(db->Execute("DELETE * FROM DSIPKI WHERE DSIID=? AND PKIID=?", {part, id("SELECT ID FROM PKIK WHERE KodName='В310'")}), 1);
    EXPECT_EQ(db->Execute("DELETE * FROM SpcK WHERE AssmID=?", {assm}), 1);
    EXPECT_EQ(db->Execute("DELETE * FROM SpecDSI WHERE AssmID=?", {assm}), 1);
}

TEST_F(ProgramTexts, RepeatedNamesAreQualifiedAsDaoDoes)
{
    // There is no WHERE: the fixture has a single SpecDSI row, so the current row is known, with
    // the assembly as SpcA and the part as SpcP.
    auto rs = db->OpenRecordset(
        "SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.Descript, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID");
    QStringList names;
    for (int i = 0; i < rs.FieldCount(); ++i)
        names << rs.FieldName(i);
    // A name that occurs once stays plain, as AssmID and clGroup do; one that occurs twice is
    // qualified in both places. Spc.* takes part in this once it is expanded: its ID becomes
    // "Spc.ID" because ClsP.ID is selected as well. "DescriptSpc" and "Descript" are different
    // names, so neither gets a prefix.
    EXPECT_EQ(names, QStringList({"Spc.ID", "AssmID", "PartID", "PozN", "Amount", "DescriptSpc", "SpcA.KodName",
                                  "SpcA.PartNumb", "SpcA.Signature", "SpcP.Signature", "SpcP.PartNumb", "SpcP.KodName",
                                  "Descript", "clGroup", "ClsP.ID", "ClsA.clName", "ClsP.clName"}));
    EXPECT_EQ(rs.Fields("SpcA.KodName").toString(), "Корпус");
    EXPECT_EQ(rs.Fields("SpcP.KodName").toString(), "Крышка");
    EXPECT_EQ(rs.Fields("KodName").toString(), "Корпус"); // a plain repeated name finds the first
    // Field lookup ignores case, for the qualifier as well as for the column.
    EXPECT_EQ(rs.Fields("spcp.partnumb").toString(), "АБВГ.123456.002");
    EXPECT_EQ(rs.Fields("ClsP.ID").toLongLong(), clsPart);
    // Two columns are called ID, and the plain name gives the one that stands first in the select
    // list, here Spc.ID.
    EXPECT_EQ(rs.Fields("ID").toLongLong(), rs.Fields("Spc.ID").toLongLong());
    // A name that matches no column must raise an error, not give an empty value.
    EXPECT_DAO_ERROR(rs.Fields("NoSuchField"), dao::errItemNotFound);

    // without aliases the table names qualify; expressions are Expr1000, Expr1001, …
    auto rs2 = db->OpenRecordset("SELECT DSI.PartNumb, PKIK.PartNumb, Count(*), Max(DSI.ID) AS Top FROM DSI, PKIK GROUP BY DSI.PartNumb, PKIK.PartNumb");
    EXPECT_EQ(rs2.FieldName(0), "DSI.PartNumb");
    EXPECT_EQ(rs2.FieldName(1), "PKIK.PartNumb");
    // The number counts unnamed expressions and not columns: Count(*) is the third column and
    // still gets 1000.
    EXPECT_EQ(rs2.FieldName(2), "Expr1000");
    // After AS the word Top is an ordinary alias and must not be read as a TOP clause.
    EXPECT_EQ(rs2.FieldName(3), "Top");

    // a parenthesised join condition does not read as a table
    auto rs3 = db->OpenRecordset("SELECT * FROM ClassDSI AS C INNER JOIN DSI AS D ON (C.ID = D.ClassID AND (D.ID > 0)) WHERE D.ID=?", {part});
    // Both tables have an ID, so SELECT * gives qualified names, and they use the aliases C and D
    // instead of the table names.
    EXPECT_EQ(rs3.FieldName(0), "C.ID");
    EXPECT_EQ(rs3.Fields("D.ID").toLongLong(), part);
    // The part was added without a Descript, so its Null must come back as an empty QVariant.
    EXPECT_EQ(rs3.Fields("Descript"), QVariant());
}

// Looks at SQLite's own query plans to see that the translated text lets the indexes work, then
// checks Like patterns by their row counts on whatever engine is in use.
TEST_F(ProgramTexts, IndexesAreUsed)
{
    // Asks TranslateFor for the text that belongs to this database, so the plan is that of the
    // translated statement and not of the Jet one. The marks need no values, as EXPLAIN QUERY PLAN
    // does not run the query.
    auto plan = [&](const QString& jet) {
        QByteArray sql = "EXPLAIN QUERY PLAN " + dao::detail::TranslateFor(*db, jet).toUtf8();
        // Stays null if preparing fails; then sqlite3_step does not return a row and
        // sqlite3_finalize does nothing, so the failed expectation is the only effect.
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &st, nullptr), SQLITE_OK);
        QString detail;
        // Column 3 of each row is the readable detail, such as "SEARCH … USING INDEX …"; the
        // details are joined so that one contains() covers the whole plan.
        while (sqlite3_step(st) == SQLITE_ROW)
            detail += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "; ";
        sqlite3_finalize(st);
        return detail;
    };
    // a Like with a literal prefix searches the part-number index (the file engine's plans)
    if (db->handle()) {
        // Plans are examined only when there is an SQLite handle; without one the block is skipped
        // and the patterns below still run.
        QString p = plan("SELECT ID FROM DSI WHERE PartNumb LIKE 'абвг.123456*'");
        EXPECT_TRUE(p.contains("DSI_PartNumb")) << p.toStdString();
        // the items of a class with their first use: no scan of the first-use table per row
        p = plan("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, FirstUseDSI.PartNumbF FROM FirstUseDSI RIGHT JOIN (ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID) ON FirstUseDSI.PartNumbD = Item.PartNumb WHERE Item.ClassID=?");
        // SQLite writes SCAN for reading a table from end to end and SEARCH for a lookup by key or
        // index. Were a scan used here, the first-use table would be read once for each item of
        // the class.
        EXPECT_FALSE(p.contains("SCAN FirstUseDSI")) << p.toStdString();
        EXPECT_TRUE(p.contains("DSI_ClassID")) << p.toStdString();
        // the first rows of a class in part-number order come from the class index, without
        // reading and sorting the whole class
        p = plan("SELECT TOP 40 Item.ID, Item.PartNumb FROM ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = "
                 "Item.ClassID WHERE clGroup='Сборка' AND PartNumb <>'-' AND Item.ClassID=? ORDER BY PartNumb");
        EXPECT_TRUE(p.contains("DSI_ClassID")) << p.toStdString();
        // "USE TEMP B-TREE" is how SQLite reports a sort of its own. Its absence means that the
        // index already delivers the rows in PartNumb order, so the limit of 40 can end the
        // reading early. A change of collation in the sort term or the index would bring the sort
        // back.
        EXPECT_FALSE(p.contains("TEMP B-TREE")) << p.toStdString();
    }

    struct L {
        const char* pattern;
        int rows;
    };
    // "*" stands for any run of characters and "?" for exactly one, so '…00?' finds both numbers
    // while '…00' without a wildcard finds none. In the last pattern [0-6] accepts the 6 and [!2]
    // rejects the number ending in 002, which leaves one row.
    for (L c : {L{"абвг.123456*", 2}, L{"АБВГ.123456.00?", 2}, L{"АБВГ.123456.00", 0}, L{"абвг.123456.001", 1},
                L{"*.002", 1}, L{"АБВГ.12345[0-6].00[!2]", 1}}) {
        // The pattern is placed inside the quotes and not passed as a parameter, so its "?" must
        // be kept as a wildcard and not be taken for a parameter mark.
        auto rs = db->OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb LIKE '%1'").arg(QString::fromUtf8(c.pattern)));
        if (!rs.Eof())
            rs.MoveLast();
        EXPECT_EQ(rs.RecordCount(), c.rows) << c.pattern;
    }
}

// Runs dialect features on real rows and checks the values they give, where the tables above
// compare only the text. The statements build on one another: the UPDATE supplies the DateR and
// SubAssm that the later ones read.
TEST_F(ProgramTexts, DialectRunsAgainstTheSchema)
{
    // Descending, the character after "<" decides: "n" sorts above ">", so '<noname>' comes first.
    EXPECT_EQ(column("SELECT TOP 2 MnfName FROM Mnf ORDER BY MnfName DESC"), QStringList({"<noname>", "<>"}));
    EXPECT_EQ(column("SELECT DISTINCTROW PartNumb FROM DSI WHERE PartNumb Like \"*.002\""), QStringList{"АБВГ.123456.002"});
    db->Execute("UPDATE DSI SET DSI.DateR = #12/14/2026#, DSI.SubAssm = True WHERE DSI.ID = ?", {assm});
    // 12/14/2026 is 713 days after 12/31/2024, and 45657 + 713 = 46370. The condition finds the
    // row because True is written and compared as the same -1.
    EXPECT_EQ(column("SELECT DateR FROM DSI WHERE SubAssm = True"), QStringList{"46370"});
    // The assembly was inserted before the part, so it comes first by ID. Neither has a Descript,
    // so Nz puts '-' in both; without it there would be nothing after the colon.
    EXPECT_EQ(column("SELECT IIf(SubAssm, 'узел', 'деталь') & ': ' & Nz(Descript, '-') FROM DSI ORDER BY ID"),
              QStringList({"узел: -", "деталь: -"}));
    // The empty second argument is there to reach the third, which holds the parameters.
    EXPECT_EQ(column("SELECT Format(DateR, 'dd.mm.yyyy') FROM DSI WHERE ID = ?", {}, {assm}), QStringList{"14.12.2026"});
    // PozN is the text '1'; Val makes it a number, so "+" adds and gives 2.
    EXPECT_EQ(column("SELECT Val(PozN) + 1 FROM SpecDSI"), QStringList{"2"});
    // The part has no DateR, and Null fails both comparisons, so the assembly alone is counted.
    // The bounds move with the clock: Now() + 1000 has to lie beyond day 46370.
    EXPECT_EQ(column("SELECT Count(*) FROM DSI WHERE DateR >= Date() - 100000 AND DateR < Now() + 1000"), QStringList{"1"});
    EXPECT_EQ(column("SELECT [KodName] FROM [DSI] WHERE [PartNumb] = 'абвг.123456.001'"), QStringList{"Корпус"});
    EXPECT_EQ(db->Execute("DELETE * FROM FirstUseDSI WHERE PartNumbD Like 'абвг*'"), 1);
}

// What a select inside a write transaction on the server locks: the rows of its FROM and WHERE, of
// the tables not on the nullable side of an outer join, whatever its shape (an aggregate, DISTINCT,
// GROUP BY); nothing for a set operation or a parameter outside FROM and WHERE.
TEST(JetSqlTranslate, PostgresLockStatementOfASelect)
{
    // The definitions are needed here to tell which source a plain column name belongs to.
    const TwoTables tables;
    struct LockCase {
        const char* jet;
        const char* lock; // "" when none
        // The lockable sources by alias, or by table name where there is no alias, joined by
        // spaces in the order of the translated FROM.
        const char* aliases;
        // How many parameters the lock text takes; they are the first ones of the original
        // statement.
        int params;
    };
    // The select list shrinks to 1 and everything after WHERE is dropped. A "?" in HAVING
    // therefore goes away and leaves 0 parameters, while one in the select list comes ahead of
    // those in WHERE and rules out a lock text. Postgres cannot lock the nullable side of an outer
    // join: T AS x LEFT JOIN U gives "x", and the RIGHT JOIN, once swapped, gives "U". The
    // sub-query q stays in the FROM but is not among the names.
    const LockCase cases[] = {
        {"SELECT a FROM T WHERE ID = ?", "SELECT 1 FROM T WHERE ID = $1", "T", 1},
        {"SELECT Count(*) FROM T WHERE n = ? AND a = ?", "SELECT 1 FROM T WHERE n = $1 AND a = $2", "T", 2},
        {"SELECT a, Count(*) FROM T WHERE n > 1 GROUP BY a HAVING Count(*) > ? ORDER BY a", "SELECT 1 FROM T WHERE n > 1", "T", 0},
        {"SELECT DISTINCT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE U.Code = ?",
         "SELECT 1 FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE U.Code = $1", "x U", 1},
        {"SELECT x.a FROM T AS x LEFT JOIN U ON x.ID = U.ID", "SELECT 1 FROM T AS x LEFT JOIN U ON x.ID = U.ID", "x", 0},
        {"SELECT x.a FROM T AS x RIGHT JOIN U ON x.ID = U.ID", "SELECT 1 FROM U LEFT JOIN T AS x ON x.ID = U.ID", "U", 0},
        {"SELECT a FROM (T INNER JOIN U ON T.ID = U.ID) LEFT JOIN T AS y ON y.n = T.n",
         "SELECT 1 FROM (T INNER JOIN U ON T.ID = U.ID) LEFT JOIN T AS y ON y.n = T.n", "T U", 0},
        {"SELECT TOP 1 a FROM T, (SELECT Code FROM U) AS q WHERE a = q.Code ORDER BY a",
         "SELECT 1 FROM T, (SELECT Code FROM U) AS q WHERE a = q.Code", "T", 0},
        {"SELECT a FROM T UNION SELECT Code FROM U", "", "", 0},
        {"SELECT ? AS k, a FROM T", "", "", 0},
        {"SELECT 1 AS k", "", "", 0},
    };
    for (const LockCase& c : cases) {
        const dao::jet::Translation tr = dao::jet::Translate(QString::fromUtf8(c.jet), tables.schema, dao::jet::Dialect::Postgres);
        EXPECT_EQ(norm(QString::fromUtf8(tr.lockSql)), norm(QString::fromUtf8(c.lock))) << c.jet;
        QStringList aliases;
        // The sources are compared only when there is a lock text; for the other cases the list is
        // not looked at.
        if (!tr.lockSql.isEmpty())
            for (const auto& l : tr.lockable)
                aliases << QString::fromUtf8(l.alias);
        EXPECT_EQ(aliases.join(' '), QString::fromUtf8(c.aliases)) << c.jet;
        EXPECT_EQ(tr.lockParams, c.params) << c.jet;
    }
    // the sources whose rows the WHERE clause picks, by a qualified or a plain column name
    const struct {
        const char* jet;
        // Conditions in WHERE count, those in ON do not: the join on x.ID = U.ID alone picks
        // nothing. A plain Code is found to be U's through the definitions, as T has no such
        // column. The names follow the FROM, so "x U" is right although the WHERE mentions Code
        // first.
        const char* picked;
    } picks[] = {
        {"SELECT a FROM T WHERE ID = ?", "T"},
        {"SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE U.Code = ?", "U"},
        {"SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID WHERE Code = ? AND x.n > 1", "x U"},
        {"SELECT x.a FROM T AS x INNER JOIN U ON x.ID = U.ID", ""},
    };
    for (const auto& c : picks) {
        const dao::jet::Translation tr = dao::jet::Translate(QString::fromUtf8(c.jet), tables.schema, dao::jet::Dialect::Postgres);
        QStringList picked;
        // Goes through all the lockable sources and keeps those marked as picked, so a source can
        // be lockable without being picked, as x is in the second case.
        for (const auto& l : tr.lockable)
            if (l.picked)
                picked << QString::fromUtf8(l.alias);
        EXPECT_EQ(picked.join(' '), QString::fromUtf8(c.picked)) << c.jet;
    }
}
