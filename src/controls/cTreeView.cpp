/*
 * Implements a tree control with integer item handles on top of QTreeView, modelled on the Windows
 * tree view. TreeModel owns the nodes, TreeWindow turns mouse, key, scroll and edit input into
 * signals of cTreeView, and TreeSelection asks the owner's handlers before the caret item changes.
 * Opening and closing an item goes through cTreeView::requestExpand, which keeps the node's flag
 * and the view in step. A record array beside the tree holds each item's handle, data and tooltip.
 * Handlers run inside the emits and may delete items or destroy the control, so handles and
 * m_owner are looked at again afterwards.
 */
#include "controls/cTreeView.h"

#include "controls/cSystemHook.h"
#include "controls/cTreeView_p.h"
#include "controls/mImageLists.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <exception>

using osl::tv::Node;
using osl::tv::TreeModel;
using osl::tv::TreeWindow;

namespace {

// Handlers trap their own errors; one that escapes is logged here and never reaches the event loop.
template <class F>
bool guarded(F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        qWarning("tree event handler failed: %s", e.what());
    } catch (...) {
        qWarning("tree event handler failed");
    }
    // False tells the caller that the handler failed. The callers that ask for permission
    // (selection, expansion, label editing) treat this as a refusal.
    return false;
}

// Brings the text to exactly kToolTipLength characters by cutting it or padding it with blanks, so
// readers of a stored tooltip get the trailing blanks too.
QString fixedToolTip(const QString& s)
{
    if (s.size() >= cTreeView::kToolTipLength)
        return s.left(cTreeView::kToolTipLength);
    return s + QString(cTreeView::kToolTipLength - s.size(), QLatin1Char(' '));
}

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor colorOf(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr int kInfoTipMax = 1024; // the control's tip buffer, terminating NUL included

} // namespace

// ---------------------------------------------------------------------------------------------
// Item store

namespace osl::tv {

TreeModel::TreeModel(cTreeView* owner) : QAbstractItemModel(owner), m_owner(owner) {}

TreeModel::~TreeModel()
{
    // The root is a member of the model and its descendants are heap nodes. They are freed without
    // deletion notices to the owner.
    for (Node* c : m_root.children)
        release(c);
}

void TreeModel::release(Node* n)
{
    for (Node* c : n->children)
        release(c);
    delete n;
}

Node* TreeModel::nodeOf(const QModelIndex& i) const
{
    return i.isValid() ? static_cast<Node*>(i.internalPointer()) : nullptr;
}

// Relies on the stored row, so insert and removeChildren must renumber siblings whenever positions
// shift. The root is represented by the invalid index.
QModelIndex TreeModel::indexOf(const Node* n) const
{
    if (!n || n == &m_root)
        return {};
    return createIndex(n->row, 0, const_cast<Node*>(n));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = parent.isValid() ? nodeOf(parent) : &m_root;
    if (column != 0 || row < 0 || row >= static_cast<int>(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[row]);
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    const Node* n = nodeOf(child);
    // Top-level items hang under the hidden root, which the view must see as an invalid parent.
    if (!n || n->parent == &m_root || !n->parent)
        return {};
    return createIndex(n->parent->row, 0, n->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node* p = parent.isValid() ? nodeOf(parent) : &m_root;
    return static_cast<int>(p->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

// Answers by the button, not by the children present, so an item can offer to open before its
// children are loaded. rowCount still gives the real number.
bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_root.children.empty();
    return nodeOf(parent)->showsButton();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    const Node* n = nodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->text;
    case Qt::DecorationRole: {
        // The caret item shows its selected image. When the caret moves, the old and the new item
        // must therefore both be announced as changed, which caretChanged does after it has
        // updated m_caret.
        const int img = m_owner->isCaret(n) ? n->selImage : n->image;
        const mImageList::ImageList* list = m_owner->m_images.data();
        if (list && img >= 0 && img < list->Count())
            return list->Pixmap(img);
        return {}; // beyond the list: no picture
    }
    case Qt::FontRole:
        if (n->bold)
            return boldFont;
        return {};
    case Qt::CheckStateRole:
        if (checkBoxes && n->stateImage > 0)
            return n->stateImage == 2 ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* n = nodeOf(index);
    if (!n)
        return false;
    // The view may write nothing but the check box here. Edited text takes the way through
    // TreeWindow::commitData, where the owner can refuse it.
    if (role == Qt::CheckStateRole) {
        // State image 1 is unchecked and 2 is checked, here and in the rest of the control.
        n->stateImage = value.toInt() == Qt::Checked ? 2 : 1;
        changed(n);
        return true;
    }
    return false;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (checkBoxes)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

Node* TreeModel::insert(Node* parent, int pos, Node* fresh)
{
    const int n = static_cast<int>(parent->children.size());
    // Positions out of range are moved to the nearest end, so a position of -1 inserts at the
    // front.
    pos = std::clamp(pos, 0, n);
    // Handles only count upwards and are not reused within one model, so the handle of a deleted
    // item never finds a later one.
    fresh->handle = m_nextHandle++;
    fresh->parent = parent;
    fresh->row = pos;
    beginInsertRows(indexOf(parent), pos, pos);
    parent->children.insert(parent->children.begin() + pos, fresh);
    // n is the count before the insertion. Inserting at 1 among 3 children renumbers the entries
    // now at 2 and 3.
    for (int i = pos + 1; i <= n; ++i)
        parent->children[i]->row = i;
    m_byHandle.insert(fresh->handle, fresh);
    endInsertRows();
    return fresh;
}

// Removes count children of parent from first on, with their whole subtrees. The order is fixed:
// detach and renumber, forget the handles, let the view finish, notify the owner, free the nodes,
// and last report a caret change.
void TreeModel::removeChildren(Node* parent, int first, int count)
{
    const int n = static_cast<int>(parent->children.size());
    if (count <= 0 || first < 0 || first >= n)
        return;
    // A count reaching past the end is cut: first 2 and count 5 among 4 children removes 2.
    count = std::min(count, n - first);
    // While this is set, caretChanged stores the change of selection instead of emitting it, as
    // handlers must not see a half-removed tree.
    removing = true;
    beginRemoveRows(indexOf(parent), first, first + count - 1);
    std::vector<Node*> gone(parent->children.begin() + first, parent->children.begin() + first + count);
    parent->children.erase(parent->children.begin() + first, parent->children.begin() + first + count);
    for (int i = first; i < static_cast<int>(parent->children.size()); ++i)
        parent->children[i]->row = i;
    // forget the handles before the view hears of the removal, so that nothing finds them again
    std::vector<Node*> stack(gone);
    std::vector<Node*> all;
    all.reserve(gone.size());
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        all.push_back(x);
        m_byHandle.remove(x->handle);
        for (Node* c : x->children)
            stack.push_back(c);
    }
    endRemoveRows();
    removing = false;
    // one deletion notice per item, as the control sends them
    for (Node* x : all)
        m_owner->onNodeDeleted(x);
    for (Node* x : all)
        delete x;
    // Comes after the nodes are freed, because the SelChanged handler may call back into the tree.
    m_owner->flushSelChange();
}

void TreeModel::changed(const Node* n)
{
    const QModelIndex i = indexOf(n);
    if (i.isValid())
        emit dataChanged(i, i);
}

void TreeModel::buttonChanged(const Node* n)
{
    // A button that appears or disappears also alters the view's layout, so the change notice is
    // followed by a relayout.
    changed(n);
    if (m_owner->m_tree)
        m_owner->m_tree->relayout();
}

// ---------------------------------------------------------------------------------------------
// Selection: the caret item and nothing else

TreeSelection::TreeSelection(QAbstractItemModel* model, cTreeView* owner, TreeWindow* view)
    : QItemSelectionModel(model, view), m_owner(owner), m_view(view)
{
}

// Asks the owner through SelChanging before the caret moves and leaves everything as it is when
// the handler cancels or fails. The caller's selection flags are ignored: the new current item
// becomes the one selected item.
void TreeSelection::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags)
{
    // A request that arrives while the base class is carrying out a change is dropped.
    if (m_inner)
        return;
    const QModelIndex old = currentIndex();
    if (index != old && m_owner) {
        auto* model = static_cast<TreeModel*>(this->model());
        Node* now = model->nodeOf(index);
        Node* before = model->nodeOf(old);
        int cancel = 0;
        const int action = m_view ? m_view->inputAction() : TV::TVC_UNKNOWN;
        cTreeView* o = m_owner;
        const bool ok = guarded([&] {
            emit o->SelChanging(now ? now->handle : 0, before ? before->handle : 0, action, cancel);
        });
        if (!ok || cancel != 0)
            return;
    }
    // The base class calls the virtual select from inside this call, and the overrides below let a
    // selecting command through only while this flag is set.
    m_inner = true;
    QItemSelectionModel::setCurrentIndex(index, index.isValid() ? ClearAndSelect : Clear);
    m_inner = false;
}

void TreeSelection::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // Selecting apart from a caret change is ignored, so the selection cannot drift away from the
    // caret item. Clearing passes, since it selects nothing.
    if (m_inner || command == Clear || command == NoUpdate)
        QItemSelectionModel::select(index, command);
}

void TreeSelection::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    if (m_inner || command == Clear || command == NoUpdate)
        QItemSelectionModel::select(selection, command);
}

QSize TreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The height set by the owner is a minimum; a taller font still gets its full height.
    if (m_owner)
        s.setHeight(std::max(m_owner->ItemHeight(), option.fontMetrics.height()));
    return s;
}

// ---------------------------------------------------------------------------------------------
// The tree widget

TreeWindow::TreeWindow(cTreeView* owner, QWidget* parent) : QTreeView(parent), m_owner(owner)
{
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setItemsExpandable(false); // every expansion goes through the owner
    setExpandsOnDoubleClick(false);
    setAnimated(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    // Without tracking, moves would arrive only while a button is held, and MouseMove has to
    // report plain hovering as well.
    setMouseTracking(true);
    setDragEnabled(false);
    setAllColumnsShowFocus(false);
    header()->setStretchLastSection(true);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { scrolled(true, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { scrolled(false, a); });
    // the owner alone opens and closes items: anything else is put back as the owner has it
    auto restore = [this](const QModelIndex& i) {
        if (ownChange || !m_owner || !m_owner->m_model)
            return;
        Node* n = m_owner->m_model->nodeOf(i);
        if (!n)
            return;
        // setExpanded emits expanded or collapsed again, and the flag keeps that signal from
        // entering this function a second time.
        ownChange = true;
        setExpanded(i, n->expanded);
        ownChange = false;
    };
    connect(this, &QTreeView::expanded, this, restore);
    connect(this, &QTreeView::collapsed, this, restore);
}

Node* TreeWindow::nodeAt(const QPoint& p) const
{
    if (!m_owner || !m_owner->m_model)
        return nullptr;
    return m_owner->m_model->nodeOf(indexAt(p));
}

// Returns the item whose +/- button lies under the point, or null. The view's rectangle of an item
// begins after its indentation, so the button is sought in the strip directly before it: with an
// indentation of 16 and an item starting at x = 32, the strip covers 16 to 31. In right-to-left
// layouts the strip follows the item.
Node* TreeWindow::buttonAt(const QPoint& p) const
{
    Node* n = nodeAt(p);
    if (!n || !n->showsButton())
        return nullptr;
    if (!rootIsDecorated() && n->parent && !n->parent->parent)
        return nullptr; // root items have no button without lines at the root
    const QModelIndex i = m_owner->m_model->indexOf(n);
    const QRect r = visualRect(i);
    const int indent = indentation();
    QRect button = isRightToLeft() ? QRect(r.right() + 1, r.top(), indent, r.height())
                                   : QRect(r.left() - indent, r.top(), indent, r.height());
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = button;
    button = style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &opt, this);
    return button.contains(p) ? n : nullptr;
}

// Remembers the item and its check state when a mouse button or Space goes down, so that the
// release can tell whether the user toggled it. The word keeps the source (1 mouse, 2 keyboard)
// above bit 16 and the state in bit 0: a mouse press on a checked item gives 0x10001.
void TreeWindow::trackCheckPress(Node* n, int source)
{
    cTreeView* o = m_owner;
    o->m_checkItem = n ? n->handle : 0;
    const int checked = (n && n->stateImage != 1) ? 1 : 0;
    o->m_checkWord = (source << 16) | checked;
}

void TreeWindow::trackCheckRelease(Node* n, int source)
{
    cTreeView* o = m_owner;
    // The release must match the press in item and source; a mouse press on one item and a release
    // on another reports nothing.
    if (!n || n->handle != o->m_checkItem || (o->m_checkWord >> 16) != source)
        return;
    const int checked = n->stateImage != 1 ? 1 : 0;
    const int before = o->m_checkWord & 0xFFFF;
    // one report per press: a later release of another key must not report the same toggle again
    o->m_checkItem = 0;
    o->m_checkWord = 0;
    if (checked != before) {
        // The handle is copied first, as the handler may delete the node.
        const int h = n->handle;
        guarded([&] { emit o->ManualChkCanged(h); });
    }
}

void TreeWindow::mousePressEvent(QMouseEvent* e)
{
    if (!m_owner) {
        QTreeView::mousePressEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    const QPoint p = e->position().toPoint();
    const int button = cSystemHook::ButtonOf(e->button());
    Node* onButton = buttonAt(p);
    Node* under = nodeAt(p);
    // The state is taken before the MouseDown handler and the base class run, both of which may
    // change it.
    if (button)
        trackCheckPress(under, 1);
    // This flag is the permission requestExpand demands. A left press elsewhere in the tree
    // withdraws it.
    if (e->button() == Qt::LeftButton)
        o->m_buttonHit = onButton != nullptr;
    m_pressButton = e->button();
    m_pressPos = p;
    // Kept as a handle, not a pointer, because the item may be deleted before the button is
    // released.
    m_pressItem = under ? under->handle : 0;
    m_pressOnButton = onButton != nullptr;
    m_dragRaised = false;
    if (button) {
        const int shift = cSystemHook::ShiftOf(e->modifiers());
        guarded([&] { emit o->MouseDown(button, p.x(), p.y(), shift); });
    }
    // The handler may have destroyed the control, and Destroy sets m_owner to null. The same test
    // follows the other emits.
    if (!m_owner)
        return;
    if (e->button() == Qt::LeftButton && m_pressOnButton) {
        // the +/- button: toggle, without touching the selection
        if (Node* n = o->node(m_pressItem))
            o->requestExpand(n, TV::TVE_TOGGLE);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        // only the left button moves the caret; the owner selects on a right click if it wants to
        e->accept();
        return;
    }
    // TreeSelection and the currentChanged connection read this while the base class moves the
    // caret, so SelChanging and SelChanged can name the mouse as the cause.
    m_inputAction = TV::TVC_BYMOUSE;
    QTreeView::mousePressEvent(e);
    m_inputAction = TV::TVC_UNKNOWN;
}

void TreeWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_owner) {
        QTreeView::mouseReleaseEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    const QPoint p = e->position().toPoint();
    const int button = cSystemHook::ButtonOf(e->button());
    if (button) {
        const int shift = cSystemHook::ShiftOf(e->modifiers());
        guarded([&] { emit o->MouseUp(button, p.x(), p.y(), shift); });
    }
    if (!m_owner)
        return;
    // The press ends here. The copies decide about the click below, while the cleared members stop
    // later moves from starting a drag.
    const bool wasButton = m_pressOnButton;
    const bool dragged = m_dragRaised;
    const Qt::MouseButton pressed = m_pressButton;
    m_pressButton = Qt::NoButton;
    m_pressOnButton = false;
    // The base class gets a release only for the left button and only when it also got the press;
    // presses on a +/- button were kept from it.
    if (e->button() == Qt::LeftButton && !wasButton) {
        m_inputAction = TV::TVC_BYMOUSE;
        QTreeView::mouseReleaseEvent(e); // check boxes toggle here
        m_inputAction = TV::TVC_UNKNOWN;
    } else {
        e->accept();
    }
    if (!m_owner)
        return;
    // Must follow the base class call, which toggles the check box, or the comparison would find
    // no change.
    if (button)
        trackCheckRelease(nodeAt(p), 1);
    // A drag does not count as a click, nor does the release of another button than the one
    // pressed last.
    if (dragged || pressed != e->button())
        return;
    Node* under = nodeAt(p);
    const int h = under ? under->handle : 0;
    if (e->button() == Qt::LeftButton) {
        guarded([&] { emit o->Click(h); });
        if (!wasButton && under && (o->m_style & TV::TVS_SINGLEEXPAND) && m_owner) {
            int result = 0;
            const int action = under->expanded ? TV::TVE_COLLAPSE : TV::TVE_EXPAND;
            guarded([&] { emit o->ExpandSingle(h, action, result); });
            if (result == 0 && m_owner && o->node(h))
                o->requestExpand(o->node(h), TV::TVE_TOGGLE);
        }
    } else if (e->button() == Qt::RightButton) {
        // A right click withdraws the permission to expand until a +/- button is pressed again.
        o->m_buttonHit = false;
        guarded([&] { emit o->RightClick(h); });
    }
}

void TreeWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_owner) {
        QTreeView::mouseDoubleClickEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    const QPoint p = e->position().toPoint();
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    // Qt delivers a double click in place of the second press, so the press state is set up here
    // for the release that follows.
    m_pressButton = e->button();
    m_pressPos = p;
    m_dragRaised = false;
    if (Node* b = buttonAt(p)) {
        // a second hit on the button toggles again
        m_pressItem = b->handle;
        // Makes the coming release skip the base class, as after a single press on the button.
        m_pressOnButton = true;
        o->requestExpand(b, TV::TVE_TOGGLE);
        e->accept();
        return;
    }
    Node* under = nodeAt(p);
    m_pressItem = under ? under->handle : 0;
    m_pressOnButton = false;
    QTreeView::mouseDoubleClickEvent(e);
    if (!m_owner)
        return;
    guarded([&] { emit o->DblClick(); });
    if (m_owner && under && o->node(m_pressItem))
        o->requestExpand(under, TV::TVE_TOGGLE); // refused unless the button was hit last
}

void TreeWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_owner) {
        QTreeView::mouseMoveEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    const QPoint p = e->position().toPoint();
    const int shift = cSystemHook::ShiftOf(e->modifiers());
    guarded([&] { emit o->MouseMove(p.x(), p.y(), shift); });
    if (!m_owner)
        return;
    // A drag begins once per press, on an item but not on its button, and only after the mouse has
    // gone far enough: a move by (3, -4) counts as 7 pixels.
    if (m_pressButton != Qt::NoButton && !m_dragRaised && m_pressItem && !m_pressOnButton &&
        !(o->m_style & TV::TVS_DISABLEDRAGDROP) &&
        (p - m_pressPos).manhattanLength() >= QApplication::startDragDistance() && o->node(m_pressItem)) {
        // Set before the emit, so moves that arrive while the handler is still running do not
        // raise DragBegin again.
        m_dragRaised = true;
        const int button = m_pressButton == Qt::RightButton ? 2 : 1;
        if (m_pressButton == Qt::LeftButton || m_pressButton == Qt::RightButton) {
            const int h = m_pressItem;
            // The handler is given the point of the press, not the present position, so it refers
            // to the item that was grabbed.
            const QPoint at = m_pressPos;
            guarded([&] { emit o->DragBegin(button, h, at.x(), at.y()); });
        }
        return;
    }
    if (m_pressButton == Qt::NoButton)
        QTreeView::mouseMoveEvent(e); // hover only; no drag selection
}

// Handles a key in fixed steps: note the check state for Space, emit KeyDown, apply the expand and
// collapse keys, emit KeyPress for typed text, and finally pass the key to the base class. Keys
// with Alt skip the signals and the expansion rule.
void TreeWindow::keyPressEvent(QKeyEvent* e)
{
    if (!m_owner) {
        QTreeView::keyPressEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    const bool alt = e->modifiers().testFlag(Qt::AltModifier);
    const int key = cSystemHook::VirtualKeyOf(e);
    Node* caret = o->m_caret;
    if (e->key() == Qt::Key_Space && caret)
        trackCheckPress(caret, 2);
    if (!alt) {
        const int shift = cSystemHook::ShiftOf(e);
        guarded([&] { emit o->KeyDown(key, shift); });
    }
    if (!m_owner)
        return;
    // Read again because the KeyDown handler may have moved the caret or deleted its item.
    caret = o->m_caret;
    // expand and collapse keys go through the owner's rule
    if (caret && !alt) {
        switch (e->key()) {
        case Qt::Key_Left:
            // On an item that is already closed the key falls through to the base class. Right
            // does the same on an open item or one without a button.
            if (caret->expanded) {
                o->requestExpand(caret, TV::TVE_COLLAPSE);
                e->accept();
                return;
            }
            break;
        case Qt::Key_Right:
            if (!caret->expanded && caret->showsButton()) {
                o->requestExpand(caret, TV::TVE_EXPAND);
                e->accept();
                return;
            }
            break;
        case Qt::Key_Plus:
        case Qt::Key_Asterisk:
            // The key is consumed even when the request is refused, so neither the KeyPress
            // handler nor the base class sees it.
            o->requestExpand(caret, TV::TVE_EXPAND);
            e->accept();
            return;
        case Qt::Key_Minus:
            o->requestExpand(caret, TV::TVE_COLLAPSE);
            e->accept();
            return;
        default:
            break;
        }
    }
    QString text = e->text();
    if (!text.isEmpty() && !alt) {
        const int original = text.at(0).unicode();
        // The handler receives the character code and may change it: 0 drops the character,
        // another value replaces it.
        int ascii = original;
        guarded([&] { emit o->KeyPress(ascii); });
        if (!m_owner)
            return;
        if (ascii == 0) {
            e->accept();
            return; // the handler swallowed the character
        }
        if (ascii != original) {
            // Key and modifiers stay as typed and only the text differs, so the base class
            // searches for the replaced character.
            QKeyEvent changed(e->type(), e->key(), e->modifiers(), QString(QChar(ascii)), e->isAutoRepeat(),
                              static_cast<ushort>(e->count()));
            m_inputAction = TV::TVC_BYKEYBOARD;
            QTreeView::keyPressEvent(&changed);
            m_inputAction = TV::TVC_UNKNOWN;
            return;
        }
    }
    m_inputAction = TV::TVC_BYKEYBOARD;
    QTreeView::keyPressEvent(e);
    m_inputAction = TV::TVC_UNKNOWN;
}

void TreeWindow::keyReleaseEvent(QKeyEvent* e)
{
    if (!m_owner) {
        QTreeView::keyReleaseEvent(e);
        return;
    }
    cTreeView* o = m_owner;
    if (!e->modifiers().testFlag(Qt::AltModifier)) {
        const int key = cSystemHook::VirtualKeyOf(e);
        const int shift = cSystemHook::ShiftOf(e);
        guarded([&] { emit o->KeyUp(key, shift); });
    }
    QTreeView::keyReleaseEvent(e);
    // Runs for the release of any key. trackCheckRelease sorts out whether a Space press on the
    // same item came before and changed its state.
    if (m_owner && o->m_caret)
        trackCheckRelease(o->m_caret, 2);
}

void TreeWindow::focusInEvent(QFocusEvent* e)
{
    QTreeView::focusInEvent(e);
    if (cTreeView* o = m_owner)
        guarded([&] { emit o->GotFocus(); });
}

void TreeWindow::focusOutEvent(QFocusEvent* e)
{
    QTreeView::focusOutEvent(e);
    if (cTreeView* o = m_owner)
        guarded([&] { emit o->LostFocus(); });
}

bool TreeWindow::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && m_owner) {
        cTreeView* o = m_owner;
        auto* he = static_cast<QHelpEvent*>(e);
        Node* n = nodeAt(he->pos());
        // Tips need the info-tip style, and the no-tooltips style overrides it. A tip left from
        // another item is hidden as well.
        if (!n || !(o->m_style & TV::TVS_INFOTIP) || (o->m_style & TV::TVS_NOTOOLTIPS)) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        QString text = n->text;
        const int h = n->handle;
        // The tip starts as the item's text, and the handler may replace or empty it. An empty
        // text shows nothing.
        guarded([&] { emit o->InfoTip(h, text); });
        // Leaves room for the terminating NUL: at most 1023 characters are shown.
        text = text.left(kInfoTipMax - 1);
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else if (m_owner && o->node(h)) {
            // The rectangle ties the tip to the item's row, so Qt takes it away when the mouse
            // leaves the row.
            const QRect r = visualRect(o->m_model->indexOf(o->node(h)));
            QToolTip::showText(he->globalPos(), text, viewport(), r);
        }
        return true;
    }
    return QTreeView::viewportEvent(e);
}

// Replaces the base class's way of writing through the model. The owner sees the text in
// LabelEditEnd, may alter it or cancel, and only then is it stored in the node.
void TreeWindow::commitData(QWidget* editor)
{
    cTreeView* o = m_owner;
    auto* line = qobject_cast<QLineEdit*>(editor);
    Node* n = o ? o->node(m_editItem) : nullptr;
    if (!o || !line || !n)
        return;
    QString text = line->text();
    int cancel = 0;
    const int h = n->handle;
    guarded([&] { emit o->LabelEditEnd(h, text, cancel); });
    // Looked up again, since the handler may have deleted the item.
    if (cancel == 0 && m_owner && (n = o->node(h))) {
        n->text = text;
        o->m_model->changed(n);
    }
    // Marks the edit as reported, so closeEditor does not report it a second time.
    m_editItem = 0;
}

void TreeWindow::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (hint == QAbstractItemDelegate::RevertModelCache && m_owner && m_editItem) {
        // editing cancelled: the owner hears of it with no text; its answer changes nothing
        cTreeView* o = m_owner;
        QString text;
        int cancel = 0;
        const int h = m_editItem;
        // Cleared before the emit, so a nested close of the editor finds no edit left to report.
        m_editItem = 0;
        guarded([&] { emit o->LabelEditEnd(h, text, cancel); });
    }
    QTreeView::closeEditor(editor, hint);
}

void TreeWindow::scrolled(bool horizontal, int action)
{
    if (!m_owner)
        return;
    // The numbers are the Windows scroll request codes. Actions without a case below, such as no
    // action at all, are reported as the end of scrolling.
    int request = 8; // SB_ENDSCROLL
    int position = 0;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: request = 0; break;
    case QAbstractSlider::SliderSingleStepAdd: request = 1; break;
    case QAbstractSlider::SliderPageStepSub: request = 2; break;
    case QAbstractSlider::SliderPageStepAdd: request = 3; break;
    case QAbstractSlider::SliderMove:
        request = 5;
        // Cut to 16 bits, the width a Windows scroll message has for it: position 70000 is
        // reported as 4464.
        position = bar->sliderPosition() & 0xFFFF;
        break;
    case QAbstractSlider::SliderToMinimum: request = 6; break;
    case QAbstractSlider::SliderToMaximum: request = 7; break;
    default: break;
    }
    cTreeView* o = m_owner;
    // the tree scrolls by the original request whatever the handler leaves in it
    guarded([&] {
        if (horizontal)
            emit o->HScroll(position, request);
        else
            emit o->VScroll(position, request);
    });
}

} // namespace osl::tv

// ---------------------------------------------------------------------------------------------
// cTreeView

cTreeView::cTreeView(QObject* parent) : QObject(parent) {}

cTreeView::~cTreeView() { Destroy(); }

// Turns a handle into its node. Zero, negative and no longer known handles give null, which
// callers must test for.
Node* cTreeView::node(int hItem) const
{
    if (!m_model || hItem <= 0)
        return nullptr;
    return m_model->find(hItem);
}

int cTreeView::handleOf(const Node* n) const { return n ? n->handle : 0; }

bool cTreeView::isCaret(const Node* n) const { return n && n == m_caret; }

QWidget* cTreeView::Create(QWidget* hParent, int dwStyle, int nLeft, int nTop, int nWidth, int nHeight,
                           int nHeaderTop, int nHeaderBot, int Border)
{
    // Calling this again replaces the former tree, its items and its handles.
    Destroy();
    m_style = dwStyle | TV::TVS_HASLINES;
    // Only stored for Move, which insets the tree by them. Until then the tree fills the
    // container.
    m_headerTop = nHeaderTop;
    m_headerBot = nHeaderBot;
    m_buttonHit = false;
    m_tags.clear();
    m_tagNodes.clear();

    m_model = new TreeModel(this);
    m_model->checkBoxes = (m_style & TV::TVS_CHECKBOXES) != 0;

    auto* container = new QWidget(hParent);
    container->setObjectName(QStringLiteral("STATIC"));
    if (hParent)
        container->setFont(hParent->font());
    container->setGeometry(nLeft, nTop, nWidth, nHeight);

    auto* tree = new TreeWindow(this, container);
    tree->setFrameStyle((Border & TV::WS_EX_CLIENTEDGE) ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
    tree->setItemDelegate(new osl::tv::TreeDelegate(this, tree));
    tree->setModel(m_model);
    // Must come after setModel, which gives the view a selection model of its own, and before the
    // connection below, which has to watch the replacement.
    tree->setSelectionModel(new osl::tv::TreeSelection(m_model, this, tree));
    tree->setRootIsDecorated((m_style & TV::TVS_LINESATROOT) != 0);
    tree->setIndentation(16);
    tree->setGeometry(0, 0, nWidth, nHeight);
    if (m_style & TV::TVS_TRACKSELECT)
        tree->setAttribute(Qt::WA_Hover);
    QFont bold = tree->font();
    bold.setBold(true);
    // Prepared once here, because the model hands it out for each bold item the view draws.
    m_model->boldFont = bold;

    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                if (!m_model)
                    return;
                const int action = m_tree ? m_tree->inputAction() : TV::TVC_UNKNOWN;
                caretChanged(m_model->nodeOf(now), m_model->nodeOf(before), action);
            });

    m_container = container;
    m_tree = tree;
    m_itemHeight = 16;
    // -1 stands for the palette's own colour.
    m_backColor = -1;
    m_textColor = -1;
    applyColors();
    container->show();
    tree->show();
    return tree;
}

void cTreeView::caretChanged(Node* now, Node* before, int action)
{
    Node* old = m_caret;
    // Changed before the two items are announced, because the model chooses their pictures by
    // comparing them with m_caret.
    m_caret = now;
    const int hNew = handleOf(now);
    const int hOld = before ? before->handle : 0;
    if (m_model->removing) {
        // the caret left items that are being deleted: tell the owner once the tree is whole again
        m_pendingSel = {hNew, hOld, action};
        m_hasPendingSel = true;
        return;
    }
    if (old)
        m_model->changed(old);
    if (now)
        m_model->changed(now);
    guarded([&] { emit SelChanged(hNew, hOld, action); });
}

// Emits the SelChanged that caretChanged held back during a removal. The old handle may belong to
// an item that is already gone, so handlers cannot count on finding it.
void cTreeView::flushSelChange()
{
    if (!m_hasPendingSel)
        return;
    // Cleared and copied before the emit: a handler that deletes more items may store a new
    // pending change.
    m_hasPendingSel = false;
    const PendingSel p = m_pendingSel;
    if (m_caret)
        m_model->changed(m_caret);
    guarded([&] { emit SelChanged(p.hNew, p.hOld, p.action); });
}

void cTreeView::Destroy()
{
    if (m_tree) {
        // Cut first, so events that still reach the widget before its deferred deletion are left
        // to the base class.
        m_tree->m_owner = nullptr;
        m_tree->setModel(nullptr);
    }
    if (m_container) {
        m_container->hide();
        // Deferred because this may be called from a handler that runs inside one of the tree's
        // own event functions.
        m_container->deleteLater();
    } else if (m_tree) {
        m_tree->hide();
        m_tree->deleteLater();
    }
    m_container = nullptr;
    m_tree = nullptr;
    m_caret = nullptr;
    m_tags.clear();
    m_tagNodes.clear();
    delete m_model;
    m_model = nullptr;
}

void cTreeView::DeleteItem(int hItem)
{
    Node* n = node(hItem);
    if (!n)
        return;
    m_model->removeChildren(n->parent, n->row, 1);
}

// Inserts an item and returns its handle, or 0 with nothing inserted. The meaning of hRelativeItem
// depends on tRelation: with TVI_ROOT it is the sibling to follow, otherwise it is the parent (0
// for the root level). A tRelation that is none of the named constants is taken as the handle of
// the sibling to follow.
int cTreeView::AddItem(int hRelativeItem, int tRelation, const QString& sText, int lItemData, int inImage,
                       int inSelectedImage, const QString& sToolTip, bool inBold)
{
    if (!m_model)
        return 0;
    Node* parent = m_model->root();
    int pos = -1;
    if (tRelation == TV::TVI_ROOT) {
        // root level; hRelativeItem names the item to follow (0: the end)
        if (Node* after = node(hRelativeItem); after && after->parent == parent)
            pos = after->row + 1;
        else
            pos = static_cast<int>(parent->children.size());
    } else {
        if (hRelativeItem != 0) {
            parent = node(hRelativeItem);
            if (!parent)
                return 0;
        }
        const int n = static_cast<int>(parent->children.size());
        if (tRelation == TV::TVI_FIRST) {
            pos = 0;
        } else if (tRelation == TV::TVI_LAST || tRelation == 0) {
            pos = n;
        } else if (tRelation == TV::TVI_SORT) {
            pos = n;
            for (int i = 0; i < n; ++i) {
                // Goes before the first greater text, ignoring case: "Banana" among "apple" and
                // "cherry" gets position 1. Equal texts keep their order of arrival. The children
                // are expected to be sorted already.
                if (QString::compare(sText, parent->children[i]->text, Qt::CaseInsensitive) < 0) {
                    pos = i;
                    break;
                }
            }
        } else {
            Node* after = node(tRelation);
            if (!after || after->parent != parent)
                return 0;
            pos = after->row + 1;
        }
    }
    auto* fresh = new Node;
    fresh->text = sText;
    fresh->image = inImage;
    // -1 means the item looks the same whether it is selected or not.
    fresh->selImage = inSelectedImage == -1 ? inImage : inSelectedImage;
    fresh->lParam = lItemData;
    fresh->bold = inBold;
    if (m_model->checkBoxes)
        fresh->stateImage = 1;
    // Noted before the insertion. An item that shows its button according to its children gains
    // one with the first child.
    const bool firstChild = parent->children.empty() && parent != m_model->root();
    m_model->insert(parent, pos, fresh);
    if (firstChild && parent->kids < 0)
        m_model->buttonChanged(parent);
    // Links the node to its place in m_tags and m_tagNodes, which must always grow and shrink
    // together.
    fresh->tag = static_cast<int>(m_tags.size());
    m_tags.push_back(TagRecord{fresh->handle, lItemData, fixedToolTip(sToolTip)});
    m_tagNodes.push_back(fresh);
    return fresh->handle;
}

void cTreeView::onNodeDeleted(Node* n)
{
    // The caret must not keep pointing at a node that removeChildren is about to free.
    if (n == m_caret)
        m_caret = nullptr;
    if (n->tag >= 0)
        removeTag(n);
}

// Frees a record in constant time by moving the last one into its place: with 5 records, freeing 1
// moves record 4 there and updates that node's tag. Record order is therefore not insertion order
// once items have been deleted.
void cTreeView::removeTag(Node* n)
{
    const int at = n->tag;
    n->tag = -1;
    if (at < 0 || at >= static_cast<int>(m_tags.size()) || m_tagNodes[at] != n)
        return;
    const int last = static_cast<int>(m_tags.size()) - 1;
    if (at != last) {
        // the last record takes the freed place
        m_tags[at] = std::move(m_tags[last]);
        m_tagNodes[at] = m_tagNodes[last];
        m_tagNodes[at]->tag = at;
    }
    m_tags.pop_back();
    m_tagNodes.pop_back();
}

bool cTreeView::ItemChecked(int hItem) const
{
    Node* n = node(hItem);
    // Everything but state 1 counts as checked, and so does an unknown handle.
    return n ? n->stateImage != 1 : true;
}

void cTreeView::ItemChecked(int hItem, bool bState)
{
    if (Node* n = node(hItem)) {
        n->stateImage = bState ? 2 : 1;
        m_model->changed(n);
    }
}

// Returns the whole state word, not a yes or no. Callers must mask TVIS_EXPANDED, since a mere
// check box makes the value non-zero: the state image sits at bit 12, so a checked item
// contributes 0x2000.
int cTreeView::ItemExpanded(int hItem) const
{
    Node* n = node(hItem);
    if (!n)
        return 0;
    int s = 0;
    if (n == m_caret)
        s |= TV::TVIS_SELECTED;
    if (n->cut)
        s |= TV::TVIS_CUT;
    if (n->dropHilite)
        s |= TV::TVIS_DROPHILITED;
    if (n->bold)
        s |= TV::TVIS_BOLD;
    if (n->expanded)
        s |= TV::TVIS_EXPANDED;
    if (n->expandedOnce)
        s |= TV::TVIS_EXPANDEDONCE;
    s |= (n->overlay & 0xF) << 8;
    s |= (n->stateImage & 0xF) << 12;
    return s;
}

void cTreeView::ItemExpanded(int hItem, int New_ItemExpanded)
{
    if (Node* n = node(hItem))
        requestExpand(n, New_ItemExpanded);
}

// Opens or closes an item in one place for clicks, keys and program calls. The low two bits of
// code give the action and the rest are flags, passed on in the signals. True means the request
// was carried out; a refusal by rule or handler leaves the item's state alone.
bool cTreeView::requestExpand(Node* n, int code)
{
    if (!n || !m_model)
        return false;
    const int handle = n->handle;
    const bool reset = (code & TV::TVE_COLLAPSERESET) != 0;
    int action = code & 0x3;
    // A toggle becomes a definite action here, so the handlers hear of an expansion or a collapse
    // and never of a toggle.
    if (action == TV::TVE_TOGGLE)
        action = n->expanded ? TV::TVE_COLLAPSE : TV::TVE_EXPAND;
    const int flags = code & ~0x3;

    if (action == TV::TVE_EXPAND) {
        if (n->expanded || !n->showsButton())
            return false;
    } else if (action == TV::TVE_COLLAPSE) {
        if (!n->expanded) {
            // This way out lies before the button rule, so resetting a closed item works without a
            // press on a button and without signals.
            if (reset)
                collapseReset(n); // nothing to close; the children go all the same
            return reset;
        }
    } else {
        return false;
    }

    // only after a press on a +/- button
    if (!m_buttonHit)
        return false;
    int cancel = 0;
    const bool ok = guarded([&] { emit Expanding(handle, action | flags, cancel); });
    if (!ok || cancel != 0)
        return false;
    // The Expanding handler may add children, delete the item or destroy the control, so the node
    // is looked up anew.
    n = node(handle);
    if (!n || !m_tree)
        return false;

    const QModelIndex idx = m_model->indexOf(n);
    if (action == TV::TVE_EXPAND) {
        if (n->children.empty())
            return false; // nothing was loaded: the item stays closed
        n->expanded = true;
        n->expandedOnce = true;
        // Keeps the restore connection in TreeWindow from answering a change that the owner makes
        // itself.
        m_tree->ownChange = true;
        m_tree->expand(idx);
        m_tree->ownChange = false;
        m_model->changed(n);
        guarded([&] { emit Expanded(handle, 0, action | flags); });
        return true;
    }

    n->expanded = false;
    m_tree->ownChange = true;
    m_tree->collapse(idx);
    m_tree->ownChange = false;
    if ((action | flags) == TV::TVE_COLLAPSE) {
        // every collapse drops the children and the memory of the expansion
        collapseReset(n);
        return true;
    }
    if (reset)
        collapseReset(n);
    m_model->changed(n);
    guarded([&] { emit Expanded(handle, 0, action | flags); });
    return true;
}

void cTreeView::collapseReset(Node* n)
{
    n->expandedOnce = false;
    n->expanded = false;
    if (!n->children.empty())
        m_model->removeChildren(n, 0, static_cast<int>(n->children.size()));
    // Without a fixed button setting the button goes away with the children. With one it stays,
    // and the item can be opened again after its children have been reloaded.
    if (n->kids < 0)
        m_model->buttonChanged(n);
    else
        m_model->changed(n);
}

int cTreeView::ItemChild(int hItem) const { return item(hItem, TV::TVGN_CHILD); }

void cTreeView::ItemSelected(int hItem) { ItemSelect(hItem); }

int cTreeView::ItemSelected() const { return handleOf(m_caret); }

int cTreeView::ItemHeight() const { return m_itemHeight; }

void cTreeView::ItemHeight(int pixels)
{
    // Zero and negative heights restore the default of 16.
    m_itemHeight = pixels > 0 ? pixels : 16;
    if (m_tree)
        m_tree->relayout();
}

QString cTreeView::ItemText(int hItem) const
{
    Node* n = node(hItem);
    return n ? n->text : QString();
}

void cTreeView::ItemText(int hItem, const QString& sText)
{
    if (Node* n = node(hItem)) {
        n->text = sText;
        m_model->changed(n);
    }
}

int cTreeView::item(int cItem, int flag) const
{
    if (!m_model)
        return 0;
    Node* root = m_model->root();
    Node* n = node(cItem);
    // These relations do not depend on cItem, so they are answered before an unknown item is
    // turned away.
    switch (flag) {
    case TV::TVGN_ROOT:
        return root->children.empty() ? 0 : root->children.front()->handle;
    case TV::TVGN_CARET:
        return handleOf(m_caret);
    case TV::TVGN_DROPHILITE:
        return 0; // nothing is drop-highlighted: drags between windows are tracked by the owners
    case TV::TVGN_FIRSTVISIBLE:
        if (m_tree)
            return handleOf(m_model->nodeOf(m_tree->indexAt(QPoint(1, 1))));
        return 0;
    case TV::TVGN_LASTVISIBLE: {
        // Follows the last child down through open items. The result is the last item reachable
        // without opening anything and may lie outside the viewport.
        Node* x = root;
        while (!x->children.empty() && (x == root || x->expanded))
            x = x->children.back();
        return x == root ? 0 : x->handle;
    }
    default:
        break;
    }
    if (!n)
        return 0;
    switch (flag) {
    case TV::TVGN_NEXT:
        return n->row + 1 < static_cast<int>(n->parent->children.size()) ? n->parent->children[n->row + 1]->handle : 0;
    case TV::TVGN_PREVIOUS:
        return n->row > 0 ? n->parent->children[n->row - 1]->handle : 0;
    case TV::TVGN_PARENT:
        // The hidden root is not an item; the parent of a top-level item is reported as 0.
        return n->parent == root ? 0 : n->parent->handle;
    case TV::TVGN_CHILD:
        return n->children.empty() ? 0 : n->children.front()->handle;
    case TV::TVGN_NEXTVISIBLE:
        if (m_tree)
            return handleOf(m_model->nodeOf(m_tree->indexBelow(m_model->indexOf(n))));
        return 0;
    case TV::TVGN_PREVIOUSVISIBLE:
        if (m_tree)
            return handleOf(m_model->nodeOf(m_tree->indexAbove(m_model->indexOf(n))));
        return 0;
    default:
        return 0;
    }
}

void cTreeView::ItemPlusMinus(int hItem, int New_ItemPlusMinus)
{
    if (Node* n = node(hItem)) {
        // 1 and -1 both ask for a button and 0 for none. From then on the setting is fixed and no
        // longer follows the children.
        const int v = std::abs(New_ItemPlusMinus);
        if (n->kids != v) {
            n->kids = v;
            m_model->buttonChanged(n);
        }
    }
}

void cTreeView::applyColors()
{
    if (!m_tree)
        return;
    // Starts from the application's palette each time, so a colour set back to -1 returns to the
    // standard one.
    QPalette pal = QApplication::palette(m_tree);
    if (m_backColor != -1)
        pal.setColor(QPalette::Base, colorOf(m_backColor));
    if (m_textColor != -1)
        pal.setColor(QPalette::Text, colorOf(m_textColor));
    m_tree->setPalette(pal);
}

int cTreeView::ItemImage(int hItem) const
{
    Node* n = node(hItem);
    return n ? n->image : 0;
}

void cTreeView::ItemImage(int hItem, int image)
{
    if (Node* n = node(hItem)) {
        n->image = image;
        m_model->changed(n);
    }
}

int cTreeView::ItemImageSelected(int hItem) const
{
    Node* n = node(hItem);
    return n ? n->selImage : 0;
}

void cTreeView::ItemImageSelected(int hItem, int image)
{
    if (Node* n = node(hItem)) {
        n->selImage = image;
        m_model->changed(n);
    }
}

void cTreeView::ImageList(int imType, mImageList::ImageList* hImageList)
{
    QPointer<mImageList::ImageList>& slot = imType == TV::TVSIL_STATE ? m_stateImages : m_images;
    // The former list must no longer trigger repaints of this tree.
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = hImageList;
    if (!m_tree)
        return;
    // The state list is only stored and returned. The normal list sets the icon size and causes
    // repaints when it changes.
    if (imType != TV::TVSIL_STATE && hImageList) {
        m_tree->setIconSize(hImageList->ImageSize());
        connect(hImageList, &mImageList::ImageList::Changed, this, [this] {
            if (m_tree)
                m_tree->viewport()->update();
        });
    }
    m_tree->viewport()->update();
}

mImageList::ImageList* cTreeView::ImageList(int imType) const
{
    return imType == TV::TVSIL_STATE ? m_stateImages.data() : m_images.data();
}

void cTreeView::itemData(int hItem, int value)
{
    if (Node* n = node(hItem))
        n->lParam = value;
}

int cTreeView::itemData(int hItem) const
{
    Node* n = node(hItem);
    return n ? n->lParam : 0;
}

int cTreeView::ItemPlus(int hItem) const
{
    Node* n = node(hItem);
    if (!n)
        return 0;
    // A negative kids means the button follows the children; other values are the setting made by
    // ItemPlusMinus.
    return n->kids < 0 ? (n->children.empty() ? 0 : 1) : n->kids;
}

int cTreeView::ItemHandle(int nIndex) const
{
    if (m_tags.empty())
        return 0;
    // -1 asks for the last record. That is the newest item only until a deletion has moved records
    // about.
    if (nIndex == -1)
        return m_tags.back().hItem;
    if (nIndex < 0 || nIndex >= static_cast<int>(m_tags.size()))
        return 0;
    return m_tags[nIndex].hItem;
}

void cTreeView::StartEditLabel(int hItem)
{
    Node* n = node(hItem);
    if (!n || !m_tree)
        return;
    QString text = n->text;
    int cancel = 0;
    const bool ok = guarded([&] { emit LabelEditStart(hItem, text, cancel); });
    if (!ok || cancel != 0 || !m_tree || !(n = node(hItem)))
        return;
    // Set before the editor opens, because commitData and closeEditor use it to know which item is
    // being edited.
    m_tree->m_editItem = hItem;
    m_tree->edit(m_model->indexOf(n));
}

int cTreeView::HitTest(int x, int y) const
{
    if (!m_tree)
        return 0;
    return handleOf(m_tree->nodeAt(QPoint(x, y)));
}

int cTreeView::count(bool fVisible) const
{
    if (!m_model)
        return 0;
    if (!fVisible)
        return m_model->size();
    if (!m_tree)
        return 0;
    // Counts the rows that fit into the viewport, not the items in it: 200 pixels at a row height
    // of 16 give 12. The lower limit of 1 prevents a division by zero.
    const int h = std::max(1, std::max(m_itemHeight, m_tree->fontMetrics().height()));
    return m_tree->viewport()->height() / h;
}

bool cTreeView::walkEnum(QStringList& a, Node* n, int depth, bool single) const
{
    const QChar nul(u'\0');
    while (n) {
        // An entry is the text, the depth and the handle, separated by NUL characters, which an
        // ordinary text will not contain.
        a.append(n->text + nul + QString::number(depth) + nul + QString::number(n->handle));
        if (!n->children.empty())
            walkEnum(a, n->children.front(), depth + 1, single);
        Node* next = n->row + 1 < static_cast<int>(n->parent->children.size()) ? n->parent->children[n->row + 1] : nullptr;
        // With single set, the walk goes on to the next sibling only when the siblings lie under
        // the caret item. At the root level the parent counts as null, which matches when there is
        // no caret.
        if (next && single && (next->parent == m_model->root() ? nullptr : next->parent) != m_caret)
            return true;
        n = next;
    }
    return true;
}

// Appends the starting item, its following siblings and their subtrees to sArray, and returns the
// last index of the array, not a count: 2 entries already present and 3 added give 4. An empty
// array gives -1.
int cTreeView::EnumItems(QStringList& sArray, int hItem, int Enclosure, bool SingleBranch) const
{
    if (!m_model)
        return sArray.size() - 1;
    Node* start = hItem == 0 ? (m_model->root()->children.empty() ? nullptr : m_model->root()->children.front())
                             : node(hItem);
    walkEnum(sArray, start, Enclosure, SingleBranch);
    return sArray.size() - 1;
}

void cTreeView::walkFind(std::vector<int>& a, int id, Node* n, Node* limit) const
{
    while (n) {
        if (n->image != 10 && n->lParam == id)
            a.push_back(n->handle);
        if (!n->children.empty())
            walkFind(a, id, n->children.front(), nullptr);
        Node* parent = n->parent == m_model->root() ? nullptr : n->parent;
        // With a limit, the walk leaves a level whose parent is not the limit after its first
        // item. Subtrees are searched in full, because the recursion passes no limit.
        if (limit && parent != limit)
            return;
        n = n->row + 1 < static_cast<int>(n->parent->children.size()) ? n->parent->children[n->row + 1] : nullptr;
    }
}

int cTreeView::FindSpcItems(std::vector<int>& nArray, int AssmID, int hItem, int parentItem) const
{
    if (!m_model)
        return static_cast<int>(nArray.size()) - 1;
    Node* start = hItem == 0 ? (m_model->root()->children.empty() ? nullptr : m_model->root()->children.front())
                             : node(hItem);
    // A parentItem of 0 or an unknown one gives a null limit, and the search runs over all
    // following siblings.
    walkFind(nArray, AssmID, start, node(parentItem));
    return static_cast<int>(nArray.size()) - 1;
}

// Searches depth first for an exact, case-sensitive match. It moves to a further sibling only
// where the level's parent is the caret item, or at the root level when there is no caret.
Node* cTreeView::walkText(Node* n, const QString& s) const
{
    while (n) {
        if (n->text == s)
            return n;
        if (!n->children.empty()) {
            if (Node* found = walkText(n->children.front(), s))
                return found;
        }
        Node* next = n->row + 1 < static_cast<int>(n->parent->children.size()) ? n->parent->children[n->row + 1] : nullptr;
        if (next && (next->parent == m_model->root() ? nullptr : next->parent) != m_caret)
            return nullptr;
        n = next;
    }
    return nullptr;
}

int cTreeView::GetItemByText(int hItem, const QString& sText) const
{
    if (!m_model)
        return 0;
    // Unlike in EnumItems, a handle of 0 does not mean the first item; nothing is searched and the
    // result is 0.
    return handleOf(walkText(node(hItem), sText));
}

void cTreeView::SetFocus()
{
    if (m_tree)
        m_tree->setFocus(Qt::OtherFocusReason);
}

void cTreeView::Move(int nLeft, int nTop, int nWidth, int nHeight)
{
    if (!m_container || !m_tree)
        return;
    // A size of 0 keeps the present one, whereas left and top are taken as given.
    const int w = nWidth == 0 ? m_container->width() : nWidth;
    const int h = nHeight == 0 ? m_container->height() : nHeight;
    m_container->setGeometry(nLeft, nTop, w, h);
    // The tree leaves the header strips free: a height of 300 with 20 above and 30 below gives
    // 250, and the limit avoids a negative height.
    m_tree->setGeometry(0, m_headerTop, w, std::max(0, h - m_headerTop - m_headerBot));
    m_container->update();
}

QTreeView* cTreeView::hWnd() const { return m_tree; }

QWidget* cTreeView::Parent() const { return m_container; }

void cTreeView::Redraw(bool bState)
{
    if (!m_tree)
        return;
    m_tree->setUpdatesEnabled(bState);
    if (bState) {
        m_tree->viewport()->update();
        // Paints at once instead of waiting for the event loop, so the changes made while updates
        // were off appear together.
        if (m_tree->isVisible())
            m_tree->viewport()->repaint();
    }
}

// The highest valid index for ItemHandle, so -1 when there are no items.
int cTreeView::TagCount() const { return static_cast<int>(m_tags.size()) - 1; }

int cTreeView::GetItemByID(int ID) const
{
    for (const TagRecord& t : m_tags) {
        if (t.ItemData == ID)
            return t.hItem;
    }
    // Not found is -1 here, while the other lookups return 0.
    return -1;
}

QString cTreeView::GetToolTipByItem(int hItem) const
{
    Node* n = node(hItem);
    // The record must carry the same handle, or the text could belong to another item.
    if (n && n->tag >= 0 && n->tag < static_cast<int>(m_tags.size()) && m_tags[n->tag].hItem == hItem)
        return m_tags[n->tag].ToolTip;
    return {};
}

bool cTreeView::Clear()
{
    if (!m_model)
        return false;
    // The records go first, and the loop sets each tag to -1, so the deletion notices below skip
    // the removal of records one by one.
    m_tags.clear();
    m_tagNodes.clear();
    Node* root = m_model->root();
    for (Node* n : root->children) {
        std::vector<Node*> stack{n};
        while (!stack.empty()) {
            Node* x = stack.back();
            stack.pop_back();
            x->tag = -1;
            for (Node* c : x->children)
                stack.push_back(c);
        }
    }
    m_model->removeChildren(root, 0, static_cast<int>(root->children.size()));
    return true;
}

bool cTreeView::SetTVItemButton(QWidget* /*hwndTV*/, int hItem, bool fAdd)
{
    ItemPlusMinus(hItem, fAdd ? 1 : 0);
    return false;
}

// Bound by the same rule as a click: it does nothing unless the last left press in the tree hit a
// +/- button.
bool cTreeView::ItemExpand(int hItem) { return requestExpand(node(hItem), TV::TVE_EXPAND); }

bool cTreeView::ItemSelect(int hItem)
{
    Node* n = node(hItem);
    if (!m_tree || (hItem != 0 && !n))
        return false;
    auto* sel = m_tree->selectionModel();
    // Takes the way through TreeSelection, so a SelChanging handler can refuse. A handle of 0
    // gives an invalid index and clears the selection.
    sel->setCurrentIndex(m_model->indexOf(n), QItemSelectionModel::ClearAndSelect);
    if (n && m_caret == n)
        m_tree->scrollTo(m_model->indexOf(n));
    // Reads the caret after the attempt, so a refused change returns false.
    return m_caret == n;
}
