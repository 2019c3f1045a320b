// On a server no login holds up the writers of rows it may not write itself: the locks that make
// others wait need the right to write what they lock, and nothing of the program takes a lock that
// any login could take as well. And the server alone decides who logs in and which groups one has:
// the shared workgroup file, which every user of the installation can write, neither locks anybody
// out nor grants anything, whatever is done to it.
#include "platform/dao/Installation.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "RoleProgram.h"
#include "common/TestDb.h"
#include "common/OnServer.h"
#include "common/ErrorNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace server_locks {



QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

using Program = RoleProgram;
inline Program programOf(TestDb& t, const QString& login, const QString& password) { return RoleProgramOf(t, login, password); }

void sql(const QString& file, const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " " << text;
    sqlite3_free(err);
    sqlite3_close(db);
}

} // namespace server_locks

// The buyer (no right to write the catalogue) tries every lock of a catalogue row or of the office
// that psql offers him, with his own password, and keeps his transactions open; the program's own
// transaction of his reads the row too. A designer's re-read and write of that row, through a
// recordset too, still commit at once.
TEST(ServerLocks, ALoginThatMayNotWriteRowsCannotHoldUpTheirWriters) {
    NEEDS_SERVER();
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Kuznetsov", "pw-k", "Buyer");
    t.exec("INSERT INTO DSI (PartNumb, KodName) VALUES ('АБВГ.1', 'Корпус')");
    const qint64 id = t.open()->OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.1'").Fields(0).toLongLong();
    const QString login = dao::pg::RoleName(server_locks::serverOf(t), "Kuznetsov");
    const QString act = dao::pg::RoleName(server_locks::serverOf(t), "_Kuznetsov");
    struct Attempt {
        QByteArray sql;
        bool refused; // else it runs, and holds nothing a writer waits for
    };
    const Attempt attempts[] = {
        {"SELECT * FROM dsi FOR UPDATE", true},
        {"SELECT * FROM dsi FOR NO KEY UPDATE", true},
        {"SELECT * FROM dsi FOR SHARE", true},
        {"SELECT * FROM dsi FOR KEY SHARE", true},
        {"LOCK TABLE dsi IN SHARE MODE", true},
        {"LOCK TABLE dsi IN ACCESS EXCLUSIVE MODE", true},
        {"SELECT pg_advisory_lock(4931051)", false},
        {"SELECT pg_advisory_xact_lock(4931052)", false},
        {"SELECT * FROM dsi", false},
    };
    std::vector<std::unique_ptr<dao::pg::Link>> held;
    for (bool takeRole : {false, true}) {
        auto l = std::make_unique<dao::pg::Link>(server_locks::serverOf(t), dao::pg::Login{login, "pw-k", {}});
        if (takeRole)
            l->command("SET ROLE " + l->ident(act));
        l->command("BEGIN");
        for (Attempt a : attempts) {
            if (takeRole) // a lock of its own, not the one its first connection holds
                a.sql.replace("49310", "59310");
            EXPECT_EQ(ErrorNumberOf([&] { l->runOnce(a.sql, {}); }) != 0, a.refused) << a.sql.constData() << (takeRole ? " (role)" : "");
        }
        held.push_back(std::move(l));
    }
    server_locks::Program buyerAt = server_locks::programOf(t, "Kuznetsov", "pw-k");
    auto buyer = buyerAt.db;
    dao::detail::BeginTransaction(*buyer);
    EXPECT_EQ(buyer->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id}).Fields(0).toString(), "Корпус");

    dao::DBEngine::SetBusyTimeout(300);
    server_locks::Program designerAt = server_locks::programOf(t, "Ivanov", "pw-i");
    auto designer = designerAt.db;
    EXPECT_EQ(ErrorNumberOf([&] {
                  dao::detail::BeginTransaction(*designer);
                  designer->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id});
                  designer->Execute("UPDATE DSI SET KodName = 'Крышка' WHERE ID = ?", {id});
                  dao::detail::CommitTransaction(*designer);
              }),
              0);
    EXPECT_EQ(ErrorNumberOf([&] {
                  auto rs = designer->OpenRecordset("SELECT * FROM DSI WHERE ID = ?", {id});
                  rs.Edit();
                  rs.SetField("KodName", "Основание");
                  rs.Update();
              }),
              0);
    dao::DBEngine::SetBusyTimeout(5000);
    EXPECT_EQ(t.open()->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id}).Fields(0).toString(), "Основание");
    dao::detail::RollbackTransaction(*buyer);
    for (auto& l : held)
        l->command("ROLLBACK");
}

// Each login holds no more connections at once than the installation's ConnectionLimit, so that no
// login uses up the server's; the others still connect.
TEST(ServerLocks, ALoginsConnectionsAreLimited) {
    NEEDS_SERVER();
    qputenv("OSL_CONNECTIONLIMIT", "2");
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Petrov", "pw-p", "AdvKonstr");
    qunsetenv("OSL_CONNECTIONLIMIT");
    auto connect = [&](const char* login, const char* pw) {
        return std::make_unique<dao::pg::Link>(server_locks::serverOf(t),
                                               dao::pg::Login{dao::pg::RoleName(server_locks::serverOf(t), login), pw, {}});
    };
    std::vector<std::unique_ptr<dao::pg::Link>> held;
    held.push_back(connect("Ivanov", "pw-i"));
    held.push_back(connect("Ivanov", "pw-i"));
    EXPECT_NE(ErrorNumberOf([&] { connect("Ivanov", "pw-i"); }), 0);
    EXPECT_EQ(ErrorNumberOf([&] { held.push_back(connect("Petrov", "pw-p")); }), 0);
}

TEST(ServerWorkgroupFile, WhatIsDoneToTheSharedFileLocksNobodyOutNorGrantsAnything) {
    NEEDS_SERVER();
    namespace f = server_locks;
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Petrov", "pw-p", "AdvKonstr");
    const QString mdw = t.mdwPath();
    const QString kept = t.dir() + "kept.mdw";
    ASSERT_TRUE(QFile::copy(mdw, kept));
    const QString key = dao::Settings::Value("RoleKey");
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"another's hash copied over the account's",
         [&] {
             f::sql(mdw, "UPDATE Accounts SET Hash = (SELECT Hash FROM Accounts WHERE NameKey = 'petrov') WHERE NameKey = 'ivanov';"
                         "UPDATE Accounts SET Hash = (SELECT Hash FROM Accounts WHERE NameKey = '_petrov') WHERE NameKey = '_ivanov'");
         }},
        {"the account's rows deleted",
         [&] {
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
        EXPECT_EQ(ErrorNumberOf([&] { dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw-p"); }), dao::errInvalidAccount);
        std::shared_ptr<dao::Workspace> own;
        ASSERT_EQ(ErrorNumberOf([&] { own = dao::DBEngine::CreateWorkspace("MyWS", "Ivanov", "pw-i"); }), 0);
        EXPECT_FALSE(own->GroupsOfUser("Ivanov").contains("Admins"));
        EXPECT_TRUE(own->UsersOfGroup("Users").contains("Ivanov", Qt::CaseInsensitive));
        std::shared_ptr<dao::Workspace> role;
        ASSERT_EQ(ErrorNumberOf([&] { role = dao::DBEngine::CreateWorkspace("MyWS", "_Ivanov", dao::DeriveRolePassword(key, "Ivanov")); }),
                  0);
        QStringList groups = role->GroupsOfUser("_Ivanov");
        groups.sort();
        EXPECT_EQ(groups, (QStringList{"Konstr", "Users"}));
        // the designer writes what designers write, and no more than that
        std::shared_ptr<dao::Database> db = role->OpenDatabase(t.dbPath());
        EXPECT_EQ(ErrorNumberOf([&] { db->Execute("UPDATE DSI SET KodName = 'x' WHERE ID = 0"); }), 0);
        EXPECT_EQ(ErrorNumberOf([&] { db->Execute("UPDATE Suppliers SET Addr = 'x' WHERE ID = 0"); }), dao::errTableNoPermission);
        db->Close();
        role->Close();
        own->Close();
        QFile::remove(mdw);
        ASSERT_TRUE(QFile::copy(kept, mdw));
    }
}

// The administrators' account changes still write the workgroup file beside the server's roles: when
// it is missing or damaged the change is refused naming the file and what is wrong with it, as a file
// installation names it, and nothing is made on the server.
TEST(ServerWorkgroupFile, AnAccountChangeNamesAMissingOrDamagedFile) {
    NEEDS_SERVER();
    TestDb t;
    const QString mdw = t.mdwPath();
    const QString kept = t.dir() + "kept.mdw";
    ASSERT_TRUE(QFile::copy(mdw, kept));
    const QString native = QDir::toNativeSeparators(QFileInfo(mdw).absoluteFilePath());
    const struct {
        const char* what;
        const char* said;
        std::function<void()> damage;
    } cases[] = {
        {"deleted", "Не найден файл рабочей группы", [&] { ASSERT_TRUE(QFile::remove(mdw)); }},
        {"overwritten", "повреждён",
         [&] {
             QFile file(mdw);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(4096, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        // a login after the damage, as the program's start makes it
        std::shared_ptr<dao::Workspace> ws;
        dao::DBEngine::SetSystemDB(mdw);
        ASSERT_EQ(ErrorNumberOf([&] { ws = dao::DBEngine::CreateWorkspace("MyWS", "admin", t.adminPassword()); }), 0);
        try {
            ws->CreateUser("sidorov", "pw-s");
            ADD_FAILURE() << "made";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3028);
            EXPECT_TRUE(e.description().contains(native) && e.description().contains(QString::fromUtf8(c.said)))
                << e.description().toStdString();
        }
        EXPECT_FALSE(ws->UserNames().contains("sidorov", Qt::CaseInsensitive));
        ws->Close();
        QFile::remove(mdw);
        ASSERT_TRUE(QFile::copy(kept, mdw));
    }
}
