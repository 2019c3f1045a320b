// Kits: copying a kit into a specification, and clearing before a load.

#include "common/SpcFixture.h"
#include "specedit/mSpcEdit2.h"

namespace {

// Runs the copying of a kit and the clearing of a specification against the fixture's database,
// with the message boxes answered by script. SetUp completes kit 60 so that it holds five rows:
// one SpcK line, three SpcR designators and one SpcM material. The tests copy it into free,
// conflicting or protected specifications and compare row counts, where a partly written copy
// would show. The last test changes the signature while the question is still open.
class KitTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        // The kit 60 gets a SpcK line and a third designator; 13 (АБВГ.10, level 0) is the target.
        line("SpcK", 60, 200, "0", 6);
        refDes(60, 201, "00", "3");
    }
    qint64 count(const char* table, qint64 assm)
    {
        // A table name cannot be a bound parameter, so it is formatted into the text and only the
        // ID is bound.
        return id(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE AssmID = ?").arg(QLatin1String(table)), {assm});
    }
    // Each designator is an SpcR row of its own, so three designators of one part count as three.
    // SpecDSI rows are not included.
    qint64 lines(qint64 assm) { return count("SpcK", assm) + count("SpcR", assm) + count("SpcM", assm); }
    ScriptedUi user;
    // The comma expression makes setStrict run as a member initializer, before SetUp. It must stay
    // below user, because members are initialized in order of declaration.
    bool lax = (user.setStrict(false), true); // unscripted boxes are answered and recorded
};

TEST_F(KitTest, ContentListsTypesRowsAndRefDesOrAmount)
{
    Array2D<QVariant> rows(0, 0, 0, 2);
    int n = 0;
    mSpcEdit::GetKitContent(60, rows, n);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(rows.UBound(1), 5);
    QStringList got;
    // Filled rows start at index 1, so five rows give an upper bound of 5. Each becomes
    // type:part:value, for example 5:204:1.5 for the material.
    for (int i = 1; i <= n; ++i)
        got << QStringLiteral("%1:%2:%3").arg(rows(i, 0).toInt()).arg(rows(i, 1).toLongLong()).arg(rows(i, 2).toString());
    EXPECT_EQ(got.mid(0, 1), QStringList{Q("3:200:6")});
    // The three designators may come in any order and are sorted before the comparison; the SpcK
    // line must still be first and the material last.
    QStringList refs = got.mid(1, 3);
    refs.sort();
    EXPECT_EQ(refs, (QStringList{Q("4:201:1"), Q("4:201:2"), Q("4:201:3")}));
    EXPECT_EQ(got[4], Q("5:204:1.5"));
}

TEST_F(KitTest, CopyAddsEveryLineWithPosition00AndFillsAnEmptySpecification)
{
    user.answerMsg(ui::vbOK, Q("Добавить компоненты из Кита в текущую спецификацию?"));
    SpcCtx c = Ctx(13, "АБВГ.10");
    EXPECT_TRUE(mSpcEdit::AddKitToSpc(c, 60));
    EXPECT_EQ(lines(13), 5);
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 13 AND PozN = '00'")), 3);
    // The kit's own SpcK line has position 0, so this shows that the copy sets 00 instead of
    // carrying the position over.
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcK WHERE AssmID = 13")).toString(), Q("00"));
    EXPECT_EQ(value(Q("SELECT Amount FROM SpcM WHERE AssmID = 13")).toDouble(), 1.5);
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 13")).toInt(), 1);
    EXPECT_EQ(value(Q("SELECT Edit FROM DSI WHERE ID = 13")).toString(), Q("ivanov"));
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM LogSpc")), 0);
    EXPECT_EQ(user.last().title, Q("Редактирование спецификации"));
    EXPECT_EQ(user.last().icon, ui::vbQuestion);
}

TEST_F(KitTest, SecondCopyIsRefusedAndRolledBackWhole)
{
    user.answerMsg(ui::vbOK).answerMsg(ui::vbOK);
    SpcCtx c = Ctx(13, "АБВГ.10");
    ASSERT_TRUE(mSpcEdit::AddKitToSpc(c, 60));
    // Leaves the SpcK line as the only one that can collide. Any designator or material kept from
    // the second attempt would raise the final count above 1.
    db->exec(Q("DELETE FROM SpcM WHERE AssmID = 13"));
    db->exec(Q("DELETE FROM SpcR WHERE AssmID = 13"));
    EXPECT_FALSE(mSpcEdit::AddKitToSpc(c, 60));
    EXPECT_EQ(user.last().text, Q("Спецификация уже содержит добавляемый компонент"));
    EXPECT_EQ(lines(13), 1);
}

TEST_F(KitTest, DesignatorHeldByAnotherComponentRollsBackEverything)
{
    refDes(13, 203, "4", "2"); // "2" is also a designator of the kit
    user.answerMsg(ui::vbOK);
    SpcCtx c = Ctx(13, "АБВГ.10");
    EXPECT_FALSE(mSpcEdit::AddKitToSpc(c, 60));
    // The one row left is the designator of part 203 placed above; none of the kit's five rows
    // stayed.
    EXPECT_EQ(lines(13), 1);
    EXPECT_EQ(user.last().icon, ui::vbCritical);
}

TEST_F(KitTest, EmptyKitAsksNothingAndRefusedRightsChangeNothing)
{
    SpcCtx c = Ctx(13, "АБВГ.10");
    // Specification 50 has no lines to copy, which counts as success and needs no question.
    EXPECT_TRUE(mSpcEdit::AddKitToSpc(c, 50));
    EXPECT_TRUE(user.boxes().empty());

    Ses().UserName = Q("sidorov"); // B-01 is developed by ivanov
    SpcCtx b = Ctx(11, "АБВГ.1-01");
    EXPECT_FALSE(mSpcEdit::AddKitToSpc(b, 60));
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().title, Q("Редактирование спецификации"));
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    EXPECT_EQ(lines(11), 1);
}

TEST_F(KitTest, ClearDeletesPurchasedAndMaterialLinesOnlyAfterConfirmation)
{
    SpcCtx c = Ctx(10, "АБВГ.1");
    c.Spc.KN = Q("Блок");
    user.answerMsg(ui::vbCancel);
    EXPECT_FALSE(mSpcEdit::ClearKit(c));
    EXPECT_EQ(lines(10), 6);
    EXPECT_EQ(user.last().title, Q("Удаление содержимого Кита"));
    // rawText is compared because it keeps the carriage returns and the padding of the message.
    EXPECT_EQ(user.last().rawText, Q("              Внимание!\r\rВсе записи в спецификации АБВГ.1  Блок будут удалены!\r\r"
                                     "Вы уверены, что хотите это сделать?"));
    user.answerMsg(ui::vbOK);
    EXPECT_TRUE(mSpcEdit::ClearKit(c));
    EXPECT_EQ(lines(10), 0);
    // Clearing empties SpcK, SpcR and SpcM, while the four SpecDSI rows of the same assembly stay.
    EXPECT_EQ(count("SpecDSI", 10), 4);

    user.clearRecord();
    SpcCtx k = Ctx(50, "КМП.1");
    EXPECT_TRUE(mSpcEdit::ClearKit(k));
    EXPECT_TRUE(user.boxes().empty());
}


// Another signs the specification while the question waits: the level at the write decides the
// journal rows of the copied lines, or refuses in the rule's own words with nothing written.
TEST_F(KitTest, TheLevelSignedWhileTheQuestionWaitsDecides)
{
    for (const SignedMeanwhile& c : kSignedMeanwhile) {
        SCOPED_TRACE(c.what);
        // Lines copied in an earlier round would make the next copy fail as a duplicate, so the
        // target, the journal and the signature are reset each time.
        for (const char* t : {"SpcR", "SpcM", "SpcK"})
            db->exec(QStringLiteral("DELETE FROM %1 WHERE AssmID = 11").arg(QLatin1String(t)));
        db->exec(Q("DELETE FROM LogSpc"));
        db->exec(Q(kDevelopedByIvanov));
        const qint64 before = lines(11);
        user.clearRecord();
        const QString meanwhile = Q(c.sql);
        // Runs while the box is open, thus after the call has begun and before anything is
        // written. A level remembered from before the question would give the wrong result here.
        user.whileAsked = [this, meanwhile] { db->exec(meanwhile); };
        user.answerMsg(ui::vbOK, Q("Добавить компоненты из Кита"));
        SpcCtx b = Ctx(11, "АБВГ.1-01");
        EXPECT_EQ(mSpcEdit::AddKitToSpc(b, 60), !c.refused);
        // the kit's five lines, each with its journal row once B-01 is checked
        EXPECT_EQ(lines(11), before + (c.refused ? 0 : 5));
        EXPECT_EQ(id(Q("SELECT COUNT(*) FROM LogSpc")), c.refused ? 0 : 5);
        if (c.refused) {
            EXPECT_TRUE(user.last().text.startsWith(Q("Редактировать подписанную спецификацию может только тот")))
                << user.last().text.toStdString();
            EXPECT_EQ(user.last().icon, ui::vbExclamation);
        }
        // Both the written and the refused copy must end their transaction, or the next round
        // would run inside it.
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    }
}

} // namespace
