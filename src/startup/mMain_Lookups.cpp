/*
 * Answers single questions about items, classes and specification lines with short queries on the
 * open database. A component type number is first turned into a table name or a prepared query of
 * the session, and a type that has none raises error 3131. Yes-or-no questions go through Exists;
 * searches by base part number read all items with that prefix and then compare the part before
 * the dash. IDs and texts are bound as parameters, while table names and class lists are put into
 * the statement. An ID of 0 means that nothing was found.
 */
#include "startup/mMain_Lookups.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QStringList>

#include <algorithm>

namespace mMain {

namespace {

// Marked noreturn so that the switches below may end in this call without returning a value.
[[noreturn]] void NoTableForType()
{
    throw osl::RuntimeError(3131);
}

// Whether the statement (limited to one row) finds anything.
bool Exists(const QString& sql, const QVariantList& params)
{
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
    const bool found = !rs.Eof();
    rs.Close();
    return found;
}

// Table and column go into the statement as text, so pass only names fixed in the program; the ID
// is bound.
bool HasLine(const QString& table, const QString& column, qint64 id)
{
    return Exists(QStringLiteral("SELECT TOP 1 ID FROM %1 WHERE %2 = ?").arg(table, column), {id});
}

// The first value of the first row as a number; 0 without a row or for Null.
qint64 FirstNumber(const QString& sql, const QVariantList& params)
{
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
    qint64 v = 0;
    if (!rs.Eof())
        v = rs.Fields(0).toLongLong();
    rs.Close();
    return v;
}

// Own items of the class group whose part number begins with Base (a literal prefix, not a
// pattern), in the item query's order or by part number descending.
dao::Recordset ItemsUnderBase(const QString& Base, const QString& ClassGroup)
{
    if (Ses().sqlItem[2].isEmpty())
        NoTableForType();
    // The class list is built and its recordset closed before this query opens. It goes in as text
    // because one parameter cannot stand for a list, and it holds only numbers that GetClassIDList
    // formatted. The caller closes the returned recordset.
    return Db().OpenRecordset(Ses().sqlItem[2] + QStringLiteral(" WHERE ") + PrefixCondition(QStringLiteral("Item.PartNumb")) +
                                  QStringLiteral(" AND Item.ClassID IN ") + GetClassIDList(2, ClassGroup),
                              PrefixParams(Base), dao::dbOpenSnapshot);
}

} // namespace

// Joins several searches into one round trip. "SELECT ID FROM SpcK WHERE PartID = ?" becomes
// "EXISTS (SELECT 1 FROM SpcK WHERE PartID = ?)", and the parts are linked with OR. Params must
// hold the values of all statements in their order, and Statements must not be empty, or nothing
// would follow WHERE.
bool AnyRow(const QStringList& Statements, const QVariantList& Params)
{
    QStringList exists;
    for (const QString& sql : Statements) {
        // Everything before the first " FROM " is dropped, so the column list may hold neither a
        // parameter nor a subquery.
        const qsizetype from = sql.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
        if (from < 0)
            throw osl::RuntimeError(dao::errSyntax);
        exists << QStringLiteral("EXISTS (SELECT 1") + sql.mid(from) + QLatin1Char(')');
    }
    return Exists(QStringLiteral("SELECT 1 WHERE ") + exists.join(QStringLiteral(" OR ")), Params);
}

// Types 0, 1 and 2 share one table, so an ID from it does not tell which of them was meant. Type 6
// has no table and raises the error.
QString ItemTableOfType(int ComponentType)
{
    switch (ComponentType) {
    case 0:
    case 1:
    case 2: return QStringLiteral("DSI");
    case 3: return QStringLiteral("PKIK");
    case 4: return QStringLiteral("PKIR");
    case 5: return QStringLiteral("Material");
    case 7: return QStringLiteral("DSIM");
    default: NoTableForType();
    }
}

QString SpcTableOfType(int ComponentType)
{
    switch (ComponentType) {
    case 0:
    case 1:
    case 2: return QStringLiteral("SpecDSI");
    case 3: return QStringLiteral("SpcK");
    case 4: return QStringLiteral("SpcR");
    case 5: return QStringLiteral("SpcM");
    case 7: return QStringLiteral("SpcC");
    default: NoTableForType();
    }
}

// Only types 3, 4, 5 and 7 have such a table; 0 to 2 raise the error, unlike in the two functions
// above.
QString D28TableOfType(int ComponentType)
{
    switch (ComponentType) {
    case 3: return QStringLiteral("D28K");
    case 4: return QStringLiteral("D28R");
    case 5: return QStringLiteral("D28M");
    case 7: return QStringLiteral("D28C");
    default: NoTableForType();
    }
}

// Returns the ID when the class exists, else 0 with Group and Name left as the caller set them.
qint64 GetClassByID(int ComponentType, qint64 ClassID, QString& Group, QString& Name)
{
    // ClassTableOfType reports an unknown type by an empty name; it is turned into the error
    // before it can reach the statement.
    const QString table = ClassTableOfType(ComponentType);
    if (table.isEmpty())
        NoTableForType();
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID, clGroup, clName FROM ") + table +
                                               QStringLiteral(" WHERE ID = ?"),
                                           {ClassID}, dao::dbOpenSnapshot);
    qint64 id = 0;
    if (!rs.Eof()) {
        id = rs.Fields(0).toLongLong();
        Group = NzStr(rs.Fields(1));
        Name = NzStr(rs.Fields(2));
    }
    rs.Close();
    return id;
}

// An empty result means either no such item or an item without a name; the two cannot be told
// apart here.
QString GetKNByPN(int ComponentType, const QString& PartNumb)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT KodName FROM ") + ItemTableOfType(ComponentType) +
                                               QStringLiteral(" WHERE PartNumb = ?"),
                                           {PartNumb}, dao::dbOpenSnapshot);
    QString kn;
    if (!rs.Eof())
        kn = NzStr(rs.Fields(0));
    rs.Close();
    return kn;
}

QString GetPNByID(int ComponentType, qint64 ID, QString* Name)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT PartNumb, KodName FROM ") +
                                               ItemTableOfType(ComponentType) + QStringLiteral(" WHERE ID = ?"),
                                           {ID}, dao::dbOpenSnapshot);
    QString pn;
    if (!rs.Eof()) {
        pn = NzStr(rs.Fields(0));
        // Name is written only when the row exists, so a caller that reads it afterwards should
        // clear it first.
        if (Name)
            *Name = NzStr(rs.Fields(1));
    }
    rs.Close();
    return pn;
}

// Returns the text that says where the record is used, or an empty text when no line refers to it.
// For types 3, 4, 5 and 7 SpcLines chooses which of two tables is searched, so one call covers one
// of them and a full check takes two. Types 0 to 2 ignore SpcLines.
QString CheckRecordUsed(qint64 ID, int ComponentType, bool SpcLines)
{
    switch (ComponentType) {
    case 0:
    case 1:
    case 2:
        // An assembly can be tied in two ways: through AssmID as the owner of lines, and through
        // PartID as a part of another assembly. Its own lines are looked at first, so their
        // message wins when both hold.
        if (ComponentType == 1) {
            // The assembly's own specification: a line of it in any table of an assembly.
            for (const char* t : {"SpecDSI", "SpcK", "SpcR", "SpcM"})
                if (HasLine(QString::fromLatin1(t), QStringLiteral("AssmID"), ID))
                    return kSpcHasLines;
        }
        return HasLine(QStringLiteral("SpecDSI"), QStringLiteral("PartID"), ID) ? kUsedInSpc : QString();
    case 3:
    case 4:
    case 5:
    case 7:
        if (SpcLines)
            return HasLine(SpcTableOfType(ComponentType), QStringLiteral("PartID"), ID) ? kUsedInSpc : QString();
        return HasLine(D28TableOfType(ComponentType), QStringLiteral("PKIID"), ID) ? kUsedInD28 : QString();
    default:
        NoTableForType();
    }
}

bool FindPartInSpc(qint64 ID, int ComponentType, QList<int>& Types)
{
    if (ComponentType < 0 || ComponentType > 5)
        NoTableForType();
    // Element 0 is a placeholder and the types found start at 1, so a size of 1 means no hit. A
    // type 5 item with lines in both SpcM and SpcC gives 0, 5, 7.
    QList<int> found{0};
    if (HasLine(SpcTableOfType(ComponentType), QStringLiteral("PartID"), ID))
        found << (ComponentType <= 2 ? 2 : ComponentType);
    if (ComponentType == 5 && HasLine(QStringLiteral("SpcC"), QStringLiteral("PartID"), ID))
        found << 7;
    if (found.size() == 1)
        return false;
    // Types is replaced only on success; on false it keeps what the caller had.
    Types = found;
    return true;
}

// Searches the table of the given type only: a position taken by a line of another type in the
// same assembly is not seen. Type 0 gives false without a query.
bool IsPozNUsed(int ComponentType, qint64 AssmID, const QString& PozN)
{
    if (ComponentType == 0)
        return false;
    return Exists(QStringLiteral("SELECT TOP 1 ID FROM %1 WHERE AssmID = ? AND PozN = ?").arg(SpcTableOfType(ComponentType)),
                  {AssmID, PozN});
}

bool IsPKIInSpc(qint64 ComponentID, int ComponentType)
{
    // The range test must stand first, since it guards the index into sqlSpcPKI.
    if (ComponentType < 0 || ComponentType > 7 || Ses().sqlSpcPKI[ComponentType].isEmpty())
        NoTableForType();
    return Exists(Ses().sqlSpcPKI[ComponentType] + QStringLiteral(" WHERE SpcPD.PKIID = ?"), {ComponentID});
}

bool IsProduct(qint64 DSIID)
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT FirstUseDSI.PartNumbF FROM DSI INNER JOIN FirstUseDSI ON DSI.PartNumb = FirstUseDSI.PartNumbD "
                       "WHERE DSI.ID = ?"),
        {DSIID}, dao::dbOpenSnapshot);
    bool product = false;
    // A "-" in PartNumbF marks the item as a product. An item without a row in FirstUseDSI drops
    // out of the inner join and gives false.
    if (!rs.Eof())
        product = NzStr(rs.Fields(0)) == QLatin1String("-");
    rs.Close();
    return product;
}

// Returns the highest index of IDs, not the count: for ABC-01 with ABC, ABC-01, ABC-02 and ABCD in
// the group, IDs gets three entries and the result is 2. The result 0 has two meanings: one
// variant, or, when IDs[0] is 0, an item that does not exist or has no part number. With -1
// nothing of this base is in the class group and IDs holds no usable entry.
int GetPNVariants(qint64 DSIID, QList<qint64>& IDs, const QString& ClassGroup)
{
    const QString pn = GetPNByID(2, DSIID);
    if (pn.isEmpty()) {
        IDs = QList<qint64>{0};
        return 0;
    }
    const QString base = SplitPNAtDash(pn);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID, PartNumb FROM DSI WHERE ") + PrefixCondition(QStringLiteral("PartNumb")) +
            QStringLiteral(" AND ClassID IN ") + GetClassIDList(2, ClassGroup) + QStringLiteral(" ORDER BY PartNumb DESC"),
        PrefixParams(base), dao::dbOpenSnapshot);
    if (rs.Eof()) {
        rs.Close();
        IDs = QList<qint64>{0};
        return -1;
    }
    // RecordCount is complete only after the last row has been reached, and the backward walk
    // starts from there.
    rs.MoveLast();
    const int rows = rs.RecordCount();
    IDs = QList<qint64>(rows, 0);
    int kept = 0;
    // From the last row back: ascending part numbers.
    for (; !rs.Bof(); rs.MovePrevious()) {
        // The prefix also finds longer numbers such as ABCD, so the base is compared exactly. The
        // list was sized for all rows and is cut to the kept ones below.
        if (SplitPNAtDash(NzStr(rs.Fields(1))) == base)
            IDs[kept++] = rs.Fields(0).toLongLong();
    }
    rs.Close();
    if (kept == 0)
        return -1;
    IDs.resize(kept);
    return kept - 1;
}

qint64 GetClassIDByPN(const QString& PN, const QString& ClassGroup)
{
    // An empty prefix would match every item of the group.
    if (PN.isEmpty())
        return 0;
    // The number itself need not exist: for a new ABC-03 the class of a stored ABC or ABC-01 is
    // returned.
    const QString base = SplitPNAtDash(PN);
    dao::Recordset rs = ItemsUnderBase(base, ClassGroup);
    qint64 id = 0;
    // Only an item of exactly this base counts (ABCD-01 is no execution of ABC).
    for (; !rs.Eof(); rs.MoveNext()) {
        if (SplitPNAtDash(NzStr(rs.Fields(QStringLiteral("PartNumb")))) == base) {
            id = rs.Fields(QStringLiteral("ClassID")).toLongLong();
            break;
        }
    }
    rs.Close();
    return id;
}

// BasePN must be given without a dash. The comparison is with the text before the dash, so a
// number such as ABC-01 would equal no base and be called new. An empty number is not new.
bool IsNewBasePN(const QString& BasePN, const QString& ClassGroup)
{
    if (BasePN.isEmpty())
        return false;
    dao::Recordset rs = ItemsUnderBase(BasePN, ClassGroup);
    bool isNew = true;
    for (; !rs.Eof(); rs.MoveNext()) {
        if (SplitPNAtDash(NzStr(rs.Fields(QStringLiteral("PartNumb")))) == BasePN) {
            isNew = false;
            break;
        }
    }
    rs.Close();
    return isNew;
}

QString GetClassIDList(int ComponentType, const QString& ClassGroup)
{
    Q_UNUSED(ComponentType); // every caller asks for own items
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM ClassDSI WHERE clGroup = ?"),
                                           {ClassGroup}, dao::dbOpenSnapshot);
    QStringList ids;
    for (; !rs.Eof(); rs.MoveNext())
        ids << QString::number(rs.Fields(0).toLongLong());
    rs.Close();
    // "IN ()" would be a syntax error, so a group without classes gives a list with only 0, the
    // value that stands for no class in these lookups.
    if (ids.isEmpty())
        return QStringLiteral("(0)");
    return QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

qint64 GetKitPartID(qint64 AssmID, QString* PartNumb)
{
    if (Ses().sqlSpc[2].isEmpty())
        NoTableForType();
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[2] + QStringLiteral(" WHERE Spc.AssmID = ? AND ClsP.clName = ?"),
                                           {AssmID, QStringLiteral("_Kit")}, dao::dbOpenSnapshot);
    qint64 id = 0;
    if (!rs.Eof()) {
        // Fields are asked for by alias and name, so Ses().sqlSpc[2] has to keep the aliases Spc,
        // SpcP and ClsP.
        id = rs.Fields(QStringLiteral("Spc.PartID")).toLongLong();
        if (PartNumb)
            *PartNumb = NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb")));
    }
    rs.Close();
    return id;
}

// Gives 1 for the group "Сборка", 2 for "Деталь", 0 for any other and -1 when the item does not
// exist. The left join keeps an item whose class is not found, which therefore gives 0 and not -1.
// IconOffset is written only for "Деталь", so the caller sets its starting value.
int GetDSIKind(qint64 DSIID, int* IconOffset)
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT DSI.ID, ClassDSI.clGroup FROM DSI LEFT JOIN ClassDSI ON DSI.ClassID = ClassDSI.ID "
                       "WHERE DSI.ID = ?"),
        {DSIID}, dao::dbOpenSnapshot);
    if (rs.Eof()) {
        rs.Close();
        return -1;
    }
    const QString group = NzStr(rs.Fields(1));
    rs.Close();
    if (group == QStringLiteral("Сборка"))
        return 1;
    if (group == QStringLiteral("Деталь")) {
        if (IconOffset)
            *IconOffset = 5;
        return 2;
    }
    return 0;
}

// This and the next function read the same link table in opposite directions; 0 means that there
// is no link.
qint64 GetPKIIDByDSIID(qint64 DSIID)
{
    return FirstNumber(QStringLiteral("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {DSIID});
}

qint64 GetDSIIDByPKIID(qint64 PKIID)
{
    return FirstNumber(QStringLiteral("SELECT DSIID FROM DSIPKI WHERE PKIID = ?"), {PKIID});
}

// Reads the rows of the given items in ascending ID order and discards the result. With the list
// sorted first, the chunks ascend too, so two callers with overlapping lists reach the shared rows
// in the same order. IDs is taken by value, so the caller's list keeps its order; an empty list
// runs no query.
void HoldAssmsInKeyOrder(std::vector<qint64> IDs)
{
    std::sort(IDs.begin(), IDs.end());
    // Bounds the number of parameters in one statement: 450 IDs make three queries of 200, 200 and
    // 50.
    constexpr size_t kChunk = 200;
    for (size_t from = 0; from < IDs.size(); from += kChunk) {
        const size_t n = std::min(kChunk, IDs.size() - from);
        QStringList marks;
        dao::Params params;
        for (size_t i = 0; i < n; ++i) {
            marks << QStringLiteral("?");
            params << IDs[from + i];
        }
        Db().OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE ID IN (%1) ORDER BY ID").arg(marks.join(QStringLiteral(", "))),
                           params)
            .Close();
    }
}

} // namespace mMain
