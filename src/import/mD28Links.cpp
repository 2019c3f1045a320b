// Exchange of the replacement tables' external codes with a spreadsheet.
#include "import/mImport.h"

#include "import/ImportBook.h"
#include "import/KitBom.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCoreApplication>
#include <QHash>

#include <cmath>

using namespace mImport::xlread;
namespace kitbom = mImport::kitbom;

namespace {

constexpr int kNotFoundColor = 3; // red
constexpr int kHeldColor = 46;    // orange

enum class Outcome { Updated, Unchanged, NotFound, Held };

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
        // Every sheet is read and checked first: a sheet or row that cannot be taken leaves every
        // link as it was, with each of them named.
        struct Link {
            int type = 0;
            xl::Worksheet* ws = nullptr;
            int row = 0;
            QString code;
            qint64 pkiId = 0;
            Outcome outcome = Outcome::Updated;
        };
        std::vector<Link> links;
        // The first row of each component (type and ID), in links.
        QHash<std::pair<int, qint64>, size_t> firstOf;
        QStringList faults;
        for (int type : {3, 4, 5}) {
            const QString sheetName = QString::number(type);
            xl::Worksheet* ws = book.findWorksheet(sheetName);
            if (!ws) {
                faults << QStringLiteral("нет страницы \"") + sheetName + QStringLiteral("\"");
                continue;
            }
            ws->activate();
            const int lastRow = ws->lastRow();
            QCoreApplication::processEvents();
            for (int r = 1; r <= lastRow; ++r) {
                ws->range(r, 1, r, 3).select();
                const QString where = QStringLiteral("страница \"%1\", строка %2: ").arg(sheetName).arg(r);
                const xl::Cell* a = ws->cellAt(r, 1);
                bool tooLong = false;
                const QString code = IsErrorCell(a) ? CleanCell(*ws, a) : kitbom::PartNumberCell(*ws, a, r, 1, &tooLong);
                if (code.isEmpty() && !tooLong) {
                    // An empty row between groups is passed over; a row of data without its code
                    // is named, and nothing of the book is taken.
                    if (!CleanCell(*ws, r, 2).isEmpty() || !CleanCell(*ws, r, 3).isEmpty())
                        faults << where + QStringLiteral("нет кода");
                    continue;
                }
                if (tooLong || IsErrorCell(a)) {
                    faults << where + (tooLong ? QStringLiteral("код длиннее %1 знаков").arg(kCodeLength)
                                               : QStringLiteral("ошибка «%1» вместо кода").arg(code));
                    continue;
                }
                // The component's ID as stored: a number by its value, a text by its digits.
                const xl::Cell* b = ws->cellAt(r, 2);
                qint64 pkiId = 0;
                bool ok = false;
                if (b && b->type == xl::Cell::Number) {
                    const double n = kitbom::ShownDigits(b->number);
                    ok = std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 9.0e15;
                    pkiId = ok ? qint64(n) : 0;
                } else if (!IsErrorCell(b)) {
                    pkiId = CleanCell(*ws, b).toLongLong(&ok);
                }
                if (!ok) {
                    faults << where + QStringLiteral("«%1» не номер компонента").arg(CleanCell(*ws, b));
                    continue;
                }
                // A component given two codes would keep the later one, the earlier replaced unseen.
                const auto first = firstOf.constFind({type, pkiId});
                if (first == firstOf.constEnd()) {
                    firstOf.insert({type, pkiId}, links.size());
                } else if (links[*first].code.compare(code, Qt::CaseInsensitive) != 0) {
                    faults << QStringLiteral("страница \"%1\", строки %2 и %3: компоненту %4 даны разные коды («%5», «%6»)")
                                  .arg(sheetName)
                                  .arg(links[*first].row)
                                  .arg(r)
                                  .arg(pkiId)
                                  .arg(links[*first].code, code);
                    continue;
                }
                links.push_back({type, ws, r, code, pkiId, Outcome::Updated});
            }
        }
        if (TellImportFaults(faults, QStringLiteral("Коды не загружены, в базу ничего не записано")))
            return;

        // One transaction: every link of the book is written, or none.
        Ses().WS->BeginTrans();
        inTrans = true;
        for (Link& l : links) {
            const QString table = mImport::ExtIDTable(l.type);
            dao::Recordset rs = Db().OpenRecordset(
                QStringLiteral("SELECT ID, ExtIDlink FROM %1 WHERE PKIID = ? ORDER BY ID").arg(table), {l.pkiId});
            // A link to a code missing from ExtDbData would hide the row from the replacement
            // table's list: such a row is treated as not found.
            dao::Recordset known = Db().OpenRecordset(QStringLiteral("SELECT ID FROM ExtDbData WHERE ExtID = ?"), {l.code});
            if (rs.Eof() || known.Eof()) {
                l.outcome = Outcome::NotFound;
                continue;
            }
            const qint64 rowId = rs.Fields(0).toLongLong();
            QString old = mMain::NzStr(rs.Fields(1));
            if (old.trimmed().isEmpty())
                old = QStringLiteral("<>");
            if (old.compare(l.code, Qt::CaseInsensitive) == 0) {
                // Already this row's: nothing changes but a flag that an older import left unset.
                l.outcome = Outcome::Unchanged;
                Db().Execute(QStringLiteral("UPDATE ExtDbData SET flUse = ? WHERE ExtID = ? AND flUse = 0"),
                              {l.type, l.code});
            } else if (mImport::ExtIDLinkedElsewhere(l.code, l.type, rowId)) {
                l.outcome = Outcome::Held;
            } else {
                mImport::WriteExtIDlink(l.type, old, l.code, rowId);
            }
        }
        Ses().WS->CommitTrans();
        inTrans = false;

        int updated = 0, unchanged = 0, notFound = 0, held = 0;
        for (const Link& l : links) {
            switch (l.outcome) {
            case Outcome::NotFound:
                l.ws->range(l.row, 1, l.row, 3).setFontColorIndex(kNotFoundColor);
                ++notFound;
                break;
            case Outcome::Held:
                l.ws->range(l.row, 1, l.row, 3).setFontColorIndex(kHeldColor);
                ++held;
                break;
            case Outcome::Updated:
                ++updated;
                break;
            case Outcome::Unchanged:
                ++unchanged;
                break;
            }
        }
        QString text = QStringLiteral("Добавлено записей :\t%1\t").arg(updated);
        if (notFound > 0)
            text += QStringLiteral("\rНе найденные ПКИ отмечены красным цветом");
        if (held > 0)
            text += QStringLiteral("\rНе записано кодов, занятых другими записями: %1 (отмечены оранжевым цветом)").arg(held);
        if (unchanged > 0)
            text += QStringLiteral("\rБез изменений (код уже записан): %1").arg(unchanged);
        Ctl().xlApp->setVisible(true); // the rows not found are shown in red
        ui::MsgBox(text, ui::vbInformation, QStringLiteral("Обновление ExtID"));
    } catch (const std::exception& e) {
        TellImportFailed(e, inTrans);
    }
}

} // namespace mD28
