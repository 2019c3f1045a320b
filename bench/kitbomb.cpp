// The kit loading window on a hostile bill of material: a 4 KB .xlsx holding one 32,767-character
// cell of "R1-R9999 " ranges, some 36 million designators if expanded (refused at the row), and, for
// comparison, the largest list a kit takes: ranges of 32,767 designators in all (loaded). Each load
// runs in a child process, so that its time and peak memory are its own: peak_rss_MB is the child's
// maximum resident set (the parent's small footprint, base_rss_MB, included), time the child's
// whole run from the file's choice to the report. And a 1.7 KB .xlsx whose column A is one merged
// area, A1:A1048576, under a part number in A1 (and a text in column E of the last row): the part stands
// in the rows that carry data of their own (one), not in a million. Each is to stay within 300 MB
// and 5 s.
#include "ProgramStart.h"
#include "QtBench.h"
#include "ServerBench.h"
#include "FileUi.h"
#include "../tests/office/XlsxFixture.h"

#include "import/frmLoadKit.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> g_tmp;
std::shared_ptr<dao::Database> g_db;
QString g_mnf;
QString g_bomb, g_largest, g_merged;

FileUi g_ui;

QString writeSheet(const QString& name, const std::vector<QStringList>& rows)
{
    xl::Application app;
    xl::Workbook& wb = app.addWorkbook();
    xl::Worksheet& ws = wb.worksheet(1);
    ws.range(1, 1, int(rows.size()), 4).setNumberFormat(QStringLiteral("@"));
    ws.setTexts(1, 1, rows);
    const QString path = g_tmp->filePath(name);
    wb.saveAs(path);
    return path;
}

// One sheet whose column A is one merged area over every row, a part number in A1.
QString writeMergedColumn(const QString& name)
{
    const QString path = g_tmp->filePath(name);
    xlsxfix::writeRawBook(path,
                          "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>NEW-1</t></is></c><c r=\"B1\"><v>1</v></c></row>"
                          "<row r=\"1048576\"><c r=\"E1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                          "<mergeCells count=\"1\"><mergeCell ref=\"A1:A1048576\"/></mergeCells>");
    return path;
}

bool setUp()
{
    g_tmp = std::make_unique<QTemporaryDir>();
    const QString path = g_tmp->filePath(QStringLiteral("kit.mdb"));
    if (!benchsrv::runTool({QStringLiteral("demo"), path, QStringLiteral("--scale"), QStringLiteral("1")}))
        return false;
    dao::Settings::SetDatabasePath(path);
    g_db = dao::detail::OpenDatabaseFile(path, false, false, dao::Settings::Value(QStringLiteral("DatabasePassword")));
    Ses().DB = g_db;
    mAPI::InitSQL();
    if (!mAPI::LoadSystemIDs())
        return false;
    Ses().UserRights = -1;
    Ses().DecSep = ',';
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT MnfName FROM Mnf WHERE ID <> ? ORDER BY MnfName"),
                                           {Ses().SysMnfID});
    if (rs.Eof())
        return false;
    g_mnf = rs.Fields(0).toString();

    QString bomb;
    while (bomb.size() + 9 <= 32767)
        bomb += QStringLiteral("R1-R9999 ");
    g_bomb = writeSheet(QStringLiteral("bomb.xlsx"), {{QStringLiteral("NEW-1"), QStringLiteral("1"), QString(), bomb}});
    g_largest = writeSheet(QStringLiteral("largest.xlsx"),
                           {{QStringLiteral("NEW-1"), QStringLiteral("9999"), QString(), QStringLiteral("R1-R9999")},
                            {QStringLiteral("NEW-2"), QStringLiteral("9999"), QString(), QStringLiteral("C1...C9999")},
                            {QStringLiteral("NEW-3"), QStringLiteral("9999"), QString(), QStringLiteral("L1-L9999")},
                            {QStringLiteral("NEW-4"), QStringLiteral("2770"), QString(), QStringLiteral("VD1…VD2770")}});
    g_merged = writeMergedColumn(QStringLiteral("merged.xlsx"));
    ui::setBackend(&g_ui);
    return true;
}

long rssKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One load in a child: the window made, the manufacturer chosen, the file loaded; the child exits
// with 0 when the load ended as expected (refused, or every row in the list).
void BM_KitLoadHostile(benchmark::State& state)
{
    const int kind = int(state.range(0)); // 0 the bomb, 1 the largest list, 2 the merged column
    const bool bomb = kind == 0;
    g_ui.file = kind == 0 ? g_bomb : kind == 1 ? g_largest : g_merged;
    double peak = 0;
    bool asExpected = true;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            bool ok = false;
            {
                frmLoadKit w;
                w.cbMnf->setCurrentIndex(w.cbMnf->findText(g_mnf));
                const bool loaded = w.LoadBOM();
                ok = bomb        ? !loaded && g_ui.lastBox.contains(QStringLiteral("Строка 1 листа"))
                     : kind == 1 ? loaded && w.LV.count() == 4
                                 : loaded && w.LV.count() == 1;
            }
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        peak = std::max(peak, double(use.ru_maxrss) / 1024.0);
        asExpected = asExpected && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!asExpected)
        state.SkipWithError(kind == 0   ? "the bomb was not refused at its row"
                            : kind == 1 ? "the largest list did not load whole"
                                        : "the merged column did not load as its one row");
    state.counters["peak_rss_MB"] = peak;
    state.counters["base_rss_MB"] = double(rssKB()) / 1024.0;
    state.counters["file_KB"] = double(QFile(g_ui.file).size()) / 1024.0;
}
BENCHMARK(BM_KitLoadHostile)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    if (!setUp()) {
        std::fprintf(stderr, "no benchmark database (build the osldb tool)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ui::setBackend(nullptr);
    Ctl().xlApp.reset();
    Ses().DB.reset();
    g_db.reset();
    return 0;
}
