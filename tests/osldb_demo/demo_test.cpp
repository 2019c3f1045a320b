// The demo database made by `osldb demo`: its shape, the program's own queries on it, and the demo
// logins. One database is made for the whole suite (the tool runs as a separate process).
#include "common/DemoCopy.h"
#include "common/OnServer.h"
#include "common/ServerTestDb.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <sqlite3.h>

namespace {

// Needed in two places: Installation::open() logs in with it, and the runs of `osldb demo` get it
// in OSL_ADMIN_PASSWORD, so a demo made here can be opened by the same struct.
const QString kAdminPwd = QString::fromLatin1(kDemoAdminPassword);
// Login name, then the group that must come first for its role account (the login with "_" in
// front). DemoUsersLogInWithTheirRoles walks the pairs; unless OSL_DEMO_PASSWORD was set, the
// login name is also the password.
const char* const kUsers[][2] = {{"ivanov", "Konstr"}, {"petrov", "AdvKonstr"}, {"sidorova", "Radist"},
                                 {"kuznetsov", "Buyer"}, {"smirnov", "Chief"},   {"volkova", "Technolog"}};

// The tool is looked for in the tools directory beside the test binaries' directory.
// SetUpTestSuite checks that the file exists before anything runs it.
QString toolPath() {
    return QDir(qEnvironmentVariable("OSL_TEST_BINARY_DIR")).filePath(QStringLiteral("../tools/osldb"));
}

// Result of one tool run. out and err are kept apart because the tests look for the refusal text
// in err and for the success text in out.
struct ToolRun {
    int rc = -1;
    QString out, err;
};

// Runs the tool to its end in a child process, with dir as working directory. The environment is
// the test's own, less the variables that steer the tool, plus the NAME=value entries of env.
ToolRun runTool(const QString& dir, const QStringList& args, const QStringList& env) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Passwords, keys and settings set in the shell of whoever runs the tests would change what
    // the tool does. They go before env is added, so a value the caller passes under one of these
    // names stays.
    for (const char* v : {"OSL_ADMIN_PASSWORD", "OSL_DEMO_PASSWORD", "OSL_SETTINGS", "OSL_ROLEKEY", "OSL_DATABASEPASSWORD"})
        e.remove(QString::fromLatin1(v));
    // Splits at the first '=' only: section('=', 1) returns everything after it, so "A=b=c" sets A
    // to "b=c" and a value may itself hold '='.
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(dir);
    p.start(toolPath(), args);
    // With its input closed, a tool that asks for something on stdin reads end of file at once and
    // does not wait for an answer that no test will type.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    ToolRun r;
    // exitCode() has a meaning only after a normal exit, so a crashed tool is reported as -1,
    // which no test takes for success or for a clean refusal (1).
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Turns a call into the number of the osl::Error it throws, or 0 when it returns normally, so that
// a login accepted and a login refused are both checked with EXPECT_EQ. Exceptions of other types
// pass through and fail the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}

// The database as the program opens it: the administrator's workspace and the installation's
// database password.
// With serverCopy, the queries read that copy of the database on a server, through the tables'
// owner (the copy makes no server roles of the workgroup's accounts).
struct Installation {
    // serverCopy has to be set before open(), which chooses the connection by it; empty means the
    // local file. db stays the local path in both cases, and tests that need the file itself use
    // it.
    QString db, mdw, serverCopy;
    std::shared_ptr<dao::Workspace> ws;
    std::shared_ptr<dao::Database> d;

    // Can be called again to switch back to a database, also with the struct's own db as argument.
    // The settings path and the system database are set through static calls, so they hold for the
    // whole process and the last Installation opened decides them for later logins and settings
    // reads.
    void open(const QString& path) {
        db = path;
        // Replaces the last three characters, so "Demo.mdb" gives "Demo.mdw" in the same
        // directory. The path must therefore end in a three-letter extension.
        mdw = path.left(path.size() - 3) + QStringLiteral("mdw");
        // Comes first because DatabasePassword, read further down for the connect string, must be
        // the one belonging to this database and not to the one opened before.
        dao::Settings::SetDatabasePath(db);
        dao::DBEngine::SetSystemDB(mdw);
        // The login needs the system database chosen on the line before. It is made for a server
        // copy too, although the queries then go through a connection that does not use this
        // workspace.
        ws = dao::DBEngine::CreateWorkspace(QStringLiteral("T"), QStringLiteral("admin"), kAdminPwd);
        d = serverCopy.isEmpty()
                ? ws->OpenDatabase(db, false, false,
                                   QStringLiteral(";pwd=") + dao::Settings::Value(QStringLiteral("DatabasePassword")))
                : dao::detail::OpenDatabaseFile(serverCopy, false, true, {});
    }
    // First column of the first row, or -1 when there is no row or the value is NULL. Looking up a
    // missing ID thus fails an ASSERT_GT(id, 0), but MAX over an empty table also gives -1, so a
    // test with an upper limit has to check first that the table has rows.
    qint64 value(const QString& sql, const dao::Params& p = {}) {
        dao::Recordset rs = d->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        return rs.Eof() || dao::IsNull(rs.Fields(0)) ? -1 : rs.Fields(0).toLongLong();
    }
    // Number of rows the query returns. As in DAO, RecordCount is relied on only after MoveLast
    // has visited the whole set; an empty set skips the move, as there is no last row to go to.
    int rows(const QString& sql, const dao::Params& p = {}) {
        dao::Recordset rs = d->OpenRecordset(sql, p, dao::dbOpenSnapshot);
        if (!rs.Eof()) rs.MoveLast();
        return rs.RecordCount();
    }
};

// Keeps one installation in static members for the whole suite, since making and copying the demo
// is slow. The tests share it, so one that adds rows or opens another database has to put things
// back before it ends.
class DemoTest : public ::testing::Test {
protected:
    // An ASSERT here leaves only this function, not the suite: the remaining steps are skipped and
    // inst stays null or without a database, which SetUp() then reports for each test.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(QFile::exists(toolPath())) << toolPath().toStdString();
        const QString path = dir->filePath(QStringLiteral("Demo.mdb"));
        // the tool's demo, made once for all the tests
        const QString error = CopyDemoInstallation(path);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // On a test server the suite's queries read the demo moved there by the tool's copy, which
        // checks every table's rows and checksum on both sides.
        server = new ServerTestDb(path, false);
        inst = new Installation;
        // The copy must be finished and serverCopy filled in before open() below, which would
        // otherwise connect the suite to the local file.
        if (server->active()) {
            ToolRun c = runTool(dir->path(), {"copy", path, server->conninfo()}, {});
            ASSERT_EQ(c.rc, 0) << c.err.toStdString() << c.out.toStdString();
            ASSERT_TRUE(c.out.contains("copied")) << c.out.toStdString();
            inst->serverCopy = server->conninfo();
        }
        inst->open(path);
    }
    // Goes backwards through the setup: the connection is dropped before the server database and
    // the directory holding the file are released. Deleting null is harmless, so this also works
    // after a setup that stopped halfway.
    static void TearDownTestSuite() {
        delete inst;
        inst = nullptr;
        delete server;
        server = nullptr;
        delete dir;
        dir = nullptr;
    }
    // Checks inst before its member d, so a failed suite setup gives a failed assertion in each
    // test and not a null dereference.
    void SetUp() override { ASSERT_TRUE(inst && inst->d); }

    static QTemporaryDir* dir;
    static ServerTestDb* server;
    static Installation* inst;
};
QTemporaryDir* DemoTest::dir = nullptr;
ServerTestDb* DemoTest::server = nullptr;
Installation* DemoTest::inst = nullptr;

// Depth of the assembly tree below an item, through SpecDSI lines whose item is of group "Сборка".
int depthBelow(Installation& in, qint64 id, int guard = 0) {
    // Ends the recursion when an assembly contains itself. The 100 travels up with 1 added per
    // level, so a cycle ends as 121 at the top, while a tree without one gives at most 20. The
    // caller's limit of 100 tells the two apart.
    if (guard > 20) return 100; // a cycle
    dao::Recordset rs = in.d->OpenRecordset(
        "SELECT Spc.PartID FROM (SpecDSI AS Spc INNER JOIN DSI ON DSI.ID = Spc.PartID) "
        "INNER JOIN ClassDSI AS Cls ON Cls.ID = DSI.ClassID WHERE Spc.AssmID = ? AND Cls.clGroup = 'Сборка'",
        {id}, dao::dbOpenSnapshot);
    // Stays 0 for an assembly without sub-assemblies, so the result counts the levels below the
    // item and not the item: product, A, B, C in a chain gives 3.
    int best = 0;
    for (; !rs.Eof(); rs.MoveNext()) best = std::max(best, 1 + depthBelow(in, rs.Fields(0).toLongLong(), guard + 1));
    return best;
}

// The keys go on after the copied ones: a row added to a copied table gets a key above every key
// of the file (the copy sets each table's counter once), and the next one the key after it.
TEST_F(DemoTest, RowsAddedAfterTheCopyGetKeysAboveTheCopiedOnes) {
    if (!server->active())
        GTEST_SKIP() << "the copy to a server";
    // A connection of its own, because this test writes: the third argument is false here and true
    // for the suite's connection in Installation::open().
    auto db = dao::detail::OpenDatabaseFile(server->conninfo(), false, false, {});
    struct Case {
        const char* table;
        const char* insert;
    };
    // Each statement leaves one value open, which the loop fills with "1" and then "2", so the two
    // rows of a table differ in it.
    const Case cases[] = {
        {"Mnf", "INSERT INTO Mnf (MnfName) VALUES (?)"},
        {"LogSpc", "INSERT INTO LogSpc (AssmPN) VALUES (?)"},
        {"SpecDSI", "INSERT INTO SpecDSI (AssmID, PartID, PozN) VALUES (-1, -1, ?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Read before the first insert; afterwards the maximum would already include the new row.
        const qint64 top =
            db->OpenRecordset(QStringLiteral("SELECT Max(ID) FROM %1").arg(QLatin1String(c.table))).Fields(0).toLongLong();
        db->Execute(QString::fromUtf8(c.insert), {QStringLiteral("1")});
        const qint64 first = db->LastInsertID();
        db->Execute(QString::fromUtf8(c.insert), {QStringLiteral("2")});
        const qint64 second = db->LastInsertID();
        // The first key may leave a gap, the second may not. With 500 as the highest copied key,
        // 501 and 510 both pass as first, but after 510 the next key must be 511.
        EXPECT_GT(first, top);
        EXPECT_EQ(second, first + 1);
        // Takes out both new rows, whose keys begin at first, so the tests that count rows or
        // compare lists find the copied contents again.
        db->Execute(QStringLiteral("DELETE FROM %1 WHERE ID >= ?").arg(QLatin1String(c.table)), {first});
    }
    db->Close();
}

TEST_F(DemoTest, ProductTreeIsDeepAndHasExecutionsWithTheirOwnLists) {
    // A product is an item whose first use is '-'. Executions have such a row too, and sorting by
    // number puts the base before them, since "X" sorts ahead of "X-01"; the first row is
    // therefore the base product.
    dao::Recordset prods = inst->d->OpenRecordset(
        "SELECT DSI.ID, DSI.PartNumb FROM DSI INNER JOIN FirstUseDSI ON DSI.PartNumb = FirstUseDSI.PartNumbD "
        "WHERE FirstUseDSI.PartNumbF = '-' ORDER BY DSI.PartNumb", {}, dao::dbOpenSnapshot);
    ASSERT_FALSE(prods.Eof());
    const qint64 base = prods.Fields("ID").toLongLong();
    const QString basePN = prods.Fields("PartNumb").toString();
    // Confirms that the sort did deliver a base number; the execution numbers below are built by
    // adding a suffix to it.
    EXPECT_FALSE(basePN.contains('-'));
    EXPECT_GE(depthBelow(*inst, base), 3) << "product, then three levels of assemblies at least";
    EXPECT_LT(depthBelow(*inst, base), 100) << "no assembly contains itself";

    // Executions -01 and -02: own rows sharing the base number, each with a list of its own.
    for (const char* suffix : {"-01", "-02"}) {
        // A missing execution gives -1 here, and the ASSERT after it stops the test before the ID
        // is used in further queries.
        qint64 id = inst->value("SELECT ID FROM DSI WHERE PartNumb = ?", {basePN + suffix});
        ASSERT_GT(id, 0) << suffix;
        EXPECT_GT(inst->value("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = ?", {id}), 3) << suffix;
        EXPECT_EQ(inst->value("SELECT COUNT(*) FROM FirstUseDSI WHERE PartNumbD = ? AND PartNumbF = '-'",
                              {basePN + suffix}), 1);
    }
    // Executions differ from the base somewhere (else they would not be executions).
    const qint64 e01 = inst->value("SELECT ID FROM DSI WHERE PartNumb = ?", {basePN + "-01"});
    // Compares the number of purchased lines, not their contents. Demo data in which -01 merely
    // swaps one purchased part for another would fail here, so the two counts have to stay
    // different.
    EXPECT_NE(inst->value("SELECT COUNT(*) FROM SpcK WHERE AssmID = ?", {base}),
              inst->value("SELECT COUNT(*) FROM SpcK WHERE AssmID = ?", {e01}));
    // Every own item but the products has a first use that names an existing base number.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM FirstUseDSI AS F WHERE F.PartNumbF <> '-' AND NOT EXISTS "
                          "(SELECT 1 FROM DSI WHERE DSI.PartNumb = F.PartNumbF)"), 0);
}

// The per-type list queries of the program return the demo's lines of every component type.
TEST_F(DemoTest, EveryComponentTypeListsThroughTheProgramsQueries) {
    struct Case {
        const char* what;
        const char* sql;
        const char* table;
    };
    // The inner joins drop a line whose assembly, part, class or manufacturer is missing, and that
    // shows as a lower row count. TechDataM and TechDataC are joined with LEFT JOIN because a
    // material line need not have a technologist's row; two such rows for one line would raise the
    // count.
    const Case cases[] = {
        {"documents, assemblies, parts",
         "SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, "
         "SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, "
         "SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
         "(ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = "
         "SpcA.ClassID) ON SpcP.ID = Spc.PartID",
         "SpecDSI"},
        {"mechanical purchased",
         "SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, "
         "SpcP.PartNumb, SpcP.KodName, SpcP.K1, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName FROM (ClassPKIK AS "
         "ClsP INNER JOIN PKIK AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN ((ClassDSI AS ClsA INNER "
         "JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28K AS SpcPD INNER JOIN SpcK AS Spc ON SpcPD.ID = "
         "Spc.PartID) ON SpcA.ID = Spc.AssmID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID",
         "SpcK"},
        {"electronics purchased",
         "SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, "
         "SpcP.PartNumb, SpcP.KodName, SpcP.K1, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName FROM (ClassPKIR AS "
         "ClsP INNER JOIN PKIR AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN ((ClassDSI AS ClsA INNER "
         "JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28R AS SpcPD INNER JOIN SpcR AS Spc ON SpcPD.ID = "
         "Spc.PartID) ON SpcA.ID = Spc.AssmID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID",
         "SpcR"},
        {"materials of assemblies",
         "SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, "
         "SpcP.PartNumb, SpcP.KodName, SpcP.MU, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName, TechDataM.SpcID "
         "FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER "
         "JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28M AS SpcPD INNER "
         "JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = "
         "SpcPD.MnfID) LEFT JOIN TechDataM ON Spc.ID = TechDataM.SpcID",
         "SpcM"},
        {"materials of parts",
         "SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, "
         "SpcP.PartNumb, SpcP.KodName, SpcP.MU, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName, TechDataC.SpcID "
         "FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER "
         "JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28M AS SpcPD INNER "
         "JOIN SpcC AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = "
         "SpcPD.MnfID) LEFT JOIN TechDataC ON Spc.ID = TechDataC.SpcID",
         "SpcC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 lines = inst->value(QStringLiteral("SELECT COUNT(*) FROM ") + c.table);
        // Without this an empty table would pass the comparison below as 0 = 0.
        EXPECT_GT(lines, 0);
        // Every line has all its partners: the list shows each one.
        EXPECT_EQ(inst->rows(c.sql), lines);
    }
    // Documents, assemblies and parts all appear as lines.
    for (const char* group : {"Документация", "Сборка", "Деталь"})
        EXPECT_GT(inst->value("SELECT COUNT(*) FROM (SpecDSI AS Spc INNER JOIN DSI ON DSI.ID = Spc.PartID) INNER JOIN "
                              "ClassDSI AS Cls ON Cls.ID = DSI.ClassID WHERE Cls.clGroup = ?", {QString(group)}),
                  0) << group;
    // A technologist's row exists for both kinds of material line.
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM TechDataM"), 0);
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM TechDataC"), 0);
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM TechDataD"), 0);
}

// The catalogue queries: materials inner-join their unit, replacement-table rows their partners.
TEST_F(DemoTest, CataloguesAndReplacementTableAreComplete) {
    // The unit is joined by its name, not by an ID, so a material whose MU text is not in the MU
    // table disappears from the list. Density and geometry are outer joins, and materials without
    // them stay.
    const QString item5 =
        "SELECT Item.*, ClsItem.clGroup, ClsItem.clName, MU.muGroup, Density.DenName, Density.DenVal, "
        "TypeMTRL.GeomMTRL FROM (Density RIGHT JOIN (MU INNER JOIN (ClassMaterial AS ClsItem INNER JOIN Material AS "
        "Item ON ClsItem.ID = Item.ClassID) ON MU.muName = Item.MU) ON Density.ID = Item.DenID) LEFT JOIN TypeMTRL ON "
        "Item.GeomID = TypeMTRL.ID";
    EXPECT_EQ(inst->rows(item5), inst->value("SELECT COUNT(*) FROM Material"));
    // The outer join would let the count above pass with no density assigned at all, so at least
    // one material must have one.
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM Material WHERE DenID > 0"), 0);

    struct D28 { const char* table; const char* cls; const char* item; const char* col; };
    // Table, class table, item table and the item column that differs between the kinds. They fill
    // %1 to %4 in that order: the first row reads D28K with ClassPKIK and PKIK and shows PKI.K1.
    const D28 kinds[] = {{"D28K", "ClassPKIK", "PKIK", "K1"}, {"D28R", "ClassPKIR", "PKIR", "K1"},
                         {"D28M", "ClassMaterial", "Material", "MU"}, {"D28C", "ClassDSIM", "DSIM", "MU"}};
    for (const D28& k : kinds) {
        SCOPED_TRACE(k.table);
        // Only the supplier may be missing (RIGHT JOIN). Status, manufacturer and external code
        // are inner joins, so a row must point to an existing entry in each of them, if need be to
        // the system entry, or the list shows fewer rows than the table holds.
        const QString sql =
            QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, "
                           "PKI.%4, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM (Suppliers "
                           "RIGHT JOIN (Status INNER JOIN ((%2 AS Cls INNER JOIN %3 AS PKI ON Cls.ID = PKI.ClassID) INNER "
                           "JOIN (Mnf INNER JOIN %1 AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = "
                           "D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = "
                           "ExtDbData.ExtID")
                .arg(QString(k.table), QString(k.cls), QString(k.item), QString(k.col));
        const qint64 all = inst->value(QStringLiteral("SELECT COUNT(*) FROM ") + k.table);
        EXPECT_GT(all, 0);
        EXPECT_EQ(inst->rows(sql), all);
    }
    // Real manufacturers, suppliers and statuses beside the system rows, and lines that use them.
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM D28R INNER JOIN Mnf ON Mnf.ID = D28R.MnfID WHERE Mnf.MnfName <> '<>'"), 0);
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM D28K INNER JOIN Suppliers AS S ON S.ID = D28K.SuppID "
                          "WHERE S.SuppName <> '<>'"), 0);
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM Status WHERE StName NOT IN ('<>', 'Kit')"), 2);
    // Manufacturer rows must be used by the lists and not just exist: at least one electronics
    // line has to point to a part whose manufacturer is not the system one.
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM SpcR INNER JOIN D28R ON D28R.ID = SpcR.PartID WHERE D28R.MnfID <> "
                          "(SELECT ID FROM Mnf WHERE MnfName = '<>')"), 0);
    // Every purchased item and material has its base row.
    for (const char* pair : {"PKIK:D28K", "PKIR:D28R", "Material:D28M"}) {
        const QStringList tp = QString(pair).split(':');
        // Counts items that lack a base row, meaning a row of the second table that points to the
        // item, has the manufacturer '<>' and repeats the item's own number in PartMnf. A row
        // under a real manufacturer does not count as one. The item numbered '<>' is left out.
        EXPECT_EQ(inst->value(QStringLiteral("SELECT COUNT(*) FROM %1 AS I WHERE I.PartNumb <> '<>' AND NOT EXISTS "
                                             "(SELECT 1 FROM %2 AS D WHERE D.PKIID = I.ID AND D.MnfID = "
                                             "(SELECT ID FROM Mnf WHERE MnfName = '<>') AND D.PartMnf = I.PartNumb)")
                                  .arg(tp[0], tp[1])),
                  0) << pair;
    }
    // Codes taken by a row are marked with the holder's kind.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM D28R INNER JOIN ExtDbData AS E ON E.ExtID = D28R.ExtIDlink "
                          "WHERE E.ExtID <> '<>' AND E.flUse <> 4"), 0);
}

TEST_F(DemoTest, DesignatorsAreOneRowEachAndNumberedPerAssembly) {
    const qint64 board = inst->value("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.469535.001'");
    ASSERT_GT(board, 0);
    // Limited to one assembly because numbering starts again in each; over the whole table R1
    // could rightly occur more than once.
    dao::Recordset rs = inst->d->OpenRecordset("SELECT RefDes, PartID FROM SpcR WHERE AssmID = ?", {board},
                                               dao::dbOpenSnapshot);
    QSet<QString> seen;
    std::map<QString, QList<int>> byPrefix;
    // Capital Latin letters, then digits, and nothing else: "DD12" splits into "DD" and 12, while
    // a range such as "R1-R4" or a list such as "R1, R2" in one row does not match and stops the
    // test.
    static const QRegularExpression re(QStringLiteral("^([A-Z]+)(\\d+)$"));
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString ref = rs.Fields("RefDes").toString();
        auto m = re.match(ref);
        ASSERT_TRUE(m.hasMatch()) << ref.toStdString();
        EXPECT_FALSE(seen.contains(ref)) << ref.toStdString();
        seen.insert(ref);
        byPrefix[m.captured(1)] << m.captured(2).toInt();
    }
    // Also protects the loop below, which would check nothing if the board had no resistors.
    for (const char* p : {"R", "C", "DD", "VD", "VT"}) EXPECT_TRUE(byPrefix.count(p)) << p;
    // R1 .. Rn without gaps.
    QList<int> r = byPrefix["R"];
    // The numbers were converted to int when collected, so 10 sorts after 9; as text "R10" would
    // come before "R2".
    std::sort(r.begin(), r.end());
    // Given that no designator repeats, position i must hold i + 1. Numbers 1, 2, 4 fail at i = 2,
    // where 3 is expected.
    for (int i = 0; i < r.size(); ++i) EXPECT_EQ(r[i], i + 1);
    // One resistor type sits on R1-R4: four rows with one replacement-table row.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = "
                          "(SELECT PartID FROM SpcR WHERE AssmID = ? AND RefDes = 'R1')", {board, board}), 4);
}

TEST_F(DemoTest, SignaturesFollowTheRulesAndAreJournalled) {
    // Every level occurs, signers are filled up to the level, and a signed assembly's sub-assemblies
    // stand at least at its level.
    for (int level = 1; level <= 4; ++level)
        EXPECT_GT(inst->value("SELECT COUNT(*) FROM DSI WHERE Signature = ?", {level}), 0) << level;
    // The three checks build on each other: level 2 needs Razrab, level 3 also Prov, level 4 also
    // Utv, each with its date. A row at level 3 is thus caught by the first two and may have Utv
    // empty.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE Signature >= 2 AND (Razrab IS NULL OR DateR IS NULL)"), 0);
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE Signature >= 3 AND (Prov IS NULL OR DateP IS NULL)"), 0);
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE Signature >= 4 AND (Utv IS NULL OR DateU IS NULL)"), 0);
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE Signature < 2 AND Razrab IS NOT NULL"), 0);
    // Counts lines where a signed assembly stands above a lower sub-assembly: 3 over 2 is an
    // error, 3 over 3 is not, and an assembly below level 2 is not looked at. Parts and documents
    // are excluded by the class group.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM (SpecDSI AS Spc INNER JOIN DSI AS A ON A.ID = Spc.AssmID) "
                          "INNER JOIN DSI AS P ON P.ID = Spc.PartID WHERE A.Signature >= 2 AND P.Signature < A.Signature "
                          "AND P.ClassID IN (SELECT ID FROM ClassDSI WHERE clGroup = 'Сборка')"), 0);
    // Signers are demo logins; each signature put has its journal row.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE Razrab NOT IN ('ivanov', 'sidorova')"), 0);
    // COUNT of a column skips NULL, so the sum is the number of signatures present: an item signed
    // up to level 4 adds 3, one at level 3 adds 2. The journal must have exactly as many rows.
    const qint64 put = inst->value("SELECT COUNT(Razrab) + COUNT(Prov) + COUNT(Utv) FROM DSI");
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM LogSign"), put);
    // Nothing in this join tells which signature a journal row stands for; it matches on item,
    // person and date. Demo data where the approver also signed the same item in another place on
    // the same day would match twice and break the equality.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM LogSign INNER JOIN DSI ON DSI.PartNumb = LogSign.PartNumb "
                          "WHERE LogSign.New = DSI.Utv AND LogSign.Date = DSI.DateU"),
              inst->value("SELECT COUNT(Utv) FROM DSI"));
    // Sub-assembly flags agree with the lists.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM DSI WHERE SubAssm <> 0"),
              inst->value("SELECT COUNT(*) FROM DSI WHERE EXISTS (SELECT 1 FROM (SpecDSI AS Spc INNER JOIN DSI AS P ON "
                          "P.ID = Spc.PartID) INNER JOIN ClassDSI AS C ON C.ID = P.ClassID WHERE Spc.AssmID = DSI.ID "
                          "AND C.clGroup = 'Сборка')"));
}

TEST_F(DemoTest, JournalsAndMessagesLieInThePast) {
    // Dates are compared as day numbers counted from 30 December 1899, the zero of OLE automation
    // dates; 1 January 2000 is 36526.
    const qint64 today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    for (const char* t : {"LogSpc", "LogSign", "LogItem", "LogD28", "LogMsg"}) {
        SCOPED_TRACE(t);
        // Needed before the limit on MAX(Date): for an empty journal value() returns -1, which
        // lies below today and would pass.
        EXPECT_GT(inst->value(QStringLiteral("SELECT COUNT(*) FROM ") + t), 0);
        // A row dated after today would refuse every journalled change.
        EXPECT_LE(inst->value(QStringLiteral("SELECT MAX(Date) FROM ") + t), today);
        EXPECT_GT(inst->value(QStringLiteral("SELECT MIN(Date) FROM ") + t), today - 400);
    }
    // '*' is the wildcard of the DAO dialect, so the second condition finds assembly numbers with
    // a hyphen, that is, executions. Change journal rows are expected under base numbers only.
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM LogSpc WHERE NomerIzv <> '<>' OR AssmPN LIKE '*-*'"), 0);
    EXPECT_EQ(inst->value("SELECT COUNT(*) FROM LogSpc AS L WHERE NOT EXISTS (SELECT 1 FROM LogAction AS A "
                          "WHERE A.ID = L.ActionID)"), 0);
    // Unread messages wait for their recipients.
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM LogMsg WHERE DatePV = 0"), 0);
    EXPECT_GT(inst->value("SELECT COUNT(*) FROM LogMsg WHERE Otvet IS NOT NULL AND DateO > 0"), 0);
}

// Raw check over the whole file: no text is longer than its column's declared size.
TEST_F(DemoTest, TextsFitTheirDeclaredSizes) {
    SKIP_ON_SERVER("reads the demo file raw; its server copy has the sizes as CHECKs, which the copy passed");
    // The handle belongs to the database object, so the test finalizes its own statements but does
    // not close the handle.
    sqlite3* h = inst->d->handle();
    ASSERT_NE(h, nullptr);
    for (const QString& table : inst->d->TableNames()) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, ("PRAGMA table_info(\"" + table + "\")").toUtf8().constData(), -1, &st, nullptr),
                  SQLITE_OK);
        // In the result of table_info, column 1 is the name and column 2 the type as declared.
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString col = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            // SQLite keeps the declared length but does not enforce it, which is why it is checked
            // here. Columns of other types, and TEXT without a number, are passed over.
            static const QRegularExpression sized(QStringLiteral("^TEXT\\((\\d+)\\)$"));
            auto m = sized.match(type);
            if (!m.hasMatch()) continue;
            sqlite3_stmt* q = nullptr;
            // length() counts characters of a text, not bytes, so a Cyrillic letter counts as one
            // although it takes two bytes in UTF-8. An empty table or column gives NULL, which
            // reads as 0 and fits any size.
            const QByteArray sql = QStringLiteral("SELECT MAX(length(\"%1\")) FROM \"%2\"").arg(col, table).toUtf8();
            ASSERT_EQ(sqlite3_prepare_v2(h, sql.constData(), -1, &q, nullptr), SQLITE_OK);
            const qint64 longest = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
            sqlite3_finalize(q);
            EXPECT_LE(longest, m.captured(1).toInt()) << (table + "." + col).toStdString();
        }
        sqlite3_finalize(st);
    }
}

TEST_F(DemoTest, DemoUsersLogInWithTheirRoles) {
    // Comes from the settings of the installation opened last, so it is the right key only while
    // the suite's own database is the current one.
    const QString key = dao::Settings::Value(QStringLiteral("RoleKey"));
    ASSERT_FALSE(key.isEmpty());
    for (const auto& u : kUsers) {
        const QString name = QString::fromUtf8(u[0]);
        SCOPED_TRACE(u[0]);
        // Own account: the demo password is the login name.
        EXPECT_EQ(errorOf([&] { dao::DBEngine::CreateWorkspace("W", name, name); }), 0);
        // Shows that the password is really compared; the accepted login above would prove little
        // without a refused one.
        EXPECT_EQ(errorOf([&] { dao::DBEngine::CreateWorkspace("W", name, name + "x"); }), dao::errInvalidAccount);
        // Role account: its first role group gives the rights, and it opens the database.
        auto ws = dao::DBEngine::CreateWorkspace("W", "_" + name, dao::DeriveRolePassword(key, name));
        // The order matters: the role group must be first in the list, and "Users" may stand
        // anywhere in it.
        const QStringList groups = ws->GroupsOfUser("_" + name);
        ASSERT_FALSE(groups.isEmpty());
        EXPECT_EQ(groups.first(), QString::fromUtf8(u[1]));
        EXPECT_TRUE(groups.contains("Users"));
        // The person's own account has no role group; the rights hang on the "_" account alone.
        EXPECT_EQ(ws->GroupsOfUser(name), QStringList{"Users"});
        // Opens the local file even when the suite reads a server copy, since the copy has no
        // server roles for the workgroup's accounts.
        auto db = ws->OpenDatabase(inst->db, false, false,
                                   ";pwd=" + dao::Settings::Value(QStringLiteral("DatabasePassword")));
        EXPECT_GT(db->OpenRecordset("SELECT COUNT(*) FROM DSI").Fields(0).toLongLong(), 0);
    }
}

// A second run refuses the existing files and changes nothing; a larger scale multiplies the data and
// OSL_DEMO_PASSWORD sets the demo logins' password.
TEST_F(DemoTest, RefusesExistingFilesAndScales) {
    // The whole file is kept in memory, so the comparison after the refused run notices a change
    // of any byte and not just of the row counts.
    const QByteArray before = [] {
        QFile f(inst->db);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ToolRun again = runTool(dir->path(), {"demo", inst->db}, {"OSL_ADMIN_PASSWORD=" + kAdminPwd});
    EXPECT_EQ(again.rc, 1);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    QFile f(inst->db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A scale of 0 must be refused before the tool creates anything; the next check makes sure no
    // file is left behind.
    EXPECT_EQ(runTool(dir->path(), {"demo", dir->filePath("Bad.mdb"), "--scale", "0"},
                      {"OSL_ADMIN_PASSWORD=" + kAdminPwd}).rc, 1);
    EXPECT_FALSE(QFile::exists(dir->filePath("Bad.mdb")));

    const QString big = dir->filePath(QStringLiteral("Scale3.mdb"));
    ToolRun r = runTool(dir->path(), {"demo", big, "--scale", "3"},
                    {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "OSL_DEMO_PASSWORD=shared-demo-pw"});
    // Stops before the larger database is opened, so after a failed run the process-wide settings
    // still belong to the suite's installation.
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const qint64 smallLines = inst->value("SELECT COUNT(*) FROM SpcR") + inst->value("SELECT COUNT(*) FROM SpecDSI");
    const qint64 smallItems = inst->value("SELECT COUNT(*) FROM DSI");
    {
        // Has no serverCopy and so reads the new local file, also on a test server. The block
        // closes its connection before the suite's database is opened again.
        Installation b;
        b.open(big);
        const qint64 lines = b.value("SELECT COUNT(*) FROM SpcR") + b.value("SELECT COUNT(*) FROM SpecDSI");
        // Scale 3 means two more portions of data, each of which must bring over 8000 lines: from
        // 9000 lines at scale 1 the count has to pass 25000. The item check works the same way
        // with 700.
        EXPECT_GT(lines, smallLines + 2 * 8000);
        EXPECT_GT(b.value("SELECT COUNT(*) FROM DSI"), smallItems + 2 * 700);
        // Base products only, as the pattern excludes the hyphenated executions: one for each step
        // of the scale.
        EXPECT_EQ(b.value("SELECT COUNT(*) FROM DSI INNER JOIN FirstUseDSI ON FirstUseDSI.PartNumbD = DSI.PartNumb "
                          "WHERE PartNumbF = '-' AND PartNumb NOT LIKE '*-*'"), 3);
        // These logins go to the new installation's system database, which b.open() made current.
        // The shared password replaces the login name as password, so the name itself must now be
        // refused.
        EXPECT_EQ(errorOf([] { dao::DBEngine::CreateWorkspace("W", "petrov", "shared-demo-pw"); }), 0);
        EXPECT_EQ(errorOf([] { dao::DBEngine::CreateWorkspace("W", "petrov", "petrov"); }), dao::errInvalidAccount);
    }
    inst->open(inst->db); // the suite's database and settings again
}

} // namespace
