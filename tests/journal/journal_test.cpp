// Change-journal writers: rows, the merge of equal LogSpc rows of one day, the date guard, and
// writing inside (and only inside) the caller's transaction.
#include "common/OnServer.h"
#include "common/QueryPlan.h"
#include "common/TestDb.h"
#include "startup/Services.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

qint64 Today() { return FixedToday::day(); }

mLog::SpcLogRec SpcRec(const QString& isp)
{
    mLog::SpcLogRec r;
    r.SpcTabl = 3;
    r.AssmID = 1;
    r.AssmPN = u"АБВГ.301311.001"_qs;
    r.AssmKN = u"Блок"_qs;
    r.ActionID = 3;
    r.PozN = u"5"_qs;
    r.PartPN = u"K10-17"_qs;
    r.PartKN = u"Конденсатор"_qs;
    r.Old = u"4"_qs;
    r.New = u"5"_qs;
    r.Isp = isp;
    return r;
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        Ses().UserName = u"Иванов"_qs;
    }
    void TearDown() override
    {
        Svc().D28HistoryReload = ProgramServices().D28HistoryReload;
        ResetProgramState();
        db.reset();
    }
    int count(const QString& table)
    {
        dao::Recordset rs = Db().OpenRecordset(u"SELECT Count(*) FROM "_qs + table);
        return rs.Fields(0).toInt();
    }
    QVariant value(const QString& sql, const QString& field)
    {
        dao::Recordset rs = Db().OpenRecordset(sql);
        return rs.Eof() ? QVariant() : rs.Fields(field);
    }
    QStringList ispOfRows()
    {
        QStringList out;
        dao::Recordset rs = Db().OpenRecordset(u"SELECT Isp FROM LogSpc ORDER BY ID"_qs);
        for (; !rs.Eof(); rs.MoveNext())
            out << rs.Fields(0).toString();
        return out;
    }
    int countAllChangeTables()
    {
        int n = 0;
        for (const char* t : {"SpecDSI", "SpcK", "LogSpc", "LogD28", "LogSign", "LogItem", "DSI"})
            n += count(QString::fromLatin1(t));
        return n;
    }

    std::unique_ptr<TestDb> db;
    FixedToday today;
};

TEST_F(Journal, NewRowsCarryTheRecordTheDayAndTheUser)
{
    mLog::SpcLogRec s = SpcRec(u"-01"_qs);
    s.PozN.clear();
    mLog::WriteSpcLog(s, true);
    dao::Recordset rs = Db().OpenRecordset(u"SELECT * FROM LogSpc"_qs);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(u"Date"_qs).toLongLong(), Today());
    EXPECT_EQ(rs.Fields(u"Time"_qs).toDateTime().date(), QDate(1899, 12, 30));   // a time of day only
    EXPECT_EQ(rs.Fields(u"PozN"_qs).toString(), u"-"_qs);
    EXPECT_EQ(rs.Fields(u"NomerIzv"_qs).toString(), u"<>"_qs);
    EXPECT_EQ(rs.Fields(u"Author"_qs).toString(), u"Иванов"_qs);
    EXPECT_EQ(rs.Fields(u"Isp"_qs).toString(), u"-01"_qs);
    EXPECT_EQ(rs.Fields(u"SpcTabl"_qs).toInt(), 3);
    EXPECT_EQ(rs.Fields(u"AssmKN"_qs).toString(), u"Блок"_qs);
    EXPECT_EQ(rs.Fields(u"PartKN"_qs).toString(), u"Конденсатор"_qs);

    mLog::D28LogRec d;
    d.D28Tabl = 4;
    d.PartNumb = u"R1"_qs;
    d.KodName = u"r1"_qs;
    d.MnfKod = u"RC0603"_qs;
    d.MnfName = u"Yageo"_qs;
    d.ActionID = 9;
    d.Result = u"a -> b"_qs;
    d.clGroup = u"Резисторы"_qs;
    mLog::WriteD28Log(d);
    EXPECT_EQ(value(u"SELECT * FROM LogD28"_qs, u"MnfKod"_qs).toString(), u"RC0603"_qs);
    EXPECT_EQ(value(u"SELECT * FROM LogD28"_qs, u"Author"_qs).toString(), u"Иванов"_qs);
    EXPECT_EQ(value(u"SELECT * FROM LogD28"_qs, u"D28Tabl"_qs).toInt(), 4);

    mLog::SignLogRec g{u"P1"_qs, u"Деталь"_qs, 17, u"-"_qs};
    mLog::WriteSignLog(g);
    EXPECT_EQ(value(u"SELECT * FROM LogSign"_qs, u"New"_qs).toString(), u"Иванов"_qs);
    EXPECT_EQ(value(u"SELECT * FROM LogSign"_qs, u"Old"_qs).toString(), u"-"_qs);
    EXPECT_EQ(value(u"SELECT * FROM LogSign"_qs, u"Date"_qs).toLongLong(), Today());

    mLog::ItemLogRec i{2, 77, u"P1"_qs, u"Деталь"_qs, 26, u"P0"_qs, u"P1"_qs};
    mLog::WriteItemLog(i, true);
    EXPECT_EQ(value(u"SELECT * FROM LogItem"_qs, u"ItemID"_qs).toLongLong(), 77);
    EXPECT_EQ(value(u"SELECT * FROM LogItem"_qs, u"ItemTabl"_qs).toInt(), 2);
    EXPECT_FALSE(dao::IsNull(value(u"SELECT * FROM LogItem"_qs, u"Time"_qs)));
}

TEST_F(Journal, EqualChangesOfOneDayMergeTheirExecutions)
{
    struct Write {
        QString isp;
        QString user = u"Иванов"_qs;
        std::function<void(mLog::SpcLogRec&)> tweak = {};
    };
    struct Case {
        const char* name;
        std::vector<Write> writes;
        QStringList rows;
    };
    const Case cases[] = {
        {"sorted list", {{u"-02"_qs}, {u"-"_qs}, {u"-01"_qs}}, {u"-,-01,-02"_qs}},
        {"an execution once", {{u"-01"_qs}, {u"-01"_qs}}, {u"-01"_qs}},
        {"several at once", {{u"-03,-01"_qs}, {u"-02,-03"_qs}}, {u"-01,-02,-03"_qs}},
        {"two users", {{u"-01"_qs}, {u"-02"_qs, u"Петров"_qs}}, {u"-01"_qs, u"-02"_qs}},
        {"names and table do not count",
         {{u"-01"_qs}, {u"-02"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.AssmKN = u"x"_qs; r.PartKN = u"y"_qs; r.SpcTabl = 5; }}},
         {u"-01,-02"_qs}},
        {"another value",
         {{u"-01"_qs}, {u"-02"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.New = u"6"_qs; }}},
         {u"-01"_qs, u"-02"_qs}},
        {"another position",
         {{u"-01"_qs}, {u"-02"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.PozN = u"6"_qs; }}},
         {u"-01"_qs, u"-02"_qs}},
        {"empty position is \"-\"",
         {{u"-01"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.PozN = u"-"_qs; }},
          {u"-02"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.PozN.clear(); }}},
         {u"-01,-02"_qs}},
        {"empty old value",
         {{u"-01"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.Old = QString(); }},
          {u"-02"_qs, u"Иванов"_qs, [](mLog::SpcLogRec& r) { r.Old = u""_qs; }}},
         {u"-01,-02"_qs}},
    };
    for (const Case& c : cases) {
        db->exec(u"DELETE * FROM LogSpc"_qs);
        for (const Write& w : c.writes) {
            Ses().UserName = w.user;
            mLog::SpcLogRec r = SpcRec(w.isp);
            if (w.tweak)
                w.tweak(r);
            mLog::WriteSpcLog(r, true);
        }
        EXPECT_EQ(ispOfRows(), c.rows) << c.name;
    }
}

// The writers find the day's row of the change and the guard's later rows by the journal's index
// of the day: a file without statistics took the change type's index for the day's row and read
// every row of that type the journal ever had for each line journalled; and the day's rows of one
// assembly, read one by one, made a kit copied (hundreds of lines of one position) quadratic.
TEST_F(Journal, TheWritersFindTheDaysRowsByTheIndexOfTheDay)
{
    sqlite3* h = Db().handle();
    if (!h)
        GTEST_SKIP() << "a server plans by its own statistics";
    const QStringList steps = StepsOnFile(h, [] {
        mLog::WriteSpcLog(SpcRec(u"-01"_qs), true);
        mLog::WriteSpcLog(SpcRec(u"-02"_qs), true);
    });
    int read = 0;
    for (const QString& sql : steps) {
        const std::vector<PlanStep> plan = PlanOnFile(h, sql);
        for (const PlanStep& step : plan) {
            if (step.table.compare(u"LogSpc"_qs, Qt::CaseInsensitive) != 0)
                continue;
            ++read;
            const std::string why = step.text.toStdString() + "\n" + sql.toStdString();
            EXPECT_EQ(step.verb, u"SEARCH"_qs) << why;
            EXPECT_TRUE(step.text.contains(u"LogSpc_Date_AssmPN (Date=? AND AssmPN=? AND PartPN=?)"_qs) || step.text.contains(u"(Date>? AND Date<?)"_qs)
                        || step.text.contains(u"PRIMARY KEY"_qs))
                << why;
        }
    }
    EXPECT_GE(read, 4); // two guards, two lookups of the day's row
}

// Within one moment (a command's many rows) the writers take the day once and ask the guard once per
// journal, but a refusal is not remembered as a pass: the guard asks again until it lets through.
TEST_F(Journal, OneMomentGuardsOnceAndStillRefuses)
{
    db->exec(u"DELETE * FROM LogSpc"_qs);
    db->exec(u"INSERT INTO LogSpc ([Date], Author) VALUES (?, ?)"_qs, {Today() + 1, Ses().UserName});
    {
        mLog::OneMoment moment;
        for (int k = 0; k < 2; ++k) {
            bool refused = false;
            try {
                mLog::WriteSpcLog(SpcRec(u"-"_qs), true);
            } catch (const osl::Error& e) {
                refused = e.number() == mLog::kErrFutureDate;
            }
            EXPECT_TRUE(refused) << k;
        }
        EXPECT_EQ(count(u"LogSpc"_qs), 1);
        db->exec(u"DELETE * FROM LogSpc"_qs);
        mLog::WriteSpcLog(SpcRec(u"-01"_qs), true);
        mLog::WriteSpcLog(SpcRec(u"-02"_qs), true);
        EXPECT_EQ(count(u"LogSpc"_qs), 1);
    }
    sqlite3* h = Db().handle();
    if (!h)
        return;
    const auto guards = [&](bool oneMoment) {
        db->exec(u"DELETE * FROM LogSpc"_qs);
        const QStringList steps = StepsOnFile(h, [&] {
            std::optional<mLog::OneMoment> moment;
            if (oneMoment)
                moment.emplace();
            for (const char* isp : {"-01", "-02", "-03"})
                mLog::WriteSpcLog(SpcRec(QString::fromLatin1(isp)), true);
        });
        return int(std::count_if(steps.begin(), steps.end(), [](const QString& sql) {
            static const QRegularExpression later(u"Date\\W?\\s*>"_qs);
            return sql.contains(later);
        }));
    };
    EXPECT_EQ(guards(false), 3);
    EXPECT_EQ(guards(true), 1);
}

// On a server the writers read the day's rows alone whatever the journal holds of earlier days and
// later ones, also where the server plans a statement once for every value (the guard's open range
// of later days was planned as a third of the journal, read whole to find no row).
TEST_F(Journal, TheWritersReadOnlyTheDaysRowsOfAServersJournal)
{
    NEEDS_SERVER();
    dao::pg::Link& link = *dao::pg::LinkOf(Db());
    link.command(QStringLiteral("INSERT INTO logspc (date, time, assmpn, actionid, pozn, partpn, old, new, author) SELECT "
                                "%1 - 1 - g % 400, 0.5, 'АБВГ.301311.001', 3, '5', 'K10-17', '4', '5', 'Иванов' "
                                "FROM generate_series(1, 3000) AS g")
                     .arg(Today())
                     .toUtf8());
    link.command("ANALYZE logspc");
    link.command("SET plan_cache_mode = force_generic_plan");
    Ses().WS->BeginTrans();
    mLog::WriteSpcLog(SpcRec(u"-01"_qs), true);
    mLog::WriteSpcLog(SpcRec(u"-02"_qs), true);
    const dao::pg::Result read = link.run("SELECT coalesce(sum(seq_tup_read + coalesce(idx_tup_fetch, 0)), 0) "
                                          "FROM pg_catalog.pg_stat_xact_user_tables WHERE relid = 'logspc'::regclass",
                                          {});
    Ses().WS->Rollback();
    link.command("RESET plan_cache_mode");
    EXPECT_LT(read.text(0, 0).toLongLong(), 20) << "rows of the journal read";
}

TEST_F(Journal, MergeChangesOnlyTheExecutionList)
{
    mLog::WriteSpcLog(SpcRec(u"-02"_qs), true);
    db->exec(u"UPDATE LogSpc SET NomerIzv = 'И-5', [Time] = 0.25"_qs);
    mLog::WriteSpcLog(SpcRec(u"-01"_qs), true);
    EXPECT_EQ(count(u"LogSpc"_qs), 1);
    EXPECT_EQ(value(u"SELECT * FROM LogSpc"_qs, u"NomerIzv"_qs).toString(), u"И-5"_qs);
    EXPECT_EQ(value(u"SELECT [Time] FROM LogSpc"_qs, u"Time"_qs).toDateTime().time(), QTime(6, 0));
    EXPECT_EQ(value(u"SELECT * FROM LogSpc"_qs, u"Isp"_qs).toString(), u"-01,-02"_qs);

    // the same change yesterday stays its own row
    db->exec(u"UPDATE LogSpc SET [Date] = [Date] - 1"_qs);
    mLog::WriteSpcLog(SpcRec(u"-03"_qs), true);
    EXPECT_EQ(ispOfRows(), (QStringList{u"-01,-02"_qs, u"-03"_qs}));
}

// The column that names a journal row's writer.
QString writerColumn(const QString& table) { return table == u"LogSign"_qs ? u"New"_qs : u"Author"_qs; }

// Which journal table, holding a row of the user's dated after today, stops which writer.
TEST_F(Journal, DateGuardRefusesAfterALaterRow)
{
    enum Writer { Spc, SpcNoGuard, D28, Sign, Item };
    struct Case {
        Writer writer;
        QString table;
        qint64 dayOffset;
        bool refused;
        QString source;
    } const cases[] = {
        {Spc, u"LogSpc"_qs, 1, true, u"WriteSpcLog"_qs},
        {Spc, u"LogSpc"_qs, 0, false, {}},
        {Spc, u"LogItem"_qs, 1, false, {}},
        {SpcNoGuard, u"LogSpc"_qs, 1, false, {}},
        {Item, u"LogItem"_qs, 1, true, u"WriteItemLog"_qs},
        {Item, u"LogSpc"_qs, 1, false, {}},
        {D28, u"LogD28"_qs, 1, true, u"WriteD28Log"_qs},
        {D28, u"LogD28"_qs, 0, false, {}},
        {D28, u"LogSign"_qs, 1, false, {}},
        {Sign, u"LogD28"_qs, 1, true, u"WriteSignLog"_qs},
        {Sign, u"LogSign"_qs, 1, false, {}}, // a later signature row alone does not stop signing
        {Sign, u"LogSign"_qs, 0, false, {}},
    };
    const QString expectedText = u"Сегодня не может быть "_qs + mLog::GuardDateText(FixedToday::date());
    for (const Case& c : cases) {
        for (const char* t : {"LogSpc", "LogD28", "LogSign", "LogItem"})
            db->exec(u"DELETE * FROM "_qs + QString::fromLatin1(t));
        db->exec(u"INSERT INTO "_qs + c.table + u" ([Date], "_qs + writerColumn(c.table) + u") VALUES (?, ?)"_qs,
                 {Today() + c.dayOffset, Ses().UserName});
        const int before = count(u"LogSpc"_qs) + count(u"LogD28"_qs) + count(u"LogSign"_qs) + count(u"LogItem"_qs);
        bool refused = false;
        try {
            switch (c.writer) {
            case Spc: mLog::WriteSpcLog(SpcRec(u"-"_qs), true); break;
            case SpcNoGuard: mLog::WriteSpcLog(SpcRec(u"-"_qs), false); break;
            case D28: mLog::WriteD28Log(mLog::D28LogRec{}); break;
            case Sign: mLog::WriteSignLog(mLog::SignLogRec{}); break;
            case Item: mLog::WriteItemLog(mLog::ItemLogRec{}, true); break;
            }
        } catch (const osl::Error& e) {
            refused = true;
            EXPECT_EQ(e.number(), mLog::kErrFutureDate);
            EXPECT_EQ(e.number(), -2147221503);
            // the Part's words first, then which row stops the writer and until when
            const QString later = mLog::GuardDateText(FixedToday::date().addDays(1));
            EXPECT_TRUE(e.description().startsWith(expectedText + u"\r\r"_qs)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"есть ваша запись от "_qs + later)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(u"будут приниматься с "_qs + later)) << e.description().toStdString();
            EXPECT_EQ(e.source(), c.source);
        }
        const int after = count(u"LogSpc"_qs) + count(u"LogD28"_qs) + count(u"LogSign"_qs) + count(u"LogItem"_qs);
        EXPECT_EQ(refused, c.refused) << c.writer << " " << c.table.toStdString() << " " << c.dayOffset;
        EXPECT_EQ(after - before, c.refused ? 0 : 1) << c.writer << " " << c.table.toStdString();
    }
}

// The guard says which of the user's rows stands ahead (the latest) and from when the journal takes
// his changes again.
TEST_F(Journal, DateGuardSaysWhichRowAndUntilWhen)
{
    db->exec(u"INSERT INTO LogSpc ([Date], AssmPN, Author) VALUES (?, 'АБВГ.8', ?), (?, 'АБВГ.9', ?)"_qs,
             {Today() + 1, Ses().UserName, Today() + 2, Ses().UserName});
    const QString latest = mLog::GuardDateText(FixedToday::date().addDays(2));
    try {
        mLog::WriteSpcLog(SpcRec(u"-"_qs), true);
        ADD_FAILURE() << "written";
    } catch (const osl::Error& e) {
        EXPECT_TRUE(e.description().contains(u"В журнале изменений спецификаций есть ваша запись от "_qs + latest
                                             + u" (АБВГ.9)"_qs))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(u"будут приниматься с "_qs + latest)) << e.description().toStdString();
    }
    EXPECT_EQ(mLog::LaterRowText(u"LogSpc"_qs, Today() + 2), QString());
}

// A later row of another writer (or of none) is no sign of this computer's clock: one such row,
// whatever its day, stops nobody else.
TEST_F(Journal, AnotherWritersLaterRowStopsNoWriter)
{
    for (const QString& table : {u"LogSpc"_qs, u"LogD28"_qs, u"LogItem"_qs}) {
        for (const char* t : {"LogSpc", "LogD28", "LogSign", "LogItem"})
            db->exec(u"DELETE * FROM "_qs + QString::fromLatin1(t));
        db->exec(u"INSERT INTO "_qs + table + u" ([Date], Author) VALUES (99999, 'Петров')"_qs);
        db->exec(u"INSERT INTO "_qs + table + u" ([Date]) VALUES (99999)"_qs);
        EXPECT_NO_THROW(mLog::WriteSpcLog(SpcRec(u"-"_qs), true)) << table.toStdString();
        EXPECT_NO_THROW(mLog::WriteD28Log(mLog::D28LogRec{})) << table.toStdString();
        EXPECT_NO_THROW(mLog::WriteSignLog(mLog::SignLogRec{})) << table.toStdString();
        EXPECT_NO_THROW(mLog::WriteItemLog(mLog::ItemLogRec{}, true)) << table.toStdString();
        EXPECT_EQ(count(u"LogSpc"_qs) + count(u"LogD28"_qs) + count(u"LogSign"_qs) + count(u"LogItem"_qs), 6);
    }
}

TEST(GuardDate, TwoDigitDayMonthYear)
{
    const QString t = mLog::GuardDateText(QDate(2026, 3, 7));
    EXPECT_TRUE(QRegularExpression(u"^07\\D03\\D26$"_qs).match(t).hasMatch()) << t.toStdString();
}

// The editor's pattern: begin, change, journal, commit; on any error roll back.
TEST_F(Journal, AFailingWriterLeavesNoRowOfTheChange)
{
    const QString tooLong(300, u'x');
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> write;
    } const cases[] = {
        {"date guard",
         [this] { db->exec(u"INSERT INTO LogSpc ([Date], Author) VALUES (?, ?)"_qs, {Today() + 1, Ses().UserName}); },
         [] { mLog::WriteSpcLog(SpcRec(u"-"_qs), true); }},
        {"executions past their column", [] {},
         [tooLong] { mLog::WriteSpcLog(SpcRec(tooLong), true); }},
        {"date guard of signatures", [this] { db->exec(u"INSERT INTO LogD28 ([Date], Author) VALUES (?, ?)"_qs, {Today() + 1, Ses().UserName}); },
         [] { mLog::WriteSignLog(mLog::SignLogRec{}); }},
    };
    for (const Case& c : cases) {
        for (const char* t : {"SpecDSI", "SpcK", "LogSpc", "LogD28", "LogSign", "LogItem", "DSI"})
            db->exec(u"DELETE * FROM "_qs + QString::fromLatin1(t));
        c.prepare();
        const int before = countAllChangeTables();

        bool failed = false;
        Ses().WS->BeginTrans();
        try {
            Db().Execute(u"INSERT INTO DSI (PartNumb, KodName) VALUES ('NEW-1', 'Новая')"_qs);
            Db().Execute(u"INSERT INTO SpcK (AssmID, PartID, PozN) VALUES (1, 2, '5')"_qs);
            mLog::WriteSpcLog(SpcRec(u"-"_qs), false);   // a first journal row of the same change
            c.write();
            Ses().WS->CommitTrans();
        } catch (const osl::Error&) {
            failed = true;
            EXPECT_EQ(Ses().WS->TransactionDepth(), 1) << c.name;   // the writer ended nothing
            Ses().WS->Rollback();
        }
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(countAllChangeTables(), before) << c.name;
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0) << c.name;
    }
}

TEST_F(Journal, AFailedMergeLeavesTheRowFound)
{
    mLog::WriteSpcLog(SpcRec(u"-01"_qs), true);
    Ses().WS->BeginTrans();
    bool failed = false;
    try {
        Db().Execute(u"INSERT INTO SpcK (AssmID, PartID, PozN) VALUES (1, 2, '5')"_qs);
        mLog::WriteSpcLog(SpcRec(QString(300, u'9')), true);   // the list would pass its column
        Ses().WS->CommitTrans();
    } catch (const osl::Error&) {
        failed = true;
        Ses().WS->Rollback();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(count(u"SpcK"_qs), 0);
    EXPECT_EQ(ispOfRows(), QStringList{u"-01"_qs});
}

// A line's 60 designators, C101 to C160.
QString Designators()
{
    QStringList many;
    for (int n = 101; n <= 160; ++n)
        many << QStringLiteral("C%1").arg(n);
    return many.join(u',');
}

// A text longer than its column is written within it: a list in brackets keeps its first items, its
// last and its count; another text is cut.
TEST(FitText, WithinTheColumn)
{
    const QString many = Designators();
    const struct {
        QString text;
        int size;
        QString fitted;
    } cases[] = {
        {u"5 (C1,C2)"_qs, 255, u"5 (C1,C2)"_qs},
        {u"5 (C1,C2)"_qs, 0, u"5 (C1,C2)"_qs},
        {u"0 ("_qs + many + u')', 30, u"0 (C101,C102,C103,…,C160; 60)"_qs},
        {u"0 ("_qs + many + u')', 22, u"0 (C101,…,C160; 60)"_qs},
        {u"0 ("_qs + many + u')', 12, u"0 (C101,C10…"_qs},
        {u"абвгдежз"_qs, 5, u"абвг…"_qs},
        {u"A -> (1,2)"_qs, 6, u"A -> …"_qs},
    };
    for (const auto& c : cases) {
        const QString f = mLog::FitText(c.text, c.size);
        EXPECT_EQ(f, c.fitted) << c.text.toStdString() << " " << c.size;
        EXPECT_TRUE(c.size == 0 || f.size() <= c.size);
    }
}

// Every writer writes its row with texts longer than their columns, each text within its column.
TEST_F(Journal, WritersFitEveryTextToItsColumn)
{
    const QString designators = u"0 ("_qs + Designators() + u')';
    const QString tooLong(300, u'x');
    Ses().WS->BeginTrans();
    mLog::SpcLogRec spc = SpcRec(u"-"_qs);
    spc.New = designators;
    spc.PartPN = tooLong;
    mLog::WriteSpcLog(spc, true);
    mLog::WriteSpcLog(spc, true); // the same change again: the fitted row is found
    mLog::D28LogRec d28;
    d28.Result = tooLong + u" -> "_qs + tooLong;
    d28.PartNumb = tooLong;
    mLog::WriteD28Log(d28);
    mLog::SignLogRec sign;
    sign.KodName = tooLong;
    mLog::WriteSignLog(sign);
    mLog::ItemLogRec item;
    item.Old = tooLong;
    item.ItemPN = tooLong;
    mLog::WriteItemLog(item, true);
    Ses().WS->CommitTrans();
    EXPECT_EQ(count(u"LogSpc"_qs), 1);
    const QString fitted = value(u"SELECT New FROM LogSpc"_qs, u"New"_qs).toString();
    EXPECT_EQ(fitted, mLog::FitText(designators, 255));
    EXPECT_TRUE(fitted.endsWith(u",…,C160; 60)"_qs)) << fitted.toStdString();
    EXPECT_EQ(value(u"SELECT PartPN FROM LogSpc"_qs, u"PartPN"_qs).toString().size(), 255);
    EXPECT_EQ(value(u"SELECT Result FROM LogD28"_qs, u"Result"_qs).toString().size(), 255);
    EXPECT_EQ(value(u"SELECT PartNumb FROM LogD28"_qs, u"PartNumb"_qs).toString().size(), 50);
    EXPECT_EQ(value(u"SELECT KodName FROM LogSign"_qs, u"KodName"_qs).toString().size(), 50);
    EXPECT_EQ(value(u"SELECT Old FROM LogItem"_qs, u"Old"_qs).toString().size(), 255);
}

// The same change merged over more executions than one row's column holds: further rows of the
// change take the rest, each execution is listed once and every list stays sorted.
TEST_F(Journal, MergeOfManyExecutionsContinuesInAnotherRow)
{
    QStringList all;
    for (int i = 70; i >= 1; --i) {
        const QString isp = QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0'));
        all << isp;
        mLog::WriteSpcLog(SpcRec(isp), true);
    }
    mLog::WriteSpcLog(SpcRec(u"-05,-70"_qs), true); // listed already
    QStringList listed;
    const QStringList rows = ispOfRows();
    EXPECT_EQ(rows.size(), 2);
    for (const QString& isp : rows) {
        EXPECT_LE(isp.size(), 255);
        QStringList sorted = isp.split(u',');
        QStringList copy = sorted;
        std::sort(copy.begin(), copy.end());
        EXPECT_EQ(sorted, copy);
        listed << sorted;
    }
    std::sort(listed.begin(), listed.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listed, all);

    // a new change over them all at once: as many rows as the column needs
    mLog::SpcLogRec other = SpcRec(all.join(u','));
    other.New = u"6"_qs;
    mLog::WriteSpcLog(other, true);
    EXPECT_EQ(ispOfRows().size(), 4);
}

TEST_F(Journal, WritersKeepTheCallersTransactionOpen)
{
    Ses().WS->BeginTrans();
    mLog::WriteSpcLog(SpcRec(u"-"_qs), true);
    mLog::WriteD28Log(mLog::D28LogRec{});
    mLog::WriteSignLog(mLog::SignLogRec{});
    mLog::WriteItemLog(mLog::ItemLogRec{}, true);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 1);
    Ses().WS->Rollback();
    EXPECT_EQ(count(u"LogSpc"_qs) + count(u"LogD28"_qs) + count(u"LogSign"_qs) + count(u"LogItem"_qs), 0);
}

TEST_F(Journal, HistoryReloadsAfterTheCallerFinished)
{
    int reloads = 0;
    int depthSeen = -1;
    int rowsSeen = -1;
    Svc().D28HistoryReload = [&] {
        ++reloads;
        depthSeen = Ses().WS->TransactionDepth();
        rowsSeen = count(u"LogD28"_qs);
    };

    Ses().WS->BeginTrans();
    mLog::WriteD28Log(mLog::D28LogRec{});
    mLog::WriteD28Log(mLog::D28LogRec{});
    EXPECT_EQ(reloads, 0);   // never inside the caller's transaction
    Ses().WS->Rollback();
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 1);   // one reload for the handler's rows
    EXPECT_EQ(depthSeen, 0);
    EXPECT_EQ(rowsSeen, 0);  // the rolled-back rows are not shown

    Ses().WS->BeginTrans();
    mLog::WriteD28Log(mLog::D28LogRec{});
    Ses().WS->CommitTrans();
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(rowsSeen, 1);

    Svc().D28HistoryReload = ProgramServices().D28HistoryReload;   // window closed
    mLog::WriteD28Log(mLog::D28LogRec{});
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 2);
}

} // namespace
