#pragma once
// In-place quicksorts of the program's arrays (lists of texts, tables of rows).
//
// All sorts share one partition scheme: middle pivot copied once, strict "before"/"after" scans,
// swap and step both ends. Elements equal to the pivot are exchanged, so the sorts are not stable,
// and the callers rely on the exact order this scheme gives for equal keys: never replace it with a
// library sort.
//
// Limits are row (or element) indexes; -2 stands for the bound of the first dimension and is written
// back into the caller's variable. One-dimensional arrays are any random-access container indexed
// from 0 (QStringList, QVariantList, std::vector<QString>, ...). Two-dimensional arrays are Array2D.
//
// A Null value (invalid or null QVariant) that has to be compared raises osl::Error 94.

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// A two-dimensional array with its own bounds in both dimensions: the first index is the row, the
// second the column. Elements are stored row by row, so growing the rows keeps every element.
template <class T>
class Array2D {
public:
    Array2D() = default;
    Array2D(int rowLo, int rowHi, int colLo, int colHi) { ReDim(rowLo, rowHi, colLo, colHi); }

    // Re-creates the array with the given bounds; every element becomes empty.
    void ReDim(int rowLo, int rowHi, int colLo, int colHi)
    {
        if (rowHi < rowLo - 1 || colHi < colLo)
            throw osl::RuntimeError(9);
        m_rowLo = rowLo;
        m_rowHi = rowHi;
        m_colLo = colLo;
        m_colHi = colHi;
        m_data.assign(static_cast<size_t>(Rows()) * static_cast<size_t>(Cols()), T());
        m_allocated = true;
    }
    // Raises the upper bound of the first dimension, keeping every element; new ones are empty.
    void GrowRows(int addRows)
    {
        RequireAllocated();
        if (addRows < 0 || m_rowHi + static_cast<long long>(addRows) > INT32_MAX)
            throw osl::RuntimeError(9);
        m_rowHi += addRows;
        m_data.resize(static_cast<size_t>(Rows()) * static_cast<size_t>(Cols()), T());
    }
    void Erase()
    {
        m_data.clear();
        m_allocated = false;
        m_rowLo = m_colLo = 0;
        m_rowHi = m_colHi = -1;
    }

    bool IsAllocated() const { return m_allocated; }
    int LBound(int dim = 1) const { RequireAllocated(); return dim == 1 ? m_rowLo : m_colLo; }
    int UBound(int dim = 1) const { RequireAllocated(); return dim == 1 ? m_rowHi : m_colHi; }
    int Rows() const { return m_rowHi - m_rowLo + 1; }
    int Cols() const { return m_colHi - m_colLo + 1; }

    T& operator()(int row, int col) { return m_data[Offset(row, col)]; }
    const T& operator()(int row, int col) const { return m_data[Offset(row, col)]; }

    // Exchanges two rows over every column.
    void SwapRows(int i, int j)
    {
        if (i == j)
            return;
        size_t a = Offset(i, m_colLo), b = Offset(j, m_colLo);
        for (int c = 0; c < Cols(); ++c)
            std::swap(m_data[a + c], m_data[b + c]);
    }

private:
    void RequireAllocated() const
    {
        if (!m_allocated)
            throw osl::RuntimeError(9);
    }
    size_t Offset(int row, int col) const
    {
        if (!m_allocated || row < m_rowLo || row > m_rowHi || col < m_colLo || col > m_colHi)
            throw osl::RuntimeError(9);
        return static_cast<size_t>(row - m_rowLo) * static_cast<size_t>(Cols())
            + static_cast<size_t>(col - m_colLo);
    }

    int m_rowLo = 0, m_rowHi = -1, m_colLo = 0, m_colHi = -1;
    bool m_allocated = false;
    std::vector<T> m_data;
};

using VArray2D = Array2D<QVariant>;

namespace mSort {

// ---- value helpers (exported for the sorts below and for callers that compare the same way)

// The value's text; Null raises error 94.
QString ValueText(const QVariant& v);
inline QString ValueText(const QString& s) { return s; }
template <class N>
    requires std::is_arithmetic_v<N>
QString ValueText(N n) { return ValueText(QVariant::fromValue(n)); }

// The digits at the very start of the value's text as a signed 32-bit integer; 0 without a leading
// digit. A run beyond the 32-bit range gives 2147483647.
int LeadNumber(const QVariant& value);
inline int LeadNumber(const QString& value) { return LeadNumber(QVariant(value)); }

// True when Value sorts before Pivot (After false) or after it (After true): leading number first,
// then the values themselves (texts by code units, numbers as numbers).
bool CompareLeadNumber(const QVariant& value, const QVariant& pivot, bool after);
// True when Text sorts before Pivot (After false) or after it (After true): first embedded number
// first, then the texts exactly.
bool CompareNatural(const QString& text, const QString& pivot, bool after);

// Exact equality of two cell values (texts case-sensitive, numbers as numbers); Null equals nothing.
bool SameValue(const QVariant& a, const QVariant& b);
inline bool SameValue(const QString& a, const QString& b) { return a == b; }

namespace detail {

// Sort keys, computed once per element.
struct LeadKey {
    QString digits;    // leading digit run without leading zeros
    bool isNumber = false;
    double number = 0;
    QString text;
};
struct NaturalKey {
    QString digits;    // first embedded digit run without leading zeros
    QString text;
};
// The same key as views into its text (valid while the text is).
struct NaturalView {
    QStringView digits;
    QStringView text;
};

QString LowerKey(const QVariant& v);
inline QString LowerKey(const QString& s) { return s.toLower(); }

// A text's key for the order by the lower-cased text, without making the lower-cased copy: when
// every text of a sort lowers code unit by code unit (no surrogate and no code unit that lowers to
// more than one), the texts themselves are compared a unit lowered at a time, which gives the same
// order as their lower-cased copies; else every key holds its lower-cased copy.
struct CaselessKey {
    QString text;
    bool lowered = false; // text is the lower-cased copy
};
// True when the text's lower-cased copy is its code units each lowered on its own.
bool LowersByUnit(QStringView s);
bool Less(const CaselessKey& a, const CaselessKey& b);
// The keys of the texts get(lo)..get(hi), all of one kind.
template <class Get>
std::vector<CaselessKey> CaselessKeys(int lo, int hi, Get get)
{
    std::vector<CaselessKey> keys;
    keys.reserve(static_cast<size_t>(hi - lo + 1));
    bool byUnit = true;
    for (int k = lo; k <= hi; ++k) {
        keys.push_back(CaselessKey{get(k), false});
        byUnit = byUnit && LowersByUnit(keys.back().text);
    }
    if (!byUnit)
        for (CaselessKey& k : keys)
            k = CaselessKey{k.text.toLower(), true};
    return keys;
}
LeadKey MakeLeadKey(const QVariant& v);
NaturalKey MakeNaturalKey(const QString& s);
NaturalView MakeNaturalView(QStringView s);
inline NaturalKey MakeNaturalKey(const QVariant& v) { return MakeNaturalKey(ValueText(v)); }

bool Less(const QString& a, const QString& b);
bool Less(const LeadKey& a, const LeadKey& b);
bool Less(const NaturalKey& a, const NaturalKey& b);
bool Less(const NaturalView& a, const NaturalView& b);

template <class E>
QVariant AsVariant(const E& e)
{
    if constexpr (std::is_same_v<E, QVariant>)
        return e;
    else
        return QVariant::fromValue(e);
}

inline int VbMid(int lo, int hi) { return static_cast<int>((static_cast<long long>(lo) + hi) / 2); }

// The shared partition scheme over keys[k - base], exchanging the caller's elements through swapFn.
template <class Key, class SwapFn>
void QuickSortKeys(std::vector<Key>& keys, int base, int lo, int hi, bool descending, SwapFn& swapFn)
{
    auto before = [descending](const Key& a, const Key& p) { return descending ? Less(p, a) : Less(a, p); };
    auto after = [descending](const Key& a, const Key& p) { return descending ? Less(a, p) : Less(p, a); };
    while (lo < hi) {
        const Key pivot = keys[VbMid(lo, hi) - base];
        int i = lo, j = hi;
        for (;;) {
            while (i < hi && before(keys[i - base], pivot))
                ++i;
            while (j > lo && after(keys[j - base], pivot))
                --j;
            if (j < i)
                break;
            if (i != j) {
                swapFn(i, j);
                std::swap(keys[i - base], keys[j - base]);
            }
            ++i;
            --j;
            if (j < i)
                break;
        }
        // The smaller side first keeps the recursion shallow; the result does not depend on the order.
        if (j - lo < hi - i) {
            QuickSortKeys(keys, base, lo, j, descending, swapFn);
            lo = i;
        } else {
            QuickSortKeys(keys, base, i, hi, descending, swapFn);
            hi = j;
        }
    }
}

template <class Arr>
int Size1D(const Arr& arr) { return static_cast<int>(std::size(arr)); }

inline void ResolveLimits(int lbound, int ubound, int& lo, int& hi)
{
    if (lo == -2)
        lo = lbound;
    if (hi == -2)
        hi = ubound;
}

template <class Arr>
void Check1D(const Arr& arr, int lo, int hi)
{
    if (lo < hi && (lo < 0 || hi >= Size1D(arr)))
        throw osl::RuntimeError(9);
}

// MakeKeys(lo, hi, get) gives the keys of the elements get(lo)..get(hi).
template <class Arr, class MakeKeys>
void Sort1DKeys(Arr& arr, int& lo, int& hi, MakeKeys makeKeys)
{
    ResolveLimits(0, Size1D(arr) - 1, lo, hi);
    if (lo >= hi)
        return;
    Check1D(arr, lo, hi);
    auto keys = makeKeys(lo, hi, [&arr](int k) -> const auto& { return arr[k]; });
    auto swapFn = [&arr](int i, int j) { std::swap(arr[i], arr[j]); };
    QuickSortKeys(keys, lo, lo, hi, false, swapFn);
}

// The keys made one element at a time.
template <class MakeKey>
auto EachKey(MakeKey makeKey)
{
    return [makeKey](int lo, int hi, auto get) {
        using Key = decltype(makeKey(get(lo)));
        std::vector<Key> keys;
        keys.reserve(static_cast<size_t>(hi - lo + 1));
        for (int k = lo; k <= hi; ++k)
            keys.push_back(makeKey(get(k)));
        return keys;
    };
}

template <class Arr, class MakeKey>
void Sort1D(Arr& arr, int& lo, int& hi, MakeKey makeKey)
{
    Sort1DKeys(arr, lo, hi, EachKey(makeKey));
}

template <class T, class MakeKeys>
void SortRowsKeys(Array2D<T>& arr, int col, int& lo, int& hi, bool descending, MakeKeys makeKeys)
{
    ResolveLimits(arr.LBound(1), arr.UBound(1), lo, hi);
    if (lo >= hi)
        return;
    auto keys = makeKeys(lo, hi, [&arr, col](int k) -> const T& { return arr(k, col); });
    auto swapFn = [&arr](int i, int j) { arr.SwapRows(i, j); };
    QuickSortKeys(keys, lo, lo, hi, descending, swapFn);
}

template <class T, class MakeKey>
void SortRows(Array2D<T>& arr, int col, int& lo, int& hi, bool descending, MakeKey makeKey)
{
    SortRowsKeys(arr, col, lo, hi, descending, EachKey(makeKey));
}

// The keys of the order by the lower-cased text: of texts without their copies.
template <class E>
auto LowerKeys()
{
    if constexpr (std::is_same_v<E, QString>)
        return [](int lo, int hi, auto get) { return CaselessKeys(lo, hi, get); };
    else
        return EachKey([](const E& e) { return LowerKey(e); });
}

} // namespace detail

// ---- sorts. Each takes its limits by reference (a -2 is replaced by the bound); a second overload
// takes them by value for literal limits.

// 1-D, ascending, by the lower-cased text (UTF-16 code units).
template <class Arr>
void QuickSort(Arr& arr, int& Lo, int& Hi)
{
    using E = std::remove_cvref_t<decltype(arr[0])>;
    detail::Sort1DKeys(arr, Lo, Hi, detail::LowerKeys<E>());
}
template <class Arr>
void QuickSort(Arr& arr, const int& Lo, const int& Hi)
{
    int lo = Lo, hi = Hi;
    QuickSort(arr, lo, hi);
}

// 1-D, ascending, by the first embedded number and then the exact text.
template <class Arr>
void QuickSortNatural(Arr& arr, int& Lo, int& Hi)
{
    detail::Sort1D(arr, Lo, Hi, [](const auto& e) { return detail::MakeNaturalKey(e); });
}
template <class Arr>
void QuickSortNatural(Arr& arr, const int& Lo, const int& Hi)
{
    int lo = Lo, hi = Hi;
    QuickSortNatural(arr, lo, hi);
}

// Rows Lo..Hi by column Col, by the lower-cased text.
template <class T>
void QuickSort2D(Array2D<T>& arr, int Col, int& Lo, int& Hi, bool Descending)
{
    detail::SortRowsKeys(arr, Col, Lo, Hi, Descending, detail::LowerKeys<T>());
}
template <class T>
void QuickSort2D(Array2D<T>& arr, int Col, const int& Lo, const int& Hi, bool Descending)
{
    int lo = Lo, hi = Hi;
    QuickSort2D(arr, Col, lo, hi, Descending);
}

// Rows Lo..Hi by column Col, by the leading number and then the values themselves.
template <class T>
void QuickSort2DNum(Array2D<T>& arr, int Col, int& Lo, int& Hi, bool Descending)
{
    detail::SortRows(arr, Col, Lo, Hi, Descending,
                     [](const T& e) { return detail::MakeLeadKey(detail::AsVariant(e)); });
}
template <class T>
void QuickSort2DNum(Array2D<T>& arr, int Col, const int& Lo, const int& Hi, bool Descending)
{
    int lo = Lo, hi = Hi;
    QuickSort2DNum(arr, Col, lo, hi, Descending);
}

// Each run of adjacent rows with an equal KeyCol value is sorted by SortCol; the runs keep their places.
template <class T>
void SortGroups2D(Array2D<T>& arr, int KeyCol, int SortCol, int& Lo, int& Hi, bool Descending)
{
    detail::ResolveLimits(arr.LBound(1), arr.UBound(1), Lo, Hi);
    int first = Lo;
    while (first <= Hi) {
        int last = first;
        while (last < Hi && SameValue(arr(last + 1, KeyCol), arr(first, KeyCol)))
            ++last;
        int gLo = first, gHi = last;
        QuickSort2D(arr, SortCol, gLo, gHi, Descending);
        first = last + 1;
    }
}
template <class T>
void SortGroups2D(Array2D<T>& arr, int KeyCol, int SortCol, const int& Lo, const int& Hi, bool Descending)
{
    int lo = Lo, hi = Hi;
    SortGroups2D(arr, KeyCol, SortCol, lo, hi, Descending);
}

} // namespace mSort
