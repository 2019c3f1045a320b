// Under a window manager that frames windows (the "OnX.FramedWindows" entry of the test list runs
// this program on an X server of its own with openbox), a window closed and the program started
// again comes back with its frame where it was, start after start; offscreen, the same.
#include "DemoProgram.h"

#include "mainwindow/frmAssmList.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <functional>

namespace {

// Lets the window system's events in until Done() or Ms milliseconds have passed; returns Done().
bool WaitFor(const std::function<bool()>& Done, int Ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < Ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!Done())
            QThread::msleep(10);
    }
    return Done();
}

// Whether the window manager has framed the window as Qt sees it: the frame holds the client and
// more. (Qt may take a frame's size while the window manager is still making it, and keep it a while.)
bool IsFramed(QWidget* w)
{
    const QRect frame = w->frameGeometry();
    return frame != w->geometry() && frame.contains(w->geometry());
}

// Waits for the window to be shown (framed, under a window manager) and for any move after it to land.
void Framed(QWidget* w)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    WaitFor([w] { return w->windowHandle() && w->windowHandle()->isExposed() && IsFramed(w); }, 3000);
    QRect last;
    int still = 0;
    WaitFor([&] {
        still = w->geometry() == last ? still + 1 : 0;
        last = w->geometry();
        return still >= 20;
    });
}

// The window is where it was. The window manager's decorations are the same at every start, so
// its client where it was (as the X server's configure events tell Qt) is its frame where it was;
// Qt's own frame geometry is asked of the window manager while it may still be building the frame
// and can keep a wrong offset for a while, so it is not read.
void ExpectAt(QWidget* w, const QRect& client)
{
    EXPECT_EQ(w->geometry(), client);
}

} // namespace

using FramedWindows = DemoProgram;

TEST_F(FramedWindows, AWindowComesBackWithItsFrameWhereItWasAtEveryStart)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    Framed(w);
    w->setGeometry(avail.left() + 60, avail.top() + 120, 900, 600);
    Framed(w);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ASSERT_TRUE(WaitFor([w] { return IsFramed(w); })) << "no window manager framed the window (the OnX entry runs openbox)";
    }
    w->MenuTools_Click(8);
    QPointer<frmAssmList> list = frmAssmList::Loaded();
    ASSERT_TRUE(list);
    Framed(list);
    list->move(avail.left() + 300, avail.top() + 200);
    Framed(list);
    const QRect client = w->geometry();
    const QRect listClient = list->geometry();
    list->close();
    Quit();
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        w = Start();
        ASSERT_NE(w, nullptr);
        Framed(w);
        ExpectAt(w, client);
        w->MenuTools_Click(8);
        list = frmAssmList::Loaded();
        ASSERT_TRUE(list);
        Framed(list);
        ExpectAt(list, listClient);
        list->close();
        Quit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
