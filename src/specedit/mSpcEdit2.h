#pragma once
// Specification editing, second part: units of measure of material lines, the signature items of the
// lists' context menu, and the group operations built on them.

#include "startup/SpcTypes.h"

#include "controls/mSort.h"

#include <QVariant>
#include <functional>

#include <QString>
#include <QtGlobal>

class QAction;
class QComboBox;
class QLabel;
class cListView;

namespace mSpcEdit {

// ---- units of measure (table MU: muName, muGroup, muK; read only)
// Fills the combo with the units of MU's group (every unit when MU is empty or unknown); true when it
// added any.
bool GetListMU(QComboBox* List, const QString& MU);
// The factor that turns an amount in FromMU into ToMU; 0 when either unit is missing or its factor 0.
double GetMUFactor(const QString& FromMU, const QString& ToMU);
// Factor from a line's unit into its material's unit: a line without a unit is in the material's own.
double LineMUFactor(const QString& LineMU, const QString& MaterialMU);
// Rescales and re-units the material's lines in every execution of the group, in one transaction;
// returns the factor applied, 0 when nothing changed, -1 (nothing written, no box) when StillAsShown,
// the caller's re-read of what its window shows run first inside the transaction, says another user
// changed it.
double ChangeSpcMU(SpcCtx& Ctx, qint64 PartID, const QString& OldMU, const QString& NewMU,
                   const std::function<bool()>& StillAsShown = {});
// The unit the executions of the group use for the material; "" when none holds it.
QString GetSpcMU(SpcCtx& Ctx, qint64 PartID, bool Refresh);
// The unit's group; "" when the table does not hold it.
QString GetMUGroup(const QString& MU);


// ---- manufacturer replacement of a line
// Double-click on the part number (column 7) of a purchased-component or material row: the user
// picks another replacement-table row, which is committed as an edit of column 7 of that row.
void ReplaceSpcPartMnf(SpcCtx& Ctx, int Row, int Col, cListView& LV);

// ---- kits
// Copies every line of the kit into the shown specification (position "00") in one transaction;
// true when the list should be refilled (copied, or the kit is empty).
bool AddKitToSpc(SpcCtx& Ctx, qint64 KitID);
// Appends the kit's lines (rows from 1; columns: type 3/4/5, PartID, RefDes or Amount) to Rows.
void GetKitContent(qint64 KitID, Array2D<QVariant>& Rows, int& Count);
// Deletes the purchased and material lines after the user confirms; true when empty or cleared.
bool ClearKit(const SpcCtx& Ctx);

// ---- designators of PKIR lines
// Adds one line (Kind picks the table; kind 4 by RefDes) unless the owner has it already: then the
// refusal goes to *Refusal when given, else into a box. No journal row, no edit marks.
bool InsertSpcRecord(const SpcLine& Line, QString* Refusal = nullptr);
// Ctrl+M on a PKIR row: the user types designators, which are added to the line in one transaction.
void MultyInsertPKIR(SpcCtx& Ctx, qint64 PartID);

// ---- Ctrl+V in a list of assemblies or parts of a class: the copied component (Ses().CopyMI) goes
// into every selected item, in one transaction. Status: the status label, or null.
void CompMultyIns(cListView& LV, QLabel* Status);


} // namespace mSpcEdit

namespace mImport {

// One designator: Parts[0] the letter group, Parts[1] the number part. Shows the reason (or, given
// Refusal, puts it there) and returns false when it is not a designator.
bool SplitRefDes(const QString& Text, QString Parts[2], bool& HasPoint, QString* Refusal = nullptr);
// True when a blank stands after a number has begun and more text follows it: "C5 C7", "R1 2" or
// "5 7" hold more than one designator, while "C 5" is one with a stray blank.
bool BlankSplitsRefDes(QStringView Text);
// The list with its ranges expanded ("," between designators); Text gets "…" for every "...".
// Count: designators in the result, 0 on an error (after a message, or with it in Refusal); an
// empty Text gives "" and 1. A list that names more than kMaxRefDes designators is refused as well.
QString ExpandRefDes(QString& Text, int& Count, QString* Refusal = nullptr);
// What a refusal of a Russian letter in a designator adds: the letters are Latin.
QString LatinLettersText();
// A typed list of designators ("C9-C12, C15", "R1;R4") written as the group insert takes it
// ("C9...C12,C15", "R1,R4"); empty when the group insert would refuse it all the same.
QString GroupNotation(const QString& Typed);

// The most designators one list may name: the notation's numbers are 16-bit, and a kit numbers its
// designator lines from 1 on.
inline constexpr qsizetype kMaxRefDes = 32767;

// A range of the notation, "R1...R4" or "R1…R4"; with Dashes also "R1-R4" and "R1–R4", as bills of
// material write it. Both ends: the same one or two (Dashes: any number of) letters and a whole
// number of 1 to 9 digits, the first below or equal to the last (Dashes: below).
struct RefDesRange {
    QStringView letters;
    qint64 first = 0, last = 0;
};
bool ParseRefDesRange(QStringView Piece, bool Dashes, RefDesRange& Out);

// Appends the designators of a range to Out, each after a "," once Count is above 0, and counts
// them; appends nothing and returns false when Count would pass Max.
bool AppendRefDesRange(const RefDesRange& Range, QString& Out, qsizetype& Count, qsizetype Max = kMaxRefDes);

} // namespace mImport
