// The start-up from the command line to the main window: paths, login loop, rights mask and the
// ways a start-up ends.
#include "StartupFixture.h"
#include "startup/Services.h"

#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <map>

namespace {

// Runs the whole start-up without a person at the screen. The driver fills in the login dialogs
// from its queues and records what each one showed, the scripted user answers message and file
// boxes, and the main window is replaced by a counter.
class MainStartup : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        db->addUser(QStringLiteral("Ivanov"), QStringLiteral("iv-pass"), QStringLiteral("Konstr"));
        db->addUser(QStringLiteral("Petrova"), QStringLiteral("pe-pass"), QStringLiteral("Technolog"));
        // Replaces the real main window, so Main returns to the test. The workspace's user is
        // noted at this very moment, as the main window would find it; without a workspace the
        // name is empty.
        Svc().ShowMainWindow = [this] {
            ++mainShown;
            wsUserAtMain = Ses().WS ? Ses().WS->UserName() : QString();
        };
    }
    // Goes through the command-line text rather than handing over a list, so the joining of
    // arguments and the program's own splitting of them are covered too.
    void run(const QStringList& args)
    {
        mMain::SetCommandLine(mMain::JoinArguments(args));
        mMain::Main();
    }
    // Adds up over all runs of one test; a test that runs the start-up several times either sets
    // it back to 0 or expects the total.
    int mainShown = 0;
    QString wsUserAtMain;
    DialogDriver driver;
};

TEST_F(MainStartup, OnlyAPathOffersGuestAndLogsInWithoutPassword)
{
    // nullopt leaves the name the dialog offers, while a string, even an empty one, replaces it.
    // The password is arbitrary because a guest's is not checked.
    driver.logins.push_back({std::nullopt, QStringLiteral("whatever")});
    run({db->dbPath()});
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_EQ(driver.seen[0].text, QStringLiteral("Guest"));
    const QStringList& items = driver.seen[0].items;
    EXPECT_TRUE(items.contains(QStringLiteral("Guest")));
    EXPECT_TRUE(items.contains(QStringLiteral("Ivanov")));
    for (const QString& name : items) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('_'))) << name.toStdString();
        EXPECT_NE(name, QStringLiteral("admin"));
    }
    EXPECT_FALSE(Ses().UserList.contains(QStringLiteral("Guest")));
    EXPECT_TRUE(Ses().UserList.contains(QStringLiteral("Petrova")));

    EXPECT_EQ(mainShown, 1);
    // The session keeps the login name, but the connection works under the role account, whose
    // name has an underscore in front.
    EXPECT_EQ(wsUserAtMain, QStringLiteral("_Guest"));
    EXPECT_EQ(Ses().UserName, QStringLiteral("Guest"));
    EXPECT_EQ(Ses().UserRights, 0);
    EXPECT_FALSE(Ses().Msg.Enabled);
    EXPECT_TRUE(Ses().UserPwd.isEmpty());
    EXPECT_TRUE(user->boxes().empty());
    // Everything the start-up loads is in place.
    EXPECT_EQ(Ses().DbPath, db->dbPath());
    EXPECT_EQ(Ses().DbDir, db->dir());
    EXPECT_EQ(Ses().CfgPath, db->cfgPath());
    // The ids come from the database's own rows, so the test asks only that they were found, not
    // for particular values.
    EXPECT_GT(Ses().actAdded, 0);
    EXPECT_GT(Ses().ClsKitID, 0);
    EXPECT_FALSE(Ses().sqlItem[2].isEmpty());
    EXPECT_EQ(Ses().DocRootDSI, db->dir());
    EXPECT_GT(Ses().FieldSize.PartNumbDSI, 0);
    EXPECT_GT(Ses().FieldSize.KodNameMaterial, 0);
    EXPECT_EQ(Ses().Colors.Grey, 8224125);
    EXPECT_EQ(Ses().Colors.RefDesRowMark, -9954527);
    EXPECT_EQ(Ses().Colors.NewRowMark, -15920872);
}

TEST_F(MainStartup, GuestInAnyLetterCaseSkipsThePassword)
{
    for (const char* name : {"guest", "GUEST", "gUeSt"}) {
        SCOPED_TRACE(name);
        // Clears the session of the previous pass; otherwise a name or connection left over from
        // it could satisfy the checks of this one.
        ResetProgramState();
        mainShown = 0;
        driver.logins.push_back({QString::fromLatin1(name), QStringLiteral("wrong")});
        run({db->dbPath()});
        EXPECT_EQ(mainShown, 1);
        EXPECT_TRUE(user->boxes().empty());
        // the guest's name as the program keeps it: no message menus, whatever the case typed
        EXPECT_EQ(Ses().UserName, QStringLiteral("Guest"));
        // Compared without letter case, since the connection may carry the name as typed; only the
        // session's name is required in its stored spelling.
        EXPECT_EQ(wsUserAtMain.toLower(), QStringLiteral("_guest"));
        EXPECT_FALSE(Ses().Msg.Enabled);
        EXPECT_EQ(Ses().UserRights, 0);
    }
}

// A login typed in another letter case than its account's: the session holds the account's name as
// stored, which the windows compare with the signers and authors the database keeps.
TEST_F(MainStartup, ALoginTypedInAnotherCaseHoldsTheStoredName)
{
    for (const char* typed : {"ivanov", "IVANOV", "Ivanov"}) {
        SCOPED_TRACE(typed);
        ResetProgramState();
        mainShown = 0;
        driver.logins.push_back({QString::fromLatin1(typed), QStringLiteral("iv-pass")});
        // The typed spelling is given both on the command line and in the dialog, so neither way
        // in may leave it in the session.
        run({db->dbPath(), QString::fromLatin1(typed)});
        EXPECT_EQ(mainShown, 1);
        EXPECT_EQ(Ses().UserName.toStdString(), "Ivanov");
        EXPECT_EQ(wsUserAtMain.toStdString(), "_Ivanov");
        EXPECT_EQ(Ses().UserRights, 0x5749);
        EXPECT_TRUE(Ses().Msg.Enabled);
    }
}

// One login and what the start-up must make of it. The name serves as login, as the stem of the
// role account and, after "pw-", as password for the accounts the test adds itself.
struct RightsCase {
    const char* name;
    const char* group;            // as created by the accounts window
    const char* extraGroup;       // a further group of the role account (after "Users")
    // The exact value expected in the session's UserRights; -1 has every bit set, so an
    // administrator passes any test of a single bit.
    int mask;
    // An administrator stays connected under the login's own name, the others under their role
    // account.
    const char* workspaceUser;
};

TEST_F(MainStartup, RightsMaskComesFromAdminsOrTheFirstRoleGroup)
{
    const RightsCase cases[] = {
        {"Ivanov", "Konstr", nullptr, 0x5749, "_Ivanov"},
        {"Petrova", "Technolog", nullptr, 0x4500, "_Petrova"},
        {"Boss", "Admins", nullptr, -1, "Boss"},
        {"Chef", "Chief", "Buyer", 0x24, "_Chef"},       // the group listed first wins
        {"Shop", "Buyer", "Chief", 0x8820, "_Shop"},
        {"Plain", "Users", nullptr, 0, "_Plain"},
        {"Late", "Users", "Radist", 0x2690, "_Late"},    // "Users" is no role group
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // SetUp has already added these two, so only the remaining names are created here.
        if (name != QLatin1String("Ivanov") && name != QLatin1String("Petrova"))
            db->addUser(name, QStringLiteral("pw-") + name, QString::fromLatin1(c.group));
        // Added to the role account, not to the login, and after the first group. That order is
        // what the Chef and Shop cases turn on: the same two groups give 0x24 one way round and
        // 0x8820 the other.
        if (c.extraGroup)
            db->addToGroup(QStringLiteral("_") + name, QString::fromLatin1(c.extraGroup));
        const QString password = name == QLatin1String("Ivanov") ? QStringLiteral("iv-pass")
            : name == QLatin1String("Petrova")                   ? QStringLiteral("pe-pass")
                                                                 : QStringLiteral("pw-") + name;
        ResetProgramState();
        mainShown = 0;
        driver.logins.push_back({name, password});
        run({db->dbPath(), name});
        EXPECT_EQ(mainShown, 1);
        EXPECT_EQ(Ses().UserRights, c.mask);
        EXPECT_EQ(wsUserAtMain, QString::fromLatin1(c.workspaceUser));
        EXPECT_TRUE(Ses().Msg.Enabled);
        EXPECT_TRUE(user->boxes().empty());
        // the database gives the connection the rights of the same group, not of the other one
        auto answer = [](const char* sql) {
            try {
                // Runs on the connection the login has just opened. The statements set a column to
                // its own value, so they change no data, and the error number alone tells whether
                // the right is there.
                Db().Execute(QString::fromUtf8(sql));
                return 0;
            } catch (const osl::Error& e) {
                return e.number();
            }
        };
        // Shop has 0x8820, and 0x8820 & 0x800 is not zero, so the update is accepted; Chef has
        // 0x24, where that bit is missing, and gets the permission error.
        EXPECT_EQ(answer("UPDATE Suppliers SET SuppName = SuppName WHERE ID = 0"),
                  (c.mask & 0x800) ? 0 : dao::errTableNoPermission); // the buyer's
        // && binds tighter than ?:, so both comparisons choose the result. Plain with mask 0 and
        // Shop with 0x8820 are refused, and the other cases, Boss with -1 included, are accepted.
        EXPECT_EQ(answer("UPDATE DSI SET Utv = Utv WHERE ID = 0"),
                  c.mask != 0 && c.mask != 0x8820 ? 0 : dao::errTableNoPermission); // every role's but the buyer's
    }
}

TEST_F(MainStartup, RefusedPasswordShowsTheEngineTextAndTheDialogAgain)
{
    driver.logins.push_back({QStringLiteral("Ivanov"), QStringLiteral("wrong")});
    // The second dialog gets only a new password; the name is left as it stands, which shows that
    // the dialog kept it after the refusal.
    driver.logins.push_back({std::nullopt, QStringLiteral("iv-pass")});
    user->answerMsg(ui::vbOK);
    run({db->dbPath(), QStringLiteral("Ivanov")});
    ASSERT_EQ(user->boxes().size(), 1u);
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_FALSE(user->last().text.isEmpty());
    ASSERT_EQ(driver.seen.size(), 2u);
    // The second dialog must offer the same names even though the first login attempt was refused.
    EXPECT_EQ(driver.seen[1].items, driver.seen[0].items);
    EXPECT_EQ(driver.seen[1].text, QStringLiteral("Ivanov")); // the typed name stays
    EXPECT_FALSE(driver.seen[1].connected); // the refused login never reached the database
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(Ses().UserRights, 0x5749);
}

TEST_F(MainStartup, CancelOrAnEmptyNameEndsWithoutAWindow)
{
    // A refused password, then Cancel.
    driver.logins.push_back({QStringLiteral("Ivanov"), QStringLiteral("wrong")});
    // The third field asks for a password change and the fourth cancels the dialog.
    driver.logins.push_back({std::nullopt, QString(), false, true});
    user->answerMsg(ui::vbOK);
    run({db->dbPath(), QStringLiteral("Ivanov")});
    EXPECT_EQ(mainShown, 0);
    // Giving up must release both the database and the workspace, not merely skip the main window.
    EXPECT_FALSE(Ses().DB);
    EXPECT_FALSE(Ses().WS);
    EXPECT_TRUE(NoWindowLeft());

    // An empty name.
    ResetProgramState();
    // An empty string here, not nullopt: it wipes the offered Guest, which would otherwise log in.
    driver.logins.push_back({QString(), QString()});
    run({db->dbPath()});
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(NoWindowLeft());
    // The record is not cleared between the two runs, so this one box is the refused password of
    // the first; the empty name ended the start-up without a message.
    EXPECT_EQ(user->boxes().size(), 1u);
}

TEST_F(MainStartup, PathsNotEndingInLowerCaseMdbOpenTheFileDialog)
{
    // Three arguments count as none: the dialog, and no login name.
    user->answerOpenFile(QString());
    run({db->dbPath(), QStringLiteral("Ivanov"), QStringLiteral("extra")});
    // The scripted user records file dialogs together with message boxes, so a count of 1 also
    // means that no error was shown.
    ASSERT_EQ(user->boxes().size(), 1u);
    EXPECT_EQ(user->last().kind, ScriptedUi::Kind::OpenFile);
    EXPECT_EQ(user->last().title, QStringLiteral("Открыть файл"));
    EXPECT_EQ(user->last().filter, QStringLiteral("MS Acces file (*.mdb)|*.mdb"));
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(driver.seen.empty());
    EXPECT_TRUE(NoWindowLeft());

    // An upper-case extension: the chosen file is used, the login name of the command line stays.
    user->clearRecord();
    ResetProgramState();
    QString upper = db->dbPath();
    // Swaps only the last three letters, turning "name.mdb" into "name.MDB". The start-up compares
    // the ending by letter case and asks for a file even though the path is otherwise right.
    upper.chop(3);
    upper += QStringLiteral("MDB");
    user->answerOpenFile(db->dbPath());
    driver.logins.push_back({QStringLiteral("Guest"), QString()});
    run({upper, QStringLiteral("Ivanov")});
    ASSERT_EQ(driver.seen.size(), 1u);
    // The offered name comes from the command line although its path was rejected; the driver then
    // types Guest over it.
    EXPECT_EQ(driver.seen[0].text, QStringLiteral("Ivanov"));
    EXPECT_EQ(Ses().DbPath, db->dbPath());
    EXPECT_EQ(mainShown, 1);

    // No arguments at all.
    user->clearRecord();
    ResetProgramState();
    user->answerOpenFile(QString());
    run({});
    EXPECT_EQ(user->boxes().size(), 1u);
    // Still the 1 from the run before: leaving the file dialog without a choice opened nothing.
    EXPECT_EQ(mainShown, 1);
}

TEST_F(MainStartup, PasswordChangeAtLogin)
{
    driver.logins.push_back({QStringLiteral("Ivanov"), QStringLiteral("iv-pass"), true});
    // The driver hands out these pairs in order. The first pair differs and brings up the error
    // box, then the password window asks again and takes the matching pair.
    driver.newPasswords.push_back({QStringLiteral("one"), QStringLiteral("two")});
    driver.newPasswords.push_back({QStringLiteral("new-pass"), QStringLiteral("new-pass")});
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка в новом пароле"));
    run({db->dbPath(), QStringLiteral("Ivanov")});
    ASSERT_EQ(user->boxes().size(), 1u);
    EXPECT_EQ(user->last().title, QStringLiteral("Пароль"));
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(Ses().UserRights, 0x5749);
    // Logs in anew under the login's own account, so the checks ask the stored account and not the
    // session. The new password must open it and the old one must not.
    EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QStringLiteral("Ivanov"), QStringLiteral("new-pass")));
    EXPECT_THROW(dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QStringLiteral("Ivanov"), QStringLiteral("iv-pass")), osl::Error);
}

TEST_F(MainStartup, MissingSystemRecordEndsTheStartup)
{
    // The start-up looks up this class to fill ClsKitID, so without the row it can't go on,
    // although the login itself is valid.
    db->exec(QStringLiteral("DELETE FROM ClassDSI WHERE clName = '_Kit'"));
    driver.logins.push_back({QStringLiteral("Ivanov"), QStringLiteral("iv-pass")});
    // Two boxes are expected in this order: first the cause, then the general message that ends
    // the start-up.
    user->answerMsg(ui::vbOK, QStringLiteral("В Базе не найден класс _Kit"));
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка при подключении к Базе"));
    run({db->dbPath(), QStringLiteral("Ivanov")});
    EXPECT_EQ(user->boxes().size(), 2u);
    EXPECT_EQ(user->last().text, QStringLiteral("Ошибка при подключении к Базе"));
    EXPECT_EQ(mainShown, 0);
    EXPECT_FALSE(Ses().DB);
    EXPECT_TRUE(NoWindowLeft());
}

TEST_F(MainStartup, MissingChangeTypeEndsTheStartup)
{
    // Removing a single change type is enough to stop the start-up, since the ids of the change
    // types are loaded before the main window opens.
    db->exec(QStringLiteral("DELETE FROM LogAction WHERE ChangeType = 'Удален компонент'"));
    driver.logins.push_back({QStringLiteral("Guest"), QString()});
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка в таблице LogAction"));
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка при подключении к Базе"));
    run({db->dbPath()});
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(NoWindowLeft());
}

TEST_F(MainStartup, LoginWithoutRoleAccountCannotOpenTheDatabase)
{
    // The empty group leaves the login without a role account. The password is right, so the
    // dialog is not shown again; the start-up fails later, when the database is to be opened.
    db->addUser(QStringLiteral("Lonely"), QStringLiteral("lo-pass"), QString());
    driver.logins.push_back({QStringLiteral("Lonely"), QStringLiteral("lo-pass")});
    user->answerMsg(ui::vbOK);
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка при подключении к Базе"));
    run({db->dbPath(), QStringLiteral("Lonely")});
    EXPECT_EQ(mainShown, 0);
    EXPECT_EQ(Ses().UserRights, 0);
    EXPECT_TRUE(NoWindowLeft());
}

TEST_F(MainStartup, DatabaseVersionDecidesWhetherTheStartupGoesOn)
{
    // A newer version of this kind only informs: the box is answered and the main window still
    // opens.
    db->exec(QStringLiteral("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (4, 5, 9)"));
    driver.logins.push_back({QStringLiteral("Guest"), QString()});
    user->answerMsg(ui::vbOK, QStringLiteral("Имеется новая версия OSL 4.5.9"));
    run({db->dbPath()});
    EXPECT_EQ(user->last().icon, ui::vbInformation);
    EXPECT_EQ(mainShown, 1);

    ResetProgramState();
    user->clearRecord();
    // The 4.5.9 row is still in the table, so the start-up has to go by 5.0.0 of the two. This
    // time the box is critical and the start-up ends.
    db->exec(QStringLiteral("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (5, 0, 0)"));
    driver.logins.push_back({QStringLiteral("Guest"), QString()});
    user->answerMsg(ui::vbOK, QStringLiteral("Изменена структура Базы"));
    user->answerMsg(ui::vbOK, QStringLiteral("Ошибка при подключении к Базе"));
    run({db->dbPath()});
    ASSERT_EQ(user->boxes().size(), 2u);
    EXPECT_EQ(user->boxes()[0].icon, ui::vbCritical);
    EXPECT_EQ(user->boxes()[0].text, QStringLiteral("Изменена структура Базы\n\nИспользуйте OSL 5.0.0"));
    // Counts the first run only; the second must not add to it.
    EXPECT_EQ(mainShown, 1);
    EXPECT_TRUE(NoWindowLeft());
}

} // namespace

// On a server a workstation works on two connections of its login (its windows' and the account
// queries'); the guest's of the login window is closed once the login is decided, so that the
// server's connections serve as many workstations as they can.
TEST_F(MainStartup, AWorkstationHoldsTwoConnectionsOfItsLoginAndNoneOfTheGuest)
{
    const QString server = dao::detail::SettingFor(db->dbPath(), QStringLiteral("Server"));
    // No server is set for a database kept in files, so there are no server connections to count.
    if (server.isEmpty())
        GTEST_SKIP() << "a server's connections";
    // the connections of each login to the database (the test's own included)
    auto count = [&] {
        std::map<QString, int> counted;
        // Counting opens a connection of its own, which appears in the result under its login. It
        // does so in both counts, so it drops out of the difference.
        dao::pg::Link owner(server);
        const dao::pg::Result r = owner.runOnce("SELECT usename::text, count(*) FROM pg_catalog.pg_stat_activity "
                                                "WHERE datname = current_database() GROUP BY 1",
                                                {});
        for (int i = 0; i < r.rows(); ++i)
            counted[r.text(i, 0)] = r.text(i, 1).toInt();
        return counted;
    };
    std::map<QString, int> atMain;
    // Takes the place of the counter from SetUp. The count has to happen inside the call, while
    // the start-up holds the connections a workstation would keep.
    Svc().ShowMainWindow = [&] { atMain = count(); };
    for (const char* login : {"Ivanov", "admin"}) {
        SCOPED_TRACE(login);
        ResetProgramState();
        const QString name = QString::fromLatin1(login), role = dao::pg::RoleName(server, name);
        // Taken after the reset, so the previous login's connections are gone, while those of the
        // test itself stay in the baseline; this matters for admin, which the test may also use.
        std::map<QString, int> before = count();
        atMain.clear();
        driver.logins.push_back({name, name == u"Ivanov" ? QStringLiteral("iv-pass") : db->adminPassword()});
        run({db->dbPath(), name});
        // An empty map means the main window was never reached, and the differences below would
        // then say nothing about the start-up.
        ASSERT_FALSE(atMain.empty());
        // A login missing from a map reads as 0. With 1 connection before and 3 at the main window
        // the difference is 2 and passes; with 4 it would be 3 and fail.
        EXPECT_LE(atMain[role] - before[role], 2);
        EXPECT_GE(atMain[role] - before[role], 1);
        // An absolute count rather than a difference: not one guest connection may remain, whoever
        // opened it.
        EXPECT_EQ(atMain[dao::pg::RoleName(server, QStringLiteral("_Guest"))], 0);
    }
}
