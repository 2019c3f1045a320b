// Every list kind filled from the demo shows its designations whole at the default font, and the
// texts the user chooses by (status panels, the execution chooser) are read whole.
#include "DemoProgram.h"

#include "controls/ControlsState.h"
#include "catalogue/frmRefBookClass.h"
#include "controls/PictureBox.h"
#include "documents/frmSpc.h"
#include "history/frmLogBase.h"
#include "specedit/frmComposit.h"
#include "specedit/frmSpcRecAdd.h"
#include "whereused/frmUseComp.h"
#include "whereused/mUse.h"

#include <functional>

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>

namespace {

// Saves a picture of the window for the review into the test's temporary folder, or into the
// folder OSL_SHOTS_DIR names.
void Shot(const QTemporaryDir& dir, QWidget* w, const char* name)
{
    QString to = qEnvironmentVariable("OSL_SHOTS_DIR");
    if (to.isEmpty())
        to = dir.filePath(QStringLiteral("shots"));
    QDir().mkpath(to);
    w->grab().save(QDir(to).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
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

// Every shown column's head of every list in the window is drawn whole: the header's margins on
// both sides and the text.
void ExpectHeadsWhole(QWidget* window, const char* what)
{
    for (QTreeView* v : window->findChildren<QTreeView*>()) {
        cListView* lv = ListViewOfWidget(v);
        if (!lv || lv->hWnd() != v)
            continue;
        QHeaderView* h = lv->HeaderhWnd();
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int c = 0; c < lv->ColumnsCount(); ++c) {
            const QString head = lv->ColumnText(c);
            if (lv->ColumnPixels(c) > 0 && !h->isSectionHidden(c) && !head.isEmpty()) {
                EXPECT_LE(h->fontMetrics().horizontalAdvance(head) + 2 * margin, lv->ColumnPixels(c))
                    << what << ": head " << head;
            }
        }
    }
}

// The width of a line printed into the box, its tabs at the box's stops.
int PrintedLineWidth(const PictureBox* box, const QString& line)
{
    QTextOption opt;
    opt.setTabStopDistance(box->TabStopWidth());
    opt.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(line, box->font());
    layout.setTextOption(opt);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(1e6);
    layout.endLayout();
    return int(std::ceil(l.naturalTextWidth()));
}

// The text a filter box shows fits its text field.
void ExpectBoxShowsWhole(QComboBox* cb, const char* what)
{
    QStyleOptionComboBox opt;
    opt.initFrom(cb);
    opt.editable = cb->isEditable();
    opt.frame = cb->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = cb->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
    EXPECT_LE(cb->fontMetrics().horizontalAdvance(cb->currentText()), field.width()) << what << ": " << cb->currentText();
}

// The program under the default font made one point larger, and back.
class LargerFont {
public:
    explicit LargerFont(int points) : m_base(QApplication::font())
    {
        QFont f = m_base;
        f.setPointSizeF(m_base.pointSizeF() + points);
        QApplication::setFont(f);
    }
    ~LargerFont() { QApplication::setFont(m_base); }

private:
    QFont m_base;
};

} // namespace

class WindowFit : public DemoProgram {
protected:
    // The where-used window of the first assembly in the main list, searched; null when none.
    static frmUseComp* FindWhereFirstAssemblyIsUsed(frmMain* w)
    {
        for (int r = 0; r < w->LV->count(); ++r)
            if (w->LV->ItemText(1, r) == QLatin1String("1")) {
                mUse::FindUse(1, w->LV->ItemText(0, r).toLongLong(), false);
                break;
            }
        frmUseComp* use = ShownWindow<frmUseComp>();
        if (use)
            use->cmdSearch_Click();
        return use;
    }
};

TEST_F(WindowFit, DesignationsShowWholeInEveryListKind)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 700);
    ASSERT_GT(SelectProduct(w), 0);
    ASSERT_EQ(w->LV->CurrDataType(), 1);
    ExpectWhole(*w->LV, 6, "main list, specification");
    Shot(m_state, w, "main-window");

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
    ExpectWhole(spc->LV, spc->LV.ColIndKN(), "specification window, names");
    Shot(m_state, spc, "specification-window");

    // The composition window of the product.
    auto* comp = qobject_cast<frmComposit*>(
        mSpcEdit::ShowComposit(w->Ctx.Spc.ID, w->Ctx.Spc.PN, w->Ctx.Spc.KN, 1));
    ASSERT_NE(comp, nullptr);
    ExpectWhole(comp->LV, 6, "composition window");
    ExpectWhole(comp->LV, 7, "composition window, names");

    // Where the product's first assembly is used.
    frmUseComp* use = FindWhereFirstAssemblyIsUsed(w);
    ASSERT_NE(use, nullptr);
    ExpectWhole(use->LV, 4, "where-used window");
    // The designators' filter label: whole, or cut with an ellipsis and whole in its tooltip.
    const QString label = use->lblRFD->text();
    if (label == Q("Поз.обозначение")) {
        EXPECT_LE(use->lblRFD->fontMetrics().horizontalAdvance(label), use->lblRFD->width());
    } else {
        EXPECT_TRUE(label.endsWith(QChar(0x2026))) << label.toStdString();
        EXPECT_EQ(use->lblRFD->toolTip(), Q("Поз.обозначение"));
    }
    // Its panels: the view toggles and the count.
    for (int p = 1; p <= use->StBarLV->PanelCount(); ++p)
        EXPECT_TRUE(use->StBarLV->PanelTextShownWhole(p)) << use->StBarLV->PanelText(p);
    Shot(m_state, use, "where-used-window");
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
    Shot(m_state, dlg, "execution-chooser");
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
    Shot(m_state, tree, "status-panels-tree-first-width");
    w->SplitV1_MouseDown(1, 2);
    w->SplitV1_MouseMove(1, 2 + tree->NaturalWidth() - tree->width() + 4);
    w->SplitV1_MouseUp(1);
    QApplication::processEvents();
    for (int p = 3; p <= 5; ++p)
        EXPECT_TRUE(tree->PanelTextShownWhole(p)) << tree->PanelText(p) << " " << tree->width();
    Shot(m_state, tree, "status-panels-tree");

    StatusBar bar;
    bar.resize(400, 20);
    bar.show();
    bar.AddPanel(Q("Перв.примен."), QString(), StatusBar::sbrInset, 80);
    bar.AddPanel(Q("Изделие"), QString(), StatusBar::sbrRaised, 60);
    bar.AddPanel(Q("Найдено вхождений:  12"), QString(), StatusBar::sbrNoBevel, 110);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(bar.PanelTextShownWhole(p)) << bar.PanelText(p);
    Shot(m_state, &bar, "status-panels-where-used");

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

// At the sizes the windows start with, on the default font and on one a size larger, the texts the
// user reads to decide are whole: the tree's panels, the information box's card, the list heads,
// the names in the main list, the history windows' date filters and their panels.
TEST_F(WindowFit, TextsReadToDecideAreWholeAtTheFirstSize)
{
    for (const int larger : {0, 1}) {
        SCOPED_TRACE(larger ? "one size larger" : "default font");
        LargerFont font(larger);
        frmMain* w = Start();
        ASSERT_NE(w, nullptr);
        ASSERT_GT(SelectProduct(w), 0);
        QApplication::processEvents();
        Shot(m_state, w, larger ? "main-window-first-size-larger-font" : "main-window-first-size");

        StatusBar* tree = w->StBarTV;
        for (int p = 3; p <= 5; ++p)
            EXPECT_TRUE(tree->PanelTextShownWhole(p)) << tree->PanelText(p) << " in " << tree->width();

        // The card: every line but the note, which runs as long as it is written.
        const PictureBox* info = w->PicInfo;
        const QStringList card = info->PrintedText().split(QLatin1Char('\n'));
        ASSERT_GE(card.size(), 7) << info->PrintedText();
        EXPECT_TRUE(card[0].contains(Q("АБВГ.301412.001")));
        EXPECT_TRUE(card[1].contains(Q("Блок управления")));
        for (int i = 0; i + 1 < card.size(); ++i)
            EXPECT_LE(PrintedLineWidth(info, card[i]), info->width()) << card[i];
        EXPECT_LE(info->CurrentY(), info->height()) << "every line of the card is in the box";

        // The main list: its heads in the specification and the bill of material, and the names.
        ExpectHeadsWhole(w, "main list, specification");
        ExpectWhole(*w->LV, 7, "main list, names");
        w->StBarLV->ClickPanel(2);
        QApplication::processEvents();
        ExpectHeadsWhole(w, "main list, bill of material");
        w->StBarLV->ClickPanel(1);
        QApplication::processEvents();

        // The heads of the windows the lists open.
        QWidget* spc = frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx);
        ASSERT_NE(spc, nullptr);
        ExpectHeadsWhole(spc, "specification window");
        QWidget* comp = mSpcEdit::ShowComposit(w->Ctx.Spc.ID, w->Ctx.Spc.PN, w->Ctx.Spc.KN, 1);
        ASSERT_NE(comp, nullptr);
        ExpectHeadsWhole(comp, "composition window");
        frmUseComp* use = FindWhereFirstAssemblyIsUsed(w);
        ASSERT_NE(use, nullptr);
        ExpectHeadsWhole(use, "where-used window");
        w->MenuChange_Click(1);
        ExpectHeadsWhole(Ctl().FormHwnd[3], "replacement table");
        w->MenuChange_Click(2);
        ExpectHeadsWhole(Ctl().FormHwnd[4], "manufacturers");

        // The history windows (menu item, window slot): the date range's boxes, the heads, the panels.
        for (const auto& [item, slot] : {std::pair{1, 6}, {2, 7}, {3, 9}, {5, 8}}) {
            w->MenuHistory_Click(item);
            QApplication::processEvents();
            auto* log = qobject_cast<frmLogBase*>(Ctl().FormHwnd[size_t(slot)].data());
            ASSERT_NE(log, nullptr) << item;
            const std::string title = log->windowTitle().toStdString();
            ASSERT_GT(log->cbFilter(1)->count(), 0);
            ExpectBoxShowsWhole(log->cbFilter(0), title.c_str());
            ExpectBoxShowsWhole(log->cbFilter(1), title.c_str());
            ExpectHeadsWhole(log, title.c_str());
            if (log->StBarLV)
                for (QLabel* panel : log->StBarLV->findChildren<QLabel*>())
                    if (panel->isVisible() && !panel->text().isEmpty()) {
                        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text())
                                      + (panel->alignment() & Qt::AlignHCenter ? 0 : panel->indent()),
                                  panel->contentsRect().width())
                            << title << ": panel " << panel->text();
                    }
            Shot(m_state, log, (std::string(log->metaObject()->className()) + (larger ? "-larger-font" : "")).c_str());
        }
        Quit();
    }
}

// The main list of a window made as wide as a full-HD screen: while a column's text is cut, no
// empty band is left right of the columns; made narrow again, the columns take their own widths.
namespace {
// No empty band right of the list's columns while a shown column's cells are cut.
void ExpectNoBandWhileCut(cListView& lv, const char* what)
{
    QHeaderView* h = lv.HeaderhWnd();
    int sum = 0;
    QStringList cut;
    for (int c = 0; c < lv.ColumnsCount(); ++c) {
        if (h->isSectionHidden(c) || lv.ColumnPixels(c) <= 0)
            continue;
        sum += lv.ColumnPixels(c);
        if (lv.NeededColumnWidth(c) > lv.ColumnPixels(c))
            cut << lv.ColumnText(c);
    }
    const int band = lv.Viewport()->width() - sum;
    EXPECT_TRUE(cut.isEmpty() || band <= 0) << what << ": " << band << " pixels empty while cut: "
                                            << cut.join(", ").toStdString();
}
} // namespace

TEST_F(WindowFit, AWideMainListLeavesNoEmptyBandWhileATextIsCut)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resize(1200, 700);
    ASSERT_GT(SelectProduct(w), 0);
    QApplication::processEvents();
    cListView* lv = w->LV;
    QHeaderView* h = lv->HeaderhWnd();
    auto widths = [&] {
        std::vector<int> out;
        for (int c = 0; c < lv->ColumnsCount(); ++c)
            out.push_back(h->isSectionHidden(c) ? -1 : lv->ColumnPixels(c));
        return out;
    };
    const std::vector<int> narrow = widths();

    w->resize(1920, 1080);
    for (int k = 0; k < 3; ++k)
        QApplication::processEvents();
    ExpectNoBandWhileCut(*lv, "main list");
    EXPECT_NE(widths(), narrow) << "the demo's texts are cut at the first width";
    Shot(m_state, w, "main-window-wide");

    w->resize(1200, 700);
    for (int k = 0; k < 3; ++k)
        QApplication::processEvents();
    EXPECT_EQ(widths(), narrow);
}

// The catalogue's list windows made wider than their columns give the room to the texts cut: the
// classes' notes, the manufacturers' and suppliers' descriptions and addresses.
TEST_F(WindowFit, WidenedCatalogueWindowsGiveTheirRoomToTheTextsCut)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        int tabs = 0; // the class tabs looked at
    };
    const Case cases[] = {
        {"classes", [&] { w->MenuRefBook_Click(2); return Ctl().FormHwnd[2].data(); }, 6},
        {"manufacturers", [&] { w->MenuChange_Click(2); return Ctl().FormHwnd[4].data(); }},
        {"suppliers", [&] { w->MenuChange_Click(3); return Ctl().FormHwnd[5].data(); }},
    };
    for (const Case& c : cases) {
        QWidget* win = c.open();
        ASSERT_NE(win, nullptr) << c.what;
        input::showActive(win);
        win->resize(1400, win->height());
        cListView* lv = FirstList(win);
        ASSERT_NE(lv, nullptr) << c.what;
        int filled = 0;
        for (int tab = c.tabs ? 1 : 0; tab <= c.tabs; ++tab) {
            if (tab > 0)
                static_cast<frmRefBookClass*>(win)->StBarLV_PanelClick(tab);
            for (int k = 0; k < 3; ++k)
                QApplication::processEvents();
            if (lv->count() == 0)
                continue;
            ++filled;
            ExpectNoBandWhileCut(*lv, c.what);
        }
        EXPECT_GT(filled, 0) << c.what;
    }
}

// Manufacturers and suppliers: their names are read whole.
TEST_F(WindowFit, PartnersNamesShowWhole)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    for (int item : {2, 3}) {
        w->MenuChange_Click(item);
        QWidget* win = Ctl().FormHwnd[size_t(item + 2)].data();
        ASSERT_NE(win, nullptr) << item;
        input::showActive(win);
        cListView* lv = FirstList(win);
        ASSERT_NE(lv, nullptr);
        ExpectWhole(*lv, 1, item == 2 ? "manufacturers" : "suppliers");
    }
}
