#pragma once
// Signing of assemblies and parts from the main window's tree and the lists: the menu rules, the
// replacement questions, one transaction per command with its journal rows, and the approval of a
// whole tree.

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

class QAction;
class cListView;
class frmMain;

namespace mSign {

// Enables and captions the three sign items (Items[0..2] for items 1..3) by the rules for a level L
// and the signers Names (Razrab, Prov, Utv). Level -1 (row gone): captions only.
void ApplySignRules(QAction* const Items[3], int L, const std::array<QString, 3>& Names);
// True when sign item i (1..3) is allowed at level L with these signers for the current user.
bool SignAllowed(int i, int L, const std::array<QString, 3>& Names);

// Every direct sub-assembly of ItemID stands at least at level i + 1; otherwise a warning box and
// false.
bool CheckSubAssmSigned(int i, qint64 ItemID);

// Signs ItemID with item i (1..3): checks, question, transaction (DSI and LogSign). Returns the
// level found before the signing, or -1 when nothing was written.
int SignItem(int i, qint64 ItemID);

// Approves RootID and every assembly below it, each once (a self-containing structure ends the walk
// at the repeated assembly). Approved gets the IDs in order, the root first. False when nothing was
// written (an error was shown).
bool ApproveAssmTree(qint64 RootID, std::vector<qint64>* Approved = nullptr);
// The root and the assemblies below it, each once, depth first in the order of the links.
std::vector<qint64> CollectAssmsOnce(qint64 RootID);

// The main window's handlers.
void MenuSign_Click(frmMain& f, int i);
void MenuSignLV_Click(int i);
void TV_RightClick(frmMain& f, int hItem);
QAction* MenuSign(int i);
// Builds the tree's sign items and connects the handlers of both menus.
void Attach(frmMain& f);

} // namespace mSign

namespace mMenu {

// The three signature items of a list's context menu for the item of row Row of LV (icon of the
// part-number cell refreshed from the database). Items[0..2]: "Разработал", "Проверил", "Утвердил".
void SetSignItems(QAction* const Items[3], cListView& LV, qint64 ItemID, int Row);
// The same for the main window's shared menu and the active list.
void SetSignMenuState(qint64 ItemID, int Row);

} // namespace mMenu
