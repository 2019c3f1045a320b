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

// Each of these helpers raises one DAO error and never returns, so a caller can test, call and go
// on without an else: fieldIndex dereferences its iterator right after notFound() because control
// cannot come back.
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

// Doubles embedded quotes so that a table or column name stays one identifier whatever it
// contains: a"b becomes "a""b". Table and column names in the INSERT, UPDATE and DELETE texts go
// through here, while values travel as parameters.
QString quoted(const QString& n)
{
    QString s = n;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Builds the lookup that fieldIndex uses. A field can be found by its result name, its bare name
// and, when it has an alias, by alias.name. The first field to claim a key keeps it: with a.id and
// b.id in that order, "id" finds a.id, and b.id needs its qualified form.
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
        // The order of the passes matters because a key is not replaced once added: an exact
        // spelling of one field wins over the lower-cased spelling of another, even if that other
        // field comes earlier.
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

// Brings a value to the number Jet would compare: True is -1, dates become day counts, and text is
// parsed. ok turns false when no number can be made, and the result must not be used then.
double numberOf(const QVariant& v, bool& ok)
{
    ok = true;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QDateTime:
        return ToJetDate(v.toDateTime());
    case QMetaType::QDate:
        // Day 0 is 30 December 1899, so 1 January 1900 gives 2. A date without a time becomes a
        // whole number and compares equal to a date and time at midnight.
        return double(QDate(1899, 12, 30).daysTo(v.toDate()));
    case QMetaType::QString: {
        QString s = v.toString().trimmed();
        double d = s.toDouble(&ok);
        // A decimal comma is accepted on the second try: "12,5" fails the first conversion and
        // then gives 12.5.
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
    // Null is settled before any conversion, so it matches Null alone and cannot equal zero or an
    // empty text by way of a conversion.
    bool cn = IsNull(cell), vn = IsNull(value);
    if (cn || vn)
        return cn && vn;
    if (cell.typeId() == QMetaType::QString) {
        if (value.typeId() == QMetaType::QString)
            return jet::CompareUtf16(cell.toString(), value.toString()) == 0;
        // A text cell against a value that is not text: both are tried as numbers first, so "05"
        // equals 5. If either is no number, as with "abc" against 5, their texts are compared.
        bool ok1, ok2;
        double a = numberOf(cell, ok1), b = numberOf(value, ok2);
        if (ok1 && ok2)
            return a == b;
        return jet::CompareUtf16(cell.toString(), value.toString()) == 0;
    }
    bool ok1, ok2;
    double a = numberOf(cell, ok1), b = numberOf(value, ok2);
    // The tolerance absorbs rounding in computed fractions, so 0.1 + 0.2 matches 0.3. It grows
    // with the cell's size above 1: a cell of 2000 matches values less than 0.000002 away.
    return ok1 && ok2 && (a == b || std::fabs(a - b) < 1e-9 * std::max(1.0, std::fabs(a)));
}

// The entry check for methods that need an open recordset: one never opened and one already closed
// end in the same error, and the reference returned is to open data.
RecordsetData& live(const std::shared_ptr<RecordsetData>& d)
{
    if (!d || !d->open)
        closed();
    return *d;
}

// The position may be -1 (before the first row) or nrows (after the last), so the range test must
// come before the deleted flag is read.
bool isLive(const RecordsetData& d, int row) { return row >= 0 && row < d.nrows && !d.deleted[row]; }

int liveCount(const RecordsetData& d)
{
    int n = 0;
    for (int r = 0; r < d.nrows; ++r)
        n += d.deleted[r] ? 0 : 1;
    return n;
}

// maxVisited only grows here. RecordCount relies on it to count the rows reached so far, so code
// that moves the position forward has to call this afterwards.
void visit(RecordsetData& d)
{
    if (d.pos >= 0 && d.pos < d.nrows && d.pos > d.maxVisited)
        d.maxVisited = d.pos;
}

// Tries the spelling as given, then in lower case. With a field named Id, "Id" is found at once
// and "ID" on the second lookup as "id". An unknown name throws, so callers get a valid index.
int fieldIndex(const FieldSet& fs, const QString& name)
{
    const auto& byName = fs.byName;
    auto it = byName.constFind(name);
    if (it == byName.cend())
        it = byName.constFind(name.toLower());
    if (it == byName.cend())
        notFound();
    return it.value();
}

// Fills cells row by row, ncols values to a row, so field f of row r is at r * ncols + f. The
// deleted flags are sized with it, one per row, and none is set at the start.
void readRows(RecordsetData& d, engine::Rows& rows, int rowsHint)
{
    d.nrows = rows.appendAll(d.cells, d.fs->conv.data(), d.ncols, rowsHint);
    d.deleted.assign(d.nrows, 0);
}

// The primary key of the table behind a source alias, and where it is in the result.
struct KeyRef {
    const jet::TableDef* def = nullptr;
    int keyColumn = -1; // in the table
    int keyField = -1;  // in the result
};

// Finds what is needed to address one table row by its primary key. It throws when the table is
// unknown or has no primary key, and also when the result lacks the key column: a query must
// select the key for Edit or Delete to work on its rows.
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
        // The alias is compared as well as the table because a table joined to itself appears
        // twice in the result, and each appearance has its own key value.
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
std::vector<ColumnOf> columnsOf(const RecordsetData& d, const QString& alias, const jet::TableDef& def,
                                engine::Rows& rows, int first = 0)
{
    std::vector<ColumnOf> out;
    const int n = rows.columns();
    QStringList names;
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (f.alias.compare(alias, Qt::CaseInsensitive) != 0 || f.table.compare(def.name, Qt::CaseInsensitive) != 0)
            continue;
        // The names are fetched once, when the first field of this source turns up. Columns before
        // `first` get empty names to keep the positions aligned.
        if (names.isEmpty())
            for (int k = 0; k < n; ++k)
                names << (k < first ? QString() : rows.name(k));
        for (int k = first; k < n; ++k)
            if (f.column.compare(names[k], Qt::CaseInsensitive) == 0) {
                const int col = def.indexOf(f.column);
                // These rows are read straight from the table, so the conversion follows the
                // column's declared type. The result field's own conversion serves when the
                // definition does not list the column.
                out.push_back({i, k, col >= 0 ? detail::ConvOf(def.columns[col].declType.toUtf8().constData()) : f.conv});
                break;
            }
    }
    return out;
}

// The fields of a result row that come from one source take that table's row as it is now.
void fillRow(RecordsetData& d, int row, const QString& alias, const jet::TableDef& def, engine::Rows& now)
{
    // The rows must already stand on the row to copy. Fields of other sources in a joined result
    // keep the values they had.
    for (const ColumnOf& c : columnsOf(d, alias, def, now))
        d.cells[size_t(row) * d.ncols + c.field] = now.value(c.column, c.conv);
}

// Added rows keep only their row id until they are first looked at; then they are read from their
// table (defaults, autonumber, values as the table keeps them), one query per run of consecutive row
// ids. A row that is no longer there (another user deleted it, its transaction was rolled back) reads
// as deleted. A read that fails throws, and the rows are read at the next look.
void settle(RecordsetData& x)
{
    if (x.pending.empty())
        return;
    // Pending rows are the tail of the recordset: with 10 rows of which 3 are pending, the first
    // pending row is 7.
    const int first = x.nrows - x.pendingRows;
    // Rows recorded by id alone have no cells yet, so cells may be shorter than nrows * ncols
    // until this resize. Code that reads cells by position must call settle first.
    x.cells.resize(qsizetype(x.nrows) * x.ncols);
    // An index built earlier does not know the new values, so it is dropped and built again by the
    // next search that needs it.
    x.findIndex.reset();
    std::vector<char> found(size_t(x.pendingRows), 0);
    int start = 0; // of the run, among the pending rows
    for (const RecordsetData::Pending& p : x.pending) {
        const auto& [alias, table] = x.pendingSources[size_t(p.source)];
        const jet::TableDef* def = x.conn && x.conn->open() ? x.conn->table(table) : nullptr;
        if (def) {
            auto rows = x.conn->engine->addedRows(*def, p.rowid, p.rowid + p.rows - 1);
            // the first column is the row id (named as the key column when the key is the row id)
            const std::vector<ColumnOf> cols = columnsOf(x, alias, *def, *rows, 1);
            while (rows->next()) {
                // The row id gives the place, so gaps in the answer do no harm. If a run starts at
                // id 50 and three pending rows come before it, id 52 goes to pending row 3 + 2 =
                // 5.
                const int i = start + int(rows->integer(0) - p.rowid);
                const qsizetype at = qsizetype(first + i) * x.ncols;
                for (const ColumnOf& c : cols)
                    x.cells[at + c.field] = rows->value(c.column, c.conv);
                found[size_t(i)] = 1;
            }
        }
        start += p.rows;
    }
    // Rows the queries did not return are flagged deleted rather than removed, since removal would
    // shift the row numbers that positions, bookmarks and the find index hold.
    for (int i = 0; i < x.pendingRows; ++i)
        if (!found[size_t(i)])
            x.deleted[size_t(first + i)] = 1;
    // The list is cleared last: an exception from a query above leaves it whole, and the next call
    // starts again from the same runs.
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
    // The row is read again by key through the same engine that performs the write. Throwing from
    // here is how the write gets refused: 3167 when the row is gone, 3197 when a value differs.
    auto now = c.engine->currentRow(def, keyColumn, key);
    if (!now->next())
        rowDeleted();
    const int n = now->columns();
    for (int i = 0; i < d.ncols; ++i) {
        const FieldInfo& f = d.fs->fields[i];
        if (!fieldOf(f, alias, def.name))
            continue;
        const int col = def.indexOf(f.column);
        if (col < 0)
            continue;
        // the row's columns in the table's order, else found by name
        int k = col < n && f.column.compare(now->name(col), Qt::CaseInsensitive) == 0 ? col : -1;
        for (int j = 0; k < 0 && j < n; ++j)
            if (f.column.compare(now->name(j), Qt::CaseInsensitive) == 0)
                k = j;
        if (k < 0)
            continue;
        QVariant v = now->value(k, detail::ConvOf(def.columns[col].declType.toUtf8().constData()));
        const QVariant& was = d.cells[qsizetype(row) * d.ncols + i];
        // Null is compared first because a change between Null and a value counts as a conflict
        // too. Two Nulls are equal, and two values are compared exactly.
        if (IsNull(v) != IsNull(was) || (!IsNull(v) && v != was))
            writeConflict();
    }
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

// Describes the result fields for a statement. The translation's names are taken only when it has
// as many columns as the result: if it lists 3 and the engine returns 4, positions would not
// correspond, so the engine's names are used for all of them.
std::shared_ptr<const FieldSet> makeFields(const jet::Translation& tr, engine::Rows& rows)
{
    auto fs = std::make_shared<FieldSet>();
    const int n = rows.columns();
    fs->fields.resize(n);
    bool useTr = tr.columnsKnown && int(tr.columns.size()) == n;
    for (int i = 0; i < n; ++i) {
        FieldInfo& f = fs->fields[i];
        const engine::Origin o = rows.origin(i);
        if (useTr) {
            takeNames(f, tr.columns[i]);
        } else {
            f.base = o.name;
            f.alias = o.table;
        }
        // The engine's origin, when it has one, overrides the table and column from the
        // translation. These two decide whether a field can be written: SetField refuses a field
        // with an empty column.
        if (!o.column.isEmpty()) {
            f.table = o.table;
            f.column = o.column;
            if (f.alias.isEmpty())
                f.alias = f.table;
        }
        f.conv = o.conv;
    }
    nameFields(*fs, useTr);
    return fs;
}

void nameFields(FieldSet& fsr, bool useTr)
{
    FieldSet* fs = &fsr;
    // Without the translation, a name that occurs more than once is qualified by its alias: id
    // from a and id from b become a.id and b.id, while a name that occurs once stays bare. Case is
    // ignored in the counting.
    if (!useTr) {
        QHash<QString, int> count;
        for (const FieldInfo& f : fs->fields)
            ++count[f.base.toLower()];
        for (FieldInfo& f : fs->fields)
            f.name = (count.value(f.base.toLower()) > 1 && !f.alias.isEmpty()) ? f.alias + u'.' + f.base : f.base;
    }
    // The conversions are also kept as an array of their own because readRows hands them to the
    // engine as one pointer.
    for (const FieldInfo& f : fs->fields)
        fs->conv.push_back(f.conv);
    indexNames(*fs);
}

} // namespace

namespace {

std::shared_ptr<RecordsetData> newData(const std::shared_ptr<Conn>& conn, int type)
{
    auto rd = std::make_shared<RecordsetData>();
    rd->conn = conn;
    rd->type = type;
    return rd;
}

// The last step of opening: the first row becomes current, or the position is -1 when there are no
// rows, which makes both Bof and Eof true.
Recordset opened(const std::shared_ptr<RecordsetData>& rd)
{
    rd->pos = rd->nrows > 0 ? 0 : -1;
    visit(*rd);
    Recordset rs;
    detail::Access::data(rs) = rd;
    return rs;
}

// The field description is made at the first run of a statement and shared by later recordsets of
// it, so names are worked out once. The row count is remembered as a size hint for the next read.
Recordset recordsetOf(const std::shared_ptr<Conn>& conn, Statement& stmt, engine::Rows& rows, int type)
{
    auto rd = newData(conn, type);
    if (!stmt.fields)
        stmt.fields = makeFields(stmt.tr, rows);
    rd->fs = stmt.fields;
    rd->ncols = int(rd->fs->fields.size());
    readRows(*rd, rows, stmt.rowsHint);
    stmt.rowsHint = rd->nrows;
    return opened(rd);
}

Recordset openOne(const std::shared_ptr<Conn>& conn, const QString& jetSql, const Params& params, int type)
{
    Conn& c = *conn;
    c.checkOpen();
    auto stmt = c.statement(jetSql);
    std::unique_ptr<engine::Rows> rows;
    // The flag sits on the connection, not on the statement, so it must be down again by the time
    // the query call ends, whether it returns or throws. Otherwise later statements on this
    // connection would run as read-only ones.
    c.onlyReads = (type & dbReadOnly) != 0;
    try {
        rows = c.engine->query(c, *stmt, params, jetSql);
    } catch (...) {
        c.onlyReads = false;
        throw;
    }
    c.onlyReads = false;
    return recordsetOf(conn, *stmt, *rows, type & ~dbReadOnly);
}

} // namespace

Recordset Database::OpenRecordset(const QString& jetSql, const Params& params, int type)
{
    return openOne(d->conn, jetSql, params, type);
}

// Hands rows over one at a time as texts, without building a recordset, and returns how many there
// were. The views passed to the callback are overwritten for the next row, so it must copy
// whatever it wants to keep.
int Database::ReadTexts(const QString& jetSql, const Params& params, const std::function<void(RowTexts)>& row)
{
    Conn& c = *d->conn;
    c.checkOpen();
    const auto stmt = c.statement(jetSql);
    const auto rows = c.engine->query(c, *stmt, params, jetSql);
    if (!stmt->fields)
        stmt->fields = makeFields(stmt->tr, *rows);
    // A share of the description is held for the whole loop, so it stays alive while the callback
    // runs, even if the statement lets go of it.
    const std::shared_ptr<const FieldSet> fs = stmt->fields;
    const size_t n = fs->conv.size();
    std::vector<QByteArray> made(n); // texts made of values other than texts, kept for the next row
    std::vector<QByteArrayView> texts(n);
    int count = 0;
    while (rows->next()) {
        for (size_t i = 0; i < n; ++i)
            texts[i] = rows->text(int(i), fs->conv[i], made[i]);
        row(RowTexts(texts));
        ++count;
    }
    return count;
}

namespace {

// The common loop of Database::ReadRows and RecordsetQueue::Read. Rows are not stored: the
// callback sees them as they arrive, and an exception from it ends the reading.
int readEach(Statement& stmt, engine::Rows& rows, const RowReader& read)
{
    if (!stmt.fields)
        stmt.fields = makeFields(stmt.tr, rows);
    const std::shared_ptr<const FieldSet> fs = stmt.fields;
    // One Row serves the whole loop and shows whatever row the engine stands on. It must not be
    // kept after the callback returns, as its values change with the next row.
    const Row row = detail::Access::row(rows, *fs);
    int count = 0;
    while (rows.next()) {
        read(row);
        ++count;
    }
    stmt.rowsHint = count;
    return count;
}

} // namespace

int Database::ReadRows(const QString& jetSql, const Params& params, const RowReader& row)
{
    Conn& c = *d->conn;
    c.checkOpen();
    const auto stmt = c.statement(jetSql);
    const auto rows = c.engine->query(c, *stmt, params, jetSql);
    return readEach(*stmt, *rows, row);
}

int Row::FieldCount() const { return int(fs_.fields.size()); }
int Row::FieldIndex(const QString& name) const { return fieldIndex(fs_, name); }
bool Row::IsNull(int i) const { return rows_.isNull(i); }
// The typed getters pass the field's conversion along with its index, so a value is interpreted by
// its column's type. The index is not checked here; FieldIndex gives valid ones.
qint64 Row::Integer(int i) const { return rows_.whole(i, fs_.conv[size_t(i)]); }
double Row::Number(int i) const { return rows_.real(i, fs_.conv[size_t(i)]); }
QString Row::Text(int i) const { return rows_.string(i, fs_.conv[size_t(i)]); }
QByteArrayView Row::Utf8(int i, QByteArray& buf) const { return rows_.text(i, fs_.conv[size_t(i)], buf); }
// Null is tested first and comes back as an empty QVariant, without calling the conversion.
QVariant Row::Value(int i) const { return rows_.isNull(i) ? QVariant() : rows_.value(i, fs_.conv[size_t(i)]); }
RowNumber Row::NumberOf(int i) const { return rows_.number(i, fs_.conv[size_t(i)]); }

struct RecordsetQueue::Impl {
    std::shared_ptr<Conn> conn;
    QStringList sqls;
    Params params;
    int type = dbOpenDynaset;
    int next = 0;
    // The engine's batch and its statements; 0: each statement runs when taken.
    int batch = 0;
    std::vector<std::shared_ptr<Statement>> stmts;

    // A queue destroyed before its last result was taken still has a batch with the engine, which
    // is dropped here. A batch of 0 means there is nothing to drop: none was started, or its last
    // result was already asked for.
    ~Impl()
    {
        if (batch != 0 && conn->engine)
            conn->engine->dropBatch(batch);
    }
};

RecordsetQueue::RecordsetQueue() = default;
RecordsetQueue::~RecordsetQueue() = default;
RecordsetQueue::RecordsetQueue(RecordsetQueue&&) noexcept = default;
RecordsetQueue& RecordsetQueue::operator=(RecordsetQueue&&) noexcept = default;

int RecordsetQueue::Count() const { return d ? int(d->sqls.size()) : 0; }

// Results come out in the order of the statements, one per call of Next or Read, and asking past
// the end throws. Without a batch the statement runs now, so it sees the data as it is at this
// call.
Recordset RecordsetQueue::Next()
{
    if (!d || d->next >= d->sqls.size())
        noCurrent();
    // The counter advances before anything can fail, so a statement that throws is passed over and
    // the next call goes on with the following one.
    const int i = d->next++;
    if (d->batch == 0)
        return openOne(d->conn, d->sqls[i], d->params, d->type);
    Conn& c = *d->conn;
    c.checkOpen();
    const int batch = d->batch;
    // The number is copied first because takeNext still needs it. Clearing it before the call also
    // keeps the destructor from dropping a batch the link no longer knows.
    if (d->next == d->sqls.size())
        d->batch = 0; // the link forgets a batch once its last result is taken
    Statement& stmt = *d->stmts[size_t(i)];
    auto rows = c.engine->takeNext(c, batch, stmt);
    return recordsetOf(d->conn, stmt, *rows, d->type);
}

// Like Next, but the rows go straight to the callback and no recordset is made. Both share one
// counter, so calls of the two may be mixed on the same queue.
int RecordsetQueue::Read(const RowReader& row)
{
    if (!d || d->next >= d->sqls.size())
        noCurrent();
    const int i = d->next++;
    Conn& c = *d->conn;
    c.checkOpen();
    if (d->batch == 0) {
        const auto stmt = c.statement(d->sqls[i]);
        const auto rows = c.engine->query(c, *stmt, d->params, d->sqls[i]);
        return readEach(*stmt, *rows, row);
    }
    const int batch = d->batch;
    if (d->next == d->sqls.size())
        d->batch = 0; // the link forgets a batch once its last result is taken
    Statement& stmt = *d->stmts[size_t(i)];
    const auto rows = c.engine->takeNext(c, batch, stmt);
    return readEach(stmt, *rows, row);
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
    // A single statement gains nothing from a batch and runs when taken. If openEach throws, batch
    // is still 0 and the queue is destroyed without touching the engine.
    if (jetSqls.size() > 1)
        q.d->batch = c.engine->openEach(c, jetSqls, params, q.d->stmts);
    return q;
}

// ---- navigation --------------------------------------------------------------------------------

Recordset::Recordset() = default;

bool Recordset::IsOpen() const { return d && d->open; }

// True before the first row and also when no live row is left, so a recordset whose rows were all
// deleted reports Bof and Eof together.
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
    // Scanned from the end, since one live row is enough for the answer and it is usually found at
    // once.
    for (int r = d->nrows - 1; r >= 0; --r)
        if (!d->deleted[r])
            return false;
    return true;
}

// A table-type recordset knows its full count at once. The other types count the live rows up to
// the furthest one visited: after opening 100 rows it is 1, and after MoveLast 100.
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

// The number of live rows before the current one, so deleted rows leave no gaps: on row 4 with row
// 1 deleted the answer is 3. It is -1 when there is no live current row.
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
    // Moving away drops an unfinished Edit or AddNew without saving it. The other moves, a search
    // and SetBookmark do the same.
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
            // Reaching the end counts as having visited everything, even when the last rows are
            // deleted, so RecordCount is complete from here on.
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
    // The search starts after the current position whether or not that row is deleted, which is
    // why a loop can call Delete and then MoveNext. Past the last live row the position becomes
    // nrows, and Eof is true.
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
    // May become -1, which is Bof. There is no call to visit because moving back cannot raise the
    // furthest row.
    x.pos = r;
}

// Moves by live rows, not by row numbers: with row 2 deleted, Move(2) from row 1 passes row 3 and
// stops on row 4. It needs a live current row, and Move(0) returns before an edit in progress is
// touched.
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
    // Running off either end is no error: the position stops at -1 or nrows, where Bof or Eof is
    // true.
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

// During Edit or AddNew the values come from the buffer, otherwise from the current row. The
// reference points into that storage, so copy the value before a call that changes the recordset.
const QVariant& Recordset::Fields(int index) const
{
    RecordsetData& x = live(d);
    if (index < 0 || index >= x.ncols)
        notFound();
    if (x.mode != RecordsetData::None)
        return x.buffer[index];
    // Must come before the checks below: it creates the cells of added rows, and it may flag the
    // current row as deleted.
    settle(x);
    if (x.pos < 0 || x.pos >= x.nrows)
        noCurrent();
    if (x.deleted[x.pos])
        rowDeleted();
    // Reading through a const view keeps the shared list from detaching, which would copy all the
    // cells just to read one.
    return std::as_const(x.cells)[qsizetype(x.pos) * x.ncols + index];
}

const QVariant& Recordset::Fields(const QString& name) const
{
    RecordsetData& x = live(d);
    return Fields(fieldIndex(*x.fs, name));
}

// ---- find and bookmarks ------------------------------------------------------------------------

namespace {
enum class Kind { Null, Number, Text, Other };

// Sorts values by how the find index can key them. Booleans and dates count as numbers because
// numberOf turns them into one, so they can share an index with plain numbers.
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

// 17 significant digits tell any two different doubles apart, so equal keys mean equal numbers.
QString numberKey(double d) { return QString::number(d, 'g', 17); }

// The index of one field, when its values are all numbers or all texts (with Nulls).
RecordsetData::FindIndex& findIndexOf(RecordsetData& x, int f)
{
    // One index is kept at a time. Searching another field replaces it, so alternating between two
    // fields rebuilds it on each change.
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
    // A column mixing numbers and texts cannot be keyed one way, so find scans it instead. The
    // unusable index is stored too, which saves repeating this check. A column of Nulls alone is
    // usable.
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
            // Rows are added in ascending order, and find relies on that for its binary search.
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

// Searches from row `from` in the direction of `step`. A hit becomes the current row; a miss sets
// noMatch and leaves the position alone.
void find(RecordsetData& x, const QString& field, const QVariant& value, int from, int step)
{
    settle(x);
    int f = fieldIndex(*x.fs, field);
    x.mode = RecordsetData::None;
    if (x.nrows >= 32) {
        RecordsetData::FindIndex& ix = findIndexOf(x, f);
        Kind vk = kindOf(value);
        // The index is used only when the value can be keyed the way the column is. A number
        // sought in a text column goes to the scan below, because "05" must match 5 there and
        // their text keys differ.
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
            // A text that is no number, sought in a numeric column, leaves ok false and ends as no
            // match.
            if (ok && it != ix.rows.cend()) {
                const std::vector<int>& rows = it.value();
                if (step > 0) {
                    // With matches in rows 2, 7 and 9, a forward search from 5 lands on 7. Deleted
                    // rows stay in the index and are skipped here, so Delete need not rebuild it.
                    for (auto p = std::lower_bound(rows.begin(), rows.end(), from); p != rows.end(); ++p)
                        if (!x.deleted[*p])
                            return found(x, *p);
                } else {
                    // Going backwards from 8 over matches 2, 7 and 9, the bound points at 9 and
                    // the first step back gives 7. From -1 the bound is the beginning, so nothing
                    // is found.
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
    // Starts after the current row, so repeated calls step through the matches. Before the first
    // row it starts at row 0.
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
    // From Eof the search starts at the last row. From row 0 it starts at -1, which is out of
    // range and ends as no match.
    find(x, field, value, x.pos >= x.nrows ? x.nrows - 1 : x.pos - 1, -1);
}

bool Recordset::NoMatch() const { return IsOpen() && d->noMatch; }

QVariant Recordset::Bookmark() const
{
    RecordsetData& x = live(d);
    if (!isLive(x, x.pos))
        noCurrent();
    // A bookmark is the row number in this recordset. It stays good because added rows go to the
    // end and deleted ones are only flagged, but it means nothing in another recordset.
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
    // Edits work on a copy of the row. The cells keep the values as read, which checkUnchanged
    // later compares with the table and from which Update takes the key.
    x.buffer.assign(x.cells.begin() + size_t(x.pos) * x.ncols, x.cells.begin() + size_t(x.pos + 1) * x.ncols);
    x.changed.assign(x.ncols, 0);
    x.mode = RecordsetData::Editing;
}

// Starts from an empty row with nothing marked as changed. The position does not move, and
// defaults are not shown in the buffer: they come from the table once the row is saved.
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
    int i = fieldIndex(*x.fs, name);
    // A field without a source column, such as an expression, has nowhere to be written.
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
        // The length is counted in UTF-16 units, as QString keeps text. A size of 0 means no limit
        // is known, and the check is skipped.
        if (sizes[i] > 0 && v.toString().size() > sizes[i])
            ThrowError(errFieldTooSmall, QStringLiteral("Поле слишком мало для принятия такого количества данных. "
                                                        "Попробуйте вставить или добавить меньшее количество данных."));
    }
    // The value is brought to the type the column is read as, so the buffer looks like a row read
    // from the table: a bare date becomes midnight of that day, and a number in a Boolean field
    // becomes true or false.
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
        // The first changed field sets the source and the others must match it. In a join of
        // orders and clients, changing a field of each in one Edit is refused before anything is
        // written.
        if (cols.empty()) {
            alias = f.alias;
            table = f.table;
        } else if (f.alias.compare(alias, Qt::CaseInsensitive) != 0 || f.table.compare(table, Qt::CaseInsensitive) != 0)
            notUpdatable();
        cols.push_back(i);
    }
    if (cols.empty()) {
        // An Edit that set no field has nothing to write, so the statement, the conflict check and
        // the key lookup are all skipped.
        if (x.mode == RecordsetData::Editing) {
            x.mode = RecordsetData::None;
            return;
        }
        // AddNew without any field set still adds a row, made of defaults, to the first table
        // found among the result fields.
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
    Params params;
    params.reserve(qsizetype(cols.size()) + 1);
    if (x.mode == RecordsetData::Adding) {
        for (int i : cols)
            params << x.buffer[i];
        // The text depends only on which fields are set, so it is kept for the next row. Adding
        // many rows with the same fields builds it once, while a different set makes a new one.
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
        qint64 id = 0;
        std::unique_ptr<engine::Rows> added;
        if (c.engine->insert(c, x.insertSql, params, *def, id, added))
            x.lastInsert = id;
        // The new row joins the recordset at its end (the current row stays where it was): as the
        // engine handed it back, or as its row id only, read from the table when it is first looked at.
        x.deleted.push_back(0);
        int row = x.nrows++;
        if (added) {
            x.cells.resize(x.cells.size() + x.ncols);
            // The values written go in first, then fillRow lays the table's own row over them, so
            // defaults and converted values win where the engine returned them.
            for (int i = 0; i < x.ncols; ++i)
                if (x.changed[i])
                    x.cells[size_t(row) * x.ncols + i] = x.buffer[i];
            if (added->next())
                fillRow(x, row, alias, *def, *added);
        } else {
            // Rows added through one recordset mostly share their table: it is kept once.
            int source = int(x.pendingSources.size()) - 1;
            if (source < 0 || x.pendingSources.back().first != alias || x.pendingSources.back().second != def->name) {
                x.pendingSources.emplace_back(alias, def->name);
                ++source;
            }
            // Consecutive ids extend the last run: ids 101, 102 and 103 become one run of three,
            // and 105 starts another. settle then needs two queries instead of four.
            if (!x.pending.empty() && x.pending.back().source == source
                && x.pending.back().rowid + x.pending.back().rows == x.lastInsert)
                ++x.pending.back().rows;
            else
                x.pending.push_back({x.lastInsert, 1, source});
            ++x.pendingRows;
        }
        if (x.maxVisited >= 0 || x.type != dbOpenTable)
            x.maxVisited = std::max(x.maxVisited, row);
    } else {
        KeyRef k = keyOf(x, alias, table);
        // The key comes from the cells, not the buffer: if the key field itself was edited, the
        // row must still be found by its old value.
        QVariant key = x.cells[size_t(x.pos) * x.ncols + k.keyField];
        QStringList sets;
        for (int i : cols) {
            sets << quoted(x.fs->fields[i].column) + QStringLiteral("=?");
            params << x.buffer[i];
        }
        // The key goes last because its placeholder, in the WHERE clause, follows those of the SET
        // list.
        params << key;
        QString sql = "UPDATE " + quoted(def->name) + " SET " + sets.join(u',') + " WHERE "
                      + quoted(def->columns[k.keyColumn].name) + "=?";
        const int row = x.pos;
        auto now = c.engine->update(c, sql.toUtf8(), params,
                                    [&] { checkUnchanged(c, x, row, alias, *def, k.keyColumn, key); }, *def, key);
        // No row had this key when the update ran. The exception leaves the mode and buffer as
        // they were, as does one from the conflict check, so the caller can still cancel or try
        // again.
        if (c.affected == 0)
            rowDeleted();
        // The written values are stored first, so they stand even if no row comes back. Otherwise
        // fillRow replaces them with what the table now holds.
        for (int i : cols)
            x.cells[size_t(row) * x.ncols + i] = x.buffer[i];
        if (now->next())
            fillRow(x, row, alias, *def, *now);
    }
    x.mode = RecordsetData::None;
    x.buffer.clear();
    x.changed.clear();
    x.findIndex.reset();
}

// Deletes the current row from one table only, even in a join. The same conflict check as in
// Update runs inside the write, so a row changed by another user is not deleted.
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
    x.conn->engine->remove(*x.conn, sql.toUtf8(), {key},
                           [&] { checkUnchanged(*x.conn, x, row, alias, *k.def, k.keyColumn, key); });
    // Reached only when the delete did not throw. The position stays on the deleted row: reading a
    // field there gives 3167, and MoveNext goes on from it.
    x.deleted[x.pos] = 1;
    x.mode = RecordsetData::None;
}

qint64 Recordset::LastInsertID() const { return IsOpen() ? d->lastInsert : 0; }

// Frees the rows and gives up this recordset's share of the connection. Added rows not yet looked
// at are forgotten here without being read; they were already written by Update. Closing twice is
// harmless.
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
