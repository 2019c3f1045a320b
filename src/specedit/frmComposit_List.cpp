// The composition window's list: its keys, the right-button menu, cell tracking with its hints,
// the in-place editors with their key filters and the hand-over of an edited value to the commit
// routines, the walk by middle click, the drag start and the paste of a drop.

#include "specedit/frmComposit.h"

#include "controls/mClipBoard.h"
#include "controls/mImageLists.h"
#include "startup/Services.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Virtual-key codes as Windows numbers them; the letters equal their upper-case ASCII codes, so
// vkA is 0x41, 'A'.
enum : int {
    vkInsert = 0x2D, vkDelete = 0x2E,
    vkA = 0x41, vkC = 0x43, vkF = 0x46, vkI = 0x49, vkK = 0x4B, vkM = 0x4D, vkR = 0x52, vkT = 0x54,
    vkF3 = 0x72, vkF4 = 0x73, vkF6 = 0x75, vkF7 = 0x76, vkF8 = 0x77, vkF9 = 0x78,
    vkReturn = 0x0D, vkEscape = 0x1B,
};
// Bits of the Shift argument, so Ctrl+Shift arrives as 3. A test with & accepts further modifiers,
// while == kCtrl demands Ctrl without Shift.
constexpr int kShift = 1, kCtrl = 2;
// A row colour doubles as state here: LV_KeyDown ignores T on a row painted kPendingBack, so this
// value has to stay equal to the one the rows are painted with.
constexpr int kPendingBack = RGB(232, 238, 242);
constexpr int kTechRow = RGB(248, 247, 227);
// A drop-down's list is this high.
constexpr int kDropHeight = 300;

bool TechRights() { return rights::EditsTechData(Ses().UserRights); }

// The list's pointer: the hand over an editable cell. The cursors are made when the main window
// loads; without it the list keeps the pointer it has.
void SetListCursor(cListView& LV, bool Edit)
{
    if (!Svc().MainWindowLoaded() || !LV.Viewport())
        return;
    Ses().hCurCurrent = Edit ? Ses().hCurEdit : Ses().hCurDefault;
    LV.Viewport()->setCursor(Ses().hCurCurrent);
}

} // namespace

// ================================================================ mouse

void frmComposit::LV_Click(int Item, int SubItem, int Button)
{
    if (LV.count() == 0)
        return;
    // Registering the list and dropping a pending drag happen for any button; what follows the
    // button test is for the right one (2).
    Ctl().hwndLVActive = LV.hWnd();
    mMain::CancelDrag();
    Ctl().LVActive = &LV;
    if (Button != 2)
        return;
    // The menu context is program-wide, so what an earlier click left is wiped before
    // SetRowDocContext may fill it again for a single selected row clicked in column 11.
    Ses().MenuSource = 0;
    Ses().DocFolder.clear();
    Ses().DocGroup.clear();
    const bool one = LV.SelectedCount() == 1;
    const int row = one ? SelectedRow() : -1;
    if (one && row >= 0 && SubItem == 11)
        mSpcEdit::SetRowDocContext(LV, Item >= 0 ? Item : row);
    Ctl().CellText = Item >= 0 && SubItem >= 0 ? LV.SubItemCaption(Item, SubItem) : QString();
    if (one && Item >= 0) {
        // The two column indexes swap with the row type: types 0 to 2 give ColIndPN 6 and ColIndKN
        // 7, while a type 4 row gives 7 and 6. They must be set before PopupListMenu receives the
        // list.
        const bool own = RowType(Item) >= 0 && RowType(Item) <= 2;
        LV.ColIndPN(own ? 6 : 7);
        LV.ColIndKN(own ? 7 : 6);
    }
    try {
        Svc().PopupListMenu(LV);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:LV_Click"));
    }
}

void frmComposit::LV_DblClick(int Item, int SubItem, int Button)
{
    if (Button != 1 || LV.count() == 0 || Item < 0 || SubItem < 0)
        return;
    try {
        // Tested ahead of m_cellEditable, so the ".." row leads back even from a cell that cannot
        // be edited.
        if (LV.ItemIconIndex(Item) == mSpcEdit::kIconBack) {
            NavigateToRow(Item);
            return;
        }
        if (!m_cellEditable)
            return;
        // EndLVCedit reads these two fields, so an edit still open has to be ended before they
        // change; LV_MouseDown does that on the press.
        m_editRow = Item;
        m_editCol = SubItem;
        const int type = RowType(Item);
        // In a kit this test fails, and column 8 of a type 4 row goes on to the last branch, where
        // it is edited as an amount if the list permits editing.
        if (type == 4 && SubItem == 8 && !Ctx.Spc.IsKit) {
            mSpcEdit::ToggleRefDesRows(Item, SubItem, LV, Ctx.Spc);
        } else if (type > 2 && SubItem == 7) {
            Svc().ReplaceSpcPartMnf(Ctx, Item, SubItem, LV);
        } else if (LV.PossibleEdit()) {
            // The right is checked for the item the window shows, not for the clicked row; an
            // empty text means the edit may start.
            const QString refusal = mSpcEdit::CheckSignRights(m_shownID);
            if (!refusal.isEmpty()) {
                ui::MsgBox(refusal, ui::vbInformation);
                return;
            }
            // Set before the editor opens, because Editor_KeyPress passes them on with each typed
            // key. All four are assigned, so nothing is left from the previous cell: column 8
            // gives amount with decimals in a type 5 row, amount without them in type 4.
            m_fltPoz = SubItem == 4;
            m_fltRefDes = SubItem == 9;
            m_fltDecimal = type == 7 || type == 5;
            m_fltAmount = SubItem == 8;
            BeginLVCedit(Item, SubItem);
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:LV_DblClick"));
    }
}

void frmComposit::LV_MouseDown(int Button, int, int, int)
{
    // Comes before the guards, so a press in the list hands over the edited value even when no
    // cell is under the mouse.
    EndLVCedit(false);
    if (LV.count() == 0 || m_cellRow < 0 || m_cellCol < 0)
        return;
    if (m_cellEditable)
        SetListCursor(LV, true);
    if (Button != 4 || LV.SelectedCount() != 1)
        return;
    // The middle button walks into the selected row, wherever the mouse is.
    const int row = SelectedRow();
    // A row with a blank column 1 is not walked into; F4 applies the same test.
    if (row >= 0 && !LV.ItemText(1, row).trimmed().isEmpty())
        NavigateToRow(row);
}

void frmComposit::LV_MouseMove(int, int, int)
{
    // Relies on the flag that LV_NewCell stored for the cell, so a mouse move needs no lookup of
    // its own.
    SetListCursor(LV, m_cellEditable);
}

void frmComposit::LV_NewCell(int Item, int SubItem, bool Editable, int OldItem)
{
    // The row being left is repainted before the focus rectangle is set for the new cell; -1 means
    // there was no such row.
    if (OldItem != -1)
        LV.RedrawItem(OldItem);
    if (Editable)
        LV.DrawFocusRect(Item, SubItem);
    else
        LV.ClearFocusRect();
    // The double click, press and move handlers work from these three fields; a negative row or
    // column makes LV_MouseDown stop after ending the edit.
    m_cellRow = Item;
    m_cellCol = SubItem;
    m_cellEditable = Editable;

    StBarLV->PanelText(8, Editable ? mSpcEdit::CellHint(LV, Item, SubItem) : QString());
}

void frmComposit::LV_ItemChanged(int Item)
{
    // With the panel closed (height 0) nothing is loaded; unforced, so the same item is not drawn
    // again.
    if (m_panelHeight != 0)
        ShowItemInfo(Item, false);
}

// ================================================================ keys

void frmComposit::LV_KeyDown(int KeyCode, int Shift)
{
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    const int n = LV.SelectedCount();
    const int row = SelectedRow();
    // Both conditions count: row commands below index the list with row, which is negative when
    // there is no selected row.
    const bool one = n == 1 && row >= 0;
    const qint64 id = RowID(row);
    const int type = RowType(row);
    // Ctrl "held": the program-wide flag of the key tracker, or the key's own state when the tracker
    // is off (users without rights have none).
    const bool ctrlHeld = Ses().CtrlDown || (Shift & kCtrl) != 0;
    // Taken from the key event alone. C and F use this one, while Insert, A and M also accept the
    // tracker's flag through ctrlHeld.
    const bool ctrl = (Shift & kCtrl) != 0;
    const bool shift = (Shift & kShift) != 0;
    const int view = LV.CurrDataType();
    try {
        switch (KeyCode) {
        case vkEscape: // Esc closes the window when no edit is open
            if (Shift == 0 && !m_editing)
                close();
            return;
        case vkInsert:
            if (ctrlHeld) {
                mClipBoard::LVSelectToClipBoard(LV);
                LV.SetFocus();
            }
            break;
        case vkDelete:
            // The rolled-up view 40 is left out, so Delete works on the lines of views 1 and 7.
            if (LV.PossibleEdit() && (view == 7 || view == 1))
                Svc().DeleteSpcRecords(Ctx, LV);
            break;
        case vkA:
            if (ctrlHeld)
                LV.SelectAll(true);
            break;
        case vkC:
            if (ctrl) // the rows' text for other programs beside the program's own copy
                mClipBoard::LVSelectTextToClipBoard(LV);
            if (ctrl && one) {
                // All ids are cleared first, so just one describes the copied row: id 57 of type 1
                // gives ItemID 57 and D28ID 0, of type 4 the reverse. With several rows selected
                // CopyMI keeps its former content.
                Ses().CopyMI.CompID = 0;
                Ses().CopyMI.ItemID = 0;
                Ses().CopyMI.D28ID = 0;
                Ses().CopyMI.ComponentType = type;
                if (type >= 0 && type <= 2)
                    Ses().CopyMI.ItemID = id;
                else
                    Ses().CopyMI.D28ID = id;
            }
            break;
        case vkF:
            if (ctrl && one && id != 0)
                Svc().FindUse(type, id, false);
            break;
        case vkI:
            // The panel toggles between heights 0 and 150. Form_Resize must run before
            // ShowItemInfo so that the item is drawn for the new height, and the draw is forced
            // because the old drawing has just been cleared.
            ClearDrawing();
            if (m_panelHeight == kInfoHeight) {
                m_panelHeight = 0;
                cmdThumb->hide();
            } else {
                m_panelHeight = kInfoHeight;
            }
            Form_Resize();
            if (m_panelHeight != 0 && one)
                ShowItemInfo(row, true);
            break;
        case vkK:
            // Exactly Ctrl, in view 1, on a single type 1 row whose column 3 reads "_Kit". The
            // list is refilled only when AddKitToSpc reports success.
            if (Shift == kCtrl && LV.PossibleEdit() && view == 1 && one && type == 1
                && LV.ItemText(3, row) == QLatin1String("_Kit")) {
                if (Svc().AddKitToSpc(Ctx, id))
                    FillLV();
            }
            break;
        case vkM: {
            if (!ctrlHeld || !LV.PossibleEdit() || row < 0)
                break;
            // The row's paint decides here: a type 4 row is skipped when column 7 has the
            // kRefDesColor background or the row shows the required-cell icon.
            if (type != 4 || LV.SubItemBackColor(row, 7) == mSpcEdit::kRefDesColor
                || LV.ItemIconIndex(row) == mImageList::IconRequiredCell)
                break;
            AssmCalls::SetWindowToFront(this);
            Svc().MultyInsertPKIR(Ctx, id);
            break;
        }
        case vkR:
            FillLV();
            break;
        case vkT:
            // Any modifier besides Shift blocks T: Ctrl+Shift is 3, and 3 without the Shift bit
            // leaves 2.
            if ((Shift & ~kShift) != 0 || !one || LV.ItemBackColor(row) == kPendingBack)
                break;
            if (type == 1 && shift) {
                // The rights test is nested, so Shift+T without the right does nothing instead of
                // falling through to OpenAssmTree.
                if (TechRights())
                    Svc().SetTechData(id);
            } else if (type == 1) {
                if (QWidget* w = Svc().OpenAssmTree(id))
                    AssmCalls::SetWindowToFront(w);
            } else if ((type == 5 || type == 7) && shift && TechRights()) {
                // On a result of 1 the row alone is recoloured and redrawn, which spares a refill
                // of the list.
                if (Svc().SetTechDataSpcMC(Ctx, id, LV.ItemText(10, row)) == 1) {
                    LV.ItemBackColor(row, kTechRow);
                    LV.RedrawItem(row);
                }
            }
            break;
        case vkF3:
            if (one)
                mSpcEdit::OpenRowDocument(LV, row);
            break;
        case vkF4:
            if (one && !LV.ItemText(1, row).trimmed().isEmpty())
                NavigateToRow(row);
            break;
        case vkF6:
            if (one && type == 1)
                Svc().GenerateVP(id);
            break;
        case vkF7:
            if (shift && one && type == 1)
                Svc().AssmNormSpec(id);
            break;
        case vkF8:
            if (shift && one && type == 1)
                Svc().AssmTree(id);
            break;
        case vkF9:
            if (shift && one && type == 1)
                Svc().NormTree(id, {});
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:LV_KeyDown"));
    }
}

// ================================================================ in-place editors

mSpcEdit::CellEditors frmComposit::Editors() const
{
    // Filled by position, so this order must follow the fields of CellEditors.
    return {tbEdit, tbEditML, cbEdit0, cbEdit2};
}

// CommonCellEditor proposes an editor for the cell, and columns 5 and 6 replace it with a freshly
// filled combo box. The edit fields are set last: with no editor, or after an exception, m_editing
// stays false and EndLVCedit has nothing to do.
void frmComposit::BeginLVCedit(int Row, int Col)
{
    try {
        const QRect cell = LV.SubItemRect(Row, Col);
        const int type = RowType(Row);
        const QString text = LV.SubItemCaption(Row, Col);
        const mSpcEdit::CellEditors editors = Editors();
        int height = cell.height();
        QWidget* editor =
            mSpcEdit::CommonCellEditor(Ctx, editors, Col, type, text, cell.height(), kDropHeight, height);
        switch (Col) {
        case 5:
            mAPI::FillComboDistinct(cbEdit0, QStringLiteral("DSI"), QStringLiteral("Form"), QStringLiteral("*"), false,
                                    false);
            editor = cbEdit0;
            height = kDropHeight;
            break;
        case 6:
            // The choices depend on the text in column 3 of the same row.
            mAPI::FillComboPN(1, cbEdit2, QString(), LV.ItemText(3, Row), false, false, QString());
            editor = cbEdit2;
            break;
        default:
            break;
        }
        if (!editor)
            return;
        mSpcEdit::ShowCellEditor(editors, editor, cell, height, text);
        m_editRow = Row;
        m_editCol = Col;
        m_editCtl = editor;
        m_editing = true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e));
    }
}

void frmComposit::EndLVCedit(bool Cancel)
{
    if (!m_editing)
        return;
    // The state is cleared before EndCellEditor runs, so a nested call returns at the guard and
    // the value is handed over once. m_editRow and m_editCol keep their values.
    QWidget* editor = m_editCtl;
    m_editing = false;
    m_editCtl = nullptr;
    try {
        mSpcEdit::EndCellEditor(Ctx, LV, editor, m_editRow, m_editCol, Cancel);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:EndLVCedit"));
    }
}

int frmComposit::FilterPozKey(int KeyAscii) const
{
    // Whether a key is kept depends on the cursor position. QComboBox::lineEdit() is null for a
    // combo box that is not editable, so cbEdit0 has to stay editable.
    return mSpcEdit::FilterPozKey(KeyAscii, cbEdit0->lineEdit()->cursorPosition());
}

bool frmComposit::Editor_KeyDown(QWidget* Editor, int KeyCode)
{
    // The shared routine closes the editor through this callback, which keeps m_editing and
    // m_editCtl in step.
    return mSpcEdit::CellEditorKeyDown(Editors(), Editor, KeyCode, [this](bool Cancel) { EndLVCedit(Cancel); });
}

int frmComposit::Editor_KeyPress(QWidget* Editor, int KeyAscii)
{
    return mSpcEdit::CellEditorKeyPress(Editors(), Editor, KeyAscii,
                                        {m_fltPoz, m_fltRefDes, m_fltAmount, m_fltDecimal},
                                        [this](bool Cancel) { EndLVCedit(Cancel); });
}

bool frmComposit::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, e);
    QWidget* w = qobject_cast<QWidget*>(watched);
    // Without an open edit the key goes on to the watched widget untouched.
    if (!w || !m_editing)
        return false;
    // A true result makes Qt drop the key before the editor sees it.
    return mSpcEdit::RouteCellEditorKey(
        Editors(), w, *static_cast<QKeyEvent*>(e), [this](QWidget* ed, int k) { return Editor_KeyDown(ed, k); },
        [this](QWidget* ed, int a) { return Editor_KeyPress(ed, a); },
        [this](bool back) {
            // Tab starts from the cell in m_editRow and m_editCol; back chooses the direction, and
            // the open edit ends through EndLVCedit.
            mSpcEdit::TabToNextCell(LV, m_editRow, m_editCol, back, [this](bool Cancel) { EndLVCedit(Cancel); });
        });
}

// ================================================================ drag and drop

void frmComposit::LV_DragBegin(int Item, int, int Button)
{
    mSpcEdit::BeginListDrag(LV, Item, Button, m_editing, Ctx.Spc.IsKit);
}

void frmComposit::LV_PasteComp()
{
    mSpcEdit::PasteIntoList(Ctx, LV);
}
