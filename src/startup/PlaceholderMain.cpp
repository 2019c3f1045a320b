/*
 * Builds a small window with the database path, user and rights, and a user administration menu
 * when the rights mask is exactly -1. The window stays in g_colForms from construction to
 * destruction, and closing it ends the program through mMain::CloseApp.
 */
#include "startup/PlaceholderMain.h"

#include "startup/ProgramState.h"
#include "startup/frmDel_Ins_Usr.h"
#include "startup/mMain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>

PlaceholderMainWindow::PlaceholderMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("OSL - ") + g_DbPath);
    const QString rights = g_UserRights == -1
        ? QStringLiteral("-1")
        : QStringLiteral("0x") + QString::number(g_UserRights, 16).toUpper();
    auto* label = new QLabel(QStringLiteral("База: %1\nПользователь: %2\nПрава: %3")
                                 .arg(g_DbPath, g_UserName, rights),
                             this);
    label->setObjectName(QStringLiteral("lblState"));
    label->setMargin(20);
    setCentralWidget(label);
    if (g_UserRights == -1) {
        QMenu* admin = menuBar()->addMenu(QStringLiteral("Админ"));
        admin->addAction(QStringLiteral("Пользователи"), this, [] {
            // Has no parent and deletes itself on closing, so each click opens a fresh window.
            auto* w = new frmDel_Ins_Usr();
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->FillLists();
            w->show();
        });
    }
    resize(520, 240);
    g_colForms.Add(this);
}

PlaceholderMainWindow::~PlaceholderMainWindow()
{
    // Pairs with the Add in the constructor, so the collection keeps no pointer to a destroyed
    // window.
    g_colForms.Remove(this);
}

void PlaceholderMainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    mMain::CloseApp(0);
}
