#pragma once
// Drag and drop between windows: the main list's drag start, the input tracker's events that follow
// the mouse over the program's lists, the drop (only with Ctrl held at the button release) and the
// main list's paste of a drop.

#include <QPointer>
#include <QWidget>

class cListView;
class cSystemHook;
class frmMain;

namespace mDragDrop {

// The main window's drop state.
struct DropState {
    bool Allowed = false;
    QPointer<QWidget> RefBookTarget; // catalogue drop target
    QPointer<QWidget> ListTarget;    // list drop target
    QPointer<QWidget> LastWindow;    // the window last reported under the mouse
    bool LastIsLive = false;
    int LastDataType = 0;
};
DropState& State();

// Whether a live list of kind DataType takes a dragged component of ComponentType with these rights.
bool ListAccepts(int DataType, int ComponentType, int Rights);
// The live list (a member of Ctl().colLV) of a window, or null.
cListView* LiveList(QWidget* hWnd);

// Tracker events.
void UnderWindow(QWidget* hWnd);
void KeyDown(int KeyCode);
void KeyUp(int KeyCode);
// The button release: ends the drag, and with Ctrl held sends the drop to the one target. Returns
// the window that received it (null: nothing dropped).
QWidget* MouseUp();
// Ends any drag in progress.
void CancelDrag();

// The main list.
void DragBegin(frmMain& f, int Item, int Button);
void PasteComp(frmMain& f);

// Connects a tracker's events (each tracker once).
void AttachHook(cSystemHook* SH);
// Connects the main list's drag start and paste, the program's CancelDrag, and the current tracker.
void Attach(frmMain& f);

} // namespace mDragDrop
