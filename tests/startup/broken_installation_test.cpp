// A broken installation is named before the login window, and the damaged file is left as it was.
#include "StartupFixture.h"
#include "startup/Services.h"
#include "common/OnServer.h"

#include "platform/dao/Installation.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives the SHA-256 of the content, or the word "missing" when the file cannot be opened. Two
// absent files therefore compare equal, while a file that start-up creates anew differs from
// "missing".
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Replaces the whole content. ASSERT_TRUE can only be used in a void function and leaves just this
// helper, so the caller carries on after a failed open. The QFile closes on return, which flushes
// the bytes before the next reader comes.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Fixture for starts that must end with one message box. A test damages the files first and then
// calls start(), which drives the real mMain::Main() and checks that neither the login window nor
// the main window came up.
class BrokenInstallation : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // The main window is replaced by a counter, so start() can prove that it was not reached.
        Svc().ShowMainWindow = [this] { ++mainShown; };
        ResetProgramState(); // the fixture's own connection lets go of the files
    }
    // Runs the start-up; returns the one box it showed.
    ScriptedUi::Box start()
    {
        DialogDriver driver;
        // A login is queued although none should be asked for; driver.seen shows afterwards
        // whether the window appeared.
        driver.logins.push_back({QStringLiteral("Guest"), QString()});
        // The answer has to be queued before Main() runs, because the box is shown and answered
        // inside that call.
        user->answerMsg(ui::vbOK);
        mMain::SetCommandLine(mMain::JoinArguments({db->dbPath()}));
        mMain::Main();
        EXPECT_TRUE(driver.seen.empty()) << "the login window was shown";
        EXPECT_EQ(mainShown, 0);
        EXPECT_TRUE(NoWindowLeft());
        // EXPECT rather than ASSERT, since this method returns a value. With no box recorded, an
        // empty Box goes back and the caller's text checks fail, instead of last() being asked for
        // a box that is not there.
        EXPECT_EQ(user->boxes().size(), 1u);
        return user->boxes().empty() ? ScriptedUi::Box{} : user->last();
    }
    // Must be zeroed before each start() when one test starts the program several times.
    int mainShown = 0;
};

// Overwrites the first page of a table of the workgroup file: the accounts still read, the rest not.
QString damageWorkgroupTable(const QString& mdw, const char* table)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(mdw).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &st, nullptr);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the table name has to live
    // until the statement is finalized below.
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    // The root page is where the table's b-tree begins. 0 stands for a table that was not found;
    // page 1 holds the file header and the schema, so the check further down accepts only numbers
    // above 1.
    const qint64 root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_prepare_v2(h, "PRAGMA page_size", -1, &st, nullptr);
    const qint64 pageSize = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    // The connection is closed before the file is changed behind SQLite's back.
    sqlite3_close_v2(h);
    EXPECT_GT(root, 1);
    QFile f(mdw);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite counts pages from 1, so page 5 with a page size of 4096 starts at byte 4 * 4096 =
    // 16384.
    f.seek((root - 1) * pageSize);
    // Exactly one page is overwritten, so the file keeps its length and the schema still lists the
    // table. 0x5A is not a b-tree page type of SQLite, so reading the table fails.
    f.write(QByteArray(int(pageSize), '\x5a'));
    return mdw;
}

// Rewrites the settings file without the line of KEY.
QString dropSetting(const QString& ini, const QString& key)
{
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList kept;
    // The key is compared together with its '=', so a longer key that merely begins with the same
    // letters stays. Blank lines are dropped on the way.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(key + QLatin1Char('=')))
            kept << line;
    // Closed before writeBytes() opens the same path again and truncates it.
    f.close();
    writeBytes(ini, (kept.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return ini;
}

// Puts a fresh random key in place of the right one: the settings file stays well formed but no
// longer fits the installation. The database path is set first, as it decides which settings file
// SetValue() writes.
QString setSetting(TestDb& d, const char* key)
{
    dao::Settings::SetDatabasePath(d.dbPath());
    dao::Settings::SetValue(QString::fromLatin1(key), dao::NewRandomKey());
    return d.dir() + QStringLiteral("test.ini");
}

// One way to break an installation. The path returned by apply is both the file whose digest must
// stay the same and the file the message must name.
struct Damage {
    const char* name;
    std::function<QString(TestDb&)> apply; // damages the installation, returns the file it names
    const char* expected;                   // part of the message
};

// Each case damages a new installation, takes the digests, starts the program and compares. The
// digests come after the damage, so a difference can only stem from the start-up.
TEST_F(BrokenInstallation, EachDamageHasItsOwnMessageNamingTheFileAndNothingIsWritten)
{
    SKIP_ON_SERVER("a damaged database file (on the server the file is not the database) and the table permissions of the workgroup file (the server keeps them as grants)");
    const Damage cases[] = {
        {"settings file missing",
         [](TestDb& d) {
             const QString ini = d.dir() + QStringLiteral("test.ini");
             // The digest is then "missing" before and after, so the case also fails if start-up
             // writes a new settings file.
             QFile::remove(ini);
             return ini;
         },
         "Не найден файл настроек"},
        {"database of zero length",
         [](TestDb& d) {
             writeBytes(d.dbPath(), {});
             return d.dbPath();
         },
         "пуст"},
        {"database is no database",
         [](TestDb& d) {
             writeBytes(d.dbPath(), QByteArray(4096, 'x'));
             return d.dbPath();
         },
         "не является базой данных"},
        {"workgroup file missing",
         [](TestDb& d) {
             QFile::remove(d.mdwPath());
             return d.mdwPath();
         },
         "Не найден файл рабочей группы"},
        {"workgroup file of random bytes",
         [](TestDb& d) {
             writeBytes(d.mdwPath(), QByteArray(8192, '\x5a'));
             return d.mdwPath();
         },
         "Файл рабочей группы"},
        {"workgroup file cut short",
         [](TestDb& d) {
             // Keeps the 100-byte SQLite header and puts 1024 zero bytes after it. The file still
             // introduces itself as a database, but it is only 1124 bytes long and its schema is
             // gone.
             QFile f(d.mdwPath());
             f.open(QIODevice::ReadWrite);
             QByteArray head = f.read(100);
             f.resize(0);
             f.seek(0);
             f.write(head + QByteArray(1024, '\0'));
             return d.mdwPath();
         },
         "повреждён"},
        {"a database as the workgroup file",
         [](TestDb& d) {
             // QFile::copy() does not overwrite, so the old workgroup file has to go first.
             QFile::remove(d.mdwPath());
             QFile::copy(d.dbPath(), d.mdwPath());
             return d.mdwPath();
         },
         "не является файлом рабочей группы"},
        {"workgroup file damaged outside its accounts",
         [](TestDb& d) { return damageWorkgroupTable(d.mdwPath(), "Permissions"); },
         "Файл рабочей группы"},
        {"settings file without the database password",
         [](TestDb& d) { return dropSetting(d.dir() + QStringLiteral("test.ini"), QStringLiteral("DatabasePassword")); },
         "нет ключа DatabasePassword"},
        {"database password of another installation",
         [](TestDb& d) { return setSetting(d, "DatabasePassword"); },
         "DatabasePassword в файле настроек"},
        {"role key of another installation",
         [](TestDb& d) { return setSetting(d, "RoleKey"); },
         "ключ RoleKey не подходит"},
        {"workgroup file of another installation",
         [](TestDb& d) {
             // The counterpart of the case above: here the key stays and the workgroup file
             // changes. The message is the same, but it has to name the workgroup file instead of
             // the settings file.
             const QString mdw = d.mdwPath();
             {
                 TestDb other;
                 QFile::remove(mdw);
                 QFile::copy(other.mdwPath(), mdw);
             }
             return mdw;
         },
         "ключ RoleKey не подходит"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Damage must not add up, so each case gets its own installation, and the program state
        // left by the case before is cleared before anything is applied.
        db = std::make_unique<TestDb>();
        ResetProgramState();
        user.reset(); // the old double hands the backend back before the new one takes it
        user = std::make_unique<ScriptedUi>();
        mainShown = 0;
        const QString file = c.apply(*db);
        const QByteArray before = digest(file);
        // For the cases that damage another file, this shows separately that the database was not
        // touched either.
        const QByteArray dbBefore = digest(db->dbPath());
        const ScriptedUi::Box box = start();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.expected))) << box.text.toStdString();
        // The message shows the absolute path with native separators, so the expected text is
        // built the same way.
        EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())))
            << box.text.toStdString();
        EXPECT_EQ(box.icon, ui::vbCritical);
        EXPECT_EQ(digest(file), before);
        EXPECT_EQ(digest(db->dbPath()), dbBefore);
        // A rollback journal would mean that a write to the database had been started.
        EXPECT_FALSE(QFileInfo::exists(db->dbPath() + QStringLiteral("-journal")));
    }
}

TEST_F(BrokenInstallation, ASoundInstallationPassesTheCheck)
{
    dao::Settings::SetDatabasePath(db->dbPath());
    // An empty text is the answer for a sound installation; otherwise the text is the message.
    EXPECT_EQ(dao::CheckInstallation(db->dbPath(), db->mdwPath()), QString());
    // A journal beside a writable file is played back by the first opening: no reason to stop.
    writeBytes(db->dbPath() + QStringLiteral("-journal"), QByteArray(512, '\0'));
    EXPECT_EQ(dao::CheckInstallation(db->dbPath(), db->mdwPath()), QString());
}

// Damage that the start check cannot see (a page of the database read only later) is reported
// naming the damaged file, not the statement that met it.
TEST_F(BrokenInstallation, ADamagedPageMetLaterNamesTheFile)
{
    SKIP_ON_SERVER("the table permissions read from the workgroup file (the server keeps them as grants)");
    damageWorkgroupTable(db->mdwPath(), "Permissions");
    dao::Settings::SetDatabasePath(db->dbPath());
    // The workgroup file has to be set before CreateWorkspace(), which logs in against it.
    dao::DBEngine::SetSystemDB(db->mdwPath());
    // Stays empty if nothing is thrown, so the last check fails in that case too.
    QString text;
    try {
        // The role account is "_Guest", but its password is derived from the RoleKey setting and
        // the bare role name "Guest".
        auto ws = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("_Guest"),
                                                 dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")),
                                                                         QStringLiteral("Guest")));
        ws->OpenDatabase(db->dbPath(), false, false, QStringLiteral(";pwd=") + db->databasePassword());
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 3343);
        text = e.description();
    }
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QFileInfo(db->mdwPath()).absoluteFilePath()))) << text.toStdString();
}

// The check as an unprivileged user sees it (root may write anything): runs in a child process.
QString checkAsNobody(const QString& dbPath, const QString& mdwPath)
{
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const QByteArray db = dbPath.toUtf8(), mdw = mdwPath.toUtf8();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group is given up first, because after setuid() the process no longer has the right
        // to change it. A run that is not root keeps its own user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const QByteArray out = dao::CheckInstallation(QString::fromUtf8(db), QString::fromUtf8(mdw)).toUtf8();
        (void)!write(fds[1], out.constData(), size_t(out.size()));
        // _exit() skips the exit handlers and static destructors copied from the test process,
        // which must run only in the parent.
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or read() would never see the end of the
    // data and the loop below would hang.
    close(fds[1]);
    QByteArray out;
    char buf[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, int(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return QString::fromUtf8(out);
}

TEST_F(BrokenInstallation, APendingJournalBesideAReadOnlyFileOrFolder)
{
    SKIP_ON_SERVER("the database file's rollback journal (on the server the file is not the database)");
    for (bool readOnlyFolder : {false, true}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "read-only file");
        db = std::make_unique<TestDb>();
        ResetProgramState();
        const QString journal = db->dbPath() + QStringLiteral("-journal");
        writeBytes(journal, QByteArray(512, '\0'));
        const QString dir = QFileInfo(db->dbPath()).absolutePath();
        // Everyone may read; nobody but root may write the file or, in the second case, the folder.
        chmod(QFile::encodeName(dir).constData(), readOnlyFolder ? 0555 : 0777);
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            chmod(QFile::encodeName(dir + QLatin1Char('/') + f).constData(),
                  readOnlyFolder ? 0666 : 0444);
        const QByteArray before = digest(db->dbPath());
        dao::Settings::SetDatabasePath(db->dbPath());
        const QString text = checkAsNobody(db->dbPath(), db->mdwPath());
        // Write access to the folder comes back before the checks, because files in a 0555 folder
        // cannot be removed by an ordinary user.
        chmod(QFile::encodeName(dir).constData(), 0700);
        EXPECT_TRUE(text.contains(QStringLiteral("журнал отката"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(db->dbPath()))) << text.toStdString();
        // what is read-only, in its own grammatical gender
        EXPECT_TRUE(text.contains(readOnlyFolder ? QStringLiteral("но папка ") + QDir::toNativeSeparators(dir) +
                                                       QStringLiteral(" доступна только для чтения.")
                                                 : QStringLiteral("но сам файл доступен только для чтения.")))
            << text.toStdString();
        EXPECT_EQ(digest(db->dbPath()), before);
        // The journal may be needed to restore the database, so the check reports it and leaves it
        // in place.
        EXPECT_TRUE(QFileInfo::exists(journal));
    }
}

} // namespace
