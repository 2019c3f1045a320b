// In-cell edits of a specification list: a pending row completed cell by cell, saved rows changed
// after their comparison with the database.
#include "EditFixture.h"
#include "startup/Services.h"

#include "common/RacingUser.h"

namespace {

class CommitTest : public EditFixture {
protected:
    // A pasted own part waiting for its position and amount.
    int pendingPart(cListView& LV)
    {
        const int r = LV.AddItem(Q("31"), -1, 23);
        LV.SubItemCaption(r, 1, Q("2"));
        LV.SubItemCaption(r, 6, Q("АБВГ.6"));
        LV.SubItemCaption(r, 7, Q("Крышка"));
        LV.SubItemIconIndex(r, 4, 23);
        LV.SubItemIconIndex(r, 8, 23);
        return r;
    }
    void edit(SpcCtx& c, cListView& LV, int row, int col, const char* text, int type, qint64 d28 = 0)
    {
        QString t = Q(text);
        mSpcEdit::EndEditSpc(c, row, col, LV, t, type, d28);
    }
};

TEST_F(CommitTest, PendingRowIsWrittenOnceItsRequiredCellsAreFilled)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    const int r = pendingPart(LV);
    edit(c, LV, r, 4, "A5", 2); // not a position
    EXPECT_EQ(LV.ItemText(4, r), QString());
    edit(c, LV, r, 4, "12", 2);
    EXPECT_EQ(LV.ItemIconIndex(r), 23);
    EXPECT_EQ(lines("SpecDSI", 13, 31), 0);
    edit(c, LV, r, 8, "2", 2);
    EXPECT_NE(LV.ItemIconIndex(r), 23);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 13 AND PartID = 31")).toString(), Q("12"));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 13 AND PartID = 31")).toInt(), 2);
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(CommitTest, NoteTypedIntoAPendingRowIsWrittenWithTheLine)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    const int r = pendingPart(LV);
    edit(c, LV, r, 10, "под покраску", 2);
    EXPECT_EQ(lines("SpecDSI", 13, 31), 0);
    edit(c, LV, r, 4, "12", 2);
    edit(c, LV, r, 8, "2", 2);
    EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 13 AND PartID = 31")).toString(),
              Q("под покраску"));
    EXPECT_EQ(LV.ItemText(10, r), Q("под покраску"));
}

TEST_F(CommitTest, PendingRowWrittenIntoOtherExecutionsOnlyLeavesTheList)
{
    ScriptedUi user;
    user.setStrict(false);
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    ASSERT_EQ(c.Spc.Variants.size(), 3u);
    Svc().ChooseExecutions = [](SpcCtx& ctx, const SpcLine&) {
        for (size_t i = 1; i < ctx.Spc.SelVariants.size(); ++i)
            ctx.Spc.SelVariants[i].ID = SelUnchecked; // only the base execution
        return true;
    };
    cListView& LV = Filled(c);
    const int rows = LV.count();
    const int r = LV.AddItem(Q("14"), -1, 23);
    LV.SubItemCaption(r, 1, Q("2"));
    LV.SubItemCaption(r, 6, Q("АБВГ.1-03"));
    LV.SubItemIconIndex(r, 8, 23);
    edit(c, LV, r, 8, "1", 2);
    EXPECT_EQ(lines("SpecDSI", 10, 14), 1);
    EXPECT_EQ(lines("SpecDSI", 12, 14), 0);
    EXPECT_EQ(LV.count(), rows); // the shown execution has no such line
}

TEST_F(CommitTest, PendingAmountMustBePositive)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Количество должно быть положительным числом!"));
    SpcCtx c = Loaded(13, "АБВГ.10");
    cListView& LV = Filled(c);
    const int r = pendingPart(LV);
    edit(c, LV, r, 8, "0", 2);
    EXPECT_EQ(user.last().title, Q("Редактирование спецификации"));
    EXPECT_EQ(LV.SubItemIconIndex(r, 8), 23);
}

// A material dropped onto a part shows the amount it came with, left for confirming: that same
// amount typed into its cell writes the line, as any other amount does.
TEST_F(CommitTest, PartMaterialIsWrittenWhenItsShownAmountIsTypedIn)
{
    for (const double amount : {1.5, 2.0}) {
        SCOPED_TRACE(amount);
        ScriptedUi user;
        db->exec(Q("DELETE FROM SpcC WHERE AssmID = 31"));
        SpcCtx c = Loaded(31, "АБВГ.6", "Деталь");
        cListView& LV = List(true);
        LV.CurrDataType(7);
        ComponentInfo comp;
        comp.ComponentType = 5;
        comp.RecID = 204;
        comp.Amount = 1.5; // the kit's line
        mSpcEdit::PasteComponentP(comp, c, LV);
        const int r = rowOf(LV, "204", "5");
        ASSERT_GE(r, 0);
        ASSERT_EQ(LV.ItemIconIndex(r), 23);
        ASSERT_EQ(LV.SubItemIconIndex(r, 8), 23);
        // the cell's own text, else another amount
        mSpcEdit::CommitCellEdit(c, LV, r, 8, amount == 1.5 ? LV.ItemText(8, r) : Q("2"));
        EXPECT_NE(LV.ItemIconIndex(r), 23);
        EXPECT_EQ(lines("SpcC", 31, 204), 1);
        EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcC WHERE AssmID = 31 AND PartID = 204")).toDouble(), amount);
        EXPECT_TRUE(user.boxes().empty());
    }
}

// A material the part already holds, dropped onto it again, is refused at the drop, whether its list
// shows it or not: it is never left for completing, which could never write it.
TEST_F(CommitTest, PartMaterialItAlreadyHoldsIsRefusedAtTheDrop)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ScriptedUi user;
        user.answerMsg(ui::vbOK, shown ? Q("Спецификация уже содержит копируемый компонент.")
                                       : Q("Спецификация была изменена другим пользователем."));
        SpcCtx c = Loaded(30, "АБВГ.5", "Деталь");
        cListView& LV = List(true);
        LV.CurrDataType(7);
        if (shown) {
            const int r = LV.AddItem(Q("204"), -1, 0);
            LV.SubItemCaption(r, 1, Q("5"));
        }
        const int rows = LV.count();
        ComponentInfo comp;
        comp.ComponentType = 5;
        comp.RecID = 204;
        comp.Amount = 1.5;
        mSpcEdit::PasteComponentP(comp, c, LV);
        EXPECT_EQ(LV.count(), rows);
        EXPECT_EQ(user.boxes().size(), 1u);
        EXPECT_EQ(lines("SpcC", 30, 204), 1);
    }
}

TEST_F(CommitTest, SavedAmountChangeKeepsThePositionAndIsJournalled)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "30", "2");
    edit(c, LV, r, 8, "5", 2);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 5);
    EXPECT_EQ(LV.ItemText(8, r), Q("5"));
    EXPECT_EQ(LV.ItemText(4, r), Q("2"));
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ActionID, Ses().actAdded);
    EXPECT_EQ(log[0].Old, Q("3"));
    EXPECT_EQ(log[0].New, Q("5"));
    EXPECT_FALSE(inTransaction());
}

TEST_F(CommitTest, RowChangedByAnotherUserIsNotWritten)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "200", "3");
    db->exec(Q("UPDATE D28K SET PartMnf = 'DIN912-M3-NEW' WHERE ID = 200"));
    edit(c, LV, r, 10, "новое примечание", 3);
    EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpcK WHERE AssmID = 10")).toString(), Q("крепеж"));
    EXPECT_EQ(user.last().title, Q("АБВГ.1  АБВГ.1"));
}

// A note typed with a character no engine keeps whole (a NUL, half of a surrogate pair) is refused
// with a message through the cell edit, and nothing of it is stored.
TEST_F(CommitTest, ANoteNoEngineKeepsWholeIsRefusedWithAMessage)
{
    const QString kept = value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString();
    for (const QString& bad : {Q("nul") + QChar(0) + Q("after"), Q("a") + QChar(0xD83D) + Q("b")}) {
        ScriptedUi user;
        user.answerMsg(ui::vbOK, Q("Ошибка преобразования типа данных"));
        SpcCtx c = Loaded(10, "АБВГ.1");
        cListView& LV = Filled(c);
        const int r = rowOf(LV, "30", "2");
        const QString shown = LV.ItemText(10, r);
        mSpcEdit::CommitCellEdit(c, LV, r, 10, bad);
        EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString(), kept);
        EXPECT_EQ(LV.ItemText(10, r), shown);
        ASSERT_EQ(user.boxes().size(), 1u);
        EXPECT_FALSE(inTransaction());
    }
}

TEST_F(CommitTest, DocumentTakesAnotherDocumentByItsPartNumber)
{
    ScriptedUi user;
    dsi(41, clsDoc, "АБВГ.1Э3", "Схема электрическая", 0, "", "", "A2");
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "40", "0");
    ASSERT_GE(r, 0);
    edit(c, LV, r, 6, "АБВГ.1Э3", 0);
    EXPECT_EQ(lines("SpecDSI", 10, 41), 1);
    EXPECT_EQ(lines("SpecDSI", 10, 40), 0);
    EXPECT_EQ(LV.ItemText(0, r), Q("41"));
    EXPECT_EQ(LV.ItemText(7, r), Q("Схема электрическая"));
    EXPECT_EQ(LV.ItemText(5, r), Q("A2"));
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(CommitTest, SavedPositionSparesAnExecutionSignedByAnotherDeveloper)
{
    ScriptedUi user;
    db->exec(Q("UPDATE DSI SET Razrab = 'sidorov' WHERE ID = 11"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "30", "2");
    edit(c, LV, r, 4, "4", 2);
    EXPECT_EQ(LV.ItemText(4, r), Q("4"));
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 11 AND PartID = 30")).toString(), Q("2"));
    EXPECT_EQ(count(Q("SELECT ID FROM SpecDSI WHERE PartID = 30 AND PozN = '4'")), 2);
}

TEST_F(CommitTest, AmountOfAnElectronicsLineInAKitAddsOrRemovesItsRows)
{
    ScriptedUi user;
    SpcCtx c = Loaded(60, "KIT.1");
    ASSERT_TRUE(c.Spc.IsKit);
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "201", "4");
    ASSERT_GE(r, 0);
    ASSERT_EQ(LV.ItemText(8, r), Q("2"));
    edit(c, LV, r, 8, "4", 4);
    EXPECT_EQ(count(Q("SELECT ID FROM SpcR WHERE AssmID = 60 AND PartID = 201")), 4);
    EXPECT_EQ(LV.ItemText(8, r), Q("4"));
    edit(c, LV, r, 8, "3", 4);
    EXPECT_EQ(count(Q("SELECT ID FROM SpcR WHERE AssmID = 60 AND PartID = 201")), 3);
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(CommitTest, FormatOfAnAssemblyLineIsCheckedAgainstTheStoredForm)
{
    ScriptedUi user;
    db->exec(Q("UPDATE DSI SET Form = 'A1' WHERE ID = 20"));
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "20", "1");
    ASSERT_GE(r, 0);
    ASSERT_EQ(LV.ItemText(5, r), Q("A1"));

    // The assembly's own format is edited as a part's is.
    EXPECT_TRUE(mSpcEdit::CommitItemForm(LV, r, Q("A2")));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 20")).toString(), Q("A2"));
    EXPECT_EQ(LV.ItemText(5, r), Q("A2"));

    // Another user's format is kept and shown; the next edit starts from it.
    db->exec(Q("UPDATE DSI SET Form = 'A0' WHERE ID = 20"));
    user.answerMsg(ui::vbOK, mSpcEdit::ListStaleText());
    EXPECT_FALSE(mSpcEdit::CommitItemForm(LV, r, Q("A3")));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 20")).toString(), Q("A0"));
    EXPECT_EQ(LV.ItemText(5, r), Q("A0"));
    EXPECT_TRUE(mSpcEdit::CommitItemForm(LV, r, Q("A3")));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 20")).toString(), Q("A3"));

    // An assembly without a stored form shows "A4", and that is what the check expects.
    db->exec(Q("UPDATE DSI SET Form = Null WHERE ID = 20"));
    cListView& again = Filled(c);
    const int r2 = rowOf(again, "20", "1");
    ASSERT_GE(r2, 0);
    EXPECT_EQ(again.ItemText(5, r2), Q("A4"));
    EXPECT_TRUE(mSpcEdit::CommitItemForm(again, r2, Q("A2")));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 20")).toString(), Q("A2"));
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_FALSE(inTransaction());
}

TEST_F(CommitTest, SavedPositionGoesToTheWholeGroup)
{
    ScriptedUi user;
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "30", "2");
    edit(c, LV, r, 4, " 4 ", 2);
    EXPECT_EQ(LV.ItemText(4, r), Q("4"));
    EXPECT_EQ(count(Q("SELECT ID FROM SpecDSI WHERE PartID = 30 AND PozN = '4'")), 3);
}

} // namespace

namespace {

// Another user changed the very value the edit starts from: the edit is refused instead of
// overwriting that change unseen.
class StaleCommitTest : public CommitTest {
protected:
    void refusedAfter(const char* change, int col, const char* text, const char* check, const char* kept)
    {
        ScriptedUi user;
        user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
        SpcCtx c = Loaded(10, "АБВГ.1");
        cListView& LV = Filled(c);
        const int r = rowOf(LV, "30", "2");
        const QString shown = LV.ItemText(col, r);
        db->exec(Q(change));
        edit(c, LV, r, col, text, 2);
        EXPECT_EQ(value(Q(check)).toString(), Q(kept));
        EXPECT_EQ(LV.ItemText(col, r), shown);
        ASSERT_EQ(user.boxes().size(), 1u);
        EXPECT_EQ(user.last().title, Q("АБВГ.1  АБВГ.1"));
        EXPECT_FALSE(inTransaction());
    }
};

TEST_F(StaleCommitTest, DesignatorRowsOfAnExpandedLineAreNotTakenForStale)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int summary = rowOf(LV, "201", "4");
    ASSERT_GE(summary, 0);
    mSpcEdit::ToggleRefDesRows(summary, 8, LV, c.Spc);
    int r = -1;
    for (int i = 0; i < LV.count(); ++i)
        if (LV.ItemText(9, i) == Q("R2"))
            r = i;
    ASSERT_GE(r, 0);
    edit(c, LV, r, 10, "выводной", 4);
    EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpcR WHERE AssmID = 10 AND RefDes = 'R2'")).toString(), Q("выводной"));
    edit(c, LV, r, 4, "16", 4);
    EXPECT_EQ(count(Q("SELECT ID FROM SpcR WHERE AssmID = 10 AND PartID = 201 AND PozN = '16'")), 3);
    EXPECT_TRUE(user.boxes().empty());
}

// Only the letters' case of a designator changes: it is the row's own designator, not a used one.
TEST_F(StaleCommitTest, DesignatorChangesOnlyItsLetterCase)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    mSpcEdit::ToggleRefDesRows(rowOf(LV, "201", "4"), 8, LV, c.Spc);
    int r = -1;
    for (int i = 0; i < LV.count(); ++i)
        if (LV.ItemText(9, i) == Q("R2"))
            r = i;
    ASSERT_GE(r, 0);
    edit(c, LV, r, 9, "r2", 4);
    EXPECT_TRUE(user.boxes().empty()) << user.last().text.toStdString();
    EXPECT_EQ(value(Q("SELECT RefDes FROM SpcR WHERE AssmID = 10 AND PartID = 201 AND RefDes = 'R2'")).toString(),
              Q("r2"));
    // another row's designator in other letters is still refused
    user.answerMsg(ui::vbOK, Q("Позиционное обозначение r1 уже используется!"));
    edit(c, LV, r, 9, "r1", 4);
    EXPECT_EQ(user.pending(), 0u);
}

// Designators typed apart by blanks are several, whatever the blanks: the cell refuses them and
// points to the group insert, never keeps them glued as one. Blanks that part nothing are dropped.
TEST_F(StaleCommitTest, DesignatorsApartByBlanksAreNotGluedIntoOne)
{
    const struct {
        qint64 assm;
        const char* pn;
        const char* shown; // the row's designator
        const char* typed;
        const char* stored; // nullptr: refused
        const char* notation;
    } cases[] = {
        {10, "АБВГ.1", "R2", "C5 C7", nullptr, "«C5,C7»"},
        {10, "АБВГ.1", "R2", "R4   R5", nullptr, "«R4,R5»"},
        {10, "АБВГ.1", "R2", "R4 5", nullptr, "«C9...C12,C15»"},
        {10, "АБВГ.1", "R2", "R10 A", nullptr, "«C9...C12,C15»"},
        {60, "KIT.1", "2", "5 7", nullptr, "«C9...C12,C15»"},
        {10, "АБВГ.1", "R2", "R 4", "R4", nullptr},
        {10, "АБВГ.1", "R2", "  R5 ", "R5", nullptr},
        {60, "KIT.1", "2", " 7 ", "7", nullptr},
    };
    const auto refDesOf = [](qint64 assm) {
        QStringList r;
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = ? AND PartID = 201"), {assm});
        for (; !rs.Eof(); rs.MoveNext())
            r << rs.Fields(0).toString();
        r.sort();
        return r;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        db->exec(Q("UPDATE SpcR SET RefDes = ? WHERE AssmID = ? AND PartID = 201 AND RefDes IN ('R4', 'R5', '7')"),
                 {Q(k.shown), k.assm});
        ScriptedUi user;
        user.setStrict(false);
        SpcCtx c = Loaded(k.assm, k.pn);
        cListView& LV = Filled(c);
        mSpcEdit::ToggleRefDesRows(rowOf(LV, "201", "4"), 8, LV, c.Spc);
        int r = -1;
        for (int i = 0; i < LV.count(); ++i)
            if (LV.ItemText(9, i) == Q(k.shown))
                r = i;
        ASSERT_GE(r, 0);
        const QStringList before = refDesOf(k.assm);
        mSpcEdit::CommitCellEdit(c, LV, r, 9, Q(k.typed));
        if (k.stored) {
            EXPECT_TRUE(user.boxes().empty()) << user.last().text.toStdString();
            QStringList after = before;
            after.replace(after.indexOf(Q(k.shown)), Q(k.stored));
            after.sort();
            EXPECT_EQ(refDesOf(k.assm), after);
            continue;
        }
        EXPECT_EQ(refDesOf(k.assm), before);
        ASSERT_EQ(user.boxes().size(), 1u);
        const QString text = user.last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("«%1» - не одно позиционное обозначение.").arg(Q(k.typed).trimmed())))
            << text.toStdString();
        EXPECT_TRUE(text.contains(Q("(Ctrl+M)"))) << text.toStdString();
        EXPECT_TRUE(text.contains(Q(k.notation))) << text.toStdString();
        EXPECT_FALSE(inTransaction());
    }
}

TEST_F(StaleCommitTest, Amount)
{
    refusedAfter("UPDATE SpecDSI SET Amount = 7 WHERE AssmID = 10 AND PartID = 30", 8, "5",
                 "SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30", "7");
}

TEST_F(StaleCommitTest, Note)
{
    refusedAfter("UPDATE SpecDSI SET DescriptSpc = 'чужое' WHERE AssmID = 10 AND PartID = 30", 10, "моё",
                 "SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30", "чужое");
}

TEST_F(StaleCommitTest, Position)
{
    refusedAfter("UPDATE SpecDSI SET PozN = '9' WHERE AssmID = 10 AND PartID = 30", 4, "4",
                 "SELECT PozN FROM SpecDSI WHERE AssmID = 10 AND PartID = 30", "9");
}

TEST_F(StaleCommitTest, LineDeleted)
{
    refusedAfter("DELETE FROM SpecDSI WHERE AssmID = 10 AND PartID = 30", 8, "5",
                 "SELECT COUNT(*) FROM SpecDSI WHERE AssmID = 10 AND PartID = 30", "0");
}

// Another user is between the re-read of the same line and its write when this edit is saved: the
// edit waits for the other's step and is refused (the database is locked), the other's value is
// stored; the next save of the unrefreshed row is refused as stale.
TEST_F(StaleCommitTest, EditMeetingAnotherUsersSaveIsRefused)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "30", "2");
    const QString amount = Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30");
    {
        RacingUser other(*db, amount);
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        edit(c, LV, r, 8, "5", 2);
        other.write(Q("UPDATE SpecDSI SET Amount = 7 WHERE AssmID = 10 AND PartID = 30"));
    }
    EXPECT_EQ(value(amount).toInt(), 7);
    EXPECT_TRUE(logRows().empty());
    EXPECT_FALSE(inTransaction());
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    edit(c, LV, r, 8, "5", 2);
    EXPECT_EQ(value(amount).toInt(), 7);
    EXPECT_FALSE(inTransaction());
}


// Another user is between the re-read of the same line and its write when this one saves a
// position, a unit or the row count of a kit's line: this one waits for the other's step and is
// refused (the database is locked), writing nothing; the other's value is stored. The next save of
// the unrefreshed row is refused as stale. On a server, the other also commits while this one's step
// waits for it: the re-read made inside this one's transaction finds the change and refuses it.
TEST_F(StaleCommitTest, PositionUnitAndKitCountMeetingAnotherUsersSaveAreRefused)
{
    struct Case {
        qint64 assm;
        const char* pn;
        const char* id;
        const char* type;
        int col;
        const char* text;
        const char* check; // the other's re-read, and after it what is stored
        const char* other; // the other's write
        const char* kept;
        const char* text2; // this one's edit of the refreshed row, meeting the other's second write
        const char* other2;
        const char* kept2;
    };
    const Case cases[] = {
        {10, "АБВГ.1", "30", "2", 4, "4", "SELECT PozN FROM SpecDSI WHERE AssmID = 10 AND PartID = 30",
         "UPDATE SpecDSI SET PozN = '9' WHERE AssmID = 10 AND PartID = 30", "9", "4",
         "UPDATE SpecDSI SET PozN = '7' WHERE AssmID = 10 AND PartID = 30", "7"},
        {10, "АБВГ.1", "204", "5", 9, "г", "SELECT MU FROM SpcM WHERE AssmID = 10 AND PartID = 204",
         "UPDATE SpcM SET MU = 'г', Amount = 250 WHERE AssmID = 10 AND PartID = 204", "г", "кг",
         "UPDATE SpcM SET MU = 'кг', Amount = 0.3 WHERE AssmID = 10 AND PartID = 204", "кг"},
        {60, "KIT.1", "201", "4", 8, "4", "SELECT COUNT(*) FROM SpcR WHERE AssmID = 60 AND PartID = 201",
         "INSERT INTO SpcR (AssmID, PartID, RefDes, PozN) VALUES (60, 201, '99', '0')", "3", "4",
         "INSERT INTO SpcR (AssmID, PartID, RefDes, PozN) VALUES (60, 201, '98', '0')", "4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.check);
        const int type = QString::fromUtf8(k.type).toInt();
        ScriptedUi user;
        SpcCtx c = Loaded(k.assm, k.pn);
        cListView& LV = Filled(c);
        int r = rowOf(LV, k.id, k.type);
        ASSERT_GE(r, 0);
        const QString shown = LV.ItemText(k.col, r);
        const int journal = int(logRows().size());
        {
            RacingUser other(*db, Q(k.check));
            user.answerMsg(ui::vbOK, Q("заблокирована"));
            edit(c, LV, r, k.col, k.text, type);
            other.write(Q(k.other));
        }
        EXPECT_EQ(value(Q(k.check)).toString(), Q(k.kept));
        EXPECT_EQ(LV.ItemText(k.col, r), shown);
        EXPECT_EQ(int(logRows().size()), journal);
        EXPECT_FALSE(inTransaction());
        user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
        edit(c, LV, r, k.col, k.text, type);
        EXPECT_EQ(value(Q(k.check)).toString(), Q(k.kept));
        EXPECT_EQ(LV.ItemText(k.col, r), shown);
        EXPECT_EQ(user.pending(), 0u);
        EXPECT_FALSE(inTransaction());

        cListView& again = Filled(c);
        r = rowOf(again, k.id, k.type);
        ASSERT_GE(r, 0);
        RacingUser other(*db, Q(k.check));
        if (other.writeOnceWaitedFor(Q(k.other2))) {
            user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
            edit(c, again, r, k.col, k.text2, type);
            EXPECT_EQ(value(Q(k.check)).toString(), Q(k.kept2));
            EXPECT_EQ(again.ItemText(k.col, r), Q(k.kept));
            EXPECT_EQ(int(logRows().size()), journal);
            EXPECT_EQ(user.pending(), 0u);
            EXPECT_FALSE(inTransaction());
        }
    }
}

} // namespace

namespace {

// A part line takes a part only: the owning assembly's number typed into its part-number cell
// writes nothing; and an assembly coming into any own line is held to the self-insert rule.
TEST_F(CommitTest, OwnLineTakesAnItemOfItsKindAndNoAssemblyBecomesItsOwnLine)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    cListView& LV = Filled(c);
    const int r = rowOf(LV, "30", "2");
    ASSERT_GE(r, 0);
    edit(c, LV, r, 6, "АБВГ.1", 2);
    EXPECT_EQ(lines("SpecDSI", 10, 10), 0);
    EXPECT_EQ(lines("SpecDSI", 10, 30), 1);
    EXPECT_EQ(LV.ItemText(0, r), Q("30"));

    SpcEditRequest req;
    req.Before = Line(2, 10, 30);
    req.After = req.Before;
    req.Field = Q("PartID");
    req.OldValue = 30;
    req.NewValue = 10;
    req.After.PartID = 10;
    req.ExecPN = Q("АБВГ.1");
    Ses().WS->BeginTrans();
    EXPECT_EQ(mSpcEdit::UpdateSpcRecord(req, false), Q("Сборка не может входить в себя!"));
    Ses().WS->Rollback();
    EXPECT_EQ(lines("SpecDSI", 10, 10), 0);
}

// The level and the signers as they are at the write decide the rule and the journal, not those
// the list was filled with.
TEST_F(CommitTest, DecisionsTakeTheLevelAndSignersAsTheyAreAtTheWrite)
{
    ScriptedUi user;
    SpcCtx c = Loaded(11, "АБВГ.1-01"); // developed by ivanov
    cListView& LV = Filled(c);
    db->exec(Q("UPDATE DSI SET Signature = 4, Prov = 'petrov', Utv = 'sidorov' WHERE ID = 11"));
    edit(c, LV, rowOf(LV, "30", "2"), 8, "3", 2);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 11 AND PartID = 30")).toInt(), 3);
    auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Isp, Q("-01"));
    edit(c, LV, rowOf(LV, "31", "2"), 4, "11", 2);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 11 AND PartID = 31")).toString(), Q("11"));
    log = logRows();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].ActionID, Ses().actPozChanged);

    // Another developer signed meanwhile: the edit is refused.
    SpcCtx d = Loaded(12, "АБВГ.1-02");
    cListView& LV2 = Filled(d);
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'petrov' WHERE ID = 12"));
    user.answerMsg(ui::vbOK, Q("кто поставил подпись разработавшего"));
    edit(d, LV2, rowOf(LV2, "30", "2"), 8, "7", 2);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 12 AND PartID = 30")).toInt(), 1);
    EXPECT_FALSE(inTransaction());
}

} // namespace
