// External codes: the code import, the write of a record's code and the link exchange of the
// replacement tables.
#include "replacement/D28Fixture.h"

#include "controls/cListView.h"
#include "import/frmAddExtID.h"
#include "import/mImport.h"
#include "platform/office/Xl.h"
#include "startup/mDocFiles.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <zip.h>

namespace {

using Rows = std::vector<std::vector<QVariant>>;

// A test here queues its answers in user, runs the import or export, then reads the recorded
// message, the tables and the workbook left open. The numbers passed as a record's type pick the
// table that holds the link: 2 is DSI, 3 is D28K, 4 is D28R, 5 is D28M. The same 3, 4 and 5 are
// the sheet names of the link exchange and the value put in flUse of a held code.
class ExtIdTest : public D28Fixture {
protected:
    // The base fixture goes first because guard, which user borrows from, belongs to it. Files the
    // program exports are sent to the temporary folder.
    void SetUp() override
    {
        D28Fixture::SetUp();
        xl::Application::setExportDir(tmp.path());
        // The stub starts nothing and returns true. setOpener hands back the opener it replaces,
        // which TearDown needs to put the old state back.
        prevOpener = xl::Application::setOpener([](const QString&, QString&) { return true; });
        user = guard.get();
    }
    // Undoes SetUp while the base fixture still stands: the process-wide opener and export folder
    // first, then the workbook and dialog that a test may have left in Ctl(), and the base last.
    void TearDown() override
    {
        xl::Application::setOpener(prevOpener);
        xl::Application::setExportDir(QString());
        // The link export and import leave their application object here after they return, so it
        // would otherwise live on into the next test.
        Ctl().xlApp.reset();
        // Slot 18 holds the code choice dialog; the pointer is null in tests that did not open it.
        if (auto* dlg = Ctl().FormHwnd[18].data())
            delete dlg;
        D28Fixture::TearDown();
    }
    // A workbook with the given sheets, written as .xlsx; returns its path. The first sheet given is
    // the book's own; each further one goes in front of the one before (as the program adds them).
    QString book(const std::vector<std::pair<QString, Rows>>& sheets, const QString& name = Q("in.xlsx"))
    {
        // With the default name a later book overwrites the earlier one, so a test that needs a
        // book again must read it before building the next or pass another name.
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        for (size_t i = 0; i < sheets.size(); ++i) {
            // A new workbook already has one sheet, so the first entry renames that one instead of
            // adding. For {"3", "4", "5"} the sheets stand in the file as 5, 4, 3.
            xl::Worksheet& ws = i == 0 ? wb.worksheet(1) : wb.addWorksheet();
            ws.setName(sheets[i].first);
            // An empty row list leaves the sheet present but blank, which the link import accepts
            // where a missing sheet is refused.
            if (!sheets[i].second.empty())
                ws.setValues(1, 1, sheets[i].second);
        }
        const QString path = tmp.filePath(name);
        wb.saveAs(path);
        return path;
    }
    // A book written part by part, as another program writes one: its sheets' rows as markup.
    QString rawBook(const std::vector<std::pair<std::string, std::string>>& sheets)
    {
        // The first namespace is that of the workbook and sheet markup; the second serves both as
        // the r: prefix and as the stem of the relationship type.
        const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const char* rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        std::string list, rels;
        std::vector<std::pair<std::string, std::string>> parts;
        // The number n ties the pieces together: the first sheet gets sheetId 1 and r:id rId1, the
        // relationship rId1 points to worksheets/sheet1.xml, and the part is stored under that
        // name. If one of them drifts, the sheet can't be found.
        for (size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
            // The rows are pasted in as they are, with no escaping, so the caller must pass
            // well-formed markup. An empty string gives a sheet with no rows.
            parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                             std::string("<worksheet xmlns=\"") + main + "\"><sheetData>" + sheets[i].second + "</sheetData></worksheet>"});
        }
        // Sheets are listed in the order given, unlike in book(), where later ones go in front.
        parts.push_back({"xl/workbook.xml", std::string("<workbook xmlns=\"") + main + "\" xmlns:r=\"" + rel + "\"><sheets>" + list +
                                                "</sheets></workbook>"});
        // Targets are relative to the folder of the workbook part, so "worksheets/sheet1.xml"
        // means "xl/worksheets/sheet1.xml".
        parts.push_back({"xl/_rels/workbook.xml.rels",
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels + "</Relationships>"});
        const QString path = tmp.filePath(Q("raw%1.xlsx").arg(++raws));
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        // With a last argument of 0, zip_source_buffer keeps a pointer to the text and does not
        // free it. The strings in parts must therefore stay alive and unmoved until zip_close,
        // which is why the loop binds by reference and not to copies.
        for (const auto& [name, text] : parts)
            zip_file_add(z, name.c_str(), zip_source_buffer(z, text.data(), text.size(), 0), 0);
        // libzip does the reading of the buffers and the writing of the file on closing, so this
        // is where a failed write shows.
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }
    // Numbers the raw books of one test (raw1.xlsx, raw2.xlsx), so a second one does not overwrite
    // the first.
    int raws = 0;
    // Builds the sheet the code import expects: named ExtID, with headings in row 1. Data row i,
    // counted from 0, lands in sheet row i + 2, so the third entry of a test is reported as A4.
    QString codesBook(const Rows& rows)
    {
        Rows all{{Q("Код"), Q("Наименование"), Q("Тип"), Q("Цена")}};
        all.insert(all.end(), rows.begin(), rows.end());
        return book({{Q("ExtID"), all}});
    }
    // A column name can't be a bound parameter, so it is put into the text of the query; the code
    // itself is bound.
    QVariant ext(const char* code, const char* column)
    {
        return value(QStringLiteral("SELECT %1 FROM ExtDbData WHERE ExtID = ?").arg(QLatin1String(column)), {Q(code)});
    }
    // Reads the link by the record's own ID (200), not by the component ID (100) that the exchange
    // sheets carry.
    QString link(const char* table, qint64 rowId)
    {
        return value(QStringLiteral("SELECT ExtIDlink FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {rowId})
            .toString();
    }

    // Removed with its files when the fixture object is destroyed, which is after TearDown.
    QTemporaryDir tmp;
    xl::Application::Opener prevOpener;
    // Borrowed from guard of the base fixture; not to be deleted here.
    ScriptedUi* user = nullptr;
};

// ---- code import

TEST_F(ExtIdTest, ImportAddsCodesWithNamesAndPricesFromRowTwoToTheLastOverEmptyRows)
{
    // Six data rows, one of them empty, give the count of 5 below. The first code has blanks
    // around it and must be stored as "A-1".
    const QString path = codesBook({{Q("  A-1 "), Q("Болт"), Q("din 933"), 12.5},
                                    {Q("A-2"), QVariant(), QVariant(), QVariant()},
                                    {Q("A-3"), Q("Шайба"), QVariant(), Q("")},
                                    {QVariant(), QVariant(), QVariant(), QVariant()},
                                    {Q("A-9"), Q("после пустой"), QVariant(), 1},
                                    {Q("A-10"), Q("вторая группа"), QVariant(), 2}});
    // Answers are queued before the call because the import asks for the file and shows its
    // message before it returns. They are taken in the order given.
    user->answerOpenFile(path).answerMsg(ui::vbOK, Q("Добавлено"));
    mImport::LoadExtID();
    const auto& box = user->last();
    EXPECT_EQ(box.rawText, Q("Добавлено записей :\t5\t"));
    EXPECT_EQ(box.title, Q("Обновление ExtID"));
    EXPECT_EQ(box.icon, ui::vbInformation);
    EXPECT_EQ(ext("A-1", "ExtName").toString(), Q("Болт [din 933]"));
    EXPECT_DOUBLE_EQ(ext("A-1", "Prise").toDouble(), 12.5);
    // The stored name is put together as name, blank, type in square brackets. With both cells
    // empty only " []" is left, and with the type missing "Шайба []".
    EXPECT_EQ(ext("A-2", "ExtName").toString(), Q(" []"));
    EXPECT_EQ(ext("A-3", "ExtName").toString(), Q("Шайба []"));
    EXPECT_DOUBLE_EQ(ext("A-3", "Prise").toDouble(), 0);
    EXPECT_EQ(ext("A-1", "flUse").toInt(), 0);
    EXPECT_EQ(ext("A-9", "ExtName").toString(), Q("после пустой []"));
    EXPECT_DOUBLE_EQ(ext("A-10", "Prise").toDouble(), 2);
    // The heading row must not become a code of its own.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = 'Код'")), 0);
}

// A row of data without its code stops nothing silently: the sheet is refused with the row named,
// and nothing of it is written.
TEST_F(ExtIdTest, ImportOfARowWithoutItsCodeWritesNothingAndNamesTheRow)
{
    // Sheet rows: C-1 in 2, nothing in 3, a name without code in 4, C-2 in 5, a price alone in 6.
    // A wholly empty row is passed over, but a single filled cell makes it a row of data, hence A4
    // and A6.
    const QString path = codesBook({{Q("C-1"), Q("Болт"), QVariant(), 1},
                                    {QVariant(), QVariant(), QVariant(), QVariant()},
                                    {QVariant(), Q("без кода"), QVariant(), 1},
                                    {Q("C-2"), Q("Винт"), QVariant(), 2},
                                    {QVariant(), QVariant(), QVariant(), 7}});
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mImport::LoadExtID();
    EXPECT_EQ(user->last().text, Q("Коды не загружены, в базу ничего не записано. Исправьте в листе \"ExtID\":\n\n"
                                   "ячейка A4: нет кода\nячейка A6: нет кода"))
        << user->last().text.toStdString();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID LIKE 'C-%'")), 0);
}

// A price a formula computed (0.1+0.2 stored as 0.30000000000000004) is the price the sheet shows:
// read again, it changes nothing.
TEST_F(ExtIdTest, AComputedNumberIsTakenAsTheSheetShowsIt)
{
    // The markup is written by hand because the cell must hold a formula together with the exact
    // stored value. Row 1 is absent, and the import still begins at row 2.
    user->answerOpenFile(rawBook({{"ExtID", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P-1</t></is></c>"
                                            "<c r=\"D2\"><f>0.1+0.2</f><v>0.30000000000000004</v></c></row>"}}))
        .answerMsg(ui::vbOK, Q("Добавлено записей :\t1\t"));
    mImport::LoadExtID();
    // Exact comparison on purpose: 0.30000000000000004 is the double right next to 0.3, and
    // EXPECT_DOUBLE_EQ would take the two as equal.
    EXPECT_EQ(ext("P-1", "Prise").toDouble(), 0.3);

    // A component ID a formula computed is the whole number shown.
    user->answerOpenFile(rawBook({{"3", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>EXT-1</t></is></c>"
                                        "<c r=\"B1\"><f>10*10.0000000000001</f><v>100.00000000000001</v></c></row>"},
                                  {"4", ""},
                                  {"5", ""}}))
        .answerMsg(ui::vbOK, Q("Добавлено записей :\t1\t"));
    mD28::ImportD28ExtIDlinks();
    // The computed 100.00000000000001 was taken as component 100, whose record is row 200.
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
}

TEST_F(ExtIdTest, ImportTwiceAddsNothingAndCountsNameAndPriceChangesApart)
{
    // One file is read twice, so all four answers are queued at once: file and message for the
    // first run, then the same for the second.
    const QString path = codesBook({{Q("B-1"), Q("Гайка"), Q("М3"), 10}, {Q("B-2"), Q("Винт"), Q("М4"), 5}});
    user->answerOpenFile(path).answerMsg(ui::vbOK).answerOpenFile(path).answerMsg(ui::vbOK);
    mImport::LoadExtID();
    // Marks the code as held between the two runs, so that an import resetting flUse on known
    // codes would show up below.
    db->exec(Q("UPDATE ExtDbData SET flUse = 3 WHERE ExtID = 'B-1'"));
    mImport::LoadExtID();
    // The lines for changed names and prices are left out when their counts are zero.
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t0\t"));

    // B-1 differs in price alone, by 0.0001; B-2 differs in name alone, since 5.0 equals the
    // stored 5. Each change must land in its own counter, 1 and 1.
    const QString changed = codesBook({{Q("B-1"), Q("Гайка"), Q("М3"), 10.0001}, {Q("B-2"), Q("Винт!"), Q("М4"), 5.0}});
    user->answerOpenFile(changed).answerMsg(ui::vbOK);
    mImport::LoadExtID();
    EXPECT_EQ(user->last().rawText,
              Q("Добавлено записей :\t0\t\rИзменено название :\t1\t\rИзменена цена :\t\t1\t"));
    EXPECT_EQ(ext("B-1", "flUse").toInt(), 3); // the holder flag is never touched
    EXPECT_EQ(ext("B-2", "ExtName").toString(), Q("Винт! [М4]"));
}

TEST_F(ExtIdTest, ImportRefusesAFirstSheetNotNamedExactlyExtID)
{
    // The first book has the right name in the wrong letter case. In the second, "Лист1" is added
    // after ExtID and so goes in front of it, which makes ExtID the second sheet.
    for (const auto& sheets : std::vector<std::vector<std::pair<QString, Rows>>>{
             {{Q("extid"), {{Q("h")}, {Q("C-1")}}}},
             {{Q("ExtID"), {{Q("h")}, {Q("C-1")}}}, {Q("Лист1"), {}}}}) {
        user->answerOpenFile(book(sheets)).answerMsg(ui::vbOK, Q("Ошибка в имени страницы"));
        mImport::LoadExtID();
        // This refusal carries the title "LoadExtID", whereas faults in the cells are shown under
        // "mImport:LoadExtID".
        EXPECT_EQ(user->last().title, Q("LoadExtID"));
        EXPECT_EQ(user->last().icon, ui::vbCritical);
    }
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = 'C-1'")), 0);
}

// A sheet is taken whole or not at all: a price that is no number leaves the table as it was, with
// every such cell named (not the first alone, nor rows before it written).
TEST_F(ExtIdTest, ImportOfAPriceThatIsNoNumberWritesNothingAndNamesEveryBadCell)
{
    // The words inf and nan and the hexadecimal 0x10 are forms that strtod-like parsers read as
    // numbers, so a plain conversion check would let them through as prices.
    for (const char* price : {"дорого", "inf", "nan", "#N/A", "0x10"}) {
        // Clears the four codes before each price, so that rows written in one pass can't be
        // mistaken for rows of the next.
        db->exec(Q("DELETE FROM ExtDbData WHERE ExtID IN ('D-1','D-2','D-3','D-4')"));
        user->answerOpenFile(codesBook({{Q("D-1"), Q("a"), Q("b"), 1}, {Q("D-2"), Q("a"), Q("b"), Q(price)},
                                        {Q("D-3"), Q("a"), Q("b"), 1}, {Q("D-4"), Q("a"), Q("b"), Q("цена?")}}))
            .answerMsg(ui::vbOK);
        mImport::LoadExtID();
        EXPECT_EQ(user->last().title, Q("mImport:LoadExtID")) << price;
        // D-2 and D-4 stand in sheet rows 3 and 5. The sound rows D-1 and D-3, one before and one
        // after the first fault, must stay out of the table too.
        EXPECT_EQ(user->last().text, Q("Коды не загружены, в базу ничего не записано. Исправьте в листе \"ExtID\":\n\n"
                                       "ячейка D3: цена «%1» не число\nячейка D5: цена «цена?» не число").arg(Q(price)))
            << price;
        EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID IN ('D-1','D-2','D-3','D-4')")), 0) << price;
    }
}

TEST_F(ExtIdTest, ImportTakesCodesAsShownOrByTheirDigitsAndRefusesOneLongerThanTheFieldWritingNothing)
{
    // Builds the sheet directly, not through codesBook, because the number format of a cell has to
    // be set. The flag adds the row with the overlong code.
    const auto codes = [&](bool withLong) {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        ws.setName(Q("ExtID"));
        // 123 gets the format 000000 below and counts as the shown "000123". 1012940000000 keeps
        // the default format, in which Excel shows so long a number with an exponent, and must
        // come in by its digits.
        Rows rows{{Q("Код"), Q("Наименование"), Q("Тип"), Q("Цена")}, {123, Q("a"), Q("b"), 1},
                  {1012940000000.0, Q("a"), Q("b"), 1}};
        // 51 characters is one over the limit of 50. This is the third data row, so the fault is
        // reported at A4.
        if (withLong)
            rows.push_back({QString(51, QChar(u'Ж')), Q("a"), Q("b"), 1});
        ws.setValues(1, 1, rows);
        ws.range(Q("A2")).setNumberFormat(Q("000000"));
        const QString path = tmp.filePath(withLong ? Q("codes-long.xlsx") : Q("codes.xlsx"));
        wb.saveAs(path);
        return path;
    };
    // The refused book goes first; after the good one, the check that neither number was written
    // would find them in the table.
    user->answerOpenFile(codes(true)).answerMsg(ui::vbOK);
    mImport::LoadExtID();
    // rawText keeps the carriage returns of the message; text gives the same breaks as line feeds.
    EXPECT_EQ(user->last().rawText, Q("Коды не загружены, в базу ничего не записано. Исправьте в листе \"ExtID\":\r\r"
                                      "ячейка A4: код длиннее 50 знаков"));
    EXPECT_EQ(user->last().title, Q("mImport:LoadExtID"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID IN ('000123', '1012940000000') OR length(ExtID) > 50")), 0);

    user->answerOpenFile(codes(false)).answerMsg(ui::vbOK, Q("Добавлено записей :\t2\t"));
    mImport::LoadExtID();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID IN ('000123', '1012940000000')")), 2);
    // Neither the bare value "123" nor an exponent form of the long number may be stored beside
    // the expected codes.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID = '123' OR ExtID LIKE '%E+%'")), 0);
}

// A database error half-way through the sheet rolls back the rows written before it.
TEST_F(ExtIdTest, ImportFailingInTheDatabaseLeavesTheTableWhole)
{
    // A name longer than its field is refused by the database at the third row.
    user->answerOpenFile(codesBook({{Q("E-1"), Q("a"), Q("b"), 1}, {Q("E-2"), Q("a"), Q("b"), 1},
                                    {Q("E-3"), QString(300, QLatin1Char('x')), Q("b"), 1}}))
        .answerMsg(ui::vbOK, Q("Коды не загружены, в базу ничего не записано."));
    // Names are not measured by the sheet check, so the fault comes up while rows are already
    // being written, inside the transaction.
    mImport::LoadExtID();
    EXPECT_EQ(user->last().title, Q("mImport:LoadExtID"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM ExtDbData WHERE ExtID LIKE 'E-%'")), 0);
    // The failing path must also close its transaction; one left open would take in the statements
    // that follow.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(ExtIdTest, ImportCancelledShowsNothing)
{
    // An empty path is what a cancelled file dialog returns.
    user->answerOpenFile(QString());
    mImport::LoadExtID();
    EXPECT_TRUE(user->messages().empty());
}

// ---- write of a record's code

TEST_F(ExtIdTest, UpdateMovesTheLinkAndBothFlagsAndClearingMarksTheNoCodeRow)
{
    // Arguments are the type, the code the cell shows, the new code and the record ID. The result
    // is the code the cell should show next: the new one when written, the old one when refused.
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200), Q("EXT-1"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 3);

    // Changing the code has to free the old one (flag back to 0) as well as mark the new one, or
    // EXT-1 could no longer be chosen for another record.
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("EXT-1"), Q("EXT-2"), 200), Q("EXT-2"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 0);
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 3);

    // "<>" stands for no code and is passed like any other code.
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("EXT-2"), Q("<>"), 200), Q("<>"));
    EXPECT_EQ(link("D28K", 200), Q("<>"));
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 0);
    // "<>" has a row of its own in ExtDbData, and its flag is set like that of a real code. It is
    // still offered by the choice dialog.
    EXPECT_EQ(ext("<>", "flUse").toInt(), 3);
    EXPECT_TRUE(user->messages().empty());
}

TEST_F(ExtIdTest, UpdateRefusesATakenCodeAMissingRecordAndKeepsEverything)
{
    // Gives EXT-1 to a D28R record, so the first case below meets a code held under another type.
    mImport::UpdateExtIDlink(4, Q("<>"), Q("EXT-1"), 210);
    struct Case { int type; const char* code; qint64 rowId; };
    // One fault per case: the code is held elsewhere, the record does not exist, the code does not
    // exist, and type 6 is refused although the record and code are good.
    for (const Case& c : {Case{3, "EXT-1", 200}, Case{3, "EXT-2", 99999}, Case{3, "NOPE", 200}, Case{6, "EXT-2", 200}}) {
        user->answerMsg(ui::vbOK);
        EXPECT_EQ(mImport::UpdateExtIDlink(c.type, Q("<>"), Q(c.code), c.rowId), Q("<>")) << c.code;
        EXPECT_EQ(user->last().title, Q("mImport:AddExtID"));
    }
    // After the four refusals both links and both flags must be as they were, and no transaction
    // may be left open.
    EXPECT_EQ(link("D28K", 200), Q("<>"));
    EXPECT_EQ(link("D28R", 210), Q("EXT-1"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 4);
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 0);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(ExtIdTest, UpdateRefusesAnOldCodeTheRecordNoLongerHolds)
{
    // The cell still shows EXT-1, but meanwhile another user gave the row EXT-2 and EXT-1 to another row.
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-2"), 200);
    // Now row 200 holds EXT-2 and row 210 holds EXT-1, while the call below still claims that row
    // 200 has EXT-1.
    mImport::UpdateExtIDlink(4, Q("<>"), Q("EXT-1"), 210);
    user->answerMsg(ui::vbOK, Q("не совпадают"));
    // The old code is compared with the stored link before anything is released. Without that,
    // clearing row 200 would free EXT-1, which row 210 still holds.
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("EXT-1"), Q("<>"), 200), Q("EXT-1"));
    EXPECT_EQ(user->last().title, Q("mImport:AddExtID"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 4) << "the other holder keeps its code flagged";
    EXPECT_EQ(link("D28K", 200), Q("EXT-2"));
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 3);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);

    // A link that older data left empty counts as no code.
    db->exec(Q("UPDATE D28K SET ExtIDlink = NULL WHERE ID = 200"));
    // EXT-2 was flagged by the first write; without this reset it would count as taken and the
    // call would be refused for another reason.
    db->exec(Q("UPDATE ExtDbData SET flUse = 0 WHERE ExtID = 'EXT-2'"));
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-2"), 200), Q("EXT-2"));

    // A link stored with a trailing blank, or in other letter case, is the code the cell shows trimmed.
    for (const char* stored : {"EXT-2 ", "ext-2"}) {
        db->exec(Q("UPDATE D28K SET ExtIDlink = ? WHERE ID = 200"), {Q(stored)});
        EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("EXT-2"), Q("<>"), 200), Q("<>")) << stored;
        EXPECT_EQ(link("D28K", 200), Q("<>"));
    }
}

TEST_F(ExtIdTest, UpdateToTheSameCodeKeepsItHeld)
{
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200);
    // The old code is released and the same one taken in one call. The order matters: releasing it
    // last would leave a linked code with flag 0, and a check for taken codes must not trip over
    // the record's own.
    EXPECT_EQ(mImport::UpdateExtIDlink(3, Q("EXT-1"), Q("EXT-1"), 200), Q("EXT-1"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 3);
}

TEST_F(ExtIdTest, GetExtDbRecFindsACodeAndLeavesTheRecordOtherwise)
{
    // A fresh record has an empty ExtID, and that is reported as not found.
    mImport::ExtDbRec rec;
    EXPECT_FALSE(mImport::GetExtDbRec(rec));
    rec.ExtID = Q("EXT-2");
    ASSERT_TRUE(mImport::GetExtDbRec(rec));
    EXPECT_EQ(rec.ExtName, Q("два"));
    EXPECT_FALSE(rec.flUse);
    // A miss leaves the fields of the previous hit in place, so a caller must go by the return
    // value and not by whether ExtName is filled.
    rec.ExtID = Q("нет");
    EXPECT_FALSE(mImport::GetExtDbRec(rec));
    EXPECT_EQ(rec.ExtName, Q("два"));
}

// ---- the choice dialog

TEST_F(ExtIdTest, ChoiceListsTheCurrentCodeOnGreyNoCodeAndTheFreeCodes)
{
    // Links EXT-1 so that it is flagged as held; it can then reach the list only as the current
    // code, not among the free ones.
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200);
    frmAddExtID dlg;
    dlg.FillList(Q("EXT-1"));
    ASSERT_EQ(dlg.LV->count(), 3);
    EXPECT_EQ(dlg.LV->ItemCaption(0), Q("EXT-1"));
    EXPECT_EQ(dlg.LV->SubItemCaption(0, 1), Q("один"));
    EXPECT_EQ(dlg.LV->ItemCaption(1), Q("<>"));
    EXPECT_EQ(dlg.LV->SubItemCaption(1, 1), Q("ExtID отсутствует"));
    EXPECT_EQ(dlg.LV->ItemCaption(2), Q("EXT-2"));

    // Choosing the code the record already has would change nothing, so OK stays disabled.
    dlg.LV->SetSelectedItem(0);
    EXPECT_FALSE(dlg.cmdOK->isEnabled());
    // Takes the selection off the first row before another is selected, so just one row is
    // selected when OK is checked.
    dlg.LV->SetSelectedItem(0, false);
    dlg.LV->SetSelectedItem(2);
    EXPECT_TRUE(dlg.cmdOK->isEnabled());

    // When the current code is "<>" it gets one row, not one as the current code and a second as
    // the no-code entry.
    dlg.FillList(Q("<>"));
    ASSERT_EQ(dlg.LV->count(), 2); // EXT-1 is held
    EXPECT_EQ(dlg.LV->ItemCaption(0), Q("<>"));
    EXPECT_EQ(dlg.LV->ItemCaption(1), Q("EXT-2"));
}

TEST_F(ExtIdTest, AddExtIDWritesTheChosenCodeAndCancelKeepsTheOld)
{
    // AddExtID does not return until its dialog is closed, so the click is scheduled beforehand
    // and fires in the dialog's own event loop. The captures are by value because the lambda runs
    // after choose has returned.
    auto choose = [](const char* code, bool ok) {
        QTimer::singleShot(0, [code, ok] {
            auto* dlg = qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data());
            ASSERT_NE(dlg, nullptr);
            // The row is looked up by its caption, since its position depends on the current code
            // and on which codes are free.
            for (int i = 0; i < dlg->LV->count(); ++i)
                if (dlg->LV->ItemCaption(i) == Q(code))
                    dlg->LV->SetSelectedItem(i);
            (ok ? dlg->cmdOK : dlg->cmdCancel)->click();
        });
    };
    // Type 7 with record ID 0: the user picks a code and presses OK, but the write finds no
    // record, so the old code comes back.
    choose("EXT-1", true);
    user->answerMsg(ui::vbOK, Q("Запись не найдена"));
    EXPECT_EQ(mImport::AddExtID(7, 0, Q("<>")), Q("<>")) << "no such D28C row";
    // Drops the message just shown, so that the later check for no messages covers what follows.
    user->clearRecord();

    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, ExtIDlink) VALUES (500, ?, 'АБВГ.001', 'Деталь', '<>')"),
             {Ses().ClsPartID});
    choose("EXT-1", true);
    EXPECT_EQ(mImport::AddExtID(2, 500, Q("<>")), Q("EXT-1"));
    EXPECT_EQ(link("DSI", 500), Q("EXT-1"));
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 2);
    // The modal mark must be taken back once the dialog has closed.
    EXPECT_FALSE(Ses().ModalOpen);

    // Ended by anything but its buttons (the program closing its windows) right after that OK:
    // the earlier choice is not written into another record.
    QTimer::singleShot(0, [] { Ctl().FormHwnd[18].data()->hide(); });
    // A dialog that closes without a button counts as a cancel, and the old code is returned. A
    // choice kept from the previous opening would put EXT-1 into row 200.
    EXPECT_EQ(mImport::AddExtID(3, 200, Q("<>")), Q("<>"));
    EXPECT_EQ(link("D28K", 200), Q("<>"));
    EXPECT_TRUE(user->messages().empty());

    // EXT-2 is selected and then cancelled, so the selection alone must have no effect.
    choose("EXT-2", false);
    EXPECT_EQ(mImport::AddExtID(2, 500, Q("EXT-1")), Q("EXT-1"));
    EXPECT_EQ(link("DSI", 500), Q("EXT-1"));
}

// ---- link exchange of the replacement tables

TEST_F(ExtIdTest, LinkExportWritesOneSheetPerTableWithTheLinkedRowsOnly)
{
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200);
    mImport::UpdateExtIDlink(5, Q("<>"), Q("EXT-2"), 220);
    // This gives D28K two linked rows, of which the export may write one: the sheet is expected to
    // end at row 1.
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'MISSING' WHERE ID = 203")); // code not in ExtDbData
    mD28::ExportD28ExtIDlinks();
    // The export leaves the workbook open in Ctl().xlApp, where the checks read it. ASSERT is
    // needed because the pointer is used right after.
    ASSERT_TRUE(Ctl().xlApp);
    xl::Workbook* wb = Ctl().xlApp->activeWorkbook();
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb->worksheet(1).name(), Q("3"));
    EXPECT_EQ(wb->worksheet(2).name(), Q("4"));
    EXPECT_EQ(wb->worksheet(3).name(), Q("5"));
    xl::Worksheet& k = wb->worksheet(Q("3"));
    // The exchange sheets have no heading row, so the first link stands in row 1.
    EXPECT_EQ(k.lastRow(), 1);
    EXPECT_EQ(k.text(1, 1), Q("EXT-1"));
    // Column 2 carries the component ID 100, not the record ID 200, and the import finds its
    // record by that number.
    EXPECT_EQ(k.text(1, 2), Q("100"));
    EXPECT_EQ(k.text(1, 3), Q("Винт М3х8"));
    // "@" is the text format; without it Excel would turn a retyped code such as 000123 into the
    // number 123.
    EXPECT_EQ(k.range(1, 1, 1, 1).style().numberFormat, Q("@"));
    // A table without links still gets its blank sheet, which the import needs to accept the book.
    EXPECT_EQ(wb->worksheet(Q("4")).lastRow(), 0);
    EXPECT_EQ(wb->worksheet(Q("5")).text(1, 1), Q("EXT-2"));
    EXPECT_TRUE(user->messages().empty());
}

TEST_F(ExtIdTest, LinkImportWritesTheFirstRowOfAComponentAndMarksUnknownOnesRed)
{
    // Component 100 is given as text with blanks and 120 as a number, and both must be found.
    // Component 102 has no record and the code NOPE is not in ExtDbData, so these two rows fail.
    const QString path = book({{Q("3"), {{Q("EXT-2"), Q(" 100 "), Q("Винт")},
                                         {Q("EXT-1"), Q("102"), Q("нет строк")},
                                         {Q("NOPE"), Q("101"), Q("нет кода")}}},
                               {Q("4"), {}},
                               {Q("5"), {{Q("EXT-1"), 120, Q("Лист")}}}});
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t2\t\rНе найденные ПКИ отмечены красным цветом"));
    EXPECT_EQ(user->last().title, Q("Обновление ExtID"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-2"));
    // A component's code goes to its first record; row 201 is left alone.
    EXPECT_EQ(link("D28K", 201), Q("<>"));
    EXPECT_EQ(link("D28K", 203), Q("<>"));
    EXPECT_EQ(link("D28M", 220), Q("EXT-1"));
    // Each code is held by the row that took it.
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 5);
    // EXT-1 also stands beside component 102 on sheet 3, but that row found no record, so the code
    // was still free for component 120 on sheet 5.
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 3);

    // The book that was read stays open with its marks, so the user can see which rows were not
    // taken.
    xl::Worksheet& k = Ctl().xlApp->activeWorkbook()->worksheet(Q("3"));
    // -1 means no font colour was set: a row that was written is left unmarked.
    EXPECT_EQ(k.range(1, 1, 1, 1).style().fontColor, -1);
    EXPECT_EQ(k.range(2, 1, 2, 1).style().fontColor, xl::paletteColor(3));
    // Looked up in column 3, as the row before is in column 1, to see that the mark reaches beyond
    // the code cell.
    EXPECT_EQ(k.range(3, 3, 3, 3).style().fontColor, xl::paletteColor(3));
}

// A row whose component already holds its code changes nothing and is not counted as added: a book
// read back unchanged adds nothing. A book giving one component two codes is refused with both rows
// named: the later would replace the earlier without a word. One code for two components is written
// once, the other row named.
TEST_F(ExtIdTest, LinkImportCountsOnlyWhatItChangesAndRefusesTwoCodesForOneComponent)
{
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName) VALUES ('EXT-3', 'три')"));
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-3' WHERE ID = 203")); // linked by an older import, flag left 0
    // EXT-1 and EXT-2 are new links. "ext-3" is the code row 203 already holds, in other letter
    // case, so it counts as unchanged: 2 added and 1 unchanged.
    const QString path = book({{Q("3"), {{Q("EXT-1"), Q("100")}, {Q("ext-3"), Q("101")}}},
                               {Q("4"), {}},
                               {Q("5"), {{Q("EXT-2"), Q("120")}}}});
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t2\t\rБез изменений (код уже записан): 1"));
    EXPECT_EQ(ext("EXT-3", "flUse").toInt(), 3); // the flag the older import left unset is mended
    // The second reading must leave the journal as it is too: a rewrite of equal values would show
    // as new entries even though the links look the same.
    const qint64 journal = logCount();
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    // All three rows now find their own code in place, so 0 are added and 3 are unchanged.
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t0\t\rБез изменений (код уже записан): 3"));
    EXPECT_EQ(logCount(), journal);

    // fault holds the text after the heading of the message, with the two row numbers and both
    // codes in sheet order.
    struct Case {
        const char* what;
        Rows sheet3;
        const char* fault;
    } const cases[] = {
        {"two codes, the first row's written", {{Q("EXT-2"), Q("100")}, {Q("EXT-3"), Q("101")}, {Q("EXT-1"), Q("100")}},
         "страница \"3\", строки 1 и 3: компоненту 100 даны разные коды («EXT-2», «EXT-1»)"},
        {"two codes, the first row's already held", {{Q("EXT-1"), Q("100")}, {Q("EXT-2"), 100.0}},
         "страница \"3\", строки 1 и 2: компоненту 100 даны разные коды («EXT-1», «EXT-2»)"},
    };
    // The second case gives the component once as the text "100" and once as the number 100.0,
    // which must count as the same one. Its first row would change nothing, and the clash is still
    // refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user->answerOpenFile(book({{Q("3"), c.sheet3}, {Q("4"), {}}, {Q("5"), {}}}, Q("two.xlsx"))).answerMsg(ui::vbOK);
        mD28::ImportD28ExtIDlinks();
        EXPECT_EQ(user->last().title, Q("mImport:LoadExtID"));
        EXPECT_EQ(user->last().text, Q("Коды не загружены, в базу ничего не записано:\n\n") + Q(c.fault)) << user->last().text.toStdString();
        // The links are those of the import before the cases; in the first case even the row for
        // component 101, which is sound, has no effect.
        EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
        EXPECT_EQ(link("D28K", 203), Q("EXT-3"));
    }

    // One code for two components: the first takes it, the second is named as not written.
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName) VALUES ('EXT-4', 'четыре')"));
    user->answerOpenFile(book({{Q("3"), {{Q("EXT-4"), Q("101")}}}, {Q("4"), {{Q("EXT-4"), Q("110")}}}, {Q("5"), {}}}, Q("one.xlsx")))
        .answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    // Component 101 had EXT-3, so replacing a code counts as added just like a first link.
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t1\t"
                                      "\rНе записано кодов, занятых другими записями: 1 (отмечены оранжевым цветом)"));
    EXPECT_EQ(link("D28K", 203), Q("EXT-4"));
    EXPECT_EQ(link("D28R", 210), Q("<>"));
    // The row that came second is marked with palette colour 46, the orange named in the message,
    // and not with the red of unknown rows.
    EXPECT_EQ(Ctl().xlApp->activeWorkbook()->worksheet(Q("4")).range(1, 1, 1, 1).style().fontColor, xl::paletteColor(46));
}

// An empty row between groups stops nothing: the links after it are written and counted.
TEST_F(ExtIdTest, LinkImportReadsEveryRowPastEmptyOnes)
{
    // The second link stands in row 4 after two empty rows, and its component ID
    // 101.00000000000001 must be read as 101, which is row 203.
    const QString path = book({{Q("3"), {{Q("EXT-1"), Q("100")}, {QVariant(), QVariant()}, {QVariant(), QVariant()},
                                         {Q("EXT-2"), 101.00000000000001}}},
                               {Q("4"), {}},
                               {Q("5"), {}}});
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t2\t"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
    EXPECT_EQ(link("D28K", 203), Q("EXT-2"));
}

TEST_F(ExtIdTest, LinkImportKeepsTheCodeTableInStepAndRefusesACodeAnotherRecordHolds)
{
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName) VALUES ('EXT-3', 'три'), ('EXT-4', 'четыре'), ('EXT-5', 'пять')"));
    // Starting state: row 200 (component 100) holds EXT-1 and row 220 (component 120) holds EXT-4.
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200);
    mImport::UpdateExtIDlink(5, Q("<>"), Q("EXT-4"), 220);
    // Sheets are worked through in the order 3, 4, 5. Component 100 takes EXT-2, which frees EXT-1
    // in time for component 110 on sheet 4. EXT-4 is refused to component 101 because row 220
    // holds it, and is then found unchanged on sheet 5. Component 102 has no record.
    const QString path = book({{Q("3"), {{Q("EXT-2"), Q("100"), Q("заменяет EXT-1")},
                                         {Q("EXT-4"), Q("101"), Q("код строки D28M")},
                                         {Q("EXT-3"), Q("102"), Q("нет строк")}}},
                               {Q("4"), {{Q("EXT-1"), Q("110"), Q("освобожденный")}}},
                               {Q("5"), {{Q("EXT-4"), Q("120"), Q("свой же")}}}});
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t2\t\rНе найденные ПКИ отмечены красным цветом"
                                      "\rНе записано кодов, занятых другими записями: 1 (отмечены оранжевым цветом)"
                                      "\rБез изменений (код уже записан): 1"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-2"));
    EXPECT_EQ(link("D28K", 203), Q("<>"));
    EXPECT_EQ(link("D28R", 210), Q("EXT-1"));
    EXPECT_EQ(link("D28M", 220), Q("EXT-4"));
    // The freed code now carries the type of its new holder, 4 in place of 3, so releasing and
    // taking both reached ExtDbData.
    EXPECT_EQ(ext("EXT-1", "flUse").toInt(), 4);
    EXPECT_EQ(ext("EXT-2", "flUse").toInt(), 3);
    // A row that found no record must not flag its code as held.
    EXPECT_EQ(ext("EXT-3", "flUse").toInt(), 0);
    EXPECT_EQ(ext("EXT-4", "flUse").toInt(), 5);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);

    xl::Worksheet& k = Ctl().xlApp->activeWorkbook()->worksheet(Q("3"));
    EXPECT_EQ(k.range(1, 1, 1, 1).style().fontColor, -1);
    EXPECT_EQ(k.range(2, 1, 2, 1).style().fontColor, xl::paletteColor(46));
    EXPECT_EQ(k.range(3, 1, 3, 1).style().fontColor, xl::paletteColor(3));
    // An unchanged row is not marked, although the same code was refused on sheet 3.
    EXPECT_EQ(Ctl().xlApp->activeWorkbook()->worksheet(Q("5")).range(1, 1, 1, 1).style().fontColor, -1);

    // The code choice refuses a code held by a link without its flag as well.
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-5' WHERE ID = 201"));
    // EXT-5 has flag 0 but is linked from row 201, so a look at flUse alone would give it out
    // twice.
    user->answerMsg(ui::vbOK, Q("уже занят"));
    EXPECT_EQ(mImport::UpdateExtIDlink(4, Q("EXT-1"), Q("EXT-5"), 210), Q("EXT-1"));
    EXPECT_EQ(link("D28R", 210), Q("EXT-1"));
    EXPECT_EQ(ext("EXT-5", "flUse").toInt(), 0);
}

// Every sheet is checked before a link is written: a row without a component ID, or a missing
// sheet, leaves every link as it was and is named with the others.
TEST_F(ExtIdTest, LinkImportOfARowWithoutComponentIDOrAMissingSheetWritesNothingAndNamesEach)
{
    // Row 1 is good, row 2 has no component, row 3 a word in its place, and row 4 is empty and
    // skipped. Rows 5 and 6 lack the code, the last having a name alone. On sheet 5, 120.5 is no
    // whole number.
    user->answerOpenFile(book({{Q("3"), {{Q("EXT-1"), Q("100")}, {Q("EXT-2"), QVariant()}, {Q("EXT-2"), Q("сто")},
                                         {QVariant(), QVariant()}, {QVariant(), Q("101")}, {QVariant(), QVariant(), Q("Винт")}}},
                               {Q("4"), {}},
                               {Q("5"), {{Q("EXT-1"), 120.5}}}}))
        .answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().title, Q("mImport:LoadExtID"));
    // The faults come in sheet and row order, and the check goes on past sheet 3 to report sheet 5
    // in the same message.
    EXPECT_EQ(user->last().text, Q("Коды не загружены, в базу ничего не записано:\n\n"
                                   "страница \"3\", строка 2: «» не номер компонента\n"
                                   "страница \"3\", строка 3: «сто» не номер компонента\n"
                                   "страница \"3\", строка 5: нет кода\n"
                                   "страница \"3\", строка 6: нет кода\n"
                                   "страница \"5\", строка 1: «120.5» не номер компонента"))
        << user->last().text.toStdString();
    // The sound link in row 1 of sheet 3 must not be written either.
    EXPECT_EQ(link("D28K", 200), Q("<>"));

    // Sheet 4 is left out altogether, which is refused, unlike a sheet that is there but blank.
    user->answerOpenFile(book({{Q("3"), {{Q("EXT-1"), Q("100")}}}, {Q("5"), {}}}, Q("b.xlsx"))).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().title, Q("mImport:LoadExtID"));
    EXPECT_TRUE(user->last().text.contains(Q("нет страницы \"4\"")));
    EXPECT_EQ(link("D28K", 200), Q("<>"));

    // A component ID stored as a number is read by its value, whatever its format shows.
    xl::Application app;
    xl::Workbook& wb = app.addWorkbook();
    wb.worksheet(1).setName(Q("3"));
    wb.worksheet(1).setValues(1, 1, {{Q("EXT-1"), 100.0}});
    // The cell now shows 1.00E+02 while its value is 100. Codes go by what is shown, but component
    // IDs go by the value.
    wb.worksheet(1).range(Q("B1")).setNumberFormat(Q("0.00E+00"));
    // Both sheets have to be there even though they hold no links.
    wb.addWorksheet(Q("4"));
    wb.addWorksheet(Q("5"));
    const QString path = tmp.filePath(Q("c.xlsx"));
    wb.saveAs(path);
    user->answerOpenFile(path).answerMsg(ui::vbOK, Q("Добавлено записей :\t1\t"));
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
}

TEST_F(ExtIdTest, LinkExportReadBackUpdatesEveryRowAndMarksNone)
{
    // Links in two of the three tables, so the exported sheet 5 is blank and must pass when it is
    // read back.
    mImport::UpdateExtIDlink(3, Q("<>"), Q("EXT-1"), 200);
    mImport::UpdateExtIDlink(4, Q("<>"), Q("EXT-2"), 210);
    mD28::ExportD28ExtIDlinks();
    const QString path = tmp.filePath(Q("links.xlsx"));
    Ctl().xlApp->activeWorkbook()->saveAs(path);
    // The links are cleared behind the program's back, which leaves flUse of both codes at 3 and
    // 4. The import must still write them: a flag with no link behind it does not make the code
    // taken.
    db->exec(Q("UPDATE D28K SET ExtIDlink = '<>'"));
    db->exec(Q("UPDATE D28R SET ExtIDlink = '<>'"));
    user->answerOpenFile(path).answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t2\t"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
    EXPECT_EQ(link("D28R", 210), Q("EXT-2"));
}

TEST_F(ExtIdTest, BothReadersOfferTheWorkbooksTheProgramWrites)
{
    // Both dialogs are cancelled, since what matters is what they offered, and the scripted
    // interface has recorded that.
    user->answerOpenFile(QString()).answerOpenFile(QString());
    mImport::LoadExtID();
    mD28::ImportD28ExtIDlinks();
    ASSERT_EQ(user->boxes().size(), 2u);
    for (const auto& box : user->boxes()) {
        EXPECT_TRUE(box.filter.startsWith(Q("MS Excel file (*.xls)|"))) << box.filter.toStdString();
        EXPECT_TRUE(box.nameFilters.join(Q(" ")).contains(Q("*.xlsx"))) << box.filter.toStdString();
        // The blank after "*.xls" is part of the search: without it the pattern would also be
        // found inside "*.xlsx".
        EXPECT_TRUE(box.nameFilters.join(Q(" ")).contains(Q("*.xls "))) << box.filter.toStdString();
        EXPECT_EQ(box.title, Q("Открыть файл"));
    }
}

// ---- texts as real sheets hold them

TEST(CleanText, SeparatorsBecomeOneBlankInsideNoneAtTheEndsAndInvisiblesGo)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {Q("RLB0914-330KL"), Q("RLB0914-330KL")},
        {Q("\t\nRLB0914-330KL"), Q("RLB0914-330KL")},
        {Q("RLB0914-330KL\u00a0\r\n"), Q("RLB0914-330KL")},
        {Q("\ufeff\u200bRLB0914\u00ad-330KL\u200e"), Q("RLB0914-330KL")},
        {Q("Блок\rвордовский"), Q("Блок вордовский")},
        {Q("Блок\u000bвордовский\r\u0007"), Q("Блок вордовский")},
        {Q("  a \t\u2009\u3000 b  "), Q("a b")},
        {Q("a\u0001b\u007fc\u0085d"), Q("abc d")},
        {Q("R1\u2028R2\u2029R3"), Q("R1 R2 R3")},
        {Q("Винт М3х8 \U0001F529"), Q("Винт М3х8 \U0001F529")},
        {Q(" \t\u00a0"), Q("")},
        {QString(), QString()},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(mImport::CleanText(raw), clean) << raw.toStdString();
}

TEST_F(ExtIdTest, BothImportsCleanEveryCellOfControlCharactersAndUnusualSpaces)
{
    // The price is text with a no-break space and a tab around it, so it has to be cleaned before
    // it is checked as a number, or the sheet would be refused.
    user->answerOpenFile(codesBook({{Q("\u00a0D-1\t"), Q("Болт\nоцинк."), Q("din\u00a0933\u200b"), Q("\u00a012.5\t")}}))
        .answerMsg(ui::vbOK, Q("Добавлено"));
    mImport::LoadExtID();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t1\t"));
    EXPECT_EQ(ext("D-1", "ExtName").toString(), Q("Болт оцинк. [din 933]"));
    EXPECT_DOUBLE_EQ(ext("D-1", "Prise").toDouble(), 12.5);

    // Here the component ID is the one at risk: uncleaned, the thin space and line feed around 100
    // would make it no number.
    user->answerOpenFile(book({{Q("3"), {{Q("\ufeffEXT-1\t"), Q("\u2009100\n"), Q("Винт")}}}, {Q("4"), {}}, {Q("5"), {}}},
                              Q("links.xlsx")))
        .answerMsg(ui::vbOK);
    mD28::ImportD28ExtIDlinks();
    EXPECT_EQ(user->last().rawText, Q("Добавлено записей :\t1\t"));
    EXPECT_EQ(link("D28K", 200), Q("EXT-1"));
}

} // namespace
