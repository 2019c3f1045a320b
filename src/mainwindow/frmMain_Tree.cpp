// The assembly tree of the main window: its three modes, the signature filter of its status bar,
// lazy loading one level per expansion, the selection that drives the list and the information
// box, and the updates that specification editing asks for.

#include "mainwindow/frmMain.h"

#include "controls/PictureBox.h"
#include "controls/mImageLists.h"
#include "controls/StatusBar.h"
#include "platform/dao/Signing.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QStringList>

#include <algorithm>

namespace {

// Builds the main window's tree one level at a time and turns a selected node into the content of
// the list. FillTV puts down the top nodes without children; TV_Expanding leads to ExpandTVItem,
// which picks a query by the kind of node and hands the rows to addTreeChildren. A class node is
// known only by its selected image, and the node data holds a class ID or an item ID accordingly.
// m_refilling silences the tree's events while it is being cleared. The last methods patch loaded
// nodes after an edit and walk the assembly links.
const QString kAssmGroup = QStringLiteral("Сборка");
const QString kPartGroup = QStringLiteral("Деталь");

// Column index of the first name that the recordset has; -1 when none.
int FieldIndex(const dao::Recordset& rs, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString n = QString::fromLatin1(name);
        for (int i = 0; i < rs.FieldCount(); ++i)
            if (rs.FieldName(i).compare(n, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

// A missing column (index -1) and a database null both read as an empty string here and as 0 in
// Number, so callers pass FieldIndex results on unchecked.
QString Text(const dao::Recordset& rs, int i) { return i < 0 || dao::IsNull(rs.Fields(i)) ? QString() : rs.Fields(i).toString(); }
qint64 Number(const dao::Recordset& rs, int i) { return i < 0 || dao::IsNull(rs.Fields(i)) ? 0 : rs.Fields(i).toLongLong(); }

// Locks drawing of the tree and shows the wait cursor for its lifetime.
class TreeBusy {
public:
    TreeBusy(cTreeView* tv, bool waitCursor)
        : m_tv(tv)
    {
        if (m_tv)
            m_tv->Redraw(false);
        if (waitCursor)
            m_wait = std::make_unique<ui::WaitCursor>();
    }
    ~TreeBusy()
    {
        m_wait.reset();
        if (m_tv)
            m_tv->Redraw(true);
    }

private:
    cTreeView* m_tv;
    std::unique_ptr<ui::WaitCursor> m_wait;
};

// The fields an item node of a class takes.
const QString kClassNodeSelect = QStringLiteral(
    "SELECT Item.ID, Item.PartNumb, Item.Signature, Item.KodName, Item.SubAssm FROM ClassDSI AS ClsItem "
    "INNER JOIN DSI AS Item ON ClsItem.ID = Item.ClassID");

} // namespace

// The result ends inside an open WHERE clause, so callers append conditions that start with AND,
// and a Select passed in must have no WHERE of its own. Mode 7 takes the part group; other modes
// take assemblies, less those whose part number is a dash.
QString frmMain::TreeItemSql(int Mode, const QString& Select)
{
    QString sql = Select.isEmpty() ? Ses().sqlItem[2] : Select;
    if (Mode == 7)
        sql += QStringLiteral(" WHERE clGroup='") + kPartGroup + QStringLiteral("'");
    else
        sql += QStringLiteral(" WHERE clGroup='") + kAssmGroup + QStringLiteral("' AND PartNumb <>'") + QStringLiteral("-")
            + QStringLiteral("'");
    return sql;
}

// 1 keeps items at the top signature level, 2 those below it. 3 is the two together and needs no
// condition. 0 also gives an empty string, so FillTV has to stop on it beforehand.
QString frmMain::TreeFilterCondition(int Filter)
{
    switch (Filter) {
    case 1:
        return QStringLiteral(" AND Signature = %1").arg(signing::kTop);
    case 2:
        return QStringLiteral(" AND Signature < %1").arg(signing::kTop);
    default:
        return QString();
    }
}

int frmMain::GetTreeFilter() const
{
    if (!StBarTV)
        return 0;
    int filter = 0;
    // Panel 1 weighs 1 and panel 2 weighs 2. A bevel of 2 adds nothing and a bevel of 1 adds the
    // weight: bevels 1 and 1 give 1 + 2 = 3, bevels 2 and 1 give 0 + 2 = 2.
    for (int p = 1; p <= 2; ++p)
        filter += (1 << (p - 1)) * std::abs(StBarTV->PanelBevel(p) - 2);
    return filter;
}

bool frmMain::IsClassNode(int hItem) const
{
    return TV && hItem > 0 && TV->ItemImageSelected(hItem) == mImageList::IconSelectedClass;
}

void frmMain::FillTV()
{
    StBarLV->hide();
    StBarTV->hide();
    const int filter = GetTreeFilter();
    if (filter == 0) {
        // This placeholder has no class image as its selected image, and TV_SelChanged returns at
        // once while the filter is 0, so selecting it loads nothing into the list.
        const int h = TV->AddItem(0, TV::TVI_ROOT, QStringLiteral("Фильтр не установлен!"), 0, mImageList::IconClass,
                                  mImageList::IconClass, QString(), false);
        TV->ItemSelected(h);
        StBarTV->show();
        return;
    }
    try {
        int first = 0;
        if (m_currTVmode == 4) {
            first = TV->AddItem(0, TV::TVI_ROOT, QStringLiteral("База изделий"), 0, mImageList::IconClass,
                                mImageList::IconSelectedClass, QString(), false);
            TV->ItemPlusMinus(first, 1);
        } else {
            // Only classes with at least one item that passes the filter get a node. The database
            // answers that per class, so the start does not read every item of the product base.
            const bool parts = m_currTVmode == 7;
            QString sql = QStringLiteral("SELECT Cls.* FROM ClassDSI AS Cls WHERE Cls.clGroup=? AND EXISTS "
                                         "(SELECT Item.ID FROM DSI AS Item WHERE Item.ClassID = Cls.ID");
            if (!parts)
                sql += QStringLiteral(" AND Item.PartNumb <> '-'");
            sql += TreeFilterCondition(filter) + QStringLiteral(") ORDER BY Cls.clName");
            dao::Recordset rs = Db().OpenRecordset(sql, {parts ? kPartGroup : kAssmGroup}, dao::dbOpenSnapshot);
            const int fID = FieldIndex(rs, {"ID"});
            const int fName = FieldIndex(rs, {"clName"});
            while (!rs.Eof()) {
                const int h = TV->AddItem(0, TV::TVI_LAST, Text(rs, fName), int(Number(rs, fID)),
                                          mImageList::IconClass, mImageList::IconSelectedClass, QString(), false);
                TV->ItemPlusMinus(h, 1);
                if (!first)
                    first = h;
                rs.MoveNext();
            }
            rs.Close();
        }
        if (first)
            TV->ItemSelected(first);
        StBarTV->show();
    } catch (const osl::Error& e) {
        if (e.number() == 3008)
            ui::MsgBox(e.description() + QStringLiteral("\r"), ui::vbExclamation);
        else
            ui::MsgBox(QString::number(e.number()) + QStringLiteral("\r") + e.description() + QStringLiteral("\r"));
    } catch (const std::exception& e) {
        ui::MsgBox(QStringLiteral("0\r") + mMain::ErrDescription(e) + QStringLiteral("\r"));
    }
}

// Item IDs from hItem itself up to, but not including, its class node, nearest first: node 12
// under node 7 under a class gives {12, 7}.
std::vector<qint64> frmMain::pathIDs(int hItem) const
{
    std::vector<qint64> ids;
    for (int h = hItem; h > 0; h = TV->item(h, TV::TVGN_PARENT)) {
        if (IsClassNode(h))
            break;
        ids.push_back(TV->itemData(h));
    }
    return ids;
}

// Appends children without looking for existing ones, so a second run on a node that still has
// them would show each child twice.
void frmMain::ExpandTVItem(int hItem)
{
    if (!TV || hItem <= 0)
        return;
    TreeBusy busy(TV, true);
    try {
        const int filter = m_currTVmode == 7 ? 3 : GetTreeFilter();
        const qint64 data = TV->itemData(hItem);
        const bool classNode = IsClassNode(hItem);
        const bool itemNode = !classNode;
        QString sql;
        dao::Params params;
        if (itemNode) {
            sql = Ses().sqlSpc[2] + QStringLiteral(" WHERE ClsP.clGroup='") + kAssmGroup
                + QStringLiteral("' AND SpcA.PartNumb = ? ORDER BY SpcP.PartNumb");
            // The composition is looked up by the node's text, not its ID, so that text must stay
            // the bare part number.
            params << TV->ItemText(hItem);
        } else if (data != 0) {
            // only the fields a node takes, without the first-use join (as the class list)
            sql = TreeItemSql(m_currTVmode, kClassNodeSelect) + QStringLiteral(" AND Item.ClassID=?")
                + TreeFilterCondition(filter) + QStringLiteral(" ORDER BY PartNumb");
            params << data;
        } else {
            // Data 0 on a class node is the root of mode 4. No class condition applies, so the
            // rows are assemblies of whatever class whose PartNumbF is a dash.
            sql = TreeItemSql(4) + TreeFilterCondition(filter) + QStringLiteral(" AND PartNumbF='") + QStringLiteral("-")
                + QStringLiteral("' ORDER BY PartNumb");
        }
        // The context follows the selection only: expanding another node leaves the shown
        // specification (and what a refill, paste or delete acts on) as it is.
        dao::Recordset rs = Db().OpenRecordset(sql, params, dao::dbOpenSnapshot);
        addTreeChildren(hItem, rs, itemNode);
        rs.Close();
    } catch (const osl::Error& e) {
        ui::MsgBox(QString::number(e.number()) + QStringLiteral("\r") + e.source() + QStringLiteral("\r")
                   + e.description());
    } catch (const std::exception& e) {
        ui::MsgBox(QStringLiteral("0\r\r") + mMain::ErrDescription(e));
    }
}

void frmMain::addTreeChildren(int hItem, dao::Recordset& rs, bool itemNode)
{
    const int fID = itemNode ? FieldIndex(rs, {"PartID"}) : FieldIndex(rs, {"ID", "Item.ID"});
    const int fPN = itemNode ? FieldIndex(rs, {"SpcP.PartNumb"}) : FieldIndex(rs, {"PartNumb", "Item.PartNumb"});
    const int fSig = itemNode ? FieldIndex(rs, {"SpcP.Signature"}) : FieldIndex(rs, {"Signature", "Item.Signature"});
    const int fKN = itemNode ? FieldIndex(rs, {"SpcP.KodName"}) : FieldIndex(rs, {"KodName", "Item.KodName"});
    const int fSub = FieldIndex(rs, {"SubAssm", "SpcP.SubAssm", "Item.SubAssm"});
    const int offset = m_currTVmode == 7 ? mImageList::IconPartLevel0 : 0;
    // An assembly that contains itself (directly or further down) would open without end: its
    // node is shown without a plus button, and the user is told once.
    const std::vector<qint64> path = itemNode ? pathIDs(hItem) : std::vector<qint64>();
    QStringList cycles;
    while (!rs.Eof()) {
        const qint64 id = Number(rs, fID);
        const QString pn = Text(rs, fPN);
        // The signature level picks the icon. At level 2 in mode 7 the normal image is
        // IconPartLevel0 + 2, and the selected one lies IconSelectedOffset further.
        const int sig = int(Number(rs, fSig)) + offset;
        // The path includes the node being opened, so direct self-containment is caught as well:
        // opening 12 under 7 gives the path {12, 7}, and a child 7 or 12 gets no plus button and
        // is added to cycles.
        const bool onPath = std::find(path.begin(), path.end(), id) != path.end();
        const int h = TV->AddItem(hItem, TV::TVI_LAST, pn, int(id), sig, sig + mImageList::IconSelectedOffset,
                                  Text(rs, fKN), false);
        if (onPath)
            cycles << pn;
        else
            TV->ItemPlusMinus(h, fSub >= 0 && rs.Fields(fSub).toBool() ? 1 : 0);
        rs.MoveNext();
    }
    if (!cycles.isEmpty()) {
        ui::MsgBox(QStringLiteral("Сборка ") + cycles.join(QStringLiteral(", "))
                       + QStringLiteral(" входит в собственный состав: раскрытие этой ветви остановлено."),
                   ui::vbExclamation);
    }
}

void frmMain::TV_SelChanged(int hItemNew, int, int)
{
    if (GetTreeFilter() == 0 || m_refilling || hItemNew <= 0)
        return;
    ApplyLVLayout();
    if (IsClassNode(hItemNew)) {
        const int type = m_currTVmode == 7 ? 51 : 50;
        LV->CurrDataType(type);
        PicInfo->Cls();
        m_infoID = 0;
        m_infoText.clear();
        for (int c = 1; c <= LV->ColumnsCount(); ++c)
            if (LV->ColumnImage(c) == mImageList::IconSortUp || LV->ColumnImage(c) == mImageList::IconSortDown)
                LV->ColumnImage(c, mImageList::IconNone);
        LV->Clear();
        FillLVClassList(hItemNew);
        LV->CurrDataType(type);
        LV->CurrSpcPN(TV->ItemText(hItemNew));
        m_currentSpcID = 0;
        return;
    }
    const qint64 id = TV->itemData(hItemNew);
    m_currentSpcID = id;
    // FillLV takes no arguments, so the context, the group and the list kind are set before it
    // runs.
    Ctx.Spc.ID = id;
    Ctx.Spc.PN = TV->ItemText(hItemNew);
    ShowSpcInfo(id, true);
    if (m_currTVmode == 7) {
        LV->CurrDataType(7);
        Ctx.ClassGroup = kPartGroup;
    } else {
        Ctx.ClassGroup = kAssmGroup;
        LV->CurrDataType(StBarLV->Pressed(1) ? 1 : 40);
    }
    FillLV();
}

void frmMain::TV_Expanding(int hItem, int Action, int&)
{
    if (!m_refilling && Action == TV::TVE_EXPAND)
        ExpandTVItem(hItem);
}

void frmMain::TV_InfoTip(int hItem, QString& sText)
{
    Q_UNUSED(hItem);
    sText = sText.trimmed();
}

void frmMain::TV_MouseDown(int, int x, int y, int)
{
    EndLVCedit(true);
    m_treeMenuPoint = QPoint(x, y);
}

void frmMain::TV_MouseMove(int, int, int)
{
    if (StBarLV)
        StBarLV->PanelText(7, QString());
}

// Panels 3 to 5 act as radio buttons for the mode, while the two filter panels toggle
// independently. Either way the tree is rebuilt from the top, so the expanded branches are lost.
void frmMain::StBarTV_PanelClick(int Panel)
{
    EndLVCedit(true);
    const bool modePanel = Panel >= 3 && Panel <= 5;
    // The pressed mode panel must stay pressed; going on would raise it and leave no mode panel
    // down.
    if (modePanel && StBarTV->Pressed(Panel))
        return;
    if (modePanel) {
        for (int p = 3; p <= 5; ++p)
            if (p != Panel)
                StBarTV->PanelBevel(p, StatusBar::sbrRaised);
        m_currTVmode = Panel == 3 ? 3 : Panel == 4 ? 4 : 7;
    }
    StBarTV->PanelBevel(Panel, StBarTV->Pressed(Panel) ? StatusBar::sbrRaised : StatusBar::sbrInset);
    TreeBusy busy(TV, false);
    // Clearing may raise selection events for nodes on their way out, which TV_SelChanged must
    // ignore. The flag drops before FillTV so that the selection made there counts.
    m_refilling = true;
    TV->Clear();
    LV->Clear();
    m_refilling = false;
    FillTV();
}

void frmMain::AddTVSubAssm(qint64 AssmID, const ComponentInfo& Comp)
{
    if (!TV)
        return;
    std::vector<int> nodes;
    TV->FindSpcItems(nodes, int(AssmID), 0, 0);
    const int expandedSelected = TV::TVIS_EXPANDED | TV::TVIS_EXPANDEDONCE | TV::TVIS_SELECTED;
    for (int h : nodes) {
        // Class IDs and item IDs share the node data, so a search by number can also hit a class.
        if (IsClassNode(h))
            continue;
        // The state must equal all three flags together for the child to be inserted. A node that
        // fails this gets only the plus button below, and one not opened yet reads its children
        // from the database on expansion.
        if (TV->ItemExpanded(h) == expandedSelected) {
            const int c = TV->AddItem(h, TV::TVI_SORT, Comp.PartNumb, int(Comp.ID), Comp.Signature,
                                      Comp.Signature + mImageList::IconSelectedOffset, Comp.KodName, false);
            // An assembly put into itself gets no plus button, in line with addTreeChildren, as it
            // could be opened without end.
            if (Comp.ID != AssmID && mSpcEdit::HasSubAssm(Comp.ID))
                TV->ItemPlusMinus(c, 1);
        }
        TV->ItemPlusMinus(h, 1);
    }
}

void frmMain::RemoveTVSubAssm(qint64 AssmID, qint64 SubAssmID)
{
    if (!TV)
        return;
    std::vector<int> nodes;
    TV->FindSpcItems(nodes, int(AssmID), 0, 0);
    if (nodes.empty())
        return;
    // Asked once, for the state after the change, so the link must already be gone when this
    // method is called; otherwise the plus button stays.
    const bool hasSub = mSpcEdit::HasSubAssm(AssmID);
    for (int h : nodes) {
        if (IsClassNode(h))
            continue;
        for (int c = TV->ItemChild(h); c > 0; c = TV->item(c, TV::TVGN_NEXT)) {
            if (TV->itemData(c) == SubAssmID) {
                TV->DeleteItem(c);
                // c is deleted, so the loop must not step on from it. At most one child per node
                // is removed.
                break;
            }
        }
        TV->ItemPlusMinus(h, hasSub ? 1 : 0);
    }
}

// Appends AssmID and what lies below it to IDs, parents before children. A shared assembly is
// listed once per place: 1 with 2 and 3, both holding 4, gives 1, 2, 4, 3, 4. On a cycle the
// result is false and IDs keeps what was gathered so far.
bool frmMain::CollectSubAssms(qint64 AssmID, std::vector<qint64>& IDs, QString* CycleText)
{
    std::vector<qint64> path;
    return collect(AssmID, IDs, path, CycleText);
}

bool frmMain::collect(qint64 AssmID, std::vector<qint64>& IDs, std::vector<qint64>& path, QString* CycleText)
{
    // Only the chain from the root to here counts, so the same assembly in two separate branches
    // is no cycle. With the path 1, 2, 3 and AssmID 2 the text reads 1 > 2 > 3 > 2, in part
    // numbers.
    if (std::find(path.begin(), path.end(), AssmID) != path.end()) {
        if (CycleText) {
            QStringList pns;
            for (qint64 id : path)
                pns << mMain::GetFieldByID(QStringLiteral("DSI"), id, QStringLiteral("PartNumb"));
            pns << mMain::GetFieldByID(QStringLiteral("DSI"), AssmID, QStringLiteral("PartNumb"));
            *CycleText = QStringLiteral("Сборка входит в собственный состав: ") + pns.join(QStringLiteral(" > "));
        }
        return false;
    }
    IDs.push_back(AssmID);
    path.push_back(AssmID);
    bool ok = true;
    Ses().rsAssmLinks.FindFirst(QStringLiteral("AssmID"), AssmID);
    while (ok && !Ses().rsAssmLinks.NoMatch()) {
        // rsAssmLinks is one cursor shared by all levels of the recursion, and the nested call
        // moves it. Going back to the saved row lets FindNext continue with this assembly's next
        // link instead of from wherever the child's search ended.
        const QVariant mark = Ses().rsAssmLinks.Bookmark();
        const qint64 part = Ses().rsAssmLinks.Fields(QStringLiteral("PartID")).toLongLong();
        ok = collect(part, IDs, path, CycleText);
        Ses().rsAssmLinks.SetBookmark(mark);
        if (ok)
            Ses().rsAssmLinks.FindNext(QStringLiteral("AssmID"), AssmID);
    }
    path.pop_back();
    return ok;
}
