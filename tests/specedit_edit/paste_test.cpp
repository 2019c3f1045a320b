// Paste of components into specification lists and the copy of list rows.
#include "EditFixture.h"

namespace {

// Pastes components into a list and compares what the list shows with what the tables hold. A
// pasted row is often only pending, marked by icon 23 and not yet in the database, so the tests
// check both sides.
class PasteTest : public EditFixture {
protected:
    ComponentInfo comp(int type, qint64 id, const char* pn = "")
    {
        ComponentInfo c;
        c.ComponentType = type;
        c.ID = id;
        // From type 3 up the row ID is set along with the ID; assemblies and parts, types 1 and 2,
        // carry 0 there.
        c.RecID = type >= 3 ? id : 0;
        c.PartNumb = Q(pn);
        return c;
    }
    // Gives the one selected row, -1 if there is none and -2 if there are several. ASSERT_GE(row,
    // 0) in the tests thus also demands that the paste left exactly one row selected.
    int selectedRow(cListView& LV)
    {
        int found = -1;
        for (int i = 0; i < LV.count(); ++i)
            if (LV.ItemSelected(i)) {
                if (found >= 0)
                    return -2;
                found = i;
            }
        return found;
    }
};

TEST_F(PasteTest, SecondPasteOfAPendingComponentIsRefused)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    ComponentInfo k = comp(3, 200);
    mSpcEdit::PasteComponent(k, c, LV);
    const int row = selectedRow(LV);
    ASSERT_GE(row, 0);
    EXPECT_EQ(LV.ItemIconIndex(row), 23);
    EXPECT_EQ(LV.ItemText(13, row), Q("DIN912-M3"));
    // The icon on the amount cell marks what still has to be entered before the row can be saved;
    // the table has no line for it yet.
    EXPECT_EQ(LV.SubItemIconIndex(row, 8), 23);
    EXPECT_EQ(lines("SpcK", 13, 200), 0);

    user.answerMsg(ui::vbOK, Q("Компонент уже скопирован в спецификацию."));
    ComponentInfo again = comp(3, 200);
    // The database cannot reveal this duplicate, because the first paste wrote nothing. It has to
    // be found among the rows of the list.
    mSpcEdit::PasteComponent(again, c, LV);
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    EXPECT_EQ(user.last().title, Q("Винт М3х8"));
}

TEST_F(PasteTest, DuplicatesShownOrAddedElsewhereAreRefused)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    user.answerMsg(ui::vbOK, Q("Спецификация уже содержит копируемый компонент."));
    ComponentInfo k = comp(3, 200);
    mSpcEdit::PasteComponent(k, c, LV);

    SpcCtx c13 = Loaded(13, "АБВГ.10");
    cListView& LV13 = Filled(c13);
    // Written after the list was filled, so the list is still empty while the table has the part.
    // The paste must look in the database as well, and it adds no row when it finds the line
    // there.
    line("SpecDSI", 13, 31, "1");
    user.answerMsg(ui::vbOK, Q("Спецификация была изменена другим пользователем."));
    ComponentInfo p = comp(2, 31);
    mSpcEdit::PasteComponent(p, c13, LV13);
    EXPECT_EQ(LV13.count(), 0);
}

TEST_F(PasteTest, ElectronicsComponentAlreadyPresentShowsItsPosition)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    ComponentInfo r = comp(4, 201);
    mSpcEdit::PasteComponent(r, c, LV);
    const int row = selectedRow(LV);
    ASSERT_GE(row, 0);
    EXPECT_EQ(LV.ItemIconIndex(row), 23);
    // The component already has position 6 in this assembly, so the new row takes it over and the
    // position cell is not marked as open. Column 9 is the one still to be filled, with the amount
    // already at 1.
    EXPECT_EQ(LV.ItemText(4, row), Q("6"));
    EXPECT_NE(LV.SubItemIconIndex(row, 4), 23);
    EXPECT_EQ(LV.SubItemIconIndex(row, 9), 23);
    EXPECT_EQ(LV.ItemText(8, row), Q("1"));
}

TEST_F(PasteTest, SetIsWrittenAtOnceAndLotRuleRefuses)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    ComponentInfo set = comp(2, 50);
    mSpcEdit::PasteComponent(set, c, LV);
    // A set needs no input from the user: it goes in with position "0" and amount 1, and its row
    // therefore has no pending icon.
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 13 AND PartID = 50")).toString(), Q("0"));
    EXPECT_EQ(set.Amount.toInt(), 1);
    const int row = selectedRow(LV);
    ASSERT_GE(row, 0);
    EXPECT_NE(LV.ItemIconIndex(row), 23);

    // АБВГ.10 has no first-use row: a lot is refused before anything is written.
    user.answerMsg(ui::vbOK, Q("Лот может быть добавлен только в спецификацию верхнего уровня"));
    ComponentInfo lot = comp(1, 60);
    mSpcEdit::PasteComponent(lot, c, LV);
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(user.last().title, Q("OSL"));
    EXPECT_EQ(lines("SpecDSI", 13, 60), 0);
}

TEST_F(PasteTest, MissingComponentNamesNothing)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    user.answerMsg(ui::vbOK);
    ComponentInfo gone = comp(3, 999);
    mSpcEdit::PasteComponent(gone, c, LV);
    // The component was built with an empty part number, which leaves two spaces in the message
    // where the name would stand.
    EXPECT_EQ(user.last().text, Q("Компонент  не найден в базе"));
}

TEST_F(PasteTest, PurchasedComponentDroppedOnAKitAddsToIt)
{
    ScriptedUi user;
    SpcCtx c = Ctx(60, "KIT.1");
    c.Spc.IsKit = true;
    mSpcEdit::GetKitData(c);
    cListView& LV = List(true);
    LV.CurrDataType(1);
    ComponentInfo k = comp(3, 200);
    mSpcEdit::PasteComponent(k, c, LV);
    // The empty amount counts as one unit and is saved at once, so the list shows 1 without a
    // pending stage. This first line also brings the kit to level 1.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 60 AND PartID = 200")).toInt(), 1);
    ASSERT_EQ(LV.count(), 1);
    EXPECT_EQ(LV.ItemText(8, 0), Q("1"));
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 60")).toInt(), 1);
}

TEST_F(PasteTest, CopyListSkipsTheBackRowAndPastesTheRest)
{
    ScriptedUi user;
    SpcCtx src = Loaded(12, "АБВГ.1-02");
    cListView& LV = List(true);
    LV.CurrDataType(1);
    mSpcEdit::FillLVSpc(src, LV, 7, true, true, true);
    for (int i = 0; i < LV.count(); ++i)
        LV.ItemSelected(i, true);
    mSpcEdit::CopyLVSelection(LV, true);
    mSpcEdit::CopyListOn() = true;
    ASSERT_EQ(mSpcEdit::CopyList().size(), size_t(LV.count()));
    // The back row was selected with the rest and is copied as an entry with ID 0. The paste has
    // to pass over it, which is why the target ends up with two rows.
    EXPECT_EQ(mSpcEdit::CopyList().front().ID, 0);

    SpcCtx dst = Loaded(13, "АБВГ.10");
    cListView LV2;
    QWidget host;
    LV2.Create(&host, LVS_REPORT, 0, 0, 800, 400);
    // Columns 0 to 13 are needed, since a pasted row fills cells up to column 13.
    for (int col = 0; col < 14; ++col)
        LV2.AddColumn(col, QString::number(col), 60);
    LV2.CurrDataType(1);
    LV2.PossibleEdit(true); // as the main window sets it for an administrator
    mSpcEdit::PasteComponents(dst, LV2);
    EXPECT_EQ(LV2.count(), 2); // the two parts, pending
    // The paste switches the copy mode off itself, so the same rows are not pasted again by a
    // later call.
    EXPECT_FALSE(mSpcEdit::CopyListOn());
}

} // namespace

// A role that may drop onto a specification but not edit its list (the electronics designer) gets
// no row it could never complete: the drop is refused and says why. What is written at once still is.
TEST_F(PasteTest, DropOntoAListTheRoleCannotEditIsRefusedUnlessWrittenAtOnce)
{
    ScriptedUi user;
    Ses().UserRights = 0x2690;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    // The refusal depends on this flag of the list: a pending row could never be completed in it.
    // The set below goes straight to the table and so still gets its row.
    LV.PossibleEdit(false);
    const int before = LV.count();
    for (int type : {3, 4}) {
        SCOPED_TRACE(type);
        user.answerMsg(ui::vbOK, Q("Отсутствует право редактировать спецификацию"));
        ComponentInfo k = comp(type, type == 3 ? 200 : 201);
        mSpcEdit::PasteComponent(k, c, LV);
        EXPECT_EQ(user.last().icon, ui::vbExclamation);
        EXPECT_EQ(LV.count(), before);
    }
    ComponentInfo set = comp(2, 50);
    mSpcEdit::PasteComponent(set, c, LV);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 13 AND PartID = 50")).toString(), Q("0"));
    EXPECT_EQ(LV.count(), before + 1);
}
