// Exchange of the replacement tables' external codes with a spreadsheet.
#include "import/mImport.h"

#include "import/ImportBook.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCoreApplication>

using namespace mImport::xlread;

namespace {

constexpr int kNotFoundColor = 3; // red
constexpr int kHeldColor = 46;    // orange

enum class Outcome { Updated, NotFound, Held };

} // namespace

namespace mD28 {

void ExportD28ExtIDlinks()
{
    try {
        xl::Workbook& book = TakeApplication().addWorkbook();
        for (int type : {5, 4, 3}) {
            xl::Worksheet& ws = book.addWorksheet(QString::number(type));
            dao::Recordset rs = Db().OpenRecordset(Ses().sqlD28[type] + QStringLiteral(" WHERE D28.ExtIDlink <> ?"),
                                                    {QStringLiteral("<>")});
            std::vector<QStringList> block;
            for (; !rs.Eof(); rs.MoveNext())
                block.push_back({mMain::NzStr(rs.Fields(QStringLiteral("ExtIDlink"))),
                                 mMain::NzStr(rs.Fields(QStringLiteral("PKIID"))),
                                 mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")))});
            rs.Close();
            if (block.empty())
                continue; // a table without linked rows leaves its sheet empty
            xl::Range cells = ws.range(1, 1, int(block.size()), 3);
            cells.setBorder(xl::xlEdgeTop)
                .setBorder(xl::xlEdgeBottom)
                .setBorder(xl::xlEdgeRight)
                .setBorder(xl::xlInsideVertical)
                .setVerticalAlignment(xl::xlCenter)
                .setHorizontalAlignment(xl::xlLeft)
                .setFontSize(8)
                .setNumberFormat(QStringLiteral("@"));
            ws.setTexts(1, 1, block);
            cells.autoFitColumns();
        }
        Ctl().xlApp->setVisible(true);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mD28:ExportD28ExtIDlinks"));
    }
}

void ImportD28ExtIDlinks()
{
    const QString path = mAPI::ShowFileDialog(FileFilter(), QStringLiteral("Открыть файл"), true);
    if (path.isEmpty())
        return;
    bool inTrans = false;
    try {
        xl::Workbook& book = TakeApplication().openWorkbook(path);
        Ctl().xlApp->activate(book);
        int updated = 0, notFound = 0, held = 0;
        for (int type : {3, 4, 5}) {
            const QString sheetName = QString::number(type);
            xl::Worksheet* ws = book.findWorksheet(sheetName);
            if (!ws)
                throw osl::Error(9, QStringLiteral("Нет страницы \"") + sheetName + QStringLiteral("\""));
            ws->activate();
            const int lastRow = ws->lastRow();
            const QString table = mImport::ExtIDTable(type);
            QCoreApplication::processEvents();
            for (int r = 1; r <= lastRow; ++r) {
                ws->range(r, 1, r, 3).select();
                const QString code = CleanCell(*ws, r, 1);
                if (code.isEmpty())
                    break;
                const QString idText = CleanCell(*ws, r, 2);
                bool ok = false;
                const qint64 pkiId = idText.toLongLong(&ok);
                if (!ok)
                    throw osl::Error(13, QStringLiteral("Несоответствие типа: \"") + idText +
                                             QStringLiteral("\" в строке %1 страницы \"%2\"").arg(r).arg(sheetName));
                // The link and the flags of both codes change in one write.
                Ses().WS->BeginTrans();
                inTrans = true;
                dao::Recordset rs = Db().OpenRecordset(
                    QStringLiteral("SELECT ID, ExtIDlink FROM %1 WHERE PKIID = ? ORDER BY ID").arg(table), {pkiId});
                // A link to a code missing from ExtDbData would hide the row from the replacement
                // table's list: such a row is treated as not found.
                dao::Recordset known = Db().OpenRecordset(
                    QStringLiteral("SELECT ID FROM ExtDbData WHERE ExtID = ?"), {code});
                Outcome outcome = Outcome::Updated;
                if (rs.Eof() || known.Eof()) {
                    outcome = Outcome::NotFound;
                } else {
                    const qint64 rowId = rs.Fields(0).toLongLong();
                    QString old = mMain::NzStr(rs.Fields(1));
                    if (old.trimmed().isEmpty())
                        old = QStringLiteral("<>");
                    if (old.compare(code, Qt::CaseInsensitive) == 0) {
                        // Already this row's: only a flag that an older import left unset is mended.
                        Db().Execute(QStringLiteral("UPDATE ExtDbData SET flUse = ? WHERE ExtID = ? AND flUse = 0"),
                                      {type, code});
                    } else if (mImport::ExtIDLinkedElsewhere(code, type, rowId)) {
                        outcome = Outcome::Held;
                    } else {
                        mImport::WriteExtIDlink(type, old, code, rowId);
                    }
                }
                Ses().WS->CommitTrans();
                inTrans = false;
                switch (outcome) {
                case Outcome::NotFound:
                    ws->range(r, 1, r, 3).setFontColorIndex(kNotFoundColor);
                    ++notFound;
                    break;
                case Outcome::Held:
                    ws->range(r, 1, r, 3).setFontColorIndex(kHeldColor);
                    ++held;
                    break;
                case Outcome::Updated:
                    ++updated;
                    break;
                }
            }
        }
        QString text = QStringLiteral("Добавлено записей :\t%1\t").arg(updated);
        if (notFound > 0)
            text += QStringLiteral("\rНе найденные ПКИ отмечены красным цветом");
        if (held > 0)
            text += QStringLiteral("\rНе записано кодов, занятых другими записями: %1 (отмечены оранжевым цветом)").arg(held);
        Ctl().xlApp->setVisible(true); // the rows not found are shown in red
        ui::MsgBox(text, ui::vbInformation, QStringLiteral("Обновление ExtID"));
    } catch (const std::exception& e) {
        if (inTrans) {
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mImport:LoadExtID"));
    }
}

} // namespace mD28
