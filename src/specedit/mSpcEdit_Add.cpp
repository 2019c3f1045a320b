// Adding lines: the insert forms of the line tables and the group add into the executions of a group.
#include "specedit/mSpcEdit.h"
#include "startup/Services.h"

#include "specedit/SpcInternal.h"
#include "specedit/mMain_Sign.h"

#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <functional>
#include <vector>

namespace mSpcEdit {

using namespace spc_internal;

bool ShownExecutionOnly(SpcCtx& Ctx, const SpcLine&)
{
    auto& sel = Ctx.Spc.SelVariants;
    for (size_t i = 0; i < sel.size(); ++i)
        if (int(i) != Ctx.Spc.VarIndex && sel[i].ID > 0)
            sel[i].ID = SelUnchecked;
    return true;
}

namespace {

// The user ticks the executions to write to; false (and Ctx.Cancelled) when the chooser is cancelled.
bool RunChooser(SpcCtx& Ctx, const SpcLine& Line)
{
    bool ok = false;
    {
        ModalOpenScope modal;
        ok = Svc().ChooseExecutions(Ctx, Line);
    }
    if (!ok)
        Ctx.Cancelled = true;
    return ok;
}

// A checked or approved execution the user may not change is offered refused, with the reason.
void MarkSignRight(SpcVariant& Sel, const SpcVariant& V)
{
    if (V.Signature != 2 && V.Signature != 3)
        return;
    Sel.Name = CheckVariantSignRights(V.Signature, V.Razrab, V.Prov);
    if (!Sel.Name.isEmpty())
        Sel.ID = SelNoRight;
}

// The note a line is written with: none unless the user typed one into the row before it was written.
QVariant NoteValue(const SpcLine& Line)
{
    return Line.Note.isEmpty() ? QVariant() : QVariant(Line.Note);
}

bool PozTested(const QString& PozN)
{
    return !PozN.startsWith(QLatin1Char('0')) && PozN != QLatin1String("-");
}

void AddTreeNode(qint64 OwnerID, qint64 PartID)
{
    ComponentInfo sub;
    sub.ID = PartID;
    sub.ComponentType = 1;
    if (!GetComponentInfo(sub))
        return;
    Svc().AddTreeSubAssm(OwnerID, sub);
}

void ShowRefusals(const QStringList& texts)
{
    for (const QString& t : texts)
        ui::MsgBox(t, ui::vbCritical);
}

} // namespace

QString LineTable(int TabIndex)
{
    switch (TabIndex) {
    case 0: case 1: case 2: case 6: return QStringLiteral("SpecDSI");
    case 3: return QStringLiteral("SpcK");
    case 4: return QStringLiteral("SpcR");
    case 5: return QStringLiteral("SpcM");
    case 7: return QStringLiteral("SpcC");
    default: throw osl::RuntimeError(9);
    }
}

qint64 GetSpcLineID(int Type, qint64 OwnerID, qint64 PartID, QString* PozN)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID, %1 FROM %2 WHERE AssmID = ? AND PartID = ?")
                                               .arg(Type == 7 ? QStringLiteral("'' AS PozN") : QStringLiteral("PozN"),
                                                    LineTable(Type)),
                                           {OwnerID, PartID}, dao::dbOpenSnapshot);
    if (rs.Eof())
        return 0;
    if (PozN)
        *PozN = mMain::NzStr(rs.Fields(QStringLiteral("PozN")));
    return LongOf(rs.Fields(QStringLiteral("ID")));
}

bool AddSpcRecord(qint64 OwnerID, const SpcLine& Line, const mLog::SpcLogRec& Log, int& Signature,
                  QString* Refusal)
{
    const int tab = Line.Kind <= 2 ? 2 : Line.Kind;
    RequireLineRight(tab);
    const QString table = LineTable(tab);
    QString where = QStringLiteral("SELECT ID FROM %1 WHERE AssmID = ? AND PartID = ?").arg(table);
    QVariantList p{OwnerID, Line.PartID};
    if (tab == 4) {
        where += QStringLiteral(" AND RefDes = ?");
        p << Line.RefDes;
    }
    if (!Db().OpenRecordset(where, p, dao::dbOpenSnapshot).Eof()) {
        const QString text = QStringLiteral("Спецификация уже содержит добавляемый компонент");
        if (Refusal)
            *Refusal = text;
        else if (!InTransaction())
            ui::MsgBox(text, ui::vbCritical);
        return false;
    }
    // the journal row first: a checked or approved specification takes no line without it
    if (Log.AssmID != 0)
        mLog::WriteSpcLog(Log, true);
    const QVariant note = NoteValue(Line);
    if (tab == 4)
        Db().Execute(QStringLiteral("INSERT INTO SpcR (PozN, AssmID, PartID, RefDes, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                     {Line.PozN, OwnerID, Line.PartID, Line.RefDes, note});
    else if (tab == 5)
        Db().Execute(
            QStringLiteral("INSERT INTO SpcM (PozN, AssmID, PartID, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?, ?)"),
            {Line.PozN, OwnerID, Line.PartID, Line.Amount, Line.MU, note});
    else
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (PozN, AssmID, PartID, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)").arg(table),
            {Line.PozN, OwnerID, Line.PartID, Line.Amount, note});
    mMain::RaiseAfterLinesAdded(OwnerID, Signature);
    return true;
}

bool AddSpcPRecord(qint64 OwnerID, const SpcLine& Line, const mLog::SpcLogRec& Log, QString* Refusal)
{
    RequireLineRight(7);
    if (GetSpcLineID(7, OwnerID, Line.PartID) != 0) {
        const QString text = QStringLiteral("Деталь уже содержит добавляемый материал");
        if (Refusal)
            *Refusal = text;
        else if (!InTransaction())
            ui::MsgBox(text, ui::vbCritical);
        return false;
    }
    if (Log.AssmID != 0)
        mLog::WriteSpcLog(Log, true);
    Db().Execute(QStringLiteral("INSERT INTO SpcC (AssmID, PartID, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                 {OwnerID, Line.PartID, Line.Amount, Line.MU, NoteValue(Line)});
    mMain::SetAssmEditData(OwnerID, 1, 7); // a part's material line, whatever kind the line names
    return true;
}

namespace {

// What the add of a new line does by its table, around the steps every add takes.
struct LineAdd {
    // Old and New of the journal row of an owner whose changes are journalled; Single: the edited
    // specification, which has no other executions.
    std::function<void(mLog::SpcLogRec& Log, qint64 OwnerID, bool Single)> Journal;
    // Writes the line to an owner: false, with the refusal, when the owner cannot take it.
    std::function<bool(qint64 OwnerID, const mLog::SpcLogRec& Log, QString& Refusal)> Add;
    // After the line was written to an owner, in the same transaction.
    std::function<void(qint64 OwnerID, bool Single)> Written;
    // Marks in Spc.SelVariants the executions that cannot take the line.
    std::function<void()> MarkRefusing;
    // After the commit: the owners chosen (the edited specification alone when Single).
    std::function<void(const std::vector<qint64>& Chosen, bool Single)> Done;
};

// The journal row of a new line, the fields every table fills alike.
mLog::SpcLogRec NewLineLog(const SpcLine& New, const SpcCtx& Ctx)
{
    mLog::SpcLogRec log;
    log.SpcTabl = New.Kind;
    log.ActionID = Ses().actAdded;
    log.AssmPN = Ctx.BasePN;
    log.AssmKN = Ctx.BaseKN;
    return log;
}

// Adds the new line to the edited specification, or, where it has more executions, to those the user
// chooses: each in one transaction, the journal row with the line where the owner is checked or
// approved. False when nothing was added.
bool AddToOwners(SpcCtx& Ctx, const SpcLine& New, mLog::SpcLogRec& log, const LineAdd& How)
{
    SpcRec& Spc = Ctx.Spc;
    bool began = false;
    try {
        if (Spc.Variants.size() <= 1) {
            Ses().WS->BeginTrans();
            began = true;
            QString refusal = FreshSignRefusal(Spc.ID, Spc.Signature);
            if (!refusal.isEmpty()) {
                Ses().WS->Rollback();
                began = false;
                ui::MsgBox(refusal, ui::vbExclamation);
                return false;
            }
            if (signing::Journalled(Spc.Signature)) {
                log.AssmID = Ctx.BaseID ? Ctx.BaseID : Spc.ID; // a write flag: also without a base execution
                log.Isp = Spc.Variants.empty() ? QStringLiteral("-") : Spc.Variants.front().Suffix;
                How.Journal(log, Spc.ID, true);
            }
            if (!How.Add(Spc.ID, log, refusal)) {
                Ses().WS->Rollback();
                began = false;
                ui::MsgBox(refusal, ui::vbCritical);
                return false;
            }
            Spc.Signature = signing::LevelAfterEdit(Spc.Signature, true, false);
            How.Written(Spc.ID, true);
            Ses().WS->CommitTrans();
            began = false;
            How.Done({Spc.ID}, true);
            return true;
        }

        Spc.SelVariants = Spc.Variants;
        How.MarkRefusing();
        if (!RunChooser(Ctx, New))
            return false;

        auto& sel = Spc.SelVariants;
        QStringList refusals;
        int written = 0;
        Ses().WS->BeginTrans();
        began = true;
        for (size_t i = 0; i < sel.size(); ++i) {
            if (sel[i].ID <= 0)
                continue;
            const SpcVariant& v = Spc.Variants[i];
            // The execution's level and signers as they are now, not as the chooser showed them.
            int level = 0;
            const QString now = FreshSignRefusal(v.ID, level);
            if (!now.isEmpty()) {
                refusals << Ctx.BasePN + (v.Suffix == QStringLiteral("-") ? QString() : v.Suffix) + QStringLiteral("\r") + now;
                continue;
            }
            if (int(i) == Spc.VarIndex)
                Spc.Signature = level;
            // Checked and approved executions are journalled, as every other change of a specification.
            log.AssmID = signing::Journalled(level) ? v.ID : 0;
            log.Isp = v.Suffix;
            if (log.AssmID != 0)
                How.Journal(log, v.ID, false);
            QString refusal;
            if (How.Add(v.ID, log, refusal)) {
                ++written;
                How.Written(v.ID, false);
                if (int(i) == Spc.VarIndex)
                    Spc.Signature = signing::LevelAfterEdit(Spc.Signature, true, false);
            } else {
                refusals << refusal;
            }
        }
        Ses().WS->CommitTrans();
        began = false;
        ShowRefusals(refusals);
        if (written == 0)
            return false; // every chosen execution refused the line: nothing was added
        std::vector<qint64> chosen;
        for (size_t i = 0; i < sel.size(); ++i)
            if (sel[i].ID > 0)
                chosen.push_back(Spc.Variants[i].ID);
        How.Done(chosen, false);
        return true;
    } catch (const std::exception& e) {
        if (began && InTransaction())
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e));
        return false;
    }
}

} // namespace

bool AddSpcRecordGroup(SpcEditRequest& Req, SpcCtx& Ctx)
{
    SpcLine& New = Req.After;
    SpcRec& Spc = Ctx.Spc;
    mLog::SpcLogRec log = NewLineLog(New, Ctx);
    log.PozN = New.PozN;
    if (New.Kind > 2) {
        log.PartPN = New.PN + QStringLiteral(" : ") + New.MnfName;
        log.PartKN = New.CodePN;
    } else {
        log.PartPN = New.PN;
        log.PartKN = New.KN;
    }
    const QString amountText = AmountText(New.Amount);
    // Old and New of a reference-designator line: the amount before and after, with the designator.
    const auto refDesChange = [&](mLog::SpcLogRec& Log, qint64 Had) {
        Log.Old = QString::number(Had);
        Log.New = QString::number(Had + LongOf(New.Amount)) + QStringLiteral(" (") + New.RefDes + QLatin1Char(')');
    };

    LineAdd how;
    how.Journal = [&](mLog::SpcLogRec& Log, qint64 OwnerID, bool Single) {
        if (New.Kind == 4) {
            if (Single) {
                refDesChange(Log, LongOf(Req.Before.Amount));
            } else {
                SpcLine cur;
                cur.TableType = 4;
                cur.AssmID = OwnerID;
                cur.PartID = New.PartID;
                GetSpcRecord(cur);
                refDesChange(Log, LongOf(cur.Amount));
            }
        } else if (New.Kind == 0 && Single) {
            Log.SpcTabl = 2;
            Log.PozN = QStringLiteral("-");
            Log.Old = QStringLiteral("-");
            Log.New = QStringLiteral("-");
        } else {
            Log.Old = QStringLiteral("0");
            Log.New = amountText;
        }
    };
    how.Add = [&](qint64 OwnerID, const mLog::SpcLogRec& Log, QString& Refusal) {
        int sig = Spc.Signature;
        return AddSpcRecord(OwnerID, New, Log, sig, &Refusal);
    };
    how.Written = [&](qint64 OwnerID, bool) { mMain::SetAssmEditData(OwnerID, 1, New.Kind); };
    how.MarkRefusing = [&] {
        auto& sel = Spc.SelVariants;
        for (size_t i = 0; i < sel.size(); ++i) {
            SpcRec target;
            target.ID = Spc.Variants[i].ID;
            if (New.Kind == 4) {
                if (IsRefDesUsed(New.RefDes, target))
                    sel[i].ID = SelRefDesUsed;
            } else if (GetSpcLineID(New.Kind, target.ID, New.PartID) != 0) {
                sel[i].ID = SelHasComp;
            }
        }
        if (PozTested(New.PozN)) {
            for (size_t i = 0; i < sel.size(); ++i) {
                if (sel[i].ID <= 0)
                    continue;
                SpcRec target;
                target.ID = Spc.Variants[i].ID;
                if (IsPozNUsedByOther(target, New.PozN, New.PartID))
                    sel[i].ID = SelPozUsed;
            }
        }
        for (size_t i = 0; i < sel.size(); ++i)
            if (sel[i].ID > 0)
                MarkSignRight(sel[i], Spc.Variants[i]);
    };
    how.Done = [&](const std::vector<qint64>& Chosen, bool Single) {
        if (New.Kind == 1)
            for (qint64 owner : Chosen)
                AddTreeNode(owner, New.PartID);
        if (Single)
            return;
        if (New.CodePN == QLatin1String("<>"))
            New.CodePN = New.PN;
        ui::MsgBox(QStringLiteral("Компонент ") + New.CodePN + QStringLiteral("  добавлен в выбранные исполнения"),
                   ui::vbInformation);
    };
    return AddToOwners(Ctx, New, log, how);
}

bool AddSpcPRecordGroup(SpcEditRequest& Req, SpcCtx& Ctx)
{
    SpcLine& New = Req.After;
    SpcRec& Spc = Ctx.Spc;
    mLog::SpcLogRec log = NewLineLog(New, Ctx);
    log.PozN = QStringLiteral("-");
    log.PartPN = New.CodePN;
    log.PartKN = New.KN;
    log.Old = QStringLiteral("0");
    log.New = AmountText(New.Amount);

    LineAdd how;
    how.Journal = [](mLog::SpcLogRec&, qint64, bool) {};
    how.Add = [&](qint64 OwnerID, const mLog::SpcLogRec& Log, QString& Refusal) {
        return AddSpcPRecord(OwnerID, New, Log, &Refusal);
    };
    // AddSpcPRecord marks every owner edited; the edited part alone gets its stamp too
    how.Written = [](qint64 OwnerID, bool Single) {
        if (Single)
            mMain::SetAssmEditStamp(OwnerID);
    };
    how.MarkRefusing = [&] {
        auto& sel = Spc.SelVariants;
        for (size_t i = 0; i < sel.size(); ++i) {
            const SpcVariant& v = Spc.Variants[i];
            if (GetSpcLineID(7, v.ID, New.PartID) != 0) {
                sel[i].ID = SelHasComp;
                continue;
            }
            MarkSignRight(sel[i], v);
        }
    };
    how.Done = [&](const std::vector<qint64>&, bool Single) {
        if (!Single)
            ui::MsgBox(QStringLiteral("Компонент ") + New.CodePN +
                           QStringLiteral(" успешно добавлен в выбранные исполнения"),
                       ui::vbInformation);
    };
    return AddToOwners(Ctx, New, log, how);
}

} // namespace mSpcEdit
