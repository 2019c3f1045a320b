// Services of other subsystems as the replacement-table windows reach them, and the completion of
// the current-component record.

#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "platform/ui/Ui.h"
#include "startup/mMain_Lookups.h"
#include "startup/Services.h"

#include <functional>

using namespace d28_internal;

namespace mD28 {

qint64 CompleteFCD(FCDRec& Rec)
{
    const int type = Rec.ComponentType;
    // Only types 3, 4, 5 and 7 have replacement tables. The test must come before the lookups
    // because the type is the index into sqlD28 and sqlItem; a negative one would turn into a huge
    // size_t.
    if (type < 3 || type > 7 || type == 6)
        return 0;
    // A known ItemID wins over D28ID, so the row is read only when the item is still unknown.
    if (Rec.ItemID == 0 && Rec.D28ID != 0) {
        dao::Recordset rs = Db().OpenRecordset(Ses().sqlD28[size_t(type)] + QStringLiteral(" WHERE D28.ID = ?"), {Rec.D28ID},
                                               dao::dbOpenSnapshot);
        if (rs.Eof())
            return 0;
        Rec.ItemID = LongOf(rs.Fields(QStringLiteral("PKIID")));
        Rec.PartMnf = Nz(rs.Fields(QStringLiteral("PartMnf")));
        Rec.MnfName = Nz(rs.Fields(QStringLiteral("MnfName")));
        Rec.PartNumb = Nz(rs.Fields(QStringLiteral("PartNumb")));
        Rec.KodName = Nz(rs.Fields(QStringLiteral("KodName")));
        Rec.clGroup = Nz(rs.Fields(QStringLiteral("clGroup")));
        if (type == 5 || type == 7)
            Rec.MU = Nz(rs.Fields(QStringLiteral("MU")));
        // On this path CompID takes the row's ID, while the item path below stores the item's ID
        // in it. Since ItemID is now filled, a second call with the same record goes down the item
        // path.
        Rec.CompID = Rec.D28ID;
        return Rec.ItemID;
    }
    if (Rec.ItemID == 0)
        return 0;
    // This query supplies item fields only; PartMnf, MnfName and MU keep whatever the record
    // already held.
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlItem[size_t(type)] + QStringLiteral(" WHERE Item.ID = ?"), {Rec.ItemID},
                                           dao::dbOpenSnapshot);
    if (rs.Eof())
        return 0;
    Rec.PartNumb = Nz(rs.Fields(QStringLiteral("PartNumb")));
    Rec.KodName = Nz(rs.Fields(QStringLiteral("KodName")));
    Rec.clGroup = Nz(rs.Fields(QStringLiteral("clGroup")));
    Rec.CompID = Rec.ItemID;
    return Rec.ItemID;
}

} // namespace mD28

namespace d28_internal {

// The shared list menu of the main window.
void ShowListMenu(cListView& LV)
{
    Svc().PopupListMenu(LV);
}

void FindUse(int Kind, qint64 ID, bool PKIflag) { Svc().FindUse(Kind, ID, PKIflag); }

QString AddExtID(int Type, qint64 RowID, const QString& Current) { return Svc().AddExtID(Type, RowID, Current); }

} // namespace d28_internal
