// The replacement-table, signature and component histories.
#include "HistoryFixture.h"
#include "common/EmptyColumns.h"
#include "history/frmLogOther.h"
#include "history/frmLogSpc.h"
#include "startup/mLog.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

namespace {

using LogWindows = HistoryTest;

// Checks the replacement-table, signature and component histories on rows that the tests put into
// their journals. A window is opened through its Show function, panels choose the tables listed,
// filter boxes narrow the rows, and whole columns are compared as text lists in the expected
// order. The signature and component windows open already filled, while the replacement-table
// window starts empty and needs a panel click. One test runs the journal writer inside a
// transaction to see what a hidden window lists afterwards. The last one puts all four histories,
// the composition history included, through a shared check of column widths.
TEST_F(LogWindows, D28ExclusivePanelRemembersTheToggles)
{
    D28(today, 3, QStringLiteral("C1"), QStringLiteral("GRM1"));
    D28(today, 4, QStringLiteral("R1"), QStringLiteral("RC01"));
    D28(today, 5, QStringLiteral("M1"), QStringLiteral("ST3"));
    D28(today, 7, QStringLiteral("M2"), QStringLiteral("ST4"));
    auto* w = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" История изменения Д28 "));
    EXPECT_EQ(w->LV->count(), 0);
    EXPECT_FALSE(w->cbFilter(9)->isEnabled());

    // In this window a panel's number is the table code itself, and column 10 shows that code.
    w->StBarLV_PanelClick(3);
    EXPECT_EQ(Column(*w->LV, 10), QStringList{"3"});
    w->StBarLV_PanelClick(5);
    EXPECT_EQ(Column(*w->LV, 10), (QStringList{"3", "5"}));
    w->StBarLV_PanelClick(7); // exclusive
    EXPECT_EQ(Column(*w->LV, 10), QStringList{"7"});
    // Bevel 2 is a released panel. Both toggles look released while panel 7 is in force, yet they
    // are remembered, as its release shows.
    EXPECT_EQ(w->StBarLV->Bevel(3), 2);
    EXPECT_EQ(w->StBarLV->Bevel(5), 2);
    w->StBarLV_PanelClick(7); // released: the toggles come back
    EXPECT_EQ(Column(*w->LV, 10), (QStringList{"3", "5"}));
    w->StBarLV_PanelClick(7);
    // The toggles remembered behind panel 7 are dropped here and not joined: table 4 alone is
    // listed, without 3 and 5.
    w->StBarLV_PanelClick(4); // a toggle releases the exclusive panel
    EXPECT_EQ(w->StBarLV->Bevel(7), 2);
    EXPECT_EQ(Column(*w->LV, 10), QStringList{"4"});
    w->StBarLV_PanelClick(6); // gap: nothing
    EXPECT_EQ(Column(*w->LV, 10), QStringList{"4"});
}

TEST_F(LogWindows, D28PartFiltersSkipEmptyTextsAndResetOnNewRange)
{
    D28(today - 1, 3, QStringLiteral("C2"), QStringLiteral("OLDCODE"));
    // Its code is an empty text. The code box must not offer a blank entry for it, while the row
    // itself stays in the list.
    D28(today, 3, QStringLiteral("C1"), QString(""));
    D28(today, 3, QStringLiteral("c0"), QStringLiteral("GRM"));
    auto* w = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    w->StBarLV_PanelClick(3);
    EXPECT_EQ(Items(w->cbFilter(5)), (QStringList{"*", "GRM", "OLDCODE"}));
    // Sorted without regard to case; by character codes "c0" would come after "C2".
    EXPECT_EQ(Items(w->cbFilter(2)), (QStringList{"*", "c0", "C1", "C2"}));
    Pick(w->cbFilter(5), QStringLiteral("OLDCODE"));
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"C2"});
    // Yesterday's row is the only one with OLDCODE. Once it is out of range the filter goes back
    // to "*", and both rows of today appear.
    Pick(w->cbFilter(0), mLog::DayText(today));
    EXPECT_EQ(w->cbFilter(5)->currentText(), QStringLiteral("*"));
    EXPECT_EQ(Column(*w->LV, 2), (QStringList{"c0", "C1"}));
}

// One part number in four rows, with a difference in case and a trailing blank between them.
TEST_F(LogWindows, D28PartFiltersListEachTextOnce)
{
    for (const char* pn : {"C1", "c1", "C1", "C1 "})
        D28(today, 3, QString::fromUtf8(pn), QStringLiteral("GRM"));
    auto* w = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    w->StBarLV_PanelClick(3);
    EXPECT_EQ(Items(w->cbFilter(5)), (QStringList{"*", "GRM"}));
    QStringList pns = Items(w->cbFilter(2));
    // Two rows hold exactly "C1" and the box must offer it once. Whether "c1" and "C1 " get
    // entries of their own is left open.
    EXPECT_EQ(pns.count(QStringLiteral("C1")), 1);
    // removeDuplicates returns how many entries it took out, so 0 means that no text was listed
    // twice.
    EXPECT_EQ(pns.removeDuplicates(), 0) << pns.join('|').toStdString();
}

TEST_F(LogWindows, D28ListReloadsAfterTheWriterEvenWhenHidden)
{
    auto* w = static_cast<frmLogD28*>(mHistory::ShowLogD28());
    w->StBarLV_PanelClick(4);
    // Closing hides the window but leaves it loaded, so w stays valid and the list can still be
    // reloaded.
    w->close();
    mLog::D28LogRec r;
    r.D28Tabl = 4;
    r.PartNumb = QStringLiteral("R5");
    r.ActionID = Action(QStringLiteral("Добавлен"));
    // The journal is written inside the caller's transaction, so the row is final only after the
    // commit.
    Ses().WS->BeginTrans();
    mLog::WriteD28Log(r);
    Ses().WS->CommitTrans();
    // Lets a reload that waits in the event queue run before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"R5"});

    // A change rolled back leaves no row behind in the list.
    r.PartNumb = QStringLiteral("R6");
    Ses().WS->BeginTrans();
    mLog::WriteD28Log(r);
    // The same steps ended by a rollback. A list that had read the journal in the middle of the
    // transaction and kept the result would show R6.
    Ses().WS->Rollback();
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"R5"});
}

TEST_F(LogWindows, SignOpensFilledOrderedByPartNumber)
{
    const qint64 act = Action(QStringLiteral("Добавлен"));
    db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
             {today, QStringLiteral("B.1"), QStringLiteral("Блок"), act, QStringLiteral("-"), QStringLiteral("Петров")});
    db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
             {today - 1, QStringLiteral("A.1"), QStringLiteral("Плата"), act, QVariant(), QStringLiteral("Иванов")});
    // Thirty days back lies outside the default range, so this row must be missing although its
    // part number would sort first.
    db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
             {today - 30, QStringLiteral("0.OLD"), QStringLiteral("Старый"), act, QStringLiteral("-"), QStringLiteral("Петров")});
    auto* w = static_cast<frmLogSign*>(mHistory::ShowLogSign());
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" История подписи/утверждения спецификаций "));
    // Filled with no panel click, and in part-number order although B.1 was inserted first.
    EXPECT_EQ(Column(*w->LV, 2), (QStringList{"A.1", "B.1"}));
    // A null in Old is shown as an empty text.
    EXPECT_EQ(Column(*w->LV, 5), (QStringList{"", "-"}));
    EXPECT_EQ(Items(w->cbFilter(6)), (QStringList{"*", "Иванов", "Петров"}));
    w->cbFilter(2)->setEditText(QStringLiteral("B*"));
    w->cbFilter_KeyDown(2, 13);
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"B.1"});
}

TEST_F(LogWindows, ItemOpensWithoutMaterialsAndFiltersNewByPattern)
{
    const qint64 act = Action(QStringLiteral("Добавлен"));
    // Adds one journal row for today. The parameters are what the test depends on: the table code,
    // the part number, the new value and the time; the other fields are fixed.
    auto add = [&](int tabl, const QString& pn, const QString& nw, const QString& time) {
        db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, "
                                "ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {today, QTime::fromString(time, QStringLiteral("HH:mm:ss")), 1, pn, QStringLiteral("n"), act,
                  QStringLiteral("a"), nw, QStringLiteral("Петров"), tabl});
    };
    add(2, QStringLiteral("X"), QStringLiteral("10 шт"), QStringLiteral("12:00:00"));
    add(2, QStringLiteral("X"), QStringLiteral("20 шт"), QStringLiteral("08:00:00"));
    add(3, QStringLiteral("K"), QStringLiteral("abc"), QStringLiteral("09:00:00"));
    add(5, QStringLiteral("M"), QStringLiteral("Сталь"), QStringLiteral("09:00:00"));
    auto* w = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("  История изменения компонентов"));
    // Tables 2, 3 and 4 are on from the start. Code 5, the material, is off, so row M is not
    // listed.
    EXPECT_EQ(w->TableCond(), QStringLiteral(" WHERE ItemTabl IN (2,3,4)"));
    // By part number and then by time: K comes before X, and within X the row of 08:00 precedes
    // that of 12:00, against the order of insertion.
    EXPECT_EQ(Column(*w->LV, 6), (QStringList{"abc", "20 шт", "10 шт"}));

    // Typed into the box: the keys reach the box's line edit.
    QComboBox* box = w->cbFilter(6);
    box->setEditText(QStringLiteral("*шт"));
    // Sent to the line edit instead of calling cbFilter_KeyDown, so the way from the keyboard to
    // the filter is covered as well.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box->lineEdit(), &enter);
    EXPECT_EQ(w->BoxCond(6).Sql, QStringLiteral("New LIKE ?"));
    // An asterisk in front matches by ending: "20 шт" and "10 шт" stay and "abc" goes.
    EXPECT_EQ(Column(*w->LV, 6), (QStringList{"20 шт", "10 шт"}));

    // One click on each of the three panels that are on at opening switches it off, and with no
    // table left the filters are disabled.
    for (int p : {1, 2, 3})
        w->StBarLV_PanelClick(p);
    EXPECT_EQ(w->LV->count(), 0);
    EXPECT_FALSE(w->cbFilter(6)->isEnabled());
    // Panel 4 brings in table code 5, so the material row appears alone.
    w->StBarLV_PanelClick(4);
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"M"});
}

} // namespace

namespace {

// Each journal too narrow for its list: its columns whose every cell is empty give their width,
// down to what their heads need, to the texts cut (a long name here), as the message log does.
TEST_F(LogWindows, ANarrowJournalsEmptyColumnsGiveTheirWidthToTheTextsCut)
{
    const QString name = QStringLiteral("Кронштейн крепления блока питания левый нижний");
    // A default QVariant is bound as null. Each insert below uses it at least once, so that the
    // row has a field without a value.
    const QVariant none;
    const qint64 act = Action(QStringLiteral("Добавлен"));
    // One history to check: rows fills its journal and open shows the window with that row listed.
    // rows must run first, since the signature and component windows are filled at opening.
    struct Journal {
        const char* what;
        // These lambdas hold name, none and act by reference, so the three locals have to outlive
        // the array.
        std::function<void()> rows;
        std::function<frmLogBase*()> open;
    } const journals[] = {
        {"specifications",
         [&] {
             db->exec(QStringLiteral("INSERT INTO LogSpc ([Date], [Time], AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, "
                                     "PartKN, Old, New, Author, SpcTabl, NomerIzv) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                      {today, QTime(10, 0), QStringLiteral("А.1"), name, none, act, none, QStringLiteral("P-1"),
                       QStringLiteral("Деталь"), none, QStringLiteral("1"), QStringLiteral("Петров"), 2, none});
         },
         [] {
             auto* w = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
             w->StBarLV_PanelClick(3); // the specifications' rows (2)
             // Cast to the common base, which lets one loop handle four kinds of window.
             return static_cast<frmLogBase*>(w);
         }},
        {"replacement table",
         [&] {
             db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], PartNumb, KodName, MnfName, MnfKod, ActionID, clGroup, "
                                     "Result, Author, D28Tabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                      {today, QStringLiteral("C1"), name, QStringLiteral("Murata"), QStringLiteral("GRM1"), act,
                       QStringLiteral("Конденсаторы"), none, QStringLiteral("Петров"), 3});
         },
         [] {
             auto* w = static_cast<frmLogD28*>(mHistory::ShowLogD28());
             w->StBarLV_PanelClick(3);
             return static_cast<frmLogBase*>(w);
         }},
        {"signatures",
         [&] {
             db->exec(QStringLiteral("INSERT INTO LogSign ([Date], PartNumb, KodName, ActionID, Old, New) VALUES (?,?,?,?,?,?)"),
                      {today, QStringLiteral("А.1"), name, act, none, QStringLiteral("Петров")});
         },
         [] { return static_cast<frmLogBase*>(mHistory::ShowLogSign()); }},
        {"components",
         [&] {
             db->exec(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, "
                                     "Author, ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                      {today, QTime(9, 0), 1, QStringLiteral("X"), name, act, none, QStringLiteral("10 шт"),
                       QStringLiteral("Петров"), 2});
         },
         [] { return static_cast<frmLogBase*>(mHistory::ShowLogItem()); }},
    };
    for (const Journal& j : journals) {
        SCOPED_TRACE(j.what);
        j.rows();
        frmLogBase* w = j.open();
        cListView& lv = *w->LV;
        // With a single row, a column is empty as soon as this row has no text in it.
        ASSERT_EQ(lv.count(), 1);
        ExpectEmptyColumnsGiveTheirWidthToTheTextsCut(*w, lv, 500, 400);
        // Each window is gone before the next journal is filled and opened.
        delete w;
    }
}

} // namespace
