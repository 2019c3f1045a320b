#pragma once
// The in-place cell editor both replacement-table windows share: what an edited cell of a saved row
// writes, and the short transactions that write it or store a complete new row.

#include "platform/dao/dao.h"
#include "startup/mLog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>

class cListView;
class QComboBox;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QWidget;

namespace d28_internal {

// The replacement-table fields a list cell edits.
enum class D28Field { None, Mnf, Code, Supp, PartSupp, Status, Descr, Depend };

// Makes a list's in-place editors, hidden, on its viewport: a line, a many-line text (no longer than
// a column holds) and a list to choose from; Watcher gets their events.
void NewCellEditors(cListView& LV, QObject* Watcher, QLineEdit*& Line, QPlainTextEdit*& Text, QComboBox*& List);

// Hides the open editor and forgets it; the text it held, trimmed.
QString CloseEditor(QPointer<QWidget>& open, bool& editing);

// Where a window's list shows the fields a cell edits; -1 for a field it does not show.
struct FieldColumns {
    int mnf = -1, code = -1, supp = -1, partSupp = -1, status = -1, descr = -1, depend = -1;
};
D28Field FieldAt(const FieldColumns& Columns, int Col);

// Ends the edit of a list cell: closes the editor and gives the new and the old text of the cell;
// false where there is nothing to write (cancelled, the row gone, an empty or unchanged text).
bool EndedCellEdit(QPointer<QWidget>& open, bool& editing, const cListView& LV, int Row, int Col, bool Cancel,
                   QString& NewText, QString& OldText);

// What the edit of a saved row's cell writes: the column, its value, the journal action and result.
struct CellWrite {
    QString set;
    QVariant value;
    qint64 action = 0;
    QString result;
};

// The write of Field for the new text; false where nothing is written (a field no cell edits, or a
// name picked from the list that is gone meanwhile: the user was told).
bool PlanCellWrite(D28Field Field, const QString& NewText, const QString& OldText, CellWrite& Write);

// Whether the row's key (manufacturer, code, supplier, supplier code) with the edited field taking
// the new text names another row already; the user is told.
bool KeyTaken(int Type, const QString& PartNumb, std::array<QString, 4> Key, D28Field Field, const QString& NewText);

// Writes a saved row's cell with its journal row (when the write has an action) in one short
// transaction that re-reads the row first. False when it was stale or its key taken meanwhile (the
// user was told). Errors reach the caller, Begun tells it whether to roll back.
bool WriteSavedCell(const QString& Table, const CellWrite& Write, const QString& Where, const dao::Params& Params,
                    const std::function<bool()>& Stale, mLog::D28LogRec& Log, bool& Begun);

// Stores a complete new row (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec)
// with its journal row; its ID, or 0 when another client stored the same row first (Duplicate tells
// the user).
qint64 InsertRow(const QString& Table, const dao::Params& Values, const mLog::D28LogRec& Log, bool& Begun,
                 const std::function<void()>& Duplicate);

// The saved row the delete key acts on, when the user may delete (Right) and one row is selected: its
// list row and ID. A new row, not saved yet, is only taken off the list. False: nothing to delete.
bool RowToDelete(cListView& LV, bool Right, int& Row, qint64& Id);

// Tells where the row is used (then false), else asks whether PartNumb's row is to be deleted.
bool ConfirmRowDelete(qint64 Id, int Type, const QString& PartNumb);

// Deletes the row with its journal row in one short transaction that re-reads first (Stale, and the
// row's uses): false, nothing written, when it changed meanwhile (the user was told). Errors reach
// the caller, Begun tells it whether to roll back.
bool DeleteSavedRow(int Type, const QString& Table, qint64 Id, const std::function<bool()>& Stale,
                    const mLog::D28LogRec& Log, bool& Begun);

// Links the chosen rows of a list to a data sheet (Mode 1: a file the user picks, once Choosing has
// said where to look) or clears their link (Mode 2). The saved rows Ids of Table are re-read by
// StillAsShown before the file is chosen and again with the write (the user is told when one
// changed); the link then shows in column Column of Rows. Errors reach the caller.
void LinkDataSheet(int Mode, cListView& LV, int Column, const QString& Table, const QList<int>& Rows,
                   const QList<qint64>& Ids, const std::function<bool()>& StillAsShown,
                   const std::function<void()>& Choosing = {});

// Moves the list's cell frame from the row OldRow (-1: none) to the cell (Row, Col), or takes it off
// when Show is false.
void MoveCellFrame(cListView& LV, int Row, int Col, bool Show, int OldRow);

} // namespace d28_internal
