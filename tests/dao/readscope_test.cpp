// The reads of one search as one (ReadScope): on the file another client's commit waits for the end of
// the scope only, also when it ends by an error; the program's own transactions are left as they are.
#include "DaoFixture.h"

#include <stdexcept>

using dao::detail::BeginTransaction;
using dao::detail::CommitTransaction;
using dao::detail::RollbackTransaction;
using dao::detail::TransactionDepth;

namespace {

class ReadScopeTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        db->Execute("CREATE TABLE Probe (ID INTEGER PRIMARY KEY AUTOINCREMENT, N INTEGER)");
        db->Execute("INSERT INTO Probe (N) VALUES (1)");
        dao::DBEngine::SetBusyTimeout(50);
        other = second();
    }
    void TearDown() override
    {
        if (other)
            other->Close();
        DaoTest::TearDown();
    }
    bool onFile() const { return !server->active(); }
    qint64 sum(dao::Database& on) { return on.OpenRecordset("SELECT Sum(N) FROM Probe").Fields(0).toLongLong(); }
    // Whether the other client writes (and commits) a row of N now: 3260 when the file is held.
    bool otherWrites(qint64 n)
    {
        try {
            other->Execute("INSERT INTO Probe (N) VALUES (?)", {n});
            return true;
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), dao::errLocked) << e.description().toStdString();
            return false;
        }
    }

    std::shared_ptr<dao::Database> other;
};

} // namespace

TEST_F(ReadScopeTest, TheFileIsHeldFromTheFirstReadToTheEndOnly)
{
    // without a scope, nothing is held between statements
    EXPECT_EQ(sum(*db), 1);
    EXPECT_TRUE(otherWrites(10));
    {
        dao::ReadScope scope(*db);
        EXPECT_TRUE(otherWrites(100)); // nothing read yet
        EXPECT_EQ(sum(*db), 111);
        EXPECT_EQ(otherWrites(1000), !onFile());
        EXPECT_EQ(sum(*db), onFile() ? 111 : 1111);
        {
            dao::ReadScope inner(*db); // inside the other: nothing of its own
        }
        EXPECT_EQ(otherWrites(1000), !onFile());
        EXPECT_EQ(TransactionDepth(*db), 0);
    }
    EXPECT_TRUE(otherWrites(10000));
    EXPECT_EQ(sum(*db), onFile() ? 10111 : 12111);
}

TEST_F(ReadScopeTest, AnErrorInsideEndsIt)
{
    // the program's error and the engine's
    EXPECT_THROW(
        {
            dao::ReadScope scope(*db);
            sum(*db);
            throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_TRUE(otherWrites(10));
    EXPECT_DAO_ERROR(
        {
            dao::ReadScope scope(*db);
            sum(*db);
            db->OpenRecordset("SELECT * FROM NoSuchTable");
        },
        dao::errTableNotFound);
    EXPECT_TRUE(otherWrites(100));
    BeginTransaction(*db);
    db->Execute("INSERT INTO Probe (N) VALUES (1000)");
    CommitTransaction(*db);
    EXPECT_EQ(sum(*other), 1111);
}

TEST_F(ReadScopeTest, TheProgramsTransactionsAreLeftAsTheyAre)
{
    // a scope inside a transaction neither commits nor ends it
    BeginTransaction(*db);
    db->Execute("INSERT INTO Probe (N) VALUES (10)");
    {
        dao::ReadScope scope(*db);
        EXPECT_EQ(sum(*db), 11);
        BeginTransaction(*db);
        db->Execute("INSERT INTO Probe (N) VALUES (100)");
        CommitTransaction(*db);
    }
    EXPECT_EQ(TransactionDepth(*db), 1);
    RollbackTransaction(*db);
    EXPECT_EQ(sum(*db), 1);

    // a transaction begun inside a scope outlives it: the scope's end commits nothing
    {
        dao::ReadScope scope(*db);
        EXPECT_EQ(sum(*db), 1);
        BeginTransaction(*db);
        db->Execute("INSERT INTO Probe (N) VALUES (10)");
    }
    EXPECT_EQ(TransactionDepth(*db), 1);
    EXPECT_EQ(sum(*db), 11);
    EXPECT_EQ(sum(*other), 1);
    RollbackTransaction(*db);
    EXPECT_EQ(sum(*db), 1);
    EXPECT_TRUE(otherWrites(100));

    // a write inside a scope is committed at once and lets the other client write
    {
        dao::ReadScope scope(*db);
        EXPECT_EQ(sum(*db), 101);
        db->Execute("INSERT INTO Probe (N) VALUES (1000)");
        EXPECT_EQ(sum(*other), 1101);
        EXPECT_TRUE(otherWrites(10000));
        EXPECT_EQ(sum(*db), 11101);
    }
    EXPECT_EQ(TransactionDepth(*db), 0);
}
