// The assembly list filler on a specification of 5,000 lines (about 2,000 of them designator rows of
// PKIR lines) in a large database, against the same statements alone through the engine layer
// (every field of every row read, nothing shown). Goal: the fill takes at most twice as long.
// The database and the specification: see SpcBenchDb.h. With a server both run on it too; goal:
// the fill and the per-type statements on the server each at most 1.5 times their time on the
// file (medians of at least 5 repetitions, printed with their minimum and maximum).
#include "SpcBenchDb.h"
#include "controls/cListView.h"

#include <QWidget>

namespace {

struct Env : spcbench::SpcBenchDb {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<cListView> list;
};
Env* g = nullptr;

void BM_FillLVSpc(benchmark::State& state, bool server);
void BM_StatementsOnly(benchmark::State& state, bool server);
void BM_ServerOverFile(benchmark::State& state, bool fill);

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
    g->window->show();
    QApplication::processEvents();
    std::fprintf(stderr, "specification: %d lines, %d designator rows\n", g->lines, g->refDesRows);
    auto timed = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MinTime(3.0); };
    benchsrv::registerBoth("BM_FillLVSpc", BM_FillLVSpc, g->server != nullptr, timed);
    benchsrv::registerBoth("BM_StatementsOnly", BM_StatementsOnly, g->server != nullptr, timed);
    if (g->server)
        for (const bool fill : {true, false})
            spcbench::Paired(benchmark::RegisterBenchmark(
                fill ? "BM_FillLVSpc_ServerOverFile" : "BM_StatementsOnly_ServerOverFile", BM_ServerOverFile, fill));
    return g->lines > 4000;
}

void tearDown()
{
    g->list.reset();
    g->window.reset();
}

void BM_FillLVSpc(benchmark::State& state, bool server)
{
    spcbench::UseEngine(*g, server);
    cListView& LV = *g->list;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LV.Clear();
        QApplication::processEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(mSpcEdit::FillLVSpc(g->ctx, LV, 0, true, true, true));
        rows = LV.count();
    }
    state.counters["list_rows"] = rows;
    state.counters["lines"] = g->lines;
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
        spcbench::ServerOverFile(
            state, *g, [&] { benchmark::DoNotOptimize(mSpcEdit::FillLVSpc(g->ctx, LV, 0, true, true, true)); },
            [&] {
                LV.Clear();
                QApplication::processEvents();
            });
    else
        spcbench::ServerOverFile(state, *g, [] { spcbench::RunStatements(*g); }, [] {});
}

} // namespace

int main(int argc, char** argv)
{
    const int rc = spcbench::RunSpcBench(argc, argv, setUp, tearDown);
    if (rc == 0)
        delete g;
    return rc;
}
