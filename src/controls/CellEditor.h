#pragma once
// The editors a window shows in place over one cell of its list. They are children of the list's
// viewport, so that they keep their place over the cell's content as the list scrolls.

class cListView;
class QComboBox;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QString;
class QRect;
class QWidget;

// A hidden list to choose a cell's value from, over LV's cells; Watcher gets its events, so that the
// window ends the edit by its keys.
QComboBox* NewCellCombo(cListView& LV, QObject* Watcher);

// Keeps at most MaxChars characters (UTF-16 code units, so that the text fits the column however
// the engine counts) in a many-line editor, as the column it edits holds. What a paste or a key
// would add beyond the limit is left out, never half of a surrogate pair and never text that was
// there before; a tip at the editor says so. The editor's own tip names the limit.
void LimitCellText(QPlainTextEdit* Editor, int MaxChars = 255);

// A one-line editor whose maxLength() cuts a paste or a text set whole: the half of a surrogate pair
// cut there goes too, and a tip at the editor names the limit whenever the limit leaves input out.
void KeepWholeCharacters(QLineEdit* Editor);

// The first MaxChars characters of Text (UTF-16 code units), without half of a surrogate pair.
QString LeftWhole(const QString& Text, int MaxChars);

// The tip shown when a text was cut at the limit of MaxChars characters.
QString CutTextTip(int MaxChars);

// The text of a cell's editor: a line, a many-line editor or a list; empty for anything else.
QString CellEditorText(const QWidget* Editor);

// Puts Editor over the cell, Rows times the cell's height, shows it and gives it the focus.
void ShowOverCell(QWidget* Editor, const QRect& Cell, int Rows = 1);
