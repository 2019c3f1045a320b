#pragma once
// The demo installation of the database tool ("osldb demo", administrator's password
// kDemoAdminPassword, the demo users' passwords their login names), made once a build and a day in a
// folder beside the test programs and copied for each test that asks: the files the tool's own run
// gives (database, workgroup, settings, sample spreadsheet), under the name asked for. Tests of the
// tool's own run start it themselves.

#include <QString>

inline constexpr char kDemoAdminPassword[] = "demo-admin-pw";

// Copies the demo into the folder of dbPath as dbPath and the files beside it. Empty on success,
// else what went wrong (the tool's output when it failed).
QString CopyDemoInstallation(const QString& dbPath);
