// Autonumbers: many writers at once get distinct keys, and a key written explicitly is not handed
// out again.
#include "DaoFixture.h"

#include <atomic>
#include <thread>

namespace {
int count(dao::Database& db, const QString& sql) { return int(db.OpenRecordset(sql).Fields(0).toLongLong()); }
} // namespace

// Eight clients add rows to one table at the same time, some inside transactions: not one insert
// is refused, every row is there under its own key, and each client's LastInsertID is its row's.
TEST_F(DaoTest, ManyClientsInsertingAtOnceNeverGetADuplicateKey)
{
    constexpr int kClients = 8, kRows = 60;
    dao::DBEngine::SetBusyTimeout(60000); // the file lets one writer in at a time
    std::vector<std::shared_ptr<dao::Database>> dbs;
    for (int i = 0; i < kClients; ++i)
        dbs.push_back(second());
    std::atomic<int> refused{0}, wrongKey{0};
    std::vector<QString> errors(kClients);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            dao::Database& d = *dbs[size_t(c)];
            ++ready;
            while (ready < kClients)
                std::this_thread::yield();
            for (int i = 0; i < kRows; ++i) {
                try {
                    const bool inTrans = i % 3 == 0;
                    if (inTrans)
                        dao::detail::BeginTransaction(d);
                    d.Execute(QStringLiteral("INSERT INTO SpcR (AssmID, PartID, RefDes, PozN) VALUES (?, ?, ?, '1')"),
                              {c + 1, i + 1, QStringLiteral("R%1").arg(i)});
                    const qint64 key = d.LastInsertID();
                    if (inTrans)
                        dao::detail::CommitTransaction(d);
                    if (count(d, QStringLiteral("SELECT Count(*) FROM SpcR WHERE ID=%1 AND AssmID=%2 AND PartID=%3")
                                     .arg(key)
                                     .arg(c + 1)
                                     .arg(i + 1))
                        != 1)
                        ++wrongKey;
                } catch (const osl::Error& e) {
                    if (dao::detail::TransactionDepth(d) > 0)
                        dao::detail::RollbackTransaction(d);
                    ++refused;
                    errors[size_t(c)] = e.description();
                }
            }
        });
    for (auto& t : threads)
        t.join();
    for (const QString& e : errors)
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(wrongKey, 0);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM SpcR"), kClients * kRows);
    EXPECT_EQ(count(*db, "SELECT Count(*) FROM (SELECT DISTINCT ID FROM SpcR)"), kClients * kRows);
    for (auto& d : dbs)
        d->Close();
}

// A key written explicitly past the counter moves it on; one below it leaves it; the next row
// added gets the key after the highest ever written, also once that row is deleted.
TEST_F(DaoTest, AnExplicitKeyIsNotHandedOutAgain)
{
    db->Execute("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (1, 1, 'a')");
    const qint64 first = db->LastInsertID();
    db->Execute(QStringLiteral("INSERT INTO SpcR (ID, AssmID, PartID, RefDes) VALUES (%1, 1, 2, 'b')").arg(first + 100));
    db->Execute("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (1, 3, 'c')");
    EXPECT_EQ(db->LastInsertID(), first + 101);
    db->Execute(QStringLiteral("INSERT INTO SpcR (ID, AssmID, PartID, RefDes) VALUES (%1, 1, 4, 'd')").arg(first + 50));
    db->Execute(QStringLiteral("DELETE FROM SpcR WHERE ID >= %1").arg(first + 100));
    db->Execute("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (1, 5, 'e')");
    EXPECT_EQ(db->LastInsertID(), first + 102);
}
