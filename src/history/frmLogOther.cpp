/*
 * Three history windows built on the common frame: changes of D28 entries, of specification status
 * and of components. Each constructor describes its columns, boxes and panels, then calls Load,
 * which calls back into the overrides for the status bar, the first steps, the query and the rows.
 * The D28 window opens with no table chosen and waits for a panel click, the component window
 * opens with panels already pressed, and the status window is narrowed by date and boxes alone.
 * All three hold Ses().NoCbEvents while refilling their boxes and call Reselected after each
 * filler, so the conditions are current before the list is read.
 */
#include "history/frmLogOther.h"
#include "startup/Services.h"

#include "controls/cListView.h"
#include "history/HistoryCalls.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QPointer>
#include <QTime>

using mMain::NzStr;

namespace {

// Gives CellTime its slow path: a Null becomes an empty text, a date value its time, and anything
// else its plain text.
QString TimeText(const QVariant& v)
{
    if (dao::IsNull(v))
        return QString();
    // canConvert speaks only of the type; a string can be convertible and still hold no date, so
    // validity is tested as well.
    if (v.canConvert<QDateTime>() && v.toDateTime().isValid())
        return v.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    return NzStr(v);
}

} // namespace

// ================================================================ frmLogD28

frmLogD28::frmLogD28(QWidget* parent) : frmLogBase(parent)
{
    setObjectName(QStringLiteral("frmLogD28"));
    setWindowTitle(QStringLiteral("  История изменения Д28"));
    m_formName = QStringLiteral("frmLogD28");
    m_table = QStringLiteral("LogD28");
    m_slot = mHistory::kSlotLogD28;
    m_menuItem = mHistory::kMenuLogD28;
    m_taskPanel = mHistory::kSlotLogD28;
    m_captions = QStringLiteral("ID,Дата,PartNumber,VarnikCode,Производитель,Код Производителя,Действие,Результат,"
                                "Автор,Группа,Табл");
    // Columns 0 and 10, the ID and the table code, have zero width but are still filled by AddRow,
    // so the widths and captions must keep eleven entries each.
    m_widths = {0, 60, 180, 80, 80, 90, 100, 100, 70, 60, 0};
    m_boxDefs = {{2, true, QStringLiteral("PartNumb")},   {3, true, QStringLiteral("KodName")},
                 {4, true, QStringLiteral("MnfName")},    {5, true, QStringLiteral("MnfKod")},
                 {6, false, QStringLiteral("ChangeType")}, {8, false, QStringLiteral("Author")},
                 {9, false, QStringLiteral("clGroup")}};
    m_condOrder = {2, 3, 4, 5, 6, 9, 8};
    m_groups = {{QStringLiteral("Запись в Д28"), 2, 5},
                {QStringLiteral("Содержание изменения"), 6, 7},
                {QStringLiteral("Доп. фильтры"), 8, 9}};
    // Nine entries for the eight panels of CreateStatusBar, since index 0 is unused; panels
    // without a role here keep None.
    m_panelDefs.resize(9);
    m_panelDefs[3] = {PanelRole::Toggle, 3};
    m_panelDefs[4] = {PanelRole::Toggle, 4};
    m_panelDefs[5] = {PanelRole::Toggle, 5};
    m_panelDefs[7] = {PanelRole::Exclusive, 7};
    m_tableCondPrefix = QStringLiteral(" WHERE D28Tabl IN (");
    // Must come last: Load reads the members set above and calls the overrides of this class.
    Load();
}

frmLogD28::~frmLogD28() = default;

void frmLogD28::CreateStatusBar()
{
    StBarLV = new LogStatusBar(this);
    // The two hidden panels take numbers 1 and 2, so the visible ones start at 3 and match the
    // indexes in m_panelDefs, where panel number and code are the same. Adding or dropping a panel
    // shifts every number after it.
    StBarLV->AddPanel(QString(), QString(), 10, 0, false);
    StBarLV->AddPanel(QString(), QString(), 10, 0, false);
    StBarLV->AddPanel(QStringLiteral("ПКИК"), QStringLiteral("Покупные изделия конструктора"), 40, 2);
    StBarLV->AddPanel(QStringLiteral("ПКИР"), QStringLiteral("Покупные изделия радиста"), 40, 2);
    StBarLV->AddPanel(QStringLiteral("Материал-С"), QStringLiteral("Материал из спецификации"), 70, 2);
    StBarLV->AddPanel(QString(), QString(), 30, 0);
    StBarLV->AddPanel(QStringLiteral("Материал-Д"), QStringLiteral("Материал детали"), 70, 2);
    StBarLV->AddPanel(QString(), QString(), 0, 0, true, false, 96);
}

void frmLogD28::WindowSteps()
{
    setWindowTitle(QStringLiteral(" История изменения Д28 "));
    // All table panels start released, so there is nothing to list yet; AfterPanels enables the
    // boxes and fills the list once a panel is pressed.
    SetFiltersEnabled(false);
}

QString frmLogD28::OrderBy() const { return QStringLiteral(" ORDER BY Date ,PartNumb, MnfName"); }

void frmLogD28::AddRow(const dao::Row& rs, mMain::RowFields& F)
{
    // Cells are appended one after another, so their order is the column order of m_captions: the
    // ID, the day, then the nine named fields for columns 2 to 10.
    BeginRowUtf8();
    CellWhole(rs, F(rs, "ID"));
    CellDay(rs.Integer(F(rs, "Date")));
    for (const char* name :
         {"PartNumb", "KodName", "MnfName", "MnfKod", "ChangeType", "Result", "Author", "clGroup", "D28Tabl"})
        CellText(rs, F(rs, name));
    AddListRowUtf8();
}

void frmLogD28::FillLV(bool)
{
    // The filter lists are re-read only when the date range or the table panels change.
    frmLogBase::FillLV(false);
}

void frmLogD28::AfterPanels(bool AnyCode)
{
    LV->Clear();
    if (AnyCode) {
        SetFiltersEnabled(true);
        try {
            // The boxes are refilled before the list because their reselection recomputes the
            // conditions the list query uses.
            RefillFilters();
        } catch (const osl::Error& e) {
            // A throw leaves RefillFilters before its last line, so box events are switched on
            // again here. The list is then still filled, with the conditions as they stand.
            Ses().NoCbEvents = false;
            ui::MsgBox(e.description(), ui::vbOKOnly);
        }
        FillLV(false);
    } else {
        // An empty table condition is what FillPartFilters takes as no table chosen.
        m_tableCond.clear();
        SetFiltersEnabled(false);
    }
}

void frmLogD28::RefillFilters()
{
    // The fillers get the date and table conditions only, so a choice in one box does not shorten
    // the lists of the others.
    Ses().NoCbEvents = true;
    mLog::FillColumnFilter(m_table, m_cb[8], m_tableCond, QStringLiteral("Author"), m_dateCond);
    Reselected(8);
    FillPartFilters();
    mLog::FillChangeTypeFilter(m_table, m_cb[6], m_dateCond, m_tableCond);
    Reselected(6);
    mLog::FillColumnFilter(m_table, m_cb[9], m_tableCond, QStringLiteral("clGroup"), m_dateCond);
    Reselected(9);
    Ses().NoCbEvents = false;
}

// Fills boxes 2 to 5 from one query instead of four. With no table condition or no database the
// value lists stay empty, but the boxes are still refilled and reselected.
void frmLogD28::FillPartFilters()
{
    QStringList values[4];
    if (!m_tableCond.isEmpty() && Ses().DB) {
        QVariantList params;
        // DISTINCT covers the four fields together, so a part number with two manufacturers comes
        // back in two rows. FillerWhere also supplies params and must run before the recordset is
        // opened.
        const QString sql = QStringLiteral("SELECT DISTINCT PartNumb, KodName, MnfName, MnfKod FROM LogD28 ") +
                            mLog::FillerWhere(m_tableCond, m_dateCond, params);
        dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
        for (int k = 0; k < 4; ++k)
            mLog::Collect(rs, k, values[k]);
        rs.Close();
        for (auto& v : values)
            if (v.size() > 1)
                mSort::QuickSort(v, 0, static_cast<int>(v.size()) - 1);
    }
    QString remembered[4];
    // Box 2 decides for all four: if it is empty, this counts as the first fill and each box
    // starts at "*"; otherwise each keeps its own text. The texts are read before the first box is
    // refilled.
    const bool first = m_cb[2]->currentText().isEmpty();
    for (int k = 0; k < 4; ++k)
        remembered[k] = first ? QStringLiteral("*") : m_cb[2 + k]->currentText();
    for (int k = 0; k < 4; ++k) {
        mLog::RefillBox(m_cb[2 + k], values[k], remembered[k]);
        Reselected(2 + k);
    }
}

// ================================================================ frmLogSign

frmLogSign::frmLogSign(QWidget* parent) : frmLogBase(parent)
{
    setObjectName(QStringLiteral("frmLogSign"));
    setWindowTitle(QStringLiteral("  История изменения статуса спецификаций"));
    m_formName = QStringLiteral("frmLogSign");
    m_table = QStringLiteral("LogSign");
    m_slot = mHistory::kSlotLogSign;
    m_menuItem = mHistory::kMenuLogSign;
    m_taskPanel = mHistory::kSlotLogSign;
    m_captions = QStringLiteral("ID,Дата,Обозначение,Наименование,Действие,Было, Стало");
    m_widths = {0, 60, 200, 90, 110, 80, 80};
    m_boxDefs = {{2, true, QStringLiteral("PartNumb")}, {3, true, QStringLiteral("KodName")},
                 {4, false, QStringLiteral("ChangeType")}, {5, false, QStringLiteral("Old")},
                 {6, false, QStringLiteral("New")}};
    m_condOrder = {2, 3, 4, 5, 6};
    m_groups = {{QStringLiteral("Спецификация"), 2, 3}, {QStringLiteral("Доп. фильтры"), 4, 6}};
    // No panels and no table condition prefix are set for this window, so its fillers are given an
    // empty table condition.
    Load();
}

void frmLogSign::WindowSteps()
{
    setWindowTitle(QStringLiteral(" История подписи/утверждения спецификаций "));
    FillLV(true);
}

QString frmLogSign::OrderBy() const { return QStringLiteral(" ORDER BY PartNumb"); }

void frmLogSign::AddRow(const dao::Row& rs, mMain::RowFields& F)
{
    // The five named fields fill columns 2 to 6, in the order of m_captions.
    BeginRowUtf8();
    CellWhole(rs, F(rs, "ID"));
    CellDay(rs.Integer(F(rs, "Date")));
    for (const char* name : {"PartNumb", "KodName", "ChangeType", "Old", "New"})
        CellText(rs, F(rs, name));
    AddListRowUtf8();
}

void frmLogSign::RefillFilters()
{
    Ses().NoCbEvents = true;
    mLog::FillCbPair(m_table, QStringLiteral("PartNumb"), QStringLiteral("KodName"), m_cb[2], m_cb[3], QString(),
                     m_dateCond);
    Reselected(2);
    Reselected(3);
    mLog::FillChangeTypeFilter(m_table, m_cb[4], m_dateCond, QString());
    Reselected(4);
    mLog::FillColumnFilter(m_table, m_cb[5], QString(), QStringLiteral("Old"), m_dateCond);
    Reselected(5);
    mLog::FillColumnFilter(m_table, m_cb[6], QString(), QStringLiteral("New"), m_dateCond);
    Reselected(6);
    Ses().NoCbEvents = false;
}

// Runs first from WindowSteps, inside the constructor's Load, so creating the window also shows
// it. Later refills, including those asked for by key through RefillOnly, raise it and give the
// list the focus again.
void frmLogSign::FillLV(bool RefillFilterLists)
{
    frmLogBase::FillLV(RefillFilterLists);
    // The refill also brings the window forward.
    if (!isVisible())
        show();
    raise();
    if (LV)
        LV->SetFocus();
    Svc().SetTaskPanelVisible(m_taskPanel, true);
}

// ================================================================ frmLogItem

frmLogItem::frmLogItem(QWidget* parent) : frmLogBase(parent)
{
    setObjectName(QStringLiteral("frmLogItem"));
    setWindowTitle(QStringLiteral("  История изменения компонентов"));
    m_formName = QStringLiteral("frmLogItem");
    m_table = QStringLiteral("LogItem");
    m_slot = mHistory::kSlotLogItem;
    m_menuItem = mHistory::kMenuLogItem;
    m_taskPanel = mHistory::kSlotLogItem;
    m_captions = QStringLiteral("ID,Дата,Обозначение,Наименование,Действие,Было,Стало,Автор,Время");
    m_widths = {0, 60, 90, 90, 80, 60, 45, 90, 0};
    // Column 5, the old value, has no box. Box 7 names its table because the statement joins
    // LogItem with LogAction.
    m_boxDefs = {{2, true, QStringLiteral("ItemPN")}, {3, true, QStringLiteral("ItemKN")},
                 {4, false, QStringLiteral("ChangeType")}, {6, true, QStringLiteral("New")},
                 {7, false, QStringLiteral("LogItem.Author")}};
    m_condOrder = {2, 3, 4, 6, 7};
    m_groups = {{QStringLiteral("Компонент"), 2, 3},
                {QStringLiteral("Содержание изменения"), 4, 6},
                {QStringLiteral("Доп.фильтр"), 7, 7}};
    m_panelDefs.resize(6);
    // Codes run one ahead of the panels: panel 1 stands for code 2, panel 4 for code 5. The last
    // panel only fills the bar and keeps no role.
    for (int k = 1; k <= 4; ++k)
        m_panelDefs[k] = {PanelRole::Toggle, k + 1};
    m_tableCondPrefix = QStringLiteral(" WHERE ItemTabl IN (");
    Load();
}

void frmLogItem::CreateStatusBar()
{
    // Own items and both kinds of purchased components are shown when the window opens.
    StBarLV = new LogStatusBar(this);
    StBarLV->AddPanel(QStringLiteral("ДСИ"), QStringLiteral("Сборочные единицы и Детали"), 35, 1);
    StBarLV->AddPanel(QStringLiteral("ПКИK"), QStringLiteral("Покупные изделия конструктора"), 40, 1);
    StBarLV->AddPanel(QStringLiteral("ПКИР"), QStringLiteral("Покупные изделия радиста"), 40, 1);
    StBarLV->AddPanel(QStringLiteral("Материалы"), QString(), 70, 2);
    StBarLV->AddPanel(QString(), QString(), 0, 0, true, false, 96);
    // The panels were pressed without a click, so the condition is computed here, before
    // WindowSteps makes the first fill. Panels 1 to 3 are pressed, which selects codes 2, 3 and 4.
    ComputeTableCond();
}

void frmLogItem::WindowSteps() { FillLV(true); }

// Time still means the table's field here, since the statement names its expression TimeOfDay.
QString frmLogItem::OrderBy() const { return QStringLiteral(" ORDER BY Date ,ItemPN, Time"); }

// AddRow reads these fields by position, so a change in their order must be made there and in
// m_captions too. The inner join leaves out rows whose ActionID has no LogAction.
QString frmLogItem::SelectText() const
{
    // The shown fields alone, in the list's order; the time as an expression that gives the field as
    // it is, so that both engines hand over its plain value: the day number, not a date made for
    // every row.
    return QStringLiteral("SELECT LogItem.ID, LogItem.Date, LogItem.ItemPN, LogItem.ItemKN, LogAction.ChangeType, "
                          "LogItem.Old, LogItem.New, LogItem.Author, IIf(LogItem.Time Is Null, Null, LogItem.Time) AS "
                          "TimeOfDay FROM LogAction INNER JOIN LogItem ON LogAction.ID = LogItem.ActionID");
}

void frmLogItem::AddRow(const dao::Row& rs, mMain::RowFields&)
{
    BeginRowUtf8();
    CellWhole(rs, 0);
    CellDay(rs.Integer(1));
    // Positions 2 to 7 are ItemPN, ItemKN, ChangeType, Old, New and Author, as SelectText lists
    // them.
    for (int i = 2; i <= 7; ++i)
        CellText(rs, i);
    // A day number ending in .25 gives 06:00:00; values that are not plain day numbers go through
    // TimeText.
    CellTime(rs, 8, TimeText);
    AddListRowUtf8();
}

void frmLogItem::RefillFilters()
{
    // Every list here is limited by the pressed panels as well as the dates, so m_tableCond must
    // be up to date before this runs.
    Ses().NoCbEvents = true;
    mLog::FillColumnFilter(m_table, m_cb[6], m_tableCond, QStringLiteral("New"), m_dateCond);
    Reselected(6);
    mLog::FillColumnFilter(m_table, m_cb[7], m_tableCond, QStringLiteral("Author"), m_dateCond);
    Reselected(7);
    mLog::FillCbPair(m_table, QStringLiteral("ItemPN"), QStringLiteral("ItemKN"), m_cb[2], m_cb[3], m_tableCond,
                     m_dateCond);
    Reselected(2);
    Reselected(3);
    mLog::FillChangeTypeFilter(m_table, m_cb[4], m_dateCond, m_tableCond);
    Reselected(4);
    Ses().NoCbEvents = false;
}
