#pragma once
// Internals of cTreeView: the item store (a Qt item model), the selection model that keeps one caret
// item and lets the owner refuse a change, and the tree widget that turns input into the events.

#include "controls/cTreeView.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QItemSelectionModel>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <vector>

namespace osl::tv {

struct Node {
    int handle = 0;
    QString text;
    int image = 0;
    int selImage = 0;
    int lParam = 0;
    int stateImage = 0; // 0 none, 1 unchecked, 2 checked (check boxes)
    int overlay = 0;
    bool bold = false;
    bool cut = false;
    bool dropHilite = false;
    bool expanded = false;
    bool expandedOnce = false;
    int kids = -1; // children indicator: -1 follows the children, 0 no button, 1 button
    int tag = -1;  // index of the item's tag record, -1 none
    int row = 0;
    Node* parent = nullptr;
    std::vector<Node*> children;

    bool showsButton() const { return kids == 1 || (kids < 0 && !children.empty()); }
};

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeModel(cTreeView* owner);
    ~TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Node* root() { return &m_root; }
    Node* find(int handle) const { return m_byHandle.value(handle, nullptr); }
    Node* nodeOf(const QModelIndex& i) const;
    QModelIndex indexOf(const Node* n) const;
    int size() const { return static_cast<int>(m_byHandle.size()); }

    Node* insert(Node* parent, int pos, Node* fresh);
    // Removes children [first, first + count) of parent with their subtrees.
    void removeChildren(Node* parent, int first, int count);
    void changed(const Node* n);
    // The view caches whether an item shows a button; it learns of a change through a relayout.
    void buttonChanged(const Node* n);

    QFont boldFont;
    bool checkBoxes = false;
    bool removing = false; // inside a removal of rows

private:
    void release(Node* n);

    cTreeView* m_owner;
    Node m_root;
    QHash<int, Node*> m_byHandle;
    int m_nextHandle = 1;
};

// Keeps the selection equal to the caret item and asks the owner before the caret moves.
class TreeSelection : public QItemSelectionModel {
    Q_OBJECT
public:
    TreeSelection(QAbstractItemModel* model, cTreeView* owner, class TreeWindow* view);
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;

private:
    QPointer<cTreeView> m_owner;
    class TreeWindow* m_view;
    bool m_inner = false;
};

class TreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TreeDelegate(cTreeView* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<cTreeView> m_owner;
};

class TreeWindow : public QTreeView {
    Q_OBJECT
public:
    TreeWindow(cTreeView* owner, QWidget* parent);

    // The item whose +/- button is at p (viewport pixels), or nullptr.
    Node* buttonAt(const QPoint& p) const;
    Node* nodeAt(const QPoint& p) const;
    int inputAction() const { return m_inputAction; }
    void relayout() { scheduleDelayedItemsLayout(); }

    bool ownChange = false; // the view's expansion is being changed by the owner

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void trackCheckPress(Node* n, int source);
    void trackCheckRelease(Node* n, int source);
    void scrolled(bool horizontal, int action);

    QPointer<cTreeView> m_owner;
    int m_inputAction = TV::TVC_UNKNOWN;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPoint m_pressPos;
    int m_pressItem = 0;
    bool m_pressOnButton = false;
    bool m_dragRaised = false;
    int m_editItem = 0;

    friend class ::cTreeView;
};

} // namespace osl::tv
