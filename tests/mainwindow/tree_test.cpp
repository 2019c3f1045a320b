// The assembly tree of the main window: modes, signature filters, lazy expansion with signature
// icons, selection, sub-assembly updates, and an assembly that contains itself.

#include "MainFixture.h"

#include "startup/SpcTypes.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QScreen>

namespace {

struct FilterCase {
    bool approved;   // panel 1 pressed
    bool developing; // panel 2 pressed
    int filter;
    QStringList classes;      // mode 3
    QStringList blocks;       // children of "Блоки"
};

class Filters : public MainFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, ClassesAndTheirAssembliesFollowTheSignatureFilter)
{
    const FilterCase c = GetParam();
    frmMain* w = Open();
    // Both panels start pressed; release the ones the case does not want.
    if (!c.approved)
        w->StBarTV->ClickPanel(1);
    if (!c.developing)
        w->StBarTV->ClickPanel(2);
    EXPECT_EQ(w->GetTreeFilter(), c.filter);
    EXPECT_EQ(RootTexts(), c.classes);
    if (c.filter == 0) {
        // Selecting the warning does nothing; the list stays empty.
        EXPECT_EQ(w->LV->count(), 0);
        EXPECT_EQ(w->CurrentSpcID(), 0);
        return;
    }
    const int blocks = Node(Q("Блоки"));
    ASSERT_GT(blocks, 0);
    ClickButton(blocks);
    EXPECT_EQ(ChildTexts(blocks), c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, Filters,
    ::testing::Values(FilterCase{true, true, 3, {Q("Блоки"), Q("Узлы")}, {Q("АБВ.1"), Q("АБВ.2"), Q("АБВ.3"), Q("АБВ.7")}},
                      FilterCase{true, false, 1, {Q("Блоки")}, {Q("АБВ.1"), Q("АБВ.3")}},
                      FilterCase{false, true, 2, {Q("Блоки"), Q("Узлы")}, {Q("АБВ.2"), Q("АБВ.7")}},
                      FilterCase{false, false, 0, {Q("Фильтр не установлен!")}, {}}));

TEST_F(MainFixture, LoadingFillsModeThreeAndSelectsTheFirstClass)
{
    frmMain* w = Open();
    EXPECT_EQ(w->CurrTVmode(), 3);
    const int blocks = Node(Q("Блоки"));
    EXPECT_EQ(w->TV->ItemSelected(), blocks);
    EXPECT_EQ(w->TV->ItemImage(blocks), 10);
    EXPECT_EQ(w->TV->ItemImageSelected(blocks), 21);
    EXPECT_EQ(w->TV->ItemPlus(blocks), 1);
    // The class is listed with its assemblies (never the placeholder "-").
    EXPECT_EQ(w->LV->CurrDataType(), 50);
    EXPECT_EQ(w->LV->CurrSpcPN(), Q("Блоки"));
    EXPECT_EQ(w->LV->count(), 4);
    EXPECT_EQ(w->LV->SubItemCaption(0, 6), Q("АБВ.1"));
    EXPECT_EQ(w->LV->SubItemIconIndex(0, 6), 4);
    EXPECT_EQ(w->CurrentSpcID(), 0);
    EXPECT_TRUE(w->StBarTV->isVisible());
}

TEST_F(MainFixture, ExpandingLoadsOneLevelWithSignatureIcons)
{
    frmMain* w = Open();
    const int blocks = Node(Q("Блоки"));
    ClickButton(blocks);
    const int a = Node(Q("АБВ.1"), blocks);
    ASSERT_GT(a, 0);
    EXPECT_EQ(w->TV->ItemImage(a), 4);
    EXPECT_EQ(w->TV->ItemImageSelected(a), 15);
    EXPECT_EQ(w->TV->itemData(a), 1);
    EXPECT_EQ(w->TV->ItemPlus(a), 1);
    EXPECT_EQ(w->TV->ItemPlus(Node(Q("АБВ.3"), blocks)), 0);
    EXPECT_EQ(w->TV->GetToolTipByItem(a).trimmed(), Q("Блок управления"));
    EXPECT_EQ(w->TV->ItemChild(a), 0); // nothing below until it opens

    ClickButton(a);
    // Sub-assemblies only (the part АБВ.8 is not a node), sorted, one node per line.
    EXPECT_EQ(ChildTexts(a), (QStringList{Q("АБВ.2"), Q("АБВ.2"), Q("АБВ.3")}));
    const int b = Node(Q("АБВ.2"), a);
    EXPECT_EQ(w->TV->ItemImage(b), 2);
    EXPECT_EQ(w->TV->ItemImageSelected(b), 13);
    EXPECT_EQ(w->TV->GetToolTipByItem(b).trimmed(), Q("Плата"));
    QString tip = Q("  Плата  ");
    w->TV_InfoTip(b, tip);
    EXPECT_EQ(tip, Q("Плата"));

    // Collapsing drops the children; the next expansion reads them again.
    ClickButton(a);
    EXPECT_EQ(w->TV->ItemChild(a), 0);
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (1, 7, '9', 1)"));
    ClickButton(a);
    EXPECT_EQ(ChildTexts(a), (QStringList{Q("АБВ.2"), Q("АБВ.2"), Q("АБВ.3"), Q("АБВ.7")}));
    // Expanding a node that is not selected leaves the shown specification alone.
    EXPECT_EQ(w->Ctx.Spc.ID, 0);
}

TEST_F(MainFixture, SelectingAnAssemblyPrintsItsCardAndSetsTheListIdentity)
{
    frmMain* w = Open();
    const int blocks = Node(Q("Блоки"));
    ClickButton(blocks);
    const int b = Node(Q("АБВ.2"), blocks);
    w->TV->ItemSelect(b);
    QApplication::processEvents();
    EXPECT_EQ(w->CurrentSpcID(), 2);
    EXPECT_EQ(w->Ctx.Spc.ID, 2);
    EXPECT_EQ(w->Ctx.ClassGroup, Q("Сборка"));
    EXPECT_EQ(w->LV->CurrDataType(), 1);
    EXPECT_EQ(w->LV->CurrSpcID(), 2);
    EXPECT_EQ(w->LV->CurrSpcPN(), Q("АБВ.2"));
    EXPECT_EQ(w->LV->CurrSpcKN(), Q("Плата"));
    const QString card = w->PicInfo->PrintedText();
    EXPECT_TRUE(card.contains(Q("АБВ.2"))) << card;
    EXPECT_TRUE(card.contains(Q("ivanov"))) << card;

    // With the bill-of-material panel pressed the same selection shows the bill of material.
    w->StBarLV->ClickPanel(2);
    EXPECT_EQ(w->LV->CurrDataType(), 40);
    w->TV->ItemSelect(blocks);
    w->TV->ItemSelect(b);
    EXPECT_EQ(w->LV->CurrDataType(), 40);

    // A class node clears the card and lists its class.
    w->TV->ItemSelect(blocks);
    EXPECT_EQ(w->CurrentSpcID(), 0);
    EXPECT_TRUE(w->PicInfo->PrintedText().isEmpty());
    EXPECT_EQ(w->LV->CurrDataType(), 50);
}

// A class list shows its items' own fields, whether or not an item has a first use; the products
// root lists only the items whose first use is "-"; a class of parts lists its parts.
TEST_F(MainFixture, ClassListsShowTheirItemsFields)
{
    db->exec(Q("UPDATE DSI SET Descript = 'описание', Drawing = 'АБВ.2.pdf' WHERE ID = 2"));
    frmMain* w = Open();
    auto rows = [&] {
        QStringList out;
        for (int r = 0; r < w->LV->count(); ++r) {
            QStringList cells{w->LV->ItemCaption(r)};
            for (int c : {1, 2, 3, 6, 7, 10, 11})
                cells << w->LV->SubItemCaption(r, c);
            cells << QString::number(w->LV->SubItemIconIndex(r, 6));
            cells << (w->LV->SubItemForeColor(r, 11) == kEditableColor ? Q("green") : QString());
            out << cells.join(u'|');
        }
        return out;
    };
    EXPECT_EQ(rows(), QStringList({Q("1|1|Сборка|Блоки|АБВ.1|Блок управления|||4|"),
                                   Q("2|1|Сборка|Блоки|АБВ.2|Плата|описание|АБВ.2.pdf|2|green"),
                                   Q("3|1|Сборка|Блоки|АБВ.3|Кожух|||4|"),
                                   Q("7|1|Сборка|Блоки|АБВ.7|Кольцо|||2|")}));
    w->StBarTV->ClickPanel(4);
    EXPECT_EQ(rows(), QStringList{Q("1|1|Сборка|Блоки|АБВ.1|Блок управления|||4|")});
    w->StBarTV->ClickPanel(5);
    EXPECT_EQ(rows(), QStringList{Q("8|2|Деталь|Корпуса|АБВ.8|Корпус|||5|")});
}

// Every cell, icon and colour of a class list as its items' recordset reads them (Null, empty and
// missing fields, numbers, a Null signature), in the tree's three modes.
TEST_F(MainFixture, ClassListRowsAreTheItemsRecordsetValues)
{
    db->exec(Q("UPDATE DSI SET Descript = 'опис\tание', Drawing = 'АБВ.2.pdf' WHERE ID = 2"));
    db->exec(Q("UPDATE DSI SET Drawing = '', KodName = NULL, Signature = NULL WHERE ID = 3"));
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, Signature) VALUES (123456789, ?, 'АБВ.99', 3)"), {clsBlocks});
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВ.99', '-')"));
    frmMain* w = Open();
    auto listed = [&] {
        QStringList out;
        for (int r = 0; r < w->LV->count(); ++r) {
            QStringList cells{w->LV->ItemCaption(r)};
            for (int c = 1; c < 12; ++c)
                cells << w->LV->SubItemCaption(r, c);
            cells << QString::number(w->LV->SubItemIconIndex(r, 6))
                  << (w->LV->SubItemForeColor(r, 11) == kEditableColor ? Q("green") : QString());
            out << cells.join(u'|');
        }
        return out;
    };
    auto expected = [&](const QString& where, bool parts) {
        dao::Recordset rs = Db().OpenRecordset(
            Ses().sqlItem[2] + Q(" WHERE ") + where + Q(" ORDER BY PartNumb"), {}, dao::dbOpenSnapshot);
        auto text = [&](const char* f) {
            const QVariant v = rs.Fields(QString::fromLatin1(f));
            return dao::IsNull(v) ? QString() : v.toString();
        };
        QStringList out;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString drawing = text("Drawing");
            out << QStringList{text("ID"), parts ? Q("2") : Q("1"), text("clGroup"), text("clName"), {}, {},
                               text("PartNumb"), text("KodName"), {}, {}, text("Descript"), drawing,
                               QString::number(rs.Fields(Q("Signature")).toInt()
                                               + (parts ? mImageList::IconPartLevel0 : 0)),
                               drawing.isEmpty() ? QString() : Q("green")}
                       .join(u'|');
        }
        return out;
    };
    EXPECT_EQ(listed(), expected(Q("Item.ClassID = ") + QString::number(clsBlocks), false));
    EXPECT_EQ(listed().size(), 5);
    w->StBarTV->ClickPanel(4);
    EXPECT_EQ(listed(), expected(Q("PartNumbF = '-'"), false));
    EXPECT_EQ(listed().size(), 2);
    w->StBarTV->ClickPanel(5);
    EXPECT_EQ(listed(), expected(Q("Item.ClassID = ") + QString::number(clsParts), true));
}

// What the list held and showed at its first paint.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(cListView* lv) : m_lv(lv) { lv->Viewport()->installEventFilter(this); }
    bool painted = false;
    bool scrollBar = false;
    int rows = 0, rowHeight = 0, rowsBottom = 0, viewportHeight = 0;
    int resizes = 0; // of the list's surface before its first paint

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && !painted)
            ++resizes;
        if (e->type() != QEvent::Paint || painted)
            return false;
        painted = true;
        QTreeView* view = m_lv->hWnd();
        scrollBar = view->verticalScrollBar()->isVisible();
        rows = m_lv->count();
        viewportHeight = view->viewport()->height();
        if (rows > 0) {
            const QRect last = view->visualRect(view->model()->index(rows - 1, 6));
            rowHeight = last.height();
            rowsBottom = last.bottom() + 1;
        }
        return false;
    }

private:
    cListView* m_lv;
};

// The first class at start-up, longer than any screen, is listed whole and in part-number order
// (case set aside) whichever comes first after the window is made: its first paint, the user's
// input, a refill, or another user's change of the class.
TEST_F(MainFixture, TheFirstClassIsListedWholeWhateverComesFirst)
{
    const qint64 big = cls("Сборка", "Агрегаты");
    // No font is four pixels high: more rows than the screen shows.
    const int n = QGuiApplication::primaryScreen()->availableGeometry().height() / 4 + 20;
    auto pn = [](int i) { return QString::asprintf(i % 2 ? "ка.%04d" : "КА.%04d", i); };
    Ses().WS->BeginTrans();
    for (int i = 1; i <= n; ++i)
        Db().Execute(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature) VALUES (?, ?, ?, 'агрегат', 2)"),
                      {1000 + i, big, pn(i)});
    Ses().WS->CommitTrans();
    auto listed = [&] {
        QStringList out;
        for (int r = 0; r < main->LV->count(); ++r)
            out << main->LV->SubItemCaption(r, 6);
        return out;
    };
    auto numbered = [&](int from, int to) {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << pn(i);
        return out;
    };
    auto settle = [&] {
        for (int k = 0; k < 100 && main->ClassListPending(); ++k)
            QApplication::processEvents();
    };

    enum class First { Paint, SelectAllKey, Refill, OtherUser };
    for (First c : {First::Paint, First::SelectAllKey, First::Refill, First::OtherUser}) {
        SCOPED_TRACE(int(c));
        if (c != First::Paint) { // closing the window closed the database
            ResetProgramState();
            db->installAsAdmin();
            mAPI::InitSQL();
            ASSERT_TRUE(mAPI::LoadSystemIDs());
            Ses().UserName = Q("admin");
        }
        Ses().UserRights = -1;
        Ses().Msg.Enabled = true;
        main = new frmMain();
        ASSERT_TRUE(main->ClassListPending());
        ASSERT_LT(main->LV->count(), n);
        switch (c) {
        case First::Paint: {
            // The first frame at the window's own size: every row the list shows is filled and the
            // scroll bar is there, yet no more was read than that screen and one row; the list's
            // surface took its size once, with the scroll bar beside it.
            FirstFrame frame(main->LV);
            input::showActive(main);
            ASSERT_TRUE(frame.painted);
            EXPECT_TRUE(frame.scrollBar);
            EXPECT_EQ(frame.resizes, 1);
            EXPECT_GT(frame.rowHeight, 0);
            EXPECT_GE(frame.rowsBottom, frame.viewportHeight);
            EXPECT_LE(frame.rows, frame.viewportHeight / std::max(1, frame.rowHeight) + 2);
            EXPECT_LT(frame.viewportHeight, QGuiApplication::primaryScreen()->availableGeometry().height());
            settle();
            EXPECT_EQ(listed(), numbered(1, n));
            const int last = main->LV->count() - 1;
            QStringList cells{main->LV->ItemCaption(last)};
            for (int col : {1, 2, 3, 7})
                cells << main->LV->SubItemCaption(last, col);
            cells << QString::number(main->LV->SubItemIconIndex(last, 6));
            EXPECT_EQ(cells.join(u'|'), QString::number(1000 + n) + Q("|1|Сборка|Агрегаты|агрегат|2"));
            break;
        }
        case First::SelectAllKey: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, Q("\x01"));
            QApplication::sendEvent(main->LV->hWnd(), &press);
            EXPECT_EQ(main->LV->SelectedCount(), n);
            EXPECT_EQ(listed(), numbered(1, n));
            break;
        }
        case First::Refill:
            main->TV->ItemSelect(Node(Q("Блоки")));
            input::showActive(main);
            settle();
            EXPECT_EQ(listed(), (QStringList{Q("АБВ.1"), Q("АБВ.2"), Q("АБВ.3"), Q("АБВ.7")}));
            break;
        case First::OtherUser:
            db->exec(Q("DELETE FROM DSI WHERE ID = ?"), {1000 + n});
            db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (?, ?, ?, 'агрегат')"),
                     {1001 + n, big, pn(n + 1)});
            input::showActive(main);
            settle();
            EXPECT_EQ(listed(), numbered(1, n - 1) << pn(n + 1));
            break;
        }
        EXPECT_FALSE(main->ClassListPending());
        main->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete main.data();
    }
}

TEST_F(MainFixture, ProductsAndPartsModes)
{
    frmMain* w = Open();
    w->StBarTV->ClickPanel(4);
    EXPECT_EQ(w->CurrTVmode(), 4);
    EXPECT_EQ(RootTexts(), QStringList{Q("База изделий")});
    const int root = Node(Q("База изделий"));
    ClickButton(root);
    EXPECT_EQ(ChildTexts(root), QStringList{Q("АБВ.1")});
    EXPECT_EQ(w->StBarTV->PanelBevel(3), StatusBar::sbrRaised);

    // Clicking the pressed mode panel neither clears nor refills.
    const int before = w->TV->item(0, TV::TVGN_ROOT);
    w->StBarTV->ClickPanel(4);
    EXPECT_EQ(w->TV->item(0, TV::TVGN_ROOT), before);
    EXPECT_EQ(ChildTexts(root), QStringList{Q("АБВ.1")});

    w->StBarTV->ClickPanel(5);
    EXPECT_EQ(w->CurrTVmode(), 7);
    // Only classes that hold a part that passes the filter; a part's icon is its level + 5.
    w->StBarTV->ClickPanel(2); // approved only: the level-0 part hides its class
    EXPECT_TRUE(RootTexts().isEmpty());
    EXPECT_EQ(w->LV->count(), 0);
    w->StBarTV->ClickPanel(2);
    EXPECT_EQ(RootTexts(), QStringList{Q("Корпуса")});
    const int parts = Node(Q("Корпуса"));
    EXPECT_EQ(w->LV->CurrDataType(), 51);
    ClickButton(parts);
    const int p = Node(Q("АБВ.8"), parts);
    ASSERT_GT(p, 0);
    EXPECT_EQ(w->TV->ItemImage(p), 5);
    EXPECT_EQ(w->TV->ItemImageSelected(p), 16);
    w->TV->ItemSelect(p);
    EXPECT_EQ(w->LV->CurrDataType(), 7);
    EXPECT_EQ(w->Ctx.ClassGroup, Q("Деталь"));
}

TEST_F(MainFixture, AnAssemblyThatContainsItselfStopsAndSaysSo)
{
    frmMain* w = Open();
    const int blocks = Node(Q("Блоки"));
    ClickButton(blocks);
    const int loop = Node(Q("АБВ.7"), blocks);
    user->answerMsg(ui::vbOK, Q("АБВ.7"));
    ClickButton(loop);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
    EXPECT_EQ(ChildTexts(loop), (QStringList{Q("АБВ.2"), Q("АБВ.7")}));
    const int inner = Node(Q("АБВ.7"), loop);
    EXPECT_EQ(w->TV->ItemPlus(inner), 0);              // no way further down this path
    EXPECT_EQ(w->TV->ItemPlus(Node(Q("АБВ.2"), loop)), 1); // the rest opens as usual

    // The depth-first collection stops as well.
    Ses().rsAssmLinks = Db().OpenRecordset(Q("SELECT AssmID, PartID FROM SpecDSI WHERE PartID <> 8 ORDER BY ID"), {},
                                        dao::dbOpenSnapshot);
    std::vector<qint64> ids;
    QString text;
    EXPECT_FALSE(w->CollectSubAssms(7, ids, &text));
    EXPECT_TRUE(text.contains(Q("АБВ.7 > АБВ.7"))) << text;

    // Without a cycle: the assembly first, then depth first, once per use.
    ids.clear();
    EXPECT_TRUE(w->CollectSubAssms(1, ids));
    EXPECT_EQ(ids, (std::vector<qint64>{1, 3, 2, 5, 2, 5}));
    Ses().rsAssmLinks = dao::Recordset();
}

TEST_F(MainFixture, SubAssemblyLinesAddedAndRemovedShowInTheTree)
{
    frmMain* w = Open();
    const int blocks = Node(Q("Блоки"));
    ClickButton(blocks);
    const int c = Node(Q("АБВ.3"), blocks);
    w->TV->ItemSelect(c);
    EXPECT_EQ(w->TV->ItemPlus(c), 0);

    // Not expanded: only the plus button appears.
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (3, 5, '1', 1)"));
    ComponentInfo five;
    five.ID = 5;
    five.PartNumb = Q("АБВ.5");
    five.KodName = Q("Узел");
    five.Signature = 1;
    w->AddTVSubAssm(3, five);
    EXPECT_EQ(w->TV->ItemPlus(c), 1);
    EXPECT_EQ(w->TV->ItemChild(c), 0);

    // Expanded and selected: the new child appears at once, sorted by its text.
    ClickButton(c);
    w->TV->ItemSelect(c);
    EXPECT_EQ(ChildTexts(c), QStringList{Q("АБВ.5")});
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (3, 2, '2', 1)"));
    ComponentInfo two;
    two.ID = 2;
    two.PartNumb = Q("АБВ.2");
    two.KodName = Q("Плата");
    two.Signature = 2;
    w->AddTVSubAssm(3, two);
    EXPECT_EQ(ChildTexts(c), (QStringList{Q("АБВ.2"), Q("АБВ.5")}));
    const int added = Node(Q("АБВ.2"), c);
    EXPECT_EQ(w->TV->ItemImage(added), 2);
    EXPECT_EQ(w->TV->ItemImageSelected(added), 13);
    EXPECT_EQ(w->TV->ItemPlus(added), 1);

    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 3 AND PartID = 2"));
    w->RemoveTVSubAssm(3, 2);
    EXPECT_EQ(ChildTexts(c), QStringList{Q("АБВ.5")});
    EXPECT_EQ(w->TV->ItemPlus(c), 1);
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 3"));
    w->RemoveTVSubAssm(3, 5);
    EXPECT_TRUE(ChildTexts(c).isEmpty());
    EXPECT_EQ(w->TV->ItemPlus(c), 0);
}

TEST_F(MainFixture, FillErrorIsShownAndTheStatusBarStaysHidden)
{
    frmMain* w = Open();
    db->exec(Q("DROP TABLE ClassDSI"));
    user->answerMsg(ui::vbOK);
    w->StBarTV->ClickPanel(2);
    EXPECT_EQ(user->pending(), 0u);
    EXPECT_EQ(user->last().icon, 0);
    EXPECT_TRUE(w->TV->item(0, TV::TVGN_ROOT) == 0);
    EXPECT_FALSE(w->StBarTV->isVisible());
}

} // namespace
