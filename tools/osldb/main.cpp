// osldb: creates a database with its workgroup and settings files, keeps the accounts, and runs one
// Jet SQL statement through the engine layer.
#include "demo.h"
#include "osldb.h"

#include "platform/dao/Clock.h"
#include "platform/dao/dao.h"
#include "platform/dao/Installation.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao_internal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

const char* kUsage =
    "usage:\n"
    "  osldb create DB.mdb\n"
    "      new database (schema and fixed rows), DB.mdw (groups, \"_Guest\", administrator \"admin\")\n"
    "      and DB.ini (RoleKey, DatabasePassword); existing files are never overwritten.\n"
    "      The administrator's password: OSL_ADMIN_PASSWORD, else asked.\n"
    "  osldb create --server CONNINFO DB.mdb\n"
    "      the database on a PostgreSQL server (CONNINFO: \"host=… dbname=…\", an empty database),\n"
    "      with DB.mdw and DB.ini (Server=CONNINFO, RoleKey) beside the name DB.mdb.\n"
    "  osldb copy DB.mdb CONNINFO\n"
    "      copies every row, the autonumber counters and the journal of a database file into an\n"
    "      empty database on the server; prints rows and a checksum per table on both sides. All or\n"
    "      nothing (one transaction); run again on a whole copy it prints the checksums again.\n"
    "      create, demo and copy keep the office's time zone in the database: --timezone ZONE (an IANA\n"
    "      name such as Europe/Moscow) when given, else the copied file's, else this computer's.\n"
    "  osldb timezone DB.mdb [ZONE]\n"
    "      prints the office's time zone, in which every workstation dates journals, messages and\n"
    "      signatures; with ZONE keeps that one instead (the server's as the tables' owner).\n"
    "  osldb user add NAME GROUP DB.mdb\n"
    "      login NAME (password: OSL_PASSWORD, else asked) in GROUP (\"Admins\", \"Users\" or a role\n"
    "      group); for any group but \"Admins\" also the role account \"_NAME\".\n"
    "  osldb user delete NAME DB.mdb      deletes NAME and \"_NAME\"\n"
    "  osldb user password NAME DB.mdb    a new password for NAME (OSL_PASSWORD, else asked); for\n"
    "      one's own account the old one is the administrator's password given\n"
    "  osldb user group NAME GROUP DB.mdb\n"
    "      \"_NAME\" leaves its groups but \"Users\" and joins GROUP (a role group or \"Users\").\n"
    "  osldb user list DB.mdb             one line per account: name, TAB, its groups\n"
    "  osldb user roles DB.mdb\n"
    "      after \"copy\" and Server=CONNINFO in DB.ini: the server's roles of every account and group\n"
    "      of DB.mdw (role accounts with their derived passwords; other logins get theirs with\n"
    "      \"user password\"), and the indexes of this program's schema: one missing, or on other\n"
    "      columns, is made (anew), a line per index made.\n"
    "      On a server installation the accounts and groups are also the server's roles, changed\n"
    "      together with DB.mdw; the next account command mends what a command stopped between the\n"
    "      two left apart, and says what it did.\n"
    "      user add/delete/password/group act as OSL_ADMIN_USER (default \"admin\") with OSL_ADMIN_PASSWORD (else\n"
    "      asked); user list reads as the guest's role account.\n"
    "  osldb sql DB.mdb \"STATEMENT\"\n"
    "      runs one Jet SQL statement on the database file, opened directly (no account) with the\n"
    "      DatabasePassword of DB.ini (or OSL_DATABASEPASSWORD). A query\n"
    "      prints a line of field names, then a line per row, TAB-separated; Null is empty, TAB and\n"
    "      line breaks inside a text are written \\t, \\n, \\r. On failure: \"error NNNN: text\" on\n"
    "      standard error and exit status 1.\n"
    "  osldb demo DB.mdb [--scale N]      a database filled with demo data\n"
    "  osldb check DB.mdb\n"
    "      the engine's integrity check of the database file (text comparison rules registered, which\n"
    "      the plain sqlite3 shell lacks), the values their columns cannot hold (table, row, column,\n"
    "      value), then a line per table: name, TAB, rows. Exit status 1 when the check finds damage\n"
    "      or such a value; an empty file is refused. Only reads, but first plays back the rollback journal that a\n"
    "      writer interrupted by a crash left beside the file (as the next client would). A database\n"
    "      file only (a server checks its own tables).\n"
    "  osldb indexes DB.mdb\n"
    "      gives the database file the indexes of the schema this program was built from: one it\n"
    "      lacks, or has on other columns, is made (anew); one line per index made. Takes the file\n"
    "      for itself while it runs (error 3045 when another client is using it): run it when nobody\n"
    "      works in the database. Rows are not changed.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void print(const QString& s) {
    QByteArray u = s.toUtf8();
    std::fwrite(u.constData(), 1, size_t(u.size()), stdout);
}

QString g_dbPath; // the database the command works on (checkedDbPath)

QString checkedDbPath(const QString& arg) {
    QString abs = QFileInfo(arg).absoluteFilePath();
    const QFileInfo fi(abs);
    const QString native = QDir::toNativeSeparators(abs);
    // a server installation has no database file, only its settings and workgroup files
    if (!fi.isFile() && dao::detail::SettingFor(abs, QStringLiteral("Server")).isEmpty()) {
        if (!fi.exists() && !fi.isSymLink())
            throw osl::Error(dao::errCannotOpenFile, QStringLiteral("Не удается найти файл '%1'.").arg(native));
        // something is there, but no file a database can be kept in
        const QString what = fi.isDir()       ? QStringLiteral("это папка")
                             : !fi.exists()   ? QStringLiteral("это ссылка на несуществующий файл")
                                              : QStringLiteral("это не обычный файл (устройство, канал или сокет)");
        throw osl::Error(3343, QStringLiteral("'%1' не является файлом базы данных: %2.").arg(native, what));
    }
    dao::Settings::SetDatabasePath(abs);
    dao::DBEngine::SetSystemDB(osldb::WorkgroupPath(abs));
    g_dbPath = abs;
    return abs;
}

// A workspace of the installation. A refusal that comes from its files (a missing workgroup file,
// settings and workgroup files of different installations) names them, as the program's start does.
std::shared_ptr<dao::Workspace> workspace(const QString& user, const QString& password) {
    try {
        return dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), user, password);
    } catch (const osl::Error& e) {
        if (e.number() != 3028 && e.number() != dao::errInvalidAccount && e.number() != 3343) throw;
        const QString why = dao::CheckInstallation(g_dbPath, dao::DBEngine::SystemDB());
        if (why.isEmpty()) throw;
        throw osl::Error(e.number(), QString(why).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    }
}

bool containsName(const QStringList& names, const QString& name) {
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

// Runs the changes of accounts as one: all or nothing.
template <class F>
void accountChange(dao::Workspace& ws, F&& f) {
    dao::detail::BeginAccountChange(ws);
    try {
        f();
        dao::detail::CommitAccountChange(ws);
    } catch (...) {
        dao::detail::RollbackAccountChange(ws);
        throw;
    }
}

// On a server installation an account lives twice, in the workgroup file and as the server's role,
// and a change commits the two one after the other (the installation's account changes one at a
// time). A command stopped between the two leaves them apart; the server is what logs in, so the
// next account command brings the file to the server's accounts and memberships: an account in the
// file only is removed from it, one on the server only is brought back into it; and says what it did.
QStringList g_mendRemoved; // the accounts the mend removed from the file

void mendHalfMadeAccounts(dao::Workspace& ws) {
    if (dao::Settings::Value(QStringLiteral("Server")).isEmpty()) return; // a file installation: one transaction
    QStringList said;
    accountChange(ws, [&] {
        dao::detail::Workgroup* wg = dao::detail::AccountsWorkgroup(ws);
        if (!wg) {
            dao::detail::Workgroup opened(dao::DBEngine::SystemDB()); // says why it did not open
            return;
        }
        const QString file = QDir::toNativeSeparators(wg->Path());
        const QStringList onServer = ws.UserNames();
        const QStringList inFile = wg->Users();
        for (const QString& u : inFile) {
            if (containsName(onServer, u)) continue;
            wg->DeleteUser(u);
            g_mendRemoved << u;
            said << QStringLiteral("Учетная запись \"%1\" была только в файле рабочей группы %2, на сервере её нет "
                                   "(команда с ней была прервана): удалена из файла. Если она нужна, создайте её снова.")
                        .arg(u, file);
        }
        // the logins before their role accounts, as they are made
        QStringList back;
        for (const QString& u : onServer)
            if (!containsName(inFile, u)) (u.startsWith(QLatin1Char('_')) ? back.append(u) : back.prepend(u));
        const QString roleKey = dao::Settings::Value(QStringLiteral("RoleKey"));
        for (const QString& u : back) {
            // the file's password counts nowhere on a server installation (the server checks it)
            const QString login = u.mid(1);
            wg->CreateUser(u, u.startsWith(QLatin1Char('_')) && !roleKey.isEmpty()
                                  ? dao::DeriveRolePassword(roleKey, login)
                                  : QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                                                        QByteArray::number(QRandomGenerator::system()->generate64(), 36)));
            said << QStringLiteral("Учетная запись \"%1\" была только на сервере, в файле рабочей группы %2 её нет "
                                   "(команда с ней была прервана): возвращена в файл, вход ею возможен. Если она не "
                                   "нужна, удалите её.")
                        .arg(u, file);
        }
        for (const QString& u : onServer) {
            const QStringList server = ws.GroupsOfUser(u), filed = wg->GroupsOfUser(u);
            bool changed = false;
            for (const QString& g : filed)
                if (!containsName(server, g)) wg->RemoveMember(u, g), changed = true;
            for (const QString& g : server)
                if (!containsName(filed, g) && wg->GroupExists(g)) wg->AddMember(u, g), changed = true;
            if (changed && !back.contains(u))
                said << QStringLiteral("Группы учетной записи \"%1\" в файле рабочей группы %2 снова те, что на сервере "
                                       "(%3): команда с ней была прервана.")
                            .arg(u, file, server.join(QStringLiteral(", ")));
        }
    });
    for (const QString& line : said) print(line + QLatin1Char('\n'));
}

// For the tests of interrupted commands: OSLDB_BETWEEN_COMMITS=pause stops the command's account
// change between its two commits on a server installation (it says so on standard error and goes on
// at a line on standard input, or is killed there); =fail makes it fail there.
void faultHook() {
    const QString how = qEnvironmentVariable("OSLDB_BETWEEN_COMMITS");
    if (how == QLatin1String("pause")) {
        dao::detail::SetBetweenAccountCommits([] {
            std::fputs("between the commits\n", stderr);
            std::fflush(stderr);
            char line[16];
            (void)!std::fgets(line, sizeof line, stdin); // the end of the input lets it go on too
        });
    } else if (how == QLatin1String("fail")) {
        dao::detail::SetBetweenAccountCommits([] { throw osl::Error(3001, QStringLiteral("stopped between the commits")); });
    }
}

// The acting administrator's workspace; his password in *password when asked for.
std::shared_ptr<dao::Workspace> adminWorkspace(QString* password = nullptr) {
    // the workgroup file of another installation (the same administrator's password or not) is
    // refused before any account is read or written, on a server installation too
    const QString pair = dao::CheckWorkgroupPair(dao::DBEngine::SystemDB());
    if (!pair.isEmpty()) throw osl::Error(dao::errInvalidAccount, QString(pair).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    QString user = qEnvironmentVariable("OSL_ADMIN_USER", QStringLiteral("admin"));
    QString pw = osldb::Password("OSL_ADMIN_PASSWORD", QStringLiteral("password of \"%1\": ").arg(user), false);
    auto ws = workspace(user, pw);
    mendHalfMadeAccounts(*ws);
    faultHook();
    if (password) *password = pw;
    return ws;
}

QString findAccount(dao::Workspace& ws, const QString& name) {
    for (const QString& u : ws.UserNames())
        if (u.compare(name, Qt::CaseInsensitive) == 0) return u;
    return {};
}

QString findGroup(dao::Workspace& ws, const QString& group) {
    for (const QString& g : ws.GroupNames())
        if (g.compare(group, Qt::CaseInsensitive) == 0) return g;
    throw osl::Error(dao::errItemNotFound, QStringLiteral("no group \"%1\"; groups: %2")
                                               .arg(group, ws.GroupNames().join(QStringLiteral(", "))));
}

// The own account and, for any group but "Admins", the role account, as the user-account window
// makes them; all or nothing.
int userAdd(const QString& name, const QString& groupArg, const QString& dbArg) {
    checkedDbPath(dbArg);
    if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
        return osldb::Fail(QStringLiteral("a login name must not be empty nor begin with \"_\""));
    if (name.size() > 19)
        return osldb::Fail(QStringLiteral("a login name has at most 19 characters (its role account adds \"_\")"));
    auto ws = adminWorkspace();
    const QString group = findGroup(*ws, groupArg);
    const bool admins = group == QLatin1String("Admins");
    QString roleKey;
    if (!admins) {
        roleKey = dao::Settings::Value(QStringLiteral("RoleKey"));
        if (roleKey.isEmpty())
            return osldb::Fail(QStringLiteral("no RoleKey in %1").arg(dao::Settings::FilePath()));
    }
    const QString role = QLatin1Char('_') + name;
    const QStringList existing = ws->UserNames();
    for (const QString& u : existing)
        if (u.compare(name, Qt::CaseInsensitive) == 0 || u.compare(role, Qt::CaseInsensitive) == 0)
            return osldb::Fail(QStringLiteral("the account \"%1\" already exists").arg(u));
    const QString pw = osldb::Password("OSL_PASSWORD", QStringLiteral("password for \"%1\": ").arg(name), true);

    // the hashes before the change: no other client waits on the workgroup file for them
    const dao::AccountPassword own(pw);
    const std::optional<dao::AccountPassword> rolePw =
        admins ? std::nullopt : std::make_optional(dao::AccountPassword(dao::DeriveRolePassword(roleKey, name)));
    // one change of the workgroup (and of the server's roles on a server installation)
    accountChange(*ws, [&] {
        ws->CreateUser(name, own);
        ws->AddUserToGroup(name, QStringLiteral("Users"));
        if (admins) {
            ws->AddUserToGroup(name, group);
        } else {
            ws->CreateUser(role, *rolePw);
            ws->AddUserToGroup(role, group);
            if (group != QLatin1String("Users")) ws->AddUserToGroup(role, QStringLiteral("Users"));
        }
    });
    print(QStringLiteral("added %1 (%2)\n").arg(name, group));
    return 0;
}

int userDelete(const QString& name, const QString& dbArg) {
    checkedDbPath(dbArg);
    auto ws = adminWorkspace();
    const QString own = findAccount(*ws, name), role = findAccount(*ws, QLatin1Char('_') + name);
    // an interrupted deletion of it that the mend completed
    if (own.isEmpty() && role.isEmpty() && (containsName(g_mendRemoved, name) || containsName(g_mendRemoved, QLatin1Char('_') + name))) {
        print(QStringLiteral("deleted %1\n").arg(name));
        return 0;
    }
    if (own.isEmpty() && role.isEmpty())
        throw osl::Error(dao::errItemNotFound, QStringLiteral("Элемент не найден в этой коллекции."));
    accountChange(*ws, [&] {
        if (!own.isEmpty()) ws->DeleteUser(own);
        if (!role.isEmpty()) ws->DeleteUser(role);
    });
    print(QStringLiteral("deleted %1\n").arg(name));
    return 0;
}

// A new password for the login NAME, set by an administrator. His own account's needs its old
// password: the one he logged in with.
int userPassword(const QString& name, const QString& dbArg) {
    checkedDbPath(dbArg);
    QString adminPw;
    auto ws = adminWorkspace(&adminPw);
    const QString own = findAccount(*ws, name);
    if (own.isEmpty() || own.startsWith(QLatin1Char('_')))
        return osldb::Fail(QStringLiteral("no login \"%1\"").arg(name));
    const bool self = own.compare(ws->UserName(), Qt::CaseInsensitive) == 0;
    const QString pw = osldb::Password("OSL_PASSWORD", QStringLiteral("new password for \"%1\": ").arg(own), true);
    ws->NewPassword(own, self ? adminPw : QString(), pw);
    print(QStringLiteral("changed the password of %1\n").arg(own));
    return 0;
}

// The role account "_NAME" leaves its groups but "Users" and joins GROUP: the login's rights change.
int userGroup(const QString& name, const QString& groupArg, const QString& dbArg) {
    checkedDbPath(dbArg);
    auto ws = adminWorkspace();
    const QString group = findGroup(*ws, groupArg);
    if (group == QLatin1String("Admins"))
        return osldb::Fail(QStringLiteral("an administrator is made with \"user add NAME Admins\""));
    const QString role = findAccount(*ws, QLatin1Char('_') + name);
    if (role.isEmpty() || name.isEmpty() || name.startsWith(QLatin1Char('_')))
        return osldb::Fail(QStringLiteral("the login \"%1\" has no role account \"_%1\"").arg(name));
    accountChange(*ws, [&] {
        const QStringList groups = ws->GroupsOfUser(role);
        for (const QString& g : groups)
            if (g != QLatin1String("Users") && g != group) ws->RemoveUserFromGroup(role, g);
        if (!groups.contains(group)) ws->AddUserToGroup(role, group);
    });
    print(QStringLiteral("%1 is now in %2\n").arg(name, group));
    return 0;
}

int userList(const QString& dbArg) {
    checkedDbPath(dbArg);
    // Reading needs no administrator: the guest's role account sees every account.
    const QString key = dao::Settings::Value(QStringLiteral("RoleKey"));
    auto ws = workspace(QStringLiteral("_Guest"), dao::DeriveRolePassword(key, QStringLiteral("Guest")));
    for (const QString& u : ws->UserNames())
        print(u + QLatin1Char('\t') + ws->GroupsOfUser(u).join(QStringLiteral(", ")) + QLatin1Char('\n'));
    return 0;
}

QString cellText(const QVariant& v) {
    if (dao::IsNull(v)) return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default: {
        QString s = v.toString();
        s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
        s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
        return s;
    }
    }
}

bool isQuery(const QString& sql) {
    static const QRegularExpression first(QStringLiteral("^[\\s(]*(\\w+)"));
    const QString word = first.match(sql).captured(1);
    return word.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("TRANSFORM"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("PARAMETERS"), Qt::CaseInsensitive) == 0;
}

int sql(const QString& dbArg, const QString& statement) {
    const QString path = checkedDbPath(dbArg);
    // The database keeps its password whoever opens it: the installation's setting is passed.
    auto db = dao::detail::OpenDatabaseFile(path, false, false,
                                            dao::Settings::Value(QStringLiteral("DatabasePassword")));
    if (!isQuery(statement)) {
        db->Execute(statement);
        return 0;
    }
    dao::Recordset rs = db->OpenRecordset(statement, {}, dao::dbOpenSnapshot);
    QStringList names;
    for (int i = 0; i < rs.FieldCount(); ++i) names << rs.FieldName(i);
    QString out = names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.FieldCount(); ++i) cells << cellText(rs.Fields(i));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        if (out.size() > (1 << 16)) {
            print(out);
            out.clear();
        }
    }
    print(out);
    return 0;
}

// A rollback journal beside the file: a writer was interrupted (or is still writing). The first
// client that may write plays it back; a read-only opening cannot and would take the file for damaged.
void playBackJournal(const QString& path, const QString& password) {
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo(journal).size() <= 0) return;
    const QFileInfo file(path), folder(file.absolutePath());
    if (!file.isWritable() || !folder.isWritable())
        throw osl::Error(3051, QStringLiteral("%1 has the rollback journal %2 of an interrupted write, and %3 is "
                                              "read-only here: run the check as a user who may write the file and "
                                              "its folder (the journal is played back first)")
                                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(journal),
                                        file.isWritable() ? QStringLiteral("its folder") : QStringLiteral("the file")));
    dao::detail::OpenDatabaseFile(path, false, false, password)->Close();
    if (!QFileInfo::exists(journal))
        print(QStringLiteral("rollback journal of an interrupted write played back: %1\n")
                  .arg(QDir::toNativeSeparators(journal)));
}

int check(const QString& dbArg) {
    const QString path = checkedDbPath(dbArg);
    if (!dao::detail::SettingFor(path, QStringLiteral("Server")).isEmpty())
        throw osl::Error(3001, QStringLiteral("check: only a database file, and %1 is a server installation (Server= in %2): "
                                              "the server keeps its tables itself; check them on the server "
                                              "as its administrator, e.g. sudo -u postgres pg_amcheck --install-missing "
                                              "--heapallindexed DBNAME")
                                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(dao::Settings::FilePath())));
    // an empty file opens as an empty database and checks clean, but it is no database of the program
    if (QFileInfo(path).size() == 0)
        throw osl::Error(3343, QStringLiteral("Нераспознаваемый формат базы данных '%1': файл пуст (0 байт).")
                                   .arg(QDir::toNativeSeparators(path)));
    const QString password = dao::Settings::Value(QStringLiteral("DatabasePassword"));
    playBackJournal(path, password);
    auto file = dao::detail::OpenFileDatabase(path, false, true, password);
    sqlite3* h = file.handle;
    auto rows = [&](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) each(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) dao::detail::ThrowSqlite(h, rc, QString::fromUtf8(sql));
    };
    auto text = [](sqlite3_stmt* st, int col) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
    };
    QStringList problems;
    rows("PRAGMA integrity_check", [&](sqlite3_stmt* st) { problems << text(st, 0); });
    bool ok = problems == QStringList{QStringLiteral("ok")};
    print(QStringLiteral("integrity check: %1\n").arg(problems.join(QStringLiteral("\n"))));
    if (ok) {
        // what an older program, or a hand, stored where its column cannot hold it
        const int limit = 100;
        const QList<osldb::UnfitValue> unfit = osldb::UnfitValues(h, limit);
        if (unfit.isEmpty()) {
            print(QStringLiteral("values: ok\n"));
        } else {
            ok = false;
            print(QStringLiteral("values their columns cannot hold%1 (table, row, column, value):\n")
                      .arg(unfit.size() >= limit ? QStringLiteral(", the first %1").arg(limit) : QString()));
            for (const osldb::UnfitValue& v : unfit) print(osldb::Describe(v) + QLatin1Char('\n'));
        }
    }
    if (ok) {
        QStringList tables;
        rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
             [&](sqlite3_stmt* st) { tables << text(st, 0); });
        for (const QString& t : tables) {
            QString quoted = t;
            quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
            qint64 n = 0;
            rows("SELECT count(*) FROM \"" + quoted.toUtf8() + "\"", [&](sqlite3_stmt* st) { n = sqlite3_column_int64(st, 0); });
            print(QStringLiteral("%1\t%2\n").arg(t).arg(n));
        }
    }
    file.db->Close();
    return ok ? 0 : 1;
}

// "CREATE [UNIQUE] INDEX name ON table (columns)" with its spaces as one, for comparing with the
// statement the file keeps.
QString normalised(const QString& sql) {
    QStringList lines;
    for (const QString& line : sql.split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
    return lines.join(QLatin1Char(' ')).simplified().remove(QRegularExpression(QStringLiteral("\\s*;$")));
}

int indexes(const QString& dbArg) {
    const QString path = checkedDbPath(dbArg);
    if (!dao::detail::SettingFor(path, QStringLiteral("Server")).isEmpty())
        throw osl::Error(3001, QStringLiteral("indexes: only a database file (a server gets its indexes by osldb user roles)"));
    static const QRegularExpression indexRe(QStringLiteral(R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\w+)\s+ON\s)"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto file = dao::detail::OpenFileDatabase(path, true, false, dao::Settings::Value(QStringLiteral("DatabasePassword")));
    sqlite3* h = file.handle;
    auto exec = [&](const QString& sql) {
        const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) dao::detail::ThrowSqlite(h, rc, sql);
    };
    auto kept = [&](const QString& name) {
        sqlite3_stmt* st = nullptr;
        QString sql;
        int rc = sqlite3_prepare_v2(h, "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray n = name.toUtf8();
            sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) dao::detail::ThrowSqlite(h, rc);
        return sql;
    };
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    QStringList made;
    try {
        for (const QString& stmt : osldb::SchemaStatements()) {
            const QString wanted = normalised(stmt);
            const auto m = indexRe.match(wanted);
            if (!m.hasMatch()) continue;
            const QString name = m.captured(1);
            const QString now = kept(name);
            if (normalised(now) == wanted) continue;
            if (!now.isEmpty()) exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));
            exec(wanted);
            made << name;
        }
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    file.db->Close();
    for (const QString& name : made) print(name + QLatin1Char('\n'));
    return 0;
}

// `osldb timezone DB.mdb [ZONE]`: the office's time zone kept in the database, printed or changed.
int timezone(const QString& dbArg, const QString& zone) {
    const QString path = checkedDbPath(dbArg);
    auto db = [&] {
        try {
            return dao::detail::OpenDatabaseFile(path, false, zone.isEmpty(),
                                                 dao::Settings::Value(QStringLiteral("DatabasePassword")));
        } catch (const osl::Error& e) {
            // only printed, the zone is read without writing: a journal to play back is left to the check
            osldb::ThrowNamingPendingJournal(e, path, QStringLiteral("then run osldb timezone again"));
        }
    }();
    if (!zone.isEmpty()) dao::SetOfficeTimeZone(*db, zone);
    print(dao::OfficeTimeZone(*db) + QLatin1Char('\n'));
    db->Close();
    return 0;
}

int run(QStringList a) {
    if (a.isEmpty()) return usage();
    const QString cmd = a[0];
    // the office's time zone of a new database or a copy
    if (const qsizetype z = a.indexOf(QStringLiteral("--timezone")); z > 0 &&
        (cmd == QLatin1String("create") || cmd == QLatin1String("demo") || cmd == QLatin1String("copy"))) {
        if (z + 1 >= a.size()) return usage();
        if (!dao::IsTimeZone(a[z + 1]))
            return osldb::Fail(QStringLiteral("unknown time zone \"%1\": give its name, such as Europe/Moscow").arg(a[z + 1]));
        osldb::SetOfficeZoneOption(a[z + 1]);
        a.remove(z, 2);
    }
    if (cmd == QLatin1String("timezone") && (a.size() == 2 || a.size() == 3)) return timezone(a[1], a.value(2));
    if (cmd == QLatin1String("create") && a.size() == 2) return osldb::RunCreate(a[1]);
    if (cmd == QLatin1String("create") && a.size() == 4 && a[1] == QLatin1String("--server"))
        return osldb::RunCreateServer(a[2], a[3]);
    if (cmd == QLatin1String("copy") && a.size() == 3) return osldb::RunCopy(a[1], a[2]);
    if (cmd == QLatin1String("demo") && a.size() >= 2) return RunDemo(a.mid(1));
    if (cmd == QLatin1String("sql") && a.size() == 3) return sql(a[1], a[2]);
    if (cmd == QLatin1String("check") && a.size() == 2) return check(a[1]);
    if (cmd == QLatin1String("indexes") && a.size() == 2) return indexes(a[1]);
    if (cmd == QLatin1String("user") && a.size() >= 2) {
        const QString& sub = a[1];
        if (sub == QLatin1String("add") && a.size() == 5) return userAdd(a[2], a[3], a[4]);
        if (sub == QLatin1String("delete") && a.size() == 4) return userDelete(a[2], a[3]);
        if (sub == QLatin1String("password") && a.size() == 4) return userPassword(a[2], a[3]);
        if (sub == QLatin1String("group") && a.size() == 5) return userGroup(a[2], a[3], a[4]);
        if (sub == QLatin1String("list") && a.size() == 3) return userList(a[2]);
        if (sub == QLatin1String("roles") && a.size() == 3) return osldb::RunServerRoles(a[2]);
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rc;
    try {
        rc = run(args);
    } catch (const osl::Error& e) {
        rc = osldb::Fail(e);
    } catch (const std::exception& e) {
        rc = osldb::Fail(QString::fromLocal8Bit(e.what()));
    }
    std::fflush(stdout);
    return rc;
}
