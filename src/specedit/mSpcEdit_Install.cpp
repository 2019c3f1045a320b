// Plugs this share of specification editing into the main window's list calls.

#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"

#include "mainwindow/ListCalls.h"
#include "specedit/frmSpcRecAdd.h"

void mSpcEdit::InstallEditCalls()
{
    ListCalls::GetListMU = [](QComboBox* Combo, const QString& Unit) { return GetListMU(Combo, Unit); };
    ListCalls::ReplaceSpcPartMnf = [](SpcCtx& Ctx, int Row, int Col, cListView& LV) { ReplaceSpcPartMnf(Ctx, Row, Col, LV); };
    ListCalls::AddKitToSpc = [](SpcCtx& Ctx, qint64 KitID) { return AddKitToSpc(Ctx, KitID); };
    ListCalls::MultyInsertPKIR = [](SpcCtx& Ctx, qint64 PartID) { MultyInsertPKIR(Ctx, PartID); };
    ListCalls::CompMultyIns = [](cListView& LV, QLabel* Status) { CompMultyIns(LV, Status); };
    ListCalls::SetSignMenuState = [](qint64 ItemID, int Row) { mMenu::SetSignMenuState(ItemID, Row); };
    SetExecChooser(&frmSpcRecAdd::Choose);
}
