#pragma once
// The window a list window brings forward at its next activation, and the list last used: records
// the assembly windows, the composition window and the catalogue share.

class QWidget;
class cListView;

namespace AssmCalls {

QWidget* WindowToFront();
// Leaves w to come forward at the calling window's next activation. Once w has been the active
// window it has been in front: the value is cleared then, so that a later click on the calling
// window leaves the keyboard where the user clicked.
void SetWindowToFront(QWidget* w);
// At the activation of a window that opens others: the window left by SetWindowToFront comes
// forward and the value is cleared. Returns whether there was one.
bool BringWindowToFront(const QWidget* activated);
// Makes lv the active list (Ctl().LVActive, Ctl().hwndLVActive).
void SetActiveList(cListView* lv);

} // namespace AssmCalls
