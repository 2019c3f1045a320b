#include "controls/CellEditor.h"
#include "controls/cListView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
