#pragma once
// The program on a demo installation, logged in as the demo's administrator, with the windows' places
// remembered and the list widths following the font.

#include "common/DemoInstallation.h"

#include "common/QtPrinters.h"
#include "controls/WindowMemory.h"
#include "controls/cListView.h"
#include "controls/cTreeView.h"
#include "mainwindow/StatusBar.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

class DemoProgram : public DemoInstallation {
protected:
    void SetUp() override
    {
        DemoInstallation::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ScaleListWidthsToFont(true);
        WindowMemory::Start([] { return g_UserName; }, m_state.filePath(QStringLiteral("windows.ini")));
    }
    void TearDown() override
    {
        DemoInstallation::TearDown();
        WindowMemory::Stop();
        ScaleListWidthsToFont(false);
    }

    // The tree's item with the text among the children of under (the roots when 0).
    static int Node(cTreeView* tv, const QString& text, int under = 0)
    {
        for (int h = under ? tv->ItemChild(under) : tv->item(0, TV::TVGN_ROOT); h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == text)
                return h;
        return 0;
    }
    // The products tree with the demo product selected: its specification fills the list.
    int SelectProduct(frmMain* w)
    {
        w->StBarTV->ClickPanel(4);
        cTreeView* tv = w->TV;
        const int root = tv->item(0, TV::TVGN_ROOT);
        w->ExpandTVItem(root);
        const int product = Node(tv, Q("АБВГ.301412.001"), root);
        if (product > 0)
            tv->ItemSelect(product);
        QApplication::processEvents();
        return product;
    }

    QTemporaryDir m_state;
};
