#pragma once
// Places the program's windows that choose no position of their own: cascaded inside the main
// window's client area, below its menu, instead of wherever the window system puts them (without a
// window manager, over the main window's menu at the screen's top-left corner).

#include <QObject>
#include <QPointer>

class QMainWindow;
class QWidget;

class WindowPlacement : public QObject {
public:
    // Watches every window of the program for the lifetime of the main window.
    explicit WindowPlacement(QMainWindow* main);

    // Where the n-th cascaded window's frame goes (from 0), in screen pixels.
    QPoint CascadePoint(int n) const;
    static constexpr int kStep = 24;
    static constexpr int kSteps = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool wantsPlace(QWidget* w) const;
    void place(QWidget* w);
    QPointer<QMainWindow> m_main;
    int m_next = 0;
};
