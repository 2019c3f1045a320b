// The components window: changes across the executions of an own item (first use, class, name
// note), and the copy of a specification from one assembly to another.

#include "catalogue/frmRefBookComp.h"

#include "catalogue/CatalogueInternal.h"

#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>

using namespace catalogue_internal;

// Fills the list with a blank row and the distinct base numbers of the assemblies that contain
// ItemID, and returns the row to select. With assemblies AB.1, AB.1-01 and AB.2 and Current =
// AB.2, the rows are blank, AB.1, AB.2 and the result is 2.
int frmRefBookComp::FillFirstUseCombo(QComboBox* List, qint64 ItemID, const QString& Current)
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT DSI.PartNumb FROM SpecDSI INNER JOIN DSI ON SpecDSI.AssmID = DSI.ID "
                       "WHERE SpecDSI.PartID = ? ORDER BY DSI.PartNumb"),
        {ItemID}, dao::dbOpenSnapshot);
    List->clear();
    List->addItem(QStringLiteral(" "));
    int found = -1;
    QString prev;
    bool any = false;
    for (; !rs.Eof(); rs.MoveNext()) {
        any = true;
        const QString base = mMain::SplitPNAtDash(mMain::NzStr(rs.Fields(0)));
        // Only the previous base is compared, so dropping duplicates depends on the ORDER BY of
        // the query bringing executions of one base together.
        if (base == prev)
            continue;
        prev = base;
        List->addItem(base);
        if (base == Current)
            found = List->count() - 1;
    }
    // An item of type 1 that no assembly contains can still be marked with a dash. The list then
    // holds only the blank row 0, so the dash is row 1.
    if (!any && m_type == 1) {
        List->addItem(QStringLiteral("-"));
        if (Current == QLatin1String("-"))
            found = 1;
    }
    if (found >= 0)
        return found;
    // Current was not among the rows: 0 points at the blank row when assemblies exist, and -1
    // means there is no row to select because nothing contains the item.
    return any ? 0 : -1;
}

// Writes one first use for all the variants that GetPNVariants puts into IDs. The result is true
// if at least one variant with a readable number was handled; false covers both an empty outcome
// and a database error, which is reported here and not passed on.
bool frmRefBookComp::SetParentDSI(qint64 ItemID, const QString& FirstUse, QList<qint64>& IDs, const QString& ClassGroup)
{
    try {
        const int last = mMain::GetPNVariants(ItemID, IDs, ClassGroup);
        bool done = false;
        // The value returned by GetPNVariants is the last index, not a count, hence the inclusive
        // comparison; the size check keeps at() within the list. Zero entries are skipped as empty
        // slots.
        for (int i = 0; i <= last && i < IDs.size(); ++i) {
            if (IDs.at(i) == 0)
                continue;
            const QString pn = mMain::GetPNByID(2, IDs.at(i));
            if (pn.isEmpty())
                continue;
            // First-use rows are keyed by the part number text, not by the item ID, so the number
            // is looked up first and an item without one is passed over.
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT PartNumbD FROM FirstUseDSI WHERE PartNumbD = ?"), {pn});
            const bool exists = !rs.Eof();
            rs.Close();
            if (exists) {
                // A blank first use is represented by having no row at all: an existing row is
                // deleted, and a missing one is not inserted.
                if (FirstUse.trimmed().isEmpty())
                    Db().Execute(QStringLiteral("DELETE FROM FirstUseDSI WHERE PartNumbD = ?"), {pn});
                else
                    Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbF = ? WHERE PartNumbD = ?"), {FirstUse, pn});
            } else if (!FirstUse.trimmed().isEmpty()) {
                Db().Execute(QStringLiteral("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES (?, ?)"), {pn, FirstUse});
            }
            // Set even when there was nothing to delete, since a blank first use with no row is
            // already the wanted state.
            done = true;
        }
        return done;
    } catch (const std::exception& e) {
        ui::MsgBox(QStringLiteral("Ошибка при обращении к базе!\n") + mMain::ErrDescription(e), ui::vbCritical,
                   QStringLiteral("RefBookComp:SetParentDSI"));
        return false;
    }
}

// Builds the bracketed ID list for an SQL IN clause from all items sharing the base of PN, for
// example " (12,15) " for the IDs 12 and 15. A number that matches nothing in DSI throws, so the
// caller has to be ready for osl::Error.
QString frmRefBookComp::GetIspIDforInSQL(const QString& PN)
{
    const QString base = mMain::SplitPNAtDash(PN);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID, PartNumb FROM DSI WHERE ") + mMain::PrefixCondition(QStringLiteral("PartNumb")),
        mMain::PrefixParams(base), dao::dbOpenSnapshot);
    if (rs.Eof())
        throw osl::Error(100, QStringLiteral("Компонент ") + PN + QStringLiteral(" Не найден в Базе"),
                         QStringLiteral("GetIspIDforInSQL"));
    QStringList ids;
    // A prefix search for AB.1 can also bring AB.10, so the base of each row is compared exactly
    // before its ID is taken.
    for (; !rs.Eof(); rs.MoveNext())
        if (mMain::SplitPNAtDash(mMain::NzStr(rs.Fields(1))) == base)
            ids << QString::number(rs.Fields(0).toLongLong());
    return QStringLiteral(" (") + ids.join(QLatin1Char(',')) + QStringLiteral(") ");
}

// Copies the bracketed note in the name of the selected item to the names of its executions in the
// same class group. Each execution keeps its own text before the bracket and gets only the note
// replaced or added.
void frmRefBookComp::SetIspNameNote()
{
    if (LV.SelectedCount() != 1 || (m_type != 1 && m_type != 2))
        return;
    const int row = LV.GetSelectedItem();
    const QString pn = LV.ItemText(4, row).trimmed();
    // Only a base number can hand its note on; a selected execution with a dash suffix is left
    // alone.
    if (mMain::SplitPNAtDash(pn) != pn)
        return;
    const QString name = LV.ItemText(5, row);
    if (!name.contains(QLatin1Char('[')))
        return;
    QString note;
    mMain::SplitBracketNote(name, &note);
    note = note.trimmed();
    if (note.isEmpty())
        return;
    bool begun = false;
    // Collects the stored names so that the list can be updated after the commit; a rollback then
    // leaves the window agreeing with the database.
    QList<QPair<qint64, QString>> written;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        dao::Recordset rs = Db().OpenRecordset(
            Ses().sqlItem[2] + QStringLiteral(" WHERE clGroup = ? AND ") + mMain::PrefixCondition(QStringLiteral("PartNumb")),
            QVariantList{m_group} + mMain::PrefixParams(pn), dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            if (mMain::SplitPNAtDash(mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")))) != pn)
                continue;
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            const QString own = mMain::NzStr(rs.Fields(QStringLiteral("KodName")));
            // The text before the first bracket is kept and the note appended: "Cover [old]" with
            // the note "new" becomes "Cover [new]", and a name without a bracket simply gains one.
            const QString kn = own.section(QLatin1Char('['), 0, 0).trimmed() + QStringLiteral(" [") + note + QLatin1Char(']');
            Db().Execute(QStringLiteral("UPDATE DSI SET KodName = ? WHERE ID = ?"), {kn, id});
            written.append({id, kn});
        }
        Ses().WS->CommitTrans();
        begun = false;
        // The list shows the new names only once they are stored.
        for (const auto& w : written) {
            // An execution may be absent from the list; its name is stored all the same and only
            // the display step is skipped.
            const int r = mMain::FindLVItemByID(w.first, LV);
            if (r >= 0)
                LV.ItemText(5, r, w.second);
        }
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

// Adds the source's lines from the four specification tables to the target, without removing lines
// the target already has. No error is caught here, so a failure reaches the caller, who also
// decides on any transaction around the copy.
void frmRefBookComp::CopySpc(qint64 SourceID, qint64 TargetID)
{
    // An empty item that kept signatures (a tree approved over it) starts again as an emptied
    // specification does: the copied lines are no change of a checked or approved one.
    if (signing::Journalled(mMain::GetSignature(TargetID)))
        Db().Execute(QStringLiteral("UPDATE DSI SET Signature = 0, Razrab = '', Prov = '', Utv = '' WHERE ID = ?"), {TargetID});
    // Sums the rows inserted by all four statements, so that copying an empty specification does
    // not touch the target's signature at the end.
    int copied = 0;
    copied += Db().Execute(QStringLiteral("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount, DescriptSpc) "
                                           "SELECT ?, PartID, PozN, Amount, DescriptSpc FROM SpecDSI WHERE AssmID = ?"),
                            {TargetID, SourceID});
    copied += Db().Execute(QStringLiteral("INSERT INTO SpcK (AssmID, PartID, PozN, Amount, DescriptSpc) "
                                           "SELECT ?, PartID, PozN, Amount, DescriptSpc FROM SpcK WHERE AssmID = ?"),
                            {TargetID, SourceID});
    // These lines carry reference designators in place of an amount; the materials below carry a
    // unit besides the amount. That is why the column lists differ and cannot be merged into one
    // statement.
    copied += Db().Execute(QStringLiteral("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes, DescriptSpc) "
                                           "SELECT ?, PartID, PozN, RefDes, DescriptSpc FROM SpcR WHERE AssmID = ?"),
                            {TargetID, SourceID});
    copied += Db().Execute(QStringLiteral("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU, DescriptSpc) "
                                           "SELECT ?, PartID, PozN, Amount, MU, DescriptSpc FROM SpcM WHERE AssmID = ?"),
                            {TargetID, SourceID});
    // The signature is only ever raised to kDeveloping: the condition leaves an item already at
    // that state or above it unchanged.
    if (copied > 0)
        Db().Execute(QStringLiteral("UPDATE DSI SET Signature = ? WHERE ID = ? AND (Signature Is Null OR Signature < ?)"),
                     {signing::kDeveloping, TargetID, signing::kDeveloping});
}

// Renames every execution of OldBase within ClassGroup, together with the first-use rows, in one
// transaction. Rows receives the IDs and new numbers only on success; a refusal or an error
// returns false and leaves it as it was. No matching item still gives true, with Rows empty.
bool frmRefBookComp::ChangeGroupPN(const QString& OldBase, const QString& NewBase, const QString& ClassGroup,
                                   QList<QPair<qint64, QString>>& Rows, mLog_ItemLogRec& LogRecord)
{
    // Keeps the number and name as first read, both for the check against later changes and for
    // the journal.
    struct Isp {
        qint64 ID;
        QString OldPN, NewPN, Name;
    };
    QList<Isp> isps;
    bool begun = false;
    try {
        dao::Recordset rs = Db().OpenRecordset(
            Ses().sqlItem[2] + QStringLiteral(" WHERE clGroup = ? AND ") + mMain::PrefixCondition(QStringLiteral("PartNumb")),
            QVariantList{ClassGroup} + mMain::PrefixParams(OldBase), dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString pn = mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")));
            QString suffix;
            if (mMain::SplitPNAtDash(pn, &suffix) != OldBase)
                continue;
            // An item without a dash becomes NewBase itself. Otherwise the suffix is appended
            // exactly as the split returned it, with no dash added here.
            isps.append({rs.Fields(QStringLiteral("ID")).toLongLong(), pn,
                         pn.contains(QLatin1Char('-')) ? NewBase + suffix : NewBase,
                         mMain::NzStr(rs.Fields(QStringLiteral("KodName")))});
        }
        rs.Close();
        // The question comes before the transaction begins, so none stays open while the user
        // thinks. Numbers may change in that time, which is why each is read again before its
        // update. A single item is renamed without asking.
        if (isps.size() > 1) {
            Ses().ModalOpen = true;
            if (ui::MsgBox(QStringLiteral("Изменение группового децимального номера\r\rДа - изменить для всех исполнений\r"
                                          "Нет - прервать выполнение"),
                           ui::vbYesNo | ui::vbQuestion) != ui::vbYes)
                return false;
        }
        Ses().WS->BeginTrans();
        begun = true;
        for (const Isp& i : isps) {
            // Each execution must still carry the number read above.
            if (mMain::GetPNByID(2, i.ID) != i.OldPN)
                throw osl::Error(100, mMain::StaleDataText(QString()));
            // the journal row first: a signed item is renamed only with it
            LogRecord.ItemID = i.ID;
            // The caller's record is refilled for each execution; fields not assigned here keep
            // what the caller put in them and go into each journal row.
            LogRecord.ItemPN = i.OldPN;
            LogRecord.Old = i.OldPN;
            LogRecord.ItemKN = i.Name;
            LogRecord.New = i.NewPN;
            mLog::WriteItemLog(LogRecord, true);
            Db().Execute(QStringLiteral("UPDATE DSI SET PartNumb = ? WHERE ID = ?"), {i.NewPN, i.ID});
            // The first-use rows follow their items' new numbers.
            Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbD = ? WHERE PartNumbD = ?"), {i.NewPN, i.OldPN});
        }
        // First uses name a base: those that name the old one follow it, unless an item of another
        // class group still carries the old base.
        bool baseLeft = false;
        {
            // Runs after the renames and inside the same transaction, so the items just renamed no
            // longer count and only others still carrying OldBase can set the flag.
            dao::Recordset left = Db().OpenRecordset(
                QStringLiteral("SELECT PartNumb FROM DSI WHERE ") + mMain::PrefixCondition(QStringLiteral("PartNumb")),
                mMain::PrefixParams(OldBase));
            for (; !left.Eof() && !baseLeft; left.MoveNext())
                baseLeft = mMain::SplitPNAtDash(mMain::NzStr(left.Fields(0))) == OldBase;
        }
        // PartNumbF is shared by the class groups. If AB.1 became AB.5 here but another group
        // still has AB.1-02, first uses naming AB.1 stay as they are.
        if (!isps.isEmpty() && !baseLeft)
            Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbF = ? WHERE PartNumbF = ?"), {NewBase, OldBase});
        Ses().WS->CommitTrans();
        begun = false;
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbInformation);
        return false;
    }
    Rows.clear();
    for (const Isp& i : isps)
        Rows.append({i.ID, i.NewPN});
    return true;
}

// The items of the shown tab only (an own items' tab: its class group), the rows whose text changes,
// in one transaction: a row that cannot be written leaves every row as it was.
void frmRefBookComp::NormalizeAllPN()
{
    if (!m_editable || m_type < 0)
        return;
    const bool dsi = IsDsiTab();
    // Declared outside the try block so that the error message can name the item being processed
    // when the failure came.
    QString current;
    bool begun = false;
    try {
        Ses().WS->BeginTrans();
        begun = true;
        // The table name is put into the text because SQL parameters can stand only for values.
        // Own items are joined to their class to limit them to the shown group.
        dao::Recordset rs = dsi ? Db().OpenRecordset(QStringLiteral("SELECT DSI.ID, DSI.PartNumb, DSI.Form FROM DSI INNER JOIN "
                                                                    "ClassDSI ON ClassDSI.ID = DSI.ClassID WHERE "
                                                                    "ClassDSI.clGroup = ? ORDER BY DSI.ID"),
                                                     {m_group}, dao::dbOpenSnapshot)
                                : Db().OpenRecordset(QStringLiteral("SELECT ID, PartNumb FROM %1 ORDER BY ID").arg(m_table), {},
                                                     dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            current = mMain::NzStr(rs.Fields(QStringLiteral("PartNumb")));
            if (dsi) {
                const QString pn = mMain::StripBlanks(current);
                const QString form = mMain::NzStr(rs.Fields(QStringLiteral("Form")));
                const QString normalForm = mMain::StripBlanks(form);
                // Number and form are written by one statement, so a row is skipped only when
                // neither would change.
                if (pn == current && normalForm == form)
                    continue;
                Db().Execute(QStringLiteral("UPDATE DSI SET PartNumb = ?, Form = ? WHERE ID = ?"), {pn, normalForm, id});
                // The first-use rows are bound by the part-number text: they follow it.
                if (pn != current) {
                    Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbD = ? WHERE PartNumbD = ?"), {pn, current});
                    // First uses name a base, so only a number without a dash can occur in
                    // PartNumbF. Turning "AB. 1" into "AB.1" updates both columns, while "AB.
                    // 1-01" updates only its own PartNumbD.
                    if (!current.contains(QLatin1Char('-')))
                        Db().Execute(QStringLiteral("UPDATE FirstUseDSI SET PartNumbF = ? WHERE PartNumbF = ?"), {pn, current});
                }
            } else {
                // The work is done on a copy, so current keeps the stored text for the comparison,
                // the rename below and the error message.
                QString pn = current;
                const QString normal = mMain::NormalizeText(pn);
                if (normal == current)
                    continue;
                Db().Execute(QStringLiteral("UPDATE %1 SET PartNumb = ? WHERE ID = ?").arg(m_table), {normal, id});
                // Gets both the old and the new text, and runs inside the transaction so that a
                // failure there also undoes the rename.
                RenameDefaultD28Row(m_type, id, current, normal);
            }
        }
        rs.Close();
        Ses().WS->CommitTrans();
        begun = false;
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(current + QStringLiteral("\r\r") + mMain::ErrDescription(e), ui::vbInformation);
    }
}
