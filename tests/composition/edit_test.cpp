// The composition window's list: hints, in-place editors with their filters and commits, keys,
// right button, drag start and paste.
#include "CompFixture.h"

#include "startup/mDocFiles.h"
#include "controls/CellEditor.h"
#include "specedit/frmMultyInsert.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QToolTip>

namespace {

// Windows virtual-key codes, as LV_KeyDown takes them, not Qt's. Its second argument is a mask: 1
// for Shift, 2 for Ctrl, 3 for both.
enum : int {
    vkDelete = 0x2E, vkA = 0x41, vkC = 0x43, vkF = 0x46, vkK = 0x4B, vkM = 0x4D, vkT = 0x54,
    vkF3 = 0x72, vkF6 = 0x75, vkF7 = 0x76, vkF8 = 0x77, vkF9 = 0x78,
};

class CompEdit : public CompFixture {
protected:
    // The line most tests edit is caption 30 of type 2, which starts with amount 3 and position 2.
    frmComposit* Assembly() { return Open(10, "АБВГ.1", "Блок [основной]"); }
};

struct HintCase {
    const char* caption;
    int type;
    int col;
    const char* hint;
};
class CompHints : public CompFixture, public ::testing::WithParamInterface<HintCase> {};

TEST_P(CompHints, PanelEightNamesTheDoubleClick)
{
    const HintCase c = GetParam();
    frmComposit* f = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(f, nullptr);
    const int r = Row(f, c.caption, c.type);
    ASSERT_GE(r, 0);
    // Only the entering of the cell is simulated, with no double-click, so the hint has to come
    // from LV_NewCell alone.
    f->LV_NewCell(r, c.col, f->LV.SubItemForeColor(r, c.col) == kEditableColor, -1);
    EXPECT_EQ(f->StBarLV->PanelText(8), Q(c.hint));
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CompHints,
    ::testing::Values(HintCase{"30", 2, 4, "DblClick - изменить позицию"}, HintCase{"30", 2, 6, "DblClick - заменить компонент"},
                      HintCase{"30", 2, 8, "DblClick - изменить количество"},
                      HintCase{"201", 4, 8, "DblClick - развернуть позиционные обозначения"},
                      HintCase{"203", 4, 8, ""}, HintCase{"203", 4, 9, "DblClick - изменить позиционное обозначение"},
                      HintCase{"30", 2, 10, "DblClick - изменить примечание"}, HintCase{"30", 2, 2, ""}));

TEST_F(CompEdit, AmountIsCommittedThroughTheCommitRoutine)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 8);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    EXPECT_TRUE(f->tbEdit->isVisibleTo(f));
    f->tbEdit->clear();
    Type(f->tbEdit, Q("0x5"));      // a leading 0 goes, letters are dropped
    EXPECT_EQ(f->tbEdit->text(), Q("5"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    EXPECT_FALSE(f->Editing());
    EXPECT_FALSE(f->tbEdit->isVisibleTo(f));
    // Record and cell are both checked, since either could change without the other.
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 5);
    EXPECT_EQ(f->LV.ItemText(8, r), Q("5"));
}

TEST_F(CompEdit, LineRemovedByAnotherUserIsRefused)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 8);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    // The record goes behind the window's back while the editor is open, so the window still
    // believes in the old amount.
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 10 AND PartID = 30"));
    f->tbEdit->setText(Q("5"));
    // The answer is queued before Return, because the message box comes up inside the key's
    // handling and the call would otherwise find no reply.
    user->answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    // The refused commit must not bring the deleted line back as a new record; the cell keeps the
    // old 3.
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 0);
    EXPECT_EQ(f->LV.ItemText(8, r), Q("3"));
}

TEST_F(CompEdit, MaterialAmountOfAPartTakesTheDecimalSeparator)
{
    frmComposit* f = Open(30, "АБВГ.5", "Корпус", 2);
    ASSERT_NE(f, nullptr);
    DoubleClick(f, 0, 8);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    f->tbEdit->clear();
    // The typed point becomes the session's decimal separator, and the leading 0 stays here,
    // unlike in a whole amount, where "0x5" ends as 5.
    Type(f->tbEdit, Q("0.75"));
    EXPECT_EQ(f->tbEdit->text(), Q("0") + QString(QChar(char16_t(Ses().DecSep))) + Q("75"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcC WHERE AssmID = 30 AND PartID = 204")).toDouble(), 0.75);
}

TEST_F(CompEdit, FormatIsWrittenAtOnceUnlessChangedMeanwhile)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 5);
    ASSERT_EQ(f->ActiveEditor(), f->cbEdit0);
    f->cbEdit0->setEditText(Q("A2"));
    Key(f->cbEdit0->lineEdit(), Qt::Key_Return, Q("\r"));
    // The format belongs to the item in DSI, not to the assembly's line, and its change adds no
    // record to LogSpc.
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 30")).toString(), Q("A2"));
    EXPECT_EQ(f->LV.ItemText(5, r), Q("A2"));
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM LogSpc")).toInt(), 0);

    DoubleClick(f, r, 5);
    // Changed after the editor opened, so the commit finds A0 where it expects A2. A3 is not
    // written, and the cell is brought up to the stored A0.
    db->exec(Q("UPDATE DSI SET Form = 'A0' WHERE ID = 30"));
    f->cbEdit0->setEditText(Q("A3"));
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    Key(f->cbEdit0->lineEdit(), Qt::Key_Return, Q("\r"));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 30")).toString(), Q("A0"));
    EXPECT_EQ(f->LV.ItemText(5, r), Q("A0"));
}

TEST_F(CompEdit, PositionEditorTakesALetterOnlyAfterTheFirstCharacter)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 4);
    ASSERT_EQ(f->ActiveEditor(), f->cbEdit0);
    EXPECT_GE(f->cbEdit0->findText(Q("5")), 0); // positions used in the group
    QLineEdit* le = f->cbEdit0->lineEdit();
    le->clear();
    // The first A is dropped because the text is still empty, the second is taken after 12, and
    // the last 5 finds five characters already there: 12A34 remains.
    Type(le, Q("A12A345"));
    EXPECT_EQ(le->text(), Q("12A34"));
    le->clear();
    Type(le, Q("1.2"));
    EXPECT_EQ(le->text(), Q("1.2"));
    Key(le, Qt::Key_Escape, Q("\x1b"));
    EXPECT_FALSE(f->Editing());
    EXPECT_EQ(f->LV.ItemText(4, r), Q("2"));
}

TEST_F(CompEdit, DesignatorAndNoteEditorsKeepTheirLimits)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "203", 4);
    DoubleClick(f, r, 9);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    f->tbEdit->clear();
    // Of the two look-alike leading letters the Russian one is dropped, so seven typed characters
    // leave six.
    Type(f->tbEdit, Q("СC12345"));
    EXPECT_EQ(f->tbEdit->text(), Q("C12345"));
    Key(f->tbEdit, Qt::Key_Escape, Q("\x1b"));

    // The amount editor does not inherit the designator's limit.
    const int p = Row(f, "30", 2);
    DoubleClick(f, p, 8);
    // Both cells share tbEdit, and QLineEdit applies its maximum length to setText too, so a
    // shorter limit left over from the designator would cut these seven digits.
    f->tbEdit->setText(Q("1234567"));
    EXPECT_EQ(f->tbEdit->text(), Q("1234567"));
    Key(f->tbEdit, Qt::Key_Escape, Q("\x1b"));

    DoubleClick(f, p, 10);
    ASSERT_EQ(f->ActiveEditor(), f->tbEditML);
    // A note is edited in a box four cell rows high.
    EXPECT_EQ(f->tbEditML->height(), f->LV.SubItemRect(p, 10).height() * 4);
    // QPlainTextEdit has no maximum length of its own, so the cut from 60 to 50 characters is the
    // window's work, even for text set by program.
    f->tbEditML->setPlainText(QString(60, QLatin1Char('x')));
    EXPECT_EQ(f->tbEditML->toPlainText().size(), 50);
    // Emptying a note commits the empty note.
    f->tbEditML->clear();
    Key(f->tbEditML, Qt::Key_Return, Q("\r"));
    EXPECT_TRUE(value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString().isEmpty());
}

// The composition window's cells as the main list's: «1,5» typed into a whole amount and a list of
// designators typed into a designator cell are refused, nothing is written; a whole amount and one
// designator are.
TEST_F(CompEdit, TypedSeparatorOfAWholeAmountAndADesignatorListAreRefused)
{
    db->exec(Q("UPDATE DSI SET Signature = 0 WHERE ID = 10")); // no signature to keep
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int p = Row(f, "30", 2);
    DoubleClick(f, p, 8);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    f->tbEdit->clear();
    Type(f->tbEdit, Q("1"));
    Key(f->tbEdit, Qt::Key_Comma, Q(","));
    Type(f->tbEdit, Q("5"));
    // The separator is let into the editor and refused at the commit; dropped while typing, it
    // would quietly turn 1,5 into 15.
    EXPECT_EQ(f->tbEdit->text(), Q("1,5"));
    user->answerMsg(ui::vbOK, Q("целое"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 3);

    // Emptied so that the count of one message below belongs to the next step alone.
    user->clearRecord();
    const int r = Row(f, "203", 4);
    DoubleClick(f, r, 9);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    f->tbEdit->clear();
    for (QChar ch : Q("C9-C12, C15"))
        Key(f->tbEdit, ch == QLatin1Char('-') ? Qt::Key_Minus : Qt::Key_A, QString(ch));
    user->answerMsg(ui::vbOK, Q("Ctrl+M"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_TRUE(user->last().text.contains(Q("не одно позиционное обозначение")));
    // The pattern would find the list stored whole as one designator as well as a separate C9.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 10 AND RefDes LIKE 'C9%'")), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 10 AND RefDes = 'C1'")), 1);

    user->clearRecord();
    // The counterpart of the refusals: the same cell takes a single designator without a message.
    DoubleClick(f, Row(f, "203", 4), 9);
    f->tbEdit->clear();
    Type(f->tbEdit, Q("C9"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    EXPECT_TRUE(user->messages().empty());
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 10 AND RefDes = 'C9'")), 1);
}

// The cell's refusal of a designator list shows the list as the group insert takes it: taken into
// Ctrl+M on the same line, that text adds the designators.
TEST_F(CompEdit, TheCellsDesignatorRefusalShowsANotationThatCtrlMTakes)
{
    db->exec(Q("UPDATE DSI SET Signature = 0 WHERE ID = 10")); // no signature to keep
    // The real group insert goes back in, since the recorder would only note the call; TearDown
    // restores the whole table anyway.
    Svc().MultyInsertPKIR = saved.MultyInsertPKIR;
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const auto designators = [this] {
        QStringList out;
        // Ordered by ID, so C1 comes first and the added designators follow in the order of their
        // insertion, as the expected strings need.
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = 10 AND PartID = 203 ORDER BY ID"));
        for (; !rs.Eof(); rs.MoveNext())
            out << rs.Fields(0).toString();
        return out.join(QLatin1Char(' '));
    };
    const struct {
        const char* typed;
        // The designators the notation must add: the range C9-C12 gives four, while a comma and a
        // semicolon each separate two.
        const char* added;
    } cases[] = {{"C9-C12", "C9 C10 C11 C12"}, {"C5,C7", "C5 C7"}, {"C2;C3", "C2 C3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        user->clearRecord();
        // Each pass depends on starting from C1 alone, which the end of the pass before restored.
        ASSERT_EQ(designators(), Q("C1"));
        DoubleClick(f, Row(f, "203", 4), 9);
        ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
        f->tbEdit->clear();
        for (QChar ch : Q(c.typed))
            Key(f->tbEdit, Qt::Key_A, QString(ch));
        user->answerMsg(ui::vbOK, Q("Ctrl+M"));
        Key(f->tbEdit, Qt::Key_Return, Q("\r"));
        ASSERT_EQ(user->messages().size(), 1u);
        // The cell's refusal itself must add nothing; the designators come only from the group
        // insert below.
        EXPECT_EQ(designators(), Q("C1"));
        // The notation: the last quoted text of the refusal.
        const QString refusal = user->last().text;
        const qsizetype open = refusal.lastIndexOf(u'«'), close = refusal.lastIndexOf(u'»');
        ASSERT_TRUE(open >= 0 && close > open) << refusal.toStdString();
        // Takes what lies between the quotes: with them at 10 and 17, mid(11, 6) gives the six
        // characters of C9-C12.
        const QString notation = refusal.mid(open + 1, close - open - 1);

        frmMultyInsert* dlg = frmMultyInsert::Instance();
        // Set before the key is pressed, because the dialog has to be filled in and confirmed
        // while LV_KeyDown is still running. Cancelling a dialog that stays visible keeps a
        // refused notation from blocking the run.
        QTimer::singleShot(0, dlg, [dlg, notation] {
            dlg->tbRFD->setText(notation);
            dlg->cmdOk->click();
            if (dlg->isVisible())
                dlg->cmdCancel->click(); // refused: the checks below tell
        });
        Select(f, Row(f, "203", 4));
        // Ctrl+M looks at this session flag, not at the mask, which is 0 here. It is cleared at
        // once so that later steps do not run with Ctrl held.
        Ses().CtrlDown = true;
        f->LV_KeyDown(vkM, 0);
        Ses().CtrlDown = false;
        EXPECT_EQ(dlg->Tag, Q("1")) << notation.toStdString();
        EXPECT_EQ(designators(), Q("C1 ") + Q(c.added)) << notation.toStdString();
        // Still the one message from the cell: the group insert took the notation without a word.
        EXPECT_EQ(user->messages().size(), 1u) << user->last().text.toStdString();
        delete dlg;
        // The line back to its one designator, whose cell is edited again.
        db->exec(Q("DELETE FROM SpcR WHERE AssmID = 10 AND PartID = 203 AND RefDes <> 'C1'"));
        // db->exec changes the table only; the list has to be filled again to show the single
        // designator.
        f->FillLV();
    }
}

// A Russian letter typed into a designator cell is not taken, and the refusal says that the
// letters of a designator are Latin, naming the letter; nothing is written.
TEST_F(CompEdit, ARussianLetterOfADesignatorIsToldAsSuch)
{
    db->exec(Q("UPDATE DSI SET Signature = 0 WHERE ID = 10"));
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    DoubleClick(f, Row(f, "203", 4), 9);
    ASSERT_EQ(f->ActiveEditor(), f->tbEdit);
    f->tbEdit->clear();
    // The key code is that of the Latin letter but the text is Russian, so the filter has to judge
    // by the text.
    Key(f->tbEdit, Qt::Key_C, Q("С")); // Russian С, on the key of the Latin C
    EXPECT_TRUE(QToolTip::text().contains(Q("латинские"))) << QToolTip::text().toStdString();
    Type(f->tbEdit, Q("9"));
    EXPECT_EQ(f->tbEdit->text(), Q("9"));
    user->answerMsg(ui::vbOK, Q("латинские"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_TRUE(user->last().text.contains(Q("«С»"))) << user->last().text.toStdString();
    // Any designator ending in 9 would be found, including one where the Russian letter had been
    // swapped for the Latin.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = 10 AND RefDes LIKE '%9'")), 0);
    // The tip's text is shared by the whole application and would otherwise still be there for a
    // later check.
    QToolTip::hideText();

    // A new edit starts with no letter dropped.
    user->clearRecord();
    DoubleClick(f, Row(f, "203", 4), 9);
    f->tbEdit->clear();
    Type(f->tbEdit, Q("9"));
    user->answerMsg(ui::vbOK, Q("не одно"));
    Key(f->tbEdit, Qt::Key_Return, Q("\r"));
    ASSERT_EQ(user->messages().size(), 1u);
    EXPECT_FALSE(user->last().text.contains(Q("«С»")));
}

// A note pasted past its 50 characters with an emoji across the limit keeps the whole characters
// that fit, says so at the editor, and is stored as shown: no error, no edit lost.
TEST_F(CompEdit, APastedNotePastItsLimitIsStoredAsShown)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int p = Row(f, "30", 2);
    DoubleClick(f, p, 10);
    ASSERT_EQ(f->ActiveEditor(), f->tbEditML);
    f->tbEditML->clear();
    QToolTip::hideText();
    // The emoji takes two UTF-16 units, the 50th and 51st, so a plain cut at 50 would leave half
    // of it. The text stops at 49, and the letters after the emoji do not move up into the free
    // place.
    QGuiApplication::clipboard()->setText(QString(49, u'п') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(277, u'я'));
    // Character 22 is the control code that Ctrl+V carries as its text.
    Key(f->tbEditML, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier);
    EXPECT_EQ(f->tbEditML->toPlainText(), QString(49, u'п'));
    EXPECT_EQ(QToolTip::text(), CutTextTip(50));
    Key(f->tbEditML, Qt::Key_Return, Q("\r"));
    EXPECT_FALSE(f->Editing());
    EXPECT_EQ(value(Q("SELECT DescriptSpc FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toString(), QString(49, u'п'));
    QToolTip::hideText();
}

TEST_F(CompEdit, UnchangedOrEmptiedValuesAndCancelsWriteNothing)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 8);
    f->tbEdit->clear();
    // An emptied amount is not written and 3 stays, while an emptied note is committed as empty.
    f->EndLVCedit(false);
    DoubleClick(f, r, 8);
    f->tbEdit->setText(Q("9"));
    f->StBarLV->ClickPanel(1); // a status-bar click cancels
    EXPECT_FALSE(f->Editing());
    DoubleClick(f, r, 8);
    f->tbEdit->setText(Q("9"));
    int flag = 0;
    emit f->LV.VScroll(0, flag); // so does a scroll
    EXPECT_FALSE(f->Editing());
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 3);
    // None of the three ways out may ask the user anything.
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(CompEdit, NoEditorWithoutTheRightOrTheSignersConsent)
{
    Ses().UserRights = 0;
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    // The cell is announced as editable by hand, so it is the missing right that keeps the editor
    // closed and not the cell's colour.
    f->LV_NewCell(Row(f, "30", 2), 8, true, -1);
    f->LV_DblClick(Row(f, "30", 2), 8, 1);
    EXPECT_FALSE(f->Editing());

    // A developed specification is edited by its developer only.
    Ses().UserRights = -1;
    Ses().UserName = Q("petrov");
    frmComposit* dev = Open(11, "АБВГ.1-01", "Блок");
    ASSERT_NE(dev, nullptr);
    // The refusal comes as a box during the double-click, so its answer must be waiting.
    user->answerMsg(ui::vbOK);
    DoubleClick(dev, Row(dev, "31", 2), 8);
    EXPECT_EQ(user->last().icon, ui::vbInformation);
    EXPECT_EQ(user->last().title, Q("OSL"));
    EXPECT_FALSE(dev->Editing());
}

TEST_F(CompEdit, MouseButtonInTheListCommitsTheEditor)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    DoubleClick(f, r, 8);
    f->tbEdit->setText(Q("4"));
    // A press in the list commits what was typed, whereas a scroll or a click on the status bar
    // drops it.
    f->LV_MouseDown(1, 0, 0, 0);
    EXPECT_EQ(value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")).toInt(), 4);
}

TEST_F(CompEdit, DoubleClickOnTheAmountOfAnElectronicsLineTogglesItsDesignators)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int before = f->LV.count();
    DoubleClick(f, Row(f, "201", 4), 8);
    EXPECT_FALSE(f->Editing());
    // One summary row goes and three designator rows come: before - 1 + 3.
    EXPECT_EQ(f->LV.count(), before + 2); // one row per designator in place of the summary row
}

TEST_F(CompEdit, KeysCallTheirCommands)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int part = Row(f, "30", 2);
    const int sub = Row(f, "20", 1);
    const int k = Row(f, "200", 3);
    Select(f, sub);
    // F6 works without a modifier and F7 does nothing until Shift is held, so these two presses
    // leave one entry in calls.
    f->LV_KeyDown(vkF6, 0);
    f->LV_KeyDown(vkF7, 0);           // needs Shift
    f->LV_KeyDown(vkF7, 1);
    f->LV_KeyDown(vkF8, 1);
    f->LV_KeyDown(vkF9, 1);
    f->LV_KeyDown(vkT, 1);            // technologist's data of the assembly
    f->LV_KeyDown(vkF, 2);
    Select(f, part);
    f->LV_KeyDown(vkF6, 0);           // not an assembly
    // Delete is recorded with 10, the assembly whose list is shown, not with the part's own
    // number.
    f->LV_KeyDown(vkDelete, 0);
    Select(f, Row(f, "204", 5));
    f->LV_KeyDown(vkT, 1);
    // The recorders write in order of the calls, so this also proves that F7 without Shift and F6
    // on a part called nothing.
    EXPECT_EQ(calls, QStringList({"GenerateVP 20", "AssmNormSpec 20", "AssmTree 20", "NormTree 20", "SetTechData 20",
                                  "FindUse 1 20", "Delete 10", "TechMC 10 204 "}));
    // The recorder answered 1 for the material's data, and the line is then shown in this colour.
    EXPECT_EQ(f->LV.ItemBackColor(Row(f, "204", 5)), RGB(248, 247, 227));

    // Ctrl+C remembers one row; with two rows selected nothing happens.
    Select(f, k);
    f->LV_KeyDown(vkC, 2);
    EXPECT_EQ(Ses().CopyMI.ComponentType, 3);
    // A component of type 3 is remembered by D28ID, and ItemID stays 0.
    EXPECT_EQ(Ses().CopyMI.D28ID, 200);
    EXPECT_EQ(Ses().CopyMI.ItemID, 0);
    // Added to the selection without clearing it, so two rows are selected. Type 3 must survive
    // the next Ctrl+C; a copy of the part would have made it 2.
    f->LV.SetSelectedItem(part, true);
    f->LV_KeyDown(vkC, 2);
    EXPECT_EQ(Ses().CopyMI.ComponentType, 3);
    calls.clear();
    // The search for uses wants a single row too.
    f->LV_KeyDown(vkF, 2);
    EXPECT_TRUE(calls.isEmpty());

    f->LV_KeyDown(vkA, 2);
    EXPECT_EQ(f->LV.SelectedCount(), f->LV.count());
}

TEST_F(CompEdit, CopyToClipboardAndAssemblyTreeNeedNoRights)
{
    Ses().UserRights = 0;
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int sub = Row(f, "20", 1);
    Select(f, sub);
    f->LV_KeyDown(0x2D, 2); // Ctrl+Insert
    EXPECT_FALSE(user->clipboard.isEmpty());
    f->LV_KeyDown(vkT, 0);
    QWidget* tree = Ctl().FormHwnd[14].data();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Ses().hwndToFront.data(), tree);
    // TearDown deletes the windows listed in colComposit, so the tree's window is deleted here.
    delete tree;
}

TEST_F(CompEdit, TechnologistKeysNeedTheirRights)
{
    // With this mask neither use of Shift+T reaches its service, though both do when all bits are
    // set.
    Ses().UserRights = 0x5749;
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "20", 1));
    f->LV_KeyDown(vkT, 1);
    Select(f, Row(f, "204", 5));
    f->LV_KeyDown(vkT, 1);
    EXPECT_TRUE(calls.isEmpty());
    Ses().UserRights = 0;
    // The rights drop while the window is already open, so the list is filled again under them
    // before Delete is tried.
    f->FillLV();
    Select(f, Row(f, "30", 2));
    f->LV_KeyDown(vkDelete, 0);       // the list is not editable
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(CompEdit, KitKeyAndDesignatorInsertKey)
{
    line("SpecDSI", 13, 60, "00");
    frmComposit* f = Open(13, "АБВГ.10", "Другой блок");
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "60", 1));
    // The mask is 3 here, Ctrl with Shift, and must not count as Ctrl+K; the single entry in calls
    // shows it did not.
    f->LV_KeyDown(vkK, 2 | 1);        // not Ctrl alone
    f->LV_KeyDown(vkK, 2);
    EXPECT_EQ(calls, QStringList({"AddKit 13 60"}));

    frmComposit* a = Assembly();
    ASSERT_NE(a, nullptr);
    calls.clear();
    Select(a, Row(a, "203", 4));
    a->LV_KeyDown(vkM, 0);            // Ctrl not held
    Ses().CtrlDown = true;
    a->LV_KeyDown(vkM, 0);
    EXPECT_EQ(calls, QStringList({"MultyInsert 10 203"}));
    EXPECT_EQ(Ses().hwndToFront.data(), a);
}

TEST_F(CompEdit, F3OpensTheDrawingOfAnAssemblyDrawingFromTheAssemblyFolder)
{
    user->setStrict(false);
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    Select(f, Row(f, "40", 0));
    f->LV_KeyDown(vkF3, 0);
    // The key's result is read from what it leaves in the session: the file, the group's folder
    // and the root the path starts from.
    EXPECT_EQ(Ses().OpenPath, Q("sb.pdf"));
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ses().DocRoot, Ses().DocRootDSI);
}

TEST_F(CompEdit, RightClickPreparesTheSharedMenu)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    Select(f, r);
    // Button 2 on the file column: the document group and cell text must be set, since the shared
    // menu works from them and not from the window.
    f->LV_Click(r, 11, 2);
    EXPECT_EQ(Ses().DocGroup, Q("Деталь"));
    EXPECT_EQ(Ctl().CellText, Q("k.pdf"));
    EXPECT_EQ(Ctl().LVActive.data(), &f->LV);
    EXPECT_EQ(f->LV.ColIndPN(), 6);
    const int k = Row(f, "200", 3);
    Select(f, k);
    f->LV_Click(k, 7, 2);
    EXPECT_TRUE(Ses().DocGroup.isEmpty());
    // The part number's column depends on the line clicked: 6 for the part, 7 for a component of
    // type 3. The second click also has to clear the group left by the first.
    EXPECT_EQ(f->LV.ColIndPN(), 7);
    EXPECT_EQ(calls, QStringList({"Popup 10", "Popup 10"}));
}

TEST_F(CompEdit, DropReachesThePasteRoutineOfTheView)
{
    frmComposit* f = Open(13, "АБВГ.10", "Другой блок");
    ASSERT_NE(f, nullptr);
    // A fresh ComponentInfo clears all fields, so nothing from an earlier copy gets into the
    // paste.
    Ses().CopyComp = ComponentInfo();
    Ses().CopyComp.ComponentType = 3;
    Ses().CopyComp.ID = 200;
    Ses().CopyComp.RecID = 200;
    ASSERT_TRUE(SendPasteComp(f->LV.hWnd()));
    const int r = Row(f, "200", 3);
    ASSERT_GE(r, 0);
    EXPECT_EQ(f->LV.ItemIconIndex(r), 23); // a pending line
    // The pending line exists in the list only; no record is written by the drop.
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM SpcK WHERE AssmID = 13")).toInt(), 0);

    // A part's view takes a material as a pending line.
    frmComposit* p = Open(31, "АБВГ.6", "Крышка", 2);
    ASSERT_NE(p, nullptr);
    Ses().CopyComp = ComponentInfo();
    Ses().CopyComp.ComponentType = 5;
    Ses().CopyComp.ID = 204;
    Ses().CopyComp.RecID = 204;
    ASSERT_TRUE(SendPasteComp(p->LV.hWnd()));
    ASSERT_EQ(p->LV.count(), 1);
    EXPECT_EQ(p->LV.ItemIconIndex(0), 23);
    Select(p, 0);
    p->LV_KeyDown(vkT, 1); // no technologist's data for a line not yet written
    EXPECT_TRUE(calls.isEmpty());

    // Several dragged rows go in through the copy list, which is then spent.
    mSpcEdit::CopyList() = {{2, 31, QVariant()}, {0, 0, QVariant()}};
    mSpcEdit::CopyListOn() = true;
    SendPasteComp(f->LV.hWnd());
    EXPECT_GE(Row(f, "31", 2), 0);
    EXPECT_FALSE(mSpcEdit::CopyListOn());
}

TEST_F(CompEdit, BillOfMaterialViewTakesNoDrop)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    // This panel switches the window to view 40, the rolled-up list.
    f->StBarLV->ClickPanel(3);
    ASSERT_EQ(f->View(), 40);
    const int rows = f->LV.count();
    Ses().CopyComp = ComponentInfo();
    Ses().CopyComp.ComponentType = 5;
    Ses().CopyComp.ID = 204;
    Ses().CopyComp.RecID = 204;
    // The same material that a part's view accepts as a pending line; here it is ignored without a
    // message.
    SendPasteComp(f->LV.hWnd());
    EXPECT_EQ(f->LV.count(), rows); // no pending material row in a rolled-up list
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(CompEdit, DragStartsOnlyFromAnEditableListAndNotFromTheBackRow)
{
    frmComposit* f = Assembly();
    ASSERT_NE(f, nullptr);
    const int r = Row(f, "30", 2);
    Select(f, r);
    Ses().ModalOpen = true;
    // With ModalOpen set, the first drag is swallowed and only clears the flag; the identical call
    // after it starts the drag.
    f->LV_DragBegin(r, 0, 1);
    EXPECT_FALSE(Ses().DragFromList);
    EXPECT_FALSE(Ses().ModalOpen);
    f->LV_DragBegin(r, 0, 1);
    EXPECT_TRUE(Ses().DragFromList);
    EXPECT_TRUE(mSpcEdit::CopyListOn());
    EXPECT_EQ(Ses().CopyComp.ID, 30);
    // No drop follows that would end the drag, so the flag is cleared by hand before the next
    // check.
    Ses().DragFromList = false;

    Select(f, Row(f, "20", 1));
    f->LV_KeyDown(0x73, 0); // F4 into the sub-assembly
    // Inside the sub-assembly row 0 is the way back up, not a component, so it cannot be dragged,
    // and the copy list left on by the earlier drag is switched off.
    Select(f, 0);
    f->LV_DragBegin(0, 0, 1);
    EXPECT_FALSE(Ses().DragFromList);
    EXPECT_FALSE(mSpcEdit::CopyListOn());

    // Taken away before the window opens, so its list is built as read-only from the start.
    Ses().UserRights = 0;
    frmComposit* ro = Open(10, "АБВГ.1", "Блок");
    ASSERT_NE(ro, nullptr);
    Select(ro, Row(ro, "30", 2));
    ro->LV_DragBegin(Row(ro, "30", 2), 0, 1);
    EXPECT_FALSE(Ses().DragFromList);
}

} // namespace
