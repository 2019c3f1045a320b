// Component records: filling one from its item or replacement-table row, finding an item, and the
// find-or-add of an item by its part number.
#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"

#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

namespace mSpcEdit {

using namespace spc_internal;

namespace {

QString Text(const dao::Recordset& rs, const QString& field)
{
    return mMain::NzStr(rs.Fields(field));
}

// The pointer form of the cast gives null for other exceptions instead of throwing, and their text
// is then read as UTF-8.
QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

// The table's signers go into the slots 2 to 4; slot 1 is left as it was.
void FillSigners(ComponentInfo& Comp, const dao::Recordset& rs)
{
    Comp.Signers(2) = Text(rs, QStringLiteral("Razrab"));
    Comp.Signers(3) = Text(rs, QStringLiteral("Prov"));
    Comp.Signers(4) = Text(rs, QStringLiteral("Utv"));
}

} // namespace

// Types 0 to 2 and 6 are read by Comp.ID from the items, types 3, 4, 5 and 7 by Comp.RecID from
// the replacement table. False means not found or, outside a transaction, a failed read already
// shown in a box.
bool GetComponentInfo(ComponentInfo& Comp)
{
    try {
        const int type = Comp.ComponentType;
        const bool own = type <= 2 || type == 6;
        // Checked before the type is used as an index into the query table. The error is thrown
        // inside the try block, so it is reported like a failed read.
        if (!own && type != 3 && type != 4 && type != 5 && type != 7)
            throw osl::RuntimeError(9);
        // a lookup: inside a write it leaves the component's row free for other users' edits
        dao::Recordset rs =
            own ? Db().OpenRecordset(Ses().sqlItem[2] + QStringLiteral(" WHERE Item.ID = ?"), {Comp.ID},
                                     dao::dbOpenSnapshot | dao::dbReadOnly)
                : Db().OpenRecordset(Ses().sqlD28[size_t(type)] + QStringLiteral(" WHERE D28.ID = ?"), {Comp.RecID},
                                     dao::dbOpenSnapshot | dao::dbReadOnly);
        // Only these fields are emptied. ID, Format, MnfName and the signers keep what the caller
        // had in them, so the result has to be tested before they are used.
        if (rs.Eof()) {
            Comp.Group.clear();
            Comp.Class.clear();
            Comp.PartNumb.clear();
            Comp.KodName.clear();
            Comp.PartMnf.clear();
            Comp.Descript.clear();
            Comp.ClassID = 0;
            return false;
        }
        Comp.Group = Text(rs, QStringLiteral("clGroup"));
        Comp.Class = Text(rs, QStringLiteral("clName"));
        Comp.ClassID = LongOf(rs.Fields(QStringLiteral("ClassID")));
        Comp.PartNumb = Text(rs, QStringLiteral("PartNumb"));
        Comp.KodName = Text(rs, QStringLiteral("KodName"));
        Comp.ExtIDlink = Text(rs, QStringLiteral("ExtIDlink"));
        switch (type) {
        case 0: case 1: case 2:
            Comp.Format = Text(rs, QStringLiteral("Form"));
            // These items have no separate manufacturer's code, so the part number stands in both
            // fields.
            Comp.PartMnf = Comp.PartNumb;
            Comp.Descript = Text(rs, QStringLiteral("Descript"));
            if (type != 0) {
                Comp.Signature = IntOf(rs.Fields(QStringLiteral("Signature")));
                FillSigners(Comp, rs);
            }
            break;
        case 3: case 4: case 5: case 7:
            // What Format holds depends on the type: K1 for types 3 and 4, the unit for the
            // materials.
            Comp.Format = Text(rs, type <= 4 ? QStringLiteral("K1") : QStringLiteral("MU"));
            // Replaces the caller's ID with that of the item the row belongs to, while RecID goes
            // on naming the replacement row.
            Comp.ID = LongOf(rs.Fields(QStringLiteral("PKIID")));
            Comp.PartMnf = Text(rs, QStringLiteral("PartMnf"));
            Comp.MnfName = Text(rs, QStringLiteral("MnfName"));
            Comp.Descript = Text(rs, QStringLiteral("PKI.Descript"));
            break;
        default:
            break;
        }
        return true;
    } catch (const std::exception& e) {
        // Inside a transaction the error must reach the code that opened it, which has to roll
        // back. A box and a plain false would let it go on and commit.
        if (InTransaction())
            throw;
        ui::MsgBox(ErrorText(e) + QStringLiteral("\rmSpcEdit:GetComponentInfo"), ui::vbOKOnly);
        return false;
    }
}

// Finds an item by the first key that is set: ID, then PartNumb, then KodName for types 3 and 4
// only. Returns its ID, or 0 when no key is set, the type has no query, nothing matches or the
// read fails outside a transaction.
qint64 GetItemData(ComponentInfo& Comp)
{
    try {
        const int type = Comp.ComponentType;
        if (type < 0 || type > 7)
            throw osl::RuntimeError(9);
        // Types 0 to 2 share the query at index 2, so the type of the item found is not checked
        // here. EndEditSpc does that itself.
        const QString& sql = Ses().sqlItem[size_t(type < 3 ? 2 : type)];
        QString where;
        QVariant value;
        if (Comp.ID != 0) {
            where = QStringLiteral(" WHERE Item.ID = ?");
            value = Comp.ID;
        } else if (!Comp.PartNumb.isEmpty()) {
            where = QStringLiteral(" WHERE Item.PartNumb = ?");
            value = Comp.PartNumb;
        } else if ((type == 3 || type == 4) && !Comp.KodName.isEmpty()) {
            where = QStringLiteral(" WHERE Item.KodName = ?");
            value = Comp.KodName;
        } else {
            return 0;
        }
        if (sql.isEmpty())
            return 0;
        // The key has already been copied to value, so clearing is possible now. After a miss ID
        // is 0 and PartNumb empty, but the other fields keep their old contents.
        Comp.PartNumb.clear();
        Comp.ID = 0;
        dao::Recordset rs = Db().OpenRecordset(sql + where, {value}, dao::dbOpenSnapshot);
        if (rs.Eof())
            return 0;
        Comp.ID = LongOf(rs.Fields(QStringLiteral("ID")));
        Comp.Group = Text(rs, QStringLiteral("clGroup"));
        Comp.Class = Text(rs, QStringLiteral("clName"));
        Comp.ClassID = LongOf(rs.Fields(QStringLiteral("ClassID")));
        Comp.PartNumb = Text(rs, QStringLiteral("PartNumb"));
        Comp.KodName = Text(rs, QStringLiteral("KodName"));
        Comp.Descript = Text(rs, QStringLiteral("Descript"));
        switch (type) {
        case 0: case 2:
            Comp.Format = Text(rs, QStringLiteral("Form"));
            break;
        // Here the signature and signers are read for type 1 only, whereas GetComponentInfo reads
        // them for type 2 as well.
        case 1:
            Comp.Format = Text(rs, QStringLiteral("Form"));
            Comp.Signature = IntOf(rs.Fields(QStringLiteral("Signature")));
            FillSigners(Comp, rs);
            break;
        case 3: case 4:
            Comp.Format = Text(rs, QStringLiteral("K1"));
            break;
        case 5: case 7:
            Comp.Format = Text(rs, QStringLiteral("MU"));
            break;
        default:
            break;
        }
        return Comp.ID;
    } catch (const std::exception& e) {
        if (InTransaction())
            throw;
        ui::MsgBox(ErrorText(e) + QStringLiteral("\rGetItemData"), ui::vbOKOnly);
        return 0;
    }
}

// True only when a new row was added. False covers both an existing item and a failure, which the
// caller tells apart by Comp.ID. For an existing item the stored values replace those passed in
// Comp.
bool CreatrItem(ComponentInfo& Comp)
{
    try {
        const int type = Comp.ComponentType;
        QString table;
        switch (type) {
        case 0: case 1: case 2: case 6: table = QStringLiteral("DSI"); break;
        case 3: table = QStringLiteral("PKIK"); break;
        case 4: table = QStringLiteral("PKIR"); break;
        case 5: case 7: table = QStringLiteral("Material"); break;
        default: throw osl::RuntimeError(9);
        }
        const bool own = table == QLatin1String("DSI");
        Comp.ID = 0;
        // A table name cannot be a query parameter, so it is inserted into the text, but only from
        // the fixed names above. The part number goes in as a parameter. No snapshot is asked for,
        // since the same recordset may add the row.
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE PartNumb = ?").arg(table),
                                               {Comp.PartNumb});
        bool added = false;
        if (!rs.Eof()) {
            Comp.ID = LongOf(rs.Fields(QStringLiteral("ID")));
            Comp.ClassID = LongOf(rs.Fields(QStringLiteral("ClassID")));
            Comp.KodName = Text(rs, QStringLiteral("KodName"));
            Comp.Descript = Text(rs, QStringLiteral("Descript"));
            if (type == 3 || type == 4) {
                Comp.Format = Text(rs, QStringLiteral("K1"));
            } else if (type == 5 || type == 7) {
                Comp.Format = Text(rs, QStringLiteral("MU"));
            } else {
                Comp.Author = Text(rs, QStringLiteral("Author"));
                Comp.Format = Text(rs, QStringLiteral("Form"));
            }
        } else {
            rs.AddNew();
            rs.SetField(QStringLiteral("ClassID"), Comp.ClassID);
            rs.SetField(QStringLiteral("PartNumb"), Comp.PartNumb);
            rs.SetField(QStringLiteral("KodName"), Comp.KodName);
            rs.SetField(QStringLiteral("Descript"), Comp.Descript);
            if (type == 3 || type == 4) {
                rs.SetField(QStringLiteral("K1"), Comp.Format);
            } else if (type == 5 || type == 7) {
                rs.SetField(QStringLiteral("MU"), Comp.Format);
            } else if (own) {
                rs.SetField(QStringLiteral("Author"), Comp.Author);
                rs.SetField(QStringLiteral("Form"), Comp.Format);
                rs.SetField(QStringLiteral("DateE"), TodayNumber());
                rs.SetField(QStringLiteral("ExtIDlink"), QStringLiteral("<>"));
            }
            rs.Update();
            // The new ID can be asked for only after Update has stored the row.
            Comp.ID = rs.LastInsertID();
            added = true;
        }
        // Done for found and added items alike, because a found one has brought its own ClassID.
        // Type 6 uses the classes of type 2.
        mMain::GetClassByID(type == 6 ? 2 : type, Comp.ClassID, Comp.Group, Comp.Class);
        return added;
    } catch (const std::exception& e) {
        // Comp.ID 0 tells the caller that nothing was found or added.
        Comp.ID = 0;
        if (InTransaction())
            throw;
        ui::MsgBox(ErrorText(e), ui::vbCritical, QStringLiteral("CreatrItem"));
        return false;
    }
}

} // namespace mSpcEdit
