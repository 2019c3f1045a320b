#pragma once
// Real input for offscreen tests: events enter through the window system, reach the top-level window
// first and are then delivered to the widget under the pointer or with the focus, as typed input is.

#include <QApplication>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
QT_END_NAMESPACE

namespace input {

inline int& clock()
{
    static int t = 100000;
    return t;
}

// p in w's own coordinates. Presses far apart in time never make a double click.
inline void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons state,
                  Qt::KeyboardModifiers mods = Qt::NoModifier, int step = 1000)
{
    QWidget* top = w->window();
    clock() += step;
    qt_handleMouseEvent(top->windowHandle(), QPointF(w->mapTo(top, p)), QPointF(w->mapToGlobal(p)), state, button,
                        type, mods, clock());
    QApplication::processEvents();
}

inline void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}, int step = 1000)
{
    mouse(w, QEvent::MouseButtonPress, p, b, b, m, step);
}

inline void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}, int step = 50)
{
    mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, m, step);
}

// A press that closes a window (deleted on close) leaves nothing for the release to reach.
inline void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    const QPointer<QWidget> alive(w);
    press(w, p, b, m);
    if (alive)
        release(w, p, b, m);
}

inline void doubleClick(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    press(w, p, b, {}, 1000);
    release(w, p, b, {}, 20);
    press(w, p, b, {}, 20);
    release(w, p, b, {}, 20);
}

inline void move(QWidget* w, QPoint p, Qt::MouseButtons state = Qt::NoButton)
{
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, state, Qt::NoModifier, 20);
}

// Typed keys go to the window's focus widget.
inline void key(QWidget* anyInWindow, QEvent::Type t, int k, Qt::KeyboardModifiers m = {}, const QString& text = {})
{
    qt_handleKeyEvent(anyInWindow->window()->windowHandle(), t, k, m, text);
    QApplication::processEvents();
}

inline void keyClick(QWidget* anyInWindow, int k, Qt::KeyboardModifiers m = {}, const QString& text = {})
{
    const QPointer<QWidget> alive(anyInWindow);
    key(anyInWindow, QEvent::KeyPress, k, m, text);
    if (alive)
        key(anyInWindow, QEvent::KeyRelease, k, m, text);
}

// Shows a top-level window and makes it the active one, so that typed keys reach it.
inline void showActive(QWidget* top)
{
    top->show();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    QApplication::processEvents();
}

} // namespace input
