// The assembly-list window: the class chosen at loading, the rows with their level icons, the
// sort heads, the keys and the windows they open, hiding and showing again.
#include "AssmFixture.h"

#include "startup/mDocFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

namespace {

// Windows virtual-key codes: a letter has the code of its capital in ASCII, and function keys
// count up from F1 at 0x70, so F3 is 0x72.
enum { VK_INSERT = 0x2D, VK_A = 0x41, VK_D = 0x44, VK_F = 0x46, VK_R = 0x52, VK_T = 0x54, VK_F3 = 0x72,
       VK_F4 = 0x73, VK_F6 = 0x75 };

// Reads one column from top to bottom, so a comparison checks the row order as well as the texts.
// ItemText takes the column first, then the row.
QStringList Column(cListView& lv, int col)
{
    QStringList out;
    for (int r = 0; r < lv.count(); ++r)
        out << lv.ItemText(col, r);
    return out;
}

// Clears the selection before selecting, so rows left selected by an earlier step cannot take part
// in the next key.
void SelectOnly(cListView& lv, std::initializer_list<int> rows)
{
    lv.SelectAll(false);
    for (int r : rows)
        lv.ItemSelected(r, true);
}

// Looks a row up by its part number in column 2, since its position changes with sorting and
// class; -1 when it is not listed.
int RowOf(cListView& lv, const QString& pn)
{
    for (int r = 0; r < lv.count(); ++r)
        if (lv.ItemText(2, r) == pn)
            return r;
    return -1;
}

} // namespace

class AssmListTest : public AssmFixture {};

TEST_F(AssmListTest, LoadingSelectsTheDefaultClassAndListsItsAssemblies)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    EXPECT_EQ(w->windowTitle(), Q(" Список сборок"));
    EXPECT_EQ(w->cbClass()->currentText(), Q("Телевизор"));
    cListView& lv = w->LV();
    // The list is registered under a key made from its window handle; the closing test checks that
    // this entry disappears with the window.
    EXPECT_TRUE(Ctl().colLV.Contains(ObjectKey(lv.hWnd())));
    EXPECT_EQ(lv.CurrDataType(), 50);
    EXPECT_EQ(lv.ColIndPN(), 2);
    EXPECT_EQ(lv.ColIndLink(), 5);

    // "-" is a placeholder, not an assembly; rows by part number.
    EXPECT_EQ(Column(lv, 2), (QStringList{Q("АБВГ.050"), Q("АБВГ.100"), Q("АБВГ.300")}));
    // Column 0 holds the item IDs. Part numbers order the rows, so .050, .100 and .300 give 4, 1,
    // 2.
    EXPECT_EQ(Column(lv, 0), (QStringList{"4", "1", "2"}));
    EXPECT_EQ(Column(lv, 1), (QStringList{"1", "1", "1"}));
    // The icon number equals the signature level: product 4 in row 0 has level 4, product 1 in row
    // 1 has level 3.
    EXPECT_EQ(lv.SubItemIconIndex(0, 2), 4);
    EXPECT_EQ(lv.SubItemIconIndex(1, 2), 3);
    EXPECT_EQ(lv.ItemText(4, 2), Q("прим"));
    EXPECT_EQ(lv.ItemText(5, 2), Q("d300.pdf"));
    EXPECT_TRUE(lv.ItemText(5, 0).isEmpty());
    // The first two columns have zero width: their values can be read by code but are not seen by
    // the user.
    const int widths[] = {0, 0, 100, 150, 50, 80};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(lv.columnWidth(c), widths[c]) << c;

    // Another class through the combo.
    w->cbClass()->setCurrentIndex(w->cbClass()->findText(Q("Блоки")));
    // The handler is called directly after the index is changed; the refilled list then holds only
    // assembly 20, the one item of that class.
    w->cbClass_Click();
    EXPECT_EQ(Column(lv, 2), QStringList{Q("АБВГ.200")});
}

TEST_F(AssmListTest, WithoutTheDefaultClassTheFirstIsSelected)
{
    // The class is renamed before the window is created, because the default is looked for at
    // loading.
    db->exec(Q("UPDATE ClassDSI SET clName = 'Приемник' WHERE clName = 'Телевизор'"));
    frmAssmList* w = frmAssmList::ShowWindow();
    EXPECT_EQ(w->cbClass()->currentIndex(), 0);
    EXPECT_EQ(w->cbClass()->findText(Q("Телевизор")), -1);
    EXPECT_EQ(w->cbClass()->currentText(), w->cbClass()->itemText(0));
}

TEST_F(AssmListTest, HeadsOfPartNumberAndNameSortUpThenDownAndOthersDoNothing)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    const QStringList up{Q("АБВГ.050"), Q("АБВГ.100"), Q("АБВГ.300")};
    const QStringList down{Q("АБВГ.300"), Q("АБВГ.100"), Q("АБВГ.050")};

    // The rows already stand in ascending order, yet the first click still counts as ascending and
    // sets the arrow; the second click reverses them.
    w->LV_ColumnClick(2);
    EXPECT_EQ(Column(lv, 2), up);
    // The image is read with a number one higher than the clicked head: head 2 is image 3. 24
    // marks ascending, 25 descending and 0 no arrow.
    EXPECT_EQ(lv.ColumnImage(3), 24);
    w->LV_ColumnClick(2);
    EXPECT_EQ(Column(lv, 2), down);
    EXPECT_EQ(lv.ColumnImage(3), 25);
    // The level icons travel with their rows.
    EXPECT_EQ(lv.SubItemIconIndex(RowOf(lv, Q("АБВГ.050")), 2), 4);
    EXPECT_EQ(lv.SubItemIconIndex(RowOf(lv, Q("АБВГ.300")), 2), 0);

    // The name head starts ascending, whatever arrow the other head shows.
    w->LV_ColumnClick(3);
    EXPECT_EQ(Column(lv, 3), (QStringList{Q("Изделие [вариант]"), Q("Малый"), Q("Пустой")}));
    EXPECT_EQ(lv.ColumnImage(4), 24);
    EXPECT_EQ(lv.ColumnImage(3), 0);

    // The IDs identify the rows, so an unchanged column 0 proves that the note and drawing heads
    // moved nothing.
    const QStringList before = Column(lv, 0);
    w->LV_ColumnClick(4);
    w->LV_ColumnClick(5);
    EXPECT_EQ(Column(lv, 0), before);
    EXPECT_EQ(lv.ColumnImage(5), 0);

    // An empty list: the heads do nothing; a refill clears the arrows.
    w->FillLV(Q("Нет такого"));
    EXPECT_EQ(lv.count(), 0);
    w->LV_ColumnClick(2);
    EXPECT_EQ(lv.ColumnImage(3), 0);
}

TEST_F(AssmListTest, KeysOnOneRowOpenTheirWindows)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    const int row = RowOf(lv, Q("АБВГ.100"));
    struct Case {
        int key, shift, rights;
        const char* call; // empty: nothing
    };
    // Shift is a modifier mask in which 2 is Ctrl: F alone does nothing, F with 2 finds uses. The
    // T cases differ only in rights: -1 and 0x4500 let the call through, 0x5749 stops it.
    const Case cases[] = {
        {VK_F4, 0, -1, "ShowComposit 1 АБВГ.100 Изделие [вариант] 1"},
        {VK_F, 2, -1, "FindUse 1 1 0"},
        {VK_F, 0, -1, ""},
        {VK_T, 1, -1, "SetTechData 1"},
        {VK_T, 1, 0x4500, "SetTechData 1"},
        {VK_T, 1, 0x5749, ""},
        {VK_D, 0, -1, "documents 1"},
        {VK_F3, 0, -1, ""}, // no drawing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        // Calls, rights and selection are set anew for each case, so that none depends on the case
        // before it.
        calls.clear();
        Ses().UserRights = k.rights;
        SelectOnly(lv, {row});
        w->LV_KeyDown(k.key, k.shift);
        // The documents window is real, not a recorded service, so its appearance is turned into a
        // text like the others. With one row selected there are 9 IDs, and 9 - 8 gives "documents
        // 1". Unloading it keeps it from being counted again in the next case.
        if (const frmSpc* spc = frmSpc::Loaded(); spc && spc->isVisible()) {
            // the models' IDs follow the eight of the heads
            calls << QStringLiteral("documents %1").arg(Ses().ModelSel.IDs.size() - 8);
            EXPECT_EQ(spc->SpcModeShown(), frmSpc::ModeDocuments);
            frmSpc::Unload();
        }
        // Holds for the keys that do nothing as well: handling a key makes this list the active
        // one.
        EXPECT_EQ(Ctl().LVActive.data(), &lv);
        if (*k.call)
            EXPECT_EQ(calls, QStringList{Q(k.call)});
        else
            EXPECT_TRUE(calls.isEmpty()) << calls.join('|').toStdString();
    }
}

TEST_F(AssmListTest, TOpensTheTreeWindowForOneRowOnly)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    // With two rows selected T opens no tree, while D accepts both and opens one documents window:
    // 10 IDs less the 8 of the heads leave 2.
    SelectOnly(lv, {0, 1});
    w->LV_KeyDown(VK_T, 0);
    EXPECT_EQ(frmAssmTree::Loaded(), nullptr);
    w->LV_KeyDown(VK_D, 0);
    ASSERT_NE(frmSpc::Loaded(), nullptr);
    EXPECT_EQ(frmSpc::Loaded()->SpcModeShown(), frmSpc::ModeDocuments);
    EXPECT_EQ(Ses().ModelSel.IDs.size() - 8, 2);

    SelectOnly(lv, {RowOf(lv, Q("АБВГ.100"))});
    w->LV_KeyDown(VK_T, 0);
    frmAssmTree* tree = frmAssmTree::Loaded();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->AssmID(), 1);
    EXPECT_TRUE(tree->isVisible());
    // The new tree is remembered as the window to bring forward. The list's activation uses that
    // up, so a later activation would find null.
    EXPECT_EQ(AssmCalls::WindowToFront(), tree);
    // Activation brings that window forward once.
    w->Form_Activate();
    EXPECT_EQ(AssmCalls::WindowToFront(), nullptr);
}

TEST_F(AssmListTest, CtrlKeysFollowTheShiftStateOfTheKey)
{
    ScriptedUi user;
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    // The flag contradicts the shift argument in both halves of the test: true with 0, then false
    // with 2. The argument must win each time, so the selection stays at 1 row and then grows to
    // all 3.
    Ses().CtrlDown = true; // a stale flag of the key hook must not turn plain keys into Ctrl keys
    SelectOnly(lv, {0});
    w->LV_KeyDown(VK_A, 0);
    EXPECT_EQ(lv.SelectedCount(), 1);
    w->LV_KeyDown(VK_INSERT, 0);
    EXPECT_TRUE(user.clipboard.isEmpty());

    Ses().CtrlDown = false;
    w->LV_KeyDown(VK_A, 2);
    EXPECT_EQ(lv.SelectedCount(), 3);
    w->LV_KeyDown(VK_INSERT, 2);
    EXPECT_FALSE(user.clipboard.isEmpty());
}

TEST_F(AssmListTest, RRefillsAndF3OpensTheDrawingOfTheRow)
{
    ScriptedUi user;
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    // Changed behind the open window, so the new number can appear only if R reads the database
    // again.
    db->exec(Q("UPDATE DSI SET PartNumb = 'АБВГ.301' WHERE ID = 2"));
    w->LV_KeyDown(VK_R, 0);
    EXPECT_NE(RowOf(lv, Q("АБВГ.301")), -1);

    // The path is built from root, folder, class group and drawing name, giving
    // "КД/Сборка/d300.pdf" under the test directory. The group comes from the class of the row,
    // and OpenPath keeps the bare file name.
    Ses().DocRootDSI = db->dir();
    Ses().DocFolders.KD = Q("КД/");
    ASSERT_TRUE(QDir().mkpath(db->dir() + Q("КД/Сборка")));
    QFile f(db->dir() + Q("КД/Сборка/d300.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();

    SelectOnly(lv, {RowOf(lv, Q("АБВГ.301"))});
    w->LV_KeyDown(VK_F3, 0);
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ses().OpenPath, Q("d300.pdf"));
    // Fatal on purpose: the next line indexes the first opened document.
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    EXPECT_TRUE(user.openedDocuments[0].endsWith(Q("КД/Сборка/d300.pdf")));
}

TEST_F(AssmListTest, MiddleButtonOpensTheRowUnderTheMouseOnly)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    const int row = RowOf(lv, Q("АБВГ.050"));
    SelectOnly(lv, {row});
    // Puts the mouse over a row other than the selected one. АБВГ.050 is row 0, so the mouse goes
    // to row 1, and the middle button (4) must then open nothing.
    w->LV_NewCell(row == 0 ? 1 : 0, 2, false, -1);
    w->LV_MouseDown(4, 0, 0, 0);
    EXPECT_TRUE(calls.isEmpty());
    w->LV_NewCell(row, 2, false, -1);
    // Now the mouse and the selection agree; the left button (1) still opens nothing, the middle
    // one opens product 4.
    w->LV_MouseDown(1, 0, 0, 0);
    EXPECT_TRUE(calls.isEmpty());
    w->LV_MouseDown(4, 0, 0, 0);
    EXPECT_EQ(calls, QStringList{Q("ShowComposit 4 АБВГ.050 Малый 1")});
}

TEST_F(AssmListTest, RightClickAimsTheDocumentCommandsAtThisListsDrawings)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    cListView& lv = w->LV();
    Ses().DocRootDSI = Q("/docs/");
    Ses().DocFolders.KD = Q("КД/");
    // Left over from a right click in the replacement table.
    Ses().MenuSource = 1;
    // Every value set here differs from what the click must leave, so a field that was not
    // rewritten would show up below.
    Ses().DocRoot = Q("/sheets/");
    Ses().DocFolder = Q("DataSheets/PKIK/");
    Ses().DocGroup = Q("Резисторы");

    const int row = RowOf(lv, Q("АБВГ.300"));
    SelectOnly(lv, {row});
    // Button 2 on the drawing column: the root and folder come from the session's drawing
    // settings, the group from the class of the row.
    w->LV_Click(row, 5, 2);
    EXPECT_EQ(Ses().MenuSource, 0);
    EXPECT_EQ(Ses().DocRoot, Q("/docs/"));
    EXPECT_EQ(Ses().DocFolder, Q("КД/"));
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ctl().CellText, Q("d300.pdf"));

    Ses().MenuSource = 2;
    // On the name column the menu source is reset too, but the group is emptied, because the cell
    // is not a drawing.
    w->LV_Click(row, 3, 2);
    EXPECT_EQ(Ses().MenuSource, 0);
    EXPECT_TRUE(Ses().DocGroup.isEmpty());
}

TEST_F(AssmListTest, ClosingHidesAndUnchecksAndReopeningShowsTheSameRows)
{
    frmAssmList* w = frmAssmList::ShowWindow();
    // A class other than the default is chosen, so a window built anew on reopening would be
    // noticed by its class and rows.
    w->cbClass()->setCurrentIndex(w->cbClass()->findText(Q("Блоки")));
    w->cbClass_Click();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(frmAssmList::ShowWindow(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cbClass()->currentText(), Q("Блоки"));
    EXPECT_EQ(Column(w->LV(), 2), QStringList{Q("АБВГ.200")});

    // The key is taken while the list still exists, as its handle cannot be asked for after the
    // delete. Loaded() must then be null, or TearDown would delete the window a second time.
    const QString key = ObjectKey(w->LV().hWnd());
    delete w;
    EXPECT_FALSE(Ctl().colLV.Contains(key));
    EXPECT_EQ(frmAssmList::Loaded(), nullptr);
}

TEST_F(AssmListTest, AFailedFillShowsTheErrorNumberSourceAndDescription)
{
    ScriptedUi user;
    frmAssmList* w = frmAssmList::ShowWindow();
    // Replaced only after the window has opened, so the first fill succeeds and just the explicit
    // one below fails.
    Ses().sqlItem[2] = Q("SELECT * FROM NoSuchTable AS Item");
    // The answer is queued before the fill, since the message is shown and answered inside FillLV.
    user.answerMsg(ui::vbOK);
    w->FillLV(Q("Телевизор"));
    EXPECT_EQ(w->LV().count(), 0);
    // The message has three lines: number, source, description. toInt gives 0 for text that is not
    // a number, so the check above zero also proves that the first line is numeric.
    const QStringList parts = user.last().text.split('\n');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_GT(parts[0].toInt(), 0);
    EXPECT_FALSE(parts[2].isEmpty());
    EXPECT_EQ(user.last().title, Q("OSL"));
}
