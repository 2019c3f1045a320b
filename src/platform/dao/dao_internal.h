#pragma once
// Inside the engine layer: what the workspace, the workgroup file and the database tool need from the
// database core. Not for the program.
//
// DBEngine::SetBusyTimeout is defined in Database.cpp, DBEngine::CreateDatabase (a file) in SqliteEngine.cpp.

#include "platform/dao/Rights.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace dao {

// Errors of concurrent use and of rights, raised by the layer itself.
constexpr int errReadOnly = 3027;          // not updatable: no key, several tables, read-only file
constexpr int errTableNoPermission = 3112; // the account's table permissions refuse the statement
constexpr int errWriteConflict = 3197;     // Update/Delete of a row another user changed since it was read

// Table permissions of the workgroup's groups.
enum TableAccess { accNone = 0, accRead = 1, accReadWrite = 2 };

// Narrow write rights, kept as entries of their own beside the table's (access accReadWrite): adding
// rows to a table, and changing one column of its rows. Keys are case-folded like the tables'.
inline QString InsertRightKey(const QString& table) { return table.toCaseFolded() + QStringLiteral(":insert"); }
inline QString ColumnRightKey(const QString& table, const QString& column)
{
    return table.toCaseFolded() + QLatin1Char('.') + column.toCaseFolded();
}

// The tables of specification lines; a role that adds lines to any of them (osl_adds_lines) raises
// an empty specification's level to developing with its first lines.
inline const QStringList kLineTables = {QStringLiteral("SpecDSI"), QStringLiteral("SpcK"), QStringLiteral("SpcR"),
                                        QStringLiteral("SpcM"), QStringLiteral("SpcC")};
// Role groups by a bit of their masks (~0: every role group).
inline QStringList RoleGroupsWith(int bits)
{
    QStringList groups;
    for (const rights::Role& r : rights::kRoles)
        if (bits == ~0 || rights::Has(r.mask, bits))
            groups << QString::fromLatin1(r.group);
    return groups;
}
// The role groups of the workgroup. An account holds the rights of its first role group only (in
// the order its groups are listed), as the windows take its rights mask from that group, and of
// its groups of no role.
inline const QStringList kRoleGroups = RoleGroupsWith(~0);
inline bool IsRoleGroup(const QString& group) { return kRoleGroups.contains(group, Qt::CaseInsensitive); }
// Of an account's groups, those whose rights it holds.
inline QStringList HeldGroups(const QStringList& groups)
{
    QStringList held;
    bool role = false;
    for (const QString& g : groups) {
        if (IsRoleGroup(g)) {
            if (role)
                continue;
            role = true;
        }
        held << g;
    }
    return held;
}
// On the file, the account's right to give a signature level, kept beside its table rights.
inline QString SignRightKey(int level) { return QStringLiteral("dsi:sign%1").arg(level); }
// The role groups whose catalogue edits every own item (rights::kOwnItems). Another group that writes
// items (the documents' catalogue, a specification's upload and editing, a kit's loading: rights::kSpecs)
// adds items of any class, changes every column of a document, and of any other item only what its
// specifications' editing and its signatures put (osl_edits_items false for it).
inline const QStringList kItemGroups = RoleGroupsWith(rights::kOwnItems);
// On the file, the account's right to change every column of every item, kept beside its table rights.
inline QString ItemsRightKey() { return QStringLiteral("dsi:items"); }

} // namespace dao

namespace dao::pg {
struct Login;
}

namespace dao::detail {

// Opens an existing database file (never creates one): 3024 when the file is missing or is no database.
//  exclusive  – no other client may open it while this one holds it (locking_mode EXCLUSIVE);
//  readOnly   – opened read-only;
//  dbPassword – the password of the connect string ";pwd=…" (empty = none given). Checked when the
//               database has a password: 3031 when it does not match.
//  login      – on a server installation, the account the connection logs in as (null: the one of
//               the connection string).
// The connection gets the busy timeout, the JETNOCASE collation and the layer's SQL functions.
std::shared_ptr<Database> OpenDatabaseFile(const QString& path, bool exclusive, bool readOnly,
                                           const QString& dbPassword, const pg::Login* login = nullptr);

// The database file itself, whatever server its installation names, for the database tool's fills,
// checks and copies, which read and write the file directly: `handle` is its connection, valid
// while `db` is open.
struct FileDatabase {
    std::shared_ptr<Database> db;
    sqlite3* handle = nullptr;
};
FileDatabase OpenFileDatabase(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword);

// Per-database transaction primitives; Workspace::BeginTrans/CommitTrans/Rollback call them on every
// database it opened. The outermost level is BEGIN IMMEDIATE (3260 after the busy timeout when another
// client holds the lock), nested levels are savepoints.
void BeginTransaction(Database& db);
void CommitTransaction(Database& db);   // innermost level: RELEASE; outermost: COMMIT
void RollbackTransaction(Database& db); // innermost level: ROLLBACK TO + RELEASE; outermost: ROLLBACK
int TransactionDepth(const Database& db);

// The database password kept (as an Argon2id hash) inside the database file. Empty removes it.
void SetDatabasePassword(Database& db, const QString& password);
bool HasDatabasePassword(Database& db);

// A setting of the installation of the database at dbPath: OSL_<KEY>, else the settings file beside
// it (or OSL_SETTINGS). The key "Server" holds the server's connection string in server mode.
QString SettingFor(const QString& dbPath, const QString& key);
// The server's connection string of the installation a workgroup file belongs to; empty for a file
// installation.
QString ServerOfWorkgroup(const QString& mdwPath);

// Current busy timeout in milliseconds (DBEngine::SetBusyTimeout; default 5000).
int BusyTimeout();

// Opens a plain SQLite connection with the layer's settings (busy timeout, rollback journal, JETNOCASE,
// the Jet functions). create: make the file when missing. Throws osl::Error (3024) on failure.
// For the workgroup file and tools; the caller closes it with sqlite3_close_v2.
sqlite3* OpenConnection(const QString& path, bool create, bool readOnly);

// Throws osl::Error for an SQLite failure on a connection, mapping the result to DAO's numbers
// (busy/locked 3260, unique constraint 3022, missing table 3078, syntax 3075, …).
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc, const QString& sql = {});

// The SQLite text a Jet statement becomes on this database (with "*" expanded from its tables).
QString TranslateFor(Database& db, const QString& jetSql);

// Enforces table permissions on the connection (table, case-folded, → TableAccess; "*" every
// table; sqlite_ and temporary tables are free): a statement that reads a table without read access,
// writes one without write access or changes the schema fails with 3112 when it is prepared. The
// rows the account writes keep the write rules (WriteRules) for its login.
void SetTableRights(Database& db, const QHash<QString, int>& rights, const QString& login = {});

// Sets the table permissions written as text, one line per group and access: the group, "read" or
// "write", then table names ("*" every table); or "insert", then tables whose rows the group may add
// (no change, no deletion); or "update", then "Table.Column" items the group may change in existing
// rows ("Table.*" every column, without the deletion of rows that "write" gives). Blank lines and lines from "#" on are skipped.
// Written into the workgroup file as one change, for the tools that make an installation.
// Throws osl::Error naming the line for a malformed one (nothing is written then).
void ApplyPermissionText(const QString& mdwPath, const QString& text);
// A group's own entry for a table (TableAccess; 0 when it has none).
int TablePermission(const QString& mdwPath, const QString& group, const QString& table);

// Several changes of accounts made through a workspace as one: the workgroup file and, on a server
// installation, the server's roles are committed together or not at all. Nests.
void BeginAccountChange(Workspace& ws);
void CommitAccountChange(Workspace& ws);
void RollbackAccountChange(Workspace& ws) noexcept;
// The workgroup file as the workspace's account changes write it (inside one: in its transaction);
// null when it did not open (a server installation logs in without it).
class Workgroup;
Workgroup* AccountsWorkgroup(Workspace& ws);
// Run between the two commits of an account change on a server installation, where a stop leaves
// one part committed: for the tool's fault hook. None by default.
void SetBetweenAccountCommits(std::function<void()> f);
void BetweenAccountCommits();

// A condition that refuses a role's write of a row where the data lives (the server's triggers, the
// file connection's own): the table, the operation ("INSERT", "UPDATE" or "DELETE"), the condition
// on NEW and OLD, and the tables it reads (it holds where they all exist). Administrators pass.
struct WriteRule {
    QString table;
    QString operation;
    QString refused;
    QStringList needs;
    bool dated = false; // a day other than today: refused as a date (engine::errDateRefused)
};
// table(name): the table as the engine's SQL names it. The conditions call osl_is_login(text), true
// for the connection's login whatever its letter case, osl_signs(level), true when the
// connection's role gives that signature, osl_adds_lines(), osl_adds_lines_to(table) and
// osl_edits_items() (kItemGroups), osl_base_pn(text), a part number before its first dash, and
// osl_journalled(id), true for a row of the specification journal this transaction wrote.
std::vector<WriteRule> WriteRules(const std::function<QString(const QString&)>& table);
// The rules over a row's life: deletion, keys, the days written. They call osl_now(), the database's
// own now as a Jet date; freshKey(table) is the engine's condition that NEW."id" is a key the table
// never held.
std::vector<WriteRule> LifeRules(const std::function<QString(const QString&)>& table,
                                 const std::function<QString(const QString&)>& freshKey);
// The rules over what names a journalled change (LifeRules holds them): an item's part number and
// class, the executions of a specification journal row.
std::vector<WriteRule> IdentityRules(const std::function<QString(const QString&)>& table);

// Registers JETNOCASE and the Jet SQL functions on a connection (OpenConnection does it already).
void RegisterJetFunctions(sqlite3* db);
// The office's clock on a file connection (OpenConnection does it): Now(), Date(), Time() and the
// rules' osl_now() in the zone the file keeps (the workstation's when it keeps none), and
// osl_refuse_date(table), the rules' refusal of a date.
void RegisterClock(sqlite3* db);
// The zone the file keeps (empty: none), and its change.
QString FileOfficeZone(sqlite3* db);
void SetFileOfficeZone(sqlite3* db, const QString& zone);

// A list of definitions split at its top-level commas; quotes and brackets respected.
QStringList SplitTopLevel(const QString& s);

} // namespace dao::detail
