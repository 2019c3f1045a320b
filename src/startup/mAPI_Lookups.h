#pragma once
// Drop-down lists filled from the catalogue, and lookups of one catalogue item or class by its
// component type. Read-only; database errors reach the caller.
//
// Every filler clears the combo first and sets the width of its drop-down list (DropDownWidth).
// "*" is added first only when the caller asks for it; the system rows "<>" show only where stated.
// Texts to select are compared exactly (case counts).

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QComboBox;

namespace mAPI {

// Part numbers of the type's items (types 0..2 read as 2): the class wins over the group ("" and "*"
// mean no filter); never "-"; "<>" only with SysRows; MUGroup (when not empty) filters the unit group
// of the material queries. Ordered by part number. -1 when nothing matched, else the count.
int FillComboPN(int ComponentType, QComboBox* Combo, const QString& Group, const QString& Class,
                bool Star, bool SysRows, const QString& MUGroup = QString());
// Codes or names of the type's items with the same class/group filter, in the item query's order.
int FillComboKN(int ComponentType, QComboBox* Combo, const QString& Group, const QString& Class,
                bool Star);
// Class names of the type's class table within Group ("*": every group; "": classes without a group),
// trimmed, by name; group rows only with All, which also adds "*" first; "<>" only for rights -1.
// The index of the entry equal to SelText, 0 when none is.
int FillComboClass(int ComponentType, QComboBox* Combo, const QString& Group, const QString& SelText,
                   bool All);
// The class groups of the type (types 0 and 1 read as 2); "<>" only for rights -1. The index of
// SelText, 0 when none; without rows -1, or 0 when "*" was added.
int FillComboGroup(int ComponentType, QComboBox* Combo, const QString& SelText, bool Star);
// The distinct authors of own items, without empty ones. The index of SelText, 0 when none.
int FillComboAuthor(QComboBox* Combo, const QString& SelText, bool Star);
// The distinct values of Table.Column by that column, without Null; "<>" only with SysRows.
// Table and Column are the program's own names. The index of SelText, 0 when none, -1 without rows.
int FillComboDistinct(QComboBox* Combo, const QString& Table, const QString& Column,
                      const QString& SelText, bool Star, bool SysRows);
// The texts in their order.
void FillComboFromArray(QComboBox* Combo, const QStringList& Items);

// The drop-down width rule: 85 % of the larger of the combo's width and its widest entry, rounded to
// the nearest integer, halves to even.
int DropDownWidth(int ComboWidth, int WidestEntry);
// The drop-down width the fillers set on the combo (its list view's minimum width); 0 before a fill.
int DroppedWidth(const QComboBox* Combo);

// clGroup of the class named ClassName in the type's class table; "" when there is none.
QString GetClassGroup(int ComponentType, const QString& ClassName);

// The ID of the first item whose Column ("PartNumb" or "KodName") equals Value; 0 when none.
// ComponentType -1 searches PKIK, PKIR and then DSI (DSI not for "KodName"). With Details, ClassID
// and OtherName (KodName for "PartNumb", else PartNumb) receive the item's values.
qint64 FindItemID(int ComponentType, const QString& Column, const QString& Value, bool Details = false,
                  qint64* ClassID = nullptr, QString* OtherName = nullptr);

} // namespace mAPI
