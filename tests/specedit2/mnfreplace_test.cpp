// Replacement of a line's manufacturer row from the part-number cell.

#include "specedit/SpcFixture.h"
#include "specedit/mSpcEdit2.h"
#include "replacement/frmEditSpcPartMnf.h"

#include <QComboBox>
#include <QTimer>

namespace {

// Drives the replacement of a specification line's part by another manufacturer's row and checks
// which PartID the database holds afterwards. SetUp adds the alternative rows 210 and 211, gives
// specification 12 a line to replace in SpcK and in SpcR, and only then fills the list. A test
// finds its row by type, queues the user's choice and calls ReplaceSpcPartMnf, which opens the
// chooser that the queued choice ends. Where no chooser may appear, the queued choice serves as a
// trap.
class MnfReplaceTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        d28("D28K", 210, 100, 901, "MUR-M3");
        d28("D28R", 211, 101, 901, "MUR-10K");
        line("SpcK", 12, 200, "5", 2);
        refDes(12, 201, "6", "R1");
        ctx = Ctx(12, "АБВГ.1-02");
        mSpcEdit::GetAssmData(ctx);
        cListView& lv = List(true);
        mSpcEdit::FillLVSpc(ctx, lv, 0, true, true, true);
    }
    // Column 1 holds the line type: 3 for SpcK, 4 for SpcR, 5 for SpcM. Gives the first matching
    // row, or -1 if there is none.
    int rowOf(int type)
    {
        for (int r = 0; r < list->count(); ++r)
            if (list->ItemText(1, r).toInt() == type)
                return r;
        return -1;
    }
    // The user picks the row Chosen in the chooser (0: cancels); Offered gets the drop-down.
    void choose(qint64 chosen, QStringList* offered = nullptr)
    {
        // Must be queued before ReplaceSpcPartMnf, whose modal loop lets it fire. The offered list
        // is captured by pointer and so has to outlive the timer.
        QTimer::singleShot(0, [chosen, offered] {
            frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Instance();
            if (offered)
                for (int i = 0; i < dlg->cbPartNumb->count(); ++i)
                    *offered << dlg->cbPartNumb->itemText(i);
            // The outcome travels in Tag and CurrD28ID; done gets 0 for a choice and a cancel
            // alike and merely ends the loop.
            dlg->Tag = chosen ? Q("1") : Q("2");
            dlg->CurrD28ID = chosen;
            dlg->done(0);
        });
    }
    qint64 partOf(const char* table, qint64 assm)
    {
        return id(QStringLiteral("SELECT PartID FROM %1 WHERE AssmID = ?").arg(QLatin1String(table)), {assm});
    }
    SpcCtx ctx;
    ScriptedUi user;
    bool lax = (user.setStrict(false), true); // unscripted boxes are answered and recorded
};

TEST_F(MnfReplaceTest, AnotherManufacturerRowIsCommittedAsAnEditOfThePartNumber)
{
    const int r = rowOf(3);
    ASSERT_GE(r, 0);
    choose(210);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    EXPECT_EQ(partOf("SpcK", 12), 210);
    EXPECT_EQ(frmEditSpcPartMnf::Instance()->windowTitle(), Q("Замена компонента"));
}

TEST_F(MnfReplaceTest, CancelOrTheOwnRowChangeNothing)
{
    const int r = rowOf(3);
    // 0 cancels, and 200 is the part the line already has; neither may write or show a box.
    for (qint64 chosen : {qint64(0), qint64(200)}) {
        choose(chosen);
        mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
        EXPECT_EQ(partOf("SpcK", 12), 200);
    }
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(MnfReplaceTest, DesignatorRowAsksFirstAndOnlyYesGoesOn)
{
    const int r = rowOf(4);
    ASSERT_GE(r, 0);
    // The mark together with the name in column 9 makes this a row for the single designator R1,
    // which is what triggers the question.
    list->itemData(r, Ses().Colors.RefDesRowMark);
    list->ItemText(9, r, Q("R1"));
    user.answerMsg(ui::vbNo);
    // Would commit 211 if the chooser opened in spite of the No, and the check for 201 would then
    // fail.
    choose(211);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    EXPECT_EQ(partOf("SpcR", 12), 201);
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().rawText, Q("Вы уверены, что хотите заменить Код производителя\rтолько для R1?"));
    EXPECT_EQ(user.last().title, Q("Замена Кода производителя"));
    EXPECT_EQ(user.last().buttons, ui::vbYesNoCancel);
}

TEST_F(MnfReplaceTest, SummaryRowOfADesignatorLineAsksNothing)
{
    const int r = rowOf(4);
    choose(211);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    // Other boxes are tolerated; only the question about replacing the manufacturer code must not
    // appear for an unmarked row.
    for (const auto& b : user.messages())
        EXPECT_FALSE(b.text.contains(Q("Кода производителя")));
}

TEST_F(MnfReplaceTest, MaterialsAreOfferedWithinTheUnitGroupOnly)
{
    const qint64 clsM = id(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Материал'"));
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
    // The line will be measured in кг: 104 in г belongs to the same unit group and is offered, 105
    // in м lies in the group Длина and is not.
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (104, ?, 'Лист Ст3', 'СТ3', 'г'),"
               " (105, ?, 'Проволока', 'ПР', 'м')"),
             {clsM, clsM});
    line("SpcM", 12, 204, "07", 1);
    db->exec(Q("UPDATE SpcM SET MU = 'кг' WHERE AssmID = 12"));
    // SetUp filled the list before the material line existed, so without a refill rowOf(5) would
    // find nothing.
    mSpcEdit::FillLVSpc(ctx, *list, 0, true, true, true);
    const int r = rowOf(5);
    ASSERT_GE(r, 0);
    QStringList offered;
    choose(0, &offered);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    EXPECT_TRUE(offered.contains(Q("Лист Ст3")));
    EXPECT_TRUE(offered.contains(Q("Лист АМг6 2,0")));
    EXPECT_FALSE(offered.contains(Q("Проволока")));
}

} // namespace

namespace {

// The commit writes without a rights check of its own: the replacement checks first.
TEST_F(MnfReplaceTest, ReadOnlyListOrAnotherDevelopersSignedSpecificationGetsNoChooser)
{
    const int r = rowOf(3);
    list->PossibleEdit(false);
    choose(210);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    // Uses up the timer that no chooser consumed; left pending, it could fire during the second
    // call below.
    QCoreApplication::processEvents(); // the scripted choice, had no chooser been shown
    EXPECT_EQ(partOf("SpcK", 12), 200);

    list->PossibleEdit(true);
    // ctx was loaded in SetUp, before this change, so the refusal has to come from the signature
    // now in the database.
    db->exec(Q("UPDATE DSI SET Signature = 2, Razrab = 'petrov' WHERE ID = 12"));
    choose(210);
    mSpcEdit::ReplaceSpcPartMnf(ctx, r, 7, *list);
    QCoreApplication::processEvents();
    EXPECT_EQ(partOf("SpcK", 12), 200);
    ASSERT_FALSE(user.messages().empty());
    EXPECT_TRUE(user.last().text.contains(Q("кто поставил подпись разработавшего")));
}

} // namespace
