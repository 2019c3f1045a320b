// The file connection's triggers: the write rules and the rules over a row's life, made for the
// account as the server's triggers are.
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/SqliteFile.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace dao::detail {

QString QuotedName(const QString& n)
{
    QString s = n;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

namespace {

// A part number before its first dash: the assembly the specification journal names.
void basePN(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* v = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray pn = QByteArray(v ? v : "");
    const qsizetype dash = pn.indexOf('-');
    const QByteArray base = dash < 0 ? pn : pn.left(dash);
    sqlite3_result_text(ctx, base.constData(), int(base.size()), SQLITE_TRANSIENT);
}

// The rules over a row's life, as triggers of their own beside the write rules'.
void guardLife(sqlite3* db, const QHash<QString, QString>& tables, const std::function<void(const QString&)>& run)
{
    const auto spelt = [&](const QString& t) { return tables.value(t.toCaseFolded()); };
    // the counter's highest key ever handed out; a key the counter gives is not known before the
    // insert (-1 there). A key written is the one the counter would give next, as on the server: one
    // beyond it would move the counter, up to the last key, where every insert after fails.
    const auto counter = [&](const QString& t) {
        return QStringLiteral("coalesce((SELECT seq FROM main.sqlite_sequence WHERE name = '%1' COLLATE NOCASE), 0)")
            .arg(QString(t).replace(u'\'', QStringLiteral("''")));
    };
    const auto freshKey = [&](const QString& t) {
        return QStringLiteral("(NEW.\"id\" = -1 OR NEW.\"id\" = %1 + 1)").arg(counter(spelt(t)));
    };
    const auto rules = LifeRules([&](const QString& t) { return QStringLiteral("main.") + QuotedName(spelt(t)); },
                                         freshKey);
    int n = 0;
    for (const WriteRule& r : rules) {
        if (!std::all_of(r.needs.cbegin(), r.needs.cend(), [&](const QString& t) { return tables.contains(t.toCaseFolded()); }))
            continue;
        const QString table = spelt(r.table);
        run(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 FOR EACH ROW WHEN %4 BEGIN SELECT %6(%5); END")
                .arg(QuotedName(QStringLiteral("osl_life%1_%2_%3").arg(++n).arg(r.table.toLower(), r.operation.toLower())),
                     r.operation, QuotedName(table), r.refused, u'\'' + table + u'\'',
                     r.dated ? QStringLiteral("osl_refuse_date") : QStringLiteral("osl_refuse_write")));
        // Before the insert a key written as -1 looks like the counter's; the row stored tells them
        // apart (the counter never hands out -1), as the server refuses a key it did not hand out.
        if (r.operation == u"INSERT" && r.refused == QStringLiteral("NOT ") + freshKey(r.table))
            run(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER INSERT ON main.%2 FOR EACH ROW WHEN NEW.\"id\" = -1 BEGIN "
                               "SELECT osl_refuse_write(%3); END")
                    .arg(QuotedName(QStringLiteral("osl_life%1_%2_key").arg(++n).arg(r.table.toLower())), QuotedName(table),
                         u'\'' + table + u'\''));
    }
    // No table's counter is moved past the next key by a key written.
    sqlite3_stmt* st = nullptr;
    QStringList counted;
    sqlite3_prepare_v2(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND instr(upper(sql), 'AUTOINCREMENT') > 0", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        counted << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString& table : counted)
        run(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON main.%2 FOR EACH ROW WHEN NEW.rowid <> -1 AND NEW.rowid > %3 + 1 "
                           "BEGIN SELECT osl_refuse_write(%4); END")
                .arg(QuotedName(QStringLiteral("osl_key_") + table.toLower()), QuotedName(table), counter(table),
                     u'\'' + QString(table).replace(u'\'', QStringLiteral("''")) + u'\''));
}

} // namespace

// The values written, which the authorizer does not see, are tested by this connection's own
// triggers by the write rules, as the server's triggers test them.
void GuardWrites(sqlite3* db, const QHash<QString, int>& rights, const QString& login)
{
    auto run = [db](const QString& sql) {
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            ThrowSqlite(db, rc, sql);
    };
    auto names = [db](const char* sql) {
        QHash<QString, QString> out; // case-folded → as spelt
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            out.insert(n.toCaseFolded(), n);
        }
        sqlite3_finalize(st);
        return out;
    };
    for (const QString& t : names("SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND substr(name, 1, 4) = 'osl_'"))
        run(QStringLiteral("DROP TRIGGER temp.") + QuotedName(t));
    const QHash<QString, QString> tables = names("SELECT name FROM main.sqlite_master WHERE type = 'table'");

    RegisterRightsFunctions(db, rights, login);
    sqlite3_create_function_v2(db, "osl_base_pn", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, basePN, nullptr, nullptr, nullptr);
    WatchJournal(db);
    const auto spelt = [&](const QString& t) { return tables.value(t.toCaseFolded()); };
    for (const WriteRule& r : WriteRules([&](const QString& t) { return QStringLiteral("main.") + QuotedName(spelt(t)); })) {
        if (!std::all_of(r.needs.cbegin(), r.needs.cend(), [&](const QString& t) { return tables.contains(t.toCaseFolded()); }))
            continue;
        const QString table = spelt(r.table);
        run(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 FOR EACH ROW WHEN %4 BEGIN SELECT osl_refuse_write(%5); END")
                .arg(QuotedName(QStringLiteral("osl_%1_%2").arg(r.table.toLower(), r.operation.toLower())), r.operation,
                     QuotedName(table), r.refused, u'\'' + table + u'\''));
    }
    guardLife(db, tables, run);
}

} // namespace dao::detail
