#pragma once
// The changes the where-used window makes to found specification lines: replacing the component,
// changing the amount, deleting the line. Each change is split into a check, made before any
// transaction so that questions can be asked with nothing locked, and a write, made inside the
// caller's transaction after the line has been read again.

#include "startup/SpcTypes.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <vector>

namespace UseLines {

struct Request {
    int Kind = 2;          // line kind: 2 SpecDSI, 3 SpcK, 4 SpcR, 5 SpcM, 7 SpcC
    int CompType = 2;      // for SpecDSI lines the component's own type (0 document, 1 assembly, 2 part)
    qint64 AssmID = 0;     // the owner
    qint64 PartID = 0;     // the component (item ID for kind 2, replacement row otherwise)
    QString RefDes;        // one designator (kind 4) when OneRefDes
    bool OneRefDes = false;
    QString AssmPN;        // the owner's part number
    int Signature = 0;     // the owner's level; journal rows above 2
    QString Field;         // "PartID", "Amount" or "Del"
    QVariant OldValue;
    QVariant NewValue;     // new PartID or new amount
    QString NewPN;         // the new component's part number (PartID)
    int WholeRows = 0;     // designator rows merged into this whole-line request (MergeWholeLines)
    bool Merged = false;   // taken over by another request of the same line: nothing to write
    SpcLine Line;          // the line as read by Read
    SpcEditRequest Written; // the request as the writer left it (the main window's notice)
};

QString TableOf(int Kind);
// Reads the line into Req.Line; false when it is gone (or its designator is gone).
bool Read(Request& Req);
// The line's amount as the count of a change: the designators of a whole purchased electronics
// line, else 1 for a designator row; every other kind 1.
int CountOf(const Request& Req);
// "" when the change may be made, else the refusal (rights, signer, a duplicate line).
QString Check(Request& Req, bool CheckSigner);
// The refusal of a change whose line another user changed since the search.
QString StaleText();
// Whether the amount read into Req.Line is still the one the list showed (Req.OldValue, its text).
bool AmountAsShown(const Request& Req);
// Designator rows that together name every designator of their line become one request for the
// whole line (the first of them; the others are marked Merged), so that the line changes as a whole
// and keeps its position.
void MergeWholeLines(std::vector<Request>& Plan);
// Writes the change through the specification writers (owner stamp and journal rows included),
// inside the caller's transaction. Reads the line again first and raises an error when it is gone
// or now refused.
void Write(Request& Req, bool CheckSigner);
// Writes every request of Plan inside the caller's transaction, the owners' rows held first and the
// lines written in the order of their owners' keys (then their own), so that two users changing
// lines of the same assemblies never wait for each other in turn, whatever the order of their lists.
// At is the index in Plan of the request being written (for the caller's message on an error).
void WriteInKeyOrder(std::vector<Request>& Plan, bool CheckSigner, size_t& At);
// The request of the read line (the notice for the main window's list before the write).
SpcEditRequest Notice(const Request& Req);

} // namespace UseLines
