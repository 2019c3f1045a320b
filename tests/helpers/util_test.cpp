/*
 * Checks the text, key, naming, position, array, error and timing helpers of mMain, together with
 * mTechnolog::FormatKodName and StopWatch. The tests mostly run a table of inputs and expected
 * results through one helper, so a new rule is usually added as a new row. Helpers that also write
 * to an argument have both the result and that argument checked, often after the argument was
 * filled with junk. The decimal separator lives in the session state that the helpers read, so
 * tests depending on it set it through a scoped guard.
 */
#include "common/QtPrinters.h"
#include "startup/ProgramState.h"
#include "startup/StopWatch.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "technology/mTechnolog.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Sets the locale's decimal separator for one test and puts the old one back.
class DecSep {
public:
    // The old separator is read in the initializer list, before the body overwrites it. Guards
    // must end in reverse order of creation, as block scope ensures, or an inner value would be
    // put back last.
    explicit DecSep(char sep) : m_old(Ses().DecSep) { Ses().DecSep = sep; }
    // Runs on every way out of the scope, including the return a failed ASSERT makes, so later
    // tests don't inherit the separator.
    ~DecSep() { Ses().DecSep = m_old; }

private:
    int m_old;
};

} // namespace

TEST(UtilText, NormalizeTextCleansAndTrimsTheCallersText)
{
    // The argument is changed in place, but less than the result: it loses its outer blanks only,
    // while the result also has the run of three blanks reduced to one and the CR dropped.
    QString t = u"  один   два\r\nтри  "_qs;
    EXPECT_EQ(mMain::NormalizeText(t), u"один два\nтри"_qs);
    EXPECT_EQ(t, u"один   два\r\nтри"_qs);

    // Each row gives the input, the returned text and what the argument holds afterwards. In "a \a
    // b" dropping the BEL brings two blanks together and both stay, so blank runs must not be
    // reduced again after the BEL is gone.
    struct Case {
        QString in, out, trimmed;
    } const cases[] = {
        {u"a\a b"_qs, u"a b"_qs, u"a\a b"_qs},
        {u"a \a b"_qs, u"a  b"_qs, u"a \a b"_qs},  // a blank after a BEL is kept
        {u"\tx "_qs, u"\tx"_qs, u"\tx"_qs},         // only blanks are trimmed
        {u"   "_qs, u""_qs, u""_qs},
        {u"a\n\nb"_qs, u"a\n\nb"_qs, u"a\n\nb"_qs},
        {u"a  b"_qs, u"a b"_qs, u"a  b"_qs},
        {u"a b\r"_qs, u"a b"_qs, u"a b\r"_qs},
        {u"a b"_qs, u"a b"_qs, u"a b"_qs},
        {u" a"_qs, u"a"_qs, u"a"_qs},
    };
    for (const Case& c : cases) {
        QString v = c.in;
        const QString out = mMain::NormalizeText(v);
        EXPECT_EQ(out, c.out) << c.in.toStdString();
        EXPECT_EQ(v, c.trimmed) << c.in.toStdString();
        // A text with nothing to clean comes back as it was given, not copied (cells shared with
        // their sheet go through here by the thousand).
        if (c.in == c.out) {
            // Equal data pointers prove that the implicitly shared QString was never detached;
            // comparing the texts alone would also pass for a copy.
            EXPECT_EQ(out.constData(), c.in.constData()) << c.in.toStdString();
        }
    }

    // Unlike NormalizeText, inner blanks go too: the blank in "a b" disappears along with the BEL
    // and CR, and the line feed is the separator that stays.
    EXPECT_EQ(mMain::StripBlanks(u" a b\a\r\nc "_qs), u"ab\nc"_qs);

    // The match is case-sensitive and needs the whole opening word: "Создан", one letter short,
    // and lower-case "создано" are both kept, while "Запись 12" is hidden despite its number.
    struct Auto {
        QString in, out;
    } const autos[] = {
        {u"Создано автоматически"_qs, u""_qs}, {u"Запись 12"_qs, u""_qs}, {u"Создан"_qs, u"Создан"_qs},
        {u"создано"_qs, u"создано"_qs},         {u"Изменено"_qs, u"Изменено"_qs}, {u""_qs, u""_qs},
    };
    for (const Auto& c : autos)
        EXPECT_EQ(mMain::HideAutoDescript(c.in), c.out) << c.in.toStdString();
}

TEST(UtilText, NullSafeValues)
{
    EXPECT_EQ(mMain::NzStr(QVariant()), QString());
    EXPECT_EQ(mMain::NzStr(QVariant(qint64(12))), u"12"_qs);
    EXPECT_EQ(mMain::NzStr(u"Болт"_qs), u"Болт"_qs);
    EXPECT_EQ(mMain::NzDbl(QVariant()), 0.0);
    EXPECT_EQ(mMain::NzDbl(QVariant(qint64(7))), 7.0);
    EXPECT_EQ(mMain::NzDbl(QVariant(2.5)), 2.5);
    EXPECT_EQ(mMain::NzDbl(u"2.5"_qs), 2.5);
    // Text that is no number raises an error instead of counting as 0, which is reserved for Null.
    EXPECT_THROW(mMain::NzDbl(u"abc"_qs), osl::Error);
}

// Text the locale reads as infinite or undefined is no number: it fails as any other text does.
TEST(UtilNz, NzDblRefusesNonFinite)
{
    // "1e999" spells a plain number but exceeds the range of a double, so the check has to cover
    // the converted value and not just the words for infinity.
    for (const QString& t : {u"inf"_qs, u"-inf"_qs, u"nan"_qs, u" Infinity "_qs, u"1e999"_qs})
        EXPECT_THROW(mMain::NzDbl(t), osl::Error) << t.toStdString();
    // A variant that already holds an infinite double skips text conversion and must be refused as
    // well.
    EXPECT_THROW(mMain::NzDbl(QVariant(std::numeric_limits<double>::infinity())), osl::Error);
    EXPECT_EQ(mMain::NzDbl(u"1e3"_qs), 1000.0);
}

// What the error boxes show: the run-time errors of the program's helpers and the library's own
// failures speak Russian, whatever raised them.
TEST(UtilErrors, RunTimeErrorsHaveRussianDescriptions)
{
    // The throw is wrapped in a function so that it happens inside the loop's try block and not
    // while the table is built.
    struct Case {
        std::function<void()> raise;
        const char* text;
    };
    // Standard exceptions share the texts of the numbered errors: at(5) on two elements reads like
    // error 9, and overflow_error like error 6. The name passed with error 5 doesn't appear in its
    // description, whereas an osl::Error built with its own text keeps that text.
    const Case cases[] = {
        {[] { mMain::NzDbl(u"0..5"_qs); }, "Несоответствие типа"},
        {[] { throw osl::RuntimeError(9); }, "Индекс выходит за пределы допустимого диапазона"},
        {[] { throw osl::RuntimeError(6); }, "Переполнение"},
        {[] { throw osl::RuntimeError(5, u"GetPartPoz"_qs); }, "Недопустимый вызов процедуры или недопустимый аргумент"},
        {[] { throw osl::RuntimeError(91); }, "Не задана переменная объекта или переменная блока With"},
        {[] { throw osl::RuntimeError(94); }, "Недопустимое использование Null"},
        {[] { throw osl::RuntimeError(11); }, "Деление на ноль"},
        {[] { throw osl::RuntimeError(3265); }, "Элемент не найден в этой коллекции."},
        {[] { throw osl::RuntimeError(3131); }, "Синтаксическая ошибка в предложении FROM."},
        {[] { (void)std::vector<int>(2).at(5); }, "Индекс выходит за пределы допустимого диапазона"},
        {[] { throw std::bad_alloc(); }, "Недостаточно памяти"},
        {[] { throw std::overflow_error("overflow"); }, "Переполнение"},
        {[] { throw osl::Error(100, u"Своя причина"_qs); }, "Своя причина"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Without this a case that raises nothing would pass unnoticed. The failure is not
            // fatal, so the remaining cases still run.
            ADD_FAILURE() << c.text << ": nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(mMain::ErrDescription(e), QString::fromUtf8(c.text));
            // what() carries the same text for the handlers that print it.
            if (dynamic_cast<const osl::Error*>(&e)) {
                // Only osl::Error is held to this; a standard exception keeps its own what(), such
                // as "overflow", and gets the Russian text from ErrDescription alone.
                EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.text));
            }
        }
    }
}

TEST(UtilKeys, FilterTextKey)
{
    // A result of 0 means the key is swallowed, any other result is the key to insert. The flags
    // act separately: noBlank drops the blank, allowEq lets "=" through but not "#", and fileName
    // drops the characters Windows forbids in file names.
    struct Case {
        int key;
        bool noBlank, allowEq, fileName;
        int expected;
    } const cases[] = {
        {'a', false, false, false, 'a'},
        {0x0416 /* Ж */, true, false, true, 0x0416},
        {' ', false, false, false, ' '},
        {' ', true, false, false, 0},
        {'#', false, true, false, 0},
        {'\'', false, false, false, 0},
        {'*', false, false, false, 0},
        {'=', false, false, false, 0},
        {'=', false, true, false, '='},
        {'"', false, false, true, 0},
        {'"', false, false, false, '"'},
        {'/', false, false, true, 0},
        {'/', false, false, false, '/'},
        {':', false, false, true, 0},
        {'<', false, false, true, 0},
        {'>', false, false, true, 0},
        {'?', false, false, true, 0},
        {'?', false, false, false, '?'},
        {'\\', false, false, true, 0},
        {'|', false, false, true, 0},
        {'.', true, false, true, '.'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mMain::FilterTextKey(c.key, c.noBlank, c.allowEq, c.fileName), c.expected)
            << "key " << c.key << " noBlank " << c.noBlank << " allowEq " << c.allowEq << " file " << c.fileName;
}

TEST(UtilKeys, FilterNumKeyUsesTheLocaleSeparator)
{
    {
        // The braces end this guard before the next one starts. Point and comma both become the
        // session's separator, so either key types a valid number.
        DecSep comma(',');
        EXPECT_EQ(mMain::FilterNumKey('.', true), ',');
        EXPECT_EQ(mMain::FilterNumKey(',', true), ',');
        // With the second argument false the field takes whole numbers, and both separators are
        // swallowed.
        EXPECT_EQ(mMain::FilterNumKey('.', false), 0);
        EXPECT_EQ(mMain::FilterNumKey(',', false), 0);
    }
    {
        DecSep point('.');
        EXPECT_EQ(mMain::FilterNumKey(',', true), '.');
    }
    // Codes 8, 13 and 27 are Backspace, Enter and Escape; they must pass a digits-only filter or
    // the field could not be edited or left.
    for (int key : {8, 13, 27, int('0'), int('5'), int('9')})
        EXPECT_EQ(mMain::FilterNumKey(key, false), key);
    // Signs and the exponent letter are refused even where fractions are allowed, so "1e3", which
    // NzDbl accepts, can't be typed through this filter.
    for (int key : {int('-'), int(' '), int('+'), int('a'), int('e'), 0x0431})
        EXPECT_EQ(mMain::FilterNumKey(key, true), 0) << key;
}

TEST(UtilKeys, KeyEventsGiveTheCodesTheFiltersExpect)
{
    // The event's text decides before its key: Key_A carrying "ж" gives the Cyrillic code. Enter
    // and Escape arrive here without text and still get 13 and 27, while keys that type nothing,
    // like Left and Shift, give 0.
    struct Case {
        int key;
        QString text;
        int expected;
    } const cases[] = {
        {Qt::Key_Period, u"."_qs, '.'},
        {Qt::Key_Comma, u","_qs, ','},
        {Qt::Key_Minus, u"-"_qs, '-'},
        {Qt::Key_A, u"ж"_qs, 0x0436},
        {Qt::Key_Backspace, u"\b"_qs, 8},
        {Qt::Key_Return, u"\r"_qs, 13},
        {Qt::Key_Enter, u""_qs, 13},
        {Qt::Key_Escape, u""_qs, 27},
        {Qt::Key_Left, u""_qs, 0},
        {Qt::Key_Shift, u""_qs, 0},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        EXPECT_EQ(mMain::KeyAsciiOf(e), c.expected) << c.key;
    }
    // Runs both helpers in sequence: the point key gives ".", which the filter turns into ",", and
    // Return must come through as 13.
    DecSep comma(',');
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, u"."_qs);
    EXPECT_EQ(mMain::FilterNumKey(mMain::KeyAsciiOf(dot), true), ',');
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
    EXPECT_EQ(mMain::FilterNumKey(mMain::KeyAsciiOf(enter), true), 13);
}

TEST(UtilNames, SplitPNAtDash)
{
    // The cut is at the first dash and the suffix keeps it, so "A-B-C" gives "A" and "-B-C". A
    // name without a dash gets the suffix "-", the same as "X-" does.
    struct Case {
        QString pn, base, suffix;
    } const cases[] = {
        {u"АБВГ.301311.001-02"_qs, u"АБВГ.301311.001"_qs, u"-02"_qs},
        {u"АБВГ.301311.001"_qs, u"АБВГ.301311.001"_qs, u"-"_qs},
        {u"A-B-C"_qs, u"A"_qs, u"-B-C"_qs},
        {u"-01"_qs, u""_qs, u"-01"_qs},
        {u""_qs, u""_qs, u"-"_qs},
        {u"X-"_qs, u"X"_qs, u"-"_qs},
    };
    for (const Case& c : cases) {
        // The junk shows that the suffix is overwritten even when the name is empty or has no
        // dash.
        QString suffix = u"junk"_qs;
        EXPECT_EQ(mMain::SplitPNAtDash(c.pn, &suffix), c.base) << c.pn.toStdString();
        EXPECT_EQ(suffix, c.suffix) << c.pn.toStdString();
        // The suffix pointer may be left out, and the base must not change because of that.
        EXPECT_EQ(mMain::SplitPNAtDash(c.pn), c.base);
    }
}

TEST(UtilNames, SplitBracketNoteAndFormatKodName)
{
    // The formatted text is the note followed by the first part in parentheses. Only the first
    // bracket pair counts, so "Винт [А] [Б]" gives "А (Винт)". For "Гайка ] x" the inner part is
    // "Гайка" while the formatted text stays whole, so FormatKodName can't decide by the inner
    // part alone.
    struct Case {
        QString text, first, inner, formatted;
    } const cases[] = {
        {u"Болт [М6]"_qs, u"Болт"_qs, u"М6"_qs, u"М6 (Болт)"_qs},
        {u"  Болт   [ М6 x 20 ]  "_qs, u"Болт"_qs, u"М6 x 20"_qs, u"М6 x 20 (Болт)"_qs},
        {u"[М6]"_qs, u""_qs, u"М6"_qs, u"М6 ()"_qs},
        {u"Болт [ М6"_qs, u"Болт"_qs, u" М6"_qs, u" М6 (Болт)"_qs},        // unclosed: the rest unchanged
        {u"  Болт  "_qs, u"  Болт  "_qs, u"  Болт  "_qs, u"  Болт  "_qs},  // no bracket: itself, untrimmed
        {u"Болт"_qs, u"Болт"_qs, u"Болт"_qs, u"Болт"_qs},
        {u"Винт [А] [Б]"_qs, u"Винт"_qs, u"А"_qs, u"А (Винт)"_qs},
        {u"Гайка ] x"_qs, u"Гайка ] x"_qs, u"Гайка"_qs, u"Гайка ] x"_qs},  // "]" alone is no note
    };
    for (const Case& c : cases) {
        QString inner = u"junk"_qs;
        EXPECT_EQ(mMain::SplitBracketNote(c.text, &inner), c.first) << c.text.toStdString();
        EXPECT_EQ(inner, c.inner) << c.text.toStdString();
        EXPECT_EQ(mTechnolog::FormatKodName(c.text), c.formatted) << c.text.toStdString();
    }
}

TEST(UtilPositions, UsedPositionListIsDistinctAndInNumberOrder)
{
    // Empty and "0" positions are left out and repeats count once: 2, 10, 10a, 0, 2 gives three.
    // Order goes by the leading number and then the letter, so 2 precedes 10 and 12a falls between
    // 12 and 13.
    struct Case {
        QStringList positions;
        int count;
        QStringList sorted;
    } const cases[] = {
        {{u"2"_qs, u"10"_qs, u"10a"_qs, u"0"_qs, u"2"_qs}, 3, {u"2"_qs, u"10"_qs, u"10a"_qs}},
        {{u"13"_qs, u"12a"_qs, u""_qs, u"12"_qs, u"1"_qs, u"100"_qs}, 5,
         {u"1"_qs, u"12"_qs, u"12a"_qs, u"13"_qs, u"100"_qs}},
        {{u"0"_qs, u""_qs, u"0"_qs}, 0, {}},
        {{}, 0, {}},
        {{u"5"_qs, u"5"_qs, u"5"_qs}, 1, {u"5"_qs}},
    };
    for (const Case& c : cases) {
        // The stale entry proves that earlier contents don't survive among the positions returned.
        QStringList pozN{u"stale"_qs};
        const int n = mMain::BuildPozNList(c.positions, pozN);
        EXPECT_EQ(n, c.count) << c.positions.join(u',').toStdString();
        if (n > 0) {
            // Positions fill indexes 1 to n, so the list needs n + 1 entries; what index 0 holds
            // is not checked.
            ASSERT_GE(pozN.size(), n + 1);
            EXPECT_EQ(pozN.mid(1, n), c.sorted) << c.positions.join(u',').toStdString();
        }
    }
    // Exact comparison: 10A and 10a are two positions.
    QStringList pozN;
    EXPECT_EQ(mMain::BuildPozNList({u"10A"_qs, u"10a"_qs}, pozN), 2);
}

TEST(UtilPositions, PozGap)
{
    // The gap is the second leading number minus the first, held between 0 and max: 3 to 20 is 17,
    // cut to 5, and 12 to 10 gives 0. "a" counts as 0, and a number too big for a 32-bit int must
    // still end at max.
    struct Case {
        QString a, b;
        int max, expected;
    } const cases[] = {
        {u"12"_qs, u"10"_qs, 5, 0}, {u"3"_qs, u"20"_qs, 5, 5}, {u"a"_qs, u"7"_qs, 9, 7},
        {u"10a"_qs, u"12"_qs, 9, 2}, {u"10"_qs, u"10b"_qs, 9, 0}, {u"0"_qs, u"99999999999"_qs, 100, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mMain::GetPozGap(c.a, c.b, c.max), c.expected) << c.a.toStdString() << " " << c.b.toStdString();
}

TEST(UtilCodes, MakeUniqueKN)
{
    // Seven letters with every one-digit number taken, which makes eight characters each.
    QStringList full;
    for (int n = 1; n <= 9; ++n)
        full << QStringLiteral("abcdefg%1").arg(n);
    // The lowest free number is appended, with case ignored when comparing: "DPK1" blocks dpk1,
    // and a gap before dpk3 is filled. Names of eight or more characters come back without a
    // number, and so does "abcdefg" once 1 to 9 are used, since "abcdefg10" would have nine.
    struct Case {
        QString kn;
        QStringList used;
        QString expected;
    } const cases[] = {
        {u"dpk"_qs, {}, u"dpk1"_qs},
        {u"dpk"_qs, {u"dpk1"_qs}, u"dpk2"_qs},
        {u"dpk"_qs, {u"DPK1"_qs, u"dpk10"_qs}, u"dpk2"_qs},
        {u"dpk"_qs, {u"dpk1"_qs, u"dpk3"_qs}, u"dpk2"_qs},
        {u"кд"_qs, {u"КД1"_qs}, u"кд2"_qs},
        {u"abcdefgh"_qs, {u"abcdefgh"_qs}, u"abcdefgh"_qs},
        {u"abcdefghij"_qs, {}, u"abcdefghij"_qs},
        {u"abcdefg"_qs, full, u"abcdefg"_qs},
        {u"abcdefg"_qs, {u"abcdefg1"_qs}, u"abcdefg2"_qs},
        {u""_qs, {u"1"_qs, u"2"_qs}, u"3"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mMain::MakeUniqueKNFrom(c.kn, c.used), c.expected) << c.kn.toStdString();
}

TEST(UtilArrays, MembershipTests)
{
    EXPECT_TRUE(mMain::IsInLngArray(5, std::vector<int>{1, 5, 7}));
    EXPECT_FALSE(mMain::IsInLngArray(6, QList<int>{1, 5, 7}));
    EXPECT_FALSE(mMain::IsInLngArray(6, std::vector<int>{}));

    const QStringList texts{u"Болт"_qs, u"Гайка "_qs};
    EXPECT_TRUE(mMain::IsInStrArray(u"Болт"_qs, texts));
    EXPECT_FALSE(mMain::IsInStrArray(u"болт"_qs, texts));   // case counts
    EXPECT_FALSE(mMain::IsInStrArray(u"Гайка"_qs, texts));  // trailing blanks count

    // Rows run from 2 to 5 and columns from 0 to 1, so a search that assumed rows starting at 0
    // would miss the bounds.
    Array2D<QString> t(2, 5, 0, 1);
    t(2, 1) = u"a"_qs;
    t(4, 1) = u"b"_qs;
    t(5, 0) = u"c"_qs;
    // A bound of -1 stands for the array's own limit, and the call writes the real limits, 2 and
    // 5, back into the variables.
    int from = -1, to = -1;
    EXPECT_TRUE(mMain::IsInStrArray2D(u"b"_qs, t, 1, from, to));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 5);
    // "c" stands in column 0 only, and the search looks at column 1 alone.
    EXPECT_FALSE(mMain::IsInStrArray2D(u"c"_qs, t, 1, -1, -1));
    // Starting at row 3 leaves out row 2, the one holding "a".
    EXPECT_FALSE(mMain::IsInStrArray2D(u"a"_qs, t, 1, 3, -1));
    EXPECT_FALSE(mMain::IsInStrArray2D(u"B"_qs, t, 1, -1, -1));

    VArray2D v(0, 1, 0, 0);
    v(0, 0) = QVariant();
    v(1, 0) = u"x"_qs;
    EXPECT_FALSE(mMain::IsInStrArray2D(u""_qs, v, 0, -1, -1));  // a Null equals nothing
    EXPECT_TRUE(mMain::IsInStrArray2D(u"x"_qs, v, 0, -1, -1));
}

TEST(UtilArrays, GrowersKeepContentsAndBounds)
{
    Array2D<QString> s(1, 2, 0, 3);
    s(1, 0) = u"a"_qs;
    s(2, 3) = u"d"_qs;
    // The argument is the number of rows to add, not the new size: upper bound 2 plus 1000 gives
    // 1002, with the lower bound still 1.
    mMain::GrowRowsStr(s, 1000);
    EXPECT_EQ(s.LBound(1), 1);
    EXPECT_EQ(s.UBound(1), 1002);
    EXPECT_EQ(s.LBound(2), 0);
    EXPECT_EQ(s.UBound(2), 3);
    EXPECT_EQ(s(1, 0), u"a"_qs);
    EXPECT_EQ(s(2, 3), u"d"_qs);
    EXPECT_EQ(s(1002, 3), QString());

    Array2D<int> l(0, 0, 0, 12);
    l(0, 12) = 42;
    mMain::GrowRowsLng(l, 2);
    EXPECT_EQ(l(0, 12), 42);
    // Added cells hold the empty value of their type: 0 here, an empty text above, an invalid
    // variant below.
    EXPECT_EQ(l(2, 12), 0);

    VArray2D v(0, 1000, 0, 12);
    v(1000, 5) = 3.5;
    mMain::GrowRowsVar(v, 1000);
    EXPECT_EQ(v.UBound(1), 2000);
    EXPECT_EQ(v(1000, 5).toDouble(), 3.5);
    EXPECT_FALSE(v(2000, 12).isValid());

    // An array never given bounds has nothing to grow from, so growing it is an error, as is
    // reading one row past the new limit.
    VArray2D none;
    EXPECT_THROW(mMain::GrowRowsVar(none, 1), osl::Error);
    EXPECT_THROW(v(2001, 0), osl::Error);
}

TEST(UtilTiming, StopWatchAndElapsedText)
{
    // The tick counter may wrap between the readings: 16 ticks up to the wrap and 16 after it give
    // 32 through unsigned subtraction.
    EXPECT_EQ(StopWatch::Elapsed(0xFFFFFFF0u, 0x10u), 32);
    EXPECT_EQ(StopWatch::Elapsed(1000u, 1500u), 500);
    StopWatch w;
    w.StartTimer();
    const int first = w.EndTimer();
    EXPECT_GE(first, 0);
    EXPECT_GE(w.EndTimer(), first);   // reading does not restart the watch

    DecSep comma(',');
    // A count of 0 is left out, any other stands first with three blanks after it. Milliseconds
    // always show as three decimals, so 1234 reads 1,234 and 0 reads 0,000.
    struct Case {
        int ms;
        bool label;
        int count;
        QString expected;
    } const cases[] = {
        {1234, true, 0, u"Затрачено: 1,234с"_qs},
        {1234, false, 57, u"57   1,234с"_qs},
        {1234, true, 3, u"3   Затрачено: 1,234с"_qs},
        {0, false, 0, u"0,000с"_qs},
        {65432, false, 0, u"65,432с"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mMain::FormatElapsed(c.ms, c.label, c.count), c.expected) << c.ms;
}
