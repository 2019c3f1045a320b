#pragma once
// Codes of the external purchasing database (ExtDbData) and their holders' ExtIDlink columns:
// the code import from a spreadsheet, the choice and write of one record's code, and the exchange
// of the replacement tables' links with a spreadsheet.

#include <QString>
#include <QtGlobal>

class frmLoadKit;

namespace mImport {

// A text read from a file the user brings (a sheet's cell, a typed document's bookmark or cell), as
// it is looked up and stored: every line break, tab and kind of space (no-break, thin, ideographic
// ...) is a separator, runs of separators are one plain space inside and none at the ends; other
// control characters and invisible format characters (cell marks, zero-width spaces, byte-order
// marks, soft hyphens, direction marks) are dropped. A text that needs nothing is returned as it is.
QString CleanText(const QString& Text);

// Menu "Инструменты" → "Закачать Кит": a new kit loading window (frmLoadKit.h), shown modeless;
// null when it failed to load and the program is being closed.
frmLoadKit* ShowLoadKit();

struct ExtDbRec {
    qint64 ID = 0;
    QString ExtID;
    QString ExtName;
    bool flUse = false; // the stored value is not 0
};

// Menu "Инструменты" → "Обновить  ExtID": loads codes, names and prices from a workbook whose first
// sheet is "ExtID". Reports in a message box.
void LoadExtID();

// The code choice for one record (Type 2 DSI, 3 D28K, 4 D28R, 5 D28M, 7 D28C): shows the dialog of
// free codes and writes the choice. Returns the code the record holds afterwards.
QString AddExtID(int Type, qint64 RecordID, const QString& CurrentCode);

// Sets the record's ExtIDlink to NewCode and moves the holder flags, in one transaction. Returns
// NewCode when committed, OldCode otherwise (after an error box titled "mImport:AddExtID").
// A code other than "<>" that another record already holds is refused, and so is an OldCode that
// the record no longer holds (freeing it could give it a second holder).
QString UpdateExtIDlink(int Type, const QString& OldCode, const QString& NewCode, qint64 RecordID);

// Inside the caller's write: true when a record other than (Type, RecordID) links Code. "<>" (no
// code) is never held.
bool ExtIDLinkedElsewhere(const QString& Code, int Type, qint64 RecordID);
// Inside the caller's write: the record's ExtIDlink becomes NewCode, NewCode is marked as held by
// the record's type and OldCode, the code it replaces, is freed.
void WriteExtIDlink(int Type, const QString& OldCode, const QString& NewCode, qint64 RecordID);

// The table whose ExtIDlink a holder type writes (2 DSI, 3 D28K, 4 D28R, 5 D28M, 7 D28C); empty for
// any other type.
QString ExtIDTable(int Type);

// Deletes the record (of holder type Type) and frees the code it held, unless another record holds
// it too: the code is freed once no record names it, as the database's rules let the deleters of
// records free it. Inside the caller's transaction; errors reach the caller.
void DeleteExtIDHolder(int Type, qint64 RecordID);

// Looks up Rec.ExtID; true and Rec filled when found.
bool GetExtDbRec(ExtDbRec& Rec);

} // namespace mImport

namespace mD28 {

// Admin key B in the main list: the codes of D28K, D28R and D28M rows to a new workbook
// (sheets "3", "4", "5": code, component ID, part number).
void ExportD28ExtIDlinks();
// Admin key Ctrl+B: reads such a workbook back and writes each code into the first replacement-table
// row of the component, marking the code as held and freeing the one it replaces. Rows whose
// component (or code) is unknown are marked red; a code that another record holds is refused and
// its row marked orange.
void ImportD28ExtIDlinks();

} // namespace mD28
