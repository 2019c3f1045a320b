// The list's answers to the events of its view: mouse, keys, tool tips, focus, scrolling and the
// selection requests (cListView.cpp holds the rest of the list).
#include "controls/cListView.h"

#include "controls/ListModel.h"
#include "controls/cListViewWidgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <iterator>

namespace {

// These values lie in the same number space as the results of VirtualKeyFromEvent, for example
// 0x25 is the 37 it returns for the left arrow, so viewKeyPress can compare them directly.
constexpr int VK_RETURN = 13;
constexpr int VK_LEFT = 0x25;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_F2 = 0x71;

// The codes are separate bits. The press and release handlers report any button in their signals,
// but only codes 1 and 2 go on to take part in clicks and drags.
int buttonCode(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Lists the keys that viewKeyPress hands to the tree view's own handler. Left and Right are absent
// because viewKeyPress has already used them for sideways scrolling and returned.
bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

} // namespace

// Packs the modifiers into one mask, so Ctrl+Shift gives 1 | 2 = 3 and no modifier gives 0.
int ShiftStateFromModifiers(Qt::KeyboardModifiers m) {
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) | ((m & Qt::AltModifier) ? 4 : 0);
}

// Translates a Qt key into a Windows virtual-key code. Qt names the character a key produced while
// a virtual key names the key itself, so several Qt keys may share one result. Zero means that no
// code is known, and the callers then emit neither KeyDown nor KeyUp.
int VirtualKeyFromEvent(const QKeyEvent* e) {
    const int k = e->key();
    // The keypad must be tested before the general cases because its keys have codes of their own:
    // plus gives 0x6B here but 187 on the main block, and 5 gives 0x65 instead of '5'. Keypad keys
    // not listed here, such as Enter, fall through to the general cases.
    if (e->modifiers() & Qt::KeypadModifier) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return 0x60 + (k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;
        }
    }
    // Qt's values for letters and digits equal their ASCII codes, which are also the virtual-key
    // codes, so they need no conversion.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return k;
    // The function keys are consecutive in both numberings, so F5 gives 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 0x70 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Meta:
        return 91;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    // From here on the plain and the shifted character of one key, as paired on a US keyboard,
    // give the same code.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 222;
    // Shifted digits report the digit key.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    // Only Shift+8 arrives here, since the keypad's asterisk has already returned 0x6A.
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    default:
        break;
    }
    // Cyrillic letters of the Russian layout report the Latin key they lie on.
    static const char16_t kCyr[] = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
    // This table runs parallel to kCyr: the entry at an index is the key for the letter at that
    // index, as with Ф and 'A', both at 12. Any change must keep the two in step. The search is
    // bounded by this table because kCyr also holds a terminating zero.
    static const int kVk[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 219, 221, 'A', 'S', 'D', 'F', 'G',
                              'H', 'J', 'K', 'L', 186, 222, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 188, 190, 192};
    // The table holds capitals only, so the letter is raised to upper case before the search. A
    // character of this range that is not in the table falls through to 0.
    if (k > 0x400 && k < 0x500) {
        const char16_t up = char16_t(QChar(char16_t(k)).toUpper().unicode());
        for (size_t i = 0; i < std::size(kVk); ++i)
            if (kCyr[i] == up)
                return kVk[i];
    }
    // A key without a code can still type: viewKeyPress skips KeyDown for it but goes on to
    // KeyPress if the event carries text.
    return 0;
}

// ================================================================ events of the view

bool cListView::CellEditable(int iItem, int iSubItem) const {
    // A cell counts as editable when its foreground colour equals kEditableColor; no separate flag
    // is consulted. The colour table is addressed one higher than the list in both directions, so
    // item 0, column 0 is read at (1, 1), and the bounds are tested on the shifted indexes.
    return iItem >= 0 && iSubItem >= 0 && m_model && iItem < count() && iItem + 1 < m_model->ColorRows() &&
           iSubItem + 1 < m_model->ColorColumns() && m_model->ColorAt(iItem + 1, iSubItem + 1).fore == kEditableColor;
}

// Opens no editor itself: it makes the cell the tracked one and emits NewCell and DblClick, as a
// left double click on it would, leaving the rest to the receiver. False means the cell is not
// editable and nothing has changed.
bool cListView::EditCell(int iItem, int iSubItem) {
    if (!m_view || !CellEditable(iItem, iSubItem))
        return false;
    // A receiver of any signal may destroy the list. The guard becomes null in that case, and
    // members may be touched after an emit only once it has been tested. The same pattern recurs
    // in the handlers below.
    QPointer<cListView> self(this);
    // The row being left is reported only if its tracked cell was editable; otherwise the receiver
    // gets -1.
    const int oldItem = m_trackEditable ? m_trackItem : -1;
    m_trackItem = iItem;
    m_trackSubItem = iSubItem;
    m_trackEditable = true;
    m_view->scrollTo(m_model->index(iItem, iSubItem));
    emit NewCell(iItem, iSubItem, true, oldItem);
    if (!self || !m_view)
        return true;
    emit DblClick(iItem, iSubItem, 1);
    return true;
}

// Looks for the next editable cell within one row and does not wrap to another. Columns are walked
// in the order shown on screen, which differs from their logical numbers once the user has moved
// them.
bool cListView::EditNextCell(int iItem, int iSubItem, bool Back) {
    if (!m_view || iItem < 0 || iItem >= count())
        return false;
    const QHeaderView* h = m_view->header();
    const int n = h->count();
    // Without a valid starting column the walk begins just outside the row. With four columns,
    // going forward starts from -1 and tries 0 first, while going back starts from 4 and tries 3
    // first.
    const int from = iSubItem >= 0 && iSubItem < n ? h->visualIndex(iSubItem) : (Back ? n : -1);
    for (int v = Back ? from - 1 : from + 1; v >= 0 && v < n; v += Back ? -1 : 1) {
        const int c = h->logicalIndex(v);
        if (h->isSectionHidden(c) || h->sectionSize(c) <= 0 || !CellEditable(iItem, c))
            continue;
        return EditCell(iItem, c);
    }
    return false;
}

// Remembers the cell under the pointer and emits NewCell only when that cell differs from the last
// one. The new state is stored before the signal, so a receiver that asks the list sees the new
// cell.
void cListView::trackCell(int x, int y) {
    int item, sub;
    hitCell(x, y, item, sub);
    if (item == m_trackItem && sub == m_trackSubItem)
        return;
    const int oldItem = m_trackEditable ? m_trackItem : -1;
    m_trackItem = item;
    m_trackSubItem = sub;
    m_trackEditable = false;
    if (item != -1 && sub != -1 && m_model && item + 1 < m_model->ColorRows() && sub + 1 < m_model->ColorColumns())
        m_trackEditable = m_model->ColorAt(item + 1, sub + 1).fore == kEditableColor;
    emit NewCell(m_trackItem, m_trackSubItem, m_trackEditable, oldItem);
}

// Returns true when the press ends here, either because a receiver destroyed the list or its view
// or because the button is not left or right. False lets the press continue, with the m_press
// fields ready for the later handlers.
bool cListView::viewMousePress(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int btn = buttonCode(e->button());
    const int shift = ShiftStateFromModifiers(e->modifiers());
    QPointer<cListView> self(this);
    // The cell under the pointer is tracked at the press too, so that a click without a
    // preceding move reports the clicked cell.
    trackCell(pos.x(), pos.y());
    if (!self)
        return true;
    emit MouseDown(btn, pos.x(), pos.y(), shift);
    if (!self || !m_view)
        return true;
    if (btn != 1 && btn != 2)
        return true; // the list does nothing with the middle button
    m_pressButton = btn;
    m_pressPos = pos;
    // The cell is looked up again instead of being taken from trackCell, because a receiver of the
    // signals above may have changed the list in the meantime.
    hitCell(pos.x(), pos.y(), m_pressItem, m_pressSubItem);
    m_dragStarted = false;
    // The click stays pending until the matching release reports it, or until a drag or a double
    // click cancels it.
    m_clickPending = true;
    return false;
}

// Finishes a press after the view has dealt with it. If the current row moved without a selection
// request, flushPendingFocus asks about that move now.
void cListView::viewMousePressDone(QMouseEvent* e) {
    QPointer<cListView> self(this);
    flushPendingFocus();
    if (!self || !m_model)
        return;
    // A press on an item's check box flips it.
    if (m_pressButton == 1 && (m_exStyle & LVS_EX_CHECKBOXES) && m_pressItem >= 0 && m_pressSubItem == 0) {
        const QRect cell = SubItemRect(m_pressItem, 0, LVIR_BOUNDS);
        // The box is 16 pixels wide and starts after a 2 pixel margin and 16 pixels per indent
        // level. With a cell at 0 and an indent of 2 it begins at 34, so x from 34 to 49 hits it.
        const int boxLeft = cell.left() + 2 + m_model->Row(m_pressItem).indent * 16;
        const int x = e->position().toPoint().x();
        if (x >= boxLeft && x < boxLeft + 16)
            ItemChecked(m_pressItem, !ItemChecked(m_pressItem));
    }
}

bool cListView::viewMouseMove(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int shift = ShiftStateFromModifiers(e->modifiers());
    QPointer<cListView> self(this);
    trackCell(pos.x(), pos.y());
    if (!self)
        return true;
    emit MouseMove(pos.x(), pos.y(), shift);
    if (!self || !m_view)
        return true;
    if (m_trackItem >= 0) {
        bool cancel = false;
        emit HotTrackSelect(m_trackItem, m_trackSubItem, cancel);
        if (!self || !m_view)
            return true;
    }
    // Each move starts the timer afresh, so it runs out only after the pointer has rested for the
    // whole hover time.
    if ((m_exStyle & (LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE)) && m_hoverTimer)
        m_hoverTimer->start(m_hoverTime);
    // A drag needs a press on an item, the same button still held, and enough travel. The travel
    // is the sum of both axes: with a start distance of 10, a move by 6 and 4 is just enough.
    if (m_pressButton && !m_dragStarted && m_pressItem >= 0 &&
        (e->buttons() & (m_pressButton == 1 ? Qt::LeftButton : Qt::RightButton)) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Both flags are set before the signal, so moves that arrive while the receiver is still
        // at work cannot start a second drag, and the release cannot become a click.
        m_dragStarted = true;
        m_clickPending = false;
        emit DragBegin(m_pressItem, m_pressSubItem, m_pressButton);
        return true;
    }
    // Once a drag has begun, the moves belong to the window that carries it.
    return m_dragStarted;
}

// MouseUp goes out for every release, including the one that ends a drag. After a drag the press
// state is cleared and true is returned, so no Click follows.
bool cListView::viewMouseRelease(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int btn = buttonCode(e->button());
    QPointer<cListView> self(this);
    emit MouseUp(btn, pos.x(), pos.y(), ShiftStateFromModifiers(e->modifiers()));
    if (!self || !m_view)
        return true;
    if (btn != 1 && btn != 2)
        return true;
    if (m_dragStarted) {
        m_pressButton = 0;
        m_dragStarted = false;
        m_clickPending = false;
        return true;
    }
    return false;
}

void cListView::viewMouseReleaseDone(QMouseEvent* e) {
    const int btn = buttonCode(e->button());
    QPointer<cListView> self(this);
    flushPendingFocus();
    if (!self)
        return;
    // Only a release of the button that was pressed completes the click. The selected cell is
    // taken from the tracked one, while Click carries the cell of the press, so a slip onto a
    // neighbour too short for a drag still reports where the press fell.
    if (m_clickPending && btn == m_pressButton) {
        m_clickPending = false;
        m_selItem = m_trackItem;
        m_selSubItem = m_trackSubItem;
        emit Click(m_pressItem, m_pressSubItem, btn);
        if (!self)
            return;
        // With one-click activation the order is Click, ItemActivate, ReleaseCapture, and each
        // step is dropped if an earlier receiver destroyed the list.
        if (btn == 1 && (m_exStyle & LVS_EX_ONECLICKACTIVATE) && m_pressItem >= 0) {
            emit ItemActivate(m_pressItem);
            if (!self)
                return;
        }
        emit ReleaseCapture();
        if (!self)
            return;
    }
    m_pressButton = 0;
}

void cListView::viewDoubleClick(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int btn = buttonCode(e->button());
    QPointer<cListView> self(this);
    flushPendingFocus();
    if (!self)
        return;
    trackCell(pos.x(), pos.y());
    if (!self)
        return;
    // The button release that ends a double click would otherwise be able to report another Click.
    m_clickPending = false;
    if (btn != 1 && btn != 2)
        return;
    int item, sub;
    hitCell(pos.x(), pos.y(), item, sub);
    // DblClick is sent even when no item was hit, whereas ItemActivate needs the left button and
    // an item.
    emit DblClick(item, sub, btn);
    if (self && btn == 1 && item >= 0)
        emit ItemActivate(item);
}

void cListView::viewKeyPress(QKeyEvent* e) {
    ListViewWidget* view = m_view.data();
    if (!view)
        return;
    // Keys that reach the list from an editor placed in it are the editor's business.
    QWidget* fw = QApplication::focusWidget();
    if (fw && fw != view && view->isAncestorOf(fw)) {
        e->ignore();
        return;
    }
    const int vk = VirtualKeyFromEvent(e);
    const int shift = ShiftStateFromModifiers(e->modifiers());
    QPointer<cListView> self(this);
    e->accept();
    if (vk == VK_LEFT || vk == VK_RIGHT) {
        // The list scrolls sideways; its owner hears nothing of these two keys until they are released.
        QScrollBar* bar = view->horizontalScrollBar();
        // The step is two average characters and at least 1, so an average width of 7 scrolls by
        // 14. The scroll bar itself keeps the value within its range.
        const int step = std::max(1, view->fontMetrics().averageCharWidth() * 2);
        bar->setValue(bar->value() + (vk == VK_LEFT ? -step : step));
        return;
    }
    if (vk) {
        emit KeyDown(vk, shift);
        if (!self || !m_view)
            return;
    }
    // A plain F2 ends here whether or not the row has an editable cell, so it never reaches
    // KeyPress. With a modifier it is treated like any other key.
    if (vk == VK_F2 && shift == 0 && focusRow() >= 0) {
        // The cell the pointer marks in the current row, else the row's first editable cell.
        const int row = focusRow();
        if (!(m_trackItem == row && EditCell(row, m_trackSubItem)) && self)
            EditNextCell(row, -1, false);
        return;
    }
    if (vk == VK_RETURN && count() > 0 && focusRow() >= 0) {
        emit ReturnKey();
        if (!self || !m_view)
            return;
        // The row is read again because the receiver of ReturnKey may have moved the focus. Return
        // then goes on to KeyPress as character 13, which is too low to start a search.
        const int f = focusRow();
        if (f >= 0)
            emit ItemActivate(f);
        if (!self || !m_view)
            return;
    }
    if (isNavigationKey(e->key()) && !(e->modifiers() & Qt::AltModifier)) {
        // The qualified call runs QTreeView's own handling, bypassing any override in the view's
        // class. The base handler may mark the event ignored, hence the second accept.
        view->QTreeView::keyPressEvent(e);
        e->accept();
        if (!self || !m_view)
            return;
        // A move that changed only the focus has not been asked about yet. It must be settled
        // before scrolling, since a refusal puts the focus back and the row to show is then the
        // old one.
        flushPendingFocus();
        if (!self || !m_view)
            return;
        ensureRowVisible(focusRow());
    }
    const QString text = e->text();
    if (!text.isEmpty() && e->key() != Qt::Key_Delete) { // Delete types no character
        int ch = text.at(0).unicode();
        emit KeyPress(ch);
        if (!self || !m_view)
            return;
        // Control characters, the space and Ctrl or Alt combinations are reported by KeyPress but
        // do not start a search by typing.
        if (ch > 32 && ch != 127 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_view->keyboardSearch(QString(QChar(char16_t(ch))));
            if (!self || !m_view)
                return;
            flushPendingFocus();
            if (self)
                ensureRowVisible(focusRow());
        }
    }
}

void cListView::viewKeyRelease(QKeyEvent* e) {
    // Releases made by key repeat are dropped, so a held key may give many KeyDown signals but
    // only one KeyUp.
    if (e->isAutoRepeat())
        return;
    QWidget* fw = QApplication::focusWidget();
    if (m_view && fw && fw != m_view && m_view->isAncestorOf(fw)) {
        e->ignore();
        return;
    }
    const int vk = VirtualKeyFromEvent(e);
    if (vk)
        emit KeyUp(vk, ShiftStateFromModifiers(e->modifiers()));
}

// False means that the list offers no tips and leaves the event alone. True means it was handled,
// even if the outcome was to hide the tip.
bool cListView::viewToolTip(const QPoint& pos, const QPoint& globalPos) {
    if (!(m_exStyle & LVS_EX_INFOTIP) || !m_view)
        return false;
    int item, sub;
    hitCell(pos.x(), pos.y(), item, sub);
    if (item < 0) {
        QToolTip::hideText();
        return true;
    }
    QString text = ItemText(0, item);
    QPointer<cListView> self(this);
    emit GetInfoTip(item, text);
    if (!self || !m_view)
        return true;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, text, m_view->viewport());
    return true;
}

void cListView::viewFocus(bool in) {
    if (in)
        emit GotFocus();
    else
        emit LostFocus();
    if (m_view)
        m_view->viewport()->update();
}

// Translates a scroll bar action into the matching SB_ code of Windows. Only a dragged thumb
// carries a position; the other actions report 0.
void cListView::viewScrollAction(bool horizontal, int action) {
    if (!m_view)
        return;
    QScrollBar* bar = horizontal ? m_view->horizontalScrollBar() : m_view->verticalScrollBar();
    int code = -1, pos = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = SB_LINEUP;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = SB_PAGEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = SB_THUMBTRACK;
        // While an action is being signalled Qt has already moved sliderPosition but not yet
        // value, so value would still give the old place.
        pos = bar->sliderPosition();
        break;
    default:
        return;
    }
    int flag = code;
    // The position is cut to a signed 16-bit number, so 300 stays 300 but 40000 arrives as -25536.
    const int cPos = int(qint16(pos & 0xFFFF));
    if (horizontal)
        emit HScroll(cPos, flag);
    else
        emit VScroll(cPos, flag);
}

// Letting go of the thumb gives two signals in a fixed order: SB_THUMBPOSITION with the final
// position, then SB_ENDSCROLL with 0.
void cListView::viewSliderReleased(bool horizontal) {
    if (!m_view)
        return;
    QScrollBar* bar = horizontal ? m_view->horizontalScrollBar() : m_view->verticalScrollBar();
    QPointer<cListView> self(this);
    int flag = SB_THUMBPOSITION;
    const int cPos = int(qint16(bar->sliderPosition() & 0xFFFF));
    if (horizontal)
        emit HScroll(cPos, flag);
    else
        emit VScroll(cPos, flag);
    if (!self)
        return;
    flag = SB_ENDSCROLL;
    if (horizontal)
        emit HScroll(0, flag);
    else
        emit VScroll(0, flag);
}

// ---- selection requests of the view

void cListView::viewSetCurrent(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    if (!m_selection || !m_model)
        return;
    const int row = index.isValid() ? index.row() : -1;
    const int old = focusRow();
    // Only a move to another valid row needs consent. A change of column within the row, or
    // clearing the current index, leaves the pending state as it was.
    if (row != old && row >= 0) {
        m_pendingFocus = row;
        m_prevFocus = old;
    }
    if (command == QItemSelectionModel::NoUpdate) {
        // The focus moves now; ItemChanging is asked with the selection that follows, or at the
        // end of the input event, and a refusal puts the focus back.
        m_selection->RawSetCurrent(index);
        return;
    }
    QPointer<cListView> self(this);
    // viewSelect sets this flag when the pending row is refused. Clearing it first ensures that
    // the test after select() sees the answer to this request alone.
    m_focusRefused = false;
    m_selection->select(index, command);
    if (!self || !m_selection)
        return;
    if (!m_focusRefused)
        m_selection->RawSetCurrent(index);
    m_focusRefused = false;
}

void cListView::viewSelect(const QItemSelection& sel, QItemSelectionModel::SelectionFlags command) {
    if (!m_selection || !m_model)
        return;
    // A positive depth means that a receiver of ItemChanging is itself changing the selection.
    // Such a request is applied without asking, which keeps the questions from nesting endlessly.
    if (m_selectDepth > 0) {
        m_selection->RawSelect(sel, command);
        return;
    }
    // Apply the request tentatively to learn its outcome row by row, then ask before each change.
    m_selection->RawSelect(sel, command);
    const int n = m_model->RowCount();
    // One flag per row merges the ranges, so a row covered by several ranges or columns is still
    // asked about once.
    m_scratch.assign(size_t(n), 0);
    const QItemSelection now = m_selection->selection();
    for (const QItemSelectionRange& range : now)
        for (int r = std::max(0, range.top()); r <= range.bottom() && r < n; ++r)
            m_scratch[size_t(r)] = 1;
    std::vector<std::pair<int, bool>> changed; // row, selected after
    for (int r = 0; r < n; ++r) {
        const bool want = m_scratch[size_t(r)] != 0;
        // If row 2 is selected and a click selects row 5 alone, the list becomes (2, false), (5,
        // true). The row awaiting focus is added even if its selection stays the same, so one
        // question covers both changes.
        if (want != m_model->IsSelected(r) || r == m_pendingFocus)
            changed.emplace_back(r, want);
    }
    const int pendingFocus = m_pendingFocus;
    // Cleared before any signal, so a later flushPendingFocus does not ask about the same row
    // again.
    m_pendingFocus = -1;
    if (changed.empty())
        return;

    QPointer<cListView> self(this);
    ++m_selectDepth;
    std::vector<std::pair<int, bool>> accepted;
    bool refused = false, focusRefused = false;
    for (const auto& [row, want] : changed) {
        bool cancel = false;
        emit ItemChanging(row, cancel);
        if (!self)
            return;
        // A receiver may have removed rows, so a row that no longer exists is dropped.
        if (!m_model || !m_model->ValidRow(row))
            continue;
        if (cancel) {
            refused = true;
            if (row == pendingFocus)
                focusRefused = true;
        } else {
            accepted.emplace_back(row, want);
        }
    }
    // Lowered before ItemChanged goes out, so selection changes made by its receivers are asked
    // about in the normal way.
    --m_selectDepth;
    if (!m_model || !m_selection)
        return;
    // The model's bits change only for accepted rows. If the example's row 2 is refused and row 5
    // accepted, both end up selected; the tentative selection then disagrees with the bits, which
    // is why mirrorAll runs after a refusal.
    for (const auto& [row, want] : accepted)
        if (m_model->ValidRow(row))
            m_model->SetSelectedBit(row, want);
    if (refused)
        mirrorAll();
    if (focusRefused) {
        m_focusRefused = true;
        // The focus is put back only if it has already moved, as in the NoUpdate case. Otherwise
        // viewSetCurrent sees m_focusRefused and does not move it. Without a valid former row the
        // current index is cleared.
        if (focusRow() == pendingFocus)
            m_selection->RawSetCurrent(m_prevFocus >= 0 && m_model->ValidRow(m_prevFocus) && m_model->ColumnCount() > 0
                                           ? m_model->index(m_prevFocus, 0)
                                           : QModelIndex());
    }
    if (m_view)
        m_view->viewport()->update();
    for (const auto& [row, want] : accepted) {
        Q_UNUSED(want);
        emit ItemChanged(row);
        if (!self)
            return;
    }
}

// Asks about a focus move that no selection request has settled. It does nothing if viewSelect has
// already consumed the pending row, so the input handlers can call it freely.
void cListView::flushPendingFocus() {
    if (m_pendingFocus < 0 || !m_model)
        return;
    const int row = m_pendingFocus;
    // Cleared before the signal, so a nested call from a receiver returns at once.
    m_pendingFocus = -1;
    if (!m_model->ValidRow(row))
        return;
    QPointer<cListView> self(this);
    bool cancel = false;
    emit ItemChanging(row, cancel);
    if (!self || !m_model || !m_selection)
        return;
    // The focus has already moved by this point, so a refusal has to restore the former row, while
    // consent needs only the ItemChanged notice.
    if (cancel) {
        m_selection->RawSetCurrent(m_prevFocus >= 0 && m_model->ValidRow(m_prevFocus) && m_model->ColumnCount() > 0
                                       ? m_model->index(m_prevFocus, 0)
                                       : QModelIndex());
        return;
    }
    emit ItemChanged(row);
}
