#pragma once
// A small assembly tree with technological data, purchased components, materials and external codes:
//
//   A (1) "Изделие [ИЗД]", TechDataD 2 н/ч "сборка"
//     B (2) x2  "E-B"                          C (3) x1 under B
//     P1 (10) x1 "прим", SpcC: D28M 300 0,5 кг (TechDataC 600 г, 0,1 н/ч), D28M 301 200 г
//     SpcK D28K 200 x4; SpcM D28M 302 500 г "клей" (purchased material, class group PKI)
//   B: P1 x3 "б", P2 (11) x2 (analog PKIK 101 with codes B7, A5), SpcK D28K 200 x1, D28K 201 x2,
//      SpcR D28R 220 R1, R2; SpcM D28M 300 2 кг (TechDataM 1,5 кг, 0,5 н/ч)
//   C: P3 (12) x5 (no material), SpcR D28R 220 R3
//   D (4): a screw only.   E (5) holds F (6), which holds E again (a stored cycle).
//
// Materials: 70 "Сталь 10" (class "Металл", кг; D28M 300 with "<>" as manufacturer code and code
// M-1, D28M 301 "СТ10-Y" without code), 71 "Клей БФ" (class "Клей" of group PKI, кг; D28M 302, M-2).
// Prices: M-1 10, M-2 4, K-1 3, A5 7, B7 9.

#include "common/QtPrinters.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "technology/frmPreTech.h"
#include "technology/mTechnolog.h"

#include <QLocale>
#include <QRadioButton>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }

class NormsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        user = std::make_unique<ScriptedUi>();
        Ses().DecSep = '.';
        Build();
    }
    void TearDown() override
    {
        delete frmPreTech::Loaded();
        Ctl().xlApp.reset();
        user.reset();
        ResetProgramState();
        db.reset();
    }

    qint64 id(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p, dao::dbOpenSnapshot);
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
    qint64 cls(const char* table, const char* group, const char* name)
    {
        const QString t = QLatin1String(table);
        if (const qint64 found = id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(t), {Q(name)}))
            return found;
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, ?)").arg(t), {Q(group), Q(name)});
        return id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(t), {Q(name)});
    }
    void d28(const char* table, qint64 row, qint64 pki, qint64 mnf, const char* partMnf, const char* code)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(QLatin1String(table)),
                 {row, pki, mnf, Q(partMnf), Ses().SysSuppID, QString::number(row), Ses().SysStatID, Q(code)});
    }

    void Build()
    {
        const qint64 assm = cls("ClassDSI", "Сборка", "Сборка");
        const qint64 part = cls("ClassDSI", "Деталь", "Деталь");
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, ExtIDlink) VALUES "
                   "(1, ?, 'A', 'Изделие [ИЗД]', '<>'), (2, ?, 'B', 'Блок', 'E-B'), (3, ?, 'C', 'Узел', '<>'), "
                   "(4, ?, 'D', 'Пустой', '<>'), (5, ?, 'E', 'Кольцо', '<>'), (6, ?, 'F', 'Кольцо-2', '<>'), "
                   "(10, ?, 'P1', 'Корпус', 'E-P1'), (11, ?, 'P2', 'Крышка', '<>'), (12, ?, 'P3', 'Шайба', '<>')"),
                 {assm, assm, assm, assm, assm, assm, part, part, part});
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, Amount, DescriptSpc) VALUES (1, 2, 2, ''), (1, 10, 1, 'прим'), "
                   "(2, 3, 1, ''), (2, 10, 3, 'б'), (2, 11, 2, ''), (3, 12, 5, ''), (5, 6, 1, ''), (6, 5, 1, '')"));

        const qint64 clsK = cls("ClassPKIK", "Крепеж", "Винты");
        const qint64 clsR = cls("ClassPKIR", "Резисторы", "Резисторы");
        const qint64 metal = cls("ClassMaterial", "Материал", "Металл");
        const qint64 glue = cls("ClassMaterial", "PKI", "Клей");
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Yageo')"));
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1), ('г', 'Масса', 1000)"));
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (100, ?, 'Винт М3', 'ВНТ', '1'), "
                   "(101, ?, 'Крышка покупная', 'КРШ', '1')"),
                 {clsK, clsK});
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, ?, 'R 10k', 'R10K', '1')"), {clsR});
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (70, ?, 'Сталь 10', 'СТ', 'кг'), "
                   "(71, ?, 'Клей БФ', 'КЛ', 'кг')"),
                 {metal, glue});
        d28("D28K", 200, 100, 900, "DIN912", "K-1");
        d28("D28K", 201, 100, Ses().SysMnfID, "<>", "<>");
        d28("D28K", 210, 101, 900, "К1", "B7");
        d28("D28K", 211, 101, 900, "К2", "A5");
        d28("D28R", 220, 110, 900, "RC0603", "<>");
        d28("D28M", 300, 70, Ses().SysMnfID, "<>", "M-1");
        d28("D28M", 301, 70, 900, "СТ10-Y", "<>");
        d28("D28M", 302, 71, Ses().SysMnfID, "<>", "M-2");
        db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('M-1', 'м1', 1, 10), ('M-2', 'м2', 1, 4), "
                   "('K-1', 'к1', 1, 3), ('A5', 'а5', 1, 7), ('B7', 'б7', 1, 9)"));
        db->exec(Q("INSERT INTO DSIPKI (DSIID, PKIID) VALUES (11, 101)"));

        db->exec(Q("INSERT INTO SpcK (AssmID, PartID, Amount) VALUES (1, 200, 4), (2, 200, 1), (2, 201, 2), (4, 200, 1)"));
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, RefDes) VALUES (2, 220, 'R1'), (2, 220, 'R2'), (3, 220, 'R3')"));
        db->exec(Q("INSERT INTO SpcM (ID, AssmID, PartID, Amount, MU, DescriptSpc) VALUES (500, 1, 302, 500, 'г', 'клей'), "
                   "(501, 2, 300, 2, 'кг', '')"));
        db->exec(Q("INSERT INTO SpcC (ID, AssmID, PartID, Amount, MU, DescriptSpc) VALUES (600, 10, 300, 0.5, 'кг', ''), "
                   "(601, 10, 301, 200, 'г', ''), (602, 11, 300, 1, 'кг', '')"));
        db->exec(Q("INSERT INTO TechDataD (SpcID, Trud, TechDsc) VALUES (1, 2, 'сборка')"));
        db->exec(Q("INSERT INTO TechDataC (SpcID, Trud, MassaZ, MU, Zagotovka, TechDsc) "
                   "VALUES (600, 0.1, 600, 'г', ' 100x50 ', 'резка ')"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, Trud, MassaZ, MU) VALUES (501, 0.5, 1.5, 'кг')"));
    }

    // Answers the next scope dialog with the option (0 own, 1 co-operation, 2 everything), or
    // closes it when option is -1.
    static void Scope(int option)
    {
        QTimer::singleShot(0, [option] {
            frmPreTech* d = frmPreTech::Loaded();
            ASSERT_NE(d, nullptr);
            if (option < 0) {
                d->close();
                return;
            }
            d->obMode[size_t(option)]->setChecked(true);
            d->cmdNext->click();
        });
    }

    int workbooks() const { return Ctl().xlApp ? Ctl().xlApp->workbookCount() : 0; }
    // The sheet as written, and the same sheet read back from its .xlsx file.
    xl::Worksheet& written() { return Ctl().xlApp->workbook(Ctl().xlApp->workbookCount()).worksheet(1); }
    xl::Worksheet& readBack()
    {
        const QString path = Ctl().xlApp->workbook(Ctl().xlApp->workbookCount()).shownPath();
        EXPECT_FALSE(path.isEmpty());
        return reader.openWorkbook(path).worksheet(1);
    }
    static const xl::Style& style(xl::Worksheet& ws, int r, int c)
    {
        const xl::Cell* cell = ws.cellAt(r, c);
        return ws.workbook().styles().at(cell ? cell->style : 0);
    }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<ScriptedUi> user;
    xl::Application reader;
};
