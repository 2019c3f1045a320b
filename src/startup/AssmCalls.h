#pragma once
// The window a list window brings forward at its next activation, and the list last used: records
// the assembly windows, the composition window and the catalogue share.

class QWidget;
class cListView;

namespace AssmCalls {

QWidget* WindowToFront();
void SetWindowToFront(QWidget* w);
// Makes lv the active list (Ctl().LVActive, Ctl().hwndLVActive).
void SetActiveList(cListView* lv);

} // namespace AssmCalls
