// Expanding a node with 10,000 children and collapsing it again, in the program's tree control and in
// a plain QTreeWidget doing the same: the children are made when the node opens (one at a time, as a
// window's expansion handler adds them) and deleted when it closes. Both are driven by a press on the
// node's +/- button, and each step includes the layout and painting that follow it.

#include "QtBench.h"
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

void BM_cTreeView_ExpandCollapse(benchmark::State& state)
{
    QWidget top;
    top.resize(400, 600);
    cTreeView tv;
    auto* view = static_cast<QTreeView*>(tv.Create(&top, 0xE27, 0, 0, 400, 600, 0, 0, TV::WS_EX_CLIENTEDGE));
    top.show();
    const int root = tv.AddItem(0, TV::TVI_ROOT, QStringLiteral("Сборки"), 1, 10, 21, QString(), false);
    tv.ItemPlusMinus(root, 1);
    const bool withButtons = state.range(0) != 0;
    QObject::connect(&tv, &cTreeView::Expanding, [&](int h, int action, int&) {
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
    const QPoint at = buttonOf(view, view->model()->index(0, 0));
    for (auto _ : state) {
        pressAt(view->viewport(), at); // open: 10,000 children are added
        if (tv.ItemChild(root) == 0)
            state.SkipWithError("did not expand");
        pressAt(view->viewport(), at); // close: they are deleted
        if (tv.ItemChild(root) != 0)
            state.SkipWithError("did not collapse");
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_QTreeWidget_ExpandCollapse(benchmark::State& state)
{
    QWidget top;
    top.resize(400, 600);
    auto* tw = new QTreeWidget(&top);
    tw->setGeometry(0, 0, 400, 600);
    tw->setHeaderHidden(true);
    tw->setUniformRowHeights(true);
    top.show();
    auto* root = new QTreeWidgetItem(tw, QStringList(QStringLiteral("Сборки")));
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    const bool withButtons = state.range(0) != 0;
    QObject::connect(tw, &QTreeWidget::itemExpanded, [&](QTreeWidgetItem* item) {
        for (int i = 0; i < kChildren; ++i) {
            auto* c = new QTreeWidgetItem(item, QStringList(QStringLiteral("АБВГ.%1.001").arg(i, 6, 10, QLatin1Char('0'))));
            c->setData(0, Qt::UserRole, i + 2);
            c->setToolTip(0, QStringLiteral("Корпус"));
            if (withButtons)
                c->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    });
    QObject::connect(tw, &QTreeWidget::itemCollapsed, [&](QTreeWidgetItem* item) { qDeleteAll(item->takeChildren()); });
    QApplication::processEvents();
    const QPoint at = buttonOf(tw, tw->model()->index(0, 0));
    for (auto _ : state) {
        pressAt(tw->viewport(), at);
        if (root->childCount() != kChildren)
            state.SkipWithError("did not expand");
        pressAt(tw->viewport(), at);
        if (root->childCount() != 0)
            state.SkipWithError("did not collapse");
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

// Argument: 1 when every child gets its own +/- button, as the assembly tree gives its sub-assemblies.
BENCHMARK(BM_cTreeView_ExpandCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTreeWidget_ExpandCollapse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
