// The login dialog on its own: the list of users, Enter in the password box, Esc.
#include "StartupFixture.h"

#include "platform/dao/Installation.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/frmLogin.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Builds the part of the session the dialog reads, so a test can construct frmLogin directly
// without running mMain::Main: the database path, the accounts file and an open guest connection.
class Login : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        db->addUser(QStringLiteral("Ivanov"), QStringLiteral("iv-pass"), QStringLiteral("Konstr"));
        db->addUser(QStringLiteral("Sidorov"), QStringLiteral("si-pass"), QStringLiteral("Admins"));
        Ses().DbPath = db->dbPath();
        dao::DBEngine::SetSystemDB(db->mdwPath());
        // The user list is read over this guest connection. It has to come after SetSystemDB,
        // because the name and password are checked against the accounts of the system database
        // set there.
        Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("_Guest"),
                                              mMain::MakeWSPassword(QStringLiteral("Guest")));
    }
    // Sends the key straight to the widget, so no keyboard focus is needed. sendEvent returns only
    // after the handlers have run, which lets a test check the dialog on the next line.
    static void press(QWidget* w, int key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
    }
};

TEST_F(Login, ListsTheUsersButNotRoleAccountsNorAdmin)
{
    // Set before the dialog is constructed, because the constructor preselects the session's user
    // name.
    Ses().UserName = QStringLiteral("Sidorov");
    frmLogin dlg;
    QStringList items;
    for (int i = 0; i < dlg.UserCombo1->count(); ++i)
        items << dlg.UserCombo1->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Guest"), QStringLiteral("Ivanov"), QStringLiteral("Sidorov")}));
    // Guest is offered in the combo box but left out of the session's user list.
    EXPECT_EQ(Ses().UserList, (QStringList{QStringLiteral("Ivanov"), QStringLiteral("Sidorov")}));
    EXPECT_EQ(dlg.UserCombo1->currentText(), QStringLiteral("Sidorov"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Вход в Базу"));
    EXPECT_TRUE(Ctl().colForms.Contains(&dlg));
}

// A demo database whose administrator password the demo made up names the file that holds it; any
// other database says nothing of the kind.
TEST_F(Login, ADemoDatabaseNamesTheFileOfTheAdministratorsPassword)
{
    {
        // The block destroys this dialog before the file is made. The label is decided while a
        // dialog is constructed, so the second half needs a new one.
        frmLogin plain;
        EXPECT_EQ(plain.lbDemoHint, nullptr);
    }
    const QString kept = dao::DemoAdminPasswordPath(Ses().DbPath);
    EXPECT_EQ(QFileInfo(kept).dir(), QFileInfo(Ses().DbPath).dir());
    // An empty file is enough: the hint depends on the file being there, and the label shows its
    // path.
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    frmLogin dlg;
    ASSERT_NE(dlg.lbDemoHint, nullptr);
    EXPECT_TRUE(dlg.lbDemoHint->text().contains(QDir::toNativeSeparators(kept)));
    EXPECT_TRUE(dlg.lbDemoHint->text().contains(QStringLiteral("пароль администратора")));
    QFile::remove(kept);
}

TEST_F(Login, WithoutAConnectionTheListHasOneEmptyItem)
{
    // With no connection there is nowhere to read names from, so even Guest is missing from the
    // list.
    Ses().WS.reset();
    frmLogin dlg;
    ASSERT_EQ(dlg.UserCombo1->count(), 1);
    EXPECT_EQ(dlg.UserCombo1->itemText(0), QString());
    EXPECT_TRUE(Ses().UserList.isEmpty());
}

TEST_F(Login, EnterInThePasswordBoxAcceptsAndEscCancels)
{
    frmLogin dlg;
    dlg.show();
    dlg.UserCombo1->setCurrentText(QStringLiteral("guest"));
    dlg.txtPassword->setText(QStringLiteral("typed"));
    press(dlg.txtPassword, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.Cancelled());
    EXPECT_EQ(Ses().UserName, QStringLiteral("guest"));
    EXPECT_EQ(Ses().UserPwd, QStringLiteral("typed"));
    // The dialog compares the name with "Guest" by letter case, so "guest" leaves messages enabled
    // here, while the exact spelling below turns them off.
    EXPECT_TRUE(Ses().Msg.Enabled);

    dlg.UserCombo1->setCurrentText(QStringLiteral("Guest"));
    dlg.cmdOK_Click();
    EXPECT_FALSE(Ses().Msg.Enabled);

    dlg.show();
    press(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Cancelled());
}

} // namespace
