// The assembly list filler on a specification of 5,000 lines (about 2,000 of them designator rows of
// PKIR lines) in a large database, against the same statements alone through the engine layer
// (every field of every row read, nothing shown). The list fits its designations' column to the
// widest text as the composition window's does; a fill is timed as the user waits for it: the fill,
// the posted events it leaves (the fit) and the first paint of the rows. Goal: the fill with its fit
// and first paint at most 1.2 times the statements, both in one loop, turn about, in two cases:
// BM_FirstFillOverStatements, a specification's first opening (the widths and glyphs the lists keep
// of the texts they drew are forgotten before each fill, so every text is measured and drawn as
// never before), and BM_FillOverStatements, a refill after an edit (the same specification filled
// again: the texts drawn before are drawn from the glyphs kept of them). The database and the
// specification: see SpcBenchDb.h. With a server both run on it too; goal: the fill and the
// per-type statements on the server each at most 1.5 times their time on the file (medians of at
// least 5 repetitions, printed with their minimum and maximum; the report ends with the goals, met
// or missed). BM_RowsFirstPaint and BM_RowsPaintAgain: a paint of the filled list's rows alone, of
// texts never drawn before and of the same texts again (for profiling the first paint).
#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "SpcBenchDb.h"
#include "controls/cListView.h"
#include "controls/cListViewWidgets.h"

#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {

struct Env : spcbench::SpcBenchDb {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<cListView> list;
    std::unique_ptr<spcbench::FirstPaint> painted;
};
Env* g = nullptr;

void BM_FillLVSpc(benchmark::State& state, bool server);
void BM_StatementsOnly(benchmark::State& state, bool server);
void BM_ServerOverFile(benchmark::State& state, bool fill);
void BM_FillOverStatements(benchmark::State& state, bool first);
void BM_RowsPaint(benchmark::State& state, bool first);

// The fill as the user waits for it: the list filled, then the events that fit its column, lay it
// out and paint its rows.
void fillShown(cListView& LV)
{
    benchmark::DoNotOptimize(mSpcEdit::FillLVSpc(g->ctx, LV, 0, true, true, true));
    g->painted->shown();
}

// What each fill starts from: the list empty and laid out.
void emptied(cListView& LV)
{
    LV.Clear();
    QApplication::processEvents();
}

bool setUp()
{
    g = new Env;
    if (!spcbench::OpenSpcBenchDb(*g, true))
        return false;

    g->window = std::make_unique<QWidget>();
    g->window->resize(1400, 800);
    g->list = std::make_unique<cListView>();
    g->list->Create(g->window.get(), LVS_REPORT, 0, 0, 1400, 800);
    const char* heads[] = {"ID", "Type", "Группа", "Класс", "Позиция", "Формат", "Обозначение", "Наименование",
                           "Кол.", "RefDes", "Примечание", "Файл", "Производитель", "Код производителя"};
    for (int c = 0; c < 14; ++c)
        g->list->AddColumn(c, QString::fromUtf8(heads[c]), 90);
    g->list->PossibleEdit(true);
    g->list->FitColumnToText(6); // the designations, as the composition window fits them
    g->painted = std::make_unique<spcbench::FirstPaint>(g->list->hWnd()->viewport());
    g->window->show();
    QApplication::processEvents();
    std::fprintf(stderr, "specification: %d lines, %d designator rows\n", g->lines, g->refDesRows);
    auto timed = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(3.0); };
    benchsrv::registerBoth("BM_FillLVSpc", BM_FillLVSpc, g->server != nullptr, timed);
    benchsrv::registerBoth("BM_StatementsOnly", BM_StatementsOnly, g->server != nullptr, timed);
    spcbench::Paired(benchmark::RegisterBenchmark("BM_FirstFillOverStatements", BM_FillOverStatements, true));
    benchsrv::setGoal("BM_FirstFillOverStatements", 1.2, "first opening: fill, fit, paint / statements");
    spcbench::Paired(benchmark::RegisterBenchmark("BM_FillOverStatements", BM_FillOverStatements, false));
    benchsrv::setGoal("BM_FillOverStatements", 1.2, "refill: fill, fit, paint / statements");
    for (const bool first : {true, false})
        benchmark::RegisterBenchmark(first ? "BM_RowsFirstPaint" : "BM_RowsPaintAgain", BM_RowsPaint, first)
            ->Unit(benchmark::kMicrosecond);
    if (g->server)
        for (const bool fill : {true, false}) {
            const char* name = fill ? "BM_FillLVSpc_ServerOverFile" : "BM_StatementsOnly_ServerOverFile";
            spcbench::Paired(benchmark::RegisterBenchmark(name, BM_ServerOverFile, fill));
            benchsrv::setGoal(name, 1.5, "server / file");
        }
    return g->lines > 4000;
}

void tearDown()
{
    g->painted.reset();
    g->list.reset();
    g->window.reset();
}

void BM_FillLVSpc(benchmark::State& state, bool server)
{
    spcbench::UseEngine(*g, server);
    cListView& LV = *g->list;
    int rows = 0;
    using Clock = std::chrono::steady_clock;
    double filled = 0, shown = 0; // the fill alone, and the events and paint after it
    for (auto _ : state) {
        state.PauseTiming();
        emptied(LV);
        state.ResumeTiming();
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(mSpcEdit::FillLVSpc(g->ctx, LV, 0, true, true, true));
        const Clock::time_point t1 = Clock::now();
        g->painted->shown();
        filled += std::chrono::duration<double, std::milli>(t1 - t0).count();
        shown += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
        rows = LV.count();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["fill_ms"] = filled / n;
    state.counters["shown_ms"] = shown / n;
    state.counters["list_rows"] = rows;
    state.counters["lines"] = g->lines;
    state.counters["unpainted"] = g->painted->forced();
}

void BM_StatementsOnly(benchmark::State& state, bool server)
{
    spcbench::UseEngine(*g, server);
    spcbench::StatementsOnly(state, *g);
}

// The fill (or the statements alone) on the file and on the server in one loop: their ratio.
void BM_ServerOverFile(benchmark::State& state, bool fill)
{
    cListView& LV = *g->list;
    if (fill)
        spcbench::ServerOverFile(state, *g, [&] { fillShown(LV); }, [&] { emptied(LV); });
    else
        spcbench::ServerOverFile(state, *g, [] { spcbench::RunStatements(*g); }, [] {});
}

// One fill and one run of the statements per iteration, each timed on its own; first: each fill
// as a first opening.
void BM_FillOverStatements(benchmark::State& state, bool first)
{
    spcbench::FillOverStatements(state, *g, [] { fillShown(*g->list); }, [first] {
        emptied(*g->list);
        if (first)
            ForgetKeptCellTexts();
    });
}

// A paint of the filled list's screen of rows alone; first: of texts never drawn before.
void BM_RowsPaint(benchmark::State& state, bool first)
{
    spcbench::UseEngine(*g, false);
    fillShown(*g->list);
    QWidget* vp = g->list->hWnd()->viewport();
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            ForgetKeptCellTexts();
            state.ResumeTiming();
        }
        vp->repaint();
    }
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
