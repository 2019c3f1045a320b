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

// The first of the sheet's first rows whose cells A to D read as the column heads of a bill of
// material ("Designator", "Qty", "Part Number", "Кол.", ...) when some head stands in another column
// than the window reads it from; 0 for none. Words gets the heads as written.
// With PartHead, the first such row (heads in place or not) when its column A holds a head of the
// part number: a head row the window would read as a part.
int HeaderRow(const xl::Worksheet& ws, QStringList& Words, int FirstRows = 5, bool PartHead = false);

// Ascending sheet rows as "2, 5-9, 12"; past Max pieces the rest is counted ("… и ещё 14").
QString RowList(const std::vector<int>& Rows, int Max = 30);

} // namespace mImport::kitbom
