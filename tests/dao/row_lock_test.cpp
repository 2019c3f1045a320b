// Two writers at once: what one transaction's re-read and write hold against another. On a file the
// whole file has one writer at a time (BEGIN IMMEDIATE); on a server only the rows that a write
// transaction read or wrote wait, so that writers of different rows go on side by side.
#include "DaoFixture.h"

#include "platform/Error.h"
#include "platform/dao/Pg.h"

#include <QThread>

#include <thread>

namespace {

int failure(const std::function<void()>& f)
{
    try {
        f();
        return 0;
    } catch (const osl::Error& e) {
        return e.number();
    }
}

// One window's step: begin, re-read the row, write it; committed when `commit`.
void step(dao::Database& db, qint64 id, const QString& value, bool commit)
{
    dao::detail::BeginTransaction(db);
    db.OpenRecordset(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = ?"), {id});
    db.Execute(QStringLiteral("UPDATE Mnf SET Descript = ? WHERE ID = ?"), {value, id});
    if (commit)
        dao::detail::CommitTransaction(db);
}

} // namespace

// The second writer's step commits while the first's transaction is still open (so it never waited
// for it: the first ends only afterwards); on a file it is refused as locked instead. The same for a
// recordset's write and an added row.
TEST_F(DaoTest, WritersOfDifferentRowsGoOnSideBySideOnTheServer)
{
    const bool server = !dao::detail::SettingFor(path, QStringLiteral("Server")).isEmpty();
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('первый')");
    const qint64 a = db->LastInsertID();
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')");
    const qint64 b = db->LastInsertID();
    dao::DBEngine::SetBusyTimeout(300);
    auto other = second();
    step(*db, a, QStringLiteral("A"), false);

    struct Case {
        const char* what;
        std::function<void()> write;
        QString check;
        QString stored;
    };
    const Case cases[] = {
        {"a re-read and its write", [&] { step(*other, b, QStringLiteral("B"), true); },
         QStringLiteral("SELECT Descript FROM Mnf WHERE ID = %1").arg(b), QStringLiteral("B")},
        {"a recordset's write",
         [&] {
             auto rs = other->OpenRecordset(QStringLiteral("SELECT * FROM Mnf WHERE ID = %1").arg(b));
             rs.Edit();
             rs.SetField("MnfName", "второй-б");
             rs.Update();
         },
         QStringLiteral("SELECT MnfName FROM Mnf WHERE ID = %1").arg(b), QStringLiteral("второй-б")},
        {"an added row", [&] { other->Execute("INSERT INTO Mnf (MnfName) VALUES ('третий')"); },
         QStringLiteral("SELECT COUNT(*) FROM Mnf WHERE MnfName = 'третий'"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        const int error = failure(c.write);
        if (dao::detail::TransactionDepth(*other) > 0)
            dao::detail::RollbackTransaction(*other);
        if (server) {
            EXPECT_EQ(error, 0) << c.what;
            EXPECT_EQ(other->OpenRecordset(c.check).Fields(0).toString(), c.stored) << c.what;
        } else
            EXPECT_EQ(error, dao::errLocked) << c.what;
    }
    // the first's transaction was open all along
    ASSERT_EQ(dao::detail::TransactionDepth(*db), 1);
    dao::detail::CommitTransaction(*db);
    EXPECT_EQ(column(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = %1").arg(a)), QStringList{"A"});
    other->Close();
}

// Two writers of one row: while the first is between its re-read and its write, the second's re-read
// waits and is refused as locked (3260), writing nothing; after the first's commit the second's
// recordset, read before it, is refused as changed by another (3197). One write, one refusal.
TEST_F(DaoTest, WritersOfOneRowGiveOneWriteAndOneRefusal)
{
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('общий')");
    const qint64 a = db->LastInsertID();
    dao::DBEngine::SetBusyTimeout(300);
    auto other = second();
    auto stale = other->OpenRecordset(QStringLiteral("SELECT * FROM Mnf WHERE ID = %1").arg(a));

    dao::detail::BeginTransaction(*db);
    db->OpenRecordset(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = ?"), {a});
    EXPECT_EQ(failure([&] { step(*other, a, QStringLiteral("B"), true); }), dao::errLocked);
    if (dao::detail::TransactionDepth(*other) > 0)
        dao::detail::RollbackTransaction(*other);
    db->Execute(QStringLiteral("UPDATE Mnf SET Descript = 'A' WHERE ID = ?"), {a});
    dao::detail::CommitTransaction(*db);

    stale.Edit();
    stale.SetField("Descript", "B");
    EXPECT_EQ(failure([&] { stale.Update(); }), 3197);
    EXPECT_EQ(column(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = %1").arg(a)), QStringList{"A"});
    other->Close();
}

// The re-read itself holds the row: a second writer's own re-read of it (the lock it asks for, before
// any write of its own) waits and is refused as locked, a lock held and not a deadlock, and the first
// writer's transaction goes on and writes. A lock that other re-readers could share would let the
// second's re-read through and leave the two to wait for each other at their writes.
TEST_F(DaoTest, AReReadHoldsItsRowAgainstAnothersReRead)
{
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('общий')");
    const qint64 a = db->LastInsertID();
    dao::DBEngine::SetBusyTimeout(300);
    auto other = second();
    dao::detail::BeginTransaction(*db);
    db->OpenRecordset(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = ?"), {a}).MoveLast();

    QString told;
    try {
        dao::detail::BeginTransaction(*other);
        other->OpenRecordset(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = ?"), {a}).MoveLast();
        ADD_FAILURE() << "the second re-read was not refused";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errLocked) << e.description().toStdString();
        told = e.description();
    }
    EXPECT_FALSE(told.contains(QStringLiteral("ждали друг друга"))) << told.toStdString();
    if (dao::detail::TransactionDepth(*other) > 0)
        dao::detail::RollbackTransaction(*other);

    ASSERT_EQ(dao::detail::TransactionDepth(*db), 1);
    db->Execute(QStringLiteral("UPDATE Mnf SET Descript = 'A' WHERE ID = ?"), {a});
    dao::detail::CommitTransaction(*db);
    EXPECT_EQ(column(QStringLiteral("SELECT Descript FROM Mnf WHERE ID = %1").arg(a)), QStringList{"A"});
    other->Close();
}

// A window's re-read of a line holds that line, not the items and classes it joins to show it, which
// many lines share: a writer of a line of another assembly using the same part and class re-reads
// and writes at once, the shared part's own row included; a writer of the line re-read waits (on a
// file the whole file has one writer, so both wait).
TEST_F(DaoTest, AReReadOfALineHoldsTheLineNotTheRowsItJoins)
{
    const bool onServer = server->active();
    const qint64 cls = addClass(QStringLiteral("Деталь"), QStringLiteral("Общий класс"));
    const qint64 part = addItem(cls, QStringLiteral("АБВГ.7"), QStringLiteral("Винт"));
    const qint64 a = addItem(cls, QStringLiteral("АБВГ.12"), QStringLiteral("Сборка 12"));
    const qint64 b = addItem(cls, QStringLiteral("АБВГ.15"), QStringLiteral("Сборка 15"));
    for (qint64 assm : {a, b})
        db->Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, Amount) VALUES (?, ?, 1)"), {assm, part});
    const QString reRead = QStringLiteral(
        "SELECT SpecDSI.ID, SpecDSI.Amount, DSI.PartNumb, ClassDSI.clName FROM (SpecDSI INNER JOIN DSI ON "
        "DSI.ID = SpecDSI.PartID) INNER JOIN ClassDSI ON ClassDSI.ID = DSI.ClassID WHERE SpecDSI.AssmID = ?");
    dao::DBEngine::SetBusyTimeout(300);
    auto other = second();
    dao::detail::BeginTransaction(*db);
    db->OpenRecordset(reRead, {a}).MoveLast();

    const struct {
        const char* what;
        qint64 assm;
        const char* write;
        int onServer;
    } cases[] = {
        {"a line of another assembly", b, "UPDATE SpecDSI SET Amount = 2 WHERE AssmID = ?", 0},
        {"the shared part", b, "UPDATE DSI SET KodName = 'Винт М3' WHERE ID = (SELECT PartID FROM SpecDSI WHERE AssmID = ?)", 0},
        {"the line re-read", a, "UPDATE SpecDSI SET Amount = 3 WHERE AssmID = ?", dao::errLocked},
    };
    for (const auto& c : cases) {
        const int error = failure([&] {
            dao::detail::BeginTransaction(*other);
            other->OpenRecordset(reRead, {c.assm}).MoveLast();
            other->Execute(QString::fromUtf8(c.write), {c.assm});
            dao::detail::CommitTransaction(*other);
        });
        if (dao::detail::TransactionDepth(*other) > 0)
            dao::detail::RollbackTransaction(*other);
        EXPECT_EQ(error, onServer ? c.onServer : dao::errLocked) << c.what;
    }
    dao::detail::CommitTransaction(*db);
    if (onServer) {
        EXPECT_EQ(column(QStringLiteral("SELECT Amount FROM SpecDSI ORDER BY AssmID")), (QStringList{"1", "2"}));
        EXPECT_EQ(column(QStringLiteral("SELECT KodName FROM DSI WHERE ID = %1").arg(part)), QStringList{"Винт М3"});
    }
    other->Close();
}

// Two writers that each hold a row the other wants (a deadlock): the server ends one's statement. A
// statement outside a transaction so ended runs once more by itself and writes; inside a transaction
// the writer is told what happened in its own words, and its rollback leaves nothing half-written.
TEST_F(DaoTest, ADeadlockIsRetriedOrToldInItsOwnWords)
{
    if (!server->active())
        GTEST_SKIP() << "the file has one writer at a time: writers never wait for each other in turn";
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('первый')");
    const qint64 a = db->LastInsertID();
    db->Execute("INSERT INTO Mnf (MnfName) VALUES ('второй')");
    const qint64 b = db->LastInsertID();
    dao::DBEngine::SetBusyTimeout(30000);
    auto other = second();
    dao::detail::BeginTransaction(*other);
    other->Execute(QStringLiteral("UPDATE Mnf SET Descript = 'другой' WHERE ID = ?"), {b});
    // this one's statement takes the first row and waits for the second
    int mine = -1;
    std::thread lone([&] { mine = failure([&] { db->Execute(QStringLiteral("UPDATE Mnf SET Descript = 'свой' WHERE ID IN (?, ?)"), {a, b}); }); });
    dao::pg::Link watch(dao::detail::SettingFor(path, QStringLiteral("Server")));
    for (int i = 0; i < 30000; ++i) {
        const QByteArray waiting = "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity s ON s.pid = l.pid "
                                   "WHERE NOT l.granted AND s.datname = current_database()";
        if (watch.runOnce(waiting, {}).text(0, 0) != QLatin1String("0"))
            break;
        QThread::msleep(1);
    }
    QString told;
    try {
        other->Execute(QStringLiteral("UPDATE Mnf SET Descript = 'другой' WHERE ID = ?"), {a});
        dao::detail::CommitTransaction(*other);
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errLocked);
        told = e.description();
        dao::detail::RollbackTransaction(*other);
    }
    lone.join();
    EXPECT_EQ(mine, 0);
    // either the lone statement was ended and ran again after the other's commit, or the other was
    // ended, told so and rolled back: the lone statement's write is last, whole
    EXPECT_TRUE(told.isEmpty() || told.contains(QStringLiteral("ждали друг друга"))) << told.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT Descript FROM Mnf WHERE ID IN (%1, %2) ORDER BY ID").arg(a).arg(b)),
              (QStringList{"свой", "свой"}));
    other->Close();
}
