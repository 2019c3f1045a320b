// A window the user opens from the menu takes the keyboard: it is the active window at once, and the
// Esc he types next goes to it and closes it. Offscreen, and on a real X server (the "OnX" entry of
// the test list runs this program there), where no window manager gives a shown window the focus
// unless the program asks for it.
#include "DemoProgram.h"

#include "startup/frmViewData.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <functional>

namespace {

QSet<QWidget*> ShownWindows()
{
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            out.insert(w);
    return out;
}

} // namespace

using ToolWindows = DemoProgram;

TEST_F(ToolWindows, EachOpenedFromTheMenuIsActiveAndClosesOnOneEsc)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    struct Case {
        const char* what;
        std::function<QAction*()> item;
    };
    const Case cases[] = {
        {"Классы", [&] { return w->MenuRefBook(2); }},
        {"Компоненты", [&] { return w->MenuRefBook(1); }},
        {"Д28", [&] { return w->MenuChange(1); }},
        {"Производители", [&] { return w->MenuChange(2); }},
        {"Поставщики", [&] { return w->MenuChange(3); }},
        {"Окно для заметок", [&] { return w->MenuTools(6); }},
        {"Закачать Кит", [&] { return w->MenuTools(2); }},
        {"Закачать спецификацию", [&] { return w->MenuTools(1); }},
        {"Таблица плотностей", [&] { return w->MenuTech(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user works in the main window when he picks the menu item.
        w->activateWindow();
        ASSERT_TRUE(Settle([&] { return QApplication::activeWindow() == w; }));
        const QSet<QWidget*> before = ShownWindows();
        QAction* item = c.item();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        const QSet<QWidget*> opened = ShownWindows() - before;
        ASSERT_EQ(opened.size(), 1);
        QPointer<QWidget> win = *opened.begin();
        EXPECT_TRUE(Settle([&] { return QApplication::activeWindow() == win.data(); }))
            << "the active window is " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle() : Q("none"));
        Type(Qt::Key_Escape, QString(QChar(27)));
        EXPECT_TRUE(Settle([&] { return !win || !win->isVisible(); })) << "one Esc left the window open";
        if (win && win->isVisible())
            win->close();
        Settle([&] { return !win || !win->isVisible(); });
        ASSERT_TRUE(w->isVisible());
    }
    frmViewData::Unload();
}
