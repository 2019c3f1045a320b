#include "import/KitBom.h"

#include "import/ImportBook.h"
#include "platform/office/Xl.h"

#include <QRegularExpression>
#include <QStringTokenizer>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace mImport::kitbom {

namespace {

// A range longer than this is no range a bill of material means: kept as written.
constexpr qint64 kMaxRange = 10000;

bool IsPlaceholder(const QString& t)
{
    static const QStringList none = {QStringLiteral("-"), QStringLiteral("\u2014"), QStringLiteral("\u2013"),
                                     QStringLiteral("~"), QStringLiteral("N/A")};
    return none.contains(t, Qt::CaseInsensitive);
}

bool IsAscii(QStringView t)
{
    for (const QChar c : t)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool AsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool AsciiLetter(char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; }
bool AsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The case folding of the characters a sheet mostly holds (ASCII, Russian letters, signs without
// case); -1 for any other, which takes the full tables.
int QuickFold(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? u + 0x20 : u;
    if (u >= 0x0400 && u <= 0x045F)
        return u < 0x0410 ? u + 0x50 : u < 0x0430 ? u + 0x20 : u;
    const bool noCase = (u >= 0x00A0 && u <= 0x00BF && u != 0x00B5) || u == 0x00D7 || u == 0x00F7 ||
                        (u >= 0x2010 && u <= 0x206F) || (u >= 0x20A0 && u <= 0x20CF) || u == 0x2116;
    return noCase ? u : -1;
}

// What "^\d+$" matches in an ASCII text (the end may stand before a last line break).
bool AsciiDigitsOnly(QStringView t)
{
    if (t.endsWith(u'\n'))
        t.chop(1);
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return AsciiDigit(c.unicode()); });
}

// Any text: designators may be written in any script, with any blank or dash.
QStringList SplitAnyRefDes(const QString& Text)
{
    // "R1 - R4" is a range as well: the blanks around the dash would split it.
    static const QRegularExpression gap(QStringLiteral("(?<=\\d)\\s*[-\u2013]\\s*(?=\\p{L})"));
    static const QRegularExpression range(
        QStringLiteral("^(\\p{L}+)(\\d{1,9})[-\u2013](\\p{L}+)(\\d{1,9})$"));
    const auto hasDash = [](const QString& t) {
        return t.contains(QLatin1Char('-')) || t.contains(QChar(0x2013));
    };
    QString t = Text;
    if (hasDash(t))
        t.replace(gap, QStringLiteral("-"));
    QStringList out;
    const auto take = [&](const QString& piece) {
        if (piece.isEmpty() || IsPlaceholder(piece))
            return;
        if (hasDash(piece)) {
            const QRegularExpressionMatch m = range.match(piece);
            if (m.hasMatch() && m.captured(1).compare(m.captured(3), Qt::CaseInsensitive) == 0) {
                const qint64 first = m.captured(2).toLongLong();
                const qint64 last = m.captured(4).toLongLong();
                if (first < last && last - first < kMaxRange) {
                    for (qint64 n = first; n <= last; ++n)
                        out << m.captured(1) + QString::number(n);
                    return;
                }
            }
        }
        out << piece;
    };
    // Separators: commas, semicolons and blanks (the no-break space of some exports too).
    qsizetype from = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i < t.size()) {
            const QChar c = t.at(i);
            if (!c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char(';'))
                continue;
        }
        take(t.mid(from, i - from));
        from = i + 1;
    }
    return out;
}

// A piece "R1-R4" of a plain-ASCII list: appends the range to the joined list and says so, or
// says it is none.
bool TakeAsciiRange(QStringView p, QString& out, qsizetype& count)
{
    const qsizetype n = p.size();
    qsizetype i = 0;
    const auto side = [&](QStringView& letters, qint64& number) {
        const qsizetype from = i;
        while (i < n && AsciiLetter(p[i].unicode()))
            ++i;
        letters = p.mid(from, i - from);
        const qsizetype digits = i;
        number = 0;
        while (i < n && AsciiDigit(p[i].unicode()))
            number = number * 10 + (p[i++].unicode() - u'0');
        return !letters.isEmpty() && i - digits >= 1 && i - digits <= 9;
    };
    QStringView prefix, prefix2;
    qint64 first = 0, last = 0;
    if (!side(prefix, first) || i >= n || p[i] != u'-')
        return false;
    ++i;
    if (!side(prefix2, last) || i != n || prefix.compare(prefix2, Qt::CaseInsensitive) != 0)
        return false;
    if (first >= last || last - first >= kMaxRange)
        return false;
    for (qint64 k = first; k <= last; ++k) {
        if (count++ > 0)
            out += u',';
        out += prefix;
        char16_t digits[12];
        qsizetype at = std::size(digits);
        for (qint64 v = k; at == qsizetype(std::size(digits)) || v > 0; v /= 10)
            digits[--at] = char16_t(u'0' + v % 10);
        out += QStringView(digits + at, qsizetype(std::size(digits)) - at);
    }
    return true;
}

// The same for a list of ASCII characters only (the usual export), without the expressions:
// appends the joined list to out and returns the count.
qsizetype AppendAsciiRefDes(QStringView s, QString& out)
{
    QString closed; // the blanks around a dash between a number and a letter taken out
    if (s.contains(u'-')) {
        const qsizetype n = s.size();
        closed.reserve(n);
        for (qsizetype i = 0; i < n;) {
            if (i > 0 && AsciiDigit(s[i - 1].unicode())) {
                qsizetype j = i;
                while (j < n && AsciiSpace(s[j].unicode()))
                    ++j;
                if (j < n && s[j] == u'-') {
                    qsizetype k = j + 1;
                    while (k < n && AsciiSpace(s[k].unicode()))
                        ++k;
                    if (k < n && AsciiLetter(s[k].unicode())) {
                        closed += u'-';
                        i = k;
                        continue;
                    }
                }
            }
            closed += s[i++];
        }
        s = closed;
    }
    const qsizetype start = out.size();
    qsizetype count = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size()) {
            const char16_t c = s[i].unicode();
            if (!AsciiSpace(c) && c != u',' && c != u';')
                continue;
        }
        const QStringView piece = s.mid(from, i - from);
        from = i + 1;
        if (piece.isEmpty() || piece == QStringView(u"-") || piece == QStringView(u"~") ||
            piece.compare(QStringView(u"N/A"), Qt::CaseInsensitive) == 0)
            continue;
        if (piece.contains(u'-') && TakeAsciiRange(piece, out, count))
            continue;
        if (count++ > 0)
            out += u',';
        out += piece;
    }
    if (count == 0)
        out.truncate(start);
    return count;
}

} // namespace

qsizetype AppendRefDes(const QString& Text, QString& Out)
{
    if (IsAscii(Text))
        return AppendAsciiRefDes(Text, Out);
    const QStringList refs = SplitAnyRefDes(Text);
    Out += refs.join(QLatin1Char(','));
    return refs.size();
}

bool IsNoPartNumber(QStringView Text)
{
    if (Text.size() > 3)
        return false;
    return IsPlaceholder(Text.toString()) || Text.compare(QStringView(u"DNP"), Qt::CaseInsensitive) == 0;
}

qsizetype DistinctRefDes(QStringView Folded)
{
    QVarLengthArray<QStringView, 16> refs;
    for (const QStringView ref : QStringTokenizer(Folded, u','))
        refs.push_back(ref);
    std::sort(refs.begin(), refs.end());
    return std::unique(refs.begin(), refs.end()) - refs.begin();
}

void FoldCase(QStringView Text, QString& Out)
{
    Out.resize(Text.size());
    char16_t* to = reinterpret_cast<char16_t*>(Out.data());
    for (const QChar c : Text) {
        const int folded = QuickFold(c.unicode());
        if (folded < 0) {
            Out = Text.toString().toCaseFolded();
            return;
        }
        *to++ = char16_t(folded);
    }
}

QString PartNumberCell(const xl::Worksheet& ws, int Row, int Col)
{
    return PartNumberCell(ws, ws.cellAt(Row, Col), Row, Col);
}

QString PartNumberCell(const xl::Worksheet& ws, const xl::Cell* Cell, int Row, int Col)
{
    const QString shown = xlread::CheckCodeLength(xlread::CleanCell(ws, Cell), ws, Row, Col);
    if (!Cell || Cell->type != xl::Cell::Number)
        return shown;
    const QVariant v = ws.value(*Cell);
    if (v.typeId() != QMetaType::Double)
        return shown;
    const double d = v.toDouble();
    // Whole numbers up to 2^53 are held exactly.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return shown;
    // A format that shows the digits (leading zeros) is kept as shown.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    const bool asDigits = IsAscii(shown) ? AsciiDigitsOnly(shown) : digits.match(shown).hasMatch();
    if (asDigits)
        return shown;
    return QString::number(qint64(d));
}

QString RowList(const std::vector<int>& Rows, int Max)
{
    QStringList pieces;
    int more = 0;
    for (size_t i = 0; i < Rows.size();) {
        size_t j = i;
        while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1)
            ++j;
        if (int(pieces.size()) < Max)
            pieces << (j == i ? QString::number(Rows[i]) : QStringLiteral("%1-%2").arg(Rows[i]).arg(Rows[j]));
        else
            more += int(j - i + 1);
        i = j + 1;
    }
    QString text = pieces.join(QStringLiteral(", "));
    if (more > 0)
        text += QStringLiteral(" … и ещё %1").arg(more);
    return text;
}

} // namespace mImport::kitbom
