/*
 * Checks the rows that mBOM::FillLVBom puts into a list view for one item. A test adds the lines
 * it needs to the fixture's database, fills the list, then reads cells back through RowOf and
 * Types. The three flags after the list choose parts, purchased items and materials, in that
 * order. With parts listed, a kit held directly by the item has its batch subtracted from the
 * need, while a kit deeper in the tree is just listed.
 */
#include "common/SpcFixture.h"

#include "documents/mBOM.h"

#include <QLocale>

namespace {

class ListBomTest : public SpcFixture {
protected:
    // The C locale makes amounts come out with a decimal point, which expected texts such as
    // "1.50" depend on.
    void SetUp() override
    {
        SpcFixture::SetUp();
        QLocale::setDefault(QLocale::c());
    }
    // Matches id and type together, because the same id may occur under different types. Gives the
    // first such row, or -1.
    int RowOf(cListView& lv, const char* id, int type)
    {
        for (int i = 0; i < lv.count(); ++i)
            if (lv.SubItemCaption(i, 0) == Q(id) && lv.SubItemCaption(i, 1) == QString::number(type))
                return i;
        return -1;
    }
    // Collects the type column from top to bottom, so one comparison checks both the sections
    // present and their order. Separator rows show up as "0".
    QStringList Types(cListView& lv)
    {
        QStringList t;
        for (int i = 0; i < lv.count(); ++i)
            t << lv.SubItemCaption(i, 1);
        return t;
    }
};

TEST_F(ListBomTest, AllSectionsWithKitComparedToItsBatch)
{
    line("SpecDSI", 10, 60, "4", 1); // the kit's material line is stored without a unit
    cListView& lv = List(false);
    const QString t = mBOM::FillLVBom(10, lv, true, true, true);
    EXPECT_TRUE(t.startsWith(Q("Затрачено: ")));
    EXPECT_EQ(lv.ColumnText(6), Q("Обозначение Производитель"));
    // Part, kit, then one separator before each type of purchased items and materials.
    EXPECT_EQ(Types(lv), (QStringList{"0", "2", "0", "1", "0", "3", "0", "4", "4", "0", "5"}));
    const int part = RowOf(lv, "30", 2);
    ASSERT_GE(part, 0);
    EXPECT_EQ(lv.SubItemCaption(part, 6), Q("АБВГ.5"));
    EXPECT_EQ(lv.SubItemCaption(part, 7), Q("Корпус"));
    EXPECT_EQ(lv.SubItemCaption(part, 8), Q("3"));
    EXPECT_EQ(lv.SubItemIconIndex(part, 6), 6);
    const int kit = RowOf(lv, "60", 1);
    ASSERT_GE(kit, 0);
    EXPECT_EQ(lv.SubItemIconIndex(kit, 6), 1);
    const int r = RowOf(lv, "201", 4);
    ASSERT_GE(r, 0);
    // The sign follows need minus batch: plus is a shortage, minus a surplus.
    EXPECT_EQ(lv.SubItemCaption(r, 8), Q("+1")); // 3 needed, 2 in the batch
    EXPECT_EQ(lv.SubItemCaption(r, 6), Q("Yageo"));
    EXPECT_EQ(lv.SubItemCaption(r, 7), Q("RC0603FR-0710KL"));
    const int m = RowOf(lv, "204", 5);
    ASSERT_GE(m, 0);
    EXPECT_EQ(lv.SubItemCaption(m, 8), Q("-1.25")); // 0.25 needed, 1.5 in the batch
    EXPECT_EQ(lv.SubItemCaption(m, 10), Q("кг"));
}

TEST_F(ListBomTest, PurchasedOnlyLeavesKitContentsOutAndHeadsManufacturer)
{
    line("SpecDSI", 10, 60, "4", 1);
    cListView& lv = List(false);
    mBOM::FillLVBom(10, lv, false, true, false);
    EXPECT_EQ(lv.ColumnText(6), Q("Производитель"));
    EXPECT_EQ(Types(lv), (QStringList{"0", "3", "0", "4", "4"}));
    EXPECT_EQ(lv.SubItemCaption(RowOf(lv, "201", 4), 8), Q("3")); // the kit's two are not added
}

TEST_F(ListBomTest, PartsOnlyHeadAndEmptyList)
{
    cListView& lv = List(false);
    mBOM::FillLVBom(12, lv, true, false, false);
    EXPECT_EQ(lv.ColumnText(6), Q("Обозначение"));
    EXPECT_EQ(Types(lv), (QStringList{"0", "2", "2"}));
    // Fills the same list a second time: the two part rows must go and the heading must change,
    // although this item has no materials to show.
    mBOM::FillLVBom(12, lv, false, false, true);
    EXPECT_EQ(lv.count(), 0);
    EXPECT_EQ(lv.ColumnText(6), Q("Производитель"));
}

TEST_F(ListBomTest, KitInASubAssemblyIsListedButNotCompared)
{
    line("SpecDSI", 20, 60, "4", 2);
    cListView& lv = List(false);
    mBOM::FillLVBom(10, lv, true, true, false);
    const int kit = RowOf(lv, "60", 1);
    ASSERT_GE(kit, 0);
    EXPECT_EQ(lv.SubItemCaption(kit, 8), Q("2"));
    EXPECT_EQ(lv.SubItemCaption(RowOf(lv, "201", 4), 8), Q("3")); // neither added nor compared
}

TEST_F(ListBomTest, KitShownItselfListsItsOwnContents)
{
    cListView& lv = List(false);
    mBOM::FillLVBom(60, lv, true, true, true);
    EXPECT_EQ(Types(lv), (QStringList{"0", "4", "0", "5"}));
    // The kit's own two pieces appear as a plain amount here; they are the 2 subtracted from 3 in
    // the comparison with the batch.
    EXPECT_EQ(lv.SubItemCaption(RowOf(lv, "201", 4), 8), Q("2"));
    EXPECT_EQ(lv.SubItemCaption(RowOf(lv, "204", 5), 8), Q("1.50"));
}

// Rounding each 0.004 to two decimals before adding would give 0.00 and hide the shortage. Adding
// first gives 0.02, and 0.02 - 0.01 is shown as "+0.01".
TEST_F(ListBomTest, KitComparisonOfMaterialsUsesTheTotalsAndTheirFormat)
{
    // Need 5 x 0.004 = 0.02 kg; the batch holds 0.01 kg.
    line("SpecDSI", 13, 60, "4", 1);
    db->exec(Q("UPDATE SpcM SET Amount = 0.01, MU = 'кг' WHERE AssmID = 60"));
    db->exec(Q("DELETE FROM SpcR WHERE AssmID = 60"));
    for (int i = 0; i < 5; ++i) {
        dsi(1000 + i, clsAssm, QString::number(1000 + i).toUtf8().constData(), "Узел");
        line("SpecDSI", 13, 1000 + i, "1", 1);
        db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (?, 204, '1', 0.004, 'кг')"), {1000 + i});
    }
    cListView& lv = List(false);
    mBOM::FillLVBom(13, lv, true, true, true);
    EXPECT_EQ(lv.SubItemCaption(RowOf(lv, "204", 5), 8), Q("+0.01"));
}

} // namespace
