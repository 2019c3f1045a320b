// Expanding a node with 10,000 children and collapsing it again, in the program's tree control and in
// a plain QTreeWidget doing the same: the children are made when the node opens (one at a time, as a
// window's expansion handler adds them) and deleted when it closes. Both are driven by a press on the
// node's +/- button, and each step includes the layout and painting that follow it. BM_TreeOverQt
// runs both in one loop, turn about (run with repetitions); goal: the tree at most as long as Qt's.

#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "Alternate.h"
#include "QtBench.h"
#include "ServerBench.h"
#include "controls/cTreeView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChildren = 10000;

void pressAt(QWidget* viewport, QPoint p)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), viewport->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), viewport->mapToGlobal(QPointF(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    QApplication::processEvents();
}

QPoint buttonOf(QTreeView* view, const QModelIndex& i)
{
    const QRect r = view->visualRect(i);
    return QPoint(r.left() - view->indentation() / 2, r.center().y());
}

// The program's tree with its root whose expansion handler adds the children; cycle() opens and
// closes the root by its button.
struct OurTree {
    QWidget top;
    cTreeView tv;
    QTreeView* view = nullptr;
    int root = 0;
    QPoint at;
    explicit OurTree(bool withButtons)
    {
        top.resize(400, 600);
        view = static_cast<QTreeView*>(tv.Create(&top, 0xE27, 0, 0, 400, 600, 0, 0, TV::WS_EX_CLIENTEDGE));
        top.show();
        root = tv.AddItem(0, TV::TVI_ROOT, QStringLiteral("Сборки"), 1, 10, 21, QString(), false);
        tv.ItemPlusMinus(root, 1);
        QObject::connect(&tv, &cTreeView::Expanding, [this, withButtons](int h, int action, int&) {
            if (action != TV::TVE_EXPAND)
                return;
            for (int i = 0; i < kChildren; ++i) {
                const int c = tv.AddItem(h, TV::TVI_LAST, QStringLiteral("АБВГ.%1.001").arg(i, 6, 10, QLatin1Char('0')),
                                         i + 2, 2, 13, QStringLiteral("Корпус"), false);
                if (withButtons)
                    tv.ItemPlusMinus(c, 1);
            }
        });
        QApplication::processEvents();
        at = buttonOf(view, view->model()->index(0, 0));
    }
    void cycle(benchmark::State& state)
    {
        pressAt(view->viewport(), at); // open: 10,000 children are added
        if (tv.ItemChild(root) == 0)
            state.SkipWithError("did not expand");
        pressAt(view->viewport(), at); // close: they are deleted
        if (tv.ItemChild(root) != 0)
            state.SkipWithError("did not collapse");
    }
};

// The same in a plain QTreeWidget.
struct QtTree {
    QWidget top;
    QTreeWidget* tw = nullptr;
    QTreeWidgetItem* root = nullptr;
    QPoint at;
    explicit QtTree(bool withButtons)
    {
        top.resize(400, 600);
        tw = new QTreeWidget(&top);
        tw->setGeometry(0, 0, 400, 600);
        tw->setHeaderHidden(true);
        tw->setUniformRowHeights(true);
        top.show();
        root = new QTreeWidgetItem(tw, QStringList(QStringLiteral("Сборки")));
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        QObject::connect(tw, &QTreeWidget::itemExpanded, [withButtons](QTreeWidgetItem* item) {
            for (int i = 0; i < kChildren; ++i) {
                auto* c = new QTreeWidgetItem(item,
                                              QStringList(QStringLiteral("АБВГ.%1.001").arg(i, 6, 10, QLatin1Char('0'))));
                c->setData(0, Qt::UserRole, i + 2);
                c->setToolTip(0, QStringLiteral("Корпус"));
                if (withButtons)
                    c->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            }
        });
        QObject::connect(tw, &QTreeWidget::itemCollapsed, [](QTreeWidgetItem* item) { qDeleteAll(item->takeChildren()); });
        QApplication::processEvents();
        at = buttonOf(tw, tw->model()->index(0, 0));
    }
    void cycle(benchmark::State& state)
    {
        pressAt(tw->viewport(), at);
        if (root->childCount() != kChildren)
            state.SkipWithError("did not expand");
        pressAt(tw->viewport(), at);
        if (root->childCount() != 0)
            state.SkipWithError("did not collapse");
    }
};

void BM_cTreeView_ExpandCollapse(benchmark::State& state)
{
    OurTree t(state.range(0) != 0);
    for (auto _ : state)
        t.cycle(state);
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_QTreeWidget_ExpandCollapse(benchmark::State& state)
{
    QtTree t(state.range(0) != 0);
    for (auto _ : state)
        t.cycle(state);
    state.SetItemsProcessed(state.iterations() * kChildren);
}

// Both in one loop, turn about: the tree's time over QTreeWidget's.
void BM_TreeOverQt(benchmark::State& state)
{
    OurTree ours(state.range(0) != 0);
    QtTree qt(state.range(0) != 0);
    benchpair::Alternate(
        state, "qt", "tree",
        [&](int side) {
            if (side == 1)
                ours.cycle(state);
            else
                qt.cycle(state);
        },
        [](int) {});
}

// Argument: 1 when every child gets its own +/- button, as the assembly tree gives its sub-assemblies.
BENCHMARK(BM_cTreeView_ExpandCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTreeWidget_ExpandCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOverQt)->Apply(benchpair::Paired)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    for (const char* arg : {"0", "1"})
        benchsrv::setGoal(std::string("BM_TreeOverQt/") + arg, 1.0, "tree / QTreeWidget");
    benchsrv::RatioReporter report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
