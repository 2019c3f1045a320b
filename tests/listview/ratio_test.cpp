// Lists and the information box on a screen whose device pixel ratio is not whole (1.25, 1.5) or is
// 2: grid lines of one width, as evenly spaced as whole pixels allow, and texts drawn at the
// screen's pixels. The ratio is the screen's, so each ratio runs this program again with the scale
// factor a desktop sets.
#include "controls/cListView.h"
#include "controls/cListViewWidgets.h"
#include "controls/PictureBox.h"

#include "input.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextOption>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kChildVariable = "OSL_TEST_RATIO_CHILD";
const QColor kGrid(0xD4, 0xD0, 0xC8);

bool inChild() { return qEnvironmentVariableIsSet(kChildVariable); }

struct LineRun {
    int start;
    int length;
};

// The runs of grid-coloured pixels along a line of the image, `along` x (a row) or y (a column).
std::vector<LineRun> gridRuns(const QImage& img, int fixed, bool alongX)
{
    std::vector<LineRun> runs;
    const int n = alongX ? img.width() : img.height();
    for (int i = 0; i < n; ++i) {
        const QColor c = alongX ? img.pixelColor(i, fixed) : img.pixelColor(fixed, i);
        if (c != kGrid)
            continue;
        if (!runs.empty() && runs.back().start + runs.back().length == i)
            ++runs.back().length;
        else
            runs.push_back({i, 1});
    }
    return runs;
}

std::string describe(const std::vector<LineRun>& runs)
{
    std::string s;
    for (const LineRun& r : runs)
        s += std::to_string(r.start) + "+" + std::to_string(r.length) + " ";
    return s;
}

// Every line as wide as a ratio's whole pixels, and spaced within one device pixel of the others.
void expectEvenLines(const std::vector<LineRun>& runs, int lines, double ratio, const char* what)
{
    ASSERT_GE(int(runs.size()), lines) << what << ": " << describe(runs);
    const int width = std::max(1, int(std::floor(ratio)));
    int minGap = INT_MAX, maxGap = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].length, width) << what << " line " << i << ": " << describe(runs);
        if (i > 0) {
            const int gap = runs[i].start - runs[i - 1].start;
            minGap = std::min(minGap, gap);
            maxGap = std::max(maxGap, gap);
        }
    }
    EXPECT_LE(maxGap - minGap, 1) << what << ": " << describe(runs);
}

// The device pixels wholly inside a logical rectangle of an image at the ratio.
QRect devicePixels(const QRect& r, double ratio)
{
    const int left = int(std::ceil(r.left() * ratio)), top = int(std::ceil(r.top() * ratio));
    const int right = int(std::floor((r.right() + 1) * ratio)), bottom = int(std::floor((r.bottom() + 1) * ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

// LineRun by the test below in a program started at a screen ratio: a list with grid lines.
TEST(RatioChild, GridLinesHaveOneWidthAndEvenSpacingAndTextsAreDrawnAtTheScreensPixels)
{
    if (!inChild())
        GTEST_SKIP() << "run at a screen ratio by ListsAtScreenRatios";
    QWidget top;
    top.resize(520, 420);
    cListView lv;
    lv.Create(&top, LVS_REPORT, 0, 0, 520, 420, 0, 0, true, 0);
    lv.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const int widths[] = {130, 97, 121, 83};
    for (int c = 0; c < 4; ++c)
        lv.AddColumn(c, QStringLiteral("К%1").arg(c), widths[c]);
    for (int r = 0; r < 30; ++r) {
        lv.AddItem(QStringLiteral("АБВГ.3014%1.001").arg(r, 2, 10, QLatin1Char('0')));
        lv.ItemText(1, r, QStringLiteral("Плата %1").arg(r));
        lv.ItemText(2, r, r % 3 ? QStringLiteral("Резистор С2-33Н") : QString());
    }
    input::showActive(&top);
    QApplication::processEvents();
    QWidget* vp = lv.Viewport();
    const double ratio = vp->devicePixelRatioF();
    const double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    ASSERT_DOUBLE_EQ(ratio, asked);
    // the first paint, ones drawn from the glyphs it kept, and one of texts never drawn before
    for (int pass = 1; pass <= 4; ++pass) {
        if (pass == 4)
            ForgetKeptCellTexts();
        const QImage img = vp->grab().toImage();
        ASSERT_EQ(img.width(), int(std::lround(vp->width() * ratio)));
        const int rows = vp->height() / lv.SubItemRect(0, 0).height() - 1;
        // down the empty part of a column: the rows' bottom lines
        const int x = int((lv.SubItemRect(0, 3).right() - 10) * ratio);
        expectEvenLines(gridRuns(img, x, false), rows, ratio, "row lines");
        // across a row: the columns' right lines
        const int y = int(lv.SubItemRect(4, 0).center().y() * ratio);
        std::vector<LineRun> columns = gridRuns(img, y, true);
        ASSERT_EQ(columns.size(), 4u) << describe(columns);
        for (const LineRun& run : columns)
            EXPECT_EQ(run.length, std::max(1, int(std::floor(ratio)))) << describe(columns);

        // Each cell's text as drawText draws it at this ratio, over the cell's colour (the first row
        // is the current one, which the view shades).
        QImage ref(img.size(), img.format());
        ref.setDevicePixelRatio(ratio);
        ref.fill(Qt::white);
        {
            QPainter p(&ref);
            p.setFont(lv.hWnd()->font());
            p.setPen(Qt::black);
            const QFontMetrics fm(lv.hWnd()->font());
            for (int r = 1; r < rows; ++r)
                for (int c = 0; c < 3; ++c) {
                    const QRect cell = lv.SubItemRect(r, c);
                    const QRect tr(cell.left() + 2, cell.top(), cell.width() - 5, cell.height());
                    p.drawText(QPoint(tr.left(), tr.top() + (tr.height() - fm.height()) / 2 + fm.ascent()),
                               lv.ItemText(c, r));
                }
        }
        for (int r = 1; r < rows; ++r)
            for (int c = 0; c < 3; ++c) {
                const QRect cell = lv.SubItemRect(r, c);
                const QRect inside = devicePixels(cell.adjusted(0, 0, -1, -1), ratio);
                EXPECT_EQ(img.copy(inside), ref.copy(inside)) << "row " << r << " column " << c << " pass " << pass;
            }
        QApplication::processEvents();
    }
}

// LineRun at a screen ratio: the information box's lines as drawText draws them at the screen's pixels.
TEST(RatioChild, TheInformationBoxDrawsItsLinesAtTheScreensPixels)
{
    if (!inChild())
        GTEST_SKIP() << "run at a screen ratio by ListsAtScreenRatios";
    QWidget top;
    top.resize(420, 200);
    auto* box = new PictureBox(&top);
    box->setGeometry(0, 0, 400, 160);
    input::showActive(&top);
    const QStringList lines = {QStringLiteral("Изменено\t12.03.2024\tИванов"),
                               QStringLiteral("Подписано\t14.03.2024\tПетров"),
                               QStringLiteral("АБВГ.301412.001 Плата управления")};
    box->Cls();
    for (const QString& l : lines)
        box->Print(l);
    QApplication::processEvents();
    const double ratio = box->devicePixelRatioF();
    const QImage img = box->grab().toImage();
    QImage ref(img.size(), img.format());
    ref.setDevicePixelRatio(ratio);
    ref.fill(box->palette().color(QPalette::Base));
    {
        QPainter p(&ref);
        p.setFont(box->font());
        p.setPen(box->palette().color(QPalette::Text));
        const QFontMetrics fm(box->font());
        QTextOption opt;
        opt.setTabStopDistance(box->TabStopWidth());
        opt.setWrapMode(QTextOption::NoWrap);
        int y = 0;
        for (const QString& l : lines) {
            p.drawText(QRectF(0, y, box->width(), fm.height()), l, opt);
            y += fm.height();
        }
    }
    EXPECT_EQ(img, ref);
}

// A list and the information box at the ratios a desktop offers, each in this program started again
// with the scale factor set.
TEST(ListsAtScreenRatios, GridLinesAndTextsAreRightAtEveryRatio)
{
    if (inChild())
        GTEST_SKIP();
    for (const char* ratio : {"1.25", "1.5", "2"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(ratio));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RatioChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000)) << ratio;
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << ratio;
        EXPECT_EQ(child.exitCode(), 0) << "at ratio " << ratio << ":\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << ratio << ":\n" << out.toStdString();
    }
}
