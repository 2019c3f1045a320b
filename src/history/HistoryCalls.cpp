/*
 * Opens the history windows, one instance per slot of Ctl().FormHwnd, and maps menu item numbers
 * to them. A later call finds the window in its slot and brings it forward again.
 */
#include "history/HistoryCalls.h"

#include "history/frmLogMsg.h"
#include "history/frmLogOther.h"
#include "history/frmLogSpc.h"

#include <QWidget>

namespace mHistory {

namespace {

// Loads the window of the slot on first use and shows it modeless.
template <class W>
QWidget* ShowSingle(int Slot)
{
    QWidget* w = Ctl().FormHwnd[Slot];
    if (!w) {
        w = new W();
        // ShowSingle never fills the slot; it relies on the window to enter itself while it is
        // being constructed, so a slot still empty here means there is nothing to show.
        if (!Ctl().FormHwnd[Slot]) { // the load failed and said so
            delete w;
            return nullptr;
        }
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace

QWidget* ShowLogSpc() { return ShowSingle<frmLogSpc>(kSlotLogSpc); }
QWidget* ShowLogSign() { return ShowSingle<frmLogSign>(kSlotLogSign); }
QWidget* ShowLogItem() { return ShowSingle<frmLogItem>(kSlotLogItem); }
QWidget* ShowLogD28() { return ShowSingle<frmLogD28>(kSlotLogD28); }
QWidget* ShowLogMsg() { return ShowSingle<frmLogMsg>(kSlotLogMsg); }

void ReloadLogD28()
{
    // The cast gives null for an empty slot, so nothing is loaded for this; a window that is
    // merely hidden is refilled too.
    if (auto* w = dynamic_cast<frmLogD28*>(Ctl().FormHwnd[kSlotLogD28].data()))
        w->FillLV(true);
}

QWidget* ShowHistoryByMenu(int MenuItem)
{
    switch (MenuItem) {
    case kMenuLogSpc:
        return ShowLogSpc();
    case kMenuLogSign:
        return ShowLogSign();
    case kMenuLogItem:
        return ShowLogItem();
    case kMenuLogD28:
        return ShowLogD28();
    case kMenuLogMsg:
        return ShowLogMsg();
    default:
        return nullptr;
    }
}

} // namespace mHistory
