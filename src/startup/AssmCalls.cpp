#include "startup/AssmCalls.h"

#include "controls/cListView.h"
#include "startup/ProgramState.h"

namespace AssmCalls {

QWidget* WindowToFront() { return Ses().hwndToFront.data(); }
void SetWindowToFront(QWidget* w) { Ses().hwndToFront = w; }

void SetActiveList(cListView* lv)
{
    Ctl().LVActive = lv;
    Ctl().hwndLVActive = lv ? lv->hWnd() : nullptr;
}

} // namespace AssmCalls
