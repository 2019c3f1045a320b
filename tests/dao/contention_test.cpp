// Many writers of the same few rows at once: they take turns, on a file as on a server. Each client
// re-reads what it is about to write inside its transaction, as the windows do, and writes those rows
// in any order; none is refused (a wait past the busy timeout would be). How long the longest waited is
// recorded, not judged: it follows the machine's load, and the benchmarks measure speed.
#include "DaoFixture.h"

#include "platform/Error.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

TEST_F(DaoTest, WritersOfTheSameRowsTakeTurns)
{
    constexpr int kClients = 16, kOps = 300, kRows = 8;
    std::vector<qint64> rows;
    for (int i = 0; i < kRows; ++i) {
        db->Execute(QStringLiteral("INSERT INTO Mnf (MnfName, Descript) VALUES (?, '0')"), {QStringLiteral("общий %1").arg(i)});
        rows.push_back(db->LastInsertID());
    }
    std::vector<std::shared_ptr<dao::Database>> dbs;
    for (int c = 0; c < kClients; ++c)
        dbs.push_back(second());
    std::vector<QString> errors(kClients);
    std::vector<qint64> longest(kClients, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            dao::Database& d = *dbs[size_t(c)];
            QRandomGenerator rnd(quint32(c * 7919 + 1));
            auto row = [&] { return rows[rnd.bounded(kRows)]; };
            ++ready;
            while (ready < kClients)
                QThread::yieldCurrentThread();
            for (int i = 0; i < kOps && errors[size_t(c)].isEmpty(); ++i) {
                const int kind = int(rnd.bounded(10));
                const QString value = QStringLiteral("%1.%2").arg(c).arg(i);
                QElapsedTimer t;
                t.start();
                try {
                    if (kind < 4) { // a read
                        d.OpenRecordset(QStringLiteral("SELECT Count(*), Max(Descript) FROM Mnf WHERE ID >= ?"), {rows[0]}).Fields(0);
                    } else if (kind < 6) { // one statement
                        d.Execute(QStringLiteral("UPDATE Mnf SET Descript = ? WHERE ID = ?"), {value, row()});
                    } else if (kind < 7) { // a recordset's edit of the row re-read
                        dao::detail::BeginTransaction(d);
                        auto rs = d.OpenRecordset(QStringLiteral("SELECT * FROM Mnf WHERE ID = ?"), {row()});
                        rs.Edit();
                        rs.SetField(QStringLiteral("Descript"), value);
                        rs.Update();
                        dao::detail::CommitTransaction(d);
                    } else { // a window's step: its rows re-read, some work, then written in any order
                        std::vector<qint64> mine;
                        while (mine.size() < 3) {
                            const qint64 r = row();
                            if (std::find(mine.begin(), mine.end(), r) == mine.end())
                                mine.push_back(r);
                        }
                        dao::detail::BeginTransaction(d);
                        d.OpenRecordset(QStringLiteral("SELECT ID, Descript FROM Mnf WHERE ID IN (?, ?, ?)"),
                                        {mine[0], mine[1], mine[2]})
                            .MoveLast();
                        QThread::usleep(500 + rnd.bounded(1500));
                        for (qint64 r : mine)
                            d.Execute(QStringLiteral("UPDATE Mnf SET Descript = ? WHERE ID = ?"), {value, r});
                        dao::detail::CommitTransaction(d);
                    }
                } catch (const std::exception& e) {
                    if (dao::detail::TransactionDepth(d) > 0)
                        dao::detail::RollbackTransaction(d);
                    errors[size_t(c)] = QStringLiteral("client %1, operation %2 (%3): %4").arg(c).arg(i).arg(kind).arg(osl::Describe(e));
                }
                longest[size_t(c)] = std::max(longest[size_t(c)], t.elapsed());
                QThread::usleep(rnd.bounded(2000)); // between two clicks
            }
        });
    for (auto& t : threads)
        t.join();
    for (const QString& e : errors)
        EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    RecordProperty("longest_ms", int(*std::max_element(longest.begin(), longest.end())));
    for (auto& d : dbs)
        d->Close();
}
