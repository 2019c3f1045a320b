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

#include <utility>
#include <vector>

namespace mLog {

namespace {

// The moment of one call: the guard, the merge and the row use the same day.
struct Now {
    qint64 day;
    QDate date;
    QTime time;
};

QDateTime t_fixedNow;

// The moment and the tables guarded of the living OneMoment (depth 0: none).
struct Held {
    int depth = 0;
    bool taken = false;
    Now now;
    QStringList guarded;
};
Held t_held;

Now TakeNow()
{
    if (t_held.depth > 0 && t_held.taken)
        return t_held.now;
    const QDateTime moment = CurrentTime();
    const Now now{QDate(1899, 12, 30).daysTo(moment.date()), moment.date(), moment.time()};
    if (t_held.depth > 0) {
        t_held.now = now;
        t_held.taken = true;
    }
    return now;
}

// A text column gets the record's text as it is; an unset text is written as an empty one.
QVariant Txt(const QString& s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// The declared size of a journal column (0: no limit).
int ColumnSize(const char* table, const char* field)
{
    try {
        return Db().FieldSize(QString::fromLatin1(table), QString::fromLatin1(field));
    } catch (const osl::Error&) {
        return 0;
    }
}

// The record's text as its column takes it.
QVariant Col(const char* table, const char* field, const QString& s) { return Txt(FitText(s, ColumnSize(table, field))); }

// Executions as several lists, each within Size characters when joined by ",".
QStringList IspChunks(const QStringList& Isp, int Size)
{
    QStringList chunks;
    for (const QString& e : Isp) {
        if (!chunks.isEmpty() && (Size <= 0 || chunks.last().size() + 1 + e.size() <= Size))
            chunks.last() += QLatin1Char(',') + e;
        else
            chunks << e;
    }
    return chunks;
}

// Refuses to write while the table holds a row of the user's dated after today (his clock was set
// back), saying which row and what to do.
void DateGuard(const QString& table, const Now& now, const QString& source)
{
    if (t_held.depth > 0 && t_held.guarded.contains(table))
        return;
    const QString text = LaterRowText(table, now.day);
    if (!text.isEmpty())
        throw osl::Error(kErrFutureDate, text, source);
    if (t_held.depth > 0)
        t_held.guarded << table;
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

QString LaterRowText(const QString& Table, qint64 Today)
{
    struct Journal {
        const char* table;
        const char* author; // the column of the row's writer
        const char* names;  // the column of what the row is about
        const char* said;   // the journal, as the message names it
    };
    static const Journal journals[] = {
        {"LogSpc", "Author", "AssmPN", "изменений спецификаций"},
        {"LogItem", "Author", "ItemPN", "изменений компонентов"},
        {"LogD28", "Author", "PartNumb", "изменений таблицы замен"},
        {"LogSign", "New", "PartNumb", "подписей"},
    };
    const Journal* j = nullptr;
    for (const Journal& k : journals)
        if (Table.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0)
            j = &k;
    if (!j)
        return QString();
    // another writer's row, whatever its day, stops nobody but its writer
    // Days closed on both sides, up to a century ahead: a server that plans the statement once for
    // any day takes an open range for a third of the journal and reads it all to find no row.
    constexpr qint64 kDaysAhead = 36525;
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT TOP 1 [Date], %1 FROM %2 WHERE [Date] > ? AND [Date] <= ? "
                                                          "AND %3 = ? ORDER BY [Date] DESC")
                                               .arg(QLatin1String(j->names), Table, QLatin1String(j->author)),
                                           {Today, Today + kDaysAhead, Ses().UserName}, dao::dbOpenSnapshot);
    if (rs.Eof())
        return QString();
    const QDate day = QDate(1899, 12, 30).addDays(rs.Fields(0).toLongLong());
    const QString about = dao::IsNull(rs.Fields(1)) ? QString() : rs.Fields(1).toString();
    rs.Close();
    const QString dayText = GuardDateText(day);
    return QStringLiteral("Сегодня не может быть ") + GuardDateText(QDate(1899, 12, 30).addDays(Today))
        + QStringLiteral("\r\rВ журнале %1 есть ваша запись от %2%3: она датирована позже сегодняшнего дня по часам "
                         "базы данных (часы компьютера или часовой пояс офиса были переведены назад).\r"
                         "Изменения, которые записываются в этот журнал, будут приниматься с %2 или раньше, когда "
                         "администратор исправит дату этой записи.")
              .arg(QString::fromUtf8(j->said), dayText, about.isEmpty() ? QString() : QStringLiteral(" (") + about + u')');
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

OneMoment::OneMoment() { ++t_held.depth; }

OneMoment::~OneMoment()
{
    if (--t_held.depth == 0)
        t_held = Held();
}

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

namespace {

// The record's texts, each within its column.
SpcLogRec FittedSpcLog(const SpcLogRec& Rec)
{
    SpcLogRec r = Rec;
    for (auto [field, text] : {std::pair{"AssmPN", &r.AssmPN}, std::pair{"AssmKN", &r.AssmKN}, std::pair{"PozN", &r.PozN},
                               std::pair{"PartPN", &r.PartPN}, std::pair{"PartKN", &r.PartKN}, std::pair{"Old", &r.Old},
                               std::pair{"New", &r.New}})
        if (!text->isNull())
            *text = FitText(*text, ColumnSize("LogSpc", field));
    return r;
}

} // namespace

QString FitText(const QString& Text, int Size)
{
    if (Size <= 0 || Text.size() <= Size)
        return Text;
    const QChar more(0x2026);
    // a list in brackets (designators): its first items as many as fit, its last and its count
    const qsizetype open = Text.indexOf(QStringLiteral(" ("));
    if (open >= 0 && Text.endsWith(QLatin1Char(')'))) {
        const QStringList items = Text.mid(open + 2, Text.size() - open - 3).split(QLatin1Char(','));
        if (items.size() > 2) {
            const QString tail = QStringLiteral(",") + more + QLatin1Char(',') + items.last() + QStringLiteral("; ")
                + QString::number(items.size()) + QLatin1Char(')');
            QString head = Text.left(open + 2) + items.first();
            for (qsizetype k = 1; k + 1 < items.size() && head.size() + 1 + items[k].size() + tail.size() <= Size; ++k)
                head += QLatin1Char(',') + items[k];
            if (head.size() + tail.size() <= Size)
                return head + tail;
        }
    }
    return Text.left(Size - 1) + more;
}

void WriteSpcLog(const SpcLogRec& Given, bool Guard)
{
    // every text within its column: the row says what was done, never refuses the change
    const SpcLogRec Rec = FittedSpcLog(Given);
    const int ispSize = ColumnSize("LogSpc", "Isp");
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

    QStringList fresh; // the record's executions that no row of the change lists yet
    if (!rs.Eof()) {
        // The same change of today: its rows list the executions it applies to, each execution
        // once, as many rows as the column needs.
        struct Listed {
            QVariant id;
            QStringList isp;
            bool changed = false;
        };
        std::vector<Listed> rows;
        QStringList present;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString had = dao::IsNull(rs.Fields(QStringLiteral("Isp"))) ? QString()
                                                                                : rs.Fields(QStringLiteral("Isp")).toString();
            rows.push_back({rs.Fields(QStringLiteral("ID")), had.isEmpty() ? QStringList() : had.split(QLatin1Char(','))});
            present << rows.back().isp;
        }
        rs.Close();
        for (const QString& isp : Rec.Isp.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!present.contains(isp) && !fresh.contains(isp))
                fresh << isp;
        if (fresh.isEmpty()) {
            // Nothing new to list: the row is still written again as it is, so that the database sees
            // the change journalled in this transaction.
            Db().Execute(QStringLiteral("UPDATE LogSpc SET Isp = Isp WHERE ID = ?"), {rows.front().id});
            return;
        }
        for (Listed& row : rows) {
            for (qsizetype k = 0; k < fresh.size();) {
                if (ispSize <= 0 || (row.isp + QStringList{fresh[k]}).join(QLatin1Char(',')).size() <= ispSize) {
                    row.isp << fresh.takeAt(k);
                    row.changed = true;
                } else {
                    ++k;
                }
            }
            if (!row.changed)
                continue;
            mSort::QuickSort(row.isp, 0, static_cast<int>(row.isp.size()) - 1);
            Db().Execute(QStringLiteral("UPDATE LogSpc SET Isp = ? WHERE ID = ?"), {row.isp.join(QLatin1Char(',')), row.id});
        }
        if (fresh.isEmpty())
            return;
    } else {
        rs.Close();
    }

    // A new row (or rows, when the executions do not fit one) of the change.
    const QStringList lists = !fresh.isEmpty() ? IspChunks(fresh, ispSize)
        : ispSize > 0 && Rec.Isp.size() > ispSize ? IspChunks(Rec.Isp.split(QLatin1Char(',')), ispSize)
                                                  : QStringList{Rec.Isp};
    // one statement a row (a kit copied journals hundreds)
    for (const QString& isp : lists)
        Db().Execute(QStringLiteral("INSERT INTO LogSpc ([Date], [Time], AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, PartKN, "
                                    "Old, New, Author, SpcTabl, NomerIzv) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {now.day, now.time, Txt(Rec.AssmPN), Txt(Rec.AssmKN), Txt(isp), Rec.ActionID, poz, Txt(Rec.PartPN),
                      Txt(Rec.PartKN), Txt(Rec.Old), Txt(Rec.New), Txt(Ses().UserName), Rec.SpcTabl, QStringLiteral("<>")});
}

void WriteD28Log(const D28LogRec& Rec)
{
    const Now now = TakeNow();
    DateGuard(QStringLiteral("LogD28"), now, QStringLiteral("WriteD28Log"));

    dao::Recordset rs = OpenForAdd(QStringLiteral("LogD28"));
    rs.SetField(QStringLiteral("Date"), now.day);
    rs.SetField(QStringLiteral("PartNumb"), Col("LogD28", "PartNumb", Rec.PartNumb));
    rs.SetField(QStringLiteral("KodName"), Col("LogD28", "KodName", Rec.KodName));
    rs.SetField(QStringLiteral("MnfName"), Col("LogD28", "MnfName", Rec.MnfName));
    rs.SetField(QStringLiteral("MnfKod"), Col("LogD28", "MnfKod", Rec.MnfKod));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("clGroup"), Col("LogD28", "clGroup", Rec.clGroup));
    rs.SetField(QStringLiteral("Result"), Col("LogD28", "Result", Rec.Result));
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
    rs.SetField(QStringLiteral("PartNumb"), Col("LogSign", "PartNumb", Rec.PartNumb));
    rs.SetField(QStringLiteral("KodName"), Col("LogSign", "KodName", Rec.KodName));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("Old"), Col("LogSign", "Old", Rec.Old));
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
    rs.SetField(QStringLiteral("ItemPN"), Col("LogItem", "ItemPN", Rec.ItemPN));
    rs.SetField(QStringLiteral("ItemKN"), Col("LogItem", "ItemKN", Rec.ItemKN));
    rs.SetField(QStringLiteral("ActionID"), Rec.ActionID);
    rs.SetField(QStringLiteral("Old"), Col("LogItem", "Old", Rec.Old));
    rs.SetField(QStringLiteral("New"), Col("LogItem", "New", Rec.New));
    rs.SetField(QStringLiteral("Author"), Txt(Ses().UserName));
    rs.SetField(QStringLiteral("ItemTabl"), Rec.ItemTabl);
    rs.SetField(QStringLiteral("Time"), now.time);
    rs.Update();
    rs.Close();
}

} // namespace mLog
