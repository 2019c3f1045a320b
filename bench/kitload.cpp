// Loading a bill of material of 50,000 rows into the kit loading window, against reading the same
// sheet through the spreadsheet reader alone (opening the file and taking the texts of columns A to
// D of every row). Counters: reader_ms, window_ms (from the file's choice to the filled list and
// the report) and ratio = window_ms / reader_ms, the figure to keep at 2 or below; cpu_ratio, the
// same of process CPU time; reader_faults and window_faults count the fresh pages each side
// touched. Each repetition runs both sides back to back, in alternating order.
//
// Both sides run once untimed before the repetitions: the first reading in a process grows the heap
// to its peak and pays for every fresh page, which once doubled the reader's figure. Freed memory
// stays in the process (no trimming, no separate mappings), so that later repetitions touch no
// fresh page: a fresh page costs 15 µs on the virtual machines this runs on (some 60 times a
// normal machine's), and whether a side got fresh pages moved its time by up to half. Each side
// also settles its own freed small blocks before its clock stops (the allocator merges them at
// the next larger request, which otherwise fell into the other side's time).
//
// The sheet: every other row a manufacturer part number of the busiest manufacturer of the bench
// database (known rows of all three kinds), the others unknown; designator lists and ranges, the
// placeholder "-", part numbers stored as numbers, and a row without a part number every 50 rows.
// Argument 1 writes the sheet as .xls through an office suite, when one is installed.

#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "SpcBenchDb.h"
#include "FileUi.h"

#include "import/frmLoadKit.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <ctime>

#include <malloc.h>
#include <zip.h>
#include <sys/resource.h>

namespace {

constexpr int kRows = 50000;

spcbench::SpcBenchDb g_db;
QString g_mnfName;
QString g_xlsx, g_xls;

FileUi g_ui;

QString WriteSheet(const QStringList& known)
{
    xl::Application app;
    xl::Workbook& wb = app.addWorkbook();
    xl::Worksheet& ws = wb.worksheet(1);
    std::vector<std::vector<QVariant>> block;
    block.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        QVariant a;
        if (r % 50 == 49)
            a = QString();
        else if (r % 100 == 1)
            a = 10129400000000.0 + r;
        else if (r % 2 == 0 && !known.isEmpty())
            a = known[(r / 2) % known.size()];
        else
            a = QStringLiteral("NEW-%1").arg(r);
        QString d;
        switch (r % 4) {
        case 0: d = QStringLiteral("R%1, R%2, R%3").arg(3 * r).arg(3 * r + 1).arg(3 * r + 2); break;
        case 1: d = QStringLiteral("C%1-C%2").arg(4 * r).arg(4 * r + 3); break;
        case 2: d = QStringLiteral("-"); break;
        default: break;
        }
        block.push_back({a, QStringLiteral("%1").arg(r % 4 == 1 ? 4 : r % 4 == 0 ? 3 : 1),
                         QStringLiteral("примечание к строке %1").arg(r), d});
    }
    ws.setValues(1, 1, block);
    const QString path = g_db.tmp->filePath(QStringLiteral("bom50k.xlsx"));
    wb.saveAs(path);
    return path;
}

bool setUp()
{
    if (!spcbench::OpenSpcBenchDb(g_db))
        return false;
    if (!mAPI::LoadSystemIDs())
        return false;
    Ses().UserRights = -1;
    Ses().DecSep = ',';
    // The demo's manufacturers sell through real suppliers; the window matches the rows of the
    // system supplier, so every such row gets its system-supplier twin in this copy.
    for (const char* table : {"D28K", "D28R", "D28M"})
        spcbench::exec(Db().handle(),
                       "INSERT OR IGNORE INTO " + std::string(table) +
                           " (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, ExtIDlink) "
                           "SELECT PKIID, MnfID, PartMnf, " + std::to_string(Ses().SysSuppID) + ", '<>', StatID, Descript, "
                           "FileSpec, '<>' FROM " + table + " WHERE SuppID <> " + std::to_string(Ses().SysSuppID) +
                           " AND MnfID <> " + std::to_string(Ses().SysMnfID));
    // The manufacturer (not the system one, which the window does not offer) with the most rows of
    // the system supplier.
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT Mnf.MnfName, COUNT(*) AS N FROM Mnf INNER JOIN D28R ON Mnf.ID = D28R.MnfID "
                       "WHERE D28R.SuppID = ? AND Mnf.ID <> ? GROUP BY Mnf.MnfName ORDER BY 2 DESC"),
        {Ses().SysSuppID, Ses().SysMnfID});
    if (rs.Eof())
        return false;
    g_mnfName = rs.Fields(0).toString();
    QStringList known;
    for (const char* table : {"D28K", "D28R", "D28M"}) {
        dao::Recordset codes = Db().OpenRecordset(
            QStringLiteral("SELECT D28.PartMnf FROM %1 AS D28 INNER JOIN Mnf ON Mnf.ID = D28.MnfID "
                           "WHERE Mnf.MnfName = ? AND D28.SuppID = ?")
                .arg(QLatin1String(table)),
            {g_mnfName, Ses().SysSuppID});
        for (; !codes.Eof() && known.size() < 25000; codes.MoveNext())
            known << codes.Fields(0).toString();
    }
    std::fprintf(stderr, "manufacturer %s, %d known part numbers\n", g_mnfName.toUtf8().constData(), int(known.size()));
    g_xlsx = WriteSheet(known);

    QString soffice;
    for (const char* n : {"soffice", "libreoffice"})
        if (soffice.isEmpty())
            soffice = QStandardPaths::findExecutable(QString::fromLatin1(n));
    if (!soffice.isEmpty()) {
        QTemporaryDir profile;
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                          QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"),
                          g_db.tmp->path(), g_xlsx});
        if (p.waitForFinished(600000) && p.exitCode() == 0)
            g_xls = g_db.tmp->filePath(QStringLiteral("bom50k.xls"));
    }
    g_ui.echo = 2; // the first load's report, or what stopped it
    ui::setBackend(&g_ui);
    return true;
}

void tearDown()
{
    ui::setBackend(nullptr);
    Ctl().xlApp.reset();
}

// A request of a larger block: the allocator merges the small blocks freed so far.
void SettleFreed()
{
    void* p = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(p);
    std::free(p);
}

// What one side cost: wall and process CPU time (less moved by other work on the machine), and the
// fresh pages it touched. The side settles its own freed blocks before its clock stops.
struct Cost {
    double ms = 0, cpuMs = 0, faults = 0;
    Cost& operator+=(const Cost& o)
    {
        ms += o.ms;
        cpuMs += o.cpuMs;
        faults += o.faults;
        return *this;
    }
};

template <class Side> Cost Measure(Side side)
{
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt;
    };
    const long faults0 = faults();
    const double cpu0 = cpu();
    QElapsedTimer t;
    t.start();
    side();
    SettleFreed();
    Cost c;
    c.ms = double(t.nsecsElapsed()) / 1e6;
    c.cpuMs = cpu() - cpu0;
    c.faults = double(faults() - faults0);
    return c;
}

// What any reading of the sheet costs: the file opened and the displayed texts of A to D of every
// row, taken as the window takes them (the stored rows walked once).
void ReadAlone(const QString& path)
{
    xl::Application app;
    xl::Workbook& wb = app.openWorkbook(path);
    const xl::Worksheet& ws = wb.worksheet(1);
    qsizetype chars = 0;
    for (const auto& [row, cells] : ws.rowsData())
        for (const auto& [col, cell] : cells) {
            if (col > 4)
                break;
            chars += ws.text(cell).size();
        }
    benchmark::DoNotOptimize(chars);
}

// One repetition: a reading alone and a load into a new window, in alternating order.
void BM_KitLoad50k(benchmark::State& state)
{
    const QString path = state.range(0) == 0 ? g_xlsx : g_xls;
    if (path.isEmpty()) {
        state.SkipWithError("no office suite to write the .xls sheet");
        return;
    }
    int rows = 0;
    const auto load = [&] {
        auto* w = new frmLoadKit();
        w->cbMnf->setCurrentIndex(w->cbMnf->findText(g_mnfName));
        w->show();
        QApplication::processEvents();
        g_ui.file = path;
        const Cost c = Measure([&] {
            w->LoadBOM();
            QApplication::processEvents();
        });
        rows = w->LV.count();
        delete w;
        Ctl().xlApp.reset();
        SettleFreed();
        return c;
    };
    static QString warm;
    if (warm != path) {
        Measure([&] { ReadAlone(path); });
        load();
        warm = path;
    }
    static bool readerFirst = false;
    Cost reader, window;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        readerFirst = !readerFirst;
        if (!readerFirst)
            window += load();
        reader += Measure([&] { ReadAlone(path); });
        if (readerFirst)
            window += load();
        state.ResumeTiming();
        ++n;
    }
    state.counters["reader_ms"] = reader.ms / n;
    state.counters["window_ms"] = window.ms / n;
    state.counters["ratio"] = window.ms / reader.ms;
    state.counters["cpu_ratio"] = window.cpuMs / reader.cpuMs;
    state.counters["reader_faults"] = reader.faults / n;
    state.counters["window_faults"] = window.faults / n;
    state.counters["rows"] = rows;
}

double Least(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double Most(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Five repetitions: read the medians (minimum and maximum show the spread).
BENCHMARK(BM_KitLoad50k)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", Least)
    ->ComputeStatistics("max", Most);

// A small book of N merged areas over all of column A (A1:A1048576) and one cell in the last row,
// loaded into the window: the areas should cost what the rows read cost. Counters: window_ms and
// the process's peak memory (run this benchmark alone for the figure).
void BM_KitLoadMergedColumn(benchmark::State& state)
{
    const int areas = int(state.range(0));
    const QString path = g_db.tmp->filePath(QStringLiteral("merged%1.xlsx").arg(areas));
    if (!QFile::exists(path)) {
        const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string sheet = std::string("<worksheet xmlns=\"") + main +
                            "\"><sheetData><row r=\"1048576\"><c r=\"C1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData><mergeCells>";
        for (int i = 0; i < areas; ++i)
            sheet += "<mergeCell ref=\"A1:A1048576\"/>";
        sheet += "</mergeCells></worksheet>";
        const std::vector<std::pair<std::string, std::string>> parts = {
            {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                    "\"><sheets><sheet name=\"BOM\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
                 rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml", sheet},
        };
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (const auto& [name, text] : parts)
            zip_file_add(z, name.c_str(), zip_source_buffer(z, text.data(), text.size(), 0), 0);
        zip_close(z);
    }
    state.counters["file_KB"] = double(QFile(path).size()) / 1024;
    Cost window;
    int n = 0;
    for (auto _ : state) {
        auto* w = new frmLoadKit();
        w->cbMnf->setCurrentIndex(w->cbMnf->findText(g_mnfName));
        w->show();
        QApplication::processEvents();
        g_ui.file = path;
        window += Measure([&] {
            w->LoadBOM();
            QApplication::processEvents();
        });
        delete w;
        Ctl().xlApp.reset();
        ++n;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["window_ms"] = window.ms / n;
    state.counters["peak_rss_MB"] = double(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_KitLoadMergedColumn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    // OSL_BENCH_MALLOC_DEFAULTS=1 measures with the allocator's own settings (fresh pages and all).
    if (qEnvironmentVariableIntValue("OSL_BENCH_MALLOC_DEFAULTS") != 1) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the allocator takes
    }
    return spcbench::RunSpcBench(argc, argv, setUp, tearDown);
}
