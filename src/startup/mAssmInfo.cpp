/*
 * Presents assembly cards from the DSI table as text, finds and sorts rows of a list control,
 * recomputes the stored sub-assembly flags and appends text to the notes window. The card
 * functions share readCard for the lookup and the small formatting helpers for Null, dates and
 * signature lines. Sorting copies the rows, orders a text table and rebuilds the list from the
 * copies. The flag refresh reads everything it needs before it opens its transaction, and relies
 * on the SQL texts held in the session state.
 */
#include "startup/mAssmInfo.h"

#include "controls/PictureBox.h"
#include "controls/cListView.h"
#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain_Lookups.h"
#include "startup/mMainUtil.h"
#include "startup/frmViewData.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <vector>

namespace mMain {

namespace {

// Value of clGroup that marks assemblies. HasSubAssmLine spells the same word inside its SQL, so
// the two must stay in step.
const QString kAssmCol = QStringLiteral("Сборка");

QString text(const dao::Recordset& rs, const char* field)
{
    const QVariant v = rs.Fields(QString::fromLatin1(field));
    return dao::IsNull(v) ? QString() : v.toString();
}

// The column may arrive as a date-time, a date or a number; a number is converted as a Jet date. 5
// March 2021 becomes "05.03.21", while Null and invalid dates give an empty text.
QString dateText(const dao::Recordset& rs, const char* field)
{
    const QVariant v = rs.Fields(QString::fromLatin1(field));
    if (dao::IsNull(v))
        return QString();
    QDate d;
    if (v.metaType().id() == QMetaType::QDateTime)
        d = v.toDateTime().date();
    else if (v.metaType().id() == QMetaType::QDate)
        d = v.toDate();
    else
        d = dao::FromJetDate(v.toDouble()).date();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

// Reads the DSI row by ID (when not 0) or by part number; false when neither is given.
bool readCard(qint64 ID, const QString& PN, dao::Recordset& rs)
{
    // ID wins when both keys are given. A true result only means that the query ran, so the caller
    // must still test Eof.
    if (ID != 0)
        rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM DSI WHERE ID = ?"), {ID});
    else if (!PN.isEmpty())
        rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM DSI WHERE PartNumb = ?"), {PN});
    else
        return false;
    return true;
}

// "<label>\t<name>\t[\t]<date>", or the label alone without a name. The second tab lines the dates
// up for names of at most MaxShort characters.
QString signLine(const QString& label, const QString& name, const QString& date, int maxShort)
{
    if (name.isEmpty())
        return label;
    QString s = label + QLatin1Char('\t') + name + QLatin1Char('\t');
    // With maxShort 7 a six-character name is followed by two tabs and a nine-character name by
    // one, so both dates start at the same tab stop.
    if (name.size() <= maxShort)
        s += QLatin1Char('\t');
    return s + date;
}

} // namespace

// Without a key the result is empty; with a key that matches no row it is the "not found" message,
// so a non-empty result does not prove that the card exists.
QString GetAssmInfoText(qint64 ID, const QString& PN, bool WithPNName, bool WithSignatures)
{
    dao::Recordset rs;
    if (!readCard(ID, PN, rs))
        return QString();
    if (rs.Eof())
        return QStringLiteral(" Сборка не найдена в Базе!");

    // This blank line remains only when signatures are not wanted; otherwise the joined lines
    // replace it.
    QString s = QStringLiteral("   \r\n");
    if (WithSignatures) {
        const QString razrab = text(rs, "Razrab");
        QStringList lines;
        // Without a developer's name the author is shown instead, and no date goes with it.
        if (razrab.isEmpty())
            lines << QStringLiteral(" Автор\t\t") + text(rs, "Author");
        else
            lines << signLine(QStringLiteral(" Разработал"), razrab, dateText(rs, "DateR"), 7);
        lines << signLine(QStringLiteral(" Проверил"), text(rs, "Prov"), dateText(rs, "DateP"), 7);
        lines << signLine(QStringLiteral(" Утвердил"), text(rs, "Utv"), dateText(rs, "DateU"), 7);
        lines << signLine(QStringLiteral(" Изменил"), text(rs, "Edit"), dateText(rs, "DateE"), 7);
        lines << QStringLiteral(" Примечание\t") + text(rs, "Descript");
        s = lines.join(QLatin1Char('\n'));
    }
    // The heading is put in front of whatever was built above, so it works with or without the
    // signatures.
    if (WithPNName) {
        s = QStringLiteral(" Обозначение\t") + text(rs, "PartNumb") + QLatin1Char('\n')
            + QStringLiteral(" Наименов.\t") + FormatKodName(text(rs, "KodName"))
            + QLatin1Char('\n') + s;
    }
    return s;
}

// Returns true only when a card was read and printed. A ready text, a missing key and an unknown
// assembly all give false.
bool PrintAssmInfo(PictureBox& Box, const QString& Text, qint64 ID, const QString& PN)
{
    Box.AutoRedraw(true);
    Box.Cls();
    // A ready text takes precedence, and the database is not read at all.
    if (!Text.isEmpty()) {
        Box.Print(Text);
        return false;
    }
    dao::Recordset rs;
    if (!readCard(ID, PN, rs))
        return false;
    if (rs.Eof()) {
        Box.Print(QStringLiteral("Сборка не найдена в Базе!"));
        return false;
    }
    QStringList lines;
    lines << QStringLiteral("Обозн.\t") + text(rs, "PartNumb");
    lines << QStringLiteral("Наим.\t") + text(rs, "KodName");
    const QString razrab = text(rs, "Razrab");
    // These labels are shorter than those of GetAssmInfoText, and the limit for the second tab is
    // 6 here instead of 7.
    if (razrab.isEmpty())
        lines << QStringLiteral("Автор\t") + text(rs, "Author");
    else
        lines << signLine(QStringLiteral("Разр."), razrab, dateText(rs, "DateR"), 6);
    lines << signLine(QStringLiteral("Пров."), text(rs, "Prov"), dateText(rs, "DateP"), 6);
    lines << signLine(QStringLiteral("Утв."), text(rs, "Utv"), dateText(rs, "DateU"), 6);
    lines << signLine(QStringLiteral("Изм."), text(rs, "Edit"), dateText(rs, "DateE"), 6);
    lines << QStringLiteral("Прим.\t") + text(rs, "Descript");
    Box.Print(lines.join(QLatin1Char('\n')));
    Box.AutoRedraw(false);
    return true;
}

void PrintToPicture(PictureBox& Box, const QString& Text)
{
    Box.AutoRedraw(true);
    Box.Cls();
    Box.Print(Text);
    Box.AutoRedraw(false);
}

// ---------------------------------------------------------------- rows of a list

namespace {
// The result tells a cell that really holds 0 from one that is not a number, since id is 0 in both
// cases. " 42 " gives 42; an empty cell gives false.
bool cellId(const cListView& lv, int col, int row, qint64& id)
{
    bool ok = false;
    id = lv.ItemText(col, row).trimmed().toLongLong(&ok);
    return ok;
}
} // namespace

// Compares with column 0 and returns the first matching row, skipping cells that are not numbers.
int FindLVItemByID(qint64 ID, const cListView& lv)
{
    const int n = lv.count();
    for (int i = 0; i < n; ++i) {
        qint64 v = 0;
        if (cellId(lv, 0, i, v) && v == ID)
            return i;
    }
    return -1;
}

// The order is crossed: ID1 is looked for in column 1 and ID2 in column 0. The call (5, 9) finds
// the row with 9 in column 0 and 5 in column 1.
int FindLVItemBy2IDs(qint64 ID1, qint64 ID2, const cListView& lv)
{
    const int n = lv.count();
    for (int i = 0; i < n; ++i) {
        qint64 a = 0, b = 0;
        if (cellId(lv, 1, i, a) && a == ID1 && cellId(lv, 0, i, b) && b == ID2)
            return i;
    }
    return -1;
}

// The list is cleared and refilled, so a row property survives only if RowCopy holds it; a new
// property must be added to the copy, the reading loop and the rebuilding loop. An empty list or a
// column out of range leaves the list untouched.
void SortLV(cListView& lv, int Column, bool Descending, int IconCol)
{
    const int C = lv.ColumnsCount();
    const int R = lv.count();
    if (R == 0 || C == 0 || Column < 0 || Column >= C)
        return;

    struct RowCopy {
        std::vector<QString> text;
        std::vector<int> fore, back, subIcon;
        int baseFore = -1, baseBack = -1;
        qint64 data = 0;
        int icon = 0, indent = 0;
    };
    std::vector<RowCopy> rows(static_cast<size_t>(R));
    // The sort table: texts in 0..C-1, text colours of columns 1.. in C..2C-2, the icon of IconCol
    // in 2C-1, and the row's place before the sort in 2C, so that everything else follows it.
    Array2D<QString> table(0, R - 1, 0, 2 * C);
    for (int r = 0; r < R; ++r) {
        RowCopy& c = rows[size_t(r)];
        c.text.resize(size_t(C));
        c.fore.resize(size_t(C));
        c.back.resize(size_t(C));
        c.subIcon.resize(size_t(C));
        for (int s = 0; s < C; ++s) {
            c.text[size_t(s)] = lv.ItemText(s, r);
            c.fore[size_t(s)] = lv.SubItemForeColor(r, s);
            c.back[size_t(s)] = lv.SubItemBackColor(r, s);
            c.subIcon[size_t(s)] = s == 0 ? -1 : lv.SubItemIconIndex(r, s);
            table(r, s) = c.text[size_t(s)];
            // Column 0 is left out because its slot would be C-1, the text of the last column.
            // With C = 3 the texts take 0..2, the colours 3 and 4, the icon 5 and the old place 6.
            if (s >= 1)
                table(r, C - 1 + s) = QString::number(c.fore[size_t(s)]);
        }
        c.baseFore = lv.ItemForeColor(r);
        c.baseBack = lv.ItemBackColor(r);
        c.data = lv.itemData(r);
        c.icon = lv.ItemIconIndex(r);
        c.indent = lv.ItemIndent(r);
        if (IconCol >= 0 && IconCol < C)
            table(r, 2 * C - 1) = QString::number(IconCol == 0 ? c.icon : c.subIcon[size_t(IconCol)]);
        table(r, 2 * C) = QString::number(r);
    }

    mSort::QuickSort2D(table, Column, 0, R - 1, Descending);

    lv.Clear();
    for (int r = 0; r < R; ++r) {
        // The last table column leads back to the copy: if sorted row 0 carries "4", the new first
        // row is built from rows[4].
        const RowCopy& c = rows[size_t(table(r, 2 * C).toInt())];
        // Background comes before foreground in this call. The index it returns, not r, addresses
        // the new row below.
        const int i = lv.AddItem(c.text[0], -1, c.icon, c.indent, c.data, c.baseBack, c.baseFore);
        for (int s = 0; s < C; ++s) {
            if (s >= 1) {
                lv.ItemText(s, i, c.text[size_t(s)]);
                // -1 marks a cell without an icon. Column 0 always has -1 here because its icon
                // went in through AddItem.
                if (c.subIcon[size_t(s)] >= 0)
                    lv.SubItemIconIndex(i, s, c.subIcon[size_t(s)]);
            }
            lv.SubItemForeColor(i, s, c.fore[size_t(s)]);
            lv.SubItemBackColor(i, s, c.back[size_t(s)]);
        }
        lv.RedrawItem(i);
    }
}

// ---------------------------------------------------------------- sub-assembly flags

bool HasSubAssmLine(qint64 AssmID)
{
    const QString& sql = Ses().sqlSpc[2];
    // The conditions are appended to this text, so it must be loaded, end before any WHERE and
    // define the aliases Spc and ClsP.
    if (sql.isEmpty())
        throw osl::RuntimeError(9);
    return AnyRow({sql + QStringLiteral(" WHERE Spc.AssmID = ? AND ClsP.clGroup = 'Сборка'")}, {AssmID});
}

// Works in two passes: first all flags are computed into memory, then they are written in one
// transaction, so either every flag is updated or, after a rollback, none. Errors derived from
// std::exception are shown to the user and reported as false.
bool RefreshSubAssmFlags()
{
    bool inTrans = false;
    try {
        ui::WaitCursor wait;
        // The fallback uses the same aliases and supplies ID, because the condition on ClsItem and
        // the loop below serve both texts.
        const QString items = Ses().sqlItem[1].isEmpty()
            ? QStringLiteral("SELECT Item.ID FROM ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID")
            : Ses().sqlItem[1];
        dao::Recordset rs = Db().OpenRecordset(items + QStringLiteral(" WHERE ClsItem.clGroup = ?"), {kAssmCol});
        std::vector<std::pair<qint64, bool>> flags;
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            flags.emplace_back(id, HasSubAssmLine(id));
        }
        Ses().WS->BeginTrans();
        // Set only after BeginTrans has succeeded, so a failure before that point does not roll
        // back a transaction that never began.
        inTrans = true;
        for (const auto& [id, has] : flags)
            Db().Execute(QStringLiteral("UPDATE DSI SET SubAssm = ? WHERE ID = ?"), {has, id});
        Ses().WS->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        if (inTrans) {
            // A failure of the rollback itself is swallowed so that the message shows the first
            // error.
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(oe ? oe->description() : QString::fromUtf8(e.what()), ui::vbCritical,
                   QStringLiteral("frmMain:RefreshSubAssmFlags"));
        return false;
    }
}

// ---------------------------------------------------------------- notes window

void ShowViewData(const QString& Text)
{
    frmViewData* f = frmViewData::Load();
    QString all = f->Text1->toPlainText();
    if (!all.isEmpty())
        all += QStringLiteral("\n\n");
    // Remembers where the new text starts. "abc" already in the window plus two line breaks gives
    // 5; an empty window gives 0. It is applied after setPlainText, which resets the cursor, so
    // the window opens at the added text.
    const int caret = int(all.size());
    f->Text1->setPlainText(all + ui::normalizeLineBreaks(Text));
    QTextCursor cursor = f->Text1->textCursor();
    cursor.setPosition(caret);
    f->Text1->setTextCursor(cursor);
    f->show();
}

} // namespace mMain
