// Paste and copy of components: the drop of the copy buffer on a specification list, and the copy of
// list rows into the buffer and the multi-row copy list at a drag start.
#include "specedit/mSpcEdit.h"
#include "startup/Services.h"

#include "specedit/SpcInternal.h"
#include "specedit/mSpcEdit2.h"
#include "specedit/mMain_Sign.h"

#include "controls/cListView.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"

namespace mSpcEdit {

using namespace spc_internal;

namespace {

// Marks a row, or a single cell in it, that still waits for the user's input. CheckPasteDup reads
// the row icon back to recognise a pasted row that is not yet stored.
constexpr int kIconPending = 23;
constexpr int kEditColor = RGB(7, 164, 37);
constexpr int kPendingBack = RGB(232, 238, 242);

// Module-wide copy list: CopyLVSelection refills it, PasteComponents reads it, and CopyList hands
// out a reference, so callers can change it directly.
std::vector<CopyListItem> s_copyList;
bool s_copyListOn = false;

void ShowError(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e)) {
        // Errors numbered within 65536 of kAppErrorBase are the application's own messages and
        // appear without a title; the rest name the place they came from.
        const bool app = oe->number() >= mLog::kAppErrorBase && oe->number() < mLog::kAppErrorBase + 65536;
        ui::MsgBox(oe->description(), ui::vbCritical, app ? QString() : QStringLiteral("frmMain:PasteComponent"));
        return;
    }
    ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("frmMain:PasteComponent"));
}

void Warn(const QString& Text, const QString& Title)
{
    // The drag is ended before the box opens, so the list is not left in the middle of a drag
    // while the box waits.
    mMain::CancelDrag();
    ui::MsgBox(Text, ui::vbExclamation, Title);
}

void ShowRow(cListView& LV, int Row)
{
    LV.SetFocus();
    LV.EnsureVisible(Row);
    // Clears the whole selection first, so that Row ends up as the only selected row.
    for (int i = 0; i < LV.count(); ++i)
        if (LV.ItemSelected(i))
            LV.ItemSelected(i, false);
    LV.ItemSelected(Row, true);
}

// A dropped row that the list would not let the user complete.
QString NoListEditText()
{
    return QStringLiteral("Отсутствует право редактировать спецификацию");
}

// Resolves the replacement-table row and reads the component; "" when found, else the message.
QString Resolve(ComponentInfo& Comp)
{
    // For kinds 3 and up a zero RecID means the row is still unknown and has to be looked up. A
    // caller that already set RecID, as PasteComponents does, skips this.
    if (Comp.ComponentType >= 3 && Comp.RecID == 0) {
        Comp.RecID = Svc().D28GetIDforPaste(Comp);
        if (Comp.RecID == 0)
            return QStringLiteral("Ошибка при получении информации в D28 для ") + Comp.PartMnf;
    }
    // Kinds below 3 have no replacement-table row, so RecID simply repeats ID. After this step the
    // paste code can use RecID as the list row's key for every kind.
    if (Comp.ComponentType < 3)
        Comp.RecID = Comp.ID;
    if (!GetComponentInfo(Comp))
        return QStringLiteral("Компонент ") + Comp.PartMnf + QStringLiteral(" не найден в базе");
    return QString();
}

// The unit the material already has in the group, else its own.
QString GroupUnit(SpcCtx& Ctx, const ComponentInfo& Comp, bool& Known)
{
    const QString unit = GetSpcMU(Ctx, Comp.RecID, false);
    // Known tells the caller whether the unit came from the group. When false, the returned unit
    // is only the material's own, taken from Format.
    Known = !unit.isEmpty();
    return Known ? unit : Comp.Format;
}

} // namespace

std::vector<CopyListItem>& CopyList() { return s_copyList; }
bool& CopyListOn() { return s_copyListOn; }

// Kind and ID are compared together, since an ID alone does not tell the kinds apart. Returns the
// first match and its icon, or -1 with Icon set to 0.
int FindSpcListRow(int Type, qint64 ID, int& Icon, cListView& LV)
{
    for (int i = 0; i < LV.count(); ++i) {
        if (LV.ItemText(1, i).toLongLong() == Type && LV.ItemCaption(i).toLongLong() == ID) {
            Icon = LV.ItemIconIndex(i);
            return i;
        }
    }
    Icon = 0;
    return -1;
}

// Compares the stored specification with the list on screen. Stored and listed is a plain
// duplicate; stored but not listed means the list is out of date; listed as pending but not stored
// means it was pasted earlier and not completed. An empty result allows the paste. RowIndex is -1
// when the list has no such row, and PozN is passed on to the stored-line lookup.
QString CheckPasteDup(const SpcRec& Spc, const ComponentInfo& Comp, cListView& LV, int& RowIndex, QString* PozN)
{
    // Must match the key used for the list rows: kinds up to 2 go by ID, the others by the
    // resolved RecID, so Resolve has to run first.
    const qint64 id = Comp.ComponentType <= 2 ? Comp.ID : Comp.RecID;
    int icon = 0;
    RowIndex = FindSpcListRow(Comp.ComponentType, id, icon, LV);
    // a part's list keeps its materials in its own table
    const int table = Comp.ComponentType == 5 && LV.CurrDataType() == 7 ? 7 : Comp.ComponentType;
    const bool exists = GetSpcLineID(table, Spc.ID, id, PozN) != 0;
    if (exists && RowIndex >= 0)
        return QStringLiteral("Спецификация уже содержит копируемый компонент.");
    if (exists)
        return QStringLiteral("Спецификация была изменена другим пользователем.\rОбновите редактируемую спецификацию.\r"
                              "Добавление компонента отменено.");
    if (RowIndex >= 0 && icon == kIconPending)
        return QStringLiteral("Компонент уже скопирован в спецификацию.");
    return QString();
}

// Checks rights, resolves the component, then takes one of three ways: a kit stores purchased
// components at once, documents and sets are stored at once through AddSpcRecordGroup, and the
// rest becomes a pending list row that is not written here. Refusals and exceptions end in a
// message box and do not reach the caller.
void PasteComponent(ComponentInfo& Comp, SpcCtx& Ctx, cListView& LV)
{
    try {
        SpcRec& Spc = Ctx.Spc;
        // Has to come first: the kit flag, signature and variants used below are read from Spc
        // after this call.
        GetAssmData(Ctx);
        const int type = Comp.ComponentType;
        // Everything but documents, sets and lots, and purchased components of a kit, becomes a row
        // that the user completes in the list: one who may not edit it may not start it.
        const auto pending = [&] {
            // Comp is captured by reference and its class is read at the moment of the call. For
            // kinds 3 and up the class plays no part, so the question can be asked before Resolve;
            // for lower kinds it is asked only after Resolve has read the component.
            if (Spc.IsKit && (type == 3 || type == 4))
                return false;
            return type >= 3
                || !(type == 0 || Comp.Class == QStringLiteral("Комплект") || Comp.Class == QLatin1String("_Kit"));
        };
        QString text = CheckEditRights(Ctx);
        if (text.isEmpty() && type >= 3 && pending() && !LV.PossibleEdit())
            text = NoListEditText();
        if (text.isEmpty())
            text = Resolve(Comp);
        if (text.isEmpty() && type < 3 && pending() && !LV.PossibleEdit())
            text = NoListEditText();
        if (!text.isEmpty()) {
            Warn(text, Comp.PartNumb);
            return;
        }
        // In a kit, kinds 3 and 4 are stored here and kinds up to 2 are refused. Kind 5 falls
        // through to the ordinary path and becomes a pending row.
        if (Spc.IsKit) {
            if (type == 3 || type == 4) {
                if (!KitAddItem(Comp, Ctx)) {
                    Warn(QStringLiteral("Ошибка при добавлении ") + Comp.PartNumb + QStringLiteral(" в спецификацию ") + Spc.PN,
                         Comp.PartNumb);
                    return;
                }
                // When the component is already listed, its row is reused and only the amount cell
                // is rewritten, so a repeated paste does not show it twice.
                int row = mMain::FindLVItemBy2IDs(type, Comp.RecID, LV);
                if (row < 0) {
                    row = LV.AddItem(QString::number(Comp.RecID), -1, kIconNone, 0, 0, -1, kReadOnlyColor);
                    LV.SubItemCaption(row, 1, QString::number(type));
                    LV.SubItemCaption(row, 2, Comp.Group);
                    LV.SubItemCaption(row, 3, Comp.Class);
                    LV.SubItemCaption(row, 6, Comp.Class);
                    LV.SubItemCaption(row, 7, Comp.PartNumb);
                    LV.SubItemForeColor(row, 8, kEditColor);
                    LV.SubItemForeColor(row, 10, kEditColor);
                }
                LV.SubItemCaption(row, 8, AmountText(Comp.Amount));
                mMain::RaiseAfterLinesAdded(Spc.ID, Spc.Signature);
                return;
            }
            if (type <= 2) {
                Warn(QStringLiteral("Кит может содержать только ПКИ и Материалы!"), Comp.PartNumb);
                return;
            }
        }
        // The results of these checks are not tested, so only an exception stops the paste,
        // through the catch below. They run before the line is stored or shown.
        if (type == 1) {
            mMain::CheckSubAssmInsert(Comp.ID, Spc.ID, Comp.Signature, Spc.Signature, true);
            if (Comp.Class == QLatin1String("_Kit"))
                CheckKitLot(Ctx);
        }
        QString poz;
        // The same component may be pasted again under another designator, so kind 4 skips the
        // duplicate check and only fetches the position number.
        if (type == 4) {
            GetSpcLineID(4, Spc.ID, Comp.RecID, &poz);
        } else {
            int rowIndex = -1;
            text = CheckPasteDup(Spc, Comp, LV, rowIndex, &poz);
            if (!text.isEmpty()) {
                if (rowIndex > 0)
                    ShowRow(LV, rowIndex);
                Warn(text, Comp.PartNumb);
                return;
            }
        }
        const int index = GetInsertIndex(Comp, LV);
        int row;
        // This condition mirrors the negative case of pending() for kinds below 3 and must stay in
        // step with it; otherwise the list's edit permission would be tested for the wrong rows.
        if (type < 3 && (type == 0 || Comp.Class == QStringLiteral("Комплект") || Comp.Class == QLatin1String("_Kit"))) {
            Comp.PozN = QStringLiteral("0");
            Comp.Amount = 1;
            SpcEditRequest req;
            // Before and After name the same line. Only After carries position, amount and names,
            // which makes the request an addition of one piece at position "0".
            req.Before.Kind = req.After.Kind = type;
            req.Before.TableType = req.After.TableType = type;
            req.Before.AssmID = req.After.AssmID = Spc.ID;
            req.Before.PartID = req.After.PartID = Comp.ID;
            req.After.PozN = QStringLiteral("0");
            req.After.Amount = qint64(1);
            req.After.PN = Comp.PartNumb;
            req.After.CodePN = Comp.PartNumb;
            req.After.KN = Comp.KodName;
            req.Signature = Spc.Signature;
            req.ExecPN = Spc.PN;
            if (!AddSpcRecordGroup(req, Ctx)) {
                if (!Ctx.Cancelled)
                    Warn(QStringLiteral("Ошибка при добавлении ") + Comp.PartNumb + QStringLiteral(" в спецификацию ") + Spc.PN,
                         Comp.PartNumb);
                // A cancelled insert gets no message. The flag is reset because PasteComponents
                // reuses the same context for the next item.
                Ctx.Cancelled = false;
                return;
            }
            row = LV.AddItem(QString::number(Comp.RecID), index, kIconNone, 0, 0, -1, kReadOnlyColor);
            LV.SubItemCaption(row, 6, Comp.PartNumb);
            LV.SubItemCaption(row, 7, Comp.KodName);
            LV.SubItemCaption(row, 11, Comp.Drawing);
            LV.SubItemIconIndex(row, 6, Comp.Signature);
            LV.SubItemForeColor(row, 6, kEditColor);
        } else {
            // With several executions and no stored position in this one, the position is sought
            // by the base designation, so that it need not be typed again.
            if (poz.isEmpty() && Spc.Variants.size() > 1)
                poz = GetPartPoz(Comp, Ctx.BasePN);
            row = LV.AddItem(QString::number(Comp.RecID), index, kIconPending, 0, 0, kPendingBack, kReadOnlyColor);
            if (!poz.isEmpty()) {
                LV.SubItemCaption(row, 4, poz);
            } else {
                LV.SubItemIconIndex(row, 4, kIconPending);
                LV.SubItemForeColor(row, 4, kEditColor);
            }
            switch (type) {
            case 1: case 2:
                LV.SubItemCaption(row, 6, Comp.PartNumb);
                LV.SubItemCaption(row, 7, Comp.KodName);
                // Kind 2 icons follow those of kind 1 with an offset of 5: signature 2 shows icon
                // 2 for kind 1 and icon 7 for kind 2.
                LV.SubItemIconIndex(row, 6, type == 1 ? Comp.Signature : Comp.Signature + 5);
                LV.SubItemCaption(row, 11, Comp.Drawing);
                LV.SubItemForeColor(row, 8, kEditColor);
                break;
            case 3:
                LV.SubItemCaption(row, 7, Comp.PartNumb);
                LV.SubItemForeColor(row, 8, kEditColor);
                LV.SubItemCaption(row, 12, Comp.MnfName);
                LV.SubItemCaption(row, 13, Comp.PartMnf);
                break;
            case 4:
                // A width of zero hides the designator column; it is opened so the user can see
                // and fill the cell.
                if (LV.columnWidth(9) == 0)
                    LV.columnWidth(9, 60);
                LV.SubItemCaption(row, 7, Comp.PartNumb);
                // One designator stands for one piece, so the amount is fixed and the empty-amount
                // mark below does not apply to kind 4.
                Comp.Amount = 1;
                LV.SubItemCaption(row, 9, Comp.RefDes);
                if (Comp.RefDes.isEmpty())
                    LV.SubItemIconIndex(row, 9, kIconPending);
                LV.SubItemForeColor(row, 9, kEditColor);
                LV.SubItemCaption(row, 12, Comp.MnfName);
                LV.SubItemCaption(row, 13, Comp.PartMnf);
                break;
            case 5: {
                LV.SubItemCaption(row, 7, Comp.PartNumb);
                bool known = false;
                LV.SubItemCaption(row, 9, GroupUnit(Ctx, Comp, known));
                // The unit is coloured as editable only when the group has none yet; otherwise the
                // new line takes over the unit already in use.
                if (!known)
                    LV.SubItemForeColor(row, 9, kEditColor);
                LV.SubItemForeColor(row, 8, kEditColor);
                LV.SubItemCaption(row, 12, Comp.MnfName);
                LV.SubItemCaption(row, 13, Comp.PartMnf);
                break;
            }
            default:
                break;
            }
            if (dao::IsNull(Comp.Amount) || Comp.Amount.toString().isEmpty())
                LV.SubItemIconIndex(row, 8, kIconPending);
        }
        LV.SubItemCaption(row, 8, AmountText(Comp.Amount));
        // FindSpcListRow compares this column, so without it a later paste would not recognise the
        // row.
        LV.SubItemCaption(row, 1, QString::number(type));
        LV.SubItemCaption(row, 2, Comp.Group);
        LV.SubItemCaption(row, 3, Comp.Class);
        LV.SubItemForeColor(row, 10, kEditColor);
        ShowRow(LV, row);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

// Variant for a part's material list. It writes nothing to the database: the outcome is a pending
// row whose amount the user still has to enter. Each check runs only while text is empty, so the
// first refusal is the one shown.
void PasteComponentP(ComponentInfo& Comp, SpcCtx& Ctx, cListView& LV)
{
    try {
        SpcRec& Spc = Ctx.Spc;
        QString text = LineRightRefusal(7);
        if (text.isEmpty() && !LV.PossibleEdit())
            text = NoListEditText();
        if (text.isEmpty())
            text = CheckSignRights(Spc.ID);
        if (text.isEmpty())
            text = Resolve(Comp);
        if (!text.isEmpty()) {
            ui::MsgBox(text, ui::vbExclamation);
            return;
        }
        // Unlike in PasteComponent, the rights checks above need only Spc.ID, so the specification
        // data is loaded after they pass.
        GetAssmData(Ctx);
        int rowIndex = -1;
        text = CheckPasteDup(Spc, Comp, LV, rowIndex);
        if (!text.isEmpty()) {
            ui::MsgBox(text);
            LV.SetFocus();
            if (rowIndex > 0)
                ShowRow(LV, rowIndex);
            return;
        }
        const int row = LV.AddItem(QString::number(Comp.RecID), GetInsertIndex(Comp, LV), kIconPending, 0, 0, kPendingBack,
                                   kReadOnlyColor);
        LV.SubItemCaption(row, 1, QString::number(Comp.ComponentType));
        LV.SubItemCaption(row, 2, Comp.Group);
        LV.SubItemCaption(row, 3, Comp.Class);
        LV.SubItemCaption(row, 7, Comp.PartNumb);
        LV.SubItemCaption(row, 8, AmountText(Comp.Amount));
        // Set whatever the copied amount is, so the cell is always marked as waiting for
        // confirmation here.
        LV.SubItemIconIndex(row, 8, kIconPending);
        LV.SubItemCaption(row, 12, Comp.MnfName);
        LV.SubItemCaption(row, 13, Comp.PartMnf);
        bool known = false;
        LV.SubItemCaption(row, 9, GroupUnit(Ctx, Comp, known));
        LV.SubItemForeColor(row, 9, kEditColor);
        LV.SubItemForeColor(row, 8, kEditColor);
        LV.SubItemForeColor(row, 10, kEditColor);
        ShowRow(LV, row);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void PasteComponents(SpcCtx& Ctx, cListView& LV)
{
    ComponentInfo comp;
    for (const CopyListItem& item : s_copyList) {
        if (item.ID == 0)
            continue;
        // Starts from an empty record so that nothing read for the previous item carries over.
        // Refusals and exceptions are handled inside PasteComponent, so one failed item does not
        // stop the rest.
        comp = ComponentInfo();
        comp.ComponentType = item.ComponentType;
        comp.ID = item.ID;
        comp.RecID = item.ID;
        comp.Amount = item.Amount;
        PasteComponent(comp, Ctx, LV);
    }
    // Only the flag is dropped; the entries stay until CopyLVSelection clears them.
    s_copyListOn = false;
}

// Fills the session's copy buffer from the cells of one row, without a database read. The column
// numbers must match those written by the paste functions.
void CopyLVItem(int Row, cListView& LV)
{
    ComponentInfo& c = Ses().CopyComp;
    c.ID = LV.ItemCaption(Row).toLongLong();
    c.RecID = c.ID;
    c.ComponentType = LV.ItemText(1, Row).toInt();
    c.Group = LV.ItemText(2, Row);
    c.Class = LV.ItemText(3, Row);
    c.Signature = -1;
    if (c.ComponentType <= 2) {
        c.Format = LV.ItemText(5, Row);
        c.PartNumb = LV.ItemText(6, Row);
        c.KodName = LV.ItemText(7, Row);
        c.Drawing = LV.ItemText(11, Row);
        // An empty amount makes the user enter one later; a document always counts as one piece.
        c.Amount = c.ComponentType == 0 ? QVariant(QStringLiteral("1")) : QVariant(QString());
        if (c.ComponentType == 0)
            c.PozN = QStringLiteral("-");
        // The signature is read back from the icon of column 6, where PasteComponent stores it
        // unchanged for kind 1. Other kinds keep -1.
        if (c.ComponentType == 1)
            c.Signature = LV.SubItemIconIndex(Row, 6);
    } else {
        c.Format.clear();
        c.PartNumb = LV.ItemText(7, Row);
        c.KodName = LV.ItemText(6, Row);
        c.Amount = c.ComponentType == 4 ? QVariant(1) : QVariant(QString());
    }
}

void CopyLVSelection(cListView& LV, bool WithAmounts)
{
    s_copyList.clear();
    for (int i = 0; i < LV.count(); ++i) {
        if (!LV.ItemSelected(i))
            continue;
        CopyListItem item;
        // A selected row with the back icon still gets an entry, but none of its fields are filled
        // from the list.
        if (LV.ItemIconIndex(i) != kIconBack) {
            item.ID = LV.ItemCaption(i).toLongLong();
            item.ComponentType = LV.ItemText(1, i).toInt();
            item.Amount = WithAmounts ? LV.ItemText(8, i) : QString();
        }
        s_copyList.push_back(item);
    }
}

} // namespace mSpcEdit
