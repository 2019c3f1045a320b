// The composition window: opening, the views and their captions, the walk down and back, the status
// bar, the column layouts, the information panel, a failed refill and the unloading.
#include "CompFixture.h"

#include "mainwindow/mDragDrop.h"

#include "controls/mThumbnail.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

constexpr int vkF4 = 0x73, vkI = 0x49, vkR = 0x52;

class CompWindow : public CompFixture {};

TEST_F(CompWindow, AssemblyOpensInTheSpecificationViewAndRegistersItself)
{
    // Without a type argument Open takes the item as an assembly; the part tests pass 2.
    frmComposit* f = Open(10, "АБВГ.1", "Блок [основной]");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->View(), 1);
    // The bracketed piece of the name moves to the front and the rest goes into parentheses: "Блок
    // [основной]" becomes "основной (Блок)".
    EXPECT_EQ(f->windowTitle(), Q("Сборка АБВГ.1 основной (Блок)"));
    // The order is checked along with the set: 203 stands before 201, so sorting by ID would fail
    // here.
    EXPECT_EQ(Captions(f), QStringList({"40", "20", "50", "30", "200", "203", "201", "204"}));
    EXPECT_TRUE(f->StBarLV->isVisibleTo(f));
    EXPECT_EQ(f->LV.CurrSpcID(), 10);
    EXPECT_EQ(f->LV.ColIndLink(), 11);
    EXPECT_GT(f->LV.columnWidth(9), 0); // the designators are shown
    // The window takes its width from its columns, hidden ones adding 0. Summing the actual widths
    // keeps the check valid when a default width changes.
    int sum = 0;
    for (int c = 0; c < 14; ++c)
        sum += f->LV.columnWidth(c);
    EXPECT_EQ(f->width(), sum + 30);

    EXPECT_TRUE(Ses().colComposit.Contains(f));
    EXPECT_TRUE(Ctl().colForms.Contains(f));
    EXPECT_EQ(mDragDrop::LiveList(f->LV.hWnd()), &f->LV); // drops find the list

    // The same item again: the open window, no second one.
    EXPECT_EQ(Open(10, "АБВГ.1", "Блок [основной]"), f);
    // The same pointer alone would not show a window registered twice; the count does.
    EXPECT_EQ(Ses().colComposit.Count(), 1);
}

TEST_F(CompWindow, PartOpensInThePartViewWithoutStatusBarNorBackRow)
{
    frmComposit* f = Open(30, "АБВГ.5", "Корпус", 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->View(), 7);
    EXPECT_EQ(f->Ctx.ClassGroup, Q("Деталь"));
    EXPECT_EQ(f->windowTitle(), Q("Деталь АБВГ.5 Корпус"));
    // isVisibleTo asks whether the bar would show if the window did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(f->StBarLV->isVisibleTo(f));
    EXPECT_EQ(Captions(f), QStringList({"204"}));
    EXPECT_EQ(f->LV.columnWidth(3), 150);
    EXPECT_EQ(f->LV.columnWidth(4), 0);

    // Materials cannot be opened.
    Select(f, 0);
    f->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(f->CurrentSpcID(), 30);
    EXPECT_EQ(f->StackDepth(), 0);
}

// The rights are a bit mask: 0x40 allows editing in the assembly view, 0x100 in the part view, and
// -1 sets both with all other bits. Type 1 opens assembly 10, another value opens part 30.
struct RightsCase {
    int rights;
    int type;
    bool editable;
};
class CompRights : public CompFixture, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(CompRights, EditRightFollowsTheViewsBit)
{
    const RightsCase c = GetParam();
    // Set before Open, so that the window already finds these rights when it builds its list and
    // caption.
    Ses().UserRights = c.rights;
    frmComposit* f = c.type == 1 ? Open(10, "АБВГ.1", "Блок") : Open(30, "АБВГ.5", "Корпус", 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LV.PossibleEdit(), c.editable);
    EXPECT_EQ(f->windowTitle().endsWith(Q(" (просмотр)")), !c.editable);
}

// Each of the two bits is tried in both views, so swapping them, or accepting any nonzero rights,
// fails a case.
INSTANTIATE_TEST_SUITE_P(Views, CompRights,
                         ::testing::Values(RightsCase{-1, 1, true}, RightsCase{0x40, 1, true}, RightsCase{0x100, 1, false},
                                           RightsCase{0x100, 2, true}, RightsCase{0x40, 2, false}, RightsCase{0, 2, false}));

TEST_F(CompWindow, WalkDownAndBackSelectsTheRowsAndLeavesOtherWindowsAlone)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок [основной]");
    ASSERT_NE(f, nullptr);
    // Row finds a line by its ID and a second number; the same pair names the picture in the
    // information panel, as in "30_2".
    Select(f, Row(f, "20", 1));
    f->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(f->CurrentSpcID(), 20);
    EXPECT_EQ(f->windowTitle(), Q("Сборка АБВГ.2 Узел"));
    ASSERT_GT(f->LV.count(), 0);
    EXPECT_EQ(f->LV.ItemIconIndex(0), 26);
    // The ".." text stands in a column the view shows: 4 here, 2 in the part view, where column 4
    // has no width, and 6 in a kit.
    EXPECT_EQ(f->LV.ItemText(4, 0), Q(".."));
    EXPECT_EQ(SelectedRow(f), 0);
    EXPECT_EQ(f->StackDepth(), 1);

    // The window shows АБВГ.2 now: asking for АБВГ.1 opens a second window, asking for АБВГ.2 finds it.
    frmComposit* second = Open(10, "АБВГ.1", "Блок [основной]");
    ASSERT_NE(second, nullptr);
    // Open compares with the item a window shows now, not with the one it was opened for.
    EXPECT_NE(second, f);
    EXPECT_EQ(Open(20, "АБВГ.2", "Узел"), f);

    // A double click on ".." goes back, also where the cell is not editable.
    DoubleClick(f, 0, 4);
    EXPECT_EQ(f->CurrentSpcID(), 10);
    EXPECT_EQ(f->StackDepth(), 0);
    EXPECT_EQ(Captions(f).first(), Q("40")); // no ".." row at the top level
    // The row is looked up again, because the list without ".." numbers its rows differently from
    // the one walked into.
    EXPECT_EQ(SelectedRow(f), Row(f, "20", 1));

    // Into a part and back by the middle button on the selected ".." row.
    Select(f, Row(f, "30", 2));
    f->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(f->View(), 7);
    EXPECT_EQ(f->LV.ItemText(2, 0), Q(".."));
    EXPECT_EQ(f->LV.ItemText(1, 0), Q("2"));
    EXPECT_EQ(SelectedRow(f), 0);
    // Makes row 0, column 2, where ".." stands, the current cell before the press. Button 4 is the
    // middle one in the mask 1 left, 2 right, 4 middle.
    f->LV_NewCell(0, 2, false, -1);
    f->LV_MouseDown(4, 0, 0, 0);
    EXPECT_EQ(f->View(), 1);
    EXPECT_EQ(f->CurrentSpcID(), 10);
    EXPECT_EQ(SelectedRow(f), Row(f, "30", 2));
}

TEST_F(CompWindow, BillOfMaterialViewComesBackAfterAWalkDown)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок [основной]");
    ASSERT_NE(f, nullptr);
    // Panels 2 and 3 choose the view, 1 or 40, and pressing one releases the other.
    f->StBarLV->ClickPanel(3);
    EXPECT_EQ(f->View(), 40);
    EXPECT_TRUE(f->StBarLV->Pressed(3));
    EXPECT_FALSE(f->StBarLV->Pressed(2));
    EXPECT_TRUE(f->windowTitle().startsWith(Q("Состав Сборки АБВГ.1")));
    EXPECT_EQ(f->LV.columnWidth(3), 180);
    const int part = Row(f, "30", 2);
    ASSERT_GE(part, 0);
    Select(f, part);
    f->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(f->View(), 7);
    EXPECT_EQ(f->CurrentSpcID(), 30);
    DoubleClick(f, 0, 2);
    // Going back restores the view together with the item: 40, not the specification view 1 that a
    // newly opened assembly gets.
    EXPECT_EQ(f->View(), 40);
    EXPECT_EQ(f->CurrentSpcID(), 10);
    EXPECT_TRUE(f->StBarLV->Pressed(3));
    EXPECT_EQ(SelectedRow(f), Row(f, "30", 2));

    // A pressed panel again does nothing.
    f->StBarLV->ClickPanel(3);
    EXPECT_EQ(f->View(), 40);
    f->StBarLV->ClickPanel(2);
    EXPECT_EQ(f->View(), 1);
    EXPECT_EQ(f->LV.ColumnText(6), Q("Обозначение"));
}

TEST_F(CompWindow, EachViewKeepsTheWidthsTheUserGaveIt)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    // With two arguments columnWidth sets the width. View 1 gets 222 and view 40 gets 111; one
    // store shared by both would give 111 back in view 1.
    f->LV.columnWidth(7, 222);
    f->StBarLV->ClickPanel(3);
    EXPECT_EQ(f->LV.columnWidth(7), 150);
    f->LV.columnWidth(7, 111);
    f->StBarLV->ClickPanel(2);
    EXPECT_EQ(f->LV.columnWidth(7), 222);
    f->StBarLV->ClickPanel(3);
    EXPECT_EQ(f->LV.columnWidth(7), 111);
}

TEST_F(CompWindow, SectionPanelsHideTheirSections)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    // Unlike the view panels, a section panel is a toggle: the first click hides its rows, the
    // second shows them. Panel 6 governs Section(1), the rows 200, 203 and 201.
    f->StBarLV->ClickPanel(6);
    EXPECT_FALSE(f->Section(1));
    EXPECT_EQ(Captions(f), QStringList({"40", "20", "50", "30", "204"}));
    f->StBarLV->ClickPanel(5);
    f->StBarLV->ClickPanel(7);
    // At the top level there is no ".." row, so hiding all three sections leaves the list empty.
    EXPECT_EQ(f->LV.count(), 0);
    f->StBarLV->ClickPanel(6);
    EXPECT_EQ(Captions(f), QStringList({"200", "203", "201"}));
}

TEST_F(CompWindow, KitHidesPositionAndFormatWhichComeBackAfterIt)
{
    // Puts item 60 into assembly 13 before the window opens, so that the first fill already lists
    // it.
    line("SpecDSI", 13, 60, "00");
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВГ.10', '-')"));
    frmComposit* f = Open(13, "АБВГ.10", "Другой блок");
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "60", 1));
    f->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(f->CurrentSpcID(), 60);
    EXPECT_TRUE(f->Ctx.Spc.IsKit);
    EXPECT_EQ(f->LV.columnWidth(4), 0);
    EXPECT_EQ(f->LV.columnWidth(5), 0);
    EXPECT_EQ(f->LV.ItemText(6, 0), Q(".."));

    // The bill of material and back store the user's widths, not the kit's zeros.
    f->StBarLV->ClickPanel(3);
    f->StBarLV->ClickPanel(2);
    EXPECT_EQ(f->LV.columnWidth(4), 0);
    DoubleClick(f, 0, 6);
    EXPECT_EQ(f->CurrentSpcID(), 13);
    // Had the view change stored the kit's hidden columns, these would read 0 here instead of 50
    // and 40.
    EXPECT_EQ(f->LV.columnWidth(4), 50);
    EXPECT_EQ(f->LV.columnWidth(5), 40);
}

TEST_F(CompWindow, RefillOfADeletedItemShowsTheErrorAndKeepsTheWindow)
{
    frmComposit* f = Open(13, "АБВГ.10", "Другой блок");
    ASSERT_NE(f, nullptr);
    const QString caption = f->windowTitle();
    db->exec(Q("DELETE FROM DSI WHERE ID = 13"));
    // The answer is queued before the key, since the refill asks for it while LV_KeyDown is still
    // running.
    user->answerMsg(ui::vbOK, Q("не найдена"));
    f->LV_KeyDown(vkR, 0);
    EXPECT_EQ(user->last().title, Q("frmComposit:FillLV"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_TRUE(Ses().colComposit.Contains(f));
    EXPECT_EQ(f->windowTitle(), caption);
}

TEST_F(CompWindow, StaleGroupRefusesTheRefill)
{
    frmComposit* f = Open(12, "АБВГ.1-02", "Блок");
    ASSERT_NE(f, nullptr);
    // Another user renamed the shown execution out of its group.
    db->exec(Q("UPDATE DSI SET PartNumb = 'ЯЯЯ.1' WHERE ID = 12"));
    user->answerMsg(ui::vbOK);
    f->LV_KeyDown(vkR, 0);
    EXPECT_EQ(user->last().title, Q("frmComposit:FillLV"));
    EXPECT_EQ(f->LV.count(), 0);
}

TEST_F(CompWindow, InformationPanelShowsTheSelectedItem)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "30", 2));
    f->LV_KeyDown(vkI, 0);
    // The panel takes 150 at the top and the list's parent moves down by as much. Within it the
    // text starts where the thumbnail's 120 end.
    EXPECT_EQ(f->PanelHeight(), 150);
    EXPECT_EQ(f->ThumbName(), Q("30_2"));
    EXPECT_TRUE(f->InfoText().contains(Q("АБВГ.5")));
    EXPECT_TRUE(f->picInfo->isVisibleTo(f));
    EXPECT_TRUE(f->cmdThumb->isVisibleTo(f)); // no picture yet, and the list is editable
    EXPECT_EQ(f->ThumbWidth(), 120);
    EXPECT_EQ(f->picInfo->x(), 120);
    EXPECT_EQ(f->LV.hWnd_Parent()->y(), 150);

    // A purchased component: no picture, no button, no text.
    const int k = Row(f, "200", 3);
    Select(f, k);
    // The open panel follows the selection through this handler, called here directly after
    // Select.
    f->LV_ItemChanged(k);
    EXPECT_TRUE(f->InfoText().isEmpty());
    EXPECT_FALSE(f->cmdThumb->isVisibleTo(f));

    f->LV_KeyDown(vkI, 0);
    EXPECT_EQ(f->PanelHeight(), 0);
    EXPECT_FALSE(f->picInfo->isVisibleTo(f));
}

TEST_F(CompWindow, PictureButtonMakesTheThumbnailAndShowsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    mAPI_GDIP::Startup();
    // The root ends with a slash because the thumbnail's relative path is appended to it as it
    // stands.
    Ctl().ThumbRoot = dir.path() + QLatin1Char('/');
    const QString picture = dir.filePath(Q("photo.jpg"));
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));

    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    Select(f, r);
    f->LV_KeyDown(vkI, 0);
    ASSERT_TRUE(f->cmdThumb->isVisibleTo(f));
    user->answerOpenFile(QString()); // no picture chosen: nothing changes
    f->cmdThumb->click();
    EXPECT_TRUE(f->cmdThumb->isVisibleTo(f));
    EXPECT_EQ(f->ThumbWidth(), 120);

    user->answerOpenFile(picture);
    f->cmdThumb->click();
    EXPECT_FALSE(f->cmdThumb->isVisibleTo(f));
    // The picture's 300 plus 20 replace the 120 reserved while there was only the button, and the
    // text moves along to 320.
    EXPECT_EQ(f->ThumbWidth(), 300 + 20);
    EXPECT_EQ(f->picInfo->x(), 320);
    EXPECT_TRUE(QFileInfo::exists(Ctl().ThumbRoot + Q("Thumbnail/30_2.png")));

    // Another row and back: the stored picture is drawn again.
    const int k = Row(f, "200", 3);
    Select(f, k);
    f->LV_ItemChanged(k);
    EXPECT_EQ(f->ThumbWidth(), 0);
    Select(f, r);
    f->LV_ItemChanged(r);
    EXPECT_EQ(f->ThumbWidth(), 320);
    EXPECT_FALSE(f->cmdThumb->isVisibleTo(f));
    mAPI_GDIP::Shutdown();
}

TEST_F(CompWindow, KeysOfTheListWindowReachTheWindow)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "20", 1));
    // Sent to the list's own widget, to cover the way from a Qt key to the handler: Qt::Key_F4 is
    // a different number from 0x73. sendEvent returns after delivery, so an event on the stack is
    // enough.
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(f->LV.hWnd(), &f4);
    EXPECT_EQ(f->CurrentSpcID(), 20);
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, Q("\x01"));
    QApplication::sendEvent(f->LV.hWnd(), &all);
    // The ".." row counts among the selected ones too.
    EXPECT_EQ(f->LV.SelectedCount(), f->LV.count());
}

TEST_F(CompWindow, TwoWindowsShowingOneItemAnswerInTheirOrder)
{
    frmComposit* a = Open(10, "АБВГ.1", "Блок");
    frmComposit* b = Open(21, "АБВГ.3", "Подузел");
    ASSERT_TRUE(a && b && a != b);
    Select(a, Row(a, "20", 1));
    a->LV_KeyDown(vkF4, 0);
    Select(b, Row(b, "20", 1));
    b->LV_KeyDown(vkF4, 0);
    EXPECT_EQ(a->CurrentSpcID(), 20);
    EXPECT_EQ(b->CurrentSpcID(), 20);
    // Both windows show item 20 by now; the one opened first is returned and no third appears.
    EXPECT_EQ(Open(20, "АБВГ.2", "Узел"), a);
    EXPECT_EQ(Ses().colComposit.Count(), 2);
}

TEST_F(CompWindow, ReadOnlyUserNeverSeesThePictureButton)
{
    Ses().UserRights = 0;
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "30", 2));
    f->LV_KeyDown(vkI, 0);
    EXPECT_FALSE(f->cmdThumb->isVisibleTo(f));
    // Without the button no space is reserved either: 0 where an editable list has 120.
    EXPECT_EQ(f->ThumbWidth(), 0);
}

TEST_F(CompWindow, ClosingUnloadsTheWindowAndItsList)
{
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    // A QPointer turns null when its widget is destroyed, so it can be asked after the window is
    // gone.
    QPointer<QTreeView> list = f->LV.hWnd();
    Ctl().LVActive = &f->LV;
    f->close();
    // Deferred deletions wait for an event loop, which the test does not run; this carries them
    // out now. From here on f must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Ses().colComposit.Count(), 0);
    EXPECT_EQ(Ctl().colForms.Count(), 0);
    EXPECT_EQ(Ctl().colLV.Count(), 0);
    EXPECT_TRUE(list.isNull());
    EXPECT_TRUE(Ctl().LVActive.isNull());
    // A new request opens a new window.
    EXPECT_NE(Open(10, "АБВГ.1", "Блок"), nullptr);
    EXPECT_EQ(Ses().colComposit.Count(), 1);
}

} // namespace
