// The rows of the specification journal a file connection's open transaction wrote, as the engine's
// hooks report them.
#include "platform/dao/SqliteFile.h"

#include <QSet>
#include <sqlite3.h>

namespace dao::detail {

namespace {

// The rows of the specification journal this connection's open transaction wrote, as the engine
// reports each row it writes: nothing a statement can set by itself.
struct JournalWrites {
    QSet<sqlite3_int64> rows;
};

void journalWritten(void* p, int op, const char* dbName, const char* table, sqlite3_int64 rowid)
{
    if ((op == SQLITE_INSERT || op == SQLITE_UPDATE) && dbName && qstrcmp(dbName, "main") == 0 && table
        && qstricmp(table, "LogSpc") == 0)
        static_cast<JournalWrites*>(p)->rows.insert(rowid);
}

int journalCommitted(void* p)
{
    static_cast<JournalWrites*>(p)->rows.clear();
    return 0;
}

void journalRolledBack(void* p) { static_cast<JournalWrites*>(p)->rows.clear(); }

void journalled(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* w = static_cast<const JournalWrites*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) != SQLITE_NULL && w->rows.contains(sqlite3_value_int64(argv[0])));
}

} // namespace

void WatchJournal(sqlite3* db)
{
    // the hooks take the new record before the function's old one is let go
    auto* writes = new JournalWrites;
    sqlite3_update_hook(db, journalWritten, writes);
    sqlite3_commit_hook(db, journalCommitted, writes);
    sqlite3_rollback_hook(db, journalRolledBack, writes);
    sqlite3_create_function_v2(db, "osl_journalled", 1, SQLITE_UTF8, writes, journalled, nullptr, nullptr,
                               [](void* p) { delete static_cast<JournalWrites*>(p); });
}

} // namespace dao::detail
