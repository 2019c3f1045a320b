/*
 * Reads and writes the signature level, signers and edit stamp of items in DSI, and tests whether
 * a sub-assembly may go into an assembly. The level moves by signing::LevelAfterEdit after edits
 * and by SetSignature for an explicit change. SetAssmEditData writes stamp, level and sub-assembly
 * flag as one record update, then queues the notice of the stamp and refreshes the tree icon. For
 * the insert rule, SpecPairs holds the assembly lines in memory and IsInSubTree walks them.
 */
#include "specedit/mMain_Sign.h"
#include "startup/Services.h"

#include "specedit/mSpcEdit.h"

#include "controls/cTreeView.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <vector>

namespace mMain {

namespace {

// Null counts as 0, so an item without a stored signature is treated as level 0.
int ToInt(const QVariant& v)
{
    return dao::IsNull(v) ? 0 : v.toInt();
}

// After the caller's transaction: the watcher reads what was committed.
void NoteStamp(qint64 ID)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A zero timer fires once control is back in the event loop, not inside this call. The ID is
    // captured by value because the caller's variables are gone by then.
    QTimer::singleShot(0, app, [ID] { Svc().EditStamped(ID); });
}

} // namespace

int GetSignature(qint64 ID, std::array<QString, 3>* Names)
{
    // Cleared before the query, so a missing item leaves three empty names rather than those of an
    // earlier call.
    if (Names)
        *Names = {};
    QStringList signers;
    for (const signing::Signature& s : signing::kSignatures)
        signers << QLatin1String(s.signer);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT Signature, %1 FROM DSI WHERE ID = ?").arg(signers.join(QStringLiteral(", "))), {ID},
        dao::dbOpenSnapshot);
    if (rs.Eof())
        return -1;
    // The table's item numbers start at 1 and the array at 0.
    if (Names)
        for (const signing::Signature& s : signing::kSignatures)
            (*Names)[size_t(s.item - 1)] = NzStr(rs.Fields(QLatin1String(s.signer)));
    return ToInt(rs.Fields(QStringLiteral("Signature")));
}

bool SetSignature(qint64 ID, int CurLevel, int NewLevel)
{
    dao::Database& db = Db();
    // The one step down this function makes is 1 to 0; a request for 0 from a higher level changes
    // nothing.
    if (NewLevel == signing::kNone && CurLevel == signing::kDeveloping)
        db.Execute(QStringLiteral("UPDATE DSI SET Signature = ? WHERE ID = ?"), {signing::kNone, ID});
    const signing::Signature* sig = signing::PuttingLevel(NewLevel);
    // Levels without a signer end here. Example: the caller read 0 and asks for 1 while another
    // user has set 2; "Signature < 1" does not match and 2 stays. Null needs its own test, since a
    // comparison with Null matches no row in SQL.
    if (!sig) {
        // a first line never lowers a level that another user has raised meanwhile
        if (NewLevel > CurLevel)
            db.Execute(QStringLiteral("UPDATE DSI SET Signature = ? WHERE ID = ? AND (Signature Is Null OR Signature < ?)"),
                       {NewLevel, ID, NewLevel});
        return false;
    }
    // a level is raised together with its signer's name and day: the database takes a level only so
    const QString set = QStringLiteral("%1 = ?, %2 = ?").arg(QLatin1String(sig->signer), QLatin1String(sig->day));
    // The values must follow the order of the placeholders: level, signer, day, ID. When NewLevel
    // is not above CurLevel, the other branch renews signer and day and leaves the stored level
    // alone.
    if (NewLevel > CurLevel)
        db.Execute(QStringLiteral("UPDATE DSI SET Signature = ?, ") + set + QStringLiteral(" WHERE ID = ?"),
                   {NewLevel, Ses().UserName, mSpcEdit::TodayNumber(), ID});
    else
        db.Execute(QStringLiteral("UPDATE DSI SET ") + set + QStringLiteral(" WHERE ID = ?"),
                   {Ses().UserName, mSpcEdit::TodayNumber(), ID});
    return true;
}

void RaiseAfterLinesAdded(qint64 ID, int& Level)
{
    const int after = signing::LevelAfterEdit(Level, true, false);
    if (after == Level)
        return;
    // Needs the old Level, so the caller's variable is changed only afterwards.
    SetSignature(ID, Level, after);
    Level = after;
}

void SetAssmEditData(qint64 ID, int EditKind, int Type)
{
    QStringList signers;
    for (const signing::Signature& s : signing::kSignatures)
        signers << QLatin1String(s.signer);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID, Signature, Edit, DateE, SubAssm, %1 FROM DSI WHERE ID = ?").arg(signers.join(QStringLiteral(", "))),
        {ID});
    // RaiseAppError does not return, so the code below can rely on a current row.
    if (rs.Eof())
        mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Редактируемая Спецификация не найдена в Базе!"),
                                QStringLiteral("SetAssmEditData"));
    const int oldLevel = ToInt(rs.Fields(QStringLiteral("Signature")));
    rs.Edit();
    rs.SetField(QStringLiteral("Edit"), Ses().UserName);
    rs.SetField(QStringLiteral("DateE"), mSpcEdit::TodayNumber());
    // The lines must already be deleted when this runs, because the emptiness test looks at what
    // is left. It is skipped for additions and for items at level 0, which have nothing to take
    // back.
    const bool emptied = oldLevel != signing::kNone && EditKind == 2 && mSpcEdit::IsSpcEmpty(ID, Type);
    const int level = signing::LevelAfterEdit(oldLevel, EditKind == 1, emptied);
    // Clears the signers' names only; the day fields are not part of this record set.
    if (emptied)
        for (const signing::Signature& s : signing::kSignatures)
            rs.SetField(QLatin1String(s.signer), QString(""));
    bool subAssm = !dao::IsNull(rs.Fields(QStringLiteral("SubAssm"))) && rs.Fields(QStringLiteral("SubAssm")).toBool();
    // Counted anew from the lines, so the flag also goes off when the last sub-assembly was
    // deleted. Other types keep the stored value.
    if (Type == 1) {
        subAssm = mSpcEdit::HasSubAssm(ID);
        rs.SetField(QStringLiteral("SubAssm"), subAssm);
    }
    rs.SetField(QStringLiteral("Signature"), level);
    rs.Update();
    NoteStamp(ID);
    // The expand button follows the stored sub-assembly flag, so that a first sub-assembly shows it.
    if (level != oldLevel)
        UpdateTVItemIcon(ID, Type, level, subAssm ? 1 : 0);
}

bool SetAssmEditStamp(qint64 ID)
{
    dao::Recordset rs =
        Db().OpenRecordset(QStringLiteral("SELECT ID, Edit, DateE, SubAssm FROM DSI WHERE ID = ?"), {ID});
    if (rs.Eof())
        return false;
    const qint64 today = mSpcEdit::TodayNumber();
    rs.Edit();
    // Editor and day are rewritten only when one of them differs, while SubAssm and the notice
    // below follow on every call.
    if (NzStr(rs.Fields(QStringLiteral("Edit"))) != Ses().UserName || dao::IsNull(rs.Fields(QStringLiteral("DateE")))
        || rs.Fields(QStringLiteral("DateE")).toLongLong() != today) {
        rs.SetField(QStringLiteral("Edit"), Ses().UserName);
        rs.SetField(QStringLiteral("DateE"), today);
    }
    rs.SetField(QStringLiteral("SubAssm"), mSpcEdit::HasSubAssm(ID));
    rs.Update();
    NoteStamp(ID);
    return true;
}

void UpdateTVItemIcon(qint64 ID, int Type, int Level, int PlusMinus)
{
    cTreeView* tv = Svc().MainTree();
    if (!tv)
        return;
    const int mode = Svc().MainTreeMode();
    const bool partsTree = mode == 7;
    // The main tree shows parts in mode 7 and other items otherwise; an item of the other kind has
    // no icon to refresh there.
    if ((Type == 7) != partsTree)
        return;
    const int item = tv->GetItemByID(int(ID));
    if (item <= 0)
        return;
    // The images are offsets from the level: at level 2 a part gets 7 and, selected, 18; any other
    // item gets 2 and 13. Parts have no expand button to set.
    if (Type == 7) {
        tv->ItemImage(item, Level + 5);
        tv->ItemImageSelected(item, Level + 16);
    } else {
        tv->ItemImage(item, Level);
        tv->ItemImageSelected(item, Level + 11);
        tv->ItemPlusMinus(item, PlusMinus);
    }
    tv->Redraw(true);
}

// ---- sub-assemblies

void SpecPairs::Load()
{
    // Load replaces the contents, including pairs put in by Add, so Add belongs after it.
    m_parts.clear();
    dao::Recordset rs =
        Db().OpenRecordset(QStringLiteral("SELECT AssmID,PartID FROM SpecDSI"), {}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant a = rs.Fields(0), p = rs.Fields(1);
        // A Null would convert to 0 and tie unrelated lines to an item 0.
        if (!dao::IsNull(a) && !dao::IsNull(p))
            m_parts[a.toLongLong()].append(p.toLongLong());
    }
}

void SpecPairs::Add(qint64 AssmID, qint64 PartID)
{
    m_parts[AssmID].append(PartID);
}

const QList<qint64>& SpecPairs::PartsOf(qint64 AssmID) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const QList<qint64> none;
    auto it = m_parts.constFind(AssmID);
    return it == m_parts.cend() ? none : *it;
}

bool IsInSubTree(qint64 NodeID, qint64 TargetID, const SpecPairs& Pairs)
{
    // Depth first with an explicit stack; an item once entered is not entered again.
    QSet<qint64> entered{NodeID};
    std::vector<qint64> stack{NodeID};
    while (!stack.empty()) {
        const qint64 node = stack.back();
        stack.pop_back();
        const QList<qint64>& parts = Pairs.PartsOf(node);
        // The target is compared before the entered filter, so a line back to NodeID is still
        // noticed although NodeID is entered from the start.
        for (qint64 part : parts)
            if (part == TargetID)
                return true;
        // Push in reverse so that the lines are walked in their stored order.
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            if (!entered.contains(*it)) {
                entered.insert(*it);
                stack.push_back(*it);
            }
    }
    return false;
}

QString CheckSubAssmInsert(qint64 SubID, qint64 AssmID, int SubLevel, int AssmLevel, bool RaiseErr)
{
    QString text;
    // The level rule applies to assemblies above level 1: a sub-assembly at 2 is refused for an
    // assembly at 3, while 0 into 1 passes on to the next rules.
    if (SubLevel < AssmLevel && AssmLevel > signing::kDeveloping) {
        text = QStringLiteral("Статус подсборки не может быть ниже статуса сборки!");
    } else if (SubID == AssmID) {
        text = QStringLiteral("Сборка не может входить в себя!");
    } else {
        // The whole line table is read only after the two cheap rules have passed.
        SpecPairs pairs;
        pairs.Load();
        // The search runs below the sub-assembly for the assembly. With the arguments swapped it
        // would ask whether the assembly already contains the sub-assembly, which is no cycle.
        if (IsInSubTree(SubID, AssmID, pairs))
            // The first letter is the Latin C, as the message has always been written.
            text = QStringLiteral("Cборка не может содержать подсборку, \r\rв которую входит сама!");
    }
    if (RaiseErr && !text.isEmpty())
        mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, text);
    return text;
}

} // namespace mMain
