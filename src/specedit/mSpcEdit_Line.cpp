// Line records and the small checks made before lines are added or changed.
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"

#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain_Lookups.h"
#include "startup/mMainUtil.h"

namespace mSpcEdit {

using namespace spc_internal;

namespace {

QString Text(const dao::Recordset& rs, const QString& field)
{
    return mMain::NzStr(rs.Fields(field));
}

// Returns the statement text of a table type. A type outside 0 to 7, or one with an empty entry,
// raises error 9 here; otherwise the callers would append their WHERE to nothing and send broken
// SQL.
const QString& SqlOf(const SqlTextTable& table, int type)
{
    if (type < 0 || type > 7 || table[size_t(type)].isEmpty())
        throw osl::RuntimeError(9);
    return table[size_t(type)];
}

} // namespace

// The caller sets TableType, AssmID and PartID, plus RefDes for a designator line; the rest is
// filled from the database. With a GroupBase, the position is also compared across the assemblies
// that share that base.
void GetSpcRecord(SpcLine& Line, const QString& GroupBase)
{
    Line.MU.clear();
    // Table 7 holds lines of kind 5. The variable q picks the field layout and the position
    // statement: kinds below 3 and kind 6 share layout 2, so TableType 1 gives q = 2, while
    // TableType 7 gives q = 5.
    Line.Kind = Line.TableType == 7 ? 5 : Line.TableType;
    const int q = (Line.Kind < 3 || Line.Kind == 6) ? 2 : Line.Kind;

    dao::Recordset rs = Db().OpenRecordset(SqlOf(Ses().sqlSpc, Line.TableType == 6 ? 2 : Line.TableType)
                                               + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PartID = ?"),
                                           {Line.AssmID, Line.PartID}, dao::dbOpenSnapshot);
    // An absent line is reported by ID -1 and amount 0. The names and the position stay as the
    // caller passed them, and that position still takes part in the group check below.
    if (rs.Eof()) {
        Line.Amount = 0;
        Line.ID = -1;
    } else {
        if (Line.TableType != 7)
            Line.PozN = Text(rs, QStringLiteral("PozN"));
        Line.KN = Text(rs, QStringLiteral("SpcP.KodName"));
        Line.PN = Text(rs, QStringLiteral("SpcP.PartNumb"));
        switch (q) {
        case 2:
            Line.ID = LongOf(rs.Fields(QStringLiteral("Spc.ID")));
            Line.Amount = rs.Fields(QStringLiteral("Amount"));
            Line.Note = Text(rs, QStringLiteral("DescriptSpc"));
            // For this layout CodePN repeats the item's own part number; the other layouts take it
            // from PartMnf.
            Line.CodePN = Text(rs, QStringLiteral("SpcP.PartNumb"));
            break;
        case 3:
            Line.ID = LongOf(rs.Fields(QStringLiteral("ID")));
            Line.Amount = rs.Fields(QStringLiteral("Amount"));
            Line.Note = Text(rs, QStringLiteral("DescriptSpc"));
            Line.CodePN = Text(rs, QStringLiteral("PartMnf"));
            Line.MnfName = Text(rs, QStringLiteral("MnfName"));
            break;
        // This table has one row per designator, so the component's fields are read before the
        // loop runs the recordset to its end. The amount is the number of rows.
        case 4: {
            Line.CodePN = Text(rs, QStringLiteral("PartMnf"));
            Line.MnfName = Text(rs, QStringLiteral("MnfName"));
            QStringList list;
            for (; !rs.Eof(); rs.MoveNext()) {
                const QString refDes = Text(rs, QStringLiteral("RefDes"));
                list << refDes;
                // ID and Note belong to a single designator, so they are taken only from the row
                // that matches the RefDes asked for.
                if (refDes == Line.RefDes) {
                    Line.ID = LongOf(rs.Fields(QStringLiteral("ID")));
                    Line.Note = Text(rs, QStringLiteral("DescriptSpc"));
                }
            }
            Line.Amount = qint64(list.size());
            // Natural order compares the digits as numbers: R1, R2, R10, where plain text order
            // would put R10 before R2.
            mSort::QuickSortNatural(list, 0, int(list.size()) - 1);
            Line.RefDesList = list.join(QLatin1Char(','));
            break;
        }
        default: // 5, and the materials of a part
            Line.ID = LongOf(rs.Fields(QStringLiteral("ID")));
            Line.Amount = rs.Fields(QStringLiteral("Amount"));
            Line.Note = Text(rs, QStringLiteral("DescriptSpc"));
            Line.CodePN = Text(rs, QStringLiteral("PartMnf"));
            Line.MnfName = Text(rs, QStringLiteral("MnfName"));
            Line.MU = Text(rs, QStringLiteral("Spc.MU"));
            break;
        }
    }

    if (GroupBase.isEmpty() || Line.TableType == 7)
        return;
    // The base is bound and taken literally, so that its characters never act as wildcards.
    dao::Recordset poz = Db().OpenRecordset(
        SqlOf(Ses().sqlSpcPoz, q) + QStringLiteral(" WHERE SpcA.PartNumb Like ? AND Spc.PartID = ?"),
        {mMain::LikeLiteral(GroupBase) + QLatin1Char('*'), Line.PartID}, dao::dbOpenSnapshot);
    for (; !poz.Eof(); poz.MoveNext()) {
        // The Like pattern only tests the beginning, so base AB.1 also fetches AB.12-01; comparing
        // the split-off base drops such strangers.
        if (mMain::SplitPNAtDash(Text(poz, QStringLiteral("PartNumb"))) != GroupBase)
            continue;
        const QString p = Text(poz, QStringLiteral("PozN"));
        // A part must have one position throughout the group. The line's own position, or else the
        // first one found, is the measure: after "5", a row with "7" raises the error. Repeated
        // designator rows with the same position pass.
        if (!Line.PozN.isEmpty() && Line.PozN != p)
            RaiseAppError(kErrGroupPoz, GroupPozText(GroupBase, Line.CodePN), QStringLiteral("GetPartPoz"));
        Line.PozN = p;
    }
}

bool IsPozNUsed(const SpcRec& Spc, const QString& PozN, qint64 PartID)
{
    // The designator rows of one replacement-table row share its position: only another row's lines
    // take it away (every row is looked at, not the first one alone).
    QStringList statements;
    // One flat list serves all the statements, so values must be added in the order of their
    // question marks: two for types 2, 3 and 5, three for type 4, nine in all.
    QVariantList params;
    for (int type = 2; type <= 5; ++type) {
        statements << SqlOf(Ses().sqlSpcPoz, type) + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PozN = ?")
                          + (type == 4 ? QStringLiteral(" AND Spc.PartID <> ?") : QString());
        params << Spc.ID << PozN;
        if (type == 4)
            params << PartID;
    }
    return mMain::AnyRow(statements, params);
}

// Looks through the whole assembly whatever the part, since a designator may not be shared between
// components either.
bool IsRefDesUsed(const QString& RefDes, const SpcRec& Spc)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM SpcR WHERE AssmID = ? AND RefDes = ?"),
                                           {Spc.ID, RefDes}, dao::dbOpenSnapshot);
    return !rs.Eof();
}

bool IsSpcEmpty(qint64 ItemID, int Mode)
{
    // Asked only whether a line exists (of each table's index on AssmID): a line counts whatever item
    // it names.
    QStringList statements;
    // Mode 7 asks only about table 7; any other mode asks about tables 2 to 5, and a line in one
    // of them is enough to make the answer false.
    if (Mode == 7)
        statements << SqlOf(Ses().sqlSpcLine, 7) + QStringLiteral(" WHERE AssmID = ?");
    else
        for (int type = 2; type <= 5; ++type)
            statements << SqlOf(Ses().sqlSpcLine, type) + QStringLiteral(" WHERE AssmID = ?");
    // Each statement has one question mark, so the same ID is repeated once per statement: four
    // times for tables 2 to 5, once for table 7.
    return !mMain::AnyRow(statements, QVariantList(statements.size(), ItemID));
}

bool HasSubAssm(qint64 AssmID) { return mMain::HasSubAssmLine(AssmID); }

} // namespace mSpcEdit
