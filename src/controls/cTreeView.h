#pragma once
// The tree view of every window that shows a tree (the assembly tree of the main window, the tree of
// the assembly-tree window).
//
// One tree widget inside a plain container widget, so that the owner can keep a strip above and below
// the tree in the same rectangle. Items are addressed by handles (positive integers, 0 = none) as the
// windows' code expects. The class's own decisions:
//  - an item expands or collapses only after the user pressed an item's +/- button with the left
//    button; any other request (keyboard, double-click, single-expand, the program) is refused until
//    then, and the permission lasts until the next left press off a button or the next right click;
//  - every collapse deletes the item's children and forgets that it was ever expanded, so that the
//    owner loads them afresh in `Expanding` at the next expansion;
//  - the class keeps a tag record per item (its item data and a 70-character tooltip text).
//
// Events are signals with the argument lists the windows' handlers expect: Windows virtual-key
// codes, Shift 1/2/4, Button 1/2/4, positions in the tree's client pixels. Arguments passed by
// reference may be set by the handler; connect with Qt::DirectConnection (the default within the
// GUI thread). They are raised synchronously, before the tree acts on the input.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>
#include <QTreeView>

class QWidget;

namespace mImageList {
class ImageList;
}

namespace osl::tv {
class TreeModel;
class TreeWindow;
struct Node;
}

// Tree-view constants, with the values of the common control.
namespace TV {
enum : int {
    // styles (dwStyle of Create)
    TVS_HASBUTTONS = 0x1,
    TVS_HASLINES = 0x2,
    TVS_LINESATROOT = 0x4,
    TVS_EDITLABELS = 0x8,
    TVS_DISABLEDRAGDROP = 0x10,
    TVS_SHOWSELALWAYS = 0x20,
    TVS_NOTOOLTIPS = 0x80,
    TVS_CHECKBOXES = 0x100,
    TVS_TRACKSELECT = 0x200,
    TVS_SINGLEEXPAND = 0x400,
    TVS_INFOTIP = 0x800,
    TVS_FULLROWSELECT = 0x1000,

    WS_EX_CLIENTEDGE = 0x200,

    // places of AddItem (tRelation); item handles are positive, so these never clash with them
    TVI_ROOT = -0x10000,
    TVI_FIRST = -0x0FFFF,
    TVI_LAST = -0x0FFFE,
    TVI_SORT = -0x0FFFD,

    // relations of `item`
    TVGN_ROOT = 0x0,
    TVGN_NEXT = 0x1,
    TVGN_PREVIOUS = 0x2,
    TVGN_PARENT = 0x3,
    TVGN_CHILD = 0x4,
    TVGN_FIRSTVISIBLE = 0x5,
    TVGN_NEXTVISIBLE = 0x6,
    TVGN_PREVIOUSVISIBLE = 0x7,
    TVGN_DROPHILITE = 0x8,
    TVGN_CARET = 0x9,
    TVGN_LASTVISIBLE = 0xA,

    // expand actions
    TVE_COLLAPSE = 0x1,
    TVE_EXPAND = 0x2,
    TVE_TOGGLE = 0x3,
    TVE_EXPANDPARTIAL = 0x4000,
    TVE_COLLAPSERESET = 0x8000,

    // item state bits
    TVIS_SELECTED = 0x2,
    TVIS_CUT = 0x4,
    TVIS_DROPHILITED = 0x8,
    TVIS_BOLD = 0x10,
    TVIS_EXPANDED = 0x20,
    TVIS_EXPANDEDONCE = 0x40,
    TVIS_OVERLAYMASK = 0xF00,
    TVIS_STATEIMAGEMASK = 0xF000,

    // image-list kinds
    TVSIL_NORMAL = 0,
    TVSIL_STATE = 2,

    // causes of a selection change (Action of SelChanged / SelChanging)
    TVC_UNKNOWN = 0,
    TVC_BYMOUSE = 1,
    TVC_BYKEYBOARD = 2,
};
} // namespace TV

class cTreeView : public QObject {
    Q_OBJECT
public:
    // One tag record per item added through AddItem.
    struct TagRecord {
        int hItem = 0;
        int ItemData = 0;
        QString ToolTip; // exactly 70 characters, blank-padded or cut
    };
    static constexpr int kToolTipLength = 70;

    explicit cTreeView(QObject* parent = nullptr);
    ~cTreeView() override;

    // Builds the container (child of hParent) and the tree inside it; returns the tree widget.
    QWidget* Create(QWidget* hParent, int dwStyle, int nLeft, int nTop, int nWidth, int nHeight,
                    int nHeaderTop, int nHeaderBot, int Border);
    // Destroys both widgets; no event is raised afterwards.
    void Destroy();

    void DeleteItem(int hItem);
    int AddItem(int hRelativeItem, int tRelation, const QString& sText, int lItemData, int inImage,
                int inSelectedImage, const QString& sToolTip, bool inBold);

    bool ItemChecked(int hItem) const;
    void ItemChecked(int hItem, bool bState);
    int ItemExpanded(int hItem) const;              // all state bits of the item
    void ItemExpanded(int hItem, int New_ItemExpanded); // an expand request (TVE_*)
    int ItemChild(int hItem) const;
    void ItemSelected(int hItem);
    int ItemSelected() const;
    int ItemHeight() const;
    void ItemHeight(int pixels);
    QString ItemText(int hItem) const;
    void ItemText(int hItem, const QString& sText);
    int item(int cItem, int flag) const;
    void ItemPlusMinus(int hItem, int New_ItemPlusMinus);
    int ItemImage(int hItem) const;
    void ItemImage(int hItem, int image);
    int ItemImageSelected(int hItem) const;
    void ItemImageSelected(int hItem, int image);
    void ImageList(int imType, mImageList::ImageList* hImageList);
    mImageList::ImageList* ImageList(int imType) const;
    void itemData(int hItem, int value);
    int itemData(int hItem) const;
    int ItemPlus(int hItem) const;
    int ItemHandle(int nIndex) const;
    void StartEditLabel(int hItem);
    int HitTest(int x, int y) const;
    int count(bool fVisible) const;
    int EnumItems(QStringList& sArray, int hItem, int Enclosure, bool SingleBranch) const;
    int FindSpcItems(std::vector<int>& nArray, int AssmID, int hItem, int parentItem) const;
    int GetItemByText(int hItem, const QString& sText) const;
    void SetFocus();
    void Move(int nLeft, int nTop, int nWidth, int nHeight);
    QTreeView* hWnd() const;
    QWidget* Parent() const;
    void Redraw(bool bState);
    int TagCount() const;
    int GetItemByID(int ID) const;
    QString GetToolTipByItem(int hItem) const;
    bool Clear();
    bool SetTVItemButton(QWidget* hwndTV, int hItem, bool fAdd);
    bool ItemExpand(int hItem);
    bool ItemSelect(int hItem);

    // Whether the last left press in the tree hit an item's +/- button.
    bool ButtonHit() const { return m_buttonHit; }

signals:
    void Click(int hItem);
    void RightClick(int hItem);
    void DblClick();
    void LostFocus();
    void GotFocus();
    void HScroll(int position, int& request);
    void VScroll(int position, int& request);
    void Expanded(int hItemNew, int hItemOld, int Action);
    void ExpandSingle(int hItem, int Action, int& result);
    void Expanding(int hItem, int Action, int& Cancel);
    void SelChanged(int hItemNew, int hItemOld, int Action);
    void SelChanging(int hItemNew, int hItemOld, int Action, int& Cancel);
    void InfoTip(int hItem, QString& sText);
    void LabelEditStart(int hItem, QString& sText, int& Cancel);
    void LabelEditEnd(int hItem, QString& sText, int& Cancel);
    void DragBegin(int Button, int hItem, int x, int y);
    void ManualChkCanged(int hItem);
    void MouseDown(int Button, int x, int y, int Shift);
    void MouseMove(int x, int y, int Shift);
    void MouseUp(int Button, int x, int y, int Shift);
    void KeyPress(int& KeyAscii);
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);

private:
    friend class osl::tv::TreeModel;
    friend class osl::tv::TreeWindow;

    osl::tv::Node* node(int hItem) const;
    int handleOf(const osl::tv::Node* n) const;
    // An expand request of any origin; refused unless the last left press hit a +/- button.
    bool requestExpand(osl::tv::Node* n, int code);
    void collapseReset(osl::tv::Node* n);
    void onNodeDeleted(osl::tv::Node* n); // removes its tag record
    void removeTag(osl::tv::Node* n);
    void applyColors();
    void caretChanged(osl::tv::Node* now, osl::tv::Node* before, int action);
    bool walkEnum(QStringList& a, osl::tv::Node* n, int depth, bool single) const;
    void walkFind(std::vector<int>& a, int id, osl::tv::Node* n, osl::tv::Node* limit) const;
    osl::tv::Node* walkText(osl::tv::Node* n, const QString& s) const;
    bool isCaret(const osl::tv::Node* n) const;
    void flushSelChange();

    osl::tv::TreeModel* m_model = nullptr;
    QPointer<QWidget> m_container;
    QPointer<osl::tv::TreeWindow> m_tree;
    int m_style = 0;
    int m_headerTop = 0;
    int m_headerBot = 0;
    int m_itemHeight = 16;
    int m_backColor = -1;
    int m_textColor = -1;
    bool m_buttonHit = false;
    int m_checkItem = 0;   // item remembered at the last press or Space
    int m_checkWord = 0;   // low word: checked at the press; high word: 1 mouse, 2 keyboard
    std::vector<TagRecord> m_tags;
    std::vector<osl::tv::Node*> m_tagNodes; // the item of each record
    QPointer<mImageList::ImageList> m_images;
    QPointer<mImageList::ImageList> m_stateImages;
    osl::tv::Node* m_caret = nullptr;
    struct PendingSel {
        int hNew = 0;
        int hOld = 0;
        int action = 0;
    };
    PendingSel m_pendingSel;
    bool m_hasPendingSel = false;
};
