// Workspace: one account of the workgroup, the databases opened under it and the transactions that span
// them; the workgroup's users and groups as that account sees and changes them.
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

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

} // namespace

struct Workspace::Impl {
    QString name;
    QString user;
    std::unique_ptr<detail::Workgroup> wg;
    std::vector<std::weak_ptr<Database>> dbs;
    int depth = 0;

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
        if (!workgroup().IsMember(user, kAdmins))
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
    auto wg = std::make_unique<detail::Workgroup>(SystemDB());
    QString account = wg->Authenticate(user, password);
    std::shared_ptr<Workspace> ws(new Workspace());
    ws->d->name = name;
    ws->d->user = account;
    ws->d->wg = std::move(wg);
    return ws;
}

QString Workspace::Name() const { return d->name; }
QString Workspace::UserName() const { return d->user; }

std::shared_ptr<Database> Workspace::OpenDatabase(const QString& path, bool exclusive, bool readOnly,
                                                  const QString& connect) {
    auto& wg = d->workgroup();
    // The account's table permissions hold on its connection; administrators have every right.
    std::optional<QHash<QString, int>> rights;
    if (!wg.IsMember(d->user, kAdmins)) rights = wg.PermissionsOfUser(d->user);
    auto db = detail::OpenDatabaseFile(path, exclusive, readOnly, connectPassword(connect));
    if (rights) detail::SetTableRights(*db, *rights);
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
    d->workgroup();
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

QStringList Workspace::UserNames() { return d->workgroup().Users(); }
QStringList Workspace::GroupNames() { return d->workgroup().Groups(); }
QStringList Workspace::GroupsOfUser(const QString& user) { return d->workgroup().GroupsOfUser(user); }
QStringList Workspace::UsersOfGroup(const QString& group) { return d->workgroup().UsersOfGroup(group); }

// The personal identifier is always a fresh random one kept in the workgroup file; an identifier
// given by the caller is not used, so that no account's identity can be rebuilt from its name.
void Workspace::CreateUser(const QString& name, const QString& password, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание учетной записи '%1'").arg(name));
    d->workgroup().CreateUser(name, password);
}

void Workspace::CreateGroup(const QString& name, const QString& /*pid*/) {
    d->requireAdmin(QStringLiteral("создание группы '%1'").arg(name));
    d->workgroup().CreateGroup(name);
}

void Workspace::AddUserToGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    d->workgroup().AddMember(user, group);
}

void Workspace::RemoveUserFromGroup(const QString& user, const QString& group) {
    d->requireAdmin(QStringLiteral("изменение учетной записи '%1'").arg(user));
    auto& wg = d->workgroup();
    wg.Begin();
    try {
        if (sameName(group, kAdmins) && wg.IsMember(user, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission,
                             QStringLiteral("Нельзя исключить последнего администратора из группы Admins."));
        wg.RemoveMember(user, group);
        wg.Commit();
    } catch (...) {
        wg.Rollback();
        throw;
    }
}

void Workspace::DeleteUser(const QString& name) {
    d->requireAdmin(QStringLiteral("удаление учетной записи '%1'").arg(name));
    if (sameName(name, d->user))
        throw osl::Error(errNoPermission,
                         QStringLiteral("Нельзя удалить учетную запись, под которой выполнен вход."));
    auto& wg = d->workgroup();
    wg.Begin();
    try {
        if (wg.UserExists(name) && wg.IsMember(name, kAdmins) && wg.MemberCount(kAdmins) <= 1)
            throw osl::Error(errNoPermission, QStringLiteral("Нельзя удалить последнего администратора."));
        wg.DeleteUser(name);
        wg.Commit();
    } catch (...) {
        wg.Rollback();
        throw;
    }
}

int detail::TablePermission(const QString& mdwPath, const QString& group, const QString& table) {
    return detail::Workgroup(mdwPath).Permission(group, table);
}

void detail::ApplyPermissionText(const QString& mdwPath, const QString& text) {
    detail::Workgroup wg(mdwPath);
    wg.Begin();
    try {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList words =
                lines[i].section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty()) continue;
            const QString& access = words.value(1);
            if (words.size() < 3 || (access != QLatin1String("read") && access != QLatin1String("write")))
                throw osl::Error(3001, QStringLiteral("Разрешения, строка %1: ожидается \"группа read|write таблицы\".")
                                           .arg(i + 1));
            for (const QString& table : words.mid(2))
                wg.SetPermission(words[0], table, access == QLatin1String("read") ? accRead : accReadWrite);
        }
        wg.Commit();
    } catch (...) {
        wg.Rollback();
        throw;
    }
}

void Workspace::NewPassword(const QString& user, const QString& oldPassword, const QString& newPassword) {
    auto& wg = d->workgroup();
    const bool self = sameName(user, d->user);
    const bool admin = wg.IsMember(d->user, kAdmins);
    if (!self && !admin)
        throw osl::Error(errNoPermission, QStringLiteral("Нет разрешения на изменение пароля '%1'.").arg(user));
    if (!wg.UserExists(user)) throw osl::Error(errItemNotFound, detail::TextItemNotFound());
    const bool adminReset = admin && !self && oldPassword.isEmpty();
    if (!adminReset && !wg.CheckPassword(user, oldPassword))
        throw osl::Error(errInvalidAccount, detail::TextInvalidAccount());
    wg.SetPassword(user, newPassword);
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
}

} // namespace dao
