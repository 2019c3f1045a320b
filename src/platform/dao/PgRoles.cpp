// The workgroup's accounts and groups as roles of the server.
#include "platform/dao/Pg.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/dao_private.h"

#include <QMap>
#include <functional>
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

QString LoginOfRoleAccount(const QString& name)
{
    if (!name.startsWith(u'_') || name.size() < 2 || name.compare(QLatin1String("_Guest"), Qt::CaseInsensitive) == 0)
        return {};
    return name.mid(1);
}

bool Roles::exists(const QString& name)
{
    return l_.run("SELECT 1 FROM pg_roles WHERE rolname = $1", {RoleName(info_, name)}).rows() > 0;
}

void Roles::createRoleAccount(const QString& account)
{
    l_.command("CREATE ROLE " + role(account) + " NOLOGIN INHERIT");
    const QString login = LoginOfRoleAccount(account);
    if (!login.isEmpty() && exists(login))
        l_.command("GRANT " + role(account) + " TO " + role(login));
}

void Roles::makeRoleAccount(const QString& account)
{
    l_.command("ALTER ROLE " + role(account) + " NOLOGIN INHERIT PASSWORD NULL");
    const QString login = LoginOfRoleAccount(account);
    if (!login.isEmpty() && exists(login))
        l_.command("GRANT " + role(account) + " TO " + role(login));
}

void Roles::grantRoleAccountOf(const QString& login)
{
    const QString account = QLatin1Char('_') + login;
    if (!LoginOfRoleAccount(account).isEmpty() && exists(account))
        l_.command("GRANT " + role(account) + " TO " + role(login));
}

namespace {
void requirePassword(const QString& password)
{
    // the server keeps no empty password: such an account could never log in
    if (password.isEmpty())
        detail::ThrowError(errInvalidAccount,
                           QStringLiteral("Сервер базы данных не принимает пустой пароль учетной записи."));
}
} // namespace

int ConnectionLimit(const QString& account)
{
    bool ok = false;
    int n = Settings::Value(QStringLiteral("ConnectionLimit")).trimmed().toInt(&ok);
    if (!ok || n < 1)
        n = kDefaultConnectionLimit;
    // every workstation's login window connects as the guest for a moment
    if (account.compare(QLatin1String("_Guest"), Qt::CaseInsensitive) == 0)
        n *= 5;
    return n;
}

namespace {
QByteArray limitOf(const QString& account) { return " CONNECTION LIMIT " + QByteArray::number(ConnectionLimit(account)); }
} // namespace

void Roles::createLogin(const QString& account, const QString& password)
{
    requirePassword(password);
    const QString name = RoleName(info_, account);
    l_.command("CREATE ROLE " + l_.ident(name) + " LOGIN INHERIT" + limitOf(account) + " PASSWORD "
               + l_.verifier(name, password));
    boundSessions(account, true);
}

void Roles::createLoginWithoutPassword(const QString& account)
{
    l_.command("CREATE ROLE " + role(account) + " LOGIN INHERIT" + limitOf(account));
    boundSessions(account, true);
}

void Roles::limitConnections(const QString& account)
{
    l_.command("ALTER ROLE " + role(account) + limitOf(account));
    boundSessions(account, false);
}

int SessionBound(const char* key, int fallback)
{
    bool ok = false;
    const int n = Settings::Value(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

void Roles::boundSessions(const QString& account, bool made)
{
    const QString name = RoleName(info_, account);
    const QByteArray r = l_.ident(name);
    // What the login's sessions start with now: its defaults everywhere and in this database, which a
    // login may set for itself (ALTER ROLE … SET, … IN DATABASE … SET, the latter before the former).
    QHash<QString, QString> everywhere, here;
    const Result set = l_.run("SELECT s.setdatabase <> 0, c FROM pg_catalog.pg_db_role_setting s, unnest(s.setconfig) c "
                              "WHERE s.setrole = (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = $1) AND s.setdatabase "
                              "IN (0, (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()))",
                              {name});
    for (int i = 0; i < set.rows(); ++i) {
        const QString c = set.text(i, 1);
        (set.text(i, 0) == u"t" ? here : everywhere).insert(c.section(u'=', 0, 0), c.section(u'=', 1));
    }
    const std::pair<const char*, int> bounds[] = {
        {"idle_in_transaction_session_timeout", SessionBound("IdleTransactionTimeout", kDefaultIdleTransactionSeconds)},
        {"statement_timeout", SessionBound("StatementTimeout", kDefaultStatementSeconds)}};
    for (const auto& [key, seconds] : bounds) {
        const QString k = QString::fromLatin1(key), value = QString::number(seconds * 1000);
        l_.command("ALTER ROLE " + r + " SET " + key + " = " + value.toUtf8());
        if (here.contains(k)) {
            l_.command("ALTER ROLE " + r + " IN DATABASE " + l_.ident(l_.run("SELECT current_database()", {}).text(0, 0))
                       + " RESET " + key);
            restored_ << QStringLiteral("%1: %2 = %3 in this database, set on the login; removed, %2 = %4 ms again")
                             .arg(account, k, here.value(k), value);
        }
        // a bound missing from an existing login: removed (ALTER ROLE … RESET), or a login of before the bounds
        if (!made && !everywhere.contains(k))
            restored_ << QStringLiteral("%1: %2 not set on the login; set to %3 ms").arg(account, k, value);
        else if (!made && everywhere.value(k) != value)
            restored_ << QStringLiteral("%1: %2 = %3, set on the login; put back to %4 ms").arg(account, k, everywhere.value(k), value);
    }
}

bool Roles::refuseLargeObjects()
{
    static const char* const kCreating = "pg_catalog.lo_creat(integer), pg_catalog.lo_create(oid), "
                                         "pg_catalog.lo_import(text), pg_catalog.lo_import(text, oid), "
                                         "pg_catalog.lo_from_bytea(oid, bytea)";
    // refused already when no function is open to every role (PUBLIC: no grant list at all, or a grant
    // to role 0 in it)
    const QByteArray functions = QByteArray("ARRAY['") + QByteArray(kCreating).replace(", pg_catalog.", "'::regprocedure, 'pg_catalog.")
                                 + "'::regprocedure]";
    const Result open = l_.run("SELECT count(*) FROM pg_catalog.pg_proc p WHERE p.oid = ANY (" + functions
                                   + ") AND (p.proacl IS NULL OR EXISTS (SELECT 1 FROM pg_catalog.aclexplode(p.proacl) a "
                                     "WHERE a.grantee = 0 AND a.privilege_type = 'EXECUTE'))",
                               {});
    if (open.text(0, 0) == u"0")
        return true;
    // only the functions' owner (a superuser) may take the right from everybody
    const Result mayNot = l_.run("SELECT count(*) FROM pg_catalog.pg_proc p WHERE p.oid = ANY (" + functions
                                     + ") AND NOT pg_catalog.pg_has_role(p.proowner, 'USAGE')",
                                 {});
    if (mayNot.text(0, 0) != u"0")
        return false;
    l_.command(QByteArray("REVOKE EXECUTE ON FUNCTION ") + kCreating + " FROM PUBLIC");
    return true;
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
    // "Table.*": every column, granted column by column, so that the login still cannot lock the table
    const bool every = rights.value(ColumnRightKey(table, QStringLiteral("*"))) >= accReadWrite;
    QByteArrayList changeable;
    for (int i = 0; i < columns.rows(); ++i)
        if (every || rights.value(ColumnRightKey(table, columns.text(i, 0))) >= accReadWrite)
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

namespace {
// Journals: rows are only added; administrators (the owner's rights) may change them.
const char* const kJournals[] = {"logspc", "logd28", "logsign", "logitem"};

QByteArray quotedLiteral(const QString& s) { return '\'' + QString(s).replace(u'\'', QStringLiteral("''")).toUtf8() + '\''; }
} // namespace

namespace {
// Each rule whose tables the database has, as a test of its table's trigger that refuses the write.
void addChecks(const std::vector<detail::WriteRule>& rules, const std::function<bool(const char*)>& hasTable,
               QMap<QString, QStringList>& checks)
{
    for (const detail::WriteRule& r : rules) {
        bool all = true;
        for (const QString& t : r.needs)
            all = all && hasTable(t.toLower().toUtf8().constData());
        if (all && r.dated) // a date, said as such: the office's now and zone with it
            checks[r.table.toLower()] << QStringLiteral("IF TG_OP = '%1' THEN IF %2 THEN RAISE EXCEPTION USING ERRCODE = '%3', "
                                                       "TABLE = TG_TABLE_NAME, MESSAGE = to_char(osl_clock() AT TIME ZONE "
                                                       "osl_zone(), 'DD.MM.YYYY HH24:MI:SS'), DETAIL = osl_zone(); END IF; END IF; ")
                                             .arg(r.operation, r.refused, QLatin1String(kDateRefusedState));
        else if (all)
            checks[r.table.toLower()] << QStringLiteral("IF TG_OP = '%1' THEN IF %2 THEN RAISE EXCEPTION USING ERRCODE = '42501', "
                                                       "TABLE = TG_TABLE_NAME, MESSAGE = 'permission denied for table ' "
                                                       "|| TG_TABLE_NAME; END IF; END IF; ")
                                             .arg(r.operation, r.refused);
    }
}

// The rules over a row's life (LifeRules), added to the tests of the tables' triggers.
void lifeChecks(Link& l_, const QByteArray& schema, const std::function<bool(const char*)>& hasTable,
                QMap<QString, QStringList>& checks)
{
    // The database's now as a Jet date: the office's clock in the office's zone, whatever zone a
    // session sets; the transaction's start, as the program's Now() reads it.
    KeepClock(l_);
    // Whether a key is the one the table's counter has just handed to this session (a key written
    // past the counter has moved it there); any other may have been held by a row before.
    l_.command("CREATE OR REPLACE FUNCTION osl_fresh_key(regclass, bigint) RETURNS boolean LANGUAGE plpgsql VOLATILE "
               "SET search_path = pg_catalog, pg_temp AS $f$ DECLARE s text := pg_get_serial_sequence($1::text, 'id'); "
               "BEGIN IF s IS NULL THEN RETURN true; END IF; RETURN $2 = currval(s::regclass); "
               "EXCEPTION WHEN object_not_in_prerequisite_state THEN RETURN false; END $f$");
    const auto table = [&](const QString& t) { return QString::fromUtf8(schema + '.' + l_.ident(t.toLower())); };
    const auto freshKey = [&](const QString& t) {
        return QStringLiteral("osl_fresh_key(%1::regclass, NEW.\"id\")").arg(QString::fromUtf8(quotedLiteral(table(t))));
    };
    addChecks(detail::LifeRules(table, freshKey), hasTable, checks);
}
} // namespace

void Roles::restrict(const QStringList& groups)
{
    const QByteArray schema = schemaOf(l_);
    auto hasTable = [&](const char* t) {
        return l_.run("SELECT to_regclass($1) IS NOT NULL", {QString::fromLatin1(t)}).text(0, 0) == u"t";
    };
    // Whether the writer has the owner's rights (administrators, the owner itself).
    // (the catalog named: a temporary table of the session would stand before it)
    l_.command("CREATE OR REPLACE FUNCTION osl_owner_rights(regclass) RETURNS boolean LANGUAGE sql STABLE AS $f$ "
               "SELECT pg_catalog.pg_has_role(current_user, (SELECT relowner FROM pg_catalog.pg_class WHERE oid = $1), "
               "'USAGE') $f$");
    // The login of the connection, whatever role it took: "<database>.<login>".
    l_.command("CREATE OR REPLACE FUNCTION osl_login() RETURNS text LANGUAGE sql STABLE AS $f$ "
               "SELECT CASE WHEN left(session_user, length(current_database()) + 1) = current_database() || '.' "
               "THEN substr(session_user, length(current_database()) + 2) END $f$");
    l_.command("CREATE OR REPLACE FUNCTION osl_is_login(text) RETURNS boolean LANGUAGE sql STABLE AS $f$ "
               "SELECT coalesce(lower($1) = lower(" + schema + ".osl_login()), false) $f$");

    const bool dsi = hasTable("dsi");
    for (const QString& g : groups) {
        const QByteArray r = role(g);
        l_.command("REVOKE UPDATE, SELECT ON ALL SEQUENCES IN SCHEMA " + schema + " FROM " + r);
        // the change notice number where the group's permissions give it (a table-level write of
        // the journal, in permissions written before they named the column, gives it too); the
        // revoke below takes the column grants with it
        const bool notices = hasTable("logspc")
            && l_.run("SELECT has_column_privilege($1, 'logspc', 'nomerizv', 'UPDATE')", {RoleName(info_, g)}).text(0, 0) == u"t";
        for (const char* j : kJournals)
            if (hasTable(j))
                l_.command(QByteArray("REVOKE UPDATE, DELETE, TRUNCATE ON ") + schema + '.' + j + " FROM " + r);
        // of the specification journal, the executions merged into the writer's row of the day (the
        // trigger below keeps the rest)
        if (hasTable("logspc")
            && l_.run("SELECT has_table_privilege($1, 'logspc', 'INSERT')", {RoleName(info_, g)}).text(0, 0) == u"t")
            l_.command("GRANT UPDATE (isp" + QByteArray(notices ? ", nomerizv" : "") + ") ON " + schema + ".logspc TO " + r);
        if (!dsi)
            continue;
        // the day columns of the signatures the group does not give are not written by it; a signer's
        // name is cleared by any editor of a specification (its emptying), so the trigger below
        // guards the names and the level
        QStringList notSigned;
        for (const signing::Signature& s : signing::kSignatures)
            if (!RoleGroupsWith(s.right).contains(g, Qt::CaseInsensitive))
                notSigned << QString::fromLatin1(s.day);
        Result cols = l_.run("SELECT a.attname, has_table_privilege($1, 'dsi', 'UPDATE'), has_table_privilege($1, 'dsi', 'INSERT') "
                             "FROM pg_attribute a WHERE a.attrelid = 'dsi'::regclass AND a.attnum > 0 AND NOT a.attisdropped",
                             {RoleName(info_, g)});
        if (cols.rows() == 0 || notSigned.isEmpty())
            continue;
        const bool update = cols.text(0, 1) == u"t", insert = cols.text(0, 2) == u"t";
        QStringList keep;
        for (int i = 0; i < cols.rows(); ++i)
            if (!notSigned.contains(cols.text(i, 0)))
                keep << QString::fromUtf8(l_.ident(cols.text(i, 0)));
        const QByteArray list = keep.join(u',').toUtf8();
        if (update) {
            l_.command("REVOKE UPDATE ON " + schema + ".dsi FROM " + r);
            l_.command("GRANT UPDATE (" + list + ") ON " + schema + ".dsi TO " + r);
        }
        if (insert) {
            l_.command("REVOKE INSERT ON " + schema + ".dsi FROM " + r);
            l_.command("GRANT INSERT (" + list + ") ON " + schema + ".dsi TO " + r);
        }
    }

    // Whether the connection's role gives the signature of a level.
    QString levels;
    for (const signing::Signature& s : signing::kSignatures) {
        QStringList names;
        for (const QString& g : RoleGroupsWith(s.right))
            names << QString::fromUtf8(quotedLiteral(RoleName(info_, g)));
        levels += QStringLiteral("WHEN %1 THEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname IN (%2) "
                                 "AND pg_catalog.pg_has_role(current_user, r.oid, 'USAGE')) ")
                      .arg(s.level)
                      .arg(names.join(u','));
    }
    l_.command(("CREATE OR REPLACE FUNCTION osl_signs(integer) RETURNS boolean LANGUAGE sql STABLE AS $f$ SELECT CASE $1 "
                + levels + "ELSE false END $f$")
                   .toUtf8());
    // Whether the connection's role changes every column of every item.
    QStringList itemGroups;
    for (const QString& g : kItemGroups)
        itemGroups << QString::fromUtf8(quotedLiteral(RoleName(info_, g)));
    l_.command(("CREATE OR REPLACE FUNCTION osl_edits_items() RETURNS boolean LANGUAGE sql STABLE AS $f$ SELECT EXISTS (SELECT 1 "
                "FROM pg_catalog.pg_roles r WHERE r.rolname IN (" + itemGroups.join(u',')
                + ") AND pg_catalog.pg_has_role(current_user, r.oid, 'USAGE')) $f$")
                   .toUtf8());
    // Whether the connection's role adds lines to some specification.
    QByteArray adds = "false";
    for (const QString& t : kLineTables)
        if (hasTable(t.toLower().toLatin1().constData()))
            adds += " OR pg_catalog.has_table_privilege(" + quotedLiteral(QString::fromUtf8(schema + '.' + l_.ident(t.toLower())))
                + "::regclass, 'INSERT')";
    l_.command("CREATE OR REPLACE FUNCTION osl_adds_lines() RETURNS boolean LANGUAGE sql STABLE AS $f$ SELECT " + adds + " $f$");
    // Whether it adds lines to the specification table named.
    l_.command("CREATE OR REPLACE FUNCTION osl_adds_lines_to(text) RETURNS boolean LANGUAGE sql STABLE AS $f$ SELECT "
               "pg_catalog.has_table_privilege(" + quotedLiteral(QString::fromUtf8(schema + '.')) + " || lower($1), 'INSERT') $f$");
    // Whether it adds rows to any table named (writes the table whole).
    l_.command("CREATE OR REPLACE FUNCTION osl_adds_rows_to(text) RETURNS boolean LANGUAGE sql STABLE AS $f$ SELECT "
               "pg_catalog.has_table_privilege(" + quotedLiteral(QString::fromUtf8(schema + '.')) + " || lower($1), 'INSERT') $f$");

    // A part number before its first dash: the assembly the specification journal names.
    l_.command("CREATE OR REPLACE FUNCTION osl_base_pn(citext) RETURNS citext LANGUAGE sql IMMUTABLE AS $f$ "
               "SELECT split_part($1::text, '-', 1)::citext $f$");
    // Whether this transaction wrote the specification journal's row (its own or one of its
    // statements' savepoints): the row's xmin, read as a full transaction id beside this
    // transaction's, is one of this transaction's; a row of any other is committed or not seen.
    if (hasTable("logspc"))
        l_.command("CREATE OR REPLACE FUNCTION osl_journalled(bigint) RETURNS boolean LANGUAGE plpgsql VOLATILE "
                   "SET search_path = pg_catalog, pg_temp AS $f$ DECLARE x bigint; t bigint; d bigint; "
                   "BEGIN SELECT xmin::text::bigint INTO x FROM " + schema + ".logspc WHERE id = $1; "
                   "IF x IS NULL THEN RETURN false; END IF; "
                   "t := pg_current_xact_id()::text::bigint; "
                   "d := ((x - t) % 4294967296 + 4294967296) % 4294967296; "
                   "IF d >= 2147483648 THEN RETURN false; END IF; "
                   "RETURN coalesce(pg_xact_status((t + d)::text::xid8) = 'in progress', false); "
                   "EXCEPTION WHEN OTHERS THEN RETURN false; END $f$");

    // The values written: the signature columns, the journals' authors, the messages (the rules the
    // file's connection keeps too). Row-level security keeps a message to its sender and addressee.
    if (hasTable("logmsg")) {
        const QByteArray t = schema + ".logmsg";
        const QByteArray mine = "(lower(tov::text) = lower(osl_login()) OR lower(fromv::text) = lower(osl_login()))";
        const QByteArray admin = "osl_owner_rights('logmsg'::regclass)";
        l_.command("ALTER TABLE " + t + " ENABLE ROW LEVEL SECURITY");
        for (const char* p : {"osl_read", "osl_send", "osl_change", "osl_delete"})
            l_.command(QByteArray("DROP POLICY IF EXISTS ") + p + " ON " + t);
        l_.command("CREATE POLICY osl_read ON " + t + " FOR SELECT USING (" + admin + " OR " + mine + ")");
        l_.command("CREATE POLICY osl_send ON " + t + " FOR INSERT WITH CHECK (" + admin
                   + " OR lower(fromv::text) = lower(osl_login()))");
        l_.command("CREATE POLICY osl_change ON " + t + " FOR UPDATE USING (" + admin + " OR " + mine + ") WITH CHECK ("
                   + admin + " OR " + mine + ")");
        l_.command("CREATE POLICY osl_delete ON " + t + " FOR DELETE USING (" + admin + " OR " + mine + ")");
    }
    if (dsi)
        l_.command("DROP TRIGGER IF EXISTS osl_signatures ON " + schema + ".dsi");
    l_.command("DROP FUNCTION IF EXISTS osl_dsi_signatures()");
    QMap<QString, QStringList> checks; // table → its operations' tests
    addChecks(detail::WriteRules([&](const QString& t) { return QString::fromUtf8(schema + '.' + l_.ident(t.toLower())); }),
              hasTable, checks);
    lifeChecks(l_, schema, hasTable, checks);
    for (auto it = checks.cbegin(); it != checks.cend(); ++it) {
        const QByteArray table = l_.ident(it.key()), fn = l_.ident(QStringLiteral("osl_rules_") + it.key());
        l_.command(("CREATE OR REPLACE FUNCTION " + fn + "() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog, "
                    + schema + ", pg_temp AS $f$ BEGIN IF NOT osl_owner_rights(TG_RELID) THEN "
                    + it.value().join(QString()).toUtf8() + "END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $f$"));
        l_.command("DROP TRIGGER IF EXISTS osl_rules ON " + schema + '.' + table);
        l_.command("CREATE TRIGGER osl_rules BEFORE INSERT OR UPDATE OR DELETE ON " + schema + '.' + table
                   + " FOR EACH ROW EXECUTE FUNCTION " + fn + "()");
    }
}

} // namespace dao::pg
