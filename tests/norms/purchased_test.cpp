// Purchased-items list of an assembly tree: totals over the tree, units, merging by replacement-table
// row, sections and order, co-operation parts with their analog codes, prices, the sheet layout.

#include "NormsFixture.h"
#include "startup/Services.h"

#include "documents/frmPreVP.h"
#include "documents/mBOM.h"
#include "startup/mDocFiles.h"

#include <QCheckBox>

namespace {

class Purchased : public NormsFixture {
protected:
    void TearDown() override
    {
        Svc().PreVPDriver = ProgramServices().PreVPDriver;
        NormsFixture::TearDown();
    }
    // Ticks the boxes 2..5 of the choice dialog and presses "Далее >>" (or "Отмена").
    void Choose(bool coop, bool k3, bool k4, bool m5, bool cancel = false)
    {
        Svc().PreVPDriver = [=](frmPreVP& f) {
            EXPECT_TRUE(Ses().ModalOpen);
            f.chkPKI[2]->setChecked(coop);
            f.chkPKI[3]->setChecked(k3);
            f.chkPKI[4]->setChecked(k4);
            f.chkPKI[5]->setChecked(m5);
            (cancel ? f.cmdCancel : f.cmdNext)->click();
        };
    }
    xl::Worksheet& Run(qint64 assm = 1)
    {
        const int before = workbooks();
        mTechnolog::GenerateVP(assm);
        EXPECT_EQ(workbooks(), before + 1);
        EXPECT_TRUE(user->boxes().empty());
        return readBack();
    }
    static QStringList Row(xl::Worksheet& ws, int r, int cols)
    {
        QStringList out;
        for (int c = 1; c <= cols; ++c)
            out << ws.text(r, c);
        return out;
    }
};

} // namespace

TEST_F(Purchased, EverythingWithPrices)
{
    Ses().UserRights = -1;
    Choose(true, true, true, true);
    xl::Worksheet& ws = Run();
    EXPECT_EQ(frmPreVP::Load()->windowTitle(), Q("Экспорт ВП A"));
    EXPECT_FALSE(Ses().ModalOpen);
    EXPECT_EQ(ws.text(2, 1), Q("Ведомость покупных"));
    EXPECT_EQ(ws.text(3, 1), Q("на A ИЗД (Изделие)"));
    EXPECT_EQ(Row(ws, 5, 12), (QStringList{Q("Номер строки"), Q("Код"), Q("Группа"), Q("Класс"), Q("Наименование"),
                                           Q("Поставщик"), Q("Код поставщика"), Q("Единица измер."), Q("Количество"),
                                           Q("Примечание"), Q("Цена"), Q("Сумма")}));
    // Screws: D28K 200 = 4 in A + 1 in each of the two B's; D28K 201 ("<>" maker and code) = 2 x 2.
    // The two rows of one component may come in either order.
    int k200 = 6, k201 = 7;
    if (ws.text(6, 2).isEmpty())
        std::swap(k200, k201);
    EXPECT_EQ(Row(ws, k200, 9).mid(1), (QStringList{Q("K-1"), Q("Крепеж"), Q("Винты"), Q("Винт М3"), Q("Yageo"),
                                                     Q("DIN912"), Q("шт."), Q("6")}));
    EXPECT_EQ(ws.value(k200, 11).toDouble(), 3);
    EXPECT_EQ(ws.value(k200, 12).toDouble(), 18);
    EXPECT_EQ(Row(ws, k201, 9).mid(1), (QStringList{QString(), Q("Крепеж"), Q("Винты"), Q("Винт М3"), QString(),
                                                     Q("Винт М3"), Q("шт."), Q("4")}));
    EXPECT_EQ(ws.value(k201, 11).toDouble(), 0);
    // Resistor: two designators in each of two B's, one in each of two C's.
    EXPECT_EQ(Row(ws, 8, 9), (QStringList{Q("3"), QString(), Q("Резисторы"), Q("Резисторы"), Q("R 10k"), Q("Yageo"),
                                          Q("RC0603"), Q("шт."), Q("6")}));
    // Purchased material: 500 г in A counted in the material's кг; the steel (group "Материал") is not listed.
    EXPECT_EQ(Row(ws, 9, 8), (QStringList{Q("4"), Q("M-2"), Q("PKI"), Q("Клей"), Q("Клей БФ"), QString(),
                                          Q("Клей БФ"), Q("кг")}));
    EXPECT_DOUBLE_EQ(ws.value(9, 9).toDouble(), 0.5);
    EXPECT_EQ(ws.value(9, 12).toDouble(), 2);
    EXPECT_EQ(ws.text(10, 1), QString());

    // Co-operation: P2 (2 in each of two B's) with its analog's codes ascending; several codes
    // give no single price, so price and sum stay empty.
    EXPECT_EQ(ws.text(11, 1), Q("Детали по кооперации"));
    EXPECT_EQ(ws.text(13, 5), Q("Обозначение"));
    EXPECT_EQ(ws.text(13, 7), Q("Наименование"));
    EXPECT_EQ(ws.text(13, 11), Q("Цена"));
    EXPECT_EQ(Row(ws, 14, 12), (QStringList{Q("5"), Q("A5,B7"), Q("Деталь"), Q("Деталь"), Q("P2"), QString(),
                                            Q("Крышка"), Q("шт."), Q("4"), QString(), QString(), QString()}));
    EXPECT_EQ(ws.lastRow(), 14);

    // Layout: sections begin under a medium line; quantity column general and centred.
    xl::Worksheet& out = written();
    EXPECT_EQ(style(out, 8, 3).top.style, 2);
    EXPECT_EQ(style(out, 9, 3).top.style, 2);
    EXPECT_NE(style(out, 7, 3).top.style, 2);
    EXPECT_EQ(style(out, 7, 9).numberFormat, Q("General"));
    EXPECT_EQ(style(out, 7, 9).hAlign, xl::xlCenter);
    EXPECT_EQ(style(out, 7, 5).numberFormat, Q("@"));
    EXPECT_GE(out.columnWidth(5), 15);
    EXPECT_GE(out.columnWidth(10), 12);
}

TEST_F(Purchased, SingleCodeAnalogGetsItsPrice)
{
    Ses().UserRights = -1;
    db->exec(Q("UPDATE D28K SET ExtIDlink = '<>' WHERE ID = 210"));
    Choose(true, false, false, false);
    xl::Worksheet& ws = Run();
    // Only the co-operation table: its title in row 4, heads in 6, numbering from 1.
    EXPECT_EQ(ws.text(4, 1), Q("Детали по кооперации"));
    EXPECT_EQ(ws.text(6, 1), Q("Номер строки"));
    EXPECT_EQ(ws.text(7, 1), Q("1"));
    EXPECT_EQ(ws.text(7, 2), Q("A5"));
    EXPECT_EQ(ws.value(7, 11).toDouble(), 7);
    EXPECT_EQ(ws.value(7, 12).toDouble(), 28);
}

TEST_F(Purchased, WithoutPriceRightTenColumns)
{
    Ses().UserRights = 0x4500;
    Choose(true, true, false, false);
    xl::Worksheet& ws = Run();
    EXPECT_EQ(ws.text(5, 10), Q("Примечание"));
    EXPECT_EQ(ws.text(5, 11), QString());
    EXPECT_EQ(ws.text(6, 11), QString());
    // Co-operation heads without "Цена" and "Сумма".
    EXPECT_EQ(ws.text(11, 10), Q("Примечание"));
    EXPECT_EQ(ws.text(11, 11), QString());
    EXPECT_EQ(ws.text(12, 2), Q("A5,B7"));
}

TEST_F(Purchased, NothingFoundAndCancel)
{
    Choose(false, false, false, true);
    user->answerMsg(ui::vbOK, Q("Компоненты для ВП не найдены"));
    const int before = workbooks();
    mTechnolog::GenerateVP(3);
    EXPECT_EQ(user->last().title, Q("OSL"));
    EXPECT_EQ(user->last().icon, 0);
    Choose(true, true, true, true, true);
    mTechnolog::GenerateVP(1);
    EXPECT_EQ(workbooks(), before);
    EXPECT_FALSE(Ses().rsAssmLinks.IsOpen());
}

TEST_F(Purchased, SelfContainingAssemblyStopsWithAMessage)
{
    Choose(true, true, true, true);
    user->answerMsg(ui::vbOK, Q("Сборка входит в собственный состав"));
    const int before = workbooks();
    mTechnolog::GenerateVP(6);
    EXPECT_EQ(workbooks(), before);
    EXPECT_EQ(user->last().title, Q("mBOM:GenerateVP"));
    EXPECT_FALSE(Ses().rsAssmLinks.IsOpen());
}

TEST_F(Purchased, WalkSumsEveryPath)
{
    // A holds B twice and C three times; B holds C once.
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, Amount) VALUES (1, 3, 3)"));
    mBOM::OpenAssmLinks();
    mTechnolog::AssmTable list(0, 1000, 0, 1);
    list(0, 0) = 1;
    list(0, 1) = 1;
    int mult = 1, count = 0;
    mTechnolog::WalkVPAssemblies(1, list, mult, count);
    Ses().rsAssmLinks.Close();
    Ses().rsAssmLinks = dao::Recordset();
    QMap<int, int> got;
    for (int r = 1; r <= count; ++r)
        got[list(r, 0)] = list(r, 1);
    EXPECT_EQ(got, (QMap<int, int>{{2, 2}, {3, 5}}));
    EXPECT_EQ(mult, 1);
}

TEST_F(Purchased, ItemTableGrowsWhenFullAndMergesByRowAndKind)
{
    mTechnolog::ReportList items(0, 1000, 0, 10);
    int count = 1000; // rows 1..1000 taken by other rows
    for (int r = 1; r <= count; ++r) {
        items(r, 0) = -r;
        items(r, 10) = 3;
    }
    mTechnolog::CollectVPItems(2, {3, 4}, items, 2, count);
    mTechnolog::CollectVPItems(1, {3}, items, 1, count);
    ASSERT_EQ(count, 1003);
    EXPECT_EQ(items.UBound(1), 2000);
    EXPECT_EQ(items(500, 0).toInt(), -500);
    QMap<QString, double> got;
    for (int r = 1001; r <= count; ++r)
        got[items(r, 0).toString() + QLatin1Char('/') + items(r, 10).toString()] = items(r, 8).toDouble();
    EXPECT_EQ(got, (QMap<QString, double>{{Q("200/3"), 2 + 4}, {Q("201/3"), 4}, {Q("220/4"), 4}}));
}
