#include "import/KitBom.h"

#include "import/ImportBook.h"
#include "platform/dao/JetText.h"
#include "platform/office/Xl.h"
#include "specedit/mSpcEdit2.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringTokenizer>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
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
    if (const int folded = dao::jet::QuickFold(u); folded >= 0)
        return folded;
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

// A piece that is a range of one prefix ("R1-R4", "R1...R4", "R1…R4") of fewer than kMaxRange
// numbers: appends it to the joined list and says so, or says it is none. Over: the list would
// pass the budget.
bool TakeRange(QStringView p, QString& out, qsizetype& count, qsizetype budget, bool& over)
{
    mImport::RefDesRange range;
    if (!mImport::ParseRefDesRange(p, true, range) || range.last - range.first >= kMaxRange)
        return false;
    if (!mImport::AppendRefDesRange(range, out, count, budget))
        over = true;
    return true;
}

// Appends a piece that is no range; Over when the list would pass the budget.
void TakePiece(QStringView p, QString& out, qsizetype& count, qsizetype budget, bool& over)
{
    if (count >= budget) {
        over = true;
        return;
    }
    if (count++ > 0)
        out += u',';
    out += p;
}

// Any text: designators may be written in any script, with any blank or dash.
qsizetype AppendAnyRefDes(const QString& Text, QString& Out, qsizetype Budget)
{
    // "R1 - R4" is a range as well: the blanks around the dash would split it.
    static const QRegularExpression gap(QStringLiteral("(?<=\\d)\\s*([-\u2013\u2026]|\\.\\.\\.)\\s*(?=\\p{L})"));
    QString t = Text;
    if (t.contains(QLatin1Char('-')) || t.contains(QChar(0x2013)) || t.contains(QChar(0x2026)) ||
        t.contains(QLatin1String("...")))
        t.replace(gap, QStringLiteral("\\1"));
    const qsizetype start = Out.size();
    qsizetype count = 0;
    bool over = false;
    // Separators: commas, semicolons and blanks (the no-break space of some exports too).
    qsizetype from = 0;
    for (qsizetype i = 0; i <= t.size() && !over; ++i) {
        if (i < t.size()) {
            const QChar c = t.at(i);
            if (!c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char(';'))
                continue;
        }
        const QString piece = t.mid(from, i - from);
        from = i + 1;
        if (piece.isEmpty() || IsPlaceholder(piece) || TakeRange(piece, Out, count, Budget, over))
            continue;
        TakePiece(piece, Out, count, Budget, over);
    }
    if (over || count == 0)
        Out.truncate(start);
    return over ? -1 : count;
}

// The same for a list of ASCII characters only (the usual export), without the expressions.
qsizetype AppendAsciiRefDes(QStringView s, QString& out, qsizetype budget)
{
    QString closed; // the blanks around a dash or dots between a number and a letter taken out
    if (s.contains(u'-') || s.contains(u"...")) {
        const qsizetype n = s.size();
        closed.reserve(n);
        for (qsizetype i = 0; i < n;) {
            if (i > 0 && AsciiDigit(s[i - 1].unicode())) {
                qsizetype j = i;
                while (j < n && AsciiSpace(s[j].unicode()))
                    ++j;
                const qsizetype joint = j < n && s[j] == u'-' ? 1 : s.mid(j).startsWith(u"...") ? 3 : 0;
                if (joint > 0) {
                    qsizetype k = j + joint;
                    while (k < n && AsciiSpace(s[k].unicode()))
                        ++k;
                    if (k < n && AsciiLetter(s[k].unicode())) {
                        closed += s.mid(j, joint);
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
    bool over = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= s.size() && !over; ++i) {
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
        if ((piece.contains(u'-') || piece.contains(u'.')) && TakeRange(piece, out, count, budget, over))
            continue;
        TakePiece(piece, out, count, budget, over);
    }
    if (over || count == 0)
        out.truncate(start);
    return over ? -1 : count;
}

} // namespace

qsizetype AppendRefDes(const QString& Text, QString& Out, qsizetype Budget)
{
    if (IsAscii(Text))
        return AppendAsciiRefDes(Text, Out, Budget);
    return AppendAnyRefDes(Text, Out, Budget);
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

QString PartNumberCell(const xl::Worksheet& ws, const xl::Cell* Cell, int Row, int Col, bool* TooLong)
{
    QString shown = xlread::CleanCell(ws, Cell);
    if (TooLong) {
        *TooLong = shown.size() > xlread::kCodeLength;
        if (*TooLong)
            return QString();
    } else {
        xlread::CheckCodeLength(shown, ws, Row, Col);
    }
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

double ShownDigits(double Value)
{
    if (!std::isfinite(Value) || Value == 0)
        return Value;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, Value, std::chars_format::general, 15);
    double shown = Value;
    std::from_chars(text, written.ptr, shown);
    return shown;
}

QString QuantityCell(const xl::Worksheet& ws, const xl::Cell* Cell, QChar DecSep, bool& Differs)
{
    Differs = false;
    if (!Cell)
        return QString();
    const QString shown = xlread::CleanCell(ws, Cell);
    if (xlread::IsErrorCell(Cell)) {
        Differs = true;
        return shown;
    }
    if (Cell->type != xl::Cell::Number)
        return shown;
    if (!std::isfinite(Cell->number)) {
        Differs = true;
        return QString::number(Cell->number); // "inf", "nan": no number the kit writer takes
    }
    // A number as the spreadsheet program holds it for the user, to 15 significant digits: what a
    // formula left as 0.30000000000000004 is the 0.3 its sheet shows.
    const double d = ShownDigits(Cell->number);
    QString text = d == std::floor(d) && std::fabs(d) < 1e15
                       ? QString::number(qint64(d))
                       : QString::number(d, 'f', QLocale::FloatingPointShortest);
    // What the user saw, read back: group blanks and either separator allowed.
    QString seen = shown;
    seen.remove(QLatin1Char(' ')).remove(QChar(0xA0)).remove(QChar(0x202F)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double shownValue = seen.toDouble(&ok);
    Differs = !ok || shownValue != d;
    text.replace(QLatin1Char('.'), DecSep);
    return text;
}

namespace {

// A head as the office's exports write it, its case folded and only its letters and digits kept
// ("Mfr. Part #" and "mfr part" alike).
QString HeadKey(const QString& Text)
{
    QString key;
    for (const QChar c : Text.toCaseFolded())
        if (c.isLetterOrNumber())
            key += c;
    return key;
}

// A text that stands where a word of a head row stands: it begins with a letter and holds no digit
// (no designator, quantity, error value or placeholder does).
bool IsHeadWord(QStringView Text)
{
    if (Text.isEmpty() || !Text.front().isLetter() || IsNoPartNumber(Text))
        return false;
    return std::none_of(Text.begin(), Text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

RowHeads ReadHeads(const xl::Worksheet& ws, int Row)
{
    // Known heads by the column the window reads them from (0: a column it does not read).
    static const QHash<QString, int> heads = [] {
        QHash<QString, int> h;
        const std::pair<int, const char*> lists[] = {
            {1, "part number,partnumber,part no,part #,part,p/n,pn,mpn,manufacturer part number,manufacturer part #,"
                "manufacturer part,manufacter part#,mfr part number,mfr. part #,mfr part,lcsc part #,код производителя,артикул"},
            {2, "quantity,qty,кол,кол-во,количество"},
            {3, "comment,remark,note,примечание"},
            {4, "designator,designators,refdes,ref des,reference,references,поз,поз. обозначение,поз. обозн,"
                "позиционное обозначение"},
            {0, "description,footprint,value,name,libref,manufacturer,наименование,обозначение"},
        };
        for (const auto& [col, words] : lists)
            for (const QString& word : QString::fromUtf8(words).split(QLatin1Char(',')))
                h.insert(HeadKey(word), col);
        return h;
    }();
    RowHeads out;
    for (int col = 1; col <= 4; ++col) {
        const QString shown = xlread::CleanCell(ws, Row, col);
        if (shown.isEmpty())
            continue;
        out.words << shown;
        if (shown.size() > 40)
            continue;
        const auto it = heads.constFind(HeadKey(shown));
        if (it == heads.constEnd())
            continue;
        out.inA = out.inA || col == 1;
        // The note takes any text; a head anywhere else stands for the column it names.
        out.otherLayout = out.otherLayout || (*it != col && !(col == 3 && *it == 0));
    }
    return out;
}

bool IsHeadRow(QStringView Qty, QStringView RefDes)
{
    return (Qty.isEmpty() || IsHeadWord(Qty)) && IsHeadWord(RefDes);
}

int HeaderRow(const xl::Worksheet& ws, int FirstRows)
{
    for (const auto& [row, cells] : ws.rowsData()) {
        if (row > FirstRows)
            break;
        if (ReadHeads(ws, row).inA || IsHeadRow(xlread::CleanCell(ws, row, 2), xlread::CleanCell(ws, row, 4)))
            return row;
    }
    return 0;
}

QString HeadRowsReport(const xl::Worksheet& ws, const std::vector<int>& Rows)
{
    // Rows of the same heads (a head repeated over each page) are named together.
    struct Group {
        RowHeads heads;
        std::vector<int> rows;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> byWords;
    bool other = false;
    for (const int row : Rows) {
        RowHeads h = ReadHeads(ws, row);
        other = other || h.otherLayout;
        const QString key = h.words.join(QChar(0x1F)) + (h.otherLayout ? QStringLiteral("\x1F1") : QString());
        auto it = byWords.constFind(key);
        if (it == byWords.constEnd()) {
            it = byWords.insert(key, groups.size());
            groups.push_back({std::move(h), {}});
        }
        groups[*it].rows.push_back(row);
    }
    constexpr size_t kShown = 10;
    QStringList parts;
    for (size_t i = 0; i < std::min(groups.size(), kShown); ++i) {
        const Group& g = groups[i];
        const bool one = g.rows.size() == 1;
        parts << (one ? QStringLiteral("Строка %1 листа — заголовок таблицы%2 («%3»), в список не загружена.")
                      : QStringLiteral("Строки %1 листа — заголовки таблицы%2 («%3»), в список не загружены."))
                     .arg(RowList(g.rows), g.heads.otherLayout ? QStringLiteral(" другого вида") : QString(),
                          g.heads.words.join(QStringLiteral("», «")));
    }
    if (groups.size() > kShown)
        parts << QStringLiteral("… и ещё %1").arg(groups.size() - kShown);
    QString text = parts.join(QLatin1Char('\r'));
    if (other)
        text += QStringLiteral(" Окно читает столбцы: A — код производителя, B — количество, C — примечание, "
                               "D — позиционные обозначения.");
    return text;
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
