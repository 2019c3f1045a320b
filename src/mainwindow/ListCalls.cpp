/*
 * Defines the ListCalls function objects, through which callers reach functions of mSpcEdit, mBOM,
 * mUse, mD28, mTechnolog and a few other modules. Each object starts with a captureless lambda
 * that forwards its arguments, a few of them adapting a parameter or the result on the way. They
 * are mutable globals filled during static initialisation, so a static initialiser in another
 * source file cannot count on them being ready, and assigning one at run time redirects the call
 * for all its users. Several calls are wired again in ProgramServices, so a changed signature has
 * to be followed in both places.
 */
#include "startup/ListCalls.h"

#include "platform/dao/dao.h"
#include "documents/frmSpc.h"
#include "documents/mBOM.h"
#include "documents/mSpcSel.h"
#include "import/mImport.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mMain_Lookups.h"
#include "startup/ProgramState.h"
#include "technology/frmTechData.h"
#include "technology/mTechnolog.h"
#include "whereused/frmPKIfromDSI.h"
#include "whereused/mUse.h"

#include <QComboBox>

namespace ListCalls {

std::function<void(SpcCtx&, int, int, cListView&, const QString&, int, int)> EndEditSpc =
    [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int Type, int D28ID) {
        // Text is const while the editor gets a modifiable string, hence the local copy. Whatever
        // the editor does to it ends with this call: the caller's text stays as typed.
        QString edited = Text;
        mSpcEdit::EndEditSpc(Ctx, Row, Col, LV, edited, Type, D28ID);
    };
std::function<void(SpcCtx&, int, int, cListView&, const QString&, int)> EndEditSpcP =
    [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int D28ID) {
        // Same local copy as in EndEditSpc; this form carries no Type.
        QString edited = Text;
        mSpcEdit::EndEditSpcP(Ctx, Row, Col, LV, edited, D28ID);
    };
std::function<void(SpcCtx&, int, int, cListView&)> ReplaceSpcPartMnf = [](SpcCtx& Ctx, int Row, int Col, cListView& LV) {
    mSpcEdit::ReplaceSpcPartMnf(Ctx, Row, Col, LV);
};
std::function<bool(QComboBox*, const QString&)> GetListMU = [](QComboBox* Combo, const QString& Unit) {
    return mSpcEdit::GetListMU(Combo, Unit);
};
std::function<void(SpcCtx&, cListView&)> DeleteSpcRecords = [](SpcCtx& Ctx, cListView& LV) {
    mSpcEdit::DeleteSpcRecords(Ctx, LV);
};
std::function<bool(SpcCtx&, qint64)> AddKitToSpc = [](SpcCtx& Ctx, qint64 KitID) { return mSpcEdit::AddKitToSpc(Ctx, KitID); };
std::function<void(SpcCtx&, qint64)> MultyInsertPKIR = [](SpcCtx& Ctx, qint64 PartID) { mSpcEdit::MultyInsertPKIR(Ctx, PartID); };
std::function<void(cListView&, QLabel*)> CompMultyIns = [](cListView& LV, QLabel* Status) { mSpcEdit::CompMultyIns(LV, Status); };
std::function<void(cListView&)> BOM2KIT = [](cListView& LV) { mSpcEdit::BOM2KIT(LV); };
std::function<void(qint64, int)> SetSignMenuState = [](qint64 ItemID, int Row) { mMenu::SetSignMenuState(ItemID, Row); };

std::function<QString(qint64, cListView&, bool, bool, bool)> FillLVBom =
    [](qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials) {
        return mBOM::FillLVBom(SpcID, LV, Own, Purchased, Materials);
    };
std::function<QWidget*(int, cListView*, const SpcCtx*)> ShowSpcWindow = [](int Mode, cListView* List, const SpcCtx* Ctx) {
    return frmSpc::ShowSpcWindow(Mode, List, Ctx);
};
std::function<void(int, cListView*, const SpcCtx*)> OutStatement = [](int Kind, cListView* List, const SpcCtx* Ctx) {
    mBOM::OutStatement(Kind, List, Ctx);
};

// The numeric result is narrowed to found or not, so 1 and 2 both read as true. Rec goes by
// reference, so what the lookup writes into it reaches the caller.
std::function<bool(FCDRec&)> GetFCD = [](FCDRec& Rec) { return mUse::GetFCD(Rec) != 0; };
std::function<void()> DispatchFCD = [] { mUse::DispatchFCD(); };
std::function<void(cListView&)> ExportUseToExcel = [](cListView& LV) { mUse::ExportUseToExcel(LV); };
std::function<void()> CreatePKIKAnalog = [] { mUse::CreatePKIKAnalog(); };

std::function<void()> ExportD28ExtIDlinks = [] { mD28::ExportD28ExtIDlinks(); };
std::function<void()> ImportD28ExtIDlinks = [] { mD28::ImportD28ExtIDlinks(); };
// The window reads the line's note itself.
std::function<int(SpcCtx&, qint64, const QString&)> SetTechDataSpcMC = [](SpcCtx& Ctx, qint64 ID, const QString&) {
    return mTechnolog::SetTechDataSpcMC(Ctx, ID);
};
// Progress is handed on unchecked, so an empty function arrives in mTechnolog::NormTree still
// empty.
std::function<void(qint64, std::function<void(const QString&)>)> NormTree =
    [](qint64 AssmID, std::function<void(const QString&)> Progress) { mTechnolog::NormTree(AssmID, Progress); };

} // namespace ListCalls
