// The dispatch: completing the current-component record, refusals, one window per component.
#include "UseFixture.h"

#include "startup/Services.h"
#include "startup/AssmCalls.h"
#include "mainwindow/frmMain.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "startup/mDocFiles.h"

using DispatchTest = UseFixture;

// GetFCD returns the key it resolved, or 0 when both IDs or neither are set. On a refusal with
// both set the record keeps its contents, as the part number "x" shows.
TEST_F(DispatchTest, GetFCDNeedsExactlyOneID)
{
    FCDRec both;
    both.ComponentType = 3;
    both.ItemID = 100;
    both.D28ID = 200;
    both.PartNumb = Q("x");
    EXPECT_EQ(mUse::GetFCD(both), 0);
    EXPECT_EQ(both.PartNumb, Q("x"));

    FCDRec none;
    EXPECT_EQ(mUse::GetFCD(none), 0);

    // From replacement row 201 alone the call works back to its component: ItemID becomes 100,
    // while CompID and the result stay with the row, 201.
    FCDRec row;
    row.ComponentType = 3;
    row.D28ID = 201;
    EXPECT_EQ(mUse::GetFCD(row), 201);
    EXPECT_EQ(row.ItemID, 100);
    EXPECT_EQ(row.CompID, 201);
    EXPECT_EQ(row.PartNumb, Q("Винт М3"));

    // An own item has no replacement row, so its item key serves as CompID too.
    FCDRec own;
    own.ComponentType = 2;
    own.ItemID = p1;
    EXPECT_EQ(mUse::GetFCD(own), p1);
    EXPECT_EQ(own.CompID, p1);
    EXPECT_EQ(own.clGroup, Q("Деталь"));
}

TEST_F(DispatchTest, RefusalsShowTheirMessagesAndOpenNothing)
{
    struct Case {
        int kind;
        qint64 id;
        bool pki;
        const char* text;
        int icon;
    } cases[] = {
        {2, 99999, false, "Компонент не найден в Базе", 0},
        {1, 0, false, "АБВГ.1 является изделием", 0},
        {3, 100, true, "", ui::vbInformation}, // filled below: a component with no used row
    };
    cases[1].id = a1;
    // With SpcK emptied, component 100 still exists but no specification uses it, which leads to
    // the third refusal and not to "not found".
    db->exec(Q("DELETE FROM SpcK"));
    cases[2].text = "Компонент Винт М3 нигде не используется";
    for (const Case& c : cases) {
        user->answerMsg(ui::vbOK, Q(c.text));
        mUse::FindUse(c.kind, c.id, c.pki);
        EXPECT_EQ(user->last().icon, c.icon) << c.text;
        // Checked after every case, so a window opened by one refusal cannot be hidden by the
        // next.
        EXPECT_EQ(Ses().colUseComp.Count(), 0) << c.text;
    }
    EXPECT_EQ(user->pending(), 0u);
}

TEST_F(DispatchTest, OneWindowPerComponent)
{
    frmUseComp* w = OpenOwn(p1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrCompID(), p1);
    EXPECT_EQ(Ses().hwndToFront.data(), w);
    // Searching p1 a second time must reuse the open window, so the count stays 1; the different
    // component a2 then raises it to 2.
    mUse::FindUse(2, p1, false);
    EXPECT_EQ(Ses().colUseComp.Count(), 1);
    mUse::FindUse(1, a2, false);
    EXPECT_EQ(Ses().colUseComp.Count(), 2);
}

TEST_F(DispatchTest, PurchasedWithOneUsedVariantOpensThatRow)
{
    // Row 201 exists but only 200 is used: no chooser.
    mUse::FindUse(3, 100, true);
    ASSERT_EQ(Ses().colUseComp.Count(), 1);
    auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().front());
    // The request named component 100, but the window is opened on its replacement row 200.
    EXPECT_EQ(w->CurrCompID(), 200);
    EXPECT_EQ(w->SearchKind(), 3);
}

TEST_F(DispatchTest, OwnItemWithAnalogAsksWhichToSearch)
{
    db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (?, 100)"), {p1});
    // Close the chooser: nothing opens.
    QTimer::singleShot(0, [] { frmUseDSIPKI::Instance()->close(); });
    mUse::FindUse(2, p1, false);
    EXPECT_EQ(Ses().colUseComp.Count(), 0);
    // The chooser object outlives its close, so its captions can still be read here. That is also
    // why the test deletes it by hand at the end.
    EXPECT_EQ(frmUseDSIPKI::Instance()->cmd2->text(), Q("Деталь\n\nДЕТ.1  Корпус"));
    EXPECT_EQ(frmUseDSIPKI::Instance()->cmd3->text(), Q("Крепеж\n\nВинт М3"));

    // The analog: the search goes over its used rows.
    QTimer::singleShot(0, [] { frmUseDSIPKI::Instance()->cmd_Click(3); });
    // Choosing button 3 turns the search from p1 to its analog 100, and from there to the used row
    // 200, which is the key the window reports.
    mUse::FindUse(2, p1, false);
    ASSERT_EQ(Ses().colUseComp.Count(), 1);
    EXPECT_EQ(qobject_cast<frmUseComp*>(Ses().colUseComp.Items().front())->CurrCompID(), 200);
    EXPECT_FALSE(Ses().ModalOpen);
    delete frmUseDSIPKI::Instance();
}

TEST_F(DispatchTest, TheListsReachTheDispatchOnceTheApplicationRuns)
{
    // Calls go through the Svc() entries and not through mUse directly, so this fails if the
    // entries are not connected to the dispatch.
    Svc().FindUse(2, p1, false);
    EXPECT_EQ(Ses().colUseComp.Count(), 1);
    Ses().FCD = FCDRec();
    Ses().FCD.ComponentType = 3;
    Ses().FCD.D28ID = 200;
    EXPECT_TRUE(Svc().GetFCD(Ses().FCD));
    EXPECT_EQ(Ses().FCD.ItemID, 100);
}

TEST_F(DispatchTest, TheSearchTakesTheComponentItIsGiven)
{
    // What a list menu prepared before stays out of the search it is not given.
    Ses().FCD = FCDRec();
    Ses().FCD.ComponentType = 1;
    Ses().FCD.ItemID = a1;
    FCDRec comp;
    comp.ComponentType = 2;
    comp.ItemID = p1;
    // Ses().FCD still describes a1 at this point. Afterwards it holds p1 with its part number,
    // which comp did not carry, so the record passed in was completed and took the place of the
    // old one.
    mUse::DispatchFCD(comp);
    ASSERT_EQ(Ses().colUseComp.Count(), 1);
    EXPECT_EQ(qobject_cast<frmUseComp*>(Ses().colUseComp.Items().front())->CurrCompID(), p1);
    EXPECT_EQ(Ses().FCD.ItemID, p1);
    EXPECT_EQ(Ses().FCD.PartNumb, Q("ДЕТ.1"));
}
