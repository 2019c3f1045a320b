#pragma once
// What the assembly-tree and assembly-list windows ask of other windows and modules: the
// composition window, the where-used search, the technologist's data and reports, the documents
// view of the group-specification window, the shared context menu and the window to bring
// forward. Each call is a replaceable function whose default is the target's routine (the shared menu
// and the menu check mark are plugged in by the main window), so that tests can watch what a key
// asked for.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>

class cListView;

namespace AssmCalls {

// ---- other subsystems
// The composition window of an item (type 1 assembly view, 2 part view); returns that window.
extern std::function<QWidget*(qint64 ID, const QString& PN, const QString& KN, int Type)> ShowComposit;
// The where-used search of a component.
extern std::function<void(int ComponentType, qint64 ID, bool Purchased)> FindUse;
// The technologist's data of an item: 1 saved, 0 deleted, -1 cancelled or failed.
extern std::function<int(qint64 ItemID)> SetTechData;
// The technologist's reports of an assembly tree.
extern std::function<void(qint64 AssmID)> GenerateVP;
extern std::function<void(qint64 AssmID)> AssmNormSpec;
extern std::function<void(qint64 AssmID)> AssmTree;
extern std::function<void(qint64 AssmID)> NormTree; // without a status panel
// The documents view of the group-specification window for the selected rows of a list; returns
// that window.
extern std::function<QWidget*(cListView& LV)> ShowSpcDocs;
// The shared context menu of the lists, prepared for LV and popped up at the cursor.
extern std::function<void(cListView& LV)> PopupListMenu;
// The main window's tools-menu item of the assembly list follows the window (checked while shown).
extern std::function<void(bool Checked)> CheckAssmListMenu;

// The assembly-tree window of an assembly (loaded when needed, rebuilt for it, shown); returns it.
QWidget* OpenAssmTree(qint64 AssmID);

// ---- records of the main window
// The window that the calling window brings forward at its next activation.
QWidget* WindowToFront();
void SetWindowToFront(QWidget* w);
// Makes lv the active list (Ctl().LVActive, Ctl().hwndLVActive).
void SetActiveList(cListView* lv);

} // namespace AssmCalls
