#pragma once
// What the main window and the shared list context menu call in the journal viewers and the
// messages between users.
//
// The history windows are single instances: the Show functions load a window on first use (its
// slot of Ctl().FormHwnd is set while it is loaded) and show it modeless. Closing a window by the user
// only hides it; it then asks the main window, through the hooks below, to clear the check mark of
// its MenuHistory item and to hide its task panel. The program's end destroys the windows through
// Ctl().colForms.

#include "startup/ProgramState.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QPoint;
class QWidget;
class cListView;

namespace mMain {

// The new-message check: the main window's Timer1 runs it every 60000 ms and once at load; it
// returns at once while an earlier check is still showing its boxes. Reports its own errors.
void CheckNewMessages();
// Opens the message dialog for Ses().Msg: a new question when Ses().Msg.ID is 0 (one LogMsg row per ticked
// recipient), else the answer to the message Ses().Msg.ID. Context-menu items 20 and 21.
void ShowMsgDialog();
// Flips LogMsg.Lock of the message and re-marks its row in the active list. Context-menu item 22
// (with Ses().Msg.ID).
void ToggleMsgLock(qint64 ID);

} // namespace mMain

namespace mLog {
// Writes one question row (Rec.ID 0, recipient Rec.ToV) or the answer to the row Rec.ID.
void WriteMsgLog(MsgRec& Rec);
} // namespace mLog

namespace mHistory {

// MenuHistory items, window slots and task panels of the history windows.
constexpr int kMenuLogSpc = 1, kSlotLogSpc = 6;   // "Изменения состава спецификаций", panel 6
constexpr int kMenuLogSign = 2, kSlotLogSign = 7; // "Изменения статуса спецификаций", panel 7
constexpr int kMenuLogItem = 3, kSlotLogItem = 9; // "Изменения компонентов", panel 9
constexpr int kMenuLogD28 = 5, kSlotLogD28 = 8;   // "Изменения Д28", panel 8
constexpr int kMenuLogMsg = 7, kSlotLogMsg = 13;  // "Сообщения", no task panel

// The data type of the message log's list (for the shared context menu).
constexpr int kDataTypeLogMsg = 64;

// MenuHistory(i) click, after the menu has set the check mark and made the task panel visible:
// load the window on first use and show it modeless. Each returns the window.
QWidget* ShowLogSpc();  // frmLogSpc
QWidget* ShowLogSign(); // frmLogSign
QWidget* ShowLogItem(); // frmLogItem
QWidget* ShowLogD28();  // frmLogD28
QWidget* ShowLogMsg();  // frmLogMsg
// Reloads the history window of the replacement table when it is loaded.
void ReloadLogD28();
// Dispatch by MenuHistory item number (1, 2, 3, 5, 7); nullptr for any other item.
QWidget* ShowHistoryByMenu(int MenuItem);

// ---- message items of the shared context menu (mMenu.InitPopupLV), for the lists of data type 1
// (specification), 7 (part composition) and 64 (message log). Fills Ses().Msg as the items need it.
struct MsgMenuState {
    bool Item19 = false;     // separator
    bool Item20 = false;     // "Задать вопрос"
    bool Item21 = false;     // "Ответить"
    bool Item22 = false;     // lock item
    QString Item22Caption;   // "Разрешить удаление сообщения" / "Запретить удаление сообщения"
};
// Call only when at least one row of LV is selected.
MsgMenuState PrepareMsgMenu(const cListView& LV);

} // namespace mHistory
