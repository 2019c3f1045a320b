// Workstations of one office at work on a server, as office.cpp has them, but each a program of its
// own (this program again, with --client) on the demo database at --scale 10 copied to the server,
// and each mixing its writes with what else people do there: paced as a person works (an action
// every 100–200 ms), 7 actions in 10 are the window's save of office.cpp (re-read its own catalogue
// row, change it, add two journal rows, commit, a pause of OSL_BENCH_RTT_MS after each statement),
// 2 in 10 a where-used search through the where-used window (its products view: a part deep in a
// product, or the solder that every board holds, turn about), 1 in 10 the approval of a whole tree
// (the main window's approval of a product with every assembly below it; four products of the first
// two families, so that approvals of trees sharing assemblies meet). N = 1, 4, 16 and 20 workstations.
// Reports per N the write's latency (median and 95th percentile over all writes of a repetition, as
// the median of the repetitions with their min–max), the searches' and approvals' median and 95th
// percentile over all repetitions, what failed, and the writes' 16 and 20 over 1. Goal: at most 1.5x.
//   OSL_BENCH_SERVER: the connection string of a server's maintenance database (required);
//   OSL_BENCH_SECONDS: one repetition's length (10); OSL_BENCH_REPS: repetitions (5);
//   OSL_BENCH_RTT_MS: the pause after each statement of a write (3); OSL_BENCH_DB10 with
//   OSL_ADMIN_PASSWORD: a demo database to use instead of a generated one.
#include "DemoScales.h"
#include "ProgramStart.h"
#include "QtBench.h"
#include "ServerBench.h"

#include "mainwindow/mSign.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "whereused/frmUseComp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using benchsrv::quantile;

QString arg(const QStringList& a, const char* name)
{
    const int i = a.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < a.size() ? a[i + 1] : QString();
}

std::vector<qint64> ids(const QString& list)
{
    std::vector<qint64> v;
    for (const QString& s : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        v.push_back(s.toLongLong());
    return v;
}

// ---------------------------------------------------------------- one workstation

// The program's database on the server, opened as after an administrator's login.
void openProgram(const QString& path, const QString& conninfo)
{
    benchdemo::openAsAdmin(path, conninfo, qEnvironmentVariable("OSL_ADMIN_PASSWORD"));
}

// The where-used window of a component (type 2 an item, 5 a material's purchase record) in its
// products view.
frmUseComp* useWindow(int type, qint64 id)
{
    Ses().FCD = FCDRec();
    Ses().FCD.ComponentType = type;
    (type <= 2 ? Ses().FCD.ItemID : Ses().FCD.D28ID) = id;
    auto* w = new frmUseComp();
    w->StBarLV_PanelClick(2);
    return w;
}

// Connects, says "ready", waits for "go" on its input, works for the given seconds, then prints
// one line of each kind: "W ms…" writes, "S ms…" searches, "A ms…" approvals, "F writes searches
// approvals boxes" what failed.
int client(const QStringList& a)
{
    const int me = arg(a, "--client").toInt();
    const qint64 row = arg(a, "--row").toLongLong();
    const double seconds = arg(a, "--seconds").toDouble();
    const std::vector<qint64> trees = ids(arg(a, "--trees"));
    const std::vector<qint64> comps = ids(arg(a, "--comps")); // part, solder's purchase record
    static const int rtt = qEnvironmentVariableIsSet("OSL_BENCH_RTT_MS") ? qEnvironmentVariableIntValue("OSL_BENCH_RTT_MS") : 3;
    auto trip = [] {
        if (rtt > 0)
            QThread::msleep(unsigned(rtt));
    };
    benchdemo::QuietUi quiet;
    ui::setBackend(&quiet);
    std::vector<double> writes, searches, approvals;
    int failedWrites = 0, failedSearches = 0, failedApprovals = 0;
    try {
        openProgram(arg(a, "--db"), arg(a, "--server"));
        std::unique_ptr<frmUseComp> windows[2] = {std::unique_ptr<frmUseComp>(useWindow(2, comps.at(0))),
                                                  std::unique_ptr<frmUseComp>(useWindow(5, comps.at(1)))};
        std::mt19937 rnd(arg(a, "--seed").toUInt() * 131 + unsigned(me));
        std::uniform_int_distribution<int> pause(100, 200), action(0, 9);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        QElapsedTimer all;
        all.start();
        int k = 0, searchTurn = me, treeTurn = me;
        while (all.elapsed() < qint64(seconds * 1000)) {
            QThread::msleep(unsigned(pause(rnd)));
            const int what = action(rnd);
            if (what < 7) {
                QElapsedTimer t;
                t.start();
                try {
                    Ses().WS->BeginTrans();
                    Db().OpenRecordset(QStringLiteral("SELECT KodName FROM DSI WHERE ID = ?"), {row}).Close();
                    trip();
                    Db().Execute(QStringLiteral("UPDATE DSI SET KodName = ? WHERE ID = ?"),
                                 {QStringLiteral("Корпус %1").arg(++k), row});
                    trip();
                    for (int j = 0; j < 2; ++j) {
                        Db().Execute(QStringLiteral("INSERT INTO LogItem (ItemID, ActionID, [Date]) VALUES (?, 1, ?)"),
                                     {row, 46000});
                        trip();
                    }
                    Ses().WS->CommitTrans();
                    writes.push_back(double(t.nsecsElapsed()) / 1e6);
                } catch (const osl::Error& e) {
                    if (Ses().WS->TransactionDepth() > 0)
                        Ses().WS->Rollback();
                    if (++failedWrites == 1)
                        std::fprintf(stderr, "client %d: write failed: %s\n", me, e.description().toUtf8().constData());
                }
            } else if (what < 9) {
                frmUseComp* w = windows[size_t(searchTurn++ % 2)].get();
                const int boxes = quiet.boxes;
                QElapsedTimer t;
                t.start();
                w->cmdSearch_Click();
                const double ms = double(t.nsecsElapsed()) / 1e6;
                if (quiet.boxes == boxes && w->LV.count() > 0)
                    searches.push_back(ms);
                else
                    ++failedSearches;
            } else {
                const qint64 root = trees.at(size_t(treeTurn++) % trees.size());
                // the product checked again, as a chief finds it before approving (not timed)
                Db().Execute(QStringLiteral("UPDATE DSI SET Signature = 3 WHERE ID = ?"), {root});
                QElapsedTimer t;
                t.start();
                const bool ok = mSign::ApproveAssmTree(root);
                const double ms = double(t.nsecsElapsed()) / 1e6;
                if (ok)
                    approvals.push_back(ms);
                else
                    ++failedApprovals;
            }
        }
        for (auto& w : windows)
            w.reset();
        Db().Close();
        Ses().DB.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client %d: %s\n", me, e.what());
        return 1;
    }
    auto line = [](char kind, const std::vector<double>& v) {
        std::printf("%c", kind);
        for (double ms : v)
            std::printf(" %.3f", ms);
        std::printf("\n");
    };
    line('W', writes);
    line('S', searches);
    line('A', approvals);
    std::printf("F %d %d %d %d\n", failedWrites, failedSearches, failedApprovals, quiet.boxes);
    std::fflush(stdout);
    ui::setBackend(nullptr);
    return 0;
}

// ---------------------------------------------------------------- the office

struct Rep {
    std::vector<double> writes, searches, approvals;
    int failed[4] = {0, 0, 0, 0};
    bool ok = true;
};

// One repetition: n workstations started, all connected, then let go together.
Rep run(const QStringList& common, const std::vector<qint64>& rows, int n, double seconds, unsigned seed,
        const QString& adminPw)
{
    Rep rep;
    std::vector<std::unique_ptr<QProcess>> ps;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSL_ADMIN_PASSWORD"), adminPw);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (int c = 0; c < n; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 common + QStringList{QStringLiteral("--client"), QString::number(c), QStringLiteral("--row"),
                                      QString::number(rows[size_t(c)]), QStringLiteral("--seconds"),
                                      QString::number(seconds), QStringLiteral("--seed"), QString::number(seed)});
        ps.push_back(std::move(p));
    }
    for (auto& p : ps) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(120000)) {
                rep.ok = false;
                break;
            }
        if (rep.ok)
            p->readLine();
    }
    for (auto& p : ps) {
        p->write("go\n");
        p->waitForBytesWritten(1000);
    }
    for (auto& p : ps) {
        if (!p->waitForFinished(int(seconds * 1000) + 600000) || p->exitCode() != 0) {
            rep.ok = false;
            continue;
        }
        for (const QByteArray& l : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = l.split(' ');
            if (f.isEmpty() || f[0].isEmpty())
                continue;
            std::vector<double>* into = f[0] == "W" ? &rep.writes : f[0] == "S" ? &rep.searches
                                                              : f[0] == "A" ? &rep.approvals : nullptr;
            for (int i = 1; i < f.size(); ++i) {
                if (into)
                    into->push_back(f[i].toDouble());
                else if (f[0] == "F" && i <= 4)
                    rep.failed[i - 1] += f[i].toInt();
            }
        }
    }
    return rep;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread spread(const std::vector<double>& v)
{
    if (v.empty())
        return {};
    return {quantile(v, 0.5), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

qint64 firstId(dao::Database& db, const QString& sql, const QVariantList& p = {})
{
    dao::Recordset rs = db.OpenRecordset(sql, p);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    OffscreenUnlessChosen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--client")))
        return client(args);

    QTemporaryDir tmp;
    benchdemo::Db demo;
    if (!benchdemo::prepare(demo, "OSL_BENCH_DB10", 10, tmp)) {
        std::fprintf(stderr, "the demo database could not be made\n");
        return 1;
    }
    // a copy with a catalogue row of each workstation's own
    const QString path = tmp.filePath(QStringLiteral("office/demo.mdb"));
    QDir().mkpath(QFileInfo(path).path());
    for (const char* ext : {"mdb", "mdw", "ini"}) {
        const QString from = demo.path.left(demo.path.size() - 3) + QLatin1String(ext);
        if (QFile::exists(from) && !QFile::copy(from, path.left(path.size() - 3) + QLatin1String(ext))) {
            std::fprintf(stderr, "the demo database could not be copied\n");
            return 1;
        }
    }
    const int most = 20;
    std::vector<qint64> rows, trees;
    qint64 part = 0, solder = 0;
    {
        auto db = dao::detail::OpenDatabaseFile(path, false, false,
                                                dao::detail::SettingFor(path, QStringLiteral("DatabasePassword")));
        const qint64 cls = firstId(*db, QStringLiteral("SELECT ID FROM ClassDSI WHERE clGroup = 'Деталь'"));
        for (int c = 0; c < most; ++c) {
            const QString pn = QStringLiteral("БНЧ.%1").arg(c, 4, 10, QLatin1Char('0'));
            db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName) VALUES (?, ?, 'Корпус')"), {cls, pn});
            rows.push_back(firstId(*db, QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"), {pn}));
        }
        part = firstId(*db, QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"), {QStringLiteral("АБВГ.758726.002")});
        solder = firstId(*db,
                         QStringLiteral("SELECT L.PartID FROM (SpcM AS L INNER JOIN D28M ON D28M.ID = L.PartID) "
                                        "INNER JOIN Material ON Material.ID = D28M.PKIID WHERE Material.PartNumb = ? "
                                        "GROUP BY L.PartID ORDER BY COUNT(L.ID) DESC, L.PartID"),
                         {QStringLiteral("Припой ПОС-61 ГОСТ 21931-76")});
        // the products (their executions) of the first two families
        dao::Recordset rs = db->OpenRecordset(QStringLiteral(
            "SELECT D.ID FROM DSI AS D INNER JOIN ClassDSI AS C ON C.ID = D.ClassID WHERE C.clGroup = 'Сборка' "
            "AND D.PartNumb LIKE '*.301412.001*' AND NOT EXISTS (SELECT 1 FROM SpecDSI S WHERE S.PartID = D.ID) "
            "ORDER BY D.PartNumb"));
        for (; !rs.Eof() && trees.size() < 4; rs.MoveNext())
            trees.push_back(rs.Fields(0).toLongLong());
        rs.Close();
        db->Close();
    }
    if (part == 0 || solder == 0 || trees.empty()) {
        std::fprintf(stderr, "the demo's components or products are missing\n");
        return 1;
    }
    benchsrv::ServerCopy copy;
    if (!copy.make(path))
        return 1;
    auto list = [](const std::vector<qint64>& v) {
        QStringList s;
        for (qint64 i : v)
            s << QString::number(i);
        return s.join(QLatin1Char(','));
    };
    const QStringList common = {QStringLiteral("--db"), path, QStringLiteral("--server"), copy.conninfo(),
                                QStringLiteral("--trees"), list(trees), QStringLiteral("--comps"),
                                list({part, solder})};
    const double seconds = qEnvironmentVariableIsSet("OSL_BENCH_SECONDS") ? qEnvironmentVariable("OSL_BENCH_SECONDS").toDouble() : 10;
    const int reps = qEnvironmentVariableIsSet("OSL_BENCH_REPS") ? qEnvironmentVariableIntValue("OSL_BENCH_REPS") : 5;
    run(common, rows, 1, 2, 0, demo.adminPw); // warm-up
    std::printf("%-3s %7s %5s  %-22s %-22s  %-22s %-22s %s\n", "N", "writes", "fail", "write p50 ms (min-max)",
                "write p95 ms (min-max)", "search p50/p95 ms (n)", "approval p50/p95 (n)", "failed s/a, boxes");
    std::map<int, std::pair<Spread, Spread>> byN;
    for (int n : {1, 4, 16, most}) {
        std::vector<double> med, p95, searches, approvals;
        size_t writes = 0;
        int failed[4] = {0, 0, 0, 0};
        bool ok = true;
        for (int r = 0; r < reps; ++r) {
            const Rep s = run(common, rows, n, seconds, unsigned(r + 1), demo.adminPw);
            ok = ok && s.ok;
            med.push_back(quantile(s.writes, 0.5));
            p95.push_back(quantile(s.writes, 0.95));
            writes += s.writes.size();
            searches.insert(searches.end(), s.searches.begin(), s.searches.end());
            approvals.insert(approvals.end(), s.approvals.begin(), s.approvals.end());
            for (int i = 0; i < 4; ++i)
                failed[i] += s.failed[i];
        }
        const Spread a = spread(med), b = spread(p95);
        byN[n] = {a, b};
        std::printf("%-3d %7zu %5d  %6.2f (%.2f-%.2f)    %6.2f (%.2f-%.2f)   %6.1f/%6.1f (%4zu)   %6.1f/%6.1f (%4zu)   "
                    "%d/%d, %d%s\n",
                    n, writes, failed[0], a.median, a.min, a.max, b.median, b.min, b.max, quantile(searches, 0.5),
                    quantile(searches, 0.95), searches.size(), quantile(approvals, 0.5), quantile(approvals, 0.95),
                    approvals.size(), failed[1], failed[2], failed[3], ok ? "" : "  (a workstation failed)");
        std::fflush(stdout);
    }
    for (int n : {16, most})
        std::printf("%d over 1: write p50 %.2fx, p95 %.2fx (goal: at most 1.5x)\n", n,
                    byN[n].first.median / byN[1].first.median, byN[n].second.median / byN[1].second.median);
    return 0;
}
