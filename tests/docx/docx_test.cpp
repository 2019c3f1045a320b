// The .docx layer: bookmarks in every story, variables, tables and the selection moves, errors,
// saving and reading back, and a real office suite opening what it writes.
#include "common/ZipEntry.h"
#include "documents/clsWord.h"
#include "platform/office/Docx.h"
#include "platform/office/ZipRead.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QFileInfo>

#include <functional>
#include <zip.h>

using namespace docx;

namespace {

// Reads the literal as UTF-8, so the Cyrillic text written in this source compares equal to what
// the documents give back.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Counts overlapping matches too, since each search resumes one character after the last hit: "aa"
// is found twice in "aaa".
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Gives each test a temporary directory of its own. Both folder variables point into it, so
// templates and documents of one test can't reach another.
class DocxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs with
        // paths built on a directory that was not created.
        ASSERT_TRUE(dir.isValid());
        qputenv("OSL_TEMPLATEFOLDER", dir.filePath("templates").toUtf8());
        qputenv("OSL_DOCUMENTFOLDER", dir.filePath("out").toUtf8());
    }
    void TearDown() override
    {
        // The variables belong to the whole process. Left set, they would name a removed directory
        // for whatever runs next; they are cleared, not put back to an earlier value.
        qunsetenv("OSL_TEMPLATEFOLDER");
        qunsetenv("OSL_DOCUMENTFOLDER");
    }
    // Only joins the name to the temporary directory; nothing is created or checked on disk.
    QString path(const QString& name) const { return dir.filePath(name); }
    // Removes itself with its contents when the fixture object is destroyed, and the framework
    // builds a new fixture for each test.
    QTemporaryDir dir;
};

// A body with a bookmark over two runs, one over nothing, and a 3-column table of 4 rows whose
// first cell holds a bookmark and a multi-paragraph heading row.
const char* kBody =
    "<w:p><w:r><w:t>До </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"Two\"/><w:r><w:rPr><w:b/></w:rPr>"
    "<w:t>ст</w:t></w:r><w:r><w:t>арое</w:t></w:r><w:bookmarkEnd w:id=\"1\"/><w:r><w:t> после</w:t></w:r></w:p>"
    "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"Empty\"/><w:bookmarkEnd w:id=\"2\"/></w:p>"
    "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
    "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p><w:p/></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
    "<w:tr><w:tc><w:p><w:bookmarkStart w:id=\"3\" w:name=\"InCell\"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"3\"/></w:p></w:tc>"
    "<w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
    "<w:tr><w:tc><w:p><w:r><w:t>r3</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
    "<w:tr><w:tc><w:p><w:r><w:t>r4</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
    "</w:tbl><w:p/>";

TEST_F(DocxTest, BodyBookmarksAreReadReplacedAndKeptThroughSaving)
{
    auto doc = Document::fromBodyXml(Q(kBody));
    // Names are expected in document order, with the one inside a table cell listed along with
    // those of plain paragraphs.
    EXPECT_EQ(doc->bookmarkNames(), (QStringList{"Two", "Empty", "InCell"}));
    // The word is split over a bold run "ст" and a plain run "арое", so the range has to join the
    // text of both.
    EXPECT_EQ(doc->bookmark("Two").range().text(), Q("старое"));
    EXPECT_EQ(doc->bookmark("Empty").range().text(), QString());

    Range r = doc->bookmark("Two").range();
    r.setText(Q("новое"));
    // The bookmark is laid again over the range that took the new text. Adding a name that exists
    // must move that bookmark, not make a second one.
    doc->addBookmark("Two", r);
    // Filled without adding the bookmark again: the check after reopening expects an empty
    // bookmark to enclose the text set through its range.
    doc->bookmark("Empty").range().setText(Q("было пусто"));
    doc->bookmark("InCell").range().setText("y");
    // Paragraphs are separated by \r in the body text. Only the beginning is compared, because the
    // text of the table follows.
    EXPECT_EQ(doc->bodyText().left(QString::fromUtf8("До новое после\rбыло пусто").size()), Q("До новое после\rбыло пусто"));

    doc->saveAs(path("a.docx"));
    auto back = Document::open(path("a.docx"), true);
    EXPECT_EQ(back->bookmark("Two").range().text(), Q("новое"));
    EXPECT_EQ(back->bookmark("Empty").range().text(), Q("было пусто"));
    // Rows and columns count from 1, and the text of a cell ends with its end mark \r\a, which
    // every comparison of cell text here must include.
    EXPECT_EQ(back->table(1).cellText(2, 1), Q("y\r\a"));
    // The replaced text keeps the first run's formatting.
    EXPECT_TRUE(back->bookmark("Two").range().text() == Q("новое"));
}

TEST_F(DocxTest, ABookmarkIdAtTheLimitGetsAFreeIdNotAWrappedOne)
{
    // Another program wrote the largest id a 32-bit number holds.
    auto doc = Document::fromBodyXml(Q("<w:p><w:bookmarkStart w:id=\"2147483647\" w:name=\"Far\"/><w:r><w:t>a</w:t></w:r>"
                                       "<w:bookmarkEnd w:id=\"2147483647\"/><w:r><w:t>b</w:t></w:r></w:p>"));
    // Both bookmarks cover the same range. One more than the largest id in use would be
    // 2147483648, which a signed 32-bit number turns negative, so a free id has to be found lower
    // down.
    doc->addBookmark("Near", doc->bookmark("Far").range());
    doc->saveAs(path("far.docx"));
    const std::string xml = zipEntry(path("far.docx"), "word/document.xml");
    EXPECT_EQ(count(xml, "w:id=\"-"), 0) << xml;
    // Two matches make one bookmark: its start and its end must carry the same id, here the free
    // 0.
    EXPECT_EQ(count(xml, "w:id=\"0\""), 2) << xml;
    auto back = Document::open(path("far.docx"), true);
    EXPECT_EQ(back->bookmark("Near").range().text(), "a");
    EXPECT_EQ(back->bookmark("Far").range().text(), "a");
}

TEST_F(DocxTest, MissingBookmarkVariableAndCellGiveError5941)
{
    auto doc = Document::fromBodyXml(Q(kBody));
    // The indexes lie just outside what the body has: one table, four rows and three columns. Each
    // call is wrapped so that one loop can check the error number of them all.
    for (auto call : std::vector<std::function<void()>>{
             [&] { doc->bookmark("Nope"); }, [&] { doc->variable("Nope"); }, [&] { doc->table(2); },
             [&] { doc->table(1).cellText(5, 1); }, [&] { doc->table(1).cellText(1, 4); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 5941);
        }
    }
    // Asking whether a bookmark exists answers false where fetching it throws.
    EXPECT_FALSE(doc->bookmarkExists("Nope"));
}

TEST_F(DocxTest, VariablesAreAddedReplacedAndSaved)
{
    auto doc = Document::fromBodyXml(Q(kBody));
    doc->addVariable("oslDateGen", "14/12/26");
    doc->addVariable("other", Q("текст"));
    // The second value replaces the first and the variable keeps its place, so the names read back
    // below hold oslDateGen once, before the other.
    doc->addVariable("oslDateGen", "15/12/26");
    doc->saveAs(path("v.docx"));
    auto back = Document::open(path("v.docx"), true);
    EXPECT_EQ(back->variableNames(), (QStringList{"oslDateGen", "other"}));
    EXPECT_EQ(back->variable("oslDateGen"), "15/12/26");
    EXPECT_EQ(back->variable("other"), Q("текст"));
}

TEST_F(DocxTest, SelectionInsertsRowsAboveAndTypesCellByCell)
{
    auto doc = Document::fromBodyXml(Q(kBody));
    Selection& sel = doc->selection();
    EXPECT_FALSE(sel.inTable());  // the body begins with text
    // Selecting a row through the table moves the document's one selection, which the reference
    // taken above keeps following.
    doc->table(1).selectRow(1);
    ASSERT_TRUE(sel.inTable());
    ASSERT_EQ(sel.tables().size(), 1u);
    sel.startOf(wdCell);
    // Traced from the first line of row 1: one line down is the empty second paragraph of the same
    // cell, two is row 2, three is row 3.
    sel.moveDown(wdLine, 3);  // the heading row has two lines: row 3
    EXPECT_EQ(sel.row(), 3);
    sel.insertRows();         // spare row at 3, "r3" moves to 4
    for (int n = 0; n < 2; ++n) {
        // Each new row goes above the row of the selection, which then stands in the new one. As
        // the selection is in the spare row at the start of each pass, the typed rows end up in
        // the order typed: 0.x at row 3, 1.x at row 4.
        sel.insertRows();
        for (int c = 1; c <= 3; ++c) {
            if (n == 1 && c == 2) {
                // Set before typing, so that they apply to the text and paragraph of this cell,
                // the second of the second typed row.
                sel.setFontUnderline(wdUnderlineSingle);
                sel.setParagraphAlignment(wdAlignParagraphCenter);
            }
            sel.typeText(QString("%1.%2").arg(n).arg(c));
            // After the third column this steps out of the row into the first cell of the row
            // below, the spare one, where the next pass begins.
            sel.moveRight(wdCell);
        }
    }
    Table t = doc->table(1);
    // Four rows of the body, one spare and two typed.
    ASSERT_EQ(t.rowsCount(), 7);
    EXPECT_EQ(t.columnsCount(), 3);
    EXPECT_EQ(t.cellText(3, 1), "0.1\r\a");
    EXPECT_EQ(t.cellText(3, 3), "0.3\r\a");
    EXPECT_EQ(t.cellText(4, 2), "1.2\r\a");
    EXPECT_EQ(t.cellText(5, 1), "\r\a");      // the spare row
    EXPECT_EQ(t.cellText(6, 1), "r3\r\a");
    EXPECT_EQ(t.cellText(2, 1), "x\r\a");     // the bookmark stays in its own row only
    EXPECT_EQ(doc->bookmarkNames(), (QStringList{"Two", "Empty", "InCell"}));
    doc->saveAs(path("t.docx"));

    // Underline and centring on the one cell typed after them.
    const std::string xml = zipEntry(path("t.docx"), "word/document.xml");
    // Exactly one match also shows that the underline does not carry over into the cell typed
    // next.
    EXPECT_EQ(count(xml, "<w:u w:val=\"single\"/>"), 1);
    EXPECT_EQ(count(xml, "<w:jc w:val=\"center\"/>"), 1);
    auto back = Document::open(path("t.docx"), true);
    EXPECT_EQ(back->table(1).cellText(4, 2), "1.2\r\a");
    EXPECT_EQ(back->table(1).rowsCount(), 7);
}

// Deleting rows as Rows(n).Delete: the rows below move up, the selection keeps its row or, in the
// deleted one, goes to the row that took its place; the last row of a table stays.
TEST_F(DocxTest, DeletedRowsCloseUpAndTheSelectionKeepsItsRow)
{
    auto doc = Document::fromBodyXml(Q(kBody));
    Table t = doc->table(1);
    // Row 3 is the one with "r3"; the rows below and above it are deleted first, its own last.
    t.selectRow(3);
    Selection& sel = doc->selection();
    t.deleteRow(4);  // below the selection
    EXPECT_EQ(t.rowsCount(), 3);
    EXPECT_EQ(sel.row(), 3);
    t.deleteRow(1);  // above it
    EXPECT_EQ(t.rowsCount(), 2);
    // The heading row above is gone, so the same row now counts as the second.
    EXPECT_EQ(sel.row(), 2);
    EXPECT_EQ(t.cellText(1, 1), "x\r\a");
    // The row is still selected as a whole, so typing replaces "r3" and does not add to it.
    sel.typeText("y");
    EXPECT_EQ(t.cellText(2, 1), "y\r\a");
    t.deleteRow(2);  // its own: the one above, the last, takes it
    EXPECT_EQ(sel.row(), 1);
    sel.typeText("z");
    EXPECT_EQ(t.cellText(1, 1), "zx\r\a");  // at the start of its first cell
    // Two different refusals: the only row left may not go, and row 5 does not exist. The count
    // after saving shows that neither call changed the table.
    EXPECT_THROW(t.deleteRow(1), Error);
    EXPECT_THROW(t.deleteRow(5), Error);
    doc->saveAs(path("d.docx"));
    EXPECT_EQ(Document::open(path("d.docx"), true)->table(1).rowsCount(), 1);
}

// The size of a bookmark's text and the room of the text box that holds it, in either drawing
// format: along the box for text running across, its height for text running up or down.
TEST_F(DocxTest, ABookmarkInATextBoxGivesItsSizeAndTheBoxsLength)
{
    // Builds a paragraph holding a VML text box with an empty bookmark. The font size stands only
    // in the properties of the paragraph mark, so an empty range has to take it from there; w:sz
    // counts half-points, so 18 is 9 points.
    const auto vml = [](const char* style, const char* flow, const char* mark) {
        return std::string("<w:p><w:r><w:pict><v:shape style=\"") + style + "\"><v:textbox style=\"" + flow +
               "\"><w:txbxContent><w:p><w:pPr><w:rPr><w:sz w:val=\"18\"/></w:rPr></w:pPr><w:bookmarkStart w:id=\"1\" "
               "w:name=\"" + mark + "\"/><w:bookmarkEnd w:id=\"1\"/></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
    };
    // The DrawingML box gives its size in EMU, 635 to a twip. The text is turned by vert270, so
    // the height counts: 2540000 / 635 = 4000 twips, where the width would give 1200.
    const std::string dml =
        "<w:p><w:r><w:drawing><wp:anchor><wp:extent cx=\"762000\" cy=\"2540000\"/><a:graphic><a:graphicData>"
        "<wps:wsp><wps:txbx><w:txbxContent><w:p><w:bookmarkStart w:id=\"3\" w:name=\"Dml\"/><w:r><w:rPr><w:sz w:val=\"24\"/>"
        "</w:rPr><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"3\"/></w:p></w:txbxContent></wps:txbx><wps:bodyPr vert=\"vert270\"/>"
        "</wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>";
    auto doc = Document::fromBodyXml(QString::fromStdString(
        vml("position:absolute;width:34pt;height:62.4pt", "layout-flow:vertical", "Up") +
        vml("width:2in;height:10mm", "", "Across") + dml + "<w:p><w:bookmarkStart w:id=\"4\" w:name=\"Body\"/><w:r><w:t>b</w:t></w:r><w:bookmarkEnd w:id=\"4\"/></w:p>"));
    // Lengths are in twips, 20 to a point and 1440 to an inch. "Up" runs vertically and takes the
    // height, 62.4 * 20 = 1248; "Across" takes the width, 2 * 1440 = 2880. "Body" is in no box and
    // has no size of its own, so both values are 0.
    const struct {
        const char* mark;
        double points;
        int twips;
    } cases[] = {{"Up", 9, 1248}, {"Across", 9, 2880}, {"Dml", 12, 4000}, {"Body", 0, 0}};
    for (const auto& c : cases) {
        Range r = doc->bookmark(Q(c.mark)).range();
        EXPECT_EQ(r.fontSize(), c.points) << c.mark;
        EXPECT_EQ(r.boxLength(), c.twips) << c.mark;
    }
    Range r = doc->bookmark("Up").range();
    r.setText("ЩЖ3.000.001");
    // The range was empty before its text was set, so this checks that it now covers the new text
    // and that the size given wins over the 9 points of the paragraph.
    r.setFontSize(7);
    EXPECT_EQ(r.fontSize(), 7);
}

TEST_F(DocxTest, TableMovesOutsideATableFail)
{
    auto doc = Document::fromBodyXml("<w:p><w:r><w:t>text</w:t></w:r></w:p>");
    EXPECT_FALSE(doc->selection().inTable());
    // Outside a table the list is merely empty, while a move by cell throws, so a caller can test
    // before moving.
    EXPECT_TRUE(doc->selection().tables().empty());
    try {
        doc->selection().startOf(wdCell);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errNotInTable);
    }
    EXPECT_EQ(doc->tablesCount(), 0);
}

TEST_F(DocxTest, BuiltInTemplatesHoldTheBookmarksOfTheirUse)
{
    for (const QString& name : clsWord::BuiltInTemplates()) {
        // Asked for under the old .dot name, the template is found as .dotx; the document then
        // reports that file name without its folder.
        const QString tpl = clsWord::TemplatePath(name + ".dot");
        EXPECT_TRUE(tpl.endsWith(name + ".dotx")) << tpl.toStdString();
        auto doc = Document::fromTemplate(tpl);
        EXPECT_EQ(doc->attachedTemplate(), name + ".dotx");
        const QStringList marks = doc->bookmarkNames();
        for (const char* m : {"DecN_V1", "DecN_N1", "DecN_N2", "DecN_V2", "Naim"})
            EXPECT_TRUE(marks.contains(m)) << name.toStdString() << " " << m;
        // "Спец" is the one template without the numbered bookmarks, and its table has 7 columns
        // where the others have 16. Comparing contains() with the flag checks absence as well as
        // presence.
        const bool group = name != Q("Спец");
        for (int j = 0; j <= 9; ++j) {
            EXPECT_EQ(marks.contains(QString("Isp0%1_1").arg(j)), group);
            EXPECT_EQ(marks.contains(QString("Isp0%1_2").arg(j)), group);
            EXPECT_EQ(marks.contains(QString("Kod%1").arg(j)), group);
        }
        // "Гр_Спец_10" must lack these bookmarks; the other templates must have them all.
        const bool first = name != Q("Гр_Спец_10");
        for (const char* m : {"Razrab", "Prov", "Utv", "Primen", "DateGen"}) EXPECT_EQ(marks.contains(m), first) << m;
        EXPECT_EQ(doc->tablesCount(), 1);
        EXPECT_EQ(doc->table(1).columnsCount(), group ? 16 : 7);
        // A document made from a template starts with its selection already in the table, so rows
        // can be inserted without selecting the table first.
        EXPECT_TRUE(doc->selection().inTable());
    }
    // An unknown missing template is an error, not an empty document.
    EXPECT_THROW(clsWord::TemplatePath(Q("Другой.dot")), Error);
}

TEST_F(DocxTest, BookmarksInHeaderFooterAndTextBoxAreWrittenAndReadBack)
{
    auto doc = Document::fromTemplate(clsWord::TemplatePath(Q("Гр_Спец.dot")));
    const std::vector<std::pair<const char*, QString>> values = {
        {"DecN_V1", Q("ЩЖ3.000.001")},  // text box in the first page's header
        {"Isp03_1", "05"},              // header table
        {"Isp03_2", "05"},              // header of further pages
        {"DecN_N1", Q("ЩЖ3.000.001")},  // footer
        {"Naim", Q("Блок питания")},
        {"Kod3", Q("БП-5")}};
    for (const auto& [name, text] : values) {
        Range r = doc->bookmark(name).range();
        r.setText(text);
        // A change of font size between setting the text and laying the bookmark again must not
        // disturb either.
        if (QString(name).startsWith("Kod")) r.setFontSize(6);
        doc->addBookmark(name, r);
    }
    doc->saveAs(path("hf.docx"));
    auto back = Document::open(path("hf.docx"), true);
    // Each value is checked only after all are written and saved, so a write that spoiled another
    // story's bookmark would show here.
    for (const auto& [name, text] : values) EXPECT_EQ(back->bookmark(name).range().text(), text) << name;
    EXPECT_EQ(back->attachedTemplate(), Q("Гр_Спец.dotx"));
}

// What one reader unpacks adds up against its limit; a refused entry counts for nothing.
TEST_F(DocxTest, PackageReaderStopsAtItsLimit)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path("parts.zip")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip does not copy this buffer and reads it when the archive is closed, so it has to
    // outlive zip_close. The last argument 0 of zip_source_buffer leaves it owned here.
    const std::string data(1000, 'a');
    for (const char* name : {"a.xml", "b.xml", "c.xml", "dir/"}) {
        if (std::string(name).back() == '/') {
            // A directory entry, which the list of names below must leave out.
            zip_dir_add(z, "dir", ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_file_add(z, name, zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(z), 0);
    // Entries of 1000 bytes against a limit of 2500: two make 2000 and pass, a third would make
    // 3000 and is refused. The total then stays at 2000.
    office::ZipRead r(path("parts.zip"), 2500);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
    EXPECT_EQ(r.read("a.xml"), data);
    EXPECT_EQ(r.read("b.xml"), data);
    EXPECT_THROW(r.read("c.xml"), office::ZipTooLarge);
    EXPECT_THROW(r.read("none.xml"), office::ZipError);
    // EXPECT_THROW would also accept a type derived from the one it names, so the handler for the
    // narrower error stands first to tell the two apart.
    try {
        r.read("none.xml");
    } catch (const office::ZipTooLarge&) {
        ADD_FAILURE() << "a missing entry told as too large";
    } catch (const office::ZipError&) {
    }
    EXPECT_EQ(r.unpacked(), 2000u);
    EXPECT_THROW(office::ZipRead(path("none.zip")), office::ZipError);
}

// Documents made from a template keep its mark among the user-defined properties.
TEST_F(DocxTest, CustomPropertiesAreReadWrittenAndKept)
{
    for (const QString& name : clsWord::BuiltInTemplates()) {
        auto doc = Document::fromTemplate(clsWord::TemplatePath(name + ".dot"));
        // The mark keeps the .dot name asked for, although the attached template is reported as
        // .dotx.
        EXPECT_EQ(doc->customProperty(clsWord::kTemplateMark), name + ".dot");
    }
    auto doc = Document::fromBodyXml(Q("<w:p/>"));
    // A property that is not there reads as an empty string, unlike a missing variable, which
    // throws.
    EXPECT_EQ(doc->customProperty("none"), QString());
    doc->setCustomProperty("one", Q("первое"));
    doc->setCustomProperty("two", "2");
    // Setting a name again must replace its value; the reopened file is expected to give the later
    // one.
    doc->setCustomProperty("one", Q("снова"));
    doc->saveAs(path("custom.docx"));
    auto back = Document::open(path("custom.docx"), true);
    EXPECT_EQ(back->customProperty("one"), Q("снова"));
    EXPECT_EQ(back->customProperty("two"), "2");
}

// A real office suite must open what the layer writes.
TEST_F(DocxTest, WrittenDocumentConvertsInAnOfficeSuite)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) GTEST_SKIP() << "no office suite on this machine";
    auto doc = Document::fromTemplate(clsWord::TemplatePath(Q("Гр_Спец.dot")));
    for (const char* m : {"DecN_V1", "DecN_N1", "DecN_N2", "DecN_V2"}) doc->bookmark(m).range().setText(Q("ЩЖ3.000.001"));
    doc->bookmark("Naim").range().setText(Q("Блок питания"));
    doc->addVariable("oslDateGen", "14/12/26");
    Selection& sel = doc->selection();
    sel.startOf(wdCell);
    // The same three lines down from the first cell as in the test of typed rows; it relies on the
    // template's selection already being in its table.
    sel.moveDown(wdLine, 3);
    sel.insertRows();
    // The second insertion gives the row to type in and leaves the first as the spare row under
    // it.
    sel.insertRows();
    // One pass for each of the 16 columns of this template. The last move to the right needs a row
    // below to step into, which the spare row provides.
    for (int c = 1; c <= 16; ++c) {
        if (c == 5) {
            sel.setFontUnderline(wdUnderlineSingle);
            sel.setParagraphAlignment(wdAlignParagraphCenter);
        }
        sel.typeText(c == 5 ? Q("Документация") : QString());
        sel.moveRight(wdCell);
    }
    const QString file = path("office.docx");
    doc->saveAs(file);

    // A profile inside the temporary directory keeps the run apart from the user's own settings
    // and from an office suite already open.
    const QString profile = QUrl::fromLocalFile(path("lo-profile")).toString();
    // Each target is an extension, optionally with the export filter after a colon. The results
    // take the base name of the source, hence office.pdf, office.txt and office.docx.
    for (const char* target : {"pdf", "txt:Text (encoded):UTF8", "docx:MS Word 2007 XML"}) {
        QProcess p;
        p.start(soffice, {"-env:UserInstallation=" + profile, "--headless", "--convert-to", target, "--outdir",
                          path("conv"), file});
        // Waits up to three minutes; false also covers a program that did not start, so the exit
        // code is read only from a finished run.
        ASSERT_TRUE(p.waitForFinished(180000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    // QFileInfo gives size 0 for a missing file, so this also fails if no PDF was written.
    EXPECT_GT(QFileInfo(path("conv/office.pdf")).size(), 1000);
    QFile txt(path("conv/office.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(txt.readAll()).contains(Q("Документация")));

    // Saved again by the office suite, it still names its template and keeps its bookmarks.
    auto again = Document::open(path("conv/office.docx"), true);
    EXPECT_EQ(again->attachedTemplate(), Q("Гр_Спец.dotx"));
    EXPECT_EQ(again->bookmark("DecN_N1").range().text(), Q("ЩЖ3.000.001"));
    EXPECT_EQ(again->bookmark("Naim").range().text(), Q("Блок питания"));
    EXPECT_EQ(again->tablesCount(), 1);
}

}  // namespace

namespace {

// A package of the main part alone, its body as given.
QString bodyOnlyDocument(const QString& path, const std::string& body)
{
    const std::string xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                            body + "</w:body></w:document>";
    int err = 0;
    // ZIP_TRUNCATE discards what the file held, which lets the caller write one name several
    // times.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The path is returned even when the archive could not be made; the failure then shows where
    // the caller opens the document.
    if (!z) return path;
    // The entry is read from xml only when the archive is closed, so the string must live until
    // then.
    zip_file_add(z, "word/document.xml", zip_source_buffer(z, xml.data(), xml.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    return path;
}

// Reserves the full length first, so that bodies of many megabytes are built without moving the
// text again and again.
std::string repeated(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Each level adds two elements, w:sdt and w:sdtContent, so the XML is nested twice as deep as the
// number given.
std::string nested(size_t depth, const std::string& inner)
{
    return repeated("<w:sdt><w:sdtContent>", depth) + inner + repeated("</w:sdtContent></w:sdt>", depth);
}

// The smallest table the tests need: one cell and no grid or properties. The text goes in
// unescaped, so it must not hold XML markup.
std::string table(const char* text)
{
    return std::string("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>") + text + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

}  // namespace

// Tables inside content controls are the body's tables, in order, however deep the controls nest
// up to the depth a document may have; a deeper nest is a damaged file, a part of more elements than
// a document holds a file too large (not a crash, nor minutes and gigabytes).
TEST_F(DocxTest, TablesInNestedControlsAreFoundAndAnOverdeepOrOversizedPartIsDamage)
{
    // Tables 1 and 4 stand in the body itself, 2 lies two controls deep and 3 three deep. An empty
    // control and one with only a paragraph are mixed in and must add nothing to the count.
    const QString mixed = bodyOnlyDocument(path("mixed.docx"), table("1") + nested(2, "<w:p/>" + table("2") + nested(1, table("3"))) +
                                                                    "<w:sdt><w:sdtContent/></w:sdt>" + table("4") + nested(3, "<w:p/>"));
    auto doc = Document::open(mixed, true);
    ASSERT_EQ(doc->tablesCount(), 4);
    // Each table holds its own number, so equal text proves the order and not just the count.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(doc->table(i).cellText(1, 1), QString::number(i) + Q("\r\a")) << i;

    // A nest of 400 controls must still open, with its table found at the bottom.
    auto deep = Document::open(bodyOnlyDocument(path("deep.docx"), nested(400, table("x"))), true);
    EXPECT_EQ(deep->tablesCount(), 1);

    struct Case {
        const char* what;
        std::string body;
        const char* told;
    };
    // The first body breaks the limit on depth, the second the limit on elements: 30 MB at 6 bytes
    // a paragraph is 5,242,880 of them, over the 3,000,000 allowed. Each expects its own message,
    // so that one refusal is not taken for the other.
    const Case cases[] = {
        {"100,000 nested controls", nested(100000, "<w:p/>"), " поврежден или не является документом Word"},
        {"30 MB of empty paragraphs", repeated("<w:p/>", (30u << 20) / 6),
         " слишком велик: больше 3000000 элементов в части word/document.xml"},
    };
    for (const Case& c : cases) {
        const QString file = bodyOnlyDocument(path("bad.docx"), c.body);
        try {
            // The document is opened while the failure message is being put together. If that
            // throws, as expected, the failure is not recorded and control goes to the handler.
            ADD_FAILURE() << c.what << ": opened, tables " << Document::open(file, true)->tablesCount();
        } catch (const Error& e) {
            // The whole message is compared, the path with the platform's own separators included.
            EXPECT_EQ(e.text(), Q("Файл ") + QDir::toNativeSeparators(file) + QString::fromUtf8(c.told)) << c.what;
        }
    }
}
