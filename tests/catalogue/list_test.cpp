// Tabs, layouts, filters and the fill of the components window.

#include "CatFixture.h"

#include <QHeaderView>

using ListTest = CatFixture;

// Opened with true, the window keeps the filter of a first visit, a single class, instead of
// listing the whole group as in the other tests.
TEST_F(ListTest, FirstVisitOfPartsListsOneClassInLayoutOneAndSkipsDashRows)
{
    frmRefBookComp* w = Open(3, true);
    // CompType and the View index run one below the panel number: panel 3 is type 2, and panel 4
    // is type 3.
    EXPECT_EQ(w->CompType(), 2);
    EXPECT_EQ(w->Layout(), 1);
    EXPECT_EQ(w->width(), 740);
    const QString firstClass = w->cbFilter[3]->itemText(1);
    EXPECT_EQ(w->View(2).ClassText, firstClass);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(w->LV.count(), 0);
    for (const QString& c : Column(w, 3))
        EXPECT_EQ(c, firstClass);
    EXPECT_FALSE(Column(w, 4).contains(Q("-")));
    EXPECT_EQ(w->LV.CurrDataType(), 53);
    EXPECT_EQ(w->LV.CurrSpcID(), 2);
}

TEST_F(ListTest, StarClassListsTheWholeGroupAndPatternAppliesOnEnterOnly)
{
    frmRefBookComp* w = Open(3);
    EXPECT_EQ(Column(w, 4), (QStringList{Q("ДЕТ.100"), Q("ДЕТ.101"), Q("ДЕТ.102")}));

    // The brackets are a set of characters: [01] accepts ДЕТ.100 and ДЕТ.101 and leaves out
    // ДЕТ.102.
    w->cbFilter[4]->setEditText(Q("ДЕТ.10[01]"));
    w->cbFilter_Change(4);
    EXPECT_EQ(w->LV.count(), 3) << "typing alone refills nothing";
    // Enter is what refills the list, and it also stores the pattern in the tab's View.
    w->cbFilter_Enter(4);
    EXPECT_EQ(Column(w, 4), (QStringList{Q("ДЕТ.100"), Q("ДЕТ.101")}));
    EXPECT_EQ(w->View(2).PNText, Q("ДЕТ.10[01]"));
}

// Parts and assemblies share layout 1, so a column width set on one tab must still hold on the
// other.
TEST_F(ListTest, AssembliesKeepLayoutAndWidthsAfterParts)
{
    frmRefBookComp* w = Open(3);
    // With two arguments columnWidth sets the width, with one it reads it.
    w->LV.columnWidth(5, 200); // a dragged divider
    w->StBarLV_PanelClick(2);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    EXPECT_EQ(w->Layout(), 1);
    EXPECT_EQ(w->width(), 740);
    EXPECT_EQ(w->LV.columnWidth(5), 200);
    // Signature icons on the part-number cells of assemblies.
    const int r = RowOf(w, Q("АБВГ.001"));
    ASSERT_GE(r, 0);
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 4), 2);
}

// A tab of another layout gives the window the width of its columns, until the user sets one: his
// width stays at every tab after.
TEST_F(ListTest, LayoutsGiveTheirWidthUntilTheUserSetsOne)
{
    frmRefBookComp* w = Open(3);
    EXPECT_EQ(w->width(), 740);
    w->StBarLV_PanelClick(1);
    ASSERT_EQ(w->Layout(), 0);
    // The documents' width is only compared with 740, so the test does not depend on its exact
    // value.
    const int documents = w->width();
    EXPECT_NE(documents, 740);
    w->StBarLV_PanelClick(3);
    EXPECT_EQ(w->width(), 740);

    w->resize(800, w->height()); // the user's
    // The round passes through layout 0 on panel 1 and ends on layout 1, so a tab that imposed its
    // own column width again would show up.
    for (int panel : {1, 5, 6, 2, 3}) {
        w->StBarLV_PanelClick(panel);
        EXPECT_EQ(w->width(), 800) << "tab " << panel;
    }
}

// Leaving a tab refills the list for another type, so the selection has to be found again on
// return. The row is looked up anew instead of reusing r.
TEST_F(ListTest, SelectedRowComesBackWithItsTab)
{
    frmRefBookComp* w = Open(2);
    const int r = RowOf(w, Q("АБВГ.002"));
    ASSERT_GE(r, 0);
    // Row 0 is deselected first, so that the row of АБВГ.002 is the only one to remember.
    w->LV.SetSelectedItem(0, false);
    w->LV.SetSelectedItem(r, true);
    w->StBarLV_PanelClick(4);
    w->StBarLV_PanelClick(2); // the class filter "*" is remembered with the tab
    EXPECT_EQ(w->LV.GetSelectedItem(), RowOf(w, Q("АБВГ.002")));
}

// Picking a group sets the class back to "*". If Винты stayed in force, the Крепеж group would
// show the screw and still hide the nut.
TEST_F(ListTest, GroupPickResetsClassOnPurchasedTab)
{
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setEditText(Q("Винты"));
    w->cbFilter_Enter(3);
    EXPECT_EQ(Column(w, 4), QStringList{Q("Винт М3")});
    const int g = w->cbFilter[2]->findText(Q("Крепеж"));
    // findText gives -1 when the text is absent, and index 0 would not be a named group, so only a
    // positive index will do.
    ASSERT_GT(g, 0);
    w->cbFilter[2]->setCurrentIndex(g);
    w->cbFilter_Click(2);
    EXPECT_EQ(w->View(3).ClassText, Q("*"));
    EXPECT_EQ(Column(w, 4), (QStringList{Q("Винт М3"), Q("Гайка М3")}));
    EXPECT_EQ(w->CurrGroup(), Q("Крепеж"));
    // The group cell of a stored purchased component is read-only.
    EXPECT_EQ(w->LV.SubItemForeColor(0, 2), RGB(63, 65, 64));
    EXPECT_EQ(w->LV.SubItemForeColor(0, 4), RGB(7, 164, 37));
}

TEST_F(ListTest, MaterialWithUnknownUnitIsNotListed)
{
    frmRefBookComp* w = Open(6);
    // The comparison is with the complete column, so any further material in the list fails the
    // test.
    EXPECT_EQ(Column(w, 4), QStringList{Q("Лист 2")});
    EXPECT_EQ(w->LV.ItemText(6, 0), Q("кг"));
}

// Rights are judged for each tab, not for the window: with 0x80 the parts are read-only, while
// panel 5 of the same window can be edited and its title loses the "(просмотр)".
TEST_F(ListTest, UserWithoutTheRightsBitSeesAReadOnlyTab)
{
    Ses().UserRights = 0x80; // electronics designer: PKIR only
    frmRefBookComp* w = Open(3);
    EXPECT_EQ(w->windowTitle(), Q("  Детали (просмотр)"));
    EXPECT_FALSE(w->EditRight());
    ASSERT_GT(w->LV.count(), 0);
    for (int c = 2; c <= 8; ++c)
        EXPECT_EQ(w->LV.SubItemForeColor(0, c), RGB(63, 65, 64)) << c;
    EXPECT_TRUE(w->HintText().isEmpty());
    w->StBarLV_PanelClick(5);
    EXPECT_TRUE(w->EditRight());
    EXPECT_EQ(w->windowTitle(), Q("  ПКИ радиста "));
}

TEST_F(ListTest, MaterialColumnsOnlyForTechnologists)
{
    struct Case { int rights; bool shown; };
    // -1 has every bit set. 0x4500 and 0x24 have no bit in common, so the second and third cases
    // show that column 9 depends on particular bits and not on having some rights.
    for (Case c : {Case{-1, true}, Case{0x4500, true}, Case{0x24, false}}) {
        Ses().UserRights = c.rights;
        frmRefBookComp* w = Open(6);
        EXPECT_EQ(w->LayoutRec(3).Width[9] > 0, c.shown) << c.rights;
        // Hiding is more than a zero width: the column is locked as well.
        EXPECT_EQ(w->LayoutRec(3).Locked[9], !c.shown) << c.rights;
        // The window is deleted so that the next case opens one under its own rights.
        delete w;
    }
}

// Pasted into the SQL, this text would close the quote and add a condition true for every row, and
// the list would be full. Bound as a parameter, it is a pattern that matches nothing.
TEST_F(ListTest, FilterValuesAreBoundNotPasted)
{
    frmRefBookComp* w = Open(4);
    w->cbFilter[4]->setEditText(Q("x' OR '1'='1"));
    w->cbFilter_Enter(4);
    EXPECT_EQ(w->LV.count(), 0);
    QVariantList params;
    // GetListSQL returns the statement and fills params with the values to bind, so both halves
    // can be checked.
    const QString sql = w->GetListSQL(params);
    EXPECT_FALSE(sql.contains(Q("OR '1'")));
    EXPECT_TRUE(params.contains(Q("x' OR '1'='1")));
}

// Closing only hides the window: Loaded() still returns the same object, its tab is kept, and it
// stays in its slot of FormHwnd.
TEST_F(ListTest, ClosingHidesAndKeepsState)
{
    frmRefBookComp* w = Open(4);
    w->show();
    bool hidden = false;
    QObject::connect(w, &frmRefBookComp::Hidden, [&] { hidden = true; });
    w->close();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(frmRefBookComp::Loaded(), w);
    EXPECT_EQ(w->CompType(), 3);
    EXPECT_EQ(Ctl().FormHwnd[1], w);
}

TEST_F(ListTest, InformationStripOffersAThumbnailOnlyForSavedRowsOfEditableTabs)
{
    frmRefBookComp* w = Open(2);
    w->LV_KeyDown(Qt::Key_I, 0);
    EXPECT_EQ(w->StripHeight(), 150);
    const int r = RowOf(w, Q("АБВГ.001"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(r, true);
    w->ShowInfo(r, true);
    // The key starts with the ID of the row; for 502 it is 502_1.
    EXPECT_EQ(w->ThumbKey(), Q("500_1"));
    // isHidden() asks about the button itself, so the answer does not depend on the window being
    // on screen.
    EXPECT_FALSE(w->cmdThumb->isHidden());
    EXPECT_TRUE(w->InfoText().contains(Q("АБВГ.001"))) << w->InfoText();

    // The strip is kept for the DSI tabs only and comes back with them.
    w->StBarLV_PanelClick(4);
    EXPECT_EQ(w->StripHeight(), 0);
    w->StBarLV_PanelClick(3);
    EXPECT_EQ(w->StripHeight(), 150);
    delete w;

    // With these rights the assemblies are read-only: the strip still opens, but the button must
    // stay hidden.
    Ses().UserRights = 0x80;
    w = Open(2);
    w->LV_KeyDown(Qt::Key_I, 0);
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(0, true);
    w->ShowInfo(0, true);
    EXPECT_TRUE(w->cmdThumb->isHidden());
}

TEST_F(ListTest, DividerDoubleClickSizesNoColumnAndADividerDragEndsAnEdit)
{
    frmRefBookComp* w = Open(3);
    QHeaderView* h = w->LV.HeaderhWnd();
    ASSERT_NE(h, nullptr);
    // The signal is emitted directly, in place of a real double click. A resize to contents would
    // bring the hidden ID column into view.
    emit h->sectionHandleDoubleClicked(0); // the hidden ID column
    EXPECT_EQ(w->LV.columnWidth(0), 0);
    emit h->sectionHandleDoubleClicked(5);
    EXPECT_EQ(w->LV.columnWidth(5), 120);

    // Must succeed, or the later check that no edit is open would pass without any edit having
    // been ended.
    ASSERT_TRUE(w->StartLVCedit(0, 5));
    w->SetEditorText(Q("Другое имя"));
    w->LV.columnWidth(8, 90); // the user drags a divider
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(w->LV.ItemText(5, 0), Q("Корпус")) << "the edit is thrown away";
}

// ShowInfo is not called here: changing the selection alone must refresh both the key and the
// text.
TEST_F(ListTest, InformationStripFollowsTheSelection)
{
    frmRefBookComp* w = Open(2);
    w->LV_KeyDown(Qt::Key_I, 0);
    const int a = RowOf(w, Q("АБВГ.001")), b = RowOf(w, Q("АБВГ.002"));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(a, true);
    EXPECT_EQ(w->ThumbKey(), Q("500_1"));
    // The first row is released before the second is selected, so the strip has one row to
    // describe.
    w->LV.SetSelectedItem(a, false);
    w->LV.SetSelectedItem(b, true);
    EXPECT_EQ(w->ThumbKey(), Q("502_1"));
    EXPECT_TRUE(w->InfoText().contains(Q("АБВГ.002"))) << w->InfoText();
}

// Every tab's rows, cell by cell with each cell's icon and colour: what each field gives stays as
// the window has always shown it (signatures, drawings, materials' columns, the read-only greys).
TEST_F(ListTest, EveryTabListsItsFieldsAsBefore)
{
    // These values fill cells that would otherwise be empty, and µ and ≤ show that text outside
    // ASCII reaches the list intact.
    db->exec(Q("UPDATE DSI SET Drawing = 'чертеж.pdf', Form = 'A4', Descript = 'µ ≤ 5' WHERE ID = 600"));
    // Each cell is text/icon/colour, cells are joined by |, and the row's own icon and colour
    // follow after #. Colours are RGB values with red in the low byte: RGB(7, 164, 37) is 7 +
    // 164*256 + 37*65536 = 2466823, and the read-only grey RGB(63, 65, 64) is 4211007. The first
    // entry is empty because the documents tab lists nothing; unused places are null and skipped
    // below.
    const char* const want[][8] = {
        {},
        {"500/100/2466823|1/-1/2466823|ivanov/-1/2466823|Блоки/-1/2466823|АБВГ.001/2/2466823|Блок питания/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|2/-1/2466823|/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823", "501/100/2466823|1/-1/2466823|ivanov/-1/2466823|Блоки/-1/2466823|АБВГ.001-01/0/2466823|Блок питания/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|0/-1/2466823|/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823", "502/100/2466823|1/-1/2466823|ivanov/-1/2466823|Блоки/-1/2466823|АБВГ.002/0/2466823|Блок управления/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|0/-1/2466823|/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823"},
        {"600/100/2466823|2/-1/2466823|ivanov/-1/2466823|Корпуса/-1/2466823|ДЕТ.100/5/2466823|Корпус/-1/2466823|A4/-1/2466823|/-1/2466823|µ ≤ 5/-1/2466823|0/-1/2466823|чертеж.pdf/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823", "601/100/2466823|2/-1/2466823|ivanov/-1/2466823|Платы/-1/2466823|ДЕТ.101/5/2466823|Плата/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|0/-1/2466823|/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823", "602/100/2466823|2/-1/2466823|ivanov/-1/2466823|Деталь/-1/2466823|ДЕТ.102/5/2466823|Шайба/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|0/-1/2466823|/-1/2466823|<>/-1/2466823|/-1/2466823#100#2466823"},
        {"100/100/2466823|3/-1/2466823|Крепеж/-1/4211007|Винты/-1/2466823|Винт М3/-1/2466823|В1/-1/2466823|1/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823#100#2466823", "101/100/2466823|3/-1/2466823|Крепеж/-1/4211007|Гайки/-1/2466823|Гайка М3/-1/2466823|Г1/-1/2466823|1/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823#100#2466823"},
        {"110/100/2466823|4/-1/2466823|Резисторы/-1/4211007|Резисторы/-1/2466823|R1k/-1/2466823|R1/-1/2466823|1/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823#100#2466823"},
        {"120/100/2466823|5/-1/2466823|Материал/-1/4211007|Материал/-1/2466823|Лист 2/-1/2466823|Л2/-1/2466823|кг/-1/2466823|/-1/2466823|/-1/2466823|/-1/2466823|/-1/4211007|/-1/2466823|/-1/2466823#100#2466823"},
    };
    for (int panel = 1; panel <= 6; ++panel) {
        frmRefBookComp* w = Open(panel);
        QStringList got;
        for (int r = 0; r < w->LV.count(); ++r) {
            QStringList cells;
            // Column 0 is the item's caption, not a subitem, so it is read by another call.
            for (int c = 0; c < w->LV.ColumnsCount(); ++c)
                cells << (c == 0 ? w->LV.ItemCaption(r) : w->LV.ItemText(c, r)) +
                             QStringLiteral("/%1/%2").arg(w->LV.SubItemIconIndex(r, c)).arg(w->LV.SubItemForeColor(r, c));
            got << cells.join(u'|') + QStringLiteral("#%1#%2").arg(w->LV.ItemIconIndex(r)).arg(w->LV.ItemForeColor(r));
        }
        QStringList expected;
        for (const char* row : want[panel - 1])
            if (row)
                expected << QString::fromUtf8(row);
        // Whole lists are compared, so a missing, additional or reordered row fails as well.
        EXPECT_EQ(got, expected) << "tab " << panel;
    }
}
