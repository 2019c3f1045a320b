// Workspace: one account of the workgroup, the databases opened under it and the transactions that span
// them; the workgroup's users and groups as that account sees and changes them.
#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QMutex>
#include <functional>
#include <optional>
#include <vector>

namespace dao {

namespace {

constexpr int errNoTransaction = 3034;
constexpr int errObjectClosed = 3420;
const QString kAdmins = QStringLiteral("Admins");

// The password of a Jet connect string (";pwd=…"; other parts are ignored).
QString connectPassword(const QString& connect) {
    const QStringList parts = connect.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1);
    }
    return {};
}

bool sameName(const QString& a, const QString& b) { return a.toCaseFolded() == b.toCaseFolded(); }

// The server logins this program checked, with their passwords (in memory only): a role account
// cannot log in, its login's connection takes it, so its workspace needs the login's password.
QMutex g_loginsMutex;
QHash<QString, QString> g_logins; // connection string + '\n' + login role → password

QString loginKey(const QString& server, const QString& role) { return server + u'\n' + role; }

void rememberLogin(const QString& server, const QString& role, const QString& password) {
    QMutexLocker lock(&g_loginsMutex);
    g_logins.insert(loginKey(server, role), password);
}

std::optional<QString> knownLogin(const QString& server, const QString& role) {
    QMutexLocker lock(&g_loginsMutex);
    auto it = g_logins.constFind(loginKey(server, role));
    if (it == g_logins.constEnd()) return std::nullopt;
    return *it;
}

void forgetLogin(const QString& server, const QString& role) {
    QMutexLocker lock(&g_loginsMutex);
    g_logins.remove(loginKey(server, role));
}

} // namespace

struct Workspace::Impl {
    QString name;
    QString user;
    std::unique_ptr<detail::Workgroup> wg;
    std::vector<std::weak_ptr<Database>> dbs;
    int depth = 0;
    // A server installation: its connection string and the account's login there; the connection
    // for changes of accounts is made when first needed.
    QString server;
    pg::Login login;
    std::unique_ptr<pg::Link> link;
    int changes = 0; // depth of account changes

    bool open = true;

    bool onServer() const { return !server.isEmpty(); }
    pg::Link& serverLink() {
        if (!link) link = pg::Connect(server, login);
        return *link;
    }
    pg::Roles roles() { return pg::Roles(serverLink(), server); }

    // On a server installation the server's roles are the accounts and groups: who logs in and which
    // groups one has is read there, never from the workgroup file, which every user can write. The
    // file (when it opens) gives only the letter case of a name.
    QString spelled(const QString& name) {
        static const char* const kKnown[] = {"Admins", "Users", "Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog", "_Guest"};
        for (const char* k : kKnown)
            if (sameName(name, QLatin1String(k))) return QLatin1String(k);
        if (wg) {
            try {
                if (wg->UserExists(name)) return wg->StoredUserName(name);
                for (const QString& g : wg->Groups())
                    if (sameName(g, name)) return g;
            } catch (const osl::Error&) {
            }
        }
        const QString of = pg::LoginOfRoleAccount(name);
        return of.isEmpty() ? name : QLatin1Char('_') + spelled(of);
    }
    // The roles of this database (without its prefix) a statement gives in its first column, in the
    // order of `filed` (the workgroup file's list of the same, when it reads) and then as made.
    QStringList serverNames(const QByteArray& sql, const QString& role, const std::function<QStringList()>& filed) {
        const QString prefix = pg::RoleName(server, QString());
        pg::Result r = serverLink().run(sql, role.isEmpty() ? Params{prefix} : Params{prefix, pg::RoleName(server, role)});
        QStringList found;
        for (int i = 0; i < r.rows(); ++i) found << spelled(r.text(i, 0).mid(prefix.size()));
        QStringList out;
        if (wg) {
            try {
                for (const QString& n : filed())
                    for (const QString& f : found)
                        if (sameName(n, f) && !out.contains(f)) out << f;
            } catch (const osl::Error&) {
            }
        }
        for (const QString& f : found)
            if (!out.contains(f)) out << f;
        return out;
    }
    // Accounts: the logins and the role accounts (named "_" + login); groups: the other roles.
    QStringList serverAccounts(bool accounts) {
        return serverNames(accounts ? "SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1) "
                                      "AND (rolcanlogin OR substr(rolname, length($1) + 1, 1) = '_') ORDER BY oid"
                                    : "SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1) "
                                      "AND NOT rolcanlogin AND substr(rolname, length($1) + 1, 1) <> '_' ORDER BY oid",
                           {}, [&] { return accounts ? wg->Users() : wg->Groups(); });
    }
    QStringList serverGroupsOf(const QString& user) {
        return serverNames("SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                           "JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = $2 AND starts_with(g.rolname, $1) "
                           "AND substr(g.rolname, length($1) + 1, 1) <> '_' ORDER BY g.oid",
                           user, [&] { return wg->GroupsOfUser(user); });
    }
    QStringList serverMembersOf(const QString& group) {
        return serverNames("SELECT u.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                           "JOIN pg_roles u ON u.oid = m.member WHERE g.rolname = $2 AND starts_with(u.rolname, $1) "
                           "ORDER BY u.oid",
                           group, [&] { return wg->UsersOfGroup(group); });
    }
    bool isMember(const QString& user, const QString& group) {
        if (!onServer()) return workgroup().IsMember(user, group);
        for (const QString& g : serverGroupsOf(user))
            if (sameName(g, group)) return true;
        return false;
    }
    // Open, and on a file installation its workgroup file too.
    void requireOpen() {
        if (!open) throw osl::Error(errObjectClosed, QStringLiteral("Объект недопустим или больше не задан."));
        if (!onServer()) workgroup();
    }

    // A change of accounts: the workgroup file and, on a server installation, the server's roles,
    // committed together. The file commits first: when it cannot, the server's part is undone too.
    void begin() {
        if (!onServer() || wg) workgroup().Begin();
        if (onServer() && changes == 0) {
            try {
                roles();
                link->command("BEGIN");
            } catch (...) {
                if (wg) wg->Rollback();
                throw;
            }
        }
        ++changes;
    }
    void commit() {
        if (!onServer() || wg) workgroup().Commit();
        if (onServer() && changes == 1) link->command("COMMIT");
        --changes;
    }
    void rollback() noexcept {
        if (onServer() && changes == 1 && link && link->inTransaction()) {
            try {
                link->command("ROLLBACK");
            } catch (...) {
                link.reset(); // a connection that cannot roll back is not used again
            }
        }
        if (wg) wg->Rollback();
        --changes;
    }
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

    detail::Workgroup& workgroup() {
        if (!wg) throw osl::Error(errObjectClosed, QStringLiteral("Объект недопустим или больше не задан."));
        return *wg;
    }

    // Databases of this workspace that are still open.
    std::vector<std::shared_ptr<Database>> openDatabases() {
        std::vector<std::shared_ptr<Database>> out;
        for (auto it = dbs.begin(); it != dbs.end();) {
            auto db = it->lock();
            if (!db) {
                it = dbs.erase(it);
                continue;
            }
            if (db->IsOpen()) out.push_back(std::move(db));
            ++it;
        }
        return out;
    }

    void requireAdmin(const QString& what) {
        if (!isMember(user, kAdmins))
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
    try {
        Close();
    } catch (...) {
    }
}

std::shared_ptr<Workspace> DBEngine::CreateWorkspace(const QString& name, const QString& user,
                                                     const QString& password) {
    std::shared_ptr<Workspace> ws(new Workspace());
    ws->d->server = detail::ServerOfWorkgroup(SystemDB());
    QString account;
    if (ws->d->onServer()) {
        // the server alone checks the account: the workgroup file, which every user may write, neither
        // refuses nor lets in anyone; it gives the names' letter case when it opens
        try {
            ws->d->wg = std::make_unique<detail::Workgroup>(SystemDB());
        } catch (const osl::Error&) {
        }
        const QString& server = ws->d->server;
        const QString of = pg::LoginOfRoleAccount(user);
        if (of.isEmpty()) {
            ws->d->login = pg::Login{pg::RoleName(server, user), password, {}};
        } else {
            // a role account: the connection of its login, checked by the server before, takes it if
            // the server grants it to that login
            const std::optional<QString> known = knownLogin(server, pg::RoleName(server, of));
            if (!known || password != DeriveRolePassword(Settings::Value(QStringLiteral("RoleKey")), of))
                throw osl::Error(errInvalidAccount, detail::TextInvalidAccount());
            ws->d->login = pg::Login{pg::RoleName(server, of), *known, pg::RoleName(server, user)};
        }
        // the server checks the password on a new connection (an idle one was checked earlier, perhaps
        // against a password changed since); it stays for the databases opened next
        pg::Release(std::make_unique<pg::Link>(server, ws->d->login));
        account = ws->d->spelled(user);
        if (of.isEmpty()) rememberLogin(server, ws->d->login.role, password);
    } else {
        auto wg = std::make_unique<detail::Workgroup>(SystemDB());
        account = wg->Authenticate(user, password);
        ws->d->wg = std::move(wg);
    }
    ws->d->name = name;
    ws->d->user = account;
    return ws;
}

QString Workspace::Name() const { return d->name; }
QString Workspace::UserName() const { return d->user; }

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                                  const QString& connect) {
    d->requireOpen();
    std::shared_ptr<Database> db;
    if (d->onServer()) {
        // connected as the account itself: the server grants what the roles of its groups hold
        db = detail::OpenDatabaseFile(path, exclusive, readOnly, connectPassword(connect), &d->login);
    } else {
        auto& wg = d->workgroup();
        // The account's table permissions hold on its connection; administrators have every right.
        std::optional<QHash<QString, int>> rights;
        if (!wg.IsMember(d->user, kAdmins)) rights = wg.PermissionsOfUser(d->user);
        // and the signatures its groups give, as the server's roles hold them
        if (rights)
            for (const SignLevel& s : kSignLevels)
                for (const QString& group : s.groups)
                    if (wg.IsMember(d->user, group)) rights->insert(SignRightKey(s.level), accReadWrite);
        db = detail::OpenDatabaseFile(path, exclusive, readOnly, connectPassword(connect));
        // the rows it writes are checked against its login, the one a role account is taken by
        const QString login = pg::LoginOfRoleAccount(d->user);
        if (rights) detail::SetTableRights(*db, *rights, login.isEmpty() ? d->user : login);
    }
    // A database opened inside a transaction joins it at the same depth.
    try {
        for (int i = 0; i < d->depth; ++i) detail::BeginTransaction(*db);
    } catch (...) {
        db->Close();
        throw;
    }
    d->dbs.push_back(db);
    return db;
}

void Workspace::BeginTrans() {
    d->requireOpen();
    auto dbs = d->openDatabases();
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
    d->requireOpenTransaction();
    // A failed commit leaves the level open, so that the caller's Rollback can still undo it.
    for (auto& db : d->openDatabases())
        if (detail::TransactionDepth(*db) >= d->depth) detail::CommitTransaction(*db);
    --d->depth;
}

void Workspace::Rollback() {
    d->requireOpenTransaction();
    std::exception_ptr first;
    for (auto& db : d->openDatabases()) {
        if (detail::TransactionDepth(*db) < d->depth) continue;
        try {
            detail::RollbackTransaction(*db);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    --d->depth;
    if (first) std::rethrow_exception(first);
}

int Workspace::TransactionDepth() const { return d->depth; }

QStringList Workspace::UserNames() {
    d->requireOpen();
    return d->onServer() ? d->serverAccounts(true) : d->workgroup().Users();
}
QStringList Workspace::GroupNames() {
    d->requireOpen();
    return d->onServer() ? d->serverAccounts(false) : d->workgroup().Groups();
}
QStringList Workspace::GroupsOfUser(const QString& user) {
    d->requireOpen();
    return d->onServer() ? d->serverGroupsOf(user) : d->workgroup().GroupsOfUser(user);
}
QStringList Workspace::UsersOfGroup(const QString& group) {
    d->requireOpen();
    return d->onServer() ? d->serverMembersOf(group) : d->workgroup().UsersOfGroup(group);
}

// The personal identifier is always a fresh random one kept in the workgroup file; an identifier
// given by the caller is not used, so that no account's identity can be rebuilt from its name.
void Workspace::CreateUser(const QString& name, const QString& password, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание учетной записи '%1'").arg(name));
    d->change([&] {
        d->workgroup().CreateUser(name, password);
        if (!d->onServer()) return;
        if (!pg::LoginOfRoleAccount(name).isEmpty()) {
            d->roles().createRoleAccount(name); // no password on the server: its login takes it
        } else {
            d->roles().createLogin(name, password);
            d->roles().grantRoleAccountOf(name);
        }
    });
}

void Workspace::CreateGroup(const QString& name, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание группы '%1'").arg(name));
    d->change([&] {
        d->workgroup().CreateGroup(name);
        if (d->onServer()) d->roles().createGroup(name);
    });
}

void Workspace::AddUserToGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    d->change([&] {
        d->workgroup().AddMember(user, group);
        if (!d->onServer()) return;
        d->roles().addMember(user, group);
        if (sameName(group, kAdmins)) d->roles().setAdministrator(user, true);
    });
}

void Workspace::RemoveUserFromGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    auto& wg = d->workgroup();
    d->change([&] {
        if (sameName(group, kAdmins) && wg.IsMember(user, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission,
                             QStringLiteral("Нельзя исключить последнего администратора из группы Admins."));
        wg.RemoveMember(user, group);
        if (!d->onServer()) return;
        d->roles().removeMember(user, group);
        if (sameName(group, kAdmins)) d->roles().setAdministrator(user, false);
    });
}

void Workspace::DeleteUser(const QString& name) {
    d->requireAdmin(QStringLiteral("удаление учетной записи '%1'").arg(name));
    if (sameName(name, d->user))
        throw osl::Error(errNoPermission,
                         QStringLiteral("Нельзя удалить учетную запись, под которой выполнен вход."));
    auto& wg = d->workgroup();
    d->change([&] {
        if (wg.UserExists(name) && wg.IsMember(name, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission, QStringLiteral("Нельзя удалить последнего администратора."));
        wg.DeleteUser(name);
        if (d->onServer()) d->roles().drop(name);
    });
    if (!d->onServer()) return;
    pg::ForgetLogin(d->server, pg::RoleName(d->server, name));
    forgetLogin(d->server, pg::RoleName(d->server, name));
}

int detail::TablePermission(const QString& mdwPath, const QString& group, const QString& table) {
    return detail::Workgroup(mdwPath).Permission(group, table);
}

void detail::ApplyPermissionText(const QString& mdwPath, const QString& text) {
    detail::Workgroup wg(mdwPath);
    // On a server installation the groups' roles get the same table privileges, granted by the
    // account of the connection string (the owner of the tables).
    const QString server = detail::ServerOfWorkgroup(mdwPath);
    std::unique_ptr<pg::Link> link;
    wg.Begin();
    try {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList words =
                lines[i].section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty()) continue;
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
        if (!server.isEmpty()) {
            link = pg::Connect(server);
            link->command("BEGIN");
            pg::Roles roles(*link, server);
            QStringList groups;
            for (const QString& group : wg.Groups())
                if (!sameName(group, kAdmins)) groups << group;
            for (const QString& group : groups) roles.grantTables(group, wg.PermissionsOfGroup(group));
            roles.restrict(groups);
        }
        wg.Commit();
        if (link) link->command("COMMIT");
    } catch (...) {
        wg.Rollback();
        throw;
    }
}

void Workspace::NewPassword(const QString& user, const QString& oldPassword, const QString& newPassword) {
    d->requireOpen();
    const bool self = sameName(user, d->user);
    const bool admin = d->isMember(d->user, kAdmins);
    if (!self && !admin)
        throw osl::Error(errNoPermission, QStringLiteral("Нет разрешения на изменение пароля '%1'.").arg(user));
    // on a server installation the server's login is the account: its password is the server's only,
    // and the workgroup file, whose hashes count nowhere there, is not written
    detail::Workgroup* wg = d->onServer() ? nullptr : &d->workgroup();
    const bool inFile = wg && wg->UserExists(user);
    if (!inFile && !d->onServer()) throw osl::Error(errItemNotFound, detail::TextItemNotFound());
    const bool adminReset = admin && !self && oldPassword.isEmpty();
    // a role account has no password on the server (its password is derived, not kept)
    const bool serverRole = d->onServer() && pg::LoginOfRoleAccount(user).isEmpty();
    if (!serverRole && !inFile) throw osl::Error(errItemNotFound, detail::TextItemNotFound());
    if (!adminReset) {
        if (serverRole) // the server's password is the one that counts
            pg::Link check(d->server, pg::Login{pg::RoleName(d->server, user), oldPassword, {}});
        else if (!wg->CheckPassword(user, oldPassword))
            throw osl::Error(errInvalidAccount, detail::TextInvalidAccount());
    }
    d->change([&] {
        if (inFile) wg->SetPassword(user, newPassword);
        if (serverRole) d->roles().setPassword(user, newPassword);
    });
    if (!serverRole) return;
    // connections kept for the old password are not handed out again
    const QString role = pg::RoleName(d->server, user);
    pg::ForgetLogin(d->server, role);
    if (knownLogin(d->server, role)) rememberLogin(d->server, role, newPassword);
    if (self) d->login.password = newPassword;
}

void Workspace::Close() {
    if (!d) return;
    // Closing a workspace rolls back what it left open and closes its databases, as DAO does.
    for (auto& db : d->openDatabases()) {
        while (d->depth > 0 && detail::TransactionDepth(*db) > 0) {
            try {
                detail::RollbackTransaction(*db);
            } catch (...) {
                break;
            }
        }
        db->Close();
    }
    d->dbs.clear();
    d->depth = 0;
    d->wg.reset();
    d->open = false;
    if (d->link) pg::Release(std::move(d->link));
    d->login.password.fill(QChar(0));
    d->login.password.clear();
}

void detail::BeginAccountChange(Workspace& ws) { detail::Access::impl(ws).begin(); }
void detail::CommitAccountChange(Workspace& ws) { detail::Access::impl(ws).commit(); }
void detail::RollbackAccountChange(Workspace& ws) noexcept { detail::Access::impl(ws).rollback(); }

} // namespace dao
