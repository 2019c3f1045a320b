#pragma once
// A product database with one group of executions (B, B-01, B-02, an item B0 of a longer base and a
// part of the same base), a sub-assembly tree that already holds a cycle, a set, a kit, purchased
// components of both kinds with designators, and materials with technologist data.
//
//   B  (10) АБВГ.1     level 4: doc 40 "-", sub 20 "1", part 30 "2", set 50 "3", SpcK 200 "5" x4,
//                               SpcR 201 R3,R1,R2 "6", SpcR 203 C1 "7" (note), SpcM 204 "07" 0,25 кг
//   B-01 (11) АБВГ.1-01 level 2 (ivanov): part 30 "2", part 31 "8", SpcK 200 "5"
//   B-02 (12) АБВГ.1-02 level 1: part 30 "2", part 31 "9"
//   АБВГ.10 (13) assembly of another base; АБВГ.1-03 (14) a part of the same base
//   sub 20 АБВГ.2 holds 21 АБВГ.3, which holds 20 again (a stored cycle)
//   part 30 АБВГ.5 has the material 204 (SpcC, with technologist data)
//   kit 60 KIT.1 holds SpcR 201 "1","2" and SpcM 204

#include "common/ScriptedUi.h"
#include "startup/Services.h"
#include "common/ProductDbTest.h"

#include "controls/cListView.h"
#include "platform/dao/dao.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mLog.h"
#include "startup/mMain.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// What another user does to B-01 (developed by ivanov) while ivanov waits in a dialog: checks it
// (its changes journalled from then on), or puts another developer's name (the rule then keeps it
// from ivanov). kDevelopedByIvanov puts it back.
struct SignedMeanwhile {
    const char* what;
    const char* sql;
    bool refused;
};
inline const SignedMeanwhile kSignedMeanwhile[] = {
    {"checked", "UPDATE DSI SET Signature = 3, Prov = 'petrov' WHERE ID = 11", false},
    {"developed by another", "UPDATE DSI SET Razrab = 'sidorov' WHERE ID = 11", true},
};
inline const char* const kDevelopedByIvanov = "UPDATE DSI SET Signature = 2, Razrab = 'ivanov', Prov = '' WHERE ID = 11";

class SpcFixture : public ProductDbTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        Ses().Colors.RefDesRowMark = -RGB(223, 228, 151);
        Ses().UserName = Q("ivanov");
        Build();
    }
    void TearDown() override
    {
        Svc().MainTree = ProgramServices().MainTree;
        Svc().MainTreeMode = ProgramServices().MainTreeMode;
        list.reset();
        window.reset();
        CloseDb();
    }

    qint64 cls(const char* table, const char* group, const char* name)
    {
        const qint64 found = id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)), {Q(name)});
        if (found)
            return found;
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, ?)").arg(QLatin1String(table)),
                 {Q(group), Q(name)});
        return id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)), {Q(name)});
    }
    void dsi(qint64 itemId, qint64 classId, const char* pn, const char* kn, int level = 0, const char* razrab = "",
             const char* prov = "", const char* form = "A3", const char* drawing = nullptr)
    {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Author, Form, Drawing, Signature, Razrab, "
                   "Prov, Utv, DateR, DateP, DateU) VALUES (?, ?, ?, ?, 'author', ?, ?, ?, ?, ?, '', 100, 200, 300)"),
                 {itemId, classId, Q(pn), Q(kn), Q(form), drawing ? QVariant(Q(drawing)) : QVariant(), level,
                  Q(razrab), Q(prov)});
    }
    void line(const char* table, qint64 assm, qint64 part, const char* poz, const QVariant& amount = 1,
              const char* note = nullptr)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)")
                     .arg(QLatin1String(table)),
                 {assm, part, Q(poz), amount, note ? QVariant(Q(note)) : QVariant()});
    }
    qint64 refDes(qint64 assm, qint64 part, const char* poz, const char* ref, const char* note = nullptr)
    {
        db->exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                 {assm, part, Q(poz), Q(ref), note ? QVariant(Q(note)) : QVariant()});
        return id(Q("SELECT ID FROM SpcR WHERE AssmID = ? AND RefDes = ?"), {assm, Q(ref)});
    }
    void d28(const char* table, qint64 rowId, qint64 pki, qint64 mnf, const char* code)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, '<>')")
                     .arg(QLatin1String(table)),
                 {rowId, pki, mnf, Q(code), Ses().SysSuppID, QString::number(rowId), Ses().SysStatID});
    }

    void Build()
    {
        clsAssm = cls("ClassDSI", "Сборка", "Сборка");
        clsPart = cls("ClassDSI", "Деталь", "Деталь");
        clsDoc = cls("ClassDSI", "Документация", "Сборочный чертеж");
        clsSet = cls("ClassDSI", "Сборка", "Комплект");
        clsKit = cls("ClassDSI", "Сборка", "_Kit");
        dsi(10, clsAssm, "АБВГ.1", "Блок [основной]", 4, "ivanov", "petrov", "A1", "b.pdf");
        dsi(11, clsAssm, "АБВГ.1-01", "Блок", 2, "ivanov");
        dsi(12, clsAssm, "АБВГ.1-02", "Блок", 1);
        dsi(13, clsAssm, "АБВГ.10", "Другой блок");
        dsi(14, clsPart, "АБВГ.1-03", "Деталь той же базы");
        dsi(20, clsAssm, "АБВГ.2", "Узел", 2, "ivanov");
        dsi(21, clsAssm, "АБВГ.3", "Подузел", 3, "ivanov", "petrov");
        dsi(30, clsPart, "АБВГ.5", "Корпус", 1, "", "", "A4", "k.pdf");
        dsi(31, clsPart, "АБВГ.6", "Крышка", 0);
        dsi(40, clsDoc, "АБВГ.1СБ", "Сборочный чертеж", 0, "", "", "A1", "sb.pdf");
        dsi(50, clsSet, "КМП.1", "Комплект ЗИП", 0);
        dsi(60, clsKit, "KIT.1", "Кит платы", 0);
        db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВГ.1', '-'), ('АБВГ.1-02', '-')"));

        // Purchased components and materials with their replacement-table rows.
        const qint64 clsK = cls("ClassPKIK", "Крепеж", "Винты");
        const qint64 clsR = cls("ClassPKIR", "Резисторы", "Резисторы");
        const qint64 clsC = cls("ClassPKIR", "Конденсаторы", "Конденсаторы");
        const qint64 clsM = cls("ClassMaterial", "Материал", "Материал");
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Yageo'), (901, 'Murata')"));
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (100, ?, 'Винт М3х8', 'ВНТ1', '1')"), {clsK});
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (101, ?, 'RC0603 10k', 'R10K', '1'),"
                   " (102, ?, 'GRM 100n', 'C100N', '1')"),
                 {clsR, clsC});
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1), ('г', 'Масса', 1000)"));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (103, ?, 'Лист АМг6 2,0', 'АМГ6', 'кг')"),
                 {clsM});
        d28("D28K", 200, 100, 900, "DIN912-M3");
        d28("D28R", 201, 101, 900, "RC0603FR-0710KL");
        d28("D28R", 203, 102, 901, "GRM188R71H104");
        d28("D28M", 204, 103, Ses().SysMnfID, "Лист АМг6 2,0");

        line("SpecDSI", 10, 40, "-");
        line("SpecDSI", 10, 20, "1", 1);
        line("SpecDSI", 10, 30, "2", 3, "прим. детали");
        line("SpecDSI", 10, 50, "3", 1);
        line("SpcK", 10, 200, "5", 4, "крепеж");
        refDes(10, 201, "6", "R3");
        refDes(10, 201, "6", "R1");
        refDes(10, 201, "6", "R2");
        refDes(10, 203, "7", "C1", "керамика");
        line("SpcM", 10, 204, "07", 0.25);
        db->exec(Q("UPDATE SpcM SET MU = 'кг'"));
        db->exec(Q("INSERT INTO TechDataM (SpcID, MassaZ) SELECT ID, 0.3 FROM SpcM WHERE AssmID = 10"));

        line("SpecDSI", 11, 30, "2");
        line("SpecDSI", 11, 31, "8");
        line("SpcK", 11, 200, "5", 2);
        line("SpecDSI", 12, 30, "2");
        line("SpecDSI", 12, 31, "9");

        line("SpecDSI", 20, 21, "1");
        line("SpecDSI", 21, 20, "1");

        db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU, DescriptSpc) VALUES (30, 204, 0.5, 'кг', 'заготовка')"));
        db->exec(Q("INSERT INTO TechDataC (SpcID, MassaZ) SELECT ID, 0.6 FROM SpcC WHERE AssmID = 30"));

        refDes(60, 201, "00", "1");
        refDes(60, 201, "00", "2");
        line("SpcM", 60, 204, "00", 1.5);
    }

    // A list with the columns of the specification view.
    cListView& List(bool editable)
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 600);
        list = std::make_unique<cListView>();
        list->Create(window.get(), LVS_REPORT, 0, 0, 1200, 600);
        const char* heads[] = {"ID", "Type", "Группа", "Класс", "Позиция", "Формат", "Обозначение", "Наименование",
                               "Кол.", "RefDes", "Примечание", "Файл", "Производитель", "Код производителя"};
        for (int c = 0; c < 14; ++c)
            list->AddColumn(c, Q(heads[c]), 80);
        list->PossibleEdit(editable);
        return *list;
    }

    SpcCtx Ctx(qint64 itemId, const char* pn, const char* group = "Сборка")
    {
        SpcCtx c;
        c.Spc.ID = itemId;
        c.Spc.PN = Q(pn);
        c.ClassGroup = Q(group);
        return c;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<cListView> list;
    qint64 clsAssm = 0, clsPart = 0, clsDoc = 0, clsSet = 0, clsKit = 0;
};

// The application error n, its source and text, of a call.
template <class F>
osl::Error CatchError(F&& f)
{
    try {
        f();
    } catch (const osl::Error& e) {
        return e;
    }
    return osl::Error(0, QString());
}
