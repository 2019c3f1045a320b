/*
 * Turns cell values into keys and orders the keys for the quicksorts. ValueText gives a value's
 * text and DigitRun cuts a number out of it; the Make functions in detail bundle both into a key,
 * and the Less overloads compare two keys. The sort templates build every key of the range before
 * they exchange anything, so a Null met there raises its error while the array is still in its old
 * order.
 */
#include "controls/mSort.h"

#include <QLocale>
#include <QMetaType>

namespace mSort {

namespace {

bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void RaiseNull() { throw osl::RuntimeError(94); }

bool IsNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// True counts as -1, so it equals the number -1 and sorts before False, which is 0.
double NumberOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1.0 : 0.0;   // the old runtime's True
    return v.toDouble();
}

bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The digit run starting at `from`, without its leading zeros ("" stands for 0).
QStringView DigitRun(QStringView s, qsizetype from)
{
    qsizetype end = from;
    while (end < s.size() && IsAsciiDigit(s[end]))
        ++end;
    // Dropping the zeros lets CompareDigits judge size by length: "007a" gives "7", and "000"
    // gives an empty run. The result is a view into s and lives only as long as that text.
    qsizetype start = from;
    while (start < end && s[start] == QLatin1Char('0'))
        ++start;
    return s.mid(start, end - start);
}

// Numeric comparison of two digit runs of any length.
int CompareDigits(QStringView a, QStringView b)
{
    // Without leading zeros the longer run is the larger number, so "10" beats "9" with no
    // conversion that could overflow. At equal length, character order is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b, Qt::CaseSensitive);
}

} // namespace

QString ValueText(const QVariant& v)
{
    if (IsNullValue(v))
        RaiseNull();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3". The point
        // then becomes the system's decimal separator, as in "0,5" where that is a comma.
        QString t = QString::number(v.toDouble(), 'g', 15);
        return t.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

int LeadNumber(const QVariant& value)
{
    // The view points into a temporary text, so it is copied before the statement ends.
    const QString digits = DigitRun(ValueText(value), 0).toString();
    // More than ten digits must exceed the 32-bit range; up to ten fit qint64, so "3000000000"
    // converts without overflow and is capped below.
    if (digits.size() > 10)
        return INT32_MAX;
    const qint64 n = digits.isEmpty() ? 0 : digits.toLongLong();
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

bool CompareLeadNumber(const QVariant& value, const QVariant& pivot, bool after)
{
    const detail::LeadKey v = detail::MakeLeadKey(value);
    const detail::LeadKey p = detail::MakeLeadKey(pivot);
    // Swapping the operands gives the reverse test; equal keys answer false both ways.
    return after ? detail::Less(p, v) : detail::Less(v, p);
}

bool CompareNatural(const QString& text, const QString& pivot, bool after)
{
    const detail::NaturalKey t = detail::MakeNaturalKey(text);
    const detail::NaturalKey p = detail::MakeNaturalKey(pivot);
    return after ? detail::Less(p, t) : detail::Less(t, p);
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    // Null answers false here instead of raising, so in SortGroups2D every row with a Null key
    // forms a group of its own.
    if (IsNullValue(a) || IsNullValue(b))
        return false;
    const bool na = IsNumberType(a), nb = IsNumberType(b);
    if (na && nb)
        return NumberOf(a) == NumberOf(b);
    // A number never equals a text, so 5 and "5" differ, while integer 5 and double 5.0 match
    // above.
    if (na != nb)
        return false;
    return ValueText(a) == ValueText(b);
}

namespace detail {

QString LowerKey(const QVariant& v) { return ValueText(v).toLower(); }

LeadKey MakeLeadKey(const QVariant& v)
{
    LeadKey k;
    k.text = ValueText(v);
    k.digits = DigitRun(k.text, 0).toString();
    // The number is kept beside the digits because the digit run misses signs and fractions: -3
    // and 0.5 both have an empty run, and only the number puts -3 first.
    k.isNumber = IsNumberType(v);
    if (k.isNumber)
        k.number = NumberOf(v);
    return k;
}

NaturalView MakeNaturalView(QStringView s)
{
    NaturalView k;
    k.text = s;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (IsAsciiDigit(s[i])) {
            // Only the first run counts: "Box 012 b7" gives "12". A text without digits keeps an
            // empty run and ranks with zero.
            k.digits = DigitRun(s, i);
            break;
        }
    }
    return k;
}

NaturalKey MakeNaturalKey(const QString& s)
{
    NaturalKey k;
    k.text = s;
    k.digits = MakeNaturalView(s).digits.toString();
    return k;
}

bool Less(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; }

// A surrogate pair is one character and has to be lowered as a whole, so its halves cannot be
// compared on their own.
bool LowersByUnit(QStringView s)
{
    // U+0130 is the one code unit whose lower-cased text is two units long
    for (QChar c : s)
        if (c.isSurrogate() || c.unicode() == 0x0130)
            return false;
    return true;
}

bool Less(const CaselessKey& a, const CaselessKey& b)
{
    // Testing one key is enough only because CaselessKeys makes all keys of a sort the same kind;
    // mixed kinds would break the order.
    if (a.lowered)
        return Less(a.text, b.text);
    const qsizetype n = std::min(a.text.size(), b.text.size());
    const QChar* pa = a.text.constData();
    const QChar* pb = b.text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const char16_t la = QChar::toLower(pa[i].unicode()), lb = QChar::toLower(pb[i].unicode());
        if (la != lb)
            return la < lb;
    }
    // With no difference in the common part the shorter text comes first, "ab" before "ABC".
    return a.text.size() < b.text.size();
}

bool Less(const LeadKey& a, const LeadKey& b)
{
    if (int c = CompareDigits(a.digits, b.digits))
        return c < 0;
    if (a.isNumber && b.isNumber)
        return a.number < b.number;
    if (a.isNumber != b.isNumber)
        return a.isNumber;   // a number sorts before a text, as in the old runtime
    return Less(a.text, b.text);
}

bool Less(const NaturalView& a, const NaturalView& b)
{
    if (int c = CompareDigits(a.digits, b.digits))
        return c < 0;
    return a.text.compare(b.text, Qt::CaseSensitive) < 0;
}

bool Less(const NaturalKey& a, const NaturalKey& b) { return Less(NaturalView{a.digits, a.text}, NaturalView{b.digits, b.text}); }

} // namespace detail

} // namespace mSort
