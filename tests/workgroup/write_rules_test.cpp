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
                const QString sql = rolewrites::For(w.sql, QString::fromLatin1(login.name), rolewrites::Now(*c.db));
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

// A material's base-unit change, as its dialog writes it through each role's own connection: the
// journal row and the material's new unit, then every line of the material (another's developed
// specification and approved ones among them) and the technological data moved into that unit. The
// same amounts and units written without the journal row, into another unit, again after the move,
// or for another material's change are refused wherever the writer is not the lines' own editor.
TEST(WriteRules, AMaterialsLinesAreRescaledOnlyByItsJournalledUnitChange)
{
    Office o;
    {
        auto db = o.t.open();
        db->Execute("INSERT INTO Material (ID, PartNumb, KodName, MU) VALUES (90, 'ЖЖ-М1', 'М1', 'кг'), (91, 'ЖЖ-М2', 'М2', 'кг')");
        db->Execute("INSERT INTO D28M (ID, PKIID, PartMnf) VALUES (900, 90, 'a'), (901, 90, 'b'), (910, 91, 'c')");
        // ЖЖ.469.001 developed by ivanov, ЖЖ.305.001 approved, ЖЖ.745.004 an approved part
        for (const char* line : {"SELECT ID, 900, '11', 2, 'кг' FROM DSI WHERE PartNumb = 'ЖЖ.469.001'",
                                 "SELECT ID, 901, '12', 500, 'г' FROM DSI WHERE PartNumb = 'ЖЖ.305.001'",
                                 "SELECT ID, 910, '13', 1, 'кг' FROM DSI WHERE PartNumb = 'ЖЖ.469.001'"})
            db->Execute(QStringLiteral("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) ") + QString::fromUtf8(line));
        db->Execute("INSERT INTO SpcC (AssmID, PartID, Amount, MU) SELECT ID, 900, 3, 'кг' FROM DSI WHERE PartNumb = 'ЖЖ.745.004'");
        db->Execute("INSERT INTO TechDataM (SpcID, MassaZ, MU) SELECT ID, 0.5, 'кг' FROM SpcM WHERE PartID = 900");
        db->Close();
    }
    const QString journal = QStringLiteral(
        "INSERT INTO LogItem (ItemTabl, ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, [Date], [Time]) VALUES (5, %1, "
        "'ЖЖ-М1', 'М1', 28, 'кг', 'м', '<login>', <today>, <time>)");
    const QString move = QStringLiteral("UPDATE Material SET MU = 'м' WHERE ID = 90");
    const QString developed = QStringLiteral("UPDATE SpcM SET Amount = 5, MU = '%1' WHERE PartID = 900");
    for (const OfficeLogin& login : kOfficeLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found);
        const bool materials = (mask & 0x100) != 0, technologist = mask == 0x4500;
        const bool developer = qstrcmp(login.name, "ivanov") == 0;
        for (Office::Connection& c : o.connect(login.name)) {
            const std::string who = std::string(login.name) + " (" + c.how.toStdString() + ")";
            const double now = rolewrites::Now(*c.db);
            auto with = [&](QStringList sql) {
                for (QString& s : sql)
                    s = rolewrites::For(s.toUtf8().constData(), QString::fromLatin1(login.name), now);
                return sql;
            };
            // the change as the dialog makes it
            EXPECT_EQ(WrittenTogether(c, with({journal.arg(90), move, developed.arg(QStringLiteral("м")),
                                               "UPDATE SpcM SET Amount = 0.5 * 2.5, MU = 'м' WHERE PartID = 901",
                                               "UPDATE SpcC SET Amount = 7.5, MU = 'м' WHERE PartID = 900",
                                               "UPDATE TechDataM SET MassaZ = 1.25, MU = 'м' WHERE SpcID IN (SELECT ID FROM SpcM "
                                               "WHERE PartID = 900)"})) > 0,
                      materials)
                << who;
            // its forgeries: only the lines' developer edits them so
            const struct {
                const char* what;
                QStringList sql;
            } forged[] = {
                {"no journal row", {move, developed.arg(QStringLiteral("м"))}},
                {"the material not moved", {journal.arg(90), developed.arg(QStringLiteral("м"))}},
                {"another material's change", {journal.arg(91), move, developed.arg(QStringLiteral("м"))}},
                {"into another unit", {journal.arg(90), move, developed.arg(QStringLiteral("г"))}},
                {"an amount alone", {journal.arg(90), move, "UPDATE SpcM SET Amount = 5 WHERE PartID = 900"}},
                {"again after the move", {journal.arg(90), move, developed.arg(QStringLiteral("м")), "UPDATE SpcM SET Amount = 50, MU = 'м' WHERE PartID = 900"}},
            };
            for (const auto& f : forged)
                EXPECT_EQ(WrittenTogether(c, with(f.sql)) > 0, developer) << who << " " << f.what;
            // the technological data beside the technologist's own window: only by the change
            for (const char* sql : {"UPDATE TechDataM SET MassaZ = 9 WHERE SpcID IN (SELECT ID FROM SpcM WHERE PartID = 900)",
                                    "UPDATE TechDataM SET MassaZ = 9, MU = 'м' WHERE SpcID IN (SELECT ID FROM SpcM WHERE PartID = 900)"})
                EXPECT_EQ(Written(c, with({QString::fromUtf8(sql)}).front()) > 0, technologist) << who << " " << sql;
            c.db->Close();
            c.ws->Close();
        }
    }
    auto db = o.t.open();
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM SpcM WHERE MU = 'м'").Fields(0).toInt(), 0);
}

// A line of a checked or an approved specification (an execution's of a group, a base's, a part's
// materials) is added, changed or deleted only with the specification journal's row of its assembly
// (the part number before the execution's dash), written by the same login in the same transaction;
// a note alone and a replacement row's merge need none, a kit none at all.
TEST(WriteRules, ALineOfACheckedOrApprovedSpecificationChangesOnlyWithItsJournalRow)
{
    Office o;
    {
        auto db = o.t.open();
        const char* signers = "'ivanov', 1, 'petrov', 2";
        db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP) VALUES "
                                   "(2, 'ЖК.301.003-01', 'Блок', 3, %1), (3, 'ЖК.745.003', 'Планка', 3, %1)")
                        .arg(QLatin1String(signers)));
        db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) "
                                   "VALUES (2, 'ЖК.305.003', 'Блок', 4, %1, 'smirnov', 3)")
                        .arg(QLatin1String(signers)));
        db->Execute("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) SELECT ID, "
                    "'ЖК.КИТ', 'Кит', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3 FROM ClassDSI WHERE clName = '_Kit'");
        // a component's rows: the system manufacturer's with a code of its own, its base row, another's
        db->Execute("INSERT INTO D28K (ID, PKIID, PartMnf, MnfID) SELECT 940, -11, 'к1', ID FROM Mnf WHERE MnfName = '<>'");
        db->Execute("INSERT INTO D28K (ID, PKIID, PartMnf, MnfID) SELECT 941, -11, '<>', ID FROM Mnf WHERE MnfName = '<>'");
        db->Execute("INSERT INTO D28K (ID, PKIID, PartMnf, MnfID) SELECT 942, -11, 'к2', ID FROM Mnf WHERE MnfName = '<noname>'");
        db->Execute("INSERT INTO D28R (ID, PKIID, PartMnf) VALUES (950, -12, 'р1')");
        db->Execute("INSERT INTO D28M (ID, PKIID, PartMnf) VALUES (960, -13, 'м1'), (961, -13, 'м2')");
        for (const char* pn : {"ЖК.301.003-01", "ЖК.305.003", "ЖК.КИТ"}) {
            const QString a = QStringLiteral("(SELECT ID FROM DSI WHERE PartNumb = '%1')").arg(QString::fromUtf8(pn));
            db->Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT %1, ID, '1', 1 FROM DSI "
                                       "WHERE PartNumb = 'АБВГ.745422.001'").arg(a));
            db->Execute(QStringLiteral("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (%1, 940, '2', 1)").arg(a));
            db->Execute(QStringLiteral("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (%1, 950, '3', 'R1')").arg(a));
            db->Execute(QStringLiteral("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (%1, 960, '4', 1, 'кг')").arg(a));
        }
        db->Execute("INSERT INTO SpcC (AssmID, PartID, Amount, MU) SELECT ID, 960, 1, 'кг' FROM DSI WHERE PartNumb = 'ЖК.745.003'");
        db->Close();
    }
    const QString journal = QStringLiteral("INSERT INTO LogSpc (AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, Old, New, Author, "
                                           "SpcTabl, [Date], [Time]) VALUES ('%1', 'Блок', '-', 1, '1', 'x', '1', '2', "
                                           "'<login>', 2, <today>, <time>)");
    // the forgeries, with the assembly's journal row as the windows write it before them
    const struct {
        const char* item;  // the owner
        const char* base;  // its journal's assembly
        const char* sql;   // %1 the owner's ID
        bool part;         // a part's materials (the technologist writes them too)
    } lines[] = {
        {"ЖК.301.003-01", "ЖК.301.003", "UPDATE SpecDSI SET Amount = 5 WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "UPDATE SpecDSI SET PartID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.003') "
                                    "WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT %1, ID, '5', 1 FROM DSI "
                                    "WHERE PartNumb = 'ЖЖ.745.003'", false},
        {"ЖК.301.003-01", "ЖК.301.003", "DELETE FROM SpecDSI WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "UPDATE SpcK SET Amount = 5 WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "UPDATE SpcR SET RefDes = 'R2' WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (%1, 950, '3', 'R3')", false},
        {"ЖК.301.003-01", "ЖК.301.003", "UPDATE SpcM SET MU = 'г' WHERE AssmID = %1", false},
        {"ЖК.301.003-01", "ЖК.301.003", "DELETE FROM SpcM WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "UPDATE SpecDSI SET Amount = 5 WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "DELETE FROM SpecDSI WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "UPDATE SpcK SET PartID = 942 WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (%1, 942, '6', 1)", false},
        {"ЖК.305.003", "ЖК.305.003", "DELETE FROM SpcR WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "UPDATE SpcR SET RefDes = 'R2' WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "UPDATE SpcM SET Amount = 2, MU = 'г' WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "UPDATE SpcM SET PartID = 961 WHERE AssmID = %1", false},
        {"ЖК.305.003", "ЖК.305.003", "INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (%1, 961, '7', 1, 'кг')", false},
        {"ЖК.745.003", "ЖК.745.003", "UPDATE SpcC SET Amount = 5 WHERE AssmID = %1", true},
        {"ЖК.745.003", "ЖК.745.003", "UPDATE SpcC SET MU = 'г' WHERE AssmID = %1", true},
        {"ЖК.745.003", "ЖК.745.003", "DELETE FROM SpcC WHERE AssmID = %1", true},
        {"ЖК.745.003", "ЖК.745.003", "INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (%1, 961, 1, 'кг')", true},
    };
    // what the journal does not hold, written by every role that writes the lines
    const struct {
        const char* sql;
        bool part;
    } unjournalled[] = {
        {"UPDATE SpecDSI SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.305.003')", false},
        {"UPDATE SpcR SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.301.003-01')", false},
        {"UPDATE SpcC SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.745.003')", true},
        // the merge of a replacement row's lines into the component's base row
        {"UPDATE SpcK SET PartID = 941 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.305.003')", false},
        // a kit's lines, whatever its level
        {"UPDATE SpcK SET Amount = 5 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.КИТ')", false},
        {"DELETE FROM SpecDSI WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖК.КИТ')", false},
    };
    for (const Login& login : kLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found) << login.group;
        // the editors of assemblies' lines; of a part's materials the technologist too
        auto writes = [&](bool part) { return (mask & (part ? 0x340 : 0x240)) != 0; };
        for (Office::Connection& c : o.connect(login.name)) {
            const std::string who = std::string(login.name) + " (" + c.how.toStdString() + ")";
            const double now = rolewrites::Now(*c.db);
            auto with = [&](const QString& sql) {
                return rolewrites::For(sql.toUtf8().constData(), QString::fromLatin1(login.name), now);
            };
            for (const auto& l : lines) {
                const QString line =
                    QString::fromUtf8(l.sql).arg(QStringLiteral("(SELECT ID FROM DSI WHERE PartNumb = '%1')").arg(QString::fromUtf8(l.item)));
                const QString own = with(journal.arg(QString::fromUtf8(l.base)));
                const std::string what = who + " " + line.toStdString();
                EXPECT_EQ(WrittenTogether(c, {own, line}) > 0, writes(l.part)) << what;
                EXPECT_LE(Written(c, line), 0) << what << ": no journal row";
                EXPECT_LE(WrittenTogether(c, {with(journal.arg(QStringLiteral("ЖК.469"))), line}), 0) << what << ": another's row";
                if (qstrcmp(l.item, l.base) != 0) {
                    EXPECT_LE(WrittenTogether(c, {with(journal.arg(QString::fromUtf8(l.item))), line}), 0)
                        << what << ": the row names the execution";
                }
            }
            for (const auto& u : unjournalled)
                EXPECT_EQ(Written(c, QString::fromUtf8(u.sql)) > 0, writes(u.part)) << who << " " << u.sql;
            // a journal row of an earlier transaction lets no later change through, unless it is written
            // again in it (the windows rewrite today's row of the same change as it is)
            if (writes(false)) {
                c.ws->BeginTrans();
                c.db->Execute(with(journal.arg(QStringLiteral("ЖК.305.003"))));
                c.ws->CommitTrans();
                const QString change = QStringLiteral("UPDATE SpecDSI SET Amount = 7 WHERE AssmID = (SELECT ID FROM DSI WHERE "
                                                      "PartNumb = 'ЖК.305.003')");
                EXPECT_LE(Written(c, change), 0) << who;
                const QString again = QStringLiteral("UPDATE LogSpc SET Isp = Isp WHERE AssmPN = 'ЖК.305.003' AND Author = '%1'")
                                          .arg(QLatin1String(login.name));
                EXPECT_GT(WrittenTogether(c, {again, change}), 0) << who << ": its row written again";
            }
            c.db->Close();
            c.ws->Close();
        }
    }
    auto db = o.t.open();
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM SpecDSI WHERE Amount <> 1").Fields(0).toInt(), 0);
}

// A checked or approved item keeps the number and the class its journal names it by: renamed or put
// into the kits' class for the time of a transaction, to journal its lines under another number or
// not at all, it is refused to every login; the catalogue's rename (its item journal row first) is
// taken from the roles whose catalogue renames items. The executions of a specification journal row
// of an earlier day stay as they are; its writer's row of today takes more.
TEST(WriteRules, AJournalledItemKeepsTheNumberAndClassItsJournalNamesItBy)
{
    Office o;
    {
        auto db = o.t.open();
        for (const Login& l : kLogins)
            db->Execute(QStringLiteral("INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) "
                                       "VALUES ('ЖЖ.1', 1, '-', '%1', 46000, 0.5)").arg(QLatin1String(l.name)));
        db->Close();
    }
    const char* itemRow = "INSERT INTO LogItem (ItemID, ItemTabl, ItemPN, ItemKN, ActionID, Old, New, Author, [Date], [Time]) "
                          "SELECT ID, 2, PartNumb, KodName, 1, PartNumb, %2, '<login>', <today>, <time> FROM DSI WHERE PartNumb = %1";
    const char* rename = "UPDATE DSI SET PartNumb = %2 WHERE PartNumb = %1";
    const char* spcRow = "INSERT INTO LogSpc (AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, Old, New, Author, SpcTabl, [Date], "
                         "[Time]) VALUES (%1, 'Блок', '-', 1, '1', 'x', '1', '2', '<login>', 2, <today>, <time>)";
    const char* lineOf = "UPDATE SpecDSI SET Amount = 5 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = %1)";
    const char* toKit = "UPDATE DSI SET ClassID = (SELECT ID FROM ClassDSI WHERE clName = '_Kit') WHERE PartNumb = %1";
    const QString approved = QStringLiteral(APPROVED), checked = QStringLiteral(CHECKED), fake = QStringLiteral("'ФАЛЬШ.001'");
    auto q = [](const char* sql, const QString& a, const QString& b = QString()) {
        return b.isNull() ? QString::fromUtf8(sql).arg(a) : QString::fromUtf8(sql).arg(a, b);
    };
    const struct {
        const char* what;
        QStringList statements;
    } forgeries[] = {
        {"renamed without its row", {q(rename, approved, fake)}},
        {"renamed, journalled under the new number and back",
         {q(rename, approved, fake), q(spcRow, fake), q(lineOf, fake), q(rename, fake, approved)}},
        {"the same with item journal rows",
         {q(itemRow, approved, fake), q(rename, approved, fake), q(spcRow, fake), q(lineOf, fake), q(itemRow, fake, approved),
          q(rename, fake, approved)}},
        {"a checked one made a kit", {q(toKit, checked)}},
        {"made a kit, its line changed and back",
         {q(toKit, approved), q(lineOf, approved), QStringLiteral("UPDATE DSI SET ClassID = 2 WHERE PartNumb = ") + approved}},
        {"the kits' class renamed", {QStringLiteral("UPDATE ClassDSI SET clName = '_Kit2' WHERE clName = '_Kit'")}},
        {"an earlier day's executions", {QStringLiteral("UPDATE LogSpc SET Isp = '-,-01' WHERE Author = '<login>' AND [Date] = 46000")}},
    };
    for (const Login& login : kLogins) {
        bool found = false;
        const int mask = mMain::RoleGroupMask(QString::fromLatin1(login.group), &found);
        ASSERT_TRUE(found) << login.group;
        for (Office::Connection& c : o.connect(login.name)) {
            const std::string who = std::string(login.name) + " (" + c.how.toStdString() + ")";
            const double now = rolewrites::Now(*c.db);
            auto with = [&](const QStringList& sql) {
                QStringList out;
                for (const QString& s : sql)
                    out << rolewrites::For(s.toUtf8().constData(), QString::fromLatin1(login.name), now);
                return out;
            };
            for (const auto& f : forgeries)
                EXPECT_LE(WrittenTogether(c, with(f.statements)), 0) << who << ": " << f.what;
            // the catalogue's rename, its row first
            const QString renamed = QStringLiteral("'АБВГ.305311.009'");
            EXPECT_EQ(WrittenTogether(c, with({q(itemRow, approved, renamed), q(rename, approved, renamed)})) > 0, (mask & 0x40) != 0)
                << who;
            // the merge of today's row
            EXPECT_GT(WrittenTogether(c, with({q(spcRow, QStringLiteral("'ЖЖ.2'")),
                                                QStringLiteral("UPDATE LogSpc SET Isp = '-,-01' WHERE Author = '<login>' AND "
                                                               "AssmPN = 'ЖЖ.2'")})),
                      0)
                << who;
            c.db->Close();
            c.ws->Close();
        }
    }
    auto db = o.t.open();
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM DSI WHERE PartNumb = " APPROVED " AND ClassID = 2").Fields(0).toInt(), 1);
}

// The rule that a journalled line needs today's journal row finds that row among today's by the
// journal's index of the day and assembly, whatever the earlier days hold: thousands of rows of the
// same assembly of earlier days are not read (a fraction beside the whole day number made the
// server read the whole journal for each line written).
TEST(WriteRules, TheJournalledLinesRuleReadsOnlyTodaysRowsOfTheJournal)
{
    if (qEnvironmentVariableIsEmpty("OSL_TEST_SERVER"))
        GTEST_SKIP() << "the server's reads (the file finds the day by its index as it is)";
    Office o;
    constexpr int kEarlier = 3000;
    {
        auto db = o.t.open();
        const double now = rolewrites::Now(*db);
        dao::pg::LinkOf(*db)->command(QStringLiteral("INSERT INTO logspc (date, time, assmpn, assmkn, isp, actionid, pozn, partpn, "
                                                     "old, new, author, spctabl) SELECT %1 - 1 - g % 400, 0.5, %2, 'Блок', '-', 1, "
                                                     "'1', 'x', '1', '2', 'ivanov', 2 FROM generate_series(1, %3) AS g")
                                          .arg(qint64(now))
                                          .arg(QStringLiteral(APPROVED))
                                          .arg(kEarlier)
                                          .toUtf8());
        db->Close();
    }
    for (Office::Connection& c : o.connect(QStringLiteral("ivanov"))) {
        SCOPED_TRACE(c.how.toStdString());
        dao::pg::Link& link = *dao::pg::LinkOf(*c.db);
        // the plan the server takes when the index serves at all, whatever it knows of the rows
        link.command("SET enable_seqscan = off");
        const QString journal = rolewrites::For("INSERT INTO LogSpc (AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, Old, New, Author, "
                                                "SpcTabl, [Date], [Time]) VALUES (" APPROVED ", 'Блок', '-', 1, '1', 'x', '1', '2', "
                                                "'<login>', 2, <today>, <time>)",
                                                QStringLiteral("ivanov"), rolewrites::Now(*c.db));
        c.ws->BeginTrans();
        c.db->Execute(journal);
        EXPECT_EQ(c.db->Execute("UPDATE SpecDSI SET Amount = 2 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = " APPROVED ")"), 1);
        const dao::pg::Result read = link.run("SELECT coalesce(sum(seq_tup_read + coalesce(idx_tup_fetch, 0)), 0) "
                                              "FROM pg_catalog.pg_stat_xact_user_tables WHERE relid = 'logspc'::regclass",
                                              {});
        EXPECT_LT(read.text(0, 0).toLongLong(), 10) << "rows of the journal read";
        c.ws->Rollback();
        c.db->Close();
        c.ws->Close();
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
