// The assembly list in six sections, a part's materials, the place of a new row, designators, and
// the line record with its checks.
#include "common/SpcFixture.h"
#include "common/ExchangeCount.h"
#include "common/QueryPlan.h"

#include <QCryptographicHash>

#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr int kGreen = kEditableColor;
constexpr int kGrey = mSpcEdit::kReadOnlyColor;

// The rows of a list as "caption|type|...": columns 0..13 joined by "|".
QString RowText(cListView& LV, int r)
{
    QStringList cells;
    for (int c = 0; c < 14; ++c)
        cells << (c == 0 ? LV.ItemCaption(r) : LV.ItemText(c, r));
    return cells.join(QLatin1Char('|'));
}

std::vector<int> GreenColumns(cListView& LV, int r)
{
    std::vector<int> cols;
    for (int c = 1; c < 14; ++c)
        if (LV.SubItemForeColor(r, c) == kGreen)
            cols.push_back(c);
    return cols;
}

int FindRow(cListView& LV, const QString& caption, int type)
{
    for (int r = 0; r < LV.count(); ++r)
        if (LV.ItemCaption(r) == caption && LV.ItemText(1, r) == QString::number(type))
            return r;
    return -1;
}

// Everything a list holds: each row's texts, pictures, item data and every cell's colours.
QString ListState(cListView& LV)
{
    QString out;
    for (int r = 0; r < LV.count(); ++r) {
        out += RowText(LV, r) + QStringLiteral("|%1|%2|%3|%4|%5\n")
                                    .arg(LV.ItemIconIndex(r))
                                    .arg(LV.ItemIndent(r))
                                    .arg(LV.itemData(r))
                                    .arg(LV.ItemBackColor(r))
                                    .arg(LV.ItemForeColor(r));
        for (int c = 1; c < 14; ++c)
            out += QStringLiteral(" %1/%2/%3").arg(LV.SubItemIconIndex(r, c)).arg(LV.SubItemForeColor(r, c))
                       .arg(LV.SubItemBackColor(r, c));
        out += QLatin1Char('\n');
    }
    return out;
}

SpcCtx Loaded(SpcFixture* f, qint64 id, const char* pn)
{
    (void)f;
    SpcCtx c;
    c.Spc.ID = id;
    c.Spc.PN = Q(pn);
    c.ClassGroup = Q("Сборка");
    mSpcEdit::GetAssmData(c);
    return c;
}

// ---- FillLVSpc

TEST_F(SpcFixture, AssemblyListShowsEverySectionInOrder)
{
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    EXPECT_EQ(mSpcEdit::FillLVSpc(c, LV, 0, true, true, true), 60);
    EXPECT_EQ(LV.ColumnText(9), Q("RefDes/Ед.изм."));
    const QStringList expected = {
        Q("40|0|Документация|Сборочный чертеж||A1|АБВГ.1СБ|Сборочный чертеж||||sb.pdf||"),
        Q("20|1|Сборка|Сборка|1|A3|АБВГ.2|Узел|1|||||"), // an assembly shows its stored form
        Q("50|1|Сборка|Комплект|3|A3|КМП.1|Комплект ЗИП|1|||||"),
        Q("30|2|Деталь|Деталь|2|A4|АБВГ.5|Корпус|3||прим. детали|k.pdf||"),
        Q("200|3|Крепеж|Винты|5||Винты|Винт М3х8|4||крепеж||Yageo|DIN912-M3"),
        Q("203|4|Конденсаторы|Конденсаторы|7|||GRM 100n|1|C1|керамика||Murata|GRM188R71H104"),
        Q("201|4|Резисторы|Резисторы|6|||RC0603 10k|3|R1…R3|||Yageo|RC0603FR-0710KL"),
        Q("204|5|Материал|Материал|||Материал|Лист АМг6 2,0|%1|кг|||<>|Лист АМг6 2,0").arg(mSpcEdit::AmountText(0.25)),
    };
    ASSERT_EQ(LV.count(), expected.size());
    for (int r = 0; r < LV.count(); ++r)
        EXPECT_EQ(RowText(LV, r), expected[r]) << r;

    // Editable cells by section; the set keeps its position read-only.
    const std::vector<std::vector<int>> green = {
        {5, 6, 10, 11}, {4, 5, 6, 8, 10, 11}, {5, 6, 8, 10, 11}, {4, 5, 6, 8, 10, 11},
        {4, 7, 8, 10},  {4, 7, 9, 10},        {4, 7, 8},         {4, 7, 8, 9, 10}};
    for (int r = 0; r < LV.count(); ++r)
        EXPECT_EQ(GreenColumns(LV, r), green[size_t(r)]) << r;
    EXPECT_EQ(LV.SubItemForeColor(6, 9), kGrey); // the compressed list is read-only

    // Signature icons: the level of an assembly, level + 5 of a part.
    EXPECT_EQ(LV.SubItemIconIndex(1, 6), 2);
    EXPECT_EQ(LV.SubItemIconIndex(3, 6), 6);
    EXPECT_EQ(LV.SubItemIconIndex(0, 6), -1);
    // Sections with rows alternate white and light; the materials line has technologist data.
    const int backs[] = {kWhite, mSpcEdit::kSectionLight, mSpcEdit::kSectionLight, kWhite, mSpcEdit::kSectionLight,
                         kWhite, kWhite, mSpcEdit::kSectionLight};
    for (int r = 0; r < LV.count(); ++r)
        EXPECT_EQ(LV.ItemBackColor(r), backs[r]) << r;
    EXPECT_EQ(LV.SubItemBackColor(7, 8), mSpcEdit::kTechColor);
    EXPECT_EQ(LV.itemData(6), 0);
}

// The own sections take their class groups in any letter case, and no other group.
// Everything the assembly list holds (texts, pictures, item data, colours of every cell), for
// each switch and kind of list, as the list has always been filled: a change of how the rows are
// read keeps it whole.
TEST_F(SpcFixture, AssemblyListHoldsTheSameWholeState)
{
    d28("D28R", 202, 101, 900, "RC0603FR-0710KL");
    refDes(10, 202, "6", "R4");
    refDes(10, 202, "6", "R0");
    dsi(34, clsAssm, "АБВГ.7", "Узел без формата", 1, "", "", "  ");
    dsi(35, clsPart, "АБВГ.8", "Деталь", 0, "", "", " А3 ");
    line("SpecDSI", 10, 34, "4");
    line("SpecDSI", 10, 35, "04", 2);
    line("SpcK", 10, 200, "5", 2, "второй раз"); // one part twice: one row
    struct Case {
        qint64 id;
        const char* pn;
        bool kit, editable;
        int up;
        bool own, purchased, materials;
    } const cases[] = {
        {10, "АБВГ.1", false, true, 0, true, true, true},   {10, "АБВГ.1", false, false, 4, true, true, true},
        {10, "АБВГ.1", false, true, 0, false, true, false}, {10, "АБВГ.1", false, true, 0, true, false, true},
        {60, "KIT.1", true, true, 6, true, true, true},     {60, "KIT.1", true, false, 0, true, true, true},
    };
    QString all;
    for (const Case& k : cases) {
        SpcCtx c;
        c.Spc.ID = k.id;
        c.Spc.PN = Q(k.pn);
        if (k.kit) {
            mSpcEdit::GetKitData(c);
        } else {
            c.ClassGroup = Q("Сборка");
            mSpcEdit::GetAssmData(c);
        }
        cListView& LV = List(k.editable);
        const int width = mSpcEdit::FillLVSpc(c, LV, k.up, k.own, k.purchased, k.materials);
        all += QString::number(width) + u'|' + LV.ColumnText(9) + u'\n';
        all += ListState(LV);
    }
    const QByteArray sum = QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(sum, QByteArray("17c45f63e77e75e9bce73fe0e85b82d69f65f0f5")) << all.toStdString();
}

TEST_F(SpcFixture, OwnSectionsTakeTheirGroupsInAnyLetterCaseAndNoOther)
{
    dsi(32, cls("ClassDSI", "деталь", "Шайба особая"), "АБВГ.4", "Шайба");
    dsi(33, cls("ClassDSI", "Прочее", "Прочее"), "АБВГ.0", "Прочее изделие");
    line("SpecDSI", 10, 32, "4", 2);
    line("SpecDSI", 10, 33, "9");
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, true, false, false);
    QStringList rows;
    for (int r = 0; r < LV.count(); ++r)
        rows << LV.ItemCaption(r) + u'|' + LV.ItemText(1, r) + u'|' + LV.ItemText(2, r);
    EXPECT_EQ(rows, (QStringList{Q("40|0|Документация"), Q("20|1|Сборка"), Q("50|1|Сборка"), Q("32|2|деталь"),
                                 Q("30|2|Деталь")}));
}

// The list reads each table of lines once, from the assembly's key, and every item, component and
// class by its own key: what the list costs grows with the specification, not with the catalogue.
TEST_F(SpcFixture, AssemblyListReadsEachTableOfLinesOnceFromTheAssemblysKey)
{
    sqlite3* h = Db().handle();
    if (!h)
        GTEST_SKIP() << "a server keeps its own plans";
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    auto fill = [&] {
        LV.Clear();
        mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    };
    fill(); // the first reads the tables' definitions
    const QStringList sqls = StepsOnFile(h, fill);
    ASSERT_FALSE(sqls.isEmpty());
    static const QRegularExpression lineTable(QStringLiteral("^(SpecDSI|SpcK|SpcR|SpcM|SpcC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const std::map<QString, int> reads = LineTableReadsOnFile(h, sqls, lineTable, true);
    // the designators' lines are read twice: as lines and for the set of components they name
    const std::map<QString, int> expected = {{Q("SpecDSI"), 1}, {Q("SpcK"), 1}, {Q("SpcR"), 2}, {Q("SpcM"), 1}};
    EXPECT_EQ(reads, expected);
}

TEST_F(SpcFixture, ReadOnlyListMarksOnlyFileCells)
{
    cListView& LV = List(false);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    EXPECT_EQ(GreenColumns(LV, 0), std::vector<int>{11});            // a document with a file
    EXPECT_EQ(GreenColumns(LV, 1), std::vector<int>{});              // an assembly without one
    EXPECT_EQ(GreenColumns(LV, 3), std::vector<int>{11});            // a part with a file
    EXPECT_EQ(GreenColumns(LV, 6), std::vector<int>{});              // nothing else
}

TEST_F(SpcFixture, SwitchesAndColumnNine)
{
    struct Case {
        bool own, purchased, materials;
        int rows, width;
        const char* head;
    } const cases[] = {
        {true, false, true, 5, 50, "Ед.изм."},
        {false, true, false, 3, 60, "RefDes"},
        {true, false, false, 4, 0, "RefDes"}, // the head stays as the layout set it
        {false, false, false, 0, 0, "RefDes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows * 100 + k.width);
        cListView& LV = List(true);
        LV.ColumnText(9, Q("RefDes"));
        const SpcCtx c = Loaded(this, 10, "АБВГ.1");
        EXPECT_EQ(mSpcEdit::FillLVSpc(c, LV, 0, k.own, k.purchased, k.materials), k.width);
        EXPECT_EQ(LV.count(), k.rows);
        EXPECT_EQ(LV.ColumnText(9), Q(k.head));
        if (k.rows) {
            EXPECT_EQ(LV.ItemBackColor(0), kWhite);
        }
    }
    // Only purchased and materials: the materials, after two sections, are white again.
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, false, true, true);
    EXPECT_EQ(LV.ItemBackColor(LV.count() - 1), kWhite);
}

TEST_F(SpcFixture, KitListHidesDesignatorWidthAndEditsAmountsOnly)
{
    SpcCtx kit;
    kit.Spc.ID = 60;
    kit.Spc.PN = Q("KIT.1");
    mSpcEdit::GetKitData(kit);
    cListView& LV = List(true);
    EXPECT_EQ(mSpcEdit::FillLVSpc(kit, LV, 6, true, true, true), 50);
    EXPECT_EQ(LV.ColumnText(9), Q("Ед.изм."));
    ASSERT_EQ(LV.count(), 3);
    EXPECT_EQ(LV.ItemText(6, 0), Q(".."));           // the return row
    EXPECT_EQ(LV.SubItemIconIndex(0, 6), 26);
    EXPECT_EQ(LV.ItemText(8, 1), Q("2"));
    EXPECT_EQ(LV.ItemText(9, 1), Q("1,2"));
    EXPECT_EQ(LV.SubItemForeColor(1, 9), kGreen);     // a kit keeps its designators editable
    EXPECT_EQ(LV.ItemText(4, 2), QString());          // position "00"
    EXPECT_EQ(GreenColumns(LV, 2), std::vector<int>{8});

    db->exec(Q("DELETE FROM SpcM WHERE AssmID = 60"));
    cListView& LV2 = List(true);
    EXPECT_EQ(mSpcEdit::FillLVSpc(kit, LV2, 0, true, true, true), 0);
}

TEST_F(SpcFixture, MissingBaseExecutionIsReportedAndTheFillGoesOn)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("В Базе отсутствует основное испонение сборки"));
    db->exec(Q("DELETE FROM DSI WHERE ID = 10"));
    const SpcCtx c = Loaded(this, 12, "АБВГ.1-02");
    EXPECT_EQ(c.BaseID, 0);
    cListView& LV = List(true);
    mSpcEdit::FillLVSpc(c, LV, 4, true, true, true);
    EXPECT_EQ(user.last().icon, ui::vbInformation);
    EXPECT_EQ(user.last().title, Q("OSL"));
    ASSERT_EQ(LV.count(), 3);
    EXPECT_EQ(LV.ItemCaption(0), Q("12"));
    EXPECT_EQ(LV.ItemText(1, 0), Q("1"));
    EXPECT_EQ(LV.ItemText(4, 0), Q(".."));
}

TEST_F(SpcFixture, TwoRowsOfOneComponentFoldApart)
{
    // A second replacement-table row of the resistor (same manufacturer, another supplier) whose
    // designators interleave with the first row's.
    d28("D28R", 202, 101, 900, "RC0603FR-0710KL");
    refDes(10, 202, "6", "R4");
    refDes(10, 202, "6", "R0");
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, false, true, false);
    ASSERT_EQ(LV.count(), 4);
    const int r201 = FindRow(LV, Q("201"), 4), r202 = FindRow(LV, Q("202"), 4);
    ASSERT_GE(r201, 0);
    ASSERT_GE(r202, 0);
    EXPECT_LT(r201, r202); // rows of one component and manufacturer in the order of their keys
    EXPECT_EQ(LV.ItemText(9, r201), Q("R1…R3"));
    EXPECT_EQ(LV.ItemText(9, r202), Q("R0,R4"));
    EXPECT_EQ(LV.ItemText(8, r202), Q("2"));
}

// Every section that shows an amount, and a part's materials, show the text of the amount's value
// (as the recordset reads it): whole, fractional, repeated, of either sign, or none.
TEST_F(SpcFixture, ListedAmountsAreTheTextsOfTheirValues)
{
    const QVariant amounts[] = {QVariant(), 0, -0.0, 0.0, 1, 2.5, 2.5, 1e-7, qint64(123456789012), 0.1 + 0.2, -3, 2.5};
    dsi(80, clsAssm, "АМ.1", "Узел количеств");
    dsi(81, clsPart, "АМ.1.0", "Деталь");
    const qint64 clsM = cls("ClassMaterial", "Материал", "Материал");
    // the whole-number columns take no fraction: theirs are rounded
    auto whole = [](const QVariant& a) {
        return a.typeId() == QMetaType::Double ? QVariant(qint64(std::llround(a.toDouble()))) : a;
    };
    int k = 0;
    for (const QVariant& a : amounts) {
        const qint64 part = 82 + k, pki = 300 + k;
        const QByteArray pn = "АМ.1." + QByteArray::number(10 + k);
        dsi(part, k % 2 ? clsPart : clsAssm, pn.constData(), "Деталь");
        line("SpecDSI", 80, part, "1", whole(a));
        d28("D28K", pki, 100, 900, pn.constData());
        line("SpcK", 80, pki, "2", whole(a));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (?, ?, ?, 'М', 'кг')"),
                 {400 + k, clsM, QString::fromUtf8("Лист " + pn)});
        d28("D28M", 500 + k, 400 + k, Ses().SysMnfID, pn.constData());
        line("SpcM", 80, 500 + k, "3", a);
        db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (81, ?, ?, 'кг')"), {500 + k, a});
        ++k;
    }
    // the texts the recordset's values give, by table and part
    auto expected = [&](const char* table) {
        std::map<qint64, QString> texts;
        for (auto rs = Db().OpenRecordset(QStringLiteral("SELECT PartID, Amount FROM %1 WHERE AssmID = ?").arg(Q(table)),
                                         {qint64(QLatin1String(table) == QLatin1String("SpcC") ? 81 : 80)},
                                         dao::dbOpenSnapshot);
             !rs.Eof(); rs.MoveNext())
            texts[rs.Fields(0).toLongLong()] = mSpcEdit::AmountText(rs.Fields(1));
        return texts;
    };
    auto listed = [](cListView& LV, const QString& type) {
        std::map<qint64, QString> texts;
        for (int r = 0; r < LV.count(); ++r)
            if (LV.ItemText(1, r) == type)
                texts[LV.ItemCaption(r).toLongLong()] = LV.ItemText(8, r);
        return texts;
    };
    const std::map<qint64, QString> own = expected("SpecDSI");
    ASSERT_EQ(own.size(), std::size(amounts));
    EXPECT_EQ(own.at(82), QString());
    for (const bool editable : {true, false}) {
        cListView& LV = List(editable);
        mSpcEdit::FillLVSpc(Loaded(this, 80, "АМ.1"), LV, 0, true, true, true);
        std::map<qint64, QString> ownListed = listed(LV, Q("1"));
        ownListed.merge(listed(LV, Q("2")));
        EXPECT_EQ(ownListed, own);
        EXPECT_EQ(listed(LV, Q("3")), expected("SpcK"));
        EXPECT_EQ(listed(LV, Q("5")), expected("SpcM"));
        cListView& parts = List(editable);
        SpcRec p;
        p.ID = 81;
        mSpcEdit::FillLVSpcP(p, parts, 0);
        EXPECT_EQ(listed(parts, Q("5")), expected("SpcC"));
    }
}

// Each folded designator row shows its own component's designators compressed, whatever the
// components folded before it held.
TEST_F(SpcFixture, FoldedDesignatorRowsShowTheirOwnComponentsDesignatorsCompressed)
{
    const std::vector<std::vector<const char*>> components = {
        {"R3", "R1", "R2", "R5", "R4", "R9"}, {"C10", "C9"}, {"VD2", "VD1", "VD3"}, {"A", "B", "A1"},
        {"X1", "X3"}, {"K 7", " K8", "K9 ", "K10"}, {"R21", "R22"}, {"Д12", "Д11", "Д13", "Д15", "Д14", "Д16", "Д20"},
    };
    dsi(90, clsAssm, "РД.1", "Плата");
    std::map<qint64, QString> expected;
    int k = 0;
    for (const auto& refs : components) {
        const qint64 part = 600 + k++;
        d28("D28R", part, 101, 900, QByteArray::number(part).constData());
        QStringList list;
        for (const char* r : refs) {
            refDes(90, part, "1", r);
            list << Q(r);
        }
        expected[part] = mSpcEdit::CompressRefDes(list.join(u','));
    }
    cListView& LV = List(true);
    mSpcEdit::FillLVSpc(Loaded(this, 90, "РД.1"), LV, 0, false, true, false);
    std::map<qint64, QString> listed;
    for (int r = 0; r < LV.count(); ++r)
        listed[LV.ItemCaption(r).toLongLong()] = LV.ItemText(9, r);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.at(600), Q("R1…R5,R9"));
}

// The designators' rows whole (texts, pictures, colours), as the list has always shown them: a
// component's first line gives the position and, alone, the note; several fold into one row; lines
// of no listed component give none. Filled after other lists, each fill as if the first.
TEST_F(SpcFixture, DesignatorRowsHoldTheSameWholeState)
{
    dsi(91, clsAssm, "РД.2", "Плата 2");
    struct Line {
        qint64 part;
        const char* poz;
        const char* ref;
        const char* note;
    } const lines[] = {
        {610, "05", "R2", "n2"}, {610, "3", "R1", "n1"}, {610, "4", "R3", nullptr}, {611, "-", "C5", "один"},
        {612, "0", "R7", nullptr}, {613, "8", "C1", "дв"}, {613, "9", "C3", "дв"},  {614, "1", "X1", "нет"},
        {615, "", "R10", ""},      {615, "", "R11", "x"},  {616, "7", "C2", "один раз"},
    };
    for (const Line& l : lines)
        refDes(91, l.part, l.poz, l.ref, l.note);
    d28("D28R", 610, 101, 900, "A-610");
    d28("D28R", 611, 102, 901, "B-611");
    d28("D28R", 612, 101, 900, "A-612");
    d28("D28R", 613, 102, 901, "B-613");
    d28("D28R", 615, 101, 901, "C-615");
    d28("D28R", 616, 102, 900, "C-616"); // no 614: its line lists nothing
    QString all;
    for (const bool editable : {true, false})
        for (const qint64 id : {91, 10, 91}) {
            cListView& LV = List(editable);
            mSpcEdit::FillLVSpc(Loaded(this, id, id == 91 ? "РД.2" : "АБВГ.1"), LV, 0, true, true, true);
            all += ListState(LV);
        }
    const QByteArray sum = QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(sum, QByteArray("4c503586caa0c7cb8cc624683c51e0697fb6b79c")) << sum.toStdString() << "\n" << all.toStdString();
}

// ---- a part's materials

// The same for a part's materials, with and without the return row, editable or not.
TEST_F(SpcFixture, PartListHoldsTheSameWholeState)
{
    QString all;
    for (const int back : {2, 0})
        for (const bool editable : {true, false}) {
            cListView& LV = List(editable);
            SpcRec p;
            p.ID = 30;
            mSpcEdit::FillLVSpcP(p, LV, back);
            all += QString::number(LV.columnWidth(9)) + u'|' + LV.ColumnText(9) + u'\n';
            all += ListState(LV);
        }
    const QByteArray sum = QCryptographicHash::hash(all.toUtf8(), QCryptographicHash::Sha1).toHex();
    EXPECT_EQ(sum, QByteArray("6dbc1bc4aa8b19360d0c2f899e869af2ebaf14e2")) << sum.toStdString() << "\n" << all.toStdString();
}

TEST_F(SpcFixture, PartListShowsMaterials)
{
    cListView& LV = List(true);
    SpcRec p;
    p.ID = 30;
    mSpcEdit::FillLVSpcP(p, LV, 2);
    ASSERT_EQ(LV.count(), 2);
    EXPECT_EQ(RowText(LV, 0), Q("30|2|..|||||||||||"));
    EXPECT_EQ(LV.SubItemIconIndex(0, 2), 26);
    EXPECT_EQ(LV.ItemIconIndex(0), 26);
    EXPECT_EQ(RowText(LV, 1),
              Q("204|5|Материал|Материал||||Лист АМг6 2,0|%1|кг|заготовка||<>|Лист АМг6 2,0").arg(mSpcEdit::AmountText(0.5)));
    EXPECT_EQ(GreenColumns(LV, 1), (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(LV.SubItemBackColor(1, 8), mSpcEdit::kTechColor);
    EXPECT_EQ(LV.columnWidth(9), 50);
    EXPECT_EQ(LV.ColumnText(9), Q("Ед.изм."));

    cListView& empty = List(false);
    empty.ColumnText(9, Q("RefDes"));
    SpcRec q;
    q.ID = 31;
    mSpcEdit::FillLVSpcP(q, empty, 0);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.columnWidth(9), 80);
    EXPECT_EQ(empty.ColumnText(9), Q("RefDes"));
}

// ---- the place of a new row

TEST_F(SpcFixture, InsertIndexKeepsTypeGroupAndNumberOrder)
{
    cListView& LV = List(true);
    struct R {
        int type;
        const char* group;
        const char* pn6;
        const char* pn7;
    } const rows[] = {
        {0, "Документация", "Д1", ""},  // 0
        {1, "Б", "Б2", ""},            // 1
        {1, "Б", "Б4", ""},            // 2
        {1, "Г", "Г1", ""},            // 3
        {3, "Крепеж", "", "Винт 2"},   // 4
        {3, "Крепеж", "", "Винт 4"},   // 5
    };
    ComponentInfo c;
    EXPECT_EQ(mSpcEdit::GetInsertIndex(c, LV), 0); // empty list
    for (const R& r : rows) {
        const int i = LV.AddItem(Q("1"));
        LV.ItemText(1, i, QString::number(r.type));
        LV.ItemText(2, i, Q(r.group));
        LV.ItemText(6, i, Q(r.pn6));
        LV.ItemText(7, i, Q(r.pn7));
    }
    struct Case {
        int type;
        const char* group;
        const char* pn;
        int index;
    } const cases[] = {
        {2, "Деталь", "X", 4},  // after the last assembly
        {1, "А", "Z", 1},       // a smaller group goes right after the documents
        {1, "Б", "Б3", 2},
        {1, "Б", "Б4", 3},      // after an equal number
        {1, "Б", "Б1", 1},
        {1, "Д", "Д1", 4},      // a greater group after the last assembly
        {3, "Крепеж", "Винт 3", 5}, // purchased items compare column 7
        {4, "Резисторы", "R", 6},
        {0, "Документация", "Д0", 0},
    };
    for (const Case& k : cases) {
        c.ComponentType = k.type;
        c.Group = Q(k.group);
        c.PartNumb = Q(k.pn);
        EXPECT_EQ(mSpcEdit::GetInsertIndex(c, LV), k.index) << k.pn;
    }
    // The ".." row of a composition window (column 1 "1") stays first.
    const int back = LV.AddItem(Q("10"), 0, mSpcEdit::kIconBack);
    LV.ItemText(1, back, Q("1"));
    c.ComponentType = 0;
    c.Group = Q("Документация");
    c.PartNumb = Q("Д0");
    EXPECT_EQ(mSpcEdit::GetInsertIndex(c, LV), 1);
}

TEST_F(SpcFixture, SelectLVRowFindsTypeAndId)
{
    cListView& LV = List(true);
    const SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    mSpcEdit::SelectLVRow(2, 30, LV);
    EXPECT_EQ(LV.GetSelectedItem(), 3);
    mSpcEdit::SelectLVRow(1, 30, LV); // no such row: nothing changes
    EXPECT_EQ(LV.GetSelectedItem(), 3);
}

// ---- designators

TEST(CompressRefDes, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"R3,R1,R2", "R1…R3"},
        {"R1,R2", "R1,R2"},
        {"R1,R2,R4", "R1,R2,R4"},
        {"C1,R1,C2,R2,R3", "C1,C2,R1…R3"},
        {"VD3,R1,VD1,R2,VD2,R3,R4", "R1…R4,VD1…VD3"},
        {"R5", "R5"},
        {"  R7  ", "R7"},
        {"X1A,X1B", "X1A,X1B"},
        {"R01,R02,R03", "R01,R02,R03"},      // leading zeros start no run
        {"R1,R02,R3", "R1,R02,R3"},
        {"R8,R9,R10,R11", "R8…R11"},          // numbers past 9
        {"R9,R10", "R9,R10"},
        {"R10,R2,R1,R3", "R1…R3,R10"},
        {"R1, R2, R3", "R1…R3"},
        {"1,2,3,5", "1…3,5"},                 // kit designators have no prefix
        {"R1,R1,R2", "R1,R2,R1"},             // a repeated designator starts its own run
        {"R1,r2,R2,R 3,R3", "R1…R3,r2,R 3"},     // only the same prefix, letter case included, continues
        {"R999999999999999999,R1000000000000000000", "R999999999999999999,R1000000000000000000"},
        {"R5,", ",R5"},                       // an empty designator sorts first
        {"R2,,R1", ",R1,R2"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(mSpcEdit::CompressRefDes(Q(k.in)), Q(k.out)) << k.in;

    // A board-sized list of one prefix.
    QStringList many;
    for (int i = 3000; i >= 1; --i)
        many << QStringLiteral("C%1").arg(i);
    EXPECT_EQ(mSpcEdit::CompressRefDes(many.join(QLatin1Char(','))), Q("C1…C3000"));
}

TEST(SortCommaList, NaturalOrder)
{
    QString t = Q("C10,C2,C1,R1");
    mSpcEdit::SortCommaList(t);
    EXPECT_EQ(t, Q("C1,R1,C2,C10"));
}

TEST_F(SpcFixture, RefDesListOfALine)
{
    int count = -1;
    EXPECT_EQ(mSpcEdit::GetRefDesList(10, 201, &count), Q("R1,R2,R3"));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mSpcEdit::GetRefDesList(10, 200, &count), QString());
    EXPECT_EQ(count, 0);
}

TEST_F(SpcFixture, DesignatorRowsExpandAndCollapse)
{
    cListView& LV = List(true);
    SpcCtx c = Loaded(this, 10, "АБВГ.1");
    db->exec(Q("UPDATE SpcR SET DescriptSpc = 'смд' WHERE RefDes = 'R2'"));
    mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    const int total = LV.count();
    const int sum = FindRow(LV, Q("201"), 4);
    const int back = LV.ItemBackColor(sum);

    mSpcEdit::ToggleRefDesRows(sum, 8, LV, c.Spc);
    ASSERT_EQ(LV.count(), total + 2);
    for (int i = 0; i < 3; ++i) {
        const int r = sum + i;
        EXPECT_EQ(LV.ItemCaption(r), Q("201"));
        EXPECT_EQ(LV.ItemText(8, r), Q("1"));
        EXPECT_EQ(LV.ItemText(9, r), QStringLiteral("R%1").arg(i + 1));
        EXPECT_EQ(LV.ItemText(4, r), Q("6"));
        EXPECT_EQ(LV.itemData(r), Ses().Colors.RefDesRowMark);
        EXPECT_EQ(LV.ItemBackColor(r), back);
        EXPECT_EQ(LV.SubItemBackColor(r, 7), mSpcEdit::kRefDesColor);
        EXPECT_EQ(GreenColumns(LV, r), (std::vector<int>{7, 8, 9, 10}));
    }
    EXPECT_EQ(LV.ItemText(10, sum + 1), Q("смд"));

    mSpcEdit::ToggleRefDesRows(sum + 2, 8, LV, c.Spc);
    ASSERT_EQ(LV.count(), total);
    EXPECT_EQ(LV.ItemCaption(sum), Q("201"));
    EXPECT_EQ(LV.ItemText(8, sum), Q("3"));
    EXPECT_EQ(LV.ItemText(9, sum), Q("R1,R2,R3")); // plain, not compressed
    EXPECT_EQ(LV.itemData(sum), 0);
    EXPECT_TRUE(LV.ItemSelected(sum));
    EXPECT_EQ(GreenColumns(LV, sum), (std::vector<int>{4, 7, 8}));

    // An ordinary line of one designator stays as it is.
    const int single = FindRow(LV, Q("203"), 4);
    const QString before = RowText(LV, single);
    mSpcEdit::ToggleRefDesRows(single, 8, LV, c.Spc);
    EXPECT_EQ(LV.count(), total);
    EXPECT_EQ(RowText(LV, single), before);
}

TEST_F(SpcFixture, ExpandOfALineGoneMeanwhileKeepsItsRow)
{
    cListView& LV = List(true);
    SpcCtx c = Loaded(this, 10, "АБВГ.1");
    mSpcEdit::FillLVSpc(c, LV, 0, true, true, true);
    const int total = LV.count();
    const int sum = FindRow(LV, Q("201"), 4);
    db->exec(Q("DELETE FROM SpcR WHERE PartID = 201"));
    mSpcEdit::ToggleRefDesRows(sum, 8, LV, c.Spc);
    EXPECT_EQ(LV.count(), total);
    EXPECT_EQ(LV.ItemCaption(sum), Q("201"));
}

// ---- line records and checks

TEST_F(SpcFixture, LineRecordOfEachTable)
{
    SpcLine r;
    r.TableType = 4;
    r.AssmID = 10;
    r.PartID = 201;
    r.RefDes = Q("R2");
    db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (10, 201, '6', 'R10')"));
    mSpcEdit::GetSpcRecord(r);
    EXPECT_EQ(r.Kind, 4);
    EXPECT_EQ(r.Amount.toLongLong(), 4);
    EXPECT_EQ(r.RefDesList, Q("R1,R2,R3,R10"));
    EXPECT_EQ(r.ID, id(Q("SELECT ID FROM SpcR WHERE RefDes = 'R2'")));
    EXPECT_EQ(r.CodePN, Q("RC0603FR-0710KL"));
    EXPECT_EQ(r.PN, Q("RC0603 10k"));
    EXPECT_EQ(r.PozN, Q("6"));

    SpcLine p;
    p.TableType = 7;
    p.AssmID = 30;
    p.PartID = 204;
    p.PozN = Q("keep");
    mSpcEdit::GetSpcRecord(p, Q("АБВГ")); // materials of a part: no position, no group check
    EXPECT_EQ(p.Kind, 5);
    EXPECT_EQ(p.PozN, Q("keep"));
    EXPECT_EQ(p.MU, Q("кг"));
    EXPECT_DOUBLE_EQ(p.Amount.toDouble(), 0.5);
    EXPECT_EQ(p.Note, Q("заготовка"));

    SpcLine own;
    own.TableType = 2;
    own.AssmID = 10;
    own.PartID = 30;
    mSpcEdit::GetSpcRecord(own);
    EXPECT_EQ(own.ID, id(Q("SELECT ID FROM SpecDSI WHERE AssmID = 10 AND PartID = 30")));
    EXPECT_EQ(own.Amount.toInt(), 3);
    EXPECT_EQ(own.CodePN, Q("АБВГ.5"));
    EXPECT_EQ(own.KN, Q("Корпус"));

    SpcLine none;
    none.TableType = 3;
    none.AssmID = 12;
    none.PartID = 200;
    none.MU = Q("x");
    none.KN = Q("keep");
    mSpcEdit::GetSpcRecord(none);
    EXPECT_EQ(none.ID, -1);
    EXPECT_EQ(none.Amount.toInt(), 0);
    EXPECT_TRUE(none.MU.isEmpty());
    EXPECT_EQ(none.KN, Q("keep"));
    // With the group base it takes the position the other executions give the component.
    mSpcEdit::GetSpcRecord(none, Q("АБВГ.1"));
    EXPECT_EQ(none.PozN, Q("5"));
}

TEST_F(SpcFixture, LineRecordRefusesDifferentPositionsInTheGroup)
{
    SpcLine r;
    r.TableType = 2;
    r.AssmID = 12;
    r.PartID = 31;
    const osl::Error e = CatchError([&] { mSpcEdit::GetSpcRecord(r, Q("АБВГ.1")); });
    EXPECT_TRUE(mSpcEdit::IsAppError(e, 106));
    EXPECT_EQ(e.source(), Q("GetPartPoz"));
    EXPECT_EQ(e.description(), Q("Ошибка в Групповой спецификации АБВГ.1\r\rАБВГ.6 имеет разные позиции в исполнениях"));

    // Equal positions pass; a base with a quote or wildcard is bound, not pasted into the statement.
    db->exec(Q("UPDATE SpecDSI SET PozN = '9' WHERE PartID = 31"));
    SpcLine ok;
    ok.TableType = 2;
    ok.AssmID = 12;
    ok.PartID = 31;
    mSpcEdit::GetSpcRecord(ok, Q("АБВГ.1"));
    EXPECT_EQ(ok.PozN, Q("9"));
    SpcLine odd = ok;
    odd.PozN.clear();
    mSpcEdit::GetSpcRecord(odd, Q("O'Brien*"));
    EXPECT_EQ(odd.PozN, Q("9")); // its own line only
}

TEST_F(SpcFixture, PositionDesignatorAndEmptinessChecks)
{
    SpcRec b;
    b.ID = 10;
    struct Case {
        const char* poz;
        qint64 part;
        bool used;
    } const cases[] = {
        {"1", 0, true},    // an assembly
        {"2", 30, true},   // the component itself counts outside SpcR
        {"5", 0, true},    // SpcK
        {"07", 0, true},   // SpcM
        {"6", 201, false}, // its own designator rows do not take the position
        {"6", 203, true},
        {"7", 201, true},
        {"44", 0, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(mSpcEdit::IsPozNUsed(b, Q(k.poz), k.part), k.used) << k.poz << " " << k.part;
    // Another row's designators at the same position count even when the first row read is the
    // component's own.
    d28("D28R", 202, 101, 901, "другой");
    refDes(10, 202, "6", "R9");
    EXPECT_TRUE(mSpcEdit::IsPozNUsed(b, Q("6"), 201));

    EXPECT_TRUE(mSpcEdit::IsRefDesUsed(Q("C1"), b));
    EXPECT_FALSE(mSpcEdit::IsRefDesUsed(Q("C2"), b));
    SpcRec sub;
    sub.ID = 20;
    EXPECT_FALSE(mSpcEdit::IsRefDesUsed(Q("C1"), sub));

    struct Empty {
        qint64 id;
        int mode;
        bool empty;
    } const empties[] = {{10, 1, false}, {13, 1, true}, {30, 7, false}, {30, 1, true}, {31, 7, true}, {60, 1, false}};
    for (const Empty& k : empties)
        EXPECT_EQ(mSpcEdit::IsSpcEmpty(k.id, k.mode), k.empty) << k.id << " " << k.mode;
    db->exec(Q("DELETE FROM SpcR WHERE AssmID = 60"));
    EXPECT_FALSE(mSpcEdit::IsSpcEmpty(60, 1)); // one SpcM line is enough

    EXPECT_TRUE(mSpcEdit::HasSubAssm(10));
    EXPECT_FALSE(mSpcEdit::HasSubAssm(11)); // parts and purchased items only
}

// The checks whether something exists (a line in a specification, a sub-assembly, a position taken)
// are each one statement that stops at the first row found, reading the lines from the assembly's
// key; their answers stay: a line counts for emptiness whatever item it names, one that is not there
// too.
TEST_F(SpcFixture, ExistenceChecksAreOneStatementStoppingAtTheFirstRow)
{
    line("SpcK", 70, 9999, "1"); // its item is missing
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (71, 9999, 1)"));
    line("SpcM", 72, 204, "1");
    line("SpecDSI", 10, 21, "4"); // a second sub-assembly
    line("SpecDSI", 10, 13, "5"); // another line at a position of SpcK
    SpcRec b;
    b.ID = 10;
    using mSpcEdit::IsSpcEmpty;
    struct Case {
        const char* what;
        std::function<bool()> check;
        bool expected;
    } const cases[] = {
        {"empty 13/1", [] { return IsSpcEmpty(13, 1); }, true},
        {"empty 13/0", [] { return IsSpcEmpty(13, 0); }, true},
        {"empty 13/7", [] { return IsSpcEmpty(13, 7); }, true},
        {"empty 70/1", [] { return IsSpcEmpty(70, 1); }, false},
        {"empty 70/7", [] { return IsSpcEmpty(70, 7); }, true},
        {"empty 71/7", [] { return IsSpcEmpty(71, 7); }, false},
        {"empty 71/1", [] { return IsSpcEmpty(71, 1); }, true},
        {"empty 72/0", [] { return IsSpcEmpty(72, 0); }, false},
        {"empty 10/0", [] { return IsSpcEmpty(10, 0); }, false},
        {"empty 30/7", [] { return IsSpcEmpty(30, 7); }, false},
        {"sub-assembly 10", [] { return mSpcEdit::HasSubAssm(10); }, true},
        {"sub-assembly 11", [] { return mSpcEdit::HasSubAssm(11); }, false},
        {"position 5", [&] { return mSpcEdit::IsPozNUsed(b, Q("5"), 0); }, true},
        {"position 6 of 201", [&] { return mSpcEdit::IsPozNUsed(b, Q("6"), 201); }, false},
        {"position 6 of 203", [&] { return mSpcEdit::IsPozNUsed(b, Q("6"), 203); }, true},
        {"position 44", [&] { return mSpcEdit::IsPozNUsed(b, Q("44"), 0); }, false},
    };
    for (const Case& k : cases)
        k.check(); // the first reads the tables' definitions
    sqlite3* h = Db().handle();
    static const QRegularExpression lineTable(QStringLiteral("^(SpecDSI|SpcK|SpcR|SpcM|SpcC)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ExchangeCount n(Db());
        EXPECT_EQ(k.check(), k.expected);
        EXPECT_EQ(n.stop(), 1);
        if (!h)
            continue; // a server keeps its own plans
        EXPECT_LE(RowsOnFile(h, k.check), 1);
        const QStringList sqls = StepsOnFile(h, k.check);
        EXPECT_EQ(sqls.size(), 1);
        if (sqls.isEmpty())
            continue;
        int lines = 0;
        for (const PlanStep& step : PlanOnFile(h, sqls[0])) {
            if (step.table.isEmpty() || step.text == Q("SCAN CONSTANT ROW")) // the statement's one row
                continue;
            EXPECT_EQ(step.verb, Q("SEARCH")) << step.text.toStdString();
            EXPECT_FALSE(step.text.contains(Q("_clGroup"))) << step.text.toStdString();
            if (lineTable.match(step.table).hasMatch()) {
                ++lines;
                EXPECT_TRUE(step.text.contains(Q("(AssmID=?"))) << step.text.toStdString();
            }
        }
        EXPECT_GE(lines, 1);
    }
}

} // namespace
