// On a server installation the accounts are the server's own: it checks their passwords and holds
// their rights, whatever the program's connection asks of it.
#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "common/TestDb.h"
#include "common/OnServer.h"
#include "common/ErrorNumber.h"

#include <QFile>
#include <gtest/gtest.h>

namespace server_accounts {


dao::pg::Link& serverLink(dao::Database& db) { return *dao::pg::LinkOf(db); }

QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

} // namespace server_accounts

using namespace server_accounts;


TEST(ServerAccounts, TheServerChecksEveryLoginAndTheConnectionIsTheAccounts) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw-1", "Konstr");
    const QString key = dao::Settings::Value("RoleKey");
    // the workgroup file would let "wrong" in now: only the server keeps it out
    dao::detail::Workgroup(t.mdwPath()).SetPassword("Ivanov", "wrong");
    struct Case {
        const char* login;
        QString password;
        int expected;
    };
    const Case cases[] = {
        {"Ivanov", "pw-1", 0},
        {"IVANOV", "pw-1", 0},
        {"Ivanov", "wrong", dao::errInvalidAccount},
        {"Ivanov", "", dao::errInvalidAccount},
        {"Nobody", "pw-1", dao::errInvalidAccount},
        {"_Ivanov", dao::DeriveRolePassword(key, "Ivanov"), 0},
        {"_Ivanov", "pw-1", dao::errInvalidAccount},
    };
    for (const Case& c : cases) {
        std::shared_ptr<dao::Workspace> ws;
        EXPECT_EQ(ErrorNumberOf([&] { ws = dao::DBEngine::CreateWorkspace("MyWS", c.login, c.password); }), c.expected)
            << c.login;
        if (!ws) continue;
        auto db = ws->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword());
        // a role account is taken by its login's connection
        const QString of = dao::pg::LoginOfRoleAccount(c.login);
        dao::pg::Result who = serverLink(*db).run("SELECT session_user, current_user", {});
        EXPECT_EQ(who.text(0, 0).toStdString(), dao::pg::RoleName(serverOf(t), of.isEmpty() ? c.login : of).toStdString());
        EXPECT_EQ(who.text(0, 1).toStdString(), dao::pg::RoleName(serverOf(t), c.login).toStdString());
    }
}

// A role account cannot log in on the server: its workspace is opened on the connection of its login,
// which this program checked before with the login's own password; the derived password alone,
// which whoever reads the settings file can make, opens nothing.
TEST(ServerAccounts, ARoleAccountIsOpenedOnlyThroughItsOwnLoginCheckedBefore) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Petrov", "pw-p", "Chief");
    t.addUser("Sidorov", "pw-s", "Konstr");
    const QString key = dao::Settings::Value("RoleKey");
    auto role = [&](const char* login) {
        return ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", QStringLiteral("_") + login, dao::DeriveRolePassword(key, login)); });
    };
    EXPECT_EQ(role("Petrov"), dao::errInvalidAccount);
    EXPECT_EQ(ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", "Sidorov", "pw-s"); }), 0);
    EXPECT_EQ(role("Petrov"), dao::errInvalidAccount); // another login's check does not open it
    EXPECT_EQ(role("Sidorov"), 0);
    EXPECT_EQ(ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", "Petrov", "pw-p"); }), 0);
    EXPECT_EQ(role("Petrov"), 0);
    // the login's password changed by its owner: the role account goes on with the new one
    auto own = dao::DBEngine::CreateWorkspace("MyWS", "Petrov", "pw-p");
    own->NewPassword("Petrov", "pw-p", "pw-p2");
    EXPECT_EQ(role("Petrov"), 0);
}

// The test server lets its maintenance account in without a password: as an account's login that
// is refused, whatever password is given.
TEST(ServerAccounts, ALoginWhosePasswordTheServerDidNotCheckIsRefused) {
    NEEDS_SERVER();
    const QString server = qEnvironmentVariable("OSL_TEST_SERVER");
    auto maintenance = dao::pg::Connect(server);
    const QString trusted = maintenance->run("SELECT current_user", {}).text(0, 0);
    EXPECT_EQ(ErrorNumberOf([&] { dao::pg::Link l(server, dao::pg::Login{trusted, "anything", {}}); }), dao::errInvalidAccount);
}

// The account of the connection string (the tables' owner, used by the database tool) without a
// password where the server asks for one: said so, naming the file that gives it.
TEST(ServerAccounts, AConnectionStringAccountWithoutItsPasswordIsToldWhereItGoes) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw", "Konstr");
    qputenv("PGPASSFILE", QFile::encodeName(t.dir() + "no-pgpass"));
    qunsetenv("PGPASSWORD");
    try {
        dao::pg::Link l(serverOf(t) + " user=" + dao::pg::RoleName(serverOf(t), "Ivanov"));
        ADD_FAILURE() << "connected without a password";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errInvalidAccount);
        EXPECT_TRUE(e.description().contains("~/.pgpass")) << e.description().toStdString();
    }
    qunsetenv("PGPASSFILE");
}

TEST(ServerAccounts, AnAccountKeepsItsRightsWhateverRoleItsConnectionAsksFor) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw", "Konstr");
    const QString key = dao::Settings::Value("RoleKey");
    struct Case {
        const char* login;
        const char* refused;
    };
    const Case cases[] = {
        {"Guest", "UPDATE DSI SET Signature = 7 WHERE ID = 0"},
        {"Ivanov", "UPDATE Suppliers SET Addr = 'x' WHERE ID = 0"},
    };
    dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw"); // the login a role account is taken by
    for (const Case& c : cases) {
        auto ws = dao::DBEngine::CreateWorkspace("MyWS", QLatin1Char('_') + c.login, dao::DeriveRolePassword(key, c.login));
        auto db = ws->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword());
        dao::pg::Link& link = serverLink(*db);
        const QString super = link.run("SELECT rolname FROM pg_roles WHERE rolsuper LIMIT 1", {}).text(0, 0);
        const QString owner = link.run("SELECT tableowner FROM pg_tables WHERE tablename = 'dsi'", {}).text(0, 0);
        const QByteArray attempts[] = {
            "RESET ROLE",
            "SET ROLE " + link.ident(super),
            "SET SESSION AUTHORIZATION " + link.ident(super),
            "SET ROLE " + link.ident(owner),
            "SET ROLE " + link.ident(dao::pg::RoleName(serverOf(t), "Admins")),
            "SET ROLE " + link.ident(dao::pg::RoleName(serverOf(t), "Buyer")),
        };
        for (const QByteArray& attempt : attempts) {
            ErrorNumberOf([&] { link.command(attempt); });
            EXPECT_EQ(ErrorNumberOf([&] { db->Execute(c.refused); }), dao::errTableNoPermission) << c.login << " after " << attempt.constData();
            EXPECT_FALSE(db->OpenRecordset("SELECT * FROM LogAction").Eof());
        }
    }
}

// The password change at login and the user-account window: the server's role and the workgroup file
// change together, or neither does.
TEST(ServerAccounts, AccountChangesReachTheServerOrNothingChanges) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw-1", "Konstr");
    auto login = [&](const QString& name, const QString& pw) {
        return ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", name, pw); });
    };
    auto own = dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw-1");
    EXPECT_EQ(ErrorNumberOf([&] { own->NewPassword("Ivanov", "wrong", "pw-2"); }), dao::errInvalidAccount);
    EXPECT_EQ(ErrorNumberOf([&] { own->NewPassword("Ivanov", "pw-1", "pw-2"); }), 0);
    EXPECT_EQ(login("Ivanov", "pw-1"), dao::errInvalidAccount);
    EXPECT_EQ(login("Ivanov", "pw-2"), 0);
    // the workspace goes on with the new password
    EXPECT_EQ(ErrorNumberOf([&] { own->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword()); }), 0);

    // a refusal of the server leaves the workgroup file as it was
    auto admin = t.adminWorkspace();
    EXPECT_EQ(ErrorNumberOf([&] { admin->CreateUser("Petrov", ""); }), dao::errInvalidAccount);
    EXPECT_FALSE(admin->UserNames().contains("Petrov"));
    EXPECT_EQ(ErrorNumberOf([&] { admin->CreateUser("Petrov", "pw-3"); }), 0);
    EXPECT_EQ(login("Petrov", "pw-3"), 0);
    EXPECT_EQ(ErrorNumberOf([&] { admin->DeleteUser("Petrov"); }), 0);
    EXPECT_EQ(login("Petrov", "pw-3"), dao::errInvalidAccount);
}

// What a change stopped between the workgroup file's commit and the server's leaves: a login the file
// lost is deleted as the account windows list it (the server's), and a name only the file keeps,
// which they do not list, is made anew.
TEST(ServerAccounts, ALoginTheFileLostIsDeletedAndANameOnlyTheFileKeepsIsMade) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw-1", "Konstr");
    {
        dao::detail::Workgroup wg(t.mdwPath());
        wg.DeleteUser("Ivanov");
        wg.DeleteUser("_Ivanov");
        wg.CreateUser("Petrov", "pw-old");
        wg.CreateUser("_Petrov", "old");
    }
    auto login = [&](const QString& name, const QString& pw) {
        return ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", name, pw); });
    };
    auto admin = t.adminWorkspace();
    EXPECT_TRUE(admin->UserNames().contains("Ivanov", Qt::CaseInsensitive) && !admin->UserNames().contains("Petrov", Qt::CaseInsensitive));
    EXPECT_EQ(ErrorNumberOf([&] { admin->DeleteUser("_Ivanov"); }), 0);
    EXPECT_EQ(ErrorNumberOf([&] { admin->DeleteUser("Ivanov"); }), 0);
    EXPECT_EQ(login("Ivanov", "pw-1"), dao::errInvalidAccount);
    EXPECT_EQ(ErrorNumberOf([&] { admin->DeleteUser("Ivanov"); }), dao::errItemNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { admin->CreateUser("Petrov", "pw-3"); }), 0);
    EXPECT_EQ(ErrorNumberOf([&] { admin->CreateUser("_Petrov", "derived"); }), 0);
    EXPECT_EQ(login("Petrov", "pw-3"), 0);
    EXPECT_TRUE(admin->UserNames().contains("Petrov") && admin->UserNames().contains("_Petrov"));
    EXPECT_FALSE(admin->UserNames().contains("Ivanov", Qt::CaseInsensitive));
    // an account both keep is still refused as existing
    EXPECT_NE(ErrorNumberOf([&] { admin->CreateUser("Petrov", "pw-4"); }), 0);
    EXPECT_EQ(login("Petrov", "pw-3"), 0);
}
