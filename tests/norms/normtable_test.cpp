// Consumption-norm table of an assembly tree: rows, quantities down the tree, units, labour, prices,
// summaries, scopes, and the sheet read back from its file.

#include "NormsFixture.h"

#include "documents/mBOM.h"

namespace {

class NormTable : public NormsFixture {
protected:
    // Runs the report with the scope and returns the written sheet read back.
    xl::Worksheet& Run(int scope, qint64 assm = 1)
    {
        const int before = workbooks();
        Scope(scope);
        mTechnolog::AssmNormSpec(assm);
        EXPECT_EQ(workbooks(), before + 1);
        EXPECT_EQ(user->boxes().size(), 0u);
        return readBack();
    }
    // Table cell (r, c) of the sheet: head row 5, column c + 1.
    static QString T(xl::Worksheet& ws, int r, int c) { return ws.text(5 + r, c + 1); }
    static double N(xl::Worksheet& ws, int r, int c) { return ws.value(5 + r, c + 1).toDouble(); }
    // Class and unit of a class-summary row (no price columns: it starts at column 18).
    static QStringList Row(xl::Worksheet& ws, int r) { return {ws.text(r, 18), ws.text(r, 19)}; }
};

} // namespace

TEST_F(NormTable, FullListRowsQuantitiesAndPricesDownTheTree)
{
    Ses().UserRights = -1;
    xl::Worksheet& ws = Run(2);
    EXPECT_EQ(ws.text(2, 1), Q("НОРМЫ РАСХОДА"));
    EXPECT_EQ(ws.text(3, 1), Q("на A  ИЗД (Изделие)"));
    EXPECT_EQ(T(ws, 0, 0), Q("Код детали"));
    EXPECT_EQ(T(ws, 0, 14), Q("Количество"));
    EXPECT_EQ(T(ws, 0, 16), Q("Сумма"));

    // Rows: A, its part P1 (two material lines), A's own material; B, P1 (two lines), P2, B's
    // material; C, P3 (no material).
    struct Row { int r; const char* c1; const char* c5; const char* c13; double c14; };
    const Row rows[] = {{1, "A", "", "", 0},          {2, "P1", "Сталь 10", "кг", 0.6}, {3, "", "СТ10-Y", "кг", 0.2},
                        {4, "", "Клей БФ", "кг", 0.5}, {5, "B", "", "", 0},             {6, "P1", "Сталь 10", "кг", 3.6},
                        {7, "", "СТ10-Y", "кг", 1.2},  {8, "P2", "Сталь 10", "кг", 4},  {9, "", "Сталь 10", "кг", 3},
                        {10, "C", "", "", 0},          {11, "P3", "", "", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.r);
        EXPECT_EQ(T(ws, row.r, 1), Q(row.c1));
        EXPECT_EQ(T(ws, row.r, 5), Q(row.c5));
        EXPECT_EQ(T(ws, row.r, 13), Q(row.c13));
        if (row.c14 != 0) {
            EXPECT_NEAR(N(ws, row.r, 14), row.c14, 1e-9);
        }
    }
    EXPECT_EQ(T(ws, 12, 1), QString()); // totals row has no text

    // Quantities of assemblies and parts multiplied down: B 2, C 2, P1 in B 3 x 2, P3 5 x 2.
    EXPECT_EQ(N(ws, 1, 3), 1);
    EXPECT_EQ(N(ws, 5, 3), 2);
    EXPECT_EQ(N(ws, 6, 3), 6);
    EXPECT_EQ(N(ws, 8, 3), 4);
    EXPECT_EQ(N(ws, 10, 3), 2);
    EXPECT_EQ(N(ws, 11, 3), 10);

    // Codes: assembly "<>" empty, part code, material code; a "<>" row code stays empty.
    EXPECT_EQ(T(ws, 1, 0), QString());
    EXPECT_EQ(T(ws, 5, 0), Q("E-B"));
    EXPECT_EQ(T(ws, 2, 0), Q("E-P1"));
    EXPECT_EQ(T(ws, 2, 7), Q("M-1"));
    EXPECT_EQ(T(ws, 3, 7), QString());
    EXPECT_EQ(T(ws, 4, 7), Q("M-2"));

    // Notes: the part's line note on the first material row only; assembly material note.
    EXPECT_EQ(T(ws, 2, 4), Q("прим"));
    EXPECT_EQ(T(ws, 3, 4), QString());
    EXPECT_EQ(T(ws, 6, 4), Q("б"));
    EXPECT_EQ(T(ws, 4, 4), Q("клей"));
    EXPECT_EQ(T(ws, 11, 4), QString());

    // Technological data: 600 г per part shown in кг, blank and note trimmed, labour per piece.
    EXPECT_NEAR(N(ws, 2, 9), 0.6, 1e-12);
    EXPECT_EQ(T(ws, 2, 8), Q("100x50"));
    EXPECT_EQ(T(ws, 2, 12), Q("резка"));
    EXPECT_NEAR(N(ws, 6, 11), 0.6, 1e-12);
    EXPECT_NEAR(N(ws, 9, 9), 1.5, 1e-12);
    EXPECT_NEAR(N(ws, 9, 11), 1.0, 1e-12);
    EXPECT_EQ(T(ws, 3, 8), QString()); // no data: blank columns stay empty
    EXPECT_EQ(T(ws, 3, 10), QString());

    // Assembly labour: its own plus its lines', in brackets before its note.
    EXPECT_EQ(T(ws, 1, 12), Q("[2.1] сборка"));
    EXPECT_NEAR(N(ws, 1, 11), 2, 1e-12);
    EXPECT_EQ(T(ws, 5, 12), Q("[0.6]"));
    EXPECT_EQ(T(ws, 10, 12), QString());

    // Prices: part lines rounded to cents, none without a code; assembly rows carry their sums.
    EXPECT_NEAR(N(ws, 2, 15), 10, 1e-12);
    EXPECT_NEAR(N(ws, 2, 16), 6, 1e-12);
    EXPECT_EQ(T(ws, 3, 16), QString());
    EXPECT_NEAR(N(ws, 4, 16), 2, 1e-12);
    EXPECT_NEAR(N(ws, 9, 16), 30, 1e-12);
    EXPECT_NEAR(N(ws, 1, 16), 8, 1e-9);
    EXPECT_NEAR(N(ws, 5, 16), 106, 1e-9);
    EXPECT_NEAR(N(ws, 10, 16), 0, 1e-12);

    // Totals under "Трудоемкость, н/ч" and "Сумма".
    EXPECT_NEAR(ws.value(17, 12).toDouble(), 3.7, 1e-9);
    EXPECT_NEAR(ws.value(17, 17).toDouble(), 114, 1e-9);

    // Material summary at column 19, sorted by material; class summary below it, one column right.
    EXPECT_EQ(ws.text(5, 19), Q("Код материала"));
    EXPECT_EQ(ws.text(6, 20), Q("Клей БФ"));
    EXPECT_EQ(ws.text(6, 19), Q("M-2"));
    EXPECT_EQ(ws.text(7, 20), Q("СТ10-Y"));
    EXPECT_NEAR(ws.value(7, 22).toDouble(), 1.4, 1e-9);
    EXPECT_EQ(ws.text(8, 20), Q("Сталь 10"));
    EXPECT_EQ(ws.text(8, 21), Q("кг"));
    EXPECT_NEAR(ws.value(8, 22).toDouble(), 11.2, 1e-9);
    EXPECT_EQ(ws.text(8, 23), QString());
    EXPECT_EQ(ws.text(10, 20), Q("Класс"));
    EXPECT_EQ(ws.text(11, 20), Q("Клей"));
    EXPECT_EQ(ws.text(12, 20), Q("Металл"));
    EXPECT_NEAR(ws.value(12, 22).toDouble(), 12.6, 1e-9);
}

TEST_F(NormTable, SheetLayout)
{
    Ses().UserRights = -1;
    Run(2);
    xl::Worksheet& ws = written();
    const int grey = xl::paletteColor(15);
    // Assembly rows A, B, C shaded with a medium top edge; the head and part rows are not.
    for (int r : {6, 10, 15}) {
        EXPECT_EQ(style(ws, r, 1).fillColor, grey) << r;
        EXPECT_EQ(style(ws, r, 17).top.style, 2) << r;
    }
    for (int r : {5, 7, 11, 16})
        EXPECT_NE(style(ws, r, 2).fillColor, grey) << r;
    EXPECT_EQ(style(ws, 7, 5).numberFormat, Q("@"));
    EXPECT_EQ(style(ws, 7, 4).numberFormat, Q("General"));
    EXPECT_EQ(style(ws, 7, 15).hAlign, xl::xlCenter);
    EXPECT_EQ(style(ws, 7, 2).hAlign, xl::xlLeft);
    EXPECT_DOUBLE_EQ(ws.rowHeight(7), 20);
    EXPECT_DOUBLE_EQ(ws.columnWidth(1), 0);
    EXPECT_DOUBLE_EQ(ws.columnWidth(13), 15);
    EXPECT_GE(ws.columnWidth(2), 12);
    EXPECT_EQ(ws.frozenRow(), 6);
    EXPECT_EQ(ws.selection().r1, 1);
    EXPECT_EQ(ws.selection().c1, 1);
    bool titleMerged = false;
    for (const auto& a : ws.mergedAreas())
        titleMerged = titleMerged || (a.r1 == 2 && a.c1 == 1 && a.c2 == 17);
    EXPECT_TRUE(titleMerged);
}

TEST_F(NormTable, WithoutPriceRightFifteenColumns)
{
    Ses().UserRights = 0x4500;
    xl::Worksheet& ws = Run(2);
    EXPECT_EQ(T(ws, 0, 14), Q("Количество"));
    EXPECT_EQ(T(ws, 0, 15), QString());
    EXPECT_EQ(T(ws, 2, 15), QString());
    EXPECT_NEAR(ws.value(17, 12).toDouble(), 3.7, 1e-9);
    EXPECT_EQ(ws.text(17, 17), QString());
    EXPECT_EQ(ws.text(5, 17), Q("Код материала")); // summary starts at column C + 2
}

TEST_F(NormTable, OwnManufactureLeavesOutAnalogsAndCooperationKeepsOnlyThem)
{
    Ses().UserRights = 0x4500;
    db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (3, 100)")); // C is bought too
    {
        xl::Worksheet& ws = Run(0);
        QStringList pns;
        for (int r = 1; r <= 9; ++r)
            pns << T(ws, r, 1);
        // P2 (analog) and C with its part P3 are left out; A's and B's materials stay.
        EXPECT_EQ(pns, (QStringList{Q("A"), Q("P1"), QString(), QString(), Q("B"), Q("P1"), QString(), QString(), QString()}));
    }
    {
        xl::Worksheet& ws = Run(1);
        QStringList pns;
        for (int r = 1; r <= 5; ++r)
            pns << T(ws, r, 1) + QLatin1Char('|') + T(ws, r, 5);
        // Every assembly keeps its row, only P2 is listed, no assembly material.
        EXPECT_EQ(pns, (QStringList{Q("A|"), Q("B|"), Q("P2|Сталь 10"), Q("C|"), Q("|")}));
    }
}

TEST_F(NormTable, PercentUnitsTakeTheLineAmountAndGetNoPrice)
{
    Ses().UserRights = -1;
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('%', 'Доля', 1)"));
    db->exec(Q("UPDATE Material SET MU = '%' WHERE ID = 70"));
    db->exec(Q("UPDATE TechDataC SET MU = '%' WHERE SpcID = 600"));
    xl::Worksheet& ws = Run(2);
    // P1 in B (6 pieces): a norm in "%" is the quantity itself, not multiplied by the pieces.
    EXPECT_EQ(T(ws, 6, 13), Q("%"));
    EXPECT_NEAR(N(ws, 6, 9), 600, 1e-9);
    EXPECT_NEAR(N(ws, 6, 14), 600, 1e-9);
    EXPECT_EQ(T(ws, 6, 7), Q("M-1"));
    EXPECT_EQ(T(ws, 6, 16), QString());
    // Without data the line's own amount: 200 of P1's second line, 1 of P2's (4 pieces).
    EXPECT_NEAR(N(ws, 7, 14), 200, 1e-9);
    EXPECT_NEAR(N(ws, 8, 14), 1, 1e-9);
    EXPECT_EQ(T(ws, 8, 16), QString());
    // An assembly's own line has no such rule: multiplied, and priced.
    EXPECT_NEAR(N(ws, 9, 14), 3, 1e-9);
    EXPECT_NEAR(N(ws, 9, 16), 30, 1e-9);
}

TEST_F(NormTable, NothingToShowWarnsWithoutWorkbook)
{
    const int before = workbooks();
    Scope(2);
    user->answerMsg(ui::vbOK, Q("не содержит Детали и Материалы."));
    mTechnolog::AssmNormSpec(4);
    EXPECT_EQ(workbooks(), before);
    EXPECT_EQ(user->last().text, Q("Сборка D  Пустой не содержит Детали и Материалы.\nТаблица норм расхода не может быть создана!"));
    EXPECT_EQ(user->last().title, Q("Формирование таблицы норм расхода"));
    EXPECT_EQ(user->last().icon, ui::vbExclamation);
}

TEST_F(NormTable, CancelledScopeDoesNothing)
{
    const int before = workbooks();
    Scope(-1);
    mTechnolog::AssmNormSpec(1);
    EXPECT_EQ(workbooks(), before);
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(NormTable, SelfContainingAssemblyStopsWithAMessage)
{
    const int before = workbooks();
    Scope(2);
    user->answerMsg(ui::vbOK, Q("Сборка входит в собственный состав: E > F > E"));
    mTechnolog::AssmNormSpec(5);
    EXPECT_EQ(workbooks(), before);
    EXPECT_EQ(user->last().title, Q("mBOM:AssmNormSpec"));
    EXPECT_EQ(user->last().icon, ui::vbCritical);
    EXPECT_FALSE(Ses().rsAssmLinks.IsOpen());
}

TEST_F(NormTable, CycleCheckFindsOnlyCycles)
{
    mBOM::OpenAssmLinks();
    QString text;
    EXPECT_TRUE(mTechnolog::CheckAssmCycles(Ses().rsAssmLinks, 1, &text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(mTechnolog::CheckAssmCycles(Ses().rsAssmLinks, 6, &text));
    EXPECT_EQ(text, Q("Сборка входит в собственный состав: F > E > F"));
    Ses().rsAssmLinks.Close();
    Ses().rsAssmLinks = dao::Recordset();
}

TEST_F(NormTable, PriceOfACode)
{
    EXPECT_EQ(mTechnolog::GetExtIDPrice(Q("M-1")), 10);
    EXPECT_EQ(mTechnolog::GetExtIDPrice(Q("нет такого")), 0);
    db->exec(Q("INSERT INTO ExtDbData (ExtID, Prise) VALUES ('X', NULL)"));
    EXPECT_EQ(mTechnolog::GetExtIDPrice(Q("X")), 0);
    EXPECT_EQ(mTechnolog::GetExtIDPrice(Q("A5,B7")), 0);
}

TEST_F(NormTable, ClassSummaryKeepsUnitsApart)
{
    Ses().UserRights = 0x4500;
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) SELECT 72, ClassID, 'Лента', 'ЛН', 'м' "
               "FROM Material WHERE ID = 70"));
    d28("D28M", 303, 72, Ses().SysMnfID, "<>", "<>");
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, Amount, MU) VALUES (3, 303, 4, 'м')"));
    xl::Worksheet& ws = Run(2);
    // Material summary: head and four materials in rows 5..9; class summary from row 11.
    EXPECT_EQ(ws.text(7, 18), Q("Лента"));
    EXPECT_NEAR(ws.value(7, 20).toDouble(), 8, 1e-9);
    EXPECT_EQ(ws.text(11, 18), Q("Класс"));
    EXPECT_EQ(Row(ws, 12), (QStringList{Q("Клей"), Q("кг")}));
    EXPECT_EQ(Row(ws, 13), (QStringList{Q("Металл"), Q("кг")}));
    EXPECT_NEAR(ws.value(13, 20).toDouble(), 12.6, 1e-9);
    EXPECT_EQ(Row(ws, 14), (QStringList{Q("Металл"), Q("м")}));
    EXPECT_NEAR(ws.value(14, 20).toDouble(), 8, 1e-9);
}
