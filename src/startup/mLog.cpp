#include "startup/mLog.h"
#include "startup/Services.h"

#include "controls/mSort.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QTimer>

namespace mLog {

namespace {

// The moment of one call: the guard, the merge and the row use the same day.
struct Now {
    qint64 day;
    QDate date;
    QTime time;
};

QDateTime t_fixedNow;

Now TakeNow()
{
    const QDateTime now = CurrentTime();
    return {QDate(1899, 12, 30).daysTo(now.date()), now.date(), now.time()};
}

// A text column gets the record's text as it is; an unset text is written as an empty one.
QVariant Txt(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// Refuses to write while the table holds a row of the user's dated after today (his clock was set
// back).
void DateGuard(const QString& table, const Now& now, const QString& source)
{
    if (LaterRowOfUser(table, now.day))
        throw osl::Error(kErrFutureDate, QStringLiteral("Сегодня не может быть ") + GuardDateText(now.date),
                         source);
}

// An empty updatable result on the table, for one new row.
dao::Recordset OpenForAdd(const QString& table)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE ID=0").arg(table));
    rs.AddNew();
    return rs;
}

bool& D28ReloadPending()
{
    static bool pending = false;
    return pending;
}

// The history reload runs from the event loop, after the handler that wrote the row has committed
// or rolled back; several rows of one handler give one reload.
void ScheduleD28Reload()
{
    if (D28ReloadPending())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    D28ReloadPending() = true;
    QTimer::singleShot(0, app, [] {
        D28ReloadPending() = false;
        Svc().D28HistoryReload();
    });
}

} // namespace

bool LaterRowOfUser(const QString& Table, qint64 Today)
{
    // another writer's row, whatever its day, stops nobody but its writer
    const QString author = Table.compare(QLatin1String("LogSign"), Qt::CaseInsensitive) == 0 ? QStringLiteral("New")
                                                                                             : QStringLiteral("Author");
    // Days closed on both sides, up to a century ahead: a server that plans the statement once for
    // any day takes an open range for a third of the journal and reads it all to find no row.
    constexpr qint64 kDaysAhead = 36525;
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT TOP 1 [Date] FROM %1 WHERE [Date] > ? AND [Date] <= ? AND %2 = ?").arg(Table, author),
        {Today, Today + kDaysAhead, Ses().UserName}, dao::dbOpenSnapshot);
    const bool later = !rs.Eof();
    rs.Close();
    return later;
}

QDateTime CurrentTime()
{
    if (t_fixedNow.isValid())
        return t_fixedNow;
    // The database's clock (on the server the server's, not this computer's): its rules take a
    // journal row's moment and a signature's day only from it.
    if (Ses().DB && Ses().DB->IsOpen()) {
        try {
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT Now()"), {}, dao::dbOpenSnapshot);
            const QVariant v = rs.Eof() ? QVariant() : rs.Fields(0);
            rs.Close();
            if (v.metaType().id() == QMetaType::QDateTime && v.toDateTime().isValid())
                return v.toDateTime();
            bool ok = false;
            const double day = v.toDouble(&ok);
            if (ok && day > 0)
                return dao::FromJetDate(day);
        } catch (const std::exception&) {
            // the computer's own clock then
        }
    }
    return QDateTime::currentDateTime();
}

void FixCurrentTime(const QDateTime& Moment) { t_fixedNow = Moment; }

QString GuardDateText(const QDate& Date)
{
    QString sep = QStringLiteral(".");
    const QString fmt = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (QChar c : fmt) {
        if (!c.isLetterOrNumber() && c != u'\'' && !c.isSpace()) {
            sep = c;
            break;
        }
    }
    return Date.toString(QStringLiteral("dd")) + sep + Date.toString(QStringLiteral("MM")) + sep +
           Date.toString(QStringLiteral("yy"));
}

void WriteSpcLog(const SpcLogRec& Rec, bool Guard)
{
    const Now now = TakeNow();
    if (Guard)
        DateGuard(QStringLiteral("LogSpc"), now, QStringLiteral("WriteSpcLog"));

    const QString poz = Rec.PozN.isEmpty() ? QStringLiteral("-") : Rec.PozN;
    // Today's rows of the assembly by the day's index: a file without statistics would read every
    // row of the change type by its own index (the unary plus keeps it off that one).
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT * FROM LogSpc WHERE [Date] = ? AND AssmPN = ? AND +ActionID = ? AND PozN = ? "
                       "AND PartPN = ? AND Old = ? AND New = ? AND Author = ?"),
        {now.day, Txt(Rec.AssmPN), Rec.ActionID, poz, Txt(Rec.PartPN), Txt(Rec.Old), Txt(Rec.New),
         Txt(Ses().UserName)});

    if (!rs.Eof()) {
        // The same change of today: one row, listing the executions it applies to.
        const QString had = dao::IsNull(rs.Fields(QStringLiteral("Isp"))) ? QString()
                                                                            : rs.Fields(QStringLiteral("Isp")).toString();
        QStringList list = had.isEmpty() ? QStringList() : had.split(QLatin1Char(','));
        bool changed = false;
        for (const QString& isp : Rec.Isp.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!list.contains(isp)) {
                list << isp;
                changed = true;
            }
        }
        if (changed) {
            mSort::QuickSort(list, 0, static_cast<int>(list.size()) - 1);
            rs.Edit();
            rs.SetField(QStringLiteral("Isp"), list.join(QLatin1Char(',')));
            rs.Update();
            rs.Close();
            return;
        }
        // Nothing new to list: the row is still written again as it is, so that the database sees
        // the change journalled in this transaction.
        const QVariant id = rs.Fields(QStringLiteral("ID"));
        rs.Close();
        Db().Execute(QStringLiteral("UPDATE LogSpc SET Isp = Isp WHERE ID = ?"), {id});
        return;
    }

    rs.AddNew();
    rs.SetField(QStringLiteral("Date"), now.day);
    rs.SetField(QStringLiteral("Time"), now.time);
    rs.SetField(QStringLiteral("AssmPN"), Txt(Rec.AssmPN));
    rs.SetField(QStringLiteral("AssmKN"), Txt(Rec.AssmKN));
    rs.SetField(QStringLiteral("Isp"), Txt(Rec.Isp));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("PozN"), poz);
    rs.SetField(QStringLiteral("PartPN"), Txt(Rec.PartPN));
    rs.SetField(QStringLiteral("PartKN"), Txt(Rec.PartKN));
    rs.SetField(QStringLiteral("Old"), Txt(Rec.Old));
    rs.SetField(QStringLiteral("New"), Txt(Rec.New));
    rs.SetField(QStringLiteral("Author"), Txt(Ses().UserName));
    rs.SetField(QStringLiteral("SpcTabl"), Rec.SpcTabl);
    rs.SetField(QStringLiteral("NomerIzv"), QStringLiteral("<>"));
    rs.Update();
    rs.Close();
}

void WriteD28Log(const D28LogRec& Rec)
{
    const Now now = TakeNow();
    DateGuard(QStringLiteral("LogD28"), now, QStringLiteral("WriteD28Log"));

    dao::Recordset rs = OpenForAdd(QStringLiteral("LogD28"));
    rs.SetField(QStringLiteral("Date"), now.day);
    rs.SetField(QStringLiteral("PartNumb"), Txt(Rec.PartNumb));
    rs.SetField(QStringLiteral("KodName"), Txt(Rec.KodName));
    rs.SetField(QStringLiteral("MnfName"), Txt(Rec.MnfName));
    rs.SetField(QStringLiteral("MnfKod"), Txt(Rec.MnfKod));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("clGroup"), Txt(Rec.clGroup));
    rs.SetField(QStringLiteral("Result"), Txt(Rec.Result));
    rs.SetField(QStringLiteral("Author"), Txt(Ses().UserName));
    rs.SetField(QStringLiteral("D28Tabl"), Rec.D28Tabl);
    rs.Update();
    rs.Close();

    ScheduleD28Reload();
}

void WriteSignLog(const SignLogRec& Rec)
{
    const Now now = TakeNow();
    // Signing is guarded by the replacement-table journal; a later signature row alone stops nothing.
    DateGuard(QStringLiteral("LogD28"), now, QStringLiteral("WriteSignLog"));

    dao::Recordset rs = OpenForAdd(QStringLiteral("LogSign"));
    rs.SetField(QStringLiteral("Date"), now.day);
    rs.SetField(QStringLiteral("PartNumb"), Txt(Rec.PartNumb));
    rs.SetField(QStringLiteral("KodName"), Txt(Rec.KodName));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("Old"), Txt(Rec.Old));
    rs.SetField(QStringLiteral("New"), Txt(Ses().UserName));
    rs.Update();
    rs.Close();
}

void WriteItemLog(const ItemLogRec& Rec, bool Guard)
{
    const Now now = TakeNow();
    if (Guard)
        DateGuard(QStringLiteral("LogItem"), now, QStringLiteral("WriteItemLog"));

    dao::Recordset rs = OpenForAdd(QStringLiteral("LogItem"));
    rs.SetField(QStringLiteral("Date"), now.day);
    rs.SetField(QStringLiteral("ItemID"), Rec.ItemID);
    rs.SetField(QStringLiteral("ItemPN"), Txt(Rec.ItemPN));
    rs.SetField(QStringLiteral("ItemKN"), Txt(Rec.ItemKN));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("Old"), Txt(Rec.Old));
    rs.SetField(QStringLiteral("New"), Txt(Rec.New));
    rs.SetField(QStringLiteral("Author"), Txt(Ses().UserName));
    rs.SetField(QStringLiteral("ItemTabl"), Rec.ItemTabl);
    rs.SetField(QStringLiteral("Time"), now.time);
    rs.Update();
    rs.Close();
}

} // namespace mLog
