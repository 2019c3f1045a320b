/*
 * Holds, in the session, a window waiting to come forward and the list last used. SetWindowToFront
 * leaves the window, and BringWindowToFront takes it out and raises it. An application-wide event
 * filter drops it earlier if it becomes active by itself.
 */
#include "startup/AssmCalls.h"

#include "controls/cListView.h"
#include "startup/ProgramState.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace {

// Clears the window to bring forward when that window itself is activated.
class FrontWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate)
            if (QWidget* w = Ses().hwndToFront.data(); w && watched == w->window())
                Ses().hwndToFront = nullptr;
        return false;
    }
};

void WatchActivations()
{
    // Created once under qApp, which owns it; the QPointer turns null if it is deleted.
    static QPointer<FrontWatcher> watcher;
    if (!watcher && qApp) {
        watcher = new FrontWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
}

} // namespace

namespace AssmCalls {

QWidget* WindowToFront() { return Ses().hwndToFront.data(); }

void SetWindowToFront(QWidget* w)
{
    if (w)
        WatchActivations();
    Ses().hwndToFront = w;
}

bool BringWindowToFront(const QWidget* activated)
{
    QWidget* w = Ses().hwndToFront.data();
    if (!w)
        return false;
    // Cleared before activateWindow, whose activation events may lead back here.
    Ses().hwndToFront = nullptr;
    // A window closed meanwhile stays closed.
    if (w->window() != activated->window() && w->isVisible()) {
        w->raise();
        w->activateWindow();
    }
    return true;
}

void SetActiveList(cListView* lv)
{
    Ctl().LVActive = lv;
    Ctl().hwndLVActive = lv ? lv->hWnd() : nullptr;
}

} // namespace AssmCalls
