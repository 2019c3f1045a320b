#pragma once
// The shared context menu of the lists (ContexMenutLv of the main window): every list window
// prepares it for its list and pops it up; the items act on the active list Ctl().LVActive.

class cListView;

namespace mMenu {

// Shows and captions the menu's items for the list's selection, kind and the user's rights, and
// fills Ses().FCD (and Ses().Msg for the lists with messages). Nothing while the main window is not loaded.
void InitPopupLV(cListView& L);

// The document commands the menu offers on the clicked cell of the list: Shown when the click was in
// the list's document-link column of a row that can have one document; Edit ("Добавить документ" or
// "Заменить документ", and "Удалить ссылку" on a filled cell) when the link is the row's own (not a
// purchased component's data sheet of a class list) and the list is editable.
struct DocCommands {
    bool Shown = false;
    bool Edit = false;
};
DocCommands DocumentCommands(cListView& L);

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
