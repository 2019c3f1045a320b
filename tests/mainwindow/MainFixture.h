/*
 * Gives each test a fresh product database and, on request, the main window on it. SetUp resets
 * the global program state, installs the database, sets a user with full rights and fills in the
 * products; the test then calls Open itself, because the rights must be known before the window is
 * built. The tree helpers work with node handles, where 0 or less means no node, and clicks go
 * through the real view. TearDown runs in the opposite direction: window first, then state, then
 * database.
 */
#pragma once
// A product database for the main window, and the window on it.
//
//   "Блоки" (Сборка): АБВ.1 (1, approved, a product) holds АБВ.2 twice, АБВ.3 and the part АБВ.8;
//                     АБВ.2 (2, developed) holds АБВ.5; АБВ.3 (3, approved);
//                     АБВ.7 (7, developed) holds itself and АБВ.2
//   "Узлы" (Сборка):  АБВ.5 (5, level 1)
//   "Пустой" (Сборка): only the placeholder "-"
//   "Корпуса" (Деталь): АБВ.8 (8, level 0)

#include "common/QtPrinters.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "common/TreeNodes.h"
#include "common/input.h"

#include "controls/PictureBox.h"
#include "controls/cTreeView.h"
#include "controls/mImageLists.h"
#include "controls/StatusBar.h"
#include "mainwindow/frmMain.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
// Lets a failed check print the text of a QString instead of its raw bytes.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

class MainFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program state is global to the process, so whatever an earlier test left there has
        // to go before the new database is installed.
        ResetProgramState();
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
        mAPI::InitSQL();
        ASSERT_TRUE(mAPI::LoadSystemIDs());
        Ses().UserName = Q("admin");
        Ses().UserRights = -1;
        user = std::make_unique<ScriptedUi>();
        Build();
    }
    void TearDown() override
    {
        // Null if the test never opened the window, closed it itself, or SetUp stopped early.
        if (main)
            main->close();
        // Closing only schedules the deletion of the window. No event loop runs here, so the
        // deferred deletes are delivered by hand, while the database is still there for the
        // window's closing code.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.clear();
        ResetProgramState();
        user.reset();
        db.reset();
    }

    // Adds a class and returns the ID the database gave it. The ID is looked up by name alone, so
    // class names must differ even between groups.
    qint64 cls(const char* group, const char* name)
    {
        db->exec(Q("INSERT INTO ClassDSI (clGroup, clName) VALUES (?, ?)"), {Q(group), Q(name)});
        dao::Recordset rs = Db().OpenRecordset(Q("SELECT ID FROM ClassDSI WHERE clName = ?"), {Q(name)});
        return rs.Fields(0).toLongLong();
    }
    // Adds a component with its signature level. From level 2 on it also gets a developer: АБВ.2
    // with level 2 has "ivanov", АБВ.5 with level 1 has none.
    void dsi(qint64 id, qint64 classId, const char* pn, const char* kn, int level, bool subAssm = false)
    {
        db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Author, Signature, Razrab, DateR, SubAssm) "
                   "VALUES (?, ?, ?, ?, 'author', ?, ?, 45000, ?)"),
                 {id, classId, Q(pn), Q(kn), level, level >= 2 ? Q("ivanov") : QString(), subAssm});
    }
    // Adds one specification line with amount 1. Using a part twice takes two lines with different
    // positions, as for АБВ.2 in АБВ.1.
    void line(qint64 assm, qint64 part, const char* poz)
    {
        db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (?, ?, ?, 1)"), {assm, part, Q(poz)});
    }

    // Classes come first, since each component needs the ID of its class. The lines of АБВ.1 are
    // deliberately not inserted in the order of their positions.
    void Build()
    {
        clsBlocks = cls("Сборка", "Блоки");
        clsUnits = cls("Сборка", "Узлы");
        clsEmpty = cls("Сборка", "Пустой");
        clsParts = cls("Деталь", "Корпуса");
        dsi(1, clsBlocks, "АБВ.1", "Блок управления", 4, true);
        dsi(2, clsBlocks, "АБВ.2", "Плата", 2, true);
        dsi(3, clsBlocks, "АБВ.3", "Кожух", 4);
        dsi(5, clsUnits, "АБВ.5", "Узел", 1);
        dsi(7, clsBlocks, "АБВ.7", "Кольцо", 2, true);
        dsi(9, clsEmpty, "-", "заглушка", 4);
        dsi(8, clsParts, "АБВ.8", "Корпус", 0);
        db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВ.1', '-'), ('АБВ.2', 'АБВ.1')"));
        line(1, 3, "2");
        line(1, 2, "1");
        line(1, 2, "3");
        line(1, 8, "4");
        line(2, 5, "1");
        // Makes a cycle: a descent through the composition of АБВ.7 without a limit would never
        // end.
        line(7, 7, "1");
        line(7, 2, "2");
    }

    // Loads the main window for the rights mask and shows it.
    frmMain* Open(int rights = -1, bool messaging = true)
    {
        Ses().UserRights = rights;
        Ses().Msg.Enabled = messaging;
        // Not owned by the fixture: the window deletes itself after closing, and the QPointer then
        // turns null.
        main = new frmMain();
        input::showActive(main);
        return main.data();
    }

    // Root-level nodes' texts.
    QStringList RootTexts() const
    {
        QStringList out;
        for (int h = main->TV->item(0, TV::TVGN_ROOT); h > 0; h = main->TV->item(h, TV::TVGN_NEXT))
            out << main->TV->ItemText(h);
        return out;
    }
    QStringList ChildTexts(int h) const
    {
        QStringList out;
        for (int c = main->TV->ItemChild(h); c > 0; c = main->TV->item(c, TV::TVGN_NEXT))
            out << main->TV->ItemText(c);
        return out;
    }
    int Node(const QString& text, int under = 0) const { return TreeNode(*main->TV, text, under); }

    // The +/- button of a node, clicked as the user does.
    QModelIndex IndexOf(int h) const
    {
        // Searches the rows from top to bottom by text, not by handle. Of several rows with the
        // same text the topmost is returned, and a node under a collapsed parent gives an invalid
        // index, because indexBelow visits only rows that are laid out.
        QTreeView* view = main->TV->hWnd();
        const QString text = main->TV->ItemText(h);
        for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i))
            if (i.data().toString() == text)
                return i;
        return {};
    }
    // The button lies in the indentation to the left of the item's rectangle, so the click goes
    // half an indentation before it. With an indentation of 20 and the item starting at 40 that is
    // x = 30.
    void ClickButton(int h)
    {
        QTreeView* view = main->TV->hWnd();
        const QRect r = view->visualRect(IndexOf(h));
        input::click(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
    }

    std::unique_ptr<TestDb> db;
    std::unique_ptr<ScriptedUi> user;
    QPointer<frmMain> main;
    qint64 clsBlocks = 0, clsUnits = 0, clsEmpty = 0, clsParts = 0;
};
