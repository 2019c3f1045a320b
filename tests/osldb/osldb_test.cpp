// The database tool, run as a separate process: create, user add/list/delete, sql.
#include "common/OnServer.h"
#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <atomic>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kAdminPwd = QStringLiteral("tool-admin-pw");

struct Result {
    int rc = -1;
    QString out;
    QString err;
};

QString toolPath() {
    QString dir = qEnvironmentVariable("OSL_TEST_BINARY_DIR");
    return QDir(dir).filePath(QStringLiteral("../tools/osldb"));
}

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

template <class F> int errorOf(F&& f) {
    try {
        f();
    } catch (const osl::Error& e) {
        return e.number();
    }
    return 0;
}

class OsldbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!serverCase)
            SKIP_ON_SERVER("the tool's installations on files, which read no server (its server installations are OsldbServerTest's)");
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::exists(toolPath())) << toolPath().toStdString();
        db = dir.filePath(QStringLiteral("Base.mdb"));
        mdw = dir.filePath(QStringLiteral("Base.mdw"));
        ini = dir.filePath(QStringLiteral("Base.ini"));
    }

    Result run(const QStringList& args, const QStringList& env = {}, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"OSL_ADMIN_PASSWORD", "OSL_ADMIN_USER", "OSL_PASSWORD", "OSL_SETTINGS",
                              "OSL_ROLEKEY", "OSL_DATABASEPASSWORD"})
            e.remove(QString::fromLatin1(v));
        for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dir.path());
        p.start(toolPath(), args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        Result r;
        r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    void create() {
        Result r = run({"create", db}, {"OSL_ADMIN_PASSWORD=" + kAdminPwd});
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    }

    QString setting(const QString& key) {
        QFile f(ini);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
            if (line.startsWith(key + '=')) return line.mid(key.size() + 1);
        return {};
    }

    QStringList listed() {
        Result r = run({"user", "list", db});
        EXPECT_EQ(r.rc, 0) << r.err.toStdString();
        return r.out.split('\n', Qt::SkipEmptyParts);
    }

    Result sql(const QString& statement) { return run({"sql", db, statement}); }

    // "user password" of the administrator's own account takes the password he logs in with as the
    // old one: the right one changes it, a wrong one is refused; another administrator sets it
    // without knowing it.
    void anAdministratorChangesHisOwnPassword() {
        auto as = [](const QString& user, const QString& pw, const QString& newPw) {
            return QStringList{"OSL_ADMIN_USER=" + user, "OSL_ADMIN_PASSWORD=" + pw, "OSL_PASSWORD=" + newPw};
        };
        Result wrong = run({"user", "password", "admin", db}, as("admin", "not-it", "new-1"));
        EXPECT_EQ(wrong.rc, 1);
        EXPECT_TRUE(wrong.err.startsWith("error 3029")) << wrong.err.toStdString();
        Result own = run({"user", "password", "ADMIN", db}, as("admin", kAdminPwd, "new-1"));
        EXPECT_EQ(own.rc, 0) << own.err.toStdString();
        EXPECT_TRUE(own.out.contains("changed the password of admin")) << own.out.toStdString();
        EXPECT_EQ(run({"user", "password", "admin", db}, as("admin", kAdminPwd, "new-x")).rc, 1); // the old one is gone
        ASSERT_EQ(run({"user", "add", "boss", "Admins", db}, as("admin", "new-1", "boss-1")).rc, 0);
        Result other = run({"user", "password", "admin", db}, as("boss", "boss-1", "new-2"));
        EXPECT_EQ(other.rc, 0) << other.err.toStdString();
        Result bossOwn = run({"user", "password", "boss", db}, as("boss", "boss-1", "boss-2"));
        EXPECT_EQ(bossOwn.rc, 0) << bossOwn.err.toStdString();
        Result back = run({"user", "password", "boss", db}, as("admin", "new-2", "boss-3"));
        EXPECT_EQ(back.rc, 0) << back.err.toStdString();
        EXPECT_EQ(run({"user", "password", "boss", db}, as("boss", "boss-2", "boss-4")).rc, 1);
        EXPECT_EQ(run({"user", "password", "boss", db}, as("boss", "boss-3", "boss-4")).rc, 0);
    }

    QTemporaryDir dir;
    QString db, mdw, ini;
    bool serverCase = false;
};

TEST_F(OsldbTest, CreateMakesDatabaseWorkgroupAndSettingsAndNeverOverwrites) {
    create();
    for (const QString& p : {db, mdw, ini}) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
    const QRegularExpression hex("^[0-9a-f]{64}$");
    EXPECT_TRUE(hex.match(setting("RoleKey")).hasMatch());
    EXPECT_TRUE(hex.match(setting("DatabasePassword")).hasMatch());
    EXPECT_NE(setting("RoleKey"), setting("DatabasePassword"));

    const QByteArray before[] = {digest(db), digest(mdw), digest(ini)};
    Result again = run({"create", db}, {"OSL_ADMIN_PASSWORD=other-pw"});
    EXPECT_NE(again.rc, 0);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    EXPECT_EQ(digest(db), before[0]);
    EXPECT_EQ(digest(mdw), before[1]);
    EXPECT_EQ(digest(ini), before[2]);

    // A leftover workgroup or settings file alone also stops it, and no database appears.
    for (const QString& leftover : {QStringLiteral("Other.mdw"), QStringLiteral("Other.ini")}) {
        QFile f(dir.filePath(leftover));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        Result r = run({"create", dir.filePath("Other.mdb")}, {"OSL_ADMIN_PASSWORD=x-pw"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(leftover + " already exists")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("Other.mdb")));
        QFile::remove(dir.filePath(leftover));
    }
}

// The office's time zone is kept in the database: this computer's, or the one given; `timezone`
// prints and changes it, and refuses a zone nobody knows.
TEST_F(OsldbTest, TheOfficesTimeZoneIsKeptAndChanged) {
    const QStringList env = {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "TZ=America/New_York"};
    ASSERT_EQ(run({"create", db}, env).rc, 0);
    Result r = run({"timezone", db}, env);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "America/New_York\n");
    r = run({"timezone", db, "Asia/Vladivostok"}, env);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Asia/Vladivostok\n");
    r = run({"timezone", db, "Nowhere/Atlantis"}, env);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("Nowhere/Atlantis")) << r.err.toStdString();
    EXPECT_EQ(run({"timezone", db}, env).out, "Asia/Vladivostok\n");

    const QString other = dir.filePath(QStringLiteral("Other.mdb"));
    r = run({"create", "--timezone", "Europe/Moscow", other}, env);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(run({"timezone", other}, env).out, "Europe/Moscow\n");
    r = run({"create", "--timezone", "Nowhere/Atlantis", dir.filePath(QStringLiteral("Third.mdb"))}, env);
    EXPECT_EQ(r.rc, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Third.mdb"))));
}

TEST_F(OsldbTest, CreateWithoutAPasswordLeavesNothing) {
    Result r = run({"create", db}); // no variable, nothing on the input
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("OSL_ADMIN_PASSWORD")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_FALSE(QFile::exists(mdw));
    EXPECT_FALSE(QFile::exists(ini));
    // The password may come on the input when there is no terminal.
    EXPECT_EQ(run({"create", db}, {}, kAdminPwd.toUtf8() + "\n").rc, 0);
    dao::DBEngine::SetSystemDB(mdw);
    EXPECT_EQ(errorOf([] { dao::DBEngine::CreateWorkspace("MyWS", "admin", kAdminPwd); }), 0);
}

TEST_F(OsldbTest, NewInstallationAccountsAndPasswords) {
    create();
    EXPECT_EQ(listed(), (QStringList{"admin\tUsers, Admins", "_Guest\tUsers"}));
    dao::DBEngine::SetSystemDB(mdw);
    auto ws = dao::DBEngine::CreateWorkspace("MyWS", "admin", kAdminPwd);
    EXPECT_EQ(ws->GroupNames(), (QStringList{"Admins", "Users", "Konstr", "AdvKonstr", "Radist", "Buyer",
                                             "Chief", "Technolog"}));
    // The guest's role account opens with the password derived from the installation's key.
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::CreateWorkspace("MyWS", "_Guest", dao::DeriveRolePassword(setting("RoleKey"), "Guest"));
              }),
              0);
    // The database password of the settings file opens the database; another one does not.
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(db, false, false, ";pwd=" + setting("DatabasePassword")); }), 0);
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(db, false, false, ";pwd=wrong"); }), 3031);
    // As in Jet, a protected database does not open without its password.
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(db, false, false, {}); }), 3031);
}

TEST_F(OsldbTest, AnAdministratorChangesHisOwnPasswordWithTheOldOne) {
    create();
    anAdministratorChangesHisOwnPassword();
}

TEST_F(OsldbTest, UserAddListDelete) {
    create();
    const QStringList admin = {"OSL_ADMIN_PASSWORD=" + kAdminPwd};
    struct Case { const char* name; const char* group; QStringList lines; };
    const Case cases[] = {
        {"ivanov", "Konstr", {"ivanov\tUsers", "_ivanov\tKonstr, Users"}},
        {"boss", "admins", {"boss\tUsers, Admins"}},
        {"reader", "Users", {"reader\tUsers", "_reader\tUsers"}},
    };
    QStringList expected = {"admin\tUsers, Admins", "_Guest\tUsers"};
    for (const Case& c : cases) {
        Result r = run({"user", "add", c.name, c.group, db}, admin + QStringList{"OSL_PASSWORD=pw-" + QString(c.name)});
        ASSERT_EQ(r.rc, 0) << c.name << ": " << r.err.toStdString();
        expected += c.lines;
    }
    EXPECT_EQ(listed(), expected);

    // Own account with the chosen password, role account with the derived one: start-up's two logins.
    dao::DBEngine::SetSystemDB(mdw);
    EXPECT_EQ(errorOf([] { dao::DBEngine::CreateWorkspace("MyWS", "ivanov", "pw-ivanov"); }), 0);
    EXPECT_EQ(errorOf([&] {
                  dao::DBEngine::CreateWorkspace("MyWS", "_ivanov", dao::DeriveRolePassword(setting("RoleKey"), "ivanov"));
              }),
              0);

    // Refusals change nothing: wrong administrator password, existing name, unknown group, not an admin.
    Result bad = run({"user", "add", "petrov", "Konstr", db}, {"OSL_ADMIN_PASSWORD=wrong", "OSL_PASSWORD=pw"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_EQ(bad.err.trimmed(), QStringLiteral("error 3029: Недопустимое имя учетной записи или пароль."));
    // Each refusal for its own reason, not any failure.
    const struct {
        const char* name;
        const char* group;
        QStringList env;
        const char* says;
    } refused[] = {
        {"IVANOV", "Radist", admin, "the account \"ivanov\" already exists"},
        {"petrov", "NoSuch", admin, "error 3265: no group \"NoSuch\""},
        {"petrov", "Konstr", {"OSL_ADMIN_USER=ivanov", "OSL_ADMIN_PASSWORD=pw-ivanov"}, "error 3033: "},
    };
    for (const auto& c : refused) {
        Result r = run({"user", "add", c.name, c.group, db}, c.env + QStringList{"OSL_PASSWORD=pw"});
        EXPECT_EQ(r.rc, 1) << c.name << " " << c.group;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    EXPECT_EQ(listed(), expected);

    ASSERT_EQ(run({"user", "delete", "ivanov", db}, admin).rc, 0);
    expected.removeAll("ivanov\tUsers");
    expected.removeAll("_ivanov\tKonstr, Users");
    EXPECT_EQ(listed(), expected);
    Result gone = run({"user", "delete", "ivanov", db}, admin);
    EXPECT_EQ(gone.rc, 1);
    EXPECT_TRUE(gone.err.startsWith("error 3265: ")) << gone.err.toStdString();
    // Another administrator may act; the last administrator cannot be deleted.
    ASSERT_EQ(run({"user", "delete", "admin", db}, {"OSL_ADMIN_USER=boss", "OSL_ADMIN_PASSWORD=pw-boss"}).rc, 0);
    Result last = run({"user", "delete", "boss", db}, {"OSL_ADMIN_USER=boss", "OSL_ADMIN_PASSWORD=pw-boss"});
    EXPECT_EQ(last.rc, 1);
    EXPECT_TRUE(last.err.startsWith("error 3033: ")) << last.err.toStdString();
    EXPECT_TRUE(listed().contains("boss\tUsers, Admins"));
}

// What is found at the database's path is said: something there that is no file is not "not found";
// a workgroup file of another installation, a damaged one and a missing one are named, as the
// program's start does;
// a login name that a list would show as another is refused.
TEST_F(OsldbTest, MessagesSayWhatWasFoundAndNameTheFiles) {
    create();
    const QString own = dir.filePath("own.mdw");
    ASSERT_TRUE(QFile::copy(mdw, own));
    const QString folder = dir.filePath("folder.mdb"), fifo = dir.filePath("fifo.mdb");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mdb"));
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    for (const QString& path : {QStringLiteral("/dev/null"), folder, fifo}) {
        for (const QStringList& args : {QStringList{"check", path}, QStringList{"sql", path, "SELECT 1"},
                                        QStringList{"user", "list", path}}) {
            Result r = run(args);
            EXPECT_EQ(r.rc, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.startsWith("error 3343: '" + path + "' не является файлом базы данных: "))
                << r.err.toStdString();
        }
    }
    Result missing = run({"check", dir.filePath("none.mdb")});
    EXPECT_TRUE(missing.err.contains(QStringLiteral("Не удается найти файл"))) << missing.err.toStdString();

    // the workgroup file of another installation beside the database
    const QString other = dir.filePath("Other.mdb");
    ASSERT_EQ(run({"create", other}, {"OSL_ADMIN_PASSWORD=other-admin-pw"}).rc, 0);
    ASSERT_TRUE(QFile::remove(mdw));
    ASSERT_TRUE(QFile::copy(dir.filePath("Other.mdw"), mdw));
    for (const QStringList& args : {QStringList{"user", "list", db}, QStringList{"user", "delete", "x", db}}) {
        Result r = run(args, {"OSL_ADMIN_PASSWORD=" + kAdminPwd});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(ini) && r.err.contains(mdw) && r.err.contains(QStringLiteral("разным установкам")))
            << r.err.toStdString();
    }
    // a workgroup file damaged past its first page
    ASSERT_TRUE(QFile::remove(mdw));
    ASSERT_TRUE(QFile::copy(own, mdw));
    {
        QFile f(mdw);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 2 * 4096 + 3000);
        f.seek(2 * 4096);
        f.write(QByteArray(3000, 'x'));
    }
    for (const QStringList& args : {QStringList{"user", "list", db}, QStringList{"user", "add", "x", "Users", db}}) {
        Result r = run(args, {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "OSL_PASSWORD=pw"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Файл рабочей группы %1 повреждён").arg(mdw))) << r.err.toStdString();
    }
    // no workgroup file at all
    ASSERT_TRUE(QFile::remove(mdw));
    for (const QStringList& args : {QStringList{"user", "list", db}, QStringList{"user", "add", "x", "Users", db}}) {
        Result r = run(args, {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "OSL_PASSWORD=pw"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.startsWith("error 3028: ") && r.err.contains(mdw)) << r.err.toStdString();
    }
}

TEST_F(OsldbTest, ALoginNameWithAnInvisibleCharacterIsRefused) {
    create();
    const QStringList env = {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "OSL_PASSWORD=pw"};
    ASSERT_EQ(run({"user", "add", "ivanov", "Konstr", db}, env).rc, 0);
    for (const QString& name : {QStringLiteral("ivanov") + QChar(0x200B), QStringLiteral("iva") + QChar(0x202E) + "von",
                                QString::fromUtf8("\xEF\xBD\x89vanov")}) {
        Result r = run({"user", "add", name, "Konstr", db}, env);
        EXPECT_EQ(r.rc, 1) << name.toStdString();
        EXPECT_TRUE(r.err.startsWith("error 3030: ") || r.err.startsWith("error 3390: ")) << r.err.toStdString();
    }
    EXPECT_EQ(listed().size(), 4); // admin, _Guest, ivanov, _ivanov
}

// A login that looks like an existing one ("I" for "l", "0" for "o", "rn" for "m") is refused
// with the existing login named; a name of its own is added.
TEST_F(OsldbTest, ALookAlikeLoginIsRefusedNamingTheExistingOne) {
    create();
    const QStringList env = {"OSL_ADMIN_PASSWORD=" + kAdminPwd, "OSL_PASSWORD=pw"};
    for (const char* name : {"volkova", "ivanov", "smirnov", "olga"})
        ASSERT_EQ(run({"user", "add", name, "Konstr", db}, env).rc, 0) << name;
    const struct {
        const char* name;
        const char* existing;
    } pairs[] = {{"voIkova", "volkova"}, {"lvanov", "ivanov"}, {"srnirnov", "smirnov"}, {"0lga", "olga"}, {"VOLKOVA", "volkova"}};
    for (const auto& p : pairs) {
        Result r = run({"user", "add", p.name, "Technolog", db}, env);
        EXPECT_EQ(r.rc, 1) << p.name;
        EXPECT_TRUE(r.err.contains(QStringLiteral("\"%1\"").arg(QLatin1String(p.existing))) ||
                    r.err.contains(QStringLiteral("'%1'").arg(QLatin1String(p.existing))))
            << p.name << ": " << r.err.toStdString();
    }
    EXPECT_EQ(run({"user", "add", "volkov", "Technolog", db}, env).rc, 0);
    EXPECT_EQ(listed().size(), 12); // admin, _Guest, the five logins and their role accounts
}

TEST_F(OsldbTest, SqlPrintsFieldNamesAndRowsTabSeparated) {
    create();
    Result ins = sql(QStringLiteral("INSERT INTO Status (StName) VALUES ('Проверка')"));
    ASSERT_EQ(ins.rc, 0) << ins.err.toStdString();
    EXPECT_TRUE(ins.out.isEmpty());

    Result q = sql(QStringLiteral("SELECT StName, Null AS NoValue, 2.5 AS Half FROM Status WHERE StName = 'ПРОВЕРКА'"));
    ASSERT_EQ(q.rc, 0) << q.err.toStdString();
    EXPECT_EQ(q.out, QStringLiteral("StName\tNoValue\tHalf\nПроверка\t\t2.5\n"));

    // Repeated column names are named as DAO names them.
    Result dup = sql(QStringLiteral("SELECT a.StName, b.StName FROM Status AS a INNER JOIN Status AS b ON a.ID = b.ID "
                                    "WHERE a.StName = 'Kit'"));
    ASSERT_EQ(dup.rc, 0) << dup.err.toStdString();
    EXPECT_EQ(dup.out, QStringLiteral("a.StName\tb.StName\nKit\tKit\n"));

    Result none = sql(QStringLiteral("SELECT StName FROM Status WHERE StName = 'nothing such'"));
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(none.out, QStringLiteral("StName\n"));
}

TEST_F(OsldbTest, SqlFailureGivesErrorNumberAndExitStatus1) {
    create();
    Result r = sql(QStringLiteral("SELECT * FROM NoSuchTable"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QRegularExpression("^error 3078: .+\n$").match(r.err).hasMatch()) << r.err.toStdString();
    Result dup = sql(QStringLiteral("INSERT INTO Status (StName) VALUES ('kit')"));
    EXPECT_EQ(dup.rc, 1);
    EXPECT_TRUE(dup.err.startsWith("error 3022: ")) << dup.err.toStdString();
    Result missing = run({"sql", dir.filePath("none.mdb"), "SELECT 1"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.startsWith("error 3024: ")) << missing.err.toStdString();
}

// The file's columns keep what the server's keep, also for a statement of the tool, which no rule of
// the program's connection guards: a text or a number past the type in a number column (the journal's
// day, an amount, a level) is refused naming the column, and nothing is written.
TEST_F(OsldbTest, SqlCannotPutATextIntoANumberColumn) {
    create();
    ASSERT_EQ(sql("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (7, 46000, 0.25)").rc, 0);
    ASSERT_EQ(sql("INSERT INTO SpcM (AssmID, PartID, Amount) VALUES (1, 2, 3.5)").rc, 0);
    ASSERT_EQ(sql("INSERT INTO SpcK (AssmID, PartID, Amount) VALUES (1, 2, 3)").rc, 0);
    const struct {
        const char* statement;
        const char* column;
    } refused[] = {
        {"UPDATE LogItem SET [Date] = 'вчера'", "Date"},
        {"UPDATE LogItem SET [Date] = 1e300", "Date"},
        {"UPDATE SpcM SET Amount = 'много'", "Amount"},
        {"INSERT INTO DSI (PartNumb, Signature) VALUES ('x', 'высокий')", "Signature"},
        {"INSERT INTO DSI (PartNumb, Signature) VALUES ('x', 1e300)", "Signature"},
        // a fraction in a whole-number or a Yes/No column, which the check and the copy refuse too
        {"UPDATE SpcK SET Amount = 2.5", "Amount"},
        {"UPDATE SpcK SET Amount = Amount * 1.5", "Amount"},
        {"INSERT INTO DSI (PartNumb, Signature) VALUES ('x', 1.5)", "Signature"},
        {"INSERT INTO DSI (PartNumb, SubAssm) VALUES ('x', 0.5)", "SubAssm"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.statement);
        Result r = sql(QString::fromUtf8(c.statement));
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("error 3421: Ошибка преобразования типа данных: поле '%1' хранит")
                                         .arg(QString::fromUtf8(c.column))))
            << r.err.toStdString();
    }
    EXPECT_EQ(sql("SELECT [Date] & '|' & ItemID AS d FROM LogItem").out, QStringLiteral("d\n46000|7\n"));
    EXPECT_EQ(sql("SELECT Amount FROM SpcM").out, QStringLiteral("Amount\n3.5\n"));
    EXPECT_EQ(sql("SELECT count(*) AS n FROM DSI WHERE PartNumb = 'x'").out, QStringLiteral("n\n0\n"));
    EXPECT_EQ(sql("SELECT Amount FROM SpcK").out, QStringLiteral("Amount\n3\n"));
    // numbers are taken, a big one in a number column too, a whole one written with a point
    EXPECT_EQ(sql("UPDATE SpcK SET Amount = 4.0").rc, 0);
    EXPECT_EQ(sql("SELECT Amount FROM SpcK").out, QStringLiteral("Amount\n4\n"));
    Result checked = run({"check", db});
    EXPECT_EQ(checked.rc, 0) << checked.out.toStdString();
    EXPECT_EQ(sql("UPDATE SpcM SET Amount = 1e300").rc, 0);
    EXPECT_EQ(sql("UPDATE LogItem SET [Date] = '46001'").rc, 0);
    EXPECT_EQ(sql("SELECT [Date] AS d FROM LogItem").out, QStringLiteral("d\n46001\n"));
}

TEST_F(OsldbTest, SecretsAreReadableByOwnerAndGroupOnly) {
    create();
    for (const QString& p : {ini, mdw, db}) {
        SCOPED_TRACE(p.toStdString());
        const QFile::Permissions perms = QFile::permissions(p);
        EXPECT_FALSE(perms & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        EXPECT_TRUE(perms & QFile::ReadGroup);
    }
    EXPECT_FALSE(QFile::permissions(ini) & QFile::WriteGroup);
    // A later change of a setting keeps the file closed to others.
    dao::Settings::SetDatabasePath(db);
    dao::Settings::SetValue("ExportFolder", dir.filePath("out"));
    EXPECT_FALSE(QFile::permissions(ini) & QFile::ReadOther);
}

TEST_F(OsldbTest, AnInterruptedRunLeavesNothingAndTheNextRunSucceeds) {
    // Killed in the middle of filling a demo database: the staged files never reach their names.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("OSL_ADMIN_PASSWORD", kAdminPwd);
    p.setProcessEnvironment(e);
    p.start(toolPath(), {"demo", db, "--scale", "30"});
    ASSERT_TRUE(p.waitForStarted());
    QString staged;
    for (int i = 0; i < 600 && staged.isEmpty() && p.state() == QProcess::Running; ++i) {
        for (const QFileInfo& fi : QDir(dir.path()).entryInfoList({".osldb-*"}, QDir::Dirs | QDir::Hidden))
            if (QFile::exists(fi.filePath() + "/Base.mdw")) staged = fi.filePath();
        if (staged.isEmpty()) QThread::msleep(20);
    }
    ASSERT_FALSE(staged.isEmpty()) << "no staged installation seen";
    p.kill();
    p.waitForFinished();
    for (const QString& f : {db, mdw, ini}) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    Result again = run({"create", db}, {"OSL_ADMIN_PASSWORD=" + kAdminPwd});
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    for (const QString& f : {db, mdw, ini}) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
}

TEST_F(OsldbTest, CheckRunsTheIntegrityCheckWithTheEnginesCollationAndCountsRows) {
    create();
    ASSERT_EQ(sql("INSERT INTO Status (StName) VALUES ('Проверка')").rc, 0);
    ASSERT_EQ(sql("INSERT INTO Status (StName) VALUES ('аб')").rc, 0);
    Result ok = run({"check", db});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.startsWith("integrity check: ok\n")) << ok.out.toStdString();
    EXPECT_TRUE(QRegularExpression("\nStatus\t4\n").match(ok.out).hasMatch()) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains("\nDSI\t")) << ok.out.toStdString();

    // An index written in another order than the engine's text collation: the file opens and reads,
    // only the check finds it.
    QString index;
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        sqlite3_create_collation(h, "JETNOCASE", SQLITE_UTF8, nullptr,
                                 [](void*, int na, const void* a, int nb, const void* b) {
                                     const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
                                     return c != 0 ? -c : nb - na; // reversed
                                 });
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Status' "
                              "AND sql LIKE '%StName%'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) index = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        ASSERT_FALSE(index.isEmpty());
        ASSERT_EQ(sqlite3_exec(h, ("REINDEX \"" + index.toUtf8() + "\"").constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(h);
        sqlite3_close(h);
    }
    ASSERT_EQ(sql("SELECT count(*) AS n FROM Status").out, "n\n4\n");
    const QByteArray misordered = digest(db);
    Result order = run({"check", db});
    EXPECT_EQ(order.rc, 1);
    EXPECT_TRUE(order.out.startsWith("integrity check: ")) << order.out.toStdString();
    EXPECT_TRUE(order.out.contains(index)) << order.out.toStdString();
    EXPECT_FALSE(order.out.contains("\nStatus\t")) << order.out.toStdString();
    EXPECT_EQ(digest(db), misordered);

    // Damage past the first pages: the check reports it, naming the file, and fails; the file is
    // not changed by it.
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        ASSERT_GT(size, 16384);
        for (qint64 at = 8192; at + 512 < size; at += 4096) {
            f.seek(at);
            f.write(QByteArray(512, '\x7f'));
        }
    }
    const QByteArray damaged = digest(db);
    Result bad = run({"check", db});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_FALSE(bad.out.startsWith("integrity check: ok")) << bad.out.toStdString();
    EXPECT_TRUE(bad.err.contains(QDir::toNativeSeparators(db))) << bad.err.toStdString();
    EXPECT_EQ(digest(db), damaged);
}

// A writer killed in the middle of a write leaves its rollback journal: the check plays it back as
// the next client would and finds the file intact. A server installation is not a file to check.
// A writer of the file that crashes in the middle of a large write: its rollback journal stays.
void crashAWriter(const QString& db) {
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(db).constData(), &h);
        sqlite3_exec(h, "PRAGMA cache_size=8; BEGIN; CREATE TABLE Crash(x); "
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                        "INSERT INTO Crash SELECT randomblob(200) FROM n",
                     nullptr, nullptr, nullptr);
        _exit(0); // as killed: no commit, no rollback, the journal stays
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(QFileInfo(db + "-journal").size() > 0) << "no journal left";
}

TEST_F(OsldbTest, CheckPlaysBackTheJournalOfACrashedWriterAndRefusesAServer) {
    create();
    const QString before = sql("SELECT count(*) AS n FROM Status").out;
    crashAWriter(db);

    Result r = run({"check", db});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith("rollback journal of an interrupted write played back")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("integrity check: ok\n")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Crash")) << r.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db + "-journal"));
    EXPECT_EQ(sql("SELECT count(*) AS n FROM Status").out, before);

    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Server=host=/nonexistent-osl-server dbname=osl user=osl\n");
    f.close();
    Result server = run({"check", db});
    EXPECT_EQ(server.rc, 1);
    EXPECT_TRUE(server.err.contains("only a database file")) << server.err.toStdString();
    // … and names what to run instead
    EXPECT_TRUE(server.err.contains("pg_amcheck")) << server.err.toStdString();
}

// The copy and the printing of the time zone only read the file: a crashed writer's journal beside
// it is named with what to run (the check plays it back), not taken for a file of another format;
// the file and its journal stay.
TEST_F(OsldbTest, ACopyOfAFileWithACrashedWritersJournalNamesItAndTheCheck) {
    create();
    crashAWriter(db);
    const QByteArray before = digest(db), journal = digest(db + "-journal");
    const struct {
        QStringList args;
        const char* then;
    } readers[] = {{{"copy", db, "host=/nonexistent-osl-server dbname=osl user=osl"}, "nothing was written to the server"},
                   {{"timezone", db}, "then run osldb timezone again"}};
    for (const auto& c : readers) {
        Result r = run(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.err.contains("rollback journal") && r.err.contains(QDir::toNativeSeparators(db + "-journal")) &&
                    r.err.contains("osldb check") && r.err.contains(c.then))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QString::fromUtf8("Нераспознаваемый формат"))) << r.err.toStdString();
        EXPECT_EQ(digest(db), before);
        EXPECT_EQ(digest(db + "-journal"), journal);
    }
    // once checked, the copy goes on to the server (here none)
    ASSERT_EQ(run({"check", db}).rc, 0);
    Result after = run({"copy", db, "host=/nonexistent-osl-server dbname=osl user=osl"});
    EXPECT_EQ(after.rc, 1);
    EXPECT_FALSE(after.err.contains("rollback journal")) << after.err.toStdString();
}

// A file made by an older schema gets the indexes of this one: an index on other columns is made
// anew, a missing one is made, the rows stay, and a second run has nothing to do.
TEST_F(OsldbTest, IndexesBringsAnOlderFilesIndexesToTheSchema) {
    create();
    EXPECT_TRUE(run({"indexes", db}).out.isEmpty());
    ASSERT_EQ(sql("INSERT INTO Status (StName) VALUES ('Проверка')").rc, 0);
    for (const char* older : {"DROP INDEX DSI_ClassID", "CREATE INDEX DSI_ClassID ON DSI (ClassID)",
                              "DROP INDEX FirstUseDSI_PartNumbF", "DROP INDEX LogSpc_Date_AssmPN",
                              "CREATE INDEX LogSpc_Date_AssmPN ON LogSpc (Date, AssmPN)"})
        ASSERT_EQ(sql(older).rc, 0) << older;
    Result r = run({"indexes", db});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "DSI_ClassID\nFirstUseDSI_PartNumbF\nLogSpc_Date_AssmPN\n");
    EXPECT_TRUE(sql("SELECT sql FROM sqlite_master WHERE name = 'DSI_ClassID'").out.contains("(ClassID, PartNumb)"));
    EXPECT_TRUE(sql("SELECT sql FROM sqlite_master WHERE name = 'LogSpc_Date_AssmPN'").out.contains("(Date, AssmPN, PartPN)"));
    EXPECT_EQ(sql("SELECT StName FROM Status WHERE StName = 'Проверка'").out, "StName\nПроверка\n");
    EXPECT_EQ(run({"check", db}).rc, 0);
    EXPECT_TRUE(run({"indexes", db}).out.isEmpty());
}

TEST_F(OsldbTest, DemoWithoutATerminalMakesAndShowsARandomAdministratorPassword) {
    Result r = run({"demo", db}); // no OSL_ADMIN_PASSWORD, no terminal
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("administrator \"admin\", password \\(shown only now\\): (\\S+)\n").match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    const QString pw = m.captured(1);
    EXPECT_GE(pw.size(), 12);
    dao::DBEngine::SetSystemDB(mdw);
    EXPECT_EQ(errorOf([&] { dao::DBEngine::CreateWorkspace("MyWS", "admin", pw); }), 0);
    // Stored nowhere in the clear.
    for (const QString& f : {db, mdw, ini}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(pw.toUtf8())) << f.toStdString();
    }
}

} // namespace

// Stands between a client and the server's Unix socket and passes everything through until the
// client sends the `nth` statement holding `cut`: then it drops the connection, and again at each
// such statement after it, as a server that is down from that moment on does.
class CuttingProxy {
public:
    CuttingProxy(const QString& serverSocket, const QString& socket, const QByteArray& cut, int nth = 1)
        : target_(QFile::encodeName(serverSocket)), cut_(cut), nth_(nth) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = address(QFile::encodeName(socket));
        ok_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 8) == 0;
        if (ok_) thread_ = std::thread([this] { loop(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    bool ok() const { return ok_; }
    bool cut() const { return done_; }

private:
    static sockaddr_un address(const QByteArray& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
        return a;
    }
    static bool sendAll(int fd, const char* p, ssize_t n) {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= k;
        }
        return true;
    }
    void loop() {
        struct Pair {
            int client, server;
            QByteArray seen; // the client's last bytes: a statement may come in two reads
        };
        std::vector<Pair> pairs;
        char buf[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0) continue;
            const size_t polled = pairs.size(); // a connection accepted now is polled next round
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(listen_, nullptr, nullptr);
                const int t = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un a = address(target_);
                if (c >= 0 && t >= 0 && ::connect(t, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                    pairs.push_back({c, t, {}});
                else {
                    if (c >= 0) ::close(c);
                    if (t >= 0) ::close(t);
                }
            }
            std::vector<Pair> kept;
            for (size_t i = 0; i < pairs.size(); ++i) {
                Pair& p = pairs[i];
                if (i >= polled) {
                    kept.push_back(p);
                    continue;
                }
                bool open = true;
                if (fds[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::read(p.client, buf, sizeof buf);
                    p.seen = p.seen.right(cut_.size()) + QByteArray(buf, n > 0 ? int(n) : 0);
                    if (n > 0 && p.seen.contains(cut_) && ++met_ >= nth_) {
                        done_ = true;
                        open = false;
                    } else
                        open = n > 0 && sendAll(p.server, buf, n);
                }
                if (open && (fds[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::read(p.server, buf, sizeof buf);
                    open = n > 0 && sendAll(p.client, buf, n);
                }
                if (open)
                    kept.push_back(p);
                else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            pairs = std::move(kept);
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }
    QByteArray target_, cut_;
    int nth_, met_ = 0;
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false}, done_{false};
    std::thread thread_;
};

// Server installations: an empty database of the test server for each test, dropped with the roles
// of its workgroup at the end.
class OsldbServerTest : public OsldbTest {
protected:
    OsldbServerTest() { serverCase = true; }
    void SetUp() override {
        OsldbTest::SetUp();
        server = qEnvironmentVariable("OSL_TEST_SERVER");
        if (server.isEmpty()) GTEST_SKIP() << "runs on a server (OSL_TEST_SERVER)";
        name = QStringLiteral("osl_u_%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
        maintenance = dao::pg::Connect(server);
        maintenance->command(("CREATE DATABASE " + name).toUtf8());
        conninfo = server + " dbname=" + name;
    }
    void TearDown() override {
        if (!maintenance) return;
        // the owner (no superuser) may not end the logins' sessions: they are closed here, and the
        // server waits for those of the tool's ended runs
        dao::pg::ForgetDatabase(conninfo);
        maintenance->command(("DROP DATABASE IF EXISTS " + name).toUtf8());
        dao::pg::Result roles = maintenance->run("SELECT rolname FROM pg_roles WHERE left(rolname, length($1)) = $1",
                                                 {name + QLatin1Char('.')});
        for (int i = 0; i < roles.rows(); ++i) maintenance->command("DROP ROLE " + maintenance->ident(roles.text(i, 0)));
    }

    // A fresh login, as the start-up makes it.
    int login(const QString& account, const QString& pw) {
        dao::DBEngine::SetSystemDB(mdw);
        dao::Settings::SetDatabasePath(db);
        return errorOf([&] { dao::DBEngine::CreateWorkspace("MyWS", account, pw); });
    }
    // A statement as the login's role account: the rights of its group on the server.
    int writes(const QString& login, const QString& sql) {
        dao::DBEngine::SetSystemDB(mdw);
        dao::Settings::SetDatabasePath(db);
        return errorOf([&] {
            auto ws = dao::DBEngine::CreateWorkspace("MyWS", "_" + login, dao::DeriveRolePassword(setting("RoleKey"), login));
            ws->OpenDatabase(db)->Execute(sql);
        });
    }

    // A proxy of the test server's socket that cuts the connection at the `nth` statement holding
    // `cut`, and the connection string of this test's database through it; null when the server has
    // no Unix socket.
    std::unique_ptr<CuttingProxy> cutAt(const QByteArray& cut, int nth, QString* through) {
        static const QRegularExpression hostRe(QStringLiteral("\\bhost=(\\S+)")), portRe(QStringLiteral("\\bport=(\\d+)"));
        const QString host = hostRe.match(server).captured(1);
        if (!host.startsWith(u'/')) return nullptr;
        const QString port = portRe.match(server).hasMatch() ? portRe.match(server).captured(1) : QStringLiteral("5432");
        auto proxy = std::make_unique<CuttingProxy>(host + "/.s.PGSQL." + port, proxyDir.path() + "/.s.PGSQL." + port, cut, nth);
        *through = QString(server).replace(hostRe, "host=" + proxyDir.path()) + " dbname=" + name;
        return proxy;
    }

    QTemporaryDir proxyDir;

    // A command of accounts started with the tool's fault hook: it stops between its two commits.
    std::unique_ptr<QProcess> startStopped(const QStringList& args, const QStringList& env, const QString& how) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"OSL_ADMIN_PASSWORD", "OSL_ADMIN_USER", "OSL_PASSWORD", "OSL_SETTINGS"}) e.remove(QString::fromLatin1(v));
        for (const QString& kv : env + QStringList{"OSLDB_BETWEEN_COMMITS=" + how}) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p->setProcessEnvironment(e);
        p->setWorkingDirectory(dir.path());
        p->setReadChannel(QProcess::StandardError);
        p->start(toolPath(), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Waits until the command sits between its commits; false when it ended before.
    bool between(QProcess& p) {
        QByteArray err;
        while (!err.contains("between the commits")) {
            if (!p.waitForReadyRead(60000)) {
                ADD_FAILURE() << "no stop between the commits: " << (err + p.readAllStandardError()).toStdString();
                return false;
            }
            err += p.readAllStandardError();
        }
        return true;
    }
    // The killed command's session is gone with what it held.
    void sessionEnded() {
        for (int i = 0; i < 600 && locks(true) > 0; ++i) QThread::msleep(50);
        EXPECT_EQ(locks(true), 0);
    }
    // Advisory locks in the installation's database (held, or waited for).
    int locks(bool granted) {
        return maintenance
            ->run("SELECT 1 FROM pg_locks l JOIN pg_database d ON d.oid = l.database WHERE l.locktype = 'advisory' "
                  "AND d.datname = $1 AND l.granted = $2",
                  {name, granted ? QStringLiteral("true") : QStringLiteral("false")})
            .rows();
    }
    QStringList inFile() { return sortedFolded(dao::detail::Workgroup(mdw).Users()); }
    QStringList onServer() {
        const QString prefix = dao::pg::RoleName(conninfo, QString());
        dao::pg::Result r = maintenance->run("SELECT substr(rolname, length($1) + 1) FROM pg_roles WHERE starts_with(rolname, $1) "
                                             "AND (rolcanlogin OR substr(rolname, length($1) + 1, 1) = '_')",
                                             {prefix});
        QStringList names;
        for (int i = 0; i < r.rows(); ++i) names << r.text(i, 0);
        return sortedFolded(names);
    }
    void installation() {
        Result made = run({"create", "--server", conninfo, db}, admin);
        ASSERT_EQ(made.rc, 0) << made.err.toStdString();
        ASSERT_EQ(run({"user", "add", "ivanov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-i"}).rc, 0);
    }
    // The accounts a server installation keeps in each of its two places, case-folded and sorted.
    static QStringList sortedFolded(QStringList names) {
        for (QString& n : names) n = n.toCaseFolded();
        names.sort();
        return names;
    }

    const QStringList admin = {"OSL_ADMIN_PASSWORD=" + kAdminPwd};
    const QString designer = "UPDATE DSI SET Signature = 7 WHERE ID = 0";
    const QString buyer = "UPDATE Suppliers SET Addr = 'x' WHERE ID = 0";
    QString server, name, conninfo;
    std::unique_ptr<dao::pg::Link> maintenance;
};

// Every change of `user` reaches the server's roles, as a fresh login there shows.
TEST_F(OsldbServerTest, UserChangesAreSeenByAFreshServerLogin) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();

    ASSERT_EQ(run({"user", "add", "ivanov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-1"}).rc, 0);
    EXPECT_EQ(login("ivanov", "pw-1"), 0);
    EXPECT_EQ(login("ivanov", "pw-2"), dao::errInvalidAccount);
    EXPECT_EQ(writes("ivanov", designer), 0);
    EXPECT_EQ(writes("ivanov", buyer), 3112);

    ASSERT_EQ(run({"user", "password", "ivanov", db}, admin + QStringList{"OSL_PASSWORD=pw-2"}).rc, 0);
    EXPECT_EQ(login("ivanov", "pw-1"), dao::errInvalidAccount);
    EXPECT_EQ(login("ivanov", "pw-2"), 0);

    ASSERT_EQ(run({"user", "group", "ivanov", "Buyer", db}, admin).rc, 0);
    EXPECT_EQ(listed(), (QStringList{"admin\tUsers, Admins", "_Guest\tUsers", "ivanov\tUsers", "_ivanov\tUsers, Buyer"}));
    EXPECT_EQ(writes("ivanov", designer), 3112);
    EXPECT_EQ(writes("ivanov", buyer), 0);

    ASSERT_EQ(run({"user", "delete", "ivanov", db}, admin).rc, 0);
    EXPECT_EQ(login("ivanov", "pw-2"), dao::errInvalidAccount);
    EXPECT_EQ(maintenance->run("SELECT 1 FROM pg_roles WHERE rolname = $1", {dao::pg::RoleName(conninfo, "ivanov")}).rows(), 0);
}

TEST_F(OsldbServerTest, AnAdministratorChangesHisOwnPasswordWithTheOldOne) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    anAdministratorChangesHisOwnPassword();
    EXPECT_EQ(login("admin", "new-2"), 0);
    EXPECT_EQ(login("boss", "boss-4"), 0);
}

// A server database made by an older version gets this one's indexes with its rules: one on other
// columns is made anew, a missing one made, and a second run has nothing to do.
TEST_F(OsldbServerTest, RolesBringAnOlderDatabasesIndexesToTheSchema) {
    create();
    ASSERT_EQ(run({"copy", db, conninfo}).rc, 0);
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("Server=" + conninfo + "\n").toUtf8());
    }
    ASSERT_EQ(run({"user", "roles", db}, admin).rc, 0);
    auto owner = dao::pg::Connect(conninfo);
    owner->command("DROP INDEX logspc_date_assmpn");
    owner->command("CREATE INDEX logspc_date_assmpn ON logspc (date, assmpn)");
    owner->command("DROP INDEX dsi_classid");
    const auto columns = [&](const char* index) {
        return owner->run("SELECT array_to_string(array(SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                          "CROSS JOIN unnest(i.indkey::int2[]) WITH ORDINALITY AS k(n, o) JOIN pg_attribute a ON "
                          "a.attrelid = i.indrelid AND a.attnum = k.n WHERE c.relname = $1 ORDER BY k.o), ',')",
                          {QString::fromLatin1(index)})
            .text(0, 0);
    };
    Result r = run({"user", "roles", db}, admin);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("index logspc_date_assmpn made\n") && r.out.contains("index dsi_classid made\n"))
        << r.out.toStdString();
    EXPECT_EQ(columns("logspc_date_assmpn"), "date,assmpn,partpn");
    EXPECT_EQ(columns("dsi_classid"), "classid,partnumb");
    Result again = run({"user", "roles", db}, admin);
    ASSERT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains("index ")) << again.out.toStdString();
}

// A file installation moved to the server: its accounts become the server's roles.
TEST_F(OsldbServerTest, RolesAfterACopyLetTheStartUpsLoginsIn) {
    create();
    ASSERT_EQ(run({"user", "add", "ivanov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-1"}).rc, 0);
    Result copied = run({"copy", db, conninfo});
    ASSERT_EQ(copied.rc, 0) << copied.err.toStdString();
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("Server=" + conninfo + "\n").toUtf8());
    }
    EXPECT_EQ(login("admin", kAdminPwd), dao::errInvalidAccount); // no server account yet

    Result made = run({"user", "roles", db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains("ivanov: no password on the server yet")) << made.out.toStdString();
    EXPECT_EQ(login("admin", kAdminPwd), 0);
    EXPECT_EQ(login("_Guest", dao::DeriveRolePassword(setting("RoleKey"), "Guest")), 0);
    // the own account's password is known only as a hash: it is set anew; until then its role
    // account opens nothing either
    EXPECT_EQ(login("ivanov", "pw-1"), dao::errInvalidAccount);
    EXPECT_EQ(writes("ivanov", designer), dao::errInvalidAccount);
    ASSERT_EQ(run({"user", "password", "ivanov", db}, admin + QStringList{"OSL_PASSWORD=pw-2"}).rc, 0);
    EXPECT_EQ(login("ivanov", "pw-2"), 0);
    EXPECT_EQ(writes("ivanov", designer), 0);
    EXPECT_EQ(writes("ivanov", buyer), 3112);

    // repeatable: a second run keeps what is there, the logins' passwords too, and makes a role
    // account that an earlier version let log in one that cannot
    const QString role = dao::pg::RoleName(conninfo, "_ivanov");
    maintenance->command("ALTER ROLE " + maintenance->ident(role) + " LOGIN PASSWORD 'derived'");
    // the guest's connection, should someone have changed its password, gets the derived one again
    maintenance->command("ALTER ROLE " + maintenance->ident(dao::pg::RoleName(conninfo, "_Guest")) + " PASSWORD 'changed'");
    Result again = run({"user", "roles", db}, admin);
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_EQ(maintenance->run("SELECT rolcanlogin::text FROM pg_roles WHERE rolname = $1", {role}).text(0, 0), "false");
    EXPECT_EQ(login("ivanov", "pw-2"), 0);
    EXPECT_EQ(writes("ivanov", designer), 0);
    EXPECT_EQ(login("_Guest", dao::DeriveRolePassword(setting("RoleKey"), "Guest")), 0);
    // every login, the ones made before a limit was kept too, holds a limited number of connections
    maintenance->command("ALTER ROLE " + maintenance->ident(dao::pg::RoleName(conninfo, "ivanov")) + " CONNECTION LIMIT -1");
    ASSERT_EQ(run({"user", "roles", db}, admin).rc, 0);
    for (const char* l : {"ivanov", "admin", "_Guest"})
        EXPECT_EQ(maintenance->run("SELECT rolconnlimit FROM pg_roles WHERE rolname = $1", {dao::pg::RoleName(conninfo, l)})
                      .text(0, 0),
                  QString::number(dao::pg::ConnectionLimit(l)))
            << l;
    // and keeps no transaction idle, nor a statement running, beyond its bounds
    for (const char* l : {"ivanov", "admin", "_Guest"}) {
        const QString config = maintenance->run("SELECT array_to_string(rolconfig, ' ') FROM pg_roles WHERE rolname = $1",
                                                {dao::pg::RoleName(conninfo, l)})
                                   .text(0, 0);
        EXPECT_TRUE(config.contains("idle_in_transaction_session_timeout=10000") && config.contains("statement_timeout=60000"))
            << l << ": " << config.toStdString();
    }
    // the tables' owner (no superuser) cannot refuse large objects: the tool names what a superuser runs
    EXPECT_TRUE(again.out.contains("REVOKE EXECUTE ON FUNCTION lo_creat(integer)")) << again.out.toStdString();
}

// The copy keeps the file's time zone; `timezone` changes the server's, which its rules and Now() read
// whatever zone a session has; a server installation made anew keeps the one given.
TEST_F(OsldbServerTest, TheCopyKeepsTheFilesTimeZoneAndTimezoneChangesTheServers) {
    ASSERT_EQ(run({"create", "--timezone", "Asia/Vladivostok", db}, admin).rc, 0);
    Result copied = run({"copy", db, conninfo});
    ASSERT_EQ(copied.rc, 0) << copied.err.toStdString();
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("Server=" + conninfo + "\n").toUtf8());
    }
    auto zone = [&] {
        auto l = dao::pg::Connect(conninfo);
        l->command("SET timezone = 'Pacific/Honolulu'");
        // the office's wall clock, not the session's
        const bool office = l->run("SELECT abs(jet_now() - (extract(epoch from date_trunc('second', now() AT TIME ZONE "
                                   "osl_zone())) / 86400 + 25569)) < 0.0001",
                                   {})
                                .text(0, 0) == u"t";
        const QString z = l->run("SELECT osl_zone()", {}).text(0, 0);
        dao::pg::Release(std::move(l));
        EXPECT_TRUE(office) << z.toStdString();
        return z;
    };
    EXPECT_EQ(zone(), "Asia/Vladivostok");
    Result r = run({"timezone", db, "Europe/Moscow"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Europe/Moscow\n");
    EXPECT_EQ(zone(), "Europe/Moscow");
    EXPECT_EQ(run({"timezone", db}).out, "Europe/Moscow\n");
}

// Where the owner of the tables (no superuser) cannot refuse large objects, "create --server" says so
// with the statement a superuser runs. A bound a login switched off for itself (its own ALTER ROLE …
// SET, everywhere or in this database) holds until "user roles" puts it back and names it.
TEST_F(OsldbServerTest, CreateNamesTheLargeObjectsStatementAndRolesPutBackTheBoundsALoginChanged) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains("REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid)")) << made.out.toStdString();
    ASSERT_EQ(run({"user", "add", "kuznetsov", "Buyer", db}, admin + QStringList{"OSL_PASSWORD=pw-1"}).rc, 0);
    const QString role = dao::pg::RoleName(conninfo, "kuznetsov");
    const auto session = [&] { return std::make_unique<dao::pg::Link>(conninfo, dao::pg::Login{role, "pw-1", {}}); };
    {
        auto own = session();
        own->command("ALTER ROLE " + own->ident(role) + " SET statement_timeout = 0");
        own->command("ALTER ROLE " + own->ident(role) + " IN DATABASE " + own->ident(name)
                     + " SET idle_in_transaction_session_timeout = 0");
        auto next = session();
        EXPECT_EQ(next->runOnce("SHOW statement_timeout", {}).text(0, 0), "0");
        EXPECT_EQ(next->runOnce("SHOW idle_in_transaction_session_timeout", {}).text(0, 0), "0");
    }
    Result roles = run({"user", "roles", db}, admin);
    ASSERT_EQ(roles.rc, 0) << roles.err.toStdString();
    EXPECT_TRUE(roles.out.contains("kuznetsov: statement_timeout = 0, set on the login; put back to 60000 ms"))
        << roles.out.toStdString();
    EXPECT_TRUE(roles.out.contains("kuznetsov: idle_in_transaction_session_timeout = 0 in this database, set on the "
                                   "login; removed, idle_in_transaction_session_timeout = 10000 ms again"))
        << roles.out.toStdString();
    auto next = session();
    EXPECT_EQ(next->runOnce("SHOW statement_timeout", {}).text(0, 0), "1min");
    EXPECT_EQ(next->runOnce("SHOW idle_in_transaction_session_timeout", {}).text(0, 0), "10s");
    next.reset();
    // bounds as they were set are not named again
    Result again = run({"user", "roles", db}, admin);
    ASSERT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains("set on the login")) << again.out.toStdString();
}

// Each line of "user roles" is true: once a superuser has refused large objects it no longer says
// that every login may make them, and a bound a login removed for itself (ALTER ROLE … RESET ALL) is
// named when it is set again.
TEST_F(OsldbServerTest, RolesSayOnlyWhatIsSoAfterTheRevokeAndAResetOfTheBounds) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    ASSERT_EQ(run({"user", "add", "kuznetsov", "Buyer", db}, admin + QStringList{"OSL_PASSWORD=pw-1"}).rc, 0);
    const QString role = dao::pg::RoleName(conninfo, "kuznetsov");
    {
        dao::pg::Link own(conninfo, dao::pg::Login{role, "pw-1", {}});
        own.command("ALTER ROLE " + own.ident(role) + " RESET ALL");
    }
    static const QRegularExpression userRe(QStringLiteral("\\buser=\\S+"));
    std::unique_ptr<dao::pg::Link> superuser;
    try {
        superuser = dao::pg::Connect(QString(conninfo).replace(userRe, QStringLiteral("user=postgres")));
    } catch (const osl::Error& e) {
        GTEST_SKIP() << "no superuser of the test server: " << e.description().toStdString();
    }
    superuser->command("REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid), lo_import(text), "
                       "lo_import(text, oid), lo_from_bytea(oid, bytea) FROM PUBLIC");
    superuser.reset(); // closed, not kept: the database is dropped at the end
    Result roles = run({"user", "roles", db}, admin);
    ASSERT_EQ(roles.rc, 0) << roles.err.toStdString();
    EXPECT_FALSE(roles.out.contains("large objects")) << roles.out.toStdString();
    for (const char* line : {"kuznetsov: statement_timeout not set on the login; set to 60000 ms",
                             "kuznetsov: idle_in_transaction_session_timeout not set on the login; set to 10000 ms"})
        EXPECT_TRUE(roles.out.contains(line)) << line << "\n" << roles.out.toStdString();
    // the logins made now, and those whose bounds hold, are not named
    EXPECT_FALSE(roles.out.contains("admin:")) << roles.out.toStdString();
    EXPECT_FALSE(run({"user", "roles", db}, admin).out.contains("on the login"));
}

// The copy keeps every stored value as it is: a journal's time and a date to the last bit of their
// day numbers, not rounded to a millisecond.
TEST_F(OsldbServerTest, ACopyKeepsStoredDayNumbersToTheLastBit) {
    create();
    {
        auto file = dao::detail::OpenDatabaseFile(db, false, false, setting("DatabasePassword"));
        file->Execute("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (1, 46000, ?)", {0.42000000000000004});
        file->Execute("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (2, 46001, ?)", {1.0 / 3.0});
        file->Close();
    }
    Result copied = run({"copy", db, conninfo});
    ASSERT_EQ(copied.rc, 0) << copied.err.toStdString();
    auto l = dao::pg::Connect(conninfo);
    const dao::pg::Result r = l->run("SELECT \"time\" FROM logitem WHERE itemid IN (1, 2) ORDER BY itemid", {});
    ASSERT_EQ(r.rows(), 2);
    EXPECT_EQ(r.value(0, 0, 0).toDouble(), 0.42000000000000004);
    EXPECT_EQ(r.value(1, 0, 0).toDouble(), 1.0 / 3.0);
}

// Once the copy has committed it is whole: the housekeeping after it (the statistics of the copied
// tables) meeting a server that goes away is a warning that says so, with the checksums printed and
// exit status 0; the next copy finds the whole copy.
TEST_F(OsldbServerTest, ACopyThatCommittedIsReportedWholeWhateverItsHousekeepingMeets) {
    create();
    ASSERT_EQ(sql("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (7, 46000, 0.25)").rc, 0);
    QString through;
    std::unique_ptr<CuttingProxy> proxy = cutAt("VACUUM", 1, &through);
    if (!proxy) GTEST_SKIP() << "the test server listens on no Unix socket";
    ASSERT_TRUE(proxy->ok());
    Result r = run({"copy", db, through});
    EXPECT_TRUE(proxy->cut()) << "the copy's housekeeping was not reached";
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("copied ") && r.out.contains("\nLogItem\t1\t")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("warning: the copy is committed and whole")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("error 3") && !r.err.contains("warning")) << r.err.toStdString();
    dao::pg::ForgetDatabase(conninfo);
    Result again = run({"copy", db, conninfo});
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("already holds a whole copy")) << again.out.toStdString();
}

// The server's installation files are closed to others as a file installation's are; a copy goes
// into an empty database only, and says so; as the tables' owner (no superuser) the copy and the
// roles run without a warning.
TEST_F(OsldbServerTest, FilesModesAnEmptyTargetAndNoWarningsAsAnOwnerThatIsNoSuperuser) {
    // the owner these tests run as is the README's: no superuser, may make roles and databases
    EXPECT_EQ(maintenance
                  ->run("SELECT rolsuper::text || ' ' || rolcreaterole::text || ' ' || rolcreatedb::text FROM pg_roles "
                        "WHERE rolname = current_user",
                        {})
                  .text(0, 0),
              "false true true");
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    for (const QString& p : {ini, mdw}) {
        SCOPED_TRACE(p.toStdString());
        const QFile::Permissions perms = QFile::permissions(p);
        EXPECT_FALSE(perms & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        EXPECT_TRUE(perms & QFile::ReadGroup);
    }
    EXPECT_FALSE(QFile::permissions(ini) & QFile::WriteGroup);
    EXPECT_TRUE(QFile::permissions(mdw) & QFile::WriteGroup);

    // a role made on the server outside the workgroup file is named as such
    maintenance->command("CREATE ROLE " + maintenance->ident(dao::pg::RoleName(conninfo, "ghost")));
    Result ghost = run({"user", "add", "ghost", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-g"});
    EXPECT_EQ(ghost.rc, 1);
    EXPECT_TRUE(ghost.err.contains("error 3390") && ghost.err.contains("уже есть на сервере")) << ghost.err.toStdString();
    EXPECT_FALSE(listed().join('\n').contains("ghost"));

    // the copy of a file into the database the server installation made
    QTemporaryDir other;
    const QString file = other.filePath("File.mdb");
    ASSERT_EQ(run({"create", file}, admin).rc, 0);
    Result copied = run({"copy", file, conninfo});
    EXPECT_EQ(copied.rc, 1);
    EXPECT_TRUE(copied.err.contains("empty database")) << copied.err.toStdString();

    // into an empty one: no warning of the server (vacuum of what the owner does not own)
    maintenance->command(("CREATE DATABASE " + name + "_c").toUtf8());
    Result clean = run({"copy", file, server + " dbname=" + name + "_c"});
    maintenance->command(("DROP DATABASE " + name + "_c WITH (FORCE)").toUtf8());
    EXPECT_EQ(clean.rc, 0) << clean.err.toStdString();
    EXPECT_TRUE(clean.err.isEmpty()) << clean.err.toStdString();
}

// An older program (or a hand) left values in the file that their columns cannot hold: a text and
// a number past the calendar in a date column. The file refuses them now; the check names each by
// table, row and column and fails; a copy names them before it writes anything. An empty file is
// no database to check.
TEST_F(OsldbTest, CheckNamesStoredValuesTheirColumnsCannotHoldAndRefusesAnEmptyFile) {
    create();
    ASSERT_EQ(sql("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (7, 46000, 0.5)").rc, 0);
    for (const char* bad : {"UPDATE LogItem SET [Time] = 'завтра' WHERE ItemID = 7",
                            "UPDATE LogItem SET [Time] = 1e300 WHERE ItemID = 7"}) {
        Result r = sql(QString::fromUtf8(bad));
        EXPECT_EQ(r.rc, 1) << bad;
        EXPECT_TRUE(r.err.contains("error 3421") && r.err.contains("'Time'")) << r.err.toStdString();
    }
    Result clean = run({"check", db});
    EXPECT_EQ(clean.rc, 0) << clean.out.toStdString();
    EXPECT_TRUE(clean.out.contains("\nvalues: ok\n")) << clean.out.toStdString();
    // as an older file holds them: written past the file's check
    qint64 id = 0;
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA ignore_check_constraints = 1; "
                                  "UPDATE LogItem SET [Time] = 'завтра' WHERE ItemID = 7; "
                                  "INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (8, 46000, 1e300)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(h);
        id = sqlite3_last_insert_rowid(h);
        sqlite3_close(h);
    }
    Result found = run({"check", db});
    EXPECT_EQ(found.rc, 1);
    EXPECT_TRUE(found.out.contains(QString::fromUtf8("\tTime\tthe text 'завтра'"))) << found.out.toStdString();
    EXPECT_TRUE(found.out.contains(QStringLiteral("LogItem\tID=%1\tTime\tthe number 1.0e+300").arg(id)))
        << found.out.toStdString();
    Result copy = run({"copy", db, "host=/nonexistent-osl-server dbname=osl"});
    EXPECT_EQ(copy.rc, 1);
    EXPECT_TRUE(copy.err.contains(QStringLiteral("LogItem\tID=%1\tTime").arg(id)) && copy.err.contains("nothing was written"))
        << copy.err.toStdString();

    const QString empty = dir.filePath("Empty.mdb");
    { QFile f(empty); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    Result none = run({"check", empty});
    EXPECT_EQ(none.rc, 1);
    EXPECT_TRUE(none.err.contains("error 3343") && none.err.contains(QString::fromUtf8("файл пуст"))) << none.err.toStdString();
    EXPECT_FALSE(none.out.contains("integrity check: ok")) << none.out.toStdString();
}

// A copy is one transaction of the server with its schema: killed at any point it leaves the
// database empty or whole, and the next copy either makes it or finds the whole copy and prints its
// checksums again. A database that holds other tables is named as such, with the way out.
TEST_F(OsldbServerTest, ACopyKilledAtAnyPointLeavesTheDatabaseEmptyOrWhole) {
    create();
    ASSERT_EQ(sql("INSERT INTO LogItem (ItemID, [Date], [Time]) VALUES (7, 46000, 0.25)").rc, 0);
    // how long a whole copy takes here, for where to kill one
    QElapsedTimer clock;
    clock.start();
    Result first = run({"copy", db, conninfo});
    ASSERT_EQ(first.rc, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("copied ")) << first.out.toStdString();
    const qint64 whole = std::max<qint64>(clock.elapsed(), 20);
    Result again = run({"copy", db, conninfo});
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("already holds a whole copy") && again.out.contains("\nLogItem\t")) << again.out.toStdString();

    int empty = 0, made = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString target = name + QStringLiteral("_k");
        maintenance->command(("CREATE DATABASE " + target).toUtf8());
        const QString info = server + " dbname=" + target;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(toolPath(), {"copy", db, info});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(QRandomGenerator::global()->bounded(quint32(whole + whole / 4)));
        p.kill();
        p.waitForFinished(60000);
        // A run's session outlives its process for a moment; a session of the copy's own roles is not
        // ours to end, so the drop below waits for them as this does.
        const auto sessionsGone = [&] {
            for (int i = 0; i < 600 && maintenance->run("SELECT 1 FROM pg_stat_activity WHERE datname = $1", {target}).rows() > 0; ++i)
                QThread::msleep(50);
        };
        // the killed run's session ends (its transaction undone, or committed when it was done)
        sessionsGone();
        {
            auto l = dao::pg::Connect(info);
            const QStringList names = l->tableNames();
            if (names.isEmpty())
                ++empty;
            else
                ++made;
            l.reset();
        }
        Result next = run({"copy", db, info});
        EXPECT_EQ(next.rc, 0) << next.err.toStdString();
        EXPECT_FALSE(next.out.contains("DIFFERENT")) << next.out.toStdString();
        dao::pg::ForgetDatabase(info);
        sessionsGone();
        maintenance->command(("DROP DATABASE " + target + " WITH (FORCE)").toUtf8());
    }
    std::printf("killed copies: %d left the database empty, %d whole\n", empty, made);

    // tables that are no copy of this file: named, with what to do
    ASSERT_EQ(sql("INSERT INTO Status (StName) VALUES ('new')").rc, 0);
    Result other = run({"copy", db, conninfo});
    EXPECT_EQ(other.rc, 1);
    EXPECT_TRUE(other.err.contains("not a copy of this file") && other.err.contains("Status") &&
                other.err.contains("dropdb") && other.err.contains("empty database"))
        << other.err.toStdString();
}

// A missing or damaged workgroup file of a server installation is named with what is wrong, as on a
// file installation, by each command that writes it; nothing is made on the server.
TEST_F(OsldbServerTest, AnAccountCommandNamesAMissingOrDamagedWorkgroupFile) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    ASSERT_TRUE(QFile::copy(mdw, dir.filePath("kept.mdw")));
    const struct {
        const char* what;
        const char* said;
        QByteArray bytes; // empty: no file
    } cases[] = {{"deleted", "Не найден файл рабочей группы", {}}, {"overwritten", "повреждён", QByteArray(4096, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(mdw);
        if (!c.bytes.isEmpty()) {
            QFile f(mdw);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        for (const QStringList& args : {QStringList{"user", "add", "zz", "Konstr", db}, QStringList{"user", "delete", "zz", db},
                                        QStringList{"user", "roles", db}}) {
            Result r = run(args, admin + QStringList{"OSL_PASSWORD=pw-z"});
            EXPECT_EQ(r.rc, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.startsWith("error 3028: ") && r.err.contains(QDir::toNativeSeparators(mdw)) &&
                        r.err.contains(QString::fromUtf8(c.said)))
                << args.join(' ').toStdString() << ": " << r.err.toStdString();
        }
        EXPECT_EQ(maintenance->run("SELECT 1 FROM pg_roles WHERE rolname = $1", {dao::pg::RoleName(conninfo, "zz")}).rows(), 0);
    }
}

// Another installation's workgroup file beside the database (the same administrator's password):
// each account command refuses it before anything is written, naming both files.
TEST_F(OsldbServerTest, AnAccountCommandRefusesAnotherInstallationsWorkgroupFileBeforeWriting) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    QTemporaryDir other;
    ASSERT_EQ(run({"create", other.filePath("Other.mdb")}, admin).rc, 0);
    ASSERT_TRUE(QFile::remove(mdw));
    ASSERT_TRUE(QFile::copy(other.filePath("Other.mdw"), mdw));
    const QByteArray before = digest(mdw);
    for (const QStringList& args : {QStringList{"user", "add", "zz", "Konstr", db}, QStringList{"user", "delete", "admin", db},
                                    QStringList{"user", "password", "admin", db}}) {
        Result r = run(args, admin + QStringList{"OSL_PASSWORD=pw-z"});
        EXPECT_EQ(r.rc, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8("разным установкам")) && r.err.contains(QDir::toNativeSeparators(mdw)))
            << r.err.toStdString();
    }
    EXPECT_EQ(digest(mdw), before);
    EXPECT_EQ(maintenance->run("SELECT 1 FROM pg_roles WHERE rolname = $1", {dao::pg::RoleName(conninfo, "zz")}).rows(), 0);
}

// An account command interrupted between the workgroup file (it commits first) and the server leaves
// the file ahead of the server: an account only in the file, memberships the server does not have.
// The next account command brings the file back to the server's accounts and says what it did; the
// name can then be added again.
TEST_F(OsldbServerTest, TheNextAccountCommandUndoesAnAccountAnInterruptedCommandLeftHalfMade) {
    Result made = run({"create", "--server", conninfo, db}, admin);
    ASSERT_EQ(made.rc, 0) << made.err.toStdString();
    ASSERT_EQ(run({"user", "add", "ivanov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-1"}).rc, 0);
    {
        // what an interrupted "user add petrov Konstr" and "user group ivanov Buyer" leave
        dao::detail::Workgroup wg(mdw);
        wg.CreateUser("petrov", "pw-p");
        wg.AddMember("petrov", "Users");
        wg.CreateUser("_petrov", "derived");
        wg.AddMember("_petrov", "Konstr");
        wg.RemoveMember("_ivanov", "Konstr");
        wg.AddMember("_ivanov", "Buyer");
    }
    Result next = run({"user", "add", "petrov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-2"});
    EXPECT_EQ(next.rc, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QString::fromUtf8("Учетная запись \"petrov\" была только в файле рабочей группы")) &&
                next.out.contains(QString::fromUtf8("Учетная запись \"_petrov\" была только в файле рабочей группы")) &&
                next.out.contains(QString::fromUtf8("удалена из файла")))
        << next.out.toStdString();
    EXPECT_TRUE(next.out.contains(QString::fromUtf8("Группы учетной записи \"_ivanov\" в файле рабочей группы")))
        << next.out.toStdString();
    EXPECT_TRUE(next.out.contains("added petrov (Konstr)")) << next.out.toStdString();
    EXPECT_EQ(listed(), (QStringList{"admin\tUsers, Admins", "_Guest\tUsers", "ivanov\tUsers", "_ivanov\tUsers, Konstr",
                                     "petrov\tUsers", "_petrov\tKonstr, Users"}));
    EXPECT_EQ(login("petrov", "pw-2"), 0);
    EXPECT_EQ(login("ivanov", "pw-1"), 0);
    EXPECT_EQ(writes("ivanov", designer), 0);
    // nothing left to mend: the next command says nothing of it
    Result quiet = run({"user", "password", "ivanov", db}, admin + QStringList{"OSL_PASSWORD=pw-3"});
    EXPECT_EQ(quiet.rc, 0) << quiet.err.toStdString();
    EXPECT_FALSE(quiet.out.contains(QString::fromUtf8("учетн"), Qt::CaseInsensitive)) << quiet.out.toStdString();
}

// "user add" and "user delete" killed, or failing, between the workgroup file's commit and the
// server's: no login that should not is let in, and the next account command brings the two places
// to agree, saying what it did. An interrupted addition is undone (the file's part removed); an
// interrupted deletion is done (the server's part went first), and "user delete" run again says so.
TEST_F(OsldbServerTest, AnAccountCommandStoppedBetweenItsTwoCommitsIsMendedByTheNext) {
    installation();
    struct Case {
        const char* command;
        const char* how; // "kill" at the pause, or "fail" there
    };
    const Case cases[] = {{"add", "kill"}, {"add", "fail"}, {"delete", "kill"}, {"delete", "fail"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.how);
        const QString who = QStringLiteral("p%1").arg(++n);
        const bool add = QLatin1String(c.command) == QLatin1String("add");
        if (!add) {
            ASSERT_EQ(run({"user", "add", who, "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-" + who}).rc, 0);
        }
        const QStringList args = add ? QStringList{"user", "add", who, "Konstr", db} : QStringList{"user", "delete", who, db};
        auto p = startStopped(args, admin + QStringList{"OSL_PASSWORD=pw-" + who}, c.how == QLatin1String("kill") ? "pause" : "fail");
        if (c.how == QLatin1String("kill")) {
            ASSERT_TRUE(between(*p));
            p->kill();
        }
        p->waitForFinished(60000);
        EXPECT_TRUE(p->exitStatus() != QProcess::NormalExit || p->exitCode() == 1);
        sessionEnded();
        // the file is ahead of the server, or the server of the file; neither lets the login in
        EXPECT_NE(inFile(), onServer());
        EXPECT_EQ(inFile().contains(who), true);
        EXPECT_EQ(onServer().contains(who), false);
        EXPECT_EQ(login(who, "pw-" + who), dao::errInvalidAccount);

        Result next = run(args, admin + QStringList{"OSL_PASSWORD=pw-" + who});
        EXPECT_EQ(next.rc, 0) << next.err.toStdString();
        EXPECT_TRUE(next.out.contains(QString::fromUtf8("Учетная запись \"%1\" была только в файле рабочей группы").arg(who)) &&
                    next.out.contains(QString::fromUtf8("удалена из файла")))
            << next.out.toStdString();
        EXPECT_TRUE(next.out.contains((add ? "added " : "deleted ") + who)) << next.out.toStdString();
        EXPECT_EQ(inFile(), onServer());
        EXPECT_EQ(login(who, "pw-" + who), add ? 0 : dao::errInvalidAccount);
    }
    EXPECT_EQ(login("ivanov", "pw-i"), 0);
}

// A login on the server only (what an interrupted deletion of an older tool, or a lost workgroup
// file entry, leaves): the next account command brings it back into the file and says so; it can
// then be deleted.
TEST_F(OsldbServerTest, ALoginOnTheServerOnlyIsBroughtBackIntoTheFile) {
    installation();
    {
        dao::detail::Workgroup wg(mdw);
        wg.DeleteUser("ivanov");
        wg.DeleteUser("_ivanov");
    }
    EXPECT_NE(inFile(), onServer());
    Result next = run({"user", "delete", "ivanov", db}, admin);
    EXPECT_EQ(next.rc, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QString::fromUtf8("Учетная запись \"ivanov\" была только на сервере")) &&
                next.out.contains(QString::fromUtf8("Учетная запись \"_ivanov\" была только на сервере")) &&
                next.out.contains(QString::fromUtf8("возвращена в файл")) && next.out.contains("deleted ivanov"))
        << next.out.toStdString();
    EXPECT_EQ(inFile(), onServer());
    EXPECT_EQ(login("ivanov", "pw-i"), dao::errInvalidAccount);

    // brought back with its groups, and kept
    ASSERT_EQ(run({"user", "add", "petrov", "Buyer", db}, admin + QStringList{"OSL_PASSWORD=pw-p"}).rc, 0);
    {
        dao::detail::Workgroup wg(mdw);
        wg.DeleteUser("petrov");
        wg.DeleteUser("_petrov");
    }
    Result kept = run({"user", "password", "petrov", db}, admin + QStringList{"OSL_PASSWORD=pw-p2"});
    EXPECT_EQ(kept.rc, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.out.contains(QString::fromUtf8("Учетная запись \"petrov\" была только на сервере"))) << kept.out.toStdString();
    EXPECT_EQ(inFile(), onServer());
    EXPECT_TRUE(listed().contains("_petrov\tUsers, Buyer") || listed().contains("_petrov\tBuyer, Users")) << listed().join('|').toStdString();
    EXPECT_EQ(login("petrov", "pw-p2"), 0);
    EXPECT_EQ(writes("petrov", buyer), 0);
    EXPECT_EQ(writes("petrov", designer), 3112);
}

// Another administrator's command while "user add" or "user delete" sits between its two commits
// waits for it, then finds the file and the server agreeing: it neither undoes the account the first
// is making nor leaves a login on the server only. Past the busy timeout it is refused, nothing done.
TEST_F(OsldbServerTest, AnotherAdministratorsCommandBetweenTheTwoCommitsWaitsForThem) {
    installation();
    const QStringList boss = {"OSL_ADMIN_USER=boss", "OSL_ADMIN_PASSWORD=pw-b"};
    ASSERT_EQ(run({"user", "add", "boss", "Admins", db}, admin + QStringList{"OSL_PASSWORD=pw-b"}).rc, 0);
    ASSERT_EQ(run({"user", "add", "sidorov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-s"}).rc, 0);
    const QStringList firsts[] = {{"user", "add", "petrov", "Konstr", db}, {"user", "delete", "sidorov", db}};
    for (const QStringList& first : firsts) {
        SCOPED_TRACE(first.join(' ').toStdString());
        auto p = startStopped(first, admin + QStringList{"OSL_PASSWORD=pw-p"}, "pause");
        ASSERT_TRUE(between(*p));
        QProcess second;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : boss + QStringList{"OSL_PASSWORD=pw-x"}) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        second.setProcessEnvironment(e);
        second.setWorkingDirectory(dir.path());
        second.start(toolPath(), {"user", "group", "ivanov", "Buyer", db});
        ASSERT_TRUE(second.waitForStarted());
        // the second runs until it waits for the first (or, were there no waiting, ends)
        for (int i = 0; i < 1200 && locks(false) == 0 && second.state() != QProcess::NotRunning; ++i)
            second.waitForFinished(25);
        EXPECT_EQ(second.state(), QProcess::Running);
        p->write("\n");
        p->closeWriteChannel();
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        ASSERT_TRUE(second.waitForFinished(60000));
        const QString out = QString::fromUtf8(second.readAllStandardOutput());
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_FALSE(out.contains(QString::fromUtf8("учетн"), Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_EQ(inFile(), onServer());
    }
    // one that waits past the busy timeout is refused, naming who changes the accounts
    ASSERT_EQ(run({"user", "add", "kozlov", "Konstr", db}, admin + QStringList{"OSL_PASSWORD=pw-k"}).rc, 0);
    auto p = startStopped({"user", "delete", "kozlov", db}, admin, "pause");
    ASSERT_TRUE(between(*p));
    Result refused = run({"user", "group", "ivanov", "Konstr", db}, boss);
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("error 3260: Учетные записи сейчас изменяет другой администратор (\"admin\")")))
        << refused.err.toStdString();
    p->write("\n");
    p->closeWriteChannel();
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    EXPECT_EQ(inFile(), onServer());
    EXPECT_TRUE(inFile().contains("petrov") && !inFile().contains("sidorov") && !inFile().contains("kozlov"))
        << inFile().join(',').toStdString();
    EXPECT_EQ(login("petrov", "pw-p"), 0);
    EXPECT_EQ(login("sidorov", "pw-s"), dao::errInvalidAccount);
    EXPECT_EQ(login("ivanov", "pw-i"), 0);
    EXPECT_EQ(writes("ivanov", buyer), 0);
}
