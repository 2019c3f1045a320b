#pragma once
// Export of a whole list into a new workbook of the spreadsheet application (Ctl().xlApp): a title in
// A1, the heads in row 2 and the rows below them as text, with thin borders, and the workbook shown.

#include <QString>

class cListView;

namespace mMain {

// The title of the export by the list's CurrDataType; empty for a type without one.
QString ExportTitle(int CurrDataType, const QString& PN, const QString& KN);

// Exports lv into a new workbook and shows it. With fewer than two columns or no visible column the
// new workbook stays empty and nothing is shown. A failure of the spreadsheet layer is reported in a
// box; the busy window is gone and Ctl().xlApp stays usable. Returns false after a failure.
bool ExportLVToExcel(cListView& lv);

} // namespace mMain
