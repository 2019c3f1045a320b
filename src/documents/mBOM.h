#pragma once
// Bill-of-material roll-up over assembly trees, the kit/batch comparison, the class list of a tree,
// the bill of material of one assembly in a list and the purchased-items / materials statements.

#include "controls/mSort.h"
#include "platform/dao/dao.h"

#include <QString>
#include <QVector>

class cListView;

namespace mBOM {

using BomMatrix = Array2D<QString>;

// Opens Ses().rsAssmLinks afresh.
// Opens Ses().rsAssmLinks afresh (assembly -> sub-assembly links, kits included, for the walks of
// the technology reports). The roll-up reads the links of its own trees only.
void OpenAssmLinks();

// How long a build runs before its busy window shows (milliseconds, 250 unless set): a shorter
// build shows only the wait cursor. For tests.
void SetBusyDelay(int ms);

// Models: index = model column (callers use 8 and up), 0 = no model. TypeFlags: index = component
// type (2..7). ClassFilter in force when it holds more than one element. NoteCols 0 = no notes.
// Totals are summed as numbers and written once: whole numbers, materials with two decimals.
void FillBomMatrix(const QVector<qint64>& Models, const QVector<bool>& TypeFlags, BomMatrix& Matrix, int& RowCount,
                   const QVector<qint64>& ClassFilter, bool& KitFlag, int NoteCols);
void FillDocMatrix(const QVector<qint64>& Models, BomMatrix& Matrix, int& RowCount, int NoteCols);
bool CompareLotsWithBom(int KeyCol, int FirstModelCol, const BomMatrix& Lots, BomMatrix& Bom, int LotsRowCount,
                        int& BomRowCount);
// Rows of (class name, class ID as text), sorted by name.
void FillArraySubAssmCls(const QVector<qint64>& Assms, Array2D<QString>& ClassList);
void CollectAssmClasses(qint64 AssmID, QVector<qint64>& ClassIDs);

// The bill of material of one assembly in a list in the bill-of-material view; returns the time spent.
QString FillLVBom(qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials);

// A number in the local notation, else in the C one; 0 when it is neither.
double ToNum(const QString& s);

// Spreadsheet statement: Table columns 0..LastCol, rows 0..Rows.
void BomToExcel(const Array2D<QString>& Table, int LastCol, int Rows);

} // namespace mBOM

namespace mBOM {
// Purchased-items (OutVP) and materials (OutVM) statements of the models (model columns from 8) to a
// new workbook; Heads is accepted and not read.
void OutVP(const QVector<qint64>& Models, const QStringList& Heads = {});
void OutVM(const QVector<qint64>& Models, const QStringList& Heads = {});
} // namespace mBOM
