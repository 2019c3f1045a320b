#pragma once
// A window too narrow for its list that spreads its room: the columns whose every cell is empty give
// their width, down to what their heads need, to the texts cut; the others keep theirs. The list's
// own widths are read with the spreading off for a moment.

#include "controls/cListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

inline void ExpectEmptyColumnsGiveTheirWidthToTheTextsCut(QWidget& window, cListView& lv, int width, int height)
{
    auto narrow = [&] {
        window.resize(width, height);
        QApplication::processEvents();
        QApplication::processEvents();
        std::vector<int> px;
        for (int c = 0; c < lv.ColumnsCount(); ++c)
            px.push_back(lv.ColumnPixels(c));
        return px;
    };
    const std::vector<int> shown = narrow();
    lv.UseRoomForCutTexts(false);
    const std::vector<int> own = narrow();
    lv.UseRoomForCutTexts(true);
    EXPECT_EQ(narrow(), shown);
    auto empty = [&](int c) {
        for (int r = 0; r < lv.count(); ++r)
            if (!lv.ItemText(c, r).isEmpty())
                return false;
        return true;
    };
    int spare = 0, cut = 0, gained = 0, sum = 0;
    for (int c = 0; c < lv.ColumnsCount(); ++c) {
        const size_t i = size_t(c);
        sum += own[i];
        if (own[i] == 0 || lv.HeaderhWnd()->isSectionHidden(c))
            continue;
        if (empty(c)) {
            const int head = lv.HeaderhWnd()->sectionSizeHint(c);
            spare += std::max(0, own[i] - head);
            EXPECT_EQ(shown[i], std::min(own[i], head)) << "empty column " << c;
        } else if (own[i] < lv.NeededColumnWidth(c)) {
            cut += lv.NeededColumnWidth(c) - own[i];
            gained += shown[i] - own[i];
            EXPECT_GE(shown[i], own[i]) << "column cut " << c;
        } else {
            EXPECT_EQ(shown[i], own[i]) << "column " << c;
        }
    }
    ASSERT_GT(sum, lv.Viewport()->width()) << "no room right of the last column";
    ASSERT_GT(spare, 0) << "an empty column wider than its head";
    ASSERT_GT(cut, spare) << "the texts cut need more than the empty columns give";
    EXPECT_EQ(gained, spare);
}
