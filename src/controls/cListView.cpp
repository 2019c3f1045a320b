/*
 * Drives a report-style list through a QObject that is not itself a widget: Create builds a
 * container holding the model, view, selection model and delegate, and Destroy takes them down,
 * after which Create may be called again. Item calls write to the ListModel first and then see to
 * measuring and repainting. Selection lives in the model's row bits and is mirrored into the Qt
 * selection model, while the focused row is that selection model's current index. Changes of
 * selection and focus pass through changeItemState, which lets a slot refuse them. Slots may
 * remove rows or destroy the list, so several methods look at the object, model and row again
 * after an emit.
 */
#include "controls/cListView.h"

#include "controls/ListModel.h"
#include "controls/cListViewWidgets.h"
#include "controls/mImageLists.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTimer>
#include <stdexcept>

namespace {

// The colour calls report a bad index by this exception, while the item calls quietly return a
// neutral value.
[[noreturn]] void subscriptOutOfRange() {
    throw std::out_of_range(osl::RuntimeErrorText(9).toStdString());
}

} // namespace

// Accepts the list's view or a direct child of it, such as the viewport; anything else gives
// false. The event is delivered before the call returns, so it can live on the stack. True means
// that it was sent to a list, not that the list acted on it.
bool SendPasteComp(QWidget* listWindow) {
    QWidget* w = listWindow;
    if (w && !qobject_cast<ListViewWidget*>(w) && w->parentWidget() &&
        qobject_cast<ListViewWidget*>(w->parentWidget()))
        w = w->parentWidget(); // the viewport
    auto* view = qobject_cast<ListViewWidget*>(w);
    if (!view)
        return false;
    QEvent ev(PasteCompEventType);
    QCoreApplication::sendEvent(view, &ev);
    return true;
}

// The search starts at w itself and climbs, so the view, its viewport, its header and an open
// label editor all lead to the same list. The container does not, since it lies above the view.
cListView* ListViewOfWidget(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* view = qobject_cast<ListViewWidget*>(w))
            return view->Owner();
    return nullptr;
}

// ================================================================ construction

cListView::cListView(QObject* parent) : QObject(parent) {}

// The container is a child of the window passed to Create, not of this object, so it would stay on
// the window if it were not taken down here.
cListView::~cListView() {
    Destroy();
}

QTreeView* cListView::Create(QWidget* hParent, int dwStyle, int nLeft, int nTop, int nWidth, int nHeight,
                             int nHeaderTop, int nHeaderBot, bool bInitImageList, int Border) {
    Q_UNUSED(bInitImageList); // the header shows the small image list once the window sets one
    Destroy();
    m_container = new QWidget(hParent);
    m_container->setGeometry(nLeft, nTop, nWidth, nHeight);
    // Model and view are children of the container and go when it is deleted.
    m_model = new ListModel(m_container);
    auto* view = new ListViewWidget(this, m_container);
    m_view = view;
    view->setModel(m_model);
    // setModel has just made a default selection model, and setSelectionModel does not delete the
    // one it replaces. The old one is fetched before the exchange and deleted after it, when the
    // view no longer uses it.
    QItemSelectionModel* old = view->selectionModel();
    m_selection = new ListSelectionModel(this, m_model, view);
    view->setSelectionModel(m_selection);
    delete old;
    m_delegate = new ListDelegate(this, view);
    view->setItemDelegate(m_delegate);
    view->setGeometry(0, 0, nWidth, nHeight);
    view->setFrameShape((Border & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
    view->setFrameShadow(QFrame::Sunken);
    // Heights of the strips that Move leaves free above and below the view.
    m_offsetTop = nHeaderTop;
    m_botZone = nHeaderBot;
    m_style = dwStyle | LVS_REPORT;
    m_exStyle = 0;
    m_trackItem = 0;
    m_trackSubItem = 0;
    m_trackEditable = false;

    connect(view->header(), &QHeaderView::sectionClicked, this, [this](int logical) { emit ColumnClick(logical); });
    connect(view->header(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) { headerResized(logical, newSize); });
    m_headerViewport = view->header()->viewport();
    // Lets eventFilter see mouse presses on the header, by which it notes that a divider is being
    // moved by the user.
    m_headerViewport->installEventFilter(this);
    connect(view->horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int a) { viewScrollAction(true, a); });
    connect(view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int a) { viewScrollAction(false, a); });
    connect(view->horizontalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this]() { viewSliderReleased(true); });
    connect(view->verticalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this]() { viewSliderReleased(false); });

    // The timer belongs to this object and not to the container, so it is made once and serves
    // each later Create. When it runs out, Hover is emitted only if the mouse is still over the
    // rows.
    if (!m_hoverTimer) {
        m_hoverTimer = new QTimer(this);
        m_hoverTimer->setSingleShot(true);
        connect(m_hoverTimer, &QTimer::timeout, this, [this]() {
            if (m_view && m_view->viewport()->underMouse())
                emit Hover();
        });
    }
    // Needs m_view and both style words, so it comes after they are set. Create replaces the style
    // words, which means that styles changed earlier do not carry over.
    applyStyles();
    view->show();
    m_container->show();
    return view;
}

// Does nothing on a list that was never created. The order matters: links back to this object are
// cut first, because the widgets may live on until the event loop deletes them.
void cListView::Destroy() {
    if (m_hoverTimer)
        m_hoverTimer->stop();
    // Hiding the container takes the focus from an open editor. With the filter gone and the
    // pointer cleared, that loss of focus cannot end the edit and emit LabelEndEdit in the middle
    // of the teardown.
    if (m_labelEditor) {
        m_labelEditor->removeEventFilter(this);
        m_labelEditor = nullptr;
    }
    if (m_view) {
        m_view->Detach();
        if (m_selection)
            m_selection->m_owner = nullptr;
    }
    m_selection = nullptr;
    m_delegate = nullptr;
    if (m_container) {
        // The member is cleared before hide(), so code that runs because of the hiding already
        // finds no container.
        QWidget* c = m_container;
        m_container = nullptr;
        c->hide();
        // A handler may destroy the list from inside one of its events; let that event finish.
        if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == c->thread())
            c->deleteLater();
        else
            delete c;
    }
    m_view = nullptr;
    m_headerViewport = nullptr;
    m_model = nullptr;
}

// Forgets only the view and its header; m_model is left alone, so calls that need just the model
// go on working.
void cListView::viewDestroyed() {
    if (m_headerViewport)
        m_headerViewport->removeEventFilter(this);
    m_headerViewport = nullptr;
    m_view = nullptr;
}

QTreeView* cListView::hWnd() const {
    return m_view.data();
}

QWidget* cListView::Viewport() const {
    return m_view ? m_view->viewport() : nullptr;
}

QWidget* cListView::hWnd_Parent() const {
    return m_container.data();
}

QHeaderView* cListView::HeaderhWnd() const {
    return m_view ? m_view->header() : nullptr;
}

// isHidden looks at the container's own flag, so a list on a window that is not yet shown already
// counts as visible.
bool cListView::Visible() const {
    return m_container && !m_container->isHidden();
}

void cListView::Visible(bool v) {
    if (m_container)
        m_container->setVisible(v);
}

void cListView::SetFocus() {
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

// A width or height of 0 keeps the present one. With a height of 200, a top strip of 20 and a
// bottom strip of 30, the view is placed at y 20 and is 150 high; strips larger than the list
// leave it 0 high.
void cListView::Move(int nLeft, int nTop, int nWidth, int nHeight) {
    if (!m_container || !m_view)
        return;
    if (nWidth == 0)
        nWidth = m_container->width();
    if (nHeight == 0)
        nHeight = m_container->height();
    m_container->setGeometry(nLeft, nTop, nWidth, nHeight);
    m_view->setGeometry(0, m_offsetTop, nWidth, std::max(0, nHeight - m_offsetTop - m_botZone));
}

// ================================================================ styles

void cListView::changeStyle(bool extended, int add, int remove) {
    int& s = extended ? m_exStyle : m_style;
    // Bits are removed before others are added, so a bit named in both ends up set. For example, 5
    // with 4 removed and 2 added gives 3.
    s = (s & ~remove) | add;
    applyStyles();
}

// Sets up the view from the two style words alone, so it can be called again after any change to
// them.
void cListView::applyStyles() {
    if (!m_view)
        return;
    m_view->setSelectionMode((m_style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
    m_view->setHeaderHidden((m_style & LVS_NOCOLUMNHEADER) != 0);
    const Qt::ScrollBarPolicy policy = (m_style & LVS_NOSCROLL) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    m_view->setVerticalScrollBarPolicy(policy);
    m_view->setHorizontalScrollBarPolicy(policy);
    m_view->header()->setSectionsMovable((m_exStyle & LVS_EX_HEADERDRAGDROP) != 0);
    m_view->header()->setSectionsClickable(true);
    m_view->viewport()->update();
}

// ================================================================ items and columns

ListModel* cListView::Model() const {
    return m_model.data();
}

void cListView::BeginAppend() {
    if (m_model)
        m_model->BeginAppend();
}

void cListView::EndAppend() {
    if (m_model)
        m_model->EndAppend();
}

void cListView::CountSet(int flag, int inValue) {
    Q_UNUSED(flag);
    if (m_model)
        m_model->Reserve(inValue);
}


int cListView::AddItem(const QString& sText, int lIndex, int iIcon, int iIndent, qint64 lItemData, int nBackColor,
                       int nForeColor) {
    // The view points into sText, which outlives the call, so the text is not copied to build the
    // span of one.
    const QStringView text(sText);
    return AddItem(std::span<const QStringView>(&text, 1), lIndex, iIcon, iIndent, lItemData, nBackColor, nForeColor);
}

int cListView::AddItem(std::span<const QStringView> Texts, int lIndex, int iIcon, int iIndent, qint64 lItemData,
                       int nBackColor, int nForeColor) {
    if (!m_model)
        return -1;
    return itemAdded(m_model->InsertRow(lIndex, Texts, iIcon, iIndent, lItemData, nBackColor, nForeColor));
}

// Each bit of foreCells stands for one cell. With 4 colour columns, one of which is the row's own,
// bits 0 to 2 are allowed and a value of 8 throws. The check comes before the insertion, so a bad
// mask leaves no row behind. It is skipped from 32 cells on, where each bit has a column and a
// shift by 32 would be undefined.
int cListView::AddItemUtf8(std::span<const QByteArrayView> Texts, int lIndex, int iIcon, int iIndent, qint64 lItemData,
                           int nBackColor, int nForeColor, quint32 foreCells, int cellFore) {
    if (!m_model)
        return -1;
    if (const int subs = m_model->ColorColumns() - 1; subs < 32 && (foreCells >> std::max(0, subs)) != 0)
        subscriptOutOfRange(); // a cell past the columns, as SubItemForeColor would find it
    return itemAdded(m_model->InsertRowUtf8(lIndex, Texts, iIcon, iIndent, lItemData, nBackColor, nForeColor,
                                            foreCells, cellFore));
}

int cListView::itemAdded(int row) {
    // A row put in at or above the framed one pushes the frame down with its row: a frame on 5
    // moves to 6 when row 3 is inserted and stays when row 7 is.
    if (m_frameItem >= row)
        ++m_frameItem;
    if (row >= 0) {
        rowMeasuresMoved(row, true);
        noteFill(row);
        // Emitted last, because a slot may destroy the list; after it only the local row is used.
        emit ItemInsert(row);
    }
    return row;
}

int cListView::AddColumn(int Index, const QString& sText, int lWidth) {
    if (!m_model || !m_view)
        return -1;
    const int col = m_model->InsertColumn(Index, sText);
    if (col < 0)
        return -1;
    // A column inserted before others shifts their numbers, so what was measured under the old
    // numbers is dropped.
    m_measured.clear();
    columnWidth(col, std::max(0, lWidth));
    Refresh();
    return col;
}

bool cListView::RemoveItem(int lIndex) {
    if (!m_model || !m_model->ValidRow(lIndex))
        return false;
    QPointer<cListView> self(this);
    // Sent while the row still exists, so that a slot can read its texts and data. The slot may
    // also remove rows or destroy the list, hence the second check of everything.
    emit DeleteItem(lIndex);
    if (!self || !m_model || !m_model->ValidRow(lIndex))
        return false;
    // An edit on this row is cancelled before the row goes, because endLabelEdit reports only on a
    // row that is still valid.
    if (m_labelEditor && m_labelItem == lIndex)
        endLabelEdit(true);
    if (!m_model->RemoveRow(lIndex))
        return false;
    rowMeasuresMoved(lIndex, false);
    // The frame follows its row: on 5 it moves to 4 when row 3 goes, and it is dropped when row 5
    // itself goes.
    if (m_frameItem == lIndex)
        m_frameItem = -1;
    else if (m_frameItem > lIndex)
        --m_frameItem;
    return true;
}

bool cListView::RemoveColumn(int lIndex) {
    if (!m_model)
        return false;
    m_measured.clear();
    return m_model->RemoveColumn(lIndex);
}

// DeleteAllItems goes out first, then DeleteItem for the rows from last to first, and only then
// are the rows cleared, so slots can still read them. A slot that destroys the list ends the work
// at once.
void cListView::Clear() {
    if (!m_model)
        return;
    QPointer<cListView> self(this);
    emit DeleteAllItems();
    if (!self || !m_model)
        return;
    // Spares a long list the loop over its rows when nobody listens.
    if (isSignalConnected(QMetaMethod::fromSignal(&cListView::DeleteItem))) {
        for (int i = m_model->RowCount() - 1; i >= 0; --i) {
            emit DeleteItem(i);
            if (!self || !m_model)
                return;
        }
    }
    endLabelEdit(true);
    m_model->ClearRows();
    m_measured.clear();
    m_fitFrom = -1;
    m_pendingFocus = -1;
    m_frameItem = -1;
}

int cListView::count() const {
    return m_model ? m_model->RowCount() : 0;
}

int cListView::ColumnsCount() const {
    return m_model ? m_model->ColumnCount() : 0;
}

// ================================================================ item record

QString cListView::ItemCaption(int lIndex) const {
    return m_model ? m_model->Text(lIndex, 0) : QString();
}

// Measuring, repainting and noteFill follow only when SetText returns true. SubItemCaption and
// ItemText work the same way for other columns.
void cListView::ItemCaption(int lIndex, const QString& sCaption) {
    if (m_model)
        if (m_model->SetText(lIndex, 0, sCaption, false)) {
            cellMeasuredAgain(lIndex, 0);
            repaintRow(lIndex);
            noteFill(lIndex);
        }
}

QString cListView::SubItemCaption(int lIndex, int lSubItemIndex) const {
    return m_model ? m_model->Text(lIndex, lSubItemIndex) : QString();
}

void cListView::SubItemCaption(int lIndex, int lSubItemIndex, const QString& sCaption) {
    if (m_model)
        if (m_model->SetText(lIndex, lSubItemIndex, sCaption, false)) {
            cellMeasuredAgain(lIndex, lSubItemIndex);
            repaintRow(lIndex);
            noteFill(lIndex);
        }
}

// Reaches the same cells as SubItemCaption but takes the column first: ItemText(2, 5) is row 5,
// column 2.
QString cListView::ItemText(int iSubItem, int lIndex) const {
    return m_model ? m_model->Text(lIndex, iSubItem) : QString();
}

void cListView::ItemText(int iSubItem, int lIndex, const QString& sText) {
    if (m_model)
        if (m_model->SetText(lIndex, iSubItem, sText, false)) {
            cellMeasuredAgain(lIndex, iSubItem);
            repaintRow(lIndex);
            noteFill(lIndex);
        }
}

int cListView::SubItemIconIndex(int lIndex, int lSubItemIndex) const {
    return m_model ? m_model->SubIcon(lIndex, lSubItemIndex) : 0;
}

void cListView::SubItemIconIndex(int lIndex, int lSubItemIndex, int lImage) {
    if (m_model)
        if (m_model->SetSubIcon(lIndex, lSubItemIndex, lImage, false)) {
            cellMeasuredAgain(lIndex, lSubItemIndex);
            repaintRow(lIndex);
            noteRoom(); // a picture in a column that showed nothing
        }
}

int cListView::ItemIconIndex(int lIndex) const {
    return m_model ? m_model->SubIcon(lIndex, 0) : 0;
}

// Nothing is measured again here: SubItemRect gives column 0 its icon space whenever there is a
// small image list, whatever the index.
void cListView::ItemIconIndex(int lIndex, int lIconIndex) {
    if (m_model)
        if (m_model->SetSubIcon(lIndex, 0, lIconIndex, false))
            repaintRow(lIndex);
}

int cListView::ItemIndent(int lIndex) const {
    return m_model && m_model->ValidRow(lIndex) ? m_model->Row(lIndex).indent : 0;
}

void cListView::ItemIndent(int lIndex, int lIndent) {
    if (!m_model || !m_model->ValidRow(lIndex))
        return;
    m_model->RowRef(lIndex).indent = lIndent;
    cellMeasuredAgain(lIndex, 0);
    repaintRow(lIndex);
}

// A missing row gives 0, which cannot be told from a row whose data is 0.
qint64 cListView::itemData(int lIndex) const {
    return m_model && m_model->ValidRow(lIndex) ? m_model->Row(lIndex).data : 0;
}

void cListView::itemData(int lIndex, qint64 lItemData) {
    if (m_model && m_model->ValidRow(lIndex))
        m_model->RowRef(lIndex).data = lItemData;
}

// ================================================================ state and selection

int cListView::focusRow() const {
    if (!m_selection)
        return -1;
    const QModelIndex c = m_selection->currentIndex();
    return c.isValid() ? c.row() : -1;
}

// During a batch the row is only noted in m_batchFocus, and SelectAll applies it once at the end.
// Otherwise a negative row, or a list without columns, leaves no row focused.
void cListView::setFocusRow(int row) {
    if (!m_selection || !m_model)
        return;
    if (m_batch) {
        m_batchFocus = row;
        return;
    }
    m_selection->RawSetCurrent(row >= 0 && m_model->ColumnCount() > 0 ? m_model->index(row, 0) : QModelIndex());
}

// Copies one row's bit from the model to the selection model. It is skipped during a batch, since
// mirrorAll then copies the rows together.
void cListView::mirrorRow(int row) {
    if (!m_selection || !m_model || m_model->ColumnCount() == 0 || m_batch)
        return;
    const QModelIndex i = m_model->index(row, 0);
    m_selection->RawSelect(QItemSelection(i, i), (m_model->IsSelected(row) ? QItemSelectionModel::Select
                                                                            : QItemSelectionModel::Deselect) |
                                                     QItemSelectionModel::Rows);
}

// Neighbouring selected rows become one range: rows 2, 3, 4 and 7 give the ranges 2 to 4 and 7.
// Without columns there are no indexes to select, so the mirrored selection is just cleared.
void cListView::mirrorAll() {
    if (!m_selection || !m_model)
        return;
    QItemSelection sel;
    const int n = m_model->RowCount(), last = m_model->ColumnCount() - 1;
    if (last >= 0) {
        for (int r = 0; r < n;) {
            if (!m_model->IsSelected(r)) {
                ++r;
                continue;
            }
            int e = r;
            while (e + 1 < n && m_model->IsSelected(e + 1))
                ++e;
            sel.append(QItemSelectionRange(m_model->index(r, 0), m_model->index(e, last)));
            r = e + 1;
        }
    }
    m_selection->RawSelect(sel, QItemSelectionModel::ClearAndSelect);
}

// Returns true when the row ends up in the asked state, also when it was there already and no
// signal was needed. False means that the row does not exist, or vanished during the signal, or
// that a slot refused. One ItemChanging covers both the selection and the focus, so a refusal
// stops both.
bool cListView::changeItemState(int row, bool selected, bool giveFocus) {
    if (!m_model || !m_model->ValidRow(row))
        return false;
    const bool selChange = m_model->IsSelected(row) != selected;
    // The current index is not moved during a batch, so the focus is then compared with the noted
    // one.
    const bool focusChange = giveFocus && (m_batch ? m_batchFocus : focusRow()) != row;
    if (!selChange && !focusChange)
        return true;
    QPointer<cListView> self(this);
    bool cancel = false;
    emit ItemChanging(row, cancel);
    if (!self || !m_model || !m_model->ValidRow(row) || cancel)
        return false;
    if (selChange) {
        m_model->SetSelectedBit(row, selected);
        mirrorRow(row);
    }
    if (focusChange)
        setFocusRow(row);
    if (m_view && !m_batch)
        m_view->viewport()->update();
    emit ItemChanged(row);
    return true;
}

bool cListView::ItemSelected(int lIndex) const {
    return m_model && m_model->ValidRow(lIndex) && m_model->IsSelected(lIndex);
}

void cListView::ItemSelected(int lIndex, bool bState) {
    changeItemState(lIndex, bState, false);
}

bool cListView::ItemChecked(int lIndex) const {
    if (!m_model || !m_model->ValidRow(lIndex))
        return false;
    // The check mark is a number in bits 12 to 15: 2 is checked, 1 unchecked, and 0, for a row
    // never set, reads as unchecked too. A state of 0x2000 shifted by 12 gives 2.
    return ((m_model->Row(lIndex).state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void cListView::ItemChecked(int lIndex, bool bState) {
    if (!m_model || !m_model->ValidRow(lIndex))
        return;
    const quint32 image = bState ? 2u : 1u;
    // Compares the number, not checked against unchecked: unchecking a row that still has 0 stores
    // 1 and emits both signals.
    if (((m_model->Row(lIndex).state & LVIS_STATEIMAGEMASK) >> 12) == image)
        return;
    QPointer<cListView> self(this);
    bool cancel = false;
    emit ItemChanging(lIndex, cancel);
    if (!self || !m_model || !m_model->ValidRow(lIndex) || cancel)
        return;
    // The reference is taken only after ItemChanging, whose slots may add or remove rows and so
    // move the rows in memory.
    quint32& s = m_model->RowRef(lIndex).state;
    s = (s & ~LVIS_STATEIMAGEMASK) | (image << 12);
    repaintRow(lIndex);
    emit ItemChanged(lIndex);
}

int cListView::SelectedCount() const {
    return m_model ? m_model->SelectedCount() : 0;
}

// Gives the lowest selected row; the count spares the scan when nothing is selected.
int cListView::GetSelectedItem() const {
    if (!m_model || m_model->SelectedCount() == 0)
        return -1;
    const int n = m_model->RowCount();
    for (int r = 0; r < n; ++r)
        if (m_model->IsSelected(r))
            return r;
    return -1;
}

// With rows 2 and 5 selected and the focus on 5, this gives 5 while the list has the keyboard and
// 2 while it does not. While it has the keyboard, a focused row that is not selected gives -1,
// even if other rows are selected.
int cListView::SelectedItem() const {
    if (m_view && m_view->hasFocus()) {
        const int f = focusRow();
        return f >= 0 && m_model && m_model->ValidRow(f) && m_model->IsSelected(f) ? f : -1;
    }
    return GetSelectedItem();
}

// Other rows keep their selection when a single one is set, and that row gets the focus even when
// fl is false.
void cListView::SetSelectedItem(int lIndex, bool fl) {
    if (!m_model)
        return;
    if (lIndex == -1) { // every item
        const bool batch = m_batch;
        m_batch = true;
        for (int r = 0; r < m_model->RowCount(); ++r)
            changeItemState(r, fl, false);
        // The earlier value is put back instead of false, so that a call made by a slot during
        // SelectAll leaves the mirroring to SelectAll.
        m_batch = batch;
        if (!batch)
            mirrorAll();
        if (m_view)
            m_view->viewport()->update();
        return;
    }
    changeItemState(lIndex, fl, true);
}

// Each row asks for the focus as well, so it ends on the last row that no slot refused: of three
// rows with the last refused, on row 1. The selection model is brought up to date once, after the
// loop.
void cListView::SelectAll(bool flSelect) {
    if (!m_model)
        return;
    QPointer<cListView> self(this);
    m_batch = true;
    m_batchFocus = focusRow();
    for (int r = 0; self && m_model && r < m_model->RowCount(); ++r)
        changeItemState(r, flSelect, true);
    if (!self)
        return;
    // Must be cleared before setFocusRow below, which would otherwise only note the row again.
    m_batch = false;
    const int focus = m_batchFocus;
    m_batchFocus = -1;
    mirrorAll();
    setFocusRow(focus);
    if (m_view)
        m_view->viewport()->update();
}

// The search begins after lStartIndex, so -1 begins at row 0. Flags add up: a row must meet each
// one given, and with none of them the next row is returned.
int cListView::ItemNext(int lStartIndex, int fParam) const {
    if (!m_model)
        return -1;
    const int n = m_model->RowCount();
    const int focus = focusRow();
    for (int r = std::max(0, lStartIndex + 1); r < n; ++r) {
        if ((fParam & LVNI_SELECTED) && !m_model->IsSelected(r))
            continue;
        if ((fParam & LVNI_FOCUSED) && r != focus)
            continue;
        if ((fParam & LVNI_CUT) && !(m_model->Row(r).state & LVIS_CUT))
            continue;
        return r;
    }
    return -1;
}

// Worked out once and kept until ImageList sets it back to 0.
int cListView::rowHeight() const {
    if (m_rowHeight <= 0)
        m_rowHeight = m_delegate ? m_delegate->RowHeight() : 17;
    return m_rowHeight;
}

void cListView::repaintRow(int row) {
    // Only a shown row needs painting; the rows below the page are painted when they come into
    // view, rows appended in a batch when the view is told of them, and a pending relayout
    // repaints the whole list anyway.
    if (!m_view || !m_view->isVisible() || !m_model || !m_model->RowShown(row))
        return;
    const int rh = rowHeight();
    QWidget* vp = m_view->viewport();
    // The bar's value is used as a row number, not as pixels. With row 10 on top and rows 17 high,
    // row 13 is painted from y = 3 * 17 = 51. The 1 added below takes in a row cut off at the
    // bottom edge.
    const int top = m_view->verticalScrollBar()->value();
    if (row < top || row > top + vp->height() / rh + 1)
        return;
    vp->update(0, (row - top) * rh, vp->width(), rh);
}

int cListView::TopItem() const {
    if (!m_view || count() == 0)
        return 0;
    // A pending layout may still change the scroll bar, so it is carried out before the value is
    // read.
    m_view->executeDelayedItemsLayout();
    return m_view->verticalScrollBar()->value();
}

// Counts whole rows only: 100 pixels with rows 17 high make 5.
int cListView::ItemCountPerPage() const {
    if (!m_view)
        return 0;
    return m_view->viewport()->height() / std::max(1, rowHeight());
}

// Scrolls no further than needed. With 5 rows to a page and row 0 on top, asking for row 7 sets
// the bar to 3, which shows 3 to 7; a row above the page becomes the top one, and a row on the
// page moves nothing.
void cListView::ensureRowVisible(int row) {
    if (!m_view || !m_model || !m_model->ValidRow(row))
        return;
    m_view->executeDelayedItemsLayout();
    QScrollBar* bar = m_view->verticalScrollBar();
    const int top = bar->value();
    const int page = std::max(1, ItemCountPerPage());
    if (row < top)
        bar->setValue(row);
    else if (row >= top + page)
        bar->setValue(row - page + 1);
}

void cListView::EnsureVisible(int lIndex) {
    ensureRowVisible(lIndex);
}

// ================================================================ columns and header

// columnWidth and the other width members: cListViewColumns.cpp

QString cListView::ColumnText(int lColumn) const {
    const ListColumn* c = m_model ? m_model->Column(lColumn) : nullptr;
    return c ? c->text : QString();
}

void cListView::ColumnText(int lColumn, const QString& sText) {
    ListColumn* c = m_model ? m_model->Column(lColumn) : nullptr;
    if (!c || c->text == sText) // a fill names its columns again each time
        return;
    c->text = sText;
    m_model->HeaderChanged(lColumn, lColumn);
    widenToHead(lColumn);
}

// Columns count from 1 in both ColumnImage members, while ColumnText and ColumnIcon count from 0.
// The result is -1 for a missing column and 0 for one that shows no picture.
int cListView::ColumnImage(int lColumn) const {
    const ListColumn* c = m_model ? m_model->Column(lColumn - 1) : nullptr;
    if (!c)
        return -1;
    return c->showImage ? c->image : 0;
}

void cListView::ColumnImage(int lColumn, int lImage) {
    ListColumn* c = m_model ? m_model->Column(lColumn - 1) : nullptr;
    if (!c || ColumnImage(lColumn) == lImage)
        return;
    c->image = lImage;
    c->showImage = true;
    c->imageOnRight = false;
    m_model->HeaderChanged(lColumn - 1, lColumn - 1);
}

int cListView::ColumnIcon(int iActiveColumn) const {
    const ListColumn* c = m_model ? m_model->Column(iActiveColumn) : nullptr;
    return c ? c->image : 0;
}

// The columns from 1 on all get nIcon, but only the active one shows it, on the right, so the
// picture moves from column to column. Column 0 is never touched, and passing 0 hides the picture
// everywhere else.
void cListView::ColumnIcon(int iActiveColumn, int nIcon) {
    if (!m_model)
        return;
    const int n = m_model->ColumnCount();
    for (int i = 1; i < n; ++i) {
        ListColumn* c = m_model->Column(i);
        c->image = nIcon;
        c->showImage = i == iActiveColumn;
        c->imageOnRight = i == iActiveColumn;
    }
    if (n > 1)
        m_model->HeaderChanged(1, n - 1);
    if (m_view)
        m_view->header()->viewport()->update();
}

// ================================================================ pictures of the list

mImageList::ImageList* cListView::ImageList(int ilType) const {
    return ilType >= 0 && ilType < 3 ? m_images[ilType].data() : nullptr;
}

void cListView::ImageList(int ilType, mImageList::ImageList* hImgLst) {
    if (ilType < 0 || ilType >= 3)
        return;
    // A list no longer in use must not go on redrawing this one by its Changed signal.
    if (m_images[ilType])
        disconnect(m_images[ilType], nullptr, this, nullptr);
    m_images[ilType] = hImgLst;
    m_rowHeight = 0;
    if (ilType == LVSIL_SMALL && m_model)
        m_model->SetSmallImages(hImgLst);
    if (hImgLst)
        connect(hImgLst, &mImageList::ImageList::Changed, this, [this]() { RedrawAllItems(); });
    if (m_view) {
        m_view->scheduleDelayedItemsLayout(); // the row height follows the pictures
        m_view->viewport()->update();
        m_view->header()->viewport()->update();
    }
}

// ================================================================ geometry and hit tests

QRect cListView::SubItemRect(int iIndex, int iSubItem, int FLAGS) const {
    // Lays the list out before measuring, so rows just added have their place. Example for column
    // 0: a cell at x 100 with pictures 16 wide, an indent of 2 and check boxes puts the icon at
    // 100 + 2 + 32 + 16 = 150, and the label starts at 166.
    if (!m_view || !m_model || !m_model->ValidRow(iIndex) || iSubItem < 0 || iSubItem >= m_model->ColumnCount())
        return QRect();
    m_view->executeDelayedItemsLayout();
    QRect cell = m_view->visualRect(m_model->index(iIndex, iSubItem));
    cell.setHeight(rowHeight());
    if (FLAGS == LVIR_BOUNDS || FLAGS == LVIR_SELECTBOUNDS)
        return cell;
    const mImageList::ImageList* il = m_images[LVSIL_SMALL].data();
    const int iconW = il ? il->ImageSize().width() : 0;
    int x = cell.left() + 2;
    bool hasIcon = false;
    if (iSubItem == 0) {
        const ListRow& r = m_model->Row(iIndex);
        x += r.indent * (il ? iconW : 16);
        if (m_exStyle & LVS_EX_CHECKBOXES)
            x += 16;
        hasIcon = il != nullptr;
    } else {
        // Outside column 0 an icon takes room only when the style allows it and the image list
        // really has a picture for the index.
        hasIcon = il && (m_exStyle & LVS_EX_SUBITEMIMAGES) && !il->Pixmap(m_model->SubIcon(iIndex, iSubItem)).isNull();
    }
    const QRect icon(x, cell.top(), hasIcon ? iconW : 0, cell.height());
    if (FLAGS == LVIR_ICON)
        return icon;
    QRect label = cell;
    label.setLeft(hasIcon ? icon.right() + 1 : cell.left());
    return label;
}

bool cListView::GetSubItemRect(int iIndex, int iSubItem, int FLAGS, int& lLeft, int& lTop, int& lRight,
                               int& lBottom) const {
    const QRect r = SubItemRect(iIndex, iSubItem, FLAGS);
    if (r.isNull())
        return false;
    lLeft = r.left();
    lTop = r.top();
    // The right and bottom edges lie one past the last pixel, unlike QRect::right(): left 10 and
    // width 50 give 60. When the call fails, the outputs are left as they were.
    lRight = r.left() + r.width();
    lBottom = r.top() + r.height();
    return true;
}

bool cListView::GetItemRect(int iIndex, int FLAGS, int& lLeft, int& lTop, int& lRight, int& lBottom) const {
    if (!m_view || !m_model || !m_model->ValidRow(iIndex) || m_model->ColumnCount() == 0)
        return false;
    QRect r;
    if (FLAGS == LVIR_BOUNDS || FLAGS == LVIR_SELECTBOUNDS) {
        const QRect first = SubItemRect(iIndex, 0, LVIR_BOUNDS);
        const QHeaderView* h = m_view->header();
        // The row is as wide as all the columns, not as the view. Scrolled 30 pixels to the right
        // with columns 400 wide in all, it runs from -30 to 370.
        r = QRect(-h->offset(), first.top(), h->length(), first.height());
    } else {
        r = SubItemRect(iIndex, 0, FLAGS);
    }
    lLeft = r.left();
    lTop = r.top();
    lRight = r.left() + r.width();
    lBottom = r.top() + r.height();
    return true;
}

// Takes a point in the viewport's pixels; where there is no cell, both results are -1.
void cListView::hitCell(int x, int y, int& item, int& sub) const {
    item = -1;
    sub = -1;
    if (!m_view || !m_model)
        return;
    const QModelIndex i = m_view->indexAt(QPoint(x, y));
    if (!i.isValid())
        return;
    item = i.row();
    sub = i.column();
}

int cListView::HitTest(int x, int y) const {
    int item, sub;
    hitCell(x, y, item, sub);
    return item;
}

void cListView::GetItemFromPos(int x, int y, int& ItemInd, int& SubItemInd) const {
    hitCell(x, y, ItemInd, SubItemInd);
}

// ================================================================ painting

void cListView::Refresh() {
    if (m_view)
        m_view->viewport()->update();
}

void cListView::RedrawItem(int iIndex) {
    if (!m_view || !m_model || !m_model->ValidRow(iIndex))
        return;
    // Redrawing a row also takes away a frame that DrawFocusRect put on it.
    if (m_frameItem == iIndex)
        m_frameItem = -1;
    // Windows call this after every row they add: the band of a shown row is painted at the next
    // turn of the event loop, so that a run of insertions lays the list out once, not per row.
    repaintRow(iIndex);
}

void cListView::RedrawAllItems() {
    Refresh();
}

// Draws nothing itself: it notes the cell and asks for its area to be painted.
void cListView::DrawFocusRect(int iItem, int iSubItem) {
    m_frameItem = iItem;
    m_frameSubItem = iSubItem;
    if (m_view)
        m_view->viewport()->update(SubItemRect(iItem, iSubItem, LVIR_BOUNDS));
}

void cListView::ClearFocusRect() {
    if (m_frameItem < 0)
        return;
    // Copied first, because the frame must be forgotten before its area is painted again.
    const int item = m_frameItem, sub = m_frameSubItem;
    m_frameItem = -1;
    if (m_view)
        m_view->viewport()->update(SubItemRect(item, sub, LVIR_BOUNDS));
}

// ================================================================ label editor

void cListView::StartEdit(int lIndex) {
    // Only one label is edited at a time; an edit still open is cancelled.
    endLabelEdit(true);
    if (!m_view || !m_model || !m_model->ValidRow(lIndex) || m_model->ColumnCount() == 0)
        return;
    QPointer<cListView> self(this);
    bool cancel = false;
    emit LabelStartEdit(lIndex, cancel, itemData(lIndex));
    if (!self || cancel || !m_view || !m_model || !m_model->ValidRow(lIndex))
        return;
    // Scrolling comes before SubItemRect, because it moves the cell. The editor is a child of the
    // viewport, so the cell's rectangle fits it without conversion.
    ensureRowVisible(lIndex);
    auto* ed = new QLineEdit(m_view->viewport());
    ed->setFrame(true);
    ed->setText(ItemCaption(lIndex));
    ed->setGeometry(SubItemRect(lIndex, 0, LVIR_LABEL));
    ed->selectAll();
    ed->installEventFilter(this);
    m_labelEditor = ed;
    m_labelItem = lIndex;
    ed->show();
    ed->setFocus(Qt::OtherFocusReason);
}

QLineEdit* cListView::hWnd_Edit() const {
    return m_labelEditor.data();
}

// Ends the edit for Enter, Escape, loss of focus and calls from the program. LabelEndEdit goes out
// also for a cancelled edit, then with a null text. The caption is stored only when neither the
// caller nor a slot cancelled.
void cListView::endLabelEdit(bool cancelled) {
    if (!m_labelEditor)
        return;
    QLineEdit* ed = m_labelEditor;
    // Cleared before hide(), which takes the focus from the editor: the FocusOut would otherwise
    // end the same edit a second time. The editor is deleted later because this often runs inside
    // one of its own events.
    m_labelEditor = nullptr;
    ed->removeEventFilter(this);
    const int item = m_labelItem;
    m_labelItem = -1;
    QString text = cancelled ? QString() : ed->text();
    ed->hide();
    ed->deleteLater();
    if (!m_model || !m_model->ValidRow(item))
        return;
    QPointer<cListView> self(this);
    bool cancel = false;
    emit LabelEndEdit(item, text, cancel, itemData(item));
    if (!self)
        return;
    if (!cancelled && !cancel)
        ItemCaption(item, text);
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

// Only Enter and Escape in the label editor are swallowed, so they do not also act on the window
// around the list. Other events pass on to their widgets.
bool cListView::eventFilter(QObject* watched, QEvent* e) {
    if (m_view && watched == m_view->viewport()) {
        if (e->type() == QEvent::Resize)
            noteRoom();
        return QObject::eventFilter(watched, e);
    }
    if (watched == m_headerViewport.data()) {
        // A divider moved between press and release, or sized by a double click, is the user's.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            m_headerByUser = true;
        else if (e->type() == QEvent::MouseButtonRelease)
            m_headerByUser = false;
        return QObject::eventFilter(watched, e);
    }
    if (watched == m_labelEditor.data()) {
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                endLabelEdit(false);
                return true;
            }
            if (ke->key() == Qt::Key_Escape) {
                endLabelEdit(true);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // Clicking elsewhere keeps what was typed; only Escape drops it.
            endLabelEdit(false);
        }
    }
    return QObject::eventFilter(watched, e);
}

// ================================================================ colours of cells and rows

void cListView::checkColorIndex(int item, int sub) const {
    // The colour table has one row and one column more than the indexes from 0 need, so -1 is
    // valid for both: with 11 colour rows, items -1 to 9 pass. A missing model throws too, which
    // is why the callers use m_model afterwards without a test.
    if (!m_model || item < -1 || item + 1 >= m_model->ColorRows() || sub < -1 || sub + 1 >= m_model->ColorColumns())
        subscriptOutOfRange();
}

int cListView::SubItemForeColor(int item, int SubItem) const {
    checkColorIndex(item, SubItem);
    return m_model->ColorAt(item + 1, SubItem + 1).fore;
}

void cListView::SubItemForeColor(int item, int SubItem, int nColor) {
    checkColorIndex(item, SubItem);
    // The whole entry is read and written back, so the background stays as it was.
    ListCellColors c = m_model->ColorAt(item + 1, SubItem + 1);
    c.fore = nColor;
    m_model->SetColorAt(item + 1, SubItem + 1, c);
}

int cListView::SubItemBackColor(int item, int SubItem) const {
    checkColorIndex(item, SubItem);
    return m_model->ColorAt(item + 1, SubItem + 1).back;
}

void cListView::SubItemBackColor(int item, int SubItem, int nColor) {
    checkColorIndex(item, SubItem);
    ListCellColors c = m_model->ColorAt(item + 1, SubItem + 1);
    c.back = nColor;
    m_model->SetColorAt(item + 1, SubItem + 1, c);
}

// An empty range returns before any index is checked. Otherwise testing both ends is enough, since
// the cells between them lie inside the table as well.
void cListView::colorRange(int item, int FirstSub, int LastSub, bool fore, int nColor) {
    if (FirstSub > LastSub)
        return;
    checkColorIndex(item, FirstSub);
    checkColorIndex(item, LastSub);
    m_model->SetColorRange(item + 1, FirstSub + 1, LastSub + 1, fore, nColor);
}

void cListView::SubItemsForeColor(int item, int FirstSub, int LastSub, int nColor) {
    colorRange(item, FirstSub, LastSub, true, nColor);
}

void cListView::SubItemsBackColor(int item, int FirstSub, int LastSub, int nColor) {
    colorRange(item, FirstSub, LastSub, false, nColor);
}

// Reads the row's own entry, in colour column 0, not the colour of any cell.
int cListView::ItemForeColor(int item) const {
    checkColorIndex(item, -1);
    return m_model->ColorAt(item + 1, 0).fore;
}

// A real colour goes to the row's own entry and over each of its cells, replacing colours set
// there before. With -1 only the row's entry is reset and the cells keep theirs: of 4 colour
// columns, a real colour writes 0 to 3 and -1 writes just 0.
void cListView::ItemForeColor(int item, int nColor) {
    checkColorIndex(item, -1);
    const int cols = nColor != -1 ? m_model->ColorColumns() : 1;
    for (int c = 0; c < cols; ++c) {
        ListCellColors cell = m_model->ColorAt(item + 1, c);
        cell.fore = nColor;
        m_model->SetColorAt(item + 1, c, cell);
    }
}

int cListView::ItemBackColor(int item) const {
    checkColorIndex(item, -1);
    return m_model->ColorAt(item + 1, 0).back;
}

// Follows the same rule for the background, so cell backgrounds must be set after the row's, or
// they are overwritten.
void cListView::ItemBackColor(int item, int nColor) {
    checkColorIndex(item, -1);
    const int cols = nColor != -1 ? m_model->ColorColumns() : 1;
    for (int c = 0; c < cols; ++c) {
        ListCellColors cell = m_model->ColorAt(item + 1, c);
        cell.back = nColor;
        m_model->SetColorAt(item + 1, c, cell);
    }
}
