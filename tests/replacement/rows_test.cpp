// Row helpers: resolution of a pasted component, find-or-add by key, manufacturer rows, lookups.

#include "D28Fixture.h"
#include "common/RacingUser.h"

#include "controls/cListView.h"
#include "startup/mDocFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <functional>
#include <QWidget>

namespace {

struct PasteCase {
    const char* name;
    // rows of the new component before the paste: manufacturer ID (0 = the system one), code, supplier
    std::vector<std::tuple<qint64, const char*, qint64>> rows;
    bool pasteAddsDefault;   // D28GetIDforPaste adds the default row
    int pasteTakes;          // else: the index of the row it takes
    int pasteIdTakes;        // D28GetIDforPasteID: index of the row it takes, -1 the default row
};

class PasteResolution : public D28Fixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteResolution, ChoosesOrAddsTheRow)
{
    const PasteCase& c = GetParam();
    const qint64 pki = pkik(500, clsNuts, "Шайба 3", "ШБ3");
    std::vector<qint64> ids;
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const auto& [mnf, code, supp] = c.rows[i];
        row("D28K", 600 + qint64(i), pki, mnf ? mnf : Ses().SysMnfID, Q(code), supp, supp ? "S-1" : "<>");
        ids.push_back(600 + qint64(i));
    }
    const qint64 before = count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 500"));

    const qint64 byId = mD28::D28GetIDforPasteID(3, pki);
    if (c.pasteIdTakes >= 0) {
        EXPECT_EQ(byId, ids[size_t(c.pasteIdTakes)]) << c.name;
    }

    ComponentInfo comp;
    comp.ComponentType = 3;
    comp.ID = pki;
    const qint64 got = mD28::D28GetIDforPaste(comp);
    ASSERT_GT(got, 0) << c.name;
    EXPECT_EQ(comp.RecID, got);
    if (c.pasteAddsDefault) {
        EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 500")), before + 1) << c.name;
        EXPECT_EQ(comp.MnfName, Q("<>"));
        EXPECT_EQ(comp.PartMnf, Q("Шайба 3"));
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM D28K WHERE ID = ?"), {got});
        EXPECT_EQ(rs.Fields(Q("MnfID")).toLongLong(), Ses().SysMnfID);
        EXPECT_EQ(rs.Fields(Q("SuppID")).toLongLong(), Ses().SysSuppID);
        EXPECT_EQ(rs.Fields(Q("StatID")).toLongLong(), Ses().SysStatID);
        EXPECT_EQ(rs.Fields(Q("PartSupp")).toString(), Q("<>"));
        EXPECT_EQ(rs.Fields(Q("ExtIDlink")).toString(), Q("<>"));
    } else {
        EXPECT_EQ(got, ids[size_t(c.pasteTakes)]) << c.name;
        EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 500")), before) << c.name;
    }
    // A second paste finds the same row and adds nothing.
    const qint64 rows = count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 500"));
    ComponentInfo again;
    again.ComponentType = 3;
    again.ID = pki;
    EXPECT_EQ(mD28::D28GetIDforPaste(again), got) << c.name;
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 500")), rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteResolution,
    ::testing::Values(
        PasteCase{"no rows", {}, true, -1, -1},
        PasteCase{"one row of a real manufacturer without code", {{900, "<>", 0}}, true, -1, 0},
        PasteCase{"one row with a real code", {{900, "W-3", 0}}, false, 0, 0},
        PasteCase{"two real manufacturers", {{900, "W-3", 0}, {901, "W-4", 0}}, true, -1, -1},
        PasteCase{"a base row among others", {{900, "W-3", 0}, {0, "<>", 0}}, false, 1, 1},
        PasteCase{"only a supplier row", {{900, "W-3", 950}}, true, -1, 0}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::to_string(info.index); });

using Rows = D28Fixture;

TEST_F(Rows, DefaultRowOfAMissingComponentHasAnEmptyCode)
{
    ComponentInfo comp;
    comp.ComponentType = 3;
    comp.ID = 777; // no such item
    const qint64 got = mD28::D28GetIDforPaste(comp);
    ASSERT_GT(got, 0);
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = ?"), {got}).toString(), QString());
}

TEST_F(Rows, PasteErrorInsideATransactionReachesTheCaller)
{
    ScriptedUi user; // no box may be shown while the database is locked
    ComponentInfo comp;
    comp.ComponentType = 6; // no table
    comp.ID = 100;
    Ses().WS->BeginTrans();
    EXPECT_THROW(mD28::D28GetIDforPaste(comp), osl::Error);
    Ses().WS->Rollback();
    EXPECT_TRUE(user.boxes().empty());
    // Outside a transaction the routine shows its own box.
    user.answerMsg(ui::vbOK);
    EXPECT_EQ(mD28::D28GetIDforPaste(comp), 0);
    EXPECT_EQ(user.last().title, Q("mD28:D28GetIDforPaste"));
}

TEST_F(Rows, RecAddFindsAnExistingKeyAndLeavesItsValues)
{
    mImport::D28Rec rec;
    rec.Type = 3;
    rec.PKIID = 100;
    rec.MnfID = 900;
    rec.PartMnf = Q("bn610"); // texts compare without regard to case
    rec.SuppID = Ses().SysSuppID;
    rec.PartSupp = Q("<>");
    rec.StatID = Ses().KitStatID;
    rec.Descript = Q("KIT item");
    ASSERT_TRUE(mImport::D28RecAdd(rec));
    EXPECT_EQ(rec.ID, 200);
    EXPECT_EQ(value(Q("SELECT StatID FROM D28K WHERE ID = 200")).toLongLong(), 960);

    rec.PartMnf = Q("BN999");
    ASSERT_TRUE(mImport::D28RecAdd(rec));
    EXPECT_GT(rec.ID, 203);
    EXPECT_EQ(value(Q("SELECT Descript FROM D28K WHERE ID = ?"), {rec.ID}).toString(), Q("KIT item"));
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(Rows, RecAddOfAnUnknownTypeFailsWithABox)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK);
    mImport::D28Rec rec;
    rec.Type = 2;
    EXPECT_FALSE(mImport::D28RecAdd(rec));
    EXPECT_EQ(user.last().title, Q("D28RecAdd"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(Rows, ManufacturerRowsWithUseMarks)
{
    // 200 BN610 unused, 202 used by SpcK lines; 201 is a supplier row and not listed.
    Array2D<QString> arr;
    int used = 1;
    EXPECT_EQ(mD28::FillPartMnfArr(arr, 3, 100, QString(), used), 2);
    EXPECT_EQ(used, 1);
    int marked = 0;
    for (int i = 1; i <= 2; ++i) {
        if (arr(i, 4) == Q("+")) {
            ++marked;
            EXPECT_EQ(arr(i, 0), Q("202"));
        }
    }
    EXPECT_EQ(marked, 1);

    // Without the use test no marks, and by part number the same rows.
    int none = 0;
    Array2D<QString> byPn;
    EXPECT_EQ(mD28::FillPartMnfArr(byPn, 3, 0, Q("Винт М3х8"), none), 2);
    EXPECT_EQ(none, 0);
    EXPECT_TRUE(byPn(1, 4).isEmpty() && byPn(2, 4).isEmpty());

    // A material row used only by a part's material line counts as used.
    int usedM = 1;
    Array2D<QString> mat;
    EXPECT_EQ(mD28::FillPartMnfArr(mat, 5, 120, QString(), usedM), 1);
    EXPECT_EQ(usedM, 1);
    EXPECT_EQ(mat(1, 4), Q("+"));

    // No used row: 1 comes back 0. PKIID 0 with no part number leaves the array untouched.
    int usedK = 1;
    Array2D<QString> k;
    EXPECT_EQ(mD28::FillPartMnfArr(k, 3, 101, QString(), usedK), 1);
    EXPECT_EQ(usedK, 0);
    int z = 0;
    EXPECT_EQ(mD28::FillPartMnfArr(k, 3, 0, QString(), z), 0);
    EXPECT_EQ(k(1, 0), Q("203"));
}

TEST_F(Rows, CompInfoByManufacturerAndCode)
{
    struct Case {
        int type;
        qint64 mnf;
        const char* code;
        bool found;
        int foundType;
        qint64 item;
    };
    const Case cases[] = {
        {0, 902, "RC0603FR-0710KL", true, 4, 110}, // below 3: searches 3, 4, 5
        {3, 902, "RC0603FR-0710KL", false, 0, 0},  // type 3 alone
        {0, 900, "BN610", true, 3, 100},
        {7, 900, "BN610", false, 0, 0},
    };
    for (const Case& c : cases) {
        ComponentInfo comp;
        comp.ComponentType = c.type;
        comp.MnfID = c.mnf;
        comp.PartMnf = Q(c.code);
        comp.PartNumb = Q("old");
        EXPECT_EQ(mD28::D28CompInfo(comp), c.found) << c.code << " " << c.type;
        if (c.found) {
            EXPECT_EQ(comp.ComponentType, c.foundType);
            EXPECT_EQ(comp.ID, c.item);
            EXPECT_FALSE(comp.Group.isEmpty());
            EXPECT_EQ(comp.Format, Q("1"));
        } else {
            EXPECT_TRUE(comp.PartNumb.isEmpty());
            EXPECT_EQ(comp.RecID, 0);
        }
    }
}

TEST_F(Rows, ExternalCodesAscendingWithoutTheSystemCode)
{
    row("D28K", 230, 102, 900, Q("G1"), 0, "<>", 0, "EXT-2");
    row("D28K", 231, 102, 901, Q("G2"), 0, "<>", 0, "EXT-1");
    row("D28K", 232, 102, Ses().SysMnfID, Q("G3"));
    EXPECT_EQ(mImport::GetD28ExtIDList(3, 102), Q("EXT-1,EXT-2"));
    EXPECT_EQ(mImport::GetD28ExtIDList(7, 102), QString());
    EXPECT_EQ(mImport::GetD28ExtIDList(3, 101), QString());
}

TEST_F(Rows, FindRowCountSupplierRowsStatusAndCodes)
{
    EXPECT_EQ(mD28::FindD28RowID(3, Q("Винт М3х8"), Q("Bossard"), Q("BN610"), Q("<>"), Q("<>")), 200);
    EXPECT_EQ(mD28::FindD28RowID(3, Q("Винт М3х8"), Q("Bossard"), Q("BN610"), Q("Элитан"), Q("EL-1")), 201);
    EXPECT_EQ(mD28::FindD28RowID(3, Q("Винт М3х8"), Q("Würth"), Q("BN610"), Q("<>"), Q("<>")), 0);
    EXPECT_EQ(mD28::CountSuppRows(Q("Винт М3х8"), Q("Bossard"), Q("BN610"), 3), 1);
    EXPECT_EQ(mD28::CountSuppRows(Q("Винт М4х10"), Q("Würth"), Q("<>"), 3), 0);
    EXPECT_EQ(mD28::GetStatusID(Q("Снят")), 961);
    EXPECT_EQ(mD28::GetStatusID(Q("нет")), 0);

    QComboBox box;
    EXPECT_EQ(mD28::FillComboPartMnf(3, &box, Q("*"), Q("*")), 3); // BN610 once, <>, Винт М3х8
    EXPECT_EQ(box.itemText(0), Q("*"));
    EXPECT_EQ(mD28::FillComboPartMnf(3, &box, Q("*"), Q("Гайки")), -1);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(mD28::FillComboPartMnf(3, &box, Q("Крепеж"), Q("*")), 3);
}

// The replacement list of "Винт М3х8" with its rows 200 (Bossard BN610) and 202 (the manufacturer's
// own row) selected.
void TwoSelectedRows(QWidget& host, cListView& lv)
{
    lv.Create(&host, LVS_REPORT, 0, 0, 300, 200);
    for (int c = 0; c < 9; ++c)
        lv.AddColumn(c, QString::number(c), 50);
    lv.CurrSpcID(3);
    lv.CurrSpcPN(Q("Винт М3х8"));
    auto add = [&](const char* id, const char* mnf, const char* code) {
        const int r = lv.AddItem(Q(id));
        lv.ItemText(1, r, Q(mnf));
        lv.ItemText(2, r, Q(code));
        lv.ItemText(7, r, Q("<>"));
        lv.ItemSelected(r, true);
    };
    add("200", "Bossard", "BN610");
    add("202", "<>", "Винт М3х8");
}

// Another user changes a selected row while this one chooses the file: the re-read made with the
// write refuses it, for every row. Another user between its re-read and its write: this one waits
// for the other's step and is refused (the database is locked); the other's link is the one stored.
TEST_F(Rows, DataSheetLinkOfARowChangedMeanwhileIsNotWritten)
{
    QWidget host;
    cListView lv;
    TwoSelectedRows(host, lv);
    db->exec(Q("UPDATE D28K SET FileSpec = 'old.pdf' WHERE ID IN (200, 202)"));
    // the chosen file is already where the link points: nothing is copied
    Ses().DocRoot = db->dir();
    Ses().DocFolder = Q("DataSheets/PKIK/");
    Ses().DocGroup = Q("Крепеж");
    const QString folder = db->dir() + Q("/DataSheets/PKIK/Крепеж");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + Q("/ds.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ScriptedUi user;
    user.whileChoosingFile = [&] { db->exec(Q("UPDATE D28K SET PartMnf = 'BN-M3' WHERE ID = 202")); };
    user.answerOpenFile(file.fileName());
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    mD28::EditD28DataSheetLink(1, lv);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE FileSpec = 'old.pdf'")), 2);
    EXPECT_EQ(lv.ItemText(4, 0), QString());
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    user.whileChoosingFile = nullptr;
    db->exec(Q("UPDATE D28K SET PartMnf = 'Винт М3х8' WHERE ID = 202"));
    {
        RacingUser other(*db, Q("SELECT FileSpec FROM D28K WHERE ID = 200"));
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        mD28::EditD28DataSheetLink(2, lv);
        other.write(Q("UPDATE D28K SET FileSpec = 'их.pdf' WHERE ID = 200"));
    }
    EXPECT_EQ(value(Q("SELECT FileSpec FROM D28K WHERE ID = 200")).toString(), Q("их.pdf"));
    EXPECT_EQ(value(Q("SELECT FileSpec FROM D28K WHERE ID = 202")).toString(), Q("old.pdf"));
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    // once nobody is in between, the choice is written to both rows
    user.answerOpenFile(file.fileName());
    mD28::EditD28DataSheetLink(1, lv);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE FileSpec = 'ds.pdf'")), 2);
    EXPECT_EQ(lv.ItemText(4, 1), Q("ds.pdf"));
}

TEST_F(Rows, DataSheetLinkRefusedWhenOneRowChanged)
{
    QWidget host;
    cListView lv;
    TwoSelectedRows(host, lv);

    // Another user changed the second row: nothing is written for either row.
    db->exec(Q("UPDATE D28K SET PartMnf = 'BN-M3' WHERE ID = 202"));
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    mD28::EditD28DataSheetLink(2, lv);
    db->exec(Q("UPDATE D28K SET PartMnf = 'Винт М3х8' WHERE ID = 202"));

    // Mode 1 with the file choice cancelled writes nothing.
    Ses().DocRoot = db->dir();
    Ses().DocFolder = Q("DataSheets/PKIK/");
    Ses().DocGroup = Q("Крепеж");
    user.answerOpenFile(QString());
    db->exec(Q("UPDATE D28K SET FileSpec = 'old.pdf' WHERE ID IN (200, 202)"));
    mD28::EditD28DataSheetLink(1, lv);
    EXPECT_EQ(value(Q("SELECT FileSpec FROM D28K WHERE ID = 200")).toString(), Q("old.pdf"));

    // Mode 2 clears both rows with one statement and the cells.
    lv.ItemText(4, 0, Q("old.pdf"));
    mD28::EditD28DataSheetLink(2, lv);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE FileSpec = 'old.pdf'")), 0);
    EXPECT_EQ(lv.ItemText(4, 0), QString());
}

} // namespace

namespace {

TEST_F(Rows, RowsOfTheSecondMaterialTableAreNeverUsed)
{
    // SpcC holds rows of D28M; a D28C row with the same number is not pointed at by it.
    row("D28C", 220, 1, Ses().SysMnfID, Q("X"));
    EXPECT_FALSE(mD28::IsRowUsed(220, 7));
    EXPECT_TRUE(mD28::IsRowUsed(220, 5));
    EXPECT_TRUE(mD28::RowUsedText(220, 7).isEmpty());
}

} // namespace
