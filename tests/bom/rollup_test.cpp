#include "common/SpcFixture.h"
#include "common/ExchangeCount.h"
#include "common/OnServer.h"

#include "documents/mBOM.h"
#include "platform/dao/Pg.h"
#include "specedit/mSpcEdit2.h"
#include "startup/frmSplash.h"

#include <QLocale>

namespace {

class BomTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        // Model 70 holds B (71) twice, B holds C (72) three times, C holds four screws.
        dsi(70, clsAssm, "МОД.1", "Модель [а]");
        dsi(71, clsAssm, "МОД.2", "Узел B");
        dsi(72, clsAssm, "МОД.3", "Узел C");
        dsi(73, clsAssm, "МОД.4", "Модель 2");
        line("SpecDSI", 70, 71, "1", 2);
        line("SpecDSI", 71, 72, "1", 3);
        line("SpcK", 72, 200, "1", 4);
        line("SpcK", 73, 200, "1", 1);
    }

    mBOM::BomMatrix Roll(QVector<qint64> ids, std::initializer_list<int> types, int notes = 0,
                         QVector<qint64> filter = {0}, bool* kit = nullptr)
    {
        QVector<qint64> models(8, 0);
        models += ids;
        QVector<bool> flags(8, false);
        for (int t : types)
            flags[t] = true;
        mBOM::OpenAssmLinks();
        mBOM::BomMatrix m;
        bool k = false;
        rows = -1;
        mBOM::FillBomMatrix(models, flags, m, rows, filter, k, notes);
        if (kit)
            *kit = k;
        return m;
    }
    int Find(const mBOM::BomMatrix& m, qint64 partId)
    {
        for (int r = 1; r <= rows; ++r)
            if (m(r, 0) == QString::number(partId))
                return r;
        return 0;
    }
    int rows = 0;
};

TEST_F(BomTest, QuantitiesMultiplyDownTheTreeAndMergeAcrossModels)
{
    const auto m = Roll({70, 73, 12}, {3}, 3);
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(m(0, 8), Q("*"));
    EXPECT_EQ(m(1, 0), Q("200"));
    EXPECT_EQ(m(1, 1), Q("3"));
    EXPECT_EQ(m(1, 4), Q("DIN912-M3"));
    EXPECT_EQ(m(1, 3), Q("Yageo"));
    EXPECT_EQ(m(1, 8), Q("24"));
    EXPECT_EQ(m(1, 9), Q("1"));
    EXPECT_EQ(m(1, 10), QString()); // model 12 holds no screw
    EXPECT_EQ(m(1, 11), Q("\rМОД.3 : 4"));
}

TEST_F(BomTest, SubAssemblyUnderTwoParentsCountsTwice)
{
    dsi(74, clsAssm, "МОД.5", "Два родителя");
    line("SpecDSI", 74, 72, "1", 1);
    line("SpecDSI", 74, 71, "2", 1);
    const auto m = Roll({74}, {3});
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(m(1, 8), Q("16")); // 4 direct + 1*3*4
}

TEST_F(BomTest, FractionalLinkAmountsAreNotRoundedAway)
{
    SKIP_ON_SERVER("SpecDSI.Amount is an INTEGER column: the server keeps whole numbers only, as the engine it stands in for does; only SQLite keeps a 1.5 written into it");
    // a file made before whole-number columns refused a fraction may hold one
    db->execNative(Q("PRAGMA ignore_check_constraints = 1; UPDATE SpecDSI SET Amount = 1.5 WHERE AssmID = 70 AND PartID = 71"), {});
    const auto m = Roll({70}, {3});
    EXPECT_EQ(m(1, 8), Q("18"));
}

TEST_F(BomTest, StoredCycleDoesNotHangAndCountsEachLineOnce)
{
    line("SpcK", 21, 200, "1", 5);
    const auto m = Roll({10}, {2, 3, 4, 5});
    const int r = Find(m, 200);
    ASSERT_GT(r, 0);
    EXPECT_EQ(m(r, 8), Q("9")); // 4 in the model + 5 in the sub-assembly inside the loop
}

TEST_F(BomTest, DesignatorsCountOnePieceEachAndNoteTheirNames)
{
    refDes(72, 201, "1", "R7");
    const auto m = Roll({10, 70}, {4}, 2);
    const int r = Find(m, 201);
    ASSERT_GT(r, 0);
    EXPECT_EQ(m(r, 8), Q("3"));
    EXPECT_EQ(m(r, 9), Q("6"));
    EXPECT_EQ(m(r, 10).split(',').size(), 4); // leading separator + R3, R1, R2 in any order
    EXPECT_EQ(m(r, 11), Q(",R7"));
    EXPECT_EQ(m(Find(m, 203), 8), Q("1"));
}

// With a note column every section notes each line it counted: the owner's part number and the
// line's amount as stored (designators: the names).
TEST_F(BomTest, NotesNameTheOwnerAndTheStoredAmountInEverySection)
{
    const auto m = Roll({10}, {2, 3, 4, 5, 7}, 1);
    struct Case {
        qint64 part;
        const char* type;
        const char* note;
    };
    const Case cases[] = {
        {30, "2", "\rАБВГ.1 : 3"},       {200, "3", "\rАБВГ.1 : 4"},   {203, "4", ",C1"},
        {204, "5", "\rАБВГ.1 : 0.25"}, {204, "7", "\rАБВГ.5 : 0.5"},
    };
    for (const Case& c : cases) {
        int r = 0;
        for (int i = 1; i <= rows && r == 0; ++i)
            if (m(i, 0) == QString::number(c.part) && m(i, 1) == Q(c.type))
                r = i;
        ASSERT_GT(r, 0) << c.part << " " << c.type;
        EXPECT_EQ(m(r, 9), Q(c.note)) << c.part << " " << c.type;
    }
    QStringList refs = m(Find(m, 201), 9).split(u',');
    refs.sort();
    EXPECT_EQ(refs, QStringList({"", "R1", "R2", "R3"}));
}

TEST_F(BomTest, MaterialsConvertToOwnUnitWithTwoDecimals)
{
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (72, 204, '1', 500, 'г')"));
    const auto m = Roll({10, 70}, {5});
    const int r = Find(m, 204);
    ASSERT_GT(r, 0);
    EXPECT_EQ(m(r, 8), Q("0.25"));
    EXPECT_EQ(m(r, 9), Q("3.00")); // 500 g * 6
    EXPECT_EQ(m(r, 5), Q("кг"));
}

TEST_F(BomTest, MaterialTotalsAreSummedAsNumbersAndRoundedOnceWhereShown)
{
    // n sub-assemblies of model 80 each hold the material once (type 5), and n parts each hold it
    // once (type 7); the total is rounded once, a half away from zero.
    struct Case {
        int n;
        double amount;
        const char* mu;
        const char* total;
    };
    const Case cases[] = {{5, 0.004, "кг", "0.02"}, {5, 6, "г", "0.03"}, {1, 0.015, "кг", "0.02"},
                          {3, 0.005, "", "0.02"}, {1, 0.0049, "кг", "0.00"}, {1, 0.285, "кг", "0.29"},
                          {1, 1.005, "кг", "1.01"}, {2, 0.12345, "кг", "0.25"}};
    const qint64 part = cls("ClassDSI", "Деталь", "Деталь");
    qint64 next = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.amount) + " " + c.mu);
        const qint64 model = next++;
        dsi(model, clsAssm, QString::number(model).toUtf8().constData(), "Модель");
        for (int i = 0; i < c.n; ++i) {
            const qint64 sub = next++, det = next++;
            dsi(sub, clsAssm, QString::number(sub).toUtf8().constData(), "Узел");
            dsi(det, part, QString::number(det).toUtf8().constData(), "Деталь");
            line("SpecDSI", model, sub, "1", 1);
            line("SpecDSI", model, det, "2", 1);
            db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (?, 204, '1', ?, ?)"),
                     {sub, c.amount, Q(c.mu)});
            db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (?, 204, ?, ?)"), {det, c.amount, Q(c.mu)});
        }
        const auto m = Roll({model}, {5, 7});
        ASSERT_EQ(rows, 2);
        EXPECT_EQ(m(1, 1), Q("5"));
        EXPECT_EQ(m(1, 8), Q(c.total));
        EXPECT_EQ(m(2, 1), Q("7"));
        EXPECT_EQ(m(2, 8), Q(c.total));
    }
}

TEST_F(BomTest, KitCopiedIntoAnAssemblyRollsUpAsStored)
{
    // The kit's material line carries no unit (it is in the material's own), or grams.
    struct Case {
        const char* kitMU;
        double amount;
    };
    for (const Case c : {Case{"", 1.5}, Case{"г", 1500}}) {
        SCOPED_TRACE(c.kitMU);
        db->exec(Q("DELETE FROM SpcM WHERE AssmID = 13"));
        db->exec(Q("DELETE FROM SpcR WHERE AssmID = 13"));
        db->exec(Q("UPDATE SpcM SET MU = ?, Amount = ? WHERE AssmID = 60"), {Q(c.kitMU), c.amount});
        ScriptedUi user;
        user.answerMsg(ui::vbOK, Q("Добавить компоненты из Кита"));
        SpcCtx ctx = Ctx(13, "АБВГ.10");
        ASSERT_TRUE(mSpcEdit::AddKitToSpc(ctx, 60));
        EXPECT_EQ(value(Q("SELECT MU FROM SpcM WHERE AssmID = 13")).toString(), Q(c.kitMU));
        const auto m = Roll({13}, {5});
        ASSERT_EQ(rows, 1);
        EXPECT_EQ(m(1, 8), Q("1.50"));
    }
}

TEST_F(BomTest, PartMaterialsMultiplyByPartAmount)
{
    const auto m = Roll({10}, {7});
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(m(1, 1), Q("7"));
    EXPECT_EQ(m(1, 8), Q("1.50")); // part 30 x3, 0.5 kg each
}

TEST_F(BomTest, OwnItemsListPartsAndKitsButNotSubAssembliesOrDocuments)
{
    line("SpecDSI", 10, 60, "4", 2);
    bool kit = false;
    const auto m = Roll({10}, {2}, 0, {0}, &kit);
    EXPECT_TRUE(kit);
    EXPECT_EQ(Find(m, 40), 0);
    EXPECT_EQ(Find(m, 20), 0);
    const int k = Find(m, 60);
    ASSERT_GT(k, 0);
    EXPECT_EQ(m(k, 1), Q("1"));
    EXPECT_EQ(m(k, 5), Q("1"));
    EXPECT_EQ(m(k, 8), Q("2"));
    const int p = Find(m, 30);
    EXPECT_EQ(m(p, 1), Q("2"));
    EXPECT_EQ(m(p, 5), Q("6")); // level 1 + 5
    EXPECT_EQ(m(p, 8), Q("3"));
}

// A model that is no item, or whose class is gone, has no lines of its own in any section, nor do
// the parts among them bring their materials.
TEST_F(BomTest, AModelWithoutItemOrClassListsNothing)
{
    dsi(98, 9999, "БЕЗ.1", "Без класса");
    for (qint64 model : {98, 99}) {
        line("SpecDSI", model, 30, "1", 2);
        line("SpecDSI", model, 31, "2", 1);
        line("SpcK", model, 200, "3", 1);
        line("SpcM", model, 204, "4", 1);
    }
    refDes(98, 201, "5", "R9");
    const auto m = Roll({98, 99}, {2, 3, 4, 5, 7}, 1);
    EXPECT_EQ(rows, 0);
    const auto with = Roll({98, 10}, {2, 3, 4, 5, 7}, 1);
    EXPECT_GT(rows, 0);
    for (int r = 1; r <= rows; ++r)
        EXPECT_TRUE(with(r, 8).isEmpty()) << r; // the column of model 98
}

TEST_F(BomTest, TypesNeverMergeEvenWithEqualIds)
{
    db->exec(Q("INSERT INTO D28R (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (200, 101, 900, 'R-200', ?, '200', ?, '<>')"),
             {Ses().SysSuppID, Ses().SysStatID});
    refDes(73, 200, "2", "R9");
    const auto m = Roll({73}, {3, 4});
    ASSERT_EQ(rows, 2);
    EXPECT_EQ(m(1, 1), Q("3"));
    EXPECT_EQ(m(2, 1), Q("4"));
}

TEST_F(BomTest, ClassFilterSkipsOwnLinesButStillWalksSubAssemblies)
{
    const qint64 other = cls("ClassDSI", "Сборка", "Блоки");
    db->exec(Q("UPDATE DSI SET ClassID = ? WHERE ID = 72"), {other});
    line("SpcK", 70, 200, "2", 100);
    const auto m = Roll({70}, {3}, 0, {0, other});
    ASSERT_EQ(rows, 1);
    EXPECT_EQ(m(1, 8), Q("24"));
}

TEST_F(BomTest, MatrixGrowsPastAThousandRows)
{
    QStringList values;
    for (int i = 0; i < 1100; ++i)
        values << QStringLiteral("(%1, 100, 900, '%2', %3, 'x', %4, '<>')").arg(5000 + i).arg(i).arg(Ses().SysSuppID).arg(Ses().SysStatID);
    db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) VALUES ") +
             values.join(','));
    db->exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT 73, ID, '1', 1 FROM D28K WHERE ID >= 5000"));
    const auto m = Roll({73}, {3});
    EXPECT_EQ(rows, 1101);
    EXPECT_FALSE(m(1101, 0).isEmpty());
}

// A roll-up of every section costs the same exchanges with the database however deep the tree and
// however many assemblies it holds: the tree in one statement, then the lines of its assemblies and
// their components by their keys, each exchange one batch (one round trip to a server). A
// statement per level, per section or per assembly grew with the tree.
TEST_F(BomTest, TheRollUpsExchangesDoNotGrowWithTheTree)
{
    ASSERT_TRUE(Db().handle() || dao::pg::LinkOf(Db()));
    const bool server = ExchangeCount(Db()).onServer();
    auto exchanges = [&](qint64 model, const QVector<qint64>& filter) {
        QVector<qint64> models(8, 0);
        models += model;
        mBOM::BomMatrix m;
        bool kit = false;
        ExchangeCount n(Db());
        mBOM::FillBomMatrix(models, QVector<bool>(8, true), m, rows, filter, kit, 1);
        return n.stop();
    };
    // a chain of assemblies below C (72, in model 70), each with lines of every section and a part
    // with its material
    qint64 above = 72;
    int made = 0;
    auto grow = [&](int levels) {
        for (int i = 0; i < levels; ++i, ++made) {
            const qint64 a = 2000 + made * 2, part = a + 1;
            dsi(a, clsAssm, QByteArray("УЗ.").append(QByteArray::number(a)).constData(), "Узел");
            dsi(part, clsPart, QByteArray("ДЕТ.").append(QByteArray::number(part)).constData(), "Деталь");
            line("SpecDSI", above, a, "1", 2);
            line("SpecDSI", a, part, "2", 1);
            line("SpcK", a, 200, "3", 1);
            refDes(a, 201, "4", QByteArray("R").append(QByteArray::number(a)).constData());
            db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (?, 204, '5', 10, 'г')"), {a});
            db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (?, 204, 20, 'г')"), {part});
            above = a;
        }
    };
    const QVector<qint64> everything{0}, assemblies{0, clsAssm};
    grow(1);
    exchanges(70, everything); // the first reads the tables' definitions
    const int small = exchanges(70, everything), smallFiltered = exchanges(70, assemblies);
    grow(6);
    const int large = exchanges(70, everything), largeFiltered = exchanges(70, assemblies);
    // every level was read: each part's material, 20 g, under B (2), C (3) and the chain (2 each)
    const auto m = Roll({70}, {7});
    const int r = Find(m, 204);
    ASSERT_GT(r, 0);
    EXPECT_EQ(m(r, 8), Q("30.48")); // 0.02 kg x 6 x (2 + 4 + … + 128)
    EXPECT_EQ(large, small);
    EXPECT_EQ(largeFiltered, smallFiltered);
    if (server) {
        EXPECT_EQ(large, 3);
        EXPECT_EQ(largeFiltered, 3);
    }
}

struct LotsCase {
    const char* bom;
    const char* lot;
    const char* expected;
};

TEST(CompareLots, DifferencesAndAppendedBatchRows)
{
    const LotsCase cases[] = {{"10", "6", "+4"}, {"4", "6", "-2"}, {"", "5", "-5"}, {"10", "", "10"}};
    for (const auto& c : cases) {
        mBOM::BomMatrix bom(0, 10, 0, 8), lots(0, 10, 0, 8);
        bom(1, 4) = "A";
        bom(1, 8) = QString::fromUtf8(c.bom);
        lots(1, 4) = "A";
        lots(1, 8) = QString::fromUtf8(c.lot);
        int n = 1;
        ASSERT_TRUE(mBOM::CompareLotsWithBom(4, 8, lots, bom, 1, n));
        EXPECT_EQ(bom(1, 8), QString::fromUtf8(c.expected)) << c.bom << " vs " << c.lot;
    }
    mBOM::BomMatrix bom(0, 1, 0, 8), lots(0, 3, 0, 8);
    bom(1, 4) = "A";
    bom(1, 8) = "10";
    lots(1, 4) = "A";
    lots(1, 8) = "10";
    lots(2, 4) = "B";
    lots(2, 1) = "3";
    lots(2, 8) = "5";
    int n = 1;
    ASSERT_TRUE(mBOM::CompareLotsWithBom(4, 8, lots, bom, 2, n));
    EXPECT_EQ(bom(1, 4), QString()); // equal to the batch: dropped
    ASSERT_EQ(n, 2);
    EXPECT_EQ(bom(2, 4), Q("B"));
    EXPECT_EQ(bom(2, 1), Q("3"));
    EXPECT_EQ(bom(2, 8), Q("-5"));
}

TEST_F(BomTest, ClassesOfTheTreeOnceSortedByName)
{
    Array2D<QString> list;
    mBOM::OpenAssmLinks();
    mBOM::FillArraySubAssmCls({10, 70}, list);
    ASSERT_EQ(list.UBound(1), 1); // "Сборка" of the models and sub-assemblies, "Комплект" of the set
    EXPECT_EQ(list(0, 0), Q("Комплект"));
    EXPECT_EQ(list(0, 1), QString::number(clsSet));
    EXPECT_EQ(list(1, 0), Q("Сборка"));
}

TEST_F(BomTest, DocumentsMarkEachModelOnce)
{
    line("SpecDSI", 11, 40, "-");
    QVector<qint64> models(8, 0);
    models += QVector<qint64>{10, 11};
    mBOM::OpenAssmLinks();
    mBOM::BomMatrix m;
    int n = 0;
    mBOM::FillDocMatrix(models, m, n, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(m(1, 0), Q("40"));
    EXPECT_EQ(m(1, 1), Q("0"));
    EXPECT_EQ(m(1, 8), Q("x"));
    EXPECT_EQ(m(1, 9), Q("x"));
}

} // namespace

// A build done within a moment shows the wait cursor only; a longer one (here: any) shows the
// busy window with its steps, and takes it away at the end.
TEST_F(BomTest, TheBusyWindowShowsOnlyWhenTheBuildLasts)
{
    struct Seen : QObject {
        int shown = 0;
        QStringList captions;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (auto* s = qobject_cast<frmSplash*>(o)) {
                if (e->type() == QEvent::Show)
                    ++shown;
                if (e->type() == QEvent::Paint)
                    captions << s->Caption();
            }
            return false;
        }
    };
    struct Case {
        int delayMs;
        bool shown;
    };
    for (const Case c : {Case{3600 * 1000, false}, Case{0, true}}) {
        ScriptedUi user;
        Seen seen;
        qApp->installEventFilter(&seen);
        mBOM::SetBusyDelay(c.delayMs);
        const auto m = Roll({10, 70}, {2, 3, 4, 5, 7});
        mBOM::SetBusyDelay(250);
        qApp->removeEventFilter(&seen);
        EXPECT_GT(rows, 0);
        EXPECT_EQ(seen.shown > 0, c.shown) << c.delayMs;
        EXPECT_EQ(user.waitCursorChanges, 2) << c.delayMs; // on for the build, then off
        EXPECT_FALSE(user.waitCursor);
        EXPECT_EQ(frmSplash::Loaded(), nullptr);
        EXPECT_FALSE(Ses().SplashShown);
        if (c.shown)
            EXPECT_TRUE(seen.captions.contains(Q("ДСИ 9 : 9"))) << seen.captions.join(u'|').toStdString();
        else
            EXPECT_TRUE(seen.captions.isEmpty());
    }
}

TEST_F(BomTest, AFailingBuildTakesItsBusyWindowAway)
{
    Db().Execute(Q("DROP TABLE MU")); // the materials' unit table the build reads
    EXPECT_ANY_THROW(Roll({70}, {2, 5}));
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    EXPECT_FALSE(Ses().SplashShown);
}
