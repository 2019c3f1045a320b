// Signing from the main window's tree: the level icons of the nodes afterwards, and the whole-tree
// approval chosen by Ctrl as the keyboard stands at the click.

#include "mainlist/ListFixture.h"

#include "mainwindow/mSign.h"

namespace {

class TreeSigning : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        Ses().UserName = Q("sidorov");
        // АБВГ.1 checked and shown with a plus button; its sub-assemblies: АБВГ.2 (level 2, holding
        // АБВГ.3, level 3) and the set КМП.1 (level 0).
        db->exec(Q("UPDATE DSI SET Signature = 3, SubAssm = True WHERE ID = 10"));
    }
    void TearDown() override
    {
        ReleaseCtrl();
        Ses().CtrlDown = false;
        ListFixture::TearDown();
    }
    // The tree's right click prepares the sign items (as the user sees them); the menu is closed.
    QAction* SignItem(int node, int i)
    {
        mSign::TV_RightClick(*main, node);
        main->MenuTV->hide();
        QAction* a = mSign::MenuSign(i);
        EXPECT_TRUE(a && a->isEnabled()) << "sign item " << i;
        return a;
    }
    // Ctrl goes down on the keyboard through the window system, as a user holds it.
    void HoldCtrl()
    {
        input::key(main, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        held = true;
    }
    void ReleaseCtrl()
    {
        if (held && main)
            input::key(main, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        held = false;
    }
    int level(qint64 item) { return value(Q("SELECT Signature FROM DSI WHERE ID = ?"), {item}).toInt(); }
    std::pair<int, int> Icons(int node) const { return {main->TV->ItemImage(node), main->TV->ItemImageSelected(node)}; }

    bool held = false;
};

TEST_F(TreeSigning, SigningANodeGivesItTheIconOfTheNewLevel)
{
    frmMain* w = Open(7);
    const int c = Node(Q("Сборка"));
    ClickButton(c);
    const int b2 = Node(Q("АБВГ.1-02"), c); // level 1
    ASSERT_GT(b2, 0);
    w->TV->ItemSelect(b2);
    QApplication::processEvents();
    ASSERT_EQ(w->CurrentSpcID(), 12);
    ASSERT_EQ(Icons(b2), std::make_pair(1, 12));

    SignItem(b2, 1)->trigger();
    EXPECT_EQ(level(12), 2);
    EXPECT_EQ(Icons(b2), std::make_pair(2, 13));

    // A replaced developer keeps the level, so the icon stays.
    db->exec(Q("UPDATE DSI SET Razrab = 'ivanov' WHERE ID = 12"));
    user->answerMsg(ui::vbYes, Q("Заменить"));
    SignItem(b2, 1)->trigger();
    EXPECT_EQ(value(Q("SELECT Razrab FROM DSI WHERE ID = 12")).toString(), Q("sidorov"));
    EXPECT_EQ(Icons(b2), std::make_pair(2, 13));
}

TEST_F(TreeSigning, CtrlHeldAtTheClickApprovesTheTreeAndEveryShownNodeGetsTheApprovedIcon)
{
    frmMain* w = OpenSpec("АБВГ.1", 7);
    const int root = w->TV->ItemSelected();
    ASSERT_EQ(w->TV->ItemText(root), Q("АБВГ.1"));
    ClickButton(root); // loads the sub-assemblies
    // An assembly shown twice gets the icon at its first node: here АБВГ.2 under its class.
    const int sub = Node(Q("АБВГ.2"), Node(Q("Сборка")));
    const int set = Node(Q("КМП.1"), root);
    ASSERT_GT(sub, 0);
    ASSERT_GT(set, 0);
    ASSERT_EQ(w->TV->GetItemByID(20), sub);
    ASSERT_EQ(w->TV->GetItemByID(50), set);
    ASSERT_EQ(Icons(sub), std::make_pair(2, 13));
    ASSERT_EQ(Icons(set), std::make_pair(0, 11));

    QAction* approve = SignItem(root, 3);
    Ses().CtrlDown = false; // what a tracker last saw does not count
    HoldCtrl();
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    approve->trigger();
    ReleaseCtrl();

    for (qint64 a : {10, 20, 21, 50})
        EXPECT_EQ(level(a), 4) << a;
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM LogSign")).toInt(), 4);
    EXPECT_EQ(Icons(root), std::make_pair(4, 15));
    EXPECT_EQ(Icons(sub), std::make_pair(4, 15));
    EXPECT_EQ(Icons(set), std::make_pair(4, 15));
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(TreeSigning, WithoutCtrlOnTheKeyboardTheThirdItemSignsOnlyTheNode)
{
    frmMain* w = OpenSpec("АБВГ.1", 7);
    const int root = w->TV->ItemSelected();
    ClickButton(root);
    const int sub = w->TV->GetItemByID(20);
    ASSERT_GT(sub, 0);

    QAction* approve = SignItem(root, 3);
    Ses().CtrlDown = true; // a stale tracker state must not start the whole-tree approval
    ASSERT_FALSE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    user->answerMsg(ui::vbOK, Q("Спецификация содержит неутвержденные подсборки или детали"));
    approve->trigger();

    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(level(10), 3);
    EXPECT_EQ(level(20), 2);
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM LogSign")).toInt(), 0);
    EXPECT_EQ(Icons(root).first, 3);
    EXPECT_EQ(Icons(sub), std::make_pair(2, 13));
}

} // namespace
