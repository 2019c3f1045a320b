#pragma once
// Program-wide state: the g_ variables shared by every subsystem.
// Append new fields in the section of their subsystem; keep this header light (no heavy includes).

#include "controls/ControlsState.h"
#include "startup/Collections.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <memory>

class QWidget;
namespace dao {
class Database;
class Workspace;
}
namespace xl {
class Application;
}

// ---- start-up, login and rights
extern QString g_DbPath;    // full path of the database file
extern QString g_DbDir;     // folder of the database file, ending in its separator; empty when none
extern QString g_CfgPath;   // the configuration file beside the database
extern QString g_UserName;  // login name; author of journal rows, signatures and messages
extern QString g_UserPwd;   // typed password; kept only until the login is finished
extern int g_UserRights;    // -1 administrators, 0 no rights, otherwise the role group's mask
extern std::shared_ptr<dao::Workspace> g_WS; // the user's workspace, always named "MyWS"
extern std::shared_ptr<dao::Database> g_DB;  // the database opened in g_WS
extern int g_DecSep;        // character code of the locale's decimal separator
extern QStringList g_UserList; // login names offered as message recipients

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
extern MsgRec g_Msg;
extern bool g_MsgCheckBusy; // the new-message check is showing its boxes

// Declared sizes of text columns; 0 when a size could not be read.
struct FieldSizeRec {
    int PartNumbDSI = 0;
    int PartNumbPKIK = 0;
    int KodNameDSI = 0;
    int KodNamePKIK = 0;
    int KodNamePKIR = 0;
    int KodNameMaterial = 0;
};
extern FieldSizeRec g_FieldSize;

constexpr int RGB(int r, int g, int b) { return r + g * 256 + b * 65536; }

struct ColorsRec {
    int Grey = 0;          // RGB(125,125,125): locked messages and greyed rows
    int RefDesRowMark = 0; // -RGB(223,228,151): item data of an expanded designator row
    int NewRowMark = 0;    // -RGB(232,238,242): item data of an unsaved catalogue row
};
extern ColorsRec g_Colors;

// Open windows of the multi-instance kinds (g_colForms holds every window).
extern ObjectCollection<QWidget> g_colComposit;
extern ObjectCollection<QWidget> g_colUseComp;
extern ObjectCollection<QWidget> g_colD28;

// The word processor held between exports (g_xlApp: the spreadsheet); dropped when the program
// closes. Holders of a concrete type read it back with std::static_pointer_cast.
extern std::shared_ptr<void> g_wdApp;

// ---- per-type SQL texts, indexed by ComponentType (0..7; 6 and indexes a table does not cover
// are empty texts)
using SqlTextTable = std::array<QString, 8>;
extern SqlTextTable g_sqlItem;
extern SqlTextTable g_sqlClassGroups;
extern SqlTextTable g_sqlD28;
extern SqlTextTable g_sqlD28Table;
extern SqlTextTable g_sqlSpc;
extern SqlTextTable g_sqlSpcLine;
extern SqlTextTable g_sqlUpdateSpc;
extern SqlTextTable g_sqlDeleteSpc;
extern SqlTextTable g_sqlSpcPoz;
extern SqlTextTable g_sqlSpcPKI;
extern SqlTextTable g_sqlTechData;
extern SqlTextTable g_sqlSetExtID; // complete statements: bind the code, then the row's ID
extern QString g_sqlDSIPKI;
extern QString g_sqlSpecDSITree;

// ---- document folders: roots end in "/", sub-folders are appended directly
struct DocFoldersRec {
    QString KD;
    QString PKIK;
    QString PKIR;
    QString MaterialAssm;
    QString MaterialPart;
};
extern DocFoldersRec g_DocFolders;
extern QString g_DocRootDSI; // design documents
extern QString g_DocRootD28; // data sheets

// ---- change types (LogAction.ID)
extern qint64 g_actAdded;
extern qint64 g_actDeleted;
extern qint64 g_actPozChanged;
extern qint64 g_actRefDesChanged;
extern qint64 g_actMnfAdded;
extern qint64 g_actMnfChanged;
extern qint64 g_actMnfCodeAdded;
extern qint64 g_actMnfCodeChanged;
extern qint64 g_actStatusChanged;
extern qint64 g_actDocDeleted;
extern qint64 g_actSuppAdded;
extern qint64 g_actSuppDeleted;
extern qint64 g_actCompAdded;
extern qint64 g_actCompDeleted;
extern qint64 g_actSignDevSet;
extern qint64 g_actSignChkSet;
extern qint64 g_actSignAppSet;
extern qint64 g_actSignDevChanged;
extern qint64 g_actSignChkChanged;
extern qint64 g_actAnalogAdded;
extern qint64 g_actAnalogChanged;
extern qint64 g_actAnalogDeleted;
extern qint64 g_actK1Changed;
extern qint64 g_actPNChanged;
extern qint64 g_actCodeChanged;
extern qint64 g_actMUChanged;

// ---- system records
extern qint64 g_ClsKitID;
extern qint64 g_ClsDocID;
extern qint64 g_ClsAssmID;
extern qint64 g_ClsPartID;
extern qint64 g_ClsSetID;
extern qint64 g_SysMnfID;
extern qint64 g_NonameMnfID;
extern qint64 g_SysSuppID;
extern qint64 g_KitStatID;
extern qint64 g_SysStatID;
extern qint64 g_GeomIDBlock;
extern qint64 g_GeomIDSheet;
extern qint64 g_GeomIDProfile;
extern qint64 g_GeomIDRound;

// ---- shared helpers
class StopWatch;
extern std::unique_ptr<StopWatch> g_StopWatch; // running stopwatch of a timed fill or export

// ---- main window and the list windows
class cListView;
extern QString g_ToolTipText;              // text of the list tooltip shown now (F5 hands it on)
extern bool g_CtrlDown;                    // Ctrl is held (kept by the main window's key hook)
// Set while code refills or reselects filter boxes: their Click handlers then do not refill lists.
extern bool g_NoCbEvents;

// ---- current component, copy buffers and drags between lists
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
extern FCDRec g_FCD;
extern FCDRec g_CopyMI;
struct ComponentInfo;                 // specedit/SpcTypes.h
extern ComponentInfo g_CopyComp;      // the copy and drag buffer
extern bool g_RefBookDrag;            // a drag from a catalogue or replacement-table list
extern bool g_DragFromList;           // rows are dragged and the copy buffer is ready
extern QPointer<QWidget> g_hwndDragSource; // the list window the drag started from
extern int g_MenuSource;              // document commands of the list menu: 1 frmRefBookD28, 2 frmD28
extern QString g_DataSheetCell;       // data-sheet cell of the last double click in frmRefBookD28

// ---- specification documents and bills of material
// The specifications (or models) the user chose, in column order, with what is known of their base.
// Arrays keep the index bases of their instance: unused leading entries stay 0 / empty.
struct SpcSelRec {
    qint64 BaseID = 0;       // DSI.ID of the base item; 0 in the empty selection
    QVector<qint64> IDs;     // g_SpcSel from 0, g_ModelSel from 8
    QStringList Heads;       // execution suffix, or the whole part number when the bases differ;
                             // g_SpcSel from 8, g_ModelSel from 6
    QStringList Names;       // KodName before "[" (g_SpcSel only), from 8
    QString BasePN;
    QString BaseName;
    bool DiffBases = false;
    bool AllIspSelected = false;
    QString BasePrimen;      // FirstUseDSI.PartNumbF of the first selected specification
};
extern SpcSelRec g_SpcSel;   // the selection as specifications (specification view, documents)
extern SpcSelRec g_ModelSel; // the same selection as models (bill of material, documents view)
