// The main window's list: its columns and four layouts, the fills of a specification, a part's
// materials, a bill of material and the class lists, the list's status bar, cell tracking with its
// hints, the column sort, the in-place editors with their keys and the hand-over of an edited
// value, the change notices of the where-used window, and the raw events of the list and its header.

#include "mainwindow/frmMain.h"

#include "controls/PictureBox.h"
#include "controls/mImageLists.h"
#include "startup/Services.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {

// Column widths of the four view kinds (class list, specification, bill of material, part) and the
// columns whose divider the user may not drag.
const int kWidths[4][14] = {
    {0, 0, 0, 0, 0, 0, 120, 200, 0, 0, 140, 80, 0, 0},
    {0, 0, 0, 0, 50, 40, 100, 160, 40, 0, 100, 80, 80, 80},
    {0, 0, 50, 190, 0, 0, 140, 150, 40, 0, 100, 0, 80, 80},
    {0, 0, 50, 150, 0, 0, 0, 140, 40, 0, 100, 0, 80, 80},
};
const bool kLocked[4][14] = {
    {true, false, true, true, true, true, false, false, true, true, false, false, false, false},
    {false, false, false, false, false, false, false, false, false, true, false, false, false, false},
    {false, false, false, false, true, true, false, false, false, true, false, true, false, false},
    {false, false, false, false, true, true, false, false, false, true, false, true, false, false},
};

constexpr int kUnsavedRow = RGB(232, 238, 242);

// The fields a class list shows, from a class and its own items.
const QString kClassItemSelect = QStringLiteral(
    "SELECT Item.ID, Item.PartNumb, Item.Signature, ClsItem.clGroup, ClsItem.clName, Item.KodName, Item.Descript, "
    "Item.Drawing FROM ClassDSI AS ClsItem INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID");

const QString kSelect = QStringLiteral("SELECT ");

// Rows of a list that fill what it shows: the height its window gives it below its header, never
// more than the screen's, at the height its delegate gives every row (at least a line of the list's
// font), and one more, so that a longer list shows its scroll bar from the first paint.
int FirstScreenRows(cListView& lv)
{
    QTreeView* view = lv.hWnd();
    const QScreen* screen = view ? view->screen() : nullptr;
    if (!screen)
        return 0;
    int height = screen->availableGeometry().height();
    if (view->height() > 0) {
        int shown = view->height() - 2 * view->frameWidth();
        if (!view->isHeaderHidden())
            shown -= view->header()->sizeHint().height();
        height = std::clamp(shown, 0, height);
    }
    int row = view->fontMetrics().height();
    if (const QAbstractItemDelegate* d = view->itemDelegate())
        row = std::max(row, d->sizeHint(QStyleOptionViewItem(), QModelIndex()).height());
    return height / std::max(1, row) + 1;
}

// A class list's failure: the error number, source and description in a box with OK only.
void ShowClassListError(const std::exception& e)
{
    if (const auto* err = dynamic_cast<const osl::Error*>(&e))
        ui::MsgBox(QString::number(err->number()) + QStringLiteral("\r") + err->source() + QStringLiteral("\r")
                   + err->description());
    else
        ui::MsgBox(QStringLiteral("0\r\r") + mMain::ErrDescription(e));
}

// Reads the rest of the class listed at start-up in the idle time after the list's first paint,
// or at once when the user first acts, before the input reaches any window (no command ever sees
// a class list without its rest).
class ClassRestWatch : public QObject {
public:
    ClassRestWatch(frmMain* owner, QWidget* viewport) : QObject(owner), m_owner(owner), m_viewport(viewport)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Paint:
            if (watched == m_viewport && !m_queued) {
                m_queued = true;
                QTimer::singleShot(0, m_owner, [o = m_owner] { o->SettleClassList(); });
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            m_owner->SettleClassList();
            break;
        default:
            break;
        }
        return false;
    }

private:
    frmMain* m_owner;
    QPointer<QWidget> m_viewport;
    bool m_queued = false;
};

template <class F>
void Guard(F&& f, const QString& title = QString())
{
    try {
        f();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, title);
    }
}

// Hands the key events of the editors and the mouse events of the list's header to the window.
class ListEventFilter : public QObject {
public:
    ListEventFilter(frmMain* owner) : QObject(owner), m_owner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        QWidget* w = qobject_cast<QWidget*>(watched);
        if (!w || !m_owner->LV)
            return false;
        QHeaderView* h = m_owner->LV->HeaderhWnd();
        if (h && w == h->viewport())
            return m_owner->LVWndProc(w, e);
        if (e->type() != QEvent::KeyPress)
            return false;
        bool handled = false;
        Guard([&] {
            handled = mSpcEdit::RouteCellEditorKey(
                m_owner->Editors(), w, *static_cast<QKeyEvent*>(e),
                [this](QWidget* ed, int k) { return m_owner->Editor_KeyDown(ed, k); },
                [this](QWidget* ed, int a) { return m_owner->Editor_KeyPress(ed, a); },
                [this](bool back) { m_owner->Editor_Tab(back); });
        });
        return handled;
    }

private:
    frmMain* m_owner;
};

// The header section whose divider lies at x, as the header itself finds it; -1 when none.
int DividerAt(QHeaderView* h, int x)
{
    int visual = h->visualIndexAt(x);
    if (visual < 0)
        return -1;
    const int log = h->logicalIndex(visual);
    const int pos = h->sectionViewportPosition(log);
    const int grip = h->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, h);
    if (x < pos + grip) {
        while (--visual >= 0) {
            const int l = h->logicalIndex(visual);
            if (!h->isSectionHidden(l))
                return l;
        }
        return -1;
    }
    if (x > pos + h->sectionSize(log) - grip)
        return log;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- columns and layouts

void frmMain::InitLVColumns()
{
    const QStringList heads = mSpcEdit::ListColumnHeads();
    for (int c = 0; c < heads.size(); ++c)
        LV->AddColumn(c, heads[c], kWidths[0][c]);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 14; ++c)
            m_lvLocked[k][c] = kLocked[k][c];
    m_lastAppliedKind = 0;
    m_currentKind = 0;
    // Made once when the window loads, right after the list.
    initListEvents();
    initListMenus();
}

int frmMain::GetLVViewKind() const
{
    if (TV && IsClassNode(TV->ItemSelected()))
        return 0;
    if (m_currTVmode == 7)
        return 3;
    return StBarLV && StBarLV->Pressed(1) ? 1 : 2;
}

void frmMain::ApplyLVLayout()
{
    m_currentKind = GetLVViewKind();
    StBarLV->setVisible(m_currentKind == 1 || m_currentKind == 2);
    // The bill of material renames the part-number column; every other view names it again.
    if (m_currentKind != 2)
        LV->ColumnText(6, mSpcEdit::ListColumnHeads().value(6));
    if (m_currentKind == m_lastAppliedKind)
        return;
    for (int c = 0; c < 14 && c < LV->ColumnsCount(); ++c)
        LV->columnWidth(c, kWidths[m_currentKind][c]);
    m_lastAppliedKind = m_currentKind;
}

// ---------------------------------------------------------------- fills

void frmMain::FillLV()
{
    LV->Clear();
    const int type = LV->CurrDataType();
    if (type == 1 || type == 40)
        LV->PossibleEdit(rights::Has(Ses().UserRights, rights::kOwnItems));
    else if (type == 7)
        LV->PossibleEdit(rights::Has(Ses().UserRights, rights::kMaterials));
    else
        LV->PossibleEdit(false);
    ApplyLVLayout();
    m_cellRow = m_cellCol = -1;
    m_cellEditable = false;
    try {
        ListAppend batch(*LV);
        mSpcEdit::GetAssmData(Ctx);
        if (type == 1) {
            const bool kit = Ctx.Spc.IsKit;
            m_lvLocked[1][4] = m_lvLocked[1][5] = kit;
            if (kit) {
                LV->columnWidth(4, 0);
                LV->columnWidth(5, 0);
            }
            const int w = mSpcEdit::FillLVSpc(Ctx, *LV, 0, m_sectionOwn, m_sectionPurchased, m_sectionMaterials);
            LV->columnWidth(9, w > 0 ? w : 0);
            m_lvLocked[1][9] = w <= 0;
        } else if (type == 7) {
            mSpcEdit::FillLVSpcP(Ctx.Spc, *LV, 0);
        } else if (type == 40) {
            Svc().FillLVBom(Ctx.Spc.ID, *LV, m_sectionOwn, m_sectionPurchased, m_sectionMaterials);
        }
        LV->CurrSpcID(Ctx.Spc.ID);
        LV->CurrSpcPN(Ctx.Spc.PN);
        LV->CurrSpcKN(Ctx.Spc.KN);
    } catch (const std::exception& e) {
        // A half-filled list under the previous specification's name would let the commands act
        // on the wrong assembly: the list is emptied and named after the asked specification.
        LV->Clear();
        LV->CurrSpcID(Ctx.Spc.ID);
        LV->CurrSpcPN(Ctx.Spc.PN);
        LV->CurrSpcKN(QString());
        // A busy window left up would stand over the box and keep the hourglass.
        if (frmSplash::Loaded())
            frmSplash::Unload();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmMain:FillLV"));
    }
}

void frmMain::FillLVClassList(int hNode)
{
    dropClassListRest();
    LV->Clear();
    m_cellRow = m_cellCol = -1;
    m_cellEditable = false;
    const int filter = m_currTVmode == 7 ? 0 : GetTreeFilter();
    Ctx.Spc.ID = 0;
    const qint64 classID = TV->itemData(hNode);
    const bool parts = m_currTVmode == 7;
    // A class reads only the fields it shows, without the first-use join that only the products
    // root needs: the first class is listed at start-up, and a class of many items then reads about
    // half as many pages of the file.
    QString sql = TreeItemSql(m_currTVmode, classID != 0 ? kClassItemSelect : QString());
    LV->CurrDataType(parts ? 51 : 50);
    const QString cond = TreeFilterCondition(filter);
    dao::Params params;
    if (classID != 0) {
        sql += QStringLiteral(" AND Item.ClassID=?") + cond;
        params << classID;
    } else {
        sql += cond + QStringLiteral(" AND PartNumbF='-'");
    }
    LV->ColIndPN(6);
    LV->ColIndKN(7);
    if (classID != 0 && !IsClassNode(hNode))
        return;
    // At start-up a class reads one screen of rows, which its index gives in part-number order
    // without reading the whole class; the rest follows the window's first paint.
    const int first = m_startFill && classID != 0 ? FirstScreenRows(*LV) : 0;
    try {
        ListAppend batch(*LV);
        QString top = sql + QStringLiteral(" ORDER BY PartNumb");
        if (first > 0)
            top.insert(kSelect.size(), QStringLiteral("TOP %1 ").arg(first));
        const int n = classID != 0 ? readClassRows(top, params, parts) : appendClassRows(top, params, parts);
        // The start lists assemblies, whose part numbers are never Null: the rest follows the last.
        if (first > 0 && n == first) {
            m_classRest = ClassListRest{sql, params, parts, LV->SubItemCaption(LV->count() - 1, 6)};
            m_classRestWatch = new ClassRestWatch(this, LV->Viewport());
        }
    } catch (const std::exception& e) {
        ShowClassListError(e);
    }
}

void frmMain::addClassRow(std::span<const QByteArrayView, kClassFields> f, bool parts)
{
    // The list's columns 0-11 from the fields in the order of kClassItemSelect.
    std::array<QByteArrayView, 12> cells{};
    cells[0] = f[0];
    cells[1] = parts ? QByteArrayView("2") : QByteArrayView("1");
    cells[2] = f[3];
    cells[3] = f[4];
    cells[6] = f[1];
    cells[7] = f[5];
    cells[10] = f[6];
    cells[11] = f[7];
    const int row = LV->AddItemUtf8(cells, -1, mImageList::IconNone);
    LV->SubItemIconIndex(row, 6, f[2].toInt() + (parts ? mImageList::IconPartLevel0 : 0));
    if (!f[7].isEmpty()) {
        LV->SubItemForeColor(row, 11, kEditableColor);
        LV->RedrawItem(row);
    }
}

int frmMain::readClassRows(const QString& sql, const dao::Params& params, bool parts)
{
    return Db().ReadTexts(sql, params,
                           [&](dao::RowTexts f) { addClassRow(f.first<kClassFields>(), parts); });
}

int frmMain::appendClassRows(const QString& sql, const dao::Params& params, bool parts)
{
    // The products root's query selects whole items: its fields are taken by name.
    static const char* const kNames[kClassFields] = {"ID", "PartNumb", "Signature", "clGroup",
                                                     "clName", "KodName", "Descript", "Drawing"};
    dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenForwardOnly);
    std::array<QByteArray, kClassFields> texts;
    std::array<QByteArrayView, kClassFields> f;
    int n = 0;
    while (!rs.Eof()) {
        for (std::size_t i = 0; i < kClassFields; ++i) {
            const QVariant v = rs.Fields(QString::fromLatin1(kNames[i]));
            texts[i] = dao::IsNull(v) ? QByteArray() : v.toString().toUtf8();
            f[i] = texts[i];
        }
        addClassRow(f, parts);
        ++n;
        rs.MoveNext();
    }
    rs.Close();
    return n;
}

void frmMain::SettleClassList()
{
    if (!m_classRest || !LV)
        return;
    ClassListRest rest = std::move(*m_classRest);
    dropClassListRest();
    try {
        ListAppend batch(*LV);
        dao::Params params = rest.params;
        params << rest.lastPN;
        // The part-number comparison is the one the order and the index use, so the rows continue
        // the first screen's order exactly, also when another user changed the class meanwhile.
        readClassRows(rest.sql + QStringLiteral(" AND Item.PartNumb > ? ORDER BY PartNumb"), params, rest.parts);
    } catch (const std::exception& e) {
        ShowClassListError(e);
    }
}

void frmMain::dropClassListRest()
{
    m_classRest.reset();
    if (m_classRestWatch) {
        qApp->removeEventFilter(m_classRestWatch);
        m_classRestWatch->deleteLater();
        m_classRestWatch = nullptr;
    }
}

void frmMain::ShowSpcInfo(qint64 ID, bool Force)
{
    if (!PicInfo)
        return;
    PicInfo->AutoRedraw(true);
    PicInfo->Cls();
    if (ID != m_infoID || Force) {
        m_infoText = ID != 0 ? mMain::GetAssmInfoText(ID, QString(), true, true) : QString();
        m_infoID = ID;
    }
    PicInfo->Print(m_infoText);
    PicInfo->AutoRedraw(false);
    fitLeftColumn();
}

// ---------------------------------------------------------------- the list's status bar

void frmMain::ReadSectionFlags()
{
    m_sectionOwn = StBarLV->Pressed(4);
    m_sectionPurchased = StBarLV->Pressed(5);
    m_sectionMaterials = StBarLV->Pressed(6);
}

void frmMain::StBarLV_PanelClick(int Panel)
{
    EndLVCedit(true);
    switch (Panel) {
    case 1:
    case 2: {
        if (StBarLV->Pressed(Panel))
            return;
        StBarLV->PanelBevel(Panel, StatusBar::sbrInset);
        StBarLV->PanelBevel(Panel == 1 ? 2 : 1, StatusBar::sbrRaised);
        LV->CurrDataType(Panel == 1 ? 1 : 40);
        FillLV();
        return;
    }
    case 4:
    case 5:
    case 6:
        StBarLV->PanelBevel(Panel, StBarLV->Pressed(Panel) ? StatusBar::sbrRaised : StatusBar::sbrInset);
        ReadSectionFlags();
        FillLV();
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- list events

void frmMain::initListEvents()
{
    connect(LV, &cListView::Click, this, [this](int i, int s, int b) { Guard([&] { LV_Click(i, s, b); }); });
    connect(LV, &cListView::DblClick, this, [this](int i, int s, int b) { Guard([&] { LV_DblClick(i, s, b); }); });
    connect(LV, &cListView::NewCell, this, [this](int i, int s, bool e, int o) { LV_NewCell(i, s, e, o); });
    connect(LV, &cListView::MouseMove, this, [this](int x, int y, int s) { LV_MouseMove(x, y, s); });
    connect(LV, &cListView::MouseDown, this,
            [this](int b, int x, int y, int s) { Guard([&] { LV_MouseDown(b, x, y, s); }); });
    connect(LV, &cListView::ColumnClick, this, [this](int c) { Guard([&] { LV_ColumnClick(c); }); });
    connect(LV, &cListView::KeyDown, this, [this](int k, int s) { Guard([&] { LV_KeyDown(k, s); }); });
    connect(LV, &cListView::HScroll, this, [this](int, int&) { EndLVCedit(true); });
    connect(LV, &cListView::VScroll, this, [this](int, int&) { EndLVCedit(true); });
    // A list emptied for anything else no longer takes the rest of a class.
    connect(LV, &cListView::DeleteAllItems, this, [this] { dropClassListRest(); });

    auto* filter = new ListEventFilter(this);
    mSpcEdit::WireCellEditors(Editors(), filter, [this] { tbEdit_Change(); });
    if (QHeaderView* h = LV->HeaderhWnd())
        h->viewport()->installEventFilter(filter);
}

void frmMain::LV_Click(int Item, int SubItem, int Button)
{
    if (LV->count() == 0)
        return;
    Ctl().hwndLVActive = LV->hWnd();
    Ctl().LVActive = LV;
    if (Button != 2)
        return;
    Ses().MenuSource = 0;
    Ses().DocFolder.clear();
    Ses().DocGroup.clear();
    const bool one = LV->SelectedCount() == 1;
    const int r = one ? LV->SelectedItem() : -1;
    if (one && r >= 0 && SubItem == 11)
        mSpcEdit::SetRowDocContext(*LV, r);
    Ctl().CellText = Item >= 0 && SubItem >= 0 ? LV->SubItemCaption(Item, SubItem) : QString();
    if (one && r >= 0) {
        const bool purchased = LV->ItemText(1, r).toInt() > 2;
        LV->ColIndPN(purchased ? 7 : 6);
        LV->ColIndKN(purchased ? 6 : 7);
    }
    PopupListMenu(*LV);
}

void frmMain::LV_NewCell(int Item, int SubItem, bool Editable, int OldItem)
{
    if (OldItem != -1)
        LV->RedrawItem(OldItem);
    if (Editable)
        LV->DrawFocusRect(Item, SubItem);
    else
        LV->ClearFocusRect();
    m_cellRow = Item;
    m_cellCol = SubItem;
    m_cellEditable = Editable;

    QString hint;
    // A document's position takes no edit, so its cell offers none.
    if (Editable && !(SubItem == 4 && LV->ItemText(1, Item).toInt() == 0))
        hint = mSpcEdit::CellHint(*LV, Item, SubItem);
    if (StBarLV)
        StBarLV->PanelText(7, hint);
}

void frmMain::LV_MouseMove(int, int, int)
{
    Ses().hCurCurrent = m_cellEditable ? Ses().hCurEdit : Ses().hCurDefault;
    if (LV->Viewport())
        LV->Viewport()->setCursor(Ses().hCurCurrent);
}

void frmMain::LV_MouseDown(int Button, int, int, int)
{
    EndLVCedit(false);
    if (Button != 4 || LV->SelectedCount() != 1 || m_cellRow < 0)
        return;
    const int r = LV->GetSelectedItem();
    if (r != m_cellRow)
        return;
    const int t = LV->ItemText(1, r).toInt();
    if (t != 1 && t != 2)
        return;
    QWidget* w = Svc().ShowComposit(LV->ItemCaption(r).toLongLong(), LV->ItemText(6, r), LV->ItemText(7, r), t);
    if (w)
        AssmCalls::SetWindowToFront(w);
}

void frmMain::LV_ColumnClick(int Column)
{
    if (LV->count() == 0)
        return;
    const bool sortable = Column == 4 || (GetLVViewKind() == 0 && (Column == 6 || Column == 7));
    if (!sortable)
        return;
    const int icon = LV->ColumnImage(Column + 1) == mImageList::IconSortUp ? mImageList::IconSortDown
                                                                           : mImageList::IconSortUp;
    LV->ColumnImage(Column + 1, icon);
    mMain::SortLV(*LV, Column, icon == mImageList::IconSortUp, 6);
}

void frmMain::LV_DblClick(int Item, int SubItem, int Button)
{
    if (LV->count() == 0 || Item < 0 || SubItem < 0 || SubItem == 11 || Button != 1)
        return;
    m_editRow = Item;
    m_editCol = SubItem;
    const int t = LV->ItemText(1, Item).toInt();
    if (t == 4 && SubItem == 8 && !Ctx.Spc.IsKit) {
        mSpcEdit::ToggleRefDesRows(Item, SubItem, *LV, Ctx.Spc);
        return;
    }
    if (t > 2 && SubItem == 7) {
        Svc().ReplaceSpcPartMnf(Ctx, Item, SubItem, *LV);
        return;
    }
    if (!LV->PossibleEdit() || !m_cellEditable)
        return;
    const QString refusal = mSpcEdit::CheckSignRights(Ctx);
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbInformation);
        return;
    }
    m_fltPoz = SubItem == 4;
    m_fltRefDes = SubItem == 9;
    m_fltAmount = SubItem == 8;
    m_fltMaterial = t == 5;
    BeginLVCedit(Item, SubItem);
}

// ---------------------------------------------------------------- in-place editors

mSpcEdit::CellEditors frmMain::Editors() const
{
    return {tbEdit, tbEditML, cbEdit0, cbEdit2};
}

void frmMain::BeginLVCedit(int Row, int Col)
{
    try {
        const QRect cell = LV->SubItemRect(Row, Col);
        const int t = LV->ItemText(1, Row).toInt();
        const QString text = LV->SubItemCaption(Row, Col);
        const mSpcEdit::CellEditors editors = Editors();
        int height = cell.height();
        QWidget* editor = mSpcEdit::CommonCellEditor(Ctx, editors, Col, t, text, cell.height(), 0, height);
        switch (Col) {
        case 5:
            mAPI::FillComboDistinct(cbEdit0, QStringLiteral("DSI"), QStringLiteral("Form"), QString(), false, false);
            editor = cbEdit0;
            break;
        case 6:
        case 7:
            mAPI::FillComboPN(t, cbEdit2, QString(), LV->ItemText(3, Row), false, false);
            editor = cbEdit2;
            break;
        default:
            break;
        }
        if (!editor)
            return;
        mSpcEdit::ShowCellEditor(editors, editor, cell, height, text);
        m_editRow = Row;
        m_editCol = Col;
        m_editCtl = editor;
        m_editing = true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e));
    }
}

void frmMain::EndLVCedit(bool Cancel)
{
    if (!m_editing) {
        for (QWidget* e : std::initializer_list<QWidget*>{tbEdit, tbEditML, cbEdit0, cbEdit2})
            if (e)
                e->hide();
        return;
    }
    QWidget* editor = m_editCtl;
    m_editing = false;
    m_editCtl = nullptr;
    try {
        mSpcEdit::EndCellEditor(Ctx, *LV, editor, m_editRow, m_editCol, Cancel);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmMain:EndLVCedit"));
    }
}

bool frmMain::Editor_KeyDown(QWidget* Editor, int KeyCode)
{
    return mSpcEdit::CellEditorKeyDown(Editors(), Editor, KeyCode, [this](bool Cancel) { EndLVCedit(Cancel); });
}

void frmMain::Editor_Tab(bool Back)
{
    if (!m_editing)
        return;
    mSpcEdit::TabToNextCell(*LV, m_editRow, m_editCol, Back, [this](bool Cancel) { EndLVCedit(Cancel); });
}

int frmMain::Editor_KeyPress(QWidget* Editor, int KeyAscii)
{
    return mSpcEdit::CellEditorKeyPress(Editors(), Editor, KeyAscii,
                                        {m_fltPoz, m_fltRefDes, m_fltAmount, m_fltMaterial},
                                        [this](bool Cancel) { EndLVCedit(Cancel); });
}

void frmMain::tbEdit_Change()
{
    if (m_editing && m_editCtl == tbEdit && m_fltAmount && !m_fltMaterial && tbEdit->text() == QLatin1String("0"))
        tbEdit->clear();
}

// ---------------------------------------------------------------- change notices

void frmMain::RefreshSpcLine(const SpcEditRequest& Notice)
{
    if (GetLVViewKind() != 1)
        return;
    const int row = mMain::FindLVItemBy2IDs(Notice.Before.Kind, Notice.Before.PartID, *LV);
    if (row < 0)
        return;
    const QString& field = Notice.Field;
    if (field == QLatin1String("PartID")) {
        const int kind = Notice.Before.Kind;
        if (Notice.After.Kind == 4) {
            FillLV();
            return;
        }
        ComponentInfo comp;
        comp.ComponentType = kind;
        comp.PartNumb = Notice.After.PN;
        const qint64 id = mSpcEdit::GetItemData(comp);
        // Purchased components and materials are listed by their replacement-table row, which the
        // later edits of the row address; own items by the item.
        if (kind == 3 || kind == 5)
            LV->ItemCaption(row, QString::number(Notice.After.PartID));
        else if (id != 0)
            LV->ItemCaption(row, QString::number(id));
        LV->ItemText(3, row, comp.Class);
        LV->ItemText(4, row, Notice.After.PozN);
        if (kind <= 2 || kind == 6) {
            LV->ItemText(5, row, mSpcEdit::ShownForm(kind, comp.Format));
            LV->ItemText(6, row, comp.PartNumb);
            LV->ItemText(7, row, comp.KodName);
        } else if (kind == 3 || kind == 5) {
            LV->ItemText(6, row, comp.Class);
            LV->ItemText(7, row, comp.PartNumb);
        }
    } else if (field == QLatin1String("Amount")) {
        LV->ItemText(8, row, mSpcEdit::AmountText(Notice.After.Amount));
    } else if (field == QLatin1String("Del")) {
        LV->RemoveItem(row);
    }
    ShowSpcInfo(LV->CurrSpcID(), true);
}

// ---------------------------------------------------------------- raw events of the list window

bool frmMain::LVWndProc(QWidget* hWnd, QEvent* e)
{
    QHeaderView* h = LV ? LV->HeaderhWnd() : nullptr;
    if (h && hWnd == h->viewport()) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::LeftButton)
                return false;
            const int col = DividerAt(h, int(m->position().x()));
            if (col < 0)
                return false;
            if (e->type() == QEvent::MouseButtonDblClick)
                return true; // columns are never sized to their content
            if (col < 14 && m_lvLocked[m_currentKind][col])
                return true;
            EndLVCedit(true);
        }
        return false;
    }
    if (e->type() == QEvent::Wheel)
        EndLVCedit(true);
    return false;
}
