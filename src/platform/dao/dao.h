#pragma once
// Database engine layer: DBEngine / Workspace / Database / Recordset over SQLite, speaking Jet SQL.
//
// Conventions every caller relies on:
//  - Null is an invalid QVariant (use dao::IsNull). Texts are QString, whole numbers qint64,
//    REAL columns double, DATETIME columns QDateTime (stored as Jet day numbers), BOOLEAN columns bool.
//  - Statements are written in Jet SQL and translated (and cached) by the layer. Values from users and
//    files are bound to positional "?" placeholders; a bound pattern after Like keeps Jet's wildcards.
//  - Every failure throws osl::Error with DAO's number and text where the program tests it.

#include "platform/Error.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <span>

struct sqlite3;

namespace dao {

using Params = QVariantList;
// One row's texts as Database::ReadTexts hands them over.
using RowTexts = std::span<const QByteArrayView>;

// DAO error numbers the program tests.
enum ErrorNumber {
    errNoCurrentRecord = 3021,
    errDuplicateKey = 3022,
    errCannotOpenFile = 3024,
    errInvalidAccount = 3029,
    errInvalidDbPassword = 3031,
    errSyntax = 3075,
    errTableNotFound = 3078,
    errFieldTooSmall = 3163,
    errLocked = 3260,
    errItemNotFound = 3265,
    errNoPermission = 3033,
    errRecordDeleted = 3167,
    errUpdateWithoutEdit = 3020,
};

inline bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Jet day numbers: days since 30 December 1899, time as the fraction of a day.
double ToJetDate(const QDateTime& dt);
QDateTime FromJetDate(double dayNumber);

// The Jet text comparison (case-insensitive, Cyrillic included) that the collation JETNOCASE uses.
int CompareText(const QString& a, const QString& b);
// Jet's Like: * ? # [abc] [!abc] [a-z]; case-insensitive; % and _ are plain characters.
bool JetLike(const QString& value, const QString& pattern);

// Jet SQL → SQLite SQL (cached). Exposed for tests and for the database tool.
QString TranslateSql(const QString& jetSql);

class Database;
class Workspace;
class RecordsetData;
struct FieldSet;
namespace detail { struct Access; } // the layer's own access to Database/Recordset internals
namespace engine { class Rows; }

// A field as a number, by the type of its recordset value: Null, a whole number (qint64 or int, in
// whole), a floating-point one (double or float, in real), or Other (anything else: read the value).
struct RowNumber {
    enum Kind { Null, Whole, Real, Other };
    Kind kind = Null;
    qint64 whole = 0;
    double real = 0;
};

// One row of Database::ReadRows or RecordsetQueue::Read, valid during the call only: each field as
// its recordset value reads with toLongLong(), toDouble(), toString() (a Null 0 or empty), read from
// the statement without making the value.
class Row {
public:
    int FieldCount() const;
    // The field's index as Recordset::Fields finds a name; 3265 when the statement has none.
    int FieldIndex(const QString& name) const;
    bool IsNull(int i) const;
    qint64 Integer(int i) const;
    double Number(int i) const;
    QString Text(int i) const;
    // Text's characters in UTF-8 without making a string: the statement's own bytes, or made in buf;
    // valid until the next row or buf changes.
    QByteArrayView Utf8(int i, QByteArray& buf) const;
    QVariant Value(int i) const; // as Recordset::Fields(i)
    // The field as a number, told whole or floating-point as Value(i) holds it, without making it.
    RowNumber NumberOf(int i) const;

private:
    friend struct detail::Access;
    Row(engine::Rows& rows, const FieldSet& fields) : rows_(rows), fs_(fields) {}
    engine::Rows& rows_;
    const FieldSet& fs_;
};
using RowReader = std::function<void(const Row&)>;

enum RecordsetType { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4, dbOpenForwardOnly = 8 };
// Added to a type: a lookup that only reads, also inside a write transaction. On a server its rows are
// then only kept from being deleted until the transaction ends, not locked against their writers.
constexpr int dbReadOnly = 0x100;

// A query result held in memory: opening it reads every row and releases the statement at once.
// Copies share the same rows and position (like two variables holding one DAO recordset).
class Recordset {
public:
    Recordset();
    bool Bof() const;
    bool Eof() const;
    bool IsOpen() const;
    // As in DAO: the rows visited so far (the total after MoveLast); 0 when empty.
    int RecordCount() const;
    int AbsolutePosition() const; // -1 at BOF/EOF
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(int rows);

    int FieldCount() const;
    QString FieldName(int index) const; // DAO naming: "Alias.Column" for a repeated column name
    // Value of the current row; throws 3021 without a current row, 3265 for an unknown name.
    // A plain column name also finds a repeated column (the first one), like the program expects.
    // The reference stays valid until the recordset adds a row or is closed.
    const QVariant& Fields(const QString& name) const;
    const QVariant& Fields(int index) const;
    const QVariant& operator[](const QString& name) const { return Fields(name); }

    // Jet-like search from the first / the row after the current / the last / the row before.
    // The criterion is one field compared for equality with a value (texts as Jet compares them;
    // a Null value finds a Null field). NoMatch() tells when nothing was found; the position stays.
    void FindFirst(const QString& field, const QVariant& value);
    void FindNext(const QString& field, const QVariant& value);
    void FindLast(const QString& field, const QVariant& value);
    void FindPrevious(const QString& field, const QVariant& value);
    bool NoMatch() const;

    QVariant Bookmark() const;
    void SetBookmark(const QVariant& bookmark);

    // Writing through by primary key to the table the fields come from (single-table results, or
    // joined results whose written fields belong to one table whose key column is in the result).
    void Edit();
    void AddNew();
    void SetField(const QString& name, const QVariant& value);
    void Update();       // writes; after AddNew the new row becomes readable through LastInsertID
    void CancelUpdate();
    void Delete();       // deletes the current row; the position stays on the deleted row as in DAO
    qint64 LastInsertID() const; // autonumber of the row added by the last AddNew/Update

    void Close();

private:
    friend class Database;
    friend struct detail::Access;
    std::shared_ptr<RecordsetData> d;
};

// The recordsets of Database::OpenRecordsets, in the order of their statements.
class RecordsetQueue {
public:
    RecordsetQueue();
    ~RecordsetQueue();
    RecordsetQueue(RecordsetQueue&&) noexcept;
    RecordsetQueue& operator=(RecordsetQueue&&) noexcept;
    int Count() const;
    // The next statement's recordset; 3021 when every one was taken.
    Recordset Next();
    // The next statement's rows handed to `row` one at a time as Database::ReadRows does, nothing
    // kept: how many.
    int Read(const RowReader& row);

private:
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Database {
public:
    ~Database();
    QString Name() const; // the file path
    // Runs an action query; returns the number of rows affected (also in RecordsAffected()).
    int Execute(const QString& jetSql, const Params& params = {});
    int RecordsAffected() const;
    Recordset OpenRecordset(const QString& jetSql, const Params& params = {}, int type = dbOpenDynaset);
    // Several selects with the same parameters, taken one after the other from the queue, each as
    // OpenRecordset opens it, and each failing when it is taken. Outside a transaction a server is
    // given them all at once and runs each without waiting for the program between them, so the
    // program works on one recordset while the server runs the next; otherwise each runs when taken.
    RecordsetQueue OpenRecordsets(const QStringList& jetSqls, const Params& params = {}, int type = dbOpenDynaset);
    // Runs a select and hands each row to `row` as it is read, nothing kept: every field's text as
    // its recordset value reads (QVariant::toString), in UTF-8, a Null empty; valid during the call
    // only. For a list filled straight from the statement. The rows come in OpenRecordset's order;
    // returns how many.
    int ReadTexts(const QString& jetSql, const Params& params, const std::function<void(RowTexts)>& row);
    // Runs a select and hands each row to `row` as it is read, nothing kept, in OpenRecordset's order:
    // how many.
    int ReadRows(const QString& jetSql, const Params& params, const RowReader& row);
    // Declared size of a text column (TableDefs(table).Fields(field).Size); throws 3265 when missing.
    int FieldSize(const QString& table, const QString& field);
    QStringList TableNames();
    qint64 LastInsertID() const;
    void Close();
    bool IsOpen() const;
    sqlite3* handle() const; // raw handle, for benchmarks and the database tool only
    // Opened on a server, where each exchange is a round trip: a statement that does more at once
    // pays there, and may cost a file more than its steps.
    bool OnServer() const;

private:
    friend class Workspace;
    friend class ReadScope;
    friend struct detail::Access;
    Database();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The reads of one search or build as one: on the file a read transaction from the first read to
// the end of the scope, so that its statements see one state of the database and take the file's
// lock once, not once each. Inside a transaction of the program, and on a server, it does nothing.
// A write or BeginTrans inside it ends it first. It ends with the scope, also on an error: keep it
// around the statements only, never across a question to the user (another client's write waits
// for it).
class ReadScope {
public:
    explicit ReadScope(Database& db);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A new account's password with its hash made when this is made: before the account change that
// stores it, so that no other client waits on the file for the slow hash (a change of several
// accounts makes each of its passwords first).
class AccountPassword {
public:
    explicit AccountPassword(const QString& password);
    const QString& text() const { return m_text; }
    const QString& hash() const { return m_hash; }

private:
    QString m_text; // the server's login takes it
    QString m_hash;
};

class Workspace {
public:
    ~Workspace();
    QString Name() const;
    QString UserName() const;

    // Opens the database file read-write and shared. A connect string ";pwd=…" is checked against the
    // database password when the database has one (3031 when it does not match).
    std::shared_ptr<Database> OpenDatabase(const QString& path, bool exclusive = false,
                                           bool readOnly = false, const QString& connect = {});

    // Transactions span the databases opened in this workspace; nested calls become savepoints.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionDepth() const;

    // The workgroup's accounts and groups, in the order they were added.
    QStringList UserNames();
    QStringList GroupNames();
    QStringList GroupsOfUser(const QString& user);
    QStringList UsersOfGroup(const QString& group);
    // Changing accounts needs a workspace of a member of "Admins" (3033 otherwise).
    void CreateUser(const QString& name, const QString& password, const QString& pid = {});
    void CreateUser(const QString& name, const AccountPassword& password);
    void CreateGroup(const QString& name, const QString& pid = {});
    void AddUserToGroup(const QString& user, const QString& group);
    void RemoveUserFromGroup(const QString& user, const QString& group);
    void DeleteUser(const QString& name);
    // A user changes the own password (old must match, 3029 otherwise); an administrator may set
    // any user's password with an empty old one.
    void NewPassword(const QString& user, const QString& oldPassword, const QString& newPassword);

    void Close();

private:
    friend class DBEngine;
    friend struct detail::Access;
    Workspace();
    struct Impl;
    std::unique_ptr<Impl> d;
};

class DBEngine {
public:
    // The workgroup file (system database) used by CreateWorkspace.
    static void SetSystemDB(const QString& mdwPath);
    static QString SystemDB();
    // Checks the account against the workgroup file; 3029 with the engine's text when refused.
    static std::shared_ptr<Workspace> CreateWorkspace(const QString& name, const QString& user,
                                                      const QString& password);
    // Creates a new workgroup file with the groups "Admins" and "Users" and one administrator
    // (member of both). Refuses to overwrite an existing file.
    static void CreateWorkgroup(const QString& mdwPath, const QString& adminName,
                                const QString& adminPassword);
    // Creates an empty database file from the schema statements (SQLite dialect) given.
    static void CreateDatabase(const QString& path, const QStringList& schemaStatements);
    // Milliseconds a writer waits for a lock held by another client before it gets error 3260
    // (default 5000).
    static void SetBusyTimeout(int milliseconds);
};

// Installation settings: the file beside the database with the extension "ini" (the database path
// with its last three characters replaced), or the file named by OSL_SETTINGS; an environment
// variable OSL_<KEY upper case> overrides a key. Keys: RoleKey, DatabasePassword, ExportFolder,
// DocumentFolder, TemplateFolder.
namespace Settings {
void SetDatabasePath(const QString& dbPath);
QString Value(const QString& key, const QString& defaultValue = {});
void SetValue(const QString& key, const QString& value); // writes the settings file
QString FilePath();
// The folders an installation may set, with their defaults in one place: ExportFolder (workbooks)
// and DocumentFolder (documents) ~/Documents/OSL, TemplateFolder ~/Documents/OSL/Шаблоны.
QString Folder(const QString& key);
} // namespace Settings

// The keyed derivation of role-account passwords: 15 printable characters from the lower-cased
// login name and the installation's key.
QString DeriveRolePassword(const QString& key, const QString& loginName);
// A fresh random key for a new installation (hex text).
QString NewRandomKey();

} // namespace dao
