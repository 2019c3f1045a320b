// Assembly-tree walk, collectors, name formatting and the scope dialog.

#include "Utf8.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mAPI.h"
#include "technology/frmPreTech.h"
#include "technology/mTechnolog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for the walk and collector tests. Each test gets its own database holding a small graph
// rather than a plain tree: B is reached both directly from A and through C, and part P sits under
// both B and C, so summing and merging can be told apart from simple listing.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        // The class IDs are looked up by name, so the rows below do not depend on the numbers the
        // test database gives its classes.
        const qint64 assm = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборка'"));
        const qint64 part = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Деталь'"));
        // A holds B twice and C three times; C holds B once; B holds D once and part P twice.
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, ExtIDlink) VALUES (1, ?, 'A', 'Изд', '<>'), "
                   "(2, ?, 'B', 'Блок [БП]', '<>'), (3, ?, 'C', 'Узел', 'E-3'), (4, ?, 'D', 'Плата', '<>'), "
                   "(10, ?, 'P', 'Корпус', 'E-10')"),
                 {assm, assm, assm, assm, part});
        // Each row is one edge, parent first. P carries a different note on each of its two edges,
        // which lets a test tell which one survives merging.
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, Amount, DescriptSpc) VALUES (1, 2, 2, ''), (1, 3, 3, ''), "
                   "(3, 2, 1, ''), (2, 4, 1, ''), (2, 10, 2, 'пр1'), (3, 10, 1, 'пр2')"));
    }
    // The dialog goes first and the database last, so neither the dialog's destruction nor the
    // state reset runs after the database is gone. Deleting a null pointer does nothing.
    void TearDown() override
    {
        delete frmPreTech::Loaded();
        ResetProgramState();
        db.reset();
    }
    // Returns the first column of the first row, or 0 when the query finds nothing, so a misspelt
    // class name shows up as ID 0 and not as an error.
    qint64 id(const QString& sql)
    {
        dao::Recordset rs = Db().OpenRecordset(sql, {}, dao::dbOpenSnapshot);
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
    // Edges of the whole table, not of one parent, limited to children whose class group is an
    // assembly. The two edges leading to part P are therefore left out, and a walk over this set
    // meets sub-assemblies alone.
    dao::Recordset links()
    {
        return Db().OpenRecordset(Q("SELECT Spc.AssmID, Spc.PartID, Spc.Amount FROM SpecDSI AS Spc INNER JOIN "
                                     "(DSI INNER JOIN ClassDSI ON ClassDSI.ID = DSI.ClassID) ON DSI.ID = Spc.PartID "
                                     "WHERE ClassDSI.clGroup = 'Сборка'"));
    }
    // Maps item ID (column 0) to quantity (column 4). Data rows start at 1. A second row for the
    // same item would overwrite the first in the map, so the caller has to check count as well.
    static QMap<qint64, int> quantities(const mTechnolog::ReportList& list, int count)
    {
        QMap<qint64, int> out;
        for (int r = 1; r <= count; ++r)
            out[list(r, 0).toLongLong()] = list(r, 4).toInt();
        return out;
    }
    std::unique_ptr<TestDb> db;
};

} // namespace

TEST_F(WalkTest, QuantitiesSumOverEveryPathAndMultiplierIsKept)
{
    dao::Recordset rs = links();
    mTechnolog::ReportList list = mTechnolog::NewReportList();
    // Row 0 belongs to the caller; the marker proves that the walk leaves it alone.
    list(0, 0) = Q("caller");
    // Both are passed by reference: count grows with the rows added, while mult must come back
    // with its starting value after the recursion.
    int mult = 2, count = 0;
    mTechnolog::WalkNormAssemblies(rs, 1, list, mult, count);
    EXPECT_EQ(mult, 2);
    EXPECT_EQ(count, 3);
    // per A: B = 2 + 3×1 = 5, C = 3, D = 5; for two A's everything doubles
    EXPECT_EQ(quantities(list, count), (QMap<qint64, int>{{2, 10}, {3, 6}, {4, 10}}));
    EXPECT_EQ(list(0, 0).toString(), Q("caller"));
    for (int r = 1; r <= count; ++r) {
        // Rows are found by ID because their order is not part of the contract. A stored link of
        // '<>' reads as an empty text, while a real one such as E-3 passes through unchanged.
        if (list(r, 0).toLongLong() == 2) {
            EXPECT_EQ(list(r, 1).toString(), QString());
            EXPECT_EQ(list(r, 3).toString(), Q("Блок [БП]"));
        }
        if (list(r, 0).toLongLong() == 3) {
            EXPECT_EQ(list(r, 1).toString(), Q("E-3"));
        }
    }
}

TEST_F(WalkTest, AssemblyWithoutSubAssembliesOrPartsAddsNothing)
{
    dao::Recordset rs = links();
    mTechnolog::ReportList list = mTechnolog::NewReportList();
    int mult = 1, count = 0;
    // D is a leaf: it has no edges of its own and no material lines. All three collectors share
    // one counter, so a stray row from one of them would show in the final check.
    mTechnolog::WalkNormAssemblies(rs, 4, list, mult, count);
    mTechnolog::GetAssmParts(4, list, 1, count);
    mTechnolog::GetAssmMaterials(4, list, 1, count);
    EXPECT_EQ(count, 0);
}

TEST_F(WalkTest, PartsMergeByItemKeepingTheFirstNote)
{
    mTechnolog::ReportList list = mTechnolog::NewReportList();
    int count = 0;
    // The multipliers are the quantities of B and C in one A. P occurs twice in B and once in C,
    // giving 2×5 + 1×3 = 13. B is collected first, so its note is the one kept; swapping the calls
    // would change the expected note.
    mTechnolog::GetAssmParts(2, list, 5, count);
    mTechnolog::GetAssmParts(3, list, 3, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list(1, 0).toLongLong(), 10);
    EXPECT_EQ(list(1, 1).toString(), Q("E-10"));
    EXPECT_EQ(list(1, 4).toInt(), 13);
    EXPECT_EQ(list(1, 5).toString(), Q("пр1"));
}

TEST_F(WalkTest, ListGrowsBeyondThousandRowsKeepingContents)
{
    const qint64 assm = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборка'"));
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (5000, ?, 'BIG', 'x')"), {assm});
    QStringList items, lines;
    // 1001 children, one more than a thousand, so the list has to grow on the last row.
    for (int i = 0; i < 1001; ++i) {
        items << QStringLiteral("(%1, %2, 'S%3', 'y')").arg(6000 + i).arg(assm).arg(i);
        lines << QStringLiteral("(5000, %1, 1)").arg(6000 + i);
    }
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES ") + items.join(QLatin1Char(',')));
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, Amount) VALUES ") + lines.join(QLatin1Char(',')));
    mTechnolog::ReportList list = mTechnolog::NewReportList();
    int count = 0;
    mTechnolog::AddSubAssemblies(5000, list, 1, count);
    EXPECT_EQ(count, 1001);
    // Growth leaves spare rows behind the data, so count, and not the upper bound, tells where the
    // rows end.
    EXPECT_EQ(list.UBound(1), 2000);
    QSet<qint64> ids;
    for (int r = 1; r <= count; ++r)
        ids.insert(list(r, 0).toLongLong());
    // As many distinct IDs as rows: nothing was lost, blanked or doubled while the list was
    // enlarged.
    EXPECT_EQ(ids.size(), 1001);
}

TEST_F(WalkTest, MaterialLinesOneRowEach)
{
    const qint64 mcls = id(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Материал'"));
    const qint64 mnf = id(Q("SELECT ID FROM Mnf WHERE MnfName = '<noname>'"));
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (70, ?, 'Лист 2', 'Л', 'кг')"), {mcls});
    // Both records point to material 70, so merging by material would give one row; the test wants
    // one for each line.
    db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, ExtIDlink) VALUES (300, 70, ?, 'a', '<>'), (301, 70, ?, 'b', 'M-1')"),
             {mnf, mnf});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, Amount, MU, DescriptSpc) VALUES (3, 300, 500, 'г', 'н1'), (3, 301, 1.5, 'кг', '')"));
    mTechnolog::ReportList list = mTechnolog::NewReportList();
    int count = 0;
    mTechnolog::GetAssmMaterials(3, list, 4, count);
    ASSERT_EQ(count, 2);
    // The row order is left open. Rows 1 and 2 are told apart by the ID in column 8, and 3 - r is
    // then the other row.
    const int r = list(1, 8).toLongLong() == 300 ? 1 : 2;
    // The multiplier 4 stands in its own column and the amount stays 500, not 2000. The material's
    // unit кг and the line's unit г are both kept, in columns 9 and 12, without conversion.
    const QVariantList expect{3, Q("E-3"), Q("C"), Q("Узел"), 4, Q("Лист 2"), QString(), 500.0, 300, Q("кг"), Q("н1"),
                              Q("Материал"), Q("г")};
    // Compared as text, so an integer and a double holding the same value match: 500.0 becomes
    // "500".
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(list(r, c).toString(), expect.at(c).toString()) << c;
    EXPECT_EQ(list(3 - r, 6).toString(), Q("M-1"));
}

TEST(TechFormat, KodNameAndTitle)
{
    struct Case { const char* in; const char* out; };
    // The bracketed part moves to the front and the rest follows in parentheses; a name without
    // brackets is returned unchanged.
    for (const Case c : {Case{"Болт [М6]", "М6 (Болт)"}, Case{"Болт", "Болт"}, Case{"[М6]", "М6 ()"}})
        EXPECT_EQ(mTechnolog::FormatKodName(Q(c.in)), Q(c.out)) << c.in;
    ComponentInfo info;
    info.PartNumb = Q("АБВГ.001");
    info.KodName = Q("Блок [БП]");
    EXPECT_EQ(mTechnolog::FormatAssmTitle(info), Q("АБВГ.001 БП (Блок)"));
    info.KodName = Q("Блок");
    EXPECT_EQ(mTechnolog::FormatAssmTitle(info), Q("АБВГ.001 Блок"));
    // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4.
    EXPECT_EQ(mTechnolog::RoundToInt(2.5), 2);
    EXPECT_EQ(mTechnolog::RoundToInt(3.5), 4);
}

TEST(TechScope, ChoiceIsKeptAndCloseCancels)
{
    mTechnolog::ReportScope scope;
    // Queued before the call because AskReportScope blocks until the dialog closes; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        frmPreTech* d = frmPreTech::Loaded();
        d->obMode[1]->setChecked(true);
        d->cmdNext->click();
    });
    ASSERT_TRUE(mTechnolog::AskReportScope(Q("A"), scope));
    EXPECT_TRUE(scope.Coop);
    EXPECT_FALSE(scope.Own || scope.Full);
    // The dialog object outlives the call, which is how the second run can find the earlier choice
    // still checked.
    EXPECT_EQ(frmPreTech::Loaded()->windowTitle(), Q("A"));
    EXPECT_FALSE(Ses().ModalOpen);
    QTimer::singleShot(0, [] {
        frmPreTech* d = frmPreTech::Loaded();
        EXPECT_TRUE(d->obMode[1]->isChecked());
        d->close();
    });
    EXPECT_FALSE(mTechnolog::AskReportScope(Q("B"), scope));
    // A plain TEST has no TearDown, so the dialog is deleted here.
    delete frmPreTech::Loaded();
}
