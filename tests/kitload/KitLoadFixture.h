#pragma once
// The kit loading window's fixture: a window on the fixture database, bills of material written as
// .xlsx by the program's own writer, and the scripted user.
#include "common/SpcFixture.h"
#include "startup/Services.h"

#include "import/frmLoadKit.h"
#include "import/KitBom.h"
#include "specedit/mSpcEdit2.h"
#include "import/mImport.h"
#include "controls/StatusBar.h"
#include "history/HistoryCalls.h"
#include "platform/office/Xl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using Rows = std::vector<QStringList>;

constexpr int kGrey = frmLoadKit::kKnown;
constexpr int kGreen = frmLoadKit::kComplete;
constexpr int kBlue = frmLoadKit::kExisting;

class KitLoadTest : public SpcFixture {
protected:
    void SetUp() override
    {
        SpcFixture::SetUp();
        Ses().UserRights = 0x200;
        Ses().DecSep = ',';
        Ses().FieldSize.KodNamePKIK = 8;
        Ses().FieldSize.KodNamePKIR = 8;
        Ses().FieldSize.KodNameMaterial = 8;
        prevOpener = xl::Application::setOpener([](const QString&, QString&) { return true; });
        user = std::make_unique<ScriptedUi>();
        w = mImport::ShowLoadKit();
        ASSERT_TRUE(w);
    }
    void TearDown() override
    {
        delete w.data();
        user.reset();
        Ctl().xlApp.reset();
        xl::Application::setOpener(prevOpener);
        SpcFixture::TearDown();
    }

    // A bill of material (columns A to D as texts) written as .xlsx.
    QString bom(const Rows& rows, const QString& name = Q("bom.xlsx"))
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        if (!rows.empty()) {
            ws.range(1, 1, int(rows.size()), 4).setNumberFormat(Q("@"));
            ws.setTexts(1, 1, rows);
        }
        const QString path = tmp.filePath(name);
        wb.saveAs(path);
        return path;
    }
    // Cells as values: numbers stay numbers (General format), texts texts.
    QString bomValues(const std::vector<std::vector<QVariant>>& rows, const QString& name = Q("values.xlsx"))
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < int(rows[size_t(r)].size()); ++c) {
                const QVariant& v = rows[size_t(r)][size_t(c)];
                xl::Range cell = ws.range(r + 1, c + 1, r + 1, c + 1);
                if (v.typeId() == QMetaType::QString)
                    cell.setNumberFormat(Q("@"));
                if (v.isValid())
                    cell.setValue(v);
            }
        const QString path = tmp.filePath(name);
        wb.saveAs(path);
        return path;
    }
    void chooseMnf(const char* name)
    {
        w->cbMnf->setCurrentIndex(w->cbMnf->findText(Q(name)));
    }
    // Loads the file with the manufacturer chosen; the load's report is answered.
    void loadFile(const QString& path, const char* mnf = "Yageo")
    {
        chooseMnf(mnf);
        user->answerOpenFile(path);
        user->answerMsg(ui::vbOK, Q("Прочитано строк листа"));
        w->cmd0_Click();
    }
    // Loads the rows with the manufacturer chosen.
    void load(const Rows& rows, const char* mnf = "Yageo") { loadFile(bom(rows), mnf); }
    QString cell(int row, int col) const { return w->LV.ItemText(col, row); }
    int fore(int row, int col = 0) const { return w->LV.SubItemForeColor(row, col); }
    int back(int row, int col) const { return w->LV.SubItemBackColor(row, col); }
    // The user's double click, typed text and Enter.
    void edit(int row, int col, const QString& text)
    {
        ASSERT_TRUE(w->EditCell(row, col)) << "cell " << row << "," << col;
        w->SetEditorText(text);
        w->EndLVCedit(false);
    }
    void select(std::initializer_list<int> rows)
    {
        w->LV.SelectAll(false);
        for (int r : rows)
            w->LV.ItemSelected(r, true);
    }
    // A row not in the replacement table, described completely as a new PKIK component.
    void completeNewPkik(int row, const char* pn, const char* code)
    {
        edit(row, 3, Q("PKIK"));
        edit(row, 4, Q("Крепеж"));
        edit(row, 5, Q("Винты"));
        edit(row, 6, Q(pn));
        edit(row, 7, Q(code));
    }
    qint64 count(const QString& sql, const QVariantList& p = {}) { return value(sql, p).toLongLong(); }

    QTemporaryDir tmp;
    xl::Application::Opener prevOpener;
    std::unique_ptr<ScriptedUi> user;
    QPointer<frmLoadKit> w;
};

} // namespace
