// Reading a typed specification through the typed upload: a table of N name-only rows (the names
// of groups as offices type them, under "Прочие изделия") and a table of N rows that the form wrapped
// (a part every four rows, its name going on in the three below). Each repetition reads N = 1,000
// and N = 4,000 back to back. Counters: ms_1000, ms_4000 (the reading thread's processor time: the
// machines this runs on are shared, and their wall clock follows the others' load) and ratio =
// ms_4000 / ms_1000, the figure to keep at 5 or below (4 times the rows within 5 times the time).
//
// The database: the small demo made by the osldb tool (found beside this program or by OSL_OSLDB).
#include "startup/ProgramState.h"
#include "ProgramStart.h"
#include "FileUi.h"
#include "SpcBenchDb.h"

#include "controls/cListView.h"
#include "documents/mSpcDoc.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/office/Docx.h"
#include "startup/mAPI.h"

#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <ctime>

#include <malloc.h>

namespace {

QTemporaryDir* g_tmp = nullptr;
FileUi g_ui;

QString Esc(const QString& t) { return t.toHtmlEscaped(); }

QString Cell(const QString& text) { return QStringLiteral("<w:tc><w:p><w:r><w:t xml:space=\"preserve\">") + Esc(text) + QStringLiteral("</w:t></w:r></w:p></w:tc>"); }

// A row of the 16 columns from the given cells (column, text).
QString TableRow(const std::vector<std::pair<int, QString>>& cells)
{
    QString row = QStringLiteral("<w:tr>");
    for (int c = 1; c <= 16; ++c) {
        QString text;
        for (const auto& [col, t] : cells)
            if (col == c) text = t;
        row += text.isEmpty() ? QStringLiteral("<w:tc><w:p/></w:tc>") : Cell(text);
    }
    return row + QStringLiteral("</w:tr>");
}

// A group document of the base alone with the drawing and the given rows under `Heading`.
QString WriteDocument(const QString& file, const QString& Heading, const QStringList& rows)
{
    int id = 1;
    const auto mark = [&](const QString& name, const QString& text) {
        const QString n = QString::number(id++);
        return QStringLiteral("<w:p><w:bookmarkStart w:id=\"") + n + QStringLiteral("\" w:name=\"") + name +
               QStringLiteral("\"/><w:r><w:t>") + Esc(text) + QStringLiteral("</w:t></w:r><w:bookmarkEnd w:id=\"") + n +
               QStringLiteral("\"/></w:p>");
    };
    QString body = mark(QStringLiteral("DecN_N1"), QStringLiteral("ЩЖ3.000.001")) + mark(QStringLiteral("Naim"), QStringLiteral("Блок")) +
                   mark(QStringLiteral("Razrab"), QStringLiteral("bench")) + mark(QStringLiteral("Kod0"), QStringLiteral("БЛ"));
    for (int k = 0; k <= 9; ++k) body += mark(QStringLiteral("Isp0%1_1").arg(k), k == 0 ? QStringLiteral("-") : QString());
    body += QStringLiteral("<w:tbl><w:tblGrid>");
    for (int c = 0; c < 16; ++c) body += QStringLiteral("<w:gridCol w:w=\"500\"/>");
    body += QStringLiteral("</w:tblGrid>");
    body += TableRow({{5, QStringLiteral("Документация")}});
    body += TableRow({{1, QStringLiteral("A1")}, {4, QStringLiteral("ЩЖ3.000.001СБ")}, {5, QStringLiteral("Сборочный чертеж")}, {6, QStringLiteral("X")}});
    body += TableRow({{5, Heading}});
    for (const QString& r : rows) body += r;
    body += QStringLiteral("</w:tbl><w:p/>");
    auto doc = docx::Document::fromBodyXml(body);
    doc->setAttachedTemplate(QStringLiteral("/x/Гр_Спец.dot"));
    const QString path = g_tmp->filePath(file);
    doc->saveAs(path);
    return path;
}

QString NameOnly(int n)
{
    QStringList rows;
    for (int i = 0; i < n; ++i) rows << TableRow({{5, QStringLiteral("Группа изделий %1").arg(i)}});
    return WriteDocument(QStringLiteral("names%1.docx").arg(n), QStringLiteral("Прочие изделия"), rows);
}

QString Wrapped(int n)
{
    QStringList rows;
    const QString goesOn(QChar(0x200B));
    for (int i = 0; i < n / 4; ++i) {
        rows << TableRow({{1, QStringLiteral("A4")}, {3, QString::number(i + 1)}, {4, QStringLiteral("ЩЖ8.%1.%2").arg(i / 1000 + 100).arg(i % 1000, 3, 10, QLatin1Char('0'))},
                          {5, QStringLiteral("Кронштейн крепления")}, {6, QStringLiteral("1")}});
        for (const char* more : {"радиатора левый,", "с резьбовыми", "втулками"})
            rows << TableRow({{5, goesOn + QString::fromUtf8(more)}});
    }
    return WriteDocument(QStringLiteral("wrapped%1.docx").arg(n), QStringLiteral("Детали"), rows);
}

// One reading of the file; its time in ms. The rows read are checked against `expected`.
double ReadOnce(const QString& path, int expected, benchmark::State& state)
{
    QWidget window;
    cListView list;
    list.Create(&window, LVS_REPORT, 0, 0, 1200, 600);
    mSpcDoc::SpcDocState st;
    mSpcDoc::ImportCalls calls;
    calls.SetupColumns = [&](const QStringList& heads) {
        while (list.ColumnsCount() > 0) list.RemoveColumn(0);
        for (int c = 0; c < 8; ++c) list.AddColumn(c, QString(), 60);
        for (int i = 0; i < heads.size(); ++i) list.AddColumn(8 + i, heads[i], 30);
        list.AddColumn(8 + int(heads.size()), QStringLiteral("Примечание"), 100);
    };
    g_ui.file = path;
    g_ui.boxes = 0;
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double start = cpu();
    const bool ok = mSpcDoc::ImportSpcFromDoc(list, st, calls);
    const double ms = cpu() - start;
    if (!ok || list.count() != expected)
        state.SkipWithError(("reading refused or wrong: " + g_ui.lastBox.toStdString() + " rows " + std::to_string(list.count())).c_str());
    return ms;
}

void Linear(benchmark::State& state, QString (*make)(int), int (*rows)(int))
{
    const QString small = make(1000), large = make(4000);
    // Both run once untimed: the first reading of a size grows the heap and pays for its fresh pages
    // (kept afterwards, see main), which is no cost of the rows.
    ReadOnce(small, rows(1000), state);
    ReadOnce(large, rows(4000), state);
    double a = 0, b = 0;
    for (auto _ : state) {
        a = ReadOnce(small, rows(1000), state);
        b = ReadOnce(large, rows(4000), state);
    }
    state.counters["ms_1000"] = a;
    state.counters["ms_4000"] = b;
    state.counters["ratio"] = a > 0 ? b / a : 0;
}

void BM_NameOnlyRows(benchmark::State& state)
{
    Linear(state, NameOnly, [](int) { return 1; }); // the drawing alone
}
void BM_WrappedRows(benchmark::State& state)
{
    Linear(state, Wrapped, [](int n) { return 1 + n / 4; });
}
BENCHMARK(BM_NameOnlyRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_WrappedRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

bool setUp()
{
    g_tmp = new QTemporaryDir();
    qputenv("OSL_TEMPLATEFOLDER", g_tmp->filePath(QStringLiteral("templates")).toUtf8());
    const QString path = g_tmp->filePath(QStringLiteral("demo.mdb"));
    if (!benchsrv::runTool({QStringLiteral("demo"), path}))
        return false;
    dao::Settings::SetDatabasePath(path);
    Ses().DB = dao::detail::OpenDatabaseFile(path, false, false, dao::Settings::Value(QStringLiteral("DatabasePassword")));
    mAPI::InitSQL();
    if (!mAPI::LoadSystemIDs())
        return false;
    Ses().UserRights = -1;
    Ses().DecSep = ',';
    ui::setBackend(&g_ui);
    for (const char* name : {"BM_NameOnlyRows", "BM_WrappedRows"})
        benchsrv::setGoal(name, 5.0, "4 times the rows within 5 times the time");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const int rc = spcbench::RunSpcBench(argc, argv, setUp, [] { ui::setBackend(nullptr); });
    delete g_tmp;
    return rc;
}
