// On a server no login holds up the writers of rows it may not write itself: the locks that make
// others wait need the right to write what they lock, and nothing of the program takes a lock that
// any login could take as well.
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"

#include <gtest/gtest.h>

namespace server_locks {

#define NEEDS_SERVER()                                                                                                 \
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER")) GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)"

template <class F> int failure(F&& f) {
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}

QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

// The program's connection of a login's role account, with its workspace.
struct Program {
    std::shared_ptr<dao::Workspace> ws;
    std::shared_ptr<dao::Database> db;
};
Program programOf(TestDb& t, const QString& login, const QString& password) {
    dao::DBEngine::CreateWorkspace("MyWS", login, password);
    Program p;
    p.ws = dao::DBEngine::CreateWorkspace("MyWS", QLatin1Char('_') + login,
                                          dao::DeriveRolePassword(dao::Settings::Value("RoleKey"), login));
    p.db = p.ws->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword());
    return p;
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
            EXPECT_EQ(server_locks::failure([&] { l->runOnce(a.sql, {}); }) != 0, a.refused) << a.sql.constData() << (takeRole ? " (role)" : "");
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
    EXPECT_EQ(server_locks::failure([&] {
                  dao::detail::BeginTransaction(*designer);
                  designer->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id});
                  designer->Execute("UPDATE DSI SET KodName = 'Крышка' WHERE ID = ?", {id});
                  dao::detail::CommitTransaction(*designer);
              }),
              0);
    EXPECT_EQ(server_locks::failure([&] {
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
    EXPECT_NE(server_locks::failure([&] { connect("Ivanov", "pw-i"); }), 0);
    EXPECT_EQ(server_locks::failure([&] { held.push_back(connect("Petrov", "pw-p")); }), 0);
}
