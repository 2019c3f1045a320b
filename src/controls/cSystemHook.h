#pragma once
// The input tracker of drag and drop: an application-wide event filter that turns the keyboard and
// mouse input of this program's windows into events (the main window tracks the Ctrl key and the
// window under the mouse while something is dragged from one list to another).
//
// Only this program's windows are seen; input typed into other programs never reaches it. Each input
// event is reported once, as it arrives at its top-level window. `SetHook` says whether the tracker
// is installed. An error raised by a handler is caught: the tracker removes itself and the program
// goes on (`IsHooked` then reads false).
//
// Also the shared translations of Qt input into the values the windows' handlers test: Windows
// virtual-key codes, the Shift set (1 Shift, 2 Ctrl, 4 Alt) and the Button set (1 left, 2 right,
// 4 middle).

#include <QObject>
#include <QPointer>
#include <Qt>

class QEvent;
class QKeyEvent;
class QWidget;

class cSystemHook : public QObject {
    Q_OBJECT
public:
    explicit cSystemHook(QObject* parent = nullptr);
    ~cSystemHook() override;

    // Installs the tracker when none is installed; true when it is installed after the call.
    bool SetHook();
    // Removes the tracker; a later SetHook installs it afresh.
    void RemoveHook();
    bool IsHooked() const;

    // Turns one input event that reached a top-level window into the events; called by the
    // tracker's filter only. An error raised by a handler removes the tracker.
    void ProcessEvent(QObject* receiver, QEvent* e);

    // Windows virtual-key code of a key event (letters and digits as their capital ASCII codes,
    // Cyrillic letters as the Latin key they share on the standard Russian layout); 0 when unknown.
    static int VirtualKeyOf(const QKeyEvent* e);
    static int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static int ShiftOf(Qt::KeyboardModifiers modifiers);
    static int ShiftOf(const QKeyEvent* e);
    static int ButtonOf(Qt::MouseButton button);
    static int ButtonsOf(Qt::MouseButtons buttons);
    // The widget that stands for a window under a point: a scroll area for its viewport.
    static QWidget* WindowFromPoint(const QPoint& globalPos);

signals:
    // The handlers' changes to these by-reference arguments are not used.
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void MouseUp(int& Button, int& Shift, float& X, float& Y);
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void KeyDown(int& KeyCode, int& Shift);
    void KeyUp(int& KeyCode, int& Shift);
    void UnderWindow(QWidget*& hWnd);
};

namespace VK {
enum : int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
    VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_LWIN = 0x5B, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F10 = 0x79,
    VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
};
}
