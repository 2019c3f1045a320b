// The workgroup's accounts and groups as roles of the server.
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <libpq-fe.h>

namespace dao::pg {

namespace {
// The server's longest identifier, in bytes.
constexpr int kMaxIdentifier = 63;

QString databaseOf(const QString& conninfo)
{
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    PQfreemem(err);
    QString db;
    for (PQconninfoOption* o = opts; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "dbname") == 0 && o->val)
            db = QString::fromUtf8(o->val);
    PQconninfoFree(opts);
    return db;
}
} // namespace

QString RoleName(const QString& conninfo, const QString& name)
{
    const QString db = databaseOf(conninfo);
    if (db.isEmpty())
        detail::ThrowError(3151, QStringLiteral("В строке подключения к серверу не указана база данных (dbname)."));
    const QString role = db + u'.' + name.toCaseFolded();
    if (role.toUtf8().size() > kMaxIdentifier)
        detail::ThrowError(errInvalidAccount,
                           QStringLiteral("Имя учетной записи '%1' вместе с именем базы данных '%2' длиннее %3 байт, "
                                          "допустимых на сервере.")
                               .arg(name, db)
                               .arg(kMaxIdentifier));
    return role;
}

QByteArray Roles::role(const QString& name) { return l_.ident(RoleName(info_, name)); }

namespace {
void requirePassword(const QString& password)
{
    // the server keeps no empty password: such an account could never log in
    if (password.isEmpty())
        detail::ThrowError(errInvalidAccount,
                           QStringLiteral("Сервер базы данных не принимает пустой пароль учетной записи."));
}
} // namespace

void Roles::createLogin(const QString& account, const QString& password)
{
    requirePassword(password);
    const QString name = RoleName(info_, account);
    l_.command("CREATE ROLE " + l_.ident(name) + " LOGIN INHERIT PASSWORD " + l_.verifier(name, password));
}

void Roles::createLoginWithoutPassword(const QString& account)
{
    l_.command("CREATE ROLE " + role(account) + " LOGIN INHERIT");
}

void Roles::createGroup(const QString& group) { l_.command("CREATE ROLE " + role(group) + " NOLOGIN"); }

void Roles::drop(const QString& name) { l_.command("DROP ROLE IF EXISTS " + role(name)); }

void Roles::setPassword(const QString& account, const QString& password)
{
    requirePassword(password);
    const QString name = RoleName(info_, account);
    l_.command("ALTER ROLE " + l_.ident(name) + " PASSWORD " + l_.verifier(name, password));
}

void Roles::addMember(const QString& account, const QString& group)
{
    l_.command("GRANT " + role(group) + " TO " + role(account));
}

void Roles::removeMember(const QString& account, const QString& group)
{
    l_.command("REVOKE " + role(group) + " FROM " + role(account));
}

void Roles::setAdministrator(const QString& account, bool admin)
{
    l_.command("ALTER ROLE " + role(account) + (admin ? " CREATEROLE" : " NOCREATEROLE"));
}

namespace {
QByteArray schemaOf(Link& l)
{
    return l.ident(l.run("SELECT current_schema()", {}).text(0, 0));
}
} // namespace

void Roles::grantEverything(const QString& group)
{
    const QByteArray g = role(group), schema = schemaOf(l_);
    // the rights of the tables' owner (this connection's account), the structure included
    l_.command("GRANT " + l_.ident(l_.run("SELECT current_user", {}).text(0, 0)) + " TO " + g);
    l_.command("GRANT ALL ON ALL TABLES IN SCHEMA " + schema + " TO " + g);
    l_.command("GRANT ALL ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + g);
    l_.command("GRANT USAGE, CREATE ON SCHEMA " + schema + " TO " + g);
}

bool Roles::grantNarrow(const QByteArray& g, const QByteArray& schema, const QString& table,
                        const QHash<QString, int>& rights)
{
    const QByteArray target = schema + '.' + l_.ident(table) + " TO " + g;
    bool writes = false;
    if (rights.value(InsertRightKey(table)) >= accReadWrite) {
        l_.command("GRANT INSERT ON " + target);
        writes = true;
    }
    const QString prefix = ColumnRightKey(table, QString());
    bool anyColumn = false;
    for (auto it = rights.cbegin(); it != rights.cend() && !anyColumn; ++it)
        anyColumn = it.key().startsWith(prefix) && it.value() >= accReadWrite;
    if (!anyColumn)
        return writes;
    Result columns = l_.run("SELECT a.attname FROM pg_attribute a WHERE a.attrelid = $1::regclass "
                            "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                            {QString::fromUtf8(schema + '.' + l_.ident(table))});
    QByteArrayList changeable;
    for (int i = 0; i < columns.rows(); ++i)
        if (rights.value(ColumnRightKey(table, columns.text(i, 0))) >= accReadWrite)
            changeable << l_.ident(columns.text(i, 0));
    if (!changeable.isEmpty()) {
        l_.command("GRANT UPDATE (" + changeable.join(", ") + ") ON " + target);
        writes = true;
    }
    return writes;
}

void Roles::grantTables(const QString& group, const QHash<QString, int>& rights)
{
    const QByteArray g = role(group), schema = schemaOf(l_);
    l_.command("REVOKE ALL ON ALL TABLES IN SCHEMA " + schema + " FROM " + g);
    l_.command("REVOKE ALL ON ALL SEQUENCES IN SCHEMA " + schema + " FROM " + g);
    Result tables = l_.run("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') "
                           "AND c.relnamespace = current_schema()::regnamespace",
                           {});
    const int all = rights.value(QStringLiteral("*"));
    bool writes = false;
    for (int i = 0; i < tables.rows(); ++i) {
        const QString name = tables.text(i, 0);
        const int access = std::max(all, rights.value(name.toCaseFolded()));
        if (access < accReadWrite)
            writes = grantNarrow(g, schema, name, rights) || writes;
        if (access <= accNone)
            continue;
        writes = writes || access >= accReadWrite;
        l_.command(QByteArray(access >= accReadWrite ? "GRANT SELECT, INSERT, UPDATE, DELETE ON " : "GRANT SELECT ON ")
                   + schema + '.' + l_.ident(name) + " TO " + g);
    }
    // the autonumber defaults step their counters
    if (writes)
        l_.command("GRANT USAGE, UPDATE ON ALL SEQUENCES IN SCHEMA " + schema + " TO " + g);
}

} // namespace dao::pg
