/*
 * Gathers the sub-assemblies, parts and material lines of an assembly into growing report lists,
 * and supplies the rounding and text helpers those reports use. The collectors append to a list
 * shared by the caller, with Count as the last filled row, so successive calls with the same List
 * and Count accumulate. The recursive walk carries the product of the quantities down the tree in
 * Mult. Its short overload reads the session's shared link recordset, which has to be open before
 * the call and is released by CloseAssmLinks.
 */
#include "technology/mTechnolog.h"

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"
#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"

#include <cmath>
#include <limits>

namespace mTechnolog {

QString FormatAssmTitle(const ComponentInfo& Info)
{
    return Info.PartNumb + QLatin1Char(' ') + FormatKodName(Info.KodName);
}

ReportList NewReportList() { return ReportList(0, 1000, 0, kReportCols - 1); }

// Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range is checked before the
// cast, because converting an out-of-range double to int is undefined.
int RoundToInt(double Value)
{
    const double r = std::nearbyint(Value);
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
        throw osl::RuntimeError(6);
    return static_cast<int>(r);
}

QString CodeText(const QVariant& Link)
{
    const QString s = mMain::NzStr(Link);
    return s == QLatin1String("<>") ? QString() : s;
}

QString LocaleNumberText(double Value)
{
    // QString::number writes a point whatever the locale, so the separator is swapped afterwards.
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads 0.3.
    QString s = QString::number(Value, 'g', 15);
    if (Ses().DecSep > 0 && Ses().DecSep != '.')
        s.replace(QLatin1Char('.'), QChar(Ses().DecSep));
    return s;
}

bool ReadLocaleNumber(const QString& Text, double& Value)
{
    // The one reading of typed numbers: one separator, a point or a comma; no NaN or infinity.
    // A leading minus stays allowed here: the density table has always taken one.
    const QString t = Text.trimmed();
    // The sign is taken off before parsing and put back after it: "-2,5" is parsed as "2,5" and
    // returned as -2.5.
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (!mMain::ReadTypedNumber(negative ? t.mid(1) : t, Value))
        return false;
    if (negative)
        Value = -Value;
    return true;
}

void CloseAssmLinks()
{
    if (Ses().rsAssmLinks.IsOpen())
        Ses().rsAssmLinks.Close();
    Ses().rsAssmLinks = dao::Recordset();
}

namespace {

void NextRow(ReportList& List, int& Count)
{
    // Growth comes before the increment, so the row Count points to on return exists: with rows
    // 0..1000 and Count 1000, the list is enlarged before row 1001 is used.
    if (Count + 1 > List.UBound(1))
        mMain::GrowRowsVar(List, 1000);
    ++Count;
}

// Parts selects the class group: true for parts, false for assemblies. An item already in the list
// has its quantity increased instead of getting a second row, and keeps the texts of its first
// line.
void AddItems(qint64 AssmID, ReportList& List, int Mult, int& Count, bool Parts)
{
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpc[2] + QStringLiteral(" WHERE AssmID=") + QString::number(AssmID)
        + (Parts ? QStringLiteral(" AND ClsP.clGroup = 'Деталь'") : QStringLiteral(" AND ClsP.clGroup = 'Сборка'")),
        {}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        const qint64 partID = rs.Fields(QStringLiteral("PartID")).toLongLong();
        // Each line is rounded before it is merged: Amount 2.5 with Mult 3 gives 7.5, counted as
        // 8.
        const int qty = RoundToInt(rs.Fields(QStringLiteral("Amount")).toDouble() * Mult);
        int found = -1;
        // The search starts at row 0, so a caller's item there can match too; a null ID is
        // skipped.
        for (int r = 0; r <= Count && r <= List.UBound(1); ++r) {
            if (!List(r, 0).isNull() && List(r, 0).toLongLong() == partID) {
                found = r;
                break;
            }
        }
        if (found < 0) {
            NextRow(List, Count);
            List(Count, 0) = partID;
            List(Count, 1) = CodeText(rs.Fields(QStringLiteral("SpcP.ExtIDlink")));
            List(Count, 2) = rs.Fields(QStringLiteral("SpcP.PartNumb"));
            List(Count, 3) = rs.Fields(QStringLiteral("SpcP.KodName"));
            List(Count, 4) = qty;
            if (Parts)
                List(Count, 5) = rs.Fields(QStringLiteral("DescriptSpc"));
        } else {
            QVariant& cell = List(found, 4);
            cell = cell.isNull() ? qty : RoundToInt(cell.toDouble() + qty);
        }
    }
    rs.Close();
}

} // namespace

void AddSubAssemblies(qint64 AssmID, ReportList& List, int Mult, int& Count) { AddItems(AssmID, List, Mult, Count, false); }

void GetAssmParts(qint64 AssmID, ReportList& List, int Mult, int& Count) { AddItems(AssmID, List, Mult, Count, true); }

// Lines are appended without merging. Amount in column 7 stays per single assembly and Mult stands
// apart in column 4, so a total needs their product.
void GetAssmMaterials(qint64 AssmID, ReportList& List, int Mult, int& Count)
{
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[5] + QStringLiteral(" WHERE AssmID=") + QString::number(AssmID), {},
                                            dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        NextRow(List, Count);
        List(Count, 0) = rs.Fields(QStringLiteral("AssmID"));
        List(Count, 1) = CodeText(rs.Fields(QStringLiteral("SpcA.ExtIDlink")));
        List(Count, 2) = rs.Fields(QStringLiteral("SpcA.PartNumb"));
        List(Count, 3) = rs.Fields(QStringLiteral("SpcA.KodName"));
        List(Count, 4) = Mult;
        List(Count, 5) = rs.Fields(QStringLiteral("SpcP.PartNumb"));
        List(Count, 6) = CodeText(rs.Fields(QStringLiteral("SpcPD.ExtIDlink")));
        List(Count, 7) = rs.Fields(QStringLiteral("Amount"));
        List(Count, 8) = rs.Fields(QStringLiteral("PartID"));
        List(Count, 9) = rs.Fields(QStringLiteral("SpcP.MU"));
        List(Count, 10) = rs.Fields(QStringLiteral("DescriptSpc"));
        List(Count, 11) = rs.Fields(QStringLiteral("ClsP.clName"));
        List(Count, 12) = rs.Fields(QStringLiteral("Spc.MU"));
    }
    rs.Close();
}

void WalkNormAssemblies(dao::Recordset& Links, qint64 AssmID, ReportList& List, int& Mult, int& Count)
{
    // Direct children are listed before descending. Since List and Count are shared by the whole
    // recursion, an assembly reached through several branches ends up in one row with the summed
    // quantity.
    AddSubAssemblies(AssmID, List, Mult, Count);
    const int saved = Mult;
    Links.FindFirst(QStringLiteral("AssmID"), AssmID);
    while (!Links.NoMatch()) {
        // With Mult 2 and a link Amount of 3, the child is walked with 6; Mult then returns to 2
        // for the next sibling.
        Mult = RoundToInt(Links.Fields(QStringLiteral("Amount")).toDouble() * saved);
        // The recursive call moves the same cursor. Without restoring the bookmark, FindNext would
        // continue from wherever the child's search stopped and siblings could be missed or
        // repeated.
        const QVariant mark = Links.Bookmark();
        WalkNormAssemblies(Links, Links.Fields(QStringLiteral("PartID")).toLongLong(), List, Mult, Count);
        Links.SetBookmark(mark);
        Mult = saved;
        Links.FindNext(QStringLiteral("AssmID"), AssmID);
    }
    Mult = saved;
}

void WalkNormAssemblies(qint64 AssmID, ReportList& List, int& Mult, int& Count)
{
    WalkNormAssemblies(Ses().rsAssmLinks, AssmID, List, Mult, Count);
}

} // namespace mTechnolog
