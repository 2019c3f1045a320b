#pragma once
// Specification editing: contexts and rights, component records, line records and checks, and the
// filling of specification lists with their designator rows.
//
// Unless a routine says otherwise, database errors and the numbered application errors reach the
// caller as osl::Error; the caller's handler shows the description (and rolls back its transaction).

#include "startup/SpcTypes.h"

#include "platform/Error.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"

#include <QStringList>
#include <QVariant>
#include <vector>
#include <functional>

#include <QString>
#include <QtGlobal>

class cListView;
class QComboBox;
class QKeyEvent;
class QObject;
class QLineEdit;
class QPlainTextEdit;
class QRect;
class QWidget;

namespace mSpcEdit {

// ---- application errors raised for callers (the number is mLog::kAppErrorBase + N)
constexpr int kErrRefused = 100;       // missing item, refusal or stale data
constexpr int kErrAmountDiffers = 102; // list amount differs from the database on delete
constexpr int kErrGroupPoz = 106;      // a component with different positions in the executions
int AppErrorNumber(int n);
bool IsAppError(const osl::Error& e, int n);
[[noreturn]] void RaiseAppError(int n, const QString& text, const QString& source = QString());

// The stale-data message of a context load.
QString StaleDataText();

// ---- contexts
// Loads the executions of Ctx.Spc's group and the shown item's data (Ctx.Spc.ID, .PN, ClassGroup
// set by the caller; Spc.IsKit set when the caller knows it is a kit). Error 100 "GetAssmData" when
// nothing is found or the window's data are stale, also when the shown item itself was deleted
// ("не найдена") or left the group ("Данные ... не совпадают") while the rest of the group stays.
void GetAssmData(SpcCtx& Ctx);
// The context of the kit Ctx.Spc.ID. Error 100 "GetKitData" when it is missing.
void GetKitData(SpcCtx& Ctx);

// ---- rights of signed specifications: "" when the user may edit, else the message
// A developed specification (level 2) only by its developer; every other level by everybody.
QString CheckSignRights(qint64 ID);
QString CheckSignRights(const SpcCtx& Ctx); // the shown specification of the context
QString CheckVariantSignRights(int Signature, const QString& Razrab, const QString& Prov);
QString CheckSignRightsLevel(int Signature, const QString& Razrab); // as CheckVariantSignRights

// ---- the rights mask, tested where specification lines are written (not only at the keys)
// "" when the mask lets the user write lines of that line table (7: a part's materials, any other:
// an assembly's lines), else "Отсутствует право редактировать спецификацию".
QString LineRightRefusal(int TableType);
QString LineRightRefusal(const SpcCtx& Ctx); // the shown specification's lines
// The refusal raised as error 100: for the writers that run inside a caller's transaction.
void RequireLineRight(int TableType);
// The mask's refusal, else the signature rule's, for the shown specification of a context.
QString CheckEditRights(const SpcCtx& Ctx);
// Inside the write's transaction: the owner's level and signers as they are now. Signature gets
// the level; the result is the refusal of the mask or of the signature rule ("" when allowed).
QString FreshWriteRefusal(qint64 OwnerID, int TableType, int& Signature);
// The signature rule alone, by the owner's level and signers as they are now (Signature: the level).
QString FreshSignRefusal(qint64 OwnerID, int& Signature);

// The position the component has in the executions of the group BasePN ("" when none); error 106
// "GetPartPoz" when two executions disagree.
QString GetPartPoz(const ComponentInfo& Comp, const QString& BasePN);

// ---- component records: they show their own error box and return false / 0, but inside a
// transaction of Ses().WS the error reaches the caller (no box while the database is locked for writing)
bool GetComponentInfo(ComponentInfo& Comp);
qint64 GetItemData(ComponentInfo& Comp);
// True when it added the item; false when it found it (Comp filled) or after an error box, which
// leaves Comp.ID 0.
bool CreatrItem(ComponentInfo& Comp);

// ---- lists
// The assembly list: six sections; returns the width for column 9 (0, 50 or 60).
int FillLVSpc(const SpcCtx& Ctx, cListView& LV, int UpColumn, bool ShowOwn, bool ShowPurchased,
              bool ShowMaterials);
// The statements FillLVSpc opens (in one go, the assembly's ID their one parameter), those of the
// sections shown: the own items' lines, the fasteners', the designators' lines and the components
// they name, the materials'.
QStringList FillLVSpcStatements(bool ShowOwn, bool ShowPurchased, bool ShowMaterials);
// The own section (0 documents, 1 assemblies, 2 parts) of a line whose item's class is of the class
// group Group, the group compared as the database compares texts; -1 for another group.
int OwnSectionOfGroup(QStringView Group);
// The materials of a part; errors are shown in a box.
void FillLVSpcP(const SpcRec& Spc, cListView& LV, int BackType);
int GetInsertIndex(const ComponentInfo& Comp, cListView& LV);
void SelectLVRow(int Type, qint64 ID, cListView& LV);

// ---- designators
QString CompressRefDes(const QString& Text);
void SortCommaList(QString& Text);
QString GetRefDesList(qint64 AssmID, qint64 PartID, int* Count = nullptr);
// Cell: the row and column the user double-clicked. Errors are shown in a box.
void ToggleRefDesRows(int Row, int Col, cListView& LV, const SpcRec& Spc);

// ---- line records and checks
void GetSpcRecord(SpcLine& Line, const QString& GroupBase = QString());
bool IsPozNUsed(const SpcRec& Spc, const QString& PozN, qint64 PartID);
inline bool IsPozNUsedByOther(const SpcRec& Spc, const QString& PozN, qint64 PartID)
{
    return IsPozNUsed(Spc, PozN, PartID);
}
bool IsRefDesUsed(const QString& RefDes, const SpcRec& Spc);
bool IsSpcEmpty(qint64 ItemID, int Mode);
bool HasSubAssm(qint64 AssmID);

// ---- shared small pieces
// Today as a whole day number (day 0 = 30 December 1899).
qint64 TodayNumber();
// An amount as the lists show it: numbers in the regional format, Null as "".
QString AmountText(const QVariant& Value);

// Colours of the lists.
constexpr int kReadOnlyColor = RGB(63, 65, 64);
constexpr int kTechColor = RGB(245, 199, 119);   // amount of a material line with technologist data
constexpr int kRefDesColor = RGB(223, 228, 151); // part-number cell of a designator row
constexpr int kSectionLight = RGB(248, 247, 227); // every second section
constexpr int kIconBack = 26;              // the ".." row
constexpr int kIconNone = 100;


// ==== adding, changing and deleting lines, kits and lots
// Records are the line (SpcLine) and the change request (SpcEditRequest) of SpcTypes.h; journal rows
// are mLog::SpcLogRec, written only when their AssmID is not 0.

// The line-table name of a table index (0..2 and 6 SpecDSI, 3 SpcK, 4 SpcR, 5 SpcM, 7 SpcC).
QString LineTable(int TabIndex);

// ID of the owner's line of that part in the type's table, 0 when none; PozN receives its position.
qint64 GetSpcLineID(int Type, qint64 OwnerID, qint64 PartID, QString* PozN = nullptr);

// Writes one assembly line (Kind, PartID, RefDes, PozN, Amount, MU are read) inside the caller's
// transaction. Owner already has it: false; the refusal goes to *Refusal when given, else into a box
// (never while a write transaction is open: then the text is dropped into *Refusal only). Signature 0
// raises the owner to 1 and becomes 1.
bool AddSpcRecord(qint64 OwnerID, const SpcLine& Line, const mLog::SpcLogRec& Log, int& Signature,
                  QString* Refusal = nullptr);
// One material line of a part (SpcC); "Деталь уже содержит добавляемый материал" on refusal.
bool AddSpcPRecord(qint64 OwnerID, const SpcLine& Line, const mLog::SpcLogRec& Log, QString* Refusal = nullptr);

// The group adds: Req.After is the line to add; true when written. The user confirms the executions
// in the execution chooser first (Svc().ChooseExecutions); no box while the transaction is open.
bool AddSpcRecordGroup(SpcEditRequest& Req, SpcCtx& Ctx);
bool AddSpcPRecordGroup(SpcEditRequest& Req, SpcCtx& Ctx);
// The choice while no main window is loaded: only the shown execution, which is what the chooser
// offers ticked before the user changes anything.
bool ShownExecutionOnly(SpcCtx& Ctx, const SpcLine& Line);


// ---- kits and lots
// Adds a purchased component or material (Comp.ComponentType 3, 4, 5; row ID in RecID; Amount text,
// number or empty) to the kit Ctx.Spc.ID in a transaction of its own; true when committed, Comp.Amount
// then the new total. False after a box.
bool KitAddItem(ComponentInfo& Comp, SpcCtx& Ctx);
// The most a kit holds of one component of Type: for 4 one designator line a unit, numbered from 1
// within the notation's 16-bit numbers (mImport::kMaxRefDes, the whole kit's count as well); for 3
// and 5 an amount of 32 bits. The kit writer refuses more before it writes anything.
double KitLineCapacity(int Type);
// Raises error 100 when the assembly may not take a lot.
void CheckKitLot(const SpcCtx& Ctx);
// 0 none, -1 a line with amount 0, else the amount (type 4: the number of rows).
double GetKitLineAmount(int Type, qint64 KitID, qint64 RowID);
// The kit's designators in natural order.
QStringList GetKitRefDesList(qint64 KitID);
// Moves the selected bill-of-material rows of the list into the assembly's kit.
void BOM2KIT(cListView& LV);

// ---- change requests (the caller begins and ends the transaction of Ses().WS)
QString UpdateSpcRecord(SpcEditRequest& Req, bool CheckRights);
QString UpdateSpcPRecord(SpcEditRequest& Req, bool CheckRights);
// Position of the line in every execution that can take it, in a transaction of its own: 0 committed,
// 1 rolled back after a box, 2 rolled back without a box when StillAsShown (the caller's re-read of
// what its window shows, run first inside the transaction) says another user changed it, an invalid
// QVariant when an error came before the transaction.
QVariant ChangePozN(SpcCtx& Ctx, const SpcLine& Line, const QString& OldPozN, const QString& NewPozN,
                    const std::function<bool()>& StillAsShown = {});

// ---- deleting lines
// One line named by the request, inside the caller's transaction; "" when deleted, else the refusal.
QString DeleteSpcRecord(SpcEditRequest& Req);
// The selected rows of a specification list (the shown execution only); shows its own messages.
void DeleteSpcRecords(SpcCtx& Ctx, cListView& LV);

// ---- in-cell edits of the specification lists (they show their own messages)
// Row, Col: the edited cell; Text: the typed text (a position or designator of a saved row comes back
// without blanks); Type: the row's ComponentType; D28ID: the chosen replacement-table row for
// column 7, else 0.
void EndEditSpc(SpcCtx& Ctx, int Row, int Col, cListView& LV, QString& Text, int Type, qint64 D28ID);
void EndEditSpcP(SpcCtx& Ctx, int Row, int Col, cListView& LV, QString& Text, qint64 D28ID);
// First saved row other than Row whose column 0 is ID; -1 when none.
int FindLineRow(cListView& LV, qint64 ID, int Row, bool& IsRefDesRow);

// ---- the steps the specification lists of every window share around their editors and drags
// mMain::StaleDataText with the request to refresh the window (key R).
QString ListStaleText();
// The key a position editor keeps (0 drops it): Backspace, Enter, Esc, "." and digits, and the codes
// 65 to 127 once the caret is past the first character.
int FilterPozKey(int KeyAscii, int CaretPos);
// The four in-cell editors of a specification list.
struct CellEditors {
    QLineEdit* Text = nullptr;      // amounts and designators
    QPlainTextEdit* Note = nullptr; // notes
    QComboBox* Combo = nullptr;     // positions and formats: the user may type
    QComboBox* Choice = nullptr;    // part numbers and units: a list to choose from
};
// The key filters set when an editor opens: position column, designator column, amount column, and
// whether the amount may have a fraction.
struct CellKeyFilters {
    bool Poz = false, RefDes = false, Amount = false, Decimal = false;
};
// Ends the open editor: true cancels, false commits.
using EndCellEdit = std::function<void(bool Cancel)>;
// Hands the editors' keys to KeyFilter (the typed drop-down's at the drop-down itself), calls
// TextChanged on every change of the text box, and keeps a note to 50 characters.
void WireCellEditors(const CellEditors& E, QObject* KeyFilter, const std::function<void()>& TextChanged);
// Picks and fills the editor of a cell for the columns every specification list edits alike, after
// lifting the length limits another column left: 4 (used positions, 5 characters), 8 (amount),
// 9 (designator, 6 characters, for Type 4; units of the row's unit group for Type 5, or a box and
// no editor when the group has no other unit) and 10 (note, four rows high). Height gets the
// editor's height (a drop-down's: its list's, DropHeight when above 0). nullptr for other columns.
QWidget* CommonCellEditor(const SpcCtx& Ctx, const CellEditors& E, int Col, int Type, const QString& Text,
                          int CellHeight, int DropHeight, int& Height);
// Places the editor over the cell with the cell's text (a note: its first 50 characters; a choice
// list: the entry equal to it), shows it and gives it the focus. A drop-down keeps the cell's height
// and shows as many entries as Height holds (ten when Height is the cell's).
void ShowCellEditor(const CellEditors& E, QWidget* Editor, const QRect& Cell, int Height, const QString& Text);
// The keys of an open editor. KeyDown: Esc cancels, any key in a choice list takes the entry, Enter
// in a text box commits; true when the key was taken. KeyPress: the key to keep (0 drops it) after
// the column's filter, Enter and Esc of the drop-downs end the edit.
bool CellEditorKeyDown(const CellEditors& E, const QWidget* Editor, int KeyCode, const EndCellEdit& End);
int CellEditorKeyPress(const CellEditors& E, const QWidget* Editor, int KeyAscii, const CellKeyFilters& F,
                       const EndCellEdit& End);
// A key event of an editor (Watched: the editor, or the typed drop-down or its line edit) handed to
// the window's KeyDown and KeyPress; a key the filter turned into another character is typed
// instead. Tab and Shift+Tab go to TabMove (Back for Shift+Tab), which commits and moves on.
// True when the event was taken.
bool RouteCellEditorKey(const CellEditors& E, QWidget* Watched, const QKeyEvent& Event,
                        const std::function<bool(QWidget*, int)>& KeyDown,
                        const std::function<int(QWidget*, int)>& KeyPress,
                        const std::function<void(bool Back)>& TabMove = {});
// Tab in an open editor: commits it through End and opens the next (Back: previous) editable cell
// of the same row.
void TabToNextCell(cListView& LV, int Row, int Col, bool Back, const EndCellEdit& End);
// The document location of an own item's row for the document commands: the root and folder of
// the design documents and the row's document group.
void SetRowDocContext(const cListView& LV, int Row);
// F3 on a row: opens the file named in column 11 of a row of type 0 to 2 in that location; false,
// with nothing done, for another row or a row without a file.
bool OpenRowDocument(const cListView& LV, int Row);
// The status-bar hint of an editable cell of a specification list: "DblClick - " and what a double
// click does there; "" for a column without one.
QString CellHint(const cListView& LV, int Row, int Col);
// The format cell of an own item's line: the stored form; an assembly without one shows "A4".
QString ShownForm(int Type, const QString& Form);
// Writes the format typed into column 5 of the row to DSI.Form of the row's item at once (no
// signature rule, no journal row), when the stored value is still the one the list shows; the cell
// then shows it. Otherwise shows the stale-data message, puts the stored value into the cell and
// returns false.
bool CommitItemForm(cListView& LV, int Row, const QString& NewText);
// An ended in-cell edit of the cell (Row, Col) with the editor's text: nothing when the trimmed text
// is unchanged, or empty outside the note column; else the normalised text goes to the format
// writer (column 5), EndEditSpcP (list type 7) or EndEditSpc. Errors reach the caller. A designator
// that is none is refused naming the group insert's notation, and the letters the editor dropped
// (DroppedLetters) as not Latin.
void CommitCellEdit(SpcCtx& Ctx, cListView& LV, int Row, int Col, const QString& EditorText,
                    const QString& DroppedLetters = {});
// Ends an open in-cell edit: hides the editor, gives the list the focus back when the editor had it
// and, unless Cancel, hands the editor's text to CommitCellEdit. Errors of the commit reach the caller.
void EndCellEditor(SpcCtx& Ctx, cListView& LV, QWidget* Editor, int Row, int Col, bool Cancel);
// The fourteen column heads of a specification list.
QStringList ListColumnHeads();
// Drag start from a specification list: fills the copy buffer and the copy list and sets
// Ses().DragFromList; false when no drag starts (a box just closed, an editor open, a list without the
// edit right, the ".." row or an unsaved row alone, a button other than the left).
bool BeginListDrag(cListView& LV, int Item, int Button, bool Editing, bool IsKit);
// A drop on a specification list: the part's materials (type 7), the copy list or the copy buffer
// (type 1); other lists take no drop.
void PasteIntoList(SpcCtx& Ctx, cListView& LV);

// ---- paste and copy of components
// One row of a multi-row drag.
struct CopyListItem {
    int ComponentType = 0;
    qint64 ID = 0;       // 0 for the ".." row
    QVariant Amount;
};
// The multi-row copy list and its flag (set by a list's drag start, cleared by PasteComponents).
std::vector<CopyListItem>& CopyList();
bool& CopyListOn();

// Index of the first row whose column 1 is Type and caption is ID (-1 when none); Icon its icon.
int FindSpcListRow(int Type, qint64 ID, int& Icon, cListView& LV);
// "" when the component may be pasted, else the refusal; RowIndex the list row already showing it.
QString CheckPasteDup(const SpcRec& Spc, const ComponentInfo& Comp, cListView& LV, int& RowIndex,
                      QString* PozN = nullptr);
// Drops of the copy buffer (or a copy-list entry) on an assembly's list, on a part's list, and of
// the whole copy list; they show their own messages.
void PasteComponent(ComponentInfo& Comp, SpcCtx& Ctx, cListView& LV);
void PasteComponentP(ComponentInfo& Comp, SpcCtx& Ctx, cListView& LV);
void PasteComponents(SpcCtx& Ctx, cListView& LV);
// Drag start: the row under the mouse into Ses().CopyComp, the selected rows into the copy list.
void CopyLVItem(int Row, cListView& LV);
void CopyLVSelection(cListView& LV, bool WithAmounts);

} // namespace mSpcEdit
