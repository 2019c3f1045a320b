// Messages between users: the check, sending to several recipients, answering, locking, the date
// guards, the message items of the context menu and the message log window.
#include "HistoryFixture.h"
#include "startup/Services.h"
#include "history/frmLogMsg.h"
#include "history/frmMsg.h"

#include "controls/CellEditor.h"
#include "controls/cToolTip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolTip>

#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace {

// Follows a message between users from the dialog that sends it through the check that shows it to
// the answer, the lock, the log and the deletion. The dialog is driven by a callback in
// Svc().MsgDialogDriver, which ticks recipients, sets the text and sends or closes; the database
// is examined afterwards. Ses().Msg carries the message between steps: a test fills it by hand or
// PrepareMsgMenu fills it from the selected row, and the dialog and WriteMsgLog then work from it.
// For an answer the menu must therefore be prepared first.
class Messages : public HistoryTest {
protected:
    // where is appended to the statement as it stands, so it has to begin with a blank. p holds
    // the values for its question marks in order.
    int Count(const QString& where = QString(), const QVariantList& p = {})
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM LogMsg") + where, p).toInt();
    }
    // The message log on every user's messages, its only row selected in the active list, and the
    // message items of the context menu for it; null when the log does not hold one row.
    frmLogMsg* MenuOfTheOnlyRow(mHistory::MsgMenuState& st)
    {
        // Opening the log runs the message check, which may raise boxes. They need no queued
        // answer from here on, and this lasts for the rest of the test.
        user->setStrict(false);
        auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
        // The log opens on the current user's messages, so rows of others would be missing from
        // the count below.
        Pick(w->cbFilter(3), QStringLiteral("*"));
        if (w->LV->count() != 1) {
            // ADD_FAILURE marks the test as failed without ending it, so the caller has to test
            // the result for null and stop.
            ADD_FAILURE() << w->LV->count() << " rows in the log";
            return nullptr;
        }
        w->LV->SetSelectedItem(0);
        // Set by hand, because no mouse click has made this list the active one.
        Ctl().LVActive = w->LV;
        // Besides the returned state this fills Ses().Msg from the selected row, and a later
        // answer relies on that.
        st = mHistory::PrepareMsgMenu(*w->LV);
        return w;
    }
};

// A user who, while a box waits, sees the timer fire again.
class ReenteringUi : public ScriptedUi {
public:
    // Stays -1 until a box has been shown, so a check that raised no box at all cannot pass for
    // one without nested boxes.
    int nestedBoxesBefore = -1;
    int messageBox(const ui::MessageRequest& box) override
    {
        // The base class answers the box first. The second check then starts while the outer one
        // is still inside this call, just as a timer firing behind an open box would start it.
        const int n = ScriptedUi::messageBox(box);
        // Counted after the outer box, so the difference is made up of boxes from the nested check
        // alone. If that check did not return at once, its box would come back into this method.
        const size_t before = boxes().size();
        mMain::CheckNewMessages();
        nestedBoxesBefore = static_cast<int>(boxes().size() - before);
        return n;
    }
};

// The two unread messages are inserted later one first, so the order shown has to come from their
// time. The other two must stay out: one was received already, the other is for Козлов.
TEST_F(Messages, CheckShowsUnreadOldestFirstAndMarksThem)
{
    Msg(today - 1, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("второй"),
        QStringLiteral("15:00:00"));
    Msg(today - 1, QStringLiteral("Сидоров"), QStringLiteral("Иванов"), QStringLiteral("A.2"), QStringLiteral("первый"),
        QStringLiteral("09:00:00"));
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.3"), QStringLiteral("прочитан"),
        QStringLiteral("09:00:00"), today);
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("A.4"), QStringLiteral("чужой"));
    // Queued in the order in which the boxes are expected, 09:00 before 15:00.
    user->answerMsg(ui::vbOK, QStringLiteral("первый")).answerMsg(ui::vbOK, QStringLiteral("второй"));
    mMain::CheckNewMessages();
    ASSERT_EQ(user->messages().size(), 2u);
    const auto& box = user->message(0);
    // The sender, the part number with its name, and the question, separated by carriage returns.
    EXPECT_EQ(box.rawText, QStringLiteral("Сидоров\rA.2   Блок\rпервый"));
    EXPECT_EQ(box.title, QStringLiteral(" Получено новое сообщение"));
    EXPECT_EQ(box.icon, ui::vbInformation);
    // Two rows marked by this check and one that carried today's date from the start make three.
    EXPECT_EQ(Count(QStringLiteral(" WHERE DatePV = ?"), {today}), 3);
    EXPECT_EQ(Count(QStringLiteral(" WHERE ToV = 'Козлов' AND DatePV = 0")), 1);
    mMain::CheckNewMessages(); // nothing is shown twice
    EXPECT_EQ(user->messages().size(), 2u);
    // A flag left set would make the following checks return at once.
    EXPECT_FALSE(Ses().MsgCheckBusy);
}

TEST_F(Messages, CheckStartedWhileABoxWaitsReturnsAtOnce)
{
    // The fixture's scripted user gives way to one that starts the check again from inside a box.
    user.reset();
    ReenteringUi u;
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("q"));
    u.answerMsg(ui::vbOK, QStringLiteral("q"));
    mMain::CheckNewMessages();
    // 0 and not -1: a box was shown, and the check started behind it raised none.
    EXPECT_EQ(u.nestedBoxesBefore, 0);
    EXPECT_EQ(u.messages().size(), 1u);

    // The date guard's box keeps the check busy as well: no box piles up behind it.
    db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], Author) VALUES (?, ?)"), {today + 1, Ses().UserName});
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("q2"));
    // This user already has a journal row dated tomorrow, so the guard objects to today's date.
    // The check ends with that box, and q2 is neither shown nor marked.
    u.answerMsg(ui::vbOK, QStringLiteral("Сегодня не может быть ") + mLog::DayText(today));
    mMain::CheckNewMessages();
    EXPECT_EQ(u.nestedBoxesBefore, 0);
    // One box from each of the two outer checks.
    EXPECT_EQ(u.messages().size(), 2u);
    EXPECT_EQ(Count(QStringLiteral(" WHERE DatePV = 0")), 1); // nothing marked
    EXPECT_FALSE(Ses().MsgCheckBusy);
    user = std::make_unique<ScriptedUi>();
}

TEST_F(Messages, QuestionToSeveralRecipientsIsOneRowEachInListOrder)
{
    Ses().Msg.AssmID = 0;
    Ses().Msg.AssmPN = QStringLiteral("АБВГ.001");
    Ses().Msg.AssmKN = QStringLiteral("Блок");
    // Filled in by hand as the context menu would do it; the dialog starts with this text.
    Ses().Msg.Text = QStringLiteral("5 R1 Резистор 2");
    bool sendEnabledAtOpen = true;
    QStringList offered;
    Svc().MsgDialogDriver = [&](frmMsg& d) {
        sendEnabledAtOpen = d.SendEnabled();
        for (int i = 0; i < d.List1->count(); ++i)
            offered << d.List1->item(i)->text();
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Послать сообщение"));
        EXPECT_EQ(d.tbMsg->toPlainText(), QStringLiteral("5 R1 Резистор 2"));
        // Ticked as 2, 0, 1, so that the order of the rows written cannot be taken from the order
        // of ticking.
        for (int i : {2, 0, 1})
            d.List1->item(i)->setCheckState(Qt::Checked);
        EXPECT_FALSE(d.SendEnabled()); // the text has not been touched yet
        // Sending needs a recipient and a text changed in the dialog; the text offered at opening
        // does not count.
        d.tbMsg->setPlainText(QStringLiteral("Почему R1?"));
        EXPECT_TRUE(d.SendEnabled());
        d.cmdSend_Click();
    };
    user->setStrict(false);
    mMain::ShowMsgDialog();
    EXPECT_FALSE(sendEnabledAtOpen);
    // The sender, Иванов, is not among the recipients offered.
    EXPECT_EQ(offered, (QStringList{"Петров", "Сидоров", "Козлов"}));
    // IDs grow with each insert, so this order is the one in which the rows were written.
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM LogMsg ORDER BY ID"));
    QStringList to;
    while (!rs.Eof()) {
        to << rs.Fields(QStringLiteral("ToV")).toString();
        EXPECT_EQ(rs.Fields(QStringLiteral("FromV")).toString(), QStringLiteral("Иванов"));
        EXPECT_EQ(rs.Fields(QStringLiteral("AssmPN")).toString(), QStringLiteral("АБВГ.001"));
        EXPECT_EQ(rs.Fields(QStringLiteral("Vopros")).toString(), QStringLiteral("Почему R1?"));
        EXPECT_EQ(rs.Fields(QStringLiteral("Date")).toLongLong(), today);
        // 0 stands for a message that has not been received yet.
        EXPECT_EQ(rs.Fields(QStringLiteral("DatePV")).toLongLong(), 0);
        EXPECT_FALSE(rs.Fields(QStringLiteral("Lock")).toBool());
        rs.MoveNext();
    }
    EXPECT_EQ(to, (QStringList{"Петров", "Сидоров", "Козлов"}));
}

// The message log made wider gives its room to the question cut, as the other lists do (the question
// shows whole under the mouse besides).
TEST_F(Messages, TheLogsRoomGoesToTheQuestionCut)
{
    Ses().Msg.AssmID = 0;
    Ses().Msg.AssmPN = QStringLiteral("АБВГ.001");
    Ses().Msg.AssmKN = QStringLiteral("Блок");
    Ses().Msg.Text = QStringLiteral("R1");
    const QString question = QStringLiteral("Почему R1 стоит 10 кОм, а не 12 кОм, как в расчете делителя на листе 3 "
                                            "пояснительной записки?");
    Svc().MsgDialogDriver = [&](frmMsg& d) {
        d.List1->item(0)->setCheckState(Qt::Checked);
        d.tbMsg->setPlainText(question);
        d.cmdSend_Click();
    };
    user->setStrict(false);
    mMain::ShowMsgDialog();
    mHistory::MsgMenuState st;
    frmLogMsg* w = MenuOfTheOnlyRow(st);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->LV->ItemText(6, 0), question);
    w->resize(700, 400);
    // Two turns of the event loop, so that work queued during the first is finished before widths
    // are read.
    QApplication::processEvents();
    QApplication::processEvents();
    const int first = w->LV->ColumnPixels(6);
    // A precondition: if the question fitted at 700 pixels, widening the window would prove
    // nothing.
    ASSERT_LT(first, w->LV->NeededColumnWidth(6)) << "the question is cut in the first width";
    w->resize(1920, 900);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_GE(w->LV->ColumnPixels(6), w->LV->NeededColumnWidth(6));
    w->resize(700, 400);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(w->LV->ColumnPixels(6), first); // the width given comes back with the room gone
}

// In a log too narrow for its columns the question cut takes the width of the columns no message
// fills (the answer's, before any answer), down to what their heads need; an answer takes it back.
TEST_F(Messages, ANarrowLogsEmptyAnswerColumnsGiveTheirWidthToTheQuestionCut)
{
    const QString question = QStringLiteral("Почему R1 стоит 10 кОм, а не 12 кОм, как в расчете делителя на листе 3 "
                                            "пояснительной записки?");
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("A.1"), question);
    mHistory::MsgMenuState st;
    frmLogMsg* w = MenuOfTheOnlyRow(st);
    ASSERT_NE(w, nullptr);
    // Brings the window to the narrow size, lets the layout settle and returns the column widths
    // in pixels by column index, so that the two states can be compared number by number.
    auto narrow = [&] {
        w->resize(700, 400);
        QApplication::processEvents();
        QApplication::processEvents();
        std::vector<int> px;
        for (int c = 0; c < w->LV->ColumnsCount(); ++c)
            px.push_back(w->LV->ColumnPixels(c));
        return px;
    };
    // Measured while columns 7 to 10, which belong to receipt and answer, are still empty.
    const std::vector<int> unanswered = narrow();
    for (int c = 7; c <= 10; ++c)
        ASSERT_TRUE(w->LV->ItemText(c, 0).isEmpty()) << c;

    // Written straight into the table, so the list learns of it through the FillLV call that
    // follows. No WHERE is needed with a single row.
    db->exec(QStringLiteral("UPDATE LogMsg SET DatePV = ?, DateO = ?, FromO = ?, Otvet = ?"),
             {today, today, QStringLiteral("Петров"), QStringLiteral("Так в схеме")});
    w->FillLV(false);
    const std::vector<int> answered = narrow(); // every column filled: each shows its own width
    ASSERT_EQ(w->LV->count(), 1);
    for (int c = 7; c <= 10; ++c)
        ASSERT_FALSE(w->LV->ItemText(c, 0).isEmpty()) << c;
    int sum = 0;
    for (int px : answered)
        sum += px;
    // The columns must overflow the view even when all are filled. With room to spare the question
    // could have grown from that, and not from the empty columns.
    ASSERT_GT(sum, w->LV->Viewport()->width()) << "no room right of the last column";
    ASSERT_LT(answered[6], w->LV->NeededColumnWidth(6)) << "the question is cut";

    int given = 0;
    for (int c = 7; c <= 10; ++c) {
        // An empty column shrinks to what its head needs but does not grow for it. With a filled
        // width of 80 and a head of 50 it shows 50 and gives 30; with a filled width of 40 it
        // stays at 40 and gives nothing.
        EXPECT_EQ(unanswered[size_t(c)], std::min(answered[size_t(c)], w->LV->HeaderhWnd()->sectionSizeHint(c))) << c;
        given += answered[size_t(c)] - unanswered[size_t(c)];
    }
    // If none of the four gave any width, the equality below would hold without testing anything.
    EXPECT_GT(given, 0);
    EXPECT_EQ(unanswered[6], answered[6] + given) << "the question took what they gave";
    // The other columns between the first and the question must not pay for its width.
    for (int c = 1; c < 6; ++c)
        EXPECT_EQ(unanswered[size_t(c)], answered[size_t(c)]) << c;
}

// A question pasted past its 255 characters with an emoji across the limit is sent as the dialog
// shows it: whole characters, the user told at the text box.
TEST_F(Messages, APastedQuestionPastItsLimitIsSentAsShown)
{
    Ses().Msg.AssmID = 0;
    Ses().Msg.AssmPN = QStringLiteral("АБВГ.001");
    Ses().Msg.AssmKN = QStringLiteral("Блок");
    Ses().Msg.Text = QString();
    QString shown, tip;
    Svc().MsgDialogDriver = [&](frmMsg& d) {
        d.List1->item(0)->setCheckState(Qt::Checked);
        // A tip still showing from earlier could pass for the one expected here.
        QToolTip::hideText();
        // The emoji takes two UTF-16 units. After 254 letters it fills units 255 and 256, across
        // the limit of 255, so the cut has to fall before it; cutting at 255 would leave half a
        // pair. The pasted text has 254 + 2 + 114 = 370 units.
        QGuiApplication::clipboard()->setText(QString(254, u'м') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(114, u'м'));
        // Ctrl+V sent as a key event with its control character, so the text arrives by pasting
        // and not through setPlainText.
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
        QApplication::sendEvent(d.tbMsg, &paste);
        shown = d.tbMsg->toPlainText();
        tip = QToolTip::text();
        d.cmdSend_Click();
    };
    user->setStrict(false);
    mMain::ShowMsgDialog();
    QToolTip::hideText();
    EXPECT_EQ(shown, QString(254, u'м'));
    EXPECT_EQ(tip, CutTextTip(255));
    EXPECT_EQ(Count(), 1);
    // The stored question equals the text the dialog showed, so nothing more is cut on the way to
    // the database.
    EXPECT_EQ(Value(QStringLiteral("SELECT Vopros FROM LogMsg")).toString(), QString(254, u'м'));
}

TEST_F(Messages, CancelWritesNothing)
{
    // A recipient is ticked and the text changed, so the message is ready to go and closing the
    // window is all that stops it.
    Svc().MsgDialogDriver = [](frmMsg& d) {
        d.List1->item(0)->setCheckState(Qt::Checked);
        d.tbMsg->setPlainText(QStringLiteral("x"));
        d.close(); // the window's close button
        EXPECT_EQ(d.Tag, QStringLiteral("2"));
    };
    user->setStrict(false);
    mMain::ShowMsgDialog();
    EXPECT_EQ(Count(), 0);
}

TEST_F(Messages, WriterDateGuardRefusesEachRecipient)
{
    // A component-journal row of this user dated tomorrow makes the writer's guard refuse today's
    // date.
    db->exec(QStringLiteral("INSERT INTO LogItem ([Date], ItemTabl, Author) VALUES (?, 2, ?)"), {today + 1, Ses().UserName});
    Svc().MsgDialogDriver = [](frmMsg& d) {
        d.List1->item(0)->setCheckState(Qt::Checked);
        d.List1->item(1)->setCheckState(Qt::Checked);
        d.tbMsg->setPlainText(QStringLiteral("x"));
        d.cmdSend_Click();
    };
    user->setStrict(false);
    mMain::ShowMsgDialog();
    // Counted by how the text begins, since other boxes may appear with strict mode off. Two
    // recipients must give two refusals: the first does not end the loop over the rest.
    int guards = 0;
    for (const auto& b : user->messages())
        guards += b.text.startsWith(QStringLiteral("Сегодня не может быть ")) ? 1 : 0;
    EXPECT_EQ(guards, 2);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Messages, AnswerFillsTheRowOnceAndTheListInPlace)
{
    // Received yesterday already, so opening the log raises no box for it, and that date has to
    // survive the answer.
    Msg(today - 2, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A.1"), QStringLiteral("вопрос"),
        QStringLiteral("09:00:00"), today - 1);
    const qint64 id = Value(QStringLiteral("SELECT MAX(ID) FROM LogMsg")).toLongLong();
    mHistory::MsgMenuState st;
    auto* w = MenuOfTheOnlyRow(st);
    ASSERT_NE(w, nullptr);
    // Item21 offers the answer and Item22 the lock. The question is addressed to the current user
    // and still open, so just the first is on.
    EXPECT_TRUE(st.Item21);
    EXPECT_FALSE(st.Item22);
    EXPECT_EQ(Ses().Msg.ID, id);
    // For an answer ToV holds the one who asked, while the row in the table keeps its own
    // addressee, as checked further down.
    EXPECT_EQ(Ses().Msg.ToV, QStringLiteral("Петров"));
    EXPECT_EQ(Ses().Msg.Text, QStringLiteral("вопрос"));

    Svc().MsgDialogDriver = [](frmMsg& d) {
        // The question settles who gets the answer, so the recipient list is disabled and nobody
        // has to be ticked before sending.
        EXPECT_FALSE(d.List1->isEnabled());
        EXPECT_EQ(d.windowTitle(), QStringLiteral(" Ответить на сообщение от Петров"));
        d.tbMsg->setPlainText(QStringLiteral("ответ"));
        d.cmdSend_Click();
    };
    mMain::ShowMsgDialog();
    // The answer goes into the question's own row: no second row appears, and the receipt date and
    // the addressee stay as they were.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT Otvet FROM LogMsg")).toString(), QStringLiteral("ответ"));
    EXPECT_EQ(Value(QStringLiteral("SELECT FromO FROM LogMsg")).toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(Value(QStringLiteral("SELECT DatePV FROM LogMsg")).toLongLong(), today - 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT ToV FROM LogMsg")).toString(), QStringLiteral("Иванов"));
    // The list shows the answer without a FillLV call: its date, its author and its text in
    // columns 8 to 10.
    EXPECT_EQ(w->LV->ItemText(8, 0), mLog::DayText(today));
    EXPECT_EQ(w->LV->ItemText(9, 0), QStringLiteral("Иванов"));
    EXPECT_EQ(w->LV->ItemText(10, 0), QStringLiteral("ответ"));

    // A second answer (another client's stale menu) does not overwrite the first.
    Ses().Msg.Text = QStringLiteral("другой");
    // Clears the record, so that the last box examined can only come from the write below.
    user->clearRecord();
    mLog::WriteMsgLog(Ses().Msg);
    EXPECT_EQ(Value(QStringLiteral("SELECT Otvet FROM LogMsg")).toString(), QStringLiteral("ответ"));
    ASSERT_FALSE(user->messages().empty());
    EXPECT_TRUE(user->messages().back().text.startsWith(QStringLiteral("На это сообщение уже ответил Иванов")));

    // Now the menu offers the lock to the one who answered; twice restores.
    const mHistory::MsgMenuState st2 = mHistory::PrepareMsgMenu(*w->LV);
    EXPECT_FALSE(st2.Item21);
    EXPECT_TRUE(st2.Item22);
    EXPECT_EQ(st2.Item22Caption, QStringLiteral("Запретить удаление сообщения"));
    mMain::ToggleMsgLock(id);
    EXPECT_TRUE(Value(QStringLiteral("SELECT Lock FROM LogMsg")).toBool());
    // A locked row turns grey and an unlocked one goes back to colour 0, again without a reload.
    EXPECT_EQ(w->LV->ItemColor(0), Ses().Colors.Grey);
    // The caption names what the next click will do, not the present state.
    EXPECT_EQ(mHistory::PrepareMsgMenu(*w->LV).Item22Caption, QStringLiteral("Разрешить удаление сообщения"));
    mMain::ToggleMsgLock(id);
    EXPECT_FALSE(Value(QStringLiteral("SELECT Lock FROM LogMsg")).toBool());
    EXPECT_EQ(w->LV->ItemColor(0), 0);

    // Someone else cannot lock it.
    Ses().UserName = QStringLiteral("Сидоров");
    // Called directly with the ID, so the refusal has to come from ToggleMsgLock itself and not
    // from a disabled menu item.
    mMain::ToggleMsgLock(id);
    EXPECT_FALSE(Value(QStringLiteral("SELECT Lock FROM LogMsg")).toBool());
}

// A question to another user is answered only by him: the menu does not offer it, and an answer
// sent anyway (another client's stale menu) writes nothing.
TEST_F(Messages, OnlyTheAddresseeAnswers)
{
    // The current user, Иванов, is neither the sender nor the addressee, so the menu must offer
    // none of the three items checked below.
    Msg(today - 1, QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("A.1"), QStringLiteral("вопрос"));
    mHistory::MsgMenuState st;
    auto* w = MenuOfTheOnlyRow(st);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(st.Item21);
    EXPECT_FALSE(st.Item22);
    EXPECT_FALSE(st.Item19);
    Ses().Msg.Text = QStringLiteral("ответ");
    user->clearRecord();
    mLog::WriteMsgLog(Ses().Msg);
    // The answer's fields must all be untouched; a missing answer date counts as such whether it
    // is 0 or null.
    EXPECT_EQ(Count(QStringLiteral(" WHERE Otvet IS NULL AND FromO IS NULL AND (DateO = 0 OR DateO IS NULL)")), 1);
    EXPECT_EQ(w->LV->ItemText(10, 0), QString());
    ASSERT_FALSE(user->messages().empty());
    EXPECT_EQ(user->messages().back().text, QStringLiteral("На сообщение может ответить только тот, кому оно адресовано"));
}

TEST_F(Messages, ContextMenuOfASpecificationList)
{
    // A bare list set up by hand stands in for a specification window: its data type,
    // specification fields and selected row are what the menu gets to work with.
    cListView lv;
    QWidget host;
    lv.Create(&host, 0, 0, 0, 400, 200);
    for (int c = 0; c < 14; ++c)
        lv.AddColumn(c, QString::number(c), 40);
    lv.CurrDataType(1);
    lv.CurrSpcID(7);
    lv.CurrSpcPN(QStringLiteral("АБВГ.001"));
    lv.CurrSpcKN(QStringLiteral("Блок"));
    const int r = lv.AddItem(QStringLiteral("1"));
    lv.ItemText(4, r, QStringLiteral("5"));
    // An empty cell is left out of the quoted text and adds no second blank: "5", "", "Резистор"
    // and "2" give "5 Резистор 2".
    lv.ItemText(6, r, QString());
    lv.ItemText(7, r, QStringLiteral("Резистор"));
    lv.ItemText(8, r, QStringLiteral("2"));
    lv.AddItem(QStringLiteral("2"));
    lv.SetSelectedItem(r);
    mHistory::MsgMenuState st = mHistory::PrepareMsgMenu(lv);
    EXPECT_TRUE(st.Item19 && st.Item20);
    EXPECT_EQ(Ses().Msg.Text, QStringLiteral("5 Резистор 2"));
    EXPECT_EQ(Ses().Msg.AssmID, 7);
    // No stored message is referred to, so what follows would be a new question and not an answer.
    EXPECT_EQ(Ses().Msg.ID, 0);
    // With both rows selected there is no single row to quote, so the text must be emptied and not
    // kept from the previous call.
    lv.SelectAll(true);
    mHistory::PrepareMsgMenu(lv);
    EXPECT_TRUE(Ses().Msg.Text.isEmpty());
    Ses().Msg.Enabled = false;
    st = mHistory::PrepareMsgMenu(lv);
    EXPECT_FALSE(st.Item20);
}

TEST_F(Messages, LogOpensOnOwnMessagesAfterTheCheck)
{
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("АБВ.001"), QStringLiteral("мне"));
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("ГДЕ.002"), QStringLiteral("не мне"),
        QStringLiteral("10:00:00"), today);
    // Addressed to the current user, but forty days old and thus outside the default range.
    Msg(today - 40, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("АБВ.003"), QStringLiteral("давно"),
        QStringLiteral("10:00:00"), today - 40);
    Msg(today - 1, QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("ГДЕ.001"), QStringLiteral("вчера"),
        QStringLiteral("10:00:00"), today - 1);
    // Opening the log runs the check first, and this is the one unread message for the current
    // user.
    user->answerMsg(ui::vbOK, QStringLiteral("мне"));
    auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("  История сообщений"));
    EXPECT_EQ(w->LV->CurrDataType(), 64);
    EXPECT_EQ(w->cbFilter(3)->currentText(), QStringLiteral("Иванов"));
    // The current user is listed here, unlike in the dialog's list of recipients.
    EXPECT_EQ(Items(w->cbFilter(3)), (QStringList{"*", "Петров", "Иванов", "Сидоров", "Козлов"}));
    ASSERT_EQ(Column(*w->LV, 6), QStringList{"мне"});
    EXPECT_EQ(w->LV->ItemText(7, 0), mLog::DayText(today)); // shown, then listed as received
    EXPECT_EQ(w->LV->ItemText(8, 0), QString());

    Pick(w->cbFilter(3), QStringLiteral("*"));
    // "*" widens the list to all users but not to other dates, so the message of forty days ago
    // stays out.
    EXPECT_EQ(Column(*w->LV, 6), (QStringList{"вчера", "мне", "не мне"}));
    // Typed start of a part number: a prefix; its wildcards are the database's own.
    w->cbFilter(4)->setEditText(QStringLiteral("ГДЕ"));
    w->cbFilter_KeyDown(4, 13);
    EXPECT_EQ(Column(*w->LV, 6), (QStringList{"вчера", "не мне"}));
}

TEST_F(Messages, DeleteOnlyOwnUnlockedRows)
{
    // The four rows stand for four cases: own and free, own but locked, someone else's, and own
    // but locked after the list was read.
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("A"), QStringLiteral("свой"));
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("A"), QStringLiteral("свой закрыт"),
        QStringLiteral("09:01:00"), 0, true, QStringLiteral("Петров"));
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Козлов"), QStringLiteral("A"), QStringLiteral("чужой"),
        QStringLiteral("09:02:00"));
    Msg(today, QStringLiteral("Иванов"), QStringLiteral("Козлов"), QStringLiteral("A"), QStringLiteral("закрыт позже"),
        QStringLiteral("09:03:00"));
    auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    Pick(w->cbFilter(3), QStringLiteral("*"));
    ASSERT_EQ(w->LV->count(), 4);
    // Locked by the answerer after this list was read.
    db->exec(QStringLiteral("UPDATE LogMsg SET Lock = ? WHERE Vopros = 'закрыт позже'"), {true});
    // Everything is selected, so it is left to the deletion to choose the one row it may remove.
    w->LV->SelectAll(true);
    w->DeleteSelectedMsg();
    // The last row was still unlocked when the list was read. That it survives shows that the lock
    // is taken from the database at the time of deletion.
    EXPECT_EQ(Column(*w->LV, 6), (QStringList{"свой закрыт", "чужой", "закрыт позже"}));
    EXPECT_EQ(w->LV->SelectedCount(), 0);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Count(QStringLiteral(" WHERE Vopros = 'свой'")), 0);
}

} // namespace

namespace {

TEST_F(Messages, LongQuestionsShowTheirTextInATooltip)
{
    const QString longText(120, QChar(0x0416)); // far wider than the column
    // The three messages are marked as received, so opening the log raises no box that would need
    // an answer.
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A"), longText, QStringLiteral("09:00:00"),
        today);
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A"), QStringLiteral("да"),
        QStringLiteral("09:01:00"), today);
    Msg(today, QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("A"), QStringLiteral("две\rстроки"),
        QStringLiteral("09:02:00"), today);
    auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    w->resize(1200, 400);
    ASSERT_EQ(w->LV->count(), 3);
    // Cleared so that the first hover falls on a list that is not the active one.
    Ctl().LVActive = nullptr;
    MouseTo(*w->LV, 0, 6);
    EXPECT_FALSE(Ctl().ToolTip); // the list is not active yet
    MouseTo(*w->LV, 1, 2);
    // A click makes the list active. It is made in another cell, so the next move to column 6
    // enters that cell anew.
    MouseTo(*w->LV, 1, 2, QEvent::MouseButtonPress, Qt::LeftButton);
    MouseTo(*w->LV, 1, 2, QEvent::MouseButtonRelease, Qt::LeftButton);
    ASSERT_EQ(Ctl().LVActive, w->LV);
    MouseTo(*w->LV, 0, 6);
    ASSERT_TRUE(Ctl().ToolTip);
    EXPECT_EQ(Ctl().ToolTip->TipText(), longText);
    // "да" fits into the column, so the tip of the long question goes and none replaces it.
    MouseTo(*w->LV, 1, 6);
    EXPECT_FALSE(Ctl().ToolTip);
    // A short text gets a tip as well when it is broken into two lines.
    MouseTo(*w->LV, 2, 6);
    EXPECT_TRUE(Ctl().ToolTip);
    // Still the same row: the tip belongs to the question's cell and goes when the mouse leaves
    // it.
    MouseTo(*w->LV, 2, 5);
    EXPECT_FALSE(Ctl().ToolTip);
}

} // namespace
