// Start-up checks of an installation's files. Each failure gets its own text so that a broken
// installation is not reported as a refused password or an unknown table.
#include "platform/dao/Installation.h"

#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>
#include <sqlite3.h>

namespace dao {

namespace {

// The first bytes of every SQLite file; the workgroup file also carries our application id.
constexpr char kSqliteMagic[] = "SQLite format 3";
constexpr quint32 kWorkgroupAppId = 0x4F534C57;

QString native(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

enum class Header { Missing, Empty, Unreadable, Foreign, Sqlite };

Header readHeader(const QString& path, QByteArray* head) {
    QFileInfo fi(path);
    if (!fi.exists()) return Header::Missing;
    if (!fi.isFile()) return Header::Foreign;
    if (fi.size() == 0) return Header::Empty;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Header::Unreadable;
    *head = f.read(100);
    if (head->size() < 100 || !head->startsWith(QByteArray(kSqliteMagic, sizeof kSqliteMagic)))
        return Header::Foreign;
    return Header::Sqlite;
}

quint32 bigEndian32(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// A rollback journal left by an interrupted write must be played back by a client that may write
// both the file and its folder; otherwise every opening fails.
QString pendingJournal(const QString& path, const QString& what) {
    const QString journal = path + QStringLiteral("-journal");
    QFileInfo jf(journal);
    if (!jf.exists() || jf.size() == 0) return {};
    QFileInfo fi(path);
    QFileInfo dir(fi.absolutePath());
    if (fi.isWritable() && dir.isWritable()) return {};
    return QStringLiteral("%1 %2 не была закрыта после прерванной записи: рядом лежит журнал отката %3, "
                          "но %4 только для чтения.\r"
                          "Дайте право записи в файл и в папку (или запустите программу от имени владельца "
                          "файла): при первом открытии журнал будет применён и удалён.")
        .arg(what, native(path), native(journal),
             fi.isWritable() ? QStringLiteral("папка %1 доступна").arg(native(fi.absolutePath()))
                             : QStringLiteral("сам файл доступен"));
}

// Opens read-only and reads: a file whose pages are damaged fails here without any write. A busy
// file (another client writing) or a journal still to be played back is not damage. A probe that is
// an integrity check answers "ok" alone on a sound file.
bool damagedSqlite(const QString& path, const char* probe) {
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) return false;
    sqlite3* db = nullptr;
    bool reported = false;
    int rc = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, probe, -1, &st, nullptr);
        const bool check = qstrncmp(probe, "PRAGMA", 6) == 0;
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const char* row = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                if (check && qstrcmp(row, "ok") != 0) reported = true;
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return reported || (rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED);
}

// The first text of the first row of a read-only query, empty when there is none or it cannot be
// read (a busy file, a journal to be played back: the opening that follows says so itself).
QString firstText(const QString& path, const char* sql) {
    if (QFileInfo::exists(path + QStringLiteral("-journal"))) return {};
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

// A match is kept for the openings that follow: the guest's connection and the database are not
// verified a second time before the login window.
bool hashMatches(const QString& hash, const QString& password) {
    if (sodium_init() < 0) return true; // nothing can be told; the opening reports it
    return detail::VerifyKeptPassword(hash, password);
}

} // namespace

QString CheckInstallation(const QString& dbPath, const QString& mdwPath) {
    const QString settingsPath = Settings::FilePath();
    const bool server = !Settings::Value(QStringLiteral("Server")).isEmpty();

    // The settings file first: without it every password is refused.
    if (Settings::Value(QStringLiteral("RoleKey")).isEmpty()) {
        if (!QFileInfo::exists(settingsPath))
            return QStringLiteral("Не найден файл настроек %1.\r"
                                  "Он создаётся вместе с базой (osldb create) и должен лежать рядом с ней; "
                                  "скопируйте его от администратора базы или укажите путь в переменной OSL_SETTINGS.")
                .arg(native(settingsPath));
        if (!QFileInfo(settingsPath).isReadable())
            return QStringLiteral("Нет права читать файл настроек %1.\r"
                                  "Попросите администратора включить вас в группу пользователей базы.")
                .arg(native(settingsPath));
        return QStringLiteral("В файле настроек %1 нет ключа RoleKey.\r"
                              "Восстановите файл из копии, сделанной вместе с базой.")
            .arg(native(settingsPath));
    }

    // On a server the server alone checks the accounts: the workgroup file, which every user can
    // write, stops nobody's start
    if (server) return {};

    const QString file = CheckWorkgroupFile(mdwPath);
    if (!file.isEmpty()) return file;

    const QString pair = CheckWorkgroupPair(mdwPath);
    if (!pair.isEmpty()) return pair;

    QByteArray head;
    switch (readHeader(dbPath, &head)) {
    case Header::Missing:
        return QStringLiteral("Не найден файл базы данных %1.").arg(native(dbPath));
    case Header::Unreadable:
        return QStringLiteral("Нет права читать файл базы данных %1.\r"
                              "Попросите администратора включить вас в группу пользователей базы.")
            .arg(native(dbPath));
    case Header::Empty:
        return QStringLiteral("Файл базы данных %1 пуст (0 байт).\r"
                              "Восстановите базу из резервной копии.")
            .arg(native(dbPath));
    case Header::Foreign:
        return QStringLiteral("Файл %1 повреждён или не является базой данных.\r"
                              "Восстановите базу из резервной копии.")
            .arg(native(dbPath));
    case Header::Sqlite:
        break;
    }
    const QString journal = pendingJournal(dbPath, QStringLiteral("База данных"));
    if (!journal.isEmpty()) return journal;
    if (damagedSqlite(dbPath, "SELECT count(*) FROM sqlite_master"))
        return QStringLiteral("Файл базы данных %1 повреждён.\r"
                              "Проверьте его командой osldb check и восстановите из резервной копии.")
            .arg(native(dbPath));

    // The database password of the settings must open the database file.
    const QString dbHash = firstText(dbPath, "SELECT Hash FROM MSysDbPassword LIMIT 1");
    if (!dbHash.isEmpty()) {
        const QString password = Settings::Value(QStringLiteral("DatabasePassword"));
        if (password.isEmpty())
            return QStringLiteral("В файле настроек %1 нет ключа DatabasePassword (пароля базы данных %2).\r"
                                  "Восстановите файл настроек из копии, сделанной вместе с базой.")
                .arg(native(settingsPath), native(dbPath));
        if (!hashMatches(dbHash, password))
            return QStringLiteral("Ключ DatabasePassword в файле настроек %1 не подходит к базе данных %2: "
                                  "файл настроек относится к другой установке.\r"
                                  "Возьмите файл настроек из установки этой базы или восстановите его из резервной копии.")
                .arg(native(settingsPath), native(dbPath));
    }
    return {};
}

QString CheckWorkgroupFile(const QString& mdwPath) {
    QByteArray head;
    switch (readHeader(mdwPath, &head)) {
    case Header::Missing:
        return QStringLiteral("Не найден файл рабочей группы %1.\r"
                              "Он создаётся вместе с базой и должен лежать рядом с ней под тем же именем.")
            .arg(native(mdwPath));
    case Header::Unreadable:
        return QStringLiteral("Нет права читать файл рабочей группы %1.\r"
                              "Попросите администратора включить вас в группу пользователей базы.")
            .arg(native(mdwPath));
    case Header::Empty:
    case Header::Foreign:
        return QStringLiteral("Файл рабочей группы %1 повреждён или не является файлом рабочей группы.\r"
                              "Восстановите его из резервной копии.")
            .arg(native(mdwPath));
    case Header::Sqlite:
        if (bigEndian32(head, 68) != kWorkgroupAppId)
            return QStringLiteral("Файл %1 не является файлом рабочей группы.\r"
                                  "Восстановите файл рабочей группы из резервной копии.")
                .arg(native(mdwPath));
        break;
    }
    const QString journal = pendingJournal(mdwPath, QStringLiteral("Рабочая группа"));
    if (!journal.isEmpty()) return journal;
    // The workgroup file is small: all of it is checked, not only the accounts that the login reads.
    if (damagedSqlite(mdwPath, "PRAGMA integrity_check"))
        return QStringLiteral("Файл рабочей группы %1 повреждён.\rВосстановите его из резервной копии.")
            .arg(native(mdwPath));
    return {};
}

QString CheckWorkgroupPair(const QString& mdwPath) {
    // The role key of the settings opens the guest's role account of the workgroup; a settings file
    // or a workgroup file of another installation would show as a refused password after the login.
    const QString guestHash = firstText(mdwPath, "SELECT Hash FROM Accounts WHERE NameKey = '_guest'");
    if (!guestHash.isEmpty() &&
        !hashMatches(guestHash, DeriveRolePassword(Settings::Value(QStringLiteral("RoleKey")), QStringLiteral("Guest"))))
        return QStringLiteral("Файл настроек %1 и файл рабочей группы %2 относятся к разным установкам: "
                              "ключ RoleKey не подходит к учётным записям рабочей группы.\r"
                              "Возьмите оба файла из установки этой базы (их создаёт osldb create вместе с ней) "
                              "или восстановите их из резервной копии.")
            .arg(native(Settings::FilePath()), native(mdwPath));
    return {};
}

QString DemoAdminPasswordPath(const QString& dbPath)
{
    const QFileInfo db(dbPath);
    return db.dir().filePath(db.completeBaseName() + QStringLiteral(".admin-password.txt"));
}

} // namespace dao
