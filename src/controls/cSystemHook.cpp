/*
 * Turns the application's keyboard and mouse input into signals that carry Windows-style key,
 * button and shift values. SetHook puts one event filter on the application object and keeps it in
 * the shared state behind Ctl(); the filter finds the tracker object there and hands it the input
 * of top-level windows, and ProcessEvent translates each event and emits it. The filter never
 * consumes an event, so tracked input still reaches its widgets. The static translation functions
 * work without an installed filter, and the tree control uses them for its own events.
 */
#include "controls/cSystemHook.h"

#include "controls/ControlsState.h"
#include "controls/mSubclass.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <exception>

namespace {

// The application-wide filter; it hands the input of top-level windows to the current tracker.
class JournalFilter : public QObject {
public:
    using QObject::QObject;

    // Runs for events of all kinds sent to the application's objects, so the cheap type test comes
    // first and drops everything but keys, mouse moves and mouse buttons.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        // Input reaches the top-level window first and is then passed on (and propagated) among its
        // widgets; taking it at the window reports every input once.
        if (!watched->isWindowType())
            return false;
        // The tracker is looked up anew for each event: the object constructed last gets the
        // input, and with none registered the event simply goes on.
        if (cSystemHook* h = Ctl().HookObject.data())
            h->ProcessEvent(watched, e);
        return false;
    }
};

// Latin key of a Cyrillic letter on the standard Russian keyboard layout.
int latinKeyOfCyrillic(char32_t c)
{
    // The two tables run in parallel: Й at index 0 gives Q and Ё at index 32 gives 0xC0. A change
    // must keep them in step. The loop counts by lat because cyr ends with an extra zero
    // character.
    static const char32_t cyr[] = U"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
    static const char lat[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '\xDB', '\xDD',
                               'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', '\xBA', '\xDE', 'Z',
                               'X', 'C', 'V', 'B', 'N', 'M', '\xBC', '\xBE', '\xC0'};
    for (size_t i = 0; i < sizeof(lat); ++i) {
        // The cast keeps codes above 0x7F positive where char is signed: 0xBA must come back as
        // 186, not -70.
        if (cyr[i] == c)
            return static_cast<unsigned char>(lat[i]);
    }
    return 0;
}

} // namespace

cSystemHook::cSystemHook(QObject* parent) : QObject(parent)
{
    Ctl().HookObject = this;
}

cSystemHook::~cSystemHook()
{
    // The filter is a child of the application object, not of this one, so it would outlive the
    // tracker if it were not taken away here.
    if (Ctl().hJournalHook)
        RemoveHook();
}

bool cSystemHook::SetHook()
{
    // A second filter would report each input twice.
    if (Ctl().hJournalHook)
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    auto* f = new JournalFilter(app);
    app->installEventFilter(f);
    Ctl().hJournalHook = f;
    return true;
}

void cSystemHook::RemoveHook()
{
    // Deletion is deferred because ProcessEvent can call this while the filter's own eventFilter
    // is still on the call stack.
    if (QObject* f = Ctl().hJournalHook.data()) {
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(f);
        f->deleteLater();
    }
    // Cleared at once, not when the filter is finally deleted, so SetHook can install a new one
    // straight away.
    Ctl().hJournalHook = nullptr;
}

bool cSystemHook::IsHooked() const { return !Ctl().hJournalHook.isNull(); }

void cSystemHook::ProcessEvent(QObject* /*receiver*/, QEvent* e)
{
    // Directly connected handlers run inside emit, so their exceptions surface here and must not
    // travel on into Qt's event delivery.
    try {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            // keys typed with Alt are system keys, which the tracker does not report
            if (k->modifiers().testFlag(Qt::AltModifier) || k->key() == Qt::Key_Alt ||
                k->key() == Qt::Key_AltGr || k->key() == Qt::Key_F10)
                return;
            int key = VirtualKeyOf(k);
            int shift = ShiftOf(k);
            if (e->type() == QEvent::KeyPress)
                emit KeyDown(key, shift);
            else
                emit KeyUp(key, shift);
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint g = m->globalPosition().toPoint();
            // Emitted before MouseMove, so a handler of the move already knows the widget under
            // the mouse. The pointer is null when no widget of this program is at that point.
            QWidget* under = WindowFromPoint(g);
            emit UnderWindow(under);
            // A move reports the set of buttons held, e.g. left and right together give 3, while a
            // press or release below reports the one button that changed.
            int button = ButtonsOf(m->buttons());
            int shift = ShiftOf(m->modifiers());
            float x = static_cast<float>(g.x());
            float y = static_cast<float>(g.y());
            emit MouseMove(button, shift, x, y);
            break;
        }
        case QEvent::MouseButtonPress: // a double click comes as a second press (and a made-up event)
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            int button = ButtonOf(m->button());
            // Buttons other than left, right and middle translate to 0 and are not reported.
            if (!button)
                return;
            const QPoint g = m->globalPosition().toPoint();
            int shift = ShiftOf(m->modifiers());
            float x = static_cast<float>(g.x());
            float y = static_cast<float>(g.y());
            if (e->type() == QEvent::MouseButtonRelease)
                emit MouseUp(button, shift, x, y);
            else
                emit MouseDown(button, shift, x, y);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& ex) {
        qWarning("input tracker handler failed, tracker removed: %s", ex.what());
        RemoveHook();
    } catch (...) {
        qWarning("input tracker handler failed, tracker removed");
        RemoveHook();
    }
}

QWidget* cSystemHook::WindowFromPoint(const QPoint& globalPos)
{
    QWidget* w = QApplication::widgetAt(globalPos);
    if (w) {
        // widgetAt returns the innermost widget, which inside a scroll area is the viewport. Only
        // the viewport is replaced by its area; other children of the area stand for themselves.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return area;
    }
    return w;
}

int cSystemHook::ShiftOf(Qt::KeyboardModifiers m)
{
    return (m.testFlag(Qt::ShiftModifier) ? 1 : 0) | (m.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (m.testFlag(Qt::AltModifier) ? 4 : 0);
}

int cSystemHook::ShiftOf(const QKeyEvent* e)
{
    // as the keyboard state reads while the key is handled: a modifier key is down at its press
    int s = ShiftOf(e->modifiers());
    int own = 0;
    switch (e->key()) {
    case Qt::Key_Shift: own = 1; break;
    case Qt::Key_Control: own = 2; break;
    case Qt::Key_Alt: own = 4; break;
    default: break;
    }
    if (e->type() == QEvent::KeyPress)
        s |= own;
    else if (e->type() == QEvent::KeyRelease)
        s &= ~own;
    return s;
}

int cSystemHook::ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int cSystemHook::ButtonsOf(Qt::MouseButtons b)
{
    return (b.testFlag(Qt::LeftButton) ? 1 : 0) | (b.testFlag(Qt::RightButton) ? 2 : 0) |
           (b.testFlag(Qt::MiddleButton) ? 4 : 0);
}

int cSystemHook::VirtualKeyOf(const QKeyEvent* e)
{
    return e ? VirtualKeyOf(e->key(), e->modifiers()) : 0;
}

int cSystemHook::VirtualKeyOf(int k, Qt::KeyboardModifiers m)
{
    using namespace VK;
    // Tells keypad keys from the main block, which share one Qt key code: 5 gives 0x35 on the main
    // block and 0x60 + 5 = 0x65 on the keypad.
    const bool keypad = m.testFlag(Qt::KeypadModifier);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k; // the same codes
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : k;
    // Both code ranges are contiguous, so an offset is enough: F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Space: return VK_SPACE;
    // Qt names the character typed, whereas a virtual key names the key. Shifted characters are
    // therefore led back to the key that carries them on the US layout, here and in the cases
    // below.
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0x38; // Shift+8
    case Qt::Key_Plus: return keypad ? VK_ADD : 0xBB;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma: return keypad ? VK_DECIMAL : 0xBC;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: break;
    }
    // Cyrillic letters come as their Unicode capitals
    if (k >= 0x400 && k <= 0x4FF) {
        // Letters of this range that are missing from the table give 0, like any unknown key.
        char32_t up = QChar::toUpper(static_cast<char32_t>(k));
        return latinKeyOfCyrillic(up);
    }
    return 0;
}
