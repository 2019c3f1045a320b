// "Создать ПКИК аналог": proposing, creating and pairing a purchased analog.
#include "UseFixture.h"

#include "startup/SpcTypes.h"
#include "whereused/frmPKIfromDSI.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

// Drives mUse::CreatePKIKAnalog from the current-component record to the rows it leaves in PKIK,
// DSIPKI and LogItem. Each test fills Ses().FCD through Current, queues a zero timer that works
// the dialog, queues the answer to the confirmation in user, and only then makes the call. That
// order is needed because the call does not return until dialog and confirmation are done, so both
// must be prepared beforehand. The database is read back afterwards to see which component was
// made or kept and how it was paired.
class CreateAnalogTest : public UseFixture {
protected:
    // The form in slot 22 goes before the base fixture is torn down, so its state cannot reach the
    // next test. Deleting a null pointer does nothing, so an empty slot is fine.
    void TearDown() override
    {
        delete Ctl().FormHwnd[22].data();
        UseFixture::TearDown();
    }
    void Current(qint64 item)
    {
        // A fresh record drops what an earlier call filled in; only the type and the item then
        // identify the component.
        Ses().FCD = FCDRec();
        Ses().FCD.ComponentType = 2;
        Ses().FCD.ItemID = item;
    }
    qint64 PKIKCount() { return count(Q("SELECT COUNT(*) FROM PKIK")); }
};

TEST_F(CreateAnalogTest, NewComponentIsCreatedAndPairedInOneStep)
{
    Current(p2);
    QTimer::singleShot(0, [] {
        frmPKIfromDSI* d = frmPKIfromDSI::Instance();
        // No candidate: no class chosen, so saving is not possible yet.
        EXPECT_FALSE(d->cmdOK->isEnabled());
        EXPECT_EQ(d->cbPN->currentText(), Q("ДЕТ.2"));
        d->cbCls->setCurrentIndex(d->cbCls->findText(Q("Винты")));
        d->cbCls_Click();
        // The part number is typed after the class handler has run, and OK is enabled once both
        // are there.
        d->cbPN->setEditText(Q("ДЕТ.2"));
        EXPECT_TRUE(d->cmdOK->isEnabled());
        d->cmdOK_Click();
    });
    user->answerMsg(ui::vbOK, Q("Добавить аналог ПКИК ДЕТ.2?"));
    mUse::CreatePKIKAnalog();
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().title, Q(" Редактирование таблицы ДПК"));
    const qint64 made = id(Q("SELECT ID FROM PKIK WHERE PartNumb = 'ДЕТ.2'"));
    ASSERT_NE(made, 0);
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM PKIK WHERE KodName = 'dpk1'")), 1);
    EXPECT_EQ(id(Q("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {p2}), made);
    // Old is '-' because p2 had no analog before this pairing.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = ? AND ItemPN = 'ДЕТ.2' AND Old = '-'"),
                    {Ses().actAnalogAdded}),
              1);
}

TEST_F(CreateAnalogTest, CancelLeavesNoComponentBehind)
{
    Current(p2);
    // The fixture already holds components, so the count is compared with its own earlier value.
    // Here the dialog is accepted and only the confirmation is cancelled, which must leave neither
    // a component nor a pair.
    const qint64 before = PKIKCount();
    QTimer::singleShot(0, [] {
        frmPKIfromDSI* d = frmPKIfromDSI::Instance();
        d->cbCls->setCurrentIndex(d->cbCls->findText(Q("Винты")));
        d->cbCls_Click();
        d->cbPN->setEditText(Q("ДЕТ.2"));
        d->cmdOK_Click();
    });
    user->answerMsg(ui::vbCancel, Q("Добавить аналог ПКИК"));
    mUse::CreatePKIKAnalog();
    EXPECT_EQ(PKIKCount(), before);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSIPKI")), 0);

    // Cancel in the dialog creates and asks nothing.
    QTimer::singleShot(0, [] { frmPKIfromDSI::Instance()->cmdCancel_Click(); });
    mUse::CreatePKIKAnalog();
    EXPECT_EQ(PKIKCount(), before);
    EXPECT_EQ(user->pending(), 0u);
}

TEST_F(CreateAnalogTest, CandidateIsKeptUnchangedAndAnExistingPairIsReplaced)
{
    // A purchased component with the own part number is the candidate.
    db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1, Descript) VALUES (102, "
               "(SELECT ID FROM ClassPKIK WHERE clName = 'Винты'), 'ДЕТ.1', 'k1', '1', 'как есть')"));
    // p1 starts out paired with 100, so accepting candidate 102 has to replace a pair instead of
    // adding the first one.
    db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (?, 100)"), {p1});
    Current(p1);
    QTimer::singleShot(0, [] {
        frmPKIfromDSI* d = frmPKIfromDSI::Instance();
        EXPECT_EQ(d->cbGrp->currentText(), Q("Крепеж"));
        EXPECT_EQ(d->cbCls->currentText(), Q("Винты"));
        EXPECT_EQ(d->tbDsc->toPlainText(), Q("как есть"));
        // The edited description must not reach the row: accepting the candidate's own part number
        // takes 102 as it stands, and 'как есть' is still stored below.
        d->tbDsc->setPlainText(Q("другое"));
        d->cbPN->setEditText(Q("ДЕТ.1"));
        d->cmdOK_Click();
    });
    user->answerMsg(ui::vbOK, Q("Имеется аналог ПКИК \tВинт М3\nНовый аналог ПКИК \tДЕТ.1"));
    mUse::CreatePKIKAnalog();
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(id(Q("SELECT PKIID FROM DSIPKI WHERE DSIID = ?"), {p1}), 102);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM PKIK WHERE ID = 102 AND Descript = 'как есть'")), 1);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ActionID = ? AND Old = 'Винт М3' AND New = 'ДЕТ.1'"),
                    {Ses().actAnalogChanged}),
              1);

    // The same analog again: nothing is asked or written.
    ComponentInfo same;
    same.ID = 102;
    EXPECT_FALSE(mUse::LinkDSIPKI(p1, same));
    // The single row is the change from 100 to 102 logged above; linking 102 again returned false
    // and added none.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem")), 1);
}
