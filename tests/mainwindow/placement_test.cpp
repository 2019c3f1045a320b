// Windows that choose no position of their own are cascaded over the main window and kept whole on
// the screen, frame included, even when the window manager has not framed them yet.
#include "mainwindow/WindowPlacement.h"

#include "common/input.h"

#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

TEST(WindowPlacementTest, AWideWindowOpensWithItsWholeFrameOnTheScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.setGeometry(avail.left() + 200, avail.top() + 100, 600, 400);
    new WindowPlacement(&main);
    input::showActive(&main);
    const QSize frame = main.frameGeometry().size() - main.size();

    struct Case {
        const char* what;
        int width;
    } cases[] = {
        {"narrow", 300},
        {"as wide as the screen less its frame", avail.width() - frame.width()},
        {"wider than the room right of the main window", avail.width() - 150},
    };
    for (const Case& c : cases) {
        QWidget w;
        w.resize(c.width, 200);
        w.show();
        QApplication::processEvents();
        const QRect f = w.frameGeometry();
        EXPECT_TRUE(avail.contains(f)) << c.what << ": frame " << f.x() << "," << f.y() << " " << f.width() << "x"
                                       << f.height();
        EXPECT_GE(f.width(), c.width + frame.width()) << c.what;
        if (c.width == 300) {
            EXPECT_EQ(f.topLeft(), main.centralWidget()->mapToGlobal(QPoint(0, 0))) << c.what;
        }
    }
}

// A window closed (hidden) and opened again in one run comes back where it was, frame and all, as
// often as it is reopened; one the user moved comes back where he put it.
TEST(WindowPlacementTest, AWindowReopenedComesBackWhereItWas)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.setGeometry(avail.left() + 100, avail.top() + 100, 600, 400);
    new WindowPlacement(&main);
    input::showActive(&main);

    QWidget w;
    w.resize(300, 200);
    w.show();
    QApplication::processEvents();
    QRect frame = w.frameGeometry();
    QRect client = w.geometry();
    for (int round = 1; round <= 4; ++round) {
        if (round == 3) {
            w.move(w.pos() + QPoint(17, 9)); // the user's
            QApplication::processEvents();
            frame = w.frameGeometry();
            client = w.geometry();
        }
        w.hide();
        QApplication::processEvents();
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.frameGeometry(), frame) << "reopened " << round;
        EXPECT_EQ(w.geometry(), client) << "reopened " << round;
    }
}
