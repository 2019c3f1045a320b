/*
 * Prepares the state a history window needs and offers the tests short ways to write journal rows
 * and read the windows back. SetUp installs a database, fills the session and starts a scripted
 * user; TearDown takes these down after the windows that use them. The row writers insert directly
 * with SQL, so a window normally has to be opened or refilled after them to list the rows.
 */
#pragma once
// A fresh database with journal rows written straight into the tables, the program state of a
// logged-in user and a scripted user for the boxes.

#include "common/ScriptedUi.h"
#include "startup/Services.h"
#include "common/TestDb.h"
#include "common/TestSession.h"
#include "controls/cListView.h"
#include "history/HistoryCalls.h"
#include "history/frmMsg.h"
#include "history/mLogFilters.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTime>
#include <gtest/gtest.h>
#include <memory>

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is installed before a test can call the helpers below, since they read
        // through Db() and write through db.
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        Ses().UserName = QStringLiteral("Иванов");
        Ses().UserRights = -1;
        Ses().UserList = QStringList{QStringLiteral("Петров"), QStringLiteral("Иванов"), QStringLiteral("Сидоров"),
                                 QStringLiteral("Козлов")};
        Ses().Msg.Enabled = true;
        Ses().Colors.Grey = RGB(125, 125, 125);
        user = std::make_unique<ScriptedUi>();
        // Taken once, so the rows a test writes and the day texts it expects count from the same
        // day.
        today = mLog::Today();
    }
    void TearDown() override
    {
        // Windows are deleted first, while the database, session and scripted user they may still
        // use exist.
        for (QWidget* w : Ctl().colForms.Items())
            delete w;
        ResetControlsState();
        // A default-built ProgramServices supplies the original driver, so one replaced by a test
        // doesn't reach the next.
        Svc().MsgDialogDriver = ProgramServices().MsgDialogDriver;
        // Objects released with deleteLater would otherwise wait for an event loop; they have to
        // go before the database does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        user.reset();
        ResetProgramState();
        db.reset();
    }

    qint64 Action(const QString& text)
    {
        // An unknown change type gives 0 and no failure, so a misspelt text ends up as ActionID 0
        // in the row.
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM LogAction WHERE ChangeType = ?"), {text});
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }

    void Spc(qint64 day, int tabl, const QString& assmPN, const QString& author, const QString& partPN = QStringLiteral("P-1"),
             const QString& time = QStringLiteral("10:00:00"), const QString& action = QStringLiteral("Добавлен"))
    {
        // The values are bound by position and must follow the column list exactly.
        db->exec(QStringLiteral("INSERT INTO LogSpc ([Date], [Time], AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, PartKN, "
                                "Old, New, Author, SpcTabl, NomerIzv) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {day, QTime::fromString(time, QStringLiteral("HH:mm:ss")), assmPN, QStringLiteral("Блок"),
                  QStringLiteral("-"), Action(action), QStringLiteral("1"), partPN, QStringLiteral("Деталь"),
                  QStringLiteral("-"), QStringLiteral("1"), author, tabl, QStringLiteral("<>")});
    }
    void D28(qint64 day, int tabl, const QString& pn, const QString& mnfKod)
    {
        // KodName is derived from the part number: "C1" is stored with "KC1".
        db->exec(QStringLiteral("INSERT INTO LogD28 ([Date], PartNumb, KodName, MnfName, MnfKod, ActionID, clGroup, Result, "
                                "Author, D28Tabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {day, pn, QStringLiteral("K") + pn, QStringLiteral("Murata"), mnfKod, Action(QStringLiteral("Добавлен")),
                  QStringLiteral("Конденсаторы"), QStringLiteral("ok"), QStringLiteral("Петров"), tabl});
    }
    void Msg(qint64 day, const QString& from, const QString& to, const QString& pn, const QString& text,
             const QString& time = QStringLiteral("09:00:00"), qint64 datePV = 0, bool lock = false,
             const QString& fromO = QString())
    {
        // A null fromO is stored as Null, whereas an empty but non-null string is stored as empty
        // text.
        db->exec(QStringLiteral("INSERT INTO LogMsg ([Date], [Time], FromV, ToV, AssmPN, AssmKN, Vopros, DatePV, FromO, Lock) "
                                "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                 {day, QTime::fromString(time, QStringLiteral("HH:mm:ss")), from, to, pn, QStringLiteral("Блок"), text,
                  datePV, fromO.isNull() ? QVariant() : QVariant(fromO), lock});
    }
    QVariant Value(const QString& sql, const QVariantList& params = {})
    {
        // Only the first field of the first row is read; no row gives an invalid variant.
        dao::Recordset rs = Db().OpenRecordset(sql, params);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }

    // Column 0 is the item's caption and is read separately; ItemText takes the column before the
    // row.
    static QStringList Column(const cListView& lv, int col)
    {
        QStringList out;
        for (int r = 0; r < lv.count(); ++r)
            out << (col == 0 ? lv.ItemCaption(r) : lv.ItemText(col, r));
        return out;
    }
    static QStringList Items(const QComboBox* cb)
    {
        QStringList out;
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
        return out;
    }
    static void Pick(QComboBox* cb, const QString& text)
    {
        const int i = cb->findText(text);
        // A failed ASSERT leaves only Pick, and the calling test goes on. Picking the entry
        // already current changes no index, so no change signal follows.
        ASSERT_GE(i, 0) << text.toStdString();
        cb->setCurrentIndex(i);
    }

    // Declared first and so destroyed last, after the database and the scripted user.
    TestSession session;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<ScriptedUi> user;
    qint64 today = 0;
};

// A mouse event at the middle of a list cell, as the hint and double-click tests need it.
inline void MouseTo(cListView& lv, int row, int col, QEvent::Type type = QEvent::MouseMove,
                    Qt::MouseButton button = Qt::NoButton)
{
    int l = 0, t = 0, r = 0, b = 0;
    lv.GetSubItemRect(row, col, LVIR_BOUNDS, l, t, r, b);
    // The cell's rectangle is used as viewport coordinates, which is why the event goes to the
    // viewport and not to the list itself.
    const QPointF p((l + r) / 2, (t + b) / 2);
    QMouseEvent e(type, p, lv.Viewport()->mapToGlobal(p), button,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // Delivery is synchronous: the handlers have run when this returns.
    QCoreApplication::sendEvent(lv.Viewport(), &e);
}
