#pragma once
// cListView: the list control of every window. A report-view list (Qt model/view) inside a plain
// container widget with free strips above and below it, per-cell colours from a colour table,
// cell tracking for in-place editing, and the thirty events of the list as signals.
//
// Conventions of the events: Shift 1 Shift + 2 Ctrl + 4 Alt; Button 1 left, 2 right, 4 middle;
// key codes are Windows virtual-key codes; item and sub-item indexes from 0, -1 for none;
// positions in pixels of the list's client area (the viewport: Viewport()). Arguments passed by
// reference may be changed by a handler, and the list acts on them; connect such signals
// directly (the default within one thread). Every event is raised before the list acts.
//
// Editors placed over a cell are made children of Viewport(), so that they keep their place
// over the cell's content.

#include "controls/ListItemState.h"
#include "controls/mImageLists.h"

#include <QByteArrayView>
#include <QEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeView>
#include <QVariantMap>

#include <map>
#include <set>
#include <span>
#include <vector>

class ListModel;
class QFont;
class QHeaderView;
class QLineEdit;
class QMouseEvent;
class QKeyEvent;
class QTimer;
class QWidget;
class ListViewWidget;
class ListHeader;
class ListSelectionModel;
class ListDelegate;

namespace mImageList {
class ImageList;
}

// ---- list styles (window style)
constexpr int LVS_REPORT = 0x1;
constexpr int LVS_SINGLESEL = 0x4;
constexpr int LVS_SHOWSELALWAYS = 0x8;
constexpr int LVS_SHAREIMAGELISTS = 0x40;
constexpr int LVS_AUTOARRANGE = 0x100;
constexpr int LVS_EDITLABELS = 0x200;
constexpr int LVS_NOSCROLL = 0x2000;
constexpr int LVS_NOCOLUMNHEADER = 0x4000;
// ---- extended list styles
constexpr int LVS_EX_GRIDLINES = 0x1;
constexpr int LVS_EX_SUBITEMIMAGES = 0x2;
constexpr int LVS_EX_CHECKBOXES = 0x4;
constexpr int LVS_EX_TRACKSELECT = 0x8;
constexpr int LVS_EX_HEADERDRAGDROP = 0x10;
constexpr int LVS_EX_FULLROWSELECT = 0x20;
constexpr int LVS_EX_ONECLICKACTIVATE = 0x40;
constexpr int LVS_EX_FLATSB = 0x100;
constexpr int LVS_EX_INFOTIP = 0x400;
constexpr int LVS_EX_UNDERLINEHOT = 0x800;
constexpr int LVS_EX_LABELTIP = 0x4000;
constexpr int LVS_EX_BORDERSELECT = 0x8000;
constexpr int WS_EX_CLIENTEDGE = 0x200;
// ---- rectangles, next-item flags, image-list kinds
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;
constexpr int LVNI_ALL = 0x0;
constexpr int LVNI_FOCUSED = 0x1;
constexpr int LVNI_SELECTED = 0x2;
constexpr int LVNI_CUT = 0x4;
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;
// ---- scroll request codes of HScroll / VScroll
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

// The colour of an editable cell's text: RGB(7,164,37).
constexpr int kEditableColor = 0x25A407;

// The private drop message: sending it to a list window raises that list's PasteComp once.
constexpr int WM_USER_PASTECOMP = 0x465;
constexpr QEvent::Type PasteCompEventType = QEvent::Type(QEvent::User + 101);
// Sends the drop message to a list window (cListView::hWnd() or its viewport); true when a list
// took it.
bool SendPasteComp(QWidget* listWindow);

class cListView;
// The ratio of a font's average character width to the old system font's, never below 1: the
// factor that turns the windows' widths into widths that hold the same texts in that font.
double ColumnWidthScale(const QFont& font);
// Whether the lists take the widths their windows give in the old system font's measure and show
// them scaled to their own font (the program turns it on at start). Off, widths are pixels.
void ScaleListWidthsToFont(bool on);
// Whether what holds a text the user reads to decide widens to that text at the font: a width a
// window gives a shown column to the column's head, the main window's left column to its panels
// and card. The program turns it on at start; off, the windows keep the pixel sizes their code
// gives. A size the user gave stays his.
void ShowTextsWhole(bool on);
bool TextsShownWhole();
// The list a widget belongs to (its view, the view's viewport or anything placed in them), or null;
// for finding the list under the mouse.
cListView* ListViewOfWidget(QWidget* w);

class cListView : public QObject {
    Q_OBJECT
public:
    explicit cListView(QObject* parent = nullptr);
    ~cListView() override;

    // ---- window
    // Builds the container on hParent and the list in it; returns the list window.
    QTreeView* Create(QWidget* hParent, int dwStyle, int nLeft, int nTop, int nWidth, int nHeight,
                      int nHeaderTop = 0, int nHeaderBot = 0, bool bInitImageList = true, int Border = 0);
    void Destroy();
    QTreeView* hWnd() const;
    QWidget* Viewport() const;
    QWidget* hWnd_Parent() const;
    QHeaderView* HeaderhWnd() const;
    ListModel* Model() const;
    bool Visible() const;
    void Visible(bool v);
    void SetFocus();
    void Move(int nLeft, int nTop, int nWidth = 0, int nHeight = 0);
    void SetOffsetTop(int v) { m_offsetTop = v; }
    void SetBotZone(int v) { m_botZone = v; }

    // ---- items and columns (the colour table follows them)
    int AddItem(const QString& sText, int lIndex = -1, int iIcon = 0, int iIndent = 0, qint64 lItemData = 0,
                int nBackColor = -1, int nForeColor = -1);
    // The same with the texts of the item and its first sub-items at once (a long fill).
    int AddItem(std::span<const QStringView> Texts, int lIndex = -1, int iIcon = 0, int iIndent = 0,
                qint64 lItemData = 0, int nBackColor = -1, int nForeColor = -1);
    // The same with the texts in UTF-8 as a statement gives them (no string made for a cell); each
    // reads back as QString::fromUtf8 of its bytes.
    // foreCells (bit s: sub-item s, up to 31) gives those cells the text colour cellFore, as
    // SubItemForeColor would after the item is added.
    int AddItemUtf8(std::span<const QByteArrayView> Texts, int lIndex = -1, int iIcon = 0, int iIndent = 0,
                    qint64 lItemData = 0, int nBackColor = -1, int nForeColor = -1, quint32 foreCells = 0,
                    int cellFore = 0);
    int AddColumn(int Index, const QString& sText, int lWidth);
    bool RemoveItem(int lIndex);
    bool RemoveColumn(int lIndex);
    void Clear();
    int count() const;
    // Rows added at the end until EndAppend reach the view at once (see ListModel); nests.
    void BeginAppend();
    void EndAppend();
    // Makes room for inValue items at once (flags are not used: the list holds its own items).
    void CountSet(int flag, int inValue);
    int ColumnsCount() const;

    // ---- item record
    QString ItemCaption(int lIndex) const;
    void ItemCaption(int lIndex, const QString& sCaption);
    QString SubItemCaption(int lIndex, int lSubItemIndex) const;
    void SubItemCaption(int lIndex, int lSubItemIndex, const QString& sCaption);
    QString ItemText(int iSubItem, int lIndex) const;
    void ItemText(int iSubItem, int lIndex, const QString& sText);
    int SubItemIconIndex(int lIndex, int lSubItemIndex) const;
    void SubItemIconIndex(int lIndex, int lSubItemIndex, int lImage);
    int ItemIconIndex(int lIndex) const;
    void ItemIconIndex(int lIndex, int lIconIndex);
    int ItemIndent(int lIndex) const;
    void ItemIndent(int lIndex, int lIndent);
    qint64 itemData(int lIndex) const;
    void itemData(int lIndex, qint64 lItemData);
    qint64 ItemColor(int lIndex) const { return itemData(lIndex); }
    void ItemColor(int lIndex, qint64 mark) { itemData(lIndex, mark); }

    // ---- item state and selection
    bool ItemSelected(int lIndex) const;
    void ItemSelected(int lIndex, bool bState);
    bool ItemChecked(int lIndex) const;
    void ItemChecked(int lIndex, bool bState);
    int SelectedCount() const;
    int SelectedItem() const;
    int GetSelectedItem() const;
    void SetSelectedItem(int lIndex, bool fl = true);
    void SelectAll(bool flSelect = true);
    int ItemNext(int lStartIndex, int fParam) const;
    int TopItem() const;
    int ItemCountPerPage() const;

    // ---- columns and header
    // The widths the windows give (AddColumn, columnWidth) are in the windows' measure: pixels, or,
    // with ScaleListWidthsToFont, the old system font's, shown scaled by WidthScale. A width the
    // user gave a column by its divider wins over them; the column is found again by its head text.
    // The shown width in the windows' measure: columnWidth(iColumn, columnWidth(iColumn)) keeps it.
    int columnWidth(int iColumn) const;
    // A window's width (-1 fits the cells, -2 the cells and the head; 0 hides the column).
    void columnWidth(int iColumn, int lValue);
    // The width in pixels as shown, and set as it is (a column that fills what the others leave).
    int ColumnPixels(int iColumn) const;
    void ColumnPixels(int iColumn, int lPixels);
    // Pixels per unit of the windows' measure: 1, or the list font's ColumnWidthScale.
    double WidthScale() const;
    // A column the user must read whole: after each fill it is widened to its widest cell (never
    // narrowed, nor when hidden or sized by the user).
    void FitColumnToText(int iColumn, bool on = true);
    // The width that shows every cell of the column whole.
    int NeededColumnWidth(int iColumn) const;
    // The room right of the last column, while there is some, widens the columns whose cells are
    // cut, left to right, as far as their cells need (after each fill and as the list is sized);
    // the widths the program and the user gave stay the columns' own and come back when the room
    // goes.
    void UseRoomForCutTexts(bool on = true);
    // The widths the user gave the columns by their dividers, by column key (0: a later column of
    // a head that has none of its own); setting them applies them to the shown columns at once.
    QVariantMap UserColumnWidths() const;
    void UserColumnWidths(const QVariantMap& widths);
    QString ColumnText(int lColumn) const;
    void ColumnText(int lColumn, const QString& sText);
    int ColumnImage(int lColumn) const; // columns numbered from 1
    void ColumnImage(int lColumn, int lImage);
    int ColumnIcon(int iActiveColumn) const;
    void ColumnIcon(int iActiveColumn, int nIcon);

    // ---- styles
    void MultiSelect(bool on) { changeStyle(false, on ? 0 : LVS_SINGLESEL, on ? LVS_SINGLESEL : 0); }
    void CheckBoxes(bool on) { exStyle(LVS_EX_CHECKBOXES, on); }
    void TrackSelect(bool on) { exStyle(LVS_EX_TRACKSELECT, on); }
    void FullRowSelect(bool on) { exStyle(LVS_EX_FULLROWSELECT, on); }
    void InfoTips(bool on) { exStyle(LVS_EX_INFOTIP, on); }
    void SetStyleEx(int inValue) { changeStyle(true, inValue, 0); }

    // ---- pictures of the whole list
    mImageList::ImageList* ImageList(int ilType) const;
    void ImageList(int ilType, mImageList::ImageList* hImgLst);

    // ---- geometry and hit tests (client coordinates of the viewport)
    bool GetItemRect(int iIndex, int FLAGS, int& lLeft, int& lTop, int& lRight, int& lBottom) const;
    bool GetSubItemRect(int iIndex, int iSubItem, int FLAGS, int& lLeft, int& lTop, int& lRight,
                        int& lBottom) const;
    QRect SubItemRect(int iIndex, int iSubItem, int FLAGS = LVIR_BOUNDS) const;
    int HitTest(int x, int y) const;
    void GetItemFromPos(int x, int y, int& ItemInd, int& SubItemInd) const;
    void EnsureVisible(int lIndex);

    // ---- painting
    void Refresh();
    void RedrawItem(int iIndex);
    void RedrawAllItems();
    // Stands in for the focus rectangle a window draws around a cell on the list's surface: the
    // frame is painted until cleared or until RedrawItem of its row.
    void DrawFocusRect(int iItem, int iSubItem);
    void ClearFocusRect();

    // ---- editing cells from the keyboard
    // Whether a cell is drawn as editable (text in kEditableColor).
    bool CellEditable(int iItem, int iSubItem) const;
    // Opens a cell's editor as a double-click on it does: the cell becomes the tracked one
    // (NewCell) and DblClick follows. False, with nothing raised, for a cell not drawn as editable.
    bool EditCell(int iItem, int iSubItem);
    // EditCell on the next (Back: previous) editable cell of the row after iSubItem, in the order the
    // columns are shown; hidden and zero-width columns are passed over. False when there is none.
    bool EditNextCell(int iItem, int iSubItem, bool Back);

    // ---- the list's own label editor
    void StartEdit(int lIndex);
    QLineEdit* hWnd_Edit() const;

    // ---- colours of cells and rows
    int SubItemForeColor(int item, int SubItem) const;
    void SubItemForeColor(int item, int SubItem, int nColor);
    int SubItemBackColor(int item, int SubItem) const;
    void SubItemBackColor(int item, int SubItem, int nColor);
    // The same for the sub-items FirstSub to LastSub of an item at once.
    void SubItemsForeColor(int item, int FirstSub, int LastSub, int nColor);
    void SubItemsBackColor(int item, int FirstSub, int LastSub, int nColor);
    int ItemForeColor(int item) const;
    void ItemForeColor(int item, int nColor);
    int ItemBackColor(int item) const;
    void ItemBackColor(int item, int nColor);

    // ---- per-list state kept for the windows
    int CurrDataType() const { return m_currDataType; }
    void CurrDataType(int v) { m_currDataType = v; }
    qint64 CurrSpcID() const { return m_currSpcID; }
    void CurrSpcID(qint64 v) { m_currSpcID = v; }
    QString CurrSpcPN() const { return m_currSpcPN; }
    void CurrSpcPN(const QString& v) { m_currSpcPN = v; }
    QString CurrSpcKN() const { return m_currSpcKN; }
    void CurrSpcKN(const QString& v) { m_currSpcKN = v; }
    int ColIndTYP() const { return m_colIndTYP; }
    void ColIndTYP(int v) { m_colIndTYP = v; }
    int ColCompID() const { return m_colCompID; }
    void ColCompID(int v) { m_colCompID = v; }
    int ColIndGRP() const { return m_colIndGRP; }
    void ColIndGRP(int v) { m_colIndGRP = v; }
    int ColIndCLS() const { return m_colIndCLS; }
    void ColIndCLS(int v) { m_colIndCLS = v; }
    int ColIndPN() const { return m_colIndPN; }
    void ColIndPN(int v) { m_colIndPN = v; }
    int ColIndKN() const { return m_colIndKN; }
    void ColIndKN(int v) { m_colIndKN = v; }
    int ColIndLink() const { return m_colIndLink; }
    void ColIndLink(int v) { m_colIndLink = v; }
    bool HasComp() const { return m_hasComp; }
    void HasComp(bool v) { m_hasComp = v; }
    bool PossibleEdit() const { return m_possibleEdit; }
    void PossibleEdit(bool v) { m_possibleEdit = v; }
    int SelItem() const { return m_selItem; }
    int SelSubItem() const { return m_selSubItem; }

signals:
    void Click(int iItem, int iSubItem, int Button);
    void DblClick(int iItem, int iSubItem, int Button);
    void Hover();
    void GotFocus();
    void LostFocus();
    void ReturnKey();
    void ReleaseCapture();
    void DeleteAllItems();
    void DeleteItem(int iIndex);
    void CustomDraw(qint64 lParam); // declared only; never raised
    void ItemInsert(int iIndex);
    void ItemChanged(int iIndex);
    void ItemActivate(int iIndex);
    void ColumnClick(int iColumn);
    void GetInfoTip(int iItem, QString& sText);
    void KeyDown(int KeyCode, int Shift);
    void ItemChanging(int iIndex, bool& Cancel);
    void LabelStartEdit(int iItem, bool& Cancel, qint64 lParam);
    void HotTrackSelect(int iItem, int iSubItem, bool& Cancel);
    void DragBegin(int iItem, int iSubItem, int Button);
    void LabelEndEdit(int iItem, QString& sNewText, bool& Cancel, qint64 lParam);
    void NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void PasteComp();
    void HScroll(int cPos, int& flag);
    void VScroll(int cPos, int& flag);
    void MouseDown(int Button, int x, int y, int Shift);
    void MouseMove(int x, int y, int Shift);
    void MouseUp(int Button, int x, int y, int Shift);
    void KeyUp(int KeyCode, int Shift);
    void KeyPress(int& KeyAscii);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class ListViewWidget;
    friend class ListSelectionModel;
    friend class ListDelegate;
    friend class ListHeader;

    void changeStyle(bool extended, int add, int remove);
    void exStyle(int bits, bool on) { changeStyle(true, on ? bits : 0, on ? 0 : bits); }
    void applyStyles();
    void checkColorIndex(int item, int sub) const;
    void colorRange(int item, int FirstSub, int LastSub, bool fore, int nColor);
    int rowHeight() const;
    void repaintRow(int row);
    void trackCell(int x, int y);
    void hitCell(int x, int y, int& item, int& sub) const;
    int focusRow() const;
    void setFocusRow(int row);
    void ensureRowVisible(int row);
    void mirrorRow(int row);
    void mirrorAll();
    bool changeItemState(int row, bool selected, bool giveFocus);
    // Column widths: the key of a column, a width set by the program, the widening after a fill.
    // The first column of a head is kept under the head's text, a later one of the same head under
    // the text and its number ("Обозначение#2"); occurrence gives that number.
    QString columnKey(int col, int* occurrence = nullptr) const;
    // The width the user gave the column, null when none.
    const int* userWidth(int col) const;
    void setColumnPixels(int col, int px);
    void widenToHead(int col);
    void noteFill(int row);
    int itemAdded(int row); // after a row was added: the frame item, the fill and ItemInsert
    void fitColumns();
    void noteRoom();
    void spreadRoom();
    int cellNeed(int row, int col) const;
    int cellExtra(int row, int col) const; // cellNeed without the text
    // The most of cellNeed (or, without `cells`, of the text's width) over the rows from `from` on;
    // `at`: a row that needs it (-1 none).
    int widestNeed(int col, int from, bool cells, int* at = nullptr) const;
    // The widest need of a column as the fit and the room spreading read it, kept between them so
    // that a sizing or a cell set measures no column over all its rows again (see MeasuredColumn).
    int measuredNeed(int col);
    // The most of cellNeed over the rows from `from` on, for the fit after a fill or a cell set.
    int fitNeed(int col, int from);
    int cellMeasure(int row, int col) const; // cellNeed, the widths kept per font
    void cellMeasuredAgain(int row, int col);
    void rowMeasuresMoved(int row, bool inserted);
    void headerResized(int col, int newSize);
    void endLabelEdit(bool cancelled);

    // Hooks called by the list widget around its own handling of an event.
    bool viewMousePress(QMouseEvent* e);
    void viewMousePressDone(QMouseEvent* e);
    bool viewMouseMove(QMouseEvent* e);
    bool viewMouseRelease(QMouseEvent* e);
    void viewMouseReleaseDone(QMouseEvent* e);
    void viewDoubleClick(QMouseEvent* e);
    void viewKeyPress(QKeyEvent* e);
    void viewKeyRelease(QKeyEvent* e);
    bool viewToolTip(const QPoint& pos, const QPoint& globalPos);
    void viewFocus(bool in);
    void viewScrollAction(bool horizontal, int action);
    void viewSliderReleased(bool horizontal);
    // Selection requests of the view, filtered through ItemChanging.
    void viewSelect(const QItemSelection& sel, QItemSelectionModel::SelectionFlags command);
    void viewSetCurrent(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);
    void flushPendingFocus();
    // The view is being destroyed (its window went first): nothing of it may be read from here on.
    void viewDestroyed();

    QPointer<QWidget> m_container;
    QPointer<ListViewWidget> m_view;
    QPointer<QWidget> m_headerViewport; // watched for the user's own divider moves
    QPointer<ListModel> m_model;
    QPointer<ListSelectionModel> m_selection;
    QPointer<ListDelegate> m_delegate;
    QPointer<mImageList::ImageList> m_images[3];
    QPointer<QLineEdit> m_labelEditor;
    QTimer* m_hoverTimer = nullptr;

    int m_style = 0;
    int m_exStyle = 0;
    int m_offsetTop = 0;
    int m_botZone = 0;
    int m_hoverTime = 400;
    mutable int m_rowHeight = 0;

    // Tracked cell and the cell of the last click.
    int m_trackItem = 0;
    int m_trackSubItem = 0;
    bool m_trackEditable = false;
    int m_selItem = 0;
    int m_selSubItem = 0;

    // Press in progress.
    int m_pressButton = 0;
    QPoint m_pressPos;
    int m_pressItem = -1;
    int m_pressSubItem = -1;
    bool m_dragStarted = false;
    bool m_clickPending = false;

    // Selection bookkeeping.
    int m_pendingFocus = -1;
    int m_prevFocus = -1;
    int m_selectDepth = 0;
    bool m_focusRefused = false;
    bool m_batch = false;
    int m_batchFocus = -1;
    std::vector<unsigned char> m_scratch;
    int m_labelItem = -1;

    // Column widths.
    std::set<int> m_fitColumns;
    std::map<QString, int> m_userWidths;
    int m_fitFrom = -1;
    bool m_fitPending = false;
    bool m_settingWidth = false;
    bool m_headerByUser = false;
    bool m_useRoom = false;
    bool m_roomPending = false;
    bool m_spreading = false;
    std::map<int, int> m_spread; // by column: the pixels the room added to its own width
    // By column, the widest cellNeed over the rows [0, upto) and a row that needs it (-1 none):
    // rows added below are measured when asked, a cell set above them at once, and the column
    // again over all its rows only when its widest cell narrowed or left.
    struct MeasuredColumn {
        int need = 0;
        int at = -1;
        int upto = 0;
    };
    // What a cell's need depends on beyond its row: the measures are dropped when it changes.
    struct MeasureKey {
        QFont font;
        int dpi = 0;
        int exStyle = 0;
        const void* images = nullptr;
        int iconWidth = 0;
        int icons = 0;
        bool operator==(const MeasureKey&) const = default;
    };
    MeasureKey measureKey() const;
    MeasuredColumn& measured(int col);
    std::vector<MeasuredColumn> m_measured;
    MeasureKey m_measureKey;

    // Cell framed by DrawFocusRect.
    int m_frameItem = -1;
    int m_frameSubItem = -1;

    // Per-list state.
    int m_currDataType = 0;
    qint64 m_currSpcID = 0;
    QString m_currSpcPN;
    QString m_currSpcKN;
    int m_colIndTYP = -1; // -1: the list has no column of component types
    int m_colCompID = 0;
    int m_colIndGRP = 0;
    int m_colIndCLS = 0;
    int m_colIndPN = 0;
    int m_colIndKN = 0;
    int m_colIndLink = 0;
    bool m_hasComp = false;
    bool m_possibleEdit = false;
};

// A batch of rows appended to a list for its lifetime, ended also when the fill ends in an error.
class ListAppend {
public:
    explicit ListAppend(cListView& lv) : m_lv(lv) { m_lv.BeginAppend(); }
    ~ListAppend() { m_lv.EndAppend(); }
    ListAppend(const ListAppend&) = delete;
    ListAppend& operator=(const ListAppend&) = delete;

private:
    cListView& m_lv;
};

// Windows virtual-key code of a key event (letters and digits as their capital ASCII codes;
// Cyrillic letters as the Latin keys they share on the keyboard); 0 when unknown.
int VirtualKeyFromEvent(const QKeyEvent* e);
// Shift 1 + Ctrl 2 + Alt 4 of a set of modifiers.
int ShiftStateFromModifiers(Qt::KeyboardModifiers m);
