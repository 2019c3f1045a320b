// The replacement-table window: commits of in-place edits, new, copied and deleted rows, data-sheet
// links and the correction of system rows.
//
// Every write follows one pattern: the checks and questions come first (no box is shown while the
// database is locked for writing), then one short transaction re-reads the row and writes it with
// its journal row.

#include "replacement/frmRefBookD28.h"
#include "controls/CellEditor.h"

#include "replacement/D28CellEdit.h"
#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMain_Lookups.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace d28_internal;

namespace {

// EndLvcEdit and AddSupplierRow read a zero from these name lookups as an unknown name and refuse
// to store the row.
qint64 MnfID(const QString& name) { return mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), name); }
qint64 SuppID(const QString& name)
{
    return mMain::GetIDByValue(QStringLiteral("Suppliers"), QStringLiteral("SuppName"), name);
}

} // namespace

QString frmRefBookD28::EditorText() const { return CellEditorText(m_editCtl); }

// Called after a successful write to give the row its normal look. Column 5 is greyed when the
// code in column 6 is a real one; a row whose code is kSys keeps the default colour there.
void frmRefBookD28::FinishWrite(int Row)
{
    LV.ItemColor(Row, 0);
    if (LV.ItemText(6, Row) != kSys)
        LV.SubItemForeColor(Row, 5, kGreyColor);
    LV.RedrawItem(Row);
}

namespace {
// The columns of the fields a cell edits.
constexpr FieldColumns kFieldColumns{
    .mnf = 5, .code = 6, .supp = 7, .partSupp = 8, .status = 9, .descr = 10, .depend = 12};
} // namespace

// Takes over the text of a finished cell edit. A row with an ID in its caption is updated at once,
// field by field. A row with caption "0" gathers texts in the list and is inserted by the edit
// that completes it. The early returns before a write leave the database untouched.
void frmRefBookD28::EndLvcEdit(int Row, int Col, bool Cancel)
{
    QString newText, oldText;
    if (!EndedCellEdit(m_editCtl, m_editing, LV, Row, Col, Cancel, newText, oldText))
        return;

    // Declared outside the try block so that the handler below can tell whether a transaction was
    // open when the exception came; the write helpers set it through a reference.
    bool begun = false;
    try {
        const bool suppView = m_suppView != 0;
        // Zero means the row is not stored yet: AddNewRow and PasteRowBuffer put "0" in the
        // caption until the insert gives a real ID.
        const qint64 id = IdOf(LV.ItemCaption(Row));
        auto cell = [&](int c) { return LV.ItemText(c, Row); };

        // The component of the row must still be the one the list shows.
        ComponentInfo comp;
        // The component is looked up by the part number in column 3, and the ID found must equal
        // the one kept in column 15. A component that was deleted or renamed meanwhile stops the
        // edit here.
        comp.ComponentType = m_type;
        comp.PartNumb = cell(3);
        const qint64 compID = mSpcEdit::GetItemData(comp);
        if (compID != IdOf(cell(15))) {
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return;
        }
        mLog::D28LogRec log;
        log.D28Tabl = m_type;

        if (id != 0) {
            log.PartNumb = comp.PartNumb;
            log.KodName = comp.KodName;
            log.clGroup = comp.Group;
            log.MnfName = cell(5);
            log.MnfKod = cell(6);
            // Searches by the key cells as they stand at the moment of the call. The list must
            // therefore keep the old text until WriteSavedCell has returned; with the new
            // manufacturer already in column 5, for example, the search would miss the row and
            // report it as stale.
            auto stale = [&] { return mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), cell(7), cell(8)) != id; };
            if (stale()) {
                ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
                return;
            }
            if (suppView && Col == 7 && cell(7) == kSys) {
                // Lines may point at the manufacturer row: it stays what it is, and the supplier
                // chosen for it gets a supplier row of its own.
                AddSupplierRow(Row, newText, log, begun);
                return;
            }
            const D28Field field = FieldAt(kFieldColumns, Col);
            CellWrite write;
            // The cells still hold the old key, so KeyTaken is given the edited field and its new
            // text separately. Either condition ends the edit with nothing written.
            if (!PlanCellWrite(field, newText, oldText, write) ||
                KeyTaken(m_type, cell(3), {cell(5), cell(6), cell(7), cell(8)}, field, newText))
                return;
            QString where;
            dao::Params params;
            if (suppView) {
                where = QStringLiteral(" WHERE PKIID = ? AND MnfID = ? AND PartMnf = ? AND SuppID = ? AND PartSupp = ?");
                // The values must follow the order of the question marks. The two branches differ:
                // here MnfID comes before PartMnf, in the normal view it comes after.
                params << compID << MnfID(cell(5)) << cell(6) << SuppID(cell(7)) << cell(8);
            } else {
                // Manufacturer, code and status belong to the manufacturer row and its supplier rows.
                where = QStringLiteral(" WHERE PKIID = ? AND PartMnf = ? AND MnfID = ?");
                params << mAPI::FindItemID(m_type, QStringLiteral("PartNumb"), cell(3)) << cell(6) << MnfID(cell(5));
                // Columns 10 and above belong to a single row, so the supplier part of the key is
                // added. A new status (column 9) skips this and reaches every row with the same
                // component, manufacturer and code; a new description (column 10) changes just the
                // row with the supplier values of cells 7 and 8.
                if (Col > 9) {
                    where += QStringLiteral(" AND SuppID = ? AND PartSupp = ?");
                    params << SuppID(cell(7)) << cell(8);
                }
            }
            if (!WriteSavedCell(m_table, write, where, params, stale, log, begun))
                return;
            // The row has just exchanged the system manufacturer for another one, so its code cell
            // takes the edit colour.
            if (Col == 5 && oldText == kSys)
                LV.SubItemForeColor(Row, 6, kEditColor);
            // Done after the write has succeeded, so a refused edit leaves the old text in the
            // list.
            LV.ItemText(Col, Row, newText);
            FinishWrite(Row);
            return;
        }

        // ---- unsaved row: take the text; store the row once it is complete
        if (Col == 3 || Col == 4) {
            // Part number and name identify the same component, so an edit of one looks the
            // component up and fills in the other.
            ComponentInfo found;
            found.ComponentType = m_type;
            if (Col == 3)
                found.PartNumb = newText;
            else
                found.KodName = newText;
            if (mSpcEdit::GetItemData(found) == 0) {
                ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
                return;
            }
            if (Col == 3)
                LV.ItemText(4, Row, found.KodName);
            else
                LV.ItemText(3, Row, found.PartNumb);
            // Column 15 must follow the new component, or the next edit of this row would fail the
            // check at the top, which compares it with the ID found for column 3.
            LV.ItemText(15, Row, QString::number(found.ID));
        }
        // From here on cell(Col) returns the new text, which the completeness and duplicate tests
        // below rely on.
        LV.ItemText(Col, Row, newText);
        LV.SubItemIconIndex(Row, Col, -1);
        if (suppView) {
            // In the supplier view the supplier is the one field still awaited; until it is chosen
            // the row stays in the list unsaved.
            if (cell(7).isEmpty())
                return;
            // An empty supplier code is searched as kSys because the insert below stores it that
            // way.
            if (mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), cell(7), cell(8).isEmpty() ? kSys : cell(8)) != 0) {
                mMain::CancelDrag();
                ui::MsgBox(QStringLiteral("Такой Поставщик уже имеется у данного компонента"), ui::vbOKOnly);
                LV.SubItemIconIndex(Row, 7, kIconChange);
                return;
            }
            log.ActionID = Ses().actSuppAdded;
            log.Result = newText;
        } else {
            // A manufacturer row needs manufacturer, code and status. With the first two filled
            // and the status empty, the edit ends here with its text kept in the list; choosing
            // the status later passes this test and leads to the insert.
            if (cell(5).isEmpty() || cell(6).isEmpty() || cell(9).isEmpty())
                return;
            if (mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), cell(7), cell(8)) != 0) {
                mMain::CancelDrag();
                ui::MsgBox(QStringLiteral("Производитель с таким кодом уже имеется у данного компонента\r"
                                          "Измените Производителя, Код Производителя или PartNumber"),
                           ui::vbOKOnly);
                // Marks the cells whose change can resolve the clash. The caption is still "0", so
                // the next edit of the row goes through the same tests and tries to store it
                // again.
                for (int c = 3; c <= 6; ++c)
                    LV.SubItemIconIndex(Row, c, kIconChange);
                return;
            }
            log.ActionID = Ses().actCompAdded;
            log.Result = QStringLiteral("Status: ") + cell(9);
        }
        ComponentInfo item;
        item.ComponentType = m_type;
        item.PartNumb = cell(3);
        // The names in the list are turned into IDs just before the insert; a zero from any of
        // them stops it, so no row is stored with a missing reference.
        const qint64 pkiid = mSpcEdit::GetItemData(item);
        const qint64 mnfID = MnfID(cell(5));
        const qint64 suppID = SuppID(cell(7));
        const qint64 statID = mD28::GetStatusID(cell(9));
        // A copied base row in the supplier view has no manufacturer to store.
        if (pkiid == 0 || mnfID == 0 || suppID == 0 || statID == 0 || cell(6).isEmpty()) {
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return;
        }
        log.PartNumb = item.PartNumb;
        log.KodName = item.KodName;
        log.clGroup = item.Group;
        log.MnfName = cell(5);
        log.MnfKod = cell(6);
        const qint64 newID =
            InsertRow(m_table, {pkiid, mnfID, cell(6), suppID, cell(8).isEmpty() ? kSys : cell(8), statID, cell(10), cell(11)},
                      log, begun, [] { ui::MsgBox(QString::fromUtf8(mD28::kDuplicateRow), ui::vbOKOnly); });
        // Nothing was stored: the caption stays "0" and the row can be edited further.
        if (newID == 0)
            return;
        // The caption names the row only once it is stored.
        LV.ItemCaption(Row, QString::number(newID));
        // The list must show the substituted kSys as well, since later edits and deletes find the
        // row by the text of column 8.
        if (cell(8).isEmpty())
            LV.ItemText(8, Row, kSys);
        FinishWrite(Row);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("D28:EndLvcEdit"));
    }
}

// Stores a supplier row copied from the manufacturer row in Row, which itself stays unchanged. The
// caller has already filled the component and manufacturer fields of log. It also owns begun, so
// an exception thrown here is rolled back by the handler in EndLvcEdit.
void frmRefBookD28::AddSupplierRow(int Row, const QString& Supplier, mLog::D28LogRec& log, bool& begun)
{
    auto cell = [&](int c) { return LV.ItemText(c, Row); };
    const qint64 id = IdOf(LV.ItemCaption(Row));
    const qint64 suppID = SuppID(Supplier);
    if (suppID == 0) {
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return;
    }
    // The new row will carry '<>' as its supplier code, so the duplicate search uses kSys and not
    // the text of column 8.
    auto exists = [&] { return mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), Supplier, kSys) != 0; };
    if (exists()) {
        ui::MsgBox(QStringLiteral("Такой Поставщик уже имеется у данного компонента"), ui::vbOKOnly);
        return;
    }
    log.ActionID = Ses().actSuppAdded;
    log.Result = Supplier;
    Ses().WS->BeginTrans();
    begun = true;
    // Both checks are repeated inside the transaction because another user may have written since
    // the first ones. The rollback comes before the message, so the database is not locked while
    // the box is open.
    if (mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), cell(7), cell(8)) != id || exists()) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return;
    }
    // Component, manufacturer, code and status are taken from the stored source row, not from the
    // list. Description and file start empty. The first parameter fills the supplier in the SELECT
    // list, the second picks the source row; both %1 marks become the same table.
    Db().Execute(QStringLiteral("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, "
                                "ExtIDlink) SELECT PKIID, MnfID, PartMnf, ?, '<>', StatID, '', '', '<>' FROM %1 "
                                "WHERE ID = ?").arg(m_table),
                 {suppID, id});
    // Read before the journal is written, because another insert could replace the last ID.
    const qint64 newID = Db().LastInsertID();
    mLog::WriteD28Log(log);
    Ses().WS->CommitTrans();
    begun = false;
    // The list is changed after the commit, so it gains no row that was rolled back. The new line
    // goes below its source, which keeps the index Row valid while its cells are copied.
    const int r = LV.AddItem(QString::number(newID), Row + 1, 0, 0, 0, -1, kGreyColor);
    for (int c : {1, 2, 3, 4, 5, 6, 9, 15, 16})
        LV.ItemText(c, r, cell(c));
    LV.ItemText(7, r, Supplier);
    LV.ItemText(8, r, kSys);
    for (int c = 0; c <= 4; ++c)
        LV.SubItemBackColor(r, c, kKeyBack);
    for (int c : {7, 8, 10})
        LV.SubItemForeColor(r, c, kEditColor);
    LV.RedrawItem(r);
}

// Puts an unsaved manufacturer row into the list for the component chosen in filter box 3. Nothing
// is written to the database here; EndLvcEdit stores the row once its required cells are filled.
void frmRefBookD28::AddNewRow()
{
    if (m_suppView)
        return;
    const QString pn = FilterText(3);
    // A new row needs one definite component, so neither the "*" entry nor an empty box will do.
    if (pn == QLatin1String("*") || pn.isEmpty()) {
        ui::MsgBox(QStringLiteral("Выберите компонент в выпадающем списке PartNumber"), ui::vbOKOnly);
        return;
    }
    ComponentInfo comp;
    comp.ComponentType = m_type;
    comp.PartNumb = pn;
    try {
        if (mSpcEdit::GetItemData(comp) == 0) {
            ui::MsgBox(QStringLiteral("Компонент ") + pn + QStringLiteral(" не найден в Базе"), ui::vbOKOnly);
            return;
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
        return;
    }
    const int r = LV.AddItem(QStringLiteral("0"), m_hotRow, kIconRequired, 0, Ses().Colors.NewRowMark, -1, -1);
    LV.ItemText(1, r, comp.Group);
    LV.ItemText(2, r, comp.Class);
    LV.ItemText(3, r, comp.PartNumb);
    LV.ItemText(4, r, comp.KodName);
    // EndLvcEdit compares this ID with a fresh lookup at each edit, so it has to be set before the
    // first one.
    LV.ItemText(15, r, QString::number(comp.ID));
    LV.ItemText(16, r, QString::number(m_type));
    // The system supplier in columns 7 and 8 is what makes this a manufacturer row and not a
    // supplier row.
    LV.ItemText(7, r, kSys);
    LV.ItemText(8, r, kSys);
    // These are the cells EndLvcEdit waits for in the normal view before it inserts the row.
    for (int c : {5, 6, 9}) {
        LV.SubItemForeColor(r, c, kEditColor);
        LV.SubItemIconIndex(r, c, kIconRequired);
    }
}

// Keeps the texts of columns 1 to 16 for PasteRowBuffer under their own column numbers, so element
// 0 stays unused. The session's CopyComp is filled at the same time with the type and row ID.
void frmRefBookD28::CopyRowToBuffer(int Row)
{
    for (int c = 1; c <= 16; ++c)
        m_rowBuffer[size_t(c)] = LV.ItemText(c, Row);
    if (m_rowBuffer[5] == kSys) {
        // A copy of a base row carries neither manufacturer nor code.
        m_rowBuffer[5].clear();
        m_rowBuffer[6].clear();
    }
    Ses().CopyComp.ComponentType = m_type;
    Ses().CopyComp.RecID = IdOf(LV.ItemCaption(Row));
    // Type 4 gets the amount 1, the other types an empty string.
    Ses().CopyComp.Amount = m_type == 4 ? QVariant(1) : QVariant(QString());
}

// Adds an unsaved copy of the buffered row at Index; like a row from AddNewRow it has the caption
// "0" and is stored by EndLvcEdit. The component and manufacturer cells are taken over, while the
// description is left out.
void frmRefBookD28::PasteRowBuffer(int Index)
{
    const int r = LV.AddItem(QStringLiteral("0"), Index, 0, 0, Ses().Colors.NewRowMark, kNewRowBack, kGreyColor);
    for (int c = 1; c <= 6; ++c)
        LV.ItemText(c, r, m_rowBuffer[size_t(c)]);
    LV.ItemText(15, r, m_rowBuffer[15]);
    LV.ItemText(16, r, QString::number(m_type));
    // A supplier copy keeps the status and lacks just the supplier. A manufacturer copy gets the
    // system supplier and an empty status. If the user then fills in the status alone,
    // manufacturer and code still equal those of the source, so while the source row exists
    // EndLvcEdit reports a duplicate and asks for a change.
    if (m_suppView) {
        LV.ItemText(9, r, m_rowBuffer[9]);
        LV.SubItemIconIndex(r, 7, kIconRequired);
        for (int c : {7, 8, 10})
            LV.SubItemForeColor(r, c, kEditColor);
    } else {
        LV.ItemText(7, r, kSys);
        LV.ItemText(8, r, kSys);
        for (int c : {5, 6, 9})
            LV.SubItemIconIndex(r, c, kIconRequired);
        for (int c : {5, 6, 9, 10})
            LV.SubItemForeColor(r, c, kEditColor);
    }
}

// Deletes one saved row after the checks and the user's confirmation. The two views protect
// different rows: the supplier view refuses the base row, the normal view refuses a row that still
// has suppliers.
void frmRefBookD28::DeleteItem()
{
    int row = -1;
    qint64 id = 0;
    if (!RowToDelete(LV, m_editRight, row, id))
        return;
    bool begun = false;
    try {
        auto cell = [&](int c) { return LV.ItemText(c, row); };
        // Compares both the component and the row with the database, so a part number that now
        // belongs to another component also counts as stale.
        auto stale = [&] {
            return mAPI::FindItemID(m_type, QStringLiteral("PartNumb"), cell(3)) != IdOf(cell(15)) ||
                   mD28::FindD28RowID(m_type, cell(3), cell(5), cell(6), cell(7), cell(8)) != id;
        };
        if (stale()) {
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return;
        }
        if (m_suppView && cell(7) == kSys) {
            ui::MsgBox(QStringLiteral("Базовая запись не может быть удалена в режиме 'Поставщики'"), ui::vbOKOnly);
            return;
        }
        if (!m_suppView && mD28::CountSuppRows(cell(3), cell(5), cell(6), m_type) > 0) {
            ui::MsgBox(QStringLiteral("Запись имеет поставщиков и не может быть удалена"), ui::vbOKOnly);
            return;
        }
        if (!ConfirmRowDelete(id, m_type, cell(3)))
            return;
        mLog::D28LogRec log;
        log.D28Tabl = m_type;
        log.PartNumb = cell(3);
        log.KodName = cell(4);
        log.clGroup = cell(1);
        log.MnfName = cell(5);
        log.MnfKod = cell(6);
        // The view decides the journal action: a supplier was removed, or a whole manufacturer
        // row.
        log.ActionID = m_suppView ? Ses().actSuppDeleted : Ses().actCompDeleted;
        log.Result = QStringLiteral("Поставщик ") + cell(7) + QStringLiteral(" : ") + cell(8);
        // The supplier count is taken again along with the stale check, because a supplier may
        // have been added while the confirmation box was open.
        auto changed = [&] {
            return stale() || (!m_suppView && mD28::CountSuppRows(cell(3), cell(5), cell(6), m_type) > 0);
        };
        if (DeleteSavedRow(m_type, m_table, id, changed, log, begun))
            LV.RemoveItem(row);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(QStringLiteral("Ошибка при удалении записи!\r") + mMain::ErrDescription(e), ui::vbCritical,
                   QStringLiteral("D28:DeleteItem"));
    }
}

// Applies one data-sheet operation to the selected rows. It first refreshes their component cells
// and makes sure they share one group, then hands the rows, their IDs and two callbacks to
// LinkDataSheet.
void frmRefBookD28::EditDataSheetLink(int Mode)
{
    try {
        QList<int> rows;
        QList<qint64> ids;
        QString group;
        qint64 prevComp = -1;
        ComponentInfo comp;
        for (int r = 0; r < LV.count(); ++r) {
            if (!LV.ItemSelected(r))
                continue;
            const qint64 compID = IdOf(LV.ItemText(15, r));
            // Neighbouring rows of one component share a single lookup. The start value -1 differs
            // from 0, so a first row without a component ID is looked up too.
            if (compID != prevComp) {
                comp = ComponentInfo();
                comp.ComponentType = m_type;
                comp.ID = compID;
                mSpcEdit::GetItemData(comp);
                prevComp = compID;
            }
            // The refreshed cells matter beyond display: asShown below searches with the part
            // number in column 3.
            LV.ItemText(1, r, comp.Group);
            LV.ItemText(2, r, comp.Class);
            LV.ItemText(3, r, comp.PartNumb);
            LV.ItemText(4, r, comp.KodName);
            if (!group.isEmpty() && comp.Group != group) {
                ui::MsgBox(QStringLiteral("Ссылка заводится в пределах одной группы"), ui::vbOKOnly);
                return;
            }
            if (!comp.Group.isEmpty())
                group = comp.Group;
            rows << r;
            // An unsaved row goes into rows but not into ids, as there is no stored record to
            // update for it.
            const qint64 id = IdOf(LV.ItemCaption(r));
            if (id != 0)
                ids << id;
        }
        // Every saved row must still be in the database as the list shows it: before the file is
        // chosen, and again with the write.
        const auto asShown = [&] {
            for (int r : rows) {
                const qint64 id = IdOf(LV.ItemCaption(r));
                if (id != 0 && mD28::FindD28RowID(m_type, LV.ItemText(3, r), LV.ItemText(5, r), LV.ItemText(6, r),
                                                  LV.ItemText(7, r), LV.ItemText(8, r)) != id)
                    return false;
            }
            return true;
        };
        // Column 11 holds the link. The last callback sets the session's document root, folder and
        // group; type 4, for example, selects the PKIR folder.
        LinkDataSheet(Mode, LV, 11, m_table, rows, ids, asShown, [&] {
            Ses().DocRoot = Ses().DocRootD28;
            switch (m_type) {
            case 3: Ses().DocFolder = Ses().DocFolders.PKIK; break;
            case 4: Ses().DocFolder = Ses().DocFolders.PKIR; break;
            case 5: Ses().DocFolder = Ses().DocFolders.MaterialAssm; break;
            default: Ses().DocFolder = Ses().DocFolders.MaterialPart; break;
            }
            Ses().DocGroup = group;
        });
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("D28:EditDataSheetLink"));
    }
}

// One row of the system manufacturer with a real code: its lines go to the component's all-"<>"
// base row and the row is deleted, both in one transaction. False when the base row could not be
// had (the row is then left as it is).
bool frmRefBookD28::CorrectRow(int Type, qint64 RowID, qint64 PKIID)
{
    bool begun = false;
    try {
        // Opened before the search for lines, so that finding them, moving them and deleting the
        // row form one unit.
        Ses().WS->BeginTrans();
        begun = true;
        QList<int> types;
        // If no lines use the row, no base row is needed and the code goes straight to the delete.
        if (mMain::FindPartInSpc(RowID, Type, types)) {
            mImport::D28Rec base;
            base.Type = Type;
            base.PKIID = PKIID;
            base.MnfID = Ses().SysMnfID;
            base.PartMnf = kSys;
            base.SuppID = Ses().SysSuppID;
            base.PartSupp = kSys;
            base.StatID = Ses().SysStatID;
            base.ExtIDlink = kSys;
            // The ID of the base row is needed for the lines below, so a zero counts as failure
            // even when the call returns true.
            if (!mImport::D28RecAdd(base) || base.ID == 0) {
                RollbackQuietly(begun);
                return false;
            }
            // Each entry from index 1 on selects the beginning of an UPDATE, which is completed
            // here to move the lines from RowID to the base row. This must precede the delete, or
            // the lines would point at a row that is gone.
            for (int i = 1; i < types.size(); ++i)
                Db().Execute(Ses().sqlUpdateSpc[size_t(types.at(i))] + QStringLiteral("PartID = ? WHERE PartID = ?"),
                             {base.ID, RowID});
        }
        DeleteRow(Type, mD28::TableOfType(Type), RowID);
        Ses().WS->CommitTrans();
        return true;
    } catch (...) {
        RollbackQuietly(begun);
        // Passed on to CorrectSysRec, whose handler ends the whole run.
        throw;
    }
}

// Goes through the three tables and lets CorrectRow handle each row of the system manufacturer
// that has a real code. Each row has its own transaction, so rows corrected before an error stay
// corrected.
void frmRefBookD28::CorrectSysRec()
{
    try {
        for (int type : {3, 4, 5}) {
            // Only the tables the user may edit in the normal view are corrected.
            if (!rights::Has(Ses().UserRights, rights::D28Bit(type)))
                continue;
            // CorrectRow deletes rows of this same table during the loop, and a snapshot keeps the
            // set of rows fixed meanwhile. The condition on PartMnf leaves out the base rows,
            // which are the target of the correction.
            dao::Recordset rs = Db().OpenRecordset(
                Ses().sqlD28Table[size_t(type)] + QStringLiteral(" WHERE MnfID = ? AND PartMnf <> '<>'"), {Ses().SysMnfID},
                dao::dbOpenSnapshot);
            for (; !rs.Eof(); rs.MoveNext()) {
                // Shows progress as the type followed by the code: type 3 with code "A1" reads
                // "3A1".
                StatusLabel->setText(QString::number(type) + Nz(rs.Fields(QStringLiteral("PartMnf"))));
                // A row for which CorrectRow returns false stays in the table, and the loop goes
                // on with the next one.
                CorrectRow(type, LongOf(rs.Fields(QStringLiteral("ID"))), LongOf(rs.Fields(QStringLiteral("PKIID"))));
            }
        }
        StatusLabel->setText(QStringLiteral("Ok!"));
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly, QStringLiteral("frmRefBookD28:CorrectSysRec"));
    }
}
