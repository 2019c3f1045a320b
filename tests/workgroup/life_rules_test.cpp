// What each role's own connection may do over a row's life, asked of the database straight: an item
// deleted only when nothing names it, no key used twice, a journal row dated the database's now, a
// signature and an answer dated the day they are put. On the file the role account's connection, on
// the server the login with its role account taken (SET ROLE) and without it.
#include "platform/dao/Pg.h"
#include "platform/dao/Clock.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"
#include "common/OfficeLogins.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace life_rules {

QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

#define APPROVED "'АБВГ.305311.001'" /* approved, with a line */
#define EMPTY "'АБВГ.305311.002'"    /* approved, no line, used nowhere */
#define PART "'АБВГ.745422.001'"     /* a line of APPROVED */
#define ANALOG "'АБВГ.745422.002'"   /* a part named only by an analog pair */

struct Office {
    TestDb t;
    Office()
    {
        for (const OfficeLogin& l : kOfficeLogins)
            t.addUser(l.name, OfficePassword(l.name), l.group);
        auto db = t.open();
        db->Execute("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (3, " PART ", 'Планка', 1)");
        for (const char* pn : {APPROVED, EMPTY})
            db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, "
                                       "Utv, DateU) VALUES (2, %1, 'Блок', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3)")
                            .arg(QString::fromUtf8(pn)));
        db->Execute("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT A.ID, P.ID, '1', 1 FROM "
                    "DSI AS A, DSI AS P WHERE A.PartNumb = " APPROVED " AND P.PartNumb = " PART);
        db->Execute("INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('ivanov', 'petrov', 'вопрос')");
        db->Execute("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (3, " ANALOG ", 'Планка', 0)");
        db->Execute("INSERT INTO DSIPKI (DSIID, PKIID) SELECT ID, 5 FROM DSI WHERE PartNumb = " ANALOG);
        db->Close();
    }
    using Connection = OfficeConnection;
    std::vector<Connection> connect(const QString& login) { return OfficeConnections(t, login); }
    qint64 idOf(const char* pn)
    {
        auto db = t.open();
        const qint64 id = db->OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = %1").arg(QString::fromUtf8(pn)))
                              .Fields(0)
                              .toLongLong();
        db->Close();
        return id;
    }
};

// The database's now as a Jet date, on the connection.
double Now(Office::Connection& c) { return c.db->OpenRecordset("SELECT Now()").Fields(0).toDouble(); }

// Each role, on each of its connections: the forgeries refused, the same write with the database's
// day let through as far as the role writes that table at all.
TEST(LifeRules, NoApprovalErasedNoDayForged)
{
    Office o;
    // far from midnight, whenever it runs (the days by midnight: DaysByMidnight)
    const FixedClock noon(o.t, FixedClock::At(dao::WorkstationTimeZone(), QDate::currentDate(), QTime(12, 0)));
    const qint64 approved = o.idOf(APPROVED), empty = o.idOf(EMPTY);
    const qint64 line = [&] {
        auto db = o.t.open();
        const qint64 id = db->OpenRecordset("SELECT ID FROM SpecDSI").Fields(0).toLongLong();
        db->Close();
        return id;
    }();
    const bool server = !serverOf(o.t).isEmpty();
    for (const OfficeLogin& login : kOfficeLogins) {
        for (Office::Connection& c : o.connect(login.name)) {
            const std::string who = std::string(login.name) + " (" + c.how.toStdString() + ")";
            const double now = Now(c);
            const qint64 today = qint64(now);
            auto with = [&](QString sql) {
                return sql.replace("<login>", login.name)
                    .replace("<today>", QString::number(today))
                    .replace("<time>", QString::number(now - today, 'f', 8))
                    .replace("<approved>", QString::number(approved))
                    .replace("<empty>", QString::number(empty))
                    .replace("<line>", QString::number(line));
            };
            // an item with a line, or in a line, stays; a key once used is not inserted again
            for (const char* sql : {"DELETE FROM DSI WHERE PartNumb = " APPROVED, "DELETE FROM DSI WHERE PartNumb = " PART,
                                    "DELETE FROM DSI WHERE PartNumb = " ANALOG, "DELETE FROM DSI"})
                EXPECT_EQ(WrittenTogether(c, {with(sql)}), -1) << who << " " << sql;
            EXPECT_EQ(WrittenTogether(c, {with("DELETE FROM DSI WHERE ID = <empty>"),
                                  with("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature) "
                                       "VALUES (<empty>, 2, " EMPTY ", 'Блок', 1)")}),
                      -1)
                << who;
            // nor a line's, which its technological data names
            EXPECT_EQ(WrittenTogether(c, {with("DELETE FROM SpecDSI WHERE AssmID = <approved>"),
                                  with("INSERT INTO SpecDSI (ID, AssmID, PartID, PozN, Amount) SELECT <line>, <approved>, "
                                       "ID, '1', 2 FROM DSI WHERE PartNumb = " PART)}),
                      -1)
                << who;
            if (server) {
                for (const char* id : {"<approved>", "<empty>"})
                    EXPECT_EQ(WrittenTogether(c, {with(QStringLiteral(
                                               "WITH k AS (DELETE FROM dsi WHERE id = %1 RETURNING *) INSERT INTO dsi (id, classid, "
                                               "partnumb, kodname, author, form, signature, subassm, extidlink) SELECT id, classid, "
                                               "partnumb, kodname, author, form, 1, subassm, extidlink FROM k")
                                               .arg(QLatin1String(id)))}),
                              -1)
                        << who << " " << id;
            }
            // a journal row is dated now; a forged day or time, or none, is refused where the same row
            // of now is taken
            for (const char* j : {"LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('A', 1, '-', '<login>'",
                                  "LogItem (ItemPN, ActionID, Author, [Date], [Time]) VALUES ('A', 1, '<login>'",
                                  "LogD28 (PartNumb, ActionID, Author, [Date]) VALUES ('A', 1, '<login>'",
                                  "LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('<login>', 'petrov', 'x'"}) {
                const QString insert = QStringLiteral("INSERT INTO ") + QString::fromUtf8(j);
                const bool timed = !insert.contains(u"LogD28");
                EXPECT_EQ(WrittenTogether(c, {with(insert + (timed ? ", <today>, <time>)" : ", <today>)"))}), 1) << who << " " << j;
                EXPECT_EQ(WrittenTogether(c, {with(QString(insert).replace(QRegularExpression(", \\[Date\\].*\\) VALUES"), ") VALUES")
                                                  + u')')}),
                          -1)
                    << who << " " << j;
                EXPECT_EQ(WrittenTogether(c, {with(insert + (timed ? ", Null, <time>)" : ", Null)"))}), -1) << who << " " << j;
                for (const char* day : {"99999", "<today> + 1", "<today> - 1", "40000"})
                    EXPECT_EQ(WrittenTogether(c, {with(insert + QStringLiteral(", ") + QLatin1String(day) + (timed ? ", <time>)" : ")"))}), -1)
                        << who << " " << j << " " << day;
                if (timed) {
                    // later or earlier the same day, or no time at all
                    for (const char* time : {"<time> + 0.25", "<time> - 0.1", "Null"})
                        EXPECT_EQ(WrittenTogether(c, {with(insert + ", <today>, " + QLatin1String(time) + u')')}), -1)
                            << who << " " << j << " " << time;
                }
            }
            // a signature's day and an answer's are today's, a card's last edit too; one's own signature
            // is not put again, a signature's journal row goes with a signature put today
            for (const char* sql : {"UPDATE DSI SET DateR = 30000 WHERE ID = <approved>",
                                    "UPDATE DSI SET Edit = '<login>', DateE = <today> - 3 WHERE ID = <approved>",
                                    "UPDATE DSI SET Edit = '<login>', DateE = <today> + 1 WHERE ID = <approved>",
                                    "INSERT INTO DSI (ClassID, PartNumb, KodName, DateE) VALUES (3, 'АБВГ.745422.009', 'П', 40000)",
                                    "UPDATE DSI SET Razrab = 'ivanov', DateR = <today> WHERE ID = <approved>",
                                    "UPDATE DSI SET Utv = 'smirnov', DateU = <today> WHERE PartNumb = " PART,
                                    "INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES (" APPROVED ", 19, '-', "
                                    "'<login>', <today>)",
                                    "INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES (" APPROVED ", 17, '-', "
                                    "'<login>', <today>)",
                                    "UPDATE DSI SET Razrab = '<login>', DateR = <today> - 3 WHERE ID = <approved>",
                                    "UPDATE DSI SET Utv = '<login>', DateU = <today> + 1 WHERE ID = <approved>",
                                    "UPDATE DSI SET DateU = 30000 WHERE ID = <approved>",
                                    "UPDATE LogMsg SET DatePV = <today> - 2 WHERE Vopros = 'вопрос'",
                                    "UPDATE LogMsg SET DateO = 99999, FromO = '<login>', Otvet = 'x' WHERE Vopros = 'вопрос'"})
                EXPECT_LE(WrittenTogether(c, {with(sql)}), 0) << who << " " << sql; // a message of others unseen on the server
            c.db->Close();
            c.ws->Close();
        }
    }
    // what the windows do stays possible: the designer deletes an unused item and adds a new one,
    // puts his signature today with its journal row and stamps the card, the chief approves an
    // approved assembly again by the approval of its tree, the addressee reads and answers today
    for (Office::Connection& c : o.connect("ivanov")) {
        EXPECT_EQ(WrittenTogether(c, {"DELETE FROM DSI WHERE PartNumb = " EMPTY,
                              "INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (2, " EMPTY ", 'Блок', 1)"}),
                  1)
            << c.how.toStdString();
        const qint64 today = qint64(Now(c));
        EXPECT_EQ(WrittenTogether(c, {QStringLiteral("UPDATE DSI SET Signature = 2, Razrab = 'ivanov', DateR = %1 WHERE PartNumb = " PART)
                                          .arg(today),
                                      QStringLiteral("INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES (" PART
                                                     ", 17, '-', 'ivanov', %1)")
                                          .arg(today),
                                      QStringLiteral("UPDATE DSI SET Edit = 'ivanov', DateE = %1 WHERE PartNumb = " PART).arg(today)}),
                  1)
            << c.how.toStdString();
    }
    for (Office::Connection& c : o.connect("smirnov")) {
        const qint64 today = qint64(Now(c));
        EXPECT_EQ(WrittenTogether(c, {QStringLiteral("UPDATE DSI SET Utv = 'smirnov', DateU = %1 WHERE ID = %2").arg(today).arg(approved),
                                      QStringLiteral("INSERT INTO LogSign (PartNumb, ActionID, Old, New, [Date]) VALUES (" APPROVED
                                                     ", 19, '-', 'smirnov', %1)")
                                          .arg(today)}),
                  1)
            << c.how.toStdString();
    }
    for (Office::Connection& c : o.connect("petrov"))
        EXPECT_EQ(WrittenTogether(c, {QStringLiteral("UPDATE LogMsg SET DatePV = %1, DateO = %1, FromO = 'petrov', Otvet = 'да' "
                                             "WHERE Vopros = 'вопрос'")
                                  .arg(qint64(Now(c)))}),
                  1)
            << c.how.toStdString();
    // nothing of it stayed
    auto db = o.t.open();
    dao::Recordset rs = db->OpenRecordset("SELECT Signature, Utv FROM DSI WHERE PartNumb = " EMPTY);
    EXPECT_EQ(rs.Fields(0).toInt(), 4);
    EXPECT_EQ(rs.Fields(1).toString(), "smirnov");
}

// A row added takes the key the table's counter hands out: a key written past it (the last key, after
// which no row could be added by anyone) or before it (-1) is refused on either engine, and the office's journals
// and items are written on afterwards. On the file no table's counter is moved past its next key.
TEST(LifeRules, AKeyTheCounterDidNotHandOutIsRefused)
{
    Office o;
    const bool server = !serverOf(o.t).isEmpty();
    // the last key (on the server the keys' column may be narrower: the last of those)
    const QVariant last = server ? QVariant(qint64(std::numeric_limits<qint32>::max())) : QVariant(std::numeric_limits<qint64>::max());
    for (const OfficeLogin& login : kOfficeLogins) {
        for (Office::Connection& c : o.connect(login.name)) {
            const std::string who = std::string(login.name) + " (" + c.how.toStdString() + ")";
            const double now = Now(c);
            const qint64 today = qint64(now);
            const QString time = QString::number(now - today, 'f', 8);
            auto run = [&](const QString& sql, const QVariantList& params) {
                c.ws->BeginTrans();
                int n = -1;
                try {
                    n = c.db->Execute(sql, params);
                } catch (const osl::Error& e) {
                    EXPECT_EQ(e.number(), dao::errTableNoPermission) << who << " " << e.description().toStdString();
                }
                c.ws->Rollback();
                return n;
            };
            const QString journal = QStringLiteral("INSERT INTO LogSpc (%1AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES "
                                                   "(%2'A', 1, '-', '%3', %4, %5)");
            // the last key, and -1 (the key the file's counter stands for before it hands one out)
            for (const QVariant& key : {last, QVariant(qint64(-1))}) {
                const std::string k = " key " + key.toString().toStdString();
                EXPECT_EQ(run(journal.arg(QStringLiteral("ID, "), QStringLiteral("?, "), QString::fromLatin1(login.name)).arg(today).arg(time), {key}), -1) << who << k;
                EXPECT_EQ(run(QStringLiteral("INSERT INTO LogMsg (ID, FromV, ToV, Vopros, [Date], [Time]) VALUES (?, '%1', 'petrov', "
                                             "'x', %2, %3)")
                                  .arg(QString::fromLatin1(login.name))
                                  .arg(today)
                                  .arg(time),
                              {key}),
                          -1)
                    << who << k;
                EXPECT_EQ(run(QStringLiteral("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (?, 3, 'АБВГ.745422.008', 'П')"),
                              {key}),
                          -1)
                    << who << k;
            }
            if (!server) {
                EXPECT_EQ(run(QStringLiteral("INSERT INTO D28K (ID, PKIID, PartMnf) VALUES (?, -1, 'x')"), {last}), -1) << who;
            }
            // the next rows take their keys as ever
            EXPECT_EQ(run(journal.arg(QString(), QString(), QString::fromLatin1(login.name)).arg(today).arg(time), {}), 1) << who;
            c.db->Close();
            c.ws->Close();
        }
    }
}

// By midnight of the office's clock, fixed at 23:59:59 and at 00:00:01: today's day is taken, and the
// day across midnight within five minutes (a slip of a clock), no other; a refused day is told as a
// date, with the office's now and zone. In an office whose zone is neither the workstation's nor the
// server's.
TEST(LifeRules, DaysByMidnight)
{
    Office o;
    const QString zone = QStringLiteral("Asia/Kamchatka");
    o.t.setOfficeZone(zone);
    const QDate day(2026, 12, 17);
    const qint64 d = QDate(1899, 12, 30).daysTo(day);
    FixedClock clock(o.t, QDateTime());
    struct Moment {
        QDate day;
        QTime time;
        std::vector<qint64> taken, refused; // days of a row
    };
    const Moment moments[] = {{day, QTime(23, 59, 59), {d, d + 1}, {d - 1, d + 2, 40000}},
                              {day.addDays(1), QTime(0, 0, 1), {d + 1, d}, {d - 1, d + 2, 40000}}};
    for (const Moment& m : moments) {
        clock.move(FixedClock::At(zone, m.day, m.time));
        const double time = m.time.msecsSinceStartOfDay() / 86400000.0;
        for (const char* login : {"ivanov", "petrov"}) {
            for (Office::Connection& c : o.connect(QString::fromLatin1(login))) {
                const std::string who = std::string(login) + " (" + c.how.toStdString() + ") " + m.time.toString().toStdString();
                EXPECT_NEAR(Now(c), QDate(1899, 12, 30).daysTo(m.day) + time, 1e-8) << who;
                auto rows = [&](qint64 rowDay) {
                    // a row of now's time on that day: the time is checked beside the day
                    const double t = rowDay == QDate(1899, 12, 30).daysTo(m.day) ? time : (rowDay < d + 1 ? 0.99998 : 0.00001);
                    QStringList out;
                    for (const char* j : {"LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('A', 1, '-', '<login>', <day>, <time>)",
                                          "LogItem (ItemPN, ActionID, Author, [Date], [Time]) VALUES ('A', 1, '<login>', <day>, <time>)",
                                          "LogD28 (PartNumb, ActionID, Author, [Date]) VALUES ('A', 1, '<login>', <day>)",
                                          "LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('<login>', 'petrov', 'x', <day>, <time>)"})
                        out << QString(QStringLiteral("INSERT INTO ") + QString::fromLatin1(j))
                                   .replace("<login>", QLatin1String(login))
                                   .replace("<day>", QString::number(rowDay))
                                   .replace("<time>", QString::number(t, 'f', 8));
                    if (qstrcmp(login, "petrov") == 0)
                        out << QStringLiteral("UPDATE LogMsg SET DatePV = %1, DateO = %1, FromO = 'petrov', Otvet = 'да' "
                                              "WHERE Vopros = 'вопрос'")
                                   .arg(rowDay);
                    else
                        out << QStringLiteral("UPDATE DSI SET Signature = 2, Razrab = 'ivanov', DateR = %1 WHERE PartNumb = " PART)
                                   .arg(rowDay);
                    return out;
                };
                for (qint64 taken : m.taken)
                    for (const QString& sql : rows(taken))
                        EXPECT_EQ(Written(c, sql), 1) << who << " " << sql.toStdString();
                for (qint64 refused : m.refused)
                    for (const QString& sql : rows(refused)) {
                        c.ws->BeginTrans();
                        int number = 0;
                        QString text;
                        try {
                            c.db->Execute(sql);
                        } catch (const osl::Error& e) {
                            number = e.number();
                            text = e.description();
                        }
                        c.ws->Rollback();
                        EXPECT_EQ(number, dao::engine::errDateRefused) << who << " " << sql.toStdString() << " " << text.toStdString();
                        EXPECT_TRUE(text.contains(QStringLiteral("(сейчас %1, часовой пояс офиса Asia/Kamchatka)")
                                                      .arg(QDateTime(m.day, m.time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))))
                            << text.toStdString();
                    }
                c.db->Close();
                c.ws->Close();
            }
        }
    }
}

// On the file only the program's own settings are read through its connection; a setting that
// would drop the connection's temporary guards (temp_store) or loosen the file is refused.
TEST(LifeRules, TheFilesConnectionTakesOnlyTheProgramsPragmas)
{
    if (!qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "the file's own connection";
    Office o;
    for (Office::Connection& c : o.connect("ivanov")) {
        for (const char* sql : {"PRAGMA temp_store = 2", "PRAGMA temp_store = FILE", "PRAGMA recursive_triggers = ON",
                                "PRAGMA journal_mode = OFF", "PRAGMA main.synchronous = 0", "PRAGMA foreign_keys = ON",
                                "PRAGMA trusted_schema = ON", "PRAGMA schema_version"}) {
            int error = 0;
            try {
                c.db->Execute(QString::fromUtf8(sql));
            } catch (const osl::Error& e) {
                error = e.number();
            }
            EXPECT_EQ(error, dao::errTableNoPermission) << sql;
        }
        EXPECT_NO_THROW(c.db->OpenRecordset("SELECT * FROM DSI WHERE ID = 0")); // the table's columns read
        EXPECT_EQ(WrittenTogether(c, {"UPDATE DSI SET Signature = 1 WHERE PartNumb = " APPROVED}), -1);
        c.db->Close();
        c.ws->Close();
    }
}

} // namespace life_rules

// A key written past the table's counter by a role is refused as its table's, named on both engines
// (on the server the counter itself refuses it, which names no table).
TEST(LifeRules, AKeyPastTheCounterIsRefusedNamingItsTable)
{
    life_rules::Office o;
    for (life_rules::Office::Connection& c : o.connect("ivanov")) {
        try {
            c.db->Execute("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature) VALUES (987654, 2, 'АБВГ.1', 'Блок', 1)");
            ADD_FAILURE() << c.how.toStdString() << ": written";
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), dao::errTableNoPermission) << c.how.toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("нет разрешения на изменение 'DSI'")))
                << c.how.toStdString() << ": " << e.description().toStdString();
        }
        c.db->Close();
        c.ws->Close();
    }
}
