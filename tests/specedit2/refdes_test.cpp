// Designators: the notation parser, the dialog and the group insert into a PKIR line.

#include "common/SpcFixture.h"
#include "specedit/frmMultyInsert.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mDocFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Tests designators at three stages: ExpandRefDes turns text such as R1...R3 into a comma list
// with a count, GroupNotation rewrites a loosely typed list into the notation ExpandRefDes reads,
// and MultyInsertPKIR takes the dialog's text and writes the designators into SpcR. RefDesTest
// calls the parser directly. GroupInsertTest builds on it and queues the dialog's clicks on a
// timer before it calls the insert, because the insert does not return until the dialog is closed.
// Both use one scripted user, whose recorded boxes are compared with the expected refusals.
class RefDesTest : public SpcFixture {
protected:
    QString expand(const char* text, int& count)
    {
        // The parser takes its text by reference and rewrites it, so it needs a named variable.
        // The rewritten text is dropped here; a test that wants to see it has to call ExpandRefDes
        // itself.
        QString t = Q(text);
        return mImport::ExpandRefDes(t, count);
    }
    ScriptedUi user;
    // A field initializer is used so that the setting is made before any test body runs. It must
    // stay below user: members are built in the order of declaration, and above it the call would
    // reach an object not yet constructed.
    bool lax = (user.setStrict(false), true); // unscripted boxes are answered and recorded
};

// R22...R30 gives nine designators, and R44 and R56 make 11. A range takes its letters from its
// first end, so R1...C3 counts through R. Duplicates are kept, and empty items between commas are
// dropped, yet a wholly empty text still reports a count of 1.
TEST_F(RefDesTest, RangesExpandAndTheCallersTextGetsTheEllipsis)
{
    struct Case {
        const char* text;
        const char* result;
        int count;
    } cases[] = {
        {"R22...R30,R44,R56", "R22,R23,R24,R25,R26,R27,R28,R29,R30,R44,R56", 11},
        {"R1…R3", "R1,R2,R3", 3},
        {"R1...R3", "R1,R2,R3", 3},
        {"R1...R1", "R1", 1},
        {"R1...C3", "R1,R2,R3", 3},
        {"C1.5, R10A ,X1_2", "C1.5,R10A,X1_2", 3},
        {"R1,R1", "R1,R1", 2},
        {"", "", 1},
        {"R1,,R2,", "R1,R2", 2},
        {" C5 , R7 ,R1 ...R3 ", "C5,R7,R1,R2,R3", 5},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a parser that leaves the count untouched fails.
        int n = -1;
        EXPECT_EQ(expand(c.text, n), Q(c.result)) << c.text;
        EXPECT_EQ(n, c.count) << c.text;
    }
    QString t = Q("R22...R30,R44");
    int n = 0;
    mImport::ExpandRefDes(t, n);
    EXPECT_EQ(t, Q("R22…R30,R44"));
    EXPECT_TRUE(user.boxes().empty());
}

// A typed list is bounded in total, not only range by range: it never names more than a kit holds.
TEST_F(RefDesTest, AListOfMoreDesignatorsThanAKitHoldsIsRefused)
{
    int n = -1;
    // Each range alone stays below the limit; only their sum, 60000, passes 32767.
    EXPECT_EQ(expand("R1...R30000,C1...C30000", n), Q(""));
    EXPECT_EQ(n, 0);
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().text, Q("Слишком много позиционных обозначений: больше 32767"));
    user.clearRecord();
    // The largest list accepted: 32767 designators are joined by 32766 commas.
    EXPECT_EQ(expand("R1...R32767", n).count(QLatin1Char(',')), 32766);
    EXPECT_EQ(n, 32767);
    EXPECT_TRUE(user.boxes().empty());
}

// A bad range gets the general message, a bad single item one that quotes it. Blanks inside an
// item are quoted as typed, and the hint with a comma is given only when both pieces are
// designators themselves: "C5  C7" suggests «C5,C7», while "R1 2" gets no example because 2 has no
// letters.
TEST_F(RefDesTest, BadNotationIsRefusedWithItsReason)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"...R5", "Ошибка в позиционном обозначении"},
        {"R5...", "Ошибка в позиционном обозначении"},
        {"R1,R2...", "Ошибка в позиционном обозначении"},
        {"ABC1", "ABC1 содержит больше 2-х знаков в Группе"},
        {"1R", "1R - отсутствует Группа (буквы вначале)"},
        {"Р1", "Р1 содержит русские буквы. Буквы позиционного обозначения - латинские."},
        {"R-1", "R-1 содержит запрещенные симболы"},
        {"R1.2.3", "R1.2.3 - ошибка в позиционном обозначении"},
        {"R.1", "R.1 - ошибка в позиционном обозначении"},
        {"C1.5...C3", "Ошибка в позиционном обозначении"},
        {"R1...R5A", "Ошибка в позиционном обозначении"},
        {"R5...R1", "Ошибка в позиционном обозначении"},
        {"R1...R40000", "Ошибка в позиционном обозначении"},
        // blanks part designators, they never glue them into one
        {"C5 C7", "C5 C7 - не одно позиционное обозначение: обозначения разделяются запятой, например «C5,C7»"},
        {"R1,C5  C7,R9", "C5  C7 - не одно позиционное обозначение: обозначения разделяются запятой, например «C5,C7»"},
        {"R1 R2...R5", "R1 R2 - не одно позиционное обозначение: обозначения разделяются запятой, например «R1,R2»"},
        {"R1...R3 R5", "Ошибка в позиционном обозначении"},
        {"R1 2", "R1 2 - не одно позиционное обозначение: обозначения разделяются запятой"},
        {"R10 A", "R10 A - не одно позиционное обозначение: обозначения разделяются запятой"},
    };
    for (const Case& c : cases) {
        user.clearRecord();
        int n = -1;
        // Qt compares a null and an empty QString as equal, so this checks that no text came back,
        // not that the result is null.
        EXPECT_EQ(expand(c.text, n), QString()) << c.text;
        EXPECT_EQ(n, 0) << c.text;
        ASSERT_FALSE(user.messages().empty()) << c.text;
        EXPECT_EQ(user.last().text, Q(c.message)) << c.text;
        EXPECT_EQ(user.last().icon, 0);
    }
}

// A list typed as bills of material write it is put into the notation of the group insert, which
// takes it; what the group insert refuses all the same gives nothing. No box is shown.
TEST_F(RefDesTest, ATypedListIsWrittenInTheGroupInsertsNotation)
{
    // An empty notation means the list cannot be taken. A dash makes a range only between two
    // designators, so C10-C12 becomes C10...C12 while R-1 gives nothing. Both forms of the
    // ellipsis come out as three dots.
    const struct {
        const char* typed;
        const char* notation;
    } cases[] = {
        {"C10-C12", "C10...C12"},
        {"C9-C12, C15", "C9...C12,C15"},
        {"C10 – C12", "C10...C12"},
        {"R1-R5, R7", "R1...R5,R7"},
        {"C9,C15", "C9,C15"},
        {"R1 R4; R7", "R1,R4,R7"},
        {"C9...C12", "C9...C12"},
        {"C9…C12", "C9...C12"},
        {"9", ""},
        {"C", ""},
        {"С9-С12", ""}, // Russian С
        {"R5-R1", ""},
        {"ABC1-ABC3", ""},
        {"R-1", ""},
    };
    for (const auto& c : cases) {
        const QString notation = mImport::GroupNotation(Q(c.typed));
        EXPECT_EQ(notation, Q(c.notation)) << c.typed;
        // Must be skipped: ExpandRefDes reports 1 for an empty text, so the count check below
        // would pass without proving anything.
        if (notation.isEmpty())
            continue;
        QString text = notation;
        int n = 0;
        mImport::ExpandRefDes(text, n);
        EXPECT_GT(n, 0) << c.typed;
    }
    // The streamed text is evaluated only when the check fails, so last() is not asked for a box
    // while the record is empty.
    EXPECT_TRUE(user.boxes().empty()) << user.last().text.toStdString();
}

// The dialog's example reads whole, at the usual font and a quarter larger: no line of it is cut
// by its box, and it covers neither the text box nor the buttons.
TEST_F(RefDesTest, TheDialogShowsItsExampleWhole)
{
    frmMultyInsert* dlg = frmMultyInsert::Instance();
    for (double scale : {1.0, 1.25}) {
        QFont f = QApplication::font();
        // Scales from the application's font in both passes, so the factors do not multiply: 10
        // points would give 10 and then 12.5.
        f.setPointSizeF(f.pointSizeF() * scale);
        dlg->setFont(f);
        dlg->show();
        // Lets the pending show and layout events run; geometry read before that could be out of
        // date.
        QApplication::processEvents();
        const QLabel* l = dlg->Label3;
        const QRect box = l->geometry();
        EXPECT_TRUE(l->text().contains(Q("R22...R30,R44,R56")));
        // The height the text needs when wrapped to the label's present width must not exceed the
        // height the label got.
        EXPECT_GE(box.height(), l->heightForWidth(box.width())) << scale;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(Q("R22...R30,R44,R56")), box.width()) << scale;
        // The casts give the list one element type, as the three widgets are of different classes.
        // Their geometry is relative to their parent, so comparing it with the dialog's own rect
        // relies on their being its direct children.
        for (const QWidget* w : {static_cast<const QWidget*>(dlg->tbRFD), static_cast<const QWidget*>(dlg->cmdOk),
                                 static_cast<const QWidget*>(dlg->cmdCancel)}) {
            EXPECT_FALSE(box.intersects(w->geometry())) << scale << " " << w->metaObject()->className();
            EXPECT_TRUE(dlg->rect().contains(w->geometry())) << scale;
        }
        EXPECT_TRUE(dlg->rect().contains(box)) << scale;
        dlg->hide();
    }
    delete dlg;
}

// Prepares what the insert works on: an active list whose selected row stands for component 201,
// and the dialog, fetched early so that clicks can be queued on it. Deleting the dialog in
// TearDown also drops a queued click that never ran, since the timers use it as their context.
class GroupInsertTest : public RefDesTest {
protected:
    void SetUp() override
    {
        RefDesTest::SetUp();
        dlg = frmMultyInsert::Instance();
        cListView& lv = List(true);
        lv.AddItem(Q("201"));
        lv.SetSelectedItem(0);
        Ctl().LVActive = &lv;
    }
    void TearDown() override
    {
        delete dlg;
        RefDesTest::TearDown();
    }
    // The user types Text and presses "Добавить" (or cancels with an empty Text==nullptr).
    void type(const char* text)
    {
        // The zero timer fires once events are processed, which happens while MultyInsertPKIR
        // waits in the dialog. So type() must come before the insert; called after it, nothing
        // would close the dialog.
        QTimer::singleShot(0, dlg, [this, text] {
            // Null cancels, while an empty string still presses OK with nothing typed; the two
            // take different ways through the dialog.
            if (!text) {
                dlg->cmdCancel->click();
                return;
            }
            dlg->tbRFD->setText(Q(text));
            dlg->cmdOk->click();
        });
    }
    QStringList refs(qint64 assm, qint64 part)
    {
        QStringList r;
        // RefDes sorts as text, so R10 would come before R2. The expected lists hold single-digit
        // numbers and are not affected.
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = ? AND PartID = ? ORDER BY RefDes"), {assm, part});
        for (; !rs.Eof(); rs.MoveNext())
            r << rs.Fields(0).toString();
        return r;
    }
    qint64 logRows() { return id(Q("SELECT COUNT(*) FROM LogSpc")); }
    frmMultyInsert* dlg = nullptr;
};

TEST_F(GroupInsertTest, AddsEveryDesignatorAndJournalsOneRowAtLevel3Or4)
{
    type("R4...R5");
    SpcCtx c = Ctx(10, "АБВГ.1");
    mSpcEdit::MultyInsertPKIR(c, 201);
    EXPECT_EQ(refs(10, 201), (QStringList{Q("R1"), Q("R2"), Q("R3"), Q("R4"), Q("R5")}));
    EXPECT_EQ(dlg->Refdes(), Q("R4...R5"));
    ASSERT_EQ(logRows(), 1);
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM LogSpc"));
    // The journal keeps the number of designators before and after, here 3 and 5, and adds the
    // text as it was typed, not the expanded list.
    EXPECT_EQ(rs.Fields(Q("Old")).toString(), Q("3"));
    EXPECT_EQ(rs.Fields(Q("New")).toString(), Q("5 (R4...R5)"));
    EXPECT_EQ(list->ItemText(8, 0), Q("5"));
    EXPECT_EQ(list->ItemText(9, 0), Q("R1…R5"));
    EXPECT_FALSE(Ses().ModalOpen);
}

// Designators typed apart by blanks are refused and the dialog stays open: no line gets them glued.
TEST_F(GroupInsertTest, DesignatorsApartByBlanksAreRefusedNotGlued)
{
    // type() would not do here: a refused OK leaves the dialog open, and the insert would go on
    // waiting. The cancel afterwards lets it return.
    QTimer::singleShot(0, dlg, [this] {
        dlg->tbRFD->setText(Q("R4 R5"));
        dlg->cmdOk->click();
        if (dlg->isVisible())
            dlg->cmdCancel->click();
    });
    SpcCtx c = Ctx(10, "АБВГ.1");
    mSpcEdit::MultyInsertPKIR(c, 201);
    EXPECT_EQ(refs(10, 201), (QStringList{Q("R1"), Q("R2"), Q("R3")}));
    ASSERT_FALSE(user.messages().empty());
    EXPECT_TRUE(user.messages().front().text.startsWith(Q("R4 R5 - не одно позиционное обозначение")))
        << user.messages().front().text.toStdString();
    EXPECT_EQ(logRows(), 0);
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(GroupInsertTest, NoJournalRowAtLevel2OrBelow)
{
    refDes(12, 201, "6", "R1");
    type("R2");
    SpcCtx c = Ctx(12, "АБВГ.1-02");
    mSpcEdit::MultyInsertPKIR(c, 201);
    EXPECT_EQ(refs(12, 201), (QStringList{Q("R1"), Q("R2")}));
    EXPECT_EQ(logRows(), 0);
}

TEST_F(GroupInsertTest, ADesignatorTheLineHoldsRollsTheGroupBack)
{
    // R7 is free in both texts, so its absence afterwards shows that the whole group was undone.
    // R1 clashes with the line; the second R7 clashes with the first, as the parser lets
    // duplicates through.
    for (const char* text : {"R7,R1", "R7,R7"}) {
        user.clearRecord();
        type(text);
        SpcCtx c = Ctx(10, "АБВГ.1");
        mSpcEdit::MultyInsertPKIR(c, 201);
        EXPECT_EQ(refs(10, 201), (QStringList{Q("R1"), Q("R2"), Q("R3")})) << text;
        EXPECT_EQ(user.last().text, Q("Спецификация уже содержит добавляемый компонент")) << text;
    }
    EXPECT_EQ(logRows(), 0);
}

TEST_F(GroupInsertTest, ADesignatorOfAnotherComponentIsNamed)
{
    type("R7,C1");
    SpcCtx c = Ctx(10, "АБВГ.1");
    mSpcEdit::MultyInsertPKIR(c, 201);
    EXPECT_EQ(refs(10, 201).size(), 3);
    EXPECT_EQ(user.last().text, Q("Позиционное обозначение C1 уже используется"));
    EXPECT_EQ(user.last().title, Q("Групповое добавление ПКИР"));
}

TEST_F(GroupInsertTest, CancelEmptyTextAndRefusedRightsChangeNothing)
{
    SpcCtx c = Ctx(10, "АБВГ.1");
    type(nullptr);
    mSpcEdit::MultyInsertPKIR(c, 201);
    type("");
    mSpcEdit::MultyInsertPKIR(c, 201);
    EXPECT_EQ(refs(10, 201).size(), 3);

    Ses().UserName = Q("sidorov");
    refDes(11, 201, "6", "R1");
    SpcCtx b = Ctx(11, "АБВГ.1-01");
    // No click is queued, so the refusal has to come before the dialog opens, or the call would
    // not return.
    mSpcEdit::MultyInsertPKIR(b, 201);
    EXPECT_EQ(refs(11, 201).size(), 1);
    EXPECT_EQ(user.last().title, Q("Групповое добавление ПКИР"));
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    EXPECT_FALSE(Ses().ModalOpen);
}

// The line not found, and an error before the dialog: the flag is cleared, so the next drag starts.
TEST_F(GroupInsertTest, NotFoundAndErrorPathsClearTheModalFlag)
{
    SpcCtx c = Ctx(10, "АБВГ.1");
    mSpcEdit::MultyInsertPKIR(c, 203999);
    EXPECT_EQ(user.last().text, Q("Текущая запись не найдена в спецификации"));
    EXPECT_FALSE(Ses().ModalOpen);
    SpcCtx gone = Ctx(999, "НЕТ.1");
    mSpcEdit::MultyInsertPKIR(gone, 201);
    EXPECT_EQ(user.last().title, Q("Групповое добавление ПКИР"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_FALSE(Ses().ModalOpen);
}


// Another signs the board while the dialog waits: the level at the write decides the journal row,
// or refuses in the rule's own words with nothing written.
TEST_F(GroupInsertTest, TheLevelSignedWhileTheDialogWaitsDecides)
{
    for (const SignedMeanwhile& c : kSignedMeanwhile) {
        SCOPED_TRACE(c.what);
        db->exec(Q("DELETE FROM SpcR WHERE AssmID = 11"));
        db->exec(Q("DELETE FROM LogSpc"));
        db->exec(Q(kDevelopedByIvanov));
        refDes(11, 201, "6", "R1");
        user.clearRecord();
        const QString meanwhile = Q(c.sql);
        // The signature changes after the dialog has opened and before OK is pressed, so a level
        // read at the start of the insert is out of date by the time of the write.
        QTimer::singleShot(0, dlg, [this, meanwhile] {
            db->exec(meanwhile);
            dlg->tbRFD->setText(Q("R2"));
            dlg->cmdOk->click();
        });
        SpcCtx b = Ctx(11, "АБВГ.1-01");
        mSpcEdit::MultyInsertPKIR(b, 201);
        // R1 was put in above, so one row means that R2 was refused and two that it was written.
        EXPECT_EQ(refs(11, 201).size(), c.refused ? 1 : 2);
        EXPECT_EQ(logRows(), c.refused ? 0 : 1);
        if (c.refused) {
            ASSERT_FALSE(user.messages().empty());
            EXPECT_TRUE(user.last().text.startsWith(Q("Редактировать подписанную спецификацию может только тот")))
                << user.last().text.toStdString();
            EXPECT_EQ(user.last().icon, ui::vbExclamation);
        } else {
            EXPECT_TRUE(user.messages().empty());
        }
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
        EXPECT_FALSE(Ses().ModalOpen);
    }
}

} // namespace
