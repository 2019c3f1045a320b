// Database core: connections, statement and translation caches, errors, transactions.
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"
#include "platform/dao/JetText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <algorithm>
#include <cmath>
#include <sodium.h>

namespace dao {

namespace {

std::atomic<int> g_busyTimeoutMs{5000};

const QString kLockedText = QStringLiteral("Не удается обновить. База данных заблокирована другим пользователем.");
const QString kReadOnlyText = QStringLiteral("Не удается обновить. База данных или объект доступны только для чтения.");

// The object the authorizer refused last on this thread, for the error text.
struct Refusal {
    QString table;
    int kind = 0; // 0 read, 1 write, 2 design
};
thread_local Refusal t_refusal;

QString errText(sqlite3* db, int rc)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

} // namespace

namespace {

// Hands each character of s from `from` on that stands outside quoted texts and names ('…', "…",
// `…`, […]) to f(index, char) until f returns false.
template <class F>
void ScanUnquoted(const QString& s, qsizetype from, F f)
{
    QChar quote;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`')
            quote = ch;
        else if (ch == u'[')
            quote = u']';
        else if (!f(i, ch))
            return;
    }
}

} // namespace

namespace detail {

QStringList SplitTopLevel(const QString& s)
{
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    ScanUnquoted(s, 0, [&](qsizetype i, QChar ch) {
        if (ch == u'(')
            ++depth;
        else if (ch == u')')
            --depth;
        else if (ch == u',' && depth == 0) {
            out << s.mid(start, i - start);
            start = i + 1;
        }
        return true;
    });
    out << s.mid(start);
    return out;
}


void ThrowError(int number, const QString& text) { throw osl::Error(number, text, QStringLiteral("DAO")); }

void ThrowSqlite(sqlite3* db, int rc, const QString& sql)
{
    const int prim = rc & 0xff;
    const QString msg = errText(db, rc);
    switch (prim) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        ThrowError(errLocked, kLockedText);
    case SQLITE_CONSTRAINT:
        switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            ThrowError(errDuplicateKey, QStringLiteral("Изменения не были успешно внесены из-за повторяющихся "
                                                       "значений в индексе, ключевом поле или связи."));
        case SQLITE_CONSTRAINT_CHECK:
            if (msg.contains(QLatin1String("size_")))
                ThrowError(errFieldTooSmall, QStringLiteral("Поле слишком мало для принятия такого количества данных. "
                                                            "Попробуйте вставить или добавить меньшее количество данных."));
            ThrowError(3317, QStringLiteral("Одно или несколько значений запрещены правилом проверки. %1").arg(msg));
        case SQLITE_CONSTRAINT_NOTNULL: {
            QString col = msg.section(u'.', -1);
            ThrowError(3314, QStringLiteral("Поле '%1' не может содержать значение Null, так как свойство Required "
                                            "для этого поля имеет значение True. Введите значение в это поле.")
                                 .arg(col));
        }
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            ThrowError(3201, QStringLiteral("Невозможно добавить или изменить запись, поскольку связанная запись "
                                            "требуется в другой таблице."));
        default:
            ThrowError(3022, QStringLiteral("Изменения не были успешно внесены: нарушено ограничение базы данных (%1).").arg(msg));
        }
    case SQLITE_READONLY:
        ThrowError(errReadOnly, kReadOnlyText);
    case SQLITE_AUTH:
        switch (t_refusal.kind) {
        case 0:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Не удается прочитать записи; нет разрешения на чтение '%1'.").arg(t_refusal.table));
        case 1:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Не удается изменить записи; нет разрешения на изменение '%1'.").arg(t_refusal.table));
        default:
            ThrowError(errTableNoPermission,
                       QStringLiteral("Нет разрешения на изменение структуры базы данных ('%1').").arg(t_refusal.table));
        }
    case SQLITE_CANTOPEN:
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(sql));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: {
        // the damaged file is named, not the statement that met the damage
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        ThrowError(3343, QStringLiteral("Нераспознаваемый формат базы данных '%1'.")
                             .arg(file && *file ? QDir::toNativeSeparators(QString::fromUtf8(file)) : sql));
    }
    case SQLITE_ERROR:
        if (msg.startsWith(QLatin1String("no such table: "))) {
            QString t = msg.mid(15);
            if (t.startsWith(QLatin1String("main.")))
                t = t.mid(5);
            ThrowError(errTableNotFound, QStringLiteral("Ядру базы данных не удается найти входную таблицу или запрос "
                                                        "'%1'. Убедитесь, что она существует и что ее имя введено "
                                                        "без ошибок.")
                                             .arg(t));
        }
        if (msg.startsWith(QLatin1String("no such column")) || msg.startsWith(QLatin1String("ambiguous column")))
            ThrowError(3061, QStringLiteral("Слишком мало параметров (%1).").arg(msg));
        if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("near "))
            || msg.contains(QLatin1String("incomplete input")) || msg.startsWith(QLatin1String("wrong number of arguments"))
            || msg.startsWith(QLatin1String("no such function")))
            ThrowError(errSyntax, QStringLiteral("Синтаксическая ошибка (пропущен оператор) в выражении запроса "
                                                 "'%1'. (%2)")
                                      .arg(sql, msg));
        ThrowError(3001, QStringLiteral("Недопустимый аргумент (%1).").arg(msg));
    default:
        ThrowError(3000 + prim, QStringLiteral("Ошибка ядра базы данных (%1).").arg(msg));
    }
}

int BusyTimeout() { return g_busyTimeoutMs.load(); }

void RegisterJetFunctions(sqlite3* db) { jet::RegisterFunctions(db); }

sqlite3* OpenConnection(const QString& path, bool create, bool readOnly)
{
    if (!create && !QFileInfo::exists(path))
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(path));
    sqlite3* db = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (create ? SQLITE_OPEN_CREATE : 0)
                | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        ThrowError(errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(path));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeout());
    RegisterJetFunctions(db);
    // A file that is no database shows here, on its first page.
    rc = sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        int prim = rc & 0xff;
        sqlite3_close_v2(db);
        if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED)
            ThrowError(3045, QStringLiteral("Не удается использовать '%1'; файл уже используется.").arg(path));
        ThrowError(3343, QStringLiteral("Нераспознаваемый формат базы данных '%1'.").arg(path));
    }
    if (!readOnly)
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    return db;
}


} // namespace detail

// ---- Conn ---------------------------------------------------------------------------------------

Conn::~Conn() { close(); }

void Conn::close()
{
    if (pg) {
        statements.clear();
        pg::Release(std::move(pg));
        depth = 0;
    }
    if (!db)
        return;
    for (sqlite3_stmt* st : std::as_const(idle))
        sqlite3_finalize(st);
    idle.clear();
    statements.clear();
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
    depth = 0;
}

void Conn::checkOpen() const
{
    if (!db && !pg)
        detail::ThrowError(3420, QStringLiteral("Объект недопустим или не установлен."));
}

const jet::TableDef* Conn::table(const QString& name)
{
    const QString key = name.toLower();
    auto it = tables.constFind(key);
    if (it != tables.cend())
        return it.value().get();
    checkOpen();
    if (pg) {
        auto def = pg->loadTable(name);
        tables.insert(key, def);
        return def.get();
    }
    std::shared_ptr<jet::TableDef> def;
    // A lookup that failed (the file busy past the timeout) throws and is not kept: only a table that
    // the engine says is not there is remembered as missing.
    QByteArray sql = "PRAGMA table_info(" + ('"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + '"').toUtf8() + ")";
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        detail::ThrowSqlite(db, rc, name);
    }
    static const QRegularExpression sizeRe(QStringLiteral(R"(^\s*(?:N?VAR)?(?:TEXT|CHAR\w*)\s*\(\s*(\d+)\s*\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!def)
            def = std::make_shared<jet::TableDef>();
        jet::ColumnDef c;
        c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        c.declType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        c.primaryKey = sqlite3_column_int(st, 5) > 0;
        auto m = sizeRe.match(c.declType);
        if (m.hasMatch())
            c.size = m.captured(1).toInt();
        QString up = c.declType.toUpper();
        c.isText = up.contains(u"TEXT") || up.contains(u"CHAR") || up.contains(u"MEMO");
        def->columns.push_back(c);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        detail::ThrowSqlite(db, rc, name);
    if (def) {
        // The real name and collations come from the table's metadata.
        QByteArray tname = name.toUtf8();
        int pkCount = 0;
        for (size_t i = 0; i < def->columns.size(); ++i) {
            auto& c = def->columns[i];
            const char* type = nullptr;
            const char* coll = nullptr;
            int notNull = 0, pk = 0, autoinc = 0;
            rc = sqlite3_table_column_metadata(db, nullptr, tname.constData(), c.name.toUtf8().constData(), &type,
                                               &coll, &notNull, &pk, &autoinc);
            if (rc == SQLITE_OK)
                c.noCase = coll && qstricmp(coll, "JETNOCASE") == 0;
            else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
                detail::ThrowSqlite(db, rc, name);
            if (c.primaryKey) {
                ++pkCount;
                def->primaryKey = int(i);
            }
        }
        if (pkCount != 1)
            def->primaryKey = -1;
        // the table's own spelling of its name
        sqlite3_stmt* ns = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name=?1 COLLATE NOCASE",
                                -1, &ns, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(ns);
            detail::ThrowSqlite(db, rc, name);
        }
        sqlite3_bind_text(ns, 1, tname.constData(), tname.size(), SQLITE_TRANSIENT);
        rc = sqlite3_step(ns);
        def->name = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(ns, 0))) : name;
        sqlite3_finalize(ns);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            detail::ThrowSqlite(db, rc, name);
    }
    tables.insert(key, def);
    return def.get();
}

namespace {
QString addSizeChecks(const QString& stmt);
}

// An INSERT on the server hands back the autonumber it gave, for LastInsertID.
QByteArray Conn::returningKey(const QByteArray& sql)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*INSERT\s+INTO\s+("[^"]+"|\w+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto m = re.match(QString::fromUtf8(sql));
    if (!m.hasMatch())
        return sql;
    QString t = m.captured(1);
    if (t.startsWith(u'"'))
        t = t.mid(1, t.size() - 2);
    const jet::TableDef* def = table(t);
    if (!def || def->primaryKey < 0 || def->columns[def->primaryKey].isText)
        return sql;
    return sql + " RETURNING \"" + def->columns[def->primaryKey].name.toLower().toUtf8() + '"';
}

std::shared_ptr<Statement> Conn::statement(const QString& jetSql)
{
    auto it = statements.constFind(jetSql);
    if (it != statements.cend())
        return it.value();
    auto s = std::make_shared<Statement>();
    s->tr = jet::Translate(jetSql, [this](const QString& t) { return table(t); },
                           !pg                  ? jet::Dialect::Sqlite
                           : pg->sortCollation() ? jet::Dialect::Postgres
                                                 : jet::Dialect::PostgresOldPrelude);
    if (s->tr.kind == jet::StatementKind::Ddl && pg) {
        QStringList parts = pg::SchemaStatement(jetSql);
        if (parts.size() > 1) // a new table: its comments keep the spellings and types
            s->tr.sql = ("DO $osl$ BEGIN " + parts.join(QStringLiteral("; ")) + "; END $osl$").toUtf8();
        else
            s->tr.sql = parts.value(0).toUtf8();
    } else if (s->tr.kind == jet::StatementKind::Ddl) // a new table's text sizes are kept like the schema's
        s->tr.sql = addSizeChecks(QString::fromUtf8(s->tr.sql)).toUtf8();
    else if (s->tr.kind == jet::StatementKind::Insert && pg)
        s->tr.sql = returningKey(s->tr.sql);
    if (statements.size() > 2000)
        statements.clear();
    statements.insert(jetSql, s);
    return s;
}

StatementLease::StatementLease(Conn& conn, std::shared_ptr<Statement> stmt, const QString& jetSql)
    : c(conn), s(std::move(stmt)), st(nullptr)
{
    if (s->idle) {
        c.checkOpen();
        int want = g_busyTimeoutMs.load(std::memory_order_relaxed);
        if (want != c.busyMs) {
            sqlite3_busy_timeout(c.db, want);
            c.busyMs = want;
        }
        st = s->idle;
        s->idle = nullptr;
    } else {
        // prepared outside the by-text cache: the statement object keeps it
        st = c.acquire(s->tr.sql, jetSql);
    }
}

StatementLease::~StatementLease()
{
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (c.db && !s->idle)
        s->idle = st;
    else
        sqlite3_finalize(st);
}

void Conn::schemaChanged()
{
    statements.clear();
    tables.clear();
}

sqlite3_stmt* Conn::acquire(const QByteArray& sql, const QString& jetSql)
{
    checkOpen();
    int want = g_busyTimeoutMs.load(std::memory_order_relaxed);
    if (want != busyMs) {
        sqlite3_busy_timeout(db, want);
        busyMs = want;
    }
    auto it = idle.find(sql);
    if (it != idle.end()) {
        sqlite3_stmt* st = it.value();
        idle.erase(it);
        return st;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        detail::ThrowSqlite(db, rc, jetSql.isEmpty() ? QString::fromUtf8(sql) : jetSql);
    }
    if (!st) // an empty statement
        detail::ThrowError(errSyntax, QStringLiteral("Недопустимая инструкция SQL."));
    return st;
}

void Conn::release(const QByteArray& sql, sqlite3_stmt* st)
{
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!db || idle.contains(sql) || idle.size() > 500) {
        sqlite3_finalize(st);
        return;
    }
    idle.insert(sql, st);
}

void Conn::bind(sqlite3_stmt* st, const Params& params, const QString& jetSql)
{
    int n = sqlite3_bind_parameter_count(st);
    if (n != params.size())
        detail::ThrowError(3061, QStringLiteral("Слишком мало параметров. Требуется %1 (дано %2): %3")
                                     .arg(n)
                                     .arg(params.size())
                                     .arg(jetSql));
    for (int i = 0; i < n; ++i)
        detail::BindValue(st, i + 1, params[i]);
}

void Conn::exec(const char* sql)
{
    QByteArray s = QByteArray::fromRawData(sql, int(qstrlen(sql)));
    Lease l(*this, QByteArray(sql), QString());
    int rc = sqlite3_step(l.st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        detail::ThrowSqlite(db, rc, QString::fromUtf8(s));
}

bool Conn::beginOwnWrite()
{
    if (depth > 0 || !sqlite3_get_autocommit(db))
        return false;
    exec("BEGIN IMMEDIATE");
    return true;
}

void Conn::commitOwnWrite(bool own)
{
    if (!own)
        return;
    try {
        exec("COMMIT");
    } catch (...) {
        rollbackOwnWrite(true);
        throw;
    }
}

void Conn::rollbackOwnWrite(bool own) noexcept
{
    if (own && db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- values ---------------------------------------------------------------------------------------

namespace detail {

int ConvOf(const char* declType)
{
    if (!declType)
        return ConvPlain;
    if (qstricmp(declType, "DATETIME") == 0 || qstricmp(declType, "DATE") == 0)
        return ConvDate;
    if (qstricmp(declType, "BOOLEAN") == 0 || qstricmp(declType, "BIT") == 0 || qstricmp(declType, "YESNO") == 0)
        return ConvBool;
    return ConvPlain;
}

QVariant ReadColumn(sqlite3_stmt* st, int i, int conv)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        if (conv == ConvBool)
            return QVariant(sqlite3_column_int64(st, i) != 0);
        if (conv == ConvDate)
            return QVariant(FromJetDate(double(sqlite3_column_int64(st, i))));
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        if (conv == ConvDate)
            return QVariant(FromJetDate(sqlite3_column_double(st, i)));
        if (conv == ConvBool)
            return QVariant(sqlite3_column_double(st, i) != 0);
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    default: {
        auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
    }
    }
}

void BindValue(sqlite3_stmt* st, int idx, const QVariant& v)
{
    if (IsNull(v)) {
        sqlite3_bind_null(st, idx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, idx, v.toBool() ? -1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(st, idx, qint64(v.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        break;
    case QMetaType::QDateTime:
        sqlite3_bind_double(st, idx, ToJetDate(v.toDateTime()));
        break;
    case QMetaType::QDate: {
        qint64 days = QDate(1899, 12, 30).daysTo(v.toDate());
        sqlite3_bind_int64(st, idx, days);
        break;
    }
    case QMetaType::QTime:
        sqlite3_bind_double(st, idx, v.toTime().msecsSinceStartOfDay() / 86400000.0);
        break;
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    }
}

Conn& Access::conn(Database& db) { return *db.d->conn; }
const Conn& Access::conn(const Database& db) { return *db.d->conn; }

} // namespace detail

// ---- Database -----------------------------------------------------------------------------------

Database::Database() : d(std::make_unique<Impl>()) { d->conn = std::make_shared<Conn>(); }
Database::~Database() { Close(); }
QString Database::Name() const { return d->conn->path; }
int Database::RecordsAffected() const { return d->conn->affected; }
qint64 Database::LastInsertID() const
{
    if (d->conn->pg)
        return d->conn->lastInsert;
    return d->conn->db ? sqlite3_last_insert_rowid(d->conn->db) : 0;
}
void Database::Close() { if (d && d->conn) d->conn->close(); }
bool Database::IsOpen() const { return d->conn->open(); }
sqlite3* Database::handle() const { return d->conn->db; }

int Database::Execute(const QString& jetSql, const Params& params)
{
    Conn& c = *d->conn;
    c.checkOpen();
    auto stmt = c.statement(jetSql);
    const jet::Translation* tr = &stmt->tr;
    if (tr->kind == jet::StatementKind::Select)
        detail::ThrowError(3065, QStringLiteral("Запрос на выборку нельзя выполнить."));
    const bool ddl = tr->kind == jet::StatementKind::Ddl;
    int changes = 0;
    if (c.pg) {
        pg::Result r = c.pg->run(tr->sql, params, jetSql);
        changes = r.affected();
        if (tr->kind == jet::StatementKind::Insert && r.rows() > 0 && r.cols() > 0)
            c.lastInsert = r.value(r.rows() - 1, 0, detail::ConvPlain).toLongLong();
    } else {
        StatementLease l(c, stmt, jetSql);
        c.bind(l.st, params, jetSql);
        bool own = !sqlite3_stmt_readonly(l.st) && c.beginOwnWrite();
        int rc;
        while ((rc = sqlite3_step(l.st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            sqlite3_reset(l.st);
            QString keep = jetSql;
            try {
                detail::ThrowSqlite(c.db, rc, keep);
            } catch (...) {
                c.rollbackOwnWrite(own);
                throw;
            }
        }
        changes = sqlite3_changes(c.db);
        sqlite3_reset(l.st);
        c.commitOwnWrite(own);
    }
    c.affected = changes;
    if (ddl)
        c.schemaChanged();
    return changes;
}

int Database::FieldSize(const QString& table, const QString& field)
{
    Conn& c = *d->conn;
    c.checkOpen();
    const jet::TableDef* t = c.table(table);
    int k = t ? t->indexOf(field) : -1;
    if (k < 0)
        detail::ThrowError(errItemNotFound, QStringLiteral("Элемент не найден в этой коллекции."));
    const jet::ColumnDef& col = t->columns[k];
    if (col.size > 0)
        return col.size;
    QString up = col.declType.toUpper();
    if (col.isText)
        return 0; // memo
    if (up.contains(u"BOOL") || up == u"BIT")
        return 1;
    if (up.contains(u"DATE") || up.contains(u"REAL") || up.contains(u"DOUBLE") || up.contains(u"FLOAT"))
        return 8;
    if (up.contains(u"INT"))
        return 4;
    return 0;
}

QStringList Database::TableNames()
{
    Conn& c = *d->conn;
    c.checkOpen();
    if (c.pg)
        return c.pg->tableNames();
    QStringList out;
    Lease l(c, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", QString());
    while (sqlite3_step(l.st) == SQLITE_ROW) {
        QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(l.st, 0)));
        if (n.startsWith(QLatin1String("sqlite_")) || n.startsWith(QLatin1String("MSys")))
            continue;
        out << n;
    }
    return out;
}

// ---- DBEngine: the parts that belong to the database core ----------------------------------------

namespace {

// TEXT(n) columns get a named CHECK on their length, so that every write path (statements and
// recordsets alike) refuses a too long text with 3163.
QString addSizeChecks(const QString& stmt)
{
    static const QRegularExpression createRe(
        QStringLiteral(R"(CREATE\s+(?:TEMP\w*\s+)?TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:"[^"]+"|\[[^\]]+\]|\w+)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colRe(
        QStringLiteral(R"(^\s*("[^"]+"|\[[^\]]+\]|`[^`]+`|\w+)\s+(?:N?VAR)?(?:TEXT|CHAR\w*)\s*\(\s*(\d+)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    auto it = createRe.globalMatch(stmt);
    while (it.hasNext()) {
        auto m = it.next();
        qsizetype open = m.capturedEnd() - 1;
        if (open < from)
            continue;
        // find the matching parenthesis, skipping quoted parts
        int depth = 0;
        qsizetype close = -1;
        ScanUnquoted(stmt, open, [&](qsizetype i, QChar ch) {
            if (ch == u'(')
                ++depth;
            else if (ch == u')' && --depth == 0) {
                close = i;
                return false;
            }
            return true;
        });
        if (close < 0)
            break;
        out += stmt.mid(from, open + 1 - from);
        // split the definitions at top-level commas
        QStringList defs = detail::SplitTopLevel(stmt.mid(open + 1, close - open - 1));
        for (QString& def : defs) {
            auto cm = colRe.match(def);
            if (!cm.hasMatch())
                continue;
            QString name = cm.captured(1);
            QString bare = name;
            if (bare.startsWith(u'"') || bare.startsWith(u'[') || bare.startsWith(u'`'))
                bare = bare.mid(1, bare.size() - 2);
            QString trimmed = def;
            qsizetype tail = trimmed.size();
            while (tail > 0 && trimmed[tail - 1].isSpace())
                --tail;
            def = trimmed.left(tail)
                  + QStringLiteral(" CONSTRAINT \"size_%1\" CHECK (length(\"%1\") <= %2)").arg(bare, cm.captured(2))
                  + trimmed.mid(tail);
        }
        out += defs.join(u',');
        out += u')';
        from = close + 1;
    }
    out += stmt.mid(from);
    return out;
}

} // namespace

void DBEngine::CreateDatabase(const QString& path, const QStringList& schemaStatements)
{
    if (QFileInfo::exists(path))
        detail::ThrowError(3204, QStringLiteral("База данных уже существует."));
    sqlite3* db = detail::OpenConnection(path, true, false);
    auto fail = [&](int rc, const QString& what) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        try {
            detail::ThrowSqlite(db, rc, what);
        } catch (...) {
            sqlite3_close_v2(db);
            QFile::remove(path);
            throw;
        }
    };
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, path);
    for (const QString& s : schemaStatements) {
        QByteArray sql = addSizeChecks(s).toUtf8();
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, s);
    }
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, path);
    sqlite3_close_v2(db);
}

void DBEngine::SetBusyTimeout(int milliseconds) { g_busyTimeoutMs = qMax(0, milliseconds); }

// ---- the bridge for the workspace ---------------------------------------------------------------

namespace detail {

namespace {
// The slow hash is checked once per process for a given stored hash and password; later opens of
// the same file compare a keyed digest of the pair.
bool passwordMatches(const QByteArray& hash, const QByteArray& pwd)
{
    static std::mutex mutex;
    static std::set<std::array<unsigned char, crypto_generichash_BYTES>> verified;
    static unsigned char key[crypto_generichash_KEYBYTES];
    static bool keyed = false;
    if (sodium_init() < 0)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!keyed) {
        randombytes_buf(key, sizeof key);
        keyed = true;
    }
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash_state st;
    crypto_generichash_init(&st, key, sizeof key, digest.size());
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(hash.constData()), hash.size() + 1);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(pwd.constData()), pwd.size());
    crypto_generichash_final(&st, digest.data(), digest.size());
    if (verified.count(digest))
        return true;
    if (crypto_pwhash_str_verify(hash.constData(), pwd.constData(), pwd.size()) != 0)
        return false;
    verified.insert(digest);
    return true;
}
} // namespace

std::shared_ptr<Database> OpenDatabaseFile(const QString& path, bool exclusive, bool readOnly, const QString& dbPassword,
                                           const pg::Login* login)
{
    const QString server = pg::IsConnInfo(path) ? path : SettingFor(path, QStringLiteral("Server"));
    if (!server.isEmpty()) {
        // the server checks the account; the file's password and exclusive use do not apply
        auto db = Access::make();
        Conn& c = Access::conn(*db);
        c.pg = login ? pg::Connect(server, *login) : pg::Connect(server);
        c.path = path;
        c.pg->sortCollation(); // asked (and made if missing) before the connection is read-only
        if (readOnly)
            c.pg->command("SET default_transaction_read_only = on");
        return db;
    }
    sqlite3* raw = OpenConnection(path, false, readOnly);
    auto db = Access::make();
    Conn& c = Access::conn(*db);
    c.db = raw;
    c.path = path;
    c.busyMs = BusyTimeout();
    // the database password, when the file has one
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT Hash FROM MSysDbPassword LIMIT 1", -1, &st, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(st);
            QByteArray hash;
            if (rc == SQLITE_ROW)
                hash = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            if (!hash.isEmpty()) {
                QByteArray pwd = dbPassword.toUtf8();
                if (!passwordMatches(hash, pwd)) {
                    c.close();
                    ThrowError(errInvalidDbPassword, QStringLiteral("Недопустимый пароль."));
                }
            }
        } else
            sqlite3_finalize(st);
    }
    if (exclusive) {
        sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(raw, readOnly ? "BEGIN; SELECT count(*) FROM sqlite_master; COMMIT"
                                            : "BEGIN EXCLUSIVE; COMMIT",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            c.close();
            ThrowError(3045, QStringLiteral("Не удается использовать '%1'; файл уже используется.").arg(path));
        }
    }
    return db;
}

void BeginTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.pg) {
        if (c.depth > 0) {
            c.pg->command(QStringLiteral("SAVEPOINT osl_%1").arg(c.depth).toUtf8().constData());
        } else {
            // One writing transaction of the program at a time, as BEGIN IMMEDIATE on a file: what a
            // window reads inside it to check for another user's change stays so until it writes.
            // Another waits for the busy timeout, then 3260; readers are not held up.
            c.pg->command("BEGIN");
            try {
                c.pg->run("SELECT pg_advisory_xact_lock(4931051)", {});
            } catch (...) {
                try {
                    c.pg->command("ROLLBACK");
                } catch (...) {
                }
                throw;
            }
        }
        ++c.depth;
        return;
    }
    if (c.depth == 0) {
        if (!sqlite3_get_autocommit(c.db))
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        c.exec("BEGIN IMMEDIATE");
    } else {
        c.exec(QStringLiteral("SAVEPOINT osl_%1").arg(c.depth).toUtf8().constData());
    }
    ++c.depth;
}

void CommitTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.depth <= 0)
        ThrowError(3034, QStringLiteral("Попытка завершить или отменить транзакцию без ее начала."));
    if (c.pg) {
        if (c.depth == 1) {
            c.depth = 0;
            c.pg->command("COMMIT"); // a failed commit ends the transaction on the server
        } else {
            c.pg->command(QStringLiteral("RELEASE osl_%1").arg(c.depth - 1).toUtf8().constData());
            --c.depth;
        }
        return;
    }
    if (c.depth == 1) {
        if (sqlite3_get_autocommit(c.db)) { // the engine has already rolled it back
            c.depth = 0;
            ThrowError(3034, QStringLiteral("Транзакция была отменена ядром базы данных."));
        }
        try {
            c.exec("COMMIT");
        } catch (...) {
            // never leave a half-written change behind
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
            c.depth = 0;
            throw;
        }
    } else {
        c.exec(QStringLiteral("RELEASE osl_%1").arg(c.depth - 1).toUtf8().constData());
    }
    --c.depth;
}

void RollbackTransaction(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.depth <= 0)
        ThrowError(3034, QStringLiteral("Попытка завершить или отменить транзакцию без ее начала."));
    if (c.pg) {
        if (c.depth == 1 || !c.pg->inTransaction()) {
            if (c.pg->inTransaction())
                c.pg->command("ROLLBACK");
            c.depth = 0;
            return;
        }
        QByteArray name = QStringLiteral("osl_%1").arg(c.depth - 1).toUtf8();
        c.pg->command(("ROLLBACK TO " + name).constData());
        c.pg->command(("RELEASE " + name).constData());
        --c.depth;
        return;
    }
    if (c.depth == 1 || sqlite3_get_autocommit(c.db)) {
        if (!sqlite3_get_autocommit(c.db))
            sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (c.depth != 1) {
            c.depth = 0;
            return;
        }
    } else {
        QByteArray name = QStringLiteral("osl_%1").arg(c.depth - 1).toUtf8();
        c.exec(("ROLLBACK TO " + name).constData());
        c.exec(("RELEASE " + name).constData());
    }
    --c.depth;
}

QString TranslateFor(Database& db, const QString& jetSql)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    return QString::fromUtf8(c.statement(jetSql)->tr.sql);
}

int TransactionDepth(const Database& db) { return Access::conn(db).depth; }

namespace {
int authorize(void* p, int action, const char* a1, const char* a2, const char* dbName, const char* /*trigger*/)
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
            for (const SignLevel& s : kSignLevels)
                if (qstricmp(a2, s.day) == 0 && rights.value(SignRightKey(s.level)) < accReadWrite) {
                    t_refusal = {table, kind};
                    return SQLITE_DENY;
                }
        if (std::max(rights.value(table.toCaseFolded()), rights.value(QStringLiteral("*"))) >= need)
            return SQLITE_OK;
        // the narrow rights: adding rows, changing single columns
        if (action == SQLITE_INSERT && rights.value(InsertRightKey(table)) >= accReadWrite)
            return SQLITE_OK;
        if (action == SQLITE_UPDATE && a2
            && rights.value(ColumnRightKey(table, QString::fromUtf8(a2))) >= accReadWrite)
            return SQLITE_OK;
    }
    t_refusal = {table, kind};
    return SQLITE_DENY;
}

// A write refused inside a statement, told as the authorizer's refusal of the table.
void refuseWrite(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    t_refusal = {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))), 1};
    sqlite3_result_error(ctx, "not authorized", -1);
    sqlite3_result_error_code(ctx, SQLITE_AUTH);
}

// The signers' names and the level of DSI are refused by the values written, which the authorizer
// does not see: this connection's own triggers refuse those of the levels the account does not give
// (names put, days of new rows, the level raised to it), as the server's trigger does.
void guardSignatures(sqlite3* db, const QHash<QString, int>& rights)
{
    int rc = sqlite3_exec(db, "DROP TRIGGER IF EXISTS temp.osl_sign_insert; DROP TRIGGER IF EXISTS temp.osl_sign_update",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc);
    QString table;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND lower(name) = 'dsi'", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    QStringList onInsert, onUpdate;
    for (const SignLevel& s : kSignLevels) {
        if (rights.value(SignRightKey(s.level)) >= accReadWrite)
            continue;
        const QString signer = QString::fromLatin1(s.signer);
        onInsert << QStringLiteral("coalesce(NEW.%1, '') <> '' OR NEW.%2 IS NOT NULL").arg(signer, QString::fromLatin1(s.day));
        onUpdate << QStringLiteral("(coalesce(NEW.%1, '') <> '' AND NEW.%1 IS NOT OLD.%1) OR "
                                   "(coalesce(NEW.signature, 0) = %2 AND coalesce(OLD.signature, 0) < %2)")
                        .arg(signer)
                        .arg(s.level);
    }
    if (table.isEmpty() || onInsert.isEmpty())
        return;
    sqlite3_create_function_v2(db, "osl_refuse_write", 1, SQLITE_UTF8, nullptr, refuseWrite, nullptr, nullptr, nullptr);
    const QString on = QStringLiteral("ON main.\"%1\" FOR EACH ROW WHEN ").arg(table);
    const QString refuse = QStringLiteral(" BEGIN SELECT osl_refuse_write('%1'); END;").arg(table);
    const QString sql = QStringLiteral("CREATE TEMP TRIGGER osl_sign_insert BEFORE INSERT ") + on + onInsert.join(u" OR ")
                        + refuse + QStringLiteral("CREATE TEMP TRIGGER osl_sign_update BEFORE UPDATE ") + on
                        + onUpdate.join(u" OR ") + refuse;
    rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc, sql);
}
} // namespace

void SetTableRights(Database& db, const QHash<QString, int>& rights)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    c.rights = std::make_unique<QHash<QString, int>>(rights);
    if (c.pg) // the server refuses what the logged-in account's roles may not do
        return;
    sqlite3_set_authorizer(c.db, nullptr, nullptr);
    guardSignatures(c.db, rights);
    sqlite3_set_authorizer(c.db, authorize, c.rights.get());
    // statements prepared before are prepared again under the new rule
    for (sqlite3_stmt* st : std::as_const(c.idle))
        sqlite3_finalize(st);
    c.idle.clear();
    c.statements.clear();
}

void SetDatabasePassword(Database& db, const QString& password)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.pg) // the server checks its accounts' own passwords
        return;
    if (password.isEmpty()) {
        int rc = sqlite3_exec(c.db, "DROP TABLE IF EXISTS MSysDbPassword", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            ThrowSqlite(c.db, rc);
        c.schemaChanged();
        return;
    }
    if (sodium_init() < 0)
        ThrowError(3000, QStringLiteral("Не удалось запустить библиотеку шифрования паролей (libsodium)."));
    char hash[crypto_pwhash_STRBYTES];
    QByteArray pwd = password.toUtf8();
    if (crypto_pwhash_str(hash, pwd.constData(), pwd.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        ThrowError(3000, QStringLiteral("Недостаточно памяти для хеширования пароля."));
    sodium_memzero(pwd.data(), pwd.size());
    int rc = sqlite3_exec(c.db,
                          "CREATE TABLE IF NOT EXISTS MSysDbPassword(Hash TEXT NOT NULL);"
                          "DELETE FROM MSysDbPassword;",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(c.db, rc);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c.db, "INSERT INTO MSysDbPassword(Hash) VALUES (?1)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, hash, -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        ThrowSqlite(c.db, rc);
    c.schemaChanged();
}

bool HasDatabasePassword(Database& db)
{
    Conn& c = Access::conn(db);
    c.checkOpen();
    if (c.pg)
        return false;
    sqlite3_stmt* st = nullptr;
    bool has = false;
    if (sqlite3_prepare_v2(c.db, "SELECT 1 FROM MSysDbPassword LIMIT 1", -1, &st, nullptr) == SQLITE_OK)
        has = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return has;
}

} // namespace detail

} // namespace dao
