// Every log window's list, row by row, cell by cell, with the row's mark: the texts each field gives
// (Nulls, days, times, a locked message) stay as the windows have always shown them.
#include "HistoryFixture.h"
#include "history/frmLogMsg.h"
#include "history/frmLogOther.h"
#include "history/frmLogSpc.h"
#include "startup/mLog.h"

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

} // namespace
