// The window of one component's manufacturer rows and the manufacturer-row chooser.

#include "D28Fixture.h"

#include "replacement/frmD28.h"
#include "replacement/frmEditSpcPartMnf.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Drives the windows of single components and then the manufacturer-row chooser, and checks what
// their edits leave in the D28 tables, the LogD28 journal and the list cells. show() puts a
// request into Ses().FCD and ShowD28() answers it with a window, new or already open; commit()
// then edits one of its cells. Expected message boxes are queued in a ScriptedUi before the step
// that raises them. The chooser is one shared dialog: Use() readies it, the test sets its mode and
// fills the list, and cmdOk_Click() leaves the result in Tag and CurrD28ID.
class ComponentWindow : public D28Fixture {
protected:
    void TearDown() override
    {
        for (QWidget* w : Ses().colD28.Items())
            delete w;
        D28Fixture::TearDown();
    }
    frmD28* show(int type, qint64 item, qint64 row = 0)
    {
        // Starting from an empty record keeps fields of an earlier request out: show(3, 100) after
        // show(3, 0, 201) must carry D28ID 0, not 201.
        Ses().FCD = FCDRec();
        Ses().FCD.ComponentType = type;
        Ses().FCD.ItemID = item;
        Ses().FCD.D28ID = row;
        return qobject_cast<frmD28*>(mD28::ShowD28());
    }
    void commit(frmD28* w, int row, int col, const QString& text)
    {
        commitEdit(w, row, col, text, false);
    }
};

TEST_F(ComponentWindow, OneWindowPerComponentAndType)
{
    frmD28* a = show(3, 0, 201); // opened from a row: the component is completed from it
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->CompID(), 100);
    EXPECT_EQ(a->windowTitle(), Q("D28 : Винт М3х8  ВНТ1"));
    EXPECT_EQ(a->LV.CurrDataType(), 58);
    // Manufacturer rows only, by manufacturer name.
    ASSERT_EQ(a->LV.count(), 2);
    EXPECT_EQ(rowOf(a, 201), -1);
    EXPECT_EQ(show(3, 100), a);
    EXPECT_EQ(Ses().colD28.Count(), 1);
    // The same item ID of another item table is another component.
    db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName) SELECT 100, ClassID, 'R2', 'R2' FROM PKIR WHERE ID = 110"));
    frmD28* b = show(4, 100);
    EXPECT_NE(b, a);
    EXPECT_EQ(Ses().colD28.Count(), 2);
}

TEST_F(ComponentWindow, ColoursFollowManufacturerAndCode)
{
    frmD28* w = show(3, 100);
    // 202 is the default row with manufacturer "<>"; 200 is a real one, Bossard BN610. Green,
    // RGB(7, 164, 37), marks a cell that may be edited, the dark grey one that may not.
    const int base = rowOf(w, 202), real = rowOf(w, 200);
    EXPECT_EQ(w->LV.SubItemForeColor(base, 1), RGB(63, 65, 64)); // code is not "<>"
    EXPECT_EQ(w->LV.SubItemForeColor(base, 2), RGB(63, 65, 64)); // manufacturer "<>"
    EXPECT_EQ(w->LV.SubItemForeColor(real, 2), RGB(7, 164, 37));
    EXPECT_EQ(w->LV.SubItemForeColor(real, 3), RGB(7, 164, 37));

    // A manufacturer with the code "<>": the code edit journals "Добавлен Код Производителя".
    frmD28* m4 = show(3, 101);
    const int r = rowOf(m4, 203);
    EXPECT_EQ(m4->LV.SubItemForeColor(r, 1), RGB(7, 164, 37));
    commit(m4, r, 2, Q("WU-410"));
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 203")).toString(), Q("WU-410"));
    EXPECT_EQ(value(Q("SELECT ActionID FROM LogD28")).toLongLong(), Ses().actMnfCodeAdded);
    EXPECT_EQ(m4->LV.SubItemForeColor(r, 1), RGB(63, 65, 64)); // a real code fixes the manufacturer
}

TEST_F(ComponentWindow, WithoutTheRightEverythingIsGrey)
{
    Ses().UserRights = 0x4500; // the technologist edits material rows in the table, not here
    frmD28* w = show(5, 120);
    EXPECT_FALSE(w->LV.PossibleEdit());
    for (int c = 0; c < 9; ++c)
        EXPECT_NE(w->LV.SubItemForeColor(0, c), RGB(7, 164, 37));
}

TEST_F(ComponentWindow, ManufacturerChangeReachesSupplierRows)
{
    frmD28* w = show(3, 100);
    const int r = rowOf(w, 200);
    // The code cell is edited with the text box; the manufacturer of a real code is fixed, so change
    // the status and the code, and check the supplier row follows.
    commit(w, r, 3, Q("Снят"));
    commit(w, r, 2, Q("BN610-A4"));
    // Row 201 repeats the manufacturer, code and status of 200 for one supplier. Both edits must
    // therefore be written to the two rows together, or the supplier row would describe another
    // part than its manufacturer row.
    EXPECT_EQ(value(Q("SELECT StatID FROM D28K WHERE ID = 201")).toLongLong(), 961);
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 201")).toString(), Q("BN610-A4"));
    EXPECT_EQ(value(Q("SELECT Result FROM LogD28 WHERE ActionID = ?"), {Ses().actStatusChanged}).toString(),
              Q("Активный -> Снят"));
    commit(w, r, 6, Q("шайба"));
    EXPECT_EQ(value(Q("SELECT DependComp FROM D28K WHERE ID = 200")).toString(), Q("шайба"));
    EXPECT_TRUE(value(Q("SELECT DependComp FROM D28K WHERE ID = 201")).toString().isEmpty());
    // Three commits, two journal rows: the status and the code are journalled, DependComp is not.
    EXPECT_EQ(logCount(), 2);
}

TEST_F(ComponentWindow, StaleAndDuplicateEditsAreRefused)
{
    row("D28K", 204, 100, 900, Q("W-1"));
    frmD28* w = show(3, 100);
    ScriptedUi user;
    db->exec(Q("DELETE FROM D28K WHERE ID = 204"));
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    commit(w, rowOf(w, 204), 5, Q("что-то"));
    EXPECT_EQ(user.last().icon, 0);
    row("D28K", 204, 100, 900, Q("W-1"));
    user.answerMsg(ui::vbOK, Q("Такая запись уже имеется в таблице замен!"));
    // Codes are compared without regard to case: "w-1" counts as the stored "W-1" of the same
    // manufacturer.
    commit(w, rowOf(w, 200), 2, Q("w-1"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PartMnf = 'BN610'")), 2);
}

TEST_F(ComponentWindow, NewAndPastedRows)
{
    frmD28* w = show(3, 101);
    w->SetHotCell(-1, -1, false);
    w->AddNewRow();
    const int r = w->LV.count() - 1;
    // Icon 23 marks a cell that still needs a value. A new row keeps the caption "0" and stays out
    // of the table until manufacturer, code and status are given.
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(w->LV.SubItemIconIndex(r, c), 23);
    commit(w, r, 1, Q("Bossard"));
    commit(w, r, 2, Q("BN-M4"));
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    commit(w, r, 3, Q("Активный"));
    ASSERT_GT(w->LV.ItemCaption(r).toLongLong(), 0);
    EXPECT_EQ(value(Q("SELECT Result FROM LogD28")).toString(), Q("Status: Активный"));

    // A pasted copy waits for a new code and a status; the same code again is refused.
    w->CopyRowToBuffer(r);
    w->LV_PasteComp();
    const int p = w->LV.count() - 1;
    // Icon 22 marks a copied value that must be changed, 23 one that must be supplied: the copy
    // keeps its code, but its status has to be chosen anew.
    EXPECT_EQ(w->LV.SubItemIconIndex(p, 2), 22);
    EXPECT_EQ(w->LV.SubItemIconIndex(p, 3), 23);
    ScriptedUi user;
    commit(w, p, 3, Q("Снят"));
    EXPECT_EQ(w->LV.ItemCaption(p), Q("0")); // the code still waits for a change
    user.answerMsg(ui::vbOK, Q("Измените Производителя или Код Производителя"));
    // Trimmed and compared without case, "bn-m4 " is still BN-M4, so this is no change; the
    // refusal marks the manufacturer too.
    commit(w, p, 2, Q("bn-m4 "));
    EXPECT_EQ(w->LV.ItemCaption(p), Q("0"));
    EXPECT_EQ(w->LV.SubItemIconIndex(p, 1), 22);
    commit(w, p, 1, Q("Würth"));
    EXPECT_EQ(w->LV.ItemCaption(p), Q("0")); // the code is marked again
    commit(w, p, 2, Q("BN-M4-2"));
    EXPECT_GT(w->LV.ItemCaption(p).toLongLong(), 0);
}

TEST_F(ComponentWindow, DeletionChecks)
{
    frmD28* m = show(5, 120);
    ScriptedUi user;
    m->LV.ItemSelected(0, true);
    user.answerMsg(ui::vbOK, Q("Запись используется в спецификации")); // a part's material line
    m->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28M WHERE ID = 220")), 1);

    frmD28* w = show(3, 100);
    w->LV.ItemSelected(rowOf(w, 200), true);
    user.answerMsg(ui::vbOK, Q("Запись имеет поставщиков и не может быть удалена"));
    w->DeleteItem();

    frmD28* k = show(3, 101);
    k->LV.ItemSelected(0, true);
    user.answerMsg(ui::vbYes, Q("Винт М4х10 ?"));
    k->DeleteItem();
    EXPECT_EQ(k->LV.count(), 0);
    // A manufacturer row has no supplier of its own, so the journal text shows the placeholder
    // "<>" for both the supplier and the supplier code.
    EXPECT_EQ(value(Q("SELECT Result FROM LogD28")).toString(), Q("Поставщик <> : <>"));
}

TEST_F(ComponentWindow, DeletedRowFreesItsExternalCode)
{
    db->exec(Q("UPDATE ExtDbData SET flUse = 3 WHERE ExtID = 'EXT-1'"));
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-1' WHERE ID = 203"));
    frmD28* k = show(3, 101);
    ScriptedUi user;
    k->LV.ItemSelected(0, true);
    user.answerMsg(ui::vbYes);
    k->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID = 203")), 0);
    EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'EXT-1'")).toInt(), 0);
}

// ---------------------------------------------------------------- chooser

class Chooser : public D28Fixture {
protected:
    void TearDown() override
    {
        // The dialog hides instead of closing, so it is deleted here; otherwise its mode, list and
        // choice would carry over into the next test.
        delete frmEditSpcPartMnf::Instance();
        D28Fixture::TearDown();
    }
};

TEST_F(Chooser, PlaceholderRowAddsTheDefaultRow)
{
    frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
    EXPECT_EQ(Ctl().FormHwnd[16], dlg);
    dlg->CurrFormMode = 0;
    dlg->CurrRecType = 3;
    dlg->SetTopLV(50);
    dlg->cbPartNumb->addItems({Q("Гайка М3"), Q("Винт М3х8")});
    ASSERT_TRUE(dlg->SelectPartNumb(Q("Гайка М3")));
    // Component 102 has no row in D28K, so the list offers one placeholder, with the caption "0"
    // for not stored yet.
    ASSERT_EQ(dlg->LV.count(), 1);
    EXPECT_EQ(dlg->LV.ItemCaption(0), Q("0"));
    // ItemText takes the column first and the row second, the reverse of SubItemForeColor and
    // SubItemIconIndex.
    EXPECT_EQ(dlg->LV.ItemText(1, 0), Q("<>"));
    EXPECT_EQ(dlg->LV.ItemText(2, 0), Q("Гайка М3"));
    EXPECT_TRUE(dlg->cmdOk->isEnabled());
    // OK on the placeholder inserts the row, with the part number as its code, and returns the new
    // ID in CurrD28ID; Tag "1" tells the caller that the choice was confirmed.
    dlg->cmdOk_Click();
    EXPECT_EQ(dlg->Tag, Q("1"));
    const qint64 added = dlg->CurrD28ID;
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = ? AND PKIID = 102"), {added}).toString(), Q("Гайка М3"));

    // Next use lists that row; a preselected row that is not listed selects the first one.
    dlg = frmEditSpcPartMnf::Use();
    EXPECT_EQ(dlg->CurrD28ID, 0);
    dlg->CurrD28ID = 202;
    ASSERT_TRUE(dlg->SelectPartNumb(Q("Винт М3х8")));
    EXPECT_EQ(dlg->LV.count(), 2);
    EXPECT_EQ(dlg->LV.ItemCaption(dlg->LV.GetSelectedItem()), Q("202"));
    dlg->CurrD28ID = 999;
    dlg->SelectPartNumb(Q("Гайка М3"));
    EXPECT_EQ(dlg->LV.GetSelectedItem(), 0);
    EXPECT_EQ(dlg->LV.ItemCaption(0).toLongLong(), added);
}

TEST_F(Chooser, ModeOneListsUsedRowsAndSelectsNone)
{
    // The array has rows 1 to 3 and columns 0 to 4. An empty column 4 drops a row, here 202, so
    // the list holds 201 and 203.
    Array2D<QString> arr(1, 3, 0, 4);
    for (int i = 1; i <= 3; ++i) {
        arr(i, 0) = QString::number(200 + i);
        arr(i, 1) = Q("M");
        arr(i, 2) = QStringLiteral("C%1").arg(i);
        arr(i, 4) = i == 2 ? QString() : Q("+");
    }
    frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
    dlg->CurrFormMode = 1;
    dlg->SetMode0Controls(false);
    dlg->SetTopLV(0);
    dlg->FillLVFromArray(arr);
    EXPECT_EQ(dlg->LV.count(), 2);
    EXPECT_EQ(dlg->LV.SelectedCount(), 0);
    EXPECT_FALSE(dlg->cmdOk->isEnabled());
    EXPECT_TRUE(dlg->cbPartNumb->isHidden());
    // Index 1 is the second row of the list, not of the array: with 202 left out it is ID 203 with
    // the code C3.
    dlg->LV.SetSelectedItem(1, true);
    EXPECT_TRUE(dlg->cmdOk->isEnabled());
    dlg->cmdOk_Click();
    EXPECT_EQ(dlg->CurrD28ID, 203);
    EXPECT_EQ(dlg->NewPartMnf, Q("C3"));
}

TEST_F(Chooser, CloseButtonHidesWithCancel)
{
    frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
    dlg->show();
    // A QCloseEvent starts out accepted, so a false isAccepted() afterwards proves that the dialog
    // ignored the close and hid itself instead.
    QCloseEvent e;
    QCoreApplication::sendEvent(dlg, &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(dlg->Tag, Q("2"));
    EXPECT_TRUE(dlg->isHidden());
    EXPECT_TRUE(frmEditSpcPartMnf::IsLoaded());
}

} // namespace
