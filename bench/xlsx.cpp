// Writing a 100,000 x 12 list as .xlsx: through the workbook model (formats, block assignment,
// column fitting, file) against libxlsxwriter called directly with one prepared format. No goal is
// held for the ratio; BM_ModelOverDirect gives it: each iteration writes the book both ways, turn
// about, each timed on its own (run with repetitions for the median and the least and the most).
#include "platform/office/Xl.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "Alternate.h"
#include "XlsxDirect.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 12;

const std::vector<QStringList>& block()
{
    static const std::vector<QStringList> data = [] {
        std::vector<QStringList> rows;
        rows.reserve(kRows);
        for (int r = 0; r < kRows; ++r) {
            QStringList line;
            for (int c = 0; c < kCols; ++c)
                line << (c == 0 ? QString::number(r + 1)
                                : QStringLiteral("АБВГ.%1.%2").arg(r % 5000, 6, 10, QChar('0')).arg(c, 3, 10, QChar('0')));
            rows.push_back(line);
        }
        return rows;
    }();
    return data;
}

void writeThroughModel(const std::vector<QStringList>& data, const QString& path)
{
    xl::Application app;
    xl::Worksheet& ws = app.addWorkbook().worksheet(1);
    xl::Range all = ws.range(2, 1, kRows + 2, kCols);
    all.setBorder(xl::xlEdgeRight).setBorder(xl::xlEdgeTop).setBorder(xl::xlEdgeBottom).setBorder(xl::xlInsideVertical);
    all.setVerticalAlignment(xl::xlCenter).setHorizontalAlignment(xl::xlLeft).setFontSize(8).setNumberFormat("@");
    ws.range("A1").setValue("Заголовок");
    ws.range(3, 1, kRows + 2, kCols).setTexts(data);
    all.autoFitColumns();
    ws.range("A2").select();
    ws.workbook().saveAs(path);
}

// UTF-8 prepared outside, as a direct caller would hold it.
std::vector<std::vector<QByteArray>> utf8Block()
{
    std::vector<std::vector<QByteArray>> utf8;
    utf8.reserve(kRows);
    for (const auto& line : block()) {
        std::vector<QByteArray> l;
        for (const auto& s : line) l.push_back(s.toUtf8());
        utf8.push_back(std::move(l));
    }
    return utf8;
}

void BM_ModelToXlsx(benchmark::State& state)
{
    const auto& data = block();
    QTemporaryDir dir;
    for (auto _ : state)
        writeThroughModel(data, dir.filePath("model.xlsx"));
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ModelToXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelFillOnly(benchmark::State& state)
{
    const auto& data = block();
    for (auto _ : state) {
        xl::Application app;
        xl::Worksheet& ws = app.addWorkbook().worksheet(1);
        xl::Range all = ws.range(2, 1, kRows + 2, kCols);
        all.setBorder(xl::xlEdgeRight).setBorder(xl::xlInsideVertical).setFontSize(8).setNumberFormat("@");
        ws.range(3, 1, kRows + 2, kCols).setTexts(data);
        benchmark::DoNotOptimize(ws.lastRow());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_ModelFillOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibxlsxwriterDirect(benchmark::State& state)
{
    const auto utf8 = utf8Block();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("direct.xlsx"));
    for (auto _ : state) {
        WriteXlsxDirect(path, utf8);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_LibxlsxwriterDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both writes in one loop, turn about: the model's time over libxlsxwriter's.
void BM_ModelOverDirect(benchmark::State& state)
{
    const auto& data = block();
    const auto utf8 = utf8Block();
    QTemporaryDir dir;
    const QString model = dir.filePath("model.xlsx");
    const QByteArray direct = QFile::encodeName(dir.filePath("direct.xlsx"));
    benchpair::Alternate(
        state, "direct", "model",
        [&](int side) {
            if (side == 1)
                writeThroughModel(data, model);
            else
                WriteXlsxDirect(direct, utf8);
        },
        [](int) {});
}
BENCHMARK(BM_ModelOverDirect)->Apply(benchpair::Paired);

}  // namespace

BENCHMARK_MAIN();
