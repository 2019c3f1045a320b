// Group replace, group delete and the quantity edit of the where-used window.
#include "UseFixture.h"
#include "common/QueryPlan.h"
#include "common/RacingUser.h"

#include "controls/cListView.h"
#include "controls/StatusBar.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "whereused/UseLines.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

// Checks that edits started from the where-used list are written whole or not at all. A test opens
// a window, searches to fill LV, selects rows, queues the answers in user and calls the handler.
// The answers come first because the message boxes appear inside the handler; pending() of zero
// then shows that the queued ones were used up. Results are read from the specification tables,
// the LogSpc journal and the transaction depth, as the list alone would not show a half-written
// change. In the fixture's data АБВГ.2 is journalled and АБВГ.1 is not.
class EditsTest : public UseFixture {
protected:
    // The group handlers work on rows of LV, so the search has to run before anything can be
    // selected.
    frmUseComp* Searched(qint64 item)
    {
        frmUseComp* w = OpenOwn(item);
        w->cmdSearch_Click();
        return w;
    }
    // Counts over all assemblies, so a complete replace shows as the whole count moving from one
    // part to the other.
    qint64 Lines(qint64 part) { return count(Q("SELECT COUNT(*) FROM SpecDSI WHERE PartID = ?"), {part}); }
    qint64 Journal() { return count(Q("SELECT COUNT(*) FROM LogSpc")); }
    void SelectAll(frmUseComp* w)
    {
        for (int r = 0; r < w->LV.count(); ++r)
            w->LV.ItemSelected(r, true);
    }
    // An electronics component with two replacement rows: 210 (code A) and 211 (code B).
    void Resistor(const char* codeA, const char* codeB)
    {
        // The inserts follow their references: PKIR looks up the class by name, and the D28R rows
        // point to component 110.
        db->exec(Q("INSERT INTO ClassPKIR (clGroup, clName) VALUES ('Резисторы', 'Чип')"));
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, "
                   "(SELECT ID FROM ClassPKIR WHERE clName = 'Чип'), 'RC0603', 'r1', '1')"));
        // Both rows belong to component 110 and differ in PartMnf, so replacing 210 by 211 swaps
        // the replacement row and not the component.
        for (qint64 row : {210, 211})
            db->exec(Q("INSERT INTO D28R (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                       "VALUES (?, 110, 50, ?, ?, '<>', ?, '<>')"),
                     {row, Q(row == 210 ? codeA : codeB), Ses().SysSuppID, Ses().SysStatID});
    }
};

TEST_F(EditsTest, ReplaceChangesTheSelectedLinesWithTheirJournalRows)
{
    frmUseComp* w = Searched(p1);
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_FALSE(w->cmdChange->isHidden());
    // The button is visible but disabled after a search; selecting lines opens the part number
    // box, and choosing a replacement there enables the button.
    EXPECT_FALSE(w->cmdChange->isEnabled());
    SelectAll(w);
    EXPECT_TRUE(w->cbPartNumb->isEnabled());
    w->cbPartNumb->setCurrentIndex(w->cbPartNumb->findText(Q("ДЕТ.2")));
    w->cbPartNumb_Click();
    EXPECT_TRUE(w->cmdChange->isEnabled());

    user->answerMsg(ui::vbYes, Q("Попытка заменить ДЕТ.1 на ДЕТ.2\n\nКоличество изменяемых записей : 2\n\nПродолжить выполнение?"));
    w->cmdChange_Click();
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(Lines(p1), 0);
    EXPECT_EQ(Lines(p2), 2);
    // The list shows where ДЕТ.1 is used, so both replaced lines leave it, the status bar counts
    // 0, and the part number box returns to the component searched for.
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->StBarLV->PanelText(3), Q("Найдено вхождений:  0"));
    EXPECT_EQ(w->cbPartNumb->currentText(), Q("ДЕТ.1"));
    // АБВГ.2 is checked (level 3): the old part leaves and the new comes; АБВГ.1 is not journalled.
    EXPECT_EQ(Journal(), 2);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = 'АБВГ.2' AND PartPN = 'ДЕТ.1' AND ActionID = ?"),
                    {Ses().actDeleted}),
              1);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = 'АБВГ.2' AND PartPN = 'ДЕТ.2' AND ActionID = ?"),
                    {Ses().actAdded}),
              1);
}

TEST_F(EditsTest, AnswerNoOrAFailingWriteLeavesEverythingAsItWas)
{
    frmUseComp* w = Searched(p1);
    SelectAll(w);
    user->answerMsg(ui::vbNo, Q("Продолжить выполнение?"));
    w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0);
    EXPECT_EQ(Lines(p1), 2);
    EXPECT_EQ(w->LV.count(), 2);

    // A journal row dated tomorrow stops the journal writer inside the transaction: the line of
    // АБВГ.1, already changed, is rolled back with it.
    db->exec(Q("INSERT INTO LogSpc (Date, AssmPN, ActionID, Author) VALUES (?, 'X', 1, ?)"),
             {mSpcEdit::TodayNumber() + 1, Ses().UserName});
    // Taken after the row dated tomorrow is inserted, so that row is part of the count and only
    // rows left by the failed change could alter it.
    const qint64 before = Journal();
    SelectAll(w);
    // Answers are used in the order they are queued: Yes starts the change, and OK then closes the
    // error box it ends in.
    user->answerMsg(ui::vbYes, Q("Продолжить выполнение?"));
    user->answerMsg(ui::vbOK, Q("Сегодня не может быть"));
    w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().title, Q("frmUseComp:ChangeRecSpcFromFind"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_EQ(Lines(p1), 2);
    EXPECT_EQ(Lines(p2), 0);
    EXPECT_EQ(Journal(), before);
    EXPECT_EQ(w->LV.count(), 2);
    EXPECT_EQ(w->LV.SelectedCount(), 1);
    // A depth of 0 shows that the failure path closed its transaction; one left open would swallow
    // the next edit.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(EditsTest, UnknownPartNumberAndVanishedLineChangeNothing)
{
    frmUseComp* w = Searched(p1);
    SelectAll(w);
    // An unknown part number ends in this single box: no Yes is queued, because the change is
    // refused before the confirmation.
    user->answerMsg(ui::vbOK, Q("Компонент НЕТ.1 не найден в Базе\nПовторите процедуру поиска входимости"));
    w->ChangeRecSpcFromFind(Q("НЕТ.1"), 0);

    // Another user removed one found line meanwhile.
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p1});
    // The window has not searched again, so it still lists the removed line of АБВГ.1 as selected.
    // The line of АБВГ.2 is selected too and would be replaceable, but it stays ДЕТ.1 because the
    // whole group is given up.
    user->answerMsg(ui::vbOK, Q("Компонент не найден в Спецификации\nПовторите процедуру поиска входимости"));
    w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(Lines(p1), 1);
    EXPECT_EQ(Lines(p2), 0);
}

TEST_F(EditsTest, RefusedLineAnsweredYesIsLeftAndTheOthersChange)
{
    // АБВГ.2 was developed by someone else: its line is refused.
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'ivanov' WHERE ID = ?"), {a2});
    frmUseComp* w = Searched(p1);
    SelectAll(w);
    // Two questions come in this order: the first reports the refused line and asks whether to go
    // on, the second confirms the rest. Two lines were selected and one was refused, so it counts
    // 1.
    user->answerMsg(ui::vbYes, Q("Продолжить?"));
    user->answerMsg(ui::vbYes, Q("Количество изменяемых записей : 1"));
    w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a2, p1}), 1);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p2}), 1);
    // Only the refused line still holds ДЕТ.1, so it is the one row left; column 4 shows the
    // assembly's part number.
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("АБВГ.2"));
}

// Two group changes of lines of the same assemblies, listed in the other order: the owners are
// taken in the order of their keys, so another user holding the lower owner and writing the higher
// one once this change waits for it never waits for this one in turn. Many rounds, each from the
// start: a deadlock comes from how two transactions happen to interleave.
TEST_F(EditsTest, GroupChangesOfTheSameAssembliesInTheOtherOrderNeverWaitForEachOther)
{
    // The race below locks a1 first and writes a2 afterwards, so it tests the key order only if a1
    // is the lower key.
    ASSERT_LT(a1, a2);
    struct Case {
        const char* what;
        std::function<void(frmUseComp*)> run;
        qint64 newLines; // lines of ДЕТ.2 after it
    } const cases[] = {
        {"replace", [](frmUseComp* w) { w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0); }, 2},
        {"delete", [](frmUseComp* w) { w->DeleteRecSpcFromFind(); }, 0},
    };
    for (const Case& c : cases)
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            // The previous round left its lines under ДЕТ.2 or deleted them, so both parts are
            // cleared and the two lines of ДЕТ.1 are put back.
            db->exec(Q("DELETE FROM SpecDSI WHERE PartID IN (?, ?)"), {p1, p2});
            line(a1, p1, 1);
            line(a2, p1, 2);
            db->exec(Q("DELETE FROM LogSpc"));
            frmUseComp* w = Searched(p1);
            ASSERT_EQ(w->LV.count(), 2);
            SelectAll(w);
            // The round number makes the name differ from the one the previous round left, so
            // finding it at the end proves that the other user's write of this round went through.
            const QString name = QStringLiteral("Блок питания %1").arg(round);
            const size_t boxes = user->boxes().size();
            {
                // The inner block destroys the other user before the checks below read the
                // database.
                RacingUser other(*db, QStringLiteral("SELECT Signature FROM DSI WHERE ID = %1").arg(a1));
                if (!other.writeOnceWaitedFor(QStringLiteral("UPDATE DSI SET KodName = '%1' WHERE ID = %2").arg(name).arg(a2))) {
                    // GTEST_SKIP returns from the test at once, so the window has to be deleted
                    // before it.
                    delete w;
                    GTEST_SKIP() << "on a file the whole file has one writer at a time";
                }
                user->answerMsg(ui::vbYes, Q("Продолжить выполнение?"));
                c.run(w);
            }
            EXPECT_EQ(user->pending(), 0u);
            // Exactly one new box, the confirmation, is allowed. An error box from a deadlock
            // would make it two, and its text is printed.
            EXPECT_EQ(user->boxes().size(), boxes + 1) << user->last().text.toStdString();
            // both lines with their journal rows (АБВГ.2 is checked), and the other's write
            EXPECT_EQ(Lines(p1), 0);
            EXPECT_EQ(Lines(p2), c.newLines);
            // Only "more than none" is asked because the cases differ: a replace journals a
            // deletion and an addition for АБВГ.2, a delete journals just the deletion.
            EXPECT_GT(count(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = 'АБВГ.2'")), 0);
            EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = ?"), {a2}).toString(), name);
            EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
            // A component has one window at a time, so this one must go for the next round to
            // start with a new one.
            delete w;
        }
}

TEST_F(EditsTest, DeleteRemovesTheLinesInOneTransaction)
{
    frmUseComp* w = Searched(p1);
    SelectAll(w);
    user->answerMsg(ui::vbYes, Q("Попытка удалить ДЕТ.1\n\nКоличество удаляемых записей : 2"));
    // The key handler is called with code 0x2E to show that the keyboard reaches the same group
    // delete, with its confirmation, as DeleteRecSpcFromFind.
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(Lines(p1), 0);
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = 'АБВГ.2' AND ActionID = ?"), {Ses().actDeleted}), 1);

    // A technologist may not delete assembly lines here: nothing is asked, nothing changes.
    frmUseComp* w2 = Searched(a2);
    // The rights are changed after the search, so the refusal has to come from the delete itself
    // and not from how the window was opened.
    Ses().UserRights = 0x4500;
    SelectAll(w2);
    w2->DeleteRecSpcFromFind();
    EXPECT_EQ(Lines(a2), 1);
}

TEST_F(EditsTest, QuantityEditWritesOnEnterAndRefusesZero)
{
    frmUseComp* w = Searched(p1);
    const int row = Row(w, a1);
    ASSERT_GE(row, 0);
    w->StartAmountEdit(row);
    ASSERT_TRUE(w->EditOpen());
    w->tbEdit->setText(Q("4"));
    // The argument tells whether the edit is cancelled: false writes 4 to the line and the list,
    // while true below drops the typed 9 and leaves 4 stored.
    w->EndLVCedit(false);
    EXPECT_EQ(count(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p1}), 4);
    EXPECT_EQ(w->LV.ItemText(6, row), Q("4"));

    w->StartAmountEdit(row);
    w->tbEdit->setText(Q("9"));
    w->EndLVCedit(true);
    EXPECT_EQ(count(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p1}), 4);

    w->StartAmountEdit(row);
    // A negative quantity is refused with a message and the stored 4 stays.
    w->tbEdit->setText(Q("-2"));
    user->answerMsg(ui::vbOK, Q("Количество должно быть положительным числом!"));
    w->EndLVCedit(false);
    EXPECT_EQ(user->last().title, Q("Редактирование спецификации"));
    EXPECT_EQ(count(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p1}), 4);
}

namespace {

// A group of three executions, each holding ДЕТ.1 at position 3 (ДЕТ.2 is used nowhere).
class GroupEditsTest : public EditsTest {
protected:
    void SetUp() override
    {
        // The base comes first because item, clUnits and p1 used below are prepared by it.
        EditsTest::SetUp();
        for (const char* pn : {"ГР.5", "ГР.5-01", "ГР.5-02"}) {
            const qint64 g = item(clUnits, pn, "Узел");
            db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '3', 1)"), {g, p1});
            group.push_back(g);
        }
    }
    // Keys in the order of creation, so group[0] is ГР.5, the execution opened as the
    // specification below.
    std::vector<qint64> group;
};

TEST_F(GroupEditsTest, ReplaceKeepsThePositionInEveryExecutionAndTheGroupStaysEditable)
{
    frmUseComp* w = Searched(p1);
    // The search finds five lines, two from the fixture and three from the group. Selecting by the
    // prefix in column 4 leaves the fixture's two out, hence the 3 in the confirmation.
    for (int r = 0; r < w->LV.count(); ++r)
        w->LV.ItemSelected(r, w->LV.ItemText(4, r).startsWith(Q("ГР.5")));
    user->answerMsg(ui::vbYes, Q("Количество изменяемых записей : 3"));
    w->ChangeRecSpcFromFind(Q("ДЕТ.2"), 0);
    EXPECT_EQ(user->pending(), 0u);
    for (qint64 g : group)
        EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = ? AND PartID = ? AND PozN = '3'"), {g, p2}), 1)
            << g;

    // The group specification reads and edits the line: its position goes to every execution.
    SpcCtx c;
    c.Spc.ID = group[0];
    c.Spc.PN = Q("ГР.5");
    c.ClassGroup = Q("Сборка");
    // The context has to be completed from the key, part number and class group set above before
    // the list is filled from it.
    mSpcEdit::GetAssmData(c);
    // Declared before LV and so destroyed after it: the list goes first and the host does not try
    // to delete it a second time.
    QWidget host;
    host.resize(1200, 600);
    cListView LV;
    LV.Create(&host, LVS_REPORT, 0, 0, 1200, 600);
    for (int col = 0; col < 14; ++col)
        LV.AddColumn(col, QString::number(col), 80);
    LV.PossibleEdit(true);
    LV.CurrDataType(1);
    mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    // The line is found by its contents, the key of ДЕТ.2 in column 0 and "2" in column 1, so the
    // test does not depend on where the fill puts it. If nothing matches, -1 fails the assertion.
    int row = -1;
    for (int i = 0; i < LV.count(); ++i)
        if (LV.ItemText(0, i) == QString::number(p2) && LV.ItemText(1, i) == Q("2"))
            row = i;
    ASSERT_GE(row, 0);
    QString text = Q("4");
    mSpcEdit::EndEditSpc(c, row, 4, LV, text, 2, 0);
    // One edit was made in one list, yet three rows carry position 4, one for each execution. Had
    // the replace lost a position in one of them, the line would no longer be common to the group.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpecDSI WHERE PartID = ? AND PozN = '4'"), {p2}), 3);
    EXPECT_EQ(user->pending(), 0u);
}

TEST_F(EditsTest, ReplacingEveryDesignatorRowOfAnExpandedLineKeepsItsPosition)
{
    Resistor("RC-A", "RC-B");
    for (const char* rd : {"R1", "R2", "R3"})
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, 210, '7', ?)"), {a2, Q(rd)});
    mUse::FindUse(4, 210, false);
    auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
    w->cmdSearch_Click();
    ASSERT_EQ(w->LV.count(), 1);
    // R1, R2 and R3 are found as one line; toggling it splits it into three rows that can be
    // selected separately, and the confirmation then counts 3.
    w->ToggleDesignatorRows(0);
    ASSERT_EQ(w->LV.count(), 3);
    SelectAll(w);
    user->answerMsg(ui::vbYes, Q("Количество изменяемых записей : 3"));
    // The replacement's key is passed along with its code, because the new value is row 211 and
    // not an own item found by its part number.
    w->ChangeRecSpcFromFind(Q("RC-B"), 211);
    EXPECT_EQ(user->pending(), 0u);
    // All three old rows leave the line in this change, so position 7 has to be carried over to
    // the new rows even though none of the old ones remains to take it from.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = 211 AND PozN = '7'"), {a2}), 3);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE PartID = 210")), 0);
    EXPECT_EQ(w->LV.count(), 0);
}

TEST_F(EditsTest, QuantityChangedByAnotherUserIsRefusedAsStale)
{
    frmUseComp* w = Searched(p1);
    const int row = Row(w, a1);
    ASSERT_GE(row, 0);
    ASSERT_EQ(w->LV.ItemText(6, row), Q("1"));
    // The base now holds 6 while the list still shows 1, so the next edit starts from a stale
    // value.
    db->exec(Q("UPDATE SpecDSI SET Amount = 6 WHERE AssmID = ? AND PartID = ?"), {a1, p1});
    const qint64 journal = Journal();
    // "4" is an ordinary new value and "1" repeats what the list shows. The second must be refused
    // as well: taking it for "nothing changed" would hide that the base holds 6.
    for (const char* typed : {"4", "1"}) {
        w->StartAmountEdit(row);
        w->tbEdit->setText(Q(typed));
        user->answerMsg(ui::vbOK, Q("Данные в Ostrel не совпадают с данными в Базе!"));
        w->EndLVCedit(false);
        EXPECT_EQ(user->pending(), 0u) << typed;
        EXPECT_EQ(count(Q("SELECT Amount FROM SpecDSI WHERE AssmID = ? AND PartID = ?"), {a1, p1}), 6) << typed;
    }
    EXPECT_EQ(Journal(), journal);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

} // namespace

// A part's material quantity is the technologist's edit: the signature rule of the part's
// specification does not keep it from any role with a bit of 0x4500, whoever signed the part.
TEST_F(EditsTest, PartMaterialQuantityOfASignedPartIsWrittenByEveryRoleOfTheTechnologistsBits)
{
    const qint64 clMat = id(Q("SELECT ID FROM ClassMaterial"));
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1)"));
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (120, ?, 'Лист 2 Ст3', 'l1', 'кг')"), {clMat});
    db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (220, 120, ?, 'Лист 2 Ст3', ?, '<>', ?, '<>')"),
             {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (?, 220, 0.25, 'кг')"), {p1});
    // The signer ivanov is none of the three roles below, so no edit can pass on the ground that
    // the user developed the part.
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'ivanov', DateR = 45000 WHERE ID = ?"), {p1});
    struct Role {
        const char* login;
        int mask;
        const char* typed;
        double stored;
    };
    // Each mask shares a bit with 0x4500: the first equals it, 0x574B contains it whole, and
    // 0x2690 & 0x4500 leaves 0x0400, so a single common bit is enough. The typed values differ, so
    // a stored one cannot come from an earlier role.
    for (const Role& r : {Role{"volkova", 0x4500, "0,5", 0.5}, Role{"petrov", 0x574B, "0,75", 0.75},
                          Role{"sidorova", 0x2690, "1,25", 1.25}}) {
        SCOPED_TRACE(r.login);
        Ses().UserName = Q(r.login);
        Ses().UserRights = r.mask;
        mUse::FindUse(5, 220, false);
        auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
        w->cmdSearch_Click();
        const int row = Row(w, p1);
        ASSERT_GE(row, 0);
        w->StartAmountEdit(row);
        w->tbEdit->setText(Q(r.typed));
        w->EndLVCedit(false);
        EXPECT_TRUE(user->boxes().empty()) << user->last().text.toStdString();
        // id returns a whole number, so the amount is read in hundredths: 0.75 comes back as 75
        // and is divided again. A direct read would lose the fraction.
        EXPECT_DOUBLE_EQ(id(Q("SELECT Amount * 100 FROM SpcC WHERE AssmID = ?"), {p1}) / 100.0, r.stored);
        delete w;
    }
}

// A replacement the owner already holds is refused, asked by one statement stopping at the first of
// the owner's lines of it, however many it holds.
TEST_F(EditsTest, AReplacementTheOwnerHoldsIsAskedUpToItsFirstLine)
{
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '7', 1)"), {a1, p1}); // a second line
    // The cases hold two lines, one line and none. The first two give the refusal naming the
    // assembly and the part; the last gives an empty text, meaning the replacement is possible.
    struct Case {
        qint64 assm, part;
        const char* pn;
        const char* refusal;
    } const cases[] = {
        {a1, p1, "ДЕТ.1", "Спецификация АБВГ.1\r\rуже содержит ДЕТ.1\r\rзамена невозможна!"},
        {a2, p1, "ДЕТ.1", "Спецификация АБВГ.2\r\rуже содержит ДЕТ.1\r\rзамена невозможна!"},
        {a1, p2, "ДЕТ.2", ""},
    };
    // The handle is null when the database is not an SQLite file; then only the message is checked
    // and the statement counts are skipped.
    sqlite3* h = Db().handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pn);
        UseLines::Request r;
        r.Kind = 2;
        r.CompType = 2;
        r.AssmID = c.assm;
        r.AssmPN = c.assm == a1 ? Q("АБВГ.1") : Q("АБВГ.2");
        r.Field = Q("PartID");
        r.NewValue = c.part;
        r.NewPN = Q(c.pn);
        // Wrapped in a lambda because the same check is run again under each of the two
        // measurements.
        auto check = [&] { return UseLines::Check(r, false); };
        EXPECT_EQ(check(), Q(c.refusal));
        if (!h)
            continue;
        EXPECT_EQ(StepsOnFile(h, check).size(), 1);
        // For АБВГ.1 two lines match, so a limit of one row shows that the query stops at the
        // first.
        EXPECT_LE(RowsOnFile(h, check), 1);
    }
}

// A line of 60 designators of a checked board, replaced or deleted as a whole: its journal rows
// say what was done within their columns, and the change is taken.
TEST_F(EditsTest, ALineOfManyDesignatorsIsReplacedAndDeletedWithItsJournalRows)
{
    Resistor("C-A", "C-B");
    db->exec(Q("UPDATE DSI SET Signature = 4 WHERE ID = ?"), {a2});
    struct Case {
        const char* what;
        std::function<void(frmUseComp*)> run;
        qint64 left; // designator rows of the new row after it
    } const cases[] = {
        {"replace", [](frmUseComp* w) { w->ChangeRecSpcFromFind(Q("C-B"), 211); }, 60},
        {"delete", [](frmUseComp* w) { w->DeleteRecSpcFromFind(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The replace case leaves 60 rows under 211, and its journal rows would be mixed with
        // those of the delete, so both tables are emptied for each case.
        db->exec(Q("DELETE FROM SpcR"));
        db->exec(Q("DELETE FROM LogSpc"));
        for (int n = 101; n <= 160; ++n)
            db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, 210, '7', ?)"), {a2, QStringLiteral("C%1").arg(n)});
        mUse::FindUse(4, 210, false);
        auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
        w->cmdSearch_Click();
        // The 60 rows C101 to C160 share assembly, part and position and are listed as one line,
        // so one selected row stands for all of them.
        ASSERT_EQ(w->LV.count(), 1);
        SelectAll(w);
        user->answerMsg(ui::vbYes, Q("Количество"));
        c.run(w);
        EXPECT_EQ(user->pending(), 0u);
        EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE PartID = 210")), 0) << user->last().text.toStdString();
        EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE PartID = 211")), c.left);
        const QString gone = value(Q("SELECT New FROM LogSpc WHERE ActionID = ?"), {Ses().actDeleted}).toString();
        // The full list would take 60 names of 4 characters and 59 commas, 299 in all, more than
        // the 255 allowed. The journal text therefore keeps the first names, an ellipsis, the last
        // name and the count 60.
        EXPECT_TRUE(gone.startsWith(Q("0 (C101,C102,")) && gone.endsWith(Q(",…,C160; 60)")) && gone.size() <= 255)
            << gone.toStdString();
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
        delete w;
    }
}
