// Reading workbooks other programs wrote, everyday and hostile: memory by data, limits, cells as the
// spreadsheet shows them, worksheets only.
#include "platform/office/Xl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <limits>

#include <zip.h>

using namespace xl;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The two namespaces the parts written here are built from. kRel serves twice: as the namespace of
// the r: prefix in workbook.xml and as the stem of relationship types, so kRel + "/worksheet"
// marks a worksheet and kRel + "/chartsheet" a chart sheet.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Wraps rows in the smallest worksheet part. Nothing can follow sheetData here, so a test that
// needs merged areas, a prefix or a comment before the rows writes the whole part itself and puts
// it in with replacePart.
std::string sheetXml(const std::string& data)
{
    return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain + "\"><sheetData>" + data +
           "</sheetData></worksheet>";
}

std::string sstXml(const std::string& items)
{
    return std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain + "\">" + items + "</sst>";
}

// A one-sheet book: cell format 1 carries numFmt 164 = format164 (the default "General" when empty).
Parts book(const std::string& data, const std::string& sst = {}, const std::string& format164 = {})
{
    // The sheet is reached in two steps: r:id="rId1" here names the relationship, and the
    // relationship names the part. A test that changes one of the two parts has to keep the ids
    // matching.
    const std::string wb = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                           "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // sharedStrings.xml is named here even when the book gets no such part. Most books below have
    // none and must still open, so a relationship to an absent shared strings part is no reason to
    // refuse a book.
    const std::string rels = std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                             "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                             "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>" +
                             "<Relationship Id=\"rId3\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/></Relationships>";
    std::string fmt = format164.empty() ? "General" : format164;
    std::string escaped;
    // The format code goes into an attribute delimited by double quotes, so its own quotes become
    // &quot;: d" "mmmm is written d&quot; &quot;mmmm. Only the quote is replaced; a format holding
    // & or < would make the part malformed.
    for (char c : fmt) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
    // A cell's s attribute is a zero-based position in cellXfs: s="1" takes the second xf and so
    // format 164, while a cell without s falls to the first, General.
    const std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
                               "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" + escaped +
                               "\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    Parts parts = {{"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels}, {"xl/styles.xml", styles},
                   {"xl/worksheets/sheet1.xml", sheetXml(data)}};
    // An empty sst means no shared strings part at all, not an empty table. replacePart then has
    // nothing to replace, so a test with its own table either passes some sst first or appends the
    // part itself.
    if (!sst.empty()) parts.push_back({"xl/sharedStrings.xml", sstXml(sst)});
    return parts;
}

// Swaps the text of a part that is already in the book. A name that is not there changes nothing
// and reports nothing, so a misspelt name leaves the test running on the original part.
void replacePart(Parts& parts, const std::string& name, const std::string& text)
{
    for (auto& [n, t] : parts)
        if (n == name) t = text;
}

// Writes books into a temporary directory and opens them. GoogleTest makes a new fixture object
// for each test, so no file passes from one test to another, and QTemporaryDir removes the
// directory with the object.
class XlReadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Packs the parts into a zip and returns its path. With the default name each call overwrites
    // the book of the call before, so a test that needs two files at once must name them.
    QString write(const Parts& parts, const QString& name = QStringLiteral("book.xlsx"))
    {
        const QString path = dir.filePath(name);
        int err = 0;
        // ZIP_TRUNCATE drops what an earlier call left under this name; with ZIP_CREATE alone the
        // old parts would stay in the archive beside the new ones.
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        if (!z) return path;
        for (const auto& [n, text] : parts) {
            // With the last argument 0 libzip neither copies nor frees the text, it keeps the
            // pointer and reads it in zip_close. The loop must therefore go over the parts by
            // reference: a copy made per turn would be gone by then.
            zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
            EXPECT_GE(zip_file_add(z, n.c_str(), src, ZIP_FL_OVERWRITE), 0);
        }
        // Only here are the parts compressed and the file written, so an error in the data or on
        // the disk shows in this result and not in the calls above.
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    // The text of the refusal, empty when the book opened.
    QString refusal(const Parts& parts)
    {
        // A new Application for each call, so that the count checked after a refusal is that of
        // this book alone.
        Application app;
        try {
            app.openWorkbook(write(parts));
        } catch (const Error& e) {
            // A refused book must not stay behind in the application, half read. An exception of
            // another type than Error is not caught here and fails the test.
            EXPECT_EQ(app.workbookCount(), 0);
            return e.text();
        }
        return {};
    }
};

// Reserves the final size first, so that parts of thousands of elements are built without repeated
// reallocation.
std::string repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST_F(XlReadTest, AFarColumnCostsItsCellsNotTheColumnsBeforeIt)
{
    // Each row has a value in column A and one in XFD, the last column, 16384. Stored by position
    // from the first column, 2000 such rows would take 32,768,000 cells; stored by data they take
    // 4000, which is the count expected below.
    std::string data;
    for (int r = 1; r <= 2000; ++r)
        data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) +
                "</v></c><c r=\"XFD" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>край</t></is></c></row>";
    Application app;
    Worksheet& ws = app.openWorkbook(write(book(data))).worksheet(1);
    EXPECT_EQ(ws.storedCellCount(), 4000u);
    EXPECT_EQ(ws.text(2000, 1), "2000");
    EXPECT_EQ(ws.text(2000, kMaxCols), "край");
    // A place between the two cells holds no cell, and asking for its text gives an empty string
    // without adding one.
    EXPECT_EQ(ws.text(2000, 2), "");
    EXPECT_EQ(ws.lastRow(), 2000);
    EXPECT_EQ(ws.lastColumn(), kMaxCols);
    EXPECT_EQ(ws.usedRange().address(), "A1:XFD2000");
}

// Rows of formatted cells without a value cost nothing, however many; the values among them are
// read wherever they stand in the part, whatever prefix the part gives its elements.
TEST_F(XlReadTest, FormattedEmptyCellsCostNothingAndTheRowsAroundThemAreRead)
{
    // The limit lies between what is stored and what is written: the part has 20000 cells with a
    // value, but 20000 * 4 + 10000 = 90000 c elements. Counting formatted empty cells would pass
    // 25000 and refuse the book.
    ReadLimits limits;
    limits.cells = 25000;
    // The limits hold for the whole process, not for one Application, so each test that lowers
    // them sets the defaults back before it ends; otherwise later tests would read under these.
    setReadLimits(limits);
    for (const std::string prefix : {"", "x:"}) {
        SCOPED_TRACE(prefix);
        std::string data;
        // Four cells a row: A with a format only, B with the row's number, one without a reference
        // that falls on C, and D with an inline string that is empty. Only B counts as a value, so
        // the last column is 2.
        for (int r = 1; r <= 20000; ++r) {
            const std::string n = std::to_string(r);
            data += "<" + prefix + "row r=\"" + n + "\"><" + prefix + "c r=\"A" + n + "\" s=\"1\"/><" + prefix + "c r=\"B" + n +
                    "\"><" + prefix + "v>" + n + "</" + prefix + "v></" + prefix + "c><" + prefix + "c s=\"1\"/><" + prefix +
                    "c r=\"D" + n + "\" s=\"1\" t=\"inlineStr\"><" + prefix + "is><" + prefix + "t></" + prefix + "t></" +
                    prefix + "is></" + prefix + "c></" + prefix + "row>";
        }
        // These 10000 rows hold nothing but a formatted cell, so they must not move the last row
        // past 20000.
        for (int r = 20001; r <= 30000; ++r) data += "<" + prefix + "row r=\"" + std::to_string(r) + "\"><" + prefix + "c s=\"1\"/></" + prefix + "row>";
        Parts parts = book({}, {}, "0.00");
        const std::string x = prefix.empty() ? "" : " xmlns:x=\"" + std::string(kMain) + "\"";
        // The root binds the same namespace either as the default or to x:, so both turns describe
        // the same sheet and must give the same result. The merged area after sheetData shows that
        // reading goes on behind the rows passed over.
        replacePart(parts, "xl/worksheets/sheet1.xml",
                    "<?xml version=\"1.0\"?><" + prefix + "worksheet" + (prefix.empty() ? " xmlns=\"" + std::string(kMain) + "\"" : x) +
                        "><" + prefix + "sheetData>" + data + "</" + prefix + "sheetData><" + prefix +
                        "mergeCells><" + prefix + "mergeCell ref=\"E1:F2\"/></" + prefix + "mergeCells></" + prefix + "worksheet>");
        Application app;
        Worksheet& ws = app.openWorkbook(write(parts)).worksheet(1);
        EXPECT_EQ(ws.storedCellCount(), 20000u);
        EXPECT_EQ(ws.lastRow(), 20000);
        EXPECT_EQ(ws.lastColumn(), 2);
        for (int r : {1, 2, 4097, 7777, 19999, 20000}) EXPECT_EQ(ws.text(r, 2), QString::number(r)) << r;
        EXPECT_EQ(ws.text(5, 1), "");
        EXPECT_EQ(ws.mergedAreas().size(), 1u);
    }
    setReadLimits(ReadLimits());

    // A cell without a reference follows the one before it, passed over or not.
    Application app;
    // In row 3, C3 is passed over and the next cells fall on D (7), E (format only) and F (9). Z3
    // moves the place to column 26; the cell with the unreadable reference is dropped without
    // taking a column, so the 1 lands in column 27. The row without a number is row 4, where the
    // empty first cell still takes column A and the 5 stands in B. Four cells are stored.
    Worksheet& ws = app.openWorkbook(write(book("<row r=\"3\"><c r=\"C3\" s=\"1\"/><c><v>7</v></c><c s=\"1\"/><c><v>9</v></c>"
                                                "<c r=\"Z3\"/><c r=\"bad\"/><c><v>1</v></c></row>"
                                                "<row><c/><c><v>5</v></c></row>"))).worksheet(1);
    EXPECT_EQ(ws.text(3, 4), "7");
    EXPECT_EQ(ws.text(3, 6), "9");
    EXPECT_EQ(ws.text(3, 27), "1");
    EXPECT_EQ(ws.text(4, 2), "5");
    EXPECT_EQ(ws.storedCellCount(), 4u);
}

TEST_F(XlReadTest, HostileBooksAreRefusedWithTheLimitTheyBroke)
{
    const std::string si = "<si><t>Код</t></si>";
    // Starts from a valid book and changes only the relationships, so that the target leading out
    // of the package is the one thing to refuse.
    Parts outside = book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    replacePart(outside, "xl/_rels/workbook.xml.rels",
                std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"") + kRel + "/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>");
    // The same book with a target marked as external. Both kinds end in the same message, since
    // either way the sheet is not a part of the package.
    Parts external = outside;
    replacePart(external, "xl/_rels/workbook.xml.rels",
                std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"") + kRel + "/worksheet\" Target=\"http://example.com/s.xml\" TargetMode=\"External\"/></Relationships>");
    // si is passed only so that the shared strings part exists and replacePart finds it. The
    // entity is properly declared in the document type; the declaration itself is what gets the
    // book refused.
    Parts doctype = book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", si);
    replacePart(doctype, "xl/sharedStrings.xml",
                "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY pn \"АБВГ\">]><sst><si><t>&pn;</t></si></sst>");
    Parts styled = book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // Each xf is one element with one attribute, so 1500 of them make 3000 nodes, and the elements
    // around them carry the part past the limit of 3000.
    replacePart(styled, "xl/styles.xml", std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain + "\"><cellXfs>" +
                                             repeat("<xf numFmtId=\"2\"/>", 1500) + "</cellXfs></styleSheet>");
    Parts merged = book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The same sum for merged areas: 1500 elements with a ref attribute each are 3000 nodes before
    // the enclosing ones. The elements alone stay far below 5000, so the number in the message
    // tells which limit was met.
    replacePart(merged, "xl/worksheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain +
                                                        "\"><sheetData/><mergeCells>" + repeat("<mergeCell ref=\"A1:B2\"/>", 1500) +
                                                        "</mergeCells></worksheet>");
    // message is a piece of the expected text, in UTF-8; the path of the file stands before it and
    // differs from run to run.
    struct Case {
        const char* what;
        Parts parts;
        const char* message;
    };
    // The sizes lie just past a limit: 1001 strings against 1000, 5001 elements against 5000,
    // 32768 characters against 32767, and index 1 in a table whose only string has index 0. The 3
    // MB of zeros pack into a very small file, so that case passes only if the unpacked size is
    // what counts.
    const Case cases[] = {
        // the limits, lowered to 2 MB, 1000 strings, 5000 elements and 1000 cells
        {"zeros past the book's size", book("", "<si><t>" + std::string(3u << 20, '0') + "</t></si>"), "книга слишком велика: больше 2 МБ данных"},
        {"empty shared strings", book("", repeat("<si/>", 1001)), "слишком много строк в книге (больше 1000)"},
        {"elements of a sheet", book(repeat("<c/>", 5001)), "слишком много элементов в части xl/worksheets/sheet1.xml (больше 5000)"},
        {"a shared string longer than a cell holds", book("", "<si><t>" + std::string(32768, '7') + "</t></si>"), "строка 1 книги длиннее 32767 знаков"},
        {"an inline text longer than a cell holds",
         book("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>" + std::string(32768, '7') + "</t></is></c></row>"),
         "в ячейке B2 листа \"Лист1\" текст длиннее 32767 знаков"},
        {"a shared-string index past the table", book("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c></row>", si),
         "ячейка A3 листа \"Лист1\" ссылается на несуществующую строку книги"},
        {"a sheet outside the package", outside, "лист \"Лист1\" ссылается на часть вне книги"},
        {"an external sheet", external, "лист \"Лист1\" ссылается на часть вне книги"},
        {"an entity the format does not know", book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>&pn;</t></si>"),
         "неизвестная ссылка &pn; в части xl/sharedStrings.xml"},
        {"a document type declaration", doctype, "часть xl/sharedStrings.xml содержит объявление DTD"},
        // what is parsed as one tree, lowered to 3000 elements and attributes
        {"cell formats", styled, "слишком много элементов в части xl/styles.xml (больше 3000)"},
        {"merged areas", merged, "слишком много элементов в части xl/worksheets/sheet1.xml (больше 3000)"},
    };
    // Small limits let each case go over with a small book. They also make the messages distinct,
    // since a message names the number that was exceeded.
    ReadLimits limits;
    limits.bookBytes = 2u << 20;
    limits.sharedStrings = 1000;
    limits.partTags = 5000;
    limits.cells = 1000;
    limits.treeNodes = 3000;
    setReadLimits(limits);
    for (const Case& c : cases) {
        const QString text = refusal(c.parts);
        // EXPECT and not ASSERT, so that one wrong message does not hide the cases after it; what
        // names the case in the output.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось прочитать файл "))) << c.what;
    }
    // Up to the limits a book is read; formatted cells without a value are no cells.
    EXPECT_EQ(refusal(book(repeat("<row>" + repeat("<c><v>1</v></c>", 100) + "</row>", 10), repeat("<si/>", 1000))), QString());
    // 11 * 100 = 1100 cells with a format only are more than the limit of 1000 and still open,
    // while the line above meets both limits exactly with 10 * 100 values and 1000 strings.
    EXPECT_EQ(refusal(book(repeat("<row>" + repeat("<c s=\"1\"/>", 100) + "</row>", 11), {}, "0.00")), QString());
    setReadLimits(ReadLimits());
}

TEST_F(XlReadTest, CellsReadAsTheSpreadsheetShowsThem)
{
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
    };
    // Serial 45000 is 15.03.2023. A serial below zero or far past the last date cannot be shown in
    // a date format, so its text is the row of # signs.
    const Case cases[] = {
        {"dd\\.mm\\.yyyy", "45000", "15.03.2023"},  // as LibreOffice writes DD.MM.YYYY
        {"d\" \"mmmm\" \"yyyy\" г.\"", "45000", "15 марта 2023 г."},
        {"000000", "123", "000123"},
        {"dd.mm.yyyy", "1E+308", "####"},
        {"dd.mm.yyyy", "-5", "####"},
    };
    for (const Case& c : cases) {
        Application app;
        // s="1" points the cell at the format under test, which book() stores as format 164 with
        // its quotes escaped.
        Worksheet& ws = app.openWorkbook(write(book(std::string("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>") + c.value + "</v></c></row>", {}, c.format)))
                            .worksheet(1);
        EXPECT_EQ(ws.text(1, 1), QString::fromUtf8(c.shown)) << c.format;
    }
    // A date the spreadsheet cannot show stays a number.
    Application app;
    Worksheet& ws = app.openWorkbook(write(book("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1E+308</v></c></row>", {}, "dd.mm.yyyy"))).worksheet(1);
    // Only the displayed text gives up: the stored value is still the double 1E+308 and was not
    // turned into a date.
    EXPECT_EQ(ws.value(1, 1).typeId(), QMetaType::Double);
}

TEST_F(XlReadTest, ChartSheetsAreNotWorksheets)
{
    Parts parts = book("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ExtCode</t></is></c></row>");
    // The chart sheet stands first on purpose: if it were counted, worksheet(1) would be the chart
    // and the name and text below would be wrong.
    replacePart(parts, "xl/workbook.xml",
                std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                    "\"><sheets><sheet name=\"Диаграмма1\" sheetId=\"2\" r:id=\"rId9\"/><sheet name=\"ExtID\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    // The two sheets differ only in the type of their relationship; in workbook.xml both are plain
    // sheet elements.
    replacePart(parts, "xl/_rels/workbook.xml.rels",
                std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                    "<Relationship Id=\"rId9\" Type=\"" + kRel + "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>" +
                    "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    // The chart's part is really in the package, so the sheet is left out for its type and not
    // because its part is absent.
    parts.push_back({"xl/chartsheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><chartsheet xmlns=\"") + kMain + "\"/>"});
    Application app;
    Workbook& wb = app.openWorkbook(write(parts));
    // ASSERT, because the lines after it take worksheet 1 by its number.
    ASSERT_EQ(wb.worksheetCount(), 1);
    EXPECT_EQ(wb.worksheet(1).name(), "ExtID");
    EXPECT_EQ(wb.worksheet(1).text(1, 1), "ExtCode");
}

TEST_F(XlReadTest, RowNumbersPastTheSheetAreLeftOut)
{
    Application app;
    // 2147483647 is the largest int and 9223372036854775807 the largest 64-bit number, so the
    // unnumbered row after each would overflow a counter that simply adds one. Such rows are left
    // out with the numbered ones. 1048577 is one past the last row, 1048576. Row 5 names a valid
    // place again and is read, so exactly one cell remains.
    Worksheet& ws = app.openWorkbook(write(book("<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row><row r=\"9223372036854775807\"/><row/>"
                                                "<row r=\"1048577\"><c><v>3</v></c></row><row r=\"5\"><c><v>4</v></c></row>")))
                        .worksheet(1);
    EXPECT_EQ(ws.storedCellCount(), 1u);
    EXPECT_EQ(ws.text(5, 1), "4");
}

// Legacy workbooks written by LibreOffice from the same cells: A1 123 as "000000", B1 45000 as
// "dd\.mm\.yyyy", C1 45000 as d" "mmmm" "yyyy" г.", D1 2.5 as "0.000", E1 42, F1 1234567 as "000000";
// the second saved with a password.
TEST(XlReadXls, LegacyCellsKeepTheirFormatsAndAProtectedBookSaysSo)
{
    // The expected "2,500" needs a decimal comma whatever the machine's locale. The separator is
    // static, shared by all applications, and the null QChar below ends the override.
    Application::setDecimalSeparator(',');
    const QString fixtures = QStringLiteral(OSL_SOURCE_DIR "/tests/office/fixtures/");
    Application app;
    Worksheet& ws = app.openWorkbook(fixtures + "formats.xls").worksheet(1);
    EXPECT_EQ(ws.name(), "ExtID");
    // The last text is longer than its format: 1234567 under "000000" keeps all seven digits, as
    // zeros in a format set a least width and not a greatest.
    const char* const shown[] = {"000123", "15.03.2023", "15 марта 2023 г.", "2,500", "42", "1234567"};
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(ws.text(1, c), QString::fromUtf8(shown[c - 1])) << c;
    Application::setDecimalSeparator(QChar());
    try {
        // The same Application is used again, so the refusal comes from an application that
        // already holds an open book.
        app.openWorkbook(fixtures + "password.xls");
        ADD_FAILURE() << "a protected book opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("книга защищена паролем"))) << e.text().toStdString();
    }
}

// A legacy workbook damaged on the way: each damage is refused as damage, neither opened as an
// empty sheet nor told as a book without sheets.
TEST(XlReadXls, ADamagedLegacyBookIsRefusedAsDamaged)
{
    QFile good(QStringLiteral(OSL_SOURCE_DIR "/tests/office/fixtures/formats.xls"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray file = good.readAll();
    // The workbook's start record (BOF, BIFF8) and the record after it.
    const qsizetype bof = file.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06", 6));
    // Without the start record all offsets below would be meaningless, so the test stops here. The
    // pattern is built with its length, because it holds zero bytes at which a plain C string
    // would end.
    ASSERT_GT(bof, 0);
    // Reads a little-endian number from its three low bytes, enough for sector numbers below
    // 16777216. The cast to uchar is needed: a char of 0x80 or more may be negative and would
    // spoil the sum when widened.
    const auto u32 = [&](qsizetype at) { return qsizetype(uchar(file[at]) | uchar(file[at + 1]) << 8 | uchar(file[at + 2]) << 16); };
    // The compound file's header keeps the number of the first directory sector at 0x30. The
    // header fills the first 512 bytes, so sector n starts at (n + 1) * 512; sector 3, for
    // instance, at 2048.
    const qsizetype directory = (u32(0x30) + 1) * 512;
    struct Case {
        const char* what;
        qsizetype at;
        QByteArray bytes;
    };
    // Two more bytes, the kind of the stream of records, tell a sheet's start record from the
    // workbook's. The search begins one byte after the first match, so it cannot find that one
    // again.
    const qsizetype sheetBof = file.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x10\x00", 8), bof + 1);
    ASSERT_GT(sheetBof, bof);
    // A start record takes 4 bytes of header and 16 of data, so the next record begins at bof +
    // 20, and its length field lies 2 bytes further, behind the record's number. Offset 512 is the
    // first sector after the file's header.
    const Case cases[] = {
        {"a record's length 0xFFFF", bof + 20 + 2, QByteArray(2, '\xFF')},
        {"a sheet record's length 0xFFFF", sheetBof + 20 + 2, QByteArray(2, '\xFF')},
        {"512 bytes of 0xFF over the workbook's records", bof, QByteArray(512, '\xFF')},
        {"512 bytes of 0xFF over the first records of a sheet", sheetBof, QByteArray(512, '\xFF')},
        {"512 bytes of 0xFF over the allocation table", 512, QByteArray(512, '\xFF')},
        {"512 bytes of 0xFF over the directory", directory, QByteArray(512, '\xFF')},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.at, 0);
        // Each case begins from an undamaged copy, so damages do not add up. The replacement is as
        // long as what it replaces, which leaves the other offsets as they were.
        QByteArray bytes = file;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        const QString path = dir.filePath(QStringLiteral("damaged.xls"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Closed before the workbook is opened, because QFile buffers its writes and the reader
        // would otherwise find a file that is not complete.
        out.close();
        Application app;
        try {
            const Worksheet& ws = app.openWorkbook(path).worksheet(1);
            // Records the failure and lets the loop go on, so the other damages are tried as well.
            ADD_FAILURE() << "opened, rows " << ws.lastRow();
        } catch (const Error& e) {
            // The whole text is compared, not its end: taking worksheet 1 from a book without
            // sheets could raise an Error too, and that must not pass for the refusal wanted here.
            EXPECT_EQ(e.text().toStdString(), (QStringLiteral("Не удалось прочитать файл ") + QDir::toNativeSeparators(path) +
                                               QStringLiteral(": файл поврежден или не является книгой Excel"))
                                                  .toStdString());
        }
    }
}

// A sheet part is read as XML, not searched as bytes: one in UTF-16 (either byte order, as the
// package format allows), one whose first "sheetData" stands in a comment, and comments among the
// rows that hold an ampersand or an end tag of a row, across the pieces a long sheet is read in.
TEST_F(XlReadTest, SheetPartsAreReadAsMarkupWhateverTheirEncodingAndComments)
{
    // Writes the byte order mark and then each UTF-16 unit as two bytes in the order asked for:
    // the letter U+0420 becomes 20 04 low byte first and 04 20 high byte first. ASCII characters
    // give zero bytes, so the result must be handled by its length, never as a C string.
    const auto utf16 = [](const std::string& utf8, bool little) {
        const QString s = QString::fromStdString(utf8);
        std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        for (QChar c : s) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    };
    const std::string rows = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Резистор</t></is></c><c r=\"B2\"><v>4</v></c></row>";
    const std::string declared16 = std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet xmlns=\"") + kMain +
                                   "\"><sheetData>" + rows + "</sheetData></worksheet>";
    std::string longRows;
    // Each row begins with a comment holding a bare & and the text of an end tag. Cutting the part
    // at that text would split a row inside its comment, and taking the & for a reference would
    // refuse a valid sheet.
    for (int r = 1; r <= 20000; ++r)
        longRows += "<row r=\"" + std::to_string(r) + "\"><!-- R&D </row> --><c r=\"B" + std::to_string(r) + "\"><v>" +
                    std::to_string(r) + "</v></c></row>";
    struct Case {
        const char* what;
        std::string sheet;
        int lastRow;
    };
    // In the third case an empty sheetData stands in a comment before the real one; a search for
    // the first match would end with a sheet without rows.
    const Case cases[] = {
        {"UTF-16, low byte first", utf16(declared16, true), 2},
        {"UTF-16, high byte first", utf16(declared16, false), 2},
        {"sheetData in a comment first", std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain +
                                             "\"><!-- <sheetData/> & old rows --><sheetData>" + rows + "</sheetData></worksheet>", 2},
        {"comments among long rows", sheetXml(longRows), 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parts parts = book({});
        replacePart(parts, "xl/worksheets/sheet1.xml", c.sheet);
        Application app;
        Worksheet& ws = app.openWorkbook(write(parts)).worksheet(1);
        EXPECT_EQ(ws.lastRow(), c.lastRow);
        // lastRow also tells the sheets apart: the short ones have 4 in B2, the long one has its
        // row number there.
        EXPECT_EQ(ws.text(2, 2), c.lastRow == 2 ? "4" : "2");
        if (c.lastRow == 2) EXPECT_EQ(ws.text(2, 1), "Резистор");
        else EXPECT_EQ(ws.text(19999, 2), "19999");
    }
    // Shared strings in UTF-16 too; an ampersand in a comment is no reference.
    Parts parts = book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    // Appended rather than replaced, because book() was called without strings and has no such
    // part.
    parts.push_back({"xl/sharedStrings.xml", utf16(std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!-- A&B --><sst xmlns=\"") +
                                                       kMain + "\"><si><t>Конденсатор</t></si></sst>", true)});
    Application app;
    EXPECT_EQ(app.openWorkbook(write(parts)).worksheet(1).text(1, 1), "Конденсатор");
}

// Numbers as stored beside their displayed text, error values apart from texts, what is no number
// an error value rather than a number read another way, merged areas as the sheet lists them.
TEST_F(XlReadTest, NumbersAsStoredErrorValuesApartAndMergedAreas)
{
    Application::setDecimalSeparator(',');
    struct Case {
        // The string continues an open start tag, so it begins with attributes or at once with the
        // closing bracket, and it leaves the end tag of c to the line that builds the row.
        const char* cell;  // the c element's attributes and content in row 1, column A
        Cell::Type type;
        const char* shown;
        QVariant stored;
    };
    // Format "0" shows 2.6 as 3 while the stored value stays 2.6. Blanks and a plus sign around a
    // number are accepted. 1e999 is beyond a double and gives #NUM!, as do inf and NaN, though C
    // library parsers take both; 0x10 gives #VALUE! and not 16. The same #N/A is an error under
    // t="e" and plain text under t="str".
    const Case cases[] = {
        {"s=\"1\"><v>2.6</v>", Cell::Number, "3", 2.6},
        {"s=\"1\"><v>0.4</v>", Cell::Number, "0", 0.4},
        {"><v> +1.5E+2 </v>", Cell::Number, "150", 150.0},
        {"t=\"e\"><v>#N/A</v>", Cell::ErrorValue, "#N/A", QStringLiteral("#N/A")},
        {"><v>1e999</v>", Cell::ErrorValue, "#NUM!", QStringLiteral("#NUM!")},
        {"><v>inf</v>", Cell::ErrorValue, "#NUM!", QStringLiteral("#NUM!")},
        {"><v>NaN</v>", Cell::ErrorValue, "#NUM!", QStringLiteral("#NUM!")},
        {"><v>0x10</v>", Cell::ErrorValue, "#VALUE!", QStringLiteral("#VALUE!")},
        {"t=\"str\"><v>#N/A</v>", Cell::Text, "#N/A", QStringLiteral("#N/A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        Application app;
        Worksheet& ws = app.openWorkbook(write(book(std::string("<row r=\"1\"><c r=\"A1\" ") + c.cell + "</c></row>", {}, "0"))).worksheet(1);
        const Cell* cell = ws.cellAt(1, 1);
        // cellAt gives a null pointer for a place without a cell, so the test must stop before the
        // type is read through it.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, c.type);
        EXPECT_EQ(ws.text(1, 1), QString::fromUtf8(c.shown));
        // The stored value of an error is its code as a string; only the cell's type sets it apart
        // from a text that reads the same.
        EXPECT_EQ(ws.value(1, 1), c.stored);
    }
    Application::setDecimalSeparator(QChar());
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), "General"), "#NUM!");
    EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity(), "0.00"), "#NUM!");

    Parts parts = book({});
    // The area C1:C1 covers a single cell and is not kept, so of the two listed areas only A2:A4
    // is expected.
    replacePart(parts, "xl/worksheets/sheet1.xml",
                std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kMain +
                    "\"><sheetData><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>GRM188</t></is></c></row></sheetData>"
                    "<mergeCells count=\"2\"><mergeCell ref=\"A2:A4\"/><mergeCell ref=\"C1:C1\"/></mergeCells></worksheet>");
    Application app;
    Worksheet& ws = app.openWorkbook(write(parts)).worksheet(1);
    ASSERT_EQ(ws.mergedAreas().size(), 1u);
    const Worksheet::Area a = ws.mergedAreas()[0];
    EXPECT_EQ(std::vector<int>({a.r1, a.c1, a.r2, a.c2}), std::vector<int>({2, 1, 4, 1}));
}

// A table of exactly as many shared strings as the limit is read: its elements, not its tags
// (start and end), are counted against the limit of elements (four per string allowed, as by default).
TEST_F(XlReadTest, SharedStringsUpToTheLimitAreReadWithTheirElements)
{
    ReadLimits limits;
    limits.sharedStrings = 1000;
    // The table has 1 + 1000 + 1000 = 2001 elements but 4002 start and end tags. Under a limit of
    // 4000 it opens only if elements are counted.
    limits.partTags = 4000;
    setReadLimits(limits);
    EXPECT_EQ(ReadLimits().partTags, 4 * ReadLimits().sharedStrings);
    // Index 999 is the last of the 1000 strings, so the cell also shows that the end of the table
    // can be reached.
    EXPECT_EQ(refusal(book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>999</v></c></row>", repeat("<si><t>x</t></si>", 1000))), QString());
    setReadLimits(ReadLimits());
}

// A book counted from 1904 shows its dates four years past the same serial counted from 1900, as the
// spreadsheet program shows them; numbers in other formats and dates written as dates stay.
TEST_F(XlReadTest, ABookCountedFrom1904ShowsItsDatesAsTheSpreadsheetDoes)
{
    // A1 is a serial in a date format, B1 the same serial without one, C1 a date written out, and
    // A2 a day and a half in an elapsed-time format. Only A1 depends on the year the book counts
    // from.
    const std::string cells = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\"><v>45000</v></c>"
                              "<c r=\"C1\" s=\"1\" t=\"d\"><v>2023-03-15T00:00:00</v></c></row>"
                              "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>1.5</v></c></row>";
    // No workbookPr and one without the attribute both mean 1900; the attribute may be written as
    // 1 or as true.
    for (const char* pr : {"", "<workbookPr/>", "<workbookPr date1904=\"1\"/>", "<workbookPr date1904=\"true\"/>"}) {
        SCOPED_TRACE(pr);
        Parts parts = book(cells, {}, "dd.mm.yyyy");
        // book() defines two cell formats only, so the styles are replaced to add a third, the
        // built-in format 46, for A2.
        replacePart(parts, "xl/styles.xml", std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
                                                "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts><cellXfs>"
                                                "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>");
        replacePart(parts, "xl/workbook.xml",
                    std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">" + pr +
                        "<sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        Application app;
        Worksheet& ws = app.openWorkbook(write(parts)).worksheet(1);
        // True for any case that mentions the attribute at all, which fits the four above; a case
        // with date1904="0" would need another test.
        const bool from1904 = std::strstr(pr, "date1904") != nullptr;
        // The two counts lie 1462 days apart: four years with one leap day are 1461 days, and one
        // more gives 16.03.2027 instead of 15.03.2023.
        EXPECT_EQ(ws.text(1, 1), from1904 ? "16.03.2027" : "15.03.2023");
        EXPECT_EQ(ws.text(1, 2), "45000");
        EXPECT_EQ(ws.text(1, 3), "15.03.2023");
        EXPECT_EQ(ws.text(2, 1), "36:00:00");  // an elapsed time is the number itself
    }
}

// Small books made to cost: one row of 18 million attributes is refused as a part of them would be,
// before it is parsed; a number format longer than the spreadsheet program allows, more sheets than
// the limit and two sheets over one part are refused as well.
TEST_F(XlReadTest, HostileSheetsAreRefusedBeforeTheyCostMoreThanTheirText)
{
    std::string row = "<row r=\"1\"";
    // Each attribute takes five characters, so the row grows to about 90 MB; reserving that at
    // once avoids copying it again and again.
    row.reserve(18'000'000 * 5 + 64);
    for (int i = 0; i < 18'000'000; ++i) row += " a=\"\"";
    row += "><c r=\"A1\"><v>1</v></c></row>";
    // The limits are the defaults here, which the 3000000 in the message shows. All attributes
    // have the same name, which XML does not allow, so the expected message also shows that
    // counting came before parsing.
    const std::string wide = refusal(book(row)).toStdString();
    // Swapping with an empty string gives the 90 MB back before the books below are built; clear()
    // would keep the capacity.
    std::string().swap(row);
    EXPECT_NE(wide.find("слишком много элементов в части xl/worksheets/sheet1.xml (больше 3000000)"), std::string::npos) << wide;

    // Sheets: Лист1 .. ЛистN over parts of their own, or all over the first.
    const auto sheets = [](int n, bool ownParts) {
        Parts parts = book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        std::string list, rels;
        for (int i = 1; i <= n; ++i) {
            // With ownParts sheet i uses relationship rIdi; without it every sheet uses rId1 and
            // so the same part.
            const std::string id = std::to_string(ownParts ? i : 1);
            list += "<sheet name=\"Лист" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId" + id + "\"/>";
            if (ownParts) {
                rels += "<Relationship Id=\"rId" + id + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + id + ".xml\"/>";
                // The first sheet's part comes from book() already, so only the sheets from the
                // second on add one.
                if (i > 1) parts.push_back({"xl/worksheets/sheet" + id + ".xml", sheetXml("")});
            }
        }
        // When the sheets share a part, the relationships book() wrote are enough, because rId1 is
        // the only sheet they need.
        if (ownParts)
            replacePart(parts, "xl/_rels/workbook.xml.rels",
                        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                            rels + "</Relationships>");
        replacePart(parts, "xl/workbook.xml",
                    std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + list +
                        "</sheets></workbook>");
        return parts;
    };
    ReadLimits limits;
    limits.sheets = 3;
    setReadLimits(limits);
    // Four sheets are one too many and three are exactly allowed, so the pair fixes the limit as
    // the last accepted number. Two sheets over one part are refused though their number is within
    // it.
    EXPECT_TRUE(refusal(sheets(4, true)).endsWith(QStringLiteral("слишком много листов в книге (больше 3)")));
    EXPECT_EQ(refusal(sheets(3, true)), QString());
    EXPECT_TRUE(refusal(sheets(2, false)).endsWith(QStringLiteral("лист \"Лист2\" ссылается на часть другого листа")));
    setReadLimits(ReadLimits());

    const std::string cell = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>";
    // 256 characters are refused and the 255 below are read, so the bound itself is still allowed.
    EXPECT_TRUE(refusal(book(cell, {}, std::string(256, '0'))).endsWith(QStringLiteral("числовой формат длиннее 255 знаков")));
    EXPECT_EQ(refusal(book(cell, {}, std::string(255, '0'))), QString());
}
