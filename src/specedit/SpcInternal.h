#pragma once
// Small helpers shared by the files of specification editing.

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"

#include <QString>
#include <QVariant>

namespace mSpcEdit {
// The message of error 106.
QString GroupPozText(const QString& BasePN, const QString& Code);
}

namespace spc_internal {

inline int IntOf(const QVariant& v)
{
    return dao::IsNull(v) ? 0 : v.toInt();
}

inline qint64 LongOf(const QVariant& v)
{
    return dao::IsNull(v) ? 0 : v.toLongLong();
}

// Blanks off both ends (blanks only, as the texts of the lists are trimmed).
inline QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Signer names compare exactly (case-sensitive), in the edit rules and in the signing menus alike.
inline bool SameUser(const QString& a, const QString& b)
{
    return a == b;
}

// Ses().ModalOpen set while an editing routine's dialog is up, cleared on every way out of the routine,
// so that no error path leaves the next drag start ignored.
class ModalOpenScope {
public:
    ModalOpenScope() { Ses().ModalOpen = true; }
    ~ModalOpenScope() { Ses().ModalOpen = false; }
    ModalOpenScope(const ModalOpenScope&) = delete;
    ModalOpenScope& operator=(const ModalOpenScope&) = delete;
    void End() { Ses().ModalOpen = false; }
};

// True while the program's workspace has a transaction open: routines that would show their own
// error box pass the error to the caller instead, whose handler rolls back before any box appears.
inline bool InTransaction()
{
    return Ses().WS && Ses().WS->TransactionDepth() > 0;
}

// A list cell read as a whole number; a text that is no number is the platform's type mismatch.
int CellNumber(const QString& text);

// The position as a list shows it: none for "-" and for positions that begin with "0".
QString ShownPoz(const QString& poz);

} // namespace spc_internal
