// Jet text semantics: the JETNOCASE collation, Like, day-number dates and the Jet SQL functions.
#include "platform/dao/JetText.h"
#include "platform/dao/Engine.h"
#include "platform/dao/dao.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace dao::jet {

// ASCII weights: control characters, then punctuation and blanks, then digits, then letters with
// both cases folded together (as the engine's sort order puts them).
static std::array<uint16_t, 128> makeAsciiWeights()
{
    // Non-letters and non-digits get 1 to 66 in ASCII order, digits 67 to 76 and letters 77 to
    // 102, so "_" sorts before "0" and "9" before "a".
    std::array<uint16_t, 128> w{};
    uint16_t next = 1;
    for (int c = 0; c < 128; ++c) {
        bool digit = c >= '0' && c <= '9';
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !alpha)
            w[c] = next++;
    }
    for (int c = '0'; c <= '9'; ++c)
        w[c] = next++;
    for (int c = 'a'; c <= 'z'; ++c) {
        // Both cases take the same number and the counter moves on once, which is what makes "A"
        // and "a" equal: each gets 77.
        w[c] = next;
        w[c - 'a' + 'A'] = next++;
    }
    return w;
}
// Filled while this file's statics are initialised, so no text should be compared from another
// file's static initialiser: the weights could still be zero there.
static const std::array<uint16_t, 128> s_ascii = makeAsciiWeights();

} // namespace dao::jet

namespace {

// The table has 128 entries and the index is not checked, so callers test for ASCII first.
inline uint32_t asciiWeight(unsigned c) { return dao::jet::s_ascii[c]; }

// Sort weight of one code point: equal weights mean "equal as Jet compares text" (letter case
// ignored, Cyrillic included); ё sorts right after е, as in the alphabet, but is a letter of its own.
inline uint32_t weightOf(char32_t c)
{
    if (c < 128)
        return asciiWeight(c);
    // Outside ASCII the weight is 1000 plus twice the folded code point, which keeps these
    // characters above the highest ASCII weight, 102. Doubling leaves a free odd number between
    // neighbours: е is 3154, ё takes 3155, ж is 3156.
    c = dao::jet::FoldChar(c);
    if (c == 0x0451)
        return 1000 + 0x0435 * 2 + 1;
    return 1000 + c * 2;
}

// The bytes a UTF-8 sequence takes by its first byte, as decodeUtf8 reads it (1 for a lone byte).
inline int utf8Length(unsigned c) { return c < 0xC0 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2; }

// Whether a walk from the text's start by utf8Length steps surely stops at byte q, whatever lies
// before: no byte of the three before q starts a step that reaches past q (a step is at most four).
inline bool surelyStartsCodePoint(const unsigned char* s, int q)
{
    // After the bytes D0 B5 the position is accepted, since B5 steps one byte and D0 exactly two.
    // Between D0 and B5 it is refused, because D0 steps past it.
    for (int k = 1; k <= 3 && k <= q; ++k)
        if (utf8Length(s[q - k]) > k)
            return false;
    return true;
}

// Decodes one UTF-8 code point; malformed bytes count as themselves.
inline char32_t decodeUtf8(const unsigned char* s, int n, int& i)
{
    // The caller guarantees i < n. The index moves forward by at least one byte whatever the
    // input, so loops over a text end.
    unsigned c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = utf8Length(c);
    // A stray continuation byte, or a sequence cut off by the end of the text, is consumed as one
    // byte; this also keeps the reads below inside n.
    if (len == 1 || i + len > n) {
        ++i;
        // Byte B5 becomes 0xDCB5, in the surrogate range where well-formed UTF-8 has no
        // characters, so a broken byte does not compare equal to a real letter.
        return 0xDC00 + c; // lone byte
    }
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. D0 B5 gives 0x10 << 6 | 0x35 = 0x435, the letter е.
    char32_t cp = c & (0x3F >> (len - 1));
    // Continuation bytes are not checked, only their low six bits are used. The length of a step
    // thus depends on the first byte alone (and the text's end), which CompareUtf8 relies on when
    // it resumes in the middle of a text.
    for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (s[i + k] & 0x3F);
    i += len;
    return cp;
}

// Reads one code point and moves i past it, by two units for a surrogate pair and by one
// otherwise. An unpaired surrogate is returned as itself. The caller guarantees i < s.size().
inline char32_t decodeUtf16(QStringView s, qsizetype& i)
{
    char16_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        char32_t cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
        i += 2;
        return cp;
    }
    ++i;
    return c;
}

} // namespace

namespace dao::jet {

QString FoldKey(QStringView s)
{
    std::u32string out;
    // A code point takes at least one UTF-16 unit, so this is enough room for the whole result.
    out.reserve(size_t(s.size()));
    qsizetype i = 0;
    while (i < s.size()) {
        out.push_back(FoldChar(decodeUtf16(s, i)));
    }
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

// Works in three stages: skip the bytes both texts share, step back to the start of the code point
// where they part, then weigh code points until two differ. Lengths are in bytes and no
// terminating zero is needed.
int CompareUtf8(const unsigned char* a, int na, const unsigned char* b, int nb)
{
    // Texts sorted together share long beginnings: step over the bytes both have, back to the
    // start of the code point they end in, without weighing them.
    const int shorter = std::min(na, nb);
    int same = 0;
    // Eight bytes are compared at once only while both texts still hold eight; memcpy is used
    // because the addresses need not be aligned.
    while (same + 8 <= shorter) {
        uint64_t x, y;
        std::memcpy(&x, a + same, 8);
        std::memcpy(&y, b + same, 8);
        if (x != y) {
            // On a little-endian machine the lowest differing bit lies in the first differing
            // byte: if the third byte differs, the count is 16 to 23 and the division gives 2.
            // Elsewhere the byte loop below finds the place.
            if constexpr (std::endian::native == std::endian::little)
                same += std::countr_zero(x ^ y) / 8;
            break;
        }
        same += 8;
    }
    while (same < shorter && a[same] == b[same])
        ++same;
    // Byte-equal texts end here. If only one of them is used up, the code below still has to
    // decide, since the shared part may end inside a code point.
    if (same == na && na == nb)
        return 0;
    // The walk need not start at the text's start: it passes every byte that surely starts a code
    // point, and in a well-formed text the nearest one is at most three bytes back.
    int i = same;
    // Stops at 0 at the latest, where nothing lies before. For е (D0 B5) against ж (D0 B6) the
    // shared part is one byte, and the position goes back from 1 to 0 so that both letters are
    // decoded whole.
    while (!surelyStartsCodePoint(a, i))
        --i;
    // Moves forward again over the code points that end within the shared bytes and stops at the
    // first that reaches beyond them. Walking a is enough, because b has the same bytes up to
    // there.
    while (i < same) {
        const int len = utf8Length(a[i]);
        if (i + len > same)
            break;
        i += len;
    }
    // From here each text has its own index: letters that fold together can differ in length, as
    // U+023A (two bytes) and U+2C65 (three).
    int j = i;
    while (i < na && j < nb) {
        unsigned ca = a[i], cb = b[j];
        // The OR is below 0x80 only when both bytes are ASCII, so one test spares decoding in the
        // common case. Different bytes may still weigh the same, as "A" and "a" do, and then the
        // walk goes on.
        if ((ca | cb) < 0x80) {
            if (ca != cb) {
                uint32_t wa = asciiWeight(ca), wb = asciiWeight(cb);
                if (wa != wb)
                    return wa < wb ? -1 : 1;
            }
            ++i;
            ++j;
            continue;
        }
        uint32_t wa = weightOf(decodeUtf8(a, na, i));
        uint32_t wb = weightOf(decodeUtf8(b, nb, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // All weights so far were equal, so the text with something left is the longer one and sorts
    // after its own beginning.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

void AppendWeights(const unsigned char* s, int n, std::vector<uint32_t>& out)
{
    int i = 0;
    // One weight is added per code point, at most n in all. What the vector already holds is kept,
    // so a caller that reuses it clears it first.
    while (i < n)
        out.push_back(weightOf(decodeUtf8(s, n, i)));
}

// Uses the same weights as the UTF-8 comparison, so texts held in memory order as the database
// orders them. There is no shortcut for a shared beginning here.
int CompareUtf16(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        uint32_t wa = weightOf(decodeUtf16(a, i));
        uint32_t wb = weightOf(decodeUtf16(b, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Turns the pattern into a list of one-character tests and stars. Literals and class bounds are
// stored as weights, so matching ignores case without folding the pattern again. No pattern is
// rejected.
LikePattern::LikePattern(QStringView p)
{
    qsizetype i = 0;
    while (i < p.size()) {
        char32_t c = decodeUtf16(p, i);
        Elem e{};
        switch (c) {
        case '*':
            // A run of stars is kept as one, since "**" matches what "*" does. The continue goes
            // on with the outer loop; i has already passed the character.
            if (!m_elems.empty() && m_elems.back().kind == Elem::Star)
                continue;
            e.kind = Elem::Star;
            break;
        case '?':
            e.kind = Elem::Any;
            break;
        case '#':
            e.kind = Elem::Digit;
            break;
        case '[': {
            // The index is already past "[", so the search finds the first "]" after it; a class
            // therefore cannot contain "]" itself.
            qsizetype close = p.indexOf(u']', i);
            // "[]" and "[" without its "]" are taken literally.
            if (close < 0) {
                e.kind = Elem::Lit;
                e.weight = weightOf(c);
                break;
            }
            e.kind = Elem::Class;
            qsizetype k = i;
            // "!" negates only directly after the bracket; in "[a!]" it is an ordinary member.
            if (k < close && p[k] == u'!') {
                e.negate = true;
                ++k;
            }
            if (k == close) { // "[]" matches nothing at all: the empty text
                i = close + 1;
                continue;
            }
            while (k < close) {
                char32_t lo = decodeUtf16(p, k);
                char32_t hi = lo;
                // "-" makes a range only between two characters of the class. In "[a-]" it is the
                // last one and in "[-a]" the first, so there it stands for itself.
                if (k + 1 < close && p[k] == u'-') {
                    ++k;
                    hi = decodeUtf16(p, k);
                }
                // Ranges are held by weight, so "[A-C]" is 77 to 79 and also accepts "b" (78).
                // Reversed bounds are swapped. "[а-е]" leaves out ё, whose weight is one above
                // that of е, while "[а-ж]" includes it.
                uint32_t wl = weightOf(lo), wh = weightOf(hi);
                if (wl > wh)
                    std::swap(wl, wh);
                e.ranges.emplace_back(wl, wh);
            }
            i = close + 1;
            break;
        }
        default:
            e.kind = Elem::Lit;
            e.weight = weightOf(c);
        }
        m_elems.push_back(std::move(e));
    }
}

bool LikePattern::matchOne(const Elem& e, char32_t c) const
{
    switch (e.kind) {
    case Elem::Lit:
        return weightOf(c) == e.weight;
    case Elem::Any:
        return true;
    case Elem::Digit:
        // Only the ASCII digits count, not those of other scripts.
        return c >= '0' && c <= '9';
    case Elem::Class: {
        uint32_t w = weightOf(c);
        bool in = false;
        for (const auto& r : e.ranges)
            if (w >= r.first && w <= r.second) {
                in = true;
                break;
            }
        // Without "!" the character must be in a range; with it the same test is turned round.
        return in != e.negate;
    }
    // Match deals with stars before it calls this method, so this case only completes the switch.
    case Elem::Star:
        break;
    }
    return false;
}

bool LikePattern::Match(QStringView v) const
{
    // Greedy matching with one back-track point per star (enough for single-character elements).
    size_t p = 0, starP = SIZE_MAX;
    qsizetype s = 0, starS = 0;
    const size_t m = m_elems.size();
    while (s < v.size()) {
        if (p < m && m_elems[p].kind == Elem::Star) {
            // Remembers the star and lets it take nothing at first. A later star replaces this
            // point, since going back to the last one is sufficient.
            starP = p++;
            starS = s;
            continue;
        }
        // Decoding works on a copy of the position, so a failed comparison leaves s where it was.
        qsizetype next = s;
        char32_t c = decodeUtf16(v, next);
        if (p < m && matchOne(m_elems[p], c)) {
            ++p;
            s = next;
            continue;
        }
        if (starP != SIZE_MAX) {
            // The last star takes one more code point and the elements after it are tried again.
            // With "*ab" and "aab", "b" fails on the second "a", the star takes the first "a", and
            // the retry from position 1 succeeds. Decoding at starS keeps surrogate pairs whole.
            p = starP + 1;
            decodeUtf16(v, starS);
            s = starS;
            continue;
        }
        return false;
    }
    // The value is used up and stars can match nothing, so the remaining ones are passed over: "*"
    // matches the empty text. Anything else left over means no match.
    while (p < m && m_elems[p].kind == Elem::Star)
        ++p;
    return p == m;
}

} // namespace dao::jet

namespace dao {

static const QDate kJetEpoch(1899, 12, 30);

double ToJetDate(const QDateTime& dt)
{
    // An invalid date gives 0, the same number as midnight of 30.12.1899; a caller that must tell
    // them apart checks beforehand.
    if (!dt.isValid())
        return 0;
    // Noon of 1.1.1900 gives 2 days and a fraction of 0.5, so 2.5; 06:00 on 29.12.1899 gives -1
    // and 0.25, so -1.25.
    qint64 days = kJetEpoch.daysTo(dt.date());
    double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the engine keeps the day negative and the time as a positive fraction.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime FromJetDate(double n)
{
    // The engine's dates run from 1 January 100 to 31 December 9999; any other number is no date.
    if (!std::isfinite(n) || n <= -657435.0 || n >= 2958466.0)
        return {};
    // Cutting towards zero undoes the split made by ToJetDate: -1.25 is day -1 and 0.25 of a day,
    // that is 29.12.1899 06:00. Flooring would give day -2.
    double whole = std::trunc(n);
    double frac = std::fabs(n - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    qint64 days = qint64(whole);
    // Rounding to milliseconds can fill the day: 1.9999999999 yields 86400000 ms, which is no
    // valid time, so it becomes midnight of day 2.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += n >= 0 ? 1 : -1;
    }
    return QDateTime(kJetEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

int CompareText(const QString& a, const QString& b) { return jet::CompareUtf16(a, b); }

// Parses the pattern on every call; to test many values against one pattern, keep a LikePattern
// instead.
bool JetLike(const QString& value, const QString& pattern) { return jet::LikePattern(pattern).Match(value); }

} // namespace dao

// ---- SQL functions ----------------------------------------------------------------------------

namespace {

using namespace dao;

QStringView textArg(sqlite3_value* v)
{
    // The view points into memory owned by the SQLite value, so it must not outlive the function
    // call. Numbers are converted to text; Null gives a null view. The length is asked for after
    // the text, once the conversion is done, and is in bytes, hence the halving.
    auto p = static_cast<const char16_t*>(sqlite3_value_text16(v));
    int n = sqlite3_value_bytes16(v) / 2;
    return p ? QStringView(p, n) : QStringView();
}

void resultText(sqlite3_context* ctx, QStringView s)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because callers pass views of local
    // strings that are gone on return.
    sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

int jetCollate(void*, int n1, const void* p1, int n2, const void* p2)
{
    // The collation is registered for UTF-8, so SQLite hands over UTF-8 bytes with byte counts.
    return jet::CompareUtf8(static_cast<const unsigned char*>(p1), n1, static_cast<const unsigned char*>(p2), n2);
}

void likeFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite calls like(Y, X) for "X LIKE Y", so the pattern comes first and the value second.
    // Null on either side gives Null.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // The parsed pattern is attached to argument 0, and SQLite keeps it between rows while the
    // pattern is constant, so it is parsed once per statement rather than once per row.
    auto pat = static_cast<jet::LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pat) {
        pat = new jet::LikePattern(textArg(argv[0]));
        // From here SQLite owns the object and deletes it through the callback, possibly during
        // this very call, so the old pointer must not be used afterwards.
        sqlite3_set_auxdata(ctx, 0, pat, [](void* p) { delete static_cast<jet::LikePattern*>(p); });
        // auxdata may be dropped at once for a non-constant pattern; fetch it again
        pat = static_cast<jet::LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pat) {
            jet::LikePattern local(textArg(argv[0]));
            return sqlite3_result_int(ctx, local.Match(textArg(argv[1])) ? 1 : 0);
        }
    }
    sqlite3_result_int(ctx, pat->Match(textArg(argv[1])) ? 1 : 0);
}

void nzFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, argv[1]);
    // With one argument Null becomes the empty text, also where the other rows hold numbers.
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

void leftFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QStringView s = textArg(argv[0]);
    // A negative length counts as 0, and one beyond the text gives the whole text. Lengths here
    // and in the next two functions are in UTF-16 units.
    qint64 n = qMax<qint64>(0, sqlite3_value_int64(argv[1]));
    resultText(ctx, s.left(qMin<qint64>(n, s.size())));
}

void rightFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QStringView s = textArg(argv[0]);
    qint64 n = qMax<qint64>(0, sqlite3_value_int64(argv[1]));
    resultText(ctx, s.right(qMin<qint64>(n, s.size())));
}

void midFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QStringView s = textArg(argv[0]);
    // Positions count from 1, and a start below 1 is taken as 1. For ("abcdef", 3, 2) the start
    // becomes 2 and the result is "cd".
    qint64 start = qMax<qint64>(1, sqlite3_value_int64(argv[1])) - 1;
    if (start >= s.size())
        return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    // Without a length the rest of the text is taken; the limit in the next line keeps the slice
    // inside the text.
    qint64 len = argc > 2 ? qMax<qint64>(0, sqlite3_value_int64(argv[2])) : s.size();
    resultText(ctx, s.mid(start, qMin<qint64>(len, s.size() - start)));
}

void ucaseFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Qt's conversion covers Cyrillic, whereas SQLite's built-in upper() changes ASCII letters
    // only.
    resultText(ctx, textArg(argv[0]).toString().toUpper());
}

void lcaseFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).toString().toLower());
}

// Val: the leading number of a text ("12.5 мм" → 12.5), blanks ignored; 0 when none.
void valFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_value(ctx, argv[0]);
    QString s = textArg(argv[0]).toString();
    // Blanks go before the scan, so "1 2.5" reads as 12.5.
    s.remove(u' ');
    qsizetype i = 0;
    QString num;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        num += s[i++];
    // One dot and one exponent are accepted and a second ends the number: "1.2.3" gives 1.2.
    bool dot = false, exp = false;
    for (; i < s.size(); ++i) {
        QChar c = s[i];
        if (c.isDigit() && c.unicode() < 128)
            num += c;
        else if (c == u'.' && !dot && !exp) {
            dot = true;
            num += c;
        } else if ((c == u'e' || c == u'E') && !exp && i + 1 < s.size()) {
            exp = true;
            num += c;
            if (s[i + 1] == u'-' || s[i + 1] == u'+')
                num += s[++i];
        } else
            break;
    }
    bool ok = false;
    double d = num.toDouble(&ok);
    if (!ok) {
        // The scan may take an "e" that begins no exponent: "12em" collects "12e", which does not
        // convert, and dropping the last character leaves 12. A lone sign shrinks to nothing and
        // gives 0.
        while (!num.isEmpty() && !ok) {
            num.chop(1);
            d = num.toDouble(&ok);
        }
        if (!ok)
            d = 0;
    }
    // Whole results are returned as integers. Below 9e15 a double holds every whole number
    // exactly, so nothing is lost.
    if (d == std::trunc(d) && std::fabs(d) < 9e15)
        sqlite3_result_int64(ctx, qint64(d));
    else
        sqlite3_result_double(ctx, d);
}

void cstrFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(argv[0]);
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 becomes "0.3". The
        // decimal sign is a dot whatever the locale.
        QString s = QString::number(d, 'g', 15);
        return resultText(ctx, s);
    }
    default:
        resultText(ctx, textArg(argv[0]));
    }
}

// Whether a whole double fits a 64-bit integer (converting one that does not is undefined).
bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

double numArg(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        bool ok = false;
        // A text may use a decimal comma: "12,5" is 12.5. The whole text has to be a number,
        // otherwise the result is 0, unlike Val, which takes the leading part.
        double d = textArg(v).toString().trimmed().replace(u',', u'.').toDouble(&ok);
        return ok ? d : 0;
    }
    return sqlite3_value_double(v);
}

// Int and Fix give a whole number; one beyond the integers stays a double, as the engine's does.
void resultWhole(sqlite3_context* ctx, double d)
{
    // The range is tested before the cast, which would be undefined for a value outside it.
    if (fitsInt64(d))
        return sqlite3_result_int64(ctx, qint64(d));
    sqlite3_result_double(ctx, d);
}

void clngFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // Integers skip the detour through double, which would lose digits above 2^53.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    // Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives
    // 4.
    const double d = std::nearbyint(numArg(argv[0])); // banker's rounding
    if (!fitsInt64(d))
        return sqlite3_result_error(ctx, "Переполнение", -1);
    sqlite3_result_int64(ctx, qint64(d));
}

void cdblFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, numArg(argv[0]));
}

// CDate: a number is a day number; a text a date (dd.mm.yyyy or yyyy-mm-dd, with a time or without)
// or a number. A text that is neither, an impossible date (31.02.2024) among them, is refused as Jet
// refuses it, in the words the server's function uses.
void cdateFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (type != SQLITE_TEXT)
        return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    const QString raw = textArg(argv[0]).toString();
    const QString t = raw.trimmed();
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(?:[0-9]+[.,]?[0-9]*|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?$)"));
    // Numbers are tried before dates, so "12.05" is day number 12.05, not the 12th of May; the
    // date patterns require a year.
    if (number.match(t).hasMatch())
        return sqlite3_result_double(ctx, QString(t).replace(u',', u'.').toDouble());
    static const QRegularExpression dmy(QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression ymd(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    int y = 0, m = 0, d = 0;
    QRegularExpressionMatch mt = dmy.match(t);
    if (mt.hasMatch()) {
        d = mt.captured(1).toInt(), m = mt.captured(2).toInt(), y = mt.captured(3).toInt();
    } else if ((mt = ymd.match(t)).hasMatch()) {
        y = mt.captured(1).toInt(), m = mt.captured(2).toInt(), d = mt.captured(3).toInt();
    }
    // Both patterns keep hour, minute and second in groups 4 to 6, so one block serves them.
    // Groups that took no part read as 0: a date alone means midnight, and "15.03.2024 12:00"
    // gives 45366.5.
    if (mt.hasMatch()) {
        const QDate date(y, m, d);
        const QTime time(mt.captured(4).toInt(), mt.captured(5).toInt(), mt.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return sqlite3_result_double(ctx, ToJetDate(QDateTime(date, time)));
    }
    const QByteArray msg = engine::NotADateOrNumberText(raw).toUtf8();
    sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
}

// The divisor of "/", "\" and Mod: zero is refused (the file's engine would give Null).
void divisorFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The numeric type is asked for so that a text such as "0" is refused like the number. Null
    // passes through, and the division then gives Null.
    const int type = sqlite3_value_numeric_type(argv[0]);
    if ((type == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) || (type == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0)) {
        const QByteArray msg = engine::DivisionByZeroText().toUtf8();
        return sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
    sqlite3_result_value(ctx, argv[0]);
}

void intFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    // Rounds downwards, so -2.5 gives -3, where Fix cuts towards zero and gives -2.
    resultWhole(ctx, std::floor(numArg(argv[0])));
}

void fixFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultWhole(ctx, std::trunc(numArg(argv[0])));
}

void nowFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_double(ctx, ToJetDate(QDateTime::currentDateTime()));
}

void dateFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int64(ctx, QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

void timeFunc(sqlite3_context* ctx, int, sqlite3_value**)
{
    // The time alone is a fraction of a day: 18:00 is 0.75.
    sqlite3_result_double(ctx, QTime::currentTime().msecsSinceStartOfDay() / 86400000.0);
}

template <int Part>
void datePartFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QDate d = FromJetDate(numArg(argv[0])).date();
    // A number outside the range FromJetDate accepts gives Null, not an error.
    if (!d.isValid())
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

void instrFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The start position is an optional first argument, so the two texts shift by one when it is
    // present.
    int a = argc == 3 ? 1 : 0;
    qint64 start = argc == 3 ? qMax<qint64>(1, sqlite3_value_int64(argv[0])) : 1;
    if (sqlite3_value_type(argv[a]) == SQLITE_NULL || sqlite3_value_type(argv[a + 1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    QString hay = textArg(argv[a]).toString();
    QString needle = textArg(argv[a + 1]).toString();
    // A start just behind the last character is still allowed, which lets an empty search text
    // return it.
    if (start > hay.size() + 1)
        return sqlite3_result_int(ctx, 0);
    if (needle.isEmpty())
        return sqlite3_result_int64(ctx, start);
    // Slides a window as long as the search text and compares by weight, so case is ignored: "Б"
    // is found in "абв" at 2. Positions are returned counting from 1.
    for (qsizetype i = start - 1; i + needle.size() <= hay.size(); ++i)
        if (jet::CompareUtf16(QStringView(hay).mid(i, needle.size()), needle) == 0)
            return sqlite3_result_int64(ctx, i + 1);
    sqlite3_result_int(ctx, 0);
}

// Jet's "&": Null counts as an empty text; Null only when every part is Null.
void catFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    QByteArray out;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        // Tells an empty result from a Null one: "" & Null gives "", Null & Null gives Null.
        any = true;
        out.append(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])), sqlite3_value_bytes(argv[i]));
    }
    if (!any)
        return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void isnullFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // True is -1 in Jet, not SQLite's 1.
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? -1 : 0);
}

// Format with the few formats a query may use; anything else gives the value as text.
void formatFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    // A text value ignores the format and is returned as it is.
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_TEXT)
        return cstrFunc(ctx, 1, argv);
    QString fmt = textArg(argv[1]).toString();
    double d = sqlite3_value_double(argv[0]);
    QString lf = fmt.toLower();
    if (lf == u"short date" || lf == u"dd.mm.yyyy")
        return resultText(ctx, FromJetDate(d).date().toString(QStringLiteral("dd.MM.yyyy")));
    if (lf == u"long time" || lf == u"hh:nn:ss")
        return resultText(ctx, FromJetDate(d).time().toString(QStringLiteral("HH:mm:ss")));
    if (lf == u"yyyy")
        return resultText(ctx, QString::number(FromJetDate(d).date().year()));
    // A format made up only of "0", "#" and "." sets the number of decimals by what follows the
    // dot: "0.00" turns 3.14159 into "3.14", and "0" gives none.
    if (!fmt.isEmpty() && fmt.count(u'0') + fmt.count(u'#') + fmt.count(u'.') == fmt.size()) {
        qsizetype dot = fmt.indexOf(u'.');
        int decimals = dot < 0 ? 0 : int(fmt.size() - dot - 1);
        return resultText(ctx, QString::number(d, 'f', decimals));
    }
    cstrFunc(ctx, 1, argv);
}

// State of one group, placed in memory that SQLite supplies filled with zeros. No constructor runs
// there, so all-zero bytes must keep meaning "no row yet". The value is a copy owned by this
// struct.
struct FirstLast {
    sqlite3_value* v = nullptr;
    bool set = false;
};

template <bool Last>
void firstLastStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto st = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, sizeof(FirstLast)));
    if (!st)
        return;
    // First keeps the first row it is given and Last replaces its value at each row. A Null counts
    // as a row, so First can be Null although later rows have values.
    if (st->set && !Last)
        return;
    if (st->v)
        sqlite3_value_free(st->v);
    // The arguments are valid only during this call, so a copy is kept; the previous one was freed
    // just above.
    st->v = sqlite3_value_dup(argv[0]);
    st->set = true;
}

void firstLastFinal(sqlite3_context* ctx)
{
    // Size 0 asks for the state without creating it: a group without rows has none, and the result
    // is Null.
    auto st = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->v)
        return sqlite3_result_null(ctx);
    sqlite3_result_value(ctx, st->v);
    // SQLite releases the state block but not what it points to, so the copy is freed here, after
    // the result has been taken from it.
    sqlite3_value_free(st->v);
    st->v = nullptr;
}

} // namespace

namespace dao::jet {

// Registration belongs to one connection, so each connection needs this call before it runs a
// statement that uses the collation or these functions.
void RegisterFunctions(sqlite3* db)
{
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int det16 = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation_v2(db, "JETNOCASE", SQLITE_UTF8, nullptr, jetCollate, nullptr);
    // Replaces the function behind the LIKE operator in its two-argument form; LIKE with ESCAPE
    // calls a three-argument one and is unaffected.
    sqlite3_create_function_v2(db, "like", 2, det16, nullptr, likeFunc, nullptr, nullptr, nullptr);
    struct F {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // SQLite tells functions apart by name and argument count, so an optional argument needs a
    // second row; -1 accepts any count.
    static const F funcs[] = {
        {"jet_nz", 1, nzFunc, true},          {"jet_nz", 2, nzFunc, true},
        {"jet_left", 2, leftFunc, true},      {"jet_right", 2, rightFunc, true},
        {"jet_mid", 2, midFunc, true},        {"jet_mid", 3, midFunc, true},
        {"jet_ucase", 1, ucaseFunc, true},    {"jet_lcase", 1, lcaseFunc, true},
        {"jet_val", 1, valFunc, true},        {"jet_cstr", 1, cstrFunc, true},
        {"jet_clng", 1, clngFunc, true},      {"jet_cdbl", 1, cdblFunc, true},
        {"jet_cdate", 1, cdateFunc, true},    {"jet_divisor", 1, divisorFunc, true},
        {"jet_int", 1, intFunc, true},        {"jet_fix", 1, fixFunc, true},
        {"jet_now", 0, nowFunc, false},       {"jet_date", 0, dateFunc, false},
        {"jet_time", 0, timeFunc, false},     {"jet_year", 1, datePartFunc<0>, true},
        {"jet_month", 1, datePartFunc<1>, true}, {"jet_day", 1, datePartFunc<2>, true},
        {"jet_instr", 2, instrFunc, true},    {"jet_instr", 3, instrFunc, true},
        {"jet_isnull", 1, isnullFunc, true},  {"jet_cat", -1, catFunc, true},  {"jet_format", 1, formatFunc, true},
        {"jet_format", 2, formatFunc, true},
    };
    for (const F& f : funcs) {
        // These functions work on UTF-16 text, and the flag asks SQLite to prefer that form. It
        // converts arguments as needed, so the choice affects the conversion work, not the
        // results.
        bool utf16 = f.fn == leftFunc || f.fn == rightFunc || f.fn == midFunc || f.fn == ucaseFunc
                     || f.fn == lcaseFunc || f.fn == instrFunc;
        // The clock functions must not be marked deterministic, or SQLite could reuse an earlier
        // result or accept them in an index.
        int flags = f.deterministic ? (utf16 ? det16 : det) : SQLITE_UTF8;
        sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
    // The aggregates are registered apart from the table because they have a step and a final
    // function instead of a single one.
    sqlite3_create_function_v2(db, "jet_first", 1, SQLITE_UTF8, nullptr, nullptr, firstLastStep<false>,
                               firstLastFinal, nullptr);
    sqlite3_create_function_v2(db, "jet_last", 1, SQLITE_UTF8, nullptr, nullptr, firstLastStep<true>,
                               firstLastFinal, nullptr);
}

} // namespace dao::jet
