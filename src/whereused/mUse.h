#pragma once
// Where-used: the dispatch that fills the current-component record and opens the where-used window,
// the walk up the assembly links to the top-level products, and the applicability export.

#include "controls/OneInstance.h"
#include "controls/mSort.h"
#include "startup/ProgramState.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QPushButton;
class cListView;
struct ComponentInfo;
namespace dao {
class Row;
class RecordsetQueue;
}

namespace mUse {

// ---- the dispatch
// Completes Rec from exactly one of ItemID and D28ID; the ID found, 0 when nothing was found or when
// not exactly one ID was given (the record is then left as it was).
qint64 GetFCD(FCDRec& Rec);
// Ctrl+F on a list row: the component of that kind and ID, dispatched.
void FindUse(int Kind, qint64 ID, bool PKIFlag);
// The search of Comp (its type and one ID given): completed, it becomes Ses().FCD, the component of
// the search and of the window it opens, or the user is told why there is none.
void DispatchFCD(const FCDRec& Comp);
void FindUseDSI();
void FindUsePKI();
// The where-used window of Ses().FCD.CompID, reusing an open one; returns it.
QWidget* ShowUseComp();

// ---- top-level applicability
// One top-level product and the total quantity of the component in it.
struct Root {
    qint64 ID = 0;
    double Amount = 0;
};
// Starts as one row with ID 0 (nothing found); the first root overwrites it.
using RootTable = std::vector<Root>;

// Class filters: a first element of -1 means every class.
using ClassList = std::vector<qint64>;

// A product's class, number, name and signature state.
struct Product {
    QString Class, PartNumb, KodName;
    int Signature = 0;
};

// The assembly links above the items a search climbs from, read as the climb needs them, the whole
// climb in one statement: a search reads the links of the products that contain its item, not those
// of the whole database. The statement that finds an assembly also reads whether links lie above it,
// so that the products are not asked again for their (absent) links.
class Links {
public:
    struct Up {
        qint64 Assm = 0;
        double Amount = 0;
    };
    // Reads the links above the items and above their assemblies, up to the products.
    void Load(const QVector<qint64>& IDs);
    // The assemblies that hold the item as a line, in the order of their lines; read when not yet.
    const QVector<Up>& Above(qint64 ID);
    // Whether the links above the item have been read.
    bool Read(qint64 ID) const { return m_above.contains(ID); }
    // An assembly met in a row of a statement that also read the links above it (the column First,
    // see mUse.cpp): with none, it has been read, and its product's fields when the row has them.
    void Met(qint64 ID, const dao::Row& Row, int First);
    // A product met: 1 with its fields in `out`, -1 missing from the database, 0 not met.
    int Product(qint64 ID, mUse::Product& out) const;
    // The lines of the table ("SpecDSI", "SpcM", …) that hold the component "?", in their order, as
    // rows of (0, AssmID, PartID, Amount, the owner's ClassID) and from field 5 on what Met reads of
    // the owner. With Climb (a server: with the products' fields) the same statement climbs on from
    // the owners: every link above them up to the products, each once, in the order of the links,
    // as rows of (1, AssmID, PartID, Amount, …) after the lines; field 5 then tells only whether
    // the climb went on above the row's assembly (its group). For ReadLines.
    static QString LinesSql(const QString& Table, bool Climb);
    // The statement that climbs from the owners of the lines of the table that hold the component
    // "?", for ReadClimb beside a statement of lines that does not climb (one exchange for a server).
    static QString ClimbFromLinesSql(const QString& Table);
    // Reads the next statement of the queue, of LinesSql's rows: each line to Line, its owner to
    // Owners; with Climb, each owner not read before has its links, from the statement's climb.
    void ReadLines(dao::RecordsetQueue& Queue, bool Climb, const std::function<void(const dao::Row&)>& Line,
                   QVector<qint64>& Owners);
    // Reads the next statement of the queue, a climb from the items given (the lines' owners for
    // ClimbFromLinesSql); each item not read before has its links.
    void ReadClimb(dao::RecordsetQueue& Queue, const QVector<qint64>& From);
    // A product found without its links read (a server's totals): nothing above it, and its fields
    // (none: gone from the database, or its class).
    void Known(qint64 ID, std::optional<mUse::Product> Fields);

private:
    QHash<qint64, QVector<Up>> m_above;
    QSet<qint64> m_assm; // met with links above them
    QHash<qint64, std::optional<mUse::Product>> m_products; // met as products
    // While a climbing statement of lines is read: the assemblies met that the climb went on from,
    // each with its fields, a product if no link of the climb lies above it.
    bool m_climbing = false;
    struct Pending {
        qint64 ID = 0;
        std::optional<mUse::Product> Fields;
    };
    std::vector<Pending> m_pending;
    static std::optional<mUse::Product> FieldsOf(const dao::Row& Row, int First);
    struct Loading;
    void LoadLevels(QVector<qint64> Level); // a statement a level, on a file
};

// The products containing the component (Type, ID) through the assembly links, with totals.
// Cycles in the links are cut (an assembly is not climbed again while it is on the current path).
// On a server a material's totals are summed there, in one statement, unless a way is cut.
void FindTopAssm(Links& Links, RootTable& Roots, const ClassList& AssmClasses, int Type, qint64 ID,
                 const ClassList& PartClasses);
void ClimbAssm(qint64 ID, Links& Links, double Mult, double Amount, RootTable& Roots,
               std::set<qint64>& Path);
void AddTopAssm(qint64 ID, double Amount, RootTable& Roots, double Mult);
// Appends to List, for each part in turn, the assemblies holding it with the part's total times the
// line's amount; a part no assembly holds, itself with its total. Met, when given, meets the assemblies.
void PartsToAssm(RootTable& List, const RootTable& Parts, Links* Met = nullptr);
// The class, number, name and signature state of the products found (those of the roots missing
// from the database are left out: blank texts); those the links met as products (Links::Product)
// are not asked again.
QHash<qint64, Product> Products(const RootTable& Roots, const Links* Known = nullptr);
// An empty link map for one search or export.
Links OpenLinks();

// The applicability of the selected rows of a list as a spreadsheet; reports its own errors.
void ExportUseToExcel(cListView& LV);
// Appends the rows of one component to the export table (rows of 8 texts).
void AddUseRows(std::vector<QStringList>& Table, Links& Links, const ComponentInfo& Info);
// Sorts rows 1.. of the export table and writes the workbook; returns the workbook's first sheet
// rows written (n) for tests.
int BuildUseSheet(std::vector<QStringList>& Table, bool Own);

} // namespace mUse

// The chooser between an own item and its purchased analog. Tag: "2" the item, "3" the analog,
// "0" closed by the window's close button. Loaded once (slot 23), hidden after each use.
class frmUseDSIPKI : public QDialog, public SlotInstance<frmUseDSIPKI, 23> {
    Q_OBJECT
public:
    ~frmUseDSIPKI() override;
    QPushButton* cmd2 = nullptr;
    QPushButton* cmd3 = nullptr;
    QString Tag;
    void cmd_Click(int Index);
    // Shows the chooser modally; returns Tag.
    QString ShowModal();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    friend class SlotInstance<frmUseDSIPKI, 23>;
    frmUseDSIPKI();
};
