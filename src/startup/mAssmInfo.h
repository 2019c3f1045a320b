#pragma once
// The information card of an assembly, the row finders and the column sort of the lists, the
// sub-assembly flags, and the notes window.

#include <QString>
#include <QtGlobal>

class cListView;
class PictureBox;

namespace mMain {

// The card text of the information boxes: signers with their dates (WithSignatures) and the part
// number and name in front (WithPNName). The row is read by ID when it is not 0, else by PN; ""
// when both are empty, " Сборка не найдена в Базе!" when there is no such row.
QString GetAssmInfoText(qint64 ID, const QString& PN, bool WithPNName, bool WithSignatures);
// Clears the box and prints Text when it is not empty (False); else prints the card of the
// assembly read by ID or PN and returns True when there was one.
bool PrintAssmInfo(PictureBox& Box, const QString& Text, qint64 ID, const QString& PN);
// Clears the box and prints Text.
void PrintToPicture(PictureBox& Box, const QString& Text);

// The first row whose first column holds ID; -1 when none. Cells that hold no integer match nothing.
int FindLVItemByID(qint64 ID, const cListView& lv);
// The first row whose column 1 holds ID1 and whose first column holds ID2; -1 when none.
int FindLVItemBy2IDs(qint64 ID1, qint64 ID2, const cListView& lv);

// Sorts the rows by the lower-cased texts of Column (numbers as texts; equal texts may change
// places). Every row keeps its texts, colours, row mark, pictures and indent.
void SortLV(cListView& lv, int Column, bool Descending, int IconCol);

// Whether the assembly's specification holds a line whose item belongs to the group "Сборка".
bool HasSubAssmLine(qint64 AssmID);
// Rewrites DSI.SubAssm of every assembly in one transaction; a failure is reported and undone.
// Returns false after a failure.
bool RefreshSubAssmFlags();

// Appends Text to the notes window (after an empty line when it holds text), puts the caret at the
// start of Text and shows the window.
void ShowViewData(const QString& Text);

} // namespace mMain
