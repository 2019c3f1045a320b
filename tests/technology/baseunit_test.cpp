// Base-unit change of a material: rescaled lines and norms, journal, rollback, coefficient box.

#include "Utf8.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "technology/frmChangeBaseMU.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs frmChangeBaseMU::ChangeAssmMU on a new TestDb and checks what a change of a material's base
// unit leaves in the lines, norms, journal and Material table. SetUp prepares one case that the
// tests start from: Лист 2 goes from кг to м with the factor 2,5. A test that expects a box
// declares a ScriptedUi before the call, and results are read back through value(). The dialog,
// the session Ses() and the database connection are shared state, so whatever a test puts there
// stays in force until the test or TearDown resets it.
class BaseUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        // A fatal failure here makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with a dialog that was not created yet.
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Ses().UserName = Q("petrov");
        Ses().DecSep = ',';
        // muK is the number of these units in one base unit of the group: 1000 г make 1 кг, so 500
        // г count as 0.5 кг. The unit м is in another group, which is why only the coefficient
        // typed in the dialog can link кг to м.
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'масса', 1), ('г', 'масса', 1000), "
                   "('м', 'длина', 1), ('шт', 'штуки', 1)"));
        db->exec(Q("INSERT INTO Material (ID, PartNumb, KodName, MU) VALUES (70, 'Лист 2', 'Л2', 'кг'), "
                   "(71, 'Пруток', 'П', 'кг')"));
        // Lines refer to these manufacturer rows and not to Material directly. Material 70 is
        // reached through both 300 and 301, so a change that followed just one of them would miss
        // lines.
        db->exec(Q("INSERT INTO D28M (ID, PKIID, PartMnf) VALUES (300, 70, 'a'), (301, 70, 'b'), (302, 71, 'c')"));
        // assembly lines: own unit, another unit of the group, second manufacturer row; another material
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, Amount, MU) VALUES (1, 500, 300, 4, 'кг'), "
                   "(2, 500, 301, 500, 'г'), (3, 501, 302, 7, 'кг')"));
        db->exec(Q("INSERT INTO SpcC (ID, AssmID, PartID, Amount, MU) VALUES (5, 600, 300, 2, 'кг')"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, MassaZ, MU) VALUES (1, 0.2, 'кг'), (3, 1, 'кг')"));
        db->exec(Q("INSERT INTO TechDataC (SpcID, MassaZ, MU) VALUES (5, 300, 'г')"));
        d = frmChangeBaseMU::Instance();
        d->lbOld->setText(Q("кг"));
        d->lbNew->setText(Q("м"));
        d->CurrPN(Q("Лист 2"));
        d->CurrKN(Q("Л2"));
        // The text uses the decimal comma, so DecSep has to be set before this.
        d->tbK->setText(Q("2,5"));
    }
    void TearDown() override
    {
        // The dialog goes first, while the session and the database it works with still exist.
        // Deleting a null pointer does nothing, so a dialog that was not created is no problem.
        delete frmChangeBaseMU::Loaded();
        ResetProgramState();
        db.reset();
    }
    QVariant value(const QString& sql)
    {
        // Gives the first field of the first row, or an invalid QVariant when there is no row. The
        // invalid one converts to 0 or to an empty string, so an expected 0 cannot tell a stored
        // zero from a missing row.
        dao::Recordset rs = Db().OpenRecordset(sql, {}, dao::dbOpenSnapshot);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }
    std::unique_ptr<TestDb> db;
    frmChangeBaseMU* d = nullptr;
};

} // namespace

TEST_F(BaseUnitTest, RescalesLinesAndNormsOfBothKindsAndJournals)
{
    ScriptedUi user;
    ASSERT_TRUE(d->ChangeAssmMU(70));
    struct Case { const char* sql; double amount; };
    for (const Case c : {Case{"SELECT Amount FROM SpcM WHERE ID = 1", 10}, Case{"SELECT Amount FROM SpcM WHERE ID = 2", 1.25},
                         Case{"SELECT Amount FROM SpcC WHERE ID = 5", 5}, Case{"SELECT MassaZ FROM TechDataM WHERE SpcID = 1", 0.5},
                         Case{"SELECT MassaZ FROM TechDataC WHERE SpcID = 5", 0.75},
                         Case{"SELECT Amount FROM SpcM WHERE ID = 3", 7}, Case{"SELECT MassaZ FROM TechDataM WHERE SpcID = 3", 1}})
        EXPECT_DOUBLE_EQ(value(Q(c.sql)).toDouble(), c.amount) << c.sql;
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM SpcM WHERE MU = 'м'")).toInt(), 2);
    EXPECT_EQ(value(Q("SELECT MU FROM SpcC WHERE ID = 5")).toString(), Q("м"));
    EXPECT_EQ(value(Q("SELECT MU FROM TechDataC WHERE SpcID = 5")).toString(), Q("м"));
    EXPECT_EQ(value(Q("SELECT MU FROM TechDataM WHERE SpcID = 3")).toString(), Q("кг"));
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("м"));
    // Joining the fields into one text checks the whole journal row with one comparison, including
    // that it names the material (70) and not a line.
    EXPECT_EQ(value(Q("SELECT Old & '>' & New & '>' & ItemPN & '>' & ItemKN & '>' & ItemTabl & '>' & ItemID FROM LogItem "
                      "WHERE ActionID = %1").arg(Ses().actMUChanged)).toString(),
              Q("кг>м>Лист 2>Л2>5>70"));
    EXPECT_FALSE(d->PrBar->isVisible());
}

// Run by a login of each role that changes materials, through the program's own connection: the
// lines of another's developed specification and of an approved part are rescaled too, the database
// taking the change by its journal row.
TEST_F(BaseUnitTest, ALoginsChangeRescalesOthersAndApprovedSpecifications)
{
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature, Razrab, DateR) SELECT 500, ID, 'ЖЖ.1', 'Б', 2, "
               "'ivanov', 1 FROM ClassDSI WHERE clName = 'Сборка'"));
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) SELECT 600, "
               "ID, 'ЖЖ.2', 'Д', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3 FROM ClassDSI WHERE clName = 'Деталь'"));
    for (const char* login : {"volkova", "petrov"}) {
        db->addUser(Q(login), Q("pw"), Q(qstrcmp(login, "volkova") == 0 ? "Technolog" : "AdvKonstr"));
        // the program's connection of the login: its role account's, the login checked first
        auto own = dao::DBEngine::CreateWorkspace(Q("W"), Q(login), Q("pw"));
        auto ws = dao::DBEngine::CreateWorkspace(Q("MyWS"), QLatin1Char('_') + Q(login),
                                                 dao::DeriveRolePassword(dao::Settings::Value(Q("RoleKey")), Q(login)));
        auto roleDb = ws->OpenDatabase(db->dbPath(), false, false, Q(";pwd=") + db->databasePassword());
        // The admin connection is kept aside because the checks after the change, and the next
        // pass of the loop, need it back in the session.
        const auto adminWs = Ses().WS;
        const auto adminDb = Ses().DB;
        Ses().WS = ws;
        Ses().DB = roleDb;
        Ses().UserName = Q(login);
        // The direction is taken from the stored unit because the passes build on each other: the
        // first goes from кг to м, the second from м back to кг.
        const QString from = value(Q("SELECT MU FROM Material WHERE ID = 70")).toString();
        const QString to = from == Q("кг") ? Q("м") : Q("кг");
        d->lbOld->setText(from);
        d->lbNew->setText(to);
        d->tbK->setText(Q("2"));
        ScriptedUi user;
        // This must stay an EXPECT: an ASSERT would leave the function at once, with the session
        // still holding the role's connection. The box text is read only if there was a box.
        EXPECT_TRUE(d->ChangeAssmMU(70)) << login << " " << (user.boxes().empty() ? std::string() : user.last().text.toStdString());
        Ses().WS = adminWs;
        Ses().DB = adminDb;
        roleDb->Close();
        ws->Close();
        own->Close();
        for (const char* sql : {"SELECT MU FROM SpcM WHERE ID = 1", "SELECT MU FROM SpcC WHERE ID = 5",
                                "SELECT MU FROM TechDataM WHERE SpcID = 1", "SELECT MU FROM Material WHERE ID = 70"})
            EXPECT_EQ(value(Q(sql)).toString(), to) << login << " " << sql;
        // The two passes write different New values, so this filter picks the journal row of the
        // current login.
        EXPECT_EQ(value(Q("SELECT Author FROM LogItem WHERE ItemID = 70 AND New = '%1'").arg(to)).toString(), Q(login));
    }
    // Both passes multiply by 2, whatever the direction: 4 becomes 8 and then 16.
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 16);
}

// A refusal that comes from the journal must also take back the rescaled lines, the norms and the
// material's unit, so one value of each is checked.
TEST_F(BaseUnitTest, FutureJournalRowUndoesEverything)
{
    // The entry has the same action and author as the coming change but is dated three days ahead,
    // at midnight.
    db->exec(Q("INSERT INTO LogItem (Date, ItemTabl, ItemID, ActionID, Author) VALUES (?, 5, 1, ?, ?)"),
             {dao::ToJetDate(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0))), Ses().actMUChanged, Ses().UserName});
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть "));
    EXPECT_FALSE(d->ChangeAssmMU(70));
    EXPECT_EQ(user.last().title, Q("frmChangeBaseMU:ChangeAssmMU"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 4);
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("кг"));
    EXPECT_EQ(value(Q("SELECT MU FROM TechDataM WHERE SpcID = 1")).toString(), Q("кг"));
}

TEST_F(BaseUnitTest, UnitWithoutFactorIsRefusedRatherThanZeroed)
{
    db->exec(Q("UPDATE SpcM SET MU = 'дюйм' WHERE ID = 2"));
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("дюйм"));
    EXPECT_FALSE(d->ChangeAssmMU(70));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 2")).toDouble(), 500);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 4);
}

TEST_F(BaseUnitTest, NoBoxStandsWhileTheChangeIsBeingWritten)
{
    // The unit helper reports its own database errors in a box: it must meet none inside the
    // write transaction.
    struct DepthUi : ScriptedUi {
        std::vector<int> depths;
        int messageBox(const ui::MessageRequest& box) override
        {
            // The depth is taken at the moment a box appears; after the call it would be too late
            // to see whether a transaction was open.
            depths.push_back(Ses().WS->TransactionDepth());
            return ScriptedUi::messageBox(box);
        }
    } user;
    db->exec(Q("ALTER TABLE MU RENAME TO MU_gone"));
    user.answerMsg(ui::vbOK).answerMsg(ui::vbOK, Q("г"));
    EXPECT_FALSE(d->ChangeAssmMU(70));
    // A fatal check, because the boxes are accessed by index below.
    ASSERT_EQ(user.depths.size(), 2u);
    EXPECT_EQ(user.depths, std::vector<int>({0, 0}));
    EXPECT_EQ(user.boxes().at(0).title, Q("mSpcEdit:GetListMU"));
    EXPECT_EQ(user.boxes().at(1).title, Q("frmChangeBaseMU:ChangeAssmMU"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 4);
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("кг"));
}

TEST_F(BaseUnitTest, CoefficientBoxEnablesChangeOnlyAbovePositive)
{
    struct Case { const char* text; bool enabled; };
    for (const Case c : {Case{"0", false}, Case{"0,000", false}, Case{"-1", false}, Case{"0,5", true}, Case{"1,2,3", false},
                         Case{"3", true}, Case{"abc", false}, Case{"inf", false},
                         Case{"nan", false}}) {
        d->tbK->setText(Q(c.text));
        EXPECT_EQ(d->cmdOK->isEnabled(), c.enabled) << c.text;
    }
    // An emptied box is filled with "0" again, which also keeps the button disabled.
    d->tbK->setText(QString());
    EXPECT_EQ(d->tbK->text(), Q("0"));
    EXPECT_FALSE(d->cmdOK->isEnabled());
}

// Tag tells how the dialog was closed: "2" after cancel, "1" after a change that went through. It
// is cleared first so that the "2" can only come from the click.
TEST_F(BaseUnitTest, CancelWritesNothing)
{
    d->Tag(QString());
    d->cmdCancel->click();
    EXPECT_EQ(d->Tag(), Q("2"));
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("кг"));
    // The button takes the material from CurrPKIID, whereas the other tests pass it to
    // ChangeAssmMU themselves.
    d->CurrPKIID(70);
    d->tbK->setText(Q("2"));
    d->cmdOK->click();
    EXPECT_EQ(d->Tag(), Q("1"));
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("м"));
}

TEST_F(BaseUnitTest, UnitChangedByAnotherUserIsRefusedAsStale)
{
    // The dialog shows "кг", but meanwhile the material and its lines moved to grams: rescaling with
    // the dialog's unit would turn 4000 g into 10000 m.
    db->exec(Q("UPDATE Material SET MU = 'г' WHERE ID = 70"));
    db->exec(Q("UPDATE SpcM SET Amount = 4000, MU = 'г' WHERE ID = 1"));
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    EXPECT_FALSE(d->ChangeAssmMU(70));
    EXPECT_EQ(user.last().text, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в Редакторе."));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 4000);
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("г"));
    // A refused change leaves no journal row, and the depth check below shows that no transaction
    // stays open.
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = %1").arg(Ses().actMUChanged)).toInt(), 0);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

// An empty unit and NULL are treated alike: 4 and 2 are multiplied by 2.5 without any lookup by
// group, and the line then gets the new unit explicitly.
TEST_F(BaseUnitTest, LineWithoutUnitIsInTheMaterialsOwnUnit)
{
    db->exec(Q("UPDATE SpcM SET MU = '' WHERE ID = 1"));
    db->exec(Q("UPDATE SpcC SET MU = NULL WHERE ID = 5"));
    ScriptedUi user;
    ASSERT_TRUE(d->ChangeAssmMU(70));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcC WHERE ID = 5")).toDouble(), 5);
    EXPECT_EQ(value(Q("SELECT MU FROM SpcC WHERE ID = 5")).toString(), Q("м"));
}

// A base unit stored with a trailing blank is the same unit as its lines' own.
TEST_F(BaseUnitTest, BaseUnitWithATrailingBlankIsItsLinesUnit)
{
    db->exec(Q("UPDATE Material SET MU = 'кг ' WHERE ID = 70"));
    d->lbOld->setText(Q("кг "));
    ScriptedUi user;
    ASSERT_TRUE(d->ChangeAssmMU(70)) << user.last().text.toStdString();
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 2")).toDouble(), 1.25);
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("м"));
}

// The window shows the stored unit trimmed: the unit stored "кг " (or in other letter case) is the
// unit shown "кг", as the engine compares texts, and the change goes through.
TEST_F(BaseUnitTest, TheShownUnitIsTheStoredOneAsTheEngineComparesTexts)
{
    for (const char* stored : {"кг ", " кг", "КГ"}) {
        SCOPED_TRACE(stored);
        db->exec(Q("UPDATE Material SET MU = ? WHERE ID = 70"), {Q(stored)});
        db->exec(Q("UPDATE SpcM SET Amount = 4 WHERE ID = 1"));
        d->lbOld->setText(Q("кг"));
        ScriptedUi user;
        ASSERT_TRUE(d->ChangeAssmMU(70)) << user.last().text.toStdString();
        EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE ID = 1")).toDouble(), 10);
        EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 70")).toString(), Q("м"));
        db->exec(Q("UPDATE SpcM SET MU = 'кг' WHERE ID = 1"));
    }
}
