#pragma once
// Spreadsheet steps shared by this folder: the kit loader, the code import and the link exchange.

#include "import/mImport.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace mImport::xlread {

// The open-file filter of the readers: legacy workbooks and the .xlsx ones that the program's own
// exports write (the link export among them), which must be readable back.
inline QString FileFilter() { return QStringLiteral("MS Excel file (*.xls)|*.xls;*.xlsx"); }

// A cell's displayed text cleaned as every text read from a file (mImport::CleanText).
inline QString CleanCell(const xl::Worksheet& ws, int row, int col) { return CleanText(ws.text(row, col)); }

// The same of a cell already found (null: an empty cell).
inline QString CleanCell(const xl::Worksheet& ws, const xl::Cell* cell)
{
    return cell ? CleanText(ws.text(*cell)) : QString();
}

// A cell holding one of the spreadsheet program's error values ("#N/A", "#VALUE!", ...): the
// result of a formula that failed, never a code, part number or number. Told by its text, whichever
// kind of cell other than a number or a truth value the reader made of it.
inline bool IsErrorCell(const xl::Cell* cell)
{
    if (!cell || cell->type == xl::Cell::Empty || cell->type == xl::Cell::Number || cell->type == xl::Cell::Boolean ||
        cell->text.size() < 4 || cell->text.size() > 14 || cell->text.front() != QLatin1Char('#'))
        return false;
    static const QStringList errors = {
        QStringLiteral("#NULL!"), QStringLiteral("#DIV/0!"), QStringLiteral("#VALUE!"), QStringLiteral("#REF!"),
        QStringLiteral("#NAME?"), QStringLiteral("#NUM!"), QStringLiteral("#N/A"), QStringLiteral("#GETTING_DATA"),
        QStringLiteral("#SPILL!"), QStringLiteral("#CALC!"), QStringLiteral("#FIELD!"), QStringLiteral("#BLOCKED!"),
        QStringLiteral("#CONNECT!"), QStringLiteral("#BUSY!"), QStringLiteral("#UNKNOWN!")};
    return errors.contains(cell->text.trimmed(), Qt::CaseInsensitive);
}

// Codes and manufacturer part numbers are stored in fields of this width.
inline constexpr int kCodeLength = 50;

// A cleaned cell text taken as a code or part number: a longer text is refused with its cell named,
// not cut.
inline QString CheckCodeLength(const QString& t, const xl::Worksheet& ws, int row, int col)
{
    if (t.size() > kCodeLength)
        throw xl::Error(QStringLiteral("Слишком длинный код в ячейке %1%2 листа \"%3\": %4 знаков, допустимо не больше %5")
                            .arg(xl::columnName(col)).arg(row).arg(ws.name()).arg(t.size()).arg(kCodeLength));
    return t;
}

inline QString CodeCell(const xl::Worksheet& ws, int row, int col)
{
    return CheckCodeLength(CleanCell(ws, row, col), ws, row, col);
}

// The failure of a code import that writes in one transaction: rolled back when it was open, so
// the box can say that nothing was written.
inline void TellImportFailed(const std::exception& e, bool inTrans)
{
    QString text = mMain::ErrDescription(e);
    if (inTrans) {
        try {
            Ses().WS->Rollback();
        } catch (...) {
        }
        text += QStringLiteral("\r\rКоды не загружены, в базу ничего не записано.");
    }
    ui::MsgBox(text, ui::vbCritical, QStringLiteral("mImport:LoadExtID"));
}

// The cells that keep a code import from writing, named in one box (the first 20) under Head; true
// when there were any.
inline bool TellImportFaults(const QStringList& faults, const QString& head)
{
    if (faults.isEmpty())
        return false;
    constexpr int kShown = 20;
    QString text = head + QStringLiteral(":\r\r") + QStringList(faults.mid(0, kShown)).join(QLatin1Char('\r'));
    if (faults.size() > kShown)
        text += QStringLiteral("\r… и ещё %1").arg(faults.size() - kShown);
    ui::MsgBox(text, ui::vbCritical, QStringLiteral("mImport:LoadExtID"));
    return true;
}

inline xl::Application& TakeApplication()
{
    if (!Ctl().xlApp)
        Ctl().xlApp = std::make_shared<xl::Application>();
    return *Ctl().xlApp;
}

// Closes the one workbook the reader opened; other workbooks of the application stay.
inline void CloseBook(xl::Workbook*& book)
{
    if (book && Ctl().xlApp) {
        for (int i = 1; i <= Ctl().xlApp->workbookCount(); ++i) {
            if (&Ctl().xlApp->workbook(i) == book) {
                Ctl().xlApp->closeWorkbook(*book);
                break;
            }
        }
    }
    book = nullptr;
}

} // namespace mImport::xlread
