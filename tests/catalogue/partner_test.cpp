// The manufacturers and suppliers windows, and the duplicate-key answer of the engine in all
// catalogue windows.

#include "CatFixture.h"

#include "catalogue/frmRefBookClass.h"
#include "catalogue/frmRefBookPartner.h"

// Adds partners to the catalogue fixture and closes their windows after each test. Manufacturer
// 901 and supplier 950 are used by one D28M row, while 900 is used by none, so both outcomes of a
// deletion can be tested.
class PartnerTest : public CatFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the inserts need its database.
        CatFixture::SetUp();
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Bossard'), (901, 'Würth')"));
        db->exec(Q("INSERT INTO Suppliers (ID, SuppName, Tel) VALUES (950, 'Элитан', '123')"));
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, ExtIDlink) "
                   "VALUES (300, 120, 901, 'x', 950, '<>', ?, '', '', '<>')"), {Ses().SysStatID});
    }
    void TearDown() override
    {
        // The windows go before the base tear-down; the order is the reverse of the set-up.
        delete frmRefBookMnf::Loaded();
        delete frmRefBookSupp::Loaded();
        delete frmRefBookClass::Loaded();
        CatFixture::TearDown();
    }
    static QStringList Column2(cListView& lv)
    {
        QStringList out;
        for (int r = 0; r < lv.count(); ++r)
            out << lv.ItemText(1, r);
        return out;
    }
    // Gives the first row with this name in column 1, or -1 when there is none.
    static int RowOfName(cListView& lv, const QString& name)
    {
        for (int r = 0; r < lv.count(); ++r)
            if (lv.ItemText(1, r) == name)
                return r;
        return -1;
    }
    // Another client's row that appears when this one writes: the engine answers with 3022.
    void RaceOn(const char* table, const char* column, const char* value)
    {
        const QString t = QLatin1String(table), c = QLatin1String(column), v = Q(value);
        // The first statement is for SQLite, the second for PostgreSQL, which needs a function for
        // its trigger. The given value must already exist in a unique column: any update of the
        // table then inserts it again and fails, even if the updated row's own text is free. The
        // value is pasted between quotes, so it must contain none.
        db->execNative(QStringLiteral("CREATE TRIGGER race_%1 AFTER UPDATE ON %1 BEGIN INSERT INTO %1 (%2) VALUES ('%3'); END;")
                           .arg(t, c, v),
                       QStringLiteral("CREATE FUNCTION race_%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                      "INSERT INTO %1 (%2) VALUES ('%3'); RETURN NULL; END $$; "
                                      "CREATE TRIGGER race_%1 AFTER UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION race_%1();")
                           .arg(t, c, v));
    }
};

// A new row lives only in the list, with caption 0, until it gets an acceptable name. Other cells
// typed before that are kept and written together with it.
TEST_F(PartnerTest, SystemRowsAreNotListedAndTheirNamesAreRefused)
{
    ScriptedUi user;
    frmRefBookMnf* w = frmRefBookMnf::Instance();
    EXPECT_EQ(Column2(w->LV), (QStringList{Q("Bossard"), Q("Würth")}));
    EXPECT_EQ(w->windowTitle(), Q("  Производители "));
    w->NewRecord();
    // NewRecord puts its row at the end of the list.
    const int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 1), 23);
    w->StartLVCedit(r, 2);
    w->SetEditorText(Q("описание"));
    w->EndLVCedit(false);
    // <noname> is missing from the list above but is still refused as an existing name.
    user.answerMsg(ui::vbOK, Q("Производитель <noname> уже имеется в базе!"));
    w->StartLVCedit(r, 1);
    w->SetEditorText(Q("<noname>"));
    w->EndLVCedit(false);
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    w->StartLVCedit(r, 1);
    w->SetEditorText(Q("Hirose"));
    w->EndLVCedit(false);
    EXPECT_EQ(value(Q("SELECT Descript FROM Mnf WHERE MnfName = 'Hirose'")).toString(), Q("описание"));
    // The caption changes from 0 to the ID of the stored row.
    EXPECT_NE(w->LV.ItemCaption(r), Q("0"));
}

// The only use of 901 is a D28M row for material 120, and that is enough to refuse the deletion.
TEST_F(PartnerTest, DeleteRefusesAPartnerUsedOnlyByMaterialRows)
{
    ScriptedUi user;
    frmRefBookMnf* w = frmRefBookMnf::Instance();
    w->LV.SetSelectedItem(RowOfName(w->LV, Q("Würth")), true);
    user.answerMsg(ui::vbOK, Q("Производитель используется в таблице замен, и не может быть удален!"));
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM Mnf WHERE ID = 901")), 1);
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(RowOfName(w->LV, Q("Bossard")), true);
    // No answer is scripted for this one: an unused manufacturer is deleted and its row leaves the
    // table.
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM Mnf WHERE ID = 900")), 0);

    frmRefBookSupp* s = frmRefBookSupp::Instance();
    s->LV.SetSelectedItem(RowOfName(s->LV, Q("Элитан")), true);
    user.answerMsg(ui::vbOK, Q("Поставщик используется в таблице замен, и не может быть удален!"));
    s->DeleteItem();
}

// Text is trimmed before it is compared, so "  " counts as empty and " 123 " equals the stored
// 123. Both edits end without a write or a message.
TEST_F(PartnerTest, StaleRowAndEmptyOrSameTextWriteNothing)
{
    ScriptedUi user;
    frmRefBookSupp* s = frmRefBookSupp::Instance();
    const int r = RowOfName(s->LV, Q("Элитан"));
    s->StartLVCedit(r, 2);
    s->SetEditorText(Q("  "));
    s->EndLVCedit(false);
    s->StartLVCedit(r, 2);
    s->SetEditorText(Q(" 123 "));
    s->EndLVCedit(false);
    EXPECT_TRUE(user.boxes().empty());

    // The row changes in the database while the window still shows the old name. Editing its
    // address must then be refused, even though another field is the one that differs.
    db->exec(Q("UPDATE Suppliers SET SuppName = 'Элитан-2' WHERE ID = 950"));
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в окнах Редактора."));
    s->StartLVCedit(r, 3);
    s->SetEditorText(Q("Москва"));
    s->EndLVCedit(false);
    EXPECT_TRUE(dao::IsNull(value(Q("SELECT Addr FROM Suppliers WHERE ID = 950"))));
    // The refused write must not leave a transaction open.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(PartnerTest, ReadOnlyUserGetsGreyCellsAndNoCommands)
{
    Ses().UserRights = 0x24; // the chief: no bit of the manufacturers
    frmRefBookMnf* w = frmRefBookMnf::Instance();
    EXPECT_EQ(w->windowTitle(), Q("  Производители (просмотр)"));
    EXPECT_EQ(w->LV.SubItemForeColor(0, 1), RGB(63, 65, 64));
    // Neither Ctrl+N nor Delete may change the number of rows for this user, so one count before
    // both keys is enough.
    const int n = w->LV.count();
    w->LV_KeyDown(Qt::Key_N, 2);
    w->LV.SetSelectedItem(0, true);
    w->LV_KeyDown(0x2E, 0); // Delete
    EXPECT_EQ(w->LV.count(), n);
}

// Wuerth is not in the table, so a look-up before the write finds no duplicate. The trigger then
// inserts Bossard a second time and the engine refuses the update. The message must name the text
// the user typed, and the row keeps its old name.
TEST_F(PartnerTest, DuplicateKeyFromTheEngineGetsTheWindowsMessage)
{
    ScriptedUi user;
    RaceOn("Mnf", "MnfName", "Bossard");
    frmRefBookMnf* w = frmRefBookMnf::Instance();
    const int r = RowOfName(w->LV, Q("Würth"));
    user.answerMsg(ui::vbOK, Q("Производитель Wuerth уже имеется в базе!"));
    w->StartLVCedit(r, 1);
    w->SetEditorText(Q("Wuerth"));
    w->EndLVCedit(false);
    EXPECT_EQ(value(Q("SELECT MnfName FROM Mnf WHERE ID = 901")).toString(), Q("Würth"));
}

TEST_F(PartnerTest, DuplicateKeyFromTheEngineInTheComponentsAndClassesWindows)
{
    ScriptedUi user;
    RaceOn("PKIK", "PartNumb", "Винт М3");
    frmRefBookComp* w = Open(4);
    const int r = RowOf(w, Q("Гайка М3"));
    user.answerMsg(ui::vbOK, Q("PartNumber Гайка М3 DIN934 уже имеется в базе!"));
    Edit(w, r, 4, Q("Гайка М3 DIN934"));
    EXPECT_EQ(user.last().title, Q("frmRefBookComp:EndLVCedit"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM PKIK WHERE ID = 101")).toString(), Q("Гайка М3"));
    // The journal row must not outlive the failed renumbering.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM LogItem")), 0);

    // The same collision for classes: the name Гайки DIN is free, but the trigger repeats Винты.
    RaceOn("ClassPKIK", "clName", "Винты");
    frmRefBookClass* c = frmRefBookClass::Instance();
    c->StBarLV_PanelClick(4);
    int row = -1;
    for (int i = 0; i < c->LV.count(); ++i)
        if (c->LV.ItemText(2, i) == Q("Гайки"))
            row = i;
    // If the class was not found, row is still -1 and there is nothing to edit.
    ASSERT_GE(row, 0);
    user.answerMsg(ui::vbOK, Q("Класс Гайки DIN уже имеется в базе!"));
    c->StartLVCedit(row, 2);
    c->SetEditorText(Q("Гайки DIN"));
    c->EndLVCedit(false);
}
