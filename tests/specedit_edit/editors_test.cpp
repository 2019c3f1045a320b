// The in-cell editors every specification list shares: which key ends an edit how, which key a
// column's filter keeps, and how an editor is placed and limited.

#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Four cell editors parented to one host widget, plus a log of how edits ended. The host is
// declared first, so it exists before its children are built, and it deletes them when the struct
// goes; the raw pointers must not be deleted by hand.
struct Editors {
    QWidget host;
    QLineEdit* text = new QLineEdit(&host);
    QPlainTextEdit* note = new QPlainTextEdit(&host);
    QComboBox* combo = new QComboBox(&host);
    QComboBox* choice = new QComboBox(&host);
    std::vector<int> ends; // 1 cancel, 0 commit
    // This makes combo the box that can be typed into, while choice stays a pure pick list. The
    // key tables below expect different results from the two.
    Editors() { combo->setEditable(true); }
    mSpcEdit::CellEditors all() const { return {text, note, combo, choice}; }
    // The callback captures this, so the struct must outlive each handler that holds it. Appending
    // instead of setting a flag lets a test notice an edit that ended twice.
    mSpcEdit::EndCellEdit end()
    {
        return [this](bool cancel) { ends.push_back(cancel ? 1 : 0); };
    }
};

enum Which { kText, kNote, kCombo, kChoice };

QWidget* Pick(const Editors& e, Which w)
{
    // The default branch stands for kChoice, so a new enumerator would silently get the choice box
    // until it has a case of its own.
    switch (w) {
    case kText: return e.text;
    case kNote: return e.note;
    case kCombo: return e.combo;
    default: return e.choice;
    }
}

TEST(CellEditors, KeyDownEndsTheEditAsEachEditorWants)
{
    // Enter (0x0D) commits in the text and note editors but is left alone in the editable combo,
    // whose commit comes with the key press, as the next test's row for key 13 shows. The choice
    // box commits on a plain letter.
    struct Case {
        Which editor;
        int key;
        bool taken;
        int end; // -1 none, 0 commit, 1 cancel
    } const cases[] = {
        {kText, 0x1B, true, 1},  {kText, 0x0D, true, 0},   {kText, 'A', false, -1},
        {kNote, 0x0D, true, 0},  {kCombo, 0x0D, false, -1}, {kCombo, 0x1B, true, 1},
        {kChoice, 'A', true, 0}, {kChoice, 0x1B, true, 1},
    };
    for (const Case& c : cases) {
        // Fresh editors for each row, so that ends holds what this one key did and nothing from
        // the row before.
        Editors e;
        EXPECT_EQ(mSpcEdit::CellEditorKeyDown(e.all(), Pick(e, c.editor), c.key, e.end()), c.taken)
            << c.editor << " " << c.key;
        // An end of -1 turns into an empty vector. The row for Enter in the text editor must
        // therefore give exactly {0}, and 'A' there must give {}.
        EXPECT_EQ(e.ends, c.end < 0 ? std::vector<int>{} : std::vector<int>{c.end}) << c.editor << " " << c.key;
    }
}

TEST(CellEditors, KeyPressKeepsWhatTheColumnsFilterAllows)
{
    using F = mSpcEdit::CellKeyFilters;
    // The handler returns the character to type, with 0 meaning that it is swallowed. Swallowing a
    // key and ending the edit are separate results: 'x' in a whole amount gives 0 with no end,
    // while 'q' in the choice box gives 0 and commits.
    struct Case {
        Which editor;
        F filters;
        int key;
        int kept;
        int end;
    } const cases[] = {
        {kText, F{false, true, false, false}, 0x0416, 0, -1},  // a designator is Latin
        {kText, F{false, false, true, false}, 'x', 0, -1},     // a whole amount takes digits
        {kText, F{false, false, true, false}, '7', '7', -1},
        {kText, F{}, 'x', 'x', -1},
        {kCombo, F{true, false, false, false}, 'A', 0, -1},    // no letter before the number
        {kCombo, F{true, false, false, false}, '5', '5', -1},
        {kCombo, F{}, 13, 0, 0},
        {kCombo, F{}, 27, 0, 1},
        {kChoice, F{}, 'q', 0, 0},
    };
    for (const Case& c : cases) {
        Editors e;
        EXPECT_EQ(mSpcEdit::CellEditorKeyPress(e.all(), Pick(e, c.editor), c.key, c.filters, e.end()), c.kept)
            << c.editor << " " << c.key;
        EXPECT_EQ(e.ends, c.end < 0 ? std::vector<int>{} : std::vector<int>{c.end}) << c.editor << " " << c.key;
    }
}

TEST(CellEditors, ARoutedKeyIsTakenDroppedOrTypedAsTheFilterSays)
{
    // The separator is session state shared with other tests, so it is put back at the end. The
    // checks in between are EXPECTs, which let the test run on to that line after a failure.
    const int oldSep = Ses().DecSep;
    Ses().DecSep = ',';
    Editors e;
    const mSpcEdit::CellKeyFilters amount{false, false, true, true};
    auto keyDown = [&](QWidget* ed, int k) { return mSpcEdit::CellEditorKeyDown(e.all(), ed, k, e.end()); };
    auto keyPress = [&](QWidget* ed, int a) {
        return mSpcEdit::CellEditorKeyPress(e.all(), ed, a, amount, e.end());
    };
    // True means the router has dealt with the key and the editor must not see it. The event is
    // never delivered to the widget here, so the 5 that is passed through leaves the text empty
    // and the later period makes it just ",".
    auto route = [&](int key, const QString& text) {
        QKeyEvent k(QEvent::KeyPress, key, Qt::NoModifier, text);
        return mSpcEdit::RouteCellEditorKey(e.all(), e.text, k, keyDown, keyPress);
    };
    EXPECT_FALSE(route(Qt::Key_5, QStringLiteral("5"))); // the editor types it itself
    EXPECT_TRUE(route(Qt::Key_Period, QStringLiteral("."))); // the locale's separator instead
    EXPECT_EQ(e.text->text(), QStringLiteral(","));
    EXPECT_TRUE(route(Qt::Key_A, QStringLiteral("a"))); // dropped
    EXPECT_EQ(e.text->text(), QStringLiteral(","));
    EXPECT_TRUE(e.ends.empty());
    // Enter goes through the same route and ends as one commit; the three keys before it ended
    // nothing.
    EXPECT_TRUE(route(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_EQ(e.ends, std::vector<int>{0});
    Ses().DecSep = oldSep;
}

TEST(CellEditors, ADropDownKeepsTheCellsHeightAndItsListHeight)
{
    Editors e;
    for (int i = 0; i < 40; ++i)
        e.choice->addItem(QString::number(i));
    const QRect cell(10, 20, 100, 15);
    // The height of 300 is for the dropped list, not for the box: 300 / 15 gives the 20 visible
    // entries, while the box keeps the cell's 15.
    mSpcEdit::ShowCellEditor(e.all(), e.choice, cell, 300, QStringLiteral("7"));
    EXPECT_EQ(e.choice->geometry().height(), 15);
    EXPECT_EQ(e.choice->maxVisibleItems(), 20);
    EXPECT_EQ(e.choice->currentText(), QStringLiteral("7"));
    // Without a list height of its own, the usual ten entries, not the one of the cell.
    mSpcEdit::ShowCellEditor(e.all(), e.choice, cell, 15, QStringLiteral("8"));
    EXPECT_EQ(e.choice->maxVisibleItems(), 10);

    // For the note the same argument is the editor's own height, 60 instead of the cell's 15. The
    // starting text is cut as well, from 70 characters to 50.
    mSpcEdit::ShowCellEditor(e.all(), e.note, cell, 60, QString(70, QLatin1Char('n')));
    EXPECT_EQ(e.note->geometry().height(), 60);
    EXPECT_EQ(e.note->toPlainText().size(), 50);
}

TEST(CellEditors, ANoteTakesNoMoreThanFiftyCharacters)
{
    Editors e;
    int changes = 0;
    // The limit on typed or set text depends on this wiring; the cut in ShowCellEditor covers just
    // the text it puts in.
    mSpcEdit::WireCellEditors(e.all(), &e.host, [&] { ++changes; });
    e.note->setPlainText(QString(55, QLatin1Char('a')));
    EXPECT_EQ(e.note->toPlainText(), QString(50, QLatin1Char('a')));
    e.text->setText(QStringLiteral("0"));
    // One call in total for both changes, so cutting the note and setting the line edit do not
    // each report.
    EXPECT_EQ(changes, 1);
}

} // namespace
