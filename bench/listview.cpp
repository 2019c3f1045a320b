// Fills a list with 100,000 rows of 12 columns and scrolls it from the first row to the last,
// page by page with a repaint each time; the same rows in a QStandardItemModel + QTreeView for
// comparison. Counters: fill_ms (inserts and the first paint), scroll_ms, heap_MB (heap in use
// after the fill, less the heap in use before the window was made). The texts are made before
// the timing and shared by both lists, so the figures are the lists' own cost (argument 0); with
// argument 1 every text is made as it is handed over. BM_ListOverQt runs both fills in one loop,
// turn about (run with repetitions); goal: the list's fill at most as long as Qt's.
// BM_ScrollBarPaint: one paint of the list's vertical scroll bar (a screen of 30 rows over 300),
// as Qt paints it and as the list paints it, turn about. BM_RowsPaint: one paint of a screen of
// rows (30 rows of 12 columns), for profiling the cells' paint; BM_RowsPaintAgain: the same paint
// after another font's text was measured. BM_PageDown: PageDown through the 100,000 rows, a step
// at a time. BM_ColumnFit: the fit of three columns of the 100,000 rows to their widest texts, and
// the same with a list of another font between the fits. BM_RoomOverPlain: a list of the 100,000
// rows 1,800 pixels wide whose columns of designations and names are fitted, as the main window's
// are, with its room spread over the texts cut (UseRoomForCutTexts) and the same list without it,
// turn about: argument 0 a step of a sizing (10 pixels narrower or wider, the events after it and
// the paint), 1 a cell set in the middle of the list (a name longer or shorter, the events and
// the paint); 2 and 3 the same with the names not fitted, so that the room goes to them (room_px:
// what the spreading gave); 4 and 5 the same in a list 700 pixels wide whose last column is empty,
// so that its width goes to the names (room_px: what it gave and they took); goal: the list that
// spreads its room at most 1.5 times the other.

#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "QtBench.h"
#include "Alternate.h"
#include "BenchListWindow.h"
#include "ServerBench.h"
#include "controls/cListView.h"
#include "controls/cListViewWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 12;

QString cellText(int row, int col) {
    switch (col) {
    case 0:
        return QString::number(100000 + row);
    case 1:
        return QString::number(row % 6);
    case 6:
        return QStringLiteral("АБВГ.%1.%2").arg(300000 + row).arg(row % 100, 3, 10, QLatin1Char('0'));
    case 7:
        return QStringLiteral("Кронштейн крепления %1").arg(row % 977);
    default:
        return QStringLiteral("r%1c%2").arg(row).arg(col);
    }
}

// The rows' texts, made once before any list is timed: both lists receive the same strings, as a
// window hands over texts it has just read.
const std::vector<QString>& texts() {
    static const std::vector<QString> t = [] {
        std::vector<QString> v;
        v.reserve(size_t(kRows) * kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                v.push_back(cellText(r, c));
        return v;
    }();
    return t;
}

// Arg 0: the texts made beforehand and shared; arg 1: each text made as it is handed over, so
// that the fill and the heap include the strings themselves.
bool g_freshTexts = false;

inline QString text(int row, int col) {
    if (g_freshTexts)
        return cellText(row, col);
    return texts()[size_t(row) * kCols + size_t(col)];
}

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void scrollEndToEnd(QAbstractItemView* view) {
    if (qEnvironmentVariableIsSet("OSL_BENCH_FILL_ONLY")) // for profiling the fill alone
        return;
    QScrollBar* bar = view->verticalScrollBar();
    const int step = std::max(1, bar->pageStep());
    for (int v = 0; v <= bar->maximum(); v += step) {
        bar->setValue(v);
        view->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
}

struct Figures {
    double fillMs = 0, scrollMs = 0, heapMb = 0;
};

void report(benchmark::State& state, const Figures& f, int iterations) {
    state.counters["fill_ms"] = f.fillMs / iterations;
    state.counters["scroll_ms"] = f.scrollMs / iterations;
    state.counters["heap_MB"] = f.heapMb / iterations;
}

// The program's list filled with the rows and painted.
void fillList(BenchListWindow& w) {
    cListView& lv = w.lv;
    for (int r = 0; r < kRows; ++r) {
        lv.AddItem(text(r, 0));
        for (int c = 1; c < kCols; ++c)
            lv.ItemText(c, r, text(r, c));
    }
    w.paint();
}

// The same rows in Qt's own item model and view on a window of the same size.
struct QtListWindow {
    QWidget top;
    QStandardItemModel* model;
    QTreeView* view;
    QtListWindow() {
        top.resize(1000, 700);
        model = new QStandardItemModel(0, kCols, &top);
        for (int c = 0; c < kCols; ++c)
            model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Колонка %1").arg(c));
        view = new QTreeView(&top);
        view->setGeometry(0, 0, 1000, 700);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setModel(model);
        for (int c = 0; c < kCols; ++c)
            view->header()->resizeSection(c, 80);
        top.show();
    }
    void fill() {
        for (int r = 0; r < kRows; ++r) {
            QList<QStandardItem*> items;
            items.reserve(kCols);
            for (int c = 0; c < kCols; ++c)
                items.append(new QStandardItem(text(r, c)));
            model->appendRow(items);
        }
        QApplication::processEvents();
        view->viewport()->repaint();
    }
};

void BM_cListView(benchmark::State& state) {
    Figures f;
    int n = 0;
    texts();
    g_freshTexts = state.range(0) != 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        BenchListWindow w(kCols);
        fillList(w);
        f.fillMs += double(t.nsecsElapsed()) / 1e6;
        f.heapMb += double(heapInUse() - before) / (1024.0 * 1024.0);

        t.restart();
        scrollEndToEnd(w.lv.hWnd());
        f.scrollMs += double(t.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(w.lv.count());
        ++n;
    }
    report(state, f, n);
}

void BM_QStandardItemModel(benchmark::State& state) {
    Figures f;
    int n = 0;
    texts();
    g_freshTexts = state.range(0) != 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        QtListWindow w;
        w.fill();
        f.fillMs += double(t.nsecsElapsed()) / 1e6;
        f.heapMb += double(heapInUse() - before) / (1024.0 * 1024.0);

        t.restart();
        scrollEndToEnd(w.view);
        f.scrollMs += double(t.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(w.model->rowCount());
        ++n;
    }
    report(state, f, n);
}

// Both fills (window, rows, first paint) in one loop, turn about: the list's time over Qt's.
void BM_ListOverQt(benchmark::State& state) {
    texts();
    g_freshTexts = state.range(0) != 0;
    std::unique_ptr<BenchListWindow> ours;
    std::unique_ptr<QtListWindow> qt;
    benchpair::Alternate(
        state, "qt", "list",
        [&](int side) {
            if (side == 1) {
                ours = std::make_unique<BenchListWindow>(kCols);
                fillList(*ours);
            } else {
                qt = std::make_unique<QtListWindow>();
                qt->fill();
            }
        },
        [&](int) {
            ours.reset();
            qt.reset();
            QApplication::processEvents();
        });
}

// A list window the size of the main window's list, with a screen of rows and more below.
struct ScreenList {
    BenchListWindow w{kCols};
    ScreenList() {
        w.top.resize(1000, 560);
        w.lv.Move(0, 0, 1000, 560);
        for (int r = 0; r < 300; ++r) {
            w.lv.AddItem(text(r, 0));
            for (int c = 1; c < kCols; ++c)
                w.lv.ItemText(c, r, text(r, c));
        }
        for (int k = 0; k < 3; ++k)
            QApplication::processEvents();
        w.paint();
    }
};

void BM_ScrollBarPaint(benchmark::State& state) {
    texts();
    ScreenList list;
    QScrollBar* bar = list.w.lv.hWnd()->verticalScrollBar();
    auto* bands = bar->findChild<ScrollBarBands*>();
    if (!bands || !bar->isVisible()) {
        state.SkipWithError("no scroll bar");
        return;
    }
    benchpair::Alternate(
        state, "qt", "bands",
        [&](int) { bar->repaint(); },
        [&](int side) {
            bar->removeEventFilter(bands);
            if (side == 1)
                bar->installEventFilter(bands);
        });
    state.counters["banded"] = bands->BandedPaints();
}

void BM_RowsPaint(benchmark::State& state) {
    texts();
    ScreenList list;
    QWidget* vp = list.w.lv.hWnd()->viewport();
    for (auto _ : state)
        vp->repaint();
}

// The same paint after a text was measured in another font, as when a list of another font
// painted in between.
void BM_RowsPaintAgain(benchmark::State& state) {
    texts();
    ScreenList list;
    QWidget* vp = list.w.lv.hWnd()->viewport();
    QWidget other;
    QFont f = vp->font();
    f.setBold(!f.bold());
    other.setFont(f);
    for (auto _ : state) {
        state.PauseTiming();
        ShownCellText(&other, QStringLiteral("x"), 5);
        state.ResumeTiming();
        vp->repaint();
    }
}

// A list of all the rows, the size of the main window's list.
struct LongList {
    BenchListWindow w{kCols};
    explicit LongList(double pointsMore = 0) {
        w.top.resize(1000, 560);
        w.lv.Move(0, 0, 1000, 560);
        if (pointsMore != 0) {
            QFont f = w.lv.hWnd()->font();
            f.setPointSizeF(f.pointSizeF() + pointsMore);
            w.lv.hWnd()->setFont(f);
        }
        for (int r = 0; r < kRows; ++r) {
            w.lv.AddItem(text(r, 0));
            for (int c = 1; c < kCols; ++c)
                w.lv.ItemText(c, r, text(r, c));
        }
        w.paint();
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// PageDown through the list once, each iteration one page further and the rows painted, as the
// user waits for a step (every row is shown once). Counters: the steps' 95th percentile and longest.
void BM_PageDown(benchmark::State& state) {
    texts();
    LongList list;
    QScrollBar* bar = list.w.lv.hWnd()->verticalScrollBar();
    QWidget* vp = list.w.lv.hWnd()->viewport();
    const int step = std::max(1, bar->pageStep());
    std::vector<double> ms;
    int v = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        v = v + step > bar->maximum() ? 0 : v + step;
        bar->setValue(v);
        vp->repaint();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
}

// The fit of a long list's columns of numbers, designations and names to their widest texts, as
// after each refill; first_ms: the first fit in a font no list measured before. Argument 1: a list
// of another font measures a text before each fit.
void BM_ColumnFit(benchmark::State& state) {
    texts();
    LongList list(0.5);
    QWidget other;
    QFont f = list.w.lv.hWnd()->font();
    f.setBold(!f.bold());
    other.setFont(f);
    cListView& lv = list.w.lv;
    const int cols[] = {0, 6, 7};
    auto fit = [&] {
        int sum = 0;
        for (int c : cols)
            sum += lv.NeededColumnWidth(c);
        return sum;
    };
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(fit());
    const double first = double(t.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        if (state.range(0) != 0) {
            state.PauseTiming();
            ShownCellText(&other, QStringLiteral("x"), 5);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(fit());
    }
    state.counters["first_ms"] = first;
}

// The list `width` pixels wide with the columns of designations and names fitted, spreading its
// room or not; with `lastEmpty` its last column, 200 pixels wide, holds no text.
struct WideList {
    BenchListWindow w{kCols};
    WideList(bool room, bool fitNames, int width, bool lastEmpty) {
        w.top.resize(width, 700);
        w.lv.Move(0, 0, width, 560);
        if (lastEmpty)
            w.lv.ColumnPixels(kCols - 1, 200);
        w.lv.FitColumnToText(6);
        w.lv.FitColumnToText(7, fitNames);
        if (room)
            w.lv.UseRoomForCutTexts();
        for (int r = 0; r < kRows; ++r) {
            w.lv.AddItem(text(r, 0));
            for (int c = 1; c < kCols - (lastEmpty ? 1 : 0); ++c)
                w.lv.ItemText(c, r, text(r, c));
        }
        w.paint();
    }
};

void BM_RoomOverPlain(benchmark::State& state) {
    texts();
    const bool fitNames = state.range(0) < 2;
    const bool narrow = state.range(0) >= 4;
    const int width = narrow ? 700 : 1800;
    WideList lists[2] = {WideList(false, fitNames, width, narrow), WideList(true, fitNames, width, narrow)};
    const bool sizing = state.range(0) % 2 == 0;
    int step[2] = {0, 0};
    const int row = kRows / 2;
    const QString name = text(row, 7);
    const QString longer = name + QStringLiteral(" с фланцем");
    benchpair::Alternate(
        state, "plain", "room",
        [&](int side) {
            BenchListWindow& w = lists[side].w;
            const int k = step[side]++ % 2;
            if (sizing)
                w.lv.Move(0, 0, width - 10 * k, 560);
            else
                w.lv.ItemText(7, row, k ? name : longer);
            w.paint();
        },
        [](int) { QApplication::processEvents(); });
    int spread = 0;
    for (int c = 0; c < kCols; ++c)
        spread += std::abs(lists[1].w.lv.ColumnPixels(c) - lists[0].w.lv.ColumnPixels(c));
    state.counters["room_px"] = spread; // what the spreading gave the columns (and took)
    state.SetLabel(sizing ? "a sizing step" : "a cell set");
}

} // namespace

BENCHMARK(BM_RoomOverPlain)->Apply(benchpair::Paired)->DenseRange(0, 5);
BENCHMARK(BM_ScrollBarPaint)->Apply(benchpair::Paired);
BENCHMARK(BM_RowsPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsPaintAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond)->Iterations(3500);
BENCHMARK(BM_ColumnFit)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);
BENCHMARK(BM_cListView)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_QStandardItemModel)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_ListOverQt)->Apply(benchpair::Paired)->Arg(0)->Arg(1);

int main(int argc, char** argv) {
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    benchsrv::setGoal("BM_ListOverQt/0", 1.0, "list fill / QStandardItemModel's");
    benchsrv::setGoal("BM_ListOverQt/1", 1.0, "list fill / QStandardItemModel's");
    benchsrv::setGoal("BM_RoomOverPlain/0", 1.5, "sizing step, spreading / not");
    benchsrv::setGoal("BM_RoomOverPlain/1", 1.5, "cell set, spreading / not");
    benchsrv::setGoal("BM_RoomOverPlain/2", 1.5, "sizing step, names spread");
    benchsrv::setGoal("BM_RoomOverPlain/3", 1.5, "cell set, names spread");
    benchsrv::setGoal("BM_RoomOverPlain/4", 1.5, "sizing step, an empty column");
    benchsrv::setGoal("BM_RoomOverPlain/5", 1.5, "cell set, an empty column");
    benchsrv::RatioReporter report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
