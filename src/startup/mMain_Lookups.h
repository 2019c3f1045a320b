#pragma once
// Lookups of catalogue items by component type, the checks an editor makes before it deletes a
// catalogue or replacement-table row, and the item routines (executions of a base part number,
// the kit line of an assembly, the kind of an own item, analog links).
//
// Read-only, on Ses().DB, inside the caller's transaction when there is one. A type a routine has no
// table for, and every database error, reach the caller as osl::Error. Null in a text column reads
// as an empty text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGlobal>

#include <vector>

namespace mMain {

// ---- tables by component type (0..2 DSI, 3 PKIK, 4 PKIR, 5 Material, 7 DSIM); error 3131 for 6 and
// any other value
QString ItemTableOfType(int ComponentType);
QString SpcTableOfType(int ComponentType);   // SpecDSI, SpcK, SpcR, SpcM, SpcC
QString D28TableOfType(int ComponentType);   // D28K, D28R, D28M, D28C (types 3, 4, 5, 7 only)

// ---- lookups by component type

// The class with that ID: its ID, with Group and Name set; 0 (outs untouched) when there is none.
qint64 GetClassByID(int ComponentType, qint64 ClassID, QString& Group, QString& Name);
// KodName of the item with that part number; "" when there is none.
QString GetKNByPN(int ComponentType, const QString& PartNumb);
// PartNumb of the item with that ID (KodName into Name when given); "" (Name untouched) when none.
QString GetPNByID(int ComponentType, qint64 ID, QString* Name = nullptr);

// ---- existence

// Whether any of the statements finds a row: each a SELECT of the program's texts with its condition
// (its columns are not read), all asked in one statement that stops at the first row found. Params:
// the statements' parameters in their order.
bool AnyRow(const QStringList& Statements, const QVariantList& Params);

// ---- checks before a delete

inline const QString kSpcHasLines = QStringLiteral("Спецификация содержит записи");
inline const QString kUsedInSpc = QStringLiteral("Запись используется в спецификации");
inline const QString kUsedInD28 = QStringLiteral("Запись используется в таблице замен");

// "" when the row may be deleted, else the reason. Types 0..2 check own items (an assembly with
// lines of its own first); types 3, 4, 5, 7 check the specification lines of a replacement-table row
// with SpcLines, else the replacement-table rows of a component.
QString CheckRecordUsed(qint64 ID, int ComponentType, bool SpcLines);
// Whether a line of the type's line table (types 0..2: SpecDSI; type 5 also SpcC) has PartID = ID.
// When found, Types is replaced: element 0 unused, then the type searched (2 for 0..2) when its table
// has one, then 7 when SpcC has one.
bool FindPartInSpc(qint64 ID, int ComponentType, QList<int>& Types);
// Whether the assembly already has a line of that type with this position (type 0: never).
bool IsPozNUsed(int ComponentType, qint64 AssmID, const QString& PozN);
// Whether a line of the type points, through its replacement-table row, to the component.
bool IsPKIInSpc(qint64 ComponentID, int ComponentType);
// True when the item's first-use row says "-" (a product).
bool IsProduct(qint64 DSIID);

// ---- item routines

// The executions of the item's base part number within the class group, ascending: their IDs in
// IDs from index 0; the result is the last index. -1 when none (IDs then holds zeros); when the item
// does not exist IDs becomes {0} and the result is 0.
int GetPNVariants(qint64 DSIID, QList<qint64>& IDs, const QString& ClassGroup);
// The ClassID of the first own item of the group whose base part number equals the base of PN;
// 0 for an empty number or when there is none.
qint64 GetClassIDByPN(const QString& PN, const QString& ClassGroup);
// True when no own item of the group has exactly this base; false for an empty number.
bool IsNewBasePN(const QString& BasePN, const QString& ClassGroup);
// "(ID,ID,...)" of the ClassDSI classes of the group; "(0)" when it has none.
QString GetClassIDList(int ComponentType, const QString& ClassGroup);
// PartID of the assembly's first line whose part is of the class "_Kit"; 0 when none. PartNumb
// receives that part's number.
qint64 GetKitPartID(qint64 AssmID, QString* PartNumb = nullptr);
// By the group of the item's class: 0 "Документация", 1 "Сборка", 2 "Деталь" (IconOffset then 5),
// 0 for any other or no group, -1 when the item does not exist.
int GetDSIKind(qint64 DSIID, int* IconOffset = nullptr);
// The analog links: 0 when there is none.
qint64 GetPKIIDByDSIID(qint64 DSIID);
qint64 GetDSIIDByPKIID(qint64 PKIID);

// Re-reads the assemblies IDs in the order of their keys, inside the caller's write transaction (a
// re-read there holds its rows on a server): two writers of assemblies they share then never wait
// for each other in turn, whatever order they came to them in.
void HoldAssmsInKeyOrder(std::vector<qint64> IDs);

} // namespace mMain
