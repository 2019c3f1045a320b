// The entry points of the main window's list that the frame and the tree call: its columns and
// layouts, the fill of the shown specification, the class lists, the information box and the
// list's status bar.
//
// PLACEHOLDER: the specification rows, the in-place editors and the list's raw-event handling come
// with the specification list; FillLV for now loads the context and sets the list's identity, and
// EndLVCedit / LVWndProc do nothing of their own. This file is meant to be replaced by the list's
// own source (frmMain_List.cpp) then.

#include "mainwindow/frmMain.h"

#include "controls/PictureBox.h"
#include "controls/mImageLists.h"
#include "mainwindow/StatusBar.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

namespace {

// Column widths of the four view kinds (class list, specification, bill of material, part).
const int kWidths[4][14] = {
    {0, 0, 0, 0, 0, 0, 120, 200, 0, 0, 140, 80, 0, 0},
    {0, 0, 0, 0, 50, 40, 100, 160, 40, 0, 100, 80, 80, 80},
    {0, 0, 50, 190, 0, 0, 140, 150, 40, 0, 100, 0, 80, 80},
    {0, 0, 50, 150, 0, 0, 0, 140, 40, 0, 100, 0, 80, 80},
};

} // namespace

// Gives the columns the class-list widths and sets both kind fields to 0 to match. ApplyLVLayout
// compares against these fields, so the first class list needs no width change.
void frmMain::InitLVColumns()
{
    // The order of the heads fixes the column numbers used throughout: 6 and 7 hold part number
    // and name, 11 the drawing. It must stay in step with the 14 widths in each row of kWidths.
    const QStringList heads = QStringLiteral("ID,Type,Группа,Класс,Позиция,Формат,Обозначение,Наименование,Кол.,"
                                             "RefDes,Примечание,Файл,Производитель,Код производителя")
                                  .split(QLatin1Char(','));
    for (int c = 0; c < heads.size(); ++c)
        LV->AddColumn(c, heads[c], kWidths[0][c]);
    m_lastAppliedKind = 0;
    m_currentKind = 0;
}

// The result is a row of kWidths. A selected class node is tested first, so it gives 0 even in
// tree mode 7; without a status bar the answer falls to 2.
int frmMain::GetLVViewKind() const
{
    if (TV && IsClassNode(TV->ItemSelected()))
        return 0;
    if (m_currTVmode == 7)
        return 3;
    return StBarLV && StBarLV->Pressed(1) ? 1 : 2;
}

// Widths are written only when the kind changes, so refilling the same kind of view keeps the
// widths the columns have at that moment.
void frmMain::ApplyLVLayout()
{
    m_currentKind = GetLVViewKind();
    StBarLV->setVisible(m_currentKind == 1 || m_currentKind == 2);
    if (m_currentKind == m_lastAppliedKind)
        return;
    for (int c = 0; c < 14 && c < LV->ColumnsCount(); ++c)
        LV->columnWidth(c, kWidths[m_currentKind][c]);
    m_lastAppliedKind = m_currentKind;
}

// CurrDataType must be set before the call, since it decides the editing right here.
void frmMain::FillLV()
{
    LV->Clear();
    const int type = LV->CurrDataType();
    // Each type has its own right bit: rights of 0x40 alone open types 1 and 40 to editing but
    // leave type 7 read-only.
    if (type == 1 || type == 40)
        LV->PossibleEdit((g_UserRights & 0x40) != 0);
    else if (type == 7)
        LV->PossibleEdit((g_UserRights & 0x100) != 0);
    else
        LV->PossibleEdit(false);
    ApplyLVLayout();
    try {
        mSpcEdit::GetAssmData(Ctx);
        // PLACEHOLDER: the rows of the specification (mSpcEdit::FillLVSpc), of a part's materials
        // (FillLVSpcP) and of the bill of material (mBOM::FillLVBom) come with the list.
        LV->CurrSpcID(Ctx.Spc.ID);
        LV->CurrSpcPN(Ctx.Spc.PN);
        LV->CurrSpcKN(Ctx.Spc.KN);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmMain:FillLV"));
    }
}

// Builds one query from the tree mode, the filter and the node's class. For class 12 in mode 7 it
// ends in clGroup='Деталь' AND Item.ClassID=? ORDER BY PartNumb, with 12 bound to the mark.
void frmMain::FillLVClassList(int hNode)
{
    LV->Clear();
    const int filter = m_currTVmode == 7 ? 0 : GetTreeFilter();
    Ctx.Spc.ID = 0;
    const qint64 classID = TV->itemData(hNode);
    const bool parts = m_currTVmode == 7;
    // A WHERE is appended in both branches, so the base query must not bring its own; later
    // conditions can then all start with AND.
    QString sql = g_sqlItem[2];
    if (parts)
        sql += QStringLiteral(" WHERE clGroup='Деталь'");
    else
        sql += QStringLiteral(" WHERE clGroup='Сборка' AND PartNumb <>'-'");
    LV->CurrDataType(parts ? 51 : 50);
    const QString rowType = parts ? QStringLiteral("2") : QStringLiteral("1");
    const int offset = parts ? mImageList::IconPartLevel0 : 0;
    // A Null Signature meets neither comparison, so such items show only when no filter applies.
    const QString cond = filter == 1 ? QStringLiteral(" AND Signature = 4")
                       : filter == 2 ? QStringLiteral(" AND Signature < 4")
                                     : QString();
    dao::Params params;
    if (classID != 0) {
        sql += QStringLiteral(" AND Item.ClassID=?") + cond;
        params << classID;
    } else {
        sql += cond + QStringLiteral(" AND PartNumbF='-'");
    }
    sql += QStringLiteral(" ORDER BY PartNumb");
    LV->ColIndPN(6);
    LV->ColIndKN(7);
    // The rows are already cleared and the type and column numbers set, so a node that is no class
    // leaves an empty list with a valid state.
    if (classID != 0 && !IsClassNode(hNode))
        return;
    try {
        dao::Recordset rs = g_DB->OpenRecordset(sql, params, dao::dbOpenForwardOnly);
        // Holds the recordset by reference, so each call reads the current row; Null becomes an
        // empty text.
        auto text = [&rs](const char* name) {
            const QVariant v = rs.Fields(QString::fromLatin1(name));
            return dao::IsNull(v) ? QString() : v.toString();
        };
        while (!rs.Eof()) {
            const int row = LV->AddItem(text("ID"), -1, mImageList::IconNone);
            LV->SubItemCaption(row, 6, text("PartNumb"));
            LV->SubItemIconIndex(row, 6, rs.Fields(QStringLiteral("Signature")).toInt() + offset);
            LV->SubItemCaption(row, 1, rowType);
            LV->SubItemCaption(row, 2, text("clGroup"));
            LV->SubItemCaption(row, 3, text("clName"));
            LV->SubItemCaption(row, 7, text("KodName"));
            LV->SubItemCaption(row, 10, text("Descript"));
            const QString drawing = text("Drawing");
            LV->SubItemCaption(row, 11, drawing);
            if (!drawing.isEmpty()) {
                LV->SubItemForeColor(row, 11, kEditableColor);
                LV->RedrawItem(row);
            }
            rs.MoveNext();
        }
    } catch (const osl::Error& e) {
        // This handler must precede the std::exception one, which would otherwise catch these
        // errors too and lose their number and source. Rows added before the failure stay listed.
        ui::MsgBox(QString::number(e.number()) + QStringLiteral("\r") + e.source() + QStringLiteral("\r")
                   + e.description());
    } catch (const std::exception& e) {
        ui::MsgBox(QStringLiteral("0\r\r") + mMain::ErrDescription(e));
    }
}

// The text is kept with its ID, so repainting the same item does not build it again. Pass Force
// when the item's data changed under the same ID; an ID of 0 empties the box.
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
}

void frmMain::EndLVCedit(bool Cancel)
{
    Q_UNUSED(Cancel);
    // Hiding is harmless when no editor is open, so callers need not check first.
    for (QWidget* e : std::initializer_list<QWidget*>{tbEdit, tbEditML, cbEdit0, cbEdit2})
        if (e)
            e->hide();
}

bool frmMain::LVWndProc(QWidget* hWnd, QEvent* e)
{
    Q_UNUSED(hWnd);
    Q_UNUSED(e);
    return false;
}

void frmMain::ReadSectionFlags()
{
    m_sectionOwn = StBarLV->Pressed(4);
    m_sectionPurchased = StBarLV->Pressed(5);
    m_sectionMaterials = StBarLV->Pressed(6);
}

// Panels 1 and 2 exclude each other, while 4, 5 and 6 switch independently.
void frmMain::StBarLV_PanelClick(int Panel)
{
    EndLVCedit(true);
    switch (Panel) {
    case 1:
    case 2: {
        if (StBarLV->Pressed(Panel))
            return;
        // Bevels and data type change before FillLV, because the layout depends on whether panel 1
        // is pressed and the editing right on the type.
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
        // The flags are read back from the panels, so this must follow the bevel change or they
        // would hold the state before the click.
        ReadSectionFlags();
        FillLV();
        return;
    default:
        return;
    }
}
