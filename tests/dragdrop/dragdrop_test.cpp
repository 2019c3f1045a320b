// Drag and drop between windows: which list takes a drop, the cursors, and that only a release with
// Ctrl held delivers the paste message.

#include "common/TestSession.h"
#include "controls/cListView.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mDragDrop.h"
#include "startup/SpcTypes.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One list on a window of its own, with a count of the paste messages it raised. Members are
// destroyed in reverse order, so the list goes before the window it was created in.
struct Live {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<cListView> lv;
    int pastes = 0;
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ses().hCurDefault = QCursor(Qt::ArrowCursor);
        Ses().hCurNoDrop = QCursor(Qt::ForbiddenCursor);
        Ses().hCurDragCopy = QCursor(Qt::DragCopyCursor);
        Ses().hCurCurrent = Ses().hCurDefault;
        Ses().UserRights = 0x200;
        // The drag flags and the drop state belong to the program, not to the fixture. They are
        // put back before and after a test, or a drag left by one test would decide the next.
        mDragDrop::CancelDrag();
        mDragDrop::State() = mDragDrop::DropState();
    }
    void TearDown() override
    {
        // The registry was given plain pointers to lists this fixture owns, so they are taken out
        // before the vector frees them. Lists made with live = false were not added, yet Remove is
        // called for their keys too.
        for (auto& l : lists)
            Ctl().colLV.Remove(ObjectKey(l->lv->hWnd()));
        mDragDrop::CancelDrag();
        mDragDrop::State() = mDragDrop::DropState();
    }
    // Builds a list of the given data type and keeps it until the fixture ends. With live = false
    // it stays out of the registry, and a drop on it must then be refused.
    Live& list(int dataType, bool live = true)
    {
        auto l = std::make_unique<Live>();
        l->window = std::make_unique<QWidget>();
        l->lv = std::make_unique<cListView>();
        l->lv->Create(l->window.get(), LVS_REPORT, 0, 0, 300, 200);
        l->lv->CurrDataType(dataType);
        // The lambda keeps the address of the Live object, which does not change when its
        // unique_ptr moves into the vector or the vector grows. The returned reference stays valid
        // for the same reason.
        Live* raw = l.get();
        QObject::connect(l->lv.get(), &cListView::PasteComp, [raw] { ++raw->pastes; });
        if (live)
            Ctl().colLV.Add(ObjectKey(l->lv->hWnd()), l->lv.get());
        lists.push_back(std::move(l));
        return *lists.back();
    }
    void dragFromList(int componentType)
    {
        Ses().CopyComp = ComponentInfo();
        Ses().CopyComp.ComponentType = componentType;
        Ses().DragFromList = true;
    }
    TestSession session;
    std::vector<std::unique_ptr<Live>> lists;
};

TEST(DropRule, ListKindsAndComponents)
{
    struct Case {
        int dataType, componentType, rights;
        bool accepts;
    };
    // Type 1 takes component 3 with rights 0x200 but not with 0x1FF, which has the nine lower bits
    // set and lacks that one. Types 7 and 65 accept their components with rights 0, and the
    // refused rows with 0x200 show that the right does not help a wrong pair.
    const Case cases[] = {
        {7, 5, 0, true},       {7, 2, 0x200, false}, {1, 3, 0x200, true}, {1, 3, 0x1FF, false},
        {65, 2, 0, true},      {65, 1, 0, true},     {65, 5, 0x200, false}, {2, 2, 0x200, false},
        {0, 2, 0x200, false},  {9, 5, 0x200, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mDragDrop::ListAccepts(c.dataType, c.componentType, c.rights), c.accepts)
            << c.dataType << " " << c.componentType << " " << c.rights;
}

TEST_F(DragDrop, DropWithCtrlRaisesPasteOnTheTargetOnly)
{
    Live& spec = list(1);
    Live& other = list(7);
    dragFromList(2);
    // The viewport is passed here, while other tests pass the list widget. Both must lead to the
    // same list, and MouseUp returns the very widget given.
    mDragDrop::UnderWindow(spec.lv->hWnd()->viewport());
    EXPECT_TRUE(mDragDrop::State().Allowed);
    EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::ForbiddenCursor); // no Ctrl yet
    mDragDrop::KeyDown(17);
    EXPECT_TRUE(Ses().CtrlDown);
    EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::DragCopyCursor);
    EXPECT_EQ(mDragDrop::MouseUp(), spec.lv->hWnd()->viewport());
    EXPECT_EQ(spec.pastes, 1);
    EXPECT_EQ(other.pastes, 0);
    EXPECT_FALSE(Ses().DragFromList);
    EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::ArrowCursor);
}

TEST_F(DragDrop, WithoutCtrlTheDragEndsWithNoDrop)
{
    Live& spec = list(1);
    dragFromList(2);
    mDragDrop::KeyDown(17);
    // Ctrl is already down when the mouse reaches the list, so the drop is allowed until KeyUp.
    // The release decides by the key's state at that moment.
    mDragDrop::UnderWindow(spec.lv->hWnd());
    mDragDrop::KeyUp(17);
    EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(mDragDrop::MouseUp(), nullptr);
    EXPECT_EQ(spec.pastes, 0);
    EXPECT_FALSE(mDragDrop::State().Allowed);
}

TEST_F(DragDrop, RefusingListsGetNothingEvenWithCtrl)
{
    Live& composition = list(7);
    Live& classes = list(2);
    Live& notLive = list(1, false);
    dragFromList(2); // an own part is no material
    Ses().CtrlDown = true;
    // The two registered lists are refused by their type, the last one because it is not
    // registered. It is also the window under the mouse when MouseUp runs.
    for (Live* l : {&composition, &classes, &notLive}) {
        mDragDrop::UnderWindow(l->lv->hWnd());
        EXPECT_FALSE(mDragDrop::State().Allowed);
        EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::ForbiddenCursor);
    }
    EXPECT_EQ(mDragDrop::MouseUp(), nullptr);
    EXPECT_EQ(composition.pastes + classes.pastes + notLive.pastes, 0);
}

TEST_F(DragDrop, TheTargetIsTheLastListUnderTheMouse)
{
    Live& spec = list(1);
    Live& analogs = list(65);
    dragFromList(1);
    Ses().CtrlDown = true;
    mDragDrop::UnderWindow(spec.lv->hWnd());
    mDragDrop::UnderWindow(analogs.lv->hWnd());
    EXPECT_EQ(mDragDrop::MouseUp(), analogs.lv->hWnd());
    EXPECT_EQ(spec.pastes, 0);
    EXPECT_EQ(analogs.pastes, 1);
}

TEST_F(DragDrop, CatalogueRowGoesBackOnlyToItsOwnList)
{
    Live& source = list(20);
    // Both lists have the same data type, so the source handle alone makes the difference between
    // them.
    Live& other = list(20);
    Ses().RefBookDrag = true;
    Ses().hwndDragSource = source.lv->hWnd();
    Ses().CtrlDown = true;
    mDragDrop::UnderWindow(other.lv->hWnd());
    EXPECT_FALSE(mDragDrop::State().Allowed);
    mDragDrop::UnderWindow(source.lv->hWnd());
    EXPECT_TRUE(mDragDrop::State().Allowed);
    EXPECT_EQ(Ses().hCurCurrent.shape(), Qt::DragCopyCursor);
    EXPECT_EQ(mDragDrop::MouseUp(), source.lv->hWnd());
    EXPECT_EQ(source.pastes, 1);
    EXPECT_EQ(other.pastes, 0);
    EXPECT_FALSE(Ses().RefBookDrag);
}

TEST_F(DragDrop, CancelDragBringsEveryStateBackToIdle)
{
    Live& spec = list(1);
    dragFromList(2);
    Ses().CtrlDown = true;
    mDragDrop::UnderWindow(spec.lv->hWnd());
    // Without an allowed drop at this point, the checks after CancelDrag would pass with nothing
    // cancelled.
    ASSERT_TRUE(mDragDrop::State().Allowed);
    mDragDrop::CancelDrag();
    EXPECT_FALSE(Ses().DragFromList);
    EXPECT_FALSE(mDragDrop::State().Allowed);
    EXPECT_EQ(mDragDrop::MouseUp(), nullptr);
    EXPECT_EQ(spec.pastes, 0);
}

} // namespace
