// Legacy workbooks made record by record: cells as stored, error values told apart, merged areas,
// and the hostile ones (a looping sector chain, a sheet that claims every cell) refused or read in
// memory by their records.
#include "XlsFixture.h"
#include "platform/office/Xl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace xl;

namespace {

QString writeXls(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("book.xls"))
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QString damagedText(const QString& path)
{
    return QStringLiteral("Не удалось прочитать файл ") + QDir::toNativeSeparators(path) +
           QStringLiteral(": файл поврежден или не является книгой Excel");
}

}  // namespace

TEST(XlsRecords, CellsAreReadAsStoredWithErrorValuesAndMergedAreas)
{
    using namespace xlsfix;
    Application::setDecimalSeparator(',');
    const QByteArray cells =
        dimension(5, 6) + number(0, 0, 1, 2.6) + number(0, 1, 2, 1.25) + rk(0, 2, 0, (7u << 2) | 2) +
        rk(0, 3, 0, ((123u << 2) | 2) | 1) + labelSst(1, 0, 0) + labelSst(1, 1, 1) + boolErr(2, 0, 0x2A, true) +
        boolErr(2, 1, 1, false) + formulaText(2, 2, QStringLiteral("итог")) + label(2, 3, QStringLiteral("Прим.")) +
        number(3, 0, 0, std::numeric_limits<double>::infinity()) + mergedCells({{1, 3, 4, 4}, {0, 0, 5, 5}});
    const QByteArray stream = workbook({{164, QStringLiteral("0.0")}}, {0, 1, 164},
                                       sst({QStringLiteral("Резистор"), QStringLiteral("ABCDEFGH")}, 1, 4),
                                       {{QStringLiteral("BOM"), cells}});
    QTemporaryDir dir;
    Application app;
    Worksheet& ws = app.openWorkbook(writeXls(dir, compoundFile(stream))).worksheet(1);
    EXPECT_EQ(ws.name(), "BOM");
    struct Case {
        int row, col;
        Cell::Type type;
        const char* shown;
        QVariant stored;
    };
    const Case cases[] = {
        {1, 1, Cell::Number, "3", 2.6},  // formatted "0": shown rounded, stored as it is
        {1, 2, Cell::Number, "1,3", 1.25},
        {1, 3, Cell::Number, "7", 7.0},
        {1, 4, Cell::Number, "1,23", 1.23},
        {2, 1, Cell::Text, "Резистор", QStringLiteral("Резистор")},
        {2, 2, Cell::Text, "ABCDEFGH", QStringLiteral("ABCDEFGH")},  // split over a CONTINUE record
        {3, 1, Cell::ErrorValue, "#N/A", QStringLiteral("#N/A")},
        {3, 2, Cell::Boolean, "ИСТИНА", true},
        {3, 3, Cell::Text, "итог", QStringLiteral("итог")},
        {3, 4, Cell::Text, "Прим.", QStringLiteral("Прим.")},
        {4, 1, Cell::ErrorValue, "#NUM!", QStringLiteral("#NUM!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const Cell* cell = ws.cellAt(c.row, c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, c.type);
        EXPECT_EQ(ws.text(c.row, c.col), QString::fromUtf8(c.shown));
        EXPECT_EQ(ws.value(c.row, c.col), c.stored);
    }
    Application::setDecimalSeparator(QChar());
    // A2:A4's area; a one-cell "area" is none.
    ASSERT_EQ(ws.mergedAreas().size(), 1u);
    const Worksheet::Area a = ws.mergedAreas()[0];
    EXPECT_EQ(std::vector<int>({a.r1, a.c1, a.r2, a.c2}), std::vector<int>({2, 5, 4, 5}));
    EXPECT_TRUE(ws.range("E3").isMerged());
}

// A sheet that claims 65,536 rows of 256 cells costs its two cells; a sector chain that comes back
// on itself is damage, told as such, however long the stream it would make.
TEST(XlsRecords, AClaimedExtentCostsNothingAndALoopingChainIsDamage)
{
    using namespace xlsfix;
    QTemporaryDir dir;
    const QByteArray wide = workbook({}, {0}, {}, {{QStringLiteral("Лист1"), dimension(65536, 256) + number(0, 0, 0, 1) + number(65535, 255, 0, 2)}});
    Application app;
    Worksheet& ws = app.openWorkbook(writeXls(dir, compoundFile(wide))).worksheet(1);
    EXPECT_EQ(ws.storedCellCount(), 2u);
    EXPECT_EQ(ws.text(65536, 256), "2");

    QByteArray padding;
    for (int i = 0; i < 2000; ++i) padding += number(i, 0, 0, i);
    const QByteArray stream = workbook({}, {0}, {}, {{QStringLiteral("Лист1"), padding}});
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        const QString path = writeXls(dir, compoundFile(stream, loop), QStringLiteral("loop.xls"));
        Application a;
        try {
            EXPECT_FALSE(loop) << "opened, rows " << a.openWorkbook(path).worksheet(1).lastRow();
        } catch (const Error& e) {
            EXPECT_TRUE(loop) << e.text().toStdString();
            EXPECT_EQ(e.text(), damagedText(path));
        }
    }
}

// The limits of the .xlsx reader hold for a legacy book too.
TEST(XlsRecords, StringsAndCellsPastTheLimitsAreRefused)
{
    using namespace xlsfix;
    ReadLimits limits;
    limits.sharedStrings = 10;
    limits.cells = 100;
    setReadLimits(limits);
    QByteArray many;
    for (int i = 0; i < 101; ++i) many += number(i, 0, 0, i);
    struct Case {
        const char* what;
        QByteArray stream;
        const char* message;
    };
    const Case cases[] = {
        {"strings", workbook({}, {0}, sst(std::vector<QString>(11, QStringLiteral("x"))), {{QStringLiteral("Лист1"), {}}}),
         "слишком много строк в книге (больше 10)"},
        {"cells", workbook({}, {0}, {}, {{QStringLiteral("Лист1"), many}}), "слишком много ячеек в книге (больше 100)"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        Application app;
        try {
            app.openWorkbook(writeXls(dir, xlsfix::compoundFile(c.stream)));
            ADD_FAILURE() << c.what << ": opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().endsWith(QString::fromUtf8(c.message))) << e.text().toStdString();
        }
    }
    setReadLimits(ReadLimits());
}

// A book older than BIFF8 goes to FreeXL, which would take memory for every cell its sheet claims:
// a claim past the limit of cells is refused before.
TEST(XlsRecords, AnOlderBookClaimingMoreCellsThanTheLimitIsRefused)
{
    using namespace xlsfix;
    const auto stream = [](uint32_t rows) {
        QByteArray g = bof(0x0005, 0x0500);
        const qsizetype offset = g.size() + 4;
        QByteArray d;
        put32(d, 0);
        d.append(char(0));
        d.append(char(0));
        d.append(char(5));
        d.append("Sheet", 5);
        g += record(0x0085, d) + eof();
        set32(g, offset, uint32_t(g.size()));
        QByteArray dim;
        for (uint32_t v : {0u, rows, 0u, 256u, 0u}) put16(dim, v);
        return g + bof(0x0010, 0x0500) + record(0x0200, dim) + eof();
    };
    QTemporaryDir dir;
    Application app;
    try {
        app.openWorkbook(writeXls(dir, compoundFile(stream(65535))));
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().endsWith(QStringLiteral("слишком много ячеек в книге (больше 2000000)"))) << e.text().toStdString();
    }
}

namespace {

// The text of the refusal of a legacy book, empty when it opened.
QString xlsRefusal(const QTemporaryDir& dir, const QByteArray& file)
{
    Application app;
    try {
        app.openWorkbook(writeXls(dir, file, QStringLiteral("hostile.xls")));
    } catch (const Error& e) {
        return e.text();
    }
    return {};
}

// A workbook stream listing `count` sheets (each without a name) over the one sheet substream
// `records` stands in.
QByteArray sheetsOverOneSubstream(int count, const QByteArray& records)
{
    using namespace xlsfix;
    QByteArray g = bof(0x0005);
    g += record(0x00E0, QByteArray(20, '\0'));
    const qsizetype first = g.size();
    QByteArray boundsheet;
    put32(boundsheet, 0);
    boundsheet.append(QByteArray("\x00\x00\x00\x01", 4));  // visible worksheet, a name of no characters
    for (int i = 0; i < count; ++i) g += record(0x0085, boundsheet);
    g += eof();
    const uint32_t at = uint32_t(g.size());
    for (int i = 0; i < count; ++i) set32(g, first + i * 12 + 4, at);
    return g + bof(0x0010) + records + eof();
}

// An embedded chart's substream, as a worksheet holds it after its drawing.
QByteArray chartSubstream()
{
    using namespace xlsfix;
    QByteArray units;
    put16(units, 0);
    return bof(0x0020) + record(0x1001, units) + record(0x1033, {}) + record(0x1034, {}) + eof();
}

}  // namespace

// A book counted from 1904 shows its dates as the spreadsheet program does, four years past the
// same serial counted from 1900; a number not formatted as a date is the number stored.
TEST(XlsRecords, ABookCountedFrom1904ShowsItsDatesAsTheSpreadsheetDoes)
{
    using namespace xlsfix;
    QByteArray on;
    put16(on, 1);
    const QByteArray cells = number(0, 0, 1, 0) + number(1, 0, 1, 45000) + number(2, 0, 0, 45000) + number(3, 0, 2, 1.5) +
                             number(4, 0, 3, 45000.5);
    QTemporaryDir dir;
    for (const bool from1904 : {false, true}) {
        SCOPED_TRACE(from1904);
        const QByteArray stream = workbook({{164, QStringLiteral("[h]:mm")}}, {0, 14, 164, 22}, from1904 ? record(0x0022, on) : QByteArray(),
                                           {{QStringLiteral("Даты"), cells}});
        Application app;
        Worksheet& ws = app.openWorkbook(writeXls(dir, compoundFile(stream))).worksheet(1);
        if (from1904) {
            EXPECT_EQ(ws.text(1, 1), "01.01.1904");
        }
        EXPECT_EQ(ws.text(2, 1), from1904 ? "16.03.2027" : "15.03.2023");
        EXPECT_EQ(ws.text(3, 1), "45000");
        EXPECT_EQ(ws.text(4, 1), "36:00");  // an elapsed time is the number itself
        EXPECT_EQ(ws.text(5, 1), from1904 ? "16.03.2027 12:00" : "15.03.2023 12:00");
    }
}

// A book larger than the 109 allocation sectors the header lists goes on in DIFAT sectors; a file
// of 4,096-byte sectors is read as one of 512.
TEST(XlsRecords, ALargeBookIsReadThroughItsDifatSectorsAndEitherSectorSize)
{
    using namespace xlsfix;
    // Records the reader passes over, then the cells: the cells stand past the first 109 sectors'
    // reach (109 × 128 sectors of 512 bytes).
    QByteArray filler;
    const QByteArray unknown = record(0x7FF0, QByteArray(8000, 'x'));
    while (filler.size() < 109 * 128 * 512 + 65536) filler += unknown;
    const QByteArray cells = number(0, 0, 0, 1.5) + label(70000 % 65536, 3, QStringLiteral("конец"));
    QTemporaryDir dir;
    for (const int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        const QByteArray file = compoundFile(workbook({}, {0}, {}, {{QStringLiteral("Лист1"), filler + cells}}), false, shift);
        if (shift == 9) {
            ASSERT_GT(uint8_t(file[0x48]) | uint8_t(file[0x49]) << 8, 0);  // DIFAT sectors used
        }
        Application app;
        Worksheet& ws = app.openWorkbook(writeXls(dir, file)).worksheet(1);
        EXPECT_EQ(ws.value(1, 1).toDouble(), 1.5);
        EXPECT_EQ(ws.text(70000 % 65536 + 1, 4), "конец");
    }
}

// The allocation table may be listed in DIFAT sectors only, the header's 109 places left free: the
// table sector named in the second DIFAT sector is found through the first one's last place (the
// next sector of the list, itself no table sector).
TEST(XlsRecords, ATableSectorListedInTheSecondDifatSectorIsFound)
{
    using namespace xlsfix;
    const QByteArray stream = workbook({}, {0}, {}, {{QStringLiteral("Лист1"), number(0, 0, 0, 2.5)}});
    QByteArray file = compoundFile(stream);
    ASSERT_EQ(file.mid(0x48, 4), QByteArray(4, '\0'));  // no DIFAT sector of its own
    ASSERT_EQ(file.mid(0x4C, 4), QByteArray(4, '\0'));  // the table in sector 0
    const uint32_t first = uint32_t(file.size() / 512 - 1), second = first + 1;
    QByteArray lists(2 * 512, char(0xFF));
    set32(lists, 508, second);               // the first lists nothing and goes on in the second
    set32(lists, 512, 0);                    // the table sector
    set32(lists, 512 + 508, 0xFFFFFFFE);
    file += lists;
    set32(file, 0x4C, 0xFFFFFFFF);
    set32(file, 0x44, first);
    set32(file, 0x48, 2);
    QTemporaryDir dir;
    Application app;
    EXPECT_EQ(app.openWorkbook(writeXls(dir, file)).worksheet(1).value(1, 1).toDouble(), 2.5);
}

// A record holds at most 8,224 bytes: one of that length is read, one a byte longer is damage.
TEST(XlsRecords, ARecordOneByteOverTheLimitIsDamage)
{
    using namespace xlsfix;
    QTemporaryDir dir;
    for (const int length : {8224, 8225}) {
        SCOPED_TRACE(length);
        const QByteArray cells = record(0x7FF0, QByteArray(length, 'x')) + number(0, 0, 0, 1.5);
        const QString path = writeXls(dir, compoundFile(workbook({}, {0}, {}, {{QStringLiteral("Лист1"), cells}})));
        Application app;
        if (length == 8224) {
            EXPECT_EQ(app.openWorkbook(path).worksheet(1).value(1, 1).toDouble(), 1.5);
            continue;
        }
        try {
            app.openWorkbook(path);
            ADD_FAILURE() << "a record of " << length << " bytes was read";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), damagedText(path));
        }
    }
}

// A shared-strings table of more than 8,224 bytes and a formula's text of more go on in CONTINUE
// records; a string's characters split over them are read whole, in either width.
TEST(XlsRecords, RecordsLongerThan8224BytesGoOnInContinueRecords)
{
    using namespace xlsfix;
    std::vector<QString> strings;
    for (int i = 0; i < 3000; ++i) strings.push_back(QStringLiteral("PN-%1").arg(i, 6, 10, QLatin1Char('0')));
    const QString longOne = QString(20000, QLatin1Char('z')) + QStringLiteral("end");
    strings.push_back(longOne);
    for (int i = 0; i < 10; ++i) strings.push_back(QStringLiteral("after-%1").arg(i));
    // A formula's text of 10,000 characters: its STRING record and a CONTINUE.
    const QString formulaValue = QString(9000, QLatin1Char('f')) + QString(1000, QChar(0x0416));
    QByteArray head = cellHead(0, 5, 0);
    head.append(QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
    put16(head, 0);
    put32(head, 0);
    put16(head, 0);
    QByteArray text;
    put16(text, uint32_t(formulaValue.size()));
    text.append(char(0));
    text += formulaValue.left(8221).toLatin1();
    QByteArray rest;
    rest.append(char(1));
    rest += wide(formulaValue.mid(8221));
    const QByteArray formula = record(0x0006, head) + record(0x0207, text) + record(0x003C, rest);
    QTemporaryDir dir;
    for (const bool wideAfter : {false, true}) {
        SCOPED_TRACE(wideAfter);
        const QByteArray cells = labelSst(0, 0, 0) + labelSst(1, 0, 2999) + labelSst(2, 0, 3000) + labelSst(3, 0, 3010) + formula;
        const QByteArray file = compoundFile(workbook({}, {0}, sstContinued(strings, wideAfter), {{QStringLiteral("Лист1"), cells}}));
        Application app;
        Worksheet& ws = app.openWorkbook(writeXls(dir, file)).worksheet(1);
        EXPECT_EQ(ws.text(1, 1), "PN-000000");
        EXPECT_EQ(ws.text(2, 1), "PN-002999");
        EXPECT_EQ(ws.text(3, 1), longOne);
        EXPECT_EQ(ws.text(4, 1), "after-9");
        EXPECT_EQ(ws.text(1, 6), formulaValue);
    }
}

// A sheet holding a chart (the chart's own substream after its drawing) goes on after the chart's
// end record: the merged areas and cells after it are the sheet's.
TEST(XlsRecords, AChartInASheetKeepsTheMergedAreasAndCellsAfterIt)
{
    using namespace xlsfix;
    const QByteArray cells = label(0, 0, QStringLiteral("R-1")) + chartSubstream() + number(1, 1, 0, 2) +
                             mergedCells({{0, 3, 0, 0}});
    QTemporaryDir dir;
    Application app;
    Worksheet& ws = app.openWorkbook(writeXls(dir, compoundFile(workbook({}, {0}, {}, {{QStringLiteral("Лист1"), cells}})))).worksheet(1);
    ASSERT_EQ(ws.mergedAreas().size(), 1u);
    EXPECT_EQ(ws.mergedAreas()[0].r1, 1);
    EXPECT_EQ(ws.mergedAreas()[0].r2, 4);
    EXPECT_EQ(ws.text(2, 2), "2");
    EXPECT_EQ(ws.text(1, 1), "R-1");
}

// Small files made to cost: each is refused with what it broke, before it costs more than its
// records (the figures of time and memory are the hostile-files benchmark's).
TEST(XlsRecords, HostileBooksAreRefusedBeforeTheyCostMoreThanTheirRecords)
{
    using namespace xlsfix;
    const QByteArray plain = workbook({}, {0}, {}, {{QStringLiteral("Лист1"), number(0, 0, 0, 1)}});
    // The allocation table's one sector listed again and again: by the header and by DIFAT sectors
    // that list nothing else.
    QByteArray repeated = compoundFile(plain);
    for (int i = 1; i < 109; ++i) set32(repeated, 0x4C + i * 4, 0);
    QByteArray difat = compoundFile(plain);
    {
        const uint32_t sectors = uint32_t(difat.size() / 512 - 1);
        QByteArray lists(512 * 300, '\0');  // 300 DIFAT sectors listing sector 0, chained
        for (int d = 0; d < 300; ++d)
            set32(lists, d * 512 + 508, d + 1 < 300 ? sectors + uint32_t(d) + 1 : 0xFFFFFFFE);
        difat += lists;
        set32(difat, 0x44, sectors);
        set32(difat, 0x48, 300);
    }
    // A million sheets over one sheet of one cell; 20,000 over one of 200,000 records.
    QByteArray many;  // blank cells: records read and nothing kept
    for (int i = 0; i < 200000; ++i) many += record(0x0201, cellHead(i % 65536, i / 65536, 0));
    // Two sheets over one substream, and one standing inside another's (at its chart).
    const QByteArray twoOverOne = sheetsOverOneSubstream(2, number(0, 0, 0, 1));
    QByteArray inside = sheetsOverOneSubstream(2, number(0, 0, 0, 1) + chartSubstream());
    {
        // The second sheet's offset (past the start record, a cell format and the first sheet's
        // record): the chart's start record within the first sheet.
        const qsizetype chart = inside.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06\x20\x00", 8));
        ASSERT_GT(chart, 0);
        set32(inside, 20 + 24 + 12 + 4, uint32_t(chart));
    }
    const QString damaged = QStringLiteral("файл поврежден или не является книгой Excel");
    struct Case {
        const char* what;
        QByteArray file;
        QString message;
    };
    const Case cases[] = {
        {"one table sector listed 109 times", repeated, damaged},
        {"one table sector listed by DIFAT sectors", difat, damaged},
        {"sectors of 64 KB", compoundFile(plain, false, 16), damaged},
        {"a million sheets over one", compoundFile(sheetsOverOneSubstream(1000000, number(0, 0, 0, 1))),
         QStringLiteral("слишком много листов в книге (больше 10000)")},
        {"20,000 sheets over 200,000 records", compoundFile(sheetsOverOneSubstream(20000, many)),
         QStringLiteral("слишком много листов в книге (больше 10000)")},
        {"two sheets over one substream", compoundFile(twoOverOne), damaged},
        {"a sheet inside another's", compoundFile(inside), damaged},
        {"a number format of 256 characters", compoundFile(workbook({{164, QString(256, QLatin1Char('0'))}}, {0, 164}, {}, {{QStringLiteral("Лист1"), number(0, 0, 1, 1)}})),
         QStringLiteral("числовой формат длиннее 255 знаков")},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString text = xlsRefusal(dir, c.file);
        EXPECT_TRUE(text.endsWith(c.message)) << c.what << ": " << text.toStdString();
    }
    // What they bend: one sheet over its substream, many sheets each over its own, a format of 255.
    EXPECT_EQ(xlsRefusal(dir, compoundFile(sheetsOverOneSubstream(1, many))), QString());
    std::vector<Sheet> own;
    for (int i = 0; i < 300; ++i) own.push_back({QStringLiteral("S%1").arg(i), number(0, 0, 0, i)});
    {
        Application app;
        Workbook& book = app.openWorkbook(writeXls(dir, compoundFile(workbook({}, {0}, {}, own))));
        ASSERT_EQ(book.worksheetCount(), 300);
        EXPECT_EQ(book.worksheet(300).text(1, 1), "299");
    }
    EXPECT_EQ(xlsRefusal(dir, compoundFile(workbook({{164, QString(254, QLatin1Char('0')) + QStringLiteral("0")}}, {0, 164}, {},
                                                    {{QStringLiteral("Лист1"), number(0, 0, 1, 1)}}))),
              QString());
}
