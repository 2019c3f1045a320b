// Deleting lines: the rows selected in a specification list, and one line named by a change request.
#include "specedit/mSpcEdit.h"
#include "startup/Services.h"

#include "specedit/SpcInternal.h"
#include "specedit/mMain_Sign.h"

#include "controls/cListView.h"
#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <cmath>

namespace mSpcEdit {

using namespace spc_internal;

namespace {

// List rows with this icon are taken off the list by DeleteSpcRecords without a database delete.
constexpr int kIconPending = 23;

void SetComponent(mLog::SpcLogRec& log, const SpcLine& Line)
{
    // Above kind 2 the manufacturer joins the number, as in "R10 : Maker", and CodePN takes the
    // place of the name.
    if (Line.Kind <= 2) {
        log.PartPN = Line.PN;
        log.PartKN = Line.KN;
    } else {
        log.PartPN = Line.PN + QStringLiteral(" : ") + Line.MnfName;
        log.PartKN = Line.CodePN;
    }
}

// Whether the material line has technologist data.
bool HasTechData(const SpcLine& Line)
{
    // IDs of 0 and -1 are markers in this code, not stored rows, so there is nothing to look up.
    if (Line.ID <= 0)
        return false;
    const QString table = Line.TableType == 7 ? QStringLiteral("TechDataC") : QStringLiteral("TechDataM");
    return !Db().OpenRecordset(QStringLiteral("SELECT SpcID FROM %1 WHERE SpcID = ?").arg(table), {Line.ID},
                               dao::dbOpenSnapshot)
                .Eof();
}

// A list row accepted for deletion. Row is its list index, corrected whenever a lower row is
// removed; Line holds the data read before the question; RefDesRow marks a single designator
// instead of a whole line.
struct Victim {
    int Row = 0;
    SpcLine Line;
    bool RefDesRow = false;
};

// Deletes the line's rows: one designator row by the owner and its designator, else the whole line.
void DeleteRows(const Victim& v)
{
    // The whole-line form names no row ID, so it removes each row the owner has for that PartID.
    if (v.RefDesRow)
        Db().Execute(QStringLiteral("DELETE FROM SpcR WHERE AssmID = ? AND RefDes = ?"), {v.Line.AssmID, v.Line.RefDes});
    else
        Db().Execute(QStringLiteral("DELETE FROM %1 WHERE AssmID = ? AND PartID = ?").arg(LineTable(v.Line.TableType)),
                     {v.Line.AssmID, v.Line.PartID});
}

// The journal row of a line deleted from a list.
mLog::SpcLogRec ListLog(const SpcCtx& Ctx, const Victim& v)
{
    mLog::SpcLogRec log;
    QString suffix;
    mMain::SplitPNAtDash(Ctx.Spc.PN, &suffix);
    // AssmID is the edited execution itself, while AssmPN and AssmKN name its base and Isp carries
    // the suffix that tells the executions apart.
    log.AssmID = Ctx.Spc.ID;
    log.AssmPN = Ctx.BasePN;
    log.AssmKN = Ctx.BaseKN;
    log.Isp = suffix;
    log.SpcTabl = v.Line.Kind;
    SetComponent(log, v.Line);
    log.ActionID = Ses().actDeleted;
    log.PozN = v.Line.PozN;
    const SpcLine& l = v.Line;
    // Documents have no amount to report, so position, old and new value are all logged as a dash.
    if (l.Kind == 0) {
        log.ActionID = Ses().actDocDeleted;
        log.PozN = QStringLiteral("-");
        log.Old = QStringLiteral("-");
        log.New = QStringLiteral("-");
    } else if (l.Kind == 4 && v.RefDesRow) {
        // For kind 4 the amount is reported as a number of designators: removing R5 from a line of
        // 4 logs "4" and "3 (R5)", and removing the whole line logs "4" and "0 (...)" with the
        // full list.
        log.Old = QString::number(LongOf(l.Amount));
        log.New = QString::number(LongOf(l.Amount) - 1) + QStringLiteral(" (") + l.RefDes + QLatin1Char(')');
    } else if (l.Kind == 4) {
        log.Old = QString::number(LongOf(l.Amount));
        log.New = QStringLiteral("0 (") + l.RefDesList + QLatin1Char(')');
    } else if (l.Kind == 5) {
        log.Old = AmountText(l.Amount) + l.MU;
        log.New = QStringLiteral("0");
    } else {
        log.Old = AmountText(l.Amount);
        log.New = QStringLiteral("0");
    }
    return log;
}

// The list's amount against the database's (documents and designator rows are not compared).
void CompareAmount(const Victim& v, const QString& Cell)
{
    if (v.Line.Kind == 0 || v.RefDesRow)
        return;
    bool same;
    if (v.Line.Kind == 5) {
        // Kind 5 may hold fractions, so the cell is parsed as a decimal with either separator:
        // "1,5" matches a stored 1.5. Text that is no number raises error 13.
        QString t = Cell.trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            throw osl::RuntimeError(13);
        // The tolerance absorbs the difference between a number shown as text and the stored
        // double. A null amount counts as 0.
        same = std::abs(d - (dao::IsNull(v.Line.Amount) ? 0.0 : v.Line.Amount.toDouble())) < 1e-9;
    } else {
        same = CellNumber(Cell) == LongOf(v.Line.Amount);
    }
    if (!same)
        RaiseAppError(kErrAmountDiffers, QStringLiteral("Количество в Редакторе не совпадает с количеством в Базе"),
                      QStringLiteral("DeleteSpcRecords"));
}

} // namespace

// Deletes the line described by Req.Before and returns an empty text, or returns the refusal
// before anything is written. It opens no transaction of its own; errors pass through to the
// caller, whose transaction has to be rolled back. GetSpcRecord works directly on Req.Before, so
// the request does not stay as it was sent.
QString DeleteSpcRecord(SpcEditRequest& Req)
{
    SpcLine& Old = Req.Before;
    // Only the technologists' group keeps to the materials of parts.
    if (rights::IsTechnolog(Ses().UserRights) && Old.TableType != 7)
        return QStringLiteral("Отсутствует право редактировать спецификацию");
    // The level and signers as they are inside the caller's transaction decide, not the window's.
    int level = 0;
    const QString refusal = FreshWriteRefusal(Old.AssmID, Old.TableType, level);
    if (!refusal.isEmpty())
        return refusal;
    // Decides below whether the deletion is journalled. After a refusal Req.Signature keeps its
    // old value.
    Req.Signature = level;

    mLog::SpcLogRec log;
    QString suffix;
    log.AssmPN = mMain::SplitPNAtDash(Req.ExecPN, &suffix);
    log.AssmKN = mMain::GetKNByPN(2, log.AssmPN);
    log.Isp = suffix;
    // A whole-line request must not carry a leftover designator into GetSpcRecord; the list's
    // delete passes an empty one in the same case.
    if (!Req.ByRefDes)
        Old.RefDes.clear();
    GetSpcRecord(Old);
    log.SpcTabl = Old.Kind;
    SetComponent(log, Old);

    QVariantList p{Old.AssmID, Old.PartID};
    QString sql = QStringLiteral("DELETE FROM %1 WHERE AssmID = ? AND PartID = ?").arg(LineTable(Old.TableType));
    // The extra condition narrows the delete to one designator; without it each row of that PartID
    // under the owner goes.
    if (Req.ByRefDes) {
        sql += QStringLiteral(" AND RefDes = ?");
        p << Old.RefDes;
    }
    // the journal row before the line
    if (signing::Journalled(Req.Signature)) {
        log.AssmID = Old.AssmID;
        log.ActionID = Ses().actDeleted;
        log.PozN = Old.PozN;
        // Kind 4 uses the same notation as ListLog. Every other kind logs its plain amount and 0
        // here, without ListLog's dashes or unit.
        if (Old.Kind == 4 && Req.ByRefDes) {
            log.Old = QString::number(LongOf(Old.Amount));
            log.New = QString::number(LongOf(Old.Amount) - 1) + QStringLiteral(" (") + Old.RefDes + QLatin1Char(')');
        } else if (Old.Kind == 4) {
            log.Old = QString::number(LongOf(Old.Amount));
            log.New = QStringLiteral("0 (") + Old.RefDesList + QLatin1Char(')');
        } else {
            log.Old = AmountText(Old.Amount);
            log.New = QStringLiteral("0");
        }
        mLog::WriteSpcLog(log, true);
    }
    Db().Execute(sql, p);
    // As the list's delete: a specification left empty falls back to level 0 without signers.
    mMain::SetAssmEditData(Old.AssmID, 2, Old.TableType == 7 ? 7 : 1);
    return QString();
}

// Runs in three stages: it reads and checks the selected rows, asks the user, then checks again
// and deletes everything in one transaction. Rows of the confirmed deletion leave the list only
// after the commit, so a rollback keeps list and database in step. Errors end in a message box
// here and do not reach the caller.
void DeleteSpcRecords(SpcCtx& Ctx, cListView& LV)
{
    // The row being examined, so that the catch block can select the one that failed; -1 outside
    // the checking pass.
    int stoppedAt = -1;
    bool began = false;
    try {
        // Also refreshes Ctx.Spc.Signature, which the checks before the transaction rely on, and
        // throws if the item is gone or stale.
        GetAssmData(Ctx);
        const bool part = Ctx.ClassGroup == QStringLiteral("Деталь");
        if (rights::IsTechnolog(Ses().UserRights) && !part)
            return;
        const QString refusal = CheckEditRights(Ctx);
        if (!refusal.isEmpty()) {
            ui::MsgBox(refusal, ui::vbExclamation);
            return;
        }
        const int selected = LV.SelectedCount();
        if (selected == 0)
            return;
        // Set only for a single selection; it later decides which neighbouring row is selected.
        int oneIndex = -1;
        if (selected == 1) {
            for (int i = 0; i < LV.count(); ++i)
                if (LV.ItemSelected(i)) {
                    oneIndex = i;
                    break;
                }
        } else if (Ctx.Spc.Signature == signing::kTop) {
            // Reached only with several rows selected; a single row at the top level goes on to
            // the normal checks.
            ui::MsgBox(QStringLiteral("В утвержденной спецификация групповое удаление не разрешается"), ui::vbExclamation);
            return;
        }

        // Read and check everything first; the question comes before the transaction.
        std::vector<Victim> victims;
        // Counts records, not list rows: a kind 4 line with 4 designators adds 4, a single
        // designator row adds 1.
        int count = 0;
        // Going upwards, a removal does not move the rows still to be visited.
        for (int i = LV.count() - 1; i >= 0; --i) {
            if (!LV.ItemSelected(i))
                continue;
            stoppedAt = i;
            if (LV.ItemIconIndex(i) == kIconPending) {
                LV.RemoveItem(i);
                // Rows already collected lie below the removed one and move up by one: with row 5
                // removed, a victim at 8 is now at 7.
                for (Victim& v : victims)
                    --v.Row;
                continue;
            }
            Victim v;
            v.Row = i;
            v.Line.Kind = CellNumber(LV.ItemText(1, i));
            v.Line.TableType = part ? 7 : v.Line.Kind;
            v.Line.PartID = LV.ItemText(0, i).toLongLong();
            v.Line.AssmID = Ctx.Spc.ID;
            // A designator row is recognised only by the background colour of column 7, so
            // changing how the list is coloured changes what gets deleted.
            v.RefDesRow = v.Line.Kind == 4 && LV.SubItemBackColor(i, 7) == kRefDesColor;
            v.Line.RefDes = v.RefDesRow ? LV.ItemText(9, i) : QString();
            // The tests below read -1 as not found. A designator row starts with that value, so
            // they make sense only after GetSpcRecord.
            v.Line.ID = v.RefDesRow ? -1 : 0;
            GetSpcRecord(v.Line);
            // One line with technologist data ends the whole action, before any selected line has
            // been deleted from the database.
            if (v.Line.Kind == 5 && HasTechData(v.Line)) {
                ui::MsgBox(QStringLiteral("Запись содержит технологические данные\rУдаление невозможно"));
                return;
            }
            // A line that no longer exists just leaves the list. Kind 4 with a positive amount is
            // let past, because its component is still there; the next test deals with a missing
            // designator.
            if (v.Line.ID == -1 && !(v.Line.Kind == 4 && LongOf(v.Line.Amount) > 0)) {
                LV.RemoveItem(i);
                for (Victim& w : victims)
                    --w.Row;
                continue;
            }
            if (v.RefDesRow && v.Line.ID == -1) { // the designator is gone, the line stays
                LV.RemoveItem(i);
                for (Victim& w : victims)
                    --w.Row;
                continue;
            }
            count += (v.Line.Kind == 4 && !v.RefDesRow) ? int(LongOf(v.Line.Amount)) : 1;
            if (signing::Journalled(Ctx.Spc.Signature))
                CompareAmount(v, LV.ItemText(8, i));
            victims.push_back(v);
        }
        stoppedAt = -1;
        if (count == 0)
            return;
        const int answer = ui::MsgBox(QStringLiteral("Спецификация  ") + Ctx.Spc.PN +
                                          QStringLiteral("\r\rКоличество удаляемых записей : ") + QString::number(count) +
                                          QStringLiteral("\r\rУдалить записи?"),
                                      ui::vbYesNo | ui::vbInformation);
        if (answer != ui::vbYes) {
            // The indexes were corrected during the pass, so they still point at the right rows
            // when the user declines.
            for (const Victim& v : victims)
                LV.ItemSelected(v.Row, false);
            return;
        }

        Ses().WS->BeginTrans();
        began = true;
        // The level and signers as they are now decide the rule and the journal.
        {
            int level = 0;
            const QString now = FreshWriteRefusal(Ctx.Spc.ID, part ? 7 : 1, level);
            if (!now.isEmpty())
                RaiseAppError(kErrRefused, now, QStringLiteral("DeleteSpcRecords"));
            // Replaces the level read before the question: if the specification was signed while
            // the box was open, the deletions below follow the new level.
            Ctx.Spc.Signature = level;
        }
        for (const Victim& v : victims) {
            // Another user may have changed the line since the question.
            SpcLine now = v.Line;
            GetSpcRecord(now);
            // Compared without a tolerance, since both amounts come from the database and not from
            // list text. A difference throws, and the rollback restores lines already deleted in
            // this loop.
            if (signing::Journalled(Ctx.Spc.Signature) && !v.RefDesRow && v.Line.Kind != 0 &&
                (dao::IsNull(now.Amount) ? 0.0 : now.Amount.toDouble()) !=
                    (dao::IsNull(v.Line.Amount) ? 0.0 : v.Line.Amount.toDouble()))
                RaiseAppError(kErrAmountDiffers, QStringLiteral("Количество в Редакторе не совпадает с количеством в Базе"),
                              QStringLiteral("DeleteSpcRecords"));
            if (signing::Journalled(Ctx.Spc.Signature))
                mLog::WriteSpcLog(ListLog(Ctx, v), true);
            DeleteRows(v);
        }
        // Done before the commit, so the owner's edit data is rolled back together with the lines.
        mMain::SetAssmEditData(Ctx.Spc.ID, 2, LV.CurrDataType() == 1 ? 1 : 7);
        Ses().WS->CommitTrans();
        // From here an error in the list or tree code must not trigger a rollback, as the deletion
        // is already final.
        began = false;

        LV.SetFocus();
        // Rows were remembered from the last up, so each removal leaves the others' indexes valid.
        for (const Victim& v : victims) {
            LV.RemoveItem(v.Row);
            if (v.Line.Kind == 1)
                Svc().RemoveTreeSubAssm(Ctx.Spc.ID, v.Line.PartID);
        }
        LV.Refresh();
        if (oneIndex >= 0) {
            const int n = LV.count();
            // The row that moved into the gap is selected, or the new last one: deleting index 4
            // of 5 rows selects 3. After deleting index 0 nothing is selected.
            int next = oneIndex < n ? oneIndex : n - 1;
            if (oneIndex != 0 && next >= 0)
                LV.ItemSelected(next, true);
        }
    } catch (const std::exception& e) {
        if (began && InTransaction())
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmMain:DeleteSpcRecords"));
        LV.SetFocus();
        // Leaves only the row that failed selected; if the error came after the checking pass,
        // none is.
        for (int i = 0; i < LV.count(); ++i)
            LV.ItemSelected(i, false);
        if (stoppedAt >= 0 && stoppedAt < LV.count())
            LV.ItemSelected(stoppedAt, true);
    }
}

} // namespace mSpcEdit
