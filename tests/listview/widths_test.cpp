// Column widths: the windows' measure scaled to the list's font when the program asks for it, the
// columns widened to their text after a fill, and the widths the user gives by the dividers.
#include "controls/cListView.h"
#include "controls/cListViewWidgets.h"
#include "controls/mImageLists.h"
#include "startup/ProgramState.h"

#include "input.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// What drawText draws of a cell's text: the text, cut at the right when wider than the rectangle,
// at the baseline that centres the font's line in it.
void drawAsDrawText(QPainter& p, const QFontMetrics& fm, const QRect& r, const QString& t)
{
    const QString shown = fm.horizontalAdvance(t) > r.width() ? fm.elidedText(t, Qt::ElideRight, r.width()) : t;
    p.drawText(QPoint(r.left(), r.top() + (r.height() - fm.height()) / 2 + fm.ascent()), shown);
}

class WidthsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = std::make_unique<QWidget>();
        top->resize(700, 300);
        lv = std::make_unique<cListView>();
        lv->Create(top.get(), LVS_REPORT, 0, 0, 700, 300, 0, 0, true, 0);
    }
    void TearDown() override
    {
        ScaleListWidthsToFont(false);
        ShowTextsWhole(false);
        lv.reset();
        top.reset();
        QApplication::processEvents();
    }
    void columns()
    {
        lv->AddColumn(0, QStringLiteral("Обозначение"), 90);
        lv->AddColumn(1, QStringLiteral("Наименование"), 150);
        lv->AddColumn(2, QStringLiteral("Скрытая"), 0);
    }
    std::unique_ptr<QWidget> top;
    std::unique_ptr<cListView> lv;
};

TEST_F(WidthsTest, WindowsMeasureIsPixelsUnlessScaledToTheFont)
{
    columns();
    EXPECT_EQ(lv->WidthScale(), 1.0);
    EXPECT_EQ(lv->ColumnPixels(0), 90);
    EXPECT_EQ(lv->columnWidth(0), 90);

    ScaleListWidthsToFont(true);
    const double scale = ColumnWidthScale(lv->hWnd()->font());
    EXPECT_GE(scale, 1.0);
    EXPECT_EQ(lv->WidthScale(), scale);
    for (int w : {1, 37, 90, 150, 333}) {
        lv->columnWidth(1, w);
        EXPECT_EQ(lv->ColumnPixels(1), int(std::lround(w * scale))) << w;
        EXPECT_EQ(lv->columnWidth(1), w) << "read back in the windows' measure";
    }
    lv->columnWidth(1, 0);
    EXPECT_EQ(lv->ColumnPixels(1), 0);
    lv->ColumnPixels(1, 123);
    EXPECT_EQ(lv->ColumnPixels(1), 123);
}

TEST_F(WidthsTest, FittedColumnWidensToItsWidestTextAndNeverNarrows)
{
    columns();
    lv->FitColumnToText(0);
    lv->FitColumnToText(2);
    const QString longest = QStringLiteral("ГНАБ.436234.002-01ПЭ3");
    lv->AddItem(QStringLiteral("АБВГ.1"));
    lv->AddItem(longest);
    lv->ItemText(2, 1, longest);
    QApplication::processEvents(); // widened once the fill is over
    const int need = lv->hWnd()->fontMetrics().horizontalAdvance(longest) + 5;
    EXPECT_GE(lv->ColumnPixels(0), need);
    EXPECT_EQ(lv->ColumnPixels(0), lv->NeededColumnWidth(0));
    EXPECT_EQ(lv->ColumnPixels(2), 0) << "a hidden column stays hidden";
    EXPECT_EQ(lv->ColumnPixels(1), 150) << "a column not asked for keeps its width";

    const int wide = lv->ColumnPixels(0);
    lv->Clear();
    lv->AddItem(QStringLiteral("АБВГ.2"));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(0), wide);
}

// The fit measures only the texts that can be the widest; whatever the mix of narrow and wide
// letters, long and short texts, kerning pairs and texts it cannot bound (tabs, marks, other
// scripts), the column gets the width of its widest text, as if every text were measured.
TEST_F(WidthsTest, FitIsTheWidestTextWhateverItsLettersAndLength)
{
    auto many = [](int n, auto make) {
        std::vector<QString> v;
        for (int i = 0; i < n; ++i)
            v.push_back(make(i));
        return v;
    };
    const QFontMetrics fm = lv->hWnd()->fontMetrics();
    // more letters than the wide text, yet narrower; and one wider
    const QString wide = QStringLiteral("ШЖЩМШЖ");
    QString narrow = QStringLiteral("i.1");
    while (fm.horizontalAdvance(narrow + QStringLiteral("ii")) < fm.horizontalAdvance(wide))
        narrow += QStringLiteral("i");
    ASSERT_GT(narrow.size(), wide.size() + 2);
    const QString longer = narrow + narrow + narrow;
    ASSERT_GT(fm.horizontalAdvance(longer), fm.horizontalAdvance(wide));
    struct Case {
        const char* name;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {"short wide after long narrow", {narrow, wide, QStringLiteral("АБВ.1")}},
        {"short wide before long narrow", {wide, narrow, QStringLiteral("АБВ.1")}},
        {"long narrow after short wide", {wide, longer, QStringLiteral("АБВГ.1")}},
        {"one wide among many of the same length",
         [&] {
             auto v = many(400, [](int i) { return QStringLiteral("АБВГ.%1.001").arg(111111 + i % 7); });
             v[217] = QStringLiteral("АБВГ.ЖЖЖЖЖЖ.001");
             return v;
         }()},
        {"rising lengths", many(300, [](int i) { return QString(i % 60 + 1, QChar(u'l')) + QStringLiteral("Ш"); })},
        {"kerning pairs", {QStringLiteral("AVAVAVAVAVAV"), QStringLiteral("ТаТаТаТаТаТа"), QStringLiteral("WWWWWWWWWW"),
                           QStringLiteral("f)f)f)f)f)f)f)f)")}},
        {"pairs kerned apart beside texts as wide apart", {QStringLiteral("J-J-J-J-J-J-J-J-"), QStringLiteral("-J-J-J-J-J-J-J-J"),
                                                          QStringLiteral("f’f’f’f’f’f’f’f’"), QStringLiteral("’f’f’f’f’f’f’f’f"),
                                                          QStringLiteral("S-S-S-S-S-S-S-S-"), QStringLiteral("-S-S-S-S-S-S-S-S")}},
        {"texts it cannot bound",
         {QStringLiteral("a\tb\tc"), QStringLiteral("е\u0301е\u0301е\u0301е\u0301"), QStringLiteral("مرحبا بالعالم"),
          QStringLiteral("😀 😀"), QStringLiteral("中文文本"), QStringLiteral("iiii")}},
        {"blank and empty", {QString(), QStringLiteral("   "), QString(), QStringLiteral("·")}},
    };
    for (const Case& c : cases) {
        lv->Clear();
        while (lv->ColumnsCount() > 0)
            lv->RemoveColumn(0);
        lv->AddColumn(0, QStringLiteral("#"), 10);
        lv->AddColumn(1, QStringLiteral("Текст"), 10);
        lv->FitColumnToText(1);
        int widest = 0;
        for (const QString& t : c.texts) {
            const int row = lv->AddItem(QStringLiteral("x"));
            lv->ItemText(1, row, t);
            widest = std::max(widest, t.isEmpty() ? 0 : fm.horizontalAdvance(t));
        }
        QApplication::processEvents();
        EXPECT_EQ(lv->ColumnPixels(1), std::max(10, widest + 5)) << c.name;
        EXPECT_EQ(lv->NeededColumnWidth(1), widest + 5) << c.name;
        lv->columnWidth(1, -1);
        EXPECT_EQ(lv->ColumnPixels(1), widest + 8) << c.name << ": fitted by the windows' -1";

        // rows added later widen the column to their own widest
        lv->columnWidth(1, 10);
        const QString wider = QString(c.texts.size() % 7 + 3, QChar(u'Ш')) + c.texts.front();
        lv->ItemText(1, lv->AddItem(QStringLiteral("y")), wider);
        QApplication::processEvents();
        EXPECT_EQ(lv->ColumnPixels(1), std::max(10, fm.horizontalAdvance(wider) + 5)) << c.name << ": later rows";
    }
}

// What a cell needs beyond its text (an indent here) counts in whether its text may be the widest:
// a text whose bound alone is below the widest measured, but not with its indent, is measured.
TEST_F(WidthsTest, FitCountsACellsIndentInWhetherItsTextMayBeTheWidest)
{
    lv->AddColumn(0, QStringLiteral("Обозначение"), 10);
    lv->FitColumnToText(0);
    QWidget* view = lv->hWnd();
    const QFontMetrics fm = view->fontMetrics();
    constexpr int kIndent = 3, kIndentPixels = kIndent * 16, kMargins = 5;
    // many narrow letters (a large bound, the first measured) against a few wide ones under an
    // indent: wider with it, yet with no indent within the first's width
    QString narrow, wide;
    for (int n = 20; n < 400 && wide.isEmpty(); n += 4) {
        narrow = QString(n, QChar(u'.'));
        for (int k = 1; k < 60; ++k) {
            const QString w(k, QChar(u'W'));
            if (fm.horizontalAdvance(w) + kIndentPixels > fm.horizontalAdvance(narrow)
                && CellTextWidthBound(view, w, true) <= kMargins + fm.horizontalAdvance(narrow)
                && kIndentPixels + CellTextWidthBound(view, w, false) < CellTextWidthBound(view, narrow, false)) {
                wide = w;
                break;
            }
        }
    }
    ASSERT_FALSE(wide.isEmpty()) << "no such texts in this font";
    for (bool wideFirst : {false, true}) {
        lv->Clear();
        lv->AddItem(wideFirst ? wide : narrow, -1, 0, wideFirst ? kIndent : 0);
        lv->AddItem(wideFirst ? narrow : wide, -1, 0, wideFirst ? 0 : kIndent);
        QApplication::processEvents();
        EXPECT_EQ(lv->NeededColumnWidth(0), kMargins + kIndentPixels + fm.horizontalAdvance(wide)) << wideFirst;
    }
}

// The bounds the fit and the cells trust instead of measuring a text are never below the text's
// shaped width, whatever kerning does: the demo's designations and names, and texts built to
// defeat a bound (pairs kerned apart, as "-J" or "f’", repeated so their widening adds up; pairs
// kerned closer; wide letters; long digits; ligatures), in the list's font, bold, larger and
// smaller. Every pair of the letters, digits and signs of the lists, repeated, is checked too (in
// the list's font and the larger).
TEST_F(WidthsTest, BoundsOfATextsWidthAreNeverBelowItsShapedWidth)
{
    const QStringList texts = {
        QStringLiteral("АБВГ.301412.001СБ"), QStringLiteral("ГНАЛ.301412.001-02"), QStringLiteral("АБВГ.469535.001ПЭ3"),
        QStringLiteral("Алюминиевые сплавы"), QStringLiteral("Плата 1. Сборочный чертеж"),
        QStringLiteral("Схемы электрические"), QStringLiteral("Резистор С2-33Н-0,25-10 кОм±5%-А-Д-В"),
        QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("ГОСТ 7798-70 «Болт» — М6×20"),
        QStringLiteral("-J-J-J-J-J-J-J-J"), QStringLiteral("f’f’f’f’f’f’f’f’"), QStringLiteral("r’r’r’r’r’r’"),
        QStringLiteral("S-S-S-S-S-S-S-"), QStringLiteral("f)f)f)f)f)f)f)f)"), QStringLiteral("f?f!f]f}f\"f*"),
        QStringLiteral("AVAVAVAVAVAV"), QStringLiteral("ТУТУТУТУТУ"), QStringLiteral("Г.Г.Г.Г.Р,Р,У,"),
        QStringLiteral("L”L”L”P.P.Y.Y."), QStringLiteral("ffiffiffl fi fl"), QStringLiteral("WWWWWWWWWW"),
        QStringLiteral("ШЩЖЮШЩЖЮШЩЖЮ"), QString(40, QChar(u'1')), QStringLiteral("0123456789").repeated(4),
        QStringLiteral("№№ °±× «» — – … “” ’"), QStringLiteral(" "), QStringLiteral("i")};
    QString signs;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        signs += QChar(c);
    for (char16_t c = 0x410; c < 0x450; ++c)
        signs += QChar(c);
    signs += QStringLiteral("ЁёІі№°±×«»—–…“”’");
    QWidget* view = lv->hWnd();
    const QFont plain = view->font();
    auto font = [&](auto change) {
        QFont f = plain;
        change(f);
        return f;
    };
    const QFont fonts[] = {plain, font([](QFont& f) { f.setBold(true); }),
                           font([](QFont& f) { f.setPointSizeF(f.pointSizeF() * 1.7); }),
                           font([](QFont& f) { f.setPointSizeF(f.pointSizeF() * 0.8); })};
    for (const QFont& f : fonts) {
        view->setFont(f);
        const QFontMetrics fm(view->font(), view);
        const bool everyPair = &f == &fonts[0] || &f == &fonts[2];
        auto check = [&](const QString& t) {
            const int shaped = fm.horizontalAdvance(t);
            for (const bool tighter : {false, true}) {
                const int bound = CellTextWidthBound(view, t, tighter);
                if (bound >= 0) {
                    ASSERT_GE(bound, shaped) << f.toString().toStdString() << (tighter ? ", tighter: " : ": ")
                                             << t.toStdString();
                }
            }
        };
        for (const QString& t : texts)
            check(t);
        for (QChar a : signs)
            for (QChar b : everyPair ? signs : QString())
                check((QString(a) + b).repeated(4));
        EXPECT_EQ(CellTextWidthBound(view, QStringLiteral("a\tb"), true), -1) << "a tab is measured";
        EXPECT_EQ(CellTextWidthBound(view, QStringLiteral("е\u0301е"), true), -1) << "a mark is measured";
    }
}

// A cell shows its text when the text's width fits, else the text cut at the right with an
// ellipsis: for every width, whatever was measured before (widths and cut texts are kept per text
// and follow the font).
TEST_F(WidthsTest, ACellShowsItsTextWhenItFitsElseTheElidedText)
{
    const QStringList texts = {
        QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"), QStringLiteral("ГНАБ.436234.002 Плата"),
        QStringLiteral("AVAVAVAVAVAV"), QStringLiteral("ТаТаТаТаТаТа"), QStringLiteral("WWWWWWWWWW"),
        QStringLiteral("f)f)f)f)f)f)f)f)"), QStringLiteral("Y.Y.Y.Y.Y.Y.Y.Y."), QStringLiteral("P.P.P.LTLTLTLT"),
        QStringLiteral("a\tb\tc"), QStringLiteral("е\u0301е\u0301е\u0301е\u0301"),
        QStringLiteral("مرحبا بالعالم"), QStringLiteral("😀 😀 😀"), QStringLiteral("中文文本中文文本"),
        QStringLiteral("iiiiiiiiiiiiiiiiiiii"), QStringLiteral("   "), QStringLiteral("·"), QStringLiteral("x"),
        QStringLiteral("Резистор С2-33Н-0,25-10 кОм±5%-А-Д-В"), QString(60, QChar(u'Ж'))};
    auto check = [&](const QWidget* w, const char* pass) {
        const QFontMetrics fm = w->fontMetrics();
        for (const QString& t : texts) {
            const int widest = fm.horizontalAdvance(t);
            for (int width = widest + 12; width >= 0; --width) {
                // a text no wider than its length in the widest character is shown whole (tabs too)
                const bool cut = widest > width && qint64(t.size()) * fm.maxWidth() > width;
                const QString expected = cut ? fm.elidedText(t, Qt::ElideRight, width) : t;
                ASSERT_EQ(ShownCellText(w, t, width), expected) << pass << " " << t.toStdString() << " in " << width;
            }
        }
    };
    QWidget* view = lv->hWnd();
    check(view, "first");
    check(view, "measured before");
    QFont big = view->font();
    big.setPointSizeF(big.pointSizeF() * 1.7);
    view->setFont(big);
    check(view, "in a larger font");
}

// Lists of several fonts asked in turn, more fonts than are kept measured at once: each cell
// shows what its own font's metrics give, whichever font was asked before it.
TEST_F(WidthsTest, CellsOfListsOfSeveralFontsAskedInTurnShowTheirOwnFontsTexts)
{
    const QFont plain = lv->hWnd()->font();
    std::vector<std::unique_ptr<QWidget>> lists;
    for (int k = 0; k < 6; ++k) {
        QFont f = plain;
        f.setPointSizeF(plain.pointSizeF() + k * 0.75);
        f.setBold(k % 2 == 1);
        lists.push_back(std::make_unique<QWidget>());
        lists.back()->setFont(f);
    }
    const QStringList texts = {QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"),
                               QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("WWWWWWWW")};
    for (int pass = 0; pass < 3; ++pass)
        for (const QString& t : texts)
            for (int width : {20, 60, 95, 140})
                for (int k : {0, 1, 0, 2, 3, 4, 5, 1, 0}) {
                    const QWidget* w = lists[size_t(k)].get();
                    const QFontMetrics fm = w->fontMetrics();
                    const bool cut = fm.horizontalAdvance(t) > width && qint64(t.size()) * fm.maxWidth() > width;
                    ASSERT_EQ(ShownCellText(w, t, width), cut ? fm.elidedText(t, Qt::ElideRight, width) : t)
                        << "font " << k << ", " << t.toStdString() << " in " << width;
                }
}

// A cell's text in its rectangle: the text the cell shows (cut when it does not fit) drawn as
// drawText draws it at the baseline that centres the font's line in the rectangle, in fonts the
// list may have and in rectangles of several heights, the first time and after.
TEST_F(WidthsTest, CellTextsSitInTheirRectanglesAsDrawnAtTheirBaseline)
{
    QWidget* view = lv->hWnd();
    const QFont plain = view->font();
    const QStringList texts = {QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"),
                               QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("WWWWWWWWWWWW"),
                               QStringLiteral("x"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("Т.Т.")};
    auto font = [&](auto change) {
        QFont f = plain;
        change(f);
        return f;
    };
    const QFont fonts[] = {plain, font([](QFont& f) { f.setBold(true); }),
                           font([](QFont& f) { f.setPointSizeF(f.pointSizeF() * 1.7); }),
                           font([](QFont& f) { f.setPointSizeF(f.pointSizeF() * 0.8); })};
    const int widths[] = {30, 77, 400};
    const int heights[] = {13, 17, 24};
    for (const QFont& f : fonts) {
        view->setFont(f);
        const QFontMetrics fm(view->font(), view);
        auto paint = [&](bool cells) {
            QImage img(1100, 30 * int(texts.size()) * 3 + 10, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setFont(view->font());
            p.setPen(QColor(20, 40, 160));
            int y = 2;
            for (const QString& t : texts)
                for (int h : heights) {
                    int x = 2;
                    for (int w : widths) {
                        const QRect r(x, y, w, h);
                        if (cells) {
                            DrawCellTextIn(&p, view, r, t);
                        } else {
                            drawAsDrawText(p, fm, r, t);
                        }
                        x += w + 200;
                    }
                    y += 30;
                }
            return img;
        };
        const QImage expected = paint(false);
        for (int pass = 1; pass <= 2; ++pass)
            EXPECT_TRUE(paint(true) == expected) << f.toString().toStdString() << ", pass " << pass;
    }
}

// A cell's text over its colour, the first time and every time after, looks as drawText draws it:
// in a smoothed font and in one that is not, in pens and over colours of a list's cells, and on
// images of both 32-bit kinds.
TEST_F(WidthsTest, CellTextsOverTheirColourLookAsDrawTextDrawsThem)
{
    QWidget* view = lv->hWnd();
    QFont sharp = view->font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    const QStringList texts = {QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"),
                               QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("gjpqy ÅÄÖ"),
                               QStringLiteral("   ")};
    const std::pair<QColor, QColor> colours[] = {{Qt::black, Qt::white},
                                                 {Qt::white, QColor(48, 140, 198)},
                                                 {Qt::black, QColor(30, 200, 10)},
                                                 {QColor(160, 0, 0), Qt::white}};
    for (const QFont& f : {view->font(), sharp})
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            auto paint = [&](bool cells) {
                QImage img(940, 30 * int(texts.size()) + 10, format);
                img.fill(Qt::magenta);
                view->setFont(f);
                const QFontMetrics fm(view->font(), view);
                QPainter p(&img);
                p.setFont(view->font());
                int y = 3;
                for (const QString& t : texts) {
                    int x = 2;
                    for (const auto& [pen, back] : colours) {
                        const QRect r(x, y, 200, 20);
                        p.fillRect(r, back);
                        p.setPen(pen);
                        if (cells)
                            DrawCellTextIn(&p, view, r, t);
                        else
                            drawAsDrawText(p, fm, r, t);
                        x += 230;
                    }
                    y += 30;
                }
                return img;
            };
            const QImage expected = paint(false);
            for (int pass = 1; pass <= 3; ++pass)
                EXPECT_TRUE(paint(true) == expected) << f.toString().toStdString() << ", " << format << ", pass " << pass;
        }
}

// A cell's text drawn over its cell's colour (given to it) looks as drawText draws it, the first
// time and every time after, when its pixels are kept and copied: in pens and over colours of a
// list's cells (the same text in another pen or over another colour is not taken for it), in a
// smoothed font and in one that is not, on images of both 32-bit kinds, through whole and
// fractional offsets, and clipped.
TEST_F(WidthsTest, CellTextsOverTheirCellsColourLookAsDrawTextDrawsThemEveryTime)
{
    QWidget* view = lv->hWnd();
    QFont sharp = view->font();
    sharp.setStyleStrategy(QFont::NoAntialias);
    QFont bold = view->font();
    bold.setBold(true);
    const QStringList texts = {QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"),
                               QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("gjpqy ÅÄÖ fi"),
                               QStringLiteral("ЙЁ|_"), QStringLiteral("   ")};
    const std::pair<QColor, QColor> colours[] = {{Qt::black, Qt::white},
                                                 {Qt::white, QColor(48, 140, 198)},
                                                 {Qt::black, QColor(30, 200, 10)},
                                                 {QColor(160, 0, 0), Qt::white}};
    struct Way {
        const char* name;
        QPointF offset;
        bool clipped;
    };
    // clipped first too: pixels kept under a clip would show the clip's edge where they are copied
    const Way ways[] = {{"clipped first", {0, 0}, true},         {"plain", {0, 0}, false},
                        {"offset", {7, 3}, false},               {"fractional offset", {0.5, 0.25}, false},
                        {"clipped", {0, 0}, true},               {"plain again", {0, 0}, false}};
    for (const QFont& f : {view->font(), sharp, bold})
        for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
            view->setFont(f);
            ForgetKeptCellTexts();
            const QFontMetrics fm(view->font(), view);
            for (const Way& way : ways) {
                auto paint = [&](bool cells) {
                    QImage img(1000, 30 * int(texts.size()) + 10, format);
                    img.fill(Qt::magenta);
                    QPainter p(&img);
                    p.setFont(view->font());
                    p.translate(way.offset);
                    if (way.clipped)
                        p.setClipRect(QRect(0, 0, 500, 70));
                    int y = 3;
                    for (const QString& t : texts) {
                        int x = 4;
                        for (const auto& [pen, back] : colours) {
                            const QRect r(x, y, 150, 20);
                            p.fillRect(r.adjusted(-2, 0, 3, 0), back);
                            p.setPen(pen);
                            if (cells)
                                DrawCellTextIn(&p, view, r, t, &back);
                            else
                                drawAsDrawText(p, fm, r, t);
                            x += 240;
                        }
                        y += 30;
                    }
                    return img;
                };
                const QImage expected = paint(false);
                for (int pass = 1; pass <= 3; ++pass)
                    EXPECT_TRUE(paint(true) == expected) << f.toString().toStdString() << ", " << format << ", " << way.name
                                                         << ", pass " << pass;
            }
        }
}

// A list paints in each cell what ShownCellText gives, the same at its first paint and later.
TEST_F(WidthsTest, ListsPaintEachCellsShownText)
{
    lv->SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const int widths[] = {40, 75, 23, 110, 61};
    for (int c = 0; c < 5; ++c)
        lv->AddColumn(c, QStringLiteral("К%1").arg(c), widths[c]);
    const QString words[] = {QStringLiteral("АБВГ.301412.001"), QStringLiteral("Плата управления"), QStringLiteral("Т.Т."),
                             QStringLiteral("AVAVAV"), QStringLiteral("1"), QString(),
                             QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("е\u0301е\u0301")};
    for (int r = 0; r < 12; ++r) {
        lv->AddItem(words[r % 8]);
        for (int c = 1; c < 5; ++c)
            lv->ItemText(c, r, words[(r + c * 3) % 8] + QString(r % 3, QChar(u'ш')));
    }
    lv->ItemBackColor(3, 0x1EC80A);
    lv->ItemSelected(5, true);
    lvinput::showActive(top.get());
    QApplication::processEvents();
    const QImage first = lv->Viewport()->grab().toImage();
    const QImage again = lv->Viewport()->grab().toImage();
    EXPECT_EQ(first, again) << "painted again from what was measured";

    // The same list holding, in each cell, the text the cell is to show, which fits as it is.
    const QFontMetrics fm = lv->hWnd()->fontMetrics();
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 5; ++c) {
            const QString t = lv->ItemText(c, r);
            const int room = lv->ColumnPixels(c) - 5; // the margins; no pictures
            lv->ItemText(c, r, fm.horizontalAdvance(t) > room ? fm.elidedText(t, Qt::ElideRight, room) : t);
        }
    QApplication::processEvents();
    EXPECT_EQ(lv->Viewport()->grab().toImage(), first);
}

// A cell's text drawn the first time, the second (laid out) and again (its glyphs kept from
// before) looks as drawText draws what the cell shows now: after its text, its width or the font
// changed, and back, on an image at the screen ratio 1.25 and on one of another resolution than
// the list's; each step once as texts never drawn before, once after the steps before it.
TEST_F(WidthsTest, CellTextsDrawnAgainFollowTheirTextWidthAndFont)
{
    QWidget* view = lv->hWnd();
    const QFont plain = view->font();
    QFont bold = plain;
    bold.setBold(true);
    QFont larger = plain;
    larger.setPointSizeF(plain.pointSizeF() * 1.3);
    const QString name = QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ");
    struct Step {
        const char* what;
        QString text;
        int width;
        QFont font;
        double ratio;
        int dpi; // of the image; 0: the image's own
    };
    const Step steps[] = {
        {"the first", name, 120, plain, 1, 0},
        {"another text", QStringLiteral("Конденсатор К10-17б-Н90-0,2 мкФ"), 120, plain, 1, 0},
        {"narrower", name, 90, plain, 1, 0},
        {"wide enough", name, 400, plain, 1, 0},
        {"bold", name, 120, bold, 1, 0},
        {"larger", name, 120, larger, 1, 0},
        {"the first again", name, 120, plain, 1, 0},
        {"at the ratio 1.25", name, 120, plain, 1.25, 0},
        {"on an image of 144 dpi", name, 120, plain, 1, 144},
        {"the first once more", name, 120, plain, 1, 0},
        // pairs the font kerns, whole and cut
        {"kerned", QStringLiteral("AVATAR To Ty LT Yo WAVE"), 400, plain, 1, 0},
        {"kerned and cut", QStringLiteral("AVATAR To Ty LT Yo WAVE"), 70, plain, 1, 0},
        {"kerned at the ratio 1.25", QStringLiteral("AVATAR To Ty LT Yo WAVE"), 400, plain, 1.25, 0},
    };
    for (const Step& s : steps) {
        view->setFont(s.font);
        const QFontMetrics fm(view->font(), view);
        // the text three times: drawn, laid out, then drawn from its glyphs
        auto paint = [&](bool cells) {
            QImage img(int(std::ceil(460 * s.ratio)), int(std::ceil(100 * s.ratio)), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(s.ratio);
            if (s.dpi > 0) {
                img.setDotsPerMeterX(qRound(s.dpi / 0.0254));
                img.setDotsPerMeterY(qRound(s.dpi / 0.0254));
            }
            img.fill(Qt::white);
            QPainter p(&img);
            p.setFont(view->font());
            p.setPen(QColor(20, 40, 160));
            for (int i = 0; i < 3; ++i) {
                const QRect r(2 + i % 2, 2 + 30 * i, s.width, 20);
                if (cells)
                    DrawCellTextIn(&p, view, r, s.text);
                else
                    drawAsDrawText(p, fm, r, s.text);
            }
            return img;
        };
        const QImage expected = paint(false);
        for (const bool forgotten : {true, false}) {
            if (forgotten)
                ForgetKeptCellTexts();
            for (int pass = 1; pass <= 2; ++pass)
                EXPECT_TRUE(paint(true) == expected)
                    << s.what << (forgotten ? ", never drawn before" : "") << ", pass " << pass;
        }
    }
}

// A list painted again after a cell's text, a column's width or the list's font changed shows in
// each cell what the cell shows now: as the same list holding the shown texts paints it.
TEST_F(WidthsTest, ListsPaintedAgainShowWhatTheirCellsShowNow)
{
    lv->SetStyleEx(LVS_EX_GRIDLINES);
    lv->AddColumn(0, QStringLiteral("Обозначение"), 110);
    lv->AddColumn(1, QStringLiteral("Наименование"), 150);
    const QString names[] = {QStringLiteral("Конденсатор К10-17б-Н90-0,1 мкФ"), QStringLiteral("Плата управления"),
                             QStringLiteral("Резистор С2-33Н-0,25-10 кОм±5%-А-Д-В")};
    for (int r = 0; r < 9; ++r) {
        lv->AddItem(QStringLiteral("АБВГ.3014%1.001 Плата").arg(r % 3));
        lv->ItemText(1, r, names[r % 3]);
    }
    lvinput::showActive(top.get());
    QApplication::processEvents();
    auto painted = [&] {
        QImage img;
        for (int pass = 0; pass < 3; ++pass) // the last from the glyphs kept
            img = lv->Viewport()->grab().toImage();
        return img;
    };
    // a paint of texts never drawn before
    auto firstPainted = [&] {
        ForgetKeptCellTexts();
        return lv->Viewport()->grab().toImage();
    };
    // The same list holding in each cell the text the cell shows, whole; then its own texts again.
    auto asShown = [&] {
        const QFontMetrics fm = lv->hWnd()->fontMetrics();
        std::vector<QString> own;
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 2; ++c) {
                const QString t = lv->ItemText(c, r);
                own.push_back(t);
                const int room = lv->ColumnPixels(c) - 5; // the margins; no pictures
                lv->ItemText(c, r, fm.horizontalAdvance(t) > room ? fm.elidedText(t, Qt::ElideRight, room) : t);
            }
        QApplication::processEvents();
        const QImage img = lv->Viewport()->grab().toImage();
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 2; ++c)
                lv->ItemText(c, r, own[size_t(r * 2 + c)]);
        QApplication::processEvents();
        return img;
    };
    QFont bold = lv->hWnd()->font();
    bold.setBold(true);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a cell's text", [&] { lv->ItemText(1, 1, QStringLiteral("Плата управления 2")); }},
        {"a column's width", [&] { lv->ColumnPixels(1, 120); }},
        {"a column's width again", [&] { lv->ColumnPixels(0, 80); }},
        {"the font", [&] { lv->hWnd()->setFont(bold); }},
    };
    QImage before = painted();
    EXPECT_TRUE(before == asShown()) << "before any change";
    EXPECT_TRUE(firstPainted() == before) << "before any change, never drawn before";
    for (const auto& [what, change] : changes) {
        change();
        QApplication::processEvents();
        const QImage first = firstPainted();
        const QImage now = painted();
        EXPECT_FALSE(now == before) << what;
        EXPECT_TRUE(now == asShown()) << what;
        EXPECT_TRUE(first == now) << what << ", never drawn before";
        before = now;
    }
}

TEST_F(WidthsTest, UsersWidthByTheDividerWinsAndIsKeptByHead)
{
    columns();
    lvinput::showActive(top.get());
    lv->FitColumnToText(1);
    QHeaderView* h = lv->HeaderhWnd();
    const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    const int y = h->height() / 2;
    lvinput::press(h->viewport(), QPoint(edge, y));
    lvinput::move(h->viewport(), QPoint(edge + 20, y), Qt::LeftButton);
    lvinput::move(h->viewport(), QPoint(edge + 40, y), Qt::LeftButton);
    lvinput::release(h->viewport(), QPoint(edge + 40, y));
    const int users = lv->ColumnPixels(1);
    ASSERT_GT(users, 170);
    EXPECT_EQ(lv->UserColumnWidths(), (QVariantMap{{QStringLiteral("Наименование"), users}}));

    lv->columnWidth(1, 60); // a layout's width
    EXPECT_EQ(lv->ColumnPixels(1), users);
    lv->AddItem(QString());
    lv->ItemText(1, 0, QString(80, QChar(u'Ж')));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(1), users) << "nor widened by a fill";

    // Another list given the kept widths takes them for the column of that head.
    cListView other;
    other.Create(top.get(), LVS_REPORT, 0, 0, 300, 200, 0, 0, true, 0);
    other.AddColumn(0, QStringLiteral("Наименование"), 50);
    other.AddColumn(1, QStringLiteral("Обозначение"), 50);
    other.UserColumnWidths(lv->UserColumnWidths());
    EXPECT_EQ(other.ColumnPixels(0), users);
    EXPECT_EQ(other.ColumnPixels(1), 50);
}

// A text of several lines shows in its cell as one line, its lines apart by a space.
TEST_F(WidthsTest, ATextOfSeveralLinesShowsItsLinesApart)
{
    lv->SetStyleEx(LVS_EX_GRIDLINES);
    lv->AddColumn(0, QStringLiteral("Текст"), 300);
    lv->AddItem(QString());
    lvinput::showActive(top.get());
    const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    for (const QString& br : breaks) {
        lv->ItemText(0, 0, QStringLiteral("Всего 4") + br + QStringLiteral("Прошу проверить") + br + QStringLiteral("до 5"));
        QApplication::processEvents();
        const QImage shown = lv->Viewport()->grab().toImage();
        lv->ItemText(0, 0, QStringLiteral("Всего 4 Прошу проверить до 5"));
        QApplication::processEvents();
        EXPECT_EQ(lv->Viewport()->grab().toImage(), shown) << br.size();
    }
    EXPECT_EQ(lv->ItemText(0, 0), QStringLiteral("Всего 4 Прошу проверить до 5"));
    lv->ItemText(0, 0, QStringLiteral("а\r\nб"));
    EXPECT_EQ(lv->ItemText(0, 0), QStringLiteral("а\r\nб")) << "the text itself is kept";
}

// Two columns under one head are two columns: each keeps the width the user gives it. Widths kept
// under the head's text alone, as they were kept before, still reach every column of that head
// until the user gives one its own.
TEST_F(WidthsTest, ColumnsOfOneHeadKeepTheirOwnWidths)
{
    const QString head = QStringLiteral("Обозначение");
    auto make = [&](cListView& l, const QVariantMap& kept) {
        l.Create(top.get(), LVS_REPORT, 0, 0, 700, 300, 0, 0, true, 0);
        l.AddColumn(0, head, 90);
        l.AddColumn(1, QStringLiteral("Наименование"), 120);
        l.AddColumn(2, head, 100);
        l.UserColumnWidths(kept);
    };
    auto drag = [&](cListView& l, int col, int dx) {
        QHeaderView* h = l.HeaderhWnd();
        const int edge = h->sectionViewportPosition(col) + h->sectionSize(col) - 1;
        const int y = h->height() / 2;
        lvinput::press(h->viewport(), QPoint(edge, y));
        lvinput::move(h->viewport(), QPoint(edge + dx / 2, y), Qt::LeftButton);
        lvinput::move(h->viewport(), QPoint(edge + dx, y), Qt::LeftButton);
        lvinput::release(h->viewport(), QPoint(edge + dx, y));
    };
    struct Case {
        const char* what;
        QVariantMap kept; // as a stored file has them
        int dragged;      // the column the user widens
        int first, second; // the widths the next list of these heads gives columns 0 and 2
    };
    const Case cases[] = {
        {"nothing kept, the first widened", {}, 0, 130, 100},
        {"nothing kept, the second widened", {}, 2, 90, 140},
        {"kept under the head alone, the first widened", {{head, 150}}, 0, 190, 150},
        {"kept under the head alone, the second widened", {{head, 150}}, 2, 150, 190},
    };
    for (const Case& c : cases) {
        auto lv1 = std::make_unique<cListView>();
        make(*lv1, c.kept);
        lvinput::showActive(top.get());
        if (c.kept.isEmpty()) {
            EXPECT_EQ(lv1->ColumnPixels(0), 90) << c.what;
            EXPECT_EQ(lv1->ColumnPixels(2), 100) << c.what;
        } else {
            EXPECT_EQ(lv1->ColumnPixels(0), 150) << c.what << " (as before)";
            EXPECT_EQ(lv1->ColumnPixels(2), 150) << c.what << " (as before)";
        }
        drag(*lv1, c.dragged, 40);
        const QVariantMap kept = lv1->UserColumnWidths();
        lv1.reset();

        cListView next;
        make(next, kept);
        EXPECT_EQ(next.ColumnPixels(0), c.first) << c.what;
        EXPECT_EQ(next.ColumnPixels(2), c.second) << c.what;
        EXPECT_EQ(next.ColumnPixels(1), 120) << c.what;
    }
}

// The header keeps the height its heads need across refills, and measures again when a head
// changes between them: its text, its font, or a column added.
TEST_F(WidthsTest, HeadersHeightIsTheOneItsHeadsNeedAfterEveryRefill)
{
    const QString twoLines = QStringLiteral("Кол.\nна изд.");
    struct Change {
        const char* name;
        std::function<void(cListView&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](cListView&) {}},
        {"two-line head", [&](cListView& l) { l.ColumnText(1, twoLines); }},
        {"one-line head again", [](cListView& l) { l.ColumnText(1, QStringLiteral("Наименование")); }},
        {"larger font",
         [](cListView& l) {
             QFont f = l.HeaderhWnd()->font();
             f.setPointSizeF(f.pointSizeF() * 2);
             l.HeaderhWnd()->setFont(f);
         }},
        {"column added", [&](cListView& l) { l.AddColumn(3, twoLines, 40); }},
    };
    columns();
    lvinput::showActive(top.get());
    for (const Change& c : changes) {
        for (int r = 0; r < 30; ++r)
            lv->AddItem(QStringLiteral("АБВГ.%1").arg(r));
        QApplication::processEvents();
        const int before = lv->HeaderhWnd()->sizeHint().height();
        lv->Clear();
        c.apply(*lv);
        for (int r = 0; r < 10; ++r)
            lv->AddItem(QStringLiteral("ДЕЖ.%1").arg(r));
        QApplication::processEvents();

        // A list made afresh with the same heads and font.
        cListView fresh;
        fresh.Create(top.get(), LVS_REPORT, 0, 0, 700, 300, 0, 0, true, 0);
        for (int col = 0; col < lv->ColumnsCount(); ++col)
            fresh.AddColumn(col, lv->ColumnText(col), 50);
        fresh.HeaderhWnd()->setFont(lv->HeaderhWnd()->font());
        const int want = fresh.HeaderhWnd()->sizeHint().height();
        EXPECT_EQ(lv->HeaderhWnd()->sizeHint().height(), want) << c.name;
        EXPECT_EQ(lv->HeaderhWnd()->height(), want) << c.name << " (laid out)";
        if (std::string(c.name) == "nothing") {
            EXPECT_EQ(want, before);
        }
        if (std::string(c.name) == "two-line head") {
            EXPECT_GT(want, before) << "the case must change the height";
        }
    }
}

} // namespace

// The room spread over the texts cut is measured once and kept: after cells set wider and narrower
// (the widest of a column among them), rows added and taken out, an indent, another font and
// sizings, every column has the width a list filled anew with the same rows gets at that size.
TEST_F(WidthsTest, RoomSpreadAfterCellSetsAndSizingsIsAFreshListsRoom)
{
    const int heads[] = {60, 60, 40, 60, 80}; // the last column empty but for a step or two
    auto make = [&](cListView& l) {
        for (int c = 0; c < 5; ++c)
            l.AddColumn(c, QStringLiteral("Колонка %1").arg(c), heads[c]);
        l.UseRoomForCutTexts();
    };
    make(*lv);
    int wide = 700;
    top->resize(1000, 300);
    top->show();
    for (int r = 0; r < 200; ++r) {
        lv->AddItem(QStringLiteral("АБВГ.%1").arg(r));
        lv->ItemText(1, r, r == 57 ? QStringLiteral("Кронштейн крепления блока питания левый")
                                   : QStringLiteral("Кронштейн %1").arg(r));
        lv->ItemText(2, r, QString::number(r * 7));
        lv->ItemText(3, r, r % 3 ? QString() : QStringLiteral("Прим. %1").arg(r));
    }
    QApplication::processEvents();

    struct Step {
        const char* what;
        std::function<void()> change;
    } const steps[] = {
        {"the fill", [] {}},
        {"narrower", [&] { lv->Move(0, 0, wide = 520, 300); }},
        {"the widest name shorter", [&] { lv->ItemText(1, 57, QStringLiteral("Кронштейн")); }},
        {"a name the widest", [&] { lv->SubItemCaption(120, 1, QStringLiteral("Кронштейн крепления блока питания правый длинный")); }},
        {"another name shorter", [&] { lv->ItemText(1, 10, QStringLiteral("К")); }},
        {"a row inserted", [&] { lv->AddItem(QStringLiteral("АБВГ.301412.001-01"), 30); lv->ItemText(3, 30, QStringLiteral("Примечание к вставленной строке")); }},
        // a row taken out or indented is spread for at the next sizing
        {"the widest row out", [&] { lv->RemoveItem(121); lv->Move(0, 0, wide -= 10, 300); }},
        {"a row out before the widest", [&] { lv->RemoveItem(5); lv->Move(0, 0, wide += 10, 300); }},
        {"an indent", [&] { lv->ItemIndent(0, 3); lv->Move(0, 0, wide -= 10, 300); }},
        {"a caption", [&] { lv->ItemCaption(198, QStringLiteral("АБВГ.301412.001-02ТБ")); }},
        {"a text in the empty column", [&] { lv->ItemText(4, 150, QStringLiteral("K0000150")); }},
        {"wider", [&] { lv->Move(0, 0, wide = 900, 300); }},
        {"another font", [&] { QFont f = lv->hWnd()->font(); f.setPointSizeF(f.pointSizeF() + 2); lv->hWnd()->setFont(f); }},
        {"a wider cell after the font", [&] { lv->ItemText(3, 60, QStringLiteral("Примечание, длиннее всех прочих примечаний списка")); }},
        {"narrower again", [&] { lv->Move(0, 0, wide = 640, 300); }},
        {"the empty column's text out", [&] { lv->ItemText(4, 150, QString()); }},
        {"narrower still", [&] { lv->Move(0, 0, wide = 420, 300); }},
    };
    bool spread = false, gave = false;
    for (const Step& s : steps) {
        s.change();
        QApplication::processEvents();
        // the same rows in a list filled anew at the same size
        QWidget top2;
        top2.resize(top->size());
        cListView fresh;
        fresh.Create(&top2, LVS_REPORT, 0, 0, wide, 300, 0, 0, true, 0);
        fresh.hWnd()->setFont(lv->hWnd()->font());
        make(fresh);
        for (int r = 0; r < lv->count(); ++r) {
            fresh.AddItem(lv->ItemText(0, r), -1, 0, lv->ItemIndent(r));
            for (int c = 1; c < 5; ++c)
                fresh.ItemText(c, r, lv->ItemText(c, r));
        }
        top2.show();
        QApplication::processEvents();
        ASSERT_EQ(fresh.Viewport()->width(), lv->Viewport()->width()) << s.what;
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(lv->ColumnPixels(c), fresh.ColumnPixels(c)) << s.what << ", column " << c;
            spread = spread || lv->ColumnPixels(c) > heads[c];
        }
        gave = gave || lv->ColumnPixels(4) < heads[4];
    }
    EXPECT_TRUE(spread) << "some room was spread";
    EXPECT_TRUE(gave) << "the empty column gave some of its width";
}

// A column whose every cell is empty gives its width, down to what its head needs, to the texts cut
// that the room right of the last column does not show whole: the room first, then the rightmost
// empty column. A column the user sized, or one with any text, keeps its width; a text set into an
// empty column (or a picture) takes its width back, and the widths are the program's again without
// the spreading.
TEST_F(WidthsTest, EmptyColumnsGiveTheirWidthToTheTextsCut)
{
    const int own[] = {90, 150, 200, 60, 150};
    const char* heads[] = {"Обозначение", "Наименование", "Примечание", "Кол.", "Код"};
    for (int c = 0; c < 5; ++c)
        lv->AddColumn(c, QString::fromUtf8(heads[c]), own[c]);
    lv->UseRoomForCutTexts();
    for (int r = 0; r < 5; ++r) {
        lv->AddItem(QStringLiteral("АБВГ.30141%1").arg(r));
        lv->ItemText(1, r, QStringLiteral("Кронштейн крепления блока питания к задней стенке корпуса %1").arg(r));
        lv->ItemText(3, r, QString::number(r + 1));
    }
    lv->Move(0, 0, 700, 300);
    top->show();
    QApplication::processEvents();
    QHeaderView* h = lv->HeaderhWnd();
    const int need = lv->NeededColumnWidth(1);
    const int spare2 = own[2] - h->sectionSizeHint(2), spare4 = own[4] - h->sectionSizeHint(4);
    ASSERT_GT(spare2, 0);
    ASSERT_GT(spare4, 0);
    auto px = [&](int c) { return lv->ColumnPixels(c); };
    auto sum = [&] {
        int s = 0;
        for (int c = 0; c < 5; ++c)
            s += px(c);
        return s;
    };
    auto size = [&](int width) {
        lv->Move(0, 0, width, 300);
        QApplication::processEvents();
        QApplication::processEvents();
        return lv->Viewport()->width();
    };

    struct Case {
        const char* what;
        int width;
        std::function<void()> change;
        std::function<void(int room)> expect;
    } const cases[] = {
        {"the room and the rightmost empty column do", 700, [] {},
         [&](int room) {
             ASSERT_GT(room, 0);
             ASSERT_LT(room + spare4, need - own[1]);
             ASSERT_GT(room + spare4 + spare2, need - own[1]);
             EXPECT_EQ(px(1), need);
             EXPECT_EQ(px(4), own[4] - spare4);
             EXPECT_LT(px(2), own[2]);
             EXPECT_GT(px(2), own[2] - spare2);
             EXPECT_EQ(sum(), 90 + 150 + 200 + 60 + 150 + room);
         }},
        {"no room: the empty columns give what they can", 500, [] {},
         [&](int) {
             EXPECT_EQ(px(1), own[1] + spare2 + spare4);
             EXPECT_EQ(px(2), own[2] - spare2);
             EXPECT_EQ(px(4), own[4] - spare4);
         }},
        {"the room alone does: the empty columns keep theirs", 1400, [] {},
         [&](int) {
             EXPECT_EQ(px(1), need);
             EXPECT_EQ(px(2), own[2]);
             EXPECT_EQ(px(4), own[4]);
         }},
        {"a column the user sized keeps its width", 500,
         [&] { lv->UserColumnWidths({{QStringLiteral("Примечание"), 180}}); },
         [&](int) {
             EXPECT_EQ(px(2), 180);
             EXPECT_EQ(px(1), own[1] + spare4);
             EXPECT_EQ(px(4), own[4] - spare4);
         }},
        {"a text in an empty column takes its width back", 500,
         [&] { lv->ItemText(4, 3, QStringLiteral("K0000100")); },
         [&](int) {
             EXPECT_EQ(px(4), own[4]);
             EXPECT_EQ(px(2), 180);
             EXPECT_EQ(px(1), own[1]);
         }},
        {"the text out again", 500,
         [&] { lv->ItemText(4, 3, QString()); },
         [&](int) {
             EXPECT_EQ(px(4), own[4] - spare4);
             EXPECT_EQ(px(1), own[1] + spare4);
         }},
        {"a picture in an empty column takes its width back", 500,
         [&] {
             if (!Ctl().hImageList)
                 mImageList::CreateSharedImageLists();
             lv->ImageList(LVSIL_SMALL, Ctl().hImageList);
             lv->SetStyleEx(LVS_EX_SUBITEMIMAGES);
             lv->SubItemIconIndex(2, 4, 1);
         },
         [&](int) {
             EXPECT_EQ(px(4), own[4]);
             EXPECT_EQ(px(1), own[1]);
         }},
        {"no spreading", 500,
         [&] { lv->UseRoomForCutTexts(false); },
         [&](int) {
             EXPECT_EQ(px(1), own[1]);
             EXPECT_EQ(px(4), own[4]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const int room = size(c.width) - (90 + 150 + 200 + 60 + 150);
        c.expect(room);
        EXPECT_EQ(px(0), own[0]);
        EXPECT_EQ(px(3), own[3]);
    }
}

// With the heads read whole, a head renamed longer over an empty column that gave its width is read
// whole, and the column keeps its own width for when a cell is filled.
TEST_F(WidthsTest, AnEmptyColumnThatGaveItsWidthReadsItsRenamedHeadWholeAndKeepsItsOwnWidth)
{
    ShowTextsWhole(true);
    lv->AddColumn(0, QStringLiteral("Наименование"), 150);
    lv->AddColumn(1, QStringLiteral("Код"), 200);
    lv->UseRoomForCutTexts();
    for (int r = 0; r < 3; ++r)
        lv->AddItem(QStringLiteral("Кронштейн крепления блока питания к задней стенке корпуса %1").arg(r));
    lv->Move(0, 0, 300, 300);
    top->show();
    QApplication::processEvents();
    QHeaderView* h = lv->HeaderhWnd();
    ASSERT_EQ(lv->ColumnPixels(1), h->sectionSizeHint(1));
    lv->ColumnText(1, QStringLiteral("Код производителя"));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(1), h->sectionSizeHint(1));
    EXPECT_LT(lv->ColumnPixels(1), 200);
    lv->ItemText(1, 0, QStringLiteral("K0000100"));
    QApplication::processEvents();
    EXPECT_EQ(lv->ColumnPixels(1), 200);
    EXPECT_EQ(lv->ColumnPixels(0), 150);
}

// A fitted column widens to a cell set wider anywhere in a long list, whichever of its cells was the
// widest before.
TEST_F(WidthsTest, FittedColumnWidensToACellSetWiderAfterTheFill)
{
    columns();
    lv->FitColumnToText(1);
    for (int r = 0; r < 300; ++r)
        lv->AddItem(QStringLiteral("АБВГ.%1").arg(r));
    for (int r = 0; r < 300; ++r)
        lv->ItemText(1, r, QStringLiteral("Плата %1").arg(r));
    QApplication::processEvents();
    for (const int row : {250, 10, 299, 0}) {
        lv->ItemText(1, row, lv->ItemText(1, row) + QStringLiteral(" управления и контроля питания"));
        QApplication::processEvents();
        EXPECT_EQ(lv->ColumnPixels(1), lv->NeededColumnWidth(1)) << row;
    }
}
