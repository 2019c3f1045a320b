#pragma once
// The file engine's parts shared among its files: the engine itself (SqliteEngine.cpp), the
// authorizer of table permissions (SqliteAuthorizer.cpp), the rewriting of CREATE TABLE
// (SqliteCreateTable.cpp), the office's clock (SqliteClock.cpp), the specification journal's hooks
// (SqliteJournal.cpp) and the triggers of the write rules (SqliteTriggers.cpp).

#include <QHash>
#include <QString>

struct sqlite3;

namespace dao::detail {

// The object the authorizer refused last on this thread, for the error text.
struct Refusal {
    QString table;
    int kind = 0; // 0 read, 1 write, 2 design, 3 a date (table: the whole text)
};
extern thread_local Refusal t_refusal;

// A name in double quotes, for SQLite's statements.
QString QuotedName(const QString& n);

// A CREATE TABLE with the checks of its columns' sizes, dates and numbers.
QString AddSizeChecks(const QString& stmt);

// The account's table permissions, as SQLite's authorizer (`rights` is the account's rights table).
int Authorize(void* rights, int action, const char* a1, const char* a2, const char* dbName, const char* trigger);
// The functions the write rules' triggers ask the account's rights and login through.
void RegisterRightsFunctions(sqlite3* db, const QHash<QString, int>& rights, const QString& login);

// The rows of the specification journal the open transaction wrote, asked as osl_journalled(rowid).
void WatchJournal(sqlite3* db);

// The connection's triggers of the write rules and of the rows' life, for the account.
void GuardWrites(sqlite3* db, const QHash<QString, int>& rights, const QString& login);

} // namespace dao::detail
