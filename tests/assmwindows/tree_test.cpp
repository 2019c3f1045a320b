// The assembly-tree window: the root, the children of an expanded node section by section, a
// product that holds itself, the keys, and the export read back from the written workbook.
#include "AssmFixture.h"
#include "common/QueryPlan.h"

#include "controls/StatusBar.h"
#include "platform/office/Xl.h"

#include <QFileInfo>

namespace {

// Snapshot of one tree node for comparison. The kind is parsed from the node's tooltip, and toInt
// gives 0 for a tooltip that is not a number, so kind 0 alone does not prove that the tooltip says
// "0".
struct Node {
    QString text;
    int image;
    int selImage;
    int kind;
    int data;
    bool plus;
};

// Walks the siblings from the first child until the handle is 0. It looks one level down and
// expands nothing, so the result holds what the tree has already loaded.
std::vector<Node> Children(cTreeView& tv, int h)
{
    std::vector<Node> out;
    for (int c = tv.ItemChild(h); c != 0; c = tv.item(c, TV::TVGN_NEXT))
        out.push_back(Node{tv.ItemText(c), tv.ItemImage(c), tv.ItemImageSelected(c),
                           tv.GetToolTipByItem(c).trimmed().toInt(), tv.itemData(c), tv.ItemPlus(c) != 0});
    return out;
}

int Root(cTreeView& tv) { return tv.item(0, TV::TVGN_ROOT); }

} // namespace

class AssmTreeTest : public AssmFixture {};

TEST_F(AssmTreeTest, RootShowsTheAssemblyWithItsLevelAndAButtonWhenItHasLines)
{
    frmAssmTree* w = frmAssmTree::Open(1);
    ASSERT_TRUE(w);
    EXPECT_EQ(Ctl().FormHwnd[14].data(), w);
    EXPECT_EQ(AssmCalls::WindowToFront(), w);
    EXPECT_TRUE(Ctl().colForms.Contains(w));
    EXPECT_EQ(w->windowTitle(), Q("Дерево состава"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->StBarForm->PanelVisible(1));

    cTreeView& tv = w->TV();
    const int root = Root(tv);
    ASSERT_NE(root, 0);
    EXPECT_EQ(tv.ItemText(root), Q("АБВГ.100   вариант (Изделие)"));
    EXPECT_EQ(tv.ItemImage(root), 3);
    EXPECT_EQ(tv.ItemImageSelected(root), 14);
    EXPECT_EQ(tv.itemData(root), 1);
    EXPECT_NE(tv.ItemPlus(root), 0);
    EXPECT_EQ(tv.ItemSelected(), root);

    // The same window is rebuilt for another assembly; an empty one gets no button.
    EXPECT_EQ(frmAssmTree::Open(2), w);
    // The root is asked for again because the second Open rebuilds the tree; the handle in root
    // belongs to the first assembly.
    const int empty = Root(tv);
    EXPECT_EQ(tv.ItemText(empty), Q("АБВГ.300   Пустой"));
    EXPECT_EQ(tv.ItemPlus(empty), 0);
    // A count of 1 shows that the rebuild removed the nodes of the first assembly and loaded
    // nothing under the new root.
    EXPECT_EQ(tv.count(false), 1);
}

TEST_F(AssmTreeTest, ExpansionListsTheSectionsInOrderWithTheirTextsImagesAndKinds)
{
    frmAssmTree* w = frmAssmTree::Open(1);
    cTreeView& tv = w->TV();
    w->ExpandTVItem(Root(tv));
    const std::vector<Node> c = Children(tv, Root(tv));
    // Fields follow Node: text, image, selected image, kind, ID, button. Only the two assemblies
    // (kind 1) have a button, the sign that they can be expanded further.
    const std::vector<Node> expected = {
        {Q("АБВГ.100СБ   Сборочный чертеж"), 30, 30, 0, 40, false},
        {Q("АБВГ.5   литой (Корпус)   2   шт"), 7, 18, 2, 30, false},
        {Q("Винт М3х8   ВНТ1   5   шт"), 30, 30, 3, 200, false},
        {Q("GRM 100n   C100N   1   шт"), 30, 30, 4, 202, false},       // Конденсаторы before Резисторы
        {Q("RC0603 10k   R10K   3   шт"), 30, 30, 4, 201, false},      // three designators, one node
        {Q("Лист АМг6 2,0      0,25   кг"), 30, 30, 5, 203, false},
        {Q("АБВГ.100   вариант (Изделие)   1   шт"), 3, 14, 1, 1, true}, // the product itself
        {Q("АБВГ.200   Узел   40000   шт"), 1, 12, 1, 20, true},
    };
    // ASSERT, not EXPECT: the loop below indexes both vectors by the same i and would run past the
    // shorter one.
    ASSERT_EQ(c.size(), expected.size());
    for (size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].text, expected[i].text);
        EXPECT_EQ(c[i].image, expected[i].image);
        EXPECT_EQ(c[i].selImage, expected[i].selImage);
        EXPECT_EQ(c[i].kind, expected[i].kind);
        EXPECT_EQ(c[i].data, expected[i].data);
        EXPECT_EQ(c[i].plus, expected[i].plus);
    }
}

// An expansion reads the assembly's own lines (documents, parts and assemblies) in one statement.
TEST_F(AssmTreeTest, ExpansionReadsTheOwnLinesOnce)
{
    sqlite3* h = Db().handle();
    if (!h)
        GTEST_SKIP() << "a server keeps its own plans";
    frmAssmTree* w = frmAssmTree::Open(1);
    cTreeView& tv = w->TV();
    // Only the expansion runs inside the lambda, so the statements that Open needs for the root
    // are not collected.
    const QStringList sqls = StepsOnFile(h, [&] { w->ExpandTVItem(Root(tv)); });
    int ownLineReads = 0; // statements joining the lines of SpecDSI to their items
    for (const QString& sql : sqls) {
        // The flags start afresh for each statement: it counts only if its own plan touches both
        // SpecDSI and DSI. Two statements that read one table each add nothing.
        bool lines = false, items = false;
        for (const PlanStep& step : PlanOnFile(h, sql)) {
            lines = lines || step.table.compare(Q("SpecDSI"), Qt::CaseInsensitive) == 0;
            items = items || step.table.compare(Q("DSI"), Qt::CaseInsensitive) == 0;
        }
        ownLineReads += lines && items ? 1 : 0;
    }
    EXPECT_EQ(ownLineReads, 1);
    // The single read must still deliver all eight nodes, or the count above could be met by
    // leaving a section out.
    EXPECT_EQ(Children(tv, Root(tv)).size(), 8u);
}

TEST_F(AssmTreeTest, AProductThatHoldsItselfExpandsOneLevelAtATime)
{
    frmAssmTree* w = frmAssmTree::Open(1);
    cTreeView& tv = w->TV();
    int h = Root(tv);
    // Five levels down the self line: each expansion reads one level and stops.
    for (int depth = 0; depth < 5; ++depth) {
        // h is the root on the first pass and afterwards the self line found one level up, so each
        // pass expands a node that has not been expanded before.
        w->ExpandTVItem(h);
        const std::vector<Node> c = Children(tv, h);
        ASSERT_EQ(c.size(), 8u);
        int self = 0;
        // The self line is the child whose item data is 1, the ID of the product opened as the
        // root.
        for (int x = tv.ItemChild(h); x != 0; x = tv.item(x, TV::TVGN_NEXT))
            if (tv.itemData(x) == 1)
                self = x;
        ASSERT_NE(self, 0);
        h = self;
    }
    // The root plus eight children for each of five expansions makes 41. Any level loaded ahead
    // would raise the count.
    EXPECT_EQ(tv.count(false), 1 + 5 * 8);
}

TEST_F(AssmTreeTest, ExpandingEventReadsTheLinesAnew)
{
    frmAssmTree* w = frmAssmTree::Open(20);
    cTreeView& tv = w->TV();
    int cancel = 0;
    // The signal is emitted by hand, so the window's connected handler runs as it would for a node
    // opened in the view, not through a direct ExpandTVItem call.
    emit tv.Expanding(Root(tv), TV::TVE_EXPAND, cancel);
    EXPECT_EQ(Children(tv, Root(tv)).size(), 1u);
    // Another user adds a line; the next expansion shows it. A collapse request adds nothing.
    line("SpecDSI", 20, 40, QVariant());
    // Takes the first child anew on each pass, since a deleted handle can't be asked for its next
    // sibling.
    for (int c = tv.ItemChild(Root(tv)); c != 0; c = tv.ItemChild(Root(tv)))
        tv.DeleteItem(c);
    emit tv.Expanding(Root(tv), TV::TVE_COLLAPSE, cancel);
    EXPECT_EQ(Children(tv, Root(tv)).size(), 0u);
    emit tv.Expanding(Root(tv), TV::TVE_EXPAND, cancel);
    EXPECT_EQ(Children(tv, Root(tv)).size(), 2u);
}

TEST_F(AssmTreeTest, ShortArrayGrowsPastItsFirstHundredRows)
{
    // IDs run from 1000 to 1149 and part numbers from П.000 to П.149. Padding to three digits
    // makes text order equal to numeric order, so the last row can be predicted.
    for (int i = 0; i < 150; ++i) {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature) VALUES (?, ?, ?, 'Деталь', 0)"),
                 {1000 + i, id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Корпуса'")),
                  QStringLiteral("П.%1").arg(i, 3, 10, QLatin1Char('0'))});
        line("SpecDSI", 2, 1000 + i, 1);
    }
    frmAssmTree* w = frmAssmTree::Load();
    Array2D<QString> spc(0, 100, 0, 8);
    // The last argument is the last row already filled; -1 means none, so the first line goes to
    // row 0 and 150 lines end at row 149. The array starts with an upper row bound of 100 and has
    // to grow on the way.
    const int last = w->GetShortSpcArray(2, 2, spc, -1);
    EXPECT_EQ(last, 149);
    EXPECT_EQ(spc(149, frmAssmTree::colPN), Q("П.149"));
    EXPECT_EQ(spc(149, frmAssmTree::colIcon), Q("5"));
    // A later section continues after the given row.
    EXPECT_EQ(w->GetShortSpcArray(0, 2, spc, last), last);
}

TEST_F(AssmTreeTest, KeysActOnTheSelectedNodeByItsKind)
{
    frmAssmTree* w = frmAssmTree::Open(1);
    cTreeView& tv = w->TV();
    w->ExpandTVItem(Root(tv));
    // Selects a child of the root by its ID. FAIL returns from the lambda only, so after an
    // unknown ID the test carries on with the previous selection, with the failure recorded.
    auto select = [&](int data) {
        for (int c = tv.ItemChild(Root(tv)); c != 0; c = tv.item(c, TV::TVGN_NEXT))
            if (tv.itemData(c) == data) {
                tv.ItemSelect(c);
                return;
            }
        FAIL() << data;
    };
    enum { F4 = 0x73, F = 0x46, T = 0x54 };
    struct Case {
        int data, key, shift, rights;
        const char* call; // empty: nothing happens
    };
    // The recorded calls show what is passed on: FindUse gets the kind and then the ID (5 and 203
    // for the material), while ShowComposit ends with the kind (2 for the part, 1 for the
    // assembly). F4 on the purchased item 200 does nothing.
    const Case cases[] = {
        {30, F4, 0, -1, "ShowComposit 30 АБВГ.5 Корпус  [литой] 2"},
        {20, F4, 0, -1, "ShowComposit 20 АБВГ.200 Узел 1"},
        {200, F4, 0, -1, ""},
        {203, F, 2, -1, "FindUse 5 203 0"},
        {40, F, 2, -1, "FindUse 0 40 0"},
        {20, T, 1, -1, "SetTechData 20"},
        {20, T, 1, 0x4500, "SetTechData 20"},
        {20, T, 1, 0x5749, ""},
        {30, T, 1, -1, ""},
        {20, T, 0, -1, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        // Clearing before each case keeps a call left by the previous one from satisfying or
        // spoiling this one.
        calls.clear();
        // 0x5749 contains every bit of 0x4500 and -1 has all bits set, yet only 0x5749 blocks the
        // key. No test of one single bit gives these three results, so keep all three cases if the
        // rights check changes.
        Ses().UserRights = k.rights;
        select(k.data);
        w->TV_KeyDown(k.key, k.shift);
        if (*k.call)
            EXPECT_EQ(calls, QStringList{Q(k.call)});
        else
            EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(AssmTreeTest, CloseButtonOnlyHidesTheWindow)
{
    frmAssmTree* w = frmAssmTree::Open(1);
    w->close();
    EXPECT_FALSE(w->isVisible());
    // The hidden window stays registered, which is why the next Open returns the same object and
    // shows it again.
    EXPECT_EQ(frmAssmTree::Loaded(), w);
    EXPECT_EQ(Ctl().FormHwnd[14].data(), w);
    EXPECT_EQ(frmAssmTree::Open(20), w);
    EXPECT_TRUE(w->isVisible());
    // Unloaded by the program: the slot and the window collection forget it.
    delete w;
    // w dangles from here on, so only the program's own records are examined.
    EXPECT_EQ(Ctl().FormHwnd[14].data(), nullptr);
    EXPECT_EQ(Ctl().colForms.Count(), 0);
}

class AssmTreeExportTest : public AssmFixture {
protected:
    // The last workbook the export showed, read back from its file.
    xl::Worksheet& ReadBack(ScriptedUi& user)
    {
        EXPECT_FALSE(user.openedDocuments.empty());
        // The application is kept in a member so that the returned sheet outlives this call.
        // Another call replaces it, so don't use a sheet from an earlier call afterwards.
        reader = std::make_unique<xl::Application>();
        xl::Workbook& book = reader->openWorkbook(user.openedDocuments.back());
        return book.worksheet(1);
    }
    std::unique_ptr<xl::Application> reader;
};

TEST_F(AssmTreeExportTest, LoadedNodesAreWrittenWithDepthsAndNumericQuantities)
{
    ScriptedUi user;
    frmAssmTree* w = frmAssmTree::Open(1);
    cTreeView& tv = w->TV();
    w->ExpandTVItem(Root(tv));
    // Expand the sub-assembly 20 (the seventh child) as well.
    int sub = 0;
    for (int c = tv.ItemChild(Root(tv)); c != 0; c = tv.item(c, TV::TVGN_NEXT))
        if (tv.itemData(c) == 20)
            sub = c;
    w->ExpandTVItem(sub);
    // Stale text is planted here so that the empty panel after the export proves it was cleared.
    w->StBarForm->PanelText(2, Q("старый текст"));

    w->StBarForm_PanelClick(1);
    EXPECT_EQ(w->StBarForm->PanelBevel(1), StatusBar::sbrRaised);
    EXPECT_TRUE(w->StBarForm->PanelText(2).isEmpty());

    xl::Worksheet& ws = ReadBack(user);
    const QStringList heads = Q("Уровень,Обозначение,Наименование,Кол.,Ед.измер.").split(',');
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(ws.text(1, c), heads[c - 1]);
    // Heads, root, eight children and the one part of the sub-assembly make 11 rows. Child n of
    // the root stands in row n + 2, so the material, the sixth, is in row 8.
    ASSERT_EQ(ws.lastRow(), 1 + 1 + 8 + 1);

    // Root, then depth first: the sub-assembly's part right after the sub-assembly.
    EXPECT_EQ(ws.value(2, 1).toDouble(), 0);
    EXPECT_EQ(ws.text(2, 2), Q("АБВГ.100"));
    EXPECT_EQ(ws.text(2, 3), Q("вариант (Изделие)"));
    EXPECT_EQ(ws.text(3, 2), Q("АБВГ.100СБ"));
    // A document has no quantity; the cell may be absent or present without a value, and both are
    // accepted.
    EXPECT_FALSE(ws.cellAt(3, 4) && ws.cellAt(3, 4)->hasValue());

    // A whole quantity above 32767 is a number, not a failure.
    EXPECT_EQ(ws.text(9, 2), Q("АБВГ.100"));
    EXPECT_EQ(ws.text(10, 2), Q("АБВГ.200"));
    ASSERT_TRUE(ws.cellAt(10, 4));
    // The cell type is checked as well, because a quantity stored as text would read the same
    // through text().
    EXPECT_EQ(ws.cellAt(10, 4)->type, xl::Cell::Number);
    EXPECT_EQ(ws.cellAt(10, 4)->number, 40000);
    EXPECT_EQ(ws.text(10, 5), Q("шт"));
    // Depth counts from 0 at the root: the sub-assembly is at 1 and its part at 2.
    EXPECT_EQ(ws.value(11, 1).toDouble(), 2);
    EXPECT_EQ(ws.text(11, 2), Q("АБВГ.5"));

    // The material: empty name, a fractional amount as a number, the unit.
    EXPECT_EQ(ws.text(8, 2), Q("Лист АМг6 2,0"));
    EXPECT_TRUE(ws.text(8, 3).isEmpty());
    ASSERT_TRUE(ws.cellAt(8, 4));
    EXPECT_EQ(ws.cellAt(8, 4)->type, xl::Cell::Number);
    EXPECT_DOUBLE_EQ(ws.cellAt(8, 4)->number, 0.25);
    EXPECT_EQ(ws.text(8, 5), Q("кг"));

    // The block is small, bordered and left-aligned (formats as the workbook holds them).
    ASSERT_TRUE(Ctl().xlApp && Ctl().xlApp->activeWorkbook());
    xl::Worksheet& mem = Ctl().xlApp->activeWorkbook()->worksheet(1);
    const xl::Style& st = mem.workbook().styles().at(mem.cellAt(8, 2)->style);
    // "@" is the text format, which keeps designations as typed; the quantity column stays General
    // so that its cells remain numbers.
    EXPECT_EQ(st.numberFormat, Q("@"));
    EXPECT_EQ(st.fontSize, 8);
    EXPECT_EQ(st.hAlign, xl::xlLeft);
    EXPECT_NE(st.right.style, 0);
    EXPECT_EQ(mem.workbook().styles().at(mem.cellAt(8, 4)->style).numberFormat, Q("General"));
}

TEST_F(AssmTreeExportTest, AnEmptyAssemblyGivesTheHeadsAndTheRoot)
{
    ScriptedUi user;
    frmAssmTree* w = frmAssmTree::Open(2);
    ASSERT_TRUE(w->ExportTreeToExcel());
    xl::Worksheet& ws = ReadBack(user);
    EXPECT_EQ(ws.lastRow(), 2);
    EXPECT_EQ(ws.text(2, 2), Q("АБВГ.300"));
    EXPECT_EQ(ws.text(2, 3), Q("Пустой"));
}

TEST_F(AssmTreeExportTest, AFailedShowIsReportedAndTheNextExportWorks)
{
    ScriptedUi user;
    frmAssmTree* w = frmAssmTree::Open(1);
    // An ordinary file takes the name, so no folder can be created beneath it and the export
    // fails.
    QFile blocker(db->dir() + Q("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    xl::Application::setExportDir(db->dir() + Q("blocker/sub")); // a folder that cannot be made
    // The answer is queued before the export, since the message appears inside that call.
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(w->ExportTreeToExcel());
    EXPECT_EQ(user.last().title, Q("OSL"));
    EXPECT_EQ(user.last().icon, 0);
    EXPECT_TRUE(user.openedDocuments.empty());

    xl::Application::setExportDir(user.exportDir());
    EXPECT_TRUE(w->ExportTreeToExcel());
    // Exactly one document: the failed attempt opened nothing and left nothing behind for the
    // second to show.
    EXPECT_EQ(user.openedDocuments.size(), 1u);
}

TEST_F(AssmTreeTest, ASectionThatCannotBeReadIsReportedAndTheOthersStay)
{
    ScriptedUi user;
    // Replaces the statement of section 3 before the expansion uses it; the other sections keep
    // theirs.
    Ses().sqlSpc[3] = Q("SELECT * FROM NoSuchTable AS Spc");
    frmAssmTree* w = frmAssmTree::Open(1);
    user.answerMsg(ui::vbOK);
    w->ExpandTVItem(Root(w->TV()));
    EXPECT_EQ(user.last().title, Q("frmAssmTree:GetShortSpcArray"));
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    const std::vector<Node> c = Children(w->TV(), Root(w->TV()));
    ASSERT_EQ(c.size(), 7u);
    // Section 3 had one node, at index 2. With it gone seven remain, and the first of kind 4 moves
    // up into its place.
    EXPECT_EQ(c[2].kind, 4);
}
