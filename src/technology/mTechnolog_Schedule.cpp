// Assembly schedule tree: the sub-assemblies and parts of one assembly in tree order, under the heads
// of the design, supply and manufacture schedule that the users fill in on the sheet.

#include "technology/mTechnolog.h"
#include "technology/mTechnolog_Tree.h"

#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

namespace mTechnolog {

namespace {

// Table columns run from 0 to 18: seven describe the line, ten hold plan and fact for five stages,
// and two hold the performer and the note.
constexpr int kScheduleCols = 19;

struct PartLine {
    QString PartNumb;
    QString KodName;
    QVariant Amount;
};

} // namespace

// Mult is the total number of pieces of Node under the top assembly. An empty Level marks the top
// itself, which gets no row of its own, only rows for its parts. LastRow is the index of the last
// filled table row, and PartRows collects the part rows that WriteTreeSheet later sets in italics.
void AddAssmTreeRows(const AssmNode& Node, TreeTable& SheetTable, std::vector<int>& PartRows, int Mult,
                     const QString& Level, int& LastRow)
{
    std::vector<PartLine> parts;
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpecDSITree + QStringLiteral(" WHERE AssmID = ? AND ClsP.clGroup = 'Деталь' ORDER BY SpcP.PartNumb"),
        {Node.ID}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant& amount = rs.Fields(QStringLiteral("Amount"));
        // A part with a null amount is still listed, with a blank quantity; a sub-assembly with a
        // null amount stops the walk with an error instead.
        parts.push_back({mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb"))),
                         mMain::NzStr(rs.Fields(QStringLiteral("SpcP.KodName"))),
                         dao::IsNull(amount) ? QVariant() : amount});
    }
    rs.Close();
    const int p = static_cast<int>(parts.size());

    if (!Level.isEmpty()) {
        // K counts the parents: with 2 parents holding 3 pieces each, Mult is 6 and k comes back
        // as 2. A null or zero quantity throws here, before the table grows.
        const int k = ParentPieces(Mult, Node.Quantity);
        mMain::GrowRowsVar(SheetTable, p + 1);
        ++LastRow;
        // The heads take rows 0 to 2, so the first line, at row 3, is numbered 1.
        SheetTable(LastRow, 0) = LastRow - 2;
        SheetTable(LastRow, 1) = Level;
        SheetTable(LastRow, 2) = Node.PartNumb;
        SheetTable(LastRow, 3) = FormatKodName(Node.KodName);
        SheetTable(LastRow, 4) = Node.Quantity;
        SheetTable(LastRow, 5) = k;
    } else {
        mMain::GrowRowsVar(SheetTable, p);
    }

    const QString prefix = Level.isEmpty() ? QString() : Level + QLatin1Char('.');
    for (int j = 1; j <= p; ++j) {
        const PartLine& part = parts[size_t(j - 1)];
        ++LastRow;
        PartRows.push_back(LastRow);
        SheetTable(LastRow, 0) = LastRow - 2;
        // The first part directly under the top is "1d"; the first part of the second sub-assembly
        // is "2s.1d".
        SheetTable(LastRow, 1) = prefix + QString::number(j) + QLatin1Char('d');
        SheetTable(LastRow, 2) = part.PartNumb;
        SheetTable(LastRow, 3) = FormatKodName(part.KodName);
        SheetTable(LastRow, 4) = part.Amount;
        // Node is the direct parent of its parts, so its own piece count is their K.
        SheetTable(LastRow, 5) = Mult;
    }
}

void FillAssmTree(const AssmNode& Node, TreeTable& SheetTable, std::vector<int>& PartRows, int Mult,
                  const QString& Level, int& LastRow)
{
    WalkAssmTree(Node, Mult, Level, [&](const AssmNode& n, int m, const QString& c) {
        AddAssmTreeRows(n, SheetTable, PartRows, m, c, LastRow);
    });
}

void BuildAssmTreeSheet(qint64 AssmID, TreeTable& SheetTable, std::vector<int>& PartRows)
{
    ComponentInfo info;
    const AssmNode top = TopAssmNode(AssmID, info);
    SheetTable.ReDim(0, 2, 0, kScheduleCols - 1);
    PartRows.clear();
    // Row 2 is the last head row; AddAssmTreeRows steps LastRow before each write, so lines begin
    // at row 3.
    int lastRow = 2;
    FillAssmTree(top, SheetTable, PartRows, 1, QString(), lastRow);

    SheetTable(0, 0) = FormatAssmTitle(info);
    SheetTable(0, 7) = QStringLiteral("Сроки проектирования, снабжения и изготовления");
    const char* heads[] = {"№ п/п", "Уровень", "Обозначение", "Наименование", "Кол.", "K", "Номенкл. номер"};
    for (int c = 0; c < 7; ++c)
        SheetTable(2, c) = QString::fromUtf8(heads[c]);
    const char* stages[] = {"КТД", "Материалы", "Комплектующие", "Изготовление деталей", "Сборка и наладка"};
    // Stage s takes columns 7 + 2s and 8 + 2s: the first fills 7 and 8, the last 15 and 16, which
    // leaves 17 and 18 for the two columns below.
    for (int s = 0; s < 5; ++s) {
        SheetTable(1, 7 + 2 * s) = QString::fromUtf8(stages[s]);
        SheetTable(2, 7 + 2 * s) = QStringLiteral("план");
        SheetTable(2, 8 + 2 * s) = QStringLiteral("факт");
    }
    SheetTable(1, 17) = QStringLiteral("Исполнитель");
    SheetTable(1, 18) = QStringLiteral("Примечание");
}

void AssmTree(qint64 AssmID)
{
    TreeTable sheet;
    std::vector<int> partRows;
    try {
        BuildAssmTreeSheet(AssmID, sheet, partRows);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mTechnolog:AssmTree"));
        return;
    }
    // This call stands outside the try because WriteTreeSheet reports its own errors, so a failure
    // brings up one message.
    AssmTree2Excel(sheet, partRows);
}

bool AssmTree2Excel(const TreeTable& SheetTable, const std::vector<int>& PartRows)
{
    // Layout columns and rows are sheet positions counted from 1: table column c is sheet column c
    // + 1, and table row r is sheet row r + 2.
    TreeSheetLayout layout;
    layout.Cols = kScheduleCols;
    layout.BookTitle = QStringLiteral("Дерево сборки");
    layout.ErrTitle = QStringLiteral("mTechnolog:AssmTree2Excel");
    layout.TextCols = {2, 3};
    layout.TextFromRow = 4;
    layout.LeftCols = {2, 3, 4, 16, 17};
    layout.LeftFromRow = 5;
    layout.LeftToExtra = 5;
    layout.Finish = [](xl::Worksheet& ws, int n) {
        ws.range(1, 5, 1, 6).setColumnWidth(4);
        ws.range(1, 8, 1, 17).setColumnWidth(8);
        ws.range(1, 18, 1, 19).setColumnWidth(12);
        // Fitting starts at row 4, so the title in row 2 does not widen the first column, and it
        // runs before the merges below lift the column heads out of row 4.
        ws.range(4, 1, n + 1, 4).autoFitColumns();
        for (int c = 8; c <= 16; c += 2)
            MergeKeepingValue(ws, 3, c, 3, c + 1);
        // These heads stand in row 4 with row 3 empty above them; the merge moves each one up so
        // that it survives.
        for (int c = 1; c <= 7; ++c)
            MergeKeepingValue(ws, 3, c, 4, c).setWrapText(true);
        MergeKeepingValue(ws, 3, 18, 4, 18);
        MergeKeepingValue(ws, 3, 19, 4, 19);
        MergeKeepingValue(ws, 2, 1, 2, 4).setBold(true);
        MergeKeepingValue(ws, 2, 8, 2, 17);
    };
    return WriteTreeSheet(SheetTable, PartRows, layout);
}

} // namespace mTechnolog
