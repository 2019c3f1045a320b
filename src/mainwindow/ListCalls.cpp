#include "mainwindow/ListCalls.h"

#include "platform/dao/dao.h"
#include "documents/mBOM.h"
#include "import/mImport.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mMain_Lookups.h"
#include "startup/ProgramState.h"

#include <QComboBox>

namespace ListCalls {

std::function<void(SpcCtx&, int, int, cListView&, const QString&, int, int)> EndEditSpc =
    [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int Type, int D28ID) {
        QString edited = Text;
        mSpcEdit::EndEditSpc(Ctx, Row, Col, LV, edited, Type, D28ID);
    };
std::function<void(SpcCtx&, int, int, cListView&, const QString&, int)> EndEditSpcP =
    [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int D28ID) {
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
// PLACEHOLDER: the specification window (frmSpc with mBOM.InitDataForSpcG / InitDataForSpcIsp) is
// not built yet.
std::function<QWidget*(int, cListView*, const SpcCtx*)> ShowSpcWindow = [](int, cListView*, const SpcCtx*) -> QWidget* {
    return nullptr;
};
// PLACEHOLDER: mBOM.OutVP / mBOM.OutVM are not built yet.
std::function<void(int, cListView*, const SpcCtx*)> OutStatement = [](int, cListView*, const SpcCtx*) {};

// PLACEHOLDER: the where-used lookup (mUse.GetFCD) is not built yet; the record is completed from
// the item or the replacement-table row (without the row variants).
std::function<bool(FCDRec&)> GetFCD = [](FCDRec& Rec) {
    if (Rec.ComponentType > 2)
        return mD28::CompleteFCD(Rec) != 0;
    if (Rec.ItemID == 0)
        return false;
    Rec.PartNumb = mMain::GetPNByID(2, Rec.ItemID, &Rec.KodName);
    Rec.CompID = Rec.ItemID;
    return !Rec.PartNumb.isEmpty();
};
// PLACEHOLDER: mUse.FindUsePKI is not built yet.
std::function<void(FCDRec&)> FindUsePKI = [](FCDRec&) {};
// PLACEHOLDER: mUse.FindUseDSI is not built yet.
std::function<void(FCDRec&)> FindUseDSI = [](FCDRec&) {};
// PLACEHOLDER: mUse.ExportUseToExcel is not built yet.
std::function<void(cListView&)> ExportUseToExcel = [](cListView&) {};
// PLACEHOLDER: mUse.CreatePKIKAnalog is not built yet.
std::function<void()> CreatePKIKAnalog = [] {};

std::function<void()> ExportD28ExtIDlinks = [] { mD28::ExportD28ExtIDlinks(); };
std::function<void()> ImportD28ExtIDlinks = [] { mD28::ImportD28ExtIDlinks(); };
// PLACEHOLDER: mTechnolog.SetTechDataSpcMC is not built yet; nothing changes.
std::function<int(SpcCtx&, qint64, const QString&)> SetTechDataSpcMC = [](SpcCtx&, qint64, const QString&) {
    return -1;
};
// PLACEHOLDER: mTechnolog.NormTree is not built yet.
std::function<void(qint64, std::function<void(const QString&)>)> NormTree = [](qint64, std::function<void(const QString&)>) {};

} // namespace ListCalls
