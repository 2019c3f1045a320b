#pragma once
// Change-journal writers: each turns a record filled by an editor into one journal row.
//
// They write on Ses().DB inside the caller's transaction of Ses().WS and never begin, commit or roll back
// one: the journal row stands or falls with the change it records. Before writing they refuse a
// clock set back (a journal row of the user's own dated after today) with kErrFutureDate; that
// error and every database error reach the caller, whose handler rolls back and shows the
// description.

#include <QString>
#include <QtGlobal>
#include <functional>

class QDate;
class QDateTime;

namespace mLog {

// Application errors carry numbers above this base (as COM's application-defined errors do).
constexpr int kAppErrorBase = -2147221504;
// "Сегодня не может быть " + today's date: a journal row is dated after today.
constexpr int kErrFutureDate = kAppErrorBase + 1;

struct SpcLogRec {
    int SpcTabl = 0;     // ComponentType of the line
    qint64 AssmID = 0;   // the assembly's DSI.ID; not stored (callers write a row only when not 0)
    QString AssmPN;      // base part number of the assembly or part
    QString AssmKN;
    qint64 ActionID = 0; // LogAction.ID
    QString PozN;        // "" is written as "-"
    QString PartPN;
    QString PartKN;
    QString Old;
    QString New;
    QString Isp;         // execution suffix(es): "-", "-01", or several joined by ","
};

struct D28LogRec {
    int D28Tabl = 0;     // ComponentType of the replacement-table row (3, 4, 5, 7)
    QString PartNumb;
    QString KodName;
    QString MnfKod;      // the row's PartMnf
    QString MnfName;
    QString Spare1;      // not written: the replacement-table windows leave them empty
    QString Spare2;
    qint64 ActionID = 0;
    QString Result;      // the caller's description of the change
    QString clGroup;
};

struct SignLogRec {
    QString PartNumb;
    QString KodName;
    qint64 ActionID = 0; // one of the five signature change types
    QString Old;         // the replaced signer, or "-"
};

struct ItemLogRec {
    int ItemTabl = 0;    // 2 for DSI, else ComponentType 3, 4 or 5
    qint64 ItemID = 0;
    QString ItemPN;
    QString ItemKN;
    qint64 ActionID = 0;
    QString Old;
    QString New;
};

// Appends a LogSpc row, or adds the record's executions to the Isp list of today's row of the same
// change (AssmPN, ActionID, PozN, PartPN, Old, New, author): the list stays sorted and names each
// execution once.
void WriteSpcLog(const SpcLogRec& Rec, bool DateGuard = true);
// Appends a LogD28 row; then the replacement-table history, when open, reloads once the caller's
// handler has returned (so after its commit or rollback, never showing an uncommitted row).
void WriteD28Log(const D28LogRec& Rec);
// Appends a LogSign row; the new signer is the logged-in user.
void WriteSignLog(const SignLogRec& Rec);
// Appends a LogItem row.
void WriteItemLog(const ItemLogRec& Rec, bool DateGuard = true);

// A journal text within a column of Size characters (0: any): a list in brackets keeps its first
// items, its last and its count («0 (C101,C102,…,C199; 51)»); another text is cut with "…".
QString FitText(const QString& Text, int Size);

// Today's date as the guard's message writes it: dd, mm, yy with the system's date separator.
QString GuardDateText(const QDate& Date);

// The date guard's message when the journal table holds a row written by the session's user and
// dated after Today (his clock has been set back; the rows of others stop nobody): "Сегодня не может
// быть " and today's date, then which row and what to do; empty when there is none.
QString LaterRowText(const QString& Table, qint64 Today);

// The moment the program takes as now: the journal's rows and its guard, the days of signatures and
// edit stamps. Fixed by a test that compares days; an invalid moment gives the system's clock back.
QDateTime CurrentTime();
void FixCurrentTime(const QDateTime& Moment);

// While one lives (inside the caller's transaction, around many rows of one command), the journal
// writers take the database's moment once and guard each journal table once: the rows of the
// command are dated alike, and the rows it writes itself, dated today, cannot trip the guard.
class OneMoment {
public:
    OneMoment();
    ~OneMoment();
    OneMoment(const OneMoment&) = delete;
    OneMoment& operator=(const OneMoment&) = delete;
};

} // namespace mLog
