/*
 * Shows the question and answer journal on the common history frame. The constructor describes the
 * window and hands over to Load, which calls back into the overrides here; WindowSteps fills the
 * filter boxes before the list, because the query is made from the boxes' conditions. AddRow greys
 * locked rows, and deletion later relies on that colour and on the ID kept as the row's caption.
 * Mouse moves drive the tooltips of the two long text columns.
 */
#include "history/frmLogMsg.h"

#include "controls/cListView.h"
#include "controls/cToolTip.h"
#include "history/HistoryCalls.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QTreeView>

using mMain::NzStr;


frmLogMsg::frmLogMsg(QWidget* parent) : frmLogBase(parent)
{
    setObjectName(QStringLiteral("frmLogMsg"));
    setWindowTitle(QStringLiteral("  История сообщений"));
    m_formName = QStringLiteral("frmLogMsg");
    m_table = QStringLiteral("LogMsg");
    m_slot = mHistory::kSlotLogMsg;
    m_menuItem = mHistory::kMenuLogMsg;
    m_taskPanel = 0;
    m_captions = QStringLiteral("ID,Создан,От кого,Кому,Обозначение,Наименование,Содержание,Получен,Отправлен,"
                                "Кто ответил,Содержание");
    m_widths = {0, 60, 80, 80, 90, 90, 180, 60, 60, 80, 180};
    m_boxDefs = {{2, false, QStringLiteral("FromV")},
                 {3, false, QStringLiteral("ToV")},
                 {4, true, QStringLiteral("AssmPN"), true},
                 {5, true, QStringLiteral("AssmKN"), true}};
    m_condOrder = {4, 5, 2, 3};
    m_groups = {{QStringLiteral("Вопрос"), 2, 7}, {QStringLiteral("Ответ"), 8, 10}};
    // Load calls virtual methods, so it runs here, where the object is already a frmLogMsg, and
    // after every member above is set.
    Load();
}

void frmLogMsg::WindowSteps()
{
    LV->CurrDataType(mHistory::kDataTypeLogMsg);
    connect(LV, &cListView::MouseMove, this, [this](int x, int y, int) { ListMouseMove(x, y); });
    RefillFilters();
    FillLV();
}

void frmLogMsg::RefillFilters()
{
    // Box events are held off while the lists are replaced; each filler is therefore followed by
    // Reselected, which brings that box's condition in line with its new selection.
    Ses().NoCbEvents = true;
    mLog::FillCbPair(m_table, QStringLiteral("AssmPN"), QStringLiteral("AssmKN"), m_cb[4], m_cb[5], QString(),
                     m_dateCond);
    Reselected(4);
    Reselected(5);
    mLog::FillColumnFilter(m_table, m_cb[2], QString(), QStringLiteral("FromV"), m_dateCond);
    Reselected(2);
    // Recipients from the users' list, in its order; the user's own name on the first fill.
    const QString text = m_cb[3]->currentText();
    mLog::RefillBox(m_cb[3], Ses().UserList, text.isEmpty() ? Ses().UserName : text);
    Reselected(3);
    Ses().NoCbEvents = false;
}

void frmLogMsg::FillLV(bool)
{
    if (!LV)
        return;
    LV->Clear();
    // Unread messages are shown and marked read first, so they are listed as received.
    mMain::CheckNewMessages();
    ScrollBack();
    try {
        ListRows();
    } catch (const osl::Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

void frmLogMsg::AddRow(const dao::Row& rs, mMain::RowFields& F)
{
    auto day = [&](const char* name) {
        const int i = F(rs, name);
        // A Null or 0 day gives an empty cell instead of the text of day 0.
        const qint64 d = rs.IsNull(i) ? 0 : rs.Integer(i);
        return d == 0 ? QString() : DayOf(d);
    };
    auto f = [&](const char* name) { return F.Text(rs, name); };
    const int row = AddListRow(f("ID"), {day("Date"), f("FromV"), f("ToV"), f("AssmPN"), f("AssmKN"), f("Vopros"),
                                         day("DatePV"), day("DateO"), f("FromO"), f("Otvet")});
    // The grey is also the lock mark that DeleteSelectedMsg tests.
    if (rs.Value(F(rs, "Lock")).toBool())
        LV->ItemColor(row, Ses().Colors.Grey);
}

void frmLogMsg::ListKeyDownMore(int KeyCode, int)
{
    if (KeyCode == 46)
        DeleteSelectedMsg();
}

void frmLogMsg::DeleteSelectedMsg()
{
    if (LV->SelectedCount() == 0)
        return;
    try {
        // Runs from the bottom up because removing a row shifts those below it: with rows 2 and 5
        // selected, 5 goes first and 2 keeps its index.
        for (int r = LV->count() - 1; r >= 0; --r) {
            if (!LV->ItemSelected(r))
                continue;
            if (LV->ItemText(2, r) != Ses().UserName || LV->ItemColor(r) == Ses().Colors.Grey) {
                LV->ItemSelected(r, false);
                continue;
            }
            // The row is deleted only while it is still the user's and unlocked in the database.
            const int n = Db().Execute(QStringLiteral("DELETE FROM LogMsg WHERE ID = ? AND FromV = ? AND Lock = 0"),
                                        {LV->ItemCaption(r).toLongLong(), Ses().UserName});
            // Nothing deleted means the database row no longer matches what the list shows; it
            // stays listed, only deselected.
            if (n == 0) {
                LV->ItemSelected(r, false);
                continue;
            }
            LV->RemoveItem(r);
        }
    } catch (const osl::Error& e) {
        // An error ends the loop: rows already removed stay removed, the failing row and the
        // selected ones above it remain selected.
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

void frmLogMsg::ListMouseMove(int x, int y)
{
    int item = -1, sub = -1;
    LV->GetItemFromPos(x, y, item, sub);
    if (item == m_tipItem && sub == m_tipSubItem)
        return;
    Ctl().ToolTip.reset();
    Ses().ToolTipText.clear();
    // Redrawing wipes the old focus rectangle; the index is checked because the list may have
    // shrunk since the last move.
    if (m_tipItem >= 0 && m_tipItem < LV->count())
        LV->RedrawItem(m_tipItem);
    LV->ClearFocusRect();
    m_tipItem = item;
    m_tipSubItem = sub;
    // The cell is remembered before this test, so a list that becomes active under a resting
    // pointer shows no tip until the pointer changes cell.
    if (item < 0 || (sub != 6 && sub != 10) || Ctl().LVActive != LV)
        return;
    LV->DrawFocusRect(item, sub);
    const QString text = LV->ItemText(sub, item);
    int l = 0, t = 0, r = 0, b = 0;
    LV->GetSubItemRect(item, sub, LVIR_BOUNDS, l, t, r, b);
    // A tip appears for a text with a line break or one too wide with a margin of 12: in a cell
    // 180 wide, a text of 168 gets none, one of 169 does.
    if (text.contains(QChar(13)) || (r - l) < mAPI::GetTextWidth(LV->hWnd(), text) + 12) {
        Ctl().ToolTip = std::make_unique<cToolTip>();
        const QPoint p = LV->Viewport()->mapToGlobal(QPoint(l + 20, b + 12));
        Ctl().ToolTip->AddToolTip(p.x(), p.y(), LV->hWnd(), text, true);
    }
}
