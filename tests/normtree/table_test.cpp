// The sheet tables of the norm tree and the schedule tree: rows, level codes, texts and quantities.

#include "TreeFixture.h"

#include "startup/mMainUtil.h"

namespace {

using mTechnolog::TreeTable;

QString T(const TreeTable& t, int r, int c) { return mMain::NzStr(t(r, c)); }

// Columns 0..6 of a row as texts, for comparing whole rows at once.
QStringList Head(const TreeTable& t, int r, int cols = 7)
{
    QStringList out;
    for (int c = 0; c < cols; ++c)
        out << T(t, r, c);
    return out;
}

QStringList L(std::initializer_list<const char*> cells)
{
    QStringList out;
    for (const char* c : cells)
        out << Q(c);
    return out;
}

class NormTable : public TreeFixture {
protected:
    TreeTable Norm(qint64 assm, int mode)
    {
        mTechnolog::ReportScope scope;
        scope.Own = mode == 0;
        scope.Coop = mode == 1;
        scope.Full = mode == 2;
        TreeTable sheet;
        partRows.clear();
        mTechnolog::BuildNormTreeSheet(assm, scope, sheet, partRows);
        EXPECT_EQ(sheet.UBound(2), 14);
        return sheet;
    }
    std::vector<int> partRows;
};

} // namespace

TEST_F(NormTable, TreeOrderLevelCodesQuantitiesAndK)
{
    const TreeTable t = Norm(1, 2);
    EXPECT_EQ(T(t, 0, 0), Q("T1 ИЗД (Изделие)"));
    EXPECT_EQ(T(t, 0, 7), Q("Материал"));
    EXPECT_EQ(Head(t, 1, 15), L({"№ п/п", "Уровень", "Обозначение", "Наименование", "Кол.", "Примеч.", "K",
                                 "Код материала", "Класс", "Наименование", "Размер заготовки, мм",
                                 "Норма расхода на деталь", "Факт. расход", "Единица измер.", "Кол."}));
    ASSERT_EQ(t.UBound(1), 6);
    // Parts by ascending part number and with their names as stored; assemblies with formatted names.
    EXPECT_EQ(Head(t, 2), L({"0", "", "А-1", "Корпус [К1]", "1", "n1", "1"}));
    EXPECT_EQ(Head(t, 3), L({"1", "", "А-2", "Крышка", "1", "n2", "1"}));
    EXPECT_EQ(Head(t, 4), L({"2", "1s", "S", "Узел", "2", "прим S", "1"}));
    EXPECT_EQ(Head(t, 5), L({"3", "", "Б-1", "Ось", "3", "", "2"}));
    EXPECT_EQ(Head(t, 6), L({"4", "1s.1s", "U", "ПУ (Подузел)", "1", "", "2"}));
    EXPECT_EQ(partRows, (std::vector<int>{2, 3, 5}));
    for (int r = 2; r <= 6; ++r)
        for (int c = 7; c <= 14; ++c)
            EXPECT_TRUE(T(t, r, c).isEmpty()) << r << "," << c;
}

TEST_F(NormTable, MaterialsOfPartsAndOfAssemblies)
{
    const TreeTable t = Norm(4, 2);
    ASSERT_EQ(t.UBound(1), 7);
    // A part on two lines of one assembly: one row with the summed quantity and the first note.
    EXPECT_EQ(Head(t, 2), L({"0", "", "R", "Шайба", "3", "r1", "1"}));
    EXPECT_EQ(Head(t, 3), L({"1", "1s", "X", "Блок", "4", "", "1"}));
    // The part row carries the first material; two rows with material columns only follow, and the
    // row after them is numbered three higher than the part.
    EXPECT_EQ(Head(t, 4), L({"2", "", "P", "Пластина", "3", "", "4"}));
    for (int r = 5; r <= 6; ++r)
        EXPECT_EQ(Head(t, r), L({"", "", "", "", "", "", ""})) << r;
    EXPECT_EQ(partRows, (std::vector<int>{2, 4}));

    struct Mat {
        const char* name;
        const char* code;
        const char* blank;
        QVariant norm;
        double total;
    };
    // Лист Ст3: norm 500 г of a material kept in кг → 0.5, × 3 parts × 4 assemblies.
    // АМг6: no data, 2 кг a part; Пруток: no data, 500 г a part.
    const Mat mats[] = {{"Лист Ст3", "M-01", "100x200", 0.5, 6}, {"AMG-6", "", "", QVariant(), 24},
                        {"Пруток", "", "", QVariant(), 6}};
    for (const Mat& m : mats) {
        int row = -1;
        for (int r = 4; r <= 6; ++r)
            if (T(t, r, 9) == Q(m.name))
                row = r;
        ASSERT_GE(row, 0) << m.name;
        EXPECT_EQ(T(t, row, 7), Q(m.code)) << m.name;
        EXPECT_EQ(T(t, row, 8), Q("Прокат"));
        EXPECT_EQ(T(t, row, 10), Q(m.blank)) << m.name;
        if (m.norm.isValid())
            EXPECT_DOUBLE_EQ(t(row, 11).toDouble(), m.norm.toDouble());
        else
            EXPECT_TRUE(T(t, row, 11).isEmpty()) << m.name;
        EXPECT_TRUE(T(t, row, 12).isEmpty());
        EXPECT_EQ(T(t, row, 13), Q("кг"));
        EXPECT_NEAR(t(row, 14).toDouble(), m.total, 1e-9) << m.name;
    }

    // X's own material line.
    EXPECT_EQ(Head(t, 7), L({"5", "", "", "", "   ", "на X", "4"}));
    EXPECT_EQ(T(t, 7, 8), Q("Прокат"));
    EXPECT_EQ(T(t, 7, 9), Q("АМг6"));
    EXPECT_EQ(T(t, 7, 10), Q("Z"));
    EXPECT_DOUBLE_EQ(t(7, 11).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(t(7, 14).toDouble(), 8.0);
}

TEST_F(NormTable, ScopeLeavesOutCooperationOrOwnItems)
{
    struct Case {
        int mode;
        std::vector<QStringList> rows;  // columns 0..3
    };
    const Case cases[] = {
        // Own manufacture: C and its part and material go, its sub-assembly D stays with its code.
        {0, {L({"0", "", "PB", "Деталь своя"}), L({"1", "", "", ""}), L({"2", "1s.1s", "D", "Плата"})}},
        // Co-operation: every assembly, only parts with an analog, no assembly materials.
        {1, {L({"0", "", "PA", "Деталь кооп."}), L({"1", "1s", "C", "Кооп. узел"}), L({"2", "1s.1s", "D", "Плата"})}},
        {2,
         {L({"0", "", "PA", "Деталь кооп."}), L({"1", "", "PB", "Деталь своя"}), L({"2", "", "", ""}),
          L({"3", "1s", "C", "Кооп. узел"}), L({"4", "", "PC", "Деталь C"}), L({"5", "", "", ""}),
          L({"6", "1s.1s", "D", "Плата"})}},
    };
    for (const Case& c : cases) {
        const TreeTable t = Norm(6, c.mode);
        ASSERT_EQ(t.UBound(1) - 1, int(c.rows.size())) << c.mode;
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(Head(t, int(i) + 2, 4), c.rows[i]) << "scope " << c.mode << " row " << i;
    }
    // D: 2 pieces in C, C once in T3 → K 1 and 2 pieces; its rows keep M in material quantities.
    const TreeTable own = Norm(6, 0);
    EXPECT_EQ(T(own, 4, 4), Q("2"));
    EXPECT_EQ(T(own, 4, 6), Q("1"));
    EXPECT_EQ(T(own, 3, 5), Q("мат T3"));
    EXPECT_DOUBLE_EQ(own(3, 14).toDouble(), 1.0);
}

TEST_F(NormTable, EmptyAssemblyHasTitleAndHeadOnly)
{
    const TreeTable t = Norm(50, 2);
    EXPECT_EQ(t.UBound(1), 1);
    EXPECT_EQ(T(t, 0, 0), Q("E Пустая"));
    EXPECT_TRUE(partRows.empty());
}

TEST_F(NormTable, CyclesAndZeroQuantitiesStopTheBuild)
{
    struct Case {
        qint64 assm;
        const char* text;
    };
    const Case cases[] = {{30, "Сборка входит в собственный состав: Y > Z > Y"},
                          {31, "Сборка входит в собственный состав: Z > Y > Z"},
                          {32, "Сборка входит в собственный состав: W > W"},
                          {40, "Переполнение"}};
    for (const Case& c : cases) {
        mTechnolog::ReportScope scope;
        scope.Full = true;
        TreeTable t;
        std::vector<int> rows;
        try {
            mTechnolog::BuildNormTreeSheet(c.assm, scope, t, rows);
            ADD_FAILURE() << "no error for " << c.assm;
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.description(), Q(c.text));
        }
        try {
            mTechnolog::BuildAssmTreeSheet(c.assm, t, rows);
            ADD_FAILURE() << "no error for " << c.assm;
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.description(), Q(c.text));
        }
    }
}

TEST_F(NormTable, ScheduleRowsOnePerPartLine)
{
    TreeTable t;
    std::vector<int> parts;
    mTechnolog::BuildAssmTreeSheet(1, t, parts);
    EXPECT_EQ(t.UBound(2), 18);
    ASSERT_EQ(t.UBound(1), 7);
    EXPECT_EQ(Head(t, 3, 6), L({"1", "1d", "А-1", "К1 (Корпус)", "1", "1"}));
    EXPECT_EQ(Head(t, 4, 6), L({"2", "2d", "А-2", "Крышка", "1", "1"}));
    EXPECT_EQ(Head(t, 5, 6), L({"3", "1s", "S", "Узел", "2", "1"}));
    EXPECT_EQ(Head(t, 6, 6), L({"4", "1s.1d", "Б-1", "Ось", "3", "2"}));
    EXPECT_EQ(Head(t, 7, 6), L({"5", "1s.1s", "U", "ПУ (Подузел)", "1", "2"}));
    EXPECT_EQ(parts, (std::vector<int>{3, 4, 6}));
    for (int r = 3; r <= 7; ++r)
        for (int c = 6; c <= 18; ++c)
            EXPECT_TRUE(T(t, r, c).isEmpty()) << r << "," << c;
    // Heads.
    EXPECT_EQ(T(t, 0, 0), Q("T1 ИЗД (Изделие)"));
    EXPECT_EQ(T(t, 0, 7), Q("Сроки проектирования, снабжения и изготовления"));
    EXPECT_EQ(Head(t, 2, 7), L({"№ п/п", "Уровень", "Обозначение", "Наименование", "Кол.", "K", "Номенкл. номер"}));
    QStringList stages, plans;
    for (int c = 7; c <= 18; ++c) {
        stages << T(t, 1, c);
        plans << T(t, 2, c);
    }
    EXPECT_EQ(stages, L({"КТД", "", "Материалы", "", "Комплектующие", "", "Изготовление деталей", "",
                         "Сборка и наладка", "", "Исполнитель", "Примечание"}));
    EXPECT_EQ(plans, L({"план", "факт", "план", "факт", "план", "факт", "план", "факт", "план", "факт", "", ""}));

    // A part on two lines gives two rows; the same numbering goes on without gaps.
    mTechnolog::BuildAssmTreeSheet(4, t, parts);
    ASSERT_EQ(t.UBound(1), 6);
    EXPECT_EQ(T(t, 3, 1) + T(t, 4, 1), Q("1d2d"));
    EXPECT_EQ(T(t, 3, 2) + T(t, 4, 2), Q("RR"));
    EXPECT_EQ(QSet<QString>({T(t, 3, 4), T(t, 4, 4)}), QSet<QString>({Q("1"), Q("2")}));
    EXPECT_EQ(Head(t, 5, 6), L({"3", "1s", "X", "Блок", "4", "1"}));
    EXPECT_EQ(Head(t, 6, 6), L({"4", "1s.1d", "P", "Пластина", "3", "4"}));

    // No sub-assemblies and no parts: the three head rows only.
    mTechnolog::BuildAssmTreeSheet(50, t, parts);
    EXPECT_EQ(t.UBound(1), 2);
    EXPECT_TRUE(parts.empty());
}
