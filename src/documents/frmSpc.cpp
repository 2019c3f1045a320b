/*
 * Runs one window whose list LV shows a specification, a rolled-up bill of material or a document
 * list. ShowSpcWindow sets the mode, puts the selection into Ses() and calls the filler of that
 * view; the layout methods here rebuild the columns for it. m_mode keeps the view asked for, while
 * LV.CurrDataType follows the column layout last built, and the event handlers test one or both.
 * Quantity columns after the tenth get zero width, and PicSB carries a scroll bar laid over the
 * header for them. Closing hides the window; Unload destroys it.
 */
#include "documents/frmSpc.h"

#include "controls/ListWindow.h"
#include "controls/cToolTip.h"
#include "controls/mImageLists.h"
#include "documents/clsWord.h"
#include "documents/mSpcSel.h"
#include "controls/StatusBar.h"
#include "startup/Services.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mMain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

namespace {

constexpr int kSlot = 10;
constexpr int kStatusHeight = 20;
constexpr int vkA = 0x41;
constexpr int vkF = 0x46;
constexpr int vkR = 0x52;
// The bit of the Shift argument that LV_KeyDown tests for the Ctrl key.
constexpr int kCtrl = 2;

// An error of a view started from a menu, a key or a button of the window: the busy window goes,
// the user sees the text.
void ReportError(const std::exception& e, const QString& title)
{
    frmSplash::Unload();
    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, title);
}

struct Column {
    const char* head;
    int width;
};

} // namespace

// ================================================================ the one window

void frmSpc::Unload()
{
    if (frmSpc* w = Loaded()) {
        Ctl().colForms.Remove(w);
        delete w;
    }
}

frmSpc::frmSpc() : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral(" Спецификация"));
    // Without tracking, Qt sends move events only while a button is held, and Form_MouseMove could
    // not drop the tooltip when the pointer comes over the window itself.
    setMouseTracking(true);
    resize(700, 400);
    Form_Load();
}

frmSpc::~frmSpc()
{
    // The final unload: the scroll bars, the word processor and the tooltip go with the window.
    if (PicSB)
        mFlatSB::UninitFlatSB(PicSB);
    Ses().WordApp.reset();
    RemoveToolTip();
    Ctl().colForms.Remove(m_key);
    Ctl().colLV.Remove(m_lvKey);
    // Both lists are members of this window, so a global pointer to either would dangle once the
    // window is gone.
    if (Ctl().LVActive == &LV || Ctl().LVActive == &LVcls) {
        Ctl().LVActive = nullptr;
        Ctl().hwndLVActive = nullptr;
    }
    // The slot is emptied only while it still points here, so another window registered in it is
    // left alone.
    if (Ctl().FormHwnd[kSlot] == this)
        Ctl().FormHwnd[kSlot] = nullptr;
    LV.Destroy();
    LVcls.Destroy();
}

void frmSpc::Form_Load()
{
    // A failure is reported and not passed on, so the constructor completes with whatever was
    // created before the failing step.
    try {
        LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 40, 5, 200, 150, 20, 0, true, WS_EX_CLIENTEDGE);
        LV.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        LVcls.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 40, 5, 200, 150, 21, 0, true, WS_EX_CLIENTEDGE);
        LVcls.SetStyleEx(LVS_EX_SUBITEMIMAGES | LVS_EX_CHECKBOXES);

        // Both keys are stored because the destructor needs the same ones to take the entries out
        // again.
        m_key = ObjectKey(this);
        m_lvKey = ObjectKey(LV.hWnd());
        Ctl().FormHwnd[kSlot] = this;
        Ctl().colForms.Add(m_key, this);
        Ctl().colLV.Add(m_lvKey, &LV);

        if (Ctl().hImageList)
            LV.ImageList(LVSIL_SMALL, Ctl().hImageList);

        QWidget* box = LV.hWnd_Parent();
        PicSB = new QWidget(box);
        PicSB->setObjectName(QStringLiteral("PicSB"));
        PicSB->hide();
        HintText = QStringLiteral("Выберите классы сборок и нажмите кнопку BOM");
        hWndHint = new QLabel(this);
        hWndHint->setGeometry(0, 1, 80, 20);
        hWndHint->setWordWrap(true);
        hWndHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hWndHint->show();

        chkCompare = new QCheckBox(QStringLiteral("Переменные данные"), box);
        chkCompare->adjustSize();
        chkCompare->move(5, 2);
        chkCompare->hide();
        connect(chkCompare, &QCheckBox::clicked, this, [this] { chkCompare_Click(); });

        cmdBOM = new QPushButton(QStringLiteral("BOM"), this);
        cmdBOM->setEnabled(false);
        cmdBOM->hide();
        connect(cmdBOM, &QPushButton::clicked, this, [this] { cmdBOM_Click(); });

        StBarForm = new StatusBar(this);
        StBarForm->AddPanel(QStringLiteral("Экспорт"), QStringLiteral("Экспорт"), StatusBar::sbrRaised, 70);
        StBarForm->AddPanel(QStringLiteral(" Импорт  "), QStringLiteral(" Импорт  "), StatusBar::sbrRaised, 70);
        StBarForm->AddPanel(QStringLiteral("Сохранить в Базе"), QStringLiteral("Сохранить в Базе"),
                            StatusBar::sbrRaised, 110);
        StBarForm->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 0, true);
        for (int p = 1; p <= 3; ++p)
            StBarForm->PanelVisible(p, false);
        connect(StBarForm, &StatusBar::PanelClick, this, [this](int p) { StBarForm_PanelClick(p); });
        connect(StBarForm, &StatusBar::MouseUp, this,
                [this](int b, int s, int x, int y) { StBarForm_MouseUp(b, s, x, y); });

        LV.hWnd()->setFont(font());

        mFlatSB::InitFlatSB(PicSB);
        mFlatSB::SetScrollStyle(PicSB, mFlatSB::SB_HORZ, mFlatSB::FSB_FLAT_MODE);
        mFlatSB::ShowScrollBar(PicSB, mFlatSB::SB_VERT, false);
        mFlatSB::ShowScrollBar(PicSB, mFlatSB::SB_HORZ, true);
        mFlatSB::SetEventTarget(this);

        // Type, group and class sit in columns 1 to 3 in both layouts, so they are set once. The
        // designation and the name move (6 and 7 in the specification, 4 and 5 in the BOM layout),
        // so each layout method sets those two again.
        LV.ColIndTYP(1);
        LV.ColIndGRP(2);
        LV.ColIndCLS(3);
        LV.ColIndPN(6);
        LV.ColIndKN(7);
        LVcls.AddColumn(0, QStringLiteral("Класс сборки"), 145);
        // Zero width hides the class ID from the user, while cmdBOM_Click still reads it from the
        // row.
        LVcls.AddColumn(1, QStringLiteral("ClsID"), 0);
        LVcls.Visible(false);

        connect(&LV, &cListView::Click, this, [this](int i, int s, int b) { LV_Click(i, s, b); });
        connect(&LV, &cListView::KeyDown, this, [this](int k, int s) { LV_KeyDown(k, s); });
        ListWindow::CloseOnEscape(this, {&LV, &LVcls});
        connect(&LV, &cListView::MouseMove, this, [this](int x, int y, int s) { LV_MouseMove(x, y, s); });
        connect(&LVcls, &cListView::ItemChanged, this, [this](int i) { LVcls_ItemChanged(i); });
        // PicSB is not part of the list, so it has to be moved by hand whenever the list scrolls
        // sideways.
        connect(LV.hWnd()->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this](int v) { PlaceScrollBar(v); });
        SetSpcMode(60);
    } catch (const std::exception& e) {
        // Only an osl::Error carries a source name; other exceptions, or an empty source, are
        // reported under the window's name.
        const auto* err = dynamic_cast<const osl::Error*>(&e);
        const QString source = err && !err->source().isEmpty() ? err->source() : QStringLiteral("frmSpc");
        ui::MsgBox(source + QStringLiteral("\r\r") + mMain::ErrDescription(e), ui::vbCritical,
                   QStringLiteral("frmSpc:Load"));
    }
}

// ================================================================ openers

QWidget* frmSpc::ShowSpcWindow(int Mode, cListView* List, const SpcCtx* Ctx)
{
    frmSpc* w = Instance();
    try {
        w->SetSpcMode(Mode);
        // With both List and Ctx null, the selection already in Ses() is used. Real entries start
        // at index 8 of SpcSel.Heads and at index 6 of ModelSel.Heads, so sizes up to 8 and 6 mean
        // that no execution or model is chosen.
        if (List)
            mBOM::InitDataForSpcG(*List);
        else if (Ctx)
            mBOM::InitDataForSpcIsp(*Ctx);
        // Nothing chosen now nor before: there is nothing to show.
        if (Ses().SpcSel.Heads.size() <= 8 || Ses().ModelSel.Heads.size() <= 6)
            return nullptr;
        // Only the specification case needs ShowActive here: ShowDocs and ShowBomSetup show and
        // raise the window themselves.
        switch (Mode) {
        case ModeSpecification:
            w->ShowSpc(true);
            ListWindow::ShowActive(w);
            break;
        case ModeDocuments:
            w->ShowDocs(Ses().ModelSel.IDs, Ses().ModelSel.Heads);
            break;
        default:
            w->ShowBomSetup();
            break;
        }
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("frmSpc"));
        // A window that was already open stays open after an error and is returned; otherwise
        // nothing was shown and the result is null.
        return w->isVisible() ? w : nullptr;
    }
    return w;
}

QWidget* frmSpc::ShowSpcDocs(cListView& List) { return ShowSpcWindow(ModeDocuments, &List, nullptr); }

QWidget* frmSpc::ShowSpcUpload()
{
    frmSpc* w = Instance();
    try {
        mMain::ShowEmptySpc();
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("frmSpc"));
    }
    // Reached after an error too: here the window is shown even when the empty view could not be
    // prepared.
    ListWindow::ShowActive(w);
    return w;
}

// ================================================================ modes and layouts

void frmSpc::SetSpcMode(int Mode)
{
    // Sets state and visibility only; the new places take effect at the next Form_Resize. Modes 60
    // and 62 give the list the full width, other modes keep 160 pixels at the right for the class
    // list and its button.
    m_mode = Mode;
    if (Mode == 60 || Mode == 62) {
        ClassListWidth = 0;
        LVcls.Visible(false);
        cmdBOM->hide();
        ClassListShown = false;
        if (Mode == 62)
            chkCompare->hide();
    } else {
        ClassListWidth = 160;
        LVcls.Visible(true);
        cmdBOM->show();
        ClassListShown = true;
    }
    LV.CurrDataType(Mode);
}

void frmSpc::SetSpcColumns(bool ShowPozN)
{
    // The zero-width columns carry row data for the code: LV_KeyDown, for one, reads the component
    // ID from column 0 and the type from column 1.
    static const Column cols[] = {{"ID", 0},          {"Type", 0},    {"clGroup", 0},
                                  {"clName", 0},      {"Формат", 40}, {"Позиция", 40},
                                  {"Обозначение", 100}, {"Наименование", 150}, {"Примечание", 100}};
    while (LV.ColumnsCount() > 0)
        LV.RemoveColumn(0);
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        // A position column that is not wanted gets zero width instead of being left out, so the
        // numbers of the columns after it do not shift.
        const int w = i == 5 && !ShowPozN ? 0 : cols[i].width;
        LV.AddColumn(i, QString::fromUtf8(cols[i].head), w);
        sum += LV.ColumnPixels(i);
    }
    LV.ColIndPN(6);
    LV.FitColumnToText(4, false);
    LV.FitColumnToText(5, false);
    LV.FitColumnToText(6);
    LV.FitColumnToText(7); // the names, as the main list reads them
    LV.UseRoomForCutTexts();
    LV.ColIndKN(7);
    LV.CurrDataType(60);
    // Must be set before AddIspColumns, which adds the quantity columns to it for the window
    // width. If the list gives the widths asked for, this is 40 + 40 + 100 + 150 + 100 + 30 = 460
    // pixels, or 420 without positions.
    FixedWidth = sum + 30;
}

void frmSpc::SetBomColumns()
{
    static const Column cols[] = {{"ID", 0},     {"Type", 0},         {"Группа", 60},
                                  {"Класс", 80}, {"Обозначение", 100}, {"Наименование", 150}};
    while (LV.ColumnsCount() > 0)
        LV.RemoveColumn(0);
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        LV.AddColumn(i, QString::fromUtf8(cols[i].head), cols[i].width);
        sum += LV.ColumnPixels(i);
    }
    LV.ColIndPN(4);
    LV.FitColumnToText(6, false);
    LV.FitColumnToText(7, false);
    LV.FitColumnToText(4);
    LV.FitColumnToText(5); // the names
    LV.UseRoomForCutTexts();
    LV.ColIndKN(5);
    // The documents view uses this layout too, so its list has data type 61 while m_mode stays 62.
    LV.CurrDataType(61);
    FixedWidth = sum + 30;
}

void frmSpc::AddIspColumns(const QStringList& Heads)
{
    LastHeadIndex = int(Heads.size()) - 1;
    QtyColWidth = Sel.DiffBases ? 90 : 30;
    int shown = 0;
    // Head h becomes list column h. Inserting from 8 on pushes the note column, which
    // SetSpcColumns left at 8, to the right end. With 20 heads, columns 8 to 19 are added: 8 to 17
    // get a width, 18 and 19 get zero, n is 12 and ScrollMax is 2.
    for (int h = 8; h <= LastHeadIndex; ++h) {
        const int w = h - 8 < 10 ? QtyColWidth : 0;
        LV.AddColumn(h, Heads[h], w);
        shown += LV.ColumnPixels(h);
    }
    PlaceScrollBar(0);
    const int n = LastHeadIndex - 7;
    if (n > 10) {
        ScrollMax = n - 10;
        mFlatSB::SetScrollMin(PicSB, mFlatSB::SB_HORZ, 0);
        mFlatSB::SetScrollMax(PicSB, mFlatSB::SB_HORZ, ScrollMax);
        mFlatSB::SetScrollPos(PicSB, mFlatSB::SB_HORZ, 0);
        mFlatSB::ResetMetrics(PicSB);
        PicSB->show();
    } else {
        ScrollMax = 0;
        PicSB->hide();
    }
    // In this layout the last column is the note, so the last quantity column is the one before
    // it. AddModelColumns sets LastCol differently.
    LastCol = LV.ColumnsCount() - 1;
    LastQtyCol = LastCol - 1;
    FormWidthTwips = ScreenTwipsPerPixelX() * (FixedWidth + shown);
}

void frmSpc::PlaceScrollBar(int Offset)
{
    // The bar is needed from 11 quantity columns on. In the BOM layout LastCol is then 5 + 11 =
    // 16, the lowest value let through.
    if (LastCol < 16 || !PicSB)
        return;
    QHeaderView* h = LV.HeaderhWnd();
    // LastCol may still belong to an earlier, wider layout while the columns are being rebuilt;
    // the header must not be asked for a section it does not have.
    if (!h || FirstQtyCol < 1 || LastCol >= h->count())
        return;
    // PicSB is a child of the list's parent, so header positions are converted to that widget's
    // coordinates.
    const int origin = h->mapTo(LV.hWnd_Parent(), QPoint(0, 0)).x();
    const int right = origin + h->sectionPosition(FirstQtyCol - 1) + h->sectionSize(FirstQtyCol - 1);
    const int left = origin + h->sectionPosition(LastCol);
    // The bar runs from the right edge of the last fixed column to the left edge of LastCol,
    // shifted by the list's scroll offset. It is 40 high and starts at -20, so the parent clips
    // the upper half and 20 pixels remain visible.
    PicSB->setGeometry(right - Offset, -20, std::max(0, left - right), 40);
}

// ================================================================ window events

void frmSpc::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void frmSpc::Form_Resize()
{
    if (!LV.hWnd())
        return;
    const int pos = LV.hWnd()->horizontalScrollBar()->value();
    if (pos != 0)
        PlaceScrollBar(pos);
    const int W = width(), H = height();
    const int listH = std::max(0, H - kStatusHeight);
    StBarForm->setGeometry(0, H - kStatusHeight, W, kStatusHeight);
    // While classes are being chosen, the hint takes the place of the list.
    if (ClassListShown) {
        LV.hWnd()->hide();
        hWndHint->setGeometry(20, 50, std::max(0, W - ClassListWidth - 60), listH);
        hWndHint->setText(HintText);
        hWndHint->show();
    } else {
        LV.Move(0, 0, std::max(1, W - ClassListWidth), std::max(1, listH));
        LV.hWnd()->show();
        hWndHint->hide();
    }
    // In a 700 by 400 window the list ends at x = 540 and the class list runs from 545 to 695, 330
    // high. The button sits below it at y = 350, clear of the status bar that starts at 380.
    if (LV.CurrDataType() == 61) {
        cmdBOM->setGeometry(W - 110, H - 50, 60, 21);
        LVcls.Move(W - 155, 0, 150, std::max(1, H - kStatusHeight - 50));
    }
    update();
}

void frmSpc::closeEvent(QCloseEvent* e)
{
    // The user's close only hides the window; it is unloaded when the program ends.
    e->ignore();
    hide();
    Svc().SpcTaskPanel(QString(), false);
}

void frmSpc::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    Form_MouseMove();
}

void frmSpc::Form_MouseMove()
{
    if (Ctl().ToolTip)
        RemoveToolTip();
}

void frmSpc::RemoveToolTip()
{
    if (Ctl().ToolTip) {
        Ctl().ToolTip->DelToolTip(LV.hWnd(), -1);
        Ctl().ToolTip.reset();
    }
}

void frmSpc::ShowTaskPanel(const QString& Text) { Svc().SpcTaskPanel(Text, true); }

void frmSpc::chkCompare_Click()
{
    try {
        CompareMode = chkCompare->isChecked();
        // The specification is filled again from Sel. The BOM is redrawn from the stored BomMatrix
        // without another roll-up; LV is cleared first because ShowBomMatrix only appends rows.
        if (m_mode == 60 && LV.CurrDataType() == 60) {
            FillSpc(true);
        } else if (LV.CurrDataType() == 61 && BomMatrix.IsAllocated() && BomMatrix.UBound(1) != 0) {
            LV.Clear();
            ShowBomMatrix();
        }
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("frmSpc:chkCompare_Click"));
    }
}

void frmSpc::cmdBOM_Click()
{
    try {
        LV.Clear();
        // Index 0 is a placeholder and the real IDs start at 1, so a size of 1 means that no class
        // is ticked. Two ticked classes give a size of 3.
        QVector<qint64> classIDs{0};
        for (int r = 0; r < LVcls.count(); ++r)
            if (LVcls.ItemChecked(r))
                classIDs.push_back(LVcls.ItemText(1, r).toLongLong());
        if (classIDs.size() == 1)
            return;
        if (BuildBomMatrix(ModelIDs, ModelHeads, classIDs))
            ShowBomMatrix();
        // Ends the choice of classes: Form_Resize now hides the hint and shows the list, also when
        // the build found nothing.
        ClassListShown = false;
        Form_Resize();
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("frmSpc:cmdBOM_Click"));
    }
}

void frmSpc::LV_Click(int iItem, int iSubItem, int Button)
{
    ListWindow::ClickList(LV, iItem, iSubItem, Button, [](cListView& List) { Svc().PopupListMenu(List); });
}

void frmSpc::LV_KeyDown(int KeyCode, int Shift)
{
    try {
        switch (KeyCode) {
        case vkA:
            if (Ses().CtrlDown || (Shift & kCtrl))
                LV.SelectAll(true);
            break;
        case vkF: {
            if (!(Shift & kCtrl) || LV.SelectedCount() != 1)
                break;
            const int r = LV.GetSelectedItem();
            bool ok = false;
            // Without a row, ok stays false, so that case ends at the same test as a caption that
            // is not a number.
            const qint64 id = r >= 0 ? LV.ItemCaption(r).toLongLong(&ok) : 0;
            // Headings ("_"), blank rows and placeholders ("0") stand for no component.
            if (!ok || id == 0)
                break;
            Ses().FCD.CompID = id;
            Svc().FindUse(LV.ItemText(1, r).toInt(), id, false);
            break;
        }
        case vkR:
            // R refills without Ctrl, and only where the list has the specification layout.
            if (LV.CurrDataType() == 60)
                FillSpc(true);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("frmSpc:LV_KeyDown"));
    }
}

// Panels count from 1, so slot 0 of the array is unused; a number outside 1 to 3 reads as
// disabled, and the setter ignores it.
bool frmSpc::PanelEnabled(int Panel) const { return Panel >= 1 && Panel <= 3 ? m_panelEnabled[Panel] : false; }

void frmSpc::PanelEnabled(int Panel, bool On)
{
    if (Panel >= 1 && Panel <= 3)
        m_panelEnabled[Panel] = On;
}

// ================================================================ the empty upload view

namespace mMain {

void ShowEmptySpc()
{
    // Has to come before ShowSpc, which takes its own copy of Ses().SpcSel and fills the view from
    // that.
    mBOM::SetEmptySpcSel();
    frmSpc* w = frmSpc::Instance();
    w->SetSpcMode(60);
    w->chkCompare->hide();
    w->ShowSpc(false);
}

} // namespace mMain
