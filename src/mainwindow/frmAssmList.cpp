/*
 * Keeps one window that lists the assemblies of a class picked in a combo box, and turns mouse and
 * key input on the rows into calls to other subsystems. Form_Load builds the list, registers it in
 * Ctl() and picks a class; cbClass_Click passes the class name to FillLV, which queries the
 * database and adds a row per assembly. The handlers read the ID, part number and name back from
 * the cells of the selected row, not from stored records. The destructor withdraws the
 * registrations.
 */
#include "mainwindow/frmAssmList.h"

#include "mainwindow/frmAssmTree.h"
#include "mainwindow/frmMain.h"
#include "documents/frmSpc.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"

#include "controls/ListWindow.h"
#include "controls/mClipBoard.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTreeView>

namespace {

// Set by the constructor and cleared by the destructor; it does not own the window.
QPointer<frmAssmList> s_window;

// Windows virtual-key values, which LV_KeyDown compares with KeyCode.
enum : int {
    VK_INSERT = 0x2D,
    VK_A = 0x41,
    VK_D = 0x44,
    VK_F = 0x46,
    VK_R = 0x52,
    VK_T = 0x54,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
};
// Bits of the Shift argument: 3 means that Shift and Ctrl are both held.
constexpr int kShift = 1, kCtrl = 2;
// Height kept above the list for the label and the class box, whose lower edge is at 8 + 22 = 30.
constexpr int kTopStrip = 40;

// The numbers follow the order of kWidths and heads in InitLVColumns, so all three must change
// together. The ID and type columns are given width 0 and serve as storage for the handlers.
enum : int { colID = 0, colType = 1, colPN = 2, colKN = 3, colNote = 4, colFile = 5 };

void ShowError(const std::exception& e, const QString& title)
{
    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, title);
}

} // namespace

// ================================================================ loading

frmAssmList* frmAssmList::Loaded() { return s_window.data(); }

frmAssmList* frmAssmList::ShowWindow()
{
    // The result of new is not kept because the constructor sets s_window itself.
    if (!s_window)
        new frmAssmList();
    ListWindow::ShowActive(s_window);
    return s_window.data();
}

frmAssmList::frmAssmList(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(" Список сборок"));
    s_window = this;
    Form_Load();
}

frmAssmList::~frmAssmList()
{
    // Form_Unload
    Ctl().colLV.Remove(m_lvKey);
    Ctl().colForms.Remove(this);
    // The active-list pointer leads into this object's member, so it must be withdrawn before the
    // member goes.
    if (Ctl().LVActive == &m_lv)
        AssmCalls::SetActiveList(nullptr);
    m_lv.Destroy();
    if (s_window == this)
        s_window = nullptr;
}

void frmAssmList::Form_Load()
{
    m_label1 = new QLabel(QStringLiteral("Класс"), this);
    m_label1->setGeometry(8, 10, 40, 20);
    m_cbClass = new QComboBox(this);
    m_cbClass->setGeometry(50, 8, 250, 22);

    m_lv.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, kTopStrip, 400, 300, 0, 0, false,
                WS_EX_CLIENTEDGE);
    m_lv.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT); // 35
    m_lv.ImageList(LVSIL_SMALL, Ctl().hImageList);
    if (QTreeView* w = m_lv.hWnd())
        w->setFont(font());
    m_lv.CurrDataType(kListDataType);
    m_lv.ColIndTYP(colType);
    m_lv.ColIndPN(colPN);
    m_lv.FitColumnToText(colPN);
    m_lv.ColIndKN(colKN);
    m_lv.ColIndLink(colFile);
    m_lv.HasComp(true);
    m_lv.PossibleEdit(rights::EditsSpecs(Ses().UserRights));

    Ctl().colForms.Add(this);
    // The key is kept in a member because the destructor needs the same one to take the list out
    // of colLV.
    m_lvKey = ObjectKey(m_lv.hWnd());
    Ctl().colLV.Add(m_lvKey, &m_lv);

    connect(&m_lv, &cListView::Click, this, &frmAssmList::LV_Click);
    connect(&m_lv, &cListView::KeyDown, this, &frmAssmList::LV_KeyDown);
    connect(&m_lv, &cListView::MouseDown, this, &frmAssmList::LV_MouseDown);
    connect(&m_lv, &cListView::NewCell, this, &frmAssmList::LV_NewCell);
    connect(&m_lv, &cListView::ColumnClick, this, &frmAssmList::LV_ColumnClick);

    // Stays 0 when filling the box fails; the window then still opens, and a class is selected
    // only if the box has entries.
    int index = 0;
    try {
        index = mAPI::FillComboClass(1, m_cbClass, QStringLiteral("Сборка"), QStringLiteral("Телевизор"), false);
    } catch (const std::exception& e) {
        ShowError(e, QStringLiteral("frmAssmList:Form_Load"));
    }

    // The width comes back in twips. If the columns take 380 pixels and a pixel is 15 twips, that
    // is (380 + 30) * 15 = 6150, which the division turns back into 410 pixels; the 5000 twips of
    // height become 333. The lower limit of 1 prevents a division by zero.
    const int twips = InitLVColumns();
    const int tpx = std::max(1, ScreenTwipsPerPixelX());
    const int tpy = std::max(1, ScreenTwipsPerPixelY());
    resize(twips / tpx, 5000 / tpy);

    // The class box has the focus on the first opening: Esc closes the window from there too (the
    // list closes it itself, LV_KeyDown).
    ListWindow::CloseOnEscape(this, {});
    // The activated signal comes only from the user's choice, not from setCurrentIndex, so the
    // first fill below is called directly. It also comes when the same class is picked again,
    // which reloads the rows.
    connect(m_cbClass, &QComboBox::activated, this, [this](int) { cbClass_Click(); });
    if (m_cbClass->count() > 0) {
        m_cbClass->setCurrentIndex(std::max(0, index));
        cbClass_Click();
    }
}

int frmAssmList::InitLVColumns()
{
    static const int kWidths[6] = {0, 0, 100, 150, 50, 80};
    // The names are split at single spaces, so no column name may contain one.
    const QStringList heads = QStringLiteral("ID Type Обозначение Наименование Примечание Файл").split(QLatin1Char(' '));
    int sum = 0;
    for (int c = 0; c < heads.size() && c < 6; ++c) {
        m_lv.AddColumn(c, heads.at(c), kWidths[c]);
        sum += m_lv.ColumnPixels(c);
    }
    return (sum + 30) * std::max(1, ScreenTwipsPerPixelX());
}

void frmAssmList::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_lv.Move(0, kTopStrip, width(), std::max(0, height() - kTopStrip));
}

void frmAssmList::closeEvent(QCloseEvent* e)
{
    // The user's close hides the window and unchecks the tools-menu item; it stays loaded with its
    // class and rows.
    e->ignore();
    hide();
    if (frmMain* m = frmMain::Serving())
        m->CheckAssmListMenu(false);
}

void frmAssmList::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Qt sends ActivationChange both when the window becomes active and when it stops being so;
    // only the first counts here.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void frmAssmList::Form_Activate()
{
    AssmCalls::BringWindowToFront(this);
}

// ================================================================ filling

void frmAssmList::cbClass_Click() { FillLV(m_cbClass->currentText()); }

void frmAssmList::FillLV(const QString& ClassName)
{
    // Emptied before anything can fail, so rows of the previous class never stay under a new class
    // name.
    m_lv.Clear();
    m_lv.ColumnIcon(0, 0); // no sort arrow on any head
    // The remembered cell belongs to the old rows. With -1, LV_MouseDown ignores presses until
    // LV_NewCell reports a cell of the new filling.
    m_cellRow = m_cellCol = -1;
    if (ClassName.isEmpty())
        return;
    // Declared outside the try block so that the handlers can close it when reading a row fails
    // halfway.
    dao::Recordset rs;
    try {
        if (!Ses().DB)
            throw osl::Error(dao::errCannotOpenFile, QStringLiteral("Нет открытой базы данных"), QStringLiteral("frmAssmList"));
        // Only the assemblies: a class of the same name in another group and the placeholder "-"
        // stay out, as in the class lists of the main window.
        rs = Db().OpenRecordset(Ses().sqlItem[2] + QStringLiteral(" WHERE ClsItem.clName = ? AND ClsItem.clGroup = 'Сборка'"
                                                                " AND Item.PartNumb <> '-' ORDER BY Item.PartNumb"),
                                 {ClassName}, dao::dbOpenForwardOnly);
        for (; !rs.Eof(); rs.MoveNext()) {
            // A Null signature counts as level 0. The level itself is the icon index shown beside
            // the part number.
            const QVariant sign = rs.Fields(QStringLiteral("Signature"));
            const int level = dao::IsNull(sign) ? 0 : sign.toInt();
            const int r = m_lv.AddItem(mMain::NzStr(rs.Fields(QStringLiteral("ID"))), -1, 100);
            // Every row is an assembly, so the type is constant; Ctrl+F reads it back as the kind
            // for FindUse.
            m_lv.ItemText(colType, r, QStringLiteral("1"));
            m_lv.ItemText(colPN, r, mMain::NzStr(rs.Fields(QStringLiteral("PartNumb"))));
            m_lv.SubItemIconIndex(r, colPN, level);
            m_lv.ItemText(colKN, r, mMain::NzStr(rs.Fields(QStringLiteral("KodName"))));
            m_lv.ItemText(colNote, r, mMain::NzStr(rs.Fields(QStringLiteral("Descript"))));
            m_lv.ItemText(colFile, r, mMain::NzStr(rs.Fields(QStringLiteral("Drawing"))));
        }
        rs.Close();
    } catch (const osl::Error& e) {
        if (rs.IsOpen())
            rs.Close();
        ui::MsgBox(QString::number(e.number()) + QLatin1Char('\r') + e.source() + QLatin1Char('\r') + e.description());
    } catch (const std::exception& e) {
        if (rs.IsOpen())
            rs.Close();
        // An error of another type has no number or source, so 0 and an empty line keep the layout
        // of the message above.
        ui::MsgBox(QStringLiteral("0\r\r") + mMain::ErrDescription(e));
    }
}

// ================================================================ sorting

void frmAssmList::LV_ColumnClick(int iColumn)
{
    if ((iColumn != colPN && iColumn != colKN) || m_lv.count() == 0)
        return;
    // The arrow shown on the clicked head decides; heads without a shown arrow sort ascending.
    const bool descending = m_lv.ColumnImage(iColumn + 1) == kSortUp;
    // The first click on a head shows the up arrow (24) and sorts ascending; the second finds 24,
    // shows 25 and sorts descending; the third finds 25 and sorts ascending again. FillLV removes
    // the arrow, so a refilled list starts over.
    m_lv.ColumnIcon(iColumn, descending ? kSortDown : kSortUp);
    mMain::SortLV(m_lv, iColumn, descending, colPN);
}

// ================================================================ mouse

void frmAssmList::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    Q_UNUSED(flEnable);
    Q_UNUSED(oldItem);
    m_cellRow = iItem;
    m_cellCol = iSubItem;
}

void frmAssmList::LV_Click(int iItem, int iSubItem, int Button)
{
    if (m_lv.count() == 0)
        return;
    // A click with any button makes this list the active one; only the right button goes on to the
    // menu.
    AssmCalls::SetActiveList(&m_lv);
    if (Button != 2)
        return;
    // The document commands of the menu act on this list's drawings, kept in the assemblies'
    // folder; what another window's right click left here would aim them at that window's rows.
    Ses().MenuSource = 0;
    Ses().DocFolder.clear();
    Ses().DocGroup.clear();
    // The document folder and group are set only for a click in the file column with exactly one
    // row selected; otherwise they stay empty, as cleared above.
    if (iSubItem == colFile && SingleRow() >= 0) {
        Ses().DocRoot = Ses().DocRootDSI;
        Ses().DocFolder = Ses().DocFolders.KD;
        Ses().DocGroup = QStringLiteral("Сборка");
    }
    // Set before the menu opens, like the document fields. A click outside the cells gives an
    // empty text.
    Ctl().CellText = iItem >= 0 && iSubItem >= 0 ? m_lv.ItemText(iSubItem, iItem) : QString();
    try {
        Svc().PopupListMenu(m_lv);
    } catch (const std::exception& e) {
        ShowError(e, QStringLiteral("frmAssmList:LV_Click"));
    }
}

void frmAssmList::LV_MouseDown(int Button, int x, int y, int Shift)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(Shift);
    if (Button != 4)
        return;
    const int row = SingleRow();
    // The selected row must also be the one LV_NewCell last reported; otherwise the press is
    // ignored.
    if (row < 0 || row != m_cellRow)
        return;
    try {
        if (QWidget* w = Svc().ShowComposit(RowID(row), m_lv.ItemText(colPN, row), m_lv.ItemText(colKN, row), 1))
            AssmCalls::SetWindowToFront(w);
    } catch (const std::exception& e) {
        ShowError(e, QStringLiteral("frmAssmList:LV_MouseDown"));
    }
}

// ================================================================ keys

int frmAssmList::SingleRow() const
{
    // Both no selection and a multiple one give -1, so commands for a single assembly need only
    // this test.
    return m_lv.SelectedCount() == 1 ? m_lv.GetSelectedItem() : -1;
}

qint64 frmAssmList::RowID(int row) const
{
    // 0 stands for no assembly: it comes from row -1 and from a cell that does not hold a number.
    return row < 0 ? 0 : m_lv.ItemText(colID, row).trimmed().toLongLong();
}

void frmAssmList::LV_KeyDown(int KeyCode, int Shift)
{
    AssmCalls::SetActiveList(&m_lv);
    const bool ctrl = Shift & kCtrl; // the real keyboard state at the key, not a remembered flag
    const bool shift = Shift & kShift;
    // With none or several rows selected, row is -1 and id is 0. Commands for one assembly test
    // row, while Ctrl+Insert and D hand over the whole list and work with several rows.
    const int row = SingleRow();
    const qint64 id = RowID(row);
    try {
        switch (KeyCode) {
        case 0x1B: // Esc closes the window, as any viewer's
            // Esc with a modifier does nothing. close() ends in closeEvent, so the window is only
            // hidden.
            if (Shift == 0)
                close();
            return;
        case VK_INSERT:
            if (ctrl) {
                mClipBoard::LVSelectToClipBoard(m_lv);
                m_lv.SetFocus();
            }
            break;
        case VK_A:
            if (ctrl)
                m_lv.SelectAll(true);
            break;
        case VK_D:
            if (m_lv.SelectedCount() > 0)
                if (QWidget* w = frmSpc::ShowSpcDocs(m_lv))
                    AssmCalls::SetWindowToFront(w);
            break;
        case VK_F:
            if (ctrl && row >= 0 && id != 0)
                Svc().FindUse(m_lv.ItemText(colType, row).toInt(), id, false);
            break;
        case VK_R:
            // Reads the class from the database again; the selection and the sort arrow are lost.
            FillLV(m_cbClass->currentText());
            break;
        case VK_T:
            if (row < 0)
                break;
            // T without Shift opens the tree. Shift+T is for users with the right to edit
            // technologist's data; for others it does nothing.
            if (!shift)
                frmAssmTree::Open(id);
            else if (rights::EditsTechData(Ses().UserRights))
                Svc().SetTechData(id);
            break;
        case VK_F3: {
            if (row < 0)
                break;
            const QString file = m_lv.ItemText(colFile, row).trimmed();
            if (file.isEmpty())
                break;
            // The document target must be complete before the file is opened; it is the same one a
            // right click in the file column sets.
            Ses().OpenPath = file;
            Ses().DocRoot = Ses().DocRootDSI;
            Ses().DocFolder = Ses().DocFolders.KD;
            Ses().DocGroup = QStringLiteral("Сборка");
            mMain::OpenDocumentFile(Ses().OpenPath);
            break;
        }
        case VK_F4:
            if (row >= 0)
                if (QWidget* w = Svc().ShowComposit(id, m_lv.ItemText(colPN, row), m_lv.ItemText(colKN, row), 1))
                    AssmCalls::SetWindowToFront(w);
            break;
        case VK_F6:
            // F6 works with or without Shift, while F7, F8 and F9 do nothing unless Shift is held.
            if (row >= 0)
                Svc().GenerateVP(id);
            break;
        case VK_F7:
            if (row >= 0 && shift)
                Svc().AssmNormSpec(id);
            break;
        case VK_F8:
            if (row >= 0 && shift)
                Svc().AssmTree(id);
            break;
        case VK_F9:
            if (row >= 0 && shift)
                Svc().NormTree(id, {});
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // If the failed command left the splash window up, it goes before the message appears.
        frmSplash::Unload();
        ShowError(e, QStringLiteral("frmAssmList:LV_KeyDown"));
    }
}
