#pragma once
// Reading the cells of a bill of material as design programs export them: designator lists,
// placeholders for "none", part numbers stored as numbers, and sheet-row lists for the report.

#include <QString>
#include <QStringList>

#include <vector>

namespace xl {
class Worksheet;
struct Cell;
}

namespace mImport::kitbom {

// Appends the designators of a column-D text to Out, joined by ",", and returns how many (nothing
// appended for none). Separators are commas, semicolons and blanks, in any mix; "R1-R4", and
// "R1...R4" or "R1…R4" as the specification editor writes them (one prefix, ascending numbers),
// stand for R1, R2, R3, R4; "-", "—", "–", "~" and "N/A" stand for none. Other texts are kept as
// written, in their order, repeats included. A text naming more than Budget designators appends
// nothing and gives -1: it is never expanded further than that.
qsizetype AppendRefDes(const QString& Text, QString& Out, qsizetype Budget);

// Whether a part-number text stands for no part: the placeholders of designators ("-", "—", "–",
// "~", "N/A") and "DNP" (do not place), in any letter case.
bool IsNoPartNumber(QStringView Text);

// How many different designators a joined list holds, its case already folded.
qsizetype DistinctRefDes(QStringView Folded);

// A part-number cell: a whole number as its digits (not "1.01294E+13"), anything else as the cell
// shows it, cleaned as every cell read from a sheet.
QString PartNumberCell(const xl::Worksheet& ws, int Row, int Col);
// The same of the cell already found at Row, Col (null: empty). With TooLong given, a text longer
// than a part number's field gives an empty text and sets it, rather than refusing the sheet.
QString PartNumberCell(const xl::Worksheet& ws, const xl::Cell* Cell, int Row, int Col, bool* TooLong = nullptr);

// A quantity cell as stored: a number by its value (to the 15 digits a sheet shows), with DecSep for its separator, whatever its
// format shows ("0" shows 2.6 as 3); a text as the cell shows it, cleaned. Differs: the sheet showed
// the user another number than the one taken, or something that is no number (an error value, an
// infinite number).
QString QuantityCell(const xl::Worksheet& ws, const xl::Cell* Cell, QChar DecSep, bool& Differs);

// A stored number to the 15 significant digits the spreadsheet program keeps and shows of it.
double ShownDigits(double Value);

// Text case-folded into Out (kept between calls: a plain-ASCII text needs no new string then).
void FoldCase(QStringView Text, QString& Out);

// The first rows of a sheet, searched for its head row by the heads' words (a title may stand above).
inline constexpr int kHeadSearchRows = 20;

// What a row's cells A to D say as column heads of a bill of material ("Part Number", "Qty",
// "Ref,Des", "Кол.", ...).
struct RowHeads {
    QStringList words;        // the texts of the cells that are not empty, as written
    bool inA = false;         // column A holds a known head: the row is no part
    bool otherLayout = false; // a known head stands where the window reads another column (C, the note, takes any)
};
RowHeads ReadHeads(const xl::Worksheet& ws, int Row);

// Whether a row's quantity (B) and designator (D) texts, as cleaned, make it a head row whatever its
// words: the designators a word (a letter first, no digit, no placeholder), the quantity a word or
// nothing. (A word in place of a quantity alone is a quantity the save refuses, named there.)
bool IsHeadRow(QStringView Qty, QStringView RefDes);

// The head row among the sheet's first FirstRows rows: the first with a known head in A or whose B
// and D make a head row; 0 for none. The rows above it are the sheet's title.
int HeaderRow(const xl::Worksheet& ws, int FirstRows = kHeadSearchRows);

// The load report's one message on the head rows skipped (ascending), each named once, rows of the
// same heads together, and the columns the window reads when the heads tell another layout.
QString HeadRowsReport(const xl::Worksheet& ws, const std::vector<int>& Rows);

// Ascending sheet rows as "2, 5-9, 12"; past Max pieces the rest is counted ("… и ещё 14").
QString RowList(const std::vector<int>& Rows, int Max = 30);

} // namespace mImport::kitbom
