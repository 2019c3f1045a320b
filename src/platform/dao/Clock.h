#pragma once
// The office's clock. One time zone, the office's, is kept in the database (set when it is made or
// copied, changed by `osldb timezone`); the program's Now(), Date() and Time() and the rules' now read
// it on every connection, on both engines, whatever zone the workstation, the server, the database or
// the session is set to.

#include <QDateTime>
#include <QString>

namespace dao {

class Database;

// The moment now (UTC): the system's clock, or a test's fixed one.
QDateTime ClockNow();
// A test's clock: this moment for the file's connections of this process from now on, moved by
// stepMs at each reading (an invalid one gives the system's clock back). A server follows its own
// osl_clock(), which only the tables' owner replaces (pg::FixedClockSql).
void FixClock(const QDateTime& moment, int stepMs = 0);
// The zone of this computer (an IANA name such as "Europe/Moscow"), the default of a new database.
QString WorkstationTimeZone();
// Whether the zone is one this computer knows by that name.
bool IsTimeZone(const QString& zone);
// The office's zone of the database; a file made before it was kept gives the workstation's.
QString OfficeTimeZone(Database& db);
// Keeps the office's zone in the database (the file, or the server as its tables' owner); 3001 for a
// zone unknown here or on the server.
void SetOfficeTimeZone(Database& db, const QString& zone);

} // namespace dao
