// Workstations of one office writing at once on a server: N = 1, 4, 16 and 20 clients, each on its own
// connection, each paced as a person works (a write every 100–200 ms), each writing rows of its own
// (re-read its catalogue row, change it, add two journal rows, commit: a window's save, each statement
// followed by a pause of OSL_BENCH_RTT_MS, 3 by default, that stands for the round trip of a
// workstation on the office's network and the window's work between its statements, so that one
// write alone takes what it takes in an office, 10–20 ms). What the figures measure is how long one
// client's write waits for the others, not the machine's cores.
// Reports the write's latency, median and 95th percentile over all writes of a repetition, as the
// median of the repetitions with their min–max, and 16 and 20 over 1. bench_officemix mixes where-used
// searches and tree approvals into the same writes.
//   OSL_BENCH_SERVER: the connection string of a server's maintenance database (bench/server-ratio.sh
//   or "scripts/pg-server.sh start DIR" gives one); OSL_BENCH_SECONDS: one repetition's length (10);
//   OSL_BENCH_REPS: repetitions (5); OSL_BENCH_RTT_MS: the pause after each statement (3).
#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "ServerBench.h"

#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

struct Stat {
    double median = 0, p95 = 0;
    size_t writes = 0, failed = 0;
};

using benchsrv::quantile;

// One repetition: n clients for `seconds`, each writing its own row. Latencies in ms.
Stat run(const QString& path, const std::vector<qint64>& rows, int n, double seconds, unsigned seed)
{
    static const int rtt = qEnvironmentVariableIsSet("OSL_BENCH_RTT_MS") ? qEnvironmentVariableIntValue("OSL_BENCH_RTT_MS") : 3;
    auto trip = [] {
        if (rtt > 0)
            QThread::msleep(unsigned(rtt));
    };
    std::vector<std::vector<double>> lat{size_t(n)};
    std::atomic<size_t> failed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < n; ++c)
        clients.emplace_back([&, c] {
            auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
            std::mt19937 rnd(seed * 131 + unsigned(c));
            std::uniform_int_distribution<int> pause(100, 200);
            const qint64 id = rows[size_t(c)];
            while (!go)
                QThread::msleep(1);
            QElapsedTimer all;
            all.start();
            int k = 0;
            while (all.elapsed() < qint64(seconds * 1000)) {
                QThread::msleep(pause(rnd));
                QElapsedTimer t;
                t.start();
                try {
                    dao::detail::BeginTransaction(*db);
                    db->OpenRecordset(QStringLiteral("SELECT KodName FROM DSI WHERE ID = ?"), {id});
                    trip();
                    db->Execute(QStringLiteral("UPDATE DSI SET KodName = ? WHERE ID = ?"),
                                {QStringLiteral("Корпус %1").arg(++k), id});
                    trip();
                    for (int j = 0; j < 2; ++j) {
                        db->Execute(QStringLiteral("INSERT INTO LogItem (ItemID, ActionID, [Date]) VALUES (?, 1, ?)"),
                                    {id, 46000});
                        trip();
                    }
                    dao::detail::CommitTransaction(*db);
                    lat[size_t(c)].push_back(double(t.nsecsElapsed()) / 1e6);
                } catch (const osl::Error&) {
                    if (dao::detail::TransactionDepth(*db) > 0)
                        dao::detail::RollbackTransaction(*db);
                    ++failed;
                }
            }
            db->Close();
        });
    QThread::msleep(300); // every client connected
    go = true;
    for (auto& t : clients)
        t.join();
    std::vector<double> allLat;
    for (auto& v : lat)
        allLat.insert(allLat.end(), v.begin(), v.end());
    return {quantile(allLat, 0.5), quantile(allLat, 0.95), allLat.size(), failed};
}

struct Spread {
    double median, min, max;
};
Spread spread(std::vector<double> v)
{
    return {quantile(v, 0.5), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/office.mdb");
    if (!benchsrv::runTool({QStringLiteral("create"), path})) {
        std::fprintf(stderr, "osldb create failed\n");
        return 1;
    }
    const int most = 20;
    {
        auto db = dao::detail::OpenDatabaseFile(path, false, false,
                                                dao::detail::SettingFor(path, QStringLiteral("DatabasePassword")));
        for (int i = 0; i < 2000; ++i)
            db->Execute(QStringLiteral("INSERT INTO DSI (PartNumb, KodName) VALUES (?, 'Корпус')"),
                        {QStringLiteral("БНЧ.%1").arg(i, 4, 10, QLatin1Char('0'))});
        db->Close();
    }
    benchsrv::ServerCopy copy;
    if (!copy.make(path))
        return 1;
    QFile ini(tmp.path() + QStringLiteral("/office.ini"));
    if (!ini.open(QIODevice::Append | QIODevice::Text))
        return 1;
    ini.write(("\nServer=" + copy.conninfo() + "\n").toUtf8());
    ini.close();
    std::vector<qint64> rows;
    {
        auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
        // rows far apart, one per client
        for (int c = 0; c < most; ++c)
            rows.push_back(db->OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"),
                                             {QStringLiteral("БНЧ.%1").arg(c * 97, 4, 10, QLatin1Char('0'))})
                               .Fields(0)
                               .toLongLong());
        db->Close();
    }
    const double seconds = qEnvironmentVariableIsSet("OSL_BENCH_SECONDS") ? qEnvironmentVariable("OSL_BENCH_SECONDS").toDouble() : 10;
    const int reps = qEnvironmentVariableIsSet("OSL_BENCH_REPS") ? qEnvironmentVariableIntValue("OSL_BENCH_REPS") : 5;
    run(path, rows, 1, 1, 0); // warm-up
    std::printf("%-4s %8s %8s  %-22s %-22s\n", "N", "writes", "failed", "median ms (min-max)", "p95 ms (min-max)");
    std::map<int, std::pair<Spread, Spread>> byN;
    for (int n : {1, 4, 16, most}) {
        std::vector<double> med, p95;
        size_t writes = 0, failed = 0;
        for (int r = 0; r < reps; ++r) {
            const Stat s = run(path, rows, n, seconds, unsigned(r + 1));
            med.push_back(s.median);
            p95.push_back(s.p95);
            writes += s.writes;
            failed += s.failed;
        }
        const Spread a = spread(med), b = spread(p95);
        byN[n] = {a, b};
        std::printf("%-4d %8zu %8zu  %6.2f (%.2f-%.2f)    %6.2f (%.2f-%.2f)\n", n, writes, failed, a.median, a.min,
                    a.max, b.median, b.min, b.max);
        std::fflush(stdout);
    }
    for (int n : {16, most})
        std::printf("%d over 1: median %.2fx, p95 %.2fx (goal: at most 2x)\n", n, byN[n].first.median / byN[1].first.median,
                    byN[n].second.median / byN[1].second.median);
    return 0;
}
