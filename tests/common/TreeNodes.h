#pragma once
// Finding a tree's node by its text, as the tests of the main window's tree do.
#include "controls/cTreeView.h"

#include <QString>

// The node with this text among the roots, or among the children of `under`; 0 when none.
inline int TreeNode(const cTreeView& tv, const QString& text, int under = 0)
{
    int h = under ? tv.ItemChild(under) : tv.item(0, TV::TVGN_ROOT);
    for (; h > 0; h = tv.item(h, TV::TVGN_NEXT))
        if (tv.ItemText(h) == text)
            return h;
    return 0;
}
