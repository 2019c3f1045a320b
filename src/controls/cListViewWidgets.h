#pragma once
// The widgets behind cListView: the view, its header, its selection model and the cell painter.
// Only cListView creates them.

#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTreeView>

class cListView;
class ListModel;

// What a cell `width` pixels wide shows of `text` in the widget's font: the text when its width
// (QFontMetrics::horizontalAdvance) fits, else QFontMetrics::elidedText of it at the right. Widths
// are kept per text for the next paint and fill.
QString ShownCellText(const QWidget* w, const QString& text, int width);
// QPainter::drawText of ShownCellText of the text for the rectangle's width, at the left end of
// the baseline that centres its line (QFontMetrics' height) in the rectangle's height. The glyphs
// of a text drawn again at the same width in the same font are drawn as kept from before. With
// `back`, the colour of the cell under the text: the rectangle widened by 2 pixels at the left and
// 3 at the right is filled with it, and a text drawn alike again is drawn from its pixels kept.
void DrawCellTextIn(QPainter* p, const QWidget* w, const QRect& r, const QString& text, const QColor* back = nullptr);
// The bound of the text's width in the widget's font that the column fit and the cells trust
// without measuring the text: never below QFontMetrics::horizontalAdvance of it; -1 for a text
// they always measure. `tighter`: the one the fit asks of the texts that may be the widest.
int CellTextWidthBound(const QWidget* w, const QString& text, bool tighter);
// Forgets the widths, glyphs and pixels kept per text, as before the first paint of texts never
// drawn (benchmarks and tests of that first paint).
void ForgetKeptCellTexts();
// What the lists keep per font, each with its bound: the widths of texts measured, the widenings
// of pairs of characters, the glyphs of texts laid out at a width, the pixels of cells drawn (in
// bytes). The bounds are reached by texts never seen again; what is kept then is forgotten whole.
struct KeptCellTexts {
    qsizetype widths = 0, pairs = 0, runs = 0, pixelBytes = 0;
};
constexpr KeptCellTexts kKeptCellTextsBound{32 * 1024,  // a long list's column is fitted again at each refill
                                            64 * 1024,  // every pair of the letters, digits and signs of the lists
                                            2048,       // two screens of a large window's cells
                                            16 * 1024 * 1024}; // two screens of a large window
// What is kept now in the widget's font.
KeptCellTexts KeptCellTextsOf(const QWidget* w);

// Paints one cell from the list's own tables: colour-table lookup, picture from the image list,
// text; nothing is allocated for the lookup and nothing calls back to the owner.
class ListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ListDelegate(cListView* owner, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void PaintCell(QPainter* p, const QRect& rect, int row, int col, bool selected, bool active) const;
    int RowHeight() const;

private:
    // Guarded: the widgets may outlive their list by one turn of the event loop.
    QPointer<cListView> m_owner;
    mutable QString m_text; // the cell painted last: one buffer for every cell's text
};

class ListHeader : public QHeaderView {
    Q_OBJECT
public:
    ListHeader(cListView* owner, QWidget* parent);
    void reset() override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    QPointer<cListView> m_owner;
};

class ListSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    ListSelectionModel(cListView* owner, QAbstractItemModel* model, QObject* parent);
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;

    // Changes that bypass ItemChanging (the list has already asked).
    void RawSelect(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);
    void RawSetCurrent(const QModelIndex& index);

    cListView* m_owner;

private:
    bool m_raw = false;
};

// Paints a scroll bar of the Fusion style as the bar itself would, the groove and the slider in
// bands of a few dozen lines painted apart and copied: the raster engine hands a fill taller than
// about 96 lines to its thread pool and waits for it, which costs more than the fill. The bar
// paints itself (Qt's own paint) whenever the mouse is over it or presses it, under any other
// style, and on any device but an image.
// The bar's own style option (QScrollBar::initStyleOption): what its paint and hit tests start from.
void ScrollBarOption(const QScrollBar* bar, QStyleOptionSlider* opt);

class ScrollBarBands : public QObject {
    Q_OBJECT
public:
    explicit ScrollBarBands(QScrollBar* bar);
    bool eventFilter(QObject* o, QEvent* e) override;
    int BandedPaints() const { return m_banded; }

private:
    bool paint(QScrollBar* bar, const QPaintEvent* e);

    bool m_hovered = false; // the bar may show a part under the mouse
    bool m_pressed = false; // the bar may show a part pressed
    int m_banded = 0;
    QImage m_band;
};

class ListViewWidget : public QTreeView {
    Q_OBJECT
public:
    explicit ListViewWidget(cListView* owner, QWidget* parent);
    ~ListViewWidget() override;
    void Detach() { m_owner = nullptr; }
    cListView* Owner() const { return m_owner; }

protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& options, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void paintEvent(QPaintEvent* e) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

    friend class cListView;

private:
    // The visible columns' cells as painted left to right: f(logical column, x, width).
    template <class F>
    void forEachShownCell(F f) const;
    // The part of the viewport the rows' cells cover, each cell painting its whole rectangle.
    QRect rowsArea() const;
    bool ownsBackground() const;
    void takeBackground();

    cListView* m_owner;
};
