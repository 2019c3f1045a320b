#pragma once
// The database tool's shared pieces, for its sub-commands (and the demo generator).

#include "platform/Error.h"

#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;

namespace osldb {

// Schema folder: $OSL_SCHEMA_DIR, else ../../schema beside the program (build/tools/), else the
// source tree's schema/ this program was built from.
QString SchemaDir();
// Every statement of schema/*.sql, files in file-name order.
QStringList SchemaStatements();

// The groups' table permissions (permissions.txt of the schema folder).
QString PermissionText();

// The workgroup file and the settings file that belong to a database path.
QString WorkgroupPath(const QString& dbPath);

// Reads a password from the environment variable envName, else asks on the terminal without echo
// (confirm: ask twice). An empty answer is refused.
QString Password(const char* envName, const QString& prompt, bool confirm);

// Called with the staged database and workgroup file before they are moved in place.
using FillStaged = std::function<void(const QString& stagedDb, const QString& stagedMdw)>;

// Creates the database (schema and fixed rows), its settings file (RoleKey, DatabasePassword) and its
// workgroup file (groups with their table permissions, "_Guest", the administrator "admin"), readable by
// owner and group only. Refuses existing files. The files are made in a hidden folder beside the
// database (fill, when given, adds to them there) and moved in place at the end, the database last: on
// a failure or an interruption no file of the installation is left behind. Throws osl::Error.
void CreateInstallation(const QString& dbPath, const QString& adminPassword, const FillStaged& fill = {});

// `osldb create DB.mdb` as a whole: asks for the password, creates, reports. Returns the exit code.
int RunCreate(const QString& dbPath);

// `osldb create --server CONNINFO DB.mdb`: the schema on the server, DB.mdw and DB.ini (Server=…,
// RoleKey) beside the name DB.mdb, which stays the installation's name for the clients.
int RunCreateServer(const QString& conninfo, const QString& dbPath);
// `osldb copy DB.mdb CONNINFO`: every row, the autonumber counters and the journal of a database file
// into a new database on the server; prints rows and a checksum per table on both sides.
int RunCopy(const QString& dbPath, const QString& conninfo);
// `osldb user roles DB.mdb`: the server's roles of every account and group of DB.mdw, for a database
// moved to the server with `copy`. The administrator (OSL_ADMIN_USER, OSL_ADMIN_PASSWORD) is checked
// against DB.mdw; role accounts get their derived passwords, the administrator the one given; other
// logins get none until `user password` sets one (they are listed).
int RunServerRoles(const QString& dbPath);

// The office's time zone given with --timezone (empty: none given).
QString OfficeZoneOption();
void SetOfficeZoneOption(const QString& zone);

// Prints "error NNNN: text" to standard error; returns 1.
// Owner and group only (the settings file: the group reads; the workgroup file: the group writes).
void RestrictToGroup(const QString& path, bool groupWrites);

// A value a database file keeps in a column that cannot hold it (a text or a number past the
// calendar in a date column, a text in a number column, …), which a server refuses: its table, its
// row (by its key), its column, and what it is against what the column holds.
struct UnfitValue {
    QString table, row, column, why;
};
// At most `limit` of them, table by table in name order.
QList<UnfitValue> UnfitValues(sqlite3* db, int limit);
// One line: table, TAB, row, TAB, column, TAB, why.
QString Describe(const UnfitValue& v);

int Fail(const osl::Error& e);
int Fail(const QString& text);

// A file that did not open (e) because a writer that crashed left its rollback journal beside it,
// which a command that only reads cannot play back: said as such, with what to run and `then`;
// any other error is thrown on as it is.
[[noreturn]] void ThrowNamingPendingJournal(const osl::Error& e, const QString& dbPath, const QString& then);

} // namespace osldb
