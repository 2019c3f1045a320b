#pragma once
// A product database with small assembly trees for the norm tree and the schedule tree:
//
//   T1 (1) "Изделие [ИЗД]": parts А-2 (11, note n2), А-1 (10, note n1), sub-assembly S (2) x2 "прим S";
//      S holds part Б-1 (12) x3 and sub-assembly U (3) x1
//   T2 (4): sub-assembly X (5) x4, part R (22) on two lines (x1 "r1", x2 "r2");
//      X holds part P (20) x3 and its own material line АМг6 1.5 кг "на X" (norm 2 кг, blank "Z");
//      P is made of Лист Ст3 (1 кг; norm 500 г, blank " 100x200 ", code M-01), АМг6 (2 кг, no data,
//      manufacturer's number AMG-6) and Пруток (500 г, no data)
//   T3 (6): sub-assembly C (7, has a purchased analog) x1, parts PA (24, analog) and PB (25), own
//      material Пруток; C holds sub-assembly D (8) x2, part PC (23) and material Пруток
//   Y (30) and Z (31) hold each other; W (32) holds itself
//   Q0 (40) holds Q1 (41) with quantity 0; E (50) is empty

#include "common/QtPrinters.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "technology/frmPreTech.h"
#include "technology/mTechnolog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Build();
    }
    void TearDown() override
    {
        delete frmPreTech::Loaded();
        Ctl().xlApp.reset();
        ResetProgramState();
        db.reset();
    }

    qint64 id(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p, dao::dbOpenSnapshot);
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
    void item(qint64 itemId, qint64 classId, const char* pn, const char* kn)
    {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (?, ?, ?, ?)"), {itemId, classId, Q(pn), Q(kn)});
    }
    void line(qint64 assm, qint64 part, const QVariant& amount, const char* note = nullptr)
    {
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, Amount, DescriptSpc) VALUES (?, ?, ?, ?)"),
                 {assm, part, amount, note ? QVariant(Q(note)) : QVariant()});
    }
    void material(qint64 itemId, const char* pn)
    {
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (?, ?, ?, ?, 'кг')"),
                 {itemId, clsMat, Q(pn), Q(pn).left(8)});
    }
    void d28m(qint64 rowId, qint64 mat, const char* partMnf, const char* code)
    {
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                   "VALUES (?, ?, ?, ?, ?, '<>', ?, ?)"),
                 {rowId, mat, Ses().SysMnfID, Q(partMnf), Ses().SysSuppID, Ses().SysStatID, Q(code)});
    }
    // A material line of a part ("SpcC") or of an assembly ("SpcM"); returns its ID.
    qint64 matLine(const char* table, qint64 owner, qint64 d28, double amount, const char* mu, const char* note = nullptr)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (AssmID, PartID, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?)")
                     .arg(QLatin1String(table)),
                 {owner, d28, amount, Q(mu), note ? QVariant(Q(note)) : QVariant()});
        return id(QStringLiteral("SELECT MAX(ID) FROM %1").arg(QLatin1String(table)));
    }
    void techData(const char* table, qint64 lineId, double norm, const char* mu, const char* blank)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (SpcID, Trud, MassaZ, MU, Zagotovka) VALUES (?, 0, ?, ?, ?)")
                     .arg(QLatin1String(table)),
                 {lineId, norm, Q(mu), Q(blank)});
    }

    void Build()
    {
        const qint64 assm = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборка'"));
        const qint64 part = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Деталь'"));
        db->exec(Q("INSERT INTO ClassMaterial (clGroup, clName) VALUES ('Материал', 'Прокат')"));
        clsMat = id(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Прокат'"));
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1), ('г', 'Масса', 1000)"));

        item(1, assm, "T1", "Изделие [ИЗД]");
        item(2, assm, "S", "Узел");
        item(3, assm, "U", "Подузел [ПУ]");
        item(10, part, "А-1", "Корпус [К1]");
        item(11, part, "А-2", "Крышка");
        item(12, part, "Б-1", "Ось");
        line(1, 11, 1, "n2");
        line(1, 10, 1, "n1");
        line(1, 2, 2, "прим S");
        line(2, 12, 3);
        line(2, 3, 1);

        item(4, assm, "T2", "Стенд");
        item(5, assm, "X", "Блок");
        item(20, part, "P", "Пластина");
        item(22, part, "R", "Шайба");
        line(4, 5, 4);
        line(5, 20, 3);
        line(4, 22, 1, "r1");
        line(4, 22, 2, "r2");
        material(60, "Лист Ст3");
        material(61, "АМг6");
        material(62, "Пруток");
        d28m(600, 60, "<>", "M-01");
        d28m(610, 61, "AMG-6", "<>");
        d28m(620, 62, "<>", "<>");
        techData("TechDataC", matLine("SpcC", 20, 600, 1, "кг"), 500, "г", " 100x200 ");
        matLine("SpcC", 20, 610, 2, "кг");
        matLine("SpcC", 20, 620, 500, "г");
        techData("TechDataM", matLine("SpcM", 5, 610, 1.5, "кг", "на X"), 2, "кг", "Z");

        item(6, assm, "T3", "Прибор");
        item(7, assm, "C", "Кооп. узел");
        item(8, assm, "D", "Плата");
        item(23, part, "PC", "Деталь C");
        item(24, part, "PA", "Деталь кооп.");
        item(25, part, "PB", "Деталь своя");
        line(6, 7, 1);
        line(7, 8, 2);
        line(7, 23, 1);
        line(6, 24, 1);
        line(6, 25, 1);
        matLine("SpcM", 6, 620, 1, "кг", "мат T3");
        matLine("SpcM", 7, 620, 2, "кг", "мат C");
        db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (7, 100), (24, 101)"));

        item(30, assm, "Y", "Цикл 1");
        item(31, assm, "Z", "Цикл 2");
        item(32, assm, "W", "Сам в себе");
        line(30, 31, 1);
        line(31, 30, 1);
        line(32, 32, 1);

        item(40, assm, "Q0", "Нулевой");
        item(41, assm, "Q1", "Ноль штук");
        line(40, 41, 0);
        item(50, assm, "E", "Пустая");
    }

    // Presses "Далее >>" on the scope dialog with option Mode chosen, or cancels it (Mode -1).
    static void ChooseScope(int Mode)
    {
        QTimer::singleShot(0, [Mode] {
            frmPreTech* d = frmPreTech::Loaded();
            ASSERT_NE(d, nullptr);
            if (Mode < 0) {
                d->cmdCancel->click();
                return;
            }
            d->obMode[size_t(Mode)]->setChecked(true);
            d->cmdNext->click();
        });
    }

    ScriptedUi user;  // every box must be scripted; shown workbooks land in user.openedDocuments
    std::unique_ptr<TestDb> db;
    qint64 clsMat = 0;
};
