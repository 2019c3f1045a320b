// The tree control driven by real mouse and key input: the expansion rule, lazy loading, tag
// records, the tree walks and the events' arguments.

#include "controls/cTreeView.h"
#include "controls/mImageLists.h"
#include "common/input.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace TV;

namespace {

// Drives cTreeView with input events and checks the events it raises and the int handles it
// returns, where 0 stands for no item. The fixture plays the owning window: a press on an item's
// button makes the control raise Expanding, the fixture answers by adding children, and Expanded
// follows; a collapse drops them, so the next opening loads again. Helpers turn a handle into a
// model index and then into a viewport point to click. Tests that need other answers connect
// further handlers, which Qt calls after the fixture's own. Some tests build a control of their
// own.
constexpr int kMainStyle = 0xE27; // buttons, lines, lines at root, selection shown, track, single expand, info tips

// Holds a shown tree together with an owner that loads children on demand. Tests steer that owner
// through children and read expanding and actions to see what it was asked.
struct Fixture : ::testing::Test {
    std::unique_ptr<QWidget> top;
    // Declared after top and therefore destroyed before it, while the window still exists.
    cTreeView tv;
    QTreeView* view = nullptr;
    int expanding = 0;            // Expanding events seen
    std::vector<int> actions;     // their actions
    int children = 3;             // children the owner loads per expansion
    // Runs on over the whole test and is not reset by a collapse: the first opening hands out 100
    // to 102, the second 103 to 105. That tells a fresh load from children that were kept.
    int nextId = 100;

    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        top->resize(400, 300);
        view = static_cast<QTreeView*>(tv.Create(top.get(), kMainStyle, 0, 0, 400, 300, 0, 0, WS_EX_CLIENTEDGE));
        input::showActive(top.get());
        // the owner's half of lazy loading: children are read when the item opens
        QObject::connect(&tv, &cTreeView::Expanding, [this](int h, int action, int& /*cancel*/) {
            // Counted before the action is looked at, so a collapse adds to expanding too.
            ++expanding;
            actions.push_back(action);
            // Expanding is raised for a collapse as well; without this return the owner would add
            // children to an item that is closing.
            if (action != TVE_EXPAND)
                return;
            for (int i = 0; i < children; ++i) {
                const int c = tv.AddItem(h, TVI_LAST, QStringLiteral("child %1").arg(i), nextId++, 1, 12,
                                         QStringLiteral("name %1").arg(i), false);
                // Gives the child a button although it has no children yet, so that it can be
                // loaded in the same way later.
                tv.ItemPlusMinus(c, 1);
            }
        });
    }

    // Adds a top item that shows a button but has no children; the Expanding handler supplies
    // them. After the text, AddItem takes the id, the normal and the selected image, the tool tip
    // and the bold flag.
    int addLazyRoot(const QString& text, int id)
    {
        const int h = tv.AddItem(0, TVI_ROOT, text, id, 10, 21, QString(), false);
        tv.ItemPlusMinus(h, 1);
        return h;
    }

    // Returns the first row with the item's text, so items used with it need texts that differ.
    // indexBelow passes over rows in closed branches; an item hidden there gives an invalid index,
    // and the point helpers would then compute a useless place.
    QModelIndex indexOf(int h) const
    {
        // handles are walked in display order: find the row showing the item's text
        const QString text = tv.ItemText(h);
        for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
            if (i.data().toString() == text)
                return i;
        }
        return {};
    }

    // The button is drawn in the indentation to the left of the item's rectangle, and half an
    // indentation back is its middle. With an indentation of 20 and a rectangle starting at 20, x
    // is 10.
    QPoint buttonPoint(int h) const
    {
        const QRect r = view->visualRect(indexOf(h));
        return QPoint(r.left() - view->indentation() / 2, r.center().y());
    }

    // 30 pixels inside the item's rectangle, so the click meets the item and not its button.
    QPoint labelPoint(int h) const
    {
        const QRect r = view->visualRect(indexOf(h));
        return QPoint(r.left() + 30, r.center().y());
    }

    QWidget* vp() const { return view->viewport(); }
};

TEST_F(Fixture, ExpansionIsRefusedUntilTheButtonIsPressed)
{
    const int root = addLazyRoot("Класс", 5);
    EXPECT_EQ(tv.ItemPlus(root), 1);

    // No button has been pressed yet, so this call and the ways of opening tried below are all
    // turned down.
    EXPECT_FALSE(tv.ItemExpand(root)); // the program alone
    tv.ItemSelect(root);
    view->setFocus();
    input::keyClick(view, Qt::Key_Right);          // the keyboard
    input::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier, "+");
    input::click(vp(), labelPoint(root));          // a click on the label of a single-expand tree
    input::mouse(vp(), QEvent::MouseButtonDblClick, labelPoint(root), Qt::LeftButton, Qt::LeftButton);
    input::release(vp(), labelPoint(root));
    // The refusal comes before Expanding is raised, so the owner is not asked to load anything.
    EXPECT_EQ(expanding, 0);
    EXPECT_EQ(tv.ItemChild(root), 0);
    EXPECT_FALSE(tv.ButtonHit());

    input::click(vp(), buttonPoint(root));
    EXPECT_TRUE(tv.ButtonHit());
    ASSERT_EQ(expanding, 1);
    EXPECT_EQ(actions.back(), TVE_EXPAND);
    EXPECT_NE(tv.ItemChild(root), 0);
    EXPECT_TRUE(view->isExpanded(indexOf(root)));
    // Masked, because the returned state holds other bits too, such as the one for the selection.
    EXPECT_EQ(tv.ItemExpanded(root) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
}

TEST_F(Fixture, CollapseDropsTheChildrenAndTheNextExpansionAsksAgain)
{
    const int root = addLazyRoot("Класс", 5);
    int expandedEvents = 0;
    QObject::connect(&tv, &cTreeView::Expanded, [&](int, int, int) { ++expandedEvents; });

    input::click(vp(), buttonPoint(root));
    ASSERT_EQ(expanding, 1);
    const int first = tv.ItemChild(root);
    ASSERT_NE(first, 0);
    EXPECT_EQ(tv.GetItemByID(100), first);
    // TagCount is the index of the last record and not the number of records: four records give 3,
    // one gives 0 and none gives -1.
    EXPECT_EQ(tv.TagCount(), 3); // root and three children
    EXPECT_EQ(expandedEvents, 1);

    input::click(vp(), buttonPoint(root)); // collapse
    // One for the opening and one for the collapse.
    EXPECT_EQ(expanding, 2);
    EXPECT_EQ(actions.back(), TVE_COLLAPSE);
    EXPECT_EQ(tv.ItemChild(root), 0);
    // A lookup by id answers -1 when nothing is found, unlike GetItemByText, which answers 0.
    EXPECT_EQ(tv.GetItemByID(100), -1);
    EXPECT_EQ(tv.TagCount(), 0);
    EXPECT_EQ(tv.ItemText(first), QString()); // the child is gone
    EXPECT_EQ(tv.ItemExpanded(root) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE), 0);
    EXPECT_EQ(tv.ItemPlus(root), 1); // the button stays for the next load
    EXPECT_EQ(expandedEvents, 1);    // a collapse raises no Expanded
    EXPECT_EQ(tv.count(false), 1);

    // the permission lasts: the keyboard may open it now, and the owner loads afresh
    tv.ItemSelect(root);
    view->setFocus();
    input::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(expanding, 3);
    // 103 is the first id of the second load, so these are new children and not the old ones shown
    // again.
    EXPECT_EQ(tv.GetItemByID(103), tv.ItemChild(root));

    // a right click ends it
    input::click(vp(), labelPoint(root), Qt::RightButton);
    EXPECT_FALSE(tv.ButtonHit());
    // Left would close the open item. With the permission gone the collapse is refused as well: no
    // further Expanding, and the children stay.
    input::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(expanding, 3);
    EXPECT_NE(tv.ItemChild(root), 0);
}

TEST_F(Fixture, CancelledOrEmptyExpansionLeavesTheItemClosed)
{
    const int root = addLazyRoot("A", 1);
    // The owner is asked but adds nothing, and an item without children is not marked as expanded.
    children = 0;
    input::click(vp(), buttonPoint(root));
    EXPECT_EQ(expanding, 1);
    EXPECT_EQ(tv.ItemExpanded(root) & TVIS_EXPANDED, 0);

    children = 2;
    // Connected after the fixture's handler and so called after it: two children have already been
    // added when cancel is set, and the item still stays closed.
    auto c = QObject::connect(&tv, &cTreeView::Expanding, [](int, int, int& cancel) { cancel = 1; });
    input::click(vp(), buttonPoint(root));
    EXPECT_EQ(tv.ItemExpanded(root) & TVIS_EXPANDED, 0);
    QObject::disconnect(c);
}

TEST_F(Fixture, AnErrorInAHandlerDoesNotEscape)
{
    const int root = addLazyRoot("A", 1);
    QObject::connect(&tv, &cTreeView::MouseDown, [](int, int, int, int) { throw std::runtime_error("boom"); });
    QObject::connect(&tv, &cTreeView::Expanding, [](int, int, int&) { throw std::runtime_error("boom"); });
    // A single click runs into both failing handlers, first MouseDown and then Expanding. The
    // failure in MouseDown does not stop the press from going on.
    input::click(vp(), buttonPoint(root));
    EXPECT_EQ(tv.ItemExpanded(root) & TVIS_EXPANDED, 0); // an expansion whose handler failed is refused
    input::click(vp(), labelPoint(root));
    EXPECT_EQ(tv.ItemSelected(), root); // the tree goes on working
}

TEST_F(Fixture, TagRecordsHoldDataAndFixedToolTips)
{
    const QString longTip(75, QLatin1Char('x'));
    const int a = tv.AddItem(0, TVI_ROOT, "A", 11, 1, -1, longTip, false);
    const int b = tv.AddItem(0, TVI_ROOT, "B", 12, 1, 2, "имя 5", true);
    // Tool tips are kept at a fixed 70 characters: 75 are cut to 70, and the five of "имя 5" are
    // filled up with 65 spaces.
    EXPECT_EQ(tv.GetToolTipByItem(a), QString(70, QLatin1Char('x')));
    EXPECT_EQ(tv.GetToolTipByItem(b), QStringLiteral("имя 5") + QString(65, QLatin1Char(' ')));
    EXPECT_EQ(tv.ItemImageSelected(a), 1); // -1: the normal image
    EXPECT_EQ(tv.itemData(b), 12);
    EXPECT_EQ(tv.ItemExpanded(b) & TVIS_BOLD, TVIS_BOLD);
    // -1 asks for the latest record, which is b's.
    EXPECT_EQ(tv.ItemHandle(-1), b);

    tv.itemData(b, 99); // the control's item data only
    // The search by id reads the tag record, where b still has 12; the 99 went to the item alone.
    EXPECT_EQ(tv.GetItemByID(12), b);
    EXPECT_EQ(tv.GetItemByID(99), -1);

    // Record numbers shift on a deletion, so keep a handle, not a record number, across this call.
    tv.DeleteItem(a);
    EXPECT_EQ(tv.TagCount(), 0);
    EXPECT_EQ(tv.ItemHandle(0), b); // the last record moved into the freed place
    tv.DeleteItem(b);
    EXPECT_EQ(tv.TagCount(), -1);
    EXPECT_EQ(tv.GetToolTipByItem(b), QString());

    tv.AddItem(0, TVI_ROOT, "C", 13, 1, 1, "", false);
    EXPECT_TRUE(tv.Clear());
    EXPECT_EQ(tv.TagCount(), -1);
    EXPECT_EQ(tv.count(false), 0);
}

TEST_F(Fixture, PlacesAndStates)
{
    const int p = tv.AddItem(0, TVI_ROOT, "P", 1, 1, 1, "", false);
    for (const char* t : {"delta", "Alpha", "charlie"})
        tv.AddItem(p, TVI_SORT, t, 0, 1, 1, "", false);
    tv.AddItem(p, TVI_SORT, "Bravo", 0, 1, 1, "", false);
    // TVI_FIRST takes no account of the order: zulu ends up ahead of Alpha.
    tv.AddItem(p, TVI_FIRST, "zulu", 0, 1, 1, "", false);
    QStringList texts;
    // TVGN_NEXT gives 0 after the last sibling, which ends the loop.
    for (int c = tv.ItemChild(p); c; c = tv.item(c, TVGN_NEXT))
        texts << tv.ItemText(c);
    EXPECT_EQ(texts, (QStringList{"zulu", "Alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(tv.item(tv.ItemChild(p), TVGN_PARENT), p);
    EXPECT_EQ(tv.item(0, TVGN_ROOT), p);

    // check-box states: no state image reads as checked
    EXPECT_TRUE(tv.ItemChecked(p));
    tv.ItemChecked(p, false);
    EXPECT_FALSE(tv.ItemChecked(p));
    tv.ItemChecked(p, true);
    EXPECT_TRUE(tv.ItemChecked(p));
    // The state image number sits in the bits from 12 upwards. Number 2 is the checked box, and 2
    // << 12 is 0x2000.
    EXPECT_EQ(tv.ItemExpanded(p) & TVIS_STATEIMAGEMASK, 2 << 12);
    tv.ItemChecked(p, false);

    // a selected open item: 98 = expanded once + expanded + selected, also in the odd ways in
    input::click(vp(), QPoint(200, 250)); // a left press off any button does not allow it...
    EXPECT_FALSE(tv.ItemExpand(p));
    const QRect r = view->visualRect(view->model()->index(0, 0));
    // This press is on p's button and so permits the opening. The fixture's handler then adds its
    // three children to the five already there.
    input::click(vp(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
    EXPECT_TRUE(view->isExpanded(view->model()->index(0, 0)));
    tv.ItemSelect(p);
    // 98 is 64 + 32 + 2. The check box bits are masked out, because p still carries the unchecked
    // image set above.
    EXPECT_EQ(tv.ItemExpanded(p) & ~TVIS_STATEIMAGEMASK, 98);
}

TEST_F(Fixture, RedrawLocksPaintingWhileTheOwnerRefills)
{
    tv.Redraw(false);
    EXPECT_FALSE(view->updatesEnabled());
    for (int i = 0; i < 50; ++i)
        tv.AddItem(0, TVI_ROOT, QString::number(i), i, 0, 0, "", false);
    tv.Redraw(true);
    EXPECT_TRUE(view->updatesEnabled());
    EXPECT_EQ(tv.count(false), 50);
    EXPECT_GT(tv.count(true), 0);
}

TEST_F(Fixture, ScrollRequestsAreReportedAndKept)
{
    for (int i = 0; i < 200; ++i)
        tv.AddItem(0, TVI_ROOT, QString::number(i), i, 0, 0, "", false);
    // Lets Qt lay out the 200 rows; until then the scroll bar may have no range and the steps
    // below would do nothing.
    QApplication::processEvents();
    std::vector<std::array<int, 2>> seen;
    QObject::connect(&tv, &cTreeView::VScroll, [&](int pos, int& request) {
        seen.push_back({pos, request});
        // 7 is SB_BOTTOM, so a control that obeyed the changed request would jump to the end of
        // the list.
        request = 7; // a changed request is not passed on
    });
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::array<int, 2>{0, 1}));  // SB_LINEDOWN
    EXPECT_EQ(seen[1], (std::array<int, 2>{0, 2}));  // SB_PAGEUP
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The page up has brought the bar back to 0, so one more line step leaves it at exactly
    // singleStep.
    EXPECT_EQ(bar->value(), bar->singleStep()); // one line down, not to the bottom
}

TEST_F(Fixture, MoveKeepsSizeAndHeaderStrip)
{
    cTreeView t2;
    QWidget host;
    host.resize(500, 400);
    // The 15 and 16 after the size are strips kept free above and below the tree inside its
    // container. Parent() is that container and hWnd() the tree, whose height is 150 - 15 - 16 =
    // 119.
    t2.Create(&host, kMainStyle, 10, 20, 200, 150, 15, 16, WS_EX_CLIENTEDGE);
    // A width and height of 0 mean that the present size is kept.
    t2.Move(30, 40, 0, 0);
    EXPECT_EQ(t2.Parent()->geometry(), QRect(30, 40, 200, 150));
    EXPECT_EQ(t2.hWnd()->geometry(), QRect(0, 15, 200, 150 - 15 - 16));
    t2.Move(0, 0, 300, 100);
    EXPECT_EQ(t2.hWnd()->geometry(), QRect(0, 15, 300, 100 - 31));
}

// A small tree:  A(A1, A2(A21)), B(B1)  with assembly 7 at A2 and B1 and a class node carrying 7.
struct Walks : Fixture {
    int A, A1, A2, A21, B, B1;
    void SetUp() override
    {
        // Has to run first: it creates the view, and without one AddItem returns 0.
        Fixture::SetUp();
        A = tv.AddItem(0, TVI_ROOT, "A", 7, 10, 21, "", false); // a class node: image 10
        A1 = tv.AddItem(A, TVI_LAST, "A1", 3, 1, 12, "", false);
        A2 = tv.AddItem(A, TVI_LAST, "A2", 7, 2, 13, "", false);
        A21 = tv.AddItem(A2, TVI_LAST, "A21", 8, 1, 12, "", false);
        B = tv.AddItem(0, TVI_ROOT, "B", 9, 10, 21, "", false);
        B1 = tv.AddItem(B, TVI_LAST, "B1", 7, 4, 15, "", false);
    }
};

TEST_F(Walks, EnumItemsListsDepthFirst)
{
    QStringList a;
    // The result is the last index of the list, so six entries give 5.
    EXPECT_EQ(tv.EnumItems(a, 0, 0, false), 5);
    const QChar nul(u'\0');
    // Builds an entry as EnumItems writes it: text, depth and handle with a zero character between
    // them. A1 with handle 2 would be "A1", zero, "1", zero, "2".
    auto entry = [&](const char* t, int depth, int h) { return QString(t) + nul + QString::number(depth) + nul + QString::number(h); };
    EXPECT_EQ(a, (QStringList{entry("A", 0, A), entry("A1", 1, A1), entry("A2", 1, A2), entry("A21", 2, A21),
                              entry("B", 0, B), entry("B1", 1, B1)}));

    // one branch: siblings are followed only under the selected item
    tv.ItemSelect(A);
    QStringList one;
    // Starts at A1 with depth 1. A2 is reached because its parent A is selected; B is not, as it
    // does not lie under A. Three entries give 2.
    EXPECT_EQ(tv.EnumItems(one, A1, 1, true), 2);
    EXPECT_EQ(one, (QStringList{entry("A1", 1, A1), entry("A2", 1, A2), entry("A21", 2, A21)}));
}

TEST_F(Walks, FindSpcItemsSkipsClassNodes)
{
    std::vector<int> found(1, 0); // callers dimension it 0 to 0
    // The third and fourth arguments of 0 search the whole tree. A carries 7 too but is passed
    // over for its class image 10.
    EXPECT_EQ(tv.FindSpcItems(found, 7, 0, 0), 2);
    // Slot 0 keeps the caller's 0 and hits start at index 1, so the returned 2 is also the last
    // index in use.
    EXPECT_EQ(found, (std::vector<int>{0, A2, B1}));

    std::vector<int> under(1, 0);
    EXPECT_EQ(tv.FindSpcItems(under, 7, A1, A), 1); // only A's children
    EXPECT_EQ(under, (std::vector<int>{0, A2}));

    tv.Clear();
    std::vector<int> none(1, 0);
    EXPECT_EQ(tv.FindSpcItems(none, 7, 0, 0), 0);
}

TEST_F(Walks, GetItemByTextIsExactAndFollowsTheSelectedBranch)
{
    tv.ItemSelect(A);
    // The walk goes from A1 to its sibling A2, allowed because their parent A is selected, and
    // from there down to A21.
    EXPECT_EQ(tv.GetItemByText(A1, "A21"), A21);
    // Upper and lower case differ, and 0 means not found.
    EXPECT_EQ(tv.GetItemByText(A1, "a21"), 0);
    EXPECT_EQ(tv.GetItemByText(A, "A"), A);
    EXPECT_EQ(tv.GetItemByText(A, "B1"), 0); // B is not under the selected item
    tv.ItemSelect(0);
    // With nothing selected the siblings of A1 are not followed, and A1 has no children, so A2 is
    // out of reach.
    EXPECT_EQ(tv.GetItemByText(A1, "A2"), 0);
}

TEST_F(Fixture, SelectionEventsAndRefusal)
{
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 11, "", false);
    const int b = tv.AddItem(0, TVI_ROOT, "B", 2, 0, 11, "", false);
    std::vector<std::array<int, 3>> changed;
    QObject::connect(&tv, &cTreeView::SelChanged, [&](int n, int o, int act) { changed.push_back({n, o, act}); });
    int refuse = 0;
    // Reads refuse at the time of the event, so the test can switch refusal on and off without
    // connecting again.
    QObject::connect(&tv, &cTreeView::SelChanging, [&](int, int, int, int& cancel) { cancel = refuse; });

    EXPECT_TRUE(tv.ItemSelect(a));
    ASSERT_EQ(changed.size(), 1u);
    // New item, old item and cause: nothing was selected before, hence 0, and a selection made by
    // the program counts as TVC_UNKNOWN.
    EXPECT_EQ(changed[0], (std::array<int, 3>{a, 0, TVC_UNKNOWN}));

    input::click(vp(), labelPoint(b));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1], (std::array<int, 3>{b, a, TVC_BYMOUSE}));

    refuse = 1;
    input::click(vp(), labelPoint(a));
    EXPECT_EQ(tv.ItemSelected(), b);
    EXPECT_FALSE(tv.ItemSelect(a));
    // Neither the refused click nor the refused ItemSelect raised SelChanged.
    EXPECT_EQ(changed.size(), 2u);

    refuse = 0;
    view->setFocus();
    input::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(tv.ItemSelected(), a);
    EXPECT_EQ(changed.back(), (std::array<int, 3>{a, b, TVC_BYKEYBOARD}));

    // a right click does not move the caret; the owner selects if it wants to
    input::click(vp(), labelPoint(b), Qt::RightButton);
    EXPECT_EQ(tv.ItemSelected(), a);

    // deleting the selected item moves the caret and says so
    tv.DeleteItem(a);
    EXPECT_EQ(tv.ItemSelected(), b);
    EXPECT_EQ(changed.back()[0], b);
    // The old handle is still reported although its item has been deleted; a handler must not
    // count on finding that item.
    EXPECT_EQ(changed.back()[1], a);
}

TEST_F(Fixture, MouseAndKeyEventArguments)
{
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 0, "", false);
    std::vector<std::array<int, 4>> downs, ups;
    std::vector<int> clicks, rclicks;
    QObject::connect(&tv, &cTreeView::MouseDown, [&](int b, int x, int y, int s) { downs.push_back({b, x, y, s}); });
    QObject::connect(&tv, &cTreeView::MouseUp, [&](int b, int x, int y, int s) { ups.push_back({b, x, y, s}); });
    QObject::connect(&tv, &cTreeView::Click, [&](int h) { clicks.push_back(h); });
    QObject::connect(&tv, &cTreeView::RightClick, [&](int h) { rclicks.push_back(h); });

    const QPoint p = labelPoint(a);
    input::click(vp(), p, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    input::click(vp(), p, Qt::RightButton);
    input::click(vp(), p, Qt::MiddleButton);
    input::click(vp(), QPoint(200, 250)); // below every item
    ASSERT_EQ(downs.size(), 4u);
    // Button, viewport coordinates and Shift: left is 1, and Shift 1 with Ctrl 2 makes 3.
    EXPECT_EQ(downs[0], (std::array<int, 4>{1, p.x(), p.y(), 3}));
    EXPECT_EQ(downs[1][0], 2);
    EXPECT_EQ(downs[2][0], 4);
    EXPECT_EQ(ups.size(), 4u);
    // A left click off the items is still a Click, with handle 0. The middle button raises
    // MouseDown and MouseUp but neither Click nor RightClick.
    EXPECT_EQ(clicks, (std::vector<int>{a, 0}));
    EXPECT_EQ(rclicks, (std::vector<int>{a}));
    EXPECT_EQ(tv.HitTest(p.x(), p.y()), a);
    EXPECT_EQ(tv.HitTest(200, 250), 0);

    std::vector<std::array<int, 2>> keys;
    QObject::connect(&tv, &cTreeView::KeyDown, [&](int k, int s) { keys.push_back({k, s}); });
    std::vector<int> chars;
    QObject::connect(&tv, &cTreeView::KeyPress, [&](int& ascii) { chars.push_back(ascii); });
    view->setFocus();
    input::keyClick(view, Qt::Key_F5);
    input::keyClick(view, Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    input::keyClick(view, Qt::Key_Return, {}, "\r");
    input::keyClick(view, 0x421, {}, QStringLiteral("с")); // Cyrillic С sits on the C key
    EXPECT_EQ(keys, (std::vector<std::array<int, 2>>{{116, 0}, {67, 2}, {13, 0}, {67, 0}}));
    // Four keys but three characters, since F5 carries no text. The last key shows the difference:
    // KeyDown names the key, 67 as for C, while KeyPress hands over the Cyrillic letter itself,
    // 0x441.
    EXPECT_EQ(chars, (std::vector<int>{3, 13, 0x441}));
}

TEST_F(Fixture, ASwallowedCharacterNeverReachesTheTree)
{
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 0, "", false);
    const int b = tv.AddItem(0, TVI_ROOT, "B", 2, 0, 0, "", false);
    int swallow = 1;
    // The character comes by reference, and 0 written back makes the control drop it.
    QObject::connect(&tv, &cTreeView::KeyPress, [&](int& ascii) {
        if (swallow)
            ascii = 0;
    });
    tv.ItemSelect(a);
    view->setFocus();
    input::keyClick(view, Qt::Key_B, {}, "b"); // the tree's search would select B
    EXPECT_EQ(tv.ItemSelected(), a);
    swallow = 0;
    // The same key now selects B, so it was the handler's 0 that stopped it the first time.
    input::keyClick(view, Qt::Key_B, {}, "b");
    EXPECT_EQ(tv.ItemSelected(), b);
}

TEST_F(Fixture, InfoTipShowsTheOwnersText)
{
    const int a = tv.AddItem(0, TVI_ROOT, "ABC-001", 1, 0, 0, "Корпус                ", false);
    QString proposed;
    // The control proposes the item's own text; what the handler leaves in text is shown. The
    // stored tool tip is padded to 70 characters, hence trimmed.
    QObject::connect(&tv, &cTreeView::InfoTip, [&](int h, QString& text) {
        proposed = text;
        text = tv.GetToolTipByItem(h).trimmed();
    });
    const QPoint p = labelPoint(a);
    // Sent directly, because a real tool tip would wait for the mouse to rest. sendEvent returns
    // after the handler has run, so proposed is filled at once.
    QHelpEvent help(QEvent::ToolTip, p, vp()->mapToGlobal(p));
    QApplication::sendEvent(vp(), &help);
    EXPECT_EQ(proposed, QStringLiteral("ABC-001"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Корпус"));
}

TEST_F(Fixture, SingleExpandAsksTheOwnerButStillNeedsTheButton)
{
    const int root = addLazyRoot("A", 1);
    std::vector<int> asked;
    QObject::connect(&tv, &cTreeView::ExpandSingle, [&](int h, int action, int& result) {
        asked.push_back(h);
        EXPECT_EQ(action, TVE_EXPAND);
        result = 0; // let the tree act: it still refuses
    });
    input::click(vp(), labelPoint(root));
    EXPECT_EQ(asked, (std::vector<int>{root}));
    // The label click gives no permission, so the expansion is refused before the owner is asked
    // for children.
    EXPECT_EQ(expanding, 0);
}

TEST_F(Fixture, LabelEditingAsksBeforeAndAfter)
{
    const int a = tv.AddItem(0, TVI_ROOT, "old", 1, 0, 0, "", false);
    int refuse = 1;
    QString started;
    QObject::connect(&tv, &cTreeView::LabelEditStart, [&](int, QString& text, int& cancel) {
        // Noted before the refusal, so the test sees that the handler got the old text.
        started = text;
        cancel = refuse;
    });
    QObject::connect(&tv, &cTreeView::LabelEditEnd, [&](int, QString& text, int& cancel) {
        text = text.toUpper();
        cancel = text == "NO" ? 1 : 0;
    });
    tv.StartEditLabel(a);
    EXPECT_EQ(started, "old");
    // A refused start creates no editor at all.
    EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);

    refuse = 0;
    // "new" becomes "NEW" and is stored; "no" becomes "NO", which the handler refuses, so the
    // second round must leave the item as it was.
    for (const char* typed : {"new", "no"}) {
        tv.StartEditLabel(a);
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(typed);
        editor->setFocus();
        input::keyClick(editor, Qt::Key_Return, {}, "\r");
    }
    EXPECT_EQ(tv.ItemText(a), "NEW"); // the handler's text; its refusal kept it
}

TEST_F(Fixture, DragBeginsWhenAPressedItemIsMoved)
{
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 0, "", false);
    std::vector<std::array<int, 4>> drags;
    QObject::connect(&tv, &cTreeView::DragBegin, [&](int b, int h, int x, int y) { drags.push_back({b, h, x, y}); });
    const QPoint p = labelPoint(a);
    input::press(vp(), p, Qt::RightButton);
    // Far enough from the press to count as a drag. The second move continues the same drag and
    // must not raise DragBegin again.
    input::move(vp(), p + QPoint(30, 0), Qt::RightButton);
    input::move(vp(), p + QPoint(40, 0), Qt::RightButton);
    input::release(vp(), p + QPoint(40, 0), Qt::RightButton);
    ASSERT_EQ(drags.size(), 1u);
    // The coordinates are those of the press, not of the move that started the drag, so the owner
    // learns which point was grabbed.
    EXPECT_EQ(drags[0], (std::array<int, 4>{2, a, p.x(), p.y()}));
}

TEST_F(Fixture, PicturesComeFromTheImageList)
{
    mImageList::ImageList images(QSize(16, 16), 0x21, 4, 4);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    images.Add(QIcon(red));
    images.Add(QIcon(blue));
    tv.ImageList(TVSIL_NORMAL, &images);
    EXPECT_EQ(tv.ImageList(TVSIL_NORMAL), &images);
    // Pictures are numbered from 0 in the order added: red is 0 for the normal state and blue is 1
    // for the selected one.
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 1, "", false);
    const int b = tv.AddItem(0, TVI_ROOT, "B", 1, 30, 30, "", false); // beyond the list: no picture
    // Asks the model afresh on each call, because the picture changes with the selection.
    auto picture = [&](int h) { return indexOf(h).data(Qt::DecorationRole).value<QPixmap>(); };
    EXPECT_EQ(picture(a).toImage().pixelColor(4, 4), QColor(Qt::red));
    tv.ItemSelect(a);
    EXPECT_EQ(picture(a).toImage().pixelColor(4, 4), QColor(Qt::blue)); // the selected image
    EXPECT_TRUE(picture(b).isNull());
}

TEST_F(Fixture, NothingIsRaisedAfterDestroy)
{
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 0, "", false);
    int events = 0;
    QObject::connect(&tv, &cTreeView::SelChanged, [&](int, int, int) { ++events; });
    tv.Destroy();
    EXPECT_EQ(tv.hWnd(), nullptr);
    EXPECT_EQ(tv.Parent(), nullptr);
    // After Destroy the calls fail quietly with false or 0, even for a handle handed out before.
    EXPECT_FALSE(tv.ItemSelect(a));
    EXPECT_EQ(tv.AddItem(0, TVI_ROOT, "B", 1, 0, 0, "", false), 0);
    // Gives work that Destroy may have left in the event queue a chance to run, so that a late
    // SelChanged would be counted.
    QApplication::processEvents();
    EXPECT_EQ(events, 0);
}

TEST(TreeCheckBoxes, SpaceTogglingIsReportedOnce)
{
    QWidget top;
    top.resize(300, 200);
    cTreeView tv;
    auto* view = static_cast<QTreeView*>(tv.Create(&top, TVS_CHECKBOXES | TVS_HASBUTTONS, 0, 0, 300, 200, 0, 0, 0));
    input::showActive(&top);
    const int a = tv.AddItem(0, TVI_ROOT, "A", 1, 0, 0, "", false);
    // Unlike in the plain tree, where an item without a state image reads as checked,
    // TVS_CHECKBOXES gives a new item the unchecked image.
    EXPECT_FALSE(tv.ItemChecked(a)); // check boxes start unchecked
    std::vector<int> changed;
    QObject::connect(&tv, &cTreeView::ManualChkCanged, [&](int h) { changed.push_back(h); });
    tv.ItemSelect(a);
    view->setFocus();
    input::keyClick(view, Qt::Key_Space, {}, " ");
    EXPECT_TRUE(tv.ItemChecked(a));
    EXPECT_EQ(changed, (std::vector<int>{a}));
    tv.ItemChecked(a, false); // the program's own change is not a manual one
    // A key pressed after the program's change: the control must not take that change for the
    // user's and report it now.
    input::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(changed.size(), 1u);
}

} // namespace
