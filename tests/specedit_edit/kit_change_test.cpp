// Kits and lots, and the writers of line change requests.
#include "EditFixture.h"
#include "common/QueryPlan.h"
#include <algorithm>

namespace {

// Works on kit 60, which the fixture already gives 1,5 of material 204 and the designators "1" and
// "2" of component 201. The component type picks the table: 3 goes to SpcK, 4 to SpcR with one row
// a unit, 5 to SpcM. Tests change the kit through add() and then read the tables back.
class KitTest : public EditFixture {
protected:
    SpcCtx kit() { SpcCtx c; c.Spc.ID = 60; c.Spc.PN = Q("KIT.1"); c.ClassGroup = Q("Сборка"); return c; }
    // Builds a new component and a new context for each call, so two calls share nothing but the
    // database. KitAddItem writes the resulting amount back into comp.Amount, which is how total
    // gets the sum and not the amount passed in.
    bool add(int type, qint64 row, const QVariant& amount, QVariant* total = nullptr)
    {
        ComponentInfo comp;
        comp.ComponentType = type;
        comp.RecID = row;
        comp.ID = row;
        comp.Amount = amount;
        SpcCtx c = kit();
        const bool ok = mSpcEdit::KitAddItem(comp, c);
        if (total)
            *total = comp.Amount;
        return ok;
    }
    // Ordered by row ID, so the result shows the designators in the order they were written. Its
    // size is the component's amount in the kit.
    QStringList kitRefs(qint64 row)
    {
        QStringList out;
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = 60 AND PartID = ? ORDER BY ID"), {row});
        for (; !rs.Eof(); rs.MoveNext())
            out << rs.Fields(0).toString();
        return out;
    }
};

TEST_F(KitTest, PurchasedComponentAmountsAddUpAndZeroDeletes)
{
    QVariant total;
    // An amount left null counts as one unit. The steps then run 0 + 1 = 1, 1 + 3 = 4 and 4 - 4 =
    // 0, and at 0 the line is removed instead of being kept with a zero.
    EXPECT_TRUE(add(3, 200, QVariant(), &total));
    EXPECT_EQ(total.toLongLong(), 1);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcK WHERE AssmID = 60")).toString(), Q("0"));
    EXPECT_TRUE(add(3, 200, Q("3"), &total));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 60")).toInt(), 4);
    EXPECT_TRUE(add(3, 200, Q("-4")));
    EXPECT_EQ(lines("SpcK", 60, 200), 0);
    EXPECT_FALSE(inTransaction());
}

TEST_F(KitTest, ReductionBelowZeroDeletesAndAMissingLineIsNotWrittenNegative)
{
    QVariant total;
    // 1,5 - 2 would be -0,5; the line goes and the caller is told 0, not the negative remainder.
    EXPECT_TRUE(add(5, 204, Q("-2"), &total)); // 1,5 - 2
    EXPECT_EQ(lines("SpcM", 60, 204), 0);
    EXPECT_EQ(total.toDouble(), 0.0);
    // Taking from a component the kit does not have succeeds and writes nothing, so callers get no
    // error for it.
    EXPECT_TRUE(add(3, 200, Q("-1")));
    EXPECT_EQ(lines("SpcK", 60, 200), 0);
    EXPECT_FALSE(inTransaction());
}

TEST_F(KitTest, LineWithZeroAmountHoldsWhatIsAdded)
{
    db->exec(Q("UPDATE SpcM SET Amount = 0 WHERE AssmID = 60"));
    // The -1 tells a line that exists with amount 0 from a missing one. It is a marker and must
    // not enter the sum: 0 + 2,5 has to give 2,5, where adding to the marker would give 1,5. The
    // line count of 1 below shows that the existing row is reused.
    EXPECT_EQ(mSpcEdit::GetKitLineAmount(5, 60, 204), -1);
    QVariant total;
    EXPECT_TRUE(add(5, 204, Q("2,5"), &total));
    EXPECT_EQ(lines("SpcM", 60, 204), 1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE AssmID = 60 AND PartID = 204")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(total.toDouble(), 2.5);
    // A purchased component's zero line likewise.
    db->exec(Q("INSERT INTO SpcK (AssmID, PartID, Amount, PozN) VALUES (60, 200, 0, '0')"));
    EXPECT_TRUE(add(3, 200, Q("5"), &total));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 60 AND PartID = 200")).toInt(), 5);
    EXPECT_EQ(total.toLongLong(), 5);
}

// A kit line's amount is one statement giving one row: the designators of a component are counted,
// not read; a line with amount 0 reads -1, a missing one 0.
TEST_F(KitTest, ALinesAmountIsOneRowAsked)
{
    for (const char* refDes : {"3", "4", "5"}) // after 201's "1" and "2"
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (60, 203, '0', ?)"), {Q(refDes)});
    db->exec(Q("INSERT INTO SpcK (AssmID, PartID, Amount, PozN) VALUES (60, 200, 4, '1')"));
    // Component 201 now has two designators in SpcR and a zero line in SpcK. The same ID must
    // therefore read 2 as type 4 and -1 as type 3, which fails if the type does not pick the
    // table.
    db->exec(Q("INSERT INTO SpcK (AssmID, PartID, Amount, PozN) VALUES (60, 201, 0, '2')"));
    struct Case {
        int type;
        qint64 row;
        double amount;
    } const cases[] = {{4, 203, 3}, {4, 201, 2}, {4, 202, 0}, {3, 200, 4}, {3, 201, -1}, {3, 202, 0}, {5, 204, 1.5}, {5, 200, 0}};
    sqlite3* h = Db().handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.row);
        auto amount = [&] { return mSpcEdit::GetKitLineAmount(c.type, 60, c.row); };
        EXPECT_DOUBLE_EQ(amount(), c.amount);
        // Without an SQLite handle the statements cannot be inspected, so just the amounts are
        // checked.
        if (!h)
            continue;
        // The first check wants a single statement, the second at most one row from it. Component
        // 203 has three designators, so reading them one by one would give three rows and fail
        // here.
        EXPECT_EQ(StepsOnFile(h, amount).size(), 1);
        EXPECT_LE(RowsOnFile(h, amount), 1);
    }
}

TEST_F(KitTest, DesignatorsContinueAfterTheHighestAndNegativeDeletesOnlyThatComponent)
{
    // The row belongs to 201, yet it moves the numbering for 203: the highest number is looked for
    // over the whole kit, so 12 is followed by 13, 14 and 15.
    db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (60, 201, '0', '12')"));
    EXPECT_TRUE(add(4, 203, 3));
    EXPECT_EQ(kitRefs(203), (QStringList{Q("13"), Q("14"), Q("15")}));
    // 201 holds "1", "2" and "12" at this point. Two go and "12" is the one left, as the first
    // entry of the kit's designator list confirms; the three rows of 203 are untouched.
    EXPECT_TRUE(add(4, 201, -2));
    EXPECT_EQ(kitRefs(201).size(), 1);
    EXPECT_EQ(kitRefs(203).size(), 3);
    EXPECT_EQ(mSpcEdit::GetKitRefDesList(60).first(), Q("12"));
}

TEST_F(KitTest, WrongTypeAndBadAmountAreRefusedWithABox)
{
    ScriptedUi user;
    // The answers are used in the order they are queued: the first box is for the part of type 2,
    // the second for the amount that is not a number. Both calls must return false and leave
    // neither a line nor an open transaction.
    user.answerMsg(ui::vbOK, Q("Кит может содержать только покупные изделия и материалы"));
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(add(2, 30, 1));
    EXPECT_FALSE(add(3, 200, Q("два")));
    EXPECT_EQ(user.last().title, Q("KitAddItem"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(lines("SpcK", 60, 200), 0);
    EXPECT_FALSE(inTransaction());
}

// A kit holds one designator line a unit, numbered up to the notation's 16-bit numbers, and 32-bit
// amounts: more is refused before a line is written (not a million INSERTs first).
TEST_F(KitTest, MoreThanAKitHoldsIsRefusedBeforeALineIsWritten)
{
    ScriptedUi user;
    // No answers are queued in this test. The boxes are let through and their texts are checked
    // afterwards.
    user.setStrict(false);
    const auto refs = [&] { return count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 60")); };
    const qint64 before = refs();
    // Two different limits: a million designators is over 32767, and 3000000000 is over
    // 2147483647, the largest signed 32-bit amount.
    EXPECT_FALSE(add(4, 203, 1000000));
    EXPECT_FALSE(add(3, 200, Q("3000000000")));
    EXPECT_EQ(refs(), before);
    EXPECT_EQ(lines("SpcK", 60, 200), 0);
    ASSERT_EQ(user.messages().size(), 2u);
    EXPECT_TRUE(user.message(0).text.contains(Q("1000000 больше, чем может содержать Кит (не больше 32767)")))
        << user.message(0).text.toStdString();
    EXPECT_EQ(user.message(0).title, Q("KitAddItem"));

    // Numbered on from the highest: the last number a kit can give is 32767.
    db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (60, 201, '0', '32765')"));
    // 32765 + 3 = 32768 is one too many, and the whole request is refused instead of being filled
    // up to the limit. Two more end exactly at 32767. The limit is on the number given, not on how
    // many rows there are, since this kit holds only a few.
    EXPECT_FALSE(add(4, 203, 3));
    EXPECT_TRUE(user.last().text.contains(Q("не может содержать больше 32767 позиционных обозначений")));
    EXPECT_EQ(kitRefs(203), QStringList());
    EXPECT_TRUE(add(4, 203, 2));
    EXPECT_EQ(kitRefs(203), (QStringList{Q("32766"), Q("32767")}));
    EXPECT_FALSE(inTransaction());
}

TEST_F(KitTest, LotRule)
{
    SpcCtx notTop = Loaded(11, "АБВГ.1-01");
    // CheckKitLot reports a refusal by throwing, and error number 0 from CatchError means nothing
    // was thrown.
    auto e = CatchError([&] { mSpcEdit::CheckKitLot(notTop); });
    EXPECT_TRUE(mSpcEdit::IsAppError(e, mSpcEdit::kErrRefused));
    EXPECT_EQ(e.description(), Q("Лот может быть добавлен только в спецификацию верхнего уровня"));

    SpcCtx top = Loaded(10, "АБВГ.1");
    EXPECT_EQ(CatchError([&] { mSpcEdit::CheckKitLot(top); }).number(), 0);
    line("SpecDSI", 10, 60, "0");
    // The context was loaded before lot 60 was added, and the check still finds it, so the answer
    // comes from the tables and not from what was loaded.
    EXPECT_EQ(CatchError([&] { mSpcEdit::CheckKitLot(top); }).description(), Q("Cборка может содержать только один Лот"));
}

// Builds line change requests and runs them through the writers, which expect the caller to own
// the transaction. ChangePozN is the exception: its tests open none and check that none is left
// open.
class ChangeTest : public EditFixture {
protected:
    SpcEditRequest req(int tab, qint64 assm, qint64 part, const char* field, const QVariant& oldV, const QVariant& newV,
                       const char* execPN, int sig, const char* refDes = "")
    {
        SpcEditRequest r;
        r.Before = Line(tab, assm, part, refDes);
        // After starts as a copy of Before, because the change itself travels in Field, OldValue
        // and NewValue. The writer may fill After in, as the test of the group position shows with
        // After.PozN.
        r.After = r.Before;
        r.ByRefDes = *refDes != 0;
        r.ExecPN = Q(execPN);
        r.Signature = sig;
        r.Field = Q(field);
        r.OldValue = oldV;
        r.NewValue = newV;
        return r;
    }
    QString apply(SpcEditRequest& r)
    {
        // An empty text means success and commits; a text is a refusal and rolls back. A writer
        // that throws would skip both and leave the transaction open, so a test that expects an
        // exception must not come through here.
        Ses().WS->BeginTrans();
        const QString t = r.Before.TableType == 7 ? mSpcEdit::UpdateSpcPRecord(r, false) : mSpcEdit::UpdateSpcRecord(r, false);
        if (t.isEmpty())
            Ses().WS->CommitTrans();
        else
            Ses().WS->Rollback();
        return t;
    }
};

TEST_F(ChangeTest, AmountJournalsRemovalOrAdditionAndNoteNothing)
{
    // The journal action follows the direction of the change: 3 to 2 is a deletion, 2 to 3 an
    // addition. The third request changes the note and adds no row, hence two rows for three
    // requests.
    SpcEditRequest down = req(2, 10, 30, "Amount", 3, 2, "АБВГ.1", 4);
    EXPECT_EQ(apply(down), QString());
    SpcEditRequest up = req(2, 10, 30, "Amount", 2, 3, "АБВГ.1", 4);
    EXPECT_EQ(apply(up), QString());
    SpcEditRequest note = req(2, 10, 30, "DescriptSpc", Q("a"), Q("b"), "АБВГ.1", 4);
    EXPECT_EQ(apply(note), QString());
    const auto log = logRows();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ActionID, Ses().actDeleted);
    EXPECT_EQ(log[0].Old, Q("3"));
    EXPECT_EQ(log[0].New, Q("2"));
    EXPECT_EQ(log[1].ActionID, Ses().actAdded);
    EXPECT_EQ(log[0].Isp, Q("-"));
    EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString(), Q("b"));
}

TEST_F(ChangeTest, ReplacingByAPartAlreadyThereIsRefused)
{
    // Puts part 31 at one position everywhere. Otherwise its differing positions in the group
    // could raise the group error before the refusal tested here.
    db->exec(Q("UPDATE SpecDSI SET PozN = '8' WHERE PartID = 31"));
    SpcEditRequest r = req(2, 11, 30, "PartID", 30, 31, "АБВГ.1-01", 2);
    EXPECT_EQ(apply(r), Q("Спецификация АБВГ.1-01\r\rуже содержит АБВГ.6\r\rзамена невозможна!"));
    EXPECT_EQ(lines("SpecDSI", 11, 30), 1);
}

TEST_F(ChangeTest, DesignatorJoinsTheExistingLineOrGetsPositionZero)
{
    // 203 is already in B at position 7: R1 joins it.
    SpcEditRequest join = req(4, 10, 201, "PartID", 201, 203, "АБВГ.1", 4, "R1");
    EXPECT_EQ(apply(join), QString());
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcR WHERE AssmID = 10 AND RefDes = 'R1'")).toString(), Q("7"));
    EXPECT_EQ(value(Q("SELECT PartID FROM SpcR WHERE AssmID = 10 AND RefDes = 'R1'")).toLongLong(), 203);
    const auto log = logRows();
    // Moving one designator is journalled as two rows, one for each component: 201 falls from 3 to
    // 2, and 203 rises to 2. The designator moved stands in brackets after the new count.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ActionID, Ses().actDeleted);
    EXPECT_EQ(log[0].Old, Q("3"));
    EXPECT_EQ(log[0].New, Q("2 (R1)"));
    EXPECT_EQ(log[1].ActionID, Ses().actAdded);
    EXPECT_EQ(log[1].New, Q("2 (R1)"));

    // A row used nowhere in the group: the moved designator gets "0".
    d28("D28R", 205, 101, 901, "RC-OTHER");
    SpcEditRequest alone = req(4, 10, 201, "PartID", 201, 205, "АБВГ.1", 2, "R2");
    EXPECT_EQ(apply(alone), QString());
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcR WHERE AssmID = 10 AND RefDes = 'R2'")).toString(), Q("0"));
}

TEST_F(ChangeTest, NewComponentTakesItsGroupPositionWhenFree)
{
    // Part 31 has position 8 in B-01 (and 9 in B-02): the group disagrees.
    SpcEditRequest bad = req(2, 10, 30, "PartID", 30, 31, "АБВГ.1", 4);
    // The transaction is handled here and not by apply(), because the writer throws in this case
    // and the rollback has to follow the catch.
    Ses().WS->BeginTrans();
    EXPECT_TRUE(mSpcEdit::IsAppError(CatchError([&] { mSpcEdit::UpdateSpcRecord(bad, false); }), mSpcEdit::kErrGroupPoz));
    Ses().WS->Rollback();
    db->exec(Q("UPDATE SpecDSI SET PozN = '8' WHERE PartID = 31"));
    SpcEditRequest ok = req(2, 10, 30, "PartID", 30, 31, "АБВГ.1", 1);
    EXPECT_EQ(apply(ok), QString());
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 10 AND PartID = 31")).toString(), Q("8"));
    // The position found in the group is also handed back in the request, so the caller can show
    // it without reading the line again.
    EXPECT_EQ(ok.After.PozN, Q("8"));
}

TEST_F(ChangeTest, PositionChangeSkipsTakenExecutionsAndJournalsOnce)
{
    ScriptedUi user;
    SpcCtx c = Loaded(10, "АБВГ.1");
    SpcLine l = Line(2, 10, 30);
    // 8 is taken in B-01 by part 31.
    EXPECT_EQ(mSpcEdit::ChangePozN(c, l, Q("2"), Q("8")), QVariant(0));
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString(), Q("8"));
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 11 AND PartID = 30")).toString(), Q("2"));
    EXPECT_EQ(value(Q("SELECT PozN FROM SpecDSI WHERE AssmID = 12 AND PartID = 30")).toString(), Q("8"));
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ActionID, Ses().actPozChanged);
    EXPECT_EQ(log[0].Isp, Q("-,-02"));
    EXPECT_EQ(log[0].Old, Q("2"));
    EXPECT_EQ(log[0].New, Q("8"));
    EXPECT_FALSE(inTransaction());
}

TEST_F(ChangeTest, PartMaterialReplacementJournalsBothRows)
{
    // The new material takes its class from material 103.
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (104, (SELECT ClassID FROM Material WHERE ID = 103), 'Пруток', 'ПР', 'кг')"));
    d28("D28M", 206, 104, Ses().SysMnfID, "Пруток");
    // Level 3 makes the part a checked one, so that the replacement is journalled.
    db->exec(Q("UPDATE DSI SET Signature = 3, Razrab = 'ivanov', Prov = 'petrov' WHERE ID = 30"));
    SpcEditRequest r = req(7, 30, 204, "PartID", 204, 206, "АБВГ.5", 3);
    EXPECT_EQ(apply(r), QString());
    EXPECT_EQ(lines("SpcC", 30, 206), 1);
    const auto log = logRows();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ActionID, Ses().actDeleted);
    EXPECT_EQ(log[1].ActionID, Ses().actAdded);
    EXPECT_EQ(log[1].Old, Q("0"));
}

} // namespace

namespace {

// A part's material line: the writer journals by the part's level as it is now, not by the
// request's (the window loaded the part before it was checked).
TEST_F(ChangeTest, PartMaterialAmountJournalsByTheLevelAsItIsNow)
{
    db->exec(Q("UPDATE DSI SET Signature = 3, Razrab = 'ivanov', Prov = 'petrov' WHERE ID = 30"));
    SpcEditRequest r = req(7, 30, 204, "Amount", 0.5, 0.75, "АБВГ.5", 1);
    EXPECT_EQ(apply(r), QString());
    const auto log = logRows();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ActionID, Ses().actAdded);
}

} // namespace

namespace {

// A position changed over 70 approved executions: every one takes it, and the journal names every
// execution once, in rows each within their column.
TEST_F(ChangeTest, PositionChangeOverSeventyApprovedExecutionsIsJournalledWithinTheColumn)
{
    ScriptedUi user;
    QStringList suffixes;
    for (int i = 0; i < 70; ++i) {
        // The base execution is listed as "-" and has no suffix in its number; the others are
        // padded to two digits, so i = 7 gives "-07" and "ВЕРС.9-07".
        const QString suffix = i == 0 ? Q("-") : QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString pn = i == 0 ? Q("ВЕРС.9") : Q("ВЕРС.9") + suffix;
        dsi(1000 + i, clsAssm, pn.toUtf8().constData(), "Плата", 4, "ivanov", "petrov");
        line("SpecDSI", 1000 + i, 30, "2");
        suffixes << suffix;
    }
    SpcCtx c = Loaded(1000, "ВЕРС.9");
    SpcLine l = Line(2, 1000, 30);
    EXPECT_EQ(mSpcEdit::ChangePozN(c, l, Q("2"), Q("7")), QVariant(0));
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(count(Q("SELECT ID FROM SpecDSI WHERE PartID = 30 AND PozN = '7'")), 70);
    QStringList journalled;
    for (const LogRow& r : logRows()) {
        EXPECT_EQ(r.ActionID, Ses().actPozChanged);
        // All 70 suffixes in one string would take 1 + 69 * 3 characters and 69 commas, 277 in
        // all. That is over 255, so the list has to be split over more than one row.
        EXPECT_LE(r.Isp.size(), 255);
        journalled << r.Isp.split(u',');
    }
    // Both lists are sorted because neither the order nor the place of the split matters.
    // Comparing whole lists catches an execution that is missing as well as one named twice.
    std::sort(journalled.begin(), journalled.end());
    std::sort(suffixes.begin(), suffixes.end());
    EXPECT_EQ(journalled, suffixes);

    // The same change again today: the executions listed stay listed once.
    db->exec(Q("UPDATE SpecDSI SET PozN = '2' WHERE PartID = 30 AND AssmID >= 1000"));
    const size_t rows = logRows().size();
    EXPECT_EQ(mSpcEdit::ChangePozN(c, l, Q("2"), Q("7")), QVariant(0));
    EXPECT_EQ(logRows().size(), rows);
    EXPECT_FALSE(inTransaction());
}

} // namespace
