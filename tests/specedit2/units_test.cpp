// Units of measure: lists, factors and the group-wide change of a material line's unit.

#include "specedit/SpcFixture.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mDocFiles.h"

#include <QComboBox>

namespace {

// Tests the units of measure kept in MU and their use in the material lines of SpcM. GetListMU
// fills a combo box with the units on offer, GetMUFactor gives the ratio between two units, and
// ChangeSpcMU applies that ratio to a material throughout a group of executions. SetUp adds units
// and material lines inside and outside the group of assembly 10, so the tests can tell what a
// change must reach from what it must leave alone.
class UnitsTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        // A factor of 0 is stored on purpose, to show that such a unit is listed but cannot be
        // converted.
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('мм', 'Длина', 1000), ('м', 'Длина', 1),"
                   " ('полкг', 'Масса', 0.5), ('пуд', 'Масса', 0)"));
        // B-01 holds the material too; B-02 holds another material; АБВГ.10 (another group) holds it.
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                   "VALUES (205, 103, ?, 'x', ?, '205', ?, '<>')"),
                 {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
        db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (11, 204, '07', 2, 'кг'),"
                   " (12, 205, '07', 3, 'кг'), (13, 204, '1', 4, 'кг')"));
    }
    QStringList items(QComboBox& c)
    {
        QStringList r;
        for (int i = 0; i < c.count(); ++i)
            r << c.itemText(i);
        return r;
    }
    QVariant amount(qint64 assm, qint64 part) { return value(Q("SELECT Amount FROM SpcM WHERE AssmID = ? AND PartID = ?"), {assm, part}); }
    QString mu(qint64 assm, qint64 part) { return value(Q("SELECT MU FROM SpcM WHERE AssmID = ? AND PartID = ?"), {assm, part}).toString(); }
    ScriptedUi user;
    bool lax = (user.setStrict(false), true); // unscripted boxes are answered and recorded
};

TEST_F(UnitsTest, ListOffersTheGroupOfAKnownUnitElseEveryUnit)
{
    QComboBox c;
    // A leftover entry, to show that the box is cleared before it is filled.
    c.addItem(Q("старое"));
    EXPECT_TRUE(mSpcEdit::GetListMU(&c, Q("г")));
    EXPECT_EQ(items(c), (QStringList{Q("г"), Q("кг"), Q("полкг"), Q("пуд")}));
    for (const char* unit : {"", "ведро"}) {
        EXPECT_TRUE(mSpcEdit::GetListMU(&c, Q(unit)));
        EXPECT_EQ(items(c), (QStringList{Q("м"), Q("мм"), Q("г"), Q("кг"), Q("полкг"), Q("пуд")})) << unit;
    }
    db->exec(Q("DELETE FROM MU"));
    EXPECT_FALSE(mSpcEdit::GetListMU(&c, Q("кг")));
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(mSpcEdit::GetMUFactor(Q("кг"), Q("г")), 0.0);
}

// The result is the target's factor divided by the source's: with кг to полкг at 0.5, the way back
// is 2. A zero factor or an unknown unit on either side gives 0, which callers can read as no
// conversion.
TEST_F(UnitsTest, FactorsAreRatiosOfStoredFactors)
{
    struct Case {
        const char* from;
        const char* to;
        double f;
    } cases[] = {{"кг", "г", 1000}, {"г", "кг", 0.001}, {"кг", "кг", 1}, {"кг", "полкг", 0.5},
                 {"полкг", "кг", 2},  {"кг", "пуд", 0},   {"пуд", "кг", 0}, {"ведро", "кг", 0}, {"кг", "ведро", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(mSpcEdit::GetMUFactor(Q(c.from), Q(c.to)), c.f) << c.from << "->" << c.to;
    EXPECT_DOUBLE_EQ(0.25 * mSpcEdit::GetMUFactor(Q("кг"), Q("г")) * mSpcEdit::GetMUFactor(Q("г"), Q("кг")), 0.25);
    EXPECT_TRUE(user.boxes().empty());
}

TEST_F(UnitsTest, ChangeRescalesTheMaterialInEveryExecutionOfTheGroupOnly)
{
    SpcCtx c = Ctx(10, "АБВГ.1");
    // The returned factor of 1000 turns 0.25 into 250 in assembly 10 and 2 into 2000 in assembly
    // 11. Amount and unit have to change together, or the line would state another quantity.
    EXPECT_DOUBLE_EQ(mSpcEdit::ChangeSpcMU(c, 204, Q("кг"), Q("г")), 1000);
    EXPECT_DOUBLE_EQ(amount(10, 204).toDouble(), 250);
    EXPECT_DOUBLE_EQ(amount(11, 204).toDouble(), 2000);
    EXPECT_EQ(mu(10, 204), Q("г"));
    EXPECT_EQ(mu(11, 204), Q("г"));
    // Another material of the group and the same material of another group stay.
    EXPECT_DOUBLE_EQ(amount(12, 205).toDouble(), 3);
    EXPECT_EQ(mu(12, 205), Q("кг"));
    EXPECT_DOUBLE_EQ(amount(13, 204).toDouble(), 4);
    EXPECT_EQ(mu(13, 204), Q("кг"));
    // The part's own material line is another table.
    EXPECT_EQ(value(Q("SELECT MU FROM SpcC WHERE AssmID = 30")).toString(), Q("кг"));
    EXPECT_EQ(mSpcEdit::GetSpcMU(c, 204, false), Q("г"));
    EXPECT_TRUE(user.boxes().empty());
}

// An unusable unit makes the factor 0. Multiplying by it would wipe the amounts, so the change
// must stop before it writes and return 0.
TEST_F(UnitsTest, ChangeWithAnUnknownOrZeroUnitChangesNothing)
{
    SpcCtx c = Ctx(10, "АБВГ.1");
    for (const char* from : {"ведро", "пуд"}) {
        EXPECT_EQ(mSpcEdit::ChangeSpcMU(c, 204, Q(from), Q("г")), 0.0) << from;
        EXPECT_DOUBLE_EQ(amount(10, 204).toDouble(), 0.25);
        EXPECT_EQ(mu(11, 204), Q("кг"));
    }
}

TEST_F(UnitsTest, ChangeOfAVanishedAssemblyShowsTheRefusalAndChangesNothing)
{
    SpcCtx c = Ctx(77, "НЕТ.1");
    EXPECT_EQ(mSpcEdit::ChangeSpcMU(c, 204, Q("кг"), Q("г")), 0.0);
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().title, Q("mSpcEdit:ChangeSpcMU"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_TRUE(Ses().ModalOpen);
    EXPECT_EQ(mu(10, 204), Q("кг"));
}

TEST_F(UnitsTest, GroupUnitAndUnitGroupLookups)
{
    SpcCtx c = Ctx(12, "АБВГ.1-02");
    // Assembly 12 has no line with 204 itself. With true as the last argument the unit is found
    // through the other executions of its group.
    EXPECT_EQ(mSpcEdit::GetSpcMU(c, 204, true), Q("кг")); // B and B-01 hold it
    EXPECT_EQ(mSpcEdit::GetSpcMU(c, 999, false), QString());
    EXPECT_EQ(mSpcEdit::GetMUGroup(Q("мм")), Q("Длина"));
    EXPECT_EQ(mSpcEdit::GetMUGroup(Q("ведро")), QString());
    EXPECT_EQ(mSpcEdit::GetMUGroup(Q("' OR 1=1 --")), QString());
}

} // namespace
