// The helpers that read the database: used positions under a part-number prefix, new codes.
#include "common/TestDb.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Each test gets its own TestDb: SetUp installs it and then runs InitSQL, and TearDown resets the
// program state while the database object still exists, dropping that object last. Fixed IDs such
// as 1001 can therefore be inserted by more than one test.
class DbHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
    }
    void TearDown() override
    {
        ResetProgramState();
        db.reset();
    }
    void item(int id, const QString& pn) { db->exec(u"INSERT INTO DSI (ID, PartNumb) VALUES (?, ?)"_qs, {id, pn}); }
    // The table name is joined into the text because an SQL parameter can't stand for a table,
    // while the values are bound. `poz` is a QVariant so that a test can also store Null as a
    // position.
    void line(const QString& table, int assmId, const QVariant& poz)
    {
        db->exec(u"INSERT INTO "_qs + table + u" (AssmID, PartID, PozN) VALUES (?, 0, ?)"_qs, {assmId, poz});
    }

    std::unique_ptr<TestDb> db;
};

// Items 1001 and 1002 share the first prefix, and their lines hold 2, 10, 10a, 0, 2 and Null
// across the four tables. The expected 2, 10, 10a shows that a repeated position is listed once,
// that 0 and Null are left out, and that 2 precedes 10, which plain text order would reverse.
TEST_F(DbHelpers, UsedPositionsUnderAPrefixAcrossAllLineTables)
{
    item(1001, u"АБВГ.301311.001"_qs);
    item(1002, u"АБВГ.301311.001-01"_qs);
    item(1003, u"Б.1"_qs);
    item(1004, u"X*Y.01"_qs);
    item(1005, u"XaY.01"_qs);
    line(u"SpecDSI"_qs, 1001, u"2"_qs);
    line(u"SpcK"_qs, 1002, u"10"_qs);
    line(u"SpcR"_qs, 1001, u"10a"_qs);
    line(u"SpcM"_qs, 1002, u"0"_qs);
    line(u"SpcK"_qs, 1001, u"2"_qs);
    line(u"SpcM"_qs, 1001, QVariant());
    line(u"SpecDSI"_qs, 1003, u"7"_qs);
    line(u"SpcR"_qs, 1004, u"5"_qs);
    line(u"SpcR"_qs, 1005, u"6"_qs);

    struct Case {
        QString prefix;
        QStringList expected;
    } const cases[] = {
        {u"АБВГ.301311.001"_qs, {u"2"_qs, u"10"_qs, u"10a"_qs}},
        {u"абвг.301311.001-01"_qs, {u"10"_qs}},   // prefixes compare as the database compares texts
        {u"X*Y"_qs, {u"5"_qs}},                    // "*" in a part number is no wildcard
        {u"Нет"_qs, {}},
    };
    for (const Case& c : cases) {
        QStringList pozN;
        const int n = mMain::GetUsedPozNList(c.prefix, pozN);
        EXPECT_EQ(n, c.expected.size()) << c.prefix.toStdString();
        // The positions are read from index 1, so n of them occupy 1 to n and element 0 isn't
        // checked. For a count of zero the list's content is left open.
        if (n > 0) {
            EXPECT_EQ(pozN.mid(1, n), c.expected) << c.prefix.toStdString();
        }
    }
}

// Types 3, 4 and 5 look in PKIK, PKIR and Material. Type 3 finds DPK1, dpk2 and dpk4, so letter
// case is ignored and the first gap, dpk3, is taken. In Material, "a#" meets a#1 and gives a#2,
// while "a5" meets a51 and gives a52. The eight-character prefix comes back without a number.
TEST_F(DbHelpers, UniqueCodesPerItemTable)
{
    db->exec(u"INSERT INTO PKIK (PartNumb, KodName) VALUES ('P1', 'DPK1'), ('P2', 'dpk2'), ('P3', 'dpk4')"_qs);
    db->exec(u"INSERT INTO PKIR (PartNumb, KodName) VALUES ('R1', 'dpk1')"_qs);
    db->exec(u"INSERT INTO Material (PartNumb, KodName) VALUES ('M1', 'a#1'), ('M2', 'a51')"_qs);

    EXPECT_EQ(mMain::MakeUniqueKN(3, u"dpk"_qs), u"dpk3"_qs);
    EXPECT_EQ(mMain::MakeUniqueKN(4, u"dpk"_qs), u"dpk2"_qs);       // only the type's own table counts
    EXPECT_EQ(mMain::MakeUniqueKN(5, u"dpk"_qs), u"dpk1"_qs);
    EXPECT_EQ(mMain::MakeUniqueKN(5, u"a#"_qs), u"a#2"_qs);
    EXPECT_EQ(mMain::MakeUniqueKN(5, u"a5"_qs), u"a52"_qs);
    EXPECT_EQ(mMain::MakeUniqueKN(3, u"12345678"_qs), u"12345678"_qs);
    try {
        mMain::MakeUniqueKN(2, u"dpk"_qs);
        FAIL() << "no error for a type without a code table";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 5);
    }
}

// The statements the file runs while `work` runs, as the engine prepared them.
QStringList StatementsRun(sqlite3* h, const std::function<void()>& work)
{
    // The engine calls the trace back as each statement starts, and sqlite3_sql gives the text
    // with its parameters still as placeholders. The lambda captures nothing, since it must
    // convert to a C function pointer, so the list reaches it through `ctx`.
    QStringList seen;
    auto trace = [](unsigned, void* ctx, void* p, void*) -> int {
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p)))
            static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sql));
        return 0;
    };
    sqlite3_trace_v2(h, SQLITE_TRACE_STMT, trace, &seen);
    work();
    // Takes the callback off again, because its context points to the local list.
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    // A statement run several times needs its plan checked only once.
    seen.removeDuplicates();
    return seen;
}

QStringList QueryPlan(sqlite3* h, const QString& sql)
{
    // EXPLAIN QUERY PLAN makes SQLite describe how it would read the tables instead of running the
    // query, so no parameter values need binding. Column 3 of each row holds the readable step. A
    // failed prepare comes back as one "error: " entry, which the caller's check rejects.
    const QByteArray text = "EXPLAIN QUERY PLAN " + sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(h))};
    QStringList plan;
    while (sqlite3_step(st) == SQLITE_ROW)
        plan << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return plan;
}

// A search by a part-number or code prefix finds its rows by the column's index: with a Like whose
// pattern is a parameter the engine would read every item (or every line) of the database.
TEST_F(DbHelpers, PrefixSearchesReadByTheIndexOfTheirColumn)
{
    sqlite3* h = Db().handle();
    if (!h)
        GTEST_SKIP() << "a server keeps its own plans";
    db->exec(u"INSERT INTO ClassDSI (ID, clGroup, clName) VALUES (900, 'Деталь', 'Кронштейны')"_qs);
    db->exec(u"INSERT INTO DSI (ID, ClassID, PartNumb) VALUES (1001, 900, 'АБВГ.301311.001'), "
             "(1002, 900, 'АБВГ.301311.001-01'), (1003, 900, 'АБВГ.301312.001')"_qs);
    db->exec(u"INSERT INTO PKIK (PartNumb, KodName) VALUES ('P1', 'DPK1')"_qs);

    // The expected results follow from the rows above: 1001 has one execution, the one ending in
    // -01; the number ending in -02 isn't stored but takes class 900 from its base;
    // АБВГ.301312.001 exists already, so it isn't new; DPK1 is taken, which leaves dpk2.
    struct Case {
        const char* name;
        std::function<void()> work;
    } const cases[] = {
        {"used positions", [] {
             QStringList pozN;
             mMain::GetUsedPozNList(u"АБВГ.301311"_qs, pozN);
         }},
        {"executions", [] {
             QList<qint64> ids;
             EXPECT_EQ(mMain::GetPNVariants(1001, ids, u"Деталь"_qs), 1);
         }},
        {"class by base", [] { EXPECT_EQ(mMain::GetClassIDByPN(u"АБВГ.301311.001-02"_qs, u"Деталь"_qs), 900); }},
        {"new base", [] { EXPECT_FALSE(mMain::IsNewBasePN(u"АБВГ.301312.001"_qs, u"Деталь"_qs)); }},
        {"new code", [] { EXPECT_EQ(mMain::MakeUniqueKN(3, u"dpk"_qs), u"dpk2"_qs); }},
    };
    for (const Case& c : cases) {
        const QStringList run = StatementsRun(h, c.work);
        int prefixed = 0;
        for (const QString& sql : run) {
            if (!sql.contains(QStringLiteral(" LIKE "), Qt::CaseInsensitive))
                continue;
            ++prefixed;
            const QStringList plan = QueryPlan(h, sql);
            // SCAN means reading a whole table or index. A step through DSI_ClassID must also
            // bound PartNumb from below, as otherwise it would read every item of the class.
            for (const QString& step : plan)
                EXPECT_TRUE(!step.startsWith(QStringLiteral("SCAN ")) && !step.startsWith(QStringLiteral("error"))
                            && !(step.contains(QStringLiteral("DSI_ClassID")) && !step.contains(QStringLiteral("PartNumb>"))))
                    << c.name << ": " << step.toStdString() << "\n" << sql.toStdString();
        }
        // Without a single LIKE statement the loop above would check nothing and still pass.
        EXPECT_GT(prefixed, 0) << c.name;
    }
}

TEST(LikeLiteral, BracketsEveryWildcard)
{
    EXPECT_EQ(mMain::LikeLiteral(u"A*B?C#D[E]%_"_qs), u"A[*]B[?]C[#]D[[]E]%_"_qs);
    // The escaped prefix plus "*" is the pattern `X[*]Y*`: the bracketed star matches only itself
    // and the last one matches any ending, so XaY.01 is refused.
    EXPECT_TRUE(dao::JetLike(u"X*Y.01"_qs, mMain::LikeLiteral(u"X*Y"_qs) + u"*"_qs));
    EXPECT_FALSE(dao::JetLike(u"XaY.01"_qs, mMain::LikeLiteral(u"X*Y"_qs) + u"*"_qs));
    EXPECT_TRUE(dao::JetLike(u"a[1]"_qs, mMain::LikeLiteral(u"a[1]"_qs)));
    // Unescaped, `a[1]` would be a character class that accepts "a1".
    EXPECT_FALSE(dao::JetLike(u"a1"_qs, mMain::LikeLiteral(u"a[1]"_qs)));
    EXPECT_TRUE(dao::JetLike(u"#1?"_qs, mMain::LikeLiteral(u"#1?"_qs)));
    EXPECT_FALSE(dao::JetLike(u"51x"_qs, mMain::LikeLiteral(u"#1?"_qs)));
}

} // namespace
