#pragma once
// Looks at the files of an installation before anything opens them: the database, the workgroup file
// beside it and the settings file. Only reads; a damaged file is never opened for writing.

#include <QString>

namespace dao {

// An empty text when the installation can be opened; otherwise what is wrong, naming the file and
// what to do, for the user before the login window.
QString CheckInstallation(const QString& dbPath, const QString& mdwPath);

// An empty text when the workgroup file can be opened; otherwise what is wrong with it (missing,
// unreadable, another kind of file, damaged, a journal it cannot play back), naming it.
QString CheckWorkgroupFile(const QString& mdwPath);

// An empty text when the settings file and the workgroup file are of one installation (the role key
// of the settings opens the workgroup's guest role account), on a file or a server installation;
// otherwise what is wrong, naming both files. For a tool that changes accounts: before it writes.
QString CheckWorkgroupPair(const QString& mdwPath);

// The file beside a demo database that holds the administrator's password the demo made up when
// nobody could be asked (readable by its owner only); the login window names it when it exists.
QString DemoAdminPasswordPath(const QString& dbPath);

} // namespace dao
