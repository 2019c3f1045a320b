// PLACEHOLDER: mSpcEdit.UpdateSpcRecord, mSpcEdit.UpdateSpcPRecord and mSpcEdit.DeleteSpcRecord of
// the specification editing are not built yet; these routines write the where-used window's changes
// with the same checks (signer, rights, duplicate lines), owner stamp and journal rows, and are to be
// replaced by those writers once they exist.

#include "whereused/UseLines.h"

#include "platform/dao/dao.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

namespace UseLines {

namespace {

dao::Database& Db()
{
    if (!g_DB)
        throw osl::Error(dao::errCannotOpenFile, QStringLiteral("Нет открытой базы данных"));
    return *g_DB;
}

QString AmountText(const QVariant& v)
{
    if (dao::IsNull(v))
        return QStringLiteral("0");
    const double d = v.toDouble();
    if (d == double(qint64(d)))
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QChar(g_DecSep ? g_DecSep : '.'));
}

// The component columns of a journal row.
void ComponentOf(int Kind, qint64 PartID, QString& PN, QString& KN)
{
    ComponentInfo c;
    c.ComponentType = Kind == 7 ? 5 : Kind;
    c.ID = PartID;
    c.RecID = PartID;
    mSpcEdit::GetComponentInfo(c);
    if (Kind <= 2) {
        PN = c.PartNumb;
        KN = c.KodName;
    } else {
        PN = c.PartNumb + QStringLiteral(" : ") + c.MnfName;
        KN = c.PartMnf;
    }
}

void Journal(const Request& Req, qint64 PartID, qint64 Action, const QString& PozN, const QString& Old,
             const QString& New)
{
    mLog::SpcLogRec rec;
    rec.SpcTabl = Req.Kind == 7 ? 5 : Req.Kind;
    rec.AssmID = Req.AssmID;
    QString suffix;
    rec.AssmPN = mMain::SplitPNAtDash(Req.AssmPN, &suffix);
    rec.Isp = suffix.isEmpty() ? QStringLiteral("-") : suffix;
    rec.AssmKN = mMain::GetKNByPN(2, rec.AssmPN);
    rec.ActionID = Action;
    rec.PozN = PozN;
    ComponentOf(Req.Kind, PartID, rec.PartPN, rec.PartKN);
    rec.Old = Old;
    rec.New = New;
    mLog::WriteSpcLog(rec, true);
}

QString Where(const Request& Req, dao::Params& p)
{
    p << Req.AssmID << Req.PartID;
    QString w = QStringLiteral(" WHERE AssmID=? AND PartID=?");
    if (Req.Kind == 4 && Req.OneRefDes) {
        w += QStringLiteral(" AND RefDes=?");
        p << Req.RefDes;
    }
    return w;
}

// Whether the owner already has a line of the new component.
bool HasLineOf(const Request& Req, qint64 PartID, QString* PozN = nullptr)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM ") + TableOf(Req.Kind)
                                               + QStringLiteral(" WHERE AssmID=? AND PartID=?"),
                                           {Req.AssmID, PartID}, dao::dbOpenSnapshot);
    if (rs.Eof())
        return false;
    if (PozN && Req.Kind != 7)
        *PozN = dao::IsNull(rs.Fields(QStringLiteral("PozN"))) ? QString() : rs.Fields(QStringLiteral("PozN")).toString();
    return true;
}

QString NewCode(const Request& Req)
{
    if (Req.Kind <= 2)
        return Req.NewPN;
    ComponentInfo c;
    c.ComponentType = Req.Kind == 7 ? 5 : Req.Kind;
    c.RecID = Req.NewValue.toLongLong();
    mSpcEdit::GetComponentInfo(c);
    return c.PartMnf;
}

} // namespace

QString TableOf(int Kind)
{
    switch (Kind) {
    case 3: return QStringLiteral("SpcK");
    case 4: return QStringLiteral("SpcR");
    case 5: return QStringLiteral("SpcM");
    case 7: return QStringLiteral("SpcC");
    default: return QStringLiteral("SpecDSI");
    }
}

bool Read(Request& Req)
{
    SpcLine& l = Req.Line;
    l = SpcLine();
    l.TableType = Req.Kind;
    l.AssmID = Req.AssmID;
    l.PartID = Req.PartID;
    l.RefDes = Req.OneRefDes ? Req.RefDes : QString();
    mSpcEdit::GetSpcRecord(l);
    if (l.ID == -1)
        return false;
    if (Req.Kind == 4 && Req.OneRefDes && l.ID == 0)
        return false; // the designator left the line
    return true;
}

int CountOf(const Request& Req)
{
    if (Req.Kind == 4 && !Req.OneRefDes)
        return Req.Line.Amount.toInt();
    return 1;
}

QString Check(Request& Req, bool CheckSigner)
{
    if (Req.Field == QLatin1String("Del")) {
        // Technologists edit only the materials of parts.
        if (g_UserRights == 0x4500 && Req.Kind != 7)
            return QStringLiteral("Отсутствует право редактировать спецификацию");
    }
    if (CheckSigner) {
        const QString refusal = mSpcEdit::CheckSignRights(Req.AssmID);
        if (!refusal.isEmpty())
            return Req.Kind == 7 ? refusal : Req.AssmPN + QStringLiteral("\r") + refusal;
    }
    if (Req.Field == QLatin1String("PartID") && Req.Kind != 4 && HasLineOf(Req, Req.NewValue.toLongLong())) {
        if (Req.Kind == 7)
            return QStringLiteral("Деталь ") + Req.AssmPN + QStringLiteral("\r\rуже содержит ") + NewCode(Req)
                + QStringLiteral("\r\rзамена невозможна");
        return QStringLiteral("Спецификация ") + Req.AssmPN + QStringLiteral("\r\rуже содержит ") + NewCode(Req)
            + QStringLiteral("\r\rзамена невозможна!");
    }
    return QString();
}

void Write(Request& Req, bool CheckSigner)
{
    if (!Read(Req))
        throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused),
                         QStringLiteral("Компонент не найден в Спецификации\rПовторите процедуру поиска входимости"));
    const QString refusal = Check(Req, CheckSigner);
    if (!refusal.isEmpty())
        throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused), refusal);
    const SpcLine& old = Req.Line;
    const bool journal = Req.Signature > 2;
    dao::Params p;
    if (Req.Field == QLatin1String("Del")) {
        Db().Execute(QStringLiteral("DELETE * FROM ") + TableOf(Req.Kind) + Where(Req, p), p);
        mMain::SetAssmEditData(Req.AssmID, 2, Req.Kind == 7 ? 2 : 1);
        if (journal) {
            QString newText = QStringLiteral("0");
            if (Req.Kind == 4)
                newText = Req.OneRefDes ? QString::number(old.Amount.toInt() - 1) + QStringLiteral(" (") + Req.RefDes + QStringLiteral(")")
                                        : QStringLiteral("0 (") + old.RefDesList + QStringLiteral(")");
            Journal(Req, Req.PartID, g_actDeleted, old.PozN, AmountText(old.Amount), newText);
        }
        return;
    }
    if (Req.Field == QLatin1String("Amount")) {
        p << Req.NewValue;
        Db().Execute(QStringLiteral("UPDATE ") + TableOf(Req.Kind) + QStringLiteral(" SET Amount=?") + Where(Req, p), p);
        mMain::SetAssmEditStamp(Req.AssmID);
        if (journal) {
            const bool less = Req.NewValue.toDouble() < old.Amount.toDouble();
            Journal(Req, Req.PartID, less ? g_actDeleted : g_actAdded, old.PozN, AmountText(old.Amount),
                    AmountText(Req.NewValue));
        }
        return;
    }
    // The component is replaced; a purchased electronics line joins an existing line of the new
    // component at that line's position.
    const qint64 newID = Req.NewValue.toLongLong();
    QString joinPoz;
    const bool joins = Req.Kind == 4 && HasLineOf(Req, newID, &joinPoz);
    int newAmount = 0;
    if (joins) {
        Request other = Req;
        other.PartID = newID;
        other.OneRefDes = false;
        Read(other);
        newAmount = other.Line.Amount.toInt();
    }
    p << newID;
    QString set = QStringLiteral(" SET PartID=?");
    if (joins) {
        set = QStringLiteral(" SET PartID=?, PozN=?");
        p << joinPoz;
    }
    Db().Execute(QStringLiteral("UPDATE ") + TableOf(Req.Kind) + set + Where(Req, p), p);
    mMain::SetAssmEditStamp(Req.AssmID);
    if (journal) {
        const QString poz = joins ? joinPoz : old.PozN;
        QString leftOld = AmountText(old.Amount), leftNew = QStringLiteral("0");
        QString cameOld = QString::number(newAmount), cameNew = AmountText(old.Amount);
        if (Req.Kind == 4) {
            if (Req.OneRefDes) {
                leftNew = QString::number(old.Amount.toInt() - 1) + QStringLiteral(" (") + Req.RefDes + QStringLiteral(")");
                cameNew = QString::number(newAmount + 1) + QStringLiteral(" (") + Req.RefDes + QStringLiteral(")");
            } else {
                leftNew = QStringLiteral("0 (") + old.RefDesList + QStringLiteral(")");
                cameNew = QString::number(old.Amount.toInt() + newAmount) + QStringLiteral(" (") + old.RefDesList
                    + QStringLiteral(")");
            }
        }
        Journal(Req, Req.PartID, g_actDeleted, old.PozN, leftOld, leftNew);
        Journal(Req, newID, g_actAdded, poz, cameOld, cameNew);
    }
}

SpcEditRequest Notice(const Request& Req)
{
    SpcEditRequest n;
    n.Before = Req.Line;
    n.Before.Kind = Req.Kind == 7 ? 5 : Req.Kind;
    n.Before.AssmID = Req.AssmID;
    n.Before.PartID = Req.PartID;
    n.After = n.Before;
    n.Field = Req.Field;
    n.OldValue = Req.OldValue;
    n.NewValue = Req.NewValue;
    n.ByRefDes = Req.OneRefDes;
    n.ExecPN = Req.AssmPN;
    if (Req.Field == QLatin1String("PartID")) {
        n.After.PartID = Req.NewValue.toLongLong();
        n.After.PN = Req.NewPN;
    } else if (Req.Field == QLatin1String("Amount")) {
        n.After.Amount = Req.NewValue;
    }
    return n;
}

} // namespace UseLines
