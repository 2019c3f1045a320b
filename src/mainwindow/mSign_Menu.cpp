// The signature items of the lists' context menu.

#include "mainwindow/mSign.h"

#include "controls/cListView.h"
#include "mainwindow/frmMain.h"
#include "platform/dao/Signing.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"

#include <QAction>

#include <array>

void mMenu::SetSignItems(QAction* const Items[3], cListView& LV, qint64 ItemID, int Row)
{
    const int col = LV.ColIndPN();
    const int icon = Row >= 0 && col >= 0 ? LV.SubItemIconIndex(Row, col) : 0;
    const int iconLevel = icon <= 4 ? icon : icon - 5;

    std::array<QString, 3> names;
    const int L = mMain::GetSignature(ItemID, &names);

    if (L >= 0 && L <= signing::kTop && L != iconLevel && Row >= 0 && col >= 0) {
        LV.SubItemIconIndex(Row, col, icon <= 4 ? L : L + 5);
        LV.RedrawItem(Row);
    }
    // The tree's rules, so that one item gets one menu wherever it is right-clicked.
    mSign::ApplySignRules(Items, L, names);
}

void mMenu::SetSignMenuState(qint64 ItemID, int Row)
{
    frmMain* f = frmMain::Instance();
    cListView* lv = Ctl().LVActive.data();
    if (!f || !lv)
        return;
    QAction* const items[3] = {f->MenuSignLV(1), f->MenuSignLV(2), f->MenuSignLV(3)};
    SetSignItems(items, *lv, ItemID, Row);
}
