#pragma once
// A small product database for the where-used tests:
//
//   "АБВГ.1"   product (class Блоки, group Сборка), first use "-"
//     3 x "АБВГ.2"  sub-assembly (class Узлы)
//          2 x "ДЕТ.1" part (class Корпуса)        -> "ДЕТ.1" in АБВГ.1 totals 3*2 + 1 = 7
//     1 x "ДЕТ.1"
//   "ДЕТ.2"   another part, used nowhere (the replacement of ДЕТ.1)
//   Cycle: "ЦИК.0" contains "ЦИК.1" x2; "ЦИК.1" contains "ЦИК.2" x1 and "ЦИК.2" contains "ЦИК.1" x5;
//          "ДЕТ.3" (x4) lies in "ЦИК.2".
//   Purchased component PKIK "Винт М3" with rows 200 (used in АБВГ.2 x8) and 201 (unused).

#include "common/ScriptedUi.h"
#include "common/ProductDbTest.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "whereused/frmUseComp.h"
#include "whereused/mUse.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class UseFixture : public ProductDbTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        Ses().Colors.RefDesRowMark = -RGB(223, 228, 151);
        Ses().Colors.NewRowMark = -RGB(232, 238, 242);
        Ses().UserName = Q("petrov");
        Ses().UserRights = -1;
        Ses().DecSep = ',';
        user = std::make_unique<ScriptedUi>();
        Build();
    }
    void TearDown() override
    {
        for (QWidget* w : Ses().colUseComp.Items())
            delete w;
        user.reset();
        Ses().FCD = FCDRec();
        CloseDb();
    }

    qint64 cls(const char* group, const char* name)
    {
        db->exec(Q("INSERT INTO ClassDSI (clGroup, clName) VALUES (?, ?)"), {Q(group), Q(name)});
        return id(Q("SELECT ID FROM ClassDSI WHERE clName = ?"), {Q(name)});
    }
    qint64 item(qint64 classId, const char* pn, const char* kn, int signature = 0)
    {
        db->exec(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature) VALUES (?, ?, ?, ?)"),
                 {classId, Q(pn), Q(kn), signature});
        return id(Q("SELECT ID FROM DSI WHERE PartNumb = ?"), {Q(pn)});
    }
    void line(qint64 assm, qint64 part, int amount)
    {
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, '1', ?)"), {assm, part, amount});
    }

    void Build()
    {
        clBlocks = cls("Сборка", "Блоки");
        clUnits = cls("Сборка", "Узлы");
        clBodies = cls("Деталь", "Корпуса");
        a1 = item(clBlocks, "АБВГ.1", "Изделие", 0);
        a2 = item(clUnits, "АБВГ.2", "Блок питания", 3);
        p1 = item(clBodies, "ДЕТ.1", "Корпус");
        p2 = item(clBodies, "ДЕТ.2", "Крышка");
        db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВГ.1', '-')"));
        line(a1, a2, 3);
        line(a2, p1, 2);
        line(a1, p1, 1);

        c0 = item(clBlocks, "ЦИК.0", "Верх");
        c1 = item(clUnits, "ЦИК.1", "Узел 1");
        c2 = item(clUnits, "ЦИК.2", "Узел 2");
        p3 = item(clBodies, "ДЕТ.3", "Шайба");
        line(c0, c1, 2);
        line(c1, c2, 1);
        line(c2, c1, 5);
        line(c2, p3, 4);

        db->exec(Q("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Винты')"));
        const qint64 clScrews = id(Q("SELECT ID FROM ClassPKIK WHERE clName = 'Винты'"));
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (100, ?, 'Винт М3', 'v3', '1')"),
                 {clScrews});
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (50, 'Bossard')"));
        for (qint64 row : {200, 201})
            db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                       "VALUES (?, 100, ?, ?, ?, '<>', ?, '<>')"),
                     {row, row == 200 ? Ses().SysMnfID : qint64(50), row == 200 ? Q("Винт М3") : Q("BN-3"), Ses().SysSuppID,
                      Ses().SysStatID});
        db->exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (?, 200, '5', 8)"), {a2});
    }

    // Opens the where-used window of an own item through the dispatch.
    frmUseComp* OpenOwn(qint64 itemId)
    {
        mUse::FindUse(2, itemId, false);
        auto items = Ses().colUseComp.Items();
        return items.empty() ? nullptr : qobject_cast<frmUseComp*>(items.back());
    }
    int Row(frmUseComp* w, qint64 owner)
    {
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemCaption(r).toLongLong() == owner)
                return r;
        return -1;
    }

    std::unique_ptr<ScriptedUi> user;
    qint64 clBlocks = 0, clUnits = 0, clBodies = 0;
    qint64 a1 = 0, a2 = 0, p1 = 0, p2 = 0, c0 = 0, c1 = 0, c2 = 0, p3 = 0;
};
