// Stress of many writers on one database file: CLIENTS processes (default 16) run OPS mixed operations
// each (default 500) on one file: searches (40 %), single writes, recordset edits and short
// transactions of a few writes with some work inside (3 : 1 : 2). Prints, over all clients, the operations refused after the busy
// timeout (reads and writes apart) and the waits: the longest, the 99th percentile and the median of
// the operations that succeeded.
//
//   bench_writers [--clients N] [--ops N] [--timeout MS] [--reads PERCENT] [--db PATH]
//
// Each client is this program again (--client I --db PATH), so that the clients are processes, as the
// users of a shared file are.
#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// The index leads with Client and then N, so it serves both the searches (WHERE Client = ? with
// Max(N)) and the recordset edits (Client = ? AND N < ?).
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE Note (ID INTEGER PRIMARY KEY AUTOINCREMENT, Client INTEGER, N INTEGER, "
                   "Txt TEXT(100))"),
    QStringLiteral("CREATE INDEX Note_Client ON Note (Client, N)"),
};

// CLOCK_MONOTONIC is one clock for the whole machine and does not jump when the date is set, so
// stamps taken in different client processes can be compared. The parent relies on this when it
// puts the transactions of all clients in one order.
qint64 monotonicNs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Takes the argument after the name. The default applies when the name is absent or stands last; a
// value that is no number gives 0, not the default.
int argInt(const QStringList& a, const char* name, int def)
{
    const int i = a.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < a.size() ? a[i + 1].toInt() : def;
}
QString argText(const QStringList& a, const char* name)
{
    const int i = a.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < a.size() ? a[i + 1] : QString();
}

// One client: its operations, then one line "refusedReads refusedWrites wait wait …" (milliseconds of
// each operation that succeeded).
int client(int id, const QString& path, int ops, int timeout, int readShare)
{
    dao::DBEngine::SetBusyTimeout(timeout);
    auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
    // Each client gets its own fixed seed (client 0: 1, client 1: 7920), so the clients do not run
    // the same sequence side by side. The sleep inside a transaction draws from the same
    // generator, so a refused start shifts the later choices.
    QRandomGenerator rnd(quint32(id * 7919 + 1));
    int refusedReads = 0, refusedWrites = 0, otherErrors = 0;
    std::vector<double> waits;
    waits.reserve(size_t(ops));
    std::vector<std::pair<qint64, qint64>> turns; // a transaction's asking for its turn and getting it
    for (int i = 0; i < ops; ++i) {
        // Both numbers are drawn in each round, for a read too. With 40 % reads and 500 operations
        // that makes about 200 searches, 150 single inserts, 50 recordset edits and 100
        // transactions.
        const bool read = int(rnd.bounded(100)) < readShare;
        const int kind = int(rnd.bounded(6)); // of a write: 3 single rows, 1 recordset edit, 2 transactions
        QElapsedTimer t;
        t.start();
        try {
            if (read) {
                // The client searched for is 0 to 15 whatever --clients says. A client without
                // rows still gives one row, with a count of 0, so the field can be read without
                // asking Eof.
                auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*), Max(N) FROM Note WHERE Client = ?"),
                                            {qint64(rnd.bounded(16))});
                (void)rs.Fields(0);
            } else if (kind < 3) {
                db->Execute(QStringLiteral("INSERT INTO Note (Client, N, Txt) VALUES (?, ?, ?)"),
                            {qint64(id), qint64(i), QStringLiteral("запись %1 клиента %2").arg(i).arg(id)});
            } else if (kind < 4) {
                auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM Note WHERE Client = ? AND N < ?"),
                                            {qint64(id), qint64(i)});
                // Only the first row found is changed. Before the client has written a row there
                // is none; the operation then writes nothing but still counts as a successful
                // write.
                if (!rs.Eof()) {
                    rs.Edit();
                    rs.SetField(QStringLiteral("Txt"), QStringLiteral("правка %1").arg(i));
                    rs.Update();
                }
            } else {
                const qint64 asked = monotonicNs();
                dao::detail::BeginTransaction(*db);
                // The pair is stored only once the transaction has begun. A refused start throws
                // before this, so it shows among the refused writes and not among the turns.
                turns.emplace_back(asked, monotonicNs());
                try {
                    // The rows get N = i * 10 + k: operation 7 writes 70, 71 and 72, and the
                    // UPDATE below then marks 70 as ready.
                    for (int k = 0; k < 3; ++k)
                        db->Execute(QStringLiteral("INSERT INTO Note (Client, N, Txt) VALUES (?, ?, 'пакет')"),
                                    {qint64(id), qint64(i * 10 + k)});
                    // Between 1 and 8 ms pass with the transaction open and its rows not yet
                    // committed.
                    QThread::usleep(1000 + rnd.bounded(7000)); // the program's own work inside
                    db->Execute(QStringLiteral("UPDATE Note SET Txt = 'пакет готов' WHERE Client = ? AND N = ?"),
                                {qint64(id), qint64(i * 10)});
                    dao::detail::CommitTransaction(*db);
                } catch (...) {
                    // The depth is asked because the failed call may already have ended the
                    // transaction. The error is thrown on, so that the outer handler counts the
                    // whole transaction as one refused or failed operation.
                    if (dao::detail::TransactionDepth(*db) > 0)
                        dao::detail::RollbackTransaction(*db);
                    throw;
                }
            }
            // One list carries both kinds: a write of 12.5 ms is stored as 1000000012.5 and the
            // parent takes the 1e9 off again. A read would have to last over eleven days to be
            // taken for a write. A refused operation throws before this line and leaves no time.
            waits.push_back(double(t.nsecsElapsed()) / 1e6 + (read ? 0 : 1e9)); // writes marked
        } catch (const osl::Error& e) {
            if (e.number() == dao::errLocked)
                ++(read ? refusedReads : refusedWrites);
            else {
                ++otherErrors;
                std::fprintf(stderr, "client %d: error %d: %s\n", id, e.number(), e.description().toUtf8().constData());
            }
        }
        QThread::usleep(rnd.bounded(3000)); // between two clicks
    }
    db->Close();
    // The parent splits this line at spaces, so nothing else may go to standard output. The order
    // is the three counters, the times, a bar, then the asked:got pairs, as in "2 5 0 0.412
    // 1000000012.500 | 81:95".
    std::printf("%d %d %d", refusedReads, refusedWrites, otherErrors);
    for (double w : waits)
        std::printf(" %.3f", w);
    std::printf(" |");
    for (const auto& t : turns)
        std::printf(" %lld:%lld", (long long)t.first, (long long)t.second);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int ops = argInt(a, "--ops", 500), timeout = argInt(a, "--timeout", 5000);
    try {
        if (a.contains(QLatin1String("--client")))
            return client(argInt(a, "--client", 0), argText(a, "--db"), ops, timeout, argInt(a, "--reads", 40));

        const int clients = argInt(a, "--clients", 16);
        QTemporaryDir tmp;
        QString path = argText(a, "--db");
        // A database given with --db is used as it stands: it must already have the Note table,
        // and rows of earlier runs stay in it.
        if (path.isEmpty()) {
            path = tmp.filePath(QStringLiteral("writers.mdb"));
            dao::DBEngine::CreateDatabase(path, kSchema);
        }
        // Declared after the temporary directory and so destroyed before it: on an early return
        // the QProcess destructors end the clients still running before their file is removed.
        std::vector<std::unique_ptr<QProcess>> procs;
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < clients; ++i) {
            auto p = std::make_unique<QProcess>();
            // Errors of the clients go straight to the console, while their standard output stays
            // in the pipe to be parsed below.
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(app.applicationFilePath(),
                     {QStringLiteral("--client"), QString::number(i), QStringLiteral("--db"), path,
                      QStringLiteral("--ops"), QString::number(ops), QStringLiteral("--timeout"),
                      QString::number(timeout), QStringLiteral("--reads"), QString::number(argInt(a, "--reads", 40))});
            procs.push_back(std::move(p));
        }
        int refusedReads = 0, refusedWrites = 0, others = 0;
        std::vector<double> waits, reads, writes;
        std::vector<std::pair<qint64, qint64>> turns;
        for (auto& p : procs) {
            // The clients are read in the order they were started. One that fills its pipe
            // meanwhile blocks until its turn, but it prints only after closing the database, so
            // it does not hold up the others.
            p->waitForFinished(-1);
            const QStringList f = QString::fromLatin1(p->readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            if (f.size() < 3) {
                std::fprintf(stderr, "a client gave no figures\n");
                return 1;
            }
            refusedReads += f[0].toInt();
            refusedWrites += f[1].toInt();
            others += f[2].toInt();
            int i = 3;
            // The loop stops on the bar, and the ++i that opens the next loop steps over it to the
            // first pair.
            for (; i < f.size() && f[i] != QLatin1String("|"); ++i) {
                const double w = f[i].toDouble();
                (w >= 1e9 ? writes : reads).push_back(w >= 1e9 ? w - 1e9 : w);
                waits.push_back(w >= 1e9 ? w - 1e9 : w);
            }
            for (++i; i < f.size(); ++i)
                turns.emplace_back(f[i].section(u':', 0, 0).toLongLong(), f[i].section(u':', 1, 1).toLongLong());
        }
        const double secs = all.elapsed() / 1000.0;
        std::printf("%d clients x %d operations on one file, busy timeout %d ms, %.1f s\n", clients, ops, timeout, secs);
        std::printf("succeeded %zu of %d; refused with 3260: %d (reads %d, writes %d); other errors %d\n",
                    waits.size(), clients * ops, refusedReads + refusedWrites, refusedReads, refusedWrites, others);
        for (auto* v : {&waits, &writes, &reads}) {
            std::sort(v->begin(), v->end());
            // The position is cut down to a whole index: of 1000 values p99 is the one at 989
            // (0.99 * 999 = 989.01) and the median the one at 499. An empty list gives 0.
            auto at = [&](double q) { return v->empty() ? 0.0 : (*v)[size_t(q * double(v->size() - 1))]; };
            std::printf("%-6s time of the successful ones, ms: longest %.1f, p99 %.1f, p90 %.1f, median %.2f\n",
                        v == &waits ? "all" : v == &writes ? "writes" : "reads", v->empty() ? 0.0 : v->back(), at(0.99),
                        at(0.90), at(0.5));
        }
        // The turns of the transactions: how long each waited for it, and how many that asked later got
        // theirs first (none when the writers are served in the order they came).
        std::sort(turns.begin(), turns.end());
        std::vector<double> turnWaits;
        std::vector<int> overtaken;
        for (size_t k = 0; k < turns.size(); ++k) {
            turnWaits.push_back(double(turns[k].second - turns[k].first) / 1e6);
            int n = 0;
            // Looks only at those who asked after k but before k got its turn; anyone later cannot
            // have overtaken it, so the sorted order lets the loop stop there. If A asks at 10 and
            // gets 50, B asks at 20 and gets 30, and C asks at 40 and gets 60, then A was
            // overtaken once, by B.
            for (size_t j = k + 1; j < turns.size() && turns[j].first < turns[k].second; ++j)
                n += turns[j].second < turns[k].second;
            overtaken.push_back(n);
        }
        std::sort(turnWaits.begin(), turnWaits.end());
        std::sort(overtaken.begin(), overtaken.end());
        // Without a transaction the lists are empty, and back() and the division by the size would
        // not be valid.
        if (!turns.empty())
            std::printf("transactions: %zu; wait for the turn, ms: longest %.1f, p99 %.1f, median %.2f; "
                        "overtaken by later ones: most %d, p99 %d, mean %.2f\n",
                        turns.size(), turnWaits.back(), turnWaits[size_t(0.99 * double(turnWaits.size() - 1))],
                        turnWaits[turnWaits.size() / 2], overtaken.back(),
                        overtaken[size_t(0.99 * double(overtaken.size() - 1))],
                        std::accumulate(overtaken.begin(), overtaken.end(), 0.0) / double(overtaken.size()));
    } catch (const osl::Error& e) {
        // A client that cannot open the database also ends here. It has printed no figures by
        // then, which the parent notices by the short output.
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().toUtf8().constData());
        return 1;
    }
    return 0;
}
