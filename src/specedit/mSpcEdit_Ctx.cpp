// Specification contexts, the rights of signed specifications and positions in group specifications.
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"
#include "specedit/mMain_Sign.h"

#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace mSpcEdit {

using namespace spc_internal;

// The offset by mLog::kAppErrorBase is applied here alone: RaiseAppError throws with it and
// IsAppError compares with it, so both take the same small number n.
int AppErrorNumber(int n)
{
    return mLog::kAppErrorBase + n;
}

bool IsAppError(const osl::Error& e, int n)
{
    return e.number() == AppErrorNumber(n);
}

// Leaves by throwing, so nothing after a call runs. GetKitData, for example, reads its row
// straight after the Eof test without an else.
void RaiseAppError(int n, const QString& text, const QString& source)
{
    throw osl::Error(AppErrorNumber(n), text, source);
}

QString StaleDataText()
{
    return QStringLiteral("Данные в Ostrel не совпадают с данными в Базе\r"
                          "Возможно редактируемая запись изменена другим пользователем\r"
                          "Для обновления данных в окне нажмите клавишу R");
}

// Day number counted from 30 December 1899, the zero day of OLE dates: 1 January 1900 gives 2. The
// time of day is dropped before counting.
qint64 TodayNumber()
{
    return QDate(1899, 12, 30).daysTo(mLog::CurrentTime().date());
}

// Null gives an empty text, not 0, so a missing amount stays distinguishable from a zero one.
QString AmountText(const QVariant& Value)
{
    if (dao::IsNull(Value))
        return QString();
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as 0.3, with the
        // system's decimal separator. Without OmitGroupSeparator, 1234.5 could come out with a
        // separator inside the number.
        QLocale loc = QLocale::system();
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(Value.toDouble(), 'g', 15);
    }
    case QMetaType::LongLong: // the text toString gives, without its general conversion
        return QString::number(Value.toLongLong());
    case QMetaType::Int:
        return QString::number(Value.toInt());
    default:
        return Value.toString();
    }
}

// ---- contexts

namespace {

// The inner join drops items without a class row; the left join keeps items without a first use,
// whose PartNumbF is then null. The trailing blank matters, because callers append their WHERE
// directly.
const QString kItemFields = QStringLiteral(
    "SELECT DSI.ID, DSI.PartNumb, DSI.KodName, DSI.Signature, DSI.Author, DSI.Razrab, DSI.Prov, DSI.Utv, "
    "DSI.Edit, DSI.DateE, DSI.SubAssm, ClassDSI.clName, FirstUseDSI.PartNumbF "
    "FROM (DSI INNER JOIN ClassDSI ON DSI.ClassID = ClassDSI.ID) "
    "LEFT JOIN FirstUseDSI ON FirstUseDSI.PartNumbD = DSI.PartNumb ");

// Name is KodName after SplitBracketNote and TrimBlanks, while TakeShownItem keeps the whole
// KodName in Spc.KN. Without withSigners the three signer fields keep their defaults.
SpcVariant VariantOf(const dao::Recordset& rs, const QString& suffix, bool withSigners)
{
    SpcVariant v;
    v.ID = rs.Fields(QStringLiteral("ID")).toLongLong();
    v.Signature = IntOf(rs.Fields(QStringLiteral("Signature")));
    v.Suffix = suffix;
    v.Name = TrimBlanks(mMain::SplitBracketNote(mMain::NzStr(rs.Fields(QStringLiteral("KodName")))));
    if (withSigners) {
        v.Razrab = mMain::NzStr(rs.Fields(QStringLiteral("Razrab")));
        v.Prov = mMain::NzStr(rs.Fields(QStringLiteral("Prov")));
        v.Utv = mMain::NzStr(rs.Fields(QStringLiteral("Utv")));
    }
    return v;
}

// The fields of the shown item, from its own row.
void TakeShownItem(SpcCtx& Ctx, const dao::Recordset& rs, int signature)
{
    Ctx.Spc.KN = mMain::NzStr(rs.Fields(QStringLiteral("KodName")));
    Ctx.Spc.Signature = signature;
    Ctx.Spc.FirstUse = mMain::NzStr(rs.Fields(QStringLiteral("PartNumbF")));
    Ctx.Spc.IsKit = mMain::NzStr(rs.Fields(QStringLiteral("clName"))) == QLatin1String("_Kit");
    Ctx.Edit = mMain::NzStr(rs.Fields(QStringLiteral("Edit")));
    const QVariant dateE = rs.Fields(QStringLiteral("DateE"));
    // A null date becomes 0; otherwise the cast cuts the fraction of the day number and keeps the
    // whole days.
    Ctx.DateE = dao::IsNull(dateE) ? 0 : qint64(dateE.toDouble());
    const QVariant sub = rs.Fields(QStringLiteral("SubAssm"));
    Ctx.SubAssm = !dao::IsNull(sub) && sub.toBool();
}

} // namespace

// Loads the group around the item named by Spc.ID and Spc.PN: rows whose split base equals BasePN
// become spc.Variants, in ascending part numbers. Spc.IsKit must be set beforehand, and ClassGroup
// too unless it is a kit. A missing or stale item is raised only at the end, when Ctx may already
// be partly filled, so its content means nothing after a throw.
void GetAssmData(SpcCtx& Ctx)
{
    SpcRec& spc = Ctx.Spc;
    // Copied before the walk, because TakeShownItem overwrites spc.IsKit from the database while
    // the loop still needs the mode the query was built for.
    const bool kit = spc.IsKit;
    dao::Recordset rs;
    if (kit) {
        Ctx.BasePN = spc.PN;
        rs = Db().OpenRecordset(kItemFields + QStringLiteral("WHERE DSI.PartNumb = ?"), {Ctx.BasePN},
                                dao::dbOpenSnapshot);
    } else {
        Ctx.BasePN = mMain::SplitPNAtDash(spc.PN);
        // The base is taken literally: its own *, ?, # or [ are no wildcards. The range on the base
        // lets the part number index find the few items; the group is only checked on them ("+"
        // keeps the engine off the group's index, which would read every item of the group).
        QString where = QStringLiteral("WHERE DSI.PartNumb Like ? ");
        dao::Params params{mMain::LikeLiteral(Ctx.BasePN) + QLatin1Char('*')};
        if (!Ctx.BasePN.isEmpty()) {
            where += QStringLiteral("AND DSI.PartNumb >= ? AND DSI.PartNumb < ? ");
            // The upper bound is the base followed by the surrogate pair for U+10FFFF, the last
            // code point. In code point order ABC.1-02 lies below that bound for ABC.1, and ABC.2
            // lies above it.
            params << Ctx.BasePN << Ctx.BasePN + QChar(0xDBFF) + QChar(0xDFFF);
        }
        // Parameters are bound by position, so the group must come after the optional range
        // values, as its ? does in the text.
        params << Ctx.ClassGroup;
        rs = Db().OpenRecordset(kItemFields + where + QStringLiteral("AND +ClassDSI.clGroup = ? ORDER BY DSI.PartNumb DESC"),
                                params, dao::dbOpenSnapshot);
    }

    QString message;
    int i = -1;
    bool shownFound = false;
    std::vector<SpcVariant> variants;
    if (!rs.Eof()) {
        // In DAO the RecordCount of a snapshot is complete only once the last row has been
        // visited. The same move puts the cursor where the backward walk starts.
        rs.MoveLast();
        variants.resize(size_t(rs.RecordCount()));
        // Walked from the last row: ascending part numbers.
        for (; !rs.Bof(); rs.MovePrevious()) {
            const QString pn = mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")));
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            // Only the row numbered exactly as the base fills these three fields. A group without
            // such a row leaves them as they were on entry.
            if (pn == Ctx.BasePN) {
                Ctx.BaseID = id;
                Ctx.BaseKN = mMain::NzStr(rs.Fields(QStringLiteral("KodName")));
                Ctx.Author = mMain::NzStr(rs.Fields(QStringLiteral("Author")));
            }
            QString base = Ctx.BasePN, suffix;
            if (!kit)
                base = mMain::SplitPNAtDash(pn, &suffix);
            // The pattern also returns longer bases that merely begin with this one (ABC.10 for ABC.1).
            if (base != Ctx.BasePN)
                continue;
            // Number and ID must agree in both directions. With ID 7 shown as ABC.1-02, a row
            // ABC.1-02 with ID 9 is stale, and so is row 7 renamed to ABC.1-03.
            if ((pn == spc.PN && id != spc.ID) || (id == spc.ID && pn != spc.PN)) {
                message = StaleDataText();
                break;
            }
            // i counts only the rows kept, so it is also the index of the variant and, for the
            // shown item, VarIndex.
            ++i;
            variants[size_t(i)] = VariantOf(rs, suffix, true);
            if (id == spc.ID) {
                shownFound = true;
                TakeShownItem(Ctx, rs, variants[size_t(i)].Signature);
                spc.VarIndex = i;
            }
        }
    }
    if (i == -1) {
        message = QStringLiteral("Сборка ") + spc.PN + QStringLiteral(" не найдена в Базе");
    } else {
        // The shown item must be one of its group: a change would otherwise go into an item that
        // another user deleted or moved to another group.
        if (message.isEmpty() && !shownFound)
            message = Db().OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE ID = ?"), {spc.ID},
                                         dao::dbOpenSnapshot).Eof()
                ? QStringLiteral("Сборка ") + spc.PN + QStringLiteral(" не найдена в Базе")
                : StaleDataText();
        // Drops the spare entries left by skipped rows: five rows read and three kept leave three
        // variants.
        variants.resize(size_t(i + 1));
        spc.Variants = variants;
        // Runs parallel to Variants, index for index, with only the ID filled in.
        spc.SelVariants.assign(spc.Variants.size(), SpcVariant());
        for (size_t k = 0; k < spc.Variants.size(); ++k)
            spc.SelVariants[k].ID = spc.Variants[k].ID;
    }
    if (!message.isEmpty())
        RaiseAppError(kErrRefused, message, QStringLiteral("GetAssmData"));
}

// Finds the kit by ID alone and does not compare the part number, unlike GetAssmData. The kit
// becomes its own base and its single variant, without suffix or signers; VarIndex and SelVariants
// are left alone.
void GetKitData(SpcCtx& Ctx)
{
    SpcRec& spc = Ctx.Spc;
    Ctx.BasePN = spc.PN;
    dao::Recordset rs = Db().OpenRecordset(kItemFields + QStringLiteral("WHERE DSI.ID = ?"), {spc.ID},
                                           dao::dbOpenSnapshot);
    if (rs.Eof())
        RaiseAppError(kErrRefused, QStringLiteral("Кит ") + spc.PN + QStringLiteral(" не найден в Базе"),
                      QStringLiteral("GetKitData"));
    SpcVariant v = VariantOf(rs, QString(), false);
    spc.Variants = {v};
    Ctx.BaseID = v.ID;
    Ctx.BaseKN = mMain::NzStr(rs.Fields(QStringLiteral("KodName")));
    Ctx.Author = mMain::NzStr(rs.Fields(QStringLiteral("Author")));
    TakeShownItem(Ctx, rs, v.Signature);
}

// ---- rights

namespace {

// A developed specification is edited only by its developer (signing::SignerAloneEdits); checked
// and approved ones by everybody (their changes go to the journal).
QString SignRule(int level, const QString& razrab, const QString& lineBreak)
{
    // An empty result means the edit is allowed; otherwise the text is the refusal to show.
    // lineBreak changes only the layout of that text.
    if (signing::SignerAloneEdits(level) && !SameUser(razrab, Ses().UserName))
        return QStringLiteral("Редактировать подписанную спецификацию может только тот, ") + lineBreak
            + QStringLiteral("кто поставил подпись разработавшего");
    return QString();
}

} // namespace

// Asks GetSignature on each call, so a level held in a context plays no part. names[0] is taken as
// the developer's signature.
QString CheckSignRights(qint64 ID)
{
    std::array<QString, 3> names;
    const int level = mMain::GetSignature(ID, &names);
    return SignRule(level, names[0], QStringLiteral("\r\r"));
}

QString CheckSignRights(const SpcCtx& Ctx)
{
    return CheckSignRights(Ctx.Spc.ID);
}

QString CheckVariantSignRights(int Signature, const QString& Razrab, const QString& Prov)
{
    Q_UNUSED(Prov);
    return SignRule(Signature, Razrab, QStringLiteral("\r"));
}

// Judges by values the caller already holds and asks GetSignature for nothing; compare
// FreshSignRefusal.
QString CheckSignRightsLevel(int Signature, const QString& Razrab)
{
    return SignRule(Signature, Razrab, QStringLiteral("\r"));
}

// ---- the rights mask

QString LineRightRefusal(int TableType)
{
    const int r = Ses().UserRights;
    // Type 7 needs the right for part lines; any other type needs the right for assembly lines.
    if (TableType == 7 ? rights::EditsPartLines(r) : rights::EditsAssmLines(r))
        return QString();
    return QStringLiteral("Отсутствует право редактировать спецификацию");
}

QString LineRightRefusal(const SpcCtx& Ctx)
{
    // 1 stands for every type but 7 here, since the overload above tells only 7 apart.
    return LineRightRefusal(Ctx.ClassGroup == QStringLiteral("Деталь") ? 7 : 1);
}

// The throwing form, for code such as KitAddItem that reports failures from its catch block.
void RequireLineRight(int TableType)
{
    const QString t = LineRightRefusal(TableType);
    if (!t.isEmpty())
        RaiseAppError(kErrRefused, t);
}

// The rights mask is tested first, so a user without the line right is refused before the
// signature is looked up.
QString CheckEditRights(const SpcCtx& Ctx)
{
    const QString t = LineRightRefusal(Ctx);
    return t.isEmpty() ? CheckSignRights(Ctx) : t;
}

// Signature is written only when the mask test passes. After a refusal it may still hold the
// caller's value, so use it only with an empty result.
QString FreshWriteRefusal(qint64 OwnerID, int TableType, int& Signature)
{
    const QString t = LineRightRefusal(TableType);
    return t.isEmpty() ? FreshSignRefusal(OwnerID, Signature) : t;
}

QString FreshSignRefusal(qint64 OwnerID, int& Signature)
{
    std::array<QString, 3> names;
    Signature = mMain::GetSignature(OwnerID, &names);
    return SignRule(Signature, names[0], QStringLiteral("\r"));
}

// ---- positions in group specifications

QString GroupPozText(const QString& BasePN, const QString& Code)
{
    return QStringLiteral("Ошибка в Групповой спецификации ") + BasePN + QStringLiteral("\r\r") + Code
        + QStringLiteral(" имеет разные позиции в исполнениях");
}

// Returns the position a component already has in the executions of the group, or an empty text if
// none contains it. Positions 5 and 5 give 5; 5 and then 7 raise kErrGroupPoz.
QString GetPartPoz(const ComponentInfo& Comp, const QString& BasePN)
{
    int q;
    qint64 key;
    // Types 0, 1, 2 and 6 share query 2 and are matched by Comp.ID; types 3 to 5 each have their
    // own query and are matched by Comp.RecID. The caller must have filled the key that belongs to
    // the type.
    switch (Comp.ComponentType) {
    case 0: case 1: case 2: case 6: q = 2; key = Comp.ID; break;
    case 3: case 4: case 5: q = Comp.ComponentType; key = Comp.RecID; break;
    default:
        throw osl::RuntimeError(5, QStringLiteral("GetPartPoz"));
    }
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpcPoz[size_t(q)] + QStringLiteral(" WHERE SpcA.PartNumb Like ? AND Spc.PartID = ?"),
        {mMain::LikeLiteral(BasePN) + QLatin1Char('*'), key}, dao::dbOpenSnapshot);
    QString last;
    for (; !rs.Eof(); rs.MoveNext()) {
        // The pattern alone would bring in positions from another group with a longer base and
        // report a conflict that does not exist.
        if (mMain::SplitPNAtDash(mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")))) != BasePN)
            continue;
        const QString poz = mMain::NzStr(rs.Fields(QStringLiteral("PozN")));
        if (!last.isEmpty() && last != poz)
            RaiseAppError(kErrGroupPoz, GroupPozText(BasePN, Comp.PartNumb), QStringLiteral("GetPartPoz"));
        last = poz;
    }
    return last;
}

} // namespace mSpcEdit
