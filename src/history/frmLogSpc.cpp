/*
 * Shows the specification journal as a filtered list and lets users with the edit right change the
 * notice number in place. The constructor describes columns, filter boxes and status panels by
 * number and then loads the window; SelectText and AddRow depend on the same field order. Mouse
 * movement records the cell under the pointer, a double click opens cbEdit over that cell, and
 * EndLVCedit closes it again. Enter, a mouse press in the list or loss of focus saves the text to
 * the database, while Escape drops it.
 */
#include "history/frmLogSpc.h"

#include "controls/cListView.h"
#include "history/HistoryCalls.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeView>

frmLogSpc::frmLogSpc(QWidget* parent) : frmLogBase(parent)
{
    setObjectName(QStringLiteral("frmLogSpc"));
    m_formName = QStringLiteral("frmLogSpc");
    m_table = QStringLiteral("LogSpc");
    m_slot = mHistory::kSlotLogSpc;
    m_menuItem = mHistory::kMenuLogSpc;
    m_taskPanel = mHistory::kSlotLogSpc;
    // Captions and widths run in parallel, fourteen of each, numbered from 0. These numbers recur
    // below and in the edit code: column 12 is the notice number, so a column put in before it
    // shifts the filter boxes, the groups and the editable cell.
    m_captions = QStringLiteral("ID,Дата,Обозначение,Наименование,Исполнения,Действие,Поз.,Обозначение,"
                                "Наименование/Код производителя,Было,Стало,Автор,№ Изв.,Время");
    m_widths = {0, 60, 90, 90, 80, 60, 45, 90, 90, 60, 50, 50, 60, 0};
    // The first number of an entry is both the list column and the index in m_cb that
    // RefillFilters uses; the text is the SQL column the box stands for.
    m_boxDefs = {{2, true, QStringLiteral("AssmPN")},       {3, true, QStringLiteral("AssmKN")},
                 {5, false, QStringLiteral("ChangeType")},  {7, true, QStringLiteral("PartPN")},
                 {8, true, QStringLiteral("PartKN")},       {11, false, QStringLiteral("LogSpc.Author")},
                 {12, false, QStringLiteral("NomerIzv")}};
    m_condOrder = {2, 3, 5, 7, 8, 11, 12};
    m_groups = {{QStringLiteral("Спецификация"), 2, 4},
                {QStringLiteral("Содержание изменения"), 5, 10},
                {QStringLiteral("Доп. фильтры"), 11, 12}};
    // Indexes follow the panel numbers of CreateStatusBar, which start at 1, so entry 0 stays
    // unused. Panels 1 to 6 get the values 0 to 5 and panel 8 gets 7; panels 7 and 9 keep the
    // default definition.
    m_panelDefs.resize(10);
    for (int i = 1; i <= 6; ++i)
        m_panelDefs[i] = {PanelRole::Toggle, i - 1};
    m_panelDefs[8] = {PanelRole::Exclusive, 7};
    // The bracket is left open on purpose: the code that completes the condition has to add the
    // values and close it.
    m_tableCondPrefix = QStringLiteral(" WHERE SpcTabl IN (");
    // Comes last so that the fields above already hold this journal's values. Virtual calls made
    // from here reach the overrides of this class, since its own constructor body is running.
    Load();
}

// The order of the AddPanel calls fixes the panel numbers. m_panelDefs relies on them, and
// IsEditCell writes its hint to number 9, the last one.
void frmLogSpc::CreateStatusBar()
{
    StBarLV = new LogStatusBar(this);
    StBarLV->AddPanel(QStringLiteral("Документ"), QStringLiteral("Сборочные чертежи, схемы, таблицы ..."), 60, 2,
                      true, true);
    StBarLV->AddPanel(QStringLiteral("Сборка"), QString(), 50, 2);
    StBarLV->AddPanel(QStringLiteral("Деталь"), QString(), 50, 2);
    StBarLV->AddPanel(QStringLiteral("ПКИK"), QStringLiteral("Покупные изделия конструктора"), 40, 2, true, true);
    StBarLV->AddPanel(QStringLiteral("ПКИР"), QStringLiteral("Покупные изделия радиста"), 40, 2);
    StBarLV->AddPanel(QStringLiteral("Материал"), QStringLiteral("Материалы, входящие в сборки"), 60, 2);
    StBarLV->AddPanel(QString(), QString(), 20, 0, false);
    // Part materials are journalled but this view keeps their panel hidden.
    StBarLV->AddPanel(QStringLiteral("Материал-Д"), QStringLiteral("Материалы, входящие в детали"), 70, 2, false);
    StBarLV->AddPanel(QString(), QString(), 0, 0, true, false, 96);
}

void frmLogSpc::WindowSteps()
{
    Ctl().colLV.Add(ObjectKey(LV->hWnd()), LV);
    // As a child of the viewport the editor shares its coordinates, so StartLVCedit can place it
    // straight from the cell's rectangle.
    cbEdit = new QComboBox(LV->Viewport());
    cbEdit->setEditable(true);
    cbEdit->setInsertPolicy(QComboBox::NoInsert);
    cbEdit->hide();
    cbEdit->installEventFilter(this);
    // Keys typed in an editable combo box go to its line edit, so the filter has to watch that as
    // well as the box.
    cbEdit->lineEdit()->installEventFilter(this);

    m_editRight = rights::EditsSpecs(Ses().UserRights);
    LV->PossibleEdit(m_editRight);
    SetFiltersEnabled(false);
    setWindowTitle(m_editRight ? QStringLiteral(" История изменения спецификаций ")
                               : QStringLiteral(" История изменения спецификаций (просмотр)"));
    connect(LV, &cListView::MouseMove, this, [this](int x, int y, int) { ListMouseMove(x, y); });
    // Opens the cell recorded by the last ListMouseMove, not one worked out from the click, so
    // m_moveItem and m_moveSubItem must be current.
    connect(LV, &cListView::DblClick, this, [this](int, int, int b) {
        if (b == 1 && m_editRight && m_moveEditable && !m_editOpen)
            StartLVCedit(m_moveItem, m_moveSubItem);
    });
    connect(LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        if (m_editOpen)
            EndLVCedit(false);
    });
}

// Time comes after the assembly, so the changes of one assembly on one day stand together in the
// order they were made.
QString frmLogSpc::OrderBy() const { return QStringLiteral(" ORDER BY Date ,AssmPN, Time"); }

namespace {

// A null time gives an empty text. Where Qt can convert the value to a date-time, just its clock
// part is kept, as in 14:05:09; a plain number goes through NzStr.
QString SpcTimeText(const QVariant& time)
{
    if (dao::IsNull(time))
        return QString();
    return time.canConvert<QDateTime>() ? time.toDateTime().time().toString(QStringLiteral("HH:mm:ss"))
                                        : mMain::NzStr(time);
}

} // namespace

// AddRow reads these fields by position, 0 to 14, so a change of order here needs the same change
// there. The inner join leaves out journal rows whose ActionID has no match in LogAction.
QString frmLogSpc::SelectText() const
{
    // The shown fields alone, in the list's order; the time as an expression that gives the field as
    // it is, so that both engines hand over its plain value: the day number, not a date made for
    // every row.
    return QStringLiteral("SELECT LogSpc.SpcTabl, LogSpc.ID, LogSpc.Date, LogSpc.AssmPN, LogSpc.AssmKN, LogSpc.Isp, "
                          "LogAction.ChangeType, LogSpc.PozN, LogSpc.PartPN, LogSpc.PartKN, LogSpc.Old, LogSpc.New, "
                          "LogSpc.Author, LogSpc.NomerIzv, IIf(LogSpc.Time Is Null, Null, LogSpc.Time) AS TimeOfDay "
                          "FROM LogAction INNER JOIN LogSpc ON LogAction.ID = LogSpc.ActionID");
}

void frmLogSpc::AddRow(const dao::Row& rs, mMain::RowFields&)
{
    BeginRowUtf8();
    // Table number and row ID share the hidden first cell, as in "2,1250". EndLVCedit takes the
    // part after the comma to find the row again.
    CellJoined(rs, 0, ',', 1);
    CellDay(rs.Integer(2));
    // From here on the list column is one less than the field number: field 13, NomerIzv, lands in
    // column 12.
    for (int i = 3; i <= 13; ++i)
        CellText(rs, i);
    CellTime(rs, 14, SpcTimeText);
    AddListRowUtf8();
}

void frmLogSpc::RefillFilters()
{
    Ses().NoCbEvents = true;
    mLog::FillCbPair(m_table, QStringLiteral("AssmPN"), QStringLiteral("AssmKN"), m_cb[2], m_cb[3], m_tableCond,
                     m_dateCond);
    Reselected(2);
    Reselected(3);
    // The change types of every table within the range.
    mLog::FillChangeTypeFilter(m_table, m_cb[5], m_dateCond, QString());
    Reselected(5);
    mLog::FillCbPair(m_table, QStringLiteral("PartPN"), QStringLiteral("PartKN"), m_cb[7], m_cb[8], m_tableCond,
                     m_dateCond);
    Reselected(7);
    Reselected(8);
    mLog::FillColumnFilter(m_table, m_cb[11], m_tableCond, QStringLiteral("Author"), m_dateCond);
    Reselected(11);
    FillNomerIzvList(m_cb[12], true);
    Ses().NoCbEvents = false;
}

// The numbers are narrowed by the table condition but not by the date range. Without a table
// condition or a database no query runs, and the box gets an empty list, with "*" alone when it is
// a filter.
void frmLogSpc::FillNomerIzvList(QComboBox* Box, bool AsFilter)
{
    QStringList values;
    if (!m_tableCond.isEmpty() && Ses().DB) {
        dao::Recordset rs =
            Db().OpenRecordset(QStringLiteral("SELECT DISTINCT NomerIzv FROM  LogSpc") + m_tableCond, {}, dao::dbOpenSnapshot);
        while (!rs.Eof()) {
            const QVariant v = rs.Fields(0);
            if (!dao::IsNull(v) && !v.toString().isEmpty())
                values << v.toString();
            rs.MoveNext();
        }
        rs.Close();
        if (values.size() > 1)
            mSort::QuickSort(values, 0, static_cast<int>(values.size()) - 1);
    }
    if (AsFilter) {
        const QString remembered = Box->currentText().isEmpty() ? QStringLiteral("*") : Box->currentText();
        mLog::RefillBox(Box, values, remembered);
        // RefillBox lowers this flag on its way out, so it is raised again for the reselection.
        Ses().NoCbEvents = true;
        Reselected(12);
        Ses().NoCbEvents = false;
    } else {
        const QSignalBlocker b(Box);
        Box->clear();
        Box->addItems(values);
        Box->setCurrentIndex(-1);
    }
}

// Besides answering, it shows or clears the double-click hint in the status bar, so each call has
// a visible effect.
bool frmLogSpc::IsEditCell(int Item, int SubItem)
{
    const bool edit = Item >= 0 && SubItem == 12;
    if (StBarLV)
        StBarLV->SetText(9, edit ? QStringLiteral("DblClick - редактирование") : QString());
    return edit;
}

void frmLogSpc::ListMouseMove(int x, int y)
{
    if (!m_editRight)
        return;
    int item = -1, sub = -1;
    LV->GetItemFromPos(x, y, item, sub);
    if (m_moveEditable)
        LV->hWnd()->viewport()->setCursor(Qt::PointingHandCursor);
    // Nothing is redrawn while the pointer stays within one cell. The remembered position starts
    // at -2, which differs from the -1 used for no item, so the first move is handled even over
    // empty space.
    if (item == m_moveItem && sub == m_moveSubItem)
        return;
    if (m_moveItem >= 0)
        LV->RedrawItem(m_moveItem);
    LV->ClearFocusRect();
    m_moveItem = item;
    m_moveSubItem = sub;
    m_moveEditable = IsEditCell(item, sub);
    LV->hWnd()->viewport()->setCursor(m_moveEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_moveEditable && !m_editOpen)
        LV->DrawFocusRect(item, sub);
}

void frmLogSpc::StartLVCedit(int Item, int SubItem)
{
    if (!m_editRight || Item < 0 || Item >= LV->count() || SubItem != 12)
        return;
    try {
        // The edited cell is kept apart from the cell under the pointer, which goes on changing
        // while the editor is open.
        m_editItem = Item;
        m_editSubItem = SubItem;
        int l = 0, t = 0, r = 0, b = 0;
        LV->GetSubItemRect(Item, SubItem, LVIR_BOUNDS, l, t, r, b);
        // Small cells get a usable editor: a cell 30 wide and 17 high is covered by a box of 40 by
        // 21.
        cbEdit->setGeometry(l, t, std::max(r - l, 40), std::max(b - t, 21));
        // Filling clears the box, so the cell's present text can be set only afterwards.
        FillNomerIzvList(cbEdit, false);
        cbEdit->setEditText(LV->ItemText(SubItem, Item));
        m_editOpen = true;
        cbEdit->show();
        cbEdit->setFocus();
    } catch (const osl::Error& e) {
        m_editOpen = false;
        cbEdit->hide();
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

void frmLogSpc::EndLVCedit(bool Cancel)
{
    if (!m_editOpen)
        return;
    // Must be lowered before hide: hiding the focused editor sends a FocusOut, and with the flag
    // still up eventFilter would call this method again and save a cancelled edit.
    m_editOpen = false;
    cbEdit->hide();
    if (Cancel)
        return;
    const int item = m_editItem;
    if (item < 0 || item >= LV->count())
        return;
    const QString newText = cbEdit->currentText().trimmed();
    const QString oldText = LV->ItemText(m_editSubItem, item).trimmed();
    // An empty text counts as no change, so a number can be replaced here but not erased.
    if (newText.isEmpty() || newText == oldText)
        return;
    const QString key = LV->ItemCaption(item);
    // Takes what follows the first comma of the key, so "2,1250" gives 1250.
    const qint64 id = key.section(QLatin1Char(','), 1).toLongLong();
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM LogSpc WHERE ID=?"), {id});
        // The row may have gone from the table since the list was filled; the user is then told to
        // reload and the cell keeps its old text.
        if (rs.Eof()) {
            rs.Close();
            ui::MsgBox(QStringLiteral("Данные в Редакторе не совпадают с Базой\r\rПопробуйте перегрузить Редактор"),
                       ui::vbOKOnly);
            return;
        }
        rs.Edit();
        rs.SetField(QStringLiteral("NomerIzv"), newText);
        rs.Update();
        rs.Close();
        // The list follows only after Update has succeeded; an osl::Error before this leaves the
        // old number on show.
        LV->ItemText(m_editSubItem, item, newText);
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("frmLogSpc:EndLVCedit"));
    }
}

void frmLogSpc::FilterFocusIn(int)
{
    // An edit still open at this point is dropped, whereas the editor's own loss of focus saves
    // it.
    if (m_editOpen)
        EndLVCedit(true);
}

bool frmLogSpc::eventFilter(QObject* o, QEvent* e)
{
    if (cbEdit && (o == cbEdit || o == cbEdit->lineEdit())) {
        if (e->type() == QEvent::KeyPress && o == cbEdit->lineEdit()) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EndLVCedit(false);
                // Returning true swallows the key, so neither the line edit nor the window acts on
                // it a second time.
                return true;
            }
            if (key == Qt::Key_Escape) {
                EndLVCedit(true);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut && m_editOpen) {
            auto* fe = static_cast<QFocusEvent*>(e);
            // The drop-down list of the editor takes the focus without ending the edit.
            if (fe->reason() != Qt::PopupFocusReason && !cbEdit->isAncestorOf(QApplication::focusWidget()))
                EndLVCedit(false);
        }
        return false;
    }
    return frmLogBase::eventFilter(o, e);
}
