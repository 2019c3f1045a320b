// Kits: copying a kit's lines into a specification, and clearing a kit or assembly before a load.

#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"

#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QHash>

namespace {

// An osl::Error is shown by its own description; any other exception by what(), decoded as UTF-8.
QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

const QString& EditTitle()
{
    static const QString t = QStringLiteral("Редактирование спецификации");
    return t;
}

// The journal row of a kit's line copied into a checked or approved specification.
mLog::SpcLogRec CopiedLineLog(const SpcCtx& Ctx, const SpcLine& Line, const QString& Isp)
{
    mLog::SpcLogRec log;
    log.AssmID = Ctx.Spc.ID;
    log.AssmPN = Ctx.BasePN;
    log.AssmKN = Ctx.BaseKN;
    log.Isp = Isp;
    log.SpcTabl = Line.Kind;
    log.ActionID = Ses().actAdded;
    log.PozN = Line.PozN;
    ComponentInfo comp;
    comp.ComponentType = Line.Kind;
    comp.RecID = Line.PartID;
    mSpcEdit::GetComponentInfo(comp);
    log.PartPN = comp.PartNumb + QStringLiteral(" : ") + comp.MnfName;
    log.PartKN = comp.PartMnf;
    // A designator line is journalled as a change of the component's count, not as an amount.
    // CopiedLineLog runs before AddSpcRecord writes the line, so with two designators present and
    // R7 coming, Old is "2" and New is "3 (R7)".
    if (Line.Kind == 4) {
        int had = 0;
        mSpcEdit::GetRefDesList(Ctx.Spc.ID, Line.PartID, &had);
        log.Old = QString::number(had);
        log.New = QString::number(had + 1) + QStringLiteral(" (") + Line.RefDes + QLatin1Char(')');
    } else {
        log.Old = QStringLiteral("0");
        log.New = mSpcEdit::AmountText(Line.Amount);
    }
    return log;
}

} // namespace

// Appends the kit's lines after row Count, which the caller starts at 0 to match an array holding
// only row 0; that row stays unused, so the lines occupy rows 1 to Count. The columns are the
// kind, the part, and the designator or amount.
void mSpcEdit::GetKitContent(qint64 KitID, Array2D<QVariant>& Rows, int& Count)
{
    for (int type = 3; type <= 5; ++type) {
        struct KitLine {
            qint64 partId;
            QVariant third;
        };
        // The lines are collected first because their number must be known before the array is
        // grown.
        std::vector<KitLine> lines;
        dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[size_t(type)] + QStringLiteral(" WHERE AssmID=?"), {KitID},
                                                dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext())
            lines.push_back({rs.Fields(QStringLiteral("PartID")).toLongLong(),
                             rs.Fields(type == 4 ? QStringLiteral("RefDes") : QStringLiteral("Amount"))});
        if (lines.empty())
            continue;
        if (!Rows.IsAllocated())
            Rows.ReDim(0, 0, 0, 2);
        mMain::GrowRowsVar(Rows, int(lines.size()));
        // Kinds keep their rising order, but the lines within a kind are stored last to first:
        // kind 3 lines A and B followed by a kind 4 line C give rows B, A, C.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            ++Count;
            Rows(Count, 0) = type;
            Rows(Count, 1) = it->partId;
            Rows(Count, 2) = it->third;
        }
    }
}

// Returns true when the lines are committed or the kit has none, and false on a refusal, a cancel
// or an error, each refusal or error having been shown. Everything is read before the question,
// and the transaction opens only after it, so no transaction stays open while the user decides.
bool mSpcEdit::AddKitToSpc(SpcCtx& Ctx, qint64 KitID)
{
    Array2D<QVariant> rows(0, 0, 0, 2);
    int count = 0;
    QHash<qint64, QString> units; // a copied material line keeps the unit of its kit line
    try {
        GetAssmData(Ctx);
        const QString refusal = CheckEditRights(Ctx);
        if (!refusal.isEmpty()) {
            ui::MsgBox(refusal, ui::vbExclamation, EditTitle());
            return false;
        }
        GetKitContent(KitID, rows, count);
        // GetKitContent has a single column for the amount or designator, so the units are read
        // separately and matched by part.
        dao::Recordset mu = Db().OpenRecordset(QStringLiteral("SELECT PartID, MU FROM SpcM WHERE AssmID=?"), {KitID},
                                                dao::dbOpenSnapshot);
        for (; !mu.Eof(); mu.MoveNext())
            units.insert(mu.Fields(0).toLongLong(), mMain::NzStr(mu.Fields(1)));
    } catch (const std::exception& e) {
        ui::MsgBox(ErrorText(e), ui::vbCritical, EditTitle());
        return false;
    }
    // A kit without lines of kinds 3 to 5 counts as done: no question is asked and the edit stamp
    // stays as it was.
    if (count == 0)
        return true;
    if (ui::MsgBox(QStringLiteral("Добавить компоненты из Кита в текущую спецификацию?"), ui::vbQuestion | ui::vbOKCancel,
                   EditTitle())
        != ui::vbOK)
        return false;

    QString failure;
    bool began = false;
    try {
        Ses().WS->BeginTrans();
        began = true;
        // The level and signers as they are now decide the rule and the journal, not those read
        // before the question.
        int signature = 0;
        const QString now = mSpcEdit::FreshWriteRefusal(Ctx.Spc.ID, 1, signature);
        if (!now.isEmpty()) {
            // Rolled back before the message, so that the transaction does not stay open while the
            // box waits for an answer.
            Ses().WS->Rollback();
            ui::MsgBox(now, ui::vbExclamation, EditTitle());
            return false;
        }
        Ctx.Spc.Signature = signature;
        // a checked or approved specification journals each copied line, as every other line added
        const bool journal = signing::Journalled(signature);
        // the lines' rows dated alike, the date guard asked once
        mLog::OneMoment moment;
        QString isp;
        mMain::SplitPNAtDash(Ctx.Spc.PN, &isp);
        // Starts at 1 because GetKitContent leaves row 0 unused.
        for (int i = 1; i <= count; ++i) {
            SpcLine line;
            line.Kind = rows(i, 0).toInt();
            line.TableType = line.Kind;
            line.AssmID = Ctx.Spc.ID;
            line.PartID = rows(i, 1).toLongLong();
            if (line.Kind == 4)
                line.RefDes = rows(i, 2).toString();
            else
                line.Amount = rows(i, 2);
            if (line.Kind == 5)
                line.MU = units.value(line.PartID);
            // The position in the kit is not carried over. The list filler shows a position
            // starting with 0 as blank, so a copied line appears without one.
            line.PozN = QStringLiteral("00");
            mLog::SpcLogRec log;
            if (journal)
                log = CopiedLineLog(Ctx, line, isp);
            QString refused;
            // The first refused line ends the copying, and its text in failure keeps the commit
            // below from being reached, so the lines go in together or not at all.
            if (!AddSpcRecord(Ctx.Spc.ID, line, log, signature, &refused)) {
                failure = refused;
                break;
            }
        }
        if (failure.isEmpty()) {
            // The stamp is set inside the transaction, so it is kept or undone together with the
            // lines.
            mMain::SetAssmEditStamp(Ctx.Spc.ID);
            Ses().WS->CommitTrans();
            Ctx.Spc.Signature = signature;
            return true;
        }
    } catch (const std::exception& e) {
        failure = ErrorText(e);
    }
    // Reached after a refused line or an exception. If BeginTrans itself threw, there is nothing
    // to roll back; an error from Rollback is swallowed so that the user sees the first failure.
    if (began) {
        try {
            Ses().WS->Rollback();
        } catch (...) {
        }
    }
    ui::MsgBox(failure, ui::vbCritical);
    return false;
}

// True means that the caller may go on: there was nothing to delete, or the deletion has run. A
// missing right or a cancel gives false. Database errors are not caught here and reach the caller.
bool mSpcEdit::ClearKit(const SpcCtx& Ctx)
{
    if (IsSpcEmpty(Ctx.Spc.ID, 0))
        return true;
    // The right is checked before the warning, so a user without it is not asked to confirm a
    // deletion that would be refused.
    const QString refusal = LineRightRefusal(1);
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbExclamation, QStringLiteral("Удаление содержимого Кита"));
        return false;
    }
    const QString text = QStringLiteral("              Внимание!\r\rВсе записи в спецификации ") + Ctx.Spc.PN
                         + QStringLiteral("  ") + Ctx.Spc.KN + QStringLiteral(" будут удалены!\r\rВы уверены, что хотите это сделать?");
    if (ui::MsgBox(text, ui::vbExclamation | ui::vbOKCancel, QStringLiteral("Удаление содержимого Кита")) != ui::vbOK)
        return false;
    for (int type = 3; type <= 5; ++type)
        Db().Execute(Ses().sqlDeleteSpc[size_t(type)] + QStringLiteral(" WHERE AssmID=?"), {Ctx.Spc.ID});
    return true;
}
