/*
 * Draws a row of panels across a widget and turns mouse input into panel numbers. Callers add
 * panels and change them by number, counted from 1, and each setter asks for a repaint. Panel
 * rectangles are not stored: painting, hit testing and PanelRect all take them from layoutPanels,
 * so what is drawn and what is clicked agree after a resize or a change of visibility. Clicks and
 * tool tips go through PanelAt, where 0 means no panel.
 */
#include "mainwindow/StatusBar.h"

#include "controls/cSystemHook.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

int StatusBar::AddPanel(const QString& Text, const QString& ToolTip, int Bevel, int Width, bool AutoSize)
{
    Panel p;
    p.text = Text;
    p.tip = ToolTip;
    p.bevel = Bevel;
    p.width = Width;
    p.autoSize = AutoSize;
    m_panels.push_back(p);
    update();
    // The new size is also the number of the panel just added, so the first call returns 1.
    return int(m_panels.size());
}

const StatusBar::Panel* StatusBar::panel(int n) const
{
    // Panel n sits at index n - 1. Numbers below 1 or past the end give nullptr, which getters
    // turn into 0, empty or false and setters ignore. Don't keep the pointer across AddPanel:
    // push_back may move the elements.
    return n >= 1 && n <= int(m_panels.size()) ? &m_panels[size_t(n - 1)] : nullptr;
}

StatusBar::Panel* StatusBar::panel(int n)
{
    return n >= 1 && n <= int(m_panels.size()) ? &m_panels[size_t(n - 1)] : nullptr;
}

int StatusBar::PanelBevel(int Panel) const
{
    const auto* p = panel(Panel);
    return p ? p->bevel : 0;
}

void StatusBar::PanelBevel(int Panel, int Bevel)
{
    if (auto* p = panel(Panel)) {
        p->bevel = Bevel;
        update();
    }
}

QString StatusBar::PanelText(int Panel) const
{
    const auto* p = panel(Panel);
    return p ? p->text : QString();
}

void StatusBar::PanelText(int Panel, const QString& Text)
{
    if (auto* p = panel(Panel)) {
        p->text = Text;
        update();
    }
}

QString StatusBar::PanelToolTip(int Panel) const
{
    const auto* p = panel(Panel);
    return p ? p->tip : QString();
}

void StatusBar::PanelPicture(int Panel, const QIcon& Picture)
{
    if (auto* p = panel(Panel)) {
        p->picture = Picture;
        update();
    }
}

bool StatusBar::PanelVisible(int Panel) const
{
    const auto* p = panel(Panel);
    return p && p->visible;
}

void StatusBar::PanelVisible(int Panel, bool Visible)
{
    if (auto* p = panel(Panel)) {
        p->visible = Visible;
        update();
    }
}

std::vector<QRect> StatusBar::layoutPanels() const
{
    // Hidden panels keep an empty rectangle here, so index i still matches m_panels[i].
    std::vector<QRect> rects(m_panels.size());
    int fixed = 0;
    int autos = 0;
    for (const auto& p : m_panels) {
        if (!p.visible)
            continue;
        if (p.autoSize)
            ++autos;
        else
            fixed += p.width + 2;
    }
    // Example: width 400, one fixed panel of 60 and one automatic. fixed is 62, spare 338, and the
    // automatic panel gets 338 / 1 - 2 = 336 pixels from x = 62. When the fixed panels need more
    // than the width, spare is 0 and automatic panels shrink to nothing.
    const int spare = std::max(0, width() - fixed);
    int x = 0;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const auto& p = m_panels[i];
        if (!p.visible)
            continue;
        const int w = p.autoSize ? std::max(0, spare / std::max(1, autos) - 2) : p.width;
        rects[i] = QRect(x, 0, w, height());
        x += w + 2;
    }
    return rects;
}

QRect StatusBar::PanelRect(int Panel) const
{
    if (!panel(Panel))
        return QRect();
    return layoutPanels()[size_t(Panel - 1)];
}

int StatusBar::PanelAt(const QPoint& pos) const
{
    const auto rects = layoutPanels();
    // The 2-pixel gaps belong to no panel, so a point in them gives 0.
    for (size_t i = 0; i < rects.size(); ++i)
        if (m_panels[i].visible && rects[i].contains(pos))
            return int(i) + 1;
    return 0;
}

void StatusBar::ClickPanel(int Panel)
{
    if (!PanelVisible(Panel))
        return;
    // Taken before the signals, so a slot that hides or resizes panels does not change the
    // reported point.
    const QRect r = PanelRect(Panel);
    emit PanelClick(Panel);
    emit MouseUp(1, 0, r.center().x(), r.center().y());
}

QColor StatusBar::PressedFill(const QPalette& pal)
{
    return pal.color(QPalette::Highlight).lighter(165);
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto rects = layoutPanels();
    const QPalette pal = palette();
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const auto& p = m_panels[i];
        if (!p.visible || rects[i].isEmpty())
            continue;
        const QRect r = rects[i].adjusted(0, 0, -1, -1);
        // Dark top and left edges with light bottom and right ones look sunken; the raised branch
        // swaps them. Other bevels get neither fill nor edges.
        if (p.bevel == sbrInset) {
            // A pressed toggle must read as pressed at a glance: a section switched off and one
            // switched on may not look alike.
            painter.fillRect(r, PressedFill(pal));
            painter.setPen(pal.color(QPalette::Shadow));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(pal.color(QPalette::Light));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        } else if (p.bevel == sbrRaised) {
            painter.fillRect(r, pal.color(QPalette::Button));
            painter.setPen(pal.color(QPalette::Light));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        int textLeft = 3;
        if (!p.picture.isNull()) {
            // With r 29 pixels high the picture is 16 square, 6 below the top, and the text starts
            // at 3 + 18 = 21.
            const int side = std::max(0, std::min(16, r.height() - 2));
            p.picture.paint(&painter, QRect(r.left() + 2, r.top() + (r.height() - side) / 2, side, side));
            textLeft += side + 2;
        }
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(r.adjusted(textLeft, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, p.text);
    }
}

void StatusBar::mousePressEvent(QMouseEvent* e)
{
    const int n = PanelAt(e->position().toPoint());
    if (n > 0 && e->button() == Qt::LeftButton)
        emit PanelClick(n);
}

void StatusBar::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    emit MouseUp(cSystemHook::ButtonOf(e->button()), cSystemHook::ShiftOf(e->modifiers()), pos.x(), pos.y());
}

bool StatusBar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int n = PanelAt(help->pos());
        const QString tip = n > 0 ? PanelToolTip(n) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The event counts as handled even without a tip, so QWidget does not process it as well.
        return true;
    }
    return QWidget::event(e);
}
