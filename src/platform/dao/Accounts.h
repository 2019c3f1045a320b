#pragma once
// The accounts of an installation, as a workspace reads and changes them: the workgroup file's, or on
// a server installation the server's roles. Both keep the workgroup file written, so that a name
// keeps its letter case; only the file installation takes its logins and groups from it.

#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <memory>

namespace dao::pg {
class Roles;
}

namespace dao::detail {

// Account and group names compare without regard to letter case.
inline bool sameName(const QString& a, const QString& b) { return a.toCaseFolded() == b.toCaseFolded(); }
inline const QString kAdmins = QStringLiteral("Admins");

class Accounts {
public:
    // The accounts of the installation whose workgroup file is mdwPath; nothing is opened yet.
    static std::unique_ptr<Accounts> Of(const QString& mdwPath);
    virtual ~Accounts() = default;

    // Checks the account and keeps it for what follows; its name as the installation spells it.
    virtual QString logIn(const QString& user, const QString& password) = 0;
    // A database as the account may use it.
    virtual std::shared_ptr<Database> openDatabase(const QString& user, const QString& path, bool exclusive,
                                                   bool readOnly, const QString& password) = 0;
    // What an open workspace needs before any use (3420 when it is gone).
    virtual void requireOpen() {}
    virtual void close() { wg.reset(); }

    virtual QStringList users() = 0;
    virtual QStringList groups() = 0;
    virtual QStringList groupsOf(const QString& user) = 0;
    virtual QStringList membersOf(const QString& group) = 0;
    virtual bool isMember(const QString& user, const QString& group) = 0;

    // A change of accounts, nested ones counted: the parts of the installation committed together.
    virtual void begin();
    virtual void commit();
    virtual void rollback() noexcept;
    template <class F>
    void change(F&& f) {
        begin();
        try {
            f();
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Each inside a change; the file is written first.
    virtual void createUser(const QString& name, const AccountPassword& password) {
        workgroup().AddUser(name, password.hash());
    }
    virtual void createGroup(const QString& name) { workgroup().CreateGroup(name); }
    virtual void addMember(const QString& user, const QString& group) { workgroup().AddMember(user, group); }
    virtual void removeMember(const QString& user, const QString& group) { workgroup().RemoveMember(user, group); }
    virtual void deleteUser(const QString& name) { workgroup().DeleteUser(name); }
    // After a change made: what the installation keeps of the old state is let go.
    virtual void userDeleted(const QString& /*name*/) {}
    // A password changed by the account `self` or by an administrator (checkOld false: a reset).
    virtual void setPassword(const QString& user, const QString& oldPassword, const QString& newPassword,
                             bool checkOld, bool self) = 0;

    // A change made by the owner of the installation (its first accounts, the groups' table rights):
    // the file's part, and on a server installation the roles' part by the account of its connection
    // string, committed after the file.
    virtual void ownerChange(Workgroup& file, const std::function<void()>& fileSide,
                             const std::function<void(pg::Roles&)>& roleSide);

    Workgroup& workgroup();

protected:
    std::unique_ptr<Workgroup> wg;
    // why the workgroup file did not open, where the logins go on without it (a server's)
    std::optional<osl::Error> unopened;
    int changes = 0; // depth of account changes
};

// The server's roles of the installation at `server` (its workgroup file mdwPath).
std::unique_ptr<Accounts> RoleAccounts(const QString& mdwPath, const QString& server);

} // namespace dao::detail
