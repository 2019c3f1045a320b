// On a server no login holds the others up for long: a writer that waits is told which login holds
// it, and a transaction a login leaves open ends by itself within the bound set on the login.
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "RoleProgram.h"
#include "common/TestDb.h"
#include "common/OnServer.h"
#include "common/ErrorNumber.h"

#include <gtest/gtest.h>
#include <tuple>

namespace server_bounds {

QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

using Program = RoleProgram;
inline Program programOf(TestDb& t, const QString& login, const QString& password) { return RoleProgramOf(t, login, password); }

// A session of the login itself, as psql would open it.
std::unique_ptr<dao::pg::Link> sessionOf(const TestDb& t, const char* login, const char* password)
{
    return std::make_unique<dao::pg::Link>(serverOf(t), dao::pg::Login{dao::pg::RoleName(serverOf(t), login), password, {}});
}

// The error of a function: its number and text.
std::pair<int, QString> failure(const std::function<void()>& f)
{
    try {
        f();
        return {0, {}};
    } catch (const osl::Error& e) {
        return {e.number(), e.description()};
    }
}

} // namespace server_bounds

// A designer's write that waits past the busy timeout for a row that another login's session holds
// (the program's own re-read, or psql) is refused with that login's name; nothing is written.
TEST(ServerBounds, AWriterThatWaitsIsToldWhichLoginHoldsTheRow)
{
    NEEDS_SERVER();
    namespace f = server_bounds;
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Petrov", "pw-p", "AdvKonstr");
    t.exec("INSERT INTO DSI (PartNumb, KodName) VALUES ('АБВГ.1', 'Корпус')");
    const qint64 id = t.open()->OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.1'").Fields(0).toLongLong();
    f::Program petrov = f::programOf(t, "Petrov", "pw-p");
    f::Program ivanov = f::programOf(t, "Ivanov", "pw-i");
    dao::DBEngine::SetBusyTimeout(300);
    // the other's program, between its re-read and its write
    dao::detail::BeginTransaction(*petrov.db);
    petrov.db->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id}).MoveLast();
    auto [number, text] = f::failure([&] { ivanov.db->Execute("UPDATE DSI SET KodName = 'Крышка' WHERE ID = ?", {id}); });
    EXPECT_EQ(number, dao::errLocked);
    EXPECT_TRUE(text.contains(QStringLiteral("заблокирована пользователем 'petrov'"))) << text.toStdString();
    dao::detail::RollbackTransaction(*petrov.db);
    // the other in psql, having changed the row; met by a recordset's write
    auto psql = f::sessionOf(t, "Petrov", "pw-p");
    psql->command("BEGIN");
    psql->runOnce("UPDATE dsi SET kodname = 'Основание' WHERE id = $1", {id});
    std::tie(number, text) = f::failure([&] {
        auto rs = ivanov.db->OpenRecordset("SELECT * FROM DSI WHERE ID = ?", {id});
        rs.Edit();
        rs.SetField("KodName", "Крышка");
        rs.Update();
    });
    EXPECT_EQ(number, dao::errLocked);
    EXPECT_TRUE(text.contains(QStringLiteral("заблокирована пользователем 'petrov'"))) << text.toStdString();
    psql->command("ROLLBACK");
    dao::DBEngine::SetBusyTimeout(5000);
    EXPECT_EQ(t.open()->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id}).Fields(0).toString(), "Корпус");
}

// A transaction a login leaves open without a statement (psql, or a program stopped in the middle)
// ends after the bound set on the login, and its locks with it: the writer waiting for its row then
// writes. A statement of a login runs no longer than its bound.
TEST(ServerBounds, ALoginsIdleTransactionEndsWithinItsBound)
{
    NEEDS_SERVER();
    namespace f = server_bounds;
    qputenv("OSL_IDLETRANSACTIONTIMEOUT", "1");
    qputenv("OSL_STATEMENTTIMEOUT", "2");
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Petrov", "pw-p", "AdvKonstr");
    qunsetenv("OSL_IDLETRANSACTIONTIMEOUT");
    qunsetenv("OSL_STATEMENTTIMEOUT");
    t.exec("INSERT INTO DSI (PartNumb, KodName) VALUES ('АБВГ.1', 'Корпус')");
    const qint64 id = t.open()->OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.1'").Fields(0).toLongLong();

    auto psql = f::sessionOf(t, "Petrov", "pw-p");
    EXPECT_EQ(psql->runOnce("SHOW idle_in_transaction_session_timeout", {}).text(0, 0), "1s");
    EXPECT_EQ(psql->runOnce("SHOW statement_timeout", {}).text(0, 0), "2s");
    EXPECT_EQ(ErrorNumberOf([&] { psql->runOnce("SELECT pg_sleep(30)", {}); }), 3234); // ended after its bound
    psql->command("BEGIN");
    psql->runOnce("SELECT 1 FROM dsi WHERE id = $1 FOR UPDATE", {id});

    dao::DBEngine::SetBusyTimeout(20000); // far above the bound: the wait ends with the idle transaction
    f::Program ivanov = f::programOf(t, "Ivanov", "pw-i");
    EXPECT_EQ(ErrorNumberOf([&] { ivanov.db->Execute("UPDATE DSI SET KodName = 'Крышка' WHERE ID = ?", {id}); }), 0);
    dao::DBEngine::SetBusyTimeout(5000);
    EXPECT_EQ(t.open()->OpenRecordset("SELECT KodName FROM DSI WHERE ID = ?", {id}).Fields(0).toString(), "Крышка");
    // the session that held it is gone, its transaction with it
    EXPECT_NE(ErrorNumberOf([&] { psql->command("COMMIT"); }), 0);
}

// A login may lock a whole table whose rows its windows delete (the buyer the replacement table's, for
// its supplier rows): the others wait for it until its session ends. A write that waits past the busy
// timeout is told which login holds the table, as for a row; a read (alone, in a batch of a list's
// fill, inside a transaction, or a lookup that keeps its rows) is told that it could not read, with
// the same name, never that it could not update. So also with a busy timeout shorter than the
// asking takes (a new connection): the wait ends once the holder is known.
TEST(ServerBounds, AHeldTableIsNamedToItsWritersAndReaders)
{
    NEEDS_SERVER();
    namespace f = server_bounds;
    TestDb t;
    t.addUser("Ivanov", "pw-i", "Konstr");
    t.addUser("Kuznetsov", "pw-k", "Buyer");
    t.exec("INSERT INTO D28K (PKIID, PartMnf) VALUES (1, 'АБВГ-1')");
    const qint64 id = t.open()->OpenRecordset("SELECT ID FROM D28K WHERE PartMnf = 'АБВГ-1'").Fields(0).toLongLong();
    f::Program ivanov = f::programOf(t, "Ivanov", "pw-i");
    auto psql = f::sessionOf(t, "Kuznetsov", "pw-k");
    psql->command("BEGIN");
    psql->command("LOCK TABLE d28k IN ACCESS EXCLUSIVE MODE");
    const QString read = QStringLiteral("Не удается прочитать данные. Они заблокированы пользователем 'kuznetsov'");
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"a read", [&] { ivanov.db->OpenRecordset("SELECT * FROM D28K"); }},
        {"a list's batch",
         [&] {
             auto q = ivanov.db->OpenRecordsets({"SELECT * FROM Mnf", "SELECT * FROM D28K"});
             q.Next();
             q.Next();
         }},
        {"a read in a transaction",
         [&] {
             dao::detail::BeginTransaction(*ivanov.db);
             try {
                 ivanov.db->OpenRecordset("SELECT PartMnf FROM D28K WHERE ID = ?", {id}, dao::dbOpenSnapshot | dao::dbReadOnly);
             } catch (...) {
                 dao::detail::RollbackTransaction(*ivanov.db);
                 throw;
             }
             dao::detail::RollbackTransaction(*ivanov.db);
         }},
    };
    for (const int busy : {300, 1}) {
        dao::DBEngine::SetBusyTimeout(busy);
        for (const auto& [what, run] : reads) {
            auto [number, text] = f::failure(run);
            EXPECT_EQ(number, dao::errLocked) << what << ", " << busy << " ms";
            EXPECT_TRUE(text.startsWith(read)) << what << ", " << busy << " ms: " << text.toStdString();
        }
        auto [number, text] = f::failure([&] { ivanov.db->Execute("UPDATE D28K SET PartSupp = 'x' WHERE ID = ?", {id}); });
        EXPECT_EQ(number, dao::errLocked) << busy << " ms";
        EXPECT_TRUE(text.contains(QStringLiteral("заблокирована пользователем 'kuznetsov'"))) << busy << " ms: " << text.toStdString();
    }
    psql->command("ROLLBACK");
    dao::DBEngine::SetBusyTimeout(5000);
    EXPECT_EQ(ErrorNumberOf([&] { ivanov.db->Execute("UPDATE D28K SET PartSupp = 'x' WHERE ID = ?", {id}); }), 0);
}
