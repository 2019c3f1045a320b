/*
 * Builds workbooks in memory and checks them from three sides: read back through the same library,
 * looked up directly in the XML of the saved file, and, where one is installed, converted by an
 * office suite. The direct look is needed because the reader drops borders, so a round trip alone
 * would not notice a lost frame. Other tests call number formatting without a file, or show
 * workbooks with a scripted user in place of the desktop. The decimal separator, the export
 * directory and the status handler are shared by the whole process, so a test that changes one has
 * to put it back.
 */
#include "common/ScriptedUi.h"
#include "common/ZipEntry.h"
#include "platform/office/Xl.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <zip.h>

using namespace xl;

namespace {

// Packs hand-written parts into a zip. ASSERT in a helper returns from the helper only: after a
// failure here the calling test goes on and fails again at opening the file.
void writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, text] : entries) {
        // The archive keeps only a pointer to the text and reads it in zip_close, so the entries
        // must live until then. A list written in the call does, since it lasts to the end of the
        // calling statement.
        zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Border styles of a written cell, read from the file: {left, right, top, bottom}.
std::array<std::string, 4> cellBorders(const QString& file, const char* cellRef)
{
    pugi::xml_document sheet, styles;
    const std::string s = zipEntry(file, "xl/worksheets/sheet1.xml");
    const std::string st = zipEntry(file, "xl/styles.xml");
    sheet.load_buffer(s.data(), s.size());
    styles.load_buffer(st.data(), st.size());
    // Finds the cell by its reference. If the file has no such cell, the node is empty and its s
    // reads as 0, so the result is the borders of the first cell format and no error.
    const auto c = sheet.select_node((std::string("//c[@r='") + cellRef + "']").c_str()).node();
    const int xf = c.attribute("s").as_int();
    int i = 0;
    pugi::xml_node xfn;
    // s is the zero-based position of an xf inside cellXfs; the file gives the entries no number,
    // so they have to be counted.
    for (auto n : styles.child("styleSheet").child("cellXfs").children("xf"))
        if (i++ == xf) xfn = n;
    // The format in turn holds only a position in the list of borders, which is resolved by
    // counting in the same way.
    const int borderId = xfn.attribute("borderId").as_int();
    i = 0;
    pugi::xml_node b;
    for (auto n : styles.child("styleSheet").child("borders").children("border"))
        if (i++ == borderId) b = n;
    // A side without a line has no style attribute, which reads as an empty string; that is why
    // the expected arrays use "" for no border.
    return {b.child("left").attribute("style").value(), b.child("right").attribute("style").value(),
            b.child("top").attribute("style").value(), b.child("bottom").attribute("style").value()};
}

// Sets the decimal comma for every test, so that texts such as "1,5" neither depend on the
// machine's locale nor are read as plain text. TearDown runs after a failed ASSERT too, so the
// setting does not reach other tests.
class XlTest : public ::testing::Test {
protected:
    void SetUp() override { Application::setDecimalSeparator(','); }
    void TearDown() override { Application::setDecimalSeparator(QChar()); }
    QTemporaryDir dir;
    // Only builds the name inside the temporary directory; nothing is created and the file need
    // not exist.
    QString path(const QString& name) const { return dir.filePath(name); }
};

// The list export's sheet: title, heads in row 2, data from row 3, borders right/top/bottom and
// inner verticals only, text cells, fitted columns.
void buildListSheet(Worksheet& ws)
{
    const int rows = 3, cols = 3;
    // From the head in row 2 to row 3 + 2 = 5, so A2:C5. The title in A1 stays outside and gets
    // neither the text format nor the borders.
    Range all = ws.range(2, 1, rows + 2, cols);
    all.setBorder(xlEdgeRight).setBorder(xlEdgeTop).setBorder(xlEdgeBottom).setBorder(xlInsideVertical);
    // The text format has to be set before the values: a text assigned to an ordinary cell becomes
    // a number if it reads as one, and "001" would turn into 1.
    all.setVerticalAlignment(xlCenter).setHorizontalAlignment(xlLeft).setFontSize(8).setNumberFormat("@");
    // Draws the line between the head and the data; the block has no inner horizontal lines of its
    // own.
    ws.range(2, 1, 2, cols).setBorder(xlEdgeTop).setBorder(xlEdgeBottom);
    ws.cells(2, 1).setValue("Поз.");
    ws.cells(2, 2).setValue("Обозначение");
    ws.cells(2, 3).setValue("Кол.");
    ws.range("A1").setValue("Спецификация. Сборка АБВГ.123456.001 Корпус");
    ws.range(3, 1, 5, 3).setTexts({{"1", "АБВГ.123456.002", "001"}, {"2", "a{b}\\c", "2,5"}, {"3", "", "10"}});
    // Comes after the texts, as the width is taken from what the cells hold. The long title is not
    // in the range and does not widen column A.
    all.autoFitColumns();
    // The selection is saved with the sheet; the round trip test looks for it as sqref="A2".
    ws.range("A2").select();
}

}  // namespace

TEST_F(XlTest, ListSheetRoundTripsWithBordersAndTextCells)
{
    Application app;
    Workbook& book = app.addWorkbook();
    Worksheet& ws = book.worksheet(1);
    buildListSheet(ws);
    // Set after the list was built, because fitting the columns there covers column 2 and sets its
    // width too.
    ws.columns(2).setColumnWidth(0);  // a hidden column
    // Row 3 and column 2 are the first that scroll, so the head and the first column stay in place
    // and the file names B3 as the top left cell of the moving part.
    ws.freezePanes(3, 2);
    ws.range("E1:G1").merge();
    // The merged area is already there, and E1 as its top left cell is the one that carries the
    // value.
    ws.range("E1").setValue("Объединено").setBold();
    ws.range("A8").setValue("Итого");
    ws.range("A8:B9").merge().setBorderAround(xlMedium);  // spans rows: written without streaming
    ws.setPageBreakPreview(true);
    ws.setZoom(85);
    book.saveAs(path("list.xlsx"));

    // Opened in the same application while the source book is still open, so the two must not
    // disturb each other.
    Workbook& back = app.openWorkbook(path("list.xlsx"));
    Worksheet& rs = back.worksheet(1);
    EXPECT_EQ(rs.name(), "Лист1");
    EXPECT_EQ(rs.text(1, 1), "Спецификация. Сборка АБВГ.123456.001 Корпус");
    EXPECT_EQ(rs.text(2, 2), "Обозначение");
    EXPECT_EQ(rs.text(3, 3), "001");  // text format keeps leading zeros
    EXPECT_EQ(rs.text(4, 2), "a{b}\\c");
    EXPECT_EQ(rs.text(4, 3), "2,5");
    // The value came back as a string and not as a number that merely shows leading zeros.
    EXPECT_EQ(rs.value(3, 3).typeId(), QMetaType::QString);
    EXPECT_EQ(rs.text(5, 2), "");
    // Row 9 belongs to the merged area and has a frame but no value, so the last row read back is
    // 8.
    EXPECT_EQ(rs.lastRow(), 8);  // the reader keeps values and number formats, not frames
    ASSERT_EQ(rs.mergedAreas().size(), 2u);
    EXPECT_EQ(rs.range(1, 5, 1, 7).isMerged(), true);
    EXPECT_EQ(rs.text(8, 1), "Итого");

    const QString file = path("list.xlsx");
    // Head cells: top and bottom; data cells inside: left/right from the inner verticals.
    EXPECT_EQ(cellBorders(file, "A2"), (std::array<std::string, 4>{"", "thin", "thin", "thin"}));
    // B4 lies inside the block: lines of both neighbours to the left and right, nothing above or
    // below, because inner horizontal lines were never set.
    EXPECT_EQ(cellBorders(file, "B4"), (std::array<std::string, 4>{"thin", "thin", "", ""}));
    // C5 is the bottom right corner. It takes its right and bottom lines from the edges and its
    // left one from the inner verticals.
    EXPECT_EQ(cellBorders(file, "C5"), (std::array<std::string, 4>{"thin", "thin", "", "thin"}));
    EXPECT_EQ(cellBorders(file, "A4"), (std::array<std::string, 4>{"", "thin", "", ""}));
    // each cell of a merged area keeps its own part of the frame
    EXPECT_EQ(cellBorders(file, "A8"), (std::array<std::string, 4>{"medium", "", "medium", ""}));
    // B9 is the corner opposite A8, so it has just the two other sides of the medium frame.
    EXPECT_EQ(cellBorders(file, "B9"), (std::array<std::string, 4>{"", "medium", "", "medium"}));

    // View settings are checked in the XML itself, which shows how they are spelled in the file
    // and not merely that writer and reader agree.
    const std::string sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<mergeCell ref=\"E1:G1\"/>"), std::string::npos);
    EXPECT_NE(sheet.find("<mergeCell ref=\"A8:B9\"/>"), std::string::npos);
    EXPECT_NE(sheet.find("topLeftCell=\"B3\""), std::string::npos);
    EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
    EXPECT_NE(sheet.find("sqref=\"A2\""), std::string::npos);
    EXPECT_NE(sheet.find("hidden=\"1\""), std::string::npos);
    EXPECT_NE(sheet.find("view=\"pageBreakPreview\""), std::string::npos);
    EXPECT_NE(sheet.find("zoomScale=\"85\""), std::string::npos);
    const std::string styles = zipEntry(file, "xl/styles.xml");
    EXPECT_NE(styles.find("<sz val=\"8\"/>"), std::string::npos);
    EXPECT_NE(styles.find("numFmtId=\"49\""), std::string::npos);  // "@"
    EXPECT_NE(styles.find("vertical=\"center\""), std::string::npos);
}

TEST_F(XlTest, FormatsAreSharedNotRepeatedPerCell)
{
    Application app;
    Worksheet& ws = app.addWorkbook().worksheet(1);
    Range r = ws.range(1, 1, 2000, 12);
    // The thin lines go first and the medium frame second, so the outer sides of the edge cells
    // end up medium.
    r.setAllBorders(xlThin).setFontSize(8).setNumberFormat("@");
    r.setBorderAround(xlMedium);
    // corners, edges, inside: a handful of distinct formats for 24000 cells
    EXPECT_LE(ws.workbook().styles().size(), 40u);
    ws.workbook().saveAs(path("many.xlsx"));
    const std::string styles = zipEntry(path("many.xlsx"), "xl/styles.xml");
    pugi::xml_document doc;
    doc.load_buffer(styles.data(), styles.size());
    // The file needs nine formats for the cells: four corners, four edges and the inside. The
    // bound of 20 leaves room for a few more but not for formats that grow with the number of
    // cells.
    EXPECT_LE(std::distance(doc.child("styleSheet").child("cellXfs").children("xf").begin(),
                            doc.child("styleSheet").child("cellXfs").children("xf").end()),
              20);
}

TEST_F(XlTest, AssignedTextsBecomeNumbersExceptInTextCells)
{
    Application app;
    Worksheet& ws = app.addWorkbook().worksheet(1);
    // The text format is given to the whole column before any value, so column 2 shows how the
    // same input "007" fares in a text cell.
    ws.columns(2).setNumberFormat("@");
    struct Case {
        QVariant in;
        int col;
        QMetaType::Type type;
        const char* shown;
    };
    // Only texts are converted: the double 2.25 stays a number even in the text column. An empty
    // string stores nothing, so the value has no type. The 16-digit text stays text, since a
    // spreadsheet number keeps 15 digits and the last would be lost. A QDate is stored as a date
    // with time.
    const Case cases[] = {
        {QString("12"), 1, QMetaType::Double, "12"},
        {QString("007"), 1, QMetaType::Double, "7"},
        {QString("1,5"), 1, QMetaType::Double, "1,5"},
        {QString("1.5"), 1, QMetaType::QString, "1.5"},  // not this locale's number
        {QString("1234567890123456"), 1, QMetaType::QString, "1234567890123456"},
        {QString("АБВГ.001"), 1, QMetaType::QString, "АБВГ.001"},
        {QString("007"), 2, QMetaType::QString, "007"},
        {QString(""), 1, QMetaType::UnknownType, ""},
        {QVariant(2.25), 2, QMetaType::Double, "2,25"},
        {QVariant(true), 1, QMetaType::Bool, "ИСТИНА"},
        {QVariant(QDate(2023, 3, 15)), 1, QMetaType::QDateTime, "15.03.2023"},
    };
    int row = 1;
    // Each case has a row of its own, so none is affected by the value before it.
    for (const auto& c : cases) {
        ws.cells(row, c.col).setValue(c.in);
        EXPECT_EQ(ws.value(row, c.col).typeId(), int(c.type)) << c.in.toString().toStdString();
        EXPECT_EQ(ws.text(row, c.col), QString::fromUtf8(c.shown)) << c.in.toString().toStdString();
        ++row;
    }
    // Row 3 holds the third case, "1,5": the comma was read as the decimal separator and not
    // dropped.
    EXPECT_DOUBLE_EQ(ws.value(3, 1).toDouble(), 1.5);
}

TEST(XlFormat, NumbersShowAsTheirFormatSays)
{
    // These tests do not use the XlTest fixture, so the separator is set here and put back at the
    // end by hand.
    Application::setDecimalSeparator(',');
    struct Case {
        double v;
        const char* fmt;
        const char* shown;
    };
    // Digits that find no place go in front of the first one: 1234567 under "00-00" gives
    // 12345-67. Rounding comes before padding, so 12.6 under "0000" is 0013. Times are parts of a
    // day: 0.75 * 24 gives 18:00, and [h] does not wrap at a day, so 1.5 gives 36:00. Russian
    // months change their form beside a day: "15 марта", but "Март 2023" alone. 2958465 is the
    // last date there is, one more shows only # signs.
    const Case cases[] = {
        {1234.5, "#,##0.00", "1\u00a0234,50"},
        {0.25, "0%", "25%"},
        {3, "0.00", "3,00"},
        {2.345, "0.0#", "2,35"},
        {2.3, "0.0#", "2,3"},
        {1.0 / 3, "General", "0,333333333"},
        {1e12, "General", "1E+12"},
        {-42, "0", "-42"},
        {45000, "dd.mm.yyyy", "15.03.2023"},
        {45000.5, "dd.mm.yyyy hh:mm", "15.03.2023 12:00"},
        {0.75, "h:mm", "18:00"},
        {12, "\"№ \"0", "№ 12"},
        // integer places: zero padding, blanks, literals between the places
        {123, "000000", "000123"},
        {1234567, "000000", "1234567"},
        {0, "000", "000"},
        {12.6, "0000", "0013"},
        {123456, "000-000", "123-456"},
        {12, "000-000", "000-012"},
        {1234567, "00-00", "12345-67"},
        {5, "??0", "  5"},
        // dates as the spreadsheet shows them: escaped and quoted literals kept, Russian names
        {45000, "dd\\.mm\\.yyyy", "15.03.2023"},
        {45000, "d\" \"mmmm\" \"yyyy\" г.\"", "15 марта 2023 г."},
        {45000, "mmmm yyyy", "Март 2023"},
        {45000, "[$-419]dd mmm yy", "15 мар 23"},
        {45000, "dddd, d mmmm", "среда, 15 марта"},
        {45000, "ddd dd/mm", "Ср 15/03"},
        {1.5, "[h]:mm", "36:00"},
        {45000.75, "h:mm AM/PM", "6:00 PM"},
        {45000, "yyyy\\-mm\\-dd", "2023-03-15"},
        // outside the dates the spreadsheet knows
        {-1, "dd.mm.yyyy", "####"},
        {1e308, "dd.mm.yyyy", "####"},
        {std::numeric_limits<double>::quiet_NaN(), "dd.mm.yyyy", "####"},
        {2958466, "dd.mm.yyyy", "####"},
        {2958465, "dd.mm.yyyy", "31.12.9999"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v, c.fmt), QString::fromUtf8(c.shown)) << c.fmt;
    Application::setDecimalSeparator(QChar());
}

TEST(XlModel, AddressesMergesNamesAndSheets)
{
    Application app;
    Workbook& book = app.addWorkbook();
    Worksheet& ws = book.worksheet(1);
    EXPECT_EQ(ws.range("B3:D7").address(), "B3:D7");
    // Dollar signs are accepted and ignored; AA is 1 * 26 + 1 = 27.
    EXPECT_EQ(ws.range("$AA$10").column(), 27);
    EXPECT_TRUE(ws.range("A:C").isEntireColumns());
    EXPECT_TRUE(ws.range("2:4").isEntireRows());
    // resize keeps the top left cell and sets the numbers of rows and columns: 3 rows and 2
    // columns from B2 end at C4.
    EXPECT_EQ(ws.range("B2").resize(3, 2).address(), "B2:C4");
    // cells counts from 1 inside the range, so (2, 2) is one step down and one to the right of B2.
    EXPECT_EQ(ws.range("B2:D4").cells(2, 2).address(), "C3");
    EXPECT_THROW(ws.range("1A"), Error);
    EXPECT_THROW(ws.range("A1").resize(0, 1), Error);

    ws.range("A1").setValue("keep");
    ws.range("B1").setValue("drop");
    // Merging keeps the value of the top left cell and clears the others.
    ws.range("A1:C1").merge();
    EXPECT_EQ(ws.text(1, 1), "keep");
    EXPECT_EQ(ws.text(1, 2), "");
    // C1 lies in the merged A1:C1 but A1 does not lie in C1:D2, so the areas overlap only in part
    // and the merge is refused. The next range holds the old area entirely and replaces it, which
    // leaves one area and not two.
    EXPECT_THROW(ws.range("C1:D2").merge(), Error);  // crosses the merged area
    ws.range("A1:D2").merge();                       // swallows it
    EXPECT_EQ(ws.mergedAreas().size(), 1u);

    EXPECT_THROW(ws.setName("a/b"), Error);
    // 32 characters are one more than the 31 a sheet name may have.
    EXPECT_THROW(ws.setName(QString(32, 'x')), Error);
    // New sheets go in front of the active one and become active: 5, 4, 3 give tabs 3, 4, 5.
    for (const char* n : {"5", "4", "3"}) book.addWorksheet(n);
    // Collects the names in tab order; sheets are counted from 1.
    QStringList names;
    for (int i = 1; i <= book.worksheetCount(); ++i) names << book.worksheet(i).name();
    EXPECT_EQ(names, (QStringList{"3", "4", "5", "Лист1"}));
    EXPECT_EQ(book.activeSheet().name(), "3");
    EXPECT_THROW(book.addWorksheet("лист1"), Error);  // names are unique in any letter case
    // Compares addresses and not names: the lookup ignores letter case, and the reference taken
    // before three sheets were added in front still names the same sheet.
    EXPECT_EQ(&book.worksheet("ЛИСТ1"), &ws);
}

TEST(XlModel, WholeColumnFormatReachesLaterCells)
{
    Application app;
    Worksheet& ws = app.addWorkbook().worksheet(1);
    // The format belongs to the column and not to cells that exist, so it must reach a cell that
    // is created later.
    ws.range("C:C").setNumberFormat("@");
    // All three are texts that read as numbers; the one in column C alone stays a text, because
    // the column's format decides when the value is assigned.
    ws.setTexts(1, 1, {{"1", "2", "3"}});
    EXPECT_EQ(ws.value(1, 2).typeId(), QMetaType::Double);
    EXPECT_EQ(ws.value(1, 3).typeId(), QMetaType::QString);
    // C500 was never written, so its style can only come from the column.
    EXPECT_EQ(ws.range("C500").style().numberFormat, "@");
}

TEST(XlModel, AutoFitWidensToTheLongestTextOfTheRangeOnly)
{
    Application app;
    Worksheet& ws = app.addWorkbook().worksheet(1);
    // Longer than 25 characters and in row 1, outside the range fitted below. If it were measured,
    // the bound a < 25 would fail.
    ws.range("A1").setValue("Очень длинный заголовок, который не должен расширять столбец");
    ws.setTexts(2, 1, {{"короткий", "x"}, {"текст подлиннее", "y"}});
    ws.range(2, 1, 3, 2).autoFitColumns();
    const double a = ws.columnWidth(1), b = ws.columnWidth(2);
    EXPECT_GT(a, b);
    // A band and not an exact width, so the test does not depend on how text is measured in
    // detail. The longest text of the range has 15 characters.
    EXPECT_LT(a, 25);
    EXPECT_GT(a, 12);
    EXPECT_EQ(ws.range("C1").columnWidth(), kDefaultColumnWidth);
    // Widens the column to 15 but would not narrow a wider one. Reading the width through C7 then
    // shows that it belongs to the column and not to the cell it was set through.
    ws.range("C1").setColumnWidth(std::max(ws.range("C1").columnWidth(), 15.0));
    EXPECT_EQ(ws.range("C7").columnWidth(), 15.0);
}

TEST_F(XlTest, ReaderTakesSharedInlineRichStringsNumbersAndDates)
{
    const std::string ct = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    const std::string wb = R"(<?xml version="1.0"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="ExtID" sheetId="1" r:id="rId7"/><sheet name="Второй" sheetId="2" r:id="rId8"/></sheets></workbook>)";
    // One target is relative to the folder of workbook.xml and one starts at the root of the
    // package; both must lead to a sheet. The strings part has an unusual name and is found by its
    // relationship. No relationship names the styles, yet their formats are expected below, so
    // that part has to be found by its usual place.
    const std::string rels = R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/a.xml"/>
<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/b.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
</Relationships>)";
    // The second string is made of runs that are joined, "Жир" and "ный ", with the final blank
    // kept; the phonetic text in rPh is no part of it. In the third, _x000D_ is the escape for a
    // carriage return.
    const std::string sst = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>Код</t></si><si><r><t>Жир</t></r><r><rPr><b/></rPr><t xml:space="preserve">ный </t></r><rPh><t>x</t></rPh></si><si><t>a_x000D_b</t></si></sst>)";
    // Format 14 is built in and is not listed under numFmts, while 164 is defined there; the cells
    // use both.
    const std::string styles = R"(<?xml version="1.0"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>
<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";
    // In row 3 the cells without a reference fall on B and C, and E3 then leaves D empty. The row
    // without a number follows row 3 and is row 4.
    const std::string a = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>
<row r="3"><c r="A3"><v>42</v></c><c t="inlineStr"><is><t>встроенный</t></is></c><c s="1"><v>45000</v></c><c r="E3" s="2"><v>1.5</v></c><c r="F3" t="b"><v>1</v></c><c r="G3" t="e"><v>#N/A</v></c></row>
<row><c r="A4" t="str"><v>формула</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="A1:A2"/></mergeCells></worksheet>)";
    const std::string b = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";
    writeZip(path("hand.xlsx"), {{"[Content_Types].xml", ct}, {"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
                                 {"xl/strings.xml", sst}, {"xl/styles.xml", styles}, {"xl/worksheets/a.xml", a},
                                 {"xl/worksheets/b.xml", b}});
    Application app;
    Workbook& book = app.openWorkbook(path("hand.xlsx"));
    ASSERT_EQ(book.worksheetCount(), 2);
    EXPECT_EQ(book.worksheet(1).name(), "ExtID");
    EXPECT_EQ(book.worksheet(2).name(), "Второй");
    Worksheet& ws = book.worksheet(1);
    EXPECT_EQ(ws.text(1, 1), "Код");
    EXPECT_EQ(ws.text(1, 2), "Жирный ");
    EXPECT_EQ(ws.text(1, 3), "a\rb");
    EXPECT_EQ(ws.text(3, 1), "42");
    EXPECT_EQ(ws.text(3, 2), "встроенный");
    EXPECT_EQ(ws.text(3, 3), "15.03.2023");
    EXPECT_EQ(ws.text(3, 4), "");
    // 1.5 under "0.000" has three decimals, and the comma comes from the fixture.
    EXPECT_EQ(ws.text(3, 5), "1,500");
    EXPECT_EQ(ws.text(3, 6), "ИСТИНА");
    EXPECT_EQ(ws.text(3, 7), "#N/A");
    EXPECT_EQ(ws.text(4, 1), "формула");
    EXPECT_EQ(ws.lastCell().row(), 4);
    EXPECT_EQ(ws.mergedAreas().size(), 1u);
    // A sheet without cells has 0 as its last row, which no real row can have, since rows count
    // from 1.
    EXPECT_EQ(book.worksheet(2).lastRow(), 0);
}

TEST_F(XlTest, ReaderRefusesWhatIsNotAWorkbook)
{
    QFile f(path("bad.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins with the signature of a zip entry, so a look at the first bytes alone would take it
    // for a package; the refusal has to come from opening it.
    f.write("PK\x03\x04 not really a zip");
    f.close();
    Application app;
    EXPECT_THROW(app.openWorkbook(path("bad.xlsx")), Error);
    // A file that does not exist raises the same type of exception, here by way of the name of a
    // legacy book.
    EXPECT_THROW(app.openWorkbook(path("missing.xls")), Error);
    EXPECT_EQ(app.workbookCount(), 0);
    app.addWorkbook();  // still usable
    EXPECT_EQ(app.workbookCount(), 1);
}

TEST(XlApplication, ShowingWritesUniqueFilesAndOpensThem)
{
    // Takes the place of the desktop and the user: it records which documents were to be opened
    // and answers message boxes, so no program starts and no dialog waits.
    ScriptedUi user;
    Application app;
    Workbook& b1 = app.addWorkbook();
    b1.worksheet(1).range("A1").setValue("один");
    Workbook& b2 = app.addWorkbook();
    b2.worksheet(1).range("A1").setValue("два");
    app.addWorkbook();  // left empty: nothing to show
    app.setVisible(true);
    // Three books were added, but the empty one is skipped, so two files are expected.
    ASSERT_EQ(user.openedDocuments.size(), 2u);
    EXPECT_NE(user.openedDocuments[0], user.openedDocuments[1]);
    for (const QString& p : user.openedDocuments) {
        EXPECT_TRUE(p.startsWith(user.exportDir()));
        EXPECT_TRUE(p.endsWith(".xlsx"));
    }
    Application reader;
    // Documents are opened in the order in which the books were added, so the second file is that
    // of b2.
    EXPECT_EQ(reader.openWorkbook(user.openedDocuments[1]).worksheet(1).text(1, 1), "два");

    // Nothing changed: nothing is written or opened again.
    user.openedDocuments.clear();
    app.setVisible(true);
    EXPECT_TRUE(user.openedDocuments.empty());
    // Counts the files on disk as well: a second writing under a new name would show here even if
    // nothing was opened.
    EXPECT_EQ(QDir(user.exportDir()).entryList(QDir::Files).size(), 2);
}

// The user is told where each shown workbook went, also when the desktop could not open it.
TEST(XlApplication, AShownWorkbookNamesItsFileInTheStatusLine)
{
    ScriptedUi user;
    QStringList notices;
    // The new handler replaces the one of the whole process and holds a reference to the local
    // list. The old one must be set back before the test ends, or a later notice would reach a
    // list that no longer exists.
    const ui::StatusHandler old = ui::SetStatusHandler([&](const QString& t) { notices << t; });
    Application app;
    app.addWorkbook().worksheet(1).range("A1").setValue(1);
    app.setVisible(true);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    const QString path = QDir::toNativeSeparators(user.openedDocuments[0]);
    EXPECT_EQ(notices, QStringList{"Файл записан: " + path});

    user.openSucceeds = false;
    // Queues the answer for the one box expected, together with a piece of the text it must
    // contain.
    user.answerMsg(ui::vbOK, "открыть ее не удалось");
    app.addWorkbook().worksheet(1).range("A1").setValue(2);
    EXPECT_NO_THROW(app.setVisible(true));
    // The attempt is recorded even if opening fails. The count is 2 and not 3, because the first
    // book has not changed and is not shown again.
    ASSERT_EQ(user.openedDocuments.size(), 2u);
    const QString second = QDir::toNativeSeparators(user.openedDocuments[1]);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1], "Файл записан: " + second + " (открыть не удалось)");
    ui::SetStatusHandler(old);
}

// Without a desktop program for .xlsx the export has still succeeded: one information box names
// every file written, whether the whole application or one workbook was shown, and nothing is
// raised to the caller.
TEST(XlApplication, AWorkbookTheDesktopCannotOpenEndsWithAnInformationNamingItsFile)
{
    ScriptedUi user;
    user.openSucceeds = false;
    Application app;
    // Two answers for two boxes: one for showing the whole application, one for showing the single
    // workbook further down.
    user.answerMsg(ui::vbOK).answerMsg(ui::vbOK);
    app.addWorkbook().worksheet(1).range("A1").setValue(1);
    app.addWorkbook().worksheet(1).range("A1").setValue(2);
    EXPECT_NO_THROW(app.setVisible(true));
    ASSERT_EQ(user.openedDocuments.size(), 2u);
    // Two files could not be opened, but they share one box; its text is checked for both paths
    // below.
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_EQ(user.last().icon, ui::vbInformation);
    for (const QString& p : user.openedDocuments) {
        EXPECT_TRUE(QFileInfo::exists(p));
        EXPECT_TRUE(user.last().text.contains(QDir::toNativeSeparators(p))) << user.last().text.toStdString();
    }
    EXPECT_TRUE(user.last().text.contains("открыть ее не удалось")) << user.last().text.toStdString();

    Workbook& one = app.addWorkbook();
    one.worksheet(1).range("A1").setValue(3);
    QString path;
    // show() returns the path of the file even if it was not opened, so the caller can still tell
    // the user where it is.
    EXPECT_NO_THROW(path = one.show());
    ASSERT_EQ(user.messages().size(), 2u);
    EXPECT_EQ(user.last().icon, ui::vbInformation);
    EXPECT_TRUE(user.last().text.contains(QDir::toNativeSeparators(path))) << user.last().text.toStdString();
}

TEST(XlApplication, AFailedOpenIsReportedAndTheApplicationStaysUsable)
{
    ScriptedUi user;
    user.openSucceeds = false;
    Application app;
    user.answerMsg(ui::vbOK);
    app.addWorkbook().worksheet(1).range("A1").setValue(1);
    EXPECT_NO_THROW(app.setVisible(true));
    ASSERT_EQ(user.messages().size(), 1u);
    EXPECT_TRUE(user.last().text.contains("открыть")) << user.last().text.toStdString();
    user.openSucceeds = true;
    app.addWorkbook().worksheet(1).range("A1").setValue(2);
    EXPECT_NO_THROW(app.setVisible(true));
    // One attempt that failed and one that succeeded; the first book is not tried again with the
    // second.
    EXPECT_EQ(user.openedDocuments.size(), 2u);

    // No directory can be created under /proc, so here the writing itself fails. That does raise
    // an Error, unlike a file that was written and only could not be opened.
    Application::setExportDir("/proc/osl-cannot-be-here");
    app.addWorkbook().worksheet(1).range("A1").setValue(3);
    EXPECT_THROW(app.setVisible(true), Error);
    // The directory is a static setting, so it is put back for what runs after this test.
    Application::setExportDir(user.exportDir());
}

// ---- checked by a real office suite when one is installed

namespace {
// Gives the first of the two program names found on the search path, or an empty string, on which
// the tests below skip themselves.
QString soffice()
{
    for (const char* n : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(n);
        if (!p.isEmpty()) return p;
    }
    return {};
}

// Converts a file into outDir under the same base name, so suite.xlsx becomes suite.csv or
// suite.xls. True only if the program ended by itself within three minutes with exit code 0.
bool convert(const QString& file, const QString& to, const QString& outDir, const QString& profile)
{
    QProcess p;
    // A profile directory of its own keeps the run apart from the user's settings and from an
    // office suite that is already open, which could otherwise take over the request.
    p.start(soffice(), {"-env:UserInstallation=file://" + profile, "--headless", "--convert-to", to, "--outdir", outDir, file});
    return p.waitForFinished(180000) && p.exitCode() == 0;
}
}  // namespace

TEST_F(XlTest, OfficeSuiteReadsTheWrittenWorkbook)
{
    if (soffice().isEmpty()) GTEST_SKIP() << "no office suite installed";
    Application app;
    Workbook& book = app.addWorkbook();
    buildListSheet(book.worksheet(1));
    book.worksheet(1).range("A7").setValue(QDate(2023, 3, 15));
    book.worksheet(1).range("B7").setValue(1.5);
    book.worksheet(1).range("C7:D7").merge();
    book.worksheet(1).setPageBreakPreview(true);
    book.saveAs(path("suite.xlsx"));
    QTemporaryDir profile;
    // The numbers choose the comma (44) as separator, the double quote (34) around texts and UTF-8
    // (76), which is how the file is decoded below.
    ASSERT_TRUE(convert(path("suite.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76", dir.path(), profile.path()));
    QFile csv(path("suite.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6);
    // Only the beginning is compared, since the empty columns to the right of the title may add
    // separators.
    EXPECT_TRUE(lines[0].startsWith("Спецификация. Сборка АБВГ.123456.001 Корпус"));
    EXPECT_EQ(lines[1].trimmed(), "Поз.,Обозначение,Кол.");
    EXPECT_EQ(lines[2].trimmed(), "1,АБВГ.123456.002,001");
    // The text "2,5" contains the separator and so comes out in quotes.
    EXPECT_EQ(lines[3].trimmed(), "2,a{b}\\c,\"2,5\"");

    // The legacy format through the suite, read back with the .xls reader.
    ASSERT_TRUE(convert(path("suite.xlsx"), "xls", dir.path(), profile.path()));
    Workbook& xls = app.openWorkbook(path("suite.xls"));
    Worksheet& ws = xls.worksheet(1);
    EXPECT_EQ(ws.text(1, 1), "Спецификация. Сборка АБВГ.123456.001 Корпус");
    EXPECT_EQ(ws.text(3, 2), "АБВГ.123456.002");
    EXPECT_EQ(ws.text(3, 3), "001");
    // The date went through two programs and two formats and still shows as a date, so its number
    // format survived with its value.
    EXPECT_EQ(ws.text(7, 1), "15.03.2023");
    EXPECT_EQ(ws.text(7, 2), "1,5");
}

// A legacy book as the office suite writes it (shared strings run over many continued records, of
// one-byte and two-byte characters; numbers, booleans, a merged area) reads cell for cell as the
// book it was made from.
TEST_F(XlTest, ALegacyBookFromTheOfficeSuiteReadsAsItsSource)
{
    if (soffice().isEmpty()) GTEST_SKIP() << "no office suite installed";
    Application app;
    Workbook& book = app.addWorkbook();
    Worksheet& src = book.worksheet(1);
    // Two different strings a row give 6000 entries for the shared strings. Column 4 gets a
    // boolean every 100 rows, true on each multiple of 200, and column 5 a long Cyrillic text
    // every 500.
    for (int r = 1; r <= 3000; ++r) {
        src.cells(r, 1).setValue(QStringLiteral("Резистор R%1 ±5%").arg(r));
        src.cells(r, 2).setValue(QStringLiteral("GRM188R71H%1KA01").arg(r));
        src.cells(r, 3).setValue(r * 0.25);
        if (r % 100 == 0) src.cells(r, 4).setValue(r % 200 == 0);
        if (r % 500 == 0) src.cells(r, 5).setValue(QString(300, QChar(u'Ж')) + QString::number(r));
    }
    src.range("F2").setValue(QStringLiteral("объединено"));
    src.range("F2:F4").merge();
    book.saveAs(path("legacy.xlsx"));
    QTemporaryDir profile;
    ASSERT_TRUE(convert(path("legacy.xlsx"), "xls", dir.path(), profile.path()));
    // The source is read back from its file as well, so both sides come from a reader and neither
    // from the model in memory.
    Worksheet& a = app.openWorkbook(path("legacy.xlsx")).worksheet(1);
    Worksheet& b = app.openWorkbook(path("legacy.xls")).worksheet(1);
    ASSERT_EQ(b.lastRow(), 3000);
    int differences = 0;
    for (int r = 1; r <= 3000; ++r)
        for (int c = 1; c <= 6; ++c) {
            // Either pointer may be null, as many places in columns 4 to 6 hold nothing.
            const Cell* x = a.cellAt(r, c);
            const Cell* y = b.cellAt(r, c);
            // A missing cell and one without a value count as equal, since the formats may keep
            // empty cells differently. If x has a value the first comparison has already shown
            // that y has one, so y can be read without another check for null.
            const bool same = (x && x->hasValue()) == (y && y->hasValue()) &&
                              (!x || !x->hasValue() || (x->type == y->type && a.value(r, c) == b.value(r, c) && a.text(r, c) == b.text(r, c)));
            // Only the first five differences are printed, but all are counted; a reader that
            // slips by one string would otherwise report thousands of lines.
            if (!same && ++differences <= 5)
                ADD_FAILURE() << columnName(c).toStdString() << r << ": " << a.text(r, c).toStdString() << " / " << b.text(r, c).toStdString();
        }
    EXPECT_EQ(differences, 0);
    ASSERT_EQ(b.mergedAreas().size(), 1u);
    // F2:F4 is column 6, rows 2 to 4.
    EXPECT_EQ(b.mergedAreas()[0].r1, 2);
    EXPECT_EQ(b.mergedAreas()[0].r2, 4);
    EXPECT_EQ(b.mergedAreas()[0].c1, 6);
}
