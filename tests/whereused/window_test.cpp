// The where-used window: its classes, the first-use and product searches, the display.
#include "UseFixture.h"

#include "mainwindow/StatusBar.h"

#include <QPushButton>

using WindowTest = UseFixture;

TEST_F(WindowTest, OpensWithTheOwnerClassesTickedAndTheHint)
{
    frmUseComp* w = OpenOwn(p1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->LVcls.count(), 2);
    EXPECT_EQ(w->LVcls.ItemText(0, 0), Q("Блоки"));
    EXPECT_EQ(w->LVcls.ItemText(0, 1), Q("Узлы"));
    EXPECT_TRUE(w->LVcls.ItemChecked(0) && w->LVcls.ItemChecked(1));
    EXPECT_TRUE(w->HintShown());
    EXPECT_TRUE(w->HintText().contains(Q("первично и  нажмите")));
    EXPECT_TRUE(w->cmdSearch->isEnabled());
    w->LVcls.ItemChecked(0, false);
    w->LVcls.ItemChecked(1, false);
    EXPECT_FALSE(w->cmdSearch->isEnabled());

    frmUseComp* unused = OpenOwn(p2);
    EXPECT_EQ(unused->LVcls.count(), 0);
    EXPECT_FALSE(unused->cmdSearch->isEnabled());
    EXPECT_EQ(unused->HintText(), Q("Компонент ДЕТ.2 не применяется ни в одной спецификации"));
}

TEST_F(WindowTest, FirstUseListsOneRowPerOwnerSortedByClassThenNumber)
{
    frmUseComp* w = OpenOwn(p1);
    w->cmdSearch_Click();
    EXPECT_FALSE(w->HintShown());
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(w->LV.ItemText(3, 0), Q("Блоки"));
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.1"));
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("1"));
    EXPECT_EQ(w->LV.ItemText(4, 1), Q("АБВГ.2"));
    EXPECT_EQ(w->LV.ItemText(6, 1), Q("2"));
    EXPECT_EQ(w->LV.ItemText(1, 1), Q("1"));
    EXPECT_EQ(w->LV.ItemText(8, 1), Q("2"));
    EXPECT_EQ(w->LV.SubItemIconIndex(1, 4), 3); // АБВГ.2 is checked
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  2"));
    EXPECT_TRUE(w->ElapsedText().startsWith(Q("Затрачено: ")));
    EXPECT_EQ(w->windowTitle(), Q(" Где используется  ДЕТ.1  Корпус"));

    // Only the ticked classes count.
    w->LVcls.ItemChecked(0, false);
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.2"));
}

TEST_F(WindowTest, ProductViewShowsTotalsAndASwitchShowsTheHintAgain)
{
    frmUseComp* w = OpenOwn(p1);
    w->StBarLV_PanelClick(2);
    EXPECT_EQ(w->View(), 1);
    EXPECT_TRUE(w->StBarLV->Pressed(2));
    EXPECT_FALSE(w->StBarLV->Pressed(1));
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.1"));
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("7"));
    EXPECT_TRUE(w->cmdChange->isHidden());

    w->StBarLV_PanelClick(1);
    EXPECT_EQ(w->View(), 0);
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_TRUE(w->HintShown());
    EXPECT_EQ(w->StBarLV->PanelText(3), QString());
}

TEST_F(WindowTest, ElectronicsDesignatorsCountAndExpand)
{
    db->exec(Q("INSERT INTO ClassPKIR (clGroup, clName) VALUES ('Резисторы', 'Чип')"));
    db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, "
               "(SELECT ID FROM ClassPKIR WHERE clName = 'Чип'), 'RC0603', 'r1', '1')"));
    db->exec(Q("INSERT INTO D28R (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (210, 110, ?, 'RC0603', ?, '<>', ?, '<>')"),
             {g_SysMnfID, g_SysSuppID, g_SysStatID});
    for (const char* rd : {"R1", "R2", "R3", "R4", "R5"})
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, 210, '7', ?)"), {a2, Q(rd)});
    mUse::FindUse(4, 210, false);
    auto* w = qobject_cast<frmUseComp*>(g_colUseComp.Items().back());
    ASSERT_EQ(w->SearchKind(), 4);
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("5"));
    EXPECT_EQ(w->LV.ItemText(7, 0), Q("R1,R2,R3,R4,R5"));
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  5"));

    w->ToggleDesignatorRows(0);
    ASSERT_EQ(w->LV.count(), 5);
    EXPECT_EQ(w->LV.ItemText(7, 2), Q("R3"));
    EXPECT_EQ(w->LV.ItemColor(2), g_Colors.RefDesRowMark);
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  5"));
    w->ToggleDesignatorRows(3);
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("5"));
    EXPECT_TRUE(w->LV.ItemSelected(0));

    // A designator filter finds exactly that designator and marks the row.
    w->tbRFD->setText(Q("R2"));
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(7, 0), Q("R2"));
    EXPECT_EQ(w->LV.ItemColor(0), g_Colors.RefDesRowMark);
    EXPECT_TRUE(w->windowTitle().endsWith(Q("  R2")));
}
