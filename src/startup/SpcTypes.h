#pragma once
// Records of specification editing: the context of a shown specification with the executions of its
// group, the component record (also the copy and drag buffer), one specification line and one change
// request of a line.

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <array>
#include <vector>

// One execution of a group specification.
struct SpcVariant {
    qint64 ID = 0;      // DSI.ID; in SelVariants a negative mark instead (see SelMark)
    int Signature = 0;
    QString Suffix;     // "-01"; "-" for the base item; "" in a kit context
    QString Name;       // KodName before "[", trimmed; in SelVariants the refusal text of mark -4
    QString Razrab;
    QString Prov;
    QString Utv;
};

// Marks a group add puts into SpcRec::SelVariants[i].ID in place of the execution's ID.
enum SelMark : int {
    SelHasComp = -1,     // "содержит добавляемый компонент"
    SelPozUsed = -2,     // "содержит позицию " + position
    SelRefDesUsed = -3,  // "содержит " + designator
    SelNoRight = -4,     // "редактирует только подписавший"
    SelUnchecked = -5,   // left unticked in the execution chooser
};

// The specification shown by a window.
struct SpcRec {
    qint64 ID = 0;       // set by the caller
    QString PN;          // set by the caller
    QString KN;
    int Signature = 0;
    int VarIndex = 0;    // index of the shown item in Variants
    QString FirstUse;    // FirstUseDSI.PartNumbF; "" when the item has no row
    std::vector<SpcVariant> Variants;    // ascending part numbers
    std::vector<SpcVariant> SelVariants; // same indexes as Variants
    bool IsKit = false;
};

// The specification context of a window.
struct SpcCtx {
    qint64 BaseID = 0;
    QString BasePN;
    QString BaseKN;
    SpcRec Spc;
    QString Author;
    QString Edit;
    qint64 DateE = 0;
    bool SubAssm = false;
    QString ClassGroup;  // "Сборка" or "Деталь"; set by the caller
    bool Cancelled = false; // the group add's execution chooser was cancelled
};

// One component as a specification line sees it; the copy and drag buffer has this layout.
struct ComponentInfo {
    qint64 ID = 0;          // item ID (DSI, PKIK, PKIR, Material; DSIM for type 7 rows)
    qint64 RecID = 0;       // replacement-table row for types 3, 4, 5, 7
    int ComponentType = 0;
    QString Group;
    QString Class;
    qint64 ClassID = 0;
    QString PartNumb;
    QString KodName;
    QString PartMnf;
    QString MnfName;
    qint64 MnfID = 0;
    QString Format;         // Form, K1 or MU by type
    int Signature = 0;
    std::array<QString, 3> SignersArr; // Razrab, Prov, Utv; read through Signers(2..4)
    QString Author;
    QString Descript;
    QString Drawing;
    QString RefDes;
    QVariant Amount;
    QString PozN;
    QString ExtIDlink;

    // Signers by the level whose signer each holds (2 Razrab, 3 Prov, 4 Utv).
    QString& Signers(int level) { return SignersArr.at(size_t(level - 2)); }
    const QString& Signers(int level) const { return SignersArr.at(size_t(level - 2)); }
};

// One specification line, request and result at once.
struct SpcLine {
    int Kind = 0;        // ComponentType of the component (7 reads as 5)
    int TableType = 0;   // selects the table: 0..2, 6 SpecDSI; 3 SpcK; 4 SpcR; 5 SpcM; 7 SpcC
    qint64 ID = 0;       // line row; -1 after a lookup that found nothing
    qint64 AssmID = 0;
    qint64 PartID = 0;
    QString RefDes;
    QString RefDesList;
    QString PozN;
    QVariant Amount;
    QString Note;
    QString CodePN;
    QString KN;
    QString MU;
    QString MnfName;
    QString PN;
};

// One change of one line.
struct SpcEditRequest {
    SpcLine Before;
    SpcLine After;
    QString ExecPN;
    bool ByRefDes = false;
    int Signature = 0;
    QString Field;       // "PartID", "Amount", "RefDes", "DescriptSpc" or "Del"
    QVariant OldValue;
    QVariant NewValue;
};
