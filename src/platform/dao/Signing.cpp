/*
 * Answers the sign menus' and editors' questions from kSignatures by scanning its rows. Replaces
 * and MayPut build on OfItem, SignerAloneEdits on PuttingLevel; an item or level without a row
 * gives null or false.
 */
#include "platform/dao/Signing.h"

namespace signing {

const Signature* OfItem(int item)
{
    for (const Signature& s : kSignatures)
        if (s.item == item)
            return &s;
    return nullptr;
}

const Signature* PuttingLevel(int level)
{
    for (const Signature& s : kSignatures)
        if (s.level == level)
            return &s;
    return nullptr;
}

bool Replaces(int item, int level)
{
    const Signature* s = OfItem(item);
    return s && s->replaceable && level >= s->level && level < kTop;
}

bool MayPut(int item, int level, const Names& names, int mask, const QString& user)
{
    const Signature* s = OfItem(item);
    if (!s || !rights::Has(mask, s->right))
        return false;
    // For item 1 this allows level 1, and levels 2 and 3 when names[0] is another login.
    return level == s->level - 1 || (Replaces(item, level) && names[size_t(item - 1)] != user);
}

const Signature* SignerAloneEdits(int level)
{
    const Signature* s = PuttingLevel(level);
    return s && s->signerAloneEdits ? s : nullptr;
}

bool Journalled(int level)
{
    // The first journalled row decides, so rows must stay in ascending level order.
    for (const Signature& s : kSignatures)
        if (s.journalled)
            return level >= s.level;
    return false;
}

int LevelAfterEdit(int level, bool linesAdded, bool emptied)
{
    if (level == kNone)
        return linesAdded ? kDeveloping : kNone;
    return emptied ? kNone : level;
}

} // namespace signing
