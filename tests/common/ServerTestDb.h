#pragma once
// With OSL_TEST_SERVER (the connection string of a server's maintenance database): a fresh database
// on that server, copied from a template made once per schema, named by the line "Server=…" of the
// settings file beside dbPath, so that the engine layer opens it instead of the file. Dropped at the
// end. Without OSL_TEST_SERVER it does nothing.

#include <QString>

class ServerTestDb {
public:
    // withSchema false: an empty database for the database tool's copy to fill, not named in the
    // settings file.
    explicit ServerTestDb(const QString& dbPath, bool withSchema = true);
    ~ServerTestDb();
    ServerTestDb(const ServerTestDb&) = delete;
    ServerTestDb& operator=(const ServerTestDb&) = delete;
    bool active() const { return !name_.isEmpty(); }
    QString conninfo() const; // of this database, as the tables' owner

private:
    QString name_;
};
