#pragma once
// Small shared helpers of the module mMain: Null-safe values, cleaning of typed texts, key filters
// of the in-place editors, part numbers of executions, bracket names, positions, new component
// codes, array membership and growers, elapsed-time texts.

#include "controls/mSort.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

class QKeyEvent;
namespace dao {
class Row;
}

namespace mMain {

// ---- values and texts

// "" for Null, else the value as text.
QString NzStr(const QVariant& Value);
// The same of a field of a row read straight from the statement.
QString NzStr(const dao::Row& Row, int Index);
// The fields of one statement's rows by name, each name looked up on its first use only: a list
// filled row by row names the same fields on every row.
class RowFields {
public:
    int operator()(const dao::Row& Row, const char* Name);
    // The field's text as NzStr reads it.
    QString Text(const dao::Row& Row, const char* Name) { return NzStr(Row, (*this)(Row, Name)); }

private:
    std::vector<std::pair<const char*, int>> m_at;
};
// The text a value holds, read where it is (most fields of a list are texts); null when the value
// holds something else (NzStr gives its text then).
inline const QString* TextIn(const QVariant& Value)
{
    return Value.data_ptr().typeInterface() == QMetaType::fromType<QString>().iface()
               ? static_cast<const QString*>(Value.constData())
               : nullptr;
}
// 0 for Null, else the value as a double (a text is read in the locale, then with "."; a text that is
// no number raises error 13).
double NzDbl(const QVariant& Value);
// Two decimals, a half away from zero, on the value's 15-digit decimal form (as a "0.00" format
// rounds what it shows).
double Round2(double Value);

// Trims the caller's Text (blanks only) and returns it without BEL and CR and with runs of blanks
// collapsed to one. Line feeds are kept.
QString NormalizeText(QString& Text);
// Text without any blank, BEL or CR.
QString StripBlanks(const QString& Text);
// Whether a text the window shows is the text stored: equal as the engine compares texts (letter
// case ignored), outer blanks left out on both sides (the windows show cells trimmed).
bool SameStoredText(const QString& Shown, const QString& Stored);
// "" for a note the program wrote itself (longer than 6 characters, starting "Создан" or "Запись").
QString HideAutoDescript(const QString& Text);

// The character code a key press gives to the key filters: the typed character, or 8, 9, 13, 27
// for Backspace, Tab, Enter and Esc; 0 for a key that types nothing.
int KeyAsciiOf(const QKeyEvent& event);

// Key filters of text and number cells: the character code to keep, or 0 to swallow the key.
int FilterTextKey(int KeyAscii, bool NoBlank, bool AllowEq, bool FileName);
int FilterNumKey(int KeyAscii, bool AllowDecimal);   // "," and "." become Ses().DecSep

// ---- part numbers, names, positions, codes

// The base part number (text before the first "-"); Suffix gets the rest from the "-", or "-" when
// there is none.
QString SplitPNAtDash(const QString& PN, QString* Suffix = nullptr);
// The first part of a name "first [second]"; Inner gets the second part. Without "[" both are the
// text itself, untrimmed.
QString SplitBracketNote(const QString& Text, QString* Inner = nullptr);
// "Name [note]" → "note (Name)"; a name without a bracketed note comes back unchanged.
QString FormatKodName(const QString& KodName);

// The distinct used positions of already-read lines (types 2, 3, 4, 5 in that order): "" and "0" are
// skipped. PozN(1..n) receives them in the order of their numbers (12, 12a, 13); PozN(0) is an empty
// placeholder. Returns n; with n = 0 the contents of PozN mean nothing.
int BuildPozNList(const QStringList& Positions, QStringList& PozN);
// The distinct positions of the lines of every specification whose assembly part number begins with
// PNPrefix (BuildPozNList over types 2, 3, 4, 5). Database errors reach the caller.
int GetUsedPozNList(const QString& PNPrefix, QStringList& PozN);
// LeadNumber(PozB) - LeadNumber(PozA), raised to 0 and lowered to Max.
int GetPozGap(const QString& PozA, const QString& PozB, int Max);

// A code for a new purchased component or material from the prefix KN and the codes of the type's
// item table that begin with KN: KN itself when it has 8 or more characters, else the first of KN1,
// KN2, ... not among UsedCodes (compared without regard to case), or KN when a candidate would pass
// 8 characters.
QString MakeUniqueKNFrom(const QString& KN, const QStringList& UsedCodes);
// The same over the codes of PKIK (type 3), PKIR (4) or Material (5); another type raises error 5.
QString MakeUniqueKN(int ComponentType, const QString& KN);

// Text as a literal inside a Like pattern: *, ?, # and [ are bracketed, so that Text + "*" is a
// prefix test that reads nothing of Text as a wildcard.
QString LikeLiteral(const QString& Text);
// A prefix search on an indexed text column: "Column Like ? AND Column >= ? AND Column < ?", with
// PrefixParams(Prefix) for its three parameters (Prefix taken literally). The engine takes no index
// for a Like whose pattern is a parameter and would read the whole table; the range on the same
// prefix, compared as the column compares, lets the column's index find the few rows.
QString PrefixCondition(const QString& Column);
QVariantList PrefixParams(const QString& Prefix);

// ---- arrays

template <class Arr>
bool IsInLngArray(int Value, const Arr& arr)
{
    for (const auto& e : arr)
        if (e == Value)
            return true;
    return false;
}

// Character by character: case and trailing blanks count.
template <class Arr>
bool IsInStrArray(const QString& Text, const Arr& arr)
{
    for (const auto& e : arr)
        if (QString(e) == Text)
            return true;
    return false;
}

// True when Text equals one of Arr2D(From..To, K); -1 for From or To is replaced by the bound of the
// first dimension.
template <class T>
bool IsInStrArray2D(const QString& Text, const Array2D<T>& Arr2D, int K, int& From, int& To)
{
    if (From == -1)
        From = Arr2D.LBound(1);
    if (To == -1)
        To = Arr2D.UBound(1);
    for (int r = From; r <= To; ++r) {
        if constexpr (std::is_same_v<T, QVariant>) {
            if (NzStr(Arr2D(r, K)) == Text && !Arr2D(r, K).isNull())
                return true;
        } else if (Arr2D(r, K) == Text) {
            return true;
        }
    }
    return false;
}
template <class T>
bool IsInStrArray2D(const QString& Text, const Array2D<T>& Arr2D, int K, const int& From, const int& To)
{
    int f = From, t = To;
    return IsInStrArray2D(Text, Arr2D, K, f, t);
}

// AddRows more rows in the first dimension; the contents are kept and the new elements are empty.
void GrowRowsStr(Array2D<QString>& Arr2D, int AddRows);
void GrowRowsLng(Array2D<int>& Arr2D, int AddRows);
void GrowRowsVar(Array2D<QVariant>& Arr2D, int AddRows);

// ---- timing

// "0.000" seconds (locale separator) and "с"; "Затрачено: " in front with WithLabel; the count and
// three blanks in front of all when Count is not 0.
QString FormatElapsed(int Ms, bool WithLabel, int Count);

} // namespace mMain
