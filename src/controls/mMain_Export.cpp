/*
 * Copies the visible columns of a list view into a new workbook and then shows the spreadsheet
 * application. The title goes into row 1, the column heads into row 2 and the list rows below; the
 * texts are collected in memory and written in one call. The application object is kept in Ctl()
 * and reused by later exports, while a workbook whose export fails is closed again.
 */
#include "controls/mMain_Export.h"

#include "controls/cListView.h"
#include "platform/Error.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "controls/ControlsHost.h"
#include "controls/ControlsState.h"

#include <QElapsedTimer>

#include <vector>

namespace mMain {

// An unlisted type gives an empty title; the export then leaves row 1 blank and the table still
// starts in row 2.
QString ExportTitle(int CurrDataType, const QString& PN, const QString& KN)
{
    switch (CurrDataType) {
    case 1: return QStringLiteral("Спецификация. Сборка ") + PN + QLatin1Char(' ') + KN;
    case 7: return QStringLiteral("Спецификация. Деталь ") + PN + QLatin1Char(' ') + KN;
    case 40: return QStringLiteral("BOM. Сборка ") + PN + QLatin1Char(' ') + KN;
    case 50: return QStringLiteral("Класс ") + PN + QStringLiteral(". Список сборок");
    case 51: return QStringLiteral("Класс ") + PN + QStringLiteral(". Список деталей");
    default: return QString();
    }
}

// Returns false only after an exception has been caught and shown to the user; having nothing to
// export counts as success.
bool ExportLVToExcel(cListView& lv)
{
    // Declared outside the try block so that the handler can close it. It stays null if starting
    // the application or adding the workbook throws.
    xl::Workbook* book = nullptr;
    try {
        if (!Ctl().xlApp)
            Ctl().xlApp = std::make_shared<xl::Application>();
        xl::Application& app = *Ctl().xlApp;
        book = &app.addWorkbook();

        const int C = lv.ColumnsCount();
        if (C < 2)
            return true;
        // Holds the list's column numbers, leaving out those of zero width. With widths 80, 0 and
        // 60 it is {0, 2}, so list column 2 lands in sheet column 2 without a gap.
        std::vector<int> cols;
        for (int c = 0; c < C; ++c)
            if (lv.columnWidth(c) != 0)
                cols.push_back(c);
        if (cols.empty())
            return true;

        const QString title = ExportTitle(lv.CurrDataType(), lv.CurrSpcPN(), lv.CurrSpcKN());
        if (!title.isEmpty())
            book->setTitle(title);

        std::unique_ptr<controls::ProgressBox> splash = controls::ShowProgress(2500, 400, 10);

        const int R = lv.count();
        const int V = int(cols.size());
        xl::Worksheet& ws = book->worksheet(1);
        // Heads plus R rows: with R = 3 the table covers rows 2 to 5, with R = 0 just the heads.
        xl::Range table = ws.range(2, 1, R + 2, V);
        // The text format "@" is set before any value is written, so that a number such as 0012
        // keeps its zeros.
        table.setBorder(xl::xlEdgeRight)
            .setBorder(xl::xlEdgeTop)
            .setBorder(xl::xlEdgeBottom)
            .setBorder(xl::xlInsideVertical)
            .setVerticalAlignment(xl::xlCenter)
            .setHorizontalAlignment(xl::xlLeft)
            .setFontSize(8)
            .setNumberFormat(QStringLiteral("@"));
        ws.range(2, 1, 2, V).setBorder(xl::xlEdgeTop).setBorder(xl::xlEdgeBottom);

        for (int j = 0; j < V; ++j)
            ws.cells(2, j + 1).setValue(lv.ColumnText(cols[size_t(j)]));
        if (!title.isEmpty())
            ws.range(QStringLiteral("A1")).setValue(title);

        std::vector<QStringList> block(static_cast<size_t>(R));
        QElapsedTimer shown;
        shown.start();
        for (int r = 0; r < R; ++r) {
            // The label is repainted a few times a second, not for every row.
            if (r == 0 || r == R - 1 || shown.elapsed() >= 100) {
                splash->SetCaption(QStringLiteral("%1 : %2").arg(r).arg(R));
                shown.restart();
            }
            QStringList& line = block[size_t(r)];
            line.reserve(V);
            for (const int c : cols)
                line.append(lv.ItemText(c, r));
        }
        // With no rows the range would run backwards, from row 3 to row 2.
        if (R > 0)
            ws.range(3, 1, R + 2, V).setTexts(block);
        block.clear();

        // Fitted after the texts are in, since the widths depend on them. The title in row 1 is
        // outside the table, so a long one does not widen the first column.
        table.autoFitColumns();
        ws.range(QStringLiteral("A2")).select();
        splash.reset();
        app.setVisible(true);
        return true;
    } catch (const std::exception& e) {
        // The busy box is gone with its scope. The broken workbook is dropped, so that the next export does not show it again.
        if (book && Ctl().xlApp)
            Ctl().xlApp->closeWorkbook(*book);
        // The platform's error types carry their own message text; for other exceptions what() is
        // read as UTF-8.
        QString text;
        if (const auto* xe = dynamic_cast<const xl::Error*>(&e))
            text = xe->text();
        else if (const auto* oe = dynamic_cast<const osl::Error*>(&e))
            text = oe->description();
        else
            text = QString::fromUtf8(e.what());
        ui::MsgBox(text, ui::vbCritical, QStringLiteral("mMain:ExportLVToExcel"));
        return false;
    }
}

} // namespace mMain
