#pragma once
// Specification documents of the specification window: writing the group specification view into
// word-processor documents made from the templates "Гр_Спец" and "Гр_Спец_10", reading a typed
// specification document back into the window's list, and saving what was read.
//
// The window (frmSpc) owns its list, columns, panels and caption; these routines take what they
// need explicitly and tell the window through return values and callbacks what to do next.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

class cListView;

namespace mSpcDoc {

// ---- writing (the "Экспорт" panel)

// What the writer needs of the window's selection record.
struct SpcDocSel {
    qint64 BaseID = 0;    // DSI.ID of the base item (signers of the title block)
    QString BasePN;       // base decimal number
    QString BaseName;     // base name ("code [name]"; the bracketed part goes into the title block)
    QString BasePrimen;   // first use of the base
    QStringList Names;    // per execution column, from the first one: the execution's code
};

// One row of a document: entry 0 the view row's marker ("_" on a section heading), 1..16 the table
// cells (1 format, 2 zone, 3 position, 4 designation, 5 name, 6..15 quantities, 16 notes).
using DocRow = std::vector<QString>;

// Rows of the document whose position 0 is the view column FirstCol (the quantities of FirstCol ..
// FirstCol + 9, never past LastIspCol). Columns of the view: 0 marker/ID, 4 format, 5 position,
// 6 designation, 7 name, NotesCol notes.
std::vector<DocRow> FillDocRows(const cListView& LV, int FirstCol, int LastIspCol, int NotesCol);

// Writes the whole view: one document per ten execution columns (FirstIspCol .. LastIspCol), the
// first from "Гр_Спец.dot", the others from "Гр_Спец_10.dot"; each is saved into the user's
// document folder and opened with the desktop. Errors are shown in a box titled "FrmSpc:Spc2DOC".
// Returns the paths of the documents written (a document stopped half-way by an error included).
QStringList Spc2DOC(const cListView& LV, int FirstIspCol, int LastIspCol, int NotesCol,
                    const SpcDocSel& Sel);

// ---- reading (the " Импорт  " panel) and saving ("Сохранить в Базе")

// Reading state kept by the window between reading a document and saving it.
struct SpcDocState {
    QString DocPath;
    QString DocPN;        // decimal number of the base
    QString DocKN;        // name of the base
    QString DocRazrab;    // developer from the title block
    QString DocForm;      // format of the assembly drawing
    QStringList IspHeads; // entry i: head of list column 8 + i ("-" for the base, else the suffix)
    QStringList IspKN;    // entry i: name of a new execution item of list column 8 + i
    std::vector<int> IspCols; // entry i: table column (6..15) of execution i
    bool NoIspInBase = false; // no execution named in the document exists in the database
    QStringList RowRefDes;    // per list row: notes of a purchased-component row (designators expanded)
    QStringList RowMU;        // per list row: the unit of a material row
};

// What the reader asks of the window while it reads.
struct ImportCalls {
    // Empty upload view: set DiffBases off, set up the specification view's columns with the
    // position column shown and one execution column per head (list column 8 + i = Heads[i]),
    // and give the window the computed width.
    std::function<void(const QStringList& Heads)> SetupColumns;
    std::function<void(const QString& Caption)> SetCaption;
    std::function<void()> BringToTop;
};

// The first list column of the executions in the upload view.
constexpr int kFirstIspCol = 8;

// Asks for a file, opens it and reads it into LV (the window has hidden panels 1 and 3 before).
// True when the document passed every check: the window then offers panel 3 (the save). False when
// the user cancelled the file choice, or after the message of a failed check (the list keeps what
// was read).
bool ImportSpcFromDoc(cListView& LV, SpcDocState& St, const ImportCalls& Calls);

// Stores the rows of LV read by ImportSpcFromDoc in one transaction; LastIspCol is the list column
// of the last execution (kFirstIspCol + IspHeads.size() - 1). The list empties row by row. True after
// a successful save and its box "Данные успешно сохранены в Базе": the window then returns to its
// empty upload view. False after a failure box; nothing of the save is left in the database.
bool SaveImportedSpc(cListView& LV, SpcDocState& St, int LastIspCol,
                     const std::function<void()>& BringToTop = {});

// The normalised decimal number of a typed text, "" when it is no valid decimal number.
QString NormalDecN(const QString& Text);

} // namespace mSpcDoc
