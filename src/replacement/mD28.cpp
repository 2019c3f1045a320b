// Replacement-table rows: find-or-add by key, the row of a pasted component, the manufacturer rows
// of a component, lookups by manufacturer and code, data-sheet links and the small helpers of the
// editing windows.

#include "replacement/D28CellEdit.h"
#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "controls/cListView.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>

using namespace d28_internal;

namespace {

// Yields the prepared query text of a component type. A type outside 0 to 7 gets an empty text
// instead of an index past the array.
const QString& RowSql(int type)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const QString empty;
    if (type < 0 || type > 7)
        return empty;
    return Ses().sqlD28[size_t(type)];
}

// The number of rows of a result, positioned on the first one.
int RowCount(dao::Recordset& rs)
{
    if (rs.Eof())
        return 0;
    // A DAO record count covers the rows visited so far, so the set is walked to its end before
    // counting. MoveFirst then puts it back on the first row, where the callers read their fields
    // or start their loop.
    rs.MoveLast();
    const int n = rs.RecordCount();
    rs.MoveFirst();
    return n;
}

// Lets types 3, 4, 5 and 7 through, the ones TableOfType has a table for, and throws for others,
// such as 6. Call it before a type is used as an array index or put into a query.
void RequireRowType(int type)
{
    if (mD28::TableOfType(type).isEmpty())
        throw osl::RuntimeError(9);
}

// Shows the error of a routine that reports its own failures, unless a write transaction is open:
// then it goes on to the caller.
void Report(const std::exception& e, const QString& title)
{
    // A bare throw passes on the exception being handled, so Report may be called from inside a
    // catch block and nowhere else.
    if (InTransaction())
        throw;
    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, title);
}

} // namespace

namespace mImport {

// Finds the row with the five key values of Rec or inserts it, and returns its number in Rec.ID.
// For a row that exists, the status, description, file and link in Rec are not written to the
// table.
bool D28RecAdd(D28Rec& Rec)
{
    // Tells the handler whether the transaction was started, as an error can also come before
    // BeginTrans, for example from a type without a table.
    bool begun = false;
    try {
        const QString table = mD28::TableOfType(Rec.Type);
        if (table.isEmpty())
            throw osl::RuntimeError(9);
        // The search and the insert share one transaction, so a failure in either is undone as a
        // whole.
        Ses().WS->BeginTrans();
        begun = true;
        const QString where = QStringLiteral(" WHERE PKIID = ? AND MnfID = ? AND PartMnf = ? AND SuppID = ? AND PartSupp = ?");
        const dao::Params key{Rec.PKIID, Rec.MnfID, Rec.PartMnf, Rec.SuppID, Rec.PartSupp};
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM ") + table + where, key);
        if (!rs.Eof()) {
            Rec.ID = LongOf(rs.Fields(0));
        } else {
            Db().Execute(QStringLiteral("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, "
                                        "FileSpec, ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(table),
                         {Rec.PKIID, Rec.MnfID, Rec.PartMnf, Rec.SuppID, Rec.PartSupp, Rec.StatID, Rec.Descript,
                          Rec.FileSpec, Rec.ExtIDlink});
            Rec.ID = Db().LastInsertID();
        }
        Ses().WS->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        // After a rollback the number may belong to a row that no longer exists, so the caller
        // gets 0 with the false result.
        Rec.ID = 0;
        // The transaction begun here has been rolled back by now. One that is still open belongs
        // to a caller, who gets the error in place of a message box.
        if (InTransaction())
            throw;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("D28RecAdd"));
        return false;
    }
}

// Joins the link codes of a component's rows with commas, in sorted order. Repeated codes stay:
// rows with B2, A1 and A1 give "A1,A1,B2". Type 7 has a table too, but gets an empty list here
// like the other types outside 3 to 5.
QString GetD28ExtIDList(int Type, qint64 PKIID)
{
    if (Type < 3 || Type > 5)
        return QString();
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ExtIDlink FROM %1 WHERE PKIID = ? ORDER BY ExtIDlink").arg(mD28::TableOfType(Type)),
        {PKIID}, dao::dbOpenSnapshot);
    QStringList codes;
    for (; !rs.Eof(); rs.MoveNext()) {
        // Rows that carry the system mark instead of a code add nothing to the list.
        const QString code = Nz(rs.Fields(0));
        if (code != kSys)
            codes << code;
    }
    return codes.join(QLatin1Char(','));
}

} // namespace mImport

namespace mD28 {

// Maps a type to its table. An empty name means that the type has none, and callers test for it.
// The name goes into the query text itself, where a bound parameter cannot stand, so it comes from
// these constants.
QString TableOfType(int Type)
{
    switch (Type) {
    case 3: return QStringLiteral("D28K");
    case 4: return QStringLiteral("D28R");
    case 5: return QStringLiteral("D28M");
    case 7: return QStringLiteral("D28C");
    default: return QString();
    }
}

// Returns the system row of a component: system manufacturer and supplier, with the component's
// own part number as the manufacturer's code. It searches first and inserts if nothing is found,
// so repeated calls give the same row.
qint64 AddDefaultRow(int Type, qint64 PKIID)
{
    const QString table = TableOfType(Type);
    if (table.isEmpty())
        throw osl::RuntimeError(9);
    const QString pn = mMain::GetPNByID(Type, PKIID);
    // The order of these values must match the question marks in the search text below.
    const dao::Params key{PKIID, Ses().SysMnfID, pn, Ses().SysSuppID, kSys};
    const QString find = QStringLiteral("SELECT ID FROM %1 WHERE PKIID = ? AND MnfID = ? AND PartMnf = ? AND SuppID = ? "
                                        "AND PartSupp = ?").arg(table);
    auto lookUp = [&]() -> qint64 {
        dao::Recordset rs = Db().OpenRecordset(find, key);
        return rs.Eof() ? 0 : LongOf(rs.Fields(0));
    };
    if (const qint64 found = lookUp())
        return found;
    try {
        Db().Execute(QStringLiteral("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, "
                                    "ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, '', '', '<>')").arg(table),
                     {PKIID, Ses().SysMnfID, pn, Ses().SysSuppID, kSys, Ses().SysStatID});
        return Db().LastInsertID();
    } catch (const osl::Error& e) {
        // Another client added the same row a moment ago: take that one.
        if (e.number() == dao::errDuplicateKey)
            if (const qint64 found = lookUp())
                return found;
        // Reached for any other error, and for a duplicate-key error when the second search finds
        // no row either.
        throw;
    }
}

// Picks the row that stands for a pasted component: its single row if that one is fit, the system
// manufacturer's row among several, or else a default row that is found or added. Comp receives
// the row's number, code and manufacturer name. On a reported error the result is 0.
qint64 D28GetIDforPaste(ComponentInfo& Comp)
{
    try {
        const int type = Comp.ComponentType;
        RequireRowType(type);
        dao::Recordset rs = Db().OpenRecordset(RowSql(type) + QStringLiteral(" WHERE D28.PKIID = ? AND D28.SuppID = ?"),
                                               {Comp.ID, Ses().SysSuppID}, dao::dbOpenSnapshot);
        qint64 chosen = 0;
        QString partMnf, mnfName;
        const int n = RowCount(rs);
        if (n == 1) {
            // A lone row is refused when its code is the system mark but its manufacturer is not
            // the system one. Then chosen stays 0 and the default row is used.
            if (Nz(rs.Fields(QStringLiteral("PartMnf"))) != kSys || LongOf(rs.Fields(QStringLiteral("MnfID"))) == Ses().SysMnfID)
                chosen = LongOf(rs.Fields(QStringLiteral("ID")));
        } else if (n > 1) {
            // With several rows, the system manufacturer's row is the one taken. A successful
            // search also leaves the set on that row, and the code and name are read from there
            // below.
            rs.FindFirst(QStringLiteral("MnfID"), Ses().SysMnfID);
            if (!rs.NoMatch())
                chosen = LongOf(rs.Fields(QStringLiteral("ID")));
        }
        if (chosen) {
            partMnf = Nz(rs.Fields(QStringLiteral("PartMnf")));
            mnfName = Nz(rs.Fields(QStringLiteral("MnfName")));
        } else {
            chosen = AddDefaultRow(type, Comp.ID);
            partMnf = mMain::GetPNByID(type, Comp.ID);
            mnfName = kSys;
        }
        // Comp is written after the queries have succeeded, so an error before this point leaves
        // it as the caller passed it.
        Comp.RecID = chosen;
        Comp.PartMnf = partMnf;
        Comp.MnfName = mnfName;
        return chosen;
    } catch (const std::exception& e) {
        Report(e, QStringLiteral("mD28:D28GetIDforPaste"));
        return 0;
    }
}

// Differs from D28GetIDforPaste in two ways: the query is not limited to the system supplier, and
// a single row is taken whatever its code or manufacturer. With several rows and none of the
// system manufacturer, it too falls back to the default row.
qint64 D28GetIDforPasteID(int Type, qint64 PKIID)
{
    try {
        RequireRowType(Type);
        dao::Recordset rs = Db().OpenRecordset(Ses().sqlD28Table[size_t(Type)] + QStringLiteral(" WHERE PKIID = ?"), {PKIID},
                                               dao::dbOpenSnapshot);
        const int n = RowCount(rs);
        if (n == 1)
            return LongOf(rs.Fields(QStringLiteral("ID")));
        if (n > 1) {
            rs.FindFirst(QStringLiteral("MnfID"), Ses().SysMnfID);
            if (!rs.NoMatch())
                return LongOf(rs.Fields(QStringLiteral("ID")));
        }
        return AddDefaultRow(Type, PKIID);
    } catch (const std::exception& e) {
        Report(e, QStringLiteral("mD28:D28GetIDforPasteID"));
        return 0;
    }
}

// A row counts as used when CheckRecordUsed returns a text for it. Types other than 3, 4 and 5 are
// reported as unused without a check.
bool IsRowUsed(qint64 RowID, int Type)
{
    switch (Type) {
    case 3:
    case 4:
    case 5:
        if (!mMain::CheckRecordUsed(RowID, Type, true).isEmpty())
            return true;
        // Material lines of parts (SpcC) point at the same material rows as those of assemblies.
        return Type == 5 && !mMain::CheckRecordUsed(RowID, 7, true).isEmpty();
    default:
        return false;
    }
}

// Follows the same checks as IsRowUsed but returns the text. For material the check under type 7
// runs only if the first one found nothing, so the text comes from one of them, not both.
QString RowUsedText(qint64 RowID, int Type)
{
    if (Type == 5 || Type == 3 || Type == 4) {
        QString text = mMain::CheckRecordUsed(RowID, Type, true);
        if (text.isEmpty() && Type == 5)
            text = mMain::CheckRecordUsed(RowID, 7, true);
        return text;
    }
    return QString();
}

// Fills Arr with a component's rows of the system supplier and returns their number. UsedCount
// works both ways: a value other than 0 asks for the use test, and the count of used rows comes
// back in it. With no rows, Arr is left as it was.
int FillPartMnfArr(Array2D<QString>& Arr, int Type, qint64 PKIID, const QString& PartNumb, int& UsedCount)
{
    try {
        RequireRowType(Type);
        const bool useTest = UsedCount != 0;
        QString where;
        QVariant value;
        // A component number takes precedence; the part number is used for the search when the
        // number is 0.
        if (PKIID != 0) {
            where = QStringLiteral(" WHERE D28.PKIID = ? AND D28.SuppID = ?");
            value = PKIID;
        } else {
            if (PartNumb.isEmpty())
                return 0;
            where = QStringLiteral(" WHERE PKI.PartNumb = ? AND D28.SuppID = ?");
            value = PartNumb;
        }
        dao::Recordset rs = Db().OpenRecordset(RowSql(Type) + where + QStringLiteral(" ORDER BY Mnf.MnfName, D28.PartMnf"),
                                               {value, Ses().SysSuppID}, dao::dbOpenSnapshot);
        const int n = RowCount(rs);
        if (n > 0) {
            // Rows count from 1. Columns 0 to 4 hold the row number, manufacturer, code,
            // description and the "+" mark of a used row.
            Arr.ReDim(1, n, 0, 4);
            for (int i = 1; i <= n && !rs.Eof(); ++i, rs.MoveNext()) {
                const qint64 id = LongOf(rs.Fields(QStringLiteral("ID")));
                Arr(i, 0) = QString::number(id);
                Arr(i, 1) = Nz(rs.Fields(QStringLiteral("MnfName")));
                Arr(i, 2) = Nz(rs.Fields(QStringLiteral("PartMnf")));
                Arr(i, 3) = Nz(rs.Fields(QStringLiteral("D28.Descript")));
                if (useTest && IsRowUsed(id, Type)) {
                    ++UsedCount;
                    Arr(i, 4) = QStringLiteral("+");
                }
            }
        }
        // Takes off the starting value that asked for the test. A caller passing 1 with three used
        // rows sees it rise to 4 and gets 3 back.
        if (UsedCount != 0)
            --UsedCount;
        return n;
    } catch (const std::exception& e) {
        Report(e, QStringLiteral("mD28:FillPartMnfArr"));
        return 0;
    }
}

namespace {

// The component and row of the current record of a type's replacement-table query.
void ReadCompInfo(dao::Recordset& rs, int type, ComponentInfo& Comp)
{
    // Leaves MnfID and PartMnf alone: D28CompInfo has them from its caller, and D28MnfRows sets
    // them itself before the call.
    Comp.RecID = LongOf(rs.Fields(QStringLiteral("ID")));
    Comp.ComponentType = type;
    Comp.PartNumb = Nz(rs.Fields(QStringLiteral("PartNumb")));
    Comp.KodName = Nz(rs.Fields(QStringLiteral("KodName")));
    Comp.ID = LongOf(rs.Fields(QStringLiteral("PKIID")));
    Comp.Group = Nz(rs.Fields(QStringLiteral("clGroup")));
    Comp.ClassID = LongOf(rs.Fields(QStringLiteral("ClassID")));
    Comp.Class = Nz(rs.Fields(QStringLiteral("clName")));
    Comp.Descript = Nz(rs.Fields(QStringLiteral("PKI.Descript")));
    // Types 3 and 4 take the format from column K1, the others from MU.
    Comp.Format = Nz(rs.Fields(type <= 4 ? QStringLiteral("K1") : QStringLiteral("MU")));
}

} // namespace

// Finds the component behind a manufacturer number and code, both given in Comp. The fields to be
// filled are cleared first, so a failed search leaves no values of an earlier component, and RecID
// other than 0 serves as the sign of success.
bool D28CompInfo(ComponentInfo& Comp)
{
    try {
        Comp.RecID = 0;
        Comp.ID = 0;
        Comp.ClassID = 0;
        Comp.PartNumb.clear();
        Comp.KodName.clear();
        Comp.Group.clear();
        Comp.Class.clear();
        Comp.Format.clear();
        Comp.Descript.clear();
        // A type of 3 or more is searched alone. A lower one, such as 0, means unknown: types 3, 4
        // and 5 are tried in that order and the first match wins. ComponentType is then set to the
        // type that matched.
        const QList<int> types = Comp.ComponentType >= 3 ? QList<int>{Comp.ComponentType} : QList<int>{3, 4, 5};
        for (int type : types) {
            RequireRowType(type);
            dao::Recordset rs = Db().OpenRecordset(
                RowSql(type) + QStringLiteral(" WHERE D28.MnfID = ? AND D28.PartMnf = ? AND D28.SuppID = ?"),
                {Comp.MnfID, Comp.PartMnf, Ses().SysSuppID}, dao::dbOpenSnapshot);
            if (rs.Eof())
                continue;
            ReadCompInfo(rs, type, Comp);
            break;
        }
        return Comp.RecID != 0;
    } catch (const std::exception& e) {
        Report(e, QStringLiteral("mD28:D28CompInfo"));
        return false;
    }
}

// Lists the components that have a row of this manufacturer under the system supplier, in order of
// row number. It has no handler of its own, so errors reach the caller.
std::vector<ComponentInfo> D28MnfRows(int Type, qint64 MnfID)
{
    RequireRowType(Type);
    std::vector<ComponentInfo> rows;
    dao::Recordset rs = Db().OpenRecordset(RowSql(Type) + QStringLiteral(" WHERE D28.MnfID = ? AND D28.SuppID = ? ORDER BY D28.ID"),
                                           {MnfID, Ses().SysSuppID}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        ComponentInfo c;
        c.MnfID = MnfID;
        c.PartMnf = Nz(rs.Fields(QStringLiteral("PartMnf")));
        ReadCompInfo(rs, Type, c);
        rows.push_back(std::move(c));
    }
    return rows;
}

void EditD28DataSheetLink(int Mode, cListView& LV)
{
    try {
        // In this list the current specification number holds the component type.
        const int type = int(LV.CurrSpcID());
        const QString table = TableOfType(type);
        if (table.isEmpty())
            return;
        QList<qint64> ids;
        QList<int> rows;
        for (int i = 0; i < LV.count(); ++i) {
            if (!LV.ItemSelected(i))
                continue;
            // Selected lines without a saved row still go into rows, while ids takes the saved
            // ones alone.
            rows << i;
            const qint64 id = IdOf(LV.ItemCaption(i));
            if (id != 0)
                ids << id;
        }
        // Every selected saved row must still be in the database as the list shows it: before the
        // file is chosen, and again with the write.
        const auto asShown = [&] {
            for (int i : rows) {
                const qint64 id = IdOf(LV.ItemCaption(i));
                // The row is searched by the texts on show. A changed or deleted row gives 0 or
                // another number, which differs from the listed one and makes the check fail.
                if (id != 0 && FindD28RowID(type, LV.CurrSpcPN(), LV.ItemText(1, i), LV.ItemText(2, i), kSys,
                                            LV.ItemText(7, i)) != id)
                    return false;
            }
            return true;
        };
        LinkDataSheet(Mode, LV, 4, table, rows, ids, asShown);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("D28:EditD28DataSheetLink"));
    }
}

// Searches by the displayed names rather than by numbers and returns 0 if no row matches. The
// comparison in EditD28DataSheetLink relies on that 0.
qint64 FindD28RowID(int Type, const QString& PartNumb, const QString& MnfName, const QString& PartMnf,
                    const QString& SuppName, const QString& PartSupp)
{
    RequireRowType(Type);
    dao::Recordset rs = Db().OpenRecordset(
        RowSql(Type) + QStringLiteral(" WHERE PKI.PartNumb = ? AND Mnf.MnfName = ? AND D28.PartMnf = ? AND "
                                      "Suppliers.SuppName = ? AND D28.PartSupp = ?"),
        {PartNumb, MnfName, PartMnf, SuppName, PartSupp}, dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : LongOf(rs.Fields(QStringLiteral("ID")));
}

qint64 GetStatusID(const QString& StName)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM Status WHERE StName = ?"), {StName},
                                           dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : LongOf(rs.Fields(0));
}

// Fills the list with the manufacturer codes of a class or group, after a leading "*". The result
// counts the codes without the "*", and is -1 if there are none: three codes give four entries and
// the result 3.
int FillComboPartMnf(int Type, QComboBox* Combo, const QString& clGroup, const QString& clName)
{
    RequireRowType(Type);
    if (!Combo)
        throw osl::RuntimeError(91);
    // Indexed by type. The empty slots are never reached, because RequireRowType has already
    // thrown for them.
    static const char* const items[8] = {"", "", "", "PKIK", "PKIR", "Material", "", "DSIM"};
    static const char* const classes[8] = {"", "", "", "ClassPKIK", "ClassPKIR", "ClassMaterial", "", "ClassDSIM"};
    QString sql = QStringLiteral("SELECT DISTINCT D28.PartMnf FROM (%1 AS Cls INNER JOIN %2 AS PKI ON Cls.ID = PKI.ClassID) "
                                 "INNER JOIN %3 AS D28 ON PKI.ID = D28.PKIID")
                      .arg(QLatin1String(classes[Type]), QLatin1String(items[Type]), TableOfType(Type));
    dao::Params params;
    auto isFilter = [](const QString& s) { return !s.isEmpty() && s != QLatin1String("*"); };
    // The class name is the narrower filter and wins over the group. An empty text or "*" does not
    // filter, and with neither set the codes of the whole type are listed.
    if (isFilter(clName)) {
        sql += QStringLiteral(" WHERE Cls.clName = ?");
        params << clName;
    } else if (isFilter(clGroup)) {
        sql += QStringLiteral(" WHERE Cls.clGroup = ?");
        params << clGroup;
    }
    sql += QStringLiteral(" ORDER BY D28.PartMnf");
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
    Combo->clear();
    Combo->addItem(QStringLiteral("*"));
    const QFontMetrics fm(Combo->font());
    int widest = 0, n = 0;
    for (; !rs.Eof(); rs.MoveNext(), ++n) {
        const QString code = Nz(rs.Fields(0));
        Combo->addItem(code);
        widest = qMax(widest, fm.horizontalAdvance(code));
    }
    // The drop-down list is sized from the widest code, so long codes can be read even when the
    // box itself is narrow.
    const int width = mAPI::DropDownWidth(Combo->width(), widest);
    Combo->view()->setMinimumWidth(width);
    Combo->setProperty("oslDroppedWidth", width);
    return n > 0 ? n : -1;
}

// Counts the rows of a manufacturer's code that have a real supplier. The supplier named '<>' is
// left out.
qint64 CountSuppRows(const QString& PartNumb, const QString& MnfName, const QString& PartMnf, int Type)
{
    RequireRowType(Type);
    dao::Recordset rs = Db().OpenRecordset(
        RowSql(Type) + QStringLiteral(" WHERE PKI.PartNumb = ? AND Mnf.MnfName = ? AND D28.PartMnf = ? AND "
                                      "Suppliers.SuppName <> '<>'"),
        {PartNumb, MnfName, PartMnf}, dao::dbOpenSnapshot);
    return RowCount(rs);
}

} // namespace mD28
