/*
 * Lets tests drive the main window by clicks and keys and then read what it asked of other
 * subsystems. SetUp swaps entries of the shared Services table for lambdas that write into the
 * fixture's fields, a test opens the window with Open or OpenSpec, and TearDown destroys the
 * window before it puts the table back. The helpers find tree nodes and list rows by their text,
 * so tests need no fixed indexes.
 */
#pragma once
// The main window on the specification database of the specification-editing tests (assembly
// АБВГ.1 with documents, assemblies, parts, purchased components of both kinds and a material),
// with the calls into other subsystems replaced by recorders.

#include "common/SpcFixture.h"
#include "common/TreeNodes.h"
#include "common/input.h"

#include "controls/cTreeView.h"
#include "startup/Services.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mMenu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeView>

class ListFixture : public SpcFixture {
protected:
    void SetUp() override
    {
        // Created before the base SetUp and reset after the base TearDown, so the script covers
        // both.
        user = std::make_unique<ScriptedUi>();
        SpcFixture::SetUp();
        // Copied after the base SetUp and before the first replacement, so that TearDown restores
        // what the base left.
        saved = Svc();
        Svc().EndEditSpc = [this](SpcCtx&, int row, int col, cListView&, const QString& text, int type, int) {
            commits.push_back({row, col, text, type});
        };
        Svc().EndEditSpcP = [this](SpcCtx&, int row, int col, cListView&, const QString& text, int) {
            // This call brings no type of its own, so 7 is recorded to tell these commits from
            // those of EndEditSpc.
            commits.push_back({row, col, text, 7});
        };
        Svc().FillLVBom = [this](qint64 id, cListView&, bool, bool, bool) {
            bomFor = id;
            return QString();
        };
        Svc().DeleteSpcRecords = [this](SpcCtx&, cListView&) { ++deletes; };
        // The multiple insert of a copied purchased component asks for its replacement-table row first.
        Svc().D28GetIDforPasteID = [this](int, qint64) -> qint64 {
            ++multiInserts;
            return 0;
        };
        Svc().FindUse = [this](int type, qint64 id, bool) { found = {type, id}; };
    }
    void TearDown() override
    {
        // Main is a QPointer, so it is null if no window was opened or the test has already
        // destroyed it.
        if (main)
            main->close();
        // Carries out pending deleteLater calls. If the window went with them, the pointer is null
        // and the delete below does nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete main.data();
        // Only after the window is gone, as it may call the recorders until then. They capture
        // this fixture and must not outlive it in the shared table.
        Svc() = saved;
        Ctl().CellText.clear(); // taken by right clicks; the next menu must not offer it
        SpcFixture::TearDown();
        user.reset();
    }

    frmMain* Open(int rights = -1)
    {
        // Set before the window is constructed, so that its constructor already sees these rights.
        Ses().UserRights = rights;
        Ses().Msg.Enabled = true;
        main = new frmMain();
        input::showActive(main);
        return main.data();
    }
    int Node(const QString& text, int under = 0) const { return TreeNode(*main->TV, text, under); }
    // Opens the window and selects the assembly under its class node in the assembly tree.
    frmMain* OpenSpec(const char* pn = "АБВГ.1", int rights = -1, const char* cls = "Сборка")
    {
        frmMain* w = Open(rights);
        const int c = Node(Q(cls));
        EXPECT_GT(c, 0);
        // The class node is clicked open first, and the assembly is then searched under it, so the
        // same text under another class is not taken.
        ClickButton(c);
        const int a = Node(Q(pn), c);
        EXPECT_GT(a, 0);
        w->TV->ItemSelect(a);
        QApplication::processEvents();
        return w;
    }
    // Clicks the expand button, which lies left of the item's own rectangle: half an indentation
    // left of its edge, at mid-height. With an indentation of 20 and a left edge at 40 that is x =
    // 30.
    void ClickButton(int h)
    {
        QTreeView* view = main->TV->hWnd();
        const QString text = main->TV->ItemText(h);
        QModelIndex idx;
        // Walks only the rows now shown, so a node under a closed parent is not found. Of equal
        // texts the topmost is taken.
        for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i))
            if (i.data().toString() == text) {
                idx = i;
                break;
            }
        const QRect r = view->visualRect(idx);
        input::click(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
    }
    int Row(const char* caption) const
    {
        for (int r = 0; r < main->LV->count(); ++r)
            if (main->LV->ItemCaption(r) == Q(caption))
                return r;
        return -1;
    }
    QStringList Column(int c) const
    {
        QStringList out;
        for (int r = 0; r < main->LV->count(); ++r)
            out << (c == 0 ? main->LV->ItemCaption(r) : main->LV->ItemText(c, r));
        return out;
    }
    // The cell under the mouse, then a left double-click on it.
    void DoubleClick(int row, int col)
    {
        // Whether the cell may be edited is read from its text colour, as the list shows it.
        main->LV_NewCell(row, col, main->LV->SubItemForeColor(row, col) == kEditableColor, -1);
        main->LV_DblClick(row, col, 1);
    }
    static void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers m = {})
    {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent e(QEvent::KeyPress, key, m, text);
        QApplication::sendEvent(w, &e);
    }
    static void Type(QWidget* w, const QString& text)
    {
        for (QChar ch : text)
            Key(w, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A, QString(ch));
    }
    QStringList VisibleItems() const
    {
        QStringList out;
        // Menu entries are numbered from 1, and the numbers are returned as strings.
        for (int i = 1; i <= 24; ++i)
            if (main->cMenuLV(i)->isVisible())
                out << QString::number(i);
        return out;
    }

    struct Commit {
        int row, col;
        QString text;
        int type;
    };
    Services saved;
    std::unique_ptr<ScriptedUi> user;
    QPointer<frmMain> main;
    std::vector<Commit> commits;
    qint64 bomFor = -1;
    int deletes = 0;
    int multiInserts = 0;
    // The -1 here, as in bomFor, means that the call has not come yet.
    std::pair<int, qint64> found{-1, 0};
};
