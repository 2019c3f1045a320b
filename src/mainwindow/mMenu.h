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

// The items of the shared menu (cMenuLV(i)); lmSep… are its separators.
enum ListMenuItem : int {
    lmExportToExcel = 1,      // "Экспорт таблицы в Excel"
    lmCopyRows = 2,           // "Копировать в буфер"
    lmCopyCell = 3,           // "Копировать содержимое ячейки"
    lmSepStatements = 4,
    lmPurchasedStatement = 5, // "Ведомость покупных изделий"
    lmMaterialsStatement = 6, // "Ведомость материалов"
    lmSepViews = 7,
    lmSpecification = 8,      // "Спецификация"
    lmBom = 9,                // "BOM"
    lmSepSearch = 10,
    lmWhereUsed = 11,         // "Входимость"
    lmReplacementTable = 12,  // "Таблица замен"
    lmSepDocuments = 13,
    lmOpenDocument = 14,      // "Открыть документ"
    lmAddDocument = 15,       // "Добавить документ" / "Заменить документ"
    lmRemoveLink = 16,        // "Удалить ссылку"
    lmSepKit = 17,
    lmAddToKit = 18,          // "Добавить в Кит"
    lmSepMessages = 19,
    lmAskQuestion = 20,       // "Задать вопрос"
    lmAnswer = 21,            // "Ответить"
    lmMsgLock = 22,           // "Запретить удаление вопроса" / "Разрешить ..."
    lmSepAnalog = 23,
    lmCreateAnalog = 24,      // "Создать ПКИК аналог"
};

// The items of the tree's menu (cMenuTV(i)).
enum TreeMenuItem : int {
    tmPurchasedStatement = 2, // "Ведомость покупных изделий"
    tmSpecification = 4,      // "Спецификация"
    tmBom = 5,                // "BOM"
    tmDocuments = 6,          // "Документы"
    tmAssmTree = 8,           // "Дерево состава"
};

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
