#pragma once
// A fresh product database in a temporary folder, built from schema/*.sql with the system rows
// and the change types, with its workgroup file and installation settings beside it:
//
//   TestDb db;                               // test.mdb, test.mdw, test.ini in a temp folder
//   db.addUser("Ivanov", "pw", "Konstr");    // own account + role account "_Ivanov"
//   db.installAsAdmin();                     // Ses().DbPath…, Ses().WS and Ses().DB as an administrator
//
// The database has the password of the installation's settings, as the database tool makes it.
// Built-in accounts: "admin" (Admins; password adminPassword()), "Guest" and the guest's role
// account "_Guest" (both in "Users" only). Groups: Admins, Users and the six role groups.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace dao {
class Database;
class Workspace;
}

class TestDb {
public:
    explicit TestDb(const QString& baseName = QStringLiteral("test"));
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QString dir() const;      // ends in "/"
    QString dbPath() const;   // <dir>/<baseName>.mdb
    bool onServer() const;    // its settings name a server (OSL_TEST_SERVER)
    QString mdwPath() const;
    QString cfgPath() const;
    QString adminPassword() const { return adminPassword_; }
    QString databasePassword() const; // the installation's setting

    // A login as the user-account window makes it: own account in "Users" (and "Admins" for the
    // group "Admins"); for any other group a role account "_" + name in that group and "Users".
    // An empty group makes the own account only.
    void addUser(const QString& name, const QString& password, const QString& group);
    // Extra groups for an existing account (e.g. a second role group of a role account).
    void addToGroup(const QString& account, const QString& group);

    // Workspace of the administrator "admin", and the database opened in it.
    std::shared_ptr<dao::Workspace> adminWorkspace();
    std::shared_ptr<dao::Database> open();
    // Runs one statement on the database (Jet SQL, bound parameters).
    int exec(const QString& sql, const QVariantList& params = {});

    // Runs a statement in the engine's own dialect, past the layer (a trigger a test plants): the
    // first text on the file, the second on the server database when the test runs on a server.
    void execNative(const QString& sqliteSql, const QString& serverSql);

    // Keeps the office's time zone in the database, as `osldb timezone` does (connections opened after
    // it read it).
    void setOfficeZone(const QString& zone);

    // Points the program at this database as an administrator would be after the login:
    // Ses().DbPath, Ses().DbDir, Ses().CfgPath, the system database, the settings, Ses().WS and Ses().DB.
    void installAsAdmin();

    // The schema and seed statements, in file order, split at ";" without comment lines.
    static QStringList schemaStatements();

private:
    QTemporaryDir tmp_;
    QString base_;
    QString adminPassword_;
    std::shared_ptr<dao::Workspace> adminWs_;
};

// The program as a new start has it: a fresh session in place of the current one (its connection
// dropped; nothing the test still holds elsewhere is closed), the controls' state and the clock.
void ResetProgramState();

// Puts the controls' state back as a new start of the program has it, keeping what is made once for
// the whole program: the picture lists, the picture services and the input tracker's filter.
void ResetControlsState();

// The office's clock (the program's now and the rules', both engines) held at a moment while this
// lives: the file's connections of this process and the server's osl_clock() of this database.
class FixedClock {
public:
    FixedClock(TestDb& db, const QDateTime& moment);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    // stepMs: the clock moves on so far at each reading (on a server at each call of osl_clock()).
    void move(const QDateTime& moment, int stepMs = 0);
    // The moment that is `time` of `day` on the wall clocks of the zone.
    static QDateTime At(const QString& zone, const QDate& day, const QTime& time);

private:
    TestDb& db_;
};

// The program's clock held at a day of its own while this lives: a test's "today" is the program's,
// in a run across midnight too.
class FixedToday {
public:
    FixedToday();
    ~FixedToday();
    FixedToday(const FixedToday&) = delete;
    FixedToday& operator=(const FixedToday&) = delete;
    static QDate date();
    static qint64 day(); // days since 30 December 1899
};
