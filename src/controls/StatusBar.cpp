/*
 * Paints a row of panels and turns mouse input on them into signals. Painting, hit tests, tooltips
 * and simulated clicks take their rectangles from layoutPanels, which works them out afresh from
 * m_panels and the bar's current size, so there is no stored layout to keep up to date. Callers'
 * panel numbers become vector indexes in panel(n); its null result makes the getters return a
 * neutral value and the setters do nothing. A setter that changes a panel ends its work with
 * update(), and the new layout appears with the next paint.
 */
#include "controls/StatusBar.h"

#include "controls/cSystemHook.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {
// A panel cut short by a narrow bar keeps room for a letter and the ellipsis.
constexpr int kMinTextPanel = 20;
} // namespace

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
    // The size after the append is the new panel's number: the first panel on an empty bar gets 1.
    return int(m_panels.size());
}

// With three panels, 1 to 3 are accepted and panel(3) is m_panels[2]; 0 and 4 give null. The
// pointer lasts only until the next AddPanel, which may move the vector's storage.
const StatusBar::Panel* StatusBar::panel(int n) const
{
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
        // An unchanged text causes neither a repaint nor a signal, so an owner may set the same
        // text again and again.
        if (p->text == Text)
            return;
        p->text = Text;
        update();
        // Emitted last, with the text already stored: a slot that asks for NaturalWidth gets the
        // new value, and p is not used after slots that might add panels.
        emit PanelTextChanged(Panel);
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

// A hidden panel keeps its place in m_panels, so the numbers of the others do not shift.
void StatusBar::PanelVisible(int Panel, bool Visible)
{
    if (auto* p = panel(Panel)) {
        p->visible = Visible;
        update();
    }
}

// The fixed part is the text's left offset of 3, the right margin of 2 and the pixel by which
// paintEvent narrows the rectangle. On a bar 22 high, a picture and a text of 40 pixels need 6 +
// 18 + 40 = 64. Any change to paintEvent's offsets must be made here too, or texts are cut
// although they were given their width.
int StatusBar::textNeed(const Panel& p) const
{
    // As paintEvent lays the panel out: bevel, picture, text and the right margin.
    int w = 3 + 2 + 1;
    if (!p.picture.isNull())
        w += std::max(0, std::min(16, height() - 3)) + 2;
    if (!p.text.isEmpty())
        w += fontMetrics().horizontalAdvance(p.text);
    return w;
}

// Returns one rectangle per panel, at the panel's own index; a hidden panel's stays null. Example:
// a bar 200 wide with two panels of width 60 whose texts need 100 and 140 takes 244 with the gaps.
// The excess of 44 is split over the added 40 and 80, cutting 15 and 30, which leaves 85 and 110.
std::vector<QRect> StatusBar::layoutPanels() const
{
    // A panel is as wide as its text needs (never narrower than its own width); when the bar is too
    // narrow for them all, the panels widened by their texts give back the width in proportion and
    // their texts are elided in the middle.
    std::vector<int> widths(m_panels.size(), 0);
    int fixed = 0;
    int autos = 0;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const auto& p = m_panels[i];
        if (!p.visible)
            continue;
        if (p.autoSize) {
            ++autos;
            continue;
        }
        widths[i] = std::max(p.width, textNeed(p));
        // The 2 is the gap that follows each panel.
        fixed += widths[i] + 2;
    }
    // First the widths the texts added, then, on a bar narrower than the panels' own widths, the
    // panels with a text down to a few pixels: every panel stays on the bar.
    for (int pass = 0; pass < 2 && fixed > width(); ++pass) {
        const int excess = fixed - width();
        int room = 0;
        std::vector<int> give(m_panels.size(), 0);
        for (size_t i = 0; i < m_panels.size(); ++i) {
            const auto& p = m_panels[i];
            if (!p.visible || p.autoSize)
                continue;
            // Neither pass can give a negative amount: widths start at p.width or more, and a
            // panel already under kMinTextPanel gives 0.
            give[i] = pass == 0 ? widths[i] - p.width : (p.text.isEmpty() ? 0 : std::max(0, widths[i] - kMinTextPanel));
            room += give[i];
        }
        // Avoids a division by zero below and still lets the second pass try.
        if (room <= 0)
            continue;
        for (size_t i = 0; i < m_panels.size(); ++i) {
            // Rounding up makes the cuts add up to at least the excess, and the minimum keeps a
            // panel from giving more than it has.
            const int cut = std::min(give[i], int((qint64(excess) * give[i] + room - 1) / room));
            widths[i] -= cut;
            fixed -= cut;
        }
    }
    const int spare = std::max(0, width() - fixed);
    std::vector<QRect> rects(m_panels.size());
    int x = 0;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const auto& p = m_panels[i];
        if (!p.visible)
            continue;
        // With 200 pixels spare and two auto-size panels, each gets 200 / 2 - 2 = 98 plus its gap.
        // When nothing is spare the width is 0 and paintEvent skips the panel.
        const int w = p.autoSize ? std::max(0, spare / std::max(1, autos) - 2) : widths[i];
        rects[i] = QRect(x, 0, w, height());
        x += w + 2;
    }
    return rects;
}

// The same sum layoutPanels starts from before it cuts, so auto-size panels add nothing to it.
int StatusBar::NaturalWidth() const
{
    int w = 0;
    for (const auto& p : m_panels)
        if (p.visible && !p.autoSize)
            w += std::max(p.width, textNeed(p)) + 2;
    return w;
}

bool StatusBar::PanelTextShownWhole(int Panel) const
{
    const auto* p = panel(Panel);
    if (!p || !p->visible)
        return false;
    return PanelRect(Panel).width() >= textNeed(*p);
}

QRect StatusBar::PanelRect(int Panel) const
{
    if (!panel(Panel))
        return QRect();
    return layoutPanels()[size_t(Panel - 1)];
}

// The gaps between panels belong to none, so a point there gives 0.
int StatusBar::PanelAt(const QPoint& pos) const
{
    const auto rects = layoutPanels();
    for (size_t i = 0; i < rects.size(); ++i)
        if (m_panels[i].visible && rects[i].contains(pos))
            return int(i) + 1;
    return 0;
}

void StatusBar::ClickPanel(int Panel)
{
    if (!PanelVisible(Panel))
        return;
    // Taken before PanelClick, whose slots may hide the panel or change the layout; MouseUp still
    // reports where the click fell.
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
            const int side = std::max(0, std::min(16, r.height() - 2));
            // Centred in height: on a bar 22 high, r is 21 high and the 16 pixel picture starts at
            // (21 - 16) / 2 = 2.
            p.picture.paint(&painter, QRect(r.left() + 2, r.top() + (r.height() - side) / 2, side, side));
            textLeft += side + 2;
        }
        painter.setPen(pal.color(QPalette::WindowText));
        const QRect tr = r.adjusted(textLeft, 0, -2, 0);
        const QString shown = fontMetrics().horizontalAdvance(p.text) > tr.width()
                                  ? fontMetrics().elidedText(p.text, Qt::ElideMiddle, tr.width())
                                  : p.text;
        painter.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

// The click is reported on the press, and only for the left button; the release reports any
// button, wherever on the bar it was pressed.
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
        QString tip = n > 0 ? PanelToolTip(n) : QString();
        // A text cut short is read whole in the tooltip.
        if (n > 0 && !PanelTextShownWhole(n))
            tip = tip.isEmpty() ? PanelText(n) : PanelText(n) + QLatin1Char('\n') + tip;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Handled even when there is nothing to show, so QWidget does not put up a tooltip of its
        // own.
        return true;
    }
    return QWidget::event(e);
}
