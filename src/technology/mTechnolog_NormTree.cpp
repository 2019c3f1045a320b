// Norm tree: the material consumption of one assembly laid out as a tree of its sub-assemblies, each
// with its parts and their materials and then its own materials.

#include "technology/frmPreTech.h"
#include "technology/mTechnolog.h"
#include "technology/mTechnolog_Tree.h"

#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

namespace mTechnolog {

namespace {

// Gathers an assembly tree into a flat table and then writes that table to a worksheet. The
// sub-assemblies are first listed in a working tree table; a second pass turns it into sheet rows
// and reads parts and materials from the database as it goes. Column indices tie the stages
// together: columns 1 to 6 of the tree table are copied unchanged, and the material half starts at
// column 7. The row indices of the parts are collected on the side and handed to the sheet writer
// with the table.
constexpr int kNormCols = 15;

int AddSheetRow(TreeTable& Sheet)
{
    mMain::GrowRowsVar(Sheet, 1);
    return Sheet.UBound(1);
}

// A component counts as made by co-operation when the lookup finds a purchased analog for it, that
// is, an ID above 0.
bool IsCooperation(const QVariant& ItemID) { return mMain::GetPKIIDByDSIID(ItemID.toLongLong()) > 0; }

// Columns 10, 11 and 14 of one material line; column 13 (the material's unit) is already filled.
void FillQuantity(TreeTable& Sheet, int Row, int TechTabl, qint64 AssmID, qint64 PartID, const QVariant& Amount,
                  const QString& LineMU, int Q, int M)
{
    // The technology table wins over the specification line. When it has an entry, the norm for
    // one piece is MassaZ converted into the material's unit, and column 14 multiplies that by Q
    // and M: a norm of 0.5 with Q = 2 and M = 3 gives 3. Otherwise columns 10 and 11 stay empty
    // and the line's amount is converted and multiplied instead.
    oslMTRLinfo info;
    info.TechTabl = TechTabl;
    info.AssmID = AssmID;
    info.PartID = PartID;
    const QString unit = mMain::NzStr(Sheet(Row, 13));
    if (GetTechDataMC(info) != 0) {
        const double f = mSpcEdit::LineMUFactor(info.MU, info.MtrlMU);
        const double norm = info.MassaZ * f;
        Sheet(Row, 10) = info.Zagotovka.trimmed();
        Sheet(Row, 11) = norm;
        Sheet(Row, 14) = norm * Q * M;
    } else {
        const double f = mSpcEdit::LineMUFactor(LineMU, unit);
        // A null amount leaves column 14 empty instead of writing 0.
        if (!dao::IsNull(Amount))
            Sheet(Row, 14) = Amount.toDouble() * Q * M * f;
    }
}

// The part's material lines: the first on the part row itself, each further one on a row of its own.
void AddPartMaterials(TreeTable& Sheet, int PartRow, qint64 PartID, int Q, int M)
{
    // The part's own ID is bound to AssmID, since its materials are lines under it. A part without
    // such lines keeps its single row with the material columns empty.
    dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[7] + QStringLiteral(" WHERE AssmID = ?"), {PartID},
                                            dao::dbOpenSnapshot);
    bool first = true;
    for (; !rs.Eof(); rs.MoveNext()) {
        const int row = first ? PartRow : AddSheetRow(Sheet);
        first = false;
        Sheet(row, 7) = CodeText(rs.Fields(QStringLiteral("SpcPD.ExtIDlink")));
        Sheet(row, 8) = mMain::NzStr(rs.Fields(QStringLiteral("ClsP.clName")));
        const QString mnfPN = mMain::NzStr(rs.Fields(QStringLiteral("PartMnf")));
        Sheet(row, 9) = mnfPN == QLatin1String("<>") ? mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb"))) : mnfPN;
        Sheet(row, 13) = mMain::NzStr(rs.Fields(QStringLiteral("SpcP.MU")));
        FillQuantity(Sheet, row, 7, PartID, rs.Fields(QStringLiteral("PartID")).toLongLong(),
                     rs.Fields(QStringLiteral("Amount")), mMain::NzStr(rs.Fields(QStringLiteral("Spc.MU"))), Q, M);
    }
    rs.Close();
}

} // namespace

void AddNormTreeRow(const AssmNode& Node, TreeTable& TreeList, int Mult, const QString& Level, int& Count)
{
    const int k = ParentPieces(Mult, Node.Quantity);
    // Row 0 is never filled: Count is raised before the write, so the top assembly lands in row 1.
    // BuildNormTreeSheet relies on this when it tests a > 1.
    if (Count + 1 > TreeList.UBound(1))
        mMain::GrowRowsVar(TreeList, 1000);
    ++Count;
    TreeList(Count, 0) = Node.ID;
    TreeList(Count, 1) = Level;
    TreeList(Count, 2) = Node.PartNumb;
    TreeList(Count, 3) = FormatKodName(Node.KodName);
    TreeList(Count, 4) = Node.Quantity;
    TreeList(Count, 5) = Node.Note;
    TreeList(Count, 6) = k;
}

void FillNormTree(const AssmNode& Node, TreeTable& TreeList, int Mult, const QString& Level, int& Count)
{
    WalkAssmTree(Node, Mult, Level, [&](const AssmNode& n, int m, const QString& c) {
        AddNormTreeRow(n, TreeList, m, c, Count);
    });
}

void BuildNormTreeSheet(qint64 AssmID, const ReportScope& Scope, TreeTable& SheetTable, std::vector<int>& PartRows,
                        const StatusText& StatusPanel)
{
    ComponentInfo info;
    const AssmNode top = TopAssmNode(AssmID, info);
    if (StatusPanel)
        StatusPanel(QStringLiteral("Создание дерева сборок..."));

    TreeTable tree(0, 1000, 0, 6);
    int count = 0;
    FillNormTree(top, tree, 1, QString(), count);

    // Rows 0 and 1 are the two heading rows, so data begins at row 2.
    SheetTable.ReDim(0, 1, 0, kNormCols - 1);
    SheetTable(0, 0) = FormatAssmTitle(info);
    SheetTable(0, 7) = QStringLiteral("Материал");
    const char* heads[kNormCols] = {"№ п/п", "Уровень", "Обозначение", "Наименование", "Кол.", "Примеч.", "K",
                                    "Код материала", "Класс", "Наименование", "Размер заготовки, мм",
                                    "Норма расхода на деталь", "Факт. расход", "Единица измер.", "Кол."};
    for (int c = 0; c < kNormCols; ++c)
        SheetTable(1, c) = QString::fromUtf8(heads[c]);
    PartRows.clear();

    for (int a = 1; a <= count; ++a) {
        const qint64 assmID = tree(a, 0).toLongLong();
        if (StatusPanel)
            StatusPanel(tree(a, 2).toString());
        int m = 1;  // pieces of this assembly in one top assembly
        if (a > 1) {
            // Skips the row, the parts and the materials of this assembly alone; its
            // sub-assemblies have tree rows of their own and are judged separately.
            if (Scope.Own && IsCooperation(tree(a, 0)))
                continue;
            const int j = AddSheetRow(SheetTable);
            SheetTable(j, 0) = j - 2;
            for (int c = 1; c <= 6; ++c)
                SheetTable(j, c) = tree(a, c);
            // Pieces per parent times the parents' pieces: 2 in column 4 and 3 in column 6 give 6.
            m = RoundToInt(tree(a, 4).toDouble() * tree(a, 6).toDouble());
        }

        ReportList parts = NewReportList();
        parts(0, 0) = QStringLiteral("0");
        int partCount = 0;
        // Read with a multiplier of 1, so column 4 is the count for one assembly; m is applied
        // later in FillQuantity.
        GetAssmParts(assmID, parts, 1, partCount);
        if (partCount > 1)
            mSort::QuickSort2D(parts, 2, 1, partCount, false);
        for (int p = 1; p <= partCount; ++p) {
            const bool coop = IsCooperation(parts(p, 0));
            if ((Scope.Own && coop) || (Scope.Coop && !coop))
                continue;
            const int j = AddSheetRow(SheetTable);
            // Holds table rows, not sheet rows, and leaves out the extra rows that
            // AddPartMaterials appends.
            PartRows.push_back(j);
            SheetTable(j, 0) = j - 2;
            for (int c = 2; c <= 5; ++c)
                SheetTable(j, c) = parts(p, c);
            SheetTable(j, 6) = m;
            const int q = RoundToInt(parts(p, 4).toDouble());
            AddPartMaterials(SheetTable, j, parts(p, 0).toLongLong(), q, m);
        }

        if (Scope.Coop)
            continue;
        ReportList mats = NewReportList();
        mats(0, 0) = QStringLiteral("0");
        int matCount = 0;
        GetAssmMaterials(assmID, mats, 1, matCount);
        for (int l = 1; l <= matCount; ++l) {
            const int j = AddSheetRow(SheetTable);
            SheetTable(j, 0) = j - 2;
            SheetTable(j, 4) = QStringLiteral("   ");
            SheetTable(j, 5) = mMain::NzStr(mats(l, 10));
            SheetTable(j, 6) = m;
            SheetTable(j, 7) = mats(l, 6);
            SheetTable(j, 8) = mats(l, 11);
            SheetTable(j, 9) = mats(l, 5);
            SheetTable(j, 13) = mMain::NzStr(mats(l, 9));
            // Q is 1 because the amount belongs to the assembly as a whole. The technology lookup
            // uses 5 here, where part materials use 7.
            FillQuantity(SheetTable, j, 5, assmID, mats(l, 8).toLongLong(), mats(l, 7), mMain::NzStr(mats(l, 12)), 1, m);
        }
    }
}

void NormTree(qint64 AssmID, const StatusText& StatusPanel)
{
    TreeTable sheet;
    std::vector<int> partRows;
    try {
        ComponentInfo info;
        // The node is needed before the table is built, for its PartNumb in the scope question;
        // declining ends the report without a message.
        const AssmNode top = TopAssmNode(AssmID, info);
        ReportScope scope;
        if (!AskReportScope(top.PartNumb, scope))
            return;
        BuildNormTreeSheet(AssmID, scope, sheet, partRows, StatusPanel);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mTechnolog:NormTree"));
        return;
    }
    AssmNormTree2Excel(sheet, partRows);
}

bool AssmNormTree2Excel(const TreeTable& SheetTable, const std::vector<int>& PartRows)
{
    // Rows and columns count from 1 here. Table row 0 lands on sheet row 2, so the column heads
    // are in row 3 and the data starts at row 4.
    TreeSheetLayout layout;
    layout.Cols = kNormCols;
    layout.BookTitle = QStringLiteral("Дерево норм");
    layout.ErrTitle = QStringLiteral("mTechnolog:AssmNormTree2Excel");
    layout.TextCols = {2, 3, 8};
    layout.TextFromRow = 4;
    layout.LeftCols = {2, 3, 4, 6, 7, 8, 9, 10, 11};
    layout.LeftFromRow = 4;
    layout.LeftToExtra = 4;
    layout.HeadRows = [](xl::Worksheet& ws, int) {
        ws.range(3, 1, 3, 1).setRowHeight(35);
        ws.range(3, 1, 3, kNormCols).setWrapText(true);
    };
    layout.Finish = [](xl::Worksheet& ws, int n) {
        // Fitting starts at row 4 so that the long title and the wrapped heads do not widen the
        // columns. The minimum widths come afterwards, since fitting again would discard them.
        ws.range(4, 1, n + 1, 4).autoFitColumns();
        ws.range(4, 7, n + 1, kNormCols).autoFitColumns();
        const std::pair<int, double> minimum[] = {{1, 5}, {2, 5}, {12, 8}, {13, 10}, {14, 6}, {15, 4}};
        for (const auto& [col, width] : minimum) {
            xl::Range column = ws.range(1, col, 1, col);
            if (column.columnWidth() < width)
                column.setColumnWidth(width);
        }
        MergeKeepingValue(ws, 2, 1, 2, 7).setBold(true);
        MergeKeepingValue(ws, 2, 8, 2, kNormCols);
    };
    return WriteTreeSheet(SheetTable, PartRows, layout);
}

} // namespace mTechnolog
