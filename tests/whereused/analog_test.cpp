// The analog table window: listing, pairing a dropped item, refusals, deleting, rights.
#include "UseFixture.h"

#include "startup/SpcTypes.h"
#include "whereused/frmDPK.h"

#include <QComboBox>

// Extends the small product database with a second screw, 101, and one existing pair, ДЕТ.1 with
// component 100. Tests thus start from a one-row table with one component still free to be chosen.
class AnalogTest : public UseFixture {
protected:
    void SetUp() override
    {
        UseFixture::SetUp();
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (101, "
                   "(SELECT ID FROM ClassPKIK WHERE clName = 'Винты'), 'Винт М4', 'v4', '1')"));
        // Possible only after the base SetUp, which creates p1 and component 100.
        db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (?, 100)"), {p1});
    }
    void TearDown() override
    {
        // The window goes before the base teardown drops the scripted UI and closes the database.
        // If no window was opened the pointer is null and delete does nothing.
        delete Ctl().FormHwnd[21].data();
        UseFixture::TearDown();
    }
    // Performs one cell edit as a user would: opens the combo box, picks the text and ends the
    // edit. Ending it can raise message boxes, so their answers must be queued before this call.
    void Choose(frmDPK* w, int row, int col, const QString& text)
    {
        w->StartLVCedit(row, col);
        ASSERT_TRUE(w->Editing());
        const int i = w->cbEdit->findText(text);
        ASSERT_GE(i, 0) << text;
        w->cbEdit->setCurrentIndex(i);
        w->EndLVCedit(false);
    }
    qint64 Logged(qint64 action) { return count(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = ?"), {action}); }
    // AddDroppedItem receives only a row, so the dropped item itself travels through the session's
    // CopyComp. It is reset first so that nothing remains from an earlier drag.
    void Drag(qint64 item, const char* group, const char* cls, const char* pn, const char* kn)
    {
        Ses().CopyComp = ComponentInfo();
        Ses().CopyComp.ID = item;
        Ses().CopyComp.ComponentType = 2;
        Ses().CopyComp.Group = Q(group);
        Ses().CopyComp.Class = Q(cls);
        Ses().CopyComp.PartNumb = Q(pn);
        Ses().CopyComp.KodName = Q(kn);
    }
};

TEST_F(AnalogTest, ListsThePairsAndIsAsWideAsItsColumns)
{
    frmDPK* w = frmDPK::Instance();
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(w->LV.ItemText(3, 0), Q("ДЕТ.1"));
    EXPECT_EQ(w->LV.ItemText(7, 0), Q("Винт М3"));
    EXPECT_EQ(w->LV.ItemText(8, 0), Q("100"));
    // The component cell has its own colour while the user may edit analogs; without the right it
    // takes the ordinary colour of column 3.
    EXPECT_EQ(w->LV.SubItemForeColor(0, 7), RGB(7, 164, 37));
    EXPECT_EQ(w->LV.SubItemForeColor(0, 3), RGB(63, 65, 64));
    EXPECT_EQ(w->ColumnsWidth() + 30, 690);
    EXPECT_EQ(w->LV.CurrDataType(), 65);
}

TEST_F(AnalogTest, DroppedItemIsPairedWithItsJournalRow)
{
    frmDPK* w = frmDPK::Instance();
    Drag(p2, "Деталь", "Корпуса", "ДЕТ.2", "Крышка");
    // The count is one past the last row, so the new row lands at index 1, which the edits below
    // rely on.
    w->AddDroppedItem(w->LV.count());
    ASSERT_EQ(w->LV.count(), 2);

    // A component already paired is refused.
    user->answerMsg(ui::vbOK, Q("Компонент Винт М3 уже используется в таблице ДПК"));
    Choose(w, 1, 7, Q("Винт М3"));
    // The refused choice must leave nothing in the database; the row stays in the list and can
    // still be completed.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSIPKI WHERE DSIID = ?"), {p2}), 0);

    user->answerMsg(ui::vbYes, Q("Сохранить изменения в таблице ДПК?"));
    Choose(w, 1, 7, Q("Винт М4"));
    EXPECT_EQ(user->pending(), 0u);
    // Here count() returns the query's single value, the PKIID itself, not a number of rows.
    EXPECT_EQ(count(Q("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {p2}), 101);
    EXPECT_EQ(w->LV.ItemText(8, 1), Q("101"));
    EXPECT_EQ(w->LV.ItemText(5, 1), Q("Крепеж"));
    EXPECT_EQ(Logged(Ses().actAnalogAdded), 1);
    // A dash in Old stands for no previous analog; a deletion writes the dash in New instead.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ItemPN = 'ДЕТ.2' AND Old = '-' AND New = 'Винт М4'")), 1);

    // Dropping an item that has an analog adds nothing.
    user->answerMsg(ui::vbOK, Q("Компонент ДЕТ.1 уже имеет аналог ПКИ"));
    Drag(p1, "Деталь", "Корпуса", "ДЕТ.1", "Корпус");
    w->AddDroppedItem(0);
    EXPECT_EQ(w->LV.count(), 2);
}

TEST_F(AnalogTest, ChangingTheAnalogJournalsThePreviousOneEvenAfterItsCellsWereCleared)
{
    frmDPK* w = frmDPK::Instance();
    Choose(w, 0, 6, Q("Винты")); // same text: nothing happens
    // The component number is still there, so picking the class already shown did not clear the
    // cells that depend on it.
    EXPECT_EQ(w->LV.ItemText(8, 0), Q("100"));
    user->answerMsg(ui::vbYes, Q("Сохранить"));
    Choose(w, 0, 7, Q("Винт М4"));
    EXPECT_EQ(count(Q("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {p1}), 101);
    // Old must name the analog being replaced, although the row already shows the new one by the
    // time of the check.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = ? AND Old = 'Винт М3' AND New = 'Винт М4'"),
                    {Ses().actAnalogChanged}),
              1);
}

TEST_F(AnalogTest, DeleteAsksAndJournalsUnsavedRowsGoSilently)
{
    frmDPK* w = frmDPK::Instance();
    w->AddNewRow();
    ASSERT_EQ(w->LV.count(), 2);
    // An unsaved row has the caption 0. It is looked up because the new row may stand on either
    // side of the existing one.
    const int fresh = w->LV.ItemCaption(0) == Q("0") ? 0 : 1;
    w->LV.SetSelectedItem(fresh, true);
    // No answer is queued, so a confirmation box would fail the test: an unsaved row has to go
    // without a question.
    w->DeleteItem();
    ASSERT_EQ(w->LV.count(), 1);

    w->LV.SetSelectedItem(0, true);
    user->answerMsg(ui::vbNo, Q("Вы уверены, что хотите удалить аналог ПКИ?"));
    w->DeleteItem();
    // Answering No leaves the pair stored, and the row stays selected for the second attempt.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSIPKI")), 1);
    user->answerMsg(ui::vbYes, Q("Вы уверены"));
    w->DeleteItem();
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSIPKI")), 0);
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = ? AND Old = 'Винт М3' AND New = '-'"),
                    {Ses().actAnalogDeleted}),
              1);
}

// Another user changed the pair since the list was read: the delete finds nothing to delete.
TEST_F(AnalogTest, DeleteOfAPairChangedMeanwhileKeepsTheRowAndJournalsNothing)
{
    frmDPK* w = frmDPK::Instance();
    // Changed after the window has read its list, so the row still shows 100 while the database
    // already holds 101.
    db->exec(Q("UPDATE DSIPKI SET PKIID = 101 WHERE DSIID = ?"), {p1});
    w->LV.SetSelectedItem(0, true);
    user->answerMsg(ui::vbYes, Q("Вы уверены, что хотите удалить аналог ПКИ?"));
    // The second box follows the confirmation once the delete has matched no record.
    user->answerMsg(ui::vbOK, Q("Данные в Ostrel не совпадают с данными в Базе"));
    w->DeleteItem();
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(w->LV.count(), 1);
    // The other user's pair must survive, and with nothing deleted the journal gets no entry.
    EXPECT_EQ(count(Q("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {p1}), 101);
    EXPECT_EQ(Logged(Ses().actAnalogDeleted), 0);
}

TEST_F(AnalogTest, WithoutTheRightNothingIsEditable)
{
    // Replaces the fixture's -1, which has every bit set, before the window is opened and colours
    // its cells.
    Ses().UserRights = 0x5749; // designers without the analog right
    frmDPK* w = frmDPK::Instance();
    EXPECT_FALSE(w->AnalogRight());
    EXPECT_EQ(w->LV.SubItemForeColor(0, 7), RGB(63, 65, 64));
    // The request is ignored without a box, and the list keeps its single row.
    w->AddNewRow();
    EXPECT_EQ(w->LV.count(), 1);
    w->LV.SetSelectedItem(0, true);
    // Again no answer is queued, so the key has to be refused before any question is asked.
    w->LV_KeyDown(0x2E, 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSIPKI")), 1);
}
