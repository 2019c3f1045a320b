/*
 * Checks the two ways a list leaves the program: as an RTF table on the clipboard and as a
 * spreadsheet workbook. Small lists are built on a hidden window, exported, and the result is
 * compared with expected bytes or read back from the written file. Workbook contents are read
 * through a second xl::Application, while borders, fonts and alignment are taken from the XML
 * inside the file. The export tests share the program's one spreadsheet application object, so
 * their fixture drops it before and after a test. ScriptedUi has to exist before an export runs,
 * since it records opened documents and supplies the answers to messages.
 */
#include "common/ScriptedUi.h"
#include "common/ZipEntry.h"
#include "controls/StringConcat.h"
#include "controls/cListView.h"
#include "controls/mClipBoard.h"
#include "controls/mMain_Export.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <memory>
#include <string>

namespace {

// A list on a hidden window: columns with the given widths and heads, rows of texts.
struct TestList {
    // The window is declared first so that it is destroyed last, after the list that was created
    // in it. Holding both by pointer also lets specList return the object by value without moving
    // the widgets themselves.
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    std::unique_ptr<cListView> lv = std::make_unique<cListView>();

    TestList(const std::vector<std::pair<QString, int>>& cols, const std::vector<QStringList>& rows)
    {
        top->resize(800, 400);
        lv->Create(top.get(), LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 800, 400);
        lv->SetStyleEx(0x23);
        for (int c = 0; c < int(cols.size()); ++c)
            lv->AddColumn(c, cols[size_t(c)].first, cols[size_t(c)].second);
        // The first text creates the item and the others fill its further columns. A row without
        // texts still gives an item, since value(0) returns an empty string there.
        for (const QStringList& r : rows) {
            const int i = lv->AddItem(r.value(0));
            for (int c = 1; c < r.size(); ++c)
                lv->ItemText(c, i, r[c]);
        }
        // Widths are set after the columns exist, so that 0 hides a column.
        for (int c = 0; c < int(cols.size()); ++c)
            lv->columnWidth(c, cols[size_t(c)].second);
    }
    // Adds zero-based rows to the selection; rows selected earlier stay selected.
    void select(std::initializer_list<int> rows)
    {
        for (int r : rows)
            lv->ItemSelected(r, true);
    }
};

// The expected RTF is written as raw strings, so a backslash here is one backslash in the output.
// Adjacent literals join without a separator, and a blank or line break added inside one would
// break the byte comparison.
const char* kHeader =
    R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\froman\fprq2\fcharset204{\*\fname Times New Roman;}Times New Roman CYR;})"
    R"({\f1\froman\fprq2\fcharset0 Times New Roman;}{\f2\fswiss\fcharset204{\*\fname Arial;}Arial CYR;}})";
const char* kRowDef =
    R"(\trowd\trbrdrl\brdrs\brdrw10 \trbrdrt\brdrs\brdrw10 \trbrdrr\brdrs\brdrw10 \trbrdrb\brdrs\brdrw10 \trpaddl108\trpaddr108\trpaddfl3\trpaddfr3)";
// Head cells have borders of width 20 and data cells of width 10. Both texts end in \cellx, so the
// right edge of the cell has to be appended directly after them.
const char* kHead = R"(\clbrdrl\brdrw20\brdrs\clbrdrt\brdrw20\brdrs\clbrdrr\brdrw20\brdrs\clbrdrb\brdrw20\brdrs \cellx)";
const char* kData = R"(\clbrdrl\brdrw10\brdrs\clbrdrt\brdrw10\brdrs\clbrdrr\brdrw10\brdrs\clbrdrb\brdrw10\brdrs \cellx)";

// Counts occurrences of needle. The search resumes one byte after a hit, so overlapping matches
// would count too.
int count(const QByteArray& hay, const QByteArray& needle)
{
    int n = 0;
    for (qsizetype i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + 1))
        ++n;
    return n;
}

} // namespace

// ---- the string builder

TEST(StringConcatTest, GrowsByWholeStepsLargerThanTheShortfall)
{
    // The buffer grows by (shortfall / 4000 + 1) * 4000. From empty, 3000 characters give 4000;
    // 2000 more are 1000 short and give 8000. A shortfall of exactly 4000 yields two steps, so the
    // second builder goes straight to 8000.
    StringConcat s;
    s.Add(QString(3000, 'a'));
    EXPECT_EQ(s.lngAllocated(), 4000);
    s.Add(QString(2000, 'b'));
    EXPECT_EQ(s.lngAllocated(), 8000);
    EXPECT_EQ(s.lngUsed(), 5000);
    EXPECT_EQ(s.GetStr(), QString(3000, 'a') + QString(2000, 'b'));

    StringConcat exact; // a shortfall of exactly one step grows by two
    exact.Add(QString(4000, 'x'));
    EXPECT_EQ(exact.lngAllocated(), 8000);
    // Adding a null string must leave the used length as it was.
    exact.Add(QString());
    EXPECT_EQ(exact.lngUsed(), 4000);
}

// ---- the clipboard table

TEST(ClipboardRtf, TwoOfFiveRowsWithAHiddenMiddleColumnByteForByte)
{
    // With 15 twips per pixel the first column ends at 100 * 15 = 1500 and the third at 1500 + 200
    // * 15 = 4500. The ID column of width 0 gets no cell and moves no edge.
    TestList t({{"Поз.", 100}, {"ID", 0}, {"Обозначение", 200}},
               {{"1", "11", "АБВГ.1"}, {"2", "12", "a{b}\\c"}, {"3", "13", "x"}, {"4", "14", "Ж"}, {"5", "15", "y"}});
    t.select({1, 3});
    qint64 step = 0;
    const QByteArray rtf = mClipBoard::BuildRtfTable(*t.lv, 15, &step);

    QByteArray want = kHeader;
    want += kRowDef;
    want += QByteArray(kHead) + "1500" + kHead + "4500";
    want += R"(\pard\intbl\f0\fs16 )" + mClipBoard::ToCp1251("Поз.") + R"(\cell )" + mClipBoard::ToCp1251("Обозначение") + R"(\cell\row)";
    // Rows 1 and 3 were selected by zero-based index, so the texts in the first column are 2 and
    // 4.
    for (const char* r : {"2", "4"}) {
        want += kRowDef;
        want += QByteArray(kData) + "1500" + kData + "4500";
        want += QByteArray(R"(\pard\intbl\f0\fs16 )") + r + R"(\cell )";
        // Braces and the backslash are RTF syntax and must arrive escaped, while the Cyrillic
        // letter is written as its single byte in code page 1251.
        want += QByteArray(r) == "2" ? QByteArray(R"(a\{b\}\\c)") : mClipBoard::ToCp1251("Ж");
        want += R"(\cell\row)";
    }
    want += R"(\pard\par})";
    EXPECT_EQ(rtf.toStdString(), want.toStdString());
    EXPECT_EQ(step, 8000);
    EXPECT_EQ(mClipBoard::ToCp1251("Ж"), QByteArray("\xC6"));
}

TEST(ClipboardRtf, RightEdgesAreCumulativeTwipsInEveryRow)
{
    TestList t({{"a", 100}, {"b", 50}, {"c", 200}}, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    t.select({0, 2});
    const QByteArray rtf = mClipBoard::BuildRtfTable(*t.lv, 15);
    // The closing backslash is part of the search text so that 1500 does not also match a longer
    // number such as 15000. The edges add up: 1500, then 1500 + 750 = 2250, then 2250 + 3000 =
    // 5250.
    for (const char* e : {"\\cellx1500\\", "\\cellx2250\\", "\\cellx5250\\"})
        EXPECT_EQ(count(rtf, e), 3) << e; // head row and the two rows
    EXPECT_EQ(count(rtf, "\\row"), 3);
}

TEST(ClipboardRtf, WideTablesKeepTheirEdgesAndForeignCharactersAreEscaped)
{
    // Three columns of 1500 pixels end at 3 * 1500 * 15 = 67500 twips, which does not fit a signed
    // 16-bit number.
    TestList t({{"a", 1500}, {"b", 1500}, {"c", 1500}}, {{"α", "€№ё", "😀"}});
    t.select({0});
    const QByteArray rtf = mClipBoard::BuildRtfTable(*t.lv, 15);
    EXPECT_NE(rtf.indexOf("\\cellx67500\\"), -1); // past 32767 twips
    EXPECT_NE(rtf.indexOf(" \\u945?\\cell"), -1);
    EXPECT_NE(rtf.indexOf(" \x88\xB9\xB8\\cell"), -1);            // in code page 1251
    EXPECT_NE(rtf.indexOf(" \\u-10179?\\u-8704?\\cell"), -1); // a surrogate pair, unit by unit
    // The table text itself must hold no zero byte; the closing zero of one clipboard format is
    // added later, outside BuildRtfTable.
    for (const char c : rtf)
        EXPECT_NE(c, '\0');
}

TEST(ClipboardRtf, EscapesAndLineBreaks)
{
    EXPECT_EQ(mClipBoard::RtfEscape("a{b}\\c"), "a\\{b\\}\\\\c");
    // A carriage return with a line feed counts as one break, not two. The blank after \line and
    // \tab ends the control word and is not part of the text.
    EXPECT_EQ(mClipBoard::RtfEscape("1\r\n2\n3\t4"), "1\\line 2\\line 3\\tab 4");
}

TEST(ClipboardRtf, HundredRowsUseTheLargeStepWithTheSameText)
{
    std::vector<QStringList> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({QString::number(i), QStringLiteral("строка %1").arg(i)});
    TestList t({{"n", 40}, {"t", 80}}, rows);
    // Selecting 99 rows stays just below the limit at which the builder changes its growth step,
    // and row 99, selected later, reaches it.
    for (int i = 0; i < 99; ++i)
        t.lv->ItemSelected(i, true);
    qint64 step = 0;
    const QByteArray rtf99 = mClipBoard::BuildRtfTable(*t.lv, 15, &step);
    EXPECT_EQ(step, 8000);
    t.lv->ItemSelected(99, true);
    const QByteArray rtf100 = mClipBoard::BuildRtfTable(*t.lv, 15, &step);
    EXPECT_EQ(step, 60000);
    // The hundredth row is the only difference.
    const QByteArray end = "\\pard\\par}";
    ASSERT_TRUE(rtf99.endsWith(end));
    const qsizetype lastRow = rtf100.lastIndexOf(QByteArray(kRowDef));
    // Cutting the longer text before its last row and closing it again must give the shorter text,
    // which shows that the step affects allocation and not content. The count below is 101 because
    // the head row ends in \row as well.
    EXPECT_EQ(rtf100.left(lastRow) + end, rtf99);
    EXPECT_EQ(count(rtf100, "\\row"), 101);
}

TEST(ClipboardRtf, NothingToCopy)
{
    // Three cases give an empty result: a single visible column, no selected row, and no visible
    // column.
    TestList one({{"a", 100}}, {{"1"}});
    one.select({0});
    EXPECT_TRUE(mClipBoard::BuildRtfTable(*one.lv, 15).isEmpty());
    TestList none({{"a", 100}, {"b", 100}}, {{"1", "2"}});
    EXPECT_TRUE(mClipBoard::BuildRtfTable(*none.lv, 15).isEmpty());
    TestList hidden({{"a", 0}, {"b", 0}}, {{"1", "2"}});
    hidden.select({0});
    EXPECT_TRUE(mClipBoard::BuildRtfTable(*hidden.lv, 15).isEmpty());

    ScriptedUi user;
    // With no table to copy, the clipboard must be left as it is. The size check would notice an
    // added format, and the entry put here stands for what the user copied before.
    user.clipboard["text/plain"] = "before";
    mClipBoard::LVSelectToClipBoard(*none.lv);
    EXPECT_EQ(user.clipboard.size(), 1);
}

TEST(ClipboardRtf, PutsTheTableUnderTheRichTextFormats)
{
    TestList t({{"a", 100}, {"b", 100}}, {{"1", "2"}, {"3", "4"}});
    t.select({1});
    ScriptedUi user;
    mClipBoard::LVSelectToClipBoard(*t.lv);
    // The clipboard function measures with the screen's own twips per pixel, so the expected table
    // has to use the same factor and not the fixed 15 of the other tests.
    const QByteArray rtf = mClipBoard::BuildRtfTable(*t.lv, ScreenTwipsPerPixelX());
    EXPECT_EQ(user.clipboard.value("text/rtf"), rtf);
    EXPECT_EQ(user.clipboard.value("application/rtf"), rtf);
    // Under this format name the data ends in one zero byte, which the two MIME formats do not
    // have.
    EXPECT_EQ(user.clipboard.value("Rich Text Format"), rtf + '\0');
    EXPECT_FALSE(Ses().SplashShown);
    EXPECT_EQ(frmSplash::Loaded(), nullptr);
    EXPECT_TRUE(user.messages().empty());
}

// ---- the spreadsheet export

namespace {

// What the written file says about one cell's format.
struct CellFormat {
    std::string left, right, top, bottom, hAlign, vAlign;
    double fontSize = 0;
    std::string numFmt;
};

// Reads the sheet and style XML straight out of the written file, so that formats are checked
// without going through the library that wrote them. load_buffer makes its own copy, so the two
// local strings may go once the constructor ends.
class WrittenBook {
public:
    explicit WrittenBook(const QString& file)
    {
        const std::string s = zipEntry(file, "xl/worksheets/sheet1.xml");
        const std::string st = zipEntry(file, "xl/styles.xml");
        sheet.load_buffer(s.data(), s.size());
        styles.load_buffer(st.data(), st.size());
    }
    // Follows the indexes of the file format: the cell's s attribute selects an xf in cellXfs, and
    // that xf names its border, font and number format by index or id. Missing nodes and
    // attributes read as empty text or 0, so an absent border line gives an empty string, and so
    // does one whose cell is absent from the sheet if style 0 has no borders.
    CellFormat format(const char* ref) const
    {
        CellFormat f;
        const auto c = sheet.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
        const int xfIndex = c.attribute("s").as_int();
        const auto ss = styles.child("styleSheet");
        const auto xf = nth(ss.child("cellXfs"), "xf", xfIndex);
        const auto b = nth(ss.child("borders"), "border", xf.attribute("borderId").as_int());
        f.left = b.child("left").attribute("style").value();
        f.right = b.child("right").attribute("style").value();
        f.top = b.child("top").attribute("style").value();
        f.bottom = b.child("bottom").attribute("style").value();
        f.hAlign = xf.child("alignment").attribute("horizontal").value();
        f.vAlign = xf.child("alignment").attribute("vertical").value();
        const auto font = nth(ss.child("fonts"), "font", xf.attribute("fontId").as_int());
        f.fontSize = font.child("sz").attribute("val").as_double();
        const int fmtId = xf.attribute("numFmtId").as_int();
        // 49 is the built-in id of the text format and has no entry of its own in numFmts. A
        // format listed there replaces the value set here.
        f.numFmt = fmtId == 49 ? "@" : std::to_string(fmtId);
        for (auto n : ss.child("numFmts").children("numFmt"))
            if (n.attribute("numFmtId").as_int() == fmtId)
                f.numFmt = n.attribute("formatCode").value();
        return f;
    }
    std::string activeCell() const
    {
        return sheet.select_node("//selection").node().attribute("activeCell").value();
    }
    pugi::xml_document sheet, styles;

private:
    // Returns the child called name at the zero-based position i, counting i down over the
    // matches. Past the end it returns a null node, on which further reads give empty values.
    static pugi::xml_node nth(pugi::xml_node parent, const char* name, int i)
    {
        for (auto n : parent.children(name))
            if (i-- == 0)
                return n;
        return {};
    }
};

class ExportTest : public ::testing::Test {
protected:
    // The application object is program-wide and outlives a single export. Dropping it here makes
    // the workbook counts in a test start from zero.
    void SetUp() override { Ctl().xlApp.reset(); }
    void TearDown() override { Ctl().xlApp.reset(); }
};

// A specification list: five columns, the ID column hidden.
TestList specList()
{
    // The texts 001 and 12,5 look like numbers and the braces and backslash look like markup, so
    // any conversion on the way into a cell would show. The empty text in the last row covers a
    // blank cell inside the table.
    TestList t({{"ID", 0}, {"Поз.", 40}, {"Обозначение", 160}, {"Наименование", 200}, {"Кол.", 40}},
               {{"11", "1", "АБВГ.123456.002", "Крышка", "001"},
                {"12", "2", "АБВГ.123456.003", "a{b}\\c", "2"},
                {"13", "10", "", "Винт М3", "12,5"}});
    t.lv->CurrDataType(1);
    t.lv->CurrSpcPN("АБВГ.123456.001");
    t.lv->CurrSpcKN("Корпус");
    return t;
}

} // namespace

TEST(ExportTitleTest, ByListType)
{
    // Types 1, 7 and 40 put both texts into the title. Types 50 and 51 use the first one as a
    // class name and ignore the second, and type 53 gets no title.
    EXPECT_EQ(mMain::ExportTitle(1, "АБВГ.123456.001", "Корпус"), "Спецификация. Сборка АБВГ.123456.001 Корпус");
    EXPECT_EQ(mMain::ExportTitle(7, "P", "K"), "Спецификация. Деталь P K");
    EXPECT_EQ(mMain::ExportTitle(40, "P", "K"), "BOM. Сборка P K");
    EXPECT_EQ(mMain::ExportTitle(50, "Корпуса", "K"), "Класс Корпуса. Список сборок");
    EXPECT_EQ(mMain::ExportTitle(51, "Валы", "K"), "Класс Валы. Список деталей");
    EXPECT_EQ(mMain::ExportTitle(53, "P", "K"), "");
}

TEST_F(ExportTest, WritesTitleHeadsTextCellsAndBorders)
{
    ScriptedUi user;
    TestList t = specList();
    ASSERT_TRUE(mMain::ExportLVToExcel(*t.lv));
    EXPECT_FALSE(Ses().SplashShown);
    ASSERT_TRUE(Ctl().xlApp);
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    const QString file = user.openedDocuments[0];
    EXPECT_TRUE(file.startsWith(user.exportDir()));

    xl::Application reader;
    // Sheets, rows and columns count from 1 here. Row 1 holds the title, row 2 the heads and rows
    // 3 to 5 the three items, hence a last row of 5.
    xl::Worksheet& ws = reader.openWorkbook(file).worksheet(1);
    EXPECT_EQ(ws.text(1, 1), "Спецификация. Сборка АБВГ.123456.001 Корпус");
    EXPECT_EQ(ws.lastColumn(), 4); // the hidden ID column is left out
    EXPECT_EQ(ws.lastRow(), 5);
    const QStringList heads = {"Поз.", "Обозначение", "Наименование", "Кол."};
    for (int c = 1; c <= 4; ++c)
        EXPECT_EQ(ws.text(2, c), heads[c - 1]);
    EXPECT_EQ(ws.value(3, 4), QVariant("001")); // text, not the number 1
    EXPECT_EQ(ws.value(4, 3), QVariant("a{b}\\c"));
    EXPECT_EQ(ws.value(5, 1), QVariant("10"));
    EXPECT_EQ(ws.value(5, 4), QVariant("12,5"));

    const WrittenBook book(file);
    // Head row: top and bottom; right edge on the last column only; inner verticals; no left edge.
    const CellFormat a2 = book.format("A2"), d2 = book.format("D2");
    EXPECT_EQ(a2.left, "");
    EXPECT_EQ(a2.right, "thin");
    EXPECT_EQ(a2.top, "thin");
    EXPECT_EQ(a2.bottom, "thin");
    EXPECT_EQ(d2.right, "thin");
    EXPECT_EQ(d2.left, "thin");
    // A middle data row has no horizontal lines; the last row closes the table.
    const CellFormat b4 = book.format("B4"), c5 = book.format("C5");
    EXPECT_EQ(b4.top, "");
    EXPECT_EQ(b4.bottom, "");
    EXPECT_EQ(b4.left, "thin");
    EXPECT_EQ(b4.right, "thin");
    EXPECT_EQ(c5.bottom, "thin");
    for (const char* ref : {"A2", "B4", "D5"}) {
        const CellFormat f = book.format(ref);
        EXPECT_EQ(f.numFmt, "@") << ref;
        EXPECT_DOUBLE_EQ(f.fontSize, 8) << ref;
        EXPECT_EQ(f.hAlign, "left") << ref;
        EXPECT_EQ(f.vAlign, "center") << ref;
    }
    EXPECT_EQ(book.activeCell(), "A2");
    // The columns fit the table, not the long title in A1.
    const auto cols = book.sheet.select_node("//cols").node();
    // The width stays 0 if no col element starts at column 1, which the first check below would
    // catch.
    double widthA = 0;
    for (auto col : cols.children("col"))
        if (col.attribute("min").as_int() == 1)
            widthA = col.attribute("width").as_double();
    EXPECT_GT(widthA, 0);
    EXPECT_LT(widthA, 20);
}

TEST_F(ExportTest, OneApplicationForEveryExportAndNothingShownForANarrowList)
{
    ScriptedUi user;
    // A list with one column counts as a successful export and creates a workbook, but nothing is
    // written for the user to see, so no document is opened.
    TestList narrow({{"a", 100}}, {{"1"}});
    ASSERT_TRUE(mMain::ExportLVToExcel(*narrow.lv));
    ASSERT_TRUE(Ctl().xlApp);
    xl::Application* app = Ctl().xlApp.get();
    EXPECT_EQ(app->workbookCount(), 1);
    EXPECT_TRUE(user.openedDocuments.empty());

    TestList other({{"a", 50}, {"b", 50}}, {{"1", "2"}});
    other.lv->CurrDataType(53);
    ASSERT_TRUE(mMain::ExportLVToExcel(*other.lv));
    EXPECT_EQ(Ctl().xlApp.get(), app);
    EXPECT_EQ(app->workbookCount(), 2);
    ASSERT_EQ(user.openedDocuments.size(), 1u); // the empty workbook is not shown
    xl::Application reader;
    EXPECT_EQ(reader.openWorkbook(user.openedDocuments[0]).worksheet(1).text(1, 1), "");

    // Without rows the heads are still written, so the table ends in row 2.
    TestList empty({{"a", 50}, {"b", 50}}, {});
    ASSERT_TRUE(mMain::ExportLVToExcel(*empty.lv));
    ASSERT_EQ(user.openedDocuments.size(), 2u);
    EXPECT_EQ(reader.openWorkbook(user.openedDocuments[1]).worksheet(1).lastRow(), 2);
}

TEST_F(ExportTest, AFailureIsReportedAndTheNextExportWorks)
{
    ScriptedUi user;
    TestList t = specList();
    // Directories cannot be created under /proc, so saving fails there even for a privileged user.
    xl::Application::setExportDir("/proc/osl-cannot-be-here");
    // The answer has to be queued before the call, because the message appears while the export is
    // still running.
    user.answerMsg(ui::vbOK);
    EXPECT_FALSE(mMain::ExportLVToExcel(*t.lv));
    EXPECT_EQ(user.last().title, "mMain:ExportLVToExcel");
    EXPECT_EQ(user.last().icon, ui::vbCritical);
    EXPECT_FALSE(Ses().SplashShown);
    EXPECT_FALSE(ui::IsWaitCursor());
    ASSERT_TRUE(Ctl().xlApp);
    EXPECT_EQ(Ctl().xlApp->workbookCount(), 0); // the broken workbook is gone

    // The same list and the same application object are used again, so the failed attempt must
    // have left neither of them in a state that blocks the next export.
    xl::Application::setExportDir(user.exportDir());
    EXPECT_TRUE(mMain::ExportLVToExcel(*t.lv));
    EXPECT_EQ(user.openedDocuments.size(), 1u);
}

// Without a folder of its own for the test, a workbook goes where the installation says: the setting
// ExportFolder of its settings file, overridden by OSL_EXPORTFOLDER, and the user's documents without
// either.
TEST_F(ExportTest, WorkbooksAreWrittenIntoTheInstallationsExportFolder)
{
    ScriptedUi user;
    QTemporaryDir inst;
    ASSERT_TRUE(inst.isValid());
    {
        // The settings file lies beside the database and shares its base name: Base.ini for the
        // Base.mdb set below.
        QFile ini(inst.filePath("Base.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("ExportFolder=" + inst.filePath("shared/exports") + "\n").toUtf8());
    }
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points into the temporary folder so that the last case, which falls back to the user's
    // documents, cannot reach the real home directory. The old value is put back at the end.
    qputenv("HOME", QFile::encodeName(inst.filePath("home")));
    // Values inherited from the environment of the test run would take precedence over the
    // settings file and hide what is tested.
    for (const char* v : {"OSL_EXPORT_DIR", "OSL_EXPORTFOLDER", "OSL_SETTINGS"})
        qunsetenv(v);
    dao::Settings::SetDatabasePath(inst.filePath("Base.mdb"));
    xl::Application::setExportDir(QString());
    TestList t = specList();
    struct {
        const char* env; // OSL_EXPORTFOLDER
        QString folder;
    } cases[] = {
        {nullptr, inst.filePath("shared/exports")},
        {"env", inst.filePath("env")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "file");
        if (c.env)
            qputenv("OSL_EXPORTFOLDER", QFile::encodeName(inst.filePath(c.env)));
        const size_t before = user.openedDocuments.size();
        ASSERT_TRUE(mMain::ExportLVToExcel(*t.lv));
        ASSERT_EQ(user.openedDocuments.size(), before + 1);
        EXPECT_EQ(QFileInfo(user.openedDocuments.back()).absolutePath(), c.folder);
        EXPECT_TRUE(QFileInfo::exists(user.openedDocuments.back()));
    }
    qunsetenv("OSL_EXPORTFOLDER");
    // With the variable and the settings file both gone, the folder has to come from the home
    // directory.
    QFile::remove(inst.filePath("Base.ini"));
    EXPECT_TRUE(xl::Application::exportDir().startsWith(inst.filePath("home") + "/"))
        << xl::Application::exportDir().toStdString();
    qputenv("HOME", oldHome);
    dao::Settings::SetDatabasePath(QString());
    xl::Application::setExportDir(user.exportDir());
}

// ---- checked by a real spreadsheet program when one is installed

TEST_F(ExportTest, OfficeSuiteConvertsTheExport)
{
    QString soffice;
    // The first name found on the path is used; the second is looked up when the first is missing.
    for (const char* n : {"libreoffice", "soffice"})
        if (soffice.isEmpty())
            soffice = QStandardPaths::findExecutable(n);
    if (soffice.isEmpty())
        GTEST_SKIP() << "libreoffice is not installed";
    ScriptedUi user;
    TestList t = specList();
    ASSERT_TRUE(mMain::ExportLVToExcel(*t.lv));
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    QTemporaryDir out, profile;
    QProcess p;
    // The separate profile keeps the conversion apart from an office program already running for
    // this user. The filter options ask for commas, double quotes and UTF-8, on which the
    // comparisons below rely.
    p.start(soffice, {"-env:UserInstallation=file://" + profile.path(), "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out.path(), user.openedDocuments[0]});
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList csv = QDir(out.path()).entryList({"*.csv"});
    ASSERT_EQ(csv.size(), 1);
    QFile f(out.filePath(csv[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // The title row is compared by its beginning, because the converter may add separators for the
    // empty cells beside A1.
    EXPECT_TRUE(lines[0].startsWith("Спецификация. Сборка АБВГ.123456.001 Корпус"));
    EXPECT_EQ(lines[1].trimmed(), "Поз.,Обозначение,Наименование,Кол.");
    EXPECT_EQ(lines[2].trimmed(), "1,АБВГ.123456.002,Крышка,001");
    // The empty field keeps its place between two commas, and 12,5 is quoted because it contains
    // the separator.
    EXPECT_EQ(lines[4].trimmed(), "10,,Винт М3,\"12,5\"");
}
