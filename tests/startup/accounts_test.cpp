// The user-account window and the password dialog over the workgroup.
#include "StartupFixture.h"
#include "common/OnServer.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/frmChangePass.h"
#include "startup/frmDel_Ins_Usr.h"
#include "startup/mMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Runs the account window's and password dialog's own handlers and checks the outcome in the
// workgroup's accounts, the window's lists and the boxes shown to the scripted user. A login is
// paired with a role account of the same name behind an underscore, which carries the role's
// groups; an administrator's login stands alone. Each test begins with the login Ivanov in Konstr
// and an administrator's session. Answers are queued before the click that raises the box, and the
// count of recorded boxes adds up over a test.
QStringList itemsOf(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

class Accounts : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // Added before FillLists, so that Ivanov is already among the window's entries when a test
        // begins.
        db->addUser(QStringLiteral("Ivanov"), QStringLiteral("iv-pass"), QStringLiteral("Konstr"));
        db->installAsAdmin();
        win = std::make_unique<frmDel_Ins_Usr>();
        win->FillLists();
    }
    void TearDown() override
    {
        // Without this reset the window would live until the fixture's destructor, after the base
        // teardown has run.
        win.reset();
        StartupTest::TearDown();
    }
    QStringList groupsOf(const QString& account) { return Ses().WS->GroupsOfUser(account); }
    // Asks the workgroup afresh, not the window's list, and ignores case, so "ADMIN" finds the
    // administrator however the account is spelled.
    bool exists(const QString& account)
    {
        for (const QString& u : Ses().WS->UserNames())
            if (u.compare(account, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    void create(const QString& name, const QString& password, const QString& group)
    {
        win->Combo1->setEditText(name);
        win->txtPassword->setText(password);
        // Index -1 stands for no group chosen. findText also gives -1 for a name that is not
        // listed, so a misspelled group in a test acts like an empty one.
        win->Combo2->setCurrentIndex(group.isEmpty() ? -1 : win->Combo2->findText(group));
        win->cmdInsert_Click();
    }
    std::unique_ptr<frmDel_Ins_Usr> win;
};

TEST_F(Accounts, ListsLoginsAndGroupsOnceEach)
{
    // SetUp has filled the lists once already; a second filling must replace the entries, not
    // append to them.
    win->FillLists();
    // The exact comparison also shows what is held back: the role accounts _Guest and _Ivanov and
    // the administrator in use exist but are not offered.
    EXPECT_EQ(itemsOf(win->Combo1), (QStringList{QStringLiteral("Guest"), QStringLiteral("Ivanov")}));
    const QStringList groups = itemsOf(win->Combo2);
    // Eight entries together with the eight different names found below leave no room for a
    // duplicate or an extra group.
    EXPECT_EQ(groups.size(), 8);
    for (const char* g : {"Admins", "Users", "Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"})
        EXPECT_TRUE(groups.contains(QString::fromLatin1(g))) << g;
    EXPECT_EQ(win->windowTitle(), QStringLiteral(" Удалить/Создать  Юзера"));
}

// Expected accounts for one chosen group. The group lists are compared in order, and roleGroups is
// read only where role is true.
struct CreateCase {
    const char* group;
    QStringList ownGroups;
    bool role;
    QStringList roleGroups;
};

TEST_F(Accounts, CreatingALoginMakesItsAccountsTogether)
{
    // Choosing Konstr leaves the login itself in Users alone and puts Konstr on the role account.
    // Admins goes on the login directly and makes no role account.
    const CreateCase cases[] = {
        {"Konstr", {"Users"}, true, {"Konstr", "Users"}},
        {"Admins", {"Users", "Admins"}, false, {}},
        {"Users", {"Users"}, true, {"Users"}},
    };
    int n = 0;
    for (const CreateCase& c : cases) {
        // The accounts of earlier rounds stay, so each round needs a new name: New1, New2, New3.
        const QString name = QStringLiteral("New%1").arg(++n);
        SCOPED_TRACE(c.group);
        create(name, QStringLiteral("secret"), QString::fromLatin1(c.group));
        EXPECT_TRUE(user->boxes().empty());
        EXPECT_EQ(groupsOf(name), c.ownGroups);
        EXPECT_EQ(exists(QStringLiteral("_") + name), c.role);
        EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), name, QStringLiteral("secret")));
        if (c.role) {
            EXPECT_EQ(groupsOf(QStringLiteral("_") + name), c.roleGroups);
            // After the login, as at start-up, the role account opens with the password the login derives.
            EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QStringLiteral("_") + name,
                                                           mMain::MakeWSPassword(name)));
        }
        EXPECT_TRUE(itemsOf(win->Combo1).contains(name));
        // A successful creation empties the form, so the next login does not inherit the name,
        // group or password.
        EXPECT_TRUE(win->Combo1->currentText().isEmpty());
        EXPECT_EQ(win->Combo2->currentIndex(), -1);
        EXPECT_TRUE(win->txtPassword->text().isEmpty());
    }
    // The logins stay sorted.
    QStringList sorted = itemsOf(win->Combo1);
    // The copy is sorted with dao::CompareText; a plain QString sort goes by character code and
    // could order mixed-case names differently.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return dao::CompareText(a, b) < 0; });
    EXPECT_EQ(itemsOf(win->Combo1), sorted);
}

TEST_F(Accounts, ALoginNeedsAGroup)
{
    user->answerMsg(ui::vbOK, QStringLiteral("Выберите группу!"));
    create(QStringLiteral("Nogroup"), QStringLiteral("pw"), QString());
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_FALSE(exists(QStringLiteral("Nogroup")));
}

TEST_F(Accounts, AFailedCreationLeavesNoAccount)
{
    // A role account left over from elsewhere blocks the new login's role account.
    Ses().WS->CreateUser(QStringLiteral("_Orphan"), QStringLiteral("x"));
    user->answerMsg(ui::vbOK);
    create(QStringLiteral("Orphan"), QStringLiteral("pw"), QStringLiteral("Radist"));
    ASSERT_EQ(user->boxes().size(), 1u);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_FALSE(user->last().text.isEmpty());
    // The role account cannot be made, so the login must not remain either: half a pair would be
    // left otherwise.
    EXPECT_FALSE(exists(QStringLiteral("Orphan")));
    EXPECT_FALSE(itemsOf(win->Combo1).contains(QStringLiteral("Orphan")));
    // The leftover account must not pick up Radist from the failed attempt.
    EXPECT_TRUE(groupsOf(QStringLiteral("_Orphan")).isEmpty());

    // A login that exists already.
    user->answerMsg(ui::vbOK);
    create(QStringLiteral("Ivanov"), QStringLiteral("pw"), QStringLiteral("Buyer"));
    EXPECT_EQ(user->boxes().size(), 2u);
    // The refused attempt asked for Buyer and another password; the existing pair keeps its groups
    // and the old password still opens it.
    EXPECT_EQ(groupsOf(QStringLiteral("_Ivanov")), (QStringList{QStringLiteral("Konstr"), QStringLiteral("Users")}));
    EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QStringLiteral("Ivanov"), QStringLiteral("iv-pass")));
}

// A login that looks like an existing one is refused with the existing login named; a name of its
// own is made.
TEST_F(Accounts, ALookAlikeLoginIsRefusedNamingTheExistingOne)
{
    // Lower-case L for I, zero for O and one for I. The second also differs in case, so case and
    // look-alike characters have to be matched together.
    for (const char* name : {"lvanov", "IVAN0V", "1vanov"}) {
        user->answerMsg(ui::vbOK);
        create(QString::fromLatin1(name), QStringLiteral("pw"), QStringLiteral("Buyer"));
        EXPECT_EQ(user->last().icon, ui::vbExclamation) << name;
        EXPECT_TRUE(user->last().text.contains(QStringLiteral("'Ivanov'"))) << name << ": " << user->last().text.toStdString();
        EXPECT_FALSE(exists(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(exists(QLatin1Char('_') + QString::fromLatin1(name))) << name;
    }
    // One letter more than Ivanov is a different name, so the check must not refuse on a shared
    // beginning.
    create(QStringLiteral("Ivanova"), QStringLiteral("pw"), QStringLiteral("Buyer"));
    EXPECT_TRUE(exists(QStringLiteral("Ivanova")));
}

TEST_F(Accounts, DeletingAsksAndRemovesBothAccounts)
{
    win->Combo1->setEditText(QStringLiteral("Ivanov"));
    user->answerMsg(ui::vbNo, QStringLiteral("Ivanov"));
    win->cmdDel_Click();
    EXPECT_EQ(user->last().buttons, ui::vbYesNo);
    EXPECT_TRUE(exists(QStringLiteral("Ivanov")));
    EXPECT_TRUE(exists(QStringLiteral("_Ivanov")));

    user->answerMsg(ui::vbYes);
    // After the answer No the name is still in the box, so the second click needs no retyping.
    win->cmdDel_Click();
    EXPECT_FALSE(exists(QStringLiteral("Ivanov")));
    EXPECT_FALSE(exists(QStringLiteral("_Ivanov")));
    EXPECT_FALSE(itemsOf(win->Combo1).contains(QStringLiteral("Ivanov")));
    // The two boxes are the two questions; a deletion that succeeds reports nothing.
    EXPECT_EQ(user->boxes().size(), 2u);

    // An administrator has no role account: deleting the own one is the whole job.
    db->addUser(QStringLiteral("Boss"), QStringLiteral("b"), QStringLiteral("Admins"));
    // Boss was added after the lists were filled, so the name is typed, not picked.
    win->Combo1->setEditText(QStringLiteral("Boss"));
    user->answerMsg(ui::vbYes);
    win->cmdDel_Click();
    EXPECT_FALSE(exists(QStringLiteral("Boss")));
    EXPECT_EQ(user->boxes().size(), 3u);
}

TEST_F(Accounts, AFailedDeletionIsReportedAndTheEntryStays)
{
    // The entry exists in the list only, with no account behind it, which makes the deletion fail
    // after it is confirmed.
    win->Combo1->addItem(QStringLiteral("Ghost"));
    win->Combo1->setEditText(QStringLiteral("Ghost"));
    // Answers are used in order: Yes for the question, then OK for the failure message.
    user->answerMsg(ui::vbYes);
    user->answerMsg(ui::vbOK);
    win->cmdDel_Click();
    ASSERT_EQ(user->boxes().size(), 2u);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_TRUE(itemsOf(win->Combo1).contains(QStringLiteral("Ghost")));
}

TEST_F(Accounts, RoleAccountsAndTheUserInUseAreNotTouched)
{
    user->answerMsg(ui::vbOK, QStringLiteral("Недопустимое имя пользователя _Ivan"));
    create(QStringLiteral("_Ivan"), QStringLiteral("pw"), QStringLiteral("Konstr"));
    EXPECT_FALSE(exists(QStringLiteral("_Ivan")));

    for (const char* name : {"_Ivanov", "_Guest", "ADMIN"}) {
        win->Combo1->setEditText(QString::fromLatin1(name));
        user->answerMsg(ui::vbOK, QStringLiteral("Нельзя удалить пользователя"));
        win->cmdDel_Click();
        EXPECT_TRUE(exists(QString::fromLatin1(name))) << name;
    }
    // One refused creation and three refused deletions give one box each, so no confirmation was
    // asked before a refusal.
    EXPECT_EQ(user->boxes().size(), 4u);
}

TEST_F(Accounts, ChosenLoginShowsTheGroupsOfBothAccounts)
{
    win->Combo1->setCurrentIndex(win->Combo1->findText(QStringLiteral("Ivanov")));
    win->Combo1_Click();
    // The login's own groups come first, then the role account's, each marked with an underscore.
    EXPECT_EQ(win->Label2->text(), QStringLiteral("Users  _Konstr _Users"));
    win->Combo1->setEditText(QStringLiteral("Nobody"));
    win->Combo1_Click();
    // An unknown name clears the label, so Ivanov's groups do not stay beside it.
    EXPECT_EQ(win->Label2->text(), QString());
}

TEST_F(Accounts, PasswordDialogChangesTheOwnPassword)
{
    SKIP_ON_SERVER("an empty password (the server keeps none)");
    ResetProgramState();
    db->installAsAdmin();
    // The session becomes Ivanov's own before the dialog is built, since the dialog shows the
    // session's user name.
    Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("Ivanov"), QStringLiteral("iv-pass"));
    Ses().UserName = QStringLiteral("Ivanov");
    Ses().UserPwd = QStringLiteral("iv-pass");
    frmChangePass dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral(" Изменение пароля"));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Ivanov"));

    dlg.Text1->setText(QStringLiteral("abc"));
    dlg.Text2->setText(QStringLiteral("abd"));
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка в новом пароле"));
    dlg.cmdOK_Click();
    EXPECT_EQ(user->last().title, QStringLiteral("Пароль"));
    EXPECT_TRUE(dlg.Text1->text().isEmpty());
    EXPECT_TRUE(dlg.Text2->text().isEmpty());
    EXPECT_FALSE(dlg.Changed());

    // Equal empty boxes set an empty password.
    dlg.cmdOK_Click();
    // The mismatch emptied both boxes, so this click compares two empty texts and accepts them.
    EXPECT_TRUE(dlg.Changed());
    // The dialog changes the password in the workgroup but leaves the session's copy at the old
    // value.
    EXPECT_EQ(Ses().UserPwd, QStringLiteral("iv-pass"));
    EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QStringLiteral("Ivanov"), QString()));
}

} // namespace
