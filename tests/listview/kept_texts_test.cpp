// What the lists keep per text and font (widths, pairs' widenings, glyphs, pixels): each table
// within its bound whatever texts pass through it, and what it gives still what measuring and
// drawing give.
#include "controls/KeptTable.h"
#include "controls/cListViewWidgets.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Kept values are found until the table is emptied, whole, by the value that would pass its bound;
// its cost never passes the bound.
TEST(KeptTable, KeepsWithinItsBoundAndEmptiesWhole)
{
    struct Case {
        const char* name;
        qsizetype bound;
        std::vector<qsizetype> costs;
        std::vector<std::vector<int>> keptAfter; // the keys found after each value kept
    };
    const Case cases[] = {
        {"by count", 3, {1, 1, 1, 1, 1}, {{0}, {0, 1}, {0, 1, 2}, {3}, {3, 4}}},
        {"by cost", 10, {4, 4, 2, 1, 9, 10}, {{0}, {0, 1}, {0, 1, 2}, {3}, {3, 4}, {5}}},
    };
    for (const Case& c : cases) {
        KeptTable<int, QString> t(c.bound);
        for (size_t i = 0; i < c.costs.size(); ++i) {
            const QString& v = t.keep(int(i), QString::number(i), c.costs[i]);
            EXPECT_EQ(v, QString::number(i)) << c.name;
            EXPECT_LE(t.cost(), c.bound) << c.name << " " << i;
            for (size_t k = 0; k <= i; ++k) {
                const bool kept = std::find(c.keptAfter[i].begin(), c.keptAfter[i].end(), int(k)) != c.keptAfter[i].end();
                const QString* found = t.find(int(k));
                EXPECT_EQ(found != nullptr, kept) << c.name << " after " << i << ": " << k;
                if (found) {
                    EXPECT_EQ(*found, QString::number(k)) << c.name;
                }
            }
        }
        t.clear();
        EXPECT_EQ(t.cost(), 0) << c.name;
        EXPECT_EQ(t.find(0), nullptr) << c.name;
    }
}

// Each of the lists' tables, driven past its bound by texts never seen again, stays within it, and
// the cells still show and draw what measuring and drawText give.
TEST(KeptCellTexts, EachTableStaysWithinItsBoundAndGivesWhatMeasuringGives)
{
    QWidget view;
    const QFontMetrics fm = view.fontMetrics();
    const auto text = [](int i) { return QStringLiteral("АБВГ.%1.%2 Плата").arg(i % 1000, 6, 10, QChar(u'0')).arg(i / 1000); };
    // drawText of what a cell shows, for a cell drawn as the list draws it
    const auto drawn = [&](const QString& t, const QRect& r, bool cell, const QColor* back) {
        QImage img(r.right() + 10, r.bottom() + 4, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::magenta);
        QPainter p(&img);
        p.setFont(view.font());
        p.setPen(Qt::black);
        p.fillRect(r.adjusted(-2, 0, 3, 0), back ? *back : QColor(Qt::white));
        if (cell) {
            DrawCellTextIn(&p, &view, r, t, back);
        } else {
            const QString shown = fm.horizontalAdvance(t) > r.width() ? fm.elidedText(t, Qt::ElideRight, r.width()) : t;
            p.drawText(QPoint(r.left(), r.top() + (r.height() - fm.height()) / 2 + fm.ascent()), shown);
        }
        return img;
    };
    const QColor white(Qt::white);
    struct Case {
        const char* name;
        qsizetype KeptCellTexts::*table;
        int texts;
        std::function<void(int)> use; // the i-th text through the table
    };
    const Case cases[] = {
        {"widths", &KeptCellTexts::widths, int(kKeptCellTextsBound.widths) + 500,
         [&](int i) {
             // a pixel narrower than the text: measured, and cut
             const QString t = text(i);
             const int w = fm.horizontalAdvance(t) - 1;
             if (i % 997 == 0) {
                 EXPECT_EQ(ShownCellText(&view, t, w), fm.elidedText(t, Qt::ElideRight, w)) << i;
             } else {
                 ShownCellText(&view, t, w);
             }
         }},
        {"pairs", &KeptCellTexts::pairs, 0x180 * 0x180,
         [&](int i) {
             const QChar both[2] = {QChar(char16_t(0x20 + i / 0x180)), QChar(char16_t(0x20 + i % 0x180))};
             const QString t(both, 2);
             const int tight = CellTextWidthBound(&view, t, true);
             if (tight >= 0) {
                 EXPECT_GE(tight, fm.horizontalAdvance(t)) << i;
             }
         }},
        {"glyphs", &KeptCellTexts::runs, int(kKeptCellTextsBound.runs) + 100,
         [&](int i) {
             // laid out the second time a text is drawn at a width
             const QRect r(4, 3, 150, 20);
             drawn(text(i), r, true, nullptr);
             if (i % 499 == 0) {
                 EXPECT_TRUE(drawn(text(i), r, true, nullptr) == drawn(text(i), r, false, nullptr)) << i;
             } else {
                 drawn(text(i), r, true, nullptr);
             }
         }},
        {"pixels", &KeptCellTexts::pixelBytes, 120,
         [&](int i) {
             const QRect r(4, 3, 1000, 40);
             drawn(text(i), r, true, &white);
             if (i % 29 == 0) {
                 EXPECT_TRUE(drawn(text(i), r, true, &white) == drawn(text(i), r, false, &white)) << i;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetKeptCellTexts();
        const qsizetype bound = kKeptCellTextsBound.*c.table;
        qsizetype most = 0;
        for (int i = 0; i < c.texts; ++i) {
            c.use(i);
            const qsizetype now = KeptCellTextsOf(&view).*c.table;
            EXPECT_LE(now, bound) << i;
            if (now > bound)
                break;
            most = std::max(most, now);
        }
        // the texts filled the table up to its bound, and what it kept was forgotten whole at least once
        EXPECT_GT(most, bound * 3 / 4);
        EXPECT_LT(KeptCellTextsOf(&view).*c.table, most);
    }
}

} // namespace
