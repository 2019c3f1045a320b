#pragma once
// Composition windows on the specification database, with the calls into other windows and
// subsystems replaced by recorders.

#include "common/SpcFixture.h"

#include "controls/PictureBox.h"
#include "startup/ListCalls.h"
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
        user = std::make_unique<ScriptedUi>();
        SpcFixture::SetUp();
        Ses().UserRights = -1;
        saved = Saved{AssmCalls::FindUse,          AssmCalls::SetTechData,       AssmCalls::GenerateVP,
                      AssmCalls::AssmNormSpec,     AssmCalls::AssmTree,          AssmCalls::NormTree,
                      AssmCalls::PopupListMenu,    ListCalls::DeleteSpcRecords,  ListCalls::AddKitToSpc,
                      ListCalls::MultyInsertPKIR,  ListCalls::SetTechDataSpcMC};
        AssmCalls::FindUse = [this](int t, qint64 id, bool) { calls.push_back(QStringLiteral("FindUse %1 %2").arg(t).arg(id)); };
        AssmCalls::SetTechData = [this](qint64 id) {
            calls.push_back(QStringLiteral("SetTechData %1").arg(id));
            return 1;
        };
        AssmCalls::GenerateVP = [this](qint64 id) { calls.push_back(QStringLiteral("GenerateVP %1").arg(id)); };
        AssmCalls::AssmNormSpec = [this](qint64 id) { calls.push_back(QStringLiteral("AssmNormSpec %1").arg(id)); };
        AssmCalls::AssmTree = [this](qint64 id) { calls.push_back(QStringLiteral("AssmTree %1").arg(id)); };
        AssmCalls::NormTree = [this](qint64 id) { calls.push_back(QStringLiteral("NormTree %1").arg(id)); };
        AssmCalls::PopupListMenu = [this](cListView& L) {
            calls.push_back(QStringLiteral("Popup %1").arg(L.CurrSpcID()));
        };
        ListCalls::DeleteSpcRecords = [this](SpcCtx& c, cListView&) {
            calls.push_back(QStringLiteral("Delete %1").arg(c.Spc.ID));
        };
        ListCalls::AddKitToSpc = [this](SpcCtx& c, qint64 kit) {
            calls.push_back(QStringLiteral("AddKit %1 %2").arg(c.Spc.ID).arg(kit));
            return true;
        };
        ListCalls::MultyInsertPKIR = [this](SpcCtx& c, qint64 id) {
            calls.push_back(QStringLiteral("MultyInsert %1 %2").arg(c.Spc.ID).arg(id));
        };
        ListCalls::SetTechDataSpcMC = [this](SpcCtx& c, qint64 id, const QString& note) {
            calls.push_back(QStringLiteral("TechMC %1 %2 %3").arg(c.Spc.ID).arg(id).arg(note));
            return techResult;
        };
        mSpcEdit::SetExecChooser(nullptr);
    }
    void TearDown() override
    {
        for (QWidget* w : Ses().colComposit.Items())
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AssmCalls::FindUse = saved.findUse;
        AssmCalls::SetTechData = saved.setTech;
        AssmCalls::GenerateVP = saved.vp;
        AssmCalls::AssmNormSpec = saved.norm;
        AssmCalls::AssmTree = saved.tree;
        AssmCalls::NormTree = saved.normTree;
        AssmCalls::PopupListMenu = saved.popup;
        ListCalls::DeleteSpcRecords = saved.del;
        ListCalls::AddKitToSpc = saved.kit;
        ListCalls::MultyInsertPKIR = saved.multi;
        ListCalls::SetTechDataSpcMC = saved.techMC;
        mSpcEdit::SetExecChooser(nullptr);
        mSpcEdit::CopyListOn() = false;
        mSpcEdit::CopyList().clear();
        SpcFixture::TearDown();
        user.reset();
    }

    frmComposit* Open(qint64 itemId, const char* pn, const char* kn, int type = 1)
    {
        QWidget* w = mSpcEdit::ShowComposit(itemId, Q(pn), Q(kn), type);
        QApplication::processEvents();
        return qobject_cast<frmComposit*>(w);
    }
    static int Row(frmComposit* f, const char* caption, int type = -1)
    {
        for (int r = 0; r < f->LV.count(); ++r)
            if (f->LV.ItemCaption(r) == Q(caption) && (type < 0 || f->LV.ItemText(1, r).toInt() == type))
                return r;
        return -1;
    }
    static void Select(frmComposit* f, int row)
    {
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
        f->LV_NewCell(row, col, f->LV.SubItemForeColor(row, col) == kEditableColor, -1);
        f->LV_DblClick(row, col, 1);
    }
    static void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers m = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, m, text);
        QApplication::sendEvent(w, &e);
    }
    static void Type(QWidget* w, const QString& text)
    {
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
        QWidget* e = f->ActiveEditor();
        if (e == f->cbEdit0)
            return f->cbEdit0->lineEdit();
        return e;
    }

    struct Saved {
        std::function<void(int, qint64, bool)> findUse;
        std::function<int(qint64)> setTech;
        std::function<void(qint64)> vp, norm, tree, normTree;
        std::function<void(cListView&)> popup;
        std::function<void(SpcCtx&, cListView&)> del;
        std::function<bool(SpcCtx&, qint64)> kit;
        std::function<void(SpcCtx&, qint64)> multi;
        std::function<int(SpcCtx&, qint64, const QString&)> techMC;
    } saved;
    std::unique_ptr<ScriptedUi> user;
    QStringList calls;
    int techResult = 1;
};
