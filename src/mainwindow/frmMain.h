#pragma once
// The main window: the assembly tree on the left above the information box, the specification list
// on the right, the task bar of open windows at the bottom, the menus, the message timer, and the
// program's end when it closes.
//
// Files: frmMain.cpp (loading, layout, splitters, menus, task bar, timer, closing), frmMain_Tree.cpp
// (the assembly tree and its status bar), frmMain_ListBase.cpp (the list's fill entry points, to be
// completed with the specification list). Other parts of the window (list commands, signing, drag
// and drop) go into files of their own and reach the window's controls through the public members.

#include "controls/cListView.h"
#include "controls/cTreeView.h"
#include "controls/mSubclass.h"
#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace mSpcEdit {
struct CellEditors;
}

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class PictureBox;
class StatusBar;
class WindowPlacement;
class cSystemHook;

class frmMain : public QMainWindow, public HookFrm::ListWndProcOwner {
    Q_OBJECT
public:
    // Loads the window (every step of the loading); show() it afterwards.
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The loaded main window; null while there is none.
    static frmMain* Instance();
    // The same until its closing steps begin: the window that the other windows' calls reach.
    static frmMain* Serving();
    // Start-up's last step: loads and shows the main window.
    static void ShowMainWindow();

    // ---- public members read by other windows
    qint64 CurrentSpcID() const { return m_currentSpcID; }
    int CurrTVmode() const { return m_currTVmode; }
    QWidget* hwndLV() const;

    // ---- controls
    cListView* LV = nullptr;
    cTreeView* TV = nullptr;
    cSystemHook* SH = nullptr; // only while the input tracker is on
    StatusBar* StBarLV = nullptr;   // 7 panels, inside the list's container
    StatusBar* StBarTV = nullptr;   // 5 panels, inside the tree's container
    StatusBar* StBarForm = nullptr; // the task bar, 10 panels, and the written-file notice
    static constexpr int kNoticePanel = 11;
    WindowPlacement* m_placement = nullptr; // windows without a position of their own
    PictureBox* PicInfo = nullptr;
    QWidget* SplitV1 = nullptr;
    QWidget* SplitH1 = nullptr;
    QLabel* StatusLabel = nullptr; // written by the multiple insert; each resize clears it
    QTimer* Timer1 = nullptr;
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    QComboBox* cbEdit0 = nullptr; // cbEdit(0): drop-down the user may type into
    QComboBox* cbEdit2 = nullptr; // cbEdit(2): drop-down list
    // The specification shown by the list (current ID, part number, class group set by the tree).
    SpcCtx Ctx;

    // ---- menus. Top-level menus, and the two popups that are never on the menu bar.
    QMenu* RefBook = nullptr;   // "Таблицы"
    QMenu* Change = nullptr;    // "Замены" inside "Таблицы"
    QMenu* History = nullptr;   // "История"
    QMenu* Tools = nullptr;     // "Инструменты"
    QMenu* mTechnolog = nullptr; // "Технолог"
    QMenu* MenuAdmin = nullptr;  // "Администратор"
    QMenu* MenuTV = nullptr;     // "Дерево": the tree's context menu
    QMenu* ContexMenutLv = nullptr; // "Context": the shared context menu of the lists
    QAction* MenuRefBook(int i) const { return item(m_menuRefBook, i); }
    QAction* MenuChange(int i) const { return item(m_menuChange, i); }
    QAction* MenuHistory(int i) const { return item(m_menuHistory, i); }
    QAction* MenuTools(int i) const { return item(m_menuTools, i); }
    QAction* MenuTech(int i) const { return item(m_menuTech, i); }
    QAction* MenuUser(int i) const { return item(m_menuUser, i); }

    // ---- menu handlers
    void MenuRefBook_Click(int Index);
    void MenuChange_Click(int Index);
    void MenuHistory_Click(int Index);
    void MenuTools_Click(int Index);
    void MenuTech_Click(int Index);
    void MenuUser_Click(int Index);

    // ---- task bar: panel n belongs to window slot n (1..10)
    void SetTaskPanelVisible(int Panel, bool Visible);
    void SetTaskPanelText(int Panel, const QString& Text);
    void StBarForm_PanelClick(int Panel);
    void StBarForm_MouseUp(int Button, int Shift, int x, int y);
    int PressedTaskPanel() const { return m_pressedTaskPanel; }
    // The tools-menu item of the assembly-list window follows the window (checked while shown).
    void CheckAssmListMenu(bool Checked);
    // A window opened by a menu item: when the user hides it, the item loses its check mark and the
    // task panel (0: none) is hidden.
    void FollowWindow(QWidget* Window, QAction* MenuItem, int Panel);

    // ---- message timer
    void Timer1_Timer();

    // ---- layout and splitters (sizes in pixels)
    void Form_Resize();
    float TreeWidth() const { return m_treeWidth; }
    float BottomHeight() const { return m_bottomHeight; }
    int TaskBarHeight() const { return m_taskBarHeight; }
    // Splitter events with positions in pixels of the splitter; Button 1 left.
    void SplitV1_MouseDown(int Button, float X);
    void SplitV1_MouseMove(int Button, float X);
    void SplitV1_MouseUp(int Button);
    void SplitH1_MouseDown(int Button, float Y);
    void SplitH1_MouseMove(int Button, float Y);
    void SplitH1_MouseUp(int Button);
    // The smallest window width (10000 twips) in pixels.
    int MinimumWindowWidth() const;

    // ---- the assembly tree (frmMain_Tree.cpp)
    void FillTV();
    void ExpandTVItem(int hItem);
    int GetTreeFilter() const;
    // The condition that a signature filter adds to an item query (1 approved, 2 not yet; else none).
    static QString TreeFilterCondition(int Filter);
    // The own-item query of a tree mode: parts (7), or assemblies other than the placeholder "-";
    // Select, when given, replaces the query's select and joins.
    static QString TreeItemSql(int Mode, const QString& Select = {});
    // After a line with the assembly Comp was added to the specification of AssmID.
    void AddTVSubAssm(qint64 AssmID, const ComponentInfo& Comp);
    // After the line with SubAssmID was deleted from the specification of AssmID.
    void RemoveTVSubAssm(qint64 AssmID, qint64 SubAssmID);
    // Appends AssmID and every assembly below it (depth first, once per use) to IDs, walking the
    // links of Ses().rsAssmLinks (AssmID, PartID). An assembly that contains itself stops the walk:
    // false is returned and CycleText names the path.
    bool CollectSubAssms(qint64 AssmID, std::vector<qint64>& IDs, QString* CycleText = nullptr);
    bool IsClassNode(int hItem) const;
    void StBarTV_PanelClick(int Panel);
    void TV_SelChanged(int hItemNew, int hItemOld, int Action);
    void TV_Expanding(int hItem, int Action, int& Cancel);
    void TV_InfoTip(int hItem, QString& sText);
    void TV_MouseDown(int Button, int x, int y, int Shift);
    void TV_MouseMove(int x, int y, int Shift);
    QPoint TreeMenuPoint() const { return m_treeMenuPoint; }

    // ---- the list (frmMain_ListBase.cpp)
    void InitLVColumns();
    void FillLV();
    void FillLVClassList(int hNode);
    // The class listed at start-up shows its first screen of rows before the window is first
    // painted; this reads the rest (nothing when none wait). It runs in the idle time after that
    // paint, or before the user's first input reaches any window, whichever comes first.
    void SettleClassList();
    bool ClassListPending() const { return m_classRest.has_value(); }
    int GetLVViewKind() const;
    void ApplyLVLayout();
    void ShowSpcInfo(qint64 ID, bool Force);
    // An edit wrote the stamp of the assembly ID: the information box shows the new editor.
    void StampNoticed(qint64 ID);
    void EndLVCedit(bool Cancel);
    bool LVWndProc(QWidget* hWnd, QEvent* e) override;
    // Section flags: panels 4, 5, 6 of StBarLV pressed.
    bool ShowOwn() const { return m_sectionOwn; }
    bool ShowPurchased() const { return m_sectionPurchased; }
    bool ShowMaterials() const { return m_sectionMaterials; }
    void ReadSectionFlags();
    void StBarLV_PanelClick(int Panel);

    // ==== the specification list: events, in-place editors, commands (frmMain_List.cpp,
    // frmMain_Menu.cpp)
    void BeginLVCedit(int Row, int Col);
    void RefreshSpcLine(const SpcEditRequest& Notice);
    bool LVColumnLocked(int Kind, int Col) const { return m_lvLocked[Kind][Col]; }
    bool Editing() const { return m_editing; }
    QWidget* ActiveEditor() const { return m_editCtl; }
    // list events
    void LV_Click(int Item, int SubItem, int Button);
    void LV_DblClick(int Item, int SubItem, int Button);
    void LV_NewCell(int Item, int SubItem, bool Editable, int OldItem);
    void LV_MouseMove(int x, int y, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_ColumnClick(int Column);
    void LV_KeyDown(int KeyCode, int Shift);
    // The four editors, for the shared editor routines.
    mSpcEdit::CellEditors Editors() const;
    // editor events; KeyPress returns the key to keep (0 swallows it)
    bool Editor_KeyDown(QWidget* Editor, int KeyCode);
    int Editor_KeyPress(QWidget* Editor, int KeyAscii);
    // Tab or Shift+Tab in an open editor: commit and edit the next or previous editable cell.
    void Editor_Tab(bool Back);
    void tbEdit_Change();
    // the shared context menu and the tree's menu
    QAction* cMenuLV(int i) const { return item(m_cMenuLV, i); }
    QAction* MenuSignLV(int i) const { return item(m_menuSignLV, i); }
    QAction* cMenuTV(int i) const { return item(m_cMenuTV, i); }
    void cMenuLV_Click(int Index);
    void cMenuTV_Click(int Index);
    // Prepares the shared menu for the list and pops it up at the pointer (Popup false: only
    // prepares it).
    void PopupListMenu(cListView& List, bool Popup = true);

private:
    void initListEvents();
    void initListMenus();
    // A class list row from its query's ID, PartNumb, Signature, clGroup, clName, KodName, Descript
    // and Drawing texts (UTF-8, a Null empty).
    static constexpr std::size_t kClassFields = 8;
    void addClassRow(std::span<const QByteArrayView, kClassFields> f, bool parts);
    // A class's rows straight from the statement (its fields in that order); returns how many.
    int readClassRows(const QString& sql, const dao::Params& params, bool parts);
    // The products root's rows, read by field name; returns how many.
    int appendClassRows(const QString& sql, const dao::Params& params, bool parts);
    void dropClassListRest();
    // What a class list read at start-up has left: its query (without the order), parameters,
    // kind, and the part number its first screen ended with.
    struct ClassListRest {
        QString sql;
        dao::Params params;
        bool parts = false;
        QString lastPN;
    };
    std::optional<ClassListRest> m_classRest;
    QPointer<QObject> m_classRestWatch;
    bool m_startFill = false;
    bool m_lvLocked[4][14] = {};
    int m_cellRow = -1, m_cellCol = -1;
    bool m_cellEditable = false;
    int m_editRow = -1, m_editCol = -1;
    bool m_editing = false;
    QWidget* m_editCtl = nullptr;
    bool m_fltPoz = false, m_fltRefDes = false, m_fltAmount = false, m_fltMaterial = false;
    std::map<int, QAction*> m_cMenuLV, m_menuSignLV, m_cMenuTV;
public:
    // ==== end of the specification list

signals:
    // The window went through its closing steps (the program is ending).
    void Closed();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    static QAction* item(const std::map<int, QAction*>& m, int i);
    void Form_Load();
    void buildControls();
    void buildMenus();
    void applyRights();
    void Form_QueryUnload();
    void layoutWindow();
    void fitLeftColumn();
    QAction* addItem(QMenu* menu, std::map<int, QAction*>& m, int index, const QString& caption,
                     void (frmMain::*handler)(int));
    void openInSlot(QAction* MenuItem, int Panel, QWidget* Window);
    // Tree helpers.
    void addTreeChildren(int hItem, dao::Recordset& rs, bool itemNode);
    std::vector<qint64> pathIDs(int hItem) const;
    bool collect(qint64 AssmID, std::vector<qint64>& IDs, std::vector<qint64>& path, QString* CycleText);

    std::map<int, QAction*> m_menuRefBook, m_menuChange, m_menuHistory, m_menuTools, m_menuTech, m_menuUser;

    float m_treeWidth = 200;
    float m_bottomHeight = 125;
    int m_taskBarHeight = 20;
    float m_grabX = 0;
    float m_grabY = 0;
    bool m_dragging = false;
    // The splitters moved by the user: the left column keeps the user's sizes.
    bool m_treeWidthByUser = false;
    bool m_bottomHeightByUser = false;
    bool m_fittingLeft = false;
    int m_pressedTaskPanel = 0;
    int m_currTVmode = 3;
    qint64 m_currentSpcID = 0;
    QString m_statusLabelText;
    bool m_sectionOwn = true;
    bool m_sectionPurchased = true;
    bool m_sectionMaterials = true;
    bool m_refilling = false;
    bool m_closing = false;
    QPoint m_treeMenuPoint;
    // Information box: the ID last printed and its text.
    qint64 m_infoID = -1;
    QString m_infoText;
    // Layout of the list: the kind whose widths were applied last, and the current kind.
    int m_lastAppliedKind = 0;
    int m_currentKind = 0;
    // Windows that menu items opened, followed until the user hides them.
    struct Followed {
        QPointer<QWidget> window;
        QPointer<QAction> menuItem;
        int panel = 0;
    };
    std::vector<Followed> m_followed;
};
