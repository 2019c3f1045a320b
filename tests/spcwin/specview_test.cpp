/*
 * Fills the specification window and checks what a user would read in it: titles, column heads,
 * section rows, quantities per execution, merged designators and status panels. The window is
 * opened from one item's context, from the selected rows of a class list, or empty for an upload.
 * It is one shared instance that is refilled, so helpers reach it through static accessors rather
 * than keep a copy. In the grid, column 0 holds a row's item number, column 5 the position and
 * column 7 the name; quantities start at column 8, one column per execution, with the notes in the
 * last column.
 */
#include "SpcWinFixture.h"
#include "common/ExchangeCount.h"
#include "common/QueryPlan.h"

#include <map>

namespace {

class SpecViewTest : public SpcWinFixture {
protected:
    // Opens the window for one item, without a list. The caller names a single execution and the
    // window gathers the rest of its group itself.
    frmSpc* ShowIsp(qint64 id, const char* pn)
    {
        const SpcCtx ctx = Loaded(id, pn);
        return static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
    }
    // Opens the window from a list with all its rows selected. Here the selection decides which
    // executions get a column, unlike ShowIsp, where one item brings its whole group.
    frmSpc* ShowRows(const std::vector<std::tuple<qint64, const char*, const char*>>& rows)
    {
        cListView& lv = ClassList(rows);
        lv.SelectAll(true);
        return static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, &lv, nullptr));
    }
    // Captions of the rows between the heading of a section and the next heading.
    QStringList Section(const char* name)
    {
        frmSpc* w = frmSpc::Loaded();
        QStringList t;
        // A heading is a row with "_" in column 0 and the section's name in column 7. A section
        // without a heading gives the same empty list as one whose rows are all blank.
        int r = Find(Q("_"), 7, Q(name));
        if (r < 0)
            return t;
        // The increment before the loop steps off the heading itself, which would otherwise end
        // the walk at once.
        for (++r; r < w->LV.count() && w->LV.ItemCaption(r) != Q("_"); ++r)
            t << w->LV.ItemCaption(r);
        // The blank rows before the next heading are dropped, but the blank under the section's
        // own heading stays. That is why the expected lists below begin with "".
        while (!t.isEmpty() && t.last().isEmpty())
            t.removeLast();
        return t;
    }
};

// Item 12 alone brings the three executions of its base: 8 leading columns, quantities in 8 to 10
// and notes in 11 make 12 columns.
TEST_F(SpecViewTest, GroupSpecificationOfAllExecutions)
{
    frmSpc* w = ShowIsp(12, "АБВГ.1-02");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), Q(" Спецификация АБВГ.1  Блок [основной]"));
    EXPECT_EQ(w->LV.CurrDataType(), 60);
    EXPECT_EQ(w->LV.ColumnsCount(), 12);
    EXPECT_EQ(w->LV.ColumnText(8), Q("-"));
    EXPECT_EQ(w->LV.ColumnText(10), Q("-02"));
    EXPECT_EQ(w->LV.ColumnText(11), Q("Примечание"));
    EXPECT_EQ(w->LV.columnWidth(5), 40);
    EXPECT_EQ(w->LV.columnWidth(9), 30);
    EXPECT_EQ(w->LastCol, 11);
    EXPECT_EQ(w->LastQtyCol, 10);
    EXPECT_EQ(w->FirstQtyCol, 8);
    EXPECT_EQ(w->LV.ColumnText(6), Q("Обозначение Класс"));

    // Documents: heading, one blank, the rows.
    EXPECT_EQ(Row(0, 7), (QStringList{Q("_"), "", "", "", "", "", "", Q("Документация")}));
    EXPECT_EQ(Row(1), QStringList(12, QString()));
    EXPECT_EQ(Row(2), (QStringList{Q("40"), Q("0"), Q("Документация"), Q("Сборочный чертеж"), Q("A1"), "", Q("АБВГ.1СБ"),
                                   Q("Сборочный чертеж"), Q("X"), "", "", ""}));
    EXPECT_EQ(Section("Сборочные единицы"), (QStringList{"", Q("20")}));
    EXPECT_EQ(Row(Find(Q("20"))).mid(4), (QStringList{Q("A4"), Q("1"), Q("АБВГ.2"), Q("Узел"), Q("1"), "", "", ""}));

    // Parts: the part's two notes make two rows; position 2 to 8 leaves two placeholders.
    EXPECT_EQ(Section("Детали"), (QStringList{"", Q("30"), Q("30"), Q("0"), Q("0"), Q("31")}));
    // Both rows carry number 30, so the note column tells them apart. Their order is not fixed by
    // the test, hence the std::max below to pick the lower one.
    const int noted = Find(Q("30"), 11, Q("прим. детали"));
    const int plain = Find(Q("30"), 11, Q(""));
    ASSERT_GE(noted, 0);
    ASSERT_GE(plain, 0);
    // The quantities split by note: 3 in the first execution under the note, 1 and 1 in the other
    // two without it.
    EXPECT_EQ(Row(noted).mid(8, 3), (QStringList{Q("3"), "", ""}));
    EXPECT_EQ(Row(plain).mid(8, 3), (QStringList{"", Q("1"), Q("1")}));
    EXPECT_EQ(w->LV.ItemText(4, std::max(noted, plain)), Q("")); // the same base shows its format once
    EXPECT_EQ(Row(Find(Q("31"))).mid(5, 6), (QStringList{Q("8"), Q("АБВГ.6"), Q("Крышка"), "", Q("1"), Q("1")}));

    // Purchased items: screws by note, designators merged per component.
    EXPECT_EQ(Section("Прочие изделия"), (QStringList{"", Q("200"), Q("200"), "", Q("201"), Q("203")}));
    const int screws = Find(Q("200"), 11, Q("крепеж"));
    EXPECT_EQ(Row(screws).mid(5, 6), (QStringList{Q("5"), Q("Винты"), Q("Винт М3х8"), Q("4"), "", ""}));
    EXPECT_EQ(Row(Find(Q("200"), 11, Q(""))).mid(8, 3), (QStringList{"", Q("2"), ""}));
    // Three designators in a row collapse to a range, and the quantity is their count, 3.
    EXPECT_EQ(Row(Find(Q("201"))).mid(5), (QStringList{Q("6"), "", Q("RC0603 10k"), Q("3"), "", "", QString::fromUtf8("R1…R3")}));
    EXPECT_EQ(Row(Find(Q("203"))).mid(8), (QStringList{Q("1"), "", "", Q("C1")}));

    EXPECT_EQ(Section("Материалы"), (QStringList{"", Q("204")}));
    // The position is text and keeps its leading zero, the quantity may be a fraction, and a
    // material's unit goes to the note column.
    EXPECT_EQ(Row(Find(Q("204"))).mid(5), (QStringList{Q("07"), "", Q("Лист АМг6 2,0"), Q("0.25"), "", "", Q("кг")}));
    EXPECT_EQ(Section("Комплекты"), (QStringList{"", Q("50")}));
    EXPECT_EQ(Row(Find(Q("50"))).mid(4, 5), (QStringList{Q("A4"), "", Q("КМП.1"), Q("Комплект ЗИП"), Q("1")}));

    // The whole base is shown and nothing is compared: the export is offered.
    EXPECT_TRUE(w->StBarForm->PanelVisible(1));
    EXPECT_FALSE(w->StBarForm->PanelVisible(2));
    EXPECT_FALSE(w->StBarForm->PanelVisible(3));
    EXPECT_FALSE(w->chkCompare->isHidden());
    EXPECT_TRUE(w->chkCompare->isEnabled());
    // back() on an empty container is undefined, so the test must stop here if the window reported
    // nothing.
    ASSERT_FALSE(panel10.empty());
    EXPECT_EQ(panel10.back(), std::make_pair(Q("Гр.Спец."), true));
}

// Two of the three executions are selected. Comparing drops a row whose quantities are equal in
// both columns and keeps one that differs, even if one side is blank.
TEST_F(SpecViewTest, CompareModeKeepsRowsWhoseQuantitiesDiffer)
{
    frmSpc* w = ShowRows({{11, "АБВГ.1-01", "Блок"}, {12, "АБВГ.1-02", "Блок"}});
    EXPECT_EQ(w->windowTitle(), Q(" Исполнения спецификации АБВГ.1  Блок [основной]"));
    EXPECT_FALSE(w->StBarForm->PanelVisible(1)); // not every execution is selected
    EXPECT_GE(Find(Q("30")), 0);

    // The state is set before the handler is called by hand, because setChecked in Qt does not
    // emit clicked.
    w->chkCompare->setChecked(true);
    w->chkCompare_Click();
    EXPECT_TRUE(w->CompareMode);
    EXPECT_EQ(w->windowTitle(), Q(" Сравнение исполнений спецификации АБВГ.1  Блок [основной]"));
    EXPECT_EQ(Find(Q("30")), -1); // 1 and 1
    EXPECT_EQ(Find(Q("31")), -1); // one row (positions 8 and 9), 1 and 1
    EXPECT_EQ(Row(Find(Q("200"))).mid(8, 2), (QStringList{Q("2"), ""}));
    EXPECT_EQ(Find(Q("0")), -1); // no placeholders while comparing
    EXPECT_FALSE(w->StBarForm->PanelVisible(1));

    // Leaving the mode must bring back the dropped rows, such as item 30 with its equal
    // quantities.
    w->chkCompare->setChecked(false);
    w->chkCompare_Click();
    EXPECT_GE(Find(Q("30")), 0);
}

// A single specification has one quantity column, so the grid has 8 + 1 + 1 = 10 columns and there
// is nothing to compare.
TEST_F(SpecViewTest, PositionsFormatsAndOneSpecification)
{
    const qint64 doc = cls("ClassDSI", "Документация", "Схема");
    dsi(80, clsAssm, "ПГ.1", "Проверка");
    dsi(41, doc, "ПГ.1Э3", "Схема", 0, "", "", "A4x3");
    dsi(15, clsPart, "ПГ.7", "Шайба");
    line("SpecDSI", 80, 41, "-", 1, "N");
    line("SpecDSI", 80, 13, "0");
    line("SpecDSI", 80, 11, "1");
    line("SpecDSI", 80, 12, "2");
    line("SpecDSI", 80, 30, "1");
    line("SpecDSI", 80, 31, "2");
    line("SpecDSI", 80, 14, "5");
    line("SpecDSI", 80, 15, "9");
    frmSpc* w = ShowRows({{80, "ПГ.1", "Проверка"}});

    EXPECT_TRUE(w->chkCompare->isHidden());
    EXPECT_FALSE(w->CompareMode);
    EXPECT_EQ(w->LV.ColumnsCount(), 10);
    // The format A4x3 is shown as "*" in the format column and written out in the notes, ahead of
    // the line's own note "N".
    EXPECT_EQ(Row(Find(Q("41"))).mid(4), (QStringList{Q("*"), "", Q("ПГ.1Э3"), Q("Схема"), Q("X"), Q("A4x3 N")}));
    // Positions run 1, 2, 5, 9. Neighbours 1 and 2 get no placeholder; the gap 2 to 5 lacks two
    // numbers and the gap 5 to 9 lacks three, yet each gets two placeholder rows.
    EXPECT_EQ(Section("Детали"), (QStringList{"", Q("30"), Q("31"), Q("0"), Q("0"), Q("14"), Q("0"), Q("0"), Q("15")}));
    // The line with position "0" sorts before positions 1 and 2, and its position cell is left
    // blank.
    EXPECT_EQ(Section("Сборочные единицы"), (QStringList{"", Q("13"), Q("11"), Q("12")}));
    EXPECT_EQ(w->LV.ItemText(5, Find(Q("13"))), Q("")); // position "0"
    EXPECT_EQ(w->LV.ItemText(4, Find(Q("11"))), Q("A4"));
    EXPECT_EQ(w->LV.ItemText(4, Find(Q("12"))), Q("")); // same base as the row above
    EXPECT_EQ(w->LV.ColumnText(6), Q("Обозначение"));
}

// One component is split by the executions its designators occur in: R1 to R3 are in both, R4 is
// in the first alone. The designators of item 11 are added out of order to show that the merge
// sorts them.
TEST_F(SpecViewTest, DesignatorsMergedByExecutionPattern)
{
    refDes(10, 201, "6", "R4");
    refDes(11, 201, "6", "R2");
    refDes(11, 201, "6", "R1");
    refDes(11, 201, "6", "R3");
    frmSpc* w = ShowRows({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}});
    const QString all = QString::fromUtf8("R1…R3");
    const int both = Find(Q("201"), w->LastCol, all);
    const int first = Find(Q("201"), w->LastCol, Q("R4"));
    ASSERT_GE(both, 0);
    ASSERT_GE(first, 0);
    // The row shared by both executions comes before the row of the first one alone.
    EXPECT_LT(both, first);
    EXPECT_EQ(Row(both).mid(8, 2), (QStringList{Q("3"), Q("3")}));
    EXPECT_EQ(Row(first).mid(8, 2), (QStringList{Q("1"), ""}));
    // The last row belongs to another component and stays alone.
    EXPECT_EQ(Row(Find(Q("203"))).mid(8), (QStringList{Q("1"), "", Q("C1")}));
    EXPECT_EQ(Section("Прочие изделия").count(Q("201")), 2);
}

TEST_F(SpecViewTest, SortByIspPatternGroupsEqualPatterns)
{
    // The method is called without loading a specification, so the test sets the column limits
    // itself: quantities end at column 10 and designators are in column 11.
    frmSpc* w = frmSpc::Instance();
    w->LastHeadIndex = 10;
    w->LastCol = 11;
    // The bounds are inclusive: rows 0 to 4 and columns 0 to 11.
    Array2D<QString> m(0, 4, 0, 11);
    const char* rows[5][5] = {{"7", "R10", "1", "1", ""}, {"7", "R2", "1", "", ""}, {"7", "R9", "1", "1", ""},
                              {"7", "R1", "1", "1", ""}, {"8", "C1", "1", "1", ""}};
    for (int r = 0; r < 5; ++r) {
        m(r, 0) = Q(rows[r][0]);
        m(r, 7) = Q(rows[r][0]) == Q("7") ? Q("PN7") : Q("PN8");
        m(r, 11) = Q(rows[r][1]);
        for (int c = 0; c < 3; ++c)
            m(r, 8 + c) = Q(rows[r][2 + c]);
    }
    Array2D<QString> merged;
    // Both the argument and the result are the last row index, not a count. Merging leaves the
    // result at 4, and the rows that were merged away are recognised by their blank column 0.
    EXPECT_EQ(w->SortByIspPattern(4, m, merged), 4);
    QStringList kept;
    for (int r = 0; r <= 4; ++r)
        if (!merged(r, 0).isEmpty())
            kept << merged(r, 11) + Q(":") + merged(r, 8) + Q("/") + merged(r, 9) + Q("/") + merged(r, 10);
    // R10, R9 and R1 share the pattern 1/1/blank, so their quantities add up to 3/3. They are
    // ordered by number, R9 before R10, and joined by commas since they are not consecutive. R2
    // has another pattern and stays apart.
    EXPECT_EQ(kept, (QStringList{Q("R1,R9,R10:3/3/"), Q("R2:1//"), Q("C1:1/1/")}));
    EXPECT_EQ(merged(4, 12), Q("2"));
    // Column 13 lies past the input's columns and holds the pattern, one digit per execution:
    // filled, filled, blank gives "110".
    EXPECT_EQ(merged(4, 13), Q("110"));
}

// The upload view opens with no list and no context: no rows, one quantity column headed "-", and
// panel 2 shown in place of panel 1.
TEST_F(SpecViewTest, EmptyUploadView)
{
    frmSpc* w = static_cast<frmSpc*>(frmSpc::ShowSpcUpload());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_EQ(w->LV.ColumnsCount(), 10);
    EXPECT_EQ(w->LV.ColumnText(8), Q("-"));
    EXPECT_TRUE(w->StBarForm->PanelVisible(2));
    EXPECT_FALSE(w->StBarForm->PanelVisible(1));
    EXPECT_FALSE(w->StBarForm->PanelVisible(3));
    EXPECT_TRUE(w->chkCompare->isHidden());
    EXPECT_EQ(w->LV.ColumnText(6), Q("Класс"));
}

// With different bases a suffix would not tell the columns apart, so whole part numbers head them
// in wider columns, and the position column gets width 0.
TEST_F(SpecViewTest, DifferentBasesShowWholePartNumbersWithoutPositions)
{
    // Item 203 is then found in the second specification alone, so its first quantity is blank.
    refDes(20, 203, "1", "C5");
    frmSpc* w = ShowRows({{11, "АБВГ.1-01", "Блок"}, {20, "АБВГ.2", "Узел"}});
    EXPECT_EQ(w->windowTitle(), Q(" Спецификации"));
    EXPECT_EQ(w->LV.columnWidth(5), 0);
    EXPECT_EQ(w->LV.ColumnText(8), Q("АБВГ.1-01"));
    EXPECT_EQ(w->LV.ColumnText(9), Q("АБВГ.2"));
    EXPECT_EQ(w->LV.columnWidth(8), 90);
    EXPECT_FALSE(w->StBarForm->PanelVisible(1));
    EXPECT_FALSE(w->StBarForm->PanelVisible(2));
    EXPECT_EQ(Row(Find(Q("203"))).mid(8), (QStringList{"", Q("1"), Q("C5")}));
}

TEST_F(SpecViewTest, SectionLargerThanItsUsualSizeIsShownWhole)
{
    const qint64 doc = cls("ClassDSI", "Документация", "Схема");
    dsi(81, clsAssm, "БОЛ.1", "Много документов");
    for (int i = 0; i < 60; ++i) {
        // The number is padded to two digits so that text order equals number order and Д59 comes
        // last. The UTF-8 buffer is a temporary that lives until the end of this statement.
        dsi(1000 + i, doc, QStringLiteral("БОЛ.1Д%1").arg(i, 2, 10, QLatin1Char('0')).toUtf8().constData(), "Док");
        line("SpecDSI", 81, 1000 + i, "-");
    }
    frmSpc* w = ShowRows({{81, "БОЛ.1", "Много документов"}});
    EXPECT_EQ(w->LV.count(), 62); // heading, blank, 60 documents
    EXPECT_EQ(w->LV.ItemText(6, 61), Q("БОЛ.1Д59"));
}

// The own sections hold the lines the engine's statement of each section selects (documents,
// assemblies that are no sets, parts, sets): a class group or name compared as the engine compares
// texts, a class without a name in no section of those that test it.
TEST_F(SpecViewTest, OwnSectionsHoldWhatTheEnginesFiltersSelect)
{
    // These arrays run in step with the digits "0126" used below: index 3 is section 6, the sets.
    const char* const filters[4] = {" AND ClsP.clGroup='Документация'",
                                     " AND ClsP.clGroup='Сборка' AND ClsP.clName<>'Комплект'",
                                     " AND ClsP.clGroup='Деталь'", " AND ClsP.clName='Комплект'"};
    const char* const headings[4] = {"Документация", "Сборочные единицы", "Детали", "Комплекты"};
    // Letter case does not matter, but a trailing space or ё for е does: "Комплект " counts as an
    // assembly that is no set. A Null name satisfies neither = nor <>, so such an assembly is in
    // no section. The filters are independent, so "Документация" with "Комплект" is in two.
    struct Case {
        const char* group; // the class of the set's item 50; null for Null
        const char* name;
        const char* sections; // the own sections (0 1 2 6) that hold item 50
    } const cases[] = {
        {"Сборка", "Комплект", "6"},       {"сборка", "КОМПЛЕКТ", "6"},   {"Документация", "Комплект", "06"},
        {"ДЕТАЛЬ", "комплект", "26"},      {"Сборка", nullptr, ""},       {nullptr, "Комплект", "6"},
        {"Сборка", "Комплект ", "1"},      {"Сборка ", "Комплекты", ""},  {"Прочее", "Комплект А", ""},
        {"сБОРКА", "Комплёкт", "1"},       {"Деталь", "", "2"},           {"", "Комплект", "6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.group ? k.group : "(Null)") + " / " + (k.name ? k.name : "(Null)"));
        // A null QVariant stores Null while an empty string stays a text; the cases need both.
        db->exec(Q("UPDATE ClassDSI SET clGroup = ?, clName = ? WHERE ID = ?"),
                 {k.group ? QVariant(Q(k.group)) : QVariant(), k.name ? QVariant(Q(k.name)) : QVariant(), clsSet});
        ShowRows({{10, "АБВГ.1", "Блок"}});
        QString sections;
        for (int s = 0; s < 4; ++s) {
            const char number = "0126"[s];
            // what the engine selects for the section
            QStringList selected;
            // The expected rows come from the database itself, so its own text comparison is the
            // measure.
            dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[2] + Q(" WHERE AssmID=?") + Q(filters[s]), {10});
            for (; !rs.Eof(); rs.MoveNext())
                selected << rs.Fields(Q("PartID")).toString();
            QStringList shown = Section(headings[s]);
            shown.removeAll(QString());
            shown.removeAll(Q("0"));
            // Sorting both sides compares the contents without the order; a duplicate row would
            // still show as a difference.
            selected.sort();
            shown.sort();
            EXPECT_EQ(shown, selected) << headings[s];
            if (shown.contains(Q("50")))
                sections += QLatin1Char(number);
        }
        EXPECT_EQ(sections, Q(k.sections));
    }
}

// Each selected specification's own lines are read in one statement for its four own sections
// (each table of lines once), from the specification's key: a specification more costs four
// statements, its own lines', its fasteners', its designators' and its materials'.
TEST_F(SpecViewTest, EachSpecificationsOwnLinesAreReadOnce)
{
    // Unloading first makes each count start from a new window, and the list is filled before the
    // counter starts so that its own statements stay out.
    auto statements = [&](const std::vector<std::tuple<qint64, const char*, const char*>>& rows) {
        frmSpc::Unload();
        cListView& lv = ClassList(rows);
        lv.SelectAll(true);
        ExchangeCount n(Db());
        frmSpc::ShowSpcWindow(60, &lv, nullptr);
        return n.stop();
    };
    ShowRows({{10, "АБВГ.1", "Блок"}}); // the tables' definitions read
    const int one = statements({{10, "АБВГ.1", "Блок"}});
    const int three = statements({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}, {12, "АБВГ.1-02", "Блок"}});
    // Taking the difference cancels the statements that do not depend on the number of
    // specifications: two more of them at four each make 8.
    EXPECT_EQ(three - one, 2 * 4);

    sqlite3* h = Db().handle();
    if (!h)
        return; // a server keeps its own plans
    cListView& lv = ClassList({{10, "АБВГ.1", "Блок"}, {11, "АБВГ.1-01", "Блок"}, {12, "АБВГ.1-02", "Блок"}});
    lv.SelectAll(true);
    const QStringList sqls = StepsOnFile(h, [&] { frmSpc::ShowSpcWindow(60, &lv, nullptr); });
    static const QRegularExpression lineTable(QStringLiteral("^(SpecDSI|SpcK|SpcR|SpcM)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The map is not const because operator[] then gives 0 for a table that was not read, which
    // fails the check below with the table's name.
    std::map<QString, int> reads = LineTableReadsOnFile(h, sqls, lineTable, false);
    for (const char* table : {"SpecDSI", "SpcK", "SpcR", "SpcM"})
        EXPECT_EQ(reads[Q(table)], 3) << table;
}

// Closing hides the window without destroying it: the pointer and its registered handle stay
// valid, and its panel caption is withdrawn. The next show reuses the same object with new rows.
TEST_F(SpecViewTest, CloseHidesAndTheSameWindowIsRefilled)
{
    frmSpc* w = ShowIsp(12, "АБВГ.1-02");
    const int rows = w->LV.count();
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(frmSpc::Loaded(), w);
    EXPECT_EQ(panel10.back(), std::make_pair(QString(), false));
    EXPECT_EQ(Ctl().FormHwnd[10], w);

    frmSpc* again = ShowRows({{11, "АБВГ.1-01", "Блок"}});
    EXPECT_EQ(again, w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->LV.count(), rows);
    EXPECT_EQ(panel10.back(), std::make_pair(Q("Гр.Спец."), true));
}

} // namespace

namespace {

// The list has a row but no selection, and no earlier one to fall back on, so the call returns
// null and leaves the window hidden.
TEST_F(SpecViewTest, NothingSelectedNowNorBeforeShowsNothing)
{
    cListView& lv = ClassList({{10, "АБВГ.1", "Блок"}});
    EXPECT_EQ(frmSpc::ShowSpcWindow(60, &lv, nullptr), nullptr);
    EXPECT_FALSE(frmSpc::Instance()->isVisible());
}

} // namespace
