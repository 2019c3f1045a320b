// What the benchmarks share to run a case on both engines: the osldb tool, a copy of a database file
// on a PostgreSQL server, registration of a case for the file and for the server, and a report that
// ends with the server's time over the file's for each such pair.
//
// The server: OSL_BENCH_SERVER is the connection string of a server's maintenance database (as
// "scripts/pg-server.sh start DIR" prints it, e.g. "host=DIR user=osl dbname=postgres"); each
// database is copied into a new database there by "osldb copy", dropped at the end. Without it the
// server cases are left out. bench/server-ratio.sh starts a throw-away server and runs them pinned.
// OSL_BENCH_KEEP=1 keeps each copy on that server after the run and reuses it in later runs while
// its source is unchanged (the file's path, size and time of change name it), so repeated runs on
// one server do not copy a large database each time.
#pragma once

#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchsrv {

inline QString toolPath()
{
    const QString env = qEnvironmentVariable("OSL_OSLDB");
    if (!env.isEmpty())
        return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/osldb"));
}

// Runs the osldb tool; its output goes to ours unless `out` takes it.
inline bool runTool(const QStringList& args, const QString& adminPassword = {}, QByteArray* out = nullptr)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("OSL_ADMIN_PASSWORD"),
             adminPassword.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : adminPassword);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(out ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    p.start(toolPath(), args);
    const bool ok = p.waitForFinished(3600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAll();
    return ok;
}

// The q-quantile of v (nearest rank), 0 when v is empty.
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[k];
}

inline QString serverAdmin() { return qEnvironmentVariable("OSL_BENCH_SERVER"); }

// Says once why the server cases are left out.
inline void noServer(const char* why)
{
    static bool said = false;
    if (!said)
        std::fprintf(stderr, "server cases skipped: %s\n", why);
    said = true;
}

// A database on the server with the rows of a file, made by "osldb copy" (the file's settings
// beside it give its database password), dropped when this goes.
class ServerCopy {
public:
    ServerCopy() = default;
    ServerCopy(const ServerCopy&) = delete;
    ServerCopy& operator=(const ServerCopy&) = delete;
    ~ServerCopy() { drop(); }

    // False (with the reason on stderr) when there is no server or the copy failed. `source` names
    // what the file was made from when that is not the file itself (a temporary copy with rows
    // added the same way each run): with OSL_BENCH_KEEP the kept copy is found by it.
    bool make(const QString& file, const QString& source = {})
    {
        admin_ = serverAdmin();
        if (admin_.isEmpty()) {
            noServer("OSL_BENCH_SERVER is not set (the connection string of a server's maintenance database; "
                     "bench/server-ratio.sh starts one)");
            return false;
        }
        keep_ = qEnvironmentVariable("OSL_BENCH_KEEP") == QLatin1String("1");
        static int counter = 0;
        const QString name = QStringLiteral("osl_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        QString kept;
        if (keep_) {
            const QFileInfo fi(source.isEmpty() ? file : source.section(QLatin1Char('|'), 0, 0));
            const QString key = fi.absoluteFilePath() + QLatin1Char('|') + QString::number(fi.size()) + QLatin1Char('|') +
                                QString::number(fi.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') + source;
            kept = QStringLiteral("osl_kept_") +
                   QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
        }
        try {
            auto l = dao::pg::Connect(admin_);
            if (keep_) {
                const dao::pg::Result r =
                    l->run(("SELECT 1 FROM pg_database WHERE datname = '" + kept + "'").toUtf8(), {});
                if (r.rows() > 0) {
                    dao::pg::Release(std::move(l));
                    name_ = kept;
                    std::fprintf(stderr, "reusing the server's copy %s of %s\n", kept.toUtf8().constData(),
                                 file.toUtf8().constData());
                    return true;
                }
            }
            l->command(("CREATE DATABASE " + name).toUtf8().constData());
            dao::pg::Release(std::move(l));
        } catch (const osl::Error& e) {
            std::fprintf(stderr, "server cases skipped: %s\n", e.description().toUtf8().constData());
            return false;
        }
        name_ = name;
        std::fprintf(stderr, "copying %s to the server (osldb copy)\n", file.toUtf8().constData());
        QByteArray out;
        if (!runTool({QStringLiteral("copy"), file, conninfo()}, {}, &out)) {
            std::fprintf(stderr, "server cases skipped: the copy failed\n%s\n", out.constData());
            keep_ = false; // a half-made copy is never reused
            drop();
            return false;
        }
        if (keep_) {
            // named only once whole, so an interrupted copy is never taken for a kept one
            try {
                auto l = dao::pg::Connect(admin_);
                l->command(("ALTER DATABASE " + name + " RENAME TO " + kept).toUtf8().constData());
                dao::pg::Release(std::move(l));
                name_ = kept;
            } catch (const osl::Error& e) {
                std::fprintf(stderr, "the copy is not kept: %s\n", e.description().toUtf8().constData());
                keep_ = false;
            }
        }
        const QList<QByteArray> lines = out.trimmed().split('\n');
        std::fprintf(stderr, "%s\n", lines.isEmpty() ? "" : lines.last().constData());
        return true;
    }
    bool active() const { return !name_.isEmpty(); }
    QString conninfo() const { return admin_ + QStringLiteral(" dbname=") + name_; }

    void drop()
    {
        if (name_.isEmpty())
            return;
        if (keep_) {
            name_.clear();
            return;
        }
        try {
            auto l = dao::pg::Connect(admin_);
            l->command(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").toUtf8().constData());
        } catch (const osl::Error&) {
        }
        name_.clear();
    }

private:
    QString admin_, name_;
    bool keep_ = false;
};

// A case on the file (named `name`) and, when there is a server, the same on it ("name/server").
using Case = void (*)(benchmark::State&, bool server);
inline void registerBoth(const std::string& name, Case fn, bool server,
                         const std::function<void(benchmark::internal::Benchmark*)>& setup)
{
    // with repetitions: the fastest and the slowest beside the median
    auto spread = [&](benchmark::internal::Benchmark* b) {
        setup(b);
        b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    };
    spread(benchmark::RegisterBenchmark(name.c_str(), fn, false));
    if (server)
        spread(benchmark::RegisterBenchmark((name + "/server").c_str(), fn, true));
}

// The goal of a case: its counter `counter` (a ratio) at most `limit`; the report prints the
// median with the least and the most of the repetitions beside it and marks a missed goal.
struct Goal {
    std::string counter;
    double limit = 0;
    std::string what;
};
inline std::map<std::string, Goal>& goals()
{
    static std::map<std::string, Goal> g;
    return g;
}
// `name` is the case's name as the report gives it (with its arguments, "BM_X/1").
inline void setGoal(const std::string& name, double limit, const std::string& what,
                    const std::string& counter = "ratio")
{
    goals()[name] = Goal{counter, limit, what};
}

// The console report, then for each case run on both engines its time on the server over its time
// on the file (medians when the run has repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            noteGoal(r);
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool low = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            const bool high = r.run_type == Run::RT_Aggregate && r.aggregate_name == "max";
            if (!median && !single && !low && !high)
                continue;
            std::string fn = r.run_name.function_name;
            bool server = false;
            if (const size_t at = fn.find("/server"); at != std::string::npos) {
                fn.erase(at, 7);
                server = true;
            }
            const std::string key = r.run_name.args.empty() ? fn : fn + '/' + r.run_name.args;
            Pair& p = pairs_[key];
            Side& side = server ? p.server : p.file;
            (low ? side.min : high ? side.max : side.mid) = r.GetAdjustedRealTime();
            if (low || high)
                continue;
            p.unit = benchmark::GetTimeUnitString(r.time_unit);
            medians_ = medians_ || median;
            if (std::find(order_.begin(), order_.end(), key) == order_.end())
                order_.push_back(key);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printGoals();
        bool header = false;
        for (const std::string& key : order_) {
            const Pair& p = pairs_[key];
            if (p.file.mid <= 0 || p.server.mid <= 0)
                continue;
            if (!header)
                std::fprintf(stdout, "\nserver / file (real time%s):\n",
                             medians_ ? ", medians; min-max of the repetitions" : "");
            header = true;
            std::fprintf(stdout, "  %-40s %6.2fx  (%.3g %s / %.3g %s)", key.c_str(), p.server.mid / p.file.mid,
                         p.server.mid, p.unit, p.file.mid, p.unit);
            if (p.server.min > 0 && p.file.min > 0)
                std::fprintf(stdout, "  server %.3g-%.3g, file %.3g-%.3g %s", p.server.min, p.server.max, p.file.min,
                             p.file.max, p.unit);
            std::fprintf(stdout, "\n");
        }
        std::fflush(stdout);
    }

    // Whether every case with a goal met it (on medians).
    bool goalsMet() const { return missed_ == 0; }

private:
    struct Side {
        double mid = 0, min = 0, max = 0;
    };
    struct Seen {
        Side v;
        bool any = false;
    };

    void noteGoal(const Run& r)
    {
        std::string name = r.run_name.function_name;
        if (!r.run_name.args.empty())
            name += '/' + r.run_name.args;
        const auto g = goals().find(name);
        if (g == goals().end())
            return;
        const auto c = r.counters.find(g->second.counter);
        if (c == r.counters.end())
            return;
        Seen& s = seen_[name];
        const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
        if (single)
            s.v.mid = s.v.min = s.v.max = c->second.value;
        else if (r.run_type != Run::RT_Aggregate)
            return;
        else if (r.aggregate_name == "median")
            s.v.mid = c->second.value;
        else if (r.aggregate_name == "min")
            s.v.min = c->second.value;
        else if (r.aggregate_name == "max")
            s.v.max = c->second.value;
        else
            return;
        if (!s.any)
            seenOrder_.push_back(name);
        s.any = true;
    }
    void printGoals()
    {
        if (seenOrder_.empty())
            return;
        std::fprintf(stdout, "\ngoals (median, min-max of the repetitions):\n");
        for (const std::string& name : seenOrder_) {
            const Goal& g = goals()[name];
            const Side& v = seen_[name].v;
            const bool met = v.mid <= g.limit;
            missed_ += met ? 0 : 1;
            std::fprintf(stdout, "  %-44s %-32s %6.2fx (%.2f-%.2f)  goal <= %.2f%s\n", name.c_str(), g.what.c_str(),
                         v.mid, v.min, v.max, g.limit,
                         met ? (v.max <= g.limit ? "  met" : "  met on the median, not in every repetition")
                             : "  MISSED");
        }
        std::fflush(stdout);
    }
    std::map<std::string, Seen> seen_;
    std::vector<std::string> seenOrder_;
    int missed_ = 0;
    struct Pair {
        Side file, server;
        const char* unit = "";
    };
    std::map<std::string, Pair> pairs_;
    std::vector<std::string> order_;
    bool medians_ = false;
};

} // namespace benchsrv
