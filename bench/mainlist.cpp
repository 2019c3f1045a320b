// The main window's list filled with a specification of 5,000 lines (about 2,000 of them designator
// rows of PKIR lines) in a large database, as a selection in the tree fills it (context load, six
// sections, layout), against the same per-type statements alone through the engine layer (every
// field of every row read, nothing shown). A fill is timed as the user waits for it: the fill, the
// posted events it leaves (the fit of the designations' column to its widest text) and the first
// paint of the rows. Goal: the list with its fit and first paint at most 1.2 times the statements.
// The database and the specification: see SpcBenchDb.h. With a server both run on it too; goal:
// the list and the statements on the server each at most 1.5 times their time on the file
// (medians of at least 5 repetitions, printed with their minimum and maximum).
// BM_MainFillOverStatements gives the ratio itself: each iteration times one fill and one run of the
// statements back to back (their order alternating), so both sides see the same machine and the same
// warm caches; its counters are the repetition's fill and statement times and their ratio (run with
// repetitions for the median and spread); the report ends with the goals, met or missed.
#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "SpcBenchDb.h"
#include "controls/cListView.h"
#include "mainwindow/frmMain.h"

namespace {

struct Env : spcbench::SpcBenchDb {
    frmMain* main = nullptr;
    std::unique_ptr<spcbench::FirstPaint> painted;
};
Env* g = nullptr;

// The fill as the user waits for it: the list filled, then the events that fit its column, lay it
// out and paint its rows; with `parts`, the milliseconds of the fill and of the rest added to it.
void fillShown(frmMain& w, double* parts = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    w.FillLV();
    const Clock::time_point t1 = Clock::now();
    g->painted->shown();
    if (parts) {
        parts[0] += std::chrono::duration<double, std::milli>(t1 - t0).count();
        parts[1] += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    }
}

void BM_MainFillLV(benchmark::State& state, bool server);
void BM_StatementsOnly(benchmark::State& state, bool server);
void BM_MainFillOverStatements(benchmark::State& state);
void BM_ServerOverFile(benchmark::State& state, bool fill);

bool setUp()
{
    g = new Env;
    if (!spcbench::OpenSpcBenchDb(*g, true))
        return false;

    Ses().UserName = QStringLiteral("bench");
    Ses().UserRights = -1;
    Ses().Msg.Enabled = false;
    g->main = new frmMain();
    g->main->resize(1400, 800);
    g->main->show();
    QApplication::processEvents();
    g->main->Ctx.Spc.ID = g->ctx.Spc.ID;
    g->main->Ctx.Spc.PN = g->ctx.Spc.PN;
    g->main->Ctx.ClassGroup = g->ctx.ClassGroup;
    g->main->LV->CurrDataType(1);
    g->painted = std::make_unique<spcbench::FirstPaint>(g->main->LV->hWnd()->viewport());
    std::fprintf(stderr, "specification: %d lines, %d designator rows\n", g->lines, g->refDesRows);
    auto timed = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(3.0); };
    benchsrv::registerBoth("BM_MainFillLV", BM_MainFillLV, g->server != nullptr, timed);
    benchsrv::registerBoth("BM_StatementsOnly", BM_StatementsOnly, g->server != nullptr, timed);
    spcbench::Paired(benchmark::RegisterBenchmark("BM_MainFillOverStatements", BM_MainFillOverStatements));
    benchsrv::setGoal("BM_MainFillOverStatements", 1.2, "fill, fit, paint / statements");
    if (g->server)
        for (const bool fill : {true, false}) {
            const char* name = fill ? "BM_MainFillLV_ServerOverFile" : "BM_StatementsOnly_ServerOverFile";
            spcbench::Paired(benchmark::RegisterBenchmark(name, BM_ServerOverFile, fill));
            benchsrv::setGoal(name, 1.5, "server / file");
        }
    return g->lines > 4000;
}

void tearDown()
{
    g->painted.reset();
    delete g->main;
}

void BM_MainFillLV(benchmark::State& state, bool server)
{
    spcbench::UseEngine(*g, server);
    frmMain& w = *g->main;
    int rows = 0;
    double parts[2] = {0, 0};
    for (auto _ : state) {
        fillShown(w, parts);
        rows = w.LV->count();
    }
    const double n = double(state.iterations());
    state.counters["fill_ms"] = parts[0] / n;
    state.counters["shown_ms"] = parts[1] / n; // the column fit, the layout, the first paint
    state.counters["unpainted"] = g->painted->forced();
    state.counters["list_rows"] = rows;
    state.counters["lines"] = g->lines;
}

void BM_StatementsOnly(benchmark::State& state, bool server)
{
    spcbench::UseEngine(*g, server);
    spcbench::StatementsOnly(state, *g);
}

// One fill and one run of the statements per iteration, each timed on its own.
void BM_MainFillOverStatements(benchmark::State& state)
{
    spcbench::FillOverStatements(state, *g, [] { fillShown(*g->main); }, [] { QApplication::processEvents(); });
}

// The fill (or the statements alone) on the file and on the server in one loop: their ratio.
void BM_ServerOverFile(benchmark::State& state, bool fill)
{
    frmMain& w = *g->main;
    if (fill)
        spcbench::ServerOverFile(state, *g, [&] { fillShown(w); }, [] { QApplication::processEvents(); });
    else
        spcbench::ServerOverFile(state, *g, [] { spcbench::RunStatements(*g); }, [] {});
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    const int rc = spcbench::RunSpcBench(argc, argv, setUp, tearDown);
    if (rc == 0)
        delete g;
    return rc;
}
