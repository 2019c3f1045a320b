// The density reference book.
//
// A stored row is re-read by the name it shows in the transaction of its change, so that a row
// renamed or deleted by another user meanwhile is not overwritten.

#include "technology/frmRefBookDensity.h"
#include "startup/Services.h"
#include "controls/ListWindow.h"
#include "technology/mTechnolog.h"

#include "history/HistoryCalls.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

namespace {

// Lists the Density table in a grid whose ID column has width 0 and edits names and densities in
// place. The text colour of a cell carries the permission to edit: FillLV paints it from the
// user's rights and CellEditable reads it back. A double click lays tbEdit over the cell,
// EndLVCedit checks and writes the text, and a successful write reloads the list and selects the
// row. A row from AddNewItem has the caption 0 and stays out of the database until its name and a
// density other than 0 are both typed.
constexpr int kEditable = RGB(7, 164, 37);
constexpr int kReadOnly = RGB(63, 65, 64);
constexpr int kImgRequired = 23;
constexpr int kNoImage = 100;
constexpr int kVkDelete = 0x2E;
constexpr int kVkN = 0x4E;
constexpr int kVkR = 0x52;
constexpr int kStatusHeight = 20;

// Indexed by grid column, so the order must match the AddColumn calls of the constructor.
// EndLVCedit puts the name into the SQL text, because a column name cannot be a query parameter.
const char* const kFields[] = {"ID", "DenName", "DenVal"};

// Turns the caption of a row into its ID. The caption "0" of an added row, or one that is not a
// number, gives 0, which the callers treat as a row not stored yet.
qint64 IdOf(const QString& caption)
{
    bool ok = false;
    const double v = caption.trimmed().toDouble(&ok);
    return ok ? qint64(v) : 0;
}

QString Stale(const char* windows)
{
    return mMain::StaleDataText(QStringLiteral("Обновите данные в %1 Редактора.").arg(QString::fromUtf8(windows)));
}

} // namespace

namespace mTechnolog {
QWidget* ShowRefBookDensity() { return ListWindow::ShowInFront<frmRefBookDensity>(); }
} // namespace mTechnolog

frmRefBookDensity::frmRefBookDensity() : QWidget(nullptr, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Таблица плотностей материалов"));
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 340, 300, 0, 0, true, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    // The editor is a child of the viewport, so the rectangle from SubItemRect can be used as its
    // geometry without conversion.
    tbEdit = new QLineEdit(LV.Viewport());
    tbEdit->hide();
    tbEdit->installEventFilter(this);
    StBarLV = new QLabel(this);
    StBarLV->setMouseTracking(true);
    StBarLV->installEventFilter(this);
    LV.AddColumn(0, QStringLiteral("ID "), 0);
    LV.AddColumn(1, QStringLiteral("Материал"), 200);
    LV.AddColumn(2, QStringLiteral("Плотность г/см3"), 110);
    // Has to precede the FillLV at the end of the constructor, which picks the cell colours by
    // this flag.
    LV.PossibleEdit(rights::HasTechnologBit(Ses().UserRights));

    m_keys = ListWindow::Register(this, LV, 16);

    connect(&LV, &cListView::DblClick, this, &frmRefBookDensity::LV_DblClick);
    connect(&LV, &cListView::NewCell, this, &frmRefBookDensity::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmRefBookDensity::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::Click, this, &frmRefBookDensity::LV_Click);
    // A press elsewhere in the list keeps the typed text, whereas losing the active window drops
    // it (changeEvent).
    connect(&LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        if (m_editing)
            EndLVCedit(false);
    });
    ListWindow::EndEditOnScroll(this, LV, [this] { return m_editing; }, [this](bool Cancel) { EndLVCedit(Cancel); });
    connect(&LV, &cListView::ItemChanging, this, [this](int iIndex, bool& Cancel) {
        if (iIndex >= 0 && iIndex < LV.count() && LV.ItemText(1, iIndex) == QLatin1String("<>"))
            Cancel = true;
    });

    // With the widths given above this is 30 + 0 + 200 + 110 = 340, the width the list was created
    // with.
    int width = 30;
    for (int c = 0; c < LV.ColumnsCount(); ++c)
        width += LV.ColumnPixels(c);
    resize(width, 300);
    FillLV(0);
}

frmRefBookDensity::~frmRefBookDensity()
{
    ListWindow::Unregister(this, LV, m_keys, 16);
    LV.Destroy();
}

int frmRefBookDensity::FillLV(qint64 FindID)
{
    LV.Clear();
    int found = 0;
    bool met = false;
    // CellEditable compares with kEditable, so this colour is a rule and not just decoration:
    // another colour here would lock the cells.
    const int fore = LV.PossibleEdit() ? kEditable : kReadOnly;
    try {
        dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM Density ORDER BY DenName"), {},
                                                dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 id = rs.Fields(QStringLiteral("ID")).toLongLong();
            const int r = LV.AddItem(QString::number(id), -1, kNoImage, 0, 0, -1, fore);
            LV.SubItemForeColor(r, 0, kReadOnly);
            LV.ItemText(1, r, mMain::NzStr(rs.Fields(QStringLiteral("DenName"))));
            const QVariant v = rs.Fields(QStringLiteral("DenVal"));
            // A missing density is shown as an empty cell, so that it can be told from a stored 0.
            LV.ItemText(2, r, v.isNull() ? QString() : mTechnolog::LocaleNumberText(v.toDouble()));
            if (FindID != 0 && !met && id == FindID) {
                found = r;
                met = true;
            }
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
    LV.SetFocus();
    return found;
}

// Serves two checks: a result other than 0 means the name is taken, and a result other than the
// row's own ID means the row shown is no longer the stored one.
qint64 frmRefBookDensity::GetDensityID(const QString& Name)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID FROM Density WHERE DenName = ?"), {Name},
                                            dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

bool frmRefBookDensity::CellEditable(int Row, int Col) const
{
    return LV.PossibleEdit() && Row >= 0 && Row < LV.count() && Col >= 1 && Col <= 2
        && LV.SubItemForeColor(Row, Col) == kEditable;
}

QString frmRefBookDensity::StatusText() const { return StBarLV->text(); }

void frmRefBookDensity::ShowStatus()
{
    QString s = m_curEditable ? QStringLiteral("DblClick - Редактирование") : QString();
    if (!m_editing && LV.PossibleEdit())
        s += QStringLiteral("  Ctrl+N - новая запись");
    StBarLV->setText(s);
}

void frmRefBookDensity::LV_NewCell(int iItem, int iSubItem, bool, int oldItem)
{
    // The position is kept because AddNewItem inserts at m_curRow and ShowStatus words its hint by
    // m_curEditable.
    m_curRow = iItem;
    m_curCol = iSubItem;
    m_curEditable = CellEditable(iItem, iSubItem);
    ListWindow::ShowNewCell(LV, iItem, iSubItem, m_curEditable, oldItem);
    ShowStatus();
}

void frmRefBookDensity::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button == 1 && CellEditable(iItem, iSubItem))
        StartLVCedit(iItem, iSubItem);
}

void frmRefBookDensity::LV_Click(int iItem, int iSubItem, int Button)
{
    ListWindow::ClickList(LV, iItem, iSubItem, Button,
                          [](cListView& List) { Svc().ShowListContextMenu(List, QCursor::pos()); });
}

void frmRefBookDensity::LV_KeyDown(int KeyCode, int Shift)
{
    // Bit 2 of Shift is Ctrl. The reload on R rebuilds the list from the table, so added rows that
    // are not stored yet disappear.
    if (KeyCode == kVkDelete)
        DeleteItem();
    else if (KeyCode == kVkN && (Shift & 2))
        AddNewItem();
    else if (KeyCode == kVkR)
        FillLV(0);
}

void frmRefBookDensity::StartLVCedit(int Row, int Col)
{
    try {
        // Remembered for EndLVCedit(bool), which the mouse, the keys and the window events call
        // without knowing the cell.
        m_editRow = Row;
        m_editCol = Col;
        const QRect rc = LV.SubItemRect(Row, Col);
        tbEdit->setGeometry(rc);
        tbEdit->setText(LV.ItemText(Col, Row));
        m_editing = true;
        tbEdit->show();
        tbEdit->setFocus();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

void frmRefBookDensity::SetEditorText(const QString& Text) { tbEdit->setText(Text); }

// Ends the edit and, unless cancelled, writes the cell. A new row is inserted once both values are
// there; a stored row gets an update of the one column. A refusal or failure leaves the database
// as it was.
void frmRefBookDensity::EndLVCedit(int Row, int Col, bool Cancel)
{
    tbEdit->hide();
    const bool wasEditing = m_editing;
    // Cleared before a message box can appear: the box takes the activation away, and changeEvent
    // would otherwise call in here again for the same edit.
    m_editing = false;
    if (Cancel || !wasEditing || Row < 0 || Row >= LV.count() || Col < 1 || Col > 2)
        return;
    const QString New = tbEdit->text().trimmed();
    const QString Old = LV.ItemText(Col, Row).trimmed();
    // Empty text is ignored like unchanged text, so a stored name or density cannot be blanked
    // here.
    if (New == Old || New.isEmpty())
        return;
    bool began = false;
    // A name already taken is refused, before and again inside the write's transaction.
    const auto taken = [&](const QString& name) {
        if (GetDensityID(name) == 0)
            return false;
        // Rolled back before the box opens, so that the transaction does not stay open while the
        // user reads.
        if (began) {
            Ses().WS->Rollback();
            began = false;
        }
        ui::MsgBox(QStringLiteral("Материал ") + name + QStringLiteral(" уже имеется в таблице!"), ui::vbOKOnly);
        LV.RedrawItem(Row);
        LV.SetFocus();
        return true;
    };
    try {
        if (Col == 1 && taken(New))
            return;
        qint64 id = IdOf(LV.ItemCaption(Row));
        if (id < 1) {
            // A density that does not read as a number is refused before it reaches the row.
            double dummy = 0;
            if (Col == 2 && !mTechnolog::ReadLocaleNumber(New, dummy))
                throw osl::RuntimeError(13);
            // The two cells are filled one at a time, so the text goes to the grid first and is
            // collected from there. After the name alone val is 0 and the method returns below;
            // after a density of 7.85 both are present and the row is inserted.
            LV.ItemText(Col, Row, New);
            LV.SubItemIconIndex(Row, Col, -1);
            const QString name = LV.ItemText(1, Row).trimmed();
            const QString valText = LV.ItemText(2, Row).trimmed();
            double val = 0;
            if (!valText.isEmpty() && !mTechnolog::ReadLocaleNumber(valText, val))
                throw osl::RuntimeError(13);
            if (val == 0 || name.isEmpty())
                return;
            Ses().WS->BeginTrans();
            began = true;
            // Repeated inside the transaction, since the name may have been added after the first
            // check. When the density was typed last, this is the first check of the name.
            if (taken(name))
                return;
            Db().Execute(QStringLiteral("INSERT INTO Density (DenName, DenVal) VALUES (?, ?)"), {name, val});
            // The new ID is found through the name, which the check above has just shown to be
            // free; FillLV needs it to find the row.
            id = GetDensityID(name);
        } else {
            QVariant value = New;
            if (Col == 2) {
                double v = 0;
                if (!mTechnolog::ReadLocaleNumber(New, v))
                    throw osl::RuntimeError(13);
                value = v;
            }
            // the row as shown, re-read with the write in one step: nobody changes it in between
            Ses().WS->BeginTrans();
            began = true;
            if (Col == 1 && taken(New))
                return;
            // The grid still shows the old name here, even during a rename. A row deleted or
            // renamed elsewhere gives 0 or a different ID and stops the update.
            if (GetDensityID(LV.ItemText(1, Row).trimmed()) != id) {
                Ses().WS->Rollback();
                began = false;
                ui::MsgBox(Stale("окнах"), ui::vbOKOnly);
                return;
            }
            Db().Execute(QStringLiteral("UPDATE Density SET %1 = ? WHERE ID = ?").arg(QLatin1String(kFields[Col])),
                          {value, id});
        }
        Ses().WS->CommitTrans();
        began = false;
        // A full reload, because a new or changed name can move the row in the DenName order. The
        // index may be 0 with an empty list, hence the range check before selecting.
        const int r = FillLV(id);
        LV.SetFocus();
        if (r >= 0 && r < LV.count())
            LV.SetSelectedItem(r, true);
    } catch (const std::exception& e) {
        // A commit that throws leaves began set, so the depth is asked as well before rolling
        // back.
        if (began && Ses().WS->TransactionDepth() > 0)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

void frmRefBookDensity::AddNewItem()
{
    if (!LV.PossibleEdit())
        return;
    // Inserts at the current cell's row, or passes -1 as FillLV does when there is no valid
    // current row.
    const int at = (m_curRow >= 0 && m_curRow < LV.count()) ? m_curRow : -1;
    const int r = LV.AddItem(QStringLiteral("0"), at, kImgRequired, 0, 0, -1, kEditable);
    LV.SubItemForeColor(r, 0, kReadOnly);
    LV.SubItemIconIndex(r, 1, kImgRequired);
    LV.SubItemIconIndex(r, 2, kImgRequired);
}

void frmRefBookDensity::DeleteItem()
{
    if (!LV.PossibleEdit())
        return;
    int row = LV.GetSelectedItem();
    if (row < 0 || row >= LV.count())
        return;
    const qint64 id = IdOf(LV.ItemCaption(row));
    // A row that was not stored yet skips the database and is just taken out of the grid.
    if (id > 0) {
        bool began = false;
        try {
            // the row as shown and unused, re-read with the delete in one step
            Ses().WS->BeginTrans();
            began = true;
            QString refusal;
            if (GetDensityID(LV.ItemText(1, row).trimmed()) != id) {
                refusal = Stale("окне");
            } else {
                // Deleting a density that materials point at would leave them with a dangling DenID.
                dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT TOP 1 ID FROM Material WHERE DenID = ?"),
                                                        {id}, dao::dbOpenSnapshot);
                if (!rs.Eof())
                    refusal = QStringLiteral("Плотность используется в материалах и не может быть удалена!");
            }
            // Both refusals leave through this one place, which closes the transaction before the
            // box is shown.
            if (!refusal.isEmpty()) {
                Ses().WS->Rollback();
                ui::MsgBox(refusal, ui::vbOKOnly);
                return;
            }
            Db().Execute(QStringLiteral("DELETE FROM Density WHERE ID = ?"), {id});
            Ses().WS->CommitTrans();
        } catch (const std::exception& e) {
            if (began && Ses().WS->TransactionDepth() > 0)
                Ses().WS->Rollback();
            ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("RefBookMnf:DeleteItem"));
            return;
        }
    }
    LV.RemoveItem(row);
    LV.SelectAll(false);
    // Keeps the selection at the same place: after deleting row 4 of rows 0 to 4 the count is 4
    // and row 3 is selected. With an empty list row becomes -1 and nothing is selected.
    if (row >= LV.count())
        row = LV.count() - 1;
    if (row >= 0)
        LV.SetSelectedItem(row, true);
    LV.SetFocus();
}

void frmRefBookDensity::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the single instance alive; the window is hidden with its list still
    // loaded.
    e->ignore();
    if (m_editing)
        EndLVCedit(true);
    hide();
    emit Hidden();
}

void frmRefBookDensity::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Leaving the window cancels the edit instead of saving it, so no write or message box starts
    // while the user is elsewhere.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing)
        EndLVCedit(true);
}

bool frmRefBookDensity::eventFilter(QObject* watched, QEvent* e)
{
    // Keys that end the edit are consumed here; others go on to the line edit.
    if (watched == tbEdit && m_editing && ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
        return true;
    if (watched == StBarLV && e->type() == QEvent::MouseMove)
        StBarLV->clear();
    return QWidget::eventFilter(watched, e);
}

void frmRefBookDensity::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    // At a height of 300 the list gets 280 and the status line starts at 280. Below 20 the list
    // height is held at 0 instead of going negative.
    LV.Move(0, 0, w, qMax(0, h - kStatusHeight));
    StBarLV->setGeometry(0, qMax(0, h - kStatusHeight), w, kStatusHeight);
}
