// The history frame on the composition history: date range and its default, table panels,
// picked values and typed patterns, the change-notice number written in place.
#include "HistoryFixture.h"
#include "startup/Services.h"
#include "history/frmLogSpc.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>

namespace {

// Drives the composition-history window through its public methods on journal rows inserted by the
// tests, then checks the list, the filter boxes, the conditions behind them and the stored rows.
// Rows are inserted first, since the date boxes must list the journal's days as soon as the window
// is built. A panel click then chooses a table, because the list stays empty until one is chosen.
// Filters are changed by a pick or by a typed text followed by the key handler. A message box that
// a step will raise has its answer queued on the scripted user before that step.
class LogSpcTest : public HistoryTest {
protected:
    frmLogSpc* Open() { return static_cast<frmLogSpc*>(mHistory::ShowLogSpc()); }
};

// One journal and the date boxes it must produce. Days are offsets from today, so the cases hold
// on whatever day the test runs.
struct DateCase {
    const char* name;
    std::vector<int> days; // journal days relative to today
    // Today is listed even without a row of its own, unless the journal has a later day: {-5, -2}
    // gives -5, -2, 0, while {-3, 2} gives -3, 2.
    std::vector<int> listed; // expected entries of both date boxes
    // Offsets from today, not indexes into listed. The range ends on the last listed day and
    // starts on the one before it; a single entry serves as both ends.
    int from, to;            // the default range
};

TEST_F(LogSpcTest, DateBoxesAndDefaultRange)
{
    const DateCase cases[] = {
        {"empty journal", {}, {0}, 0, 0},
        {"newest is today", {-5, -2, 0}, {-5, -2, 0}, -2, 0},
        {"newest before today", {-5, -2}, {-5, -2, 0}, -2, 0},
        {"a row dated after today", {-3, 2}, {-3, 2}, -3, 2},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows left by the previous case would add their days to both boxes.
        db->exec(QStringLiteral("DELETE FROM LogSpc"));
        for (int d : c.days)
            Spc(today + d, 0, QStringLiteral("A"), QStringLiteral("Петров"));
        // Built directly, as ShowLogSpc hands back the instance already loaded and each case needs
        // a default range worked out afresh.
        auto* w = new frmLogSpc();
        QStringList expected;
        for (int d : c.listed)
            expected << mLog::DayText(today + d);
        EXPECT_EQ(Items(w->cbFilter(0)), expected);
        EXPECT_EQ(Items(w->cbFilter(1)), expected);
        EXPECT_EQ(mLog::BoxDay(w->cbFilter(0)), today + c.from);
        EXPECT_EQ(mLog::BoxDay(w->cbFilter(1)), today + c.to);
        // A one-day range is a plain equality with one parameter. A wider one binds its upper end
        // first, so "newest before today" gives {today, today - 2}.
        if (c.from == c.to) {
            EXPECT_EQ(w->DateCond().Sql, QStringLiteral("Date = ?"));
            EXPECT_EQ(w->DateCond().Params, QVariantList{today + c.from});
        } else {
            EXPECT_EQ(w->DateCond().Sql, QStringLiteral("Date <= ? AND Date >= ?"));
            EXPECT_EQ(w->DateCond().Params, (QVariantList{today + c.to, today + c.from}));
        }
        delete w;
    }
}

// The two rows put -5, -2 and today into the boxes. A refused pick must leave both its box and the
// condition as they were before it.
TEST_F(LogSpcTest, FromAfterToIsRefusedAndTheBoxGoesBack)
{
    Spc(today - 5, 0, QStringLiteral("A"), QStringLiteral("Петров"));
    Spc(today - 2, 0, QStringLiteral("B"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    // Queued before the pick, because the box is raised from inside it.
    user->answerMsg(ui::vbOK, QStringLiteral("Начальная дата старше конечной"));
    w->cbFilter(0)->setCurrentIndex(w->cbFilter(0)->count() - 1); // today, after "to"?
    // The start now stands on today, so an end five days earlier is refused.
    Pick(w->cbFilter(1), mLog::DayText(today - 5));                 // to earlier than from
    EXPECT_EQ(user->last().text, QStringLiteral("Начальная дата старше конечной"));
    EXPECT_EQ(user->last().icon, 0);
    EXPECT_EQ(user->last().title, QStringLiteral("OSL"));
    EXPECT_EQ(mLog::BoxDay(w->cbFilter(1)), today);
    // A single parameter shows that the range in force is still today to today.
    EXPECT_EQ(w->DateCond().Params, QVariantList{today});
}

// Without its table the journal cannot be reread after a date pick. The failure must end in a
// message box, and NoCbEvents must be cleared on this path as well.
TEST_F(LogSpcTest, UnreadableJournalOnADateChangeIsReportedNotThrown)
{
    Spc(today - 5, 0, QStringLiteral("A"), QStringLiteral("Петров"));
    Spc(today - 2, 0, QStringLiteral("B"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    db->exec(QStringLiteral("DROP TABLE LogSpc"));
    user->answerMsg(ui::vbOK, QStringLiteral("LogSpc"));
    EXPECT_NO_THROW(Pick(w->cbFilter(0), mLog::DayText(today - 5)));
    EXPECT_EQ(user->last().title, QStringLiteral("OSL"));
    EXPECT_FALSE(Ses().NoCbEvents);
}

// The rows of code 0 are inserted as D1, D2, D3 and expected as D3, D2, D1, so insertion order
// cannot pass for sorting.
TEST_F(LogSpcTest, PanelsChooseTablesAndFillInOrder)
{
    Spc(today, 0, QStringLiteral("B-2"), QStringLiteral("Петров"), QStringLiteral("D1"), QStringLiteral("11:00:00"));
    Spc(today, 0, QStringLiteral("A-1"), QStringLiteral("Петров"), QStringLiteral("D2"), QStringLiteral("12:00:00"));
    Spc(today, 0, QStringLiteral("A-1"), QStringLiteral("Петров"), QStringLiteral("D3"), QStringLiteral("08:00:00"));
    Spc(today, 3, QStringLiteral("A-1"), QStringLiteral("Сидоров"), QStringLiteral("K1"));
    Spc(today, 7, QStringLiteral("A-1"), QStringLiteral("Сидоров"), QStringLiteral("M1"));
    frmLogSpc* w = Open();
    // The journal holds five rows for today, yet with no table chosen the list is empty and the
    // value filters are off.
    EXPECT_EQ(w->LV->count(), 0);
    EXPECT_FALSE(w->cbFilter(2)->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" История изменения спецификаций "));

    // Panel numbers here are one above the table codes: panel 1 adds code 0 and panel 4 adds code
    // 3. Panels pressed together share one IN list.
    w->StBarLV_PanelClick(1); // "Документ"
    EXPECT_EQ(w->TableCond(), QStringLiteral(" WHERE SpcTabl IN (0)"));
    EXPECT_TRUE(w->cbFilter(2)->isEnabled());
    // Same day: by specification part number, then by time.
    EXPECT_EQ(Column(*w->LV, 7), (QStringList{"D3", "D2", "D1"}));
    // The item caption holds the table code, a comma and the row's ID.
    EXPECT_EQ(w->LV->ItemCaption(0).section(',', 0, 0), QStringLiteral("0"));

    w->StBarLV_PanelClick(4); // "ПКИK"
    EXPECT_EQ(w->TableCond(), QStringLiteral(" WHERE SpcTabl IN (0,3)"));
    // Three rows of code 0 and one of code 3.
    EXPECT_EQ(w->LV->count(), 4); // part materials (code 7) stay out

    // A second click releases a panel. With both released the condition is an empty text, which
    // has to mean no rows and not the whole journal.
    w->StBarLV_PanelClick(1);
    w->StBarLV_PanelClick(4);
    EXPECT_TRUE(w->TableCond().isEmpty());
    EXPECT_EQ(w->LV->count(), 0);
    EXPECT_FALSE(w->cbFilter(11)->isEnabled());
    EXPECT_TRUE(w->MakeLogArray().IsEmpty());
}

// All four rows have table code 1, so panel 2 lists them together and each later count is measured
// against these four.
TEST_F(LogSpcTest, PickedValuesPatternsAndTheirLifetime)
{
    Spc(today, 1, QStringLiteral("АБВ.001"), QStringLiteral("Петров"));
    Spc(today, 1, QStringLiteral("АБВ.002"), QStringLiteral("Сидоров"));
    Spc(today, 1, QStringLiteral("ГДЕ.001"), QStringLiteral("Петров"));
    Spc(today, 1, QStringLiteral("a'b"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    w->StBarLV_PanelClick(2);
    ASSERT_EQ(w->LV->count(), 4);
    // Authors listed with "*" first, sorted without regard to case.
    EXPECT_EQ(Items(w->cbFilter(11)), (QStringList{"*", "Петров", "Сидоров"}));

    Pick(w->cbFilter(11), QStringLiteral("Петров"));
    EXPECT_EQ(w->LV->count(), 3);
    EXPECT_EQ(w->BoxCond(11).Sql, QStringLiteral("LogSpc.Author = ?"));

    // A value with a quote is bound, not spliced into the statement.
    Pick(w->cbFilter(2), QStringLiteral("a'b"));
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"a'b"});
    // Back to "*", so that the author's filter is the only one left beside the pattern typed next.
    Pick(w->cbFilter(2), QStringLiteral("*"));

    // Typed pattern: the text held when the key goes down; Enter refills.
    w->cbFilter(2)->setEditText(QStringLiteral("АБВ*"));
    w->cbFilter_KeyDown(2, 13);
    EXPECT_EQ(w->BoxCond(2).Sql, QStringLiteral("AssmPN LIKE ?"));
    // АБВ.002 fits the pattern too but belongs to Сидоров, and the author filter still stands on
    // Петров.
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"АБВ.001"});

    // Another box's pick keeps the pattern in force.
    Pick(w->cbFilter(11), QStringLiteral("*"));
    EXPECT_EQ(Column(*w->LV, 2), (QStringList{"АБВ.001", "АБВ.002"}));

    // A refill of the filter lists turns the typed box back to "*".
    w->FillLV(true);
    EXPECT_EQ(w->cbFilter(2)->currentText(), QStringLiteral("*"));
    EXPECT_TRUE(w->BoxCond(2).IsEmpty());
    // All four rows are back, so the condition went together with the text.
    EXPECT_EQ(w->LV->count(), 4);
}

// With the range cut to today Козлов has no rows, and his name leaves the author box. A condition
// still held on a name the box no longer offers would leave the list empty.
TEST_F(LogSpcTest, PickedValueGoneAfterDateChangeFallsBackToStar)
{
    Spc(today - 3, 1, QStringLiteral("OLD"), QStringLiteral("Козлов"));
    Spc(today, 1, QStringLiteral("NEW"), QStringLiteral("Петров"));
    // The journal has just the days -3 and 0, so the default range takes in both rows.
    frmLogSpc* w = Open();
    w->StBarLV_PanelClick(2);
    Pick(w->cbFilter(11), QStringLiteral("Козлов"));
    ASSERT_EQ(Column(*w->LV, 2), QStringList{"OLD"});
    Pick(w->cbFilter(0), mLog::DayText(today));
    EXPECT_EQ(w->cbFilter(11)->currentText(), QStringLiteral("*"));
    EXPECT_TRUE(w->BoxCond(11).IsEmpty());
    EXPECT_EQ(Column(*w->LV, 2), QStringList{"NEW"});
}

TEST_F(LogSpcTest, ChangeNoticeNumberEditedInPlace)
{
    Spc(today, 2, QStringLiteral("A"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    w->StBarLV_PanelClick(3);
    ASSERT_EQ(w->LV->count(), 1);
    // Everything after the first comma of the caption is the row's ID.
    const qint64 id = w->LV->ItemCaption(0).section(',', 1).toLongLong();
    // Reads the number from the database at each call, so the checks see what was stored and not
    // what the list shows.
    auto stored = [&] { return Value(QStringLiteral("SELECT NomerIzv FROM LogSpc WHERE ID = ?"), {id}).toString(); };

    // The editor takes the row first and the column second, while ItemText takes the column first.
    // Column 12 is the notice number.
    w->StartLVCedit(0, 12);
    ASSERT_TRUE(w->EditOpen());
    w->cbEdit->setEditText(QStringLiteral("  И-12 "));
    // The argument is the cancel flag: false accepts the text, true drops it. An accepted text is
    // trimmed before it is written.
    w->EndLVCedit(false);
    EXPECT_EQ(stored(), QStringLiteral("И-12"));
    EXPECT_EQ(w->LV->ItemText(12, 0), QStringLiteral("И-12"));

    // Blanks only, or Esc: nothing written.
    w->StartLVCedit(0, 12);
    w->cbEdit->setEditText(QStringLiteral("   "));
    w->EndLVCedit(false);
    w->StartLVCedit(0, 12);
    w->cbEdit->setEditText(QStringLiteral("X"));
    w->EndLVCedit(true);
    // One check serves both attempts, since either of them would have replaced the stored number.
    EXPECT_EQ(stored(), QStringLiteral("И-12"));

    // The row was deleted meanwhile.
    db->exec(QStringLiteral("DELETE FROM LogSpc"));
    user->answerMsg(ui::vbOK, QStringLiteral("Данные в Редакторе не совпадают с Базой"));
    w->StartLVCedit(0, 12);
    w->cbEdit->setEditText(QStringLiteral("И-13"));
    w->EndLVCedit(false);
    EXPECT_EQ(user->last().text, QStringLiteral("Данные в Редакторе не совпадают с Базой\n\nПопробуйте перегрузить Редактор"));
    // The cell must not show a number that did not reach the database.
    EXPECT_EQ(w->LV->ItemText(12, 0), QStringLiteral("И-12"));
}

// Sixty characters do not fit the field. The failed write is reported under the method's name, and
// the cell keeps "<>", the text it holds while the row has no number.
TEST_F(LogSpcTest, TooLongNumberIsReportedAndKept)
{
    Spc(today, 2, QStringLiteral("A"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    w->StBarLV_PanelClick(3);
    user->answerMsg(ui::vbOK);
    w->StartLVCedit(0, 12);
    w->cbEdit->setEditText(QString(60, QLatin1Char('9')));
    w->EndLVCedit(false);
    EXPECT_EQ(user->last().title, QStringLiteral("frmLogSpc:EndLVCedit"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_EQ(w->LV->ItemText(12, 0), QStringLiteral("<>"));
}

TEST_F(LogSpcTest, WithoutTheRightNothingOpens)
{
    // Clears a single bit, 0x5749 becoming 0x5549. It is done before Open because the title
    // already tells whether the window is for viewing only.
    Ses().UserRights = 0x5749 & ~0x200;
    Spc(today, 2, QStringLiteral("A"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" История изменения спецификаций (просмотр)"));
    w->StBarLV_PanelClick(3);
    w->StartLVCedit(0, 12);
    EXPECT_FALSE(w->EditOpen());
}

TEST_F(LogSpcTest, UserCloseHidesAndTellsTheMainWindow)
{
    // Each pair is a code and the hook's argument: 1 for a menu item unchecked, 2 for a task panel
    // hidden, 3 for a task panel shown.
    std::vector<std::pair<int, int>> calls;
    // The hooks below hold a reference to calls, which ends with this test, so the services in use
    // before must be put back.
    const Services saved = Svc();
    Svc().UncheckHistoryMenu = [&](int item) { calls.push_back({1, item}); };
    Svc().SetTaskPanelVisible = [&](int panel, bool vis) { calls.push_back({vis ? 3 : 2, panel}); };
    QWidget* w = mHistory::ShowLogSpc();
    EXPECT_EQ(Ctl().FormHwnd[6], w);
    EXPECT_TRUE(Ctl().colLV.Contains(ObjectKey(static_cast<frmLogSpc*>(w)->LV->hWnd())));
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Ctl().FormHwnd[6], w); // still loaded
    // Recording began before the window was opened, so opening it must call neither hook. Closing
    // unchecks the menu item first and hides the panel second.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {2, 6}}));
    EXPECT_EQ(mHistory::ShowLogSpc(), w); // one instance
    Svc() = saved;
    // Closing merely hides the window; its deletion is what empties the slot in FormHwnd.
    delete w;
    EXPECT_EQ(Ctl().FormHwnd[6], nullptr);
}

} // namespace

namespace {

// Positions are taken at the start and later checked as differences, so the exact layout of the
// columns does not matter.
TEST_F(LogSpcTest, BoxesAndLabelsFollowTheColumns)
{
    frmLogSpc* w = Open();
    QComboBox* box3 = w->cbFilter(3);
    QComboBox* box7 = w->cbFilter(7);
    const int x3 = box3->x(), x7 = box7->x(), w3 = box3->width();
    EXPECT_EQ(w->cbFilter(0)->x(), w->cbFilter(1)->x());
    EXPECT_EQ(w->cbFilter(0)->y(), 0);
    EXPECT_EQ(w->cbFilter(1)->y(), 21);
    EXPECT_EQ(box3->y(), 21);
    // The expected growth of 60 follows from a starting width of 90. The column's own box stays in
    // place and grows, while those to its right are pushed along.
    w->LV->columnWidth(3, 150);
    EXPECT_EQ(box3->x(), x3);
    EXPECT_EQ(box3->width(), w3 + 60);
    EXPECT_EQ(box7->x(), x7 + 60);

    // Scrolled sideways: every box moves with its column.
    w->resize(300, 400);
    QScrollBar* bar = w->LV->hWnd()->horizontalScrollBar();
    // With less than 50 to scroll, setValue(50) would be clamped and the differences below would
    // not hold.
    ASSERT_GT(bar->maximum(), 50);
    bar->setValue(50);
    EXPECT_EQ(box7->x(), x7 + 60 - 50);
    EXPECT_EQ(box3->x(), x3 - 50);
    // A refill scrolls the emptied list back, with its filters.
    w->FillLV(false);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(box3->x(), x3);
}

} // namespace

namespace {

TEST_F(LogSpcTest, HintAndDoubleClickOnTheNoticeCell)
{
    Spc(today, 2, QStringLiteral("A"), QStringLiteral("Петров"));
    frmLogSpc* w = Open();
    w->resize(1200, 400);
    w->StBarLV_PanelClick(3);
    ASSERT_EQ(w->LV->count(), 1);
    MouseTo(*w->LV, 0, 12);
    EXPECT_EQ(w->StBarLV->Text(9), QStringLiteral("DblClick - редактирование"));
    // A double click arrives as a press, a release and then the double click, so the whole
    // sequence is sent.
    MouseTo(*w->LV, 0, 12, QEvent::MouseButtonPress, Qt::LeftButton);
    MouseTo(*w->LV, 0, 12, QEvent::MouseButtonRelease, Qt::LeftButton);
    MouseTo(*w->LV, 0, 12, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_TRUE(w->EditOpen());
    EXPECT_EQ(w->cbEdit->currentText(), QStringLiteral("<>"));
    // Cancelled, so the "<>" taken over by the editor is not written as a number.
    w->EndLVCedit(true);
    MouseTo(*w->LV, 0, 7);
    EXPECT_EQ(w->StBarLV->Text(9), QString());
}

} // namespace
