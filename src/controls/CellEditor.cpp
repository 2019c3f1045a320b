#include "controls/CellEditor.h"

#include "controls/cListView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

QComboBox* NewCellCombo(cListView& LV, QObject* Watcher)
{
    auto* cb = new QComboBox(LV.Viewport());
    cb->hide();
    cb->installEventFilter(Watcher);
    return cb;
}

void LimitCellText(QPlainTextEdit* Editor, int MaxChars)
{
    QObject::connect(Editor, &QPlainTextEdit::textChanged, Editor, [Editor, MaxChars] {
        const QString t = Editor->toPlainText();
        if (t.size() > MaxChars) {
            Editor->setPlainText(t.left(MaxChars));
            Editor->moveCursor(QTextCursor::End);
        }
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
    Editor->setFocus();
}
