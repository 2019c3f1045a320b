#pragma once
// The replacement table as the rest of the program calls it: the row helpers of mD28 and mImport
// (resolution of a pasted component to its row, find-or-add by key, manufacturer rows of a
// component, re-check of a shown row) and the entry points of its windows.
//
// Rows live in D28K (type 3), D28R (4), D28M (5) and D28C (7); their key is
// (PKIID, MnfID, PartMnf, SuppID, PartSupp). A manufacturer row has the system supplier "<>",
// a base row in addition the system manufacturer "<>".

#include "controls/mSort.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class QComboBox;
class QWidget;
class cListView;
struct ComponentInfo;
struct FCDRec;

namespace mImport {

// A row to find or add by its key; the other values are written only when it is added.
struct D28Rec {
    qint64 ID = 0;      // out: the found or added row
    int Type = 0;       // 3, 4, 5 or 7
    qint64 PKIID = 0;
    qint64 MnfID = 0;
    QString PartMnf;
    qint64 SuppID = 0;
    QString PartSupp;
    qint64 StatID = 0;
    QString Descript;
    QString FileSpec;
    QString ExtIDlink;
};

// Finds the row with the record's key or adds it, in a transaction of Ses().WS (a savepoint inside the
// caller's). True with Rec.ID set; false after an error box titled "D28RecAdd" (inside a caller's
// transaction the error reaches the caller instead, so that no box shows while the database is
// locked for writing).
bool D28RecAdd(D28Rec& Rec);
// The component's external codes other than "<>", ascending, joined by ","; "" for a type other
// than 3, 4, 5. Database errors reach the caller.
QString GetD28ExtIDList(int Type, qint64 PKIID);

} // namespace mImport

namespace mD28 {

// Texts of the boxes the editors show.
inline const char* const kDuplicateRow = "Такая запись уже имеется в таблице замен!";

// The table of a row type: "D28K", "D28R", "D28M", "D28C"; "" for any other type.
QString TableOfType(int Type);

// The manufacturer row a pasted component points at (Comp.ComponentType, Comp.ID in; RecID,
// PartMnf, MnfName out): its only row (unless that row has a real manufacturer and the code "<>"),
// else its first row of the system manufacturer, else a new default row. 0 after an error box
// titled "mD28:D28GetIDforPaste" (inside a caller's transaction the error reaches the caller).
qint64 D28GetIDforPaste(ComponentInfo& Comp);
// The same over all rows of the component, supplier rows included; a lone row is taken whatever it
// is. 0 after an error box titled "mD28:D28GetIDforPasteID".
qint64 D28GetIDforPasteID(int Type, qint64 PKIID);
// Adds the default row of a component (system manufacturer, its own part number as the code, system
// supplier and status, "<>" codes) unless a row with that key exists; returns the row's ID.
// Errors reach the caller.
qint64 AddDefaultRow(int Type, qint64 PKIID);

// The manufacturer rows of a component (by PKIID, or by PartNumb when PKIID is 0) into Arr(1..n,
// 0..4): ID, MnfName, PartMnf, Descript, "+" when used. With UsedCount not 0 on entry the use test
// runs and UsedCount comes back as the number of used rows. Returns n; 0 after an error box titled
// "mD28:FillPartMnfArr". With PKIID 0 and an empty part number the array is left untouched.
int FillPartMnfArr(Array2D<QString>& Arr, int Type, qint64 PKIID, const QString& PartNumb,
                   int& UsedCount);
// Whether specification lines point at the row: type 3 SpcK, 4 SpcR, 5 SpcM or SpcC. Rows of D28C
// are pointed at by no line (SpcC holds rows of D28M), so they are never used.
bool IsRowUsed(qint64 RowID, int Type);
// The text of mMain::CheckRecordUsed for a row, with the same tables as IsRowUsed; "" when unused.
QString RowUsedText(qint64 RowID, int Type);

// The component of a manufacturer row found by manufacturer and code (Comp.ComponentType,
// Comp.MnfID, Comp.PartMnf in). A type below 3 searches 3, 4, 5 in this order. False when none;
// false after an error box titled "mD28:D28CompInfo".
bool D28CompInfo(ComponentInfo& Comp);
// Every row of one type (3, 4, 5) of a manufacturer and the system supplier, filled as D28CompInfo
// fills its find (PartMnf too), in row order: for matching many codes at once. Errors reach the caller.
std::vector<ComponentInfo> D28MnfRows(int Type, qint64 MnfID);

// The data-sheet link (Mode 1 pick a file, 2 remove) of the selected saved rows of a component's
// window list (frmD28). Every row is re-checked first; nothing is written on a mismatch.
void EditD28DataSheetLink(int Mode, cListView& LV);

// The ID of the row the texts name (component part number, manufacturer, code, supplier, supplier
// code); 0 when none. Errors reach the caller.
qint64 FindD28RowID(int Type, const QString& PartNumb, const QString& MnfName, const QString& PartMnf,
                    const QString& SuppName, const QString& PartSupp);
// Status.ID of the name; 0 when none.
qint64 GetStatusID(const QString& StName);
// "*" then the distinct codes of the type's rows of the class (else of the group, else all).
// The number of codes, -1 when there is none.
int FillComboPartMnf(int Type, QComboBox* Combo, const QString& clGroup, const QString& clName);
// The number of supplier rows of a manufacturer row (component part number, manufacturer, code).
qint64 CountSuppRows(const QString& PartNumb, const QString& MnfName, const QString& PartMnf, int Type);

// Completes Ses().FCD from its type and ItemID, or from D28ID when ItemID is 0: the item's ID, part
// number, name and class group (and the row's code and manufacturer). Returns the item ID; 0 when
// nothing is found.
qint64 CompleteFCD(FCDRec& Rec);

// ---- windows
// Brings to the top the window of the manufacturer rows of the component of Ses().FCD (type and item
// ID, or a row ID in D28ID), or opens a new one. Returns the window (null when none opened).
QWidget* ShowD28();
// The replacement-table window of all components (one instance, slot 3): shown, loaded first when
// needed. The main window opens it through SubsystemCalls::ShowRefBookD28.
QWidget* ShowRefBookD28();
// frmRefBookD28.EditDataSheetLink on the single instance (nothing when it is not loaded).
void RefBookEditDataSheetLink(int Mode);

} // namespace mD28
