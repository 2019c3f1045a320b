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

// Turns a list into plain strings, so that a whole window can be compared at once and a wrong cell
// shows in the failure text.
class LogFill : public HistoryTest {
protected:
    static QStringList Dump(const cListView& lv)
    {
        QStringList out;
        for (int r = 0; r < lv.count(); ++r) {
            // The caption is column 0, so the loop over the other cells starts at 1.
            QStringList cells{lv.ItemCaption(r)};
            for (int c = 1; c < lv.ColumnsCount(); ++c)
                cells << lv.ItemText(c, r);
            // The row colour follows the cells after "#", as in "1|D0|X#0", so a lost or wrong
            // mark fails the same comparison as a wrong text.
            out << cells.join(u'|') + QStringLiteral("#") + QString::number(lv.ItemColor(r));
        }
        return out;
    }
    // The day texts of the rows as the test writes them: "D0" today, "D1" yesterday.
    QStringList Days(QStringList rows) const
    {
        // The rows are taken by value and edited in place. The replacement is plain text search,
        // so no other cell may contain "D0" or "D1".
        for (QString& r : rows)
            r.replace(QStringLiteral("D0"), mLog::DayText(today)).replace(QStringLiteral("D1"), mLog::DayText(today - 1));
        return rows;
    }
};

TEST_F(LogFill, EveryWindowListsTheFieldsAsBefore)
{
    const qint64 act = Action(QStringLiteral("Добавлен"));
    D28(today, 3, QStringLiteral("C1"), QStringLiteral("GRM1"));
    // The columns left out are Null and must show as empty cells, not as "0" or a stray text.
    db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], PartNumb, ActionID, D28Tabl) VALUES (?,?,?,?)"),
             {today, QStringLiteral("C0 µ ≤"), act, 3});
    db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
             {today, QStringLiteral("B.1"), QStringLiteral("Блок"), act, QVariant(), QStringLiteral("Петров")});
    db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, "
                            "ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
             {today, QTime(12, 0, 5), 1, QStringLiteral("X"), QStringLiteral("n"), act, QStringLiteral("a"),
              QStringLiteral("10 шт"), QStringLiteral("Петров"), 2});
    // This row has no time, number or author, which covers Null in the item window's last cells.
    db->exec(QStringLiteral("INSERT INTO LogItem ([Date], ItemID, ItemPN, ActionID, ItemTabl) VALUES (?,?,?,?,?)"),
             {today, 2, QStringLiteral("Y"), act, 3});
    Spc(today, 0, QStringLiteral("A"), QStringLiteral("Петров"));
    Spc(today, 0, QStringLiteral("B"), QStringLiteral("Иванов"), QStringLiteral("P-2"), QStringLiteral("23:59:59"));
    db->exec(QStringLiteral("INSERT INTO LogSpc ([Date], AssmPN, ActionID, SpcTabl) VALUES (?,?,?,?)"),
             {today, QStringLiteral("C"), act, 0});
    // This message goes to the logged-in user with DatePV 0, and the list is expected to show
    // today in that cell once the window has opened.
    Msg(today - 1, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("Вопрос?"));
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("B.1"), QStringLiteral("ответ"),
        QStringLiteral("10:00:00"), today, true, QStringLiteral("Сидоров"));

    // The Show calls return a base type, and static_cast checks nothing at run time, so each cast
    // has to match its call.
    auto* d28 = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    d28->StBarLV_PanelClick(3);
    auto* sign = static_cast<frmLogSign*>(mHistory::ShowLogSign());
    auto* item = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    auto* spc = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
    spc->StBarLV_PanelClick(1);
    user->setStrict(false);
    auto* msg = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    // Both messages have to be listed, so this filter is set to "*" before the dump.
    Pick(msg->cbFilter(3), QStringLiteral("*"));

    // C0 was written second and has ID 2 but stands first, so the order follows the part number
    // and not the ID.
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
    // The first cell joins SpcTabl and ID with a comma: table 0 and row 2 give "0,2".
    EXPECT_EQ(Dump(*spc->LV), Days({
        "0,1|D0|A|Блок|-|Добавлен|1|P-1|Деталь|-|1|Петров|<>|10:00:00#0",
        "0,2|D0|B|Блок|-|Добавлен|1|P-2|Деталь|-|1|Иванов|<>|23:59:59#0",
        "0,3|D0|C|||Добавлен||||||||#0",
    }));
    // The locked message carries the session's grey: RGB(125, 125, 125) is 125 + 125 * 256 + 125 *
    // 65536 = 8224125.
    EXPECT_EQ(Dump(*msg->LV), Days({
        "1|D1|Петров|Иванов|A.1|Блок|Вопрос?|D0|||#0",
        "2|D0|Иванов|Петров|B.1|Блок|ответ|D0||Сидоров|#8224125",
    }));
}

// A window's list as the window read it when each field was read as its value: the same conditions
// over the whole table and its change types; each named field's text through NzStr, "Date" as the
// day's text, "Time" as the time of the local date and time it holds (TimeText), "A,B" as the two
// fields' texts joined.
using TimeReader = QString (*)(const QVariant&);
// Builds the expected rows independently of the window's own row reading. TimeText may be null
// only when the field list has no "Time", since it is called without a check.
QStringList ReadAsValues(const frmLogBase& w, const QString& table, const QStringList& fields, TimeReader TimeText)
{
    mLog::Cond q = w.MakeLogArray();
    // Everything before the first " FROM " is replaced by the full field list; joins, conditions,
    // order and parameters stay the window's own, so rows can be compared by index.
    q.Sql = QStringLiteral("SELECT %1.*, LogAction.ChangeType").arg(table) + q.Sql.mid(q.Sql.indexOf(QStringLiteral(" FROM ")));
    QStringList out;
    dao::Recordset rs = Db().OpenRecordset(q.Sql, q.Params, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (const QString& f : fields) {
            if (f == u"Date")
                cells << mLog::DayText(rs.Fields(f).toLongLong());
            else if (f == u"Time")
                cells << TimeText(rs.Fields(f));
            else if (f.contains(u','))
                cells << mMain::NzStr(rs.Fields(f.section(u',', 0, 0))) + u',' + mMain::NzStr(rs.Fields(f.section(u',', 1)));
            else
                cells << mMain::NzStr(rs.Fields(f));
        }
        // No row mark is read here, so "#0" fits only windows whose rows are expected without a
        // colour.
        out << cells.join(u'|') + QStringLiteral("#0");
    }
    return out;
}

QString ItemTime(const QVariant& t)
{
    if (dao::IsNull(t))
        return QString();
    // Text can be converted to QDateTime by type yet be no date, and then its own text is shown:
    // "abc" stays "abc".
    return t.canConvert<QDateTime>() && t.toDateTime().isValid()
               ? t.toDateTime().time().toString(QStringLiteral("HH:mm:ss"))
               : mMain::NzStr(t);
}

QString SpcTime(const QVariant& t)
{
    if (dao::IsNull(t))
        return QString();
    // Differs from ItemTime on purpose of the comparison: validity isn't asked, so for "abc" the
    // time is invalid and its text is empty. Merging the two readers would change what one window
    // is expected to show.
    return t.canConvert<QDateTime>() ? t.toDateTime().time().toString(QStringLiteral("HH:mm:ss")) : mMain::NzStr(t);
}

// The windows read their rows straight from the statement as bytes; each list holds what reading
// each field as its value gave: texts of every script, empty and Null fields, times of a day number
// with and without a date, at the rounding's edges, out of range, on the days the clocks change, in
// a locale with digits of its own.
TEST_F(LogFill, WindowsListWhatTheFieldsValuesRead)
{
    // The members read the old zone and locale before the constructor body changes them. The flag
    // is needed because qgetenv gives an empty array both for an unset variable and for an empty
    // one.
    struct Env {
        QByteArray tz = qgetenv("TZ");
        bool hadTz = qEnvironmentVariableIsSet("TZ");
        QLocale locale;
        Env()
        {
            qputenv("TZ", "Europe/Berlin");
            // The C library rereads TZ only through this call, both when it is set and when it is
            // put back.
            tzset();
            // This locale writes its own digits, so times or numbers formatted through the default
            // locale would differ from those in plain digits.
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
    // Day numbers count from 30 December 1899, which makes this 44283. In Berlin the clocks jump
    // from 02:00 to 03:00 that night, so 2.5 / 24 names a local time that doesn't exist; on the
    // autumn day the same time occurs twice.
    const qint64 spring = QDate(1899, 12, 30).daysTo(QDate(2021, 3, 28));
    const qint64 autumn = QDate(1899, 12, 30).daysTo(QDate(2021, 10, 31));
    // Fractions of a day: 3661 / 86400 is 01:01:01, 0.999999 is less than a second before
    // midnight, and 0.49999 / 86400 lies just below the half second where rounding turns. Negative
    // numbers are days before the base date.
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
                       double(spring) + 2.5 / 24,
                       double(spring) + 1.5 / 24,
                       double(autumn) + 2.5 / 24,
                       double(autumn) + 23.0 / 24,
                       QTime(23, 59, 59, 999),
                       QTime(7, 5, 9)};
    // what an older file keeps, written past the check its column has now: numbers past the
    // calendar and texts (a server never held them)
    const int older = int(times.size());
    if (!db->onServer())
        times << 2958466.0 << -657435.0 << 1e300 << QStringLiteral("12:30") << QStringLiteral("2024-01-02T10:11:12")
              << QStringLiteral("45000.5") << QStringLiteral("abc");
    auto literal = [](const QVariant& v) {
        // Quotes inside a text are doubled for SQL. Seventeen significant digits bring a double
        // back exactly, and QString::number ignores the default locale, so its digits stay
        // readable to SQL.
        return v.typeId() == QMetaType::QString ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                                                : QString::number(v.toDouble(), 'g', 17);
    };
    // Eight texts are used in turn, and neighbouring columns take them at different offsets, so
    // two swapped columns show up as a difference.
    const QVariant texts[] = {QVariant(), QStringLiteral(""), QStringLiteral("Кронштейн ≤ 5 µм ±10%"),
                              QStringLiteral("a\tb\"c'"), QStringLiteral("😀 中文 عربي"), QString(50, u'Ж'),
                              QStringLiteral("1.5"), QStringLiteral(" padded ")};
    // The prefixes mix case and alphabets to exercise sorting; the row number added to them keeps
    // every name unique, which the update by AssmPN below relies on.
    const QString pns[] = {QStringLiteral("a-"), QStringLiteral("A-"), QStringLiteral("б-"), QStringLiteral("Б-"),
                           QStringLiteral("ё-"), QStringLiteral("z-")};
    auto text = [&](int r) { return texts[size_t(r) % std::size(texts)]; };
    auto pn = [&](int r) { return pns[size_t(r) % std::size(pns)] + QString::number(r); };
    // Each time is written three times: 18 values give 54 rows, and the 7 older ones raise that to
    // 75.
    const int n = int(times.size()) * 3;
    for (int r = 0; r < n; ++r) {
        // One row in three is dated yesterday, so the day filter matters in every window.
        const qint64 day = r % 3 == 2 ? today - 1 : today;
        const bool old = r % times.size() >= older;
        // Old rows first get 0.5, which the column's check accepts, and the real value replaces it
        // afterwards. The reference keeps the temporary variant alive.
        const QVariant& time = old ? QVariant(0.5) : times[r % times.size()];
        const QVariant author = r % 4 ? QVariant(QStringLiteral("Петров")) : QVariant();
        db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, "
                                "Author, ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {day, time, r, pn(r), text(r), act, text(r + 1), text(r + 2), author, 2});
        db->exec(QStringLiteral("INSERT INTO LogSpc ([Date], [Time], AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, PartKN, "
                                "Old, New, Author, SpcTabl, NomerIzv) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {day, time, pn(r), text(r), text(r + 1), act, text(r + 2), text(r + 3), text(r + 4), text(r + 5),
                  text(r + 6), author, 0, text(r + 7)});
        if (old) {
            const QString v = literal(times[r % times.size()]);
            db->execNative(QStringLiteral("PRAGMA ignore_check_constraints = 1; UPDATE LogItem SET [Time] = %1 WHERE ItemID = %2; "
                                          "UPDATE LogSpc SET [Time] = %1 WHERE AssmPN = '%3'")
                               .arg(v)
                               .arg(r)
                               .arg(pn(r)),
                           {});
        }
        db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], PartNumb, KodName, MnfName, MnfKod, ActionID, clGroup, "
                                "Result, Author, D28Tabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {day, pn(r), text(r), text(r + 1), text(r + 2), act, text(r + 3), text(r + 4), author, 3});
        db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
                 {day, pn(r), text(r), act, text(r + 1), text(r + 2)});
    }
    auto* item = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    auto* spc = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
    spc->StBarLV_PanelClick(1);
    auto* d28 = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    d28->StBarLV_PanelClick(3);
    auto* sign = static_cast<frmLogSign*>(mHistory::ShowLogSign());
    // The fields stand in the order of the window's columns, because both sides are compared as
    // joined text. D28 and Sign list no time and pass no reader.
    const struct {
        frmLogBase* w;
        const char* table;
        QStringList fields;
        TimeReader time;
    } windows[] = {
        {item, "LogItem", {"ID", "Date", "ItemPN", "ItemKN", "ChangeType", "Old", "New", "Author", "Time"}, ItemTime},
        {spc, "LogSpc", {"SpcTabl,ID", "Date", "AssmPN", "AssmKN", "Isp", "ChangeType", "PozN", "PartPN", "PartKN", "Old",
                         "New", "Author", "NomerIzv", "Time"}, SpcTime},
        {d28, "LogD28", {"ID", "Date", "PartNumb", "KodName", "MnfName", "MnfKod", "ChangeType", "Result", "Author",
                         "clGroup", "D28Tabl"}, nullptr},
        {sign, "LogSign", {"ID", "Date", "PartNumb", "KodName", "ChangeType", "Old", "New"}, nullptr},
    };
    for (const auto& c : windows) {
        SCOPED_TRACE(c.table);
        Pick(c.w->cbFilter(0), mLog::DayText(today - 1)); // both days
        const QStringList listed = Dump(*c.w->LV);
        const QStringList read = ReadAsValues(*c.w, QString::fromLatin1(c.table), c.fields, c.time);
        // The sizes are fatal checks because the loop below indexes both lists up to n.
        ASSERT_EQ(listed.size(), n);
        ASSERT_EQ(read.size(), n);
        for (int r = 0; r < n; ++r)
            EXPECT_EQ(listed[r].toStdString(), read[r].toStdString()) << "row " << r;
        // A refill lists the same.
        c.w->FillLV(false);
        EXPECT_EQ(Dump(*c.w->LV), listed);
    }
}

} // namespace
