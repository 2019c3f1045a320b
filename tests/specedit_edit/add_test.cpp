// Adding lines: one specification, groups of executions with their marks, the chooser, journal rows
// and the rollback of a failed group add.
#include "EditFixture.h"
#include "startup/Services.h"

namespace {

// Tests adding a line to one specification or to a group of executions. Loaded fills a context,
// NewLine builds a request with the new line in After, and AddSpcRecordGroup, or
// AddSpcPRecordGroup for a part's material, writes it. For a group, the ChooseExecutions hook
// stands in for the chooser: it sees the executions with their marks, may change them, and its
// result confirms or cancels. The tests then read the line tables, the journal and the recorded
// boxes, and several check that no transaction is left open.
SpcEditRequest NewLine(int kind, qint64 part, const char* poz, const QVariant& amount, const char* pn,
                       const char* kn, const char* code = "", const char* refDes = "")
{
    SpcEditRequest r;
    r.After.Kind = kind;
    r.After.TableType = kind;
    r.After.PartID = part;
    r.After.PozN = Q(poz);
    r.After.Amount = amount;
    r.After.PN = Q(pn);
    r.After.KN = Q(kn);
    // Without a code of its own the line takes its PN as the code.
    r.After.CodePN = Q(code).isEmpty() ? Q(pn) : Q(code);
    r.After.RefDes = Q(refDes);
    return r;
}

class AddTest : public EditFixture {};

TEST_F(AddTest, DocumentIntoSingleCheckedSpecificationIsJournalledWithDashes)
{
    ScriptedUi user;
    SpcCtx c = Loaded(21, "АБВГ.3");
    // A context with a single execution goes straight to the write, without the chooser.
    ASSERT_EQ(c.Spc.Variants.size(), 1u);
    SpcEditRequest r = NewLine(0, 40, "0", 1, "АБВГ.1СБ", "Сборочный чертеж");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, c));
    EXPECT_EQ(lines("SpecDSI", 21, 40), 1);
    EXPECT_FALSE(inTransaction());
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    // The request is of kind 0, but the journal records table 2; documents, assemblies and parts
    // are all kept in SpecDSI.
    EXPECT_EQ(log[0].SpcTabl, 2);
    EXPECT_EQ(log[0].PozN, Q("-"));
    EXPECT_EQ(log[0].Old, Q("-"));
    EXPECT_EQ(log[0].New, Q("-"));
    EXPECT_EQ(log[0].ActionID, Ses().actAdded);
    EXPECT_EQ(log[0].AssmPN, Q("АБВГ.3"));
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(AddTest, FirstLineRaisesAnEmptySpecificationAndWritesNoJournal)
{
    ScriptedUi user;
    SpcCtx c = Loaded(13, "АБВГ.10");
    SpcEditRequest r = NewLine(2, 31, "1", 2, "АБВГ.6", "Крышка");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, c));
    // The first line lifts the specification to level 1 in the database, and the loaded context
    // must follow, or it would go on with the old level.
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 13")).toInt(), 1);
    EXPECT_EQ(c.Spc.Signature, 1);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 13 AND PartID = 31")).toInt(), 2);
    EXPECT_TRUE(logRows().empty());
}

TEST_F(AddTest, DuplicateInSingleSpecificationIsRefusedAfterTheRollback)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Спецификация уже содержит добавляемый компонент"));
    SpcCtx c = Loaded(21, "АБВГ.3");
    SpcEditRequest r = NewLine(1, 20, "2", 1, "АБВГ.2", "Узел");
    EXPECT_FALSE(mSpcEdit::AddSpcRecordGroup(r, c));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(lines("SpecDSI", 21, 20), 1);
}

TEST_F(AddTest, GroupMarksExecutionsAndWritesTheTickedOnes)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("добавлен в выбранные исполнения"));
    SpcCtx c = Loaded(10, "АБВГ.1");
    ASSERT_EQ(c.Spc.Variants.size(), 3u);
    std::vector<qint64> marks;
    Svc().ChooseExecutions = [&](SpcCtx& ctx, const SpcLine&) {
        // ID doubles as the mark: an execution that may be ticked keeps its own ID, while one that
        // may not carries a Sel constant giving the reason.
        for (const auto& s : ctx.Spc.SelVariants)
            marks.push_back(s.ID);
        return true; // everything that may be ticked stays ticked
    };
    // Position 8 is taken by another part in B-01.
    SpcEditRequest r = NewLine(2, 14, "8", 1, "АБВГ.1-03", "Деталь той же базы");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, c));
    // Execution 11 loses its ID to the mark for a position in use, and so gets no line even though
    // the hook returns true.
    EXPECT_EQ(marks, (std::vector<qint64>{10, qint64(SelPozUsed), 12}));
    EXPECT_EQ(lines("SpecDSI", 10, 14), 1);
    EXPECT_EQ(lines("SpecDSI", 11, 14), 0);
    EXPECT_EQ(lines("SpecDSI", 12, 14), 1);
    // Journalled in the approved execution only.
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Isp, Q("-"));
    EXPECT_EQ(log[0].Old, Q("0"));
    EXPECT_EQ(log[0].New, Q("1"));
    EXPECT_EQ(log[0].PozN, Q("8"));
    EXPECT_EQ(user.last().icon, ui::vbInformation);
}

TEST_F(AddTest, GroupMarksForComponentDesignatorAndRights)
{
    ScriptedUi user;
    user.setStrict(false);
    Ses().UserName = Q("sidorov"); // B-01 is developed by ivanov
    SpcCtx c = Loaded(10, "АБВГ.1");
    std::vector<qint64> marks;
    QString refusal;
    Svc().ChooseExecutions = [&](SpcCtx& ctx, const SpcLine&) {
        // The hook runs once per add, so the marks of the first would otherwise stay in front of
        // those of the second.
        marks.clear();
        for (const auto& s : ctx.Spc.SelVariants)
            marks.push_back(s.ID);
        refusal = ctx.Spc.SelVariants[1].Name;
        return false;
    };
    SpcEditRequest part = NewLine(2, 31, "0", 1, "АБВГ.6", "Крышка");
    EXPECT_FALSE(mSpcEdit::AddSpcRecordGroup(part, c));
    // Executions 11 and 12 already hold the part. For 11 this mark wins over the missing right
    // that shows in the next request.
    EXPECT_EQ(marks, (std::vector<qint64>{10, qint64(SelHasComp), qint64(SelHasComp)}));

    SpcEditRequest ref = NewLine(4, 203, "7", 1, "GRM 100n", "C100N", "GRM188R71H104", "R2");
    EXPECT_FALSE(mSpcEdit::AddSpcRecordGroup(ref, c));
    // Three reasons meet in one request: R2 is in use in 10, the user has no right to 11, and 12
    // is free and keeps its ID.
    EXPECT_EQ(marks, (std::vector<qint64>{qint64(SelRefDesUsed), qint64(SelNoRight), 12}));
    EXPECT_FALSE(refusal.isEmpty());
    // Cancelled: nothing written.
    EXPECT_EQ(count(Q("SELECT ID FROM SpcR WHERE RefDes = 'R2'")), 1);
    EXPECT_TRUE(c.Cancelled);
}

// A designator added to a group: the approved execution journals its amount of the part before and
// after, with the designator; an assembly added to a group goes into the tree under each ticked one.
TEST_F(AddTest, GroupDesignatorJournalsItsAmountAndAnAssemblyJoinsTheTrees)
{
    ScriptedUi user;
    user.setStrict(false);
    SpcCtx c = Loaded(10, "АБВГ.1");
    Svc().ChooseExecutions = [](SpcCtx&, const SpcLine&) { return true; };
    SpcEditRequest ref = NewLine(4, 203, "7", 1, "GRM 100n", "C100N", "GRM188R71H104", "R9");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(ref, c));
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Isp, Q("-"));
    EXPECT_EQ(log[0].Old, Q("1"));
    EXPECT_EQ(log[0].New, Q("2 (R9)"));

    std::vector<std::pair<qint64, qint64>> nodes;
    // TearDown resets only ChooseExecutions, so this hook needs its own restore. The lambda set
    // below refers to nodes; as restore is declared after nodes it is destroyed first, and the
    // hook never outlives the vector.
    struct Restore {
        decltype(Svc().AddTreeSubAssm) saved;
        ~Restore() { Svc().AddTreeSubAssm = saved; }
    } restore{Svc().AddTreeSubAssm};
    Svc().AddTreeSubAssm = [&](qint64 owner, const ComponentInfo& sub) { nodes.emplace_back(owner, sub.ID); };
    SpcCtx again = Loaded(10, "АБВГ.1");
    SpcEditRequest assm = NewLine(1, 13, "4", 1, "АБВГ.10", "Другой блок");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(assm, again));
    EXPECT_EQ(nodes, (std::vector<std::pair<qint64, qint64>>{{10, 13}, {11, 13}, {12, 13}}));
}

TEST_F(AddTest, WithoutTheChooserOnlyTheShownExecutionIsWritten)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("добавлен"));
    SpcCtx c = Loaded(12, "АБВГ.1-02");
    SpcEditRequest r = NewLine(3, 200, "5", 2, "Винт М3х8", "ВНТ1", "DIN912-M3");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, c));
    EXPECT_EQ(lines("SpcK", 12, 200), 1);
    EXPECT_EQ(lines("SpcK", 10, 200), 1);
    // Execution 10 already held the part with an amount of 4. It stays 4 and does not become 4 + 2
    // = 6, as only execution 12 is written.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 10")).toInt(), 4);
}

TEST_F(AddTest, JournalDateGuardRollsBackTheWholeGroupAdd)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть"));
    // Puts in a journal row of the same user dated three days ahead, which makes the add's own
    // journal entry fail.
    db->exec(Q("INSERT INTO LogSpc (Date, AssmPN, ActionID, Author) VALUES (?, 'X', ?, ?)"),
             {mSpcEdit::TodayNumber() + 3, Ses().actAdded, Ses().UserName});
    SpcCtx c = Loaded(10, "АБВГ.1");
    Svc().ChooseExecutions = [](SpcCtx&, const SpcLine&) { return true; };
    SpcEditRequest r = NewLine(2, 14, "4", 1, "АБВГ.1-03", "Деталь");
    EXPECT_FALSE(mSpcEdit::AddSpcRecordGroup(r, c));
    EXPECT_FALSE(inTransaction());
    // Counts the part in all assemblies, so a line left in any execution of the group would show.
    EXPECT_EQ(count(Q("SELECT ID FROM SpecDSI WHERE PartID = 14")), 0);
    EXPECT_EQ(user.last().icon, 0);
}

TEST_F(AddTest, PartMaterialRefusedWhenPresentAndAddedOtherwise)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Деталь уже содержит добавляемый материал"));
    SpcCtx c = Loaded(30, "АБВГ.5", "Деталь");
    SpcEditRequest r;
    r.After.Kind = 5;
    // Kind 5 with table 7 is a material belonging to a part, kept in SpcC and not in SpcM.
    r.After.TableType = 7;
    r.After.PartID = 204;
    r.After.Amount = 1.5;
    r.After.MU = Q("кг");
    r.After.CodePN = Q("Лист АМг6 2,0");
    EXPECT_FALSE(mSpcEdit::AddSpcPRecordGroup(r, c));
    EXPECT_FALSE(inTransaction());

    SpcCtx c31 = Loaded(31, "АБВГ.6", "Деталь");
    // The same request succeeds on part 31, so the refusal above came from the material already
    // present in part 30 and not from the request.
    EXPECT_TRUE(mSpcEdit::AddSpcPRecordGroup(r, c31));
    EXPECT_EQ(lines("SpcC", 31, 204), 1);
    EXPECT_EQ(value(Q("SELECT MU FROM SpcC WHERE AssmID = 31")).toString(), Q("кг"));
}

TEST_F(AddTest, GroupAddThatWritesNothingIsNoSuccess)
{
    ScriptedUi user;
    user.setStrict(false);
    SpcCtx c = Loaded(10, "АБВГ.1");
    // Another user adds the part to the ticked execution while the chooser is up.
    Svc().ChooseExecutions = [&](SpcCtx& ctx, const SpcLine&) {
        // Leaves only the first execution ticked. The direct insert that follows then takes its
        // place too, so nothing remains to be written and the result must be false.
        for (size_t i = 1; i < ctx.Spc.SelVariants.size(); ++i)
            ctx.Spc.SelVariants[i].ID = SelUnchecked;
        line("SpecDSI", 10, 14, "4");
        return true;
    };
    SpcEditRequest r = NewLine(2, 14, "4", 1, "АБВГ.1-03", "Деталь той же базы");
    EXPECT_FALSE(mSpcEdit::AddSpcRecordGroup(r, c));
    EXPECT_EQ(lines("SpecDSI", 10, 14), 1);
    EXPECT_FALSE(inTransaction());
    for (const auto& b : user.boxes())
        EXPECT_FALSE(b.text.contains(Q("добавлен в выбранные исполнения")));
}

TEST_F(AddTest, PartMaterialGroupIsJournalledInACheckedExecution)
{
    ScriptedUi user;
    user.setStrict(false);
    // Gives part 14 a second execution, signed up to level 3. Both receive the material, but only
    // this one is journalled, under -04.
    dsi(15, clsPart, "АБВГ.1-04", "Деталь", 3, "ivanov", "petrov");
    SpcCtx c = Loaded(14, "АБВГ.1-03", "Деталь");
    ASSERT_EQ(c.Spc.Variants.size(), 2u);
    Svc().ChooseExecutions = [](SpcCtx&, const SpcLine&) { return true; };
    SpcEditRequest r;
    r.After.Kind = 5;
    r.After.TableType = 7;
    r.After.PartID = 204;
    r.After.Amount = 1.5;
    r.After.MU = Q("кг");
    r.After.CodePN = Q("Лист АМг6 2,0");
    EXPECT_TRUE(mSpcEdit::AddSpcPRecordGroup(r, c));
    EXPECT_EQ(lines("SpcC", 14, 204), 1);
    EXPECT_EQ(lines("SpcC", 15, 204), 1);
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Isp, Q("-04"));
}

TEST_F(AddTest, CheckedExecutionWithoutItsBaseIsJournalled)
{
    ScriptedUi user;
    dsi(70, clsAssm, "ВГД.5-01", "Блок без основного", 3, "ivanov", "petrov");
    SpcCtx c = Loaded(70, "ВГД.5-01");
    // No base was found for ВГД.5-01. The journal row must not depend on one and still names the
    // execution by its suffix.
    ASSERT_EQ(c.BaseID, 0);
    SpcEditRequest r = NewLine(2, 31, "1", 2, "АБВГ.6", "Крышка");
    EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, c));
    ASSERT_EQ(logRows().size(), 1u);
    EXPECT_EQ(logRows()[0].Isp, Q("-01"));
}

TEST_F(AddTest, LineLookupGivesIdAndPosition)
{
    QString poz;
    // The arguments are table type, assembly and part; the position is returned through the
    // optional pointer. A result of 0 means there is no such line.
    EXPECT_GT(mSpcEdit::GetSpcLineID(2, 10, 30, &poz), 0);
    EXPECT_EQ(poz, Q("2"));
    EXPECT_EQ(mSpcEdit::GetSpcLineID(3, 12, 200), 0);
    EXPECT_GT(mSpcEdit::GetSpcLineID(7, 30, 204), 0);
}


// Another signs an execution while the chooser waits: its level at the write decides its journal
// row, or refuses it in the rule's own words while the others take the line.
TEST_F(AddTest, GroupTakesTheLevelsAsTheyAreAfterTheChooser)
{
    for (const SignedMeanwhile& c : kSignedMeanwhile) {
        SCOPED_TRACE(c.what);
        ScriptedUi user;
        user.setStrict(false);
        // Each pass starts without the part, without journal rows and with the signatures put
        // back, or the line of the pass before would count as a duplicate.
        db->exec(Q("DELETE FROM SpecDSI WHERE PartID = 14"));
        db->exec(Q("DELETE FROM LogSpc"));
        db->exec(Q(kDevelopedByIvanov));
        SpcCtx ctx = Loaded(10, "АБВГ.1");
        const QString meanwhile = Q(c.sql);
        Svc().ChooseExecutions = [&](SpcCtx&, const SpcLine&) {
            // Runs after the context was loaded, so the levels held in ctx are already old when
            // the hook returns. The write has to read them again.
            db->exec(meanwhile);
            return true;
        };
        SpcEditRequest r = NewLine(2, 14, "12", 1, "АБВГ.1-03", "Деталь той же базы");
        // True even when 11 refuses: the add counts as done as long as some execution took the
        // line.
        EXPECT_TRUE(mSpcEdit::AddSpcRecordGroup(r, ctx));
        EXPECT_EQ(lines("SpecDSI", 10, 14), 1);
        EXPECT_EQ(lines("SpecDSI", 11, 14), c.refused ? 0 : 1);
        EXPECT_EQ(lines("SpecDSI", 12, 14), 1);
        // the approved base journalled, and B-01 once it is checked
        QStringList journalled;
        // One journal row can name several executions separated by commas, so the names are split
        // and sorted before comparing; how they are spread over rows does not matter.
        for (const LogRow& row : logRows())
            journalled << row.Isp.split(u',');
        journalled.sort();
        const QStringList expected = c.refused ? QStringList{Q("-")} : QStringList{Q("-"), Q("-01")};
        EXPECT_EQ(journalled, expected);
        if (c.refused) {
            bool told = false;
            // Searches all messages, because the refusal of one execution need not be the last box
            // shown.
            for (const auto& b : user.messages())
                told = told || b.text.startsWith(Q("АБВГ.1-01\nРедактировать подписанную спецификацию может только тот"));
            EXPECT_TRUE(told);
        }
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    }
}

} // namespace
