/*
 * Checks and writes changes to specification lines, each carried by a Request that also holds the
 * line as last read. Read fills Req.Line, and CountOf, AmountAsShown, MergeWholeLines and Notice
 * work from it, so it has to run before them. Check returns a refusal as text, while Write throws
 * it, so that the caller's transaction does not go on after a refused line. For a whole plan,
 * MergeWholeLines first folds designator rows into line requests, then WriteInKeyOrder sorts them
 * and passes each to Write, which reads the line again before it calls a specification writer.
 */
#include "whereused/UseLines.h"

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace UseLines {

namespace {

// Whether the owner already has a line of the new component (up to the first).
bool HasLineOf(const Request& Req, qint64 PartID)
{
    return mMain::AnyRow({QStringLiteral("SELECT 1 FROM ") + TableOf(Req.Kind) + QStringLiteral(" WHERE AssmID=? AND PartID=?")},
                         {Req.AssmID, PartID});
}

QString NewCode(const Request& Req)
{
    // Up to kind 2 the request already carries the new part number. For the other kinds NewValue
    // is a record ID, and the text for the message has to be looked up by it.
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
    // The result is pasted into SQL text, so it must come from these fixed names. Kind 2 has no
    // case of its own and takes the default.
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
    // Write reads a request that may have been read before, so the line is emptied first and no
    // field of the earlier read survives.
    l = SpcLine();
    // A kind 2 line is looked up by the type of its component: Kind 2 with CompType 1 gives
    // TableType 1, while Kind 4 stays 4.
    l.TableType = Req.Kind == 2 ? Req.CompType : Req.Kind;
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
    // A whole line with Amount 5 counts as 5 changes; a request for one designator of that line
    // counts as 1.
    if (Req.Kind == 4 && !Req.OneRefDes)
        return Req.Line.Amount.toInt();
    return 1;
}

QString Check(Request& Req, bool CheckSigner)
{
    if (Req.Field == QLatin1String("Del")) {
        // Technologists edit only the materials of parts.
        if (rights::IsTechnolog(Ses().UserRights) && Req.Kind != 7)
            return QStringLiteral("Отсутствует право редактировать спецификацию");
    }
    // The first refusal ends the check. The owner's part number is put before the signer's refusal
    // except for kind 7, which returns the text as it came.
    if (CheckSigner) {
        const QString refusal = mSpcEdit::CheckSignRights(Req.AssmID);
        if (!refusal.isEmpty())
            return Req.Kind == 7 ? refusal : Req.AssmPN + QStringLiteral("\r") + refusal;
    }
    // An assembly may not come into itself or under a specification it would outrank.
    if (Req.Field == QLatin1String("PartID") && Req.Kind == 2 && Req.CompType == 1) {
        const qint64 newID = Req.NewValue.toLongLong();
        const QString t = mMain::CheckSubAssmInsert(newID, Req.AssmID, mMain::GetSignature(newID), Req.Signature, false);
        if (!t.isEmpty())
            return t;
    }
    // Kind 4 is left out of the duplicate test. For the other kinds, choosing the component the
    // line already has is refused too, because the query then finds the line itself.
    if (Req.Field == QLatin1String("PartID") && Req.Kind != 4 && HasLineOf(Req, Req.NewValue.toLongLong())) {
        if (Req.Kind == 7)
            return QStringLiteral("Деталь ") + Req.AssmPN + QStringLiteral("\r\rуже содержит ") + NewCode(Req)
                + QStringLiteral("\r\rзамена невозможна");
        return QStringLiteral("Спецификация ") + Req.AssmPN + QStringLiteral("\r\rуже содержит ") + NewCode(Req)
            + QStringLiteral("\r\rзамена невозможна!");
    }
    return QString();
}

QString StaleText()
{
    return QStringLiteral("Данные в Ostrel не совпадают с данными в Базе!\rПовторите процедуру поиска входимости");
}

bool AmountAsShown(const Request& Req)
{
    QString shown = Req.OldValue.toString().trimmed();
    shown.replace(QChar(Ses().DecSep ? Ses().DecSep : ','), QLatin1Char('.'));
    bool ok = false;
    const double was = shown.toDouble(&ok);
    const double now = dao::IsNull(Req.Line.Amount) ? 0.0 : Req.Line.Amount.toDouble();
    // The tolerance is 1e-9 up to an amount of 1 and grows with it above that: for 2000 it is
    // 0.000002. It absorbs rounding between the shown text and the stored number.
    return ok && std::fabs(was - now) <= 1e-9 * std::max(1.0, std::fabs(now));
}

void MergeWholeLines(std::vector<Request>& Plan)
{
    for (size_t i = 0; i < Plan.size(); ++i) {
        Request& first = Plan[i];
        if (first.Kind != 4 || !first.OneRefDes || first.Merged)
            continue;
        QStringList named;
        std::vector<size_t> same;
        for (size_t j = i; j < Plan.size(); ++j) {
            const Request& r = Plan[j];
            if (r.Kind == 4 && r.OneRefDes && !r.Merged && r.AssmID == first.AssmID && r.PartID == first.PartID) {
                named << r.RefDes;
                same.push_back(j);
            }
        }
        // Both lists are sorted because rows may come in another order than the line names them. A
        // line "C3,C1,C2" with rows C1, C2 and C3 is merged; with rows C1 and C2 alone they stay
        // separate requests.
        QStringList all = first.Line.RefDesList.split(QLatin1Char(','), Qt::SkipEmptyParts);
        named.removeDuplicates();
        named.sort();
        all.sort();
        if (named != all)
            continue;
        // The list of equal rows includes the first one, so it is marked with the rest and
        // unmarked below.
        for (size_t j : same)
            Plan[j].Merged = true;
        first.Merged = false;
        first.OneRefDes = false;
        first.RefDes.clear();
        // Write compares this number with the amount it reads again: three merged designators need
        // an Amount of 3. A value of 0 means the request was not merged and skips that test.
        first.WholeRows = int(all.size());
    }
}

void Write(Request& Req, bool CheckSigner)
{
    if (Req.Merged)
        return;
    // A whole line stands for the designators that were read: one added meanwhile is not taken along.
    if (!Read(Req) || (Req.WholeRows > 0 && Req.Line.Amount.toInt() != Req.WholeRows))
        throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused),
                         QStringLiteral("Компонент не найден в Спецификации\rПовторите процедуру поиска входимости"));
    // The journal's old value is the list's: it must still be the stored one.
    if (Req.Field == QLatin1String("Amount") && !AmountAsShown(Req))
        throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused), StaleText());
    // Before keeps the whole line as just read. After is reduced to the line's identity, and the
    // change itself travels in Field and NewValue.
    SpcEditRequest r = Notice(Req);
    r.After = SpcLine();
    r.After.TableType = r.Before.TableType;
    r.After.Kind = r.Before.Kind;
    r.After.AssmID = Req.AssmID;
    r.After.PartID = Req.Field == QLatin1String("PartID") ? Req.NewValue.toLongLong() : Req.PartID;
    r.Signature = Req.Signature;
    QString refusal;
    // Deletion is tested first, so a kind 7 line is deleted through the same writer as the others;
    // the split by kind concerns updates.
    if (Req.Field == QLatin1String("Del"))
        refusal = mSpcEdit::DeleteSpcRecord(r);
    else if (Req.Kind == 7)
        refusal = mSpcEdit::UpdateSpcPRecord(r, CheckSigner);
    else
        refusal = mSpcEdit::UpdateSpcRecord(r, CheckSigner);
    // A line refused only now (another user signed or changed it meanwhile) stops the operation.
    if (!refusal.isEmpty())
        throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused), refusal);
    Req.Written = r;
}

void WriteInKeyOrder(std::vector<Request>& Plan, bool CheckSigner, size_t& At)
{
    // Indexes are sorted instead of the requests, so Plan keeps the caller's order and At stays a
    // valid position in it.
    std::vector<size_t> order(Plan.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto key = [&](size_t i) {
        const Request& r = Plan[i];
        return std::make_tuple(r.AssmID, r.Kind, r.PartID, r.RefDes);
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    // A re-read inside a write transaction holds its rows on a server: the owners, in the order of
    // their keys, before any of their lines.
    std::vector<qint64> owners;
    // Equal owners stand side by side after the sort, so comparing with the last one is enough: 7,
    // 7, 9 gives 7, 9.
    for (size_t i : order)
        if (!Plan[i].Merged && (owners.empty() || owners.back() != Plan[i].AssmID))
            owners.push_back(Plan[i].AssmID);
    mMain::HoldAssmsInKeyOrder(std::move(owners));
    // the journal rows of the lines dated alike, the date guard asked once
    mLog::OneMoment moment;
    for (size_t i : order) {
        At = i;
        Write(Plan[i], CheckSigner);
    }
}

SpcEditRequest Notice(const Request& Req)
{
    SpcEditRequest n;
    n.Before = Req.Line;
    n.Before.TableType = Req.Kind == 2 ? Req.CompType : Req.Kind;
    // Kind 7 lines hold components of kind 5, so here Kind and TableType differ: 5 and 7.
    n.Before.Kind = Req.Kind == 7 ? 5 : n.Before.TableType;
    n.Before.AssmID = Req.AssmID;
    n.Before.PartID = Req.PartID;
    n.After = n.Before;
    n.Field = Req.Field;
    n.OldValue = Req.OldValue;
    n.NewValue = Req.NewValue;
    n.ByRefDes = Req.OneRefDes;
    n.ExecPN = Req.AssmPN;
    // After starts as a copy of Before and gets the one changed field. For "Del" the two stay
    // equal.
    if (Req.Field == QLatin1String("PartID")) {
        n.After.PartID = Req.NewValue.toLongLong();
        n.After.PN = Req.NewPN;
    } else if (Req.Field == QLatin1String("Amount")) {
        n.After.Amount = Req.NewValue;
    }
    return n;
}

} // namespace UseLines
