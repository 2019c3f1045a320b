#include "mainwindow/frmAssmTree_Calls.h"

#include "controls/cListView.h"
#include "mainwindow/frmMain.h"
#include "startup/ProgramState.h"

#include <QTreeView>

namespace AssmCalls {

// PLACEHOLDER: the composition window (mSpcEdit::ShowComposit) is not built yet.
std::function<QWidget*(qint64, const QString&, const QString&, int)> ShowComposit =
    [](qint64, const QString&, const QString&, int) -> QWidget* { return nullptr; };
// PLACEHOLDER: the where-used search (mUse::FindUse) is not built yet.
std::function<void(int, qint64, bool)> FindUse = [](int, qint64, bool) {};
// PLACEHOLDER: the technologist's data and reports (mTechnolog) are not built yet.
std::function<int(qint64)> SetTechData = [](qint64) { return -1; };
std::function<void(qint64)> GenerateVP = [](qint64) {};
std::function<void(qint64)> AssmNormSpec = [](qint64) {};
std::function<void(qint64)> AssmTree = [](qint64) {};
std::function<void(qint64)> NormTree = [](qint64) {};
// PLACEHOLDER: the documents view of the group-specification window (frmSpc, mBOM) is not built yet.
std::function<QWidget*(cListView&)> ShowSpcDocs = [](cListView&) -> QWidget* { return nullptr; };
// PLACEHOLDER: the shared context menu of the lists (mMenu::InitPopupLV, ContexMenutLv) is the main
// window's; it plugs itself in here.
std::function<void(cListView&)> PopupListMenu = [](cListView&) {};
// The main window plugs the check mark of its MenuTools(8) in here.
std::function<void(bool)> CheckAssmListMenu = [](bool) {};

QWidget* WindowToFront() { return g_hwndToFront.data(); }
void SetWindowToFront(QWidget* w) { g_hwndToFront = w; }

void SetActiveList(cListView* lv)
{
    g_LVActive = lv;
    g_hwndLVActive = lv ? lv->hWnd() : nullptr;
}

} // namespace AssmCalls
