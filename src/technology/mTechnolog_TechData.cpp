// Technological data of material lines and assemblies, blank geometry and mass.

#include "technology/mTechnolog.h"

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <cmath>

namespace mTechnolog {

namespace {

QString Cut(const QVariant& v, int width) { return mMain::NzStr(v).left(width); }

// A Null in a numeric or unit column is a conversion error, as the engine reports it.
const QVariant& NotNull(const QVariant& v)
{
    if (v.isNull())
        throw osl::RuntimeError(94);
    return v;
}

} // namespace

// The name must match exactly, including case; an unknown or empty name gives 0.
qint64 GetGeomID(const QString& GeomName)
{
    if (GeomName == QStringLiteral("Лист"))
        return Ses().GeomIDSheet;
    if (GeomName == QStringLiteral("Профиль"))
        return Ses().GeomIDProfile;
    if (GeomName == QStringLiteral("Блок"))
        return Ses().GeomIDBlock;
    if (GeomName == QStringLiteral("Круг"))
        return Ses().GeomIDRound;
    return 0;
}

// Looks up density and geometry by D28ID when it is set, otherwise by ID. The results are cleared
// first, so a missing row or a failed query leaves them empty or zero. Errors are shown here and
// not passed on, so the caller carries on with those values.
void GetGeomMTRL(oslMTRLinfo& Info)
{
    Info.DenName.clear();
    Info.GeomMTRL.clear();
    Info.DenVal = 0;
    Info.GeomVal = 0;
    try {
        if (Info.D28ID == 0 && Info.ID == 0)
            throw osl::Error(100, QStringLiteral("Ошибка в исходных данных в структуре oslMTRLinfo\r\rID=0 и D28ID=0"));
        // The outer joins keep a material that has no density or geometry record; its nulls then
        // read as 0 in DenVal and GeomVal.
        const QString sql = QStringLiteral(
            "SELECT D28M.ID, D28M.PKIID, TypeMTRL.GeomMTRL, Density.DenName, Density.DenVal, Material.GeomVal "
            "FROM TypeMTRL RIGHT JOIN (Density RIGHT JOIN (Material INNER JOIN D28M ON Material.ID = D28M.PKIID) "
            "ON Density.ID = Material.DenID) ON TypeMTRL.ID = Material.GeomID WHERE ")
            + (Info.D28ID != 0 ? QStringLiteral("D28M.ID = ?") : QStringLiteral("D28M.PKIID = ?"));
        dao::Recordset rs = Db().OpenRecordset(sql, {Info.D28ID != 0 ? Info.D28ID : Info.ID}, dao::dbOpenSnapshot);
        if (!rs.Eof()) {
            Info.DenName = Cut(rs.Fields(QStringLiteral("DenName")), 30);
            Info.DenVal = rs.Fields(QStringLiteral("DenVal")).toDouble();
            // The longest name that GetGeomID and CalcBlankMass compare with, "Профиль", has
            // exactly 7 letters, so this cut still lets it match.
            Info.GeomMTRL = Cut(rs.Fields(QStringLiteral("GeomMTRL")), 7);
            Info.GeomVal = rs.Fields(QStringLiteral("GeomVal")).toDouble();
            // Both ids are taken from the row, so a caller that knew just one of them gets the
            // other.
            Info.ID = rs.Fields(QStringLiteral("PKIID")).toLongLong();
            Info.D28ID = rs.Fields(0).toLongLong();
        }
        rs.Close();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mTechnolg:GetGeomMTRL"));
    }
}

// Returns the line id, or 0 when the pair AssmID and PartID has no technological data. TechTabl
// picks the query and must be a valid index of sqlTechData. A null in a required column throws
// error 94 to the caller, before the geometry is read and with Info partly filled.
qint64 GetTechDataMC(oslMTRLinfo& Info)
{
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlTechData[size_t(Info.TechTabl)] + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PartID = ?"),
        {Info.AssmID, Info.PartID}, dao::dbOpenSnapshot);
    if (!rs.Eof()) {
        Info.SpcID = rs.Fields(QStringLiteral("SpcID")).toLongLong();
        Info.MassaZ = NotNull(rs.Fields(QStringLiteral("MassaZ"))).toDouble();
        Info.Trud = NotNull(rs.Fields(QStringLiteral("Trud"))).toDouble();
        Info.Zagotovka = Cut(rs.Fields(QStringLiteral("Zagotovka")), 32);
        Info.TechDsc = Cut(rs.Fields(QStringLiteral("TechDsc")), 50);
        Info.DescriptSpc = mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc")));
        Info.LWH = Cut(rs.Fields(QStringLiteral("LWH")), 17);
        Info.MU = NotNull(rs.Fields(QStringLiteral("TechData.MU"))).toString();
        Info.MtrlMU = NotNull(rs.Fields(QStringLiteral("SpcPD.MU"))).toString();
    } else {
        Info.SpcID = 0;
        Info.Trud = 0;
        Info.MassaZ = 0;
        Info.MU.clear();
        Info.DescriptSpc.clear();
        Info.MtrlMU.clear();
        Info.Zagotovka.clear();
        Info.TechDsc.clear();
        Info.LWH.clear();
    }
    rs.Close();
    // Clearing ID keeps a material left in Info from an earlier call out of the lookup, which now
    // depends on PartID alone. It runs even when no technological data was found.
    Info.ID = 0;
    Info.D28ID = Info.PartID;
    GetGeomMTRL(Info);
    return Info.SpcID;
}

// Here Info.AssmID is compared with TechData.SpcID, and PartID plays no part. A found row sets
// just SpcID, Trud and TechDsc; the result is 0 when there is none.
qint64 GetTechDataD(oslMTRLinfo& Info)
{
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlTechData[1] + QStringLiteral(" WHERE TechData.SpcID = ?"), {Info.AssmID},
                                            dao::dbOpenSnapshot);
    if (!rs.Eof()) {
        Info.SpcID = rs.Fields(QStringLiteral("SpcID")).toLongLong();
        Info.Trud = NotNull(rs.Fields(QStringLiteral("Trud"))).toDouble();
        Info.TechDsc = Cut(rs.Fields(QStringLiteral("TechDsc")), 50);
    } else {
        Info.SpcID = 0;
        Info.Trud = 0;
        Info.MassaZ = 0;
        Info.Zagotovka.clear();
        Info.TechDsc.clear();
        Info.DescriptSpc.clear();
    }
    rs.Close();
    return Info.SpcID;
}

// Gives the id of the first matching line, or 0 when there is none, so callers can use it as an
// existence test.
qint64 GetSpcLineID(int TechTabl, qint64 AssmID, qint64 PartID)
{
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpcLine[size_t(TechTabl)] + QStringLiteral(" WHERE Spc.AssmID = ? AND Spc.PartID = ?"), {AssmID, PartID},
        dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(QStringLiteral("ID")).toLongLong();
}

// With sizes in mm and density in g/cm³, the first division by 1000 gives cm³ and the second kg. A
// sheet with L 200, W 100, GeomVal 5 and density 7.85 has v = 100 and mass "0.7850". GeomVal acts
// as thickness for a sheet, section area for a profile and diameter for a round; a block uses H
// instead. An unknown geometry gives "0.0000".
QString CalcBlankMass(const QString& GeomName, double GeomVal, double DenVal, double L, double W, double H)
{
    double v = 0;
    if (GeomName == QStringLiteral("Лист"))
        v = W * L * GeomVal / 1000;
    else if (GeomName == QStringLiteral("Профиль"))
        v = L * GeomVal / 1000;
    else if (GeomName == QStringLiteral("Круг"))
        v = L * GeomVal * GeomVal * 3.14 / 4000;
    else if (GeomName == QStringLiteral("Блок"))
        v = W * L * H / 1000;
    const double m = v * DenVal / 1000;
    // Infinite or undefined results raise the overflow error, since they would otherwise be
    // printed as text such as "inf".
    if (!std::isfinite(m))
        throw osl::RuntimeError(6);
    QString s = QString::number(m, 'f', 4);
    // A tiny negative mass such as -0.00001 rounds to "-0.0000"; the sign is dropped.
    if (s.startsWith(QLatin1Char('-')) && s.mid(1) == QStringLiteral("0.0000"))
        s = s.mid(1);
    // QString::number writes a point whatever the locale, so the user's separator is put in
    // afterwards: "0.7850" becomes "0,7850" with a comma.
    if (Ses().DecSep > 0 && Ses().DecSep != '.')
        s.replace(QLatin1Char('.'), QChar(Ses().DecSep));
    return s;
}

// Reads the text by position: "100;50" gives L 100, W 50 and H 0. Missing or unreadable pieces
// count as 0, and pieces after the third are ignored.
void ParseLWH(const QString& Text, double& L, double& W, double& H)
{
    double v[3] = {0, 0, 0};
    if (!Text.isEmpty()) {
        const QStringList parts = Text.split(QLatin1Char(';'));
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            double x = 0;
            v[i] = ReadLocaleNumber(parts.at(i), x) ? x : 0;
        }
    }
    L = v[0];
    W = v[1];
    H = v[2];
}

QString JoinLWH(const QString& L, const QString& W, const QString& H)
{
    const QString s = L + QLatin1Char(';') + W + QLatin1Char(';') + H;
    // Three empty sizes are stored as an empty text, which ParseLWH reads back as zeros. A single
    // length keeps both separators, "100;;", so positions stay fixed.
    return s == QLatin1String(";;") ? QString() : s;
}

} // namespace mTechnolog
