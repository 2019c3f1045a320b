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

#include <cmath>

using namespace mImport::xlread;
namespace kitbom = mImport::kitbom;

namespace {

const QString kNoCode = QStringLiteral("<>");

// Column D of a codes sheet: empty is 0, a number as it is stored, a text by the locale's rules.
// False for what is no number (an error value, "inf", a word).
bool PriceOf(const xl::Worksheet& ws, int row, double& price)
{
    price = 0;
    const xl::Cell* cell = ws.cellAt(row, 4);
    if (!cell || !cell->hasValue())
        return true;
    if (mImport::xlread::IsErrorCell(cell))
        return false;
    if (cell->type == xl::Cell::Number) {
        price = kitbom::ShownDigits(cell->number); // a computed 0.30000000000000004 is the 0.3 shown
        return std::isfinite(price);
    }
    const QString text = mImport::CleanText(ws.text(*cell));
    if (text.isEmpty())
        return true;
    try {
        price = mMain::NzDbl(text);
    } catch (const std::exception&) {
        return false;
    }
    return std::isfinite(price);
}

// A link left empty by older data counts as no code.
QString AsCode(const QString& Link) { return Link.trimmed().isEmpty() ? kNoCode : Link; }

} // namespace

namespace mImport {

namespace {

enum class CharKind { Kept, Separator, Dropped };

CharKind KindOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u > 0x20 && u < 0x7F)
        return CharKind::Kept;
    if (c.isSpace())
        return CharKind::Separator;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
        return CharKind::Dropped;
    default:
        return CharKind::Kept;
    }
}

} // namespace

QString CleanText(const QString& Text)
{
    // Most texts are clean: they are handed back without a copy.
    bool clean = true;
    bool prevBlank = true; // a blank at the start is no more clean than two in a row
    for (const QChar c : Text) {
        const CharKind kind = KindOf(c);
        if (kind == CharKind::Dropped || (kind == CharKind::Separator && (c != u' ' || prevBlank))) {
            clean = false;
            break;
        }
        prevBlank = kind == CharKind::Separator;
    }
    if (clean && !prevBlank)
        return Text;
    if (clean && Text.isEmpty())
        return Text;

    QString out;
    out.reserve(Text.size());
    bool gap = false;
    for (const QChar c : Text) {
        switch (KindOf(c)) {
        case CharKind::Separator:
            gap = true;
            break;
        case CharKind::Dropped:
            break;
        case CharKind::Kept:
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            out += c;
            break;
        }
    }
    return out;
}

QString ExtIDTable(int Type)
{
    switch (Type) {
    case 2: return QStringLiteral("DSI");
    case 3: return QStringLiteral("D28K");
    case 4: return QStringLiteral("D28R");
    case 5: return QStringLiteral("D28M");
    case 7: return QStringLiteral("D28C");
    default: return QString();
    }
}

void LoadExtID()
{
    const QString path = mAPI::ShowFileDialog(FileFilter(), QStringLiteral("Открыть файл"), true);
    if (path.isEmpty())
        return;

    xl::Workbook* book = nullptr;
    bool inTrans = false;
    try {
        xl::Application& app = TakeApplication();
        book = &app.openWorkbook(path);
        app.activate(*book);
        xl::Worksheet& ws = book->worksheet(1);
        if (ws.name() != QStringLiteral("ExtID")) {
            CloseBook(book);
            ui::MsgBox(QStringLiteral("Ошибка в имени страницы"), ui::vbCritical, QStringLiteral("LoadExtID"));
            return;
        }
        const int lastRow = ws.lastRow();
        QCoreApplication::processEvents();

        // The whole sheet is read and checked first: a row that cannot be taken leaves the table
        // as it was, with every such row named.
        struct Code {
            QString code, name;
            double price = 0;
        };
        std::vector<Code> codes;
        QStringList faults;
        for (int r = 2; r <= lastRow; ++r) {
            ws.range(r, 1, r, 3).select();
            const xl::Cell* a = ws.cellAt(r, 1);
            bool tooLong = false;
            const QString code = IsErrorCell(a) ? CleanCell(ws, a) : kitbom::PartNumberCell(ws, a, r, 1, &tooLong);
            if (tooLong)
                faults << QStringLiteral("ячейка A%1: код длиннее %2 знаков").arg(r).arg(kCodeLength);
            else if (IsErrorCell(a))
                faults << QStringLiteral("ячейка A%1: ошибка «%2» вместо кода").arg(r).arg(code);
            else if (code.isEmpty()) {
                // An empty row between groups is passed over; a row of data without its code is
                // named, and none of the sheet is taken.
                if (!CleanCell(ws, r, 2).isEmpty() || !CleanCell(ws, r, 3).isEmpty() || !CleanCell(ws, r, 4).isEmpty())
                    faults << QStringLiteral("ячейка A%1: нет кода").arg(r);
                continue;
            }
            Code c{code, CleanCell(ws, r, 2) + QStringLiteral(" [") + CleanCell(ws, r, 3) + QStringLiteral("]"), 0};
            if (!PriceOf(ws, r, c.price))
                faults << QStringLiteral("ячейка D%1: цена «%2» не число").arg(r).arg(CleanCell(ws, r, 4));
            codes.push_back(std::move(c));
        }
        if (xlread::TellImportFaults(faults, QStringLiteral("Коды не загружены, в базу ничего не записано. Исправьте в листе \"ExtID\"")))
            return;

        // One transaction: the sheet is taken whole or not at all.
        int added = 0, namesChanged = 0, pricesChanged = 0;
        Ses().WS->BeginTrans();
        inTrans = true;
        for (const Code& c : codes) {
            dao::Recordset rs = Db().OpenRecordset(
                QStringLiteral("SELECT ID, ExtName, Prise FROM ExtDbData WHERE ExtID = ?"), {c.code});
            if (rs.Eof()) {
                Db().Execute(QStringLiteral("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES (?, ?, 0, ?)"),
                              {c.code, c.name, c.price});
                ++added;
                continue;
            }
            const QVariant storedName = rs.Fields(QStringLiteral("ExtName"));
            const bool nameDiff = !dao::IsNull(storedName) && storedName.toString() != c.name;
            const bool priceDiff = mMain::NzDbl(rs.Fields(QStringLiteral("Prise"))) != c.price;
            if (nameDiff)
                ++namesChanged;
            if (priceDiff)
                ++pricesChanged;
            if (nameDiff || priceDiff)
                Db().Execute(QStringLiteral("UPDATE ExtDbData SET ExtName = ?, Prise = ? WHERE ID = ?"),
                              {c.name, c.price, rs.Fields(QStringLiteral("ID"))});
        }
        Ses().WS->CommitTrans();
        inTrans = false;
        CloseBook(book);

        QString text = QStringLiteral("Добавлено записей :\t%1\t").arg(added);
        if (namesChanged > 0)
            text += QStringLiteral("\rИзменено название :\t%1\t").arg(namesChanged);
        if (pricesChanged > 0)
            text += QStringLiteral("\rИзменена цена :\t\t%1\t").arg(pricesChanged);
        ui::MsgBox(text, ui::vbInformation, QStringLiteral("Обновление ExtID"));
    } catch (const std::exception& e) {
        xlread::TellImportFailed(e, inTrans);
    }
}

QString UpdateExtIDlink(int Type, const QString& OldCode, const QString& NewCode, qint64 RecordID)
{
    QString result = OldCode;
    if (NewCode == OldCode)
        return NewCode; // nothing to move; writing both flags would free the code its holder keeps
    bool inTrans = false;
    try {
        if (Type < 0 || Type >= int(Ses().sqlSetExtID.size()) || Ses().sqlSetExtID[Type].isEmpty() || ExtIDTable(Type).isEmpty())
            throw osl::Error(5, QStringLiteral("Недопустимый тип записи: %1").arg(Type));
        Ses().WS->BeginTrans();
        inTrans = true;
        {
            // The old code is freed below: it must be the one the record holds now, or a code that
            // another user moved to another record meanwhile would be freed under that holder.
            dao::Recordset holder = Db().OpenRecordset(
                QStringLiteral("SELECT ExtIDlink FROM %1 WHERE ID = ?").arg(ExtIDTable(Type)), {RecordID});
            if (holder.Eof())
                throw osl::Error(dao::errNoCurrentRecord, QStringLiteral("Запись не найдена"));
            if (!mMain::SameStoredText(AsCode(OldCode), AsCode(mMain::NzStr(holder.Fields(0)))))
                throw osl::Error(5, mMain::StaleDataText(QStringLiteral("Обновите данные в окне Редактора.")));
        }
        if (NewCode != kNoCode) {
            // The choice list was read when the dialog opened: another user may have taken the code.
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT flUse FROM ExtDbData WHERE ExtID = ?"),
                                                    {NewCode});
            if (rs.Eof())
                throw osl::Error(5, QStringLiteral("ExtID ") + NewCode + QStringLiteral(" отсутствует в базе"));
            // Links written without the flag (by older link imports) hold their codes too.
            if (rs.Fields(0).toInt() != 0 || ExtIDLinkedElsewhere(NewCode, Type, RecordID))
                throw osl::Error(5, QStringLiteral("ExtID ") + NewCode + QStringLiteral(" уже занят"));
        }
        WriteExtIDlink(Type, OldCode, NewCode, RecordID);
        Ses().WS->CommitTrans();
        inTrans = false;
        result = NewCode;
    } catch (const std::exception& e) {
        if (inTrans) {
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mImport:AddExtID"));
    }
    return result;
}

bool ExtIDLinkedElsewhere(const QString& Code, int Type, qint64 RecordID)
{
    if (AsCode(Code) == kNoCode)
        return false;
    for (int holder : {2, 3, 4, 5, 7}) {
        const QString table = ExtIDTable(holder);
        dao::Recordset rs = holder == Type
                                ? Db().OpenRecordset(QStringLiteral("SELECT ID FROM %1 WHERE ExtIDlink = ? AND ID <> ?").arg(table),
                                                      {Code, RecordID})
                                : Db().OpenRecordset(QStringLiteral("SELECT ID FROM %1 WHERE ExtIDlink = ?").arg(table), {Code});
        if (!rs.Eof())
            return true;
    }
    return false;
}

void WriteExtIDlink(int Type, const QString& OldCode, const QString& NewCode, qint64 RecordID)
{
    Db().Execute(Ses().sqlSetExtID[Type], {NewCode, RecordID});
    // "<>" takes the holder's type as well, which keeps it out of the free-code lists.
    Db().Execute(QStringLiteral("UPDATE ExtDbData SET flUse = ? WHERE ExtID = ?"), {Type, NewCode});
    if (AsCode(OldCode) != kNoCode && OldCode.compare(NewCode, Qt::CaseInsensitive) != 0)
        Db().Execute(QStringLiteral("UPDATE ExtDbData SET flUse = 0 WHERE ExtID = ?"), {OldCode});
}

void DeleteExtIDHolder(int Type, qint64 RecordID)
{
    const QString table = ExtIDTable(Type);
    if (table.isEmpty())
        return;
    QString code = kNoCode;
    {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ExtIDlink FROM %1 WHERE ID = ?").arg(table),
                                                {RecordID});
        if (!rs.Eof())
            code = AsCode(mMain::NzStr(rs.Fields(0)));
    }
    Db().Execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table), {RecordID});
    // "<>" is shared by every record without a code and is never freed.
    if (code == kNoCode || ExtIDLinkedElsewhere(code, Type, RecordID))
        return;
    Db().Execute(QStringLiteral("UPDATE ExtDbData SET flUse = 0 WHERE ExtID = ?"), {code});
}

bool GetExtDbRec(ExtDbRec& Rec)
{
    if (Rec.ExtID.isEmpty())
        return false;
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID, ExtID, ExtName, flUse FROM ExtDbData WHERE ExtID = ?"), {Rec.ExtID});
    if (rs.Eof())
        return false;
    Rec.ID = rs.Fields(QStringLiteral("ID")).toLongLong();
    Rec.ExtID = mMain::NzStr(rs.Fields(QStringLiteral("ExtID")));
    Rec.ExtName = mMain::NzStr(rs.Fields(QStringLiteral("ExtName")));
    Rec.flUse = rs.Fields(QStringLiteral("flUse")).toInt() != 0;
    return true;
}

} // namespace mImport
