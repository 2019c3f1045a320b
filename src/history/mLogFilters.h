#pragma once
// The filter lists of the history windows: the date boxes and the distinct-value boxes, and the
// conditions they give. A condition is a fragment of Jet SQL with its bound values; the values that
// the user picks or types never enter the statement text.

#include "platform/dao/dao.h"

#include <QDate>
#include <QString>
#include <QVariantList>

class QComboBox;

namespace mLog {

// One condition of a history query.
struct Cond {
    QString Sql;          // e.g. "AssmPN = ?"; empty when the box imposes nothing
    QVariantList Params;  // the values of its "?" in order
    bool IsEmpty() const { return Sql.isEmpty(); }
    void Clear() { Sql.clear(); Params.clear(); }
};

// Joins the non-empty conditions with " AND ", appending their values to Params.
QString JoinConds(const std::vector<const Cond*>& Conds, QVariantList& Params);

// Day numbers of the journal (days since 30 December 1899) and their text "dd/mm/yy" with the
// system's date separator.
qint64 DayNumber(const QDate& Date);
QDate DayDate(qint64 Day);
qint64 Today();
QString DayText(qint64 Day);

// The day number of the entry a date box shows (kept with the entry, never parsed back from its
// text); -1 when the box shows nothing.
qint64 BoxDay(const QComboBox* Box);

// Fills the "from" box (emptied first) and the "to" box (appended to; may be null) with the
// distinct dates of the table, ascending, and today when the newest date is earlier (or the table
// is empty).
void FillDateFilters(const QString& Table, QComboBox* FromBox, QComboBox* ToBox, const QString& DateColumn);

// The distinct-value fillers: read the values, refill the box with "*" and the values sorted
// without regard to case, widen its drop-down list, and reselect the text the box showed ("*" when
// it is gone). Null and empty values are left out. Reselection happens with Ses().NoCbEvents set and
// without signals; the caller recomputes the box's condition afterwards. Ses().NoCbEvents is clear on
// return. TableCond is " WHERE <code column> IN (...)" or empty.
void FillChangeTypeFilter(const QString& Table, QComboBox* Box, const Cond& DateCond, const QString& TableCond);
void FillColumnFilter(const QString& Table, QComboBox* Box, const QString& TableCond, const QString& Column,
                      const Cond& DateCond);
// Appends to Out the distinct non-empty texts of one column of the rows not already there, walked
// from the last row backwards.
void Collect(dao::Recordset& rs, int Field, QStringList& Out);
void FillCbPair(const QString& Table, const QString& Column1, const QString& Column2, QComboBox* Box1,
                QComboBox* Box2, const QString& TableCond, const Cond& DateCond);

// The WHERE part of a filler: the table condition (or " WHERE ") and the date condition.
QString FillerWhere(const QString& TableCond, const Cond& DateCond, QVariantList& Params);

// Refills a box with "*" and Values (already in order), reselecting Remembered (exact comparison)
// or "*"; sets the drop-down width. Used by the fillers and by the windows' own lists.
void RefillBox(QComboBox* Box, const QStringList& Values, const QString& Remembered, bool WithStar = true);
// Drop-down width: 85/100 of the greater of the box's width and the widest of Texts.
void SetDropDownWidth(QComboBox* Box, const QStringList& Texts);

} // namespace mLog
