#pragma once
// Start-up of the program (command line, workgroup and database, login, rights mask, start-up
// checks), its end (CloseApp), the locale text and the single-value lookups of one row.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <exception>
#include <functional>

namespace mMain {

// The program's own version, compared with the newest row of AppHistory.
constexpr int kAppMajor = 4;
constexpr int kAppMinor = 5;
constexpr int kAppRevision = 6;

// The mask of a role group (rights::kRoles; "Admins" gets rights::kAdmins at login); found is false
// (and 0 returned) for any other name.
int RoleGroupMask(const QString& group, bool* found = nullptr);
// The role account of a login name: "_" in front of it.
inline QString RoleAccountName(const QString& loginName) { return QStringLiteral("_") + loginName; }

// The program's command-line text (the arguments after the program name). main() sets it from
// argv; tests set it directly.
void SetCommandLine(const QString& text);
// argv[1..] joined back into one text that GetCommandLineArgs splits into the same arguments.
QString JoinArguments(const QStringList& arguments);

// Element 0 is empty, elements 1..n are the arguments (n <= MaxArgs). Blanks and tabs separate,
// double quotes group and are dropped.
QStringList GetCommandLineArgs(int MaxArgs = 10);
QStringList SplitCommandLine(const QString& commandLine, int MaxArgs = 10);

// The 15-character password of the role account of a login name (keyed by the installation).
QString MakeWSPassword(const QString& loginName);
// The database password of the installation (";pwd=" connect string of own accounts).
QString DatabasePassword();

// Compares the newest AppHistory row with the program's version: the text to show (empty: say
// nothing) and whether the program must stop.
QString CheckAppVersion(bool& Fatal);

// Closes every window, the database and the workspace; Reason 1 then says that the connection
// failed. The program ends when no window is left. Windows are hidden at once and destroyed when
// control returns to the event loop, so a window may call this from its own close handler.
void CloseApp(int Reason);

// The program's entry point: from the command line to the main window.
void Main();

// The last step of the start-up: shows the main window (Svc().ShowMainWindow).
void ShowMainWindow();

// The text an error box shows for a caught error: the engine's or the program's description.
QString ErrDescription(const std::exception& e);

// The refusal when a row a window shows no longer matches the database (another user changed or
// removed it): the first line, then Refresh (where to read the data again) on the next, or the
// first line alone when Refresh is empty.
QString StaleDataText(const QString& Refresh = QStringLiteral("Обновите данные в Редакторе."));

// In an error handler: rolls the workspace's transaction back when Begun says one is open, and
// clears Begun; a failing rollback is not reported over the error being handled.
void RollbackQuietly(bool& Begun);

// The text of the last failed attempt to open the database (for the box that follows it).
QString LastConnectError();

// ---- locale
constexpr int LOCALE_USER_DEFAULT = 0x400;
constexpr int LOCALE_SDECIMAL = 0x0E;
constexpr int LOCALE_STHOUSAND = 0x0F;
constexpr int LOCALE_SSHORTDATE = 0x1F;
QString GetLocaleText(int Locale, int LCType);

// ---- single-value lookups on Ses().DB. Table and column names come from the program and must be
// plain names of the schema (error 3265 otherwise); values are always bound parameters.
// Database errors reach the caller.
qint64 GetClassIDByName(int ComponentType, const QString& ClassName); // 0 when missing
qint64 GetIDByValue(const QString& Table, const QString& Column, const QString& Value); // 0
QString GetFieldByID(const QString& Table, qint64 ID, const QString& Column); // "" when missing
// Key by KeyText, or by KeyNum when KeyText is empty.
QString GetFieldWhere(const QString& Table, const QString& Column, const QString& KeyColumn,
                      const QString& KeyText, qint64 KeyNum);
// The class table of a component type; empty for 6 and out-of-range types.
QString ClassTableOfType(int ComponentType);
// A value as the lookups give it: numbers and dates in the regional format, Null as "".
QString ValueText(const QVariant& value);

} // namespace mMain
