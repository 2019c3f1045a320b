// Kits and lots: the content of a kit, the rule for lots and the move of bill-of-material rows into
// the kit of an assembly.
#include "specedit/mSpcEdit.h"
#include "startup/Services.h"

#include "specedit/SpcInternal.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QLocale>

#include <cmath>

namespace mSpcEdit {

using namespace spc_internal;

namespace {

// A number typed by a user or read from a file; either decimal separator. Type mismatch otherwise.
double NumberOf(const QVariant& v)
{
    // These types pass through unchanged. Anything else is read as text, so "2,5" gives 2.5, while
    // an empty text raises error 13.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    QString t = v.toString().trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw osl::RuntimeError(13);
    return d;
}

} // namespace

// Three kinds of result: 0 means the kit has no such line, -1 means the line exists with a null or
// zero amount, anything else is the amount. Type 4 gives a plain count and never -1. Callers must
// turn -1 back into 0 before calculating, as KitAddItem does.
double GetKitLineAmount(int Type, qint64 KitID, qint64 RowID)
{
    // designators counted, not read; another line's amount from its first row
    const QString sql = Type == 4 ? QStringLiteral("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = ?")
                                  : QStringLiteral("SELECT TOP 1 Amount FROM %1 WHERE AssmID = ? AND PartID = ?").arg(LineTable(Type));
    dao::Recordset rs = Db().OpenRecordset(sql, {KitID, RowID}, dao::dbOpenSnapshot);
    if (rs.Eof())
        return 0;
    if (Type == 4)
        return rs.Fields(0).toDouble();
    const double amount = dao::IsNull(rs.Fields(0)) ? 0.0 : rs.Fields(0).toDouble();
    return amount == 0 ? -1 : amount;
}

// Lists the designators of the whole kit, not of one component. Natural order puts 10 after 9, so
// with numeric designators the last entry is the highest, which KitAddItem builds on.
QStringList GetKitRefDesList(qint64 KitID)
{
    QStringList list;
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT RefDes FROM SpcR WHERE AssmID = ?"), {KitID},
                                           dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        list << mMain::NzStr(rs.Fields(0));
    // An empty list would pass -1 as the upper index.
    if (!list.isEmpty())
        mSort::QuickSortNatural(list, 0, int(list.size()) - 1);
    return list;
}

// Type 4 is limited by the number of designators, other types by the largest signed 32-bit
// integer.
double KitLineCapacity(int Type) { return Type == 4 ? double(mImport::kMaxRefDes) : 2147483647.0; }

// Adds Comp.Amount to the line Comp.RecID of the kit Ctx.Spc.ID; a blank amount counts as 1 and a
// negative one reduces. On success Comp.Amount holds the new total, not the amount added. An error
// is shown here and gives false, but inside a caller's transaction it is thrown on. A type other
// than 3, 4 or 5 gives a message and false in both cases.
bool KitAddItem(ComponentInfo& Comp, SpcCtx& Ctx)
{
    const int type = Comp.ComponentType;
    if (type != 3 && type != 4 && type != 5) {
        mMain::CancelDrag();
        ui::MsgBox(QStringLiteral("Кит может содержать только покупные изделия и материалы"), ui::vbCritical);
        return false;
    }
    // Inside a caller's transaction (the kit loader) the error is the caller's to show after its rollback.
    const bool outer = InTransaction();
    bool began = false;
    try {
        const qint64 kit = Ctx.Spc.ID;
        const qint64 row = Comp.RecID;
        const bool given = !dao::IsNull(Comp.Amount) && !Comp.Amount.toString().trimmed().isEmpty();
        double add = 1;
        if (given) {
            add = NumberOf(Comp.Amount);
            // Only type 5 keeps fractions; for the others 2.5 becomes 3 and -2.5 becomes -3.
            if (type != 5)
                add = std::round(add);
        }
        RequireLineRight(type);
        // read inside the transaction: another user's addition meanwhile is added to, not replaced
        Ses().WS->BeginTrans();
        began = true;
        // Example: a line of 3 with -5 added gives a total of -2, which removes the line; a line
        // kept with amount 0 and 2 added gives 2.
        const double current = GetKitLineAmount(type, kit, row);
        // A line kept with amount 0 (-1 here) holds what is added to it.
        const double total = (current == -1 ? 0 : current) + add;
        // More than a kit holds is refused before a line is written.
        if (total > KitLineCapacity(type))
            RaiseAppError(kErrRefused,
                          QStringLiteral("Количество %1 больше, чем может содержать Кит (не больше %2)")
                              .arg(QString::number(total, 'f', QLocale::FloatingPointShortest))
                              .arg(qint64(KitLineCapacity(type))),
                          QStringLiteral("KitAddItem"));
        if (type == 3 || type == 5) {
            const QString table = LineTable(type);
            // A kit holds no negative quantities: a reduction below zero removes the line, and a
            // reduction of a component the kit lacks writes nothing.
            if (current != 0) {
                // A line with amount 0 arrives as -1, so it is updated here and not inserted a
                // second time.
                if (total <= 0)
                    Db().Execute(QStringLiteral("DELETE FROM %1 WHERE AssmID = ? AND PartID = ?").arg(table), {kit, row});
                else
                    Db().Execute(QStringLiteral("UPDATE %1 SET Amount = ? WHERE AssmID = ? AND PartID = ?").arg(table),
                                 {type == 5 ? QVariant(total) : QVariant(qint64(total)), kit, row});
            } else if (total > 0) {
                Db().Execute(QStringLiteral("INSERT INTO %1 (AssmID, PartID, Amount, PozN) VALUES (?, ?, ?, '0')").arg(table),
                             {kit, row, type == 5 ? QVariant(total) : QVariant(qint64(total))});
            }
        } else {
            // For type 4 the amount is the number of SpcR rows, so a change means inserting or
            // deleting single rows until have equals want.
            const qint64 have = qint64(current);
            const qint64 want = qint64(std::max(0.0, total));
            if (want > have) {
                const QStringList refs = GetKitRefDesList(kit);
                qint64 next = 1;
                if (!refs.isEmpty()) {
                    bool ok = false;
                    // Numbering continues from the highest designator in the kit, so components do
                    // not share numbers: after 12, two more become 13 and 14. A last designator
                    // that is no whole number raises error 13.
                    next = refs.last().trimmed().toLongLong(&ok);
                    if (!ok)
                        throw osl::RuntimeError(13);
                    ++next;
                }
                // Tests the highest number to be given out, not the count of rows: with next 13
                // and two to add, 14 is compared with the limit. Gaps left by earlier deletions
                // therefore still use up the range.
                if (next - 1 + (want - have) > mImport::kMaxRefDes)
                    RaiseAppError(kErrRefused,
                                  QStringLiteral("Кит не может содержать больше %1 позиционных обозначений").arg(mImport::kMaxRefDes),
                                  QStringLiteral("KitAddItem"));
                for (qint64 n = have; n < want; ++n, ++next)
                    Db().Execute(QStringLiteral("INSERT INTO SpcR (AssmID, PartID, RefDes, PozN) VALUES (?, ?, ?, '0')"),
                                 {kit, row, QString::number(next)});
            } else {
                for (qint64 n = want; n < have; ++n) {
                    // Queried again on each pass, so the row with the lowest ID among those left
                    // goes first. The remaining designators keep their numbers.
                    dao::Recordset rs = Db().OpenRecordset(
                        QStringLiteral("SELECT ID FROM SpcR WHERE AssmID = ? AND PartID = ? ORDER BY ID"), {kit, row},
                        dao::dbOpenSnapshot);
                    if (rs.Eof())
                        break;
                    Db().Execute(QStringLiteral("DELETE FROM SpcR WHERE ID = ?"), {rs.Fields(0)});
                }
            }
        }
        // Stamped before the commit, so the edit stamp and the lines stand or fall together.
        mMain::SetAssmEditStamp(kit);
        Ses().WS->CommitTrans();
        began = false;
        Comp.Amount = type == 5 ? QVariant(std::max(0.0, total)) : QVariant(qint64(std::max(0.0, total)));
        return true;
    } catch (const std::exception& e) {
        // began is false before BeginTrans and after the commit, so only a transaction opened by
        // this call is rolled back, even when the error is then thrown on.
        if (began && InTransaction())
            Ses().WS->Rollback();
        if (outer)
            throw;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("KitAddItem"));
        return false;
    }
}

// Returns quietly if a lot may be added and throws otherwise. FirstUse is filled by TakeShownItem,
// so the context must have been loaded first.
void CheckKitLot(const SpcCtx& Ctx)
{
    if (Ctx.Spc.FirstUse != QLatin1String("-"))
        RaiseAppError(kErrRefused, QStringLiteral("Лот может быть добавлен только в спецификацию верхнего уровня"),
                      QStringLiteral("CheckKitLot"));
    // Looks for a component of class _Kit already in the specification; one is enough to refuse
    // another.
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpc[2] + QStringLiteral(" WHERE Spc.AssmID = ? AND ClsP.clName = '_Kit'"), {Ctx.Spc.ID}, dao::dbOpenSnapshot);
    if (!rs.Eof())
        RaiseAppError(kErrRefused, QStringLiteral("Cборка может содержать только один Лот"), QStringLiteral("CheckKitLot"));
}

// Moves the selected rows into the kit of the list's current assembly. No transaction spans the
// loop: KitAddItem commits row by row, so rows moved before a stop or an error stay in the kit.
void BOM2KIT(cListView& LV)
{
    try {
        QString kitPN;
        const qint64 kitID = mMain::GetKitPartID(LV.CurrSpcID(), &kitPN);
        if (kitID == 0) {
            ui::MsgBox(QStringLiteral("Сборка ") + LV.CurrSpcPN() + QStringLiteral(" не содержит Kit \rВозможно ее уже удалили"));
            return;
        }
        // ID and number both come from GetKitPartID, since GetAssmData refuses a context in which
        // they disagree.
        SpcCtx kit;
        kit.Spc.ID = kitID;
        kit.Spc.PN = kitPN;
        kit.ClassGroup = QStringLiteral("Сборка");
        GetAssmData(kit);
        const QString refusal = CheckEditRights(kit);
        if (!refusal.isEmpty()) {
            ui::MsgBox(refusal, ui::vbInformation);
            return;
        }
        int moved = 0;
        // Counted downwards because moved rows are removed on the way.
        for (int i = LV.count() - 1; i >= 0; --i) {
            // The kit's own row in the assembly is passed over, so a kit is not added to itself.
            if (!LV.ItemSelected(i) || LV.ItemText(3, i) == QLatin1String("_Kit"))
                continue;
            // A caption that is no number also converts to 0, and such a row is skipped.
            const qint64 caption = LV.ItemCaption(i).toLongLong();
            if (caption == 0)
                continue;
            ComponentInfo comp;
            comp.ComponentType = CellNumber(LV.ItemText(1, i));
            comp.PartNumb = LV.ItemText(LV.ColIndPN(), i);
            comp.Amount = LV.ItemText(8, i);
            comp.ID = 0;
            // The item looked up must carry the ID in the row's caption. A mismatch means the list
            // is out of date, so the loop stops and does not guess at the remaining rows.
            if (GetItemData(comp) != caption) {
                ui::MsgBox(mMain::StaleDataText(QStringLiteral("Обновите данные в окнах Редактора.")));
                break;
            }
            // The kit keys its lines by the replacement-table row: the item's row for a paste.
            comp.RecID = Svc().D28GetIDforPaste(comp);
            // Without a replacement-table row there is no key for the kit line; the loop ends, and
            // the rows not yet handled stay in the list.
            if (comp.RecID == 0)
                break;
            // A refused row stays in the list, and the loop goes on with the next one.
            if (KitAddItem(comp, kit)) {
                LV.RemoveItem(i);
                ++moved;
            }
        }
        // Called once for all moved rows, with the level GetAssmData read at the start, and not at
        // all if nothing was moved.
        if (moved > 0)
            mMain::RaiseAfterLinesAdded(kit.Spc.ID, kit.Spc.Signature);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("BOM2KIT"));
    }
}

} // namespace mSpcEdit
