#pragma once
// The role's program started on the demo's rows, for the rights matrix and the window walks: the
// roles, the demo's rows copied into each test's database, the fixture that logs the role in, and
// the windows' own ways of writing that the tests drive as the user does. Shared by the test sources
// of one program, compiled as one unit.
#include "StartupFixture.h"
#include "startup/Services.h"

#include "common/DemoCopy.h"
#include "common/RoleColumns.h"
#include "common/RoleWrites.h"

#include "catalogue/frmRefBookClass.h"
#include "catalogue/frmRefBookComp.h"
#include "catalogue/frmRefBookPartner.h"
#include "history/HistoryCalls.h"
#include "history/frmLogMsg.h"
#include "history/frmMsg.h"
#include "import/frmAddExtID.h"
#include "import/frmExtID.h"
#include "import/frmLoadKit.h"
#include "import/mImport.h"
#include "history/frmLogSpc.h"
#include "history/mLogFilters.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mMenu.h"
#include "mainwindow/mSign.h"
#include "platform/dao/Engine.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "replacement/frmRefBookD28.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "technology/frmChangeBaseMU.h"
#include "technology/frmRefBookDensity.h"
#include "technology/frmTechData.h"
#include "whereused/frmUseComp.h"
#include "whereused/mUse.h"
#include "specedit/frmMultyInsert.h"
#include "common/ModalStep.h"
#include "common/input.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <sqlite3.h>

namespace {
// "<today>" of the statements: a signature's or an answer's day is the database's today.
QString TodayText() { return QString::number(QDate(1899, 12, 30).daysTo(mLog::CurrentTime().date())); }
// The time of day now, as a journal row's time (a Jet date's fraction).
QString TimeText() { return QString::number(mLog::CurrentTime().time().msecsSinceStartOfDay() / 86400000.0, 'f', 8); }

QString Q(const char* s) { return QString::fromUtf8(s); }

struct Role {
    const char* login;
    const char* group;
    int mask;
};

const Role kRoles[] = {{"ivanov", "Konstr", 0x5749},  {"petrov", "AdvKonstr", 0x574B},
                       {"sidorova", "Radist", 0x2690}, {"kuznetsov", "Buyer", 0x8820},
                       {"smirnov", "Chief", 0x24},     {"volkova", "Technolog", 0x4500}};

// The rows of a demo database, the database tool's own ("osldb demo", made once a build and a day
// and copied), put into each test's fresh database on either engine. The journals are left out:
// they are history only, and their time columns are the engines' own.
class DemoRows {
public:
    static const DemoRows& Get()
    {
        static const DemoRows rows;
        return rows;
    }
    QString error;

    void CopyInto(TestDb& db) const
    {
        auto ws = db.adminWorkspace();
        auto d = db.open();
        ws->BeginTrans();
        for (const Table& t : tables_) {
            d->Execute(QStringLiteral("DELETE FROM ") + t.name);
            QStringList marks;
            for (int i = 0; i < t.columns.size(); ++i)
                marks << QStringLiteral("?");
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(t.name, t.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            for (const QVariantList& row : t.rows)
                d->Execute(sql, row);
        }
        ws->CommitTrans();
        d->Close();
    }

private:
    struct Table {
        QString name;
        QStringList columns;
        std::vector<QVariantList> rows;
    };

    DemoRows()
    {
        dir_.setAutoRemove(true);
        const QString path = dir_.filePath(QStringLiteral("Demo.mdb"));
        error = CopyDemoInstallation(path);
        if (!error.isEmpty())
            return;
        dao::Settings::SetDatabasePath(path);
        auto d = dao::detail::OpenDatabaseFile(path, false, true, dao::Settings::Value(QStringLiteral("DatabasePassword")));
        sqlite3* h = d->handle();
        QStringList names;
        {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                if (!name.startsWith(QLatin1String("sqlite")) && !name.startsWith(QLatin1String("Log")) &&
                    !name.startsWith(QLatin1String("MSys")) && name != QLatin1String("AppHistory"))
                    names << name;
            }
            sqlite3_finalize(st);
        }
        for (const QString& name : names) {
            Table t;
            t.name = name;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, ("SELECT * FROM \"" + name + "\"").toUtf8().constData(), -1, &st, nullptr);
            const int n = sqlite3_column_count(st);
            std::vector<bool> yesNo;
            for (int c = 0; c < n; ++c) {
                t.columns << QString::fromUtf8(sqlite3_column_name(st, c));
                const char* type = sqlite3_column_decltype(st, c);
                yesNo.push_back(type && QByteArray(type).toUpper() == "BOOLEAN");
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                QVariantList row;
                for (int c = 0; c < n; ++c) {
                    switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL: row << QVariant(); break;
                    case SQLITE_INTEGER:
                        row << (yesNo[size_t(c)] ? QVariant(sqlite3_column_int64(st, c) != 0)
                                                 : QVariant(qint64(sqlite3_column_int64(st, c))));
                        break;
                    case SQLITE_FLOAT: row << sqlite3_column_double(st, c); break;
                    default:
                        row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                    }
                }
                t.rows.push_back(row);
            }
            sqlite3_finalize(st);
            tables_.push_back(t);
        }
        d->Close();
    }

    QTemporaryDir dir_;
    std::vector<Table> tables_;
};

class RoleRights : public StartupTest, public ::testing::WithParamInterface<Role> {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        const DemoRows& demo = DemoRows::Get();
        ASSERT_TRUE(demo.error.isEmpty()) << demo.error.toStdString();
        demo.CopyInto(*db);
        const Role& r = GetParam();
        // the administrator is the database's own "admin", working through his own account
        const bool admin = r.mask == rights::kAdmins;
        if (!admin)
            db->addUser(Q(r.login), Q(r.login), Q(r.group));
        driver.logins.push_back({Q(r.login), admin ? db->adminPassword() : Q(r.login)});
        mMain::SetCommandLine(mMain::JoinArguments({db->dbPath(), Q(r.login)}));
        mMain::Main();
        ASSERT_EQ(Ses().UserRights, r.mask);
        ASSERT_TRUE(Ses().DB && Ses().WS);
        ASSERT_EQ(Ses().WS->UserName(), admin ? Q(r.login) : Q("_") + Q(r.login));
        Ses().DecSep = ',';
        // the windows' questions and notes are answered as a user would leave them: OK, No, Cancel
        user->setStrict(false);
    }
    void TearDown() override
    {
        delete frmRefBookDensity::Loaded();
        delete frmChangeBaseMU::Loaded();
        delete frmRefBookComp::Loaded();
        delete frmRefBookMnf::Loaded();
        delete frmRefBookSupp::Loaded();
        delete frmRefBookClass::Loaded();
        delete frmRefBookD28::Loaded();
        delete frmTechData::Loaded();
        delete frmExtID::Loaded();
        for (QWidget* w : Ses().colUseComp.Items())
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        StartupTest::TearDown();
    }

    // Written as the administrator, past the role's connection: a row the action works on.
    void prepare(const QString& sql)
    {
        auto d = db->open();
        d->Execute(sql);
        d->Close();
    }
    // Read as the administrator, past the role's connection.
    QVariant stored(const QString& sql)
    {
        auto d = db->open();
        dao::Recordset rs = d->OpenRecordset(sql, {}, dao::dbOpenSnapshot);
        return rs.Eof() ? QVariant() : rs.Fields(0);
    }

    // The action's statements straight on the role's connection, undone afterwards: the first
    // refusal's error number (and its text), 0 when all passed. "<login>" stands for the role's login.
    int databaseAnswer(const QStringList& statements, QString* said = nullptr)
    {
        int refused = 0;
        Ses().WS->BeginTrans();
        for (const QString& sql : statements) {
            try {
                Db().Execute(QString(sql)
                                 .replace(Q("<login>"), Q(GetParam().login))
                                 .replace(Q("<today>"), TodayText())
                                 .replace(Q("<time>"), TimeText()));
            } catch (const osl::Error& e) {
                refused = e.number();
                if (said)
                    *said = e.description();
                break;
            }
        }
        Ses().WS->Rollback();
        return refused;
    }

    // The text of the first box that says the role may not write, if one was shown.
    QString refusalSaid()
    {
        for (const auto& b : user->boxes())
            if (b.text.contains(Q("нет разрешения"), Qt::CaseInsensitive) || b.text.contains(Q("Отсутствует право")))
                return b.text;
        return QString();
    }
    // The text of the first box of a failure, if one was shown.
    QString failureSaid()
    {
        for (const auto& b : user->boxes())
            if (b.text.contains(Q("Ошибка")) || b.text.contains(Q("не совпадают")))
                return b.text;
        return refusalSaid();
    }

    DialogDriver driver;

public:
    ScriptedUi& User() { return *user; }
    void Prepare(const char* sql) { prepare(Q(sql)); }
};

// One of the demo's rows: the first value of a query.
qint64 IdOf(const QString& sql)
{
    dao::Recordset rs = Db().OpenRecordset(sql, {}, dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

qint64 ItemID(const char* pn)
{
    return IdOf(Q("SELECT ID FROM DSI WHERE PartNumb = '") + Q(pn) + Q("'"));
}

// A line edit the way the list's commit runs it: the write function inside the window's transaction,
// a refusal it returns or raises shown in a box.
void Commit(const std::function<QString()>& write)
{
    Ses().WS->BeginTrans();
    QString refusal;
    try {
        refusal = write();
    } catch (const std::exception& e) {
        refusal = mMain::ErrDescription(e);
    }
    if (refusal.isEmpty()) {
        Ses().WS->CommitTrans();
    } else {
        Ses().WS->Rollback();
        ui::MsgBox(refusal, ui::vbExclamation);
    }
}

// A change of one field of a line read from the database, as the lists build it.
SpcEditRequest LineChange(int table, qint64 owner, qint64 part, const char* field, const QVariant& now,
                          const char* execPN)
{
    SpcEditRequest req;
    req.Before.TableType = table;
    req.Before.AssmID = owner;
    req.Before.PartID = part;
    mSpcEdit::GetSpcRecord(req.Before);
    req.After = req.Before;
    req.Field = Q(field);
    req.OldValue = req.Before.Amount;
    req.NewValue = now;
    req.ExecPN = Q(execPN);
    return req;
}

// The kit window's addition of an unknown component, as its "add" button writes it.
void AddKitComponent(int type, const QString& pn, qint64 classID)
{
    ComponentInfo comp;
    comp.ComponentType = type;
    comp.PartNumb = pn;
    comp.KodName = QString();
    comp.ClassID = classID;
    comp.Format = type == 5 ? QStringLiteral("кг") : QString();
    mSpcEdit::CreatrItem(comp);
    if (comp.ID == 0)
        return;
    mImport::D28Rec rec;
    rec.Type = type;
    rec.PKIID = comp.ID;
    rec.MnfID = Ses().SysMnfID;
    rec.PartMnf = pn;
    rec.SuppID = Ses().SysSuppID;
    rec.PartSupp = QStringLiteral("<>");
    rec.StatID = Ses().KitStatID;
    rec.Descript = QStringLiteral("KIT item");
    rec.ExtIDlink = QStringLiteral("<>");
    mImport::D28RecAdd(rec);
}

qint64 ClassOf(const char* table, const char* name)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(QLatin1String(table)),
                                            {QString::fromUtf8(name)}, dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

// A part number changed in its cell of the components window's tab (panel), as the user does it:
// a double click, the text typed, Enter.
void CatalogueRename(int panel, const char* from, const char* to)
{
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(panel);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemText(4, r) == Q(from)) {
            w->LV_DblClick(r, 4, 1); // an editor opens on a green cell only
            if (w->Editing()) {
                w->SetEditorText(Q(to));
                w->EndLVCedit(false);
            }
            return;
        }
}

// A manufacturer's or supplier's name changed in its window, as the user does it.
void PartnerRename(frmRefBookPartner* w, const char* from, const char* to)
{
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemText(1, r) == Q(from)) {
            w->LV_DblClick(r, 1, 1);
            if (w->Editing()) {
                w->SetEditorText(Q(to));
                w->EndLVCedit(false);
            }
            return;
        }
}

// A class renamed in its cell of the classes window's tab (panel), under its group's filter, as the
// user does it: a double click, the text typed, Enter.
void ClassRename(int panel, const char* group, const char* from, const char* to)
{
    frmRefBookClass* w = frmRefBookClass::Instance();
    w->StBarLV_PanelClick(panel);
    if (w->cbFilter->isVisible()) {
        w->cbFilter->setCurrentIndex(w->cbFilter->findText(Q(group)));
        w->cbFilter_Click();
    }
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemText(2, r) == Q(from)) {
            w->LV_DblClick(r, 2, 1); // an editor opens on a green cell only
            if (w->Editing()) {
                w->SetEditorText(Q(to));
                w->EndLVCedit(false);
            }
            return;
        }
}

// The description of a replacement row written in its cell of the replacement table's tab (panel),
// as the user does it: the cell entered, a double click, the text typed, Enter. A role that edits
// the table through the supplier view (bit 15) only, uses that view.
void ReplacementDescribe(int panel, const char* text)
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    w->StBarLV_PanelClick(panel);
    if ((Ses().UserRights & 0x8000) && !w->EditRight())
        w->StBarLV_PanelClick(6);
    // every group, in place of the first class the window opens with
    w->cbFilter[1]->setCurrentIndex(w->cbFilter[1]->findText(Q("*")));
    w->cbFilter_Click(1);
    for (int r = 0; r < w->LV.count(); ++r) {
        if (w->LV.ItemCaption(r).toLongLong() <= 0)
            continue;
        w->LV_NewCell(r, 10, w->LV.CellEditable(r, 10), -1);
        w->LV_DblClick(r, 10, 1);
        if (w->Editing()) {
            if (auto* le = qobject_cast<QLineEdit*>(w->EditCtl()))
                le->setText(Q(text));
            else if (auto* pe = qobject_cast<QPlainTextEdit*>(w->EditCtl()))
                pe->setPlainText(Q(text));
            w->EndLvcEdit(r, 10, false);
        }
        return;
    }
}

// The replacement table's tab (panel) with every group shown, in the normal view or the supplier view.
frmRefBookD28* ReplacementView(int panel, bool suppliers)
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    w->StBarLV_PanelClick(panel);
    if (w->SupplierView() != suppliers)
        w->StBarLV_PanelClick(6); // (the panel turns the view on and off)
    w->cbFilter[1]->setCurrentIndex(w->cbFilter[1]->findText(Q("*")));
    w->cbFilter_Click(1);
    return w;
}

// A cell of the replacement row ID typed or picked in, as the user does it: the cell entered, a double
// click, the text typed or the entry picked, Enter.
void ReplacementCommit(frmRefBookD28* w, qint64 id, int col, const char* text)
{
    for (int r = 0; r < w->LV.count(); ++r) {
        if (w->LV.ItemCaption(r).toLongLong() != id)
            continue;
        w->LV_NewCell(r, col, w->LV.CellEditable(r, col), -1);
        w->LV_DblClick(r, col, 1);
        if (!w->Editing())
            return;
        if (auto* cb = qobject_cast<QComboBox*>(w->EditCtl()))
            cb->setCurrentIndex(cb->findText(Q(text)));
        else if (auto* le = qobject_cast<QLineEdit*>(w->EditCtl()))
            le->setText(Q(text));
        else if (auto* pe = qobject_cast<QPlainTextEdit*>(w->EditCtl()))
            pe->setPlainText(Q(text));
        w->EndLvcEdit(r, col, false);
        return;
    }
}

// Picks Code in the external-code chooser once the next call has it up modally, and OK.
void WhenCodeChooserUp(const char* code, int tries = 50)
{
    QTimer::singleShot(0, [code, tries] {
        auto* d = qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data());
        if ((!d || !d->isVisible()) && tries > 0) {
            WhenCodeChooserUp(code, tries - 1);
            return;
        }
        ASSERT_NE(d, nullptr);
        for (int r = 0; r < d->LV->count(); ++r)
            d->LV->SetSelectedItem(r, d->LV->ItemCaption(r) == Q(code));
        d->cmdOK->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "the chooser is still open";
            d->cmdCancel->click();
        }
    });
}

// The row a window added for a new record, marked until the record is stored; -1 when none was added.
template <class Window>
int NewRow(Window* w)
{
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemColor(r) == Ses().Colors.NewRowMark)
            return r;
    return -1;
}

// A new record typed into a window's new row as the user does it: each cell (column, text) entered,
// typed, Enter.
template <class Window>
void TypeNewRecord(Window* w, std::initializer_list<std::pair<int, const char*>> cells)
{
    w->NewRecord();
    const int r = NewRow(w);
    if (r < 0)
        return;
    for (const auto& [col, text] : cells) {
        w->StartLVCedit(r, col);
        w->SetEditorText(Q(text));
        w->EndLVCedit(false);
    }
}

// A new item typed into the components window's tab (panel): class, part number and code.
void CatalogueAdd(int panel, const char* cls, const char* pn, const char* code)
{
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(panel);
    TypeNewRecord(w, {{3, cls}, {4, pn}, {5, code}});
}

// An item deleted from the components window's tab (panel): its row selected, Delete, Yes to the
// question.
void CatalogueDelete(ScriptedUi& user, int panel, const char* pn)
{
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(panel);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    w->LV.SelectAll(false);
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemText(4, r) == Q(pn))
            w->LV.SetSelectedItem(r, true);
    if (w->EditRight())
        user.answerMsg(ui::vbYes, Q("Удалить запись"));
    w->DeleteItem();
}

// A new class typed into the classes window's tab (panel): its name, then its group.
void ClassAdd(int panel, const char* group, const char* name)
{
    frmRefBookClass* w = frmRefBookClass::Instance();
    w->StBarLV_PanelClick(panel);
    TypeNewRecord(w, {{2, name}, {1, group}});
}

// A class deleted from the classes window's tab (panel): its row selected, Delete.
void ClassDelete(int panel, const char* name)
{
    frmRefBookClass* w = frmRefBookClass::Instance();
    w->StBarLV_PanelClick(panel);
    w->FillLV(); // with the class added since the window was filled
    w->LV.SelectAll(false);
    for (int r = 0; r < w->LV.count(); ++r)
        if (w->LV.ItemText(2, r) == Q(name))
            w->LV.SetSelectedItem(r, true);
    w->DeleteItem();
}

// A part replaced in its use by one specification through the where-used window, as the user does
// it: the search, that use selected, the new part number chosen, "change", and Yes to the question.
void WhereUsedReplace(ScriptedUi& user, const char* pn, const char* owner, const char* by)
{
    mUse::FindUse(2, ItemID(pn), false);
    ASSERT_FALSE(Ses().colUseComp.Items().empty());
    auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
    ASSERT_NE(w, nullptr);
    w->cmdSearch_Click();
    int selected = -1;
    for (int r = 0; r < w->LV.count(); ++r) {
        bool use = false;
        for (int c = 0; c < w->LV.ColumnsCount(); ++c)
            use = use || w->LV.ItemText(c, r) == Q(owner);
        w->LV.ItemSelected(r, use);
        if (use)
            selected = r;
    }
    ASSERT_GE(selected, 0);
    w->LV_ItemChanged(selected);
    if (!w->cbPartNumb->isVisible() || !w->cbPartNumb->isEnabled())
        return;
    const int i = w->cbPartNumb->findText(Q(by));
    if (i >= 0)
        w->cbPartNumb->setCurrentIndex(i);
    else
        w->cbPartNumb->setEditText(Q(by));
    w->cbPartNumb_Click();
    if (!w->cmdChange->isVisible() || !w->cmdChange->isEnabled())
        return;
    user.answerMsg(ui::vbYes, Q("Попытка заменить"));
    w->cmdChange_Click();
}

bool Any(int mask, int bits) { return (mask & bits) != 0; }

// The roles that write own items' rows: catalogue, specification stamps, signatures, code links.
bool DsiWriter(int mask) { return Any(mask, 0x200 | 0x40 | 0x7) || mask == 0x4500; }
// The roles that write every column of documents and any item's drawing: the catalogue of
// documents (bit 9) and of assemblies and parts (bit 6, every column of every item); the other
// writers of DSI write their own columns only.
bool ItemCatalogue(int mask) { return Any(mask, 0x200 | 0x40); }

// The demo's rows the actions work on.
#define EXEC02 "АБВГ.301412.001-02"         /* a product's execution, filled, unsigned */
#define PLANKA "АБВГ.745422.002"            /* a part, filled, unsigned */
#define KRONSHTEIN "АБВГ.745422.001"        /* a part developed by ivanov */
#define STEEL "Лист 2 ГОСТ 19903-74 / Ст3 ГОСТ 14637-89" /* the material of both parts */
#define ENAMEL "Эмаль ПФ-115 серая ГОСТ 6465-76"         /* a material of the products */
#define REPLACED "АБВГ.469535.001-01"         /* an assembly developed by sidorova, unchecked */
#define CHECKED_TREE "АБВГ.301412.001"        /* a checked product */
#define CHECKED_SUB "АБВГ.469535.001"         /* a checked sub-assembly of it */
#define UNUSED_DENSITY "Фторопласт"           /* a density no material points at */
#define SPARE_SCREW "Винт М9 лишний"          /* a mechanical component the action adds unused */
#define SPARE_CODE "ЛИШН-1"                   /* a replacement row the action adds unused */
#define BOARD "АБВГ.469535.002"               /* an approved board with designators */
#define KIT_CODE "Р1-12-0,125-1 кОм±5%-Т"      /* a resistor's code of the kit's manufacturer */
#define KIT_MNF "АО «Эркон»"
#define FREE_CODE "00-00004713"               /* an external code no record uses */
#define MNF_CODE "DIN 125 A3"                 /* a manufacturer's code of a washer, without suppliers */
#define NEW_SUPPLIER "ООО «ЧИП и ДИП»"         /* a supplier of none of the mechanical components */

} // namespace
