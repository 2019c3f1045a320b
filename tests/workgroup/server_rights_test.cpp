// What the server itself refuses to each role, seen from a bare SQL connection of the role's login
// (as psql would do it), not through the windows: forged signatures, changed journal rows, other
// users' messages, counters set by hand, another login's role or password.
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"
#include "common/OnServer.h"
#include "common/OfficeLogins.h"

#include <gtest/gtest.h>

#include <map>

namespace server_rights {


QString dbServer(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

using Login = OfficeLogin;
constexpr auto& kLogins = kOfficeLogins;
QString passwordOf(const QString& login) { return OfficePassword(login); }

// A database with the six logins, an assembly at level 3 and a message from ivanov to petrov.
struct Office {
    TestDb t;
    qint64 assm = 0;
    Office() {
        for (const Login& l : kLogins) t.addUser(l.name, passwordOf(l.name), l.group);
        t.exec("INSERT INTO DSI (PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP) "
               "VALUES ('АБВГ.301412.001', 'Блок', 3, 'ivanov', 1, 'petrov', 2)");
        auto db = t.open();
        assm = db->OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.301412.001'").Fields(0).toLongLong();
        db->Execute("INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('ivanov', 'petrov', 'вопрос')");
        db->Execute("INSERT INTO LogSign (New) VALUES ('ivanov')");
    }
    QString role(const QString& name) const { return dao::pg::RoleName(dbServer(t), name); }
    // The login's own connection, with its role account taken as the program takes it.
    std::unique_ptr<dao::pg::Link> connect(const QString& login, bool takeRole = true) const {
        auto l = std::make_unique<dao::pg::Link>(dbServer(t), dao::pg::Login{role(login), passwordOf(login), {}});
        if (takeRole) l->command("SET ROLE " + l->ident(role(QLatin1Char('_') + login)));
        return l;
    }
};

// 0 when the statement runs, else its error number; rows changed go to *rows.
int attempt(dao::pg::Link& l, const QString& sql, int* rows = nullptr) {
    try {
        dao::pg::Result r = l.runOnce(sql.toUtf8(), {});
        if (rows) *rows = r.affected();
        return 0;
    } catch (const osl::Error& e) {
        return e.number();
    }
}

} // namespace server_rights

using namespace server_rights;

TEST(ServerRights, SignaturesJournalsAndCountersAreRefusedToEachRoleThatHasNoRightToThem) {
    NEEDS_SERVER();
    Office o;
    const QString id = QString::number(o.assm);
    struct Case {
        QString sql;
        QStringList allowed; // the groups whose roles may; every other role is refused
    };
    const Case cases[] = {
        // the approver's signature, the level raised to it: the chief's only, in his own name
        // (a signature is dated the day it is put, the server's today)
        {"UPDATE dsi SET utv = 'x' WHERE id = " + id, {}},
        {"UPDATE dsi SET dateu = 9 WHERE id = " + id, {}},
        {"UPDATE dsi SET signature = 4 WHERE id = " + id, {}},
        {"UPDATE dsi SET signature = 4, utv = '%1', dateu = floor(osl_now()) WHERE id = " + id, {"Chief"}},
        // the checker's: AdvKonstr; the developer's: both designers (replaced, at the level above);
        // one's own is not put again (ivanov developed it, petrov checked it)
        {"UPDATE dsi SET prov = '%1', datep = floor(osl_now()) WHERE id = " + id, {}},
        {"UPDATE dsi SET razrab = '%1', dater = floor(osl_now()) WHERE id = " + id, {"AdvKonstr"}},
        {"UPDATE dsi SET prov = 'x', datep = 9 WHERE id = " + id, {}},
        // a new item has no signature
        {"INSERT INTO dsi (partnumb, utv) VALUES ('X.1', '%1')", {}},
        {"INSERT INTO dsi (partnumb, dater) VALUES ('X.2', 9)", {}},
        // (by the catalogues of items: the chief and the technologist write some columns only)
        {"INSERT INTO dsi (partnumb, signature) VALUES ('X.3', 1)", {"Konstr", "AdvKonstr", "Radist"}},
        // what an editor of specifications does to the emptied row: every role that edits them
        {"UPDATE dsi SET utv = '', prov = '', razrab = '', signature = 0, edit = '%1', datee = floor(osl_now()) WHERE id = " + id,
         {"Konstr", "AdvKonstr", "Radist", "Technolog"}},
        {"UPDATE dsi SET edit = 'x' WHERE id = " + id, {}},
        // journals are added to, dated now, never changed
        {"INSERT INTO logspc (author, date, \"time\") VALUES ('%1', floor(osl_now()), osl_now() - floor(osl_now()))",
         {"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"}},
        {"INSERT INTO logspc (author) VALUES ('%1')", {}},
        {"INSERT INTO logsign (new) VALUES ('x')", {}},
        {"UPDATE logsign SET new = 'x'", {}},
        {"DELETE FROM logsign", {}},
        {"DELETE FROM logspc", {}},
        {"UPDATE logitem SET author = 'x'", {}},
        // but for a change notice's number, written in the history window by the roles it lets (bit 9)
        {"UPDATE logspc SET nomerizv = 'x'", {"Konstr", "AdvKonstr", "Radist"}},
        {"UPDATE logspc SET nomerizv = 'x', author = 'x'", {}},
        {"DELETE FROM logd28", {}},
        // counters are stepped by the inserts, never set
        {"SELECT setval('dsi_id_seq', 9223372036854775807)", {}},
        {"SELECT setval('logsign_id_seq', 1)", {}},
        {"ALTER SEQUENCE dsi_id_seq RESTART WITH 1", {}},
    };
    for (const Login& login : kLogins)
        for (bool takeRole : {true, false}) {
            auto l = o.connect(login.name, takeRole);
            for (const Case& c : cases) {
                l->command("BEGIN");
                const int error = attempt(*l, QString(c.sql).replace(QStringLiteral("%1"), QString::fromLatin1(login.name)));
                l->command("ROLLBACK");
                if (c.allowed.contains(login.group))
                    EXPECT_EQ(error, 0) << login.group << (takeRole ? " (role) " : " (login) ") << c.sql.toStdString();
                else
                    EXPECT_NE(error, 0) << login.group << (takeRole ? " (role) " : " (login) ") << c.sql.toStdString();
            }
        }
    // the approval is still the checker's level with its signers
    auto db = o.t.open();
    dao::Recordset rs = db->OpenRecordset("SELECT Signature, Razrab, Prov, Utv FROM DSI WHERE ID = ?", {o.assm});
    EXPECT_EQ(rs.Fields(0).toInt(), 3);
    EXPECT_EQ(rs.Fields(1).toString(), "ivanov");
    EXPECT_EQ(rs.Fields(2).toString(), "petrov");
}

// A line of a checked or an approved specification goes only with its journal row of the same
// transaction: a bare connection's change without one, or with one committed before, is refused.
TEST(ServerRights, ALineOfAnApprovedSpecificationChangesOnlyWithItsJournalRowOfTheSameTransaction) {
    NEEDS_SERVER();
    Office o;
    o.t.exec("INSERT INTO DSI (PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) "
             "VALUES ('АБВГ.305311.009-01', 'Блок', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3)");
    const QString id = QString::number(
        o.t.open()->OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.305311.009-01'").Fields(0).toLongLong());
    o.t.exec(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (%1, %2, '1', 1)").arg(id).arg(o.assm));
    const QString journal = "INSERT INTO logspc (assmpn, author, date, \"time\") VALUES ('АБВГ.305311.009', '%1', "
                            "floor(osl_now()), osl_now() - floor(osl_now()))";
    const QString forged[] = {
        "UPDATE specdsi SET amount = 5 WHERE assmid = " + id,
        "DELETE FROM specdsi WHERE assmid = " + id,
        "INSERT INTO specdsi (assmid, partid, pozn, amount) VALUES (" + id + ", " + QString::number(o.assm) + ", '2', 1)",
    };
    const QStringList writers = {"Konstr", "AdvKonstr", "Radist"};
    for (const Login& login : kLogins)
        for (bool takeRole : {true, false}) {
            auto l = o.connect(login.name, takeRole);
            const std::string who = std::string(login.group) + (takeRole ? " (role) " : " (login) ");
            const QString own = QString(journal).replace(QStringLiteral("%1"), QString::fromLatin1(login.name));
            for (const QString& sql : forged) {
                l->command("BEGIN");
                EXPECT_NE(attempt(*l, sql), 0) << who << sql.toStdString();
                l->command("ROLLBACK");
                l->command("BEGIN");
                EXPECT_EQ(attempt(*l, own), 0) << who;
                // its statements' savepoints, as the program's, are of the same transaction
                l->command("SAVEPOINT s");
                EXPECT_EQ(attempt(*l, sql) == 0, writers.contains(login.group)) << who << sql.toStdString();
                l->command("ROLLBACK");
            }
            // a row of an earlier transaction
            EXPECT_EQ(attempt(*l, own), 0) << who;
            l->command("BEGIN");
            EXPECT_NE(attempt(*l, forged[0]), 0) << who << "after a committed journal row";
            l->command("ROLLBACK");
        }
    auto db = o.t.open();
    EXPECT_EQ(db->OpenRecordset("SELECT Amount FROM SpecDSI WHERE AssmID = " + id).Fields(0).toInt(), 1);
}

TEST(ServerRights, AMessageIsReadAndChangedOnlyByItsSenderAndItsAddressee) {
    NEEDS_SERVER();
    Office o;
    constexpr int kRefused = -1;
    struct Case {
        const char* login;
        int seen;     // messages it reads
        int answered; // rows its answer changes
        int deleted;  // rows its deletion removes
    };
    // the sender deletes, the addressee answers; neither sees nor changes what is not his
    const Case cases[] = {{"ivanov", 1, kRefused, 1}, {"petrov", 1, 1, kRefused}, {"smirnov", 0, 0, 0}, {"kuznetsov", 0, 0, 0}};
    for (const Case& c : cases) {
        auto l = o.connect(c.login);
        EXPECT_EQ(l->runOnce("SELECT count(*) FROM logmsg", {}).text(0, 0).toInt(), c.seen) << c.login;
        for (const auto& [sql, expected] : {std::pair{QStringLiteral("UPDATE logmsg SET dateo = floor(osl_now()), fromo = '%1', otvet = 'ответ'"), c.answered},
                                            std::pair{QStringLiteral("DELETE FROM logmsg"), c.deleted}}) {
            l->command("BEGIN");
            int rows = -1;
            const int error = attempt(*l, QString(sql).replace(QStringLiteral("%1"), QString::fromLatin1(c.login)), &rows);
            l->command("ROLLBACK");
            if (expected == kRefused)
                EXPECT_NE(error, 0) << c.login << " " << sql.toStdString();
            else
                EXPECT_EQ(rows, expected) << c.login << " " << sql.toStdString();
        }
        // a message is sent in one's own name only
        EXPECT_EQ(attempt(*l, QStringLiteral("INSERT INTO logmsg (fromv, tov, date, \"time\") VALUES ('%1', 'volkova', "
                                             "floor(osl_now()), osl_now() - floor(osl_now()))")
                                  .arg(c.login)),
                  0);
        EXPECT_NE(attempt(*l, "INSERT INTO logmsg (fromv, tov, date, \"time\") VALUES ('someone', 'volkova', floor(osl_now()), "
                              "osl_now() - floor(osl_now()))"),
                  0)
            << c.login;
    }
    // the administrator sees them all
    auto db = o.t.open();
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM LogMsg").Fields(0).toInt(), 5);
}

TEST(ServerRights, NoLoginTakesAnothersRoleNorChangesAnothersPassword) {
    NEEDS_SERVER();
    Office o;
    auto l = o.connect("ivanov", false);
    const QString key = dao::Settings::Value("RoleKey");
    const QByteArray refused[] = {
        "SET ROLE " + l->ident(o.role("_petrov")),
        "SET ROLE " + l->ident(o.role("_smirnov")),
        "SET ROLE " + l->ident(o.role("Chief")),
        "ALTER ROLE " + l->ident(o.role("petrov")) + " PASSWORD 'x'",
        "ALTER ROLE " + l->ident(o.role("_petrov")) + " LOGIN",
        "ALTER ROLE " + l->ident(o.role("_ivanov")) + " LOGIN",
        "GRANT " + l->ident(o.role("_petrov")) + " TO " + l->ident(o.role("ivanov")),
    };
    for (const QByteArray& sql : refused) EXPECT_NE(attempt(*l, QString::fromUtf8(sql)), 0) << sql.constData();
    // the login changes its own password
    EXPECT_EQ(attempt(*l, "ALTER ROLE " + QString::fromUtf8(l->ident(o.role("ivanov"))) + " PASSWORD 'ivanov-pw'"), 0);
    // a role account is no login: neither with the password derived from the installation's key nor
    // with its login's
    auto loginAs = [&](const QString& role, const QString& pw) {
        try {
            dao::pg::Link as(dbServer(o.t), dao::pg::Login{role, pw, {}});
            return 0;
        } catch (const osl::Error& e) {
            return e.number();
        }
    };
    for (const QString& pw : {dao::DeriveRolePassword(key, "petrov"), passwordOf("petrov")})
        EXPECT_EQ(loginAs(o.role("_petrov"), pw), dao::errInvalidAccount);
    EXPECT_EQ(loginAs(o.role("petrov"), passwordOf("petrov")), 0);
    dao::pg::Result r = l->runOnce("SELECT rolname, rolcanlogin FROM pg_roles WHERE rolname LIKE '%._%' ORDER BY 1", {});
    std::map<std::string, bool> canLogin;
    for (int i = 0; i < r.rows(); ++i) canLogin[r.text(i, 0).section(u'.', -1).toStdString()] = r.text(i, 1) == u"t";
    EXPECT_TRUE(canLogin.at("_guest")); // the guest's start has no password of its own
    for (const Login& login : kLogins) EXPECT_FALSE(canLogin.at(std::string("_") + login.name)) << login.name;
}
