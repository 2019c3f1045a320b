// The shared context menu (items by list kind, selection and rights, the records it fills, its
// commands) and the keys of the main list.

#include "common/ListFixture.h"

#include "controls/mClipBoard.h"
#include "startup/mDocFiles.h"

#include <QTreeView>

namespace {

// Tests here need lists of kinds and contents that the main list does not have, so they build
// their own list and hand it to the menu code. Column 0 holds the record's ID as its caption and
// column 1 its component type: the row ("200", "3") ends up as ComponentType 3 with D28ID 200.
class MenuFixture : public ListFixture {
protected:
    // A list of another window: rows of (caption, type) with the column roles of the main list.
    cListView& Other(int dataType, const std::vector<std::pair<const char*, const char*>>& rows)
    {
        cListView& L = List(true);
        L.CurrDataType(dataType);
        L.ColIndTYP(1);
        L.ColIndLink(11);
        for (const auto& [caption, type] : rows) {
            // AddItem returns the index of the new row, and the type has to go to that same row.
            const int r = L.AddItem(Q(caption));
            L.ItemText(1, r, Q(type));
        }
        return L;
    }
    // Adds to the selection and never clears it: Select(L, {1}) followed by Select(L, {0}) leaves
    // both rows selected.
    void Select(cListView& L, std::initializer_list<int> rows)
    {
        for (int r : rows)
            L.ItemSelected(r, true);
    }
};

// One row of the table below. The items are the numbers of the visible menu entries in menu order;
// sign tells whether the first entry of the signature submenu is shown.
struct MenuCase {
    const char* name;
    int dataType;
    qint64 spcID; // the list's CurrSpcID
    // A bit mask; -1 has every bit set and so stands for full rights.
    int rights;
    std::vector<std::pair<const char*, const char*>> rows;
    std::vector<int> selected;
    QStringList items;
    bool sign;
};
class MenuItems : public MenuFixture, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuItems, ShowsTheItemsOfTheListKind)
{
    const MenuCase& c = GetParam();
    Open(c.rights);
    cListView& L = Other(c.dataType, c.rows);
    L.CurrSpcID(c.spcID);
    for (int r : c.selected)
        L.ItemSelected(r, true);
    // Item 3 copies CellText, and no case in the table expects that item, so the text has to be
    // empty before the menu is built.
    Ctl().CellText.clear();
    // The menu is prepared but not popped up; the checks read the state the items are left in.
    mMenu::InitPopupLV(L);
    EXPECT_EQ(VisibleItems(), c.items) << c.name;
    EXPECT_EQ(main->MenuSignLV(1)->isVisible(), c.sign) << c.name;
}

// The cases are best read in pairs. spec_none is spec_part without a selection and keeps only item
// 1; spec_two selects a second row and loses 10, 11, 23, 24 and the signature entry. The two
// assemblies cases differ only in rights: 0x5749 and 0x24 share no bit, and item 5 appears only
// for the first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MenuItems,
    ::testing::Values(
        MenuCase{"spec_part", 1, 10, -1, {{"30", "2"}}, {0}, {"1", "2", "10", "11", "19", "20", "23", "24"}, true},
        MenuCase{"spec_purchased", 1, 10, -1, {{"200", "3"}}, {0}, {"1", "2", "10", "11", "12", "19", "20"}, false},
        MenuCase{"spec_none", 1, 10, -1, {{"30", "2"}}, {}, {"1"}, false},
        MenuCase{"spec_two", 1, 10, -1, {{"30", "2"}, {"40", "0"}}, {0, 1}, {"1", "2", "19", "20"}, false},
        MenuCase{"assemblies_konstr", 50, 0, 0x5749, {{"10", "1"}}, {0},
                 {"1", "2", "4", "5", "6", "7", "8", "9", "10", "11"}, true},
        MenuCase{"assemblies_chief", 50, 0, 0x24, {{"10", "1"}}, {0}, {"1", "2", "4", "6", "7", "8", "9", "10", "11"}, true},
        MenuCase{"parts", 51, 0, 0x2690, {{"30", "2"}}, {0}, {"1", "2", "7", "9", "10", "11"}, false},
        MenuCase{"bom_without_kit", 40, 10, -1, {{"30", "2"}}, {0}, {"1", "2", "10", "11", "23", "24"}, true},
        MenuCase{"catalogue_tab3", 53, 3, -1, {{"100", "3"}}, {0}, {"1", "2", "10", "11", "12"}, false},
        MenuCase{"replacement", 57, 4, -1, {{"201", "4"}, {"203", "4"}}, {0, 1}, {"1", "2", "10", "11"}, false},
        MenuCase{"spc_view", 60, 0, -1, {{"30", "2"}}, {0}, {"1", "2", "10", "11", "23", "24"}, true},
        MenuCase{"other_kind", 0, 0, -1, {{"30", "2"}}, {0}, {"1", "2", "23", "24"}, false}));

// Selecting one row and then a second one shows both forms of the menu on the same list. The type
// decides which ID field is filled: type 3 goes to D28ID and leaves ItemID at 0.
TEST_F(MenuFixture, OneRowFillsTheCurrentComponentAndCaptions)
{
    Open();
    cListView& L = Other(1, {{"30", "2"}, {"200", "3"}});
    L.CurrSpcID(10);
    L.CurrSpcPN(Q("АБВГ.1"));
    // Columns 4, 6, 7 and 8 are joined with single spaces into the question text expected below.
    L.ItemText(4, 1, Q("5"));
    L.ItemText(6, 1, Q("Винты"));
    L.ItemText(7, 1, Q("Винт М3х8"));
    L.ItemText(8, 1, Q("4"));
    Select(L, {1});
    mMenu::InitPopupLV(L);
    EXPECT_EQ(Ses().FCD.ComponentType, 3);
    EXPECT_EQ(Ses().FCD.D28ID, 200);
    EXPECT_EQ(Ses().FCD.ItemID, 0);
    EXPECT_FALSE(Ses().FCD.MultiRows);
    EXPECT_EQ(main->cMenuLV(2)->text(), Q("Копировать строку в буфер"));
    EXPECT_EQ(main->cMenuLV(11)->text(), Q("Входимость Ctrl+F"));
    // The question is pre-filled with position, part number, name and amount.
    EXPECT_EQ(Ses().Msg.Text, Q("5 Винты Винт М3х8 4"));
    EXPECT_EQ(Ses().Msg.AssmID, 10);
    EXPECT_EQ(Ses().Msg.AssmPN, Q("АБВГ.1"));

    // Row 1 is still selected, so two rows are now. Item 2 changes to the plural, and item 11
    // turns from the where-used search into its export to Excel.
    Select(L, {0});
    mMenu::InitPopupLV(L);
    EXPECT_EQ(main->cMenuLV(2)->text(), Q("Копировать строки в буфер"));
    EXPECT_EQ(main->cMenuLV(11)->text(), Q("Экспорт входимости в Excel"));
}

TEST_F(MenuFixture, UnsavedRowOffersNoWhereUsed)
{
    Open();
    cListView& L = Other(53, {{"100", "3"}});
    L.CurrSpcID(3);
    // The back colour is what marks the row as unsaved. List kind, row and CurrSpcID are those of
    // the catalogue_tab3 case, which does show items 11 and 12.
    L.ItemBackColor(0, RGB(232, 238, 242));
    Select(L, {0});
    mMenu::InitPopupLV(L);
    EXPECT_FALSE(main->cMenuLV(11)->isVisible());
    EXPECT_FALSE(main->cMenuLV(12)->isVisible());
    EXPECT_TRUE(Ses().FCD.PKIFlag);
}

TEST_F(MenuFixture, BillOfMaterialOffersTheKitWhenTheAssemblyHasOne)
{
    Open();
    // Component 60 as a line of assembly 13 is what brings up items 17 and 18. The bom_without_kit
    // case uses assembly 10 and expects neither. The line must be in the database before the menu
    // is built.
    line("SpecDSI", 13, 60, "0");
    cListView& L = Other(40, {{"201", "4"}, {"203", "4"}});
    L.CurrSpcID(13);
    Select(L, {0, 1});
    mMenu::InitPopupLV(L);
    EXPECT_TRUE(main->cMenuLV(17)->isVisible());
    EXPECT_TRUE(main->cMenuLV(18)->isVisible());
    EXPECT_TRUE(Ses().FCD.MultiRows);
    // Item 18 depends on the list being editable as well as on the kit, so it goes although the
    // database is unchanged.
    L.PossibleEdit(false);
    mMenu::InitPopupLV(L);
    EXPECT_FALSE(main->cMenuLV(18)->isVisible());
}

// Runs one message row through three states on the same list, rebuilding the menu after each
// change. The row stays selected throughout, so the differences come from its columns and colour
// alone.
TEST_F(MenuFixture, MessageLogOffersAnswerAndLock)
{
    Open();
    cListView& L = Other(64, {{"5", ""}});
    L.ItemText(3, 0, Ses().UserName); // a question to the user
    L.ItemText(9, 0, Ses().UserName);
    Select(L, {0});
    mMenu::InitPopupLV(L);
    EXPECT_EQ(VisibleItems(), QStringList({"1", "2", "19", "21", "22"}));
    EXPECT_EQ(main->cMenuLV(22)->text(), Q("Запретить удаление сообщения"));
    EXPECT_EQ(Ses().Msg.ID, 5);
    // The gray text stands for a message whose deletion is already blocked, so item 22 now offers
    // to allow it. The answer in column 10 takes away item 21.
    L.ItemColor(0, RGB(125, 125, 125));
    L.ItemText(10, 0, Q("ответ"));
    mMenu::InitPopupLV(L);
    EXPECT_EQ(VisibleItems(), QStringList({"1", "2", "19", "22"}));
    EXPECT_EQ(main->cMenuLV(22)->text(), Q("Разрешить удаление сообщения"));
    // a question to another user, unanswered: only he answers it
    L.ItemText(3, 0, Q("Сидоров"));
    // With column 9 emptied too, the user's name is left in neither column, and items 19, 21 and
    // 22 all go.
    L.ItemText(9, 0, QString());
    L.ItemText(10, 0, QString());
    mMenu::InitPopupLV(L);
    EXPECT_EQ(VisibleItems(), QStringList({"1", "2"}));
}

TEST_F(MenuFixture, RightClickOnADrawingOffersTheDocumentCommands)
{
    frmMain* w = Open(0x5749);
    w->TV->ItemSelect(Node(Q("Сборка")));
    w->LV->PossibleEdit(true);
    const int r = Row("10");
    w->LV->ItemSelected(r, true);
    // Column 11 is the list's link column, so the click lands on the file name of the drawing and
    // not just on the row.
    const QRect cell = w->LV->SubItemRect(r, 11);
    input::click(w->LV->Viewport(), cell.center(), Qt::RightButton);
    // The click popped the menu up. It is closed before the checks, which read the items and not
    // the window.
    w->ContexMenutLv->hide();
    EXPECT_EQ(Ctl().CellText, Q("b.pdf"));
    EXPECT_EQ(Ctl().LVActive.data(), w->LV);
    // Compared with the assemblies_konstr case, which has the same rights but no clicked cell,
    // items 3 and 13 to 16 are added.
    EXPECT_EQ(VisibleItems(), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "13", "14", "15", "16"}));
    EXPECT_EQ(w->cMenuLV(15)->text(), Q("Заменить документ"));
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
}

TEST_F(MenuFixture, F3OpensTheDrawingOfTheSelectedRowInItsGroupsFolder)
{
    user->setStrict(false); // the test has no such file: the open reports it
    frmMain* w = Open(0x5749);
    w->TV->ItemSelect(Node(Q("Сборка")));
    // Path and group are emptied first, so the values checked below can only come from the key
    // press.
    Ses().OpenPath.clear();
    Ses().DocGroup.clear();
    w->LV->ItemSelected(Row("10"), true);
    // 0x72 is the virtual key code of F3.
    w->LV_KeyDown(0x72, 0);
    EXPECT_EQ(Ses().OpenPath, Q("b.pdf"));
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ses().DocRoot, Ses().DocRootDSI);
}

TEST_F(MenuFixture, CopyCommandsFillTheClipboard)
{
    frmMain* w = OpenSpec();
    w->LV->ItemSelected(Row("30"), true);
    // The commands are called without a right click, so the test sets the active list and the cell
    // text that a click would have left.
    Ctl().LVActive = w->LV;
    Ctl().CellText = Q("АБВГ.5");
    w->cMenuLV_Click(3);
    EXPECT_EQ(user->clipboard.value(Q("text/plain")), Q("АБВГ.5").toUtf8());
    w->cMenuLV_Click(2);
    const QByteArray rtf = user->clipboard.value(Q("Rich Text Format"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).toStdString();
    // The RTF carries Cyrillic text as code page 1251 bytes, so the expected words are converted
    // before the search; comparing UTF-8 bytes would never match.
    EXPECT_TRUE(rtf.contains(mClipBoard::ToCp1251(Q("Корпус"))));
    EXPECT_FALSE(rtf.contains(mClipBoard::ToCp1251(Q("Узел")))); // not selected
}

TEST_F(MenuFixture, WhereUsedOfAProductSaysSo)
{
    frmMain* w = Open();
    w->TV->ItemSelect(Node(Q("Сборка")));
    w->LV->ItemSelected(Row("10"), true);
    Ctl().LVActive = w->LV;
    mMenu::InitPopupLV(*w->LV);
    // The answer is queued before the command because the message box appears inside the call. An
    // empty queue afterwards proves that the box was really shown.
    user->answerMsg(ui::vbOK, Q("АБВГ.1 является изделием"));
    w->cMenuLV_Click(11);
    EXPECT_EQ(user->pending(), 0u);
}

TEST_F(MenuFixture, WhereUsedOfARowGoneMeanwhileSaysSo)
{
    frmMain* w = OpenSpec();
    w->LV->ItemSelected(Row("30"), true);
    Ctl().LVActive = w->LV;
    mMenu::InitPopupLV(*w->LV);
    // Deleted after the menu was prepared: the list still shows row 30, but the lookup behind item
    // 11 no longer finds it.
    db->exec(Q("DELETE FROM DSI WHERE ID = 30"));
    user->answerMsg(ui::vbOK, Q("Компонент не найден в Базе"));
    w->cMenuLV_Click(11);
    EXPECT_EQ(user->pending(), 0u);
}

// ---------------------------------------------------------------- keys

constexpr int kCtrl = 2, kShift = 1;

// Ctrl+C copies with and without Shift. The second copy replaces the whole record: after the type
// 3 row, D28ID goes from 200 back to 0 when a type 2 row sets ItemID to 30, so no stale ID is left
// for the insert.
TEST_F(MenuFixture, CtrlCCopiesTheRowAsTheComponentToInsert)
{
    frmMain* w = OpenSpec();
    w->LV->ItemSelected(Row("200"), true);
    w->LV_KeyDown('C', kCtrl | kShift);
    EXPECT_EQ(Ses().CopyMI.ComponentType, 3);
    EXPECT_EQ(Ses().CopyMI.D28ID, 200);
    EXPECT_EQ(Ses().CopyMI.ItemID, 0);
    EXPECT_EQ(Ctl().LVActive.data(), w->LV);
    w->LV->ItemSelected(Row("200"), false);
    w->LV->ItemSelected(Row("30"), true);
    w->LV_KeyDown('C', kCtrl);
    EXPECT_EQ(Ses().CopyMI.ComponentType, 2);
    EXPECT_EQ(Ses().CopyMI.ItemID, 30);
    EXPECT_EQ(Ses().CopyMI.D28ID, 0);
}

TEST_F(MenuFixture, CtrlASelectsAllOnlyWithCtrlAlone)
{
    frmMain* w = OpenSpec();
    // The combination that must do nothing comes first, while nothing is selected; after a real
    // Ctrl+A the count could not show it.
    w->LV_KeyDown('A', kCtrl | kShift);
    EXPECT_EQ(w->LV->SelectedCount(), 0);
    w->LV_KeyDown('A', kCtrl);
    EXPECT_EQ(w->LV->SelectedCount(), w->LV->count());
}

TEST_F(MenuFixture, DeleteAndWhereUsedReachTheirRoutines)
{
    frmMain* w = OpenSpec();
    w->LV->ItemSelected(Row("30"), true);
    // 0x2E is the virtual key code of Delete.
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(deletes, 1);
    w->LV_KeyDown('F', kCtrl | kShift);
    // The search receives the component type and the ID of the selected row.
    EXPECT_EQ(found, std::make_pair(2, qint64(30)));
    EXPECT_EQ(Ses().FCD.CompID, 30);
    w->TV->ItemSelect(Node(Q("Сборка"))); // class list: Delete does nothing
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(deletes, 1);
}

TEST_F(MenuFixture, CtrlVInsertsACopiedMaterialIntoSelectedParts)
{
    frmMain* w = Open(0x5749);
    // The list kind is set by hand, which is enough for the key handler; no parts list is filled.
    // Type 3 is refused for it and type 5 is accepted.
    w->LV->CurrDataType(51);
    Ses().CopyMI.ComponentType = 3;
    w->LV_KeyDown('V', kCtrl);
    EXPECT_EQ(multiInserts, 0);
    Ses().CopyMI.ComponentType = 5;
    w->LV_KeyDown('V', kCtrl);
    EXPECT_EQ(multiInserts, 1);
    EXPECT_EQ(Ses().CopyMI.TargetKind, 7);
    // Without rights bit 9 nothing.
    Ses().UserRights = 0x24;
    w->LV->CurrDataType(51);
    w->LV_KeyDown('V', kCtrl);
    EXPECT_EQ(multiInserts, 1);
}

TEST_F(MenuFixture, RRefillsTheShownSpecification)
{
    frmMain* w = OpenSpec();
    db->exec(Q("DELETE FROM SpcK WHERE AssmID = 10"));
    w->LV_KeyDown('R', 0);
    EXPECT_EQ(Row("200"), -1);
    EXPECT_EQ(w->LV->count(), 7);
}

} // namespace
