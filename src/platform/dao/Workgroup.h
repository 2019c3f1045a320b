#pragma once
// The workgroup file (system database, extension "mdw"): an SQLite file of the layer's own holding the
// accounts (name, Argon2id hash, random personal id), the groups and the memberships, each kept in the
// order it was added. Names of accounts and groups share one namespace and compare without regard to
// letter case, as in Jet. Permission checks belong to the Workspace; this class only stores.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct sqlite3;

namespace dao::detail {

// Argon2id (libsodium crypto_pwhash_str) hash of a password, and its check.
QString HashPassword(const QString& password);
bool VerifyPassword(const QString& hash, const QString& password);
// How many hashes this process has made and verified (each log-in verifies one, known name or not).
struct PasswordWork {
    int made = 0;
    int verified = 0;
};
PasswordWork PasswordWorkDone();
// Called each time a hash has been made (a test's look at what the file is doing meanwhile). None by default.
void SetAfterPasswordHash(std::function<void()> f);
// The hash a log-in of a name without an account is verified against.
QString DummyPasswordHash();

// The installation's own passwords (the guest's role password, the database password) are verified
// once a process: a match is kept as a keyed digest of the exact hash text and the password, and a
// later check of that same pair reuses it. Another hash or another password is verified again. Kept
// are the start's check of the installation and the database's openings; a log-in only reads them.
bool VerifyKeptPassword(const QString& hash, const QString& password); // verifies once, keeps a match
bool KeptPasswordMatch(const QString& hash, const QString& password);  // a kept match only, no work
void ForgetKeptPasswords(); // as a new process has it

class Workgroup {
public:
    // Opens an existing workgroup file; 3028 when it is missing or not a workgroup file.
    explicit Workgroup(const QString& path);
    ~Workgroup();
    Workgroup(const Workgroup&) = delete;
    Workgroup& operator=(const Workgroup&) = delete;

    // Makes a new, empty workgroup file; refuses (3024-style error) to touch an existing one.
    static void CreateFile(const QString& path);

    QString Path() const { return m_path; }

    // Checks name and password; 3029 with the engine's text when refused. Returns the account's name
    // as stored (its own letter case).
    QString Authenticate(const QString& name, const QString& password);
    bool CheckPassword(const QString& user, const QString& password);

    bool UserExists(const QString& name);
    QString StoredUserName(const QString& name); // its own letter case; 3265 when missing
    bool GroupExists(const QString& name);
    bool IsMember(const QString& user, const QString& group);
    QStringList Users();
    QStringList Groups();
    QStringList GroupsOfUser(const QString& user);
    QStringList UsersOfGroup(const QString& group);
    int MemberCount(const QString& group);

    // A hash is slow (Argon2): the writers that take one are given it made before the file's write
    // lock is taken, and read again under the lock what they depend on. The ones taking a password
    // make its hash first, outside the lock; inside a change begun by the caller it is made there.
    void CreateUser(const QString& name, const QString& password);
    void AddUser(const QString& name, const QString& hash);
    void CreateGroup(const QString& name);
    void AddMember(const QString& user, const QString& group);
    void RemoveMember(const QString& user, const QString& group);
    void DeleteUser(const QString& name);
    void SetPassword(const QString& user, const QString& password);
    void SetPasswordHash(const QString& user, const QString& hash);
    static void CheckNameForm(const QString& name); // 3030 for a name no account may have

    // Table permissions of the groups: 0 none, 1 read, 2 read and write; the table "*" stands for
    // every table, and an account gets the best access of all entries of its groups that apply.
    // Files made before permissions were kept have none.
    bool KeepsPermissions();
    void SetPermission(const QString& group, const QString& table, int access);
    int Permission(const QString& group, const QString& table);
    // What an account may do, table (case-folded) → access, the best of its groups; no value when
    // the file keeps no permissions.
    std::optional<QHash<QString, int>> PermissionsOfUser(const QString& user);
    // A group's own entries, table (case-folded) → access.
    QHash<QString, int> PermissionsOfGroup(const QString& group);

    // Runs several changes as one write transaction of the file.
    void Begin();
    void Commit();
    void Rollback();

private:
    qint64 userId(const QString& name);  // 3265 when missing
    qint64 groupId(const QString& name); // 3265 when missing
    void checkNewName(const QString& name);  // and 3390 for one like an existing name
    sqlite3* m_db = nullptr;
    QString m_path;
    int m_depth = 0;
};

// The engine's texts for the workgroup errors.
QString TextInvalidAccount();   // 3029
QString TextItemNotFound();     // 3265
QString TextNoWorkgroupFile();  // 3028

} // namespace dao::detail
