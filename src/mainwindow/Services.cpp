#include "startup/Services.h"

#include "mainwindow/frmAssmTree.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mSign.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/frmComposit.h"

#include "platform/dao/dao.h"
#include "documents/frmSpc.h"
#include "documents/mBOM.h"
#include "documents/mSpcSel.h"
#include "import/mImport.h"
#include "replacement/ReplacementCalls.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mMain_Lookups.h"
#include "startup/ProgramState.h"
#include "technology/frmTechData.h"
#include "technology/mTechnolog.h"
#include "whereused/frmPKIfromDSI.h"
#include "whereused/mUse.h"

#include <QComboBox>

void InstallServices()
{
    Services& s = Svc();

    s.EndEditSpc =
        [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int Type, int D28ID) {
            QString edited = Text;
            mSpcEdit::EndEditSpc(Ctx, Row, Col, LV, edited, Type, D28ID);
        };
    s.EndEditSpcP =
        [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int D28ID) {
            QString edited = Text;
            mSpcEdit::EndEditSpcP(Ctx, Row, Col, LV, edited, D28ID);
        };
    s.ReplaceSpcPartMnf = [](SpcCtx& Ctx, int Row, int Col, cListView& LV) {
        mSpcEdit::ReplaceSpcPartMnf(Ctx, Row, Col, LV);
    };
    s.GetListMU = [](QComboBox* Combo, const QString& Unit) {
        return mSpcEdit::GetListMU(Combo, Unit);
    };
    s.DeleteSpcRecords = [](SpcCtx& Ctx, cListView& LV) {
        mSpcEdit::DeleteSpcRecords(Ctx, LV);
    };
    s.AddKitToSpc = [](SpcCtx& Ctx, qint64 KitID) { return mSpcEdit::AddKitToSpc(Ctx, KitID); };
    s.MultyInsertPKIR = [](SpcCtx& Ctx, qint64 PartID) { mSpcEdit::MultyInsertPKIR(Ctx, PartID); };
    s.CompMultyIns = [](cListView& LV, QLabel* Status) { mSpcEdit::CompMultyIns(LV, Status); };
    s.BOM2KIT = [](cListView& LV) { mSpcEdit::BOM2KIT(LV); };
    s.SetSignMenuState = [](qint64 ItemID, int Row) { mMenu::SetSignMenuState(ItemID, Row); };

    s.FillLVBom =
        [](qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials) {
            return mBOM::FillLVBom(SpcID, LV, Own, Purchased, Materials);
        };
    s.ShowSpcWindow = [](int Mode, cListView* List, const SpcCtx* Ctx) {
        return frmSpc::ShowSpcWindow(Mode, List, Ctx);
    };
    s.OutStatement = [](int Kind, cListView* List, const SpcCtx* Ctx) {
        mBOM::OutStatement(Kind, List, Ctx);
    };

    s.GetFCD = [](FCDRec& Rec) { return mUse::GetFCD(Rec) != 0; };
    s.DispatchFCD = [] { mUse::DispatchFCD(); };
    s.ExportUseToExcel = [](cListView& LV) { mUse::ExportUseToExcel(LV); };
    s.CreatePKIKAnalog = [] { mUse::CreatePKIKAnalog(); };

    s.ExportD28ExtIDlinks = [] { mD28::ExportD28ExtIDlinks(); };
    s.ImportD28ExtIDlinks = [] { mD28::ImportD28ExtIDlinks(); };
    s.AddExtID = [](int Type, qint64 ID, const QString& Current) { return mImport::AddExtID(Type, ID, Current); };
    s.ReleaseExtIDOf = [](int Type, qint64 ID) { mImport::ReleaseExtIDOf(Type, ID); };
    // The window reads the line's note itself.
    s.SetTechDataSpcMC = [](SpcCtx& Ctx, qint64 ID, const QString&) {
        return mTechnolog::SetTechDataSpcMC(Ctx, ID);
    };
    s.NormTree =
        [](qint64 AssmID, std::function<void(const QString&)> Progress) { mTechnolog::NormTree(AssmID, Progress); };

    s.ShowComposit = [](qint64 ID, const QString& PN, const QString& KN, int Type) {
        return mSpcEdit::ShowComposit(ID, PN, KN, Type);
    };
    s.ShowSpcDocs = [](cListView& List) { return frmSpc::ShowSpcDocs(List); };
    s.FindUse = [](int Type, qint64 ID, bool Purchased) { mUse::FindUse(Type, ID, Purchased); };
    s.SetTechData = [](qint64 ItemID) { return mTechnolog::SetTechData(ItemID); };
    s.GenerateVP = [](qint64 AssmID) { mTechnolog::GenerateVP(AssmID); };
    s.AssmNormSpec = [](qint64 AssmID) { mTechnolog::AssmNormSpec(AssmID); };
    s.AssmTree = [](qint64 AssmID) { mTechnolog::AssmTree(AssmID); };
    s.ShowMainWindow = [] { frmMain::ShowMainWindow(); };
    s.MainWindowLoaded = [] { return frmMain::Instance() != nullptr; };
    s.RaiseMainWindow = [] {
        if (frmMain* m = frmMain::Instance()) {
            m->raise();
            m->activateWindow();
        }
    };
    s.AddTreeSubAssm = [](qint64 AssmID, const ComponentInfo& Sub) {
        if (frmMain* m = frmMain::Instance())
            m->AddTVSubAssm(AssmID, Sub);
    };
    s.RemoveTreeSubAssm = [](qint64 AssmID, qint64 SubAssmID) {
        if (frmMain* m = frmMain::Instance())
            m->RemoveTVSubAssm(AssmID, SubAssmID);
    };
    s.MainSpcID = []() -> qint64 {
        frmMain* m = frmMain::Instance();
        return m ? m->CurrentSpcID() : 0;
    };
    s.RefreshMainSpcLine = [](const SpcEditRequest& Written) {
        if (frmMain* m = frmMain::Instance())
            m->RefreshSpcLine(Written);
    };
    s.ChooseReplacementRow = [](int Type, qint64 RowID, const QString& Group, const QString& PartNumb,
                                const QString& MUGroup) {
        return frmEditSpcPartMnf::ChooseRow(Type, RowID, Group, PartNumb, MUGroup);
    };
    s.D28GetIDforPaste = [](ComponentInfo& Comp) { return mD28::D28GetIDforPaste(Comp); };
    s.D28GetIDforPasteID = [](int Type, qint64 PKIID) { return mD28::D28GetIDforPasteID(Type, PKIID); };
    s.OpenAssmTree = [](qint64 AssmID) -> QWidget* { return frmAssmTree::Open(AssmID); };

    // Until the main window loads: no shared menu, no check marks, the task panel of the
    // specification window only when a main window is there.
    s.PopupListMenu = [](cListView&) {};
    s.CheckAssmListMenu = [](bool) {};
    s.SpcTaskPanel = [](const QString& Text, bool Visible) {
        if (frmMain* m = frmMain::Instance()) {
            if (Visible)
                m->SetTaskPanelText(10, Text);
            m->SetTaskPanelVisible(10, Visible);
        }
    };
}
