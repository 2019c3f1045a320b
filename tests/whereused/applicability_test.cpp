// The walk up the assembly links to the top-level products, and the spreadsheet export.
#include "UseFixture.h"
#include "common/ExchangeCount.h"

#include "controls/cListView.h"
#include "controls/StatusBar.h"
#include "platform/office/Xl.h"


using ApplicabilityTest = UseFixture;

namespace {
mUse::RootTable Roots(int type, qint64 id)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {-1}, type, id, {-1});
    return roots;
}
} // namespace

TEST_F(ApplicabilityTest, AmountsMultiplyAlongPathsAndAddUp)
{
    const mUse::RootTable roots = Roots(2, p1);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, a1);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 7); // 3 x 2 through АБВГ.2, plus 1 directly

    // A document counts once per line whatever its amount.
    const qint64 doc = item(id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Документация'")), "ДОК.1", "Схема");
    line(a2, doc, 9);
    const mUse::RootTable docs = Roots(0, doc);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_DOUBLE_EQ(docs[0].Amount, 3);

    // Used nowhere: the starting row stays.
    const mUse::RootTable none = Roots(2, p2);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].ID, 0);
}

TEST_F(ApplicabilityTest, AnAssemblyContainingItselfDoesNotHangTheWalk)
{
    // ЦИК.1 and ЦИК.2 contain each other; the way out through ЦИК.0 is still found.
    const mUse::RootTable roots = Roots(2, p3);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, c0);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 8); // 4 in ЦИК.2, 1 in ЦИК.1, 2 in ЦИК.0

    // An assembly listed in its own specification, with no way out.
    const qint64 self = item(clUnits, "САМ.1", "Сам в себе");
    line(self, self, 1);
    line(self, p2, 2);
    const mUse::RootTable selfRoots = Roots(2, p2);
    EXPECT_EQ(selfRoots.front().ID, 0);
}

// Two ways that part below the top: an assembly used twice in one unit and three times in another,
// both units in one sub-assembly of the product. Each way counts, though the sub-assembly lies on both.
TEST_F(ApplicabilityTest, AWayThatMeetsBelowTheTopCountsOnEachBranch)
{
    const qint64 top = item(clBlocks, "РОМБ.0", "Изделие");
    const qint64 sub = item(clUnits, "РОМБ.1", "Подсборка");
    const qint64 left = item(clUnits, "РОМБ.2", "Узел левый");
    const qint64 right = item(clUnits, "РОМБ.3", "Узел правый");
    const qint64 shared = item(clUnits, "РОМБ.4", "Узел общий");
    const qint64 part = item(clBodies, "ДЕТ.Р", "Деталь ромба");
    line(top, sub, 1);
    line(sub, left, 1);
    line(sub, right, 1);
    line(left, shared, 2);
    line(right, shared, 3);
    line(shared, part, 1);
    db->exec(Q("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (?, 300, 'R1')"), {shared});
    const std::pair<int, qint64> searches[] = {{2, part}, {4, 300}};
    for (const auto& [type, component] : searches) {
        const mUse::RootTable roots = Roots(type, component);
        ASSERT_EQ(roots.size(), 1u) << type;
        EXPECT_EQ(roots[0].ID, top) << type;
        EXPECT_DOUBLE_EQ(roots[0].Amount, 5) << type; // 2 + 3
    }
}

TEST_F(ApplicabilityTest, ASearchReadsOnlyTheLinksAboveItsComponent)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {-1}, 2, p1, {-1});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].ID, a1);
    for (qint64 up : {a1, a2})
        EXPECT_TRUE(links.Read(up)) << up;
    // the other product's assemblies and the component's own line links are not read
    for (qint64 other : {c0, c1, c2})
        EXPECT_FALSE(links.Read(other)) << other;
    ASSERT_EQ(links.Above(a2).size(), 1);
    EXPECT_EQ(links.Above(a2)[0].Assm, a1);
    EXPECT_DOUBLE_EQ(links.Above(a2)[0].Amount, 3);
}

// A purchased component climbs from its own lines: a designator counts once per row of its owner, a
// material of an assembly by the line's amount, a material of a part by the line's amount times the
// part's total in each product; a line whose owner has no class is left out by a class filter.
TEST_F(ApplicabilityTest, PurchasedComponentsClimbFromTheirLines)
{
    for (const char* refDes : {"R1", "R2"})
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (?, 300, ?)"), {a2, Q(refDes)});
    db->exec(Q("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (?, 300, 'R9')"), {c2});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (?, 400, '1', 1.5)"), {a2});
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (?, 400, 0.5)"), {p1});
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (?, 400, 0.25)"), {p3});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (9999, 400, '1', 2)")); // no such owner
    struct Case {
        const char* what;
        int type;
        qint64 id;
        mUse::ClassList assm, parts;
        std::vector<std::pair<qint64, double>> roots;
    };
    const Case cases[] = {
        {"designators", 4, 300, {-1}, {-1}, {{a1, 6}, {c0, 2}}},
        {"designators of blocks only", 4, 300, {clBlocks}, {}, {{0, 0}}},
        {"material", 5, 400, {-1}, {-1}, {{a1, 1.5 * 3 + 0.5 * 7}, {9999, 2}, {c0, 0.25 * 8}}},
        {"material of units, parts of bodies", 5, 400, {clUnits}, {clBodies}, {{a1, 1.5 * 3 + 0.5 * 7}, {c0, 2}}},
        {"material of units only", 5, 400, {clUnits}, {}, {{a1, 1.5 * 3}}},
    };
    for (const Case& c : cases) {
        mUse::Links links = mUse::OpenLinks();
        mUse::RootTable roots;
        mUse::FindTopAssm(links, roots, c.assm, c.type, c.id, c.parts);
        std::vector<std::pair<qint64, double>> got;
        for (const mUse::Root& r : roots)
            got.emplace_back(r.ID, r.Amount);
        EXPECT_EQ(got, c.roots) << c.what;
    }
}

// A material's totals whatever the shape of the links above its lines, on a file and on a server
// alike: ways that meet below the top each count, an assembly of another group ends the climb, a part
// holding the material goes one line up whatever that line's group, a cycle is cut, a chain deeper
// than any product still reaches its top and an empty amount counts as nothing. On a server the
// search is one exchange.
TEST_F(ApplicabilityTest, AMaterialsTotalsFollowEveryShapeOfTheLinks)
{
    const qint64 clKits = cls("Комплект", "Наборы");
    const qint64 top = item(clBlocks, "ФОР.0", "Изделие");
    const qint64 left = item(clUnits, "ФОР.1", "Узел левый");
    const qint64 right = item(clUnits, "ФОР.2", "Узел правый");
    const qint64 board = item(clUnits, "ФОР.3", "Плата");
    const qint64 kit = item(clKits, "ФОР.4", "Набор");
    const qint64 kitBoard = item(clUnits, "ФОР.5", "Плата набора");
    const qint64 part = item(clBodies, "ФОР.6", "Деталь");
    line(top, left, 1);
    line(top, right, 2);
    line(left, board, 2);
    line(right, board, 3);
    line(top, kit, 7); // not followed: the kit is not of the group "Сборка"
    line(kit, kitBoard, 4);
    line(kit, part, 5);
    // a chain of 40 assemblies under one product
    const qint64 deepTop = item(clBlocks, "ГЛУБ.0", "Глубокое изделие");
    qint64 below = deepTop;
    for (int i = 1; i <= 40; ++i) {
        const qint64 next = item(clUnits, ("ГЛУБ." + std::to_string(i)).c_str(), "Звено");
        line(below, next, i == 1 ? 2 : 1);
        below = next;
    }
    const auto material = [&](qint64 id, std::initializer_list<std::pair<qint64, double>> assemblies,
                              std::initializer_list<std::pair<qint64, double>> parts) {
        for (const auto& [owner, amount] : assemblies)
            db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', ?)"), {owner, id, amount});
        for (const auto& [owner, amount] : parts)
            db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (?, ?, ?)"), {owner, id, amount});
    };
    material(401, {{board, 1.5}, {kitBoard, 2}}, {{part, 0.5}});
    material(402, {{c2, 1}}, {{p3, 0.25}});
    material(403, {{below, 3}}, {});
    // amounts left empty count as nothing
    const qint64 emptyTop = item(clBlocks, "ПУСТ.0", "Изделие");
    const qint64 emptyUnit = item(clUnits, "ПУСТ.1", "Узел");
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', NULL)"), {emptyTop, emptyUnit});
    const qint64 emptyBoard = item(clUnits, "ПУСТ.2", "Плата");
    line(emptyTop, emptyBoard, 2);
    material(404, {{emptyUnit, 5}, {emptyBoard, 1}}, {});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (?, 404, '2', NULL)"), {emptyBoard});
    struct Case {
        const char* what;
        qint64 material;
        std::vector<std::pair<qint64, double>> roots; // by ID
    };
    std::vector<Case> cases = {
        {"ways meeting below the top, a kit", 401, {{top, 1.5 * (2 + 3 * 2)}, {kit, 2 * 4 + 0.5 * 5}}},
        {"a cycle", 402, {{c0, 1 * 1 * 2 + 0.25 * 8}}},
        {"a chain of 40", 403, {{deepTop, 3 * 2}}},
        {"empty amounts", 404, {{emptyTop, 5 * 0 + (1 + 0) * 2}}},
    };
    for (Case& c : cases) {
        std::sort(c.roots.begin(), c.roots.end());
        mUse::Links links = mUse::OpenLinks();
        mUse::RootTable roots;
        ExchangeCount n(Db());
        mUse::FindTopAssm(links, roots, {-1}, 5, c.material, {-1});
        const int exchanges = n.stop();
        std::vector<std::pair<qint64, double>> got;
        for (const mUse::Root& r : roots)
            got.emplace_back(r.ID, r.Amount);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), c.roots.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.roots[i].first) << c.what;
            EXPECT_DOUBLE_EQ(got[i].second, c.roots[i].second) << c.what;
        }
        if (n.onServer() && c.material == 401) {
            EXPECT_EQ(exchanges, 1);
        }
    }
}

// The product search costs the same number of statements however many lines hold the component: a
// statement per line (its owner's class), per part (the assemblies holding it) or per product found
// grew with the catalogue.
TEST_F(ApplicabilityTest, TheProductSearchsStatementsDoNotGrowWithTheUses)
{
    if (!Db().handle())
        GTEST_SKIP() << "counts the file's statements";
    const qint64 material = 400;
    int boards = 0;
    // one more product with a board and a part, each holding the material
    auto addProduct = [&] {
        ++boards;
        const QByteArray n = QByteArray::number(boards);
        const qint64 top = item(clBlocks, ("ИЗД." + n).constData(), "Изделие");
        const qint64 board = item(clUnits, ("ПЛ." + n).constData(), "Плата");
        const qint64 part = item(clBodies, ("ДЕТ.П" + n).constData(), "Деталь");
        line(top, board, 2);
        line(board, part, 1);
        db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', 1)"), {board, material});
        db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (?, ?, 1)"), {part, material});
    };
    auto statements = [&](int& products) {
        Ses().FCD = FCDRec();
        Ses().FCD.ComponentType = 5;
        Ses().FCD.D28ID = material;
        auto* w = new frmUseComp();
        w->StBarLV_PanelClick(2);
        ExchangeCount n(Db());
        w->cmdSearch_Click();
        const int count = n.stop();
        products = w->LV.count();
        delete w;
        return count;
    };
    db->exec(Q("INSERT INTO ClassMaterial (ID, clGroup, clName) VALUES (30, 'Металлы', 'Сталь')"));
    db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (40, 30, 'Лист', 'Лист', 'кг')"));
    db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
               "VALUES (?, 40, ?, 'Лист', ?, '<>', ?, '<>')"),
             {material, Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
    for (int i = 0; i < 2; ++i)
        addProduct();
    int few = 0, many = 0;
    statements(few); // the first reads the tables' definitions
    const int small = statements(few);
    for (int i = 0; i < 6; ++i)
        addProduct();
    const int large = statements(many);
    EXPECT_EQ(few, 2);
    EXPECT_EQ(many, 8);
    EXPECT_EQ(large, small);
    // the lines of the boards and of the parts, the links above the boards, the assemblies holding
    // the parts, the products' fields; the links that lead to the products tell that none lie above
    // them; on the file also the BEGIN and COMMIT of the search's one read transaction
    EXPECT_EQ(small, Db().handle() ? 5 + 2 : 5);
}

// A part deep in a product costs on a file a statement a level above it and one for the products'
// fields, on a server one exchange: the climb's statement tells that no links lie above a product.
// The group "Сборка" is compared as any text, without regard to case; a sub-assembly of another group is a product.
TEST_F(ApplicabilityTest, ADeepPartsSearchIsOneExchangeWithAServer)
{
    const qint64 clUpper = cls("СБОРКА", "Узлы прописью");
    const qint64 clOther = cls("Комплект", "Наборы");
    const qint64 top = item(clBlocks, "ВЕРХ.1", "Изделие верхнее", 2);
    const qint64 u1 = item(clUpper, "УЗ.1", "Узел первый");
    const qint64 u2 = item(clUnits, "УЗ.2", "Узел второй");
    const qint64 kit = item(clOther, "НАБ.1", "Набор", 1);
    const qint64 part = item(clBodies, "ДЕТ.Г", "Деталь глубокая");
    line(top, u1, 2);
    line(u1, u2, 3);
    line(u2, part, 5);
    line(kit, part, 1);
    line(top, kit, 7); // not followed: the kit is not of the group "Сборка"
    Ses().FCD = FCDRec();
    Ses().FCD.ComponentType = 2;
    Ses().FCD.ItemID = part;
    auto* w = new frmUseComp();
    w->StBarLV_PanelClick(2);
    w->cmdSearch_Click(); // the tables' definitions read
    ExchangeCount n(Db());
    w->cmdSearch_Click();
    const int count = n.stop();
    // on a server the part's lines and the whole climb above their owners, which meets the products,
    // in one round trip; on the file the part's lines, the links above УЗ.2 and above УЗ.1, the
    // products; BEGIN and COMMIT
    EXPECT_EQ(count, n.onServer() ? 1 : 4 + 2);
    ASSERT_EQ(w->LV.count(), 2);
    const std::pair<int, int> rows[] = {{Row(w, kit), 1}, {Row(w, top), 30}};
    const char* texts[][3] = {{"Наборы", "НАБ.1", "Набор"}, {"Блоки", "ВЕРХ.1", "Изделие верхнее"}};
    for (int i = 0; i < 2; ++i) {
        const int r = rows[i].first;
        ASSERT_GE(r, 0) << i;
        EXPECT_EQ(w->LV.ItemText(3, r), Q(texts[i][0]));
        EXPECT_EQ(w->LV.ItemText(4, r), Q(texts[i][1]));
        EXPECT_EQ(w->LV.ItemText(5, r), Q(texts[i][2]));
        EXPECT_EQ(w->LV.ItemText(6, r), QString::number(rows[i].second));
        EXPECT_EQ(w->LV.SubItemIconIndex(r, 4), i == 0 ? 1 : 2);
    }
    delete w;
}

// The products' fields as a server's climb meets them are those their own statement gives, a
// product gone from the database or of a class gone left out as there, and no statement is sent for
// them (on a file, where the climb does not meet them, that statement).
TEST_F(ApplicabilityTest, TheProductsMetByTheClimbAreThoseOfTheirStatement)
{
    const qint64 orphan = item(cls("Сборка", "Удалённый класс"), "СИР.1", "Без класса", 1);
    db->exec(Q("DELETE FROM ClassDSI WHERE clName = 'Удалённый класс'"));
    const qint64 part = item(clBodies, "ДЕТ.С", "Деталь сироты");
    line(orphan, part, 1);
    line(a2, part, 2);
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (?, 400, '1', 1.5)"), {a2});
    db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount) VALUES (?, 400, 0.25)"), {p3});
    db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount) VALUES (9999, 400, '1', 2)")); // no such owner
    const std::pair<int, qint64> searches[] = {{2, p1}, {2, p3}, {2, part}, {2, a2}, {5, 400}};
    for (const auto& [type, component] : searches) {
        mUse::Links links = mUse::OpenLinks();
        mUse::RootTable roots;
        mUse::FindTopAssm(links, roots, {-1}, type, component, {-1});
        ASSERT_NE(roots.front().ID, 0) << component;
        ExchangeCount n(Db());
        const QHash<qint64, mUse::Product> met = mUse::Products(roots, &links);
        EXPECT_EQ(n.stop(), n.onServer() ? 0 : 1) << component;
        const QHash<qint64, mUse::Product> asked = mUse::Products(roots);
        EXPECT_EQ(met.keys().size(), asked.keys().size()) << component;
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            ASSERT_TRUE(met.contains(it.key())) << component << " " << it.key();
            const mUse::Product& m = met[it.key()];
            EXPECT_EQ(std::tie(m.Class, m.PartNumb, m.KodName, m.Signature),
                      std::tie(it->Class, it->PartNumb, it->KodName, it->Signature))
                << component << " " << it.key();
        }
    }
}

TEST_F(ApplicabilityTest, ClassFilterLimitsTheDirectUses)
{
    mUse::Links links = mUse::OpenLinks();
    mUse::RootTable roots;
    mUse::FindTopAssm(links, roots, {clBlocks}, 2, p1, {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_DOUBLE_EQ(roots[0].Amount, 1); // only the line of АБВГ.1 itself
}

TEST_F(ApplicabilityTest, ExportWritesOneRowPerProduct)
{
    QWidget host;
    cListView lv;
    lv.Create(&host, LVS_REPORT, 0, 0, 300, 200);
    lv.AddColumn(0, Q("ID"), 40);
    lv.AddColumn(1, Q("Type"), 40);
    lv.ColIndTYP(1);
    lv.CurrDataType(1);
    for (qint64 idv : {p1, p2}) {
        const int r = lv.AddItem(QString::number(idv));
        lv.ItemText(1, r, Q("2"));
        lv.ItemSelected(r, true);
    }
    Ctl().xlApp.reset();
    mUse::ExportUseToExcel(lv);
    ASSERT_TRUE(Ctl().xlApp);
    ASSERT_EQ(Ctl().xlApp->workbookCount(), 1);
    xl::Worksheet& ws = Ctl().xlApp->workbook(1).worksheet(1);
    EXPECT_EQ(ws.text(1, 1), Q("Компонент"));
    EXPECT_EQ(ws.text(1, 5), Q("Применяемость"));
    EXPECT_EQ(ws.text(2, 3), Q("Обозначение"));
    EXPECT_EQ(ws.text(2, 8), Q("Кол."));
    EXPECT_EQ(ws.text(3, 3), Q("ДЕТ.1"));
    EXPECT_EQ(ws.text(3, 6), Q("АБВГ.1"));
    EXPECT_EQ(ws.text(3, 8), Q("7"));
    EXPECT_EQ(ws.text(4, 3), Q("ДЕТ.2"));
    EXPECT_EQ(ws.text(4, 8), Q("0"));
    EXPECT_EQ(ws.frozenRow(), 3);
    EXPECT_NE(ws.autoFilterArea(), nullptr);
    Ctl().xlApp.reset();
}
