// Workspace: one account of the workgroup, the databases opened under it and the transactions that span
// them; the workgroup's users and groups as that account sees and changes them.
#include "platform/dao/Accounts.h"
#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <vector>

namespace dao {

namespace {

constexpr int errNoTransaction = 3034;
constexpr int errObjectClosed = 3420;
// The password of a Jet connect string (";pwd=…"; other parts are ignored).
QString connectPassword(const QString& connect) {
    // Only a part whose key is pwd counts, whatever its letter case and with spaces around the key
    // dropped; the first such part wins. The eq > 0 test passes over parts with no equals sign and
    // parts with an empty key. The value is taken as written after the first equals sign, so ";
    // PWD =a=b" gives "a=b".
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return {};
}

using detail::kAdmins;
using detail::sameName;

} // namespace

struct Workspace::Impl {
    QString name;
    QString user;
    std::unique_ptr<detail::Accounts> accounts;
    // Weak, so a database lives only as long as a caller holds it; the workspace must lock an
    // entry before using it.
    std::vector<std::weak_ptr<Database>> dbs;
    // Levels begun by BeginTrans and not yet ended. A database's own depth can differ from it,
    // which is why the ends of a transaction compare the two.
    int depth = 0;
    bool open = true;

    void requireOpen() {
        if (!open) throw osl::Error(errObjectClosed, QStringLiteral("Объект недопустим или больше не задан."));
        accounts->requireOpen();
    }

    // Databases of this workspace that are still open.
    std::vector<std::shared_ptr<Database>> openDatabases() {
        std::vector<std::shared_ptr<Database>> out;
        for (auto it = dbs.begin(); it != dbs.end();) {
            // The lock keeps the database alive for the whole loop of whoever asked for the list,
            // even if its last outside holder lets go meanwhile.
            auto db = it->lock();
            if (!db) {
                // erase already returns the next entry, so the step at the loop's end must be
                // skipped.
                it = dbs.erase(it);
                continue;
            }
            // A closed database that somebody still holds is left out of the result but stays in
            // the list until it expires.
            if (db->IsOpen()) out.push_back(std::move(db));
            ++it;
        }
        return out;
    }

    void requireAdmin(const QString& what) {
        if (!accounts->isMember(user, kAdmins))
            throw osl::Error(errNoPermission, QStringLiteral("Нет разрешения на %1.").arg(what));
    }

    void requireOpenTransaction() const {
        if (depth == 0)
            throw osl::Error(errNoTransaction,
                             QStringLiteral("Попытка завершить или откатить транзакцию без ее начала."));
    }
};

Workspace::Workspace() : d(std::make_unique<Impl>()) {}

Workspace::~Workspace() {
    // Close can throw, and an exception leaving a destructor would end the process.
    try {
        Close();
    } catch (...) {
    }
}

std::shared_ptr<Workspace> DBEngine::CreateWorkspace(const QString& name, const QString& user,
                                                     const QString& password) {
    std::shared_ptr<Workspace> ws(new Workspace());
    ws->d->accounts = detail::Accounts::Of(SystemDB());
    // When the log-in throws, the half-made workspace is destroyed and its destructor still closes
    // the accounts. The name logIn returns, not the one typed, becomes the workspace's user, and
    // the later checks for Admins and for one's own account go by it.
    const QString account = ws->d->accounts->logIn(user, password);
    ws->d->name = name;
    ws->d->user = account;
    return ws;
}

QString Workspace::Name() const { return d->name; }
QString Workspace::UserName() const { return d->user; }

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                                  const QString& connect) {
    d->requireOpen();
    std::shared_ptr<Database> db =
        d->accounts->openDatabase(d->user, path, exclusive, readOnly, connectPassword(connect));
    // A database opened inside a transaction joins it at the same depth.
    try {
        for (int i = 0; i < d->depth; ++i) detail::BeginTransaction(*db);
    } catch (...) {
        // The database is not in the list yet, so the workspace's Close would not reach it; it has
        // to be closed here.
        db->Close();
        throw;
    }
    d->dbs.push_back(db);
    return db;
}

void Workspace::BeginTrans() {
    d->requireOpen();
    auto dbs = d->openDatabases();
    // Counts the databases that entered the level. If the third of three throws, begun is 2 and
    // just the first two are rolled back; depth has not been raised.
    size_t begun = 0;
    try {
        for (; begun < dbs.size(); ++begun) detail::BeginTransaction(*dbs[begun]);
    } catch (...) {
        // All or none: undo the level on the databases that already entered it.
        for (size_t i = 0; i < begun; ++i) {
            try {
                detail::RollbackTransaction(*dbs[i]);
            } catch (...) {
            }
        }
        throw;
    }
    ++d->depth;
}

void Workspace::CommitTrans() {
    // Databases commit one after another. If the second of two fails at depth 1, the first is
    // already down to 0 while the workspace stays at 1; the depth comparison then makes a later
    // Rollback or a repeated commit pass over the first.
    d->requireOpenTransaction();
    // A failed commit leaves the level open, so that the caller's Rollback can still undo it.
    for (auto& db : d->openDatabases())
        if (detail::TransactionDepth(*db) >= d->depth) detail::CommitTransaction(*db);
    --d->depth;
}

void Workspace::Rollback() {
    d->requireOpenTransaction();
    // One database's failure must not keep the others from being rolled back, so the first error
    // is held until the loop is done.
    std::exception_ptr first;
    for (auto& db : d->openDatabases()) {
        if (detail::TransactionDepth(*db) < d->depth) continue;
        try {
            detail::RollbackTransaction(*db);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // Lowered before the rethrow: the level is over for the workspace even when a database failed
    // to roll back.
    --d->depth;
    if (first) std::rethrow_exception(first);
}

int Workspace::TransactionDepth() const { return d->depth; }

// This and the three listings after it need an open workspace but no membership of Admins.
QStringList Workspace::UserNames() {
    d->requireOpen();
    return d->accounts->users();
}
QStringList Workspace::GroupNames() {
    d->requireOpen();
    return d->accounts->groups();
}
QStringList Workspace::GroupsOfUser(const QString& user) {
    d->requireOpen();
    return d->accounts->groupsOf(user);
}
QStringList Workspace::UsersOfGroup(const QString& group) {
    d->requireOpen();
    return d->accounts->membersOf(group);
}

// The personal identifier is always a fresh random one kept in the workgroup file; an identifier
// given by the caller is not used, so that no account's identity can be rebuilt from its name.
void Workspace::CreateUser(const QString& name, const QString& password, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание учетной записи '%1'").arg(name));
    detail::Workgroup::CheckNameForm(name); // no hash made for a name refused anyway
    // The slow hash is made here, while building the argument, before the other overload starts
    // its change of the accounts.
    CreateUser(name, AccountPassword(password));
}

AccountPassword::AccountPassword(const QString& password)
    : m_text(password), m_hash(detail::HashPassword(password)) {}

// The hash is made already: the change holds the file only to check the name again and write.
void Workspace::CreateUser(const QString& name, const AccountPassword& password) {
    // Asked again because this overload also takes a password hashed beforehand, and time has
    // passed since any earlier check.
    d->requireAdmin(QStringLiteral("создание учетной записи '%1'").arg(name));
    d->accounts->change([&] { d->accounts->createUser(name, password); });
}

void Workspace::CreateGroup(const QString& name, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание группы '%1'").arg(name));
    d->accounts->change([&] { d->accounts->createGroup(name); });
}

void Workspace::AddUserToGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    d->accounts->change([&] { d->accounts->addMember(user, group); });
}

void Workspace::RemoveUserFromGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    auto& wg = d->accounts->workgroup();
    d->accounts->change([&] {
        // Tested inside the change, next to the removal it guards. With one member the count is 1
        // and the removal is refused; with two it goes through. A user outside Admins falls
        // through to removeMember.
        if (sameName(group, kAdmins) && wg.IsMember(user, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission,
                             QStringLiteral("Нельзя исключить последнего администратора из группы Admins."));
        d->accounts->removeMember(user, group);
    });
}

void Workspace::DeleteUser(const QString& name) {
    d->requireAdmin(QStringLiteral("удаление учетной записи '%1'").arg(name));
    if (sameName(name, d->user))
        throw osl::Error(errNoPermission,
                         QStringLiteral("Нельзя удалить учетную запись, под которой выполнен вход."));
    auto& wg = d->accounts->workgroup();
    d->accounts->change([&] {
        // UserExists comes first, so an unknown name skips the administrator test and is left to
        // deleteUser.
        if (wg.UserExists(name) && wg.IsMember(name, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission, QStringLiteral("Нельзя удалить последнего администратора."));
        d->accounts->deleteUser(name);
    });
    // Reached only when the change returned without throwing.
    d->accounts->userDeleted(name);
}

int detail::TablePermission(const QString& mdwPath, const QString& group, const QString& table) {
    return detail::Workgroup(mdwPath).Permission(group, table);
}

void detail::ApplyPermissionText(const QString& mdwPath, const QString& text) {
    detail::Workgroup wg(mdwPath);
    // On a server installation the groups' roles get the same table privileges.
    detail::Accounts::Of(mdwPath)->ownerChange(wg, [&] {
        // Each line is a group, an access word and one or more items, split at white space, so a
        // name containing a space cannot be written; "#" starts a remark. Entries the text does
        // not mention are not removed here.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList words =
                lines[i].section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty()) continue;
            // value(1) gives an empty string for a line of one word, which then counts as
            // malformed instead of reading past the list's end.
            const QString& access = words.value(1);
            const bool known = access == QLatin1String("read") || access == QLatin1String("write")
                               || access == QLatin1String("insert") || access == QLatin1String("update");
            const auto malformed = [&] {
                return osl::Error(3001, QStringLiteral("Разрешения, строка %1: ожидается \"группа read|write|insert "
                                                       "таблицы\" или \"группа update Таблица.Столбец\".")
                                            .arg(i + 1));
            };
            if (words.size() < 3 || !known)
                throw malformed();
            for (const QString& item : words.mid(2)) {
                if (access == QLatin1String("update")) {
                    const QStringList parts = item.split(QLatin1Char('.'));
                    // Exactly one dot with text on both sides: "T.C" passes, while "T", "T." and
                    // "T.C.D" are refused.
                    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
                        throw malformed();
                    wg.SetPermission(words[0], ColumnRightKey(parts[0], parts[1]), accReadWrite);
                } else if (item.contains(QLatin1Char('.')) || item.contains(QLatin1Char(':'))) {
                    throw malformed();
                } else if (access == QLatin1String("insert")) {
                    wg.SetPermission(words[0], InsertRightKey(item), accReadWrite);
                } else {
                    wg.SetPermission(words[0], item, access == QLatin1String("read") ? accRead : accReadWrite);
                }
            }
        }
    }, [&](pg::Roles& roles) {
        // The grants come from each group's full entries as the file holds them, not only from
        // those the text named. Admins is left out of both steps, and restrict runs once, after
        // the last grant.
        QStringList groups;
        for (const QString& group : wg.Groups())
            if (!sameName(group, kAdmins)) groups << group;
        for (const QString& group : groups) roles.grantTables(group, wg.PermissionsOfGroup(group));
        roles.restrict(groups);
    });
}

void Workspace::NewPassword(const QString& user, const QString& oldPassword, const QString& newPassword) {
    d->requireOpen();
    const bool self = sameName(user, d->user);
    const bool admin = d->accounts->isMember(d->user, kAdmins);
    if (!self && !admin)
        throw osl::Error(errNoPermission, QStringLiteral("Нет разрешения на изменение пароля '%1'.").arg(user));
    // True only for an administrator who changes somebody else's password and gives no old one. An
    // administrator changing his own, or giving an old password for another account, goes the same
    // way as an ordinary user.
    const bool adminReset = admin && !self && oldPassword.isEmpty();
    d->accounts->setPassword(user, oldPassword, newPassword, !adminReset, self);
}

void Workspace::Close() {
    if (!d) return;
    // Closing a workspace rolls back what it left open and closes its databases, as DAO does.
    for (auto& db : d->openDatabases()) {
        // A database may be deeper than the workspace, so it is unwound by its own depth; the
        // workspace's depth only tells whether a transaction was open here at all.
        while (d->depth > 0 && detail::TransactionDepth(*db) > 0) {
            try {
                detail::RollbackTransaction(*db);
            } catch (...) {
                // After a failure the depth may not have fallen, and trying again could loop
                // forever; the database is closed all the same.
                break;
            }
        }
        db->Close();
    }
    d->dbs.clear();
    d->depth = 0;
    d->open = false;
    // Null when CreateWorkspace failed before the accounts were obtained. After an explicit Close
    // the destructor comes here again, so accounts->close() must bear a second call.
    if (d->accounts) d->accounts->close();
}

void detail::BeginAccountChange(Workspace& ws) { detail::Access::impl(ws).accounts->begin(); }
void detail::CommitAccountChange(Workspace& ws) { detail::Access::impl(ws).accounts->commit(); }
// Declared noexcept, so an exception leaving the accounts' rollback would end the process.
void detail::RollbackAccountChange(Workspace& ws) noexcept { detail::Access::impl(ws).accounts->rollback(); }
// The pointer is borrowed from the workspace's accounts and must not be deleted. Null means no
// accounts or an osl::Error on getting the workgroup; other exceptions pass through.
detail::Workgroup* detail::AccountsWorkgroup(Workspace& ws) {
    auto& accounts = detail::Access::impl(ws).accounts;
    if (!accounts) return nullptr;
    try {
        return &accounts->workgroup();
    } catch (const osl::Error&) {
        return nullptr;
    }
}

namespace {
std::function<void()> g_betweenAccountCommits;
}
void detail::SetBetweenAccountCommits(std::function<void()> f) { g_betweenAccountCommits = std::move(f); }
void detail::BetweenAccountCommits() {
    // Calling an empty std::function throws, hence the test; setting an empty one takes the hook
    // away.
    if (g_betweenAccountCommits) g_betweenAccountCommits();
}

} // namespace dao
