// Recordsets: positioning, RecordCount, Find, bookmarks, types, and writing through by key.
#include "DaoFixture.h"
#include "platform/dao/Pg.h"

#include <limits>

class RecordsetTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        for (int i = 1; i <= 5; ++i)
            db->Execute("INSERT INTO Mnf (MnfName, Descript) VALUES (?, ?)",
                        {QStringLiteral("M%1").arg(i), i % 2 ? QVariant(QStringLiteral("нечет")) : QVariant()});
    }
    dao::Recordset mine() { return db->OpenRecordset("SELECT * FROM Mnf WHERE MnfName LIKE 'M#' ORDER BY MnfName"); }
};

TEST_F(RecordsetTest, PositionAndCountAsDao)
{
    auto rs = mine();
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 1); // visited so far
    rs.MoveNext();
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MoveLast();
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(rs.AbsolutePosition(), 4);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_DAO_ERROR(rs.Fields("MnfName"), dao::errNoCurrentRecord);
    EXPECT_DAO_ERROR(rs.MoveNext(), dao::errNoCurrentRecord);
    rs.MoveFirst();
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    rs.MoveFirst();
    rs.Move(2);
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    rs.Move(-5);
    EXPECT_TRUE(rs.Bof());

    auto empty = db->OpenRecordset("SELECT * FROM Mnf WHERE ID = -1");
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_DAO_ERROR(empty.MoveFirst(), dao::errNoCurrentRecord);
    EXPECT_DAO_ERROR(empty.Fields(0), dao::errNoCurrentRecord);

    auto table = db->OpenRecordset("SELECT * FROM Mnf", {}, dao::dbOpenTable);
    EXPECT_EQ(table.RecordCount(), 7); // a table-type count is known at once
}

TEST_F(RecordsetTest, FindAndBookmarks)
{
    auto rs = mine();
    rs.FindFirst("Descript", "НЕЧЕТ"); // texts compare as Jet compares them
    EXPECT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M1");
    rs.FindNext("Descript", "нечет");
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    QVariant mark = rs.Bookmark();
    rs.FindLast("Descript", "нечет");
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M5");
    rs.FindPrevious("Descript", "нечет");
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    rs.FindNext("MnfName", "M9");
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3"); // the position stays
    rs.FindFirst("Descript", QVariant()); // Null finds Null
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M2");
    rs.SetBookmark(mark);
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    qint64 id = rs.Fields("ID").toLongLong();
    rs.MoveFirst();
    rs.FindFirst("ID", QString::number(id)); // a number given as text
    EXPECT_EQ(rs.Fields("ID").toLongLong(), id);
    EXPECT_DAO_ERROR(rs.FindFirst("Nope", 1), dao::errItemNotFound);
}

TEST_F(RecordsetTest, CopiesShareRowsAndPosition)
{
    auto a = mine();
    dao::Recordset b = a;
    b.MoveNext();
    EXPECT_EQ(a.Fields("MnfName").toString(), "M2");
    a.Close();
    EXPECT_FALSE(b.IsOpen());
}

TEST_F(RecordsetTest, EditAddDeleteWriteThrough)
{
    auto rs = mine();
    rs.Edit();
    rs.SetField("Descript", "первый");
    EXPECT_EQ(rs.Fields("Descript").toString(), "первый"); // the edit buffer
    rs.Update();
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName='M1'"), QStringList{"первый"});

    rs.Edit();
    rs.SetField("Descript", "отменено");
    rs.CancelUpdate();
    EXPECT_EQ(rs.Fields("Descript").toString(), "первый");

    rs.AddNew();
    rs.SetField("MnfName", "M6");
    rs.Update();
    qint64 newId = rs.LastInsertID();
    EXPECT_GT(newId, 0);
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M1"); // still on the row current before AddNew
    rs.MoveLast();
    EXPECT_EQ(rs.Fields("ID").toLongLong(), newId);
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M6");
    EXPECT_EQ(rs.RecordCount(), 6);

    rs.MoveFirst();
    rs.MoveNext(); // M2
    rs.Delete();
    EXPECT_DAO_ERROR(rs.Fields("MnfName"), dao::errRecordDeleted);
    rs.MoveNext();
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M3");
    rs.MovePrevious();
    EXPECT_EQ(rs.Fields("MnfName").toString(), "M1"); // the deleted row is skipped
    EXPECT_TRUE(column("SELECT MnfName FROM Mnf WHERE MnfName='M2'").isEmpty());

    EXPECT_DAO_ERROR(rs.Update(), dao::errUpdateWithoutEdit);
    EXPECT_DAO_ERROR(rs.SetField("MnfName", "x"), dao::errUpdateWithoutEdit);
}

TEST_F(RecordsetTest, WritesThroughAJoinToTheTableOfTheFields)
{
    qint64 cls = addClass("Сборка", "Узлы");
    qint64 item = addItem(cls, "A-1", "Узел");
    auto rs = db->OpenRecordset("SELECT Item.*, Cls.clName FROM ClassDSI AS Cls INNER JOIN DSI AS Item ON Cls.ID = Item.ClassID WHERE Item.ID=?",
                                {item});
    rs.Edit();
    rs.SetField("KodName", "Узел новый");
    rs.Update();
    EXPECT_EQ(column("SELECT KodName FROM DSI WHERE ID=?", {}, {item}), QStringList{"Узел новый"});
    // fields of two tables in one update are refused
    rs.Edit();
    rs.SetField("KodName", "x");
    rs.SetField("clName", "y");
    EXPECT_DAO_ERROR(rs.Update(), 3027);
    rs.CancelUpdate();
    // an expression cannot be written
    auto ex = db->OpenRecordset("SELECT ID, UCase(KodName) AS U FROM DSI WHERE ID=?", {item});
    ex.Edit();
    EXPECT_DAO_ERROR(ex.SetField("U", "x"), 3164);
}

TEST_F(RecordsetTest, AddNewLeavesDefaultsAndKeepsTypes)
{
    auto rs = db->OpenRecordset("SELECT * FROM DSI WHERE ID=0");
    EXPECT_TRUE(rs.Eof());
    rs.AddNew();
    rs.SetField("PartNumb", "Б-1");
    rs.SetField("DateR", 45000);
    rs.Update();
    rs.MoveLast();
    EXPECT_EQ(rs.Fields("Signature").toLongLong(), 0);      // default of the table
    EXPECT_EQ(rs.Fields("SubAssm").typeId(), QMetaType::Bool); // BOOLEAN reads as bool
    EXPECT_FALSE(rs.Fields("SubAssm").toBool());
    EXPECT_EQ(rs.Fields("ExtIDlink").toString(), "<>");
    EXPECT_TRUE(dao::IsNull(rs.Fields("KodName")));

    rs.Edit();
    rs.SetField("SubAssm", true);
    rs.Update();
    EXPECT_TRUE(rs.Fields("SubAssm").toBool());
    EXPECT_EQ(column("SELECT SubAssm FROM DSI WHERE PartNumb='Б-1'"), QStringList{"true"});
    auto raw = db->OpenRecordset("SELECT SubAssm + 0 FROM DSI WHERE PartNumb='Б-1'");
    EXPECT_EQ(raw.Fields(0).toLongLong(), -1); // stored as Jet's True

    // DATETIME columns come back as date-times, bound date-times go in as day numbers
    QDateTime when(QDate(2026, 12, 14), QTime(10, 30, 15));
    db->Execute("INSERT INTO LogSpc (Date, Time, AssmPN) VALUES (?, ?, ?)", {QDate(2026, 12, 14), when, "X"});
    auto log = db->OpenRecordset("SELECT Date, Time FROM LogSpc");
    EXPECT_EQ(log.Fields("Time").toDateTime(), when);
    EXPECT_EQ(log.Fields("Date").toLongLong(), 46370);
    EXPECT_EQ(db->OpenRecordset("SELECT Count(*) FROM LogSpc WHERE Time >= #12/14/2026 10:30#").Fields(0).toLongLong(), 1);
}

TEST_F(RecordsetTest, RowsAreReadAtOnceAndHoldNoLock)
{
    auto rs = mine();
    // another connection writes while the recordset is open
    auto other = second();
    other->Execute("UPDATE Mnf SET Descript='занято' WHERE MnfName='M1'");
    EXPECT_EQ(rs.Fields("Descript").toString(), "нечет"); // the rows were read at open
    EXPECT_EQ(column("SELECT Descript FROM Mnf WHERE MnfName='M1'"), QStringList{"занято"});
    other->Close();
}

// Finds on a large recordset go through an index of the field; they must agree with a plain scan.
TEST_F(RecordsetTest, FindOnManyRowsAgreesWithAScan)
{
    dao::detail::BeginTransaction(*db);
    for (int i = 0; i < 300; ++i)
        db->Execute("INSERT INTO SpecDSI (AssmID, PartID, PozN, DescriptSpc) VALUES (?, ?, ?, ?)",
                    {i % 7, i, QString::number(i % 5), i % 3 ? QVariant(QStringLiteral("Шайба %1").arg(i % 4)) : QVariant()});
    dao::detail::CommitTransaction(*db);
    auto rs = db->OpenRecordset("SELECT * FROM SpecDSI ORDER BY PartID");
    auto scan = [&](const char* field, const QVariant& v) {
        QList<int> hits;
        for (int r = 0; r < 300; ++r) {
            QVariant c = db->OpenRecordset(QStringLiteral("SELECT %1 FROM SpecDSI WHERE PartID=?").arg(field), {r}).Fields(0);
            bool eq = dao::IsNull(v) ? dao::IsNull(c)
                                    : (!dao::IsNull(c) && (c.typeId() == QMetaType::QString
                                                               ? dao::CompareText(c.toString(), v.toString()) == 0
                                                               : c.toDouble() == v.toDouble()));
            if (eq)
                hits << r;
        }
        return hits;
    };
    struct C {
        const char* field;
        QVariant value;
    };
    const C cases[] = {{"AssmID", 3}, {"AssmID", QStringLiteral("3")}, {"AssmID", 3.0}, {"DescriptSpc", QStringLiteral("шайба 2")},
                       {"DescriptSpc", QVariant()}, {"PozN", QStringLiteral("4")}, {"AssmID", 99}};
    for (const C& c : cases) {
        QList<int> want = scan(c.field, c.value);
        QList<int> got;
        for (rs.FindFirst(c.field, c.value); !rs.NoMatch(); rs.FindNext(c.field, c.value))
            got << int(rs.Fields("PartID").toLongLong());
        EXPECT_EQ(got, want) << c.field << " " << c.value.toString().toStdString();
        QList<int> back;
        for (rs.FindLast(c.field, c.value); !rs.NoMatch(); rs.FindPrevious(c.field, c.value))
            back.prepend(int(rs.Fields("PartID").toLongLong()));
        EXPECT_EQ(back, want) << c.field;
    }
    // deleted rows are skipped, and an edit is seen by the next find
    rs.FindFirst("AssmID", 3);
    int first = int(rs.Fields("PartID").toLongLong());
    rs.Delete();
    rs.FindFirst("AssmID", 3);
    EXPECT_EQ(rs.Fields("PartID").toLongLong(), first + 7);
    rs.Edit();
    rs.SetField("AssmID", 1000);
    rs.Update();
    rs.FindFirst("AssmID", 1000);
    EXPECT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("PartID").toLongLong(), first + 7);
}

TEST_F(RecordsetTest, AddedRowsAreFoundWithTheirAutonumberAndDefaults)
{
    auto rs = db->OpenRecordset("SELECT * FROM DSI WHERE ID=0");
    std::vector<qint64> ids;
    for (int i = 0; i < 40; ++i) {
        rs.AddNew();
        rs.SetField("PartNumb", QStringLiteral("Н-%1").arg(i));
        rs.Update();
        ids.push_back(rs.LastInsertID());
    }
    rs.FindFirst("ID", ids[17]); // found by the autonumber the table gave
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("PartNumb").toString(), "Н-17");
    EXPECT_EQ(rs.Fields("ExtIDlink").toString(), "<>"); // the table's default
    rs.FindFirst("PartNumb", "н-39");
    rs.Delete();
    EXPECT_TRUE(column("SELECT ID FROM DSI WHERE PartNumb='Н-39'").isEmpty());
    rs.MoveLast();
    EXPECT_EQ(rs.RecordCount(), 39);
}

// Added rows between rows another client adds: each reads back its own autonumber, defaults and
// values as the table keeps them (a number given as text comes back as a number), in the order
// added, none of the other client's rows among them; bookmarks and Edit work on them.
TEST_F(RecordsetTest, AddedRowsAmongAnotherClientsRowsReadBackTheirOwnRows)
{
    auto other = second();
    auto rs = db->OpenRecordset("SELECT * FROM DSI WHERE ID=0");
    std::vector<qint64> ids;
    QVariant third;
    for (int i = 0; i < 6; ++i) {
        rs.AddNew();
        rs.SetField("PartNumb", QStringLiteral("Н-%1").arg(i));
        rs.SetField("DateR", QString::number(45000 + i));
        if (i == 4)
            rs.SetField("SubAssm", true);
        rs.Update();
        ids.push_back(rs.LastInsertID());
        if (i % 3 == 1)
            other->Execute("INSERT INTO DSI (PartNumb) VALUES (?)", {QStringLiteral("чужой-%1").arg(i)});
        if (i == 2) {
            rs.MoveLast();
            third = rs.Bookmark();
        }
    }
    rs.MoveFirst();
    for (int i = 0; i < 6; ++i, rs.MoveNext()) {
        ASSERT_FALSE(rs.Eof()) << i;
        EXPECT_EQ(rs.Fields("ID").toLongLong(), ids[size_t(i)]);
        EXPECT_EQ(rs.Fields("PartNumb").toString(), QStringLiteral("Н-%1").arg(i));
        EXPECT_EQ(rs.Fields("DateR"), QVariant(qint64(45000 + i)));
        EXPECT_EQ(rs.Fields("SubAssm"), QVariant(i == 4));
        EXPECT_EQ(rs.Fields("ExtIDlink").toString(), "<>");
        EXPECT_EQ(rs.Fields("Signature"), QVariant(qint64(0)));
    }
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 6);

    rs.SetBookmark(third);
    EXPECT_EQ(rs.Fields("PartNumb").toString(), "Н-2");
    rs.Edit();
    rs.SetField("KodName", "второй");
    rs.Update();
    EXPECT_EQ(column("SELECT KodName FROM DSI WHERE ID=?", {}, {ids[2]}), QStringList{"второй"});
}

namespace {
// A value with its type, for messages.
std::string shown(const QVariant& v)
{
    return std::string(v.typeName() ? v.typeName() : "null") + " " + v.toString().toStdString()
           + (v.typeId() == QMetaType::QByteArray ? " " + v.toByteArray().toHex().toStdString() : "");
}
} // namespace

// Every column type and the usual expressions read as the same values of the same types on both
// engines, on the first run of a statement and on the later ones (which the server sends in another
// format).
TEST_F(RecordsetTest, ValuesKeepTheirTypesOnEveryRun)
{
    db->Execute("CREATE TABLE Typed (ID INTEGER PRIMARY KEY AUTOINCREMENT, T TEXT(20) COLLATE JETNOCASE, M MEMO, "
                "N INTEGER, R REAL, D DATETIME, B BOOLEAN, Bin BLOB)");
    const QDateTime when(QDate(2026, 12, 14), QTime(10, 30, 15));
    const QString memo = QString(300, u'ж') + QStringLiteral(" \"'\\ Ё");
    const QByteArray bytes("\0\x01\xff\"\\x", 6);
    const qint64 big = -9007199254740993; // no double holds it
    db->Execute("INSERT INTO Typed (T, M, N, R, D, B, Bin) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {QStringLiteral("Ёлка"), memo, big, 0.1, when, true, bytes});
    db->Execute("INSERT INTO Typed (T, N, R, D, B) VALUES (?, ?, ?, ?, ?)",
                {QStringLiteral("b"), 3, -2.5e-7, QDate(2000, 1, 1), false});
    db->Execute("INSERT INTO Typed (N) VALUES (?)", {QVariant()});
    db->Execute("INSERT INTO Typed (N) VALUES (?)", {4});
    const QVariant null;
    auto i64 = [](qint64 n) { return QVariant(n); };
    struct Case {
        const char* sql;
        QVariantList want; // row after row
    };
    const Case cases[] = {
        {"SELECT T, M, N, R, D, B, Bin FROM Typed WHERE ID <= 3 ORDER BY ID",
         {QStringLiteral("Ёлка"), memo, i64(big), 0.1, when, true, bytes,
          QStringLiteral("b"), null, i64(3), -2.5e-7, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), false, null,
          null, null, null, null, null, null, null}},
        {"SELECT Count(*), Count(T), Sum(N), Max(R), Min(N), Max(T) FROM Typed",
         {i64(4), i64(2), i64(big + 7), 0.1, i64(big), QStringLiteral("Ёлка")}},
        {"SELECT Avg(N), Sum(N) FROM Typed WHERE N > 0", {3.5, i64(7)}},
        {"SELECT N + 1, R * 2, 'текст', T & '!' FROM Typed WHERE ID = 2", {i64(4), -5e-7, QStringLiteral("текст"), QStringLiteral("b!")}},
        // the same value in row after row, between NULLs
        {"SELECT 'текст', B, N FROM Typed WHERE ID >= 2 ORDER BY ID",
         {QStringLiteral("текст"), false, i64(3), QStringLiteral("текст"), null, null, QStringLiteral("текст"), null, i64(4)}},
    };
    for (const Case& c : cases)
        for (int run = 1; run <= 3; ++run) {
            auto rs = db->OpenRecordset(QString::fromUtf8(c.sql));
            QVariantList got;
            for (; !rs.Eof(); rs.MoveNext())
                for (int i = 0; i < rs.FieldCount(); ++i)
                    got << rs.Fields(i);
            ASSERT_EQ(got.size(), c.want.size()) << c.sql;
            for (qsizetype i = 0; i < got.size(); ++i) {
                const QVariant& w = c.want[i];
                const bool same = dao::IsNull(w) ? dao::IsNull(got[i]) : got[i].typeId() == w.typeId() && got[i] == w;
                EXPECT_TRUE(same) << c.sql << " run " << run << " value " << i << ": " << shown(got[i]) << ", expected "
                                  << shown(w);
            }
        }
}

// On the server a statement's later runs bring the values in the binary format where every column's
// type is read in it; each type reads as the text of the first run did. Types read only as text keep
// their statement in text.
TEST_F(RecordsetTest, ServerValuesReadAlikeInBothFormats)
{
    if (!server->active())
        GTEST_SKIP() << "server databases only";
    dao::pg::Link l(server->conninfo());
    const QVariant t(true), f(false);
    struct Case {
        const char* expr;
        int conv;
        QVariant want;
        bool binary;
    };
    const Case cases[] = {
        {"0::numeric", 0, qint64(0), true},
        {"100000000::numeric", 0, qint64(100000000), true},
        {"'-12345678.90'::numeric", 0, -12345678.9, true},
        {"'0.0005'::numeric", 0, 0.0005, true},
        {"'1e-20'::numeric", 0, 1e-20, true},
        {"'-0.5'::numeric(10, 3)", 0, -0.5, true},
        {"'123456789012345678901234'::numeric", 0, 123456789012345678901234.0, true},
        {"'-9223372036854775808'::numeric", 0, qint64(std::numeric_limits<qint64>::min()), true},
        {"'-32768'::int2", 0, qint64(-32768), true},
        {"'-1'::int2", 2, t, true}, // a Yes/No column
        {"'2147483647'::int4", 0, qint64(2147483647), true},
        {"'-9223372036854775808'::int8", 0, qint64(std::numeric_limits<qint64>::min()), true},
        {"'4294967295'::oid", 0, qint64(4294967295LL), true},
        {"'0.1'::float8", 0, 0.1, true},
        {"'-1.7976931348623157e308'::float8", 0, -1.7976931348623157e308, true},
        {"'5e-324'::float8", 0, 5e-324, true},
        {"'45000.5'::float8", 1, QDateTime(QDate(2023, 3, 15), QTime(12, 0)), true}, // a date column
        {"true", 0, t, true},
        {"false", 0, f, true},
        {"'\\x005cff'::bytea", 0, QByteArray("\0\\\xff", 3), true},
        {"'Ёж'::text", 0, QStringLiteral("Ёж"), true},
        {"'Ёж'::varchar(5)", 0, QStringLiteral("Ёж"), true},
        {"'ab'::char(4)", 0, QStringLiteral("ab  "), true},
        {"'ab'::name", 0, QStringLiteral("ab"), true},
        {"'Ёж'::citext", 0, QStringLiteral("Ёж"), true},
        {"NULL::int8", 0, QVariant(), true},
        {"'1.1'::float4", 0, 1.1, false}, // printed shorter than its double
        {"'2026-12-14'::date", 0, QStringLiteral("2026-12-14"), false},
    };
    for (const Case& c : cases) {
        const QByteArray sql = QByteArray("SELECT ") + c.expr + ", 'x'::citext";
        for (int run = 1; run <= 3; ++run) {
            dao::pg::Result r = l.fetch(sql, {});
            ASSERT_EQ(r.rows(), 1) << c.expr;
            EXPECT_EQ(r.binary(0), c.binary && run > 1) << c.expr << " run " << run;
            const QVariant v = r.value(0, 0, c.conv);
            const bool same = dao::IsNull(c.want) ? dao::IsNull(v) : v.typeId() == c.want.typeId() && v == c.want;
            EXPECT_TRUE(same) << c.expr << " run " << run << ": " << shown(v) << ", expected " << shown(c.want);
            EXPECT_EQ(r.value(0, 1, 0), QVariant(QStringLiteral("x")));
        }
    }
}

namespace {
QVariantList rowsOf(dao::Recordset rs)
{
    QVariantList out;
    for (; !rs.Eof(); rs.MoveNext())
        for (int i = 0; i < rs.FieldCount(); ++i)
            out << rs.Fields(i);
    return out;
}
} // namespace

// Selects opened together read as each opened alone: sorted, counted, empty, the same statement
// twice in one go (before and after it is prepared), outside a transaction and inside one.
TEST_F(RecordsetTest, QueuedSelectsReadAsEachAlone)
{
    const QStringList sqls{QStringLiteral("SELECT * FROM Mnf WHERE MnfName LIKE ? ORDER BY MnfName DESC"),
                           QStringLiteral("SELECT Count(*) FROM Mnf WHERE MnfName LIKE ?"),
                           QStringLiteral("SELECT * FROM Mnf WHERE MnfName LIKE ? AND ID < 0"),
                           QStringLiteral("SELECT * FROM Mnf WHERE MnfName LIKE ? ORDER BY MnfName DESC")};
    const dao::Params p{QStringLiteral("M*")};
    for (const bool inTransaction : {false, true})
        for (int run = 1; run <= 2; ++run) {
            if (inTransaction)
                dao::detail::BeginTransaction(*db);
            dao::RecordsetQueue q = db->OpenRecordsets(sqls, p, dao::dbOpenSnapshot);
            ASSERT_EQ(q.Count(), 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(rowsOf(q.Next()), rowsOf(db->OpenRecordset(sqls[i], p, dao::dbOpenSnapshot)))
                    << i << " run " << run << (inTransaction ? " in a transaction" : "");
            EXPECT_DAO_ERROR(q.Next(), dao::errNoCurrentRecord);
            if (inTransaction)
                dao::detail::CommitTransaction(*db);
        }
    EXPECT_EQ(rowsOf(db->OpenRecordsets(sqls, p).Next()).value(1), QVariant(QStringLiteral("M5")));

    // a queued recordset writes through as any other
    dao::Recordset rs = db->OpenRecordsets(sqls, p).Next();
    rs.Edit();
    rs.SetField(QStringLiteral("Descript"), QStringLiteral("пятый"));
    rs.Update();
    EXPECT_EQ(column(QStringLiteral("SELECT Descript FROM Mnf WHERE MnfName = 'M5'")), QStringList{QStringLiteral("пятый")});
}

// The statements of a pipeline are taken one by one, each with its own rows or its own failure;
// the connection stays in step whatever is taken, dropped or run between takes, a statement that
// failed to prepare is prepared anew, and the names of prepared statements stay unique.
TEST_F(RecordsetTest, ServerPipelineFailureLeavesTheConnectionInStep)
{
    if (!server->active())
        GTEST_SKIP() << "server databases only";
    dao::pg::Link l(server->conninfo());
    const QStringList jet{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    struct Case {
        std::vector<QByteArray> sqls;
        std::vector<int> numbers; // per statement: its error, 0 for its one row
        int requests;             // one, and one more after each failure the server skipped the rest for
    };
    const Case cases[] = {
        // a division by zero is 11, as on the file
        {{"SELECT 1", "SELECT 1 / 0", "SELECT 2"}, {0, 11, 0}, 2},
        {{"SELECT nosuch FROM pg_class", "SELECT nosuch FROM pg_class", "SELECT 3"}, {3061, 3061, 0}, 3},
        {{"SELECT 4", "SELECT 5"}, {0, 0}, 1},
        {{"SELECT 6", "SELECT 1 / 0", "SELECT 7", "SELECT nosuch FROM pg_class", "SELECT 8", "SELECT 9"}, {0, 11, 0, 3061, 0, 0}, 3},
        {{"SELECT 10", "SELECT 11", "SELECT 1 / 0"}, {0, 0, 11}, 1},
    };
    l.takeNext(l.openEach({"SELECT 0"}, {}, jet)); // the connection's settings asked once
    for (int round = 1; round <= 2; ++round)
        for (const Case& c : cases) {
            const int before = l.exchanges();
            const int batch = l.openEach(c.sqls, {}, jet);
            std::vector<int> got;
            for (size_t i = 0; i < c.sqls.size(); ++i)
                try {
                    const dao::pg::Result r = l.takeNext(batch);
                    EXPECT_EQ(r.rows(), 1);
                    if (r.rows() == 1) { // its own row
                        EXPECT_EQ(r.value(0, 0, 0).toString(), QString::fromLatin1(c.sqls[i]).mid(7)) << i;
                    }
                    got.push_back(0);
                } catch (const osl::Error& e) {
                    got.push_back(e.number());
                }
            EXPECT_EQ(got, c.numbers) << c.sqls[1].constData() << " round " << round;
            EXPECT_FALSE(l.inTransaction());
            EXPECT_EQ(l.exchanges() - before, c.requests) << c.sqls[1].constData() << " round " << round;
            EXPECT_EQ(l.fetch("SELECT 'next'::text", {}).utf8(0, 0), QByteArrayView("next"));
        }
    EXPECT_DAO_ERROR(l.fetch("SELECT nosuch FROM pg_class", {}), 3061); // not a stale prepared name
    EXPECT_EQ(l.fetch("SELECT 6", {}).rows(), 1);

    // another statement or another batch between two takes: the rest of the batch waits for them
    auto text = [](const dao::pg::Result& r) { return QByteArray(r.utf8(0, 0).data(), r.utf8(0, 0).size()); };
    const int first = l.openEach({"SELECT 'p7'::text", "SELECT 'p8'::text", "SELECT 'p9'::text"}, {}, jet);
    EXPECT_EQ(text(l.takeNext(first)), "p7");
    EXPECT_EQ(text(l.fetch("SELECT 'p10'::text", {})), "p10");
    const int second = l.openEach({"SELECT 'p11'::text", "SELECT 'p12'::text"}, {}, jet);
    EXPECT_EQ(text(l.takeNext(first)), "p8");
    EXPECT_EQ(text(l.takeNext(second)), "p11");
    l.dropBatch(second); // its last one still on the connection: read and forgotten
    EXPECT_EQ(text(l.takeNext(first)), "p9");
    EXPECT_DAO_ERROR(l.takeNext(first), 3420); // every one taken
    EXPECT_EQ(text(l.fetch("SELECT 'p13'::text", {})), "p13");
}

// Quantities that are no numbers read as on the file: a NaN as Null (the file keeps none, a NaN
// written is Null), an infinity as an infinity, the first read and the later ones alike; an edit of
// such a row through a recordset goes through.
TEST_F(RecordsetTest, NaNAndInfinityReadAsOnTheFile)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* mu;
        QVariant written;   // through the layer
        const char* server; // written on the server by another client, its text
        QVariant read;      // null QVariant: Null
    };
    const Case cases[] = {
        {"nan", std::numeric_limits<double>::quiet_NaN(), "NaN", QVariant()},
        {"inf", inf, "Infinity", QVariant(inf)},
        {"-inf", -inf, "-Infinity", QVariant(-inf)},
    };
    for (const Case& c : cases)
        db->Execute("INSERT INTO SpcM (AssmID, PartID, Amount, MU) VALUES (1, 1, ?, ?)", {c.written, QString::fromUtf8(c.mu)});
    if (server->active()) {
        // as another client (or an older program) could have stored them
        dao::pg::Link l(server->conninfo());
        for (const Case& c : cases)
            l.run("UPDATE spcm SET amount = $1::float8 WHERE mu = $2", {QString::fromUtf8(c.server), QString::fromUtf8(c.mu)});
    }
    for (int pass = 0; pass < 3; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mu) + " pass " + std::to_string(pass));
            // a statement of its own per case: its first run comes as text from the server, the later ones binary
            auto rs = db->OpenRecordset(QStringLiteral("SELECT * FROM SpcM WHERE MU = '%1'").arg(QString::fromUtf8(c.mu)));
            ASSERT_FALSE(rs.Eof());
            const QVariant v = rs.Fields("Amount");
            EXPECT_EQ(v.isNull(), c.read.isNull());
            if (!c.read.isNull()) {
                EXPECT_EQ(v.toDouble(), c.read.toDouble());
            }
            // read straight from the statement: as the value reads, a NaN as Null
            int rows = 0;
            db->ReadRows(QStringLiteral("SELECT Amount FROM SpcM WHERE MU = '%1'").arg(QString::fromUtf8(c.mu)), {},
                         [&](const dao::Row& row) {
                             ++rows;
                             EXPECT_EQ(row.Number(0), c.read.toDouble());
                             EXPECT_EQ(row.Text(0), c.read.toString());
                             EXPECT_EQ(row.Value(0), c.read);
                             const dao::RowNumber n = row.NumberOf(0);
                             EXPECT_EQ(n.kind, c.read.isNull() ? dao::RowNumber::Null : dao::RowNumber::Real);
                             if (n.kind == dao::RowNumber::Real) {
                                 EXPECT_EQ(n.real, c.read.toDouble());
                             }
                         });
            EXPECT_EQ(rows, 1);
            rs.Edit();
            rs.SetField("DescriptSpc", QStringLiteral("edit %1").arg(pass));
            EXPECT_NO_THROW(rs.Update());
        }
}
