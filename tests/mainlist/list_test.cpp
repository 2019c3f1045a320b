// The main list: fills of each list kind with their sections, layouts and editable cells, the
// status-bar panels, cell hints, the in-place editors (open, keys, commit, cancel), the format
// written with its stale-data check, change notices and the header's locked dividers.

#include "common/ListFixture.h"

#include "specedit/mSpcEdit.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>

namespace {

// Column 0 holds the row's ID and column 1 its section, so the two expected lists below are read
// pairwise: 40 is in section 0, 20 and 50 in 1, 30 in 2, 200 in 3, 203 and 201 in 4, 204 in 5.
// Adding a line to the specification in the test data means changing both lists at the same place.
TEST_F(ListFixture, AssemblySpecificationShowsItsSixSectionsInOrder)
{
    frmMain* w = OpenSpec();
    EXPECT_EQ(w->LV->CurrDataType(), 1);
    EXPECT_EQ(w->GetLVViewKind(), 1);
    EXPECT_EQ(Column(0), QStringList({"40", "20", "50", "30", "200", "203", "201", "204"}));
    EXPECT_EQ(Column(1), QStringList({"0", "1", "1", "2", "3", "4", "4", "5"}));
    // The three designators R1, R2 and R3 of one component are folded into a single row. Row 203
    // stands before it although its ID is higher, because this section follows the designators, C
    // before R, and not the IDs.
    EXPECT_EQ(w->LV->ItemText(9, Row("201")), Q("R1…R3"));
    EXPECT_EQ(w->LV->ColumnText(9), Q("RefDes/Ед.изм."));
    EXPECT_EQ(w->LV->columnWidth(9), 60);
    EXPECT_FALSE(w->LVColumnLocked(1, 9));
    EXPECT_EQ(w->LV->columnWidth(4), 50); // layout of the specification view
    EXPECT_EQ(w->LV->CurrSpcID(), 10);
    EXPECT_EQ(w->LV->CurrSpcPN(), Q("АБВГ.1"));
    EXPECT_TRUE(w->StBarLV->isVisible());
    // The assembly's signature icon on its part number; the part's with the part offset.
    EXPECT_EQ(w->LV->SubItemIconIndex(Row("20"), 6), 2);
    EXPECT_EQ(w->LV->SubItemIconIndex(Row("30"), 6), 6);
}

// One rights mask together with whether the list must then allow editing.
struct RightsCase {
    int rights;
    bool editable;
};
class EditRight : public ListFixture, public ::testing::WithParamInterface<RightsCase> {};

// The rights have to reach the list when the specification is opened. They show twice: in
// PossibleEdit and in the colour of the editable cells. Comparing the colour test with the
// expected flag also proves that the colour is absent when the right is missing.
TEST_P(EditRight, EditableCellsFollowBitSixOfTheRights)
{
    frmMain* w = OpenSpec("АБВГ.1", GetParam().rights);
    EXPECT_EQ(w->LV->PossibleEdit(), GetParam().editable);
    const int part = Row("30");
    EXPECT_EQ(w->LV->SubItemForeColor(part, 8) == kEditableColor, GetParam().editable);
    EXPECT_EQ(w->LV->SubItemForeColor(Row("204"), 9) == kEditableColor, GetParam().editable);
    // A drawing can be opened whatever the rights.
    EXPECT_EQ(w->LV->SubItemForeColor(part, 11), kEditableColor);
}

// Bit six is 0x40, counted from zero. -1 has every bit set and 0x5749 ends in 0x49 = 0x40 + 0x09,
// so both allow editing. 0x24 is 0x20 + 0x04 and 0x4500 has an empty low byte, so both refuse
// although other bits are set.
INSTANTIATE_TEST_SUITE_P(Rights, EditRight,
                         ::testing::Values(RightsCase{-1, true}, RightsCase{0x5749, true}, RightsCase{0x24, false},
                                           RightsCase{0x4500, false}));

// The section panels are toggles that add up, while panels 1 and 2 choose the view. Panel 5 takes
// out sections 3 and 4, panel 4 takes out 0, 1 and 2, so with both off just the material in
// section 5 is left. Pressing both again has to bring back the eight rows.
TEST_F(ListFixture, SectionPanelsHideTheirSectionsAndBomSwitchesTheKind)
{
    frmMain* w = OpenSpec();
    w->StBarLV->ClickPanel(5); // purchased components off
    EXPECT_EQ(Column(1), QStringList({"0", "1", "1", "2", "5"}));
    // With the purchased components gone no row shows a designator, so the head of column 9 drops
    // that half of its caption.
    EXPECT_EQ(w->LV->ColumnText(9), Q("Ед.изм."));
    w->StBarLV->ClickPanel(4); // own items off
    EXPECT_EQ(Column(1), QStringList({"5"}));
    w->StBarLV->ClickPanel(4);
    w->StBarLV->ClickPanel(5);
    EXPECT_EQ(w->LV->count(), 8);

    w->StBarLV->ClickPanel(2);
    EXPECT_EQ(w->LV->CurrDataType(), 40);
    EXPECT_EQ(w->GetLVViewKind(), 2);
    // bomFor receives the ID of the assembly whose bill of material was asked for, here 10, the
    // same one that the specification showed.
    EXPECT_EQ(bomFor, 10);
    EXPECT_EQ(w->LV->columnWidth(3), 190);
    EXPECT_TRUE(w->LVColumnLocked(2, 11));
    // Pressing the pressed panel again does nothing.
    bomFor = -1;
    // The -1 set just before is no assembly's ID, so a repeated fill would overwrite it and be
    // noticed.
    w->StBarLV->ClickPanel(2);
    EXPECT_EQ(bomFor, -1);
    w->StBarLV->ClickPanel(1);
    EXPECT_EQ(w->LV->CurrDataType(), 1);
    EXPECT_EQ(w->LV->count(), 8);
}

// The view buttons in a row, with the real bill of material: each view shows its own list under
// its own heads, and the specification comes back whole.
TEST_F(ListFixture, ViewButtonsInARowShowEachViewsOwnList)
{
    // Puts the saved fill function back, so that panel 2 produces real rows in this test. It has
    // to happen before the first switch to the bill of material.
    Svc().FillLVBom = saved.FillLVBom;
    frmMain* w = OpenSpec();
    // The IDs in their first order are the reference for both later returns to the specification:
    // a row lost, doubled or moved on the way would make the comparison fail.
    const QStringList spec = Column(0);
    ASSERT_EQ(spec.size(), 8);
    ASSERT_EQ(w->LV->ColumnText(6), Q("Обозначение"));

    w->StBarLV->ClickPanel(2);
    EXPECT_EQ(w->LV->CurrDataType(), 40);
    ASSERT_GT(w->LV->count(), 0);
    EXPECT_EQ(w->LV->ColumnText(6), Q("Обозначение Производитель"));
    // A switched-on section and a switched-off one are told apart at a glance.
    const QRect r4 = w->StBarLV->PanelRect(4);
    // The sampled point lies near the panel's top right corner. It must hit plain fill, since the
    // pixel is compared for an exact colour and a border or a letter there would give another one.
    const QPoint inside(r4.right() - 3, r4.top() + 2);
    EXPECT_EQ(w->StBarLV->grab().toImage().pixel(inside), StatusBar::PressedFill(w->StBarLV->palette()).rgb());
    w->StBarLV->ClickPanel(4); // own items off: no part is listed
    EXPECT_EQ(w->StBarLV->grab().toImage().pixel(inside), w->StBarLV->palette().color(QPalette::Button).rgb());
    // Without own items the column lists manufacturers alone, so the head loses its first word.
    // The caption thus depends on the switched-off sections as well as on the view.
    EXPECT_EQ(w->LV->ColumnText(6), Q("Производитель"));
    EXPECT_FALSE(Column(1).contains(Q("2")));

    w->StBarLV->ClickPanel(1);
    EXPECT_EQ(w->LV->CurrDataType(), 1);
    EXPECT_EQ(w->LV->ColumnText(6), Q("Обозначение"));
    // The section switch belongs to both views: own items were turned off in the bill of material
    // and are still off in the specification, which leaves sections 3, 4, 4 and 5 until panel 4 is
    // pressed again.
    EXPECT_EQ(Column(1), QStringList({"3", "4", "4", "5"}));
    w->StBarLV->ClickPanel(4);
    EXPECT_EQ(Column(0), spec);

    // Back to the bill of material, then a class, then the assembly again.
    w->StBarLV->ClickPanel(2);
    // The class node is kept because it is also the parent under which the assembly is looked up
    // afterwards.
    const int cls = Node(Q("Сборка"));
    w->TV->ItemSelect(cls);
    EXPECT_EQ(w->LV->CurrDataType(), 50);
    EXPECT_EQ(w->LV->ColumnText(6), Q("Обозначение"));
    EXPECT_FALSE(w->StBarLV->isVisible());
    w->TV->ItemSelect(Node(Q("АБВГ.1"), cls));
    // The chosen view survives the detour through the class: the bill of material was showing
    // before, so the assembly comes back as data type 40 and not as the specification's 1.
    EXPECT_EQ(w->LV->CurrDataType(), 40);
    EXPECT_EQ(w->LV->CurrSpcID(), 10);
    EXPECT_GT(w->LV->count(), 0);
    w->StBarLV->ClickPanel(1);
    EXPECT_EQ(Column(0), spec);
    EXPECT_EQ(w->LV->ColumnText(6), Q("Обозначение"));
}

TEST_F(ListFixture, ClassListShowsTheAssembliesOfTheClassWithItsLayout)
{
    frmMain* w = Open();
    w->TV->ItemSelect(Node(Q("Сборка")));
    EXPECT_EQ(w->GetLVViewKind(), 0);
    EXPECT_EQ(w->LV->CurrDataType(), 50);
    // The part numbers are in text order, not in number order: АБВГ.10 comes before АБВГ.2 because
    // the characters are compared one by one and 1 is less than 2.
    EXPECT_EQ(Column(6), QStringList({"АБВГ.1", "АБВГ.1-01", "АБВГ.1-02", "АБВГ.10", "АБВГ.2", "АБВГ.3"}));
    // Six rows, each with section 1, as a class lists nothing but assemblies here.
    EXPECT_EQ(Column(1), QStringList(6, Q("1")));
    EXPECT_EQ(w->LV->columnWidth(6), 120);
    EXPECT_EQ(w->LV->columnWidth(4), 0);
    // A column of width 0 is also locked, otherwise the user could drag the hidden position column
    // open from its divider.
    EXPECT_TRUE(w->LVColumnLocked(0, 4));
    EXPECT_FALSE(w->StBarLV->isVisible());
    // The drawing cell is green; the row's signature icon stands on its part number.
    EXPECT_EQ(w->LV->SubItemForeColor(Row("10"), 11), kEditableColor);
    EXPECT_EQ(w->LV->SubItemIconIndex(Row("10"), 6), 4);
}

// A kit is shown in the ordinary specification view, kind 1, where position otherwise has width
// 50. Width and lock therefore depend on the type of the opened item and not on the view kind
// alone.
TEST_F(ListFixture, KitHidesAndLocksPositionAndFormat)
{
    frmMain* w = OpenSpec("KIT.1", -1, "_Kit");
    EXPECT_EQ(Column(1), QStringList({"4", "5"}));
    EXPECT_EQ(w->LV->columnWidth(4), 0);
    EXPECT_EQ(w->LV->columnWidth(5), 0);
    EXPECT_TRUE(w->LVColumnLocked(1, 4));
    EXPECT_TRUE(w->LVColumnLocked(1, 5));
}

// A cell, given by row ID and column, and the hint expected for it; an empty hint means that the
// cell offers no command.
struct HintCase {
    const char* row;
    int col;
    const char* hint;
};
class Hints : public ListFixture, public ::testing::WithParamInterface<HintCase> {};

// Calls the handler directly instead of moving a mouse. Its third argument, whether the cell is
// editable, is taken from the cell's colour, so the hint is tested against what the filled list
// really shows.
TEST_P(Hints, TheCellUnderTheMouseNamesItsCommand)
{
    frmMain* w = OpenSpec();
    const HintCase c = GetParam();
    const int r = Row(c.row);
    w->LV_NewCell(r, c.col, w->LV->SubItemForeColor(r, c.col) == kEditableColor, -1);
    EXPECT_EQ(w->StBarLV->PanelText(7), Q(c.hint));
}

// The same column can offer different commands. In column 8 a part's amount can be changed, row
// 201 can be unfolded because it stands for R1…R3, and row 203 has a single designator and so
// offers nothing there.
INSTANTIATE_TEST_SUITE_P(
    Cells, Hints,
    ::testing::Values(HintCase{"30", 4, "DblClick - изменить позицию"}, HintCase{"30", 6, "DblClick - заменить компонент"},
                      HintCase{"30", 8, "DblClick - изменить количество"},
                      HintCase{"201", 8, "DblClick - развернуть позиционные обозначения"},
                      HintCase{"203", 8, ""}, HintCase{"203", 9, "DblClick - изменить позиционное обозначение"},
                      HintCase{"30", 10, "DblClick - изменить примечание"}, HintCase{"30", 2, ""},
                      HintCase{"30", 12, ""}));

// Both calls claim that the cell is editable, so the missing hint for the position can come from
// nothing but the row being a document, section 0. The note of the same row still gets its hint,
// which shows that the row as a whole is not shut out.
TEST_F(ListFixture, ADocumentsPositionOffersNoHint)
{
    frmMain* w = OpenSpec();
    const int doc = Row("40");
    ASSERT_EQ(w->LV->ItemText(1, doc), Q("0"));
    w->LV_NewCell(doc, 4, true, -1);
    EXPECT_EQ(w->StBarLV->PanelText(7), QString());
    w->LV_NewCell(doc, 10, true, -1);
    EXPECT_EQ(w->StBarLV->PanelText(7), Q("DblClick - изменить примечание"));
}

// Follows an amount from the key filter to the commit, first with a text that is refused and then
// with one that is accepted. Type and Key send to the given widget, so focus plays no part here.
TEST_F(ListFixture, AmountEditorFiltersKeysAndCommitsOnEnter)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    DoubleClick(part, 8);
    ASSERT_TRUE(w->Editing());
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    EXPECT_TRUE(w->tbEdit->isVisible());
    EXPECT_EQ(w->tbEdit->text(), Q("3"));
    w->tbEdit->clear();
    Type(w->tbEdit, Q("0")); // a lone 0 is cleared on a line that is no material
    EXPECT_EQ(w->tbEdit->text(), QString());
    Type(w->tbEdit, Q("1"));
    Key(w->tbEdit, Qt::Key_Comma, Q(","));
    // The letter is dropped by the filter while the comma is let through: the keys 1 , a 2 leave
    // "1,2".
    Key(w->tbEdit, Qt::Key_A, Q("a"));
    Type(w->tbEdit, Q("2"));
    // The separator stays where it was typed, for the commit to refuse: "1,2" is never 12.
    EXPECT_EQ(w->tbEdit->text(), Q("1,2"));
    // The answer has to be queued before Return, because the message comes up while that key is
    // still being handled.
    user->answerMsg(ui::vbOK, Q("целое"));
    Key(w->tbEdit, Qt::Key_Return, Q("\r"));
    // A refusal closes the editor as well, so the second try has to open it again with a double
    // click.
    EXPECT_FALSE(w->Editing());
    EXPECT_TRUE(commits.empty());
    ASSERT_EQ(user->messages().size(), 1u);
    DoubleClick(part, 8);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    w->tbEdit->clear();
    Type(w->tbEdit, Q("12"));
    EXPECT_EQ(w->tbEdit->text(), Q("12"));
    Key(w->tbEdit, Qt::Key_Return, Q("\r"));
    EXPECT_FALSE(w->Editing());
    EXPECT_FALSE(w->tbEdit->isVisible());
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].row, part);
    EXPECT_EQ(commits[0].col, 8);
    EXPECT_EQ(commits[0].text, Q("12"));
    // The type handed to the commit is the row's section, 2 for this part.
    EXPECT_EQ(commits[0].type, 2);
}

// A period typed while the separator is a comma is turned into the comma. The leading 0 stays,
// unlike on a part's line, because a material may have an amount below one.
TEST_F(ListFixture, MaterialAmountTakesTheDecimalSeparator)
{
    frmMain* w = OpenSpec();
    Ses().DecSep = ',';
    DoubleClick(Row("204"), 8);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    w->tbEdit->clear();
    Type(w->tbEdit, Q("0"));
    Key(w->tbEdit, Qt::Key_Period, Q("."));
    Type(w->tbEdit, Q("5"));
    EXPECT_EQ(w->tbEdit->text(), Q("0,5"));
    Key(w->tbEdit, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_FALSE(w->Editing());
    EXPECT_TRUE(commits.empty());
}

// Ctrl+A selects the old text of a text editor, so that what is typed next replaces it.
TEST_F(ListFixture, CtrlASelectsTheTextOfTheTextEditors)
{
    frmMain* w = OpenSpec();
    Ses().DecSep = ',';
    DoubleClick(Row("204"), 8); // a material's amount
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    const QString old = w->tbEdit->text();
    ASSERT_FALSE(old.isEmpty());
    // Moving the cursor drops any selection made on opening, so the selection checked next is the
    // work of Ctrl+A.
    w->tbEdit->setCursorPosition(old.size());
    // Ctrl+A arrives with character 1 as its text. The amount's key filter must let it through to
    // the editor, though it is neither digit nor separator.
    Key(w->tbEdit, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
    EXPECT_EQ(w->tbEdit->selectedText(), old);
    Type(w->tbEdit, Q("2"));
    EXPECT_EQ(w->tbEdit->text(), Q("2"));
    Key(w->tbEdit, Qt::Key_Escape, QString(QChar(27)));

    DoubleClick(Row("30"), 10); // a note
    ASSERT_EQ(w->ActiveEditor(), w->tbEditML);
    // The text is changed on purpose: were Escape to commit, the check of commits at the end would
    // catch it.
    w->tbEditML->setPlainText(Q("примечание"));
    Key(w->tbEditML, Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
    EXPECT_EQ(w->tbEditML->textCursor().selectedText(), Q("примечание"));
    Key(w->tbEditML, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_TRUE(commits.empty());
}

// The filter looks at where a character lands. In an empty field "a" is dropped, while in "12a345"
// it comes third and is kept; the final 5 would be the sixth character and is cut, which gives
// "12a34".
TEST_F(ListFixture, PositionTakesALetterOnlyAfterTheFirstCharacterAndFiveAtMost)
{
    frmMain* w = OpenSpec();
    DoubleClick(Row("30"), 4);
    ASSERT_EQ(w->ActiveEditor(), w->cbEdit0);
    // The drop-down offers the positions used in the group.
    EXPECT_GE(w->cbEdit0->findText(Q("1")), 0);
    EXPECT_GE(w->cbEdit0->findText(Q("9")), 0); // from the execution АБВГ.1-02
    QLineEdit* le = w->cbEdit0->lineEdit();
    le->clear();
    Type(le, Q("a"));
    EXPECT_EQ(le->text(), QString());
    Type(le, Q("12a345"));
    EXPECT_EQ(le->text(), Q("12a34"));
    Key(le, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].text, Q("12a34"));
}

// A note may be committed empty, which sets it apart from an amount, where an emptied text is not
// written.
TEST_F(ListFixture, NoteEditorIsFourRowsHighAndMayBeEmptied)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    DoubleClick(part, 10);
    ASSERT_EQ(w->ActiveEditor(), w->tbEditML);
    const QRect cell = w->LV->SubItemRect(part, 10);
    EXPECT_EQ(w->tbEditML->height(), cell.height() * 4);
    // The limit of 50 also holds for text that is set at once and not typed: 60 characters go in
    // and 50 remain.
    w->tbEditML->setPlainText(QString(60, QLatin1Char('x')));
    EXPECT_EQ(w->tbEditML->toPlainText().size(), 50);
    w->tbEditML->clear();
    Key(w->tbEditML, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].text, QString());
}

// Two ways to end an edit without a write: Return on the untouched text, and leaving the cell
// after emptying it. The second goes through EndLVCedit, as a press elsewhere in the list does.
TEST_F(ListFixture, SameOrEmptiedTextWritesNothing)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    DoubleClick(part, 8);
    Key(w->tbEdit, Qt::Key_Return, Q("\r")); // unchanged
    DoubleClick(part, 8);
    w->tbEdit->clear();
    w->EndLVCedit(false); // a press in the list commits: emptied amount
    EXPECT_TRUE(commits.empty());
}

TEST_F(ListFixture, DesignatorEditorDropsCharactersAboveAsciiAndStopsAtSix)
{
    frmMain* w = OpenSpec();
    DoubleClick(Row("203"), 9);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    w->tbEdit->clear();
    // The key code is that of the Latin A but the text is a Cyrillic letter, so the filter has to
    // judge the text. Of the nine characters typed next the first six remain.
    Key(w->tbEdit, Qt::Key_A, Q("Р")); // Cyrillic
    Type(w->tbEdit, Q("C12345678"));
    EXPECT_EQ(w->tbEdit->text(), Q("C12345"));
}

TEST_F(ListFixture, NothingOpensWithoutTheRight)
{
    // 0x24 lacks the 0x40 bit that allows editing.
    frmMain* w = OpenSpec("АБВГ.1", 0x24);
    DoubleClick(Row("30"), 8);
    EXPECT_FALSE(w->Editing());
}

TEST_F(ListFixture, NothingOpensOnTheFileColumn)
{
    frmMain* w = OpenSpec();
    // The file cell has the editable colour because its drawing can be opened, so the colour alone
    // must not be taken as leave to open an in-place editor.
    DoubleClick(Row("30"), 11);
    EXPECT_FALSE(w->Editing());
}

// The refusal comes on the double click, before an editor is shown, and not at the commit. The
// user name has to be changed before the specification is opened, and the answer queued before the
// click.
TEST_F(ListFixture, DevelopedSpecificationOfAnotherDeveloperRefusesTheEditor)
{
    Ses().UserName = Q("sidorov");
    frmMain* w = OpenSpec("АБВГ.2");
    const int r = Row("21");
    ASSERT_GE(r, 0);
    user->answerMsg(ui::vbOK, Q("кто поставил подпись разработавшего"));
    DoubleClick(r, 8);
    EXPECT_FALSE(w->Editing());
}

// The format goes its own way: it is written straight to the part's record and the cell is
// updated, without passing through the commit that the other cells use. That is why commits stays
// empty although the database has changed.
TEST_F(ListFixture, FormatIsWrittenWhenTheStoredValueStillMatches)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    EXPECT_EQ(w->LV->ItemText(5, part), Q("A4"));
    DoubleClick(part, 5);
    ASSERT_EQ(w->ActiveEditor(), w->cbEdit0);
    w->cbEdit0->setEditText(Q("A3"));
    Key(w->cbEdit0->lineEdit(), Qt::Key_Return, Q("\r"));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 30")).toString(), Q("A3"));
    EXPECT_EQ(w->LV->ItemText(5, part), Q("A3"));
    EXPECT_TRUE(commits.empty());
}

TEST_F(ListFixture, FormatChangedMeanwhileIsNotOverwritten)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    DoubleClick(part, 5);
    // The change must fall between opening the editor and Return. The editor was opened on A4, the
    // record now holds A2, and this mismatch is what stops A3 from being written.
    db->exec(Q("UPDATE DSI SET Form = 'A2' WHERE ID = 30"));
    w->cbEdit0->setEditText(Q("A3"));
    user->answerMsg(ui::vbOK, mSpcEdit::ListStaleText());
    Key(w->cbEdit0->lineEdit(), Qt::Key_Return, Q("\r"));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 30")).toString(), Q("A2"));
    // After the refusal the cell shows the value now stored, so the user's next try starts from
    // current data.
    EXPECT_EQ(w->LV->ItemText(5, part), Q("A2"));
}

TEST_F(ListFixture, ScrollingAndStatusBarClicksCancelAnOpenEditor)
{
    frmMain* w = OpenSpec();
    DoubleClick(Row("30"), 8);
    // 7 differs from the stored 3, so an editor that committed instead of cancelling would leave
    // an entry in commits.
    w->tbEdit->setText(Q("7"));
    int flag = 0;
    emit w->LV->VScroll(0, flag);
    EXPECT_FALSE(w->Editing());
    DoubleClick(Row("30"), 8);
    w->tbEdit->setText(Q("7"));
    w->StBarLV->ClickPanel(3);
    EXPECT_FALSE(w->Editing());
    EXPECT_TRUE(commits.empty());
}

TEST_F(ListFixture, ChangeNoticesUpdateOnlyTheSpecificationView)
{
    frmMain* w = OpenSpec();
    // A notice finds its line by the kind and the part ID in Before and takes the new values from
    // After. Field says which change is meant: a column, a replaced part or a deletion.
    SpcEditRequest n;
    n.Field = Q("Amount");
    n.Before.Kind = 2;
    n.Before.PartID = 30;
    n.After.Amount = 5;
    w->RefreshSpcLine(n);
    EXPECT_EQ(w->LV->ItemText(8, Row("30")), Q("5"));

    // A purchased component replaced by another keeps the replacement-table row in its caption.
    SpcEditRequest p;
    p.Field = Q("PartID");
    p.Before.Kind = 3;
    p.Before.PartID = 200;
    p.After.Kind = 3;
    p.After.PartID = 777;
    p.After.PN = Q("Винт М3х8");
    p.After.PozN = Q("9");
    w->RefreshSpcLine(p);
    // The row is now found under the new ID: the replacement rewrites column 0 too, so later
    // notices must name 777 and no longer 200.
    const int r = Row("777");
    ASSERT_GE(r, 0);
    EXPECT_EQ(w->LV->ItemText(7, r), Q("Винт М3х8"));
    EXPECT_EQ(w->LV->ItemText(6, r), Q("Винты"));
    EXPECT_EQ(w->LV->ItemText(4, r), Q("9"));

    SpcEditRequest d;
    d.Field = Q("Del");
    d.Before.Kind = 0;
    d.Before.PartID = 40;
    w->RefreshSpcLine(d);
    EXPECT_EQ(Row("40"), -1);
    // Another kind with the same ID is not touched.
    d.Before.Kind = 1;
    // Row 30 is in section 2, so a deletion for kind 1 with the same ID must miss it.
    d.Before.PartID = 30;
    w->RefreshSpcLine(d);
    EXPECT_GE(Row("30"), 0);

    w->StBarLV->ClickPanel(2); // bill of material: notices change nothing
    w->StBarLV->ClickPanel(1);
    // The count is taken after a return from the other view, as the one at the end is, so both
    // describe a newly filled list and can be compared.
    const int before = w->LV->count();
    w->StBarLV->ClickPanel(2);
    // With kind 2 the notice names the real line of part 30, which the specification view would
    // delete. It is sent while the bill of material is showing, so it must have no effect.
    d.Before.Kind = 2;
    w->RefreshSpcLine(d);
    w->StBarLV->ClickPanel(1);
    EXPECT_EQ(w->LV->count(), before);
}

// The first click puts the highest position, 7, on top and the second turns the order round. The
// sort mark of the column clicked as 4 is read with ColumnImage(5), whose index is one higher.
TEST_F(ListFixture, PositionColumnSortsDescendingFirstAndOtherColumnsNotAtAll)
{
    frmMain* w = OpenSpec();
    const QStringList before = Column(0);
    w->LV_ColumnClick(7); // not sortable in the specification view
    EXPECT_EQ(Column(0), before);
    w->LV_ColumnClick(4);
    EXPECT_EQ(w->LV->ColumnImage(5), 24);
    EXPECT_EQ(Column(4).first(), Q("7"));
    w->LV_ColumnClick(4);
    EXPECT_EQ(w->LV->ColumnImage(5), 25);
    EXPECT_EQ(Column(4).last(), Q("7"));
}

TEST_F(ListFixture, DividersOfLockedColumnsCannotBeDraggedNorDoubleClicked)
{
    frmMain* w = Open();
    w->TV->ItemSelect(Node(Q("Сборка")));
    QHeaderView* h = w->LV->HeaderhWnd();
    // Kind 0: columns 0 to 5 have width 0 and 0, 2-5 are locked; the divider at the left edge of
    // column 6 belongs to column 5.
    const int x6 = h->sectionViewportPosition(6);
    // The events are built by hand and given to the filter directly. True means that it keeps the
    // event from the header, false that the header handles it and may start a resize.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x6 + 1, 5), QPointF(x6 + 1, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_TRUE(w->LVWndProc(h->viewport(), &press));
    // The right edge of column 6 belongs to column 6, which may be resized.
    const int end6 = x6 + h->sectionSize(6);
    QMouseEvent press2(QEvent::MouseButtonPress, QPointF(end6 - 1, 5), QPointF(end6 - 1, 5), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(w->LVWndProc(h->viewport(), &press2));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(end6 - 1, 5), QPointF(end6 - 1, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // A double click is kept back even on the divider of column 6, which may be dragged, so a
    // column's width cannot be changed that way.
    EXPECT_TRUE(w->LVWndProc(h->viewport(), &dbl));
    // Inside a head the press is the head's own.
    QMouseEvent mid(QEvent::MouseButtonPress, QPointF(x6 + 40, 5), QPointF(x6 + 40, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    // Column 6 is 120 wide in this layout, so a point 40 from its left edge is far from both
    // dividers.
    EXPECT_FALSE(w->LVWndProc(h->viewport(), &mid));
}

} // namespace
