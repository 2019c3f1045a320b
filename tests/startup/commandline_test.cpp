/*
 * Checks how a command line is cut into arguments, how arguments are joined into one line, and
 * which role group names have a mask. The splitting cases run as separate parameterized tests,
 * while joining is tested by splitting its result again, so both functions must agree on quoting.
 * The split list starts with an empty element 0, which the tests add to what they expect. No
 * database or window is needed.
 */
#include "startup/mMain.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* line;
    std::vector<const char*> args; // without the empty element 0
    // Arguments beyond the limit are dropped, not merged into the last one: "a b c" with 2 gives
    // "a" and "b".
    int maxArgs = 10;
};

class SplitCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheArgumentsAfterAnEmptyFirstElement)
{
    const SplitCase& c = GetParam();
    const QStringList got = mMain::SplitCommandLine(QString::fromUtf8(c.line), c.maxArgs);
    QStringList want{QString()};
    for (const char* a : c.args)
        want << QString::fromUtf8(a);
    EXPECT_EQ(got, want) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"   \t ", {}},
        SplitCase{"/db/base.mdb", {"/db/base.mdb"}},
        SplitCase{"  /db/base.mdb \t Ivanov  ", {"/db/base.mdb", "Ivanov"}},
        SplitCase{"\"/my docs/Base 1.mdb\" Петров", {"/my docs/Base 1.mdb", "Петров"}},
        SplitCase{"a\"b c\"d e", {"ab cd", "e"}},
        SplitCase{"\"\" user", {"", "user"}},
        SplitCase{"one \"\"", {"one", ""}},
        SplitCase{"x\ty", {"x", "y"}},
        SplitCase{"1 2 3 4 5 6 7 8 9 10 11 12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        SplitCase{"a b c", {"a", "b"}, 2},
        SplitCase{"\"unterminated quote", {"unterminated quote"}}));

TEST(JoinArguments, SplitsBackIntoTheSameArguments)
{
    // Holds what quoting must preserve: a space, an empty argument and a tab.
    const QStringList args{QStringLiteral("/home/u/My Base/база.mdb"), QString(), QStringLiteral("Ivanov"),
                           QStringLiteral("tab\there")};
    QStringList want{QString()};
    want << args;
    EXPECT_EQ(mMain::SplitCommandLine(mMain::JoinArguments(args)), want);
}

TEST(RoleGroupMask, KnowsTheSixRoleGroupsOnly)
{
    const std::pair<const char*, int> cases[] = {
        {"Konstr", 0x5749}, {"AdvKonstr", 0x574B}, {"Radist", 0x2690}, {"Buyer", 0x8820},
        {"Chief", 0x24},    {"Technolog", 0x4500},
    };
    for (const auto& [name, mask] : cases) {
        // Starts as the opposite of the expected result, so a function that leaves it unset is
        // caught.
        bool found = false;
        EXPECT_EQ(mMain::RoleGroupMask(QString::fromLatin1(name), &found), mask) << name;
        EXPECT_TRUE(found) << name;
    }
    // "konstr" differs from a known group only in case, so the lookup is case-sensitive.
    for (const char* other : {"Users", "Admins", "konstr", ""}) {
        bool found = true;
        EXPECT_EQ(mMain::RoleGroupMask(QString::fromLatin1(other), &found), 0) << other;
        EXPECT_FALSE(found) << other;
    }
}

} // namespace
