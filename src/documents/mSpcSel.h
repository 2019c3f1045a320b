#pragma once
// The selection of specifications or models that the specification window, the purchased-items
// and materials statements and the document export read (Ses().SpcSel and Ses().ModelSel of the program
// state), and the operations that fill it.

#include "startup/ProgramState.h"

class cListView;
struct SpcCtx;

namespace mBOM {

// Both instances from the selected rows of List, in row order. Nothing changes when the list has
// no selected row. An error of the base lookup is shown in a box titled "mBOM:InitDataForSpcG";
// the selection then keeps its columns but offers no export (AllIspSelected False, BaseID 0).
// Returns false after such an error.
bool InitDataForSpcG(cListView& List);
// Both instances from all executions of the context (loaded by mSpcEdit::GetAssmData), base first.
void InitDataForSpcIsp(const SpcCtx& Ctx);
// The empty selection of the upload view: one column "-", ID 0, no base.
void SetEmptySpcSel();

// The two statements of a selection (their numbers are those of the list menu's items).
enum StatementKind : int {
    PurchasedStatement = 5, // "Ведомость покупных изделий"
    MaterialsStatement = 6, // "Ведомость материалов"
};
// The statement of the selection of List, or of the context's executions when List is null.
void OutStatement(StatementKind Kind, cListView* List, const SpcCtx* Ctx);

} // namespace mBOM

namespace mMain {
// Returns the specification window to its empty upload view (loads it when needed; does not show
// it).
void ShowEmptySpc();
} // namespace mMain
