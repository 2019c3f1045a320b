/*
 * Implements the sheet model of the spreadsheet layer: cell values, shared styles, ranges, and the
 * turning of numbers and dates into text. A Range is only a sheet pointer and two corners; its
 * methods read and write the maps of its Worksheet, which creates cells on demand. Cells hold a
 * style id, and StyleTable maps ids to Style values, so styling a range swaps ids and leaves table
 * entries alone. Text is derived when asked for: Worksheet::text passes the stored number and its
 * number format to formatNumber, which hands date formats to dateText. Changes are reported to the
 * workbook through markChanged.
 */
#include "platform/office/Xl.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace xl {

namespace {
// The first stored cell of a row at or after a column.
template <class Cells> auto firstFrom(Cells& cells, int col)
{
    // A binary search, so it relies on the cells of a row being kept in ascending column order;
    // cellIn keeps that order when it inserts.
    return std::lower_bound(cells.begin(), cells.end(), col, [](const auto& e, int c) { return e.first < c; });
}
}  // namespace

// ---------------------------------------------------------------- palette

namespace {
// Position i holds the color of index i + 1. Some colors occur twice, so going from a color back
// to an index is not one-to-one.
const int kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
}  // namespace

// Indexes are 1-based. Anything outside 1..56 gives -1, the same value the font and fill setters
// store for an automatic or absent color.
int paletteColor(int colorIndex)
{
    return colorIndex >= 1 && colorIndex <= 56 ? kPalette[colorIndex - 1] : -1;
}

// The first match wins, so a repeated color maps to its lower index: 0x0000FF stands at 5 and at
// 32 and gives 5. A color that is not in the palette gives 0.
int paletteIndex(int rgb)
{
    for (int i = 0; i < 56; ++i)
        if (kPalette[i] == rgb) return i + 1;
    return 0;
}

// ---------------------------------------------------------------- styles

size_t StyleHash::operator()(const Style& s) const
{
    // A style value used here must also count in the equality of Style, or equal styles would hash
    // apart and intern would store them twice. Leaving a value out only costs extra collisions.
    size_t h = qHash(s.numberFormat) ^ (qHash(s.fontName) << 1);
    // Each step folds in the hash so far, so the same number in two different fields, say hAlign
    // and vAlign, does not cancel out.
    auto mix = [&h](long long v) { h ^= std::hash<long long>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Rounding to hundredths of a point gives an integer to hash; sizes closer than that may
    // collide, and the equality test then separates them.
    mix(llround(s.fontSize * 100));
    mix(s.bold | s.italic << 1 | s.underline << 2 | s.wrap << 3 | s.diagDown << 4 | s.diagUp << 5);
    mix(s.fontColor);
    mix(s.hAlign);
    mix(s.vAlign);
    mix(s.orientation);
    mix(s.indent);
    mix(s.fillColor);
    // The line style is moved above the 24 bits of the color, so one number carries both.
    for (const Border* b : {&s.left, &s.right, &s.top, &s.bottom, &s.diagonal}) mix(b->style * 0x1000000LL + b->color);
    return h;
}

// The default style is interned first and so gets id 0. Other code depends on this: 0 stands for
// "no style of its own" in usedRange, lastRow, lastColumn and inheritedStyle.
StyleTable::StyleTable() { intern(Style()); }

// Returns the id of an equal style if there is one, otherwise appends a new entry. Equal styles
// therefore share one id, and comparing ids is enough to compare styles.
uint32_t StyleTable::intern(const Style& s)
{
    auto it = index_.find(s);
    if (it != index_.end()) return it->second;
    // The id is the position in styles_. Cells, rows and columns keep these ids, so entries must
    // not be removed or reordered.
    const uint32_t id = uint32_t(styles_.size());
    styles_.push_back(s);
    index_.emplace(s, id);
    return id;
}

// ---------------------------------------------------------------- names and numbers

QString columnName(int col)
{
    // Column letters form a base-26 count with digits 1..26 and no zero, hence the col - 1 in both
    // steps. Column 28: 27 % 26 = 1 gives "B", 27 / 26 = 1 is left and gives "A", so the name is
    // "AB". Zero or a negative column gives an empty string.
    QString s;
    while (col > 0) {
        const int rem = (col - 1) % 26;
        s.prepend(QChar('A' + rem));
        col = (col - 1) / 26;
    }
    return s;
}

namespace {
// Parses "$B$3", "B", "3" parts; returns false on anything else.
bool parseRef(const QString& text, int& row, int& col)
{
    // A missing part stays 0, and callers use that to tell a column ("B": row 0, column 2) from a
    // row ("3": row 3, column 0).
    row = col = 0;
    int i = 0;
    const int n = int(text.size());
    if (i < n && text[i] == '$') ++i;
    while (i < n && text[i].toUpper() >= 'A' && text[i].toUpper() <= 'Z') {
        col = col * 26 + (text[i].toUpper().unicode() - 'A' + 1);
        // The limit is checked after each letter, so a long word is refused early instead of
        // growing the number further.
        if (col > kMaxCols) return false;
        ++i;
    }
    if (i < n && text[i] == '$') ++i;
    while (i < n && text[i].isDigit()) {
        row = row * 10 + text[i].digitValue();
        if (row > kMaxRows) return false;
        ++i;
    }
    // The whole text must have been used up and at least one part found, so an empty string, a
    // lone "$" and trailing characters are refused.
    return i == n && (row > 0 || col > 0);
}
}  // namespace

// Stricter than parseRef: both parts are required, so "B" or "3" alone is refused. row and col may
// already have been overwritten when it returns false.
bool parseCellName(const QString& s, int& row, int& col)
{
    return parseRef(s.trimmed(), row, col) && row > 0 && col > 0;
}

QString defaultSheetName(int n) { return QStringLiteral("Лист%1").arg(n); }

double toSerial(const QDateTime& dt)
{
    static const QDate base(1899, 12, 30);
    const double days = double(base.daysTo(dt.date()));
    const double secs = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 1000.0 : 0;
    return days + secs / 86400.0;
}

// The reverse of toSerial, to the millisecond. The result is marked UTC so that no daylight saving
// shift can make a clock time invalid. Serials out of range, infinities and NaN give an invalid
// QDateTime, which callers can test.
QDateTime fromSerial(double serial)
{
    static const QDate base(1899, 12, 30);
    // Beyond the years the spreadsheet knows (1..9999) there is no date.
    if (!std::isfinite(serial) || serial < -693594 || serial >= 2958466) return QDateTime();
    // floor rather than truncation keeps the time part positive for days before the base: -0.25
    // becomes day -1 plus 0.75, that is 29.12.1899 18:00.
    const double day = std::floor(serial);
    qint64 ms = llround((serial - day) * 86400000.0);
    QDate d = base.addDays(qint64(day));
    // Rounding can reach a full 24 hours, as with 45000.9999999999. QTime cannot hold that, so it
    // is carried over to midnight of the next day.
    if (ms >= 86400000) {
        d = d.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

namespace {

// Leaves only the characters of a format that act as codes, so isDateFormat is not misled by
// letters in literals. "[Red]0.00" becomes "0.00", while "[h]:mm" becomes "h:mm", because elapsed
// time in brackets is a code.
QString stripLiterals(const QString& fmt)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c == '"') { quoted = !quoted; continue; }
        if (quoted) continue;
        // These three characters take the next one with them: an escaped literal, a blank as wide
        // as that character, or a fill character.
        if (c == '\\' || c == '_' || c == '*') { ++i; continue; }
        if (c == '[') {
            const int end = int(fmt.indexOf(']', i));
            const QString inner = fmt.mid(i + 1, end - i - 1).toLower();
            if (end > i && (inner == "h" || inner == "hh" || inner == "m" || inner == "mm" || inner == "s" || inner == "ss"))
                out += inner;
            // An unclosed bracket swallows the rest of the format.
            i = end < 0 ? int(fmt.size()) : end;
            continue;
        }
        out += c;
    }
    return out;
}

// Expects bare digits without a sign or decimal part. A separator goes in wherever the number of
// digits still to come is a multiple of three: "1234567" is split before "234" and before "567".
QString groupDigits(const QString& digits, QChar sep)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// Integer digits laid into a pattern with literals inside ("000-000"), from the right; digits
// beyond the places go in front.
QString fillPlaceholders(const QString& pattern, const QString& digits)
{
    // With pattern "000-000", "123456" gives "123-456", "1234567" gives "1234-567" and "12" gives
    // "000-012".
    QString out;
    int k = int(digits.size()) - 1;
    int firstPlace = -1;
    for (int i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '0' || pattern[i] == '#' || pattern[i] == '?') {
            firstPlace = i;
            break;
        }
    for (int i = int(pattern.size()) - 1; i >= 0; --i) {
        const QChar p = pattern[i];
        if (p == ',') continue;
        if (p == '0' || p == '#' || p == '?') {
            if (k >= 0) out.prepend(digits[k--]);
            else if (p == '0') out.prepend('0');
            else if (p == '?') out.prepend(' ');
            // At the leftmost place all digits still waiting are put out at once, ahead of any
            // literal that stands further left in the pattern.
            if (i == firstPlace)
                while (k >= 0) out.prepend(digits[k--]);
        } else {
            out.prepend(p);
        }
    }
    return out;
}

// Text for the "General" format. Ordinary sizes are written plainly; from 1e11 up and below 1e-9
// the exponent form is used. The point is replaced by the application's decimal separator only at
// the end, so the trimming above can look for '.'.
QString generalText(double v)
{
    if (v == 0) return QStringLiteral("0");
    QString s;
    if (std::fabs(v) < 1e11 && std::fabs(v) >= 1e-9) {
        // Up to ten significant digits, no exponent, trailing zeros dropped.
        const int intDigits = std::fabs(v) >= 1 ? int(std::floor(std::log10(std::fabs(v)))) + 1 : 1;
        // The decimals are what the integer digits leave of ten: 1234.5 has 4 integer digits, so 6
        // decimals give "1234.500000", trimmed to "1234.5". With 11 integer digits the difference
        // is negative and is clamped to 0, so the integer part is still shown whole.
        const int decimals = std::clamp(10 - intDigits, 0, 10);
        s = QString::number(v, 'f', decimals);
        if (s.contains('.')) {
            while (s.endsWith('0')) s.chop(1);
            if (s.endsWith('.')) s.chop(1);
        }
        if (s == "-0") s = "0";
    } else {
        s = QString::number(v, 'E', 5);
        // 1.23450E+12 -> 1.2345E+12
        const int e = int(s.indexOf('E'));
        QString mant = s.left(e), exp = s.mid(e);
        while (mant.endsWith('0')) mant.chop(1);
        if (mant.endsWith('.')) mant.chop(1);
        if (exp.size() == 3) exp.insert(2, '0');  // E+5 -> E+05
        s = mant + exp;
    }
    s.replace('.', Application::decimalSeparator());
    return s;
}

// Month and day names as the spreadsheet shows them in Russian: a month after a day takes the
// genitive ("15 марта 2023"), alone the nominative ("Март 2023").
const char16_t* const kMonthNames[12] = {u"Январь", u"Февраль", u"Март", u"Апрель", u"Май", u"Июнь",
                                         u"Июль", u"Август", u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
const char16_t* const kMonthGenitive[12] = {u"января", u"февраля", u"марта", u"апреля", u"мая", u"июня",
                                            u"июля", u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
const char16_t* const kMonthShort[12] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                         u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
const char16_t* const kDayNames[7] = {u"понедельник", u"вторник", u"среда", u"четверг",
                                      u"пятница", u"суббота", u"воскресенье"};
const char16_t* const kDayShort[7] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};

// The last serial the spreadsheet shows as a date (31.12.9999); it shows "####" outside.
constexpr double kLastDateSerial = 2958465;

// Works in two passes: the format is cut into tokens, then each token is written from the date and
// time of the serial. The passes cannot be merged, because the meaning of "m" depends on codes
// that come after it, and so does the choice of month case. Serial 45000 with "d mmmm yyyy" gives
// "15 марта 2023".
QString dateText(double serial, const QString& format)
{
    // Negative serials show "####" here although fromSerial accepts many of them, so
    // Worksheet::value can return a date for a cell whose text is "####".
    if (!std::isfinite(serial) || serial < 0 || serial >= kLastDateSerial + 1) return QStringLiteral("####");
    // Only the first section is used; sections for negative, zero or text values play no part in
    // dates.
    const QString fmt = format.section(';', 0, 0);
    // Codes are split off first; literals stay as written, so that "m" can be told apart by its
    // neighbouring codes (minutes after hours or before seconds).
    struct Token {
        QChar code;   // 'y' 'm' 'd' 'h' 's' '0' (fractions of a second) 'a' (AM/PM), or 0 for a literal
        int run = 0;
        bool elapsed = false;
        QString text;
    };
    std::vector<Token> tokens;
    bool twelveHours = false;
    for (int i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        const QChar lc = c.toLower();
        if (c == '"') {
            const int end = int(fmt.indexOf('"', i + 1));
            tokens.push_back({QChar(), 0, false, fmt.mid(i + 1, (end < 0 ? fmt.size() : end) - i - 1)});
            i = end < 0 ? int(fmt.size()) : end + 1;
        } else if (c == '\\' && i + 1 < fmt.size()) {
            tokens.push_back({QChar(), 0, false, QString(fmt[i + 1])});
            i += 2;
        } else if (c == '_' && i + 1 < fmt.size()) {
            // The blank of the width of the next character is approximated by one space.
            tokens.push_back({QChar(), 0, false, QStringLiteral(" ")});
            i += 2;
        } else if (c == '*') {
            // A fill character has no meaning without a column width, so it is dropped together
            // with its "*".
            i += 2;
        } else if (c == '[') {
            int end = int(fmt.indexOf(']', i));
            if (end < 0) end = int(fmt.size());
            const QString inner = fmt.mid(i + 1, end - i - 1);
            const QString low = inner.toLower();
            // Brackets holding one repeated letter of h, m or s ask for elapsed time, as in
            // "[hh]". Other bracket contents, such as colors and conditions, produce no token,
            // except the currency form below.
            if (!low.isEmpty() && (low.count(low[0]) == low.size()) && QStringLiteral("hms").contains(low[0]))
                tokens.push_back({low[0], int(low.size()), true, QString()});
            else if (inner.startsWith('$'))  // currency or locale: "[$₽-419]" shows "₽"
                tokens.push_back({QChar(), 0, false, inner.mid(1).section('-', 0, 0)});
            i = end + 1;
        } else if (fmt.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ||
                   fmt.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            const int len = fmt.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0 ? 5 : 3;
            tokens.push_back({QChar('a'), len, false, QString()});
            twelveHours = true;
            i += len;
        } else if (lc == 'y' || lc == 'e' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' ||
                   (c == '0' && !tokens.empty())) {
            // "e" is treated as another spelling of the year. The run below is still counted with
            // the letter that was written, so "ey" makes two tokens.
            const QChar code = lc == 'e' ? QChar('y') : lc;
            int run = 1;
            while (i + run < fmt.size() && fmt[i + run].toLower() == lc) ++run;
            tokens.push_back({code, run, false, QString()});
            i += run;
        } else {
            tokens.push_back({QChar(), 0, false, QString(c)});
            ++i;
        }
    }
    // "m" next to hours or seconds means minutes.
    auto neighbour = [&](size_t k, int step) -> QChar {
        // Literals and fractions of a second are stepped over, so in "hh:mm" the colon does not
        // hide the hours. A null code means that there is no further code on that side.
        for (long j = long(k) + step; j >= 0 && j < long(tokens.size()); j += step)
            if (!tokens[size_t(j)].code.isNull() && tokens[size_t(j)].code != '0') return tokens[size_t(j)].code;
        return QChar();
    };
    // Only "d" and "dd" print a day number; "ddd" and "dddd" print the weekday, which does not put
    // the month into the genitive.
    bool hasDay = false;
    for (const Token& t : tokens) hasDay = hasDay || (t.code == 'd' && t.run <= 2);

    const QDateTime dt = fromSerial(serial);
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto pad = [](qint64 v, int width) { return QString::number(v).rightJustified(width, '0'); };
    QString out;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& tok = tokens[k];
        const int run = tok.run;
        if (tok.code.isNull()) {
            out += tok.text;
        } else if (tok.elapsed) {
            // The number of such units in a day. Elapsed time counts over the whole serial and not
            // within the day: 1.5 with "[h]:mm" gives "36:00".
            const double units = tok.code == 'h' ? 24 : tok.code == 'm' ? 1440 : 86400;
            // The small addition keeps a product that fell just under a whole number, through
            // binary rounding, from being floored to one unit less.
            out += pad(qint64(std::floor(serial * units + 1e-9)), run);
        } else if (tok.code == 'y') {
            out += run <= 2 ? pad(d.year() % 100, 2) : QString::number(d.year());
        } else if (tok.code == 'd') {
            // Qt numbers weekdays from Monday = 1, hence the - 1 for the name tables, which start
            // with Monday.
            if (run <= 2) out += pad(d.day(), run);
            else out += QString::fromUtf16(run == 3 ? kDayShort[d.dayOfWeek() - 1] : kDayNames[d.dayOfWeek() - 1]);
        } else if (tok.code == 'h') {
            int h = t.hour();
            // On a 12-hour clock both midnight and noon are 12: hour 0 gives 12, 12 gives 12, 13
            // gives 1.
            if (twelveHours) h = h % 12 == 0 ? 12 : h % 12;
            out += pad(h, std::min(run, 2));
        } else if (tok.code == 's') {
            out += pad(t.second(), std::min(run, 2));
        } else if (tok.code == '0') {
            // Padding to three digits comes before the cut, so 50 ms is "050" and shows as "0" or
            // "05" in shorter runs. The fraction is cut off and not rounded, so it never carries
            // into the seconds.
            out += pad(t.msec(), 3).left(run);
        } else if (tok.code == 'a') {
            const bool pm = t.hour() >= 12;
            out += run == 5 ? QString(pm ? "PM" : "AM") : QString(pm ? "P" : "A");
        } else if (tok.code == 'm') {
            // One or two letters are a minute or a month number by context; longer runs are month
            // names: three letters short, four full, five or more the first letter only.
            if (run <= 2 && (neighbour(k, -1) == 'h' || neighbour(k, 1) == 's')) out += pad(t.minute(), run);
            else if (run <= 2) out += pad(d.month(), run);
            else if (run == 3) out += QString::fromUtf16(kMonthShort[d.month() - 1]);
            else if (run == 4) out += QString::fromUtf16(hasDay ? kMonthGenitive[d.month() - 1] : kMonthNames[d.month() - 1]);
            else out += QString::fromUtf16(kMonthNames[d.month() - 1]).left(1);
        }
    }
    return out;
}

}  // namespace

// Decides for both formatNumber and Worksheet::value whether a number is a date, so a cell's text
// and its value agree on that. Only the first section counts, and one date or time letter outside
// literals and brackets is enough: "0.00" is no date, "hh:mm" is.
bool isDateFormat(const QString& format)
{
    if (format.isEmpty() || format.compare("General", Qt::CaseInsensitive) == 0 || format == "@") return false;
    const QString f = stripLiterals(format.section(';', 0, 0)).toLower();
    for (QChar c : f)
        if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's') return true;
    return false;
}

// Picks the section for the sign of the value, splits it into prefix, digit places and suffix,
// formats the number for the places and joins the three.
QString formatNumber(double value, const QString& format)
{
    // Must come before the check for finite values: in a date format such a value shows as "####"
    // and not as "#NUM!".
    if (isDateFormat(format)) return dateText(value, format);
    // What no cell holds shows as the spreadsheet's error of a number out of range.
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    if (format.isEmpty() || format.compare("General", Qt::CaseInsensitive) == 0 || format == "@")
        return generalText(value);
    const QStringList sections = format.split(';');
    QString fmt = sections[0];
    bool negSection = false;
    // Sections are positive; negative; zero. With only two sections zero uses the first, and with
    // only one a negative number uses it and gets its minus further down.
    if (value < 0 && sections.size() > 1) {
        fmt = sections[1];
        negSection = true;
    } else if (value == 0 && sections.size() > 2) {
        fmt = sections[2];
    }
    // Literal prefix and suffix around the digit placeholders.
    QString body;
    QString prefix, suffix;
    {
        QString lit;
        bool quoted = false, seenDigit = false;
        for (int i = 0; i < fmt.size(); ++i) {
            const QChar c = fmt[i];
            if (c == '"') { quoted = !quoted; continue; }
            if (quoted) { lit += c; continue; }
            if (c == '\\' && i + 1 < fmt.size()) { lit += fmt[++i]; continue; }
            // Colors, conditions and locale marks are skipped. indexOf gives -1 for an unclosed
            // bracket, and max then skips just the bracket itself.
            if (c == '[') { i = std::max(i, int(fmt.indexOf(']', i))); continue; }
            if (c == '_' || c == '*') { ++i; continue; }
            if (c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == 'E' || c == 'e' ||
                ((c == '+' || c == '-') && i > 0 && fmt[i - 1].toUpper() == 'E')) {
                // Literal text before the first place is the prefix. Literals found between places
                // join the body, as the dash of "000-000" does; whatever remains after the last
                // place becomes the suffix.
                if (!seenDigit) prefix = lit;
                else if (!lit.isEmpty()) body += lit;
                lit.clear();
                seenDigit = true;
                body += c;
            } else if (c == '%') {
                lit += c;
                body += QString();  // keeps position
                // The sign of the value does not change, so the section chosen above stays right:
                // 0.256 with "0.0%" becomes 25.6 and shows as "25.6%" when the separator is a
                // point.
                value *= 100;
            } else {
                lit += c;
            }
        }
        if (seenDigit) suffix = lit;
        else prefix = lit;
    }
    // A section without digit places shows its literals alone, whatever the number is.
    if (body.isEmpty()) return prefix + suffix;
    // A negative section brings its own sign, so the number goes in without one: -5 with "0;(0)"
    // shows "(5)".
    double v = negSection ? std::fabs(value) : value;
    const QChar dec = Application::decimalSeparator();
    const int dot = int(body.indexOf('.'));
    const int ePos = int(body.indexOf(QRegularExpression("[Ee]")));
    const QString intPart = body.left(dot >= 0 ? dot : (ePos >= 0 ? ePos : body.size()));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < body.size() && (body[i] == '0' || body[i] == '#' || body[i] == '?'); ++i) ++decimals;
    QString text;
    if (ePos >= 0) {
        text = QString::number(v, 'E', decimals);
        text.replace('.', dec);
    } else {
        const bool grouping = intPart.contains(',');
        // The digits are made without a sign, because padding, grouping and pattern filling count
        // characters; the minus is added once the digits are in place.
        text = QString::number(std::fabs(v), 'f', decimals);
        QString ip = text.section('.', 0, 0), fp = text.section('.', 1);
        // Optional decimals ("#") drop their trailing zeros.
        int optional = 0;
        // Counts the run of "#" at the end of the decimals; a "0" or "?" resets it. For "0.0##"
        // the count is 2, so 1.5 goes from "500" to "5" and shows as 1.5, and 2 keeps its one
        // obligatory zero.
        if (dot >= 0)
            for (int i = dot + 1; i < body.size() && (body[i] == '0' || body[i] == '#' || body[i] == '?'); ++i)
                optional = body[i] == '#' ? optional + 1 : 0;
        while (optional-- > 0 && fp.endsWith('0')) fp.chop(1);
        // Without an obligatory integer place a bare zero is not shown: 0.5 with "#.00" begins
        // with the separator.
        if (!intPart.contains('0') && ip == "0") ip.clear();
        // Where the comma is the decimal separator, thousands are set apart by a no-break space,
        // so the two cannot be confused and the number does not wrap.
        const QChar groupSep = dec == ',' ? QChar(0x00A0) : QChar(',');
        if (intPart.contains(QRegularExpression("[^0#?,]"))) {
            ip = fillPlaceholders(intPart, ip);  // "000-000": digits fill the places from the right
        } else {
            // "000000" shows 123 as 000123; "?" pads with blanks.
            int places = 0;
            for (int i = int(intPart.size()) - 1; i >= 0; --i) {
                if (intPart[i] == '#') break;
                if (intPart[i] == '0' || intPart[i] == '?') ++places;
            }
            const int padZeros = int(intPart.count('0')), padTotal = places;
            // Zeros are added before grouping so that they are grouped too: 5 with "0,000" becomes
            // "0005" and then gets its separator. Blanks come after grouping so that no separator
            // falls among them.
            if (ip.size() < padZeros) ip = ip.rightJustified(padZeros, '0');
            if (grouping) ip = groupDigits(ip, groupSep);
            if (ip.size() < padTotal) ip = ip.rightJustified(padTotal, ' ');
        }
        text = ip + (fp.isEmpty() ? QString() : QString(dec) + fp);
        // A number rounded down to zero loses its minus: -0.001 with "0.00" shows 0.00 without a
        // sign.
        if (v < 0 && text.contains(QRegularExpression("[1-9]"))) text.prepend('-');
    }
    return prefix + text + suffix;
}

// ---------------------------------------------------------------- range

Range::Range(Worksheet* sheet, int row1, int col1, int row2, int col2)
    : ws_(sheet), r1_(std::min(row1, row2)), c1_(std::min(col1, col2)), r2_(std::max(row1, row2)),
      c2_(std::max(col1, col2))
{
    // The corners may be given in any order, since min and max above sort them; later code relies
    // on r1_ <= r2_ and c1_ <= c2_. Every range built with coordinates passes these checks, so
    // methods that derive ranges need no bounds checks of their own.
    if (!ws_) throw Error(QStringLiteral("Лист не задан"));
    if (r1_ < 1 || c1_ < 1 || r2_ > kMaxRows || c2_ > kMaxCols)
        throw Error(QStringLiteral("Неверный диапазон ячеек"));
}

// Methods that touch the sheet take it from here, so a range without a sheet raises an Error
// instead of dereferencing null.
Worksheet& Range::worksheet() const
{
    if (!ws_) throw Error(QStringLiteral("Лист не задан"));
    return *ws_;
}

// A single cell gives "B3", anything larger "B3:D7", without "$" signs. Whole columns are written
// with their corner cells too, not as "A:C".
QString Range::address() const
{
    const QString a = columnName(c1_) + QString::number(r1_);
    if (r1_ == r2_ && c1_ == c2_) return a;
    return a + ':' + columnName(c2_) + QString::number(r2_);
}

// row and col are 1-based and relative to the top-left cell: cells(2, 1) of a range starting at B3
// is B4. The result may lie outside this range; only the limits of the sheet are enforced.
Range Range::cells(int row, int col) const { return Range(ws_, r1_ + row - 1, c1_ + col - 1, r1_ + row - 1, c1_ + col - 1); }

Range Range::resize(int rows, int cols) const
{
    if (rows < 1 || cols < 1) throw Error(QStringLiteral("Неверный размер диапазона"));
    return Range(ws_, r1_, c1_, r1_ + rows - 1, c1_ + cols - 1);
}

// Both corners move together, so the size is kept; a move past the edge of the sheet throws in the
// constructor.
Range Range::offset(int rows, int cols) const { return Range(ws_, r1_ + rows, c1_ + cols, r2_ + rows, c2_ + cols); }

namespace {

// Accepts an optional sign, integer digits and, after the application's decimal separator, at
// least one more digit. Exponents, group separators and a leading or trailing separator are
// refused, so such input stays text.
bool looksNumeric(const QString& s, double& out)
{
    const QString t = s.trimmed();
    if (t.isEmpty()) return false;
    const QChar dec = Application::decimalSeparator();
    int i = 0, digits = 0;
    const int n = int(t.size());
    if (t[i] == '-' || t[i] == '+') ++i;
    int intStart = i;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
    if (i == intStart) return false;
    if (i < n && t[i] == dec) {
        ++i;
        const int fs = i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) ++i, ++digits;
        if (i == fs) return false;
    }
    // Longer digit strings would lose digits as numbers: they stay texts (codes).
    if (i != n || digits > 15) return false;
    QString c = t;
    c.replace(dec, '.');
    bool ok = false;
    out = c.toDouble(&ok);
    return ok;
}

}  // namespace

// Stores a typed value in a cell, replacing what was there but keeping its style. Strings and
// types not listed go on to setCellText, where a text that looks like a number still becomes one.
void Worksheet::setCellValue(Cell& cell, const QVariant& value)
{
    book_->markChanged();
    // Both fields are reset first, so nothing of the former type is left behind when the type
    // changes.
    cell.text.clear();
    cell.number = 0;
    if (!value.isValid() || value.isNull()) {
        cell.type = Cell::Empty;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        cell.type = Cell::Boolean;
        cell.number = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        cell.type = Cell::Number;
        cell.number = value.toDouble();
        return;
    case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime: {
        QDateTime dt;
        // A bare time is placed on the base day of the serials, so only the fraction remains:
        // 06:00 becomes 0.25.
        if (value.typeId() == QMetaType::QDate) dt = QDateTime(value.toDate(), QTime(0, 0));
        else if (value.typeId() == QMetaType::QTime) dt = QDateTime(QDate(1899, 12, 30), value.toTime());
        else dt = value.toDateTime();
        cell.type = Cell::Number;
        cell.number = toSerial(dt);
        const Style& st = book_->styles().at(cell.style);
        // A date is stored as a plain number, and only the number format makes it a date again in
        // text() and value(). A cell still on "General" therefore gets a fitting format, while one
        // chosen earlier is respected.
        if (st.numberFormat == QLatin1String("General")) {
            // Changed as a copy and interned again, because the table entry is shared by every
            // cell with this style id.
            Style s = st;
            s.numberFormat = value.typeId() == QMetaType::QDate ? QStringLiteral("dd.mm.yyyy")
                             : value.typeId() == QMetaType::QTime ? QStringLiteral("hh:mm:ss")
                                                                  : QStringLiteral("dd.mm.yyyy hh:mm");
            cell.style = book_->styles().intern(s);
        }
        return;
    }
    default: break;
    }
    setCellText(cell, value.toString());
}

// Treats the string as if it were typed into the cell: an empty one clears it and a numeric one is
// stored as a number, so "007" becomes 7. The format "@" switches the recognition off, so it has
// to be set before the text is written if codes are to keep their zeros.
void Worksheet::setCellText(Cell& cell, const QString& s)
{
    book_->markChanged();
    cell.number = 0;
    if (s.isEmpty()) {
        cell.type = Cell::Empty;
        cell.text.clear();
        return;
    }
    double num = 0;
    if (book_->styles().at(cell.style).numberFormat != QLatin1String("@") && looksNumeric(s, num)) {
        cell.type = Cell::Number;
        cell.number = num;
        cell.text.clear();
        return;
    }
    cell.type = Cell::Text;
    cell.text = s;
}

// Every cell of the range is created in storage, even for an empty value, which is why whole rows
// and columns are refused.
Range& Range::setValue(const QVariant& value)
{
    Worksheet& ws = worksheet();
    if (isEntireColumns() || isEntireRows()) throw Error(QStringLiteral("Слишком большой диапазон"));
    for (int r = r1_; r <= r2_; ++r)
        for (int c = c1_; c <= c2_; ++c) ws.setCellValue(ws.cellRef(r, c), value);
    return *this;
}

// Block and range are both limits: surplus block values are ignored, and cells the block does not
// reach keep their content. Lines may differ in length.
Range& Range::setValues(const std::vector<std::vector<QVariant>>& block)
{
    Worksheet& ws = worksheet();
    const int rows = std::min<int>(rowCount(), int(block.size()));
    for (int i = 0; i < rows; ++i) {
        const auto& line = block[size_t(i)];
        const int cols = std::min<int>(columnCount(), int(line.size()));
        for (int j = 0; j < cols; ++j) ws.setCellValue(ws.cellRef(r1_ + i, c1_ + j), line[size_t(j)]);
    }
    return *this;
}

Range& Range::setTexts(const std::vector<QStringList>& block)
{
    Worksheet& ws = worksheet();
    const int rows = std::min<int>(rowCount(), int(block.size()));
    for (int i = 0; i < rows; ++i) {
        const QStringList& line = block[size_t(i)];
        const int cols = std::min<int>(columnCount(), int(line.size()));
        for (int j = 0; j < cols; ++j) ws.setCellText(ws.cellRef(r1_ + i, c1_ + j), line[j]);
    }
    return *this;
}

QVariant Range::value() const { return worksheet().value(r1_, c1_); }
QString Range::text() const { return worksheet().text(r1_, c1_); }

// Visits stored cells only, so it is cheap on whole columns too. The cells stay stored with their
// style.
Range& Range::clearContents()
{
    Worksheet& ws = worksheet();
    for (auto row = ws.rows_.lower_bound(r1_); row != ws.rows_.end() && row->first <= r2_; ++row)
        for (auto it = firstFrom(row->second, c1_); it != row->second.end() && it->first <= c2_; ++it) {
            it->second.type = Cell::Empty;
            it->second.text.clear();
        }
    ws.book_->markChanged();
    return *this;
}

// The common path of the style setters: applies a change to the style of every cell in the range.
// The change runs once per distinct old style and not once per cell, so it must depend on nothing
// but the Style it receives.
void Range::applyStyle(const std::function<void(Style&)>& change) const
{
    Worksheet& ws = worksheet();
    StyleTable& table = ws.book_->styles();
    std::unordered_map<uint32_t, uint32_t> cache;
    // Neighbouring cells mostly share a style, so the last answer is kept in front of the hash
    // lookup. UINT32_MAX serves as an id that has not been seen yet.
    uint32_t lastOld = UINT32_MAX, lastNew = 0;
    auto patched = [&](uint32_t id) {
        if (id == lastOld) return lastNew;
        uint32_t out;
        auto it = cache.find(id);
        if (it != cache.end()) {
            out = it->second;
        } else {
            Style s = table.at(id);
            change(s);
            out = table.intern(s);
            cache.emplace(id, out);
        }
        lastOld = id;
        lastNew = out;
        return out;
    };
    ws.book_->markChanged();
    // Whole columns or rows are styled through their own style entry, which cells created later
    // inherit, instead of creating every cell. Cells already stored carry their own id and have to
    // be changed as well.
    if (isEntireColumns() || isEntireRows()) {
        const bool cols = isEntireColumns();
        auto& styles = cols ? ws.colStyle_ : ws.rowStyle_;
        const int from = cols ? c1_ : r1_, to = cols ? c2_ : r2_;
        // The entries are written only for spans of at most 20000 lines; stored cells are restyled
        // in either case.
        if (to - from < 20000)
            for (int k = from; k <= to; ++k) styles[k] = patched(cols ? ws.columnStyle(k) : ws.rowStyle(k));
        for (auto row = ws.rows_.lower_bound(r1_); row != ws.rows_.end() && row->first <= r2_; ++row)
            for (auto it = firstFrom(row->second, c1_); it != row->second.end() && it->first <= c2_; ++it)
                it->second.style = patched(it->second.style);
        return;
    }
    for (int r = r1_; r <= r2_; ++r) {
        RowCells& row = ws.rows_[r];
        for (int c = c1_; c <= c2_; ++c) {
            // cellIn creates the cell if needed, with the inherited style, so the change is added
            // on top of the row or column formatting.
            Cell& cell = ws.cellIn(row, r, c);
            cell.style = patched(cell.style);
        }
    }
}

// Answers for the top-left cell only. If that cell is not stored, the result is the style it would
// get on creation.
const Style& Range::style() const
{
    Worksheet& ws = worksheet();
    const Cell* cell = ws.cellAt(r1_, c1_);
    return ws.book_->styles().at(cell ? cell->style : ws.inheritedStyle(r1_, c1_));
}

Range& Range::setNumberFormat(const QString& f)
{
    applyStyle([&](Style& s) { s.numberFormat = f.isEmpty() ? QStringLiteral("General") : f; });
    return *this;
}
Range& Range::setFontSize(double points) { applyStyle([&](Style& s) { s.fontSize = points; }); return *this; }
Range& Range::setBold(bool on) { applyStyle([&](Style& s) { s.bold = on; }); return *this; }
Range& Range::setItalic(bool on) { applyStyle([&](Style& s) { s.italic = on; }); return *this; }
// Automatic, none and indexes outside the palette all end up as -1.
Range& Range::setFontColorIndex(int index)
{
    return setFontColor(index == xlColorIndexAutomatic || index == xlColorIndexNone ? -1 : paletteColor(index));
}
Range& Range::setFontColor(int rgb) { applyStyle([&](Style& s) { s.fontColor = rgb; }); return *this; }
Range& Range::setFillColorIndex(int index)
{
    return setFillColor(index == xlColorIndexNone || index == xlColorIndexAutomatic ? -1 : paletteColor(index));
}
Range& Range::setFillColor(int rgb) { applyStyle([&](Style& s) { s.fillColor = rgb; }); return *this; }
Range& Range::setHorizontalAlignment(int a) { applyStyle([&](Style& s) { s.hAlign = a; }); return *this; }
Range& Range::setVerticalAlignment(int a) { applyStyle([&](Style& s) { s.vAlign = a; }); return *this; }
Range& Range::setWrapText(bool on) { applyStyle([&](Style& s) { s.wrap = on; }); return *this; }
// The stored value is an angle from -90 to 90, or 255 for xlVertical. The named constants are
// compared before the range check, which applies to plain angles only.
Range& Range::setOrientation(int v)
{
    int deg = v;
    if (v == xlUpward) deg = 90;
    else if (v == xlDownward) deg = -90;
    else if (v == xlHorizontal) deg = 0;
    else if (v == xlVertical) deg = 255;
    else if (v < -90 || v > 90) throw Error(QStringLiteral("Неверная ориентация текста"));
    applyStyle([&](Style& s) { s.orientation = deg; });
    return *this;
}
Range& Range::setIndentLevel(int level)
{
    if (level < 0 || level > 15) throw Error(QStringLiteral("Неверный отступ"));
    applyStyle([&](Style& s) { s.indent = level; });
    return *this;
}

namespace {
// Folds line style and weight into one code. 0 means no line, and setBorder relies on that to
// recognise clearing. The weight matters for dashed and ordinary lines only: a dash gives 8 for
// xlMedium or xlThick and 3 otherwise, while double and dotted lines ignore it.
int8_t borderCode(int weight, int lineStyle)
{
    if (lineStyle == xlLineStyleNone) return 0;
    if (lineStyle == xlDouble) return 6;
    if (lineStyle == xlDash) return weight == xlMedium || weight == xlThick ? 8 : 3;
    if (lineStyle == xlDot) return 4;
    switch (weight) {
    case xlHairline: return 7;
    case xlMedium: return 2;
    case xlThick: return 5;
    default: return 1;
    }
}
}  // namespace

// Turns an edge of the range into style changes on the strip of cells that touches it. The strips
// are ranges themselves, so the left or right edge of whole columns still goes through the column
// styles.
void Range::applyEdge(int edge, const Border& b, bool clear) const
{
    const bool cols = isEntireColumns(), rows = isEntireRows();
    auto sub = [&](int rr1, int cc1, int rr2, int cc2) { return Range(ws_, rr1, cc1, rr2, cc2); };
    switch (edge) {
    case xlEdgeLeft: sub(r1_, c1_, r2_, c1_).applyStyle([&](Style& s) { s.left = b; }); break;
    case xlEdgeRight:
        // The right edge of whole rows is the last column of the sheet. Drawing it would store
        // styled cells there and push lastColumn() out to the limit; the bottom edge of whole
        // columns is left out for the same reason.
        if (!rows) sub(r1_, c2_, r2_, c2_).applyStyle([&](Style& s) { s.right = b; });
        break;
    case xlEdgeTop: sub(r1_, c1_, r1_, c2_).applyStyle([&](Style& s) { s.top = b; }); break;
    case xlEdgeBottom:
        if (!cols) sub(r2_, c1_, r2_, c2_).applyStyle([&](Style& s) { s.bottom = b; });
        break;
    case xlInsideVertical:
        // An inner line belongs to two cells, as the right border of one and the left border of
        // the next, so both are set. A range one column wide has no inner line.
        if (c2_ > c1_) {
            sub(r1_, c1_, r2_, c2_ - 1).applyStyle([&](Style& s) { s.right = b; });
            sub(r1_, c1_ + 1, r2_, c2_).applyStyle([&](Style& s) { s.left = b; });
        }
        break;
    case xlInsideHorizontal:
        if (r2_ > r1_) {
            sub(r1_, c1_, r2_ - 1, c2_).applyStyle([&](Style& s) { s.bottom = b; });
            sub(r1_ + 1, c1_, r2_, c2_).applyStyle([&](Style& s) { s.top = b; });
        }
        break;
    case xlDiagonalDown:
        // Both diagonals share one Border; the flags diagDown and diagUp tell which of them are
        // drawn.
        applyStyle([&](Style& s) { s.diagDown = !clear; s.diagonal = clear && !s.diagUp ? Border() : b; });
        break;
    case xlDiagonalUp:
        applyStyle([&](Style& s) { s.diagUp = !clear; s.diagonal = clear && !s.diagDown ? Border() : b; });
        break;
    default: throw Error(QStringLiteral("Неверная граница ячеек"));
    }
}

Range& Range::setBorder(int edge, int weight, int lineStyle, int colorIndex)
{
    const Border b{borderCode(weight, lineStyle), colorIndex == xlColorIndexAutomatic ? -1 : paletteColor(colorIndex)};
    applyEdge(edge, b, b.style == 0);
    return *this;
}

Range& Range::setAllBorders(int weight, int lineStyle)
{
    for (int e : {xlEdgeLeft, xlEdgeTop, xlEdgeBottom, xlEdgeRight, xlInsideVertical, xlInsideHorizontal})
        setBorder(e, weight, lineStyle);
    return *this;
}

Range& Range::setBorderAround(int weight, int lineStyle)
{
    for (int e : {xlEdgeLeft, xlEdgeTop, xlEdgeBottom, xlEdgeRight}) setBorder(e, weight, lineStyle);
    return *this;
}

// Joins the range into one area. Existing areas that lie wholly inside are absorbed, while one
// that is only partly covered raises an Error before anything has been changed. Merging a single
// cell does nothing.
Range& Range::merge()
{
    Worksheet& ws = worksheet();
    if (isEntireColumns() || isEntireRows()) throw Error(QStringLiteral("Слишком большой диапазон"));
    if (r1_ == r2_ && c1_ == c2_) return *this;
    auto& areas = ws.merged_;
    std::vector<Worksheet::Area> keep;
    for (const auto& a : areas) {
        // Two rectangles overlap unless one lies entirely above, below, left or right of the
        // other.
        const bool overlap = !(a.r2 < r1_ || a.r1 > r2_ || a.c2 < c1_ || a.c1 > c2_);
        const bool inside = a.r1 >= r1_ && a.r2 <= r2_ && a.c1 >= c1_ && a.c2 <= c2_;
        if (overlap && !inside)
            throw Error(QStringLiteral("Диапазон %1 пересекает объединенные ячейки").arg(address()));
        if (!inside) keep.push_back(a);
    }
    areas = std::move(keep);
    // Only the top-left value stays, as in the spreadsheet program.
    for (int r = r1_; r <= r2_; ++r)
        for (int c = c1_; c <= c2_; ++c)
            if ((r != r1_ || c != c1_) && ws.cellAt(r, c)) ws.setCellValue(ws.cellRef(r, c), QVariant());
    // Both corner cells are stored even if they are empty.
    ws.cellRef(r2_, c2_);
    ws.cellRef(r1_, c1_);
    areas.push_back({r1_, c1_, r2_, c2_});
    ws.book_->markChanged();
    return *this;
}

// Tests the top-left cell of the range only, not whether the range as a whole matches a merged
// area.
bool Range::isMerged() const
{
    for (const auto& a : worksheet().merged_)
        if (r1_ >= a.r1 && r1_ <= a.r2 && c1_ >= a.c1 && c1_ <= a.c2) return true;
    return false;
}

Range& Range::setColumnWidth(double width)
{
    Worksheet& ws = worksheet();
    if (width < 0 || width > 255) throw Error(QStringLiteral("Неверная ширина столбца"));
    for (int c = c1_; c <= c2_; ++c) ws.colWidth_[c] = width;
    ws.book_->markChanged();
    return *this;
}

// The sheet reports -1 for a column without a width of its own, and the default is put in here.
// rowHeight() does the same for rows.
double Range::columnWidth() const
{
    const double w = worksheet().columnWidth(c1_);
    return w < 0 ? kDefaultColumnWidth : w;
}

double Range::rowHeight() const
{
    const double h = worksheet().rowHeight(r1_);
    return h < 0 ? kDefaultRowHeight : h;
}

Range& Range::setRowHeight(double points)
{
    Worksheet& ws = worksheet();
    if (points < 0 || points > 409) throw Error(QStringLiteral("Неверная высота строки"));
    // One map entry is written per row, so the span is limited; whole columns are refused by this
    // as well.
    if (rowCount() > 100000) throw Error(QStringLiteral("Слишком большой диапазон"));
    for (int r = r1_; r <= r2_; ++r) ws.rowHeight_[r] = points;
    ws.book_->markChanged();
    return *this;
}

namespace {
// Estimated width of a character relative to a digit, which counts as 1. The narrow list is tested
// before the capitals, so that "I" gets 0.5 and not 1.2.
double charUnits(QChar ch)
{
    if (ch.isDigit()) return 1.0;
    if (ch == ' ' || QStringLiteral(".,:;'|!iIlj()[]").contains(ch)) return 0.5;
    if (ch.isUpper()) return 1.2;
    if (QStringLiteral("mwшщжюмыфMW").contains(ch)) return 1.3;
    return 0.95;
}
}  // namespace

// Estimates widths from the displayed text, without real font metrics. Columns in which nothing
// was measured keep their width.
Range& Range::autoFitColumns()
{
    Worksheet& ws = worksheet();
    // Cutting the range down to the used area keeps the work small for whole columns. If the range
    // starts to the right of that area, widths is empty and both loops do nothing.
    const int lastR = std::min(r2_, ws.lastRow());
    const int lastC = std::min(c2_, ws.lastColumn());
    std::vector<double> widths(size_t(std::max(0, lastC - c1_ + 1)), -1);
    for (auto row = ws.rows_.lower_bound(r1_); row != ws.rows_.end() && row->first <= lastR; ++row) {
        const int r = row->first;
        for (auto it = firstFrom(row->second, c1_); it != row->second.end() && it->first <= lastC; ++it) {
            const int c = it->first;
            const Cell& cell = it->second;
            if (!cell.hasValue()) continue;
            bool inMerge = false;
            // Text in an area merged across columns spreads over all of them and must not widen
            // one alone. Areas merged only downwards are still measured.
            for (const auto& a : ws.merged_)
                if (r >= a.r1 && r <= a.r2 && c >= a.c1 && c <= a.c2 && a.c1 != a.c2) { inMerge = true; break; }
            if (inMerge) continue;
            const Style& st = ws.book_->styles().at(cell.style);
            const QString text = ws.text(r, c);
            double units = 0;
            if (st.orientation != 0) {
                // Rotated text gets a fixed width, whatever its length or angle.
                units = 1.6;
            } else {
                for (const QString& line : text.split('\n')) {
                    double u = 0;
                    for (QChar ch : line) u += charUnits(ch);
                    units = std::max(units, u);
                }
            }
            // Scales from an 11-point font, adds a tenth for bold, then a margin of 1 and the
            // indent: "12345" in bold 11 points gives 5 * 1.1 + 1 = 6.5.
            const double w = units * (st.fontSize / 11.0) * (st.bold ? 1.1 : 1.0) + 1.0 + st.indent * 1.5;
            double& cur = widths[size_t(c - c1_)];
            cur = std::max(cur, w);
        }
    }
    for (int c = c1_; c <= lastC; ++c) {
        const double w = widths[size_t(c - c1_)];
        if (w > 0) ws.colWidth_[c] = std::min(255.0, std::round(w * 100) / 100);
    }
    ws.book_->markChanged();
    return *this;
}

// Removes the stored heights in the range instead of measuring the text; rowHeight() then reports
// the default for these rows.
Range& Range::autoFitRows()
{
    Worksheet& ws = worksheet();
    for (auto it = ws.rowHeight_.begin(); it != ws.rowHeight_.end();)
        it = (it->first >= r1_ && it->first <= r2_) ? ws.rowHeight_.erase(it) : std::next(it);
    ws.book_->markChanged();
    return *this;
}

Range& Range::select()
{
    Worksheet& ws = worksheet();
    ws.activate();
    ws.selection_ = {r1_, c1_, r2_, c2_};
    ws.book_->markChanged();
    return *this;
}

// Limits the filter to the used area, but never to less than the first cell. Whole columns A:C
// over data that ends at row 40 in column C or further right give rows 1 to 40.
Range& Range::autoFilter()
{
    Worksheet& ws = worksheet();
    ws.filter_ = {r1_, c1_, std::min(r2_, std::max(r1_, ws.lastRow())), std::min(c2_, std::max(c1_, ws.lastColumn()))};
    ws.hasFilter_ = true;
    ws.book_->markChanged();
    return *this;
}

// ---------------------------------------------------------------- worksheet

Worksheet::Worksheet(Workbook* book, const QString& name) : book_(book), name_(name) {}

// All checks come before the assignment, so a refused name leaves the old one in place. Names have
// 1 to 31 characters and neither begin nor end with an apostrophe. Finding this same sheet under
// the name is no conflict.
void Worksheet::setName(const QString& name)
{
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    bool bad = name.isEmpty() || name.size() > 31 || name.startsWith('\'') || name.endsWith('\'');
    for (QChar c : name) bad = bad || forbidden.contains(c);
    if (bad) throw Error(QStringLiteral("Недопустимое имя листа: ") + name);
    if (Worksheet* other = book_->findWorksheet(name); other && other != this)
        throw Error(QStringLiteral("Лист с именем ") + name + QStringLiteral(" уже есть в книге"));
    name_ = name;
    book_->markChanged();
}

int Worksheet::index() const { return book_->indexOf(this) + 1; }

Range Worksheet::cells(int row, int col) { return Range(this, row, col, row, col); }
Range Worksheet::range(int row1, int col1, int row2, int col2) { return Range(this, row1, col1, row2, col2); }

// Reads "B3", "B3:D7", "A:C" and "2:4". parseRef leaves a missing row or column at 0, and the
// pattern of zeros decides the kind; a mix such as "B3:D" is refused.
Range Worksheet::range(const QString& address)
{
    const QString a = address.trimmed();
    const QStringList parts = a.split(':');
    if (parts.size() > 2) throw Error(QStringLiteral("Неверный адрес диапазона: ") + address);
    int r1, c1, r2, c2;
    if (!parseRef(parts[0], r1, c1)) throw Error(QStringLiteral("Неверный адрес диапазона: ") + address);
    if (parts.size() == 2) {
        if (!parseRef(parts[1], r2, c2)) throw Error(QStringLiteral("Неверный адрес диапазона: ") + address);
    } else {
        // A single part serves as both corners, so "B" alone means the whole column B.
        r2 = r1;
        c2 = c1;
    }
    // "A:C" whole columns, "2:4" whole rows
    if (r1 == 0 && r2 == 0 && c1 > 0 && c2 > 0) return Range(this, 1, c1, kMaxRows, c2);
    if (c1 == 0 && c2 == 0 && r1 > 0 && r2 > 0) return Range(this, r1, 1, r2, kMaxCols);
    if (r1 == 0 || c1 == 0 || r2 == 0 || c2 == 0) throw Error(QStringLiteral("Неверный адрес диапазона: ") + address);
    return Range(this, r1, c1, r2, c2);
}

// The smallest rectangle that holds both ranges. It is built on this sheet, whichever sheets a and
// b belong to.
Range Worksheet::range(const Range& a, const Range& b)
{
    return Range(this, std::min(a.row(), b.row()), std::min(a.column(), b.column()),
                 std::max(a.lastRow(), b.lastRow()), std::max(a.lastColumn(), b.lastColumn()));
}

// A second column of 0 or less means a single column; rows() follows the same rule.
Range Worksheet::columns(int col1, int col2) { return Range(this, 1, col1, kMaxRows, col2 > 0 ? col2 : col1); }
Range Worksheet::rows(int row1, int row2) { return Range(this, row1, 1, row2 > 0 ? row2 : row1, kMaxCols); }

// A cell counts as used if it has a value or a style other than the default; cells that are merely
// stored do not count. lastRow() and lastColumn() apply the same test, so the corners fit
// together. An empty sheet gives A1.
Range Worksheet::usedRange()
{
    int firstR = 0, firstC = kMaxCols + 1;
    for (const auto& [r, cells] : rows_)
        for (const auto& [c, cell] : cells)
            if (cell.hasValue() || cell.style != 0) {
                // Rows come in ascending order, so the first hit fixes the first row. Within a row
                // the first used cell is the leftmost, so the search can go on to the next row.
                if (!firstR) firstR = r;
                firstC = std::min(firstC, c);
                break;
            }
    if (!firstR) return cells(1, 1);
    return Range(this, firstR, firstC, std::max(firstR, lastRow()), std::max(firstC, lastColumn()));
}

Range Worksheet::lastCell() { return cells(std::max(1, lastRow()), std::max(1, lastColumn())); }

// The range is as wide as the longest line; shorter lines leave the cells behind their end
// untouched.
void Worksheet::setValues(int row, int col, const std::vector<std::vector<QVariant>>& block)
{
    // An empty block has to stop here: row + 0 - 1 would be the row above, and the Range
    // constructor would sort the corners instead of complaining.
    if (block.empty()) return;
    size_t cols = 0;
    for (const auto& l : block) cols = std::max(cols, l.size());
    if (!cols) return;
    range(row, col, row + int(block.size()) - 1, col + int(cols) - 1).setValues(block);
}

void Worksheet::setTexts(int row, int col, const std::vector<QStringList>& block)
{
    if (block.empty()) return;
    qsizetype cols = 0;
    for (const auto& l : block) cols = std::max(cols, l.size());
    if (!cols) return;
    range(row, col, row + int(block.size()) - 1, col + int(cols) - 1).setTexts(block);
}

// Looks up without creating: a position that was never stored gives null, which readers treat as
// an empty cell with the inherited style.
const Cell* Worksheet::cellAt(int row, int col) const
{
    const auto r = rows_.find(row);
    if (r == rows_.end()) return nullptr;
    const auto it = firstFrom(r->second, col);
    return it != r->second.end() && it->first == col ? &it->second : nullptr;
}

QVariant Worksheet::value(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c ? value(*c) : QVariant();
}

QVariant Worksheet::value(const Cell& c) const
{
    switch (c.type) {
    case Cell::Number:
        // A number in a date format is returned as QDateTime. If the serial lies outside the
        // supported years, the plain number is returned instead, so the value is not lost.
        if (isDateFormat(book_->styles().at(c.style).numberFormat))
            if (const QDateTime dt = fromSerial(c.number); dt.isValid()) return dt;
        return c.number;
    case Cell::Text:
    case Cell::ErrorValue: return c.text;
    case Cell::Boolean: return c.number != 0;
    default: return QVariant();
    }
}

QString Worksheet::text(int row, int col) const
{
    const Cell* c = cellAt(row, col);
    return c ? text(*c) : QString();
}

QString Worksheet::text(const Cell& c) const
{
    switch (c.type) {
    case Cell::Number: return formatNumber(c.number, book_->styles().at(c.style).numberFormat);
    case Cell::Text:
    case Cell::ErrorValue: return c.text;
    case Cell::Boolean: return c.number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    default: return QString();
    }
}

// Walks the rows from the end and stops at the first one with a used cell. The result is 0 if
// there is none, so callers that need a valid row apply max.
int Worksheet::lastRow() const
{
    for (auto r = rows_.rbegin(); r != rows_.rend(); ++r)
        for (const auto& [c, cell] : r->second)
            if (cell.hasValue() || cell.style != 0) return r->first;
    return 0;
}

// Goes through each row from the right, but only down to the best column so far, since cells
// further left cannot raise the result.
int Worksheet::lastColumn() const
{
    int last = 0;
    for (const auto& [r, cells] : rows_)
        for (auto it = cells.rbegin(); it != cells.rend() && it->first > last; ++it)
            if (it->second.hasValue() || it->second.style != 0) {
                last = it->first;
                break;
            }
    return last;
}

void Worksheet::activate()
{
    book_->setActiveSheet(*this);
    book_->activate();
}

void Worksheet::freezePanes(int row, int col)
{
    if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols) throw Error(QStringLiteral("Неверная ячейка закрепления"));
    freezeRow_ = row;
    freezeCol_ = col;
    book_->markChanged();
}

void Worksheet::setZoom(int percent)
{
    if (percent < 10 || percent > 400) throw Error(QStringLiteral("Неверный масштаб"));
    zoom_ = percent;
    book_->markChanged();
}

// -1 means that no width was set, which differs from an explicit width of 0.
double Worksheet::columnWidth(int col) const
{
    auto it = colWidth_.find(col);
    return it == colWidth_.end() ? -1 : it->second;
}

double Worksheet::rowHeight(int row) const
{
    auto it = rowHeight_.find(row);
    return it == rowHeight_.end() ? -1 : it->second;
}

uint32_t Worksheet::columnStyle(int col) const
{
    auto it = colStyle_.find(col);
    return it == colStyle_.end() ? 0 : it->second;
}

uint32_t Worksheet::rowStyle(int row) const
{
    auto it = rowStyle_.find(row);
    return it == rowStyle_.end() ? 0 : it->second;
}

// A row style takes precedence over a column style. An existing row entry decides even if its id
// is 0, and only without any entry does the column count.
uint32_t Worksheet::inheritedStyle(int row, int col) const
{
    if (!rowStyle_.empty()) {
        auto it = rowStyle_.find(row);
        if (it != rowStyle_.end()) return it->second;
    }
    if (!colStyle_.empty()) {
        auto it = colStyle_.find(col);
        if (it != colStyle_.end()) return it->second;
    }
    return 0;
}

// Creates the cell if it is missing. The limits are checked before rows_[row], which would
// otherwise add a row for an invalid number.
Cell& Worksheet::cellRef(int row, int col)
{
    if (row < 1 || col < 1 || row > kMaxRows || col > kMaxCols) throw Error(QStringLiteral("Неверная ячейка"));
    return cellIn(rows_[row], row, col);
}

// Finds or inserts a cell in a row that was already looked up, so that loops over columns need no
// row search per cell. It does not check limits, and cells must be the row numbered row. Do not
// hold on to the returned reference while inserting further cells into that row.
Cell& Worksheet::cellIn(RowCells& cells, int row, int col)
{
    // Filling a row from left to right is the common case: a column beyond the last stored one is
    // appended without a search.
    auto it = cells.empty() || cells.back().first < col ? cells.end() : firstFrom(cells, col);
    if (it != cells.end() && it->first == col) return it->second;
    it = cells.emplace(it, col, Cell());
    // Only a new cell takes the row or column style; a later change of that style reaches stored
    // cells through applyStyle.
    it->second.style = inheritedStyle(row, col);
    return it->second;
}

// Counts every stored cell, including those that are empty and have the default style, so it can
// exceed the number of used cells.
size_t Worksheet::storedCellCount() const
{
    size_t n = 0;
    for (const auto& [r, cells] : rows_) n += cells.size();
    return n;
}

}  // namespace xl
