// A composition window opened from a list comes up in front of it; once it has been in front, a
// click back on a row of the list that opened it leaves the keyboard there: Delete and Esc act on
// that window. Offscreen, and under a window manager that gives the clicked window the focus (the
// "OnX.FramedWindows" entry runs this program on an X server of its own with openbox, where the
// click is a real one on the screen).
#include "DemoProgram.h"

#include "mainwindow/frmAssmList.h"
#include "specedit/frmComposit.h"
#include "whereused/frmUseComp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <functional>

namespace clickback {

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Lets the window system's events in until the active window has stayed the same a while: a window
// that hands the keyboard on does so within the round trips to the window manager.
QWidget* SettledActiveWindow()
{
    QWidget* last = QApplication::activeWindow();
    int still = 0;
    Settle([&] {
        QWidget* now = QApplication::activeWindow();
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 30;
    });
    return last;
}

QPoint RowPoint(cListView& lv, int row)
{
    lv.EnsureVisible(row);
    return lv.SubItemRect(row, 0).center() + QPoint(4, 0);
}

// Input on the X server's own devices, which the window manager sees as the user's.
void XInput(const QStringList& args)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(xdo.waitForFinished(10000));
    ASSERT_EQ(xdo.exitCode(), 0) << xdo.readAllStandardError().toStdString();
}

// Clicks the row as the user does. On the X server the click is a real one, so that the window
// manager gives the window the focus as it does for the user; offscreen a window that is not the
// active one is activated first, as a window manager does.
void ClickRow(cListView& lv, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at = RowPoint(lv, row);
    QWidget* window = lv.Viewport()->window();
    if (OnX()) {
        const QPoint global = lv.Viewport()->mapToGlobal(at);
        ASSERT_EQ(QApplication::widgetAt(global), lv.Viewport()) << "the row is covered";
        XInput({QStringLiteral("mousemove"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), button == Qt::MiddleButton ? QStringLiteral("2")
                                                                                                  : QStringLiteral("1")});
        Settle([&] { return QApplication::activeWindow() == window; });
    } else {
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::processEvents();
        }
        input::click(lv.Viewport(), at, button);
    }
}

// F4 typed in the active window: on the X server on its keyboard.
void PressF4()
{
    if (OnX())
        XInput({QStringLiteral("key"), QStringLiteral("F4")});
    else
        Type(Qt::Key_F4);
}

// Opening clicks in the active window: a left click selects the row, the middle one opens it.
void MiddleClickRow(cListView& lv, int row)
{
    ClickRow(lv, row);
    ClickRow(lv, row, Qt::MiddleButton);
}

int RowOfType(cListView& lv, int col, int type, int from = 0)
{
    for (int r = from; r < lv.count(); ++r)
        if (lv.ItemText(col, r).toInt() == type)
            return r;
    return -1;
}

// The left and the right half of the screen.
QRect Half(bool right)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(avail.left() + (right ? avail.width() / 2 + 20 : 10), avail.top() + 40, avail.width() / 2 - 40,
                 avail.height() - 120);
}

// Puts the window there and waits until it is shown there (framed, under a window manager).
void Place(QWidget* w, const QRect& r)
{
    w->setGeometry(r);
    Settle([&] {
        return w->isVisible() && w->geometry() == r && (!OnX() || (w->windowHandle() && w->windowHandle()->isExposed()));
    });
}

// Side by side, so that a click on the opener's rows reaches them.
void SideBySide(QWidget* opener, QWidget* opened)
{
    Place(opener, Half(false));
    Place(opened, Half(true));
    SettledActiveWindow();
}

frmComposit* NewComposition(const QList<frmComposit*>& before)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<frmComposit*>(top); c && c->isVisible() && !before.contains(c))
            return c;
    return nullptr;
}

QList<frmComposit*> Compositions()
{
    QList<frmComposit*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<frmComposit*>(top); c && c->isVisible())
            out << c;
    return out;
}

} // namespace clickback

using FramedWindows = DemoProgram;

TEST_F(FramedWindows, DeleteAndEscAfterAClickBackActOnTheWindowThatOpenedTheComposition)
{
    using clickback::SettledActiveWindow, clickback::RowPoint,
        clickback::ClickRow, clickback::PressF4, clickback::MiddleClickRow, clickback::RowOfType, clickback::SideBySide,
        clickback::NewComposition, clickback::Compositions;
    frmMain* w = Start(Q("petrov"), Q("petrov"));
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    clickback::Place(w, clickback::Half(false));
    ASSERT_TRUE(Settle([&] { return QApplication::activeWindow() == w; }));
    cListView& main = *w->LV;

    struct Case {
        const char* what;
        // Opens the opener (the main window, or a window opened from it) and returns it active.
        std::function<QWidget*()> opener;
        std::function<cListView&(QWidget*)> list;
        // Opens a composition window from the active opener.
        std::function<void(QWidget*, cListView&)> open;
        int clickRow;
        // Esc closes the opener (the main window stays).
        bool escCloses;
    };
    const int assembly = RowOfType(main, 1, 1);
    ASSERT_GE(assembly, 0);
    const int other = assembly == 0 ? 1 : 0;
    const Case cases[] = {
        {"main list, middle click", [&]() -> QWidget* { return w; }, [&](QWidget*) -> cListView& { return main; },
         [&](QWidget*, cListView& lv) { MiddleClickRow(lv, assembly); }, other, false},
        {"Список сборок, F4",
         [&]() -> QWidget* {
             w->MenuTools_Click(8);
             frmAssmList* list = frmAssmList::Loaded();
             // A class that has assemblies.
             for (int i = 0; list && i < list->cbClass()->count() && FirstList(list)->count() < 2; ++i) {
                 list->cbClass()->setCurrentIndex(i);
                 list->cbClass_Click();
             }
             return list;
         },
         [&](QWidget* o) -> cListView& { return *FirstList(o); },
         [&](QWidget*, cListView& lv) {
             ClickRow(lv, 0);
             PressF4();
         },
         1, true},
        {"where-used, middle click",
         [&]() -> QWidget* {
             Svc().FindUse(1, main.ItemCaption(assembly).toLongLong(), false);
             frmUseComp* use = ShownWindow<frmUseComp>();
             if (use)
                 use->cmdSearch_Click();
             return use;
         },
         [&](QWidget* o) -> cListView& { return static_cast<frmUseComp*>(o)->LV; },
         [&](QWidget*, cListView& lv) { MiddleClickRow(lv, 0); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> opener = c.opener();
        ASSERT_TRUE(opener);
        ASSERT_TRUE(Settle([&] { return QApplication::activeWindow() == opener.data(); }));
        cListView& lv = c.list(opener);
        ASSERT_GT(lv.count(), c.clickRow) << "rows in the opener";
        const QList<frmComposit*> before = Compositions();
        c.open(opener, lv);
        Settle([&] { return NewComposition(before) != nullptr; });
        QPointer<frmComposit> comp = NewComposition(before);
        ASSERT_TRUE(comp) << "no composition window opened";
        SideBySide(opener, comp);
        EXPECT_EQ(SettledActiveWindow(), comp.data()) << "the composition window came up in front";

        ClickRow(lv, c.clickRow);
        EXPECT_EQ(SettledActiveWindow(), opener.data()) << "the click back left the keyboard elsewhere";

        user.clearRecord();
        Type(Qt::Key_Delete);
        for (const ScriptedUi::Box& box : user.boxes())
            EXPECT_EQ(box.owner.data(), opener.data()) << "Delete answered in another window: " << box.text;
        if (opener == w) {
            EXPECT_FALSE(user.boxes().empty()) << "Delete in the main list asks or refuses";
        }

        Type(Qt::Key_Escape, QString(QChar(27)));
        Settle([&] { return !opener || !opener->isVisible() || !c.escCloses; });
        EXPECT_TRUE(comp && comp->isVisible()) << "Esc closed the composition window";
        if (c.escCloses) {
            EXPECT_TRUE(!opener || !opener->isVisible()) << "Esc left the window that opened it open";
        }

        if (comp)
            comp->close();
        if (opener && opener != w)
            opener->close();
        Settle([&] { return !comp || !comp->isVisible(); });
        input::showActive(w);
        ASSERT_TRUE(Settle([&] { return QApplication::activeWindow() == w; }));
    }
}
