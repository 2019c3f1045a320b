// The commands of the lists: the keys of the main list, the shared context menu of every list
// window with its items, and the tree's menu items of the shown assembly.

#include "mainwindow/frmMain.h"
#include "mainwindow/mMenu.h"
#include "mainwindow/mSign.h"

#include "controls/cSystemHook.h"
#include "controls/mClipBoard.h"
#include "controls/mMain_Export.h"
#include "documents/frmSpc.h"
#include "documents/mSpcSel.h"
#include "history/HistoryCalls.h"
#include "import/mImport.h"
#include "startup/Services.h"
#include "controls/StatusBar.h"
#include "mainwindow/frmAssmTree.h"
#include "startup/AssmCalls.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMain_Lookups.h"
#include "whereused/frmPKIfromDSI.h"
#include "whereused/mUse.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>

namespace {

// Windows virtual keys of the list's commands.
enum : int {
    vkInsert = 0x2D, vkDelete = 0x2E,
    vkA = 0x41, vkB = 0x42, vkC = 0x43, vkD = 0x44, vkF = 0x46, vkK = 0x4B, vkM = 0x4D, vkR = 0x52,
    vkT = 0x54, vkV = 0x56,
    vkF3 = 0x72, vkF4 = 0x73, vkF6 = 0x75, vkF7 = 0x76, vkF8 = 0x77, vkF9 = 0x78, vkF12 = 0x7B,
};

// Bits of LV_KeyDown's Shift argument, which add up: Ctrl with Shift arrives as 3. Comparing for
// equality with kCtrl therefore demands Ctrl without Shift, while masking with it accepts both.
constexpr int kShift = 1, kCtrl = 2;
// A row's state is read back from its background: InitPopupLV and the T key recognise such a row
// by this exact value, so it must equal the colour the row was painted with.
constexpr int kUnsavedRow = RGB(232, 238, 242);
// A cell of this colour in column 7 keeps Ctrl+M from acting on the row.
constexpr int kRefDesCell = RGB(223, 228, 151);
constexpr int kTechRow = RGB(248, 247, 227);

// A command's number is its index here, and the null at 0 lets the numbers start at 1.
// initListMenus hands the index to cMenuLV_Click, which compares it with the lm constants, so
// inserting or moving an entry must go together with those constants.
const char* const kListItems[25] = {
    nullptr, "Экспорт таблицы в Excel", "Копировать в буфер", "Копировать содержимое ячейки", "-",
    "Ведомость покупных изделий", "Ведомость материалов", "-", "Спецификация", "BOM", "-", "Входимость",
    "Таблица замен", "-", "Открыть документ", "Добавить документ", "Удалить ссылку", "-", "Добавить в Кит", "-",
    "Задать вопрос", "Ответить", "Запретить удаление вопроса", "-", "Создать ПКИК аналог"};
// Indexed like kListItems, but matched by the tm constants in cMenuTV_Click.
const char* const kTreeItems[9] = {nullptr, "-", "Ведомость покупных изделий", "-", "Спецификация", "BOM",
                                   "Документы", "-", "Дерево состава"};

bool TechRights() { return rights::EditsTechData(Ses().UserRights); }

// The one selected row the menu acts on, -1 unless exactly one row is selected.
int MenuRow(cListView& L)
{
    if (L.SelectedCount() != 1)
        return -1;
    // SelectedItem() can be negative although one row is selected; GetSelectedItem() then supplies
    // the row.
    return L.SelectedItem() >= 0 ? L.SelectedItem() : L.GetSelectedItem();
}

// The component type of the menu's row (a document set counts as an assembly), 0 without one row
// or in a list whose rows are no components (the journals, the messages: no type column).
int MenuRowType(cListView& L, int r)
{
    if (r < 0 || L.ColIndTYP() < 0)
        return 0;
    // Text that is not a number gives 0, the same answer as for a list without a type column. Type
    // 6 comes back as 1, so the menu's tests for an assembly accept a document set as well.
    const int type = L.ItemText(L.ColIndTYP(), r).toInt();
    return type == 6 ? 1 : type;
}

} // namespace

// ---------------------------------------------------------------- menus

void frmMain::initListMenus()
{
    // The lambda captures i by value, so an action keeps its own number after the loop ends.
    // Exceptions are caught inside the handler because they must not travel through Qt's event
    // loop.
    for (int i = 1; i <= 24; ++i) {
        const QString caption = QString::fromUtf8(kListItems[i]);
        QAction* a = caption == QLatin1String("-") ? ContexMenutLv->addSeparator() : ContexMenutLv->addAction(caption);
        a->setObjectName(QStringLiteral("cMenuLV%1").arg(i));
        m_cMenuLV[i] = a;
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, i] {
                try {
                    cMenuLV_Click(i);
                } catch (const std::exception& e) {
                    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
                }
            });
    }
    for (int i : {9, 17, 18})
        m_cMenuLV[i]->setVisible(false);
    // The signing items: their captions and handlers come with signing from the lists.
    m_menuSignLV[0] = ContexMenutLv->addSeparator();
    // Index 0 is the separator, and 1 to 3 are the signature numbers that mSign uses.
    // mSign::Attach connects these three and skips an absent action, so it has to run after this
    // method.
    m_menuSignLV[1] = ContexMenutLv->addAction(QStringLiteral("Поставить подпись \"Разработал\""));
    m_menuSignLV[2] = ContexMenutLv->addAction(QStringLiteral("Поставить подпись \"Проверил\""));
    m_menuSignLV[3] = ContexMenutLv->addAction(QStringLiteral("Поставить подпись \"Утвердил\""));
    for (int i = 0; i <= 3; ++i) {
        m_menuSignLV[i]->setObjectName(QStringLiteral("MenuSignLV%1").arg(i));
        m_menuSignLV[i]->setVisible(false);
    }

    for (int i = 1; i <= 8; ++i) {
        const QString caption = QString::fromUtf8(kTreeItems[i]);
        QAction* a = caption == QLatin1String("-") ? MenuTV->addSeparator() : MenuTV->addAction(caption);
        a->setObjectName(QStringLiteral("cMenuTV%1").arg(i));
        m_cMenuTV[i] = a;
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this, [this, i] {
                try {
                    cMenuTV_Click(i);
                } catch (const std::exception& e) {
                    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
                }
            });
    }
    // Hidden at the start only: mSign::TV_RightClick sets the visibility of items 1 to 8 before it
    // opens the menu, and this one then appears with the others outside tree mode 7.
    m_cMenuTV[8]->setVisible(false);
}

// The menu is prepared even when Popup is false, so the items and Ses().FCD can be brought up to
// date without showing it. QMenu::popup returns at once; the click arrives later, which is why the
// chosen row's ids are kept in the session and not in locals.
void frmMain::PopupListMenu(cListView& List, bool Popup)
{
    mMenu::InitPopupLV(List);
    if (Popup)
        ContexMenutLv->popup(QCursor::pos());
}

// Works in three passes: hide the variable items, show those that suit the list's kind and
// selection, then derive the separators from what became visible. On the way it fills Ses().FCD,
// which cMenuLV_Click and mSign::MenuSignLV_Click read after the click, so a change to a case here
// also changes what those commands act on.
void mMenu::InitPopupLV(cListView& L)
{
    frmMain* f = frmMain::Instance();
    if (!f)
        return;
    auto item = [f](int i) { return f->cMenuLV(i); };
    auto show = [&](int i, bool v = true) { item(i)->setVisible(v); };
    try {
        const int n = L.SelectedCount();
        const int r = MenuRow(L);
        const bool catalogue = rights::HasKonstrBit(Ses().UserRights);
        // The menu is shared by the lists, so what the previous one showed is cleared first. The
        // cases below mostly switch items on and rely on this.
        for (int i = lmSepStatements; i <= lmCreateAnalog; ++i)
            show(i, false);
        for (int i = 0; i <= 3; ++i)
            f->MenuSignLV(i)->setVisible(false);

        // With several rows type stays 0, and the tests on it below then fail for signing, the
        // analogue and the replacement table.
        int type = 0;
        if (n == 1) {
            item(lmCopyRows)->setText(QStringLiteral("Копировать строку в буфер"));
            item(lmWhereUsed)->setText(QStringLiteral("Входимость Ctrl+F"));
            type = MenuRowType(L, r);
            Ses().FCD.ComponentType = type;
        } else if (n > 1) {
            item(lmCopyRows)->setText(QStringLiteral("Копировать строки в буфер"));
            item(lmWhereUsed)->setText(QStringLiteral("Экспорт входимости в Excel"));
        }
        show(lmCopyRows, n > 0);
        // Depends on the text of the cell alone, so it may be shown with several rows selected.
        show(lmCopyCell, !Ctl().CellText.isEmpty());
        if (n == 0)
            return;

        // A document set passes too, since MenuRowType has turned its 6 into 1.
        if (rights::HasAnalogRight(Ses().UserRights) && n == 1 && (type == 1 || type == 2))
            show(lmCreateAnalog);

        // The ids of the previous menu must not survive: a case below fills just the fields its
        // list needs, and an old D28ID beside a new ItemID would describe two different
        // components.
        Ses().FCD.CompID = Ses().FCD.ItemID = Ses().FCD.D28ID = 0;
        Ses().FCD.MultiRows = Ses().FCD.PKIFlag = false;
        // With several rows there is no one id; the cases set MultiRows instead, or leave the ids
        // at 0.
        const qint64 value = n == 1 ? L.ItemText(L.ColCompID(), r).toLongLong() : 0;
        const int kind = L.CurrDataType();
        switch (kind) {
        case ldtAssemblySpec:
        case ldtPartComposition: {
            if (n == 1) {
                // The type decides which field takes the id. A row of type 5 with id 812 gives
                // D28ID = 812 and leaves ItemID at 0; the same id with type 1 gives ItemID = 812.
                show(lmWhereUsed);
                (type > 2 ? Ses().FCD.D28ID : Ses().FCD.ItemID) = value;
            }
            const mHistory::MsgMenuState st = mHistory::PrepareMsgMenu(L);
            show(lmSepMessages, st.Item19);
            show(lmAskQuestion, st.Item20);
            break;
        }
        case ldtBom:
            if (n == 1) {
                show(lmWhereUsed);
                (type == 2 ? Ses().FCD.ItemID : Ses().FCD.D28ID) = value;
            } else {
                Ses().FCD.MultiRows = true;
            }
            // The kit command needs an editable list and a kit part belonging to the specification
            // shown; GetKitPartID returning 0 leaves both the item and its separator hidden.
            if (L.PossibleEdit() && mMain::GetKitPartID(L.CurrSpcID()) != 0) {
                show(lmSepKit);
                show(lmAddToKit);
            }
            break;
        case ldtAssemblyList:
        case ldtPartList:
            // Both class lists offer the BOM and where-used items; the statements and the
            // specification are added for assemblies. The purchased statement also depends on the
            // user's right held in catalogue.
            if (kind == ldtAssemblyList) {
                show(lmPurchasedStatement, catalogue);
                show(lmMaterialsStatement);
                show(lmSpecification);
            }
            show(lmBom);
            // Shown for several rows too. MultiRows then makes the click export to Excel, which
            // matches the caption set above.
            show(lmWhereUsed);
            if (n == 1)
                Ses().FCD.ItemID = value;
            else
                Ses().FCD.MultiRows = true;
            break;
        case ldtCatalogue: {
            // In the catalogue CurrSpcID() serves as the component type of the list. With three
            // rows selected, c = 2 shows the BOM and where-used items and sets MultiRows, while c
            // = 4 shows neither.
            const qint64 c = L.CurrSpcID();
            if (c == 1) {
                show(lmPurchasedStatement, catalogue);
                show(lmMaterialsStatement);
                show(lmSpecification);
            }
            if (c == 1 || c == 2)
                show(lmBom);
            if (n == 1) {
                // ItemID takes the id whatever the type is; PKIFlag marks that it belongs to a
                // type above 2, and otherwise CompID repeats it.
                Ses().FCD.ItemID = value;
                if (type > 2)
                    Ses().FCD.PKIFlag = true;
                else
                    Ses().FCD.CompID = value;
                show(lmWhereUsed);
            } else if (c < 3) {
                show(lmWhereUsed);
                Ses().FCD.MultiRows = true;
            }
            break;
        }
        case ldtReplacementTable:
        case ldtComponentReplacements:
            show(lmWhereUsed);
            // Replaces the type taken from the row: in these two lists CurrSpcID() supplies it,
            // for one row and for several.
            Ses().FCD.ComponentType = int(L.CurrSpcID());
            if (n == 1)
                Ses().FCD.CompID = Ses().FCD.D28ID = value;
            else
                Ses().FCD.MultiRows = true;
            break;
        case ldtSpcView:
        case ldtSpcBomView:
        case ldtReserved63:
            if (n == 1) {
                show(lmWhereUsed);
                Ses().FCD.CompID = value;
                (type > 2 ? Ses().FCD.D28ID : Ses().FCD.ItemID) = value;
            }
            break;
        case ldtMessageLog: {
            const mHistory::MsgMenuState st = mHistory::PrepareMsgMenu(L);
            show(lmAnswer, st.Item21);
            // The caption changes with the message's lock state, so it comes from PrepareMsgMenu
            // and is set just when the item is shown.
            show(lmMsgLock, st.Item22);
            if (st.Item22)
                item(lmMsgLock)->setText(st.Item22Caption);
            show(lmSepMessages, st.Item19);
            break;
        }
        case ldtAnalogueTable:
            if (n == 1) {
                show(lmWhereUsed);
                // The row's own type is overridden: an entry of this table is searched for as type
                // 2.
                Ses().FCD.ComponentType = 2;
                Ses().FCD.CompID = Ses().FCD.ItemID = value;
            }
            break;
        default:
            break;
        }

        const DocCommands docs = DocumentCommands(L);
        if (docs.Shown) {
            show(lmAddDocument, docs.Edit);
            // The document items appear when the link column is the selected one, so the cell text
            // tells whether a link exists. With text the document can be opened, replaced or
            // unlinked; an empty cell leaves adding. The caption is set in both branches because
            // the action keeps the text of the last menu.
            if (!Ctl().CellText.isEmpty()) {
                show(lmRemoveLink, docs.Edit);
                show(lmOpenDocument);
                item(lmAddDocument)->setText(QStringLiteral("Заменить документ"));
            } else {
                item(lmAddDocument)->setText(QStringLiteral("Добавить документ"));
            }
        }
        // Has to stand before the next test: hiding where-used here also keeps the signing items
        // and the replacement table away from such a row.
        if (n == 1 && L.ItemBackColor(r) == kUnsavedRow)
            show(lmWhereUsed, false);
        if (item(lmWhereUsed)->isVisible() && n == 1) {
            if (rights::SignsAny(Ses().UserRights) && (type == 1 || type == 2)) {
                for (int i = 0; i <= 3; ++i)
                    f->MenuSignLV(i)->setVisible(true);
                // Gets the same ItemID that MenuSignLV_Click signs later, so the captions and
                // enabled states describe the item that will be signed.
                mMenu::SetSignMenuState(Ses().FCD.ItemID, r);
            }
            if (kind != ldtReplacementTable && kind != ldtComponentReplacements)
                show(lmReplacementTable, type > 2);
        }
        // The separators come last because they depend on the final state of their groups.
        // QAction::isVisible() returns the action's own flag, so it can be asked before the menu
        // is on screen.
        show(lmSepStatements, item(lmPurchasedStatement)->isVisible() || item(lmMaterialsStatement)->isVisible());
        show(lmSepViews, item(lmSpecification)->isVisible() || item(lmBom)->isVisible());
        show(lmSepSearch, item(lmWhereUsed)->isVisible());
        show(lmSepDocuments, item(lmOpenDocument)->isVisible() || item(lmAddDocument)->isVisible() || item(lmRemoveLink)->isVisible());
        show(lmSepAnalog, item(lmCreateAnalog)->isVisible());
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mMenu:InitPopupLV"));
    }
}

mMenu::DocCommands mMenu::DocumentCommands(cListView& L)
{
    DocCommands d;
    const int n = L.SelectedCount();
    const int kind = L.CurrDataType();
    // several rows of the catalogue have no one document
    if (n == 0 || (kind == ldtCatalogue && n != 1) || L.SelSubItem() != L.ColIndLink())
        return d;
    d.Shown = true;
    // a purchased component's data sheet in a class list is linked in its replacement table
    const bool classList = kind == ldtAssemblyList || kind == ldtPartList || kind == ldtCatalogue;
    // Editing is withheld while Shown stays true. For a row of type 4 in a class list an existing
    // data sheet can be opened, but not replaced or unlinked from there.
    d.Edit = !(classList && MenuRowType(L, MenuRow(L)) > 2) && L.PossibleEdit();
    return d;
}

void frmMain::cMenuLV_Click(int Index)
{
    using namespace mMenu;
    // The click acts on the list recorded as active, which need not be the main window's own LV.
    // Without one no command is carried out.
    cListView* L = Ctl().LVActive.data();
    if (!L)
        return;
    switch (Index) {
    case lmExportToExcel:
        mMain::ExportLVToExcel(*L);
        break;
    case lmCopyRows:
        mClipBoard::LVSelectToClipBoard(*L);
        L->SetFocus();
        break;
    case lmCopyCell:
        ui::SetClipboardText(Ctl().CellText);
        break;
    case lmPurchasedStatement:
        mBOM::OutStatement(mBOM::PurchasedStatement, L, nullptr);
        break;
    case lmMaterialsStatement:
        mBOM::OutStatement(mBOM::MaterialsStatement, L, nullptr);
        break;
    case lmSpecification:
    case lmBom:
        // The last two arguments name the source: a list with a null context here, a null list
        // with &Ctx from the tree. OutStatement is called in the same two ways.
        if (QWidget* w = frmSpc::ShowSpcWindow(Index == lmSpecification ? frmSpc::ModeSpecification : frmSpc::ModeBom,
                                               L, nullptr))
            AssmCalls::SetWindowToFront(w);
        break;
    case lmWhereUsed:
        // Both the flag and the ids were set by InitPopupLV; the selection is not examined again
        // for a single row.
        if (Ses().FCD.MultiRows)
            mUse::ExportUseToExcel(*L);
        else
            mUse::DispatchFCD(Ses().FCD); // the row the menu was prepared for
        break;
    case lmReplacementTable:
        mD28::ShowD28();
        break;
    case lmOpenDocument:
        mMain::OpenDocumentFile(Ctl().CellText);
        break;
    case lmAddDocument:
    case lmRemoveLink: {
        // Mode 1 adds or replaces the link, mode 2 removes it. Ses().MenuSource picks the routine
        // that edits it, and a value other than 0, 1 or 2 does nothing.
        const int mode = Index == lmAddDocument ? 1 : 2;
        if (Ses().MenuSource == 0)
            mMain::EditDrawingLink(mode, *L);
        else if (Ses().MenuSource == 1)
            mD28::RefBookEditDataSheetLink(mode);
        else if (Ses().MenuSource == 2)
            mD28::EditD28DataSheetLink(mode, *L);
        break;
    }
    case lmAddToKit:
        mSpcEdit::BOM2KIT(*L);
        break;
    case lmAskQuestion:
    case lmAnswer:
        mMain::ShowMsgDialog();
        break;
    case lmMsgLock:
        mMain::ToggleMsgLock(Ses().Msg.ID);
        break;
    case lmCreateAnalog:
        mUse::CreatePKIKAnalog();
        break;
    default:
        break;
    }
}

// These commands take their subject from the window's Ctx, not from a selected list row, so Ctx
// must already describe the chosen assembly.
void frmMain::cMenuTV_Click(int Index)
{
    using namespace mMenu;
    switch (Index) {
    case tmPurchasedStatement:
        mBOM::OutStatement(mBOM::PurchasedStatement, nullptr, &Ctx);
        break;
    case tmSpecification:
    case tmBom:
    case tmDocuments: {
        const frmSpc::SpcMode mode = Index == tmSpecification ? frmSpc::ModeSpecification
                                     : Index == tmBom         ? frmSpc::ModeBom
                                                              : frmSpc::ModeDocuments;
        if (QWidget* w = frmSpc::ShowSpcWindow(mode, nullptr, &Ctx))
            AssmCalls::SetWindowToFront(w);
        break;
    }
    case tmAssmTree:
        if (QWidget* w = frmAssmTree::Open(Ctx.Spc.ID))
            AssmCalls::SetWindowToFront(w);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- keys of the main list

void frmMain::LV_KeyDown(int KeyCode, int Shift)
{
    // Makes the main list the active one before a key is handled, so that code reading
    // Ctl().LVActive works on this list.
    Ctl().LVActive = LV;
    Ctl().hwndLVActive = LV->hWnd();
    const int n = LV->SelectedCount();
    // The row, id and type are valid with exactly one selected row; otherwise they are -1, 0 and
    // -1, and the commands that test r do nothing. The type is the raw text of column 1: unlike in
    // MenuRowType, a 6 stays 6 and fails the tests for type 1.
    const int r = n == 1 ? (LV->SelectedItem() >= 0 ? LV->SelectedItem() : LV->GetSelectedItem()) : -1;
    const qint64 id = r >= 0 ? LV->ItemCaption(r).toLongLong() : 0;
    const int type = r >= 0 ? LV->ItemText(1, r).toInt() : -1;
    const bool ctrlAlone = Shift == kCtrl;
    const bool ctrl = (Shift & kCtrl) != 0;
    const bool shift = (Shift & kShift) != 0;
    const int dataType = LV->CurrDataType();

    switch (KeyCode) {
    case vkInsert:
        if (ctrlAlone) {
            mClipBoard::LVSelectToClipBoard(*LV);
            LV->SetFocus();
        }
        break;
    case vkDelete:
        if ((dataType == 1 || dataType == 7) && LV->PossibleEdit())
            Svc().DeleteSpcRecords(Ctx, *LV);
        break;
    case vkA:
        if (ctrlAlone)
            LV->SelectAll(true);
        break;
    case vkB:
        if (rights::IsAdmin(Ses().UserRights))
            ctrl ? mD28::ImportD28ExtIDlinks() : mD28::ExportD28ExtIDlinks();
        break;
    case vkC:
        // Ctrl+Shift+C skips the text and still fills CopyMI below, because ctrl tests the bit and
        // ctrlAlone the whole value.
        if (ctrlAlone) // the rows' text for other programs beside the program's own copy
            mClipBoard::LVSelectTextToClipBoard(*LV);
        if (ctrl && r >= 0) {
            Ses().CopyMI.ComponentType = type;
            Ses().CopyMI.CompID = 0;
            // One of the two ids is set and the other cleared: type 5 with id 340 gives D28ID =
            // 340 and ItemID = 0. Ctrl+V later reads this record, and it stays unchanged when no
            // single row is selected.
            Ses().CopyMI.ItemID = type <= 2 ? id : 0;
            Ses().CopyMI.D28ID = type > 2 ? id : 0;
        }
        break;
    case vkD:
        if (dataType == 50)
            if (QWidget* w = frmSpc::ShowSpcWindow(frmSpc::ModeDocuments, LV, nullptr))
                AssmCalls::SetWindowToFront(w);
        break;
    case vkF:
        // A caption that is not a number reads as id 0, and no search is started for it.
        if (ctrl && r >= 0 && id != 0) {
            Ses().FCD.CompID = id;
            Svc().FindUse(type, id, false);
        }
        break;
    case vkK:
        // A kit is an assembly whose column 3 holds "_Kit". The list is refilled only if
        // AddKitToSpc reports success.
        if (ctrlAlone && LV->PossibleEdit() && dataType == 1 && r >= 0 && type == 1
            && LV->ItemText(3, r) == QLatin1String("_Kit")) {
            if (Svc().AddKitToSpc(Ctx, id))
                FillLV();
        }
        break;
    case vkM: {
        // Ctrl is taken from the session's CtrlDown here, not from the Shift argument.
        if (!Ses().CtrlDown || !LV->PossibleEdit())
            break;
        // Asks for the row anew instead of using r, so the command also works when several rows
        // are selected. The row must be of type 4 and carry neither the marked cell nor the
        // required-cell icon.
        const int s = LV->GetSelectedItem();
        if (s < 0 || LV->ItemText(1, s).toInt() != 4 || LV->SubItemBackColor(s, 7) == kRefDesCell
            || LV->ItemIconIndex(s) == mImageList::IconRequiredCell)
            break;
        AssmCalls::SetWindowToFront(this);
        Svc().MultyInsertPKIR(Ctx, LV->ItemCaption(s).toLongLong());
        break;
    }
    case vkR:
        // View kind 0 shows the class chosen in the tree, so it is reloaded from the tree's node;
        // other views are refilled by FillLV.
        if (GetLVViewKind() == 0)
            FillLVClassList(TV->ItemSelected());
        else
            FillLV();
        break;
    case vkT:
        // Masking out Shift leaves 0 for T and Shift+T, while Ctrl (2) or another modifier remains
        // and ends the command.
        if ((Shift & ~kShift) != 0 || r < 0 || LV->ItemBackColor(r) == kUnsavedRow)
            break;
        if (type == 1 && shift && TechRights()) {
            Svc().SetTechData(id);
        } else if (type == 1 && !shift) {
            if (QWidget* w = frmAssmTree::Open(id))
                AssmCalls::SetWindowToFront(w);
        } else if ((type == 5 || type == 7) && shift && TechRights()) {
            // 1 colours the row as having technical data and 0 turns it white again. Another
            // result leaves the colour as it was.
            const int res = Svc().SetTechDataSpcMC(Ctx, id, LV->ItemText(10, r));
            if (res == 1)
                LV->ItemBackColor(r, kTechRow);
            else if (res == 0)
                LV->ItemBackColor(r, kWhite);
            LV->RedrawItem(r);
        }
        break;
    case vkV:
        if (!ctrlAlone || !rights::EditsSpecs(Ses().UserRights))
            break;
        // The target depends on the list: in data type 51 a copied type 5 is inserted as 7 and
        // other types are refused; in data type 50 the copied type is kept.
        if (dataType == 51 && Ses().CopyMI.ComponentType == 5)
            Ses().CopyMI.TargetKind = 7;
        else if (dataType == 50)
            Ses().CopyMI.TargetKind = Ses().CopyMI.ComponentType;
        else
            break;
        mSpcEdit::CompMultyIns(*LV, StatusLabel);
        // Reloads the class so that the inserted rows appear.
        FillLVClassList(TV->ItemSelected());
        break;
    case vkF3:
        mSpcEdit::OpenRowDocument(*LV, r);
        break;
    case vkF4:
        if (r >= 0 && (type == 1 || type == 2))
            Svc().ShowComposit(id, LV->ItemText(6, r), LV->ItemText(7, r), type);
        break;
    case vkF6:
        if (r >= 0 && type == 1)
            Svc().GenerateVP(id);
        break;
    case vkF7:
        if (shift && r >= 0 && type == 1)
            Svc().AssmNormSpec(id);
        break;
    case vkF8:
        if (shift && r >= 0 && type == 1)
            Svc().AssmTree(id);
        break;
    case vkF9:
        if (shift && r >= 0 && type == 1) {
            // The callback may run after the status bar is gone. QPointer becomes null when the
            // bar is destroyed, so the progress text is then dropped.
            QPointer<StatusBar> bar(StBarLV);
            Svc().NormTree(id, [bar](const QString& t) {
                if (bar)
                    bar->PanelText(7, t);
            });
        }
        break;
    case vkF12:
        // F12 toggles the tracker, and a drag in progress is cancelled in both directions. SH is
        // cleared at once although the object is deleted later, so the next F12 creates a new one.
        mMain::CancelDrag();
        if (!SH) {
            SH = new cSystemHook(this);
            SH->SetHook();
        } else {
            SH->RemoveHook();
            SH->deleteLater(); // the key may still be on its way through the tracker
            SH = nullptr;
        }
        break;
    default:
        break;
    }
}
