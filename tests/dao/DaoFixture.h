/*
 * Gives each test a database file of its own, built from the schema, with a ServerTestDb on its
 * path and an open connection in db. SetUp goes from file to server to connection, and TearDown
 * releases connection before server. Tests fill tables through addClass and addItem, whose
 * returned IDs link the rows, read back with column, and act as another client through second.
 */
#pragma once
// A fresh database from the schema in a temporary folder, opened without a workspace.

#include "common/QtPrinters.h"
#include "common/ServerTestDb.h"
#include "common/TestDb.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>


class DaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        path = tmp.path() + QStringLiteral("/t.mdb");
        dao::DBEngine::CreateDatabase(path, TestDb::schemaStatements());
        server = std::make_unique<ServerTestDb>(path);
        db = dao::detail::OpenDatabaseFile(path, false, false, {});
    }
    void TearDown() override
    {
        // Null when a test has released the connection itself or SetUp stopped before opening it.
        if (db)
            db->Close();
        server.reset();
        // The timeout belongs to the engine, not to a connection, so a value raised by one test
        // would last into the next.
        dao::DBEngine::SetBusyTimeout(5000);
    }
    std::shared_ptr<dao::Database> second() { return dao::detail::OpenDatabaseFile(path, false, false, {}); }

    // Adds a class of ClassDSI and returns its ID.
    qint64 addClass(const QString& group, const QString& name)
    {
        db->Execute(QStringLiteral("INSERT INTO ClassDSI (clGroup, clName) VALUES (?, ?)"), {group, name});
        return db->LastInsertID();
    }
    qint64 addItem(qint64 cls, const QString& pn, const QString& kn)
    {
        db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName) VALUES (?, ?, ?)"), {cls, pn, kn});
        return db->LastInsertID();
    }
    // Without a field name the first column is read; no rows give an empty list.
    QStringList column(const QString& sql, const QString& field = {}, const dao::Params& p = {})
    {
        QStringList out;
        auto rs = db->OpenRecordset(sql, p);
        while (!rs.Eof()) {
            out << (field.isEmpty() ? rs.Fields(0) : rs.Fields(field)).toString();
            rs.MoveNext();
        }
        return out;
    }

    // Declared first and so destroyed last: the folder goes after the server and the connection
    // using its file.
    QTemporaryDir tmp;
    QString path;
    std::unique_ptr<ServerTestDb> server;
    std::shared_ptr<dao::Database> db;
};

// Runs a statement and expects an engine error with the number given.
#define EXPECT_DAO_ERROR(stmt, num)                                                                \
    do {                                                                                           \
        try {                                                                                      \
            stmt;                                                                                  \
            ADD_FAILURE() << "no error, expected " << (num);                                       \
        } catch (const osl::Error& e) {                                                            \
            EXPECT_EQ(e.number(), (num)) << e.description().toStdString();                         \
        }                                                                                          \
    } while (0)
