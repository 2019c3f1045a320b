#pragma once
// Signing of a specification, in one table: the levels of DSI.Signature, the three signatures, who
// gives each, from which level, who may put his name over a signer, whose specification only its
// signer edits, and what clears the signatures. The sign menus, the editors' rule and the database's
// rules on both engines (the file connection's guards, the server's grants, functions and triggers)
// are made from it.

#include "platform/dao/Rights.h"

#include <QString>
#include <array>

namespace signing {

// The levels of DSI.Signature (null reads as kNone).
constexpr int kNone = 0;       // a new item; a specification an editor has emptied (its signers' names cleared)
constexpr int kDeveloping = 1; // its first lines were added by a role that adds lines
constexpr int kTop = 4;        // approved: the last signature's level

struct Signature {
    int item;              // the sign menus' item; the signature is the item'th signer name of an item
    int level;             // the level it puts; it is put on the level just below
    int right;             // the rights bit that gives it: the role groups whose masks hold it
    const char* name;      // "Разработал"
    const char* signer;    // DSI's column of the signer's name
    const char* day;       // DSI's column of the day it was put
    bool replaceable;      // another holder of the right puts his name over it below the top level
    bool signerAloneEdits; // at its level only its signer edits the specification's lines
    bool journalled;       // from its level up an editor's changes go to the journal of changes
    bool treeApproves;     // the approval of a tree puts it on each assembly of the tree, whatever its level
    const char* put;       // the change types of the signature journal: put (old value "-")
    const char* replaced;  //   and replaced (old value the former signer); none when not replaceable
    const char* subsBelow; // the refusal when a sub-assembly is below its level
};

inline constexpr Signature kSignatures[] = {
    {1, 2, rights::kSignDeveloped, "Разработал", "razrab", "dater", true, true, false, false,
     "Поставлена подпись \"Разработал\"", "Изменена подпись \"Разработал\"",
     "Спецификация содержит неподписанные подсборки или детали"},
    {2, 3, rights::kSignChecked, "Проверил", "prov", "datep", true, false, true, false, "Поставлена подпись \"Проверил\"",
     "Изменена подпись \"Проверил\"", "Спецификация содержит непроверенные подсборки или детали"},
    {3, 4, rights::kSignApproved, "Утвердил", "utv", "dateu", false, false, true, true, "Поставлена подпись \"Утвердил\"",
     nullptr, "Спецификация содержит неутвержденные подсборки или детали"},
};

// The signers' names of an item, by item (Names[0] the developer's).
using Names = std::array<QString, 3>;

// The signature of a sign-menu item (1..3), or the one that puts a level; null for another.
const Signature* OfItem(int item);
const Signature* PuttingLevel(int level);

// The sign menus' rule: a holder of the signature's right puts it on the level just below, or puts
// his name over another signer of a replaceable one from its level up to below the top. Names
// compare exactly, as the logins were stored. level < 0: the item is gone.
bool MayPut(int item, int level, const Names& names, int mask, const QString& user);
// Whether the item's signature is there to be replaced (its menu item says "Изменить").
bool Replaces(int item, int level);

// The signature whose signer alone edits a specification at this level; null when everybody with
// the editing right does (the changes of a checked or an approved one go to the journal).
const Signature* SignerAloneEdits(int level);

// Whether an editor's changes of a specification at this level go to the journal of changes.
bool Journalled(int level);

// The level after an editor's change of a specification's lines: the first lines raise kNone to
// kDeveloping; emptying it returns any other level to kNone, and then the signers' names are
// cleared (their days stay as a record of the last signing).
int LevelAfterEdit(int level, bool linesAdded, bool emptied);

} // namespace signing
