// Deleting lines: one line of a request, and the selected rows of a specification list.
#include "EditFixture.h"

namespace {

class DeleteTest : public EditFixture {};

TEST_F(DeleteTest, OneDesignatorRowOfARequestIsJournalledWithTheRemainingCount)
{
    SpcEditRequest r;
    r.Before.TableType = 4;
    r.Before.AssmID = 10;
    r.Before.PartID = 201;
    r.Before.RefDes = Q("R1");
    r.ByRefDes = true;
    r.ExecPN = Q("АБВГ.1");
    r.Signature = 4;
    Ses().WS->BeginTrans();
    EXPECT_EQ(mSpcEdit::DeleteSpcRecord(r), QString());
    Ses().WS->CommitTrans();
    EXPECT_EQ(lines("SpcR", 10, 201), 2);
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Old, Q("3"));
    EXPECT_EQ(log[0].New, Q("2 (R1)"));
    EXPECT_EQ(log[0].PozN, Q("6"));
    EXPECT_EQ(log[0].SpcTabl, 4);
}

TEST_F(DeleteTest, TechnologistDeletesOnlyMaterialsOfParts)
{
    Ses().UserRights = 0x4500;
    SpcEditRequest r;
    r.Before.TableType = 2;
    r.Before.AssmID = 12;
    r.Before.PartID = 31;
    r.ExecPN = Q("АБВГ.1-02");
    EXPECT_EQ(mSpcEdit::DeleteSpcRecord(r), Q("Отсутствует право редактировать спецификацию"));
    // A designer's mask shares the technologist's bits and still may delete.
    Ses().UserRights = 0x5749;
    Ses().WS->BeginTrans();
    EXPECT_EQ(mSpcEdit::DeleteSpcRecord(r), QString());
    Ses().WS->CommitTrans();
    EXPECT_EQ(lines("SpecDSI", 12, 31), 0);
}

TEST_F(DeleteTest, SelectedLineIsDeletedAfterYesAndKeptAfterNo)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int row = rowOf(LV, "200", "3");
    ASSERT_GE(row, 0);
    LV.ItemSelected(row, true);
    user.answerMsg(ui::vbNo, Q("Количество удаляемых записей : 1"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(lines("SpcK", 10, 200), 1);
    EXPECT_FALSE(inTransaction());
    EXPECT_FALSE(LV.ItemSelected(row));

    const int before = LV.count();
    LV.ItemSelected(row, true);
    user.answerMsg(ui::vbYes, Q("Удалить записи?"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(lines("SpcK", 10, 200), 0);
    EXPECT_EQ(LV.count(), before - 1);
    EXPECT_EQ(rowOf(LV, "200", "3"), -1);
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ActionID, Ses().actDeleted);
    EXPECT_EQ(log[0].Old, Q("4"));
    EXPECT_EQ(log[0].New, Q("0"));
    EXPECT_EQ(log[0].PartPN, Q("Винт М3х8 : Yageo"));
}

TEST_F(DeleteTest, RefusalsAndStops)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    // Several rows of an approved specification.
    LV.ItemSelected(rowOf(LV, "200", "3"), true);
    LV.ItemSelected(rowOf(LV, "30", "2"), true);
    user.answerMsg(ui::vbOK, Q("В утвержденной спецификация групповое удаление не разрешается"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    for (int i = 0; i < LV.count(); ++i)
        LV.ItemSelected(i, false);

    // A material line with technologist data.
    LV.ItemSelected(rowOf(LV, "204", "5"), true);
    user.answerMsg(ui::vbOK, Q("Запись содержит технологические данные"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(lines("SpcM", 10, 204), 1);
    LV.ItemSelected(rowOf(LV, "204", "5"), false);

    // The list's amount differs from the database's.
    const int row = rowOf(LV, "30", "2");
    LV.SubItemCaption(row, 8, Q("2"));
    LV.ItemSelected(row, true);
    user.answerMsg(ui::vbOK, Q("Количество в Редакторе не совпадает с количеством в Базе"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(user.last().title, Q("frmMain:DeleteSpcRecords"));
    EXPECT_EQ(lines("SpecDSI", 10, 30), 1);
    EXPECT_FALSE(inTransaction());
    EXPECT_TRUE(logRows().empty());
}

TEST_F(DeleteTest, PendingRowLeavesTheListAtOnceEvenAfterNo)
{
    ScriptedUi user;
    SpcCtx c = Loaded(11, "АБВГ.1-01");
    cListView& LV = Filled(c);
    const int pending = rowOf(LV, "31", "2");
    const int saved = rowOf(LV, "30", "2");
    ASSERT_GE(pending, 0);
    LV.ItemIconIndex(pending, 23);
    LV.ItemSelected(pending, true);
    LV.ItemSelected(saved, true);
    const int before = LV.count();
    user.answerMsg(ui::vbNo, Q("Количество удаляемых записей : 1"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(LV.count(), before - 1);
    EXPECT_EQ(lines("SpecDSI", 11, 30), 1);
    EXPECT_EQ(lines("SpecDSI", 11, 31), 1); // the pending row had no line of its own here
}

} // namespace

namespace {

// The where-used delete empties a checked specification as the list's delete does: level 0, the
// signers cleared, the edit stamped; and the level it journals by is the row's, not the request's.
TEST_F(DeleteTest, RequestThatEmptiesASpecificationFallsBackToLevelZero)
{
    db->exec(Q("UPDATE DSI SET Signature = 3, Razrab = 'ivanov', Prov = 'petrov' WHERE ID = 12"));
    for (qint64 part : {30, 31}) {
        SpcEditRequest r;
        r.Before.TableType = 2;
        r.Before.AssmID = 12;
        r.Before.PartID = part;
        r.ExecPN = Q("АБВГ.1-02");
        r.Signature = 1; // as a window loaded before the checker signed
        Ses().WS->BeginTrans();
        EXPECT_EQ(mSpcEdit::DeleteSpcRecord(r), QString());
        Ses().WS->CommitTrans();
    }
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 12")).toInt(), 0);
    EXPECT_EQ(value(Q("SELECT Razrab FROM DSI WHERE ID = 12")).toString(), QString());
    EXPECT_EQ(value(Q("SELECT Prov FROM DSI WHERE ID = 12")).toString(), QString());
    EXPECT_EQ(value(Q("SELECT Edit FROM DSI WHERE ID = 12")).toString(), Q("ivanov"));
    EXPECT_EQ(logRows().size(), 2u); // both deletions of the checked specification journalled
}

} // namespace
