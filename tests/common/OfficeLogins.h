#pragma once
// The logins of the six role groups of the office, each with its role account, and the passwords
// the tests give them.

#include "platform/dao/Engine.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct OfficeLogin {
    const char* name;
    const char* group;
};
inline const OfficeLogin kOfficeLogins[] = {{"ivanov", "Konstr"},   {"petrov", "AdvKonstr"}, {"sidorova", "Radist"},
                                            {"kuznetsov", "Buyer"}, {"smirnov", "Chief"},    {"volkova", "Technolog"}};

inline QString OfficePassword(const QString& login) { return login + QStringLiteral("-pw"); }

// A connection the program makes for a login, and how it was made ("role", "login").
struct OfficeConnection {
    QString how;
    std::shared_ptr<dao::Workspace> ws;
    std::shared_ptr<dao::Database> db;
};

// The program's connections of a login: the role account's; on the server also the login's own,
// which holds its role account's rights without taking it.
inline std::vector<OfficeConnection> OfficeConnections(const TestDb& t, const QString& login)
{
    const QString pwd = QStringLiteral(";pwd=") + t.databasePassword();
    std::vector<OfficeConnection> out;
    auto own = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), login, OfficePassword(login));
    if (!dao::detail::SettingFor(t.dbPath(), QStringLiteral("Server")).isEmpty())
        out.push_back({QStringLiteral("login"), own, own->OpenDatabase(t.dbPath(), false, false, pwd)});
    auto role = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QLatin1Char('_') + login,
                                               dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), login));
    out.push_back({QStringLiteral("role"), role, role->OpenDatabase(t.dbPath(), false, false, pwd)});
    return out;
}

// Runs the statements in one transaction that is rolled back: -1 when the database refused one
// (3112, or 3317 for a date), else the rows the last wrote. Another error fails the test.
inline int WrittenTogether(OfficeConnection& c, const QStringList& statements)
{
    c.ws->BeginTrans();
    int n = -1;
    try {
        for (const QString& sql : statements)
            n = c.db->Execute(sql);
    } catch (const osl::Error& e) {
        n = -1;
        EXPECT_TRUE(e.number() == dao::errTableNoPermission || e.number() == dao::engine::errDateRefused)
            << e.number() << " " << e.description().toStdString() << "\n" << statements.join(u'\n').toStdString();
    }
    c.ws->Rollback();
    return n;
}

// The same for one statement.
inline int Written(OfficeConnection& c, const QString& sql) { return WrittenTogether(c, QStringList{sql}); }
