// The office's day: a signature, a journaled edit and a message written through a login's own program
// are dated by the office's clock in the office's time zone, whatever zone the workstation, the
// server, the database or the session has, and after the office's zone is changed; a box answered
// after midnight and a send across it; a date refused in its own words.
#include "common/OfficeLogins.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "common/TestSession.h"
#include "history/HistoryCalls.h"
#include "history/mLogFilters.h"
#include "mainwindow/mSign.h"
#include "platform/dao/Engine.h"
#include "platform/dao/Pg.h"
#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/Clock.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mLog.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace office_day {

qint64 DayOf(const QDate& d) { return QDate(1899, 12, 30).daysTo(d); }

QString BoxTexts(const ScriptedUi& u)
{
    QStringList out;
    for (const ScriptedUi::Box& b : u.boxes())
        out << b.text;
    return out.join(u'|');
}

// A message box during which the office's clock moves on.
class ClockMovingUi : public ScriptedUi {
public:
    std::function<void()> whileShown;
    int messageBox(const ui::MessageRequest& box) override
    {
        const int n = ScriptedUi::messageBox(box);
        if (whileShown)
            whileShown();
        return n;
    }
};

class OfficeDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        t = std::make_unique<TestDb>();
        for (const OfficeLogin& l : kOfficeLogins)
            t->addUser(l.name, OfficePassword(l.name), l.group);
        for (const char* pn : {"АБВГ.301311.001", "АБВГ.301311.002", "АБВГ.301311.003", "АБВГ.301311.004"})
            t->exec(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (2, ?, 'Блок', 1)"),
                    {QString::fromUtf8(pn)});
        user = std::make_unique<ClockMovingUi>();
    }
    void TearDown() override
    {
        clock.reset();
        ResetProgramState();
        user.reset();
        t.reset();
        qunsetenv("PGTZ");
    }

    // The program of a login after its login: its role account's connection, its mask.
    void logIn(const char* login)
    {
        ResetProgramState();
        Ses().DbPath = t->dbPath();
        Ses().DbDir = t->dir();
        Ses().CfgPath = t->cfgPath();
        dao::DBEngine::SetSystemDB(t->mdwPath());
        dao::Settings::SetDatabasePath(t->dbPath());
        std::vector<OfficeConnection> cs = OfficeConnections(*t, QString::fromLatin1(login));
        OfficeConnection& role = cs.back();
        Ses().WS = role.ws;
        Ses().DB = role.db;
        Ses().UserName = QString::fromLatin1(login);
        for (const OfficeLogin& l : kOfficeLogins)
            if (qstrcmp(l.name, login) == 0)
                for (const rights::Role& r : rights::kRoles)
                    if (qstrcmp(r.group, l.group) == 0)
                        Ses().UserRights = r.mask;
        Ses().Msg.Enabled = true;
        ASSERT_TRUE(mAPI::LoadSystemIDs());
    }

    // The office's zone changed, as `osldb timezone` changes it; the zones of the server's database and
    // of the sessions (PGTZ) set to others; the workstations start again.
    void officeIn(const QString& zone)
    {
        t->setOfficeZone(zone);
        if (!t->onServer())
            return;
        t->execNative(QString(), QStringLiteral("DO $d$ BEGIN EXECUTE format('ALTER DATABASE %I SET timezone = %L', "
                                                "current_database(), 'Europe/Moscow'); END $d$"));
        qputenv("PGTZ", "Asia/Kolkata");
        dao::pg::ForgetDatabase(dao::detail::SettingFor(t->dbPath(), QStringLiteral("Server")));
    }

    qint64 idOf(const char* pn)
    {
        return t->open()->OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"), {QString::fromUtf8(pn)})
            .Fields(0)
            .toLongLong();
    }
    QVariant value(const QString& sql, const QVariantList& p = {})
    {
        auto db = t->open();
        dao::Recordset rs = db->OpenRecordset(sql, p);
        const QVariant v = rs.Eof() ? QVariant() : rs.Fields(0);
        rs.Close();
        db->Close();
        return v;
    }

    // Signs, writes a journal row of an edit and sends a message as ivanov, at the office's moment.
    void workAt(const char* pn, const QDateTime& officeMoment)
    {
        const qint64 id = idOf(pn);
        logIn("ivanov");
        if (t->onServer()) {
            // the session's zone is neither the office's nor the database's
            dao::pg::Link* l = dao::pg::LinkOf(*Ses().DB);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->run("SELECT current_setting('TimeZone')", {}).text(0, 0), u"Asia/Kolkata");
        }
        user->clearRecord();
        EXPECT_EQ(mSign::SignItem(1, id), signing::kDeveloping) << pn;
        Ses().WS->BeginTrans();
        mLog::SpcLogRec rec;
        rec.SpcTabl = 3;
        rec.AssmID = id;
        rec.AssmPN = QString::fromUtf8(pn);
        rec.AssmKN = QStringLiteral("Блок");
        rec.ActionID = 3;
        rec.PozN = QStringLiteral("5");
        rec.PartPN = QStringLiteral("K10-17");
        rec.Old = QStringLiteral("4");
        rec.New = QStringLiteral("5");
        rec.Isp = QStringLiteral("-");
        mLog::WriteSpcLog(rec);
        Ses().WS->CommitTrans();
        Ses().Msg = {};
        Ses().Msg.Enabled = true;
        Ses().Msg.ToV = QStringLiteral("petrov");
        Ses().Msg.AssmPN = QString::fromUtf8(pn);
        Ses().Msg.AssmKN = QStringLiteral("Блок");
        Ses().Msg.Text = QStringLiteral("вопрос");
        mLog::WriteMsgLog(Ses().Msg);
        for (const ScriptedUi::Box& b : user->boxes())
            ADD_FAILURE() << b.text.toStdString();

        const qint64 day = DayOf(officeMoment.date());
        const QVariantList p{QString::fromUtf8(pn)};
        EXPECT_EQ(value("SELECT Razrab FROM DSI WHERE PartNumb = ?", p).toString(), u"ivanov");
        EXPECT_EQ(value("SELECT DateR FROM DSI WHERE PartNumb = ?", p).toLongLong(), day) << pn;
        EXPECT_EQ(value("SELECT [Date] FROM LogSign WHERE PartNumb = ?", p).toLongLong(), day) << pn;
        EXPECT_EQ(value("SELECT [Date] FROM LogSpc WHERE AssmPN = ?", p).toLongLong(), day) << pn;
        EXPECT_EQ(value("SELECT [Time] FROM LogSpc WHERE AssmPN = ?", p).toTime(), officeMoment.time()) << pn;
        EXPECT_EQ(value("SELECT [Date] FROM LogMsg WHERE AssmPN = ?", p).toLongLong(), day) << pn;
        EXPECT_EQ(value("SELECT [Time] FROM LogMsg WHERE AssmPN = ?", p).toTime(), officeMoment.time()) << pn;
        // the program's own day is the office's
        EXPECT_EQ(mLog::Today(), day);
    }

    // The office's clock held at the moment (at once, with no moment of the system's between).
    void fix(const QDateTime& moment)
    {
        if (clock)
            clock->move(moment);
        else
            clock = std::make_unique<FixedClock>(*t, moment);
    }

    std::unique_ptr<TestDb> t;
    std::unique_ptr<ClockMovingUi> user;
    std::unique_ptr<FixedClock> clock;
};

// At an hour where the office's day is not the server's, the database's, the session's nor the
// workstation's, again after the office's zone is changed, and by its midnight from both sides
// (23:59:59, 00:00:01): the same days on both engines.
TEST_F(OfficeDay, SigningJournalAndMessageTakeTheOfficesDay)
{
    struct Case {
        const char* zone;
        QDateTime utc;
        QDate officeDay;
        const char* pn;
        bool apart = true; // the office's day is not the other zones'
    };
    const Case cases[] = {
        // 00:30 of the 18th in Vladivostok; the 17th in Moscow, Kolkata, UTC
        {"Asia/Vladivostok", QDateTime(QDate(2026, 12, 17), QTime(14, 30), Qt::UTC), QDate(2026, 12, 18),
         "АБВГ.301311.001"},
        // the next evening, 18:00 of the 18th in Los Angeles; the 19th in Moscow, Kolkata, UTC and Vladivostok
        {"America/Los_Angeles", QDateTime(QDate(2026, 12, 19), QTime(2, 0), Qt::UTC), QDate(2026, 12, 18),
         "АБВГ.301311.002"},
        // the office's midnight, from both sides
        {"America/Los_Angeles", QDateTime(QDate(2026, 12, 19), QTime(7, 59, 59), Qt::UTC), QDate(2026, 12, 18),
         "АБВГ.301311.003"},
        {"America/Los_Angeles", QDateTime(QDate(2026, 12, 19), QTime(8, 0, 1), Qt::UTC), QDate(2026, 12, 19),
         "АБВГ.301311.004", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc.toString(Qt::ISODate).toStdString());
        officeIn(QString::fromLatin1(c.zone));
        fix(c.utc);
        const QDateTime office = c.utc.toTimeZone(QTimeZone(c.zone));
        ASSERT_EQ(office.date(), c.officeDay);
        if (c.apart) {
            ASSERT_NE(c.utc.toLocalTime().date(), c.officeDay) << "the workstation's zone is the office's";
        }
        workAt(c.pn, QDateTime(office.date(), office.time()));
    }
}

// A refusal of a date says so: the office's now and zone, never a lack of rights.
TEST_F(OfficeDay, ADateRefusalIsToldAsSuch)
{
    officeIn(QStringLiteral("Asia/Vladivostok"));
    fix(QDateTime(QDate(2026, 12, 17), QTime(14, 30), Qt::UTC));
    const qint64 id = idOf("АБВГ.301311.001");
    logIn("ivanov");
    for (const QString& sql : {QStringLiteral("UPDATE DSI SET Signature = 2, Razrab = 'ivanov', DateR = %1 WHERE ID = %2")
                                   .arg(DayOf(QDate(2026, 12, 17)))
                                   .arg(id),
                               QStringLiteral("INSERT INTO LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('ivanov', "
                                              "'petrov', 'x', %1, 0.5)")
                                   .arg(DayOf(QDate(2026, 12, 17)))}) {
        int number = 0;
        QString text;
        try {
            Db().Execute(sql);
        } catch (const osl::Error& e) {
            number = e.number();
            text = e.description();
        }
        EXPECT_EQ(number, dao::engine::errDateRefused) << sql.toStdString();
        EXPECT_TRUE(text.contains(u"не сегодняшняя по часам базы данных (сейчас 18.12.2026 00:30:00, часовой пояс офиса "
                                  "Asia/Vladivostok)"))
            << text.toStdString();
        EXPECT_FALSE(text.contains(u"нет разрешения")) << text.toStdString();
    }
}

// A new message's box opened at 23:59:59 and closed in the morning: read that morning.
TEST_F(OfficeDay, AMessageReadAfterMidnightIsReadThatDay)
{
    officeIn(QStringLiteral("Asia/Yekaterinburg"));
    const QDate day(2026, 12, 17);
    t->exec(QStringLiteral("INSERT INTO LogMsg ([Date], [Time], FromV, ToV, AssmPN, AssmKN, Vopros, DatePV) VALUES "
                           "(?, ?, 'ivanov', 'petrov', 'A.1', 'Блок', 'вопрос', 0)"),
            {DayOf(day), QTime(18, 0)});
    fix(FixedClock::At(QStringLiteral("Asia/Yekaterinburg"), day, QTime(23, 59, 59)));
    logIn("petrov");
    user->setStrict(false);
    user->whileShown = [&] { clock->move(FixedClock::At(QStringLiteral("Asia/Yekaterinburg"), day.addDays(1), QTime(8, 10))); };
    mMain::CheckNewMessages();
    EXPECT_EQ(user->messages().size(), 1u) << BoxTexts(*user).toStdString(); // no refusal after it
    EXPECT_EQ(value("SELECT DatePV FROM LogMsg WHERE Vopros = 'вопрос'").toLongLong(), DayOf(day.addDays(1)));
}

// A message sent as the clock passes midnight is dated by one reading of it: the day and the time of
// the same moment.
TEST_F(OfficeDay, AMessageSentAcrossMidnightTakesOneMoment)
{
    officeIn(QStringLiteral("Asia/Yekaterinburg"));
    const QDate day(2026, 12, 17);
    for (const QTime& at : {QTime(23, 59, 59), QTime(0, 0, 1)}) {
        SCOPED_TRACE(at.toString().toStdString());
        fix(QDateTime());
        logIn("ivanov");
        clock->move(FixedClock::At(QStringLiteral("Asia/Yekaterinburg"), day, at), 1000);
        Ses().Msg = {};
        Ses().Msg.Enabled = true;
        Ses().Msg.ToV = QStringLiteral("petrov");
        Ses().Msg.AssmPN = at.toString();
        Ses().Msg.Text = QStringLiteral("вопрос");
        user->setStrict(false);
        user->clearRecord();
        mLog::WriteMsgLog(Ses().Msg);
        EXPECT_TRUE(user->boxes().empty()) << BoxTexts(*user).toStdString();
        const QVariantList p{at.toString()};
        EXPECT_EQ(value("SELECT [Date] FROM LogMsg WHERE AssmPN = ?", p).toLongLong(), DayOf(day));
        EXPECT_EQ(value("SELECT [Time] FROM LogMsg WHERE AssmPN = ?", p).toTime(), at);
    }
}

} // namespace office_day
