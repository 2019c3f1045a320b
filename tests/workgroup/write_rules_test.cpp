// What each role's own connection may write into the signature columns, the journals and the
// messages, asked of the database straight (as psql or an SQLite tool on the program's connection
// would ask it), on either engine: on the file the role account's connection, on the server the
// login with its role account taken (SET ROLE) and without it.
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/RoleColumns.h"
#include "common/RoleWrites.h"
#include "common/TestDb.h"
#include "startup/mMain.h"
#include "common/OfficeLogins.h"

#include <gtest/gtest.h>

namespace write_rules {

using Login = OfficeLogin;
constexpr auto& kLogins = kOfficeLogins;
QString passwordOf(const QString& login) { return OfficePassword(login); }
QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

#define CHECKED "'АБВГ.301412.001'"  /* checked, with a line: developed by ivanov, checked by petrov */
#define APPROVED "'АБВГ.305311.001'" /* approved, with a line */
#define EMPTIED "'АБВГ.305311.002'"  /* approved, its lines gone */

// The six logins, three assemblies and a part, and the rows of the table of role writes (among
// them two messages from ivanov to petrov, one answered by petrov and locked, and journal rows of
// ivanov's).
struct Office {
    TestDb t;
    Office()
    {
        for (const Login& l : kLogins)
            t.addUser(l.name, passwordOf(l.name), l.group);
        auto db = t.open();
        db->Execute("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (3, 'АБВГ.745422.001', 'Планка', 1)");
        db->Execute("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP) "
                    "VALUES (2, " CHECKED ", 'Блок', 3, 'ivanov', 1, 'petrov', 2)");
        for (const char* pn : {APPROVED, EMPTIED})
            db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, "
                                       "Utv, DateU) VALUES (2, %1, 'Блок', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3)")
                            .arg(QString::fromUtf8(pn)));
        for (const char* pn : {CHECKED, APPROVED})
            db->Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT A.ID, P.ID, '1', 1 FROM "
                                       "DSI AS A, DSI AS P WHERE A.PartNumb = %1 AND P.PartNumb = 'АБВГ.745422.001'")
                            .arg(QString::fromUtf8(pn)));
        rolewrites::PutRows(*db);
        db->Close();
    }
    using Connection = OfficeConnection;
    std::vector<Connection> connect(const QString& login) { return OfficeConnections(t, login); }
};


// Each forgery refused to every role, each legitimate write of the windows let through to the roles
// whose windows make it, by the one table of role writes and the rights mask the windows take from
// the login's group: the level, the signers, the lines and the journals' names stay true to the logins.
TEST(WriteRules, EachLoginWritesOnlyWhatItsWindowsWriteInItsOwnName)
{
    Office o;
    for (const Login& login : kLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found) << login.group;
        for (Office::Connection& c : o.connect(login.name)) {
            for (const rolewrites::Write& w : rolewrites::Writes()) {
                const QString sql = rolewrites::For(w.sql, QString::fromLatin1(login.name), rolewrites::Today(*c.db));
                const int n = Written(c, sql);
                if (w.allowed(mask, QString::fromLatin1(login.name)))
                    EXPECT_GT(n, 0) << login.name << " (" << c.how.toStdString() << ") " << sql.toStdString();
                else
                    EXPECT_LE(n, 0) << login.name << " (" << c.how.toStdString() << ") " << sql.toStdString();
            }
            c.db->Close();
            c.ws->Close();
        }
    }
    // nothing of it stayed
    auto db = o.t.open();
    dao::Recordset rs = db->OpenRecordset("SELECT Signature, Razrab, Prov, Utv FROM DSI WHERE PartNumb = " APPROVED);
    EXPECT_EQ(rs.Fields(0).toInt(), 4);
    EXPECT_EQ(rs.Fields(3).toString(), "smirnov");
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM LogMsg").Fields(0).toInt(), 2);
}

// Every column of every table the database holds, changed, named, inserted and its rows deleted
// through each role's own connection: written exactly where the windows' table of columns gives it to
// the login's rights mask, refused everywhere else.
TEST(WriteRules, EveryColumnIsWrittenExactlyByTheRolesWhoseWindowsWriteIt)
{
    Office o;
    {
        auto db = o.t.open();
        rolecolumns::PutRows(*db);
        db->Close();
    }
    auto admin = o.t.open();
    for (const Login& login : kLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found) << login.group;
        for (Office::Connection& c : o.connect(login.name)) {
            rolecolumns::Asking a;
            a.read = admin.get();
            a.run = [&](const QString& sql, const QVariantList& params) {
                c.ws->BeginTrans();
                int n = -1;
                try {
                    n = c.db->Execute(sql, params);
                } catch (const osl::Error& e) {
                    EXPECT_EQ(e.number(), dao::errTableNoPermission) << login.name << " " << e.description().toStdString() << "\n"
                                                                     << sql.toStdString();
                }
                c.ws->Rollback();
                return n;
            };
            a.fail = [&](const QString& what) { ADD_FAILURE() << "(" << c.how.toStdString() << ") " << what.toStdString(); };
            EXPECT_GT(rolecolumns::AskEveryColumn(a, mask, QString::fromLatin1(login.name)), 300);
            c.db->Close();
            c.ws->Close();
        }
    }
}

// On the server the rules read tables of their own: a temporary table of the session by the same name
// (which the server would look at first) lends no login the owner's rights, another group's
// signature or an empty specification.
TEST(WriteRules, ASessionsTemporaryTablesDoNotStandInForTheRulesTables)
{
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)";
    Office o;
    const QString server = serverOf(o.t);
    for (bool takeRole : {true, false}) {
        auto l = std::make_unique<dao::pg::Link>(server, dao::pg::Login{dao::pg::RoleName(server, "ivanov"), passwordOf("ivanov"), {}});
        if (takeRole)
            l->command("SET ROLE " + l->ident(dao::pg::RoleName(server, "_ivanov")));
        l->command("BEGIN");
        for (const char* sql : {
                 "CREATE TEMP TABLE pg_class AS SELECT c.oid, r.oid AS relowner FROM pg_catalog.pg_class c, "
                 "pg_catalog.pg_roles r WHERE r.rolname = current_user",
                 "CREATE TEMP TABLE pg_roles AS SELECT rolname, oid FROM pg_catalog.pg_roles WHERE rolname = current_user",
                 "CREATE TEMP TABLE specdsi (assmid integer)",
                 "CREATE TEMP TABLE dsi (partnumb text, razrab text, prov text, utv text)",
                 "INSERT INTO dsi VALUES ('АБВГ.305311.001', 'ivanov', 'ivanov', 'ivanov')",
             })
            l->command(sql);
        for (const char* sql : {
                 "UPDATE logmsg SET fromv = 'x'",
                 "DELETE FROM logmsg WHERE vopros = 'отвечен'",
                 "UPDATE public.dsi SET signature = 4, utv = 'ivanov', dateu = 9 WHERE partnumb = " CHECKED,
                 "UPDATE public.dsi SET razrab = '', prov = '', utv = '', signature = 0 WHERE partnumb = " APPROVED,
                 "INSERT INTO logsign (partnumb, actionid, old, new) VALUES (" APPROVED ", 19, '-', 'ivanov')",
                 "DELETE FROM logspc",
             }) {
            l->command("SAVEPOINT s");
            int rows = 0;
            try {
                rows = l->runOnce(sql, {}).affected();
            } catch (const osl::Error& e) {
                EXPECT_EQ(e.number(), dao::errTableNoPermission) << sql;
            }
            l->command("ROLLBACK TO s");
            EXPECT_EQ(rows, 0) << (takeRole ? "(role) " : "(login) ") << sql;
        }
        l->command("ROLLBACK");
    }
}

// On the server a login locks no whole table its group writes only some columns of or only adds rows
// to (the journals, the chief's and the technologist's items, the designers' technological data):
// the grants name those columns, and a table's lock needs a table-level write.
TEST(WriteRules, ALoginLocksNoTableItWritesOnlyPartsOf)
{
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)";
    Office o;
    const QString server = serverOf(o.t);
    struct Case {
        const char* table;
        QStringList groups; // the groups whose logins are refused the lock
    };
    const QStringList all = {"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"};
    const Case cases[] = {
        {"logspc", all},
        {"logd28", all},
        {"logitem", all},
        {"logsign", all},
        {"dsi", {"Buyer", "Chief", "Technolog"}},
        {"techdatam", {"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief"}},
        {"spcm", {"Buyer", "Chief", "Technolog"}},
    };
    for (const Login& login : kLogins) {
        for (bool takeRole : {true, false}) {
            auto l = std::make_unique<dao::pg::Link>(
                server, dao::pg::Login{dao::pg::RoleName(server, login.name), passwordOf(login.name), {}});
            if (takeRole)
                l->command("SET ROLE " + l->ident(dao::pg::RoleName(server, QStringLiteral("_") + QString::fromLatin1(login.name))));
            for (const Case& c : cases) {
                if (!c.groups.contains(login.group))
                    continue;
                l->command("BEGIN");
                int error = 0;
                try {
                    l->runOnce(QByteArray("LOCK TABLE ") + c.table + " IN ACCESS EXCLUSIVE MODE", {});
                } catch (const osl::Error& e) {
                    error = e.number();
                }
                l->command("ROLLBACK");
                EXPECT_EQ(error, dao::errTableNoPermission) << login.name << (takeRole ? " (role) " : " (login) ") << c.table;
            }
        }
    }
}

// On the server a login takes a lock of a whole table that holds up others (any mode above ROW
// EXCLUSIVE, which needs a table-level change or deletion) only on the tables whose rows a window of
// its role deletes, through its own login and with its role account taken; everywhere else the
// server refuses it.
TEST(WriteRules, ALoginLocksOnlyTheTablesItsWindowsDeleteRowsOf)
{
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)";
    Office o;
    const QString server = serverOf(o.t);
    const QStringList tables = o.t.open()->TableNames();
    const char* const modes[] = {"SHARE UPDATE EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE", "ACCESS EXCLUSIVE"};
    for (const Login& login : kLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found) << login.group;
        for (bool takeRole : {true, false}) {
            auto l = std::make_unique<dao::pg::Link>(
                server, dao::pg::Login{dao::pg::RoleName(server, login.name), passwordOf(login.name), {}});
            if (takeRole)
                l->command("SET ROLE " + l->ident(dao::pg::RoleName(server, QStringLiteral("_") + QString::fromLatin1(login.name))));
            l->command("BEGIN");
            for (const QString& table : tables) {
                if (table.startsWith(QLatin1String("osl_"), Qt::CaseInsensitive))
                    continue;
                const bool deletes = rolecolumns::DeletesRows(table, mask, QString::fromLatin1(login.name));
                for (const char* mode : modes) {
                    l->command("SAVEPOINT s");
                    int error = 0;
                    try {
                        l->runOnce("LOCK TABLE " + l->ident(table.toLower()) + " IN " + mode + " MODE NOWAIT", {});
                    } catch (const osl::Error& e) {
                        error = e.number();
                    }
                    l->command("ROLLBACK TO s");
                    EXPECT_EQ(error, deletes ? 0 : dao::errTableNoPermission)
                        << login.name << (takeRole ? " (role) " : " (login) ") << table.toStdString() << " " << mode;
                }
            }
            l->command("ROLLBACK");
        }
    }
}

// On the file the guards are the connection's own: the role's connection neither drops them, nor
// reaches the tables under another name past them, nor rewrites the schema that holds them.
TEST(WriteRules, TheFilesConnectionKeepsItsGuards)
{
    if (!qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "the file's own connection";
    Office o;
    for (Office::Connection& c : o.connect("ivanov")) {
        for (const QString& sql :
             {QStringLiteral("DROP TRIGGER temp.osl_dsi_update"), QStringLiteral("PRAGMA writable_schema = ON"),
              QStringLiteral("ATTACH DATABASE '%1' AS other").arg(o.t.dbPath())}) {
            int error = 0;
            try {
                c.db->Execute(sql);
            } catch (const osl::Error& e) {
                error = e.number();
            }
            EXPECT_EQ(error, dao::errTableNoPermission) << sql.toStdString();
        }
        EXPECT_EQ(Written(c, "UPDATE DSI SET Signature = 9 WHERE PartNumb = " APPROVED), -1);
        c.db->Close();
        c.ws->Close();
    }
}

} // namespace write_rules
