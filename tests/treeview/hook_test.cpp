// The input tracker and the per-list event filters, driven by real input through the window system.

#include "controls/ControlsState.h"
#include "controls/cSystemHook.h"
#include "controls/mSubclass.h"
#include "common/input.h"

#include <QListView>
#include <QStringListModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A window with two lists, as the windows between which something is dragged.
struct Window {
    QWidget top;
    QListView* list = nullptr;
    QTreeView* tree = nullptr;
    // Both views show this one model. Being declared after top, it is destroyed before the views,
    // which Qt allows.
    QStringListModel model{QStringList{"one", "two", "three"}};

    Window()
    {
        top.resize(400, 300);
        auto* l = new QVBoxLayout(&top);
        // Created without a parent; addWidget hands both views to top, which deletes them.
        list = new QListView;
        tree = new QTreeView;
        list->setModel(&model);
        tree->setModel(&model);
        l->addWidget(list);
        l->addWidget(tree);
        input::showActive(&top);
    }
};

struct Recorder {
    std::vector<std::array<int, 4>> down, up, move; // Button, Shift, X, Y
    std::vector<std::array<int, 2>> keyDown, keyUp;
    std::vector<QWidget*> under;

    // The lambdas keep this, so the recorder must stay where it is while the hook can still
    // signal. A call adds one full set of connections, so attaching twice to the same hook would
    // record its input twice.
    void attach(cSystemHook& h)
    {
        QObject::connect(&h, &cSystemHook::MouseDown, [this](int& b, int& s, float& x, float& y) {
            down.push_back({b, s, int(x), int(y)});
        });
        QObject::connect(&h, &cSystemHook::MouseUp, [this](int& b, int& s, float& x, float& y) {
            up.push_back({b, s, int(x), int(y)});
        });
        QObject::connect(&h, &cSystemHook::MouseMove, [this](int& b, int& s, float& x, float& y) {
            move.push_back({b, s, int(x), int(y)});
        });
        QObject::connect(&h, &cSystemHook::KeyDown, [this](int& k, int& s) { keyDown.push_back({k, s}); });
        QObject::connect(&h, &cSystemHook::KeyUp, [this](int& k, int& s) { keyUp.push_back({k, s}); });
        QObject::connect(&h, &cSystemHook::UnderWindow, [this](QWidget*& w) { under.push_back(w); });
    }
};

TEST(SystemHook, ReportsTheListUnderTheMouseAndEachInputOnce)
{
    Window w;
    auto hook = std::make_unique<cSystemHook>();
    Recorder r;
    r.attach(*hook);
    EXPECT_FALSE(hook->IsHooked());
    ASSERT_TRUE(hook->SetHook());
    EXPECT_TRUE(hook->IsHooked());

    const QPoint inList(20, 10);
    input::move(w.list->viewport(), inList);
    ASSERT_EQ(r.under.size(), 1u);
    EXPECT_EQ(r.under[0], w.list); // the list itself, not its viewport
    const QPoint g = w.list->viewport()->mapToGlobal(inList);
    ASSERT_EQ(r.move.size(), 1u);
    // X and Y are screen coordinates, hence the point mapped with mapToGlobal.
    EXPECT_EQ(r.move[0], (std::array<int, 4>{0, 0, g.x(), g.y()}));

    input::move(w.tree->viewport(), QPoint(30, 5), Qt::LeftButton);
    ASSERT_EQ(r.under.size(), 2u);
    EXPECT_EQ(r.under[1], w.tree);
    EXPECT_EQ(r.move[1][0], 1); // the button held during the move

    input::click(w.list->viewport(), inList, Qt::RightButton, Qt::ControlModifier);
    input::click(w.list->viewport(), inList, Qt::MiddleButton);
    // Left is 1, right 2 and middle 4, and Ctrl is 2 in Shift. The right click with Ctrl therefore
    // starts with 2, 2.
    ASSERT_EQ(r.down.size(), 2u);
    EXPECT_EQ(r.down[0], (std::array<int, 4>{2, 2, g.x(), g.y()}));
    EXPECT_EQ(r.down[1][0], 4);
    EXPECT_EQ(r.up.size(), 2u);

    // a double click is two presses and two releases
    input::press(w.list->viewport(), inList);
    input::release(w.list->viewport(), inList);
    // Qt delivers a quick second press as a double click event instead of a press; the tracker has
    // to count it as a press all the same.
    input::press(w.list->viewport(), inList, Qt::LeftButton, {}, 10);
    input::release(w.list->viewport(), inList);
    // Two from the right and middle clicks, two from the double click.
    EXPECT_EQ(r.down.size(), 4u);
    EXPECT_EQ(r.up.size(), 4u);

    w.list->setFocus();
    // Keys are sent to the window and go on to its focus widget, which is why the list got the
    // focus first.
    input::keyClick(&w.top, Qt::Key_Control, Qt::ControlModifier);
    input::keyClick(&w.top, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    input::keyClick(&w.top, Qt::Key_F4, Qt::AltModifier); // system keys are not reported
    // The Ctrl key itself is 17 and V is 86, both with Shift 2 for Ctrl held. Alt+F4 adds nothing
    // to either vector.
    EXPECT_EQ(r.keyDown, (std::vector<std::array<int, 2>>{{17, 2}, {86, 2}}));
    EXPECT_EQ(r.keyUp.size(), 2u);
}

TEST(SystemHook, SwitchingOffAndOnInstallsAfresh)
{
    Window w;
    Recorder r;
    {
        cSystemHook h;
        r.attach(h);
        ASSERT_TRUE(h.SetHook());
        h.RemoveHook();
        EXPECT_FALSE(h.IsHooked());
        input::move(w.list->viewport(), QPoint(5, 5));
        EXPECT_TRUE(r.move.empty());
        // RemoveHook left the signal connections in place, so the recorder hears the fresh tracker
        // without a second attach.
        ASSERT_TRUE(h.SetHook());
        input::move(w.list->viewport(), QPoint(6, 6));
        EXPECT_EQ(r.move.size(), 1u);
    }
    // the object is gone: so is the tracker
    EXPECT_TRUE(Ctl().hJournalHook.isNull());
    input::move(w.list->viewport(), QPoint(7, 7));
    EXPECT_EQ(r.move.size(), 1u);

    cSystemHook again;
    // The first object took its connections with it when it died, so the move below raises the
    // count by one and not by two.
    r.attach(again);
    ASSERT_TRUE(again.SetHook());
    input::move(w.list->viewport(), QPoint(8, 8));
    EXPECT_EQ(r.move.size(), 2u);
}

TEST(SystemHook, AFailingHandlerRemovesTheTrackerOnly)
{
    Window w;
    cSystemHook h;
    int calls = 0;
    QObject::connect(&h, &cSystemHook::MouseDown, [&](int&, int&, float&, float&) {
        ++calls;
        // Qt does not support exceptions passing through its event dispatch, so the hook has to
        // stop this one itself. It then takes itself down, which is why the second click leaves
        // calls at 1.
        throw std::runtime_error("handler error");
    });
    ASSERT_TRUE(h.SetHook());
    input::click(w.list->viewport(), QPoint(10, 5));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.IsHooked());
    EXPECT_TRUE(w.list->currentIndex().isValid()); // the click still reached the list
    input::click(w.list->viewport(), QPoint(10, 5));
    EXPECT_EQ(calls, 1);
}

TEST(VirtualKeys, CodesTheWindowsTest)
{
    struct Case { int qt; Qt::KeyboardModifiers m; int vk; };
    // The modifier matters: 5 is 53 on the main row and 101 on the keypad, while both Enter keys
    // give 13. Cyrillic letters yield the key they sit on: U+0422 shares a key with N, and U+0451
    // is on 0xC0. An unknown key gives 0.
    const Case cases[] = {
        {Qt::Key_Return, {}, 13}, {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Escape, {}, 27},
        {Qt::Key_Insert, {}, 45}, {Qt::Key_Delete, {}, 46}, {Qt::Key_F1, {}, 112}, {Qt::Key_F12, {}, 123},
        {Qt::Key_A, {}, 65}, {Qt::Key_5, {}, 53}, {Qt::Key_5, Qt::KeypadModifier, 101},
        {Qt::Key_Control, {}, 17}, {Qt::Key_Shift, {}, 16}, {0x0422, {}, 'N'}, {0x0451, {}, 0xC0},
        {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Minus, {}, 189}, {Qt::Key_unknown, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cSystemHook::VirtualKeyOf(c.qt, c.m), c.vk) << c.qt;
    // Shift is 1, Ctrl 2 and Alt 4, so Shift with Alt is 5; left 1 and middle 4 also make 5.
    EXPECT_EQ(cSystemHook::ShiftOf(Qt::ShiftModifier | Qt::AltModifier), 5);
    EXPECT_EQ(cSystemHook::ButtonsOf(Qt::LeftButton | Qt::MiddleButton), 5);
}

// A window that sees its list's raw events.
class Owner : public QObject, public HookFrm::ListWndProcOwner {
public:
    // Affects mouse presses alone; a key press is recorded and passed on whatever this says.
    bool consumePress = false;
    bool failOnPress = false;
    std::vector<std::pair<QWidget*, QEvent::Type>> seen;

    // Returning true keeps the event from the list. Events other than mouse and key presses leave
    // before they are recorded, so a click adds one entry, not two. The entry is made before the
    // throw, so a failing call is counted as well.
    bool LVWndProc(QWidget* hWnd, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::KeyPress)
            return false;
        seen.emplace_back(hWnd, e->type());
        if (failOnPress)
            throw std::runtime_error("handler error");
        return consumePress && e->type() == QEvent::MouseButtonPress;
    }
};

// visualRect is in viewport coordinates, so the point has to be sent to the viewport and not to
// the list.
QPoint rowPoint(QListView* l, int row)
{
    return l->visualRect(l->model()->index(row, 0)).center();
}

TEST(Subclass, TheOwnerSeesAndMayConsumeTheListsEvents)
{
    Window w;
    Owner owner;
    ASSERT_TRUE(HookFrm::HookMain(w.list, &owner));
    EXPECT_TRUE(HookFrm::IsHooked(w.list));

    owner.consumePress = true;
    input::click(w.list->viewport(), rowPoint(w.list, 1));
    ASSERT_EQ(owner.seen.size(), 1u);
    // One hook covers the list and its viewport: mouse events name the viewport here, key events
    // further down name the list itself.
    EXPECT_EQ(owner.seen[0].first, w.list->viewport());
    EXPECT_NE(w.list->currentIndex().row(), 1); // consumed: the list never saw the press

    owner.consumePress = false;
    input::click(w.list->viewport(), rowPoint(w.list, 1));
    EXPECT_EQ(w.list->currentIndex().row(), 1);

    w.list->setFocus();
    input::keyClick(&w.top, Qt::Key_Down);
    EXPECT_EQ(owner.seen.back(), std::make_pair(static_cast<QWidget*>(w.list), QEvent::KeyPress));
    EXPECT_EQ(w.list->currentIndex().row(), 2);

    HookFrm::Unhook(w.list);
    EXPECT_FALSE(HookFrm::IsHooked(w.list));
    const size_t before = owner.seen.size();
    input::click(w.list->viewport(), rowPoint(w.list, 0));
    EXPECT_EQ(owner.seen.size(), before);
}

TEST(Subclass, AHandlerErrorDetachesTheFilterAndTheListKeepsWorking)
{
    Window w;
    Owner owner;
    owner.failOnPress = true;
    ASSERT_TRUE(HookFrm::HookLogD28(w.list, &owner));
    // The press is recorded, then the handler throws; the filter comes off and the same press
    // still selects row 2. The next click therefore adds nothing to seen.
    input::click(w.list->viewport(), rowPoint(w.list, 2));
    EXPECT_EQ(owner.seen.size(), 1u);
    EXPECT_FALSE(HookFrm::IsHooked(w.list));
    EXPECT_EQ(w.list->currentIndex().row(), 2); // the failed event went on to the list
    input::click(w.list->viewport(), rowPoint(w.list, 0));
    EXPECT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(w.list->currentIndex().row(), 0);
}

TEST(Subclass, AGoneOwnerIsNeverCalled)
{
    Window w;
    auto owner = std::make_unique<Owner>();
    ASSERT_TRUE(HookFrm::HookUseComp(w.list, owner.get()));
    owner.reset();
    input::click(w.list->viewport(), rowPoint(w.list, 1));
    EXPECT_EQ(w.list->currentIndex().row(), 1);
    // Asked after a click, so the test leaves open whether the filter goes when the owner dies or
    // at the next event.
    EXPECT_FALSE(HookFrm::IsHooked(w.list));

    QObject plain; // an object without a handler cannot own a list
    EXPECT_FALSE(HookFrm::Hook(w.list, &plain));
}

} // namespace
