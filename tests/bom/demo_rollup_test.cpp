// The roll-up of the demo product and its executions (every section, four levels of assemblies)
// against totals that one recursive SQL statement computes over the specification tables.

#include "RollupTotalsSql.h"
#include "common/DemoCopy.h"
#include "common/QueryPlan.h"
#include "common/ScriptedUi.h"
#include "common/ServerTestDb.h"
#include "common/TestDb.h"

#include "documents/mBOM.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMainUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <tuple>

namespace {

const QString kAdminPwd = QString::fromLatin1(kDemoAdminPassword);

// The demo database of the database tool, opened as the program opens it for an administrator.
class DemoRollupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        const QString path = dir.filePath(QStringLiteral("Demo.mdb"));
        const QString error = CopyDemoInstallation(path);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        Ses().DbPath = path;
        Ses().DbDir = dir.path() + QLatin1Char('/');
        dao::Settings::SetDatabasePath(path);
        dao::DBEngine::SetSystemDB(path.left(path.size() - 3) + QStringLiteral("mdw"));
        Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("T"), QStringLiteral("admin"), kAdminPwd);
        Ses().DB = Ses().WS->OpenDatabase(path, false, false,
                                  QStringLiteral(";pwd=") + dao::Settings::Value(QStringLiteral("DatabasePassword")));
        Ses().UserName = QStringLiteral("admin");
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        mAPI::InitSQL();
    }
    void TearDown() override { ResetProgramState(); }

    QTemporaryDir dir;
};

qint64 IdOf(const QString& pn)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"), {pn});
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

// (type, model, PartID) -> total.
using Totals = std::map<std::tuple<int, qint64, qint64>, double>;

Totals SqlTotals(const QVector<qint64>& models)
{
    const QString sql = RecursiveTotalsSql(models);
    Totals out;
    dao::Recordset rs = Db().OpenRecordset(sql, {}, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext())
        out[{rs.Fields(0).toInt(), rs.Fields(1).toLongLong(), rs.Fields(2).toLongLong()}] = rs.Fields(3).toDouble();
    return out;
}

QString Shown(int type, double q)
{
    if (type == 5 || type == 7)
        return QString::number(mMain::Round2(q), 'f', 2);
    return QString::number(q, 'g', 15);
}

TEST_F(DemoRollupTest, ProductAndExecutionsMatchARecursiveSqlTotalToTheLastDigitShown)
{
    const QString base = QStringLiteral("АБВГ.301412.001");
    QVector<qint64> models{IdOf(base), IdOf(base + QStringLiteral("-01")), IdOf(base + QStringLiteral("-02"))};
    ASSERT_FALSE(models.contains(0));
    const Totals sql = SqlTotals(models);

    QVector<qint64> cols(8, 0);
    cols += models;
    QVector<bool> flags(8, true);
    mBOM::BomMatrix m;
    int rows = 0;
    bool kit = false;
    ScriptedUi user;
    mBOM::FillBomMatrix(cols, flags, m, rows, {0}, kit, 0);

    Totals rolled;
    std::map<int, int> perType;
    for (int r = 1; r <= rows; ++r) {
        const int type = m(r, 1).toInt() == 1 ? 2 : m(r, 1).toInt(); // kits are own items of type 2
        ++perType[type];
        for (int c = 0; c < models.size(); ++c)
            if (!m(r, 8 + c).isEmpty())
                rolled[{type, models[c], m(r, 0).toLongLong()}] = 0;
    }
    for (int t : {2, 3, 4, 5, 7})
        EXPECT_GT(perType[t], 0) << "the demo product has no rows of type " << t;
    EXPECT_EQ(rolled.size(), sql.size());
    for (int r = 1; r <= rows; ++r) {
        const int type = m(r, 1).toInt() == 1 ? 2 : m(r, 1).toInt();
        for (int c = 0; c < models.size(); ++c) {
            const auto it = sql.find({type, models[c], m(r, 0).toLongLong()});
            const QString expected = it == sql.end() ? QString() : Shown(type, it->second);
            EXPECT_EQ(m(r, 8 + c).toStdString(), expected.toStdString())
                << "type " << type << ", " << m(r, 4).toStdString() << ", model " << c;
        }
    }
}

// The server's shape of the reference statement gives the file's totals, on a copy of the demo.
TEST_F(DemoRollupTest, TheServersRecursiveStatementGivesTheSameTotals)
{
    ServerTestDb server(Ses().DbPath, false);
    if (!server.active())
        GTEST_SKIP() << "no server (OSL_TEST_SERVER)";
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("OSL_ADMIN_PASSWORD"), kAdminPwd);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(qEnvironmentVariable("OSL_TEST_BINARY_DIR")).filePath(QStringLiteral("../tools/osldb")),
            {QStringLiteral("copy"), Ses().DbPath, server.conninfo()});
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

    const QString base = QStringLiteral("АБВГ.301412.001");
    const QVector<qint64> models{IdOf(base), IdOf(base + QStringLiteral("-01")), IdOf(base + QStringLiteral("-02"))};
    const Totals file = SqlTotals(models);
    ASSERT_FALSE(file.empty());
    Totals onServer;
    {
        auto link = dao::pg::Connect(server.conninfo());
        const dao::pg::Result r = link->run(RecursiveTotalsServerSql(models).toUtf8(), {});
        for (int row = 0; row < r.rows(); ++row)
            onServer[{r.value(row, 0, 0).toInt(), r.value(row, 1, 0).toLongLong(), r.value(row, 2, 0).toLongLong()}] =
                r.value(row, 3, 0).toDouble();
        dao::pg::Release(std::move(link));
    }
    ASSERT_EQ(onServer.size(), file.size());
    for (const auto& [key, total] : file) {
        const auto it = onServer.find(key);
        ASSERT_NE(it, onServer.end()) << "type " << std::get<0>(key) << ", part " << std::get<2>(key);
        EXPECT_EQ(Shown(std::get<0>(key), it->second), Shown(std::get<0>(key), total))
            << "type " << std::get<0>(key) << ", part " << std::get<2>(key);
    }
}

// The reference statement is planned from the product's tree on the file: a plan that starts from a
// class table's index on its group reads every item of the group and grows with the catalogue.
TEST_F(DemoRollupTest, TheRecursiveStatementIsPlannedFromTheProductsTree)
{
    sqlite3* h = Db().handle();
    if (!h)
        GTEST_SKIP() << "a server keeps its own plans";
    const QString base = QStringLiteral("АБВГ.301412.001");
    const std::vector<PlanStep> plan = PlanOnFile(h, RecursiveTotalsSql({IdOf(base)}));
    ASSERT_FALSE(plan.empty());
    for (const PlanStep& step : plan)
        EXPECT_FALSE(step.text.contains(QStringLiteral("_clGroup"))) << step.text.toStdString() << "\n"
                                                                      << PlanText(plan).toStdString();
}

// The roll-up's own statements are planned from the product's keys on the file: none starts from a
// class table's index on its group (every item of the group) or reads a table of items, lines or
// components whole, so the roll-up costs what the product holds, not what the catalogue holds.
TEST_F(DemoRollupTest, TheRollUpsStatementsArePlannedFromTheProductsKeys)
{
    sqlite3* h = Db().handle();
    ASSERT_TRUE(h);
    const QString base = QStringLiteral("АБВГ.301412.001");
    QVector<qint64> cols(8, 0);
    cols += QVector<qint64>{IdOf(base), IdOf(base + QStringLiteral("-01")), IdOf(base + QStringLiteral("-02"))};
    ASSERT_EQ(cols.indexOf(0, 8), -1);
    ScriptedUi user;
    auto rollUp = [&] {
        mBOM::BomMatrix m;
        int rows = 0;
        bool kit = false;
        mBOM::FillBomMatrix(cols, QVector<bool>(8, true), m, rows, {0}, kit, 0);
    };
    rollUp(); // the first reads the tables' definitions
    const QStringList sqls = StepsOnFile(h, rollUp);
    ASSERT_FALSE(sqls.isEmpty());
    static const QRegularExpression wholeTable(
        QStringLiteral(R"(^SCAN (DSI|SpecDSI|SpcK|SpcR|SpcM|SpcC|D28K|D28R|D28M|PKIK|PKIR|Material)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : sqls) {
        const std::vector<PlanStep> plan = PlanOnFile(h, sql);
        for (const PlanStep& step : plan)
            EXPECT_FALSE(step.text.contains(QStringLiteral("_clGroup")) ||
                         wholeTable.match(step.verb + u' ' + step.table).hasMatch())
                << step.text.toStdString() << "\n" << sql.toStdString() << "\n" << PlanText(plan).toStdString();
    }
}

} // namespace
