/*
 * Gives each test a fresh database holding one small product structure, three service calls
 * replaced by recorders, and a clean program state afterwards. SetUp opens the database and loads
 * the system IDs first, because the rows that Build inserts take some of their values from the
 * session. Tests drive the real windows and compare the texts collected in calls with what they
 * expect. TearDown works backwards: windows go first, then the services and session state, and the
 * database last.
 */
#pragma once
// A product with every kind of specification line, and a few assemblies of two classes:
//
//   1  АБВГ.100  "Изделие [вариант]"  level 3, class "Телевизор"
//        doc 40 АБВГ.100СБ; part 30 АБВГ.5 x2 (level 2); sub 20 АБВГ.200 x40000 (level 1);
//        itself (1) x1; SpcK row 200 x5; SpcR row 201 x3 designators (R1..R3) and row 202 x1 (C1);
//        SpcM row 203 0,25 кг
//   20 АБВГ.200  "Узел"  level 1, class "Блоки": part 30 x1
//   2  АБВГ.300  "Пустой" level 0, class "Телевизор", empty; drawing "d300.pdf"
//   3  "-"       placeholder of class "Телевизор" (never listed)
//   4  АБВГ.050  "Малый" level 4, class "Телевизор"

#include "common/QtPrinters.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"

#include "documents/frmSpc.h"
#include "mainwindow/frmAssmList.h"
#include "mainwindow/frmAssmTree.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Decodes UTF-8, which the Cyrillic literals need; table names go through QLatin1String instead
// and so must stay Latin.
inline QString Q(const char* s) { return QString::fromUtf8(s); }

class AssmFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database must exist before the SQL setup and LoadSystemIDs; a failed load ends SetUp
        // here, and the test framework then skips the test body.
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Ses().UserName = Q("ivanov");
        Ses().UserRights = -1;
        Ses().DecSep = ',';
        // The whole service table is copied before three entries are replaced, so TearDown can put
        // it back with one assignment.
        saved = Svc();
        // The replacements capture this fixture, so they must not outlive it. This one opens
        // nothing and returns no window; product 4 leaves "ShowComposit 4 АБВГ.050 Малый 1".
        Svc().ShowComposit = [this](qint64 id, const QString& pn, const QString& kn, int type) -> QWidget* {
            calls << QStringLiteral("ShowComposit %1 %2 %3 %4").arg(id).arg(pn, kn).arg(type);
            return nullptr;
        };
        Svc().FindUse = [this](int type, qint64 id, bool p) {
            // The flag is formatted as a number, so false ends the text with 0, as in "FindUse 1 1
            // 0".
            calls << QStringLiteral("FindUse %1 %2 %3").arg(type).arg(id).arg(p);
        };
        Svc().SetTechData = [this](qint64 id) {
            calls << QStringLiteral("SetTechData %1").arg(id);
            return 1;
        };
        Build();
    }
    void TearDown() override
    {
        // Windows are destroyed while the database and session still exist. Loaded() gives null
        // when there is no window, and deleting null does nothing.
        frmSpc::Unload();
        delete frmAssmList::Loaded();
        delete frmAssmTree::Loaded();
        Svc() = saved;
        // The tree window may be the one waiting to be brought forward; it was deleted above, so
        // the pointer to it is dropped.
        AssmCalls::SetWindowToFront(nullptr);
        Ctl().xlApp.reset();
        ResetProgramState();
        db.reset();
    }

    // Returns the first field of the first row, or 0 when the query finds nothing.
    qint64 id(const QString& sql, const QVariantList& p = {})
    {
        dao::Recordset rs = Db().OpenRecordset(sql, p);
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
    // Inserts a class and reads back its generated ID by name alone, so a name must not repeat
    // within one table. The table name is put in as text because SQL parameters can carry values
    // only.
    qint64 cls(const char* table, const char* group, const char* name)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, ?)").arg(QLatin1String(table)),
                 {Q(group), Q(name)});
        return id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)), {Q(name)});
    }
    // The level is stored as Signature, which the list shows as an icon number. A null drawing or
    // note becomes a database NULL, not an empty text.
    void dsi(qint64 itemId, qint64 classId, const char* pn, const char* kn, int level, const char* drawing = nullptr,
             const char* note = nullptr)
    {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Signature, Drawing, Descript) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {itemId, classId, Q(pn), Q(kn), level, drawing ? QVariant(Q(drawing)) : QVariant(),
                  note ? QVariant(Q(note)) : QVariant()});
    }
    // The amount is a QVariant so that a document line can pass NULL. Without mu the MU column is
    // left out of the statement, so the table's own default applies.
    void line(const char* table, qint64 assm, qint64 part, const QVariant& amount, const char* mu = nullptr)
    {
        if (mu)
            db->exec(QStringLiteral("INSERT INTO %1 (AssmID, PartID, PozN, Amount, MU) VALUES (?, ?, '1', ?, ?)")
                         .arg(QLatin1String(table)),
                     {assm, part, amount, Q(mu)});
        else
            db->exec(QStringLiteral("INSERT INTO %1 (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', ?)")
                         .arg(QLatin1String(table)),
                     {assm, part, amount});
    }
    // Each designator is a row of its own without an amount: the quantity of a part is its number
    // of rows, so R1, R2 and R3 make 3.
    void refDes(qint64 assm, qint64 part, const char* ref)
    {
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, ?, '2', ?)"), {assm, part, Q(ref)});
    }
    // Manufacturer 900 is the one Build inserts. The row ID also serves as the supplier's part
    // number, which keeps that distinct between rows.
    void d28(const char* table, qint64 rowId, qint64 pki, const char* code)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, '<>')")
                     .arg(QLatin1String(table)),
                 {rowId, pki, 900, Q(code), Ses().SysSuppID, QString::number(rowId), Ses().SysStatID});
    }

    // Classes come before the items that refer to them, and items before the lines. Item IDs are
    // fixed numbers because the tests name them directly.
    void Build()
    {
        const qint64 clsTV = cls("ClassDSI", "Сборка", "Телевизор");
        const qint64 clsBlk = cls("ClassDSI", "Сборка", "Блоки");
        const qint64 clsPart = cls("ClassDSI", "Деталь", "Корпуса");
        const qint64 clsDoc = cls("ClassDSI", "Документация", "Чертежи");
        dsi(1, clsTV, "АБВГ.100", "Изделие [вариант]", 3);
        dsi(20, clsBlk, "АБВГ.200", "Узел", 1);
        // The one item with a drawing and a note; tests of those columns and of opening a drawing
        // depend on it.
        dsi(2, clsTV, "АБВГ.300", "Пустой", 0, "d300.pdf", "прим");
        dsi(3, clsTV, "-", "Заглушка", 0);
        dsi(4, clsTV, "АБВГ.050", "Малый", 4);
        dsi(30, clsPart, "АБВГ.5", "Корпус  [литой]", 2);
        dsi(40, clsDoc, "АБВГ.100СБ", "Сборочный чертеж", 0);

        const qint64 clsK = cls("ClassPKIK", "Крепеж", "Винты");
        const qint64 clsR = cls("ClassPKIR", "Резисторы", "Резисторы");
        const qint64 clsC = cls("ClassPKIR", "Конденсаторы", "Конденсаторы");
        const qint64 clsM = cls("ClassMaterial", "Материал", "Листы");
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Yageo')"));
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (100, ?, 'Винт М3х8', 'ВНТ1', '1')"),
                 {clsK});
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (101, ?, 'RC0603 10k', 'R10K', '1'),"
                   " (102, ?, 'GRM 100n', 'C100N', '1')"),
                 {clsR, clsC});
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1)"));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (103, ?, 'Лист АМг6 2,0', 'АМГ6', 'кг')"),
                 {clsM});
        d28("D28K", 200, 100, "DIN912-M3");
        d28("D28R", 201, 101, "RC0603FR-0710KL");
        d28("D28R", 202, 102, "GRM188R71");
        d28("D28M", 203, 103, "АМг6");

        line("SpecDSI", 1, 40, QVariant());
        line("SpecDSI", 1, 30, 2);
        line("SpecDSI", 1, 20, 40000);
        line("SpecDSI", 1, 1, 1); // the product holds itself
        line("SpcK", 1, 200, 5);
        // C1 stands between R1 and R2, so the designators of part 201 are not consecutive rows.
        refDes(1, 201, "R1");
        refDes(1, 202, "C1");
        refDes(1, 201, "R2");
        refDes(1, 201, "R3");
        line("SpcM", 1, 203, 0.25, "кг");
        line("SpecDSI", 20, 30, 1);
    }

    Services saved;
    std::unique_ptr<TestDb> db;
    // Shared by the recorders in call order; a test that checks several actions clears it between
    // them.
    QStringList calls;
};
