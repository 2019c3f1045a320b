/*
 * Fills the filter boxes of the journal windows from the database and converts between dates and
 * day numbers. The text fillers build a SELECT DISTINCT, gather the values with Collect, sort them
 * and pass them to RefillBox, which restores the user's choice where it can. Conditions travel as
 * SQL text plus a parameter list, and the two must keep the same order. FillDateFilters works
 * apart from this: it stores the day number with each entry, and BoxDay reads it back.
 */
#include "history/mLogFilters.h"

#include "controls/mSort.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QSet>
#include <QSignalBlocker>
#include <cmath>

namespace mLog {

namespace {

// Day 0 of the numbering used for stored dates, so 1 January 1900 is day 2.
const QDate kDayZero(1899, 12, 30);


void SortTexts(QStringList& Values)
{
    // QuickSort takes the first and last index, both included; the test keeps an empty list from
    // passing -1.
    if (Values.size() > 1)
        mSort::QuickSort(Values, 0, static_cast<int>(Values.size()) - 1);
}

QString RememberedText(const QComboBox* Box)
{
    const QString t = Box->currentText();
    return t.isEmpty() ? QStringLiteral("*") : t;
}

// Fills Box with the sorted distinct texts of the first column the query returns, keeping the
// user's choice when it is still there.
void RefillFromQuery(QComboBox* Box, const QString& Sql, const QVariantList& Params)
{
    dao::Recordset rs = Db().OpenRecordset(Sql, Params, dao::dbOpenSnapshot);
    QStringList values;
    Collect(rs, 0, values);
    rs.Close();
    SortTexts(values);
    // The present text is read as an argument, before RefillBox clears the box.
    RefillBox(Box, values, RememberedText(Box));
}

} // namespace

// Distinct non-empty texts of one column of the rows, walked from the last row backwards.
void Collect(dao::Recordset& rs, int Field, QStringList& Out)
{
    // Both ends at once means no rows, and MoveLast would have nothing to go to. After an earlier
    // pass only Bof is true, so the same recordset can be walked again for another column.
    if (rs.Eof() && rs.Bof())
        return;
    // A set, not a search of Out: a log of many distinct texts would take minutes to open.
    QSet<QString> seen(Out.cbegin(), Out.cend());
    rs.MoveLast();
    while (!rs.Bof()) {
        const QVariant v = rs.Fields(Field);
        if (!dao::IsNull(v)) {
            const QString s = mMain::NzStr(v);
            // DISTINCT works on whole rows, so a query for two columns can repeat a value in one
            // of them: the rows (A,1) and (A,2) give A once.
            if (!s.isEmpty() && !seen.contains(s)) {
                seen.insert(s);
                Out << s;
            }
        }
        rs.MovePrevious();
    }
}

// Null and empty conditions are skipped, and the parameters are appended in the order of their
// SQL. "A=?" with 1 and "B=?" with 2 give "A=? AND B=?" with 1, 2. No brackets are added, so a
// condition containing OR must bring its own.
QString JoinConds(const std::vector<const Cond*>& Conds, QVariantList& Params)
{
    QStringList parts;
    for (const Cond* c : Conds) {
        if (!c || c->IsEmpty())
            continue;
        parts << c->Sql;
        Params << c->Params;
    }
    return parts.join(QStringLiteral(" AND "));
}

qint64 DayNumber(const QDate& Date) { return kDayZero.daysTo(Date); }
QDate DayDate(qint64 Day) { return kDayZero.addDays(Day); }
qint64 Today() { return DayNumber(mLog::CurrentTime().date()); }
QString DayText(qint64 Day) { return GuardDateText(DayDate(Day)); }

// Gives the day number stored with the selected entry, or -1 for a null box, no selection or an
// entry without data.
qint64 BoxDay(const QComboBox* Box)
{
    if (!Box || Box->currentIndex() < 0)
        return -1;
    const QVariant v = Box->itemData(Box->currentIndex());
    return v.isValid() ? v.toLongLong() : -1;
}

void FillDateFilters(const QString& Table, QComboBox* FromBox, QComboBox* ToBox, const QString& DateColumn)
{
    const QSignalBlocker b1(FromBox);
    FromBox->clear();
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT DISTINCT ") + DateColumn + QStringLiteral(" FROM ") +
                                               Table + QStringLiteral("  ORDER BY Date"),
                                           {}, dao::dbOpenSnapshot);
    qint64 last = -1;
    bool any = false;
    std::unique_ptr<QSignalBlocker> b2;
    if (ToBox)
        b2 = std::make_unique<QSignalBlocker>(ToBox);
    while (!rs.Eof()) {
        const QVariant v = rs.Fields(0);
        // Moves on before the null test, since the continue below would otherwise stay on the same
        // row for ever.
        rs.MoveNext();
        if (dao::IsNull(v))
            continue;
        // The whole part is the day and the fraction the time: 45000.75 becomes 45000.
        const qint64 day = static_cast<qint64>(std::floor(v.toDouble()));
        FromBox->addItem(DayText(day), day);
        if (ToBox)
            ToBox->addItem(DayText(day), day);
        last = day;
        any = true;
    }
    rs.Close();
    const qint64 today = Today();
    // Offers today even when the journal has no entry for it yet. If the last day read is already
    // today, it is not added twice.
    if (!any || last < today) {
        FromBox->addItem(DayText(today), today);
        if (ToBox)
            ToBox->addItem(DayText(today), today);
    }
    FromBox->setCurrentIndex(-1);
    if (ToBox)
        ToBox->setCurrentIndex(-1);
}

// TableCond has to bring its own WHERE: " WHERE SpcTabl IN (1)" with the date condition "Date>=?"
// gives " WHERE SpcTabl IN (1) AND Date>=?". Without a date condition it is returned unchanged,
// possibly empty, and Params is left alone.
QString FillerWhere(const QString& TableCond, const Cond& DateCond, QVariantList& Params)
{
    if (DateCond.IsEmpty())
        return TableCond;
    Params << DateCond.Params;
    return (TableCond.isEmpty() ? QStringLiteral(" WHERE ") : TableCond + QStringLiteral(" AND ")) + DateCond.Sql;
}

void SetDropDownWidth(QComboBox* Box, const QStringList& Texts)
{
    if (Texts.isEmpty())
        return;
    const QFontMetrics fm(Box->font());
    int widest = 0;
    for (const QString& t : Texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    // Takes 85 percent of the wider of box and longest text: a box of 100 pixels with a text of
    // 200 gives a list at least 170 wide.
    const int w = static_cast<int>(std::lround(std::max(Box->width(), widest) * 85.0 / 100.0));
    Box->view()->setMinimumWidth(w);
}

void RefillBox(QComboBox* Box, const QStringList& Values, const QString& Remembered, bool WithStar)
{
    Ses().NoCbEvents = true;
    {
        const QSignalBlocker block(Box);
        Box->clear();
        if (WithStar)
            Box->addItem(QStringLiteral("*"));
        Box->addItems(Values);
        SetDropDownWidth(Box, Values);
        int idx = -1;
        for (int i = 0; i < Box->count(); ++i) {
            if (Box->itemText(i) == Remembered) {
                idx = i;
                break;
            }
        }
        // A remembered text that is no longer listed falls back to "*"; without the star entry
        // nothing is selected.
        if (idx < 0 && WithStar)
            idx = 0;
        Box->setCurrentIndex(idx);
        if (idx >= 0 && Box->isEditable())
            Box->setEditText(Box->itemText(idx));
    }
    Ses().NoCbEvents = false;
}

void FillChangeTypeFilter(const QString& Table, QComboBox* Box, const Cond& DateCond, const QString& TableCond)
{
    QVariantList params;
    // The inner join offers just the change types that occur in this journal under the given
    // conditions. FillerWhere fills params while the text is built.
    const QString sql = QStringLiteral("SELECT DISTINCT LogAction.ChangeType FROM LogAction INNER JOIN ") + Table +
                        QStringLiteral(" ON LogAction.ID = ") + Table + QStringLiteral(".ActionID") +
                        FillerWhere(TableCond, DateCond, params);
    RefillFromQuery(Box, sql, params);
}

void FillColumnFilter(const QString& Table, QComboBox* Box, const QString& TableCond, const QString& Column,
                      const Cond& DateCond)
{
    QVariantList params;
    // Table and column names are joined in as text, because a query parameter can stand only for a
    // value.
    const QString sql = QStringLiteral("SELECT DISTINCT ") + Column + QStringLiteral(" FROM ") + Table +
                        FillerWhere(TableCond, DateCond, params);
    RefillFromQuery(Box, sql, params);
}

void FillCbPair(const QString& Table, const QString& Column1, const QString& Column2, QComboBox* Box1,
                QComboBox* Box2, const QString& TableCond, const Cond& DateCond)
{
    QVariantList params;
    const QString sql = QStringLiteral("SELECT DISTINCT ") + Column1 + QStringLiteral(",") + Column2 +
                        QStringLiteral(" FROM ") + Table + FillerWhere(TableCond, DateCond, params);
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
    QStringList v1, v2;
    Collect(rs, 0, v1);
    // Second pass over the same recordset. Each column gets its own list, so a choice in one box
    // does not narrow the other.
    Collect(rs, 1, v2);
    rs.Close();
    SortTexts(v1);
    SortTexts(v2);
    const QString r1 = RememberedText(Box1);
    const QString r2 = RememberedText(Box2);
    RefillBox(Box1, v1, r1);
    RefillBox(Box2, v2, r2);
}

} // namespace mLog
