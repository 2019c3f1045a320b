// Technological data of a line or an assembly, shapes, blank mass and dimensions.

#include "Utf8.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "technology/mTechnolog.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the reading functions of mTechnolog and its calculations for blanks. The database tests
// fill an oslMTRLinfo with the keys of a line, an assembly or a material, call a function and
// compare the fields it wrote; the same structure carries both input and result, so leftovers from
// an earlier call matter. SetUp lays out one complete line and several incomplete ones. The
// TechBlank tests at the end need no database and depend only on the decimal separator in the
// session.
class TechDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        // The system IDs have to be loaded before the inserts, because GeomIDSheet is written into
        // Material 70 below.
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Ses().DecSep = ',';
        db->exec(Q("INSERT INTO TypeMTRL (ID, GeomMTRL) VALUES (90, 'Труба')"));
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'масса', 1), ('г', 'масса', 1000)"));
        db->exec(Q("INSERT INTO Density (ID, DenName, DenVal) VALUES (12, 'Сталь 20', 7.85)"));
        // Material 71 has a unit that is missing from MU and no geometry or density; 72 has no
        // manufacturer row in D28M. Both feed the tests of incomplete data.
        db->exec(Q("INSERT INTO Material (ID, PartNumb, MU, DenID, GeomID, GeomVal) VALUES (70, 'Лист 2', 'кг', 12, ?, 2), "
                   "(71, 'Пруток', 'дюйм', NULL, NULL, NULL), (72, 'Без строк', 'кг', NULL, NULL, NULL)"),
                 {Ses().GeomIDSheet});
        db->exec(Q("INSERT INTO D28M (ID, PKIID, PartMnf) VALUES (300, 70, 'a'), (301, 70, 'b'), (302, 71, 'c')"));
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, Amount, MU, DescriptSpc) VALUES (1, 500, 300, 4, 'кг', 'прим'), "
                   "(2, 500, 302, 1, 'дюйм', ''), (3, 500, 301, 1, 'кг', '')"));
        db->exec(Q("INSERT INTO SpcC (ID, AssmID, PartID, Amount, MU) VALUES (5, 600, 301, 2, 'кг')"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU, Zagotovka, TechDsc, LWH) VALUES "
                   "(1, 0.5, 200, 'г', 'лист 1000х500', 'резка', '1000;500;'), (2, 1, 1, 'дюйм', '', '', '')"));
        db->exec(Q("INSERT INTO TechDataC (SpcID, Trud, MassaZ, MU) VALUES (5, 2, 0.3, 'кг')"));
        db->exec(Q("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (500, 12.5, 'сборка')"));
        db->exec(Q("INSERT INTO DSI (ID, PartNumb, KodName) VALUES (500, 'A', 'x')"));
    }
    void TearDown() override
    {
        ResetProgramState();
        db.reset();
    }
    std::unique_ptr<TestDb> db;
};

} // namespace

// Letter case and a trailing blank count, and Труба gives 0 although it is a row of TypeMTRL:
// being in the table is not enough.
TEST_F(TechDataTest, GeomIdOnlyForTheFourShapesExactly)
{
    EXPECT_NE(Ses().GeomIDSheet, 0);
    EXPECT_EQ(mTechnolog::GetGeomID(Q("Лист")), Ses().GeomIDSheet);
    EXPECT_EQ(mTechnolog::GetGeomID(Q("Круг")), Ses().GeomIDRound);
    for (const char* s : {"лист", "Лист ", "", "Труба"})
        EXPECT_EQ(mTechnolog::GetGeomID(Q(s)), 0) << s;
}

TEST_F(TechDataTest, MaterialLineReadsLineAndGeometry)
{
    oslMTRLinfo info;
    // TechTabl chooses the pair of tables: 5 reads SpcM with TechDataM, 7 reads SpcC with
    // TechDataC. The result is the ID of the line, or 0 when nothing was read.
    info.TechTabl = 5;
    info.AssmID = 500;
    info.PartID = 300;
    EXPECT_EQ(mTechnolog::GetTechDataMC(info), 1);
    // The norm comes back as stored, 200 in г, without conversion to the material's кг; the caller
    // has to look at both MU and MtrlMU.
    EXPECT_DOUBLE_EQ(info.MassaZ, 200);
    EXPECT_DOUBLE_EQ(info.Trud, 0.5);
    EXPECT_EQ(info.MU, Q("г"));
    EXPECT_EQ(info.MtrlMU, Q("кг"));
    EXPECT_EQ(info.DescriptSpc, Q("прим"));
    EXPECT_EQ(info.LWH, Q("1000;500;"));
    EXPECT_EQ(info.ID, 70);
    EXPECT_EQ(info.D28ID, 300);
    EXPECT_EQ(info.GeomMTRL, Q("Лист"));
    EXPECT_DOUBLE_EQ(info.GeomVal, 2);
    EXPECT_EQ(info.DenName, Q("Сталь 20"));
    EXPECT_DOUBLE_EQ(info.DenVal, 7.85);

    oslMTRLinfo c;
    c.TechTabl = 7;
    c.AssmID = 600;
    c.PartID = 301;
    EXPECT_EQ(mTechnolog::GetTechDataMC(c), 5);
    EXPECT_DOUBLE_EQ(c.MassaZ, 0.3);
}

TEST_F(TechDataTest, LineWithoutRowOrWithUnknownUnitReadsEmpty)
{
    oslMTRLinfo info;
    info.TechTabl = 5;
    info.AssmID = 500;
    info.PartID = 300;
    mTechnolog::GetTechDataMC(info);
    info.PartID = 301; // line 3: no technological data
    EXPECT_EQ(mTechnolog::GetTechDataMC(info), 0);
    EXPECT_DOUBLE_EQ(info.MassaZ, 0);
    EXPECT_DOUBLE_EQ(info.Trud, 0);
    EXPECT_TRUE(info.MU.isEmpty() && info.MtrlMU.isEmpty() && info.LWH.isEmpty() && info.Zagotovka.isEmpty()
                && info.TechDsc.isEmpty() && info.DescriptSpc.isEmpty());
    EXPECT_EQ(info.ID, 70); // geometry still comes from the line's row
    info.PartID = 302;      // line 2: its material's unit is not in MU
    EXPECT_EQ(mTechnolog::GetTechDataMC(info), 0);
    EXPECT_TRUE(info.GeomMTRL.isEmpty());
    EXPECT_DOUBLE_EQ(info.DenVal, 0);
}

TEST_F(TechDataTest, GeometryByMaterialAndErrors)
{
    oslMTRLinfo info;
    info.ID = 70;
    mTechnolog::GetGeomMTRL(info);
    // Material 70 has two manufacturer rows, 300 and 301, and the first one is returned.
    EXPECT_EQ(info.D28ID, 300);
    oslMTRLinfo none;
    none.ID = 72;
    // A value set beforehand shows that the density is cleared even when the material has no
    // manufacturer row. The same is done with GeomVal below for the call that fails.
    none.DenVal = 5;
    mTechnolog::GetGeomMTRL(none);
    EXPECT_EQ(none.ID, 72);
    EXPECT_EQ(none.D28ID, 0);
    EXPECT_DOUBLE_EQ(none.DenVal, 0);
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("ID=0 и D28ID=0"));
    oslMTRLinfo zero;
    zero.GeomVal = 3;
    mTechnolog::GetGeomMTRL(zero);
    EXPECT_EQ(user.last().title, Q("mTechnolg:GetGeomMTRL"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_DOUBLE_EQ(zero.GeomVal, 0);
}

TEST_F(TechDataTest, AssemblyDataAndLineIds)
{
    oslMTRLinfo info;
    info.AssmID = 500;
    // For an assembly the SpcID of TechDataD holds the assembly's own ID, so the function returns
    // 500 and not a line number.
    EXPECT_EQ(mTechnolog::GetTechDataD(info), 500);
    EXPECT_DOUBLE_EQ(info.Trud, 12.5);
    EXPECT_EQ(info.TechDsc, Q("сборка"));
    info.AssmID = 501;
    EXPECT_EQ(mTechnolog::GetTechDataD(info), 0);
    EXPECT_TRUE(info.TechDsc.isEmpty());
    EXPECT_EQ(mTechnolog::GetSpcLineID(5, 500, 302), 2);
    EXPECT_EQ(mTechnolog::GetSpcLineID(7, 600, 301), 5);
    // Part 300 is in assembly 500 only, so this pair has no line in SpcC.
    EXPECT_EQ(mTechnolog::GetSpcLineID(7, 600, 300), 0);
}

TEST(TechBlank, MassOfEachShape)
{
    Ses().DecSep = ',';
    struct Case { const char* shape; double geom, den, l, w, h; const char* mass; };
    // Volume times density divided by 1000000, that is mm and g/cm³ to kg. The sheet gives 2 *
    // 1000 * 500 * 7.85 = 7850000, so 7,8500. The round one matches 3.14 for pi: 3.14 * 20 * 20 /
    // 4 * 100 * 7.85 gives 0,2465, while a fuller pi would give 0,2466. For Профиль the geometry
    // value is the cross-section area, and Блок does not use it.
    for (const Case c : {Case{"Лист", 2, 7.85, 1000, 500, 0, "7,8500"}, Case{"Круг", 20, 7.85, 100, 0, 0, "0,2465"},
                         Case{"Профиль", 150, 7.85, 2000, 0, 0, "2,3550"}, Case{"Блок", 0, 2.7, 100, 50, 20, "0,2700"},
                         Case{"Лист", 2, 0, 1000, 500, 0, "0,0000"}, Case{"Труба", 2, 7.85, 1000, 500, 10, "0,0000"}})
        EXPECT_EQ(mTechnolog::CalcBlankMass(Q(c.shape), c.geom, c.den, c.l, c.w, c.h), Q(c.mass)) << c.shape;
    Ses().DecSep = '.';
    EXPECT_EQ(mTechnolog::CalcBlankMass(Q("Лист"), 2, 7.85, 1000, 500, 0), Q("7.8500"));
    // The session outlives the test, so the comma is put back.
    Ses().DecSep = ',';
}

TEST(TechBlank, DimensionsText)
{
    Ses().DecSep = ',';
    struct Case { const char* text; double l, w, h; };
    // Position decides the meaning: a piece that is no finite number becomes 0 without shifting
    // the others, and a fourth piece is ignored. The text 1e999 is too large for a double and is
    // treated like inf.
    for (const Case c : {Case{"100;abc;300", 100, 0, 300}, Case{"1;2;3;4", 1, 2, 3}, Case{"250", 250, 0, 0},
                         Case{"", 0, 0, 0}, Case{"2,5;;", 2.5, 0, 0}, Case{"inf;nan;5", 0, 0, 5},
                         Case{"-inf;1e999;2", 0, 0, 2}}) {
        // The start value -1 proves that all three outputs are written, even for an empty text.
        double l = -1, w = -1, h = -1;
        mTechnolog::ParseLWH(Q(c.text), l, w, h);
        EXPECT_DOUBLE_EQ(l, c.l) << c.text;
        EXPECT_DOUBLE_EQ(w, c.w) << c.text;
        EXPECT_DOUBLE_EQ(h, c.h) << c.text;
    }
    EXPECT_EQ(mTechnolog::JoinLWH({}, {}, {}), QString());
    // The missing height leaves its separator behind, so the text keeps three positions; with all
    // three missing the result is empty and not ";;".
    EXPECT_EQ(mTechnolog::JoinLWH(Q("1000"), Q("500"), {}), Q("1000;500;"));
}
