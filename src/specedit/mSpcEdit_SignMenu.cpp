// The signature items of the lists' context menu.

#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "mainwindow/frmMain.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"

#include <QAction>

#include <array>

namespace {

// Same order as the menu items, the signer names and the rights bits; an index means the same sign
// in all of them.
const char* const kSignNames[3] = {"Разработал", "Проверил", "Утвердил"};

QString Caption(bool replacing, int i)
{
    return (replacing ? QStringLiteral("Изменить подпись \"") : QStringLiteral("Поставить подпись \""))
           + QString::fromUtf8(kSignNames[i]) + QLatin1Char('"');
}

// User names compare as the database compares text: without regard to case.
bool SameUser(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void mMenu::SetSignItems(QAction* const Items[3], cListView& LV, qint64 ItemID, int Row)
{
    const int col = LV.ColIndPN();
    const int icon = Row >= 0 && col >= 0 ? LV.SubItemIconIndex(Row, col) : 0;
    // Icons above 4 repeat the levels in a second set: icon 7 stands for level 2.
    const int iconLevel = icon <= 4 ? icon : icon - 5;

    std::array<QString, 3> names;
    const int L = mMain::GetSignature(ItemID, &names);

    // The row may show an outdated level. It is corrected within its own icon set: icon 7 with
    // level 3 becomes 8.
    if (L >= 0 && L <= 4 && L != iconLevel && Row >= 0 && col >= 0) {
        LV.SubItemIconIndex(Row, col, icon <= 4 ? L : L + 5);
        LV.RedrawItem(Row);
    }

    // The items keep their text between calls, so captions are reset before some cases change them
    // to replacing.
    for (int i = 0; i < 3; ++i)
        if (Items[i])
            Items[i]->setText(Caption(false, i));

    auto set = [&](int i, bool enabled) {
        if (Items[i])
            Items[i]->setEnabled(enabled);
    };
    // One bit per sign; a mask of -1 has all three set.
    const bool b0 = (g_UserRights & 1) != 0;
    const bool b1 = (g_UserRights & 2) != 0;
    const bool b2 = (g_UserRights & 4) != 0;
    switch (L) {
    case 0:
    case 4:
        set(0, false);
        set(1, false);
        set(2, false);
        break;
    case 1:
        set(0, b0);
        set(1, false);
        set(2, false);
        break;
    // The first sign can be replaced, though not by the user who gave it, and the second can now
    // be given.
    case 2:
        if (Items[0])
            Items[0]->setText(Caption(true, 0));
        set(0, b0 && !SameUser(names[0], g_UserName));
        set(1, b1);
        set(2, false);
        break;
    // Both earlier signs can be replaced by other users, and the third can be given.
    case 3:
        if (Items[0])
            Items[0]->setText(Caption(true, 0));
        if (Items[1])
            Items[1]->setText(Caption(true, 1));
        set(0, b0 && !SameUser(names[0], g_UserName));
        set(1, b1 && !SameUser(names[1], g_UserName));
        set(2, b2);
        break;
    default: // no row: the items stay as they were
        break;
    }
}

void mMenu::SetSignMenuState(qint64 ItemID, int Row)
{
    frmMain* f = frmMain::Instance();
    cListView* lv = g_LVActive.data();
    if (!f || !lv)
        return;
    // The menu counts its sign items from 1, the arrays here from 0.
    QAction* const items[3] = {f->MenuSignLV(1), f->MenuSignLV(2), f->MenuSignLV(3)};
    SetSignItems(items, *lv, ItemID, Row);
}
