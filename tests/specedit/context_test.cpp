// Contexts and executions, signatures and rights, edit stamps, the sub-assembly rules and component
// records.
#include "common/SpcFixture.h"
#include "startup/Services.h"

#include "controls/cTreeView.h"
#include "common/OnServer.h"
#include "platform/dao/dao_internal.h"

namespace {

// The day that the stamp checks compare with. Tests that use it first create a FixedToday object
// and keep it to their end, so that the date cannot change between the write and the check.
qint64 Today() { return FixedToday::day(); }

// ---- contexts

TEST_F(SpcFixture, GroupContextHoldsTheExecutionsOfTheBaseInOrder)
{
    // The context starts with little more than the shown item's ID and number; GetAssmData fills
    // in the base, the author and the executions in place.
    SpcCtx c = Ctx(12, "АБВГ.1-02");
    mSpcEdit::GetAssmData(c);
    EXPECT_EQ(c.BasePN, Q("АБВГ.1"));
    // The base is the item whose number has no suffix: АБВГ.1, ID 10, although the context was
    // opened for 12.
    EXPECT_EQ(c.BaseID, 10);
    EXPECT_EQ(c.BaseKN, Q("Блок [основной]"));
    EXPECT_EQ(c.Author, Q("author"));
    ASSERT_EQ(c.Spc.Variants.size(), 3u); // not АБВГ.10 (another base), not the part АБВГ.1-03
    // A suffix is what follows the base number, and the base execution itself gets a lone "-".
    const char* suffixes[] = {"-", "-01", "-02"};
    const qint64 ids[] = {10, 11, 12};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.Spc.Variants[i].ID, ids[i]);
        EXPECT_EQ(c.Spc.Variants[i].Suffix, Q(suffixes[i]));
        EXPECT_EQ(c.Spc.Variants[i].Name, Q("Блок")); // the note in brackets is dropped
        // The selection list runs parallel to the executions, with the same IDs at the same
        // indexes but without names.
        EXPECT_EQ(c.Spc.SelVariants[i].ID, ids[i]);
        EXPECT_TRUE(c.Spc.SelVariants[i].Name.isEmpty());
    }
    EXPECT_EQ(c.Spc.Variants[1].Razrab, Q("ivanov"));
    // VarIndex is the zero-based place of the shown item: 12 is the third of 10, 11, 12.
    EXPECT_EQ(c.Spc.VarIndex, 2);
    EXPECT_EQ(c.Spc.Signature, 1);
    EXPECT_EQ(c.Spc.FirstUse, Q("-"));
    EXPECT_FALSE(c.Spc.IsKit);
}

// The context gives the group in lower case and must still find the executions. With the added
// item 74 there are four, ordered by number, and item 11 is at index 1.
TEST_F(SpcFixture, GroupLookupIgnoresTheGroupsLetterCaseAndKeepsOtherGroupsOut)
{
    // The group is compared as the engine compares texts; a part of the same base stays out.
    dsi(74, clsAssm, "АБВГ.1-04", "Блок");
    SpcCtx c = Ctx(11, "АБВГ.1-01", "сборка");
    mSpcEdit::GetAssmData(c);
    ASSERT_EQ(c.Spc.Variants.size(), 4u);
    const qint64 ids[] = {10, 11, 12, 74};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.Spc.Variants[size_t(i)].ID, ids[i]);
    EXPECT_EQ(c.Spc.VarIndex, 1);
}

// There is no ЕЖЗ.1 without a suffix here, so no base can be found. The executions are still
// listed, and the base fields keep what the caller put in them.
TEST_F(SpcFixture, GroupWithoutBaseKeepsTheCallersBase)
{
    dsi(70, clsAssm, "ЕЖЗ.1-01", "Узел");
    dsi(71, clsAssm, "ЕЖЗ.1-02", "Узел");
    SpcCtx c = Ctx(71, "ЕЖЗ.1-02");
    // Recognisable values are set beforehand, so that fields left alone can be told from fields
    // that were cleared.
    c.BaseID = 5;
    c.BaseKN = Q("было");
    mSpcEdit::GetAssmData(c);
    EXPECT_EQ(c.BaseID, 5);
    EXPECT_EQ(c.BaseKN, Q("было"));
    ASSERT_EQ(c.Spc.Variants.size(), 2u);
    EXPECT_EQ(c.Spc.VarIndex, 1);
}

// An asterisk matches any text in a DAO Like pattern. Used as a pattern, X*1 would also take in
// XY1-01 and give two executions instead of one.
TEST_F(SpcFixture, PartNumberWithWildcardsIsTakenLiterally)
{
    dsi(72, clsAssm, "X*1-01", "a");
    dsi(73, clsAssm, "XY1-01", "b");
    SpcCtx c = Ctx(72, "X*1-01");
    mSpcEdit::GetAssmData(c);
    ASSERT_EQ(c.Spc.Variants.size(), 1u);
    EXPECT_EQ(c.Spc.Variants[0].ID, 72);
}

// Both refusals carry the same error number and source; the text alone tells the user whether to
// refresh the window or that the assembly is gone.
TEST_F(SpcFixture, StaleOrMissingItemIsRefused)
{
    struct Case {
        const char* change; // what another user did
        const char* undo;
        qint64 shownId;
        const char* shownPN;
        bool stale;         // else "not found"
    } const cases[] = {
        // the shown item got another number of the group
        {"UPDATE DSI SET PartNumb = 'АБВГ.1-05' WHERE ID = 12", "UPDATE DSI SET PartNumb = 'АБВГ.1-02' WHERE ID = 12",
         12, "АБВГ.1-02", true},
        // ... and that number would be the first of the group
        {"UPDATE DSI SET PartNumb = 'АБВГ.1-00' WHERE ID = 10", "UPDATE DSI SET PartNumb = 'АБВГ.1' WHERE ID = 10",
         10, "АБВГ.1", false},
        // the number now belongs to another ID
        {nullptr, nullptr, 77, "АБВГ.1-01", true},
        // the shown item left the group: another base
        {"UPDATE DSI SET PartNumb = 'ЖЖЖ.1' WHERE ID = 12", "UPDATE DSI SET PartNumb = 'АБВГ.1-02' WHERE ID = 12",
         12, "АБВГ.1-02", true},
        // the shown item was deleted while the rest of its group stays
        {"DELETE FROM DSI WHERE ID = 12", nullptr, 12, "АБВГ.1-02", false},
    };
    // The cases share one database, so each undoes its change before the next. The deletion has no
    // undo and must therefore stay last.
    for (const Case& k : cases) {
        // The case without a change has a null pointer there, so the shown number serves as its
        // label.
        SCOPED_TRACE(k.change ? k.change : k.shownPN);
        if (k.change)
            db->exec(Q(k.change));
        SpcCtx c = Ctx(k.shownId, k.shownPN);
        const osl::Error e = CatchError([&] { mSpcEdit::GetAssmData(c); });
        EXPECT_TRUE(mSpcEdit::IsAppError(e, 100));
        EXPECT_EQ(e.source(), Q("GetAssmData"));
        if (k.stale)
            EXPECT_EQ(e.description(), Q("Данные в Ostrel не совпадают с данными в Базе\rВозможно редактируемая "
                                         "запись изменена другим пользователем\rДля обновления данных в окне "
                                         "нажмите клавишу R"));
        else
            EXPECT_EQ(e.description(), Q("Сборка ") + Q(k.shownPN) + Q(" не найдена в Базе"));
        if (k.undo)
            db->exec(Q(k.undo));
    }
}

// A kit has exactly one execution, with an empty suffix rather than the "-" of a group's base, and
// it is its own base.
TEST_F(SpcFixture, KitContextHasOneExecutionAndLeavesTheMarks)
{
    SpcCtx c = Ctx(60, "KIT.1");
    c.Spc.SelVariants.resize(1);
    // The mark -5 is no real ID. GetKitData must leave it as it is, whereas GetAssmData fills the
    // selection of a group with the executions' IDs.
    c.Spc.SelVariants[0].ID = -5;
    c.Spc.VarIndex = 0;
    mSpcEdit::GetKitData(c);
    ASSERT_EQ(c.Spc.Variants.size(), 1u);
    EXPECT_EQ(c.Spc.Variants[0].ID, 60);
    EXPECT_TRUE(c.Spc.Variants[0].Suffix.isEmpty());
    EXPECT_EQ(c.Spc.SelVariants[0].ID, -5);
    EXPECT_TRUE(c.Spc.IsKit);
    EXPECT_EQ(c.BaseID, 60);
    EXPECT_EQ(c.BasePN, Q("KIT.1"));

    // The group load of a known kit looks up no executions either.
    SpcCtx g = Ctx(60, "KIT.1");
    // With IsKit already set by the caller, GetAssmData also gives the single execution without a
    // suffix.
    g.Spc.IsKit = true;
    mSpcEdit::GetAssmData(g);
    ASSERT_EQ(g.Spc.Variants.size(), 1u);
    EXPECT_TRUE(g.Spc.Variants[0].Suffix.isEmpty());

    // A missing kit raises the same error number as a missing assembly, with its own text and
    // source.
    SpcCtx missing = Ctx(61, "KIT.2");
    const osl::Error e = CatchError([&] { mSpcEdit::GetKitData(missing); });
    EXPECT_TRUE(mSpcEdit::IsAppError(e, 100));
    EXPECT_EQ(e.description(), Q("Кит KIT.2 не найден в Базе"));
    EXPECT_EQ(e.source(), Q("GetKitData"));
}

// ---- signatures and rights

struct DsiRow {
    // The order of these fields must follow the column order of the SELECT in Row, which fills the
    // struct by position.
    int level;
    QString razrab, prov, utv;
    qint64 dateR, dateP, dateU;
    QString edit;
    qint64 dateE;
};

// Reads an item's level, signers and stamps afresh, so that checks see what was stored. The item
// must exist, since the fields are taken straight from the first record.
DsiRow Row(qint64 itemId)
{
    dao::Recordset rs = Db().OpenRecordset(
        Q("SELECT Signature, Razrab, Prov, Utv, DateR, DateP, DateU, Edit, DateE FROM DSI WHERE ID = ?"), {itemId});
    return {rs.Fields(0).toInt(), rs.Fields(1).toString(), rs.Fields(2).toString(), rs.Fields(3).toString(),
            rs.Fields(4).toLongLong(), rs.Fields(5).toLongLong(), rs.Fields(6).toLongLong(), rs.Fields(7).toString(),
            rs.Fields(8).toLongLong()};
}

// The result tells whether a signer was stamped, not whether the level changed: going from 0 to 1
// changes the level but returns false, while signing 2 again returns true with the level
// unchanged.
TEST_F(SpcFixture, SetSignatureRaisesOnlyAndSignsAgain)
{
    const FixedToday today; // the stamps' day is the program's
    struct Case {
        int stored, cur, next;
        bool result;
        int level;
        const char* signerCol; // the column that must hold the user afterwards
    } const cases[] = {
        {2, 2, 2, true, 2, "Razrab"},  // signing again: signer and day replaced, level kept
        {3, 3, 2, true, 3, "Razrab"},  // never lowered, the developer still replaced
        {0, 0, 1, false, 1, nullptr},
        {1, 1, 0, false, 0, nullptr},
        {1, 1, 4, true, 4, "Utv"},
        {4, 4, 0, false, 4, nullptr},  // only 1 falls back to 0
    };
    Ses().UserName = Q("smirnov");
    for (const Case& k : cases) {
        // The label packs the three levels into one number: stored 1, current 1, next 4 reads 114.
        SCOPED_TRACE(k.stored * 100 + k.cur * 10 + k.next);
        // Each case starts from a known signer and old days, so a column that changes must have
        // been written by the call under test.
        db->exec(Q("UPDATE DSI SET Signature = ?, Razrab = 'ivanov', Utv = '', DateR = 100, DateU = 300 WHERE ID = 31"),
                 {k.stored});
        EXPECT_EQ(mMain::SetSignature(31, k.cur, k.next), k.result);
        const DsiRow r = Row(31);
        EXPECT_EQ(r.level, k.level);
        // The QByteArray makes this a comparison of texts; == on two char pointers would compare
        // addresses.
        if (k.signerCol && QByteArray(k.signerCol) == "Razrab") {
            EXPECT_EQ(r.razrab, Q("smirnov"));
            EXPECT_EQ(r.dateR, Today());
        } else if (k.signerCol) {
            EXPECT_EQ(r.utv, Q("smirnov"));
            EXPECT_EQ(r.dateU, Today());
            // Signing at level 4 stamps its own column and leaves the developer's signature alone.
            EXPECT_EQ(r.razrab, Q("ivanov"));
        } else {
            EXPECT_EQ(r.razrab, Q("ivanov"));
            EXPECT_EQ(r.dateR, 100);
        }
    }
}

TEST_F(SpcFixture, GetSignatureGivesLevelAndSigners)
{
    // The names are filled beforehand so that leftovers would show: an unknown item must give -1
    // and also empty all three.
    std::array<QString, 3> names{Q("x"), Q("y"), Q("z")};
    EXPECT_EQ(mMain::GetSignature(10, &names), 4);
    // Signatures begin at level 2, so the three names belong to levels 2, 3 and 4, in the order
    // Razrab, Prov, Utv.
    EXPECT_EQ(mMain::SignerOf(names, 2), Q("ivanov"));
    EXPECT_EQ(mMain::SignerOf(names, 3), Q("petrov"));
    // Item 10 is at level 4 with no name stored for it; the level does not depend on the name
    // being there.
    EXPECT_EQ(mMain::SignerOf(names, 4), QString());
    EXPECT_EQ(mMain::GetSignature(999, &names), -1);
    EXPECT_EQ(names, (std::array<QString, 3>{}));
}

// The developer's name matters at level 2 alone. Below it nobody has signed, and from level 3 up
// other users may edit.
TEST_F(SpcFixture, OnlyTheDeveloperEditsADevelopedSpecification)
{
    const QString developed = Q("Редактировать подписанную спецификацию может только тот, \r\rкто поставил подпись "
                                "разработавшего");
    struct Case {
        int level;
        const char* razrab;
        const char* prov;
        const char* user;
        bool refused;
    } const cases[] = {
        {2, "user1", "", "user1", false},
        {2, "user1", "", "User1", true}, // names compare exactly, as the signing menus compare them
        {2, "user1", "", "user2", true},
        {3, "user1", "user2", "user3", false}, // checked: edited by all, with journal rows
        {4, "user1", "user2", "user3", false},
        {1, "", "", "user3", false},
        {0, "", "", "user3", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::number(k.level) + Q(k.user));
        db->exec(Q("UPDATE DSI SET Signature = ?, Razrab = ?, Prov = ? WHERE ID = 31"),
                 {k.level, Q(k.razrab), Q(k.prov)});
        Ses().UserName = Q(k.user);
        const QString expected = k.refused ? developed : QString();
        // The three checks apply one rule to different input: this one reads the item by ID, the
        // other two get the level and names from the caller. Their refusals differ in the line
        // break, a double \r here and a single one there.
        EXPECT_EQ(mSpcEdit::CheckSignRights(31), expected);
        QString variant = expected;
        variant.replace(Q("\r\r"), Q("\r"));
        EXPECT_EQ(mSpcEdit::CheckVariantSignRights(k.level, Q(k.razrab), Q(k.prov)), variant);
        EXPECT_EQ(mSpcEdit::CheckSignRightsLevel(k.level, Q(k.razrab)), variant);
    }
    // An unknown item is not refused here; an empty text means that editing is allowed.
    EXPECT_EQ(mSpcEdit::CheckSignRights(999), QString());
}

// ---- edit stamps

TEST_F(SpcFixture, DeletingTheLastLineOfAnApprovedSpecificationFallsBackToEmpty)
{
    const FixedToday today; // the stamps' day is the program's
    db->exec(Q("UPDATE DSI SET Signature = 4, Razrab = 'a', Prov = 'b', Utv = 'c', DateE = 5 WHERE ID = 12"));
    // One of several lines: the level stays, only the stamp changes.
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 12 AND PartID = 31"));
    // The second argument is 2 after a deletion and 1 after an insertion throughout these tests.
    // The call follows the change of the lines, because the new level depends on whether any line
    // is left.
    mMain::SetAssmEditData(12, 2, 1);
    DsiRow r = Row(12);
    EXPECT_EQ(r.level, 4);
    EXPECT_EQ(r.utv, Q("c"));
    EXPECT_EQ(r.edit, Q("ivanov"));
    EXPECT_EQ(r.dateE, Today());

    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 12"));
    // With no line left the level drops from 4 to 0 and all three signers are emptied, but the
    // days of the signatures stay as they were.
    mMain::SetAssmEditData(12, 2, 1);
    r = Row(12);
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.razrab, QString());
    EXPECT_EQ(r.prov, QString());
    EXPECT_EQ(r.utv, QString());
    // Row reads Null and an empty text alike as an empty QString, so this needs a separate look at
    // the raw value.
    EXPECT_FALSE(dao::IsNull(value(Q("SELECT Razrab FROM DSI WHERE ID = 12")))); // empty text, not Null
    EXPECT_EQ(r.dateR, 100);
    EXPECT_EQ(r.dateP, 200);
    EXPECT_EQ(r.dateU, 300);

    // An unknown item raises an error here, while SetAssmEditStamp merely returns false for one.
    const osl::Error e = CatchError([] { mMain::SetAssmEditData(999, 1, 1); });
    EXPECT_TRUE(mSpcEdit::IsAppError(e, 100));
    EXPECT_EQ(e.description(), Q("Редактируемая Спецификация не найдена в Базе!"));
    EXPECT_EQ(e.source(), Q("SetAssmEditData"));
}

TEST_F(SpcFixture, FirstMaterialOfAPartRaisesItsLevelAndItsTreeIcon)
{
    QWidget host;
    cTreeView tree;
    tree.Create(&host, 0, 0, 0, 300, 300, 0, 0, 0);
    // The node starts with the icons of an empty part, 5 and 16 when selected; a part's icons are
    // its level plus these two numbers.
    const int node = tree.AddItem(0, TV::TVI_ROOT, Q("АБВГ.6"), 31, 5, 16, QString(), false);
    int mode = 7;
    Svc().MainTree = [&tree] { return &tree; };
    // The mode is captured by reference, so assigning the variable later switches the tree without
    // installing the service again.
    Svc().MainTreeMode = [&mode] { return mode; };

    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (31, 204, 1, 'кг')"));
    // The first material lifts the level from 0 to 1, so the icons become 5 + 1 = 6 and 16 + 1 =
    // 17.
    mMain::SetAssmEditData(31, 1, 7);
    EXPECT_EQ(Row(31).level, 1);
    EXPECT_EQ(tree.ItemImage(node), 6);
    EXPECT_EQ(tree.ItemImageSelected(node), 17);

    // The assemblies tree leaves a part's node alone.
    mode = 3;
    db->exec(Q("DELETE FROM SpcC WHERE AssmID = 31"));
    mMain::SetAssmEditData(31, 2, 7);
    // The database and the tree part here: the stored level falls to 0 while the node keeps icon
    // 6.
    EXPECT_EQ(Row(31).level, 0);
    EXPECT_EQ(tree.ItemImage(node), 6);

    // An assembly's node in the assemblies tree: its level, level + 11 selected, and the expand
    // button of its sub-assembly flag.
    const int assm = tree.AddItem(0, TV::TVI_ROOT, Q("АБВГ.1-02"), 12, 1, 12, QString(), false);
    db->exec(Q("DELETE FROM SpecDSI WHERE AssmID = 12"));
    mMain::SetAssmEditData(12, 2, 1);
    EXPECT_EQ(tree.ItemImage(assm), 0);
    EXPECT_EQ(tree.ItemImageSelected(assm), 11);
    // Item 21 is an assembly, so adding it does two things: the level rises from 0 to 1, and the
    // node gets its expand button.
    line("SpecDSI", 12, 21, "1");
    mMain::SetAssmEditData(12, 1, 1);
    EXPECT_EQ(tree.ItemImage(assm), 1);
    EXPECT_EQ(tree.ItemImageSelected(assm), 12);
    EXPECT_NE(tree.ItemPlus(assm), 0);
}

// The flag is stored as false beforehand although item 10 contains assemblies, so the stamp must
// set it from the lines. The signature level stays at 4.
TEST_F(SpcFixture, AssemblyStampKeepsItsSubAssemblyFlag)
{
    db->exec(Q("UPDATE DSI SET SubAssm = 0, Edit = 'x' WHERE ID = 10"));
    EXPECT_TRUE(mMain::SetAssmEditStamp(10));
    EXPECT_EQ(value(Q("SELECT SubAssm FROM DSI WHERE ID = 10")).toBool(), true);
    EXPECT_EQ(Row(10).edit, Q("ivanov"));
    EXPECT_EQ(Row(10).level, 4);
    EXPECT_FALSE(mMain::SetAssmEditStamp(999));
}

// ---- sub-assemblies

TEST_F(SpcFixture, SubAssemblyRulesInOrder)
{
    const QString low = Q("Статус подсборки не может быть ниже статуса сборки!");
    const QString self = Q("Сборка не может входить в себя!");
    const QString cycle = Q("Cборка не может содержать подсборку, \r\rв которую входит сама!");
    // The status rule starts with a signed assembly: a sub-assembly of level 1 is too low for
    // level 2, but level 0 may go into level 1. An item put into itself would also count as a
    // cycle, and it gets the more exact message.
    struct Case {
        qint64 sub, assm;
        int subLevel, assmLevel;
        QString text;
    } const cases[] = {
        {13, 12, 1, 2, low},
        {13, 12, 0, 1, QString()}, // an unsigned assembly takes anything
        {10, 10, 4, 4, self},
        {10, 21, 4, 3, cycle},     // 21 lies below 10 (10 -> 20 -> 21)
        {20, 13, 2, 0, QString()}, // the walk below 20 meets the stored cycle 20 -> 21 -> 20 and ends
        {21, 20, 3, 2, cycle},     // 20 lies below 21 through that cycle
    };
    // Each case runs twice, since the last argument chooses how a refusal is given: false returns
    // the text, true raises it as an error with the same text.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sub * 1000 + k.assm);
        EXPECT_EQ(mMain::CheckSubAssmInsert(k.sub, k.assm, k.subLevel, k.assmLevel, false), k.text);
        const osl::Error e =
            CatchError([&] { mMain::CheckSubAssmInsert(k.sub, k.assm, k.subLevel, k.assmLevel, true); });
        if (k.text.isEmpty()) {
            // A number of 0 means that nothing was raised, so an allowed insertion passes quietly
            // in both ways.
            EXPECT_EQ(e.number(), 0);
        } else {
            EXPECT_TRUE(mSpcEdit::IsAppError(e, 100));
            EXPECT_EQ(e.description(), k.text);
        }
    }
}

// The walk must remember the items it has visited, because stored data can hold a loop such as 20
// to 21 and back.
TEST_F(SpcFixture, SubTreeWalkEndsOnCycles)
{
    mMain::SpecPairs pairs;
    pairs.Load();
    EXPECT_FALSE(mMain::IsInSubTree(20, 999, pairs));
    // An item counts as lying in its own subtree, so a caller that needs another answer or message
    // for that case must test it first.
    EXPECT_TRUE(mMain::IsInSubTree(20, 20, pairs));
    EXPECT_TRUE(mMain::IsInSubTree(10, 21, pairs));
    // A long chain ending in a loop back to its middle.
    mMain::SpecPairs chain;
    // The chain runs from 1 to 20000 and its end points back to 10000. It is long enough that a
    // walk recursing once per level would put a heavy load on the stack.
    for (qint64 i = 1; i < 20000; ++i)
        chain.Add(i, i + 1);
    chain.Add(20000, 10000);
    // The ID -1 is nowhere in the chain, so the walk has to pass every item and then stop at the
    // loop by itself.
    EXPECT_FALSE(mMain::IsInSubTree(1, -1, chain));
    EXPECT_TRUE(mMain::IsInSubTree(1, 20000, chain));
}

// ---- component records

TEST_F(SpcFixture, ComponentInfoFromAReplacementTableRow)
{
    ComponentInfo c;
    // ComponentType chooses the table and RecID the row in it. The lookup then fills ID with
    // another number, that of the item: row 201 gives item 101.
    c.ComponentType = 4;
    c.RecID = 201;
    ASSERT_TRUE(mSpcEdit::GetComponentInfo(c));
    EXPECT_EQ(c.ID, 101);
    EXPECT_EQ(c.PartNumb, Q("RC0603 10k"));
    EXPECT_EQ(c.PartMnf, Q("RC0603FR-0710KL"));
    EXPECT_EQ(c.MnfName, Q("Yageo"));
    EXPECT_EQ(c.Group, Q("Резисторы"));
    EXPECT_EQ(c.Format, Q("1"));
    EXPECT_EQ(c.ExtIDlink, Q("<>"));

    ComponentInfo m;
    m.ComponentType = 5;
    m.RecID = 204;
    ASSERT_TRUE(mSpcEdit::GetComponentInfo(m));
    // For a material the Format field carries the unit of measure.
    EXPECT_EQ(m.Format, Q("кг"));
    EXPECT_EQ(m.ID, 103);

    // A failed lookup also clears what was there, so a caller cannot go on with the previous
    // component's number.
    ComponentInfo gone;
    gone.ComponentType = 3;
    gone.RecID = 7777;
    gone.PartNumb = Q("old");
    EXPECT_FALSE(mSpcEdit::GetComponentInfo(gone));
    EXPECT_TRUE(gone.PartNumb.isEmpty());
}

// A component's lookup inside a write (a line's edit re-reads it) leaves the component's row free on
// a server: another user's edit of the same component in another assembly, which re-reads and
// writes that row, neither waits for this transaction nor is refused; the row is only kept from
// being deleted until it ends.
TEST_F(SpcFixture, AComponentsLookupInsideAWriteLeavesItsRowFree)
{
    // Row locks between connections are what is tested, so the test needs a server database.
    NEEDS_SERVER();
    ComponentInfo c;
    c.ComponentType = 4;
    c.RecID = 201;
    // The transaction must be open before the lookup, since locks taken by the lookup last until
    // the transaction ends.
    Ses().WS->BeginTrans();
    ASSERT_TRUE(mSpcEdit::GetComponentInfo(c));
    // A short wait makes a blocked statement fail after 200 ms instead of holding up the test. The
    // setting belongs to the engine, not to one connection, so it is raised again at the end.
    dao::DBEngine::SetBusyTimeout(200);
    auto other = db->open();
    // Plays the other user's write in a transaction of its own and returns 0 or the number of the
    // error. It reads the row first, as a line's edit does, so a lock that hinders reading would
    // show as well.
    auto tryWrite = [&](const QString& sql) {
        dao::detail::BeginTransaction(*other);
        try {
            other->OpenRecordset(Q("SELECT * FROM D28R WHERE ID = 201")).MoveLast();
            other->Execute(sql);
            dao::detail::CommitTransaction(*other);
            return 0;
        } catch (const osl::Error& e) {
            dao::detail::RollbackTransaction(*other);
            return e.number();
        }
    };
    EXPECT_EQ(tryWrite(Q("UPDATE D28R SET Descript = 'x' WHERE ID = 201")), 0);
    EXPECT_EQ(tryWrite(Q("DELETE FROM D28R WHERE ID = 201")), dao::errLocked);
    // A further connection sees the new text while the first transaction is still open, so the
    // update was really committed and did not wait.
    EXPECT_EQ(db->open()->OpenRecordset(Q("SELECT Descript FROM D28R WHERE ID = 201")).Fields(0).toString(), Q("x"));
    dao::DBEngine::SetBusyTimeout(5000);
    Ses().WS->Rollback();
    other->Close();
}

// The two lookups differ in what they fill: GetComponentInfo brings the level and the signers,
// GetItemData finds the same item but leaves the level at 0 and the signers empty. Code that
// checks rights needs the first.
TEST_F(SpcFixture, OwnPartGetsSignersFromComponentInfoOnly)
{
    db->exec(Q("UPDATE DSI SET Signature = 3, Razrab = 'ivanov', Prov = 'petrov' WHERE ID = 31"));
    ComponentInfo c;
    c.ComponentType = 2;
    c.ID = 31;
    ASSERT_TRUE(mSpcEdit::GetComponentInfo(c));
    EXPECT_EQ(c.Signature, 3);
    EXPECT_EQ(c.Signers(2), Q("ivanov"));
    EXPECT_EQ(c.Signers(3), Q("petrov"));
    EXPECT_EQ(c.PartMnf, Q("АБВГ.6"));

    ComponentInfo d;
    d.ComponentType = 2;
    d.ID = 31;
    EXPECT_EQ(mSpcEdit::GetItemData(d), 31);
    EXPECT_EQ(d.Signature, 0);
    EXPECT_TRUE(d.Signers(2).isEmpty());
    EXPECT_EQ(d.Format, Q("A3"));
}

TEST_F(SpcFixture, ItemLookupByIdNumberOrCode)
{
    ComponentInfo byCode;
    byCode.ComponentType = 4;
    byCode.KodName = Q("c100n"); // compared as the database compares texts
    EXPECT_EQ(mSpcEdit::GetItemData(byCode), 102);
    EXPECT_EQ(byCode.PartNumb, Q("GRM 100n"));

    // An item of type 2 is not found by its code, so the lookup gives 0 even though a code was
    // supplied, and the caller's class is left alone.
    ComponentInfo ownByCode;
    ownByCode.ComponentType = 2;
    ownByCode.KodName = Q("Корпус");
    ownByCode.Class = Q("keep");
    EXPECT_EQ(mSpcEdit::GetItemData(ownByCode), 0);
    EXPECT_EQ(ownByCode.Class, Q("keep"));

    ComponentInfo unknown;
    unknown.ComponentType = 3;
    unknown.PartNumb = Q("нет такого");
    unknown.Class = Q("keep");
    // When nothing is found the number is cleared and the ID is 0, but the class stays, so it is
    // still there for a caller that goes on to create the item.
    EXPECT_EQ(mSpcEdit::GetItemData(unknown), 0);
    EXPECT_EQ(unknown.ID, 0);
    EXPECT_TRUE(unknown.PartNumb.isEmpty());
    EXPECT_EQ(unknown.Class, Q("keep"));

    // A PKIR part number is not seen by a PKIK lookup.
    ComponentInfo other;
    other.ComponentType = 3;
    other.PartNumb = Q("RC0603 10k");
    EXPECT_EQ(mSpcEdit::GetItemData(other), 0);
}

// The result is true when a row was added and false when the number already existed; in both cases
// the ID is filled in.
TEST_F(SpcFixture, CreatrItemFindsOrAddsOnce)
{
    const FixedToday today; // the stamps' day is the program's
    ComponentInfo c;
    c.ComponentType = 1;
    c.ClassID = clsAssm;
    c.PartNumb = Q("НОВ.1");
    c.KodName = Q("Новый блок");
    c.Format = Q("A2");
    c.Author = Q("ivanov");
    ASSERT_TRUE(mSpcEdit::CreatrItem(c));
    const qint64 newId = c.ID;
    EXPECT_GT(newId, 0);
    // The caller gave just the class ID; the group's name was filled in from it.
    EXPECT_EQ(c.Group, Q("Сборка"));
    EXPECT_EQ(value(Q("SELECT ExtIDlink FROM DSI WHERE ID = ?"), {newId}).toString(), Q("<>"));
    EXPECT_EQ(value(Q("SELECT DateE FROM DSI WHERE ID = ?"), {newId}).toLongLong(), Today());

    ComponentInfo again;
    again.ComponentType = 1;
    again.PartNumb = Q("НОВ.1");
    // No class is given this time, because the existing item is found by its number. The stored
    // fields are copied back, so false here does not mean a failure.
    EXPECT_FALSE(mSpcEdit::CreatrItem(again));
    EXPECT_EQ(again.ID, newId);
    EXPECT_EQ(again.Format, Q("A2"));
    EXPECT_EQ(again.Author, Q("ivanov"));

    ComponentInfo m;
    m.ComponentType = 5;
    m.ClassID = id(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Материал'"));
    m.PartNumb = Q("Пруток Л63 10");
    m.KodName = Q("Л63");
    m.Format = Q("кг");
    ASSERT_TRUE(mSpcEdit::CreatrItem(m));
    ComponentInfo found;
    found.ComponentType = 5;
    found.PartNumb = Q("Пруток Л63 10");
    EXPECT_EQ(mSpcEdit::GetItemData(found), m.ID); // the unit is known, so the item query sees it
    EXPECT_EQ(found.Format, Q("кг"));
}

// The same error takes two routes. Outside a transaction it becomes a message box and a false
// result; inside one it is raised, so that the caller can roll back all of its work.
TEST_F(SpcFixture, CreatrItemErrorIsABoxOutsideATransactionAndTheCallersInside)
{
    ComponentInfo c;
    c.ComponentType = 3;
    c.PartNumb = Q("Винт");
    c.KodName = Q("СЛИШКОМ_ДЛИННЫЙ_КОД"); // longer than the column allows
    {
        // The scripted answer takes the place of a user at the message box and is limited to this
        // block. The second half must raise its error without a box.
        ScriptedUi user;
        user.answerMsg(ui::vbOK);
        EXPECT_FALSE(mSpcEdit::CreatrItem(c));
        // An ID of 0 tells this false from the false of an item that already existed.
        EXPECT_EQ(c.ID, 0);
        EXPECT_EQ(user.last().title, Q("CreatrItem"));
        EXPECT_EQ(user.last().icon, ui::vbCritical);
    }
    Ses().WS->BeginTrans();
    const osl::Error e = CatchError([&] { mSpcEdit::CreatrItem(c); });
    Ses().WS->Rollback();
    EXPECT_EQ(e.number(), dao::errFieldTooSmall);
    // Counted after the rollback, this shows that neither attempt left a row behind.
    EXPECT_EQ(id(Q("SELECT COUNT(*) FROM PKIK WHERE PartNumb = 'Винт'")), 0);
}

// ---- positions of group specifications

TEST_F(SpcFixture, GroupPositionComesFromTheOtherExecutions)
{
    // The component is looked up in the executions of the base number, and the position it has
    // there is returned, so that a line added to another execution can take the same one.
    ComponentInfo k;
    k.ComponentType = 3;
    k.RecID = 200;
    k.PartNumb = Q("Винт М3х8");
    EXPECT_EQ(mSpcEdit::GetPartPoz(k, Q("АБВГ.1")), Q("5"));

    ComponentInfo p;
    p.ComponentType = 2;
    p.ID = 31;
    p.PartNumb = Q("АБВГ.6");
    // Item 31 has different positions in the executions, so there is no single answer, and an
    // error that names the base and the part is raised instead.
    const osl::Error e = CatchError([&] { mSpcEdit::GetPartPoz(p, Q("АБВГ.1")); });
    EXPECT_TRUE(mSpcEdit::IsAppError(e, 106));
    EXPECT_EQ(e.source(), Q("GetPartPoz"));
    EXPECT_EQ(e.description(), Q("Ошибка в Групповой спецификации АБВГ.1\r\rАБВГ.6 имеет разные позиции в исполнениях"));

    // Another base that merely begins with the same characters does not count.
    line("SpcK", 13, 200, "99");
    // Were the line with 99 counted, the positions 5 and 99 would disagree and the call would
    // raise error 106 instead of giving 5.
    EXPECT_EQ(mSpcEdit::GetPartPoz(k, Q("АБВГ.1")), Q("5"));
}

} // namespace
