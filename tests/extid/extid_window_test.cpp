// The table window of the external database's codes: filters, rows, assignment in a code's row,
// save, release and deletion with their refusals.

#include "replacement/D28Fixture.h"

#include "controls/cListView.h"
#include "import/frmExtID.h"
#include "controls/StatusBar.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "startup/mDocFiles.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The expected background of a row whose code is free, and the text colour of a cell that cannot
// be edited.
constexpr int kFreeBack = RGB(232, 238, 242);
constexpr int kGreyText = RGB(63, 65, 64);

using C = frmExtID::Col;

// Sets up a database in which some codes are held and others free, and drives the window through
// its own handlers. Changes made directly through db stand for another user working at the same
// time, since the window does not learn of them until it reads again.
class ExtIdWindowTest : public D28Fixture {
protected:
    void SetUp() override
    {
        D28Fixture::SetUp();
        user = guard.get();
        clsBodies = cls("ClassDSI", "Деталь", "Корпуса");
        cls("ClassPKIK", "Крепеж", "Шайбы"); // a class without components
        // The text <> in ExtIDlink means that the item holds no code. Item 500 is therefore free
        // to receive one, while 501 already holds EXT-3.
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, ExtIDlink) VALUES (500, ?, 'АБВГ.001', 'Корпус', '<>'), "
                   "(501, ?, 'АБВГ.002', 'Крышка', 'EXT-3')"),
                 {clsBodies, clsBodies});
        // flUse tells what kind of item holds the code: 0 for none, 2 for a DSI row and 3 for a
        // D28K row. It has to agree with the ExtIDlink values set here, or the window's checks
        // would refuse the codes.
        db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('EXT-3', 'три', 2, 12.5), "
                   "('EXT-4', 'четыре', 3, 0), ('EXT-5', 'пять', 3, 0), ('EXT-0', 'ноль', 0, 1)"));
        db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-4' WHERE ID = 200"));
        db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-5' WHERE ID = 203"));
    }
    void TearDown() override
    {
        // Closing the window merely hides it, so it is deleted here, before the base fixture is
        // torn down. Deleting a null pointer does nothing if a test opened no window.
        delete frmExtID::Loaded();
        if (auto* dlg = Ctl().FormHwnd[16].data())
            delete dlg;
        D28Fixture::TearDown();
    }

    // The rights are set before the window is asked for. The default -1 has every bit set, which
    // grants each right.
    frmExtID* Open(int rights = -1)
    {
        Ses().UserRights = rights;
        return frmExtID::Instance();
    }
    // A click toggles a button, so pressing it again switches its block off. Button 0 lists the
    // free codes, 2 the DSI holders and 3 the PKIK holders.
    static void Press(frmExtID* w, std::initializer_list<int> buttons)
    {
        for (int b : buttons)
            w->chkTabl[b]->click();
    }
    // Returns the row that shows the code, or -1 if it is not listed. Row numbers change with a
    // refill or a sort, so they have to be looked up again afterwards.
    static int RowOf(frmExtID* w, const char* code)
    {
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemText(C::colExtID, r) == Q(code))
                return r;
        return -1;
    }
    static QStringList Column(frmExtID* w, int col)
    {
        QStringList out;
        for (int r = 0; r < w->LV.count(); ++r)
            out << w->LV.ItemText(col, r);
        return out;
    }
    // A double click on the cell, the entry chosen and Enter.
    static void Choose(frmExtID* w, int row, int col, const char* entry)
    {
        w->LV_DblClick(row, col, 1);
        ASSERT_TRUE(w->Editing()) << row << "," << col;
        w->SetEditorText(Q(entry));
        // Confirms that the entry was accepted by the editor before Enter is simulated. A failed
        // ASSERT leaves this helper but not the calling test.
        ASSERT_EQ(w->cbEdit->currentText(), Q(entry));
        w->EndLVCedit(false);
    }
    void Select(frmExtID* w, int row)
    {
        // The old selection is cleared first, because the Delete and save handlers work on the
        // selected row.
        w->LV.SelectAll(false);
        w->LV.SetSelectedItem(row, true);
    }
    // A table name cannot be bound as a parameter, so it is put into the text, while the row ID is
    // bound.
    QString link(const char* table, qint64 rowId)
    {
        return value(QStringLiteral("SELECT ExtIDlink FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {rowId}).toString();
    }
    int flag(const char* code) { return value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = ?"), {Q(code)}).toInt(); }
    // The user picks the manufacturer row RowID in the chooser.
    static void PickRow(qint64 rowId)
    {
        // The chooser runs its own event loop inside the double click, so this has to be queued
        // before that call. The zero timer fires once the loop runs, with the chooser on screen.
        QTimer::singleShot(0, [rowId] {
            frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Instance();
            dlg->LV.SelectAll(false);
            for (int r = 0; r < dlg->LV.count(); ++r)
                if (dlg->LV.ItemCaption(r).toLongLong() == rowId)
                    dlg->LV.SetSelectedItem(r, true);
            // If OK does not close the chooser, for instance because the row was not found, Cancel
            // does. Otherwise the modal loop would never end and the test would hang.
            dlg->cmdOk->click();
            if (dlg->isVisible())
                dlg->cmdCancel->click();
        });
    }

    ScriptedUi* user = nullptr;
    qint64 clsBodies = 0;
};

} // namespace

TEST_F(ExtIdWindowTest, OpensEmptyAndListsTheBlocksOfThePressedButtonsInOrder)
{
    frmExtID* w = Open();
    EXPECT_EQ(w->windowTitle(), Q("Таблица кодов внешней базы данных"));
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_TRUE(w->chkTabl[1]->isHidden());
    EXPECT_EQ(w->LV.ColumnText(C::colPrice), Q("ExtPriсe"));
    EXPECT_EQ(w->LV.columnWidth(C::colPrice), 80);

    Press(w, {0});
    EXPECT_EQ(Column(w, C::colExtID), (QStringList{Q("EXT-0"), Q("EXT-1"), Q("EXT-2")})) << "\"<>\" is never listed";
    for (int r = 0; r < w->LV.count(); ++r) {
        EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
        EXPECT_EQ(w->LV.ItemText(C::colType, r), Q("0"));
        EXPECT_EQ(w->LV.ItemBackColor(r), kFreeBack);
        EXPECT_EQ(w->LV.SubItemForeColor(r, C::colExtID), kGreyText);
        EXPECT_EQ(w->LV.SubItemForeColor(r, C::colTypeName), kEditableColor);
    }

    // PKIK is pressed before DSI, yet EXT-3 of the DSI block comes first, so the order of the
    // blocks does not follow the order of the clicks.
    Press(w, {0, 3, 2}); // "Не назначен" off, "ПКИК" and "ДСИ" on
    EXPECT_EQ(Column(w, C::colExtID), (QStringList{Q("EXT-3"), Q("EXT-4"), Q("EXT-5")}));
    // One text for each column in order, from the item's ID to its name. The price entry is a
    // placeholder that the loop skips, because the price is checked only for not being empty.
    const QStringList dsi{Q("501"), Q("2"), Q("EXT-3"), Q("три"), QString(), Q("DSI"), Q("Деталь"), Q("Корпуса"),
                          Q("АБВГ.002"), Q("Крышка")};
    for (int c = 0; c < 10; ++c)
        if (c != C::colPrice) {
            EXPECT_EQ(w->LV.ItemText(c, 0), dsi[c]) << c;
        }
    EXPECT_FALSE(w->LV.ItemText(C::colPrice, 0).isEmpty());
    EXPECT_EQ(w->LV.ItemText(C::colID, 1), Q("200"));
    EXPECT_EQ(w->LV.ItemText(C::colTypeName, 1), Q("PKIK"));
    EXPECT_EQ(w->LV.ItemText(C::colPN, 1), Q("BN610"));
    EXPECT_EQ(w->LV.ItemText(C::colKN, 1), Q("Bossard"));
    EXPECT_EQ(w->LV.ItemText(C::colPN, 2), Q("Винт М4х10")) << "manufacturer code \"<>\" shows the part number";
    EXPECT_FALSE(w->IsFreeRow(0));
    EXPECT_FALSE(w->CellEditable(0, C::colTypeName));

    // Closing hides the window and keeps its buttons and rows.
    w->close();
    EXPECT_FALSE(w->isVisible());
    // Showing the window again returns the same object, so the list still has its three rows
    // without a button being pressed.
    EXPECT_EQ(mImport::ShowExtID(), w);
    EXPECT_EQ(w->LV.count(), 3);
    EXPECT_TRUE(w->chkTabl[2]->isChecked());
    EXPECT_EQ(Ctl().FormHwnd[20].data(), w);
}

TEST_F(ExtIdWindowTest, WithoutEditRightsNothingIsEditableAndWithoutPriceRightThePriceIsHidden)
{
    // These rights allow editing but not prices. The column stays in place with width 0 and
    // another heading, so the column numbers do not shift.
    frmExtID* w = Open(0x4500);
    EXPECT_TRUE(w->CanEdit());
    EXPECT_EQ(w->LV.ColumnText(C::colPrice), Q("NA"));
    EXPECT_EQ(w->LV.columnWidth(C::colPrice), 0);
    Press(w, {0});
    EXPECT_TRUE(w->LV.ItemText(C::colPrice, 0).isEmpty());
    // The window is a single instance, so it has to go before another set of rights can be tried
    // on a new one.
    delete w;

    w = Open(0x8820); // purchasing: prices, no editing
    EXPECT_FALSE(w->CanEdit());
    EXPECT_FALSE(w->LV.PossibleEdit());
    Press(w, {0, 2});
    EXPECT_EQ(w->LV.SubItemForeColor(0, C::colTypeName), kGreyText);
    // Moving onto a cell, clicking it and pressing Delete are tried in turn. None may offer a
    // hint, ask a question or change the database for a user without edit rights.
    w->LV_NewCell(0, C::colTypeName, true, -1);
    EXPECT_EQ(w->StatusText(), QString());
    const int held = RowOf(w, "EXT-3");
    w->LV_Click(held, 2, 1);
    EXPECT_EQ(w->StatusText(), QString());
    Select(w, held);
    // 0x2E is the virtual key code of Delete.
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(link("DSI", 501), Q("EXT-3"));
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(ExtIdWindowTest, OwnItemIsChosenStepByStepAndSavedIntoTheItem)
{
    frmExtID* w = Open(0x4500);
    Press(w, {0});
    int r = RowOf(w, "EXT-1");
    w->LV_NewCell(r, C::colTypeName, true, -1);
    EXPECT_EQ(w->StatusText(), Q("DblClick - редактирование"));

    Choose(w, r, C::colTypeName, "DSI");
    // Choosing DSI writes 2 into the type column, the same number that flUse will hold after
    // saving.
    EXPECT_EQ(w->LV.ItemText(C::colType, r), Q("2"));
    EXPECT_EQ(w->LV.SubItemForeColor(r, C::colTypeName), kGreyText) << "the type is fixed";
    EXPECT_TRUE(w->CellEditable(r, C::colGroup));
    // A direct call must respect the lock too, not just the double click that normally leads here.
    w->StartLVCedit(r, C::colTypeName);
    EXPECT_FALSE(w->Editing());
    w->LV_Click(r, C::colTypeName, 1);
    EXPECT_EQ(w->StatusText(), Q("Delete - отменить введенные данные   "));
    // The type alone names no record, so there is nothing to save yet.
    EXPECT_TRUE(w->cmdSave->isHidden());

    Choose(w, r, C::colGroup, "Деталь");
    EXPECT_TRUE(w->CellEditable(r, C::colClass));
    w->LV_DblClick(r, C::colClass, 1);
    EXPECT_EQ(w->cbEdit->findText(Q("Деталь")), -1) << "the group row is left out";
    // true cancels the edit, so looking at the entries leaves the cell as it was.
    w->EndLVCedit(true);
    Choose(w, r, C::colClass, "Корпуса");
    Choose(w, r, C::colPN, "АБВГ.001");
    // The row caption carries the ID of the chosen record, and 0 means none. Here it becomes 500,
    // which makes the row pending; nothing is written to the database before the save.
    EXPECT_EQ(w->LV.ItemCaption(r), Q("500"));
    EXPECT_EQ(w->LV.ItemText(C::colKN, r), Q("Корпус"));
    EXPECT_TRUE(w->IsPending(r));

    // A new group drops the class, the item and the mark.
    Choose(w, r, C::colGroup, "Деталь");
    EXPECT_TRUE(w->LV.ItemText(C::colGroup, r) == Q("Деталь"));
    Choose(w, r, C::colClass, "Корпуса");
    Choose(w, r, C::colPN, "АБВГ.001");
    w->LV_DblClick(r, C::colGroup, 1);
    w->SetEditorText(Q("Документация"));
    w->EndLVCedit(false);
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_TRUE(w->LV.ItemText(C::colClass, r).isEmpty() && w->LV.ItemText(C::colPN, r).isEmpty()
                && w->LV.ItemText(C::colKN, r).isEmpty());
    EXPECT_FALSE(w->IsPending(r));
    EXPECT_FALSE(w->CellEditable(r, C::colPN));

    // The whole chain has to be chosen again, because the change of group took the row back to a
    // state without class and item.
    Choose(w, r, C::colGroup, "Деталь");
    Choose(w, r, C::colClass, "Корпуса");
    Choose(w, r, C::colPN, "АБВГ.001");
    Select(w, r);
    w->LV_Click(r, C::colPN, 1);
    EXPECT_FALSE(w->cmdSave->isHidden());
    w->cmdSave->click();
    EXPECT_TRUE(w->cmdSave->isHidden());
    // Saving updates both sides: the item gets the code and the code gets the kind of its holder.
    // The two must change together, as later checks compare them.
    EXPECT_EQ(link("DSI", 500), Q("EXT-1"));
    EXPECT_EQ(flag("EXT-1"), 2);
    EXPECT_EQ(RowOf(w, "EXT-1"), -1) << "\"ДСИ\" is not pressed: the row goes";
}

TEST_F(ExtIdWindowTest, SavedRowStaysWhiteWhenItsTypeIsShownAndAPartNumberGoneMeanwhileIsRefused)
{
    frmExtID* w = Open();
    Press(w, {0, 2});
    int r = RowOf(w, "EXT-2");
    Choose(w, r, C::colTypeName, "DSI");
    Choose(w, r, C::colGroup, "Деталь");
    Choose(w, r, C::colClass, "Корпуса");

    w->LV_DblClick(r, C::colPN, 1);
    w->SetEditorText(Q("АБВГ.001"));
    // The record disappears after the editor was opened and filled, so the entry can still be
    // chosen although the lookup at Enter finds nothing.
    db->exec(Q("DELETE FROM DSI WHERE ID = 500"));
    user->answerMsg(ui::vbOK, Q("Компонент АБВГ.001 Не найден в Базе!"));
    w->EndLVCedit(false);
    EXPECT_EQ(user->last().title, Q("Назначение ExtID"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    // After the refusal the row holds no item and is not pending, so a later save could not write
    // a link to a record that is gone.
    EXPECT_TRUE(w->LV.ItemText(C::colPN, r).isEmpty());
    EXPECT_FALSE(w->IsPending(r));

    // The item returns under the same ID, which shows that the row can still be used after the
    // refusal.
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, ExtIDlink) VALUES (500, ?, 'АБВГ.001', 'Корпус', '<>')"),
             {clsBodies});
    Choose(w, r, C::colPN, "АБВГ.001");
    EXPECT_TRUE(w->SaveExtIDlink(r));
    // The DSI button is pressed, so the row remains in the list. It has to lose the background,
    // icon and editable colours of a free row without a refill.
    EXPECT_EQ(w->LV.ItemBackColor(r), 0xFFFFFF);
    EXPECT_FALSE(w->IsFreeRow(r));
    EXPECT_EQ(w->LV.SubItemIconIndex(r, C::colExtID), -1);
    EXPECT_EQ(w->LV.SubItemForeColor(r, C::colGroup), kGreyText);
    EXPECT_EQ(link("DSI", 500), Q("EXT-2"));
}

TEST_F(ExtIdWindowTest, ManufacturerRowIsChosenInTheChooserAndItsOldCodeIsFreedOnSave)
{
    frmExtID* w = Open();
    Press(w, {0});
    const int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "PKIK");
    Choose(w, r, C::colGroup, "Крепеж");
    Choose(w, r, C::colClass, "Винты");
    // Queued first, since the double click below does not return until the chooser is closed.
    PickRow(200);
    w->LV_DblClick(r, C::colPN, 1);
    EXPECT_FALSE(Ses().ModalOpen);
    EXPECT_EQ(frmEditSpcPartMnf::Instance()->windowTitle(), Q("Выбор компонента"));
    EXPECT_EQ(w->LV.ItemCaption(r), Q("200"));
    EXPECT_EQ(w->LV.ItemText(C::colPN, r), Q("BN610"));
    EXPECT_EQ(w->LV.ItemText(C::colKN, r), Q("Bossard"));
    EXPECT_TRUE(w->IsPending(r));
    // Returning from the chooser already shows the save button; no further click on the cell is
    // needed.
    EXPECT_FALSE(w->cmdSave->isHidden());

    Select(w, r);
    w->cmdSave_Click();
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
    EXPECT_EQ(flag("EXT-1"), 3);
    // Row 200 held EXT-4 before. An item holds one code at a time, so saving EXT-1 sets flUse of
    // EXT-4 from 3 back to 0.
    EXPECT_EQ(flag("EXT-4"), 0) << "the row's previous code is free again";
}

TEST_F(ExtIdWindowTest, AClassWithoutComponentsIsReportedAndEndsTheModalState)
{
    frmExtID* w = Open();
    Press(w, {0});
    const int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "PKIK");
    Choose(w, r, C::colGroup, "Крепеж");
    // This class was created in SetUp without any components, so the chooser has nothing to offer.
    Choose(w, r, C::colClass, "Шайбы");
    user->answerMsg(ui::vbOK, Q("Компоненты отсутствуют Базе!"));
    w->LV_DblClick(r, C::colPN, 1);
    EXPECT_EQ(user->last().text, Q("Группа: Крепеж\nКласс: Шайбы\n\nКомпоненты отсутствуют Базе!"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    // The flag must be cleared on this early way out as well, or the program would go on believing
    // that a modal window is open.
    EXPECT_FALSE(Ses().ModalOpen);
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
}

TEST_F(ExtIdWindowTest, SaveWritesOnlyAPendingRowAndReportsACodeTakenMeanwhile)
{
    frmExtID* w = Open();
    Press(w, {0});
    int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "DSI");
    // With the caption still 0 the save returns false without a message and leaves the code free.
    EXPECT_FALSE(w->SaveExtIDlink(r)) << "no record chosen";
    EXPECT_EQ(flag("EXT-1"), 0);

    Choose(w, r, C::colGroup, "Деталь");
    Choose(w, r, C::colClass, "Корпуса");
    Choose(w, r, C::colPN, "АБВГ.001");
    // The code is taken in the database while the row still shows it as free. The save has to
    // check the stored flUse and not the row, and it reports twice, so two answers are queued in
    // that order.
    db->exec(Q("UPDATE ExtDbData SET flUse = 5 WHERE ExtID = 'EXT-1'"));
    user->answerMsg(ui::vbOK, Q("уже занят")).answerMsg(ui::vbOK, Q("Ошибка при назначении ExtID"));
    EXPECT_FALSE(w->SaveExtIDlink(r));
    EXPECT_EQ(user->last().title, Q("Редактирование ExtID"));
    EXPECT_TRUE(w->IsPending(r)) << "the row stays pending";
    EXPECT_EQ(link("DSI", 500), Q("<>"));
}

TEST_F(ExtIdWindowTest, DeleteReleasesAHeldCodeAfterTheQuestion)
{
    frmExtID* w = Open();
    Press(w, {2});
    int r = RowOf(w, "EXT-3");
    Select(w, r);
    w->LV_Click(r, 2, 1);
    EXPECT_EQ(w->StatusText(), Q("Delete - удалить назначенный ExtID   "));
    // Answering No must leave the link alone and the row selected, so the same key can ask again
    // below.
    user->answerMsg(ui::vbNo);
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(user->last().text,
              Q("Вы уверены, что хотите удалить внешний код \nEXT-3   три\nназначенный компоненту\nАБВГ.002   Крышка?"));
    EXPECT_EQ(user->last().title, Q("Редактирование ExtID"));
    EXPECT_EQ(user->last().buttons, ui::vbYesNo);
    EXPECT_EQ(link("DSI", 501), Q("EXT-3"));

    user->answerMsg(ui::vbYes);
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(link("DSI", 501), Q("<>"));
    EXPECT_EQ(flag("EXT-3"), 0);
    EXPECT_EQ(RowOf(w, "EXT-3"), -1) << "\"Не назначен\" is not pressed: the row goes";

    // With "Не назначен" pressed the released code turns into a free row in place.
    db->exec(Q("UPDATE DSI SET ExtIDlink = 'EXT-3' WHERE ID = 501"));
    db->exec(Q("UPDATE ExtDbData SET flUse = 2 WHERE ExtID = 'EXT-3'"));
    Press(w, {0});
    r = RowOf(w, "EXT-3");
    ASSERT_GE(r, 0);
    Select(w, r);
    user->answerMsg(ui::vbYes);
    w->LV_KeyDown(0x2E, 0);
    EXPECT_TRUE(w->IsFreeRow(r));
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_TRUE(w->LV.ItemText(C::colTypeName, r).isEmpty());
    EXPECT_TRUE(w->CellEditable(r, C::colTypeName));
}

TEST_F(ExtIdWindowTest, DeleteRefusesAHolderThatHoldsAnotherCodeMeanwhile)
{
    frmExtID* w = Open();
    Press(w, {2});
    const int r = RowOf(w, "EXT-3");
    Select(w, r);
    // The item now holds EXT-2 while the row still shows EXT-3. Releasing by the item's ID alone
    // would free a code that the user never saw.
    db->exec(Q("UPDATE DSI SET ExtIDlink = 'EXT-2' WHERE ID = 501"));
    db->exec(Q("UPDATE ExtDbData SET flUse = 2 WHERE ExtID = 'EXT-2'"));
    user->answerMsg(ui::vbYes).answerMsg(ui::vbOK, Q("не совпадают"));
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(link("DSI", 501), Q("EXT-2"));
    EXPECT_EQ(flag("EXT-2"), 2);
    // The refusal must leave both codes and the row untouched, not stop after changing one of
    // them.
    EXPECT_EQ(flag("EXT-3"), 2);
    EXPECT_EQ(w->LV.count(), 1);
}

TEST_F(ExtIdWindowTest, DeleteOnAFreeCodeCancelsEntriesOrDeletesTheUntouchedCodeIfStillFree)
{
    frmExtID* w = Open();
    Press(w, {0});
    int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "DSI");
    Select(w, r);
    // Delete works in two stages on a free code. With entries in the row it clears them and keeps
    // the record; pressed again on the untouched row, it removes the code from the table.
    w->LV_KeyDown(0x2E, 0);
    EXPECT_TRUE(w->LV.ItemText(C::colTypeName, r).isEmpty());
    EXPECT_EQ(w->LV.ItemText(C::colType, r), Q("0"));
    EXPECT_TRUE(w->CellEditable(r, C::colTypeName));
    EXPECT_EQ(flag("EXT-1"), 0);
    EXPECT_EQ(value(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = 'EXT-1'")).toInt(), 1);

    w->LV_KeyDown(0x2E, 0); // nothing entered: the code goes without a question
    EXPECT_EQ(value(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = 'EXT-1'")).toInt(), 0);
    EXPECT_EQ(RowOf(w, "EXT-1"), -1);
    EXPECT_TRUE(user->boxes().empty());

    r = RowOf(w, "EXT-2");
    Select(w, r);
    // The row still looks free, but the stored flUse is now 3. The deletion has to test the
    // database, and on refusal the row keeps its place.
    db->exec(Q("UPDATE ExtDbData SET flUse = 3 WHERE ExtID = 'EXT-2'"));
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(value(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = 'EXT-2'")).toInt(), 1);
    EXPECT_EQ(RowOf(w, "EXT-2"), r);
}

TEST_F(ExtIdWindowTest, SortOnlyByCodeOrNameAndRowStatesSurviveIt)
{
    frmExtID* w = Open();
    Press(w, {0, 2});
    const int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "DSI");
    Choose(w, r, C::colGroup, "Деталь");
    Choose(w, r, C::colClass, "Корпуса");
    Choose(w, r, C::colPN, "АБВГ.001");

    // The first click sorts ascending and the second descending, with images 24 and 25 on the
    // heading. ColumnImage counts columns from 1, hence the + 1.
    w->LV_ColumnClick(C::colExtID);
    EXPECT_EQ(Column(w, C::colExtID), (QStringList{Q("EXT-0"), Q("EXT-1"), Q("EXT-2"), Q("EXT-3")}));
    EXPECT_EQ(w->LV.ColumnImage(C::colExtID + 1), 24);
    w->LV_ColumnClick(C::colExtID);
    EXPECT_EQ(Column(w, C::colExtID), (QStringList{Q("EXT-3"), Q("EXT-2"), Q("EXT-1"), Q("EXT-0")}));
    EXPECT_EQ(w->LV.ColumnImage(C::colExtID + 1), 25);
    // A new sort column starts ascending even though the last sort was descending, and the image
    // on the old heading is removed.
    w->LV_ColumnClick(C::colName);
    EXPECT_EQ(Column(w, C::colName), (QStringList{Q("два"), Q("ноль"), Q("один"), Q("три")}));
    EXPECT_EQ(w->LV.ColumnImage(C::colName + 1), 24);
    EXPECT_EQ(w->LV.ColumnImage(C::colExtID + 1), 0);
    // The group column does not sort, so the order by name must stay.
    w->LV_ColumnClick(C::colGroup);
    EXPECT_EQ(Column(w, C::colName), (QStringList{Q("два"), Q("ноль"), Q("один"), Q("три")}));

    // EXT-1 was in row 1 and is now in row 2, after два and ноль. The pending mark, the chosen
    // record and the free state have to move with the row, or the save would write to the wrong
    // item.
    const int moved = RowOf(w, "EXT-1");
    EXPECT_TRUE(w->IsPending(moved));
    EXPECT_FALSE(w->IsFreeRow(RowOf(w, "EXT-3")));
    EXPECT_TRUE(w->SaveExtIDlink(moved));
    EXPECT_EQ(link("DSI", 500), Q("EXT-1"));
}

TEST_F(ExtIdWindowTest, RefillClosesAnOpenEditAndDropsUnsavedChoices)
{
    frmExtID* w = Open();
    Press(w, {0});
    const int r = RowOf(w, "EXT-1");
    Choose(w, r, C::colTypeName, "DSI");
    w->LV_DblClick(r, C::colGroup, 1);
    ASSERT_TRUE(w->Editing());
    Select(w, r);
    // Refilling rebuilds the rows, so an editor left open would belong to a row that may have
    // moved or gone. It is closed and its text dropped, as are choices not yet saved.
    w->LV_KeyDown(0x52, 0); // R
    EXPECT_FALSE(w->Editing());
    EXPECT_TRUE(w->cbEdit->isHidden());
    EXPECT_TRUE(w->LV.ItemText(C::colTypeName, RowOf(w, "EXT-1")).isEmpty());
    // Ending an edit when none is open must write nothing into the refilled list.
    w->EndLVCedit(false);
    EXPECT_TRUE(w->LV.ItemText(C::colGroup, r).isEmpty());
}
