// Units of measure of material lines: lists, factors and the group-wide change of a line's unit.

#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"

#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"

#include <QComboBox>

namespace {

// Unit names compare as the database compares text: without regard to case; a blank typed after a
// name in an old row does not make another unit.
bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// An osl::Error carries its own description and is preferred; for other exceptions the pointer
// cast yields null and what() is read as UTF-8.
QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

// Shared by the catch blocks of the public methods below. With modalFlag set, ModalOpen is raised
// before the box appears, so code that looks at it while the box is up already finds it true.
void ShowError(const QString& text, const char* title, bool modalFlag)
{
    if (modalFlag)
        Ses().ModalOpen = true;
    ui::MsgBox(text, ui::vbCritical, QString::fromUtf8(title));
}

// The material's lines in every execution of the context's group.
dao::Recordset OpenGroupLines(const SpcCtx& Ctx, qint64 PartID)
{
    // ChangeSpcMU makes the same choice of table for its UPDATE. The two must agree, because the
    // IDs read here are used as keys there.
    const QString table = Ctx.ClassGroup == QStringLiteral("Сборка") ? QStringLiteral("SpcM") : QStringLiteral("SpcC");
    QString in;
    dao::Params p;
    for (const SpcVariant& v : Ctx.Spc.Variants) {
        if (!in.isEmpty())
            in += QLatin1Char(',');
        in += QLatin1Char('?');
        // Parameters bind by position: the execution IDs first, in step with the question marks,
        // then PartID. Three executions give "?,?,?" and four parameters.
        p.push_back(v.ID);
    }
    // An empty IN () is not valid SQL, so a context without listed executions falls back to the
    // one it is opened on.
    if (in.isEmpty()) {
        in = QStringLiteral("?");
        p.push_back(Ctx.Spc.ID);
    }
    p.push_back(PartID);
    return Db().OpenRecordset(
        QStringLiteral("SELECT ID, Amount, MU, AssmID FROM %1 WHERE AssmID IN (%2) AND PartID = ? ORDER BY ID").arg(table, in),
        p);
}

} // namespace

// Fills List with the units of MU's group and returns whether there was at least one. List may be
// null when only that answer is wanted. An error is shown and ends in false, with the list already
// cleared.
bool mSpcEdit::GetListMU(QComboBox* List, const QString& MU)
{
    bool added = false;
    try {
        if (List)
            List->clear();
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM MU ORDER BY muGroup,muName"));
        struct Row {
            QString name, group;
        };
        // The rows are kept in memory because they are walked twice: once to find MU's group, then
        // to pick the units in it.
        std::vector<Row> rows;
        for (; !rs.Eof(); rs.MoveNext())
            rows.push_back({rs.Fields(QStringLiteral("muName")).toString(), rs.Fields(QStringLiteral("muGroup")).toString()});
        QString G;
        if (!rows.empty() && !MU.isEmpty()) {
            for (const Row& r : rows)
                if (SameName(r.name, MU)) {
                    G = r.group;
                    break;
                }
        }
        for (const Row& r : rows) {
            // G is empty when MU is empty, unknown or has no group, and then every unit is
            // offered. Otherwise, with "kg" and "g" in one group and "m" in another, MU "G" lists
            // "kg" and "g" only.
            if (G.isEmpty() || SameName(r.group, G)) {
                if (List)
                    List->addItem(r.name);
                added = true;
            }
        }
    } catch (const std::exception& e) {
        ShowError(ErrorText(e), "mSpcEdit:GetListMU", false);
    }
    return added;
}

// Returns the number by which an amount in FromMU is multiplied to get it in ToMU. With muK 1 for
// the first and 1000 for the second the result is 1000, so 2.5 becomes 2500. Zero means no
// conversion: a name is not in the table, its muK is zero, or the read failed. Callers must test
// for it before multiplying.
double mSpcEdit::GetMUFactor(const QString& FromMU, const QString& ToMU)
{
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM MU"));
        double k1 = 0, k2 = 0;
        bool f1 = false, f2 = false;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString name = rs.Fields(QStringLiteral("muName")).toString();
            const double k = rs.Fields(QStringLiteral("muK")).toDouble();
            if (!f1 && SameName(name, FromMU)) {
                k1 = k;
                f1 = true;
            }
            if (!f2 && SameName(name, ToMU)) {
                k2 = k;
                f2 = true;
            }
        }
        if (k1 != 0 && k2 != 0)
            return k2 / k1;
    } catch (const std::exception& e) {
        ShowError(ErrorText(e), "mSpcEdit:GetListMU", false);
    }
    return 0;
}

// An empty or identical unit gives 1 without reading the table. Names that differ only in case go
// through the table and still give 1, as k / k, if their muK is not zero. Zero can come back as
// from GetMUFactor.
double mSpcEdit::LineMUFactor(const QString& LineMU, const QString& MaterialMU)
{
    return LineMU.isEmpty() || LineMU == MaterialMU ? 1.0 : GetMUFactor(LineMU, MaterialMU);
}

// Returns the factor applied when a line of the shown execution was changed, -1 when StillAsShown
// says no, and 0 otherwise. Zero does not prove that nothing was written: lines of other
// executions may have been changed and committed.
double mSpcEdit::ChangeSpcMU(SpcCtx& Ctx, qint64 PartID, const QString& OldMU, const QString& NewMU,
                             const std::function<bool()>& StillAsShown)
{
    bool inTrans = false;
    try {
        // ClassGroup is read from the context on the next line and decides both the rights and the
        // table, so the context is loaded first.
        GetAssmData(Ctx);
        const bool assembly = Ctx.ClassGroup == QStringLiteral("Сборка");
        RequireLineRight(assembly ? 5 : 7);
        // Only the lists change a unit: their edit right, not the drops' or the where-used window's.
        if (!rights::Has(Ses().UserRights, assembly ? rights::kOwnItems : rights::kMaterials))
            RaiseAppError(kErrRefused, QStringLiteral("Отсутствует право редактировать спецификацию"));
        // The type and record ID go in; the call supplies the material's own unit in Format and
        // the names used in the journal record.
        ComponentInfo comp;
        comp.ComponentType = 5;
        comp.RecID = PartID;
        GetComponentInfo(comp);
        // A line without a unit counts in the material's own unit.
        const auto unitOf = [&](const QString& mu) { return mu.trimmed().isEmpty() ? comp.Format : mu; };
        // Worked out before the transaction starts, so a missing factor is reported with nothing
        // open or written.
        const double F = GetMUFactor(unitOf(OldMU), NewMU);
        if (F == 0) {
            Ses().ModalOpen = true;
            ui::MsgBox(QStringLiteral("Нет коэффициента пересчета из \"%1\" в \"%2\"").arg(unitOf(OldMU).trimmed(), NewMU),
                       ui::vbExclamation, QStringLiteral("mSpcEdit:ChangeSpcMU"));
            return 0;
        }
        Ses().WS->BeginTrans();
        inTrans = true;
        // Asked inside the transaction that will hold the updates. An empty function skips the
        // question.
        if (StillAsShown && !StillAsShown()) {
            Ses().WS->Rollback();
            return -1;
        }
        // The executions' levels and signers as they are now decide who may be changed.
        GetAssmData(Ctx);
        struct Line {
            qint64 id;
            QVariant amount;
            qint64 owner;
            QString mu;
        };
        // The lines are copied out and the inner block ends the recordset before the loop updates
        // the same table.
        std::vector<Line> lines;
        {
            dao::Recordset rs = OpenGroupLines(Ctx, PartID);
            for (; !rs.Eof(); rs.MoveNext())
                lines.push_back({rs.Fields(0).toLongLong(), rs.Fields(1), rs.Fields(3).toLongLong(),
                                 rs.Fields(2).isNull() ? QString() : rs.Fields(2).toString()});
        }
        const QString table = assembly ? QStringLiteral("SpcM") : QStringLiteral("SpcC");
        QStringList refused;
        QString rule;
        bool shownChanged = false;
        for (const Line& l : lines) {
            const SpcVariant* v = nullptr;
            for (const SpcVariant& x : Ctx.Spc.Variants)
                if (x.ID == l.owner)
                    v = &x;
            const SpcVariant none{};
            const SpcVariant& var = v ? *v : none;
            // An execution signed by another developer keeps its unit, as it keeps its position.
            const QString t = v ? CheckVariantSignRights(var.Signature, var.Razrab, var.Prov) : QString();
            if (!t.isEmpty()) {
                // The suffix "-" marks the execution named by the base number alone; "-01" is
                // appended to it. An execution with several lines is named once in the message.
                const QString pn = var.Suffix == QLatin1String("-") ? Ctx.BasePN : Ctx.BasePN + var.Suffix;
                if (!refused.contains(pn))
                    refused << pn;
                rule = t;
                continue;
            }
            // An execution spared by an earlier change may keep its lines in another unit.
            const double f = SameName(unitOf(l.mu), unitOf(OldMU)) ? F : GetMUFactor(unitOf(l.mu), NewMU);
            // A line whose unit cannot be converted keeps both amount and unit, and the rest go
            // on.
            if (f == 0)
                continue;
            const QVariant amount = l.amount.isNull() ? QVariant() : QVariant(l.amount.toDouble() * f);
            // Checked and approved executions journal the change, as every other change of their
            // lines, before the line.
            if (signing::Journalled(var.Signature)) {
                mLog::SpcLogRec log;
                log.AssmID = var.ID;
                log.AssmPN = Ctx.BasePN;
                log.AssmKN = Ctx.BaseKN;
                log.Isp = var.Suffix;
                log.SpcTabl = 5;
                log.ActionID = Ses().actMUChanged;
                if (assembly) {
                    dao::Recordset p = Db().OpenRecordset(QStringLiteral("SELECT PozN FROM SpcM WHERE ID = ?"), {l.id});
                    if (!p.Eof() && !p.Fields(0).isNull())
                        log.PozN = p.Fields(0).toString();
                }
                log.PartPN = comp.PartNumb + QStringLiteral(" : ") + comp.MnfName;
                log.PartKN = comp.PartMnf;
                log.Old = AmountText(l.amount) + (SameName(unitOf(l.mu), unitOf(OldMU)) ? OldMU : l.mu);
                log.New = AmountText(amount) + NewMU;
                mLog::WriteSpcLog(log, true);
            }
            Db().Execute(QStringLiteral("UPDATE %1 SET Amount = ?, MU = ? WHERE ID = ?").arg(table), {amount, NewMU, l.id});
            if (l.owner == Ctx.Spc.ID)
                shownChanged = true;
        }
        Ses().WS->CommitTrans();
        // Cleared right after the commit, so an exception from the message below does not lead to
        // a rollback of finished work.
        inTrans = false;
        if (!refused.isEmpty())
            ui::MsgBox(QStringLiteral("Единица измерения не изменена в ") + refused.join(QStringLiteral(", ")) +
                           QStringLiteral("\r\r") + rule,
                       ui::vbExclamation, QStringLiteral("mSpcEdit:ChangeSpcMU"));
        return shownChanged ? F : 0;
    } catch (const std::exception& e) {
        // Errors raised before BeginTrans have nothing to undo. A failing rollback is swallowed so
        // that the first error is the one shown.
        if (inTrans) {
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        ShowError(ErrorText(e), "mSpcEdit:ChangeSpcMU", true);
    }
    return 0;
}

// Returns the unit of the line with the lowest ID in the group, even where executions differ. The
// result is empty when there is no line, the unit is null or the read fails. Without Refresh, Ctx
// must already hold the class group and executions.
QString mSpcEdit::GetSpcMU(SpcCtx& Ctx, qint64 PartID, bool Refresh)
{
    try {
        if (Refresh)
            GetAssmData(Ctx);
        dao::Recordset rs = OpenGroupLines(Ctx, PartID);
        if (!rs.Eof())
            return rs.Fields(2).toString();
    } catch (const std::exception& e) {
        ShowError(ErrorText(e), "mSpcEdit:GetSpcMU", true);
    }
    return QString();
}

// The name is matched by the database, with MU trimmed first. An unknown unit and a failed read
// both give an empty string.
QString mSpcEdit::GetMUGroup(const QString& MU)
{
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT muGroup FROM MU WHERE muName = ?"), {MU.trimmed()});
        if (!rs.Eof())
            return rs.Fields(0).toString();
    } catch (const std::exception& e) {
        ShowError(ErrorText(e), "mSpcEdit:GetSpcMU", true);
    }
    return QString();
}
