// Ctrl+V of one copied component into many selected assemblies or parts.

#include "common/SpcFixture.h"
#include "specedit/frmMultyAssmInsert.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mDocFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Pastes one copied component into several selected list rows and checks the lines, journal
// entries and boxes that result. The component comes from Ses().CopyMI, the targets from the
// selection, and the amount or designator from a dialog that answer() operates. A test therefore
// sets CopyMI, selects rows, queues the answer and then calls CompMultyIns, which blocks while the
// dialog is open. CopyMI is session state, so it is reset before and after each test.
class MultiInsTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        dlg = frmMultyAssmInsert::Instance();
        cListView& lv = List(true);
        // Fixes the row numbers used by select: row 0 is item 10, row 1 is 11, row 2 is 12 and row
        // 3 is 21.
        for (qint64 item : {10, 11, 12, 21}) {
            const int r = lv.AddItem(QString::number(item));
            lv.ItemText(6, r, value(Q("SELECT PartNumb FROM DSI WHERE ID = ?"), {item}).toString());
        }
        Ses().UserName = Q("petrov");
        Ses().CopyMI = FCDRec();
    }
    void TearDown() override
    {
        delete dlg;
        Ses().CopyMI = FCDRec();
        SpcFixture::TearDown();
    }
    // Adds to the selection without clearing it, so a second paste in the same test goes to the
    // same targets.
    void select(std::initializer_list<int> rows)
    {
        for (int r : rows)
            list->ItemSelected(r, true);
    }
    // The user types into the dialog and presses "Добавить" (Text null: cancels).
    void answer(const char* amount, const char* refdes = nullptr, QString* prompt = nullptr)
    {
        // Fires inside the dialog's modal loop and so must be queued before CompMultyIns. With dlg
        // as the context object, Qt drops the call if the dialog is deleted first.
        QTimer::singleShot(0, dlg, [this, amount, refdes, prompt] {
            if (prompt)
                *prompt = dlg->Label1->text();
            // Closes only if both texts are null; the prompt has been read by then, so it can be
            // checked for a cancelled dialog too.
            if (!amount && !refdes) {
                dlg->close();
                return;
            }
            if (amount)
                dlg->tbAmount->setText(Q(amount));
            if (refdes)
                dlg->tbRFD->setText(Q(refdes));
            dlg->cmdOK->click();
        });
    }
    qint64 lines(const char* table, qint64 assm, qint64 part)
    {
        return id(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE AssmID = ? AND PartID = ?").arg(QLatin1String(table)),
                  {assm, part});
    }
    frmMultyAssmInsert* dlg = nullptr;
    QLabel status;
    ScriptedUi user;
    bool lax = (user.setStrict(false), true); // unscripted boxes are answered and recorded
};

TEST_F(MultiInsTest, CopiedAssemblyIsForgottenAndNothingShows)
{
    // Type 1 is not pasted by this route: the copied item is reset to 0 and the call ends before
    // any dialog or box.
    Ses().CopyMI.ComponentType = 1;
    Ses().CopyMI.ItemID = 20;
    select({2});
    mSpcEdit::CompMultyIns(*list, &status);
    EXPECT_EQ(Ses().CopyMI.ItemID, 0);
    EXPECT_TRUE(user.boxes().empty());
    EXPECT_TRUE(dlg->isHidden());
}

TEST_F(MultiInsTest, EveryAcceptingTargetGetsTheLineAndLevels3And4AJournalRow)
{
    Ses().CopyMI.ComponentType = 3;
    Ses().CopyMI.D28ID = 200;
    Ses().CopyMI.TargetKind = 3;
    select({0, 1, 2, 3});
    QString prompt;
    answer("3", nullptr, &prompt);
    mSpcEdit::CompMultyIns(*list, &status);
    // The part number in the expected text is exchanged for the one CopyMI holds after the call,
    // as the test itself sets only type, ID and target kind.
    EXPECT_EQ(prompt, Q("Для добавления\rDIN912-M3\rв выбранные сборки введите количество").replace(Q("DIN912-M3"), Ses().CopyMI.PartNumb));
    EXPECT_EQ(lines("SpcK", 12, 200), 1);
    EXPECT_EQ(lines("SpcK", 21, 200), 1);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 21")).toInt(), 3);
    EXPECT_EQ(lines("SpcK", 11, 200), 1); // it had it already
    // 11 already had part 200, so its amount stays 2 and is neither replaced by 3 nor increased to
    // 5.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcK WHERE AssmID = 11")).toInt(), 2);
    // Two targets, 12 and 21, got a line, yet only one of them is at a level that is journalled.
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM LogSpc")), 1);
    EXPECT_EQ(value(Q("SELECT New FROM LogSpc")).toString(), Q("3"));
    EXPECT_EQ(status.text(), Q("Ok!"));
    QStringList titles;
    for (const auto& b : user.messages())
        titles << b.title;
    // The list's contains compares whole strings, so the title for АБВГ.1-01 cannot satisfy the
    // check for АБВГ.1.
    EXPECT_TRUE(titles.contains(Q("АБВГ.1  АБВГ.1"))) << titles.join(Q("|")).toStdString();
    EXPECT_TRUE(titles.contains(Q("АБВГ.1-01  АБВГ.1-01")));
}

TEST_F(MultiInsTest, DevelopedTargetOfAnotherDeveloperIsPassedOverWithItsBox)
{
    // Removes the existing line of part 200, so that the refusal must come from the rights check
    // and not from a duplicate.
    db->exec(Q("DELETE FROM SpcK WHERE AssmID = 11"));
    Ses().CopyMI.ComponentType = 3;
    Ses().CopyMI.D28ID = 200;
    Ses().CopyMI.TargetKind = 3;
    select({1});
    QString prompt;
    answer("2", nullptr, &prompt);
    mSpcEdit::CompMultyIns(*list, &status);
    // With a single row selected the prompt uses the singular; several rows give the plural form.
    EXPECT_TRUE(prompt.contains(Q("в выбранную сборку введите количество")));
    EXPECT_EQ(lines("SpcK", 11, 200), 0);
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_TRUE(user.last().text.startsWith(Q("АБВГ.1-01\n"))) << user.last().text;
}

TEST_F(MultiInsTest, DesignatorGoesAsAFurtherRowAndADuplicateOfAnotherComponentRollsAllBack)
{
    Ses().CopyMI.ComponentType = 4;
    Ses().CopyMI.D28ID = 201;
    Ses().CopyMI.TargetKind = 4;
    select({0, 3});
    answer(nullptr, "R7");
    mSpcEdit::CompMultyIns(*list, &status);
    // 10 had three designators of part 201 and R7 makes four, which the journal records as old 3
    // and new 4 (R7). 21 had none and gets its first.
    EXPECT_EQ(lines("SpcR", 10, 201), 4);
    EXPECT_EQ(lines("SpcR", 21, 201), 1);
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT Old, New FROM LogSpc WHERE AssmPN = 'АБВГ.1'"));
    ASSERT_FALSE(rs.Eof()) << id(Q("SELECT COUNT(*) FROM LogSpc"));
    EXPECT_EQ(rs.Fields(0).toString(), Q("3"));
    EXPECT_EQ(rs.Fields(1).toString(), Q("4 (R7)"));

    user.clearRecord();
    // The selection is still rows 0 and 3. The count for 21 stays at 1, the R7 row, since the
    // failure at 10 also undoes what 21 accepted.
    answer(nullptr, "C1"); // 21 takes it, 10 holds C1 on another component
    mSpcEdit::CompMultyIns(*list, &status);
    EXPECT_EQ(lines("SpcR", 21, 201), 1);
    EXPECT_EQ(user.last().title, Q("mSpcEdit:CompMultyIns"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
}

TEST_F(MultiInsTest, CancelWritesNothingAndKeepsTheCopiedComponent)
{
    Ses().CopyMI.ComponentType = 3;
    Ses().CopyMI.D28ID = 200;
    Ses().CopyMI.TargetKind = 3;
    select({2});
    answer(nullptr);
    mSpcEdit::CompMultyIns(*list, &status);
    EXPECT_EQ(lines("SpcK", 12, 200), 0);
    // The copied component survives a cancel, so it can be pasted again without copying it anew.
    EXPECT_EQ(Ses().CopyMI.D28ID, 200);
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(MultiInsTest, AmountFieldNeverStaysEmptyAndZeroDisablesAdd)
{
    dlg->tbAmount->setText(Q("5"));
    EXPECT_TRUE(dlg->cmdOK->isEnabled());
    // Emptying the field puts 0 back at once, and 0 in turn disables the button.
    dlg->tbAmount->setText(QString());
    EXPECT_EQ(dlg->tbAmount->text(), Q("0"));
    EXPECT_FALSE(dlg->cmdOK->isEnabled());
    // Any spelling of zero would write lines of amount 0 into every target.
    for (const char* zero : {"00", "0,0", "0.", ","}) {
        dlg->tbAmount->setText(Q(zero));
        EXPECT_FALSE(dlg->cmdOK->isEnabled()) << zero;
    }
    // A whole amount's field keeps a typed separator and refuses the text: 1,5 is never 2.
    dlg->flReal = false;
    // None of these is zero, so it is the separator that blocks them. The same 0,5 is accepted
    // below once flReal is true.
    for (const char* part : {"0,5", "1,5", "1.5"}) {
        dlg->tbAmount->setText(Q(part));
        EXPECT_FALSE(dlg->cmdOK->isEnabled()) << part;
    }
    dlg->flReal = true; // a material's amount
    dlg->tbAmount->setText(Q("0,5"));
    EXPECT_TRUE(dlg->cmdOK->isEnabled());
    dlg->flReal = false;
}

} // namespace

namespace {

TEST_F(MultiInsTest, CheckedTargetWithoutABaseExecutionIsJournalled)
{
    // Only the execution ВГД.5-01 is created, with no ВГД.5 beside it. The journal row must still
    // carry the suffix -01 as its Isp.
    dsi(70, id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборка'")), "ВГД.5-01", "Блок без основного", 3, "ivanov",
        "petrov");
    // 70 is not among the rows made in SetUp, so it gets its own, with the part number in column 6
    // like the others.
    const int r = list->AddItem(Q("70"));
    list->ItemText(6, r, Q("ВГД.5-01"));
    Ses().CopyMI.ComponentType = 3;
    Ses().CopyMI.D28ID = 200;
    Ses().CopyMI.TargetKind = 3;
    select({r});
    answer("2");
    mSpcEdit::CompMultyIns(*list, &status);
    EXPECT_EQ(lines("SpcK", 70, 200), 1);
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM LogSpc WHERE Isp = '-01'")), 1);
}

} // namespace
