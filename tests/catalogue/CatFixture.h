/*
 * Gives each test a freshly filled product database and drives the components window through its
 * own handlers. SetUp opens the database, sets the session's user and then inserts the items;
 * tests open a tab with Open, find rows with RowOf and change cells with Edit. The window works on
 * the open database, so TearDown deletes it before closing the connection.
 */
#pragma once
// A product database with a few items of every catalogue type:
//
//   assemblies (class "Блоки"):   500 АБВГ.001 (signature 2, holds part 600 and PKIK row 200),
//                                 501 АБВГ.001-01, 502 АБВГ.002 (empty specification)
//   parts:                        600 ДЕТ.100 ("Корпуса"), 601 ДЕТ.101 ("Платы"), 602 ДЕТ.102 and 603 "-" ("Деталь")
//   PKIK (Крепеж):                100 "Винт М3" В1 ("Винты", replacement row 200), 101 "Гайка М3" Г1 ("Гайки")
//   PKIR (Резисторы):             110 "R1k" R1
//   materials:                    120 "Лист 2" (unit кг), 121 "Пруток" (unit not in table MU)

#include "common/ScriptedUi.h"
#include "common/ProductDbTest.h"

#include "catalogue/frmRefBookComp.h"
#include "platform/dao/dao.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mDocFiles.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class CatFixture : public ProductDbTest {
protected:
    void SetUp() override
    {
        // OpenDb reports failure through fatal assertions, which leave just OpenDb itself; the
        // wrapper also ends this method, so Build does not run without a database.
        ASSERT_NO_FATAL_FAILURE(OpenDb());
        Ses().Colors.NewRowMark = -RGB(232, 238, 242);
        Ses().UserName = Q("petrov");
        // All bits are set, so a check of any single rights bit passes. Tests of restricted users
        // set their own value.
        Ses().UserRights = -1;
        Build();
    }
    void TearDown() override
    {
        delete frmRefBookComp::Loaded();
        CloseDb();
    }

    // A table name cannot be bound as a parameter, so it is put into the text while the values are
    // bound. The new ID is looked up by clName alone, so the name must be unique within its table.
    qint64 cls(const char* table, const char* group, const char* name)
    {
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, ?)").arg(QLatin1String(table)), {Q(group), Q(name)});
        return id(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)), {Q(name)});
    }
    // The author is "ivanov" while the session's user is "petrov", so these items belong to
    // somebody else.
    void dsi(qint64 itemId, qint64 classId, const char* pn, const char* kn, int sig = 0)
    {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Author, Signature) VALUES (?, ?, ?, ?, 'ivanov', ?)"),
                 {itemId, classId, Q(pn), Q(kn), sig});
    }

    void Build()
    {
        const qint64 blocks = cls("ClassDSI", "Сборка", "Блоки");
        const qint64 cases = cls("ClassDSI", "Деталь", "Корпуса");
        const qint64 boards = cls("ClassDSI", "Деталь", "Платы");
        // This class is not inserted here: it has to be in the database that OpenDb provides, as
        // does the material class below.
        const qint64 partCls = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Деталь'"));
        dsi(500, blocks, "АБВГ.001", "Блок питания", 2);
        dsi(501, blocks, "АБВГ.001-01", "Блок питания");
        dsi(502, blocks, "АБВГ.002", "Блок управления");
        dsi(600, cases, "ДЕТ.100", "Корпус");
        dsi(601, boards, "ДЕТ.101", "Плата");
        dsi(602, partCls, "ДЕТ.102", "Шайба");
        dsi(603, partCls, "-", "Прочее");
        screws = cls("ClassPKIK", "Крепеж", "Винты");
        nuts = cls("ClassPKIK", "Крепеж", "Гайки");
        const qint64 res = cls("ClassPKIR", "Резисторы", "Резисторы");
        const qint64 mat = id(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Материал'"));
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) VALUES (100, ?, 'Винт М3', 'В1', '1'), "
                   "(101, ?, 'Гайка М3', 'Г1', '1')"), {screws, nuts});
        db->exec(Q("INSERT INTO PKIR (ID, ClassID, PartNumb, KodName, K1) VALUES (110, ?, 'R1k', 'R1', '1')"), {res});
        // muK converts to the base unit of the group: 500 г x 0.001 = 0.5 кг.
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('кг', 'Масса', 1), ('г', 'Масса', 0.001)"));
        db->exec(Q("INSERT INTO Material (ID, ClassID, PartNumb, KodName, MU) VALUES (120, ?, 'Лист 2', 'Л2', 'кг'), "
                   "(121, ?, 'Пруток', 'П1', 'шт-нет')"), {mat, mat});
        db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, ExtIDlink) "
                   "VALUES (200, 100, ?, 'Винт М3', ?, '<>', ?, '', '', '<>')"), {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (500, 600, '1', 2)"));
        // A line of purchased items names the D28K row (200), not the component it replaces (100);
        // SpecDSI lines hold the DSI id directly.
        db->exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (500, 200, '5', 4)"));
    }

    // The window, shown on a tab; unless FirstView, with the class filter "*" picked.
    frmRefBookComp* Open(int Panel, bool FirstView = false)
    {
        frmRefBookComp* w = frmRefBookComp::Instance();
        w->StBarLV_PanelClick(Panel);
        if (!FirstView) {
            w->cbFilter[3]->setCurrentIndex(0);
            // The handler gets just the number of the box, so the choice must be set in the box
            // before this call.
            w->cbFilter_Click(3);
        }
        return w;
    }
    // ItemText takes the column first and the row second, the reverse of StartLVCedit.
    static QStringList Column(frmRefBookComp* w, int Col)
    {
        QStringList out;
        for (int r = 0; r < w->LV.count(); ++r)
            out << w->LV.ItemText(Col, r);
        return out;
    }
    // Column 4 holds the part number. The match is exact, so "АБВГ.001" does not find
    // "АБВГ.001-01"; -1 means no such row.
    static int RowOf(frmRefBookComp* w, const QString& pn)
    {
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemText(4, r) == pn)
                return r;
        return -1;
    }
    // Double click on a cell, type, Enter.
    static void Edit(frmRefBookComp* w, int Row, int Col, const QString& Text)
    {
        // A failed assertion leaves Edit but not the calling test, which goes on with the cell
        // unchanged.
        ASSERT_TRUE(w->StartLVCedit(Row, Col)) << "no editor on " << Row << "," << Col;
        w->SetEditorText(Text);
        w->EndLVCedit(false);
    }

    // Set by Build and kept for tests that need the class ids; the ids of the other classes are
    // not kept.
    qint64 screws = 0;
    qint64 nuts = 0;
};
