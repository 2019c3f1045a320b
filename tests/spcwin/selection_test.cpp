/*
 * Checks how mBOM fills the two shared selection records, SpcSel for the specification and
 * ModelSel for the bill of material, from list rows, from a tree context or as an empty selection.
 * The records hold the same choice with different offsets: SpcSel has IDs from index 0 and heads
 * and names from 8, ModelSel has IDs from 8 and heads from 6. Most tests fill a class list, select
 * rows, call InitDataForSpcG and read the result from Ses().
 */
#include "SpcWinFixture.h"

namespace {

using SelectionTest = SpcWinFixture;

TEST_F(SelectionTest, RowsOfOneBaseInRowOrder)
{
    cListView& lv = ClassList({{12, "АБВГ.1-02", "Блок [вар 2]"}, {13, "АБВГ.10", "Другой блок"},
                               {10, "АБВГ.1", "Блок [основной]"}, {11, "АБВГ.1-01", "Блок"}});
    // Row 1 is left out: АБВГ.10 begins with the same characters as АБВГ.1 but is a different
    // base.
    Select(lv, {0, 2, 3});
    EXPECT_TRUE(mBOM::InitDataForSpcG(lv));

    EXPECT_EQ(Ses().SpcSel.IDs, (QVector<qint64>{12, 10, 11}));
    EXPECT_EQ(Ses().ModelSel.IDs, (QVector<qint64>{0, 0, 0, 0, 0, 0, 0, 0, 12, 10, 11}));
    // A head is what follows the base in the part number, and "-" for the base itself, in row
    // order rather than sorted.
    EXPECT_EQ(Ses().SpcSel.Heads.mid(8), (QStringList{Q("-02"), Q("-"), Q("-01")}));
    EXPECT_EQ(Ses().SpcSel.Heads.size(), 11);
    EXPECT_EQ(Ses().ModelSel.Heads.mid(6), (QStringList{Q("-02"), Q("-"), Q("-01")}));
    EXPECT_EQ(Ses().ModelSel.Heads.size(), 9);
    // The bracketed part is cut from the column names, "Блок [вар 2]" becoming "Блок", while
    // BaseName keeps it.
    EXPECT_EQ(Ses().SpcSel.Names.mid(8), (QStringList{Q("Блок"), Q("Блок"), Q("Блок")}));
    for (const SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
        EXPECT_FALSE(s->DiffBases);
        EXPECT_TRUE(s->AllIspSelected); // the part АБВГ.1-03 is of another class group
        EXPECT_EQ(s->BasePN, Q("АБВГ.1"));
        EXPECT_EQ(s->BaseName, Q("Блок [основной]"));
    }
    EXPECT_EQ(Ses().SpcSel.BaseID, 10);
    EXPECT_EQ(Ses().SpcSel.BasePrimen, Q("-")); // first use of the first selected, АБВГ.1-02
}

// Two of three executions are selected. The base is still found as ID 10 although its own row is
// not selected, but AllIspSelected has to be false.
TEST_F(SelectionTest, SomeExecutionsOfABase)
{
    cListView& lv = ClassList({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}, {12, "АБВГ.1-02", "Блок"}});
    Select(lv, {1, 2});
    mBOM::InitDataForSpcG(lv);
    EXPECT_FALSE(Ses().SpcSel.AllIspSelected);
    EXPECT_FALSE(Ses().ModelSel.AllIspSelected);
    EXPECT_EQ(Ses().SpcSel.BasePN, Q("АБВГ.1"));
    EXPECT_EQ(Ses().SpcSel.BaseID, 10);
    EXPECT_EQ(Ses().SpcSel.BasePrimen, Q("")); // АБВГ.1-01 has no first use
}

TEST_F(SelectionTest, DifferentBasesHeadWholePartNumbersAndOfferNoGroup)
{
    // An earlier selection of one whole base must not leave its base behind.
    cListView& all = ClassList({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}, {12, "АБВГ.1-02", "Блок"}});
    Select(all, {0, 1, 2});
    mBOM::InitDataForSpcG(all);
    ASSERT_TRUE(Ses().SpcSel.AllIspSelected);

    // ClassList replaces the fixture's list and destroys the old one, so the reference "all" must
    // not be used from here on.
    cListView& lv = ClassList({{11, "АБВГ.1-01", "Блок"}, {20, "АБВГ.2", "Узел"}});
    Select(lv, {0, 1});
    mBOM::InitDataForSpcG(lv);
    EXPECT_EQ(Ses().SpcSel.Heads.mid(8), (QStringList{Q("АБВГ.1-01"), Q("АБВГ.2")}));
    EXPECT_EQ(Ses().ModelSel.Heads.mid(6), (QStringList{Q("АБВГ.1-01"), Q("АБВГ.2")}));
    EXPECT_TRUE(Ses().SpcSel.DiffBases);
    EXPECT_TRUE(Ses().ModelSel.DiffBases);
    EXPECT_FALSE(Ses().SpcSel.AllIspSelected);
    // The base ID of the earlier selection was 10; it has to be reset and not carried over.
    EXPECT_EQ(Ses().SpcSel.BaseID, 0);
    EXPECT_EQ(Ses().SpcSel.BaseName, Q(""));
}

TEST_F(SelectionTest, NoSelectedRowKeepsThePreviousSelection)
{
    cListView& lv = ClassList({{10, "АБВГ.1", "Блок"}});
    Select(lv, {0});
    mBOM::InitDataForSpcG(lv);
    // This has to be a copy, as a reference would follow any change and the comparison would pass
    // regardless.
    const SpcSelRec before = Ses().SpcSel;
    lv.ItemSelected(0, false);
    // An empty selection is not a failure: the call returns true and leaves the record as it was.
    EXPECT_TRUE(mBOM::InitDataForSpcG(lv));
    EXPECT_EQ(Ses().SpcSel.IDs, before.IDs);
    EXPECT_EQ(Ses().SpcSel.Heads, before.Heads);
    EXPECT_EQ(Ses().SpcSel.Heads[8], Q("-")); // a part number without "-" heads "-"
}

TEST_F(SelectionTest, FailedBaseLookupIsShownAndOffersNoExport)
{
    ScriptedUi user;
    // The message appears inside InitDataForSpcG, so its answer is queued before the call.
    user.answerMsg(ui::vbOK, Q("не найдена в Базе"));
    // A list of another kind carries no class group: the base is not found.
    cListView& lv = ClassList({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}}, 1);
    Select(lv, {0, 1});
    EXPECT_FALSE(mBOM::InitDataForSpcG(lv));
    EXPECT_EQ(user.last().title, Q("mBOM:InitDataForSpcG"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(Ses().SpcSel.IDs, (QVector<qint64>{10, 11})); // the columns are kept
    EXPECT_FALSE(Ses().SpcSel.AllIspSelected);
    EXPECT_EQ(Ses().SpcSel.BaseID, 0);
}

// The context names execution 12, yet the whole family is taken, beginning with the base: 10, 11,
// 12.
TEST_F(SelectionTest, ExecutionsOfTheTreeContextBaseFirst)
{
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    mBOM::InitDataForSpcIsp(ctx);
    EXPECT_EQ(Ses().SpcSel.IDs, (QVector<qint64>{10, 11, 12}));
    EXPECT_EQ(Ses().ModelSel.IDs.mid(8), (QVector<qint64>{10, 11, 12}));
    EXPECT_EQ(Ses().SpcSel.Heads.mid(8), (QStringList{Q("-"), Q("-01"), Q("-02")}));
    EXPECT_EQ(Ses().ModelSel.Heads.mid(6), (QStringList{Q("-"), Q("-01"), Q("-02")}));
    EXPECT_EQ(Ses().SpcSel.Names.mid(8), (QStringList{Q("Блок"), Q("Блок"), Q("Блок")}));
    EXPECT_TRUE(Ses().SpcSel.AllIspSelected);
    EXPECT_FALSE(Ses().ModelSel.DiffBases);
    EXPECT_EQ(Ses().SpcSel.BaseID, 10);
    EXPECT_EQ(Ses().ModelSel.BasePN, Q("АБВГ.1"));
    EXPECT_EQ(Ses().SpcSel.BasePrimen, Q("-"));
}

TEST_F(SelectionTest, EmptySelectionOfTheUploadView)
{
    mBOM::SetEmptySpcSel();
    // One column without an item: nine zero IDs, and a single head "-" at index 8, where the
    // execution columns start.
    EXPECT_EQ(Ses().SpcSel.IDs, QVector<qint64>(9, 0));
    EXPECT_EQ(Ses().SpcSel.Heads.size(), 9);
    EXPECT_EQ(Ses().SpcSel.Heads[8], Q("-"));
    EXPECT_EQ(Ses().SpcSel.BaseID, 0);
    EXPECT_TRUE(Ses().SpcSel.BasePN.isEmpty());
    EXPECT_TRUE(Ses().SpcSel.AllIspSelected);
    EXPECT_FALSE(Ses().SpcSel.DiffBases);
}

} // namespace

namespace {

TEST_F(SelectionTest, ClassGroupFollowsTheKindOfList)
{
    dsi(33, clsPart, "ДТ.1", "Деталь");
    dsi(34, clsPart, "ДТ.1-01", "Деталь");
    struct Case {
        int dataType;
        qint64 shownType;
    };
    // Each case pairs a list's data type with the value that CurrSpcID has to carry; both have to
    // lead to the class group of parts and so to the base 33.
    for (const Case& c : {Case{51, 0}, Case{53, 2}}) {
        // The reset keeps a result of the first case from passing for the second.
        Ses().SpcSel = SpcSelRec();
        cListView& lv = ClassList({{33, "ДТ.1", "Деталь"}, {34, "ДТ.1-01", "Деталь"}}, c.dataType);
        // Set after ClassList, since each call builds a new list.
        lv.CurrSpcID(c.shownType);
        Select(lv, {0, 1});
        EXPECT_TRUE(mBOM::InitDataForSpcG(lv)) << c.dataType;
        EXPECT_TRUE(Ses().SpcSel.AllIspSelected) << c.dataType;
        EXPECT_EQ(Ses().SpcSel.BaseID, 33) << c.dataType;
    }
}

} // namespace
