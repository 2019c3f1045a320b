// The composition window: loading and unloading, the columns and the three layouts, the fill of
// each view with the edit right and the caption, the walk down into a line and back, the status
// bar, the information panel with the item's picture, and the opening of a window.

#include "specedit/frmComposit.h"

#include "controls/ListWindow.h"
#include "startup/Services.h"

#include "controls/PictureBox.h"
#include "controls/mThumbnail.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mAssmInfo.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace {

// Start widths of the columns in the three layouts: assembly specification, bill of material, part.
const int kStartWidths[3][frmComposit::kColumns] = {
    {0, 0, 0, 0, 50, 40, 100, 160, 40, 0, 100, 80, 80, 80},
    {0, 0, 50, 180, 0, 0, 100, 150, 40, 0, 100, 0, 0, 0},
    {0, 0, 50, 150, 0, 0, 0, 140, 40, 0, 100, 0, 80, 80},
};

constexpr int kRightSpc = rights::kOwnItems;   // edit an assembly's specification
constexpr int kRightPart = rights::kMaterials; // edit a part's materials

// Kept at 1 or more, because the window's size is divided by these values.
int TwipsX() { return std::max(1, ScreenTwipsPerPixelX()); }
int TwipsY() { return std::max(1, ScreenTwipsPerPixelY()); }

} // namespace

// ================================================================ loading and unloading

frmComposit::frmComposit(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        Form_Load();
        // Stays false if loading fails. ShowComposit tests it through Loaded and discards such a
        // window.
        m_loaded = true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:Form_Load"));
        mMain::CloseApp(0);
    }
}

// Builds the window in a fixed order: the list comes first, since the cell editors need its
// viewport and the collections its handle. The signals are connected after that, and the columns
// come last, as they give the window its width.
void frmComposit::Form_Load()
{
    // The list, the thumbnail button, the description picture and the status bar.
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150, 0, 0, true, 0);
    LV.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    LV.ImageList(LVSIL_SMALL, Ctl().hImageList);

    cmdThumb = new QPushButton(QStringLiteral("Создать изображение"), this);
    cmdThumb->setObjectName(QStringLiteral("cmdThumb"));
    cmdThumb->setGeometry(0, 0, 110, 150);
    picInfo = new PictureBox(this);
    picInfo->setObjectName(QStringLiteral("picInfo"));
    picInfo->hide();
    StBarLV = new StatusBar(this);
    StBarLV->setObjectName(QStringLiteral("StBarLV"));
    // Panels are numbered from 1 in the order they are added. 2 and 3 choose the view, 5 to 7
    // switch the sections and 8 takes the text of the bill of material. StBarLV_PanelClick and
    // FillLV use these numbers, so a new panel in between would shift them.
    StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 100);
    StBarLV->AddPanel(QStringLiteral("Сп"), QStringLiteral("Спецификация"), StatusBar::sbrInset, 40);
    StBarLV->AddPanel(QStringLiteral("BOM"), QStringLiteral("Сквозная спецификация"), StatusBar::sbrRaised, 40);
    StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 30);
    StBarLV->AddPanel(QStringLiteral("ДСИ"), QStringLiteral("Детали собственного изготовления"), StatusBar::sbrInset, 35);
    StBarLV->AddPanel(QStringLiteral("ПКИ"), QStringLiteral("Покупные изделия"), StatusBar::sbrInset, 40);
    StBarLV->AddPanel(QStringLiteral("Материалы"), QString(), StatusBar::sbrInset, 70);
    StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 202, true);
    connect(StBarLV, &StatusBar::PanelClick, this, &frmComposit::StBarLV_PanelClick);

    // The editors sit inside the list window, over their cells.
    QWidget* host = LV.Viewport();
    tbEdit = new QLineEdit(host);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    tbEditML = new QPlainTextEdit(host);
    tbEditML->setObjectName(QStringLiteral("tbEditML"));
    cbEdit0 = new QComboBox(host);
    cbEdit0->setObjectName(QStringLiteral("cbEdit0"));
    cbEdit0->setEditable(true);
    cbEdit0->setInsertPolicy(QComboBox::NoInsert);
    cbEdit2 = new QComboBox(host);
    cbEdit2->setObjectName(QStringLiteral("cbEdit2"));
    for (QWidget* w : std::initializer_list<QWidget*>{tbEdit, tbEditML, cbEdit0, cbEdit2})
        w->hide();
    // The callback clears a lone "0" at once when a whole-number amount is being edited. Amounts
    // such as "10" stay, and so does the "0" that begins a decimal one.
    mSpcEdit::WireCellEditors(Editors(), this, [this] {
        // An integer amount never starts with 0.
        if (m_editing && m_editCtl == tbEdit && m_fltAmount && !m_fltDecimal && tbEdit->text() == QLatin1String("0"))
            tbEdit->clear();
    });

    // Esc closes the window from its button too, not only from the list (LV_KeyDown).
    ListWindow::CloseOnEscape(this, {}, [this] { return m_editing; });

    // The list and its container take the window's font.
    if (QTreeView* w = LV.hWnd())
        w->setFont(font());
    if (QWidget* c = LV.hWnd_Parent())
        c->setFont(font());

    // The columns the shared list code reads the line's type, group, class and link from; the list's data type.
    LV.ColIndTYP(1);
    LV.ColIndGRP(2);
    LV.ColIndCLS(3);
    LV.ColIndLink(11);
    LV.CurrDataType(1);

    // Collections: the window by its handle, the list by its own, so that drops find it.
    m_formKey = ObjectKey(this);
    Ses().colComposit.Add(m_formKey, this);
    Ctl().colForms.Add(m_formKey, this);
    m_listKey = ObjectKey(LV.hWnd());
    Ctl().colLV.Add(m_listKey, &LV);

    connect(&LV, &cListView::Click, this, &frmComposit::LV_Click);
    connect(&LV, &cListView::DblClick, this, &frmComposit::LV_DblClick);
    connect(&LV, &cListView::DragBegin, this, &frmComposit::LV_DragBegin);
    connect(&LV, &cListView::KeyDown, this, &frmComposit::LV_KeyDown);
    connect(&LV, &cListView::MouseDown, this, &frmComposit::LV_MouseDown);
    connect(&LV, &cListView::MouseMove, this, &frmComposit::LV_MouseMove);
    connect(&LV, &cListView::NewCell, this, &frmComposit::LV_NewCell);
    connect(&LV, &cListView::ItemChanged, this, &frmComposit::LV_ItemChanged);
    connect(&LV, &cListView::PasteComp, this, &frmComposit::LV_PasteComp);
    // An editor lies over its cell and would be left in the wrong place by scrolling, so the edit
    // ends first.
    connect(&LV, &cListView::HScroll, this, [this](int, int&) { EndLVCedit(true); });
    connect(&LV, &cListView::VScroll, this, [this](int, int&) { EndLVCedit(true); });

    // The thumbnail button shows only when wanted; the window's width follows its columns.
    cmdThumb->hide();
    connect(cmdThumb, &QPushButton::clicked, this, [this] { cmdThumb_Click(); });
    const int twips = InitLVColumns();
    // InitLVColumns returns twips and resize takes pixels. At 15 twips to a pixel, the height of
    // 6000 comes to 400 pixels.
    resize(twips / TwipsX(), 6000 / TwipsY());
}

frmComposit::~frmComposit()
{
    // Unload: the list leaves the live lists and goes, then the window leaves its collections.
    Ctl().colLV.Remove(m_listKey);
    // LVActive may point at the list inside this window, which is about to go, so it is reset
    // before the list is destroyed.
    if (Ctl().LVActive == &LV)
        AssmCalls::SetActiveList(nullptr);
    LV.Destroy();
    Ses().colComposit.Remove(m_formKey);
    Ctl().colForms.Remove(m_formKey);
}

// Creates the columns with the widths of the assembly layout and returns the window width in
// twips, with 30 pixels added to the sum. The start widths are copied to m_layout, where
// StoreLayout later keeps the user's own widths.
int frmComposit::InitLVColumns()
{
    const QStringList heads = mSpcEdit::ListColumnHeads();
    int sum = 0;
    for (int l = 0; l < 3; ++l)
        for (int c = 0; c < kColumns; ++c)
            m_layout[l][c] = kStartWidths[l][c];
    for (int c = 0; c < kColumns; ++c) {
        LV.AddColumn(c, heads.at(c), m_layout[0][c]);
        sum += LV.ColumnPixels(c);
    }
    LV.FitColumnToText(6); // the designations
    LV.FitColumnToText(7); // and the names, as the main list reads them
    return TwipsX() * (sum + 30);
}

// ================================================================ public members

void frmComposit::CurrentSpcID(qint64 ID)
{
    m_shownID = ID;
    Ctx.Spc.ID = ID;
    FillLV();
}

void frmComposit::CurrentPN(const QString& PN)
{
    // FillLV copies this member back into Ctx.Spc, so a value set in Ctx.Spc alone would be lost
    // at the next fill.
    m_shownPN = PN;
    Ctx.Spc.PN = PN;
}

void frmComposit::CurrentKN(const QString& KN)
{
    Ctx.Spc.KN = KN;
    m_shownKN = KN;
}

// Chooses the view without filling the list: 7 is a part, other values count as an assembly.
void frmComposit::CurrentLVM(int View)
{
    LV.CurrDataType(View);
    Ctx.ClassGroup = View == 7 ? QStringLiteral("Деталь") : QStringLiteral("Сборка");
}

// ================================================================ filling

void frmComposit::FillLV()
{
    LV.Clear();
    // Without a remembered name, the next ShowItemInfo for a line draws its picture anew.
    m_thumbName.clear();
    const int view = LV.CurrDataType();
    // The edit right must be set before SetViewLayout, which reads it for the caption.
    LV.PossibleEdit(rights::Has(Ses().UserRights, view == 7 ? kRightPart : kRightSpc));
    SetViewLayout();
    // The remembered cell belongs to the lines just cleared, so it must not be used for the new
    // ones.
    m_cellRow = m_cellCol = -1;
    m_cellEditable = false;
    try {
        Ctx.Spc.ID = m_shownID;
        Ctx.Spc.KN = m_shownKN;
        Ctx.Spc.PN = m_shownPN;
        mSpcEdit::GetAssmData(Ctx);
        LV.CurrSpcID(m_shownID);
        LV.CurrSpcPN(m_shownPN);
        LV.CurrSpcKN(m_shownKN);
        // The bill of material renames the part-number column; the other views name it again.
        if (view != 40)
            LV.ColumnText(6, QStringLiteral("Обозначение"));
        if (view == 1) {
            int upColumn = 0;
            // A kit has no position and format columns, so 4 and 5 are set to zero width. The
            // column passed to FillLVSpc then moves from 4 to 6, the first one still visible after
            // them.
            if (Ctx.Spc.IsKit) {
                LV.columnWidth(4, 0);
                LV.columnWidth(5, 0);
                m_kitHidden = true;
                upColumn = m_openedType != 0 ? 6 : 0;
            } else {
                // Columns a kit hid come back for the next specification that is no kit.
                if (m_kitHidden) {
                    // m_layout still has the real widths, because StoreLayout skips these two
                    // columns while a kit hides them.
                    LV.columnWidth(4, m_layout[0][4]);
                    LV.columnWidth(5, m_layout[0][5]);
                    m_kitHidden = false;
                }
                upColumn = m_openedType != 0 ? 4 : 0;
            }
            // At the first specification there is nothing to go back to, so no column is passed.
            if (m_stack.StackEmpty())
                upColumn = 0;
            const int w = mSpcEdit::FillLVSpc(Ctx, LV, upColumn, m_sections[0], m_sections[1], m_sections[2]);
            // FillLVSpc returns the width for column 9; a negative result hides the column.
            LV.columnWidth(9, std::max(0, w));
            StBarLV->PanelText(8, QString());
        } else if (view == 7) {
            mSpcEdit::FillLVSpcP(Ctx.Spc, LV, m_openedType);
            StBarLV->PanelText(8, QString());
        } else {
            StBarLV->PanelText(8, Svc().FillLVBom(Ctx.Spc.ID, LV, m_sections[0], m_sections[1], m_sections[2]));
        }
        LV.CurrSpcID(Ctx.Spc.ID);
        LV.CurrSpcPN(Ctx.Spc.PN);
        LV.CurrSpcKN(Ctx.Spc.KN);
        int sum = 0;
        for (int c = 0; c < kColumns; ++c)
            sum += LV.ColumnPixels(c);
        resize(sum + 30, height());
        // After a step back this selects the line of the specification just left, whose number
        // NavigateBack put in m_openedID.
        mSpcEdit::SelectLVRow(m_openedType, m_openedID, LV);
        // Called directly because resize sends no event when the size stays the same, and the list
        // would then not be laid out again.
        Form_Resize();
    } catch (const std::exception& e) {
        if (Ses().SplashShown)
            frmSplash::Unload();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmComposit:FillLV"));
    }
}

// Saves the current widths under the layout they belong to. m_layoutApplied counts from 1, and 0
// means that no layout has been applied yet, so there is nothing to save.
void frmComposit::StoreLayout()
{
    if (m_layoutApplied == 0)
        return;
    for (int c = 0; c < kColumns; ++c) {
        // The zero widths of a kit's position and format are not the user's widths.
        if (m_layoutApplied == 1 && m_kitHidden && (c == 4 || c == 5))
            continue;
        m_layout[m_layoutApplied - 1][c] = LV.columnWidth(c);
    }
}

void frmComposit::SetViewLayout()
{
    const int view = LV.CurrDataType();
    // View 1 uses layout 1, view 7 layout 3, and the bill of material, view 40, layout 2.
    const int layout = view == 1 ? 1 : view == 7 ? 3 : 2;
    const QString prefix = view == 1   ? QStringLiteral("Сборка ")
                           : view == 7 ? QStringLiteral("Деталь ")
                                       : QStringLiteral("Состав Сборки ");
    StBarLV->setVisible(view != 7);
    if (layout != m_layoutApplied) {
        // The old layout's widths are saved before the new ones replace them. The kit mark is
        // cleared after that, since StoreLayout needs it to skip the two zero widths.
        StoreLayout();
        if (m_layoutApplied == 1)
            m_kitHidden = false;
        for (int c = 0; c < kColumns; ++c)
            LV.columnWidth(c, m_layout[layout - 1][c]);
    }
    QString caption = prefix + m_shownPN + QLatin1Char(' ') + mMain::FormatKodName(m_shownKN);
    if (!LV.PossibleEdit())
        caption += QStringLiteral(" (просмотр)");
    setWindowTitle(caption);
    // Set last, because the comparison and StoreLayout above need the number of the layout being
    // left.
    m_layoutApplied = layout;
}

// ================================================================ status bar

void frmComposit::StBarLV_PanelClick(int Panel)
{
    // The click may refill the list, so an open cell edit is ended while its line still exists.
    EndLVCedit(true);
    switch (Panel) {
    case 2:
    case 3:
        // Panels 2 and 3 work as a pair with one pressed. A click on the pressed one changes
        // nothing and saves a refill.
        if (StBarLV->Pressed(Panel))
            return;
        StBarLV->PanelBevel(Panel, StatusBar::sbrInset);
        StBarLV->PanelBevel(Panel == 2 ? 3 : 2, StatusBar::sbrRaised);
        LV.CurrDataType(Panel == 2 ? 1 : 40);
        FillLV();
        return;
    case 5:
    case 6:
    case 7:
        // Panels 5 to 7 switch independently. Clicking a pressed panel 6 raises it and sets
        // m_sections[1] to false, and the refill passes that on.
        StBarLV->PanelBevel(Panel, StBarLV->Pressed(Panel) ? StatusBar::sbrRaised : StatusBar::sbrInset);
        for (int i = 0; i < 3; ++i)
            m_sections[i] = StBarLV->Pressed(5 + i);
        FillLV();
        return;
    default:
        return;
    }
}

// ================================================================ navigation

void frmComposit::NavigateToRow(int Row)
{
    if (Row < 0 || Row >= LV.count())
        return;
    const int type = RowType(Row);
    if (type != 1 && type != 2)
        return;
    m_openedType = type;
    if (LV.ItemIconIndex(Row) == mSpcEdit::kIconBack) {
        Ctx.ClassGroup = QStringLiteral("Сборка");
        NavigateBack();
        return;
    }
    // The current specification goes on the stack before the m_shown members are overwritten. Its
    // view is stored too, so the way back leads to the same view.
    m_stack.Push(m_shownID, m_shownPN, m_shownKN, LV.CurrDataType());
    // The values are read from the line now, because FillLV clears the list.
    m_shownPN = LV.ItemText(6, Row);
    m_shownKN = LV.ItemText(7, Row);
    m_shownID = RowID(Row);
    if (type == 2) {
        LV.CurrDataType(7);
        Ctx.ClassGroup = QStringLiteral("Деталь");
    } else {
        LV.CurrDataType(1);
        Ctx.ClassGroup = QStringLiteral("Сборка");
    }
    m_openedID = m_shownID;
    FillLV();
}

// Returns to the specification on top of the stack, in the view it was left in. With an empty
// stack nothing happens.
void frmComposit::NavigateBack()
{
    if (m_stack.StackEmpty())
        return;
    m_openedID = m_shownID;
    m_shownID = m_stack.ID();
    m_shownPN = m_stack.PN();
    m_shownKN = m_stack.KN();
    LV.CurrDataType(m_stack.LVM().toInt());
    // Popped after its values are read, as the stack's accessors work on the top item and need one
    // to be there.
    m_stack.Pop();
    FillLV();
}

// ================================================================ information panel

void frmComposit::ClearDrawing()
{
    if (!m_drawing.isNull())
        m_drawing.fill(Qt::transparent);
    update();
}

// Shows the text and picture of the selected line. Without exactly one selected line, or for a
// type outside 0 to 2, the text and the name stay empty and the panel is cleared. The text is kept
// in m_infoText so that Form_Resize can print it again.
void frmComposit::ShowItemInfo(int Row, bool Force)
{
    int type = 3;
    if (LV.SelectedCount() == 1 && Row >= 0 && Row < LV.count())
        type = RowType(Row);
    qint64 id = 0;
    QString name, text;
    if (type >= 0 && type <= 2) {
        id = RowID(Row);
        // Pictures are named by number and type, so item 25 of type 1 is "25_1". cmdThumb_Click
        // creates the picture under the same name.
        name = QString::number(id) + QLatin1Char('_') + QString::number(type);
        text = mMain::GetAssmInfoText(id, QString(), true, type != 0);
    }
    m_infoText = text;
    if (m_panelHeight != 0) {
        // The picture is drawn again when the item has changed or the caller forces it.
        if (Force || name != m_thumbName) {
            // The image is as wide as the window, so a new one is made after the width has
            // changed.
            if (m_drawing.size() != QSize(std::max(1, width()), kInfoHeight))
                m_drawing = QImage(std::max(1, width()), kInfoHeight, QImage::Format_ARGB32_Premultiplied);
            m_drawing.fill(Qt::transparent);
            m_thumbWidth = name.isEmpty() ? 0 : mAPI_GDIP::DrawThumbnail(&m_drawing, name);
            // A width of 0 means that no picture was drawn. A user who may edit then gets the
            // button to create one, and 120 pixels are kept free for the button, which is 110
            // wide.
            if (m_thumbWidth == 0) {
                const bool button = id > 0 && LV.PossibleEdit();
                cmdThumb->setVisible(button);
                if (button)
                    m_thumbWidth = 120;
            } else {
                cmdThumb->hide();
            }
        }
        picInfo->setGeometry(m_thumbWidth, 30, std::max(0, width() - m_thumbWidth), 120);
        picInfo->show();
        mMain::PrintToPicture(*picInfo, m_infoText);
    }
    update();
    m_thumbName = name;
}

// Creates the picture of the item last shown and draws it in place of the button. If creation
// fails, the panel stays as it is.
void frmComposit::cmdThumb_Click()
{
    if (!mAPI_GDIP::CreateThumbnail(m_thumbName))
        return;
    ClearDrawing();
    // ClearDrawing leaves a missing image missing, so one is made here before drawing.
    if (m_drawing.isNull())
        m_drawing = QImage(std::max(1, width()), kInfoHeight, QImage::Format_ARGB32_Premultiplied);
    m_drawing.fill(Qt::transparent);
    m_thumbWidth = mAPI_GDIP::DrawThumbnail(&m_drawing, m_thumbName);
    if (m_thumbWidth != 0)
        cmdThumb->hide();
    // The text moves to the right of the new picture, whose width has just been set.
    Form_Resize();
}

// ================================================================ layout and painting

void frmComposit::Form_Resize()
{
    if (!m_loaded && !LV.hWnd())
        return;
    const int W = width();
    const int H = height();
    // The list gets the space between the information panel and the status bar. In a very low
    // window the height stops at 0 rather than going negative.
    LV.Move(0, m_panelHeight, W, std::max(0, H - kStatusHeight - m_panelHeight));
    if (m_panelHeight != 0) {
        picInfo->setGeometry(m_thumbWidth, 30, std::max(0, W - m_thumbWidth), 120);
        picInfo->show();
        mMain::PrintToPicture(*picInfo, m_infoText);
    } else {
        picInfo->hide();
    }
    StBarLV->setGeometry(0, H - kStatusHeight, std::max(0, W - 30), kStatusHeight);
    // While a cell is being edited the focus stays with its editor.
    if (!m_editing)
        LV.SetFocus();
    LV.Refresh();
}

void frmComposit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A resize event can arrive while there is no list to lay out.
    if (LV.hWnd())
        Form_Resize();
}

void frmComposit::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (m_panelHeight == 0 || m_drawing.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_drawing);
}

bool frmComposit::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // A command of this window opened another one: it comes forward now.
        AssmCalls::BringWindowToFront(this);
    } else if (e->type() == QEvent::WindowDeactivate) {
        // Leaving the window ends an open cell edit. The event still goes on to QWidget below.
        EndLVCedit(true);
    }
    return QWidget::event(e);
}

// ================================================================ row values

int frmComposit::SelectedRow() const
{
    if (LV.SelectedCount() < 1)
        return -1;
    const int r = LV.SelectedItem();
    return r >= 0 ? r : LV.GetSelectedItem();
}

// The number stands in the first column, which starts with zero width. No line, or a text that is
// no number, gives 0.
qint64 frmComposit::RowID(int Row) const
{
    return Row < 0 ? 0 : LV.ItemCaption(Row).trimmed().toLongLong();
}

int frmComposit::RowType(int Row) const
{
    // -1 means no line. An empty cell reads as 0, which ShowItemInfo accepts as a type and
    // NavigateToRow does not.
    return Row < 0 ? -1 : LV.ItemText(1, Row).trimmed().toInt();
}

// ================================================================ opening a window

void mSpcEdit::ShowComposit(ComponentInfo& Comp, QPointer<QWidget>& hWnd)
{
    for (QWidget* w : Ses().colComposit.Items()) {
        auto* f = qobject_cast<frmComposit*>(w);
        if (f && f->CurrentSpcID() == Comp.ID) {
            hWnd = f;
            f->show();
            f->raise();
            f->activateWindow();
            return;
        }
    }
    auto* f = new frmComposit();
    if (!f->Loaded()) {
        hWnd = nullptr;
        // The window was never shown, so closing cannot delete it; it is deleted here once control
        // is back in the event loop.
        f->deleteLater();
        return;
    }
    hWnd = f;
    f->CurrentPN(Comp.PartNumb);
    f->CurrentKN(Comp.KodName);
    f->CurrentLVM(Comp.ComponentType == 2 ? 7 : 1);
    // Comes after the name and view calls, because this one fills the list from them.
    f->CurrentSpcID(Comp.ID);
    f->show();
}

QWidget* mSpcEdit::ShowComposit(qint64 ID, const QString& PN, const QString& KN, int Type)
{
    ComponentInfo comp;
    comp.ID = ID;
    comp.PartNumb = PN;
    comp.KodName = KN;
    comp.ComponentType = Type;
    // The pointer turns null by itself if the window is destroyed, so the caller gets null rather
    // than a dangling address.
    QPointer<QWidget> w;
    ShowComposit(comp, w);
    return w.data();
}
