// The walk up the assembly links to the top-level products, and the spreadsheet export.
#include "UseFixture.h"

#include "controls/cListView.h"
#include "platform/office/Xl.h"

using ApplicabilityTest = UseFixture;

namespace {
mUse::RootTable Roots(int type, qint64 id)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {-1}, type, id, {-1});
    return roots;
}
} // namespace

TEST_F(ApplicabilityTest, AmountsMultiplyAlongPathsAndAddUp)
{
    const mUse::RootTable roots = Roots(2, p1);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, a1);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 7); // 3 x 2 through АБВГ.2, plus 1 directly

    // A document counts once per line whatever its amount.
    const qint64 doc = item(id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Документация'")), "ДОК.1", "Схема");
    line(a2, doc, 9);
    const mUse::RootTable docs = Roots(0, doc);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_DOUBLE_EQ(docs[0].Amount, 3);

    // Used nowhere: the starting row stays.
    const mUse::RootTable none = Roots(2, p2);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].ID, 0);
}

TEST_F(ApplicabilityTest, AnAssemblyContainingItselfDoesNotHangTheWalk)
{
    // ЦИК.1 and ЦИК.2 contain each other; the way out through ЦИК.0 is still found.
    const mUse::RootTable roots = Roots(2, p3);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, c0);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 8); // 4 in ЦИК.2, 1 in ЦИК.1, 2 in ЦИК.0

    // An assembly listed in its own specification, with no way out.
    const qint64 self = item(clUnits, "САМ.1", "Сам в себе");
    line(self, self, 1);
    line(self, p2, 2);
    const mUse::RootTable selfRoots = Roots(2, p2);
    EXPECT_EQ(selfRoots.front().ID, 0);
}

TEST_F(ApplicabilityTest, ASearchReadsOnlyTheLinksAboveItsComponent)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {-1}, 2, p1, {-1});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, a1);
    for (qint64 up : {a1, a2})
        EXPECT_TRUE(links.Read(up)) << up;
    // the other product's assemblies and the component's own line links are not read
    for (qint64 other : {c0, c1, c2})
        EXPECT_FALSE(links.Read(other)) << other;
    ASSERT_EQ(links.Above(a2).size(), 1);
    EXPECT_EQ(links.Above(a2)[0].Assm, a1);
    EXPECT_DOUBLE_EQ(links.Above(a2)[0].Amount, 3);
}

TEST_F(ApplicabilityTest, ClassFilterLimitsTheDirectUses)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {clBlocks}, 2, p1, {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 1); // only the line of АБВГ.1 itself
}

TEST_F(ApplicabilityTest, ExportWritesOneRowPerProduct)
{
    QWidget host;
    cListView lv;
    lv.Create(&host, LVS_REPORT, 0, 0, 300, 200);
    lv.AddColumn(0, Q("ID"), 40);
    lv.AddColumn(1, Q("Type"), 40);
    lv.ColIndTYP(1);
    lv.CurrDataType(1);
    for (qint64 idv : {p1, p2}) {
        const int r = lv.AddItem(QString::number(idv));
        lv.ItemText(1, r, Q("2"));
        lv.ItemSelected(r, true);
    }
    g_xlApp.reset();
    mUse::ExportUseToExcel(lv);
    ASSERT_TRUE(g_xlApp);
    ASSERT_EQ(g_xlApp->workbookCount(), 1);
    xl::Worksheet& ws = g_xlApp->workbook(1).worksheet(1);
    EXPECT_EQ(ws.text(1, 1), Q("Компонент"));
    EXPECT_EQ(ws.text(1, 5), Q("Применяемость"));
    EXPECT_EQ(ws.text(2, 3), Q("Обозначение"));
    EXPECT_EQ(ws.text(2, 8), Q("Кол."));
    EXPECT_EQ(ws.text(3, 3), Q("ДЕТ.1"));
    EXPECT_EQ(ws.text(3, 6), Q("АБВГ.1"));
    EXPECT_EQ(ws.text(3, 8), Q("7"));
    EXPECT_EQ(ws.text(4, 3), Q("ДЕТ.2"));
    EXPECT_EQ(ws.text(4, 8), Q("0"));
    EXPECT_EQ(ws.frozenRow(), 3);
    EXPECT_NE(ws.autoFilterArea(), nullptr);
    g_xlApp.reset();
}
