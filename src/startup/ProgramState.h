#pragma once
// Program-wide state: the one session of the running program (its login, open database, system
// records, statement texts, copy buffers...), reached through Ses().
// Append new fields in the section of their subsystem; keep this header light (no heavy includes).

#include "controls/ControlsState.h"
#include "startup/Collections.h"

#include <QString>
#include <QStringList>
#include <QCursor>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <memory>

class QWidget;
namespace dao {
class Database;
class Recordset;
class Workspace;
}
class StopWatch;
class cTreeView;
class clsWord;
struct ComponentInfo; // specedit/SpcTypes.h
namespace xl {
class Application;
}

// The message being composed or answered (filled by the shared list context menu, read by the
// message dialog and its writer).
struct MsgRec {
    qint64 ID = 0;        // LogMsg.ID of the question answered; 0 while a new question is composed
    qint64 AssmID = 0;    // DSI.ID of the assembly a new question is about
    QString ToV;          // the answered sender, or each recipient in turn while sending
    bool Enabled = false; // messages are enabled for this login (not "Guest")
    QString Text;         // text the dialog opens with; after Send, the typed text
    QString AssmPN;
    QString AssmKN;
};

// Declared sizes of text columns; 0 when a size could not be read.
struct FieldSizeRec {
    int PartNumbDSI = 0;
    int PartNumbPKIK = 0;
    int KodNameDSI = 0;
    int KodNamePKIK = 0;
    int KodNamePKIR = 0;
    int KodNameMaterial = 0;
};

constexpr int RGB(int r, int g, int b) { return r + g * 256 + b * 65536; }

struct ColorsRec {
    int Grey = 0;          // RGB(125,125,125): locked messages and greyed rows
    int RefDesRowMark = 0; // -RGB(223,228,151): item data of an expanded designator row
    int NewRowMark = 0;    // -RGB(232,238,242): item data of an unsaved catalogue row
};

// Per-type SQL texts, indexed by ComponentType (0..7; 6 and indexes a table does not cover are
// empty texts).
using SqlTextTable = std::array<QString, 8>;

// Document folders: roots end in "/", sub-folders are appended directly.
struct DocFoldersRec {
    QString KD;
    QString PKIK;
    QString PKIR;
    QString MaterialAssm;
    QString MaterialPart;
};

// The component the user acts on in a list (current-component record) and the one Ctrl+C took.
struct FCDRec {
    int ComponentType = 0;
    qint64 CompID = 0;
    qint64 ItemID = 0;  // the item (DSI, PKIK, PKIR, Material, DSIM)
    qint64 D28ID = 0;   // a replacement-table row
    QString PartNumb;
    QString KodName;
    QString clGroup;
    QString PartMnf;
    QString MnfName;
    QString MU;
    bool MultiRows = false;  // several rows were selected when the list menu opened
    bool PKIFlag = false;    // ItemID is a purchased component: search over all its replacement rows
    int TargetKind = 0;      // kind of line a multiple insert creates (Ctrl+V)
    QStringList D28Variants; // filled by the where-used lookup
};

// The specifications (or models) the user chose, in column order, with what is known of their base.
// Arrays keep the index bases of their instance: unused leading entries stay 0 / empty.
struct SpcSelRec {
    qint64 BaseID = 0;       // DSI.ID of the base item; 0 in the empty selection
    QVector<qint64> IDs;     // SpcSel from 0, ModelSel from 8
    QStringList Heads;       // execution suffix, or the whole part number when the bases differ;
                             // SpcSel from 8, ModelSel from 6
    QStringList Names;       // KodName before "[" (SpcSel only), from 8
    QString BasePN;
    QString BaseName;
    bool DiffBases = false;
    bool AllIspSelected = false;
    QString BasePrimen;      // FirstUseDSI.PartNumbF of the first selected specification
};

// The running program's state from its start to its end. Constructing one makes it the current
// session (the program's start does, and each test that wants a fresh one); destroying it puts
// back the one that was current before.
struct Session {
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    // Held apart: their types live in the subsystems above this header.
    std::unique_ptr<ComponentInfo> copyComp_;
    std::unique_ptr<dao::Recordset> rsAssmLinks_;
    Session* previous_ = nullptr;

public:
    // ---- start-up, login and rights
    QString DbPath;     // full path of the database file
    QString DbDir;      // folder of the database file, ending in its separator; empty when none
    QString CfgPath;    // the configuration file beside the database
    QString UserName;   // login name; author of journal rows, signatures and messages
    QString UserPwd;    // typed password; kept only until the login is finished
    int UserRights = 0; // -1 administrators, 0 no rights, otherwise the role group's mask
    std::shared_ptr<dao::Workspace> WS; // the user's workspace, always named "MyWS"
    std::shared_ptr<dao::Database> DB;  // the database opened in WS; Db() for the open one
    int DecSep = '.';   // character code of the locale's decimal separator
    QStringList UserList; // login names offered as message recipients
    MsgRec Msg;
    bool MsgCheckBusy = false; // the new-message check is showing its boxes
    FieldSizeRec FieldSize;
    ColorsRec Colors;
    bool SplashShown = false; // the busy window is loaded

    // Open windows of the multi-instance kinds (Ctl().colForms holds every window).
    ObjectCollection<QWidget> colComposit;
    ObjectCollection<QWidget> colUseComp;
    ObjectCollection<QWidget> colD28;

    // The word processor held between exports (Ctl().xlApp: the spreadsheet); dropped when the program
    // closes. Holders of a concrete type read it back with std::static_pointer_cast.
    std::shared_ptr<void> wdApp;
    // The one specification-document wrapper; empty until the first export or reading, emptied
    // when the specification window is finally unloaded.
    std::shared_ptr<clsWord> WordApp;

    // ---- per-type statement texts
    SqlTextTable sqlItem;
    SqlTextTable sqlClassGroups;
    SqlTextTable sqlD28;
    SqlTextTable sqlD28Table;
    SqlTextTable sqlSpc;
    SqlTextTable sqlSpcLine;
    SqlTextTable sqlUpdateSpc;
    SqlTextTable sqlDeleteSpc;
    SqlTextTable sqlSpcPoz;
    SqlTextTable sqlSpcPKI;
    SqlTextTable sqlTechData;
    SqlTextTable sqlSetExtID; // complete statements: bind the code, then the row's ID
    QString sqlDSIPKI;
    QString sqlSpecDSITree;

    // ---- document folders
    DocFoldersRec DocFolders;
    QString DocRootDSI; // design documents
    QString DocRootD28; // data sheets
    // Document context of the clicked row, set by the list windows before a document command.
    QString DocRoot;    // DocRootDSI or DocRootD28
    QString DocFolder;  // one of DocFolders
    QString DocGroup;   // the group folder of the row's item
    QString OpenPath;   // the file name of the row's document
    // The next drag start in a list is ignored (set after a box interrupted the mouse).
    bool ModalOpen = false;

    // ---- change types (LogAction.ID)
    qint64 actAdded = 0;
    qint64 actDeleted = 0;
    qint64 actPozChanged = 0;
    qint64 actRefDesChanged = 0;
    qint64 actMnfAdded = 0;
    qint64 actMnfChanged = 0;
    qint64 actMnfCodeAdded = 0;
    qint64 actMnfCodeChanged = 0;
    qint64 actStatusChanged = 0;
    qint64 actDocDeleted = 0;
    qint64 actSuppAdded = 0;
    qint64 actSuppDeleted = 0;
    qint64 actCompAdded = 0;
    qint64 actCompDeleted = 0;
    qint64 actSignDevSet = 0;
    qint64 actSignChkSet = 0;
    qint64 actSignAppSet = 0;
    qint64 actSignDevChanged = 0;
    qint64 actSignChkChanged = 0;
    qint64 actAnalogAdded = 0;
    qint64 actAnalogChanged = 0;
    qint64 actAnalogDeleted = 0;
    qint64 actK1Changed = 0;
    qint64 actPNChanged = 0;
    qint64 actCodeChanged = 0;
    qint64 actMUChanged = 0;

    // ---- system records
    qint64 ClsKitID = 0;
    qint64 ClsDocID = 0;
    qint64 ClsAssmID = 0;
    qint64 ClsPartID = 0;
    qint64 ClsSetID = 0;
    qint64 SysMnfID = 0;
    qint64 NonameMnfID = 0;
    qint64 SysSuppID = 0;
    qint64 KitStatID = 0;
    qint64 SysStatID = 0;
    qint64 GeomIDBlock = 0;
    qint64 GeomIDSheet = 0;
    qint64 GeomIDProfile = 0;
    qint64 GeomIDRound = 0;

    // ---- shared helpers
    std::unique_ptr<::StopWatch> StopWatch; // running stopwatch of a timed fill or export

    // ---- main window and the list windows
    QString ToolTipText;       // text of the list tooltip shown now (F5 hands it on)
    bool CtrlDown = false;     // Ctrl is held (kept by the main window's key hook)
    // Set while code refills or reselects filter boxes: their Click handlers then do not refill lists.
    bool NoCbEvents = false;
    // The window that a command opened, brought to the front when the calling window is activated.
    QPointer<QWidget> hwndToFront;
    // The main window's tree (null while there is none).
    QPointer<cTreeView> TV;
    // The assembly links (AssmID, PartID) that approving a whole tree opens for CollectSubAssms, and
    // the walks of the technology reports (mBOM::OpenAssmLinks).
    dao::Recordset& rsAssmLinks;
    // Cursors set when the main window loads: the arrow, the hourglass, "no drop", the hand over an
    // editable cell, the drag-copy picture, and the one shown now.
    QCursor hCurDefault;
    QCursor hCurWait;
    QCursor hCurNoDrop;
    QCursor hCurEdit;
    QCursor hCurDragCopy;
    QCursor hCurCurrent;

    // ---- current component, copy buffers and drags between lists
    FCDRec FCD;
    FCDRec CopyMI;
    ComponentInfo& CopyComp;        // the copy and drag buffer
    bool RefBookDrag = false;       // a drag from a catalogue or replacement-table list
    bool DragFromList = false;      // rows are dragged and the copy buffer is ready
    QPointer<QWidget> hwndDragSource; // the list window the drag started from
    int MenuSource = 0;             // document commands of the list menu: 1 frmRefBookD28, 2 frmD28
    QString DataSheetCell;          // data-sheet cell of the last double click in frmRefBookD28

    // ---- specification documents and bills of material
    SpcSelRec SpcSel;   // the selection as specifications (specification view, documents)
    SpcSelRec ModelSel; // the same selection as models (bill of material, documents view)
    // Module counters of the bill-of-material build under way.
    int BomLastRow = 0;
    int BomTypeFirstRow = 1;
};

// The current session; throws when the program has none (before its start, after its end).
Session& Ses();
// The open database of the session; throws when none is open.
dao::Database& Db();
