// The table of the external database's codes.
//
// A row's state is read from its colours and marks (which the list sort carries along): the
// free-code background, the pending mark in the "ExtID" cell, the record ID in column 0. Only a
// pending row is ever written, and a release or deletion first checks that the database still
// holds what the row shows.

#include "import/frmExtID.h"
#include "startup/Services.h"
#include "controls/ListWindow.h"

#include "controls/mClipBoard.h"
#include "history/HistoryCalls.h"
#include "import/mImport.h"
#include "controls/StatusBar.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mAssmInfo.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>

namespace {

// IsFreeRow compares a row's background with this value, so a row that holds an assigned code must
// never be painted with it.
constexpr int kFreeBack = RGB(232, 238, 242);
constexpr int kGreyText = RGB(63, 65, 64);
// The icon index that IsPending looks for in the "ExtID" cell; it is state as well as decoration.
constexpr int kPendingMark = 23;
constexpr int kNoImage = 100;
constexpr int kSortUp = 24;
constexpr int kSortDown = 25;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kVkA = 0x41;
constexpr int kVkR = 0x52;
constexpr int kStatusHeight = 20;

const QString kNoCode = QStringLiteral("<>");
// The position is the type less 2: FillLV reads entry idx - 2 and EndLVCedit turns a found
// position i back into 2 + i, so the order must not change.
const char* const kTypeNames[] = {"DSI", "PKIK", "PKIR", "Material"}; // types 2..5

// 15 twips make a pixel and a remainder is dropped: 1335 gives 89, 375 gives 25.
int Tw(int twips) { return twips / 15; }

// The table whose ExtIDlink a holder type of this window writes.
QString HolderTable(int Type)
{
    // Types outside 2 to 5, such as the 6 that EndLVCedit gives an unknown type name, end in error
    // 5 before a query with an empty table name can be built.
    const QString table = Type >= 2 && Type <= 5 ? mImport::ExtIDTable(Type) : QString();
    if (table.isEmpty())
        throw osl::RuntimeError(5);
    return table;
}

// The holder's code as stored now; "" when the record is gone.
QString StoredLink(int Type, qint64 RecordID)
{
    // The table name is put into the text because SQL takes no parameter in its place; the ID is
    // bound as one.
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ExtIDlink FROM %1 WHERE ID = ?").arg(HolderTable(Type)), {RecordID}, dao::dbOpenSnapshot);
    return rs.Eof() ? QString() : mMain::NzStr(rs.Fields(0));
}

const QString& StaleText()
{
    static const QString t = mMain::StaleDataText(QStringLiteral("Обновите данные в окне Редактора."));
    return t;
}

const QString& EditTitle()
{
    static const QString t = QStringLiteral("Редактирование ExtID");
    return t;
}

} // namespace

namespace mImport {
QWidget* ShowExtID()
{
    // closeEvent only hides the window, so this can bring one back with its rows and pressed
    // buttons as they were; nothing is reloaded here.
    frmExtID* w = frmExtID::Instance();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}
} // namespace mImport

frmExtID::frmExtID() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("Таблица кодов внешней базы данных"));

    // The position in this array is the row type and the index into m_sql: 0 for free codes, 2 to
    // 5 for the holder types. Positions and widths are in twips.
    const struct {
        const char* caption;
        int left, width;
    } buttons[6] = {{"Не назначен", 0, 1335}, {"", 4440, 255},      {"ДСИ", 1320, 735},
                    {"ПКИК", 2040, 735},      {"ПКИР", 2760, 735}, {"Материал", 3480, 975}};
    for (int i = 0; i < 6; ++i) {
        chkTabl[i] = new QPushButton(QString::fromUtf8(buttons[i].caption), this);
        chkTabl[i]->setCheckable(true);
        chkTabl[i]->setGeometry(Tw(buttons[i].left), 0, Tw(buttons[i].width), Tw(375));
        connect(chkTabl[i], &QPushButton::clicked, this, [this] { FillLV(); });
    }
    // Index 1 has no query. Its button stays as a hidden placeholder so that button numbers and
    // type numbers remain equal.
    chkTabl[1]->hide();
    cmdSave = new QPushButton(QStringLiteral("Сохранить в Базе"), this);
    cmdSave->setGeometry(Tw(5880), 0, Tw(1575), Tw(375));
    cmdSave->hide();
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });

    LV.Create(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, 25, 600, 200);
    ListWindow::SetGridStyle(LV);
    // The editor is a child of the viewport because StartLVCedit passes the cell's rectangle
    // straight to setGeometry; with another parent it would appear shifted.
    cbEdit = new QComboBox(LV.Viewport());
    cbEdit->hide();
    cbEdit->installEventFilter(this);
    stBar = new StatusBar(this);
    stBar->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 100, true);

    // Free codes: "<>" (no code) is left out, since the replacement-table lists join on it.
    m_sql[0] = QStringLiteral("SELECT * FROM ExtDbData WHERE flUse = 0 AND ExtID <> '<>'");
    // Here the item itself holds the code. The inner joins leave out an item without a class, and
    // a code held by two items gives two rows.
    m_sql[2] = QStringLiteral(
        "SELECT ExtDbData.*, Item.ID, Item.PartNumb, Item.KodName, Cls.clGroup, Cls.clName FROM ExtDbData INNER JOIN "
        "(ClassDSI AS Cls INNER JOIN DSI AS Item ON Cls.ID = Item.ClassID) ON ExtDbData.ExtID = Item.ExtIDlink "
        "WHERE ExtDbData.ExtID <> '<>'");
    const char* const pki[][3] = {{"ClassPKIK", "PKIK", "D28K"}, {"ClassPKIR", "PKIR", "D28R"},
                                  {"ClassMaterial", "Material", "D28M"}};
    // For these types the code is held by a row of the D28 table, not by the item: PKIID leads
    // from it to the item and MnfID to the manufacturer. With i = 0 this fills m_sql[3] from
    // ClassPKIK, PKIK and D28K. A row lacking its item, class or manufacturer drops out of the
    // inner joins.
    for (int i = 0; i < 3; ++i)
        m_sql[3 + i] = QStringLiteral("SELECT ExtDbData.*, Mnf.MnfName, D28.ID, D28.PartMnf, Item.PartNumb, Item.KodName, "
                                      "Cls.clGroup, Cls.clName FROM Mnf INNER JOIN ((%1 AS Cls INNER JOIN %2 AS Item ON "
                                      "Cls.ID = Item.ClassID) INNER JOIN (ExtDbData INNER JOIN %3 AS D28 ON "
                                      "ExtDbData.ExtID = D28.ExtIDlink) ON Item.ID = D28.PKIID) ON Mnf.ID = D28.MnfID "
                                      "WHERE ExtDbData.ExtID <> '<>'")
                           .arg(QLatin1String(pki[i][0]), QLatin1String(pki[i][1]), QLatin1String(pki[i][2]));

    m_showPrices = rights::Has(Ses().UserRights, rights::kExtIDPrices);
    const struct {
        const char* head;
        int width;
    } cols[10] = {{"ID", 0},         {"Type", 0},  {"ExtID", 90},  {"ExtDescript", 150}, {"ExtPriсe", 80},
                  {"Тип", 80},       {"Группа", 50}, {"Класс", 80}, {"Обозначение", 100}, {"Наименование", 80}};
    for (int c = 0; c < 10; ++c) {
        // Without the price right the column is still added, with no width, so that the numbers of
        // the columns after it hold; FillLV then leaves its cells empty.
        if (c == colPrice && !m_showPrices)
            LV.AddColumn(c, QStringLiteral("NA"), 0);
        else
            LV.AddColumn(c, QString::fromUtf8(cols[c].head), cols[c].width);
    }
    LV.FitColumnToText(8); // the designations
    m_canEdit = rights::EditsTechData(Ses().UserRights);
    LV.PossibleEdit(m_canEdit);

    // The returned keys and the same 20 go back to Unregister in the destructor.
    m_keys = ListWindow::Register(this, LV, 20);

    connect(&LV, &cListView::Click, this, &frmExtID::LV_Click);
    connect(&LV, &cListView::DblClick, this, &frmExtID::LV_DblClick);
    connect(&LV, &cListView::NewCell, this, &frmExtID::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmExtID::LV_KeyDown);
    connect(&LV, &cListView::ColumnClick, this, &frmExtID::LV_ColumnClick);
    connect(&LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        // Pressing the mouse elsewhere in the list commits the open editor rather than dropping
        // what was chosen.
        if (m_editing)
            EndLVCedit(false);
        LV.Viewport()->setCursor(m_curEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    connect(&LV, &cListView::MouseMove, this, [this](int, int, int) {
        LV.Viewport()->setCursor(m_curEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });

    int width = 0;
    for (int c = 0; c < LV.ColumnsCount(); ++c)
        width += LV.ColumnPixels(c);
    // No button is pressed yet, so this first fill runs no query and the window opens with an
    // empty list.
    FillLV();
    resize(width + 30, Tw(3675));
}

frmExtID::~frmExtID()
{
    ListWindow::Unregister(this, LV, m_keys, 20);
    LV.Destroy();
}

void frmExtID::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    // 25 pixels are kept above for the buttons and 20 below for the status bar, 45 together; qMax
    // keeps the height from going negative in a very small window.
    LV.Move(0, 25, w, qMax(0, h - 45));
    stBar->setGeometry(0, qMax(0, h - kStatusHeight), w, kStatusHeight);
}

void frmExtID::closeEvent(QCloseEvent* e)
{
    // The event is refused and the window hidden instead, so the list survives, pending rows
    // included; only an open editor is cancelled.
    e->ignore();
    if (m_editing)
        EndLVCedit(true);
    hide();
}

// ============================================================ filling

void frmExtID::FillLV()
{
    // An editor left open would otherwise commit into whatever row the refill puts under it.
    if (m_editing)
        EndLVCedit(true);
    // Choices entered but not saved live only in the rows, so every refill discards them.
    LV.Clear();
    m_rowHint.clear();
    stBar->PanelText(1, QString());
    cmdSave->hide();
    try {
        // idx is button, query and row type at once. The pressed types follow one another in this
        // order, each sorted by code within itself, not merged into one sequence.
        for (int idx = 0; idx < 6; ++idx) {
            if (!chkTabl[idx]->isChecked() || m_sql[idx].isEmpty())
                continue;
            dao::Recordset rs = Db().OpenRecordset(m_sql[idx] + QStringLiteral(" ORDER BY ExtID"), {},
                                                    dao::dbOpenSnapshot);
            for (; !rs.Eof(); rs.MoveNext()) {
                int r;
                if (idx == 0) {
                    // Caption "0" means that no holder is chosen: IsPending asks for a record ID
                    // above 0.
                    r = LV.AddItem(QStringLiteral("0"), -1, kNoImage, 0, 0, kFreeBack, kGreyText);
                    // Only the type cell opens at first; EndLVCedit opens group, class and
                    // designation one after another as the choices are made.
                    if (m_canEdit)
                        LV.SubItemForeColor(r, colTypeName, kEditableColor);
                } else {
                    // The ID kept in column 0 is that of the record whose ExtIDlink holds the
                    // code: the item for type 2, the D28 row for types 3 to 5. Saving and
                    // releasing address the holder by it.
                    const QVariant holder = rs.Fields(idx == 2 ? QStringLiteral("Item.ID") : QStringLiteral("D28.ID"));
                    r = LV.AddItem(mMain::NzStr(holder), -1, kNoImage, 0, 0, -1, kGreyText);
                }
                LV.ItemText(colType, r, QString::number(idx));
                LV.ItemText(colExtID, r, mMain::NzStr(rs.Fields(QStringLiteral("ExtID"))));
                LV.ItemText(colName, r, mMain::NzStr(rs.Fields(QStringLiteral("ExtName"))));
                if (m_showPrices)
                    LV.ItemText(colPrice, r, mMain::ValueText(rs.Fields(QStringLiteral("Prise"))));
                if (idx >= 2) {
                    LV.ItemText(colTypeName, r, QString::fromUtf8(kTypeNames[idx - 2]));
                    LV.ItemText(colGroup, r, mMain::NzStr(rs.Fields(QStringLiteral("clGroup"))));
                    LV.ItemText(colClass, r, mMain::NzStr(rs.Fields(QStringLiteral("clName"))));
                    if (idx == 2) {
                        LV.ItemText(colPN, r, mMain::NzStr(rs.Fields(QStringLiteral("PartNumb"))));
                    } else {
                        // A manufacturer part number of "<>" stands for none, and the item's own
                        // number is shown in its place.
                        const QString mnfPN = mMain::NzStr(rs.Fields(QStringLiteral("PartMnf")));
                        LV.ItemText(colPN, r,
                                    mnfPN == kNoCode ? mMain::NzStr(rs.Fields(QStringLiteral("PartNumb"))) : mnfPN);
                    }
                    // The last column has two meanings: the item's KodName for type 2 and the
                    // manufacturer's name for the other types.
                    LV.ItemText(colKN, r, mMain::NzStr(rs.Fields(idx == 2 ? QStringLiteral("KodName")
                                                                           : QStringLiteral("MnfName"))));
                }
            }
        }
    } catch (const std::exception& e) {
        // Rows added before the failure stay in the list, so it may be incomplete after this
        // message.
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmExdID:FillLV"));
    }
}

// ============================================================ row state

bool frmExtID::IsFreeRow(int Row) const
{
    // The range test lets callers pass -1 for no row and get false.
    return Row >= 0 && Row < LV.count() && LV.ItemBackColor(Row) == kFreeBack;
}

bool frmExtID::IsPending(int Row) const
{
    // The three conditions hold together only between the choice of a holder and its save, reset
    // or change: ClearRowFrom takes away mark and ID, and a save takes away the background.
    return IsFreeRow(Row) && LV.SubItemIconIndex(Row, colExtID) == kPendingMark && RowRecordID(Row) > 0;
}

// Whether a cell may be edited is kept in its text colour alone, so recolouring a cell also opens
// or locks it.
bool frmExtID::CellEditable(int Row, int Col) const
{
    return m_canEdit && Row >= 0 && Row < LV.count() && Col >= 0 && Col < LV.ColumnsCount()
        && LV.SubItemForeColor(Row, Col) == kEditableColor;
}

int frmExtID::RowType(int Row) const { return LV.ItemText(colType, Row).toInt(); }

// A caption that is no number converts to 0, which counts as no record.
qint64 frmExtID::RowRecordID(int Row) const { return LV.ItemCaption(Row).toLongLong(); }

QString frmExtID::StatusText() const { return stBar->PanelText(1); }

// The two halves have different sources: LV_Click sets the row hint and LV_NewCell the edit hint,
// so either can change without losing the other.
void frmExtID::ShowHints() { stBar->PanelText(1, m_rowHint + m_editHint); }

// Drops everything that depended on column Col, the chosen holder and its pending mark included,
// while Col itself stays. After a new group, the class, designation and name are emptied.
void frmExtID::ClearRowFrom(int Row, int Col)
{
    LV.ItemCaption(Row, QStringLiteral("0"));
    LV.SubItemIconIndex(Row, colExtID, -1);
    for (int c = Col + 1; c <= colKN; ++c)
        LV.ItemText(c, Row, QString());
}

// Brings a row back to what FillLV makes of a free code. The code, its name and its price are left
// alone, since they belong to the code and not to the holder.
void frmExtID::ResetToFree(int Row)
{
    LV.ItemBackColor(Row, kFreeBack);
    LV.ItemForeColor(Row, kGreyText);
    if (m_canEdit)
        LV.SubItemForeColor(Row, colTypeName, kEditableColor);
    LV.SubItemIconIndex(Row, colExtID, -1);
    LV.ItemCaption(Row, QStringLiteral("0"));
    LV.ItemText(colType, Row, QStringLiteral("0"));
    for (int c = colTypeName; c <= colKN; ++c)
        LV.ItemText(c, Row, QString());
    LV.RedrawItem(Row);
}

// ============================================================ list events

void frmExtID::LV_Click(int iItem, int iSubItem, int Button)
{
    m_rowHint.clear();
    if (LV.count() == 0)
        return;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    const bool row = iItem >= 0 && iItem < LV.count();
    if (Button == 2) {
        // The context menu works on this text; a click beside the rows empties it, so no text of
        // an earlier cell remains.
        Ctl().CellText = (row && iSubItem >= 0) ? LV.ItemText(iSubItem, iItem) : QString();
        Svc().ShowListContextMenu(LV, QCursor::pos());
    } else {
        m_curEditable = row && CellEditable(iItem, iSubItem);
        // The save button belongs to the clicked row: it appears on a pending one and goes again
        // as soon as another kind of row is clicked.
        cmdSave->setVisible(row && m_canEdit && IsPending(iItem));
        // A filled type cell means entered choices on a free row and an assigned holder on any
        // other, and DeleteSelected draws the same line.
        if (row && m_canEdit && !LV.ItemText(colTypeName, iItem).isEmpty())
            m_rowHint = IsFreeRow(iItem) ? QStringLiteral("Delete - отменить введенные данные   ")
                                         : QStringLiteral("Delete - удалить назначенный ExtID   ");
    }
    stBar->PanelText(1, m_rowHint);
}

void frmExtID::LV_NewCell(int iItem, int iSubItem, bool, int oldItem)
{
    m_editHint.clear();
    // The row left behind is repainted to clear the focus rectangle drawn on it; its number is
    // checked because rows may have been removed since.
    if (oldItem != -1 && oldItem < LV.count())
        LV.RedrawItem(oldItem);
    const bool editable = CellEditable(iItem, iSubItem);
    if (editable) {
        LV.DrawFocusRect(iItem, iSubItem);
        if (!m_editing)
            m_editHint = QStringLiteral("DblClick - редактирование");
    }
    m_curEditable = editable;
    ShowHints();
}

void frmExtID::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button != 1 || iSubItem == -1 || !CellEditable(iItem, iSubItem) || !IsFreeRow(iItem))
        return;
    // For types 3 to 5 the holder is a manufacturer row, which a plain list of part numbers cannot
    // single out, so a dialog chooses it. Type 2 goes on to the combo box.
    if (RowType(iItem) > 2 && iSubItem == colPN) {
        SelectD28Row(iItem);
    } else {
        m_editRow = iItem;
        m_editCol = iSubItem;
        StartLVCedit(iItem, iSubItem);
    }
}

void frmExtID::LV_KeyDown(int KeyCode, int Shift)
{
    if (LV.SelectedCount() == 0)
        return;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    // Bit 2 of Shift is Ctrl; either source is enough.
    const bool ctrl = Ses().CtrlDown || (Shift & 2) != 0;
    if (KeyCode == kVkInsert && ctrl) {
        mClipBoard::LVSelectToClipBoard(LV);
        LV.SetFocus();
    } else if (KeyCode == kVkA && ctrl) {
        LV.SelectAll();
    } else if (KeyCode == kVkR) {
        // R reloads without Ctrl, and like any refill it drops choices not yet saved.
        FillLV();
    } else if (KeyCode == kVkDelete && LV.PossibleEdit()) {
        DeleteSelected();
    }
}

void frmExtID::LV_ColumnClick(int iColumn)
{
    if ((iColumn != colExtID && iColumn != colName) || LV.count() == 0)
        return;
    // The first click on a column sorts up, the second down, the third up again; changing to the
    // other column starts with up.
    const int icon = (m_sortCol == iColumn && m_sortIcon == kSortUp) ? kSortDown : kSortUp;
    LV.ColumnIcon(iColumn, icon);
    m_sortCol = iColumn;
    m_sortIcon = icon;
    mMain::SortLV(LV, iColumn, icon == kSortDown, -1);
}

// ============================================================ cell editing

void frmExtID::StartLVCedit(int Row, int Col)
{
    try {
        const QRect rc = LV.SubItemRect(Row, Col);
        const int type = RowType(Row);
        switch (Col) {
        case colTypeName:
            // A type once entered is not changed in place, since group, class and part all depend
            // on it; Delete resets the row for a new start.
            if (!LV.ItemText(colTypeName, Row).isEmpty())
                return;
            cbEdit->clear();
            for (const char* name : kTypeNames)
                cbEdit->addItem(QString::fromUtf8(name));
            break;
        case colGroup:
            // Each list is narrowed by the choices before it: groups by type, classes by type and
            // group, parts by class.
            mAPI::FillComboGroup(type, cbEdit, LV.ItemText(colGroup, Row), false);
            break;
        case colClass:
            mAPI::FillComboClass(type, cbEdit, LV.ItemText(colGroup, Row), QStringLiteral("*"), false);
            break;
        case colPN:
            // The type is fixed at 2 because LV_DblClick sends the designation cell of higher
            // types to SelectD28Row.
            mAPI::FillComboPN(2, cbEdit, QString(), LV.ItemText(colClass, Row), false, false);
            break;
        default:
            return;
        }
        // With nothing selected the editor's text is empty, which equals an empty cell, so
        // EndLVCedit leaves such a cell alone when nothing was picked.
        cbEdit->setCurrentIndex(-1);
        m_editRow = Row;
        m_editCol = Col;
        cbEdit->setGeometry(rc);
        // Set only once the list is filled and the editor placed: an early return or an exception
        // above leaves no edit open.
        m_editing = true;
        cbEdit->show();
        cbEdit->setFocus();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e));
    }
}

// A text that is not in the list gives index -1 and so clears the selection.
void frmExtID::SetEditorText(const QString& Text) { cbEdit->setCurrentIndex(cbEdit->findText(Text, Qt::MatchExactly)); }

void frmExtID::EndLVCedit(bool Cancel)
{
    cbEdit->hide();
    const bool wasEditing = m_editing;
    // Cleared before the focus moves to the list, so events from that move find no open edit;
    // wasEditing keeps the answer for the test below.
    m_editing = false;
    LV.Viewport()->setCursor(Qt::ArrowCursor);
    LV.SetFocus();
    const int r = m_editRow, c = m_editCol;
    if (Cancel || !wasEditing || r < 0 || r >= LV.count())
        return;
    QString typed = cbEdit->currentText().trimmed();
    const QString New = mMain::NormalizeText(typed);
    const QString Old = LV.ItemText(c, r);
    // Picking the same value again ends here, so the dependent cells and a pending holder are
    // kept.
    if (Old.trimmed() == New)
        return;
    try {
        LV.ItemText(c, r, New);
        switch (c) {
        case colTypeName: {
            // 6 remains when the name matches no type. "PKIR" is found at position 2 and gives 4.
            int type = 6;
            for (int i = 0; i < 4; ++i) {
                if (New == QString::fromUtf8(kTypeNames[i])) {
                    type = 2 + i;
                    break;
                }
            }
            LV.ItemText(colType, r, QString::number(type));
            // The type cell is locked and the group cell opened, which moves the entry one step to
            // the right.
            LV.SubItemForeColor(r, colTypeName, kGreyText);
            LV.SubItemForeColor(r, colGroup, kEditableColor);
            break;
        }
        case colGroup:
            // A new group makes the class, part and holder below it invalid, so they go, and the
            // designation stays locked until a class is chosen again.
            ClearRowFrom(r, colGroup);
            LV.SubItemForeColor(r, colClass, kEditableColor);
            LV.SubItemForeColor(r, colPN, kGreyText);
            break;
        case colClass:
            ClearRowFrom(r, colClass);
            LV.SubItemForeColor(r, colPN, kEditableColor);
            break;
        case colPN: {
            ComponentInfo item;
            item.ComponentType = 0;
            item.PartNumb = New;
            mSpcEdit::GetItemData(item);
            // A failed lookup shows in the part number no longer being the one asked for. The old
            // text returns, and the ID and mark, not yet touched, still agree with it.
            if (item.PartNumb != New) {
                LV.ItemText(c, r, Old);
                ui::MsgBox(QStringLiteral("Компонент ") + New + QStringLiteral(" Не найден в Базе!"), ui::vbCritical,
                           QStringLiteral("Назначение ExtID"));
                return;
            }
            // ID and mark together make the row pending. Nothing is in the database until
            // SaveExtIDlink runs.
            LV.ItemCaption(r, QString::number(item.ID));
            LV.ItemText(colKN, r, item.KodName);
            LV.SubItemIconIndex(r, colExtID, kPendingMark);
            break;
        }
        default:
            break;
        }
        LV.RedrawItem(r);
    } catch (const std::exception& e) {
        LV.ItemText(c, r, Old);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmExtID:EndLVCedit"));
    }
}

bool frmExtID::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true swallows the key that ended the edit, so the combo box does not handle it
    // too.
    if (watched == cbEdit && m_editing && ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
        return true;
    return QWidget::eventFilter(watched, e);
}

// ============================================================ manufacturer row

void frmExtID::SelectD28Row(int Row)
{
    const int type = RowType(Row);
    const QString group = LV.ItemText(colGroup, Row);
    const QString cls = LV.ItemText(colClass, Row);
    try {
        Ses().ModalOpen = true;
        frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
        dlg->CurrFormMode = 0;
        dlg->SetMode0Controls(true);
        dlg->setWindowTitle(QStringLiteral("Выбор компонента"));
        dlg->CurrRecType = type;
        dlg->SetTopLV(50);
        if (mAPI::FillComboPN(type, dlg->cbPartNumb, group, cls, false, false) < 1) {
            // The warning ends the modal state as well, or the next drag would be ignored.
            Ses().ModalOpen = false;
            ui::MsgBox(QStringLiteral("Группа: ") + group + QStringLiteral("\rКласс: ") + cls
                           + QStringLiteral("\r\rКомпоненты отсутствуют Базе!"),
                       ui::vbCritical);
            return;
        }
        dlg->SelectPartNumb();
        const QString tag = dlg->ShowModal();
        Ses().ModalOpen = false;
        // Tag "2" or no positive ID leaves the row as it was, an earlier pending choice included.
        if (tag == QLatin1String("2") || dlg->CurrD28ID <= 0)
            return;
        const qint64 d28 = dlg->CurrD28ID;
        const QString table = HolderTable(type);
        QString pn = dlg->NewPartMnf;
        if (pn == kNoCode)
            pn = dlg->cbPartNumb->currentText(); // shown as the list shows such rows
        const qint64 mnfID = mMain::GetFieldByID(table, d28, QStringLiteral("MnfID")).toLongLong();
        LV.ItemText(colPN, Row, pn);
        // A MnfID of 0 means no manufacturer: the name stays empty and no lookup is made.
        LV.ItemText(colKN, Row, mnfID ? mMain::GetFieldByID(QStringLiteral("Mnf"), mnfID, QStringLiteral("MnfName")) : QString());
        LV.ItemCaption(Row, QString::number(d28));
        LV.SubItemIconIndex(Row, colExtID, kPendingMark);
        LV.RedrawItem(Row);
        cmdSave->show();
    } catch (const std::exception& e) {
        // The flag is cleared on this path too, since an exception can leave the block while it is
        // set.
        Ses().ModalOpen = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, EditTitle());
    }
}

// ============================================================ save, release, delete

void frmExtID::cmdSave_Click()
{
    const int row = LV.GetSelectedItem();
    if (row >= 0)
        SaveExtIDlink(row);
    // Hidden even after a failed save; the row is then still pending, and clicking it shows the
    // button again.
    cmdSave->hide();
}

bool frmExtID::SaveExtIDlink(int Row)
{
    // Only a chosen and not yet saved record is written: a row without a holder would mark its
    // code as used by nobody.
    if (!m_canEdit || !IsPending(Row))
        return false;
    const int type = RowType(Row);
    const QString code = LV.ItemText(colExtID, Row);
    const qint64 recordID = RowRecordID(Row);
    QString result;
    try {
        // A record that already holds a code gives it back in the same write.
        QString current = StoredLink(type, recordID);
        // UpdateExtIDlink is told "<>" for a record that holds no code, the same value that stands
        // for no code in a release.
        if (current.isEmpty())
            current = kNoCode;
        result = mImport::UpdateExtIDlink(type, current, code, recordID);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, EditTitle());
        return false;
    }
    // Success is recognised by getting back the very code asked for; on anything else the row
    // keeps its pending state.
    if (result != code) {
        ui::MsgBox(QStringLiteral("Ошибка при назначении ExtID"), ui::vbCritical, EditTitle());
        return false;
    }
    // The row stays, now as an assigned one, only if its type's button is pressed. A type 4 row
    // saved while just the free codes are shown is removed, as a refill would not list it either.
    if (type >= 0 && type < 6 && chkTabl[type]->isChecked()) {
        // The white background ends the free state, so the row can be neither edited by double
        // click nor saved again.
        LV.ItemBackColor(Row, kWhite);
        LV.SubItemIconIndex(Row, colExtID, -1);
        LV.ItemForeColor(Row, kGreyText);
        LV.RedrawItem(Row);
    } else {
        LV.RemoveItem(Row);
    }
    return true;
}

// Delete does one of three things: it releases the code of an assigned row after a question,
// clears the choices entered on a free row, or deletes a blank free row's code from ExtDbData.
void frmExtID::DeleteSelected()
{
    if (!LV.PossibleEdit())
        return;
    const int row = LV.GetSelectedItem();
    if (row < 0 || row >= LV.count())
        return;
    const QString code = LV.ItemText(colExtID, row);
    const qint64 recordID = RowRecordID(row);
    const int type = RowType(row);
    try {
        if (!IsFreeRow(row) && recordID > 0) {
            const QString q = QStringLiteral("Вы уверены, что хотите удалить внешний код \r") + code
                + QStringLiteral("   ") + LV.ItemText(colName, row) + QStringLiteral("\rназначенный компоненту\r")
                + LV.ItemText(colPN, row) + QStringLiteral("   ") + LV.ItemText(colKN, row) + QStringLiteral("?");
            if (ui::MsgBox(q, ui::vbYesNo | ui::vbExclamation, EditTitle()) != ui::vbYes)
                return;
            // The record may have been given another code since the list was filled.
            if (StoredLink(type, recordID) != code) {
                ui::MsgBox(StaleText(), ui::vbExclamation, EditTitle());
                return;
            }
            // Releasing is an assignment of "<>" in place of the present code, and getting "<>"
            // back confirms it.
            if (mImport::UpdateExtIDlink(type, code, kNoCode, recordID) != kNoCode) {
                ui::MsgBox(QStringLiteral("Ошибка при удалении ExtID"), ui::vbCritical, EditTitle());
                return;
            }
            // The released code is now a free one, so its row turns into a free row if those are
            // shown and leaves the list otherwise.
            if (chkTabl[0]->isChecked())
                ResetToFree(row);
            else
                LV.RemoveItem(row);
        } else if (!LV.ItemText(colTypeName, row).isEmpty()) {
            ResetToFree(row); // only the entered choices go
        } else {
            // "<>" stands for having no code and is never deleted as if it were one.
            if (code == kNoCode)
                return;
            // Only a code that is still free goes: another user may have assigned it meanwhile.
            const int n = Db().Execute(QStringLiteral("DELETE FROM ExtDbData WHERE ExtID = ? AND flUse = 0"), {code});
            // No row deleted means the code is gone or in use by now; the list row stays and the
            // user is told to refresh.
            if (n == 0) {
                ui::MsgBox(StaleText(), ui::vbExclamation, EditTitle());
                return;
            }
            LV.RemoveItem(row);
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, EditTitle());
    }
}
