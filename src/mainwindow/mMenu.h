#pragma once
// The shared context menu of the lists (ContexMenutLv of the main window): every list window
// prepares it for its list and pops it up; the items act on the active list g_LVActive.

class cListView;

namespace mMenu {

// Shows and captions the menu's items for the list's selection, kind and the user's rights, and
// fills g_FCD (and g_Msg for the lists with messages). Nothing while the main window is not loaded.
void InitPopupLV(cListView& L);

// ListDataType: the kinds of lists (cListView::CurrDataType).
enum ListDataType : int {
    ldtNone = 0,
    ldtAssemblySpec = 1,
    ldtPartComposition = 7,
    ldtBom = 40,
    ldtAssemblyList = 50,
    ldtPartList = 51,
    ldtCatalogue = 53,
    ldtReplacementTable = 57,
    ldtComponentReplacements = 58,
    ldtSpcView = 60,
    ldtSpcBomView = 61,
    ldtSpcDocsView = 62,
    ldtReserved63 = 63,
    ldtMessageLog = 64,
    ldtAnalogueTable = 65,
};

} // namespace mMenu
