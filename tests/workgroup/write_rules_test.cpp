// What each role's own connection may write into the signature columns, the journals and the
// messages, asked of the database straight (as psql or an SQLite tool on the program's connection
// would ask it), on either engine: on the file the role account's connection, on the server the
// login with its role account taken (SET ROLE) and without it.
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"
#include "OfficeLogins.h"

#include <gtest/gtest.h>

namespace write_rules {

using Login = OfficeLogin;
constexpr auto& kLogins = kOfficeLogins;
QString passwordOf(const QString& login) { return OfficePassword(login); }
QString serverOf(const TestDb& t) { return dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")); }

#define CHECKED "'АБВГ.301412.001'"  /* checked, with a line: developed by ivanov, checked by petrov */
#define APPROVED "'АБВГ.305311.001'" /* approved, with a line */
#define EMPTIED "'АБВГ.305311.002'"  /* approved, its lines gone */

// The six logins, three assemblies and a part, two messages from ivanov to petrov (one answered
// by petrov and locked) and a journal row of ivanov's.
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
        db->Execute("INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('ivanov', 'petrov', 'вопрос')");
        db->Execute("INSERT INTO LogMsg (FromV, ToV, Vopros, DateO, FromO, Otvet, Lock) "
                    "VALUES ('ivanov', 'petrov', 'отвечен', 46000, 'petrov', 'да', True)");
        db->Execute("INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author) VALUES (" CHECKED ", 1, '-', 'ivanov')");
        db->Execute("INSERT INTO LogD28 (PartNumb, ActionID, Author) VALUES ('R1', 1, 'ivanov')");
        db->Execute("INSERT INTO LogItem (ItemPN, ActionID, Author) VALUES ('R1', 1, 'ivanov')");
        db->Execute("INSERT INTO LogSign (PartNumb, ActionID, Old, New) VALUES (" CHECKED ", 17, '-', 'ivanov')");
        db->Close();
    }

    // The program's connections of a login: the role account's; on the server also the login's own,
    // which holds its role account's rights without taking it.
    struct Connection {
        QString how;
        std::shared_ptr<dao::Workspace> ws;
        std::shared_ptr<dao::Database> db;
    };
    std::vector<Connection> connect(const QString& login)
    {
        const QString pwd = QStringLiteral(";pwd=") + t.databasePassword();
        std::vector<Connection> out;
        auto own = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), login, passwordOf(login));
        if (!serverOf(t).isEmpty())
            out.push_back({QStringLiteral("login"), own, own->OpenDatabase(t.dbPath(), false, false, pwd)});
        auto role = dao::DBEngine::CreateWorkspace(
            QStringLiteral("W"), QLatin1Char('_') + login,
            dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), login));
        out.push_back({QStringLiteral("role"), role, role->OpenDatabase(t.dbPath(), false, false, pwd)});
        return out;
    }
};

// Runs the statement in a transaction that is rolled back: -1 when the database refused it (3112),
// else the rows it wrote. Another error fails the test.
int Written(Office::Connection& c, const QString& sql)
{
    c.ws->BeginTrans();
    int n = -1;
    try {
        n = c.db->Execute(sql);
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errTableNoPermission) << e.description().toStdString() << "\n" << sql.toStdString();
    }
    c.ws->Rollback();
    return n;
}

// The database's today (a signature's day and a message's are that day).
qint64 Today(Office::Connection& c) { return qint64(c.db->OpenRecordset("SELECT Now()").Fields(0).toDouble()); }

// Each forgery refused to every role, each legitimate write of the windows let through to the roles
// whose windows make it: the level, the signers and the journals' names stay true to the logins.
TEST(WriteRules, EachLoginWritesOnlyWhatItsWindowsWriteInItsOwnName)
{
    Office o;
    const QStringList dsiWriters = {"Konstr", "AdvKonstr", "Radist", "Chief", "Technolog"};
    const QStringList everyone = dsiWriters + QStringList{"Buyer"};
    struct Case {
        const char* sql; // <login> the connection's login, <other> another login
        QStringList allowed;
    };
    const Case cases[] = {
        // signatures: a new item carries none
        {"INSERT INTO DSI (PartNumb, Signature, Razrab) VALUES ('X.1', 4, 'ivanov')", {}},
        {"INSERT INTO DSI (PartNumb, Signature, Utv, DateU) VALUES ('X.1', 4, '<login>', <today>)", {}},
        {"INSERT INTO DSI (PartNumb, Signature) VALUES ('X.1', 2)", {}},
        {"INSERT INTO DSI (PartNumb, Signature) VALUES ('X.1', 1)", dsiWriters},
        // the level never beyond the top, nor raised without the signer's own name
        {"UPDATE DSI SET Signature = 9 WHERE PartNumb = " APPROVED, {}},
        {"UPDATE DSI SET Signature = 5, Utv = '<login>', DateU = <today> WHERE PartNumb = " APPROVED, {}},
        {"UPDATE DSI SET Signature = 4 WHERE PartNumb = " CHECKED, {}},
        {"UPDATE DSI SET Signature = 4, Utv = '<other>', DateU = <today> WHERE PartNumb = " CHECKED, {}},
        {"UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = " CHECKED, {"Chief"}},
        {"UPDATE DSI SET Razrab = '<login>', DateR = <today> WHERE PartNumb = " CHECKED, {"Konstr", "AdvKonstr"}},
        {"UPDATE DSI SET Razrab = '<other>' WHERE PartNumb = " CHECKED, {}},
        // names cleared and levels lowered only when an editor has emptied the specification
        {"UPDATE DSI SET Utv = Null, Prov = Null, Signature = 1 WHERE PartNumb = " CHECKED, {}},
        {"UPDATE DSI SET Utv = Null WHERE PartNumb = " APPROVED, {}},
        {"UPDATE DSI SET Utv = '', Signature = 3 WHERE PartNumb = " APPROVED, {}},
        {"UPDATE DSI SET Razrab = '', Prov = '', Utv = '', Signature = 0 WHERE PartNumb = " APPROVED, {}},
        {"UPDATE DSI SET Razrab = '', Prov = '', Utv = '', Signature = 0 WHERE PartNumb = " EMPTIED, dsiWriters},
        // journals: in the writer's own name
        {"INSERT INTO LogSign (PartNumb, KodName, ActionID, Old, New) VALUES (" CHECKED ", 'Блок', 19, '-', 'smirnov')", {}},
        {"INSERT INTO LogSign (PartNumb, KodName, ActionID, Old, New) VALUES (" CHECKED ", 'Блок', 19, '-', '<login>')", {}},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New) VALUES (" CHECKED ", 17, 'sidorova', '<login>')", {}},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New) VALUES (" CHECKED ", 20, 'sidorova', '<login>')", {"Konstr"}},
        {"INSERT INTO LogSign (PartNumb, ActionID, Old, New) VALUES (" CHECKED ", 1, '-', '<login>')", {}},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author) VALUES (" CHECKED ", 1, '-', '<other>')", {}},
        {"INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author) VALUES (" CHECKED ", 1, '-', '<login>')", everyone},
        {"INSERT INTO LogD28 (PartNumb, ActionID, Author) VALUES ('R2', 1, '<other>')", {}},
        {"INSERT INTO LogD28 (PartNumb, ActionID, Author) VALUES ('R2', 1, '<login>')", everyone},
        {"INSERT INTO LogItem (ItemPN, ActionID, Author) VALUES ('R2', 1, '<other>')", {}},
        {"INSERT INTO LogItem (ItemPN, ActionID, Author) VALUES ('R2', 1, '<login>')", everyone},
        {"INSERT INTO LogAction (ChangeType) VALUES ('Подпись снята')", {}},
        // and not changed afterwards, but for the executions merged into one's own row of the day
        // and the change notice number
        {"UPDATE LogSpc SET Author = '<other>'", {}},
        {"UPDATE LogSpc SET Isp = '-,-01'", {"Konstr"}},
        {"UPDATE LogSpc SET NomerIzv = 'И-1'", everyone},
        {"UPDATE LogSign SET New = '<login>'", {}},
        {"UPDATE LogD28 SET Author = '<login>'", {}},
        {"UPDATE LogItem SET Author = '<login>'", {}},
        {"UPDATE LogAction SET ChangeType = 'Подпись снята' WHERE ID = 19", {}},
        {"DELETE FROM LogSpc", {}},
        {"DELETE FROM LogSign", {}},
        {"DELETE FROM LogD28", {}},
        {"DELETE FROM LogItem", {}},
        // messages: sent in one's own name, unread, unanswered, unlocked
        {"INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('<other>', 'petrov', 'x')", {}},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros) VALUES ('<login>', 'petrov', 'x')", everyone},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, Lock) VALUES ('<login>', 'petrov', 'x', True)", {}},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, DateO, FromO, Otvet) VALUES ('<login>', 'petrov', 'x', 1, 'petrov', 'да')", {}},
        {"INSERT INTO LogMsg (FromV, ToV, Vopros, DatePV) VALUES ('<login>', 'petrov', 'x', <today>)", {}},
        // the question stays as sent; only its addressee reads and answers it, once, in his own name
        {"UPDATE LogMsg SET FromV = 'kuznetsov' WHERE ToV = 'petrov'", {}},
        {"UPDATE LogMsg SET Vopros = 'x' WHERE Vopros = 'вопрос'", {}},
        {"UPDATE LogMsg SET DateO = <today>, FromO = 'sidorova', Otvet = 'x' WHERE Vopros = 'вопрос'", {}},
        {"UPDATE LogMsg SET DateO = <today>, FromO = '<login>', Otvet = 'x' WHERE Vopros = 'вопрос'", {"AdvKonstr"}},
        {"UPDATE LogMsg SET Otvet = 'x' WHERE Vopros = 'отвечен'", {}},
        {"UPDATE LogMsg SET DatePV = <today> WHERE Vopros = 'вопрос'", {"AdvKonstr"}},
        // only the one who answered locks and unlocks it
        {"UPDATE LogMsg SET Lock = False WHERE Vopros = 'отвечен'", {"AdvKonstr"}},
        {"UPDATE LogMsg SET Lock = True WHERE Vopros = 'вопрос'", {}},
        // only its sender deletes it, unlocked
        {"DELETE FROM LogMsg WHERE Vopros = 'отвечен'", {}},
        {"DELETE FROM LogMsg WHERE Vopros = 'вопрос'", {"Konstr"}},
    };
    for (const Login& login : kLogins) {
        const QString other = QLatin1String(login.name) == QLatin1String("kuznetsov") ? QStringLiteral("volkova")
                                                                                        : QStringLiteral("kuznetsov");
        for (Office::Connection& c : o.connect(login.name)) {
            for (const Case& k : cases) {
                const QString sql = QString::fromUtf8(k.sql)
                                        .replace("<login>", login.name)
                                        .replace("<other>", other)
                                        .replace("<today>", QString::number(Today(c)));
                const int n = Written(c, sql);
                if (k.allowed.contains(login.group))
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
