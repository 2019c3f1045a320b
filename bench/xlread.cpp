// Reading a 2,000-row .xlsx whose every row has a cell in the last column (XFD): the time, and the
// process's peak memory, which must follow the data (4,000 cells), not the columns in between.
#include "platform/office/Xl.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zip.h>

#include <string>

namespace {

// Writes the package by hand with the parts that lead to the cells: the workbook names the sheet
// by rId1, and the relationships turn rId1 into the sheet's file. Each row has just A and XFD.
QString farColumnBook(const QTemporaryDir& dir)
{
    const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string data;
    for (int r = 1; r <= 2000; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
    const std::string parts[][2] = {
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
             rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + main + "\"><sheetData>" + data + "</sheetData></worksheet>"},
    };
    const QString path = dir.filePath("far.xlsx");
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The last 0 leaves the buffers with the caller: libzip reads them only in zip_close, so the
    // parts must live until then.
    for (const auto& p : parts) zip_file_add(z, p[0].c_str(), zip_source_buffer(z, p[1].data(), p[1].size(), 0), 0);
    zip_close(z);
    return path;
}

// Linux gives ru_maxrss in kilobytes. It is the highest mark of the whole process and never falls,
// so it includes the making of the book.
double peakMegabytes()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1024.0;
}

// The book is written before the loop, so only opening and reading are timed. Each round uses a
// fresh Application and so reads the file again.
void BM_ReadFarColumnRows(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = farColumnBook(dir);
    for (auto _ : state) {
        xl::Application app;
        benchmark::DoNotOptimize(app.openWorkbook(path).worksheet(1).lastColumn());
    }
    state.counters["peak_rss_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadFarColumnRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
