#pragma once
// Small pieces shared by the replacement-table sources.

#include "startup/Services.h"
#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace d28_internal {

// A write transaction of the program's workspace is open: errors go to the caller, who rolls back
// before any box is shown.
inline bool InTransaction() { return Ses().WS && Ses().WS->TransactionDepth() > 0; }

inline qint64 LongOf(const QVariant& v) { return dao::IsNull(v) ? 0 : v.toLongLong(); }
inline QString Nz(const QVariant& v) { return dao::IsNull(v) ? QString() : v.toString(); }

// A list caption or cell read as a row ID; 0 for a text that is no number.
inline qint64 IdOf(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Colours and images of the replacement-table lists.
constexpr int kEditColor = RGB(7, 164, 37);
constexpr int kGreyColor = RGB(63, 65, 64);
constexpr int kNewRowBack = RGB(232, 238, 242);
constexpr int kKeyBack = RGB(235, 235, 235);
constexpr int kBaseRowBack = RGB(245, 199, 119);
constexpr int kIconChange = 22;
constexpr int kIconRequired = 23;

inline const QString kSys = QStringLiteral("<>");

using mMain::RollbackQuietly;

// Deletes a row of Table (a row of holder type Type) inside the caller's transaction; the external
// code it held becomes free in the same transaction, once the row is gone.
inline void DeleteRow(int Type, const QString& Table, qint64 ID)
{
    Q_ASSERT(Table.startsWith(QLatin1String("D28"))); // the holder table of Type
    Q_UNUSED(Table);
    Svc().DeleteExtIDHolder(Type, ID);
}

// The documents folder of an item table's data sheets.
inline QString DataSheetFolder(int type)
{
    switch (type) {
    case 3: return Ses().DocFolders.PKIK;
    case 4: return Ses().DocFolders.PKIR;
    case 5: return Ses().DocFolders.MaterialAssm;
    case 7: return Ses().DocFolders.MaterialPart;
    default: return QString();
    }
}

// Points the data-sheet link of the saved rows ids of table at file (empty: no link), in one
// transaction with StillAsShown, the caller's re-read of those rows: false, nothing written, when it
// finds a row another user changed (the file may have taken a while to choose).
template <class Check>
bool SetFileSpec(const QString& table, const QList<qint64>& ids, const QString& file, const Check& StillAsShown)
{
    bool begun = false;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        if (!StillAsShown()) {
            RollbackQuietly(begun);
            return false;
        }
        if (!ids.isEmpty()) {
            QStringList marks;
            dao::Params params{file};
            for (qint64 id : ids) {
                marks << QStringLiteral("?");
                params << id;
            }
            Db().Execute(
                QStringLiteral("UPDATE %1 SET FileSpec = ? WHERE ID IN (%2)").arg(table, marks.join(QLatin1Char(','))),
                params);
        }
        Ses().WS->CommitTrans();
        begun = false;
        return true;
    } catch (...) {
        RollbackQuietly(begun);
        throw;
    }
}

} // namespace d28_internal

class cListView;

namespace d28_internal {

// The services other subsystems install (see ReplacementCalls.h); each does nothing while none is.
void ShowListMenu(cListView& LV);
void FindUse(int Kind, qint64 ID, bool PKIflag);
QString AddExtID(int Type, qint64 RowID, const QString& Current);

// Whether the key event held Ctrl: the main window's key hook, or the event's own shift state.
inline bool CtrlHeld(int Shift) { return Ses().CtrlDown || (Shift & 2) != 0; }

// Windows virtual-key codes the lists test.
constexpr int vkInsert = 0x2D;
constexpr int vkDelete = 0x2E;
constexpr int vkF3 = 0x72;

} // namespace d28_internal
