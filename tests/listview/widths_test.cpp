// Column widths: the windows' measure scaled to the list's font when the program asks for it, the
// columns widened to their text after a fill, and the widths the user gives by the dividers.
#include "controls/cListView.h"

#include "input.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class WidthsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        top->resize(700, 300);
        lv = std::make_unique<cListView>();
        lv->Create(top.get(), LVS_REPORT, 0, 0, 700, 300, 0, 0, true, 0);
    }
    void TearDown() override
    {
        ScaleListWidthsToFont(false);
        lv.reset();
        top.reset();
        QApplication::processEvents();
    }
    void columns()
    {
        lv->AddColumn(0, QStringLiteral("Обозначение"), 90);
        lv->AddColumn(1, QStringLiteral("Наименование"), 150);
        lv->AddColumn(2, QStringLiteral("Скрытая"), 0);
    }
    std::unique_ptr<QWidget> top;
    std::unique_ptr<cListView> lv;
};

TEST_F(WidthsTest, WindowsMeasureIsPixelsUnlessScaledToTheFont)
{
    columns();
    EXPECT_EQ(lv->WidthScale(), 1.0);
    EXPECT_EQ(lv->ColumnPixels(0), 90);
    EXPECT_EQ(lv->columnWidth(0), 90);

    ScaleListWidthsToFont(true);
    const double scale = ColumnWidthScale(lv->hWnd()->font());
    EXPECT_GE(scale, 1.0);
    EXPECT_EQ(lv->WidthScale(), scale);
    for (int w : {1, 37, 90, 150, 333}) {
        lv->columnWidth(1, w);
        EXPECT_EQ(lv->ColumnPixels(1), int(std::lround(w * scale))) << w;
        EXPECT_EQ(lv->columnWidth(1), w) << "read back in the windows' measure";
    }
    lv->columnWidth(1, 0);
    EXPECT_EQ(lv->ColumnPixels(1), 0);
    lv->ColumnPixels(1, 123);
    EXPECT_EQ(lv->ColumnPixels(1), 123);
}

TEST_F(WidthsTest, FittedColumnWidensToItsWidestTextAndNeverNarrows)
{
    columns();
    lv->FitColumnToText(0);
    lv->FitColumnToText(2);
    const QString longest = QStringLiteral("ГНАБ.436234.002-01ПЭ3");
    lv->AddItem(QStringLiteral("АБВГ.1"));
    lv->AddItem(longest);
    lv->ItemText(2, 1, longest);
    QApplication::processEvents(); // widened once the fill is over
    const int need = lv->hWnd()->fontMetrics().horizontalAdvance(longest) + 5;
    EXPECT_GE(lv->ColumnPixels(0), need);
    EXPECT_EQ(lv->ColumnPixels(0), lv->NeededColumnWidth(0));
    EXPECT_EQ(lv->ColumnPixels(2), 0) << "a hidden column stays hidden";
    EXPECT_EQ(lv->ColumnPixels(1), 150) << "a column not asked for keeps its width";

    const int wide = lv->ColumnPixels(0);
    lv->Clear();
    lv->AddItem(QStringLiteral("АБВГ.2"));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(0), wide);
}

TEST_F(WidthsTest, UsersWidthByTheDividerWinsAndIsKeptByHead)
{
    columns();
    lvinput::showActive(top.get());
    lv->FitColumnToText(1);
    QHeaderView* h = lv->HeaderhWnd();
    const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    const int y = h->height() / 2;
    lvinput::press(h->viewport(), QPoint(edge, y));
    lvinput::move(h->viewport(), QPoint(edge + 20, y), Qt::LeftButton);
    lvinput::move(h->viewport(), QPoint(edge + 40, y), Qt::LeftButton);
    lvinput::release(h->viewport(), QPoint(edge + 40, y));
    const int users = lv->ColumnPixels(1);
    ASSERT_GT(users, 170);
    EXPECT_EQ(lv->UserColumnWidths(), (QVariantMap{{QStringLiteral("Наименование"), users}}));

    lv->columnWidth(1, 60); // a layout's width
    EXPECT_EQ(lv->ColumnPixels(1), users);
    lv->AddItem(QString());
    lv->ItemText(1, 0, QString(80, QChar(u'Ж')));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(1), users) << "nor widened by a fill";

    // Another list given the kept widths takes them for the column of that head.
    cListView other;
    other.Create(top.get(), LVS_REPORT, 0, 0, 300, 200, 0, 0, true, 0);
    other.AddColumn(0, QStringLiteral("Наименование"), 50);
    other.AddColumn(1, QStringLiteral("Обозначение"), 50);
    other.UserColumnWidths(lv->UserColumnWidths());
    EXPECT_EQ(other.ColumnPixels(0), users);
    EXPECT_EQ(other.ColumnPixels(1), 50);
}

} // namespace
