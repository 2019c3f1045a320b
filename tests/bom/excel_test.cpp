/*
 * Runs the purchased-item and material exports of mBOM and checks the workbooks they produce. The
 * fixture replaces everything that would need a user: a driver ticks the boxes of the frmPreVP
 * dialog and presses its button, a scripted backend answers messages, and a stub stands in for
 * opening the document. An export leaves its workbook in Ctl().xlApp; values are checked in a copy
 * read back from the saved file, layout in the workbook still in memory. Choose has to be called
 * before an export, because the dialog is driven from inside it.
 */
#include "common/SpcFixture.h"
#include "startup/Services.h"

#include "documents/frmPreVP.h"
#include "documents/mBOM.h"
#include "platform/office/Xl.h"

#include <QCheckBox>
#include <QLocale>
#include <QTemporaryDir>

namespace {

class ExcelTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        xl::Application::setExportDir(dir.path());
        // The stub reports success without launching anything. The previous opener is kept so that
        // TearDown can put it back.
        prevOpener = xl::Application::setOpener([](const QString&, QString&) { return true; });
        ui::setBackend(&user);
    }
    void TearDown() override
    {
        // The backend points at a member of this fixture, so it is detached before the object is
        // destroyed.
        ui::setBackend(nullptr);
        xl::Application::setOpener(prevOpener);
        xl::Application::setExportDir(QString());
        // A default-built ProgramServices supplies the initial driver; otherwise the lambda set by
        // Choose would stay in place for later tests.
        Svc().PreVPDriver = ProgramServices().PreVPDriver;
        SpcFixture::TearDown();
    }
    // Ticks boxes 3..5 as given and presses "Далее >>".
    void Choose(bool b3, bool b4, bool b5)
    {
        // Captures by value, because the driver runs after Choose has returned and its parameters
        // are gone.
        Svc().PreVPDriver = [=](frmPreVP& f) {
            f.chkPKI[3]->setChecked(b3);
            f.chkPKI[4]->setChecked(b4);
            f.chkPKI[5]->setChecked(b5);
            f.cmdNext->click();
        };
    }
    xl::Workbook* ReadBack()
    {
        // Workbooks are numbered from 1, so the count is also the number of the newest one.
        xl::Workbook& shown = Ctl().xlApp->workbook(Ctl().xlApp->workbookCount());
        EXPECT_FALSE(shown.shownPath().isEmpty());
        return &reader.openWorkbook(shown.shownPath());
    }
    xl::Application reader;
    QTemporaryDir dir;
    xl::Application::Opener prevOpener;
    ScriptedUi user;
};

TEST_F(ExcelTest, PurchasedItemsOfTwoModelsReadBack)
{
    Choose(true, true, true);
    // The application may not exist yet or may already hold workbooks, so the test compares counts
    // instead of expecting a fixed one.
    const int before = Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0;
    // Eight leading zeros fill places 0 to 7; the model IDs start at place 8.
    mBOM::OutVP(QVector<qint64>(8, 0) + QVector<qint64>{10, 11});
    ASSERT_TRUE(Ctl().xlApp);
    ASSERT_EQ(Ctl().xlApp->workbookCount(), before + 1);
    auto wb = ReadBack();
    xl::Worksheet& ws = wb->worksheet(1);
    EXPECT_EQ(ws.text(9, 1), Q("Класс"));
    EXPECT_EQ(ws.text(9, 3), Q("PartNumber"));
    EXPECT_EQ(ws.text(9, 6), Q("Блок")); // name before "[", trimmed
    EXPECT_EQ(ws.text(9, 7), Q("Блок"));
    // Groups: screws (3), designator-bound (4: two rows), material (5).
    EXPECT_EQ(ws.text(10, 3), Q("DIN912-M3"));
    EXPECT_EQ(ws.value(10, 6).toDouble(), 4.0);
    EXPECT_EQ(ws.value(10, 7).toDouble(), 2.0);
    EXPECT_EQ(ws.value(10, 4).toDouble(), 1.0); // K as a number
    EXPECT_EQ(ws.text(13, 4), Q("кг"));          // unit as text
    EXPECT_TRUE(ws.text(13, 7).isEmpty());       // B-01 holds no material
    // Heads in row 9, then one screw row, two designator-bound rows and one material row end at
    // 13.
    EXPECT_EQ(ws.lastRow(), 13);
    // Layout of the written sheet (the reader keeps values only).
    xl::Worksheet& out = Ctl().xlApp->workbook(Ctl().xlApp->workbookCount()).worksheet(1);
    EXPECT_EQ(out.frozenRow(), 10);
    EXPECT_EQ(out.frozenColumn(), 6);
    EXPECT_DOUBLE_EQ(out.rowHeight(9), 79.5);
    EXPECT_DOUBLE_EQ(out.rowHeight(3), 0);
    EXPECT_DOUBLE_EQ(out.columnWidth(1), 49);
    EXPECT_DOUBLE_EQ(out.columnWidth(5), 0);
    // Only the second type group (rows 11-12) is shaded.
    auto fill = [&](int r, int c) {
        const xl::Cell* cell = out.cellAt(r, c);
        // An absent cell gives -1, which counts as unshaded in the checks below.
        return cell ? out.workbook().styles().at(cell->style).fillColor : -1;
    };
    const int shade = xl::paletteColor(35);
    EXPECT_NE(fill(10, 1), shade);
    EXPECT_EQ(fill(11, 1), shade);
    EXPECT_EQ(fill(12, 7), shade);
    EXPECT_NE(fill(13, 1), shade);
}

TEST_F(ExcelTest, TooManyModelsRefused)
{
    Choose(true, true, true);
    user.answerMsg(ui::vbOK, Q("Количество моделей больше чем 250"));
    const int before = Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0;
    // One model over the limit. The same ID is repeated, so entries are counted, not different
    // models.
    mBOM::OutVP(QVector<qint64>(8, 0) + QVector<qint64>(251, 10));
    EXPECT_EQ(Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0, before);
}

TEST_F(ExcelTest, NothingFoundAndNothingTicked)
{
    Choose(false, false, false);
    const int before = Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0;
    mBOM::OutVP(QVector<qint64>(8, 0) + QVector<qint64>{10});
    Choose(true, true, true);
    user.answerMsg(ui::vbOK, Q("Компоненты для ВП не найдены"));
    mBOM::OutVP(QVector<qint64>(8, 0) + QVector<qint64>{13});
    // One comparison covers both runs: neither the empty choice nor model 13 may add a workbook.
    EXPECT_EQ(Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0, before);
}

TEST_F(ExcelTest, MaterialsListRenamesBoxAndReadsPartMaterials)
{
    Choose(true, true, false);
    mBOM::OutVM(QVector<qint64>(8, 0) + QVector<qint64>{10});
    frmPreVP* f = frmPreVP::Load();
    EXPECT_EQ(f->chkPKI[4]->text(), Q("Материал-Д"));
    EXPECT_TRUE(f->chkPKI[3]->isHidden());
    auto wb = ReadBack();
    xl::Worksheet& ws = wb->worksheet(1);
    // Three pieces of 0.5 kg each give 1.5.
    EXPECT_EQ(ws.value(10, 6).toDouble(), 1.5); // part 30 x3, 0.5 kg
    EXPECT_EQ(ws.lastRow(), 10);
}

} // namespace
