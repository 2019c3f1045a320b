// Recordsets: rows read into memory at open, DAO positioning, Find, bookmarks and writing through by
// primary key.
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/JetText.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace dao {

using detail::ThrowError;

namespace {

[[noreturn]] void noCurrent() { ThrowError(errNoCurrentRecord, QStringLiteral("Нет текущей записи.")); }
[[noreturn]] void notFound() { ThrowError(errItemNotFound, QStringLiteral("Элемент не найден в этой коллекции.")); }
[[noreturn]] void closed() { ThrowError(3420, QStringLiteral("Объект недопустим или не установлен.")); }
[[noreturn]] void rowDeleted() { ThrowError(errRecordDeleted, QStringLiteral("Запись удалена.")); }
[[noreturn]] void noEdit()
{
    ThrowError(errUpdateWithoutEdit, QStringLiteral("Операция Update или CancelUpdate без AddNew или Edit."));
}
[[noreturn]] void notUpdatable() { ThrowError(errReadOnly, QStringLiteral("Не удается обновить. База данных или объект доступны только для чтения.")); }
[[noreturn]] void writeConflict()
{
    ThrowError(errWriteConflict, QStringLiteral("Запись не сохранена: другой пользователь изменил эти данные после того, "
                                                "как вы их прочитали. Обновите данные и повторите изменение."));
}

QString quoted(const QString& n)
{
    QString s = n;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

void indexNames(FieldSet& d)
{
    d.byName.clear();
    d.byName.reserve(int(d.fields.size()) * 4);
    auto add = [&](const QString& key, int i) {
        if (!d.byName.contains(key))
            d.byName.insert(key, i);
    };
    // exact spellings first (no allocation on lookup), then lower case for any other spelling
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < int(d.fields.size()); ++i) {
            const FieldInfo& f = d.fields[i];
            QString q = f.alias.isEmpty() ? QString() : f.alias + u'.' + f.base;
            add(pass ? f.name.toLower() : f.name, i);
            add(pass ? f.base.toLower() : f.base, i);
            if (!q.isEmpty())
                add(pass ? q.toLower() : q, i);
        }
    }
}

double numberOf(const QVariant& v, bool& ok)
{
    ok = true;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QDateTime:
        return ToJetDate(v.toDateTime());
    case QMetaType::QDate:
        return double(QDate(1899, 12, 30).daysTo(v.toDate()));
    case QMetaType::QString: {
        QString s = v.toString().trimmed();
        double d = s.toDouble(&ok);
        if (!ok)
            d = QString(s).replace(u',', u'.').toDouble(&ok);
        return d;
    }
    default:
        return v.toDouble(&ok);
    }
}

// Equality as a Jet criterion "field = value" sees it; a Null value finds Null fields.
bool sameValue(const QVariant& cell, const QVariant& value)
{
    bool cn = IsNull(cell), vn = IsNull(value);
    if (cn || vn)
        return cn && vn;
    if (cell.typeId() == QMetaType::QString) {
        if (value.typeId() == QMetaType::QString)
            return jet::CompareUtf16(cell.toString(), value.toString()) == 0;
        bool ok1, ok2;
        double a = numberOf(cell, ok1), b = numberOf(value, ok2);
        if (ok1 && ok2)
            return a == b;
        return jet::CompareUtf16(cell.toString(), value.toString()) == 0;
    }
    bool ok1, ok2;
    double a = numberOf(cell, ok1), b = numberOf(value, ok2);
    return ok1 && ok2 && (a == b || std::fabs(a - b) < 1e-9 * std::max(1.0, std::fabs(a)));
}

RecordsetData& live(const std::shared_ptr<RecordsetData>& d)
{
    if (!d || !d->open)
        closed();
    return *d;
}

bool isLive(const RecordsetData& d, int row) { return row >= 0 && row < d.nrows && !d.deleted[row]; }

int liveCount(const RecordsetData& d)
{
    int n = 0;
    for (int r = 0; r < d.nrows; ++r)
        n += d.deleted[r] ? 0 : 1;
    return n;
}

void visit(RecordsetData& d)
{
    if (d.pos >= 0 && d.pos < d.nrows && d.pos > d.maxVisited)
        d.maxVisited = d.pos;
}

int fieldIndex(const RecordsetData& d, const QString& name)
{
    const auto& byName = d.fs->byName;
    auto it = byName.constFind(name);
    if (it == byName.cend())
        it = byName.constFind(name.toLower());
    if (it == byName.cend())
        notFound();
    return it.value();
}

void readRows(RecordsetData& d, sqlite3_stmt* st, Conn& c, const QString& jetSql, int rowsHint)
{
    const int n = d.ncols;
    const int* conv = d.fs->conv.data();
    d.cells.reserve(qsizetype(n) * qBound(1, rowsHint + 1, 4096));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i)
        {
            // the common cases inline: no temporary QVariant per cell
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                if (conv[i] == detail::ConvPlain) {
                    d.cells.emplace_back(qint64(sqlite3_column_int64(st, i)));
                    continue;
                }
                break;
            case SQLITE_TEXT:
                d.cells.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                       sqlite3_column_bytes(st, i)));
                continue;
            case SQLITE_NULL:
                d.cells.emplace_back();
                continue;
            default:
                break;
            }
            d.cells.emplace_back(detail::ReadColumn(st, i, conv[i]));
        }
        ++d.nrows;
    }
    if (rc != SQLITE_DONE)
        detail::ThrowSqlite(c.db, rc, jetSql);
    d.deleted.assign(d.nrows, 0);
}

// The rows of a server result in the order the translation leaves to the client: texts compared as
// the file's collation JETNOCASE compares them (by its weights, decoded once a value), numbers by
// value, Yes/No as Jet's -1/0, Nulls first; a descending term reversed. Stable: rows the terms do
// not tell apart keep the server's order.
std::vector<int> clientOrder(const std::vector<jet::OrderTerm>& terms, const pg::Result& r)
{
    const int rows = r.rows();
    std::vector<int> order(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        order[size_t(row)] = row;
    if (terms.empty() || rows < 2)
        return order;
    struct Key {
        union {
            struct {
                uint32_t at, len; // a text's weights in `weights`
            } text;
            qint64 whole;
            double number;
        };
        enum : char { Null, Text, Whole, Number } kind;
    };
    // kept for the next sort: fresh memory of this size costs more in page faults than the sort
    thread_local std::vector<Key> keys;
    thread_local std::vector<uint32_t> weights;
    const size_t nt = terms.size();
    keys.resize(size_t(rows) * nt);
    weights.clear();
    for (size_t t = 0; t < nt; ++t) {
        const int col = terms[t].column;
        const bool text = r.isText(col);
        for (int row = 0; row < rows; ++row) {
            Key& k = keys[size_t(row) * nt + t];
            k.kind = Key::Null;
            if (r.isNull(row, col))
                continue;
            if (text) {
                const QByteArrayView s = r.utf8(row, col);
                k.kind = Key::Text;
                k.text.at = uint32_t(weights.size());
                jet::AppendWeights(reinterpret_cast<const unsigned char*>(s.data()), int(s.size()), weights);
                k.text.len = uint32_t(weights.size()) - k.text.at;
                continue;
            }
            const QVariant x = r.value(row, col, detail::ConvPlain);
            if (x.typeId() == QMetaType::Bool)
                k.kind = Key::Whole, k.whole = x.toBool() ? -1 : 0;
            else if (x.typeId() == QMetaType::LongLong)
                k.kind = Key::Whole, k.whole = x.toLongLong();
            else
                k.kind = Key::Number, k.number = x.toDouble();
        }
    }
    const uint32_t* w = weights.data();
    auto compare = [w](const Key& a, const Key& b) {
        if (a.kind == Key::Null || b.kind == Key::Null)
            return int(a.kind != Key::Null) - int(b.kind != Key::Null);
        if (a.kind == Key::Text) {
            const uint32_t* x = w + a.text.at;
            const uint32_t* y = w + b.text.at;
            const uint32_t n = std::min(a.text.len, b.text.len);
            for (uint32_t i = 0; i < n; ++i)
                if (x[i] != y[i])
                    return x[i] < y[i] ? -1 : 1;
            return a.text.len < b.text.len ? -1 : a.text.len > b.text.len ? 1 : 0;
        }
        if (a.kind == Key::Whole && b.kind == Key::Whole)
            return a.whole < b.whole ? -1 : a.whole > b.whole ? 1 : 0;
        const double x = a.kind == Key::Whole ? double(a.whole) : a.number;
        const double y = b.kind == Key::Whole ? double(b.whole) : b.number;
        return x < y ? -1 : x > y ? 1 : 0;
    };
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const Key* a = &keys[size_t(x) * nt];
        const Key* b = &keys[size_t(y) * nt];
        for (size_t t = 0; t < nt; ++t)
            if (int c = compare(a[t], b[t]))
                return terms[t].desc ? c > 0 : c < 0;
        return false;
    });
    if (keys.capacity() > (size_t(1) << 20) || weights.capacity() > (size_t(1) << 22)) { // not kept after a large result
        keys = {};
        weights = {};
    }
    return order;
}

void readRows(RecordsetData& d, const pg::Result& r, const std::vector<jet::OrderTerm>& terms)
{
    r.appendRows(d.cells, d.fs->conv.data(), d.ncols, clientOrder(terms, r));
    d.nrows = r.rows();
    d.deleted.assign(d.nrows, 0);
}

// The primary key of the table behind a source alias, and where it is in the result.
struct KeyRef {
    const jet::TableDef* def = nullptr;
    int keyColumn = -1; // in the table
    int keyField = -1;  // in the result
};

KeyRef keyOf(RecordsetData& d, const QString& alias, const QString& table)
{
    KeyRef k;
    k.def = d.conn->table(table);
    if (!k.def || k.def->primaryKey < 0)
        notUpdatable();
    k.keyColumn = k.def->primaryKey;
    const QString& keyName = k.def->columns[k.keyColumn].name;
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (f.alias.compare(alias, Qt::CaseInsensitive) == 0 && f.table.compare(table, Qt::CaseInsensitive) == 0
            && f.column.compare(keyName, Qt::CaseInsensitive) == 0) {
            k.keyField = i;
            break;
        }
    }
    if (k.keyField < 0)
        notUpdatable();
    return k;
}

// Where the result fields of one source are among the columns of a row of its table, from column
// `first` on, with how each is read.
struct ColumnOf {
    int field, column, conv;
};
std::vector<ColumnOf> columnsOf(const RecordsetData& d, const QString& alias, const QString& table, sqlite3_stmt* st,
                                int first = 0)
{
    std::vector<ColumnOf> out;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (f.alias.compare(alias, Qt::CaseInsensitive) != 0 || f.table.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        for (int k = first; k < n; ++k)
            if (f.column.compare(QString::fromUtf8(sqlite3_column_name(st, k)), Qt::CaseInsensitive) == 0) {
                out.push_back({i, k, detail::ConvOf(sqlite3_column_decltype(st, k))});
                break;
            }
    }
    return out;
}

// Re-reads one row of a table into the result fields that come from that source.
void refreshRow(RecordsetData& d, int row, const QString& alias, const jet::TableDef& def, const QVariant& key)
{
    QString keyCol = def.primaryKey < 0 ? QStringLiteral("rowid") : quoted(def.columns[def.primaryKey].name);
    QByteArray sql = ("SELECT * FROM " + quoted(def.name) + " WHERE " + keyCol + "=?").toUtf8();
    Lease l(*d.conn, sql, QString());
    detail::BindValue(l.st, 1, key);
    if (sqlite3_step(l.st) != SQLITE_ROW)
        return;
    for (const ColumnOf& c : columnsOf(d, alias, def.name, l.st))
        d.cells[size_t(row) * d.ncols + c.field] = detail::ReadColumn(l.st, c.column, c.conv);
}

// Added rows keep only their row id until they are first looked at; then they are read from their
// table (defaults, autonumber, values as the table keeps them), one query per run of consecutive row
// ids. A row that is no longer there (another user deleted it, its transaction was rolled back) reads
// as deleted. A read that fails throws, and the rows are read at the next look.
void settle(RecordsetData& x)
{
    if (x.pending.empty())
        return;
    const int first = x.nrows - x.pendingRows;
    x.cells.resize(qsizetype(x.nrows) * x.ncols);
    x.findIndex.reset();
    std::vector<char> found(size_t(x.pendingRows), 0);
    int start = 0; // of the run, among the pending rows
    for (const RecordsetData::Pending& p : x.pending) {
        const auto& [alias, table] = x.pendingSources[size_t(p.source)];
        const jet::TableDef* def = x.conn && x.conn->db ? x.conn->table(table) : nullptr;
        if (def) {
            const QByteArray sql = ("SELECT rowid, * FROM " + quoted(def->name) + " WHERE rowid BETWEEN ? AND ?").toUtf8();
            Lease l(*x.conn, sql, QString());
            sqlite3_bind_int64(l.st, 1, p.rowid);
            sqlite3_bind_int64(l.st, 2, p.rowid + p.rows - 1);
            // the first column is the row id (named as the key column when the key is the row id)
            const std::vector<ColumnOf> cols = columnsOf(x, alias, def->name, l.st, 1);
            int rc;
            while ((rc = sqlite3_step(l.st)) == SQLITE_ROW) {
                const int i = start + int(sqlite3_column_int64(l.st, 0) - p.rowid);
                const qsizetype at = qsizetype(first + i) * x.ncols;
                for (const ColumnOf& c : cols)
                    x.cells[at + c.field] = detail::ReadColumn(l.st, c.column, c.conv);
                found[size_t(i)] = 1;
            }
            if (rc != SQLITE_DONE)
                detail::ThrowSqlite(x.conn->db, rc, def->name);
        }
        start += p.rows;
    }
    for (int i = 0; i < x.pendingRows; ++i)
        if (!found[size_t(i)])
            x.deleted[size_t(first + i)] = 1;
    x.pending.clear();
    x.pendingSources.clear();
    x.pendingRows = 0;
}

namespace {
// Whether a result field is a column of the given table under the given alias.
bool fieldOf(const FieldInfo& f, const QString& alias, const QString& table)
{
    return !f.column.isEmpty() && f.alias.compare(alias, Qt::CaseInsensitive) == 0
           && f.table.compare(table, Qt::CaseInsensitive) == 0;
}
} // namespace

// Inside the write, before it: the row must still hold what the recordset read from its table
// (every read field of that table), else another user changed it in between.
void checkUnchanged(Conn& c, const RecordsetData& d, int row, const QString& alias, const jet::TableDef& def,
                    int keyColumn, const QVariant& key)
{
    QByteArray sql = ("SELECT * FROM " + quoted(def.name) + " WHERE " + quoted(def.columns[keyColumn].name) + "=?").toUtf8();
    Lease l(c, sql, QString());
    detail::BindValue(l.st, 1, key);
    int rc = sqlite3_step(l.st);
    if (rc == SQLITE_DONE)
        rowDeleted();
    if (rc != SQLITE_ROW)
        detail::ThrowSqlite(c.db, rc, def.name);
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (!fieldOf(f, alias, def.name))
            continue;
        int k = def.indexOf(f.column);
        if (k < 0 || k >= sqlite3_column_count(l.st))
            continue;
        QVariant now = detail::ReadColumn(l.st, k, detail::ConvOf(sqlite3_column_decltype(l.st, k)));
        const QVariant& was = d.cells[qsizetype(row) * d.ncols + i];
        if (IsNull(now) != IsNull(was) || (!IsNull(now) && now != was))
            writeConflict();
    }
}

// One write in its own short transaction unless one is open; `before` runs inside it, first.
void runWrite(Conn& c, const QByteArray& sql, const Params& params, const std::function<void()>& before = {})
{
    // The statement's text is turned into a message only when one is needed.
    Lease l(c, sql, QString());
    c.bind(l.st, params, sqlite3_bind_parameter_count(l.st) == params.size() ? QString() : QString::fromUtf8(sql));
    bool own = c.beginOwnWrite();
    try {
        if (before)
            before();
        int rc = sqlite3_step(l.st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            sqlite3_reset(l.st);
            detail::ThrowSqlite(c.db, rc, QString::fromUtf8(sql));
        }
    } catch (...) {
        c.rollbackOwnWrite(own);
        throw;
    }
    c.affected = sqlite3_changes(c.db);
    sqlite3_reset(l.st);
    c.commitOwnWrite(own);
}

// ---- writes on the server ------------------------------------------------------------------------

// The fields of a result row that come from one source take that table's row as the server has it.
void fillRow(RecordsetData& d, int row, const QString& alias, const jet::TableDef& def, const pg::Result& r)
{
    if (r.rows() < 1)
        return;
    const int n = r.cols();
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (f.alias.compare(alias, Qt::CaseInsensitive) != 0 || f.table.compare(def.name, Qt::CaseInsensitive) != 0)
            continue;
        for (int k = 0; k < n; ++k)
            if (f.column.compare(r.name(k), Qt::CaseInsensitive) == 0) {
                int col = def.indexOf(f.column);
                int conv = col >= 0 ? detail::ConvOf(def.columns[col].declType.toUtf8().constData()) : f.conv;
                d.cells[size_t(row) * d.ncols + i] = r.value(0, k, conv);
                break;
            }
    }
}

// As checkUnchanged, with the row locked until the write ends, so nobody changes it in between.
void checkUnchangedOnServer(Conn& c, const RecordsetData& d, int row, const QString& alias,
                            const jet::TableDef& def, int keyColumn, const QVariant& key)
{
    QByteArray sql = pg::Generated(("SELECT * FROM " + quoted(def.name) + " WHERE "
                                    + quoted(def.columns[keyColumn].name) + "=? FOR UPDATE").toUtf8());
    pg::Result r = c.pg->run(sql, {key}, def.name);
    if (r.rows() < 1)
        rowDeleted();
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (!fieldOf(f, alias, def.name))
            continue;
        int col = def.indexOf(f.column);
        for (int k = 0; col >= 0 && k < r.cols(); ++k)
            if (f.column.compare(r.name(k), Qt::CaseInsensitive) == 0) {
                QVariant now = r.value(0, k, detail::ConvOf(def.columns[col].declType.toUtf8().constData()));
                const QVariant& was = d.cells[qsizetype(row) * d.ncols + i];
                if (IsNull(now) != IsNull(was) || (!IsNull(now) && now != was))
                    writeConflict();
                break;
            }
    }
}

// One recordset write on the server, returning the written row; with a check before it, both run
// in one transaction (the caller's, or a short one of its own).
pg::Result runServerWrite(Conn& c, const QString& sql, const Params& params, const std::function<void()>& before = {})
{
    const bool own = before && !c.pg->inTransaction();
    if (own)
        c.pg->command("BEGIN");
    try {
        if (before)
            before();
        pg::Result r = c.pg->run(pg::Generated((sql + QStringLiteral(" RETURNING *")).toUtf8()), params, QString());
        if (own)
            c.pg->command("COMMIT");
        c.affected = r.affected();
        return r;
    } catch (...) {
        if (own && c.pg->inTransaction()) {
            try {
                c.pg->command("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}


// Update on the server: the added row comes back whole (defaults, autonumber) from the insert, an
// edited one from its update.
void updateOnServer(RecordsetData& x, Conn& c, const jet::TableDef& def, const QString& alias,
                    const std::vector<int>& cols)
{
    Params params;
    QStringList names;
    for (int i : cols) {
        names << quoted(x.fs->fields[i].column);
        params << x.buffer[i];
    }
    if (x.mode == RecordsetData::Adding) {
        QString sql = "INSERT INTO " + quoted(def.name);
        if (cols.empty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += " (" + names.join(u',') + ") VALUES (" + QStringList(names.size(), QStringLiteral("?")).join(u',') + ")";
        pg::Result r = runServerWrite(c, sql, params);
        x.cells.resize(x.cells.size() + x.ncols);
        x.deleted.push_back(0);
        int row = x.nrows++;
        for (int i = 0; i < x.ncols; ++i)
            if (x.changed[i])
                x.cells[size_t(row) * x.ncols + i] = x.buffer[i];
        fillRow(x, row, alias, def, r);
        if (def.primaryKey >= 0 && r.rows() > 0) {
            for (int k = 0; k < r.cols(); ++k)
                if (def.columns[def.primaryKey].name.compare(r.name(k), Qt::CaseInsensitive) == 0)
                    x.lastInsert = c.lastInsert = r.value(0, k, detail::ConvPlain).toLongLong();
        }
        if (x.maxVisited >= 0 || x.type != dbOpenTable)
            x.maxVisited = std::max(x.maxVisited, row);
    } else {
        KeyRef k = keyOf(x, alias, def.name);
        QVariant key = x.cells[size_t(x.pos) * x.ncols + k.keyField];
        for (QString& n : names)
            n += QStringLiteral("=?");
        params << key;
        QString sql = "UPDATE " + quoted(def.name) + " SET " + names.join(u',') + " WHERE "
                      + quoted(def.columns[k.keyColumn].name) + "=?";
        const int row = x.pos;
        pg::Result r = runServerWrite(c, sql, params, [&] { checkUnchangedOnServer(c, x, row, alias, def, k.keyColumn, key); });
        if (c.affected == 0)
            rowDeleted();
        for (int i : cols)
            x.cells[size_t(row) * x.ncols + i] = x.buffer[i];
        fillRow(x, row, alias, def, r);
    }
    x.mode = RecordsetData::None;
    x.buffer.clear();
    x.changed.clear();
    x.findIndex.reset();
}

} // namespace

// ---- opening -----------------------------------------------------------------------------------

namespace {

// A column's names as the translation of the statement knows them.
void takeNames(FieldInfo& f, const jet::OutColumn& oc)
{
    f.name = oc.name;
    f.base = oc.base;
    f.alias = oc.alias;
    f.table = oc.table;
    f.column = oc.column;
}

// Names and origins of the result fields: from the translation when it lines up with the
// statement, otherwise from the engine's own column names.
void nameFields(FieldSet& fs, bool useTr);

// The same from a server result: the origin of a column is its table's oid and column number.
std::shared_ptr<const FieldSet> makeFields(const jet::Translation& tr, const pg::Result& r, Conn& c)
{
    auto fs = std::make_shared<FieldSet>();
    const int n = r.cols() - tr.hidden; // the sort's own columns are no fields
    fs->fields.resize(n);
    bool useTr = tr.columnsKnown && int(tr.columns.size()) == n;
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = fs->fields[i];
        QString tbl;
        const jet::ColumnDef* org = nullptr;
        if (unsigned oid = r.tableOid(i)) {
            tbl = c.pg->tableName(oid);
            const jet::TableDef* def = tbl.isEmpty() ? nullptr : c.table(tbl);
            int k = r.tableColumn(i) - 1;
            if (def) {
                // column numbers count dropped columns too: find it by name when they disagree
                if (k < 0 || k >= int(def->columns.size()) || def->columns[k].name.compare(r.name(i), Qt::CaseInsensitive) != 0)
                    k = def->indexOf(r.name(i));
                if (k >= 0)
                    org = &def->columns[k];
            }
        }
        if (useTr) {
            takeNames(f, tr.columns[i]);
        } else {
            f.base = org && r.name(i).compare(org->name, Qt::CaseInsensitive) == 0 ? org->name : r.name(i);
            f.alias = tbl;
        }
        if (org) {
            f.table = tbl;
            f.column = org->name;
            if (f.alias.isEmpty())
                f.alias = f.table;
            f.conv = detail::ConvOf(org->declType.toUtf8().constData());
        }
    }
    nameFields(*fs, useTr);
    return fs;
}

std::shared_ptr<const FieldSet> makeFields(const jet::Translation& tr, sqlite3_stmt* st)
{
    auto fs = std::make_shared<FieldSet>();
    const int n = sqlite3_column_count(st);
    fs->fields.resize(n);
    bool useTr = tr.columnsKnown && int(tr.columns.size()) == n;
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = fs->fields[i];
        const char* tbl = sqlite3_column_table_name(st, i);
        const char* org = sqlite3_column_origin_name(st, i);
        if (useTr) {
            takeNames(f, tr.columns[i]);
        } else {
            f.base = QString::fromUtf8(sqlite3_column_name(st, i));
            f.alias = tbl ? QString::fromUtf8(tbl) : QString();
        }
        if (tbl && org) { // the engine knows best where a column comes from
            f.table = QString::fromUtf8(tbl);
            f.column = QString::fromUtf8(org);
            if (f.alias.isEmpty())
                f.alias = f.table;
        }
        f.conv = detail::ConvOf(sqlite3_column_decltype(st, i));
    }
    nameFields(*fs, useTr);
    return fs;
}

void nameFields(FieldSet& fsr, bool useTr)
{
    FieldSet* fs = &fsr;
    if (!useTr) {
        QHash<QString, int> count;
        for (const FieldInfo& f : fs->fields)
            ++count[f.base.toLower()];
        for (FieldInfo& f : fs->fields)
            f.name = (count.value(f.base.toLower()) > 1 && !f.alias.isEmpty()) ? f.alias + u'.' + f.base : f.base;
    }
    for (const FieldInfo& f : fs->fields)
        fs->conv.push_back(f.conv);
    indexNames(*fs);
}

} // namespace

namespace {

// The server's text of a statement: without its ORDER BY when the client sorts its rows.
const QByteArray& serverSql(const Statement& stmt) { return stmt.tr.unordered.isEmpty() ? stmt.tr.sql : stmt.tr.unordered; }

std::shared_ptr<RecordsetData> newData(const std::shared_ptr<Conn>& conn, int type)
{
    auto rd = std::make_shared<RecordsetData>();
    rd->conn = conn;
    rd->type = type;
    return rd;
}

Recordset opened(const std::shared_ptr<RecordsetData>& rd)
{
    rd->pos = rd->nrows > 0 ? 0 : -1;
    visit(*rd);
    Recordset rs;
    detail::Access::data(rs) = rd;
    return rs;
}

Recordset serverRecordset(const std::shared_ptr<Conn>& conn, Statement& stmt, const pg::Result& r, int type)
{
    auto rd = newData(conn, type);
    if (!stmt.fields)
        stmt.fields = makeFields(stmt.tr, r, *conn);
    rd->fs = stmt.fields;
    rd->ncols = int(rd->fs->fields.size());
    readRows(*rd, r, stmt.tr.order); // empty unless the client sorts
    return opened(rd);
}

Recordset fileRecordset(const std::shared_ptr<Conn>& conn, const QString& jetSql, const Params& params, int type)
{
    Conn& c = *conn;
    auto stmt = c.statement(jetSql);
    auto rd = newData(conn, type);
    StatementLease l(c, stmt, jetSql);
    c.bind(l.st, params, jetSql);
    if (!stmt->fields)
        stmt->fields = makeFields(stmt->tr, l.st);
    rd->fs = stmt->fields;
    rd->ncols = int(rd->fs->fields.size());
    readRows(*rd, l.st, c, jetSql, stmt->rowsHint);
    stmt->rowsHint = rd->nrows;
    return opened(rd);
}

Recordset openOne(const std::shared_ptr<Conn>& conn, const QString& jetSql, const Params& params, int type)
{
    Conn& c = *conn;
    c.checkOpen();
    if (!c.pg)
        return fileRecordset(conn, jetSql, params, type);
    auto stmt = c.statement(jetSql);
    pg::Result r = c.pg->fetch(serverSql(*stmt), params, jetSql);
    return serverRecordset(conn, *stmt, r, type);
}

} // namespace

Recordset Database::OpenRecordset(const QString& jetSql, const Params& params, int type)
{
    return openOne(d->conn, jetSql, params, type);
}

struct RecordsetQueue::Impl {
    std::shared_ptr<Conn> conn;
    QStringList sqls;
    Params params;
    int type = dbOpenDynaset;
    int next = 0;
    // On a server: the pipeline's batch and its statements; 0: each statement runs when taken.
    int batch = 0;
    std::vector<std::shared_ptr<Statement>> stmts;

    ~Impl()
    {
        if (batch == 0 || !conn->pg)
            return;
        try {
            conn->pg->dropBatch(batch); // the rest is read off the connection, which stays in step
        } catch (...) {
        }
    }
};

RecordsetQueue::RecordsetQueue() = default;
RecordsetQueue::~RecordsetQueue() = default;
RecordsetQueue::RecordsetQueue(RecordsetQueue&&) noexcept = default;
RecordsetQueue& RecordsetQueue::operator=(RecordsetQueue&&) noexcept = default;

int RecordsetQueue::Count() const { return d ? int(d->sqls.size()) : 0; }

Recordset RecordsetQueue::Next()
{
    if (!d || d->next >= d->sqls.size())
        noCurrent();
    const int i = d->next++;
    if (d->batch == 0)
        return openOne(d->conn, d->sqls[i], d->params, d->type);
    Conn& c = *d->conn;
    c.checkOpen();
    const int batch = d->batch;
    if (d->next == d->sqls.size())
        d->batch = 0; // the link forgets a batch once its last result is taken
    pg::Result r = c.pg->takeNext(batch);
    return serverRecordset(d->conn, *d->stmts[size_t(i)], r, d->type);
}

RecordsetQueue Database::OpenRecordsets(const QStringList& jetSqls, const Params& params, int type)
{
    Conn& c = *d->conn;
    c.checkOpen();
    RecordsetQueue q;
    q.d = std::make_unique<RecordsetQueue::Impl>();
    q.d->conn = d->conn;
    q.d->sqls = jetSqls;
    q.d->params = params;
    q.d->type = type;
    // Inside a transaction each statement keeps its own savepoint and runs when taken.
    if (c.pg && jetSqls.size() > 1 && !c.pg->inTransaction()) {
        std::vector<QByteArray> sqls;
        for (const QString& sql : jetSqls) {
            q.d->stmts.push_back(c.statement(sql));
            sqls.push_back(serverSql(*q.d->stmts.back()));
        }
        q.d->batch = c.pg->openEach(sqls, params, jetSqls);
    }
    return q;
}

// ---- navigation --------------------------------------------------------------------------------

Recordset::Recordset() = default;

bool Recordset::IsOpen() const { return d && d->open; }

bool Recordset::Bof() const
{
    if (!IsOpen())
        return true;
    if (d->pos < 0)
        return true;
    for (int r = 0; r < d->nrows; ++r)
        if (!d->deleted[r])
            return false;
    return true;
}

bool Recordset::Eof() const
{
    if (!IsOpen())
        return true;
    if (d->pos >= d->nrows)
        return true;
    for (int r = d->nrows - 1; r >= 0; --r)
        if (!d->deleted[r])
            return false;
    return true;
}

int Recordset::RecordCount() const
{
    if (!IsOpen())
        return 0;
    if (d->type == dbOpenTable)
        return liveCount(*d);
    int n = 0;
    for (int r = 0; r <= d->maxVisited && r < d->nrows; ++r)
        n += d->deleted[r] ? 0 : 1;
    return n;
}

int Recordset::AbsolutePosition() const
{
    if (!IsOpen() || !isLive(*d, d->pos))
        return -1;
    int n = 0;
    for (int r = 0; r < d->pos; ++r)
        n += d->deleted[r] ? 0 : 1;
    return n;
}

void Recordset::MoveFirst()
{
    RecordsetData& x = live(d);
    x.mode = RecordsetData::None;
    for (int r = 0; r < x.nrows; ++r)
        if (!x.deleted[r]) {
            x.pos = r;
            visit(x);
            return;
        }
    noCurrent();
}

void Recordset::MoveLast()
{
    RecordsetData& x = live(d);
    x.mode = RecordsetData::None;
    for (int r = x.nrows - 1; r >= 0; --r)
        if (!x.deleted[r]) {
            x.pos = r;
            x.maxVisited = x.nrows - 1;
            return;
        }
    noCurrent();
}

void Recordset::MoveNext()
{
    RecordsetData& x = live(d);
    if (Eof())
        noCurrent();
    x.mode = RecordsetData::None;
    int r = x.pos + 1;
    while (r < x.nrows && x.deleted[r])
        ++r;
    x.pos = r;
    visit(x);
}

void Recordset::MovePrevious()
{
    RecordsetData& x = live(d);
    if (Bof())
        noCurrent();
    x.mode = RecordsetData::None;
    int r = x.pos - 1;
    while (r >= 0 && x.deleted[r])
        --r;
    x.pos = r;
}

void Recordset::Move(int rows)
{
    RecordsetData& x = live(d);
    if (rows == 0)
        return;
    if (!isLive(x, x.pos))
        noCurrent();
    x.mode = RecordsetData::None;
    int r = x.pos;
    int step = rows > 0 ? 1 : -1;
    for (int left = std::abs(rows); left > 0;) {
        r += step;
        if (r < 0 || r >= x.nrows)
            break;
        if (!x.deleted[r])
            --left;
    }
    x.pos = std::clamp(r, -1, x.nrows);
    visit(x);
}

// ---- fields ------------------------------------------------------------------------------------

int Recordset::FieldCount() const { return IsOpen() ? d->ncols : 0; }

QString Recordset::FieldName(int index) const
{
    RecordsetData& x = live(d);
    if (index < 0 || index >= x.ncols)
        notFound();
    return x.fs->fields[index].name;
}

const QVariant& Recordset::Fields(int index) const
{
    RecordsetData& x = live(d);
    if (index < 0 || index >= x.ncols)
        notFound();
    if (x.mode != RecordsetData::None)
        return x.buffer[index];
    settle(x);
    if (x.pos < 0 || x.pos >= x.nrows)
        noCurrent();
    if (x.deleted[x.pos])
        rowDeleted();
    return std::as_const(x.cells)[qsizetype(x.pos) * x.ncols + index];
}

const QVariant& Recordset::Fields(const QString& name) const
{
    RecordsetData& x = live(d);
    return Fields(fieldIndex(x, name));
}

// ---- find and bookmarks ------------------------------------------------------------------------

namespace {
enum class Kind { Null, Number, Text, Other };

Kind kindOf(const QVariant& v)
{
    if (IsNull(v))
        return Kind::Null;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return Kind::Number;
    case QMetaType::QString:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

const QString kNullKey = QStringLiteral("\x01");

QString numberKey(double d) { return QString::number(d, 'g', 17); }

// The index of one field, when its values are all numbers or all texts (with Nulls).
RecordsetData::FindIndex& findIndexOf(RecordsetData& x, int f)
{
    if (x.findIndex && x.findIndex->field == f)
        return *x.findIndex;
    auto ix = std::make_unique<RecordsetData::FindIndex>();
    ix->field = f;
    bool numbers = false, texts = false, other = false;
    for (int r = 0; r < x.nrows && !other; ++r) {
        switch (kindOf(std::as_const(x.cells)[qsizetype(r) * x.ncols + f])) {
        case Kind::Number: numbers = true; break;
        case Kind::Text: texts = true; break;
        case Kind::Other: other = true; break;
        case Kind::Null: break;
        }
    }
    ix->usable = !other && !(numbers && texts);
    ix->text = texts;
    if (ix->usable) {
        for (int r = 0; r < x.nrows; ++r) {
            const QVariant& v = std::as_const(x.cells)[qsizetype(r) * x.ncols + f];
            QString key;
            if (IsNull(v))
                key = kNullKey;
            else if (ix->text)
                key = jet::FoldKey(v.toString());
            else {
                bool ok;
                key = numberKey(numberOf(v, ok));
            }
            ix->rows[key].push_back(r);
        }
    }
    x.findIndex = std::move(ix);
    return *x.findIndex;
}

void found(RecordsetData& x, int r)
{
    x.pos = r;
    x.noMatch = false;
    visit(x);
}

void find(RecordsetData& x, const QString& field, const QVariant& value, int from, int step)
{
    settle(x);
    int f = fieldIndex(x, field);
    x.mode = RecordsetData::None;
    if (x.nrows >= 32) {
        RecordsetData::FindIndex& ix = findIndexOf(x, f);
        Kind vk = kindOf(value);
        if (ix.usable && (vk == Kind::Null || (ix.text ? vk == Kind::Text : vk != Kind::Other))) {
            QString key;
            bool ok = true;
            if (vk == Kind::Null)
                key = kNullKey;
            else if (ix.text)
                key = jet::FoldKey(value.toString());
            else
                key = numberKey(numberOf(value, ok));
            auto it = ix.rows.constFind(key);
            if (ok && it != ix.rows.cend()) {
                const std::vector<int>& rows = it.value();
                if (step > 0) {
                    for (auto p = std::lower_bound(rows.begin(), rows.end(), from); p != rows.end(); ++p)
                        if (!x.deleted[*p])
                            return found(x, *p);
                } else {
                    for (auto p = std::upper_bound(rows.begin(), rows.end(), from); p != rows.begin();) {
                        --p;
                        if (!x.deleted[*p])
                            return found(x, *p);
                    }
                }
            }
            x.noMatch = true;
            return;
        }
    }
    for (int r = from; r >= 0 && r < x.nrows; r += step) {
        if (x.deleted[r])
            continue;
        if (sameValue(std::as_const(x.cells)[qsizetype(r) * x.ncols + f], value))
            return found(x, r);
    }
    x.noMatch = true;
}
} // namespace

void Recordset::FindFirst(const QString& field, const QVariant& value)
{
    RecordsetData& x = live(d);
    find(x, field, value, 0, 1);
}

void Recordset::FindNext(const QString& field, const QVariant& value)
{
    RecordsetData& x = live(d);
    find(x, field, value, x.pos < 0 ? 0 : x.pos + 1, 1);
}

void Recordset::FindLast(const QString& field, const QVariant& value)
{
    RecordsetData& x = live(d);
    find(x, field, value, x.nrows - 1, -1);
}

void Recordset::FindPrevious(const QString& field, const QVariant& value)
{
    RecordsetData& x = live(d);
    find(x, field, value, x.pos >= x.nrows ? x.nrows - 1 : x.pos - 1, -1);
}

bool Recordset::NoMatch() const { return IsOpen() && d->noMatch; }

QVariant Recordset::Bookmark() const
{
    RecordsetData& x = live(d);
    if (!isLive(x, x.pos))
        noCurrent();
    return QVariant(qint64(x.pos));
}

void Recordset::SetBookmark(const QVariant& bookmark)
{
    RecordsetData& x = live(d);
    bool ok = false;
    qint64 r = bookmark.toLongLong(&ok);
    if (!ok || r < 0 || r >= x.nrows)
        ThrowError(3159, QStringLiteral("Недопустимая закладка."));
    if (x.deleted[r])
        rowDeleted();
    x.mode = RecordsetData::None;
    x.pos = int(r);
    visit(x);
}

// ---- writing -----------------------------------------------------------------------------------

void Recordset::Edit()
{
    RecordsetData& x = live(d);
    settle(x);
    if (x.pos < 0 || x.pos >= x.nrows)
        noCurrent();
    if (x.deleted[x.pos])
        rowDeleted();
    x.buffer.assign(x.cells.begin() + size_t(x.pos) * x.ncols, x.cells.begin() + size_t(x.pos + 1) * x.ncols);
    x.changed.assign(x.ncols, 0);
    x.mode = RecordsetData::Editing;
}

void Recordset::AddNew()
{
    RecordsetData& x = live(d);
    x.buffer.assign(x.ncols, QVariant());
    x.changed.assign(x.ncols, 0);
    x.mode = RecordsetData::Adding;
}

void Recordset::SetField(const QString& name, const QVariant& value)
{
    RecordsetData& x = live(d);
    if (x.mode == RecordsetData::None)
        noEdit();
    int i = fieldIndex(x, name);
    if (x.fs->fields[i].column.isEmpty())
        ThrowError(3164, QStringLiteral("Поле не может быть обновлено."));
    QVariant v = value;
    // a text longer than the column's declared size is refused at once, as Jet does
    if (v.typeId() == QMetaType::QString && x.conn && x.conn->open()) {
        std::vector<int>& sizes = x.fs->sizes;
        if (sizes.empty()) {
            // filled whole or not at all: a lookup that fails (busy) is tried again next time
            std::vector<int> found(x.fs->fields.size(), 0);
            for (size_t k = 0; k < found.size(); ++k) {
                const FieldInfo& f = x.fs->fields[k];
                const jet::TableDef* def = f.table.isEmpty() ? nullptr : x.conn->table(f.table);
                int c = def ? def->indexOf(f.column) : -1;
                found[k] = c >= 0 ? def->columns[c].size : 0;
            }
            sizes = std::move(found);
        }
        if (sizes[i] > 0 && v.toString().size() > sizes[i])
            ThrowError(errFieldTooSmall, QStringLiteral("Поле слишком мало для принятия такого количества данных. "
                                                        "Попробуйте вставить или добавить меньшее количество данных."));
    }
    if (x.fs->fields[i].conv == detail::ConvDate && v.typeId() == QMetaType::QDate)
        v = QDateTime(v.toDate(), QTime(0, 0));
    else if (x.fs->fields[i].conv == detail::ConvBool && !IsNull(v))
        v = QVariant(v.toBool());
    x.buffer[i] = v;
    x.changed[i] = 1;
}

void Recordset::CancelUpdate()
{
    RecordsetData& x = live(d);
    if (x.mode == RecordsetData::None)
        noEdit();
    x.mode = RecordsetData::None;
    x.buffer.clear();
    x.changed.clear();
    x.findIndex.reset();
}

// After Edit, Update (and Delete) refuse a row that another user changed since this recordset read
// it (3197; 3167 when it is gone): the check runs inside the write, so nothing is overwritten.
void Recordset::Update()
{
    RecordsetData& x = live(d);
    if (x.mode == RecordsetData::None)
        noEdit();
    Conn& c = *x.conn;
    c.checkOpen();
    // the written fields must come from one source
    QString alias, table;
    std::vector<int> cols;
    for (int i = 0; i < x.ncols; ++i) {
        if (!x.changed[i])
            continue;
        const FieldInfo& f = x.fs->fields[i];
        if (cols.empty()) {
            alias = f.alias;
            table = f.table;
        } else if (f.alias.compare(alias, Qt::CaseInsensitive) != 0 || f.table.compare(table, Qt::CaseInsensitive) != 0)
            notUpdatable();
        cols.push_back(i);
    }
    if (cols.empty()) {
        if (x.mode == RecordsetData::Editing) {
            x.mode = RecordsetData::None;
            return;
        }
        for (const FieldInfo& f : x.fs->fields)
            if (!f.table.isEmpty()) {
                alias = f.alias;
                table = f.table;
                break;
            }
        if (table.isEmpty())
            notUpdatable();
    }
    const jet::TableDef* def = c.table(table);
    if (!def)
        notUpdatable();
    if (c.pg)
        return updateOnServer(x, c, *def, alias, cols);
    Params params;
    params.reserve(qsizetype(cols.size()) + 1);
    if (x.mode == RecordsetData::Adding) {
        for (int i : cols)
            params << x.buffer[i];
        if (x.insertSql.isEmpty() || x.insertMask != x.changed) {
            QString sql = "INSERT INTO " + quoted(def->name);
            if (cols.empty())
                sql += QStringLiteral(" DEFAULT VALUES");
            else {
                QStringList names, marks;
                for (int i : cols) {
                    names << quoted(x.fs->fields[i].column);
                    marks << QStringLiteral("?");
                }
                sql += " (" + names.join(u',') + ") VALUES (" + marks.join(u',') + ")";
            }
            x.insertSql = sql.toUtf8();
            x.insertMask = x.changed;
        }
        runWrite(c, x.insertSql, params);
        x.lastInsert = sqlite3_last_insert_rowid(c.db);
        // The new row joins the recordset at its end (the current row stays where it was), as its row
        // id only: it is read from the table when it is first looked at.
        x.deleted.push_back(0);
        int row = x.nrows++;
        // Rows added through one recordset mostly share their table: it is kept once.
        int source = int(x.pendingSources.size()) - 1;
        if (source < 0 || x.pendingSources.back().first != alias || x.pendingSources.back().second != def->name) {
            x.pendingSources.emplace_back(alias, def->name);
            ++source;
        }
        if (!x.pending.empty() && x.pending.back().source == source
            && x.pending.back().rowid + x.pending.back().rows == x.lastInsert)
            ++x.pending.back().rows;
        else
            x.pending.push_back({x.lastInsert, 1, source});
        ++x.pendingRows;
        if (x.maxVisited >= 0 || x.type != dbOpenTable)
            x.maxVisited = std::max(x.maxVisited, row);
    } else {
        KeyRef k = keyOf(x, alias, table);
        QVariant key = x.cells[size_t(x.pos) * x.ncols + k.keyField];
        QStringList sets;
        for (int i : cols) {
            sets << quoted(x.fs->fields[i].column) + QStringLiteral("=?");
            params << x.buffer[i];
        }
        params << key;
        QString sql = "UPDATE " + quoted(def->name) + " SET " + sets.join(u',') + " WHERE "
                      + quoted(def->columns[k.keyColumn].name) + "=?";
        const int row = x.pos;
        runWrite(c, sql.toUtf8(), params, [&] { checkUnchanged(c, x, row, alias, *def, k.keyColumn, key); });
        if (c.affected == 0)
            rowDeleted();
        for (int i : cols)
            x.cells[size_t(x.pos) * x.ncols + i] = x.buffer[i];
        refreshRow(x, x.pos, alias, *def, key);
    }
    x.mode = RecordsetData::None;
    x.buffer.clear();
    x.changed.clear();
    x.findIndex.reset();
}

void Recordset::Delete()
{
    RecordsetData& x = live(d);
    settle(x);
    if (x.pos < 0 || x.pos >= x.nrows)
        noCurrent();
    if (x.deleted[x.pos])
        rowDeleted();
    // the row is deleted from the table of the first field that comes from a table
    QString alias, table;
    for (const FieldInfo& f : x.fs->fields)
        if (!f.table.isEmpty()) {
            alias = f.alias;
            table = f.table;
            break;
        }
    if (table.isEmpty())
        notUpdatable();
    KeyRef k = keyOf(x, alias, table);
    QVariant key = x.cells[size_t(x.pos) * x.ncols + k.keyField];
    QString sql = "DELETE FROM " + quoted(k.def->name) + " WHERE " + quoted(k.def->columns[k.keyColumn].name) + "=?";
    const int row = x.pos;
    if (x.conn->pg)
        runServerWrite(*x.conn, sql, {key}, [&] { checkUnchangedOnServer(*x.conn, x, row, alias, *k.def, k.keyColumn, key); });
    else
        runWrite(*x.conn, sql.toUtf8(), {key}, [&] { checkUnchanged(*x.conn, x, row, alias, *k.def, k.keyColumn, key); });
    x.deleted[x.pos] = 1;
    x.mode = RecordsetData::None;
}

qint64 Recordset::LastInsertID() const { return IsOpen() ? d->lastInsert : 0; }

void Recordset::Close()
{
    if (!d)
        return;
    d->open = false;
    d->cells = QList<QVariant>();
    d->pending.clear();
    d->pendingRows = 0;
    d->conn.reset();
}

} // namespace dao
