// The rights mask's questions, the role groups' masks, and the signing table's rules.
#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao_internal.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <iterator>

// Pins down fixed tables and the pure functions over them: which right bits each role group holds,
// what each question answers for a given mask, and when a signature may be put, replaced or lost.
// Most tests walk a local array of expected rows, so a new rule is usually covered by adding a
// row. The two halves meet in the signing table, where each entry carries a right bit that is
// looked up among the role groups' masks to find who may sign. A specification's level links the
// signing tests: signature N raises it to N + 1, up to 4.
TEST(Rights, RoleGroupsHaveTheirMasks)
{
    const struct {
        const char* group;
        int mask;
    } expected[] = {{"Konstr", 0x5749}, {"AdvKonstr", 0x574B}, {"Radist", 0x2690},
                    {"Buyer", 0x8820},   {"Chief", 0x24},         {"Technolog", 0x4500}};
    // Sizes are compared with ASSERT because the loop indexes both arrays by one counter; with a
    // shorter kRoles, going on would read past its end.
    ASSERT_EQ(std::size(rights::kRoles), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(rights::kRoles[i].group, expected[i].group);
        EXPECT_EQ(rights::kRoles[i].mask, expected[i].mask) << expected[i].group;
    }
    // List equality includes order, so the groups must come in the same order as in the table
    // above.
    EXPECT_EQ(dao::kRoleGroups,
              QStringList({"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"}));
    // the catalogue of every own item: the groups with the own items' bit
    EXPECT_EQ(dao::kItemGroups, QStringList({"Konstr", "AdvKonstr"}));
}

// Each row gives one mask and the answer to every question. The role masks stand beside single
// bits and near misses: 0x4500 is a technologist, while 0x4700 is not and gains EditsSpecs
// instead.
TEST(Rights, QuestionsKeepTheirOwnMeaning)
{
    // Some questions test bits, others compare the whole mask with a role's: a mask with the
    // technologists' bits and one more is no technologist.
    const struct {
        int mask;
        bool technolog, technologBit, techData, analog, specs, signs, assmLines, partLines, konstrBit;
    } cases[] = {
        {-1, false, true, true, true, true, true, true, true, true},
        {0, false, false, false, false, false, false, false, false, false},
        {0x5749, false, true, false, false, true, true, true, true, true},
        {0x574B, false, true, false, true, true, true, true, true, true},
        {0x2690, false, true, false, false, true, false, true, true, true},
        {0x8820, false, false, false, false, false, false, false, false, false},
        {0x24, false, false, false, false, false, true, false, false, false},
        {0x4500, true, true, true, true, false, false, false, true, true},
        {0x4500 | 0x200, false, true, false, false, true, false, true, true, true},
        {0x40, false, false, false, false, false, false, true, false, true},
        {0x100, false, true, false, false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.mask);
        EXPECT_EQ(rights::IsTechnolog(c.mask), c.technolog);
        EXPECT_EQ(rights::HasTechnologBit(c.mask), c.technologBit);
        EXPECT_EQ(rights::EditsTechData(c.mask), c.techData);
        EXPECT_EQ(rights::HasAnalogRight(c.mask), c.analog);
        EXPECT_EQ(rights::EditsSpecs(c.mask), c.specs);
        EXPECT_EQ(rights::SignsAny(c.mask), c.signs);
        EXPECT_EQ(rights::EditsAssmLines(c.mask), c.assmLines);
        EXPECT_EQ(rights::EditsPartLines(c.mask), c.partLines);
        EXPECT_EQ(rights::HasKonstrBit(c.mask), c.konstrBit);
        // Only the full mask -1 counts as administrator, and it still fails IsTechnolog, which
        // wants exactly 0x4500 although -1 has those bits set.
        EXPECT_EQ(rights::IsAdmin(c.mask), c.mask == -1);
        EXPECT_EQ(rights::HasAnyRight(c.mask), c.mask != 0);
    }
    // the replacement table's bit by type and view
    EXPECT_EQ(rights::D28Bit(3), 0x1000);
    EXPECT_EQ(rights::D28Bit(4), 0x2000);
    EXPECT_EQ(rights::D28Bit(5), 0x4000);
    // Types 5 and 7 share one bit; the second argument below moves type 3 from 0x1000 to 0x8000.
    EXPECT_EQ(rights::D28Bit(7), 0x4000);
    EXPECT_EQ(rights::D28Bit(3, true), 0x8000);
}

TEST(Signing, EachSignatureIsGivenByTheGroupsWhoseMasksHoldItsBit)
{
    const struct {
        int item, level;
        const char* signer;
        const char* day;
        QStringList groups;
    } expected[] = {{1, 2, "razrab", "dater", {"Konstr", "AdvKonstr"}},
                    {2, 3, "prov", "datep", {"AdvKonstr"}},
                    {3, 4, "utv", "dateu", {"Chief"}}};
    ASSERT_EQ(std::size(signing::kSignatures), std::size(expected));
    for (const auto& e : expected) {
        const signing::Signature* s = signing::OfItem(e.item);
        // Stops the test before the lines below dereference a null entry.
        ASSERT_NE(s, nullptr);
        // Compares pointers: looking up by item and by the level reached must lead to the same
        // entry, so item 1 and level 2 are one signature.
        EXPECT_EQ(s, signing::PuttingLevel(e.level));
        EXPECT_STREQ(s->signer, e.signer);
        EXPECT_STREQ(s->day, e.day);
        EXPECT_EQ(dao::RoleGroupsWith(s->right), e.groups) << e.item;
    }
    EXPECT_EQ(signing::OfItem(0), nullptr);
    EXPECT_EQ(signing::OfItem(4), nullptr);
    EXPECT_EQ(signing::PuttingLevel(1), nullptr);
    EXPECT_EQ(signing::kTop, 4);
}

// Signature N needs level N or more, below 4, the matching right, and a name other than the user's
// own already in that place. At level 3 with "petrov" and "sidorov", "ivanov" with full rights may
// put all three; with both names "ivanov" only the third remains.
TEST(Signing, PutFromTheLevelBelowReplacedByAnotherBelowTheTop)
{
    const QString me = QStringLiteral("ivanov");
    const struct {
        int level;
        const char* razrab;
        const char* prov;
        int mask;
        bool may1, may2, may3;
        bool replaces1, replaces2;
    } cases[] = {
        {-1, "", "", -1, false, false, false, false, false},
        {0, "", "", -1, false, false, false, false, false},
        {1, "", "", -1, true, false, false, false, false},
        {1, "", "", 0x6, false, false, false, false, false},
        {2, "petrov", "", -1, true, true, false, true, false},
        {2, "ivanov", "", -1, false, true, false, true, false}, // the developer may check his own
        {2, "Ivanov", "", -1, true, true, false, true, false},  // names compare exactly
        {3, "petrov", "sidorov", -1, true, true, true, true, true},
        {3, "ivanov", "ivanov", -1, false, false, true, true, true},
        {3, "petrov", "sidorov", 0x5749, true, false, false, true, true},
        {3, "petrov", "sidorov", 0x24, false, false, true, true, true},
        {4, "petrov", "sidorov", -1, false, false, false, false, false},
        {5, "petrov", "sidorov", -1, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // std::hex comes after the level, so only the mask prints in hexadecimal.
        SCOPED_TRACE(testing::Message() << "level " << c.level << " razrab " << c.razrab << " mask " << std::hex << c.mask);
        const signing::Names names = {QString::fromUtf8(c.razrab), QString::fromUtf8(c.prov), QString()};
        EXPECT_EQ(signing::MayPut(1, c.level, names, c.mask, me), c.may1);
        EXPECT_EQ(signing::MayPut(2, c.level, names, c.mask, me), c.may2);
        EXPECT_EQ(signing::MayPut(3, c.level, names, c.mask, me), c.may3);
        // Replaces looks at the level alone, not at names or rights: it is true once the signature
        // has been put and the top is not reached, so signature 1 is replaced at levels 2 and 3,
        // signature 2 only at 3.
        EXPECT_EQ(signing::Replaces(1, c.level), c.replaces1);
        EXPECT_EQ(signing::Replaces(2, c.level), c.replaces2);
        // The third signature reaches the top level, where nothing more may be put, so there is no
        // level at which it is replaced.
        EXPECT_FALSE(signing::Replaces(3, c.level));
        EXPECT_FALSE(signing::MayPut(4, c.level, names, c.mask, me));
    }
}

TEST(Signing, OnlyTheDeveloperEditsADevelopedSpecificationAndEmptyingClearsTheLevel)
{
    // The range runs one past each end of the levels 0 to 4, so out-of-range values must also
    // yield null.
    for (int level = -1; level <= 5; ++level) {
        const signing::Signature* alone = signing::SignerAloneEdits(level);
        EXPECT_EQ(alone != nullptr, level == 2) << level;
        if (alone) {
            EXPECT_STREQ(alone->signer, "razrab");
        }
    }
    // Added lines lift level 0 to 1 and leave a higher level as it is (4 stays 4); emptying drops
    // any level to 0; an edit that does neither keeps the level.
    const struct {
        int level;
        bool linesAdded, emptied;
        int after;
    } cases[] = {
        {0, true, false, 1}, {0, false, false, 0}, {0, false, true, 0}, {1, true, false, 1}, {1, false, true, 0},
        {2, false, false, 2}, {3, false, true, 0}, {4, true, false, 4}, {4, false, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signing::LevelAfterEdit(c.level, c.linesAdded, c.emptied), c.after)
            << c.level << " " << c.linesAdded << " " << c.emptied;
}

TEST(Signing, ChangesOfACheckedOrApprovedSpecificationGoToTheJournal)
{
    // Level 3 is the one reached by the second signature, so a specification signed only by its
    // developer, at level 2, is not journalled yet.
    for (int level = -1; level <= 5; ++level)
        EXPECT_EQ(signing::Journalled(level), level >= 3) << level;
}
