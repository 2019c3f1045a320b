// Transactions (nested as savepoints), error numbers, and two clients on one file.
#include "DaoFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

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
