// Every list kind filled from the demo shows its designations whole at the default font, and the
// texts the user chooses by (status panels, the execution chooser) are read whole.
#include "DemoProgram.h"

#include "documents/frmSpc.h"
#include "specedit/frmComposit.h"
#include "specedit/frmSpcRecAdd.h"
#include "whereused/frmUseComp.h"
#include "whereused/mUse.h"

#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>
#include <QPushButton>
#include <QTreeView>

namespace {

// Saves a picture of the window under /tmp/shots/ for the review.
void Shot(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    w->grab().save(QStringLiteral("/tmp/shots/%1.png").arg(QString::fromLatin1(name)));
}

// Checks with the list's font that every non-empty cell of the column is drawn whole: the cell
// painter leaves 2 pixels left, 2 right and the grid line, and a picture takes its width and 2.
int ExpectWhole(cListView& lv, int col, const char* what)
{
    QApplication::processEvents(); // the widening runs once the fill is over
    const QFontMetrics fm = lv.hWnd()->fontMetrics();
    int checked = 0;
    QString longest;
    for (int r = 0; r < lv.count(); ++r) {
        const QString text = lv.ItemText(col, r);
        if (text.isEmpty())
            continue;
        const QRect icon = lv.SubItemRect(r, col, LVIR_ICON);
        const int need = fm.horizontalAdvance(text) + 5 + (icon.width() > 0 ? icon.width() + 2 : 0);
        EXPECT_LE(need, lv.ColumnPixels(col)) << what << ": " << text;
        if (text.size() > longest.size())
            longest = text;
        ++checked;
    }
    EXPECT_GT(checked, 0) << what << ": no rows";
    return checked;
}

// The tooltip the bar shows over a panel.
QString TipOf(StatusBar* bar, int panel)
{
    const QPoint at = bar->PanelRect(panel).center();
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

using WindowFit = DemoProgram;

TEST_F(WindowFit, DesignationsShowWholeInEveryListKind)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 700);
    ASSERT_GT(SelectProduct(w), 0);
    ASSERT_EQ(w->LV->CurrDataType(), 1);
    ExpectWhole(*w->LV, 6, "main list, specification");
    Shot(w, "main-window");

    // The bill of material of the same assembly.
    w->StBarLV->ClickPanel(2);
    QApplication::processEvents();
    ASSERT_EQ(w->LV->CurrDataType(), 40);
    ExpectWhole(*w->LV, 6, "main list, bill of material");
    w->StBarLV->ClickPanel(1);

    // The assemblies of a class.
    w->StBarTV->ClickPanel(3);
    cTreeView* tv = w->TV;
    const int cls = Node(tv, Q("Сборка"));
    if (cls > 0) {
        tv->ItemSelect(cls);
        ExpectWhole(*w->LV, 6, "main list, class");
    }
    SelectProduct(w);

    // The specification window of the product and its executions.
    auto* spc = qobject_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx));
    ASSERT_NE(spc, nullptr);
    ExpectWhole(spc->LV, spc->LV.ColIndPN(), "specification window");
    Shot(spc, "specification-window");

    // The composition window of the product.
    auto* comp = qobject_cast<frmComposit*>(
        mSpcEdit::ShowComposit(w->Ctx.Spc.ID, w->Ctx.Spc.PN, w->Ctx.Spc.KN, 1));
    ASSERT_NE(comp, nullptr);
    ExpectWhole(comp->LV, 6, "composition window");

    // Where the product's first assembly is used.
    int firstAssm = -1;
    for (int r = 0; r < w->LV->count() && firstAssm < 0; ++r)
        if (w->LV->ItemText(1, r) == QLatin1String("1"))
            firstAssm = r;
    ASSERT_GE(firstAssm, 0);
    mUse::FindUse(1, w->LV->ItemText(0, firstAssm).toLongLong(), false);
    frmUseComp* use = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* u = qobject_cast<frmUseComp*>(top); u && u->isVisible())
            use = u;
    ASSERT_NE(use, nullptr);
    use->cmdSearch_Click();
    ExpectWhole(use->LV, 4, "where-used window");
    // Its panels: the view toggles and the count.
    for (int p = 1; p <= use->StBarLV->PanelCount(); ++p)
        EXPECT_TRUE(use->StBarLV->PanelTextShownWhole(p)) << use->StBarLV->PanelText(p);
    Shot(use, "where-used-window");
}

// The executions of the product differ only in their suffixes: the chooser shows each whole, in a
// window wide enough for its columns.
TEST_F(WindowFit, ExecutionChooserShowsEachExecutionWhole)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    ASSERT_GE(w->Ctx.Spc.Variants.size(), 3u);
    SpcLine line;
    line.Kind = 2;
    line.TableType = 2;
    line.CodePN = Q("АБВГ.741124.001");
    line.KN = Q("Крышка");
    frmSpcRecAdd* dlg = frmSpcRecAdd::Instance();
    dlg->FillLV(w->Ctx, line);
    dlg->show();
    QApplication::processEvents();
    EXPECT_EQ(ExpectWhole(dlg->LV, 2, "execution chooser"), int(w->Ctx.Spc.Variants.size()));
    // The note column takes what is left; its texts end inside the list, as every other column.
    const int note = dlg->LV.ColumnsCount() - 1;
    int columns = dlg->LV.NeededColumnWidth(note);
    for (int c = 0; c < note; ++c)
        columns += dlg->LV.ColumnPixels(c);
    EXPECT_LE(columns, dlg->LV.Viewport()->width()) << "no text is hidden past the right edge";
    Shot(dlg, "execution-chooser");
    dlg->cmdCancel_Click();
}

// The tree's and the where-used window's panels: a text is shown whole, or elided with the whole
// text in the tooltip when the bar is too narrow.
TEST_F(WindowFit, StatusPanelsShowTheirTextsWhole)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 700);
    QApplication::processEvents();
    // At the tree's first width a panel cut short shows the whole text as its tooltip; once the user
    // widens the tree, every text is whole.
    StatusBar* tree = w->StBarTV;
    for (int p = 3; p <= 5; ++p)
        if (!tree->PanelTextShownWhole(p)) {
            EXPECT_TRUE(TipOf(tree, p).startsWith(tree->PanelText(p))) << tree->PanelText(p);
        }
    Shot(tree, "status-panels-tree-first-width");
    w->SplitV1_MouseDown(1, 2);
    w->SplitV1_MouseMove(1, 2 + tree->NaturalWidth() - tree->width() + 4);
    w->SplitV1_MouseUp(1);
    QApplication::processEvents();
    for (int p = 3; p <= 5; ++p)
        EXPECT_TRUE(tree->PanelTextShownWhole(p)) << tree->PanelText(p) << " " << tree->width();
    Shot(tree, "status-panels-tree");

    StatusBar bar;
    bar.resize(400, 20);
    bar.show();
    bar.AddPanel(Q("Перв.примен."), QString(), StatusBar::sbrInset, 80);
    bar.AddPanel(Q("Изделие"), QString(), StatusBar::sbrRaised, 60);
    bar.AddPanel(Q("Найдено вхождений:  12"), QString(), StatusBar::sbrNoBevel, 110);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(bar.PanelTextShownWhole(p)) << bar.PanelText(p);
    Shot(&bar, "status-panels-where-used");

    // Too narrow for all: the texts give back width, and the cut ones are whole in the tooltip.
    bar.resize(200, 20);
    bool cut = false;
    for (int p = 1; p <= 3; ++p)
        cut = cut || !bar.PanelTextShownWhole(p);
    EXPECT_TRUE(cut);
    for (int p = 1; p <= 3; ++p)
        if (!bar.PanelTextShownWhole(p)) {
            EXPECT_TRUE(TipOf(&bar, p).startsWith(bar.PanelText(p))) << bar.PanelText(p);
        }
    int right = 0;
    for (int p = 1; p <= 3; ++p)
        right = std::max(right, bar.PanelRect(p).right());
    EXPECT_LT(right, 200) << "every panel stays on the bar";
}
