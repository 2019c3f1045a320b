// The files the demo puts beside its database: the made-up administrator password, for the user who
// started it without a terminal (readable by its owner only; none when the password was given), and
// a sample bill of material whose every row the kit loader finds.

#include "platform/dao/Installation.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// rc stays -1 unless the tool exits normally, so a crash can't be mistaken for exit code 0.
struct DemoRun {
    int rc = -1;
    QString out;
};

// Runs the osldb tool's demo command as a child process and blocks until it ends or five minutes
// pass. Entries in env have the form NAME=value, and out receives standard output only.
DemoRun runDemoWithoutTerminal(const QString& dir, const QString& db, const QStringList& env)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Variables inherited from the developer's shell are dropped before the test's own are added.
    // An inherited OSL_ADMIN_PASSWORD would otherwise count as a given password, and no password
    // file would be expected.
    for (const char* v : {"OSL_ADMIN_PASSWORD", "OSL_DEMO_PASSWORD", "OSL_SETTINGS", "OSL_ROLEKEY", "OSL_DATABASEPASSWORD"})
        e.remove(QString::fromLatin1(v));
    // The split is at the first equals sign: OSL_ADMIN_PASSWORD=given-pw gives the name and
    // given-pw, and a value may itself contain further equals signs.
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(dir);
    p.start(QDir(qEnvironmentVariable("OSL_TEST_BINARY_DIR")).filePath(QStringLiteral("../tools/osldb")),
            {QStringLiteral("demo"), db});
    p.closeWriteChannel(); // standard input is no terminal
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(DemoPasswordFile, MadeUpPasswordIsKeptForItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.mdb"));
    const DemoRun r = runDemoWithoutTerminal(dir.path(), db, {});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    // The capture takes the run of non-blank characters after the label, which is compared below
    // with the file's content.
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("password \\(shown only now\\): (\\S+)")).match(r.out);
    ASSERT_TRUE(shown.hasMatch()) << r.out.toStdString();

    const QString kept = dao::DemoAdminPasswordPath(db);
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(db).absolutePath());
    EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(kept))) << r.out.toStdString();
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Trimming lets the file end with a line break without failing the comparison.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), shown.captured(1));
    // Only group and other bits are masked in, so the owner's own permissions don't affect the
    // result.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(f.permissions() & others, QFileDevice::Permissions());

    const QString given = dir.filePath(QStringLiteral("given.mdb"));
    ASSERT_EQ(runDemoWithoutTerminal(dir.path(), given, {QStringLiteral("OSL_ADMIN_PASSWORD=given-pw")}).rc, 0);
    EXPECT_FALSE(QFileInfo::exists(dao::DemoAdminPasswordPath(given)));
}

// The loader takes, for the chosen manufacturer, the rows whose supplier is "<>" by their code.
TEST(DemoSampleBom, EveryRowIsFoundAsTheKitLoaderLooksItUp)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.mdb"));
    // The password is given here because the test logs in with it below.
    const DemoRun r = runDemoWithoutTerminal(dir.path(), db, {QStringLiteral("OSL_ADMIN_PASSWORD=bom-pw")});
    ASSERT_EQ(r.rc, 0) << r.out.toStdString();
    const QString bom = dir.filePath(QStringLiteral("demo.sample-bom.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(bom)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QDir::toNativeSeparators(bom)));

    dao::Settings::SetDatabasePath(db);
    dao::DBEngine::SetSystemDB(dir.filePath(QStringLiteral("demo.mdw")));
    auto ws = dao::DBEngine::CreateWorkspace(QStringLiteral("T"), QStringLiteral("admin"), QStringLiteral("bom-pw"));
    auto d = ws->OpenDatabase(db, false, false,
                              QStringLiteral(";pwd=") + dao::Settings::Value(QStringLiteral("DatabasePassword")));
    xl::Application app;
    xl::Worksheet& sheet = app.openWorkbook(bom).worksheet(1);
    // Without a minimum row count, an empty sheet would skip the loop and pass.
    ASSERT_GE(sheet.lastRow(), 4);
    // Reading starts at row 1, so the sheet must have no heading row.
    for (int row = 1; row <= sheet.lastRow(); ++row) {
        const QString code = sheet.text(row, 1);
        // The placeholders are bound in order: manufacturer name, then the code from column 1.
        // Inner joins mean a part lacking its manufacturer or supplier record is not found.
        dao::Recordset rs = d->OpenRecordset(
            QStringLiteral("SELECT D28R.ID FROM (D28R INNER JOIN Mnf ON Mnf.ID = D28R.MnfID) INNER JOIN Suppliers "
                           "ON Suppliers.ID = D28R.SuppID WHERE Mnf.MnfName = ? AND Suppliers.SuppName = '<>' "
                           "AND D28R.PartMnf = ?"),
            {QStringLiteral("АО «Эркон»"), code}, dao::dbOpenSnapshot);
        EXPECT_FALSE(rs.Eof()) << code.toStdString();
        // Column 4 lists designators separated by spaces and column 2 holds their count as text:
        // "R1 R2 R3" requires "3". Doubled spaces add nothing to the count.
        const int designators = sheet.text(row, 4).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        EXPECT_EQ(sheet.text(row, 2), QString::number(designators)) << code.toStdString();
    }
    // The recordsets are local to the loop body, so they are gone before the database closes, and
    // the workspace closes last.
    d->Close();
    ws->Close();
}

} // namespace
