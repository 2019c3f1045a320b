// The flat scroll bars: their steps, the reported positions, the thumb sizes and the registry.

#include "controls/mFlatSB.h"
#include "common/input.h"

#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace mFlatSB;

namespace {

// Checks the scroll bar module through requests made with ScrollRequest, through actions on the
// QScrollBar itself, and through direct calls to its thumb and registry functions. The fixture
// puts the bars on a picture box in a shown window and installs Target, which logs what it is told
// as Report entries. A typical test sets a range and a position, makes a request, and compares the
// logged position with GetScrollPos, since the two may differ at the ends of the range. The event
// target is set for the module and not per window, so it has to be cleared after a test.
struct Report {
    short uMsg;
    QWidget* hWnd;
    int iType;
    int currPos;
};

class Target : public QObject, public FlatSBEventTarget {
public:
    std::vector<Report> reports;
    // Copies the arguments before overwriting the references. -100 lies below the ranges used
    // here, so a bar that took it back would miss positions such as 9 or 12.
    void FlatSB_Event(short uMsg, QWidget*& hWnd, int iType, int& currPos) override
    {
        reports.push_back({uMsg, hWnd, iType, currPos});
        hWnd = nullptr; // written back values are ignored
        currPos = -100;
    }
};

struct FlatSB : ::testing::Test {
    std::unique_ptr<QWidget> top;
    QWidget* pic = nullptr; // the thin picture box that carries the bar
    Target target;

    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        top->resize(500, 200);
        pic = new QWidget(top.get());
        pic->setGeometry(0, 100, 400, 40);
        input::showActive(top.get());
        InitFlatSB(pic);
        SetScrollStyle(pic, SB_HORZ, FSB_FLAT_MODE);
        ShowScrollBar(pic, SB_VERT, false);
        ShowScrollBar(pic, SB_HORZ, true);
        // Installed last, so nothing that happens while the bars are set up lands in reports.
        SetEventTarget(&target);
    }
    void TearDown() override
    {
        UninitFlatSB(pic);
        // target dies with the fixture, after TearDown, so the module has to let go of it here.
        SetEventTarget(nullptr);
    }
    void range(int min, int max)
    {
        SetScrollMin(pic, SB_HORZ, min);
        SetScrollMax(pic, SB_HORZ, max);
    }
};

TEST_F(FlatSB, StepsAndReportedPositions)
{
    range(0, 9);
    SetScrollPos(pic, SB_HORZ, 9);
    struct Case { int start; int code; int track; int reported; int bar; };
    // A line step is 1 and a page step is 10. From 3, page left reports 3 - 10 = -7 while the bar
    // stops at 0, and page right reports 13 while the bar stops at 9.
    const Case cases[] = {
        {9, SB_LINERIGHT, 0, 10, 9}, // beyond the end: reported as computed, the bar stops
        {3, SB_PAGELEFT, 0, -7, 0},
        {3, SB_PAGERIGHT, 0, 13, 9},
        {5, SB_LINELEFT, 0, 4, 4},
        {5, SB_THUMBTRACK, 7, 7, 7},
        {5, SB_LEFT, 0, 5, 5}, // other requests keep the position
        {5, SB_ENDSCROLL, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SetScrollPos(pic, SB_HORZ, c.start);
        // Emptied after the position is set, so the count below covers the request alone.
        target.reports.clear();
        ScrollRequest(pic, SB_HORZ, c.code, c.track);
        ASSERT_EQ(target.reports.size(), 1u) << c.code;
        EXPECT_EQ(target.reports[0].uMsg, 0);
        EXPECT_EQ(target.reports[0].hWnd, pic);
        EXPECT_EQ(target.reports[0].iType, 1);
        EXPECT_EQ(target.reports[0].currPos, c.reported) << c.code;
        EXPECT_EQ(GetScrollPos(pic, SB_HORZ), c.bar) << c.code;
    }

    range(0, 20);
    SetScrollPos(pic, SB_HORZ, 3);
    target.reports.clear();
    ScrollRequest(pic, SB_HORZ, SB_THUMBTRACK, 12);
    EXPECT_EQ(target.reports.at(0).currPos, 12);
    EXPECT_EQ(GetScrollPos(pic, SB_HORZ), 12);
}

TEST_F(FlatSB, TheBarsOwnRequestsUseTheModulesSteps)
{
    range(0, 30);
    QScrollBar* bar = ScrollBar(pic, SB_HORZ);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(ScrollBar(pic, SB_VERT)->isVisible());
    // QRect::bottom is top + height - 1, so in a box 40 pixels high the bar ends at 39.
    EXPECT_EQ(bar->geometry().bottom(), pic->height() - 1);

    // From 0 the page step gives 10 and the line step 11. Going to the maximum is reported as well
    // but keeps 11 instead of jumping to 30.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(target.reports.size(), 3u);
    EXPECT_EQ(target.reports[0].currPos, 10);
    EXPECT_EQ(target.reports[1].currPos, 11);
    EXPECT_EQ(target.reports[2].currPos, 11);
    EXPECT_EQ(GetScrollPos(pic, SB_HORZ), 11);

    // a click on the right arrow of the bar, as the user makes it
    const QPoint arrow(bar->width() - 3, bar->height() / 2);
    input::click(bar, arrow);
    EXPECT_EQ(target.reports.back().currPos, 12);
    EXPECT_EQ(GetScrollPos(pic, SB_HORZ), 12);
}

TEST_F(FlatSB, MouseMovesAreReported)
{
    input::move(pic, QPoint(50, 5));
    ASSERT_FALSE(target.reports.empty());
    const Report r = target.reports.back();
    // A mouse move is told apart from a scroll by its numbers: -1 and 0 here, 0 and 1 for a
    // request of the horizontal bar.
    EXPECT_EQ(r.uMsg, -1);
    EXPECT_EQ(r.hWnd, pic);
    EXPECT_EQ(r.iType, 0);
    EXPECT_EQ(r.currPos, 0);

    SetEventTarget(nullptr); // no target: nothing is called
    const size_t n = target.reports.size();
    input::move(pic, QPoint(60, 5));
    EXPECT_EQ(target.reports.size(), n);
}

// The size is the room between the two arrows divided by ln(max - min + 1), rounded to the nearest
// integer. With max = min the divisor would be ln 1 = 0, and a length of 10 less two arrows of 17
// leaves -24, so both cases give 0. The result is not cut to the bar: the last case gives 404 for
// a length of 300.
TEST(FlatSBThumb, Formula)
{
    EXPECT_EQ(ThumbFormula(400, 17, 0, 10), 153); // (400 - 34) / ln 11 = 152.63
    EXPECT_EQ(ThumbFormula(400, 17, 5, 5), 0);    // no positions: no size
    EXPECT_EQ(ThumbFormula(10, 17, 0, 10), 0);    // no room: no size
    EXPECT_EQ(ThumbFormula(300, 10, 0, 1), 404); // ln 2: (300 - 20) / 0.693 = 403.95
}

TEST_F(FlatSB, TheThumbFollowsTheRangeAndQtDrawsIt)
{
    const int thick = ScrollBar(pic, SB_HORZ)->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                                     ScrollBar(pic, SB_HORZ));
    range(0, 10);
    const int expected = ThumbFormula(pic->width(), thick, 0, 10);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(ThumbSizeSet(pic, SB_HORZ), expected);
    EXPECT_EQ(ThumbLength(pic, SB_HORZ), expected); // the bar draws and hit-tests this thumb

    SetScrollMax(pic, SB_HORZ, 0); // max = min: the thumb stays, the range is set
    EXPECT_EQ(ThumbSizeSet(pic, SB_HORZ), expected);
    EXPECT_EQ(GetScrollMax(pic, SB_HORZ), 0);

    SetScrollMax(pic, SB_HORZ, 100);
    const int smaller = ThumbFormula(pic->width(), thick, 0, 100);
    EXPECT_LT(smaller, expected);
    EXPECT_EQ(ThumbLength(pic, SB_HORZ), smaller);

    SetAutoThumb(pic, false); // system-sized thumbs, and range changes no longer touch them
    EXPECT_EQ(ThumbSizeSet(pic, SB_HORZ), thick);
    EXPECT_EQ(ThumbLength(pic, SB_HORZ), thick);
    SetScrollMax(pic, SB_HORZ, 5);
    EXPECT_EQ(ThumbSizeSet(pic, SB_HORZ), thick);
    // Switching back computes the size at once from the present range 0 to 5, without waiting for
    // another range change.
    SetAutoThumb(pic, true);
    EXPECT_EQ(ThumbSizeSet(pic, SB_HORZ), ThumbFormula(pic->width(), thick, 0, 5));
}

TEST(FlatSBRegistry, KeepsOrderAndNeverRegistersTwice)
{
    QWidget top;
    auto* a = new QWidget(&top);
    auto* b = new QWidget(&top);
    auto* c = new QWidget(&top);
    InitFlatSB(a);
    InitFlatSB(b);
    InitFlatSB(c);
    InitFlatSB(b);
    EXPECT_EQ(Registered(), (QList<QWidget*>{a, b, c}));
    // One horizontal and one vertical bar: the second InitFlatSB call on b added no further pair.
    EXPECT_EQ(b->findChildren<QScrollBar*>().size(), 2);
    UninitFlatSB(b);
    EXPECT_EQ(Registered(), (QList<QWidget*>{a, c}));
    // Asked straight after UninitFlatSB, with no event loop in between, so the bars have to be
    // gone when that call returns.
    EXPECT_TRUE(b->findChildren<QScrollBar*>().isEmpty());
    UninitFlatSB(b); // not registered: nothing
    delete c;        // a destroyed window leaves the registry
    EXPECT_EQ(Registered(), (QList<QWidget*>{a}));
    UninitFlatSB(a);
    EXPECT_TRUE(Registered().isEmpty());
}

TEST_F(FlatSB, AFailingTargetDoesNotStopTheBar)
{
    struct Bad : QObject, FlatSBEventTarget {
        void FlatSB_Event(short, QWidget*&, int, int&) override { throw std::runtime_error("target error"); }
    } bad;
    SetEventTarget(&bad);
    range(0, 9);
    // The exception stays inside the call, and the bar still takes its line step from 0 to 1.
    ScrollRequest(pic, SB_HORZ, SB_LINERIGHT);
    EXPECT_EQ(GetScrollPos(pic, SB_HORZ), 1);
}

} // namespace
