// Column widths of cListView: the windows' widths converted to the current font, the columns that
// are widened to their widest cell after a fill, and the widths the user gives by the dividers.
#include "controls/cListView.h"

#include "controls/ListModel.h"
#include "controls/cListViewWidgets.h"
#include "controls/mImageLists.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QTimer>

#include <cmath>

namespace {

// The old system font (8-point MS Sans Serif at 96 dpi) averages 6 pixels a character over the
// designations and names the lists show; the windows' widths were chosen for it.
constexpr double kOldAverageCharWidth = 6.0;
// Letters, digits and points in the proportions of a designation followed by a name.
const char16_t kSample[] = u"АБВГ.301412.001 ГНАБ.436234.002 Плата управления";

} // namespace

double ColumnWidthScale(const QFont& font)
{
    static QHash<QString, double> cache;
    const QString key = font.key();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QString sample = QString::fromUtf16(kSample);
    const double average = QFontMetricsF(font).horizontalAdvance(sample) / double(sample.size());
    const double scale = std::max(1.0, average / kOldAverageCharWidth);
    cache.insert(key, scale);
    return scale;
}

namespace {
bool s_scaleToFont = false;
bool s_wholeHeads = false;
} // namespace

void ScaleListWidthsToFont(bool on) { s_scaleToFont = on; }
void ShowTextsWhole(bool on) { s_wholeHeads = on; }
bool TextsShownWhole() { return s_wholeHeads; }
bool ListWidthsScaledToFont() { return s_scaleToFont; }

double cListView::WidthScale() const
{
    return s_scaleToFont && m_view ? ColumnWidthScale(m_view->font()) : 1.0;
}

int cListView::columnWidth(int iColumn) const
{
    return int(std::lround(ColumnPixels(iColumn) / WidthScale()));
}

int cListView::ColumnPixels(int iColumn) const
{
    if (!m_view || iColumn < 0 || iColumn >= ColumnsCount())
        return 0;
    return m_view->header()->sectionSize(iColumn);
}

void cListView::columnWidth(int iColumn, int lValue)
{
    if (!m_view || !m_model || iColumn < 0 || iColumn >= ColumnsCount())
        return;
    if (lValue < 0) { // -1 fit the cells, -2 fit the cells and the head
        const QFontMetrics& fm = m_view->fontMetrics();
        int w = 0;
        const int n = m_model->RowCount();
        for (int r = 0; r < n; ++r)
            w = std::max(w, fm.horizontalAdvance(m_model->Text(r, iColumn)));
        if (lValue == -2)
            w = std::max(w, fm.horizontalAdvance(m_model->Column(iColumn)->text) + 8);
        setColumnPixels(iColumn, w + 8 + (iColumn == 0 && m_images[LVSIL_SMALL] ? m_images[LVSIL_SMALL]->ImageSize().width() + 2 : 0));
        return;
    }
    if (lValue == 0) {
        setColumnPixels(iColumn, 0);
        return;
    }
    const auto user = m_userWidths.find(columnKey(iColumn));
    if (user != m_userWidths.end()) {
        setColumnPixels(iColumn, user->second);
        return;
    }
    int px = int(std::lround(lValue * WidthScale()));
    if (s_wholeHeads)
        px = std::max(px, m_view->header()->sectionSizeHint(iColumn));
    setColumnPixels(iColumn, px);
}

void cListView::ColumnPixels(int iColumn, int lPixels)
{
    if (m_view && iColumn >= 0 && iColumn < ColumnsCount())
        setColumnPixels(iColumn, std::max(0, lPixels));
}

void cListView::setColumnPixels(int col, int px)
{
    const bool was = m_settingWidth;
    m_settingWidth = true;
    m_view->header()->resizeSection(col, px);
    m_settingWidth = was;
}

void cListView::widenToHead(int col)
{
    // A head renamed after its column was sized is read whole too.
    if (!s_wholeHeads || !m_view || ColumnPixels(col) <= 0 || m_userWidths.count(columnKey(col)))
        return;
    const int need = m_view->header()->sectionSizeHint(col);
    if (need > ColumnPixels(col))
        setColumnPixels(col, need);
}

QString cListView::columnKey(int col) const
{
    const ListColumn* c = m_model ? m_model->Column(col) : nullptr;
    const QString text = c ? c->text.trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("#") + QString::number(col) : text;
}

void cListView::headerResized(int col, int newSize)
{
    // Only a divider the user moves: the program's own widths come and go with the layouts.
    if (m_settingWidth || !m_headerByUser || newSize <= 0 || !m_model || col >= ColumnsCount())
        return;
    m_userWidths[columnKey(col)] = newSize;
}

QVariantMap cListView::UserColumnWidths() const
{
    QVariantMap out;
    for (const auto& [key, width] : m_userWidths)
        out.insert(key, width);
    return out;
}

void cListView::UserColumnWidths(const QVariantMap& widths)
{
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it) {
        const int w = it.value().toInt();
        if (w > 0)
            m_userWidths[it.key()] = w;
    }
    if (!m_view)
        return;
    for (int c = 0; c < ColumnsCount(); ++c) {
        const auto user = m_userWidths.find(columnKey(c));
        if (user != m_userWidths.end() && ColumnPixels(c) > 0)
            setColumnPixels(c, user->second);
    }
}

void cListView::FitColumnToText(int iColumn, bool on)
{
    if (on)
        m_fitColumns.insert(iColumn);
    else
        m_fitColumns.erase(iColumn);
    if (on && count() > 0)
        noteFill(0);
}

int cListView::cellNeed(int row, int col) const
{
    // As the cell painter lays the cell out: margins, indent, check box and picture, then the text.
    const ListRow& r = m_model->Row(row);
    const mImageList::ImageList* il = m_images[LVSIL_SMALL].data();
    const int iconW = il ? il->ImageSize().width() : 16;
    int w = 2 + 2 + 1;
    if (col == 0) {
        w += r.indent * iconW;
        if (m_exStyle & LVS_EX_CHECKBOXES)
            w += 16;
        if (il)
            w += iconW + 2;
    } else if (il && (m_exStyle & LVS_EX_SUBITEMIMAGES) && !il->Pixmap(m_model->SubIcon(row, col)).isNull()) {
        w += iconW + 2;
    }
    const QString& text = m_model->Text(row, col);
    if (!text.isEmpty())
        w += m_view->fontMetrics().horizontalAdvance(text);
    return w;
}

int cListView::NeededColumnWidth(int iColumn) const
{
    if (!m_view || !m_model || iColumn < 0 || iColumn >= ColumnsCount())
        return 0;
    int w = 0;
    const int n = m_model->RowCount();
    for (int r = 0; r < n; ++r)
        w = std::max(w, cellNeed(r, iColumn));
    return w;
}

void cListView::noteFill(int row)
{
    if (m_fitColumns.empty())
        return;
    m_fitFrom = m_fitFrom < 0 ? row : std::min(m_fitFrom, row);
    if (m_fitPending)
        return;
    m_fitPending = true;
    // After the fill: the window sets a row's texts and pictures after adding it.
    QTimer::singleShot(0, this, [this] { fitColumns(); });
}

void cListView::fitColumns()
{
    m_fitPending = false;
    const int from = m_fitFrom;
    m_fitFrom = -1;
    if (!m_view || !m_model || from < 0)
        return;
    const int n = m_model->RowCount();
    for (int c : m_fitColumns) {
        if (c >= ColumnsCount() || ColumnPixels(c) <= 0 || m_view->header()->isSectionHidden(c)
            || m_userWidths.count(columnKey(c)))
            continue;
        int w = 0;
        for (int r = from; r < n; ++r)
            w = std::max(w, cellNeed(r, c));
        if (w > ColumnPixels(c))
            setColumnPixels(c, w);
    }
}
