/*
 * Binds the assembly list's outward calls to the subsystems that do the work. Most hooks are
 * std::function variables holding forwarding lambdas, so another part can replace one by
 * assignment. The tree window, the window to bring forward and the active list go through plain
 * functions over the program state.
 */
#include "startup/AssmCalls.h"

#include "controls/cListView.h"
#include "documents/frmSpc.h"
#include "mainwindow/frmAssmTree.h"
#include "mainwindow/frmMain.h"
#include "startup/ProgramState.h"
#include "specedit/frmComposit.h"
#include "technology/frmTechData.h"
#include "technology/mTechnolog.h"
#include "whereused/mUse.h"

#include <QTreeView>

namespace AssmCalls {

std::function<QWidget*(qint64, const QString&, const QString&, int)> ShowComposit =
    [](qint64 ID, const QString& PN, const QString& KN, int Type) { return mSpcEdit::ShowComposit(ID, PN, KN, Type); };
std::function<void(int, qint64, bool)> FindUse = [](int Type, qint64 ID, bool Purchased) { mUse::FindUse(Type, ID, Purchased); };
std::function<int(qint64)> SetTechData = [](qint64 ItemID) { return mTechnolog::SetTechData(ItemID); };
std::function<void(qint64)> GenerateVP = [](qint64 AssmID) { mTechnolog::GenerateVP(AssmID); };
std::function<void(qint64)> AssmNormSpec = [](qint64 AssmID) { mTechnolog::AssmNormSpec(AssmID); };
std::function<void(qint64)> AssmTree = [](qint64 AssmID) { mTechnolog::AssmTree(AssmID); };
std::function<void(qint64)> NormTree = [](qint64 AssmID) { mTechnolog::NormTree(AssmID); };
std::function<QWidget*(cListView&)> ShowSpcDocs = [](cListView& List) { return frmSpc::ShowSpcDocs(List); };
// The shared context menu of the lists belongs to the main window, which plugs itself in here.
std::function<void(cListView&)> PopupListMenu = [](cListView&) {};
// The main window plugs the check mark of its MenuTools(8) in here.
std::function<void(bool)> CheckAssmListMenu = [](bool) {};

QWidget* OpenAssmTree(qint64 AssmID) { return frmAssmTree::Open(AssmID); }

// The pointer is a guarded one read through data(); callers must expect nullptr.
QWidget* WindowToFront() { return Ses().hwndToFront.data(); }
void SetWindowToFront(QWidget* w) { Ses().hwndToFront = w; }

void SetActiveList(cListView* lv)
{
    // The list and its view are set as a pair, so that code comparing windows and code using the
    // list agree; nullptr clears both.
    Ctl().LVActive = lv;
    Ctl().hwndLVActive = lv ? lv->hWnd() : nullptr;
}

} // namespace AssmCalls
