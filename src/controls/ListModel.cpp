/*
 * Keeps the rows of a list for Qt's views, with the bulky parts outside the row records: texts in
 * blocks cut from chunks, second and further pictures of a row in side tables, colours as indexes
 * into a palette. An insert announces itself, packs the texts into a block, stores the row and
 * then adds its colour row. The colour table has one row and one column more than the list, so the
 * cell at row r, column c is found at r + 1, c + 1. Rows appended between BeginAppend and
 * EndAppend stay unannounced until a view asks for one, the batch ends or another structural
 * change comes.
 */
#include "controls/ListModel.h"

#include "controls/mImageLists.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {
// A block: [0] capacity (cells it has ends for) and the narrow flag, [1] cells in use, [2 ...] end
// of each cell in characters, then the characters: one byte each in a narrow block (every
// character of the row is ASCII, a Russian letter or one of the signs below), UTF-16 otherwise.
constexpr size_t kChunkWords = 16 * 1024;   // 64 KB: below the allocator's mapping threshold
constexpr size_t kSpareWords = 2048 * 1024; // at most 8 MB kept for the next fill of a cleared list
// The flag shares word 0 with the capacity, so a capacity must stay below 2^31; blockCap masks the
// flag off again.
constexpr quint32 kNarrow = 0x80000000u;

// Bytes 0x80..0xBF: А..я; 0xC0..0xDF: U+00A0..U+00BF (°, ±, µ, «, » ...); from 0xE0 these.
constexpr char16_t kNarrowSigns[] = {0x0401, 0x0451, 0x2116, 0x00D7, 0x00F7, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C,
                                     0x201D, 0x201E, 0x2026, 0x2022, 0x2030, 0x20AC, 0x2122, 0x2126, 0x03A9};

// The inverse of narrowOf, filled range by range in the same order. The 19 signs take bytes
// 0xE0..0xF2; the slots after them stay 0, and narrowOf gives no byte there. A sign added to the
// list must keep the earlier ones in place only within one run, since blocks live in memory.
constexpr std::array<char16_t, 256> kWideOf = [] {
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 0x80; ++i)
        t[size_t(i)] = char16_t(i);
    for (int i = 0; i < 0x40; ++i)
        t[size_t(0x80 + i)] = char16_t(0x0410 + i);
    for (int i = 0; i < 0x20; ++i)
        t[size_t(0xC0 + i)] = char16_t(0x00A0 + i);
    for (size_t i = 0; i < std::size(kNarrowSigns); ++i)
        t[0xE0 + i] = kNarrowSigns[i];
    return t;
}();

// The slow part of narrowOf, a walk through the signs. For example U+2116 is entry 2 and gives
// 0xE2, while U+00AB lies in the first range and gives 0xCB.
int narrowOfOther(char16_t c) {
    if (c >= 0x00A0 && c <= 0x00BF)
        return c - 0x00A0 + 0xC0;
    for (size_t i = 0; i < std::size(kNarrowSigns); ++i)
        if (kNarrowSigns[i] == c)
            return int(0xE0 + i);
    return -1;
}

// The byte of a character, -1 when it has none; Latin and Russian letters decided at once.
inline int narrowOf(char16_t c) {
    if (c < 0x80)
        return c;
    // The cast makes one comparison test both ends of the range: a character below U+0410 wraps to
    // a large number. U+0401 becomes 0xFFF1, fails here and is found among the signs as 0xE0.
    if (char16_t(c - 0x0410) < 0x40)
        return c - 0x0410 + 0x80;
    return narrowOfOther(c);
}

bool fitsNarrow(QStringView t) {
    for (const QChar c : t)
        if (narrowOf(c.unicode()) < 0)
            return false;
    return true;
}

// Writes t one byte a character; false (out partly written) at a character without a byte.
bool putNarrow(QStringView t, uchar* out) {
    const char16_t* from = t.utf16();
    for (qsizetype i = 0, n = t.size(); i < n; ++i) {
        const int b = narrowOf(from[i]);
        if (b < 0)
            return false;
        out[i] = uchar(b);
    }
    return true;
}

// Decodes UTF-8 one byte a character; the characters written, or -1 at a character without a
// byte or at bytes that are no UTF-8 (out partly written).
qsizetype putNarrowUtf8(QByteArrayView t, uchar* out) {
    const uchar* p = reinterpret_cast<const uchar*>(t.data());
    const uchar* const end = p + t.size();
    // A character takes at least one byte of UTF-8 and exactly one byte here, so room for t.size()
    // bytes at out is enough.
    uchar* o = out;
    while (p < end) {
        // ASCII eight bytes at a time
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            // A set top bit in one of the eight bytes means a character that is not ASCII; the
            // group is then left to the byte-wise steps below.
            if (w & 0x8080808080808080ull)
                break;
            std::memcpy(o, p, 8);
            p += 8;
            o += 8;
        }
        if (p == end)
            break;
        uchar b = *p;
        if (b < 0x80) {
            *o++ = b;
            ++p;
            continue;
        }
        // Russian letters, most of what is not ASCII: А..п D0 90..BF, р..я D1 80..8F
        while (end - p >= 2) {
            const uchar lead = p[0], next = p[1];
            if (lead == 0xD0 && next >= 0x90 && next <= 0xBF)
                *o++ = uchar(next - 0x90 + 0x80);
            else if (lead == 0xD1 && next >= 0x80 && next <= 0x8F)
                *o++ = uchar(next - 0x80 + 0xB0);
            else
                break;
            p += 2;
        }
        // The loop above stopped at the end, at ASCII or at some other sequence. The first two go
        // back to the outer loop, so what is decoded below starts with a byte of 0x80 or more.
        if (p == end || *p < 0x80)
            continue;
        b = *p;
        char32_t c;
        // Lead bytes C0 and C1 could only spell ASCII in two bytes, so the range starts at C2. D0
        // 81 gives 0x10 << 6 | 0x01 = U+0401, a letter outside the Russian run handled above.
        if (b >= 0xC2 && b < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = char32_t(b & 0x1F) << 6 | char32_t(p[1] & 0x3F);
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            // E2 84 96 gives 0x2000 | 0x100 | 0x16 = U+2116, which narrowOf then turns into 0xE2.
            c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
            if (c < 0x800) // overlong
                return -1;
            p += 3;
        } else {
            return -1; // four bytes (no byte in a narrow block), or no UTF-8
        }
        const int n = narrowOf(char16_t(c)); // surrogates have none
        if (n < 0)
            return -1;
        *o++ = uchar(n);
    }
    return o - out;
}

quint32 blockCap(const quint32* b) { return b[0] & ~kNarrow; }
bool blockNarrow(const quint32* b) { return (b[0] & kNarrow) != 0; }
quint32 blockCount(const quint32* b) { return b[1]; }
quint32* blockEnds(quint32* b) { return b + 2; }
const quint32* blockEnds(const quint32* b) { return b + 2; }
// The end of the last cell in use is also the number of characters in the block; a block without
// cells has none.
quint32 blockChars(const quint32* b) { return b[1] ? b[2 + b[1] - 1] : 0; }
void* blockText(quint32* b) { return b + 2 + blockCap(b); }
const void* blockText(const quint32* b) { return b + 2 + blockCap(b); }
// Sizes are in 32-bit words, the characters rounded up to whole words. With capacity 3 and 5
// characters a narrow block takes 2 + 3 + 2 = 7 words and a wide one 2 + 3 + 3 = 8.
size_t wordsFor(size_t cap, size_t chars, bool narrow) { return 2 + cap + (narrow ? (chars + 3) / 4 : (chars + 1) / 2); }
size_t blockWords(const quint32* b) { return wordsFor(blockCap(b), blockChars(b), blockNarrow(b)); }

using CellChars = ListCellChars;

// A cell starts where the one before it ends. Ends of 3, 3, 7 mean that cell 1 is empty and cell 2
// has the 4 characters from 3 on. A missing block or a cell past those in use reads as empty,
// which is why trailing empty cells need not be stored.
CellChars blockCell(const quint32* b, quint32 sub) {
    if (!b || sub >= blockCount(b))
        return {};
    const quint32* ends = blockEnds(b);
    const quint32 start = sub ? ends[sub - 1] : 0;
    const bool narrow = blockNarrow(b);
    const char* t = static_cast<const char*>(blockText(b)) + size_t(start) * (narrow ? 1 : 2);
    return {t, ends[sub] - start, narrow};
}

// Points into the view without copying, so the text must outlive the result.
CellChars charsOf(QStringView t) {
    return {t.data(), quint32(t.size()), false};
}

// Writes characters at out, narrow (they must fit) or as UTF-16.
void putChars(const CellChars& c, bool narrow, void* out) {
    if (c.n == 0)
        return;
    if (c.narrow == narrow) {
        std::memcpy(out, c.p, size_t(c.n) * (narrow ? 1 : 2));
    } else if (narrow) {
        const char16_t* from = static_cast<const char16_t*>(c.p);
        uchar* to = static_cast<uchar*>(out);
        for (quint32 i = 0; i < c.n; ++i)
            to[i] = uchar(narrowOf(from[i]));
    } else {
        const uchar* from = static_cast<const uchar*>(c.p);
        char16_t* to = static_cast<char16_t*>(out);
        for (quint32 i = 0; i < c.n; ++i)
            to[i] = kWideOf[from[i]];
    }
}

bool fitsNarrow(const CellChars& c) {
    return c.narrow || fitsNarrow(QStringView(static_cast<const char16_t*>(c.p), qsizetype(c.n)));
}

// Red is in the lowest byte: 0x0000FF is red and 0xFF0000 is blue, the reverse of the usual RGB
// notation.
QColor fromColorRef(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

// A cleared list of many rows frees them in one go, and a row table kept for the next fill holds
// 100,000 rows.
static_assert(std::is_trivially_destructible_v<ListRow> && sizeof(ListRow) <= 40);

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent) {
    setAllColors(std::vector<ListCellColors>(1));
}

// During an append batch the views get the count they were last told, not the real one, because Qt
// expects the count to change between beginInsertRows and endInsertRows.
int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_appendDepth > 0 ? m_shownRows : int(m_rows.size());
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
    // The base class would refuse a row beyond rowCount, so asking for an appended row that is
    // still unannounced announces the pending rows first. This is the one change the const method
    // makes, hence the cast.
    if (m_appendDepth > 0 && row >= m_shownRows && row < int(m_rows.size()))
        const_cast<ListModel*>(this)->showAppended();
    return QAbstractTableModel::index(row, column, parent);
}

// Batches nest; the outermost one notes how many rows the views know of.
void ListModel::BeginAppend() {
    if (m_appendDepth++ == 0)
        m_shownRows = int(m_rows.size());
}

void ListModel::EndAppend() {
    if (m_appendDepth == 0)
        return;
    // The rows are announced while the depth is still 1, since showAppended does nothing at depth
    // 0 and rowCount would already give the new count.
    if (m_appendDepth == 1)
        showAppended();
    --m_appendDepth;
}

// Brings the views up to date and leaves batch mode, so that the caller can announce a change of
// its own against the real row count. The depth returned goes back to resumeAppend after that
// change.
int ListModel::suspendAppend() {
    showAppended();
    return std::exchange(m_appendDepth, 0);
}

// Called once the caller's change has been announced: the views know all rows at this point, so
// the shown count starts again from the real one.
void ListModel::resumeAppend(int depth) {
    m_appendDepth = depth;
    m_shownRows = int(m_rows.size());
}

void ListModel::showAppended() {
    // m_showing stops a second announcement when a handler of the first one calls index() for a
    // row that is just being shown.
    if (m_appendDepth == 0 || m_showing || m_shownRows >= int(m_rows.size()))
        return;
    m_showing = true;
    const int first = m_shownRows, last = int(m_rows.size()) - 1;
    beginInsertRows(QModelIndex(), first, last);
    // Moved between the two calls, so that rowCount gives the old number during beginInsertRows
    // and the new one when endInsertRows tells the views. With 10 rows shown and 13 stored, rows
    // 10..12 are announced and the count becomes 13.
    m_shownRows = last + 1;
    endInsertRows();
    m_showing = false;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !ValidRow(index.row()))
        return QVariant();
    const int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Text(row, col);
    case Qt::ForegroundRole:
        return fromColorRef(CellColors(row, col).fore);
    case Qt::BackgroundRole:
        return fromColorRef(CellColors(row, col).back);
    case Qt::DecorationRole: {
        const int image = col == 0 ? Row(row).icon : SubIcon(row, col);
        // A picture number is checked against the image list at each read, so -1 or a number the
        // list does not have gives no decoration.
        if (m_small && image >= 0 && image < m_small->Count())
            return m_small->Icon(image);
        return QVariant();
    }
    case Qt::UserRole:
        return Row(row).data;
    default:
        return QVariant();
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].text;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

void ListModel::SetSmallImages(mImageList::ImageList* images) {
    // With null the decoration role gives nothing. No change is signalled here, so the views are
    // not told to repaint.
    m_small = images;
}

// ---- columns

int ListModel::InsertColumn(int index, const QString& text) {
    if (index < 0)
        return -1;
    // An index past the end appends the column; a negative one was refused above.
    index = std::min(index, int(m_columns.size()));
    // The pending rows have to be announced before beginInsertColumns, as one announcement must
    // not start inside another.
    const int depth = suspendAppend();
    beginInsertColumns(QModelIndex(), index, index);
    ListColumn c;
    c.text = text;
    m_columns.insert(m_columns.begin() + index, c);
    for (ListRow& r : m_rows) {
        // A row whose cells in use end before the new column needs no work, as cells past the
        // count read as empty. With 2 cells in use, a column inserted at 2 or later leaves the
        // block alone.
        if (r.cells && int(blockCount(r.cells)) > index)
            rewriteCells(r, -1, {}, index);
        // A negative oneSub is the complement of a place in m_subIcons: -1 stands for table 0, -3
        // for table 2. Otherwise the row itself holds at most one sub-item picture, and oneIcon of
        // -1 means none.
        if (r.oneSub < 0) {
            std::vector<int>& t = m_subIcons[size_t(~r.oneSub)];
            if (int(t.size()) > index)
                t.insert(t.begin() + index, -1);
        } else if (r.oneIcon != -1 && r.oneSub >= index) {
            // The picture stays with its column: one at column 2 moves to 3 when a column is
            // inserted at 1.
            ++r.oneSub;
        }
    }
    // Shifted by one because column 0 of the colour table holds each row's base colours.
    insertColorColumn(index + 1);
    endInsertColumns();
    if (depth > 0)
        resumeAppend(depth);
    return index;
}

bool ListModel::RemoveColumn(int index) {
    if (index < 0 || index >= int(m_columns.size()))
        return false;
    const int depth = suspendAppend();
    beginRemoveColumns(QModelIndex(), index, index);
    m_columns.erase(m_columns.begin() + index);
    for (ListRow& r : m_rows) {
        if (r.cells && int(blockCount(r.cells)) > index)
            rewriteCells(r, -1, {}, -1, index);
        if (r.oneSub < 0) {
            std::vector<int>& t = m_subIcons[size_t(~r.oneSub)];
            if (int(t.size()) > index)
                t.erase(t.begin() + index);
        } else if (r.oneIcon != -1 && r.oneSub >= index) {
            // The picture of the removed column goes with it; one further right moves a column to
            // the left with its text.
            if (r.oneSub == index)
                r.oneIcon = -1;
            else
                --r.oneSub;
        }
    }
    deleteColorColumn(index + 1);
    endRemoveColumns();
    if (depth > 0)
        resumeAppend(depth);
    return true;
}

ListColumn* ListModel::Column(int index) {
    // The pointer leads into the column vector, so it must not be kept across InsertColumn or
    // RemoveColumn.
    return index >= 0 && index < int(m_columns.size()) ? &m_columns[size_t(index)] : nullptr;
}

const ListColumn* ListModel::Column(int index) const {
    return index >= 0 && index < int(m_columns.size()) ? &m_columns[size_t(index)] : nullptr;
}

void ListModel::HeaderChanged(int first, int last) {
    // Writing through the pointer from Column() signals nothing; this is how the views learn of
    // such a change.
    emit headerDataChanged(Qt::Horizontal, first, last);
}

// ---- rows

int ListModel::InsertRow(int index, const QString& text, int icon, int indent, qint64 data, int back, int fore) {
    const QStringView t(text);
    return InsertRow(index, std::span<const QStringView>(&t, 1), icon, indent, data, back, fore);
}

// The row at index with the block pack() makes, taken once the views have been told of the rows
// appended so far (nothing may drop a block between its making and the row that keeps it).
template <class Pack>
int ListModel::placeRow(int index, Pack pack, int icon, int indent, qint64 data, int back, int fore,
                        quint32 foreCells, int cellFore) {
    // An index outside 0..n, such as -1, means append. The caller gets the index really used.
    const int n = int(m_rows.size());
    if (index < 0 || index > n)
        index = n;
    // Only a row added at the end of a batch can go in unannounced, because it moves no row the
    // views know. An insert further up leaves the batch for a moment and is announced at once.
    const bool quiet = m_appendDepth > 0 && index == n;
    const int depth = quiet ? 0 : suspendAppend();
    if (!quiet)
        beginInsertRows(QModelIndex(), index, index);
    ListRow r;
    r.cells = pack();
    r.icon = icon;
    r.indent = indent;
    r.data = data;
    m_rows.insert(m_rows.begin() + index, std::move(r));
    insertColorRow(index + 1, back, fore);
    // Bit 0 of foreCells stands for list column 0, which is table column 1: a value of 5 colours
    // list columns 0 and 2. The limit of 32 keeps the shift below the width of the type, and the
    // loop ends once no higher bit is set.
    for (int c = 1; c < m_colorCols && c <= 32 && (foreCells >> (c - 1)) != 0; ++c)
        if ((foreCells >> (c - 1)) & 1u) {
            // Read before it is written, so the cell keeps its background colour.
            ListCellColors cell = ColorAt(index + 1, c);
            cell.fore = cellFore;
            SetColorAt(index + 1, c, cell);
        }
    if (!quiet) {
        endInsertRows();
        if (depth > 0)
            resumeAppend(depth);
    }
    return index;
}

int ListModel::InsertRow(int index, std::span<const QStringView> texts, int icon, int indent, qint64 data, int back,
                         int fore) {
    // The packing is passed as a function so that placeRow can run it after its announcements,
    // when handlers can no longer compact the store under the new block.
    return placeRow(index, [&] { return packRow(texts); }, icon, indent, data, back, fore);
}

int ListModel::InsertRowUtf8(int index, std::span<const QByteArrayView> texts, int icon, int indent, qint64 data,
                             int back, int fore, quint32 foreCells, int cellFore) {
    return placeRow(index, [&] { return packRowUtf8(texts); }, icon, indent, data, back, fore, foreCells, cellFore);
}

// Room for every column's end: a row filled column by column grows in place.
quint32 ListModel::rowCap() const {
    // At least 1, so that a list without columns can still keep the text of cell 0.
    return quint32(std::max<size_t>(1, m_columns.size()));
}

quint32* ListModel::packRow(std::span<const QStringView> texts) {
    const quint32 cap = rowCap();
    // Texts beyond the columns are dropped, then empty ones at the end: "a", "", "" is stored as
    // one cell. An empty text between others stays, as its end marks the place of the next.
    size_t cells = std::min<size_t>(texts.size(), cap);
    while (cells > 0 && texts[cells - 1].isEmpty())
        --cells;
    size_t chars = 0;
    for (size_t c = 0; c < cells; ++c)
        chars += size_t(texts[c].size());
    // Most rows are kept one byte a character: written so at once, checked on the way. A row with
    // another character gives its block back (still the newest) and is written as UTF-16.
    quint32* b = newBlock(cap, chars, true);
    uchar* out = static_cast<uchar*>(blockText(b));
    quint32 end = 0;
    for (size_t c = 0; c < cells; ++c) {
        if (!putNarrow(texts[c], out + end)) {
            dropNewestBlock(b, chars);
            b = newBlock(cap, chars, false);
            char16_t* wide = static_cast<char16_t*>(blockText(b));
            // The narrow attempt may have failed in a later cell, so every cell is written again
            // from the first.
            end = 0;
            for (size_t w = 0; w < cells; ++w) {
                if (!texts[w].isEmpty()) // an empty view may have no characters at all
                    std::memcpy(wide + end, texts[w].utf16(), size_t(texts[w].size()) * 2);
                end += quint32(texts[w].size());
                blockEnds(b)[w] = end;
            }
            break;
        }
        end += quint32(texts[c].size());
        blockEnds(b)[c] = end;
    }
    b[1] = quint32(cells);
    return b;
}

// UTF-8 decoded straight into a narrow block, taken for a character a byte (no row has more) and
// cut to what its characters took. A row with another character, or with bytes that are no UTF-8,
// is read as QString::fromUtf8 reads it and kept as UTF-16.
quint32* ListModel::packRowUtf8(std::span<const QByteArrayView> texts) {
    const quint32 cap = rowCap();
    size_t cells = std::min<size_t>(texts.size(), cap);
    while (cells > 0 && texts[cells - 1].isEmpty())
        --cells;
    // The byte count is an upper bound for the characters, known without decoding; what is left
    // over is given back at the end.
    size_t bytes = 0;
    for (size_t c = 0; c < cells; ++c)
        bytes += size_t(texts[c].size());
    quint32* b = newBlock(cap, bytes, true);
    uchar* out = static_cast<uchar*>(blockText(b));
    quint32 end = 0;
    for (size_t c = 0; c < cells; ++c) {
        const qsizetype n = putNarrowUtf8(texts[c], out + end);
        if (n < 0) {
            // The size passed must be the one the block was made with, so that exactly its words
            // return to the chunk.
            dropNewestBlock(b, bytes);
            std::vector<QString> wide;
            wide.reserve(cells);
            for (size_t w = 0; w < cells; ++w)
                wide.push_back(QString::fromUtf8(texts[w]));
            const std::vector<QStringView> views(wide.begin(), wide.end());
            return packRow(views);
        }
        end += quint32(n);
        blockEnds(b)[c] = end;
    }
    // Must be set before blockWords below, which finds the number of characters through the count.
    b[1] = quint32(cells);
    // Six Russian letters are 12 bytes: with capacity 3 the block took 2 + 3 + 3 = 8 words and
    // needs 2 + 3 + 2 = 7, so one word goes back. Cutting the block is possible because it is
    // still the last one in its chunk.
    const size_t taken = wordsFor(cap, bytes, true), kept = blockWords(b);
    TextChunk& tail = m_chunks.back();
    Q_ASSERT(b + taken == tail.words.get() + tail.used);
    tail.used -= taken - kept;
    m_liveWords -= taken - kept;
    return b;
}

bool ListModel::RemoveRow(int index) {
    if (!ValidRow(index))
        return false;
    const int depth = suspendAppend();
    beginRemoveRows(QModelIndex(), index, index);
    // The count of selected rows is kept by hand, so a selected row has to be subtracted before it
    // disappears.
    if (m_rows[size_t(index)].state & LVIS_SELECTED)
        --m_selectedCount;
    dropBlock(m_rows[size_t(index)]);
    // The table is emptied but its slot stays, because other rows refer to their tables by
    // position and erasing one would shift them.
    if (m_rows[size_t(index)].oneSub < 0)
        std::vector<int>().swap(m_subIcons[size_t(~m_rows[size_t(index)].oneSub)]);
    m_rows.erase(m_rows.begin() + index);
    compactTexts();
    deleteColorRow(index + 1);
    endRemoveRows();
    if (depth > 0)
        resumeAppend(depth);
    return true;
}

// Empties the list but keeps memory for the next fill. The row table is kept up to half of
// kSpareWords in bytes, which is 4 MB: 100,000 rows of at most 40 bytes are 4,000,000 bytes and
// fit. The columns stay, with the colours of table row 0.
void ListModel::ClearRows() {
    const int depth = suspendAppend();
    beginResetModel();
    // A list refilled with about as many rows (the main list) keeps its row table.
    if (m_rows.capacity() * sizeof(ListRow) <= kSpareWords * sizeof(quint32) / 2)
        m_rows.clear();
    else
        std::vector<ListRow>().swap(m_rows);
    releaseTexts();
    m_subIcons.clear();
    m_selectedCount = 0;
    // Copied out through the old palette before setAllColors builds a new one; colours used only
    // by the removed rows are dropped with the old palette.
    std::vector<ListCellColors> spare(static_cast<size_t>(m_colorCols)); // row 0 stays
    for (int c = 0; c < m_colorCols; ++c)
        spare[size_t(c)] = ColorAt(0, c);
    m_colorRows = 1;
    setAllColors(std::move(spare));
    // True just while endResetModel informs the views, and false again before a batch is resumed.
    m_clearing = true;
    endResetModel();
    m_clearing = false;
    if (depth > 0)
        resumeAppend(depth);
}

void ListModel::Reserve(int rows) {
    // Makes room and adds no rows; a number not above the present one does nothing. The colour
    // table needs one row more than the list.
    if (rows <= int(m_rows.size()))
        return;
    m_rows.reserve(size_t(rows));
    if (m_fullColors)
        m_full.reserve(size_t(rows + 1) * size_t(m_colorCols));
    else
        m_colors.reserve(size_t(rows + 1) * size_t(m_colorCols));
}

// The view leads into the row's block if that is wide, else into scratch, where the characters are
// widened. It is good until the store changes or scratch is used again.
QStringView ListModel::TextView(int row, int sub, QString& scratch) const {
    if (!ValidRow(row) || sub < 0)
        return {};
    return TextView(blockCell(m_rows[size_t(row)].cells, quint32(sub)), scratch);
}

QStringView ListModel::TextView(const ListCellChars& c, QString& scratch) {
    if (!c.narrow)
        return QStringView(static_cast<const char16_t*>(c.p), qsizetype(c.n));
    scratch.resize(qsizetype(c.n));
    putChars(c, false, scratch.data());
    return scratch;
}

// Gives the characters as stored, without widening them. The pointer leads into the block, so a
// change of the text, a compaction or a clear ends its use.
ListCellChars ListModel::Cell(int row, int sub) const {
    if (!ValidRow(row) || sub < 0)
        return {};
    return blockCell(m_rows[size_t(row)].cells, quint32(sub));
}

char16_t ListModel::WideChar(uchar b) {
    return kWideOf[b];
}

qsizetype ListModel::TextLength(int row, int sub) const {
    if (!ValidRow(row) || sub < 0)
        return 0;
    return qsizetype(blockCell(m_rows[size_t(row)].cells, quint32(sub)).n);
}

QString ListModel::Text(int row, int sub) const {
    QString t;
    TextInto(row, sub, t);
    return t.isEmpty() ? QString() : t; // an empty cell's text is null, as it always was
}

// Writes into the caller's string, so a loop over many cells can reuse one buffer. A bad row or
// column leaves it empty.
void ListModel::TextInto(int row, int sub, QString& out) const {
    const CellChars c = ValidRow(row) && sub >= 0 ? blockCell(m_rows[size_t(row)].cells, quint32(sub)) : CellChars{};
    out.resize(qsizetype(c.n));
    if (c.n)
        putChars(c, false, out.data());
}

// Tries the cheapest way first: overwriting a text of equal length, then growing or shrinking the
// newest block, and last writing the whole row anew. Column 0 is accepted even when the list has
// no columns.
bool ListModel::SetText(int row, int sub, const QString& text, bool notify) {
    if (!ValidRow(row) || sub < 0 || (sub > 0 && sub >= int(m_columns.size())))
        return false;
    ListRow& r = m_rows[size_t(row)];
    const quint32 count = r.cells ? blockCount(r.cells) : 0;
    // The cell already reads as empty, so nothing is stored and no change is signalled.
    if (quint32(sub) >= count && text.isEmpty())
        return true;
    const CellChars old = blockCell(r.cells, quint32(sub));
    // With the same number of characters no end moves. A narrow block takes the new text only if
    // each character has a byte; otherwise the ways below widen the row.
    if (quint32(sub) < count && old.n == quint32(text.size()) && (!old.narrow || fitsNarrow(text)))
        putChars(charsOf(text), old.narrow, const_cast<void*>(old.p));
    else if (!setAtTail(r.cells, sub, text))
        rewriteCells(r, sub, text);
    if (notify) {
        // For a row appended in a batch, index() announces the pending rows first, so a fill that
        // wants to stay quiet passes notify as false.
        const QModelIndex i = index(row, sub);
        emit dataChanged(i, i);
    }
    return true;
}

// ---- text store

quint32* ListModel::newBlock(quint32 cap, size_t chars, bool narrow) {
    // Cuts a block from the end of the last chunk and counts its words as live. The caller still
    // has to write the ends, the characters and the count in word 1, which starts at 0.
    const size_t words = wordsFor(cap, chars, narrow);
    // Just the last chunk is filled; when the block does not fit, the rest of that chunk stays
    // unused and a spare or new chunk follows.
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < words) {
        auto spare = std::find_if(m_spare.begin(), m_spare.end(), [&](const TextChunk& c) { return c.size >= words; });
        if (spare != m_spare.end()) {
            m_chunks.push_back(std::move(*spare));
            m_spare.erase(spare);
        } else {
            TextChunk c;
            // A row larger than the usual chunk gets a chunk of exactly its own size.
            c.size = std::max(kChunkWords, words);
            c.words.reset(new quint32[c.size]); // not cleared: every word is written before it is read
            m_chunks.push_back(std::move(c));
        }
    }
    TextChunk& tail = m_chunks.back();
    quint32* b = tail.words.get() + tail.used;
    tail.used += words;
    m_liveWords += words;
    b[0] = cap | (narrow ? kNarrow : 0);
    b[1] = 0;
    return b;
}

// Gives back the block of chars characters newBlock returned last, before another was taken.
void ListModel::dropNewestBlock(quint32* b, size_t chars) {
    // The count in the block is still 0 at this point, so the size cannot be read from the block
    // and is worked out from chars.
    const size_t words = wordsFor(blockCap(b), chars, blockNarrow(b));
    TextChunk& tail = m_chunks.back();
    Q_ASSERT(b + words == tail.words.get() + tail.used);
    tail.used -= words;
    m_liveWords -= words;
}

// Sets a cell in place when the block is the newest one in its chunk, has an end for the cell,
// can hold the text as it keeps its characters, and the chunk has room for them: the usual fill,
// cell after cell, of the last row added.
bool ListModel::setAtTail(quint32* b, int sub, QStringView text) {
    if (!b || quint32(sub) >= blockCap(b) || m_chunks.empty())
        return false;
    TextChunk& tail = m_chunks.back();
    size_t words = blockWords(b);
    // The block is the newest when it ends exactly where the used part of the last chunk ends. Any
    // other block has a neighbour behind it and cannot grow.
    if (b + words != tail.words.get() + tail.used)
        return false;
    const quint32 count = blockCount(b), chars = blockChars(b);
    bool narrow = blockNarrow(b);
    if (narrow && !fitsNarrow(text)) {
        // The row's characters widened where they are, from the last one back.
        const size_t wide = wordsFor(blockCap(b), chars, false);
        if (tail.size - tail.used < wide - words)
            return false;
        const uchar* from = static_cast<const uchar*>(blockText(b));
        char16_t* to = static_cast<char16_t*>(blockText(b));
        // Both pointers start at the same address, so the order matters: character i moves to
        // bytes 2i and 2i + 1, which covers narrow characters already read. Going forward, writing
        // character 1 would destroy characters 2 and 3.
        for (quint32 i = chars; i-- > 0;)
            to[i] = kWideOf[from[i]];
        b[0] &= ~kNarrow;
        // From here on the block is a complete wide one, and the counters must say so at once: the
        // room check below may still return false, and rewriteCells then reads the block as it
        // stands.
        tail.used += wide - words;
        m_liveWords += wide - words;
        words = wide;
        narrow = false;
    }
    quint32* ends = blockEnds(b);
    // A cell past those in use starts behind all characters and has no old length; for the others
    // the previous end gives the start.
    const quint32 start = quint32(sub) >= count ? chars : sub ? ends[sub - 1] : 0;
    const quint32 oldLen = quint32(sub) >= count ? 0 : ends[sub] - start;
    const quint32 len = quint32(text.size());
    // The size after the change. Replacing 2 characters by 5 in a row of 6 gives 9: a narrow block
    // grows from 2 to 3 words of text.
    const size_t newWords = wordsFor(blockCap(b), size_t(chars) - oldLen + len, narrow);
    if (newWords > words && tail.size - tail.used < newWords - words)
        return false;
    const size_t unit = narrow ? 1 : 2;
    char* t = static_cast<char*>(blockText(b));
    if (quint32(sub) >= count) {
        // Cells skipped on the way become empty by ending where the text ends. With 1 cell in use
        // and sub 3, cells 1 and 2 get such ends and the count becomes 4.
        for (quint32 c = count; c < quint32(sub); ++c)
            ends[c] = chars;
        b[1] = quint32(sub) + 1;
    } else {
        // The later cells are moved before the new text is written, which would otherwise run over
        // them when it is longer. The two ranges may overlap, hence memmove.
        std::memmove(t + (start + len) * unit, t + (start + oldLen) * unit, (chars - start - oldLen) * unit);
        for (quint32 c = quint32(sub) + 1; c < count; ++c)
            ends[c] = ends[c] - oldLen + len;
    }
    ends[sub] = start + len;
    putChars(charsOf(text), narrow, t + start * unit);
    tail.used = tail.used - words + newWords;
    m_liveWords = m_liveWords - words + newWords;
    return true;
}

// Writes the row's cells anew with cell sub set to text (sub < 0: none), a cell inserted empty
// at insertAt or the cell at eraseAt taken out; the old block is left to compaction.
void ListModel::rewriteCells(ListRow& r, int sub, QStringView text, int insertAt, int eraseAt) {
    const quint32* old = r.cells;
    std::vector<CellChars> cells;
    const quint32 count = old ? blockCount(old) : 0;
    // With sub of -1 the conversion wraps and the sum is 0, so the old count decides.
    cells.reserve(std::max<size_t>(count, size_t(sub) + 1) + 1);
    for (quint32 c = 0; c < count; ++c)
        cells.push_back(blockCell(old, c));
    if (sub >= 0) {
        if (size_t(sub) >= cells.size())
            cells.resize(size_t(sub) + 1);
        cells[size_t(sub)] = charsOf(text);
    }
    // An insert at or past the end would add an empty trailing cell, which is not stored anyway.
    if (insertAt >= 0 && size_t(insertAt) < cells.size())
        cells.insert(cells.begin() + insertAt, CellChars());
    if (eraseAt >= 0 && size_t(eraseAt) < cells.size())
        cells.erase(cells.begin() + eraseAt);
    while (!cells.empty() && cells.back().n == 0)
        cells.pop_back();

    size_t chars = 0;
    bool narrow = true;
    // The width is chosen afresh from the cells that remain, so a row goes back to one byte a
    // character when its last other character is gone.
    for (const CellChars& c : cells) {
        chars += c.n;
        narrow = narrow && fitsNarrow(c);
    }
    // Room for all present columns, so that the next cells can be set in place while the block is
    // the newest. InsertColumn has already added its column when it comes here.
    const quint32 cap =
        quint32(std::max({size_t(old ? blockCap(old) : 0), cells.size(), m_columns.size(), size_t(1)}));
    // The old block stays where it is until compaction: its cells are copied from there.
    quint32* b = newBlock(cap, chars, narrow);
    quint32* ends = blockEnds(b);
    char* out = static_cast<char*>(blockText(b));
    quint32 end = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        putChars(cells[c], narrow, out + size_t(end) * (narrow ? 1 : 2));
        end += cells[c].n;
        ends[c] = end;
    }
    b[1] = quint32(cells.size());
    dropBlock(r);
    // The new block must be in the row before compactTexts runs, as compaction copies only what
    // the rows point to.
    r.cells = b;
    compactTexts();
}

void ListModel::dropBlock(ListRow& r) {
    if (!r.cells)
        return;
    // Just the counters move from live to dead; the memory remains readable until a compaction or
    // a clear.
    const size_t words = blockWords(r.cells);
    m_liveWords -= words;
    m_deadWords += words;
    r.cells = nullptr;
}

// Copies the rows' blocks into fresh chunks once more than half of the store is no longer used.
void ListModel::compactTexts() {
    // Two conditions keep the copying rare: at least 4 * 16 K = 64 K dead words, which is 256 KB,
    // and no fewer dead words than live ones.
    if (m_deadWords < 4 * kChunkWords || m_deadWords < m_liveWords)
        return;
    std::vector<TextChunk> old;
    // With the old chunks set aside, newBlock starts new ones. The old memory lasts until the
    // method returns, so the blocks can be copied from it; after that, pointers taken from the
    // store earlier are invalid.
    old.swap(m_chunks);
    m_spare.clear();
    m_liveWords = m_deadWords = 0;
    for (ListRow& r : m_rows) {
        if (!r.cells)
            continue;
        const quint32* from = r.cells;
        const quint32 count = blockCount(from), chars = blockChars(from);
        const bool narrow = blockNarrow(from);
        // The capacity shrinks to the cells in use. A later text in a cell beyond them no longer
        // fits in place and goes through rewriteCells, which makes room for all columns again.
        quint32* b = newBlock(count, chars, narrow);
        b[1] = count;
        std::memcpy(blockEnds(b), blockEnds(from), count * sizeof(quint32));
        std::memcpy(blockText(b), blockText(from), chars * (narrow ? 1 : 2));
        r.cells = b;
    }
}

// The rows are gone: the chunks are kept, up to a limit, for the next fill.
void ListModel::releaseTexts() {
    size_t kept = 0;
    for (const TextChunk& c : m_spare)
        kept += c.size;
    for (TextChunk& c : m_chunks) {
        // Chunks already spare count towards the limit. The first chunk that would pass it ends
        // the keeping, and it and those after it are freed by the clear below.
        if (kept + c.size > kSpareWords)
            break;
        kept += c.size;
        // newBlock cuts from the used mark on, so a kept chunk has to start at 0 again.
        c.used = 0;
        m_spare.push_back(std::move(c));
    }
    m_chunks.clear();
    m_liveWords = m_deadWords = 0;
}

// The picture of a cell, -1 for none or for a cell that does not exist. Column 0 has its picture
// in the row itself.
int ListModel::SubIcon(int row, int sub) const {
    if (!ValidRow(row) || sub < 0)
        return -1;
    const ListRow& r = m_rows[size_t(row)];
    if (sub == 0)
        return r.icon;
    if (r.oneSub < 0) {
        const std::vector<int>& t = m_subIcons[size_t(~r.oneSub)];
        return sub < int(t.size()) ? t[size_t(sub)] : -1;
    }
    return sub == r.oneSub ? r.oneIcon : -1;
}

bool ListModel::SetSubIcon(int row, int sub, int image, bool notify) {
    if (!ValidRow(row) || sub < 0 || (sub > 0 && sub >= int(m_columns.size())))
        return false;
    ListRow& r = m_rows[size_t(row)];
    if (sub == 0) {
        r.icon = image;
    } else {
        // The row's own place serves when it is free or already belongs to this column, so most
        // lists with one picture a row need no side table.
        if (r.oneSub >= 0 && (r.oneIcon == -1 || r.oneSub == sub)) {
            r.oneSub = sub;
            r.oneIcon = image;
        } else {
            if (r.oneSub >= 0) {
                // A second picture moves the row to a side table. With picture 5 at column 2 and 7
                // now set at column 4, the table first holds -1, -1, 5 and gets places up to 4,
                // and 7 goes into the last. The row stays with its table even if pictures are
                // later set to -1.
                std::vector<int> t(size_t(std::max(r.oneSub, sub)) + 1, -1);
                t[size_t(r.oneSub)] = r.oneIcon;
                m_subIcons.push_back(std::move(t));
                r.oneSub = ~int(m_subIcons.size() - 1);
                r.oneIcon = -1;
            }
            std::vector<int>& t = m_subIcons[size_t(~r.oneSub)];
            if (sub >= int(t.size()))
                t.resize(size_t(sub) + 1, -1);
            t[size_t(sub)] = image;
        }
    }
    if (notify) {
        const QModelIndex i = index(row, sub);
        emit dataChanged(i, i);
    }
    return true;
}

void ListModel::SetSelectedBit(int row, bool on) {
    // The row is not checked, so the caller must pass one that exists. No change is signalled
    // either.
    ListRow& r = m_rows[size_t(row)];
    const bool was = (r.state & LVIS_SELECTED) != 0;
    // Setting a bit twice must not count twice, or m_selectedCount would drift from the rows.
    if (was == on)
        return;
    if (on) {
        r.state |= LVIS_SELECTED;
        ++m_selectedCount;
    } else {
        r.state &= ~LVIS_SELECTED;
        --m_selectedCount;
    }
}

// ---- colour table

bool ListModel::paletteIndex(ListCellColors c, quint16& index) {
    // Each half goes through quint32 first: a back of -1 extended with its sign would fill the
    // upper half too and hide the fore colour.
    const quint64 pair = (quint64(quint32(c.fore)) << 32) | quint32(c.back);
    // The two pairs used last are tried before the hash, which suits rows that alternate between
    // two colourings. A hit on the second moves it to the front.
    if (pair == m_lastPair[0]) {
        index = m_lastIndex[0];
        return true;
    }
    if (pair == m_lastPair[1]) {
        std::swap(m_lastPair[0], m_lastPair[1]);
        std::swap(m_lastIndex[0], m_lastIndex[1]);
        index = m_lastIndex[0];
        return true;
    }
    auto it = m_paletteIndex.constFind(pair);
    if (it == m_paletteIndex.constEnd()) {
        // Indexes are 16 bits, so the palette holds 65,536 pairs at most. The next new pair turns
        // the whole table into plain colours for good, until setAllColors builds a palette again.
        if (m_palette.size() > 0xFFFF) {
            // Has to come before the flag is set, because allColors returns m_full as soon as
            // m_fullColors is true.
            std::vector<ListCellColors> t = allColors();
            m_fullColors = true;
            m_full = std::move(t);
            std::vector<quint16>().swap(m_colors);
            std::vector<ListCellColors>().swap(m_palette);
            m_paletteIndex.clear();
            m_lastPair[0] = m_lastPair[1] = ~quint64(0);
            // False tells the caller that the pair was not stored and that the cell must now be
            // written to m_full.
            return false;
        }
        it = m_paletteIndex.insert(pair, quint16(m_palette.size()));
        m_palette.push_back(c);
    }
    m_lastPair[1] = m_lastPair[0];
    m_lastIndex[1] = m_lastIndex[0];
    m_lastPair[0] = pair;
    m_lastIndex[0] = index = it.value();
    return true;
}

void ListModel::setColor(size_t cell, ListCellColors c) {
    quint16 index;
    if (!m_fullColors && paletteIndex(c, index))
        m_colors[cell] = index;
    else
        m_full[cell] = c; // the palette may have been full just now
}

// Works in table coordinates, with lastCol included, and relies on the caller for the bounds. It
// changes one of the two colours and keeps the other; no change is signalled.
void ListModel::SetColorRange(int tableRow, int firstCol, int lastCol, bool fore, int color) {
    const size_t row = size_t(tableRow) * size_t(m_colorCols);
    // Cells of one pair take one new pair: looked up once.
    int from = -1;
    quint16 to = 0;
    for (size_t i = row + size_t(firstCol); i <= row + size_t(lastCol); ++i) {
        // Asked for each cell, as the palette can give way to the full table in the middle of the
        // range.
        if (m_fullColors) {
            (fore ? m_full[i].fore : m_full[i].back) = color;
            continue;
        }
        const quint16 was = m_colors[i];
        if (was == from) {
            m_colors[i] = to;
            continue;
        }
        // A copy, since paletteIndex may enlarge the palette or free it.
        ListCellColors c = m_palette[was];
        (fore ? c.fore : c.back) = color;
        quint16 index;
        if (paletteIndex(c, index)) {
            m_colors[i] = index;
            from = was;
            to = index;
        } else {
            m_full[i] = c; // the palette was full just now
        }
    }
}

std::vector<ListCellColors> ListModel::allColors() const {
    if (m_fullColors)
        return m_full;
    // Works on a copy, so the caller can rebuild the table from it while the members change.
    std::vector<ListCellColors> t(m_colors.size());
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = m_palette[m_colors[i]];
    return t;
}

// The table anew (m_colorRows x m_colorCols), with a fresh palette.
void ListModel::setAllColors(std::vector<ListCellColors> colors) {
    // Callers set m_colorRows and m_colorCols to the new shape themselves. Starting from an empty
    // palette also drops pairs that no cell uses any more.
    m_fullColors = false;
    std::vector<ListCellColors>().swap(m_full);
    m_palette.clear();
    m_paletteIndex.clear();
    m_lastPair[0] = m_lastPair[1] = ~quint64(0);
    m_colors.assign(colors.size(), 0);
    for (size_t i = 0; i < colors.size(); ++i) {
        quint16 index;
        if (!paletteIndex(colors[i], index)) {
            // More pairs than the palette can hold: paletteIndex has already switched to the full
            // table, whose half-converted content is replaced here by the colours passed in.
            m_full = std::move(colors);
            return;
        }
        m_colors[i] = index;
    }
}

void ListModel::insertColorRow(int tableRow, int back, int fore) {
    const size_t cols = size_t(m_colorCols), at = size_t(tableRow) * cols;
    // The row's cells get real colours, with -1 replaced by black text on white.
    const ListCellColors cell{fore == -1 ? kBlack : fore, back == -1 ? kWhite : back};
    // One block move of the rows after the new one.
    quint16 index;
    if (!m_fullColors && paletteIndex(cell, index))
        m_colors.insert(m_colors.begin() + ptrdiff_t(at), cols, index);
    else
        m_full.insert(m_full.begin() + ptrdiff_t(at), cols, cell);
    ++m_colorRows;
    // The base cell in column 0 is written again with the values as given, so a -1 stays there and
    // can be told from a chosen colour.
    setColor(at, ListCellColors{fore, back});
}

void ListModel::deleteColorRow(int tableRow) {
    const size_t cols = size_t(m_colorCols), at = size_t(tableRow) * cols;
    if (m_fullColors)
        m_full.erase(m_full.begin() + ptrdiff_t(at), m_full.begin() + ptrdiff_t(at + cols));
    else
        m_colors.erase(m_colors.begin() + ptrdiff_t(at), m_colors.begin() + ptrdiff_t(at + cols));
    --m_colorRows;
}

void ListModel::insertColorColumn(int tableCol) {
    const std::vector<ListCellColors> old = allColors();
    const int oldCols = m_colorCols, newCols = oldCols + 1;
    std::vector<ListCellColors> t(size_t(m_colorRows) * size_t(newCols));
    for (int r = 0; r < m_colorRows; ++r) {
        const ListCellColors* src = &old[size_t(r) * size_t(oldCols)];
        ListCellColors* dst = &t[size_t(r) * size_t(newCols)];
        // Splits each row at the new column: with 3 columns and tableCol 2, columns 0 and 1 stay
        // and column 2 moves to 3.
        std::copy(src, src + tableCol, dst);
        std::copy(src + tableCol, src + oldCols, dst + tableCol + 1);
        // Table row 0 belongs to no list row, so its new cell keeps the default value instead of
        // taking a base colour.
        if (r > 0) {
            const ListCellColors base = src[0];
            // The new cell takes the base colours of its row, with -1 resolved as insertColorRow
            // does it, so the column looks like the rest of a row that has no cell colours of its
            // own.
            dst[tableCol] = ListCellColors{base.fore == -1 ? kBlack : base.fore, base.back == -1 ? kWhite : base.back};
        }
    }
    m_colorCols = newCols;
    setAllColors(std::move(t));
}

void ListModel::deleteColorColumn(int tableCol) {
    const std::vector<ListCellColors> old = allColors();
    const int oldCols = m_colorCols, newCols = oldCols - 1;
    std::vector<ListCellColors> t(size_t(m_colorRows) * size_t(newCols));
    for (int r = 0; r < m_colorRows; ++r) {
        const ListCellColors* src = &old[size_t(r) * size_t(oldCols)];
        ListCellColors* dst = &t[size_t(r) * size_t(newCols)];
        std::copy(src, src + tableCol, dst);
        // Copies what lies right of the removed column one place to the left; m_colorCols must
        // then change before the table is set.
        std::copy(src + tableCol + 1, src + oldCols, dst + tableCol);
    }
    m_colorCols = newCols;
    setAllColors(std::move(t));
}
