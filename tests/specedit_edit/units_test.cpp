// Units of material lines in the editing of lists: a pasted material takes the unit its group
// already uses, a pending amount typed in another unit is converted into it, and a saved line's unit
// is changed in every execution of the group.
#include "EditFixture.h"

#include "specedit/mSpcEdit2.h"

namespace {

constexpr int kEditable = RGB(7, 164, 37);

class UnitsTest : public EditFixture {
protected:
    int rowOf(cListView& LV, const char* id, const char* type)
    {
        for (int i = 0; i < LV.count(); ++i)
            if (LV.ItemText(0, i) == Q(id) && LV.ItemText(1, i) == Q(type) && LV.ItemIconIndex(i) != 23)
                return i;
        return -1;
    }
    // The material 204 pasted into the shown specification: its pending row.
    int pasted(SpcCtx& c, cListView& LV)
    {
        ComponentInfo m;
        m.ComponentType = 5;
        m.ID = m.RecID = 204;
        mSpcEdit::PasteComponent(m, c, LV);
        for (int i = 0; i < LV.count(); ++i)
            if (LV.ItemIconIndex(i) == 23 && LV.ItemText(0, i) == Q("204"))
                return i;
        return -1;
    }
    void edit(SpcCtx& c, cListView& LV, int row, int col, const char* text)
    {
        QString t = Q(text);
        mSpcEdit::EndEditSpc(c, row, col, LV, t, 5, 0);
    }
    double amount(const char* table, qint64 assm)
    {
        return value(QStringLiteral("SELECT Amount FROM %1 WHERE AssmID = ? AND PartID = 204").arg(QLatin1String(table)),
                     {assm})
            .toDouble();
    }
    QString unit(const char* table, qint64 assm)
    {
        return value(QStringLiteral("SELECT MU FROM %1 WHERE AssmID = ? AND PartID = 204").arg(QLatin1String(table)), {assm})
            .toString();
    }
};

TEST_F(UnitsTest, PastedMaterialTakesTheUnitOfItsGroupElseItsOwn)
{
    ScriptedUi user;
    // АБВГ.1 holds the material in grams: a paste into another execution of its group shows grams,
    // read-only.
    db->exec(Q("UPDATE SpcM SET MU = 'г', Amount = 250 WHERE AssmID = 10"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    const int r = pasted(c, LV);
    ASSERT_GE(r, 0);
    EXPECT_EQ(LV.ItemText(9, r), Q("г"));
    EXPECT_NE(LV.SubItemForeColor(r, 9), kEditable);

    // An assembly of another base: the material's own unit, to be confirmed by the user.
    SpcCtx other = Loaded(13, "АБВГ.10");
    cListView& LV2 = Filled(other);
    const int r2 = pasted(other, LV2);
    ASSERT_GE(r2, 0);
    EXPECT_EQ(LV2.ItemText(9, r2), Q("кг"));
    EXPECT_EQ(LV2.SubItemForeColor(r2, 9), kEditable);
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(UnitsTest, PendingAmountInAnotherUnitIsWrittenInTheUnitOfTheGroup)
{
    ScriptedUi user;
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    const int r = pasted(c, LV);
    ASSERT_GE(r, 0);
    LV.SubItemCaption(r, 9, Q("г")); // the row names grams; the group keeps kilograms
    edit(c, LV, r, 4, "11");
    user.answerMsg(ui::vbOK, Q("добавлен в выбранные исполнения"));
    edit(c, LV, r, 8, "250");
    EXPECT_NE(LV.ItemIconIndex(r), 23);
    EXPECT_EQ(unit("SpcM", 12), Q("кг"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 12), 0.25);
    EXPECT_EQ(LV.ItemText(9, r), Q("кг"));
    EXPECT_EQ(LV.ItemText(8, r), mSpcEdit::AmountText(0.25));
    EXPECT_EQ(user.pending(), 0u);
}

TEST_F(UnitsTest, PendingAmountInAUnitWithoutAFactorIsNotWritten)
{
    // Metres have a factor, but of another group; inches are not in the table at all.
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
    for (const char* typed : {"м", "дюйм"}) {
        SCOPED_TRACE(typed);
        ScriptedUi user;
        SpcCtx c = Loaded(12, "АБВГ.1-02");
        cListView& LV = Filled(c);
        const int r = pasted(c, LV);
        ASSERT_GE(r, 0);
        LV.SubItemCaption(r, 9, Q(typed));
        edit(c, LV, r, 4, "11");
        user.answerMsg(ui::vbOK, Q("Нет коэффициента пересчета из \"") + Q(typed) + Q("\" в \"кг\""));
        edit(c, LV, r, 8, "3");
        EXPECT_EQ(user.pending(), 0u);
        EXPECT_EQ(user.last().icon, ui::vbExclamation);
        EXPECT_EQ(user.last().title, Q("АБВГ.1-02  АБВГ.1-02"));
        EXPECT_EQ(LV.ItemIconIndex(r), 23); // still pending, nothing written
        EXPECT_EQ(lines("SpcM", 12, 204), 0);
    }
}

TEST_F(UnitsTest, SavedLineUnitChangesInEveryExecutionOfTheGroupOnly)
{
    ScriptedUi user;
    line("SpcM", 12, 204, "07", 0.5);
    db->exec(Q("UPDATE SpcM SET MU = 'кг' WHERE AssmID = 12"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "204", "5");
    ASSERT_GE(r, 0);
    edit(c, LV, r, 9, "г");
    EXPECT_EQ(LV.ItemText(9, r), Q("г"));
    EXPECT_EQ(LV.ItemText(8, r), mSpcEdit::AmountText(500.0));
    EXPECT_EQ(unit("SpcM", 10), Q("г"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 10), 250);
    EXPECT_EQ(unit("SpcM", 12), Q("г"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 12), 500);
    // The kit and the part's own line are other specifications.
    EXPECT_DOUBLE_EQ(amount("SpcM", 60), 1.5);
    EXPECT_EQ(unit("SpcC", 30), Q("кг"));
    EXPECT_FALSE(inTransaction());
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(UnitsTest, SavedLineWhoseUnitChangedMeanwhileIsNotRescaled)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "204", "5");
    ASSERT_GE(r, 0);
    ASSERT_EQ(LV.ItemText(9, r), Q("кг"));
    db->exec(Q("UPDATE SpcM SET MU = 'г', Amount = 250 WHERE AssmID = 10")); // another user
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    edit(c, LV, r, 9, "г");
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_DOUBLE_EQ(amount("SpcM", 10), 250);
    EXPECT_EQ(LV.ItemText(9, r), Q("кг"));
}

TEST_F(UnitsTest, PartMaterialUnitChangeRescalesItsLine)
{
    ScriptedUi user;
    SpcCtx c = Loaded(30, "АБВГ.5", "Деталь");
    cListView& LV = List(true);
    LV.CurrDataType(7);
    mSpcEdit::FillLVSpcP(c.Spc, LV, 0);
    ASSERT_EQ(LV.count(), 1);
    ASSERT_EQ(LV.ItemText(9, 0), Q("кг"));
    QString t = Q("г");
    mSpcEdit::EndEditSpcP(c, 0, 9, LV, t, 0);
    EXPECT_EQ(unit("SpcC", 30), Q("г"));
    EXPECT_DOUBLE_EQ(amount("SpcC", 30), 500);
    EXPECT_EQ(LV.ItemText(9, 0), Q("г"));
    EXPECT_EQ(LV.ItemText(8, 0), mSpcEdit::AmountText(500.0));
    EXPECT_EQ(unit("SpcM", 10), Q("кг")); // an assembly's line of the same material stays
    EXPECT_TRUE(user.boxes().empty());
}

} // namespace

namespace {

// petrov changes the unit in -02: -01, developed by ivanov, keeps its unit and is named; the
// approved base and -02 change, and the approved base journals the change.
TEST_F(UnitsTest, UnitChangeSparesExecutionsOfAnotherDeveloperAndIsJournalled)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (11, 204, '07', 0.5, 'кг')"));
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (12, 204, '07', 1, 'кг')"));
    Ses().UserName = Q("petrov");
    user.answerMsg(ui::vbOK, Q("АБВГ.1-01"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    EXPECT_DOUBLE_EQ(mSpcEdit::ChangeSpcMU(c, 204, Q("кг"), Q("г")), 1000.0);
    EXPECT_EQ(unit("SpcM", 11), Q("кг"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 11), 0.5);
    EXPECT_EQ(unit("SpcM", 12), Q("г"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 12), 1000.0);
    EXPECT_EQ(unit("SpcM", 10), Q("г"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 10), 250.0);
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ActionID, Ses().actMUChanged);
    EXPECT_EQ(log[0].Isp, Q("-"));
    EXPECT_EQ(log[0].PozN, Q("07"));
    EXPECT_EQ(log[0].Old, mSpcEdit::AmountText(0.25) + Q("кг"));
    EXPECT_EQ(log[0].New, mSpcEdit::AmountText(250.0) + Q("г"));
    EXPECT_FALSE(inTransaction());
}

} // namespace

namespace {

// After a change that spared an execution, the shown execution's own line is the one compared:
// changing -02 back is no change "meanwhile", and the spared -01 keeps its unit and amount.
TEST_F(UnitsTest, ShownExecutionChangesBackAfterASparedOne)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (11, 204, '07', 0.5, 'кг')"));
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (12, 204, '07', 1, 'кг')"));
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'ivanov' WHERE ID = 10")); // the base is spared too
    Ses().UserName = Q("petrov");
    user.answerMsg(ui::vbOK, Q("АБВГ.1-01"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    int r = rowOf(LV, "204", "5");
    ASSERT_GE(r, 0);
    edit(c, LV, r, 9, "г");
    ASSERT_EQ(unit("SpcM", 12), Q("г"));
    ASSERT_EQ(unit("SpcM", 11), Q("кг"));
    user.answerMsg(ui::vbOK, Q("АБВГ.1-01"));
    edit(c, LV, r, 9, "кг");
    EXPECT_EQ(user.pending(), 0u);
    for (const auto& b : user.boxes())
        EXPECT_FALSE(b.text.contains(Q("не совпадают"))) << b.text.toStdString();
    EXPECT_EQ(unit("SpcM", 12), Q("кг"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 12), 1.0);
    EXPECT_EQ(LV.ItemText(9, r), Q("кг"));
    EXPECT_EQ(unit("SpcM", 11), Q("кг"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 11), 0.5);
    EXPECT_EQ(unit("SpcM", 10), Q("кг"));
    EXPECT_DOUBLE_EQ(amount("SpcM", 10), 0.25);
    EXPECT_FALSE(inTransaction());
}

// A unit stored with a trailing blank, or none (the material's own), is still a unit that changes.
TEST_F(UnitsTest, StoredUnitWithABlankOrNoneChangesToo)
{
    struct Case {
        const char* stored; // nullptr: Null
        double amount;
    };
    for (const Case k : {Case{"кг ", 250.0}, Case{nullptr, 250.0}}) {
        SCOPED_TRACE(k.stored ? k.stored : "Null");
        ScriptedUi user;
        db->exec(Q("UPDATE SpcM SET Amount = 0.25, MU = ? WHERE AssmID = 10 AND PartID = 204"),
                 {k.stored ? QVariant(Q(k.stored)) : QVariant()});
        SpcCtx c = Loaded(10, "АБВГ.1");
        cListView& LV = Filled(c);
        const int r = rowOf(LV, "204", "5");
        ASSERT_GE(r, 0);
        edit(c, LV, r, 9, "г");
        EXPECT_EQ(unit("SpcM", 10), Q("г"));
        EXPECT_DOUBLE_EQ(amount("SpcM", 10), k.amount);
        EXPECT_TRUE(user.boxes().empty()) << user.last().text.toStdString();
    }
}

// A unit with no factor to the new one is refused with the reason, not in silence.
TEST_F(UnitsTest, UnitChangeWithoutAFactorSaysWhy)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    user.answerMsg(ui::vbOK, Q("Нет коэффициента пересчета из \"кг\" в \"унц\""));
    EXPECT_EQ(mSpcEdit::ChangeSpcMU(c, 204, Q("кг"), Q("унц")), 0.0); // a unit the table lacks
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(unit("SpcM", 10), Q("кг"));
}

} // namespace
