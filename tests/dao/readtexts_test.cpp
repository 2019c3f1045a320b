// Rows read straight from the statement as texts: the same texts, rows and order as a recordset's
// values read as texts, for every column type, on every run of a statement.
#include "DaoFixture.h"

#include <bit>
#include <stdexcept>

namespace {

using Rows = std::vector<std::vector<QByteArray>>;

// The reference the direct reads are held against. A Null's toString is an empty string, so Null
// and empty text come out as the same empty bytes here; only the typed test below tells them
// apart.
Rows viaRecordset(dao::Database& db, const QString& sql, const dao::Params& p)
{
    Rows out;
    auto rs = db.OpenRecordset(sql, p, dao::dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        std::vector<QByteArray> row;
        for (int i = 0; i < rs.FieldCount(); ++i)
            row.push_back(rs.Fields(i).toString().toUtf8());
        out.push_back(row);
    }
    return out;
}

// Hands back the rows and, through count, what ReadTexts returned, so a test can check that number
// against the rows the reader was called for.
Rows viaReadTexts(dao::Database& db, const QString& sql, const dao::Params& p, int& count)
{
    Rows out;
    // The reader gets views of the texts; toByteArray copies each one, so the collected rows do
    // not depend on the statement's memory after the reader returns.
    count = db.ReadTexts(sql, p, [&](dao::RowTexts texts) {
        std::vector<QByteArray> row;
        for (const QByteArrayView t : texts)
            row.push_back(t.toByteArray());
        out.push_back(row);
    });
    return out;
}

} // namespace

// Gives each test a new table with one column per type and eight rows. They are added in order to
// an autonumber key, and the tests count on IDs 1 to 8: conditions such as ID < 5 and the expected
// count of 8 change meaning if a row is added or moved.
class ReadTextsTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        db->Execute("CREATE TABLE Typed (ID INTEGER PRIMARY KEY AUTOINCREMENT, T TEXT(40) COLLATE JETNOCASE, M MEMO, "
                    "N INTEGER, R REAL, D DATETIME, B BOOLEAN, Bin BLOB)");
        // Long and awkward on purpose: 300 letters of two UTF-8 bytes each, then quotes, a
        // backslash and an emoji that takes four bytes in UTF-8 and two QChars in the QString.
        const QString memo = QString(300, u'ж') + QStringLiteral(" \"'\\ Ё µ ≤ 😀");
        // The length is given because the first byte is zero: without it the array would end there
        // and be empty.
        const QByteArray bytes("\0\x01\xff\"\\x", 6);
        const QVariant null;
        struct Row {
            QVariant t, m, n, r, d, b, bin;
        };
        // Values at the edges of their types: -9007199254740993 is one past what a double holds
        // exactly, 9223372036854775807 is the largest qint64 and 5e-324 the smallest positive
        // double. Nulls stand beside empty strings, and "apple" and "Apple" differ in case only,
        // which matters to the sorted selects.
        const Row rows[] = {
            {QStringLiteral("Ёлка"), memo, qint64(-9007199254740993), 0.1, QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15)),
             true, bytes},
            {QStringLiteral("apple"), null, qint64(0), -2.5e-7, QDate(2000, 1, 1), false, null},
            {QStringLiteral("Яблоко"), QStringLiteral("≤ 5 В"), qint64(42), 3.0, null, null, null},
            {QStringLiteral("banana µ"), QString(), qint64(7), 1e20, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), true, null},
            {QStringLiteral("ёж"), null, null, 1.0 / 3, null, false, null},
            {null, null, qint64(9223372036854775807LL), 123456.789, null, null, null},
            {QString(), null, qint64(-1), 1e16, null, null, null},
            {QStringLiteral("Apple"), null, qint64(3), 5e-324, null, null, null},
        };
        for (const Row& r : rows)
            db->Execute("INSERT INTO Typed (T, M, N, R, D, B, Bin) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {r.t, r.m, r.n, r.r, r.d, r.b, r.bin});
    }
};

TEST_F(ReadTextsTest, TextsRowsAndOrderAreTheRecordsetsOnEveryRun)
{
    struct Case {
        const char* sql;
        dao::Params params;
    };
    // The filter N > 0 keeps 42, 7, 9223372036854775807 and 3, so in descending order the rows are
    // IDs 6, 3, 4, 8. The last case has no rows: the count must be 0 and the reader is never
    // called.
    const Case cases[] = {
        {"SELECT T, M, N, R, D, B, Bin FROM Typed ORDER BY ID", {}},
        {"SELECT * FROM Typed", {}},
        // texts ordered as the file's collation orders them (on a server, by the client)
        {"SELECT T, N, R FROM Typed ORDER BY T, ID DESC", {}},
        {"SELECT T, R, B FROM Typed WHERE N > ? ORDER BY N DESC", {qint64(0)}},
        {"SELECT Count(*), Count(T), Sum(N), Max(R), Min(T), Avg(N) FROM Typed WHERE ID < 5", {}},
        {"SELECT 'текст', T & '!', N + 1, R * 2 FROM Typed WHERE ID < 5 ORDER BY ID", {}},
        {"SELECT T FROM Typed WHERE ID = -1", {}},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        // Each run executes the same text twice, first through a recordset and then directly, so a
        // repeated statement is compared as well as a new one.
        for (int run = 1; run <= 3; ++run) {
            const Rows want = viaRecordset(*db, sql, c.params);
            int count = -1;
            const Rows got = viaReadTexts(*db, sql, c.params, count);
            EXPECT_EQ(count, int(want.size())) << c.sql << " run " << run;
            // These size checks are ASSERTs because the loops below index got by the sizes of
            // want; going on after a mismatch could read past its end.
            ASSERT_EQ(got.size(), want.size()) << c.sql << " run " << run;
            for (size_t r = 0; r < want.size(); ++r) {
                ASSERT_EQ(got[r].size(), want[r].size()) << c.sql << " run " << run << " row " << r;
                for (size_t i = 0; i < want[r].size(); ++i)
                    EXPECT_EQ(got[r][i], want[r][i]) << c.sql << " run " << run << " row " << r << " column " << i;
            }
        }
    }
}

// A reader that stops with an error leaves the statement and the connection as they were.
TEST_F(ReadTextsTest, AnErrorInsideTheReaderLeavesTheStatementUsable)
{
    const QString sql = QStringLiteral("SELECT T, N FROM Typed ORDER BY ID");
    int seen = 0;
    EXPECT_THROW(db->ReadTexts(sql, {},
                               [&](dao::RowTexts) {
                                   // Stops at the second of eight rows, so the statement is left
                                   // midway with six rows unread.
                                   if (++seen == 2)
                                       throw std::runtime_error("stop");
                               }),
                 std::runtime_error);
    int count = -1;
    // The same text again must start from the first row, not go on from the third, and a write
    // must then go through on the same connection.
    const Rows all = viaReadTexts(*db, sql, {}, count);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(all, viaRecordset(*db, sql, {}));
    db->Execute("UPDATE Typed SET N = 1 WHERE ID = 1");
    EXPECT_EQ(column("SELECT N FROM Typed WHERE ID = 1"), QStringList{QStringLiteral("1")});
    EXPECT_THROW(db->ReadTexts(QStringLiteral("SELECT Nope FROM Typed"), {}, [](dao::RowTexts) {}), osl::Error);
}

// Rows read straight from the statement as numbers and texts: each field as the recordset's value
// reads with toLongLong, toDouble and toString, found by the same names, alone and from a queue.
TEST_F(ReadTextsTest, TypedRowsReadAsTheRecordsetsValues)
{
    // The join pairs each row with the next one, (1, 2) to (7, 8), so it gives seven rows. Its two
    // ID columns must have distinct field names, since the check below wants each name to lead
    // back to its own index.
    const char* const sqls[] = {
        "SELECT T, M, N, R, D, B, Bin FROM Typed ORDER BY ID",
        "SELECT * FROM Typed ORDER BY ID",
        "SELECT T & '5', N / 2, R + N, Count(*) AS C FROM Typed GROUP BY T, N, R ORDER BY T, N",
        "SELECT A.ID, B.ID, A.T FROM Typed AS A INNER JOIN Typed AS B ON B.ID = A.ID + 1 ORDER BY A.ID",
        // empty texts beside Nulls: an empty field is no Null
        "SELECT ID, T & '' AS TE, '' AS E, M, N FROM Typed ORDER BY ID",
    };
    // Compares one row with the recordset's current record, so the caller must keep both on the
    // same row. A failed ASSERT leaves only this lambda, not the test.
    auto same = [](const dao::Row& row, const dao::Recordset& rs, const char* sql, int r) {
        ASSERT_EQ(row.FieldCount(), rs.FieldCount()) << sql;
        for (int i = 0; i < rs.FieldCount(); ++i) {
            const QVariant& v = rs.Fields(i);
            const std::string at = std::string(sql) + " row " + std::to_string(r) + " column " + std::to_string(i);
            EXPECT_EQ(row.FieldIndex(rs.FieldName(i)), i) << at;
            // Checked on its own because the conversions hide it: a Null reads as 0 and as an
            // empty text, just as a real 0 or an empty field does.
            EXPECT_EQ(row.IsNull(i), dao::IsNull(v)) << at;
            EXPECT_EQ(row.Integer(i), v.toLongLong()) << at;
            EXPECT_EQ(row.Number(i), v.toDouble()) << at;
            EXPECT_EQ(row.Text(i), v.toString()) << at;
            EXPECT_EQ(row.Value(i), v) << at;
            // as a number, told whole or floating-point by the value's type
            const dao::RowNumber n = row.NumberOf(i);
            // The recordset's value decides the expected kind. Texts, dates, booleans and bytes
            // must be Other; a Null must be Null whatever type its QVariant has, hence the test in
            // each branch.
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Int:
                EXPECT_EQ(n.kind, dao::IsNull(v) ? dao::RowNumber::Null : dao::RowNumber::Whole) << at;
                if (n.kind == dao::RowNumber::Whole) {
                    EXPECT_EQ(n.whole, v.toLongLong()) << at;
                }
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                EXPECT_EQ(n.kind, dao::IsNull(v) ? dao::RowNumber::Null : dao::RowNumber::Real) << at;
                if (n.kind == dao::RowNumber::Real) { // by its bits: 0 and -0 apart
                    EXPECT_EQ(std::bit_cast<quint64>(n.real), std::bit_cast<quint64>(v.toDouble())) << at;
                }
                break;
            default:
                EXPECT_EQ(n.kind, dao::IsNull(v) ? dao::RowNumber::Null : dao::RowNumber::Other) << at;
                break;
            }
        }
    };
    QStringList all;
    for (const char* sql : sqls)
        all << QString::fromUtf8(sql);
    for (int run = 1; run <= 2; ++run) {
        for (const char* sql : sqls) {
            auto rs = db->OpenRecordset(QString::fromUtf8(sql), {}, dao::dbOpenSnapshot);
            int r = 0;
            // The reader itself moves rs on, one record per row. Equal counts and rs at its end
            // afterwards show that neither side had a row more than the other.
            const int n = db->ReadRows(QString::fromUtf8(sql), {}, [&](const dao::Row& row) {
                ASSERT_FALSE(rs.Eof()) << sql;
                same(row, rs, sql, r++);
                rs.MoveNext();
            });
            EXPECT_EQ(n, r) << sql;
            EXPECT_TRUE(rs.Eof()) << sql;
        }
        // from a queue, read and opened in turn
        dao::RecordsetQueue q = db->OpenRecordsets(all, {}, dao::dbOpenSnapshot);
        // The queue gives its results in the order of all, so k picks the matching statement in
        // sqls too. Each want is opened between two takes, while the later results are still
        // waiting in the queue.
        for (int k = 0; k < all.size(); ++k) {
            auto want = db->OpenRecordset(all[k], {}, dao::dbOpenSnapshot);
            // Items 1 and 3 are taken as recordsets, items 0, 2 and 4 read row by row, so both
            // ways of taking are mixed on one queue. Either way uses up one item.
            if (k % 2 == 1) {
                auto got = q.Next();
                EXPECT_EQ(got.FieldCount(), want.FieldCount());
                continue;
            }
            int r = 0;
            q.Read([&](const dao::Row& row) {
                ASSERT_FALSE(want.Eof());
                same(row, want, sqls[k], r++);
                want.MoveNext();
            });
            EXPECT_TRUE(want.Eof()) << sqls[k];
        }
        // All five are taken by now, so a further Read is an error and not an empty result.
        EXPECT_DAO_ERROR(q.Read([](const dao::Row&) {}), dao::errNoCurrentRecord);
    }
    // The error is caught inside the reader, so the read goes on and the unknown name is tried on
    // every row.
    db->ReadRows(QStringLiteral("SELECT T FROM Typed"), {},
                 [](const dao::Row& row) { EXPECT_DAO_ERROR(row.FieldIndex(QStringLiteral("Nope")), dao::errItemNotFound); });
    EXPECT_THROW(db->ReadRows(QStringLiteral("SELECT Nope FROM Typed"), {}, [](const dao::Row&) {}), osl::Error);
}
