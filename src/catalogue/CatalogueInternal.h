#pragma once
// Small helpers shared by the catalogue windows.

#include "controls/CellEditor.h"
#include "controls/cListView.h"
#include "startup/Services.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mDocFiles.h"
#include "startup/mMain_Lookups.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <functional>

namespace catalogue_internal {

constexpr int kGreen = RGB(7, 164, 37);   // editable cell
constexpr int kGrey = RGB(63, 65, 64);    // read-only cell
constexpr int kNewBack = RGB(232, 238, 242); // unsaved row
constexpr int kImgRequired = 23;
// Key codes as the lists report them (Windows virtual keys, not Qt's).
constexpr int kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF3 = 0x72, kVkF4 = 0x73, kVkF5 = 0x74;
constexpr int kImgChange = 22;
constexpr int kNoImage = 100;

// The component's default replacement-table row (system manufacturer and supplier) carries its
// part number as the code; while it still holds the old number it follows a rename (inside the
// caller's transaction). A row that would clash with another of the component is left as it is.
void RenameDefaultD28Row(int Type, qint64 ItemID, const QString& OldPN, const QString& NewPN);

inline qint64 IdOf(const QString& caption)
{
    bool ok = false;
    const qint64 v = caption.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Selects the entry equal to text, else the first one.
inline void SelectEntry(QComboBox* cb, const QString& text)
{
    const int i = cb->findText(text, Qt::MatchExactly);
    cb->setCurrentIndex(i >= 0 ? i : (cb->count() > 0 ? 0 : -1));
}

// The engine's number of an error (0 for errors of other kinds).
inline int ErrNumber(const std::exception& e)
{
    const auto* err = dynamic_cast<const osl::Error*>(&e);
    return err ? err->number() : 0;
}

// The list's pointer: the hand over a cell the user may act on, the arrow elsewhere.
// The frame goes round the new cell when the user may act on it.
inline void SetListCursor(cListView& LV, bool Green, int Row = -1, int Col = -1)
{
    if (!LV.Viewport())
        return;
    LV.ClearFocusRect();
    if (Green && Row >= 0 && Col >= 0)
        LV.DrawFocusRect(Row, Col);
    // The cursors are made when the main window loads; without it the list keeps its pointer.
    if (!Svc().MainWindowLoaded())
        return;
    Ses().hCurCurrent = Green ? Ses().hCurEdit : Ses().hCurDefault;
    LV.Viewport()->setCursor(Ses().hCurCurrent);
}

using mMain::RollbackQuietly;

// Deletes record ID of Table once MayDelete (which tells the user why not) allows it. In the
// transaction StillUsed is asked again, since the record may have been taken since the check; then
// UsedText is the error. Errors are shown (with Title) and rolled back. True when the record is gone.
inline bool DeleteRecord(const QString& Table, qint64 ID, const std::function<bool()>& MayDelete,
                         const std::function<bool()>& StillUsed, const QString& UsedText, const QString& Title = QString())
{
    bool begun = false;
    try {
        if (!MayDelete())
            return false;
        Ses().WS->BeginTrans();
        begun = true;
        if (StillUsed())
            throw osl::Error(100, UsedText);
        Db().Execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(Table), {ID});
        Ses().WS->CommitTrans();
        begun = false;
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, Title);
        return false;
    }
    return true;
}

// After a row was taken out of the list: the row now at Row (the last one when Row fell off the
// end) is selected and the list gets the focus; the top row is left unselected.
inline void SelectAfterDelete(cListView& LV, int Row)
{
    if (Row >= LV.count())
        Row = LV.count() - 1;
    if (Row > 0) {
        LV.SetFocus();
        LV.SetSelectedItem(Row, true);
    }
}

// Opens the one-line editor over the list's cell with the cell's text, shown and with the focus.
inline void EditCellText(cListView& LV, QLineEdit* Editor, int Row, int Col)
{
    Editor->setText(LV.ItemText(Col, Row));
    ShowOverCell(Editor, LV.SubItemRect(Row, Col));
}

inline QString mMain_Lookups_ItemTable(int type) { return mMain::ItemTableOfType(type); }

} // namespace catalogue_internal
