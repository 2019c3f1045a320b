// Keys typed into the main list and its cell editors as a user types them: through the window
// system to the focus widget, not sent to a chosen widget.

#include "common/ListFixture.h"

#include "controls/PictureBox.h"

namespace {

class ListKeys : public ListFixture {
protected:
    void Press(int key, const QString& text = {}, Qt::KeyboardModifiers m = {}) { input::keyClick(main, key, m, text); }
    void Typed(const QString& text)
    {
        for (QChar ch : text)
            Press(ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A + (ch.toUpper().unicode() - 'A'), QString(ch));
    }
    void ClickRow(int row)
    {
        const QRect r = main->LV->SubItemRect(row, 2);
        input::click(main->LV->Viewport(), r.center());
    }
};

// The position drop-down: what is typed passes the position filter; Esc closes it and a later
// click elsewhere writes nothing; Enter writes.
TEST_F(ListKeys, PositionEditorTakesEnterAndEscAndFiltersWhatIsTyped)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    DoubleClick(part, 4);
    ASSERT_EQ(w->ActiveEditor(), w->cbEdit0);
    w->cbEdit0->lineEdit()->selectAll();
    Typed(Q("x8"));
    EXPECT_EQ(w->cbEdit0->currentText(), Q("8")); // no letter first
    Press(Qt::Key_Escape);
    EXPECT_FALSE(w->Editing());
    EXPECT_FALSE(w->cbEdit0->isVisible());
    ClickRow(Row("20"));
    EXPECT_TRUE(commits.empty());

    DoubleClick(part, 4);
    ASSERT_EQ(w->ActiveEditor(), w->cbEdit0);
    w->cbEdit0->lineEdit()->selectAll();
    Typed(Q("7"));
    Press(Qt::Key_Return);
    EXPECT_FALSE(w->Editing());
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].row, part);
    EXPECT_EQ(commits[0].col, 4);
    EXPECT_EQ(commits[0].text, Q("7"));
}

// An amount takes one decimal separator as typed; a pasted text that is no number (NaN, infinity)
// is named to the user and written nowhere.
TEST_F(ListKeys, AmountTakesOneSeparatorAndNoNaNOrInfinity)
{
    frmMain* w = OpenSpec();
    Ses().DecSep = ',';
    const int material = Row("204");
    DoubleClick(material, 8);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    w->tbEdit->selectAll();
    Press(Qt::Key_0, Q("0"));
    Press(Qt::Key_Period, Q("."));
    Press(Qt::Key_0, Q("0"));
    Press(Qt::Key_5, Q("5"));
    Press(Qt::Key_Period, Q("."));
    Press(Qt::Key_5, Q("5"));
    EXPECT_EQ(w->tbEdit->text(), Q("0,055"));
    Press(Qt::Key_Escape);

    for (const char* pasted : {"NaN", "nan", "inf", "-inf", "1e3", "0,5,5"}) {
        user->clearRecord();
        DoubleClick(material, 8);
        ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
        w->tbEdit->setText(Q(pasted));
        user->answerMsg(ui::vbOK, Q("«Кол.»"));
        Press(Qt::Key_Return);
        EXPECT_FALSE(w->Editing()) << pasted;
        EXPECT_TRUE(commits.empty()) << pasted;
        ASSERT_EQ(user->messages().size(), 1u) << pasted;
        EXPECT_TRUE(user->last().text.contains(Q("Кол."))) << pasted;
        EXPECT_EQ(user->last().icon, ui::vbExclamation) << pasted;
    }
    DoubleClick(material, 8);
    w->tbEdit->setText(Q("2.5"));
    Press(Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].text, Q("2.5"));
}

// Ctrl+Insert puts the rows as a table for word processors and as tab-separated text for every
// other program; Ctrl+C keeps the component to insert and puts the rows' text beside it.
TEST_F(ListKeys, CopiedRowsPasteAsPlainTextToo)
{
    frmMain* w = OpenSpec();
    ClickRow(Row("30"));
    ASSERT_EQ(w->LV->SelectedCount(), 1);
    Press(Qt::Key_Insert, {}, Qt::ControlModifier);
    EXPECT_TRUE(user->clipboard.value(Q("Rich Text Format")).startsWith("{\\rtf"));
    const QStringList lines = QString::fromUtf8(user->clipboard.value(Q("text/plain"))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString(); // head, row, end
    EXPECT_TRUE(lines[0].contains(Q("Обозначение\tНаименование")));
    EXPECT_TRUE(lines[1].contains(Q("Корпус"))) << lines[1].toStdString();
    EXPECT_EQ(lines[0].count(QLatin1Char('\t')), lines[1].count(QLatin1Char('\t')));
    EXPECT_TRUE(lines[2].isEmpty());

    user->clipboard.clear();
    Ses().CopyMI = FCDRec();
    Press(Qt::Key_C, Q("\x03"), Qt::ControlModifier);
    EXPECT_EQ(Ses().CopyMI.ItemID, 30);
    const QString text = QString::fromUtf8(user->clipboard.value(Q("text/plain")));
    EXPECT_TRUE(text.contains(Q("Корпус"))) << text.toStdString();
    EXPECT_FALSE(text.contains(Q("Обозначение")));
}

// The information box names the last editor: after the user's own change, at once.
TEST_F(ListKeys, OwnEditRefreshesTheInformationBox)
{
    Svc().EndEditSpc = saved.EndEditSpc; // the real write
    db->exec(Q("UPDATE DSI SET Edit = 'petrov' WHERE ID = 12"));
    frmMain* w = OpenSpec("АБВГ.1-02");
    ASSERT_TRUE(w->PicInfo->PrintedText().contains(Q("petrov")));
    const int part = Row("30");
    ASSERT_GE(part, 0);
    DoubleClick(part, 10);
    ASSERT_EQ(w->ActiveEditor(), w->tbEditML);
    w->tbEditML->setPlainText(Q("новое"));
    Press(Qt::Key_Return);
    ASSERT_FALSE(w->Editing());
    ASSERT_EQ(w->LV->SubItemCaption(part, 10), Q("новое")) << "the note was not written";
    QApplication::processEvents();
    EXPECT_TRUE(w->PicInfo->PrintedText().contains(Q("ivanov"))) << w->PicInfo->PrintedText().toStdString();
    EXPECT_FALSE(w->PicInfo->PrintedText().contains(Q("petrov")));
}

// F2 opens the editor of the marked cell of the current row, or of its first editable cell; Tab and
// Shift+Tab commit and move along the row's editable cells.
TEST_F(ListKeys, F2EditsTheCurrentCellAndTabMovesAlongTheRow)
{
    frmMain* w = OpenSpec();
    const int part = Row("30");
    ClickRow(part); // on the group column, which takes no edit
    Press(Qt::Key_F2);
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(w->ActiveEditor(), w->cbEdit0); // the position, the row's first editable cell
    Press(Qt::Key_Escape);
    ASSERT_FALSE(w->Editing());

    input::click(w->LV->Viewport(), w->LV->SubItemRect(part, 8).center());
    Press(Qt::Key_F2);
    ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
    EXPECT_EQ(w->tbEdit->text(), Q("3"));
    w->tbEdit->selectAll();
    Typed(Q("5"));
    Press(Qt::Key_Tab);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].col, 8);
    EXPECT_EQ(commits[0].text, Q("5"));
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(w->ActiveEditor(), w->tbEditML); // the note
    Press(Qt::Key_Backtab, {}, Qt::ShiftModifier);
    EXPECT_EQ(commits.size(), 1u); // the note was not changed
    ASSERT_TRUE(w->Editing());
    EXPECT_EQ(w->ActiveEditor(), w->tbEdit);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(commits.size(), 1u);
}

// A separator typed into a whole number's cell stays in the cell and the commit refuses the text, as
// it refuses the same text pasted: «1,5» is never stored as 15. A whole number still passes (a
// material's decimal: AmountTakesOneSeparatorAndNoNaNOrInfinity).
TEST_F(ListKeys, SeparatorTypedIntoAWholeNumberIsRefusedNotDropped)
{
    Svc().EndEditSpc = saved.EndEditSpc; // the real write
    db->exec(Q("UPDATE DSI SET Signature = 0 WHERE ID = 10")); // no signature to keep
    frmMain* w = OpenSpec();
    const auto partAmount = [this] { return value(Q("SELECT Amount FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")); };
    ASSERT_EQ(partAmount().toInt(), 3);
    for (const char* sep : {",", "."}) {
        for (const char decSep : {',', '.'}) {
            Ses().DecSep = decSep;
            user->clearRecord();
            const int part = Row("30");
            DoubleClick(part, 8);
            ASSERT_EQ(w->ActiveEditor(), w->tbEdit);
            w->tbEdit->selectAll();
            Press(Qt::Key_1, Q("1"));
            Press(*sep == ',' ? Qt::Key_Comma : Qt::Key_Period, Q(sep));
            Press(Qt::Key_5, Q("5"));
            EXPECT_EQ(w->tbEdit->text(), Q("1") + Q(sep) + Q("5")) << "what is typed is what is seen";
            user->answerMsg(ui::vbOK, Q("целое"));
            Press(Qt::Key_Return);
            EXPECT_FALSE(w->Editing());
            ASSERT_EQ(user->messages().size(), 1u) << sep;
            EXPECT_TRUE(user->last().text.contains(Q("«Кол.»: введите число, целое"))) << user->last().text.toStdString();
            EXPECT_EQ(partAmount().toInt(), 3) << sep << " with the separator " << decSep;
        }
    }
    // A second separator is still dropped: the cell never shows two.
    DoubleClick(Row("30"), 8);
    w->tbEdit->selectAll();
    for (const char* k : {"1", ",", ",", "5"})
        Press(*k == ',' ? Qt::Key_Comma : Qt::Key_1 + (*k - '1'), Q(k));
    EXPECT_EQ(w->tbEdit->text(), Q("1,5"));
    Press(Qt::Key_Escape);

    user->clearRecord();
    DoubleClick(Row("30"), 8);
    w->tbEdit->selectAll();
    Typed(Q("15"));
    Press(Qt::Key_Return);
    EXPECT_TRUE(user->messages().empty());
    EXPECT_EQ(partAmount().toInt(), 15);
}

// A designator cell takes one designator: a list or a range typed there is refused with a pointer to
// the group insert and nothing is written; one designator is written.
TEST_F(ListKeys, DesignatorCellTakesOneDesignatorNotAList)
{
    Svc().EndEditSpc = saved.EndEditSpc; // the real write
    db->exec(Q("UPDATE DSI SET Signature = 0 WHERE ID = 10")); // no signature to keep
    frmMain* w = OpenSpec();
    const auto designators = [this] {
        QStringList out;
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT RefDes FROM SpcR WHERE AssmID = 10 ORDER BY RefDes"));
        for (; !rs.Eof(); rs.MoveNext())
            out << rs.Fields(Q("RefDes")).toString();
        return out.join(QLatin1Char(' '));
    };
    const QString before = designators();
    ASSERT_EQ(before, Q("C1 R1 R2 R3"));
    for (const char* typed : {"C9-C12, C15", "R1-R5, R7", "C9,C15", "C9...C12", "9", "C"}) {
        user->clearRecord();
        const int row = Row("203");
        ASSERT_GE(row, 0);
        DoubleClick(row, 9);
        ASSERT_EQ(w->ActiveEditor(), w->tbEdit) << typed;
        w->tbEdit->selectAll();
        for (QChar ch : Q(typed)) {
            int key = Qt::Key_unknown;
            if (ch.isDigit())
                key = Qt::Key_0 + ch.digitValue();
            else if (ch.isLetter())
                key = Qt::Key_A + (ch.toUpper().unicode() - 'A');
            else if (ch == QLatin1Char(','))
                key = Qt::Key_Comma;
            else if (ch == QLatin1Char('-'))
                key = Qt::Key_Minus;
            else if (ch == QLatin1Char('.'))
                key = Qt::Key_Period;
            else if (ch == QLatin1Char(' '))
                key = Qt::Key_Space;
            Press(key, QString(ch));
        }
        user->answerMsg(ui::vbOK, Q("групповым"));
        Press(Qt::Key_Return);
        EXPECT_FALSE(w->Editing()) << typed;
        ASSERT_EQ(user->messages().size(), 1u) << typed;
        EXPECT_TRUE(user->last().text.contains(Q("не одно позиционное обозначение"))) << typed;
        EXPECT_TRUE(user->last().text.contains(Q("Ctrl+M"))) << typed;
        EXPECT_EQ(designators(), before) << typed;
    }
    user->clearRecord();
    DoubleClick(Row("203"), 9);
    w->tbEdit->selectAll();
    Typed(Q("C9"));
    Press(Qt::Key_Return);
    EXPECT_TRUE(user->messages().empty()) << (user->messages().empty() ? "" : user->last().text.toStdString());
    EXPECT_EQ(designators(), Q("C9 R1 R2 R3"));
}

} // namespace
