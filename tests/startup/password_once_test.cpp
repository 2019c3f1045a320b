// The start verifies each of the installation's password hashes once: the check before the login
// window, and the guest's connection and the database opened after it reuse its verdict only for the
// very hash text and password it verified.
#include "StartupFixture.h"
#include "common/OnServer.h"

#include "platform/dao/Installation.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/Services.h"
#include "startup/mMain.h"

#include <QFile>
#include <functional>
#include <sqlite3.h>

namespace {

int verified() { return dao::detail::PasswordWorkDone().verified; }

void setHash(const QString& path, const char* sql, const QString& hash)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), SQLITE_OK);
    const QByteArray text = hash.toLatin1();
    sqlite3_bind_text(st, 1, text.constData(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_changes(h), 1);
    sqlite3_close_v2(h);
}

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}

class PasswordOnce : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        Svc().ShowMainWindow = [] {};
        ResetProgramState(); // the fixture's own connection lets go of the files
        dao::Settings::SetDatabasePath(db->dbPath());
        dao::DBEngine::SetSystemDB(db->mdwPath());
        dao::detail::ForgetKeptPasswords(); // as a new start: the fixture opened the database
    }
    QString guestPassword() const
    {
        return dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), QStringLiteral("Guest"));
    }
};

TEST_F(PasswordOnce, TheStartVerifiesEachHashOnceBeforeTheLoginWindow)
{
    DialogDriver driver;
    LoginAction cancel;
    cancel.cancel = true;
    driver.logins.push_back(cancel);
    const int before = verified();
    mMain::SetCommandLine(mMain::JoinArguments({db->dbPath()}));
    mMain::Main();
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_TRUE(driver.seen[0].connected);
    EXPECT_TRUE(user->boxes().empty());
    // the guest's role hash and the database password's; the server checks its accounts itself
    EXPECT_EQ(verified() - before, db->onServer() ? 0 : 2);
}

// What changes between the check and the openings is verified again, and refused when it does not
// match; only the very pair the check verified goes without.
TEST_F(PasswordOnce, AHashOrPasswordChangedAfterTheCheckIsVerifiedAgain)
{
    SKIP_ON_SERVER("the server checks the accounts and keeps no database password in a file");
    struct Case {
        const char* what;
        std::function<void(TestDb&)> change; // after the check
        QString guestPassword;               // empty: the settings' own
        QString dbPassword;                  // empty: the settings' own
        int guestError;
        int openError;
        int verifications; // by the guest's connection and the database's opening
    };
    const QString other = QStringLiteral("не тот пароль");
    // a hash of the password the function names, written in place of the database's or the guest's
    using Password = std::function<QString(TestDb&)>;
    const auto dbHash = [](Password pw) {
        return [pw](TestDb& d) {
            setHash(d.dbPath(), "UPDATE MSysDbPassword SET Hash = ?1", dao::detail::HashPassword(pw(d)));
        };
    };
    const auto guestHash = [](Password pw) {
        return [pw](TestDb& d) {
            setHash(d.mdwPath(), "UPDATE Accounts SET Hash = ?1 WHERE NameKey = '_guest'", dao::detail::HashPassword(pw(d)));
        };
    };
    const Password otherPw = [other](TestDb&) { return other; };
    const Password ownDbPw = [](TestDb& d) { return d.databasePassword(); };
    const Password ownGuestPw = [this](TestDb&) { return guestPassword(); };
    const Case cases[] = {
        {"nothing changed", [](TestDb&) {}, {}, {}, 0, 0, 0},
        {"the database's hash made for another password", dbHash(otherPw), {}, {}, 0, 3031, 1},
        {"the database's hash made anew for its password", dbHash(ownDbPw), {}, {}, 0, 0, 1},
        {"the guest's hash made for another password", guestHash(otherPw), {}, {}, 3029, 0, 1},
        {"the guest's hash made anew for its password", guestHash(ownGuestPw), {}, {}, 0, 0, 1},
        {"another database password", [](TestDb&) {}, {}, other, 0, 3031, 1},
        {"another guest password", [](TestDb&) {}, other, {}, 3029, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb d;
        dao::Settings::SetDatabasePath(d.dbPath());
        dao::DBEngine::SetSystemDB(d.mdwPath());
        d.adminWorkspace(); // logged in before the check, as the fixture's own connection
        dao::detail::ForgetKeptPasswords();
        const QString guestPw = c.guestPassword.isEmpty() ? guestPassword() : c.guestPassword;
        const QString dbPw = c.dbPassword.isEmpty() ? d.databasePassword() : c.dbPassword;
        int before = verified();
        ASSERT_EQ(dao::CheckInstallation(d.dbPath(), d.mdwPath()), QString());
        EXPECT_EQ(verified() - before, 2);
        c.change(d);
        before = verified();
        EXPECT_EQ(errorOf([&] { dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("_Guest"), guestPw); }),
                  c.guestError);
        EXPECT_EQ(errorOf([&] { d.adminWorkspace()->OpenDatabase(d.dbPath(), false, false, QStringLiteral(";pwd=") + dbPw); }),
                  c.openError);
        EXPECT_EQ(verified() - before, c.verifications);
    }
}

} // namespace
