/*
 * Drives a real list widget in a shown window and checks what it reports, stores and paints. Most
 * tests share a fixture that fills 8 rows by 4 columns, sends mouse and keyboard input through
 * helpers, and turns the list's signals into text lines that are compared in order. Others build a
 * second list, compare grabbed images, or run random changes against a plain model kept beside the
 * list. Signals are recorded only from the moment a test connects to them, so the setup a test
 * does first leaves no trace in its expectations. Several tests are one long sequence in which
 * each step starts from the state the last one left, so their steps cannot be reordered.
 */
#include "controls/cListView.h"
#include "controls/cListViewWidgets.h"
#include "controls/ListModel.h"
#include "controls/mImageLists.h"
#include "startup/ProgramState.h"

#include "input.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleFactory>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using lvinput::click;
using lvinput::keyClick;
using lvinput::move;

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// A shown window with one list of 4 columns and 8 rows ("alpha" .. "hotel").
class ListTest : public ::testing::Test {
protected:
    // Builds the list from the outside in: the window, the list's widgets in it, columns, then
    // rows, since a text for column 1 to 3 needs both its column and its row. Four columns of 120
    // make 480 of the window's 640, which leaves free space to the right of the cells and below
    // the eight rows; several tests use it.
    void SetUp() override {
        top = std::make_unique<QWidget>();
        top->resize(640, 400);
        lv = std::make_unique<cListView>();
        lv->Create(top.get(), LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 640, 400, 0, 0, true, WS_EX_CLIENTEDGE);
        lv->SetStyleEx(0x23);
        for (int c = 0; c < 4; ++c)
            lv->AddColumn(c, QString("C%1").arg(c), 120);
        // Tests rely on the position and first letter of these: row 3 is "delta" and row 4 "echo"
        // in the search by typing, row 1 is "bravo" in the info tip.
        static const char* names[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
        for (int i = 0; i < 8; ++i) {
            lv->AddItem(names[i]);
            for (int c = 1; c < 4; ++c)
                lv->ItemText(c, i, QString("%1.%2").arg(i).arg(c));
        }
        // The window has to be shown and active and the list focused before a test asks for cell
        // rectangles or sends keys; the events are run so that the layout is done by then.
        lvinput::showActive(top.get());
        lv->SetFocus();
        QApplication::processEvents();
    }

    // The list goes before the window that holds its widgets. A test may already have reset either
    // of them, and a second reset of an empty pointer does nothing.
    void TearDown() override {
        lv.reset();
        top.reset();
        QApplication::processEvents();
    }

    QWidget* vp() const { return lv->Viewport(); }
    // Centre of a cell in viewport coordinates, the ones the input helpers are given here. Row
    // first, then column.
    QPoint cell(int item, int sub) const { return lv->SubItemRect(item, sub).center(); }
    // A point under column 0 but 40 pixels below the last row. It lies inside the viewport only
    // while the rows leave that much room, so it suits the fixture's eight rows and not a test
    // that adds hundreds.
    QPoint belowRows() const { return QPoint(60, lv->SubItemRect(lv->count() - 1, 0).bottom() + 40); }

    // Records the named events as text lines.
    void recordAll() {
        // Connects the listed signals to the log, one line for each signal: its name, then its
        // arguments in order. Call it after the setup whose events should not count, and once per
        // test, because a second call would connect everything again and double the lines.
        auto* l = lv.get();
        QObject::connect(l, &cListView::NewCell, [this](int i, int s, bool e, int o) {
            // The bool goes through std::to_string and so reads as 1 or 0: "NewCell 1 2 1 -1" is
            // item 1, sub-item 2, editable, no editable cell left.
            log.push_back("NewCell " + std::to_string(i) + " " + std::to_string(s) + " " + std::to_string(e) + " " +
                          std::to_string(o));
        });
        QObject::connect(l, &cListView::Click, [this](int i, int s, int b) {
            log.push_back("Click " + std::to_string(i) + " " + std::to_string(s) + " " + std::to_string(b));
        });
        QObject::connect(l, &cListView::DblClick, [this](int i, int s, int b) {
            log.push_back("DblClick " + std::to_string(i) + " " + std::to_string(s) + " " + std::to_string(b));
        });
        // The two middle arguments are left out of the line, here and for MouseUp, so that
        // expectations do not depend on pixel positions.
        QObject::connect(l, &cListView::MouseDown, [this](int b, int, int, int sh) {
            log.push_back("MouseDown " + std::to_string(b) + " " + std::to_string(sh));
        });
        QObject::connect(l, &cListView::MouseUp, [this](int b, int, int, int) {
            log.push_back("MouseUp " + std::to_string(b));
        });
        QObject::connect(l, &cListView::KeyDown, [this](int k, int sh) {
            log.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(sh));
        });
        QObject::connect(l, &cListView::KeyUp, [this](int k, int sh) {
            log.push_back("KeyUp " + std::to_string(k) + " " + std::to_string(sh));
        });
        // The handler gets the key by reference and could change it; it only reads it, so
        // recording does not alter what the list does with the character.
        QObject::connect(l, &cListView::KeyPress, [this](int& k) { log.push_back("KeyPress " + std::to_string(k)); });
        QObject::connect(l, &cListView::ReturnKey, [this]() { log.push_back("ReturnKey"); });
        QObject::connect(l, &cListView::ItemActivate, [this](int i) { log.push_back("ItemActivate " + std::to_string(i)); });
        QObject::connect(l, &cListView::DragBegin, [this](int i, int s, int b) {
            log.push_back("DragBegin " + std::to_string(i) + " " + std::to_string(s) + " " + std::to_string(b));
        });
        QObject::connect(l, &cListView::DeleteAllItems, [this]() { log.push_back("DeleteAllItems"); });
        QObject::connect(l, &cListView::DeleteItem, [this](int i) { log.push_back("DeleteItem " + std::to_string(i)); });
        QObject::connect(l, &cListView::PasteComp, [this]() { log.push_back("PasteComp"); });
    }

    std::vector<std::string> take() {
        // Swapping hands over the lines and leaves the log empty in one go, so the next check sees
        // only what happened since this one.
        std::vector<std::string> r;
        r.swap(log);
        return r;
    }
    // Lines of the log that begin with the prefix. It goes through take(), so the lines that do
    // not match are dropped for good as well: a second call for another prefix finds nothing. The
    // match is at the start of the line, so "Click" does not pick up "DblClick", while "Key" picks
    // up KeyDown, KeyUp and KeyPress together.
    std::vector<std::string> only(const std::string& prefix) {
        std::vector<std::string> r;
        for (const auto& s : take())
            if (s.rfind(prefix, 0) == 0)
                r.push_back(s);
        return r;
    }

    std::unique_ptr<QWidget> top;
    std::unique_ptr<cListView> lv;
    // TearDown resets the list while this member still exists, so a signal raised as the list goes
    // away still has a live log to write to.
    std::vector<std::string> log;
};

using Lines = std::vector<std::string>;

} // namespace

// ---------------------------------------------------------------- cell tracking

TEST_F(ListTest, NewCellReportsCellChangesEditableColourAndTheEditableCellLeft) {
    // The last number of NewCell is the item of the cell just left if that cell was editable,
    // otherwise -1. Two cells are given the editable text colour and one a near miss, before
    // recording starts.
    lv->SubItemForeColor(1, 2, kEditableColor);
    lv->SubItemBackColor(1, 2, RGB(200, 0, 0)); // the background plays no part
    lv->SubItemForeColor(4, 1, RGB(7, 164, 38)); // a near colour is not editable
    lv->SubItemForeColor(5, 3, kEditableColor);
    recordAll();

    move(vp(), cell(0, 0));
    EXPECT_EQ(only("NewCell"), Lines{}) << "the tracked cell starts at item 0, sub-item 0";

    // Cell (0, 0) has no editable colour, so the item left is reported as -1 although the pointer
    // did come from a cell.
    move(vp(), cell(1, 2));
    EXPECT_EQ(only("NewCell"), Lines{"NewCell 1 2 1 -1"});

    move(vp(), cell(1, 2) + QPoint(5, 1));
    move(vp(), cell(1, 2) + QPoint(-5, 0));
    EXPECT_EQ(take(), Lines{}) << "moving inside one cell raises no NewCell";

    move(vp(), cell(2, 1));
    EXPECT_EQ(only("NewCell"), Lines{"NewCell 2 1 0 1"}) << "leaving an editable cell names its item";

    move(vp(), cell(4, 1));
    EXPECT_EQ(only("NewCell"), Lines{"NewCell 4 1 0 -1"}) << "RGB(7,164,38) is not editable";

    // Both moves are read in one check: entering the editable cell (5, 3), then leaving the rows,
    // which gives item and sub-item -1 and names 5 as the editable item left.
    move(vp(), cell(5, 3));
    move(vp(), belowRows());
    EXPECT_EQ(only("NewCell"), (Lines{"NewCell 5 3 1 -1", "NewCell -1 -1 0 5"}));

    // From one place without a row to another the tracked cell stays -1, -1, so nothing is raised.
    move(vp(), belowRows() + QPoint(30, 0));
    EXPECT_EQ(only("NewCell"), Lines{});
}

TEST_F(ListTest, MouseMoveIsRaisedForEveryMoveAfterTracking) {
    int moves = 0, newCells = 0;
    // Holds 1 for a NewCell and 2 for a MouseMove. Three moves inside cell (3, 1) make 1, 2, 2, 2:
    // only the first one changes the cell.
    std::vector<int> order;
    QObject::connect(lv.get(), &cListView::NewCell, [&](int, int, bool, int) { order.push_back(1), ++newCells; });
    QObject::connect(lv.get(), &cListView::MouseMove, [&](int, int, int) { order.push_back(2), ++moves; });
    move(vp(), cell(3, 1));
    move(vp(), cell(3, 1) + QPoint(2, 0));
    move(vp(), cell(3, 1) + QPoint(4, 0));
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(newCells, 1);
    EXPECT_EQ(order.front(), 1) << "NewCell comes before the MouseMove of the same move";
}

// No move is sent by the test before the click, so the tracked cell would still be the starting
// one if the list took it from moves alone.
TEST_F(ListTest, ClickReportsTheClickedCellEvenWithoutAPrecedingMove) {
    recordAll();
    click(vp(), cell(2, 3));
    const Lines events = take();
    // The presence of the Click line is checked first because the order check below depends on it.
    EXPECT_NE(std::find(events.begin(), events.end(), "Click 2 3 1"), events.end());
    EXPECT_EQ(lv->SelItem(), 2);
    EXPECT_EQ(lv->SelSubItem(), 3);
    // MouseDown before MouseUp before Click.
    auto pos = [&](const std::string& s) { return std::find(events.begin(), events.end(), s) - events.begin(); };
    // A line that is missing gets the position one past the last line. A missing MouseDown or
    // MouseUp therefore fails one of the two comparisons, but a missing Click would pass them.
    EXPECT_LT(pos("MouseDown 1 0"), pos("MouseUp 1"));
    EXPECT_LT(pos("MouseUp 1"), pos("Click 2 3 1"));

    // The right button is reported as 2 and selects the row just as the left one does.
    click(vp(), cell(5, 1), Qt::RightButton);
    EXPECT_EQ(only("Click"), Lines{"Click 5 1 2"});
    EXPECT_EQ(lv->SelItem(), 5);
    EXPECT_EQ(lv->SelSubItem(), 1);
    EXPECT_TRUE(lv->ItemSelected(5));
}

TEST_F(ListTest, DoubleClickRaisesDblClickAndActivatesTheItem) {
    recordAll();
    lvinput::doubleClick(vp(), cell(5, 1));
    const Lines events = take();
    Lines interesting;
    for (const auto& s : events)
        if (s.rfind("Click", 0) == 0 || s.rfind("DblClick", 0) == 0 || s.rfind("ItemActivate", 0) == 0 ||
            s.rfind("MouseDown", 0) == 0)
            interesting.push_back(s);
    // The second press of the pair arrives as a double click, so there is one MouseDown and one
    // Click, and then DblClick and ItemActivate in that order.
    EXPECT_EQ(interesting, (Lines{"MouseDown 1 0", "Click 5 1 1", "DblClick 5 1 1", "ItemActivate 5"}));
}

// DragBegin carries the cell where the button went down, (1, 1), not the ones the pointer has
// reached, and comes once although two moves follow the press.
TEST_F(ListTest, DragBeginsOnAPressedMoveAndEndsTheClick) {
    recordAll();
    lvinput::press(vp(), cell(1, 1));
    lvinput::mouse(vp(), QEvent::MouseMove, cell(4, 1), Qt::NoButton, Qt::LeftButton);
    lvinput::mouse(vp(), QEvent::MouseMove, cell(5, 1), Qt::NoButton, Qt::LeftButton);
    lvinput::release(vp(), cell(5, 1));
    // Reading DragBegin empties the log, a Click of this release included. That is why the next
    // check can speak only for the click on row 2.
    EXPECT_EQ(only("DragBegin"), Lines{"DragBegin 1 1 1"});
    EXPECT_TRUE(lv->ItemSelected(1));
    EXPECT_FALSE(lv->ItemSelected(4)) << "a drag does not extend the selection";
    EXPECT_EQ(lv->SelectedCount(), 1);

    click(vp(), cell(2, 1));
    EXPECT_EQ(only("Click"), Lines{"Click 2 1 1"}) << "no Click for the drag, one for the next click";
}

// ---------------------------------------------------------------- keys

struct KeyCase {
    // A plain int and not Qt::Key, so that a character code without a Qt::Key name, such as the
    // Cyrillic letter in the table, can stand here too.
    int qtKey;
    Qt::KeyboardModifiers mods;
    // The character the key types, read as Latin-1; empty for keys that type none.
    const char* text;
    const char* expectedDown; // "" when no KeyDown
};

TEST_F(ListTest, KeyDownCarriesVirtualKeyCodesAndNeverLeftOrRight) {
    // The second number of KeyDown adds up the modifiers: 1 for Shift, 2 for Control, 4 for Alt.
    // Control with Shift gives 3 and Shift with Alt gives 5. The first number is the key and not
    // the character: A with Control is 65 although its text is the character 1.
    const KeyCase cases[] = {
        {Qt::Key_Left, {}, "", ""},
        {Qt::Key_Right, {}, "", ""},
        {Qt::Key_Return, {}, "\r", "KeyDown 13 0"},
        {Qt::Key_Escape, {}, "\x1b", "KeyDown 27 0"},
        {Qt::Key_Insert, {}, "", "KeyDown 45 0"},
        {Qt::Key_Delete, {}, "", "KeyDown 46 0"},
        {Qt::Key_F1, {}, "", "KeyDown 112 0"},
        {Qt::Key_F12, {}, "", "KeyDown 123 0"},
        {Qt::Key_A, Qt::ControlModifier, "\x01", "KeyDown 65 2"},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", "KeyDown 67 3"},
        {Qt::Key_5, {}, "5", "KeyDown 53 0"},
        {Qt::Key_T, Qt::ShiftModifier | Qt::AltModifier, "T", "KeyDown 84 5"},
        {0x0421 /* Cyrillic Es, on the C key */, Qt::ControlModifier, "", "KeyDown 67 2"},
    };
    recordAll();
    for (const KeyCase& c : cases) {
        keyClick(vp(), c.qtKey, c.mods, QString::fromLatin1(c.text));
        // One key click also logs KeyUp and perhaps KeyPress; those lines are dropped here, so
        // each case starts with an empty log.
        const Lines downs = only("KeyDown");
        // An empty string has its closing zero as first character, which picks the branch that
        // expects no KeyDown at all.
        if (*c.expectedDown)
            EXPECT_EQ(downs, Lines{c.expectedDown}) << "key " << c.qtKey;
        else
            EXPECT_EQ(downs, Lines{}) << "key " << c.qtKey;
    }
}

// The prefix takes in all three key signals, so the two KeyUp lines also show that neither KeyDown
// nor KeyPress came for these keys.
TEST_F(ListTest, LeftAndRightStillRaiseKeyUp) {
    recordAll();
    keyClick(vp(), Qt::Key_Left);
    keyClick(vp(), Qt::Key_Right);
    EXPECT_EQ(only("Key"), (Lines{"KeyUp 37 0", "KeyUp 39 0"}));
}

TEST_F(ListTest, EnterRaisesKeyDownReturnKeyItemActivateThenKeyPress) {
    // Selected before recording starts: ItemActivate needs an item to name, and the selection
    // itself should not be part of the log.
    lv->SetSelectedItem(3);
    recordAll();
    keyClick(vp(), Qt::Key_Return, {}, "\r");
    Lines events;
    // Only the order of the events that belong to the press is fixed here, so the KeyUp of the
    // release is taken out.
    for (const auto& s : take())
        if (s.rfind("KeyUp", 0) != 0)
            events.push_back(s);
    EXPECT_EQ(events, (Lines{"KeyDown 13 0", "ReturnKey", "ItemActivate 3", "KeyPress 13"}));
}

TEST_F(ListTest, KeyPressHandlerCanSwallowOrChangeTheCharacter) {
    lv->SetSelectedItem(0);
    // The list searches with the value the handler leaves behind. Typing "d" would have gone to
    // "delta" in row 3; with 0 the selection stays on row 0. Typing "x", which no row begins with,
    // becomes "e" and finds row 4.
    QObject::connect(lv.get(), &cListView::KeyPress, [](int& k) {
        if (k == 'd')
            k = 0;     // swallowed: the list does not search for "d"
        else if (k == 'x')
            k = 'e';   // the list searches for "e" instead
    });
    keyClick(vp(), Qt::Key_D, {}, "d");
    EXPECT_EQ(lv->GetSelectedItem(), 0);
    keyClick(vp(), Qt::Key_X, {}, "x");
    EXPECT_EQ(lv->GetSelectedItem(), 4) << "echo";
    EXPECT_EQ(lv->SelectedCount(), 1);
}

TEST_F(ListTest, ArrowKeysMoveTheSelectionThroughItemChanging) {
    lv->SetSelectedItem(2);
    std::vector<int> changing;
    // Connected after row 2 was selected, so only the arrow key counts. The key asks twice: first
    // for row 2, which loses the selection, then for row 3, which gains it.
    QObject::connect(lv.get(), &cListView::ItemChanging, [&](int i, bool&) { changing.push_back(i); });
    keyClick(vp(), Qt::Key_Down);
    EXPECT_EQ(lv->GetSelectedItem(), 3);
    EXPECT_EQ(lv->SelectedCount(), 1);
    EXPECT_EQ(changing, (std::vector<int>{2, 3}));
}

// ---------------------------------------------------------------- selection

TEST_F(ListTest, CancelInItemChangingKeepsTheItemAsItWas) {
    // The handler knows only the row and not what is about to change, so it refuses every change
    // of row 3, whether it comes from the mouse, a key or a member call.
    QObject::connect(lv.get(), &cListView::ItemChanging, [](int i, bool& cancel) {
        if (i == 3)
            cancel = true;
    });
    std::vector<int> changed;
    QObject::connect(lv.get(), &cListView::ItemChanged, [&](int i) { changed.push_back(i); });

    click(vp(), cell(1, 1));
    EXPECT_TRUE(lv->ItemSelected(1));
    // Forgets the changes made by the permitted click on row 1, so the count below covers only the
    // refused one.
    changed.clear();

    click(vp(), cell(3, 1));
    EXPECT_FALSE(lv->ItemSelected(3)) << "the refused item stays unselected";
    EXPECT_EQ(lv->ItemNext(-1, LVNI_FOCUSED), 1) << "and does not take the focus";
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 3), 0);

    // A selection made by the program asks the same question as a click, and is refused the same
    // way.
    lv->SetSelectedItem(3);
    EXPECT_FALSE(lv->ItemSelected(3));
    lv->ItemSelected(5, true);
    EXPECT_TRUE(lv->ItemSelected(5));
    keyClick(vp(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(lv->ItemSelected(3));
}

TEST_F(ListTest, SelectionMembers) {
    // With false the call still moves the focus to row 2 but leaves it unselected: focus and
    // selection are two separate things in all the checks that follow.
    lv->SetSelectedItem(2, false);
    EXPECT_FALSE(lv->ItemSelected(2));
    EXPECT_EQ(lv->ItemNext(-1, LVNI_FOCUSED), 2) << "SetSelectedItem(False) leaves the item focused";

    lv->SelectAll();
    EXPECT_EQ(lv->SelectedCount(), 8);
    EXPECT_EQ(lv->ItemNext(-1, LVNI_FOCUSED), 7);
    lv->SelectAll(false);
    EXPECT_EQ(lv->SelectedCount(), 0);
    EXPECT_EQ(lv->ItemNext(-1, LVNI_FOCUSED), 7) << "the last item keeps the focus";
    EXPECT_EQ(lv->GetSelectedItem(), -1);

    // From here two rows are selected, 4 with the focus and 1 without. GetSelectedItem gives the
    // first selected row, 1; SelectedItem gives the focused one, 4; ItemNext looks for the next
    // selected row after the one it is given, so from 1 it finds 4.
    lv->SetSelectedItem(4);
    lv->ItemSelected(1, true); // selection of that item alone; focus stays on 4
    EXPECT_EQ(lv->GetSelectedItem(), 1);
    EXPECT_EQ(lv->SelectedItem(), 4) << "the list has the focus: the focused selected item";
    EXPECT_EQ(lv->ItemNext(1, LVNI_SELECTED), 4);
    // Moves the focus to row 6 without selecting it and without clearing the others: rows 1 and 4
    // stay selected, which is the count of 2, while SelectedItem has no focused selected row to
    // return.
    lv->SetSelectedItem(6, false);
    EXPECT_EQ(lv->SelectedItem(), -1) << "the focused item is not selected";
    EXPECT_EQ(lv->SelectedCount(), 2);

    // The view paints what the members say.
    EXPECT_TRUE(lv->hWnd()->selectionModel()->isRowSelected(4, QModelIndex()));
    EXPECT_FALSE(lv->hWnd()->selectionModel()->isRowSelected(2, QModelIndex()));
}

TEST_F(ListTest, SingleSelectionListsKeepOneSelectedItem) {
    lv->MultiSelect(false);
    click(vp(), cell(1, 0));
    // In a list with multiple selection a click with Control would add row 4 to row 1; here it has
    // to replace it.
    click(vp(), cell(4, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(lv->SelectedCount(), 1);
    EXPECT_EQ(lv->GetSelectedItem(), 4);
}

TEST_F(ListTest, CheckBoxesFlipOnAClickOfTheBoxUnlessRefused) {
    lv->CheckBoxes(true);
    EXPECT_FALSE(lv->ItemChecked(2));
    const QRect c = lv->SubItemRect(2, 0);
    // The box is hit 8 pixels from the left edge of the first column; the later click at 60 pixels
    // is in the same cell but beside the box.
    const QPoint box(c.left() + 8, c.center().y());
    click(vp(), box);
    EXPECT_TRUE(lv->ItemChecked(2));
    click(vp(), QPoint(c.left() + 60, c.center().y()));
    EXPECT_TRUE(lv->ItemChecked(2)) << "a click beside the box leaves it";
    // From here every change is refused: a click on the box leaves row 2 checked, and the member
    // call below cannot check row 3 either.
    QObject::connect(lv.get(), &cListView::ItemChanging, [](int, bool& cancel) { cancel = true; });
    click(vp(), box);
    EXPECT_TRUE(lv->ItemChecked(2));
    lv->ItemChecked(3, true);
    EXPECT_FALSE(lv->ItemChecked(3));
}

// ---------------------------------------------------------------- colour table

TEST_F(ListTest, ColoursFollowInsertedRowsAndAddedColumns) {
    // A list of its own, so that row and column counts start from nothing. A colour of -1 means
    // that the row has no colour of its own; its cells then read as white, 0xFFFFFF, and black, 0.
    cListView l;
    l.Create(top.get(), LVS_REPORT, 0, 0, 300, 200);
    l.AddColumn(0, "A", 50);
    l.AddColumn(1, "B", 50);
    ASSERT_EQ(l.AddItem("a", -1, 0, 0, 0, RGB(1, 2, 3), RGB(4, 5, 6)), 0);
    ASSERT_EQ(l.AddItem("b"), 1);
    EXPECT_EQ(l.ItemBackColor(1), -1);
    EXPECT_EQ(l.ItemForeColor(1), -1);
    EXPECT_EQ(l.SubItemBackColor(1, 0), 0xFFFFFF);
    EXPECT_EQ(l.SubItemForeColor(1, 1), 0);
    EXPECT_EQ(l.SubItemBackColor(0, 1), RGB(1, 2, 3));

    // Marks one cell of row 0, then puts a row before it: the mark has to be found in row 1 and
    // the new row 0 has to be plain.
    l.SubItemForeColor(0, 1, kEditableColor);
    ASSERT_EQ(l.AddItem("mid", 0), 0);
    // The text members take the column first and the row second, while the colour members take the
    // row first. This reads column 0 of row 1.
    EXPECT_EQ(l.ItemText(0, 1), "a");
    EXPECT_EQ(l.SubItemForeColor(1, 1), kEditableColor) << "colours move with their rows";
    EXPECT_EQ(l.ItemBackColor(1), RGB(1, 2, 3));
    EXPECT_EQ(l.SubItemForeColor(0, 1), 0);

    // The column goes in between A and B. Row 1 was added with colours, so its new cell takes
    // them; row 2 was added with -1, so its new cell is white and black. The marked cell moves
    // from column 1 to column 2.
    ASSERT_EQ(l.AddColumn(1, "new", 40), 1);
    EXPECT_EQ(l.SubItemBackColor(1, 1), RGB(1, 2, 3)) << "a new column takes the row's base colours";
    EXPECT_EQ(l.SubItemForeColor(1, 1), RGB(4, 5, 6));
    EXPECT_EQ(l.SubItemBackColor(2, 1), 0xFFFFFF) << "-1 base colours become white and black";
    EXPECT_EQ(l.SubItemForeColor(2, 1), 0);
    EXPECT_EQ(l.SubItemForeColor(1, 2), kEditableColor) << "the old column moved right";
    EXPECT_EQ(l.ItemText(2, 1), "") << "texts move with their column too";

    // Takes the new column out again, which brings the marked cell back to column 1.
    ASSERT_TRUE(l.RemoveColumn(1));
    EXPECT_EQ(l.SubItemForeColor(1, 1), kEditableColor);

    // Setting the row's colour to -1 leaves the cells as they are, but setting a real colour
    // overwrites every cell of the row, the marked one included.
    l.ItemBackColor(1, -1);
    EXPECT_EQ(l.ItemBackColor(1), -1);
    EXPECT_EQ(l.SubItemBackColor(1, 0), RGB(1, 2, 3)) << "-1 changes only the base colour";
    l.ItemForeColor(1, RGB(9, 9, 9));
    EXPECT_EQ(l.SubItemForeColor(1, 0), RGB(9, 9, 9));
    EXPECT_EQ(l.SubItemForeColor(1, 1), RGB(9, 9, 9));

    ASSERT_TRUE(l.RemoveItem(0));
    EXPECT_EQ(l.ItemText(0, 0), "a");
    EXPECT_EQ(l.SubItemForeColor(0, 1), RGB(9, 9, 9));

    EXPECT_EQ(l.AddItem("end", 99), 2) << "an index past the end appends";
    EXPECT_EQ(l.ItemBackColor(2), -1);

    // There are three rows and two columns at this point. The accepted indexes run from -1 to 2
    // for rows and from -1 to 1 for columns, so 3 and -2, and column 2, are the first ones
    // outside.
    EXPECT_THROW(l.SubItemForeColor(3, 0), std::out_of_range);
    EXPECT_THROW(l.SubItemForeColor(-2, 0), std::out_of_range);
    EXPECT_THROW(l.SubItemForeColor(0, 2), std::out_of_range);
    EXPECT_THROW(l.SubItemBackColor(0, -2, 5), std::out_of_range);
    EXPECT_NO_THROW(l.SubItemForeColor(-1, -1)) << "the spare row and the base column";

    // Clear takes the rows and their colours but leaves both columns, so the next row starts white
    // and black in each of them.
    l.Clear();
    EXPECT_EQ(l.count(), 0);
    l.AddItem("z");
    EXPECT_EQ(l.SubItemForeColor(0, 1), 0);
    EXPECT_EQ(l.SubItemBackColor(0, 1), 0xFFFFFF);
    EXPECT_EQ(l.ColumnsCount(), 2);
}

// A range of sub-items coloured at once: only those cells, only that colour of each, cells of
// one pair and of different pairs alike; a range reaching past the columns changes nothing. The
// same in a list that keeps its pairs in a table and in one that has more than a table indexes.
TEST_F(ListTest, ARangeOfSubItemsTakesOneColourAndNothingElse) {
    for (const int others : {0, 70000}) {
        SCOPED_TRACE(others);
        cListView l;
        l.Create(top.get(), LVS_REPORT, 0, 0, 300, 200);
        for (int c = 0; c < 5; ++c)
            l.AddColumn(c, "C", 40);
        {
            // The batch closes at the end of this block, so the rows below are added outside it.
            // Row i gets i as background and 0x100000 + i as text colour, which makes every pair
            // different.
            ListAppend batch(l);
            for (int i = 0; i < others; ++i) // a new pair every row
                l.AddItem(QString(), -1, 0, 0, 0, i, 0x100000 + i);
        }
        // Two rows at the end of the list are the ones under test. Columns 0 to 3 get a different
        // pair each; column 4 keeps the default black on white.
        for (int r = 0; r < 2; ++r) {
            l.AddItem("x");
            for (int c = 0; c < 4; ++c) {
                l.SubItemForeColor(others + r, c, RGB(r, c, 1));
                l.SubItemBackColor(others + r, c, RGB(r, c, 2));
            }
        }
        // Flattens both rows into one vector: the cell in row r and column c is entry r * 5 + c,
        // with the text colour first and the background second.
        const auto colours = [&] {
            std::vector<std::pair<int, int>> all;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 5; ++c)
                    all.emplace_back(l.SubItemForeColor(others + r, c), l.SubItemBackColor(others + r, c));
            return all;
        };
        auto want = colours();
        // Both ends of the range belong to it: columns 1 to 2 are entries 1 and 2 of the expected
        // colours.
        l.SubItemsBackColor(others, 1, 2, RGB(50, 50, 50));
        want[1].second = want[2].second = RGB(50, 50, 50);
        EXPECT_EQ(colours(), want);
        // The whole second row, entries 5 to 9. Only the text colour of each pair may change, and
        // the backgrounds still differ from cell to cell.
        l.SubItemsForeColor(others + 1, 0, 4, RGB(60, 60, 60));
        for (size_t i = 5; i < 10; ++i)
            want[i].first = RGB(60, 60, 60);
        EXPECT_EQ(colours(), want);
        l.SubItemsBackColor(others + 1, 1, 4, RGB(61, 61, 61)); // all of one text colour now
        for (size_t i = 6; i < 10; ++i)
            want[i].second = RGB(61, 61, 61);
        EXPECT_EQ(colours(), want);
        // After the step before, columns 1 to 4 share one pair. Recolouring columns 1 to 3 must
        // leave column 4, entry 9, as it was; a list that changed the shared pair itself would
        // colour it too.
        l.SubItemsForeColor(others + 1, 1, 3, RGB(62, 62, 62)); // cells of one pair
        for (size_t i = 6; i < 9; ++i)
            want[i].first = RGB(62, 62, 62);
        EXPECT_EQ(colours(), want);
        // A first column after the last one is an empty range and no error.
        l.SubItemsForeColor(others + 1, 2, 1, RGB(70, 70, 70)); // an empty range
        EXPECT_EQ(colours(), want);
        // Column 5 is one past the last, the row others + 2 is one past the end, and -2 is below
        // the spare index -1. The first of these ranges starts on valid columns, so the comparison
        // after it shows that none of them was coloured before the throw.
        EXPECT_THROW(l.SubItemsBackColor(others, 2, 5, RGB(80, 80, 80)), std::out_of_range);
        EXPECT_THROW(l.SubItemsForeColor(others + 2, 0, 1, RGB(80, 80, 80)), std::out_of_range);
        EXPECT_THROW(l.SubItemsForeColor(others, -2, 1, RGB(80, 80, 80)), std::out_of_range);
        EXPECT_EQ(colours(), want);
        if (others > 0) {
            EXPECT_EQ(l.ItemBackColor(others - 1), others - 1) << "the other rows keep theirs";
            EXPECT_EQ(l.SubItemForeColor(others - 1, 4), 0x100000 + others - 1);
        }
    }
}

// Cells given their text colour with the row are coloured as when it is given after the row
// is added, cell by cell; with the pairs in a palette and with the palette full.
TEST_F(ListTest, CellsColouredWithTheRowAreAsColouredAfterIt) {
    struct Case {
        // One bit for each column, the lowest for column 0: 0b11010 stands for columns 1, 3 and 4.
        quint32 cells;
        // The place is -1 to append, otherwise it counts from the first row after the filler rows.
        // The three colours are the row's background, the row's text colour and the text colour of
        // the marked cells.
        int at, back, fore, cellFore;
    };
    const Case cases[] = {
        {0, -1, RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)},
        {0b1, -1, RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3)},
        {0b11010, -1, -1, -1, RGB(3, 3, 3)},
        {0b10101, 0, RGB(4, 4, 4), RGB(5, 5, 5), RGB(5, 5, 5)}, // the row's own colour
        {0b01110, 1, RGB(6, 6, 6), -1, RGB(7, 7, 7)},
        {0b11111, -1, -1, RGB(8, 8, 8), -1},
    };
    for (const int others : {0, 70000}) {
        SCOPED_TRACE(others);
        // Both lists get the same rows in the same order. One is given the cell colours in the
        // call that adds the row, the other one cell at a time afterwards; the second serves as
        // the expectation for the first.
        cListView given, after;
        for (cListView* l : {&given, &after}) {
            l->Create(top.get(), LVS_REPORT, 0, 0, 300, 200);
            for (int c = 0; c < 5; ++c)
                l->AddColumn(c, "C", 40);
            ListAppend batch(*l);
            for (int i = 0; i < others; ++i) // a new pair every row
                l->AddItem(QString(), -1, 0, 0, 0, i, 0x100000 + i);
        }
        // Three texts for five columns, so marks on columns 3 and 4 colour cells that were given
        // no text.
        const QByteArrayView texts[] = {"a", "b", "c"};
        for (const Case& k : cases) {
            SCOPED_TRACE(k.cells);
            const int at = k.at < 0 ? -1 : others + k.at;
            given.AddItemUtf8(texts, at, 0, 0, 0, k.back, k.fore, k.cells, k.cellFore);
            const int r = after.AddItemUtf8(texts, at, 0, 0, 0, k.back, k.fore);
            for (int s = 0; s < 5; ++s)
                if (k.cells >> s & 1u)
                    after.SubItemForeColor(r, s, k.cellFore);
        }
        ASSERT_EQ(given.count(), after.count());
        // Starts two rows before the end of the filler, so that a row added in front does not
        // disturb the rows before it unnoticed. Without filler it starts at 0.
        for (int r = std::max(0, others - 2); r < given.count(); ++r) {
            EXPECT_EQ(given.ItemForeColor(r), after.ItemForeColor(r)) << r;
            EXPECT_EQ(given.ItemBackColor(r), after.ItemBackColor(r)) << r;
            for (int s = 0; s < 5; ++s) {
                EXPECT_EQ(given.SubItemForeColor(r, s), after.SubItemForeColor(r, s)) << r << ' ' << s;
                EXPECT_EQ(given.SubItemBackColor(r, s), after.SubItemBackColor(r, s)) << r << ' ' << s;
            }
        }
        // Bit 5 marks column 5, and the last column is 4. The count is compared afterwards because
        // the refused call must not leave a row behind.
        const int rows = given.count();
        EXPECT_THROW(given.AddItemUtf8(texts, -1, 0, 0, 0, -1, -1, 1u << 5, 0), std::out_of_range)
            << "a cell past the columns";
        EXPECT_EQ(given.count(), rows);
    }
}

// The list keeps the colour pairs in use once each; a list with more distinct pairs than that
// table can index keeps them all the same, and follows rows and columns as before.
TEST_F(ListTest, ColoursStayExactPastAnyNumberOfDistinctPairs) {
    cListView l;
    l.Create(top.get(), LVS_REPORT, 0, 0, 300, 200);
    l.AddColumn(0, "A", 50);
    l.AddColumn(1, "B", 50);
    constexpr int kRows = 70000; // a new pair every row
    {
        ListAppend batch(l);
        for (int i = 0; i < kRows; ++i)
            l.AddItem(QString::number(i), -1, 0, 0, 0, i, 0x100000 + i);
    }
    // One cell out of line with its row, to be followed through the removal and the new column
    // below.
    l.SubItemForeColor(5, 1, kEditableColor);
    // Expects the colours with which the row of the given value was filled. Column 1's text colour
    // is passed separately because the marked row differs there. A failed ASSERT leaves only this
    // lambda, and the test goes on with its next line.
    auto check = [&](int row, int value, int col1Fore, const char* when) {
        ASSERT_EQ(l.ItemBackColor(row), value) << when << " row " << row;
        ASSERT_EQ(l.ItemForeColor(row), 0x100000 + value) << when << " row " << row;
        ASSERT_EQ(l.SubItemBackColor(row, 0), value) << when << " row " << row;
        ASSERT_EQ(l.SubItemForeColor(row, 1), col1Fore) << when << " row " << row;
    };
    // Every seventh row is read, 10000 of them. Row 5 is not among them, so its marked cell does
    // not break the plain expectation; it gets a check of its own.
    for (int i = 0; i < kRows; i += 7)
        check(i, i, 0x100000 + i, "filled");
    check(5, 5, kEditableColor, "filled");
    check(kRows - 1, kRows - 1, 0x100000 + kRows - 1, "filled");

    // With row 0 gone, the row filled with value 5 is found at index 4, and the last one at kRows
    // - 2 still has value kRows - 1.
    ASSERT_TRUE(l.RemoveItem(0));
    check(4, 5, kEditableColor, "row removed");
    ASSERT_EQ(l.AddColumn(1, "new", 40), 1);
    EXPECT_EQ(l.SubItemBackColor(4, 1), 5) << "a new column takes the row's base colours";
    // Column 1 is now the new column, which holds the row's own colours, so this check of the last
    // row covers the added cells as well. The marked cell has moved to column 2.
    check(kRows - 2, kRows - 1, 0x100000 + kRows - 1, "column added");
    EXPECT_EQ(l.SubItemForeColor(4, 2), kEditableColor);

    // Clear leaves the three columns, which is why column 2 can be read for the single new row.
    l.Clear();
    l.AddItem("z", -1, 0, 0, 0, RGB(1, 2, 3), -1);
    EXPECT_EQ(l.SubItemBackColor(0, 2), RGB(1, 2, 3));
    EXPECT_EQ(l.SubItemForeColor(0, 2), 0);
    EXPECT_EQ(l.ItemForeColor(0), -1);
}

// A list refilled after Clear takes up colour pairs of the previous fill again after new ones: each
// cell still reads back the pair it was given.
TEST_F(ListTest, ColoursAreExactInEveryRefillAfterClear) {
    cListView l;
    l.Create(top.get(), LVS_REPORT, 0, 0, 300, 200);
    l.AddColumn(0, "A", 50);
    l.AddColumn(1, "B", 50);
    // For {7, 10, 9} the row is background 7 with text 10, and column 1 ends up as 7 with 9. The
    // next fill opens with the pair 7 and 9 as a row's own colours, so a pair last used for one
    // cell comes back right after the Clear.
    struct Cell {
        int back, fore, editFore; // the row's pair, then column 1's fore colour
    };
    // the next fill begins with the pair the last one ended with, between new pairs
    const std::vector<std::vector<Cell>> fills = {
        {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {7, 10, 9}},
        {{7, 9, 20}, {7, 9, 21}, {7, 9, 22}, {7, 9, 23}, {7, 9, 24}, {7, 9, 25}, {7, 9, 26}, {4, 5, 6}},
        {{4, 6, 30}, {4, 6, 31}, {1, 2, 3}, {7, 9, 22}, {4, 6, 32}, {4, 6, 33}, {4, 6, 34}},
    };
    for (size_t f = 0; f < fills.size(); ++f) {
        // The first Clear meets an empty list; the later ones drop the rows of the fill before.
        l.Clear();
        {
            // Closes before the colours are read, so they are checked with the fill complete.
            // Inside the batch AddItem already returns the row's final index, which the cell
            // colour needs.
            ListAppend batch(l);
            for (size_t i = 0; i < fills[f].size(); ++i) {
                const Cell& c = fills[f][i];
                const int row = l.AddItem(QString::number(i), -1, 0, 0, 0, c.back, c.fore);
                l.SubItemForeColor(row, 1, c.editFore);
            }
        }
        for (size_t i = 0; i < fills[f].size(); ++i) {
            const Cell& c = fills[f][i];
            const int row = int(i);
            EXPECT_EQ(l.SubItemBackColor(row, 0), c.back) << "fill " << f << " row " << i;
            EXPECT_EQ(l.SubItemForeColor(row, 0), c.fore) << "fill " << f << " row " << i;
            EXPECT_EQ(l.SubItemBackColor(row, 1), c.back) << "fill " << f << " row " << i;
            EXPECT_EQ(l.SubItemForeColor(row, 1), c.editFore) << "fill " << f << " row " << i;
        }
    }
}

TEST_F(ListTest, CellsArePaintedInTheirColours) {
    lv->ItemBackColor(2, RGB(10, 200, 30));
    lv->SubItemBackColor(3, 2, RGB(250, 10, 10));
    lv->ItemSelected(0, false);
    QApplication::processEvents();
    const QImage img = vp()->grab().toImage();
    // Samples 6 pixels from the right edge and 3 below the top of a cell, where the short,
    // left-aligned texts do not reach, so that the pixel is background.
    auto pixel = [&](int item, int sub) {
        const QRect r = lv->SubItemRect(item, sub);
        return img.pixelColor(r.right() - 6, r.top() + 3);
    };
    // The row's colour reaches column 1, the single cell's colour shows in its own column, and the
    // cell beside it stays white.
    EXPECT_EQ(pixel(2, 1), QColor(10, 200, 30));
    EXPECT_EQ(pixel(3, 2), QColor(250, 10, 10));
    EXPECT_EQ(pixel(3, 1), QColor(255, 255, 255));
}

// The list paints its viewport's background itself, only where no row's cells go: in every state
// the window looks as it does with Qt's background painted under the whole list first.
TEST_F(ListTest, TheListLooksAsWithQtsOwnBackgroundUnderIt) {
    QTreeView* view = lv->hWnd();
    // The window as painted, on an image that shows (magenta) what nothing painted; with
    // `qtsBackground`, the viewport's background painted by Qt, as a widget that does not paint its own.
    auto render = [&](bool qtsBackground) {
        // The attribute is put back after the render, so that comparing does not change how the
        // list paints in the steps that follow.
        const bool own = vp()->testAttribute(Qt::WA_OpaquePaintEvent);
        if (qtsBackground)
            vp()->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QImage img(top->size(), QImage::Format_ARGB32_Premultiplied);
        // Magenta is used by none of the states below, so a place that nothing painted stands out
        // instead of showing a plausible colour.
        img.fill(Qt::magenta);
        top->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        vp()->setAttribute(Qt::WA_OpaquePaintEvent, own);
        return img;
    };
    auto more = [&](int rows) {
        for (int i = 0; i < rows; ++i) {
            const int row = lv->AddItem(QString("row %1").arg(i));
            lv->ItemText(3, row, QString("%1").arg(i * 7));
        }
    };
    struct Step {
        const char* state;
        std::function<void()> make;
    };
    // The states build on each other: hidden columns, scroll positions, palettes and added rows
    // stay until a later step changes them. The step without columns comes last because nothing is
    // left to show after it.
    const Step steps[] = {
        {"rows above the bottom, columns short of the right", [] {}},
        {"a viewport that leaves its background to the window", [&] {
             vp()->setAutoFillBackground(false);
             QApplication::processEvents(); // painted once
         }},
        {"and fills it again", [&] {
             vp()->setAutoFillBackground(true);
             view->setPalette(QPalette(QColor(90, 160, 60)));
         }},
        {"a row selected and the focus on it", [&] {
             lv->ItemSelected(2, true);
             lv->SetFocus();
         }},
        {"a hidden and a zero-wide column", [&] {
             view->header()->hideSection(1);
             lv->columnWidth(2, 0);
         }},
        {"more rows than fit, scrolled into the middle", [&] {
             more(300);
             view->verticalScrollBar()->setValue(120);
         }},
        {"scrolled to the last rows", [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); }},
        {"columns wider than the list, scrolled right", [&] {
             view->header()->showSection(1);
             // Four columns of 260 make 1040 pixels in a window of 640, so there is something to
             // scroll sideways. The layout has to run before the scroll bar knows its new maximum.
             for (int c = 0; c < 4; ++c)
                 lv->ColumnPixels(c, 260);
             QApplication::processEvents();
             view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2 + 7);
         }},
        {"another base colour", [&] {
             QPalette pal = view->palette();
             pal.setColor(QPalette::Base, QColor(200, 230, 250));
             view->setPalette(pal);
             lv->ColumnPixels(3, 40);
         }},
        {"a patterned base", [&] {
             QPalette pal = view->palette();
             QLinearGradient g(0, 0, 300, 200);
             g.setColorAt(0, Qt::yellow);
             g.setColorAt(1, Qt::darkCyan);
             pal.setBrush(QPalette::Base, g);
             view->setPalette(pal);
         }},
        {"a style sheet's background", [&] {
             view->setStyleSheet("QTreeView { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 white, "
                                 "stop:1 #FFAA00); }");
         }},
        {"a style sheet's colour", [&] { view->setStyleSheet("QTreeView { background-color: #FFEEDD; }"); }},
        {"the style sheet gone", [&] { view->setStyleSheet(QString()); }},
        {"scrolled past the rows' end", [&] {
             // Goes from the last row down to row 3, so that a removal does not shift the rows
             // still to be removed; rows 0 to 2 are left.
             for (int i = lv->count() - 1; i >= 3; --i)
                 lv->RemoveItem(i);
         }},
        {"no rows", [&] { lv->Clear(); }},
        {"no columns", [&] {
             while (lv->ColumnsCount() > 0)
                 lv->RemoveColumn(0);
         }},
    };
    // Remembers whether the list painted its own background in at least one step. If it did not,
    // both renders would go the same way and their comparison would prove nothing.
    bool tookIt = false;
    for (const Step& s : steps) {
        s.make();
        QApplication::processEvents();
        tookIt = tookIt || vp()->testAttribute(Qt::WA_OpaquePaintEvent);
        const QImage underQt = render(true);
        // Two images with the same hole would compare equal, so the bottom right corner of the
        // viewport is also checked to have been painted at all.
        EXPECT_FALSE(underQt.pixelColor(vp()->mapTo(top.get(), QPoint(vp()->width() - 2, vp()->height() - 2)))
                     == QColor(Qt::magenta))
            << s.state;
        EXPECT_TRUE(render(false) == underQt) << s.state;
    }
    EXPECT_TRUE(tookIt);
}

TEST_F(ListTest, ScrollBarsLookAsTheyPaintThemselves) {
    QTreeView* view = lv->hWnd();
    QScrollBar* bar = view->verticalScrollBar();
    // The painter hangs on the scroll bar as a child object and as an event filter. The test needs
    // it for its count of paints and to take it off the bar.
    auto* bands = bar->findChild<ScrollBarBands*>();
    ASSERT_NE(bands, nullptr);
    // A bar set on its own, across and thick, with the list's painter.
    QWidget strip;
    strip.resize(700, 140);
    auto* across = new QScrollBar(Qt::Horizontal, &strip);
    // Much thicker than a list's own bar and lying across, so that the bands are also tried at a
    // size and in a direction the list itself does not give them.
    across->setGeometry(0, 10, 700, 120);
    across->setRange(0, 300);
    auto* acrossBands = new ScrollBarBands(across);
    // The bar as painted, and as it paints itself (no bands), on images of both kinds.
    auto shots = [](QScrollBar* b, ScrollBarBands* f, bool own) {
        if (own)
            b->removeEventFilter(f);
        std::vector<QImage> r;
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            QImage img(b->size(), format);
            img.fill(Qt::magenta);
            b->render(&img);
            r.push_back(img);
        }
        if (own)
            b->installEventFilter(f);
        return r;
    };
    auto more = [&](int rows) {
        for (int i = 0; i < rows; ++i)
            lv->AddItem(QString("row %1").arg(i));
    };
    // Asks the bar's current style where a part lies, so the point stays on the slider or the
    // arrow whatever the size, value or style of the step.
    auto middleOf = [](QScrollBar* b, QStyle::SubControl part) {
        QStyleOptionSlider opt;
        ScrollBarOption(b, &opt);
        return b->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, b).center();
    };
    // A widget does not take ownership of a style set on it, so the window is made its parent and
    // deletes it.
    QStyle* fusion = QStyleFactory::create("Fusion");
    ASSERT_NE(fusion, nullptr);
    fusion->setParent(top.get());
    // Kept so that the last step can set the style the bar started with.
    QStyle* own = bar->style();
    struct Step {
        const char* state;
        std::function<void()> make;
        bool banded; // the bands paint it
    };
    // Each state starts from the one before, and the last field says whether the bands are
    // expected to paint it. They are expected to step aside for a hovered or pressed bar, a
    // translucent button colour, a very short bar and a style sheet, and to take over again once
    // that is gone.
    const Step steps[] = {
        {"a few rows over a screen", [&] { more(20); }, true},
        {"scrolled to the middle", [&] { bar->setValue(bar->maximum() / 2); }, true},
        {"many rows, a short slider", [&] { more(3000); }, true},
        {"scrolled to the last rows", [&] { bar->setValue(bar->maximum()); }, true},
        {"a tall list", [&] {
             top->resize(640, 1300);
             lv->Move(0, 0, 640, 1300);
         },
         true},
        {"the slider in a band's seam", [&] { bar->setValue(bar->maximum() * 3 / 7); }, true},
        {"under the mouse, its slider", [&] { lvinput::move(bar, middleOf(bar, QStyle::SC_ScrollBarSlider)); },
         false},
        {"under the mouse, its arrow", [&] { lvinput::move(bar, middleOf(bar, QStyle::SC_ScrollBarSubLine)); },
         false},
        {"the slider pressed", [&] { lvinput::press(bar, middleOf(bar, QStyle::SC_ScrollBarSlider)); }, false},
        {"released outside", [&] {
             // Leaves the bar with the button down, releases over the rows and moves once more
             // without a button. After that the bar is neither pressed nor under the mouse, which
             // the expected banded paint needs.
             lvinput::move(vp(), QPoint(20, 20), Qt::LeftButton);
             lvinput::release(vp(), QPoint(20, 20));
             lvinput::move(vp(), QPoint(30, 30));
         },
         true},
        {"disabled", [&] { view->setEnabled(false); }, true},
        {"enabled in a dark palette", [&] {
             view->setEnabled(true);
             QPalette pal(QColor(40, 40, 48), QColor(20, 20, 24));
             view->setPalette(pal);
         },
         true},
        {"a light button colour", [&] {
             QPalette pal = view->palette();
             pal.setColor(QPalette::Button, QColor(250, 240, 200));
             pal.setColor(QPalette::Window, QColor(230, 250, 230));
             pal.setColor(QPalette::WindowText, QColor(120, 0, 0));
             view->setPalette(pal);
         },
         true},
        {"a see-through button colour", [&] {
             QPalette pal = view->palette();
             // The fourth number is the alpha: 120 of 255 lets what lies below show through.
             pal.setColor(QPalette::Button, QColor(250, 240, 200, 120));
             view->setPalette(pal);
         },
         false},
        {"right to left", [&] {
             // Makes the button colour opaque again before the direction changes, so that only the
             // new layout is tried here.
             QPalette pal = view->palette();
             pal.setColor(QPalette::Button, QColor(250, 240, 200));
             view->setPalette(pal);
             view->setLayoutDirection(Qt::RightToLeft);
         },
         true},
        {"left to right again", [&] { view->setLayoutDirection(Qt::LeftToRight); }, true},
        {"a short list", [&] {
             lv->Move(0, 0, 640, 60);
         },
         false},
        {"a list of a middle height", [&] { lv->Move(0, 0, 640, 170); }, true},
        {"a style sheet", [&] {
             // Goes back to a full height first; the refusal expected here then comes from the
             // style sheet and not from a short bar.
             lv->Move(0, 0, 640, 400);
             view->setStyleSheet("QScrollBar { background: #DDEEFF; }");
         },
         false},
        {"the style sheet gone", [&] { view->setStyleSheet(QString()); }, true},
        {"a style of its own", [&] { bar->setStyle(fusion); }, true},
        {"the application's style again", [&] { bar->setStyle(own); }, true},
    };
    for (const Step& s : steps) {
        s.make();
        for (int k = 0; k < 3; ++k) // the layout, then the bar shown
            QApplication::processEvents();
        // A bar that is not shown would make the comparison below meaningless, for example if a
        // step left all rows fitting.
        ASSERT_TRUE(bar->isVisible()) << s.state;
        // The count tells which way the bar was painted. Equal images alone would not, because a
        // bar that always painted itself would pass too. One call renders more than once, so only
        // a rise is looked for and not a number.
        const int before = bands->BandedPaints();
        const auto painted = shots(bar, bands, false);
        EXPECT_EQ(bands->BandedPaints() > before, s.banded) << s.state;
        EXPECT_TRUE(painted == shots(bar, bands, true)) << s.state;
    }
    // Both ends of the range and its middle, so the slider touches each arrow once and stands free
    // once.
    for (int value : {0, 150, 300}) {
        across->setValue(value);
        const int before = acrossBands->BandedPaints();
        const auto painted = shots(across, acrossBands, false);
        EXPECT_GT(acrossBands->BandedPaints(), before);
        EXPECT_TRUE(painted == shots(across, acrossBands, true)) << value;
    }
}

// ---------------------------------------------------------------- columns

TEST_F(ListTest, HiddenColumnsTakeNoPointerAndKeepTheirText) {
    // A width of 0 hides the column. Column 0 covers x 0 to 119, so x 125, which was in column 1,
    // is now 5 pixels into column 2.
    lv->columnWidth(1, 0);
    EXPECT_EQ(lv->columnWidth(1), 0);
    EXPECT_EQ(lv->ColumnText(1), "C1");
    recordAll();
    move(vp(), QPoint(125, cell(2, 0).y()));
    EXPECT_EQ(only("NewCell"), Lines{"NewCell 2 2 0 -1"}) << "x 125 lies in column 2 once column 1 is hidden";
    int item = 0, sub = 0;
    // Asked directly, without a pointer event, the same point has to give the same cell.
    lv->GetItemFromPos(125, cell(2, 0).y(), item, sub);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(sub, 2);
    // The hidden cell still has a rectangle, but one without width.
    EXPECT_EQ(lv->SubItemRect(2, 1).width(), 0);
}

TEST_F(ListTest, ColumnImagesAndSortIcons) {
    // The shared lists have to exist before the list is given one; the picture numbers below are
    // indexes into it.
    mImageList::CreateSharedImageLists();
    lv->ImageList(LVSIL_SMALL, Ctl().hImageList);
    EXPECT_EQ(lv->ColumnImage(1), 0) << "counted from 1; no image shown";
    lv->ColumnImage(1, 10);
    EXPECT_EQ(lv->ColumnImage(1), 10);

    QHeaderView* h = lv->HeaderhWnd();
    // Counts the dark pixels in a strip 20 wide that ends 2 pixels before the right edge of a
    // column head. The title stands away from it, so a rise after the call is the arrow.
    auto inkAtRightOf = [&](int col) {
        const QImage img = h->grab().toImage();
        const int right = h->sectionViewportPosition(col) + h->sectionSize(col);
        int ink = 0;
        for (int x = right - 22; x < right - 2; ++x)
            for (int y = 0; y < img.height(); ++y)
                ink += qGray(img.pixel(x, y)) < 160;
        return ink;
    };
    const int before = inkAtRightOf(2);
    // ColumnIcon counts columns from 0 and ColumnImage from 1, so the picture shown on column 2 is
    // read back as ColumnImage(3).
    lv->ColumnIcon(2, 24);
    EXPECT_GT(inkAtRightOf(2), before + 10) << "the arrow is drawn at the right of the head";
    EXPECT_EQ(lv->ColumnIcon(2), 24);
    EXPECT_EQ(lv->ColumnIcon(3), 24) << "every head from 1 holds the index, shown or not";
    EXPECT_EQ(lv->ColumnImage(3), 24) << "column 2 shows it";
    EXPECT_EQ(lv->ColumnImage(4), 0) << "column 3 does not";
    EXPECT_EQ(lv->ColumnImage(1), 10) << "head 0 is not touched";

    // Only one head shows the arrow: moving it to column 0 makes ColumnImage(3) read 0 again.
    lv->ColumnIcon(0, 25);
    EXPECT_EQ(lv->ColumnImage(3), 0);
    EXPECT_EQ(lv->ColumnIcon(1), 25);
    lv->HeaderhWnd()->viewport()->repaint();
}

TEST_F(ListTest, TextsAreNotCutWhenReadBack) {
    const QString longText(300, QChar(u'Ж'));
    lv->ItemText(2, 1, longText);
    EXPECT_EQ(lv->ItemText(2, 1), longText);
    lv->ColumnText(1, longText);
    EXPECT_EQ(lv->ColumnText(1), longText);
    // Here the row comes first, so this is the same cell as ItemText(2, 1) above.
    EXPECT_EQ(lv->SubItemCaption(1, 2), longText);
}

// Every way of changing texts, rows and columns, in random order against a plain table of the
// same changes: texts longer and shorter than before, out of column order, in rows added before
// others, long enough to need their own room, with characters the list keeps in one byte and
// others, and enough changes for the list to repack its texts.
TEST_F(ListTest, TextsFollowEveryChangeOfCellsRowsAndColumns) {
    // The fixed seed makes every run take the same steps, so the step number in a failure message
    // leads to the same change again.
    std::mt19937 rnd(20261215);
    // Gives 0 to n - 1. n must not be 0, which is why the branches below test for rows before they
    // pick one.
    auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    // A fifth of the texts are empty, one in a thousand has 40000 characters or a little more, and
    // the rest have 1 to 12.
    auto someText = [&]() {
        const int kind = pick(1000);
        if (kind < 200)
            return QString();
        if (kind == 999)
            return QString(40000 + pick(100), QChar(u'Ю'));
        // Mostly Latin and Russian letters; now and then a character kept only as UTF-16, at the
        // edges of the Russian letters or outside the basic plane.
        static const QString kOdd =
            QString::fromUtf8("ЁёЏѐЂ№é€±°Ω—") + QChar(0xA0) + QChar(0x7F) + QString::fromUcs4(U"\U0001F600");
        QString t;
        for (int i = 1 + pick(12); i > 0; --i) {
            const int k = pick(100);
            // Out of 100, 47 are Latin letters, 47 Russian and 6 from the odd ones. Taking a
            // single unit from the odd string can pick one half of the emoji's surrogate pair,
            // which the list has to give back unchanged when it came in as UTF-16.
            t += k < 47 ? QString(QChar(u'a' + pick(26))) : k < 94 ? QString(QChar(u'А' + pick(64))) : kOdd.mid(pick(int(kOdd.size())), 1);
        }
        return t;
    };
    // The expected table, rows first and then columns, the other way round from ItemText. It
    // starts from what the list holds after SetUp.
    std::vector<std::vector<QString>> want(size_t(lv->count()));
    int cols = lv->ColumnsCount();
    for (size_t r = 0; r < want.size(); ++r)
        for (int c = 0; c < cols; ++c)
            want[r].push_back(lv->ItemText(c, int(r)));

    // Compares the sizes before the cells, so that a lost row shows up as such. A failed ASSERT
    // ends the comparison but not the loop that called it.
    auto checkAll = [&](int step) {
        ASSERT_EQ(lv->count(), int(want.size())) << "step " << step;
        ASSERT_EQ(lv->ColumnsCount(), cols) << "step " << step;
        for (size_t r = 0; r < want.size(); ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(lv->ItemText(c, int(r)), want[r][size_t(c)]) << "step " << step << " row " << r << " col " << c;
    };
    for (int step = 0; step < 20000; ++step) {
        // A branch whose second condition fails passes its step on to the next one that fits. With
        // 400 rows, op 700 removes a row instead of adding one; in an empty list, op 100 adds a
        // row instead of changing a text. This keeps the list between its limits without wasted
        // steps.
        const int op = pick(1000);
        const int rows = int(want.size());
        if (op < 650 && rows > 0) {
            const int r = pick(rows), c = pick(cols);
            const QString t = someText();
            lv->ItemText(c, r, t);
            want[size_t(r)][size_t(c)] = t;
            // Reads the changed cell back at once. The complete comparison comes only every 250
            // steps, so this one names the step that went wrong.
            ASSERT_EQ(lv->ItemText(c, r), t) << "step " << step;
        } else if (op < 880 && rows < 400) {
            // Half of the rows are appended. For the others the place runs from 0 to the row
            // count, so the end is also reached by its index.
            const int at = pick(2) ? -1 : pick(rows + 1);
            std::vector<QString> row(static_cast<size_t>(cols));
            int r;
            if (pick(2)) {
                const QString t = someText();
                r = lv->AddItem(t, at);
                row[0] = t;
            } else {
                // The first cells at once, as strings or in UTF-8; texts past the last column are
                // not kept.
                std::vector<QString> texts(size_t(pick(cols + 2)));
                for (QString& t : texts)
                    t = someText();
                if (pick(2)) {
                    // The views only point into the strings, which have to stay alive and
                    // unchanged until the call returns.
                    const std::vector<QStringView> views(texts.begin(), texts.end());
                    r = lv->AddItem(std::span<const QStringView>(views), at);
                } else {
                    std::vector<QByteArray> bytes;
                    for (QString& t : texts) {
                        bytes.push_back(t.toUtf8());
                        t = QString::fromUtf8(bytes.back()); // a lone half of a pair has no UTF-8
                    }
                    // Made after the loop, when the byte arrays no longer move or change.
                    const std::vector<QByteArrayView> views(bytes.begin(), bytes.end());
                    r = lv->AddItemUtf8(views, at);
                }
                for (size_t c = 0; c < texts.size() && c < row.size(); ++c)
                    row[c] = texts[c];
            }
            // Uses the row the list returned and not the one asked for, since appending was asked
            // for with -1.
            want.insert(want.begin() + r, std::move(row));
        } else if (op < 990 && rows > 0) {
            const int r = pick(rows);
            lv->RemoveItem(r);
            want.erase(want.begin() + r);
        } else if (op < 994 && cols < 9) {
            const int at = pick(cols + 1);
            lv->AddColumn(at, QStringLiteral("N"), 40);
            for (auto& row : want)
                row.insert(row.begin() + at, QString());
            ++cols;
        } else if (op < 998 && cols > 1) {
            const int at = pick(cols);
            lv->RemoveColumn(at);
            for (auto& row : want)
                row.erase(row.begin() + at);
            --cols;
        } else if (op == 999) {
            // The columns stay after a Clear, so the column count of the model is not touched.
            lv->Clear();
            want.clear();
        }
        if (step % 250 == 0)
            checkAll(step);
    }
    checkAll(20000);
}

// Sub-items' pictures read back as set through any change of rows and columns: a table by position
// per row, -1 beyond it, moved with the columns (a picture at a removed column goes with it), none
// in a row added or after a clear.
TEST_F(ListTest, SubItemPicturesFollowEveryChangeOfRowsAndColumns) {
    std::mt19937 rnd(20261217);
    auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    struct Pictures {
        // Column 0 shows the item's own picture, which is kept apart from the table of the other
        // columns.
        int icon = -1;
        // Indexed by column, and only as long as the last picture set. Entry 0 takes part in the
        // shifts but is not read. From {-1, 5}, removing column 0 leaves {5}, hidden behind the
        // item's picture; a column added at 0 makes it {-1, 5} again and column 1 shows 5 once
        // more.
        std::vector<int> subs;
    };
    // the item's own picture is the one it was added with
    std::vector<Pictures> want(size_t(lv->count()));
    for (size_t r = 0; r < want.size(); ++r)
        want[r].icon = lv->SubItemIconIndex(int(r), 0);
    int cols = lv->ColumnsCount();
    auto checkAll = [&](int step) {
        ASSERT_EQ(lv->count(), int(want.size())) << "step " << step;
        // Reads one column past the last as well, where the answer has to be -1 and no error.
        for (size_t r = 0; r < want.size(); ++r)
            for (int c = 0; c <= cols; ++c) {
                const Pictures& p = want[r];
                const int expected = c == 0 ? p.icon : c < int(p.subs.size()) ? p.subs[size_t(c)] : -1;
                ASSERT_EQ(lv->SubItemIconIndex(int(r), c), expected) << "step " << step << " row " << r << " col " << c;
            }
    };
    for (int step = 0; step < 20000; ++step) {
        const int op = pick(1000);
        const int rows = int(want.size());
        if (op < 600 && rows > 0) {
            // mostly one or two sub-items of a row, now and then any
            const int r = pick(rows);
            // Three times out of four the column is drawn again from columns 1 and 2, so most
            // tables stay short and the growing of a table is tried often.
            int c = pick(cols);
            if (pick(4) && cols > 1)
                c = 1 + pick(std::min(2, cols - 1));
            // From -2 to 5: a negative value other than -1 also has to come back as it was set.
            const int image = pick(8) - 2;
            lv->SubItemIconIndex(r, c, image);
            Pictures& p = want[size_t(r)];
            if (c == 0) {
                p.icon = image;
            } else {
                // The gap up to the new entry is filled with -1, no picture: setting column 3 in
                // an empty table gives {-1, -1, -1, image}.
                if (c >= int(p.subs.size()))
                    p.subs.resize(size_t(c) + 1, -1);
                p.subs[size_t(c)] = image;
            }
        } else if (op < 850 && rows < 200) {
            const int at = pick(2) ? -1 : pick(rows + 1);
            const int r = lv->AddItem(QStringLiteral("row"), at);
            // The item's picture is taken from the list because AddItem was not told one; what is
            // tested is that it then stays with its row.
            want.insert(want.begin() + r, Pictures{lv->SubItemIconIndex(r, 0), {}});
        } else if (op < 960 && rows > 0) {
            const int r = pick(rows);
            lv->RemoveItem(r);
            want.erase(want.begin() + r);
        } else if (op < 978 && cols < 9) {
            const int at = pick(cols + 1);
            lv->AddColumn(at, QStringLiteral("N"), 40);
            // A table that ends before the new column has nothing to shift and stays as short as
            // it was.
            for (Pictures& p : want)
                if (int(p.subs.size()) > at)
                    p.subs.insert(p.subs.begin() + at, -1);
            ++cols;
        } else if (op < 996 && cols > 1) {
            const int at = pick(cols);
            lv->RemoveColumn(at);
            for (Pictures& p : want)
                if (int(p.subs.size()) > at)
                    p.subs.erase(p.subs.begin() + at);
            --cols;
        } else if (op >= 996) {
            lv->Clear();
            want.clear();
        }
        if (step % 100 == 0)
            checkAll(step);
    }
    checkAll(20000);
}

// Rows handed over in UTF-8 read back as the same rows handed over as QString::fromUtf8 of their
// bytes: characters kept in a byte and others, bytes that are no UTF-8, empty cells, more texts than
// columns; and a row so added takes later texts of its cells like any other.
TEST_F(ListTest, Utf8RowsReadBackAsTheirStrings) {
    // The array with a zero byte is given its length; built from the literal alone it would end
    // after the first letter.
    const QByteArray texts[] = {
        "plain ASCII text, long enough for eight at a time",
        "Кронштейн Ёё ёлка",
        "abcdefgЖ", // the first letter past an ASCII run of eight
        "µ ± ° « » § № – — … € ™ Ω",
        "U ≤ 5 В",
        "emoji \xF0\x9F\x98\x80 ok",
        "",
        QByteArray("a\0b", 3),
        "\xFF\xFE bad",
        "\xC0\x80 overlong",
        "\xE0\x80\x80 overlong",
        "\xED\xA0\x80 surrogate",
        "cut \xD0",
        "cut \xE2\x80",
        "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя",
        "Ѐ Ђ Џ ѐ ђ џ Ѣ ѣ", // Cyrillic letters beside the Russian ones
        "лист\xD0\x41 \xD1\xC0 \xD1", // a lead byte without its second
        "яя\xD1\x90я",
    };
    const int n = int(std::size(texts));
    auto readBack = [&](int row) {
        std::vector<QString> out;
        for (int c = 0; c < lv->ColumnsCount(); ++c)
            out.push_back(lv->ItemText(c, row));
        return out;
    };
    // Adds the row twice, as strings and as UTF-8, and compares the two. Each cell is then
    // compared with its own string too, since two rows that were wrong in the same way would still
    // be equal.
    auto compare = [&](std::span<const QByteArrayView> row, const std::string& what) {
        std::vector<QString> strings;
        for (const QByteArrayView t : row)
            strings.push_back(QString::fromUtf8(t));
        const std::vector<QStringView> views(strings.begin(), strings.end());
        const int a = lv->AddItem(std::span<const QStringView>(views));
        const int b = lv->AddItemUtf8(row);
        ASSERT_EQ(b, a + 1) << what;
        EXPECT_EQ(readBack(b), readBack(a)) << what;
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(lv->ItemText(int(c), b), c < strings.size() ? strings[c] : QString()) << what << " column " << c;
    };
    for (int i = 0; i < n; ++i) {
        const QByteArrayView one[] = {texts[i]};
        compare(one, "alone " + std::to_string(i));
        // among others, then empty cells at the end, then more texts than columns
        const QByteArrayView row[] = {texts[(i + 1) % n], texts[i], texts[(i + 3) % n], texts[(i + 5) % n]};
        compare(row, "second " + std::to_string(i));
        // A view without data and a view of an empty string both have to give an empty cell.
        const QByteArrayView trailing[] = {texts[i], QByteArrayView(), QByteArrayView("")};
        compare(trailing, "trailing " + std::to_string(i));
        // Six texts for four columns: the last two have to disappear without running into the next
        // row.
        const QByteArrayView more[] = {texts[i], texts[i], texts[i], texts[i], texts[(i + 2) % n], texts[i]};
        compare(more, "more " + std::to_string(i));
    }
    // a row just added takes a cell's text in place, and the texts beside it stay
    const QByteArrayView row[] = {texts[1], texts[0]};
    const int r = lv->AddItemUtf8(row);
    // Column 2 is set before column 1, so the later text goes in before one already there, and its
    // character is a different kind from the ASCII text it replaces.
    lv->ItemText(2, r, QStringLiteral("ещё"));
    lv->ItemText(1, r, QStringLiteral("≥"));
    // A row added after those changes has to leave them alone and must not pick up any of the
    // changed texts itself.
    const int next = lv->AddItemUtf8(row);
    EXPECT_EQ(readBack(r), (std::vector<QString>{QString::fromUtf8(texts[1]), QStringLiteral("≥"), QStringLiteral("ещё"), QString()}));
    EXPECT_EQ(readBack(next), (std::vector<QString>{QString::fromUtf8(texts[1]), QString::fromUtf8(texts[0]), QString(), QString()}));
    // in a fill that reaches the view at once
    lv->BeginAppend();
    for (int i = 0; i < 200; ++i) {
        const QByteArrayView cells[] = {texts[i % n], texts[(i * 7) % n]};
        lv->AddItemUtf8(cells);
    }
    lv->EndAppend();
    const int last = lv->count() - 1;
    // For i = 199 and 18 texts the indexes are 199 % 18 = 1 and 1393 % 18 = 7, so the last row
    // ends with the text that holds a zero byte.
    EXPECT_EQ(lv->ItemText(0, last), QString::fromUtf8(texts[199 % n]));
    EXPECT_EQ(lv->ItemText(1, last), QString::fromUtf8(texts[(199 * 7) % n]));
}

// ---------------------------------------------------------------- messages and lifetime

TEST_F(ListTest, PasteCompIsRaisedOncePerMessage) {
    recordAll();
    // The list is found both from the view and from its viewport, and either way the signal comes
    // once. The window around it is no list, so the call returns false and nothing is raised.
    EXPECT_TRUE(SendPasteComp(lv->hWnd()));
    EXPECT_EQ(take(), Lines{"PasteComp"});
    EXPECT_TRUE(SendPasteComp(lv->Viewport()));
    EXPECT_EQ(take(), Lines{"PasteComp"});
    EXPECT_FALSE(SendPasteComp(top.get()));
    EXPECT_EQ(take(), Lines{});

    EXPECT_EQ(ListViewOfWidget(vp()), lv.get());
    EXPECT_EQ(ListViewOfWidget(lv->hWnd()), lv.get());
    // The widget around the view does not count as the list, and a null widget is answered with
    // null.
    EXPECT_EQ(ListViewOfWidget(lv->hWnd_Parent()), nullptr);
    EXPECT_EQ(ListViewOfWidget(nullptr), nullptr);
}

TEST_F(ListTest, ClearReportsAllItemsThenEachItem) {
    cListView l;
    l.Create(top.get(), LVS_REPORT, 0, 0, 200, 100);
    l.AddColumn(0, "A", 50);
    for (int i = 0; i < 3; ++i)
        l.AddItem(QString::number(i));
    Lines events;
    // Puts the count into the line as the handler sees it: at that moment all 3 rows are still
    // there. The single items follow from the last to the first.
    QObject::connect(&l, &cListView::DeleteAllItems, [&]() { events.push_back("all " + std::to_string(l.count())); });
    QObject::connect(&l, &cListView::DeleteItem, [&](int i) { events.push_back("item " + std::to_string(i)); });
    l.Clear();
    EXPECT_EQ(events, (Lines{"all 3", "item 2", "item 1", "item 0"}));
    EXPECT_EQ(l.count(), 0);
}

TEST_F(ListTest, ScrollEventsCarryTheRequestAndIgnoreTheHandlersFlag) {
    // Enough rows that the list has something to scroll; the events are run so that the bar has
    // its range before it is moved.
    for (int i = 0; i < 200; ++i)
        lv->AddItem(QString("row %1").arg(i));
    QApplication::processEvents();
    Lines events;
    QObject::connect(lv.get(), &cListView::VScroll, [&](int pos, int& flag) {
        events.push_back(std::to_string(pos) + " " + std::to_string(flag));
        // Asks for a jump to the end. If the list followed it, the bar would not stand at 1 after
        // the single step.
        flag = SB_BOTTOM;
    });
    QScrollBar* bar = lv->hWnd()->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 1) << "a changed flag has no effect";
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The second number is the request: 1 for a line down and 3 for a page down. The first one is
    // 0 in both, even though the bar already stood at 1 when the page was asked for.
    EXPECT_EQ(events, (Lines{"0 1", "0 3"}));
    EXPECT_EQ(lv->TopItem(), bar->value());
}

TEST_F(ListTest, DestroyIsHarmlessTwiceAndAfterTheWindowIsGone) {
    // The second call finds nothing left to destroy. After it the list reports no window and no
    // rows, and AddItem answers -1 instead of adding.
    lv->Destroy();
    lv->Destroy();
    EXPECT_EQ(lv->hWnd(), nullptr);
    EXPECT_EQ(lv->count(), 0);
    EXPECT_EQ(lv->AddItem("x"), -1);

    cListView l;
    l.Create(top.get(), LVS_REPORT, 0, 0, 200, 100);
    l.AddColumn(0, "A", 50);
    l.AddItem("a");
    // The list object lives on the stack and outlives its widgets, so it has to notice that they
    // are gone. TearDown later resets an already empty pointer.
    top.reset(); // the window takes the list's widgets with it
    EXPECT_EQ(l.hWnd(), nullptr);
    EXPECT_EQ(l.count(), 0);
    // Members act on no window and answer nothing.
    l.SetSelectedItem(0);
    l.SelectAll();
    EXPECT_EQ(l.SelectedItem(), -1);
    EXPECT_EQ(l.ItemNext(-1, LVNI_FOCUSED), -1);
    EXPECT_TRUE(l.SubItemRect(0, 0).isNull());
    EXPECT_EQ(l.TopItem(), 0);
    l.ColumnIcon(1, 24);
    l.EnsureVisible(0);
    l.RedrawItem(0);
    l.Clear();
    // The checked indexes still throw here, because a list without rows has no row 0.
    EXPECT_THROW(l.SubItemForeColor(0, 0), std::out_of_range);
    l.Destroy();
}

TEST_F(ListTest, HeaderClickAndInsertAndInfoTipEvents) {
    Lines events;
    QObject::connect(lv.get(), &cListView::ColumnClick, [&](int c) { events.push_back("column " + std::to_string(c)); });
    QObject::connect(lv.get(), &cListView::ItemInsert, [&](int i) { events.push_back("insert " + std::to_string(i)); });
    QObject::connect(lv.get(), &cListView::GetInfoTip, [&](int i, QString& text) {
        events.push_back("tip " + std::to_string(i) + " " + str(text));
        // The handler may replace the text. The line was written before that, so it shows what the
        // list offered: the text of row 1.
        text = "changed";
    });
    QHeaderView* h = lv->HeaderhWnd();
    click(h->viewport(), QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
    // Goes in at row 3, below the row whose tip is asked for, so row 1 is still "bravo".
    lv->AddItem("new", 3);

    QHelpEvent noTips(QEvent::ToolTip, cell(1, 0), vp()->mapToGlobal(cell(1, 0)));
    QApplication::sendEvent(vp(), &noTips); // without the info-tip style nothing is asked
    lv->InfoTips(true);
    // A fresh event with the same position; the only difference from the first is that info tips
    // are now on.
    QHelpEvent tip(QEvent::ToolTip, cell(1, 0), vp()->mapToGlobal(cell(1, 0)));
    QApplication::sendEvent(vp(), &tip);
    EXPECT_EQ(events, (Lines{"column 2", "insert 3", "tip 1 bravo"}));
}

TEST_F(ListTest, DeleteTypesNoCharacter) {
    recordAll();
    // The key comes with the character 0x7F, yet no KeyPress may follow. All lines beginning with
    // "Key" are compared, so an extra one would show.
    keyClick(vp(), Qt::Key_Delete, {}, QString(QChar(0x7f)));
    EXPECT_EQ(only("Key"), (Lines{"KeyDown 46 0", "KeyUp 46 0"}));
}

TEST_F(ListTest, MoveKeepsTheStripsAboveAndBelow) {
    // The strips are cut out of the height given to Move: 200 - 20 - 16 leaves 164 for the list,
    // which starts at y = 20.
    lv->SetOffsetTop(20);
    lv->SetBotZone(16);
    lv->Move(10, 5, 300, 200);
    EXPECT_EQ(lv->hWnd_Parent()->geometry(), QRect(10, 5, 300, 200));
    EXPECT_EQ(lv->hWnd()->geometry(), QRect(0, 20, 300, 164));
    lv->Move(0, 0, 0, 0);
    EXPECT_EQ(lv->hWnd_Parent()->geometry(), QRect(0, 0, 300, 200)) << "0 keeps the current size";
    // Negative strips make the list larger than the widget around it: one pixel more above and one
    // below turn 200 into 202, starting at -1.
    lv->SetOffsetTop(-1);
    lv->SetBotZone(-1);
    lv->Move(0, 0, 300, 200);
    EXPECT_EQ(lv->hWnd()->geometry(), QRect(0, -1, 300, 202));
}

TEST_F(ListTest, LabelEditReportsBothEndsAndHonoursCancel) {
    Lines events;
    // Read when the edit ends and not when the handler is connected, so the test can switch it
    // between two edits.
    bool refuse = false;
    QObject::connect(lv.get(), &cListView::LabelStartEdit,
                     [&](int i, bool&, qint64) { events.push_back("start " + std::to_string(i)); });
    QObject::connect(lv.get(), &cListView::LabelEndEdit, [&](int i, QString& text, bool& cancel, qint64) {
        events.push_back("end " + std::to_string(i) + " " + str(text));
        cancel = refuse;
    });
    lv->StartEdit(2);
    ASSERT_NE(lv->hWnd_Edit(), nullptr);
    lv->hWnd_Edit()->setText("new");
    keyClick(vp(), Qt::Key_Return, {}, "\r");
    EXPECT_EQ(lv->ItemCaption(2), "new");

    refuse = true;
    // The edit itself runs as before; only the end is refused, so the event still carries the
    // typed text while row 3 keeps "delta".
    lv->StartEdit(3);
    lv->hWnd_Edit()->setText("refused");
    keyClick(vp(), Qt::Key_Return, {}, "\r");
    EXPECT_EQ(lv->ItemCaption(3), "delta");

    // Escape also raises the end event, but with an empty text, which gives the line "end 4 " with
    // nothing after the space. The typed text is not reported.
    lv->StartEdit(4);
    lv->hWnd_Edit()->setText("typed");
    keyClick(vp(), Qt::Key_Escape, {}, "\x1b");
    EXPECT_EQ(lv->ItemCaption(4), "echo");
    EXPECT_EQ(events, (Lines{"start 2", "end 2 new", "start 3", "end 3 refused", "start 4", "end 4 "}));
}

TEST_F(ListTest, KeysTypedIntoAnEditorOverTheListAreNotTheLists) {
    // Sits on the viewport as a child, so its key events could pass up to the list. The viewport
    // deletes it along with itself.
    auto* editor = new QLineEdit(lv->Viewport());
    editor->setGeometry(lv->SubItemRect(1, 2));
    editor->show();
    editor->setFocus();
    QApplication::processEvents();
    recordAll();
    keyClick(editor, Qt::Key_Return, {}, "\r");
    keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(only("Key"), Lines{});
}

TEST_F(ListTest, RectanglesAndHitTestsAgree) {
    for (int item : {0, 3, 7})
        for (int sub : {0, 2, 3}) {
            int l = 0, t = 0, r = 0, b = 0;
            ASSERT_TRUE(lv->GetSubItemRect(item, sub, LVIR_BOUNDS, l, t, r, b));
            EXPECT_EQ(r - l, 120);
            // Starts from -2, which is neither a row nor the -1 for no hit, so a call that left
            // them unset would be noticed.
            int hi = -2, hs = -2;
            lv->GetItemFromPos((l + r) / 2, (t + b) / 2, hi, hs);
            EXPECT_EQ(hi, item);
            EXPECT_EQ(hs, sub);
            EXPECT_EQ(lv->HitTest((l + r) / 2, (t + b) / 2), item);
        }
    int l, t, r, b;
    // Row 8 is one past the last of the eight rows.
    EXPECT_FALSE(lv->GetSubItemRect(8, 0, LVIR_BOUNDS, l, t, r, b));
    EXPECT_EQ(lv->HitTest(belowRows().x(), belowRows().y()), -1);
}

TEST_F(ListTest, EnsureVisibleScrollsOnlyAsFarAsNeeded) {
    for (int i = 0; i < 300; ++i)
        lv->AddItem(QString("row %1").arg(i));
    lv->EnsureVisible(250);
    const int page = lv->ItemCountPerPage();
    // Coming from above, row 250 stops as the last full row of the page: with 20 rows to a page
    // the top row would be 231.
    EXPECT_EQ(lv->TopItem(), 250 - page + 1);
    // Coming from below it stops as the first row. Row 105 is then already in view, so the list
    // does not move again.
    lv->EnsureVisible(100);
    EXPECT_EQ(lv->TopItem(), 100);
    lv->EnsureVisible(105);
    EXPECT_EQ(lv->TopItem(), 100);
}

TEST_F(ListTest, PerListStateStartsEmpty) {
    // Never given a window: these values belong to the list object and can be read and set without
    // one.
    cListView l;
    EXPECT_EQ(l.CurrDataType(), 0);
    EXPECT_EQ(l.CurrSpcID(), 0);
    EXPECT_EQ(l.CurrSpcPN(), "");
    EXPECT_EQ(l.ColIndPN(), 0);
    EXPECT_FALSE(l.PossibleEdit());
    l.CurrDataType(40);
    l.ColIndKN(7);
    EXPECT_EQ(l.CurrDataType(), 40);
    EXPECT_EQ(l.ColIndKN(), 7);
}

// ---------------------------------------------------------------- image lists

TEST(ImageLists, SharedListsHoldTheProgramsPictures) {
    // An earlier test may have left lists behind; dropping both makes the counts below those of a
    // fresh creation.
    mImageList::DestroyImageList(Ctl().hImageList);
    mImageList::DestroyImageList(Ctl().hImageListLarge);
    mImageList::CreateSharedImageLists();
    ASSERT_NE(Ctl().hImageList, nullptr);
    ASSERT_EQ(Ctl().hImageList->Count(), 30);
    EXPECT_EQ(Ctl().hImageList->ImageSize(), QSize(16, 16));
    std::vector<QImage> images;
    for (int i = 0; i < 30; ++i) {
        const QPixmap& pm = Ctl().hImageList->Pixmap(i);
        ASSERT_FALSE(pm.isNull()) << i;
        images.push_back(pm.toImage());
    }
    // Compares each picture with every later one, 435 pairs, so that two indexes cannot show the
    // same picture unnoticed.
    for (int i = 0; i < 30; ++i)
        for (int j = i + 1; j < 30; ++j)
            EXPECT_NE(images[size_t(i)], images[size_t(j)]) << "images " << i << " and " << j;
    // An index past the end gives an empty pixmap and no error.
    EXPECT_TRUE(Ctl().hImageList->Pixmap(30).isNull());
    EXPECT_TRUE(Ctl().hImageList->Pixmap(100).isNull()) << "100 is the 'no picture' index";

    ASSERT_NE(Ctl().hImageListLarge, nullptr);
    EXPECT_EQ(Ctl().hImageListLarge->Count(), 2);
    EXPECT_EQ(Ctl().hImageListLarge->ImageSize(), QSize(32, 32));
    EXPECT_FALSE(mImageList::DragCopyCursor().pixmap().isNull());
    EXPECT_EQ(mImageList::NoDropCursor().shape(), Qt::ForbiddenCursor);
    EXPECT_TRUE(mImageList::LoadProgramIcon(131).isNull());
    // Neither an icon without a picture nor a missing list can take an entry; both answer with -1.
    EXPECT_EQ(mImageList::AddIcon(Ctl().hImageList, QIcon()), -1);
    EXPECT_EQ(mImageList::AddIcon(nullptr, mImageList::LoadProgramIcon(101)), -1);
}

TEST_F(ListTest, DestroyingAnImageListLeavesItsListsWithoutPictures) {
    mImageList::CreateSharedImageLists();
    lv->ImageList(LVSIL_SMALL, Ctl().hImageList);
    lv->ItemIconIndex(0, 3);
    lv->SubItemIconIndex(1, 2, mImageList::IconRequiredCell);
    EXPECT_EQ(lv->SubItemIconIndex(1, 2), 23);
    // Paints once with the pictures in place, so that the same cells are painted again below after
    // the pictures are gone.
    vp()->repaint();
    // The shared pointer is cleared by the call itself, and the list no longer refers to the
    // pictures. The rows still hold their picture numbers, so the repaint after it has to cope
    // with numbers that have no list.
    mImageList::DestroyImageList(Ctl().hImageList);
    EXPECT_EQ(Ctl().hImageList, nullptr);
    EXPECT_EQ(lv->ImageList(LVSIL_SMALL), nullptr);
    vp()->repaint();
    lv->Destroy(); // never takes a shared list with it
    // The lists are shared by the whole program, so they are made again for the tests that run
    // after this one.
    mImageList::CreateSharedImageLists();
    EXPECT_NE(Ctl().hImageList, nullptr);
}

// Rows appended in a batch reach the view as one insertion when the batch ends; any other change,
// or an index asked for a new row (a selection), hands the view the rows so far first, so the view
// and the list never disagree.
TEST_F(ListTest, AppendedRowsReachTheViewAtOnceAndWheneverAskedFor) {
    ListModel* m = lv->Model();
    // First and last row of each insertion the view is told of, in order. It shows both when the
    // rows were handed over and how many went together.
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(m, &QAbstractItemModel::rowsInserted, m,
                     [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });
    {
        ListAppend outer(*lv);
        for (int i = 0; i < 3; ++i) {
            ListAppend inner(*lv); // nested batches end with the outer one
            const int r = lv->AddItem(QString("new%1").arg(i));
            lv->ItemText(2, r, QString("x%1").arg(i));
        }
        // The list itself counts the three new rows at once, 8 + 3, while the view's model still
        // stands at 8.
        EXPECT_EQ(lv->count(), 11);
        EXPECT_EQ(m->rowCount(), 8) << "the view has not been told yet";
        EXPECT_EQ(lv->ItemText(2, 10), "x2");
        EXPECT_TRUE(inserted.empty());

        lv->ItemSelected(9, true); // needs the view's index of a new row
        EXPECT_EQ(m->rowCount(), 11);
        EXPECT_TRUE(lv->hWnd()->selectionModel()->isRowSelected(9, QModelIndex()));

        // "tail" waits as row 11. Inserting at row 2 first hands it over and then reports the new
        // row, which makes 13. After the removal the view has 12, and "last" waits again until the
        // outer batch ends.
        lv->AddItem("tail");
        lv->AddItem("middle", 2); // not at the end: told at once, after the rows before it
        EXPECT_EQ(m->rowCount(), 13);
        lv->RemoveItem(0);
        lv->AddItem("last");
        EXPECT_EQ(m->rowCount(), 12);
    }
    EXPECT_EQ(m->rowCount(), 13);
    EXPECT_EQ(lv->count(), 13);
    // Rows 8 to 10 with the selection, 11 before the insertion in the middle, 2 for that
    // insertion, and 12 when the batch closes.
    const std::vector<std::pair<int, int>> want{{8, 10}, {11, 11}, {2, 2}, {12, 12}};
    EXPECT_EQ(inserted, want);
    EXPECT_EQ(lv->ItemText(0, 1), "middle");
    EXPECT_EQ(lv->ItemText(0, 12), "last");
    // Row 9 was selected; the row put in at 2 made it 10 and the removal of row 0 made it 9 again,
    // still "new1".
    EXPECT_EQ(lv->GetSelectedItem(), 9) << "the selected row moved with the insertion and the removal";
    EXPECT_EQ(lv->ItemText(0, 9), "new1");

    // An empty batch tells nothing; a cleared list in a batch is told at once.
    inserted.clear();
    { ListAppend none(*lv); }
    EXPECT_TRUE(inserted.empty());
    {
        ListAppend b(*lv);
        lv->AddItem("a");
        // Row "a" goes with the others and must not reach the view later. Only "b", added after
        // the Clear, is handed over at the end of the batch.
        lv->Clear();
        EXPECT_EQ(m->rowCount(), 0);
        lv->AddItem("b");
        EXPECT_EQ(m->rowCount(), 0);
    }
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(lv->ItemText(0, 0), "b");
}
