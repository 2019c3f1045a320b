// Database core: connections, statements, transactions. (Being filled in.)
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <sqlite3.h>

namespace dao {

namespace {
[[noreturn]] void notYet() { throw osl::Error(3024, QStringLiteral("not implemented yet")); }
int g_busyTimeoutMs = 5000;
} // namespace

struct Database::Impl {
    sqlite3* db = nullptr;
    QString path;
    int affected = 0;
    int depth = 0;
};

Database::Database() : d(std::make_unique<Impl>()) {}
Database::~Database() { Close(); }
QString Database::Name() const { return d->path; }
int Database::Execute(const QString&, const Params&) { notYet(); }
int Database::RecordsAffected() const { return d->affected; }
Recordset Database::OpenRecordset(const QString&, const Params&, int) { notYet(); }
int Database::FieldSize(const QString&, const QString&) { notYet(); }
QStringList Database::TableNames() { notYet(); }
qint64 Database::LastInsertID() const { return d->db ? sqlite3_last_insert_rowid(d->db) : 0; }
void Database::Close() {
    if (d && d->db) { sqlite3_close_v2(d->db); d->db = nullptr; }
}
bool Database::IsOpen() const { return d->db != nullptr; }
sqlite3* Database::handle() const { return d->db; }

void DBEngine::CreateDatabase(const QString&, const QStringList&) { notYet(); }
void DBEngine::SetBusyTimeout(int ms) { g_busyTimeoutMs = ms; }

namespace detail {
struct Access {
    static std::shared_ptr<Database> make() { return std::shared_ptr<Database>(new Database()); }
};
std::shared_ptr<Database> OpenDatabaseFile(const QString&, bool, bool, const QString&) { notYet(); }
void BeginTransaction(Database&) { notYet(); }
void CommitTransaction(Database&) { notYet(); }
void RollbackTransaction(Database&) { notYet(); }
int TransactionDepth(const Database&) { return 0; }
void SetDatabasePassword(Database&, const QString&) { notYet(); }
bool HasDatabasePassword(Database&) { return false; }
int BusyTimeout() { return g_busyTimeoutMs; }
sqlite3* OpenConnection(const QString&, bool, bool) { notYet(); }
void ThrowSqlite(sqlite3* db, int rc, const QString&) {
    throw osl::Error(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
}
void RegisterJetFunctions(sqlite3*) {}
} // namespace detail

// Recordset
Recordset::Recordset() = default;
bool Recordset::Bof() const { return true; }
bool Recordset::Eof() const { return true; }
bool Recordset::IsOpen() const { return false; }
int Recordset::RecordCount() const { return 0; }
int Recordset::AbsolutePosition() const { return -1; }
void Recordset::MoveFirst() {}
void Recordset::MoveLast() {}
void Recordset::MoveNext() {}
void Recordset::MovePrevious() {}
void Recordset::Move(int) {}
int Recordset::FieldCount() const { return 0; }
QString Recordset::FieldName(int) const { return {}; }
QVariant Recordset::Fields(const QString&) const { notYet(); }
QVariant Recordset::Fields(int) const { notYet(); }
void Recordset::FindFirst(const QString&, const QVariant&) {}
void Recordset::FindNext(const QString&, const QVariant&) {}
void Recordset::FindLast(const QString&, const QVariant&) {}
void Recordset::FindPrevious(const QString&, const QVariant&) {}
bool Recordset::NoMatch() const { return true; }
QVariant Recordset::Bookmark() const { return {}; }
void Recordset::SetBookmark(const QVariant&) {}
void Recordset::Edit() {}
void Recordset::AddNew() {}
void Recordset::SetField(const QString&, const QVariant&) {}
void Recordset::Update() {}
void Recordset::CancelUpdate() {}
void Recordset::Delete() {}
qint64 Recordset::LastInsertID() const { return 0; }
void Recordset::Close() {}

double ToJetDate(const QDateTime&) { return 0; }
QDateTime FromJetDate(double) { return {}; }
int CompareText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive); }
bool JetLike(const QString&, const QString&) { return false; }
QString TranslateSql(const QString& s) { return s; }

} // namespace dao
