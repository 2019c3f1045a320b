// The calls of Svc(): all in place from the start, none replaced by the main window, and the lists'
// shared menu with no main window behind it a fault the program reports.
#include "MainFixture.h"

#include "controls/cListView.h"
#include "mainwindow/frmAssmList.h"
#include "startup/Services.h"

TEST(ProgramServices, EveryCallIsInPlaceAtStart)
{
    // Comparing with an empty list, rather than testing a flag, makes a failure print the names of
    // the calls left unset.
    EXPECT_EQ(UnsetServices(ProgramServices()), QStringList());
    // The test program started as the program does.
    EXPECT_EQ(UnsetServices(Svc()), QStringList());
}

TEST(ProgramServices, AnEmptyCallIsNamed)
{
    // The calls are cleared in a local copy, so Svc() keeps its own for the tests that follow. The
    // comparison is order-sensitive: PopupListMenu must be reported before D28HistoryReload.
    Services s = ProgramServices();
    s.PopupListMenu = nullptr;
    s.D28HistoryReload = nullptr;
    EXPECT_EQ(UnsetServices(s), (QStringList{Q("PopupListMenu"), Q("D28HistoryReload")}));
}

TEST_F(MainFixture, TheMainWindowReplacesNoCallAndIsReachedWhileLoaded)
{
    // Taken before the window exists, so the same list can be compared both while it is loaded and
    // after it is gone.
    const QStringList before = ServiceTargets(Svc());
    EXPECT_EQ(Svc().MainTree(), nullptr);
    EXPECT_EQ(Svc().MainTreeMode(), 0);
    frmMain* w = Open();
    EXPECT_EQ(ServiceTargets(Svc()), before);
    EXPECT_EQ(Svc().MainTree(), w->TV);
    EXPECT_EQ(Svc().MainTreeMode(), w->CurrTVmode());
    Svc().UncheckHistoryMenu(1);
    Svc().SetTaskPanelVisible(6, true);
    EXPECT_TRUE(w->StBarForm->PanelVisible(6));

    w->close();
    // Delivers pending deferred deletions now; processEvents() alone need not do so, and the
    // checks below expect the window to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ServiceTargets(Svc()), before);
    EXPECT_EQ(Svc().MainTree(), nullptr);
    EXPECT_EQ(Svc().MainTreeMode(), 0);
}

TEST_F(MainFixture, TheListMenuWithoutTheMainWindowIsAFault)
{
    cListView lv;
    // Faults are counted from this baseline, so earlier ones do not matter: each call without a
    // window adds one, and the call after Open() adds none.
    const int faults = ServiceFaults();
    Svc().PopupListMenu(lv);
    EXPECT_EQ(ServiceFaults(), faults + 1);
    Svc().ShowListContextMenu(lv, QPoint(10, 10));
    EXPECT_EQ(ServiceFaults(), faults + 2);

    frmMain* w = Open();
    Svc().ShowListContextMenu(*w->LV, QPoint(10, 10));
    EXPECT_EQ(ServiceFaults(), faults + 2);
    EXPECT_TRUE(w->ContexMenutLv->isVisible());
    w->ContexMenutLv->hide();
}

TEST_F(MainFixture, TheAssemblyListsItemFollowsItsWindow)
{
    frmMain* w = Open();
    w->MenuTools(8)->trigger();
    frmAssmList* list = frmAssmList::Loaded();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(w->MenuTools(8)->isChecked());
    list->close();
    // The pointer is still read after close(), so closing must hide the list without destroying it
    // at once.
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(w->MenuTools(8)->isChecked());
}
