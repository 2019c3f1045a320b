// The materials of a part: a pending material row completed in the list, then deleted by a
// technologist, who may not delete from an assembly's list.
#include "EditFixture.h"
#include "startup/Services.h"

#include "controls/cTreeView.h"

namespace {

class PartListTest : public EditFixture {};

TEST_F(PartListTest, PendingMaterialIsWrittenAndATechnologistDeletesIt)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES "
               "(104, (SELECT ClassID FROM Material WHERE ID = 103), 'Пруток', 'ПР', 'кг')"));
    d28("D28M", 206, 104, Ses().SysMnfID, "Пруток");
    db->exec(Q("UPDATE D28M SET PartMnf = '<>' WHERE ID = 206"));
    SpcCtx c = Loaded(31, "АБВГ.6", "Деталь");
    cListView& LV = List(true);
    LV.CurrDataType(7);
    const int r = LV.AddItem(Q("206"), -1, 23);
    LV.SubItemCaption(r, 1, Q("5"));
    LV.SubItemCaption(r, 7, Q("Пруток"));
    LV.SubItemCaption(r, 9, Q("кг"));
    LV.SubItemCaption(r, 13, Q("<>"));
    LV.SubItemIconIndex(r, 8, 23);

    QString t = Q("0,5");
    mSpcEdit::EndEditSpcP(c, r, 8, LV, t, 0);
    EXPECT_NE(LV.ItemIconIndex(r), 23);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcC WHERE AssmID = 31 AND PartID = 206")).toDouble(), 0.5);

    Ses().UserRights = 0x4500;
    LV.ItemSelected(r, true);
    user.answerMsg(ui::vbYes, Q("Количество удаляемых записей : 1"));
    mSpcEdit::DeleteSpcRecords(c, LV);
    EXPECT_EQ(lines("SpcC", 31, 206), 0);
    EXPECT_EQ(LV.count(), 0);

    // In an assembly's list the same user gets no reaction.
    SpcCtx a = Loaded(13, "АБВГ.10");
    line("SpecDSI", 13, 31, "1");
    cListView& LA = List(true);
    LA.CurrDataType(1);
    mSpcEdit::FillLVSpc(a, LA, 0, true, true, true);
    ASSERT_GT(LA.count(), 0);
    LA.ItemSelected(0, true);
    mSpcEdit::DeleteSpcRecords(a, LA);
    EXPECT_EQ(lines("SpecDSI", 13, 31), 1);
}

} // namespace

namespace {

// The first material of a part written through the list raises the part to level 1 and gives its
// node in the parts tree the part icons of level 1 (6, selected 17), not an assembly's.
TEST_F(PartListTest, FirstMaterialThroughTheListGivesThePartIconsOfLevelOne)
{
    ScriptedUi user;
    QWidget host;
    cTreeView tree;
    tree.Create(&host, 0, 0, 0, 300, 300, 0, 0, 0);
    const int node = tree.AddItem(0, TV::TVI_ROOT, Q("АБВГ.6"), 31, 5, 16, QString(), false);
    Svc().MainTree = [&tree] { return &tree; };
    Svc().MainTreeMode = [] { return 7; };

    SpcCtx c = Loaded(31, "АБВГ.6", "Деталь");
    cListView& LV = List(true);
    LV.CurrDataType(7);
    const int r = LV.AddItem(Q("204"), -1, 23);
    LV.SubItemCaption(r, 1, Q("5"));
    LV.SubItemCaption(r, 7, Q("Лист АМг6 2,0"));
    LV.SubItemCaption(r, 9, Q("кг"));
    LV.SubItemCaption(r, 13, Q("Лист АМг6 2,0"));
    LV.SubItemIconIndex(r, 8, 23);
    QString t = Q("2");
    mSpcEdit::EndEditSpcP(c, r, 8, LV, t, 0);
    ASSERT_EQ(lines("SpcC", 31, 204), 1);
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 31")).toInt(), 1);
    EXPECT_EQ(tree.ItemImage(node), 6);
    EXPECT_EQ(tree.ItemImageSelected(node), 17);
}

} // namespace
