/*
 * Shows the stored pairs of an own item (type 2) and its purchased analog (type 3) in a grid and
 * lets users with the right add, change and delete them. A double click opens a combo over the
 * cell; EndLVCedit checks the chosen text, and once both IDs of the row are known SavePair asks,
 * opens the transaction and has StorePair write the pair and its journal row. New rows live in the
 * grid alone until then. The grid itself holds the state: the caption and column 8 carry the two
 * IDs, text colour says which cells may be edited, and back colour marks unsaved rows.
 */
#include "whereused/frmDPK.h"
#include "controls/CellEditor.h"
#include "controls/ListWindow.h"

#include "controls/mImageLists.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "startup/ProgramState.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <span>

namespace {

// Two of these colours are tested as well as drawn: LV_DblClick opens a cell only when its text is
// kEdit, and DeleteItem takes a kUnsaved background to mean that the row is not stored. Giving
// either to another cell or row changes what the user can do there.
constexpr int kText = RGB(63, 65, 64);
constexpr int kEdit = RGB(7, 164, 37);
constexpr int kUnsaved = RGB(232, 238, 242);
constexpr int kWhiteBack = RGB(255, 255, 255);

// The item of the type with exactly this part number (0 when none or another one was found).
qint64 ExactItem(int Type, const QString& PN, ComponentInfo& Info)
{
    Info = ComponentInfo();
    Info.ComponentType = Type;
    Info.PartNumb = PN;
    // The lookup can come back with another item than the one asked for, so the part number is
    // compared again, case included. Info may be filled even when 0 is returned.
    const qint64 id = mSpcEdit::GetItemData(Info);
    return (id != 0 && Info.PartNumb == PN) ? id : 0;
}

} // namespace

bool frmDPK::HasAnalogRight()
{
    return rights::HasAnalogRight(Ses().UserRights);
}

QWidget* frmDPK::ShowWindow()
{
    return ListWindow::ShowInFront<frmDPK>();
}

frmDPK::frmDPK()
    : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("ДПК"));
    resize(520, 290); // 7800 x 4350 twips
    LV.Create(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150);
    ListWindow::SetGridStyle(LV);
    cbEdit = NewCellCombo(LV, this);
    stBar = new StatusBar(this);
    stBar->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 400, true);

    // The first and last columns have no width: they hold the two IDs of the pair, which the code
    // reads back from the grid when it saves or deletes.
    const struct { const char* cap; int w; } cols[] = {{"ID", 0}, {"Группа ДСИ", 60}, {"Класс ДСИ", 80},
        {"Дец.номер", 90}, {"Наименование", 150}, {"Группа ПКИ", 80}, {"Класс ПКИ", 120}, {"PartNumber", 80},
        {"PKIID", 0}};
    for (int i = 0; i < 9; ++i) {
        LV.AddColumn(i, QString::fromUtf8(cols[i].cap), cols[i].w);
        m_colsWidth += LV.ColumnPixels(i);
    }
    // The own part's and the analog's designations are read whole.
    LV.FitColumnToText(3);
    LV.FitColumnToText(7);
    // The right is read once here and kept for the life of the window, which closing merely hides.
    m_right = HasAnalogRight();
    if (m_right)
        m_hintNew = QStringLiteral("  Ctrl+N Новая запись");
    LV.CurrDataType(65);
    LV.PossibleEdit(m_right);

    m_keys = ListWindow::Register(this, LV, 21);

    connect(&LV, &cListView::NewCell, this, &frmDPK::LV_NewCell);
    connect(&LV, &cListView::ItemChanged, this, &frmDPK::LV_ItemChanged);
    connect(&LV, &cListView::KeyDown, this, &frmDPK::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::Click, this, &frmDPK::LV_Click);
    connect(&LV, &cListView::DblClick, this, &frmDPK::LV_DblClick);
    connect(&LV, &cListView::MouseDown, this, &frmDPK::LV_MouseDown);
    connect(&LV, &cListView::PasteComp, this, &frmDPK::LV_PasteComp);
    // The cursor follows the flag left by the last LV_NewCell, so moving the mouse needs no test
    // of the cell.
    connect(&LV, &cListView::MouseMove, this, [this](int, int, int) {
        Ses().hCurCurrent = m_curEditable ? Ses().hCurEdit : Ses().hCurDefault;
    });

    // Filling comes after the columns and m_right are set: FillLV takes the number of cells from
    // the columns and colours the editable ones by the right.
    FillLV();
    resize(m_colsWidth + 30, height());
}

frmDPK::~frmDPK()
{
    // The number has to match the one given to Register in the constructor.
    ListWindow::Unregister(this, LV, m_keys, 21);
}

void frmDPK::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The bottom 20 pixels belong to the status bar. The lower bound keeps the list's height
    // positive when the window is made very low.
    LV.Move(0, 0, width(), qMax(height() - 20, 10));
    stBar->setGeometry(0, height() - 20, width(), 20);
}

void frmDPK::closeEvent(QCloseEvent* e)
{
    // The close button only hides the window; it is unloaded when the program ends.
    if (QCoreApplication::closingDown()) {
        e->accept();
        return;
    }
    // Ignoring the event keeps Qt from closing the window. The object stays in memory with its
    // rows, the unsaved ones included.
    e->ignore();
    hide();
}

void frmDPK::FillLV()
{
    // Reloading drops rows that were not saved yet, since they exist nowhere but in the list.
    LV.Clear();
    try {
        static const char* const fields[9] = {"DSIID",         "ClsD.clGroup", "ClsD.clName",
                                              "DSI.PartNumb",  "KodName",      "ClsK.clGroup",
                                              "ClsK.clName",   "PKIK.PartNumb", "PKIID"};
        // The clamp keeps the index within the nine-element arrays below, whatever number of
        // columns the list reports.
        const size_t columns = size_t(std::clamp(LV.ColumnsCount(), 1, 9));
        mMain::RowFields F;
        std::array<QString, 9> texts;
        // The views point into texts without copying, so a text must not change between filling
        // its view and the AddItem call. Both arrays are reused for each record.
        std::array<QStringView, 9> views;
        ListAppend append(LV);
        Db().ReadRows(Ses().sqlDSIPKI, {}, [&](const dao::Row& rs) {
            for (size_t c = 0; c < columns; ++c) {
                texts[c] = rs.Text(F(rs, fields[c]));
                views[c] = texts[c];
            }
            const int r = LV.AddItem(std::span<const QStringView>(views.data(), columns), -1, mSpcEdit::kIconNone, 0, 0,
                                     -1, kText);
            // In a stored pair the analog's group, class and part number can be edited; the own
            // item's columns stay fixed.
            if (m_right)
                for (int c = 5; c <= 7; ++c)
                    LV.SubItemForeColor(r, c, kEdit);
        });
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:FillLV"));
    }
}

void frmDPK::ShowHints()
{
    if (m_right)
        stBar->PanelText(1, m_hintEdit + m_hintNew + m_hintDel);
}

void frmDPK::LV_NewCell(int Item, int SubItem, bool Editable, int OldItem)
{
    m_hintEdit.clear();
    // Redrawing the row that was left wipes the focus rectangle drawn on its cell.
    if (OldItem != -1)
        LV.RedrawItem(OldItem);
    if (Editable) {
        LV.DrawFocusRect(Item, SubItem);
        if (!m_editing)
            m_hintEdit = QStringLiteral("DblClick - редактирование");
    }
    if (LV.SelectedCount() > 0)
        m_hintDel = QStringLiteral("  Delete - удалить ");
    // The remembered cell decides where AddNewRow and LV_PasteComp insert, and its editable flag
    // chooses the mouse cursor.
    m_curRow = Item;
    m_curCol = SubItem;
    m_curEditable = Editable;
    ShowHints();
}

void frmDPK::LV_ItemChanged(int)
{
    m_hintDel = LV.SelectedCount() > 0 ? QStringLiteral("  Delete - удалить ") : QString();
    ShowHints();
}

void frmDPK::LV_MouseDown(int, int, int, int)
{
    // A press elsewhere in the list finishes the open edit as accepted, not cancelled, so it can
    // lead to the question about saving.
    if (m_editing)
        EndLVCedit(false);
    Ses().hCurCurrent = m_curEditable ? Ses().hCurEdit : Ses().hCurDefault;
}

void frmDPK::LV_Click(int Item, int SubItem, int Button)
{
    m_hintDel.clear();
    ListWindow::ClickList(LV, Item, SubItem, Button, [](cListView& List) { Svc().PopupListMenu(List); });
}

void frmDPK::LV_DblClick(int Item, int SubItem, int Button)
{
    if (Button != 1 || Item < 0 || SubItem < 0)
        return;
    // The text colour is the whole permission test here. It suffices because kEdit is given to
    // cells only on paths that have already checked m_right.
    if (LV.SubItemForeColor(Item, SubItem) != kEdit)
        return;
    StartLVCedit(Item, SubItem);
}

void frmDPK::LV_KeyDown(int KeyCode, int Shift)
{
    if (KeyCode == 0x2E) {
        // DeleteItem does not test the right itself, so it is tested here; AddNewRow does its own
        // test.
        if (m_right)
            DeleteItem();
    } else if (KeyCode == 'N' && (Ses().CtrlDown || (Shift & 2))) {
        AddNewRow();
    } else if (KeyCode == 'R') {
        FillLV();
    }
}

void frmDPK::LV_PasteComp()
{
    if (!m_right)
        return;
    // With no current cell the index is the row count, which AddDroppedItem turns into -1, the
    // index FillLV adds its rows with. In a list of 5 rows, 5 becomes -1 and 2 stays 2.
    const int index = m_curRow < 0 ? LV.count() : m_curRow;
    AddDroppedItem(index);
}

void frmDPK::AddNewRow()
{
    if (!m_right)
        return;
    const int index = m_curRow < 0 ? -1 : m_curRow;
    // The caption "0" means that no own item has been chosen yet, which keeps EndLVCedit from
    // saving the row.
    const int r = LV.AddItem(QStringLiteral("0"), index, mSpcEdit::kIconNone, 0, Ses().Colors.NewRowMark, kUnsaved, kText);
    // Only the own item's columns open at first. The analog's columns follow in EndLVCedit once
    // the part number has been found.
    for (int c = 1; c <= 3; ++c)
        LV.SubItemForeColor(r, c, kEdit);
    LV.ItemText(1, r, QStringLiteral("Деталь"));
}

void frmDPK::AddDroppedItem(int Index)
{
    try {
        // An own item may have one analog, so an item that is already paired gets no second row.
        if (mMain::GetPKIIDByDSIID(Ses().CopyComp.ID) != 0) {
            Ses().ModalOpen = true;
            ui::MsgBox(QStringLiteral("Компонент ") + Ses().CopyComp.PartNumb + QStringLiteral(" уже имеет аналог ПКИ"),
                       ui::vbExclamation, QStringLiteral("Редактирование ДПК"));
            return;
        }
        const int r = LV.AddItem(QString::number(Ses().CopyComp.ID), Index >= LV.count() ? -1 : Index,
                                 mSpcEdit::kIconNone, 0, 0, kUnsaved, kText);
        // The dropped item is already known, so its columns are filled and keep the plain colour;
        // the user has only the analog left to choose.
        LV.ItemText(1, r, Ses().CopyComp.Group);
        LV.ItemText(2, r, Ses().CopyComp.Class);
        LV.ItemText(3, r, Ses().CopyComp.PartNumb);
        LV.ItemText(4, r, Ses().CopyComp.KodName);
        for (int c = 5; c <= 7; ++c)
            LV.SubItemForeColor(r, c, kEdit);
        LV.SelectAll(false);
        LV.SetSelectedItem(r, true);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:AddDroppedItem"));
    }
}

void frmDPK::ClearCells(int Row, int First, int Last)
{
    for (int c = First; c <= Last; ++c)
        LV.ItemText(c, Row, QString());
    // The ID of the side being cleared is reset with its texts, or the row would still point to
    // the former item. Clearing 6 to 7 sets column 8 to "0"; clearing 2 to 4 sets the caption to
    // "0".
    if (First > 4)
        LV.ItemText(8, Row, QStringLiteral("0"));
    else
        LV.ItemCaption(Row, QStringLiteral("0"));
}

void frmDPK::StartLVCedit(int Row, int Col)
{
    try {
        const QRect rect = LV.SubItemRect(Row, Col);
        const QString text = LV.ItemText(Col, Row);
        const QString c1 = LV.ItemText(1, Row), c2 = LV.ItemText(2, Row), c6 = LV.ItemText(6, Row);
        QString c5 = LV.ItemText(5, Row);
        if (c5.isEmpty())
            c5 = QStringLiteral("*");
        cbEdit->clear();
        // Each list is narrowed by the cells before it: a class by its group, the own part number
        // by group and class, the analog's part number by class alone.
        switch (Col) {
        case 1: mAPI::FillComboFromArray(cbEdit, {QStringLiteral("Деталь"), QStringLiteral("Сборка")}); break;
        case 2: mAPI::FillComboClass(2, cbEdit, c1, text, false); break;
        case 3: mAPI::FillComboPN(2, cbEdit, c1, c2, false, false); break;
        case 5: mAPI::FillComboGroup(3, cbEdit, text, false); break;
        case 6: mAPI::FillComboClass(3, cbEdit, c5, text, false); break;
        case 7: mAPI::FillComboPN(3, cbEdit, QString(), c6, false, false); break;
        default: break;
        }
        // findText gives -1 for a text that is not in the list, which leaves the combo with
        // nothing selected.
        if (!text.isEmpty())
            cbEdit->setCurrentIndex(cbEdit->findText(text));
        // The edited cell is kept apart from the current one, since the current cell can move
        // before the edit ends. EndLVCedit writes to the cell stored here.
        m_editRow = Row;
        m_editCol = Col;
        m_editing = true;
        ShowOverCell(cbEdit, rect);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e));
    }
}

bool frmDPK::eventFilter(QObject* watched, QEvent* e)
{
    // Keys are handled here only while an edit is open. Returning true stops the event, so the
    // combo does not act on the key as well.
    if (watched == cbEdit && m_editing && ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
        return true;
    return QWidget::eventFilter(watched, e);
}

void frmDPK::NotFound(int Row, int Col, const QString& Old, const QString& New)
{
    LV.ItemText(Col, Row, Old);
    ui::MsgBox(QStringLiteral("Компонент ") + New + QStringLiteral(" Не найден в Базе!"), ui::vbCritical,
               QStringLiteral("Назначение ПКИК"));
}

void frmDPK::EndLVCedit(bool Cancel)
{
    if (!m_editing)
        return;
    cbEdit->hide();
    // The flag is cleared before any message box opens, so a further call that arrives while the
    // box is shown returns at the top.
    m_editing = false;
    Ses().hCurCurrent = Ses().hCurDefault;
    LV.SetFocus();
    if (Cancel)
        return;
    const int row = m_editRow, col = m_editCol;
    const QString old = LV.ItemText(col, row).trimmed();
    QString newText = cbEdit->currentText().trimmed();
    newText = mMain::NormalizeText(newText);
    // An unchanged text ends here, without clearing the dependent cells or asking to save.
    if (old == newText)
        return;
    try {
        qint64 analogID = 0;
        ComponentInfo analog;
        // A new group or class empties the cells that depended on it, while a part number has to
        // be found in the database first. The returns inside leave before the new text is put into
        // the cell.
        switch (col) {
        case 1: ClearCells(row, 2, 4); break;
        case 2: ClearCells(row, 3, 4); break;
        case 3: {
            ComponentInfo own;
            const qint64 id = ExactItem(2, newText, own);
            if (id == 0) {
                NotFound(row, col, old, newText);
                return;
            }
            if (mMain::GetPKIIDByDSIID(id) != 0) {
                Ses().ModalOpen = true;
                ui::MsgBox(QStringLiteral("Компонент ") + own.PartNumb + QStringLiteral(" уже имеет аналог ПКИ"),
                           ui::vbExclamation, QStringLiteral("Редактирование ДПК"));
                return;
            }
            // The found ID goes into the caption, which allows the row to be saved later. The
            // colours then close the own item's columns and open the analog's.
            LV.ItemCaption(row, QString::number(id));
            LV.ItemText(2, row, own.Class);
            LV.ItemText(4, row, own.KodName);
            for (int c = 1; c <= 3; ++c)
                LV.SubItemForeColor(row, c, kText);
            for (int c = 5; c <= 7; ++c)
                LV.SubItemForeColor(row, c, kEdit);
            break;
        }
        case 5: ClearCells(row, 6, 7); break;
        case 6: ClearCells(row, 7, 7); break;
        case 7: {
            analogID = ExactItem(3, newText, analog);
            if (analogID == 0) {
                NotFound(row, col, old, newText);
                return;
            }
            // This early test spares the user the question about saving; SavePair repeats it
            // inside the transaction, where the answer counts.
            if (mMain::GetDSIIDByPKIID(analogID) != 0) {
                Ses().ModalOpen = true;
                ui::MsgBox(QStringLiteral("Компонент ") + analog.PartNumb + QStringLiteral(" уже используется в таблице ДПК"),
                           ui::vbExclamation, QStringLiteral("Редактирование ДПК"));
                return;
            }
            break;
        }
        default: break;
        }
        LV.ItemText(col, row, newText);
        const qint64 ownID = LV.ItemCaption(row).toLongLong();
        // analogID is set only by an edit of column 7, so changing a group or class never writes
        // to the database. The pair is saved when that edit meets a row whose caption is not "0".
        if (ownID != 0 && analogID != 0) {
            if (!SavePair(row, ownID, analogID, analog.PartNumb)) {
                // A declined or failed save puts the former part number back, so the cell does not
                // show an analog that was not stored.
                LV.ItemText(col, row, old);
                LV.RedrawItem(row);
                return;
            }
        }
        if (analogID != 0) {
            // Group and class come from the item found, so they agree with the part number even if
            // it was typed without choosing them.
            LV.ItemText(5, row, analog.Group);
            LV.ItemText(6, row, analog.Class);
        }
        LV.RedrawItem(row);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:EndLVCedit"));
    }
}

void frmDPK::StorePair(qint64 OwnID, const QString& OwnPN, const QString& OwnKN, qint64 AnalogID,
                       const QString& AnalogPN)
{
    mLog::ItemLogRec log;
    log.ItemTabl = 2;
    log.ItemID = OwnID;
    log.ItemPN = OwnPN;
    log.ItemKN = OwnKN;
    log.New = AnalogPN;
    // The dash stands for "no analog". It stays for a new pair, and also when no part number is
    // found for the stored analog.
    log.Old = QStringLiteral("-");
    // The own item is the key: an existing record gets the new PKIID, otherwise a record is added.
    // So a change never leaves two records for one item.
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT DSIID,PKIID FROM DSIPKI WHERE DSIID=?"), {OwnID});
    if (!rs.Eof()) {
        // The journal's Old is the analog stored, not what a row of the window shows.
        const QString prev = mMain::GetPNByID(3, rs.Fields(QStringLiteral("PKIID")).toLongLong());
        if (!prev.isEmpty())
            log.Old = prev;
        rs.Edit();
        rs.SetField(QStringLiteral("PKIID"), AnalogID);
        log.ActionID = Ses().actAnalogChanged;
    } else {
        rs.AddNew();
        rs.SetField(QStringLiteral("DSIID"), OwnID);
        rs.SetField(QStringLiteral("PKIID"), AnalogID);
        log.ActionID = Ses().actAnalogAdded;
    }
    rs.Update();
    rs.Close();
    // The journal row is written inside the transaction SavePair opened, so a rollback takes back
    // both it and the pair.
    mLog::WriteItemLog(log, true);
}

// Asks first, then writes the pair and its journal row in one short transaction that reads the
// stored pair again (the journal's Old comes from it, not from what the row shows).
bool frmDPK::SavePair(int Row, qint64 OwnID, qint64 AnalogID, const QString& AnalogPN)
{
    ComponentInfo own;
    // The part number in the row must still lead to the ID in its caption. The lookup also
    // supplies the number and name that go into the journal.
    if (ExactItem(2, LV.ItemText(3, Row), own) != OwnID) {
        NotFound(Row, 7, LV.ItemText(7, Row), LV.ItemText(3, Row));
        return false;
    }
    if (ui::MsgBox(QStringLiteral("Сохранить изменения в таблице ДПК?"), ui::vbYesNo | ui::vbQuestion, QStringLiteral(" "))
        != ui::vbYes)
        return false;
    // This flag is true only between a successful BeginTrans and its commit or rollback, so the
    // handler never rolls back a transaction that was not opened here.
    bool began = false;
    QString refusal;
    try {
        Ses().WS->BeginTrans();
        began = true;
        // Another user may have paired this purchased component meanwhile.
        const qint64 other = mMain::GetDSIIDByPKIID(AnalogID);
        // Finding the own item itself is no conflict: the same pair may be saved again.
        if (other != 0 && other != OwnID) {
            refusal = QStringLiteral("Компонент ") + AnalogPN + QStringLiteral(" уже используется в таблице ДПК");
            Ses().WS->Rollback();
            began = false;
        } else {
            StorePair(OwnID, own.PartNumb, own.KodName, AnalogID, AnalogPN);
            Ses().WS->CommitTrans();
            began = false;
        }
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:EndLVCedit"));
        return false;
    }
    // The refusal is shown after the rollback, so no transaction stays open while the user reads
    // it.
    if (!refusal.isEmpty()) {
        Ses().ModalOpen = true;
        ui::MsgBox(refusal, ui::vbExclamation, QStringLiteral("Редактирование ДПК"));
        return false;
    }
    // The white background turns the row into a stored one: from now on DeleteItem deletes from
    // the database, using the ID put into column 8.
    LV.ItemBackColor(Row, kWhiteBack);
    LV.ItemText(8, Row, QString::number(AnalogID));
    return true;
}

void frmDPK::DeleteItem()
{
    const int row = LV.SelectedItem();
    if (row < 0)
        return;
    // An unsaved row has nothing in the database, so it leaves the list without a question or a
    // journal row.
    if (LV.ItemBackColor(row) == kUnsaved) {
        LV.RemoveItem(row);
        return;
    }
    const qint64 ownID = LV.ItemCaption(row).toLongLong();
    const qint64 analogID = LV.ItemText(8, row).toLongLong();
    // A row lacking either ID names no stored pair. This is also the case after an edit of the
    // analog's group or class, which sets column 8 to "0" until a new analog is saved.
    if (ownID <= 0 || analogID <= 0)
        return;
    if (ui::MsgBox(QStringLiteral("Вы уверены, что хотите удалить аналог ПКИ?"), ui::vbYesNo | ui::vbQuestion,
                   QStringLiteral("Удаление ПКИ аналога"))
        != ui::vbYes)
        return;
    bool began = false;
    try {
        ComponentInfo own, analog;
        const QString ownPN = LV.ItemText(3, row), analogPN = LV.ItemText(7, row);
        QString failed;
        // Both part numbers are looked up again and must give the IDs held in the row; the first
        // that does not is named in the message. The journal takes its texts from these lookups.
        if (ExactItem(2, ownPN, own) != ownID)
            failed = ownPN;
        else if (ExactItem(3, analogPN, analog) != analogID)
            failed = analogPN;
        if (!failed.isEmpty()) {
            ui::MsgBox(QStringLiteral("Компонент ") + failed + QStringLiteral(" Не найден в Базе!"), ui::vbCritical,
                       QStringLiteral("Назначение ПКИК"));
            return;
        }
        mLog::ItemLogRec log;
        log.ItemTabl = 2;
        log.ItemID = ownID;
        log.ItemPN = own.PartNumb;
        log.ItemKN = own.KodName;
        log.ActionID = Ses().actAnalogDeleted;
        log.Old = analog.PartNumb;
        log.New = QStringLiteral("-");
        Ses().WS->BeginTrans();
        began = true;
        // Another user may have changed or deleted the pair since the list was read.
        if (Db().Execute(QStringLiteral("DELETE * FROM DSIPKI WHERE DSIID=? AND PKIID=?"), {ownID, analogID}) == 0) {
            // The rollback comes before the message box, so nothing is held while it waits for an
            // answer.
            Ses().WS->Rollback();
            began = false;
            ui::MsgBox(mSpcEdit::StaleDataText(), ui::vbExclamation, QStringLiteral("Удаление ПКИ аналога"));
            return;
        }
        // The journal row belongs to the same transaction, so the deletion and its record are
        // stored together or not at all.
        mLog::WriteItemLog(log, true);
        Ses().WS->CommitTrans();
        began = false;
        // The row leaves the list after the commit; if anything fails before that, it stays
        // visible.
        LV.RemoveItem(row);
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:DeleteItem"));
    }
}
