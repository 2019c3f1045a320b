#pragma once
// Sheet pieces the purchased-items list and the consumption-norm table share: the new workbook,
// the grid of a table, its values and the merged title rows above it.

#include "technology/mTechnolog.h"

#include <QString>

namespace xl {
class Range;
class Worksheet;
}

namespace mTechnolog {

// The first sheet of a new workbook titled Title; the spreadsheet application is started when none runs.
xl::Worksheet& NewReportSheet(const QString& Title);

// Medium lines round Body and between its columns, thin lines between its rows; returns Body.
xl::Range FrameBody(xl::Range Body);

// Head row at HeadRow (centred, wrapped) over body rows HeadRow + 1 .. LastRow (text, left, 20 pt
// high, 10 pt font), columns 1 .. Cols, framed in medium lines with thin lines between body rows.
void FormatReportGrid(xl::Worksheet& Ws, int HeadRow, int LastRow, int Cols);

// Rows 0 .. Rows - 1 and columns 0 .. Cols - 1 of Table, placed from (Row, Col).
void WriteReportBlock(xl::Worksheet& Ws, int Row, int Col, const ReportList& Table, int Rows, int Cols);

// Columns 1 .. Cols of Row merged into one centred title of the given font size.
void MergedTitle(xl::Worksheet& Ws, int Row, int Cols, double Size, const QString& Text);

} // namespace mTechnolog
