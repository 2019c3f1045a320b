/*
 * Gives the main window one set of calls into other subsystems. Each function hands over to the
 * module that owns the window or routine, and those that return a window pass on the pointer they
 * get. The assembly tree alone takes two steps here, loading and then showing.
 */
#include "mainwindow/SubsystemCalls.h"

#include "controls/ListWindow.h"
#include "catalogue/frmRefBookClass.h"
#include "catalogue/frmRefBookComp.h"
#include "catalogue/frmRefBookPartner.h"
#include "documents/frmSpc.h"
#include "history/HistoryCalls.h"
#include "import/frmExtID.h"
#include "import/mImport.h"
#include "mainwindow/frmAssmList.h"
#include "mainwindow/frmAssmTree.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "technology/frmRefBookDensity.h"
#include "whereused/frmDPK.h"
#include "startup/ProgramState.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QWidget>

#include <map>

namespace SubsystemCalls {

QWidget* ShowRefBookComp() { return mRefBook::ShowRefBookComp(); }
QWidget* ShowRefBookClass() { return mRefBook::ShowRefBookClass(); }
QWidget* ShowRefBookD28() { return mD28::ShowRefBookD28(); }
QWidget* ShowRefBookMnf() { return mRefBook::ShowRefBookMnf(); }
QWidget* ShowRefBookSupp() { return mRefBook::ShowRefBookSupp(); }

QWidget* ShowHistory(int MenuItem) { return mHistory::ShowHistoryByMenu(MenuItem); }

void CheckNewMessages() { mMain::CheckNewMessages(); }

QWidget* ShowSpcUpload() { return frmSpc::ShowSpcUpload(); }

void ShowLoadKit() { mImport::ShowLoadKit(); }
void LoadExtID() { mImport::LoadExtID(); }
QWidget* ShowExtID() { return mImport::ShowExtID(); }

QWidget* ShowDPK() { return frmDPK::ShowWindow(); }

QWidget* ShowRefBookDensity() { return mTechnolog::ShowRefBookDensity(); }

QWidget* ShowAssmTree()
{
    // Load creates the window or returns the loaded one without showing it, hence the separate
    // ShowActive. A window opened this way keeps its present tree; a new one stays empty until
    // CurrentAssmID fills it.
    frmAssmTree* w = frmAssmTree::Load();
    ListWindow::ShowActive(w);
    return w;
}

QWidget* ShowAssmList() { return frmAssmList::ShowWindow(); }

} // namespace SubsystemCalls
