// New, pasted and deleted rows of the components window.

#include "CatFixture.h"

using RowsTest = CatFixture;

// The group Крепеж is never typed: only the class Гайки is set in filter 3, and the new row must
// get both, the group in column 2 and the class in column 3.
TEST_F(RowsTest, NewPurchasedRowTakesTheGroupOfTheClassFilter)
{
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setEditText(Q("Гайки"));
    w->cbFilter_Enter(3);
    const int before = w->LV.count();
    w->NewRecord();
    // An assert, because the checks below read row `before`, which exists only if one row was
    // added.
    ASSERT_EQ(w->LV.count(), before + 1);
    const int r = before; // no current cell: appended
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_EQ(w->LV.ItemColor(r), Ses().Colors.NewRowMark);
    EXPECT_EQ(w->LV.ItemIconIndex(r), 23);
    EXPECT_EQ(w->LV.ItemText(2, r), Q("Крепеж"));
    EXPECT_EQ(w->LV.ItemText(3, r), Q("Гайки"));
    EXPECT_EQ(w->LV.ItemText(6, r), Q("1"));
    // Icon 23 is the mark the next test's name calls required. Here it is looked for on columns 4
    // and 5, as columns 2 and 3 were already filled from the filter.
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 4), 23);
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 5), 23);
}

// The counterpart of the test above: with no filter set there is nothing to take the group and
// class from, so their cells, 2 and 3, carry mark 23 instead of a text.
TEST_F(RowsTest, NewRowWithoutFiltersMarksGroupAndClassRequired)
{
    frmRefBookComp* w = Open(5);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 2), 23);
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 3), 23);
}

// Takes one window through two lists: an assembly row gets petrov in column 2 and fixed defaults
// in 9 and 11, then a document row gets the filter's class as the text of both columns 3 and 5.
TEST_F(RowsTest, NewAssemblyAndNewDocumentDefaults)
{
    frmRefBookComp* w = Open(2);
    w->NewRecord();
    int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemText(2, r), Q("petrov"));
    EXPECT_EQ(w->LV.ItemText(9, r), Q("0"));
    EXPECT_EQ(w->LV.ItemText(11, r), Q("<>"));

    // The click on the status bar changes the list shown in the same window, so the row index from
    // the first part no longer holds and is taken anew after the second NewRecord.
    w->StBarLV_PanelClick(1);
    w->cbFilter[3]->setEditText(Q("Сборочный чертеж"));
    w->cbFilter_Enter(3);
    w->NewRecord();
    r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemText(3, r), Q("Сборочный чертеж"));
    EXPECT_EQ(w->LV.ItemText(5, r), Q("Сборочный чертеж"));
}

// Tries both ways of changing the list, a new record and the Delete key, and expects the same row
// count after them.
TEST_F(RowsTest, ReadOnlyTabAddsNothing)
{
    Ses().UserRights = 0x80;
    frmRefBookComp* w = Open(4);
    const int n = w->LV.count();
    w->NewRecord();
    w->LV_KeyDown(0x2E, 0); // Delete
    EXPECT_EQ(w->LV.count(), n);
}

// The drag and the paste meet in the session: LV_DragBegin fills CopyComp from the selected row,
// and LV_PasteComp builds the new row from it.
TEST_F(RowsTest, DragAndPasteOfAnAssemblyMakesAnAuthoredCopyToRenumber)
{
    frmRefBookComp* w = Open(2);
    const int src = RowOf(w, Q("АБВГ.001"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(src, true);
    w->LV_DragBegin(src, 4, 1);
    EXPECT_TRUE(Ses().RefBookDrag);
    EXPECT_EQ(Ses().CopyComp.ID, 500);
    EXPECT_EQ(Ses().CopyComp.ComponentType, 1);
    EXPECT_EQ(Ses().CopyComp.Signature, 2);
    EXPECT_EQ(Ses().CopyComp.PartNumb, Q("АБВГ.001"));

    // With no current cell the pasted row goes to the end, which is why it is looked up at count()
    // - 1.
    w->LV_NewCell(-1, -1, false, -1);
    w->LV_PasteComp();
    const int r = w->LV.count() - 1;
    // The pasted row still carries the ID of its source, 500, while its author becomes petrov and
    // column 7 is emptied.
    EXPECT_EQ(w->LV.ItemCaption(r), Q("500"));
    EXPECT_EQ(w->LV.ItemIconIndex(r), 22);
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 4), 22);
    EXPECT_EQ(w->LV.ItemText(2, r), Q("petrov"));
    EXPECT_TRUE(w->LV.ItemText(7, r).isEmpty());

    // The pasted row is not dragged again.
    Ses().RefBookDrag = false;
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    w->LV_DragBegin(r, 4, 1);
    // The flag was cleared by hand before this drag, so false means that LV_DragBegin did not set
    // it again for the pasted row.
    EXPECT_FALSE(Ses().RefBookDrag);
}

// Each case opens its own window on the given panel, tries to delete one row and expects one
// message with the reason, with the row still at its old index.
TEST_F(RowsTest, DeleteRefusalsNameTheReason)
{
    // An own part names the nut as its analog.
    db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (601, 101)"));
    struct Case { int panel; const char* pn; const char* reason; };
    for (Case c : {Case{2, "АБВГ.001", "Спецификация содержит записи"}, Case{3, "ДЕТ.100", "Запись используется в спецификации"},
                   Case{4, "Винт М3", "Запись используется в таблице замен"},
                   Case{4, "Гайка М3", "Запись используется в спецификации"},
                   Case{3, "ДЕТ.101", "Запись используется в спецификации"}}) {
        // A new script for each round, so that last() can only be a box of this case.
        ScriptedUi user;
        frmRefBookComp* w = Open(c.panel);
        w->cbFilter[3]->setCurrentIndex(0);
        w->cbFilter_Click(3);
        const int r = RowOf(w, Q(c.pn));
        ASSERT_GE(r, 0) << c.pn;
        w->LV.SelectAll(false);
        w->LV.SetSelectedItem(r, true);
        // The answer has to be queued before DeleteItem, which shows its box during the call.
        user.answerMsg(ui::vbOK, Q(c.reason));
        w->DeleteItem();
        EXPECT_EQ(user.last().text, Q(c.reason));
        EXPECT_EQ(RowOf(w, Q(c.pn)), r);
        delete w;
    }
}

// The same row is deleted twice, first answered No and then Yes, to show that the answer alone
// decides. АБВГ.002 stands in one FirstUseDSI row as PartNumbD and in the other as PartNumbF, and
// both rows must go.
TEST_F(RowsTest, DeleteAskedYesRemovesItemAndItsFirstUseRows)
{
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВГ.002', 'ИЗД.1'), ('ДЕТ.101', 'АБВГ.002')"));
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    const int r = RowOf(w, Q("АБВГ.002"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    user.answerMsg(ui::vbNo, Q("Удалить запись АБВГ.002 ?"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE ID = 502")), 1);

    user.answerMsg(ui::vbYes, Q("Удалить запись АБВГ.002 ?"));
    w->DeleteItem();
    EXPECT_EQ(user.last().icon, ui::vbQuestion);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE ID = 502")), 0);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI")), 0);
    EXPECT_EQ(RowOf(w, Q("АБВГ.002")), -1);
}

// Both codes start with flUse 2, each linked to one item. Deleting the item must bring its code
// back to 0, for assemblies as well as for parts.
TEST_F(RowsTest, DeletedItemFreesItsExternalCode)
{
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse) VALUES ('E-1', 'один', 2), ('E-2', 'два', 2)"));
    db->exec(Q("UPDATE DSI SET ExtIDlink = 'E-1' WHERE ID = 502"));
    db->exec(Q("UPDATE DSI SET ExtIDlink = 'E-2' WHERE ID = 602"));
    struct Case { int panel; const char* pn; const char* code; };
    for (Case c : {Case{2, "АБВГ.002", "E-1"}, Case{3, "ДЕТ.102", "E-2"}}) {
        ScriptedUi user;
        frmRefBookComp* w = Open(c.panel);
        const int r = RowOf(w, Q(c.pn));
        ASSERT_GE(r, 0) << c.pn;
        w->LV.SelectAll(false);
        w->LV.SetSelectedItem(r, true);
        user.answerMsg(ui::vbYes);
        w->DeleteItem();
        EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE PartNumb = ?"), {Q(c.pn)}), 0);
        EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = ?"), {Q(c.code)}).toInt(), 0) << c.code;
        delete w;
    }
}

TEST_F(RowsTest, DeletingAnUnsavedRowAsksNothing)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    w->DeleteItem();
    EXPECT_TRUE(user.boxes().empty());
    // The unsaved row was the last, at index r, so a count of r means that just this row went.
    EXPECT_EQ(w->LV.count(), r);
}

// The base is changed after the window has read its rows, so the question still shows the old name
// and the mismatch is found only after Yes.
TEST_F(RowsTest, DeleteOfARowAnotherUserChangedIsRefused)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    const int r = RowOf(w, Q("Гайка М3"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    db->exec(Q("UPDATE PKIK SET PartNumb = 'Гайка М3 новая' WHERE ID = 101"));
    user.answerMsg(ui::vbYes, Q("Удалить запись Гайка М3 ?"));
    // Answers are used in the order of the boxes: first the question, then the refusal.
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM PKIK WHERE ID = 101")), 1);
    EXPECT_EQ(RowOf(w, Q("Гайка М3")), r);
    // The refusal must not leave a transaction open, or later work in this workspace would run
    // inside it.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

// КОР.1 is the base and КОР.1-01 its execution. Of the two first uses, the one with КОР.1 as
// PartNumbD goes with the item, and the one with it as PartNumbF stays, because the execution
// remains.
TEST_F(RowsTest, DeletingABaseLeavesTheFirstUsesItsExecutionsStillGive)
{
    const qint64 blocks = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Блоки'"));
    // Both items are added before Open, so that the window lists them.
    dsi(504, blocks, "КОР.1", "Корпус блока");
    dsi(505, blocks, "КОР.1-01", "Корпус блока");
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('ДЕТ.102', 'КОР.1'), ('КОР.1', 'АБВГ.001')"));
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    const int r = RowOf(w, Q("КОР.1"));
    ASSERT_GE(r, 0);
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    user.answerMsg(ui::vbYes, Q("Удалить запись КОР.1 ?"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE ID = 504")), 0);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI WHERE PartNumbD = 'КОР.1'")), 0) << "its own first use goes";
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI WHERE PartNumbF = 'КОР.1'")), 1) << "КОР.1-01 still names it";
}

// DeletedItemFreesItsExternalCode deletes this same part, 602, so the one SpcC row added here is
// what makes the difference. The reason is the one given for an assembly with contents.
TEST_F(RowsTest, APartWithItsOwnMaterialsIsNotDeleted)
{
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (602, 1, 0.5, 'кг')"));
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    const int r = RowOf(w, Q("ДЕТ.102"));
    ASSERT_GE(r, 0);
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    user.answerMsg(ui::vbOK, Q("Спецификация содержит записи"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE ID = 602")), 1);
}
