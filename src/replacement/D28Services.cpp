// Services of other subsystems as the replacement-table windows reach them, and the completion of
// the current-component record.

#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "import/mImport.h"
#include "platform/ui/Ui.h"
#include "startup/mMain_Lookups.h"
#include "whereused/mUse.h"

#include <functional>

using namespace d28_internal;

namespace {
std::function<void(cListView&)> s_listMenu;
std::function<void(int, qint64, bool)> s_findUse = [](int Kind, qint64 ID, bool PKIflag) { mUse::FindUse(Kind, ID, PKIflag); };
// The code choice of the external-code subsystem; tests may put a stand-in in its place.
std::function<QString(int, qint64, const QString&)> s_addExtID = [](int Type, qint64 RowID, const QString& Current) {
    return mImport::AddExtID(Type, RowID, Current);
};
} // namespace

namespace mD28 {

void SetListMenuHandler(std::function<void(cListView& LV)> Handler) { s_listMenu = std::move(Handler); }
void SetFindUseHandler(std::function<void(int Kind, qint64 ID, bool PKIflag)> Handler) { s_findUse = std::move(Handler); }
void SetAddExtIDHandler(std::function<QString(int Type, qint64 RowID, const QString& Current)> Handler)
{
    s_addExtID = std::move(Handler);
}

qint64 CompleteFCD(FCDRec& Rec)
{
    const int type = Rec.ComponentType;
    if (type < 3 || type > 7 || type == 6)
        return 0;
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
        Rec.CompID = Rec.D28ID;
        return Rec.ItemID;
    }
    if (Rec.ItemID == 0)
        return 0;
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

// The shared list menu; the main window installs it with mD28::SetListMenuHandler.
void ShowListMenu(cListView& LV)
{
    if (s_listMenu)
        s_listMenu(LV);
}

// The where-used search; tests may put a stand-in in its place with mD28::SetFindUseHandler.
void FindUse(int Kind, qint64 ID, bool PKIflag)
{
    if (s_findUse)
        s_findUse(Kind, ID, PKIflag);
}

// The external-code choice of one row (mImport::AddExtID unless replaced).
QString AddExtID(int Type, qint64 RowID, const QString& Current)
{
    return s_addExtID ? s_addExtID(Type, RowID, Current) : Current;
}

} // namespace d28_internal
