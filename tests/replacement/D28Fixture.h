#pragma once
// A product database with purchased components, a material and their replacement-table rows:
//
//   PKIK 100 "Винт М3х8"  (Крепеж / Винты):  200 Bossard "BN610" (status Активный),
//                                             201 its supplier row Элитан "EL-1",
//                                             202 default row "<>" "Винт М3х8" (used by 3 SpcK lines)
//   PKIK 101 "Винт М4х10" (Крепеж / Винты):  203 Würth "<>"
//   PKIK 102 "Гайка М3"   (Крепеж / Гайки):  no rows
//   PKIR 110 "RC0603 10k" (Резисторы):       210 Yageo "RC0603FR-0710KL"
//   Material 120 "Лист АМг6 2,0":            220 "<>" "Лист АМг6 2,0", used by a part's material line

#include "common/ScriptedUi.h"
#include "common/ProductDbTest.h"

#include "platform/dao/dao.h"
#include "replacement/ReplacementCalls.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mLog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class D28Fixture : public ProductDbTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        Ses().Colors.NewRowMark = -RGB(232, 238, 242);
        Ses().UserName = Q("petrov");
        Ses().UserRights = -1;
        // Any box a test did not script fails it instead of waiting for a user.
        guard = std::make_unique<ScriptedUi>();
        Build();
    }
    void TearDown() override
    {
        Ses().FCD = FCDRec();
        guard.reset();
        CloseDb();
    }

    qint64 cls(const char* table, const char* group, const char* name)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, ?)").arg(QLatin1String(table)),
                 {Q(group), Q(name)});
        return id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)), {Q(name)});
    }
    void row(const char* table, qint64 rowId, qint64 pki, qint64 mnf, const QString& code, qint64 supp = 0,
             const char* psupp = "<>", qint64 stat = 0, const char* ext = "<>", const char* descr = "")
    {
        db->exec(QStringLiteral("INSERT INTO %1 (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, "
                                "ExtIDlink) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)").arg(QLatin1String(table)),
                 {rowId, pki, mnf, code, supp ? supp : Ses().SysSuppID, Q(psupp), stat ? stat : Ses().SysStatID, Q(descr),
                  Q(ext)});
    }
    qint64 pkik(qint64 itemId, qint64 classId, const char* pn, const char* kn)
    {
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (?, ?, ?, ?, '1')"),
                 {itemId, classId, Q(pn), Q(kn)});
        return itemId;
    }
    qint64 logCount() { return count(Q("SELECT Count(*) FROM LogD28")); }

    // The list row of a window whose caption is the row ID, or -1.
    template <class Window>
    int rowOf(Window* w, qint64 id)
    {
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemCaption(r).toLongLong() == id)
                return r;
        return -1;
    }
    // Opens the editor of a cell, types or picks the text and commits it; expectClosed also checks
    // that the editor is gone afterwards.
    template <class Window>
    void commitEdit(Window* w, int row, int col, const QString& text, bool expectClosed)
    {
        w->BeginLvcEdit(row, col);
        ASSERT_TRUE(w->Editing());
        if (auto* cb = qobject_cast<QComboBox*>(w->EditCtl())) {
            const int i = cb->findText(text);
            ASSERT_GE(i, 0) << text;
            cb->setCurrentIndex(i);
        } else if (auto* le = qobject_cast<QLineEdit*>(w->EditCtl())) {
            le->setText(text);
        } else if (auto* ml = qobject_cast<QPlainTextEdit*>(w->EditCtl())) {
            ml->setPlainText(text);
        }
        w->EndLvcEdit(row, col, false);
        if (expectClosed) {
            EXPECT_FALSE(w->Editing());
        }
    }

    void Build()
    {
        clsScrews = cls("ClassPKIK", "Крепеж", "Винты");
        clsNuts = cls("ClassPKIK", "Крепеж", "Гайки");
        const qint64 clsR = cls("ClassPKIR", "Резисторы", "Резисторы");
        const qint64 clsM = cls("ClassMaterial", "Листы", "Листы");
        db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Bossard'), (901, 'Würth'), (902, 'Yageo')"));
        db->exec(Q("INSERT INTO Suppliers (ID, SuppName) VALUES (950, 'Элитан')"));
        db->exec(Q("INSERT INTO Status (ID, StName) VALUES (960, 'Активный'), (961, 'Снят')"));
        db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName) VALUES ('EXT-1', 'один'), ('EXT-2', 'два')"));
        pkik(100, clsScrews, "Винт М3х8", "ВНТ1");
        pkik(101, clsScrews, "Винт М4х10", "ВНТ2");
        pkik(102, clsNuts, "Гайка М3", "ГКА1");
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, ?, 'RC0603 10k', 'R10K', '1')"), {clsR});
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1)"));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (120, ?, 'Лист АМг6 2,0', 'АМГ6', 'кг')"),
                 {clsM});
        row("D28K", 200, 100, 900, Q("BN610"), 0, "<>", 960);
        row("D28K", 201, 100, 900, Q("BN610"), 950, "EL-1", 960);
        row("D28K", 202, 100, Ses().SysMnfID, Q("Винт М3х8"));
        row("D28K", 203, 101, 901, Q("<>"));
        row("D28R", 210, 110, 902, Q("RC0603FR-0710KL"));
        row("D28M", 220, 120, Ses().SysMnfID, Q("Лист АМг6 2,0"));
        for (int i = 0; i < 3; ++i)
            db->exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (?, 202, '5', 1)"), {10 + i});
        db->exec(Q("INSERT INTO SpcC (AssmID, PartID, Amount, MU) VALUES (30, 220, 0.5, 'кг')"));
    }

    std::unique_ptr<ScriptedUi> guard;
    qint64 clsScrews = 0;
    qint64 clsNuts = 0;
};
