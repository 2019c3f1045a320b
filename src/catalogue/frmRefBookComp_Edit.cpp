// The components window: keys and mouse of the list, new, pasted and deleted rows, and the
// in-place editing of cells with the insert of a completed new row and the change of a stored row.
//
// Writes follow one pattern: questions first, then one short transaction that re-reads the row,
// writes it with its journal row and commits; no box is shown while the transaction is open.

#include "catalogue/frmRefBookComp.h"

#include "catalogue/CatalogueInternal.h"

#include "controls/CellEditor.h"
#include "controls/mClipBoard.h"
#include "import/mImport.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "technology/frmChangeBaseMU.h"
#include "technology/mTechnolog.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

using namespace catalogue_internal;

namespace {

// An application error of this window (number 100 refusals, 101 another ID).
[[noreturn]] void Raise(int Number, const QString& Text) { throw osl::Error(Number, Text); }

// The shapes the technologist's data knows; 0 for any other text.
qint64 GeomID(const QString& Shape) { return mTechnolog::GetGeomID(Shape); }

QString MUGroup(const QString& MU) { return mSpcEdit::GetMUGroup(MU); }

// The base-unit change of the technology subsystem rescales every line of the material and stores
// the unit with its journal row; true when the user confirmed it and it was committed.
bool ChangeMaterialMU(const QString& OldMU, const QString& NewMU, const mLog::ItemLogRec& Log)
{
    // LV_DragBegin tests this flag and drops a drag start that finds it set, so no row drag begins
    // from the list while the unit dialog is open.
    Ses().ModalOpen = true;
    const QString tag = mTechnolog::ChangeBaseMU(Log.ItemID, Log.ItemPN, Log.ItemKN, OldMU, NewMU);
    Ses().ModalOpen = false;
    return tag == QLatin1String("1");
}

bool HasSpcLines(qint64 AssmID) { return !mSpcEdit::IsSpcEmpty(AssmID, 1); }

// Accepts a comma or a point as the decimal sign: "1,5" becomes "1.5" and passes, "0,5" is a
// number but below 1, and an empty or non-numeric text fails the conversion. All of these failures
// give the same false, so callers cannot tell them apart.
bool IsNumberAtLeast1(const QString& Text)
{
    QString t = Text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v >= 1;
}

} // namespace

// Runs inside the caller's open transaction and opens none of its own, so the renamed row is
// committed or rolled back together with the item's part number. The default row is recognised by
// the system manufacturer, the system supplier, PartSupp '<>' and a PartMnf equal to the old part
// number.
void catalogue_internal::RenameDefaultD28Row(int Type, qint64 ItemID, const QString& OldPN, const QString& NewPN)
{
    const QString table = mD28::TableOfType(Type);
    if (table.isEmpty() || Type == 7)
        return;
    // When only the letter case changes, a database that compares text without case would find the
    // row itself as its own clash, so the search is skipped and the update goes ahead.
    if (NewPN.compare(OldPN, Qt::CaseInsensitive) != 0) {
        dao::Recordset clash = Db().OpenRecordset(
            QStringLiteral("SELECT TOP 1 ID FROM %1 WHERE PKIID = ? AND MnfID = ? AND PartMnf = ? AND SuppID = ? "
                           "AND PartSupp = '<>'").arg(table),
            {ItemID, Ses().SysMnfID, NewPN, Ses().SysSuppID});
        // If the new number is already present for this item, the old default row stays as it is.
        // This is no error: the caller goes on and commits the item's own rename.
        if (!clash.Eof())
            return;
    }
    Db().Execute(QStringLiteral("UPDATE %1 SET PartMnf = ? WHERE PKIID = ? AND MnfID = ? AND PartMnf = ? AND "
                                 "SuppID = ? AND PartSupp = '<>'").arg(table),
                  {NewPN, ItemID, Ses().SysMnfID, OldPN, Ses().SysSuppID});
}

// ---------------------------------------------------------------- keys and mouse

void frmRefBookComp::LV_KeyDown(int KeyCode, int Shift)
{
    if (m_type < 0)
        return;
    // Shift is a bit mask: bit 2 stands for Ctrl and bit 1 for the Shift key, which the T command
    // tests further down.
    const bool ctrl = (Shift & 2) != 0;
    const bool one = LV.SelectedCount() == 1;
    const int sel = LV.GetSelectedItem();
    switch (KeyCode) {
    case kVkDelete:
        if (m_editable)
            DeleteItem();
        break;
    case Qt::Key_A:
        if (Ses().CtrlDown || ctrl)
            LV.SelectAll(true);
        break;
    case Qt::Key_C:
        if (ctrl) // the rows' text for other programs beside the program's own copy
            mClipBoard::LVSelectTextToClipBoard(LV);
        // The program's own copy needs exactly one selected row, while the text copy above takes
        // any selection. The record is reset first so that no field of an earlier copy survives
        // beside the new type and ID.
        if (ctrl && one) {
            Ses().CopyMI = FCDRec();
            Ses().CopyMI.ComponentType = m_type;
            Ses().CopyMI.ItemID = IdOf(LV.ItemCaption(sel));
        }
        break;
    case Qt::Key_F:
        if (ctrl && one) {
            Ses().FCD.CompID = IdOf(LV.ItemCaption(sel));
            // A row made by NewRecord has the caption "0" until it is stored, so there is nothing
            // to search for. A pasted row carries its source's ID, so the search there finds the
            // uses of the source.
            if (Ses().FCD.CompID != 0)
                Svc().FindUse(LV.ItemText(1, sel).toInt(), Ses().FCD.CompID, true);
        }
        break;
    case Qt::Key_N:
        if (m_editable) {
            if (ctrl)
                NewRecord();
            else
                SetIspNameNote();
        }
        break;
    case Qt::Key_R:
        FillLV(0);
        break;
    case Qt::Key_I:
        ToggleInfoStrip();
        break;
    case kVkF4:
        if (one && (m_type == 1 || m_type == 2))
            Svc().ShowComposit(IdOf(LV.ItemCaption(sel)), LV.ItemText(4, sel), LV.ItemText(5, sel), m_type);
        break;
    case kVkF5:
        if (ctrl)
            NormalizeAllPN();
        break;
    case kVkF3:
        // OpenDocumentFile is given just the path, so root, folder and group are placed in the
        // session before the call. An assembly drawing on tab 0 is filed under the group "Сборка";
        // other documents and items use the window's current group.
        if (one && IsDsiTab()) {
            Ses().OpenPath = LV.ItemText(10, sel).trimmed();
            if (!Ses().OpenPath.isEmpty()) {
                Ses().DocRoot = Ses().DocRootDSI;
                Ses().DocFolder = Ses().DocFolders.KD;
                Ses().DocGroup = m_type == 0 && LV.ItemText(3, sel) == QStringLiteral("Сборочный чертеж")
                                 ? QStringLiteral("Сборка") : m_group;
                mMain::OpenDocumentFile(Ses().OpenPath);
            }
        }
        break;
    case Qt::Key_T:
        // The caption of an unsaved row is 0 or the ID of the row it was pasted from, so the tree
        // or the technology data would open for nothing or for the wrong assembly. The row colour
        // is what tells such rows apart.
        if (one && m_type == 1 && LV.ItemColor(sel) != Ses().Colors.NewRowMark) {
            const qint64 id = IdOf(LV.ItemCaption(sel));
            if ((Shift & 1) == 0)
                Svc().OpenAssmTree(id); // it becomes the window to bring forward
            else if (rights::EditsTechData(Ses().UserRights))
                Svc().SetTechData(id);
        }
        break;
    default:
        break;
    }
}

void frmRefBookComp::LV_ColumnClick(int Column)
{
    if ((Column != 4 && Column != 5) || LV.count() == 0)
        return;
    // The header icon itself holds the sort direction. A first click finds no 24, sets 24 and
    // sorts with the flag false; the next finds 24, sets 25 and sorts with it true; a third
    // returns to 24.
    const bool descending = LV.ColumnIcon(Column) == 24;
    LV.ColumnIcon(Column, descending ? 25 : 24);
    mMain::SortLV(LV, Column, descending, 4);
}

void frmRefBookComp::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    // Rows may have been removed since the cursor left the old one, so its index is checked
    // against the present count before the redraw.
    if (oldItem >= 0 && oldItem < LV.count())
        LV.RedrawItem(oldItem);
    // The position kept here is where NewRecord and LV_PasteComp put their rows and what the
    // middle button in LV_MouseDown acts on; the green flag is what UpdateHint reads.
    m_curRow = iItem;
    m_curCol = iSubItem;
    m_curGreen = flEnable;
    SetListCursor(LV, flEnable, iItem, iSubItem);
    UpdateHint();
}

void frmRefBookComp::UpdateHint()
{
    // The hint stays empty while an editor is open or when the user may not edit, and setting the
    // empty text clears what stood there before. It is rebuilt on a cell change and when an edit
    // starts or ends.
    QString hint;
    if (m_editable && !m_editing) {
        hint = QStringLiteral("Ctrl+N - новая запись");
        if (m_curGreen)
            hint = QStringLiteral("DblClick - редактирование, ") + hint;
    }
    HintPanel->setText(hint);
}

void frmRefBookComp::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button != 1 || iItem < 0 || iItem >= LV.count() || iSubItem < 0)
        return;
    // Only a green cell opens an editor.
    if (LV.SubItemForeColor(iItem, iSubItem) != kGreen)
        return;
    // This column is finished here for all users: an administrator gets the chooser and its result
    // is put in the cell, and for others the double click has no effect.
    if (IsDsiTab() && iSubItem == 11) {
        // The external code is chosen from the free codes, never typed.
        if (rights::IsAdmin(Ses().UserRights))
            LV.ItemText(11, iItem, mImport::AddExtID(2, IdOf(LV.ItemCaption(iItem)), LV.ItemText(11, iItem)));
        return;
    }
    // StartLVCedit does not test m_editable itself. The cell's colour is therefore the permission
    // for a double click, and code that paints a cell green or grey decides whether it can be
    // changed.
    StartLVCedit(iItem, iSubItem);
}

void frmRefBookComp::LV_MouseDown(int Button, int, int, int)
{
    // A click outside the editor accepts the edit rather than dropping it. The commit may remove
    // rows or refill the list, which is why the row count and current row are tested after it and
    // not before.
    if (m_editing)
        EndLVCedit(false);
    // The middle button opens the composition of the item under the current cell.
    if (Button != 4 || LV.count() == 0 || m_curRow < 0 || m_curRow >= LV.count() || (m_type != 1 && m_type != 2))
        return;
    if (LV.SelectedCount() != 1 || LV.GetSelectedItem() != m_curRow)
        return;
    const int r = m_curRow;
    if (QWidget* w = Svc().ShowComposit(IdOf(LV.ItemCaption(r)), LV.ItemText(4, r), LV.ItemText(5, r), m_type))
        AssmCalls::SetWindowToFront(w);
}

void frmRefBookComp::LV_DragBegin(int iItem, int, int Button)
{
    // EndLVCedit leaves this flag set, and so does the stale-row box of StartLVCedit. The next
    // drag start is used up to clear it, so the same mouse press that closed an editor does not
    // also begin dragging a row; the drag after that works as usual.
    if (Ses().ModalOpen) {
        Ses().ModalOpen = false;
        return;
    }
    // A row without an ID, or a pasted one that still bears its source's ID under the change icon,
    // is no stored item and cannot be dragged. The row buffer holds one row, hence the single
    // selection.
    if (iItem < 0 || IdOf(LV.ItemCaption(iItem)) <= 0 || LV.ItemIconIndex(iItem) == kImgChange ||
        LV.SelectedCount() != 1 || Button != 1 || m_editing)
        return;
    CopyRowToBuffer(iItem);
    Ses().DragFromList = true;
    Ses().RefBookDrag = true;
    Ses().hwndDragSource = LV.hWnd();
    HintPanel->clear();
}

void frmRefBookComp::LV_PasteComp()
{
    const int row = m_curRow >= 0 ? m_curRow : LV.count();
    PasteRow(row);
    // Without the right to edit, PasteRow adds nothing, and for an empty list row then equals the
    // count. The test keeps the selection inside the list.
    if (row < LV.count())
        LV.SetSelectedItem(row, true);
}

// ---------------------------------------------------------------- rows

void frmRefBookComp::NewRecord()
{
    // Nothing is written to the database here. The row lives in the list alone until EndLVCedit
    // finds that no cell in columns 2 to 6 is still marked, and then InsertUnsavedRow stores it.
    if (!m_editable || m_type < 0)
        return;
    const int row = (m_curRow >= 0 && m_curRow < LV.count()) ? m_curRow : LV.count();
    auto filterValue = [this](int i) {
        QComboBox* cb = cbFilter[size_t(i)];
        const QString t = cb->currentText().trimmed();
        // A picked first entry does not count; a typed class text does.
        if (i == 2 && cb->currentIndex() <= 0)
            return QString();
        if (t == QLatin1String("*") || t == QLatin1String("<>"))
            return QString();
        return t;
    };
    // Combo 2 supplies the author on the first three tabs and the class group on the others; combo
    // 3 supplies the class. A row created under active filters thus starts with the values that
    // keep it visible under them.
    QString G = filterValue(2);
    const QString C = filterValue(3);
    const int r = LV.AddItem(QStringLiteral("0"), row, kImgRequired, 0, Ses().Colors.NewRowMark, kNewBack, kGreen);
    // Grey cells do not open on a double click.
    for (int c : {0, 1, 10})
        LV.SubItemForeColor(r, c, kGrey);
    LV.ItemText(1, r, QString::number(m_type));
    // The icon is state as well as a hint to the user: the insert waits while a cell in columns 2
    // to 6 shows kImgRequired. A cell that gets its value here must therefore not get the icon, or
    // the row could not be stored until it was edited once more.
    LV.SubItemIconIndex(r, 4, kImgRequired);
    if (C.isEmpty())
        LV.SubItemIconIndex(r, 3, kImgRequired);
    else
        LV.ItemText(3, r, C);
    if (IsDsiTab()) {
        LV.ItemText(2, r, G.isEmpty() ? Ses().UserName : G);
        // A document's name defaults to its class, so with the class filter set neither needs
        // typing and the part number is the one required cell left. Choosing the class later in
        // EndLVCedit gives the same default.
        if (m_type == 0 && !C.isEmpty())
            LV.ItemText(5, r, C);
        else
            LV.SubItemIconIndex(r, 5, kImgRequired);
        LV.ItemText(11, r, QStringLiteral("<>"));
        LV.ItemText(9, r, QStringLiteral("0"));
    } else {
        // A material has no default unit and must be given one. For the two purchased types column
        // 6 is stored as K1, which starts at 1, the smallest value IsNumberAtLeast1 accepts.
        if (m_type == 5)
            LV.SubItemIconIndex(r, 6, kImgRequired);
        else
            LV.ItemText(6, r, QStringLiteral("1"));
        // With a class but no group in the filters, the group is looked up from the class, so
        // column 2 is filled and not marked. With neither, choosing a class later fills both
        // columns.
        if (G.isEmpty() && !C.isEmpty())
            G = mAPI::GetClassGroup(m_type, C);
        if (G.isEmpty())
            LV.SubItemIconIndex(r, 2, kImgRequired);
        else
            LV.ItemText(2, r, G);
        LV.SubItemIconIndex(r, 5, kImgRequired);
    }
    LV.RedrawItem(r);
}

void frmRefBookComp::CopyRowToBuffer(int Row)
{
    // The buffer is indexed by column number, and the ID is kept apart in m_sourceID. PasteRow
    // works from these copies, so it still has its values after the list is refilled or the source
    // row is gone.
    for (int c = 1; c <= 12; ++c)
        m_rowBuffer[size_t(c)] = LV.ItemText(c, Row);
    m_sourceID = IdOf(LV.ItemCaption(Row));
    // A copied assembly belongs to the user who copies it, so the author in the buffer is
    // replaced; the other types keep the author they show.
    if (m_type == 1)
        m_rowBuffer[2] = Ses().UserName;
    Ses().CopyComp.ComponentType = m_type;
    Ses().CopyComp.ID = m_sourceID;
    if (IsDsiTab()) {
        Ses().CopyComp.RecID = m_sourceID;
        Ses().CopyComp.Group = m_group;
        Ses().CopyComp.Drawing = m_rowBuffer[10];
    } else {
        Ses().CopyComp.RecID = 0;
        Ses().CopyComp.Group = m_rowBuffer[2];
    }
    Ses().CopyComp.Amount = m_type == 0 ? QVariant(QStringLiteral("1")) : (m_type == 4 ? QVariant(1) : QVariant(QString()));
    if (m_type == 0)
        Ses().CopyComp.PozN = QStringLiteral("-");
    Ses().CopyComp.Class = m_rowBuffer[3];
    Ses().CopyComp.PartNumb = m_rowBuffer[4];
    Ses().CopyComp.KodName = m_rowBuffer[5];
    Ses().CopyComp.Format = m_rowBuffer[6];
    Ses().CopyComp.Signature = m_type == 1 ? m_rowBuffer[9].toInt() : -1;
}

void frmRefBookComp::PasteRow(int Row)
{
    if (!m_editable || m_type < 0)
        return;
    // The caption of a pasted row is the ID of its source, not its own. Until the insert the row
    // colour is the sign of this, so the colour must be tested before the caption is used as the
    // ID of a stored item.
    const int r = LV.AddItem(QString::number(m_sourceID), Row, kImgChange, 0, Ses().Colors.NewRowMark, kNewBack, kGreen);
    // EndLVCedit refuses "_Kit" as a typed class, and here the class of a copied kit is locked, so
    // a kit stays a kit and no other assembly becomes one through this cell.
    if (m_type == 1 && m_rowBuffer[3] == QLatin1String("_Kit"))
        LV.SubItemForeColor(r, 3, kGrey);
    LV.SubItemForeColor(r, 7, kGrey);
    LV.SubItemForeColor(r, 10, kGrey);
    for (int c = 1; c <= 12; ++c)
        LV.ItemText(c, r, m_rowBuffer[size_t(c)]);
    // The first use belongs to the source item. The cell stays empty and grey until the row has
    // its own ID; InsertUnsavedRow then turns it green.
    if (IsDsiTab())
        LV.ItemText(7, r, QString());
    // The change icon blocks the insert until the user has given another value that is still free.
    // On the first three tabs this concerns the part number alone, since names may repeat; on the
    // others column 5 must be unique too and is marked below.
    LV.SubItemIconIndex(r, 4, kImgChange);
    if (!IsDsiTab())
        LV.SubItemIconIndex(r, 5, kImgChange);
    LV.RedrawItem(r);
}

void frmRefBookComp::DeleteItem()
{
    if (!m_editable || LV.SelectedCount() != 1)
        return;
    const int row = LV.GetSelectedItem();
    // An unsaved row just leaves the list. Going on would be harmful for a pasted one: its caption
    // is the source's ID, so the statements below would be aimed at the source item.
    if (LV.ItemColor(row) == Ses().Colors.NewRowMark) {
        LV.RemoveItem(row);
        return;
    }
    const qint64 id = IdOf(LV.ItemCaption(row));
    const QString pn = LV.ItemText(4, row);
    // Why the item may not go; a part's own materials would be left without their part.
    auto refusal = [&] {
        // The checks run from the general to the particular and the first reason found is
        // returned; an empty string means the item may go. It is called once before the question
        // and again inside the transaction, since the item may come into use while the user is
        // deciding.
        QString reason = mMain::CheckRecordUsed(id, m_type, false);
        if (reason.isEmpty() && m_type == 2) {
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT TOP 1 ID FROM SpcC WHERE AssmID = ?"), {id});
            if (!rs.Eof())
                reason = QStringLiteral("Спецификация содержит записи");
        }
        // An analog pair names both its own item and its purchased component.
        if (reason.isEmpty() && ((m_type == 3 && mMain::GetDSIIDByPKIID(id) != 0) ||
                                 (IsDsiTab() && mMain::GetPKIIDByDSIID(id) != 0)))
            reason = mMain::kUsedInSpc;
        return reason;
    };
    try {
        const QString reason = refusal();
        if (!reason.isEmpty()) {
            ui::MsgBox(reason, ui::vbOKOnly);
            return;
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
        return;
    }
    if (ui::MsgBox(QStringLiteral("Удалить запись ") + pn + QStringLiteral(" ?"), ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return;
    // The flag is true just between a successful BeginTrans and the end of CommitTrans, so the
    // handler can tell RollbackQuietly whether there is a transaction to undo.
    bool begun = false;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        // The row must still be the one the list shows, and still unused.
        if (mAPI::FindItemID(m_type, QStringLiteral("PartNumb"), pn) != id)
            throw osl::Error(100, mMain::StaleDataText());
        const QString reason = refusal();
        if (!reason.isEmpty())
            throw osl::Error(100, reason);
        if (IsDsiTab()) {
            Db().Execute(QStringLiteral("DELETE FROM FirstUseDSI WHERE PartNumbD = ?"), {pn});
            // A first use names a base: it goes only with the last item of that base, so that the
            // executions left keep the first uses of their parts.
            dao::Recordset rs = Db().OpenRecordset(
                Ses().sqlItem[2] + QStringLiteral(" WHERE clGroup = ? AND Item.ID <> ? AND ")
                    + mMain::PrefixCondition(QStringLiteral("PartNumb")),
                QVariantList{m_group, id} + mMain::PrefixParams(pn));
            // The prefix query returns more than the executions of this base, so the split number
            // is compared exactly. If "X.100" is deleted and "X.100-01" remains, whose split gives
            // "X.100", the rows naming "X.100" as first use stay; a remaining "X.1001" does not
            // hold them.
            bool baseLeft = false;
            for (; !rs.Eof() && !baseLeft; rs.MoveNext())
                baseLeft = mMain::SplitPNAtDash(mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")))) == pn;
            rs.Close();
            if (!baseLeft)
                Db().Execute(QStringLiteral("DELETE FROM FirstUseDSI WHERE PartNumbF = ?"), {pn});
        }
        if (IsDsiTab())
            mImport::DeleteExtIDHolder(2, id); // the item's external code is free again
        else
            Db().Execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(m_table), {id});
        Ses().WS->CommitTrans();
        begun = false;
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(QStringLiteral("Ошибка при удалении записи!\n") + mMain::ErrDescription(e), ui::vbCritical);
        return;
    }
    // The list is touched only after the commit, so after a failed deletion it still shows the
    // row.
    LV.RemoveItem(row);
    const int next = std::min(row, LV.count() - 1);
    if (next > 0) {
        LV.SetSelectedItem(next, true);
        LV.SetFocus();
    }
}

// ---------------------------------------------------------------- editing

QString frmRefBookComp::EditorText() const { return CellEditorText(m_editor); }

void frmRefBookComp::SetEditorText(const QString& Text)
{
    if (m_editor == tbEdit)
        tbEdit->setText(Text);
    else if (m_editor == tbEditML)
        tbEditML->setPlainText(Text);
    else if (auto* cb = qobject_cast<QComboBox*>(m_editor.data())) {
        // An editable combo takes any text. In a fixed one a text that is not in the list gives
        // index -1, which leaves the combo with no selection rather than a wrong one.
        if (cb->isEditable())
            cb->setEditText(Text);
        else
            cb->setCurrentIndex(cb->findText(Text, Qt::MatchExactly));
    }
}

bool frmRefBookComp::StartLVCedit(int Row, int Col)
{
    Ses().DragFromList = false;
    // Row and column are remembered here because EndLVCedit gets neither. m_editing is set at the
    // very end, so an early return leaves the window out of edit mode.
    m_editRow = Row;
    m_editCol = Col;
    const bool dsi = IsDsiTab();
    // These are the keys that must be unique as written: EndLVCedit strips their blanks entirely,
    // while other cells get the ordinary text normalisation.
    m_editNoBlank = (dsi && Col == 4) || (!dsi && Col == 5);
    m_editAllowEq = !(dsi && Col == 4);
    m_editNumeric = (Col == 6 && (m_type == 3 || m_type == 4)) || (Col == 12 && m_type == 5);
    m_editKeyFilter = Col == 4 || Col == 5;
    const QString text = LV.ItemText(Col, Row);
    // Colour 0 marks a row that exists in the database; unsaved rows have the NewRowMark colour.
    // The same test in EndLVCedit chooses between changing a stored cell and completing a new row.
    const bool stored = LV.ItemColor(Row) == 0;
    const qint64 rowID = IdOf(LV.ItemCaption(Row));
    QWidget* editor = nullptr;
    try {
        qint64 foundID = 0;
        if (stored) {
            // The part number shown must still lead to the same ID. If the item was deleted or
            // renumbered elsewhere, or the number now belongs to another item, the user is told
            // before typing anything.
            foundID = mAPI::FindItemID(m_type, QStringLiteral("PartNumb"), LV.ItemText(4, Row));
            if (foundID != rowID) {
                Ses().ModalOpen = true;
                ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
                return false;
            }
        }
        QComboBox* cb2 = cbEdit[2];
        switch (Col) {
        case 2:
            // The author is free text with the known names as suggestions. On the other tabs
            // column 2 is the class group, which a stored row gets from its class, so it opens
            // just for an unsaved row.
            if (dsi) {
                mAPI::FillComboAuthor(cbEdit[0], text, false);
                cbEdit[0]->setEditText(text);
                editor = cbEdit[0];
            } else if (!stored) {
                mAPI::FillComboGroup(m_type, cb2, QString(), false);
                cb2->setCurrentIndex(cb2->count() > 0 ? 0 : -1);
                editor = cb2;
            }
            break;
        case 3: {
            // The classes offered are limited to the current group, or to all groups with "*".
            // CommitStoredCell relies on this: it looks for a change of group only when the group
            // filter is "*".
            QString group = dsi ? m_group : cbFilter[2]->currentText();
            if (group.isEmpty())
                group = QStringLiteral("*");
            const int i = mAPI::FillComboClass(m_type, cb2, group, text, false);
            cb2->setCurrentIndex(cb2->count() > 0 ? std::max(0, i) : -1);
            editor = cb2;
            break;
        }
        case 4:
            // A field size of 0 means no known limit and gives 32767, the default limit of a
            // QLineEdit. The limit has to be set on each opening because the same box serves
            // several columns.
            tbEdit->setMaxLength(dsi ? (Ses().FieldSize.PartNumbDSI > 0 ? Ses().FieldSize.PartNumbDSI : 32767)
                                     : (Ses().FieldSize.PartNumbPKIK > 0 ? Ses().FieldSize.PartNumbPKIK : 32767));
            editor = tbEdit;
            break;
        case 5: {
            // Indexed directly by the type, so the order must follow types 0 to 5 and a further
            // type needs its own entry.
            const int sizes[6] = {Ses().FieldSize.KodNameDSI, Ses().FieldSize.KodNameDSI, Ses().FieldSize.KodNameDSI,
                                  Ses().FieldSize.KodNamePKIK, Ses().FieldSize.KodNamePKIR, Ses().FieldSize.KodNameMaterial};
            tbEdit->setMaxLength(sizes[m_type] > 0 ? sizes[m_type] : 32767);
            editor = tbEdit;
            break;
        }
        case 6:
            if (m_type == 5) {
                // Administrators may move a material into any unit group.
                mSpcEdit::GetListMU(cb2, rights::IsAdmin(Ses().UserRights) ? QString() : text);
                const int i = cb2->findText(text, Qt::MatchExactly);
                cb2->setCurrentIndex(i >= 0 ? i : (cb2->count() > 0 ? 0 : -1));
                editor = cb2;
            } else {
                tbEdit->setMaxLength(8);
                editor = tbEdit;
            }
            break;
        case 7:
            // The choices depend on the item's own ID, which an unsaved row does not have yet.
            if (dsi && stored) {
                const int i = FillFirstUseCombo(cb2, foundID, text);
                cb2->setCurrentIndex(std::max(0, i));
                editor = cb2;
            }
            break;
        case 8:
            editor = tbEditML;
            break;
        case 9:
        case 11:
            if (m_type == 5) {
                const bool den = Col == 9;
                const int i = mAPI::FillComboDistinct(cb2, den ? QStringLiteral("Density") : QStringLiteral("TypeMTRL"),
                                                      den ? QStringLiteral("DenName") : QStringLiteral("GeomMTRL"), text,
                                                      false, false);
                // The blank first entry lets the user clear the value, which is then stored as
                // NULL. It pushes the others down by one, so an entry found at index 2 is selected
                // at 3; a list with nothing but the blank selects 0.
                cb2->insertItem(0, QString());
                cb2->setCurrentIndex(cb2->count() > 1 ? std::max(0, i) + 1 : 0);
                editor = cb2;
            }
            break;
        case 12:
            if (m_type == 5) {
                tbEdit->setMaxLength(32);
                editor = tbEdit;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
        return false;
    }
    // Reached without an editor when the column is not editable for this type or state. No box is
    // shown and the caller sees false.
    if (!editor)
        return false;
    m_editor = editor;
    if (editor == tbEdit)
        tbEdit->setText(text);
    else if (editor == tbEditML)
        tbEditML->setPlainText(text);
    m_editing = true;
    ShowOverCell(editor, LV.SubItemRect(Row, Col), editor == tbEditML ? 4 : 1);
    UpdateHint();
    return true;
}

bool frmRefBookComp::IsUniqueTaken(int Col, const QString& Text) const
{
    const QString column = Col == 4 ? QStringLiteral("PartNumb") : QStringLiteral("KodName");
    // Documents, assemblies and parts are looked up together under type 2, so a number used on one
    // of these tabs is refused on the other two.
    if (IsDsiTab())
        return mAPI::FindItemID(2, column, Text) != 0;
    // The two purchased types share one range of part numbers and names: a value taken in one is
    // refused in the other, so both are searched.
    if (m_type == 3 || m_type == 4)
        return mAPI::FindItemID(m_type, column, Text) != 0 || mAPI::FindItemID(m_type == 3 ? 4 : 3, column, Text) != 0;
    // Material codes are refused like part numbers: two materials with one code cannot be told apart.
    return mAPI::FindItemID(5, column, Text) != 0;
}

void frmRefBookComp::EndLVCedit(bool Cancel)
{
    if (m_editor)
        m_editor->hide();
    // The text must be read while m_editor still points to the control; two lines further down it
    // is cleared.
    const QString typed = EditorText();
    // Leaving edit mode before the focus moves and before any box can appear keeps a click handled
    // meanwhile by LV_MouseDown from ending the same edit a second time.
    m_editing = false;
    m_editor = nullptr;
    Ses().DragFromList = false;
    Ses().ModalOpen = true;
    Ses().RefBookDrag = false;
    mMain::CancelDrag();
    LV.SetFocus();
    UpdateHint();
    const int Row = m_editRow, Col = m_editCol;
    if (Cancel || Row < 0 || Row >= LV.count())
        return;
    const QString oldText = LV.ItemText(Col, Row).trimmed();
    QString newText = typed.trimmed();
    newText = m_editNoBlank ? mMain::StripBlanks(newText) : mMain::NormalizeText(newText);
    // A part number or a name cannot be emptied: the input is dropped without a message and the
    // cell keeps its old text. Other columns may be cleared.
    if (newText.isEmpty() && (Col == 4 || Col == 5))
        return;
    // Confirming an unchanged text does nothing, so on a pasted row the change icon stays and the
    // insert keeps waiting for a really different number.
    if (newText == oldText)
        return;
    if (m_type == 1 && Col == 3 && newText == QLatin1String("_Kit")) {
        ui::MsgBox(QStringLiteral("Класс '_Kit' специальный класс для \"китовых\" сборок"), ui::vbExclamation);
        return;
    }
    const bool unsaved = LV.ItemColor(Row) != 0;
    bool begun = false;
    try {
        const bool unique = Col == 4 || (Col == 5 && !IsDsiTab());
        if (unique) {
            // A number already in use is not refused at once: for a pasted assembly it may name an
            // empty execution, and then OfferSpcCopy deals with the whole request and removes the
            // row. In the other cases, also when the user answers no, the refusal follows.
            if (IsUniqueTaken(Col, newText)) {
                if (OfferSpcCopy(Row, oldText, newText))
                    return;
                Raise(100, ColumnHead(Col) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!"));
            }
            // The value has passed the check, so the cell no longer holds back the insert. A
            // refused value leaves through the exception above and keeps its icon.
            const int img = LV.SubItemIconIndex(Row, Col);
            if (img == kImgChange || img == kImgRequired)
                LV.SubItemIconIndex(Row, Col, -1);
        }
        if (!unsaved) {
            CommitStoredCell(Row, Col, oldText, newText);
            return;
        }
        // ---- an unsaved row: effects of the column, then insert once every required cell is set
        if (Col == 2 && !IsDsiTab()) {
            // A class belongs to a group, so after a change of group the old class is cleared and
            // must be chosen again.
            LV.ItemText(3, Row, QString());
            LV.SubItemIconIndex(Row, 3, kImgRequired);
        } else if (Col == 3) {
            if (m_type == 0 && LV.ItemText(5, Row).isEmpty()) {
                LV.ItemText(5, Row, newText);
                LV.SubItemIconIndex(Row, 5, -1);
            } else if (!IsDsiTab()) {
                // The group follows from the class, so this one choice settles two required cells.
                // A new purchased component without filters is thus stored after three edits:
                // class, part number and name, column 6 having started at "1".
                LV.ItemText(2, Row, mAPI::GetClassGroup(m_type, newText));
                LV.SubItemIconIndex(Row, 2, -1);
            }
        } else if (Col == 4 && (m_type == 1 || m_type == 2)) {
            const int base = m_type == 1 ? 0 : 5;
            // A row pasted from a signed item starts again at signature "1": copied with "2", it
            // gets "1" and the icon base + 1, so 1 for an assembly and 6 for a part. A row from
            // NewRecord has the caption "0" and takes the plain icon, 0 or 5. InsertUnsavedRow
            // later looks for exactly this "1".
            if (LV.ItemCaption(Row) != QLatin1String("0") && LV.ItemText(9, Row).toInt() > 0) {
                LV.SubItemIconIndex(Row, 4, base + 1);
                LV.ItemText(9, Row, QStringLiteral("1"));
            } else {
                LV.SubItemIconIndex(Row, 4, base);
            }
        } else if (Col == 6 && (m_type == 3 || m_type == 4)) {
            if (!IsNumberAtLeast1(newText))
                return;
        } else if (Col == 9 && m_type == 5) {
            // Column 10 is not entered by hand: it shows the density value looked up by the chosen
            // name and is emptied with it.
            LV.ItemText(10, Row, newText.isEmpty() ? QString()
                                                   : mMain::GetFieldWhere(QStringLiteral("Density"), QStringLiteral("DenVal"),
                                                                          QStringLiteral("DenName"), newText, 0));
        }
        LV.ItemText(Col, Row, newText);
        if (LV.SubItemIconIndex(Row, Col) == kImgRequired)
            LV.SubItemIconIndex(Row, Col, -1);
        // The gate before the insert: one cell still marked as required or to be changed ends the
        // edit here, with the new text kept in the list but nothing stored. The edit that clears
        // the last mark is the one that stores the row.
        for (int c = 2; c <= 6; ++c) {
            const int img = LV.SubItemIconIndex(Row, c);
            if (img == kImgChange || img == kImgRequired)
                return;
        }
        InsertUnsavedRow(Row);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        // A part number or code stored by another user after the check: the same refusal.
        const QString text = ErrNumber(e) == dao::errDuplicateKey
                                 ? ColumnHead(Col) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!")
                                 : mMain::ErrDescription(e);
        ui::MsgBox(text, ui::vbCritical, QStringLiteral("frmRefBookComp:EndLVCedit"));
        // The row stays in the list with what was entered and is selected again, so the user can
        // correct the cell and retry.
        if (Row < LV.count())
            LV.SetSelectedItem(Row, true);
    }
}

// A pasted assembly whose new part number is an existing execution of the same base with an empty
// specification: offer to copy the source's specification there instead of inserting a row.
bool frmRefBookComp::OfferSpcCopy(int Row, const QString& OldText, const QString& NewText)
{
    // Example: "X.100" is pasted and renamed to "X.100-02", which exists with no lines while
    // "X.100" has some. Both split to the same base, so the copy is offered. False at any test
    // sends the caller on to its ordinary refusal.
    if (m_type != 1 || m_editCol != 4 || LV.ItemColor(Row) != Ses().Colors.NewRowMark)
        return false;
    if (mMain::SplitPNAtDash(NewText) != mMain::SplitPNAtDash(OldText))
        return false;
    const qint64 sourceID = IdOf(LV.ItemCaption(Row));
    const qint64 targetID = mAPI::FindItemID(2, QStringLiteral("PartNumb"), NewText);
    if (sourceID <= 0 || targetID == 0 || !HasSpcLines(sourceID) || HasSpcLines(targetID))
        return false;
    Ses().DragFromList = false;
    Ses().ModalOpen = true;
    if (ui::MsgBox(QStringLiteral("Скопировать содержимое спецификации ") + OldText + QStringLiteral("\r\rв пустую спецификацию ") +
                       NewText + QStringLiteral("?"),
                   ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
        return false;
    bool begun = false;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        // The target may have been filled meanwhile by another user.
        if (HasSpcLines(targetID))
            Raise(100, mMain::StaleDataText(QString()));
        CopySpc(sourceID, targetID);
        // The flag is taken from the target's own lines, so it can be worked out only after they
        // have been copied; it is committed together with them.
        if (mMain::HasSubAssmLine(targetID))
            Db().Execute(QStringLiteral("UPDATE DSI SET SubAssm = True WHERE ID = ?"), {targetID});
        Ses().WS->CommitTrans();
        begun = false;
    } catch (...) {
        // The transaction is undone before the error travels on to EndLVCedit, so the message box
        // there appears with none open.
        RollbackQuietly(begun);
        throw;
    }
    // The pasted row has done its work and goes first; the target's row is searched afterwards,
    // because removing a row shifts the indexes below it.
    LV.RemoveItem(Row);
    const int r = mMain::FindLVItemByID(targetID, LV);
    if (r >= 0) {
        LV.SubItemIconIndex(r, 3, 1);
        LV.RedrawItem(r);
    }
    return true;
}

void frmRefBookComp::InsertUnsavedRow(int Row)
{
    auto cell = [&](int c) { return LV.ItemText(c, Row); };
    const qint64 sourceID = IdOf(LV.ItemCaption(Row));
    // Worked out before the caption and the icon are overwritten at the end. It holds for a pasted
    // assembly whose signature was set to "1" when its number was changed, and it decides whether
    // the source's specification is copied too.
    const bool pastedSigned = m_type == 1 && cell(9) == QLatin1String("1") && LV.ItemIconIndex(Row) == kImgChange;
    const qint64 classID = mMain::GetClassIDByName(m_type, cell(3));
    // Names and values are two lists matched by position, so an addition to one needs its
    // counterpart in the other at the same place. The question marks are counted from the names.
    QStringList cols{QStringLiteral("ClassID"), QStringLiteral("PartNumb"), QStringLiteral("Descript"), QStringLiteral("KodName")};
    QVariantList vals{classID, cell(4), cell(8), cell(5)};
    if (IsDsiTab()) {
        cols << QStringLiteral("Author") << QStringLiteral("Form") << QStringLiteral("ExtIDlink");
        vals << cell(2) << cell(6) << QStringLiteral("<>");
        if (m_type == 1) {
            cols << QStringLiteral("Signature");
            vals << cell(9).toInt();
        }
    } else if (m_type == 5) {
        // Density and shape are stored as IDs although the cells show names. An ID of 0 means no
        // match or an empty cell and is written as NULL, as is an empty size.
        const qint64 den = cell(9).isEmpty() ? 0 : mMain::GetIDByValue(QStringLiteral("Density"), QStringLiteral("DenName"), cell(9));
        const qint64 geom = GeomID(cell(11));
        cols << QStringLiteral("MU") << QStringLiteral("DenID") << QStringLiteral("GeomID") << QStringLiteral("GeomVal");
        QString size = cell(12);
        size.replace(QLatin1Char(','), QLatin1Char('.'));
        vals << cell(6) << (den ? QVariant(den) : QVariant()) << (geom ? QVariant(geom) : QVariant())
             << (size.isEmpty() ? QVariant() : QVariant(size.toDouble()));
    } else {
        cols << QStringLiteral("K1");
        vals << cell(6);
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    bool begun = false;
    qint64 newID = 0;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        Db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(QLatin1Char(',')),
                                                                            marks.join(QLatin1Char(','))), vals);
        // The ID is taken directly after the INSERT, since CopySpc adds rows of its own and a
        // later query could return one of theirs.
        newID = Db().LastInsertID();
        if (pastedSigned && sourceID > 0) {
            CopySpc(sourceID, newID);
            if (mMain::HasSubAssmLine(newID))
                Db().Execute(QStringLiteral("UPDATE DSI SET SubAssm = True WHERE ID = ?"), {newID});
        }
        Ses().WS->CommitTrans();
        begun = false;
    } catch (...) {
        RollbackQuietly(begun);
        throw;
    }
    // Only after the commit does the row get its own ID. Together with colour 0 this makes it a
    // stored row, so the next edit goes to CommitStoredCell. The group cell is locked because it
    // now follows the class, and the first use opens.
    LV.ItemCaption(Row, QString::number(newID));
    LV.ItemIconIndex(Row, kNoImage);
    if (!IsDsiTab())
        LV.SubItemForeColor(Row, 2, kGrey);
    else
        LV.SubItemForeColor(Row, 7, kGreen);
    LV.ItemColor(Row, 0);
    LV.RedrawItem(Row);
}

namespace {
// The stored text field a cell shows as it is, or none where the cell shows a lookup or a number.
QString StoredTextField(int Col, bool Dsi, int Type)
{
    // CommitStoredCell compares this field with the text the list showed before it overwrites it.
    // An empty result skips that comparison; a part number needs none because recheck already
    // looks the item up by it.
    switch (Col) {
    case 2: return Dsi ? QStringLiteral("Author") : QString();
    case 5: return QStringLiteral("KodName");
    case 6: return Dsi ? QStringLiteral("Form") : (Type == 5 ? QStringLiteral("MU") : QString());
    case 8: return QStringLiteral("Descript");
    default: return QString();
    }
}
} // namespace

void frmRefBookComp::CommitStoredCell(int Row, int Col, const QString& OldText, const QString& NewText)
{
    const qint64 rowID = IdOf(LV.ItemCaption(Row));
    const QString shownPN = Col == 4 ? OldText : LV.ItemText(4, Row).trimmed();
    const QString typeGroupTable = m_table;
    mLog::ItemLogRec log;
    // log.ItemID is not set here. The cases below that need a journal row set it, and the
    // transaction writes one only when it is not 0.
    log.ItemTabl = IsDsiTab() ? 2 : m_type;
    log.ItemPN = shownPN;
    log.ItemKN = LV.ItemText(5, Row).trimmed();
    log.Old = OldText;
    log.New = NewText;

    // The row must still be what the list shows, before any question or routine of the
    // executions acts on it; the transaction below re-reads it once more.
    auto recheck = [&] {
        // Two failures are told apart: the number is gone (100), or it now belongs to another item
        // (101). Both leave through the exception, so nothing after the call runs.
        const qint64 found = mAPI::FindItemID(m_type, QStringLiteral("PartNumb"), shownPN);
        if (found == 0)
            Raise(100, QStringLiteral("Компонент ") + shownPN + QStringLiteral(" не найден в Базе\rОбновите данные в окне Редактора"));
        if (found != rowID)
            Raise(101, QStringLiteral("ID в Редакторе не совпадают с ID в Базе"));
    };

    // Questions and choices first; the transaction below only re-reads and writes.
    if (Col == 6 && (m_type == 3 || m_type == 4) && !IsNumberAtLeast1(NewText))
        return;
    recheck();
    // SetParentDSI replaces the update below for this column. It may change several items and
    // returns their IDs; those not in the filtered list are not found and are skipped.
    if (Col == 7 && IsDsiTab()) {
        QList<qint64> ids;
        if (!SetParentDSI(rowID, NewText, ids, m_group))
            return;
        for (qint64 id : ids) {
            const int r = mMain::FindLVItemByID(id, LV);
            if (r >= 0)
                LV.ItemText(7, r, NewText);
        }
        return;
    }
    // A new base renumbers the whole group of executions: "X.100-01" to "X.200-01" takes the other
    // "X.100" executions along. With the same base, as in "X.100-01" to "X.100-02", with a base
    // that is not new, or for a kit, just this row is changed by the ordinary update below.
    if (Col == 4 && IsDsiTab() && LV.ItemText(3, Row) != QLatin1String("_Kit") &&
        mMain::SplitPNAtDash(NewText) != mMain::SplitPNAtDash(OldText) &&
        mMain::IsNewBasePN(mMain::SplitPNAtDash(NewText), m_group)) {
        log.ActionID = Ses().actPNChanged;
        QList<QPair<qint64, QString>> rows;
        if (!ChangeGroupPN(mMain::SplitPNAtDash(OldText), mMain::SplitPNAtDash(NewText), m_group, rows, log))
            return;
        for (const auto& p : rows) {
            const int r = mMain::FindLVItemByID(p.first, LV);
            if (r >= 0)
                LV.ItemText(4, r, p.second);
        }
        return;
    }
    // Between units of one group, or for a material not in use, the stored quantities need no
    // conversion and the plain update below is enough. Otherwise the rescaling routine stores the
    // unit itself, so this method must return without writing it again.
    if (Col == 6 && m_type == 5 && MUGroup(OldText) != MUGroup(NewText) &&
        (mMain::IsPKIInSpc(rowID, 7) || mMain::IsPKIInSpc(rowID, 5))) {
        if (ui::MsgBox(QStringLiteral("\rВы уdерены, что хотите изменить единицу измерения?\rВезде, где используется "
                                      "данный материал,\rего количество будет пересчитано в новых единицах."),
                       ui::vbOKCancel | ui::vbExclamation) != ui::vbOK)
            return;
        log.ItemID = rowID;
        if (ChangeMaterialMU(OldText, NewText, log))
            LV.ItemText(6, Row, NewText);
        return;
    }

    // Stays empty for a column that cannot be written on this tab, and then the method ends before
    // a transaction is opened.
    QString sql;
    QVariantList params;
    bool refill = false;
    bool everyAuthorRow = false; // a group rename of an author changes all of that author's rows
    qint64 newClass = 0; // a class change: the chosen class must still exist when it is written
    switch (Col) {
    case 2:
        if (IsDsiTab()) {
            // With Ctrl held the author is renamed in all DSI rows that bear the old name,
            // including those outside the current filter; without it just this item changes.
            if (Ses().CtrlDown) {
                sql = QStringLiteral("UPDATE DSI SET Author = ? WHERE Author = ?");
                params = {NewText, OldText};
                everyAuthorRow = true;
            } else {
                sql = QStringLiteral("UPDATE DSI SET Author = ? WHERE ID = ?");
                params = {NewText, rowID};
            }
        }
        break;
    case 3: {
        newClass = mMain::GetClassIDByName(m_type, NewText);
        if (IsDsiTab()) {
            const qint64 oldClass = mMain::GetClassIDByName(m_type, OldText);
            // The class is changed for the executions of this number together, but the condition
            // on the old class leaves alone those filed under another one. The helper's text
            // follows "IN" directly, so it must bring its own brackets. Other rows may have
            // changed, hence the refill.
            sql = QStringLiteral("UPDATE DSI SET ClassID = ? WHERE ClassID = ? AND ID IN") + GetIspIDforInSQL(shownPN);
            params = {newClass, oldClass};
            refill = true;
        } else {
            sql = QStringLiteral("UPDATE %1 SET ClassID = ? WHERE ID = ?").arg(typeGroupTable);
            params = {newClass, rowID};
        }
        break;
    }
    case 4:
        sql = QStringLiteral("UPDATE %1 SET PartNumb = ? WHERE ID = ?").arg(typeGroupTable);
        params = {NewText, rowID};
        log.ItemID = rowID;
        log.ActionID = Ses().actPNChanged;
        break;
    case 5:
        sql = QStringLiteral("UPDATE %1 SET KodName = ? WHERE ID = ?").arg(typeGroupTable);
        params = {NewText, rowID};
        log.ItemID = rowID;
        log.ActionID = Ses().actCodeChanged;
        break;
    case 6:
        if (IsDsiTab()) {
            sql = QStringLiteral("UPDATE DSI SET Form = ? WHERE ID = ?");
        } else if (m_type == 5) {
            sql = QStringLiteral("UPDATE Material SET MU = ? WHERE ID = ?");
            log.ItemID = rowID;
            log.ActionID = Ses().actMUChanged;
        } else {
            sql = QStringLiteral("UPDATE %1 SET K1 = ? WHERE ID = ?").arg(typeGroupTable);
            log.ItemID = rowID;
            log.ActionID = Ses().actK1Changed;
        }
        params = {NewText, rowID};
        break;
    case 8:
        sql = QStringLiteral("UPDATE %1 SET Descript = ? WHERE ID = ?").arg(typeGroupTable);
        params = {NewText, rowID};
        break;
    case 9:
        if (m_type == 5) {
            const qint64 den = NewText.isEmpty() ? 0
                                                 : mMain::GetIDByValue(QStringLiteral("Density"), QStringLiteral("DenName"), NewText);
            sql = QStringLiteral("UPDATE Material SET DenID = ? WHERE ID = ?");
            params = {den ? QVariant(den) : QVariant(), rowID};
        }
        break;
    case 11:
        if (m_type == 5) {
            const qint64 geom = GeomID(NewText);
            sql = QStringLiteral("UPDATE Material SET GeomID = ? WHERE ID = ?");
            params = {geom ? QVariant(geom) : QVariant(), rowID};
        }
        break;
    case 12:
        if (m_type == 5) {
            QString v = NewText;
            v.replace(QLatin1Char(','), QLatin1Char('.'));
            sql = QStringLiteral("UPDATE Material SET GeomVal = ? WHERE ID = ?");
            params = {NewText.isEmpty() ? QVariant() : QVariant(v.toDouble()), rowID};
        }
        break;
    default:
        break;
    }
    if (sql.isEmpty())
        return;

    bool begun = false;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        // The first check was made before the questions, which can stay open for a long time; this
        // one belongs to the same transaction as the write.
        recheck();
        // Refuses an unknown class (ID 0) and one that was deleted or replaced under the same name
        // since its ID was read, so no item is written with an outdated class ID.
        if (Col == 3 && (newClass == 0 || mMain::GetClassIDByName(m_type, NewText) != newClass))
            Raise(100, mMain::StaleDataText());
        // Another user's change of the same cell since the list was filled is not overwritten.
        const QString field = StoredTextField(Col, IsDsiTab(), m_type);
        if (!field.isEmpty()) {
            dao::Recordset rs = Db().OpenRecordset(
                QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(field, typeGroupTable), {rowID});
            const bool same = !rs.Eof() && mMain::SameStoredText(OldText, mMain::NzStr(rs.Fields(0)));
            rs.Close();
            if (!same)
                Raise(100, mMain::StaleDataText());
        }
        // the journal row first: a signed item is renamed only with it
        if (log.ItemID != 0)
            mLog::WriteItemLog(log, true);
        Db().Execute(sql, params);
        // The first-use table refers to items by part number and not by ID, so its rows must be
        // renamed in the same transaction or they would lose their item.
        if (Col == 4 && IsDsiTab())
            Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbD = ? WHERE PartNumbD = ?"), {NewText, OldText});
        // The default replacement-table row carries the part number as its code: it follows.
        if (Col == 4 && !IsDsiTab())
            RenameDefaultD28Row(m_type, rowID, OldText, NewText);
        Ses().WS->CommitTrans();
        begun = false;
    } catch (...) {
        RollbackQuietly(begun);
        throw;
    }
    if (Col == 9 && m_type == 5)
        LV.ItemText(10, Row, NewText.isEmpty() ? QString()
                                               : mMain::GetFieldWhere(QStringLiteral("Density"), QStringLiteral("DenVal"),
                                                                      QStringLiteral("DenName"), NewText, 0));
    // The group can change only under the "*" filter, because otherwise the editor offered just
    // the classes of the chosen group.
    if (Col == 3 && !IsDsiTab() && cbFilter[2]->currentText() == QLatin1String("*")) {
        const QString newGroup = mAPI::GetClassGroup(m_type, NewText);
        const QString oldGroup = LV.ItemText(2, Row);
        if (newGroup != oldGroup) {
            QStringList files{QString()};
            // Linked files lie in folders by group, so they move along with the item. This follows
            // the commit, and the old group is read from the list before column 2 is overwritten.
            if (mMain::GetPKILinkFileName(m_type, rowID, files) > 0) {
                const QString folder = m_type == 3 ? Ses().DocFolders.PKIK : (m_type == 4 ? Ses().DocFolders.PKIR : Ses().DocFolders.MaterialAssm);
                mMain::MoveDocumentFiles(folder, oldGroup, newGroup, files);
            }
            LV.ItemText(2, Row, newGroup);
        }
    }
    // With a class filter set, the row no longer fits the list after its class has changed. It is
    // removed, and the return keeps the lines below from writing into the row that moved up to its
    // index.
    if (Col == 3 && cbFilter[3]->currentText() != QLatin1String("*") && !IsDsiTab()) {
        LV.RemoveItem(Row);
        return;
    }
    LV.ItemText(Col, Row, NewText);
    // Mirrors the wide author update in the visible rows, comparing without case, so the list need
    // not be filled again.
    if (everyAuthorRow)
        for (int r = 0; r < LV.count(); ++r)
            if (LV.ItemText(2, r).trimmed().compare(OldText, Qt::CaseInsensitive) == 0)
                LV.ItemText(2, r, NewText);
    // The refill comes last because it rebuilds the list, after which Row no longer points to the
    // edited item.
    if (refill)
        FillLV(0);
}
