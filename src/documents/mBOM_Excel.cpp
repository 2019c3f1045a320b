/*
 * Turns the bill-of-material roll-up of a set of models into a spreadsheet statement of purchased
 * items or of materials. Both entry points run one routine, which asks for the component types in
 * a modal dialog, has FillBomMatrix sum them and copies the result into a table with its headings
 * in row 0. BomToExcel then writes that table to a new workbook as one block. The first model sits
 * in column 8 of the roll-up, 7 of the table and 6 of the sheet, so the three layouts must change
 * together.
 */
#include "documents/frmPreVP.h"
#include "documents/mBOM.h"

#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mDocFiles.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QCheckBox>
#include <QLocale>

namespace mBOM {

namespace {

// Leaves without a workbook when there are over 250 model slots, the dialog's Tag is "2", no type
// is ticked or the roll-up is empty. A std::exception ends here in a message box and does not
// reach the caller.
void OutStatement(const QVector<qint64>& Models, bool materials)
{
    try {
        int n = 0;
        for (int c = 8; c < Models.size(); ++c)
            ++n;
        if (n > 250) {
            ui::MsgBox(QStringLiteral("Количество моделей больше чем 250"), ui::vbCritical, QStringLiteral(" Экспорт ВП"));
            return;
        }
        frmPreVP* dlg = frmPreVP::Load();
        Ses().ModalOpen = true;
        dlg->setWindowTitle(materials ? QStringLiteral("Экспорт ВМ") : QStringLiteral("Экспорт ВП"));
        dlg->chkPKI[3]->setVisible(!materials);
        dlg->chkPKI[4]->setText(materials ? QStringLiteral("Материал-Д") : QStringLiteral("ПКИ радиста"));
        dlg->ShowModal();
        Ses().ModalOpen = false;
        if (dlg->Tag == QStringLiteral("2"))
            return;
        // The index is the component type, so the vector must reach the highest one set: 7 for
        // materials, 5 for purchased items. Check box 4 stands for type 7 in the first case and
        // type 4 in the second.
        QVector<bool> flags(materials ? 8 : 6, false);
        if (materials) {
            flags[5] = dlg->chkPKI[5]->isChecked();
            flags[7] = dlg->chkPKI[4]->isChecked();
        } else {
            flags[3] = dlg->chkPKI[3]->isChecked();
            flags[4] = dlg->chkPKI[4]->isChecked();
            flags[5] = dlg->chkPKI[5]->isChecked();
        }
        if (!flags.contains(true))
            return;

        BomMatrix bom;
        int rows = 0;
        bool kit = false;
        // A class filter of one element is not in force, so {0} lets every class through.
        FillBomMatrix(Models, flags, bom, rows, {0}, kit, 0);
        if (rows == 0) {
            frmSplash::Unload();
            ui::MsgBox(materials ? QStringLiteral("Компоненты для ведомости материалов не найдены")
                                 : QStringLiteral("Компоненты для ВП не найдены"),
                       ui::vbOKOnly);
            return;
        }
        const int models = static_cast<int>(Models.size()) - 8;
        const int lastCol = 6 + models;
        Array2D<QString> table(0, rows, 0, lastCol);
        const char* heads[] = {"", "", "Класс", "Varnik Code", "PartNumber", "K", "Группа"};
        for (int c = 2; c <= 6; ++c)
            table(0, c) = QString::fromUtf8(heads[c]);
        for (int m = 0; m < models; ++m) {
            QString name;
            mMain::GetPNByID(2, Models[8 + m], &name);
            table(0, 7 + m) = mMain::SplitBracketNote(name).trimmed();
        }
        int out = 0;
        for (int r = 1; r <= rows; ++r) {
            // Rows with no text in column 4 are dropped and the rest move up, so out, not rows, is
            // the row count handed to BomToExcel.
            if (bom(r, 4).isEmpty())
                continue;
            ++out;
            for (int c = 0; c <= 6; ++c)
                table(out, c) = bom(r, c);
            for (int m = 0; m < models; ++m)
                table(out, 7 + m) = bom(r, 8 + m);
        }
        frmSplash* s = frmSplash::Load();
        s->SetCaption(QStringLiteral("Вывод в Excel"));
        BomToExcel(table, lastCol, out);
        frmSplash::Unload();
    } catch (const std::exception& e) {
        if (Ses().SplashShown) {
            frmSplash::Unload();
            ui::RestoreCursor();
        }
        // An exception thrown while the dialog is open skips the reset after ShowModal.
        Ses().ModalOpen = false;
        ui::MsgBox(QString::fromUtf8(e.what()) + QStringLiteral("\r") + QStringLiteral("OutVP"), ui::vbOKOnly);
    }
}

} // namespace

void OutVP(const QVector<qint64>& Models, const QStringList&) { OutStatement(Models, false); }
void OutVM(const QVector<qint64>& Models, const QStringList&) { OutStatement(Models, true); }

// L is the last table column and R the last row. Table cell (r, j) lands on sheet row 9 + r,
// column j - 1; columns 0 and 1 are not printed. With three models L is 9 and the sheet ends at
// column 8.
void BomToExcel(const Array2D<QString>& Table, int L, int R)
{
    if (!Ctl().xlApp)
        Ctl().xlApp = std::make_shared<xl::Application>();
    xl::Workbook& book = Ctl().xlApp->addWorkbook();
    xl::Worksheet& ws = book.worksheet(1);
    const int lastCol = L - 1, lastRow = 9 + R;

    ws.range(9, 1, 9, 5)
        .setFillColorIndex(34)
        .setHorizontalAlignment(xl::xlCenter)
        .setVerticalAlignment(xl::xlCenter)
        .setWrapText(true);
    if (lastCol >= 6) {
        ws.range(9, 6, 9, lastCol).setFillColorIndex(36).setOrientation(90).setNumberFormat(QStringLiteral("@"));
        ws.range(1, 6, 1, lastCol).setColumnWidth(2.57);
    }
    ws.range(1, 1, 7, 1).setRowHeight(0);
    ws.range(9, 1, 9, 1).setRowHeight(79.5);
    // The fifth width, 0, hides the group column, though its values are still written.
    const double widths[] = {49, 9, 24, 5, 0};
    for (int c = 1; c <= 5; ++c)
        ws.range(1, c, 1, c).setColumnWidth(widths[c - 1]);
    ws.range(1, 3, lastRow, 3).setNumberFormat(QStringLiteral("@"));
    ws.range(1, 1, lastRow, L).setFontSize(8);

    std::vector<std::vector<QVariant>> block(static_cast<size_t>(R + 1),
                                             std::vector<QVariant>(static_cast<size_t>(lastCol)));
    std::vector<int> groupStarts;
    QString prevType;
    for (int r = 0; r <= R; ++r) {
        for (int j = 2; j <= L; ++j) {
            const QString& t = Table(r, j);
            QVariant v;
            // Column 5 stays text for types 5 and 7. For other types it becomes a number, and an
            // empty text gives 0.
            if (r > 0 && j == 5) {
                const int type = Table(r, 1).toInt();
                v = type == 5 || type == 7 ? QVariant(t) : QVariant(ToNum(t));
            } else if (r > 0 && j >= 7) {
                // An empty quantity stays a blank cell, since ToNum would turn it into 0.
                v = t.isEmpty() ? QVariant() : QVariant(ToNum(t));
            } else if (!t.isEmpty()) {
                v = t;
            }
            block[static_cast<size_t>(r)][static_cast<size_t>(j - 2)] = v;
        }
        // A group is a run of adjacent rows with the same type in column 1; a type that comes back
        // later starts a new group.
        if (r > 0 && Table(r, 1) != prevType) {
            groupStarts.push_back(r + 9);
            prevType = Table(r, 1);
        }
    }
    ws.setValues(9, 1, block);
    // Shades every second group. With starts 10, 14 and 20, rows 14 to 19 are coloured; a last
    // group runs to lastRow.
    for (size_t g = 1; g < groupStarts.size(); g += 2) {
        const int first = groupStarts[g];
        const int last = g + 1 < groupStarts.size() ? groupStarts[g + 1] - 1 : lastRow;
        ws.range(first, 1, last, lastCol).setFillColorIndex(35);
    }
    xl::Range all = ws.range(9, 1, lastRow, lastCol);
    all.setBorder(xl::xlEdgeTop).setBorder(xl::xlEdgeBottom).setBorder(xl::xlEdgeRight);
    if (lastCol > 1)
        all.setBorder(xl::xlInsideVertical);
    if (R > 0)
        all.setBorder(xl::xlInsideHorizontal);
    // Cell (10, 6) is the first quantity, just below the heading row and right of the five
    // descriptive columns.
    ws.range(10, 6, 10, 6).select();
    ws.freezePanes(10, 6);
    Ctl().xlApp->setVisible(true);
}

} // namespace mBOM
