/*
 * Exercises the specification window through its commands: paging the execution columns, clicking
 * status bar panels, pressing keys, moving the mouse for tooltips, and exporting and reading back
 * a document. Views are opened either from a hand-made selection in Ses() or from a tree context
 * loaded from the database. File dialogs and messages go through ScriptedUi, so answers have to be
 * queued before the click that asks for them. The last test runs the whole circle of export,
 * deletion, reading and saving.
 */
#include "SpcWinFixture.h"

#include "controls/cToolTip.h"
#include "controls/mFlatSB.h"

#include "documents/clsWord.h"
#include "documents/mSpcSel.h"
#include "platform/office/Docx.h"
#include "platform/dao/dao.h"

#include <QApplication>

namespace {

// Paging is read from column widths: 30 for an execution column on show, 0 for one scrolled out of
// view.
class CommandsTest : public SpcWinFixture {
protected:
    // A specification view of n executions that hold nothing (one base, its heads "-1", "-2", ...).
    frmSpc* Executions(int n)
    {
        // Starting from an empty record keeps heads and IDs of an earlier call out, as one test
        // calls this twice.
        Ses().SpcSel = SpcSelRec();
        Ses().SpcSel.IDs = QVector<qint64>(n, 0);
        // Eight blank heads come first, so execution i has its head at index 7 + i, the same as
        // its column. The IDs have no such offset and start at 0. With 11 executions the columns
        // are 8 to 18.
        Ses().SpcSel.Heads = QStringList(8, QString());
        for (int i = 1; i <= n; ++i)
            Ses().SpcSel.Heads << QStringLiteral("-%1").arg(i);
        Ses().SpcSel.BasePN = Q("X");
        frmSpc* w = frmSpc::Instance();
        // The mode has to be set before ShowSpc, which fills the view for it.
        w->SetSpcMode(60);
        w->ShowSpc(false);
        return w;
    }
    // Both ends are included, so 8 to 18 gives eleven widths.
    QList<int> Widths(frmSpc* w, int from, int to)
    {
        QList<int> t;
        for (int c = from; c <= to; ++c)
            t << w->LV.columnWidth(c);
        return t;
    }
    // Builds the widths to expect from three runs: Shown(1, 10, 0) is one closed column followed
    // by ten open ones.
    static QList<int> Shown(int before, int shown, int after)
    {
        return QList<int>(before, 0) + QList<int>(shown, 30) + QList<int>(after, 0);
    }
};

// Eleven is the smallest number that needs paging: 11 - 10 gives one step. Ten fit exactly, so the
// same set-up with ten has to hide the bar and bring ScrollMax back to 0.
TEST_F(CommandsTest, ElevenExecutionsPageByOneColumn)
{
    frmSpc* w = Executions(11);
    EXPECT_EQ(Widths(w, 8, 18), Shown(0, 10, 1));
    EXPECT_EQ(w->ScrollMax, 1);
    EXPECT_FALSE(w->PicSB->isHidden());
    EXPECT_EQ(mFlatSB::GetScrollMax(w->PicSB, mFlatSB::SB_HORZ), 1);
    // This request goes through the bar itself, so it also checks that the bar's event reaches the
    // window.
    mFlatSB::ScrollRequest(w->PicSB, mFlatSB::SB_HORZ, mFlatSB::SB_LINERIGHT);
    EXPECT_EQ(Widths(w, 8, 18), Shown(1, 10, 0));

    frmSpc* ten = Executions(10);
    EXPECT_TRUE(ten->PicSB->isHidden());
    EXPECT_EQ(ten->ScrollMax, 0);
}

TEST_F(CommandsTest, TwentyThreeExecutionsPageThroughPositionsZeroToThirteen)
{
    frmSpc* w = Executions(23);
    // 23 executions less the ten on show leave positions 0 to 13, and the last execution column is
    // 8 + 23 - 1 = 30.
    ASSERT_EQ(w->ScrollMax, 13);
    EXPECT_EQ(w->LastQtyCol, 30);
    QWidget* sb = w->PicSB;
    int pos = 13;
    w->FlatSB_Event(0, sb, 1, pos);
    EXPECT_EQ(Widths(w, 8, 30), Shown(13, 10, 0)); // executions 14 to 23
    EXPECT_EQ(w->LV.columnWidth(31), 100);         // "Примечание" keeps its width

    // Outside the range, another window or a mouse move: nothing changes.
    for (int bad : {14, -1}) {
        // 14 is one past ScrollMax and -1 one below the first position, so both borders are tried.
        int p = bad;
        w->FlatSB_Event(0, sb, 1, p);
    }
    QWidget* other = w->hWndHint;
    pos = 0;
    // Position 0 would be valid and would move the view, so unchanged widths prove that the
    // foreign widget and the mouse-move event were turned away for themselves.
    w->FlatSB_Event(0, other, 1, pos);
    w->FlatSB_Event(-1, sb, 0, pos);
    EXPECT_EQ(Widths(w, 8, 30), Shown(13, 10, 0));

    // The bar itself: back to 0, then a click beside the thumb moves ten columns.
    mFlatSB::SetScrollPos(sb, mFlatSB::SB_HORZ, 0);
    mFlatSB::ScrollRequest(sb, mFlatSB::SB_HORZ, mFlatSB::SB_PAGERIGHT);
    // Paging from position 0 lands on 10: ten columns closed, ten open and the last three closed.
    EXPECT_EQ(Widths(w, 8, 30), Shown(10, 10, 3));
}

TEST_F(CommandsTest, ReadingPanelReachesTheReaderAndComesBackRaised)
{
    ScriptedUi user;
    // No file is scripted for the dialog in this test, so the reading ends without data.
    user.setStrict(false);
    frmSpc* w = static_cast<frmSpc*>(frmSpc::ShowSpcUpload());
    ASSERT_TRUE(w->StBarForm->PanelVisible(2));
    // Panel 3 is shown by hand first; otherwise finding it hidden after the click would prove
    // nothing.
    w->StBarForm->PanelVisible(3, true);
    w->StBarForm->ClickPanel(2);
    EXPECT_EQ(w->PressedPanel, 2);
    EXPECT_TRUE(w->PanelEnabled(2));
    EXPECT_EQ(w->StBarForm->PanelBevel(2), StatusBar::sbrRaised);
    EXPECT_FALSE(w->StBarForm->PanelVisible(3)); // nothing was read: no save offered
    EXPECT_FALSE(w->StBarForm->PanelVisible(1));
}

// Nothing has been read here, yet the click still has to run to its end: panel 3 is hidden, both
// panels are enabled again and the bevel is raised.
TEST_F(CommandsTest, SavePanelHidesItselfWhateverTheOutcome)
{
    ScriptedUi user;
    user.setStrict(false);
    frmSpc* w = static_cast<frmSpc*>(frmSpc::ShowSpcUpload());
    w->StBarForm->PanelVisible(3, true);
    w->StBarForm->ClickPanel(3);
    EXPECT_FALSE(w->StBarForm->PanelVisible(3));
    EXPECT_TRUE(w->PanelEnabled(2));
    EXPECT_TRUE(w->PanelEnabled(3));
    EXPECT_EQ(w->StBarForm->PanelBevel(3), StatusBar::sbrRaised);
}

TEST_F(CommandsTest, PressedPanelIsRaisedByTheMouseUpAndDisabledPanelsIgnoreClicks)
{
    frmSpc* w = static_cast<frmSpc*>(frmSpc::ShowSpcUpload());
    w->PanelEnabled(2, false);
    // The signal is emitted directly, so it is the window's own handler that has to ignore the
    // disabled panel.
    emit w->StBarForm->PanelClick(2);
    EXPECT_EQ(w->PressedPanel, 0);
    EXPECT_EQ(w->StBarForm->PanelBevel(2), StatusBar::sbrRaised);
    w->PanelEnabled(2, true);

    // The pressed state is set by hand to test the mouse-up without starting the export behind
    // panel 1.
    w->PressedPanel = 1;
    w->StBarForm->PanelBevel(1, StatusBar::sbrInset);
    w->StBarForm_MouseUp(1, 0, 0, 0);
    EXPECT_EQ(w->StBarForm->PanelBevel(1), StatusBar::sbrRaised);
    EXPECT_EQ(w->PressedPanel, 1); // not forgotten
}

// Captions tell the rows apart: "_" is a heading, an empty text a blank row, "0" a placeholder,
// and a component's ID a real line. The search may start from the last kind.
TEST_F(CommandsTest, WhereUsedOnlyFromLineRows)
{
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    const int heading = Find(Q("_"));
    const int blank = Find(Q(""));
    const int placeholder = Find(Q("0"));
    const int part = Find(Q("31"));
    ASSERT_GE(placeholder, 0);
    for (int r : {heading, blank, placeholder}) {
        // The old selection is cleared each time so that the key acts on exactly the row under
        // test.
        w->LV.SelectAll(false);
        w->LV.SetSelectedItem(r, true);
        w->LV_KeyDown(0x46, 2);
    }
    EXPECT_TRUE(finds.empty());

    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(part, true);
    w->LV_KeyDown(0x46, 0); // F without Ctrl
    EXPECT_TRUE(finds.empty());
    // 0x46 is the F key and 2 the Ctrl bit of the shift state.
    w->LV_KeyDown(0x46, 2);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0], std::make_tuple(2, qint64(31), false));
    EXPECT_EQ(Ses().FCD.CompID, 31);

    w->LV_KeyDown(0x41, 2);
    EXPECT_EQ(w->LV.SelectedCount(), w->LV.count());

    // Right click: the shared list menu, over the clicked cell's text.
    w->LV_Click(part, 6, 2);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Ctl().CellText, Q("АБВГ.6"));
    EXPECT_EQ(Ctl().LVActive.data(), &w->LV);
}

TEST_F(CommandsTest, KeyRRefillsOnlyTheSpecificationView)
{
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    const int rows = w->LV.count();
    // The line goes straight into the database behind the open view, so it can appear only through
    // a refill. It belongs to the base 10 while the context is execution 12, as the view covers
    // the executions of the base together.
    line("SpecDSI", 10, 14, "20");
    w->LV_KeyDown(0x52, 0);
    EXPECT_GT(w->LV.count(), rows);

    w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(61, nullptr, &ctx));
    w->cmdBOM_Click();
    const int bomRows = w->LV.count();
    ASSERT_GT(bomRows, 0);
    w->LV_KeyDown(0x52, 0);
    // In the bill of material R has to leave rows and headings alone; a refill would replace them
    // with the specification's.
    EXPECT_EQ(w->LV.count(), bomRows);
    EXPECT_EQ(w->LV.ColumnText(4), Q("Обозначение"));
}

// The window has to work from its own copy of the selection. Refill, compare and export are each
// tried after Ses().SpcSel has been given another base.
TEST_F(CommandsTest, ViewKeepsItsSelectionWhenAStatementFillsTheSharedOne)
{
    ScriptedUi user;
    dao::Settings::SetValue(Q("DocumentFolder"), db->dir() + Q("docs"));
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    const QString title = w->windowTitle();
    ASSERT_TRUE(title.contains(Q("АБВГ.1 ")));
    // A statement of the main window takes another assembly into the shared selection.
    mBOM::InitDataForSpcIsp(Loaded(13, "АБВГ.10"));
    // Confirms that the shared record really changed; without that the checks below would pass for
    // a window that still read it.
    ASSERT_EQ(Ses().SpcSel.BasePN, Q("АБВГ.10"));

    w->LV_KeyDown(0x52, 0);
    EXPECT_EQ(w->windowTitle(), title);
    w->chkCompare->setChecked(!w->chkCompare->isChecked());
    w->chkCompare_Click();
    EXPECT_TRUE(w->windowTitle().endsWith(Q("АБВГ.1  ") + ctx.BaseKN));
    // The comparison hides the export: back to the plain view.
    w->chkCompare->setChecked(!w->chkCompare->isChecked());
    w->chkCompare_Click();

    ASSERT_TRUE(w->StBarForm->PanelVisible(1));
    w->StBarForm->ClickPanel(1);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    auto doc = docx::Document::open(user.openedDocuments[0], true);
    // The exported document has to name the base on view, АБВГ.1, and not АБВГ.10 from the shared
    // selection.
    EXPECT_EQ(doc->bookmark(Q("DecN_N1")).range().text(), Q("АБВГ.1"));
}

TEST_F(CommandsTest, TooltipOverAQuantityOfTheBillOfMaterial)
{
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(61, nullptr, &ctx));
    w->cmdBOM_Click();
    w->resize(900, 500);
    // Lets the resize take effect before cell rectangles are read from the list.
    QApplication::processEvents();
    const int r = Find(Q("200"));
    ASSERT_GE(r, 0);
    ASSERT_EQ(Row(r).mid(6, 3), (QStringList{Q("4"), Q("2"), ""}));
    // The rectangle is asked for at each call, so the point follows the layout of that moment.
    auto centre = [&](int col) { return w->LV.SubItemRect(r, col).center(); };

    // Before the list was clicked it is not the active list: no tooltip.
    w->LV_MouseMove(centre(6).x(), centre(6).y(), 0);
    EXPECT_FALSE(Ctl().ToolTip);
    EXPECT_TRUE(Ses().ToolTipText.isEmpty());

    w->LV_Click(r, 6, 1);
    w->LV_MouseMove(centre(7).x(), centre(7).y(), 0);
    ASSERT_TRUE(Ctl().ToolTip);
    // For executions of one base the head is the base number joined with the column's suffix:
    // "АБВГ.1" and "-01".
    EXPECT_EQ(Ses().ToolTipText, Q("АБВГ.1-01\tDIN912-M3\t2\tАБВГ.1-01 : 2"));
    EXPECT_EQ(Ctl().ToolTip->TipText(), Q("АБВГ.1-01 : 2"));
    const cToolTip* tip = Ctl().ToolTip.get();
    w->LV_MouseMove(centre(7).x() + 1, centre(7).y(), 0); // same cell
    // Comparing the pointers shows that a move within the cell keeps the tooltip object instead of
    // building a new one.
    EXPECT_EQ(Ctl().ToolTip.get(), tip);

    w->LV_MouseMove(centre(8).x(), centre(8).y(), 0); // an empty model cell
    EXPECT_FALSE(Ctl().ToolTip);
    EXPECT_TRUE(Ses().ToolTipText.isEmpty());
    w->LV_MouseMove(centre(4).x(), centre(4).y(), 0); // not a model column
    EXPECT_FALSE(Ctl().ToolTip);

    w->LV_MouseMove(centre(6).x(), centre(6).y(), 0);
    ASSERT_TRUE(Ctl().ToolTip);
    // The base's own column is headed "-", hence the trailing dash after АБВГ.1.
    EXPECT_TRUE(Ses().ToolTipText.startsWith(Q("АБВГ.1-\t")));
    w->Form_MouseMove(); // the mouse left the list
    EXPECT_FALSE(Ctl().ToolTip);
}

} // namespace

namespace {

TEST_F(CommandsTest, ExportPanelWritesTheViewToADocument)
{
    ScriptedUi user;
    dao::Settings::SetValue(Q("DocumentFolder"), db->dir() + Q("docs"));
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    ASSERT_TRUE(w->StBarForm->PanelVisible(1));
    w->StBarForm->ClickPanel(1);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    EXPECT_TRUE(user.openedDocuments[0].endsWith(Q(".docx")));
    EXPECT_EQ(w->PressedPanel, 1);
    EXPECT_EQ(w->StBarForm->PanelBevel(1), StatusBar::sbrRaised); // raised by the mouse-up

    // The final unload lets the word processor go.
    EXPECT_TRUE(Ses().WordApp);
    // TearDown calls Unload again, so it has to cope with a window that is already gone.
    frmSpc::Unload();
    EXPECT_FALSE(Ses().WordApp);
    EXPECT_EQ(Ctl().FormHwnd[10].data(), nullptr);
}

} // namespace

namespace {

// A group specification exported by panel 1, its base then removed, read back by panel 2 and
// stored by panel 3: the window ends in its empty upload view.
TEST_F(CommandsTest, ExportedSpecificationIsReadBackAndSaved)
{
    ScriptedUi user;
    user.setStrict(false);
    dao::Settings::SetValue(Q("DocumentFolder"), db->dir() + Q("docs"));
    dsi(90, clsAssm, "ЩЖ3.000.001", "Рама [Рама сварная]", 0, "ivanov");
    dsi(91, clsAssm, "ЩЖ3.000.001-01", "Рама-01 [Рама сварная]", 0, "ivanov");
    dsi(32, clsPart, "ЩЖ8.000.005", "Стойка");
    // The quantities differ between the two executions, so both need their own column in the
    // document.
    line("SpecDSI", 90, 32, "1", 2);
    line("SpecDSI", 91, 32, "1", 3);
    line("SpcK", 90, 200, "2", 4);
    line("SpcK", 91, 200, "2", 1);
    const SpcCtx ctx = Loaded(91, "ЩЖ3.000.001-01");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    w->StBarForm->ClickPanel(1);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    const QString path = user.openedDocuments[0];

    // Just the two assemblies and their lines go. The part 32 and the screw 200 stay in the
    // database for the reading to find.
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID IN (90, 91)"));
    db->exec(Q("DELETE FROM SpcK WHERE AssmID IN (90, 91)"));
    db->exec(Q("DELETE FROM DSI WHERE ID IN (90, 91)"));

    frmSpc::ShowSpcUpload();
    // The answer has to be queued before panel 2 is clicked, because the click opens the file
    // dialog.
    user.answerOpenFile(path);
    w->StBarForm->ClickPanel(2);
    // Any message during the reading is reported as a failure with its text, which tells why a
    // read went wrong.
    for (const auto& b : user.messages())
        ADD_FAILURE() << "reading: " << b.text.toStdString();
    ASSERT_TRUE(w->StBarForm->PanelVisible(3));
    EXPECT_GT(w->LV.count(), 0);

    // Clearing the record makes sure that the message checked below comes from the saving.
    user.clearRecord();
    w->StBarForm->ClickPanel(3);
    ASSERT_FALSE(user.messages().empty());
    EXPECT_EQ(user.messages().back().text, Q("Данные успешно сохранены в Базе"));
    EXPECT_FALSE(w->StBarForm->PanelVisible(3));
    EXPECT_TRUE(w->StBarForm->PanelVisible(2));
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->LV.ColumnText(8), Q("-"));
    // The assembly is looked up by part number, since it was deleted and stored anew and need not
    // have its old ID 91.
    EXPECT_NE(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'ЩЖ3.000.001-01'")), 0);
}

} // namespace
