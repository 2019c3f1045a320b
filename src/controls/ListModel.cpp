#include "controls/ListModel.h"

#include "controls/mImageLists.h"

#include <QColor>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {
const QString kEmpty;

QColor fromColorRef(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent), m_colors(1) {}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_appendDepth > 0 ? m_shownRows : int(m_rows.size());
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
    if (m_appendDepth > 0 && row >= m_shownRows && row < int(m_rows.size()))
        const_cast<ListModel*>(this)->showAppended();
    return QAbstractTableModel::index(row, column, parent);
}

void ListModel::BeginAppend() {
    if (m_appendDepth++ == 0)
        m_shownRows = int(m_rows.size());
}

void ListModel::EndAppend() {
    if (m_appendDepth == 0)
        return;
    if (m_appendDepth == 1)
        showAppended();
    --m_appendDepth;
}

int ListModel::suspendAppend() {
    showAppended();
    return std::exchange(m_appendDepth, 0);
}

void ListModel::resumeAppend(int depth) {
    m_appendDepth = depth;
    m_shownRows = int(m_rows.size());
}

void ListModel::showAppended() {
    if (m_appendDepth == 0 || m_showing || m_shownRows >= int(m_rows.size()))
        return;
    m_showing = true;
    const int first = m_shownRows, last = int(m_rows.size()) - 1;
    beginInsertRows(QModelIndex(), first, last);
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
    m_small = images;
}

// ---- columns

int ListModel::InsertColumn(int index, const QString& text) {
    if (index < 0)
        return -1;
    index = std::min(index, int(m_columns.size()));
    const int depth = suspendAppend();
    beginInsertColumns(QModelIndex(), index, index);
    ListColumn c;
    c.text = text;
    m_columns.insert(m_columns.begin() + index, c);
    for (ListRow& r : m_rows) {
        if (int(r.text.size()) > index)
            r.text.insert(r.text.begin() + index, QString());
        if (int(r.subIcon.size()) > index)
            r.subIcon.insert(r.subIcon.begin() + index, -1);
    }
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
        if (int(r.text.size()) > index)
            r.text.erase(r.text.begin() + index);
        if (int(r.subIcon.size()) > index)
            r.subIcon.erase(r.subIcon.begin() + index);
    }
    deleteColorColumn(index + 1);
    endRemoveColumns();
    if (depth > 0)
        resumeAppend(depth);
    return true;
}

ListColumn* ListModel::Column(int index) {
    return index >= 0 && index < int(m_columns.size()) ? &m_columns[size_t(index)] : nullptr;
}

const ListColumn* ListModel::Column(int index) const {
    return index >= 0 && index < int(m_columns.size()) ? &m_columns[size_t(index)] : nullptr;
}

void ListModel::HeaderChanged(int first, int last) {
    emit headerDataChanged(Qt::Horizontal, first, last);
}

// ---- rows

int ListModel::InsertRow(int index, const QString& text, int icon, int indent, qint64 data, int back, int fore) {
    const int n = int(m_rows.size());
    if (index < 0 || index > n)
        index = n;
    const bool quiet = m_appendDepth > 0 && index == n;
    const int depth = quiet ? 0 : suspendAppend();
    if (!quiet)
        beginInsertRows(QModelIndex(), index, index);
    ListRow r;
    r.text.reserve(std::max<size_t>(1, m_columns.size())); // rows are mostly filled in every column
    r.text.push_back(text);
    r.icon = icon;
    r.indent = indent;
    r.data = data;
    m_rows.insert(m_rows.begin() + index, std::move(r));
    insertColorRow(index + 1, back, fore);
    if (!quiet) {
        endInsertRows();
        if (depth > 0)
            resumeAppend(depth);
    }
    return index;
}

bool ListModel::RemoveRow(int index) {
    if (!ValidRow(index))
        return false;
    const int depth = suspendAppend();
    beginRemoveRows(QModelIndex(), index, index);
    if (m_rows[size_t(index)].state & LVIS_SELECTED)
        --m_selectedCount;
    m_rows.erase(m_rows.begin() + index);
    deleteColorRow(index + 1);
    endRemoveRows();
    if (depth > 0)
        resumeAppend(depth);
    return true;
}

void ListModel::ClearRows() {
    const int depth = suspendAppend();
    beginResetModel();
    std::vector<ListRow>().swap(m_rows);
    m_selectedCount = 0;
    m_colors.resize(size_t(m_colorCols)); // row 0 stays
    m_colors.shrink_to_fit();
    m_colorRows = 1;
    endResetModel();
    if (depth > 0)
        resumeAppend(depth);
}

void ListModel::Reserve(int rows) {
    if (rows <= int(m_rows.size()))
        return;
    m_rows.reserve(size_t(rows));
    m_colors.reserve(size_t(rows + 1) * size_t(m_colorCols));
}

const QString& ListModel::Text(int row, int sub) const {
    if (!ValidRow(row) || sub < 0)
        return kEmpty;
    const ListRow& r = m_rows[size_t(row)];
    return sub < int(r.text.size()) ? r.text[size_t(sub)] : kEmpty;
}

bool ListModel::SetText(int row, int sub, const QString& text, bool notify) {
    if (!ValidRow(row) || sub < 0 || (sub > 0 && sub >= int(m_columns.size())))
        return false;
    ListRow& r = m_rows[size_t(row)];
    if (sub >= int(r.text.size())) {
        if (text.isEmpty())
            return true;
        r.text.resize(size_t(sub) + 1);
    }
    r.text[size_t(sub)] = text;
    if (notify) {
        const QModelIndex i = index(row, sub);
        emit dataChanged(i, i);
    }
    return true;
}

int ListModel::SubIcon(int row, int sub) const {
    if (!ValidRow(row) || sub < 0)
        return -1;
    const ListRow& r = m_rows[size_t(row)];
    if (sub == 0)
        return r.icon;
    return sub < int(r.subIcon.size()) ? r.subIcon[size_t(sub)] : -1;
}

bool ListModel::SetSubIcon(int row, int sub, int image, bool notify) {
    if (!ValidRow(row) || sub < 0 || (sub > 0 && sub >= int(m_columns.size())))
        return false;
    ListRow& r = m_rows[size_t(row)];
    if (sub == 0) {
        r.icon = image;
    } else {
        if (sub >= int(r.subIcon.size()))
            r.subIcon.resize(size_t(sub) + 1, -1);
        r.subIcon[size_t(sub)] = image;
    }
    if (notify) {
        const QModelIndex i = index(row, sub);
        emit dataChanged(i, i);
    }
    return true;
}

void ListModel::RowChanged(int row) {
    if (!ValidRow(row) || m_columns.empty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void ListModel::SetSelectedBit(int row, bool on) {
    ListRow& r = m_rows[size_t(row)];
    const bool was = (r.state & LVIS_SELECTED) != 0;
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

void ListModel::insertColorRow(int tableRow, int back, int fore) {
    const size_t cols = size_t(m_colorCols);
    ListCellColors cell{fore == -1 ? kBlack : fore, back == -1 ? kWhite : back};
    // One block move of the rows after the new one.
    m_colors.insert(m_colors.begin() + ptrdiff_t(size_t(tableRow) * cols), cols, cell);
    m_colors[size_t(tableRow) * cols] = ListCellColors{fore, back};
    ++m_colorRows;
}

void ListModel::deleteColorRow(int tableRow) {
    const size_t cols = size_t(m_colorCols);
    auto first = m_colors.begin() + ptrdiff_t(size_t(tableRow) * cols);
    m_colors.erase(first, first + ptrdiff_t(cols));
    --m_colorRows;
}

void ListModel::insertColorColumn(int tableCol) {
    const int oldCols = m_colorCols, newCols = oldCols + 1;
    std::vector<ListCellColors> t(size_t(m_colorRows) * size_t(newCols));
    for (int r = 0; r < m_colorRows; ++r) {
        const ListCellColors* src = &m_colors[size_t(r) * size_t(oldCols)];
        ListCellColors* dst = &t[size_t(r) * size_t(newCols)];
        std::copy(src, src + tableCol, dst);
        std::copy(src + tableCol, src + oldCols, dst + tableCol + 1);
        if (r > 0) {
            const ListCellColors base = src[0];
            dst[tableCol] = ListCellColors{base.fore == -1 ? kBlack : base.fore, base.back == -1 ? kWhite : base.back};
        }
    }
    m_colors.swap(t);
    m_colorCols = newCols;
}

void ListModel::deleteColorColumn(int tableCol) {
    const int oldCols = m_colorCols, newCols = oldCols - 1;
    std::vector<ListCellColors> t(size_t(m_colorRows) * size_t(newCols));
    for (int r = 0; r < m_colorRows; ++r) {
        const ListCellColors* src = &m_colors[size_t(r) * size_t(oldCols)];
        ListCellColors* dst = &t[size_t(r) * size_t(newCols)];
        std::copy(src, src + tableCol, dst);
        std::copy(src + tableCol + 1, src + oldCols, dst + tableCol);
    }
    m_colors.swap(t);
    m_colorCols = newCols;
}
