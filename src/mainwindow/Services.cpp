/*
 * Builds the Services table, which lets other modules call editors, dialogs, the main window and
 * its trees without including their headers, and installs it as the program's current table. Plain
 * entries forward to a module function. Entries that need the main window look it up on each call,
 * through Instance() or Serving(), and have an answer for its absence: do nothing, return a
 * neutral value, take another path or report a fault. InstallServices has to run before code
 * relies on these entries through Svc().
 */
#include "startup/Services.h"

#include "mainwindow/frmAssmTree.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mDragDrop.h"
#include "mainwindow/mSign.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/frmComposit.h"
#include "specedit/frmSpcRecAdd.h"

#include "platform/dao/dao.h"
#include "documents/frmPreVP.h"
#include "documents/frmSpc.h"
#include "history/HistoryCalls.h"
#include "history/frmMsg.h"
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

#include <QAction>
#include <QComboBox>
#include <QMenu>

// Returns a fresh table by value and installs nothing itself, so a caller can replace single
// entries before assigning it. The lambdas capture nothing: a copied table holds no window or
// record that could go out of date.
Services ProgramServices()
{
    Services s;

    s.EndEditSpc =
        [](SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& Text, int Type, int D28ID) {
            // The copy gives the editor a string it may change; such changes are dropped when the
            // call returns.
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

    s.FillLVBom =
        [](qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials) {
            return mBOM::FillLVBom(SpcID, LV, Own, Purchased, Materials);
        };

    // A non-zero result becomes true. Rec is passed by reference and carries the details back.
    s.GetFCD = [](FCDRec& Rec) { return mUse::GetFCD(Rec) != 0; };

    s.AddExtID = [](int Type, qint64 ID, const QString& Current) { return mImport::AddExtID(Type, ID, Current); };
    // Opens no transaction of its own, though the record's deletion and the freeing of its code
    // are separate statements: without the caller's transaction a failure between them would leave
    // the code marked as held. A Type with no table, such as 6, returns without deleting anything.
    s.DeleteExtIDHolder = [](int Type, qint64 ID) { mImport::DeleteExtIDHolder(Type, ID); };
    // The window reads the line's note itself.
    s.SetTechDataSpcMC = [](SpcCtx& Ctx, qint64 ID, const QString&) {
        return mTechnolog::SetTechDataSpcMC(Ctx, ID);
    };
    s.NormTree =
        [](qint64 AssmID, std::function<void(const QString&)> Progress) { mTechnolog::NormTree(AssmID, Progress); };

    s.ShowComposit = [](qint64 ID, const QString& PN, const QString& KN, int Type) {
        return mSpcEdit::ShowComposit(ID, PN, KN, Type);
    };
    s.FindUse = [](int Type, qint64 ID, bool Purchased) { mUse::FindUse(Type, ID, Purchased); };
    s.SetTechData = [](qint64 ItemID) { return mTechnolog::SetTechData(ItemID); };
    s.GenerateVP = [](qint64 AssmID) { mTechnolog::GenerateVP(AssmID); };
    s.AssmNormSpec = [](qint64 AssmID) { mTechnolog::AssmNormSpec(AssmID); };
    s.AssmTree = [](qint64 AssmID) { mTechnolog::AssmTree(AssmID); };
    s.ShowMainWindow = [] { frmMain::ShowMainWindow(); };

    // The main window follows, while it is there.
    s.MainWindowLoaded = [] { return frmMain::Instance() != nullptr; };
    // raise() changes only the stacking order; activateWindow() is what asks for the keyboard
    // focus, so both are needed.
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
    // 0 stands for no main window; a caller cannot tell it from a window whose own answer is 0.
    s.MainSpcID = []() -> qint64 {
        frmMain* m = frmMain::Instance();
        return m ? m->CurrentSpcID() : 0;
    };
    s.RefreshMainSpcLine = [](const SpcEditRequest& Written) {
        if (frmMain* m = frmMain::Instance())
            m->RefreshSpcLine(Written);
    };
    s.UncheckHistoryMenu = [](int MenuItem) {
        // Both the window and the menu item are tested, so a number that yields no item is passed
        // over.
        if (frmMain* m = frmMain::Serving(); m && m->MenuHistory(MenuItem))
            m->MenuHistory(MenuItem)->setChecked(false);
    };
    s.SetTaskPanelVisible = [](int Panel, bool Visible) {
        if (frmMain* m = frmMain::Serving())
            m->SetTaskPanelVisible(Panel, Visible);
    };
    // Works on panel 10 only. The text is set before the panel is shown, so it does not appear
    // with its previous text. When hiding, Text is ignored: a call with "abc" and false leaves the
    // old text in the hidden panel.
    s.SpcTaskPanel = [](const QString& Text, bool Visible) {
        if (frmMain* m = frmMain::Instance()) {
            if (Visible)
                m->SetTaskPanelText(10, Text);
            m->SetTaskPanelVisible(10, Visible);
        }
    };
    // Null when no window is serving, so callers must test the result before using the tree.
    s.MainTree = []() -> cTreeView* {
        frmMain* m = frmMain::Serving();
        return m ? m->TV : nullptr;
    };
    // Without a serving window the mode reads as 0.
    s.MainTreeMode = [] {
        frmMain* m = frmMain::Serving();
        return m ? m->CurrTVmode() : 0;
    };
    s.EditStamped = [](qint64 ID) {
        if (frmMain* m = frmMain::Serving())
            m->StampNoticed(ID);
    };
    // The window serves only as a condition here; the drag itself is cancelled in mDragDrop.
    s.CancelDrag = [] {
        if (frmMain::Serving())
            mDragDrop::CancelDrag();
    };

    // The lists' shared menu is the main window's: a list with no main window behind it is a fault.
    s.PopupListMenu = [](cListView& LV) {
        // The menu is tested as well as the window, since a window can be serving while its menu
        // pointer is still null.
        if (frmMain* m = frmMain::Serving(); m && m->ContexMenutLv)
            m->PopupListMenu(LV);
        else
            ServiceFault("PopupListMenu");
    };
    s.ShowListContextMenu = [](cListView& LV, const QPoint& GlobalPos) {
        if (frmMain* m = frmMain::Serving(); m && m->ContexMenutLv) {
            // The menu is prepared for this list first and opened after that; in the other order
            // it would come up in the state left by the list before. popup() returns at once, so
            // the choice is made after this call has ended. GlobalPos must be in screen
            // coordinates.
            m->PopupListMenu(LV, false);
            m->ContexMenutLv->popup(GlobalPos);
        } else {
            ServiceFault("ShowListContextMenu");
        }
    };

    // Group edits ask for their executions once the main window is there.
    s.ChooseExecutions = [](SpcCtx& Ctx, const SpcLine& Line) {
        // The window is looked up at each call, so the same line can get the choice dialog at one
        // time and ShownExecutionOnly at another.
        return frmMain::Serving() ? frmSpcRecAdd::Choose(Ctx, Line) : mSpcEdit::ShownExecutionOnly(Ctx, Line);
    };
    // exec() blocks until the dialog is closed, and its result is dropped: the caller can learn
    // the outcome only from the Dialog object, which it still owns.
    s.MsgDialogDriver = [](frmMsg& Dialog) { Dialog.exec(); };
    s.PreVPDriver = [](frmPreVP& Dialog) { Dialog.exec(); };
    s.D28HistoryReload = [] { mHistory::ReloadLogD28(); };

    s.ChooseReplacementRow = [](int Type, qint64 RowID, const QString& Group, const QString& PartNumb,
                                const QString& MUGroup) {
        return frmEditSpcPartMnf::ChooseRow(Type, RowID, Group, PartNumb, MUGroup);
    };
    s.D28GetIDforPaste = [](ComponentInfo& Comp) { return mD28::D28GetIDforPaste(Comp); };
    s.D28GetIDforPasteID = [](int Type, qint64 PKIID) { return mD28::D28GetIDforPasteID(Type, PKIID); };
    s.OpenAssmTree = [](qint64 AssmID) -> QWidget* { return frmAssmTree::Open(AssmID); };
    return s;
}

// Assigns the whole table, so entries replaced earlier through Svc() are lost; replacements have
// to be made after this call.
void InstallServices() { Svc() = ProgramServices(); }
