// The engine layer against raw SQLite on the same statements and rows.
//
// Uses the database named by OSL_BENCH_DB (for example one made by "osldb demo X.mdb --scale 100"),
// or generates one of 100,000 items and 1,000,000 specification lines in the temporary folder
// (kept for later runs).
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Times the same queries and inserts twice, once through the dao objects and once through plain
// sqlite3 calls. bigDb() yields one path, fx() opens a connection of each kind on it at first use,
// and the cases share both, so the two sides of a pair read the same rows. Each pair also walks
// the same sequence of keys, which keeps their times comparable. The insert cases clear their own
// rows after the timed loop, and the two open cases set a filled file against an empty one.
const int kItems = 100000;
// Ids 1 to this are the assemblies that own lines, 1,000,000 / 50,000 = 20 each. The cases draw
// keys from these ranges for a database named by OSL_BENCH_DB too, where an id that is absent just
// gives no rows.
const int kAssemblies = 50000;
const int kLines = 1000000;

// Reads the schema files in name order, so a file that depends on another must sort after it. The
// folder is found from this source's path, so the source tree must be there at run time.
QStringList schemaStatements()
{
    QDir dir(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../schema")));
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly | QIODevice::Text);
        QTextStream in(&f);
        QString text;
        while (!in.atEnd()) {
            QString line = in.readLine();
            // Whole comment lines go before the split, so a semicolon inside one cannot cut a
            // statement in two. One inside a literal or a trigger body still would.
            if (!line.trimmed().startsWith(QLatin1String("--")))
                text += line + u'\n';
        }
        for (const QString& s : text.split(u';'))
            if (!s.trimmed().isEmpty())
                out << s.trimmed();
    }
    return out;
}

// Fills a new file inside one transaction, since a commit for each row would make it far slower.
// The lines name items by number, which counts on DSI numbering its rows from 1 in the order of
// insertion.
void generate(const QString& path)
{
    dao::DBEngine::CreateDatabase(path, schemaStatements());
    sqlite3* db = dao::detail::OpenConnection(path, false, false);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO DSI (ClassID, PartNumb, KodName, Descript, Author) VALUES (?,?,?,?,?)", -1, &st,
                       nullptr);
    for (int i = 1; i <= kItems; ++i) {
        // Item 12345 becomes "АБВГ.000012.345"; the part number cases build their keys by the same
        // split, so change them together.
        QByteArray pn = QStringLiteral("АБВГ.%1.%2").arg(i / 1000, 6, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')).toUtf8();
        QByteArray kn = QStringLiteral("Изделие %1").arg(i).toUtf8();
        sqlite3_bind_int(st, 1, i <= kAssemblies ? 2 : 3);
        // SQLite takes its own copy here because the byte array dies with this pass; the literals
        // below outlive the statement and need none.
        sqlite3_bind_text(st, 2, pn.constData(), pn.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, kn.constData(), kn.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, "Описание изделия", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 5, "Иванов", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?,?,?,?)", -1, &st, nullptr);
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < kLines; ++i) {
        int assm = 1 + i % kAssemblies;
        sqlite3_bind_int(st, 1, assm);
        sqlite3_bind_int(st, 2, 1 + int(rng->bounded(kItems)));
        QByteArray poz = QByteArray::number(i / kAssemblies + 1);
        sqlite3_bind_text(st, 3, poz.constData(), poz.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, 1 + int(rng->bounded(10)));
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

QString bigDb()
{
    static QString path = [] {
        QByteArray env = qgetenv("OSL_BENCH_DB");
        if (!env.isEmpty())
            return QString::fromLocal8Bit(env);
        // A file already there is used as it is, so delete it after changing the row counts or the
        // schema.
        QString p = QDir::temp().filePath(QStringLiteral("osl_bench_dao.mdb"));
        if (!QFileInfo::exists(p))
            generate(p);
        return p;
    }();
    return path;
}

QString emptyDb()
{
    static QString path = [] {
        QString p = QDir::temp().filePath(QStringLiteral("osl_bench_dao_empty.mdb"));
        if (!QFileInfo::exists(p))
            dao::DBEngine::CreateDatabase(p, schemaStatements());
        return p;
    }();
    return path;
}

// Must stay in step with kSpcRaw, which spells out Spc.* column by column: a column added to
// SpecDSI would be read here and not there.
const char* const kSpcJet =
    "SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, "
    "SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, "
    "SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN "
    "(ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = "
    "SpcA.ClassID) ON SpcP.ID = Spc.PartID WHERE Spc.AssmID=? ORDER BY Spc.PozN";

// The same statement as a hand-written SQLite program would send it.
const char* const kSpcRaw =
    "SELECT Spc.ID, Spc.AssmID, Spc.PartID, Spc.PozN, Spc.Amount, Spc.DescriptSpc, SpcA.KodName, SpcA.PartNumb, "
    "SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, "
    "SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP "
    "INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN "
    "SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID WHERE Spc.AssmID=? "
    "ORDER BY Spc.PozN";

// Reads every column of every row into values a program can keep.
size_t readAll(sqlite3_stmt* st)
{
    size_t n = 0;
    int cols = sqlite3_column_count(st);
    std::vector<QVariant> row(cols);
    // Any result but a row ends the loop, an error included, so the count is of the rows received.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                row[i] = qint64(sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                row[i] = sqlite3_column_double(st, i);
                break;
            case SQLITE_TEXT:
                row[i] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                           sqlite3_column_bytes(st, i));
                break;
            default:
                // NULL and blob values both end as an empty variant.
                row[i] = QVariant();
            }
        }
        ++n;
    }
    // Without the reset the caller could not bind the next key to this statement.
    sqlite3_reset(st);
    return n;
}

size_t readAll(dao::Recordset& rs)
{
    size_t n = 0;
    int cols = rs.FieldCount();
    for (; !rs.Eof(); rs.MoveNext()) {
        // The values are not used, so this keeps the compiler from dropping the reads.
        for (int i = 0; i < cols; ++i)
            benchmark::DoNotOptimize(rs.Fields(i));
        ++n;
    }
    return n;
}

struct Fixture {
    std::shared_ptr<dao::Database> db;
    sqlite3* raw = nullptr;
    Fixture()
    {
        db = dao::detail::OpenDatabaseFile(bigDb(), false, false, {});
        raw = dao::detail::OpenConnection(bigDb(), false, false);
    }
    ~Fixture()
    {
        db->Close();
        sqlite3_close_v2(raw);
    }
};

// Built by the first case that asks, before its timed loop, so generating and opening the file is
// not measured.
Fixture& fx()
{
    static Fixture f;
    return f;
}

void BM_SpecificationLayer(benchmark::State& state)
{
    auto& f = fx();
    int assm = 1;
    size_t rows = 0;
    for (auto _ : state) {
        auto rs = f.db->OpenRecordset(QString::fromLatin1(kSpcJet), {assm});
        rows += readAll(rs);
        // Scatters the keys: 1, 7920, 18481 and so on, always within 1 to kAssemblies. The largest
        // product, 50,000 * 7919, still fits an int.
        assm = 1 + (assm * 7919) % kAssemblies;
    }
    // Averaged over the iterations, so the figure compares with the raw case's even when the two
    // ran a different number of times.
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpecificationLayer);

void BM_SpecificationRaw(benchmark::State& state)
{
    auto& f = fx();
    sqlite3_stmt* st = nullptr;
    // Prepared once outside the loop; each pass only binds and steps, while the layer case hands
    // over the statement text every time.
    sqlite3_prepare_v2(f.raw, kSpcRaw, -1, &st, nullptr);
    int assm = 1;
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, assm);
        rows += readAll(st);
        assm = 1 + (assm * 7919) % kAssemblies;
    }
    sqlite3_finalize(st);
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpecificationRaw);

void BM_PartNumberLayer(benchmark::State& state)
{
    auto& f = fx();
    int i = 1;
    for (auto _ : state) {
        // Lower case on purpose of the lookup: generate() stores capitals, so a row is found only
        // if the comparison ignores the case of Cyrillic letters.
        QString pn = QStringLiteral("абвг.%1.%2").arg(i / 1000, 6, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0'));
        auto rs = f.db->OpenRecordset(QStringLiteral("SELECT * FROM DSI WHERE PartNumb=?"), {pn});
        benchmark::DoNotOptimize(readAll(rs));
        i = 1 + (i * 7919) % kItems;
    }
}
BENCHMARK(BM_PartNumberLayer);

void BM_PartNumberRaw(benchmark::State& state)
{
    auto& f = fx();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.raw, "SELECT * FROM DSI WHERE PartNumb=?", -1, &st, nullptr);
    int i = 1;
    for (auto _ : state) {
        QByteArray pn = QStringLiteral("абвг.%1.%2").arg(i / 1000, 6, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(st, 1, pn.constData(), pn.size(), SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(readAll(st));
        i = 1 + (i * 7919) % kItems;
    }
    sqlite3_finalize(st);
}
BENCHMARK(BM_PartNumberRaw);

void BM_InsertLineLayer(benchmark::State& state)
{
    auto& f = fx();
    for (auto _ : state) {
        // One transaction for each line, so the commit is part of the measured time.
        dao::detail::BeginTransaction(*f.db);
        f.db->Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, ?, ?)"),
                      {1, 2, QStringLiteral("99"), 1});
        dao::detail::CommitTransaction(*f.db);
    }
    // Clears by position alone, so 99 must be a position no other line uses; generated ones end at
    // 20.
    f.db->Execute(QStringLiteral("DELETE * FROM SpecDSI WHERE PozN='99'"));
}
BENCHMARK(BM_InsertLineLayer);

void BM_InsertLineRaw(benchmark::State& state)
{
    auto& f = fx();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.raw, "INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, ?, ?)", -1, &st, nullptr);
    for (auto _ : state) {
        // Takes the write lock at the start, not at the insert. The results are only gathered as
        // zero or not zero, so the combined value is no SQLite code to report.
        int rc = sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int(st, 1, 1);
        sqlite3_bind_int(st, 2, 2);
        sqlite3_bind_text(st, 3, "99", 2, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, 1);
        rc |= sqlite3_step(st) != SQLITE_DONE;
        sqlite3_reset(st);
        rc |= sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            state.SkipWithError("write failed");
            // The library wants the loop left after an error is set; the clean-up below still
            // runs.
            break;
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(f.raw, "DELETE FROM SpecDSI WHERE PozN='99'", nullptr, nullptr, nullptr);
}
BENCHMARK(BM_InsertLineRaw);

void BM_OpenBig(benchmark::State& state)
{
    QString p = bigDb();
    for (auto _ : state) {
        auto db = dao::detail::OpenDatabaseFile(p, false, false, {});
        // SQLite puts off reading a file until it is first queried, so opening alone would measure
        // too little.
        benchmark::DoNotOptimize(db->OpenRecordset(QStringLiteral("SELECT * FROM AppHistory")).Fields(0));
        db->Close();
    }
}
BENCHMARK(BM_OpenBig);

// Same steps as BM_OpenBig on a file with the schema alone; the gap between the two is what the
// content adds to an open.
void BM_OpenEmpty(benchmark::State& state)
{
    QString p = emptyDb();
    for (auto _ : state) {
        auto db = dao::detail::OpenDatabaseFile(p, false, false, {});
        benchmark::DoNotOptimize(db->OpenRecordset(QStringLiteral("SELECT * FROM AppHistory")).Fields(0));
        db->Close();
    }
}
BENCHMARK(BM_OpenEmpty);

} // namespace

BENCHMARK_MAIN();
