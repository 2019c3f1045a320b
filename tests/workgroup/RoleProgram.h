#pragma once
// The program's database of a login, through its role account, with its workspace: as the program
// opens it after the login.

#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "common/TestDb.h"

#include <memory>

struct RoleProgram {
    std::shared_ptr<dao::Workspace> ws;
    std::shared_ptr<dao::Database> db;
};

inline RoleProgram RoleProgramOf(TestDb& t, const QString& login, const QString& password)
{
    dao::DBEngine::CreateWorkspace("MyWS", login, password);
    RoleProgram p;
    p.ws = dao::DBEngine::CreateWorkspace("MyWS", QLatin1Char('_') + login,
                                          dao::DeriveRolePassword(dao::Settings::Value("RoleKey"), login));
    p.db = p.ws->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword());
    return p;
}
