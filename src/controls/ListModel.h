#pragma once
// The data behind a cListView: the rows' texts per column, item data, pictures, item states and
// the colour table (one text and back colour per cell, base colours per row).
//
// A row's texts are one packed block in the list's own store (large chunks shared by many rows),
// one byte per character when the row is all ASCII and Russian letters: a long fill makes no
// allocation per cell, and a QString is made only when a cell is read as one.

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringView>

#include "controls/ListItemState.h"
#include "controls/mImageLists.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

struct ListCellColors {
    int fore = 0; // COLORREF; -1 only in the base column: the default
    int back = 0;
};

// A cell's characters as the list keeps them: one byte each (ListModel::WideChar gives the
// character of a byte) or UTF-16.
struct ListCellChars {
    const void* p = nullptr;
    quint32 n = 0;
    bool narrow = false;
};

struct ListRow {
    quint32* cells = nullptr; // the row's block in the list's text store; null: no text
    qint64 data = 0;           // item data (record ID or a negative row mark)
    int icon = -1;             // picture of the item, -1 none
    int indent = 0;            // in picture widths
    quint32 state = 0;         // LVIS_ bits (focus is kept by the view)
    // Pictures of sub-items, by position as the columns move them: most rows have one at most,
    // kept here (oneIcon -1: none); once a second sub-item has one, a table of the list's (by
    // position, -1 none) numbered ~oneSub. A row frees nothing of its own.
    int oneIcon = -1;
    int oneSub = 0;
};

struct ListColumn {
    QString text;
    int image = 0;         // header item's picture index
    bool showImage = false;
    bool imageOnRight = false;
};

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetSmallImages(mImageList::ImageList* images);

    // ---- columns (the colour table follows)
    int InsertColumn(int index, const QString& text); // returns the index used
    bool RemoveColumn(int index);
    int ColumnCount() const { return int(m_columns.size()); }
    ListColumn* Column(int index);
    const ListColumn* Column(int index) const;
    void HeaderChanged(int first, int last);

    // ---- rows (the colour table follows)
    int InsertRow(int index, const QString& text, int icon, int indent, qint64 data, int back, int fore);
    // The same with the texts of the row's first cells (a long fill writes each row once).
    int InsertRow(int index, std::span<const QStringView> texts, int icon, int indent, qint64 data, int back, int fore);
    // The same with the texts in UTF-8, kept as QString::fromUtf8 reads them, without making one.
    // foreCells: the sub-items (bit s: sub-item s) whose text colour is cellFore.
    int InsertRowUtf8(int index, std::span<const QByteArrayView> texts, int icon, int indent, qint64 data, int back,
                      int fore, quint32 foreCells = 0, int cellFore = 0);
    bool RemoveRow(int index);
    void ClearRows();
    // Whether the reset under way is ClearRows's: the rows go, the columns and their heads stay.
    bool ResettingRowsOnly() const { return m_clearing; }
    void Reserve(int rows);
    int RowCount() const { return int(m_rows.size()); }
    bool ValidRow(int row) const { return row >= 0 && row < int(m_rows.size()); }
    const ListRow& Row(int row) const { return m_rows[size_t(row)]; }
    ListRow& RowRef(int row) { return m_rows[size_t(row)]; }

    // Rows added at the end between BeginAppend and EndAppend reach the views as one insertion at
    // EndAppend (a long fill is not laid out row by row); the pairs nest. Any other change of the
    // rows, or an index asked for such a row, hands the views the rows so far first.
    void BeginAppend();
    void EndAppend();
    // Whether the views know of the row yet (an appended row waiting for EndAppend is not shown).
    bool RowShown(int row) const { return m_appendDepth == 0 || row < m_shownRows; }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

    QString Text(int row, int sub) const; // empty outside the rows
    // The same written into out, in its own buffer when it has one (a painter reads cell after cell).
    void TextInto(int row, int sub, QString& out) const;
    // The cell's characters without a new string: in the list's store or, when the list keeps them
    // in another form, in scratch; valid until the list's texts or rows or scratch change.
    QStringView TextView(int row, int sub, QString& scratch) const;
    // The same of a cell's characters as Cell gave them.
    static QStringView TextView(const ListCellChars& c, QString& scratch);
    qsizetype TextLength(int row, int sub) const;
    // The cell's characters where the list keeps them; valid until the list's texts or rows change.
    ListCellChars Cell(int row, int sub) const;
    static char16_t WideChar(uchar b);
    bool SetText(int row, int sub, const QString& text, bool notify = true);
    int SubIcon(int row, int sub) const;
    bool SetSubIcon(int row, int sub, int image, bool notify = true);

    // ---- selection bits (kept here so that painting and counting need no selection model)
    bool IsSelected(int row) const { return (m_rows[size_t(row)].state & LVIS_SELECTED) != 0; }
    void SetSelectedBit(int row, bool on);
    int SelectedCount() const { return m_selectedCount; }

    // ---- colour table: column 0 base colours, column s + 1 sub-item s; row 0 spare, row i + 1 item i
    int ColorColumns() const { return m_colorCols; }
    int ColorRows() const { return m_colorRows; }
    ListCellColors ColorAt(int tableRow, int tableCol) const {
        const size_t i = size_t(tableRow) * size_t(m_colorCols) + size_t(tableCol);
        return m_fullColors ? m_full[i] : m_palette[m_colors[i]];
    }
    void SetColorAt(int tableRow, int tableCol, ListCellColors c) {
        setColor(size_t(tableRow) * size_t(m_colorCols) + size_t(tableCol), c);
    }
    // The text (Fore) or back colour of the cells FirstCol to LastCol of a table row.
    void SetColorRange(int tableRow, int firstCol, int lastCol, bool fore, int color);
    // Colours a cell is painted in; black on white when the table has no entry for it.
    ListCellColors CellColors(int row, int sub) const {
        const int r = row + 1, c = sub + 1;
        if (r < m_colorRows && c < m_colorCols)
            return ColorAt(r, c);
        return ListCellColors{kBlack, kWhite};
    }

private:
    bool paletteIndex(ListCellColors c, quint16& index);
    void setColor(size_t cell, ListCellColors c);
    std::vector<ListCellColors> allColors() const;
    void setAllColors(std::vector<ListCellColors> colors);
    void insertColorRow(int tableRow, int back, int fore);
    void deleteColorRow(int tableRow);
    void insertColorColumn(int tableCol);
    void deleteColorColumn(int tableCol);

    void showAppended();
    int suspendAppend(); // shows the appended rows; returns the depth to resume
    void resumeAppend(int depth);

    // ---- text store: a row's block is [capacity, count, end of each cell..., UTF-16 characters]
    struct TextChunk {
        std::unique_ptr<quint32[]> words;
        size_t size = 0;
        size_t used = 0;
    };
    template <class Pack>
    int placeRow(int index, Pack pack, int icon, int indent, qint64 data, int back, int fore, quint32 foreCells = 0,
                 int cellFore = 0);
    quint32 rowCap() const;
    quint32* packRow(std::span<const QStringView> texts);
    quint32* packRowUtf8(std::span<const QByteArrayView> texts);
    quint32* newBlock(quint32 cap, size_t chars, bool narrow);
    void dropNewestBlock(quint32* block, size_t chars);
    bool setAtTail(quint32* block, int sub, QStringView text);
    void rewriteCells(ListRow& r, int sub, QStringView text, int insertAt = -1, int eraseAt = -1);
    void dropBlock(ListRow& r);
    void compactTexts();
    void releaseTexts();

    std::vector<ListRow> m_rows;
    std::vector<std::vector<int>> m_subIcons; // the rows' tables of sub-item pictures (ListRow::oneSub)
    std::vector<TextChunk> m_chunks; // the last one takes new blocks
    std::vector<TextChunk> m_spare;  // emptied chunks kept for the next fill
    size_t m_liveWords = 0;
    size_t m_deadWords = 0; // in blocks no row uses any more
    int m_appendDepth = 0;
    int m_shownRows = 0; // while appending: the rows the views know of
    bool m_showing = false;
    bool m_clearing = false;
    std::vector<ListColumn> m_columns;
    // The colour table, m_colorRows x m_colorCols, row-major: indexes into a palette of the pairs in
    // use (few in any list); a list with more pairs than an index counts keeps the pairs themselves.
    std::vector<quint16> m_colors;
    std::vector<ListCellColors> m_palette;
    QHash<quint64, quint16> m_paletteIndex;
    // the last two pairs looked up (a fill alternates between a row's colours and its edit colours)
    quint64 m_lastPair[2] = {~quint64(0), ~quint64(0)};
    quint16 m_lastIndex[2] = {0, 0};
    bool m_fullColors = false;
    std::vector<ListCellColors> m_full; // the table itself once the palette is full
    int m_colorRows = 1;
    int m_colorCols = 1;
    int m_selectedCount = 0;
    QPointer<mImageList::ImageList> m_small;
};
