// The whole start-up on a demo installation made by the database tool, ending in the main window.
#include "StartupFixture.h"
#include "common/DemoCopy.h"

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "mainwindow/frmMain.h"
#include "startup/Services.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(Installation, DemoUserReachesTheMainWindowWithTheRoleMask)
{
    QTemporaryDir tmp;
    const QString dbPath = tmp.filePath(QStringLiteral("demo.mdb"));
    const QString error = CopyDemoInstallation(dbPath);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    ResetProgramState();
    ScriptedUi user;
    user.setStrict(false); // the main window announces the demo user's unread messages
    DialogDriver driver;
    const QString login = QStringLiteral("ivanov");
    driver.logins.push_back({login, login}); // the demo users' passwords are their names
    Svc().ShowMainWindow = frmMain::ShowMainWindow; // the program's own main window
    mMain::SetCommandLine(mMain::JoinArguments({dbPath}));
    mMain::Main();

    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_TRUE(driver.seen[0].items.contains(login));
    for (const QString& name : driver.seen[0].items) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('_')));
        EXPECT_NE(name, QStringLiteral("admin"));
    }
    for (const ScriptedUi::Box& box : user.boxes())
        EXPECT_EQ(box.title, QStringLiteral(" Получено новое сообщение")) << box.text.toStdString();
    EXPECT_EQ(Ses().UserRights, rights::kKonstr);
    ASSERT_TRUE(Ses().DB);
    EXPECT_GT(Db().OpenRecordset(QStringLiteral("SELECT * FROM DSI")).RecordCount(), 0);

    // The main window names the database and the user; closing it ends the program.
    QMainWindow* main = nullptr;
    for (QWidget* w : Ctl().colForms.Items())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            main = m;
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    if (auto* label = main->findChild<QLabel*>(QStringLiteral("lblState"))) {
        EXPECT_TRUE(label->text().contains(dbPath));
        EXPECT_TRUE(label->text().contains(login));
    }
    main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Ctl().colForms.Count(), 0);
    EXPECT_FALSE(Ses().DB);
    EXPECT_FALSE(Ses().WS);
    ResetProgramState();
}

} // namespace
