// Exporting a 100,000-row, 12-column list to .xlsx through ExportLVToExcel (reading the list,
// formats, one block, column fitting, writing the file) against libxlsxwriter called directly for
// the same cells with one prepared format. Also the clipboard table of the same list. No goal is
// held for the ratio; BM_ExportOverDirect gives it: each iteration writes the list both ways, turn
// about, each timed on its own (run with repetitions for the median and the least and the most).
#include "QtBench.h"
#include "ProgramStart.h"
#include "controls/cListView.h"
#include "controls/mClipBoard.h"
#include "controls/mMain_Export.h"
#include "platform/office/Xl.h"
#include "startup/ProgramState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "Alternate.h"
#include "XlsxDirect.h"

#include <memory>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 12;

QString cellText(int r, int c)
{
    return c == 0 ? QString::number(r + 1)
                  : QStringLiteral("АБВГ.%1.%2").arg(r % 5000, 6, 10, QChar('0')).arg(c, 3, 10, QChar('0'));
}

struct BigList {
    QWidget top;
    cListView lv;
    BigList()
    {
        top.resize(1200, 600);
        lv.Create(&top, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 1200, 600);
        for (int c = 0; c < kCols; ++c)
            lv.AddColumn(c, QStringLiteral("Колонка %1").arg(c), 90);
        for (int r = 0; r < kRows; ++r) {
            const int i = lv.AddItem(cellText(r, 0));
            for (int c = 1; c < kCols; ++c)
                lv.ItemText(c, i, cellText(r, c));
        }
        lv.CurrDataType(1);
        lv.CurrSpcPN(QStringLiteral("АБВГ.123456.001"));
        lv.CurrSpcKN(QStringLiteral("Корпус"));
    }
};

BigList& bigList()
{
    static BigList* list = new BigList();
    return *list;
}

// The exported books closed and their files removed, so that each export writes a new one.
void clearExports(const QTemporaryDir& dir)
{
    if (Ctl().xlApp)
        Ctl().xlApp->closeAll();
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(f));
}

// The exports go into dir and no program opens them.
void exportInto(const QTemporaryDir& dir)
{
    xl::Application::setExportDir(dir.path());
    xl::Application::setOpener([](const QString&, QString&) { return true; });
}

// The same cells as UTF-8, prepared outside, as a direct caller would hold them.
std::vector<std::vector<QByteArray>> utf8Cells()
{
    std::vector<std::vector<QByteArray>> utf8(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            utf8[size_t(r)].push_back(cellText(r, c).toUtf8());
    return utf8;
}

void BM_ExportLVToExcel(benchmark::State& state)
{
    BigList& list = bigList();
    QTemporaryDir dir;
    exportInto(dir);
    for (auto _ : state) {
        if (!mMain::ExportLVToExcel(list.lv))
            state.SkipWithError("export failed");
        state.PauseTiming();
        clearExports(dir);
        state.ResumeTiming();
    }
    Ctl().xlApp.reset();
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ExportLVToExcel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibxlsxwriterAlone(benchmark::State& state)
{
    const auto utf8 = utf8Cells();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("direct.xlsx"));
    for (auto _ : state) {
        WriteXlsxDirect(path, utf8);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_LibxlsxwriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both writes in one loop, turn about: the export's time over libxlsxwriter's.
void BM_ExportOverDirect(benchmark::State& state)
{
    BigList& list = bigList();
    const auto utf8 = utf8Cells();
    QTemporaryDir dir;
    QTemporaryDir direct;
    exportInto(dir);
    const QByteArray path = QFile::encodeName(direct.filePath("direct.xlsx"));
    bool failed = false;
    benchpair::Alternate(
        state, "direct", "export",
        [&](int side) {
            if (side == 0)
                WriteXlsxDirect(path, utf8);
            else if (!mMain::ExportLVToExcel(list.lv))
                failed = true;
        },
        [&](int) { clearExports(dir); });
    clearExports(dir);
    Ctl().xlApp.reset();
    if (failed)
        state.SkipWithError("export failed");
}
BENCHMARK(BM_ExportOverDirect)->Apply(benchpair::Paired);

void BM_ClipboardTable(benchmark::State& state)
{
    BigList& list = bigList();
    list.lv.SelectAll(true);
    for (auto _ : state) {
        const QByteArray rtf = mClipBoard::BuildRtfTable(list.lv, 15);
        benchmark::DoNotOptimize(rtf.size());
    }
    list.lv.SelectAll(false);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ClipboardTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole copy as the list's command makes it, onto the (offscreen) clipboard, which keeps it.
// Peak memory of a run of this benchmark alone (--benchmark_filter) against one of the export.
void BM_ClipboardCopy(benchmark::State& state)
{
    BigList& list = bigList();
    list.lv.SelectAll(true);
    for (auto _ : state) {
        mClipBoard::LVSelectToClipBoard(list.lv);
        state.PauseTiming();
        benchmark::DoNotOptimize(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf")).size());
        QGuiApplication::clipboard()->clear();
        state.ResumeTiming();
    }
    list.lv.SelectAll(false);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ClipboardCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
