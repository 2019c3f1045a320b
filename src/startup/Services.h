#pragma once
// What one subsystem asks of another one above it, in one place: each call is a function the
// program fills once at start (InstallServices, in the main window's layer, which sees every
// subsystem) and never changes afterwards. A call that needs the main window reaches it only while
// it is loaded; a subsystem calls through Svc() instead of including a header from above. Tests put
// recorders in place of a call and put the saved structure back afterwards.

#include "controls/cTreeView.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>

class QComboBox;
class QObject;
class QPoint;
class QWidget;
class cListView;
class frmMsg;
class frmPreVP;
struct ComponentInfo;
struct FCDRec;
struct SpcCtx;
struct SpcEditRequest;
struct SpcLine;

struct Services {
    // ---- specification editing
    // Commits the edited text of one cell of an assembly's specification (row type, flag 0).
    std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& NewText, int RowType, int Flag)>
        EndEditSpc;
    // The same for a part's material list.
    std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV, const QString& NewText, int Flag)> EndEditSpcP;
    // Lets the user choose another replacement-table row of the line (an edit of column 7).
    std::function<void(SpcCtx& Ctx, int Row, int Col, cListView& LV)> ReplaceSpcPartMnf;
    // Fills the combo with the units of the unit's group; true when it added any.
    std::function<bool(QComboBox* Combo, const QString& Unit)> GetListMU;
    std::function<void(SpcCtx& Ctx, cListView& LV)> DeleteSpcRecords;
    std::function<bool(SpcCtx& Ctx, qint64 KitID)> AddKitToSpc;
    std::function<void(SpcCtx& Ctx, qint64 PartID)> MultyInsertPKIR;
    // The composition window of an item (type 1 assembly view, 2 part view); returns that window.
    std::function<QWidget*(qint64 ID, const QString& PN, const QString& KN, int Type)> ShowComposit;

    // The dialog "Замена компонента": the user picks another replacement-table row of type Type
    // for a line's row RowID (class group, the line's part number, the unit group of a material).
    // Returns the chosen row and its part number; row 0 when cancelled.
    std::function<std::pair<qint64, QString>(int Type, qint64 RowID, const QString& Group, const QString& PartNumb,
                                             const QString& MUGroup)>
        ChooseReplacementRow;
    // The replacement-table row of a copied component (its RecID); 0 after an error box.
    std::function<qint64(ComponentInfo& Comp)> D28GetIDforPaste;
    // The replacement-table row of a purchased item of type Type; 0 after an error box.
    std::function<qint64(int Type, qint64 PKIID)> D28GetIDforPasteID;

    // ---- bills of material
    // The bill of material of an assembly; the result text is not used.
    std::function<QString(qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials)> FillLVBom;

    // ---- where-used and analogs
    // The where-used search of a component.
    std::function<void(int ComponentType, qint64 ID, bool Purchased)> FindUse;
    // Completes the current-component record; false when the component is gone.
    std::function<bool(FCDRec& Rec)> GetFCD;

    // ---- external codes and technology
    // The user picks a record's external code; returns the code now held.
    std::function<QString(int Type, qint64 RecordID, const QString& CurrentCode)> AddExtID;
    // Inside the caller's transaction: a record that may hold an external code deleted, the code
    // free again (unless another record still links it).
    std::function<void(int Type, qint64 RecordID)> DeleteExtIDHolder;
    // The technologist's data of an item: 1 saved, 0 deleted, -1 cancelled or failed.
    std::function<int(qint64 ItemID)> SetTechData;
    // The same for a line of a specification: 1 saved, 0 deleted, negative cancelled.
    std::function<int(SpcCtx& Ctx, qint64 ID, const QString& Note)> SetTechDataSpcMC;
    // The technologist's reports of an assembly tree. NormTree's progress text goes to the given
    // status-bar panel writer (none: no progress shown).
    std::function<void(qint64 AssmID)> GenerateVP;
    std::function<void(qint64 AssmID)> AssmNormSpec;
    std::function<void(qint64 AssmID)> AssmTree;
    std::function<void(qint64 AssmID, std::function<void(const QString&)> Progress)> NormTree;

    // ---- windows of the main window's layer
    // The last step of the start-up: the main window shown.
    std::function<void()> ShowMainWindow;
    // The assembly-tree window of an assembly (loaded when needed, rebuilt for it, shown); returns it.
    std::function<QWidget*(qint64 AssmID)> OpenAssmTree;

    // ---- the main window: each call reaches it while it is loaded; with none loaded there is
    // nothing to follow and the call does nothing (MainSpcID 0, MainTree null, MainTreeMode 0)
    // Whether it is loaded (the list cursors are made when it loads).
    std::function<bool()> MainWindowLoaded;
    // Brought forward and activated.
    std::function<void()> RaiseMainWindow;
    // Its tree gains or loses a sub-assembly node under each shown node of AssmID.
    std::function<void(qint64 AssmID, const ComponentInfo& Sub)> AddTreeSubAssm;
    std::function<void(qint64 AssmID, qint64 SubAssmID)> RemoveTreeSubAssm;
    // The specification its list shows (0: none).
    std::function<qint64()> MainSpcID;
    // Its list shows a line as an edit elsewhere wrote it.
    std::function<void(const SpcEditRequest& Written)> RefreshMainSpcLine;
    // MenuHistory(MenuItem) unchecked: the user closed that history window.
    std::function<void(int MenuItem)> UncheckHistoryMenu;
    // A task panel of the status bar made visible or invisible.
    std::function<void(int Panel, bool Visible)> SetTaskPanelVisible;
    // Panel 10 of the task bar (the specification window's): its text and visibility.
    std::function<void(const QString& Text, bool Visible)> SpcTaskPanel;
    // Its tree and the tree's mode (7 while it shows parts), for the icon refresh of a sign.
    std::function<cTreeView*()> MainTree;
    std::function<int()> MainTreeMode;
    // Told, once the change is in, of every assembly whose stamp this program wrote (the main
    // window's information box shows its editor and day).
    std::function<void(qint64 ID)> EditStamped;
    // Ends a drag of the main list that an edit has made stale.
    std::function<void()> CancelDrag;

    // ---- the main window's shared context menu of the lists: a list window is opened from the
    // main window, so a call with no main window loaded is a fault (ServiceFault), not a quiet no-op
    // Prepared for LV and popped up at the cursor.
    std::function<void(cListView& LV)> PopupListMenu;
    // The same menu prepared for a history list and shown at GlobalPos (the active list and the
    // clicked cell's text are set before the call).
    std::function<void(cListView& LV, const QPoint& GlobalPos)> ShowListContextMenu;

    // ---- dialogs
    // The execution chooser of a group edit: false when cancelled, otherwise SelUnchecked written
    // into the unticked executions of Ctx.Spc.SelVariants. While no main window is loaded only
    // the shown execution is taken (mSpcEdit::ShownExecutionOnly).
    std::function<bool(SpcCtx& Ctx, const SpcLine& Line)> ChooseExecutions;
    // The modal loops of the message dialog and of the preview dialog; tests drive them here.
    std::function<void(frmMsg& Dialog)> MsgDialogDriver;
    std::function<void(frmPreVP& Dialog)> PreVPDriver;

    // ---- other windows
    // Reloads the history window of the replacement table when it is open.
    std::function<void()> D28HistoryReload;
};

// The program's services.
Services& Svc();
// Fills Svc() with every subsystem's calls; the program and the tests call it once at start.
void InstallServices();
// What InstallServices puts in place (tests restore a call they replaced from it).
Services ProgramServices();
// The names of the calls with nothing behind them (none once InstallServices has run).
QStringList UnsetServices(const Services& S);
// Each call's name and the type of what is behind it: the same list before and after a window
// loads shows that nothing was put in place meanwhile.
QStringList ServiceTargets(const Services& S);
// A call that found nothing to go to: logged as an error and counted; the caller returns as if
// the user had done nothing.
void ServiceFault(const char* Call);
// How many faults ServiceFault has seen since the program started.
int ServiceFaults();
