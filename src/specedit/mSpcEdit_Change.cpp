// Line change requests: one column of one line (component, amount, designator, note) and the position
// of a line in every execution of a group.
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"
#include "specedit/mMain_Sign.h"

#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

namespace mSpcEdit {

using namespace spc_internal;

namespace {

// The owner's columns of a journal row, from the full part number of the owning item.
mLog::SpcLogRec OwnerLog(const QString& ExecPN, int Type)
{
    mLog::SpcLogRec log;
    QString suffix;
    // The dash splits the part number in two: the return value is the base number, and the part
    // after it comes back through suffix, which the Isp column takes below.
    log.AssmPN = mMain::SplitPNAtDash(ExecPN, &suffix);
    log.AssmKN = mMain::GetKNByPN(2, log.AssmPN);
    log.Isp = suffix;
    log.SpcTabl = Type;
    return log;
}

// Fills only the two part columns, so the owner's columns set by OwnerLog survive. Code is PartMnf
// when the values come from a ComponentInfo and CodePN when they come from a SpcLine; for kinds up
// to 2 it is ignored along with MnfName.
void SetComponent(mLog::SpcLogRec& log, int Type, const QString& PartNumb, const QString& KodName,
                  const QString& MnfName, const QString& Code)
{
    if (Type <= 2) {
        log.PartPN = PartNumb;
        log.PartKN = KodName;
    } else {
        log.PartPN = PartNumb + QStringLiteral(" : ") + MnfName;
        log.PartKN = Code;
    }
}

ComponentInfo ComponentOf(int Type, qint64 PartID)
{
    // A line's PartID is a different key depending on its kind: kinds up to 2 are looked up by ID,
    // the others by RecID. Setting the wrong one would look up another component.
    ComponentInfo ci;
    ci.ComponentType = Type;
    if (Type <= 2)
        ci.ID = PartID;
    else
        ci.RecID = PartID;
    GetComponentInfo(ci);
    return ci;
}

// The rows a request selects, as a WHERE clause and its parameters.
QString SelectedRows(const SpcEditRequest& Req, QVariantList& p)
{
    // Assigns the list rather than appending to it, so a caller adds its own parameters only
    // afterwards. Their order must follow the question marks in the clause.
    p = {Req.Before.AssmID, Req.Before.PartID};
    QString w = QStringLiteral(" WHERE AssmID = ? AND PartID = ?");
    // Without ByRefDes the clause takes every row of the part in this owner; with it, only the
    // rows that carry the old designator.
    if (Req.ByRefDes) {
        w += QStringLiteral(" AND RefDes = ?");
        p << Req.Before.RefDes;
    }
    return w;
}

// Column goes into the SQL as text, not as a parameter, so it must be a fixed name or a field
// already compared with the known ones, as the callers here do.
void RunSet(const SpcEditRequest& Req, const QString& Column, const QVariant& Value)
{
    QVariantList p;
    const QString where = SelectedRows(Req, p);
    // The SET mark stands before those of the WHERE clause, so the value goes first: for an amount
    // of 5 the parameters are 5, AssmID, PartID.
    p.prepend(Value);
    Db().Execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(LineTable(Req.Before.TableType), Column) + where, p);
}

double Num(const QVariant& v)
{
    return dao::IsNull(v) ? 0.0 : v.toDouble();
}

// Adds as whole numbers unless one of the two is stored as a double: 2 and 3 give "5", while a
// double 1.5 and 2 are added as 3.5 and formatted by AmountText.
QString Sum(const QVariant& a, const QVariant& b)
{
    const bool real = a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double;
    return real ? AmountText(Num(a) + Num(b)) : QString::number(LongOf(a) + LongOf(b));
}

// Whether a line of the owner's table other than those of ExceptPartID holds the position; documents
// share theirs.
bool PozHeldByOther(const SpcLine& Line, const QString& PozN, qint64 ExceptPartID)
{
    if (Line.Kind == 0)
        return false;
    // Passing 0 as ExceptPartID leaves no part out, so the line being changed then counts as a
    // holder too.
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT TOP 1 ID FROM %1 WHERE AssmID = ? AND PozN = ? AND PartID <> ?").arg(LineTable(Line.TableType)),
        {Line.AssmID, PozN, ExceptPartID}, dao::dbOpenSnapshot);
    return !rs.Eof();
}

QString UnknownField(const QString& Field)
{
    return QStringLiteral("Изменение поля ") + Field + QStringLiteral(" не предусмотрено");
}

// Declared ahead because UpdateSpcRecord calls it, while its body stands further down.
void JournalReplaced(const mLog::SpcLogRec& log, const SpcEditRequest& Req);

} // namespace

// Returns an empty string when the change is written, otherwise the text to show. Every refusal
// comes before the first write. No transaction is opened here, so the journal, the edit stamp and
// the line change stand or fall together only inside one held by the caller. Req is also an
// output: Signature and, for a replacement, After are filled in.
QString UpdateSpcRecord(SpcEditRequest& Req, bool CheckRights)
{
    SpcLine& Old = Req.Before;
    SpcLine& New = Req.After;
    if (CheckRights) {
        SpcCtx c;
        c.Spc.ID = Old.AssmID;
        c.Spc.PN = Req.ExecPN;
        c.ClassGroup = QStringLiteral("Сборка");
        GetAssmData(c);
        // GetAssmData must run first, as it loads the variants; at() throws if VarIndex points
        // outside them.
        const SpcVariant& v = c.Spc.Variants.at(size_t(c.Spc.VarIndex));
        const QString t = CheckVariantSignRights(v.Signature, v.Razrab, v.Prov);
        if (!t.isEmpty())
            return c.Spc.PN + QLatin1Char('\r') + t;
    }
    // The window's level may be stale: the rule and the journal follow the row as it is now.
    int level = 0;
    const QString refusal = FreshWriteRefusal(Old.AssmID, Old.TableType, level);
    if (!refusal.isEmpty())
        return refusal;
    Req.Signature = level;
    const bool journal = signing::Journalled(Req.Signature);
    mLog::SpcLogRec log = OwnerLog(Req.ExecPN, Old.Kind);
    // This lookup precedes the assignment of New.PartID from NewValue below, and the journal row
    // of the incoming component uses its result. After.PartID must therefore already name that
    // component on entry.
    const ComponentInfo comp = ComponentOf(Old.Kind, New.PartID);
    SetComponent(log, Old.Kind, comp.PartNumb, comp.KodName, comp.MnfName, comp.PartMnf);

    if (Req.Field == QLatin1String("Amount") || Req.Field == QLatin1String("RefDes") ||
        Req.Field == QLatin1String("DescriptSpc")) {
        // the journal row before the line (a note is not journalled)
        if (journal && Req.Field != QLatin1String("DescriptSpc")) {
            // The direction of the change picks the action: 5 to 3 is logged as deleted, 3 to 5 as
            // added. A null counts as 0.
            if (Req.Field == QLatin1String("Amount"))
                log.ActionID = Num(Req.NewValue) < Num(Req.OldValue) ? Ses().actDeleted : Ses().actAdded;
            else
                log.ActionID = Ses().actRefDesChanged;
            log.PozN = Old.PozN;
            log.Old = AmountText(Req.OldValue);
            log.New = AmountText(Req.NewValue);
            log.AssmID = Old.AssmID;
            mLog::WriteSpcLog(log, true);
        }
        mMain::SetAssmEditStamp(Old.AssmID);
        // The rows are found by the old values in Req.Before. Renaming C9 to C10 with ByRefDes set
        // thus changes the C9 row and leaves the part's other designators alone.
        RunSet(Req, Req.Field, Req.NewValue);
        return QString();
    }
    if (Req.Field != QLatin1String("PartID"))
        return UnknownField(Req.Field);

    const qint64 newID = LongOf(Req.NewValue);
    // Whatever the line's kind, an assembly coming in must not hold the owner.
    if (Old.Kind == 1 || (Old.Kind <= 2 && mMain::GetDSIKind(newID) == 1)) {
        const QString t = mMain::CheckSubAssmInsert(newID, Old.AssmID, mMain::GetSignature(newID), Req.Signature, false);
        if (!t.isEmpty())
            return t;
    }
    New.TableType = Old.TableType;
    New.AssmID = Old.AssmID;
    New.PartID = newID;
    // Cleared so that a position left by the caller is not taken for one found by GetSpcRecord:
    // the branches below read an empty PozN as no known position.
    New.PozN.clear();
    New.RefDes.clear();
    GetSpcRecord(New, mMain::SplitPNAtDash(Req.ExecPN));
    const bool hasHere = GetSpcLineID(Old.Kind, Old.AssmID, newID) != 0;

    QString writePoz;
    bool write = false;
    // Only kind 4 may join a component the owner already has, since its rows are told apart by
    // designator. For other kinds a second line of the same part is refused.
    if (hasHere && Old.Kind != 4) {
        return QStringLiteral("Спецификация ") + Req.ExecPN + QStringLiteral("\r\rуже содержит ") + New.CodePN +
               QStringLiteral("\r\rзамена невозможна!");
    } else if (hasHere) {
        // The moved rows take the position of the incoming component's existing line, so that all
        // its rows agree.
        write = true;
        writePoz = New.PozN;
    } else if (New.PozN.isEmpty()) {
        // One designator leaves a line that stays behind with the old position, so its row gets
        // "0". With C1, C2 and C3 at position 12, replacing C2 alone gives it "0", while replacing
        // the whole line keeps 12 and needs no write.
        if (Req.ByRefDes && LongOf(Old.Amount) > 1) {
            write = true;
            writePoz = QStringLiteral("0");
        }
        New.PozN = write ? writePoz : Old.PozN;
    } else {
        write = true;
        // A line that changes as a whole gives its position up: its own rows do not take P away,
        // so an execution keeps the position the others already have.
        const bool whole = !Req.ByRefDes || LongOf(Old.Amount) <= 1;
        // Suppose the incoming part has position 7 and the old line holds 7 too. Replacing the
        // whole line excludes the old part from the search, and 7 is kept. Replacing one of three
        // designators passes 0, the remaining rows are found holding 7, and "0" is written.
        writePoz = PozHeldByOther(Old, New.PozN, whole ? Old.PartID : 0) ? QStringLiteral("0") : New.PozN;
    }
    // JournalReplaced reads New.PozN, so it must hold the final position before the journal is
    // written.
    if (write)
        New.PozN = writePoz;

    // the journal rows before the line
    if (journal)
        JournalReplaced(log, Req);
    mMain::SetAssmEditStamp(Old.AssmID);
    // The position must be written before the part: RunSet finds the rows by the old PartID, and
    // after the next update they no longer match.
    if (write)
        RunSet(Req, QStringLiteral("PozN"), writePoz);
    RunSet(Req, QStringLiteral("PartID"), newID);
    return QString();
}

namespace {

// The journal rows of a component replaced in an assembly's line: the one gone, the one come.
void JournalReplaced(const mLog::SpcLogRec& log, const SpcEditRequest& Req)
{
    const SpcLine& Old = Req.Before;
    const SpcLine& New = Req.After;
    mLog::SpcLogRec gone = log;
    // The record passed in describes the incoming component, so only the outgoing row needs its
    // part columns replaced.
    SetComponent(gone, Old.Kind, Old.PN, Old.KN, Old.MnfName, Old.CodePN);
    gone.AssmID = Old.AssmID;
    gone.ActionID = Ses().actDeleted;
    gone.PozN = Old.PozN;
    gone.Old = AmountText(Old.Amount);
    mLog::SpcLogRec came = log;
    came.AssmID = Old.AssmID;
    came.ActionID = Ses().actAdded;
    came.PozN = New.PozN;
    came.Old = AmountText(New.Amount);
    // New.Amount is what the owner held of the incoming component before the change. For kind 4
    // with Old.Amount 3 and New.Amount 2, replacing C5 alone logs 3 to "2 (C5)" and 2 to "3 (C5)";
    // replacing the whole line logs 3 to 0 and 2 to 5, each with the designator list.
    if (Old.Kind != 4) {
        gone.New = QStringLiteral("0");
        came.New = Sum(Old.Amount, New.Amount);
    } else if (Req.ByRefDes) {
        gone.New = QString::number(LongOf(Old.Amount) - 1) + QStringLiteral(" (") + Old.RefDes + QLatin1Char(')');
        came.New = QString::number(LongOf(New.Amount) + 1) + QStringLiteral(" (") + Old.RefDes + QLatin1Char(')');
    } else {
        gone.New = QStringLiteral("0 (") + Old.RefDesList + QLatin1Char(')');
        came.New = Sum(Old.Amount, New.Amount) + QStringLiteral(" (") + Old.RefDesList + QLatin1Char(')');
    }
    mLog::WriteSpcLog(gone, true);
    mLog::WriteSpcLog(came, true);
}

} // namespace

// The counterpart of UpdateSpcRecord for the lines of table 7, with the same return value and no
// transaction of its own. These lines have no position or designator to settle, so a replacement
// is a single update.
QString UpdateSpcPRecord(SpcEditRequest& Req, bool CheckRights)
{
    SpcLine& Old = Req.Before;
    SpcLine& New = Req.After;
    // The level and signers as they are now decide: the window's may be stale. Without CheckRights
    // (quantities of part materials found by where-used) the signature rule does not apply.
    int level = 0;
    const QString refusal = CheckRights ? FreshWriteRefusal(Old.AssmID, 7, level) : LineRightRefusal(7);
    if (!refusal.isEmpty())
        return refusal;
    // LineRightRefusal does not deliver a level, yet the journal decision below depends on one.
    if (!CheckRights)
        level = mMain::GetSignature(Old.AssmID);
    Req.Signature = level;
    const bool journal = signing::Journalled(Req.Signature);
    mLog::SpcLogRec log = OwnerLog(Req.ExecPN, Old.Kind);
    log.AssmID = Old.AssmID;
    if (New.PartID == Old.PartID) {
        SetComponent(log, Old.Kind, Old.PN, Old.KN, Old.MnfName, Old.CodePN);
    } else {
        const ComponentInfo comp = ComponentOf(Old.Kind, New.PartID);
        SetComponent(log, Old.Kind, comp.PartNumb, comp.KodName, comp.MnfName, comp.PartMnf);
    }
    // Makes RunSet select by owner and part alone, whatever the caller had set.
    Req.ByRefDes = false;

    if (Req.Field == QLatin1String("PartID")) {
        const qint64 newID = LongOf(Req.NewValue);
        New.TableType = 7;
        New.AssmID = Old.AssmID;
        New.PartID = newID;
        // Read before the duplicate check because the refusal names the incoming component by
        // New.CodePN.
        GetSpcRecord(New);
        if (GetSpcLineID(7, Old.AssmID, newID) != 0)
            return QStringLiteral("Деталь ") + Req.ExecPN + QStringLiteral("\r\rуже содержит ") + New.CodePN +
                   QStringLiteral("\r\rзамена невозможна");
        // Looked up again by the new ID, so the journal is right even when After.PartID held
        // something else on entry.
        const ComponentInfo comp = ComponentOf(Old.Kind, newID);
        SetComponent(log, Old.Kind, comp.PartNumb, comp.KodName, comp.MnfName, comp.PartMnf);
        // the journal rows before the line
        if (journal) {
            mLog::SpcLogRec gone = log;
            SetComponent(gone, Old.Kind, Old.PN, Old.KN, Old.MnfName, Old.CodePN);
            gone.ActionID = Ses().actDeleted;
            gone.PozN.clear();
            gone.Old = AmountText(Old.Amount);
            gone.New = QStringLiteral("0");
            mLog::SpcLogRec came = log;
            came.ActionID = Ses().actAdded;
            came.PozN.clear();
            came.Old = AmountText(New.Amount);
            // The incoming component simply takes over the old amount. Nothing is added up, since
            // an owner that already has it was refused above.
            came.New = AmountText(Old.Amount);
            mLog::WriteSpcLog(gone, true);
            mLog::WriteSpcLog(came, true);
        }
        RunSet(Req, QStringLiteral("PartID"), newID);
        mMain::SetAssmEditStamp(Old.AssmID);
        return QString();
    }
    if (Req.Field != QLatin1String("Amount") && Req.Field != QLatin1String("DescriptSpc"))
        return UnknownField(Req.Field);
    if (journal && Req.Field != QLatin1String("DescriptSpc")) {
        log.ActionID = Num(Req.NewValue) < Num(Req.OldValue) ? Ses().actDeleted : Ses().actAdded;
        log.PozN.clear();
        log.Old = AmountText(Req.OldValue);
        log.New = AmountText(Req.NewValue);
        mLog::WriteSpcLog(log, true);
    }
    RunSet(Req, Req.Field, Req.NewValue);
    mMain::SetAssmEditStamp(Old.AssmID);
    return QString();
}

// Returns 0 when committed, 1 when an error came after the transaction began, 2 when StillAsShown
// said no, and an invalid QVariant when it failed earlier. An invalid QVariant also converts to 0,
// so a caller must test validity before reading the number. A result of 0 does not promise that
// every execution changed: some may have been skipped.
QVariant ChangePozN(SpcCtx& Ctx, const SpcLine& Line, const QString& OldPozN, const QString& NewPozN,
                    const std::function<bool()>& StillAsShown)
{
    bool began = false;
    try {
        if (Line.Kind < 1 || Line.Kind > 5)
            throw osl::RuntimeError(9);
        const QString table = LineTable(Line.Kind);
        RequireLineRight(Line.Kind);
        Ses().WS->BeginTrans();
        // Set only once BeginTrans has succeeded, so the handler never rolls back a transaction
        // that this call did not open.
        began = true;
        // Asked inside the transaction and before any write, so the rollback has nothing of this
        // call to undo. An empty function skips the check.
        if (StillAsShown && !StillAsShown()) {
            Ses().WS->Rollback();
            return 2;
        }
        // The executions' levels and signers as they are now, not as the window loaded them.
        GetAssmData(Ctx);
        QStringList changed;
        for (const SpcVariant& v : Ctx.Spc.Variants) {
            // An execution that the signature rule keeps from this user keeps its position, as one
            // whose new position is taken does.
            if (!CheckVariantSignRights(v.Signature, v.Razrab, v.Prov).isEmpty())
                continue;
            SpcRec target;
            target.ID = v.ID;
            // A position starting with "0" may be shared, so the search for another holder is
            // skipped. For kind 4 the line's own part is left out of that search.
            if (!NewPozN.startsWith(QLatin1Char('0')) &&
                IsPozNUsedByOther(target, NewPozN, Line.Kind == 4 ? Line.PartID : 0))
                continue;
            // Selecting by part moves all its designator rows together. An execution without the
            // part updates no rows, so its suffix stays out of the journal.
            const int n = Db().Execute(QStringLiteral("UPDATE %1 SET PozN = ? WHERE AssmID = ? AND PartID = ?").arg(table),
                                       {NewPozN, v.ID, Line.PartID});
            if (n > 0 && !changed.contains(v.Suffix))
                changed << v.Suffix;
        }
        // One row covers the whole group, written after the loop because Isp lists the executions
        // that really changed, joined by commas.
        if (Ctx.Spc.Signature == signing::kTop) {
            mLog::SpcLogRec log;
            log.AssmID = Ctx.BaseID ? Ctx.BaseID : Ctx.Spc.ID;
            log.ActionID = Ses().actPozChanged;
            // Kinds 1 and 2 are both logged as 2 here, whereas OwnerLog stores the kind as it is.
            log.SpcTabl = Line.Kind <= 2 ? 2 : Line.Kind;
            log.AssmPN = Ctx.BasePN;
            log.AssmKN = Ctx.BaseKN;
            log.PozN = OldPozN;
            log.Old = OldPozN;
            log.New = NewPozN;
            log.Isp = changed.join(QLatin1Char(','));
            if (Line.Kind <= 2) {
                log.PartPN = Line.CodePN;
                log.PartKN = Line.KN;
            } else {
                log.PartPN = Line.MnfName + QStringLiteral(" : ") + Line.CodePN;
                log.PartKN = Line.PN + QStringLiteral(" : ") + Line.KN;
            }
            mLog::WriteSpcLog(log, true);
        }
        Ses().WS->CommitTrans();
        return 0;
    } catch (const std::exception& e) {
        if (began) {
            // The transaction may already be over when the error arrives, and a rollback with none
            // open could raise a second error inside the handler.
            if (InTransaction())
                Ses().WS->Rollback();
            ui::MsgBox(QStringLiteral("Ошибка при записи в Базу\r") + mMain::ErrDescription(e), ui::vbCritical);
            return 1;
        }
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
        return QVariant();
    }
}

} // namespace mSpcEdit
