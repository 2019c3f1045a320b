/*
 * Builds report sheets in a spreadsheet application that is kept in the shared program state and
 * reused from one report to the next. A report obtains its sheet from NewReportSheet first, and
 * the other functions then format or fill the ranges they are given. FormatReportGrid belongs
 * before WriteReportBlock, because a text format set after the values does not turn numbers
 * already entered into text.
 */
#include "technology/mTechnolog_Sheet.h"

#include "platform/office/Xl.h"
#include "startup/ProgramState.h"

#include <memory>
#include <vector>

namespace mTechnolog {

xl::Worksheet& NewReportSheet(const QString& Title)
{
    if (!Ctl().xlApp)
        Ctl().xlApp = std::make_shared<xl::Application>();
    xl::Workbook& book = Ctl().xlApp->addWorkbook();
    book.setTitle(Title);
    return book.worksheet(1);
}

xl::Range FrameBody(xl::Range Body)
{
    Body.setBorder(xl::xlEdgeLeft, xl::xlMedium)
        .setBorder(xl::xlEdgeTop, xl::xlMedium)
        .setBorder(xl::xlEdgeBottom, xl::xlMedium)
        .setBorder(xl::xlEdgeRight, xl::xlMedium)
        .setBorder(xl::xlInsideVertical, xl::xlMedium)
        .setBorder(xl::xlInsideHorizontal, xl::xlThin);
    return Body;
}

// LastRow must be greater than HeadRow, since the body starts one row below the head. The head
// gets no bottom border of its own: the top edge of the body draws that line.
void FormatReportGrid(xl::Worksheet& Ws, int HeadRow, int LastRow, int Cols)
{
    FrameBody(Ws.range(HeadRow + 1, 1, LastRow, Cols))
        .setVerticalAlignment(xl::xlCenter)
        .setHorizontalAlignment(xl::xlLeft)
        .setRowHeight(20)
        .setFontSize(10)
        .setNumberFormat(QStringLiteral("@"));
    Ws.range(HeadRow, 1, HeadRow, Cols)
        .setBorder(xl::xlEdgeLeft, xl::xlMedium)
        .setBorder(xl::xlEdgeTop, xl::xlMedium)
        .setBorder(xl::xlEdgeRight, xl::xlMedium)
        .setBorder(xl::xlInsideVertical, xl::xlMedium)
        .setVerticalAlignment(xl::xlCenter)
        .setHorizontalAlignment(xl::xlCenter)
        .setWrapText(true);
}

// Table must hold at least Rows by Cols cells counted from 0, and neither count may be negative,
// as the casts to size_t would make it huge.
void WriteReportBlock(xl::Worksheet& Ws, int Row, int Col, const ReportList& Table, int Rows, int Cols)
{
    std::vector<std::vector<QVariant>> block(static_cast<size_t>(Rows), std::vector<QVariant>(static_cast<size_t>(Cols)));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            block[size_t(r)][size_t(c)] = Table(r, c);
    Ws.setValues(Row, Col, block);
}

void MergedTitle(xl::Worksheet& Ws, int Row, int Cols, double Size, const QString& Text)
{
    Ws.range(Row, 1, Row, Cols)
        .merge()
        .setHorizontalAlignment(xl::xlCenter)
        .setVerticalAlignment(xl::xlBottom)
        .setWrapText(false)
        .setOrientation(0)
        .setFontSize(Size);
    // A merged range shows the value of its top left cell, so the text goes to column 1.
    Ws.cells(Row, 1).setValue(Text);
}

} // namespace mTechnolog
