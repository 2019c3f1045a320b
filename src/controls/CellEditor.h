#pragma once
// The editors a window shows in place over one cell of its list. They are children of the list's
// viewport, so that they keep their place over the cell's content as the list scrolls.

class cListView;
class QComboBox;
class QObject;
class QPlainTextEdit;
class QString;
class QRect;
class QWidget;

// A hidden list to choose a cell's value from, over LV's cells; Watcher gets its events, so that the
// window ends the edit by its keys.
QComboBox* NewCellCombo(cListView& LV, QObject* Watcher);

// Keeps at most MaxChars characters in a many-line editor, as the column it edits holds.
void LimitCellText(QPlainTextEdit* Editor, int MaxChars = 255);

// The text of a cell's editor: a line, a many-line editor or a list; empty for anything else.
QString CellEditorText(const QWidget* Editor);

// Puts Editor over the cell, Rows times the cell's height, shows it and gives it the focus.
void ShowOverCell(QWidget* Editor, const QRect& Cell, int Rows = 1);
