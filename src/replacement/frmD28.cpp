/*
 * Runs the window that lists the manufacturer rows of one component and lets a user with the right
 * edit them in place. ShowD28 raises the matching window or opens a new one, and Form_Load takes
 * the component from the session's current-component record, so that record must be filled
 * beforehand. The list is the working state: a caption holds the row ID, or 0 for a row not stored
 * yet, and the cell texts form the key by which edits and deletes find the row again. BeginLvcEdit
 * places an editor over a cell, and EndLvcEdit updates the stored row or inserts a new one.
 */
#include "replacement/frmD28.h"

#include "replacement/D28CellEdit.h"
#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "controls/CellEditor.h"
#include "controls/ListWindow.h"
#include "controls/mClipBoard.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

using namespace d28_internal;

namespace {

// The values are the list's column indexes and their order matters: loops run from colMnf to
// colStatus for the required cells and up to colDepend for the colours. InitColumns and
// m_rowBuffer rely on the same numbering.
enum Col { colID = 0, colMnf = 1, colCode = 2, colStatus = 3, colFile = 4, colDescr = 5, colDepend = 6, colSupp = 7 };
constexpr int kTwipsPerPixel = 15;

// The result 0 means that the type has no replacement rows; Form_Load then leaves m_listSQL empty
// and the list read-only.
int RightBit(int type)
{
    switch (type) {
    case 3: case 5: case 7: return rights::kOwnItems;
    case 4: return rights::kPkirItems;
    default: return 0;
    }
}

// The name is pasted into the SQL text of Form_Load, where a table cannot be a parameter, so it
// has to come from these fixed literals.
QString ItemTable(int type)
{
    switch (type) {
    case 3: return QStringLiteral("PKIK");
    case 4: return QStringLiteral("PKIR");
    case 5: return QStringLiteral("Material");
    case 7: return QStringLiteral("DSIM");
    default: return QString();
    }
}

} // namespace

// ---------------------------------------------------------------- opening

namespace mD28 {

QWidget* ShowD28()
{
    try {
        // ItemID must be known before the search below, which compares it with each open window.
        // With only a row ID given, CompleteFCD derives it; a result of 0 opens nothing.
        if (Ses().FCD.ItemID == 0 && CompleteFCD(Ses().FCD) == 0)
            return nullptr;
        // Item IDs of the four item tables overlap: a window is the same one only for the same type.
        for (QWidget* w : Ses().colD28.Items()) {
            // The cast gives null for a widget of another class, which is then passed over.
            auto* f = qobject_cast<frmD28*>(w);
            if (f && f->CompID() == Ses().FCD.ItemID && f->CurrType() == Ses().FCD.ComponentType) {
                f->show();
                f->raise();
                f->activateWindow();
                return f;
            }
        }
        // The constructor gets no component: Form_Load reads it from Ses().FCD, so the record may
        // not change between the check above and this line.
        auto* f = new frmD28();
        f->show();
        return f;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mD28:ShowD28"));
        return nullptr;
    }
}

} // namespace mD28

frmD28::frmD28(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    // Closing the window deletes it, and the destructor then takes it out of the session's
    // collection.
    setAttribute(Qt::WA_DeleteOnClose);
    Form_Load();
}

frmD28::~frmD28()
{
    // Form_Load stored the window under this key. Left in the collection, the pointer would dangle
    // and ShowD28 would cast a deleted widget on its next search.
    Ses().colD28.Remove(m_keys.Form);
    ListWindow::Unregister(this, LV, m_keys);
    LV.Destroy();
}

void frmD28::Form_Load()
{
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, 0, 600, 200, 21, 0, false, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    if (QTreeView* w = LV.hWnd())
        w->setFont(font());
    // Register supplies the key that the next line and the destructor use, so it has to run before
    // the window joins colD28.
    m_keys = ListWindow::Register(this, LV);
    Ses().colD28.Add(m_keys.Form, this);

    NewCellEditors(LV, this, tbEdit, tbEditML, cbEdit2);

    // The current-component record, completed from its item (or its row).
    try {
        // After an error the box is shown and loading goes on with whatever the record holds; an
        // ItemID of 0 is then reported by FillLV.
        mD28::CompleteFCD(Ses().FCD);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
    m_currType = Ses().FCD.ComponentType;
    m_compID = Ses().FCD.ItemID;
    m_currPN = Ses().FCD.PartNumb;
    m_currKN = Ses().FCD.KodName;
    m_currGroup = Ses().FCD.clGroup;

    LV.CurrSpcID(m_currType);
    LV.CurrSpcPN(m_currPN);
    LV.CurrDataType(58);
    LV.ColIndLink(colFile);

    // Both the right's bit and the table name must exist for the list to get its query. A user who
    // lacks the right still gets the query and sees the rows, but PossibleEdit stays off.
    const int bit = RightBit(m_currType);
    m_table = mD28::TableOfType(m_currType);
    if (bit && !m_table.isEmpty()) {
        LV.PossibleEdit(rights::Has(Ses().UserRights, bit));
        // %1 is the item table and %2 the replacement table. The two parameters are the system
        // supplier and the component, in this order, so supplier rows stay out of the list. The
        // inner joins drop a row whose manufacturer or status does not exist.
        m_listSQL = QStringLiteral("SELECT D28.*, Mnf.MnfName, Status.StName FROM Status INNER JOIN (Mnf INNER JOIN "
                                   "(%1 INNER JOIN %2 AS D28 ON %1.ID = D28.PKIID) ON Mnf.ID = D28.MnfID) ON "
                                   "Status.ID = D28.StatID WHERE D28.SuppID = ? AND D28.PKIID = ? ORDER BY Mnf.MnfName")
                        .arg(ItemTable(m_currType), m_table);
    } else {
        LV.PossibleEdit(false);
    }

    connect(&LV, &cListView::Click, this, &frmD28::LV_Click);
    connect(&LV, &cListView::KeyDown, this, &frmD28::LV_KeyDown);
    connect(&LV, &cListView::MouseDown, this, &frmD28::LV_MouseDown);
    connect(&LV, &cListView::NewCell, this, &frmD28::LV_NewCell);
    connect(&LV, &cListView::DblClick, this, &frmD28::LV_DblClick);
    connect(&LV, &cListView::DragBegin, this, &frmD28::LV_DragBegin);
    connect(&LV, &cListView::PasteComp, this, &frmD28::LV_PasteComp);
    // The hand cursor appears over a cell that LV_DblClick would accept for editing, as both test
    // m_hotEditable.
    connect(&LV, &cListView::MouseMove, this, [this](int, int, int) {
        if (QWidget* vp = LV.Viewport())
            vp->setCursor(m_hotEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });

    // Columns must exist before FillLV writes cells, and PossibleEdit must already be set because
    // ColourRow reads it for each row.
    InitColumns();
    FillLV();
    setWindowTitle(QStringLiteral("D28 : ") + m_currPN + QStringLiteral("  ") + m_currKN);
}

void frmD28::InitColumns()
{
    // Width 0 hides the row ID, the supplier code and PKIID. The supplier code is hidden but
    // needed: it is part of the key with which a row is looked up again.
    static const int widths[9] = {0, 100, 140, 80, 80, 100, 100, 0, 0};
    static const char* const heads[9] = {"ID", "Производитель", "Код производителя", "Статус", "Data Sheet",
                                         "Описание", "Зависимые компоненты", "SuppCode", "PKIID"};
    int sum = 0;
    for (int c = 0; c < 9; ++c) {
        LV.AddColumn(c, QString::fromUtf8(heads[c]), widths[c]);
        sum += LV.ColumnPixels(c);
    }
    // The height is given in twips: 3915 / 15 = 261 pixels.
    resize(sum + 30, 3915 / kTwipsPerPixel);
}

void frmD28::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The list leaves 60 pixels free at the bottom. At a height of 40 the difference would be -20,
    // so it is held at 0.
    LV.Move(0, 0, width(), std::max(0, height() - 60));
}

// ---------------------------------------------------------------- list

void frmD28::ColourRow(int r)
{
    // In a read-only list the cells keep the grey that FillLV passed to AddItem.
    if (!LV.PossibleEdit())
        return;
    // Manufacturer and code depend on each other. With "<>" and "<>" the manufacturer is green and
    // the code grey; with a real manufacturer and "<>" both are green; once a real code is there
    // too, the manufacturer turns grey and the code stays green.
    LV.SubItemForeColor(r, colMnf, LV.ItemText(colCode, r) == kSys ? kEditColor : kGreyColor);
    LV.SubItemForeColor(r, colCode, LV.ItemText(colMnf, r) != kSys ? kEditColor : kGreyColor);
    for (int c = colStatus; c <= colDepend; ++c)
        LV.SubItemForeColor(r, c, kEditColor);
}

void frmD28::FillLV()
{
    // Clearing comes first, so each early return or error below leaves an empty or partly filled
    // list rather than rows of an earlier load. Rows not yet stored are lost here.
    LV.Clear();
    if (m_listSQL.isEmpty()) {
        ui::MsgBox(QStringLiteral("Тип компонента не определен"), ui::vbCritical);
        return;
    }
    if (m_compID == 0) {
        ui::MsgBox(QStringLiteral("Компонент не определен"), ui::vbCritical);
        return;
    }
    try {
        mMain::RowFields F;
        ListAppend append(LV);
        // The parameters follow the order of the question marks in m_listSQL: supplier, then
        // component.
        Db().ReadRows(m_listSQL, {Ses().SysSuppID, m_compID}, [&](const dao::Row& rs) {
            const int r = LV.AddItem(rs.Text(F(rs, "ID")), -1, 100, 0, 0, kWhite, kGreyColor);
            LV.ItemText(colMnf, r, rs.Text(F(rs, "MnfName")));
            LV.ItemText(colCode, r, rs.Text(F(rs, "PartMnf")));
            LV.ItemText(colStatus, r, rs.Text(F(rs, "StName")));
            LV.ItemText(colFile, r, rs.Text(F(rs, "FileSpec")));
            LV.ItemText(colDescr, r, rs.Text(F(rs, "Descript")));
            LV.ItemText(colDepend, r, rs.Text(F(rs, "DependComp")));
            LV.ItemText(colSupp, r, rs.Text(F(rs, "PartSupp")));
            ColourRow(r);
        });
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

// Re-reads the item, since its part number, name or group may have changed while the window was
// open. When the item is not found, the former values stay.
void frmD28::ReadItem()
{
    ComponentInfo comp;
    comp.ComponentType = m_currType;
    comp.ID = m_compID;
    if (mSpcEdit::GetItemData(comp)) {
        m_currPN = comp.PartNumb;
        m_currKN = comp.KodName;
        m_currGroup = comp.Group;
    }
}

// Sets the session's document root, folder and group for this component. ReadItem has to precede
// the last line, otherwise the group would be the one known when the window last read its item.
void frmD28::SetDocContext()
{
    Ses().DocRoot = Ses().DocRootD28;
    Ses().DocFolder = DataSheetFolder(m_currType);
    ReadItem();
    Ses().DocGroup = m_currGroup;
}

// ---------------------------------------------------------------- editing

void frmD28::BeginLvcEdit(int Row, int Col)
{
    try {
        const QRect rc = LV.SubItemRect(Row, Col);
        const QString text = LV.ItemText(Col, Row);
        QWidget* editor = nullptr;
        int rows = 1;
        switch (Col) {
        case colMnf:
        case colStatus: {
            const bool mnf = Col == colMnf;
            int index = mAPI::FillComboDistinct(cbEdit2, mnf ? QStringLiteral("Mnf") : QStringLiteral("Status"),
                                                mnf ? QStringLiteral("MnfName") : QStringLiteral("StName"), text, false,
                                                false);
            // The first entry is preselected when the cell's text is not in the combo. For a
            // status this also happens when the text is "<>" or the row is not stored yet.
            if (index < 0 || cbEdit2->findText(text) < 0 || (!mnf && (text == kSys || IdOf(LV.ItemCaption(Row)) == 0)))
                index = 0;
            // An empty combo has no entry 0, so the selection is cleared with -1.
            cbEdit2->setCurrentIndex(cbEdit2->count() > 0 ? index : -1);
            editor = cbEdit2;
            break;
        }
        case colCode:
        case colDepend:
            tbEdit->setText(text);
            editor = tbEdit;
            break;
        case colDescr:
            tbEditML->setPlainText(text);
            editor = tbEditML;
            rows = 4;
            break;
        // A column without an editor, such as the data-sheet link, leaves before m_editing is set,
        // so no edit counts as open.
        default:
            return;
        }
        // The cell's position is kept because the mouse and key handlers that end the edit do not
        // receive it.
        m_editRow = Row;
        m_editCol = Col;
        m_editing = true;
        m_editCtl = editor;
        ShowOverCell(editor, rc, rows);
        editor->raise();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

QString frmD28::EditorText() const { return CellEditorText(m_editCtl); }

// Recolours a row after a write and reads the cells for it, so the new text must already be in the
// list. If a manufacturer changes from "<>" to a real one, the code cell becomes green; a code
// other than "<>" turns the manufacturer grey.
void frmD28::FinishWrite(int r, bool MnfFromSys)
{
    if (MnfFromSys)
        LV.SubItemForeColor(r, colCode, kEditColor);
    if (LV.ItemText(colCode, r) != kSys)
        LV.SubItemForeColor(r, colMnf, kGreyColor);
    LV.ItemColor(r, 0);
    LV.RedrawItem(r);
}

namespace {
// The columns of the fields a cell edits.
constexpr FieldColumns kFieldColumns{
    .mnf = colMnf, .code = colCode, .status = colStatus, .descr = colDescr, .depend = colDepend};
} // namespace

// Ends the open edit and branches on the caption: a positive ID updates the stored row, 0 collects
// cells until the row can be inserted. The flag begun is shared with the write helpers so that the
// catch block knows whether a transaction must be rolled back.
void frmD28::EndLvcEdit(int Row, int Col, bool Cancel)
{
    QString newText, oldText;
    if (!EndedCellEdit(m_editCtl, m_editing, LV, Row, Col, Cancel, newText, oldText))
        return;

    bool begun = false;
    try {
        const qint64 id = IdOf(LV.ItemCaption(Row));
        const QString mnf = LV.ItemText(colMnf, Row);
        const QString code = LV.ItemText(colCode, Row);
        const QString supp = LV.ItemText(colSupp, Row);
        mLog::D28LogRec log;
        log.D28Tabl = m_currType;
        log.PartNumb = m_currPN;
        log.KodName = m_currKN;
        log.clGroup = m_currGroup;

        if (id > 0) {
            // Saved row: checks first, then one short transaction that re-reads before it writes.
            auto stale = [&] { return mD28::FindD28RowID(m_currType, m_currPN, mnf, code, kSys, supp) != id; };
            // The old cell texts must still lead to the caption's ID. If another user changed the
            // code from "A1" to "A2", the search for "A1" no longer returns this row and the edit
            // stops. The same test is handed to WriteSavedCell for a repeat.
            if (stale()) {
                ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
                return;
            }
            const D28Field field = FieldAt(kFieldColumns, Col);
            CellWrite write;
            if (!PlanCellWrite(field, newText, oldText, write) ||
                KeyTaken(m_currType, m_currPN, {mnf, code, kSys, supp}, field, newText))
                return;
            const qint64 mnfID = mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), mnf);
            // Manufacturer, code and status belong to the manufacturer row and its supplier rows
            // together, so the condition names no supplier. With three supplier rows, a new status
            // reaches four rows.
            QString where = QStringLiteral(" WHERE PKIID = ? AND MnfID = ? AND PartMnf = ?");
            dao::Params params{m_compID, mnfID, code};
            // Description and dependent components belong to one row only, so supplier and
            // supplier code narrow the condition to it. The parameters are appended in the order
            // of the added question marks.
            if (Col == colDescr || Col == colDepend) {
                where += QStringLiteral(" AND SuppID = ? AND PartSupp = ?");
                params << Ses().SysSuppID << supp;
            }
            log.MnfName = mnf;
            log.MnfKod = code;
            if (!WriteSavedCell(m_table, write, where, params, stale, log, begun))
                return;
            // The cell changes only after the write succeeded; on a refusal or error it still
            // shows the stored text, which the next lookup needs.
            LV.ItemText(Col, Row, newText);
            FinishWrite(Row, Col == colMnf && oldText == kSys);
            return;
        }

        // Unsaved row: the cell takes the text; the row is stored once manufacturer, code and
        // status are filled and none of them waits for a change.
        LV.ItemText(Col, Row, newText);
        // Taking the mark away records that this cell has been dealt with; the loop below waits
        // until the three required cells have text and no mark. A pasted row, for example, needs
        // its code and its status edited, but its manufacturer may stay.
        LV.SubItemIconIndex(Row, Col, -1);
        for (int c = colMnf; c <= colStatus; ++c)
            if (LV.ItemText(c, Row).isEmpty() || LV.SubItemIconIndex(Row, c) >= 0)
                return;
        const QString mnfNow = LV.ItemText(colMnf, Row);
        const QString codeNow = LV.ItemText(colCode, Row);
        // Serves both the check below and InsertRow. It marks manufacturer and code again, so the
        // row stays unsaved until each of the two cells has been edited.
        auto duplicate = [&] {
            mMain::CancelDrag();
            ui::MsgBox(QStringLiteral("Производитель с таким кодом уже имеется у данного компонента\r"
                                      "Измените Производителя или Код Производителя"),
                       ui::vbOKOnly);
            LV.SubItemIconIndex(Row, colMnf, kIconChange);
            LV.SubItemIconIndex(Row, colCode, kIconChange);
        };
        // A new row has the system supplier and "<>" as supplier code, so the key is searched with
        // both.
        if (mD28::FindD28RowID(m_currType, m_currPN, mnfNow, codeNow, kSys, kSys) != 0) {
            duplicate();
            return;
        }
        const qint64 mnfID = mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), mnfNow);
        const qint64 statID = mD28::GetStatusID(LV.ItemText(colStatus, Row));
        // A name with no ID was removed or renamed by someone else after the combo was filled;
        // inserting 0 would point at no record.
        if (mnfID == 0 || statID == 0) {
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return;
        }
        log.MnfName = mnfNow;
        log.MnfKod = codeNow;
        log.ActionID = Ses().actCompAdded;
        log.Result = QStringLiteral("Status: ") + LV.ItemText(colStatus, Row);
        const qint64 newID = InsertRow(m_table,
                                       {m_compID, mnfID, codeNow, Ses().SysSuppID, kSys, statID, LV.ItemText(colDescr, Row),
                                        LV.ItemText(colFile, Row)},
                                       log, begun, duplicate);
        // Nothing was stored, so the caption keeps its 0 and the row can still be edited and tried
        // again.
        if (newID == 0)
            return;
        // The caption names the row only once it is stored.
        LV.ItemCaption(Row, QString::number(newID));
        // A pasted row may carry another supplier code, but "<>" was stored. Without this line the
        // next edit would look up the wrong key and report stale data.
        LV.ItemText(colSupp, Row, kSys);
        FinishWrite(Row, false);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("D28:EndLvcEdit"));
    }
}

// ---------------------------------------------------------------- row operations

void frmD28::DeleteItem()
{
    int row = -1;
    qint64 id = 0;
    if (!RowToDelete(LV, LV.PossibleEdit(), row, id))
        return;
    bool begun = false;
    try {
        const QString mnf = LV.ItemText(colMnf, row);
        const QString code = LV.ItemText(colCode, row);
        const QString supp = LV.ItemText(colSupp, row);
        auto stale = [&] { return mD28::FindD28RowID(m_currType, m_currPN, mnf, code, kSys, supp) != id; };
        if (stale()) {
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return;
        }
        // Supplier rows repeat this row's manufacturer and code, so the row may not go while any
        // of them exist.
        if (mD28::CountSuppRows(m_currPN, mnf, code, m_currType) > 0) {
            mMain::CancelDrag();
            ui::MsgBox(QStringLiteral("Запись имеет поставщиков и не может быть удалена"), ui::vbOKOnly);
            return;
        }
        if (!ConfirmRowDelete(id, m_currType, m_currPN))
            return;
        // Brings the names for the log up to date. The checks in changed read m_currPN as well and
        // so use the refreshed part number.
        ReadItem();
        mLog::D28LogRec log;
        log.D28Tabl = m_currType;
        log.PartNumb = m_currPN;
        log.KodName = m_currKN;
        log.clGroup = m_currGroup;
        log.MnfName = mnf;
        log.MnfKod = code;
        log.ActionID = Ses().actCompDeleted;
        log.Result = QStringLiteral("Поставщик <> : ") + supp;
        // Repeats both checks for DeleteSavedRow, since another user may have changed the row or
        // added a supplier while the question was on screen.
        auto changed = [&] { return stale() || mD28::CountSuppRows(m_currPN, mnf, code, m_currType) > 0; };
        if (DeleteSavedRow(m_currType, m_table, id, changed, log, begun))
            LV.RemoveItem(row);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        mMain::CancelDrag();
        ui::MsgBox(QStringLiteral("Ошибка при удалении записи!\r") + mMain::ErrDescription(e), ui::vbCritical,
                   QStringLiteral("D28:DeleteItem"));
    }
}

// The caption "0" marks the row as not stored. The three marked cells must each be edited before
// EndLvcEdit inserts it, while the supplier code is preset to "<>".
void frmD28::AddNewRow()
{
    const int r = LV.AddItem(QStringLiteral("0"), m_hotRow, 100, 0, Ses().Colors.NewRowMark, kNewRowBack, kEditColor);
    for (int c = colMnf; c <= colDepend; ++c)
        LV.SubItemForeColor(r, c, kEditColor);
    for (int c = colMnf; c <= colStatus; ++c)
        LV.SubItemIconIndex(r, c, kIconRequired);
    LV.ItemText(colSupp, r, kSys);
}

void frmD28::CopyRowToBuffer(int Row)
{
    // Buffer slots equal column numbers, so slot 0 is left out: the ID must not travel into a
    // pasted row.
    for (int c = 1; c <= 7; ++c)
        m_rowBuffer[size_t(c)] = LV.ItemText(c, Row);
    Ses().CopyComp.ComponentType = m_currType;
    Ses().CopyComp.RecID = IdOf(LV.ItemCaption(Row));
    Ses().CopyComp.Amount = m_currType == 4 ? QVariant(1) : QVariant(QString());
}

void frmD28::PasteRowBuffer(int Index)
{
    const int r = LV.AddItem(QStringLiteral("0"), Index, 100, 0, Ses().Colors.NewRowMark, kNewRowBack, kGreyColor);
    // The status is left out on purpose of the marks below: its cell stays empty and has to be
    // chosen again.
    for (int c : {colMnf, colCode, colFile, colDescr, colDepend, colSupp})
        LV.ItemText(c, r, m_rowBuffer[size_t(c)]);
    for (int c : {colMnf, colCode, colStatus, colDescr})
        LV.SubItemForeColor(r, c, kEditColor);
    // The copied code together with the same manufacturer would repeat an existing key, so the
    // code waits for a change.
    LV.SubItemIconIndex(r, colCode, kIconChange);
    LV.SubItemIconIndex(r, colStatus, kIconRequired);
    LV.SetSelectedItem(r, true);
}

// ---------------------------------------------------------------- handlers

void frmD28::LV_Click(int, int iSubItem, int Button)
{
    if (LV.count() == 0)
        return;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    Ses().MenuSource = 2;
    // Button 2 opens the menu. The document context and the clicked cell's text are set first
    // because the menu's commands run on this shared state.
    if (Button == 2) {
        SetDocContext();
        const int row = LV.GetSelectedItem();
        Ctl().CellText = row >= 0 && iSubItem >= 0 ? LV.ItemText(iSubItem, row) : QString();
        ShowListMenu(LV);
    }
}

void frmD28::LV_KeyDown(int KeyCode, int Shift)
{
    // The first matching branch wins. Copying, selecting, searching, reloading and opening the
    // data sheet work in a read-only list too; deleting and adding need PossibleEdit.
    const bool ctrl = CtrlHeld(Shift);
    const int sel = LV.GetSelectedItem();
    if (KeyCode == vkInsert && ctrl) {
        mClipBoard::LVSelectToClipBoard(LV);
    } else if (KeyCode == 'A' && ctrl) {
        LV.SelectAll(true);
    } else if (KeyCode == 'F' && (Shift & 2)) {
        if (LV.SelectedCount() == 1 && sel >= 0 && IdOf(LV.ItemCaption(sel)) != 0)
            FindUse(m_currType, IdOf(LV.ItemCaption(sel)), false);
    } else if (KeyCode == 'R') {
        // Reloading discards rows that are not stored yet, as FillLV clears the list.
        FillLV();
    } else if (KeyCode == vkF3) {
        if (LV.SelectedCount() == 1 && sel >= 0 && !LV.ItemText(colFile, sel).trimmed().isEmpty()) {
            SetDocContext();
            mMain::OpenDocumentFile(LV.ItemText(colFile, sel).trimmed());
        }
    } else if (LV.PossibleEdit()) {
        if (KeyCode == vkDelete)
            DeleteItem();
        else if (KeyCode == 'N' && ctrl)
            AddNewRow();
    }
}

// A press on the list while an editor is open accepts the text, just as if the edit had been
// confirmed.
void frmD28::LV_MouseDown(int, int, int, int)
{
    if (m_editing)
        EndLvcEdit(m_editRow, m_editCol, false);
}

void frmD28::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    MoveCellFrame(LV, iItem, iSubItem, flEnable, oldItem);
    SetHotCell(iItem, iSubItem, flEnable);
}

void frmD28::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button != 1 || m_hotRow == -1 || m_hotCol == -1 || LV.count() == 0 || !m_hotEditable || iSubItem == colFile)
        return;
    BeginLvcEdit(iItem, iSubItem);
}

void frmD28::LV_DragBegin(int iItem, int, int Button)
{
    // After a modal window the first drag event only clears the flag and starts nothing.
    if (Ses().ModalOpen) {
        Ses().ModalOpen = false;
        return;
    }
    // Only a single stored row can be dragged with button 1; a caption of 0 has no ID to hand over
    // through CopyComp.
    if (!LV.PossibleEdit() || iItem < 0 || IdOf(LV.ItemCaption(iItem)) <= 0 || LV.SelectedCount() != 1 || Button != 1)
        return;
    Ses().RefBookDrag = true;
    Ses().DragFromList = true;
    Ses().hwndDragSource = LV.hWnd();
    CopyRowToBuffer(iItem);
}

void frmD28::LV_PasteComp()
{
    PasteRowBuffer(m_hotRow);
}

bool frmD28::eventFilter(QObject* watched, QEvent* e)
{
    // Only keys of the open editor are examined. Returning true consumes an event that ended the
    // edit, so the editor does not process it as well.
    if (m_editing && watched == m_editCtl &&
        ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLvcEdit(m_editRow, m_editCol, Cancel); }))
        return true;
    return QWidget::eventFilter(watched, e);
}
