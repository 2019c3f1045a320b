// The program's start up to the login window, in a process of its own for each measurement: its CPU
// time, its time from main() and its peak memory (the high-water mark of its resident set) when the
// login window shows, and how many password hashes it verified. Paired, turn about: the start as it
// is, which verifies the guest's role hash and the database password's hash once, and the same start
// with the two verifications it used to repeat (the guest's connection and the database's opening
// each verifying again what the check of the installation had verified) done beforehand, on the same
// hashes and passwords.
//
//   bench_startup [--benchmark_repetitions=N]
//
// The installation is made by "osldb create" in a temporary folder (OSL_BENCH_START_DB names another:
// an installation's .mdb with its files beside it).

#include "ProgramStart.h"
#include "RunBench.h"
#include "ServerBench.h"

#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "startup/frmLogin.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString g_db;

// ---- the child: one start, measured at the login window

QString firstText(const QString& path, const char* sql)
{
    sqlite3* h = nullptr;
    QString out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(h);
    return out;
}

// What the start verified a second time before: the guest's role hash and the database password's.
void verifyAgain(const QString& db)
{
    dao::Settings::SetDatabasePath(db);
    const QString mdw = db.left(db.size() - 3) + QStringLiteral("mdw");
    const QString guest = firstText(mdw, "SELECT Hash FROM Accounts WHERE NameKey = '_guest'");
    const QString dbHash = firstText(db, "SELECT Hash FROM MSysDbPassword LIMIT 1");
    if (!dao::detail::VerifyPassword(guest, dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), QStringLiteral("Guest"))) ||
        !dao::detail::VerifyPassword(dbHash, dao::Settings::Value(QStringLiteral("DatabasePassword"))))
        std::fprintf(stderr, "the installation's hashes did not verify\n");
}

class AtLoginWindow : public QObject {
public:
    QElapsedTimer sinceMain;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<frmLogin*>(watched)) {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            const double cpu = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
            std::printf("%.3f %ld %d %lld\n", cpu, u.ru_maxrss, dao::detail::PasswordWorkDone().verified,
                        static_cast<long long>(sinceMain.elapsed()));
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }
};

int child(int argc, char** argv)
{
    AtLoginWindow at;
    at.sinceMain.start();
    const bool twice = qstrcmp(argv[2], "twice") == 0;
    const QString db = QString::fromLocal8Bit(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramStart start;
    app.installEventFilter(&at);
    if (twice)
        verifyAgain(db);
    mMain::SetCommandLine(mMain::JoinArguments({db}));
    mMain::Main();
    std::fprintf(stderr, "the start ended before the login window\n");
    return 1;
}

// ---- the parent: the two starts turn about

struct Start {
    double cpuMs = 0, peakMb = 0, wallMs = 0;
    int verified = 0;
};

bool runStart(bool twice, Start* s)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--start-child"), twice ? QStringLiteral("twice") : QStringLiteral("once"), g_db});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    if (f.size() != 4)
        return false;
    s->cpuMs = f[0].toDouble();
    s->peakMb = f[1].toDouble() / 1024.0;
    s->verified = f[2].toInt();
    s->wallMs = f[3].toDouble();
    return true;
}

void BM_StartToLoginWindow(benchmark::State& state)
{
    Start sum[2];
    bool twiceFirst = false;
    for (auto _ : state) {
        twiceFirst = !twiceFirst;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == twiceFirst ? 1 : 0;
            Start s;
            if (!runStart(side == 1, &s)) {
                state.SkipWithError("a start did not reach the login window");
                return;
            }
            sum[side].cpuMs += s.cpuMs;
            sum[side].peakMb += s.peakMb;
            sum[side].wallMs += s.wallMs;
            sum[side].verified = s.verified;
        }
    }
    const double n = double(state.iterations());
    const char* names[2] = {"once", "twice"};
    for (int side = 0; side < 2; ++side) {
        state.counters[std::string(names[side]) + "_cpu_ms"] = sum[side].cpuMs / n;
        state.counters[std::string(names[side]) + "_wall_ms"] = sum[side].wallMs / n;
        state.counters[std::string(names[side]) + "_peak_MB"] = sum[side].peakMb / n;
        state.counters[std::string(names[side]) + "_verified"] = sum[side].verified;
    }
    state.counters["cpu_saved_ms"] = (sum[1].cpuMs - sum[0].cpuMs) / n;
}
BENCHMARK(BM_StartToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--start-child") == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir tmp;
    return RunBenchmarks(
        [&] {
            g_db = qEnvironmentVariable("OSL_BENCH_START_DB");
            if (!g_db.isEmpty())
                return true;
            g_db = tmp.filePath(QStringLiteral("start.mdb"));
            return benchsrv::runTool({QStringLiteral("create"), g_db});
        },
        "no installation (set OSL_BENCH_START_DB, or build the osldb tool)");
}
