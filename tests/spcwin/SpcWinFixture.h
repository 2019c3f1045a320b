#pragma once
// The product database of SpcFixture with the specification window: its calls to the main window
// and the where-used search are recorded, and the window is unloaded after each test.

#include "common/SpcFixture.h"
#include "startup/Services.h"

#include "documents/frmSpc.h"
#include "documents/mSpcSel.h"
#include "controls/StatusBar.h"

#include <QCheckBox>
#include <QLocale>
#include <QPushButton>

#include <tuple>
#include <vector>

class SpcWinFixture : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        saved = Svc();
        Svc().SpcTaskPanel = [this](const QString& t, bool v) { panel10.emplace_back(t, v); };
        Svc().PopupListMenu = [this](cListView&) { ++popups; };
        Svc().FindUse = [this](int t, qint64 id, bool p) { finds.emplace_back(t, id, p); };
        Ses().SpcSel = SpcSelRec();
        Ses().ModelSel = SpcSelRec();
    }
    void TearDown() override
    {
        frmSpc::Unload();
        Svc() = saved;
        Ses().SpcSel = SpcSelRec();
        Ses().ModelSel = SpcSelRec();
        ResetControlsState();
        SpcFixture::TearDown();
    }

    // A class list of assemblies (data type 50): caption ID, column 2 part number, 3 name.
    cListView& ClassList(const std::vector<std::tuple<qint64, const char*, const char*>>& rows, int dataType = 50)
    {
        window = std::make_unique<QWidget>();
        list = std::make_unique<cListView>();
        list->Create(window.get(), LVS_REPORT, 0, 0, 600, 300);
        list->AddColumn(0, Q("ID"), 40);
        list->AddColumn(1, Q("Type"), 40);
        list->AddColumn(2, Q("Обозначение"), 100);
        list->AddColumn(3, Q("Наименование"), 100);
        list->ColIndPN(2);
        list->ColIndKN(3);
        list->CurrDataType(dataType);
        for (const auto& [id, pn, kn] : rows) {
            const int i = list->AddItem(QString::number(id));
            list->SubItemCaption(i, 1, Q("1"));
            list->SubItemCaption(i, 2, Q(pn));
            list->SubItemCaption(i, 3, Q(kn));
        }
        return *list;
    }
    void Select(cListView& lv, std::initializer_list<int> rows)
    {
        for (int r : rows)
            lv.ItemSelected(r, true);
    }
    // The executions of a base as the main window's tree context holds them.
    SpcCtx Loaded(qint64 itemId, const char* pn)
    {
        SpcCtx c = Ctx(itemId, pn);
        mSpcEdit::GetAssmData(c);
        return c;
    }

    // Row texts of the window's list, column by column (caption first).
    QStringList Row(int r, int lastCol = -1)
    {
        frmSpc* w = frmSpc::Loaded();
        QStringList t;
        const int last = lastCol < 0 ? w->LV.ColumnsCount() - 1 : lastCol;
        for (int c = 0; c <= last; ++c)
            t << w->LV.ItemText(c, r);
        return t;
    }
    // Index of the first row whose caption and column col hold the texts.
    int Find(const QString& caption, int col = -1, const QString& text = QString())
    {
        frmSpc* w = frmSpc::Loaded();
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemCaption(r) == caption && (col < 0 || w->LV.ItemText(col, r) == text))
                return r;
        return -1;
    }
    QStringList Captions()
    {
        frmSpc* w = frmSpc::Loaded();
        QStringList t;
        for (int r = 0; r < w->LV.count(); ++r)
            t << w->LV.ItemCaption(r);
        return t;
    }

    Services saved;
    std::vector<std::pair<QString, bool>> panel10;
    std::vector<std::tuple<int, qint64, bool>> finds;
    int popups = 0;
};
