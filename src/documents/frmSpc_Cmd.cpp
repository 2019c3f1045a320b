// Commands of frmSpc: the panels of its status bar (export, reading and saving of typed
// specifications), the tooltip over the quantity cells of the bill of material, the kit class
// against the assembly classes, and the paging of the quantity columns.

#include "documents/frmSpc.h"

#include "controls/cToolTip.h"
#include "documents/mSpcDoc.h"
#include "documents/mSpcSel.h"
#include "controls/StatusBar.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"

#include <QPushButton>
#include <QTreeView>

// ================================================================ status-bar panels

void frmSpc::StBarForm_PanelClick(int Panel)
{
    // A disabled panel ignores clicks, so while an import or save has switched panels off, a
    // second click on them starts nothing.
    if (Panel < 1 || Panel > 3 || !PanelEnabled(Panel))
        return;
    // Kept for StBarForm_MouseUp, which is given no panel number and raises whichever panel was
    // pressed last.
    PressedPanel = Panel;
    StBarForm->PanelBevel(Panel, StatusBar::sbrInset);
    switch (Panel) {
    case 1: {
        mSpcDoc::SpcDocSel sel;
        sel.BaseID = Sel.BaseID;
        sel.BasePN = Sel.BasePN;
        sel.BaseName = Sel.BaseName;
        sel.BasePrimen = Sel.BasePrimen;
        // Entries 0 to 7 are left out: the first name passed on is the one at index 8, the column
        // where FillSpc puts the first quantity.
        sel.Names = Sel.Names.mid(8);
        // The panel is raised again by the mouse-up.
        mSpcDoc::Spc2DOC(LV, FirstQtyCol, LastQtyCol, LastCol, sel);
        break;
    }
    case 2: {
        PanelEnabled(2, false);
        LV.Clear();
        setWindowTitle(QString());
        StBarForm->PanelVisible(1, false);
        StBarForm->PanelVisible(3, false);
        StBarForm->PanelVisible(2, Sel.BasePN.isEmpty());
        mSpcDoc::ImportCalls calls;
        calls.SetupColumns = [this](const QStringList& Heads) {
            Sel.DiffBases = false;
            QStringList heads;
            // Empty heads stand for the fixed columns, so that a head's index equals its column:
            // the first head read from the document lands at kFirstIspCol.
            for (int i = 0; i < mSpcDoc::kFirstIspCol; ++i)
                heads.append(QString());
            heads += Heads;
            SetSpcColumns(true);
            AddIspColumns(heads);
            FirstQtyCol = mSpcDoc::kFirstIspCol;
            // The form width is kept in twips. At 15 twips per pixel, 9000 twips become 600
            // pixels; a result of zero or less leaves the width alone.
            if (const int tpp = ScreenTwipsPerPixelX(); tpp > 0)
                resize(FormWidthTwips / tpp, height());
        };
        calls.SetCaption = [this](const QString& Caption) { setWindowTitle(Caption); };
        calls.BringToTop = [this] {
            show();
            raise();
            activateWindow();
        };
        const bool ok = mSpcDoc::ImportSpcFromDoc(LV, Import, calls);
        // The save panel appears only after a successful import, since case 3 stores what Import
        // and LV hold from it.
        if (ok)
            StBarForm->PanelVisible(3, true);
        PanelEnabled(2, true);
        StBarForm->PanelBevel(2, StatusBar::sbrRaised);
        break;
    }
    case 3: {
        PanelEnabled(2, false);
        PanelEnabled(3, false);
        // Index of the last specification column, inclusive: three heads give kFirstIspCol + 2.
        const int lastIsp = mSpcDoc::kFirstIspCol + int(Import.IspHeads.size()) - 1;
        const bool ok = mSpcDoc::SaveImportedSpc(LV, Import, lastIsp, [this] {
            show();
            raise();
        });
        PanelEnabled(2, true);
        PanelEnabled(3, true);
        StBarForm->PanelBevel(3, StatusBar::sbrRaised);
        // A failed save leaves rows that were not stored: the document must be read again.
        StBarForm->PanelVisible(3, false);
        // After a failed save neither the empty view nor the clearing of RowRefDes follows.
        if (ok) {
            mMain::ShowEmptySpc();
            show();
            raise();
            Import.RowRefDes.clear();
        }
        break;
    }
    default:
        break;
    }
}

void frmSpc::StBarForm_MouseUp(int Button, int Shift, int x, int y)
{
    Q_UNUSED(Button);
    Q_UNUSED(Shift);
    Q_UNUSED(x);
    Q_UNUSED(y);
    if (PressedPanel > 0)
        StBarForm->PanelBevel(PressedPanel, StatusBar::sbrRaised);
}

// ================================================================ tooltip of the bill of material

void frmSpc::LV_MouseMove(int x, int y, int Shift)
{
    Q_UNUSED(Shift);
    if (LV.CurrDataType() != 61)
        return;
    int row = -1, col = -1;
    LV.GetItemFromPos(x, y, row, col);
    // Moves within one cell end here, so the tooltip is not rebuilt for each mouse event.
    if (row == HoverRow && col == HoverCol)
        return;
    RemoveToolTip();
    Ses().ToolTipText.clear();
    // The list may have been refilled since the last move, so the remembered row is checked
    // against the present count before it is redrawn to wipe its focus rectangle.
    if (HoverRow >= 0 && HoverRow < LV.count()) {
        LV.ClearFocusRect();
        LV.RedrawItem(HoverRow);
    }
    // Stored even when no tooltip follows, -1 included, so that coming back to the same cell
    // counts as a change.
    HoverRow = row;
    HoverCol = col;
    if (row < 0)
        return;
    const QString text = LV.ItemText(col, row);
    if (text.isEmpty() || col < FirstQtyCol || col > LastQtyCol || Ctl().hwndLVActive != LV.hWnd())
        return;
    // The second block of columns lies ModelCount to the right: with three models, the companion
    // of column 9 is in column 12.
    const QString companion = LV.ItemText(col + ModelCount, row);
    const QString head = Ses().ModelSel.DiffBases ? LV.ColumnText(col) : Ses().ModelSel.BasePN + LV.ColumnText(col);
    Ses().ToolTipText = head + QLatin1Char('\t') + LV.ItemText(4, row) + QLatin1Char('\t') + text + QLatin1Char('\t') +
                    companion;
    LV.DrawFocusRect(row, col);
    int left = 0, top = 0, right = 0, bottom = 0;
    LV.GetSubItemRect(row, col, LVIR_BOUNDS, left, top, right, bottom);
    const QPoint p = LV.Viewport()->mapToGlobal(QPoint(left + 20, top - 22));
    Ctl().ToolTip = std::make_unique<cToolTip>();
    Ctl().ToolTip->AddToolTip(p.x(), p.y(), LV.hWnd(), companion, true);
}

// ================================================================ class list: the kit class alone

void frmSpc::LVcls_ItemChanged(int iIndex)
{
    // Unticking rows below can raise this same event again; the flag makes such nested calls
    // return at once.
    if (ClsBusy)
        return;
    const bool changedChecked = iIndex >= 0 && iIndex < LVcls.count() && LVcls.ItemChecked(iIndex);
    const bool kitChosen = iIndex == KitClassRow && KitClassRow >= 0 && changedChecked;
    const bool classChosen = iIndex != KitClassRow && changedChecked;
    ClsBusy = true;
    bool any = false;
    for (int r = 0; r < LVcls.count(); ++r) {
        // Counting a row before it is unticked is harmless: rows are unticked only when iIndex
        // itself is ticked, so something stays ticked.
        any = any || LVcls.ItemChecked(r);
        if (kitChosen && r != KitClassRow)
            LVcls.ItemChecked(r, false);
        else if (classChosen && r == KitClassRow)
            LVcls.ItemChecked(r, false);
    }
    // The grey mark (item data) follows the class that cannot be chosen with the one ticked.
    if (kitChosen) {
        for (int r = 0; r < LVcls.count(); ++r)
            LVcls.ItemColor(r, r == KitClassRow ? 0 : Ses().Colors.Grey);
    } else if (classChosen) {
        // Only the ticked class and the kit change colour here; the other classes keep the colour
        // they had.
        LVcls.ItemColor(iIndex, 0);
        if (KitClassRow >= 0)
            LVcls.ItemColor(KitClassRow, Ses().Colors.Grey);
    }
    ClsBusy = false;
    cmdBOM->setEnabled(any);
}

// ================================================================ paging of the quantity columns

void frmSpc::FlatSB_Event(short uMsg, QWidget*& hWnd, int iType, int& currPos)
{
    Q_UNUSED(iType);
    if (hWnd != PicSB || currPos < 0 || currPos > ScrollMax || uMsg != 0)
        return;
    // The width the view gave its shown quantity columns (of the selection it shows).
    const int w = QtyColWidth;
    QTreeView* view = LV.hWnd();
    view->setUpdatesEnabled(false);
    // Ten columns are shown from the scroll position and the rest get width 0: with FirstQtyCol 8
    // and currPos 3, columns 11 to 20 stay visible.
    for (int c = FirstQtyCol; c <= LastQtyCol; ++c)
        LV.columnWidth(c, c >= FirstQtyCol + currPos && c < FirstQtyCol + currPos + 10 ? w : 0);
    view->setUpdatesEnabled(true);
    LV.Refresh();
}
