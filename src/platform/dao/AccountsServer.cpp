// The accounts of a server installation: the server's roles are the accounts and groups. Who logs in
// and which groups one has is read there, never from the workgroup file, which every user can write;
// the file (when it opens) gives only the letter case of a name and is kept written beside the roles.
#include "platform/dao/Accounts.h"
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"

#include <QMutex>
#include <optional>

namespace dao::detail {

namespace {

constexpr int errLocked = 3260;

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

class ServerAccounts final : public Accounts {
public:
    ServerAccounts(const QString& mdwPath, const QString& server) : path(mdwPath), server(server) {}

    QString logIn(const QString& user, const QString& password) override {
        // the server alone checks the account: the workgroup file, which every user may write, neither
        // refuses nor lets in anyone; it gives the names' letter case when it opens
        try {
            wg = std::make_unique<Workgroup>(path);
            unopened.reset();
        } catch (const osl::Error& e) {
            unopened = e; // said by a change of the accounts, which writes the file
        }
        const QString of = pg::LoginOfRoleAccount(user);
        if (of.isEmpty()) {
            login = pg::Login{pg::RoleName(server, user), password, {}};
        } else {
            // a role account: the connection of its login, checked by the server before, takes it if
            // the server grants it to that login
            const std::optional<QString> known = knownLogin(server, pg::RoleName(server, of));
            if (!known || password != DeriveRolePassword(Settings::Value(QStringLiteral("RoleKey")), of))
                throw osl::Error(errInvalidAccount, TextInvalidAccount());
            login = pg::Login{pg::RoleName(server, of), *known, pg::RoleName(server, user)};
        }
        // the server checks the password on a new connection (an idle one was checked earlier, perhaps
        // against a password changed since); it stays for the databases opened next
        pg::Release(std::make_unique<pg::Link>(server, login));
        const QString account = spelled(user);
        if (of.isEmpty()) rememberLogin(server, login.role, password);
        return account;
    }

    std::shared_ptr<Database> openDatabase(const QString& /*user*/, const QString& dbPath, bool exclusive,
                                           bool readOnly, const QString& password) override {
        // connected as the account itself: the server grants what the roles of its groups hold
        return OpenDatabaseFile(dbPath, exclusive, readOnly, password, &login);
    }

    void close() override {
        Accounts::close();
        unlock();
        if (link) pg::Release(std::move(link));
        login.password.fill(QChar(0));
        login.password.clear();
    }

    // Accounts: the logins and the role accounts (named "_" + login); groups: the other roles.
    QStringList users() override {
        return serverNames("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1) "
                           "AND (rolcanlogin OR substr(rolname, length($1) + 1, 1) = '_') ORDER BY oid",
                           {}, [&] { return wg->Users(); });
    }
    QStringList groups() override {
        return serverNames("SELECT rolname FROM pg_roles WHERE starts_with(rolname, $1) "
                           "AND NOT rolcanlogin AND substr(rolname, length($1) + 1, 1) <> '_' ORDER BY oid",
                           {}, [&] { return wg->Groups(); });
    }
    QStringList groupsOf(const QString& user) override {
        return serverNames("SELECT g.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                           "JOIN pg_roles u ON u.oid = m.member WHERE u.rolname = $2 AND starts_with(g.rolname, $1) "
                           "AND substr(g.rolname, length($1) + 1, 1) <> '_' ORDER BY g.oid",
                           user, [&] { return wg->GroupsOfUser(user); });
    }
    QStringList membersOf(const QString& group) override {
        return serverNames("SELECT u.rolname FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                           "JOIN pg_roles u ON u.oid = m.member WHERE g.rolname = $2 AND starts_with(u.rolname, $1) "
                           "ORDER BY u.oid",
                           group, [&] { return wg->UsersOfGroup(group); });
    }
    bool isMember(const QString& user, const QString& group) override {
        for (const QString& g : groupsOf(user))
            if (sameName(g, group)) return true;
        return false;
    }

    // The workgroup file (when it opened) and the server's roles, committed together. One change of
    // accounts at a time on the installation: the server's lock is taken before the file's, and held
    // until both are committed, so that no other administrator's command finds them between the two.
    // What a stop between the two commits leaves never lets in a login that should not: a change
    // that deletes an account commits on the server first, any other in the file first (when the
    // file cannot, the server's part is undone too). The next account command brings the file to the
    // server's accounts.
    void begin() override {
        if (changes == 0) {
            try {
                roles();
                link->run("SELECT pg_advisory_lock(hashtext('osl.accounts'))", {});
                locked = true;
                link->command("BEGIN");
            } catch (const osl::Error& e) {
                const bool waited = !locked; // for another administrator's change
                unlock();
                if (e.number() != errLocked || !waited) throw;
                throw osl::Error(errLocked, QStringLiteral("Учетные записи сейчас изменяет другой администратор%1; "
                                                           "повторите попытку позже.")
                                                .arg(changer()));
            } catch (...) {
                unlock();
                throw;
            }
            deletes = false;
        }
        if (wg) {
            try {
                wg->Begin();
            } catch (...) {
                if (changes == 0) {
                    endServer("ROLLBACK");
                    unlock();
                }
                throw;
            }
        }
        ++changes;
    }
    void commit() override {
        if (changes == 1) {
            if (deletes) {
                link->command("COMMIT");
                BetweenAccountCommits();
                if (wg) wg->Commit();
            } else {
                if (wg) wg->Commit();
                BetweenAccountCommits();
                link->command("COMMIT");
            }
            unlock();
        } else if (wg) {
            wg->Commit();
        }
        --changes;
    }
    void rollback() noexcept override {
        if (changes == 1) endServer("ROLLBACK");
        Accounts::rollback();
        if (changes == 0) unlock();
    }

    void createUser(const QString& name, const AccountPassword& password) override {
        // a name the file keeps and the server not (left by a change stopped between its commits)
        // is no account: it is made anew
        if (workgroup().UserExists(name) && !roles().exists(name)) workgroup().DeleteUser(name);
        Accounts::createUser(name, password);
        if (!pg::LoginOfRoleAccount(name).isEmpty()) {
            roles().createRoleAccount(name); // no password on the server: its login takes it
        } else {
            roles().createLogin(name, password.text());
            roles().grantRoleAccountOf(name);
        }
    }
    void createGroup(const QString& name) override {
        Accounts::createGroup(name);
        roles().createGroup(name);
    }
    // The server's memberships are the groups whose rights the account holds: a role group after its
    // first is kept in the workgroup file only, as the windows take the mask of the first.
    void addMember(const QString& user, const QString& group) override {
        Accounts::addMember(user, group);
        if (HeldGroups(workgroup().GroupsOfUser(user)).contains(group, Qt::CaseInsensitive)) roles().addMember(user, group);
        if (sameName(group, kAdmins)) roles().setAdministrator(user, true);
    }
    void removeMember(const QString& user, const QString& group) override {
        const QStringList before = HeldGroups(workgroup().GroupsOfUser(user));
        Accounts::removeMember(user, group);
        if (before.contains(group, Qt::CaseInsensitive)) roles().removeMember(user, group);
        for (const QString& g : HeldGroups(workgroup().GroupsOfUser(user)))
            if (!before.contains(g, Qt::CaseInsensitive)) roles().addMember(user, g);
        if (sameName(group, kAdmins)) roles().setAdministrator(user, false);
    }
    void deleteUser(const QString& name) override {
        deletes = true;
        // a login the file lost (a change stopped between its commits) is the server's still
        if (workgroup().UserExists(name) || !roles().exists(name)) Accounts::deleteUser(name);
        roles().drop(name);
    }
    void userDeleted(const QString& name) override {
        pg::ForgetLogin(server, pg::RoleName(server, name));
        forgetLogin(server, pg::RoleName(server, name));
    }

    // The server's login is the account: its password is the server's only, and the workgroup file,
    // whose hashes count nowhere there, is not written. A role account has no password on the server
    // (its password is derived, not kept).
    void setPassword(const QString& user, const QString& oldPassword, const QString& newPassword, bool checkOld,
                     bool self) override {
        if (!pg::LoginOfRoleAccount(user).isEmpty()) throw osl::Error(errItemNotFound, TextItemNotFound());
        if (checkOld) // the server's password is the one that counts
            pg::Link check(server, pg::Login{pg::RoleName(server, user), oldPassword, {}});
        change([&] { roles().setPassword(user, newPassword); });
        // connections kept for the old password are not handed out again
        const QString role = pg::RoleName(server, user);
        pg::ForgetLogin(server, role);
        if (knownLogin(server, role)) rememberLogin(server, role, newPassword);
        if (self) login.password = newPassword;
    }

    void ownerChange(Workgroup& file, const std::function<void()>& fileSide,
                     const std::function<void(pg::Roles&)>& roleSide) override {
        // the roles are made by the account of the connection string (the owner of the tables)
        std::unique_ptr<pg::Link> owner;
        file.Begin();
        try {
            fileSide();
            owner = pg::Connect(server);
            owner->command("BEGIN");
            pg::Roles r(*owner, server);
            roleSide(r);
            file.Commit();
            owner->command("COMMIT");
        } catch (...) {
            file.Rollback(); // a server transaction left open ends with its connection
            throw;
        }
    }

private:
    pg::Link& serverLink() {
        if (!link) link = pg::Connect(server, login);
        return *link;
    }
    pg::Roles roles() { return pg::Roles(serverLink(), server); }
    void endServer(const char* sql) noexcept {
        if (link && link->inTransaction()) {
            try {
                link->command(sql);
            } catch (...) {
                link.reset(); // a connection that cannot roll back is not used again
            }
        }
    }
    // Who holds the installation's lock of account changes: " (\"login\")", or nothing when unknown.
    QString changer() noexcept {
        try {
            const QString prefix = pg::RoleName(server, QString());
            pg::Result r = link->run("SELECT a.usename FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                     "WHERE l.locktype = 'advisory' AND l.granted AND l.database = "
                                     "(SELECT oid FROM pg_database WHERE datname = current_database())",
                                     {});
            if (r.rows() > 0 && r.text(0, 0).startsWith(prefix))
                return QStringLiteral(" (\"%1\")").arg(spelled(r.text(0, 0).mid(prefix.size())));
        } catch (...) {
        }
        return {};
    }
    // The lock is the session's: a connection kept for later use must not hold it.
    void unlock() noexcept {
        if (!locked) return;
        locked = false;
        if (!link) return;
        try {
            link->run("SELECT pg_advisory_unlock(hashtext('osl.accounts'))", {});
        } catch (...) {
            link.reset();
        }
    }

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

    QString path;
    QString server;
    // the account's login; the connection for changes of accounts is made when first needed
    pg::Login login;
    std::unique_ptr<pg::Link> link;
    bool locked = false;  // the installation's lock of account changes is held
    bool deletes = false; // the change deletes an account: the server commits first
};

} // namespace

std::unique_ptr<Accounts> RoleAccounts(const QString& mdwPath, const QString& server) {
    return std::make_unique<ServerAccounts>(mdwPath, server);
}

} // namespace dao::detail
