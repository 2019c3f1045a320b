// On a server installation the server alone decides who logs in and which groups one has: the
// shared workgroup file, which every user of the installation can write, neither locks anybody out
// nor grants anything, whatever is done to it.
#include "platform/dao/Installation.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace server_workgroup_file {

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// ahead of anything that needs the server. A variable that is set but empty counts as unset.
#define NEEDS_SERVER()                                                                                                 \
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER")) GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)"

// Gives 0 when the call throws nothing; an exception of another type passes through and fails the
// test.
template <class F> int failure(F&& f) {
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}

// Runs one or more statements separated by semicolons, on a connection of its own that is closed
// again before the file is next used. The function must return void for ASSERT_EQ, and a failed
// open leaves only this helper, not the calling test.
void sql(const QString& file, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " " << text;
    sqlite3_free(err);
    sqlite3_close(db);
}

} // namespace server_workgroup_file

TEST(ServerWorkgroupFile, WhatIsDoneToTheSharedFileLocksNobodyOutNorGrantsAnything) {
    NEEDS_SERVER();
    namespace f = server_workgroup_file;
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Petrov", "pw-p", "AdvKonstr");
    const QString mdw = t.mdwPath();
    const QString kept = t.dir() + "kept.mdw";
    // Copied after both accounts are added, so each restore at the end of a round brings them
    // back.
    ASSERT_TRUE(QFile::copy(mdw, kept));
    const QString key = dao::Settings::Value("RoleKey");
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"another's hash copied over the account's",
         [&] {
             // If the file decided, Ivanov would now get in with pw-p and be refused with pw-i,
             // the reverse of what the loop expects.
             f::sql(mdw, "UPDATE Accounts SET Hash = (SELECT Hash FROM Accounts WHERE NameKey = 'petrov') WHERE NameKey = 'ivanov';"
                         "UPDATE Accounts SET Hash = (SELECT Hash FROM Accounts WHERE NameKey = '_petrov') WHERE NameKey = '_ivanov'");
         }},
        {"the account's rows deleted",
         [&] {
             // The memberships go first, because their subquery finds the IDs through the account
             // rows that the second statement deletes.
             f::sql(mdw, "DELETE FROM Members WHERE AccountID IN (SELECT ID FROM Accounts WHERE NameKey IN ('ivanov', '_ivanov'));"
                         "DELETE FROM Accounts WHERE NameKey IN ('ivanov', '_ivanov')");
         }},
        {"the account put into Admins and its role account into Chief",
         [&] {
             f::sql(mdw, "INSERT INTO Members (AccountID, GroupID) SELECT a.ID, g.ID FROM Accounts a, Groups g "
                         "WHERE a.NameKey = 'ivanov' AND g.NameKey = 'admins';"
                         "INSERT INTO Members (AccountID, GroupID) SELECT a.ID, g.ID FROM Accounts a, Groups g "
                         "WHERE a.NameKey = '_ivanov' AND g.NameKey = 'chief'");
         }},
        {"the file overwritten",
         [&] {
             // Filled with 4096 letters x, the file lacks the SQLite header and cannot be read as
             // a database.
             QFile file(mdw);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(4096, 'x'));
         }},
        {"the file deleted", [&] { ASSERT_TRUE(QFile::remove(mdw)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        EXPECT_EQ(dao::CheckInstallation(t.dbPath(), mdw), QString());
        // the own password lets in, another's does not
        EXPECT_EQ(f::failure([&] { dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw-p"); }), dao::errInvalidAccount);
        std::shared_ptr<dao::Workspace> own;
        // An ASSERT, since own stays null after a refused login and is dereferenced next.
        ASSERT_EQ(f::failure([&] { own = dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw-i"); }), 0);
        EXPECT_FALSE(own->GroupsOfUser("Ivanov").contains("Admins"));
        EXPECT_TRUE(own->UsersOfGroup("Users").contains("Ivanov", Qt::CaseInsensitive));
        std::shared_ptr<dao::Workspace> role;
        // The role account's password is derived from the login's name without the underscore.
        ASSERT_EQ(f::failure([&] { role = dao::DBEngine::CreateWorkspace("MyWS", "_Ivanov", dao::DeriveRolePassword(key, "Ivanov")); }),
                  0);
        QStringList groups = role->GroupsOfUser("_Ivanov");
        groups.sort();
        // Comparing the whole sorted list catches a lost group as well as an added one, such as
        // Chief from the third case.
        EXPECT_EQ(groups, (QStringList{"Konstr", "Users"}));
        // the designer writes what designers write, and no more than that
        std::shared_ptr<dao::Database> db = role->OpenDatabase(t.dbPath());
        EXPECT_EQ(f::failure([&] { db->Execute("UPDATE DSI SET KodName = 'x' WHERE ID = 0"); }), 0);
        EXPECT_EQ(f::failure([&] { db->Execute("UPDATE Suppliers SET Addr = 'x' WHERE ID = 0"); }), dao::errTableNoPermission);
        db->Close();
        role->Close();
        own->Close();
        // QFile::copy does not overwrite, so the damaged file goes first. The result is ignored
        // because the last case has already deleted it.
        QFile::remove(mdw);
        ASSERT_TRUE(QFile::copy(kept, mdw));
    }
}
