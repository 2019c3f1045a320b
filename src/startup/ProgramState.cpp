#include "startup/ProgramState.h"
#include "startup/StopWatch.h"
#include "controls/cListView.h"

#include <QWidget>

QString g_DbPath;
QString g_DbDir;
QString g_CfgPath;
QString g_UserName;
QString g_UserPwd;
int g_UserRights = 0;
std::shared_ptr<dao::Workspace> g_WS;
std::shared_ptr<dao::Database> g_DB;
int g_DecSep = '.';
QStringList g_UserList;
MsgRec g_Msg;
bool g_MsgCheckBusy = false;
FieldSizeRec g_FieldSize;
ColorsRec g_Colors;

ObjectCollection<QWidget> g_colComposit;
ObjectCollection<QWidget> g_colUseComp;
ObjectCollection<QWidget> g_colD28;

std::shared_ptr<void> g_wdApp;

SqlTextTable g_sqlItem;
SqlTextTable g_sqlClassGroups;
SqlTextTable g_sqlD28;
SqlTextTable g_sqlD28Table;
SqlTextTable g_sqlSpc;
SqlTextTable g_sqlSpcLine;
SqlTextTable g_sqlUpdateSpc;
SqlTextTable g_sqlDeleteSpc;
SqlTextTable g_sqlSpcPoz;
SqlTextTable g_sqlSpcPKI;
SqlTextTable g_sqlTechData;
SqlTextTable g_sqlSetExtID;
QString g_sqlDSIPKI;
QString g_sqlSpecDSITree;

DocFoldersRec g_DocFolders;
QString g_DocRootDSI;
QString g_DocRootD28;

qint64 g_actAdded = 0;
qint64 g_actDeleted = 0;
qint64 g_actPozChanged = 0;
qint64 g_actRefDesChanged = 0;
qint64 g_actMnfAdded = 0;
qint64 g_actMnfChanged = 0;
qint64 g_actMnfCodeAdded = 0;
qint64 g_actMnfCodeChanged = 0;
qint64 g_actStatusChanged = 0;
qint64 g_actDocDeleted = 0;
qint64 g_actSuppAdded = 0;
qint64 g_actSuppDeleted = 0;
qint64 g_actCompAdded = 0;
qint64 g_actCompDeleted = 0;
qint64 g_actSignDevSet = 0;
qint64 g_actSignChkSet = 0;
qint64 g_actSignAppSet = 0;
qint64 g_actSignDevChanged = 0;
qint64 g_actSignChkChanged = 0;
qint64 g_actAnalogAdded = 0;
qint64 g_actAnalogChanged = 0;
qint64 g_actAnalogDeleted = 0;
qint64 g_actK1Changed = 0;
qint64 g_actPNChanged = 0;
qint64 g_actCodeChanged = 0;
qint64 g_actMUChanged = 0;

qint64 g_ClsKitID = 0;
qint64 g_ClsDocID = 0;
qint64 g_ClsAssmID = 0;
qint64 g_ClsPartID = 0;
qint64 g_ClsSetID = 0;
qint64 g_SysMnfID = 0;
qint64 g_NonameMnfID = 0;
qint64 g_SysSuppID = 0;
qint64 g_KitStatID = 0;
qint64 g_SysStatID = 0;
qint64 g_GeomIDBlock = 0;
qint64 g_GeomIDSheet = 0;
qint64 g_GeomIDProfile = 0;
qint64 g_GeomIDRound = 0;

std::unique_ptr<StopWatch> g_StopWatch;


QString g_ToolTipText;
bool g_CtrlDown = false;
bool g_NoCbEvents = false;

SpcSelRec g_SpcSel;
SpcSelRec g_ModelSel;
