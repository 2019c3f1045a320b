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
// PLACEHOLDER: mSpcEdit.ReplaceSpcPartMnf is not built yet.
std::function<void(SpcCtx&, int, int, cListView&)> ReplaceSpcPartMnf = [](SpcCtx&, int, int, cListView&) {};
// PLACEHOLDER: mSpcEdit.GetListMU is not built yet; this stand-in lists the units of the unit's
// group (all units for an empty unit) by name.
std::function<bool(QComboBox*, const QString&)> GetListMU = [](QComboBox* Combo, const QString& Unit) {
    Combo->clear();
    dao::Recordset rs = Unit.isEmpty()
                            ? g_DB->OpenRecordset(QStringLiteral("SELECT muName FROM MU ORDER BY muName"))
                            : g_DB->OpenRecordset(QStringLiteral("SELECT U.muName FROM MU AS U INNER JOIN MU AS G "
                                                                 "ON U.muGroup = G.muGroup WHERE G.muName = ? "
                                                                 "ORDER BY U.muName"),
                                                  {Unit});
    for (; !rs.Eof(); rs.MoveNext())
        Combo->addItem(rs.Fields(0).toString());
    return Combo->count() > 0;
};
std::function<void(SpcCtx&, cListView&)> DeleteSpcRecords = [](SpcCtx& Ctx, cListView& LV) {
    mSpcEdit::DeleteSpcRecords(Ctx, LV);
};
// PLACEHOLDER: mSpcEdit.AddKitToSpc is not built yet; nothing is added.
std::function<bool(SpcCtx&, qint64)> AddKitToSpc = [](SpcCtx&, qint64) { return false; };
// PLACEHOLDER: mSpcEdit.MultyInsertPKIR is not built yet.
std::function<void(SpcCtx&, qint64)> MultyInsertPKIR = [](SpcCtx&, qint64) {};
// PLACEHOLDER: mSpcEdit.CompMultyIns is not built yet.
std::function<void(cListView&, QLabel*)> CompMultyIns = [](cListView&, QLabel*) {};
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
