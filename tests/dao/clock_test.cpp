// The office's zone: a workstation's zone given by its offset alone, and a change of the zone kept in
// a file that is whole or not made at all.
#include "DaoFixture.h"
#include "platform/dao/Clock.h"

#include <QFile>
#include <QTimeZone>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The zone read from the file itself, as a workstation that opens it next reads it.
QString keptZone(const QString& path)
{
    sqlite3* h = nullptr;
    QString zone;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(h, "SELECT group_concat(TimeZone, '|') FROM MSysOffice", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        zone = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(h);
    return zone;
}

// A file system that ends the process at its n-th call that changes a file (a write, a sync, a
// truncation, a deletion), as a machine that stops there: what was not synced is still written.
struct Stopping {
    static inline sqlite3_vfs* real = nullptr;
    static inline int left = 0;
    static void call()
    {
        if (--left == 0)
            _exit(0);
    }
    struct File {
        sqlite3_file base;
        sqlite3_file* inner;
    };
    static inline sqlite3_io_methods io{};
    static sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* file = reinterpret_cast<File*>(f);
        file->inner = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
        const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
        if (rc != SQLITE_OK || !file->inner->pMethods) {
            sqlite3_free(file->inner);
            file->base.pMethods = nullptr;
            return rc;
        }
        io = *file->inner->pMethods;
        io.xClose = [](sqlite3_file* f) {
            const int rc = in(f)->pMethods->xClose(in(f));
            sqlite3_free(in(f));
            return rc;
        };
        io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return in(f)->pMethods->xRead(in(f), b, n, o); };
        io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            call();
            return in(f)->pMethods->xWrite(in(f), b, n, o);
        };
        io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
            call();
            return in(f)->pMethods->xTruncate(in(f), n);
        };
        io.xSync = [](sqlite3_file* f, int flags) {
            call();
            return in(f)->pMethods->xSync(in(f), flags);
        };
        io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return in(f)->pMethods->xFileSize(in(f), n); };
        io.xLock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); };
        io.xUnlock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); };
        io.xCheckReservedLock = [](sqlite3_file* f, int* r) { return in(f)->pMethods->xCheckReservedLock(in(f), r); };
        io.xFileControl = [](sqlite3_file* f, int op, void* a) { return in(f)->pMethods->xFileControl(in(f), op, a); };
        io.xSectorSize = [](sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); };
        io.xDeviceCharacteristics = [](sqlite3_file* f) { return in(f)->pMethods->xDeviceCharacteristics(in(f)); };
        io.iVersion = 1; // no shared memory nor memory maps: a rollback journal
        file->base.pMethods = &io;
        return rc;
    }
    static void install(int n)
    {
        real = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs = *real;
        vfs.zName = "stopping";
        vfs.szOsFile = int(sizeof(File));
        vfs.xOpen = open;
        vfs.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
            call();
            return real->xDelete(real, name, sync);
        };
        left = n;
        sqlite3_vfs_register(&vfs, 1);
    }
};

} // namespace

// A workstation whose zone is given by its offset only (TZ=UTC-3, three hours ahead of UTC in the
// system's notation) keeps the fixed zone of that offset, whose name counts the other way.
TEST(Clock, AWorkstationZoneGivenByItsOffsetIsThatOffsetsZone)
{
    const QByteArray before = qgetenv("TZ");
    const struct {
        const char* tz;
        const char* zone;
        int offset;
    } cases[] = {{"UTC-3", "Etc/GMT-3", 3 * 3600}, {"XYZ+5", "Etc/GMT+5", -5 * 3600}};
    for (const auto& c : cases) {
        qputenv("TZ", c.tz);
        tzset();
        const QString zone = dao::WorkstationTimeZone();
        EXPECT_EQ(zone, QString::fromLatin1(c.zone)) << c.tz;
        EXPECT_EQ(QTimeZone(zone.toUtf8()).offsetFromUtc(QDateTime::currentDateTimeUtc()), c.offset) << c.tz;
    }
    if (before.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

// A change of the office's zone on a file is one change: failing after the old zone was deleted, or
// stopped at any call that changes the file, it leaves the old zone or the new, never none.
TEST_F(DaoTest, TheOfficesZoneOnAFileChangesWholeOrNotAtAll)
{
    if (server->active())
        GTEST_SKIP() << "a file's change";
    dao::SetOfficeTimeZone(*db, QStringLiteral("Asia/Vladivostok"));
    db->Close();
    db.reset();
    ASSERT_EQ(keptZone(path), "Asia/Vladivostok");

    // the insertion of the new zone fails (a full disk, a lock): the old one stays
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "CREATE TRIGGER fault BEFORE INSERT ON MSysOffice BEGIN SELECT RAISE(ABORT, 'full'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
        auto d = dao::detail::OpenDatabaseFile(path, false, false, {});
        EXPECT_THROW(dao::SetOfficeTimeZone(*d, QStringLiteral("Europe/Moscow")), osl::Error);
        EXPECT_EQ(dao::OfficeTimeZone(*d), "Asia/Vladivostok");
        d->Close();
        EXPECT_EQ(keptZone(path), "Asia/Vladivostok");
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "DROP TRIGGER fault", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }

    // stopped at its n-th call that changes the file, for every n until it runs to its end
    const QString copy = tmp.path() + QStringLiteral("/stopped.mdb");
    bool ended = false;
    for (int n = 1; n < 200 && !ended; ++n) {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(path, copy));
        const pid_t pid = fork();
        if (pid == 0) {
            Stopping::install(n);
            try {
                auto d = dao::detail::OpenDatabaseFile(copy, false, false, {});
                dao::SetOfficeTimeZone(*d, QStringLiteral("Europe/Moscow"));
                d->Close();
            } catch (...) {
                _exit(2);
            }
            _exit(1); // not stopped: the change ran to its end
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "failed at call " << n;
        ended = WEXITSTATUS(status) == 1;
        // the next opening plays back what a stopped writer left
        const QString zone = keptZone(copy);
        EXPECT_TRUE(zone == "Asia/Vladivostok" || (zone == "Europe/Moscow" && n > 1)) << "stopped at call " << n << ": '"
                                                                                       << zone.toStdString() << "'";
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(keptZone(copy), "Europe/Moscow");
}
