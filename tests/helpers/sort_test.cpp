/*
 * Exercises the sorts of mSort on lists and two-dimensional tables: by lower-cased text, by
 * leading number, by first embedded number and inside groups of equal keys. Most tables are built
 * with the original row number and a marker beside the key, so a test can read the resulting
 * permutation and see whether those columns moved together. Fixed cases pin the exact order, that
 * of equal keys included, while random arrays are checked against the comparison functions. The
 * closing tests run the same keys through the QString and the QVariant sorts and require identical
 * results.
 */
#include "controls/mSort.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>

#include <random>

namespace {

// Rows of (key, original row number, a third column that must travel with the row).
VArray2D Table(const QVariantList& keys)
{
    // Both bounds are inclusive, so three keys give rows 0 to 2, each with columns 0 to 2.
    VArray2D t(0, static_cast<int>(keys.size()) - 1, 0, 2);
    for (int r = 0; r < keys.size(); ++r) {
        t(r, 0) = keys[r];
        t(r, 1) = r;
        t(r, 2) = QStringLiteral("row%1").arg(r);
    }
    return t;
}

// Starts at the table's own lower bound, so it also serves tables whose rows begin at 1. Cells are
// turned into text, which is why row numbers are expected as strings.
QStringList Column(const VArray2D& t, int col)
{
    QStringList out;
    for (int r = t.LBound(); r <= t.UBound(); ++r)
        out << t(r, col).toString();
    return out;
}

// Column 2 was filled from the number in column 1, so the two agree after any sort that exchanges
// whole rows, and part ways if an exchange misses one of them.
void ExpectRowsIntact(const VArray2D& t)
{
    for (int r = t.LBound(); r <= t.UBound(); ++r)
        EXPECT_EQ(t(r, 2).toString(), QStringLiteral("row%1").arg(t(r, 1).toInt())) << "row " << r;
}

} // namespace

// The order is that of the lower-cased code units: blank, digits, Latin, Cyrillic. "10" precedes
// "9" because '1' is below '9', "A-latin" precedes "apple" because '-' is below 'p', and "ёж"
// comes after "яма" because ё (U+0451) lies beyond я (U+044F).
TEST(SortText, OrderOfBlanksDigitsLatinCyrillic)
{
    QStringList a{u"ёж"_qs, u"яма"_qs, u"Zebra"_qs, u"apple"_qs, u"10"_qs, u"9"_qs, u" b"_qs,
                  u"Аист"_qs, u"А-кириллица"_qs, u"A-latin"_qs};
    mSort::QuickSort(a, -2, -2);
    EXPECT_EQ(a, (QStringList{u" b"_qs, u"10"_qs, u"9"_qs, u"A-latin"_qs, u"apple"_qs, u"Zebra"_qs,
                              u"А-кириллица"_qs, u"Аист"_qs, u"яма"_qs, u"ёж"_qs}));
}

// Letter case doesn't separate keys, so "Б" and "б" are equal here. The sort isn't stable: "Б"
// stands first in the input but second in the result. The test pins this order, so a change of
// partitioning shows up even if the keys still come out sorted.
TEST(SortText, EqualKeysEndInThePartitionOrder)
{
    QStringList a{u"Б"_qs, u"а"_qs, u"В"_qs, u"б"_qs};
    mSort::QuickSort(a, -2, -2);
    EXPECT_EQ(a, (QStringList{u"а"_qs, u"б"_qs, u"Б"_qs, u"В"_qs}));

    // Keys b, a, b, a: the two a rows and the two b rows each come out exchanged.
    VArray2D t = Table({u"b"_qs, u"a"_qs, u"b"_qs, u"a"_qs});
    mSort::QuickSort2D(t, 0, -2, -2, false);
    // The a rows come out as 3, 1 and the b rows as 0, 2.
    EXPECT_EQ(Column(t, 1), (QStringList{u"3"_qs, u"1"_qs, u"0"_qs, u"2"_qs}));
    ExpectRowsIntact(t);
}

TEST(SortText, LimitsMinusTwoAreWrittenBackAndTrivialRangesDoNothing)
{
    QStringList a{u"c"_qs, u"b"_qs, u"a"_qs};
    // A limit of -2 stands for the array's own bound, and the bound found is written back to the
    // caller's variable: here 0 and 2, and for the table below, whose rows start at 1, 1 and 3.
    int lo = -2, hi = -2;
    mSort::QuickSort(a, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(a, (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));

    QStringList b{u"c"_qs, u"b"_qs, u"a"_qs};
    // A range of one element and a reversed range both leave the list as it was.
    mSort::QuickSort(b, 1, 1);
    mSort::QuickSort(b, 2, 0);
    EXPECT_EQ(b, (QStringList{u"c"_qs, u"b"_qs, u"a"_qs}));
    QStringList one{u"x"_qs};
    mSort::QuickSort(one, -2, -2);
    EXPECT_EQ(one, QStringList{u"x"_qs});

    // Only the given range moves.
    QStringList c{u"z"_qs, u"c"_qs, u"b"_qs, u"a"_qs, u"0"_qs};
    // Limits are inclusive: indexes 1 to 3 are sorted, while "z" and "0" stay at the ends although
    // they are out of order.
    mSort::QuickSort(c, 1, 3);
    EXPECT_EQ(c, (QStringList{u"z"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u"0"_qs}));

    VArray2D t(1, 3, 0, 2);
    t(1, 0) = u"b"_qs; t(2, 0) = u"c"_qs; t(3, 0) = u"a"_qs;
    int rlo = -2, rhi = -2;
    mSort::QuickSort2D(t, 0, rlo, rhi, false);
    EXPECT_EQ(rlo, 1);
    EXPECT_EQ(rhi, 3);
    EXPECT_EQ(Column(t, 0), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
}

TEST(SortRows, TextAndLeadingNumberOrders)
{
    struct Case {
        const char* name;
        QVariantList keys;
        bool numeric;
        bool descending;
        QStringList expected;
    };
    // With `numeric` the leading number decides and the exact text breaks ties, so 05a, 5B and 5b
    // all count as 5 and follow in that order, and descending reverses the ties too. Of the keys
    // leading with 12, the numbers 12.25 and 12.5 compare by value and the text "12" comes after
    // them. In the last case LeadNumber would cap both long runs at 2147483647, and text order
    // would put 100000000000 first, so the sort has to weigh the full digits.
    const Case cases[] = {
        {"text descending", {u"9"_qs, u"10"_qs, u"100"_qs}, false, true, {u"9"_qs, u"100"_qs, u"10"_qs}},
        {"text ascending", {u"9"_qs, u"10"_qs, u"100"_qs}, false, false, {u"10"_qs, u"100"_qs, u"9"_qs}},
        {"numbers as text", {9, 10, 100}, false, false, {u"10"_qs, u"100"_qs, u"9"_qs}},
        {"lead ascending", {u"10"_qs, u"2"_qs, u"10a"_qs, u"x"_qs}, true, false,
         {u"x"_qs, u"2"_qs, u"10"_qs, u"10a"_qs}},
        {"lead descending", {u"10"_qs, u"2"_qs, u"10a"_qs, u"x"_qs}, true, true,
         {u"10a"_qs, u"10"_qs, u"2"_qs, u"x"_qs}},
        {"lead then case", {u"5b"_qs, u"5B"_qs, u"b"_qs, u"B"_qs, u"05a"_qs}, true, false,
         {u"B"_qs, u"b"_qs, u"05a"_qs, u"5B"_qs, u"5b"_qs}},
        {"lead of numbers", {12.5, 3, 12.25, u"12"_qs}, true, false,
         {u"3"_qs, u"12.25"_qs, u"12.5"_qs, u"12"_qs}},
        {"digit runs past 32 bits", {u"99999999999"_qs, u"100000000000"_qs, u"7"_qs}, true, false,
         {u"7"_qs, u"99999999999"_qs, u"100000000000"_qs}},
    };
    for (const Case& c : cases) {
        VArray2D t = Table(c.keys);
        if (c.numeric)
            mSort::QuickSort2DNum(t, 0, -2, -2, c.descending);
        else
            mSort::QuickSort2D(t, 0, -2, -2, c.descending);
        // The result is read through the row numbers in column 1, so it is right only if they
        // moved as the sort decided.
        QStringList got;
        for (int r = 0; r <= t.UBound(); ++r)
            got << c.keys[t(r, 1).toInt()].toString();
        EXPECT_EQ(got, c.expected) << c.name;
        ExpectRowsIntact(t);
    }
}

// The number outranks the letters before it: VD3, R10, C11 go by 3, 10, 11. "DA" has no number and
// comes first. With equal numbers the exact text decides, so R01, R1, r1 follow '0' below '1' and
// 'R' below 'r'. Values from R40000 up lie past the signed 16-bit range and must still order by
// size.
TEST(SortNatural, FirstEmbeddedNumberThenExactText)
{
    struct Case {
        QStringList in, expected;
    } const cases[] = {
        {{u"R10"_qs, u"R2"_qs, u"C1"_qs, u"R1"_qs}, {u"C1"_qs, u"R1"_qs, u"R2"_qs, u"R10"_qs}},
        {{u"C11"_qs, u"R10"_qs, u"DA"_qs, u"VD3"_qs}, {u"DA"_qs, u"VD3"_qs, u"R10"_qs, u"C11"_qs}},
        {{u"r1"_qs, u"R1"_qs, u"R01"_qs}, {u"R01"_qs, u"R1"_qs, u"r1"_qs}},
        {{u"R100000"_qs, u"R99999"_qs, u"R40000"_qs}, {u"R40000"_qs, u"R99999"_qs, u"R100000"_qs}},
        {{u"Х2"_qs, u"А2"_qs, u"Б1"_qs}, {u"Б1"_qs, u"А2"_qs, u"Х2"_qs}},
    };
    for (const Case& c : cases) {
        QStringList a = c.in;
        mSort::QuickSortNatural(a, -2, -2);
        EXPECT_EQ(a, c.expected) << c.in.join(u',').toStdString();
    }
}

TEST(SortComparisons, LeadNumberAndNatural)
{
    // The digits must begin at the first character: a sign, a blank or a letter in front gives 0,
    // as does empty text. A fraction is cut off, so 12.7 gives 12, and a run too long for 32 bits
    // is capped at 2147483647.
    struct LeadCase {
        QVariant value;
        int expected;
    } const leads[] = {
        {u"12a"_qs, 12}, {u"a12"_qs, 0}, {u"-5"_qs, 0}, {u" 7"_qs, 0}, {u"007"_qs, 7},
        {42, 42}, {12.7, 12}, {u"99999999999"_qs, 2147483647}, {u""_qs, 0},
    };
    for (const LeadCase& c : leads)
        EXPECT_EQ(mSort::LeadNumber(c.value), c.expected) << c.value.toString().toStdString();

    // `after` picks the question: does the value sort after the pivot, or before it. Both are
    // strict, so "10a" against itself is false either way. "x" counts as 0 and thus stands before
    // "1".
    struct CmpCase {
        QVariant value, pivot;
        bool after, expected;
    } const cmps[] = {
        {u"2"_qs, u"10"_qs, false, true},
        {u"10a"_qs, u"10"_qs, true, true},
        {u"10"_qs, u"10a"_qs, true, false},
        {u"x"_qs, u"1"_qs, false, true},
        {u"10A"_qs, u"10a"_qs, false, true},   // case counts once the numbers are equal
        {u"10a"_qs, u"10a"_qs, false, false},
        {u"10a"_qs, u"10a"_qs, true, false},
        {5.5, 5.25, true, true},                // equal leading numbers, compared as numbers
    };
    for (const CmpCase& c : cmps)
        EXPECT_EQ(mSort::CompareLeadNumber(c.value, c.pivot, c.after), c.expected)
            << c.value.toString().toStdString() << " / " << c.pivot.toString().toStdString();

    // "R10" stands before "C11" because 10 is below 11, whatever the letters, and "abc", without a
    // number, stands before "R1".
    EXPECT_TRUE(mSort::CompareNatural(u"R2"_qs, u"R10"_qs, false));
    EXPECT_TRUE(mSort::CompareNatural(u"R10"_qs, u"C11"_qs, false));
    EXPECT_TRUE(mSort::CompareNatural(u"abc"_qs, u"R1"_qs, false));
    EXPECT_TRUE(mSort::CompareNatural(u"r1"_qs, u"R1"_qs, true));
    EXPECT_FALSE(mSort::CompareNatural(u"R1"_qs, u"R1"_qs, true));
}

TEST(SortGroups, OnlyAdjacentEqualKeysFormAGroup)
{
    VArray2D t(0, 4, 0, 2);
    const char16_t* keys[] = {u"A", u"A", u"B", u"A", u"A"};
    const char16_t* vals[] = {u"z", u"y", u"b", u"d", u"c"};
    for (int r = 0; r < 5; ++r) {
        t(r, 0) = QString::fromUtf16(keys[r]);
        t(r, 1) = QString::fromUtf16(vals[r]);
        t(r, 2) = r;
    }
    // The keys form the runs A A, B, A A. Each run is sorted by column 1 on its own, giving y z,
    // b, c d; were the two A runs joined, c and d would mix with y and z. Column 2 shows that the
    // rest of the row moves as well.
    mSort::SortGroups2D(t, 0, 1, -2, -2, false);
    EXPECT_EQ(Column(t, 1), (QStringList{u"y"_qs, u"z"_qs, u"b"_qs, u"c"_qs, u"d"_qs}));
    EXPECT_EQ(Column(t, 2), (QStringList{u"1"_qs, u"0"_qs, u"2"_qs, u"4"_qs, u"3"_qs}));

    // A Null key forms a group of one and keeps its place; the Null is never compared for order.
    VArray2D n(0, 2, 0, 1);
    n(0, 0) = QVariant(); n(0, 1) = u"z"_qs;
    n(1, 0) = QVariant(); n(1, 1) = u"a"_qs;
    n(2, 0) = u"K"_qs;    n(2, 1) = u"m"_qs;
    mSort::SortGroups2D(n, 0, 1, -2, -2, true);
    EXPECT_EQ(Column(n, 1), (QStringList{u"z"_qs, u"a"_qs, u"m"_qs}));
}

TEST(SortErrors, NullRaisesError94)
{
    // The Null sits among ordinary texts, so the sort meets it while comparing. What order the
    // list is left in after the error isn't checked.
    QVariantList a{u"b"_qs, QVariant(), u"a"_qs};
    try {
        mSort::QuickSort(a, -2, -2);
        FAIL() << "no error";
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 94);
    }
    EXPECT_THROW(mSort::LeadNumber(QVariant()), osl::Error);
}

// Every sort must give an ordered permutation, whatever the mix of equal and distinct keys.
TEST(SortProperty, RandomArraysComeOutOrderedAndComplete)
{
    // The fixed seed gives the same sequence of random numbers in each run, so a failing round can
    // be repeated.
    std::mt19937 rng(12345);
    const QStringList alphabet{u"a"_qs, u"A"_qs, u"б"_qs, u"Б"_qs, u"1"_qs, u"10"_qs, u"2a"_qs, u"R3"_qs, u"C3"_qs,
                               u""_qs, u" "_qs, u"x9"_qs};
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 60);
        QVariantList keys;
        // Twelve first parts and three second parts make at most 36 different keys, fewer still
        // once lower-cased, so rounds with more rows than that are sure to hold equal keys.
        for (int k = 0; k < n; ++k)
            keys << alphabet[static_cast<int>(rng() % alphabet.size())] + alphabet[static_cast<int>(rng() % 3)];
        const bool desc = round % 2;

        VArray2D t = Table(keys);
        mSort::QuickSort2D(t, 0, -2, -2, desc);
        for (int r = 1; r < n; ++r) {
            const QString p = t(r - 1, 0).toString().toLower(), q = t(r, 0).toString().toLower();
            EXPECT_TRUE(desc ? p >= q : p <= q) << round;
        }
        ExpectRowsIntact(t);
        // Ordered neighbours alone would not reveal a lost or doubled row. Counting each original
        // row number exactly once proves that the result is a permutation.
        QList<int> seen(n, 0);
        for (int r = 0; r < n; ++r)
            ++seen[t(r, 1).toInt()];
        EXPECT_EQ(seen, QList<int>(n, 1));

        VArray2D u = Table(keys);
        mSort::QuickSort2DNum(u, 0, -2, -2, desc);
        // No row may stand strictly ahead of its predecessor in the chosen direction. Since the
        // comparison is strict, equal neighbours pass.
        for (int r = 1; r < n; ++r)
            EXPECT_FALSE(mSort::CompareLeadNumber(u(r, 0), u(r - 1, 0), desc)) << round;
        ExpectRowsIntact(u);

        QStringList s;
        for (const QVariant& v : keys)
            s << v.toString();
        mSort::QuickSortNatural(s, -2, -2);
        for (int r = 1; r < n; ++r)
            EXPECT_FALSE(mSort::CompareNatural(s[r], s[r - 1], false)) << round;
    }
}

// Equal and already sorted keys are the classic bad inputs for quicksort: with lopsided partitions
// the recursion could grow to about one level per element and exhaust the stack at 200000. For the
// equal keys, returning at all is the check.
TEST(SortProperty, LargeSortedAndEqualInputsDoNotRecurseDeeply)
{
    QStringList same(200000, u"x"_qs);
    mSort::QuickSort(same, -2, -2);
    QStringList asc;
    // Padding to six digits makes text order agree with numeric order; unpadded, "10" would sort
    // before "9".
    for (int k = 0; k < 200000; ++k)
        asc << QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0'));
    QStringList copy = asc;
    mSort::QuickSort(copy, -2, -2);
    EXPECT_EQ(copy, asc);
}

// The order by the lower-cased text of texts (arrays of QString) is taken without lower-cased
// copies where it can be: it must be the order of the copies, equal keys included. The rows of
// values (QVariant) are ordered by their lower-cased copies and serve as the measure.
namespace {

// Each way of sorting the keys: the original row numbers of a table in their order after the sort,
// and the sorted list (ascending only).
struct Orders {
    // Row numbers rather than keys, so two rows with the same key can still be told apart.
    QStringList values, texts;         // rows of QVariant, rows of QString
    QStringList valueList, textList;   // QVariantList, QStringList
};

// Sorts the same keys as QVariant and as QString, first in tables and then in lists. Both tables
// start from the same row order, so any difference in the row numbers comes from the sorts.
Orders SortEachWay(const QStringList& keys, bool descending)
{
    QVariantList vkeys;
    for (const QString& k : keys)
        vkeys << k;
    VArray2D v = Table(vkeys);
    mSort::QuickSort2D(v, 0, -2, -2, descending);

    const int n = static_cast<int>(keys.size());
    Array2D<QString> t(0, n - 1, 0, 1);
    for (int r = 0; r < n; ++r) {
        t(r, 0) = keys[r];
        // Stored as text to be comparable with what Column returns for the QVariant table.
        t(r, 1) = QString::number(r);
    }
    mSort::QuickSort2D(t, 0, -2, -2, descending);

    Orders o;
    o.values = Column(v, 1);
    for (int r = 0; r < n; ++r)
        o.texts << t(r, 1);
    // The list sorts are called without a direction, so for descending order both lists stay empty
    // and compare as equal.
    if (!descending) {
        QStringList list = keys;
        mSort::QuickSort(list, -2, -2);
        o.textList = list;
        mSort::QuickSort(vkeys, -2, -2);
        for (const QVariant& x : vkeys)
            o.valueList << x.toString();
    }
    return o;
}

} // namespace

TEST(SortText, TextsOrderAsTheirLowerCasedCopies)
{
    // One unit that becomes two shifts all that follows it, so a comparison unit by unit would
    // fall out of step with the lowered copies.
    const QString dotted = QString(QChar(0x0130));                    // İ: lowers to two units
    const QString deseret = QString::fromUcs4(U"\U00010400");         // a surrogate pair with a lower case
    const QString deseretLower = QString::fromUcs4(U"\U00010428");
    const QString kelvin = QString(QChar(0x212A));                    // lowers to a Latin k
    const QString angstrom = QString(QChar(0x212B));                  // lowers to å
    const QString capitalSharpS = QString(QChar(0x1E9E));             // lowers to ß
    struct Case {
        const char* name;
        QStringList keys;
        QStringList expected; // ascending; empty: only the same order as the copies'
    };
    // In the first case "СБОРКА" and "Сборка" are equal keys and come out exchanged, and "Ёж" is
    // last because ё lies beyond я. In the second a text precedes its own extensions, and .002
    // precedes .01 at the second digit. In the third the Kelvin sign sorts as k, between j and l,
    // and the Angstrom sign as å, after z.
    const Case cases[] = {
        {"Cyrillic and Latin cases", {u"Сборка"_qs, u"деталь"_qs, u"СБОРКА"_qs, u"Abc"_qs, u"abd"_qs, u"Ёж"_qs, u"ель"_qs},
         {u"Abc"_qs, u"abd"_qs, u"деталь"_qs, u"ель"_qs, u"СБОРКА"_qs, u"Сборка"_qs, u"Ёж"_qs}},
        {"prefix and empty", {u"АБВГ.758726.002"_qs, u"абвг.758726"_qs, u""_qs, u"АБВГ.758726.01"_qs},
         {u""_qs, u"абвг.758726"_qs, u"АБВГ.758726.002"_qs, u"АБВГ.758726.01"_qs}},
        {"signs lowering to Latin letters", {u"l"_qs, kelvin, u"j"_qs, angstrom, u"z"_qs}, {u"j"_qs, kelvin, u"l"_qs, u"z"_qs, angstrom}},
        {"dotted capital I", {u"i"_qs, dotted + u"a"_qs, u"ib"_qs, u"I"_qs, u"h"_qs}, {}},
        {"surrogate pairs", {deseret, u"z"_qs, deseretLower + u"a"_qs, u"Я"_qs, deseret + u"b"_qs}, {}},
        {"Greek and sharp s", {u"Σ"_qs, u"ς"_qs, u"σ"_qs, capitalSharpS, u"ß"_qs, u"ss"_qs}, {}},
        {"equal keys", {u"b"_qs, u"B"_qs, u"a"_qs, u"A"_qs, u"b"_qs, u"А"_qs, u"а"_qs}, {}},
    };
    for (const Case& c : cases)
        for (const bool desc : {false, true}) {
            const Orders o = SortEachWay(c.keys, desc);
            EXPECT_EQ(o.texts, o.values) << c.name << (desc ? ", descending" : ", ascending");
            EXPECT_EQ(o.textList, o.valueList) << c.name;
            if (!desc && !c.expected.isEmpty()) {
                EXPECT_EQ(o.textList, c.expected) << c.name;
            }
        }
}

// The text's order compares code units lowered one at a time where that gives the copy's order:
// every code unit but the surrogates and U+0130 lowers to one unit, the one its text lowers to.
TEST(SortText, EveryCodeUnitButTwoKindsLowersToOneUnit)
{
    // The counter is a char32_t because a 16-bit one would wrap to 0 before reaching 0x10000 and
    // the loop would not end.
    for (char32_t u = 0; u < 0x10000; ++u) {
        const QChar c(static_cast<char16_t>(u));
        if (c.isSurrogate() || u == 0x0130)
            continue;
        const QString lowered = QString(c).toLower();
        // The length is asserted first, so that reading the one unit below is valid. An ASSERT
        // also ends the test at the first bad unit instead of reporting thousands.
        ASSERT_EQ(lowered.size(), 1) << std::hex << unsigned(u);
        ASSERT_EQ(lowered[0].unicode(), QChar::toLower(u)) << std::hex << unsigned(u);
    }
    EXPECT_EQ(QString(QChar(0x0130)).toLower().size(), 2);
}

TEST(SortProperty, TextsAndValuesComeOutInTheSameOrder)
{
    std::mt19937 rng(4242);
    // the last three are texts compared by their copies
    const QStringList alphabet{u"a"_qs, u"A"_qs, u"б"_qs, u"Б"_qs, u"1"_qs, u""_qs, u" "_qs, u"Ё"_qs, u"ё"_qs,
                               QString(QChar(0x212A)), u"k"_qs, u"Σ"_qs, u"ς"_qs, QString(QChar(0x0130)),
                               QString::fromUcs4(U"\U00010400"), QString::fromUcs4(U"\U00010428")};
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(rng() % 40);
        // Every third round draws from all 16 entries; the others leave out the last three, so
        // that the comparison without copies is also exercised on keys made only of the first 13.
        // As the direction alternates by round, each choice of letters meets both directions:
        // round 0 is ascending with all of them, round 3 descending.
        const qsizetype letters = round % 3 ? alphabet.size() - 3 : alphabet.size();
        QStringList keys;
        for (int k = 0; k < n; ++k)
            keys << alphabet[static_cast<int>(rng() % letters)] + alphabet[static_cast<int>(rng() % letters)];
        const bool desc = round % 2;
        const Orders o = SortEachWay(keys, desc);
        ASSERT_EQ(o.texts, o.values) << round;
        ASSERT_EQ(o.textList, o.valueList) << round;
    }
}
