/*
 * Checks the specification window's bill of material for several models, and the documents view
 * that can follow it in the same window. Rows selected in a class list become the models when the
 * window opens with mode 61. It first shows a setup stage where sub-assembly classes are ticked,
 * and cmdBOM_Click then fills the list from the ticked classes. Tests share the session state in
 * Ses() and the records of the base fixture, so the window has to be opened before its controls
 * are read.
 */
#include "SpcWinFixture.h"

#include "controls/mFlatSB.h"

namespace {

// Two models of different bases, each with a kit: МД.1 needs 3 screws and its kit holds 5, МД.2
// needs 7 and its kit holds 5. МД.1 also has a sub-assembly of class "Узел" with a material; both
// hold one part АБВГ.5.
class BomViewTest : public SpcWinFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first: the calls below use its database and its class IDs
        // such as clsAssm and clsKit.
        SpcWinFixture::SetUp();
        // A known non-zero grey lets the tests tell a greyed class row from an active one, whose
        // colour reads 0.
        Ses().Colors.Grey = RGB(125, 125, 125);
        const qint64 clsUnit = cls("ClassDSI", "Сборка", "Узел");
        dsi(70, clsAssm, "МД.1", "Модель 1");
        dsi(71, clsAssm, "МД.2", "Модель 2");
        dsi(72, clsUnit, "МД.У", "Узел модели");
        dsi(61, clsKit, "KIT.2", "Кит 2");
        dsi(62, clsKit, "KIT.3", "Кит 3");
        // The second argument is the assembly, the third what it holds and the last the quantity.
        // The screw 200 is needed 3 times by МД.1 itself and lies 5 times in its kit 61, which
        // gives 3 - 5 = -2 in the roll-up.
        line("SpcK", 70, 200, "1", 3);
        line("SpecDSI", 70, 61, "2", 1);
        line("SpecDSI", 70, 72, "3", 1);
        line("SpecDSI", 70, 30, "4", 1);
        line("SpcM", 72, 204, "1", 2);
        // The unit is written separately because line() is given none. It has to reach the note
        // column of the roll-up.
        db->exec(Q("UPDATE SpcM SET MU = 'кг' WHERE AssmID = 72"));
        line("SpcK", 61, 200, "1", 5);
        line("SpcK", 71, 200, "1", 7);
        line("SpecDSI", 71, 62, "2", 1);
        line("SpecDSI", 71, 30, "4", 1);
        // For МД.2 the same screw gives 7 - 5 = +2, so the two models differ in sign as well as in
        // amount.
        line("SpcK", 62, 200, "1", 5);
    }
    // Opens the window at its setup stage; nothing is rolled up until cmdBOM_Click. The null
    // context means that the models come from the selected list rows. The cast keeps a null result
    // null, so a caller can still test it.
    frmSpc* OpenBom()
    {
        cListView& lv = ClassList({{70, "МД.1", "Модель 1"}, {71, "МД.2", "Модель 2"}});
        lv.SelectAll(true);
        return static_cast<frmSpc*>(frmSpc::ShowSpcWindow(61, &lv, nullptr));
    }
    // Writes each class row as its name plus "+" when ticked or "-" when not, so one comparison
    // covers names, order and ticks.
    QStringList Classes(frmSpc* w)
    {
        QStringList t;
        for (int r = 0; r < w->LVcls.count(); ++r)
            t << w->LVcls.ItemText(0, r) + (w->LVcls.ItemChecked(r) ? Q("+") : Q("-"));
        return t;
    }
};

// The model columns start at 6, so with two models the last quantity column is 6 + 2 - 1 = 7.
// Column 8 is in the list with width 0; it carries the first model's note, which the tooltip test
// reads later.
TEST_F(BomViewTest, SetupOffersTheSubAssemblyClassesWithoutTheKits)
{
    frmSpc* w = OpenBom();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), Q(" Состав сборок"));
    EXPECT_EQ(Classes(w), (QStringList{Q("_Kit-"), Q("Сборка+"), Q("Узел+")}));
    EXPECT_EQ(w->KitClassRow, 0);
    EXPECT_EQ(w->LVcls.ItemColor(0), Ses().Colors.Grey);
    EXPECT_EQ(w->LVcls.ItemText(1, 1), QString::number(clsAssm));
    EXPECT_TRUE(w->cmdBOM->isEnabled());
    EXPECT_FALSE(w->cmdBOM->isHidden());
    EXPECT_TRUE(w->ClassListShown);
    EXPECT_TRUE(w->LV.hWnd()->isHidden());
    EXPECT_FALSE(w->hWndHint->isHidden());
    EXPECT_EQ(w->hWndHint->text(), Q("Выберите классы сборок и нажмите кнопку BOM"));
    EXPECT_TRUE(w->chkCompare->isHidden());
    for (int p = 1; p <= 3; ++p)
        EXPECT_FALSE(w->StBarForm->PanelVisible(p));
    // Models of different bases: whole part numbers, 90 pixels.
    EXPECT_EQ(w->LV.ColumnsCount(), 11);
    EXPECT_EQ(w->LV.ColumnText(6), Q("МД.1"));
    EXPECT_EQ(w->LV.columnWidth(7), 90);
    EXPECT_EQ(w->LV.columnWidth(8), 0);
    EXPECT_EQ(w->LV.ColumnText(10), Q("Примечание"));
    EXPECT_EQ(w->LastQtyCol, 7);
    EXPECT_EQ(w->FirstQtyCol, 6);
    EXPECT_EQ(panel10.back(), std::make_pair(Q("BOM"), true));
}

// Follows the quantities of SetUp through the roll-up, then the tooltip and the compare mode,
// which both work on the rows that cmdBOM_Click filled.
TEST_F(BomViewTest, BomSubtractsTheKitsAndMarksTheDifference)
{
    frmSpc* w = OpenBom();
    w->cmdBOM_Click();
    EXPECT_FALSE(w->ClassListShown);
    EXPECT_FALSE(w->LV.hWnd()->isHidden());
    EXPECT_TRUE(w->hWndHint->isHidden());
    EXPECT_FALSE(w->chkCompare->isHidden());
    EXPECT_EQ(w->LV.ColumnText(5), Q("Наименование Производитель"));

    const int screws = Find(Q("200"));
    ASSERT_GE(screws, 0);
    EXPECT_EQ(Row(screws).mid(1, 7), (QStringList{Q("3"), Q("Крепеж"), Q("Винты"), Q("DIN912-M3"), Q("Yageo"),
                                                  Q("-2"), Q("+2")}));
    // The sign picks the text colour: green for -2, where the kit holds more than is needed, and
    // red for +2, where screws are still missing.
    EXPECT_EQ(w->LV.SubItemForeColor(screws, 6), RGB(29, 233, 24));
    EXPECT_EQ(w->LV.SubItemBackColor(screws, 6), RGB(232, 238, 242));
    EXPECT_EQ(w->LV.SubItemForeColor(screws, 7), RGB(251, 57, 25));
    EXPECT_EQ(w->LV.ItemText(8, screws), Q("МД.1 : 3")); // the model's note, hidden beside it

    // Models of different bases: the tooltip's head is the column's whole part number.
    w->resize(900, 500);
    // The click makes this the active list; without it the mouse move below would show no tooltip.
    w->LV_Click(screws, 6, 1);
    const QPoint c = w->LV.SubItemRect(screws, 7).center();
    w->LV_MouseMove(c.x(), c.y(), 0);
    // Tabs separate column head, part number, cell quantity and note. The note keeps the model's
    // own need of 7, while the cell shows the +2 left after the kit.
    EXPECT_EQ(Ses().ToolTipText, Q("МД.2\tDIN912-M3\t+2\tМД.2 : 7"));

    const int mat = Find(Q("204"));
    ASSERT_GE(mat, 0);
    // The material comes from the unit 72, used once with 2 of it, and is shown with two decimals,
    // unlike the screws and parts.
    EXPECT_EQ(w->LV.ItemText(6, mat), Q("2.00"));
    EXPECT_EQ(w->LV.ItemText(10, mat), Q("кг"));
    const int part = Find(Q("30"));
    EXPECT_EQ(Row(part).mid(6, 2), (QStringList{Q("1"), Q("1")}));
    // A blank row (caption "0") before each type.
    EXPECT_EQ(w->LV.ItemCaption(0), Q("0"));
    EXPECT_EQ(w->LV.ItemCaption(screws - 1), Q("0"));

    // Compare mode: the part needed alike by both models goes; its separator stays.
    w->chkCompare->setChecked(true);
    // QCheckBox::setChecked does not emit clicked, so the handler is called directly.
    w->chkCompare_Click();
    EXPECT_EQ(Find(Q("30")), -1);
    EXPECT_GE(Find(Q("200")), 0);
    EXPECT_EQ(w->LV.ItemCaption(0), Q("0"));
}

// Material 204 is reached through the unit 72 alone, so clearing that class removes it. The screws
// stay because the models hold them directly.
TEST_F(BomViewTest, OnlyTickedClassesAreRolledUp)
{
    frmSpc* w = OpenBom();
    w->LVcls.ItemChecked(2, false); // "Узел": its material is not counted
    w->cmdBOM_Click();
    EXPECT_EQ(Find(Q("204")), -1);
    EXPECT_GE(Find(Q("200")), 0);
}

// The kit class and the other classes exclude each other. Ticking either side clears and greys the
// other, and switching back does not restore earlier ticks: row 2 stays cleared when row 1 is
// ticked.
TEST_F(BomViewTest, KitClassExcludesTheOtherClasses)
{
    frmSpc* w = OpenBom();
    w->LVcls.ItemChecked(0, true);
    EXPECT_EQ(Classes(w), (QStringList{Q("_Kit+"), Q("Сборка-"), Q("Узел-")}));
    EXPECT_TRUE(w->cmdBOM->isEnabled());
    EXPECT_EQ(w->LVcls.ItemColor(0), 0);
    EXPECT_EQ(w->LVcls.ItemColor(1), Ses().Colors.Grey);
    w->LVcls.ItemChecked(1, true);
    EXPECT_EQ(Classes(w), (QStringList{Q("_Kit-"), Q("Сборка+"), Q("Узел-")}));
    EXPECT_EQ(w->LVcls.ItemColor(0), Ses().Colors.Grey);
    EXPECT_EQ(w->LVcls.ItemColor(1), 0);
    // Rows 1 and 2 are now both ticked, so clearing one still leaves a class to roll up and the
    // button stays enabled.
    w->LVcls.ItemChecked(2, true);
    w->LVcls.ItemChecked(2, false);
    EXPECT_TRUE(w->cmdBOM->isEnabled()); // one of several cleared
    w->LVcls.ItemChecked(1, false);
    EXPECT_FALSE(w->cmdBOM->isEnabled()); // the last one cleared

    // No class ticked: the list is cleared and nothing else happens.
    w->cmdBOM_Click();
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_TRUE(w->ClassListShown);
}

// With a kit as the single model there is no other class to prefer, so the kit class starts
// ticked, unlike in OpenBom.
TEST_F(BomViewTest, OnlyTheKitClassIsTickedAndNotGrey)
{
    cListView& lv = ClassList({{61, "KIT.2", "Кит 2"}});
    lv.SelectAll(true);
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(61, &lv, nullptr));
    EXPECT_EQ(Classes(w), (QStringList{Q("_Kit+")}));
    EXPECT_EQ(w->LVcls.ItemColor(0), 0);
    // One model: no compare box after the roll-up.
    w->cmdBOM_Click();
    EXPECT_GT(w->LV.count(), 0);
    EXPECT_TRUE(w->chkCompare->isHidden());
}

TEST_F(BomViewTest, TwelveModelsShowTenColumnsAndScroll)
{
    // The leading blanks are part of the layout: model i has its ID at index 8 + i and its head at
    // 6 + i, which is also its column number.
    Ses().ModelSel.IDs = QVector<qint64>(8, 0);
    Ses().ModelSel.Heads = QStringList(6, QString());
    for (int i = 0; i < 12; ++i) {
        // One repeated ID is enough, as this test checks columns and paging and does not roll up
        // quantities.
        Ses().ModelSel.IDs.push_back(70);
        Ses().ModelSel.Heads.push_back(QStringLiteral("-%1").arg(i));
    }
    Ses().ModelSel.DiffBases = false;
    frmSpc* w = frmSpc::Instance();
    w->SetSpcMode(61);
    w->ShowBomSetup();
    EXPECT_EQ(w->ModelCount, 12);
    // Twelve models less the ten shown at once leave positions 0 to 2. At position 0 columns 6 to
    // 15 are open and 16 is the first closed one.
    EXPECT_EQ(w->ScrollMax, 2);
    EXPECT_FALSE(w->PicSB->isHidden());
    EXPECT_EQ(mFlatSB::GetScrollMax(w->PicSB, mFlatSB::SB_HORZ), 2);
    EXPECT_EQ(w->LV.columnWidth(15), 30);
    EXPECT_EQ(w->LV.columnWidth(16), 0);
    EXPECT_EQ(w->LastQtyCol, 17);

    QWidget* sb = w->PicSB;
    int pos = 2;
    w->FlatSB_Event(0, sb, 1, pos);
    // Position 2 closes the two leftmost model columns, 6 and 7, and opens 8 to 17.
    EXPECT_EQ(w->LV.columnWidth(7), 0);
    EXPECT_EQ(w->LV.columnWidth(8), 30);
    EXPECT_EQ(w->LV.columnWidth(17), 30);
}

TEST_F(BomViewTest, DocumentsViewGroupsByKind)
{
    OpenBom(); // the documents view follows a bill of material in the same window
    const SpcCtx ctx = Loaded(12, "АБВГ.1-02");
    auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(62, nullptr, &ctx));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), Q(" Документы АБВГ.1  Блок [основной]"));
    // The captions are component IDs, with "0" for the blank row between groups. Unlike the bill
    // of material, this list does not begin with a blank row.
    EXPECT_EQ(Captions(), (QStringList{Q("40"), Q("0"), Q("20"), Q("21"), Q("50"), Q("0"), Q("30"), Q("31")}));
    EXPECT_EQ(Row(0, 8), (QStringList{Q("40"), Q("0"), Q("Документация"), Q("Сборочный чертеж"), Q("АБВГ.1СБ"),
                                      Q("Сборочный чертеж"), Q("x"), "", ""}));
    // Columns 6 to 8 stand for the executions 10, 11 and 12, and "x" marks those that hold the
    // item: here the second and third.
    EXPECT_EQ(Row(Find(Q("31"))).mid(6, 3), (QStringList{"", Q("x"), Q("x")}));
    EXPECT_EQ(w->LV.CurrDataType(), 61);
    EXPECT_TRUE(w->LVcls.hWnd_Parent()->isHidden());
    EXPECT_TRUE(w->cmdBOM->isHidden());
    EXPECT_TRUE(w->chkCompare->isHidden());
    EXPECT_FALSE(w->LV.hWnd()->isHidden());
    // With the class list hidden, the item list has to take over the full width of the window.
    EXPECT_EQ(w->LV.hWnd_Parent()->width(), w->width());
    EXPECT_EQ(w->LV.columnWidth(6), 30);
    EXPECT_EQ(panel10.back(), std::make_pair(Q("BOM"), true));
}

} // namespace
