// Opening files made to cost: a .docx whose main part is 120 MB (and 30 MB; 17 MB, just under the
// element limit) of empty paragraphs, and .xlsx sheets of cells without a value (1,048,576 rows of
// one styled empty cell; 10^6 styled empty cells); a 1 MB legacy book whose sector chain comes back
// on itself, an 8 KB one whose sheet claims 65,536 rows of 256 columns, one of a million cells
// (6 MB), and an .xlsx of exactly
// the 1,000,000 shared strings the reader allows. Small books made to cost by their structure: a
// legacy book whose allocation table lists one sector again and again, a million sheets over one
// tiny sheet, 20,000 over one substream of 200,000 records; an .xlsx row of 18 million attributes,
// and a number format of 30,000 characters over 2,000 cells shown. Each must stay within 300 MB
// and 5 s, refused or read. Each open runs in a child process, so that its
// peak memory is its own (peak_rss_MB, the child's maximum resident set); the time is the child's
// whole run. A refusal counts as done (refused=1).
// And a typed specification's table walked as its upload walks it (each row selected, three of its
// 16 cells read), at 10,000 and 40,000 empty rows: the time should grow with the rows, not faster.
#include "platform/office/Docx.h"
#include "platform/office/Xl.h"
#include "../tests/office/XlsFixture.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

QTemporaryDir g_dir;

QString writeZip(const QString& name, const std::vector<std::pair<std::string, std::string>>& parts)
{
    const QString path = g_dir.filePath(name);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [n, text] : parts) zip_file_add(z, n.c_str(), zip_source_buffer(z, text.data(), text.size(), 0), 0);
    zip_close(z);
    return path;
}

QString paragraphDocument(size_t megabytes)
{
    const QString name = QStringLiteral("p%1.docx").arg(megabytes);
    if (QFile::exists(g_dir.filePath(name))) return g_dir.filePath(name);
    std::string xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    const size_t n = (megabytes << 20) / 6;
    xml.reserve(xml.size() + n * 6 + 32);
    for (size_t i = 0; i < n; ++i) xml += "<w:p/>";
    xml += "</w:body></w:document>";
    return writeZip(name, {{"word/document.xml", xml}});
}

// A book of one sheet, its rows written by data; styles is the styles part's inside (two cell
// formats when empty).
QString sheetBook(const QString& name, const std::function<void(std::string&)>& data, const std::string& styles = {})
{
    if (QFile::exists(g_dir.filePath(name))) return g_dir.filePath(name);
    const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string sheet = std::string("<worksheet xmlns=\"") + main + "\"><sheetData>";
    data(sheet);
    sheet += "</sheetData></worksheet>";
    return writeZip(name, {
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"") + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
        {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + main + "\">" +
                              (styles.empty() ? "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"2\"/></cellXfs>" : styles) +
                              "</styleSheet>"},
        {"xl/worksheets/sheet1.xml", sheet},
    });
}

QString styledEmptyRows()
{
    return sheetBook(QStringLiteral("styled.xlsx"), [](std::string& s) {
        for (int r = 1; r <= 1048576; ++r) {
            const std::string n = std::to_string(r);
            s += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"1\"/></row>";
        }
    });
}

QString emptyCells()
{
    return sheetBook(QStringLiteral("empty.xlsx"), [](std::string& s) {
        for (int r = 1; r <= 1000; ++r) {
            s += "<row r=\"" + std::to_string(r) + "\">";
            for (int c = 0; c < 1000; ++c) s += "<c s=\"1\"/>";
            s += "</row>";
        }
    });
}

// Runs open in a child process; the child's time and peak memory.
void inChild(benchmark::State& state, const std::function<void()>& open)
{
    double peak = 0;
    bool refused = false;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                open();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        peak = std::max(peak, double(use.ru_maxrss) / 1024.0);
        refused = WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_OpenParagraphDocument(benchmark::State& state)
{
    const QString path = paragraphDocument(size_t(state.range(0)));
    inChild(state, [&] { docx::Document::open(path, true); });
}
BENCHMARK(BM_OpenParagraphDocument)->Arg(17)->Arg(30)->Arg(120)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void readSheet(benchmark::State& state, const QString& path)
{
    inChild(state, [&] {
        xl::Application app;
        benchmark::DoNotOptimize(app.openWorkbook(path).worksheet(1).lastRow());
    });
}

void BM_ReadStyledEmptyRows(benchmark::State& state) { readSheet(state, styledEmptyRows()); }
BENCHMARK(BM_ReadStyledEmptyRows)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadEmptyCells(benchmark::State& state) { readSheet(state, emptyCells()); }
BENCHMARK(BM_ReadEmptyCells)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = g_dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

void BM_ReadLoopingXls(benchmark::State& state)
{
    QByteArray cells;
    for (int i = 0; cells.size() < (1 << 20) - 4096; ++i) cells += xlsfix::number(i % 65536, i / 65536, 0, i);
    const QByteArray file = xlsfix::compoundFile(xlsfix::workbook({}, {0}, {}, {{QStringLiteral("Лист1"), cells}}), true);
    state.counters["file_KB"] = double(file.size()) / 1024;
    readSheet(state, writeFile(QStringLiteral("loop.xls"), file));
}
BENCHMARK(BM_ReadLoopingXls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadXlsClaimingEveryCell(benchmark::State& state)
{
    using namespace xlsfix;
    const QByteArray file = compoundFile(workbook({}, {0}, {}, {{QStringLiteral("Лист1"),
                                                                dimension(65536, 256) + number(0, 0, 0, 1) + number(65535, 255, 0, 2)}}));
    state.counters["file_KB"] = double(file.size()) / 1024;
    readSheet(state, writeFile(QStringLiteral("extent.xls"), file));
}
BENCHMARK(BM_ReadXlsClaimingEveryCell)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A legacy book of 1,024,000 number cells (4,000 rows of 256, six bytes a cell): what a book of
// cells costs, read record by record.
void BM_ReadXlsOfAMillionCells(benchmark::State& state)
{
    QByteArray cells;
    for (int r = 0; r < 4000; ++r) {
        QByteArray d = xlsfix::cellHead(r, 0, 0).left(4);
        for (int c = 0; c < 256; ++c) {
            xlsfix::put16(d, 0);
            xlsfix::put32(d, uint32_t((r * 256 + c) << 2 | 2));
        }
        xlsfix::put16(d, 255);
        cells += xlsfix::record(0x00BD, d);
    }
    const QByteArray file = xlsfix::compoundFile(xlsfix::workbook({}, {0}, {}, {{QStringLiteral("Лист1"), cells}}));
    state.counters["file_KB"] = double(file.size()) / 1024;
    readSheet(state, writeFile(QStringLiteral("cells.xls"), file));
}
BENCHMARK(BM_ReadXlsOfAMillionCells)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadMillionSharedStrings(benchmark::State& state)
{
    const QString name = QStringLiteral("strings.xlsx");
    QString path = g_dir.filePath(name);
    if (!QFile::exists(path)) {
        const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string sst = std::string("<sst xmlns=\"") + main + "\">";
        for (int i = 0; i < 1000000; ++i) sst += "<si><t>" + std::to_string(i) + "</t></si>";
        sst += "</sst>";
        path = writeZip(name, {
            {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                    "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"") + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                         "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
            {"xl/sharedStrings.xml", sst},
            {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + main +
                                             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>999999</v></c></row></sheetData></worksheet>"},
        });
    }
    readSheet(state, path);
}
BENCHMARK(BM_ReadMillionSharedStrings)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Parts at their limits: shared strings of four elements a string, 4,000,000 elements (arg 0);
// cell formats, a part read as one tree, 3,000,000 elements and attributes (arg 1).
void BM_ReadPartAtTheElementLimit(benchmark::State& state)
{
    const bool styles = state.range(0) == 1;
    const QString name = styles ? QStringLiteral("styles4m.xlsx") : QStringLiteral("sst4m.xlsx");
    QString path = g_dir.filePath(name);
    if (!QFile::exists(path)) {
        const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string part = std::string(styles ? "<styleSheet xmlns=\"" : "<sst xmlns=\"") + main + "\">";
        if (styles) {
            part += "<cellXfs>";
            for (int i = 0; i < 1499990; ++i) part += "<xf numFmtId=\"2\"/>";
            part += "</cellXfs></styleSheet>";
        } else {
            for (int i = 0; i < 999990; ++i) part += "<si><t>" + std::to_string(i) + "</t><rPh/><phoneticPr/></si>";
            part += "</sst>";
        }
        path = writeZip(name, {
            {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                    "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"") + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {styles ? "xl/styles.xml" : "xl/sharedStrings.xml", part},
            {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + main +
                                             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"},
        });
    }
    readSheet(state, path);
}
BENCHMARK(BM_ReadPartAtTheElementLimit)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Legacy books made to cost by their structure, each a small file: the allocation table's one
// sector listed again and again (64 KB sectors, by the header and two DIFAT sectors); a million
// sheets over one tiny sheet; 20,000 sheets over one substream of 200,000 records.
void BM_ReadXlsRepeatedTableSector(benchmark::State& state)
{
    using namespace xlsfix;
    QByteArray file = compoundFile(workbook({}, {0}, {}, {{QStringLiteral("Лист1"), number(0, 0, 0, 1)}}), false, 16);
    const uint32_t sectors = uint32_t(file.size() / 65536 - 1);
    for (int i = 0; i < 109; ++i) set32(file, 0x4C + i * 4, 0);
    QByteArray lists(65536 * 2, '\0');
    set32(lists, 65536 - 4, sectors + 1);
    set32(lists, 2 * 65536 - 4, 0xFFFFFFFE);
    file += lists;
    set32(file, 0x44, sectors);
    set32(file, 0x48, 2);
    state.counters["file_KB"] = double(file.size()) / 1024;
    readSheet(state, writeFile(QStringLiteral("repeated.xls"), file));
}
BENCHMARK(BM_ReadXlsRepeatedTableSector)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

QByteArray sheetsOverOneSubstream(int count, const QByteArray& records)
{
    using namespace xlsfix;
    QByteArray g = bof(0x0005);
    g += record(0x00E0, QByteArray(20, '\0'));
    const qsizetype first = g.size();
    QByteArray boundsheet;
    put32(boundsheet, 0);
    boundsheet.append(QByteArray("\x00\x00\x00\x01", 4));
    for (int i = 0; i < count; ++i) g += record(0x0085, boundsheet);
    g += eof();
    const uint32_t at = uint32_t(g.size());
    for (int i = 0; i < count; ++i) set32(g, first + i * 12 + 4, at);
    return g + bof(0x0010) + records + eof();
}

// Arg: sheets; records of the one sheet: 1 (a million sheets), 200,000 blank cells (20,000 sheets).
void BM_ReadXlsSheetsOverOneSubstream(benchmark::State& state)
{
    const int sheets = int(state.range(0));
    QByteArray records;
    const int n = sheets >= 1000000 ? 1 : 200000;
    // Blank cells: records the reader walks and keeps nothing of.
    for (int i = 0; i < n; ++i) records += xlsfix::record(0x0201, xlsfix::cellHead(i % 65536, i / 65536, 0));
    const QByteArray file = xlsfix::compoundFile(sheetsOverOneSubstream(sheets, records));
    state.counters["file_KB"] = double(file.size()) / 1024;
    readSheet(state, writeFile(QStringLiteral("sheets%1.xls").arg(sheets), file));
}
BENCHMARK(BM_ReadXlsSheetsOverOneSubstream)->Arg(1000000)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One row of 18 million attributes (a 90 MB part that packs to a small file).
void BM_ReadRowOfAttributes(benchmark::State& state)
{
    const QString path = sheetBook(QStringLiteral("attributes.xlsx"), [](std::string& s) {
        s += "<row r=\"1\"";
        for (int i = 0; i < 18000000; ++i) s += " a=\"\"";
        s += "><c r=\"A1\"><v>1</v></c></row>";
    });
    state.counters["file_KB"] = double(QFile(path).size()) / 1024;
    readSheet(state, path);
}
BENCHMARK(BM_ReadRowOfAttributes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A number format of 30,000 characters over 2,000 cells, each cell's text taken as the kit window
// takes it (refused now: the spreadsheet program allows 255 characters).
void BM_ReadLongNumberFormat(benchmark::State& state)
{
    const QString path = sheetBook(
        QStringLiteral("format.xlsx"),
        [](std::string& s) {
            for (int r = 1; r <= 2000; ++r)
                s += "<row r=\"" + std::to_string(r) + "\"><c s=\"1\"><v>" + std::to_string(r) + ".5</v></c></row>";
        },
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + std::string(30000, '0') +
            "\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>");
    state.counters["file_KB"] = double(QFile(path).size()) / 1024;
    inChild(state, [&] {
        xl::Application app;
        const xl::Worksheet& ws = app.openWorkbook(path).worksheet(1);
        qsizetype chars = 0;
        for (const auto& [row, cells] : ws.rowsData())
            for (const auto& [col, cell] : cells) chars += ws.text(cell).size();
        benchmark::DoNotOptimize(chars);
    });
}
BENCHMARK(BM_ReadLongNumberFormat)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The table walk of a typed specification's upload over rows of 16 empty cells.
void BM_WalkTypedTable(benchmark::State& state)
{
    const int rows = int(state.range(0));
    QString body = QStringLiteral("<w:tbl><w:tblGrid>");
    for (int c = 0; c < 16; ++c) body += QStringLiteral("<w:gridCol/>");
    body += QStringLiteral("</w:tblGrid>");
    QString row = QStringLiteral("<w:tr>");
    for (int c = 0; c < 16; ++c) row += QStringLiteral("<w:tc><w:p/></w:tc>");
    row += QStringLiteral("</w:tr>");
    for (int r = 0; r < rows; ++r) body += row;
    body += QStringLiteral("</w:tbl>");
    auto doc = docx::Document::fromBodyXml(body);
    for (auto _ : state) {
        docx::Table t = doc->table(1);
        const int count = t.rowsCount(), columns = t.columnsCount();
        size_t chars = 0;
        for (int f = 1; f <= count; ++f) {
            t.selectRow(f);
            chars += size_t(t.cellText(f, 5).size() + t.cellText(f, columns).size() + t.cellText(f, 3).size());
        }
        benchmark::DoNotOptimize(chars);
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WalkTypedTable)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
