// The program on a demo installation made by the database tool, as the README starts it: login,
// the main window with the demo product's assemblies, expansion and selection, and the menus of
// each user. With OSL_SCREENSHOT set to a file name the main window is saved there as a picture.

#include "MainFixture.h"

#include "common/DemoInstallation.h"

namespace {

using Demo = DemoInstallation;

TEST_F(Demo, DesignerSeesTheProductTreeWithSignatureIcons)
{
    frmMain* w = Start(Q("ivanov"), qEnvironmentVariable("OSL_DEMO_PASSWORD", Q("ivanov")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Ses().UserRights, 0x5749);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->SH, nullptr);
    EXPECT_TRUE(w->MenuTools(1)->isEnabled());
    EXPECT_FALSE(w->MenuAdmin->menuAction()->isVisible());
    EXPECT_TRUE(w->mTechnolog->menuAction()->isVisible()); // 0x5749 has bits of 0x4500

    // Products: the demo product and its assemblies, one level per expansion.
    w->StBarTV->ClickPanel(4);
    cTreeView* tv = w->TV;
    const int root = tv->item(0, TV::TVGN_ROOT);
    w->ExpandTVItem(root);
    int product = 0;
    for (int h = tv->ItemChild(root); h > 0; h = tv->item(h, TV::TVGN_NEXT))
        if (tv->ItemText(h) == Q("АБВГ.301412.001"))
            product = h;
    ASSERT_GT(product, 0);
    EXPECT_EQ(tv->ItemPlus(product), 1);
    w->ExpandTVItem(product);
    int children = 0;
    for (int h = tv->ItemChild(product); h > 0; h = tv->item(h, TV::TVGN_NEXT)) {
        ++children;
        EXPECT_EQ(tv->ItemImageSelected(h), tv->ItemImage(h) + 11);
        EXPECT_GE(tv->ItemImage(h), 0);
        EXPECT_LE(tv->ItemImage(h), 4);
    }
    EXPECT_GT(children, 0);
    tv->ItemSelect(product);
    EXPECT_EQ(w->CurrentSpcID(), tv->itemData(product));
    EXPECT_TRUE(w->PicInfo->PrintedText().contains(Q("Блок управления"))) << w->PicInfo->PrintedText();

    const QString shot = qEnvironmentVariable("OSL_SCREENSHOT");
    if (!shot.isEmpty()) {
        // As the user sees it: the assemblies tree, a class and an assembly opened by their buttons.
        w->resize(1100, 650);
        w->StBarTV->ClickPanel(3);
        QApplication::processEvents();
        QTreeView* view = tv->hWnd();
        auto clickButton = [&](int h) {
            const QString text = tv->ItemText(h);
            for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
                if (i.data().toString() == text) {
                    const QRect r = view->visualRect(i);
                    input::click(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
                    return;
                }
            }
        };
        int cls = tv->item(0, TV::TVGN_ROOT);
        for (int h = cls; h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == Q("Изделия"))
                cls = h;
        clickButton(cls);
        int top = 0;
        for (int h = tv->ItemChild(cls); h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == Q("АБВГ.301412.001"))
                top = h;
        if (top) {
            clickButton(top);
            const int first = tv->ItemChild(top);
            if (first)
                clickButton(first);
            tv->ItemSelect(first ? first : top);
        }
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(shot));
    }
}

struct UserCase {
    const char* login;
    int mask;
    bool admin;
    bool tools1;
    bool hook;
};

class DemoUsers : public Demo, public ::testing::WithParamInterface<UserCase> {};

TEST_P(DemoUsers, MenusFollowTheUsersRights)
{
    const UserCase c = GetParam();
    const QString login = QString::fromUtf8(c.login);
    const QString pw = login == Q("admin") ? Q("demo-admin-pw")
                     : login == Q("Guest")  ? QString()
                                            : qEnvironmentVariable("OSL_DEMO_PASSWORD", login);
    frmMain* w = Start(login, pw);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Ses().UserRights, c.mask);
    EXPECT_EQ(w->MenuAdmin->menuAction()->isVisible(), c.admin);
    EXPECT_EQ(w->MenuTools(1)->isEnabled(), c.tools1);
    EXPECT_EQ(w->SH != nullptr, c.hook);
    EXPECT_FALSE(w->TV->item(0, TV::TVGN_ROOT) == 0);
}

INSTANTIATE_TEST_SUITE_P(Logins, DemoUsers,
                         ::testing::Values(UserCase{"Guest", 0, false, false, false},
                                           UserCase{"petrov", 0x574B, false, true, true},
                                           UserCase{"admin", -1, true, true, true}));

} // namespace
