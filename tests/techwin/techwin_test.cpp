// The technological-data window: fields by line kind and shape, blank mass, unit change, and the
// saves with their refusals.

#include "common/QtPrinters.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "common/ModalStep.h"

#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mDocFiles.h"
#include "technology/frmTechData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>


namespace {

// Turns a UTF-8 literal into a QString, so the Cyrillic texts do not depend on the platform's
// local encoding.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Back and text colour expected in a grid cell that the current shape switches off.
constexpr int kGrey = RGB(235, 235, 235);
constexpr int kOffText = RGB(63, 65, 64);

// Fixture with one assembly (500) and one part (600) that use the same material record, so the
// tests can tell data kept for a line from data kept for a material.
class TechWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        // The expected texts, such as 0,5 and 7,8500, depend on the comma as decimal separator.
        Ses().DecSep = ',';
        // Saves succeed with this value; the rights test replaces it.
        Ses().UserRights = 0x4500;
        user = std::make_unique<ScriptedUi>();
        // A shape for which the window offers neither a size nor dimensions.
        db->exec(Q("INSERT INTO TypeMTRL (GeomMTRL) VALUES ('Труба')"));
        // Changing the unit multiplies by the new factor and divides by the old one: 200 г becomes
        // 200 × 1 / 1000 = 0,2 кг. The factor 0 makes пуд a unit that cannot be converted.
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'масса', 1), ('г', 'масса', 1000), "
                   "('пуд', 'масса', 0)"));
        db->exec(Q("INSERT INTO Density (ID, DenName, DenVal) VALUES (12, 'Сталь 20', 7.85), (13, 'Д16', 2.7)"));
        db->exec(Q("INSERT INTO ClassMaterial (ID, clGroup, clName) VALUES (40, 'Прокат', 'Прокат')"));
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (500, ?, 'АБВГ.100', 'Блок [основной]'), "
                   "(600, ?, 'АБВГ.200', 'Корпус')"),
                 {Ses().ClsAssmID, Ses().ClsPartID});
        // Material 70 is a sheet 2 mm thick with a density; 71 has neither shape nor density and
        // serves the tests of empty cells.
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, MU, DenID, GeomID, GeomVal) VALUES "
                   "(70, 40, 'Лист 2', 'кг', 12, ?, 2), (71, 40, 'Пруток', 'кг', NULL, NULL, NULL)"),
                 {Ses().GeomIDSheet});
        // Record 300 has the manufacturer code '<>', which makes the window show the material's
        // name instead.
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID) VALUES "
                   "(300, 70, ?, '<>', ?, '<>', ?), (301, 71, ?, 'ПР-1', ?, '<>', ?)"),
                 {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID, Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, Amount, MU, DescriptSpc) VALUES "
                   "(1, 500, 300, 4, 'кг', 'прим'), (2, 500, 301, 1, 'кг', NULL)"));
        db->exec(Q("INSERT INTO SpcC (ID, AssmID, PartID, Amount, MU) VALUES (5, 600, 300, 2, 'кг')"));
        // LWH holds length, width and height separated by semicolons; the height is empty here.
        db->exec(Q("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU, Zagotovka, TechDsc, LWH) VALUES "
                   "(1, 0.5, 200, 'г', 'лист 1000х500', 'резка', '1000;500;')"));
        db->exec(Q("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (500, 12.5, 'сборка')"));
    }
    // The window is deleted while the scripted answers, the program state and the database still
    // exist; the database goes last.
    void TearDown() override
    {
        delete frmTechData::Loaded();
        user.reset();
        ResetProgramState();
        db.reset();
    }

    // First column of the first row, or an invalid QVariant when there is no row. That reads as 0
    // and as null, so a missing row looks like a stored NULL; where the difference matters, the
    // tests count rows.
    QVariant value(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }

    // The window filled for a material line, as the entry point fills it, without showing it.
    frmTechData* Line(int tabl, qint64 assm, qint64 part, const char* spcMU = "кг")
    {
        frmTechData* w = frmTechData::Instance();
        // Starts from empty line data, so nothing set for an earlier line carries over.
        w->InfoRef() = oslMTRLinfo();
        // Table 5 stands for lines of an assembly (SpcM with TechDataM), 7 for lines of a part
        // (SpcC with TechDataC). The table and both keys must be set before LoadTechData looks the
        // line up.
        w->SetTechTabl(tabl);
        w->SetAssmID(assm);
        w->SetPartID(part);
        w->SetSpcMU(Q(spcMU));
        w->LoadTechData(true);
        return w;
    }
    // Opens the cell's editor, picks or types the value and presses Enter (or Esc).
    static void Edit(frmTechData* w, int row, int col, const char* text, bool cancel = false)
    {
        w->StartLVCedit(row, col);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(w->Editing()) << row << "," << col;
        // A null text keeps what the editor offers by itself, while an empty string really empties
        // it.
        if (text)
            w->SetEditorText(Q(text));
        w->EndLVCedit(cancel);
    }
    // Runs step once the modal window is up (the entry points let pending events run first).
    static void Later(std::function<void(frmTechData*)> step)
    {
        // Must be called before the entry point, which blocks while its window is up. The step has
        // to end the window itself, by a button or by closing it, or the test would hang.
        WhenTechDataUp([step](frmTechData* w) {
            ASSERT_TRUE(w->isVisible());
            step(w);
        });
    }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<ScriptedUi> user;
};

} // namespace

TEST_F(TechWinTest, MaterialLineOpensWithItsDataAndTheBlankOfItsShape)
{
    // The context supplies the captions: the class group goes to the parent label, and the name is
    // shown with its bracketed part first.
    SpcCtx ctx;
    ctx.Spc.ID = 500;
    ctx.Spc.PN = Q("АБВГ.100");
    ctx.Spc.KN = Q("Блок [основной]");
    ctx.ClassGroup = Q("Сборка");
    Later([](frmTechData* w) {
        EXPECT_EQ(w->windowTitle(), Q("Технологические данные"));
        EXPECT_EQ(w->lbParent->text(), Q("Сборка"));
        EXPECT_EQ(w->lbPART->text(), Q("АБВГ.100 основной (Блок)"));
        EXPECT_EQ(w->lbMTRL->text(), Q("Лист 2")) << "manufacturer code \"<>\" shows the material";
        EXPECT_EQ(w->lbAmount->text(), Q("4 кг"));
        EXPECT_EQ(w->lbDsc->text(), Q("прим"));
        EXPECT_FALSE(w->tbAmount->isHidden());
        EXPECT_EQ(w->tbAmount->text(), Q("200"));
        EXPECT_EQ(w->cbMU->currentText(), Q("г"));
        EXPECT_EQ(w->tbTrud->text(), Q("0,5"));
        EXPECT_EQ(w->tbZag->text(), Q("лист 1000х500"));
        EXPECT_EQ(w->tbDsc->toPlainText(), Q("резка"));
        EXPECT_TRUE(w->chZag->isChecked());
        EXPECT_FALSE(w->chZag->isEnabled()) << "a shown blank cannot be hidden";
        EXPECT_TRUE(w->LV.Visible());
        // Nothing has been changed yet, so there is nothing to save.
        EXPECT_FALSE(w->cmdOK->isEnabled());
        // The mass follows from the other cells: 1000 × 500 × 2 mm is 1000 cm3, which at 7,85
        // g/cm3 weighs 7,85 kg. Column 0 is not compared.
        const char* expect[5][5] = {{"", "Материал", "Сталь 20", "Плотность, г/см3", "7,85"},
                                    {"", "Тип", "Лист", "Толщина листа, мм", "2"},
                                    {"", "Длина, мм", "1000", "Масса заготовки, кг", "7,8500"},
                                    {"", "Ширина, мм", "500", "", ""},
                                    {"", "", "", "", ""}};
        for (int r = 0; r < 5; ++r)
            for (int c = 1; c < 5; ++c)
                EXPECT_EQ(w->CellText(r, c), Q(expect[r][c])) << r << "," << c;
        // A sheet takes length, width and thickness but no height, so the last dimension row is
        // off. Density and mass are results and cannot be typed.
        EXPECT_TRUE(w->CellEditable(0, 2) && w->CellEditable(1, 2) && w->CellEditable(1, 4));
        EXPECT_TRUE(w->CellEditable(2, 2) && w->CellEditable(3, 2));
        EXPECT_FALSE(w->CellEditable(4, 2) || w->CellEditable(0, 4) || w->CellEditable(2, 4) || w->CellEditable(0, 1));
        EXPECT_EQ(w->LV.SubItemBackColor(4, 2), kGrey);
        EXPECT_EQ(w->LV.SubItemForeColor(4, 2), kOffText);
        // A read-only result keeps the white background; grey marks a switched-off cell.
        EXPECT_EQ(w->LV.SubItemBackColor(2, 4), 0xFFFFFF);
        w->cmdCancel->click();
    });
    // Cancelling is reported as -1, apart from 1 for a row kept and 0 for a row removed.
    EXPECT_EQ(mTechnolog::SetTechDataSpcMC(ctx, 300), -1);
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(TechWinTest, LineWithoutDataOpensInTheLineUnitWithTheGridHidden)
{
    frmTechData* w = Line(5, 500, 301);
    // With no stored row the numbers start at 0 and the unit comes from the line.
    EXPECT_EQ(w->tbAmount->text(), Q("0"));
    EXPECT_EQ(w->tbTrud->text(), Q("0"));
    EXPECT_EQ(w->cbMU->currentText(), Q("кг"));
    EXPECT_EQ(w->cbMU->count(), 3) << "the units of the line unit's group";
    EXPECT_FALSE(w->chZag->isChecked());
    EXPECT_TRUE(w->chZag->isEnabled());
    EXPECT_FALSE(w->tbZag->isEnabled());
    EXPECT_FALSE(w->LV.Visible());
    EXPECT_EQ(w->CellText(0, 2), QString());
    // The mass is shown even without density and shape, as zero with four decimals.
    EXPECT_EQ(w->CellText(2, 4), Q("0,0000"));
    EXPECT_FALSE(w->cmdOK->isEnabled());
    for (int r = 2; r < 5; ++r)
        EXPECT_FALSE(w->CellEditable(r, 2)) << "no shape offers no dimension";
}

TEST_F(TechWinTest, ShapeDecidesSizeLabelDimensionsAndMass)
{
    frmTechData* w = Line(5, 500, 300);
    // The cases run on one window, each starting from what the previous one left, so their order
    // matters. Profile: 1000 mm × 2 mm2 is 2 cm3, at 7,85 g/cm3 15,7 g, shown as 0,0157 kg.
    struct Case {
        const char* shape;
        const char* sizeLabel;
        bool sizeOn;
        bool rows[3];
        const char* mass;
    } cases[] = {
        {"Блок", "", false, {true, true, true}, "0,0000"},  // no height yet
        {"Профиль", "Площадь сечения, мм2", true, {true, false, false}, "0,0157"}, // 1000 mm x 2 mm2
        {"Круг", "Диаметр, мм", true, {true, false, false}, "0,0246"},             // 1000 x 2 x 2 x 3,14 / 4000
        {"Труба", "", false, {false, false, false}, "0,0000"},
        {"", "", false, {false, false, false}, "0,0000"},
        {"Лист", "Толщина листа, мм", true, {true, true, false}, "7,8500"},
    };
    const char* labels[] = {"Длина, мм", "Ширина, мм", "Высота, мм"};
    for (const Case& c : cases) {
        Edit(w, 1, 2, c.shape);
        EXPECT_EQ(w->CellText(1, 2), Q(c.shape));
        EXPECT_EQ(w->CellText(1, 3), Q(c.sizeLabel)) << c.shape;
        EXPECT_EQ(w->CellEditable(1, 4), c.sizeOn) << c.shape;
        // A shape without a size shows an empty cell but does not forget the 2, which the later
        // sheet case needs to reach 7,8500 again.
        EXPECT_EQ(w->CellText(1, 4), c.sizeOn ? Q("2") : QString()) << "the size keeps its value: " << c.shape;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w->CellEditable(2 + i, 2), c.rows[i]) << c.shape << i;
            EXPECT_EQ(w->CellText(2 + i, 1), c.rows[i] ? Q(labels[i]) : QString()) << c.shape << i;
        }
        EXPECT_EQ(w->CellText(2, 4), Q(c.mass)) << c.shape;
    }
    // The width was off for four shapes in a row and still holds its loaded value.
    EXPECT_EQ(w->CellText(3, 2), Q("500")) << "a switched-off dimension comes back";
    // The shape is back to the loaded one, yet saving stays enabled: a grid edit counts as a
    // change, unlike the text boxes, which are compared with their loaded texts.
    EXPECT_TRUE(w->cmdOK->isEnabled());

    Edit(w, 1, 2, "Блок");
    // The block was without mass only because its height was empty; typing one completes the
    // product.
    Edit(w, 4, 2, "20");
    EXPECT_EQ(w->CellText(2, 4), Q("78,5000")); // 1000 x 500 x 20 mm of 7,85
}

TEST_F(TechWinTest, DensityPickListTakesTheFirstGradeForAnEmptyCellAndEscKeepsIt)
{
    frmTechData* w = Line(5, 500, 301);
    w->StartLVCedit(0, 2);
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(w->cbEdit->itemText(0), QString()) << "the empty entry heads the list";
    // An empty cell is offered the first real grade and not the empty entry. Д16 has the higher
    // ID, so the first grade is not the one with the lowest ID.
    EXPECT_EQ(w->cbEdit->currentText(), Q("Д16"));
    // Esc drops the offered grade, so merely opening the list changes nothing.
    w->EndLVCedit(true);
    EXPECT_EQ(w->CellText(0, 2), QString());
    EXPECT_FALSE(w->cmdOK->isEnabled());

    // Enter without touching the list accepts the offered grade, which brings its label and
    // density value with it.
    Edit(w, 0, 2, nullptr);
    EXPECT_EQ(w->CellText(0, 2), Q("Д16"));
    EXPECT_EQ(w->CellText(0, 3), Q("Плотность, г/см3"));
    EXPECT_EQ(w->CellText(0, 4), Q("2,7"));
    EXPECT_TRUE(w->cmdOK->isEnabled());

    // Choosing the empty entry clears the label and the value along with the grade.
    Edit(w, 0, 2, "");
    EXPECT_EQ(w->CellText(0, 3), QString());
    EXPECT_EQ(w->CellText(0, 4), QString());
}

TEST_F(TechWinTest, GridEditRulesAndNumberRefusal)
{
    frmTechData* w = Line(5, 500, 300);
    // A refused start opens no editor, so there is nothing to end afterwards.
    w->StartLVCedit(4, 2); // switched off
    EXPECT_FALSE(w->Editing());
    w->StartLVCedit(0, 4); // read-only density
    EXPECT_FALSE(w->Editing());

    // Confirming the same text is not a change and must not enable saving.
    Edit(w, 2, 2, "1000"); // unchanged
    EXPECT_FALSE(w->cmdOK->isEnabled());

    // The answer is queued before the edit because the message appears while the edit is being
    // ended. After the refusal the cell shows its old text again.
    user->answerMsg(ui::vbOK, Q("Несоответствие типа"));
    Edit(w, 2, 2, "1,2,3");
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_EQ(user->last().title, Q("OSL"));
    EXPECT_EQ(w->CellText(2, 2), Q("1000"));
    EXPECT_FALSE(w->cmdOK->isEnabled());

    // L;W;H has 17 characters at most: a longer one is refused at the cell.
    Edit(w, 2, 2, "10000,55");
    // The three sizes are measured together with their separators: 10000,55 and 20000,555 make 8 +
    // 1 + 9 + 1 = 19 characters even with an empty height. The length alone still fitted, with 13.
    user->answerMsg(ui::vbOK, Q("17"));
    Edit(w, 3, 2, "20000,555");
    EXPECT_EQ(w->CellText(3, 2), Q("500"));
}

TEST_F(TechWinTest, UnitChangeRescalesTheNormAndRefusesAUnitWithoutFactor)
{
    frmTechData* w = Line(5, 500, 300);
    // Selects the unit and then calls the click handler directly, in place of a user's choice from
    // the list.
    auto choose = [w](const char* mu) {
        w->cbMU->setCurrentIndex(w->cbMU->findText(Q(mu)));
        w->cbMU_Click();
    };
    choose("кг");
    EXPECT_EQ(w->tbAmount->text(), Q("0,2"));
    EXPECT_EQ(w->CurrMU(), Q("кг"));
    EXPECT_TRUE(w->cmdOK->isEnabled());
    choose("г");
    EXPECT_EQ(w->tbAmount->text(), Q("200"));
    EXPECT_FALSE(w->cmdOK->isEnabled()) << "every text is back as loaded";

    // A refused unit must leave three things as they were: the amount, the shown unit and the unit
    // the window remembers. Otherwise the next change would be computed from the wrong factor.
    user->answerMsg(ui::vbOK, Q("пуд"));
    choose("пуд");
    EXPECT_EQ(w->tbAmount->text(), Q("200"));
    EXPECT_EQ(w->cbMU->currentText(), Q("г"));
    EXPECT_EQ(w->CurrMU(), Q("г"));
}

TEST_F(TechWinTest, EmptiedNumberBoxesShowZeroAndTextsDecideSave)
{
    frmTechData* w = Line(5, 500, 300);
    w->tbTrud->setText(QString());
    // The zero appears as soon as the box is emptied. It differs from the loaded 0,5, so it counts
    // as a change.
    EXPECT_EQ(w->tbTrud->text(), Q("0"));
    EXPECT_TRUE(w->cmdOK->isEnabled());
    // Saving is decided by comparing texts, so typing the loaded value back switches it off again.
    w->tbTrud->setText(Q("0,5"));
    EXPECT_FALSE(w->cmdOK->isEnabled());
    // The description is cut to 50 characters.
    w->tbDsc->setPlainText(QString(60, QLatin1Char('x')));
    EXPECT_EQ(w->tbDsc->toPlainText().size(), 50);
    EXPECT_TRUE(w->cmdOK->isEnabled());
}

TEST_F(TechWinTest, SaveWritesTheLineAndTheMaterialsGeometryForEveryLine)
{
    frmTechData* w = Line(5, 500, 300);
    // Shape, density and size belong to the material and are written to Material; dimensions,
    // labour, norm and blank belong to the line and go to TechDataM.
    Edit(w, 1, 2, "Блок");
    Edit(w, 4, 2, "30");
    Edit(w, 0, 2, "Д16");
    w->tbTrud->setText(Q("1,5"));
    // The surrounding spaces are trimmed on saving.
    w->tbZag->setText(Q("  плита  "));
    // Changing the unit also rescales the norm, so 200 г is stored as 0.2 together with кг.
    w->cbMU->setCurrentIndex(w->cbMU->findText(Q("кг")));
    w->cbMU_Click();
    EXPECT_EQ(w->SaveTechDataMC(), 1);
    EXPECT_EQ(value(Q("SELECT GeomID FROM Material WHERE ID = 70")).toLongLong(), Ses().GeomIDBlock);
    EXPECT_EQ(value(Q("SELECT DenID FROM Material WHERE ID = 70")).toInt(), 13);
    // A block shows no size, but the stored thickness is not erased.
    EXPECT_DOUBLE_EQ(value(Q("SELECT GeomVal FROM Material WHERE ID = 70")).toDouble(), 2);
    EXPECT_EQ(value(Q("SELECT LWH FROM TechDataM WHERE SpcID = 1")).toString(), Q("1000;500;30"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = 1")).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(value(Q("SELECT MassaZ FROM TechDataM WHERE SpcID = 1")).toDouble(), 0.2);
    EXPECT_EQ(value(Q("SELECT MU FROM TechDataM WHERE SpcID = 1")).toString(), Q("кг"));
    EXPECT_EQ(value(Q("SELECT Zagotovka FROM TechDataM WHERE SpcID = 1")).toString(), Q("плита"));

    // The part's line of the same material reads the new shape.
    frmTechData* c = Line(7, 600, 300);
    EXPECT_EQ(c->CellText(1, 2), Q("Блок"));
    EXPECT_EQ(c->CellText(0, 2), Q("Д16"));

    // A further shape is stored as no shape.
    Edit(c, 1, 2, "Труба");
    EXPECT_EQ(c->SaveTechDataMC(), 1);
    EXPECT_TRUE(value(Q("SELECT GeomID FROM Material WHERE ID = 70")).isNull());
    EXPECT_EQ(value(Q("SELECT Count(*) FROM TechDataC WHERE SpcID = 5")).toInt(), 1) << "zeros add a row";
}

TEST_F(TechWinTest, SaveOfEmptyValuesRemovesTheRow)
{
    frmTechData* w = Line(5, 500, 300);
    Edit(w, 1, 2, ""); // no shape: no dimensions
    w->tbAmount->setText(Q("0"));
    w->tbTrud->setText(Q("0"));
    w->tbZag->setText(QString());
    w->tbDsc->setPlainText(QString());
    // The counterpart of the added zero row: a row that already exists is deleted once all its
    // values are emptied, and 0 reports that.
    EXPECT_EQ(w->SaveTechDataMC(), 0);
    EXPECT_EQ(value(Q("SELECT Count(*) FROM TechDataM WHERE SpcID = 1")).toInt(), 0);
    EXPECT_TRUE(value(Q("SELECT GeomID FROM Material WHERE ID = 70")).isNull());
}

TEST_F(TechWinTest, SaveRefusesDataChangedOrRemovedMeanwhileAndWritesNothing)
{
    // Each case loads the window, changes the database behind it, and then saves. The save has to
    // compare the stored data with what was loaded and refuse on a difference, before writing
    // either the line or the material.
    struct Case {
        const char* what;
        const char* change;
        bool geometry;
    } cases[] = {
        {"row changed", "UPDATE TechDataM SET Trud = 9 WHERE SpcID = 1", false},
        {"row removed", "DELETE FROM TechDataM WHERE SpcID = 1", false},
        {"line removed", "DELETE FROM SpcM WHERE ID = 1", false},
        {"shape changed", "UPDATE Material SET GeomVal = 3 WHERE ID = 70", true},
    };
    for (const Case& c : cases) {
        frmTechData* w = Line(5, 500, 300);
        db->exec(Q(c.change));
        w->tbTrud->setText(Q("7"));
        // The thickness is edited as well, so this save also has to write to the material whose
        // geometry has changed.
        if (c.geometry)
            Edit(w, 1, 4, "4");
        user->answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
        EXPECT_EQ(w->SaveTechDataMC(), -1) << c.what;
        // Holds for a removed row too: value() then gives an invalid QVariant, which reads as 0. A
        // 7 here would mean the save had gone through.
        EXPECT_NE(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = 1")).toDouble(), 7.0) << c.what;
        EXPECT_NE(value(Q("SELECT GeomVal FROM Material WHERE ID = 70")).toDouble(), 4.0) << c.what;
        // Back to the fixture's rows for the next case.
        db->exec(Q("DELETE FROM TechDataM WHERE SpcID = 1"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU, Zagotovka, TechDsc, LWH) VALUES "
                   "(1, 0.5, 200, 'г', 'лист 1000х500', 'резка', '1000;500;')"));
        // Deleting before inserting lets the same restore work whether or not the case removed the
        // line.
        db->exec(Q("DELETE FROM SpcM WHERE ID = 1"));
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, Amount, MU, DescriptSpc) VALUES (1, 500, 300, 4, 'кг', 'прим')"));
        db->exec(Q("UPDATE Material SET GeomVal = 2 WHERE ID = 70"));
    }
    // Without a stored row another user's new row is not overwritten either.
    frmTechData* w = Line(5, 500, 301);
    // Inserted after loading, so the window still believes that there is no row; inserting or
    // updating now would hide the other user's 3.
    db->exec(Q("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU) VALUES (2, 3, 1, 'кг')"));
    w->tbTrud->setText(Q("7"));
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    EXPECT_EQ(w->SaveTechDataMC(), -1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = 2")).toDouble(), 3);
}

TEST_F(TechWinTest, SaveNeedsTechnologistOrAdministratorRights)
{
    frmTechData* w = Line(5, 500, 300);
    w->tbTrud->setText(Q("7"));
    // The rights are checked at the time of saving, so lowering them after the window was filled
    // is enough to be refused.
    Ses().UserRights = 0x5749;
    user->answerMsg(ui::vbOK, Q("Отсутствует право"));
    EXPECT_EQ(w->SaveTechDataMC(), -1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = 1")).toDouble(), 0.5);
    // -1 has every bit set. The refused save kept the typed 7 in the window, so the second attempt
    // stores it without retyping.
    Ses().UserRights = -1;
    EXPECT_EQ(w->SaveTechDataMC(), 1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataM WHERE SpcID = 1")).toDouble(), 7);
}

TEST_F(TechWinTest, EntryPointSavesALineOfAPartThroughTheSaveButton)
{
    SpcCtx ctx;
    ctx.Spc.ID = 600;
    ctx.Spc.PN = Q("АБВГ.200");
    ctx.Spc.KN = Q("Корпус");
    ctx.ClassGroup = Q("Деталь");
    Later([](frmTechData* w) {
        // The entry point itself picks the table of part lines for this context; the test sets no
        // table.
        EXPECT_EQ(w->Info().TechTabl, 7);
        EXPECT_EQ(w->lbAmount->text(), Q("2 кг"));
        w->tbTrud->setText(Q("2,25"));
        EXPECT_TRUE(w->cmdOK->isEnabled());
        w->cmdOK->click();
    });
    EXPECT_EQ(mTechnolog::SetTechDataSpcMC(ctx, 300), 1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataC WHERE SpcID = 5")).toDouble(), 2.25);
    // The line had no data row, so the unit comes from the line in SpcC.
    EXPECT_EQ(value(Q("SELECT MU FROM TechDataC WHERE SpcID = 5")).toString(), Q("кг"));
    EXPECT_FALSE(Ses().ModalOpen);

    // A line that is gone is refused before the window opens.
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    // Part 600 has no line with material 301. No step is queued, so a window opened here would
    // wait forever.
    EXPECT_EQ(mTechnolog::SetTechDataSpcMC(ctx, 301), -1);
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(TechWinTest, AssemblyShowsLabourAndDescriptionAndZeroRemovesItsRow)
{
    Later([](frmTechData* w) {
        // An assembly has labour and a description but no norm, unit, blank or grid, so the same
        // window hides those controls.
        EXPECT_TRUE(w->tbAmount->isHidden() && w->cbMU->isHidden() && w->chZag->isHidden() && w->tbZag->isHidden());
        EXPECT_FALSE(w->LV.Visible());
        EXPECT_EQ(w->lbPART->text(), Q("АБВГ.100 основной (Блок)"));
        EXPECT_EQ(w->lbParent->text(), Q("Сборка"));
        EXPECT_EQ(w->lbMTRL->text(), QString());
        EXPECT_EQ(w->tbTrud->text(), Q("12,5"));
        EXPECT_EQ(w->tbDsc->toPlainText(), Q("сборка"));
        w->tbTrud->setText(Q("0,0"));
        w->tbDsc->setPlainText(QString());
        w->cmdOK->click();
    });
    // Whether the row can go is decided by the text, not by the number, so 0,0 counts as a value
    // and is stored as zero.
    EXPECT_EQ(mTechnolog::SetTechData(500), 1) << "0,0 is not the text 0: the row stays";
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataD WHERE SpcID = 500")).toDouble(), 0);

    // The first save already emptied the description, so labour alone still keeps the row, and
    // setting it to the text 0 removes it.
    db->exec(Q("UPDATE TechDataD SET Trud = 12.5 WHERE SpcID = 500"));
    Later([](frmTechData* w) {
        w->tbTrud->setText(Q("0"));
        w->cmdOK->click();
    });
    EXPECT_EQ(mTechnolog::SetTechData(500), 0);
    EXPECT_EQ(value(Q("SELECT Count(*) FROM TechDataD")).toInt(), 0);

    Later([](frmTechData* w) {
        w->tbTrud->setText(Q("3"));
        w->close(); // the close button cancels
    });
    // The typed 3 is dropped, and no row is added in place of the one removed before.
    EXPECT_EQ(mTechnolog::SetTechData(500), -1);
    EXPECT_EQ(value(Q("SELECT Count(*) FROM TechDataD")).toInt(), 0);
    EXPECT_FALSE(Ses().ModalOpen);

    // The material line shown next gets its technology fields back.
    frmTechData* w = Line(5, 500, 300);
    // The window object is reused after an assembly, so filling it for a material line has to show
    // the hidden controls again.
    EXPECT_FALSE(w->tbAmount->isHidden());
}

TEST_F(TechWinTest, AssemblySaveRefusesARowChangedMeanwhile)
{
    Later([this](frmTechData* w) {
        // The other user's change comes while the window is open, between its loading and the
        // click. It touches only the description, which this user has not edited, and still blocks
        // the save.
        db->exec(Q("UPDATE TechDataD SET TechDsc = 'чужое' WHERE SpcID = 500"));
        w->tbTrud->setText(Q("4"));
        w->cmdOK->click();
    });
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    // The step only clicks the save button, so the refusal itself must end the modal window, with
    // the same -1 as a cancel.
    EXPECT_EQ(mTechnolog::SetTechData(500), -1);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Trud FROM TechDataD WHERE SpcID = 500")).toDouble(), 12.5);
    EXPECT_FALSE(Ses().ModalOpen);
}
