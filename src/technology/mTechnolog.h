#pragma once
// Technology module: technological data, blanks, consumption norms and the technologist's reports.

#include "controls/mSort.h"
#include "startup/mMainUtil.h"

#include <QString>
#include <QVariant>

struct ComponentInfo;

namespace dao {
class Recordset;
}

// The technological data of one material line (or one assembly) with its material's shape,
// size and density. Fixed-width texts are cut at their width; readers trim them.
struct oslMTRLinfo {
    qint64 ID = 0;        // Material.ID
    qint64 D28ID = 0;     // D28M.ID, the line's PartID
    QString DenName;      // 30
    double DenVal = 0;
    QString GeomMTRL;     // 7
    double GeomVal = 0;
    int TechTabl = 0;     // 1 TechDataD, 5 TechDataM, 7 TechDataC
    qint64 SpcID = 0;     // 0: no technological data
    qint64 AssmID = 0;
    qint64 PartID = 0;
    double Trud = 0;
    double MassaZ = 0;
    QString MU;
    QString DescriptSpc;
    QString MtrlMU;
    QString Zagotovka;    // 32
    QString TechDsc;      // 50
    QString LWH;          // 17
};

namespace mTechnolog {

// Shape name → its TypeMTRL.ID among the four known shapes (exact comparison), else 0.
qint64 GetGeomID(const QString& GeomName);
// Fills the geometry part by D28ID, or by ID when D28ID is 0; shows its own errors.
void GetGeomMTRL(oslMTRLinfo& Info);
// Material line (TechTabl 5/7, AssmID, PartID set): line and geometry part; SpcID or 0.
qint64 GetTechDataMC(oslMTRLinfo& Info);
// Assembly (AssmID set): SpcID, Trud, TechDsc; SpcID or 0.
qint64 GetTechDataD(oslMTRLinfo& Info);
qint64 GetSpcLineID(int TechTabl, qint64 AssmID, qint64 PartID);
// Blank mass in kg as "0.0000" with the locale's decimal separator.
QString CalcBlankMass(const QString& GeomName, double GeomVal, double DenVal, double L, double W, double H);
void ParseLWH(const QString& Text, double& L, double& W, double& H);
QString JoinLWH(const QString& L, const QString& W, const QString& H);

using mMain::FormatKodName;
// PartNumb followed by the formatted name.
QString FormatAssmTitle(const ComponentInfo& Info);

// Report lists: rows 1..Count are filled by the collectors, row 0 belongs to the caller. A list
// made by NewReportList has rows 0..1000 and grows by 1000 rows when full.
using ReportList = Array2D<QVariant>;
constexpr int kReportCols = 13;
ReportList NewReportList();

// Every sub-assembly below AssmID, at any depth, with its total quantity for Mult pieces of AssmID.
// Links walks the assembly-in-assembly lines (AssmID, PartID, Amount); Mult is unchanged on return.
void WalkNormAssemblies(dao::Recordset& Links, qint64 AssmID, ReportList& List, int& Mult, int& Count);
// The same over the program's shared recordset of assembly links (must be open).
void WalkNormAssemblies(qint64 AssmID, ReportList& List, int& Mult, int& Count);
// Direct sub-assemblies / parts of AssmID, merged by item with Amount × Mult in column 4.
void AddSubAssemblies(qint64 AssmID, ReportList& List, int Mult, int& Count);
void GetAssmParts(qint64 AssmID, ReportList& List, int Mult, int& Count);
// The material lines of AssmID, one row each, Mult in column 4.
void GetAssmMaterials(qint64 AssmID, ReportList& List, int Mult, int& Count);

// Whole numbers of the reports: nearest, a half to the even one.
int RoundToInt(double Value);

// An external code as the reports and lists show it: "<>" (no code) as an empty text.
QString CodeText(const QVariant& Link);
// A number in the general format with the locale's decimal separator, and such a text read back
// (false for a text that is no number; a point in a comma locale is none).
QString LocaleNumberText(double Value);
bool ReadLocaleNumber(const QString& Text, double& Value);
// Closes and releases the program's shared recordset of assembly links, when it is open.
void CloseAssmLinks();

} // namespace mTechnolog

// ---- Norm tree and assembly schedule tree

#include <functional>
#include <vector>

namespace mTechnolog {

struct ReportScope;

// An assembly as the tree reports carry it: quantity and note are those of its line in the parent
// (1 and empty for the top assembly).
struct AssmNode {
    qint64 ID = 0;
    QString PartNumb;
    QString KodName;
    QVariant Quantity;
    QString Note;
};

// Tables of the tree reports: variant cells addressed (row, column) from 0.
using TreeTable = Array2D<QVariant>;
// Writes a progress text into a status-bar panel; empty when there is no panel.
using StatusText = std::function<void(const QString&)>;

// Norm tree of the assembly: asks the scope, builds the sheet and shows it in a new workbook.
// Reports its failures itself.
void NormTree(qint64 AssmID, const StatusText& StatusPanel = {});
// The norm tree's sheet table for a chosen scope (row 0 title, row 1 heads, data from row 2) and the
// table rows of its part rows. Errors reach the caller.
void BuildNormTreeSheet(qint64 AssmID, const ReportScope& Scope, TreeTable& SheetTable, std::vector<int>& PartRows,
                        const StatusText& StatusPanel = {});
// Node and every sub-assembly below it, in pre-order, into rows 1..Count of TreeList (7 columns).
void FillNormTree(const AssmNode& Node, TreeTable& TreeList, int Mult, const QString& Level, int& Count);
void AddNormTreeRow(const AssmNode& Node, TreeTable& TreeList, int Mult, const QString& Level, int& Count);
// False after a failure, which it has shown.
bool AssmNormTree2Excel(const TreeTable& SheetTable, const std::vector<int>& PartRows);

// Assembly schedule tree: builds the sheet and shows it in a new workbook; reports its failures itself.
void AssmTree(qint64 AssmID);
// The schedule tree's sheet table (head rows 0..2, data from row 3). Errors reach the caller.
void BuildAssmTreeSheet(qint64 AssmID, TreeTable& SheetTable, std::vector<int>& PartRows);
void FillAssmTree(const AssmNode& Node, TreeTable& SheetTable, std::vector<int>& PartRows, int Mult,
                  const QString& Level, int& LastRow);
void AddAssmTreeRows(const AssmNode& Node, TreeTable& SheetTable, std::vector<int>& PartRows, int Mult,
                     const QString& Level, int& LastRow);
bool AssmTree2Excel(const TreeTable& SheetTable, const std::vector<int>& PartRows);

} // namespace mTechnolog

// ---- consumption-norm table and the purchased-items list of an assembly tree
namespace mTechnolog {

// The stored structure must be free of cycles for the walks above; a direct edit or an old client
// can still leave one. True when no assembly below AssmID (AssmID included) contains itself;
// otherwise false with CycleText naming the path. Links: the assembly-in-assembly lines.
bool CheckAssmCycles(dao::Recordset& Links, qint64 AssmID, QString* CycleText = nullptr);

// Price of one external code in ExtDbData; 0 for an unknown code or an empty price.
double GetExtIDPrice(const QString& ExtID);

// Consumption-norm table of the assembly and every assembly below it, to a new workbook.
void AssmNormSpec(qint64 AssmID);
// The sheet of that table: Table rows 0..last (row 0 the heads, 15 or 17 columns), the material
// summary (5 columns) and the class summary (4 columns), AssemblyRows the table row of each
// assembly (0: not in the table).
void NormSpec2Excel(const ReportList& Table, const ReportList& MaterialSummary, const ReportList& ClassSummary,
                    const std::vector<int>& AssemblyRows, double TotalLabour, double TotalPrice, const QString& Title);

// Purchased-items list of the assembly tree, to a new workbook.
void GenerateVP(qint64 AssmID);
// Assembly table: column 0 the assembly's ID, column 1 its quantity; rows 1..Count filled by the walk.
using AssmTable = Array2D<int>;
void WalkVPAssemblies(qint64 AssmID, AssmTable& List, int& Mult, int& Count);
// Adds the lines of the kinds (3 SpcK, 4 SpcR, 8 purchased materials of SpcM, 2 parts) held directly
// by AssmID, each counted Mult times, to an item table (11 columns, merged by row and kind).
void CollectVPItems(qint64 AssmID, const std::vector<int>& Kinds, ReportList& List, int Mult, int& Count);
// Main table (10 or 12 columns), co-operation table (12 columns; row count 0 when it has none),
// the main-table rows where the kind changes, and the title after "на ".
void VP2Excel(const ReportList& Items, int ItemRows, const ReportList& CoopItems, int CoopRows,
              const std::vector<int>& Breaks, const QString& Title);

} // namespace mTechnolog
