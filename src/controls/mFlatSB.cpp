/*
 * Gives a widget two child scroll bars laid over its right and bottom edges, and keeps their state
 * in a registry with one record per window. InitFlatSB must come first: for a window without a
 * record the setters do nothing and the getters return zero, null or nothing. User input travels
 * from a bar's actionTriggered through connectBar to ScrollRequest, which moves the bar and
 * reports to the one event target shared by all windows. The thumb length is computed here from
 * range and window size, stored as a property on the bar, and read back by the style when it draws
 * or hit-tests.
 */
#include "controls/mFlatSB.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace mFlatSB {

namespace {

// Dynamic property on a bar holding the wanted thumb length in pixels; when absent or 0 the base
// style's own length applies.
const char* const kThumbProperty = "oslFlatThumb";

// Draws and hit-tests the thumb with the length the module asked for.
class FlatStyle : public QProxyStyle {
public:
    // Splits the groove into sub-page, thumb and add-page, which must meet without gaps because
    // the same rectangles serve drawing and clicks. With a groove of 100, a wanted length of 20
    // and position 50 in 0..100, the start is 40: sub-page 0..40, thumb 40..60, add-page 60..100.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override
    {
        if (cc == CC_ScrollBar && w &&
            (sc == SC_ScrollBarSlider || sc == SC_ScrollBarAddPage || sc == SC_ScrollBarSubPage)) {
            const int wanted = w->property(kThumbProperty).toInt();
            const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt);
            if (wanted > 0 && sb) {
                const QRect groove = QProxyStyle::subControlRect(cc, opt, SC_ScrollBarGroove, w);
                const bool horizontal = sb->orientation == Qt::Horizontal;
                const int len = horizontal ? groove.width() : groove.height();
                // ThumbFormula can give more than the groove holds; without this limit the travel
                // len - thumb would turn negative.
                const int thumb = std::min(wanted, len);
                const int start = sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition,
                                                          len - thumb, sb->upsideDown);
                int from = 0;
                int size = 0;
                if (sc == SC_ScrollBarSlider) {
                    from = start;
                    size = thumb;
                } else if (sc == SC_ScrollBarSubPage) {
                    from = 0;
                    size = start;
                } else {
                    from = start + thumb;
                    size = len - start - thumb;
                }
                if (horizontal)
                    return QRect(groove.x() + from, groove.y(), size, groove.height());
                return QRect(groove.x(), groove.y() + from, groove.width(), size);
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
};

// One instance serves every bar, since QWidget::setStyle takes no ownership; the guarded pointer
// lets a new one be made should the old one be destroyed.
QStyle* flatStyle()
{
    static QPointer<FlatStyle> style;
    if (!style)
        style = new FlatStyle;
    return style;
}

struct Record {
    // Kept beside the guarded pointer because Qt clears QPointers before it emits destroyed, and
    // the record must still be found then.
    QWidget* key = nullptr; // the window; the registry's key
    QPointer<QWidget> wnd;
    bool autoThumb = true;
    // The line and page steps that ScrollRequest applies; the bars' own step settings do not enter
    // into its sums.
    int hSmall = 1;
    int vSmall = 1;
    int hLarge = 10;
    int vLarge = 10;
    int hStyle = FSB_REGULAR_MODE;
    int vStyle = FSB_REGULAR_MODE;
    bool hShown = true;
    bool vShown = true;
    QPointer<QScrollBar> hbar;
    QPointer<QScrollBar> vbar;
    QPointer<QObject> filter;
};

// Adding or erasing a record may move the others, so a Record pointer holds only until the
// registry next changes; callbacks look theirs up again.
std::vector<Record>& registry()
{
    static std::vector<Record> r;
    return r;
}

QPointer<QObject> g_target;

int FindRecord(const QWidget* hWnd)
{
    const auto& r = registry();
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].key == hWnd)
            return static_cast<int>(i);
    }
    return -1;
}

Record* recordOf(const QWidget* hWnd)
{
    const int i = FindRecord(hWnd);
    return i < 0 ? nullptr : &registry()[i];
}

// An index of -1 is accepted, so the destroyed handler can still run after UninitFlatSB has
// already dropped the record.
void RemoveRecord(int index)
{
    auto& r = registry();
    if (index < 0 || index >= static_cast<int>(r.size()))
        return;
    r.erase(r.begin() + index); // the others keep their order
}

int thickness(const QScrollBar* bar)
{
    return bar ? bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) : 0;
}

// Any value other than SB_VERT, SB_BOTH included, yields the horizontal bar.
QScrollBar* barOf(Record& r, int Bar) { return Bar == SB_VERT ? r.vbar.data() : r.hbar.data(); }

// Each bar stops short of the corner when the other is shown. In a 200 by 100 window with bars 16
// thick, the horizontal one gets 184 by 16 at (0, 84) and the vertical one 16 by 84 at (184, 0). A
// hidden bar gives its strip back to the other.
void layoutBars(Record& r)
{
    QWidget* w = r.wnd;
    if (!w || !r.hbar || !r.vbar)
        return;
    const int hh = thickness(r.hbar);
    const int vw = thickness(r.vbar);
    r.hbar->setGeometry(0, w->height() - hh, w->width() - (r.vShown ? vw : 0), hh);
    r.vbar->setGeometry(w->width() - vw, 0, vw, w->height() - (r.hShown ? hh : 0));
    r.hbar->setVisible(r.hShown);
    r.vbar->setVisible(r.vShown);
}

// Does nothing without a target, with a destroyed one, or with one that does not implement
// FlatSBEventTarget.
void report(short uMsg, QWidget* hWnd, int iType, int currPos)
{
    QObject* t = g_target.data();
    auto* target = dynamic_cast<FlatSBEventTarget*>(t);
    if (!target)
        return;
    // Handlers run inside Qt's event delivery, which exceptions must not cross, so a failure ends
    // here as a warning.
    try {
        target->FlatSB_Event(uMsg, hWnd, iType, currPos);
    } catch (const std::exception& e) {
        qWarning("scroll-bar event handler failed: %s", e.what());
    } catch (...) {
        qWarning("scroll-bar event handler failed");
    }
}

// The window's part of the module: its mouse moves and the placing of its bars.
class WindowFilter : public QObject {
public:
    explicit WindowFilter(QWidget* w) : QObject(w), m_w(w) {}

    // Returns false throughout, so the window still handles its own mouse, resize and show events.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_w)
            return false;
        switch (e->type()) {
        case QEvent::MouseMove:
            // A message of -1 marks a mouse move; scroll reports carry 0.
            report(-1, m_w, 0, 0);
            break;
        case QEvent::Resize:
        case QEvent::Show:
            if (Record* r = recordOf(m_w))
                layoutBars(*r);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_w;
};

// SB_BOTH sets the two bars alike. The explicit update is needed because the style reads the
// length only when it is asked to lay out the bar.
void SetThumbSize(Record& r, int Bar, int size)
{
    if ((Bar == SB_VERT || Bar == SB_BOTH) && r.vbar) {
        r.vbar->setProperty(kThumbProperty, size);
        r.vbar->update();
    }
    if ((Bar == SB_HORZ || Bar == SB_BOTH) && r.hbar) {
        r.hbar->setProperty(kThumbProperty, size);
        r.hbar->update();
    }
}

int GetArrowSize(Record& r, int Bar)
{
    // the thickness of the bar stands for its arrow size, also for the horizontal bar
    return thickness(Bar == SB_VERT ? r.vbar.data() : r.hbar.data());
}

// Takes the limits as arguments, maximum first, because the setters call it before they change the
// bar's range. An empty range, or automatic sizing turned off, leaves the present thumb alone.
void UpdateThumb(QWidget* hWnd, int Bar, int max, int min)
{
    if (max - min <= 0)
        return;
    Record* r = recordOf(hWnd);
    if (!r || !r->autoThumb || !r->wnd)
        return;
    // The strips taken by shown bars do not count towards the length available to the thumb.
    QRect client = r->wnd->rect();
    if (r->hShown && r->hbar)
        client.setHeight(client.height() - thickness(r->hbar));
    if (r->vShown && r->vbar)
        client.setWidth(client.width() - thickness(r->vbar));
    const int extent = Bar == SB_VERT ? client.height() : client.width();
    const int thumb = ThumbFormula(extent, GetArrowSize(*r, Bar), min, max);
    if (thumb > 0)
        SetThumbSize(*r, Bar, thumb); // otherwise the thumb stays as it was
}

// Translates Qt's slider actions into scroll codes. It captures the window and the bar rather than
// the record, which may move within the registry.
void connectBar(QWidget* w, QScrollBar* bar, int Bar)
{
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [w, bar, Bar](int action) {
        int code = SB_ENDSCROLL;
        int track = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            // At this moment the slider position is already the dragged one while value() is still
            // the old one.
            track = bar->sliderPosition();
            break;
        case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
        case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
        default: break;
        }
        ScrollRequest(w, Bar, code, track);
    });
}

} // namespace

// The thumb shrinks with the logarithm of the range, so long ranges keep a usable thumb. Extent
// 200, arrow 16 and range 0..100 give 168 / ln 101 = 36.4, so 36. A range of 0..1 gives 242, more
// than the extent, which the style cuts to the groove. A result of 0 means that no length could be
// derived.
int ThumbFormula(int extent, int arrow, int min, int max)
{
    if (max - min <= 0)
        return 0;
    const double t = (extent - 2.0 * arrow) / std::log(static_cast<double>(max) - min + 1.0);
    // Also catches the negative result of a window shorter than its two arrows.
    if (!std::isfinite(t) || t < 0.5)
        return 0;
    return static_cast<int>(std::nearbyint(t)); // halves to even
}

void InitFlatSB(QWidget* hWnd)
{
    if (!hWnd)
        return;
    // A repeated call only puts the existing bars back in place.
    if (FindRecord(hWnd) >= 0) {
        if (Record* r = recordOf(hWnd))
            layoutBars(*r);
        return; // neither subclassed nor registered twice
    }
    Record r;
    r.key = hWnd;
    r.wnd = hWnd;
    auto* h = new QScrollBar(Qt::Horizontal, hWnd);
    auto* v = new QScrollBar(Qt::Vertical, hWnd);
    for (QScrollBar* b : {h, v}) {
        b->setObjectName(QStringLiteral("FlatSB"));
        b->setStyle(flatStyle());
        // The range stays empty until SetScrollMin or SetScrollMax is called, and the thumb has no
        // computed length until then.
        b->setRange(0, 0);
        b->setSingleStep(1);
        b->setPageStep(10);
        b->setFocusPolicy(Qt::NoFocus);
    }
    r.hbar = h;
    r.vbar = v;
    auto* f = new WindowFilter(hWnd);
    hWnd->installEventFilter(f);
    // Without tracking, Qt delivers mouse moves only while a button is held, and the filter would
    // miss the rest.
    hWnd->setMouseTracking(true);
    r.filter = f;
    registry().push_back(r);
    connectBar(hWnd, h, SB_HORZ);
    connectBar(hWnd, v, SB_VERT);
    // a record must not outlive its window: a later window at the same address would be taken for it
    QObject::connect(hWnd, &QObject::destroyed, [hWnd] { RemoveRecord(FindRecord(hWnd)); });
    layoutBars(registry().back());
}

void UninitFlatSB(QWidget* hWnd)
{
    const int i = FindRecord(hWnd);
    if (i < 0)
        return;
    // A copy, because RemoveRecord erases the entry while its bars are still to be deleted. The
    // guarded pointers turn those deletes into no-ops for objects already gone.
    Record r = registry()[i];
    if (r.wnd && r.filter)
        r.wnd->removeEventFilter(r.filter);
    delete r.filter.data();
    RemoveRecord(i);
    delete r.hbar.data();
    delete r.vbar.data();
}

// The target is held weakly and replaces the previous one for every window; null stops the
// reports.
void SetEventTarget(QObject* form) { g_target = form; }

void SetScrollStyle(QWidget* hWnd, int Bar, int Style)
{
    Record* r = recordOf(hWnd);
    if (!r)
        return;
    if (Bar == SB_VERT || Bar == SB_BOTH)
        r->vStyle = Style;
    if (Bar == SB_HORZ || Bar == SB_BOTH)
        r->hStyle = Style;
}

void SetScrollMin(QWidget* hWnd, int Bar, int Value)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    if (!bar)
        return;
    const int max = bar->maximum();
    // Runs against the coming limits, before setRange. A minimum above the maximum leaves the
    // thumb as it is and collapses the range: 5 over a maximum of 0 gives 5..5.
    UpdateThumb(hWnd, Bar, max, Value);
    bar->setRange(Value, std::max(Value, max));
}

void SetScrollMax(QWidget* hWnd, int Bar, int Value)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    if (!bar)
        return;
    const int min = bar->minimum();
    UpdateThumb(hWnd, Bar, Value, min);
    // A maximum below the minimum pulls the minimum down with it: -5 over a minimum of 0 gives
    // -5..-5.
    bar->setRange(std::min(min, Value), Value);
}

// The bar clamps Pos to its range. No report goes out, since only user actions and ScrollRequest
// produce one.
void SetScrollPos(QWidget* hWnd, int Bar, int Pos)
{
    Record* r = recordOf(hWnd);
    if (QScrollBar* bar = r ? barOf(*r, Bar) : nullptr)
        bar->setValue(Pos);
}

void SetAutoThumb(QWidget* hWnd, bool On)
{
    Record* r = recordOf(hWnd);
    if (!r)
        return;
    // Must be set before the calls below, as UpdateThumb returns early while the flag is off.
    r->autoThumb = On;
    if (On) {
        if (r->hbar)
            UpdateThumb(hWnd, SB_HORZ, r->hbar->maximum(), r->hbar->minimum());
        if (r->vbar)
            UpdateThumb(hWnd, SB_VERT, r->vbar->maximum(), r->vbar->minimum());
    } else {
        // fixed thumbs of the system's size: as long as the bar is thick
        SetThumbSize(*r, SB_HORZ, thickness(r->hbar));
        SetThumbSize(*r, SB_VERT, thickness(r->vbar));
    }
}

// Both bars are laid out again even when one changes, because the other grows or shrinks by the
// corner.
void ShowScrollBar(QWidget* hWnd, int Bar, bool Show)
{
    Record* r = recordOf(hWnd);
    if (!r)
        return;
    if (Bar == SB_VERT || Bar == SB_BOTH)
        r->vShown = Show;
    if (Bar == SB_HORZ || Bar == SB_BOTH)
        r->hShown = Show;
    layoutBars(*r);
}

void ResetMetrics(QWidget* hWnd)
{
    // the bars always take the style's sizes; only their places need refreshing
    if (Record* r = recordOf(hWnd))
        layoutBars(*r);
}

// Serves the bars' own actions as well as direct calls. Codes that match no case leave the
// position unchanged but are still reported.
void ScrollRequest(QWidget* hWnd, int Bar, int code, int trackPos)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    if (!bar)
        return;
    const bool vertical = Bar == SB_VERT;
    const int small = vertical ? r->vSmall : r->hSmall;
    const int large = vertical ? r->vLarge : r->hLarge;
    int pos = bar->value();
    switch (static_cast<short>(code & 0xFFFF)) {
    case SB_LINELEFT: pos -= small; break;
    case SB_LINERIGHT: pos += small; break;
    case SB_PAGELEFT: pos -= large; break;
    case SB_PAGERIGHT: pos += large; break;
    // Only the low 16 bits count, read as a signed number: 0xFFFF becomes -1.
    case SB_THUMBTRACK: pos = static_cast<short>(trackPos & 0xFFFF); break;
    default: break;
    }
    // the bar keeps itself in its range; the report carries the position as computed
    bar->setValue(pos);
    // Qt takes the slider position as the value once actionTriggered returns, so the two must
    // agree here for the value just set to stand.
    bar->setSliderPosition(bar->value());
    // Sent last, so the handler finds the bar already moved. The position may lie outside the
    // range: a line step back from 0 reports -1 while the bar stays at 0. The third argument is 2
    // for vertical and 1 for horizontal.
    report(0, hWnd, vertical ? 2 : 1, pos);
}

// Returns 0 for an unregistered window too, which cannot be told apart from a bar standing at 0.
int GetScrollPos(QWidget* hWnd, int Bar)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    return bar ? bar->value() : 0;
}

int GetScrollMax(QWidget* hWnd, int Bar)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    return bar ? bar->maximum() : 0;
}

// Measures the thumb as the style lays it out, whereas ThumbSizeSet returns the length asked for:
// 50 asked in a groove of 30 gives 30 here. The option is filled by hand because QScrollBar's own
// initStyleOption is protected.
int ThumbLength(QWidget* hWnd, int Bar)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    if (!bar)
        return 0;
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->orientation() == Qt::Horizontal ? bar->invertedAppearance() != (opt.direction == Qt::RightToLeft)
                                                          : bar->invertedAppearance();
    const QRect s = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    return bar->orientation() == Qt::Horizontal ? s.width() : s.height();
}

int ThumbSizeSet(QWidget* hWnd, int Bar)
{
    Record* r = recordOf(hWnd);
    QScrollBar* bar = r ? barOf(*r, Bar) : nullptr;
    return bar ? bar->property(kThumbProperty).toInt() : 0;
}

// The bar remains the window's child; the pointer goes stale once UninitFlatSB runs or the window
// is destroyed.
QScrollBar* ScrollBar(QWidget* hWnd, int Bar)
{
    Record* r = recordOf(hWnd);
    return r ? barOf(*r, Bar) : nullptr;
}

// A separate list in order of registration, so a caller may uninstall windows while walking it.
QList<QWidget*> Registered()
{
    QList<QWidget*> out;
    for (const Record& r : registry())
        out.append(r.key);
    return out;
}

} // namespace mFlatSB
