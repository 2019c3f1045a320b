// The signature items of the lists' context menu.

#include "common/SpcFixture.h"
#include "mainwindow/mSign.h"
#include "specedit/mSpcEdit2.h"

#include <QAction>

namespace {

// Checks SetSignItems, which sets the enabled state and caption of the three signature actions for
// an item and refreshes the item's icon in column 6 of its list row. The fixture owns the actions
// in acts and passes plain pointers to them through items. The results are read as strings with
// one character per action: 1 for enabled, and R for a caption that offers to replace a signature.
class SignMenuTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        for (auto& a : acts)
            a = std::make_unique<QAction>(Q("?"), nullptr);
        items[0] = acts[0].get();
        items[1] = acts[1].get();
        items[2] = acts[2].get();
        cListView& lv = List(false);
        lv.ColIndPN(6);
    }
    int row(int icon)
    {
        const int r = list->AddItem(Q("x"));
        list->SubItemIconIndex(r, 6, icon);
        return r;
    }
    QString enabled() const
    {
        QString s;
        for (QAction* a : items)
            s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    QString replacing() const
    {
        QString s;
        for (QAction* a : items)
            s += a->text().startsWith(Q("Изменить подпись \"")) ? QLatin1Char('R') : QLatin1Char('-');
        return s;
    }
    std::unique_ptr<QAction> acts[3];
    QAction* items[3] = {};
};

// Items by level, rights and user: 11 level 2 (developer ivanov), 21 level 3 (ivanov, petrov),
// 12 level 1, 31 level 0, 10 level 4. Signer names compare exactly, as in the tree's menu.
TEST_F(SignMenuTest, ItemsFollowTheLevelTheRightsAndTheSigners)
{
    // Rights decide what is enabled but not the captions: for item 11, rights 7 give 110 and
    // rights 1 give 100, with R-- both times.
    struct Case {
        qint64 item;
        int rights;
        const char* user;
        const char* enabled;
        const char* replacing;
    } cases[] = {
        {31, 7, "sidorov", "000", "---"}, {12, 7, "sidorov", "100", "---"}, {12, 6, "sidorov", "000", "---"},
        {11, 7, "sidorov", "110", "R--"}, {11, 7, "IVANOV", "110", "R--"},  {11, 1, "sidorov", "100", "R--"},
        {21, 7, "sidorov", "111", "RR-"}, {21, 7, "Petrov", "111", "RR-"},  {21, 0x24, "sidorov", "001", "RR-"},
        {11, 0x24, "sidorov", "000", "R--"}, {10, -1, "sidorov", "000", "---"},
    };
    const int r = row(0);
    for (const Case& c : cases) {
        Ses().UserRights = c.rights;
        Ses().UserName = Q(c.user);
        // Enables everything first, so that a 0 comes from this call and is not left over from the
        // case before.
        for (QAction* a : items)
            a->setEnabled(true);
        mMenu::SetSignItems(items, *list, c.item, r);
        EXPECT_EQ(enabled(), Q(c.enabled)) << c.item << " " << c.user << " " << c.rights;
        EXPECT_EQ(replacing(), Q(c.replacing)) << c.item << " " << c.user;
    }
    Ses().UserRights = 7;
    mMenu::SetSignItems(items, *list, 11, r);
    EXPECT_EQ(items[0]->text(), Q("Изменить подпись \"Разработал\""));
    EXPECT_EQ(items[1]->text(), Q("Поставить подпись \"Проверил\""));
    EXPECT_EQ(items[2]->text(), Q("Поставить подпись \"Утвердил\""));
}

TEST_F(SignMenuTest, StaleIconIsRefreshedKeepingAssemblyOrPartIcons)
{
    const int assm = row(1); // filled when the list was filled; now developed
    // Part icons lie 5 above assembly icons: item 21 at level 3 turns 6 into 5 + 3 = 8, while item
    // 11 at level 2 simply gets 2.
    const int part = row(5 + 1);
    mMenu::SetSignItems(items, *list, 11, assm);
    EXPECT_EQ(list->SubItemIconIndex(assm, 6), 2);
    mMenu::SetSignItems(items, *list, 21, part);
    EXPECT_EQ(list->SubItemIconIndex(part, 6), 8);
}

TEST_F(SignMenuTest, VanishedItemKeepsIconAndEnabledStatesButResetsCaptions)
{
    const int r = row(7);
    Ses().UserRights = 7;
    Ses().UserName = Q("sidorov");
    mMenu::SetSignItems(items, *list, 21, r);
    EXPECT_EQ(enabled(), Q("111"));
    // Item 999 does not exist, so the icon 8 and the state 111 seen below are those the call for
    // item 21 left.
    mMenu::SetSignItems(items, *list, 999, r);
    EXPECT_EQ(list->SubItemIconIndex(r, 6), 8);
    EXPECT_EQ(enabled(), Q("111"));
    EXPECT_EQ(replacing(), Q("---"));
}

} // namespace
