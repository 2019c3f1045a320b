// The density reference book: in-place edits, new rows, deletes.

#include "Utf8.h"
#include "common/RacingUser.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "technology/frmRefBookDensity.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// Drives the density window as a user would and compares its list with the Density table after
// each step. Cells are changed through edit(), which opens the editor, sets the text and commits,
// and rows are found by their shown name because their positions follow the name order. Messages
// are answered by a ScriptedUi, whose expected boxes are queued before the action that raises
// them. The window works from the rows it has loaded, so the tests change the table behind its
// back to check that outdated rows are refused. TearDown deletes the window before the session
// state and the database.
class DensityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        Ses().UserRights = 0x4500;
        Ses().DecSep = ',';
        db->exec(Q("INSERT INTO Density (ID, DenName, DenVal) VALUES (10, 'Сталь 20', 7.85), (11, 'Алюминий', 2.7), "
                   "(12, 'Медь', 8.9)"));
        // Медь (12) is in use by this material, which is what blocks its deletion; the other two
        // densities are free.
        db->exec(Q("INSERT INTO Material (ID, PartNumb, MU, DenID) VALUES (70, 'Лист 2', 'кг', 12)"));
    }
    void TearDown() override
    {
        delete frmRefBookDensity::Loaded();
        ResetProgramState();
        db.reset();
    }
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }
    // The table name goes into the SQL text as it is, so it has to be a plain identifier.
    int count(const char* table) { return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }
    static QStringList names(cListView& lv)
    {
        QStringList out;
        // ItemText takes the column first and the row second, while StartLVCedit and
        // SubItemIconIndex take the row first. Swapped arguments still compile.
        for (int r = 0; r < lv.count(); ++r)
            out << lv.ItemText(1, r);
        return out;
    }
    static int rowOf(cListView& lv, const QString& name)
    {
        for (int r = 0; r < lv.count(); ++r)
            if (lv.ItemText(1, r) == name)
                return r;
        // A name that is not listed gives -1, and the callers pass that on as a row without
        // checking it.
        return -1;
    }
    static void edit(frmRefBookDensity* w, int row, int col, const QString& text)
    {
        w->StartLVCedit(row, col);
        w->SetEditorText(text);
        // The argument says whether the edit is cancelled: false commits the text, true acts as
        // Esc.
        w->EndLVCedit(false);
    }
    std::unique_ptr<TestDb> db;
};

} // namespace

TEST_F(DensityTest, ListsRowsByNameWithLocaleNumbers)
{
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    EXPECT_EQ(names(w->LV), (QStringList{Q("Алюминий"), Q("Медь"), Q("Сталь 20")}));
    EXPECT_EQ(w->LV.ItemText(2, 2), Q("7,85"));
    // The caption of a row holds the record's ID, in a column of zero width. It is what ties a
    // shown row to its record.
    EXPECT_EQ(w->LV.ItemCaption(2), Q("10"));
    EXPECT_EQ(w->LV.columnWidth(0), 0);
    EXPECT_EQ(Ctl().FormHwnd[16], w);
    // The argument is a record ID, not a row: 12 is in the table and gives 1, 999 is not and gives
    // 0.
    EXPECT_EQ(w->FillLV(12), 1);
    EXPECT_EQ(w->FillLV(999), 0);
    EXPECT_TRUE(w->PossibleEdit());
}

// The right is checked twice, by PossibleEdit and by its effect: without it AddNewItem must leave
// the list at three rows.
TEST_F(DensityTest, EditRightFollowsTechnologistBits)
{
    struct Case { int rights; bool edit; };
    for (const Case c : {Case{0x8820, false}, Case{0x24, false}, Case{0x5749, true}, Case{0x2690, true},
                         Case{0x4500, true}, Case{-1, true}}) {
        Ses().UserRights = c.rights;
        frmRefBookDensity* w = frmRefBookDensity::Instance();
        EXPECT_EQ(w->PossibleEdit(), c.edit) << c.rights;
        w->AddNewItem();
        EXPECT_EQ(w->LV.count(), c.edit ? 4 : 3) << c.rights;
        // Each case gets a window of its own, built under its own rights and without the row added
        // by the case before.
        delete w;
    }
}

// A new row lives only in the window until it has both a name and a density other than 0. The name
// alone, or the name with 0, leaves the table at 3 records; the name with -8,5 makes it 4, so a
// negative density is accepted.
TEST_F(DensityTest, NewRowIsStoredOnceBothCellsAreFilled)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    w->AddNewItem(); // pointer over no row: appended
    const int r = w->LV.count() - 1;
    // The ID 0 marks a row that is not stored yet.
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 1), 23);
    EXPECT_EQ(w->LV.SubItemIconIndex(r, 2), 23);
    edit(w, r, 1, Q("  Латунь  "));
    EXPECT_EQ(count("Density"), 3);
    EXPECT_EQ(w->LV.ItemText(1, r), Q("Латунь"));
    edit(w, r, 2, Q("0"));
    EXPECT_EQ(count("Density"), 3); // density 0 keeps the row waiting
    edit(w, r, 2, Q("-8,5"));
    EXPECT_EQ(count("Density"), 4);
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE DenName = 'Латунь'")).toDouble(), -8.5);
    // The stored row is found through the selection and not through r, because in name order
    // Латунь belongs between Алюминий and Медь and not at the end.
    const int sel = w->LV.GetSelectedItem();
    ASSERT_GE(sel, 0);
    EXPECT_EQ(w->LV.ItemText(1, sel), Q("Латунь"));
}

TEST_F(DensityTest, DuplicateNamesAreRefusedForNewAndSavedRows)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    user.answerMsg(ui::vbOK, Q("Материал Медь уже имеется в таблице!"));
    edit(w, rowOf(w->LV, Q("Алюминий")), 1, Q("Медь"));
    EXPECT_EQ(user.last().icon, 0);
    EXPECT_EQ(value(Q("SELECT DenName FROM Density WHERE ID = 11")).toString(), Q("Алюминий"));
    // For a new row the name is refused as soon as it is entered, before there is a density to
    // store.
    w->AddNewItem();
    user.answerMsg(ui::vbOK, Q("Материал Медь уже имеется в таблице!"));
    edit(w, w->LV.count() - 1, 1, Q("Медь"));
    EXPECT_EQ(count("Density"), 3);
}

TEST_F(DensityTest, SavedRowEditsAndNoOps)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    // A saved row may get the density 0, unlike a new row, where 0 means that the cell is still
    // unfilled.
    edit(w, rowOf(w->LV, Q("Медь")), 2, Q("0"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 12")).toDouble(), 0.0);
    // Trimmed, this is the row's present name, so the row must not be reported as a duplicate of
    // itself. The blank name on the next line is dropped and the old one stays.
    edit(w, rowOf(w->LV, Q("Медь")), 1, Q("  Медь "));
    edit(w, rowOf(w->LV, Q("Медь")), 1, Q("   "));
    EXPECT_EQ(value(Q("SELECT DenName FROM Density WHERE ID = 12")).toString(), Q("Медь"));
    edit(w, rowOf(w->LV, Q("Медь")), 1, Q("Медь М1"));
    EXPECT_EQ(value(Q("SELECT DenName FROM Density WHERE ID = 12")).toString(), Q("Медь М1"));
    // a text that is no number (pasted, since no key is filtered): error box, nothing written
    for (const char* text : {"abc", "inf", "nan"}) {
        user.answerMsg(ui::vbOK);
        edit(w, rowOf(w->LV, Q("Алюминий")), 2, Q(text));
        EXPECT_EQ(user.last().icon, ui::vbCritical) << text;
        EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 11")).toDouble(), 2.7) << text;
    }
    // Esc leaves the table alone
    w->StartLVCedit(rowOf(w->LV, Q("Алюминий")), 2);
    w->SetEditorText(Q("3"));
    w->EndLVCedit(true);
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 11")).toDouble(), 2.7);
}

// The check covers the whole row: the other user changed the name, and that is enough to refuse an
// edit of the density.
TEST_F(DensityTest, RowChangedByAnotherUserIsNotOverwritten)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    db->exec(Q("UPDATE Density SET DenName = 'Д16' WHERE ID = 11"));
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в окнах Редактора."));
    edit(w, rowOf(w->LV, Q("Алюминий")), 2, Q("2,8"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 11")).toDouble(), 2.7);
    // The old name still finds the row, since the refused edit did not reload the list.
    w->LV.SetSelectedItem(rowOf(w->LV, Q("Алюминий")), true);
    user.answerMsg(ui::vbOK, Q("Обновите данные в окне Редактора."));
    w->DeleteItem();
    EXPECT_EQ(count("Density"), 3);
}

// Another user is between its re-read and its write when this one saves a density, deletes a row
// or adds a name: this one waits for the other's step and is refused (the database is locked),
// writing nothing; the other's change is what is stored. The next try, its re-read made inside the
// write's transaction, sees that change. On a server only the rows read wait: two adding one new
// name do not, and its unique index stores one of them.
TEST_F(DensityTest, ChangesMeetingAnotherUsersSaveAreRefused)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    {
        // RacingUser has done its read before the edit below starts and writes only after it. The
        // block ends its part before the next try, which then meets the changed name instead of a
        // lock.
        RacingUser other(*db, Q("SELECT DenName FROM Density WHERE ID = 11"));
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        edit(w, rowOf(w->LV, Q("Алюминий")), 2, Q("2,8"));
        other.write(Q("UPDATE Density SET DenName = 'Д16' WHERE ID = 11"));
    }
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 11")).toDouble(), 2.7);
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
    edit(w, rowOf(w->LV, Q("Алюминий")), 2, Q("2,8"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE ID = 11")).toDouble(), 2.7);

    // the other is giving a material steel: it has re-read that density, which it is about to use
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(rowOf(w->LV, Q("Сталь 20")), true);
    {
        RacingUser other(*db, Q("SELECT ID FROM Density WHERE DenName = 'Сталь 20'"));
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        w->DeleteItem();
        other.write(Q("UPDATE Material SET DenID = 10 WHERE ID = 70"));
    }
    EXPECT_EQ(count("Density"), 3);
    // The selection survived the refusal, so the same row is tried again. Material 70 now uses
    // density 10, and the reason has changed from a lock to a density in use.
    user.answerMsg(ui::vbOK, Q("не может быть удалена"));
    w->DeleteItem();
    EXPECT_EQ(count("Density"), 3);
    EXPECT_EQ(names(w->LV), (QStringList{Q("Алюминий"), Q("Медь"), Q("Сталь 20")}));

    // both add one name
    w->AddNewItem();
    const int r = w->LV.count() - 1;
    edit(w, r, 1, Q("Латунь"));
    {
        RacingUser other(*db, Q("SELECT COUNT(*) FROM Density WHERE DenName = 'Латунь'"));
        if (!other.onServer()) {
            user.answerMsg(ui::vbOK, Q("заблокирована"));
            edit(w, r, 2, Q("8,5"));
            other.write(Q("INSERT INTO Density (DenName, DenVal) VALUES ('Латунь', 8.7)"));
        } else {
            // the server locks rows, and the name has none yet: this one adds it without waiting,
            // and the unique name refuses the other's
            edit(w, r, 2, Q("8,5"));
            EXPECT_EQ(other.tryWrite(Q("INSERT INTO Density (DenName, DenVal) VALUES ('Латунь', 8.7)")), dao::errDuplicateKey);
        }
    }
    // One Латунь is stored either way, but the winner differs: on a server this user's 8.5,
    // otherwise the other's 8.7, after which the second try with 8,6 is refused as a duplicate.
    double kept = 8.5;
    if (!db->onServer()) {
        user.answerMsg(ui::vbOK, Q("Материал Латунь уже имеется в таблице!"));
        edit(w, r, 2, Q("8,6"));
        kept = 8.7;
    }
    EXPECT_EQ(count("Density"), 4);
    EXPECT_DOUBLE_EQ(value(Q("SELECT DenVal FROM Density WHERE DenName = 'Латунь'")).toDouble(), kept);
    // No queued box may be left over, so each expected refusal really was shown, and none of the
    // refused writes may leave a transaction open.
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(DensityTest, DeleteRefusesUsedDensityAndSelectsNeighbour)
{
    ScriptedUi user;
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    w->LV.SetSelectedItem(rowOf(w->LV, Q("Медь")), true);
    user.answerMsg(ui::vbOK, Q("не может быть удалена"));
    w->DeleteItem();
    EXPECT_EQ(count("Density"), 3);
    // the last row: the new last row is selected
    w->LV.SelectAll(false);
    // Deleting row 2 of three leaves rows 0 and 1, so the selection moves to 1. Deleting row 0
    // afterwards keeps it at 0, on the row that moved up.
    w->LV.SetSelectedItem(2, true);
    w->DeleteItem();
    EXPECT_EQ(count("Density"), 2);
    EXPECT_EQ(names(w->LV), (QStringList{Q("Алюминий"), Q("Медь")}));
    EXPECT_EQ(w->LV.GetSelectedItem(), 1);
    // the first row: the new first row is selected
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(0, true);
    w->DeleteItem();
    EXPECT_EQ(names(w->LV), (QStringList{Q("Медь")}));
    EXPECT_EQ(w->LV.GetSelectedItem(), 0);
    // an unsaved row touches no table
    w->AddNewItem();
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(w->LV.count() - 1, true);
    w->DeleteItem();
    // One record remains from the deletions above, and removing the unsaved row must not touch it.
    EXPECT_EQ(count("Density"), 1);
    EXPECT_EQ(w->LV.count(), 1);
}

TEST_F(DensityTest, DeletingTheOnlyRowLeavesNothingSelected)
{
    ScriptedUi user;
    // The link has to go first, since Медь is the row that stays and a density in use cannot be
    // deleted.
    db->exec(Q("UPDATE Material SET DenID = NULL"));
    db->exec(Q("DELETE FROM Density WHERE ID <> 12"));
    frmRefBookDensity* w = frmRefBookDensity::Instance();
    w->LV.SetSelectedItem(0, true);
    w->DeleteItem();
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->LV.GetSelectedItem(), -1);
    EXPECT_EQ(count("Density"), 0);
}
