// The journalled writes of a signed specification with years of journal behind them: the program's
// own writers, as a designer (ivanov, through his role account, so that the database's rules run),
// on two copies of one database, one with an empty specification journal, the other with 200,000
// rows of earlier days (their assemblies among the ones written, every change type). Four works:
//   0 a line's amount changed (the where-used window's edit through the specification writers),
//   1 a line added (the composition window's add),
//   2 a kit of 400 lines copied into the specification,
//   3 a component replaced in 500 lines of 500 specifications (the where-used window's group replace).
// BM_JournalOverEmpty/<work> (and …/server): the signed (approved) specifications, the full journal
// over the empty one; goal 1.2. BM_SignedOverUnsigned/<work>: on the full journal, the approved
// specifications over unsigned ones of the same lines (only the developer's rule, no journal);
// goal 1.5. Each iteration runs both sides turn about (Alternate.h); the state is put back untimed
// before each (the lines written removed, the day's journal rows deleted).
//
// The database: "osldb demo --scale 1" made here, the specifications added to it. With a server (see
// ServerBench.h) both copies are copied on to it, their accounts made there, and each case runs on
// both engines. OSL_BENCH_PLANS=1 prints the server's plans of the journal's lookups first.
//   OSL_BENCH_SERVER=… bench_journal --benchmark_repetitions=3 --benchmark_display_aggregates_only=true
#include "Alternate.h"
#include "DemoScales.h"
#include "ProgramStart.h"
#include "QtBench.h"
#include "ServerBench.h"

#include "platform/dao/Pg.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/Services.h"
#include "startup/mAPI.h"
#include "startup/mMain.h"
#include "whereused/UseLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kEarlierRows = 200000, kKitLines = 400, kReplaced = 500, kOwnLines = 50;
const QString kLogin = QStringLiteral("ivanov"), kLoginPassword = QStringLiteral("ivanov-bench");

// The items the works write, by their keys (the same in every copy).
struct Items {
    qint64 signedAssm = 0, unsignedAssm = 0, kit = 0, added = 0, replaced = 0, replacement = 0;
    std::vector<std::pair<qint64, QString>> signedOwners, unsignedOwners; // the group replace's specifications
    QString addedPN, replacementPN;
};
Items g_items;

// One database: its administrator's and the designer's connections.
struct Copy {
    QString path;
    benchsrv::ServerCopy server;
    std::shared_ptr<dao::Workspace> adminWs, userWs;
    std::shared_ptr<dao::Database> admin, user; // admin: the file's
    std::unique_ptr<dao::pg::Link> owner;       // the server's tables' owner
    qint64 lastLogRow = 0; // the journal's last row before the works
};
Copy g_copy[2][2]; // [server][0 empty journal, 1 full]
std::unique_ptr<QTemporaryDir> g_tmp;
QString g_adminPw;

void useAdmin(Copy& c)
{
    Ses().WS = c.adminWs;
    Ses().DB = c.admin;
    Ses().UserName = QStringLiteral("admin");
    Ses().UserRights = -1;
}
void useUser(Copy& c)
{
    Ses().WS = c.userWs;
    Ses().DB = c.user;
    Ses().UserName = kLogin;
    Ses().UserRights = mMain::RoleGroupMask(QStringLiteral("Konstr"));
}

qint64 idOf(const QString& sql, const dao::Params& p = {})
{
    dao::Recordset rs = ::Db().OpenRecordset(sql, p);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

// The specifications added to the demo, as the administrator: two of the same 50 lines (approved,
// and developed by the designer), a kit of 400 purchased components, and 500 approved and 500
// unsigned ones each with one line of the part the group replace replaces.
void addSpecifications()
{
    const qint64 partClass = idOf(QStringLiteral("SELECT TOP 1 ID FROM ClassDSI WHERE clGroup = 'Деталь' ORDER BY ID"));
    const qint64 assmClass = idOf(QStringLiteral("SELECT TOP 1 ID FROM ClassDSI WHERE clGroup = 'Сборка' AND clName <> '_Kit' "
                                                 "ORDER BY ID"));
    const qint64 kitClass = idOf(QStringLiteral("SELECT ID FROM ClassDSI WHERE clName = '_Kit'"));
    if (partClass == 0 || assmClass == 0 || kitClass == 0)
        throw osl::Error(1, QStringLiteral("the demo's classes are missing"));
    Ses().WS->BeginTrans();
    auto item = [&](qint64 cls, const QString& pn, int signature) {
        ::Db().Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) "
                                      "VALUES (?, ?, 'Изделие', ?, 'ivanov', 46000, ?, ?, ?, ?)"),
                       {cls, pn, signature, signature >= 3 ? QVariant(QStringLiteral("petrov")) : QVariant(),
                        signature >= 3 ? QVariant(46001) : QVariant(), signature >= 4 ? QVariant(QStringLiteral("smirnov")) : QVariant(),
                        signature >= 4 ? QVariant(46002) : QVariant()});
        return idOf(QStringLiteral("SELECT ID FROM DSI WHERE PartNumb = ?"), {pn});
    };
    auto line = [&](qint64 assm, qint64 part, int poz) {
        ::Db().Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, ?, 1)"),
                       {assm, part, QString::number(poz)});
    };
    std::vector<qint64> parts;
    for (int i = 0; i < kOwnLines + 3; ++i)
        parts.push_back(item(partClass, QStringLiteral("ЖУР.715%1.001").arg(i, 3, 10, QLatin1Char('0')), 1));
    const qint64 pkiClass = idOf(QStringLiteral("SELECT TOP 1 ClassID FROM PKIK WHERE ID > 1 ORDER BY ID"));
    std::vector<qint64> purchased;
    for (int i = 0; i < kKitLines; ++i) {
        const QString pn = QStringLiteral("ЖУР-К %1").arg(i);
        ::Db().Execute(QStringLiteral("INSERT INTO PKIK (ClassID, PartNumb, KodName, K1) VALUES (?, ?, ?, '1')"),
                       {pkiClass, pn, QStringLiteral("ЖК%1").arg(i, 6, 10, QLatin1Char('0'))});
        const qint64 pki = idOf(QStringLiteral("SELECT ID FROM PKIK WHERE PartNumb = ?"), {pn});
        ::Db().Execute(QStringLiteral("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                                      "SELECT ?, ID, '<>', 1, '<>', 1, '<>' FROM Mnf WHERE MnfName = '<>'"),
                       {pki});
        purchased.push_back(idOf(QStringLiteral("SELECT ID FROM D28K WHERE PKIID = ?"), {pki}));
    }
    g_items.signedAssm = item(assmClass, QStringLiteral("ЖУР.301001.001"), 4);
    g_items.unsignedAssm = item(assmClass, QStringLiteral("ЖУР.301002.001"), 1);
    for (qint64 assm : {g_items.signedAssm, g_items.unsignedAssm})
        for (int i = 0; i < kOwnLines; ++i)
            line(assm, parts[size_t(i)], i + 1);
    g_items.kit = item(kitClass, QStringLiteral("ЖУР.КИТ.001"), 4);
    for (int i = 0; i < kKitLines; ++i)
        ::Db().Execute(QStringLiteral("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (?, ?, ?, 2)"),
                       {g_items.kit, purchased[size_t(i)], QString::number(i + 1)});
    g_items.added = parts[size_t(kOwnLines)];
    g_items.addedPN = QStringLiteral("ЖУР.715%1.001").arg(kOwnLines, 3, 10, QLatin1Char('0'));
    g_items.replaced = parts[size_t(kOwnLines + 1)];
    g_items.replacement = parts[size_t(kOwnLines + 2)];
    g_items.replacementPN = QStringLiteral("ЖУР.715%1.001").arg(kOwnLines + 2, 3, 10, QLatin1Char('0'));
    for (int i = 0; i < 2 * kReplaced; ++i) {
        const bool approved = i < kReplaced;
        const QString pn = QStringLiteral("ЖУР.30%1.001").arg(2000 + i);
        const qint64 a = item(assmClass, pn, approved ? 4 : 1);
        line(a, g_items.replaced, 1);
        (approved ? g_items.signedOwners : g_items.unsignedOwners).emplace_back(a, pn);
    }
    Ses().WS->CommitTrans();
}

// The journal of earlier days: 200,000 rows over four years, of the bench's assemblies and others,
// of every change type, by several writers.
void addEarlierJournal(sqlite3* h, qint64 today)
{
    const QByteArray sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(kEarlierRows - 1) +
        ") INSERT INTO LogSpc (Date, Time, AssmPN, AssmKN, Isp, ActionID, PozN, PartPN, PartKN, Old, New, Author, SpcTabl, "
        "NomerIzv) SELECT " + QByteArray::number(today - 1) + " - i % 1500, 0.5, "
        "CASE i % 4 WHEN 0 THEN 'ЖУР.301001.001' WHEN 1 THEN 'ЖУР.30' || (2000 + i % 1000) || '.001' "
        "ELSE 'АБВГ.' || (300000 + i % 5000) || '.001' END, 'Изделие', '-', 1 + i % 29, '1', "
        "'ЖУР.715' || substr('000' || (i % 500), -3) || '.001', 'Деталь', '1', '2', "
        "CASE i % 3 WHEN 0 THEN 'ivanov' WHEN 1 THEN 'petrov' ELSE 'sidorova' END, 2, '<>' FROM n";
    char* err = nullptr;
    if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "?");
        sqlite3_free(err);
        throw osl::Error(1, msg);
    }
}

// The administrator of the file.
void openAdmin(Copy& c, const QString& target)
{
    dao::DBEngine::SetSystemDB(c.path.left(c.path.size() - 3) + QStringLiteral("mdw"));
    dao::Settings::SetDatabasePath(c.path);
    c.adminWs = dao::DBEngine::CreateWorkspace(QStringLiteral("A"), QStringLiteral("admin"), g_adminPw);
    c.admin = c.adminWs->OpenDatabase(target, false, false,
                                      QStringLiteral(";pwd=") + dao::Settings::Value(QStringLiteral("DatabasePassword")));
    useAdmin(c);
    c.lastLogRow = idOf(QStringLiteral("SELECT Max(ID) FROM LogSpc"));
}

// The designer through his role account, as the program logs him in.
void openUser(Copy& c)
{
    dao::DBEngine::SetSystemDB(c.path.left(c.path.size() - 3) + QStringLiteral("mdw"));
    dao::Settings::SetDatabasePath(c.path);
    if (c.owner) // on a server the role account's connection is the login's, which logs in first
        dao::DBEngine::CreateWorkspace(QStringLiteral("L"), kLogin, kLoginPassword)->Close();
    c.userWs = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QLatin1Char('_') + kLogin,
                                              dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), kLogin));
    try {
        c.user = c.userWs->OpenDatabase(c.path, false, false,
                                        QStringLiteral(";pwd=") + dao::Settings::Value(QStringLiteral("DatabasePassword")));
    } catch (const osl::Error& e) {
        std::fprintf(stderr, "the designer's login to %s: %s\n", c.path.toUtf8().constData(), e.description().toUtf8().constData());
        throw;
    }
}

// Copies the database file with its workgroup and settings into a folder of its own.
QString copyFiles(const QString& from, const QString& dir)
{
    QDir().mkpath(dir);
    const QString base = QFileInfo(from).completeBaseName();
    for (const char* ext : {".mdb", ".mdw", ".ini"})
        QFile::copy(QFileInfo(from).path() + u'/' + base + QLatin1String(ext), dir + u'/' + base + QLatin1String(ext));
    return dir + u'/' + base + QStringLiteral(".mdb");
}

// The state before a work: the lines it wrote removed, the day's journal rows deleted.
void putBack(Copy& c)
{
    if (c.owner) {
        const QByteArray keys = QByteArray::number(g_items.signedAssm) + ", " + QByteArray::number(g_items.unsignedAssm);
        c.owner->command("DELETE FROM logspc WHERE id > " + QByteArray::number(c.lastLogRow));
        c.owner->command("DELETE FROM specdsi WHERE assmid IN (" + keys + ") AND partid = " + QByteArray::number(g_items.added));
        c.owner->command("DELETE FROM spck WHERE assmid IN (" + keys + ")");
        c.owner->command("UPDATE specdsi SET partid = " + QByteArray::number(g_items.replaced) + " WHERE partid = " +
                         QByteArray::number(g_items.replacement));
        return;
    }
    useAdmin(c);
    ::Db().Execute(QStringLiteral("DELETE FROM LogSpc WHERE ID > ?"), {c.lastLogRow});
    ::Db().Execute(QStringLiteral("DELETE FROM SpecDSI WHERE AssmID IN (?, ?) AND PartID = ?"),
                   {g_items.signedAssm, g_items.unsignedAssm, g_items.added});
    ::Db().Execute(QStringLiteral("DELETE FROM SpcK WHERE AssmID IN (?, ?)"), {g_items.signedAssm, g_items.unsignedAssm});
    ::Db().Execute(QStringLiteral("UPDATE SpecDSI SET PartID = ? WHERE PartID = ?"), {g_items.replaced, g_items.replacement});
}

// The works, as the designer on the copy: on the approved specifications or on the unsigned ones.
void lineEdit(bool approved)
{
    UseLines::Request r;
    r.Kind = 2;
    r.CompType = 2;
    r.AssmID = approved ? g_items.signedAssm : g_items.unsignedAssm;
    r.PartID = idOf(QStringLiteral("SELECT TOP 1 PartID FROM SpecDSI WHERE AssmID = ? ORDER BY ID"), {r.AssmID});
    r.AssmPN = approved ? QStringLiteral("ЖУР.301001.001") : QStringLiteral("ЖУР.301002.001");
    r.Signature = mMain::GetSignature(r.AssmID);
    r.Field = QStringLiteral("Amount");
    if (!UseLines::Read(r))
        throw osl::Error(1, QStringLiteral("the line is gone"));
    r.OldValue = r.Line.Amount;
    r.NewValue = r.Line.Amount.toInt() == 1 ? 2 : 1;
    const QString refusal = UseLines::Check(r, true);
    if (!refusal.isEmpty())
        throw osl::Error(1, refusal);
    Ses().WS->BeginTrans();
    UseLines::Write(r, true);
    Ses().WS->CommitTrans();
}

SpcCtx loaded(bool approved)
{
    SpcCtx c;
    c.Spc.ID = approved ? g_items.signedAssm : g_items.unsignedAssm;
    c.Spc.PN = approved ? QStringLiteral("ЖУР.301001.001") : QStringLiteral("ЖУР.301002.001");
    c.ClassGroup = QStringLiteral("Сборка");
    mSpcEdit::GetAssmData(c);
    return c;
}

void addLine(bool approved)
{
    SpcCtx c = loaded(approved);
    SpcEditRequest r;
    r.After.Kind = 2;
    r.After.TableType = 2;
    r.After.PartID = g_items.added;
    r.After.PozN = QStringLiteral("99");
    r.After.Amount = 1;
    r.After.PN = g_items.addedPN;
    r.After.KN = QStringLiteral("Изделие");
    r.After.CodePN = g_items.addedPN;
    if (!mSpcEdit::AddSpcRecordGroup(r, c))
        throw osl::Error(1, QStringLiteral("the line was not added"));
}

void copyKit(bool approved)
{
    SpcCtx c = loaded(approved);
    if (!mSpcEdit::AddKitToSpc(c, g_items.kit))
        throw osl::Error(1, QStringLiteral("the kit was not copied"));
}

void groupReplace(bool approved)
{
    std::vector<UseLines::Request> plan;
    for (const auto& [owner, pn] : approved ? g_items.signedOwners : g_items.unsignedOwners) {
        UseLines::Request r;
        r.Kind = 2;
        r.CompType = 2;
        r.AssmID = owner;
        r.PartID = g_items.replaced;
        r.AssmPN = pn;
        r.Signature = mMain::GetSignature(owner);
        r.Field = QStringLiteral("PartID");
        r.OldValue = g_items.replaced;
        r.NewValue = g_items.replacement;
        r.NewPN = g_items.replacementPN;
        if (!UseLines::Read(r))
            throw osl::Error(1, QStringLiteral("a line is gone"));
        const QString refusal = UseLines::Check(r, true);
        if (!refusal.isEmpty())
            throw osl::Error(1, refusal);
        plan.push_back(r);
    }
    UseLines::MergeWholeLines(plan);
    Ses().WS->BeginTrans();
    size_t at = 0;
    try {
        UseLines::WriteInKeyOrder(plan, true, at);
    } catch (...) {
        Ses().WS->Rollback();
        throw;
    }
    Ses().WS->CommitTrans();
}

// With OSL_BENCH_PLANS: the server's plans of the journal's lookups on the full journal, as the
// designer's connection words them (its parameters as the program binds them).
void printPlans(Copy& c, qint64 today)
{
    const struct {
        const char* jet;
        const char* values;
    } lookups[] = {
        {"SELECT * FROM LogSpc WHERE [Date] = ? AND AssmPN = ? AND +ActionID = ? AND PozN = ? AND PartPN = ? AND Old = ? "
         "AND New = ? AND Author = ?",
         "(%1::int8, 'ЖУР.301001.001', 3::int8, '1', 'x', '1', '2', 'ivanov')"},
        {"SELECT TOP 1 [Date] FROM LogSpc WHERE [Date] > ? AND Author = ?", "(%1::int8, 'ivanov')"},
    };
    for (const auto& l : lookups) {
        const QString sql = dao::detail::TranslateFor(*c.user, QString::fromUtf8(l.jet));
        c.owner->command("DEALLOCATE ALL");
        c.owner->command(("PREPARE p AS " + sql).toUtf8());
        const dao::pg::Result r = c.owner->run(
            ("EXPLAIN ANALYZE EXECUTE p" + QString::fromUtf8(l.values).arg(today)).toUtf8(), {});
        std::printf("%s\n", sql.toUtf8().constData());
        for (int i = 0; i < r.rows(); ++i)
            std::printf("  %s\n", r.text(i, 0).toUtf8().constData());
    }
}

void (*const kWorks[])(bool) = {lineEdit, addLine, copyKit, groupReplace};
const char* const kWorkNames[] = {"line edit", "added line", "kit of 400 lines", "group replace of 500 lines"};

void run(benchmark::State& state, bool server, bool overEmpty)
{
    Copy(&c)[2] = g_copy[int(server)];
    if (server && !c[0].server.active()) {
        state.SkipWithError("no server");
        return;
    }
    const auto work = kWorks[state.range(0)];
    try {
        // overEmpty: side 0 the empty journal, 1 the full, both approved; else both the full journal,
        // side 0 unsigned, 1 approved
        benchpair::Alternate(
            state, overEmpty ? "empty" : "unsigned", overEmpty ? "full" : "approved",
            [&](int side) {
                useUser(c[overEmpty ? side : 1]);
                work(overEmpty || side == 1);
            },
            [&](int side) { putBack(c[overEmpty ? side : 1]); });
    } catch (const osl::Error& e) {
        state.SkipWithError(e.description().toUtf8().constData());
    }
}
void BM_JournalOverEmpty(benchmark::State& state, bool server) { run(state, server, true); }
void BM_SignedOverUnsigned(benchmark::State& state, bool server) { run(state, server, false); }

} // namespace

int main(int argc, char** argv)
{
    ProgramStart start;
    const auto app = StartQtBench(argc, argv);
    if (!app)
        return 1;
    g_tmp = std::make_unique<QTemporaryDir>();
    benchdemo::QuietUi quiet;
    ui::setBackend(&quiet);
    // the add's execution chooser: the specification alone
    Svc().ChooseExecutions = [](SpcCtx&, const SpcLine&) { return true; };
    try {
        benchdemo::Db demo;
        if (!benchdemo::prepare(demo, "OSL_BENCH_DB1", 1, *g_tmp)) {
            std::fprintf(stderr, "no demo database (build the osldb tool)\n");
            return 1;
        }
        g_adminPw = demo.adminPw;
        const QString base = copyFiles(demo.path, g_tmp->filePath(QStringLiteral("base")));
        {
            Copy b;
            b.path = base;
            openAdmin(b, base);
            if (!mAPI::LoadSystemIDs())
                throw osl::Error(1, QStringLiteral("system records missing"));
            mAPI::InitSQL();
            addSpecifications();
            const qint64 today = mSpcEdit::TodayNumber();
            b.admin->Close();
            for (int full = 0; full < 2; ++full) {
                const QString path = copyFiles(base, g_tmp->filePath(full ? QStringLiteral("full") : QStringLiteral("empty")));
                if (full) {
                    auto db = dao::detail::OpenDatabaseFile(path, false, false,
                                                            dao::detail::SettingFor(path, QStringLiteral("DatabasePassword")));
                    addEarlierJournal(db->handle(), today);
                    db->Close();
                }
                g_copy[0][full].path = path;
            }
        }
        bool server = true;
        for (int full = 0; full < 2; ++full) {
            const QString file = g_copy[0][full].path;
            Copy& s = g_copy[1][full];
            s.path = copyFiles(file, g_tmp->filePath(full ? QStringLiteral("srv-full") : QStringLiteral("srv-empty")));
            if (!server || !s.server.make(s.path)) {
                server = false;
                continue;
            }
            s.owner = dao::pg::Connect(s.server.conninfo());
            s.lastLogRow = s.owner->run("SELECT coalesce(max(id), 0) FROM logspc", {}).text(0, 0).toLongLong();
            QFile ini(s.path.left(s.path.size() - 3) + QStringLiteral("ini"));
            ini.open(QIODevice::Append);
            ini.write(("\nServer=" + s.server.conninfo() + "\n").toUtf8());
            ini.close();
            QByteArray out;
            if (!benchsrv::runTool({QStringLiteral("user"), QStringLiteral("roles"), s.path}, g_adminPw, &out)) {
                std::fprintf(stderr, "server cases skipped: the roles were not made\n%s\n", out.constData());
                server = false;
                continue;
            }
            // the designer's own password there (his role account's connection is his login's)
            s.owner->command("ALTER ROLE " + s.owner->ident(dao::pg::RoleName(s.server.conninfo(), kLogin)) + " PASSWORD '" +
                             kLoginPassword.toUtf8() + "'");
        }
        for (int full = 0; full < 2; ++full) {
            openAdmin(g_copy[0][full], g_copy[0][full].path);
            openUser(g_copy[0][full]);
            if (server)
                openUser(g_copy[1][full]);
        }
        if (qEnvironmentVariableIsSet("OSL_BENCH_PLANS") && server) {
            useUser(g_copy[1][1]);
            printPlans(g_copy[1][1], mSpcEdit::TodayNumber());
        }
        const struct {
            const char* name;
            benchsrv::Case fn;
            double goal;
            const char* what;
        } pairs[] = {{"BM_JournalOverEmpty", BM_JournalOverEmpty, 1.2, "200,000 rows / empty journal"},
                     {"BM_SignedOverUnsigned", BM_SignedOverUnsigned, 1.5, "approved / unsigned"}};
        for (const auto& p : pairs) {
            benchsrv::registerBoth(p.name, p.fn, server, [](benchmark::internal::Benchmark* b) {
                b->DenseRange(0, 3)->Apply(benchpair::Paired)->MinTime(1.0);
            });
            for (int w = 0; w < 4; ++w)
                for (const char* engine : {"", "/server"})
                    benchsrv::setGoal(p.name + std::string(engine) + '/' + std::to_string(w), p.goal,
                                      std::string(p.what) + ", " + kWorkNames[w]);
        }
        benchsrv::RatioReporter report;
        benchmark::RunSpecifiedBenchmarks(&report);
    } catch (const osl::Error& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().toUtf8().constData());
        return 1;
    }
    ui::setBackend(nullptr);
    for (auto& engine : g_copy)
        for (Copy& c : engine) {
            c.owner.reset();
            if (c.user)
                c.user->Close();
            if (c.admin)
                c.admin->Close();
            c.server.drop();
        }
    Ses().DB.reset();
    Ses().WS.reset();
    return 0;
}
