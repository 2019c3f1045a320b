#pragma once
// Looks at the files of an installation before anything opens them: the database, the workgroup file
// beside it and the settings file. Only reads; a damaged file is never opened for writing.

#include <QString>

namespace dao {

// An empty text when the installation can be opened; otherwise what is wrong, naming the file and
// what to do, for the user before the login window.
QString CheckInstallation(const QString& dbPath, const QString& mdwPath);

} // namespace dao
