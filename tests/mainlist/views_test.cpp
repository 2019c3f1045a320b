// The part-composition view, the unit editor, the middle click, a failed fill, the tree's menu and
// a few keys that open other windows.

#include "common/ListFixture.h"

#include "documents/frmSpc.h"

#include "startup/frmSplash.h"

namespace {

TEST_F(ListFixture, PartCompositionListsItsMaterials)
{
    frmMain* w = Open();
    w->StBarTV->ClickPanel(5); // the parts tree
    ASSERT_EQ(w->CurrTVmode(), 7);
    const int c = Node(Q("Деталь"));
    ASSERT_GT(c, 0);
    ClickButton(c);
    const int p = Node(Q("АБВГ.5"), c);
    ASSERT_GT(p, 0);
    w->TV->ItemSelect(p);
    QApplication::processEvents();
    EXPECT_EQ(w->LV->CurrDataType(), 7);
    EXPECT_EQ(w->GetLVViewKind(), 3);
    EXPECT_FALSE(w->StBarLV->isVisible());
    EXPECT_EQ(Column(0), QStringList({"204"}));
    EXPECT_EQ(Column(1), QStringList({"5"}));
    EXPECT_EQ(w->LV->columnWidth(6), 0);
    EXPECT_TRUE(w->LV->PossibleEdit());

    // The amount is handed to the part's editing.
    DoubleClick(0, 8);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    w->tbEdit->setText(Q("0,7"));
    Key(w->tbEdit, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].type, 7);
}

TEST_F(ListFixture, UnitEditorOffersTheUnitsOfTheGroup)
{
    frmMain* w = OpenSpec();
    const int m = Row("204");
    DoubleClick(m, 9);
    ASSERT_EQ(w->ActiveEditor(), w->cbEdit2);
    EXPECT_EQ(w->cbEdit2->count(), 2);
    EXPECT_EQ(w->cbEdit2->currentText(), Q("кг"));
    w->cbEdit2->setCurrentIndex(w->cbEdit2->findText(Q("г")));
    Key(w->cbEdit2, Qt::Key_Space, Q(" ")); // any key takes the choice
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].text, Q("г"));
    EXPECT_EQ(commits[0].col, 9);

    db->exec(Q("DELETE FROM MU WHERE muName = 'г'"));
    user->answerMsg(ui::vbOK, Q("Нет дополнительных единиц измерения!"));
    DoubleClick(m, 9);
    EXPECT_FALSE(w->Editing());
}

TEST_F(ListFixture, MiddleClickOnTheCurrentRowOpensItsComposition)
{
    frmMain* w = OpenSpec();
    auto saved = Svc().ShowComposit;
    qint64 shown = 0;
    QWidget dummy;
    Svc().ShowComposit = [&](qint64 id, const QString&, const QString&, int) -> QWidget* {
        shown = id;
        return &dummy;
    };
    const int r = Row("20");
    w->LV->ItemSelected(r, true);
    w->LV_MouseDown(4, 0, 0, 0); // no current cell yet
    EXPECT_EQ(shown, 0);
    w->LV_NewCell(r, 6, true, -1);
    w->LV_MouseDown(4, 0, 0, 0);
    EXPECT_EQ(shown, 20);
    EXPECT_EQ(Ses().hwndToFront.data(), &dummy);
    Ses().hwndToFront = nullptr;
    Svc().ShowComposit = saved;
}

TEST_F(ListFixture, FailedFillLeavesNoRowsOfTheOldSpecification)
{
    frmMain* w = OpenSpec();
    ASSERT_EQ(w->LV->count(), 8);
    db->exec(Q("DELETE FROM DSI WHERE ID = 10"));
    user->answerMsg(ui::vbOK);
    w->LV_KeyDown('R', 0);
    EXPECT_EQ(user->last().title, Q("frmMain:FillLV"));
    EXPECT_EQ(w->LV->count(), 0);
    EXPECT_EQ(w->LV->CurrSpcID(), 10);
}

TEST_F(ListFixture, FailedFillClosesTheBusyWindow)
{
    frmMain* w = OpenSpec();
    db->exec(Q("DELETE FROM DSI WHERE ID = 10"));
    frmSplash::Load()->ShowModeless();
    ASSERT_TRUE(Ses().SplashShown);
    user->answerMsg(ui::vbOK);
    w->FillLV();
    EXPECT_EQ(user->last().title, Q("frmMain:FillLV"));
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    EXPECT_FALSE(Ses().SplashShown);
}

TEST_F(ListFixture, TreeMenuOpensTheViewsOfTheShownAssembly)
{
    frmMain* w = OpenSpec();
    std::vector<std::pair<int, qint64>> shown;
    for (int item : {mMenu::tmSpecification, mMenu::tmBom, mMenu::tmDocuments}) {
        w->cMenuTV_Click(item);
        const frmSpc* spc = frmSpc::Loaded();
        ASSERT_NE(spc, nullptr);
        shown.push_back({spc->SpcModeShown(), Ses().ModelSel.IDs.contains(10) ? 10 : -1});
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, qint64>>{{60, 10}, {61, 10}, {62, 10}}));
    frmSpc::Unload();
    EXPECT_EQ(w->cMenuTV(2)->text(), Q("Ведомость покупных изделий"));
    EXPECT_FALSE(w->cMenuTV(8)->isVisible());
}

TEST_F(ListFixture, CtrlKAddsTheKitAndRefillsOnlyWhenTheRowIsAKit)
{
    line("SpecDSI", 10, 60, "0");
    frmMain* w = OpenSpec();
    auto saved = Svc().AddKitToSpc;
    qint64 kit = 0;
    Svc().AddKitToSpc = [&](SpcCtx&, qint64 id) {
        kit = id;
        return false;
    };
    w->LV->ItemSelected(Row("20"), true);
    w->LV_KeyDown('K', 2);
    EXPECT_EQ(kit, 0);
    w->LV->ItemSelected(Row("20"), false);
    w->LV->ItemSelected(Row("60"), true);
    w->LV_KeyDown('K', 2 | 1);
    EXPECT_EQ(kit, 0);
    w->LV_KeyDown('K', 2);
    EXPECT_EQ(kit, 60);
    Svc().AddKitToSpc = saved;
}

TEST_F(ListFixture, F12SwitchesTheInputTracker)
{
    frmMain* w = OpenSpec();
    const bool had = w->SH != nullptr;
    w->LV_KeyDown(0x7B, 0);
    EXPECT_EQ(w->SH != nullptr, !had);
    w->LV_KeyDown(0x7B, 0);
    EXPECT_EQ(w->SH != nullptr, had);
}

// A window that chooses no place opens cascaded inside the main window's client area, below its
// menu; a window that placed itself, and a dialog, stay where they are.
TEST_F(ListFixture, WindowsWithoutAPlaceOpenCascadedBelowTheMainMenu)
{
    frmMain* w = Open();
    w->move(200, 150);
    QApplication::processEvents();
    const QPoint client = w->centralWidget()->mapToGlobal(QPoint(0, 0));
    ASSERT_GT(client.y(), w->geometry().top()); // the menu bar lies above the client area

    QWidget first;
    first.resize(300, 200);
    first.show();
    EXPECT_EQ(first.frameGeometry().topLeft(), client);
    QWidget second;
    second.resize(300, 200);
    second.show();
    EXPECT_EQ(second.frameGeometry().topLeft(), client + QPoint(24, 24));
    // Shown again after the user moved it: it keeps its place.
    first.hide();
    first.move(500, 400);
    first.show();
    EXPECT_EQ(first.pos(), QPoint(500, 400));

    QWidget placed;
    placed.move(640, 10);
    placed.show();
    EXPECT_EQ(placed.pos(), QPoint(640, 10));
    QDialog dialog(w);
    dialog.resize(100, 80);
    dialog.show();
    EXPECT_NE(dialog.frameGeometry().topLeft(), client + QPoint(48, 48));
}

// A written file is named in the main window's status bar, after the task panels.
TEST_F(ListFixture, WrittenFileIsNamedInTheStatusBar)
{
    frmMain* w = Open();
    ASSERT_EQ(w->StBarForm->PanelCount(), frmMain::kNoticePanel);
    ui::NoteWrittenFile(Q("/tmp/osl/Спецификация_1.xlsx"), false);
    EXPECT_EQ(w->StBarForm->PanelText(frmMain::kNoticePanel),
              Q("Файл записан: /tmp/osl/Спецификация_1.xlsx (открыть не удалось)"));
    EXPECT_TRUE(w->StBarForm->PanelVisible(frmMain::kNoticePanel));
    // The task panels keep their numbers and stay hidden until their windows open.
    for (int p = 1; p < frmMain::kNoticePanel; ++p)
        EXPECT_FALSE(w->StBarForm->PanelVisible(p)) << p;
}

} // namespace
