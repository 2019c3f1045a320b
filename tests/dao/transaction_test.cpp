// Transactions (nested as savepoints), error numbers, and two clients on one file.
#include "DaoFixture.h"
#include "common/OnServer.h"
#include "platform/dao/Pg.h"
#include "platform/dao/WriterQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using dao::detail::BeginTransaction;
using dao::detail::CommitTransaction;
using dao::detail::RollbackTransaction;
using dao::detail::TransactionDepth;

namespace {
int count(dao::Database& db, const char* table)
{
    return int(db.OpenRecordset(QStringLiteral("SELECT Count(*) FROM %1").arg(QLatin1String(table))).Fields(0).toLongLong());
}
} // namespace

TEST_F(DaoTest, NestedTransactionsRollBackTheirOwnPart)
{
    int before = count(*db, "Mnf");
    BeginTransaction(*db);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('outer')");
    BeginTransaction(*db);
    EXPECT_EQ(TransactionDepth(*db), 2);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('inner')");
    RollbackTransaction(*db); // only the inner part goes
    EXPECT_EQ(count(*db, "Mnf"), before + 1);
    BeginTransaction(*db);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('inner2')");
    CommitTransaction(*db);
    EXPECT_EQ(TransactionDepth(*db), 1);
    CommitTransaction(*db);
    EXPECT_EQ(TransactionDepth(*db), 0);
    EXPECT_EQ(column("SELECT MnfName FROM Mnf WHERE MnfName IN ('outer','inner','inner2') ORDER BY ID"),
              QStringList({"outer", "inner2"}));

    BeginTransaction(*db);
    BeginTransaction(*db);
    db->Execute("DELETE * FROM Mnf");
    CommitTransaction(*db);
    RollbackTransaction(*db); // the outer rollback takes the committed inner part with it
    EXPECT_EQ(count(*db, "Mnf"), before + 2);
    EXPECT_DAO_ERROR(CommitTransaction(*db), 3034);
}

TEST_F(DaoTest, AFailedStatementLeavesTheTransactionUsable)
{
    BeginTransaction(*db);
    db->Execute("INSERT INTO Status (StName) VALUES ('A')");
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Status (StName) VALUES ('a')"), dao::errDuplicateKey);
    db->Execute("INSERT INTO Status (StName) VALUES ('B')");
    CommitTransaction(*db);
    EXPECT_EQ(column("SELECT StName FROM Status WHERE StName IN ('A','B') ORDER BY StName"), QStringList({"A", "B"}));
}

TEST_F(DaoTest, ErrorNumbers)
{
    // 3163: a text longer than its declared size, from a statement and from a recordset
    QString tooLong(51, u'Щ');
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Mnf (MnfName) VALUES (?)", {tooLong}), dao::errFieldTooSmall);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES (?)", {QString(50, u'Щ')}); // exactly the size is fine
    EXPECT_DAO_ERROR(db->Execute("UPDATE Mnf SET MnfName = MnfName & 'x' WHERE MnfName = ?", {QString(50, u'щ')}),
                     dao::errFieldTooSmall);
    auto rs = db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName = '<>'");
    rs.Edit();
    EXPECT_DAO_ERROR(rs.SetField("MnfName", tooLong), dao::errFieldTooSmall);
    rs.SetField("MnfName", QString(50, u'ы'));
    rs.Update();
    EXPECT_EQ(rs.Fields("MnfName").toString(), QString(50, u'ы'));
    // 3022: duplicate key
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Mnf (MnfName) VALUES ('<NONAME>')"), dao::errDuplicateKey);
    rs.AddNew();
    rs.SetField("MnfName", "<noname>");
    EXPECT_DAO_ERROR(rs.Update(), dao::errDuplicateKey);
    rs.CancelUpdate();
    // 3078 missing table, 3075 syntax, 3265 unknown field and table size
    EXPECT_DAO_ERROR(db->OpenRecordset("SELECT * FROM NoSuchTable"), dao::errTableNotFound);
    EXPECT_DAO_ERROR(db->Execute("DELETE * FROM NoSuchTable"), dao::errTableNotFound);
    try {
        db->OpenRecordset("SELECT * FROM NoSuchTable");
    } catch (const osl::Error& e) {
        EXPECT_TRUE(e.description().contains("'NoSuchTable'")) << e.description().toStdString(); // as spelled
    }
    EXPECT_DAO_ERROR(db->OpenRecordset("SELECT FROM WHERE"), dao::errSyntax);
    EXPECT_DAO_ERROR(db->FieldSize("Mnf", "Nope"), dao::errItemNotFound);
    EXPECT_DAO_ERROR(db->FieldSize("Nope", "ID"), dao::errItemNotFound);
    EXPECT_EQ(db->FieldSize("DSI", "PartNumb"), 50);
    EXPECT_EQ(db->FieldSize("dsi", "form"), 8);
    EXPECT_EQ(db->FieldSize("DSI", "ID"), 4);
    try {
        db->Execute("INSERT INTO Mnf (MnfName) VALUES ('<noname>')");
        ADD_FAILURE();
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.description(), "Изменения не были успешно внесены из-за повторяющихся значений в индексе, "
                                   "ключевом поле или связи.");
    }
    try {
        rs.MoveNext();
        rs.Fields(0);
        ADD_FAILURE();
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.description(), "Нет текущей записи.");
    }
    db->Execute("CREATE TABLE Extra (ID INTEGER PRIMARY KEY AUTOINCREMENT, Nm TEXT(3) COLLATE JETNOCASE)");
    EXPECT_EQ(db->FieldSize("Extra", "Nm"), 3);
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Extra (Nm) VALUES ('abcd')"), dao::errFieldTooSmall);
    EXPECT_DAO_ERROR(db->Execute("SELECT * FROM Mnf"), 3065);
    EXPECT_DAO_ERROR(db->Execute("DELETE * FROM Mnf WHERE ID=?"), 3061); // a parameter is missing
}

TEST_F(DaoTest, TablesAndPasswords)
{
    SKIP_ON_SERVER("the database password kept in the file (the server checks its accounts' own passwords)");
    QStringList names = db->TableNames();
    EXPECT_TRUE(names.contains("DSI"));
    EXPECT_FALSE(names.contains("sqlite_sequence"));
    dao::detail::SetDatabasePassword(*db, "секрет");
    EXPECT_FALSE(db->TableNames().contains("MSysDbPassword"));
    db->Close();
    EXPECT_DAO_ERROR(dao::detail::OpenDatabaseFile(path, false, false, {}), dao::errInvalidDbPassword);
    EXPECT_DAO_ERROR(dao::detail::OpenDatabaseFile(path, false, false, "секреТ"), dao::errInvalidDbPassword);
    db = dao::detail::OpenDatabaseFile(path, false, false, "секрет");
    EXPECT_TRUE(dao::detail::HasDatabasePassword(*db));
    EXPECT_DAO_ERROR(dao::detail::OpenDatabaseFile(tmp.path() + "/missing.mdb", false, false, {}), dao::errCannotOpenFile);
    EXPECT_DAO_ERROR(dao::DBEngine::CreateDatabase(path, {}), 3204);
}

TEST_F(DaoTest, TwoClientsOnOneFile)
{
    SKIP_ON_SERVER("the file's database-wide write lock (a second writer waits and gets 3260; the server locks rows only)");
    dao::DBEngine::SetBusyTimeout(300);
    auto other = second();
    // one writes inside a transaction while the other reads the committed state
    BeginTransaction(*db);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('пишу')");
    EXPECT_EQ(other->OpenRecordset("SELECT Count(*) FROM Mnf WHERE MnfName='пишу'").Fields(0).toLongLong(), 0);
    // … and a write of the other waits the busy timeout, then gets 3260, with nothing written
    QElapsedTimer t;
    t.start();
    EXPECT_DAO_ERROR(other->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')"), dao::errLocked);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_DAO_ERROR(BeginTransaction(*other), dao::errLocked);
    EXPECT_EQ(TransactionDepth(*other), 0);
    auto rsOther = other->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='<>'");
    rsOther.Edit();
    rsOther.SetField("Descript", "x");
    EXPECT_DAO_ERROR(rsOther.Update(), dao::errLocked);
    rsOther.CancelUpdate();
    CommitTransaction(*db);

    // once the lock is gone the other writes, and the first sees it
    other->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')");
    rsOther.Edit();
    rsOther.SetField("Descript", "x");
    rsOther.Update();
    EXPECT_EQ(column("SELECT MnfName FROM Mnf WHERE MnfName IN ('пишу', 'второй') ORDER BY ID"),
              QStringList({"пишу", "второй"}));
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName='<>'"), QStringList{"x"});

    // an open recordset of one client never blocks the other's transaction
    auto rs = db->OpenRecordset("SELECT * FROM Mnf");
    BeginTransaction(*other);
    other->Execute("DELETE * FROM Mnf WHERE MnfName='второй'");
    CommitTransaction(*other);
    EXPECT_FALSE(rs.Eof());

    // an exclusive open keeps the other out
    other->Close();
    db->Close();
    auto excl = dao::detail::OpenDatabaseFile(path, true, false, {});
    EXPECT_DAO_ERROR(dao::detail::OpenDatabaseFile(path, false, false, {}), 3045);
    excl->Close();
    db = second();
}

// The same with a second process: it holds the write lock; this one reads, waits for its writes
// and gets 3260, then writes once the other has committed.
TEST_F(DaoTest, TwoProcessesOnOneFile)
{
    SKIP_ON_SERVER("the file's database-wide write lock (a second writer waits and gets 3260; the server locks rows only)");
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    dao::DBEngine::SetBusyTimeout(300);
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(shell, {"-batch", path});
    ASSERT_TRUE(other.waitForStarted());
    auto waitFor = [&](const QByteArray& word) {
        QByteArray seen;
        QElapsedTimer t;
        t.start();
        while (!seen.contains(word) && t.elapsed() < 10000) {
            other.waitForReadyRead(200);
            seen += other.readAll();
        }
        return seen;
    };
    other.write("BEGIN IMMEDIATE;\nINSERT INTO AppHistory (Major, Minor, Revision) VALUES (9, 9, 9);\n.print locked\n");
    ASSERT_TRUE(waitFor("locked").contains("locked"));

    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM AppHistory").Fields(0).toLongLong(), 1);
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (1, 1, 1)"), dao::errLocked);
    EXPECT_DAO_ERROR(BeginTransaction(*db), dao::errLocked);

    other.write("COMMIT;\n.print done\n");
    ASSERT_TRUE(waitFor("done").contains("done"));
    db->Execute("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (1, 1, 1)");
    EXPECT_EQ(column("SELECT Major FROM AppHistory ORDER BY ID"), QStringList({"4", "9", "1"}));
    other.write(".quit\n");
    other.waitForFinished(5000);
}

// The server ends the connection (a restart, an administrator): outside a transaction the next
// statement runs on a new connection; inside one, the change fails with a message that says it was
// not written, every statement of it fails until it is rolled back (none runs on its own), and then
// the work goes on. A commit that meets the loss fails alike.
TEST_F(DaoTest, AConnectionTheServerEndedIsMadeAgain)
{
    if (!server->active())
        GTEST_SKIP() << "a server's connection";
    dao::pg::Link owner(server->conninfo());
    auto endConnections = [&] {
        const QByteArray others = "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                  "AND backend_type = 'client backend'";
        owner.run("SELECT pg_terminate_backend(pid) " + others, {});
        for (int i = 0; i < 500 && owner.run("SELECT count(*) " + others, {}).text(0, 0) != u"0"; ++i)
            QThread::msleep(10);
    };
    auto lost = [](auto&& statement) {
        try {
            statement();
            ADD_FAILURE() << "no error";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3151);
            EXPECT_TRUE(e.description().contains(QStringLiteral("изменение не записано"))) << e.description().toStdString();
        }
    };
    const int before = count(*db, "Mnf");
    endConnections();
    EXPECT_EQ(count(*db, "Mnf"), before);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('после')");
    EXPECT_EQ(count(*db, "Mnf"), before + 1);

    BeginTransaction(*db);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('в транзакции')");
    endConnections();
    lost([&] { db->Execute("INSERT INTO Mnf (MnfName) VALUES ('ещё')"); });
    lost([&] { count(*db, "Mnf"); });
    lost([&] { BeginTransaction(*db); }); // a nested level of the lost one as well
    RollbackTransaction(*db);
    EXPECT_EQ(TransactionDepth(*db), 0);
    EXPECT_EQ(count(*db, "Mnf"), before + 1);

    BeginTransaction(*db);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('к записи')");
    endConnections();
    lost([&] { CommitTransaction(*db); });
    EXPECT_EQ(TransactionDepth(*db), 0);
    EXPECT_EQ(count(*db, "Mnf"), before + 1);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('снова')");
    EXPECT_EQ(count(*db, "Mnf"), before + 2);
}

// The server itself restarts, stopped at once as a crash would stop it (a server of this test's own,
// since the shared one serves other tests): a change open on it fails with the message and is not
// written, and the client goes on with the next one on a new connection.
TEST_F(DaoTest, AClientSurvivesARestartOfTheServer)
{
    if (!server->active())
        GTEST_SKIP() << "a server's restart";
    const QString script = QStringLiteral(OSL_SOURCE_DIR "/scripts/pg-server.sh");
    const QString dir = QStringLiteral("/tmp/osl-pg-restart.%1").arg(QCoreApplication::applicationPid());
    auto pgServer = [&](const QString& verb) {
        QProcess p;
        p.start(QStringLiteral("bash"), {script, verb, dir});
        p.waitForFinished(300000);
        EXPECT_EQ(p.exitCode(), 0) << verb.toStdString() << ": " << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString conninfo = pgServer(QStringLiteral("start"));
    ASSERT_FALSE(conninfo.isEmpty());
    const QByteArray shared = qgetenv("OSL_TEST_SERVER");
    qputenv("OSL_TEST_SERVER", conninfo.toUtf8());
    struct Stop {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stop{[&] {
        qputenv("OSL_TEST_SERVER", shared);
        pgServer(QStringLiteral("stop"));
    }};
    {
        const QString own = tmp.path() + QStringLiteral("/restart.mdb");
        dao::DBEngine::CreateDatabase(own, TestDb::schemaStatements());
        ServerTestDb ownServer(own);
        auto d = dao::detail::OpenDatabaseFile(own, false, false, {});
        const int before = count(*d, "Mnf");
        d->Execute("INSERT INTO Mnf (MnfName) VALUES ('до')");

        BeginTransaction(*d);
        d->Execute("INSERT INTO Mnf (MnfName) VALUES ('в транзакции')");
        pgServer(QStringLiteral("restart"));
        try {
            d->Execute("INSERT INTO Mnf (MnfName) VALUES ('ещё')");
            ADD_FAILURE() << "no error";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3151);
            EXPECT_TRUE(e.description().contains(QStringLiteral("изменение не записано"))) << e.description().toStdString();
        }
        RollbackTransaction(*d);
        EXPECT_EQ(count(*d, "Mnf"), before + 1);

        pgServer(QStringLiteral("restart"));
        d->Execute("INSERT INTO Mnf (MnfName) VALUES ('после')");
        EXPECT_EQ(count(*d, "Mnf"), before + 2);

        // a server that stays away: each action says so, none leaves the connection unusable
        pgServer(QStringLiteral("halt"));
        for (int i = 0; i < 2; ++i) {
            try {
                count(*d, "Mnf");
                ADD_FAILURE() << "no error while the server is away";
            } catch (const osl::Error& e) {
                EXPECT_EQ(e.number(), 3151) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QStringLiteral("сервер"))) << e.description().toStdString();
            }
        }
        pgServer(QStringLiteral("restart"));
        d->Execute("INSERT INTO Mnf (MnfName) VALUES ('снова')");
        EXPECT_EQ(count(*d, "Mnf"), before + 3);

        // a server that goes away mid-transaction and is not back yet: the change is named as lost,
        // not only the connection
        BeginTransaction(*d);
        d->Execute("INSERT INTO Mnf (MnfName) VALUES ('пропадёт')");
        pgServer(QStringLiteral("halt"));
        try {
            d->Execute("INSERT INTO Mnf (MnfName) VALUES ('тоже')");
            ADD_FAILURE() << "no error while the server is away";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3151);
            EXPECT_TRUE(e.description().contains(QStringLiteral("изменение не записано"))) << e.description().toStdString();
        }
        RollbackTransaction(*d);
        pgServer(QStringLiteral("restart"));
        EXPECT_EQ(count(*d, "Mnf"), before + 3);

        // a restart while a list's reads are under way (one waits for a table another session holds):
        // said in the program's words, and the next read is served
        dao::DBEngine::SetBusyTimeout(600000);
        auto holder = dao::pg::Connect(dao::pg::LinkOf(*d)->conninfo());
        holder->command("BEGIN");
        holder->command("LOCK TABLE mnf IN ACCESS EXCLUSIVE MODE");
        std::thread restart([&] {
            while (holder->runOnce("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'mnf'::regclass", {})
                       .text(0, 0)
                   == u"0")
                QThread::msleep(20);
            pgServer(QStringLiteral("restart"));
        });
        try {
            auto q = d->OpenRecordsets({"SELECT * FROM DSI", "SELECT * FROM Mnf"});
            q.Next();
            q.Next();
            ADD_FAILURE() << "read across the restart";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), 3151);
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Связь с сервером базы данных прервалась"))) << e.description().toStdString();
        }
        restart.join();
        holder.reset();
        dao::DBEngine::SetBusyTimeout(5000);
        EXPECT_EQ(count(*d, "Mnf"), before + 3);
        d->Close();
    }
}

// ---- concurrent edits through recordsets ---------------------------------------------------------

namespace {
// One read / Edit / +1 / Update of AppHistory.Revision; true when written, false when refused
// because the row changed since it was read (3197). Any other error is thrown on.
bool incrementRevision(dao::Database& db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM AppHistory"));
    rs.Edit();
    rs.SetField(QStringLiteral("Revision"), rs.Fields(QStringLiteral("Revision")).toLongLong() + 1);
    QThread::usleep(2000); // the user's moment between reading and saving, when the other may write
    try {
        rs.Update();
        return true;
    } catch (const osl::Error& e) {
        if (e.number() != dao::errWriteConflict)
            throw;
        rs.CancelUpdate();
        return false;
    }
}
} // namespace

// A row changed by another client between the read and the write is refused, for Update and
// Delete alike, and keeps the other's value; a row nobody touched is written.
TEST_F(DaoTest, ARowChangedSinceItWasReadIsRefused)
{
    auto other = second();
    auto rs = db->OpenRecordset("SELECT ID, MnfName, Descript FROM Mnf WHERE MnfName='<>'");
    auto rsDel = db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='<>'");
    other->Execute("UPDATE Mnf SET Descript='чужое' WHERE MnfName='<>'");
    rs.Edit();
    rs.SetField("MnfName", "моё");
    EXPECT_DAO_ERROR(rs.Update(), dao::errWriteConflict);
    rs.CancelUpdate();
    EXPECT_DAO_ERROR(rsDel.Delete(), dao::errWriteConflict);
    EXPECT_EQ(column("SELECT MnfName & '|' & Descript FROM Mnf WHERE ID=" + rs.Fields("ID").toString()),
              QStringList{"<>|чужое"});
    // a change of letter case only is a change too
    auto again = db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='<>'");
    other->Execute("UPDATE Mnf SET Descript='ЧУЖОЕ' WHERE MnfName='<>'");
    again.Edit();
    again.SetField("MnfName", "моё");
    EXPECT_DAO_ERROR(again.Update(), dao::errWriteConflict);
    again.CancelUpdate();
    // read afresh, the same edit goes through; after it the recordset holds what it wrote
    auto fresh = db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='<>'");
    fresh.Edit();
    fresh.SetField("MnfName", "моё");
    fresh.Update();
    fresh.Edit();
    fresh.SetField("Descript", "ещё");
    fresh.Update();
    EXPECT_EQ(column("SELECT MnfName & '|' & Descript FROM Mnf WHERE ID=" + fresh.Fields("ID").toString()),
              QStringList{"моё|ещё"});
    // a row deleted by the other is 3167, inside a transaction as well
    auto gone = db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='<noname>'");
    other->Execute("DELETE * FROM Mnf WHERE MnfName='<noname>'");
    BeginTransaction(*db);
    gone.Edit();
    gone.SetField("Descript", "x");
    EXPECT_DAO_ERROR(gone.Update(), dao::errRecordDeleted);
    RollbackTransaction(*db);
}

// The second process of LostUpdatesBetweenTwoProcesses: waits for "go" on its input, runs the
// cycles and prints how many were written and refused.
TEST(DaoChild, IncrementRevision)
{
    const QString path = qEnvironmentVariable("OSL_DAO_CHILD_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "the second process of LostUpdatesBetweenTwoProcesses";
    auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    ASSERT_TRUE(std::fgets(line, sizeof line, stdin));
    int written = 0, refused = 0;
    for (int i = 0; i < qEnvironmentVariableIntValue("OSL_DAO_CHILD_CYCLES"); ++i)
        (incrementRevision(*db) ? written : refused)++;
    std::printf("written=%d refused=%d\n", written, refused);
    std::fflush(stdout);
}

// Two processes each read, Edit, add 1 and Update one row 200 times: no update is lost, the
// final value is the number of updates that reported success, the others were refused with 3197.
TEST_F(DaoTest, LostUpdatesBetweenTwoProcesses)
{
    constexpr int kCycles = 200;
    db->Execute("UPDATE AppHistory SET Revision=0");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OSL_DAO_CHILD_DB", path);
    env.insert("OSL_DAO_CHILD_CYCLES", QString::number(kCycles));
    child.setProcessEnvironment(env);
    child.start(QFileInfo("/proc/self/exe").symLinkTarget(), {"--gtest_filter=DaoChild.IncrementRevision"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("ready") && child.waitForReadyRead(10000))
        out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.constData();
    child.write("go\n");
    ASSERT_TRUE(child.waitForBytesWritten(10000));
    int written = 0, refused = 0;
    for (int i = 0; i < kCycles; ++i)
        (incrementRevision(*db) ? written : refused)++;
    ASSERT_TRUE(child.waitForFinished(120000));
    out += child.readAllStandardOutput();
    QRegularExpressionMatch m = QRegularExpression("written=(\\d+) refused=(\\d+)").match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.constData();
    const int childWritten = m.captured(1).toInt();
    EXPECT_EQ(childWritten + m.captured(2).toInt(), kCycles);
    EXPECT_EQ(written + refused, kCycles);
    EXPECT_EQ(column("SELECT Revision FROM AppHistory"), QStringList{QString::number(written + childWritten)})
        << "written here " << written << ", there " << childWritten << ", refused " << refused << " + "
        << m.captured(2).toInt();
}

// Another client holds the file exclusively past the busy timeout: every attempt meanwhile is 3260
// (never 3027, nothing remembered from the failed lookups), and the next attempt after the lock
// ends goes through.
TEST_F(DaoTest, ALockHeldPastTheTimeoutIsLockedEachTimeThenGone)
{
    SKIP_ON_SERVER("the file's database-wide write lock (a second writer waits and gets 3260; the server locks rows only)");
    dao::DBEngine::SetBusyTimeout(150);
    db->Close();
    db = second(); // a connection that has looked at no table yet
    auto rs = db->OpenRecordset("SELECT ID, MnfName, Descript FROM Mnf WHERE MnfName='<>'");
    sqlite3* other = dao::detail::OpenConnection(path, false, false);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int attempt = 0; attempt < 2; ++attempt) {
        rs.Edit();
        rs.SetField("Descript", "после");
        EXPECT_DAO_ERROR(rs.Update(), dao::errLocked);
        rs.CancelUpdate();
        EXPECT_DAO_ERROR(db->Execute("UPDATE Suppliers SET Addr='x' WHERE SuppName='<>'"), dao::errLocked);
        EXPECT_DAO_ERROR(db->OpenRecordset("SELECT * FROM Status"), dao::errLocked);
        EXPECT_DAO_ERROR(db->FieldSize("DSI", "PartNumb"), dao::errLocked);
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    rs.Edit();
    rs.SetField("Descript", "после");
    rs.Update();
    EXPECT_EQ(db->Execute("UPDATE Suppliers SET Addr='x' WHERE SuppName='<>'"), 1);
    EXPECT_FALSE(db->OpenRecordset("SELECT * FROM Status").Eof());
    EXPECT_GT(db->FieldSize("DSI", "PartNumb"), 0);
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName='<>'"), QStringList{"после"});
}

// ---- rows added through a recordset, read back later -----------------------------------------------

// The read-back of an added row meets another client's lock: the read is 3260 (not the row without
// its defaults), and once the lock ends the row reads with its autonumber and defaults.
TEST_F(DaoTest, AnAddedRowReadBackDuringALockIsLockedThenReadOnceItEnds)
{
    SKIP_ON_SERVER("the file's database-wide write lock (a second writer waits and gets 3260; the server locks rows only)");
    dao::DBEngine::SetBusyTimeout(150);
    auto rs = db->OpenRecordset("SELECT * FROM DSI WHERE ID=0");
    rs.AddNew();
    rs.SetField("PartNumb", "Б-1");
    rs.Update();
    rs.MoveLast();
    sqlite3* other = dao::detail::OpenConnection(path, false, false);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_DAO_ERROR(rs.Fields("ExtIDlink"), dao::errLocked);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    EXPECT_EQ(rs.Fields("ExtIDlink").toString(), "<>");
    EXPECT_EQ(rs.Fields("ID").toLongLong(), rs.LastInsertID());
    EXPECT_EQ(rs.Fields("PartNumb").toString(), "Б-1");
}

// An added row that another client deleted before this recordset read it back reads as deleted, as
// any row of the recordset deleted by another user does; the rows around it stay.
TEST_F(DaoTest, AnAddedRowDeletedByAnotherClientBeforeItIsReadReadsAsDeleted)
{
    SKIP_ON_SERVER("the late read-back of rows added through a recordset (the server gives the added row back with the insert)");
    auto rs = db->OpenRecordset("SELECT * FROM Mnf WHERE ID=0");
    for (const char* name : {"M1", "M2", "M3"}) {
        rs.AddNew();
        rs.SetField("MnfName", QString::fromUtf8(name));
        rs.Update();
    }
    const qint64 last = rs.LastInsertID();
    second()->Execute("DELETE * FROM Mnf WHERE ID=?", {last - 1});
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M1");
    rs.MoveNext();
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    EXPECT_EQ(rs.Fields("ID").toLongLong(), last);
    rs.MoveLast();
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MovePrevious();
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M1");
}

// ---- the writers' turns ------------------------------------------------------------------------------

namespace {
// Whether some opening holds the writers' lock of the file (the first byte of its lock file).
bool writerLockHeld(const QString& dbPath)
{
    const int fd = ::open(QFile::encodeName(dao::detail::WriterLockPath(dbPath)).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock f = {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_len = 1;
    const bool held = fcntl(fd, F_OFD_GETLK, &f) == 0 && f.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
} // namespace

// Each write transaction of the file takes the writers' lock beside it first and gives it back when it
// ends, however it ends; a writer whose turn does not come within the busy timeout gets 3260 with
// nothing written, and one whose turn comes writes. The lock file gets the database file's mode.
TEST_F(DaoTest, WritersOfOneFileTakeTurnsAtItsLockFile)
{
    if (server->active())
        GTEST_SKIP() << "the server orders its writers itself";
    dao::DBEngine::SetBusyTimeout(200);
    const QString lockPath = dao::detail::WriterLockPath(path);
    const auto seconds = [](dao::Database& d) {
        return d.OpenRecordset("SELECT Count(*) FROM Mnf WHERE MnfName = ?", {QStringLiteral("второй")}).Fields(0).toInt();
    };
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::WriteGroup));
    auto other = second();
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('первый')");
    ASSERT_TRUE(QFileInfo::exists(lockPath));
    EXPECT_EQ(QFileInfo(lockPath).permissions() & 0x0FFF, QFileInfo(path).permissions() & 0x0FFF);
    EXPECT_FALSE(writerLockHeld(path));

    // held for the whole transaction, given back at its end
    const std::function<void()> ends[] = {
        [&] { CommitTransaction(*db); },
        [&] { RollbackTransaction(*db); },
        [&] { db->Close(); db = second(); },
    };
    int round = 0;
    for (const auto& end : ends) {
        BeginTransaction(*db);
        db->Execute("INSERT INTO Mnf (MnfName) VALUES (?)", {QStringLiteral("в транзакции %1").arg(++round)});
        EXPECT_TRUE(writerLockHeld(path));
        EXPECT_DAO_ERROR(other->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')"), dao::errLocked);
        end();
        EXPECT_FALSE(writerLockHeld(path));
    }
    // a write of its own refused by the engine gives it back too
    EXPECT_DAO_ERROR(db->Execute("INSERT INTO Mnf (MnfName) VALUES ('первый')"), dao::errDuplicateKey);
    EXPECT_FALSE(writerLockHeld(path));

    // a writer in front that holds only the turn (not yet the file) keeps the others waiting
    const int mine = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    struct flock f = {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_len = 1;
    ASSERT_EQ(fcntl(mine, F_OFD_SETLK, &f), 0);
    EXPECT_DAO_ERROR(other->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')"), dao::errLocked);
    EXPECT_DAO_ERROR(BeginTransaction(*other), dao::errLocked);
    EXPECT_EQ(TransactionDepth(*other), 0);
    auto rs = other->OpenRecordset("SELECT * FROM Mnf WHERE MnfName='первый'");
    rs.Edit();
    rs.SetField("Descript", "x");
    EXPECT_DAO_ERROR(rs.Update(), dao::errLocked);
    rs.CancelUpdate();
    EXPECT_EQ(seconds(*other), 0); // reads are not held up
    // … and its turn comes when the one in front leaves
    dao::DBEngine::SetBusyTimeout(30000);
    std::thread leaving([&] {
        QThread::msleep(100);
        f.l_type = F_UNLCK;
        fcntl(mine, F_OFD_SETLK, &f);
    });
    other->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')");
    leaving.join();
    ::close(mine);
    EXPECT_EQ(seconds(*db), 1);
    EXPECT_FALSE(writerLockHeld(path));

    // a read-only opening neither makes nor takes the lock
    other->Close();
    db->Close();
    ASSERT_TRUE(QFile::remove(lockPath));
    auto ro = dao::detail::OpenDatabaseFile(path, false, true, {});
    EXPECT_EQ(seconds(*ro), 1);
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    ro->Close();
    db = second();
}

// A read that finds the file held by a writer past the busy timeout says so as a reader would.
TEST_F(DaoTest, AReadThatFindsTheFileBusySaysSoInAReadersWords)
{
    if (server->active())
        GTEST_SKIP() << "a server's reader waits only for a table a login locked whole (ServerBounds)";
    dao::DBEngine::SetBusyTimeout(100);
    sqlite3* other = dao::detail::OpenConnection(path, false, false);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        db->OpenRecordset("SELECT * FROM Mnf").MoveLast();
        ADD_FAILURE() << "no error";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errLocked);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Не удается прочитать данные. База данных заблокирована")))
            << e.description().toStdString();
    }
    // a write says it cannot write
    try {
        db->Execute("UPDATE Mnf SET Descript = 'x'");
        ADD_FAILURE() << "no error";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errLocked);
        EXPECT_TRUE(e.description().contains(QStringLiteral("заблокирована"))) << e.description().toStdString();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
}

// A full disk is said as such (3026, the change not written), as the server says it of its own;
// the database stays as it was and takes the change once there is room.
TEST_F(DaoTest, AFullDiskIsSaidAsSuchAndTheChangeIsNotWritten)
{
    SKIP_ON_SERVER("the file's own size limit stands in for a full disk (the server maps its disk_full to the same error)");
    auto file = dao::detail::OpenFileDatabase(path, false, false, {});
    sqlite3_exec(file.handle, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr); // as many as it has
    const int before = int(column("SELECT MnfName FROM Mnf").size());
    try {
        for (int i = 0; i < 50; ++i)
            file.db->Execute("INSERT INTO Mnf (MnfName, Descript) VALUES (?, ?)",
                             {QStringLiteral("M%1").arg(i), QString(200, QLatin1Char('x'))});
        ADD_FAILURE() << "no error";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 3026) << e.description().toStdString();
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Недостаточно места на диске"))) << e.description().toStdString();
    }
    file.db->Close();
    EXPECT_GE(int(column("SELECT MnfName FROM Mnf").size()), before);
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('room')");
}
