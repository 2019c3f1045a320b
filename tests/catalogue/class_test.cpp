// The classes window.

#include "CatFixture.h"
#include "common/ExchangeCount.h"
#include "common/QueryPlan.h"

#include "catalogue/frmRefBookClass.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"

// Drives the classes window over the fixture's database and compares what its list shows with what
// the class tables hold. A status-bar panel click picks the component type, a row is found by its
// class name, and an edit goes through the window's own start, set-text and end calls in that
// order. Other users are imitated by statements run straight on the database while the list still
// shows the old rows. Boxes the window is expected to raise are queued before the call that raises
// them.
class ClassTest : public CatFixture {
protected:
    void TearDown() override
    {
        // The window has to go before the fixture is torn down, so that it is destroyed while what
        // the fixture set up still exists. Deleting a null pointer does nothing, so no check is
        // needed for a test that left no window.
        delete frmRefBookClass::Loaded();
        CatFixture::TearDown();
    }
    frmRefBookClass* OpenClass(int Panel)
    {
        // Panels 2 and 3 both list classes of ClassDSI, 4 those of ClassPKIK and 6 those of
        // ClassMaterial; 7 picks no type at all.
        frmRefBookClass* w = frmRefBookClass::Instance();
        w->StBarLV_PanelClick(Panel);
        return w;
    }
    static int RowOfClass(frmRefBookClass* w, const QString& name)
    {
        // ItemText takes the column first and the row second, while SubItemForeColor and
        // SubItemIconIndex take the row first. The result is the first exact match or -1, so check
        // it before using it as a row.
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemText(2, r) == name)
                return r;
        return -1;
    }
    static void EditClass(frmRefBookClass* w, int Row, int Col, const QString& Text)
    {
        w->StartLVCedit(Row, Col);
        w->SetEditorText(Text);
        // False ends the edit and saves it. The result of StartLVCedit is not looked at here, so a
        // refused edit shows up only in the checks that follow.
        w->EndLVCedit(false);
    }
};

TEST_F(ClassTest, GroupRowsOnlyForAdministratorsAndSystemClassesNeverEditable)
{
    frmRefBookClass* w = OpenClass(2);
    EXPECT_GE(RowOfClass(w, Q("Сборка")), 0);
    const int kit = RowOfClass(w, Q("_Kit"));
    ASSERT_GE(kit, 0);
    EXPECT_EQ(w->LV.SubItemForeColor(kit, 2), RGB(63, 65, 64));
    EXPECT_EQ(w->LV.SubItemForeColor(RowOfClass(w, Q("Блоки")), 2), RGB(7, 164, 37));
    delete w;

    // The rights change while no window is open, so the second window is filled wholly under the
    // new value. The row "Сборка" is then gone while the ordinary class "Блоки" stays.
    Ses().UserRights = 0x5749;
    w = OpenClass(2);
    EXPECT_EQ(RowOfClass(w, Q("Сборка")), -1);
    EXPECT_GE(RowOfClass(w, Q("Блоки")), 0);
    EXPECT_EQ(w->windowTitle(), Q("  Классы"));
}

TEST_F(ClassTest, NewPurchasedClassWaitsForGroupAndClass)
{
    frmRefBookClass* w = OpenClass(4);
    w->NewRecord();
    int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 1), 23);
    EditClass(w, r, 3, Q("описание"));
    EditClass(w, r, 2, Q("Шайбы"));
    // Description and class are filled but the group is not, so nothing may be in the table yet.
    // The group, typed last, completes the row, and the description typed first has to arrive with
    // the same insert.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ClassPKIK WHERE clName = 'Шайбы'")), 0);
    EditClass(w, r, 1, Q("Крепеж"));
    EXPECT_EQ(w->LV.ItemColor(r), 0);
    EXPECT_EQ(value(Q("SELECT clDescript FROM ClassPKIK WHERE clName = 'Шайбы'")).toString(), Q("описание"));

    // With a group picked in the filter only the class is needed.
    w->cbFilter->setCurrentIndex(w->cbFilter->findText(Q("Крепеж")));
    w->cbFilter_Click();
    w->NewRecord();
    // The filter's handler ran in between and a new row was added, so the row number is taken
    // again. The group cell already holds "Крепеж" from the filter, and one edit of column 2 is
    // enough to store the class.
    r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemText(1, r), Q("Крепеж"));
    EditClass(w, r, 2, Q("Шпильки"));
    EXPECT_EQ(value(Q("SELECT clGroup FROM ClassPKIK WHERE clName = 'Шпильки'")).toString(), Q("Крепеж"));
}

TEST_F(ClassTest, DuplicateNamesAndGroupEqualToClassAreRefused)
{
    ScriptedUi user;
    frmRefBookClass* w = OpenClass(3);
    const int r = RowOfClass(w, Q("Корпуса"));
    // The answer is queued first because the box opens inside EndLVCedit. "Блоки" is listed under
    // panel 2 and the edited row under panel 3, so the name has to be unique over the table and
    // not just within the list on screen.
    user.answerMsg(ui::vbOK, Q("Класс Блоки уже имеется в базе!")); // a class of another ClassDSI group
    EditClass(w, r, 2, Q("Блоки"));
    EXPECT_EQ(w->LV.ItemText(2, r), Q("Корпуса"));
    delete w;

    Ses().UserRights = 0x5749;
    w = OpenClass(4);
    const int s = RowOfClass(w, Q("Винты"));
    user.answerMsg(ui::vbOK, Q("Группа и класс не могут совпадать"));
    EditClass(w, s, 1, Q("Винты"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(value(Q("SELECT clGroup FROM ClassPKIK WHERE clName = 'Винты'")).toString(), Q("Крепеж"));
}

TEST_F(ClassTest, RenameRereadsTheClassAndRefusesAStaleRow)
{
    ScriptedUi user;
    frmRefBookClass* w = OpenClass(4);
    const int r = RowOfClass(w, Q("Гайки"));
    EditClass(w, r, 2, Q("Гайки шестигранные"));
    // Read by ID and not by name, which proves that the stored row itself was renamed and no
    // second one was added.
    EXPECT_EQ(value(Q("SELECT clName FROM ClassPKIK WHERE ID = ?"), {nuts}).toString(), Q("Гайки шестигранные"));

    const int s = RowOfClass(w, Q("Винты"));
    // Written past the window after its row was found, so the list still says "Винты". The edit
    // that follows touches only the description, yet it is refused because the name of the row no
    // longer matches.
    db->exec(Q("UPDATE ClassPKIK SET clName = 'Винты (чужое)' WHERE ID = ?"), {screws});
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в окнах Редактора."));
    EditClass(w, s, 3, Q("новое"));
    EXPECT_TRUE(dao::IsNull(value(Q("SELECT clDescript FROM ClassPKIK WHERE ID = ?"), {screws})));
    // A refused edit must not leave its transaction open, or later writes would fall into it.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(ClassTest, DeleteRefusesAUsedClassAndDeletesAnUnusedOne)
{
    ScriptedUi user;
    frmRefBookClass* w = OpenClass(4);
    w->LV.SetSelectedItem(RowOfClass(w, Q("Винты")), true);
    user.answerMsg(ui::vbOK, Q("Класс используется и не может быть удален!"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ClassPKIK WHERE ID = ?"), {screws}), 1);

    const qint64 spare = cls("ClassPKIK", "Крепеж", "Заклепки");
    // cls writes straight to the table, so the list has to be refilled before the new class can be
    // found in it. The old selection is cleared next, to leave "Заклепки" as the one row to
    // delete.
    w->FillLV();
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(RowOfClass(w, Q("Заклепки")), true);
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ClassPKIK WHERE ID = ?"), {spare}), 0);
    EXPECT_EQ(RowOfClass(w, Q("Заклепки")), -1);
}

// Whether a class is used is one statement that stops at the first item of the class the items'
// statement selects (an item whose unit is not in the units' table is none, as before), not a read of
// all its items.
TEST_F(ClassTest, WhetherAClassIsUsedStopsAtItsFirstItem)
{
    // "Прутки" does get a row in Material, number 122, but its unit "шт-нет" is unknown. The case
    // for panel 6 therefore expects false for it and true for "Материал". "Заклепки" is the
    // plainer case, a class with no item at all.
    const qint64 bars = cls("ClassMaterial", "Материал", "Прутки");
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (122, ?, 'Пруток 8', 'П8', 'шт-нет')"),
             {bars});
    cls("ClassPKIK", "Крепеж", "Заклепки");
    struct Case {
        int panel;
        const char* name;
        bool used;
    } const cases[] = {{2, "Блоки", true},   {3, "Корпуса", true},   {3, "Деталь", true},  {2, "Сборка", false},
                       {4, "Винты", true},   {4, "Заклепки", false}, {6, "Материал", true}, {6, "Прутки", false},
                       {5, "Резисторы", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " panel " + std::to_string(k.panel));
        frmRefBookClass* w = OpenClass(k.panel);
        w->IsClassUsed(Q(k.name)); // the first reads the tables' definitions
        ExchangeCount n(Db());
        EXPECT_EQ(w->IsClassUsed(Q(k.name)), k.used);
        EXPECT_EQ(n.stop(), 1);
        sqlite3* h = Db().handle();
        if (!h)
            continue; // a server keeps its own plans
        EXPECT_LE(RowsOnFile(h, [&] { w->IsClassUsed(Q(k.name)); }), 1);
        // from the class's name to its items, whatever the joins of the items' statement
        for (const QString& sql : StepsOnFile(h, [&] { w->IsClassUsed(Q(k.name)); }))
            for (const PlanStep& step : PlanOnFile(h, sql))
                if (!step.table.isEmpty() && step.text != Q("SCAN CONSTANT ROW")) {
                    // SQLite says SEARCH when it goes to rows through an index or the row key, and
                    // SCAN when it walks a table. A single walked table in any step fails the
                    // case, even if the answer was right.
                    EXPECT_EQ(step.verb, Q("SEARCH")) << step.text.toStdString() << "\n" << sql.toStdString();
                }
    }
}

TEST_F(ClassTest, PanelSevenNamesNoTypeAndRefillsNothing)
{
    frmRefBookClass* w = OpenClass(4);
    w->StBarLV_PanelClick(7);
    EXPECT_EQ(w->windowTitle(), Q("  Классы  (Тип компонента не выбран)"));
    EXPECT_EQ(w->LV.count(), 0);
    // With no type picked there is no table to read from or add to, so both the R key and a new
    // record must leave the list empty.
    w->LV_KeyDown(Qt::Key_R, 0);
    w->NewRecord();
    EXPECT_EQ(w->LV.count(), 0);
}

TEST_F(ClassTest, PastedCopyIsWrittenOnlyUnderANewName)
{
    frmRefBookClass* w = OpenClass(4);
    const int src = RowOfClass(w, Q("Винты"));
    w->LV.SetSelectedItem(src, true);
    w->LV_DragBegin(src, 2, 1);
    EXPECT_TRUE(Ses().RefBookDrag);
    w->LV_NewCell(-1, -1, false, -1);
    w->LV_PasteComp();
    const int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemIconIndex(r), 22);
    // The source's own name is already taken, so the copy stays an unsaved row in the new-row
    // colour. The next name is free, and the row is stored with the group it brought from "Винты".
    EditClass(w, r, 2, Q("Винты"));
    EXPECT_EQ(w->LV.ItemColor(r), Ses().Colors.NewRowMark);
    EditClass(w, r, 2, Q("Винты самонарезающие"));
    EXPECT_EQ(value(Q("SELECT clGroup FROM ClassPKIK WHERE clName = 'Винты самонарезающие'")).toString(), Q("Крепеж"));
}

TEST_F(ClassTest, NewMaterialClassUnderTheStarFilterAsksForItsGroup)
{
    frmRefBookClass* w = OpenClass(6);
    w->cbFilter->setCurrentIndex(0); // "*"
    w->cbFilter_Click();
    w->NewRecord();
    const int r = w->LV.count() - 1;
    // The star names no group, so unlike under a filter set to "Крепеж" the cell starts empty and
    // carries icon 23. Class and group are both needed then, and the insert waits for the second
    // of them.
    EXPECT_TRUE(w->LV.ItemText(1, r).isEmpty());
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 1), 23);
    EditClass(w, r, 2, Q("Пластики"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ClassMaterial WHERE clName = 'Пластики'")), 0) << "no group yet";
    EditClass(w, r, 1, Q("Неметаллы"));
    EXPECT_EQ(value(Q("SELECT clGroup FROM ClassMaterial WHERE clName = 'Пластики'")).toString(), Q("Неметаллы"));
}

TEST_F(ClassTest, SystemClassesAreNeverDeleted)
{
    ScriptedUi user;
    frmRefBookClass* w = OpenClass(2);
    const int kit = RowOfClass(w, Q("_Kit"));
    ASSERT_GE(kit, 0);
    w->LV.SetSelectedItem(kit, true);
    // "_Kit" is refused with the same box as a class in use, even under the rights that show the
    // group rows.
    user.answerMsg(ui::vbOK, Q("Класс используется и не может быть удален!"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ClassDSI WHERE clName = '_Kit'")), 1);
}

TEST_F(ClassTest, RightClickOpensTheSharedListMenu)
{
    cListView* shown = nullptr;
    // The services are shared by the whole program, and the lambda put in below holds a reference
    // to a local variable. The saved copy must be back before the test returns; the checks are
    // EXPECT, which carry on after a failure, so the last line is reached.
    const Services saved = Svc();
    Svc().PopupListMenu = [&](cListView& lv) { shown = &lv; };
    frmRefBookClass* w = OpenClass(2);
    const int r = RowOfClass(w, Q("Блоки"));
    emit w->LV.Click(r, 2, 2);
    EXPECT_EQ(shown, &w->LV);
    EXPECT_EQ(Ctl().CellText, Q("Блоки"));
    Svc() = saved;
}
