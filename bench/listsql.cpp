// A list of 100,000 rows of 12 columns read from a table of one database file: a plain QTableView
// over QSqlQueryModel (Qt's SQLite driver, every row fetched) against the program's list filled
// through the engine layer, as lists are filled from a recordset (a QString of each value, then the
// row), and straight from the statement (Database::ReadTexts into AddItemUtf8).
//
// Each round runs every side once, the order turned round by round; a side's time is the statement,
// the list and the first paint, its heap the heap in use after the fill less that before. Printed:
// per side the median of the rounds with minimum and maximum, and its time over the Qt view's of the
// same round (median, minimum, maximum). "floor" only steps the statement and touches each column's
// text through SQLite itself. OSL_BENCH_ROUNDS (default 7) sets the rounds; OSL_BENCH_SPLIT=1 adds,
// for the statement-fed list, the time spent inside the list (the rest is the statement).
//
// The file: OSL_BENCH_LISTDB when it names an existing one made by this program, else one made in
// a temporary folder.
//
// BM_LogWindow: a window's own fill on the program's database: the components history window with
// 100,000 rows of one day (made in a temporary folder), its list refilled as Enter refills it (the
// statement, the list, the pending events with the column fit, the first paint), against the Qt
// view over every row and column of the same rows (the table with its change types). Goal: the
// window at most 0.8 times the Qt view; printed as a paired ratio with its spread.

#include "QtBench.h"
#include "ProgramStart.h"
#include "controls/cListView.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "BenchListWindow.h"
#include "RunBench.h"
#include "history/HistoryCalls.h"
#include "history/frmLogOther.h"
#include "history/mLogFilters.h"
#include "startup/ProgramState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 12;
const char* const kSelect = "SELECT * FROM Items ORDER BY ID";

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Texts with Russian letters and signs the list keeps in a byte, a few with one it does not (≤),
// whole numbers, fractions and Nulls.
bool makeFile(const QString& path) {
    dao::DBEngine::CreateDatabase(
        path, {QStringLiteral("CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, PartNumb TEXT(50) COLLATE "
                              "JETNOCASE, KodName TEXT(100) COLLATE JETNOCASE, Descript TEXT(255) COLLATE JETNOCASE, "
                              "Qty INTEGER, Price REAL, Mass REAL, Maker TEXT(50) COLLATE JETNOCASE, Code TEXT(20), "
                              "Unit TEXT(10), ClassID INTEGER, Note TEXT(255))")});
    sqlite3* h = dao::detail::OpenConnection(path, false, false);
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Items (PartNumb, KodName, Descript, Qty, Price, Mass, Maker, Code, Unit, ClassID, "
                       "Note) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    auto text = [&](int i, const QByteArray& t) { sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT); };
    bool ok = true;
    for (int r = 0; r < kRows && ok; ++r) {
        text(1, QStringLiteral("АБВГ.%1.%2").arg(300000 + r).arg(r % 100, 3, 10, QLatin1Char('0')).toUtf8());
        text(2, QStringLiteral("Кронштейн крепления %1").arg(r % 977).toUtf8());
        if (r % 3 == 0)
            sqlite3_bind_null(st, 3);
        else
            text(3, QStringLiteral("Покрытие Ц6.хр, %1 µм ±10%").arg(r % 30).toUtf8());
        sqlite3_bind_int64(st, 4, r % 250 + 1);
        if (r % 7 == 0)
            sqlite3_bind_null(st, 5);
        else
            sqlite3_bind_double(st, 5, (r % 10000) * 0.37);
        sqlite3_bind_double(st, 6, 0.125 * (r % 64));
        text(7, QStringLiteral("Maker %1").arg(r % 120).toUtf8());
        text(8, QStringLiteral("R1-%1").arg(r % 10000, 4, 10, QLatin1Char('0')).toUtf8());
        text(9, QStringLiteral("шт").toUtf8());
        sqlite3_bind_int64(st, 10, r % 50 + 1);
        if (r % 50 == 0)
            text(11, QStringLiteral("U ≤ %1 В").arg(r % 400).toUtf8());
        else if (r % 5 == 0)
            text(11, QStringLiteral("Замена поз. %1").arg(r % 90).toUtf8());
        else
            sqlite3_bind_null(st, 11);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(h, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h);
    return ok;
}

// The program's empty database: the schema files' statements, comment lines left out.
QStringList schemaStatements() {
    QDir dir(QStringLiteral(OSL_SCHEMA_DIR));
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QTextStream in(&f);
        QString text;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (!line.trimmed().startsWith(QLatin1String("--")))
                text += line + QLatin1Char('\n');
        }
        for (const QString& st : text.split(QLatin1Char(';')))
            if (!st.trimmed().isEmpty())
                out << st.trimmed();
    }
    return out;
}

// Components' history of one day: a few thousand parts, each changed many times.
bool makeLogFile(const QString& path) {
    dao::DBEngine::CreateDatabase(path, schemaStatements());
    auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
    const QString actions[] = {QStringLiteral("Добавлен"), QStringLiteral("Изменен"), QStringLiteral("Удален")};
    for (const QString& a : actions)
        db->Execute(QStringLiteral("INSERT INTO LogAction (ChangeType) SELECT ? WHERE NOT EXISTS "
                                   "(SELECT 1 FROM LogAction WHERE ChangeType = ?)"),
                    {a, a});
    std::vector<qint64> ids;
    db->ReadRows(QStringLiteral("SELECT ID FROM LogAction ORDER BY ID"), {},
                 [&](const dao::Row& r) { ids.push_back(r.Integer(0)); });
    const qint64 today = mLog::Today();
    sqlite3_exec(db->handle(), "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < kRows; ++r) {
        const QVariant none;
        db->Execute(QStringLiteral("INSERT INTO LogItem ([Date], [Time], ItemID, ItemPN, ItemKN, ActionID, Old, New, "
                                   "Author, ItemTabl) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                    {today, r % 9 == 0 ? none : QVariant(QTime(r / 3600 % 24, r / 60 % 60, r % 60)), r + 1,
                     QStringLiteral("АБВГ.%1.%2").arg(300000 + r % 977).arg(r % 7, 3, 10, QLatin1Char('0')),
                     QStringLiteral("Кронштейн крепления %1").arg(r % 977), ids[size_t(r) % ids.size()],
                     r % 3 == 0 ? none : QVariant(QStringLiteral("Покрытие Ц6.хр, %1 µм ±10%").arg(r % 30)),
                     r % 50 == 0 ? QVariant(QStringLiteral("U ≤ %1 В").arg(r % 400))
                                 : QVariant(QStringLiteral("Масса %1 кг").arg(0.125 * (r % 64))),
                     QStringLiteral("Автор %1").arg(r % 12), 2});
    }
    const bool ok = sqlite3_exec(db->handle(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    db->Close();
    return ok;
}

struct Env {
    QTemporaryDir tmp;
    QString path;
    std::shared_ptr<dao::Database> db;
    QSqlDatabase qt;
    QSqlDatabase qtLog;
    frmLogItem* logWindow = nullptr;
};
Env* g = nullptr;

bool setUp() {
    g = new Env;
    g->path = qEnvironmentVariable("OSL_BENCH_LISTDB");
    if (g->path.isEmpty() || !QFileInfo::exists(g->path)) {
        if (g->path.isEmpty())
            g->path = g->tmp.filePath(QStringLiteral("list.mdb"));
        std::fprintf(stderr, "making %s\n", g->path.toUtf8().constData());
        if (!makeFile(g->path))
            return false;
    }
    g->db = dao::detail::OpenDatabaseFile(g->path, false, false, {});
    g->qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("listsql"));
    g->qt.setDatabaseName(g->path);
    if (!g->qt.open()) {
        std::fprintf(stderr, "QSQLITE: %s\n", g->qt.lastError().text().toUtf8().constData());
        return false;
    }
    const QString logPath = g->tmp.filePath(QStringLiteral("log.mdb"));
    std::fprintf(stderr, "making %s\n", logPath.toUtf8().constData());
    if (!makeLogFile(logPath))
        return false;
    Ses().DB = dao::detail::OpenDatabaseFile(logPath, false, false, {});
    Ses().UserName = QStringLiteral("admin");
    Ses().UserRights = -1;
    g->logWindow = static_cast<frmLogItem*>(mHistory::ShowLogItem());
    if (!g->logWindow || g->logWindow->LV->count() != kRows) {
        std::fprintf(stderr, "the history window lists %d rows\n", g->logWindow ? g->logWindow->LV->count() : -1);
        return false;
    }
    g->qtLog = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("listsql_log"));
    g->qtLog.setDatabaseName(logPath);
    return g->qtLog.open();
}

struct Run {
    double ms = 0, heapMb = 0, listMs = -1;
    int rows = 0;
};

// Qt's view over every row the statement gives on the connection.
Run runQtView(const QString& sql, const QSqlDatabase& db) {
    Run out;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    QSqlQueryModel model;
    QWidget top;
    top.resize(1000, 700);
    auto* view = new QTableView(&top);
    view->setGeometry(0, 0, 1000, 700);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    top.show();
    model.setQuery(sql, db);
    while (model.canFetchMore())
        model.fetchMore();
    view->setModel(&model);
    QApplication::processEvents();
    view->viewport()->repaint();
    out.ms = double(t.nsecsElapsed()) / 1e6;
    out.heapMb = double(heapInUse() - before) / (1024.0 * 1024.0);
    out.rows = model.rowCount();
    return out;
}

Run runQt() { return runQtView(QString::fromLatin1(kSelect), g->qt); }

// As lists are filled now: the recordset, a QString of each value, the row at once.
Run runRecordset() {
    Run out;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    BenchListWindow w(kCols);
    {
        ListAppend append(w.lv);
        dao::Recordset rs = g->db->OpenRecordset(QString::fromLatin1(kSelect), {}, dao::dbOpenSnapshot);
        const int n = rs.FieldCount();
        std::vector<QString> texts(static_cast<size_t>(n));
        std::vector<QStringView> views(static_cast<size_t>(n));
        for (; !rs.Eof(); rs.MoveNext()) {
            for (int i = 0; i < n; ++i) {
                texts[size_t(i)] = rs.Fields(i).toString();
                views[size_t(i)] = texts[size_t(i)];
            }
            w.lv.AddItem(std::span<const QStringView>(views));
        }
    }
    w.paint();
    out.ms = double(t.nsecsElapsed()) / 1e6;
    out.heapMb = double(heapInUse() - before) / (1024.0 * 1024.0);
    out.rows = w.lv.count();
    return out;
}

// Straight from the statement.
Run runReadTexts(bool split) {
    Run out;
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    BenchListWindow w(kCols);
    qint64 inList = 0;
    {
        ListAppend append(w.lv);
        if (split) {
            QElapsedTimer lt;
            lt.start();
            g->db->ReadTexts(QString::fromLatin1(kSelect), {}, [&](dao::RowTexts row) {
                const qint64 a = lt.nsecsElapsed();
                w.lv.AddItemUtf8(row);
                inList += lt.nsecsElapsed() - a;
            });
        } else {
            g->db->ReadTexts(QString::fromLatin1(kSelect), {}, [&](dao::RowTexts row) { w.lv.AddItemUtf8(row); });
        }
    }
    w.paint();
    out.ms = double(t.nsecsElapsed()) / 1e6;
    out.heapMb = double(heapInUse() - before) / (1024.0 * 1024.0);
    out.rows = w.lv.count();
    if (split)
        out.listMs = double(inList) / 1e6;
    return out;
}

// The history window's refill: what Enter in a filter box does, the old rows cleared beforehand.
Run runLogWindow() {
    Run out;
    frmLogItem* w = g->logWindow;
    w->LV->Clear();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w->FillLV(false);
    QApplication::processEvents();
    w->LV->Viewport()->repaint();
    out.ms = double(t.nsecsElapsed()) / 1e6;
    out.rows = w->LV->count();
    return out;
}

// The Qt view over the same rows: every column of the table with its change type, in the window's
// order (the texts compared as bytes: Qt's connection has not the program's collation).
Run runLogQt() {
    return runQtView(QStringLiteral("SELECT LogItem.*, LogAction.ChangeType FROM LogAction INNER JOIN LogItem ON "
                                    "LogAction.ID = LogItem.ActionID ORDER BY LogItem.Date, LogItem.ItemPN COLLATE "
                                    "BINARY, LogItem.Time"),
                     g->qtLog);
}

// The statement alone, through SQLite: every column's text touched.
Run runFloor() {
    Run out;
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(g->db->handle(), kSelect, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < kCols; ++i)
            benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        ++out.rows;
    }
    sqlite3_finalize(st);
    out.ms = double(t.nsecsElapsed()) / 1e6;
    return out;
}

struct Spread {
    double median = 0, min = 0, max = 0;
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    const size_t n = v.size();
    const double m = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {m, v.front(), v.back()};
}

void BM_ListFromTable(benchmark::State& state) {
    const int asked = qEnvironmentVariableIntValue("OSL_BENCH_ROUNDS");
    const int rounds = asked > 0 ? asked : 7;
    const bool split = qEnvironmentVariableIsSet("OSL_BENCH_SPLIT");
    const char* names[] = {"qt_view", "recordset", "read_texts", "floor"};
    constexpr int kSides = 4;
    std::vector<double> ms[kSides], heap[kSides], ratio[kSides], listMs;
    for (auto _ : state) {
        runQt(); // a first run of each side outside the figures: caches and the file in memory
        runRecordset();
        runReadTexts(false);
        for (int k = 0; k < rounds; ++k) {
            Run r[kSides];
            for (int s = 0; s < kSides; ++s) {
                const int side = (s + k) % kSides;
                switch (side) {
                case 0: r[side] = runQt(); break;
                case 1: r[side] = runRecordset(); break;
                case 2: r[side] = runReadTexts(split); break;
                default: r[side] = runFloor(); break;
                }
                if (r[side].rows != kRows)
                    state.SkipWithError("a side read another number of rows");
            }
            for (int s = 0; s < kSides; ++s) {
                ms[s].push_back(r[s].ms);
                heap[s].push_back(r[s].heapMb);
                ratio[s].push_back(r[s].ms / r[0].ms);
            }
            if (split)
                listMs.push_back(r[2].listMs);
        }
    }
    std::fprintf(stderr, "%d rounds of %d rows x %d columns\n", rounds, kRows, kCols);
    for (int s = 0; s < kSides; ++s) {
        const Spread t = spread(ms[s]), h = spread(heap[s]), q = spread(ratio[s]);
        std::fprintf(stderr, "%-10s fill %8.1f ms (%.1f-%.1f)  heap %6.1f MB (%.1f-%.1f)  over qt_view %.2fx (%.2f-%.2f)\n",
                     names[s], t.median, t.min, t.max, h.median, h.min, h.max, q.median, q.min, q.max);
        state.counters[std::string(names[s]) + "_ms"] = t.median;
        state.counters[std::string(names[s]) + "_MB"] = h.median;
        state.counters[std::string(names[s]) + "_x"] = q.median;
        state.counters[std::string(names[s]) + "_x_min"] = q.min;
        state.counters[std::string(names[s]) + "_x_max"] = q.max;
    }
    if (split) {
        const Spread l = spread(listMs);
        std::fprintf(stderr, "read_texts: inside the list %.1f ms (%.1f-%.1f)\n", l.median, l.min, l.max);
        state.counters["read_texts_list_ms"] = l.median;
    }
}

void BM_LogWindow(benchmark::State& state) {
    const int asked = qEnvironmentVariableIntValue("OSL_BENCH_ROUNDS");
    const int rounds = asked > 0 ? asked : 7;
    std::vector<double> qt, win, ratio;
    for (auto _ : state) {
        runLogQt();
        runLogWindow();
        for (int k = 0; k < rounds; ++k) {
            Run r[2];
            for (int s = 0; s < 2; ++s) {
                const int side = (s + k) % 2;
                r[side] = side == 0 ? runLogQt() : runLogWindow();
                if (r[side].rows != kRows)
                    state.SkipWithError("a side read another number of rows");
            }
            qt.push_back(r[0].ms);
            win.push_back(r[1].ms);
            ratio.push_back(r[1].ms / r[0].ms);
        }
    }
    const Spread a = spread(qt), b = spread(win), q = spread(ratio);
    std::fprintf(stderr, "history window, %d rounds of %d rows\n", rounds, kRows);
    std::fprintf(stderr, "qt_view    fill %8.1f ms (%.1f-%.1f)\n", a.median, a.min, a.max);
    std::fprintf(stderr, "window     fill %8.1f ms (%.1f-%.1f)  over qt_view %.2fx (%.2f-%.2f)  goal <= 0.80x: %s\n",
                 b.median, b.min, b.max, q.median, q.min, q.max, q.median <= 0.8 ? "MET" : "MISSED");
    state.counters["qt_view_ms"] = a.median;
    state.counters["window_ms"] = b.median;
    state.counters["window_x"] = q.median;
    state.counters["window_x_min"] = q.min;
    state.counters["window_x_max"] = q.max;
}

} // namespace

BENCHMARK(BM_ListFromTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LogWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    if (const int rc = RunBenchmarks(setUp, "no benchmark file"))
        return rc;
    delete g->logWindow;
    g->db->Close();
    g->qt.close();
    g->qtLog.close();
    if (Ses().DB)
        Db().Close();
    Ses().DB.reset();
    delete g;
    QSqlDatabase::removeDatabase(QStringLiteral("listsql"));
    QSqlDatabase::removeDatabase(QStringLiteral("listsql_log"));
    return 0;
}
