#include "mainwindow/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
const char* const kPlaced = "oslPlaced";
}

WindowPlacement::WindowPlacement(QMainWindow* main)
    : QObject(main), m_main(main)
{
    qApp->installEventFilter(this);
}

QPoint WindowPlacement::CascadePoint(int n) const
{
    if (!m_main)
        return QPoint();
    QWidget* client = m_main->centralWidget() ? m_main->centralWidget() : m_main.data();
    const int step = kStep * (n % kSteps);
    return client->mapToGlobal(QPoint(0, 0)) + QPoint(step, step);
}

bool WindowPlacement::wantsPlace(QWidget* w) const
{
    if (!m_main || w == m_main || !w->isWindow() || w->property(kPlaced).toBool())
        return false;
    // Windows placed by their own code, and dialogs, which the toolkit centres over their owner.
    if (w->testAttribute(Qt::WA_Moved) || qobject_cast<QDialog*>(w))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window;
}

void WindowPlacement::place(QWidget* w)
{
    w->setProperty(kPlaced, true);
    QPoint at = CascadePoint(m_next++);
    // A window that would run off the screen keeps its whole frame on it.
    if (QScreen* screen = m_main->screen()) {
        const QRect area = screen->availableGeometry();
        // Until the window manager has framed the window (on X11 after it first shows) its frame
        // geometry is its bare size: the main window's frame tells what the frame adds.
        QSize size = w->frameGeometry().size();
        if (m_main->isVisible())
            size = size.expandedTo(w->size() + (m_main->frameGeometry().size() - m_main->size()));
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    }
    w->move(at);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (wantsPlace(w))
            place(w);
    }
    return false;
}
