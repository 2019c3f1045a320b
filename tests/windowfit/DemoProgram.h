#pragma once
// The program on a demo installation, logged in as the demo's administrator, with the windows' places
// remembered and the list widths following the font and the heads.

#include "common/DemoInstallation.h"

#include "common/QtPrinters.h"
#include "controls/WindowMemory.h"
#include "controls/cListView.h"
#include "controls/cTreeView.h"
#include "controls/StatusBar.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

// Lets the window system's events in until Done() or about ten seconds have passed (a real X server
// answers asynchronously); returns Done().
inline bool Settle(const std::function<bool()>& Done)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!Done())
            QThread::msleep(10);
    }
    return Done();
}

// A key typed on the keyboard: the window system hands it to the window that has the focus.
inline void Type(int Key, const QString& Text = {})
{
    QWindow* focus = QGuiApplication::focusWindow();
    ASSERT_NE(focus, nullptr) << "no window has the keyboard";
    qt_handleKeyEvent(focus, QEvent::KeyPress, Key, Qt::NoModifier, Text);
    if (QGuiApplication::focusWindow() == focus)
        qt_handleKeyEvent(focus, QEvent::KeyRelease, Key, Qt::NoModifier, Text);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DemoProgram : public DemoInstallation {
protected:
    void SetUp() override
    {
        DemoInstallation::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ScaleListWidthsToFont(true);
        ShowTextsWhole(true);
        WindowMemory::Start([] { return Ses().UserName; }, m_state.filePath(QStringLiteral("windows.ini")));
    }
    void TearDown() override
    {
        DemoInstallation::TearDown();
        WindowMemory::Stop();
        ScaleListWidthsToFont(false);
        ShowTextsWhole(false);
    }

    // The tree's item with the text among the children of under (the roots when 0).
    static int Node(cTreeView* tv, const QString& text, int under = 0)
    {
        for (int h = under ? tv->ItemChild(under) : tv->item(0, TV::TVGN_ROOT); h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == text)
                return h;
        return 0;
    }
    // The products tree with the demo product selected: its specification fills the list.
    int SelectProduct(frmMain* w)
    {
        w->StBarTV->ClickPanel(4);
        cTreeView* tv = w->TV;
        const int root = tv->item(0, TV::TVGN_ROOT);
        w->ExpandTVItem(root);
        const int product = Node(tv, Q("АБВГ.301412.001"), root);
        if (product > 0)
            tv->ItemSelect(product);
        QApplication::processEvents();
        return product;
    }

    // Closes a window as the desktop's close button does: the window manager's close reaches the
    // window's handle through the window system, as a spontaneous close event.
    static void CloseAsDesktop(QWidget* w)
    {
        QWindow* handle = w->windowHandle();
        ASSERT_NE(handle, nullptr);
        QCloseEvent e;
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::instance()->notify(handle, &e);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The shown window of the class (the last one found when there are several).
    template <class W>
    static W* ShownWindow()
    {
        W* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<W*>(top); w && w->isVisible())
                shown = w;
        return shown;
    }

    // The window's first list.
    static cListView* FirstList(QWidget* w)
    {
        for (QTreeView* v : w->findChildren<QTreeView*>())
            if (cListView* lv = ListViewOfWidget(v); lv && lv->hWnd() == v)
                return lv;
        return nullptr;
    }

    // Drags the right divider of the column dx pixels to the right, as the user does.
    static void DragDivider(cListView* lv, int col, int dx)
    {
        QHeaderView* h = lv->HeaderhWnd();
        const int edge = h->sectionViewportPosition(col) + h->sectionSize(col) - 1;
        const int y = h->height() / 2;
        input::press(h->viewport(), QPoint(edge, y));
        input::move(h->viewport(), QPoint(edge + dx / 2, y), Qt::LeftButton);
        input::move(h->viewport(), QPoint(edge + dx, y), Qt::LeftButton);
        input::release(h->viewport(), QPoint(edge + dx, y));
    }

    QTemporaryDir m_state;
};
