// Values a database file keeps that their columns cannot hold: the file's engine keeps any value in
// any column, a server and the program do not. `check` names them, and a copy refuses to start on them.
#include "osldb.h"

#include "platform/dao/Engine.h"
#include "platform/dao/dao_internal.h"

#include <sqlite3.h>

namespace osldb {

namespace {

// Doubling an embedded quote keeps a name in one piece inside the SQL text: a"b becomes "a""b".
// Names are spliced in this way because SQLite binds only values as parameters, not identifiers.
QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// One column as the table declares it. The type is kept in upper case, which the case-sensitive
// comparisons in ruleOf depend on.
struct Column {
    QString name, type;
    bool key = false;
};

std::vector<Column> columnsOf(sqlite3* db, const QString& table) {
    std::vector<Column> out;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "PRAGMA table_info(" + quoted(table).toUtf8() + ")";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).toUpper(),
                           sqlite3_column_int(st, 5) == 1});
    // Also reached when the prepare failed; st is then null, which sqlite3_finalize accepts.
    sqlite3_finalize(st);
    return out;
}

// What a column of this declared type holds, as a condition on the stored value, and its name in
// the messages; empty for a column that holds anything the server's does.
std::pair<QString, QString> ruleOf(const QString& type, const QString& c) {
    // The prefix takes in DATETIME as well as DATE, while TIME has to match exactly.
    if (type.startsWith(QLatin1String("DATE")) || type == u"TIME")
        return {dao::engine::DateCheck(c, true), QStringLiteral("a date from 01.01.0100 to 31.12.9999")};
    // NULL is let through explicitly in this rule and the ones below: typeof(NULL) is 'null', so
    // without that part each empty field would be reported.
    if (type.contains(QLatin1String("INT")) || type.startsWith(QLatin1String("BOOL")) || type == u"BIT"
        || type == u"COUNTER")
        return {QStringLiteral("%1 IS NULL OR typeof(%1) = 'integer'").arg(c), QStringLiteral("a whole number")};
    // 'integer' has to pass too, since SQLite stores 5.0 in a NUMERIC or DECIMAL column as the
    // integer 5.
    if (type == u"REAL" || type == u"DOUBLE" || type == u"FLOAT" || type == u"SINGLE" || type == u"CURRENCY"
        || type.startsWith(QLatin1String("NUMERIC")) || type.startsWith(QLatin1String("DECIMAL")))
        return {QStringLiteral("%1 IS NULL OR typeof(%1) IN ('integer', 'real')").arg(c), QStringLiteral("a number")};
    // Numbers pass as text here; only a blob fails. The search inside the type finds VARCHAR(50)
    // by its CHAR.
    if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR")) || type == u"MEMO")
        return {QStringLiteral("%1 IS NULL OR typeof(%1) <> 'blob'").arg(c), QStringLiteral("a text")};
    // The empty condition tells UnfitValues to skip the column.
    return {};
}

// Words a stored value for the message. The type is read before sqlite3_column_text, because a
// conversion made by that call can leave the reported type undefined.
QString shown(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QStringLiteral("Null");
    case SQLITE_BLOB:
        return QStringLiteral("%1 bytes of binary data").arg(sqlite3_column_bytes(st, i));
    case SQLITE_TEXT: {
        QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        // A text of 41 or more UTF-16 units is cut to its first 40 and an ellipsis, so a long memo
        // does not swamp the message.
        if (t.size() > 40) t = t.left(40) + QStringLiteral("…");
        return QStringLiteral("the text '%1'").arg(t);
    }
    default:
        return QStringLiteral("the number %1").arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
    }
}

} // namespace

// Collects at most limit findings, table by table in name order and column by column within each.
// A row with two unfit columns gives two entries.
QList<UnfitValue> UnfitValues(sqlite3* db, int limit) {
    QList<UnfitValue> out;
    QStringList tables;
    {
        sqlite3_stmt* st = nullptr;
        // The underscore is escaped because LIKE takes a bare one for any character, which would
        // also drop a user table called sqlitex1.
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' ORDER BY name", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    for (const QString& t : tables) {
        const std::vector<Column> cols = columnsOf(db, t);
        // the row named by its key, else by its place in the file
        QString key = QStringLiteral("rowid"), keyName = QStringLiteral("row");
        int keys = 0;
        for (const Column& c : cols)
            if (c.key) {
                ++keys;
                key = quoted(c.name);
                keyName = c.name;
            }
        if (keys > 1) {
            key = QStringLiteral("rowid");
            keyName = QStringLiteral("row");
        }
        for (const Column& c : cols) {
            const auto [rule, what] = ruleOf(c.type, quoted(c.name));
            if (rule.isEmpty()) continue;
            // Column 0 identifies the row and column 1 is the offending value. LIMIT takes what is
            // left of the allowance: with limit 20 and 15 already found, at most 5 more rows are
            // read.
            const QByteArray sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE NOT (%4) LIMIT %5")
                                       .arg(key, quoted(c.name), quoted(t), rule)
                                       .arg(limit - out.size())
                                       .toUtf8();
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
            // A text abc in an INTEGER column of the row with Id 7 gives "Id=7" and "the text
            // 'abc' where a whole number is kept".
            while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                out.push_back({t, keyName + u'=' + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                               c.name, QStringLiteral("%1 where %2 is kept").arg(shown(st, 1), what)});
            sqlite3_finalize(st);
            if (out.size() >= limit) return out;
        }
    }
    return out;
}

// One tab-separated line per finding. The four values go in by a single arg call, so a %1 inside a
// stored text is not mistaken for a placeholder.
QString Describe(const UnfitValue& v) {
    return QStringLiteral("%1\t%2\t%3\t%4").arg(v.table, v.row, v.column, v.why);
}

} // namespace osldb
