#include "controls/CellEditor.h"

#include "controls/cListView.h"

#include <QComboBox>

QComboBox* NewCellCombo(cListView& LV, QObject* Watcher)
{
    auto* cb = new QComboBox(LV.Viewport());
    cb->hide();
    cb->installEventFilter(Watcher);
    return cb;
}

void ShowOverCell(QWidget* Editor, const QRect& Cell, int Rows)
{
    Editor->setGeometry(Cell.left(), Cell.top(), Cell.width(), Cell.height() * Rows);
    Editor->show();
    Editor->setFocus();
}
