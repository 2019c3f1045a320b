#pragma once
// Every column of every table, and who may write it: the windows' writes, column by column, told by
// the rights mask the windows decide by (and the login, where a row belongs to one). The engine's
// tests and the start-up's ask it of the database for each role, beside the table of chosen writes
// (RoleWrites.h), which holds the values the rules allow in the columns written by rule.

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "common/RoleWrites.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

namespace rolecolumns {

using rolewrites::Who;

// What a window does to a table:
//   Change  puts any value into the column ("*" every column) of the rows (nullptr every probe row);
//   Rule    writes the column only with the values its rules allow (RoleWrites.h tries those): here
//           only the right to name the column in a change is asked;
//   Insert  adds rows;  Delete  deletes the rows (nullptr every probe row);
//   Edit    adds rows and puts any value into every column, but deletes none (no window of the
//           role deletes the table's rows); a Change of "*" also deletes them.
enum Kind { Change, Rule, Insert, Delete, Edit };

struct Right {
    Kind kind;
    const char* table;
    const char* column; // Change, Rule: the column or "*"; Delete: the probe row or nullptr
    Who who;
    const char* rows = nullptr; // Change: the probe row or nullptr
};

// A row of a table a change or a deletion is tried on; a table without one is tried on its first row.
struct Probe {
    const char* table;
    const char* name;
    const char* where;
};

inline const std::vector<Probe>& Probes()
{
    static const std::vector<Probe> probes = {
        {"DSI", "document", "PartNumb = 'ЖЖ.002.001'"},
        {"DSI", "item", "PartNumb = 'ЖЖ.301.003'"},
        {"SpecDSI", "line", "AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')"},
        {"SpcK", "line", "AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')"},
        {"SpcR", "line", "AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')"},
        {"SpcM", "line", "AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.002')"},
        {"SpcC", "line", "AssmID = (SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.745.003')"},
        {"LogMsg", "question", "Vopros = 'вопрос'"},
    };
    return probes;
}

// The rows beside RoleWrites' (PutRows first): lines of every kind in an
// unsigned specification, and a value in every column a change is tried on.
inline void PutRows(dao::Database& db)
{
    db.Execute("UPDATE DSI SET Descript = 'д', Author = 'ivanov', Form = 'А4', Drawing = 'д.pdf', Edit = 'ivanov', "
               "DateE = 1, ExtIDlink = 'к' WHERE PartNumb IN ('ЖЖ.301.003', 'ЖЖ.002.001')");
    db.Execute("INSERT INTO D28R (PKIID, PartMnf) VALUES (-9, 'ЖЖ-4')");
    db.Execute("INSERT INTO SpcK (AssmID, PartID, PozN, Amount, DescriptSpc) SELECT A.ID, P.ID, '4', 1, 'п' FROM DSI AS A, "
               "D28K AS P WHERE A.PartNumb = 'ЖЖ.301.002' AND P.PartMnf = 'ЖЖ-3'");
    db.Execute("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes, DescriptSpc) SELECT A.ID, P.ID, '5', 'R1', 'п' FROM DSI AS A, "
               "D28R AS P WHERE A.PartNumb = 'ЖЖ.301.002' AND P.PartMnf = 'ЖЖ-4'");
    db.Execute("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU, DescriptSpc) SELECT ID, 1, '6', 1, 'кг', 'п' FROM DSI "
               "WHERE PartNumb = 'ЖЖ.301.002'");
    for (const char* t : {"LogSpc", "LogItem", "LogMsg"})
        db.Execute(QStringLiteral("UPDATE %1 SET [Time] = Now()").arg(QLatin1String(t)));
    db.Execute("UPDATE SpecDSI SET DescriptSpc = 'п'");
    db.Execute("UPDATE SpcC SET DescriptSpc = 'п'");
}

// The table. A column no right names is written by no role; administrators write everything.
inline const std::vector<Right>& Rights()
{
    auto bits = [](int b) { return Who([b](int m, const QString&) { return rolewrites::Any(m, b); }); };
    auto either = [](Who a, Who b) { return Who([a, b](int m, const QString& l) { return a(m, l) || b(m, l); }); };
    const Who everyone = [](int, const QString&) { return true; };
    const Who technologist = [](int m, const QString&) { return m == 0x4500; };
    auto login = [](const char* name) { return Who([name](int, const QString& l) { return l == QLatin1String(name); }); };
    // the catalogue of own items (bit 6); the documents' catalogue, a specification's upload and
    // editing and a kit's loading (bit 9)
    const Who items = bits(0x40), specifications = bits(0x200);
    const Who itemWriters = bits(0x40 | 0x200);
    // the analogs' windows (the analog table, "Создать ПКИК аналог"): the question they ask of the mask
    const Who analogs = [](int m, const QString&) { return rights::HasAnalogRight(m); };
    // the deleters of the records that hold external codes: the catalogue of own items (bits 6, 9)
    // and the replacement table (bits 12-15) free a deleted record's code
    const Who codeFreers = bits(0x40 | 0x200 | 0xF000);
    static const std::vector<Right> rights = {
        // the classes' windows (bits 3, 4, 8)
        {Change, "ClassDSI", "*", bits(0x8)},
        {Change, "ClassPKIK", "*", bits(0x8)},
        {Change, "ClassPKIR", "*", bits(0x10)},
        {Change, "ClassMaterial", "*", bits(0x100)},
        {Edit, "ClassDSIM", nullptr, bits(0x100)},
        // own items: every column by their catalogue; a document's by the documents' catalogue;
        // any item's stamps, sub-assembly mark, drawing, code link and format by the editors of
        // specifications and its author by the documents' catalogue (an author renamed in every item), the stamps, the mark and the code link by the technologist; items added
        // by the upload and the kit loading
        {Change, "DSI", "*", items},
        {Change, "DSI", "*", specifications, "document"},
        {Rule, "DSI", "Edit", either(itemWriters, technologist)}, // the writer's own name, today
        {Rule, "DSI", "DateE", either(itemWriters, technologist)},
        {Change, "DSI", "SubAssm", either(specifications, technologist)},
        {Change, "DSI", "ExtIDlink", either(specifications, technologist)},
        {Change, "DSI", "Drawing", specifications},
        {Change, "DSI", "Form", specifications},
        {Change, "DSI", "Author", specifications},
        {Rule, "DSI", "ID", itemWriters},
        {Rule, "DSI", "Signature", either(either(itemWriters, bits(0x4)), technologist)},
        {Rule, "DSI", "Razrab", either(itemWriters, technologist)},
        {Rule, "DSI", "Prov", either(itemWriters, technologist)},
        {Rule, "DSI", "Utv", either(either(itemWriters, bits(0x4)), technologist)},
        {Rule, "DSI", "DateR", bits(0x1)},
        {Rule, "DSI", "DateP", bits(0x2)},
        {Rule, "DSI", "DateU", bits(0x4)},
        {Insert, "DSI", nullptr, itemWriters},
        {Delete, "DSI", "document", specifications},
        {Change, "FirstUseDSI", "*", itemWriters},
        // purchased components and materials (bits 6, 7, 8, the technologist), analog pairs (the
        // analog right); the kit loading and a new analog add components
        {Change, "PKIK", "*", items},
        {Insert, "PKIK", nullptr, either(specifications, analogs)},
        {Change, "PKIR", "*", bits(0x80)},
        {Insert, "PKIR", nullptr, specifications},
        {Change, "Material", "*", bits(0x100)},
        {Insert, "Material", nullptr, specifications},
        // the items of parts' materials and their classes: no window deletes them; the analog pairs
        // are written by the analogs' windows only
        {Edit, "DSIM", nullptr, bits(0x100)},
        {Change, "DSIPKI", "*", analogs},
        {Change, "Density", "*", bits(0x4500)},
        // manufacturers, suppliers, external codes
        {Change, "Mnf", "*", bits(0x400)},
        {Change, "Suppliers", "*", bits(0x800)},
        {Change, "ExtDbData", "*", technologist},
        {Rule, "ExtDbData", "flUse", either(codeFreers, technologist)},
        // the replacement table (bits 12-15; a component's own rows with bits 6 and 7; the
        // technologist's code links of the components' rows and their new analogs' rows, nothing
        // else of them); the kit loading adds rows
        {Change, "D28K", "*", bits(0x1000 | 0x8000)},
        {Insert, "D28K", nullptr, technologist},
        {Change, "D28K", "ExtIDlink", technologist},
        {Insert, "D28K", nullptr, specifications},
        {Change, "D28R", "*", bits(0x2000 | 0x8000)},
        {Insert, "D28R", nullptr, technologist},
        {Change, "D28R", "ExtIDlink", technologist},
        {Insert, "D28R", nullptr, specifications},
        {Change, "D28M", "*", bits(0x4000 | 0x8000)},
        {Insert, "D28M", nullptr, specifications},
        {Change, "D28C", "*", bits(0x4000 | 0x8000)},
        // specifications (bit 9); a part's materials by the technologist too; a material's base
        // unit (bit 8) rescales its lines
        {Change, "SpecDSI", "*", specifications},
        {Change, "SpcK", "*", specifications},
        {Change, "SpcR", "*", specifications},
        {Change, "SpcM", "*", specifications},
        {Rule, "SpcM", "Amount", bits(0x100 | 0x200)}, // beside the editors, only by the unit's change
        {Rule, "SpcM", "MU", bits(0x100 | 0x200)},
        {Rule, "SpcM", "PartID", either(specifications, technologist)}, // the merge of the system rows
        {Change, "SpcC", "*", bits(0x40 | 0x100 | 0x200)},
        // technological data: the technologist's; a material's base unit rescales its masses
        {Change, "TechDataD", "*", technologist},
        {Change, "TechDataM", "*", technologist},
        {Change, "TechDataC", "*", technologist},
        {Rule, "TechDataM", "MassaZ", bits(0x100)}, // beside the technologist, only by the unit's change
        {Rule, "TechDataM", "MU", bits(0x100)},
        {Rule, "TechDataC", "MassaZ", bits(0x100)},
        {Rule, "TechDataC", "MU", bits(0x100)},
        // journals: rows added; of the specification journal the executions merged and the change
        // notice number (bit 9)
        {Insert, "LogSpc", nullptr, everyone},
        {Insert, "LogD28", nullptr, everyone},
        {Insert, "LogItem", nullptr, everyone},
        {Insert, "LogSign", nullptr, everyone},
        {Rule, "LogSpc", "Isp", everyone},
        {Rule, "LogSpc", "NomerIzv", specifications},
        // messages: each column by its rules; a question deleted by its sender
        {Rule, "LogMsg", "*", everyone},
        {Insert, "LogMsg", nullptr, everyone},
        {Delete, "LogMsg", nullptr, login("ivanov")},
    };
    return rights;
}

// Whether a window of the role deletes rows of the table (some of them, or a login's own: every
// login deletes the questions it sent).
inline bool DeletesRows(const QString& table, int mask, const QString& login)
{
    if (table.compare(QLatin1String("LogMsg"), Qt::CaseInsensitive) == 0)
        return true;
    return std::any_of(Rights().begin(), Rights().end(), [&](const Right& r) {
        return table.compare(QString::fromUtf8(r.table), Qt::CaseInsensitive) == 0
            && (r.kind == Delete || (r.kind == Change && qstrcmp(r.column, "*") == 0 && !r.rows)) && r.who(mask, login);
    });
}

// What one role's connection is asked. `run` runs a statement with its parameters in a transaction
// it rolls back: the rows written, -1 when the database refused it (3112); another error fails the
// test. `read` reads the fixture as an administrator. `fail` reports a disagreement.
struct Asking {
    std::function<int(const QString&, const QVariantList&)> run;
    dao::Database* read;
    std::function<void(const QString&)> fail;
};

// Another value of the type of a column's value; of a Null of no known type, a text that every type
// but a moment reads.
inline QVariant Changed(const QVariant& old)
{
    if (old.isNull())
        return QStringLiteral("1");
    switch (old.typeId()) {
    case QMetaType::Bool: return !old.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return old.toLongLong() + 1;
    case QMetaType::Double: return old.toDouble() + 1;
    case QMetaType::QDateTime: return old.toDateTime().addDays(-1);
    case QMetaType::QString: return old.toString() == QStringLiteral("ж") ? QStringLiteral("щ") : QStringLiteral("ж");
    default: return {};
    }
}

// A key's value as the statement's literal.
inline QString Literal(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    return v.toString();
}

// The changed value a column is given where any other would be refused for every role: an item's
// class stays within its class group.
inline QString ChangedValue(const QString& table, const QString& column)
{
    if (table.compare(QLatin1String("DSI"), Qt::CaseInsensitive) == 0 && column.compare(QLatin1String("ClassID"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(SELECT Max(C.ID) FROM ClassDSI AS C WHERE C.clGroup = (SELECT G.clGroup FROM ClassDSI AS G WHERE "
                              "G.ID = [ClassID]) AND C.ID <> [ClassID])");
    // a part's material line moved to another owner: an unsigned one (an approved one takes a line
    // only with its journal row)
    if (table.compare(QLatin1String("SpcC"), Qt::CaseInsensitive) == 0 && column.compare(QLatin1String("AssmID"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("(SELECT ID FROM DSI WHERE PartNumb = 'ЖЖ.301.003')");
    return {};
}

inline bool Matches(const char* a, const QString& b) { return b.compare(QString::fromUtf8(a), Qt::CaseInsensitive) == 0; }

// Tries every column of every table of the database for a role: a change of its value on each
// probe row (the columns written by rule are left to RoleWrites: only the right to name them is
// asked, with the value unchanged), an insert naming it and a deletion of each probe row; the
// statements' tries.
inline int AskEveryColumn(const Asking& a, int mask, const QString& login)
{
    int tries = 0;
    auto who = [&](Kind kind, const QString& table, const QString& column, const QString& row, bool anyRow) {
        for (const Right& r : Rights()) {
            if (!Matches(r.table, table))
                continue;
            bool fits = false;
            if (kind == Change && r.kind == Edit) {
                fits = true;
            } else if (kind == Change || kind == Rule) {
                const bool col = qstrcmp(r.column, "*") == 0 || Matches(r.column, column);
                fits = r.kind == kind && col && (kind == Rule || anyRow || !r.rows || row == QString::fromUtf8(r.rows));
            } else if (kind == Insert) {
                fits = r.kind == Insert || r.kind == Edit || (r.kind == Change && qstrcmp(r.column, "*") == 0 && !r.rows);
            } else {
                fits = (r.kind == Delete && (!r.column || row == QString::fromUtf8(r.column)))
                    || (r.kind == Change && qstrcmp(r.column, "*") == 0 && !r.rows);
            }
            if (fits && r.who(mask, login))
                return true;
        }
        return false;
    };
    for (const QString& table : a.read->TableNames()) {
        if (table.startsWith(QLatin1String("osl_"), Qt::CaseInsensitive) || table.startsWith(QLatin1String("sqlite_")))
            continue;
        dao::Recordset all = a.read->OpenRecordset(QStringLiteral("SELECT * FROM [%1]").arg(table));
        QStringList columns;
        for (int i = 0; i < all.FieldCount(); ++i)
            columns << all.FieldName(i);
        const QString key = columns.value(0);
        // the probe rows: the named ones, else the first row
        std::vector<std::pair<QString, QString>> rows;
        for (const Probe& p : Probes())
            if (Matches(p.table, table))
                rows.emplace_back(QString::fromUtf8(p.name), QString::fromUtf8(p.where));
        if (rows.empty() && !all.Eof())
            rows.emplace_back(QString(), QStringLiteral("[%1] = %2").arg(key, Literal(all.Fields(0))));
        auto expect = [&](bool allowed, int n, bool changes, const QString& sql) {
            ++tries;
            const bool written = changes ? n > 0 : n >= 0;
            if (written != allowed)
                a.fail(QStringLiteral("%1 %2: %3").arg(allowed ? QStringLiteral("refused") : QStringLiteral("allowed"),
                                                        login, sql));
        };
        for (const QString& column : columns) {
            // a column written by rule is named by the roles its rules name alone
            const bool ruled = std::any_of(Rights().begin(), Rights().end(), [&](const Right& r) {
                return r.kind == Rule && Matches(r.table, table) && (qstrcmp(r.column, "*") == 0 || Matches(r.column, column));
            });
            const bool named = ruled ? who(Rule, table, column, {}, true) : who(Change, table, column, {}, true);
            // the right to name the column in a change, the value kept
            {
                const QString where = rows.empty() ? QStringLiteral("1 = 0") : rows.front().second;
                const QString sql = QStringLiteral("UPDATE [%1] SET [%2] = [%2] WHERE %3").arg(table, column, where);
                expect(named, a.run(sql, {}), false, sql);
            }
            if (ruled || column == key || rows.empty())
                continue;
            for (const auto& [name, where] : rows) {
                if (const QString expr = ChangedValue(table, column); !expr.isEmpty()) {
                    const QString sql = QStringLiteral("UPDATE [%1] SET [%2] = %3 WHERE %4").arg(table, column, expr, where);
                    expect(who(Change, table, column, name, false), a.run(sql, {}), true, sql);
                    continue;
                }
                dao::Recordset row = a.read->OpenRecordset(QStringLiteral("SELECT [%1] FROM [%2] WHERE %3").arg(column, table, where));
                if (row.Eof()) {
                    a.fail(QStringLiteral("no row %1 of %2").arg(where, table));
                    break;
                }
                QVariant old = row.Fields(0);
                // a Null: a value of the column's type from another row, else a text that every type
                // but a moment reads
                if (old.isNull()) {
                    dao::Recordset other = a.read->OpenRecordset(
                        QStringLiteral("SELECT [%1] FROM [%2] WHERE [%1] Is Not Null").arg(column, table));
                    old = other.Eof() ? QVariant() : other.Fields(0);
                }
                const QVariant value = Changed(old);
                if (!value.isValid()) {
                    a.fail(QStringLiteral("no value to change %1.%2 on %3").arg(table, column, where));
                    continue;
                }
                const QString sql = QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE %3").arg(table, column, where);
                expect(who(Change, table, column, name, false), a.run(sql, {value}), true, sql + u' ' + value.toString());
            }
        }
        {
            const QString sql = QStringLiteral("INSERT INTO [%1] ([%2]) SELECT [%2] FROM [%1] WHERE 1 = 0").arg(table, key);
            expect(who(Insert, table, {}, {}, true), a.run(sql, {}), false, sql);
        }
        for (const auto& [name, where] : rows) {
            const QString sql = QStringLiteral("DELETE FROM [%1] WHERE %2").arg(table, where);
            expect(who(Delete, table, {}, name, false), a.run(sql, {}), true, sql);
        }
    }
    return tries;
}

} // namespace rolecolumns
