/*
 * Turns raw field values and typed text into the forms the windows and queries work with, and
 * works out positions and codes that are still free. NzStr and NzDbl are the gate for database
 * values: Null becomes "" or 0 there, so callers need no test of their own. Searches by the start
 * of a text combine PrefixCondition with PrefixParams, and both GetUsedPozNList and MakeUniqueKN
 * read the database that way, then leave the choice to a function that works on plain lists. Those
 * two need Ses().DB to be open; the decimal separator also comes from the session.
 */
#include "startup/mMainUtil.h"

#include "platform/dao/JetText.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <cstring>

namespace mMain {

namespace {

constexpr QChar kBlank(u' ');
constexpr QChar kBel(u'\a');
constexpr QChar kCR(u'\r');

bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Trim of the old runtime: blanks only, not tabs or line breaks.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == kBlank)
        ++b;
    while (e > b && s[e - 1] == kBlank)
        --e;
    return s.mid(b, e - b);
}

// A number in the user's locale, as the old runtime's IsNumeric tells it.
bool IsNumericText(const QString& s)
{
    const QString t = TrimBlanks(s);
    if (t.isEmpty())
        return false;
    // Group separators are refused, so a text with thousands marks does not count as a number.
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    loc.toDouble(t, &ok);
    return ok;
}

} // namespace

QString NzStr(const QVariant& Value)
{
    // A text, most of what lists read, is taken as it is (a text value is never Null).
    if (const QString* text = TextIn(Value))
        return *text;
    if (IsNull(Value))
        return QString();
    return mSort::ValueText(Value);
}

QString NzStr(const dao::Row& Row, int Index)
{
    // The Null test comes first, so the value is fetched only for a field that holds something.
    return Row.IsNull(Index) ? QString() : NzStr(Row.Value(Index));
}

// The cached index belongs to one statement's column order, so a RowFields must not be reused for
// rows of another statement. Only the pointer of Name is stored, not its characters: pass string
// literals or names that outlive the object.
int RowFields::operator()(const dao::Row& Row, const char* Name)
{
    // The pointer comparison settles repeated calls from the same place; strcmp catches an equal
    // name held at another address.
    for (const auto& [name, at] : m_at)
        if (name == Name || std::strcmp(name, Name) == 0)
            return at;
    const int at = Row.FieldIndex(QString::fromLatin1(Name));
    m_at.emplace_back(Name, at);
    return at;
}

double Round2(double Value)
{
    // The text of 15 digits moves the value by less than |x|·1e-14, so only near a half cent does
    // it decide the rounding; elsewhere the value rounds as it stands, without making the text.
    const double x = Value * 100;
    // 1.234 gives x = 123.4, far from a half, and rounds directly to 1.23. 1.005 gives x just
    // below 100.5, inside the tolerance, so it goes on to the text form.
    if (std::abs(x - std::floor(x) - 0.5) > std::abs(x) * 1e-13 + 1e-300)
        return std::round(x) / 100;
    // Fifteen digits turn 100.49999999999999 back into 100.5, which rounds to 101 and gives 1.01;
    // rounding x itself would give 1.00.
    const double scaled = QString::number(x, 'g', 15).toDouble();
    return std::round(scaled) / 100;
}

double NzDbl(const QVariant& Value)
{
    if (IsNull(Value))
        return 0;
    switch (Value.typeId()) {
    case QMetaType::QString: {
        // An empty text is not Null and does not parse, so it raises error 13 instead of giving 0.
        // With a decimal comma in the locale, "1,5" is read by the first attempt and "1.5" by the
        // second. Refusing group separators in both keeps a misplaced separator from silently
        // making the number a thousand times larger.
        const QString t = TrimBlanks(Value.toString());
        QLocale loc = QLocale::system();
        loc.setNumberOptions(QLocale::RejectGroupSeparator);
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        double d = loc.toDouble(t, &ok);
        if (!ok)
            d = c.toDouble(t, &ok);
        // "inf" and "nan" parse, but no amount or price may be infinite.
        if (!ok || !std::isfinite(d))
            throw osl::RuntimeError(13);
        return d;
    }
    case QMetaType::Bool:
        // True counts as -1, as in Basic and the Jet engine, so sums and comparisons with stored
        // flags agree.
        return Value.toBool() ? -1.0 : 0.0;
    case QMetaType::QDateTime:
        return dao::ToJetDate(Value.toDateTime());
    default: {
        bool ok = false;
        const double d = Value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw osl::RuntimeError(13);
        return d;
    }
    }
}

QString NormalizeText(QString& Text)
{
    // Most texts need nothing done: no copy then (a sheet's cells go through here one by one). Read
    // through a const view: a text shared with its sheet must not be detached just to look at it.
    const QString& seen = Text;
    if (!seen.isEmpty() && seen.front() != kBlank && seen.back() != kBlank) {
        bool clean = true;
        QChar prev;
        for (const QChar c : seen) {
            if (c == kBel || c == kCR || (c == kBlank && prev == kBlank)) {
                clean = false;
                break;
            }
            prev = c;
        }
        if (clean)
            return Text;
    }
    // From here two texts differ: the caller's Text is only trimmed, while the returned one is
    // also cleaned inside. " M6  x 20 " leaves "M6  x 20" in Text and returns "M6 x 20".
    Text = TrimBlanks(Text);
    QString out;
    out.reserve(Text.size());
    QChar prev;
    for (QChar c : std::as_const(Text)) {
        const bool drop = c == kBel || c == kCR || (c == kBlank && prev == kBlank);
        if (!drop)
            out.append(c);
        prev = c;
    }
    return out;
}

bool SameStoredText(const QString& Shown, const QString& Stored)
{
    // QStringView::trimmed takes off tabs and line breaks too, unlike TrimBlanks, so a trailing
    // line feed makes no difference here.
    return dao::jet::CompareUtf16(QStringView(Shown).trimmed(), QStringView(Stored).trimmed()) == 0;
}

QString StripBlanks(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text)
        if (c != kBlank && c != kBel && c != kCR)
            out.append(c);
    return out;
}

QString HideAutoDescript(const QString& Text)
{
    // The word alone, exactly 6 characters, is kept; only a longer text is hidden. The comparison
    // is case-sensitive.
    if (Text.size() > 6) {
        const QString head = Text.left(6);
        if (head == QStringLiteral("Создан") || head == QStringLiteral("Запись"))
            return QString();
    }
    return Text;
}

int KeyAsciiOf(const QKeyEvent& event)
{
    // These keys are decided by key code, so Return and the keypad's Enter give the same 13
    // whatever text the event carries.
    switch (event.key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    default: break;
    }
    const QString t = event.text();
    if (t.isEmpty())
        return 0;
    // A character beyond U+FFFF arrives as two code units; they are joined into one code so that a
    // filter does not judge half a character.
    if (t.size() >= 2 && t[0].isHighSurrogate() && t[1].isLowSurrogate())
        return static_cast<int>(QChar::surrogateToUcs4(t[0], t[1]));
    return t[0].unicode();
}

int FilterTextKey(int KeyAscii, bool NoBlank, bool AllowEq, bool FileName)
{
    if (FileName) {
        switch (KeyAscii) {
        // 34, 92 and 124 are the double quote, the backslash and the vertical bar; with the others
        // they are the characters Windows forbids in file names. What passes here still goes
        // through the general rules below.
        case 34: case '*': case '/': case ':': case '<': case '>': case '?': case 92: case 124:
            return 0;
        default:
            break;
        }
    }
    if (KeyAscii == ' ')
        return NoBlank ? 0 : KeyAscii;
    if (KeyAscii == '#' || KeyAscii == '\'' || KeyAscii == '*')
        return 0;
    if (KeyAscii == '=')
        return AllowEq ? KeyAscii : 0;
    return KeyAscii;
}

int FilterNumKey(int KeyAscii, bool AllowDecimal)
{
    // Backspace, Enter and Esc must pass or the cell could not be edited or left by them. A minus
    // sign falls through to 0, so negative numbers cannot be typed.
    if (KeyAscii == 8 || KeyAscii == 13 || KeyAscii == 27 || (KeyAscii >= '0' && KeyAscii <= '9'))
        return KeyAscii;
    if (KeyAscii == ',' || KeyAscii == '.') {
        if (!AllowDecimal)
            return 0;
        return Ses().DecSep;
    }
    return 0;
}

QString SplitPNAtDash(const QString& PN, QString* Suffix)
{
    // Only the first dash splits: "ABC-01-02" gives "ABC" and the suffix "-01-02".
    const qsizetype p = PN.indexOf(QLatin1Char('-'));
    if (p < 0) {
        if (Suffix)
            *Suffix = QStringLiteral("-");
        return PN;
    }
    if (Suffix)
        *Suffix = PN.mid(p);
    return PN.left(p);
}

QString SplitBracketNote(const QString& Text, QString* Inner)
{
    const qsizetype p = Text.indexOf(QLatin1Char('['));
    if (Inner) {
        // "Bolt [M6] x" returns "Bolt" and puts "M6" in Inner; what follows "]" is lost. When "]"
        // is absent, Inner takes everything after "[" untrimmed.
        const QString rest = p < 0 ? Text : Text.mid(p + 1);
        const qsizetype q = rest.indexOf(QLatin1Char(']'));
        *Inner = q < 0 ? rest : TrimBlanks(rest.left(q));
    }
    if (p < 0)
        return Text;
    return TrimBlanks(Text.left(p));
}

QString FormatKodName(const QString& KodName)
{
    // Without "[" there is no note; a stray "]" must not turn the name into a note of itself.
    if (!KodName.contains(QLatin1Char('[')))
        return KodName;
    QString note;
    const QString name = SplitBracketNote(KodName, &note);
    if (note == KodName)
        return note;
    return note + QStringLiteral(" (") + name + QStringLiteral(")");
}

int BuildPozNList(const QStringList& Positions, QStringList& PozN)
{
    PozN = QStringList{QString(), QString()};   // an array 1 to 1 (element 0 unused)
    int n = 0;
    for (const QString& poz : Positions) {
        if (poz.isEmpty() || poz == QStringLiteral("0"))
            continue;
        qsizetype len = poz.size();
        if (!IsNumericText(poz))
            --len;   // a number followed by a letter: pad as the number alone
        // Blanks in front bring the number to a width of 5, so comparing texts follows the
        // numbers: "2" gets four blanks and sorts before "12" with three. "12a" is padded as "12"
        // and lands right after it.
        const QString padded = len < 5 ? QString(5 - len, kBlank) + poz : poz;
        bool found = false;
        for (int k = 1; k <= n; ++k) {
            if (PozN[k] == padded) {
                found = true;
                break;
            }
        }
        if (found)
            continue;
        ++n;
        if (n >= PozN.size())
            PozN.append(QString());
        PozN[n] = padded;
    }
    if (n > 0) {
        // Sorting must come before trimming, since the padding is what carries the order.
        mSort::QuickSort(PozN, 1, n);
        for (int k = 1; k <= n; ++k)
            PozN[k] = TrimBlanks(PozN[k]);
    }
    return n;
}

int GetUsedPozNList(const QString& PNPrefix, QStringList& PozN)
{
    if (!Ses().DB)
        throw osl::RuntimeError(91);
    const QVariantList params = PrefixParams(PNPrefix);
    QStringList positions;
    // One query per type, with the positions of all four gathered first, so a position used in
    // several types is listed once.
    for (int type = 2; type <= 5; ++type) {
        dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpcPoz[type] + QStringLiteral(" WHERE ") + PrefixCondition(QStringLiteral("SpcA.PartNumb")),
                                                params, dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext())
            positions << NzStr(rs.Fields(QStringLiteral("PozN")));
        rs.Close();
    }
    return BuildPozNList(positions, PozN);
}

int GetPozGap(const QString& PozA, const QString& PozB, int Max)
{
    // The subtraction runs in 64 bits so that numbers far apart cannot overflow. Leading numbers
    // 12 and 15 with Max 2 give 3, lowered to 2.
    long long gap = static_cast<long long>(mSort::LeadNumber(PozB)) - mSort::LeadNumber(PozA);
    if (gap < 0)
        gap = 0;
    if (gap > Max)
        gap = Max;
    return static_cast<int>(gap);
}

QString MakeUniqueKNFrom(const QString& KN, const QStringList& UsedCodes)
{
    if (KN.size() >= 8)
        return KN;
    // The number grows until the candidate is free or passes 8 characters, so the loop ends. "AB"
    // with "AB1" and "ab2" in use gives "AB3"; a 7-character KN has only 1 to 9 to try, then comes
    // back itself, so callers must allow for a code that is not new.
    for (long long n = 1;; ++n) {
        const QString candidate = KN + QString::number(n);
        if (candidate.size() > 8)
            return KN;
        bool used = false;
        for (const QString& code : UsedCodes) {
            if (QString::compare(code, candidate, Qt::CaseInsensitive) == 0) {
                used = true;
                break;
            }
        }
        if (!used)
            return candidate;
    }
}

QString MakeUniqueKN(int ComponentType, const QString& KN)
{
    QString table;
    // The type is checked before the length, so a wrong type raises error 5 even for a KN that
    // would be returned as it is.
    switch (ComponentType) {
    case 3: table = QStringLiteral("PKIK"); break;
    case 4: table = QStringLiteral("PKIR"); break;
    case 5: table = QStringLiteral("Material"); break;
    default: throw osl::RuntimeError(5);
    }
    if (KN.size() >= 8)
        return KN;
    if (!Ses().DB)
        throw osl::RuntimeError(91);
    // Candidates all begin with KN, so codes with another beginning cannot clash and are not read.
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT KodName FROM ") + table + QStringLiteral(" WHERE ")
                                                + PrefixCondition(QStringLiteral("KodName")),
                                            PrefixParams(KN), dao::dbOpenSnapshot);
    QStringList used;
    for (; !rs.Eof(); rs.MoveNext())
        used << NzStr(rs.Fields(0));
    rs.Close();
    return MakeUniqueKNFrom(KN, used);
}

QString PrefixCondition(const QString& Column)
{
    return Column + QStringLiteral(" Like ? AND ") + Column + QStringLiteral(" >= ? AND ") + Column + QStringLiteral(" < ?");
}

QVariantList PrefixParams(const QString& Prefix)
{
    // U+10FFFF weighs more than any character that can follow the prefix
    return {LikeLiteral(Prefix) + QLatin1Char('*'), Prefix, Prefix + QChar(0xDBFF) + QChar(0xDFFF)};
}

QString LikeLiteral(const QString& Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    for (QChar c : Text) {
        // A "]" needs no brackets, as it has a meaning only after an opening "[".
        if (c == u'*' || c == u'?' || c == u'#' || c == u'[') {
            out += QLatin1Char('[');
            out += c;
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
template <class T>
void GrowRows(Array2D<T>& arr, int addRows)
{
    // An array without bounds has no second dimension to keep, so it raises error 9 instead of
    // being created here.
    if (!arr.IsAllocated())
        throw osl::RuntimeError(9);
    arr.GrowRows(addRows);
}
} // namespace

void GrowRowsStr(Array2D<QString>& Arr2D, int AddRows) { GrowRows(Arr2D, AddRows); }
void GrowRowsLng(Array2D<int>& Arr2D, int AddRows) { GrowRows(Arr2D, AddRows); }
void GrowRowsVar(Array2D<QVariant>& Arr2D, int AddRows) { GrowRows(Arr2D, AddRows); }

QString FormatElapsed(int Ms, bool WithLabel, int Count)
{
    // 1500 ms with the label and Count 3 gives "3   Затрачено: 1,500с" when the separator is a
    // comma. The label is put in front before the count, which therefore stands first.
    QString t = QString::number(Ms / 1000.0, 'f', 3);
    t.replace(QLatin1Char('.'), QChar(Ses().DecSep));
    t += QStringLiteral("с");
    if (WithLabel)
        t.prepend(QStringLiteral("Затрачено: "));
    if (Count != 0)
        t.prepend(QString::number(Count) + QStringLiteral("   "));
    return t;
}

} // namespace mMain
