// Windows and their columns remember, per user, the geometry they were closed at; a position off
// the screens is brought back onto one.
#include "DemoProgram.h"

#include "catalogue/frmRefBookComp.h"
#include "controls/ControlsState.h"
#include "replacement/frmRefBookD28.h"
#include "documents/frmSpc.h"
#include "specedit/frmComposit.h"

#include <functional>

#include <QHeaderView>
#include <QScreen>
#include <QSettings>

using WindowMemoryTest = DemoProgram;

TEST_F(WindowMemoryTest, MainWindowOpensWhereItWasClosed)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect kept(avail.left() + 30, avail.top() + 40, avail.width() - 100, avail.height() - 120);
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const QSize first = w->size();
    w->setGeometry(kept);
    QApplication::processEvents();
    Quit();

    w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), kept) << "first start was " << first.width() << "x" << first.height();
    EXPECT_FALSE(w->isMaximized());

    // Maximised: opens maximised, and its normal size is kept for when it is restored.
    w->showMaximized();
    QApplication::processEvents();
    Quit();
    w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isMaximized());
    EXPECT_EQ(w->normalGeometry(), kept);
    Quit();

    // Another user of the same desktop keeps his own.
    QSettings s(WindowMemory::File(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("admin/frmMain/geometry")).toRect(), kept);
    EXPECT_FALSE(s.contains(QStringLiteral("ivanov/frmMain/geometry")));
}

TEST_F(WindowMemoryTest, OffScreenPositionComesBackOnScreen)
{
    {
        QSettings s(WindowMemory::File(), QSettings::IniFormat);
        s.setValue(QStringLiteral("admin/frmMain/geometry"), QRect(5000, 4000, 700, 420));
        s.setValue(QStringLiteral("admin/frmMain/maximized"), false);
    }
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(avail.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_EQ(w->size(), QSize(700, 420));
}

TEST(WindowMemoryOnScreen, PullsBackOnlyWhatCannotBeReached)
{
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QRect in;
        bool kept;
    } cases[] = {
        {"inside", QRect(a.left() + 10, a.top() + 10, 300, 200), true},
        {"hanging over the right edge", QRect(a.right() - 150, a.top() + 10, 600, 200), true},
        {"right of every screen", QRect(a.right() + 500, a.top() + 10, 300, 200), false},
        {"left of every screen", QRect(a.left() - 1000, a.top() + 10, 300, 200), false},
        {"title bar above the screen", QRect(a.left() + 10, a.top() - 50, 300, 200), false},
        {"below every screen", QRect(a.left() + 10, a.bottom() + 10, 300, 200), false},
        {"larger than the screen, far away", QRect(-9000, -9000, a.width() * 2, a.height() * 2), false},
    };
    for (const Case& c : cases) {
        const QRect out = WindowMemory::OnScreen(c.in);
        if (c.kept) {
            EXPECT_EQ(out, c.in) << c.what;
        } else {
            EXPECT_TRUE(a.contains(out)) << c.what;
            EXPECT_EQ(out.size(), c.in.size().boundedTo(a.size())) << c.what;
        }
    }
}

// A column the user widened by its divider keeps that width across layouts and the next start;
// the program's own widths are not the user's.
TEST_F(WindowMemoryTest, ColumnWidthTheUserGaveIsKept)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 700);
    ASSERT_GT(SelectProduct(w), 0);
    cListView* lv = w->LV;
    QHeaderView* h = lv->HeaderhWnd();
    const int col = 7; // "Наименование"
    const int before = lv->ColumnPixels(col);
    ASSERT_GT(before, 0);
    // Drags the column's right divider 60 pixels to the right.
    const int edge = h->sectionViewportPosition(col) + h->sectionSize(col) - 1;
    const int y = h->height() / 2;
    input::press(h->viewport(), QPoint(edge, y));
    input::move(h->viewport(), QPoint(edge + 30, y), Qt::LeftButton);
    input::move(h->viewport(), QPoint(edge + 60, y), Qt::LeftButton);
    input::release(h->viewport(), QPoint(edge + 60, y));
    const int widened = lv->ColumnPixels(col);
    ASSERT_GT(widened, before + 40);
    EXPECT_EQ(lv->UserColumnWidths().value(Q("Наименование")).toInt(), widened);

    // A view whose layout gives the column another width keeps the user's.
    w->StBarLV->ClickPanel(2);
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(col), widened);
    w->StBarLV->ClickPanel(1);
    QApplication::processEvents();
    Quit();

    w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    EXPECT_EQ(w->LV->ColumnPixels(col), widened);
    // The widths the program set are not kept as the user's.
    EXPECT_EQ(w->LV->UserColumnWidths().size(), 1);
}

// The desktop's close button sends the window manager's close (a spontaneous close event) before
// the window goes: every window that keeps its column widths keeps them then, with its size, and
// finds them at the next start.
TEST_F(WindowMemoryTest, WidthsAndSizeAreKeptWhenTheDesktopClosesTheWindow)
{
    // A window that shows its columns for a chosen type is given one once its kept size is read.
    struct Case {
        const char* what;
        std::function<QWidget*(frmMain*)> open;
        std::function<void(QWidget*)> choose = {};
    };
    const auto slot = [](size_t n) { return Ctl().FormHwnd[n].data(); };
    const Case cases[] = {
        {"main window", [](frmMain* w) -> QWidget* { return w; }},
        {"composition window",
         [](frmMain* w) { return mSpcEdit::ShowComposit(w->Ctx.Spc.ID, w->Ctx.Spc.PN, w->Ctx.Spc.KN, 1); }},
        {"specification window", [](frmMain* w) { return frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx); }},
        {"components", [&](frmMain* w) { w->MenuRefBook_Click(1); return slot(1); },
         [](QWidget* c) { static_cast<frmRefBookComp*>(c)->StBarLV_PanelClick(2); }},
        {"classes", [&](frmMain* w) { w->MenuRefBook_Click(2); return slot(2); }},
        {"replacement table", [&](frmMain* w) { w->MenuChange_Click(1); return slot(3); },
         [](QWidget* d) { static_cast<frmRefBookD28*>(d)->StBarLV_PanelClick(1); }},
        {"manufacturers", [&](frmMain* w) { w->MenuChange_Click(2); return slot(4); }},
        {"specification history", [&](frmMain* w) { w->MenuHistory_Click(1); return slot(6); }},
        {"densities", [&](frmMain* w) { w->MenuTech_Click(1); return slot(16); }},
        {"parts made outside", [&](frmMain* w) { w->MenuTools_Click(10); return slot(21); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frmMain* w = Start();
        ASSERT_NE(w, nullptr);
        w->resize(1200, 700);
        ASSERT_GT(SelectProduct(w), 0);
        QWidget* win = c.open(w);
        ASSERT_NE(win, nullptr);
        input::showActive(win);
        if (c.choose)
            c.choose(win);
        win->resize(std::max(win->width(), 1100), win->height());
        QApplication::processEvents();
        cListView* lv = FirstList(win);
        ASSERT_NE(lv, nullptr);
        // The first column shown whole with room on its right.
        QHeaderView* h = lv->HeaderhWnd();
        int col = -1;
        for (int i = 0; i < lv->ColumnsCount() && col < 0; ++i)
            if (!h->isSectionHidden(i) && lv->ColumnPixels(i) > 20
                && h->sectionViewportPosition(i) + lv->ColumnPixels(i) + 80 < h->viewport()->width())
                col = i;
        ASSERT_GE(col, 0);
        const int before = lv->ColumnPixels(col);
        DragDivider(lv, col, 60);
        const int widened = lv->ColumnPixels(col);
        ASSERT_GT(widened, before + 40);
        const QSize size = win->size() + QSize(37, 23);
        win->resize(size);
        QApplication::processEvents();
        CloseAsDesktop(win);
        Quit();

        w = Start();
        ASSERT_NE(w, nullptr);
        ASSERT_GT(SelectProduct(w), 0);
        win = c.open(w);
        ASSERT_NE(win, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(win->size(), size);
        if (c.choose) {
            c.choose(win);
            EXPECT_EQ(win->size(), size) << "after its view was chosen";
        }
        lv = FirstList(win);
        ASSERT_NE(lv, nullptr);
        EXPECT_EQ(lv->ColumnPixels(col), widened) << lv->ColumnText(col);
        Quit();
    }
}

// The specification history shows «Обозначение» twice: the one the user widens is the only one
// wider at the next start.
TEST_F(WindowMemoryTest, ColumnsOfOneHeadKeepTheirOwnWidthsAcrossARestart)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    w->MenuHistory_Click(1);
    QWidget* win = Ctl().FormHwnd[6].data();
    ASSERT_NE(win, nullptr);
    input::showActive(win);
    win->resize(std::max(win->width(), 1100), win->height());
    QApplication::processEvents();
    cListView* lv = FirstList(win);
    ASSERT_NE(lv, nullptr);
    std::vector<int> same;
    for (int c = 0; c < lv->ColumnsCount(); ++c)
        if (lv->ColumnText(c) == Q("Обозначение"))
            same.push_back(c);
    ASSERT_EQ(same.size(), 2u);
    const int first = lv->ColumnPixels(same[0]), second = lv->ColumnPixels(same[1]);
    DragDivider(lv, same[0], 60);
    const int widened = lv->ColumnPixels(same[0]);
    ASSERT_GT(widened, first + 40);
    EXPECT_EQ(lv->ColumnPixels(same[1]), second);
    CloseAsDesktop(win);
    Quit();

    w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    w->MenuHistory_Click(1);
    win = Ctl().FormHwnd[6].data();
    ASSERT_NE(win, nullptr);
    QApplication::processEvents();
    lv = FirstList(win);
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->ColumnPixels(same[0]), widened);
    EXPECT_EQ(lv->ColumnPixels(same[1]), second);
    Quit();
}

// A window opened again and again in one run, or at each start, comes back with its frame where it
// was (its frame's place is kept, which window managers honour alike).
TEST_F(WindowMemoryTest, AWindowReopenedComesBackWithItsFrameWhereItWas)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->setGeometry(avail.left() + 40, avail.top() + 60, 900, 600);
    QApplication::processEvents();
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    Quit();
    for (int round = 1; round <= 3; ++round) {
        w = Start();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->frameGeometry(), frame) << "start " << round;
        EXPECT_EQ(w->geometry(), client) << "start " << round;
        Quit();
    }
    QSettings s(WindowMemory::File(), QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("admin/frmMain/position")).toPoint(), frame.topLeft());
}
