// The frame of the main window: menus by rights, task panels of window slots, the dialog result
// convention, layout limits, and the closing order.

#include "MainFixture.h"

#include "controls/mSubclass.h"
#include "startup/DialogResult.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// A rights mask and the messaging switch with the state of the window they must lead to.
struct RightsCase {
    int mask;
    bool messaging;
    bool tools126;   // MenuTools(1), (2), (6) enabled
    bool tools3;     // "Обновить  ExtID" enabled
    bool tools4;     // "Показать ExtID" visible
    bool admin;      // MenuTools(11), (12) and "Администратор" visible
    bool technolog;  // "Технолог" visible
    bool hook;       // input tracker installed
};

class Rights : public MainFixture, public ::testing::WithParamInterface<RightsCase> {};

// Menus, list and input tracker take their state while the window loads, so each case opens a new
// window and only reads it.
TEST_P(Rights, MenusAndTrackerFollowTheMask)
{
    const RightsCase c = GetParam();
    frmMain* w = Open(c.mask, c.messaging);
    for (int i : {1, 2, 6})
        EXPECT_EQ(w->MenuTools(i)->isEnabled(), c.tools126) << i;
    EXPECT_EQ(w->MenuTools(3)->isEnabled(), c.tools3);
    EXPECT_EQ(w->MenuTools(4)->isVisible(), c.tools4);
    // Hidden for every mask in the table, even with all rights.
    EXPECT_FALSE(w->MenuTools(7)->isVisible());
    EXPECT_EQ(w->MenuTools(11)->isVisible(), c.admin);
    EXPECT_EQ(w->MenuTools(12)->isVisible(), c.admin);
    EXPECT_EQ(w->MenuAdmin->menuAction()->isVisible(), c.admin);
    EXPECT_EQ(w->mTechnolog->menuAction()->isVisible(), c.technolog);
    EXPECT_EQ(w->MenuHistory(6)->isVisible(), c.messaging);
    EXPECT_EQ(w->MenuHistory(7)->isVisible(), c.messaging);
    EXPECT_EQ(w->SH != nullptr, c.hook);
    EXPECT_EQ(bool(Ctl().hJournalHook), c.hook);
    // Bit 0x200 alone decides whether the list can be edited: 0x5749 contains it, 0x4500 and 0x24
    // do not.
    EXPECT_EQ(w->LV->PossibleEdit(), (c.mask & 0x200) != 0);
    // Captions as the user sees them.
    EXPECT_EQ(w->MenuTools(3)->text(), Q("Обновить  ExtID"));
    EXPECT_EQ(w->MenuUser(1)->text(), Q("Пользователи"));
}

// Among the masks, 0 is the only one without the tracker. 0x4500 and 0x5749 show "Технолог", as
// both contain the bits of 0x4500, while 0x24 has none of them. Only -1 brings the administrator's
// menus.
INSTANTIATE_TEST_SUITE_P(Masks, Rights,
                         ::testing::Values(RightsCase{0, false, false, false, false, false, false, false},
                                           RightsCase{0x4500, true, false, false, false, false, true, true},
                                           RightsCase{0x5749, true, true, false, false, false, true, true},
                                           RightsCase{0x24, true, false, false, true, false, false, true},
                                           RightsCase{-1, true, true, true, true, true, true, true}));

TEST_F(MainFixture, LoadingRegistersTheWindowAndItsList)
{
    frmMain* w = Open();
    EXPECT_TRUE(Ctl().colForms.Contains(w));
    // The list is registered under a key made from its widget, which is how code that knows only
    // the widget finds it.
    EXPECT_EQ(Ctl().colLV.Item(ObjectKey(w->hwndLV())), w->LV);
    EXPECT_EQ(Ses().TV.data(), w->TV);
    EXPECT_TRUE(HookFrm::IsHooked(w->hwndLV()));
    // In milliseconds, so once a minute.
    EXPECT_EQ(w->Timer1->interval(), 60000);
    EXPECT_TRUE(w->Timer1->isActive());
    // The panels exist with their captions from the start, but stay hidden until a window opens in
    // their slot.
    for (int p = 1; p <= 10; ++p)
        EXPECT_FALSE(w->StBarForm->PanelVisible(p)) << p;
    EXPECT_EQ(w->StBarForm->PanelText(2), Q("Классы"));
    EXPECT_EQ(w->StBarForm->PanelText(10), Q("Гр.Спец"));
    EXPECT_EQ(w->LV->ColumnsCount(), 14);
    EXPECT_EQ(w->LV->ColIndPN(), 6);
    EXPECT_EQ(w->LV->ColIndLink(), 11);
    // The start asks nothing when there is nothing to tell.
    EXPECT_TRUE(user->boxes().empty());
}

// Menu entry, window slot and task panel belong together: MenuRefBook(1) uses slot and panel 1,
// MenuChange(1) slot and panel 3. The test follows one window through opening, covering, raising,
// closing and reopening.
TEST_F(MainFixture, TaskPanelFollowsItsWindowAndBringsItToTheFront)
{
    frmMain* w = Open();
    w->MenuRefBook(1)->trigger();
    QWidget* comp = Ctl().FormHwnd[1].data();
    ASSERT_NE(comp, nullptr);
    EXPECT_TRUE(comp->isVisible());
    EXPECT_TRUE(w->MenuRefBook(1)->isChecked());
    EXPECT_TRUE(w->StBarForm->PanelVisible(1));

    // A second window covers it; the panel brings it back on release.
    w->MenuChange(1)->trigger();
    QWidget* d28 = Ctl().FormHwnd[3].data();
    ASSERT_NE(d28, nullptr);
    // Activating the second window and then the main one makes sure that the first is not in front
    // already, so the check after the release means something.
    input::showActive(d28);
    input::showActive(w);
    const QRect r = w->StBarForm->PanelRect(1);
    // Press and release are sent separately, because the sunken bevel and the pressed panel number
    // exist only between them.
    input::press(w->StBarForm, r.center());
    EXPECT_EQ(w->PressedTaskPanel(), 1);
    EXPECT_EQ(w->StBarForm->PanelBevel(1), StatusBar::sbrInset);
    input::release(w->StBarForm, r.center());
    EXPECT_EQ(w->PressedTaskPanel(), 0);
    EXPECT_EQ(w->StBarForm->PanelBevel(1), StatusBar::sbrRaised);
    // The change of the active window arrives through events, so they are processed before it is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), comp);

    // The close button only hides it: the slot stays, the check and the panel go.
    comp->close();
    QApplication::processEvents();
    EXPECT_FALSE(comp->isVisible());
    EXPECT_EQ(Ctl().FormHwnd[1].data(), comp);
    EXPECT_FALSE(w->MenuRefBook(1)->isChecked());
    EXPECT_FALSE(w->StBarForm->PanelVisible(1));
    EXPECT_TRUE(w->StBarForm->PanelVisible(3));

    // Opening it again uses the loaded window.
    w->MenuRefBook(1)->trigger();
    EXPECT_EQ(Ctl().FormHwnd[1].data(), comp);
    EXPECT_TRUE(w->StBarForm->PanelVisible(1));
}

// Calls the handlers directly, in states a real mouse could hardly produce: a release with no
// press before it, and a click on the panel of an empty slot.
TEST_F(MainFixture, ReleaseWithoutPressedPanelDoesNothing)
{
    frmMain* w = Open();
    w->StBarForm_MouseUp(1, 0, 5, 5);
    EXPECT_EQ(w->PressedTaskPanel(), 0);
    // A panel of a window that was never opened raises nothing and stays quiet.
    w->StBarForm_PanelClick(4);
    w->StBarForm_MouseUp(1, 0, 5, 5);
    EXPECT_EQ(w->StBarForm->PanelBevel(4), StatusBar::sbrRaised);
}

// Opens slot 2 and then slot 4 and closes the main window. Both windows must go in the reverse
// order, followed by the views, the registered objects, the hook and the database handles.
TEST_F(MainFixture, ClosingUnloadsEveryWindowLastOpenedFirstThenTheDatabase)
{
    frmMain* w = Open();
    w->MenuRefBook(2)->trigger();
    w->MenuChange(2)->trigger();
    QPointer<QWidget> first = Ctl().FormHwnd[2].data();
    QPointer<QWidget> second = Ctl().FormHwnd[4].data();
    ASSERT_TRUE(first && second);
    std::vector<QString> hidden;
    // Notes the title of each window as it is hidden, which gives the order of closing even though
    // the windows are gone by the time of the checks. Returning false lets the event go on to the
    // window.
    struct Spy : QObject {
        std::vector<QString>* out;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                out->push_back(static_cast<QWidget*>(o)->windowTitle().trimmed());
            return false;
        }
    } spy;
    spy.out = &hidden;
    first->installEventFilter(&spy);
    second->installEventFilter(&spy);
    QPointer<QWidget> tree = w->TV->hWnd();
    QPointer<QWidget> list = w->LV->hWnd();

    w->close();
    // The windows are deleted later, not inside close. Without this the pointers checked below
    // would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0], Q("Производители"));
    EXPECT_EQ(hidden[1], Q("Классы"));
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(main);
    EXPECT_FALSE(tree);
    EXPECT_FALSE(list);
    EXPECT_EQ(Ctl().colForms.Count(), 0);
    EXPECT_EQ(Ctl().colLV.Count(), 0);
    EXPECT_FALSE(Ses().TV);
    EXPECT_EQ(Ctl().hImageList, nullptr);
    EXPECT_FALSE(Ctl().hJournalHook);
    EXPECT_FALSE(Ses().DB);
    EXPECT_FALSE(Ses().WS);
}

TEST_F(MainFixture, WindowWidthSnapsBackAndSplittersStayInTheirLimits)
{
    frmMain* w = Open();
    const int minWidth = w->MinimumWindowWidth();
    // The width is corrected in response to the resize, so it can be read only after the events
    // have run.
    w->resize(minWidth - 100, 300);
    QApplication::processEvents();
    EXPECT_EQ(w->width(), minWidth);
    w->resize(minWidth + 200, 150); // no lower limit of the height
    QApplication::processEvents();
    EXPECT_EQ(w->height(), 150);
    w->resize(minWidth + 200, 600);
    QApplication::processEvents();
    const int W = w->centralWidget()->width();
    const int H = w->centralWidget()->height();
    const int s = w->TaskBarHeight();

    // Tree width: at least 100, at most W - 4; a clamped move lays nothing out.
    w->SplitV1_MouseDown(1, 2);
    // The drag counts from the point where the splitter was gripped. Gripped at 2 and moved to 52,
    // it adds 50 to the tree's starting width of 200.
    w->SplitV1_MouseMove(1, 2 + 50);
    EXPECT_EQ(w->TreeWidth(), 250);
    EXPECT_EQ(w->SplitV1->x(), 250);
    w->SplitV1_MouseMove(1, -1000);
    EXPECT_EQ(w->TreeWidth(), 100);
    // The width is already 100, but the splitter still stands where the last unclamped move put
    // it.
    EXPECT_EQ(w->SplitV1->x(), 250);
    w->SplitV1_MouseMove(1, 5000);
    EXPECT_EQ(w->TreeWidth(), W - 4);
    w->SplitV1_MouseUp(1);
    w->SplitV1_MouseMove(1, 10); // not dragging
    EXPECT_EQ(w->TreeWidth(), W - 4);

    // Bottom height between the task bar + 8 and H - 50.
    w->SplitH1_MouseDown(1, 0);
    // Moving down makes the bottom area smaller, so a large positive value ends at the lower limit
    // and a large negative one at the upper.
    w->SplitH1_MouseMove(1, 5000);
    EXPECT_EQ(w->BottomHeight(), s + 8);
    w->SplitH1_MouseMove(1, -5000);
    EXPECT_EQ(w->BottomHeight(), H - 50);
    w->SplitH1_MouseUp(1);
}

TEST_F(MainFixture, LayoutPlacesTheViewsAndClearsTheStatusLabel)
{
    frmMain* w = Open();
    w->resize(1000, 700);
    QApplication::processEvents();
    const int W = w->centralWidget()->width();
    const int H = w->centralWidget()->height();
    const int s = w->TaskBarHeight();
    // The tree is 200 wide and the bottom area 125 high at the start, with 4 pixels for each
    // splitter. With H = 600 and s = 20 the tree ends at 479, and the picture runs from 483 to
    // 580, just where the task bar begins.
    EXPECT_EQ(w->TV->Parent()->geometry(), QRect(0, 0, 200, H - 125 + 4));
    EXPECT_EQ(w->LV->hWnd_Parent()->geometry(), QRect(204, 0, W - 204, H - s));
    EXPECT_EQ(w->PicInfo->geometry(), QRect(0, H - 125 + 8, 200, 125 - s - 8));
    EXPECT_EQ(w->StatusLabel->geometry(), QRect(W - 100, H - s - 16, 100, 15));
    EXPECT_EQ(w->StBarForm->geometry(), QRect(0, H - s, W, s));

    w->StatusLabel->setText(Q("Ok!"));
    // A small change of width is enough: any new layout clears the label.
    w->resize(1010, 700);
    QApplication::processEvents();
    EXPECT_TRUE(w->StatusLabel->text().isEmpty());
}

TEST_F(MainFixture, ActivationBringsTheOpenedWindowForward)
{
    frmMain* w = Open();
    QWidget other;
    other.setWindowTitle(Q("другое"));
    other.show();
    // A request for one activation only: the main window passes the focus on to this window and
    // clears the pointer, so the next activation leaves the order alone.
    Ses().hwndToFront = &other;
    input::showActive(w);
    QApplication::processEvents();
    EXPECT_FALSE(Ses().hwndToFront);
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

// ---- the dialog result convention

struct DialogCase {
    // How the dialog is ended: "ok" accepts, "cancel" rejects, and anything else closes the
    // window.
    const char* action;
    const char* tag;
};

class DialogTags : public ::testing::TestWithParam<DialogCase> {};

// The outcome of a dialog is read from its Tag and not from the result code of exec. Closing the
// window counts as cancelling, so both give "2".
TEST_P(DialogTags, ModalDialogHidesAndLeavesItsResult)
{
    TagDialog dlg;
    const QString action = QString::fromLatin1(GetParam().action);
    // exec blocks until the dialog ends, so the action is queued beforehand and runs from the
    // dialog's own event loop.
    QTimer::singleShot(0, &dlg, [&] {
        if (action == QLatin1String("ok"))
            dlg.accept();
        else if (action == QLatin1String("cancel"))
            dlg.reject();
        else
            dlg.close();
    });
    dlg.exec();
    EXPECT_EQ(dlg.Tag(), QString::fromLatin1(GetParam().tag));
    EXPECT_FALSE(dlg.isVisible());
    // Still loaded: the caller reads its controls and may show it again.
    EXPECT_EQ(dlg.result(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DialogTags,
                         ::testing::Values(DialogCase{"ok", "1"}, DialogCase{"cancel", "2"}, DialogCase{"close", "2"}));

} // namespace
