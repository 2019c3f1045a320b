// The accounts of a file installation: the workgroup file checks the logins and keeps the groups,
// and the account's table rights hold on the connections it opens.
#include "platform/dao/Accounts.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"

#include <algorithm>
#include <optional>

namespace dao::detail {

namespace {

constexpr int errObjectClosed = 3420;

class FileAccounts final : public Accounts {
public:
    explicit FileAccounts(const QString& mdwPath) : path(mdwPath) {}

    QString logIn(const QString& user, const QString& password) override {
        auto file = std::make_unique<Workgroup>(path);
        const QString account = file->Authenticate(user, password);
        wg = std::move(file);
        return account;
    }

    std::shared_ptr<Database> openDatabase(const QString& user, const QString& dbPath, bool exclusive, bool readOnly,
                                           const QString& password) override {
        auto& file = workgroup();
        // The account's table permissions hold on its connection; administrators have every right.
        // (the best entry of the groups whose rights it holds: its first role group's, not another's)
        std::optional<QHash<QString, int>> rights;
        const QStringList held = HeldGroups(file.GroupsOfUser(user));
        if (!file.IsMember(user, kAdmins) && file.KeepsPermissions()) {
            rights.emplace();
            for (const QString& group : held) {
                const QHash<QString, int> own = file.PermissionsOfGroup(group);
                for (auto it = own.cbegin(); it != own.cend(); ++it)
                    (*rights)[it.key()] = std::max(rights->value(it.key()), it.value());
            }
        } else if (!file.IsMember(user, kAdmins)) {
            rights = file.PermissionsOfUser(user); // a file that keeps none: nothing to narrow
        }
        // and the signatures its groups give, as the server's roles hold them
        if (rights)
            for (const signing::Signature& s : signing::kSignatures)
                for (const QString& group : held)
                    if (RoleGroupsWith(s.right).contains(group, Qt::CaseInsensitive)) rights->insert(SignRightKey(s.level), accReadWrite);
        if (rights)
            for (const QString& group : held)
                if (kItemGroups.contains(group, Qt::CaseInsensitive)) rights->insert(ItemsRightKey(), accReadWrite);
        auto db = OpenDatabaseFile(dbPath, exclusive, readOnly, password);
        // the rows it writes are checked against its login, the one a role account is taken by
        const QString login = pg::LoginOfRoleAccount(user);
        if (rights) SetTableRights(*db, *rights, login.isEmpty() ? user : login);
        return db;
    }

    void requireOpen() override { workgroup(); }

    QStringList users() override { return workgroup().Users(); }
    QStringList groups() override { return workgroup().Groups(); }
    QStringList groupsOf(const QString& user) override { return workgroup().GroupsOfUser(user); }
    QStringList membersOf(const QString& group) override { return workgroup().UsersOfGroup(group); }
    bool isMember(const QString& user, const QString& group) override { return workgroup().IsMember(user, group); }

    void setPassword(const QString& user, const QString& oldPassword, const QString& newPassword, bool checkOld,
                     bool /*self*/) override {
        Workgroup& file = workgroup();
        if (!file.UserExists(user)) throw osl::Error(errItemNotFound, TextItemNotFound());
        if (checkOld && !file.CheckPassword(user, oldPassword))
            throw osl::Error(errInvalidAccount, TextInvalidAccount());
        // the slow hash before the change takes the file; the account is looked up again in it
        const QString hash = HashPassword(newPassword);
        change([&] { file.SetPasswordHash(user, hash); });
    }

private:
    QString path;
};

} // namespace

std::unique_ptr<Accounts> Accounts::Of(const QString& mdwPath) {
    const QString server = ServerOfWorkgroup(mdwPath);
    if (!server.isEmpty()) return RoleAccounts(mdwPath, server);
    return std::make_unique<FileAccounts>(mdwPath);
}

Workgroup& Accounts::workgroup() {
    if (!wg && unopened) throw *unopened;
    if (!wg) throw osl::Error(errObjectClosed, QStringLiteral("Объект недопустим или больше не задан."));
    return *wg;
}

void Accounts::begin() {
    workgroup().Begin();
    ++changes;
}

void Accounts::commit() {
    workgroup().Commit();
    --changes;
}

void Accounts::rollback() noexcept {
    if (wg) wg->Rollback();
    --changes;
}

void Accounts::ownerChange(Workgroup& file, const std::function<void()>& fileSide,
                           const std::function<void(pg::Roles&)>& /*roleSide*/) {
    file.Begin();
    try {
        fileSide();
        file.Commit();
    } catch (...) {
        file.Rollback();
        throw;
    }
}

} // namespace dao::detail
