#include "controls/cListViewWidgets.h"

#include "controls/cListView.h"
#include "controls/ListModel.h"
#include "controls/mImageLists.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
inline QColor colorRef(int c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
const QColor kGridColor(0xD4, 0xD0, 0xC8);
const QColor kInactiveSelection(0xE3, 0xE3, 0xE3);

// The cell's right and bottom grid lines. At a ratio such as 1.25 a logical pixel covers one device
// pixel or two, so a line of one logical pixel would come out one or two pixels wide: the line is
// the whole device pixels (one a ratio unit, at least one) just inside the device edge the cell's
// edge falls on, so every line has one width and lines lie as evenly as the rows.
void fillGridLines(QPainter* p, const QRect& rect) {
    const QTransform& t = p->deviceTransform();
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (whole || t.type() > QTransform::TxScale) {
        p->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), kGridColor);
        p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), kGridColor);
        return;
    }
    const qreal sx = t.m11(), sy = t.m22();
    if (sx <= 0 || sy <= 0)
        return;
    const qreal left = std::round(rect.left() * sx + t.dx()), right = std::round((rect.right() + 1) * sx + t.dx());
    const qreal top = std::round(rect.top() * sy + t.dy()), bottom = std::round((rect.bottom() + 1) * sy + t.dy());
    const qreal wx = std::max<qreal>(1, std::floor(sx)), wy = std::max<qreal>(1, std::floor(sy));
    // back to the painter's coordinates; edges on whole device pixels fill exactly those pixels
    auto logical = [&](qreal x0, qreal y0, qreal x1, qreal y1) {
        return QRectF(QPointF((x0 - t.dx()) / sx, (y0 - t.dy()) / sy), QPointF((x1 - t.dx()) / sx, (y1 - t.dy()) / sy));
    };
    const bool smooth = p->testRenderHint(QPainter::Antialiasing);
    if (smooth)
        p->setRenderHint(QPainter::Antialiasing, false);
    p->fillRect(logical(right - wx, top, right, bottom), kGridColor);
    p->fillRect(logical(left, bottom - wy, right, bottom), kGridColor);
    if (smooth)
        p->setRenderHint(QPainter::Antialiasing, true);
}
} // namespace

// ---------------------------------------------------------------- delegate

ListDelegate::ListDelegate(cListView* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}

int ListDelegate::RowHeight() const {
    if (!m_owner)
        return 17;
    int iconH = 16;
    if (auto* il = m_owner->m_images[LVSIL_SMALL].data())
        iconH = il->ImageSize().height();
    const int textH = m_owner->m_view ? m_owner->m_view->fontMetrics().height() : 14;
    return std::max(textH + 3, iconH + 1);
}

QSize ListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(0, m_owner ? m_owner->rowHeight() : 17);
}

void ListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!m_owner)
        return;
    const ListModel* m = m_owner->m_model.data();
    if (!m || !m->ValidRow(index.row()))
        return;
    PaintCell(painter, option.rect, index.row(), index.column(), m->IsSelected(index.row()),
              (option.state & QStyle::State_HasFocus) || (m_owner->m_view && m_owner->m_view->hasFocus()));
}

void ListDelegate::PaintCell(QPainter* p, const QRect& rect, int row, int col, bool selected, bool active) const {
    const ListModel* m = m_owner->m_model.data();
    const QWidget* view = m_owner->m_view.data();
    const ListRow& r = m->Row(row);
    const ListCellColors c = m->CellColors(row, col);
    const int exStyle = m_owner->m_exStyle;
    const QPalette& pal = view->palette();

    const bool highlight = selected && ((exStyle & LVS_EX_FULLROWSELECT) || col == 0) &&
                           (active || (m_owner->m_style & LVS_SHOWSELALWAYS));
    QColor back = c.back == -1 ? QColor(Qt::white) : colorRef(c.back);
    QColor fore = c.fore == -1 ? QColor(Qt::black) : colorRef(c.fore);
    if (highlight) {
        if (active) {
            back = pal.color(QPalette::Active, QPalette::Highlight);
            fore = pal.color(QPalette::Active, QPalette::HighlightedText);
        } else {
            back = kInactiveSelection;
        }
    }
    p->fillRect(rect, back);

    int x = rect.left() + 2;
    const mImageList::ImageList* il = m_owner->m_images[LVSIL_SMALL].data();
    const int iconW = il ? il->ImageSize().width() : 16;
    int image = -1;
    if (col == 0) {
        x += r.indent * iconW;
        if (exStyle & LVS_EX_CHECKBOXES) {
            const int stateImage = int((r.state & LVIS_STATEIMAGEMASK) >> 12);
            QStyleOptionButton box;
            box.rect = QRect(x, rect.top() + (rect.height() - 13) / 2, 13, 13);
            box.state = QStyle::State_Enabled | (stateImage == 2 ? QStyle::State_On : QStyle::State_Off);
            view->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, view);
            x += 16;
        }
        image = r.icon;
    } else if (exStyle & LVS_EX_SUBITEMIMAGES) {
        image = m->SubIcon(row, col);
    }
    if (il) {
        const QPixmap& pm = il->Pixmap(image);
        if (!pm.isNull())
            p->drawPixmap(x, rect.top() + (rect.height() - pm.height()) / 2, pm);
        if (col == 0 || !pm.isNull())
            x += iconW + 2;
    }

    QString& text = m_text;
    m->TextInto(row, col, text);
    // A cell shows one line: the lines of a text of several are read apart by a space.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch != u'\n' && ch != u'\r')
            continue;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        break;
    }
    if (!text.isEmpty()) {
        const QRect tr(x, rect.top(), rect.right() - x - 2, rect.height());
        if (tr.width() > 0) {
            if (p->pen().color() != fore) // a new pen allocates; most cells share a colour
                p->setPen(fore);
            DrawCellTextIn(p, view, tr, text, &back);
        }
    }

    if (exStyle & LVS_EX_GRIDLINES)
        fillGridLines(p, rect);
    if (row == m_owner->m_frameItem && col == m_owner->m_frameSubItem) {
        p->setPen(QPen(Qt::black, 1, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------- header

ListHeader::ListHeader(cListView* owner, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_owner(owner) {
    setStretchLastSection(false);
    setSectionsMovable(false);
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
}

void ListHeader::reset() {
    // Emptying the list leaves every head as it was: the height the header measured still holds, and
    // measuring each head again would cost every refill (a head's text or picture changed is told
    // by headerDataChanged, which measures again).
    const ListModel* m = m_owner ? m_owner->m_model.data() : nullptr;
    bool same = m && m == model() && m->ResettingRowsOnly();
    for (int c = 0; same && c < m->ColumnCount(); ++c)
        same = !m->Column(c)->showImage;
    if (!same) {
        QHeaderView::reset();
        return;
    }
    // QHeaderView::reset but for forgetting the height
    QAbstractItemView::reset(); // NOLINT(bugprone-parent-virtual-call)
    initializeSections();
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base leaves the painter clipped to nothing when it had no clip before; keep our state.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!m_owner)
        return;
    const ListModel* m = m_owner->m_model.data();
    const ListColumn* c = m ? m->Column(logicalIndex) : nullptr;
    const mImageList::ImageList* il = m_owner->m_images[LVSIL_SMALL].data();
    if (!c || !il || !c->showImage)
        return;
    const QPixmap& pm = il->Pixmap(c->image);
    if (pm.isNull() || !c->imageOnRight)
        return;
    const int y = rect.top() + (rect.height() - pm.height()) / 2;
    const int x = rect.right() - pm.width() - 4;
    if (x > rect.left())
        painter->drawPixmap(x, y, pm);
}

void ListHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // A picture on the left of the text goes through the style, which makes room for it.
    if (!m_owner)
        return;
    const ListModel* m = m_owner->m_model.data();
    const ListColumn* c = m ? m->Column(logicalIndex) : nullptr;
    const mImageList::ImageList* il = m_owner->m_images[LVSIL_SMALL].data();
    if (!c || !il || !c->showImage)
        return;
    if (!c->imageOnRight) {
        option->icon = il->Icon(c->image);
    } else if (!il->Pixmap(c->image).isNull()) {
        // Leave room for the picture drawn at the right of the text.
        const int room = sectionSize(logicalIndex) - il->ImageSize().width() - 12;
        option->text = fontMetrics().elidedText(option->text, Qt::ElideRight, std::max(0, room));
    }
}

// ---------------------------------------------------------------- selection model

ListSelectionModel::ListSelectionModel(cListView* owner, QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent), m_owner(owner) {}

void ListSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    if (m_raw || !m_owner) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    m_owner->viewSelect(selection, command);
}

void ListSelectionModel::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    if (m_raw || !m_owner) {
        QItemSelectionModel::setCurrentIndex(index, command);
        return;
    }
    m_owner->viewSetCurrent(index, command);
}

void ListSelectionModel::RawSelect(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    QScopedValueRollback<bool> guard(m_raw, true);
    QItemSelectionModel::select(selection, command);
}

void ListSelectionModel::RawSetCurrent(const QModelIndex& index) {
    QScopedValueRollback<bool> guard(m_raw, true);
    QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------- scroll bar

namespace {
// initStyleOption is the bar's own (protected) one.
struct BarOption : QScrollBar {
    static void init(const QScrollBar* bar, QStyleOptionSlider* opt) { (bar->*(&BarOption::initStyleOption))(opt); }
};
// Fewer spans than 96 are filled on the painting thread.
constexpr int kBand = 95;
} // namespace

void ScrollBarOption(const QScrollBar* bar, QStyleOptionSlider* opt) {
    BarOption::init(bar, opt);
}

ScrollBarBands::ScrollBarBands(QScrollBar* bar) : QObject(bar) {
    bar->installEventFilter(this);
}

bool ScrollBarBands::eventFilter(QObject* o, QEvent* e) {
    auto* bar = qobject_cast<QScrollBar*>(parent());
    if (o != bar)
        return false;
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hovered = true;
        break;
    case QEvent::HoverLeave:
        // the bar hit-tests the point it was left at: outside, no part is under the mouse
        m_hovered = bar->rect().contains(static_cast<QHoverEvent*>(e)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_pressed = true;
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
            m_pressed = false;
        break;
    case QEvent::Paint:
        return paint(bar, static_cast<QPaintEvent*>(e));
    default:
        break;
    }
    return false;
}

bool ScrollBarBands::paint(QScrollBar* bar, const QPaintEvent* e) {
    QStyle* style = bar->style();
    // the style itself, not a proxy, a subclass or a style sheet's
    if (m_hovered || m_pressed || qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0)
        return false;
    QStyleOptionSlider opt;
    ScrollBarOption(bar, &opt);
    const QRect area = e->rect() & bar->rect();
    // the groove's fill covers the bar: a band painted apart holds all that is under it
    if (area.height() <= kBand || opt.palette.button().color().alpha() != 255
        || style->styleHint(QStyle::SH_ScrollBar_Transient, &opt, bar))
        return false;
    QPainter p(bar);
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image || target->devicePixelRatio() != 1)
        return false;
    const QImage::Format format = static_cast<const QImage*>(target)->format();
    if (m_band.format() != format || m_band.width() != bar->width())
        m_band = QImage(bar->width(), kBand, format);
    // as the bar's paintEvent sets them with nothing under the mouse or pressed
    opt.activeSubControls = QStyle::SC_None;
    // The style paints the groove, then the slider over it, then the rest (the arrows): the first
    // two band by band on an image of the device's kind, copied over; the slider (its frame a line
    // beyond it) only in the bands it reaches.
    opt.subControls = QStyle::SC_All;
    const QRect slider =
        style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar).adjusted(-2, -2, 2, 2);
    QPainter band(&m_band); // the style leaves its state as it found it
    for (int y = area.top(); y <= area.bottom(); y += kBand) {
        const int lines = std::min(kBand, area.bottom() + 1 - y);
        opt.subControls = QStyle::SC_ScrollBarGroove;
        if (!slider.isValid() || (slider.top() < y + lines && slider.bottom() >= y))
            opt.subControls |= QStyle::SC_ScrollBarSlider;
        band.setTransform(QTransform::fromTranslate(0, -y));
        style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &band, bar);
        p.drawImage(QPoint(0, y), m_band, QRect(0, 0, m_band.width(), lines));
    }
    band.end();
    opt.subControls = QStyle::SC_All & ~(QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarSlider);
    style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, bar);
    ++m_banded;
    return true;
}

// ---------------------------------------------------------------- view

ListViewWidget::ListViewWidget(cListView* owner, QWidget* parent) : QTreeView(parent), m_owner(owner) {
    setHeader(new ListHeader(owner, this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setIndentation(0);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setDragEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    takeBackground();
    new ScrollBarBands(verticalScrollBar());
}

ListViewWidget::~ListViewWidget() {
    // The list forgets the view while it is still whole: the events of its children's destruction
    // reach the list's filter after this point.
    if (m_owner)
        m_owner->viewDestroyed();
}

bool ListViewWidget::event(QEvent* e) {
    if (e->type() == QEvent::FontChange && m_owner)
        m_owner->m_rowHeight = 0;
    if (e->type() == PasteCompEventType) {
        if (m_owner)
            emit m_owner->PasteComp();
        return true;
    }
    return QTreeView::event(e);
}

bool ListViewWidget::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::Polish)
        takeBackground();
    if (m_owner && e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        if (m_owner->viewToolTip(he->pos(), he->globalPos()))
            return true;
    }
    if (e->type() == PasteCompEventType) {
        if (m_owner)
            emit m_owner->PasteComp();
        return true;
    }
    return QTreeView::viewportEvent(e);
}

void ListViewWidget::mousePressEvent(QMouseEvent* e) {
    if (!m_owner || e->type() == QEvent::MouseButtonDblClick) {
        QTreeView::mousePressEvent(e);
        return;
    }
    QPointer<ListViewWidget> self(this);
    if (m_owner->viewMousePress(e) || !self || !m_owner)
        return;
    QTreeView::mousePressEvent(e);
    if (self && m_owner)
        m_owner->viewMousePressDone(e);
}

void ListViewWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!m_owner) {
        QTreeView::mouseMoveEvent(e);
        return;
    }
    QPointer<ListViewWidget> self(this);
    if (m_owner->viewMouseMove(e) || !self)
        return;
    QTreeView::mouseMoveEvent(e);
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_owner) {
        QTreeView::mouseReleaseEvent(e);
        return;
    }
    QPointer<ListViewWidget> self(this);
    if (m_owner->viewMouseRelease(e) || !self || !m_owner)
        return;
    QTreeView::mouseReleaseEvent(e);
    if (self && m_owner)
        m_owner->viewMouseReleaseDone(e);
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    QPointer<ListViewWidget> self(this);
    QTreeView::mouseDoubleClickEvent(e);
    if (self && m_owner)
        m_owner->viewDoubleClick(e);
}

void ListViewWidget::keyPressEvent(QKeyEvent* e) {
    if (!m_owner) {
        QTreeView::keyPressEvent(e);
        return;
    }
    m_owner->viewKeyPress(e);
}

void ListViewWidget::keyReleaseEvent(QKeyEvent* e) {
    if (m_owner)
        m_owner->viewKeyRelease(e);
    else
        QTreeView::keyReleaseEvent(e);
}

void ListViewWidget::focusInEvent(QFocusEvent* e) {
    QPointer<ListViewWidget> self(this);
    if (m_owner)
        m_owner->viewFocus(true);
    if (self)
        QTreeView::focusInEvent(e);
}

void ListViewWidget::focusOutEvent(QFocusEvent* e) {
    QPointer<ListViewWidget> self(this);
    if (m_owner)
        m_owner->viewFocus(false);
    if (self)
        QTreeView::focusOutEvent(e);
}

template <class F>
void ListViewWidget::forEachShownCell(F f) const {
    const QHeaderView* h = header();
    const int vw = viewport()->width();
    const int n = h->count();
    for (int v = 0; v < n; ++v) {
        const int logical = h->logicalIndex(v);
        if (h->isSectionHidden(logical))
            continue;
        const int w = h->sectionSize(logical);
        if (w <= 0)
            continue;
        const int x = h->sectionViewportPosition(logical);
        if (x >= vw)
            break;
        if (x + w <= 0)
            continue;
        f(logical, x, w);
    }
}

void ListViewWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const {
    if (!m_owner || !m_owner->m_delegate)
        return;
    const ListModel* m = m_owner->m_model.data();
    const int row = index.row();
    if (!m || !m->ValidRow(row))
        return;
    const bool active = hasFocus();
    const bool selected = m->IsSelected(row);
    int left = INT_MAX, right = INT_MIN;
    forEachShownCell([&](int logical, int x, int w) {
        const QRect cell(x, options.rect.y(), w, options.rect.height());
        m_owner->m_delegate->PaintCell(painter, cell, row, logical, selected, active);
        left = std::min(left, x);
        right = std::max(right, x + w);
    });
    if (active && left < right && currentIndex().row() == row) {
        QStyleOptionFocusRect fo;
        fo.rect = QRect(left, options.rect.y(), right - left, options.rect.height());
        fo.state = QStyle::State_KeyboardFocusChange;
        fo.backgroundColor = palette().color(QPalette::Highlight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, painter, this);
    }
}

QRect ListViewWidget::rowsArea() const {
    const QAbstractItemModel* m = model();
    if (!m_owner || !m_owner->m_delegate || !m || m != m_owner->m_model.data() || !uniformRowHeights()
        || verticalScrollMode() != QAbstractItemView::ScrollPerItem || alternatingRowColors())
        return {};
    // The tree paints the rows from the scroll bar's value down, each a row high.
    const qint64 n = m->rowCount(rootIndex()), first = verticalScrollBar()->value();
    if (first < 0 || first >= n)
        return {};
    const int height = rowHeight(m->index(int(first), 0, rootIndex()));
    const qint64 bottom = std::min<qint64>((n - first) * height, viewport()->height());
    int left = INT_MAX, right = INT_MIN;
    forEachShownCell([&](int, int x, int w) {
        left = std::min(left, x);
        right = std::max(right, x + w);
    });
    if (left >= right || bottom <= 0)
        return {};
    return QRect(left, 0, right - left, int(bottom));
}

// The viewport paints its own background when Qt would fill it with one opaque colour; otherwise
// (a style sheet, a see-through or patterned brush, no fill) Qt paints it as before.
bool ListViewWidget::ownsBackground() const {
    const QWidget* vp = viewport();
    const QBrush brush = vp->palette().brush(vp->backgroundRole());
    return vp->autoFillBackground() && !vp->testAttribute(Qt::WA_StyledBackground)
           && brush.style() == Qt::SolidPattern && brush.isOpaque();
}

void ListViewWidget::takeBackground() {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, ownsBackground());
}

void ListViewWidget::paintEvent(QPaintEvent* e) {
    // An opaque viewport's background is painted here, only where no row's cells go (every cell
    // fills its rectangle first), not under the whole list before the rows.
    QWidget* vp = viewport();
    if (vp->testAttribute(Qt::WA_OpaquePaintEvent) && !ownsBackground()) {
        // changed without an event (the fill switched off): Qt paints it from the next paint on
        takeBackground();
        vp->update();
    }
    if (vp->testAttribute(Qt::WA_OpaquePaintEvent)) {
        executeDelayedItemsLayout();
        const QRegion rest = e->region() - rowsArea();
        if (!rest.isEmpty()) {
            QPainter p(vp);
            const QBrush brush = vp->palette().brush(vp->backgroundRole());
            for (const QRect& r : rest)
                p.fillRect(r, brush);
        }
    }
    QTreeView::paintEvent(e);
}

void ListViewWidget::dataChanged(const QModelIndex&, const QModelIndex&, const QList<int>&) {
    // Cells are painted straight from the model; one repaint of what is shown is enough and
    // avoids the tree's per-row bookkeeping on every cell written during a fill.
    viewport()->update();
}
