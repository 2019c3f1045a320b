/*
 * Creates, limits, reads and places the editors laid over a list cell. A line editor cuts at its
 * own maxLength(), and KeepWholeCharacters only repairs what that cut leaves; a many-line editor
 * has no such limit, so LimitCellText does the whole cut. Both work inside textChanged and change
 * the text there, so each holds a shared flag that makes it ignore the signal it causes itself.
 */
#include "controls/CellEditor.h"

#include "controls/cListView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <memory>

// The viewport is the parent and so deletes the combo; the caller must not outlive it with the
// pointer.
QComboBox* NewCellCombo(cListView& LV, QObject* Watcher)
{
    auto* cb = new QComboBox(LV.Viewport());
    cb->hide();
    cb->installEventFilter(Watcher);
    return cb;
}

// With maxLength() 5, pasting "abcd" and a character of two units leaves "abcd" plus half a pair;
// the handler drops the half and keeps "abcd".
void KeepWholeCharacters(QLineEdit* Editor)
{
    auto cutting = std::make_shared<bool>(false);
    QObject::connect(Editor, &QLineEdit::textChanged, Editor, [Editor, cutting](const QString& t) {
        if (*cutting || QStringView(t).isValidUtf16())
            return;
        QString kept;
        kept.reserve(t.size());
        const int caret = Editor->cursorPosition();
        int before = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
                kept += t[i];
                kept += t[++i];
            } else if (t[i].isSurrogate()) {
                // Dropped halves left of the caret are counted so that it can move back by as
                // many: caret 5 with one dropped becomes 4.
                if (i < caret)
                    ++before;
            } else {
                kept += t[i];
            }
        }
        // setText resets the modified flag and moves the caret to the end, so both are put back
        // afterwards.
        const bool modified = Editor->isModified();
        *cutting = true;
        Editor->setText(kept);
        *cutting = false;
        Editor->setModified(modified);
        Editor->setCursorPosition(caret - before);
        QToolTip::showText(Editor->mapToGlobal(QPoint(0, Editor->height())), CutTextTip(Editor->maxLength()), Editor);
    });
    // A key or a paste the limit left out, whole characters or not, is told the same way.
    QObject::connect(Editor, &QLineEdit::inputRejected, Editor, [Editor] {
        // One unit of slack, because a dropped half pair leaves the text one short of the limit.
        // Input refused in a shorter text has another cause and gets no tip.
        if (Editor->text().size() + 1 >= Editor->maxLength())
            QToolTip::showText(Editor->mapToGlobal(QPoint(0, Editor->height())), CutTextTip(Editor->maxLength()), Editor);
    });
}

QString LeftWhole(const QString& Text, int MaxChars)
{
    if (Text.size() <= MaxChars)
        return Text;
    // A negative limit counts as 0. Text[n] exists, since the text is longer than n here.
    qsizetype n = std::max(MaxChars, 0);
    if (n > 0 && Text[n].isLowSurrogate() && Text[n - 1].isHighSurrogate())
        --n;
    return Text.left(n);
}

QString CutTextTip(int MaxChars)
{
    return QStringLiteral("Здесь помещается не более %1 знаков: лишнее не вставлено.").arg(MaxChars);
}

void LimitCellText(QPlainTextEdit* Editor, int MaxChars)
{
    // The last change of the document: where it was and how much it added.
    struct Change {
        int Pos = -1;
        int Added = 0;
        bool Cutting = false;
    };
    auto last = std::make_shared<Change>();
    Editor->setToolTip(QStringLiteral("Не более %1 знаков").arg(MaxChars));
    // The document reports this before the editor's textChanged, so the handler below finds the
    // latest change recorded.
    QObject::connect(Editor->document(), &QTextDocument::contentsChange, Editor, [last](int Pos, int, int Added) {
        last->Pos = Pos;
        last->Added = Added;
    });
    QObject::connect(Editor, &QPlainTextEdit::textChanged, Editor, [Editor, MaxChars, last] {
        if (last->Cutting)
            return;
        const QString t = Editor->toPlainText();
        const qsizetype excess = t.size() - MaxChars;
        if (excess <= 0)
            return;
        // The end of what was just added, when that is what passes the limit; else (a text set
        // whole, or one that was over before) the tail of the whole text.
        qsizetype end = std::min<qsizetype>(qsizetype(last->Pos) + last->Added, t.size());
        // With a limit of 10 and 8 units present, pasting 5 at position 3 gives 13: excess 3, end
        // 8, start 5. Units 5 to 7 go, and the first two pasted units stay.
        qsizetype start = end - excess;
        if (last->Pos < 0 || start < last->Pos) {
            start = MaxChars;
            end = t.size();
        }
        // Starting the cut at the low half would strand the high one, so the whole pair goes and
        // the text may end one unit under the limit.
        if (start > 0 && start < t.size() && t[start].isLowSurrogate() && t[start - 1].isHighSurrogate())
            --start;
        last->Cutting = true;
        QTextCursor c(Editor->document());
        c.setPosition(int(start));
        c.setPosition(int(end), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        last->Cutting = false;
        Editor->setTextCursor(c);
        QToolTip::showText(Editor->mapToGlobal(QPoint(0, Editor->height())), CutTextTip(MaxChars), Editor);
    });
}

QString CellEditorText(const QWidget* Editor)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(Editor))
        return e->text();
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(Editor))
        return e->toPlainText();
    if (const auto* e = qobject_cast<const QComboBox*>(Editor))
        return e->currentText();
    return QString();
}

void ShowOverCell(QWidget* Editor, const QRect& Cell, int Rows)
{
    Editor->setGeometry(Cell.left(), Cell.top(), Cell.width(), Cell.height() * Rows);
    Editor->show();
    // Focus comes after show, since a hidden widget cannot take it at once.
    Editor->setFocus();
}
