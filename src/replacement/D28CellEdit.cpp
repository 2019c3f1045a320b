/*
 * Takes the edit of a list cell from the on-screen editor to the database, and inserts, deletes or
 * links whole rows. EndedCellEdit closes the editor and yields the texts, PlanCellWrite turns
 * field and text into a CellWrite, and WriteSavedCell stores it; KeyTaken looks for a clashing key
 * without a transaction. WriteSavedCell, InsertRow and DeleteSavedRow share the caller's Begun
 * flag: it is set once the transaction has started and cleared after the commit, so an error
 * thrown in between leaves the caller knowing that a rollback is due.
 */
#include "replacement/D28CellEdit.h"

#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "controls/cListView.h"
#include "platform/ui/Ui.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"

#include "controls/CellEditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <utility>

namespace d28_internal {

void NewCellEditors(cListView& LV, QObject* Watcher, QLineEdit*& Line, QPlainTextEdit*& Text, QComboBox*& List)
{
    // As children of the viewport the editors use its coordinates and are destroyed with it.
    QWidget* vp = LV.Viewport();
    Line = new QLineEdit(vp);
    Text = new QPlainTextEdit(vp);
    List = NewCellCombo(LV, Watcher);
    // The combo box is not in this loop because NewCellCombo is handed the watcher itself. Without
    // the explicit hide, Qt would show both editors together with their parent.
    for (QWidget* w : {static_cast<QWidget*>(Line), static_cast<QWidget*>(Text)}) {
        w->hide();
        w->installEventFilter(Watcher);
    }
    LimitCellText(Text);
}

QString CloseEditor(QPointer<QWidget>& open, bool& editing)
{
    if (open)
        open->hide();
    // Read before open is cleared below, since open is the only way to the editor here.
    const QString text = CellEditorText(open).trimmed();
    editing = false;
    open = nullptr;
    return text;
}

D28Field FieldAt(const FieldColumns& Columns, int Col)
{
    const std::pair<int, D28Field> shown[] = {{Columns.mnf, D28Field::Mnf},       {Columns.code, D28Field::Code},
                                              {Columns.supp, D28Field::Supp},     {Columns.partSupp, D28Field::PartSupp},
                                              {Columns.status, D28Field::Status}, {Columns.descr, D28Field::Descr},
                                              {Columns.depend, D28Field::Depend}};
    // The test for col >= 0 keeps hidden fields from matching: with descr = -1, a Col of -1 would
    // otherwise come back as Descr.
    for (const auto& [col, field] : shown)
        if (col >= 0 && col == Col)
            return field;
    return D28Field::None;
}

bool EndedCellEdit(QPointer<QWidget>& open, bool& editing, const cListView& LV, int Row, int Col, bool Cancel,
                   QString& NewText, QString& OldText)
{
    // Comes before the tests so that a cancelled edit, or one whose row has gone, still closes its
    // editor. On those early returns NewText is filled but OldText is left as it was.
    NewText = CloseEditor(open, editing);
    if (Cancel || Row < 0 || Row >= LV.count())
        return false;
    OldText = LV.ItemText(Col, Row).trimmed();
    // Both texts are trimmed, so "AB " typed over "AB" is no change. An emptied cell is not
    // written either, so a value can be replaced this way but not cleared.
    return !NewText.isEmpty() && NewText != OldText;
}

bool PlanCellWrite(D28Field Field, const QString& NewText, const QString& OldText, CellWrite& Write)
{
    // Starting afresh sets action to 0, which WriteSavedCell takes as "no journal row"; the
    // supplier, supplier code, description and dependency fields leave it so.
    Write = CellWrite();
    Write.result = NewText;
    switch (Field) {
    case D28Field::Mnf:
        Write.set = QStringLiteral("MnfID");
        Write.value = mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), NewText);
        Write.action = OldText == kSys ? Ses().actMnfAdded : Ses().actMnfChanged;
        break;
    case D28Field::Code:
        Write.set = QStringLiteral("PartMnf");
        Write.value = NewText;
        Write.action = OldText == kSys ? Ses().actMnfCodeAdded : Ses().actMnfCodeChanged;
        break;
    case D28Field::Supp:
        Write.set = QStringLiteral("SuppID");
        Write.value = mMain::GetIDByValue(QStringLiteral("Suppliers"), QStringLiteral("SuppName"), NewText);
        break;
    case D28Field::PartSupp:
        Write.set = QStringLiteral("PartSupp");
        Write.value = NewText;
        break;
    case D28Field::Status:
        Write.set = QStringLiteral("StatID");
        Write.value = mD28::GetStatusID(NewText);
        Write.action = Ses().actStatusChanged;
        // The journal gets both states here, "A -> B", where the other fields record the new text
        // alone.
        Write.result = OldText + QStringLiteral(" -> ") + NewText;
        break;
    case D28Field::Descr:
        Write.set = QStringLiteral("Descript");
        Write.value = NewText;
        break;
    case D28Field::Depend:
        Write.set = QStringLiteral("DependComp");
        Write.value = NewText;
        break;
    case D28Field::None:
        return false;
    }
    // A name chosen from the list that is gone meanwhile.
    const bool named = Field == D28Field::Mnf || Field == D28Field::Supp || Field == D28Field::Status;
    // These three fields store an ID looked up by name, and 0 means that the name was not found.
    // Write is already filled by then, so a caller must go by the return value.
    if (named && Write.value.toLongLong() == 0) {
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return false;
    }
    return true;
}

// Key is a copy, so the new text replaces one part without touching the caller's row: {A, 1, S, x}
// with Code edited to 2 is looked up as {A, 2, S, x}. Expects a changed text, as the old one would
// give the row's own key. Fields outside the key return false without a lookup.
bool KeyTaken(int Type, const QString& PartNumb, std::array<QString, 4> Key, D28Field Field, const QString& NewText)
{
    switch (Field) {
    case D28Field::Mnf: Key[0] = NewText; break;
    case D28Field::Code: Key[1] = NewText; break;
    case D28Field::Supp: Key[2] = NewText; break;
    case D28Field::PartSupp: Key[3] = NewText; break;
    default: return false;
    }
    if (mD28::FindD28RowID(Type, PartNumb, Key[0], Key[1], Key[2], Key[3]) == 0)
        return false;
    ui::MsgBox(QString::fromUtf8(mD28::kDuplicateRow), ui::vbOKOnly);
    return true;
}

bool WriteSavedCell(const QString& Table, const CellWrite& Write, const QString& Where, const dao::Params& Params,
                    const std::function<bool()>& Stale, mLog::D28LogRec& Log, bool& Begun)
{
    // The new value goes first because its placeholder, in SET, precedes those in Where. Where is
    // appended as it stands, so it must bring its own leading space.
    dao::Params params{Write.value};
    params << Params;
    Ses().WS->BeginTrans();
    Begun = true;
    if (Stale()) {
        // Rolled back before the message, so that the transaction does not stay open while the box
        // waits for the user.
        RollbackQuietly(Begun);
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return false;
    }
    try {
        Db().Execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(Table, Write.set) + Where, params);
    } catch (const osl::Error& e) {
        // KeyTaken looked before this transaction began, so another client can still have taken
        // the key; only that error is handled here.
        if (e.number() != dao::errDuplicateKey)
            throw;
        RollbackQuietly(Begun);
        ui::MsgBox(QString::fromUtf8(mD28::kDuplicateRow), ui::vbOKOnly);
        return false;
    }
    if (Write.action) {
        Log.ActionID = Write.action;
        Log.Result = Write.result;
        mLog::WriteD28Log(Log);
    }
    Ses().WS->CommitTrans();
    Begun = false;
    return true;
}

qint64 InsertRow(const QString& Table, const dao::Params& Values, const mLog::D28LogRec& Log, bool& Begun,
                 const std::function<void()>& Duplicate)
{
    Ses().WS->BeginTrans();
    Begun = true;
    qint64 newID = 0;
    try {
        Db().Execute(QStringLiteral("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, "
                                    "ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '<>')").arg(Table),
                     Values);
        // Read before the journal is written, as a further insert could change the last ID.
        newID = Db().LastInsertID();
    } catch (const osl::Error& e) {
        if (e.number() != dao::errDuplicateKey)
            throw;
        // Another client stored the same row since the caller's check.
        RollbackQuietly(Begun);
        Duplicate();
        return 0;
    }
    mLog::WriteD28Log(Log);
    Ses().WS->CommitTrans();
    Begun = false;
    return newID;
}

bool RowToDelete(cListView& LV, bool Right, int& Row, qint64& Id)
{
    // The right is tested here as well as at the key: every caller of the delete is held to it.
    if (!Right || LV.SelectedCount() != 1)
        return false;
    Row = LV.GetSelectedItem();
    if (Row < 0)
        return false;
    Id = IdOf(LV.ItemCaption(Row));
    // A row without a positive ID has nothing stored to delete, so it leaves the list at once,
    // without a question. Row then no longer points at it.
    if (Id <= 0) {
        LV.RemoveItem(Row);
        return false;
    }
    return true;
}

// Nothing is locked while the question is open, so DeleteSavedRow repeats the check for uses.
bool ConfirmRowDelete(qint64 Id, int Type, const QString& PartNumb)
{
    const QString used = mD28::RowUsedText(Id, Type);
    if (!used.isEmpty()) {
        ui::MsgBox(used, ui::vbOKOnly);
        return false;
    }
    return ui::MsgBox(QStringLiteral("Вы уверены, что хотите удалить в Д28 запись для компонента \r") + PartNumb +
                          QStringLiteral(" ?"),
                      ui::vbYesNo | ui::vbQuestion, QStringLiteral("Удаление записи в таблице замен")) == ui::vbYes;
}

// Log must arrive complete, action included, since it is written unchanged. The list is not
// touched; taking the row off it is left to the caller.
bool DeleteSavedRow(int Type, const QString& Table, qint64 Id, const std::function<bool()>& Stale,
                    const mLog::D28LogRec& Log, bool& Begun)
{
    Ses().WS->BeginTrans();
    Begun = true;
    // Re-read under the write lock: the row, its supplier rows and its uses may have changed while
    // the question was on screen.
    if (Stale() || mD28::IsRowUsed(Id, Type)) {
        RollbackQuietly(Begun);
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return false;
    }
    DeleteRow(Type, Table, Id);
    mLog::WriteD28Log(Log);
    Ses().WS->CommitTrans();
    Begun = false;
    return true;
}

void LinkDataSheet(int Mode, cListView& LV, int Column, const QString& Table, const QList<int>& Rows,
                   const QList<qint64>& Ids, const std::function<bool()>& StillAsShown,
                   const std::function<void()>& Choosing)
{
    if (!StillAsShown()) {
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return;
    }
    if (Rows.isEmpty())
        return;
    QString file;
    if (Mode == 1) {
        if (Choosing)
            Choosing();
        file = mMain::AddDocumentFile();
        // A cancelled choice must stop here: an empty file name passed on would clear the links,
        // as Mode 2 does.
        if (file.isEmpty())
            return;
    } else if (Mode != 2) {
        return;
    }
    if (!SetFileSpec(Table, Ids, file, StillAsShown)) {
        ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
        return;
    }
    // The list changes only after the write succeeded, so it does not show a link that was
    // refused.
    for (int r : Rows)
        LV.ItemText(Column, r, file);
}

void MoveCellFrame(cListView& LV, int Row, int Col, bool Show, int OldRow)
{
    // The old frame goes first; clearing after the drawing would take away the new one. With
    // OldRow at -1 and Show false nothing happens.
    if (OldRow != -1) {
        LV.ClearFocusRect();
        LV.RedrawItem(OldRow);
    }
    if (Show)
        LV.DrawFocusRect(Row, Col);
}

} // namespace d28_internal
