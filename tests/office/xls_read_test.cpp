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
