// Shared lookups, delete checks and combo fillers on a fresh database.
#include "common/TestDb.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMain_Lookups.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Returns the item texts in list order, so comparing the result checks sorting and the place of
// "*" as well as the content.
QStringList Entries(const QComboBox& cb)
{
    QStringList out;
    for (int i = 0; i < cb.count(); ++i)
        out << cb.itemText(i);
    return out;
}

// Each test on this fixture gets its own database. A test inserts rows with dsi, line or plain
// SQL, then calls the mAPI and mMain routines and compares what they return. The class ids are
// looked up by name in SetUp, so the inserted items can refer to the classes of the fresh database
// without fixed numbers.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        // The order matters: the database is put in place first, then the SQL of mAPI is prepared,
        // and only then are the class names looked up.
        db->installAsAdmin();
        mAPI::InitSQL();
        clsAssm = mMain::GetClassIDByName(2, u"Сборка"_qs);
        clsPart = mMain::GetClassIDByName(2, u"Деталь"_qs);
        clsDoc = mMain::GetClassIDByName(2, u"Документация"_qs);
        clsKit = mMain::GetClassIDByName(2, u"_Kit"_qs);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to insert
        // assemblies or kits under class 0.
        ASSERT_NE(clsAssm, 0);
        ASSERT_NE(clsKit, 0);
    }
    void TearDown() override
    {
        // The program state is reset while the database object still exists; the database is
        // destroyed after that.
        ResetProgramState();
        db.reset();
    }
    // The caller chooses the ID, so expectations can name it directly. Without an author the
    // default QVariant is bound as Null, which AuthorsAndDistinctValues needs to tell apart from
    // an empty string. The class need not exist: one test stores an item under class 999 on
    // purpose.
    qint64 dsi(qint64 id, qint64 classId, const QString& pn, const QString& kn = u"name"_qs,
               const QVariant& author = QVariant())
    {
        db->exec(u"INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Author) VALUES (?, ?, ?, ?, ?)"_qs,
                 {id, classId, pn, kn, author});
        return id;
    }
    // The table name is joined into the text because a placeholder can stand only for a value.
    // Neither end of the line has to exist as an item: CheckRecordUsedGivesEachReason puts part 1
    // into an assembly 10 that has no row.
    void line(const QString& table, qint64 assm, qint64 part, const QVariant& poz = u"1"_qs)
    {
        db->exec(u"INSERT INTO "_qs + table + u" (AssmID, PartID, PozN) VALUES (?, ?, ?)"_qs, {assm, part, poz});
    }

    std::unique_ptr<TestDb> db;
    qint64 clsAssm = 0, clsPart = 0, clsDoc = 0, clsKit = 0;
};

// ---- drop-down width

TEST(DropDownWidth, EightyFivePercentOfTheWiderRoundedHalfToEven)
{
    // The larger of the two widths counts: 200 with 100 or 0 gives 170, while 200 with 300 gives
    // 255. An exact half goes to the even neighbour, so 8.5 becomes 8 and 42.5 becomes 42, but
    // 25.5 becomes 26. Rounding halves up would break the first two of these.
    struct Case {
        int combo, widest, expected;
    } const cases[] = {
        {200, 300, 255}, {200, 100, 170}, {200, 0, 170}, {10, 0, 8} /* 8.5 */, {30, 0, 26} /* 25.5 */,
        {50, 0, 42} /* 42.5 */, {0, 1, 1} /* 0.85 */, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mAPI::DropDownWidth(c.combo, c.widest), c.expected) << c.combo << " " << c.widest;
}

TEST_F(Lookups, FilledDropDownNeverCutsItsWidestEntry)
{
    const QString longPN = u"ЛОНГ.123456.789-01 очень длинное обозначение"_qs;
    dsi(1, clsAssm, u"A"_qs);
    dsi(2, clsAssm, longPN);
    QComboBox cb;
    // The combo is made much narrower than the long part number, so the text and not the combo
    // decides the width.
    cb.resize(40, 20);
    mAPI::FillComboPN(1, &cb, u"*"_qs, u"*"_qs, false, false);
    const int widest = QFontMetrics(cb.font()).horizontalAdvance(longPN);
    // 85 percent of the text width would cut the entry, so the full text width has to be a lower
    // bound of its own beside the result of DropDownWidth.
    EXPECT_GE(mAPI::DroppedWidth(&cb), widest);
    EXPECT_GE(mAPI::DroppedWidth(&cb), mAPI::DropDownWidth(40, widest));
}

// ---- fillers

TEST_F(Lookups, FillComboPNFiltersAndOrders)
{
    // This second class lies in the same group as clsAssm, which lets the cases tell a filter by
    // group from a filter by class.
    const qint64 other = 100;
    db->exec(u"INSERT INTO ClassDSI (ID, clGroup, clName) VALUES (?, 'Сборка', 'Узлы')"_qs, {other});
    dsi(1, clsAssm, u"B.2"_qs);
    dsi(2, clsAssm, u"A*1"_qs);
    // The item "-" appears in none of the expected lists. The item "<>" is listed only in the case
    // that sets the last flag.
    dsi(3, clsAssm, u"-"_qs);
    dsi(4, clsAssm, u"<>"_qs);
    dsi(5, other, u"C%3"_qs);
    dsi(6, clsPart, u"D_4"_qs);

    // The result counts the rows taken from the table, not the added "*": the second case returns
    // 5 for six entries. Without a matching row it is -1, even when "*" makes the list non-empty.
    // An empty group or class filters as little as "*" does.
    struct Case {
        int type;
        QString group, cls;
        bool star, sys;
        int result;
        QStringList entries;
    } const cases[] = {
        {2, u"*"_qs, u"*"_qs, false, false, 4, {u"A*1"_qs, u"B.2"_qs, u"C%3"_qs, u"D_4"_qs}},
        {0, u""_qs, u""_qs, true, true, 5, {u"*"_qs, u"<>"_qs, u"A*1"_qs, u"B.2"_qs, u"C%3"_qs, u"D_4"_qs}},
        {1, u"Сборка"_qs, u"*"_qs, false, false, 3, {u"A*1"_qs, u"B.2"_qs, u"C%3"_qs}},
        // the class wins over the group
        {2, u"Деталь"_qs, u"Узлы"_qs, false, false, 1, {u"C%3"_qs}},
        {2, u"*"_qs, u"Нет такого"_qs, true, false, -1, {u"*"_qs}},
        // a class name is a value, not a pattern
        {2, u"*"_qs, u"Узл*"_qs, false, false, -1, {}},
    };
    for (const Case& c : cases) {
        QComboBox cb;
        EXPECT_EQ(mAPI::FillComboPN(c.type, &cb, c.group, c.cls, c.star, c.sys), c.result) << c.cls.toStdString();
        EXPECT_EQ(Entries(cb), c.entries) << c.cls.toStdString();
    }
}

TEST_F(Lookups, FillComboPNOfMaterialsByUnitGroup)
{
    // The two units belong to different groups, and each material below uses one of them. The
    // filter "Длина" therefore has to go from the material's MU to the unit's muGroup: "Провод" in
    // "м" stays, "Сталь" in "кг" drops out.
    db->exec(u"INSERT INTO MU (muName, muGroup) VALUES ('кг', 'Масса'), ('м', 'Длина')"_qs);
    const qint64 mat = mMain::GetClassIDByName(5, u"Материал"_qs);
    db->exec(u"INSERT INTO Material (ClassID, PartNumb, KodName, MU) VALUES (?, 'Сталь', 'S1', 'кг'), (?, 'Провод', 'W1', 'м')"_qs,
             {mat, mat});
    QComboBox cb;
    EXPECT_EQ(mAPI::FillComboPN(5, &cb, u"*"_qs, u"*"_qs, false, false, u"Длина"_qs), 1);
    EXPECT_EQ(Entries(cb), QStringList{u"Провод"_qs});
    // type 7 fills from the materials too
    EXPECT_EQ(mAPI::FillComboPN(7, &cb, u"*"_qs, u"*"_qs, false, false), 2);
    QComboBox kn;
    EXPECT_EQ(mAPI::FillComboKN(7, &kn, u""_qs, u"Материал"_qs, true), 2);
    // Two code names plus the leading "*", which the result of 2 above leaves out.
    EXPECT_EQ(kn.count(), 3);
}

TEST_F(Lookups, FillComboClassByGroupRightsAndAllFlag)
{
    // The name "Узлы" is stored with two trailing blanks, yet the list shows it trimmed and the
    // selection finds it.
    db->exec(u"INSERT INTO ClassDSI (clGroup, clName) VALUES ('Сборка', 'Узлы  '), ('<>', '<>'), ('', 'Без группы')"_qs);
    // Here the result is the index of the entry to select, not a count: "Узлы" is at 2, and at 4
    // once the all flag has put "*" in front and added the class named like its group. A name that
    // is not found gives 0, the first entry.
    struct Case {
        int rights;
        QString group, sel;
        bool all;
        int result;
        QStringList entries;
    } const cases[] = {
        {-1, u"Сборка"_qs, u"Узлы"_qs, false, 2, {u"_Kit"_qs, u"Комплект"_qs, u"Узлы"_qs}},
        {-1, u"Сборка"_qs, u"Узлы"_qs, true, 4, {u"*"_qs, u"_Kit"_qs, u"Комплект"_qs, u"Сборка"_qs, u"Узлы"_qs}},
        {-1, u"Сборка"_qs, u"узлы"_qs, false, 0, {u"_Kit"_qs, u"Комплект"_qs, u"Узлы"_qs}},   // exact match only
        {-1, u"<>"_qs, u""_qs, true, 0, {u"*"_qs, u"<>"_qs}},
        {0x5749, u"<>"_qs, u""_qs, true, 0, {u"*"_qs}},
        {0x5749, u""_qs, u"Без группы"_qs, false, 0, {u"Без группы"_qs}},
    };
    for (const Case& c : cases) {
        // The value -1 has every bit set, so "<>" is listed. With 0x5749 the same call leaves only
        // "*", while the class of the empty group stays visible.
        Ses().UserRights = c.rights;
        QComboBox cb;
        EXPECT_EQ(mAPI::FillComboClass(2, &cb, c.group, c.sel, c.all), c.result) << c.group.toStdString();
        EXPECT_EQ(Entries(cb), c.entries) << c.group.toStdString();
    }
}

TEST_F(Lookups, FillComboGroupOfAnEmptyClassTable)
{
    QComboBox cb;
    // With no class of this type there is nothing to select, hence -1. Once "*" is added the list
    // has an entry, and the result becomes its index 0.
    EXPECT_EQ(mAPI::FillComboGroup(4, &cb, u"x"_qs, false), -1);
    EXPECT_EQ(cb.count(), 0);
    EXPECT_EQ(mAPI::FillComboGroup(4, &cb, u"x"_qs, true), 0);
    EXPECT_EQ(Entries(cb), QStringList{u"*"_qs});

    Ses().UserRights = -1;
    EXPECT_EQ(mAPI::FillComboGroup(3, &cb, u"<>"_qs, true), 1);
    // With these rights the group "<>" is left out, so asking for it falls back to index 0, the
    // "*".
    Ses().UserRights = 0x8820;
    EXPECT_EQ(mAPI::FillComboGroup(3, &cb, u"<>"_qs, true), 0);
    EXPECT_EQ(Entries(cb), QStringList{u"*"_qs});
    // The same combo is filled again, and the exact list below shows that the earlier entries are
    // gone. "Сборка" comes third in sorted order, hence index 2.
    EXPECT_EQ(mAPI::FillComboGroup(0, &cb, u"Сборка"_qs, false), 2);
    EXPECT_EQ(Entries(cb), (QStringList{u"Деталь"_qs, u"Документация"_qs, u"Сборка"_qs}));
}

TEST_F(Lookups, AuthorsAndDistinctValues)
{
    // Five rows give two authors: "Иванов" occurs twice, one author is Null and one is an empty
    // string.
    dsi(1, clsAssm, u"A"_qs, u"a"_qs, u"Иванов"_qs);
    dsi(2, clsAssm, u"B"_qs, u"b"_qs, QVariant());
    dsi(3, clsAssm, u"C"_qs, u"c"_qs, u""_qs);
    dsi(4, clsAssm, u"D"_qs, u"d"_qs, u"Петров"_qs);
    dsi(5, clsAssm, u"E"_qs, u"d"_qs, u"Иванов"_qs);
    QComboBox cb;
    // The result is the index of the selected author, so it is checked by reading the text at that
    // place.
    const int sel = mAPI::FillComboAuthor(&cb, u"Петров"_qs, true);
    EXPECT_EQ(cb.count(), 3);   // "*", Иванов, Петров: no Null, no empty author
    EXPECT_EQ(cb.itemText(0), u"*"_qs);
    EXPECT_EQ(cb.itemText(sel), u"Петров"_qs);

    db->exec(u"INSERT INTO Mnf (MnfName) VALUES ('Zeta'), ('Alpha')"_qs);
    // "<noname>" is in the list although this test inserts only the other two names. It sorts
    // before "Alpha", which puts "Zeta" at index 2.
    EXPECT_EQ(mAPI::FillComboDistinct(&cb, u"Mnf"_qs, u"MnfName"_qs, u"Zeta"_qs, false, false), 2);
    EXPECT_EQ(Entries(cb), (QStringList{u"<noname>"_qs, u"Alpha"_qs, u"Zeta"_qs}));
    EXPECT_EQ(mAPI::FillComboDistinct(&cb, u"Mnf"_qs, u"MnfName"_qs, u"<>"_qs, true, true), 1);
    // Nothing was inserted into DSIPKI, so there is no value to list and the result is -1,
    // although the first flag is set. FillComboGroup returns 0 in the similar case with "*".
    EXPECT_EQ(mAPI::FillComboDistinct(&cb, u"DSIPKI"_qs, u"PKIID"_qs, u""_qs, true, false), -1);
    // Table and column names become part of the SQL text because they cannot be bound as values.
    // Text that is more than a plain name has to end in osl::Error, not in a statement.
    EXPECT_THROW(mAPI::FillComboDistinct(&cb, u"Mnf; DROP TABLE DSI"_qs, u"MnfName"_qs, u""_qs, false, false),
                 osl::Error);

    // The array replaces the former entries and keeps its own order: "b" stays before "a", where
    // the fillers above sort.
    mAPI::FillComboFromArray(&cb, {u"b"_qs, u"a"_qs});
    EXPECT_EQ(Entries(cb), (QStringList{u"b"_qs, u"a"_qs}));
}

// ---- lookups by type

TEST_F(Lookups, LookupsByType)
{
    // One item of type 2 and one of type 7, each in its own tables, so a lookup that goes to the
    // wrong table finds nothing.
    dsi(1, clsPart, u"P-1"_qs, u"Деталь 1"_qs);
    db->exec(u"INSERT INTO ClassDSIM (ID, clGroup, clName) VALUES (7, 'ГрМ', 'КлМ')"_qs);
    db->exec(u"INSERT INTO DSIM (ID, ClassID, PartNumb, KodName) VALUES (9, 7, 'M-9', 'К9')"_qs);

    EXPECT_EQ(mAPI::GetClassGroup(2, u"_Kit"_qs), u"Сборка"_qs);
    EXPECT_EQ(mAPI::GetClassGroup(7, u"КлМ"_qs), u"ГрМ"_qs);
    // An unknown class is no error but gives an empty text. Qt compares a null and an empty
    // QString as equal, so callers should not rely on telling them apart.
    EXPECT_EQ(mAPI::GetClassGroup(3, u"Нет"_qs), QString());

    QString group = u"untouched"_qs, name = u"untouched"_qs;
    EXPECT_EQ(mMain::GetClassByID(7, 7, group, name), 7);
    EXPECT_EQ(group, u"ГрМ"_qs);
    EXPECT_EQ(name, u"КлМ"_qs);
    // Both outputs get a marker again, because a lookup that finds nothing must return 0 and leave
    // the caller's variable as it was.
    group = name = u"untouched"_qs;
    EXPECT_EQ(mMain::GetClassByID(3, 7, group, name), 0);
    EXPECT_EQ(group, u"untouched"_qs);

    EXPECT_EQ(mMain::GetKNByPN(0, u"P-1"_qs), u"Деталь 1"_qs);
    EXPECT_EQ(mMain::GetKNByPN(7, u"M-9"_qs), u"К9"_qs);
    // The asterisk is compared literally; read as a pattern, "P-*" would find "P-1".
    EXPECT_EQ(mMain::GetKNByPN(2, u"P-*"_qs), QString());
    // GetPNByID keeps the same rule for its optional output: it is written when the item exists
    // and left alone for the missing id 99.
    QString kn = u"untouched"_qs;
    EXPECT_EQ(mMain::GetPNByID(2, 1, &kn), u"P-1"_qs);
    EXPECT_EQ(kn, u"Деталь 1"_qs);
    kn = u"untouched"_qs;
    EXPECT_EQ(mMain::GetPNByID(2, 99, &kn), QString());
    EXPECT_EQ(kn, u"untouched"_qs);

    // no table for type 6 (or any unknown type): an error, never a silent 0
    for (int type : {6, 8, -1}) {
        EXPECT_THROW(mMain::GetKNByPN(type, u"P-1"_qs), osl::Error) << type;
        EXPECT_THROW(mAPI::GetClassGroup(type, u"x"_qs), osl::Error) << type;
        EXPECT_THROW(mMain::CheckRecordUsed(1, type, false), osl::Error) << type;
        QComboBox cb;
        EXPECT_THROW(mAPI::FillComboPN(type, &cb, u""_qs, u""_qs, false, false), osl::Error) << type;
    }
}

TEST_F(Lookups, FindItemIDSearchesTablesInOrder)
{
    // The ids differ between the tables, so the returned id shows which table answered. "SAME"
    // exists in PKIK, PKIR and DSI, and "RK" in PKIR and DSI.
    db->exec(u"INSERT INTO PKIK (ID, ClassID, PartNumb, KodName) VALUES (20, 31, 'SAME', 'K20')"_qs);
    db->exec(u"INSERT INTO PKIR (ID, ClassID, PartNumb, KodName) VALUES (30, 32, 'SAME', 'R30'), (31, 33, 'R-ONLY', 'RK')"_qs);
    dsi(40, clsPart, u"SAME"_qs, u"RK"_qs);
    dsi(41, clsPart, u"DSI-ONLY"_qs, u"DK"_qs);

    qint64 cls = 0;
    QString other;
    // PKIK answers before PKIR and DSI, hence 20 and not 30 or 40. The last output receives the
    // column that was not searched: the code name here, the part number when KodName is searched.
    EXPECT_EQ(mAPI::FindItemID(-1, u"PartNumb"_qs, u"SAME"_qs, true, &cls, &other), 20);
    EXPECT_EQ(cls, 31);
    EXPECT_EQ(other, u"K20"_qs);
    EXPECT_EQ(mAPI::FindItemID(-1, u"PartNumb"_qs, u"R-ONLY"_qs), 31);
    EXPECT_EQ(mAPI::FindItemID(-1, u"PartNumb"_qs, u"DSI-ONLY"_qs, true, &cls, &other), 41);
    EXPECT_EQ(other, u"DK"_qs);
    EXPECT_EQ(mAPI::FindItemID(-1, u"KodName"_qs, u"RK"_qs, true, &cls, &other), 31);   // PKIR before DSI
    EXPECT_EQ(other, u"R-ONLY"_qs);
    EXPECT_EQ(mAPI::FindItemID(-1, u"KodName"_qs, u"DK"_qs), 0);                        // DSI not searched
    // Naming type 2 searches DSI by code name as well, which the search over all tables does not
    // do.
    EXPECT_EQ(mAPI::FindItemID(2, u"KodName"_qs, u"DK"_qs), 41);
    // A column such as Descript is refused with osl::Error; it does not count as "not found".
    EXPECT_THROW(mAPI::FindItemID(2, u"Descript"_qs, u"x"_qs), osl::Error);
}

// ---- checks before a delete

TEST_F(Lookups, CheckRecordUsedGivesEachReason)
{
    dsi(1, clsAssm, u"ASM"_qs);       // has lines and is used elsewhere
    dsi(2, clsAssm, u"ASM2"_qs);      // used only
    dsi(3, clsPart, u"PART"_qs);      // unused
    dsi(4, clsAssm, u"ASM4"_qs);      // only a purchased line of its own
    line(u"SpecDSI"_qs, 1, 2);
    line(u"SpecDSI"_qs, 10, 1);
    line(u"SpcR"_qs, 4, 55);
    db->exec(u"INSERT INTO D28K (ID, PKIID, PartMnf) VALUES (55, 5, 'x')"_qs);
    line(u"SpcK"_qs, 1, 55);
    db->exec(u"INSERT INTO D28C (ID, PKIID, PartMnf) VALUES (56, 6, 'x')"_qs);
    db->exec(u"INSERT INTO SpcC (AssmID, PartID) VALUES (3, 57)"_qs);

    // The flag decides how the id is read for types 3 and 7. When set, 55 is looked for as the
    // part of a line; when clear, 5 is looked for as the PKIID of a replacement row. Item 1 has
    // lines and is also used, and as type 1 it reports its lines. PKIID 5 is in D28K only, so type
    // 4 finds nothing.
    struct Case {
        qint64 id;
        int type;
        bool spcLines;
        QString expected;
    } const cases[] = {
        {1, 1, false, mMain::kSpcHasLines},
        {2, 1, true, mMain::kUsedInSpc},
        {4, 1, false, mMain::kSpcHasLines},
        {3, 2, false, QString()},
        {1, 2, false, mMain::kUsedInSpc},   // a part's check looks at uses only
        {55, 3, true, mMain::kUsedInSpc},
        {56, 3, true, QString()},
        {5, 3, false, mMain::kUsedInD28},
        {55, 3, false, QString()},          // the flag clear: lines are not searched
        {6, 7, false, mMain::kUsedInD28},
        {57, 7, true, mMain::kUsedInSpc},
        {5, 4, false, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mMain::CheckRecordUsed(c.id, c.type, c.spcLines), c.expected) << c.id << " type " << c.type;
    // The cases compare with the constants only, so the wording itself is pinned here.
    EXPECT_EQ(mMain::kSpcHasLines, u"Спецификация содержит записи"_qs);
    EXPECT_EQ(mMain::kUsedInSpc, u"Запись используется в спецификации"_qs);
    EXPECT_EQ(mMain::kUsedInD28, u"Запись используется в таблице замен"_qs);
}

TEST_F(Lookups, LinesOfAReplacementRowPositionsAndComponents)
{
    line(u"SpcM"_qs, 1, 70, u"3"_qs);
    db->exec(u"INSERT INTO SpcC (AssmID, PartID) VALUES (2, 70), (2, 71)"_qs);
    line(u"SpecDSI"_qs, 1, 72, u"4a"_qs);
    db->exec(u"INSERT INTO D28M (ID, PKIID, PartMnf) VALUES (70, 500, 'x'), (71, 501, 'y')"_qs);

    // The 99 is a leftover that a successful search has to remove. The list then holds 0 followed
    // by the types of the tables where the part was found: 70 is in SpcM and SpcC, which gives 5
    // and 7, while 71 is in SpcC alone.
    QList<int> types{0, 99};
    EXPECT_TRUE(mMain::FindPartInSpc(70, 5, types));
    EXPECT_EQ(types, (QList<int>{0, 5, 7}));
    EXPECT_TRUE(mMain::FindPartInSpc(71, 5, types));
    EXPECT_EQ(types, (QList<int>{0, 7}));
    EXPECT_TRUE(mMain::FindPartInSpc(72, 1, types));
    EXPECT_EQ(types, (QList<int>{0, 2}));
    types = {0, 99};
    EXPECT_FALSE(mMain::FindPartInSpc(72, 3, types));
    EXPECT_EQ(types, (QList<int>{0, 99}));   // left alone when nothing is found

    EXPECT_TRUE(mMain::IsPozNUsed(5, 1, u"3"_qs));
    EXPECT_FALSE(mMain::IsPozNUsed(5, 2, u"3"_qs));
    // Position numbers are compared without regard to case, so "4A" meets the stored "4a". A
    // question mark is an ordinary character, so "4?" below does not.
    EXPECT_TRUE(mMain::IsPozNUsed(2, 1, u"4A"_qs));
    EXPECT_FALSE(mMain::IsPozNUsed(0, 1, u"4a"_qs));   // documents: never
    EXPECT_FALSE(mMain::IsPozNUsed(1, 1, u"4?"_qs));

    // The purchased item is followed through its replacement row to the lines: 500 leads to row
    // 70, which is in SpcM and SpcC, and 501 leads to row 71, which is in SpcC only.
    EXPECT_TRUE(mMain::IsPKIInSpc(500, 5));
    EXPECT_TRUE(mMain::IsPKIInSpc(500, 7));
    EXPECT_TRUE(mMain::IsPKIInSpc(501, 7));
    EXPECT_FALSE(mMain::IsPKIInSpc(501, 5));
}

// ---- item routines

TEST_F(Lookups, ExecutionsOfABasePartNumber)
{
    const qint64 other = 100;
    db->exec(u"INSERT INTO ClassDSI (ID, clGroup, clName) VALUES (?, 'Деталь', 'Валы')"_qs, {other});
    dsi(1, clsAssm, u"ABC"_qs);
    dsi(2, clsAssm, u"ABC-01"_qs);
    dsi(3, clsAssm, u"ABC-02"_qs);
    dsi(4, clsAssm, u"ABCD-01"_qs);
    dsi(5, other, u"ABC-03"_qs);         // another group
    dsi(6, clsAssm, u"A*C"_qs);
    dsi(7, clsAssm, u"A*C-01"_qs);
    dsi(8, clsAssm, u"AXC-01"_qs);       // would match "A*C" read as a pattern
    // Read as a LIKE pattern, "A_C%" would also match "AbC%-01" below, so item 9 has to come back
    // alone.
    dsi(9, clsAssm, u"A_C%"_qs);
    dsi(10, clsAssm, u"AbC%-01"_qs);
    // Taken as a set of characters, "[AB]" would match the "A" of item 12. Expecting only item 11
    // proves that the brackets are literal.
    dsi(11, clsAssm, u"[AB]-01"_qs);
    dsi(12, clsAssm, u"A-01"_qs);
    dsi(13, clsPart, u"Q-01"_qs);        // its group has no "Q" of the assembly group

    // The base is the part before the hyphen, so items 1 and 2 both give "ABC" and the ids 1, 2,
    // 3. The result is one less than the rows found: 2 for three, 0 for one and -1 for none. An
    // item that does not exist gives 0 instead. In the last two cases the list holds a single 0.
    struct Case {
        qint64 item;
        QString group;
        int result;
        QList<qint64> ids;
    } const cases[] = {
        {2, u"Сборка"_qs, 2, {1, 2, 3}},
        {1, u"Сборка"_qs, 2, {1, 2, 3}},
        {7, u"Сборка"_qs, 1, {6, 7}},
        {9, u"Сборка"_qs, 0, {9}},
        {11, u"Сборка"_qs, 0, {11}},
        {5, u"Деталь"_qs, 0, {5}},
        {13, u"Сборка"_qs, -1, {0}},                    // no row under the base in that group
        {99, u"Сборка"_qs, 0, {0}},                     // no such item
    };
    for (const Case& c : cases) {
        QList<qint64> ids;
        EXPECT_EQ(mMain::GetPNVariants(c.item, ids, c.group), c.result) << c.item;
        EXPECT_EQ(ids, c.ids) << c.item;
    }
}

TEST_F(Lookups, BasePartNumbersWithPatternCharacters)
{
    const qint64 other = 100;
    db->exec(u"INSERT INTO ClassDSI (ID, clGroup, clName) VALUES (?, 'Сборка', 'Узлы')"_qs, {other});
    dsi(1, clsAssm, u"ABCD-01"_qs);
    dsi(2, other, u"ABC-01"_qs);
    dsi(3, clsAssm, u"AXC"_qs);
    dsi(4, clsAssm, u"A_C%-02"_qs);
    dsi(5, clsAssm, u"A#1"_qs);
    dsi(6, clsPart, u"P?1-01"_qs);

    // The class id is 0 exactly where the base is new. "ABC-05" is not stored itself, but its base
    // "ABC" is known from "ABC-01", so it takes the class of that row. The group limits the
    // search: "P?1" is known among the parts and new among the assemblies.
    struct Case {
        QString pn, group;
        qint64 classId;
        bool isNew;
    } const cases[] = {
        {u"ABC-05"_qs, u"Сборка"_qs, other, false},  // ABCD-01 is no execution of ABC
        {u"ABC"_qs, u"Сборка"_qs, other, false},
        {u"AB"_qs, u"Сборка"_qs, 0, true},           // items that merely begin with AB
        {u"ABCD"_qs, u"Сборка"_qs, clsAssm, false},
        {u"A*C"_qs, u"Сборка"_qs, 0, true},
        {u"AXC-03"_qs, u"Сборка"_qs, clsAssm, false},
        {u"A_C%"_qs, u"Сборка"_qs, clsAssm, false},
        {u"AXC%"_qs, u"Сборка"_qs, 0, true},
        {u"A?C%"_qs, u"Сборка"_qs, 0, true},
        {u"A#1"_qs, u"Сборка"_qs, clsAssm, false},
        {u"A11"_qs, u"Сборка"_qs, 0, true},
        {u"A[#]1"_qs, u"Сборка"_qs, 0, true},
        {u"P?1"_qs, u"Деталь"_qs, clsPart, false},
        {u"PX1"_qs, u"Деталь"_qs, 0, true},
        {u"P?1"_qs, u"Сборка"_qs, 0, true},
    };
    for (const Case& c : cases) {
        // This routine takes the full number and finds the base itself, unlike IsNewBasePN below.
        EXPECT_EQ(mMain::GetClassIDByPN(c.pn, c.group), c.classId) << c.pn.toStdString();
        // IsNewBasePN takes a base: give it the base of the number
        const QString base = c.pn.left(c.pn.indexOf(u'-') < 0 ? c.pn.size() : c.pn.indexOf(u'-'));
        EXPECT_EQ(mMain::IsNewBasePN(base, c.group), c.isNew) << c.pn.toStdString();
    }
    // An empty number is the exception to the pairing above: it has no class, yet it does not
    // count as a new base.
    EXPECT_EQ(mMain::GetClassIDByPN(QString(), u"Сборка"_qs), 0);
    EXPECT_FALSE(mMain::IsNewBasePN(QString(), u"Сборка"_qs));
}

TEST_F(Lookups, ClassIDListOfAGroup)
{
    // The text has the form of an SQL IN list. An unknown group gives "(0)", since standard SQL
    // does not accept empty parentheses there.
    EXPECT_EQ(mMain::GetClassIDList(2, u"Нет"_qs), u"(0)"_qs);
    const QString list = mMain::GetClassIDList(2, u"Документация"_qs);
    EXPECT_EQ(list, u"(%1,%2)"_qs.arg(clsDoc).arg(mMain::GetClassIDByName(2, u"Сборочный чертеж"_qs)));
}

TEST_F(Lookups, KitLineKindProductAndAnalogs)
{
    dsi(1, clsAssm, u"ASM"_qs);
    dsi(2, clsPart, u"PART"_qs);
    dsi(3, clsKit, u"KIT-1"_qs);
    dsi(4, clsDoc, u"DOC"_qs);
    dsi(5, 999, u"ORPHAN"_qs);   // class row missing
    line(u"SpecDSI"_qs, 1, 2);
    line(u"SpecDSI"_qs, 1, 3, u"0"_qs);

    QString pn = u"untouched"_qs;
    // Assembly 1 has two lines, and the one whose part is of class "_Kit" is returned. Without
    // such a line the result is 0 and the part number stays as passed in.
    EXPECT_EQ(mMain::GetKitPartID(1, &pn), 3);
    EXPECT_EQ(pn, u"KIT-1"_qs);
    pn = u"untouched"_qs;
    EXPECT_EQ(mMain::GetKitPartID(2, &pn), 0);
    EXPECT_EQ(pn, u"untouched"_qs);

    // The offset -7 is a marker: only kind 2 overwrites it. A kit counts as kind 1 like an
    // assembly, a document and an item without a class row give 0, and a missing item gives -1.
    struct Case {
        qint64 id;
        int kind, offset;
    } const kinds[] = {{1, 1, -7}, {2, 2, 5}, {4, 0, -7}, {5, 0, -7}, {3, 1, -7}, {99, -1, -7}};
    for (const Case& c : kinds) {
        int offset = -7;
        EXPECT_EQ(mMain::GetDSIKind(c.id, &offset), c.kind) << c.id;
        EXPECT_EQ(offset, c.offset) << c.id;
    }

    // First use "-" makes "ASM" a product, while "PART" is first used in "ASM" and is none.
    db->exec(u"INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('ASM', '-'), ('PART', 'ASM')"_qs);
    EXPECT_TRUE(mMain::IsProduct(1));
    EXPECT_FALSE(mMain::IsProduct(2));
    EXPECT_FALSE(mMain::IsProduct(4));   // no first-use row

    // One row links the two ids and is read in both directions; an id without a link gives 0.
    db->exec(u"INSERT INTO DSIPKI (DSIID, PKIID) VALUES (2, 20)"_qs);
    EXPECT_EQ(mMain::GetPKIIDByDSIID(2), 20);
    EXPECT_EQ(mMain::GetDSIIDByPKIID(20), 2);
    EXPECT_EQ(mMain::GetPKIIDByDSIID(1), 0);
    EXPECT_EQ(mMain::GetDSIIDByPKIID(21), 0);
}

} // namespace
