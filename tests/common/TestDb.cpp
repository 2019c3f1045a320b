/*
 * Gives a test its own product database, accounts, program session and clock, and takes them away
 * again afterwards. TestDb makes the database and workgroup files in a temporary folder. When
 * OSL_TEST_SERVER is set, it also holds a ServerTestDb, whose "Server" line in the settings file
 * sends later work to a server copy. Helpers such as execNative, setOfficeZone and FixedClock look
 * that setting up by dbPath() to choose between file and server. The settings path and the system
 * database are process-wide, so methods that depend on them set them again first. TestSession and
 * the reset functions put the program's global state back between tests.
 */
#include "common/TestDb.h"
#include "common/ServerTestDb.h"
#include "common/TestSession.h"

#include "platform/dao/Clock.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/Pg.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

namespace {

const char* const kRoleGroups[] = {"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"};

// The server databases of the live TestDb objects (kept here so that the fixture's header stays as
// every test program includes it).
std::map<const TestDb*, std::unique_ptr<ServerTestDb>>& serverDbs()
{
    // Keyed by the fixture's address, so the entry has to be erased in ~TestDb. Erasing it is what
    // drops the server database.
    static std::map<const TestDb*, std::unique_ptr<ServerTestDb>> m;
    return m;
}

} // namespace

// Without the variable name_ stays empty, which makes active() false and leaves the destructor
// nothing to do. Otherwise name_ is set only after CREATE DATABASE has succeeded.
ServerTestDb::ServerTestDb(const QString& dbPath, bool withSchema)
{
    const QString admin = qEnvironmentVariable("OSL_TEST_SERVER");
    if (admin.isEmpty())
        return;
    // unique among the tests running at once and past a name left by a test that was killed
    static int counter = 0;
    // For process 4321, first database, random value 0x2f, this gives "osl_t_4321_1_002f". The
    // name has only lower-case letters, digits and underscores, so it can go unquoted into the
    // statements below, which take no parameters for names.
    const QString name = QStringLiteral("osl_t_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter)
                             .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
    auto l = dao::pg::Connect(admin);
    if (!withSchema) {
        l->command(("CREATE DATABASE " + name).toUtf8().constData());
        dao::pg::Release(std::move(l));
        name_ = name;
        return;
    }
    // Hashing every schema statement and the prelude gives a changed schema a new template name,
    // so a template made from an older schema is not picked up.
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const QString& s : TestDb::schemaStatements() + dao::pg::Prelude())
        h.addData(s.toUtf8());
    const QString tpl = QStringLiteral("osl_tpl_") + QString::fromLatin1(h.result().toHex().left(12));
    // The template is made once a server and schema, by one test at a time; it has its name once
    // it is whole, and the tests running at once copy it side by side.
    const char* const exists = "SELECT 1 FROM pg_database WHERE datname = $1";
    if (l->run(exists, {tpl}).rows() == 0) {
        // Checked once without the lock, for the usual case, and again under it, because another
        // test may have finished the template while this one waited. PostgreSQL keeps advisory
        // locks per database, so tests sharing a server must name the same maintenance database.
        // The lock belongs to the session, hence the unlock on both the normal and the failing
        // path.
        l->run("SELECT pg_advisory_lock(7301)", {});
        try {
            if (l->run(exists, {tpl}).rows() == 0) {
                // Built under a provisional name and renamed last, so a test killed halfway leaves
                // only the "_part" database, which the next builder drops.
                const QString part = tpl + QStringLiteral("_part");
                l->command(("DROP DATABASE IF EXISTS " + part).toUtf8().constData()); // of a test killed
                l->command(("CREATE DATABASE " + part + " STRATEGY = FILE_COPY").toUtf8().constData());
                dao::pg::CreateDatabase(admin + QStringLiteral(" dbname=") + part, TestDb::schemaStatements());
                // PostgreSQL refuses to rename a database that has sessions connected, so the
                // connections kept from the build are closed first.
                dao::pg::ForgetDatabase(admin + QStringLiteral(" dbname=") + part);
                l->command(("ALTER DATABASE " + part + " RENAME TO " + tpl).toUtf8().constData());
            }
        } catch (...) {
            l->run("SELECT pg_advisory_unlock(7301)", {});
            throw;
        }
        l->run("SELECT pg_advisory_unlock(7301)", {});
    }
    l->command(("CREATE DATABASE " + name + " TEMPLATE " + tpl + " STRATEGY = FILE_COPY").toUtf8().constData());
    dao::pg::Release(std::move(l));
    name_ = name;
    // Replaces the three-letter extension: "x.mdb" becomes "x.ini". A path with an extension of
    // another length would give a wrong name.
    QFile ini(dbPath.left(dbPath.size() - 3) + QStringLiteral("ini"));
    if (!ini.open(QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("cannot write the settings file");
    // conninfo() is built from name_, so name_ has to be set before this line.
    ini.write(("Server=" + conninfo() + "\n").toUtf8());
}

// The database name is appended as a keyword, so OSL_TEST_SERVER must be in the "key=value" form
// and not a URI.
QString ServerTestDb::conninfo() const
{
    return qEnvironmentVariable("OSL_TEST_SERVER") + QStringLiteral(" dbname=") + name_;
}

ServerTestDb::~ServerTestDb()
{
    // Also covers the case without a server.
    if (name_.isEmpty())
        return;
    // Exceptions must not leave a destructor, so a failed clean-up is swallowed and may leave the
    // database or its roles on the server. The database goes before the roles, because PostgreSQL
    // does not drop a role that still owns objects or holds rights in a database.
    try {
        // the owner of the tables (no superuser) may not end the accounts' sessions: the idle ones are
        // closed here, and the server waits a little for those ending
        dao::pg::ForgetDatabase(conninfo());
        auto l = dao::pg::Connect(qEnvironmentVariable("OSL_TEST_SERVER"));
        try {
            l->command(("DROP DATABASE IF EXISTS " + name_).toUtf8().constData());
        } catch (...) {
            // Only when the plain drop fails are the remaining sessions ended by force.
            l->command(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").toUtf8().constData());
        }
        // the roles of its workgroup's accounts and groups belong to the whole server
        const QString prefix = name_ + QLatin1Char('.');
        // Compared with left() and not LIKE, where the underscores in the name would act as
        // wildcards. The closing dot keeps the match to this database's own accounts.
        dao::pg::Result roles = l->run("SELECT rolname FROM pg_roles WHERE left(rolname, length($1)) = $1", {prefix});
        for (int i = 0; i < roles.rows(); ++i)
            l->command("DROP ROLE IF EXISTS " + l->ident(roles.text(i, 0)));
        dao::pg::Release(std::move(l));
    } catch (...) {
    }
}

TestDb::TestDb(const QString& baseName)
    : base_(baseName)
{
    if (!tmp_.isValid())
        throw std::runtime_error("no temporary folder");
    dao::DBEngine::CreateDatabase(dbPath(), schemaStatements());

    // Made before the settings and accounts below, so that the "Server" line is already in the
    // settings file when they are written. Without a server the entry still exists but is
    // inactive.
    serverDbs()[this] = std::make_unique<ServerTestDb>(dbPath());
    dao::Settings::SetDatabasePath(dbPath());
    // Must be stored before the first addUser(), which derives the role accounts' passwords from
    // it.
    dao::Settings::SetValue(QStringLiteral("RoleKey"), dao::NewRandomKey());
    // Like an installation made by the database tool, the file is protected by a password of the
    // installation's settings.
    dao::Settings::SetValue(QStringLiteral("DatabasePassword"), dao::NewRandomKey());
    {
        // Opened with an empty password because none is set yet; open() and installAsAdmin() pass
        // the stored one from then on.
        auto file = dao::detail::OpenDatabaseFile(dbPath(), true, false, {});
        dao::detail::SetDatabasePassword(*file, databasePassword());
        file->Close();
    }

    adminPassword_ = dao::NewRandomKey().left(16);
    dao::DBEngine::CreateWorkgroup(mdwPath(), QStringLiteral("admin"), adminPassword_);
    dao::DBEngine::SetSystemDB(mdwPath());
    auto ws = adminWorkspace();
    for (const char* g : kRoleGroups)
        ws->CreateGroup(QString::fromLatin1(g));
    // the groups' table permissions, as the database tool gives them
    QFile rights(QStringLiteral(OSL_SCHEMA_DIR "/permissions.txt"));
    if (!rights.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read permissions.txt");
    dao::detail::ApplyPermissionText(mdwPath(), QString::fromUtf8(rights.readAll()));
    // "Guest" is listed in the login dialog; its connection is the role account "_Guest".
    addUser(QStringLiteral("Guest"), dao::NewRandomKey().left(16), QStringLiteral("Users"));
}

TestDb::~TestDb()
{
    // The fixture's own connection is closed before the server database is dropped, since an open
    // session would hold up the drop.
    try {
        if (adminWs_)
            adminWs_->Close();
    } catch (...) {
    }
    serverDbs().erase(this);
}

QString TestDb::dir() const { return tmp_.path() + QLatin1Char('/'); }
QString TestDb::dbPath() const { return dir() + base_ + QStringLiteral(".mdb"); }
QString TestDb::mdwPath() const { return dir() + base_ + QStringLiteral(".mdw"); }
QString TestDb::cfgPath() const { return dir() + base_ + QStringLiteral(".cfg"); }

QString TestDb::databasePassword() const
{
    // Leaves the process-wide settings path on this database, which matters to a test that holds
    // two of them.
    dao::Settings::SetDatabasePath(dbPath());
    return dao::Settings::Value(QStringLiteral("DatabasePassword"));
}

std::shared_ptr<dao::Workspace> TestDb::adminWorkspace()
{
    // Opened at first use and then shared. Callers get the same workspace, so closing it closes it
    // for the fixture too.
    if (!adminWs_) {
        dao::DBEngine::SetSystemDB(mdwPath());
        adminWs_ = dao::DBEngine::CreateWorkspace(QStringLiteral("TestAdmin"), QStringLiteral("admin"),
                                                  adminPassword_);
    }
    return adminWs_;
}

void TestDb::addUser(const QString& name, const QString& password, const QString& group)
{
    // An administrator is one account in Users and Admins. Any other non-empty group adds a role
    // account: addUser("ivanov", pw, "Konstr") makes "ivanov" in Users and "_ivanov" in Konstr and
    // Users. With an empty group only the login account is made.
    auto ws = adminWorkspace();
    dao::Settings::SetDatabasePath(dbPath());
    ws->CreateUser(name, password);
    ws->AddUserToGroup(name, QStringLiteral("Users"));
    if (group == QLatin1String("Admins")) {
        ws->AddUserToGroup(name, QStringLiteral("Admins"));
    } else if (!group.isEmpty()) {
        const QString role = QStringLiteral("_") + name;
        ws->CreateUser(role, dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), name));
        ws->AddUserToGroup(role, group);
        // Keeps the role account from being added to Users twice when that is the requested group,
        // as for Guest.
        if (group != QLatin1String("Users"))
            ws->AddUserToGroup(role, QStringLiteral("Users"));
    }
}

void TestDb::addToGroup(const QString& account, const QString& group)
{
    adminWorkspace()->AddUserToGroup(account, group);
}

std::shared_ptr<dao::Database> TestDb::open()
{
    return adminWorkspace()->OpenDatabase(dbPath(), false, false, QStringLiteral(";pwd=") + databasePassword());
}

int TestDb::exec(const QString& sql, const QVariantList& params)
{
    auto db = open();
    const int n = db->Execute(sql, params);
    db->Close();
    return n;
}

void TestDb::execNative(const QString& sqliteSql, const QString& serverSql)
{
    // Only one of the two statements runs, so a caller has to give equivalent SQL for both.
    const QString server = dao::detail::SettingFor(dbPath(), QStringLiteral("Server"));
    if (!server.isEmpty()) {
        auto l = dao::pg::Connect(server);
        l->command(serverSql.toUtf8().constData());
        dao::pg::Release(std::move(l));
        return;
    }
    sqlite3* h = dao::detail::OpenConnection(dbPath(), false, false);
    char* err = nullptr;
    const int rc = sqlite3_exec(h, sqliteSql.toUtf8().constData(), nullptr, nullptr, &err);
    // Copied before sqlite3_free, with null turned into an empty string. The connection is closed
    // before the throw so that it does not leak.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK)
        throw std::runtime_error(msg);
}

void TestDb::setOfficeZone(const QString& zone)
{
    const QString server = dao::detail::SettingFor(dbPath(), QStringLiteral("Server"));
    if (!server.isEmpty()) {
        auto l = dao::pg::Connect(server);
        dao::pg::SetOfficeZone(*l, zone);
        dao::pg::KeepClock(*l);
        dao::pg::Release(std::move(l));
        return;
    }
    sqlite3* h = dao::detail::OpenConnection(dbPath(), false, false);
    // The raw handle has no owner, so it is closed here before the error goes on.
    try {
        dao::detail::SetFileOfficeZone(h, zone);
    } catch (...) {
        sqlite3_close_v2(h);
        throw;
    }
    sqlite3_close_v2(h);
}

FixedClock::FixedClock(TestDb& db, const QDateTime& moment) : db_(db) { move(moment); }

FixedClock::~FixedClock()
{
    // A null moment lets the clock run again. The TestDb is held by reference and must outlive
    // this object, since the release may go to its server.
    try {
        move(QDateTime());
    } catch (...) {
    }
}

void FixedClock::move(const QDateTime& moment, int stepMs)
{
    // The process clock is set first, then the server's, so that both tell the same time. With a
    // step, the server counts from a new sequence: nextval starts at 1 and 1 is subtracted, so for
    // 09:00:00.000 and 10 ms the readings are .000, .010, .020. Each move starts the count again.
    dao::FixClock(moment, stepMs);
    if (!db_.onServer())
        return;
    if (stepMs == 0 || !moment.isValid()) {
        // onServer() is already known to be true here, so "SELECT 1" only fills the file argument
        // and is not run.
        db_.execNative(QStringLiteral("SELECT 1"), QString::fromUtf8(dao::pg::FixedClockSql(moment)));
        return;
    }
    // each call a step on, by a counter every login may step
    db_.execNative(QStringLiteral("SELECT 1"),
                   QStringLiteral("DROP SEQUENCE IF EXISTS osl_test_tick; CREATE SEQUENCE osl_test_tick; "
                                  "GRANT USAGE ON SEQUENCE osl_test_tick TO PUBLIC; "
                                  "CREATE OR REPLACE FUNCTION osl_clock() RETURNS timestamptz LANGUAGE sql STABLE AS $f$ "
                                  "SELECT timestamptz '%1+00' + (nextval('osl_test_tick') - 1) * interval '%2 milliseconds' $f$")
                       .arg(moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                       .arg(stepMs));
}

QDateTime FixedClock::At(const QString& zone, const QDate& day, const QTime& time)
{
    // Noon in Europe/Moscow on 7 March 2026 is 09:00 UTC, the form in which move() writes a
    // stepped moment for the server.
    return QDateTime(day, time, QTimeZone(zone.toUtf8()));
}

void TestDb::installAsAdmin()
{
    Ses().DbPath = dbPath();
    Ses().DbDir = dir();
    Ses().CfgPath = cfgPath();
    dao::DBEngine::SetSystemDB(mdwPath());
    dao::Settings::SetDatabasePath(dbPath());
    // A workspace separate from adminWorkspace(), so dropping the session's connection leaves the
    // fixture's own one open.
    Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("admin"), adminPassword_);
    Ses().DB = Ses().WS->OpenDatabase(dbPath(), false, false, QStringLiteral(";pwd=") + databasePassword());
    Ses().UserName = QStringLiteral("admin");
    Ses().UserRights = -1;
}

QStringList TestDb::schemaStatements()
{
    QDir schema(QStringLiteral(OSL_SCHEMA_DIR));
    QStringList out;
    // Sorted by name, which fixes the order of execution: a file must sort after those whose
    // tables it needs.
    const QStringList files = schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(schema.filePath(name));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            throw std::runtime_error("cannot read " + name.toStdString());
        QTextStream in(&f);
        QString text;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Whole-line comments go before the split, so a semicolon in them does no harm. One
            // inside a literal, or in a comment after code on the same line, would cut the
            // statement in two.
            if (line.trimmed().startsWith(QLatin1String("--")))
                continue;
            text += line + QLatin1Char('\n');
        }
        for (const QString& st : text.split(QLatin1Char(';'))) {
            if (!st.trimmed().isEmpty())
                out << st.trimmed();
        }
    }
    return out;
}

namespace {
// Closes and drops the session's connection (closes nothing the test still holds elsewhere).
void DropConnection(Session& s)
{
    // The database is closed before its workspace, each in its own try, so that a failure of the
    // first does not keep the second open.
    try {
        if (s.DB)
            s.DB->Close();
    } catch (...) {
    }
    try {
        if (s.WS)
            s.WS->Close();
    } catch (...) {
    }
    s.DB.reset();
    s.WS.reset();
}
} // namespace

namespace {
// Top of a stack of nested test sessions, linked through previous_.
TestSession* topSession = nullptr;
}

TestSession::TestSession() : session_(std::in_place), previous_(topSession) { topSession = this; }

TestSession::~TestSession()
{
    // Closed while the session still exists. Nested sessions have to end in reverse order, as only
    // the top one restores its predecessor.
    DropConnection(*session_);
    if (topSession == this)
        topSession = previous_;
}

void TestSession::Renew()
{
    // Refuses to renew when the program is using some session other than the top test session,
    // which would otherwise stay unchanged unnoticed.
    if (!topSession || &Ses() != &*topSession->session_)
        throw std::logic_error("the current session is no test session");
    DropConnection(*topSession->session_);
    // The old session is destroyed before the new one is constructed, so the two never exist side
    // by side.
    topSession->session_.reset();
    topSession->session_.emplace();
}

void ResetProgramState()
{
    TestSession::Renew();
    ResetControlsState();
    // Also ends the effect of a FixedToday that is still alive.
    mLog::FixCurrentTime(QDateTime());
}

void ResetControlsState()
{
    ControlsState fresh;
    // These values carry over because they stand for resources that outlast a reset, such as image
    // lists and the journal hook; a fresh state would lose them. Everything else returns to its
    // defaults.
    fresh.hImageList = Ctl().hImageList;
    fresh.hImageListLarge = Ctl().hImageListLarge;
    fresh.GdipStarted = Ctl().GdipStarted;
    fresh.hJournalHook = Ctl().hJournalHook;
    fresh.HookObject = Ctl().HookObject;
    Ctl() = std::move(fresh);
}

FixedToday::FixedToday() { mLog::FixCurrentTime(QDateTime(date(), QTime(10, 30))); }
FixedToday::~FixedToday() { mLog::FixCurrentTime(QDateTime()); }
QDate FixedToday::date() { return QDate(2026, 3, 7); }
// Days since 30 December 1899, the zero of OLE Automation dates: 46088 for 7 March 2026.
qint64 FixedToday::day() { return QDate(1899, 12, 30).daysTo(date()); }
// Reads the settings file's entry and not serverDbs(), so it agrees with the choice made in
// execNative and setOfficeZone.
bool TestDb::onServer() const { return !dao::detail::SettingFor(dbPath(), QStringLiteral("Server")).isEmpty(); }
