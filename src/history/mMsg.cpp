// Messages between users: the new-message check, sending and answering, the lock of an answered
// question, and the message items of the shared list context menu.

#include "controls/cListView.h"
#include "startup/Services.h"
#include "controls/PictureBox.h"
#include "history/HistoryCalls.h"
#include "history/frmMsg.h"
#include "history/mLogFilters.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QTime>
#include <memory>

namespace {

// A journal row of the user's dated after today: his clock is behind the database. The guard's
// message, which says which row; empty when there is none.
QString FutureRowIn(const QString& Table, qint64 Today) { return mLog::LaterRowText(Table, Today); }

void ShowDateGuard(const QString& Text) { ui::MsgBox(Text, ui::vbOKOnly); }

} // namespace

namespace mHistory {
} // namespace mHistory

namespace mMain {

// Shows the user's unread messages one after another, oldest first, and stamps each with its
// reading day once its box is closed. A message counts as unread while DatePV is Null or 0, so if
// an error ends the loop, the rows not yet stamped come up again at the next check.
void CheckNewMessages()
{
    if (Ses().MsgCheckBusy)
        return;
    // Busy before the date guard too: a check started while its box waits returns at once.
    Ses().MsgCheckBusy = true;
    // Resets the flag however the function is left: by the date guard's return, by an error or at
    // the normal end. It is declared after the busy test on purpose, so a nested call that returns
    // there does not clear the flag of the check still running.
    struct Clear {
        ~Clear() { Ses().MsgCheckBusy = false; }
    } clear;
    try {
        const qint64 today = mLog::Today();
        if (const QString guard = FutureRowIn(QStringLiteral("LogD28"), today); !guard.isEmpty()) {
            ShowDateGuard(guard);
            return;
        }
        // A snapshot, because the loop updates the very column this query filters on. The set of
        // rows is fixed at opening: stamping one does not disturb the walk, and a message that
        // arrives meanwhile waits for the next check.
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT * FROM LogMsg WHERE ToV = ? AND (DatePV = 0 OR DatePV IS NULL) ORDER BY Date, Time"),
            {Ses().UserName}, dao::dbOpenSnapshot);
        while (!rs.Eof()) {
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            const QString text = NzStr(rs.Fields(QStringLiteral("FromV"))) + QStringLiteral("\r") +
                                 NzStr(rs.Fields(QStringLiteral("AssmPN"))) + QStringLiteral("   ") +
                                 NzStr(rs.Fields(QStringLiteral("AssmKN"))) + QStringLiteral("\r") +
                                 NzStr(rs.Fields(QStringLiteral("Vopros")));
            ui::MsgBox(text, ui::vbOKOnly | ui::vbInformation, QStringLiteral(" Получено новое сообщение"));
            // read the day it is closed, which may be the next
            Db().Execute(QStringLiteral("UPDATE LogMsg SET DatePV = ? WHERE ID = ?"), {mLog::Today(), id});
            rs.MoveNext();
        }
        rs.Close();
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

// Runs the message dialog on Ses().Msg, which PrepareMsgMenu fills from the selected row. A
// nonzero ID there means answering that message, 0 means writing a new one. The database is
// written only after the dialog is done.
void ShowMsgDialog()
{
    // Declared outside the try block because the tag, the text and the ticked names are read from
    // the dialog after it has finished.
    std::unique_ptr<frmMsg> dlg;
    try {
        dlg = std::make_unique<frmMsg>();
        dlg->tbMsg->setPlainText(Ses().Msg.Text);
        dlg->flagMsg(false);
        if (Ses().Msg.ID != 0) {
            dlg->flagTo(true);
            // An answer has only the number and name kept with the message, so they are passed as
            // text with ID 0. A new message, below, passes the assembly's ID and no text.
            PrintAssmInfo(*dlg->PicInfo,
                          QStringLiteral("Обозн.\t") + Ses().Msg.AssmPN + QStringLiteral("\nНаим. \t") + Ses().Msg.AssmKN, 0,
                          QString());
            // When answering, ToV holds the sender of the question, taken from column 2 of the
            // list, and not the addressee.
            dlg->setWindowTitle(QStringLiteral(" Ответить на сообщение от ") + Ses().Msg.ToV);
            dlg->List1->setEnabled(false);
        } else {
            dlg->List1->setEnabled(true);
            dlg->setWindowTitle(QStringLiteral(" Послать сообщение"));
            PrintAssmInfo(*dlg->PicInfo, QString(), Ses().Msg.AssmID, QString());
        }
        Svc().MsgDialogDriver(*dlg);
        Ses().ModalOpen = false;
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
        return;
    }
    // Without the tag "1" nothing is written and Ses().Msg.Text keeps its former value.
    if (dlg->Tag == QLatin1String("1")) {
        Ses().Msg.Text = dlg->tbMsg->toPlainText();
        if (Ses().Msg.ID != 0) {
            mLog::WriteMsgLog(Ses().Msg);
        } else {
            // One row is written per ticked name: three names give three separate messages, each
            // read and answered on its own. The ID stays 0, so each call inserts. WriteMsgLog
            // shows its own database errors, so one failing for one name does not stop the others.
            for (const QString& to : dlg->Ticked()) {
                Ses().Msg.ToV = to;
                mLog::WriteMsgLog(Ses().Msg);
            }
        }
    }
}

// Reverses the Lock flag of a message and recolours its row in the active list.
void ToggleMsgLock(qint64 ID)
{
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID, FromO, Lock FROM LogMsg WHERE ID = ?"), {ID},
                                               dao::dbOpenSnapshot);
        if (rs.Eof()) {
            rs.Close();
            return;
        }
        const bool locked = rs.Fields(QStringLiteral("Lock")).toBool();
        rs.Close();
        // Only the one who answered may lock or unlock the question.
        const int n = Db().Execute(QStringLiteral("UPDATE LogMsg SET Lock = ? WHERE ID = ? AND FromO = ?"),
                                   {!locked, ID, Ses().UserName});
        // No row changed: the answer is someone else's, or the message has gone since it was read.
        // The list keeps its colour.
        if (n == 0)
            return;
        if (Ctl().LVActive) {
            const int row = FindLVItemByID(ID, *Ctl().LVActive);
            if (row >= 0) {
                // The variable holds the state before the change, so a message that was locked now
                // gets colour 0 and one that was unlocked gets grey. PrepareMsgMenu reads a
                // nonzero colour as locked when it words the menu item, so the colour must follow
                // the database.
                Ctl().LVActive->ItemColor(row, locked ? 0 : Ses().Colors.Grey);
                Ctl().LVActive->RedrawItem(row);
            }
        }
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

} // namespace mMain

namespace mLog {

// Writes Ses().Msg or a similar record to LogMsg: a nonzero ID stores Rec.Text as the answer to
// that message, 0 adds a new message to Rec.ToV. Errors are shown here and not passed on, so the
// caller cannot tell whether the row was written.
void WriteMsgLog(MsgRec& Rec)
{
    try {
        // the day and the time of one reading of the clock
        const QDateTime now = mLog::CurrentTime();
        // The journal's day number, counted from 30 December 1899: 1 January 1900 gives 2. It is
        // taken from the same reading as the time, so a call around midnight cannot pair one day
        // with the other's time.
        const qint64 today = QDate(1899, 12, 30).daysTo(now.date());
        if (const QString guard = FutureRowIn(QStringLiteral("LogItem"), today); !guard.isEmpty()) {
            ShowDateGuard(guard);
            return;
        }
        if (Rec.ID != 0) {
            // An answer goes only into a question to the user that has none yet.
            const int n = Db().Execute(QStringLiteral("UPDATE LogMsg SET DateO = ?, FromO = ?, Otvet = ? "
                                                      "WHERE ID = ? AND ToV = ? AND (DateO IS NULL OR DateO = 0)"),
                                       {today, Ses().UserName, Rec.Text, Rec.ID, Ses().UserName});
            // The update itself tests the conditions, so of two answers sent at once the later
            // finds DateO filled and changes nothing. The row is read again only to tell the user
            // why: it is gone, it is addressed to someone else, or it is already answered.
            if (n == 0) {
                dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT FromO, ToV FROM LogMsg WHERE ID = ?"),
                                                       {Rec.ID}, dao::dbOpenSnapshot);
                if (rs.Eof())
                    throw osl::Error(dao::errNoCurrentRecord, QStringLiteral("Нет текущей записи."));
                const QString by = mMain::NzStr(rs.Fields(0));
                const bool mine = mMain::NzStr(rs.Fields(1)) == Ses().UserName;
                rs.Close();
                ui::MsgBox(mine ? QStringLiteral("На это сообщение уже ответил ") + by
                                : QStringLiteral("На сообщение может ответить только тот, кому оно адресовано"),
                           ui::vbOKOnly);
                return;
            }
            // Reached only when the answer is stored. PrepareMsgMenu later reads columns 9 and 10
            // to decide who may lock the message and whether it still awaits an answer, so they
            // are brought up to date here without reloading the list.
            if (Ctl().LVActive) {
                const int row = mMain::FindLVItemByID(Rec.ID, *Ctl().LVActive);
                if (row >= 0) {
                    Ctl().LVActive->ItemText(8, row, DayText(today));
                    Ctl().LVActive->ItemText(9, row, Ses().UserName);
                    Ctl().LVActive->ItemText(10, row, Rec.Text);
                    Ctl().LVActive->RedrawItem(row);
                }
            }
            return;
        }
        // Opened only to add a row; the condition avoids fetching the existing messages, as ID 0
        // stands for "no message yet" in this code.
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM LogMsg WHERE ID = 0"));
        rs.AddNew();
        rs.SetField(QStringLiteral("Date"), today);
        rs.SetField(QStringLiteral("Time"), now.time());
        rs.SetField(QStringLiteral("FromV"), Ses().UserName);
        rs.SetField(QStringLiteral("ToV"), Rec.ToV);
        rs.SetField(QStringLiteral("AssmPN"), Rec.AssmPN);
        rs.SetField(QStringLiteral("AssmKN"), Rec.AssmKN);
        rs.SetField(QStringLiteral("Vopros"), Rec.Text);
        // DatePV and DateO are not set by this insert; the queries above take both Null and 0 as
        // unread and unanswered.
        rs.Update();
        rs.Close();
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

} // namespace mLog

namespace mHistory {

// Decides which message items the context menu offers for the selection and, as a side effect,
// loads Ses().Msg for ShowMsgDialog. For other list types, or unless exactly one message is
// selected in the message list, Ses().Msg keeps its earlier contents.
MsgMenuState PrepareMsgMenu(const cListView& LV)
{
    MsgMenuState st;
    const int type = LV.CurrDataType();
    if (type == 1 || type == 7) {
        st.Item19 = st.Item20 = Ses().Msg.Enabled;
        if (!Ses().Msg.Enabled)
            return st;
        Ses().Msg.AssmPN = LV.CurrSpcPN();
        Ses().Msg.AssmKN = LV.CurrSpcKN();
        Ses().Msg.AssmID = LV.CurrSpcID();
        // ID 0 makes the dialog and WriteMsgLog treat this as a new message. The text is cleared
        // too, so that with several rows selected nothing remains from an earlier one.
        Ses().Msg.ID = 0;
        Ses().Msg.Text.clear();
        if (LV.SelectedCount() == 1) {
            const int r = LV.SelectedItem();
            QString text;
            // Empty columns are skipped together with their blank: "A", "" and "C" followed by "D"
            // in column 8 give "A C D".
            for (int col : {4, 6, 7}) {
                const QString c = LV.ItemText(col, r);
                if (!c.isEmpty())
                    text += c + QStringLiteral(" ");
            }
            text += LV.ItemText(8, r);
            Ses().Msg.Text = text;
        }
    } else if (type == kDataTypeLogMsg && LV.SelectedCount() == 1) {
        const int r = LV.SelectedItem();
        // answered only by its addressee
        st.Item21 = LV.ItemText(10, r).isEmpty() && LV.ItemText(3, r) == Ses().UserName;
        // Column 9 names the one who answered, the same condition ToggleMsgLock puts in its
        // update. The caption names what a click will do, not the present state.
        if (LV.ItemText(9, r) == Ses().UserName) {
            st.Item22 = true;
            st.Item22Caption = LV.ItemColor(r) != 0 ? QStringLiteral("Разрешить удаление сообщения")
                                                    : QStringLiteral("Запретить удаление сообщения");
        }
        // Item19 is on when at least one of the other two message items is.
        st.Item19 = st.Item21 || st.Item22;
        Ses().Msg.ID = LV.ItemCaption(r).toLongLong();
        Ses().Msg.ToV = LV.ItemText(2, r);
        Ses().Msg.AssmPN = LV.ItemText(4, r);
        Ses().Msg.AssmKN = LV.ItemText(5, r);
        Ses().Msg.Text = LV.ItemText(6, r);
    }
    return st;
}

} // namespace mHistory
