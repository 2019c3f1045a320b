// Committing in-cell edits of the specification lists: a pending row is completed and written into the
// chosen executions, a saved row has one column of its line changed.
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"
#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <algorithm>
#include <cmath>

namespace mSpcEdit {

using namespace spc_internal;

namespace {

// On a row this icon marks a line that is not saved yet, and EndEditSpc and EndEditSpcP pick their
// path by it. On a single cell it marks a value that still has to be entered.
constexpr int kIconPending = 23;
constexpr int kEditColor = RGB(7, 164, 37);

// A number typed into a cell; either decimal separator. Type mismatch when it is none.
double CellReal(const QString& Text)
{
    double d = 0;
    if (!mMain::ReadTypedNumber(Text, d))
        throw osl::RuntimeError(13);
    return d;
}

// Old and new amounts both go through here with the same flag, so an edit request never mixes a
// real with a whole number. Only materials (type 5) are real, the other types count in whole
// pieces.
QVariant CellAmount(const QString& Text, bool Real)
{
    return Real ? QVariant(CellReal(Text)) : QVariant(qint64(CellNumber(Text)));
}

// False for an empty text, which is what lets the callers read Text.at(0) right after this test.
bool StartsWithDigit(const QString& t)
{
    return !t.isEmpty() && t.at(0).isDigit();
}

QString StaleText()
{
    return ListStaleText();
}

QString Twice(const SpcCtx& Ctx)
{
    return Ctx.Spc.PN + QStringLiteral("  ") + Ctx.Spc.PN;
}

// A box that the closing click must not turn into a drag.
int ModalBox(const QString& Text, int Flags, const QString& Title = QString())
{
    mMain::CancelDrag();
    // The flag is up only while the box is open, and it is shared session state, so code running
    // meanwhile can tell that a box is waiting.
    Ses().ModalOpen = true;
    const int r = ui::MsgBox(Text, Flags, Title);
    Ses().ModalOpen = false;
    return r;
}

// The stored position against the one a row shows: the lists leave it out for "-" and "0..." (a
// designator row also for a position that reads as no number).
bool SamePoz(const QString& Stored, const QString& Cell)
{
    const QString shown = Cell.trimmed();
    if (ShownPoz(Stored) == ShownPoz(shown))
        return true;
    // The second way to match applies to a blank cell only: it also stands for a stored position
    // whose leading number is 0. A filled cell has to match through ShownPoz above.
    return shown.isEmpty() && mSort::LeadNumber(Stored) == 0;
}

// The value an edit starts from must still be the stored one: a change another user made meanwhile
// to the same column would otherwise be overwritten unseen.
bool SameAsStored(const SpcEditRequest& Req, int Col, const QString& CellText)
{
    const SpcLine& Old = Req.Before;
    const bool perRefDes = Old.Kind == 4;
    switch (Col) {
    // A designator row stands for one designator of its line, so its amount is not compared.
    // Otherwise a Null amount and a blank cell both count as 0, and the tolerance is relative with
    // a floor: a stored 2000 may differ by 0.000002, a stored 0.5 by 0.000000001. A cell that is
    // no number throws, and the caller's handler then rolls back.
    case 8: {
        if (Req.ByRefDes)
            return true;
        const double stored = dao::IsNull(Old.Amount) ? 0.0 : Old.Amount.toDouble();
        const double shown = CellText.trimmed().isEmpty() ? 0.0 : CellReal(CellText);
        return std::abs(stored - shown) <= 1e-9 * std::max(1.0, std::abs(stored));
    }
    // No text is compared: for kind 4 the caller sets the cell's designator in Before ahead of the
    // read, so a positive ID is the proof that the line is still there.
    case 9:
        return !perRefDes || Old.ID > 0;
    // A designator line that was not found has no note to compare with, so it counts as changed.
    // Blanks around either note are ignored.
    case 10:
        if (perRefDes && Old.ID <= 0)
            return false;
        return Old.Note.trimmed() == CellText.trimmed();
    // Columns 6 and 7 change the component itself. The caller has already compared its code with
    // the one in the row.
    default:
        return true;
    }
}

// Whether the shown specification holds the line now: a group add may have written it into other
// executions only, and the row then has no line of its own to show.
bool ShownHasLine(const SpcEditRequest& Req)
{
    SpcLine now;
    now.TableType = Req.After.TableType;
    now.AssmID = Req.After.AssmID;
    now.PartID = Req.After.PartID;
    now.RefDes = Req.After.RefDes;
    // Preset to a value that is no line, since only a positive ID counts as found below.
    now.ID = -1;
    GetSpcRecord(now);
    return now.ID > 0;
}

// The code by which a row names its component. It has to pair with the list column the callers
// compare it with: column 6 for types 0 to 2, column 13 from type 3 on.
QString CodeOf(const ComponentInfo& Comp)
{
    return Comp.ComponentType <= 2 ? Comp.PartNumb : Comp.PartMnf;
}

// The executions of a group keep a material in one unit: an amount typed in another unit is
// converted into the unit the group already uses. False, after a box, when the two units have no
// common factor (another unit group, or a unit the table lacks): the amount would be 0 or
// meaningless, so nothing may be written.
bool ConvertToGroupUnit(SpcCtx& Ctx, SpcLine& New)
{
    // A blank unit means there is nothing to adapt to, and a unit that differs only in case or
    // outer blanks is the same one. In both cases the typed amount and unit stay as they are.
    const QString unit = GetSpcMU(Ctx, New.PartID, false);
    if (unit.trimmed().isEmpty() || unit.trimmed().compare(New.MU.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    const bool sameGroup = GetMUGroup(New.MU).compare(GetMUGroup(unit), Qt::CaseInsensitive) == 0;
    // Units of different groups are not looked up at all. They get factor 0 and so take the same
    // refusal as a missing factor, with New left untouched.
    const double factor = sameGroup ? GetMUFactor(New.MU, unit) : 0;
    if (factor == 0) {
        ModalBox(QStringLiteral("Нет коэффициента пересчета из \"%1\" в \"%2\"").arg(New.MU, unit), ui::vbExclamation,
                 Twice(Ctx));
        return false;
    }
    // With a factor of 0.001, a typed 500 becomes 0.5 in the group's unit. Amount and unit must
    // change together, because the caller writes both from New.
    New.Amount = New.Amount.toDouble() * factor;
    New.MU = unit;
    return true;
}

// A saved material line gets another unit in every execution of the group; its row shows the
// converted amount. The unit the row shows must still be the stored one, or the factor would be
// applied to amounts kept in another unit.
void ChangeLineUnit(SpcCtx& Ctx, int Row, cListView& LV, const QString& NewMU)
{
    const qint64 partID = LV.ItemText(0, Row).toLongLong();
    const QString oldMU = LV.ItemText(9, Row);
    // The unit and amount are taken from the row before anything is changed: the unit is what
    // asShown compares with, the amount is what the new cell text is computed from.
    const double oldAmount = CellReal(LV.ItemText(8, Row));
    // the shown execution's own line, re-read inside the change's transaction: an execution spared
    // by an earlier change keeps another unit
    const auto asShown = [&] {
        SpcLine now;
        // The same numbers the two edit routines put into their requests: 5 for a material line of
        // an assembly, 7 for one of a part. With the wrong one the line would not be found and
        // each change would look stale.
        now.TableType = Ctx.ClassGroup == QStringLiteral("Сборка") ? 5 : 7;
        now.AssmID = Ctx.Spc.ID;
        now.PartID = partID;
        now.ID = -1;
        GetSpcRecord(now);
        return now.ID > 0 && now.MU.trimmed().compare(oldMU.trimmed(), Qt::CaseInsensitive) == 0;
    };
    const double factor = ChangeSpcMU(Ctx, partID, oldMU, NewMU, asShown);
    // Only -1 is reported as stale. It then also leaves through the next test, as does any other
    // result that is not positive, so the row changes only after a real conversion.
    if (factor == -1)
        ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
    if (factor <= 0)
        return;
    // Computed from the amount the row showed, not read again: 2 with a factor of 1000 is shown as
    // 2000.
    LV.SubItemCaption(Row, 8, AmountText(oldAmount * factor));
    LV.SubItemCaption(Row, 9, NewMU);
}

// The amount of an electronics line of a kit is its number of rows: the kit adds or removes rows
// with running designators, as a paste into the kit does.
void ChangeKitRefDesCount(SpcCtx& Ctx, int Row, cListView& LV, const QString& Text, qint64 Shown, qint64 Wanted)
{
    const qint64 rowID = LV.ItemText(0, Row).toLongLong();
    // the count the row shows and the rows added or removed: one step, nobody writes in between
    Ses().WS->BeginTrans();
    try {
        if (qint64(GetKitLineAmount(4, Ctx.Spc.ID, rowID)) != Shown) {
            Ses().WS->Rollback();
            ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
            return;
        }
        ComponentInfo comp;
        comp.ComponentType = 4;
        comp.ID = rowID;
        comp.RecID = rowID;
        // The difference, not the new total: from 3 to 5 gives 2 rows to add, from 3 to 2 gives
        // -1, one row to remove.
        comp.Amount = Wanted - Shown;
        KitAddItem(comp, Ctx); // inside this transaction its error comes here
        Ses().WS->CommitTrans();
    } catch (const std::exception& e) {
        // The error may arrive when the transaction is already closed, so that is asked before the
        // rollback.
        if (InTransaction())
            Ses().WS->Rollback();
        ModalBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("KitAddItem"));
        return;
    }
    // The designators are read back after the commit, because the kit has assigned or dropped them
    // itself. A single one is shown as it is, several in compressed form.
    int count = 0;
    const QString list = GetRefDesList(Ctx.Spc.ID, rowID, &count);
    LV.SubItemCaption(Row, 8, Text);
    LV.SubItemCaption(Row, 9, count > 1 ? CompressRefDes(list) : list);
    LV.SetFocus();
}

// A type-4 row after its line changed: it becomes one more designator row, or merges into the
// summary row of its line.
void JoinLine(const SpcCtx& Ctx, cListView& LV, int Row, qint64 ID)
{
    bool isRefDesRow = false;
    // Row itself is left out of the search, so a hit is another saved row of the same line. Its
    // kind decides how this row joins it.
    const int other = FindLineRow(LV, ID, Row, isRefDesRow);
    if (other < 0) {
        LV.ItemIconIndex(Row, kIconNone);
        return;
    }
    if (isRefDesRow) {
        LV.ItemIconIndex(Row, kIconNone);
        // Both marks are needed: FindLineRow knows a designator row by this colour, EndEditSpc by
        // the mark in the row's data, from which it sets ByRefDes.
        LV.SubItemBackColor(Row, 7, kRefDesColor);
        LV.itemData(Row, Ses().Colors.RefDesRowMark);
        return;
    }
    int count = 0;
    const QString list = GetRefDesList(Ctx.Spc.ID, ID, &count);
    // The other row sums up the line, so it takes the new count and the full list, and this row
    // goes.
    if (count > 1) {
        LV.SubItemCaption(other, 8, QString::number(count));
        LV.SubItemCaption(other, 9, list);
        LV.SubItemForeColor(other, 8, kEditColor);
        LV.SubItemForeColor(other, 9, kReadOnlyColor);
        LV.RemoveItem(Row);
        // Removing a row moves those below it up by one: with Row 3 and the summary in row 7 the
        // summary is now row 6, with Row 7 and the summary in row 3 it stays row 3.
        const int at = Row < other ? other - 1 : other;
        LV.SetFocus();
        LV.ItemSelected(at, true);
        LV.EnsureVisible(at);
    } else {
        LV.ItemIconIndex(Row, kIconNone);
        LV.SubItemForeColor(other, 7, kEditColor);
    }
}

// Completes a pending row of an assembly's list.
void CommitPending(SpcCtx& Ctx, int Row, int Col, cListView& LV, QString& Text, int Type)
{
    SpcRec& Spc = Ctx.Spc;
    const qint64 rowID = LV.ItemText(0, Row).toLongLong();
    switch (Col) {
    case 4:
        // Text that does not begin with a digit, an empty one included, is dropped without a
        // message. A position such as 12 must be unique in the specification, while those
        // beginning with 0 may repeat and skip the search.
        if (!StartsWithDigit(Text))
            return;
        if (Text.at(0) != QLatin1Char('0') && IsPozNUsedByOther(Spc, Text, rowID)) {
            ModalBox(QStringLiteral("Позиция ") + Text + QStringLiteral(" уже используется!"), ui::vbCritical);
            return;
        }
        break;
    case 8: {
        const double n = Type == 5 ? CellReal(Text) : double(CellNumber(Text));
        if (n <= 0) {
            ModalBox(QStringLiteral("Количество должно быть положительным числом!"), ui::vbInformation,
                     QStringLiteral("Редактирование спецификации"));
            return;
        }
        break;
    }
    // Only type 4 keeps designators in this column, and they must be unique. For type 5 the cell
    // holds the unit and is taken as typed.
    case 9:
        if (Type == 4 && IsRefDesUsed(Text, Spc)) {
            ModalBox(QStringLiteral("Позиционное обозначение ") + Text + QStringLiteral(" уже используется!"),
                     ui::vbCritical);
            return;
        }
        break;
    case 10:
        // Kept in the row and written with the line once the row is complete.
        LV.SubItemCaption(Row, Col, Text);
        return;
    default:
        break;
    }
    LV.SubItemCaption(Row, Col, Text);
    LV.SubItemIconIndex(Row, Col, kIconNone);
    // With cells 4 and 8 marked, the first edit stops here and the second goes on to write the
    // line.
    for (int c = 4; c <= 10; ++c)
        if (LV.SubItemIconIndex(Row, c) == kIconPending)
            return;

    SpcEditRequest Req;
    Req.Before.Kind = Req.After.Kind = Type;
    Req.Before.TableType = Req.After.TableType = Type;
    Req.Before.AssmID = Req.After.AssmID = Spc.ID;
    Req.Before.PartID = Req.After.PartID = rowID;
    // The code the row was created with. It is compared below with the component as stored now, to
    // notice one that was changed or deleted while the row waited.
    const QString listCode = LV.ItemText(Type >= 3 ? 13 : 6, Row);
    if (Type == 4)
        Req.Before.RefDes = Req.After.RefDes = LV.ItemText(9, Row);
    Req.Before.ID = -1;
    GetSpcRecord(Req.Before);
    // The line may have been added since the row was put into the list. On this refusal and the
    // next two the row keeps its own pending icon, so a later edit of a cell comes back here and
    // tries again.
    if (Req.Before.ID > 0) {
        ModalBox(QStringLiteral("Спецификация уже содержит добавляемый компонент!"), ui::vbExclamation, Twice(Ctx));
        return;
    }
    ComponentInfo comp;
    comp.ComponentType = Type;
    // GetComponentInfo looks types 0 to 2 up by ID and types 3 to 5 by RecID, so both are set. For
    // the latter it replaces ID, which is why rowID and not comp.ID is used from here on.
    comp.ID = rowID;
    comp.RecID = rowID;
    if (!GetComponentInfo(comp) || CodeOf(comp) != listCode) {
        ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
        return;
    }
    // Has to come before the look at Spc.Variants and the group write, so that they work on the
    // assembly's current data.
    GetAssmData(Ctx);
    SpcLine& New = Req.After;
    New.PozN = LV.ItemText(4, Row);
    New.Note = LV.ItemText(10, Row).trimmed();
    New.CodePN = CodeOf(comp);
    New.MnfName = comp.MnfName;
    New.KN = comp.KodName;
    New.PN = comp.PartNumb;
    if (Type == 5) {
        New.Amount = CellReal(LV.ItemText(8, Row));
        New.MU = LV.ItemText(9, Row);
        // A single execution has no group unit to agree with. With several, a refused conversion
        // ends the commit before anything is written.
        if (Spc.Variants.size() > 1 && !ConvertToGroupUnit(Ctx, New))
            return;
    } else {
        New.Amount = qint64(CellNumber(LV.ItemText(8, Row)));
    }
    Req.Signature = Spc.Signature;
    Req.ExecPN = Spc.PN;
    if (!AddSpcRecordGroup(Req, Ctx)) {
        ModalBox(QStringLiteral("Компонент не был добавлен в спецификацию"), ui::vbExclamation);
        LV.RemoveItem(Row);
        return;
    }
    // The write has succeeded here, just not for the execution on view, so the row goes without a
    // message.
    if (!ShownHasLine(Req)) {
        LV.RemoveItem(Row);
        return;
    }
    LV.ItemIconIndex(Row, kIconNone);
    switch (Type) {
    case 1: case 2: LV.SubItemForeColor(Row, 6, kEditColor); break;
    case 3: case 4: LV.SubItemForeColor(Row, 7, kEditColor); break;
    case 5:
        LV.SubItemForeColor(Row, 7, kEditColor);
        LV.SubItemForeColor(Row, 9, kEditColor);
        // The conversion to the group's unit may have replaced both values, so the cells show what
        // was written and not what was typed.
        LV.SubItemCaption(Row, 9, New.MU);
        LV.SubItemCaption(Row, 8, AmountText(New.Amount));
        break;
    default: break;
    }
    // Last use of the row: JoinLine may remove it, after which the index Row would name a
    // different one.
    if (Type == 4)
        JoinLine(Ctx, LV, Row, rowID);
    else
        LV.ItemIconIndex(Row, kIconNone);
    LV.SetFocus();
}

} // namespace

// Returns the first other saved row of the line, or -1, in which case IsRefDesRow is false.
// Pending rows are passed over because they have no line yet, even if their component is the same.
int FindLineRow(cListView& LV, qint64 ID, int Row, bool& IsRefDesRow)
{
    IsRefDesRow = false;
    const QString id = QString::number(ID);
    for (int i = 0; i < LV.count(); ++i) {
        if (i == Row || LV.ItemIconIndex(i) == kIconPending || LV.ItemText(0, i) != id)
            continue;
        IsRefDesRow = LV.SubItemBackColor(i, 7) == kRefDesColor;
        return i;
    }
    return -1;
}

// A pending row is handed to CommitPending. For a saved one the switch builds a request for the
// edited column, and the shared part below it checks and writes that in one transaction.
// Positions, kit counts and units leave the switch early, as their own routines do the writing.
// Text may come back stripped of blanks. D28ID is used for column 7 only.
void EndEditSpc(SpcCtx& Ctx, int Row, int Col, cListView& LV, QString& Text, int Type, qint64 D28ID)
{
    // True just while a transaction opened here is running. The handler relies on it, so it is
    // cleared after each commit or rollback.
    bool began = false;
    try {
        if (LV.ItemIconIndex(Row) == kIconPending) {
            CommitPending(Ctx, Row, Col, LV, Text, Type);
            return;
        }
        SpcRec& Spc = Ctx.Spc;
        const qint64 rowID = LV.ItemText(0, Row).toLongLong();
        SpcEditRequest Req;
        Req.Before.Kind = Req.After.Kind = Type;
        Req.Before.TableType = Req.After.TableType = Type;
        Req.Before.AssmID = Req.After.AssmID = Spc.ID;
        Req.Before.PartID = Req.After.PartID = rowID;
        Req.Signature = Spc.Signature;
        Req.ExecPN = Spc.PN;
        ComponentInfo comp;

        switch (Col) {
        case 4: {
            Text = mMain::StripBlanks(Text);
            if (!StartsWithDigit(Text))
                return;
            if (Text.at(0) != QLatin1Char('0') && IsPozNUsedByOther(Spc, Text, rowID)) {
                ModalBox(QStringLiteral("Позиция ") + Text + QStringLiteral(" уже используется!"), ui::vbExclamation);
                return;
            }
            const QString oldCell = LV.ItemText(4, Row);
            // the line as the row shows it, re-read inside the change's transaction
            const auto asShown = [&] {
                GetSpcRecord(Req.Before);
                return Req.Before.ID >= 0 && SamePoz(Req.Before.PozN, oldCell);
            };
            // A blank cell is passed on as position "0", in line with SamePoz, which lets a blank
            // cell stand for such a position.
            const QVariant done = ChangePozN(Ctx, Req.Before, oldCell.isEmpty() ? QStringLiteral("0") : oldCell, Text, asShown);
            // 0 means written and 2 that the row was out of date. Any other result leaves the row
            // alone with no message from here.
            if (done == QVariant(0))
                LV.SubItemCaption(Row, 4, Text);
            else if (done == QVariant(2))
                ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
            return;
        }
        case 6: {
            if (Type < 0 || Type > 2)
                return;
            comp.ComponentType = Type;
            comp.PartNumb = Text;
            // Besides the ID this fills comp, whose format and name go into cells 5 and 7 after
            // the write. An unknown number gives 0 and the edit is dropped without a message.
            const qint64 id = GetItemData(comp);
            // A line takes an item of its own kind only: a part line no assembly, and so on.
            if (id == 0 || mMain::GetDSIKind(id) != Type)
                return;
            Req.Field = QStringLiteral("PartID");
            Req.OldValue = rowID;
            Req.NewValue = id;
            Req.After.PartID = id;
            Req.After.CodePN = Text;
            break;
        }
        case 7: {
            comp.ComponentType = Type;
            comp.RecID = D28ID;
            // Zero means that no component was chosen. The record is also needed later, for the
            // cells 12 and 13.
            if (D28ID == 0 || !GetComponentInfo(comp)) {
                ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
                return;
            }
            Req.Field = QStringLiteral("PartID");
            Req.OldValue = rowID;
            Req.NewValue = D28ID;
            Req.After.PartID = D28ID;
            Req.After.CodePN = comp.PartMnf;
            break;
        }
        case 8: {
            Req.Field = QStringLiteral("Amount");
            Req.OldValue = CellAmount(LV.ItemText(8, Row), Type == 5);
            Req.NewValue = CellAmount(Text, Type == 5);
            if (Req.NewValue.toDouble() <= 0) {
                ModalBox(QStringLiteral("Количество должно быть положительным числом!"), ui::vbInformation,
                         QStringLiteral("Редактирование спецификации"));
                return;
            }
            // In a kit this amount is no stored number but the count of designator rows, so it
            // leaves the common path here.
            if (Type == 4 && Spc.IsKit) {
                ChangeKitRefDesCount(Ctx, Row, LV, Text, LongOf(Req.OldValue), LongOf(Req.NewValue));
                return;
            }
            break;
        }
        case 9:
            if (Type == 4) {
                Text = mMain::StripBlanks(Text);
                // the row's own designator in other letters is no other designator's
                const bool ownInOtherCase = Text.compare(LV.ItemText(9, Row).trimmed(), Qt::CaseInsensitive) == 0;
                if (!ownInOtherCase && IsRefDesUsed(Text, Spc)) {
                    ModalBox(QStringLiteral("Позиционное обозначение ") + Text + QStringLiteral(" уже используется!"), 0);
                    return;
                }
                Req.Field = QStringLiteral("RefDes");
                Req.OldValue = LV.ItemText(9, Row);
                Req.NewValue = Text;
                break;
            }
            // For a material this cell is the unit, which changes in the whole group at once. For
            // the remaining types an edit of it has no effect.
            if (Type == 5)
                ChangeLineUnit(Ctx, Row, LV, Text);
            return;
        case 10:
            Req.Field = QStringLiteral("DescriptSpc");
            Req.NewValue = Text;
            break;
        default:
            return;
        }

        const QString listCode = LV.ItemText(Type >= 3 ? 13 : 6, Row);
        if (Type == 4)
            Req.Before.RefDes = LV.ItemText(9, Row);
        // Must be set before SameAsStored runs, since that skips the amount check for designator
        // rows.
        Req.ByRefDes = LV.itemData(Row) == Ses().Colors.RefDesRowMark;
        // the check and the write in one transaction: nobody writes the line in between
        Ses().WS->BeginTrans();
        began = true;
        GetSpcRecord(Req.Before);
        // Two separate checks: the line must still name the same component, and the edited column
        // must still hold the value the row shows.
        if (Req.Before.CodePN != listCode || !SameAsStored(Req, Col, LV.ItemText(Col, Row))) {
            // Rolled back before the box, so that no transaction stays open while the user reads
            // it.
            Ses().WS->Rollback();
            began = false;
            ModalBox(StaleText(), ui::vbExclamation, Twice(Ctx));
            return;
        }
        const QString refusal = UpdateSpcRecord(Req, false);
        // An empty text means that the change was written; otherwise it is the reason to show the
        // user.
        if (!refusal.isEmpty()) {
            Ses().WS->Rollback();
            began = false;
            mMain::CancelDrag();
            ui::MsgBox(refusal, ui::vbInformation, QStringLiteral("Редактирование спецификации ") + Spc.PN);
            return;
        }
        Ses().WS->CommitTrans();
        // From here on an error can only concern the list. The change is committed and must not
        // lead to a rollback.
        began = false;

        // Another component may bring another position with it, so After is used for that change
        // and Before for the rest. The positions "-" and "0" are shown as a blank cell.
        const QString poz = Req.Field == QLatin1String("PartID") ? Req.After.PozN : Req.Before.PozN;
        LV.SubItemCaption(Row, 4, (poz == QLatin1String("-") || poz == QLatin1String("0")) ? QString() : poz);
        LV.SubItemCaption(Row, Col, Text);
        // Column 0 is the key of the next edit of this row. When the component did not change,
        // After still holds the old ID and the text stays the same.
        LV.SubItemCaption(Row, 0, QString::number(Req.After.PartID));
        if (Col == 7) {
            if (LV.SubItemBackColor(Row, 7) == kRefDesColor)
                LV.SubItemBackColor(Row, 7, -1);
            LV.SubItemCaption(Row, 12, comp.MnfName);
            // The next edit compares this cell with the stored code, so without the update it
            // would be refused as stale.
            LV.SubItemCaption(Row, 13, comp.PartMnf);
        } else if (Col == 6) {
            LV.SubItemCaption(Row, 5, ShownForm(Type, comp.Format));
            LV.SubItemCaption(Row, 7, comp.KodName);
        }
        // The merge comes after the cell updates because it may remove the row.
        if (Type == 4 && Col == 7)
            JoinLine(Ctx, LV, Row, D28ID);
        else if (Type != 4)
            LV.ItemIconIndex(Row, kIconNone);
        LV.SetFocus();
    } catch (const std::exception& e) {
        if (began && InTransaction())
            Ses().WS->Rollback();
        mMain::CancelDrag();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:EndLVCedit"));
    }
}

// The counterpart of EndEditSpc for the materials of a part: the component kind is 5 as in an
// assembly, but the lines are kept under table type 7. There are no positions or designators, so
// only columns 7 to 10 of a saved row can be edited.
void EndEditSpcP(SpcCtx& Ctx, int Row, int Col, cListView& LV, QString& Text, qint64 D28ID)
{
    bool began = false;
    try {
        SpcRec& Spc = Ctx.Spc;
        const qint64 rowID = LV.ItemText(0, Row).toLongLong();
        SpcEditRequest Req;
        Req.Before.Kind = Req.After.Kind = 5;
        Req.Before.TableType = Req.After.TableType = 7;
        Req.Before.AssmID = Req.After.AssmID = Spc.ID;
        Req.Before.PartID = Req.After.PartID = rowID;
        Req.Signature = Spc.Signature;
        Req.ExecPN = Spc.PN;

        if (LV.ItemIconIndex(Row) == kIconPending) {
            LV.SubItemCaption(Row, Col, Text);
            LV.SubItemIconIndex(Row, Col, kIconNone);
            // Only the amount is waited for here. Unit and note can be filled in before it and are
            // taken from the row when the line is written.
            if (LV.SubItemIconIndex(Row, 8) == kIconPending)
                return;
            SpcLine& New = Req.After;
            New.Amount = CellReal(LV.ItemText(8, Row));
            New.MU = LV.ItemText(9, Row);
            New.Note = LV.ItemText(10, Row).trimmed();
            // The cell already holds the refused amount, but the row keeps its pending icon, so a
            // corrected value takes this path again.
            if (New.Amount.toDouble() <= 0) {
                ui::MsgBox(QStringLiteral("Количество должно быть положительным числом!"), ui::vbExclamation, Twice(Ctx));
                return;
            }
            Req.Before.ID = -1;
            GetSpcRecord(Req.Before);
            if (Req.Before.ID >= 1) {
                ui::MsgBox(QStringLiteral("Спецификация уже содержит добавляемый материал!"), ui::vbExclamation, Twice(Ctx));
                return;
            }
            ComponentInfo comp;
            comp.ComponentType = 5;
            comp.RecID = rowID;
            const bool found = GetComponentInfo(comp);
            // A record with "<>" in PartMnf is known by its PartNumb, shown in column 7. Others
            // are known by PartMnf in column 13. The same choice gives New.CodePN below.
            const bool baseRow = comp.PartMnf == QLatin1String("<>");
            if (!found || (baseRow && comp.PartNumb != LV.ItemText(7, Row)) ||
                (!baseRow && comp.PartMnf != LV.ItemText(13, Row))) {
                mMain::CancelDrag();
                ui::MsgBox(StaleText(), ui::vbExclamation, Twice(Ctx));
                return;
            }
            GetAssmData(Ctx);
            if (Spc.Variants.size() > 1 && !ConvertToGroupUnit(Ctx, New))
                return;
            New.CodePN = comp.PartMnf == QLatin1String("<>") ? comp.PartNumb : comp.PartMnf;
            New.KN = comp.KodName;
            New.PN = comp.PartNumb;
            New.MnfName = comp.MnfName;
            if (!AddSpcPRecordGroup(Req, Ctx)) {
                ui::MsgBox(QStringLiteral("Материал не был добавлен в спецификацию"), ui::vbCritical);
                LV.RemoveItem(Row);
                return;
            }
            // As in CommitPending: the group write may have left out the execution on view, and
            // then there is no line for this row.
            if (!ShownHasLine(Req)) {
                LV.RemoveItem(Row);
                return;
            }
            LV.SubItemForeColor(Row, 7, kEditColor);
            LV.SubItemForeColor(Row, 9, kEditColor);
            LV.SubItemCaption(Row, 8, AmountText(New.Amount));
            LV.SubItemCaption(Row, 9, New.MU);
            LV.ItemIconIndex(Row, kIconNone);
            LV.SetFocus();
            return;
        }

        // Declared outside the switch because column 7 fills it there and the cells 12 and 13 are
        // set from it after the commit.
        ComponentInfo comp;
        switch (Col) {
        case 7:
            comp.ComponentType = 5;
            comp.RecID = D28ID;
            if (D28ID == 0 || !GetComponentInfo(comp)) {
                ui::MsgBox(QStringLiteral("Материал не найден в Базе"), ui::vbCritical);
                return;
            }
            Req.Field = QStringLiteral("PartID");
            Req.OldValue = rowID;
            Req.NewValue = D28ID;
            Req.After.PartID = D28ID;
            Req.After.CodePN = comp.PartMnf;
            break;
        case 8:
            Req.Field = QStringLiteral("Amount");
            Req.OldValue = CellReal(LV.ItemText(8, Row));
            Req.NewValue = CellReal(Text);
            if (Req.NewValue.toDouble() <= 0) {
                ui::MsgBox(QStringLiteral("Количество должно быть положительным числом!"), ui::vbExclamation, Twice(Ctx));
                return;
            }
            break;
        case 9:
            // Has its own transaction handling and updates the row itself, hence the return before
            // BeginTrans.
            ChangeLineUnit(Ctx, Row, LV, Text);
            return;
        case 10:
            Req.Field = QStringLiteral("DescriptSpc");
            Req.NewValue = Text;
            break;
        default:
            return;
        }
        Ses().WS->BeginTrans();
        began = true;
        GetSpcRecord(Req.Before);
        // Same double check as in EndEditSpc, with the code always in column 13 because all rows
        // here are materials.
        if (Req.Before.CodePN != LV.ItemText(13, Row) || !SameAsStored(Req, Col, LV.ItemText(Col, Row))) {
            Ses().WS->Rollback();
            began = false;
            mMain::CancelDrag();
            ui::MsgBox(StaleText(), ui::vbExclamation, Twice(Ctx));
            return;
        }
        // the signature rule as it is now: the list applied it when the editing began
        const QString refusal = UpdateSpcPRecord(Req, true);
        if (!refusal.isEmpty()) {
            Ses().WS->Rollback();
            began = false;
            ui::MsgBox(refusal, ui::vbInformation, QStringLiteral("Редактирование состава детали ") + Spc.PN);
            return;
        }
        Ses().WS->CommitTrans();
        began = false;
        LV.SubItemCaption(Row, Col, Text);
        // The ID here and the code in column 13 must follow a change of component, as the next
        // edit finds and checks the line by them.
        LV.SubItemCaption(Row, 0, QString::number(Req.After.PartID));
        if (Col == 7) {
            LV.SubItemCaption(Row, 12, comp.MnfName);
            LV.SubItemCaption(Row, 13, comp.PartMnf);
        }
        LV.ItemIconIndex(Row, kIconNone);
        LV.SetFocus();
    } catch (const std::exception& e) {
        // Nothing is rolled back unless this call opened the transaction and it is still open.
        if (began && InTransaction())
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("EndEditSpcP"));
    }
}

} // namespace mSpcEdit
