// The database tool's shared pieces: schema files, passwords, creating an installation.
#include "osldb.h"

#include "platform/dao/Clock.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sqlite3.h>
#include <termios.h>
#include <unistd.h>

namespace osldb {

namespace {

// The empty name is tested first because QDir reads an empty path as the current directory, which
// would then be searched by mistake.
bool hasSqlFiles(const QString& dir) {
    return !dir.isEmpty() && !QDir(dir).entryList({QStringLiteral("*.sql")}, QDir::Files).isEmpty();
}

// True when a statement holds more than blanks, comments and its closing ";".
bool hasContent(const QString& stmt) {
    QString s = stmt;
    // Skips ahead over each comment, blank or ";" and stops at the first other character. "--
    // roles\n;" runs to the end and gives false, while "-- roles\nCREATE" gives true at the "C". A
    // comment that is never closed swallows the rest of the text.
    int i = 0;
    while (i < s.size()) {
        if (s.mid(i, 2) == QLatin1String("--")) {
            int nl = s.indexOf(QLatin1Char('\n'), i);
            i = nl < 0 ? int(s.size()) : nl + 1;
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? int(s.size()) : end + 2;
        } else if (s[i].isSpace() || s[i] == QLatin1Char(';')) {
            ++i;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

// A folder named in OSL_SCHEMA_DIR is returned unchecked, so SchemaStatements tests the result
// again. Otherwise the first candidate that holds *.sql files wins, and an empty string means none
// did. The folder relative to the program is tried only once a QCoreApplication exists, since
// applicationDirPath needs one.
QString SchemaDir() {
    QString env = qEnvironmentVariable("OSL_SCHEMA_DIR");
    if (!env.isEmpty()) return env;
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../../schema");
    // tools/osldb/osldb.cpp → the source tree's schema/
    candidates << QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../schema");
    for (const QString& c : candidates)
        if (hasSqlFiles(c)) return QDir::cleanPath(c);
    return {};
}

QStringList SchemaStatements() {
    QString dir = SchemaDir();
    if (!hasSqlFiles(dir))
        throw osl::Error(dao::errCannotOpenFile,
                         QStringLiteral("schema files (*.sql) not found; set OSL_SCHEMA_DIR"));
    QStringList files = QDir(dir).entryList({QStringLiteral("*.sql")}, QDir::Files);
    // Numbers in the names need leading zeros: "10_x.sql" sorts before "2_x.sql" but after
    // "02_x.sql".
    std::sort(files.begin(), files.end()); // plain code-point order, as the file names are numbered
    QStringList statements;
    for (const QString& name : files) {
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw osl::Error(dao::errCannotOpenFile, QStringLiteral("cannot read %1").arg(f.fileName()));
        const QString text = QString::fromUtf8(f.readAll());
        // Statements end where SQLite would consider them complete (quotes, comments, triggers).
        QString current;
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            current += line + QLatin1Char('\n');
            // The gathered text is tested after each line, so two statements on one line stay
            // together as one entry. Blank and comment lines alone do not count as complete; they
            // gather in front of the statement that follows and are stored with it.
            if (sqlite3_complete(current.toUtf8().constData())) {
                if (hasContent(current)) statements << current.trimmed();
                current.clear();
            }
        }
        // Comments left over after the last statement are fine, but a statement without its
        // closing ";" must stop the run, or it would be dropped silently from the new database.
        if (hasContent(current))
            throw osl::Error(dao::errSyntax, QStringLiteral("%1: unterminated statement at the end").arg(name));
    }
    return statements;
}

QString PermissionText() {
    QFile f(QDir(SchemaDir()).filePath(QStringLiteral("permissions.txt")));
    if (!f.open(QIODevice::ReadOnly))
        throw osl::Error(dao::errCannotOpenFile,
                         QStringLiteral("permissions.txt not found in the schema folder; set OSL_SCHEMA_DIR"));
    return QString::fromUtf8(f.readAll());
}

// Swaps the last three characters without checking them, so "/srv/office.mdb" gives
// "/srv/office.mdw". The path has to end in a three-letter extension for the result to make sense.
QString WorkgroupPath(const QString& dbPath) { return dbPath.left(dbPath.size() - 3) + QStringLiteral("mdw"); }

namespace {
// Reads one line from the standard input, byte by byte. Echo is switched off only when hidden is
// asked for and the input is a terminal; piped input is read as it comes.
QString readLine(bool hidden) {
    const bool tty = hidden && isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet); // keep what was typed ahead
    }
    std::string line;
    bool got = false;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        // Tells an empty line from the end of input: a lone newline returns an empty string, which
        // Password rejects itself, while no byte at all throws below.
        got = true;
        if (c == '\n') break;
        line.push_back(char(c));
    }
    if (tty) {
        // The terminal gets its echo back before the throw below can leave the function. The
        // user's own newline was not shown, so one is printed to end the prompt line.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!got) throw osl::Error(dao::errInvalidAccount, QStringLiteral("no password given"));
    QString out = QString::fromLocal8Bit(line);
    std::fill(line.begin(), line.end(), '\0');
    return out;
}
} // namespace

// The environment variable wins over asking, and then there is no prompt and no repeat. If it is
// set but empty, that is an error rather than a reason to fall back to the prompt. Prompts go to
// stderr, which keeps them out of redirected output.
QString Password(const char* envName, const QString& prompt, bool confirm) {
    if (qEnvironmentVariableIsSet(envName)) {
        QString pw = qEnvironmentVariable(envName);
        if (pw.isEmpty())
            throw osl::Error(dao::errInvalidAccount, QStringLiteral("%1 is empty").arg(QLatin1String(envName)));
        return pw;
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QString pw;
    try {
        pw = readLine(true);
    } catch (const osl::Error&) {
        // On a terminal the user ended the input deliberately, so the short message is enough.
        // Without one, readLine printed no newline after the prompt, so it is added here before
        // the longer explanation.
        if (isatty(STDIN_FILENO)) throw;
        std::fputc('\n', stderr);
        throw osl::Error(dao::errInvalidAccount,
                         QStringLiteral("no password given: there is no terminal to ask on and nothing came on the "
                                        "standard input; set %1 in the environment of this command")
                             .arg(QLatin1String(envName)));
    }
    if (pw.isEmpty()) throw osl::Error(dao::errInvalidAccount, QStringLiteral("an empty password is not accepted"));
    // Piped input is expected to carry the password once; asking again there would consume the
    // next line or fail at the end of input.
    if (confirm && isatty(STDIN_FILENO)) {
        std::fputs("repeat: ", stderr);
        std::fflush(stderr);
        if (readLine(true) != pw)
            throw osl::Error(dao::errInvalidAccount, QStringLiteral("the two passwords differ"));
    }
    return pw;
}

namespace {

// Owner and group only: the settings file holds the role key and the database password, the
// workgroup file the accounts; members of the office's group read both and change their passwords.
constexpr QFileDevice::Permissions kGroupReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
constexpr QFileDevice::Permissions kGroupRead =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

// Replaces the whole mode, so others lose any access the file was created with: 0660 for
// kGroupReadWrite, 0640 for kGroupRead. A failure throws, which stops an installation before the
// file is put in place.
void restrict(const QString& path, QFileDevice::Permissions perms) {
    if (!QFile::setPermissions(path, perms))
        throw osl::Error(dao::errCannotOpenFile,
                         QStringLiteral("cannot set the permissions of %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

void RestrictToGroup(const QString& path, bool groupWrites) { restrict(path, groupWrites ? kGroupReadWrite : kGroupRead); }

namespace {

// Puts a finished file in place; never replaces a file that appeared meanwhile.
void publish(const QString& from, const QString& to) {
    // A hard link fails when the target exists, where a rename would overwrite it. Both paths must
    // be on the same file system, which is one reason the staging folder lies beside the database.
    // Removing the first name then leaves the file under its final one.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw osl::Error(dao::errCannotOpenFile,
                         QStringLiteral("cannot create %1: %2").arg(QDir::toNativeSeparators(to),
                                                                     QString::fromLocal8Bit(std::strerror(errno))));
    QFile::remove(from);
}

} // namespace

namespace {
// Shared by the whole process and read by CreateInstallation, so it must be set before that call.
// Empty means that no time zone is stored in the new database.
QString g_officeZone;
} // namespace

QString OfficeZoneOption() { return g_officeZone; }
void SetOfficeZoneOption(const QString& zone) { g_officeZone = zone; }

// Builds the database, settings and workgroup file in a staging folder, lets fill add data, then
// links them into place. Meanwhile the process-wide settings path and system database point at the
// staged files; once building has begun, success and failure alike set them to the final paths.
void CreateInstallation(const QString& dbPathIn, const QString& adminPassword, const FillStaged& fill) {
    const QString dbPath = QFileInfo(dbPathIn).absoluteFilePath();
    if (!dbPath.endsWith(QLatin1String(".mdb")))
        throw osl::Error(dao::errCannotOpenFile, QStringLiteral("the database file name must end in .mdb"));
    const QString mdw = WorkgroupPath(dbPath);
    // Must come before FilePath, because the settings file is looked for beside the database
    // unless OSL_SETTINGS names it.
    dao::Settings::SetDatabasePath(dbPath);
    const QString ini = dao::Settings::FilePath();
    // OSL_SETTINGS names a settings file of the installer's choice, written in place.
    const bool iniBeside = !qEnvironmentVariableIsSet("OSL_SETTINGS");
    for (const QString& p : {dbPath, mdw, ini})
        if (QFileInfo::exists(p))
            throw osl::Error(dao::errCannotOpenFile,
                             QStringLiteral("%1 already exists; nothing was changed").arg(QDir::toNativeSeparators(p)));
    // Both are read before anything is created, so a missing schema folder fails with nothing on
    // the disk.
    const QStringList statements = SchemaStatements();
    const QString permissions = PermissionText();

    // Everything is made under a hidden folder beside the database and moved in place at the end,
    // so an interrupted run leaves no file that a second run would refuse.
    QTemporaryDir stage(QFileInfo(dbPath).absolutePath() + QStringLiteral("/.osldb-XXXXXX"));
    if (!stage.isValid())
        throw osl::Error(dao::errCannotOpenFile,
                         QStringLiteral("cannot write in %1").arg(QDir::toNativeSeparators(QFileInfo(dbPath).absolutePath())));
    const QString stageDb = stage.filePath(QFileInfo(dbPath).fileName());
    const QString stageMdw = WorkgroupPath(stageDb);
    // For "office.mdb" the staged name is "office.ini". With OSL_SETTINGS the final file is
    // written directly, so deleting the staging folder would not remove it and the outer catch has
    // to.
    const QString stageIni = iniBeside ? stageDb.left(stageDb.size() - 3) + QStringLiteral("ini") : ini;
    bool iniWritten = false;
    try {
        dao::Settings::SetDatabasePath(stageDb);
        dao::DBEngine::CreateDatabase(stageDb, statements);
        restrict(stageDb, kGroupReadWrite);

        {
            QFile f(stageIni);
            // NewOnly refuses a file that appeared since the check above. iniWritten then stays
            // false, so the cleanup does not delete a file this run did not make.
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw osl::Error(dao::errCannotOpenFile,
                                 QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(stageIni)));
            iniWritten = true;
        }
        restrict(stageIni, kGroupRead); // before any secret is written into it
        dao::Settings::SetValue(QStringLiteral("RoleKey"), dao::NewRandomKey());
        dao::Settings::SetValue(QStringLiteral("DatabasePassword"), dao::NewRandomKey());
        // The values as every client will read them (the environment may override the file).
        const QString roleKey = dao::Settings::Value(QStringLiteral("RoleKey"));
        // Reading back matters when the environment overrides the file: the database must be
        // locked with the password clients will present, not with the random one just stored.
        const QString dbPassword = dao::Settings::Value(QStringLiteral("DatabasePassword"));
        {
            auto db = dao::detail::OpenDatabaseFile(stageDb, true, false, {});
            dao::detail::SetDatabasePassword(*db, dbPassword);
            if (!OfficeZoneOption().isEmpty()) dao::SetOfficeTimeZone(*db, OfficeZoneOption());
            db->Close();
        }

        // The order is fixed: the workgroup file must exist before it becomes the system database,
        // and the workspace then logs in with the administrator account just created in it.
        dao::DBEngine::CreateWorkgroup(stageMdw, QStringLiteral("admin"), adminPassword);
        restrict(stageMdw, kGroupReadWrite);
        dao::DBEngine::SetSystemDB(stageMdw);
        auto ws = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("admin"), adminPassword);
        for (const QString& g : dao::kRoleGroups) ws->CreateGroup(g);
        // What each group may read and write, enforced by the engine on the program's connection.
        dao::detail::ApplyPermissionText(stageMdw, permissions);
        // The guest's role account: in "Users" only, so a guest has no rights.
        ws->CreateUser(QStringLiteral("_Guest"), dao::DeriveRolePassword(roleKey, QStringLiteral("Guest")));
        ws->AddUserToGroup(QStringLiteral("_Guest"), QStringLiteral("Users"));
        ws->Close();

        // Runs on the staged pair after the workspace is closed. If it throws, nothing has been
        // published and the staging folder is deleted with its contents.
        if (fill) fill(stageDb, stageMdw);

        // The database last: its presence is what marks a finished installation.
        QStringList published;
        try {
            if (iniBeside) {
                publish(stageIni, ini);
                published << ini;
            }
            publish(stageMdw, mdw);
            published << mdw;
            publish(stageDb, dbPath);
        } catch (...) {
            // Takes back only what this run linked. If the database cannot be placed, the list
            // holds the workgroup file and, when staged, the settings file; a foreign file that
            // blocked a link is not in it.
            for (const QString& p : published) QFile::remove(p);
            throw;
        }
    } catch (...) {
        if (!iniBeside && iniWritten) QFile::remove(ini);
        dao::Settings::SetDatabasePath(dbPath);
        dao::DBEngine::SetSystemDB(mdw);
        throw;
    }
    dao::Settings::SetDatabasePath(dbPath);
    dao::DBEngine::SetSystemDB(mdw);
}

// Returns the exit code: 0 when created, 1 after a reported refusal or osl::Error. Other
// exceptions pass through to the caller. The existence check is repeated in CreateInstallation,
// which can also be called directly.
int RunCreate(const QString& dbPath) {
    try {
        const QString abs = QFileInfo(dbPath).absoluteFilePath();
        dao::Settings::SetDatabasePath(abs);
        // Refuse before asking for a password.
        for (const QString& p : {abs, WorkgroupPath(abs), dao::Settings::FilePath()})
            if (QFileInfo::exists(p))
                return Fail(QStringLiteral("%1 already exists; nothing was changed").arg(QDir::toNativeSeparators(p)));
        QString pw = Password("OSL_ADMIN_PASSWORD", QStringLiteral("password for the administrator \"admin\": "), true);
        CreateInstallation(abs, pw);
        // CreateInstallation has set the settings path back to the final database by now, so
        // FilePath names the installed file and not the staged one.
        std::fprintf(stdout, "created %s, %s and %s\n", QDir::toNativeSeparators(abs).toUtf8().constData(),
                     QDir::toNativeSeparators(WorkgroupPath(abs)).toUtf8().constData(),
                     QDir::toNativeSeparators(dao::Settings::FilePath()).toUtf8().constData());
        return 0;
    } catch (const osl::Error& e) {
        return Fail(e);
    }
}

// Returns 1 so that a command can report and leave in one step with "return Fail(e);". The
// overload below serves refusals that carry no error number.
int Fail(const osl::Error& e) {
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().toUtf8().constData());
    return 1;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "osldb: %s\n", text.toUtf8().constData());
    return 1;
}

// Never returns. The error passes on unchanged unless its number is 3343 and "<database>-journal"
// has content; a missing file has size 0 and so counts as no journal. The text in then ends the
// message after a comma, so it should read as the rest of that sentence.
void ThrowNamingPendingJournal(const osl::Error& e, const QString& dbPath, const QString& then) {
    const QString journal = dbPath + QStringLiteral("-journal");
    if (e.number() != 3343 || QFileInfo(journal).size() <= 0) throw e;
    throw osl::Error(3343, QStringLiteral("%1 has the rollback journal %2 of an interrupted write (a writer that crashed): "
                                          "the file is whole only once the journal is played back. Run osldb check %1 "
                                          "(it plays the journal back, as the next client would, and checks the file), %3")
                               .arg(QDir::toNativeSeparators(dbPath), QDir::toNativeSeparators(journal), then));
}

} // namespace osldb
