// Jet text semantics: case-insensitive comparison (Cyrillic included), Like, and their use in SQL.
#include "DaoFixture.h"
#include "platform/dao/JetText.h"
#include "platform/dao/Pg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

TEST(JetText, CompareIgnoresCaseInBothAlphabets)
{
    struct C {
        const char* a;
        const char* b;
        int sign;
    };
    const C cases[] = {
        {"abc", "ABC", 0},
        {"Болт", "БОЛТ", 0},
        {"ёлка", "ЁЛКА", 0},
        {"ёлка", "елка", 1},      // ё is a letter of its own …
        {"ёлка", "жук", -1},      // … between е and ж
        {"Ящик", "ящик", 0},
        {"а", "Б", -1},
        {"z", "а", -1},           // Latin before Cyrillic
        {"10", "9", -1},          // texts, not numbers
        {"abc", "abcd", -1},
        {"", "", 0},
        {"Straße", "STRASSE", 1}, // no expansion, just case
        {"Ab-1", "aB-1", 0},
    };
    for (const C& c : cases) {
        int r = dao::CompareText(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = dao::CompareText(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
        // the weights a sort decodes once compare the same way
        std::vector<uint32_t> wa, wb;
        dao::jet::AppendWeights(reinterpret_cast<const unsigned char*>(c.a), int(strlen(c.a)), wa);
        dao::jet::AppendWeights(reinterpret_cast<const unsigned char*>(c.b), int(strlen(c.b)), wb);
        EXPECT_EQ((wa > wb) - (wa < wb), c.sign) << c.a << " vs " << c.b;
    }
}

namespace {
std::vector<uint32_t> WeightsOf(const std::string& t)
{
    std::vector<uint32_t> w;
    dao::jet::AppendWeights(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()), w);
    return w;
}

// The sign of the collation's comparison of two UTF-8 texts.
int Utf8Sign(const std::string& a, const std::string& b)
{
    const int r = dao::jet::CompareUtf8(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()),
                                        reinterpret_cast<const unsigned char*>(b.data()), int(b.size()));
    return (r > 0) - (r < 0);
}
} // namespace

// The quick folding, which the collation and the kit lists share, is the full tables' folding
// wherever it answers, and answers for all of ASCII and the Russian block.
TEST(JetText, QuickFoldIsTheFullFoldingWhereItAnswers)
{
    for (char32_t c = 0; c < 0x3000; ++c) {
        const int quick = dao::jet::QuickFold(c);
        const bool covered = c < 0x80 || (c >= 0x0400 && c <= 0x045F);
        EXPECT_EQ(quick >= 0, covered) << std::hex << unsigned(c);
        if (quick >= 0) {
            EXPECT_EQ(char32_t(quick), QChar::toCaseFolded(c)) << std::hex << unsigned(c);
        }
    }
    EXPECT_EQ(dao::jet::FoldKey(u"ЁЖ Ѐ Zz ǅ"), QStringLiteral("ёж ѐ zz ǆ"));
}

// Texts that share their beginnings compare as their weights do, whatever they hold after it:
// case, ё, malformed and cut sequences, characters of three and four bytes, each text cut at every
// byte and compared with every other.
TEST(JetText, TextsSharingTheirBeginningCompareAsTheirWeights)
{
    const std::vector<std::string> texts = {
        "АБВГ.301412.001", "абвг.301412.001", "АБВГ.301412.0011", "АБВГ.301412.00", "АБВГ.301413", "ГНАБ.436234.002 Плата",
        "Плата управления", "ПЛАТА УПРАВЛЕНИЯ", "Плата управлениЁ", "Плата управлениЕ", "Плата управлениё",
        "Резистор С2-33Н-0,25-10 кОм±5%", "Резистор С2-33Н-0,25-10 КОМ±5%", "abcdefgh12345678", "ABCDEFGH12345678",
        "abcdefgh1234567", "abcdefgh-2345678", "\xD0", "\xD0\xD0\x90", "\xD0\x90\xD0", "\xE2\x82", "\xE2\x82\xAC€",
        "€€€€€€€€x", "€€€€€€€€X", "€€€€€€€€€", "\x80\x81\x82\x83\x84\x85\x86\x87\x88", "\x80\x81\x82\x83\x84\x85\x86\x87",
        "😀😀😀a", "😀😀😀A", "😀😀😁", "\xF0\x9F\x98", "Straße", "STRASSE", "", " ", "  a", "\t"};
    std::vector<std::string> all;
    for (const std::string& t : texts)
        for (size_t n = 0; n <= t.size(); ++n)
            all.push_back(t.substr(0, n));
    for (const std::string& a : all) {
        const std::vector<uint32_t> wa = WeightsOf(a);
        for (const std::string& b : all) {
            const std::vector<uint32_t> wb = WeightsOf(b);
            ASSERT_EQ(Utf8Sign(a, b), (wa > wb) - (wa < wb)) << "\"" << a << "\" vs \"" << b << "\"";
        }
    }
}

// Texts that differ after a long shared beginning, the bytes just before the difference any mix of
// whole, cut and malformed sequences (lead bytes that swallow plain ones, stray continuation bytes):
// the comparison finds the character the difference lies in as a reading from the start does.
TEST(JetText, TextsDifferingAfterMixedBytesCompareAsTheirWeights)
{
    const unsigned char pieces[] = {'a', 'A', 'z', '0', '9', '.', ' ', 0x80, 0x90, 0xAC, 0xBF, 0xC3,
                                    0xD0, 0xD1, 0xDF, 0xE0, 0xE2, 0xEF, 0xF0, 0xF4, 0xFF};
    const std::string ends[] = {"", "a", "B", "1", "\xD0\x90", "\xD1\x91", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xD0"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string common = next(2) ? "\xD0\x90\xD0\x91\xD0\x92\xD0\x93.3014" : "";
        const uint32_t mixed = 1 + next(7);
        for (uint32_t k = 0; k < mixed; ++k)
            common += char(pieces[next(sizeof pieces)]);
        const std::string a = common + ends[next(std::size(ends))] + ends[next(std::size(ends))];
        const std::string b = common + ends[next(std::size(ends))] + ends[next(std::size(ends))];
        const std::vector<uint32_t> wa = WeightsOf(a), wb = WeightsOf(b);
        ASSERT_EQ(Utf8Sign(a, b), (wa > wb) - (wa < wb)) << "\"" << a << "\" vs \"" << b << "\"";
    }
}

namespace {
// The texts the patterns are tried on: the rows TextInSql stores, and those its pattern comparison adds.
const char* const kStoredTexts[] = {"Болт", "болт", "БОЛТ", "Винт", "ёрш", "Ёрш", "Ерш", "жгут", "Анкер", "anchor", "Zeta"};
const char* const kPatternTexts[] = {"a[b",  "a]b", "[]",  "x-y",      "100%", "1000", "a_b",  "a\\b", "Т-1", "z9", "ЁЖ",
                                     "ж",    "(скобка)", "a.b", "^$", "a{2}", "+|?",  "",     "ЯЯ",  "Ђ",   "Є"};

struct PatternCase {
    QString pattern;
    std::vector<const char*> texts; // the texts it matches
    bool allBut = false;            // or those it does not match
};

// Every pattern the server's matching is compared on (TextInSql below), with what it matches: classes
// empty, reversed, negated or holding the server's special characters, unclosed brackets, the
// characters of the server's LIKE and regular expressions as plain ones, and long runs of "*".
const std::vector<PatternCase>& PatternCases()
{
    static const std::vector<const char*> latin = {"anchor", "Zeta", "a[b", "a]b", "x-y", "a_b", "a\\b", "z9", "a.b", "a{2}"};
    static const std::vector<const char*> cyrillic = {"Болт", "болт", "БОЛТ", "Винт", "ёрш", "Ёрш", "Ерш",
                                                      "жгут", "Анкер", "Т-1", "ЁЖ", "ж", "ЯЯ"};
    static const std::vector<const char*> fromA = {"anchor", "a[b", "a]b", "a_b", "a\\b", "a.b", "a{2}"};
    static const std::vector<const char*> bolt = {"Болт", "болт", "БОЛТ"};
    static const std::vector<const char*> yo = {"ёрш", "Ёрш", "ЁЖ"};
    static const std::vector<PatternCase> cases = [&] {
        std::vector<PatternCase> c = {
            {"[]", {""}}, // an empty class matches nothing: the empty text only
            {"*[]*", {}, true},
            {"*[]]*", {"a]b", "[]"}},
            {"*[z-a]*", latin}, // a reversed range is the range
            {"[!]", {""}},
            {"[!]*", {}, true},
            {"[", {}}, // an unclosed bracket is a plain character
            {"*[", {}},
            {"a[b", {"a[b"}},
            {"[a[]*", {"anchor", "a[b", "a]b", "[]", "a_b", "a\\b", "a.b", "a{2}"}},
            {"*]*", {"a]b", "[]"}},
            {"]*", {}},
            {"#*", {"100%", "1000"}},
            {"*#", {"1000", "Т-1", "z9"}},
            {"*[0-9]", {"1000", "Т-1", "z9"}},
            {"*[!а-я]*", {"Болт", "болт", "БОЛТ", "Винт", "ёрш", "Ёрш", "Ерш", "жгут", "Анкер", "ЁЖ", "ж", "", "ЯЯ"}, true},
            {"[а-я]*", cyrillic},
            {"[А-Я]*", cyrillic},
            {"*[е-ж]*", {"ёрш", "Ёрш", "Ерш", "жгут", "Анкер", "ЁЖ", "ж"}}, // ё lies between е and ж
            {"*[ё]*", yo},
            {"[ё-я]*", {"ёрш", "Ёрш", "жгут", "Т-1", "ЁЖ", "ж", "ЯЯ"}},
            {"[ж-ђ]*", {"жгут", "Т-1", "ж", "ЯЯ", "Ђ"}},
            {"*[!a-z]", {"anchor", "Zeta", "a[b", "a]b", "x-y", "a_b", "a\\b", "a.b", ""}, true},
            {"100%", {"100%"}},
            {"a_b", {"a_b"}},
            {"*\\*", {"a\\b"}},
            {"*[\\]*", {"a\\b"}},
            {"*[-]*", {"x-y", "Т-1"}},
            {"[a-]*", fromA},
            {"[-a]*", fromA},
            {"*.*", {"a.b"}},
            {"*(*", {"(скобка)"}},
            {"*^*", {"^$"}},
            {"*$*", {"^$"}},
            {"*[^]*", {"^$"}},
            {"a{2}", {"a{2}"}},
            {"*[|+]*", {"+|?"}},
            {"?", {"ж", "Ђ", "Є"}},
            {"??", {"[]", "z9", "ЁЖ", "^$", "ЯЯ"}},
            {"*-?", {"x-y", "Т-1"}},
            {"[!0-9a-z]*", {"anchor", "Zeta", "a[b", "a]b", "x-y", "100%", "1000", "a_b", "a\\b", "z9", "a.b", "a{2}", ""}, true},
            {"*[0-z]*", {"anchor", "Zeta", "a[b", "a]b", "x-y", "100%", "1000", "a_b", "a\\b", "Т-1", "z9", "a.b", "a{2}"}},
            {"[!!]*", {""}, true},
            {"*[*]*", {}},
            {"*[?]*", {"+|?"}},
            {"*[#]*", {}},
            {"б*т", bolt},
            {"*ОЛ*", bolt},
            {"Ё*", yo},
            {"", {""}},
        };
        // one run of "*" is one "*", however long
        c.push_back({QString(1000, u'*'), {}, true});
        c.push_back({QString(10000, u'*'), {}, true});
        c.push_back({u'[' + QString(10000, u'*') + u']', {}});
        c.push_back({QStringLiteral("[a-z]") + QString(10000, u'*'), latin});
        c.push_back({QStringLiteral("#") + QString(10000, u'*') + u'#', {"1000"}});
        c.push_back({QString(2000, u'?'), {}});
        c.push_back({QStringLiteral("*a").repeated(500) + u'*', {}});
        c.push_back({QStringLiteral("*[а-я]").repeated(500) + u'*', {}});
        return c;
    }();
    return cases;
}
} // namespace

TEST(JetText, LikePatterns)
{
    struct C {
        const char* value;
        const char* pattern;
        bool match;
    };
    const C cases[] = {
        {"АБВГ.123", "абвг*", true},
        {"АБВГ.123", "*123", true},
        {"АБВГ.123", "*45*", false},
        {"x45y", "*45*", true},
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a1", "a#", true},
        {"ax", "a#", false},
        {"b", "[abc]", true},
        {"B", "[abc]", true},
        {"d", "[!abc]", true},
        {"a", "[!abc]", false},
        {"м", "[а-я]", true},
        {"М", "[а-я]", true},
        {"100%", "100%", true},    // % and _ are plain characters
        {"1000", "100%", false},
        {"a_b", "a_b", true},
        {"axb", "a_b", false},
        {"a*b", "a[*]b", true},
        {"aXb", "a[*]b", false},
        {"", "*", true},
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "ABC", true},
        {"aaa", "*a*a*a*", true},
        {"aa", "*a*a*a*", false},
        {"ёж", "Ё*", true},
        {"еж", "Ё*", false},
    };
    for (const C& c : cases)
        EXPECT_EQ(dao::JetLike(QString::fromUtf8(c.value), QString::fromUtf8(c.pattern)), c.match)
            << c.value << " Like " << c.pattern;
    // the patterns the server's matching is held to, each on every text
    QStringList texts;
    for (const char* t : kStoredTexts)
        texts << QString::fromUtf8(t);
    for (const char* t : kPatternTexts)
        texts << QString::fromUtf8(t);
    for (const PatternCase& c : PatternCases()) {
        SCOPED_TRACE(c.pattern.left(40).toStdString() + " (" + std::to_string(c.pattern.size()) + " characters)");
        QStringList expected, got;
        for (const QString& text : texts) {
            const bool listed = std::any_of(c.texts.begin(), c.texts.end(), [&](const char* m) { return text == QString::fromUtf8(m); });
            if (listed != c.allBut)
                expected << text;
            if (dao::JetLike(text, c.pattern))
                got << text;
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(JetText, DayNumbers)
{
    struct C {
        QDateTime dt;
        double n;
    };
    const C cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2024, 12, 31), QTime(12, 0)), 45657.5},
        {QDateTime(QDate(2025, 1, 1), QTime(6, 0)), 45658.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25}, // before the epoch the time is still positive
    };
    for (const C& c : cases) {
        EXPECT_DOUBLE_EQ(dao::ToJetDate(c.dt), c.n) << c.dt.toString().toStdString();
        EXPECT_EQ(dao::FromJetDate(c.n), c.dt) << c.n;
    }
    // a second is kept through the round trip
    QDateTime t(QDate(2026, 12, 14), QTime(8, 59, 59));
    EXPECT_EQ(dao::FromJetDate(dao::ToJetDate(t)), t);
    // the engine's first and last days; a number outside them (a damaged or foreign file) is no date
    EXPECT_EQ(dao::FromJetDate(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_EQ(dao::FromJetDate(-657434.0), QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    for (double n : {2958466.0, -657435.0, 1e300, -1e300, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(dao::FromJetDate(n).isValid()) << n;
}

class TextInSql : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        for (const char* n : kStoredTexts)
            db->Execute("INSERT INTO LogSpc (AssmPN) VALUES (?)", {QString::fromUtf8(n)});
    }
};

TEST_F(TextInSql, EqualsIgnoresCase)
{
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN = 'болт' ORDER BY ID").size(), 3);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN = ?", {}, {"ЁРШ"}).size(), 2);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN = \"винт\"").size(), 1);
    // join conditions between text columns too
    db->Execute("INSERT INTO Suppliers (SuppName) VALUES ('ВИНТ')");
    EXPECT_EQ(column("SELECT LogSpc.AssmPN FROM LogSpc INNER JOIN Suppliers ON LogSpc.AssmPN = Suppliers.SuppName").size(), 1);
}

TEST_F(TextInSql, LikeWithBoundAndLiteralPatterns)
{
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN LIKE ?", {}, {"б*"}).size(), 3);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN LIKE 'Б*'").size(), 3);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN Like '*Т'").size(), 5);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN NOT LIKE 'б*' AND AssmPN LIKE '[а-я]*'").size(), 6);
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN LIKE '%'").size(), 0);
}

// Every Jet pattern gives the rows the file's own matcher gives, as a literal and bound alike, on
// either engine: classes empty, reversed, negated or holding the server's special characters,
// unclosed brackets, the characters of the server's LIKE and regular expressions as plain ones, and
// long runs of "*" (one run is one "*").
TEST_F(TextInSql, LikePatternsMatchAsTheFileMatches)
{
    for (const char* n : kPatternTexts)
        db->Execute("INSERT INTO LogSpc (AssmPN) VALUES (?)", {QString::fromUtf8(n)});
    QStringList values;
    QList<qint64> ids;
    for (auto rs = db->OpenRecordset("SELECT ID, AssmPN FROM LogSpc WHERE AssmPN IS NOT NULL ORDER BY ID"); !rs.Eof(); rs.MoveNext()) {
        ids << rs.Fields(0).toLongLong();
        values << rs.Fields(1).toString();
    }
    for (const PatternCase& c : PatternCases()) {
        const QString& p = c.pattern;
        SCOPED_TRACE(p.left(40).toStdString() + " (" + std::to_string(p.size()) + " characters)");
        QList<qint64> expected;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (dao::JetLike(values[i], p))
                expected << ids[i];
        auto matches = [&](const QString& sql, const dao::Params& params) {
            QList<qint64> got;
            for (auto rs = db->OpenRecordset(sql, params); !rs.Eof(); rs.MoveNext())
                got << rs.Fields(0).toLongLong();
            return got;
        };
        EXPECT_EQ(matches("SELECT ID FROM LogSpc WHERE AssmPN LIKE ? ORDER BY ID", {p}), expected);
        QString quoted = p;
        quoted.replace(u'\'', QStringLiteral("''"));
        EXPECT_EQ(matches("SELECT ID FROM LogSpc WHERE AssmPN LIKE '" + quoted + "' ORDER BY ID", {}), expected);
        QList<qint64> rest;
        for (qint64 id : ids)
            if (!expected.contains(id))
                rest << id;
        EXPECT_EQ(matches("SELECT ID FROM LogSpc WHERE AssmPN NOT LIKE ? ORDER BY ID", {p}), rest);
    }
}

TEST_F(TextInSql, OrderDistinctGroupIgnoreCase)
{
    QStringList distinct = column("SELECT DISTINCT AssmPN FROM LogSpc WHERE AssmPN NOT LIKE '<*' ORDER BY AssmPN");
    // one of each, letter case ignored, Latin before Cyrillic, ё after е
    ASSERT_EQ(distinct.size(), 8);
    EXPECT_EQ(distinct[0].toLower(), "anchor");
    EXPECT_EQ(distinct[1].toLower(), "zeta");
    EXPECT_EQ(distinct[2].toLower(), "анкер");
    EXPECT_EQ(distinct[3].toLower(), "болт");
    EXPECT_EQ(distinct[4].toLower(), "винт");
    EXPECT_EQ(distinct[5].toLower(), "ерш");
    EXPECT_EQ(distinct[6].toLower(), "ёрш");
    EXPECT_EQ(distinct[7].toLower(), "жгут");

    auto rs = db->OpenRecordset("SELECT AssmPN, Count(*) AS N FROM LogSpc GROUP BY AssmPN HAVING Count(*) > 1");
    std::map<QString, qint64> counts;
    for (; !rs.Eof(); rs.MoveNext())
        counts[rs.Fields("AssmPN").toString().toLower()] = rs.Fields("N").toLongLong();
    EXPECT_EQ(counts, (std::map<QString, qint64>{{"болт", 3}, {"ёрш", 2}}));

    // ORDER BY and GROUP BY on expressions compare like the columns
    QStringList firsts = column("SELECT DISTINCT UCase(Left(AssmPN, 1)) AS F FROM LogSpc WHERE AssmPN LIKE 'б*' OR AssmPN LIKE 'Анк*' ORDER BY UCase(Left(AssmPN, 1))");
    EXPECT_EQ(firsts, QStringList({"А", "Б"}));
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE Left(AssmPN, 2) = 'бО'").size(), 3);
    EXPECT_EQ(column("SELECT DISTINCT AssmPN & '' FROM LogSpc WHERE AssmPN LIKE 'б*'").size(), 1);
    QStringList grouped = column("SELECT Left(AssmPN, 2) FROM LogSpc WHERE AssmPN LIKE 'б*' GROUP BY Left(AssmPN, 2)");
    EXPECT_EQ(grouped.size(), 1);
}

TEST_F(TextInSql, OrderIgnoresCaseAndKeepsTiesInStoredOrder)
{
    // texts equal but for letter case are ties: they come in the order they were stored, by a bare
    // name and by a qualified one, ascending and descending
    const QStringList up = {"anchor", "Zeta", "Анкер", "Болт", "болт", "БОЛТ", "Винт", "Ерш", "ёрш", "Ёрш", "жгут"};
    const QStringList down = {"жгут", "ёрш", "Ёрш", "Ерш", "Винт", "Болт", "болт", "БОЛТ", "Анкер", "Zeta", "anchor"};
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN NOT LIKE '<*' ORDER BY AssmPN"), up);
    EXPECT_EQ(column("SELECT L.AssmPN FROM LogSpc AS L WHERE L.AssmPN NOT LIKE '<*' ORDER BY L.AssmPN DESC"), down);
}

// Texts that a server's own collation orders otherwise (ё after е, punctuation in the engine's
// order, accented Latin after the Latin letters, digits as texts, blanks, empty, Null) come in the
// file's order on both engines: letter-case ties in stored order, Nulls first ascending and last
// descending, ordered by a result column or by one the result does not hold, and with a TOP cut.
TEST_F(DaoTest, TrickyTextsSortAsTheFileSortsThem)
{
    const char* texts[] = {"ёа", "еб", "Ёа", "a_b", "a.b", "a-b", "a,b", "a b", "éa", "z",
                           "ez", "10", "9", "", nullptr, " x", "Z", "Жгут", "Ea"};
    for (int i = 0; i < int(std::size(texts)); ++i)
        db->Execute("INSERT INTO LogSpc (SpcTabl, ActionID, [Date], PozN) VALUES (7, ?, ?, ?)",
                    {i + 1, (i + 1) % 2, texts[i] ? QVariant(QString::fromUtf8(texts[i])) : QVariant()});
    auto numbers = [](std::initializer_list<int> n) {
        QStringList out;
        for (int x : n)
            out << QString::number(x);
        return out;
    };
    const QStringList up = numbers({15, 14, 16, 12, 13, 8, 7, 6, 5, 4, 19, 11, 10, 17, 9, 2, 1, 3, 18});
    const QStringList down = numbers({18, 1, 3, 2, 9, 10, 17, 11, 19, 4, 5, 6, 7, 8, 13, 12, 16, 14, 15});
    struct C {
        const char* sql;
        QStringList ids;
    };
    const C cases[] = {
        {"SELECT ActionID FROM LogSpc WHERE SpcTabl = 7 ORDER BY PozN", up},
        {"SELECT PozN, ActionID FROM LogSpc WHERE SpcTabl = 7 ORDER BY PozN DESC", down},
        {"SELECT L.ActionID, L.PozN FROM LogSpc AS L WHERE L.SpcTabl = 7 ORDER BY 2 ASC", up},
        // (without a letter-case tie: the file orders those by its plan here, not as stored)
        {"SELECT L.ActionID FROM LogSpc AS L WHERE L.SpcTabl = 7 AND L.ActionID <> 3 ORDER BY L.[Date] DESC, L.PozN",
         numbers({15, 13, 7, 5, 19, 11, 17, 9, 1, 14, 16, 12, 8, 6, 4, 10, 2, 18})},
        {"SELECT TOP 5 ActionID FROM LogSpc WHERE SpcTabl = 7 ORDER BY PozN", up.mid(0, 5)},
        {"SELECT TOP 3 ActionID FROM LogSpc WHERE SpcTabl = 7 ORDER BY ActionID DESC", numbers({19, 18, 17})},
    };
    for (const C& c : cases)
        EXPECT_EQ(column(c.sql, "ActionID"), c.ids) << c.sql;

    // the sorted rows are the recordset's rows: positions, Find, bookmarks and writes
    auto rs = db->OpenRecordset("SELECT ID, PozN, ActionID, Isp FROM LogSpc WHERE SpcTabl = 7 ORDER BY PozN", {}, dao::dbOpenDynaset);
    EXPECT_EQ(rs.FieldCount(), 4);
    rs.MoveLast();
    EXPECT_EQ(rs.Fields("ActionID").toInt(), 18);
    rs.FindFirst("PozN", QStringLiteral("Z"));
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("ActionID").toInt(), 10);
    EXPECT_EQ(rs.AbsolutePosition(), 12);
    const QVariant mark = rs.Bookmark();
    rs.MoveFirst();
    rs.Move(3);
    EXPECT_EQ(rs.Fields("ActionID").toInt(), 12);
    rs.SetBookmark(mark);
    rs.Edit();
    rs.SetField("Isp", QStringLiteral("правка"));
    rs.Update();
    EXPECT_EQ(rs.Fields("ActionID").toInt(), 10);
    EXPECT_EQ(column("SELECT ActionID FROM LogSpc WHERE Isp = 'ПРАВКА'"), QStringList({"10"}));
}

// Texts that repeat far apart, letter-case variants among them, over several terms of an order
// (ascending and descending, Nulls, empty texts) come in the file's collation order on both engines,
// the rows' keys breaking the last ties.
TEST_F(DaoTest, RepeatedTextsOverSeveralTermsSortAsTheCollationOrdersThem)
{
    // long shared beginnings, a text that begins another, letters far apart in the weights (Latin,
    // Cyrillic, beyond the basic plane) and long runs of equal texts
    const char* firsts[] = {"болт", "Болт", "винт", "Ёрш", "ерш", "a-b", "ab", "", nullptr, "БОЛТ", "éa", "Z", "z",
                            "АБВГ.301412.001СБ", "абвг.301412.001сб", "АБВГ.301412.00", "АБВГ.301412.001Э3",
                            "Винт М3-6gх8.48.016 ГОСТ 17473-80", "Винт М3-6gх8.48.016 ГОСТ 17473-8", "\xF0\x9D\x94\xB8",
                            "\xEA\x99\xAE", "\xC4\x80", "\xC3\xBF"};
    const char* seconds[] = {"x", "X", "правка", nullptr, "ПРАВКА", "", "10", "9", "Ёж", "\xF0\x9D\x94\xB8x",
                             "\xC4\x80", "АБВГ.301412.001СБ", "АБВГ.301412.001сб"};
    constexpr int kRows = 600;
    struct Row {
        int id;
        const char* first;
        const char* second;
    };
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        const Row r{i + 1, firsts[(i * 7) % std::size(firsts)], seconds[(i * 5 + i / 9) % std::size(seconds)]};
        rows.push_back(r);
        auto text = [](const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
        db->Execute("INSERT INTO LogSpc (SpcTabl, ActionID, [Date], PozN, Isp) VALUES (8, ?, 0, ?, ?)",
                    {r.id, text(r.first), text(r.second)});
    }
    // Nulls first, then as the collation compares them
    auto cmp = [](const char* a, const char* b) {
        if (!a || !b)
            return int(a != nullptr) - int(b != nullptr);
        return dao::jet::CompareUtf8(reinterpret_cast<const unsigned char*>(a), int(strlen(a)),
                                     reinterpret_cast<const unsigned char*>(b), int(strlen(b)));
    };
    struct C {
        const char* sql;
        bool firstDesc, secondFirst, secondDesc, idDesc;
    };
    const C cases[] = {
        {"SELECT ActionID FROM LogSpc WHERE SpcTabl = 8 ORDER BY PozN, Isp DESC, ActionID", false, false, true, false},
        {"SELECT ActionID FROM LogSpc WHERE SpcTabl = 8 ORDER BY Isp, PozN DESC, ActionID DESC", true, true, false, true},
        {"SELECT ActionID, PozN FROM LogSpc WHERE SpcTabl = 8 ORDER BY PozN DESC, Isp, ActionID", true, false, false, false},
    };
    for (const C& c : cases) {
        std::vector<Row> want = rows;
        std::sort(want.begin(), want.end(), [&](const Row& x, const Row& y) {
            const int a = cmp(x.first, y.first) * (c.firstDesc ? -1 : 1);
            const int b = cmp(x.second, y.second) * (c.secondDesc ? -1 : 1);
            const int first = c.secondFirst ? b : a, second = c.secondFirst ? a : b;
            if (first != 0)
                return first < 0;
            if (second != 0)
                return second < 0;
            return c.idDesc ? x.id > y.id : x.id < y.id;
        });
        QStringList ids;
        for (const Row& r : want)
            ids << QString::number(r.id);
        for (int run = 1; run <= 2; ++run)
            EXPECT_EQ(column(c.sql, "ActionID"), ids) << c.sql << " run " << run;
    }
}

// A server database made before the collation that its ORDER BY of texts uses gets it when its
// owner opens it.
TEST_F(TextInSql, AServerDatabaseWithoutTheSortCollationGetsIt)
{
    if (!server->active())
        GTEST_SKIP() << "server databases only";
    dao::pg::Link(server->conninfo()).command("DROP COLLATION jet_ci");
    db = second(); // a connection of its own
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc WHERE AssmPN LIKE 'б*' ORDER BY AssmPN"), QStringList({"Болт", "болт", "БОЛТ"}));
    EXPECT_EQ(dao::pg::Link(server->conninfo()).runOnce("SELECT to_regcollation('jet_ci') IS NOT NULL", {}).text(0, 0), "t");
}

TEST_F(TextInSql, UniqueIndexRefusesADifferentCase)
{
    db->Execute("INSERT INTO Status (StName) VALUES ('Активен')");
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Status (StName) VALUES ('АКТИВЕН')"), dao::errDuplicateKey);
}

TEST_F(TextInSql, JetFunctions)
{
    auto rs = db->OpenRecordset(
        "SELECT Left('Привет', 3), Right('Привет', 2), Mid('Привет', 2, 3), UCase('ёж'), LCase('ЁЖ'), Len('Ёж'), "
        "Nz(Null, 'x'), Val('12.5 мм'), CLng(2.5), CLng(3.5), Int(-2.5), IIf(1 > 0, 'да', 'нет'), "
        "InStr('Привет', 'ИВ'), 'a' & 'б', CStr(12), True, False, Trim('  x  '), 'a' & Null & 1, Null & Null");
    QVariantList got;
    for (int i = 0; i < rs.FieldCount(); ++i)
        got << rs.Fields(i);
    QVariantList want = {"При", "ет", "рив", "ЁЖ", "ёж", 2, "x", 12.5, 2, 4, -3, "да", 3, "aб", "12", -1, 0, "x", "a1", QVariant()};
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].toString(), want[i].toString()) << "column " << i;
}

TEST_F(TextInSql, NumbersBeyondTheIntegersAndTheCalendar)
{
    auto rs = db->OpenRecordset("SELECT Int(1e300), Fix(-1e300), Int(-2.5), Fix(-2.5), Year(1e300), Month(-1e300), "
                                "Day(2958466), Year(2958465)");
    QVariantList got;
    for (int i = 0; i < rs.FieldCount(); ++i)
        got << rs.Fields(i);
    const QVariantList want = {1e300, -1e300, -3, -2, QVariant(), QVariant(), QVariant(), 9999};
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].toString(), want[i].toString()) << "column " << i;
    EXPECT_DAO_ERROR(db->OpenRecordset("SELECT CLng(1e300)"), 3001);
    EXPECT_DAO_ERROR(db->OpenRecordset("SELECT CLng(-9.3e18)"), 3001);
}

// A text no engine keeps whole (a NUL ends a server's text; UTF-8 has no form for half a surrogate
// pair) is refused on every write path, the same way on both engines, and nothing of it is stored.
TEST_F(DaoTest, ATextNoEngineKeepsWholeIsRefusedOnEveryWritePath)
{
    db->Execute("INSERT INTO Mnf (MnfName, Descript) VALUES ('M1', 'было')");
    const QString nul = QStringLiteral("nul") + QChar(0) + QStringLiteral("after");
    const QString loneHigh = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    const QString loneLow = QStringLiteral("a") + QChar(0xDE00);
    const QString highAtEnd = QStringLiteral("ab") + QChar(0xD83D);
    for (const QString& bad : {nul, loneHigh, loneLow, highAtEnd}) {
        SCOPED_TRACE(bad.toUtf8().toHex().toStdString());
        EXPECT_DAO_ERROR(db->Execute("INSERT INTO Mnf (MnfName, Descript) VALUES ('M2', ?)", {bad}), 3421);
        EXPECT_DAO_ERROR(db->Execute("UPDATE Mnf SET Descript = ? WHERE MnfName = 'M1'", {bad}), 3421);
        EXPECT_DAO_ERROR(db->Execute("UPDATE Mnf SET Descript = '" + bad + "' WHERE MnfName = 'M1'"), 3421);
        auto rs = db->OpenRecordset("SELECT * FROM Mnf ORDER BY ID");
        rs.Edit();
        rs.SetField("Descript", bad);
        EXPECT_DAO_ERROR(rs.Update(), 3421);
        rs.CancelUpdate();
        rs.AddNew();
        rs.SetField("MnfName", "M3");
        rs.SetField("Descript", bad);
        EXPECT_DAO_ERROR(rs.Update(), 3421);
        rs.CancelUpdate();
        EXPECT_EQ(column("SELECT MnfName & '|' & Descript FROM Mnf WHERE MnfName LIKE 'M#' ORDER BY ID"), QStringList{"M1|было"});
    }
    try {
        db->Execute("UPDATE Mnf SET Descript = ? WHERE MnfName = 'M1'", {nul});
    } catch (const osl::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("нулевой символ"))) << e.description().toStdString();
    }
    // refused inside a transaction, which stays usable (on the server nothing is sent of it)
    dao::detail::BeginTransaction(*db);
    EXPECT_DAO_ERROR(db->Execute("UPDATE Mnf SET Descript = ? WHERE MnfName = 'M1'", {nul}), 3421);
    EXPECT_DAO_ERROR(db->OpenRecordset("SELECT * FROM Mnf WHERE Descript = ?", {loneLow}), 3421);
    db->Execute("UPDATE Mnf SET Descript = 'стало' WHERE MnfName = 'M1'");
    dao::detail::CommitTransaction(*db);
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName = 'M1'"), QStringList{"стало"});
    // a whole pair is a character like any other
    const QString smile = QStringLiteral("a") + QChar(0xD83D) + QChar(0xDE00);
    db->Execute("UPDATE Mnf SET Descript = ? WHERE MnfName = 'M1'", {smile});
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName = 'M1'"), QStringList{smile});
}

// An invalid date or time is no value and is stored as Null (not as the day the day numbers count
// from); a date outside the years the engine keeps (100-9999) is refused, and nothing is stored.
TEST_F(DaoTest, InvalidDatesAreNullAndDatesOutsideTheCalendarAreRefused)
{
    const QVariant nulls[] = {QVariant(QDateTime()), QVariant(QDate()), QVariant(QTime())};
    for (const QVariant& v : nulls) {
        db->Execute("DELETE FROM LogSpc");
        db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('n', ?)", {v});
        auto rs = db->OpenRecordset("SELECT Time FROM LogSpc");
        EXPECT_TRUE(dao::IsNull(rs.Fields(0))) << v.typeName() << " read back as " << rs.Fields(0).toString().toStdString();
    }
    const QDate bad[] = {QDate(99, 12, 31), QDate(10000, 1, 1), QDate(-5, 6, 1), QDate(1, 1, 1)};
    db->Execute("DELETE FROM LogSpc");
    for (const QDate& d : bad) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        EXPECT_DAO_ERROR(db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('d', ?)", {QVariant(d)}), 3421);
        EXPECT_DAO_ERROR(db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('dt', ?)",
                                     {QVariant(QDateTime(d, QTime(12, 0)))}),
                         3421);
        auto rs = db->OpenRecordset("SELECT * FROM LogSpc");
        rs.AddNew();
        rs.SetField("AssmPN", "rs");
        rs.SetField("Time", QDateTime(d, QTime(1, 0)));
        EXPECT_DAO_ERROR(rs.Update(), 3421);
        rs.CancelUpdate();
    }
    EXPECT_TRUE(column("SELECT AssmPN FROM LogSpc").isEmpty());
    // the calendar's ends are kept and read back as written
    for (const QDateTime& dt : {QDateTime(QDate(100, 1, 1), QTime(0, 0)), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))}) {
        db->Execute("DELETE FROM LogSpc");
        db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('e', ?)", {dt});
        auto rs = db->OpenRecordset("SELECT Time FROM LogSpc");
        EXPECT_EQ(rs.Fields(0).toDateTime(), dt);
    }
}

// Runs one statement that must be refused as a type error (3421) whose text starts with `says`.
static void ExpectTypeRefusal(dao::Database& db, const char* sql, const QVariant& bound, const QString& says)
{
    SCOPED_TRACE(sql);
    try {
        if (bound.isValid())
            db.Execute(QString::fromUtf8(sql), {bound});
        else
            db.Execute(QString::fromUtf8(sql));
        ADD_FAILURE() << "stored";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 3421) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith(says)) << e.description().toStdString();
    }
}

// A date column keeps a day number of the calendar and nothing else, on both engines: a text or a
// number past 31 December 9999 (written in the statement or bound) is refused with 3421 naming the
// column, and nothing is stored.
TEST_F(DaoTest, ADateColumnRefusesATextOrANumberPastTheCalendar)
{
    db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('k', 0.5)");
    const struct {
        const char* sql;
        QVariant bound;
    } cases[] = {
        {"UPDATE LogSpc SET [Time] = 'завтра'", {}},
        {"UPDATE LogSpc SET [Time] = 1e300", {}},
        {"UPDATE LogSpc SET [Time] = -1e300", {}},
        {"UPDATE LogSpc SET [Time] = 2958466", {}},
        {"UPDATE LogSpc SET [Time] = ?", QStringLiteral("завтра")},
        {"UPDATE LogSpc SET [Time] = ?", 1e300},
        {"INSERT INTO LogSpc (AssmPN, Time) VALUES ('n', ?)", 1e300},
    };
    for (const auto& c : cases)
        ExpectTypeRefusal(*db, c.sql, c.bound, QStringLiteral("Ошибка преобразования типа данных"));
    // through a recordset too
    auto rs = db->OpenRecordset("SELECT * FROM LogSpc");
    rs.Edit();
    rs.SetField("Time", 1e300);
    EXPECT_DAO_ERROR(rs.Update(), 3421);
    rs.CancelUpdate();
    EXPECT_EQ(column("SELECT AssmPN FROM LogSpc"), QStringList{"k"});
    // the calendar's last moment and its first day are dates
    db->Execute("UPDATE LogSpc SET [Time] = 2958465.99");
    db->Execute("UPDATE LogSpc SET [Time] = -657434");
}

// A number column keeps a number, on both engines: a text, or a number its column cannot hold (past a
// whole-number column's range, a Yes/No column's, a fraction in either), written in the statement, bound or set through a
// recordset, is refused with 3421 naming the column as the statement spells it, and nothing is
// stored; a number written as a text is that number.
TEST_F(DaoTest, ANumberColumnRefusesATextOrANumberItCannotHold)
{
    db->Execute("INSERT INTO ExtDbData (ExtID, flUse, Prise) VALUES ('k', 0, 1.5)");
    db->Execute("INSERT INTO DSI (PartNumb) VALUES ('k')");
    const QString whole = QStringLiteral("хранит целое число"), number = QStringLiteral("хранит число");
    const struct {
        const char* sql;
        QVariant bound;
        const char* column;
        const QString& says;
    } refused[] = {
        {"UPDATE ExtDbData SET flUse = 'занят'", {}, "flUse", whole},
        {"UPDATE ExtDbData SET flUse = 1e300", {}, "flUse", whole},
        {"UPDATE ExtDbData SET flUse = -1e300", {}, "flUse", whole},
        {"UPDATE ExtDbData SET flUse = ?", QStringLiteral("занят"), "flUse", whole},
        {"UPDATE ExtDbData SET flUse = ?", 1e300, "flUse", whole},
        {"UPDATE ExtDbData SET ExtName = 'имя', Prise = 2, flUse = ? WHERE ExtID = 'k'", QStringLiteral("x"), "flUse", whole},
        {"INSERT INTO ExtDbData (ExtID, flUse) VALUES ('n', 'много')", {}, "flUse", whole},
        {"INSERT INTO ExtDbData (ExtID, Prise, flUse) VALUES ('n', 2, ?)", 1e300, "flUse", whole},
        {"UPDATE ExtDbData SET Prise = 'дорого'", {}, "Prise", number},
        {"UPDATE ExtDbData SET Prise = ?", QStringLiteral("дорого"), "Prise", number},
        {"INSERT INTO ExtDbData (ExtID, Prise) VALUES ('n', 'дорого')", {}, "Prise", number},
        {"UPDATE DSI SET SubAssm = 'да' WHERE PartNumb = 'k'", {}, "SubAssm", whole},
        {"UPDATE DSI SET SubAssm = 100000 WHERE PartNumb = 'k'", {}, "SubAssm", whole},
        {"UPDATE ExtDbData SET flUse = 2.5", {}, "flUse", whole},
        {"UPDATE ExtDbData SET flUse = ?", 2.5, "flUse", whole},
        {"INSERT INTO ExtDbData (ExtID, Prise, flUse) VALUES ('n', 2, ?)", -0.5, "flUse", whole},
        {"UPDATE DSI SET SubAssm = 0.5 WHERE PartNumb = 'k'", {}, "SubAssm", whole},
    };
    for (const auto& c : refused)
        ExpectTypeRefusal(*db, c.sql, c.bound,
                          QStringLiteral("Ошибка преобразования типа данных: поле '%1' %2").arg(QString::fromUtf8(c.column), c.says));
    // through a recordset too
    const std::pair<const char*, QVariant> set[] = {{"flUse", QStringLiteral("много")}, {"Prise", QStringLiteral("много")}, {"flUse", 2.5}};
    for (const auto& [field, value] : set) {
        SCOPED_TRACE(field);
        auto rs = db->OpenRecordset("SELECT * FROM ExtDbData WHERE ExtID = 'k'");
        rs.Edit();
        rs.SetField(QString::fromLatin1(field), value);
        try {
            rs.Update();
            ADD_FAILURE() << "stored";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3421) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("поле '%1'").arg(QString::fromLatin1(field))))
                << e.description().toStdString();
        }
        rs.CancelUpdate();
    }
    EXPECT_EQ(column("SELECT ExtID & '|' & flUse & '|' & Prise & '|' & ExtName FROM ExtDbData WHERE ExtID <> '<>'"),
              QStringList{"k|0|1.5|"});
    EXPECT_EQ(column("SELECT SubAssm FROM DSI WHERE PartNumb = 'k'"), QStringList{"false"});
    // numbers, and numbers written as texts, are kept
    db->Execute("UPDATE ExtDbData SET flUse = '5', Prise = 1e300 WHERE ExtID = 'k'");
    db->Execute("UPDATE ExtDbData SET ExtName = ? WHERE ExtID = 'k'", {QStringLiteral("12")});
    EXPECT_EQ(column("SELECT flUse & '|' & ExtName FROM ExtDbData WHERE ExtID = 'k'"), QStringList{"5|12"});
    db->Execute("UPDATE ExtDbData SET flUse = ?, Prise = ? WHERE ExtID = 'k'", {7.0, QStringLiteral("2.5")});
    db->Execute("UPDATE DSI SET SubAssm = True WHERE PartNumb = 'k'");
    EXPECT_EQ(column("SELECT flUse & '|' & Prise FROM ExtDbData WHERE ExtID = 'k'"), QStringList{"7|2.5"});
    EXPECT_EQ(column("SELECT SubAssm FROM DSI WHERE PartNumb = 'k'"), QStringList{"true"});
}

// The messages of both engines in the same words: a date past the calendar names itself, and a
// statement that would reach another file is no statement of the engine's.
TEST_F(DaoTest, DatesPastTheCalendarAndAttachAreRefusedInTheSameWordsOnBothEngines)
{
    try {
        db->Execute("INSERT INTO LogSpc (AssmPN, Time) VALUES ('d', ?)", {QVariant(QDate(10000, 1, 1))});
        ADD_FAILURE() << "stored";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 3421);
        EXPECT_TRUE(e.description().contains(QStringLiteral("дата 01.01.10000 вне"))) << e.description().toStdString();
        EXPECT_FALSE(e.description().contains(QStringLiteral("  "))) << e.description().toStdString();
    }
    for (const char* sql : {"ATTACH DATABASE 'x.mdb' AS y", "attach 'x.mdb' as y", "DETACH DATABASE y"}) {
        try {
            db->Execute(QString::fromUtf8(sql));
            ADD_FAILURE() << sql;
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), dao::errTableNoPermission) << sql;
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Нет разрешения на изменение структуры базы данных ('")))
                << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("Не удается найти файл"))) << e.description().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x.mdb")));
}

// "/" divides as floating point whatever its operands (7/2 is 3.5 for whole-number columns and
// numbers too), in the select list, WHERE and ORDER BY; "\\" stays the integer division.
TEST_F(DaoTest, SlashDividesAsFloatingPointOnBothEngines)
{
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (3, 2, 101)");
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (7, 2, 102)");
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (4, 4, 103)");
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (5, 4, 104)");
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (7, Null, 105)");
    db->Execute("INSERT INTO Density (DenName, DenVal) VALUES ('d', 3)");
    const struct {
        const char* expr;
        QVariant expected; // null: Null
        dao::Params params;
    } cases[] = {
        {"Major / Minor", 3.5, {}},
        {"Major/Minor*2", 7.0, {}},
        {"Major / 2", 3.5, {}},
        {"7/2", 3.5, {}},
        {"3 / (Minor - 0)", 1.5, {}},
        {"Major / ?", 3.5, {qint64(2)}},
        {"Major / (Minor / 4)", 14.0, {}},
        {"(SELECT Max(Major) FROM AppHistory WHERE Revision > 100) / Minor", 3.5, {}},
        {"(SELECT DenVal FROM Density WHERE DenName = 'd') / Minor", 1.5, {}},
        {"Major \\ Minor", 3.0, {}},
        {"Major / Null", QVariant(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        auto rs = db->OpenRecordset(QStringLiteral("SELECT %1 AS q FROM AppHistory WHERE Revision = 102").arg(QLatin1String(c.expr)), c.params);
        ASSERT_FALSE(rs.Eof());
        if (c.expected.isNull())
            EXPECT_TRUE(dao::IsNull(rs.Fields("q"))) << rs.Fields("q").toString().toStdString();
        else
            EXPECT_EQ(rs.Fields("q").toDouble(), c.expected.toDouble());
    }
    EXPECT_EQ(column("SELECT Revision FROM AppHistory WHERE Major / Minor = 3.5 OR Major / Minor = 1.5 ORDER BY Revision"),
              QStringList({"101", "102"}));
    EXPECT_EQ(column("SELECT Revision FROM AppHistory WHERE Major / Minor > 1 AND Major / Minor < 2 ORDER BY Revision"),
              QStringList({"101", "104"}));
    EXPECT_EQ(column("SELECT Revision FROM AppHistory WHERE Revision IN (103, 104) ORDER BY Major / Minor DESC"),
              QStringList({"104", "103"}));
    EXPECT_EQ(column("SELECT Sum(Major) / Count(*) FROM AppHistory WHERE Revision IN (101, 102)"), QStringList({"5"}));
    EXPECT_EQ(column("SELECT Sum(Major) / Count(*) FROM AppHistory WHERE Revision IN (101, 104)"), QStringList({"4"}));
    EXPECT_EQ(column("SELECT Sum(Major) / Count(*) AS a FROM AppHistory WHERE Revision IN (101, 103)", "a"), QStringList({"3.5"}));
}

// A division by zero and CDate of a text that is no date (an impossible day among them) are refused
// by both engines with one number and one text, as Jet refuses them; other divisions and dates read
// as before.
TEST_F(DaoTest, ADivisionByZeroAndAnImpossibleDateAreRefusedAlikeOnBothEngines)
{
    const struct {
        const char* sql;
        int error;
        const char* text;
    } refused[] = {
        {"SELECT 1/0 AS a FROM AppHistory", 11, "Деление на ноль."},
        {"SELECT 7 \\ 0 AS a FROM AppHistory", 11, "Деление на ноль."},
        {"SELECT 7 Mod 0 AS a FROM AppHistory", 11, "Деление на ноль."},
        {"SELECT Revision / (Revision - Revision) AS a FROM AppHistory", 11, "Деление на ноль."},
        {"SELECT 1.5 / -(0) AS a FROM AppHistory", 11, "Деление на ноль."},
        {"SELECT CDate('31.02.2024') AS a FROM AppHistory", 3421,
         "Ошибка преобразования типа данных: значение «31.02.2024» не является ни датой, ни числом."},
        {"SELECT CDate('завтра') AS a FROM AppHistory", 3421,
         "Ошибка преобразования типа данных: значение «завтра» не является ни датой, ни числом."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.sql);
        try {
            auto rs = db->OpenRecordset(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "read " << rs.Fields(0).toString().toStdString();
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), c.error) << e.description().toStdString();
            EXPECT_EQ(e.description(), QString::fromUtf8(c.text));
        }
    }
    auto rs = db->OpenRecordset("SELECT 6/3 AS a, 7 Mod 3 AS b, 2/-(1+1) AS c, 1/Null AS d, CDate('29.02.2024') AS e, "
                                "CDate('2024-03-01 12:00') AS f, CDate(45000) AS g, CDate('01.01.1899 06:00') AS h "
                                "FROM AppHistory");
    EXPECT_EQ(rs.Fields("a").toDouble(), 2);
    EXPECT_EQ(rs.Fields("b").toDouble(), 1);
    EXPECT_EQ(rs.Fields("c").toDouble(), -1);
    EXPECT_TRUE(dao::IsNull(rs.Fields("d")));
    EXPECT_EQ(rs.Fields("e").toDouble(), 45351);
    EXPECT_EQ(rs.Fields("f").toDouble(), 45352.5);
    EXPECT_EQ(rs.Fields("g").toDouble(), 45000);
    EXPECT_EQ(rs.Fields("h").toDouble(), -363.25);
}
