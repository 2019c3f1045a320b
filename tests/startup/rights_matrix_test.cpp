// Each role's write actions after the program's own start-up and login: what the windows offer by
// the rights mask is written, what they do not offer is refused by the database as well.
#include "StartupFixture.h"

#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "technology/frmChangeBaseMU.h"
#include "technology/frmRefBookDensity.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

struct Role {
    const char* login;
    const char* group;
    int mask;
};

const Role kRoles[] = {{"ivanov", "Konstr", 0x5749},  {"petrov", "AdvKonstr", 0x574B},
                       {"sidorova", "Radist", 0x2690}, {"kuznetsov", "Buyer", 0x8820},
                       {"smirnov", "Chief", 0x24},     {"volkova", "Technolog", 0x4500}};

class RoleRights : public StartupTest, public ::testing::WithParamInterface<Role> {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        seed();
        const Role& r = GetParam();
        db->addUser(Q(r.login), Q(r.login) + Q("-pw"), Q(r.group));
        driver.logins.push_back({Q(r.login), Q(r.login) + Q("-pw")});
        mMain::SetCommandLine(mMain::JoinArguments({db->dbPath(), Q(r.login)}));
        mMain::Main();
        ASSERT_EQ(g_UserRights, r.mask);
        ASSERT_TRUE(g_DB && g_WS);
        ASSERT_EQ(g_WS->UserName(), Q("_") + Q(r.login));
        g_DecSep = ',';
    }
    void TearDown() override
    {
        delete frmRefBookDensity::Loaded();
        delete frmChangeBaseMU::Loaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StartupTest::TearDown();
    }

    // A material in an assembly and in a part, both lines with technological data; the part is
    // signed as developed by another designer.
    void seed()
    {
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1), ('г', 'Масса', 1000), "
                   "('м', 'Длина', 1)"));
        db->exec(Q("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Винты')"));
        db->exec(Q("INSERT INTO ClassPKIR (clGroup, clName) VALUES ('Резисторы', 'Чип')"));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) "
                   "VALUES (500, (SELECT ID FROM ClassMaterial WHERE clName = 'Материал'), 'Лист 2 Ст3', 'Л2', 'кг')"));
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID) VALUES (600, 500, "
                   "(SELECT ID FROM Mnf WHERE MnfName = '<>'), 'Лист 2 Ст3', (SELECT ID FROM Suppliers WHERE SuppName = '<>'), "
                   "'<>', (SELECT ID FROM Status WHERE StName = '<>'))"));
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature) "
                   "VALUES (700, (SELECT ID FROM ClassDSI WHERE clGroup = 'Сборка' AND clName = 'Сборка'), 'АБВГ.100', 'Рама', 1)"));
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature, Razrab, DateR) "
                   "VALUES (701, (SELECT ID FROM ClassDSI WHERE clGroup = 'Деталь' AND clName = 'Деталь'), 'АБВГ.101', "
                   "'Планка', 2, 'Другой', 45000)"));
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, PozN, Amount, MU) VALUES (800, 700, 600, '1', 2, 'кг')"));
        db->exec(Q("INSERT INTO SpcC (ID, AssmID, PartID, Amount, MU) VALUES (801, 701, 600, 3, 'кг')"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, MassaZ, MU) VALUES (800, 0.5, 'кг')"));
        db->exec(Q("INSERT INTO TechDataC (SpcID, MassaZ, MU) VALUES (801, 0.25, 'кг')"));
        db->exec(Q("INSERT INTO Density (ID, DenName, DenVal) VALUES (900, 'Ст3', 7.85)"));
    }

    // Read as the administrator, past the role's connection.
    QVariant stored(const QString& sql)
    {
        auto d = db->open();
        dao::Recordset rs = d->OpenRecordset(sql, {}, dao::dbOpenSnapshot);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }

    // The action's statements straight on the role's connection, undone afterwards: the first
    // refusal's error number, 0 when all passed.
    int databaseAnswer(const QStringList& statements)
    {
        int refused = 0;
        g_WS->BeginTrans();
        for (const QString& sql : statements) {
            try {
                g_DB->Execute(sql);
            } catch (const osl::Error& e) {
                refused = e.number();
                break;
            }
        }
        g_WS->Rollback();
        return refused;
    }

    bool refusalSaid()
    {
        for (const auto& b : user->boxes())
            if (b.text.contains(Q("нет разрешения")) || b.text.contains(Q("Отсутствует право")))
                return true;
        return false;
    }

    DialogDriver driver;
};

struct Action {
    const char* name;
    std::function<bool(int mask)> offered; // as the windows decide by the rights mask
    std::function<void(RoleRights&)> run;  // through the window's own write path
    QString written;                       // a query that gives 1 once the action is written
    QStringList statements;                // what the action writes, for the database's own answer
};

// The kit window's addition of an unknown component, as its "add" button writes it.
void AddKitComponent(int type, const QString& pn, qint64 classID)
{
    ComponentInfo comp;
    comp.ComponentType = type;
    comp.PartNumb = pn;
    comp.KodName = QString();
    comp.ClassID = classID;
    comp.Format = type == 5 ? QStringLiteral("кг") : QString();
    mSpcEdit::CreatrItem(comp);
    if (comp.ID == 0)
        return;
    mImport::D28Rec rec;
    rec.Type = type;
    rec.PKIID = comp.ID;
    rec.MnfID = g_SysMnfID;
    rec.PartMnf = pn;
    rec.SuppID = g_SysSuppID;
    rec.PartSupp = QStringLiteral("<>");
    rec.StatID = g_KitStatID;
    rec.Descript = QStringLiteral("KIT item");
    rec.ExtIDlink = QStringLiteral("<>");
    mImport::D28RecAdd(rec);
}

qint64 ClassOf(const char* table, const char* name)
{
    dao::Recordset rs = g_DB->OpenRecordset(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)),
                                            {QString::fromUtf8(name)}, dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

const std::vector<Action>& Actions()
{
    static const std::vector<Action> actions = {
        {"base unit of a used material",
         [](int m) { return (m & 0x100) != 0; }, // the catalogue's materials tab
         [](RoleRights&) {
             frmChangeBaseMU* d = frmChangeBaseMU::Instance();
             d->CurrPN(Q("Лист 2 Ст3"));
             d->CurrKN(Q("Л2"));
             d->tbK->setText(Q("2"));
             d->lbOld->setText(Q("кг"));
             d->lbNew->setText(Q("м"));
             d->CurrPKIID(500);
             d->ChangeAssmMU(500);
         },
         Q("SELECT COUNT(*) FROM Material, SpcM, SpcC, TechDataM, TechDataC WHERE Material.ID = 500 AND "
           "Material.MU = 'м' AND SpcM.ID = 800 AND SpcM.Amount = 4 AND SpcM.MU = 'м' AND SpcC.ID = 801 AND "
           "SpcC.Amount = 6 AND SpcC.MU = 'м' AND TechDataM.SpcID = 800 AND TechDataM.MassaZ = 1 AND "
           "TechDataM.MU = 'м' AND TechDataC.SpcID = 801 AND TechDataC.MassaZ = 0.5 AND TechDataC.MU = 'м'"),
         {Q("UPDATE SpcM SET Amount = 4, MU = 'м' WHERE ID = 800"), Q("UPDATE SpcC SET Amount = 6, MU = 'м' WHERE ID = 801"),
          Q("UPDATE TechDataM SET MassaZ = 1, MU = 'м' WHERE SpcID = 800"),
          Q("UPDATE TechDataC SET MassaZ = 0.5, MU = 'м' WHERE SpcID = 801"),
          Q("UPDATE Material SET MU = 'м' WHERE ID = 500")}},
        {"densities",
         [](int m) { return (m & 0x4500) != 0; }, // the technologist's menu
         [](RoleRights&) {
             frmRefBookDensity* w = frmRefBookDensity::Instance();
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemText(1, r) == Q("Ст3")) {
                     w->StartLVCedit(r, 2);
                     w->SetEditorText(Q("7,9"));
                     w->EndLVCedit(false);
                 }
         },
         Q("SELECT COUNT(*) FROM Density WHERE DenVal = 7.9"),
         {Q("INSERT INTO Density (DenName, DenVal) VALUES ('Латунь', 8.5)"), Q("UPDATE Density SET DenVal = 7.9 WHERE ID = 900"),
          Q("DELETE FROM Density WHERE ID = 900")}},
        {"kit: a new mechanical component",
         [](int m) { return (m & 0x200) != 0; }, // "Закачать Кит"
         [](RoleRights&) { AddKitComponent(3, Q("DIN912-M4"), ClassOf("ClassPKIK", "Винты")); },
         Q("SELECT COUNT(*) FROM PKIK INNER JOIN D28K ON D28K.PKIID = PKIK.ID WHERE PKIK.PartNumb = 'DIN912-M4'"),
         {Q("INSERT INTO PKIK (PartNumb) VALUES ('DIN912-M5')"),
          Q("INSERT INTO D28K (PKIID, PartMnf) SELECT ID, 'DIN912-M5' FROM PKIK WHERE PartNumb = 'DIN912-M5'")}},
        {"kit: a new electronics component",
         [](int m) { return (m & 0x200) != 0; },
         [](RoleRights&) { AddKitComponent(4, Q("RC0603-10K"), ClassOf("ClassPKIR", "Чип")); },
         Q("SELECT COUNT(*) FROM PKIR INNER JOIN D28R ON D28R.PKIID = PKIR.ID WHERE PKIR.PartNumb = 'RC0603-10K'"),
         {Q("INSERT INTO PKIR (PartNumb) VALUES ('RC0603-1K')"),
          Q("INSERT INTO D28R (PKIID, PartMnf) SELECT ID, 'RC0603-1K' FROM PKIR WHERE PartNumb = 'RC0603-1K'")}},
        {"kit or catalogue: a new material",
         [](int m) { return (m & 0x300) != 0; }, // the kit window, or the catalogue's materials tab
         [](RoleRights&) { AddKitComponent(5, Q("Круг 10 Ст45"), ClassOf("ClassMaterial", "Материал")); },
         Q("SELECT COUNT(*) FROM Material INNER JOIN D28M ON D28M.PKIID = Material.ID WHERE Material.PartNumb = 'Круг 10 Ст45'"),
         {Q("INSERT INTO Material (PartNumb, MU) VALUES ('Круг 12 Ст45', 'кг')"),
          Q("INSERT INTO D28M (PKIID, PartMnf) SELECT ID, 'Круг 12 Ст45' FROM Material WHERE PartNumb = 'Круг 12 Ст45'")}},
        {"where-used: the quantity of a part's material",
         [](int m) { return (m & 0x4500) != 0; }, // the editable cells of a part's material lines
         [](RoleRights&) {
             SpcEditRequest req;
             req.Before.TableType = 7;
             req.Before.AssmID = 701;
             req.Before.PartID = 600;
             mSpcEdit::GetSpcRecord(req.Before);
             req.After = req.Before;
             req.Field = Q("Amount");
             req.OldValue = 3.0;
             req.NewValue = 3.5;
             req.ExecPN = Q("АБВГ.101");
             g_WS->BeginTrans();
             QString refusal;
             try {
                 refusal = mSpcEdit::UpdateSpcPRecord(req, false);
             } catch (const std::exception& e) {
                 refusal = mMain::ErrDescription(e);
             }
             if (refusal.isEmpty()) {
                 g_WS->CommitTrans();
             } else {
                 g_WS->Rollback();
                 ui::MsgBox(refusal, ui::vbExclamation);
             }
         },
         Q("SELECT COUNT(*) FROM SpcC WHERE ID = 801 AND Amount = 3.5"),
         {Q("UPDATE SpcC SET Amount = 3.5 WHERE ID = 801")}},
        {"technological data",
         [](int m) { return m == 0x4500; }, // Shift+T of the lists
         nullptr,
         QString(),
         {Q("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (700, 1, 'x')"),
          Q("UPDATE TechDataM SET Trud = 2, Zagotovka = 'Лист', LWH = '1x2x3' WHERE SpcID = 800"),
          Q("DELETE FROM TechDataC WHERE SpcID = 801")}},
    };
    return actions;
}

TEST_P(RoleRights, OfferedIsWrittenAndTheRestIsRefusedByTheDatabase)
{
    const int mask = GetParam().mask;
    for (const Action& a : Actions()) {
        SCOPED_TRACE(a.name);
        const bool offered = a.offered(mask);
        // the database's own answer, whatever the windows offer
        EXPECT_EQ(databaseAnswer(a.statements), offered ? 0 : dao::errTableNoPermission);
        // the window's own write path where the role reaches it
        if (!a.run || !offered)
            continue;
        user->clearRecord();
        a.run(*this);
        EXPECT_EQ(stored(a.written).toInt(), 1);
        EXPECT_FALSE(refusalSaid()) << (user->boxes().empty() ? std::string() : user->boxes().back().text.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(DemoLogins, RoleRights, ::testing::ValuesIn(kRoles),
                         [](const ::testing::TestParamInfo<Role>& i) { return std::string(i.param.login); });

} // namespace
