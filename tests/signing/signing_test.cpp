// Signing: the menu rules, the questions, the transaction with its journal row, the approval of a
// whole tree.

#include "common/SpcFixture.h"

#include "common/RacingUser.h"
#include "mainwindow/mSign.h"
#include "startup/mMain_Lookups.h"

#include <QAction>

#include <algorithm>
#include <functional>

namespace {

// A user who answers the question and, while it is open, lets another user change the row.
class MeanwhileUi : public ScriptedUi {
public:
    std::function<void()> during;
    int messageBox(const ui::MessageRequest& box) override
    {
        if (during)
            during();
        return ScriptedUi::messageBox(box);
    }
};

class Signing : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        Ses().UserRights = 7;
        Ses().UserName = Q("sidorov");
        // A small tree of its own: 70 holds 71 and 72; 71 holds 73; 73 holds 71 (a cycle); 72 is
        // used twice.
        dsi(70, clsAssm, "ДЕР.1", "Корень", 3, "ivanov", "petrov");
        dsi(71, clsAssm, "ДЕР.2", "Узел 1", 1);
        dsi(72, clsAssm, "ДЕР.3", "Узел 2", 2, "ivanov");
        dsi(73, clsAssm, "ДЕР.4", "Узел 3", 4, "ivanov", "petrov");
        dsi(74, clsAssm, "ДЕР.5", "Проверенный", 3, "ivanov", "petrov");
        line("SpecDSI", 70, 71, "1");
        line("SpecDSI", 70, 72, "2");
        line("SpecDSI", 71, 73, "1");
        line("SpecDSI", 71, 72, "2");
        line("SpecDSI", 73, 71, "1");
        line("SpecDSI", 73, 30, "2"); // a part: never signed by the tree approval
    }
    int level(qint64 itemId) { return value(Q("SELECT Signature FROM DSI WHERE ID = ?"), {itemId}).toInt(); }
    QString col(const char* c, qint64 itemId)
    {
        return value(QStringLiteral("SELECT %1 FROM DSI WHERE ID = ?").arg(QLatin1String(c)), {itemId}).toString();
    }
    int logRows() { return value(Q("SELECT COUNT(*) FROM LogSign")).toInt(); }
};

struct RuleCase {
    int level;
    const char* razrab;
    const char* prov;
    int rights;
    bool e1, e2, e3;
    bool change1, change2;
};

TEST_F(Signing, MenuRulesByLevelSignersAndRights)
{
    const RuleCase cases[] = {
        {0, "", "", 7, false, false, false, false, false},
        {1, "", "", 7, true, false, false, false, false},
        {1, "", "", 6, false, false, false, false, false},
        {2, "ivanov", "", 7, true, true, false, true, false},
        {2, "sidorov", "", 7, false, true, false, true, false}, // the developer may check
        {3, "ivanov", "petrov", 7, true, true, true, true, true},
        {3, "ivanov", "sidorov", 7, true, false, true, true, true},
        {3, "ivanov", "petrov", 3, true, true, false, true, true},
        {3, "Sidorov", "petrov", 7, true, true, true, true, true}, // names compare exactly
        {4, "ivanov", "petrov", 7, false, false, false, false, false},
    };
    for (const RuleCase& c : cases) {
        Ses().UserRights = c.rights;
        QAction a1, a2, a3;
        QAction* const items[3] = {&a1, &a2, &a3};
        mSign::ApplySignRules(items, c.level, {Q(c.razrab), Q(c.prov), QString()});
        SCOPED_TRACE(testing::Message() << "level " << c.level << " razrab " << c.razrab << " prov " << c.prov);
        EXPECT_EQ(a1.isEnabled(), c.e1);
        EXPECT_EQ(a2.isEnabled(), c.e2);
        EXPECT_EQ(a3.isEnabled(), c.e3);
        EXPECT_EQ(a1.text(), c.change1 ? Q("Изменить подпись \"Разработал\"") : Q("Поставить подпись \"Разработал\""));
        EXPECT_EQ(a2.text(), c.change2 ? Q("Изменить подпись \"Проверил\"") : Q("Поставить подпись \"Проверил\""));
        EXPECT_EQ(a3.text(), Q("Поставить подпись \"Утвердил\""));
    }
}

TEST_F(Signing, DeveloperOnLevelOneRaisesTheLevelWithOneJournalRow)
{
    ScriptedUi user;
    EXPECT_EQ(mSign::SignItem(1, 12), 1); // no sub-assemblies, no question
    EXPECT_EQ(level(12), 2);
    EXPECT_EQ(col("Razrab", 12), Q("sidorov"));
    EXPECT_EQ(value(Q("SELECT DateR FROM DSI WHERE ID = 12")).toLongLong(), mSpcEdit::TodayNumber());
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT PartNumb, KodName, ActionID, Old, New FROM LogSign"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(0).toString(), Q("АБВГ.1-02"));
    EXPECT_EQ(rs.Fields(2).toLongLong(), Ses().actSignDevSet);
    EXPECT_EQ(rs.Fields(3).toString(), Q("-"));
    EXPECT_EQ(rs.Fields(4).toString(), Q("sidorov"));
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
}

TEST_F(Signing, ReplacingTheDeveloperAsksAndKeepsTheLevel)
{
    ScriptedUi user;
    user.answerMsg(ui::vbYes);
    EXPECT_EQ(mSign::SignItem(1, 21), 3);
    const ScriptedUi::Box& q = user.last();
    EXPECT_EQ(q.rawText, Q("Заменить\tРазработал 'ivanov'\r\rна      \tРазработал 'sidorov' ?"));
    EXPECT_EQ(q.icon, ui::vbQuestion);
    EXPECT_EQ(q.buttons, ui::vbYesNo);
    EXPECT_EQ(level(21), 3);
    EXPECT_EQ(col("Razrab", 21), Q("sidorov"));
    EXPECT_EQ(col("Prov", 21), Q("petrov"));
    EXPECT_EQ(value(Q("SELECT ActionID FROM LogSign")).toLongLong(), Ses().actSignDevChanged);
    EXPECT_EQ(value(Q("SELECT Old FROM LogSign")).toString(), Q("ivanov"));
}

TEST_F(Signing, ReplacingTheCheckerAsksWithItsText_NoChangesNothing)
{
    ScriptedUi user;
    user.answerMsg(ui::vbNo);
    EXPECT_EQ(mSign::SignItem(2, 74), -1);
    EXPECT_EQ(user.last().rawText, Q("Заменить Проверил   'petrov'\r\rна       Проверил   'sidorov' ?"));
    EXPECT_EQ(col("Prov", 74), Q("petrov"));
    EXPECT_EQ(logRows(), 0);
}

TEST_F(Signing, SubAssemblyBelowTheNewLevelRefuses)
{
    struct Case {
        int item;
        qint64 assm;
        const char* text;
    };
    // 20 holds 21 (level 3): checking 20 is allowed, approving is not. 10 holds 20 (level 2).
    const Case cases[] = {
        {3, 20, "Спецификация содержит неутвержденные подсборки или детали"},
        {1, 70, "Спецификация содержит неподписанные подсборки или детали"},
        {2, 70, "Спецификация содержит непроверенные подсборки или детали"},
    };
    for (const Case& c : cases) {
        ScriptedUi user;
        user.answerMsg(ui::vbOK, Q(c.text));
        EXPECT_FALSE(mSign::CheckSubAssmSigned(c.item, c.assm));
        EXPECT_EQ(user.last().icon, ui::vbExclamation);
        EXPECT_TRUE(user.last().title.isEmpty() || user.last().title == Q("OSL"));
    }
    ScriptedUi user;
    EXPECT_TRUE(mSign::CheckSubAssmSigned(2, 20)); // only direct sub-assemblies count
    EXPECT_TRUE(mSign::CheckSubAssmSigned(3, 30)); // a part has none
}

TEST_F(Signing, RulesAreAppliedAgainAtTheClick)
{
    ScriptedUi user;
    db->exec(Q("UPDATE DSI SET Signature = 4 WHERE ID = 12")); // approved after the menu opened
    EXPECT_EQ(mSign::SignItem(1, 12), -1);
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'sidorov' WHERE ID = 12"));
    EXPECT_EQ(mSign::SignItem(1, 12), -1); // now the user is the developer
    Ses().UserRights = 6;
    db->exec(Q("UPDATE DSI SET Signature = 1 WHERE ID = 12"));
    EXPECT_EQ(mSign::SignItem(1, 12), -1); // no developer right
    EXPECT_EQ(mSign::SignItem(1, 999), -1); // row gone: silently
    EXPECT_EQ(logRows(), 0);
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(Signing, ASignatureOtherwisePutWhileTheQuestionWasOpenRefuses)
{
    MeanwhileUi user;
    user.during = [this] { db->exec(Q("UPDATE DSI SET Razrab = 'kuznetsov' WHERE ID = 21")); };
    user.answerMsg(ui::vbYes);
    // the refusal is told, as the other stale refusals are
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в Редакторе."));
    EXPECT_EQ(mSign::SignItem(1, 21), -1);
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    EXPECT_EQ(col("Razrab", 21), Q("kuznetsov"));
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

// Two users replace one signature at once. The other is between its re-read and its write when
// this one answers Yes: this one waits for it and is refused (the database is locked), the other's
// signature stays; and once the other has signed, this one is told the data changed.
TEST_F(Signing, TwoUsersReplacingOneSignatureAtOnceOneIsRefusedAndTold)
{
    {
        MeanwhileUi user;
        std::unique_ptr<RacingUser> other;
        user.during = [&] {
            if (!other)
                other = std::make_unique<RacingUser>(*db, Q("SELECT Razrab FROM DSI WHERE ID = 21"));
        };
        user.answerMsg(ui::vbYes);
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        EXPECT_EQ(mSign::SignItem(1, 21), -1);
        EXPECT_EQ(user.last().icon, ui::vbExclamation);
        EXPECT_EQ(other->seen().toString(), Q("ivanov"));
        other->write(Q("UPDATE DSI SET Razrab = 'kuznetsov' WHERE ID = 21"));
        EXPECT_EQ(col("Razrab", 21), Q("kuznetsov"));
        EXPECT_EQ(logRows(), 0);
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    }
    {
        // this one's question was open while the other signed
        MeanwhileUi user;
        std::unique_ptr<RacingUser> other;
        user.during = [&] {
            if (!other) {
                other = std::make_unique<RacingUser>(*db, Q("SELECT Razrab FROM DSI WHERE ID = 21"));
                other->write(Q("UPDATE DSI SET Razrab = 'orlov' WHERE ID = 21"));
            }
        };
        user.answerMsg(ui::vbYes);
        user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
        EXPECT_EQ(mSign::SignItem(1, 21), -1);
        EXPECT_EQ(col("Razrab", 21), Q("orlov"));
        EXPECT_EQ(logRows(), 0);
    }
}

TEST_F(Signing, DateGuardRollsBackLevelAndSigner)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO LogD28 ([Date], Author) VALUES (?, ?)"), {mSpcEdit::TodayNumber() + 1, Ses().UserName});
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть "));
    EXPECT_EQ(mSign::SignItem(1, 12), -1);
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    EXPECT_EQ(level(12), 1);
    EXPECT_EQ(col("Razrab", 12), QString());
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(Signing, WholeTreeApprovalVisitsEachAssemblyOnceThroughACycle)
{
    ScriptedUi user;
    std::vector<qint64> ids;
    ASSERT_TRUE(mSign::ApproveAssmTree(70, &ids));
    // The root first, every assembly once, in the order of the links.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.front(), 70);
    std::vector<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<qint64>{70, 71, 72, 73}));
    for (qint64 a : {70, 71, 72, 73}) {
        EXPECT_EQ(level(a), 4) << a;
        EXPECT_EQ(col("Utv", a), Q("sidorov")) << a;
    }
    EXPECT_EQ(level(30), 1); // the part stays
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT PartNumb, ActionID, Old FROM LogSign ORDER BY ID"));
    QStringList order;
    for (; !rs.Eof(); rs.MoveNext()) {
        order << rs.Fields(0).toString();
        EXPECT_EQ(rs.Fields(1).toLongLong(), Ses().actSignAppSet);
        EXPECT_EQ(rs.Fields(2).toString(), Q("-"));
    }
    QStringList expected;
    for (qint64 a : ids)
        expected << mMain::GetPNByID(2, a);
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(user.boxes().empty());
}

// Two approvals of trees that share assemblies reached in the other order (here 82 before 81): the
// assemblies are taken in the order of their keys, so the other approval (here another user holding the lower shared one
// and writing the higher one once this approval waits for it) never waits for this one in turn.
TEST_F(Signing, ApprovalsOfTreesSharingAssembliesInTheOtherOrderNeverWaitForEachOther)
{
    dsi(80, clsAssm, "ДЕР.10", "Корень А", 3, "ivanov", "petrov");
    dsi(81, clsAssm, "ДЕР.11", "Общий 1", 1);
    dsi(82, clsAssm, "ДЕР.12", "Общий 2", 1);
    line("SpecDSI", 80, 82, "1");
    line("SpecDSI", 82, 81, "1");
    ScriptedUi user;
    // a deadlock comes from how two transactions happen to interleave: many rounds, each from the start
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        db->exec(Q("UPDATE DSI SET Signature = CASE WHEN ID = 80 THEN 3 ELSE 1 END WHERE ID IN (80, 81, 82)"));
        db->exec(Q("DELETE FROM LogSign"));
        const QString name = QStringLiteral("Общий 2-%1").arg(round);
        RacingUser other(*db, Q("SELECT Signature FROM DSI WHERE ID = 81"));
        if (!other.writeOnceWaitedFor(QStringLiteral("UPDATE DSI SET KodName = '%1' WHERE ID = 82").arg(name)))
            GTEST_SKIP() << "on a file the whole file has one writer at a time";
        std::vector<qint64> ids;
        ASSERT_TRUE(mSign::ApproveAssmTree(80, &ids));
        EXPECT_EQ(ids, (std::vector<qint64>{80, 82, 81})); // in the order of the links, as shown
        for (qint64 a : {80, 81, 82})
            EXPECT_EQ(level(a), 4) << a;
        EXPECT_EQ(col("KodName", 82), name);
        EXPECT_EQ(logRows(), 3);
    }
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(Signing, WholeTreeApprovalOfAStoredCycleEnds)
{
    ScriptedUi user;
    EXPECT_EQ(mSign::CollectAssmsOnce(20), (std::vector<qint64>{20, 21}));
}

TEST_F(Signing, WholeTreeApprovalErrorWritesNothing)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO LogD28 ([Date], Author) VALUES (?, ?)"), {mSpcEdit::TodayNumber() + 1, Ses().UserName});
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть "));
    EXPECT_FALSE(mSign::ApproveAssmTree(70));
    EXPECT_EQ(user.last().icon, 0);
    EXPECT_EQ(level(70), 3);
    EXPECT_EQ(level(71), 1);
    EXPECT_EQ(logRows(), 0);
}

} // namespace

namespace {

TEST_F(Signing, SigningAPartFromAListSetsItsPartNumberIconToLevelPlusFive)
{
    ScriptedUi user;
    cListView& lv = List(true);
    lv.AddItem(Q("30"));
    lv.AddItem(Q("12"));
    lv.ColIndPN(6);
    lv.SubItemIconIndex(0, 6, 6);
    lv.SubItemIconIndex(1, 6, 1);
    lv.SetSelectedItem(0);
    Ctl().LVActive = &lv;
    Ses().FCD.ItemID = 30;
    mSign::MenuSignLV_Click(1);
    EXPECT_EQ(level(30), 2);
    EXPECT_EQ(lv.SubItemIconIndex(0, 6), 7);
    EXPECT_EQ(lv.SubItemIconIndex(1, 6), 1);
    Ctl().LVActive = nullptr;
}

} // namespace
