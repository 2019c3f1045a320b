// Every log window's list, row by row, cell by cell, with the row's mark: the texts each field gives
// (Nulls, days, times, a locked message) stay as the windows have always shown them.
#include "HistoryFixture.h"
#include "history/frmLogMsg.h"
#include "history/frmLogOther.h"
#include "history/frmLogSpc.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QDateTime>
#include <QLocale>
#include <ctime>

namespace {

class LogFill : public HistoryTest {
protected:
    static QStringList Dump(const cListView& lv)
    {
        QStringList out;
        for (int r = 0; r < lv.count(); ++r) {
            QStringList cells{lv.ItemCaption(r)};
            for (int c = 1; c < lv.ColumnsCount(); ++c)
                cells << lv.ItemText(c, r);
            out << cells.join(u'|') + QStringLiteral("#") + QString::number(lv.ItemColor(r));
        }
        return out;
    }
    // The day texts of the rows as the test writes them: "D0" today, "D1" yesterday.
    QStringList Days(QStringList rows) const
    {
        for (QString& r : rows)
            r.replace(QStringLiteral("D0"), mLog::DayText(today)).replace(QStringLiteral("D1"), mLog::DayText(today - 1));
        return rows;
    }
};

TEST_F(LogFill, EveryWindowListsTheFieldsAsBefore)
{
    const qint64 act = Action(QStringLiteral("Добавлен"));
    D28(today, 3, QStringLiteral("C1"), QStringLiteral("GRM1"));
    db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], PartNumb, ActionID, D28Tabl) VALUES (?,?,?,?)"),
             {today, QStringLiteral("C0 µ ≤"), act, 3});
    db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
             {today, QStringLiteral("B.1"), QStringLiteral("Блок"), act, QVariant(), QStringLiteral("Петров")});
    db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, "
                            "ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
             {today, QTime(12, 0, 5), 1, QStringLiteral("X"), QStringLiteral("n"), act, QStringLiteral("a"),
              QStringLiteral("10 шт"), QStringLiteral("Петров"), 2});
    db->exec(QStringLiteral("INSERT INTO LogItem ([Date], ItemID, ItemPN, ActionID, ItemTabl) VALUES (?,?,?,?,?)"),
             {today, 2, QStringLiteral("Y"), act, 3});
    Spc(today, 0, QStringLiteral("A"), QStringLiteral("Петров"));
    Spc(today, 0, QStringLiteral("B"), QStringLiteral("Иванов"), QStringLiteral("P-2"), QStringLiteral("23:59:59"));
    db->exec(QStringLiteral("INSERT INTO LogSpc ([Date], AssmPN, ActionID, SpcTabl) VALUES (?,?,?,?)"),
             {today, QStringLiteral("C"), act, 0});
    Msg(today - 1, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("Вопрос?"));
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("B.1"), QStringLiteral("ответ"),
        QStringLiteral("10:00:00"), today, true, QStringLiteral("Сидоров"));

    auto* d28 = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    d28->StBarLV_PanelClick(3);
    auto* sign = static_cast<frmLogSign*>(mHistory::ShowLogSign());
    auto* item = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    auto* spc = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
    spc->StBarLV_PanelClick(1);
    user->setStrict(false);
    auto* msg = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    Pick(msg->cbFilter(3), QStringLiteral("*"));

    EXPECT_EQ(Dump(*d28->LV), Days({
        "2|D0|C0 µ ≤||||Добавлен||||3#0",
        "1|D0|C1|KC1|Murata|GRM1|Добавлен|ok|Петров|Конденсаторы|3#0",
    }));
    EXPECT_EQ(Dump(*sign->LV), Days({
        "1|D0|B.1|Блок|Добавлен||Петров#0",
    }));
    EXPECT_EQ(Dump(*item->LV), Days({
        "1|D0|X|n|Добавлен|a|10 шт|Петров|12:00:05#0",
        "2|D0|Y||Добавлен||||#0",
    }));
    EXPECT_EQ(Dump(*spc->LV), Days({
        "0,1|D0|A|Блок|-|Добавлен|1|P-1|Деталь|-|1|Петров|<>|10:00:00#0",
        "0,2|D0|B|Блок|-|Добавлен|1|P-2|Деталь|-|1|Иванов|<>|23:59:59#0",
        "0,3|D0|C|||Добавлен||||||||#0",
    }));
    EXPECT_EQ(Dump(*msg->LV), Days({
        "1|D1|Петров|Иванов|A.1|Блок|Вопрос?|D0|||#0",
        "2|D0|Иванов|Петров|B.1|Блок|ответ|D0||Сидоров|#8224125",
    }));
}

// The components' history read with every field as its value, as the window read it row by row:
// the same conditions over the whole table and its change types, each field's text through NzStr,
// the day's text, the time of the local date and time the field holds.
QStringList ItemsReadAsValues(const frmLogItem& w)
{
    mLog::Cond q = w.MakeLogArray();
    q.Sql = QStringLiteral("SELECT LogItem.*, LogAction.ChangeType") + q.Sql.mid(q.Sql.indexOf(QStringLiteral(" FROM ")));
    QStringList out;
    dao::Recordset rs = Db().OpenRecordset(q.Sql, q.Params, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        auto f = [&](const char* name) { return mMain::NzStr(rs.Fields(QString::fromLatin1(name))); };
        const QVariant t = rs.Fields(QStringLiteral("Time"));
        QString time;
        if (!dao::IsNull(t))
            time = t.canConvert<QDateTime>() && t.toDateTime().isValid()
                       ? t.toDateTime().time().toString(QStringLiteral("HH:mm:ss"))
                       : mMain::NzStr(t);
        out << QStringList{f("ID"), mLog::DayText(rs.Fields(QStringLiteral("Date")).toLongLong()), f("ItemPN"),
                           f("ItemKN"), f("ChangeType"), f("Old"), f("New"), f("Author"), time}
                       .join(u'|') +
                   QStringLiteral("#0");
    }
    return out;
}

// The window reads its rows straight from the statement as bytes; the list holds what reading each
// field as its value gave: texts of every script, empty and Null fields, times of a day number with
// and without a date, at the rounding's edges, out of range, on the days the clocks change, in a
// locale with digits of its own.
TEST_F(LogFill, ComponentsHistoryListsWhatTheFieldsValuesRead)
{
    struct Env {
        QByteArray tz = qgetenv("TZ");
        bool hadTz = qEnvironmentVariableIsSet("TZ");
        QLocale locale;
        Env()
        {
            qputenv("TZ", "Europe/Berlin");
            tzset();
            QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        }
        ~Env()
        {
            if (hadTz)
                qputenv("TZ", tz);
            else
                qunsetenv("TZ");
            tzset();
            QLocale::setDefault(locale);
        }
    } env;
    const qint64 act = Action(QStringLiteral("Добавлен"));
    const qint64 spring = QDate(1899, 12, 30).daysTo(QDate(2021, 3, 28));
    const qint64 autumn = QDate(1899, 12, 30).daysTo(QDate(2021, 10, 31));
    QVariantList times{QVariant(),
                       0.0,
                       0.5,
                       3661.0 / 86400,
                       0.999999,
                       0.99999999999,
                       0.5 / 86400,
                       0.49999 / 86400,
                       45000.25,
                       -1.5,
                       -0.25,
                       2958465.9,
                       2958466.0,
                       -657435.0,
                       1e300,
                       double(spring) + 2.5 / 24,
                       double(spring) + 1.5 / 24,
                       double(autumn) + 2.5 / 24,
                       double(autumn) + 23.0 / 24,
                       QTime(23, 59, 59, 999),
                       QTime(7, 5, 9)};
    if (!db->onServer()) // a text is kept only where the column takes any value
        times << QStringLiteral("12:30") << QStringLiteral("2024-01-02T10:11:12") << QStringLiteral("45000.5")
              << QStringLiteral("abc");
    const QVariant texts[] = {QVariant(), QStringLiteral(""), QStringLiteral("Кронштейн ≤ 5 µм ±10%"),
                              QStringLiteral("a\tb\"c'"), QStringLiteral("😀 中文 عربي"), QString(50, u'Ж'),
                              QStringLiteral("1.5"), QStringLiteral(" padded ")};
    const QString pns[] = {QStringLiteral("a-"), QStringLiteral("A-"), QStringLiteral("б-"), QStringLiteral("Б-"),
                           QStringLiteral("ё-"), QStringLiteral("z-")};
    const int n = int(times.size()) * 3;
    for (int r = 0; r < n; ++r) {
        const QVariant& text = texts[size_t(r) % std::size(texts)];
        db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, "
                                "Author, ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {r % 3 == 2 ? today - 1 : today, times[r % times.size()], r,
                  pns[size_t(r) % std::size(pns)] + QString::number(r), text, act,
                  texts[size_t(r + 1) % std::size(texts)], texts[size_t(r + 2) % std::size(texts)],
                  r % 4 ? QVariant(QStringLiteral("Петров")) : QVariant(), 2});
    }
    auto* item = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    Pick(item->cbFilter(0), mLog::DayText(today - 1)); // both days
    const QStringList listed = Dump(*item->LV);
    const QStringList read = ItemsReadAsValues(*item);
    ASSERT_EQ(listed.size(), n);
    ASSERT_EQ(read.size(), n);
    for (int r = 0; r < n; ++r)
        EXPECT_EQ(listed[r].toStdString(), read[r].toStdString()) << "row " << r;
    // A refill lists the same.
    item->FillLV(false);
    EXPECT_EQ(Dump(*item->LV), listed);
}

} // namespace
