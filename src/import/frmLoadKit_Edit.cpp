// The kit loading window: editing rows in place and the type, group and class choosers.

#include "import/frmLoadKit.h"
#include "controls/ListWindow.h"

#include "controls/StatusBar.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>

namespace {

QString EditHint() { return QStringLiteral("DblClick - редактирование "); }

} // namespace

QString frmLoadKit::HintText() const { return StBar->PanelText(2); }

// Decides by column first, then by colour, then by row state. A call that gets past the first
// three returns also sets or clears the hint in status bar panel 2, so this is more than a plain
// query.
bool frmLoadKit::IsCellEditable(int Row, int Col)
{
    const bool validRow = Row >= 0 && Row < LV.count();
    if (validRow && Col == 10)
        return true;
    // A quantity that the load marked (empty, no number, not the designators' count) may be typed in.
    if (validRow && Col == 12 && LV.SubItemBackColor(Row, 12) == kQtyMark)
        return true;
    // Tests the cell's own text colour, not the row's. Columns 10 and 12 are decided above, so the
    // note of a known row can still be edited.
    if (validRow && Col >= 0 && Col < LV.ColumnsCount() && LV.SubItemForeColor(Row, Col) == kKnown)
        return false;
    bool editable = false;
    if (validRow && Col >= 3 && Col <= 9) {
        // A row bound to an existing component opens just its part number and code, through which
        // another component can be looked up. Columns 4 to 7 also need a type label, because their
        // lists and lookups are made per type.
        const bool existing = RowState(Row) == kExisting;
        const bool typed = !LV.ItemText(3, Row).isEmpty();
        switch (Col) {
        case 3: case 8: case 9: editable = !existing; break;
        case 4: case 5: editable = typed && !existing; break;
        default: editable = typed; break; // 6 and 7
        }
    }
    StBar->PanelText(2, editable ? EditHint() : QString());
    return editable;
}

// Moves within one cell just set the cursor again; the redraw, the focus rectangle and the
// editability test run when the cell changes.
void frmLoadKit::HoverCell(int Row, int Col)
{
    const bool changed = Row != m_hoverRow || Col != m_hoverCol;
    if (changed) {
        // The remembered row may be gone if the list has shrunk since the last move, hence the
        // check against the current count.
        if (m_hoverRow >= 0 && m_hoverRow < LV.count())
            LV.RedrawItem(m_hoverRow);
        LV.ClearFocusRect();
        m_hoverEditable = !m_loading && IsCellEditable(Row, Col);
        if (m_hoverEditable && !m_editing)
            LV.DrawFocusRect(Row, Col);
        m_hoverRow = Row;
        m_hoverCol = Col;
    }
    Ses().hCurCurrent = m_hoverEditable ? Ses().hCurEdit : Ses().hCurDefault;
    LV.Viewport()->setCursor(m_hoverEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void frmLoadKit::LV_MouseMove(int x, int y, int)
{
    int row = -1, col = -1;
    LV.GetItemFromPos(x, y, row, col);
    HoverCell(row, col);
}

void frmLoadKit::LV_MouseDown(int, int x, int y, int)
{
    // Commits the open edit before the cell under the mouse is judged: the commit can change which
    // cells are editable (a newly set type opens columns 4 to 7), and it resets the cursor that is
    // set below.
    if (m_editing)
        EndLVCedit(false);
    int row = -1, col = -1;
    LV.GetItemFromPos(x, y, row, col);
    m_hoverRow = row;
    m_hoverCol = col;
    m_hoverEditable = !m_loading && IsCellEditable(row, col);
    Ses().hCurCurrent = m_hoverEditable ? Ses().hCurEdit : Ses().hCurDefault;
    LV.Viewport()->setCursor(m_hoverEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void frmLoadKit::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button == 1)
        EditCell(iItem, iSubItem);
}

bool frmLoadKit::EditCell(int Row, int Col)
{
    if (m_loading)
        return false;
    // The open edit must end before m_editRow and m_editCol are overwritten, because the
    // one-argument EndLVCedit writes the typed text to the cell they name.
    if (m_editing)
        EndLVCedit(false);
    m_hoverRow = Row;
    m_hoverCol = Col;
    m_hoverEditable = IsCellEditable(Row, Col);
    if (!m_hoverEditable)
        return false;
    m_editRow = Row;
    m_editCol = Col;
    // Column 8 holds K1 of a purchased component but the unit of a material, which is no number.
    m_numKeys = (Col == 8 && LV.ItemText(1, Row).trimmed() != QLatin1String("5")) || Col == 12;
    StartLVCedit(Row, Col);
    // Still false when StartLVCedit failed to fill its editor or has none for the column.
    return m_editing;
}

// Fills one of the shared editor widgets for the column and lays it over the cell. m_editor and
// m_editing are set after the filling, so a lookup that throws leaves no edit open. m_numKeys must
// already be set by the caller; m_codeCol is set here.
void frmLoadKit::StartLVCedit(int Row, int Col)
{
    m_codeCol = false;
    try {
        LV.ClearFocusRect();
        const QRect rc = LV.SubItemRect(Row, Col);
        const QString text = LV.ItemText(Col, Row);
        m_editType = LV.ItemText(1, Row).trimmed().toInt();
        QWidget* editor = nullptr;
        int height = rc.height();
        switch (Col) {
        case 3: {
            QComboBox* cb = cbEdit[2];
            FillTypeCombo(cb);
            // Sorting breaks the link between list position and type number, so EndLVCedit finds
            // the type from the chosen text through m_types.
            cb->model()->sort(0);
            const int i = cb->findText(text);
            cb->setCurrentIndex(text.isEmpty() || i < 0 ? 0 : i);
            editor = cb;
            break;
        }
        case 4: {
            QComboBox* cb = cbEdit[2];
            mAPI::FillComboGroup(m_editType, cb, QStringLiteral("*"), false);
            cb->setCurrentIndex(cb->count() > 0 ? 0 : -1);
            editor = cb;
            break;
        }
        case 5: {
            QComboBox* cb = cbEdit[2];
            // With no group in the row, "*" is passed instead; once a class is chosen, EndLVCedit
            // fills the empty group cell from it.
            const QString group = LV.ItemText(4, Row).isEmpty() ? QStringLiteral("*") : LV.ItemText(4, Row);
            const int i = mAPI::FillComboClass(m_editType, cb, group, text, false);
            cb->setCurrentIndex(cb->count() > 0 ? i : -1);
            editor = cb;
            break;
        }
        case 6: {
            QComboBox* cb = cbEdit[0];
            mAPI::FillComboPN(m_editType, cb, LV.ItemText(4, Row), LV.ItemText(5, Row), false, false);
            // Set after the filling, so the editor opens with the cell's own text whatever the
            // list selected.
            cb->setEditText(text);
            editor = cb;
            break;
        }
        case 7: {
            int size = m_editType == 3 ? Ses().FieldSize.KodNamePKIK
                     : m_editType == 4 ? Ses().FieldSize.KodNamePKIR
                                       : Ses().FieldSize.KodNameMaterial;
            // A field size that is zero or negative falls back to 32767, the default limit of
            // QLineEdit.
            tbEdit->setMaxLength(size > 0 ? size : 32767);
            tbEdit->setText(text);
            // Switches on F1 and the text key filter in eventFilter.
            m_codeCol = true;
            editor = tbEdit;
            break;
        }
        case 8:
            tbEdit->setMaxLength(8);
            tbEdit->setText(text);
            editor = tbEdit;
            break;
        case 9:
            tbEditML->setPlainText(text);
            // Gives the multi-line description room for four rows: a cell 20 pixels high gets an
            // editor of 80.
            height *= 4;
            editor = tbEditML;
            break;
        case 12:
            tbEdit->setMaxLength(15);
            tbEdit->setText(text);
            editor = tbEdit;
            break;
        case 10:
            tbEdit->setMaxLength(50);
            tbEdit->setText(text);
            editor = tbEdit;
            break;
        default:
            return;
        }
        editor->setGeometry(rc.left(), rc.top(), rc.width(), height);
        m_editor = editor;
        m_editing = true;
        editor->show();
        editor->raise();
        editor->setFocus();
    } catch (const std::exception& e) {
        m_editing = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

QString frmLoadKit::EditorText() const
{
    if (m_editor == tbEditML)
        return tbEditML->toPlainText();
    if (m_editor == cbEdit[0])
        return cbEdit[0]->currentText();
    if (m_editor == cbEdit[2])
        return cbEdit[2]->currentText();
    return tbEdit->text();
}

void frmLoadKit::SetEditorText(const QString& Text)
{
    if (m_editor == tbEditML) {
        tbEditML->setPlainText(Text);
    } else if (m_editor == cbEdit[0]) {
        cbEdit[0]->setEditText(Text);
    } else if (m_editor == cbEdit[2]) {
        // The drop-down list takes nothing but its own entries; an unknown text leaves the
        // selection as it was.
        const int i = cbEdit[2]->findText(Text);
        if (i >= 0)
            cbEdit[2]->setCurrentIndex(i);
    } else {
        tbEdit->setText(Text);
    }
}

bool frmLoadKit::CellEmptyOrFlagged(int Row, int Col) const
{
    // A flagged cell still shows the number or code of the component the row has left, so it
    // counts as not filled in.
    return LV.ItemText(Col, Row).trimmed().isEmpty() || LV.SubItemIconIndex(Row, Col) == kFlagIcon;
}

// Columns 1 to 8 must be filled and unflagged; the description in column 9 may stay empty. The
// colour also covers cell 0, which is where RowState reads the state.
void frmLoadKit::CheckComplete(int Row)
{
    bool complete = true;
    for (int c = 1; c <= 8 && complete; ++c)
        complete = !CellEmptyOrFlagged(Row, c);
    SetRowColor(Row, 0, 9, complete ? kComplete : 0);
}

// Closes the editor and, unless cancelled, carries the new value through to the cells that depend
// on it, then recolours the row. The editing state is reset before the first return, so a
// cancelled or unchanged edit leaves no mode switched on.
void frmLoadKit::EndLVCedit(int Row, int Col, bool Cancel)
{
    QWidget* editor = m_editor;
    if (editor)
        editor->hide();
    const bool wasEditing = m_editing;
    m_editing = false;
    m_numKeys = false;
    Ses().hCurCurrent = Ses().hCurDefault;
    LV.Viewport()->setCursor(Qt::ArrowCursor);
    LV.SetFocus();
    if (Cancel || !wasEditing || !editor || Row < 0 || Row >= LV.count())
        return;
    try {
        const QString oldValue = LV.ItemText(Col, Row).trimmed();
        // The editor is hidden by now, but m_editor still points to it, which is how EditorText
        // knows which widget to read.
        QString typed = EditorText().trimmed();
        const QString newValue = mMain::NormalizeText(typed);
        // An emptied editor keeps the old text, except in column 9, where clearing is allowed. An
        // unchanged value stops here, so opening and closing a cell of an existing row does not
        // unbind it.
        if ((newValue.isEmpty() && Col != 9) || newValue == oldValue)
            return;
        // Returns before the cell is written; the quantity and its mark are left to TakeTypedQty.
        if (Col == 12) {
            TakeTypedQty(Row, newValue);
            return;
        }
        const bool wasExisting = RowState(Row) == kExisting;
        LV.ItemText(Col, Row, newValue);
        int type = LV.ItemText(1, Row).trimmed().toInt();
        bool found = false;
        ComponentInfo comp;
        switch (Col) {
        case 3: {
            const int i = m_types.indexOf(newValue);
            if (i >= 0) {
                // The position in m_types plus 3 gives the type: "PKIR" at index 1 is type 4.
                // Class ID, group and class belonged to the former type, so they are emptied,
                // which makes CheckComplete report the row incomplete.
                type = i + 3;
                LV.ItemText(1, Row, QString::number(type));
            }
            LV.ItemText(2, Row, QString());
            LV.ItemText(4, Row, QString());
            LV.ItemText(5, Row, QString());
            break;
        }
        case 4:
            LV.ItemText(2, Row, QString());
            LV.ItemText(5, Row, QString());
            break;
        case 5:
            // Done before the class ID is set, so that a class picked without a group leaves no
            // gap in columns 2, 4 and 5.
            if (LV.ItemText(4, Row).isEmpty())
                LV.ItemText(4, Row, mAPI::GetClassGroup(type, newValue));
            LV.ItemText(2, Row, QString::number(mMain::GetClassIDByName(type, newValue)));
            break;
        case 6:
        case 7: {
            comp.ComponentType = type;
            if (Col == 6)
                comp.PartNumb = newValue;
            else
                comp.KodName = newValue;
            // Searches by type and the one field just typed. A result of 0 means no such
            // component; otherwise comp supplies the cells that PutCompInfo writes below.
            const qint64 id = mSpcEdit::GetItemData(comp);
            LV.ItemCaption(Row, QString::number(id));
            found = id != 0;
            if (!found) {
                LV.SubItemIconIndex(Row, Col, -1);
                // The row was bound and now gets a new number or code, so the other of the two
                // still belongs to the former component. Example: a new part number in column 6
                // flags column 7, and CheckComplete then refuses the row until a new code is
                // typed.
                if (wasExisting)
                    LV.SubItemIconIndex(Row, Col == 6 ? 7 : 6, kFlagIcon);
            }
            break;
        }
        default:
            break; // 8, 9 and 10
        }
        // The note has no part in the row's state. Going on would let CheckComplete repaint a
        // known or existing row and lose its binding colour.
        if (Col == 10)
            return;
        if (found) {
            PutCompInfo(Row, comp);
            SetRowColor(Row, 0, 9, kExisting);
            LV.SubItemIconIndex(Row, 6, -1);
            LV.SubItemIconIndex(Row, 7, -1);
        } else {
            CheckComplete(Row);
        }
        CheckAddEnable();
        CheckApplyEnable();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

// One selected row that is neither known nor existing is enough; ApplyToSelected skips the bound
// rows by the same test.
bool frmLoadKit::CheckApplyEnable()
{
    bool on = false;
    if ((m_chosenType != 0 || !m_chosenGroup.isEmpty() || !m_chosenClass.isEmpty()) && LV.SelectedCount() > 0) {
        for (int i = 0; i < LV.count() && !on; ++i) {
            if (!LV.ItemSelected(i))
                continue;
            const int state = RowState(i);
            on = state != kKnown && state != kExisting;
        }
    }
    cmd[3]->setEnabled(on);
    return on;
}

void frmLoadKit::ApplyToSelected()
{
    if (m_loading)
        return;
    for (int i = 0; i < LV.count(); ++i) {
        if (!LV.ItemSelected(i))
            continue;
        const int state = RowState(i);
        if (state == kKnown || state == kExisting)
            continue;
        // All five cells are written from the choosers, so a chooser left blank also blanks its
        // cell.
        LV.ItemText(1, i, QString::number(m_chosenType));
        LV.ItemText(2, i, QString::number(m_chosenClassID));
        LV.ItemText(3, i, cbType->currentText());
        LV.ItemText(4, i, cbGroup->currentText());
        LV.ItemText(5, i, cbClass->currentText());
        SetRowColor(i, 0, 9, 0);
    }
    CheckAddEnable();
}

void frmLoadKit::cbType_Click()
{
    if (cbType->currentIndex() < 0)
        return;
    // Relies on the list order matching the type numbers: index 0 is type 3, index 2 is type 5.
    // This combo must therefore not be sorted like the one in StartLVCedit.
    m_chosenType = cbType->currentIndex() + 3;
    CheckApplyEnable();
    // Picking the same type again keeps the chosen group and class.
    if (m_chosenType == m_groupListType)
        return;
    try {
        mAPI::FillComboGroup(m_chosenType, cbGroup, QStringLiteral("*"), false);
        // Recorded after the filling succeeded, so a failed lookup is tried again at the next
        // pick.
        m_groupListType = m_chosenType;
        // The group and class of another type mean nothing for this one.
        cbGroup->setCurrentIndex(-1);
        cbClass->clear();
        m_chosenGroup.clear();
        m_classListGroup.clear();
        // Forces a refill at the next group pick, even if the new type has a group of the same
        // name as the one last listed.
        m_classListFilled = false;
        m_chosenClass.clear();
        m_chosenClassID = 0;
        CheckApplyEnable();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

void frmLoadKit::cbGroup_Click()
{
    m_chosenGroup = cbGroup->currentText();
    CheckApplyEnable();
    // The flag is needed besides the name: after a reset m_classListGroup is empty and would equal
    // an empty chosen group, though no list has been filled.
    if (m_classListFilled && m_chosenGroup == m_classListGroup)
        return;
    try {
        mAPI::FillComboClass(m_chosenType, cbClass, m_chosenGroup, QStringLiteral("*"), false);
        m_classListGroup = m_chosenGroup;
        m_classListFilled = true;
        cbClass->setCurrentIndex(-1);
        m_chosenClass.clear();
        m_chosenClassID = 0;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

void frmLoadKit::cbClass_Click()
{
    m_chosenClass = cbClass->currentText();
    if (m_chosenClass.isEmpty())
        return;
    try {
        // Looked up by type and name now, so ApplyToSelected can write the ID without a lookup per
        // row.
        m_chosenClassID = mMain::GetClassIDByName(m_chosenType, m_chosenClass);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
    CheckApplyEnable();
}

// Stores views, not copies: Comp and the text behind ClassID must outlive the use of Cells.
// Elements other than 2 and 4 to 9 are left untouched.
void frmLoadKit::CompCells(const ComponentInfo& Comp, QStringView ClassID, std::span<QStringView, 16> Cells)
{
    Cells[2] = ClassID;
    Cells[4] = Comp.Group;
    Cells[5] = Comp.Class;
    Cells[6] = Comp.PartNumb;
    Cells[7] = Comp.KodName;
    Cells[8] = Comp.Format;
    Cells[9] = Comp.Descript;
}

void frmLoadKit::PutCompInfo(int Row, const ComponentInfo& Comp)
{
    // Must be a named variable; a view of a temporary string would dangle before the loop reads
    // it.
    const QString classID = QString::number(Comp.ClassID);
    std::array<QStringView, 16> cells;
    CompCells(Comp, classID, cells);
    // The same columns that CompCells fills. Type and type label (1 and 3) are left out, so the
    // row keeps its own.
    for (int col : {2, 4, 5, 6, 7, 8, 9})
        LV.ItemText(col, Row, cells[size_t(col)].toString());
}

bool frmLoadKit::eventFilter(QObject* watched, QEvent* e)
{
    // An editable combo box receives its keys in its inner line edit, so that widget has to be
    // recognised as well.
    const bool ofEditor = watched == m_editor || (m_editor == cbEdit[0] && watched == cbEdit[0]->lineEdit());
    if (m_editing && ofEditor && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
            return true;
        if (watched == tbEdit) {
            if (k->key() == Qt::Key_F1 && m_codeCol) {
                try {
                    tbEdit->setText(mMain::MakeUniqueKN(m_editType, tbEdit->text()));
                } catch (const std::exception& ex) {
                    ui::MsgBox(mMain::ErrDescription(ex), ui::vbCritical);
                }
                // F1 is consumed even when making the code failed, so it goes no further.
                return true;
            }
            const int ascii = mMain::KeyAsciiOf(*k);
            // Codes below 32 are control keys such as Backspace (8) and pass unfiltered. With
            // neither m_numKeys nor m_codeCol set, as for the note, keep stays equal to the typed
            // character.
            if (ascii >= 32) {
                int keep = ascii;
                if (m_numKeys)
                    keep = mMain::FilterNumKeyIn(*tbEdit, ascii, true);
                else if (m_codeCol)
                    keep = mMain::FilterTextKey(ascii, false, false, false);
                if (ListWindow::TypeFiltered(tbEdit, ascii, keep))
                    return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}
