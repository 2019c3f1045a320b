#pragma once
// Pieces the two tree reports (norm tree, assembly schedule tree) share: the top node, the walk of
// the sub-assemblies in tree order, K, and the sheet frame. The table's row 0 lands in sheet row 2,
// column 0 in column A.

#include "technology/mTechnolog.h"

#include <QString>
#include <functional>
#include <vector>

struct ComponentInfo;

namespace xl {
class Range;
class Worksheet;
}

namespace mTechnolog {

// The top assembly: its ID, PartNumb and KodName (through GetComponentInfo), quantity 1.
AssmNode TopAssmNode(qint64 AssmID, ComponentInfo& Info);

// Visits Node, then each of its sub-assemblies in ascending PartNumb with its own subtree, at any
// depth. A sub-assembly's multiplier is its line's Amount × Mult; the i-th one gets Level + "." + i +
// "s" ("is" under the top). An assembly met again below itself stops the walk with an error.
using TreeVisit = std::function<void(const AssmNode& Node, int Mult, const QString& Level)>;
void WalkAssmTree(const AssmNode& Node, int Mult, const QString& Level, const TreeVisit& Visit);

// K of an assembly: its multiplier ÷ its quantity in the parent, to a whole number (the pieces of
// the parent in one top assembly). A quantity of 0 or Null is an error.
int ParentPieces(int Mult, const QVariant& Quantity);

struct TreeSheetLayout {
    int Cols = 0;                     // k
    QString BookTitle;                // name of the written file
    QString ErrTitle;                 // title of the failure box
    std::vector<int> TextCols;        // "@" from TextFromRow to n + 4 (sheet columns from 1)
    int TextFromRow = 4;
    std::vector<int> LeftCols;        // left-aligned from LeftFromRow to n + LeftToExtra
    int LeftFromRow = 4;
    int LeftToExtra = 4;
    std::function<void(xl::Worksheet&, int n)> HeadRows;  // before the values
    std::function<void(xl::Worksheet&, int n)> Finish;    // widths and merges, after the values
};

// Merges the range as the spreadsheet program does when only one of its cells holds a value: that
// value becomes the merged cell's, wherever it stood. Returns the merged range.
xl::Range MergeKeepingValue(xl::Worksheet& Ws, int Row1, int Col1, int Row2, int Col2);

// Puts the table on the first sheet of a new workbook and shows it. A failure discards the new
// workbook only, shows the error and returns false.
bool WriteTreeSheet(const TreeTable& SheetTable, const std::vector<int>& PartRows, const TreeSheetLayout& Layout);

} // namespace mTechnolog
