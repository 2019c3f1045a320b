#pragma once
// The head row and the selected rows of a list as a rich-text (RTF) table on the clipboard, which a
// word processor pastes as a table. Columns of width 0 are left out.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

class cListView;

namespace mClipBoard {

// A text as it stands in the RTF table: "\", "{" and "}" escaped, line breaks and tabs as RTF
// controls, characters outside code page 1251 as "\uN?" (N the signed UTF-16 code unit).
// The result holds only characters of code page 1251.
QString RtfEscape(const QString& text);
// Code page 1251 bytes of a text; a character outside it becomes "?".
QByteArray ToCp1251(const QString& text);

// The whole RTF text of the table, in code page 1251 (no closing NUL). Empty when nothing is to be
// copied (fewer than two columns, no selected row, no visible column). TwipsPerPixel converts the
// column widths; Step, when given, receives the growth step used for the text. Progress, when
// given, is called with the row number (from 1) and the number of selected rows.
QByteArray BuildRtfTable(const cListView& lv, int TwipsPerPixel, qint64* Step = nullptr,
                         const std::function<void(int, int)>& Progress = {});

// The same cells as plain text: one line a row, the cells separated by tabs (a tab or line break
// inside a cell becomes a blank); with WithHead the head row first. Empty when nothing is selected.
QString BuildPlainTable(const cListView& lv, bool WithHead);

// Puts the table on the clipboard under "text/rtf", "application/rtf" and "Rich Text Format" (the
// last NUL-terminated), with its plain text beside it. Does nothing without selected rows; a
// failure is reported in a box.
void LVSelectToClipBoard(cListView& lv);
// The selected rows as plain text alone (no head row): Ctrl+C in a list.
void LVSelectTextToClipBoard(const cListView& lv);

} // namespace mClipBoard
