// osldb's server mode: an installation whose database lives on a PostgreSQL server, and the move of a
// database file to a server with a row count and a checksum per table on both sides.
#include "osldb.h"

#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace osldb {

namespace {

void print(const QString& s)
{
    QByteArray u = s.toUtf8();
    std::fwrite(u.constData(), 1, size_t(u.size()), stdout);
}

// One value as text that is the same whichever engine it was read from.
QByteArray canonical(const QVariant& v)
{
    if (dao::IsNull(v))
        return QByteArrayLiteral("\x01N");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "-1" : "0";
    case QMetaType::Double: {
        double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::QDateTime:
        return QByteArray::number(dao::ToJetDate(v.toDateTime()), 'g', 17);
    case QMetaType::QByteArray:
        return v.toByteArray().toHex();
    default:
        return v.toString().toUtf8();
    }
}

struct TableSum {
    qint64 rows = 0;
    quint64 sum = 0; // sum of the rows' hashes: the same whatever order the rows come in
};

void addRow(TableSum& t, const QVariantList& row)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QVariant& v : row) {
        h.addData(canonical(v));
        h.addData(QByteArrayView("\x1f", 1));
    }
    QByteArray r = h.result();
    quint64 x = 0;
    for (int k = 0; k < 8; ++k)
        x = (x << 8) | quint8(r[k]);
    t.sum += x;
    ++t.rows;
}

// How each column of the file's table is read: as stored (a date the day number it is, to the last
// bit, not a time rounded to a millisecond), Yes/No as a truth value.
std::vector<int> convsOf(sqlite3_stmt* st, const dao::jet::TableDef& def)
{
    std::vector<int> conv;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const int k = def.indexOf(QString::fromUtf8(sqlite3_column_name(st, i)));
        conv.push_back(k < 0 ? dao::detail::ConvPlain : dao::detail::ConvOf(def.columns[size_t(k)].declType.toUtf8().constData()));
    }
    return conv;
}

// The rows of a table of the file, each as stored; false when it cannot be read.
bool fileRows(sqlite3* db, const QString& table, const dao::jet::TableDef& def, QStringList* names,
              const std::function<void(const QVariantList&)>& each)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT * FROM \"" + table.toUtf8().replace('"', "\"\"") + '"';
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    const int n = sqlite3_column_count(st);
    const std::vector<int> conv = convsOf(st, def);
    if (names)
        for (int i = 0; i < n; ++i)
            *names << QString::fromUtf8(sqlite3_column_name(st, i));
    QVariantList row;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.clear();
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                row << QVariant();
                break;
            case SQLITE_INTEGER:
                if (conv[size_t(i)] == dao::detail::ConvBool)
                    row << QVariant(sqlite3_column_int64(st, i) != 0);
                else if (conv[size_t(i)] == dao::detail::ConvDate)
                    row << QVariant(double(sqlite3_column_int64(st, i)));
                else
                    row << QVariant(qint64(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                row << QVariant(sqlite3_column_double(st, i));
                break;
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
                break;
            default:
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                  sqlite3_column_bytes(st, i)));
            }
        }
        each(row);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// The rows of a table of the server, each as stored (a date its day number).
TableSum serverChecksum(dao::pg::Link& l, const QString& table, const dao::jet::TableDef& def)
{
    TableSum t;
    const dao::pg::Result r = l.run(("SELECT * FROM " + l.ident(table.toLower())), {});
    std::vector<int> conv;
    for (int i = 0; i < r.cols(); ++i) {
        const int k = def.indexOf(r.name(i));
        const int c = k < 0 ? dao::detail::ConvPlain : dao::detail::ConvOf(def.columns[size_t(k)].declType.toUtf8().constData());
        conv.push_back(c == dao::detail::ConvDate ? dao::detail::ConvPlain : c);
    }
    QVariantList row;
    for (int i = 0; i < r.rows(); ++i) {
        row.clear();
        for (int k = 0; k < r.cols(); ++k)
            row << r.value(i, k, conv[size_t(k)]);
        addRow(t, row);
    }
    return t;
}

QString hex(quint64 x) { return QStringLiteral("%1").arg(x, 16, 16, QLatin1Char('0')); }

} // namespace

namespace {
// Said where the account of osldb cannot refuse large objects (it is no superuser).
const QString kLargeObjectsOpen = QStringLiteral(
    "the server lets every login create large objects; a superuser refuses them in this database with: REVOKE EXECUTE "
    "ON FUNCTION lo_creat(integer), lo_create(oid), lo_import(text), lo_import(text, oid), lo_from_bytea(oid, bytea) "
    "FROM PUBLIC\n");

// A database made by an older version gets the schema's indexes: a missing one is made, one on other
// columns made anew. Gives the names of those made.
QStringList BringIndexes(dao::pg::Link& link)
{
    static const QRegularExpression indexRe(QStringLiteral(R"re(^CREATE (UNIQUE )?INDEX "([^"]+)" ON "[^"]+" \((.*)\)$)re"));
    QStringList made;
    for (const QString& stmt : SchemaStatements())
        for (const QString& pg : dao::pg::SchemaStatement(stmt)) {
            const QRegularExpressionMatch m = indexRe.match(pg);
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(2);
            QString wanted = m.captured(3);
            wanted.remove(u'"').remove(u' ');
            const dao::pg::Result has = link.run(
                "SELECT i.indisunique::text, array_to_string(array(SELECT a.attname FROM unnest(i.indkey::int2[]) "
                "WITH ORDINALITY AS k(n, o) JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.n "
                "ORDER BY k.o), ',') FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relname = $1 "
                "AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())",
                {name});
            if (has.rows() > 0) {
                if (has.text(0, 1) == wanted && (has.text(0, 0) == QLatin1String("true")) == !m.captured(1).isEmpty())
                    continue;
                link.command("DROP INDEX " + link.ident(name));
            }
            link.command(pg.toUtf8());
            made << name;
        }
    return made;
}
} // namespace

int RunCreateServer(const QString& conninfo, const QString& dbPathArg)
{
    try {
        const QString dbPath = QFileInfo(dbPathArg).absoluteFilePath();
        if (!dbPath.endsWith(QLatin1String(".mdb")))
            return Fail(QStringLiteral("the installation's name must end in .mdb"));
        const QString mdw = WorkgroupPath(dbPath);
        dao::Settings::SetDatabasePath(dbPath);
        const QString ini = dao::Settings::FilePath();
        for (const QString& p : {mdw, ini})
            if (QFileInfo::exists(p))
                return Fail(QStringLiteral("%1 already exists; nothing was changed").arg(QDir::toNativeSeparators(p)));
        const QString pw = Password("OSL_ADMIN_PASSWORD", QStringLiteral("password for the administrator \"admin\": "), true);
        const QString permissions = PermissionText();
        dao::pg::CreateDatabase(conninfo, SchemaStatements(), OfficeZoneOption());
        QStringList created;
        try {
            {
                // the modes of a file installation's, before anything is written into it
                QFile f(ini);
                if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    return Fail(QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(ini)));
            }
            created << ini;
            RestrictToGroup(ini, false);
            dao::Settings::SetValue(QStringLiteral("Server"), conninfo);
            dao::Settings::SetValue(QStringLiteral("RoleKey"), dao::NewRandomKey());
            const QString roleKey = dao::Settings::Value(QStringLiteral("RoleKey"));
            dao::DBEngine::CreateWorkgroup(mdw, QStringLiteral("admin"), pw);
            created << mdw;
            RestrictToGroup(mdw, true);
            dao::DBEngine::SetSystemDB(mdw);
            auto ws = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("admin"), pw);
            for (const rights::Role& r : rights::kRoles)
                ws->CreateGroup(QString::fromLatin1(r.group));
            // the groups' table privileges on the server, granted by the owner of the tables
            dao::detail::ApplyPermissionText(mdw, permissions);
            ws->CreateUser(QStringLiteral("_Guest"), dao::DeriveRolePassword(roleKey, QStringLiteral("Guest")));
            ws->AddUserToGroup(QStringLiteral("_Guest"), QStringLiteral("Users"));
            ws->Close();
        } catch (...) {
            for (const QString& p : created)
                QFile::remove(p);
            throw;
        }
        print(QStringLiteral("created the database on the server, %1 and %2\n")
                  .arg(QDir::toNativeSeparators(mdw), QDir::toNativeSeparators(ini)));
        {
            // asked again: refused already where this account may refuse them
            auto link = dao::pg::Connect(conninfo);
            const bool refused = dao::pg::Roles(*link, conninfo).refuseLargeObjects();
            dao::pg::Release(std::move(link));
            if (!refused)
                print(kLargeObjectsOpen);
        }
        return 0;
    } catch (const osl::Error& e) {
        return Fail(e);
    }
}

namespace {

constexpr char kCopyMark[] = "copied from a database file by osldb copy, ";

struct Sums {
    QStringList lines; // one a table: name, rows and checksum on both sides
    QString firstDifferent;
};

// Rows and checksum of every table on both sides, as the server's link sees them (inside its
// transaction when it is in one).
Sums compare(sqlite3* file, dao::pg::Link& dst, const QStringList& tables)
{
    Sums out;
    for (const QString& t : tables) {
        std::shared_ptr<dao::jet::TableDef> def = dst.loadTable(t);
        TableSum a, b;
        if (def) {
            fileRows(file, t, *def, nullptr, [&](const QVariantList& row) { addRow(a, row); });
            b = serverChecksum(dst, t, *def);
        }
        const bool same = def && a.rows == b.rows && a.sum == b.sum;
        if (!same && out.firstDifferent.isEmpty())
            out.firstDifferent = t;
        out.lines << QStringLiteral("%1\t%2\t%3\t%4\t%5%6\n")
                         .arg(t)
                         .arg(a.rows)
                         .arg(hex(a.sum))
                         .arg(b.rows)
                         .arg(hex(b.sum), same ? QString() : QStringLiteral("\tDIFFERENT"));
    }
    return out;
}

void printSums(const Sums& s)
{
    print(QStringLiteral("table\trows (file)\tchecksum (file)\trows (server)\tchecksum (server)\n"));
    for (const QString& l : s.lines)
        print(l);
}

void printNext(const QString& dbPath, const QString& conninfo)
{
    // what is left of the file installation in the shared folder: every row, readable by the group
    print(QStringLiteral("next: move %1 out of the shared folder (a backup only the administrator reads: a server "
                         "installation has no database file), delete the DatabasePassword= line of %2 and add "
                         "Server=%3 to it, then run osldb user roles %1\n")
              .arg(QDir::toNativeSeparators(dbPath), QDir::toNativeSeparators(dao::Settings::FilePath()), conninfo));
}

// Copies the rows of every table of the file on the link, in its transaction.
void copyRows(sqlite3* file, dao::pg::Link& dst, const QStringList& tables)
{
    // the autonumber counters of the file: a deleted highest key is not handed out again
    QHash<QString, qint64> counters;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(file, "SELECT name, seq FROM sqlite_sequence", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                counters.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower(),
                                sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
    }
    for (const QString& t : tables) {
        std::shared_ptr<dao::jet::TableDef> def = dst.loadTable(t);
        if (!def)
            throw osl::Error(3078, QStringLiteral("the table %1 of the file is not in the schema").arg(t));
        // the fixed rows of a new database come from the file as well
        dst.run(QStringLiteral("DELETE FROM \"%1\"").arg(t.toLower()).toUtf8(), {});
        // the keys come from the file; the counter is set once after the rows, not row by row
        const bool counted = def->primaryKey >= 0
                             && dst.run("SELECT 1 FROM pg_trigger WHERE tgrelid = $1::regclass AND tgname = 'osl_key'",
                                        {QStringLiteral("\"%1\"").arg(t.toLower())})
                                        .rows() > 0;
        if (counted)
            dst.command(QStringLiteral("ALTER TABLE \"%1\" DISABLE TRIGGER osl_key").arg(t.toLower()).toUtf8());
        // the values as the file stores them: a date's day number to the last bit
        QStringList fields;
        {
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = "SELECT * FROM \"" + t.toUtf8().replace('"', "\"\"") + "\" LIMIT 0";
            if (sqlite3_prepare_v2(file, sql.constData(), -1, &st, nullptr) == SQLITE_OK)
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    fields << QString::fromUtf8(sqlite3_column_name(st, i));
            sqlite3_finalize(st);
        }
        const int n = int(fields.size());
        QStringList names;
        for (const QString& f : fields)
            names << u'"' + f.toLower() + u'"';
        const QString head = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES ").arg(t.toLower(), names.join(u','));
        // many rows a statement: a round trip per row would make a large database take many minutes
        const int perStatement = std::max(1, std::min(500, 30000 / std::max(1, n)));
        dao::Params batch;
        auto flush = [&] {
            if (batch.isEmpty())
                return;
            QString sql = head;
            for (int k = 0; k < batch.size(); ++k)
                sql += QLatin1String(k == 0 ? "($" : k % n == 0 ? "),($" : ",$") + QString::number(k + 1);
            try {
                dst.runOnce((sql + u')').toUtf8(), batch);
            } catch (const osl::Error& e) {
                throw osl::Error(e.number(), QStringLiteral("%1 (table %2)").arg(e.description(), t));
            }
            batch.clear();
        };
        const bool read = fileRows(file, t, *def, nullptr, [&](const QVariantList& row) {
            batch << row;
            if (batch.size() >= n * perStatement)
                flush();
        });
        if (!read)
            throw osl::Error(3001, QStringLiteral("cannot read the table %1 of the file").arg(t));
        flush();
        if (counted) {
            // past the highest key copied and past the file's own counter
            const QString col = def->columns[def->primaryKey].name.toLower();
            dst.run(QStringLiteral("SELECT setval(pg_get_serial_sequence('\"%1\"', '%2'), greatest(top, 1), top > 0) FROM "
                                   "(SELECT greatest($1::bigint, (SELECT coalesce(max(\"%2\"), 0) FROM \"%1\")) AS top) k")
                        .arg(t.toLower(), col)
                        .toUtf8(),
                    {counters.value(t.toLower())});
            dst.command(QStringLiteral("ALTER TABLE \"%1\" ENABLE TRIGGER osl_key").arg(t.toLower()).toUtf8());
        }
    }
}

} // namespace

// The schema and every row in one transaction of the server: an interrupted or failed copy leaves
// the database empty, as it was; the checksums are compared before the commit. A database that has
// tables is compared with the file: a whole copy of it (one whose report was lost) is reported again.
int RunCopy(const QString& dbPathArg, const QString& conninfo)
{
    const QString dbPath = QFileInfo(dbPathArg).absoluteFilePath();
    if (!QFileInfo(dbPath).isFile())
        return Fail(QStringLiteral("no database file %1").arg(QDir::toNativeSeparators(dbPath)));
    dao::Settings::SetDatabasePath(dbPath);
    if (!dao::detail::SettingFor(dbPath, QStringLiteral("Server")).isEmpty())
        return Fail(QStringLiteral("%1 names a server (Server=…); the copy reads the file itself").arg(dao::Settings::FilePath()));
    const dao::detail::FileDatabase file = [&] {
        try {
            return dao::detail::OpenFileDatabase(dbPath, false, true, dao::Settings::Value(QStringLiteral("DatabasePassword")));
        } catch (const osl::Error& e) {
            // the copy only reads the file: a journal to play back is left to the check
            ThrowNamingPendingJournal(e, dbPath, QStringLiteral("then copy again; nothing was written to the server"));
        }
    }();
    QStringList tables;
    for (const QString& t : file.db->TableNames())
        if (!t.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
            tables << t;

    // values the server would refuse: named before anything is written
    {
        const int limit = 20;
        const QList<UnfitValue> unfit = UnfitValues(file.handle, limit);
        if (!unfit.isEmpty()) {
            QStringList lines;
            for (const UnfitValue& v : unfit)
                lines << Describe(v);
            return Fail(QStringLiteral("the file keeps values their columns cannot hold, which the server refuses "
                                       "(table, row, column, value%1):\n%2\nmend or clear them (osldb sql), check the "
                                       "file (osldb check) and copy again; nothing was written to the server")
                            .arg(unfit.size() >= limit ? QStringLiteral("; the first %1").arg(limit) : QString(),
                                 lines.join(u'\n')));
        }
    }

    dao::pg::Link dst(conninfo);
    if (!dst.tableNames().isEmpty()) {
        // a copy commits whole or not at all: tables here are a whole copy of this file (its report
        // lost with an interrupted run), or a database that is not this file's copy
        const Sums sums = compare(file.handle, dst, tables);
        const bool copied = dst.run("SELECT 1 FROM pg_database WHERE datname = current_database() AND "
                                    "left(shobj_description(oid, 'pg_database'), length($1)) = $1",
                                    {QString::fromLatin1(kCopyMark)})
                                .rows() > 0;
        if (copied && sums.firstDifferent.isEmpty()) {
            printSums(sums);
            print(QStringLiteral("the database of %1 already holds a whole copy of the file (the same rows and "
                                 "checksums); nothing was changed\n")
                      .arg(conninfo));
            printNext(dbPath, conninfo);
            return 0;
        }
        return Fail(QStringLiteral("the database of %1 already has tables, and they are not a copy of this file (the "
                                   "%2): the copy needs an empty database. A copy that fails or is "
                                   "interrupted leaves none behind, so these are another installation's tables or "
                                   "an earlier version's unfinished copy; if no installation uses this database, "
                                   "drop it and make it anew, empty (dropdb, createdb as the README shows), and copy "
                                   "again; \"osldb create --server\" makes a new installation, not a place to copy "
                                   "into; nothing was changed")
                        .arg(conninfo, sums.firstDifferent.isEmpty()
                                           ? QStringLiteral("the same rows, but not made by a copy")
                                           : QStringLiteral("the table %1 differs").arg(sums.firstDifferent)));
    }
    Sums sums;
    dst.command("BEGIN");
    bool committing = false;
    try {
        // the office's zone as the file keeps it, unless another is given
        QString zone = OfficeZoneOption();
        if (zone.isEmpty())
            zone = dao::detail::FileOfficeZone(file.handle);
        dao::pg::CreateSchema(dst, SchemaStatements(), zone);
        copyRows(file.handle, dst, tables);
        sums = compare(file.handle, dst, tables);
        if (!sums.firstDifferent.isEmpty()) {
            dst.command("ROLLBACK");
            printSums(sums);
            return Fail(QStringLiteral("the copy differs from the file (the table %1); nothing was written to the server")
                            .arg(sums.firstDifferent));
        }
        // what tells a copy's database from an installation's, should the copy be run again
        dst.run("DO $d$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
                "'" + QByteArray(kCopyMark) + "' || now()::text); "
                "EXCEPTION WHEN insufficient_privilege THEN NULL; END $d$",
                {});
        committing = true;
        dst.command("COMMIT");
    } catch (const osl::Error& e) {
        try {
            dst.command("ROLLBACK");
        } catch (...) {
        }
        // a commit whose answer was lost may have reached the server: the next run finds out
        if (committing)
            return Fail(osl::Error(e.number(), e.description() + QStringLiteral("; the answer to the commit was lost, so "
                                                                                "the copy is either whole or undone: run the "
                                                                                "copy again, it copies into the empty "
                                                                                "database or finds the whole copy")));
        return Fail(osl::Error(e.number(), e.description() + QStringLiteral("; the copy was undone, nothing was written to the server")));
    }
    // Committed: the copy is whole whatever the housekeeping below meets (a full disk, a restart of
    // the server), which only costs the first users' speed until the server's autovacuum comes round.
    QString housekeeping;
    try {
        // The planner's statistics, the rows' visibility marks and map now: else the server's
        // autovacuum comes round to the million new rows a minute later, while the first users work.
        // Only the copied tables: the owner of the tables may vacuum those, not the server's catalogue.
        QStringList copied;
        for (const QString& t : tables)
            copied << QString::fromUtf8(dst.ident(t.toLower()));
        if (!copied.isEmpty())
            dst.command(("VACUUM (ANALYZE) " + copied.join(QStringLiteral(", "))).toUtf8());
    } catch (const osl::Error& e) {
        housekeeping = QStringLiteral("error %1: %2").arg(e.number()).arg(e.description());
    }

    printSums(sums);
    print(QStringLiteral("copied %1 tables\n").arg(tables.size()));
    if (!housekeeping.isEmpty())
        std::fprintf(stderr, "osldb: warning: the copy is committed and whole (the checksums above); only the "
                             "housekeeping after it failed: VACUUM (ANALYZE) of the copied tables, %s. The server's "
                             "autovacuum does it later; to have it now, run VACUUM (ANALYZE) in the database as "
                             "its owner\n",
                     housekeeping.toUtf8().constData());
    printNext(dbPath, conninfo);
    return 0;
}

int RunServerRoles(const QString& dbPathArg)
{
    try {
        const QString dbPath = QFileInfo(dbPathArg).absoluteFilePath();
        dao::Settings::SetDatabasePath(dbPath);
        const QString server = dao::detail::SettingFor(dbPath, QStringLiteral("Server"));
        if (server.isEmpty())
            return Fail(QStringLiteral("%1 names no server (Server=…)").arg(dao::Settings::FilePath()));
        const QString roleKey = dao::Settings::Value(QStringLiteral("RoleKey"));
        if (roleKey.isEmpty())
            return Fail(QStringLiteral("no RoleKey in %1").arg(dao::Settings::FilePath()));
        dao::detail::Workgroup wg(WorkgroupPath(dbPath));
        const QString adminUser = qEnvironmentVariable("OSL_ADMIN_USER", QStringLiteral("admin"));
        const QString adminPw = Password("OSL_ADMIN_PASSWORD", QStringLiteral("password of \"%1\": ").arg(adminUser), false);
        // the server has no account yet: the workgroup file checks the administrator
        const QString admin = wg.Authenticate(adminUser, adminPw);
        if (!wg.IsMember(admin, QStringLiteral("Admins")))
            return Fail(QStringLiteral("\"%1\" is not a member of \"Admins\"").arg(admin));

        auto link = dao::pg::Connect(server);
        link->command("BEGIN");
        dao::pg::Roles roles(*link, server);
        // repeatable: what exists is kept (a login's password too) and brought up to date
        QStringList groups;
        for (const QString& g : wg.Groups()) {
            if (!roles.exists(g))
                roles.createGroup(g);
            if (g.compare(QLatin1String("Admins"), Qt::CaseInsensitive) == 0) {
                roles.grantEverything(g);
            } else {
                roles.grantTables(g, wg.PermissionsOfGroup(g));
                groups << g;
            }
        }
        roles.restrict(groups);
        const bool largeObjectsRefused = roles.refuseLargeObjects();
        QStringList withoutPassword;
        const QStringList users = wg.Users();
        // the logins first: each role account is granted to its login
        QStringList ordered;
        for (const QString& u : users)
            if (dao::pg::LoginOfRoleAccount(u).isEmpty())
                ordered << u;
        for (const QString& u : users)
            if (!dao::pg::LoginOfRoleAccount(u).isEmpty())
                ordered << u;
        for (const QString& u : ordered) {
            const bool exists = roles.exists(u);
            if (!dao::pg::LoginOfRoleAccount(u).isEmpty()) {
                if (exists)
                    roles.makeRoleAccount(u); // one made by an earlier version logged in with a password
                else
                    roles.createRoleAccount(u);
            } else if (u.startsWith(QLatin1Char('_'))) {
                // the guest's connection: its derived password set anew, should someone have changed it
                const QString pw = dao::DeriveRolePassword(roleKey, u.mid(1));
                if (exists) {
                    roles.setPassword(u, pw);
                    roles.limitConnections(u);
                } else
                    roles.createLogin(u, pw);
            } else if (exists) {
                roles.limitConnections(u);
            } else {
                if (u == admin)
                    roles.createLogin(u, adminPw);
                else {
                    roles.createLoginWithoutPassword(u);
                    withoutPassword << u;
                }
            }
            // the groups whose rights the account holds: its first role group, not another
            const QStringList held = dao::HeldGroups(wg.GroupsOfUser(u));
            for (const QString& g : wg.GroupsOfUser(u)) {
                if (!held.contains(g)) {
                    if (exists)
                        roles.removeMember(u, g);
                    continue;
                }
                roles.addMember(u, g);
                if (g.compare(QLatin1String("Admins"), Qt::CaseInsensitive) == 0)
                    roles.setAdministrator(u, true);
            }
        }
        const QStringList indexes = BringIndexes(*link);
        link->command("COMMIT");
        const QStringList restored = roles.restoredBounds();
        dao::pg::Release(std::move(link));
        print(QStringLiteral("made the server's roles of %1 accounts and %2 groups\n").arg(wg.Users().size()).arg(wg.Groups().size()));
        print(QStringLiteral("each login: at most %1 connections, an idle transaction ended after %2 s, a statement after %3 s\n")
                  .arg(dao::pg::ConnectionLimit(QStringLiteral("x")))
                  .arg(dao::pg::SessionBound("IdleTransactionTimeout", dao::pg::kDefaultIdleTransactionSeconds))
                  .arg(dao::pg::SessionBound("StatementTimeout", dao::pg::kDefaultStatementSeconds)));
        // a bound a login had switched off for itself, found different and put back
        for (const QString& r : restored)
            print(r + u'\n');
        for (const QString& i : indexes)
            print(QStringLiteral("index %1 made\n").arg(i));
        if (!largeObjectsRefused)
            print(kLargeObjectsOpen);
        for (const QString& u : withoutPassword)
            print(QStringLiteral("%1: no password on the server yet; osldb user password %1 %2\n")
                      .arg(u, QDir::toNativeSeparators(dbPath)));
        return 0;
    } catch (const osl::Error& e) {
        return Fail(e);
    }
}

} // namespace osldb
