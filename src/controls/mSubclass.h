#pragma once
// HookFrm: lets a window see the raw events of its list before the list handles them.
//
// An installer puts an event filter on the list (and on its viewport, where the mouse and paint
// events of a scroll area arrive). For every event the filter calls the owning window's handler
// `LVWndProc`; the handler returns true when it consumed the event and false to let the list handle
// it as usual (the list's "old procedure"). The owner is held by a guarded pointer: once it is gone
// the filter removes itself. An error raised by the handler is caught, the filter is removed and the
// event goes on to the list, which keeps working on its own from then on.

class QEvent;
class QObject;
class QWidget;

namespace HookFrm {

// Implemented by every window that sees the raw events of its list.
class ListWndProcOwner {
public:
    virtual ~ListWndProcOwner() = default;
    // hWnd is the widget the event reached: the list itself or its viewport.
    virtual bool LVWndProc(QWidget* hWnd, QEvent* e) = 0;
};

// Subclasses the list for owner (a QObject that implements ListWndProcOwner). A list hooked before is
// hooked afresh. False when the list or the owner is missing or the owner has no handler.
bool Hook(QWidget* hWndList, QObject* owner);

// The installers of the windows that see their list's events; all work alike.
inline bool HookMain(QWidget* hWndList, QObject* owner) { return Hook(hWndList, owner); }
inline bool HookRefBookD28(QWidget* hWndList, QObject* owner) { return Hook(hWndList, owner); }
inline bool HookLogD28(QWidget* hWndList, QObject* owner) { return Hook(hWndList, owner); }
inline bool HookUseComp(QWidget* hWndList, QObject* owner) { return Hook(hWndList, owner); }

// Gives the list back its own handling; nothing when it is not hooked.
void Unhook(QWidget* hWndList);
bool IsHooked(const QWidget* hWndList);

} // namespace HookFrm
