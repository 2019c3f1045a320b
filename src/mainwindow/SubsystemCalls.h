#pragma once
// The windows and routines of other subsystems that the main window's menus and keys open. Each
// window function shows its window modeless (loading it first when needed) and returns it, or
// nullptr when nothing was opened. The window keeps its slot of Ctl().FormHwnd while it is loaded and
// only hides when the user closes it.

#include <QString>

class QWidget;

namespace SubsystemCalls {

// ---- component catalogue and replacement table
QWidget* ShowRefBookComp();  // frmRefBookComp, slot 1
QWidget* ShowRefBookClass(); // frmRefBookClass, slot 2
QWidget* ShowRefBookD28();   // frmRefBookD28, slot 3
QWidget* ShowRefBookMnf();   // frmRefBookMnf, slot 4
QWidget* ShowRefBookSupp();  // frmRefBookSupp, slot 5

// ---- change history and messages: MenuHistory items 1, 2, 3, 5 (slots 6, 7, 9, 8) and 7 (slot 13)
QWidget* ShowHistory(int MenuItem);
// The new-message check (once at load, then every minute). Reports its own errors.
void CheckNewMessages();

// ---- specification documents: the empty upload view of the group-specification window, slot 10
QWidget* ShowSpcUpload();

// ---- import and external codes
void ShowLoadKit();
void LoadExtID();
QWidget* ShowExtID(); // frmExtID, slot 20

// ---- where-used and analogs
QWidget* ShowDPK(); // frmDPK, slot 21

// ---- technology
QWidget* ShowRefBookDensity(); // frmRefBookDensity, slot 16

// ---- the assembly-tree and assembly-list windows of the main window's subsystem
QWidget* ShowAssmTree(); // frmAssmTree, slot 14
QWidget* ShowAssmList(); // frmAssmList

} // namespace SubsystemCalls
