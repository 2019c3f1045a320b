// The account's table permissions on a file connection: SQLite's authorizer, and the functions
// through which the write rules' triggers ask the account's rights.
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/SqliteFile.h"

#include <algorithm>
#include <sqlite3.h>

namespace dao::detail {

thread_local Refusal t_refusal;

int Authorize(void* p, int action, const char* a1, const char* a2, const char* dbName, const char* /*trigger*/)
{
    const auto& rights = *static_cast<const QHash<QString, int>*>(p);
    int kind;
    switch (action) {
    case SQLITE_READ:
        kind = 0;
        break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        kind = 1;
        break;
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        kind = 2;
        break;
    case SQLITE_ATTACH:
        // the file under another name would be written past this connection's guards
        t_refusal = {QString::fromUtf8(a1 ? a1 : ""), 2};
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // the schema that holds the guards is not written by hand
        if (a1 && qstricmp(a1, "writable_schema") == 0) {
            t_refusal = {QStringLiteral("sqlite_master"), 2};
            return SQLITE_DENY;
        }
        // the program itself only reads a table's columns; any other setting (temp_store, a
        // schema's, the journal's, the triggers') could set the guards aside
        if (a1 && (qstricmp(a1, "table_info") == 0 || qstricmp(a1, "table_xinfo") == 0))
            return SQLITE_OK;
        t_refusal = {QStringLiteral("PRAGMA ") + QString::fromUtf8(a1 ? a1 : ""), 2};
        return SQLITE_DENY;
    case SQLITE_DROP_TEMP_TRIGGER:
        // the connection's own guards (below) stay
        if (a1 && qstrnicmp(a1, "osl_", 4) == 0) {
            t_refusal = {QString::fromUtf8(a2 ? a2 : ""), 2};
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
    if (dbName && qstrcmp(dbName, "temp") == 0)
        return SQLITE_OK;
    const QString table = QString::fromUtf8(a1 ? a1 : "");
    if (kind < 2) {
        if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            return SQLITE_OK;
        const int need = kind == 0 ? accRead : accReadWrite;
        // a signature's day is written only by the groups that give it, as the server's column grants
        if (action == SQLITE_UPDATE && a2 && qstricmp(a1, "dsi") == 0)
            for (const signing::Signature& s : signing::kSignatures)
                if (qstricmp(a2, s.day) == 0 && rights.value(SignRightKey(s.level)) < accReadWrite) {
                    t_refusal = {table, kind};
                    return SQLITE_DENY;
                }
        if (std::max(rights.value(table.toCaseFolded()), rights.value(QStringLiteral("*"))) >= need)
            return SQLITE_OK;
        // the narrow rights: adding rows, changing single columns (or every column, no deletion)
        if (action == SQLITE_INSERT && rights.value(InsertRightKey(table)) >= accReadWrite)
            return SQLITE_OK;
        if (action == SQLITE_UPDATE && a2
            && std::max(rights.value(ColumnRightKey(table, QString::fromUtf8(a2))),
                        rights.value(ColumnRightKey(table, QStringLiteral("*")))) >= accReadWrite)
            return SQLITE_OK;
    }
    t_refusal = {table, kind};
    return SQLITE_DENY;
}

namespace {

// A write refused inside a statement, told as the authorizer's refusal of the table.
void refuseWrite(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    t_refusal = {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))), 1};
    sqlite3_result_error(ctx, "not authorized", -1);
    sqlite3_result_error_code(ctx, SQLITE_AUTH);
}

// The connection's login, compared whatever the letter case.
void isLogin(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* login = static_cast<const QString*>(sqlite3_user_data(ctx));
    const auto* v = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_int(ctx, v && !login->isEmpty() && QString::fromUtf8(v).compare(*login, Qt::CaseInsensitive) == 0);
}

// Whether the account gives the signature of a level.
void signs(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* rights = static_cast<const QHash<QString, int>*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, rights->value(SignRightKey(sqlite3_value_int(argv[0]))) >= accReadWrite);
}

// Whether the account changes every column of every item.
void editsItems(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto* rights = static_cast<const QHash<QString, int>*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, rights->value(ItemsRightKey()) >= accReadWrite);
}

// Whether the account adds lines to some specification.
void addsLines(sqlite3_context* ctx, int, sqlite3_value**)
{
    const auto* rights = static_cast<const QHash<QString, int>*>(sqlite3_user_data(ctx));
    bool adds = false;
    for (const QString& t : kLineTables)
        adds = adds || std::max({rights->value(t.toCaseFolded()), rights->value(QStringLiteral("*")), rights->value(InsertRightKey(t))})
                           >= accReadWrite;
    sqlite3_result_int(ctx, adds);
}

// Whether the account adds lines to the specification table named.
void addsLinesTo(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const auto* rights = static_cast<const QHash<QString, int>*>(sqlite3_user_data(ctx));
    const auto* v = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString t = QString::fromUtf8(v ? v : "");
    sqlite3_result_int(ctx, std::max({rights->value(t.toCaseFolded()), rights->value(QStringLiteral("*")),
                                      rights->value(InsertRightKey(t))})
                                >= accReadWrite);
}

} // namespace

// The rights asked of a write rule's trigger.
void RegisterRightsFunctions(sqlite3* db, const QHash<QString, int>& rights, const QString& login)
{
    sqlite3_create_function_v2(db, "osl_refuse_write", 1, SQLITE_UTF8, nullptr, refuseWrite, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "osl_is_login", 1, SQLITE_UTF8, new QString(login), isLogin, nullptr, nullptr,
                               [](void* p) { delete static_cast<QString*>(p); });
    sqlite3_create_function_v2(db, "osl_signs", 1, SQLITE_UTF8, new QHash<QString, int>(rights), signs, nullptr, nullptr,
                               [](void* p) { delete static_cast<QHash<QString, int>*>(p); });
    sqlite3_create_function_v2(db, "osl_edits_items", 0, SQLITE_UTF8, new QHash<QString, int>(rights), editsItems, nullptr,
                               nullptr, [](void* p) { delete static_cast<QHash<QString, int>*>(p); });
    sqlite3_create_function_v2(db, "osl_adds_lines_to", 1, SQLITE_UTF8, new QHash<QString, int>(rights), addsLinesTo, nullptr,
                               nullptr, [](void* p) { delete static_cast<QHash<QString, int>*>(p); });
    // the same question of any table: whether the account adds rows to it (writes the table whole)
    sqlite3_create_function_v2(db, "osl_adds_rows_to", 1, SQLITE_UTF8, new QHash<QString, int>(rights), addsLinesTo, nullptr,
                               nullptr, [](void* p) { delete static_cast<QHash<QString, int>*>(p); });
    sqlite3_create_function_v2(db, "osl_adds_lines", 0, SQLITE_UTF8, new QHash<QString, int>(rights), addsLines, nullptr,
                               nullptr, [](void* p) { delete static_cast<QHash<QString, int>*>(p); });
}

} // namespace dao::detail
