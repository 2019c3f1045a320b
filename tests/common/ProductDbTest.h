#pragma once
// What the fixtures over a product database share: a fresh database opened as an administrator
// with the program's statements and system rows loaded, and the one-value queries the tests read
// back with.

#include "common/QtPrinters.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

class ProductDbTest : public ::testing::Test {
protected:
    // First in SetUp, as ASSERT_NO_FATAL_FAILURE(OpenDb()).
    void OpenDb()
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
    }
    // Last in TearDown.
    void CloseDb()
    {
        ResetProgramState();
        db.reset();
    }

    qint64 id(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p);
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
    QVariant value(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }
    qint64 count(const QString& sql, const QVariantList& p = {}) { return value(sql, p).toLongLong(); }

    std::unique_ptr<TestDb> db;
};
