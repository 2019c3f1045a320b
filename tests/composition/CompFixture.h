/*
 * Opens real composition windows and swaps entries of the Svc() table for lambdas that each append
 * a line to calls, so a test can compare the exact sequence of commands a key or click set off.
 * SetUp keeps a copy of the table before replacing entries, and TearDown puts it back once the
 * windows are deleted. A test opens a window with Open, finds a line with Row, enters a cell with
 * DoubleClick and then sends Key or Type to the editor; the database and the list are read
 * afterwards to see the effect.
 */
#pragma once
// Composition windows on the specification database, with the calls into other windows and
// subsystems replaced by recorders.

#include "common/SpcFixture.h"

#include "controls/PictureBox.h"
#include "startup/Services.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "specedit/frmComposit.h"
#include "mainwindow/frmMain.h"
#include "startup/mDocFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <vector>

class CompFixture : public SpcFixture {
protected:
    void SetUp() override
    {
        // The scripted user exists before the base set-up runs and goes only after the base
        // tear-down, so both run with it in place.
        user = std::make_unique<ScriptedUi>();
        SpcFixture::SetUp();
        // Every bit of the rights value is set; a test for a restricted user overwrites it,
        // normally before opening its window.
        Ses().UserRights = -1;
        // Must be taken before the first replacement below. A test can also take a single real
        // service back out of it, as the Ctrl+M test does with MultyInsertPKIR.
        saved = Svc();
        // The recorders capture this, so they must leave the table before the fixture is
        // destroyed; TearDown sees to that.
        Svc().FindUse = [this](int t, qint64 id, bool) { calls.push_back(QStringLiteral("FindUse %1 %2").arg(t).arg(id)); };
        Svc().SetTechData = [this](qint64 id) {
            calls.push_back(QStringLiteral("SetTechData %1").arg(id));
            return 1;
        };
        Svc().GenerateVP = [this](qint64 id) { calls.push_back(QStringLiteral("GenerateVP %1").arg(id)); };
        Svc().AssmNormSpec = [this](qint64 id) { calls.push_back(QStringLiteral("AssmNormSpec %1").arg(id)); };
        Svc().AssmTree = [this](qint64 id) { calls.push_back(QStringLiteral("AssmTree %1").arg(id)); };
        Svc().NormTree = [this](qint64 id, auto) { calls.push_back(QStringLiteral("NormTree %1").arg(id)); };
        Svc().PopupListMenu = [this](cListView& L) {
            calls.push_back(QStringLiteral("Popup %1").arg(L.CurrSpcID()));
        };
        Svc().DeleteSpcRecords = [this](SpcCtx& c, cListView&) {
            calls.push_back(QStringLiteral("Delete %1").arg(c.Spc.ID));
        };
        Svc().AddKitToSpc = [this](SpcCtx& c, qint64 kit) {
            calls.push_back(QStringLiteral("AddKit %1 %2").arg(c.Spc.ID).arg(kit));
            return true;
        };
        Svc().MultyInsertPKIR = [this](SpcCtx& c, qint64 id) {
            calls.push_back(QStringLiteral("MultyInsert %1 %2").arg(c.Spc.ID).arg(id));
        };
        Svc().SetTechDataSpcMC = [this](SpcCtx& c, qint64 id, const QString& note) {
            calls.push_back(QStringLiteral("TechMC %1 %2 %3").arg(c.Spc.ID).arg(id).arg(note));
            return techResult;
        };
        // Not recorded: the choice of executions runs the program's own routine, whatever the
        // table held before.
        Svc().ChooseExecutions = ProgramServices().ChooseExecutions;
    }
    void TearDown() override
    {
        // The windows go while the recorders are still installed, so nothing they call on closing
        // reaches a real service.
        for (QWidget* w : Ses().colComposit.Items())
            delete w;
        // Objects handed to deleteLater() die only when this event is delivered; here that happens
        // before the services and the database go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Svc() = saved;
        Svc().ChooseExecutions = ProgramServices().ChooseExecutions;
        // The copy list is shared by all windows; left on, it would make a paste in the next test
        // take its rows instead of Ses().CopyComp.
        mSpcEdit::CopyListOn() = false;
        mSpcEdit::CopyList().clear();
        SpcFixture::TearDown();
        user.reset();
    }

    // The result is null when no window came up or it is of another class, so callers check it
    // before use. Type 1 opens an assembly, type 2 a part.
    frmComposit* Open(qint64 itemId, const char* pn, const char* kn, int type = 1)
    {
        QWidget* w = mSpcEdit::ShowComposit(itemId, Q(pn), Q(kn), type);
        QApplication::processEvents();
        return qobject_cast<frmComposit*>(w);
    }
    static int Row(frmComposit* f, const char* caption, int type = -1)
    {
        // Column 1 holds the line's component type, compared as a number; a negative type accepts
        // any line with the caption. The first match wins, and -1 means none.
        for (int r = 0; r < f->LV.count(); ++r)
            if (f->LV.ItemCaption(r) == Q(caption) && (type < 0 || f->LV.ItemText(1, r).toInt() == type))
                return r;
        return -1;
    }
    static void Select(frmComposit* f, int row)
    {
        // Cleared first, so that the given row is the only one selected; many key commands act on
        // a single row only.
        f->LV.SelectAll(false);
        f->LV.SetSelectedItem(row, true);
    }
    static QStringList Captions(frmComposit* f)
    {
        QStringList out;
        for (int r = 0; r < f->LV.count(); ++r)
            out << f->LV.ItemCaption(r);
        return out;
    }
    static int SelectedRow(frmComposit* f)
    {
        // Gives the row when exactly one is selected, -1 for none and -2 for several: rows 3 and 5
        // together give -2.
        int found = -1;
        for (int r = 0; r < f->LV.count(); ++r)
            if (f->LV.ItemSelected(r)) {
                if (found >= 0)
                    return -2;
                found = r;
            }
        return found;
    }
    // The cell under the mouse, then a left double-click on it.
    static void DoubleClick(frmComposit* f, int row, int col)
    {
        // The third argument tells the window whether the cell is editable, judged by its text
        // colour. LV_DblClick gets no such flag, so the cell has to be announced first.
        f->LV_NewCell(row, col, f->LV.SubItemForeColor(row, col) == kEditableColor, -1);
        f->LV_DblClick(row, col, 1);
    }
    static void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers m = {})
    {
        // Delivered directly and handled before the call returns, so the widget needs no focus; no
        // key release follows.
        QKeyEvent e(QEvent::KeyPress, key, m, text);
        QApplication::sendEvent(w, &e);
    }
    static void Type(QWidget* w, const QString& text)
    {
        // The character itself travels as the event's text, and the key code is only matched where
        // it is easy: 'c' gives Key_A + 2 = Key_C, while a Cyrillic letter keeps Key_A.
        for (QChar ch : text) {
            int key = Qt::Key_A;
            if (ch.isDigit())
                key = Qt::Key_0 + ch.digitValue();
            else if (ch.unicode() < 128 && ch.isLetter())
                key = Qt::Key_A + (ch.toUpper().unicode() - 'A');
            else if (ch == QLatin1Char('.'))
                key = Qt::Key_Period;
            else if (ch == QLatin1Char(','))
                key = Qt::Key_Comma;
            Key(w, key, QString(ch));
        }
    }
    static QWidget* EditorInput(frmComposit* f)
    {
        // Keys for the editable combo box must go to its inner line edit, which is the widget that
        // takes the text.
        QWidget* e = f->ActiveEditor();
        if (e == f->cbEdit0)
            return f->cbEdit0->lineEdit();
        return e;
    }

    Services saved;
    std::unique_ptr<ScriptedUi> user;
    QStringList calls;
    // What the recorder of SetTechDataSpcMC answers; a test may change it before pressing the key.
    int techResult = 1;
};
