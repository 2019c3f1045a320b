#pragma once
// The program's list window as the list benchmarks fill it: a report list of `cols` columns on a
// shown top window of 1000 x 700.

#include "controls/cListView.h"

#include <QApplication>
#include <QWidget>

struct BenchListWindow {
    QWidget top;
    cListView lv;
    explicit BenchListWindow(int cols)
    {
        top.resize(1000, 700);
        lv.Create(&top, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, 0, 1000, 700, 0, 0, true,
                  WS_EX_CLIENTEDGE);
        lv.SetStyleEx(0x23);
        for (int c = 0; c < cols; ++c)
            lv.AddColumn(c, QStringLiteral("Колонка %1").arg(c), 80);
        top.show();
    }
    // What a fill ends with: the pending events, then the first paint of the rows.
    void paint()
    {
        QApplication::processEvents();
        lv.hWnd()->viewport()->repaint();
    }
};
