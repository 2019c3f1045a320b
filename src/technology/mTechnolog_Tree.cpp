// The assembly walk and the sheet frame shared by the norm tree and the assembly schedule tree.

#include "technology/mTechnolog_Tree.h"

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace mTechnolog {

// Info is reset before the lookup, so nothing from an earlier component remains, and it goes back
// to the caller for the sheet title. Quantity is 1 because the top has no parent to be counted in.
AssmNode TopAssmNode(qint64 AssmID, ComponentInfo& Info)
{
    Info = ComponentInfo();
    Info.ComponentType = 1;
    Info.ID = AssmID;
    mSpcEdit::GetComponentInfo(Info);
    AssmNode top;
    top.ID = AssmID;
    top.PartNumb = Info.PartNumb;
    top.KodName = Info.KodName;
    top.Quantity = 1;
    return top;
}

// Reverses the multiplication done in Walk to get the number of parents back. Rounding absorbs
// what Walk rounded: 2 parents with 1.4 each give 2.8, passed on as 3, and 3 / 1.4 = 2.14 gives 2
// again.
int ParentPieces(int Mult, const QVariant& Quantity)
{
    if (dao::IsNull(Quantity))
        throw osl::RuntimeError(94);
    const double q = Quantity.toDouble();
    // Zero is caught before the division, which in floating point would give infinity or NaN
    // without an error; 0 / 0 counts as overflow, other values as division by zero.
    if (q == 0)
        throw Mult == 0 ? osl::RuntimeError(6) : osl::RuntimeError(11);
    return RoundToInt(Mult / q);
}

namespace {

// Path: the assemblies from the top down to the current one, with their part numbers.
void Walk(const AssmNode& Node, int Mult, const QString& Level, const TreeVisit& Visit,
          std::vector<std::pair<qint64, QString>>& Path)
{
    // The node is visited before its children, so its rows stand above those of its
    // sub-assemblies.
    Visit(Node, Mult, Level);

    // The children are read in full and the recordset closed before the recursion, so a deep
    // structure does not hold a recordset open at each level.
    std::vector<AssmNode> children;
    dao::Recordset rs = Db().OpenRecordset(
        Ses().sqlSpecDSITree + QStringLiteral(" WHERE AssmID = ? AND ClsP.clGroup = 'Сборка' ORDER BY SpcP.PartNumb"),
        {Node.ID}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        AssmNode child;
        child.ID = rs.Fields(QStringLiteral("PartID")).toLongLong();
        child.PartNumb = mMain::NzStr(rs.Fields(QStringLiteral("SpcP.PartNumb")));
        child.KodName = mMain::NzStr(rs.Fields(QStringLiteral("SpcP.KodName")));
        const QVariant& amount = rs.Fields(QStringLiteral("Amount"));
        child.Quantity = dao::IsNull(amount) ? QVariant() : amount;
        child.Note = mMain::NzStr(rs.Fields(QStringLiteral("DescriptSpc")));
        children.push_back(child);
    }
    rs.Close();

    // The node joins the path before its children are checked, so an assembly that directly
    // contains itself is caught too.
    Path.emplace_back(Node.ID, Node.PartNumb);
    int i = 0;
    for (const AssmNode& child : children) {
        ++i;
        // A structure written past the editor's check would otherwise recurse without end.
        const auto at = std::find_if(Path.begin(), Path.end(), [&](const auto& e) { return e.first == child.ID; });
        // Just the ancestors count, so one assembly may appear in several branches. With the path
        // T, A, B and the child A, the message lists A > B > A, leaving out T, which is not in the
        // loop.
        if (at != Path.end()) {
            QStringList pns;
            for (auto it = at; it != Path.end(); ++it)
                pns << it->second;
            pns << child.PartNumb;
            throw osl::Error(100, QStringLiteral("Сборка входит в собственный состав: ") + pns.join(QStringLiteral(" > ")));
        }
        if (dao::IsNull(child.Quantity))
            throw osl::RuntimeError(94);
        // Piece counts multiply down the tree: 3 per parent under 2 parents makes 6, which becomes
        // the Mult of the child's own children.
        const int m = RoundToInt(child.Quantity.toDouble() * Mult);
        const QString code = (Level.isEmpty() ? QString() : Level + QLatin1Char('.')) + QString::number(i) + QLatin1Char('s');
        Walk(child, m, code, Visit, Path);
    }
    // Without this, a later sibling containing the same assembly would be taken for a loop.
    Path.pop_back();
}

} // namespace

// Starts each walk with an empty path. Errors from Visit or from the structure checks end the walk
// and reach the caller, after earlier nodes have already been visited.
void WalkAssmTree(const AssmNode& Node, int Mult, const QString& Level, const TreeVisit& Visit)
{
    std::vector<std::pair<qint64, QString>> path;
    Walk(Node, Mult, Level, Visit, path);
}

// A merge keeps just the top left value, so a lone value elsewhere in the range is moved there
// first. With several filled cells nothing is moved; fr and fc then hold the last one found and
// are not used.
xl::Range MergeKeepingValue(xl::Worksheet& Ws, int Row1, int Col1, int Row2, int Col2)
{
    int filled = 0, fr = Row1, fc = Col1;
    for (int r = Row1; r <= Row2; ++r)
        for (int c = Col1; c <= Col2; ++c)
            if (const xl::Cell* cell = Ws.cellAt(r, c); cell && cell->hasValue()) {
                ++filled;
                fr = r;
                fc = c;
            }
    if (filled == 1 && (fr != Row1 || fc != Col1)) {
        // The value is copied before its cell is cleared.
        const QVariant value = Ws.value(fr, fc);
        Ws.cells(fr, fc).clearContents();
        Ws.cells(Row1, Col1).setValue(value);
    }
    return Ws.range(Row1, Col1, Row2, Col2).merge();
}

// Table row r goes to sheet row r + 2, leaving row 1 free, so n rows end at sheet row n + 1.
// Returns false after showing the error.
bool WriteTreeSheet(const TreeTable& SheetTable, const std::vector<int>& PartRows, const TreeSheetLayout& Layout)
{
    // Stays null until a workbook has been added, so the handler does not close anything after an
    // earlier failure.
    xl::Workbook* book = nullptr;
    try {
        const int n = SheetTable.Rows();
        const int k = Layout.Cols;
        if (!Ctl().xlApp)
            Ctl().xlApp = std::make_shared<xl::Application>();
        book = &Ctl().xlApp->addWorkbook();
        if (!Layout.BookTitle.isEmpty())
            book->setTitle(Layout.BookTitle);
        xl::Worksheet& ws = book->worksheet(1);

        // General formatting covers the whole table first; the text and left-aligned columns below
        // override it, so they must come later.
        xl::Range table = ws.range(2, 1, n + 1, k);
        table.setAllBorders(xl::xlThin)
            .setVerticalAlignment(xl::xlCenter)
            .setHorizontalAlignment(xl::xlCenter)
            .setRowHeight(13)
            .setFontSize(8)
            .setNumberFormat(QStringLiteral("General"));
        if (Layout.HeadRows)
            Layout.HeadRows(ws, n);
        // Text formats before the values, so that part numbers and level codes stay texts.
        for (int c : Layout.TextCols)
            ws.range(Layout.TextFromRow, c, n + 4, c).setNumberFormat(QStringLiteral("@"));
        for (int c : Layout.LeftCols)
            ws.range(Layout.LeftFromRow, c, n + Layout.LeftToExtra, c).setHorizontalAlignment(xl::xlLeft);
        for (int e : PartRows)
            ws.range(e + 2, 3, e + 2, 4).setItalic(true).setIndentLevel(1);

        // If Layout.Cols exceeds the table width, the surplus columns are written as blanks.
        std::vector<std::vector<QVariant>> block(size_t(n), std::vector<QVariant>(static_cast<size_t>(k)));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < k && c <= SheetTable.UBound(2); ++c)
                block[size_t(r)][size_t(c)] = SheetTable(SheetTable.LBound(1) + r, c);
        ws.setValues(2, 1, block);

        // Runs after the values are in place, because merging and column fitting depend on the
        // cell contents.
        if (Layout.Finish)
            Layout.Finish(ws, n);
        ws.range(QStringLiteral("A1")).select();
        ws.setPageBreakPreview(true);
        ws.setZoom(100);
        Ctl().xlApp->setVisible(true);
        return true;
    } catch (const std::exception& e) {
        // Only the broken workbook goes: the other workbooks of the application stay as they are,
        // and the next export does not show the broken one along with its own.
        if (book && Ctl().xlApp)
            Ctl().xlApp->closeWorkbook(*book);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, Layout.ErrTitle);
        return false;
    }
}

} // namespace mTechnolog
