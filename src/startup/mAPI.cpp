/*
 * Prepares the session for work with the database and offers a few small system helpers.
 * LoadSystemIDs() looks up the rows the program relies on and keeps their ids in Ses(), driven by
 * two tables that pair a text with a Session field. InitSQL() fills the query texts, indexed by
 * component type, and calls ReadConfig() for the document roots. Both write to the shared session,
 * LoadSystemIDs() needs an open database, and InitSQL() needs Ses().DbDir and Ses().CfgPath set
 * beforehand.
 */
#include "startup/mAPI.h"

#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstring>

namespace mAPI {

namespace {

// The change types in the order they are looked up; a null field marks a type that must exist
// but whose id the program does not keep.
struct ChangeTypeEntry {
    // Compared with LogAction.ChangeType and stored as UTF-8, so it is converted with fromUtf8()
    // before the lookup.
    const char* text;
    // A pointer to member, so that the table can name the target without a session object; it is
    // applied as Ses().*field.
    qint64 Session::*field;
};

// The last entry has a special role: LoadSystemIDs() inserts it when the table lacks it, while any
// other absent entry ends the load. A new type therefore goes before the last line, or it would
// take over that role and "Удалены все записи" would become mandatory.
const ChangeTypeEntry kChangeTypes[] = {
    {"Добавлен", &Session::actAdded},
    {"Удален", &Session::actDeleted},
    {"Изменена позиция", &Session::actPozChanged},
    {"Изменено поз.обозначение", &Session::actRefDesChanged},
    {"Добавлен Производитель", &Session::actMnfAdded},
    {"Изменен Производитель", &Session::actMnfChanged},
    {"Удален Производитель", nullptr},
    {"Добавлен Код Производителя", &Session::actMnfCodeAdded},
    {"Изменен Код Производителя", &Session::actMnfCodeChanged},
    {"Изменен Статус", &Session::actStatusChanged},
    {"Добавлен документ", nullptr},
    {"Удален документ", &Session::actDocDeleted},
    {"Добавлен Поставщик", &Session::actSuppAdded},
    {"Удален Поставщик", &Session::actSuppDeleted},
    {"Добавлен компонент", &Session::actCompAdded},
    {"Удален компонент", &Session::actCompDeleted},
    {signing::kSignatures[0].put, &Session::actSignDevSet},
    {signing::kSignatures[1].put, &Session::actSignChkSet},
    {signing::kSignatures[2].put, &Session::actSignAppSet},
    {signing::kSignatures[0].replaced, &Session::actSignDevChanged},
    {signing::kSignatures[1].replaced, &Session::actSignChkChanged},
    {"Добавлен аналог ПКИК", &Session::actAnalogAdded},
    {"Изменен аналог ПКИК", &Session::actAnalogChanged},
    {"Удален аналог ПКИК", &Session::actAnalogDeleted},
    {"Изменен коэффициент", &Session::actK1Changed},
    {"Изменен PartNumber", &Session::actPNChanged},
    {"Изменен Varnik Code", &Session::actCodeChanged},
    {"Изменена единица измерения", &Session::actMUChanged},
    {"Удалены все записи", nullptr},
};

// A system record: a class of a component type (table empty) or the first row whose column
// equals the text.
struct SystemRecordEntry {
    // Selects the kind of lookup: 0 or more goes to GetClassIDByName(), a negative value to
    // GetIDByValue() with table and column.
    int classType;      // component type of the class table, or -1
    // Null together with column in the class entries, which do not read either of them.
    const char* table;  // row lookups
    const char* column;
    const char* text;
    // Null when the record only has to exist and its id is not kept.
    qint64 Session::*field;
    // Shown to the user when the lookup gives 0.
    const char* message;
};

// Checked from top to bottom, and the first record not found ends the load, so the user sees one
// message at a time.
const SystemRecordEntry kSystemRecords[] = {
    {2, nullptr, nullptr, "Сборочный чертеж", nullptr, "В Базе не найден класс Сборочный чертеж"},
    {2, nullptr, nullptr, "_Kit", &Session::ClsKitID, "В Базе не найден класс _Kit"},
    {2, nullptr, nullptr, "Документация", &Session::ClsDocID, "В Базе не найден класс Документация"},
    {2, nullptr, nullptr, "Сборка", &Session::ClsAssmID, "В Базе не найден класс Сборка"},
    {2, nullptr, nullptr, "Деталь", &Session::ClsPartID, "В Базе не найден класс Деталь"},
    {5, nullptr, nullptr, "Материал", nullptr, "В Базе не найден класс Материал"},
    {2, nullptr, nullptr, "Комплект", &Session::ClsSetID, "В Базе не найден класс Комплект"},
    {-1, "Mnf", "MnfName", "<>", &Session::SysMnfID, "В Базе не найден системный производитель '<>'"},
    {-1, "Mnf", "MnfName", "<noname>", &Session::NonameMnfID, "В Базе не найден производитель '<noname>'"},
    // The message spells "ПKИK" with Latin K letters, as users know it.
    {-1, "PKIK", "PartNumb", "<>", nullptr, "В Базе не найден системный ПKИK '<>'"},
    {-1, "Suppliers", "SuppName", "<>", &Session::SysSuppID, "В Базе не найден системный поставщик '<>'"},
    {-1, "Status", "StName", "Kit", &Session::KitStatID, "В Базе не найден статус ПКИ Kit"},
    {-1, "Status", "StName", "<>", &Session::SysStatID, "В Базе не найден системный статус ПКИ '<>'"},
    {-1, "TypeMTRL", "GeomMTRL", "Блок", &Session::GeomIDBlock, "В Базе не найден тип материала 'Блок'"},
    {-1, "TypeMTRL", "GeomMTRL", "Лист", &Session::GeomIDSheet, "В Базе не найден тип материала 'Лист'"},
    {-1, "TypeMTRL", "GeomMTRL", "Профиль", &Session::GeomIDProfile, "В Базе не найден тип материала 'Профиль'"},
    {-1, "TypeMTRL", "GeomMTRL", "Круг", &Session::GeomIDRound, "В Базе не найден тип материала 'Круг'"},
};

// A root folder from a configuration line: separators as "/", ending in "/" unless empty.
QString RootFromConfigLine(QString line)
{
    // For example " D:\Docs " becomes "D:/Docs/", and "D:/Docs/" stays as it is. A blank line
    // gives an empty root and not "/", which would mean the file system root.
    line = line.trimmed();
    line.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!line.isEmpty() && !line.endsWith(QLatin1Char('/')))
        line += QLatin1Char('/');
    return line;
}

} // namespace

// Returns false after telling the user what is wrong, and true only when both tables have been
// worked through. Ids are stored as they are found, so after a false result the fields of the
// entries before the failing one are already set.
bool LoadSystemIDs()
{
    try {
        // Error 91 carries the text of the last failed connection when there is one, which tells
        // the user more than the general text for 91.
        if (!Ses().DB)
            throw osl::Error(91, mMain::LastConnectError().isEmpty()
                                     ? osl::RuntimeErrorText(91)
                                     : mMain::LastConnectError());
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM LogAction"));
        const int count = static_cast<int>(std::size(kChangeTypes));
        for (int i = 0; i < count; ++i) {
            const QString text = QString::fromUtf8(kChangeTypes[i].text);
            qint64 id = 0;
            bool found = false;
            // Bof and Eof together mean an empty recordset, where there is nothing to search.
            // Every type then counts as not found, so an empty LogAction already fails at the
            // first entry.
            if (!(rs.Bof() && rs.Eof())) {
                rs.FindFirst(QStringLiteral("ChangeType"), text);
                if (!rs.NoMatch()) {
                    found = true;
                    id = rs.Fields(QStringLiteral("ID")).toLongLong();
                }
            }
            if (found) {
                if (kChangeTypes[i].field)
                    Ses().*kChangeTypes[i].field = id;
            } else if (i < count - 1) {
                rs.Close();
                ui::MsgBox(QStringLiteral("Ошибка в таблице LogAction"), ui::vbExclamation);
                return false;
            } else {
                Db().Execute(QStringLiteral("INSERT INTO LogAction (ChangeType) VALUES (?)"), {text});
            }
        }
        rs.Close();

        for (const SystemRecordEntry& e : kSystemRecords) {
            const QString text = QString::fromUtf8(e.text);
            // The entry {2, ..., "_Kit"} becomes GetClassIDByName(2, "_Kit"), and {-1, "Mnf",
            // "MnfName", "<>"} becomes GetIDByValue("Mnf", "MnfName", "<>"). Table and column
            // names are plain ASCII, the text may be Cyrillic, hence the two conversions.
            const qint64 id = e.classType >= 0
                ? mMain::GetClassIDByName(e.classType, text)
                : mMain::GetIDByValue(QString::fromLatin1(e.table), QString::fromLatin1(e.column), text);
            // Both lookups are read the same way here: 0 stands for not found, so a real record
            // must not have the id 0.
            if (id == 0) {
                ui::MsgBox(QString::fromUtf8(e.message), ui::vbOKOnly);
                return false;
            }
            if (e.field)
                Ses().*e.field = id;
        }
        return true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
        return false;
    }
}

// Fills the query tables once the session paths are known. The index is the component type, the
// same number in each table; 6 has no text in any of them, and some tables cover fewer types. Most
// texts have no WHERE, which leaves room for a condition at the end.
void InitSQL()
{
    // Emptied first, so that an index without a text below reads as an empty string and not as
    // something left from an earlier call.
    for (SqlTextTable* t : {&Ses().sqlItem, &Ses().sqlClassGroups, &Ses().sqlD28, &Ses().sqlD28Table, &Ses().sqlSpc,
                            &Ses().sqlSpcLine, &Ses().sqlUpdateSpc, &Ses().sqlDeleteSpc, &Ses().sqlSpcPoz,
                            &Ses().sqlSpcPKI, &Ses().sqlTechData, &Ses().sqlSetExtID})
        t->fill(QString());

    // Types 0, 1 and 2 share the DSI table and so the same text. The RIGHT JOIN keeps items that
    // have no row in FirstUseDSI; their PartNumbF is null.
    Ses().sqlItem[0] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, FirstUseDSI.PartNumbF FROM FirstUseDSI RIGHT JOIN (ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID) ON FirstUseDSI.PartNumbD = Item.PartNumb");
    Ses().sqlItem[1] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, FirstUseDSI.PartNumbF FROM FirstUseDSI RIGHT JOIN (ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID) ON FirstUseDSI.PartNumbD = Item.PartNumb");
    Ses().sqlItem[2] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, FirstUseDSI.PartNumbF FROM FirstUseDSI RIGHT JOIN (ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID) ON FirstUseDSI.PartNumbD = Item.PartNumb");
    Ses().sqlItem[3] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName FROM ClassPKIK AS ClsItem INNER JOIN PKIK AS Item ON ClsItem.ID = Item.ClassID");
    Ses().sqlItem[4] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName FROM ClassPKIR AS ClsItem INNER JOIN PKIR AS Item ON ClsItem.ID = Item.ClassID");
    // Density and TypeMTRL are outer joined, so a material without density or geometry stays in
    // the result. MU is inner joined by name: a material whose unit is not listed in MU does not
    // appear.
    Ses().sqlItem[5] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, MU.muGroup, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM (Density RIGHT JOIN (MU INNER JOIN (ClassMaterial AS ClsItem INNER JOIN Material AS Item ON ClsItem.ID = Item.ClassID) ON MU.muName = Item.MU) ON Density.ID = Item.DenID) LEFT JOIN TypeMTRL ON Item.GeomID = TypeMTRL.ID");
    Ses().sqlItem[7] = QStringLiteral("SELECT Item.*, ClsItem.clGroup, ClsItem.clName, MU.muGroup, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM (Density RIGHT JOIN (MU INNER JOIN (ClassMaterial AS ClsItem INNER JOIN Material AS Item ON ClsItem.ID = Item.ClassID) ON MU.muName = Item.MU) ON Density.ID = Item.DenID) LEFT JOIN TypeMTRL ON Item.GeomID = TypeMTRL.ID");
    // Types 0 and 1 have no text in this table, although they use the same classes in sqlItem.
    Ses().sqlClassGroups[2] = QStringLiteral("SELECT  DISTINCT Cls.clGroup FROM ClassDSI as Cls ORDER BY Cls.clGroup");
    Ses().sqlClassGroups[3] = QStringLiteral("SELECT  DISTINCT Cls.clGroup FROM ClassPKIK as Cls ORDER BY Cls.clGroup");
    Ses().sqlClassGroups[4] = QStringLiteral("SELECT  DISTINCT Cls.clGroup FROM ClassPKIR as Cls ORDER BY Cls.clGroup");
    Ses().sqlClassGroups[5] = QStringLiteral("SELECT  DISTINCT Cls.clGroup FROM ClassMaterial as Cls ORDER BY Cls.clGroup");
    Ses().sqlClassGroups[7] = QStringLiteral("SELECT  DISTINCT Cls.clGroup FROM ClassMaterial as Cls ORDER BY Cls.clGroup");
    // Suppliers is outer joined, so a D28 row may lack a supplier. Manufacturer, status, class and
    // ExtDbData are inner joined: a row whose link to one of them finds nothing drops out of the
    // list.
    Ses().sqlD28[3] = QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, PKI.K1, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM  (Suppliers RIGHT JOIN (Status INNER JOIN ((ClassPKIK AS Cls INNER JOIN PKIK AS PKI ON Cls.ID = PKI.ClassID) INNER JOIN (Mnf INNER JOIN D28K AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = ExtDbData.ExtID");
    Ses().sqlD28[4] = QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, PKI.K1, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM (Suppliers RIGHT JOIN (Status INNER JOIN ((ClassPKIR AS Cls INNER JOIN PKIR AS PKI ON Cls.ID = PKI.ClassID) INNER JOIN (Mnf INNER JOIN D28R AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = ExtDbData.ExtID");
    // Types 5 and 7 select the unit PKI.MU where types 3 and 4 select the factor PKI.K1, so code
    // reading the result must pick the column by type.
    Ses().sqlD28[5] = QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, PKI.MU, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM (Suppliers RIGHT JOIN (Status INNER JOIN ((ClassMaterial AS Cls INNER JOIN Material AS PKI ON Cls.ID = PKI.ClassID) INNER JOIN (Mnf INNER JOIN D28M AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = ExtDbData.ExtID");
    Ses().sqlD28[7] = QStringLiteral("SELECT  D28.*,Cls.clGroup, Cls.clName, PKI.PartNumb, PKI.KodName, PKI.Descript, PKI.ClassID, PKI.MU, Mnf.MnfName, Suppliers.SuppName, Status.StName, ExtDbData.ExtName  FROM (Suppliers RIGHT JOIN (Status INNER JOIN ((ClassDSIM AS Cls INNER JOIN DSIM AS PKI ON Cls.ID = PKI.ClassID) INNER JOIN (Mnf INNER JOIN D28C AS D28 ON Mnf.ID = D28.MnfID) ON PKI.ID = D28.PKIID) ON Status.ID = D28.StatID) ON Suppliers.ID = D28.SuppID) INNER JOIN ExtDbData ON D28.ExtIDlink = ExtDbData.ExtID");
    // The same D28 tables as in sqlD28 but without joins, so rows with broken links show up here
    // too.
    Ses().sqlD28Table[3] = QStringLiteral("SELECT * FROM D28K ");
    Ses().sqlD28Table[4] = QStringLiteral("SELECT * FROM D28R ");
    Ses().sqlD28Table[5] = QStringLiteral("SELECT * FROM D28M ");
    Ses().sqlD28Table[7] = QStringLiteral("SELECT * FROM D28C ");
    // DSI is joined twice: SpcA is the assembly reached by AssmID, SpcP the part reached by
    // PartID. PartNumb, KodName, Signature and ExtIDlink come from both sides, so they can be told
    // apart only by the alias.
    Ses().sqlSpc[0] = QStringLiteral("SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID");
    Ses().sqlSpc[1] = QStringLiteral("SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID");
    Ses().sqlSpc[2] = QStringLiteral("SELECT Spc.*, SpcA.KodName, SpcA.PartNumb, SpcA.ExtIDlink, SpcA.Signature, SpcP.Signature, SpcP.PartNumb, SpcP.KodName, SpcP.ExtIDlink, SpcP.Descript, SpcP.SubAssm, ClsP.clGroup, ClsP.ID,  ClsA.clName, ClsP.clName, SpcP.Form , SpcP.Drawing FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (ClassDSI AS ClsA INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON ClsA.ID = SpcA.ClassID) ON SpcP.ID = Spc.PartID");
    // Here PartID leads to a D28K row and not to the component itself. A line with PartID 40 finds
    // D28K row 40, and if that has PKIID 7, the part number comes from PKIK row 7. Types 4, 5 and
    // 7 follow the same two steps.
    Ses().sqlSpc[3] = QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.K1, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName FROM (ClassPKIK AS ClsP INNER JOIN PKIK AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28K AS SpcPD INNER JOIN SpcK AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID");
    Ses().sqlSpc[4] = QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.K1, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName FROM (ClassPKIR AS ClsP INNER JOIN PKIR AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (Mnf INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28R AS SpcPD INNER JOIN SpcR AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON Mnf.ID = SpcPD.MnfID) ON SpcP.ID = SpcPD.PKIID");
    // The LEFT JOIN keeps lines without technology data; TechDataM.SpcID is null for them, which
    // shows whether a line has any. A line with two TechDataM rows would come out twice.
    Ses().sqlSpc[5] = QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.MU, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName, TechDataM.SpcID FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28M AS SpcPD INNER JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID) LEFT JOIN TechDataM ON Spc.ID = TechDataM.SpcID");
    // Type 7 takes its parts from the same Material and D28M tables as type 5; only the line table
    // SpcC and TechDataC differ.
    Ses().sqlSpc[7] = QStringLiteral("SELECT Spc.*, SpcA.PartNumb, SpcA.KodName, SpcA.ExtIDlink, SpcPD.PartMnf, SpcPD.ExtIDlink, SpcPD.Descript, SpcP.PartNumb, SpcP.KodName, SpcP.MU, ClsA.clName, ClsP.clGroup, ClsP.clName, Mnf.MnfName, TechDataC.SpcID FROM (Mnf INNER JOIN ((ClassMaterial AS ClsP INNER JOIN Material AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN ((ClassDSI AS ClsA INNER JOIN DSI AS SpcA ON ClsA.ID = SpcA.ClassID) INNER JOIN (D28M AS SpcPD INNER JOIN SpcC AS Spc ON SpcPD.ID = Spc.PartID) ON SpcA.ID = Spc.AssmID) ON SpcP.ID = SpcPD.PKIID) ON Mnf.ID = SpcPD.MnfID) LEFT JOIN TechDataC ON Spc.ID = TechDataC.SpcID");
    // Bare specification lines without joins. The alias Spc is the one used in sqlSpc, so a
    // condition such as Spc.AssmID = ? fits both.
    Ses().sqlSpcLine[0] = QStringLiteral(" SELECT Spc.* FROM SpecDSI AS Spc");
    Ses().sqlSpcLine[1] = QStringLiteral(" SELECT Spc.* FROM SpecDSI AS Spc");
    Ses().sqlSpcLine[2] = QStringLiteral(" SELECT Spc.* FROM SpecDSI AS Spc");
    Ses().sqlSpcLine[3] = QStringLiteral(" SELECT Spc.* FROM SpcK AS Spc");
    Ses().sqlSpcLine[4] = QStringLiteral(" SELECT Spc.* FROM SpcR AS Spc");
    Ses().sqlSpcLine[5] = QStringLiteral(" SELECT Spc.* FROM SpcM AS Spc");
    Ses().sqlSpcLine[7] = QStringLiteral(" SELECT Spc.* FROM SpcC AS Spc");
    // Only the beginning of a statement: the assignments and the condition are still to be
    // appended, and the space at the end keeps them apart from SET.
    Ses().sqlUpdateSpc[0] = QStringLiteral("UPDATE SpecDSI SET ");
    Ses().sqlUpdateSpc[1] = QStringLiteral("UPDATE SpecDSI SET ");
    Ses().sqlUpdateSpc[2] = QStringLiteral("UPDATE SpecDSI SET ");
    Ses().sqlUpdateSpc[3] = QStringLiteral("UPDATE SpcK SET ");
    Ses().sqlUpdateSpc[4] = QStringLiteral("UPDATE SpcR SET ");
    Ses().sqlUpdateSpc[5] = QStringLiteral("UPDATE SpcM SET ");
    Ses().sqlUpdateSpc[7] = QStringLiteral("UPDATE SpcC SET ");
    // Already a complete statement: run without an appended WHERE it empties the whole table. The
    // form DELETE * is Access SQL.
    Ses().sqlDeleteSpc[0] = QStringLiteral("DELETE * FROM SpecDSI ");
    Ses().sqlDeleteSpc[1] = QStringLiteral("DELETE * FROM SpecDSI ");
    Ses().sqlDeleteSpc[2] = QStringLiteral("DELETE * FROM SpecDSI ");
    Ses().sqlDeleteSpc[3] = QStringLiteral("DELETE * FROM SpcK ");
    Ses().sqlDeleteSpc[4] = QStringLiteral("DELETE * FROM SpcR ");
    Ses().sqlDeleteSpc[5] = QStringLiteral("DELETE * FROM SpcM ");
    Ses().sqlDeleteSpc[7] = QStringLiteral("DELETE * FROM SpcC ");
    // Position numbers together with the part number of the assembly they belong to. Only types 2
    // to 5 have a text.
    Ses().sqlSpcPoz[2] = QStringLiteral("SELECT Spc.PozN, Spc.ID, Spc.PartID, SpcA.PartNumb FROM DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID");
    Ses().sqlSpcPoz[3] = QStringLiteral("SELECT Spc.PozN, Spc.ID, Spc.PartID, SpcA.PartNumb FROM DSI AS SpcA INNER JOIN SpcK AS Spc ON SpcA.ID = Spc.AssmID");
    Ses().sqlSpcPoz[4] = QStringLiteral("SELECT Spc.PozN, Spc.ID, Spc.PartID, SpcA.PartNumb FROM DSI AS SpcA INNER JOIN SpcR AS Spc ON SpcA.ID = Spc.AssmID");
    Ses().sqlSpcPoz[5] = QStringLiteral("SELECT Spc.PozN, Spc.ID, Spc.PartID, SpcA.PartNumb FROM DSI AS SpcA INNER JOIN SpcM AS Spc ON SpcA.ID = Spc.AssmID");
    // For DSI parts the line's own PartID already names the part, so no join is needed. The texts
    // from index 3 on go through the D28 table to get PKIID.
    Ses().sqlSpcPKI[0] = QStringLiteral("SELECT ID, Amount FROM SpecDSI AS Spc");
    Ses().sqlSpcPKI[1] = QStringLiteral("SELECT ID, Amount FROM SpecDSI AS Spc");
    Ses().sqlSpcPKI[2] = QStringLiteral("SELECT ID, Amount FROM SpecDSI AS Spc");
    // Selects no Amount, unlike the other types written out here, and index 3 below inherits this.
    Ses().sqlSpcPKI[4] = QStringLiteral("SELECT Spc.ID, SpcPD.PKIID FROM D28R AS SpcPD INNER JOIN SpcR AS Spc ON SpcPD.ID = Spc.PartID");
    Ses().sqlSpcPKI[5] = QStringLiteral("SELECT Spc.ID, Spc.Amount, Spc.MU, SpcPD.PKIID FROM D28M AS SpcPD INNER JOIN SpcM AS Spc ON SpcPD.ID = Spc.PartID");
    Ses().sqlSpcPKI[7] = QStringLiteral("SELECT Spc.ID, Spc.Amount, Spc.MU, SpcPD.PKIID FROM D28M AS SpcPD INNER JOIN SpcC AS Spc ON SpcPD.ID = Spc.PartID");
    // SpcID refers to DSI.ID here, and the alias Spc stands for DSI. In the texts for types 5 and
    // 7 SpcID refers to a specification line.
    Ses().sqlTechData[1] = QStringLiteral("SELECT TechData.*, Spc.ID, Spc.Descript FROM DSI AS Spc INNER JOIN TechDataD AS TechData ON Spc.ID = TechData.SpcID");
    Ses().sqlTechData[2] = QStringLiteral("SELECT TechData.*, Spc.ID, Spc.Descript FROM DSI AS Spc INNER JOIN TechDataD AS TechData ON Spc.ID = TechData.SpcID");
    // The aliases are the reverse of those in sqlSpc: SpcP is the D28M row and SpcPD the material,
    // so conditions written for one text do not fit the other.
    Ses().sqlTechData[5] = QStringLiteral("SELECT TechData.*, Spc.DescriptSpc, Spc.MU, MU.muGroup, MU.muName, SpcPD.PartNumb, SpcPD.MU, SpcPD.GeomVal, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM TypeMTRL RIGHT JOIN ((MU INNER JOIN ((Density RIGHT JOIN Material AS SpcPD ON Density.ID = SpcPD.DenID) INNER JOIN (D28M AS SpcP INNER JOIN SpcM AS Spc ON SpcP.ID = Spc.PartID) ON SpcPD.ID = SpcP.PKIID) ON MU.muName = SpcPD.MU) INNER JOIN TechDataM AS TechData ON Spc.ID = TechData.SpcID) ON TypeMTRL.ID = SpcPD.GeomID");
    Ses().sqlTechData[7] = QStringLiteral("SELECT TechData.*, Spc.DescriptSpc, Spc.MU, MU.muGroup, MU.muName, SpcPD.PartNumb, SpcPD.MU, SpcPD.GeomVal, Density.DenName, Density.DenVal, TypeMTRL.GeomMTRL FROM TypeMTRL RIGHT JOIN ((MU INNER JOIN ((Density RIGHT JOIN Material AS SpcPD ON Density.ID = SpcPD.DenID) INNER JOIN (D28M AS SpcP INNER JOIN SpcC AS Spc ON SpcP.ID = Spc.PartID) ON SpcPD.ID = SpcP.PKIID) ON MU.muName = SpcPD.MU) INNER JOIN TechDataC AS TechData ON Spc.ID = TechData.SpcID) ON TypeMTRL.ID = SpcPD.GeomID");
    // Ends with its own ORDER BY, so a condition cannot simply be added at the end.
    Ses().sqlDSIPKI = QStringLiteral("SELECT DSIPKI.DSIID, DSIPKI.PKIID, DSI.PartNumb, DSI.KodName, PKIK.PartNumb, ClsD.clGroup, ClsD.clName, ClsK.clGroup, ClsK.clName FROM (ClassPKIK AS ClsK INNER JOIN PKIK ON ClsK.ID=PKIK.ClassID) INNER JOIN (ClassDSI AS ClsD INNER JOIN (DSI INNER JOIN DSIPKI ON DSI.ID=DSIPKI.DSIID) ON ClsD.ID=DSI.ClassID) ON PKIK.ID=DSIPKI.PKIID ORDER BY ClsD.clGroup, ClsD.clName, DSI.PartNumb");
    // One row for each assembly and part pair, from which a tree can be built by following PartID
    // to the next AssmID. The join with ClassDSI adds no column, but leaves out parts whose class
    // does not exist.
    Ses().sqlSpecDSITree = QStringLiteral("SELECT Spc.AssmID, Spc.PartID, Spc.Amount, SpcA.PartNumb, SpcA.KodName, SpcP.PartNumb, SpcP.KodName, Spc.DescriptSpc FROM (ClassDSI AS ClsP INNER JOIN DSI AS SpcP ON ClsP.ID = SpcP.ClassID) INNER JOIN (DSI AS SpcA INNER JOIN SpecDSI AS Spc ON SpcA.ID = Spc.AssmID) ON SpcP.ID = Spc.PartID");
    // Must come after index 4 is set, as it is derived from that text. replace() changes its
    // string in place, so it works on a copy; otherwise index 4 would turn into the D28K and SpcK
    // query as well.
    Ses().sqlSpcPKI[3] = QString(Ses().sqlSpcPKI[4])
                         .replace(QStringLiteral("D28R"), QStringLiteral("D28K"))
                         .replace(QStringLiteral("SpcR"), QStringLiteral("SpcK"));

    // The parameters are bound by position: first the new ExtIDlink, then the ID of the row.
    Ses().sqlSetExtID[2] = QStringLiteral("UPDATE DSI SET ExtIDlink = ? WHERE ID = ?");
    Ses().sqlSetExtID[3] = QStringLiteral("UPDATE D28K SET ExtIDlink = ? WHERE ID = ?");
    Ses().sqlSetExtID[4] = QStringLiteral("UPDATE D28R SET ExtIDlink = ? WHERE ID = ?");
    Ses().sqlSetExtID[5] = QStringLiteral("UPDATE D28M SET ExtIDlink = ? WHERE ID = ?");
    Ses().sqlSetExtID[7] = QStringLiteral("UPDATE D28C SET ExtIDlink = ? WHERE ID = ?");

    ReadConfig();

    // Relative folders that end in "/", so that a file name can be appended directly.
    Ses().DocFolders.KD = QStringLiteral("КД/");
    Ses().DocFolders.PKIK = QStringLiteral("DataSheets/PKIK/");
    Ses().DocFolders.PKIR = QStringLiteral("DataSheets/PKIR/");
    Ses().DocFolders.MaterialAssm = QStringLiteral("DataSheets/MaterialAssm/");
    Ses().DocFolders.MaterialPart = QStringLiteral("DataSheets/MaterialPart/");
}

// Sets the document roots: the first line of the configuration file is DocRootDSI, the second
// DocRootD28. Without the file both are the database folder, which counts as success. False means
// the file exists but could not be opened or read, and the user has been told.
bool ReadConfig()
{
    // The pictures live beside the database whether or not the documents are elsewhere, so
    // that every workstation sees the same thumbnails.
    Ctl().ThumbRoot = Ses().DbDir;
    if (!QFile::exists(Ses().CfgPath)) {
        Ses().DocRootDSI = Ses().DbDir;
        Ses().DocRootD28 = Ses().DbDir;
        return true;
    }
    QFile file(Ses().CfgPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ui::MsgBox(file.errorString(), ui::vbOKOnly);
        return false;
    }
    // Cleared only once the file is open, so a failed open leaves the former roots in place. A
    // line that is absent then leaves its root empty; the database folder is not used in its
    // stead.
    Ses().DocRootDSI.clear();
    Ses().DocRootD28.clear();
    QTextStream in(&file);
    QString line;
    if (in.readLineInto(&line))
        Ses().DocRootDSI = RootFromConfigLine(line);
    if (in.readLineInto(&line))
        Ses().DocRootD28 = RootFromConfigLine(line);
    // readLineInto() returns false both at the end of the file and on a read error, so the error
    // is asked for separately. A short file is accepted.
    if (file.error() != QFileDevice::NoError) {
        ui::MsgBox(file.errorString(), ui::vbOKOnly);
        return false;
    }
    return true;
}

QString ShowFileDialog(const QString& Filter, const QString& Title, bool Open)
{
    return ui::ShowFileDialog(Filter, Title, Open);
}

QString TrimAtNul(const QString& Text)
{
    // For a buffer text such as "abc", NUL, "xyz" the result is "abc". A text without NUL comes
    // back whole, and one that starts with NUL comes back empty.
    const int nul = Text.indexOf(QChar(0));
    return nul < 0 ? Text : Text.left(nul);
}

// Gives the C library's text for an errno value. An empty result means either no error or a code
// the library has no text for.
QString GetSystemErrorText(int Code)
{
    if (Code == 0)
        return QString();
    // Copied into a QString at once, because strerror() may reuse its buffer on the next call.
    const QString text = QString::fromLocal8Bit(std::strerror(Code));
    if (text.startsWith(QLatin1String("Unknown error")))
        return QString();
    return text;
}

int GetTextWidth(const QWidget* Window, const QString& Text)
{
    return ui::TextWidth(Window, Text);
}

// Creates an empty file with a unique name and returns its path, or an empty string when that
// fails. The file stays on disk, which keeps the name taken; whoever gets the path has to delete
// it.
QString GetTempFilePath()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/oslXXXXXX.tmp"));
    // Otherwise the file would be deleted when the local object goes out of scope, and the
    // returned path would lead to nothing.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    // Read only after open(), which replaces the XXXXXX of the template with the actual
    // characters.
    const QString path = file.fileName();
    file.close();
    return path;
}

} // namespace mAPI
