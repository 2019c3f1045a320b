#pragma once
// Input for offscreen list tests: mouse and key events enter through the window system, so they
// reach the top-level window first and are delivered as real input is (pointer grab, focus widget).

#include <QApplication>
#include <QPointF>
#include <QWidget>
#include <QWindow>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);
QT_END_NAMESPACE

namespace lvinput {

inline int& clock() {
    static int t = 500000;
    return t;
}

// p in w's own coordinates; presses far apart in time never make a double click.
inline void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons state,
                  Qt::KeyboardModifiers mods = Qt::NoModifier, int step = 1000) {
    QWidget* top = w->window();
    clock() += step;
    qt_handleMouseEvent(top->windowHandle(), QPointF(w->mapTo(top, p)), QPointF(w->mapToGlobal(p)), state, button,
                        type, mods, clock());
    QApplication::processEvents();
}

inline void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}, int step = 1000) {
    mouse(w, QEvent::MouseButtonPress, p, b, b, m, step);
}

inline void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}, int step = 50) {
    mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, m, step);
}

inline void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
    press(w, p, b, m);
    release(w, p, b, m);
}

inline void doubleClick(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    press(w, p, b, {}, 1000);
    release(w, p, b, {}, 20);
    press(w, p, b, {}, 20);
    release(w, p, b, {}, 20);
}

inline void move(QWidget* w, QPoint p, Qt::MouseButtons state = Qt::NoButton) {
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, state, Qt::NoModifier, 20);
}

inline void key(QWidget* anyInWindow, QEvent::Type t, int k, Qt::KeyboardModifiers m = {}, const QString& text = {}) {
    qt_handleKeyEvent(anyInWindow->window()->windowHandle(), t, k, m, text);
    QApplication::processEvents();
}

inline void keyClick(QWidget* anyInWindow, int k, Qt::KeyboardModifiers m = {}, const QString& text = {}) {
    key(anyInWindow, QEvent::KeyPress, k, m, text);
    key(anyInWindow, QEvent::KeyRelease, k, m, text);
}

inline void showActive(QWidget* top) {
    top->show();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    QApplication::processEvents();
}

} // namespace lvinput
