#pragma once
// What the main window's list, its keys and the shared context menu of the lists ask of the
// subsystems around them (specification editing, bills of material, the specification window,
// where-used, external codes, technology). Each call is a replaceable function whose default is the
// subsystem's routine; tests put recorders in its place to watch what a command asked for.
// Calls that already exist elsewhere (mD28, mMain's message and document routines, AssmCalls) are
// made directly.

#include <QString>
#include <QtGlobal>

#include <functional>

class QComboBox;
class QLabel;
class QWidget;
class cListView;
struct SpcCtx;
struct FCDRec;

namespace ListCalls {

// ---- specification editing
// Commits the edited text of one cell of an assembly's specification (row type, flag 0).
extern std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& NewText, int RowType, int Flag)>
    EndEditSpc;
// The same for a part's material list.
extern std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& NewText, int Flag)> EndEditSpcP;
// Lets the user choose another replacement-table row of the line (an edit of column 7).
extern std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV)> ReplaceSpcPartMnf;
// Fills the combo with the units of the unit's group; true when it added any.
extern std::function<bool(QComboBox* Combo, const QString& Unit)> GetListMU;
extern std::function<void(SpcCtx& Ctx, cListView& LV)> DeleteSpcRecords;
extern std::function<bool(SpcCtx& Ctx, qint64 KitID)> AddKitToSpc;
extern std::function<void(SpcCtx& Ctx, qint64 PartID)> MultyInsertPKIR;
extern std::function<void(cListView& LV, QLabel* Status)> CompMultyIns;
extern std::function<void(cListView& LV)> BOM2KIT;
// Captions and enabling of the list's sign items for the item of the active list's row.
extern std::function<void(qint64 ItemID, int Row)> SetSignMenuState;

// ---- bills of material and the specification window
// The bill of material of an assembly; the result text is not used.
extern std::function<QString(qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials)> FillLVBom;
// The specification window (slot 10) in mode 60 specification, 61 bill of material or 62 documents,
// given the selection of List (or, with List null, the context's assembly and its executions);
// returns the window.
extern std::function<QWidget*(int Mode, cListView* List, const SpcCtx* Ctx)> ShowSpcWindow;
// Statement of purchased components (Kind 5) or of materials (Kind 6) of the selection of List, or of
// the context's assembly when List is null.
extern std::function<void(int Kind, cListView* List, const SpcCtx* Ctx)> OutStatement;

// ---- where-used and analogs
// Completes the current-component record; false when the component is gone.
extern std::function<bool(FCDRec& Rec)> GetFCD;
// The where-used search of Ses().FCD (prepared by the menu): completes it and opens the search, or says
// why not. Reports its own errors.
extern std::function<void()> DispatchFCD;
extern std::function<void(cListView& LV)> ExportUseToExcel;
extern std::function<void()> CreatePKIKAnalog;

// ---- external codes and technology
extern std::function<void()> ExportD28ExtIDlinks;
extern std::function<void()> ImportD28ExtIDlinks;
// 1 saved, 0 deleted, negative cancelled.
extern std::function<int(SpcCtx& Ctx, qint64 ID, const QString& Note)> SetTechDataSpcMC;
// Progress text goes to the given status-bar panel writer.
extern std::function<void(qint64 AssmID, std::function<void(const QString&)> Progress)> NormTree;

} // namespace ListCalls
