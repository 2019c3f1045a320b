#include "controls/CellEditor.h"
#include "controls/cListView.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

// A note typed or pasted past the column's size is cut there, with the caret at its end, so that
// what the user sees is what is written.
TEST(CellEditor, ANoteKeepsAtMostTheColumnsCharacters)
{
    QPlainTextEdit note;
    LimitCellText(&note);
    note.setPlainText(QString(255, QChar(u'ж')));
    EXPECT_EQ(note.toPlainText().size(), 255);
    note.moveCursor(QTextCursor::End);
    note.insertPlainText(QStringLiteral("лишнее"));
    EXPECT_EQ(note.toPlainText(), QString(255, QChar(u'ж')));
    EXPECT_EQ(note.textCursor().position(), 255);

    QPlainTextEdit shortNote;
    LimitCellText(&shortNote, 5);
    shortNote.setPlainText(QStringLiteral("абвгдеё"));
    EXPECT_EQ(shortNote.toPlainText(), QStringLiteral("абвгд"));
}

// A paste or a key past the limit leaves out what does not fit, never half of a character (an emoji
// is a surrogate pair) and never the text that was there; a tip at the editor says so.
TEST(CellEditor, APastePastTheLimitKeepsWholeCharactersAndWhatWasThere)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 2);
    struct Case {
        const char* what;
        int limit;
        QString before;
        int caret;
        QString pasted;
        QString after;
        bool told;
    };
    const Case cases[] = {
        {"an emoji across the limit", 50, {}, 0, QString(49, u'x') + emoji + QString(277, u'я'), QString(49, u'x'), true},
        {"into the middle", 50, QStringLiteral("начало конец"), 7, QString(37, u'ю') + emoji + QString(20, u'ю'),
         QStringLiteral("начало ") + QString(37, u'ю') + QStringLiteral("конец"), true},
        {"an emoji that fits", 50, QString(40, u'x'), 40, emoji + QStringLiteral("ok"), QString(40, u'x') + emoji + QStringLiteral("ok"), false},
        {"a key at the limit", 255, QString(255, u'ж'), 255, QStringLiteral("y"), QString(255, u'ж'), true},
        {"a message of 370 characters", 255, {}, 0, QString(254, u'м') + emoji + QString(114, u'м'), QString(254, u'м'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPlainTextEdit note;
        LimitCellText(&note, c.limit);
        EXPECT_TRUE(note.toolTip().contains(QString::number(c.limit)));
        note.setPlainText(c.before);
        QTextCursor at = note.textCursor();
        at.setPosition(c.caret);
        note.setTextCursor(at);
        QToolTip::hideText();
        QGuiApplication::clipboard()->setText(c.pasted);
        note.paste();
        const QString t = note.toPlainText();
        EXPECT_EQ(t, c.after);
        EXPECT_LE(t.size(), c.limit);
        EXPECT_TRUE(QStringView(t).isValidUtf16());
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.told ? CutTextTip(c.limit) : QString());
        // The caret stays after what was put in.
        EXPECT_EQ(note.textCursor().position(), c.caret + (t.size() - c.before.size()));
    }
    QToolTip::hideText();

    // A text set whole is cut the same way.
    QPlainTextEdit note;
    LimitCellText(&note, 50);
    note.setPlainText(QString(49, u'x') + emoji);
    EXPECT_EQ(note.toPlainText(), QString(49, u'x'));
}

// A one-line editor's limit cuts no character in two either: the half goes and the tip says so.
TEST(CellEditor, ALineEditorsLimitKeepsWholeCharacters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QLineEdit line;
    KeepWholeCharacters(&line);
    line.setMaxLength(6);
    QToolTip::hideText();
    QGuiApplication::clipboard()->setText(QStringLiteral("abcde") + emoji + QStringLiteral("zz"));
    line.paste();
    EXPECT_EQ(line.text(), QStringLiteral("abcde"));
    EXPECT_EQ(line.cursorPosition(), 5);
    EXPECT_TRUE(line.isModified());
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), CutTextTip(6));
    QToolTip::hideText();
    line.setText(QStringLiteral("ab") + emoji + QStringLiteral("cdef"));
    EXPECT_EQ(line.text(), QStringLiteral("ab") + emoji + QStringLiteral("cd"));
    line.setText(QStringLiteral("abcde") + emoji);
    EXPECT_EQ(line.text(), QStringLiteral("abcde"));
    QToolTip::hideText();
    // a paste cut by the limit alone is told too
    line.clear();
    QToolTip::showText(QPoint(0, 0), QStringLiteral("-"), &line);
    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefgh"));
    line.paste();
    EXPECT_EQ(line.text(), QStringLiteral("abcdef"));
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), CutTextTip(6));
    QToolTip::hideText();
}

TEST(CellEditor, TheTextIsTheOneOfWhicheverEditorIsOpen)
{
    QWidget host;
    QLineEdit line(QStringLiteral("строка"), &host);
    QPlainTextEdit note(&host);
    note.setPlainText(QStringLiteral("две\nстроки"));
    QComboBox list(&host);
    list.addItems({QStringLiteral("шт"), QStringLiteral("кг")});
    list.setCurrentIndex(1);
    QComboBox typed(&host);
    typed.setEditable(true);
    typed.setEditText(QStringLiteral("введено"));

    EXPECT_EQ(CellEditorText(&line), QStringLiteral("строка"));
    EXPECT_EQ(CellEditorText(&note), QStringLiteral("две\nстроки"));
    EXPECT_EQ(CellEditorText(&list), QStringLiteral("кг"));
    EXPECT_EQ(CellEditorText(&typed), QStringLiteral("введено"));
    EXPECT_EQ(CellEditorText(&host), QString());
    EXPECT_EQ(CellEditorText(nullptr), QString());
}
