// Commands of the shared context menu that reach the spreadsheet: the export of the active list
// and the purchased-items statement of the selected assemblies, through the menu's own actions.

#include "common/ListFixture.h"
#include "startup/Services.h"

#include "documents/frmPreVP.h"
#include "platform/office/Xl.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// The tests trigger the menu's own actions and then open the written file again to check its
// cells. Any question window on the way is answered by the function stored in Svc().PreVPDriver,
// so no test waits for a user.
class MenuCommands : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        // Each test starts without an office application left over from an earlier one.
        Ctl().xlApp.reset();
    }
    void TearDown() override
    {
        // The tests store lambdas here that refer to their own local variables. Those variables
        // are gone once the test body ends, so the default driver is put back.
        Svc().PreVPDriver = ProgramServices().PreVPDriver;
        ResetControlsState(); // the office application, and the cell text the right clicks took
        ListFixture::TearDown();
    }
    // A right click on a cell prepares the menu for the list and makes it the active one; the
    // menu that pops up is closed again.
    void RightClick(int row, int col)
    {
        const QRect cell = main->LV->SubItemRect(row, col);
        input::click(main->LV->Viewport(), cell.center(), Qt::RightButton);
        // A fatal failure leaves only this helper; the calling test continues and checks the
        // results for itself.
        ASSERT_TRUE(main->ContexMenutLv->isVisible());
        main->ContexMenutLv->hide();
    }
    // The one cell of the sheet that holds text, as (row, column); (0, 0) when none does.
    static std::pair<int, int> Find(xl::Worksheet& ws, const QString& text)
    {
        for (int r = 1; r <= ws.lastRow(); ++r)
            for (int c = 1; c <= ws.lastColumn(); ++c)
                if (ws.text(r, c) == text)
                    return {r, c};
        // Rows and columns count from 1, so no real cell is at (0, 0). Checks such as "first
        // greater than 9" therefore also fail when the text is missing.
        return {0, 0};
    }
    // A separate application reads the file back, so the checks see what was saved.
    xl::Application reader;
};

TEST_F(MenuCommands, ExportItemWritesTheWholeActiveListToAShownWorkbook)
{
    frmMain* w = OpenSpec();
    RightClick(Row("30"), 6);
    // The right click chose the active list, and the export item works on that list.
    ASSERT_EQ(Ctl().LVActive.data(), w->LV);
    QAction* item = w->cMenuLV(1);
    EXPECT_EQ(item->text(), Q("Экспорт таблицы в Excel"));
    ASSERT_TRUE(item->isVisible());
    item->trigger();

    ASSERT_EQ(user->openedDocuments.size(), 1u);
    const QString file = user->openedDocuments[0];
    EXPECT_TRUE(file.startsWith(user->exportDir()));
    xl::Worksheet& ws = reader.openWorkbook(file).worksheet(1);
    EXPECT_TRUE(ws.text(1, 1).startsWith(Q("Спецификация. Сборка АБВГ.1"))) << ws.text(1, 1);
    // Title, heads, then every row of the list, not only the selected one.
    EXPECT_EQ(ws.lastRow(), 2 + w->LV->count());
    // Row 1 holds the title and row 2 the heads, so data can start only at row 3. Two rows of the
    // list must meet in one column, and the head "Обозначение" must stand above it.
    const auto part = Find(ws, Q("АБВГ.5"));
    const auto sub = Find(ws, Q("АБВГ.2"));
    EXPECT_GT(part.first, 2);
    EXPECT_GT(sub.first, 2);
    EXPECT_EQ(part.second, sub.second); // one column of part numbers
    EXPECT_EQ(Find(ws, Q("Обозначение")), std::make_pair(2, part.second));
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(MenuCommands, ExportItemWorksWithoutASelectedRow)
{
    frmMain* w = Open();
    w->TV->ItemSelect(Node(Q("Сборка")));
    QApplication::processEvents();
    ASSERT_GT(w->LV->count(), 0);
    // No row is clicked here, so the two things the right click would have done are done by hand:
    // naming the active list and preparing its menu.
    Ctl().LVActive = w->LV;
    mMenu::InitPopupLV(*w->LV);
    ASSERT_TRUE(w->cMenuLV(1)->isVisible());
    w->cMenuLV(1)->trigger();
    ASSERT_EQ(user->openedDocuments.size(), 1u);
    xl::Worksheet& ws = reader.openWorkbook(user->openedDocuments[0]).worksheet(1);
    EXPECT_EQ(ws.text(1, 1), Q("Класс Сборка. Список сборок"));
    EXPECT_EQ(ws.lastRow(), 2 + w->LV->count());
}

TEST_F(MenuCommands, PurchasedItemsItemListsTheSelectedAssemblies)
{
    frmMain* w = Open();
    w->TV->ItemSelect(Node(Q("Сборка")));
    QApplication::processEvents();
    const int r = Row("10");
    ASSERT_GE(r, 0);
    RightClick(r, 6);
    ASSERT_TRUE(w->cMenuLV(5)->isVisible());
    bool asked = false;
    // The driver has to be set before the trigger, because the window is opened and answered while
    // the action runs.
    Svc().PreVPDriver = [&](frmPreVP& f) {
        asked = true;
        for (int i = 3; i <= 5; ++i)
            f.chkPKI[i]->setChecked(true);
        f.cmdNext->click();
    };
    w->cMenuLV(5)->trigger();
    EXPECT_TRUE(asked);
    ASSERT_EQ(user->openedDocuments.size(), 1u);
    xl::Worksheet& ws = reader.openWorkbook(user->openedDocuments[0]).worksheet(1);
    // Row 9 names the models from column 6 on. One assembly is selected, so column 7 has to stay
    // empty.
    EXPECT_EQ(ws.text(9, 6), Q("Блок")); // the one model: АБВГ.1
    EXPECT_TRUE(ws.text(9, 7).isEmpty());
    EXPECT_GT(Find(ws, Q("DIN912-M3")).first, 9);
}

TEST_F(MenuCommands, TreeItemListsThePurchasedItemsOfEveryExecutionOfTheShownAssembly)
{
    frmMain* w = OpenSpec();
    Svc().PreVPDriver = [](frmPreVP& f) {
        for (int i = 3; i <= 5; ++i)
            f.chkPKI[i]->setChecked(true);
        f.cmdNext->click();
    };
    w->cMenuTV(2)->trigger();
    ASSERT_EQ(user->openedDocuments.size(), 1u);
    xl::Worksheet& ws = reader.openWorkbook(user->openedDocuments[0]).worksheet(1);
    const int screws = Find(ws, Q("DIN912-M3")).first;
    // This stops the test when the item is missing, before row 0 would be read below.
    ASSERT_GT(screws, 9);
    // One model column per execution, the base first: АБВГ.1 4 pieces, -01 2, -02 none.
    EXPECT_EQ(ws.value(screws, 6).toDouble(), 4.0);
    EXPECT_EQ(ws.value(screws, 7).toDouble(), 2.0);
    EXPECT_TRUE(ws.text(screws, 8).isEmpty());
    // The execution without screws still has its own model column; only its quantity is empty.
    EXPECT_EQ(ws.text(9, 8), Q("Блок"));
}

} // namespace

// ---------------------------------------------------------------- keys and menus that open the built windows

#include "import/frmLoadKit.h"
#include "specedit/frmComposit.h"
#include "technology/frmTechData.h"

#include <QLineEdit>
#include <QTimer>

namespace {

// The tests call the key handler directly with a key code and a shift state, where 1 means Shift.
// Setup, cleanup and the file reader come from MenuCommands.
class BuiltRoutines : public MenuCommands {
protected:
    // The class list of assemblies with the row of АБВГ.10 (no lines of its own) selected.
    frmMain* OpenClassRow(const char* caption)
    {
        frmMain* w = Open(-1);
        w->TV->ItemSelect(Node(Q("Сборка")));
        QApplication::processEvents();
        const int r = Row(caption);
        // A function that returns a value cannot use the ASSERT macros, so this check reports the
        // failure and goes on.
        EXPECT_GE(r, 0);
        w->LV->ItemSelected(r, true);
        return w;
    }
};

TEST_F(BuiltRoutines, F4OpensTheCompositionWindowOfTheRowOnce)
{
    frmMain* w = OpenClassRow("13");
    ASSERT_EQ(w->LV->ItemText(1, Row("13")), Q("1"));
    w->LV_KeyDown(0x73, 0);
    // The second press must come back to the window of the same row, so only one may be counted
    // below.
    w->LV_KeyDown(0x73, 0);
    std::vector<frmComposit*> shown;
    for (QWidget* c : Ses().colComposit.Items())
        if (auto* f = qobject_cast<frmComposit*>(c))
            shown.push_back(f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->CurrentSpcID(), 13);
    EXPECT_TRUE(shown[0]->isVisible());
    // The window stays open after the key press, so the test deletes it itself.
    delete shown[0];
}

TEST_F(BuiltRoutines, F6AsksForThePurchasedItemsListOfTheAssemblyTree)
{
    frmMain* w = OpenClassRow("13");
    int asked = 0;
    // The driver returns without pressing cmdNext, which counts as a cancel: the question appears
    // once and no document is written.
    Svc().PreVPDriver = [&](frmPreVP&) { ++asked; }; // closed: "Отмена"
    w->LV_KeyDown(0x75, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(user->openedDocuments.empty());
}

TEST_F(BuiltRoutines, ShiftF8WritesTheAssemblyScheduleTree)
{
    frmMain* w = OpenClassRow("13");
    w->LV_KeyDown(0x77, 0); // without Shift: nothing
    EXPECT_TRUE(user->openedDocuments.empty());
    w->LV_KeyDown(0x77, 1);
    ASSERT_EQ(user->openedDocuments.size(), 1u);
    xl::Worksheet& ws = reader.openWorkbook(user->openedDocuments[0]).worksheet(1);
    bool named = false; // the assembly of the row heads the tree
    for (int r = 1; r <= ws.lastRow(); ++r)
        for (int c = 1; c <= ws.lastColumn(); ++c)
            named = named || ws.text(r, c).contains(Q("АБВГ.10"));
    EXPECT_TRUE(named);
}

TEST_F(BuiltRoutines, ShiftTOnAMaterialLineOpensItsTechnologicalDataAndColoursTheRowBySaving)
{
    db->exec(Q("UPDATE TechDataM SET MU = 'кг', Trud = 0")); // a complete row of technological data
    frmMain* w = OpenSpec("АБВГ.1", 0x4500);
    const int r = Row("204");
    ASSERT_GE(r, 0);
    w->LV->ItemSelected(r, true);
    const int before = w->LV->ItemBackColor(r);
    // The key press returns only after the window is closed, so the step that closes it must be
    // queued beforehand.
    auto whenShown = [](std::function<void(frmTechData*)> step) {
        auto poll = std::make_shared<std::function<void(int)>>();
        *poll = [step, poll](int tries) {
            frmTechData* d = frmTechData::Loaded();
            // While the window is not yet visible the check queues itself again, up to 50 times.
            // With no tries left it falls through to the assertion and fails instead of waiting
            // for ever.
            if ((!d || !d->isVisible()) && tries > 0) {
                QTimer::singleShot(0, [poll, tries] { (*poll)(tries - 1); });
                return;
            }
            ASSERT_TRUE(d && d->isVisible());
            step(d);
            *poll = nullptr;
        };
        QTimer::singleShot(0, [poll] { (*poll)(50); });
    };
    QString part, line;
    whenShown([&](frmTechData* d) {
        // The labels are copied while the window exists, since they are compared after it has been
        // closed.
        part = d->lbPART->text();
        line = d->lbMTRL->text();
        d->cmdCancel->click();
    });
    w->LV_KeyDown('T', 1);
    EXPECT_EQ(part, Q("АБВГ.1 основной (Блок)"));
    EXPECT_EQ(line, Q("Лист АМг6 2,0"));
    EXPECT_EQ(w->LV->ItemBackColor(r), before); // cancelled: unchanged

    whenShown([](frmTechData* d) {
        d->tbTrud->setText(Q("3"));
        d->cmdOK->click();
    });
    w->LV_KeyDown('T', 1);
    // The update at the start left MU filled and Trud at 0. Saving 3 changes the row's colour at
    // once, without reloading the list.
    EXPECT_EQ(w->LV->ItemBackColor(r), RGB(248, 247, 227));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = (SELECT ID FROM SpcM WHERE AssmID = 10)")).toDouble(), 3);
    // A window that is still loaded is removed here; deleting a null pointer does nothing.
    delete frmTechData::Loaded();
}

TEST_F(BuiltRoutines, ToolsMenuOpensANewKitLoadingWindow)
{
    frmMain* w = Open(-1);
    // Only visible windows count. The empty result before the click proves that the single window
    // found afterwards came from the menu.
    auto loaded = [] {
        std::vector<frmLoadKit*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<frmLoadKit*>(t); k && k->isVisible())
                out.push_back(k);
        return out;
    };
    ASSERT_TRUE(loaded().empty());
    w->MenuTools_Click(2);
    const auto windows = loaded();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(user->boxes().empty());
    delete windows[0];
}

} // namespace
