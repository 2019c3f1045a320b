// The kit loading window on sheets as they are stored: numbers by their value whatever their format
// shows, cells that cannot be parts, merged part numbers, designators in the specification
// editor's notation and in quantities no kit holds.
#include "KitLoadFixture.h"
#include "office/XlsxFixture.h"

namespace {

// One cell of a generated sheet: a value and, when given, its number format.
struct Cell {
    QVariant value;
    const char* format = nullptr;
};
using Sheet = std::vector<std::vector<Cell>>;

// A one-sheet .xlsx written part by part, as another program writes one.
void writeRawBook(const QString& path, const std::string& rows, const std::string& after = {})
{
    ASSERT_TRUE(xlsxfix::writeRawBook(path, rows, after));
}

class KitValuesTest : public KitLoadTest {
protected:
    // The sheet written by the program's own writer; merged areas as "A2:A4".
    QString sheet(const Sheet& rows, const QStringList& merged = {})
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(rows[size_t(r)].size()); ++c) {
                const Cell& v = rows[size_t(r)][size_t(c)];
                xl::Range cell = ws.range(r + 1, c + 1, r + 1, c + 1);
                if (v.format)
                    cell.setNumberFormat(Q(v.format));
                else if (v.value.typeId() == QMetaType::QString)
                    cell.setNumberFormat(Q("@"));
                if (v.value.isValid())
                    cell.setValue(v.value);
            }
        for (const QString& area : merged)
            ws.range(area).merge();
        const QString path = tmp.filePath(Q("sheet%1.xlsx").arg(++written));
        wb.saveAs(path);
        return path;
    }
    bool marked(int row) const { return back(row, 12) == frmLoadKit::kQtyMark; }
    void typeKit(const char* pn)
    {
        w->tbKitPN->setText(Q(pn));
        w->tbKitKN->setText(Q("Кит"));
    }
    QString report() const { return w->LoadReport(); }
    int written = 0;
};

// 2.6 formatted "0" shows 3: the stored 2.6 is taken, marked, and a piece row's save asks about it.
TEST_F(KitValuesTest, AQuantityIsReadAsStoredAndMarkedWhereTheSheetShowsAnotherNumber)
{
    struct Case {
        const char* pn;
        Cell qty;
        const char* taken;
        bool marked;
    } const cases[] = {
        {"NEW-1", {2.6, "0"}, "2,6", true},     // shows 3
        {"NEW-2", {1.25, "0.0"}, "1,25", true}, // shows 1,3
        {"NEW-3", {0.4, "0"}, "0,4", true},     // shows 0
        {"NEW-4", {4.0, "0"}, "4", false},
        {"NEW-5", {3.0, "0.00"}, "3", false},   // shows 3,00: the same number
        {"NEW-6", {2.5, nullptr}, "2,5", false},
        {"NEW-7", {Q("#N/A")}, "#N/A", true},   // an error value is no number
    };
    Sheet rows;
    for (const Case& c : cases)
        rows.push_back({{Q(c.pn)}, c.qty});
    loadFile(sheet(rows));
    ASSERT_EQ(w->LV.count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].pn);
        EXPECT_EQ(cell(i, 12), Q(cases[i].taken));
        EXPECT_EQ(marked(i), cases[i].marked);
    }
    EXPECT_TRUE(report().contains(Q("Количество в листе показано не так, как записано (взято записанное, отмечено): 1-3, 7")))
        << report().toStdString();

    // A known piece row: the stored fraction reaches the question before the save.
    w->cmd0_Click(); // nothing pending: cleared without a question
    user->clearRecord();
    loadFile(sheet({{{Q("DIN912-M3")}, {2.6, "0"}}}));
    ASSERT_EQ(w->LV.count(), 1);
    EXPECT_EQ(cell(0, 12), Q("2,6"));
    EXPECT_TRUE(marked(0));
    typeKit("KIT.26");
    user->answerMsg(ui::vbCancel, Q("Винт М3х8   ВНТ1  2,6 \u2192 3"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.26'")), 0);
}

// A row of quantity 0 writes no line: it is marked, named by the load, asked about before the save
// and counted in the save's report; nothing is dropped under «успешно сохранен» alone.
TEST_F(KitValuesTest, AZeroRowIsMarkedNamedAndTheSaveTellsOfIt)
{
    loadFile(sheet({{{Q("DIN912-M3")}, {0.0}},
                    {{Q("RC0603FR-0710KL")}, {2.0}, {}, {Q("R1 R2")}},
                    {{Q("DIN912-M3")}, {Q("0")}}}));
    ASSERT_EQ(w->LV.count(), 3);
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    EXPECT_TRUE(marked(2));
    EXPECT_TRUE(report().contains(Q("Количество 0 (отмечено, в Кит не записывается): 1, 3"))) << report().toStdString();

    typeKit("KIT.0");
    user->answerMsg(ui::vbCancel, Q("Строки с количеством 0 в Кит не записываются"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_TRUE(user->last().text.contains(Q("строка 1 листа: DIN912-M3  0\nстрока 3 листа: DIN912-M3  0")))
        << user->last().text.toStdString();
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.0'")), 0);

    user->answerMsg(ui::vbOK, Q("Строки с количеством 0"));
    user->answerMsg(ui::vbOK, Q("успешно сохранен в Базе\n\nНе записаны строки с количеством 0: 2"));
    EXPECT_TRUE(w->SaveKit());
    const qint64 kit = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.0'"));
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcK WHERE AssmID = ?"), {kit}), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR WHERE AssmID = ?"), {kit}), 2);
}

// A million designator lines are no kit: named by the load, refused by the save before anything
// (not even the kit item) is written.
TEST_F(KitValuesTest, AQuantityBeyondWhatAKitHoldsIsNamedAndRefusedBeforeAnyWrite)
{
    loadFile(sheet({{{Q("RC0603FR-0710KL")}, {1000000.0}}, {{Q("DIN912-M3")}, {5.0}}}));
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(cell(0, 12), Q("1000000"));
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    EXPECT_TRUE(report().contains(Q("Количество больше, чем может содержать Кит (отмечено, Кит с ним не сохранится): 1")))
        << report().toStdString();
    typeKit("KIT.M");
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    user->answerMsg(ui::vbOK, Q("Кит не сохранен"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_TRUE(user->last().text.contains(Q("строка 1: количество 1000000 больше, чем может содержать Кит (не больше 32767)")))
        << user->last().text.toStdString();
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.M'")), 0);

    // Rows each within a kit's capacity but together beyond it are refused as well.
    w->cmd0_Click();
    const qint64 lines = count(Q("SELECT COUNT(*) FROM SpcR"));
    load({{Q("RC0603FR-0710KL"), Q("20000"), Q(""), Q("")}, {Q("RC0603FR-0710KL"), Q("20000"), Q(""), Q("")}});
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_FALSE(w->cmd[4]->isEnabled());
    user->answerMsg(ui::vbOK, Q("всего позиционных обозначений 40000, Кит может содержать не больше 32767"));
    EXPECT_FALSE(w->SaveKit());
    EXPECT_EQ(id(Q("SELECT ID FROM DSI WHERE PartNumb = 'KIT.M'")), 0);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM SpcR")), lines);
}

// A title over the columns, an error value and a placeholder are no parts: each row is skipped and
// named, the others load. A part number merged over A2:A4 stands in each of the three rows.
TEST_F(KitValuesTest, RowsThatCannotBePartsAreSkippedAndNamedAndAMergedPartNumberFillsItsRows)
{
    const QString title = Q("Перечень покупных изделий блока питания БП-12, редакция 3 от мая");
    ASSERT_GT(title.size(), 50);
    loadFile(sheet({{{title}},
                    {{Q("NEW-M")}, {1.0}, {}, {Q("R1")}},
                    {{}, {1.0}, {}, {Q("R2")}},
                    {{}, {1.0}, {}, {Q("R3")}},
                    {{Q("#N/A")}, {2.0}},
                    {{Q("DNP")}, {1.0}},
                    {{Q("NEW-2")}, {1.0}}},
                   {Q("A2:A4")}));
    ASSERT_EQ(w->LV.count(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(i, 11), Q("NEW-M"));
        EXPECT_EQ(cell(i, 15), Q("R%1").arg(i + 1));
        EXPECT_EQ(w->LV.itemData(i), i + 2); // the sheet row
        EXPECT_FALSE(marked(i));
    }
    EXPECT_EQ(cell(3, 11), Q("NEW-2"));
    EXPECT_TRUE(report().contains(Q("Пропущены строки, где в столбце A не код производителя (текст длиннее 50 знаков): 1")))
        << report().toStdString();
    EXPECT_TRUE(report().contains(Q("вместо кода производителя: 5")));
    EXPECT_TRUE(report().contains(Q("(не устанавливаются): 6")));
    EXPECT_FALSE(report().contains(Q("без кода производителя")));
}

// The specification editor's notation loads as it reads there; its ranges meet the sheet's other
// designators in the repeat check.
TEST_F(KitValuesTest, TheEditorsNotationLoadsUnmarkedAndItsOverlapsAreNamed)
{
    struct Case {
        const char* d;
        const char* qty;
        const char* refs;
    } const cases[] = {
        {"R1...R4", "4", "R1,R2,R3,R4"},
        {"C8...C12,C15", "6", "C8,C9,C10,C11,C12,C15"},
        {"VD1…VD3", "3", "VD1,VD2,VD3"},
        {"HL1 ... HL2", "2", "HL1,HL2"},
    };
    Rows rows;
    for (const Case& c : cases)
        rows.push_back({Q("NEW-R"), Q(c.qty), Q(""), Q(c.d)});
    rows.push_back({Q("NEW-X"), Q("2"), Q(""), Q("R3,R4")});
    load(rows);
    ASSERT_EQ(w->LV.count(), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].d);
        EXPECT_EQ(cell(i, 15), Q(cases[i].refs));
        EXPECT_FALSE(marked(i));
    }
    EXPECT_TRUE(report().contains(Q("Позиционные обозначения встречаются более одного раза:\rR3 (строки 1, 5); R4 (строки 1, 5)")))
        << report().toStdString();
}

// The notation of the editor read by the sheet's splitter, both ways a list takes; a list naming
// more designators than the budget is refused whole, never expanded further.
TEST(KitBom, TheEditorsNotationReadsAndTheBudgetBoundsAList)
{
    struct Case {
        const char* d;
        qsizetype budget;
        qsizetype count;
        const char* refs;
    } const cases[] = {
        {"R1...R4", 10, 4, "R1,R2,R3,R4"},
        {"C8...C12,C15", 10, 6, "C8,C9,C10,C11,C12,C15"},
        {"R5...R5", 10, 1, "R5"},      // a range of one, as the editor allows
        {"R5-R5", 10, 1, "R5-R5"},     // a dash between equal numbers stays as written
        {"R1...R3...R5", 10, 1, "R1...R3...R5"},
        {"R1-R5", 5, 5, "R1,R2,R3,R4,R5"},
        {"R1-R5", 4, -1, ""},
        {"R1,R2,R3", 2, -1, ""},
    };
    for (const Case& c : cases) {
        for (const QString& text : {Q(c.d), Q(c.d) + QChar(0xA0)}) { // the ASCII way and the general one
            SCOPED_TRACE(text.toStdString());
            QString out = Q("Z9,");
            EXPECT_EQ(mImport::kitbom::AppendRefDes(text, out, c.budget), c.count);
            EXPECT_EQ(out, Q("Z9,") + Q(c.refs));
        }
    }
    QString out;
    EXPECT_EQ(mImport::kitbom::AppendRefDes(Q("VD1…VD3"), out, 10), 3);
    EXPECT_EQ(out, Q("VD1,VD2,VD3"));
    // One cell of ranges that would name 36 million designators.
    out.clear();
    EXPECT_EQ(mImport::kitbom::AppendRefDes(Q("R1-R9999 ").repeated(3640), out, mImport::kMaxRefDes), -1);
    EXPECT_TRUE(out.isEmpty());
}

// A sheet of the export's own layout (designators in A): its head row is no part, and the one
// message on it tells which columns the window reads. A head row in the window's layout is not
// remarked on.
TEST_F(KitValuesTest, AHeadRowOfAnotherLayoutIsToldTheColumnsTheWindowReads)
{
    load({{Q("Designator"), Q("Comment"), Q("Footprint"), Q("Quantity")}, {Q("R1"), Q("10k"), Q("0603"), Q("1")}});
    EXPECT_TRUE(report().contains(Q("Строка 1 листа — заголовок таблицы другого вида («Designator», «Comment», "
                                    "«Footprint», «Quantity»), в список не загружена. Окно читает столбцы: A — код производителя, B — количество, "
                                    "C — примечание, D — позиционные обозначения.")))
        << report().toStdString();
    EXPECT_EQ(w->LV.count(), 1);
    w->cmd0_Click();
    load({{Q("Part Number"), Q("Qty"), Q("Примечание"), Q("Designator")}, {Q("NEW-1"), Q("1"), Q(""), Q("R1")}});
    EXPECT_FALSE(report().contains(Q("другого вида"))) << report().toStdString();
}

// Head rows as the office's real exports write them, whatever their words: a row whose quantity
// cell and designator cell hold words (or one of them nothing) is no part. Each is skipped and
// named once, in one message true of the sheet (the note, column C, takes any head), and the rows
// of a title above it are no parts either. A known head alone in column A is found down to the
// last of the first rows searched.
TEST_F(KitValuesTest, HeadRowsOfRealExportsAreSkippedAndNamedOnceWhateverTheirWords)
{
    struct Case {
        QStringList head;
        int title;  // lines of a title above the head row
        bool other; // a layout the window does not read
    } const cases[] = {
        {{Q("PARTNO"), Q("Qty"), Q("Description"), Q("Ref,Des")}, 0, false},
        {{Q("LCSC Part #"), Q("Quantity"), Q("Comment"), Q("Designator")}, 0, false},
        {{Q("Mfr. Part #"), Q("Qty"), Q("Value"), Q("Designator")}, 0, false},
        {{Q("Part Number"), Q("Qty"), Q("Description"), Q("Designator")}, 0, false},
        {{Q("P/N"), Q("Кол-во"), Q("Наименование"), Q("Поз. обозн.")}, 0, false},
        {{Q("Артикул"), Q("Количество"), Q("Примечание"), Q("")}, 0, false},
        {{Q("Manufacter Part#"), Q("Quantity"), Q("Description"), Q("References")}, 6, false},
        {{Q("Name"), Q("Qty"), Q("Value"), Q("Designator")}, 0, true},
        {{Q("Value"), Q("Quantity"), Q("Footprint"), Q("Designator")}, 0, true},
        {{Q("Part Number"), Q(""), Q(""), Q("")}, mImport::kitbom::kHeadSearchRows - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.join(Q("|")).toStdString());
        Rows rows;
        for (int i = 1; i <= c.title; ++i)
            rows.push_back({i == 1 ? Q("Bill of Materials") : Q("Line %1 of the title").arg(i), i == 2 ? Q("PSU-12.PrjPcb") : Q(""), Q(""), Q("")});
        rows.push_back(c.head);
        rows.push_back({Q("DIN912-M3"), Q("2"), Q(""), Q("")});
        load(rows);
        ASSERT_EQ(w->LV.count(), 1) << report().toStdString();
        EXPECT_EQ(cell(0, 11), Q("DIN912-M3"));
        EXPECT_EQ(w->LV.itemData(0), c.title + 2);
        QStringList words = c.head;
        words.removeAll(QString());
        EXPECT_TRUE(report().contains(Q("Строка %1 листа — заголовок таблицы%2 («%3»), в список не загружена.")
                                          .arg(c.title + 1)
                                          .arg(c.other ? Q(" другого вида") : QString())
                                          .arg(words.join(Q("», «")))))
            << report().toStdString();
        EXPECT_EQ(report().count(Q("заголов")), c.title > 0 ? 2 : 1) << report().toStdString();
        EXPECT_EQ(report().count(Q("Окно читает столбцы")), c.other ? 1 : 0);
        if (c.title > 0) {
            EXPECT_TRUE(report().contains(Q("Пропущены строки над заголовком таблицы: 1-%1").arg(c.title))) << report().toStdString();
        }
        EXPECT_TRUE(report().contains(Q("Не найдено в таблице замен: 0"))) << report().toStdString();
        w->cmd0_Click();
        user->clearRecord();
    }

    // The head repeated over each page of the list: every one skipped, named together.
    const QStringList head = {Q("PARTNO"), Q("Qty"), Q("Description"), Q("Ref,Des")};
    load({head, {Q("NEW-1"), Q("1"), Q(""), Q("R1")}, head, {Q("NEW-2"), Q("1"), Q(""), Q("R2")}});
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(w->LV.itemData(1), 4);
    EXPECT_TRUE(report().contains(Q("Строки 1, 3 листа — заголовки таблицы («PARTNO», «Qty», «Description», «Ref,Des»), "
                                    "в список не загружены.")))
        << report().toStdString();
    EXPECT_EQ(report().count(Q("заголов")), 1) << report().toStdString();
}

// The head row most exports carry, where the window reads its columns, is no part: it is skipped and
// named, and a list of known parts under it can be saved at once.
TEST_F(KitValuesTest, AHeadRowWhereTheWindowReadsIsSkippedAndNamed)
{
    struct Case {
        Rows rows;
        int headRow; // 0: none
        const char* words;
    } const cases[] = {
        {{{Q("Part Number"), Q("Qty"), Q("Comment"), Q("Designator")}, {Q("DIN912-M3"), Q("2"), Q(""), Q("")}}, 1,
         "«Part Number», «Qty», «Comment», «Designator»"},
        {{{Q(""), Q(""), Q(""), Q("")}, {Q("MPN:"), Q("Кол-во"), Q(""), Q("")}, {Q("DIN912-M3"), Q("2"), Q(""), Q("")}}, 2,
         "«MPN:», «Кол-во»"},
        {{{Q("DIN912-M3"), Q("2"), Q(""), Q("")}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headRow);
        load(c.rows);
        ASSERT_EQ(w->LV.count(), 1);
        EXPECT_EQ(cell(0, 11), Q("DIN912-M3"));
        EXPECT_EQ(w->LV.itemData(0), int(c.rows.size())); // the sheet row
        if (c.headRow > 0)
            EXPECT_TRUE(report().contains(Q("Строка %1 листа — заголовок таблицы (%2), в список не загружена.").arg(c.headRow).arg(Q(c.words))))
                << report().toStdString();
        else
            EXPECT_FALSE(report().contains(Q("заголовок"))) << report().toStdString();
        EXPECT_TRUE(report().contains(Q("Не найдено в таблице замен: 0"))) << report().toStdString();
        EXPECT_FALSE(w->MissingRow());
        typeKit("KIT.H");
        EXPECT_TRUE(w->cmd[4]->isEnabled());
        w->cmd0_Click();
        user->clearRecord();
    }
}

// Quantities a formula computed are stored with the binary number's last digits (0.1+0.2 as
// 0.30000000000000004): they are read at the 15 digits the sheet shows and load unmarked; a
// format that hides digits is still marked.
TEST_F(KitValuesTest, AComputedQuantityLoadsAsTheSheetShowsIt)
{
    struct Case {
        const char* formula;
        const char* stored;
        int style; // 1: format "0"
        const char* taken;
        bool marked;
    } const cases[] = {
        {"0.1+0.2", "0.30000000000000004", 0, "0,3", false},
        {"3*1.1", "3.3000000000000003", 0, "3,3", false},
        {"0.7*3", "2.0999999999999996", 0, "2,1", false},
        {"1.1*3-0.3", "3.0000000000000004", 0, "3", false},
        {"2.6", "2.6", 1, "2,6", true}, // shown "3"
    };
    std::string data;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const std::string r = std::to_string(i + 1);
        data += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>NEW-" + r + "</t></is></c><c r=\"B" + r +
                "\" s=\"" + std::to_string(cases[i].style) + "\"><f>" + cases[i].formula + "</f><v>" + cases[i].stored +
                "</v></c></row>";
    }
    const QString path = tmp.filePath(Q("computed.xlsx"));
    writeRawBook(path, data);
    loadFile(path);
    ASSERT_EQ(w->LV.count(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].formula);
        EXPECT_EQ(cell(i, 12), Q(cases[i].taken));
        EXPECT_EQ(marked(i), cases[i].marked);
    }
    EXPECT_TRUE(report().contains(Q("Количество в листе показано не так, как записано (взято записанное, отмечено): 5")))
        << report().toStdString();
    EXPECT_DOUBLE_EQ(mImport::kitbom::ShownDigits(0.30000000000000004), 0.3);
    EXPECT_EQ(mImport::kitbom::ShownDigits(123456789012345678.0), 123456789012346000.0);
    EXPECT_EQ(mImport::kitbom::ShownDigits(-2.0999999999999996), -2.1);
}

// The load's boxes belong to the kit window: when the report closes, the window is in front again,
// not the main window.
TEST_F(KitValuesTest, TheLoadsBoxesBelongToTheKitWindow)
{
    QWidget main;
    main.show();
    main.activateWindow();
    load({{Q("NEW-1"), Q("1"), Q(""), Q("")}});
    ASSERT_FALSE(user->messages().empty());
    EXPECT_EQ(user->last().owner.data(), w.data());
}

// A small book of 10,000 merged areas over all of column A and one cell in the last row: the areas
// cost what the rows read cost, not each area its million rows before the first is read.
TEST_F(KitValuesTest, ManyMergedAreasOverTheWholeColumnCostTheRowsRead)
{
    std::string areas = "<mergeCells count=\"10000\">";
    for (int i = 0; i < 10000; ++i)
        areas += "<mergeCell ref=\"A1:A1048576\"/>";
    areas += "</mergeCells>";
    const QString path = tmp.filePath(Q("merged.xlsx"));
    writeRawBook(path, "<row r=\"1048576\"><c r=\"C1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>", areas);
    loadFile(path);
    EXPECT_EQ(w->LV.count(), 0);
    EXPECT_TRUE(report().contains(Q("Прочитано строк листа: 1048576"))) << report().toStdString();
    EXPECT_TRUE(report().contains(Q("Пропущены строки без кода производителя (столбец A): 1048576")));
    EXPECT_TRUE(report().contains(Q("Пропущены пустые строки: 1-1048575")));

    // A part number merged over rows still fills them, with areas over other columns and areas
    // begun before it that end sooner.
    writeRawBook(path,
                 "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>NEW-A</t></is></c></row>"
                 "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>NEW-B</t></is></c><c r=\"B3\"><v>2</v></c></row>"
                 "<row r=\"6\"><c r=\"B6\"><v>1</v></c></row><row r=\"8\"><c r=\"B8\"><v>1</v></c></row>",
                 "<mergeCells><mergeCell ref=\"B1:B4\"/><mergeCell ref=\"A1:A2\"/><mergeCell ref=\"A3:A7\"/></mergeCells>");
    loadFile(path);
    // The rows of an area that carry nothing of their own are empty rows, not parts.
    const int filled[] = {1, 3, 6};
    ASSERT_EQ(w->LV.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cell(i, 11), Q(i < 1 ? "NEW-A" : "NEW-B")) << i;
        EXPECT_EQ(w->LV.itemData(i), filled[i]) << i;
    }
    EXPECT_TRUE(report().contains(Q("Пропущены строки без кода производителя (столбец A): 8"))) << report().toStdString();
    EXPECT_TRUE(report().contains(Q("Пропущены пустые строки: 2, 4-5, 7"))) << report().toStdString();

    // One area over the whole column under a part number (a small book made to cost): the part
    // fills the rows that carry data of their own, not a million rows of nothing.
    w->cmd0_Click();
    writeRawBook(path,
                 "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>NEW-A</t></is></c><c r=\"B1\"><v>1</v></c></row>"
                 "<row r=\"5\"><c r=\"B5\"><v>2</v></c><c r=\"D5\" t=\"inlineStr\"><is><t>R1 R2</t></is></c></row>"
                 "<row r=\"1048576\"><c r=\"E1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>",
                 "<mergeCells><mergeCell ref=\"A1:A1048576\"/></mergeCells>");
    loadFile(path);
    ASSERT_EQ(w->LV.count(), 2);
    EXPECT_EQ(cell(1, 11), Q("NEW-A"));
    EXPECT_EQ(cell(1, 15), Q("R1,R2"));
    EXPECT_EQ(w->LV.itemData(1), 5);
    EXPECT_TRUE(report().contains(Q("Пропущены пустые строки: 2-4, 6-1048576"))) << report().toStdString();
}

} // namespace
