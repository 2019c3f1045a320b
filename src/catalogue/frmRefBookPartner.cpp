// The manufacturers and suppliers windows.
//
// A change of a stored row re-reads the row's ID by its shown name inside a short transaction and
// refuses when another user renamed or deleted it meanwhile.

#include "catalogue/frmRefBookPartner.h"
#include "controls/ListWindow.h"

#include "catalogue/CatalogueInternal.h"
#include "catalogue/frmRefBookComp.h"

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace catalogue_internal;

namespace mRefBook {
QWidget* ShowRefBookMnf() { return ListWindow::ShowInFront<frmRefBookMnf>(); }
QWidget* ShowRefBookSupp() { return ListWindow::ShowInFront<frmRefBookSupp>(); }
} // namespace mRefBook

// Heads and Widths hold one entry more than Fields: entry 0 is the ID column, given width 0, so
// entry c of Fields belongs to list column c + 1. The name must come first in Fields, because the
// code below treats column 1 as the name.
frmRefBookMnf::frmRefBookMnf()
    : frmRefBookPartner(Config{4, rights::kManufacturers, QStringLiteral("Mnf"), QStringLiteral("MnfName"), QStringLiteral("MnfID"),
                               {QStringLiteral("MnfName"), QStringLiteral("Descript")},
                               {QStringLiteral("ID"), QStringLiteral("Производитель"), QStringLiteral("Описание")},
                               {0, 80, 370},
                               {QStringLiteral("<>"), QStringLiteral("<noname>")},
                               QStringLiteral("  Производители "), QStringLiteral("  Производители (просмотр)"),
                               QStringLiteral("Производитель используется в таблице замен, и не может быть удален!"),
                               QStringLiteral("RefBookMnf:DeleteItem"), 7000})
{
}

frmRefBookSupp::frmRefBookSupp()
    : frmRefBookPartner(Config{5, rights::kSuppliers, QStringLiteral("Suppliers"), QStringLiteral("SuppName"), QStringLiteral("SuppID"),
                               {QStringLiteral("SuppName"), QStringLiteral("Tel"), QStringLiteral("Addr"), QStringLiteral("Contact")},
                               {QStringLiteral("ID"), QStringLiteral("Поставщик"), QStringLiteral("Телефон"), QStringLiteral("Адрес"),
                                QStringLiteral("Контакт")},
                               {0, 80, 70, 200, 230},
                               {QStringLiteral("<>")},
                               QStringLiteral("  Поставщики"), QStringLiteral("  Поставщики (просмотр)"),
                               QStringLiteral("Поставщик используется в таблице замен, и не может быть удален!"),
                               QString(), 9000})
{
}

// The right is read once here and kept in m_editable, so a change of rights does not reach a
// window that already exists. FillLV comes last, since it needs both m_editable and the columns.
frmRefBookPartner::frmRefBookPartner(const Config& Cfg) : QWidget(nullptr, Qt::Tool), m_cfg(Cfg)
{
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 400, 300, 21, 20, true, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    tbEdit = new QLineEdit(LV.Viewport());
    tbEdit->hide();
    // Keys typed in the editor pass through eventFilter first, which is how they can end an edit.
    tbEdit->installEventFilter(this);
    m_keys = ListWindow::Register(this, LV, m_cfg.Slot);
    m_editable = rights::Has(Ses().UserRights, m_cfg.RightBit);
    LV.PossibleEdit(m_editable);
    for (int c = 0; c < m_cfg.Heads.size(); ++c)
        LV.AddColumn(c, m_cfg.Heads.at(c), m_cfg.Widths.at(c));
    // The names are read whole; a wider window's room goes to the other texts cut.
    LV.FitColumnToText(1);
    LV.UseRoomForCutTexts();
    // Sizes are in twips at 15 to a pixel, in whole numbers: 7000 / 15 gives 466 pixels for
    // manufacturers, 9000 / 15 gives 600 for suppliers.
    resize(m_cfg.WidthTwips / 15, 4000 / 15);
    setWindowTitle(m_editable ? m_cfg.Caption : m_cfg.CaptionReadOnly);

    connect(&LV, &cListView::DblClick, this, &frmRefBookPartner::LV_DblClick);
    connect(&LV, &cListView::NewCell, this, &frmRefBookPartner::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmRefBookPartner::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    // A mouse press in the list stores the open edit, unlike closing or deactivating the window,
    // which drops it.
    connect(&LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        if (m_editing)
            EndLVCedit(false);
    });
    connect(&LV, &cListView::Click, this, [this](int iItem, int iSubItem, int Button) {
        ListWindow::ClickList(LV, iItem, iSubItem, Button, mRefBook::ShowListMenu);
    });
    ListWindow::EndEditOnScroll(this, LV, [this] { return m_editing; }, [this](bool Cancel) { EndLVCedit(Cancel); });
    FillLV();
}

frmRefBookPartner::~frmRefBookPartner()
{
    ListWindow::Unregister(this, LV, m_keys, m_cfg.Slot);
    LV.Destroy();
}

// Reloads the list from a snapshot of the table. Each row's ID is kept as decimal text in the
// caption, from which DeleteItem and EndLVCedit take it back. If reading fails midway, the rows
// already added stay on show after the message.
void frmRefBookPartner::FillLV()
{
    LV.Clear();
    try {
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT %1.* FROM %1 ORDER BY %2").arg(m_cfg.Table, m_cfg.NameField), {}, dao::dbOpenSnapshot);
        // The colour is more than looks: LV_DblClick opens the editor only on a cell that is
        // kGreen.
        const int fore = m_editable ? kGreen : kGrey;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString name = mMain::NzStr(rs.Fields(m_cfg.NameField));
            // System rows stay in the table but are not listed, so they cannot be picked here.
            // GetIDByName still finds them, so typing such a name is refused as a duplicate.
            if (m_cfg.SystemNames.contains(name))
                continue;
            const int r = LV.AddItem(QString::number(rs.Fields(QStringLiteral("ID")).toLongLong()), -1, kNoImage, 0, 0, -1, fore);
            LV.SubItemForeColor(r, 0, kGrey);
            for (int c = 0; c < m_cfg.Fields.size(); ++c)
                LV.ItemText(c + 1, r, mMain::NzStr(rs.Fields(m_cfg.Fields.at(c))));
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
    LV.SetFocus();
}

// Serves two checks: a result other than 0 means the name is taken, and a result other than the
// row's own ID means the shown row is out of date. The name is bound as a parameter, so quotes in
// it need no escaping.
qint64 frmRefBookPartner::GetIDByName(const QString& Name) const
{
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID FROM %1 WHERE %2 = ?").arg(m_cfg.Table, m_cfg.NameField), {Name}, dao::dbOpenSnapshot);
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

// Asks the tables one by one and stops at the first with a row whose KeyField holds this ID. A
// database error is not caught here but goes on to the caller.
bool frmRefBookPartner::IsUsed(qint64 ID) const
{
    // The part materials' table counts too: a deleted partner would leave its rows without a name.
    for (const char* t : {"D28K", "D28R", "D28M", "D28C"}) {
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT TOP 1 ID FROM %1 WHERE %2 = ?").arg(QString::fromLatin1(t), m_cfg.KeyField), {ID},
            dao::dbOpenSnapshot);
        if (!rs.Eof())
            return true;
    }
    return false;
}

// N adds a row only when bit 2 of Shift is set; Delete and R act whatever the modifiers.
void frmRefBookPartner::LV_KeyDown(int KeyCode, int Shift)
{
    switch (KeyCode) {
    case kVkDelete: DeleteItem(); break;
    case Qt::Key_N:
        if (Shift & 2)
            NewRecord();
        break;
    // Refilling clears the list, so new rows that were never stored disappear.
    case Qt::Key_R: FillLV(); break;
    default: break;
    }
}

// Keeps m_curRow up to date, which NewRecord uses as the place for its row. The old index is
// checked because rows may have been removed since it was current.
void frmRefBookPartner::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    if (oldItem >= 0 && oldItem < LV.count())
        LV.RedrawItem(oldItem);
    m_curRow = iItem;
    SetListCursor(LV, flEnable, iItem, iSubItem);
}

void frmRefBookPartner::LV_DblClick(int iItem, int iSubItem, int Button)
{
    // Column 0 holds the ID and is never edited; the last editable column equals the number of
    // Fields.
    if (Button != 1 || !m_editable || iItem < 0 || iItem >= LV.count() || iSubItem < 1 || iSubItem > m_cfg.Fields.size())
        return;
    if (LV.SubItemForeColor(iItem, iSubItem) != kGreen)
        return;
    StartLVCedit(iItem, iSubItem);
}

// Adds a row to the list only, with "0" as its ID. Nothing is stored until EndLVCedit finds a name
// in column 1. Without a valid current row, the new one goes to the end.
void frmRefBookPartner::NewRecord()
{
    if (!m_editable)
        return;
    const int row = (m_curRow >= 0 && m_curRow < LV.count()) ? m_curRow : LV.count();
    const int r = LV.AddItem(QStringLiteral("0"), row, kImgRequired, 0, 0, -1, kGreen);
    LV.SubItemForeColor(r, 0, kGrey);
    LV.SubItemIconIndex(r, 1, kImgRequired);
}

void frmRefBookPartner::DeleteItem()
{
    if (!m_editable)
        return;
    int row = LV.GetSelectedItem();
    if (row < 0)
        return;
    const qint64 id = IdOf(LV.ItemCaption(row));
    // An ID below 1 marks a row that was never stored, so taking it off the list is enough.
    if (id < 1) {
        LV.RemoveItem(row);
    } else {
        // The shown name must still lead to this ID. If the row was renamed or deleted meanwhile,
        // GetIDByName returns 0 or another ID and the delete is refused before use is checked.
        const auto mayDelete = [&] {
            if (GetIDByName(LV.ItemText(1, row)) != id) {
                ui::MsgBox(mMain::StaleDataText(QStringLiteral("Обновите данные в окнах Редактора.")), ui::vbOKOnly);
                return false;
            }
            if (IsUsed(id)) {
                ui::MsgBox(m_cfg.UsedText, ui::vbOKOnly);
                return false;
            }
            return true;
        };
        // A replacement-table row may have taken it since the check.
        if (!DeleteRecord(m_cfg.Table, id, mayDelete, [&] { return IsUsed(id); }, m_cfg.UsedText, m_cfg.DeleteTitle))
            return;
        LV.RemoveItem(row);
    }
    SelectAfterDelete(LV, row);
}

// Checks neither rights nor ranges; LV_DblClick does that before calling. The cell is remembered
// here because the current cell may change before EndLVCedit stores the text. The result is always
// true.
bool frmRefBookPartner::StartLVCedit(int Row, int Col)
{
    m_editRow = Row;
    m_editCol = Col;
    m_editing = true;
    EditCellText(LV, tbEdit, Row, Col);
    return true;
}

void frmRefBookPartner::SetEditorText(const QString& Text) { tbEdit->setText(Text); }

// Ends the edit and, unless cancelled, stores the text: an INSERT for a row without an ID, an
// UPDATE for a stored one. An empty or unchanged text counts as no edit.
void frmRefBookPartner::EndLVCedit(bool Cancel)
{
    const bool wasEditing = m_editing;
    // Cleared before anything else, because hiding the editor or showing a message can raise focus
    // and activation events that lead back here. Such a call then finds no edit to end.
    m_editing = false;
    tbEdit->hide();
    if (Cancel || !wasEditing)
        return;
    const int Row = m_editRow, Col = m_editCol;
    if (Row < 0 || Row >= LV.count() || Col < 1 || Col > m_cfg.Fields.size())
        return;
    const QString oldText = LV.ItemText(Col, Row).trimmed();
    const QString newText = tbEdit->text().trimmed();
    if (newText.isEmpty() || newText == oldText)
        return;
    const qint64 id = IdOf(LV.ItemCaption(Row));
    const QString field = m_cfg.Fields.at(Col - 1);
    bool begun = false;
    try {
        // Applies to new and stored rows alike. An unchanged name has already returned above, so
        // it is not looked up against itself.
        if (Col == 1 && GetIDByName(newText) != 0) {
            ui::MsgBox(LV.ColumnText(1) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!"), ui::vbOKOnly);
            LV.SetFocus();
            return;
        }
        if (id < 1) {
            // A new row gathers its texts in the list until it has a name. A description typed
            // first only fills its cell; the name typed next inserts both. If the INSERT fails,
            // the ID stays 0 and the next changed cell tries again.
            LV.ItemText(Col, Row, newText);
            if (LV.ItemText(1, Row).isEmpty())
                return;
            QStringList marks;
            QVariantList values;
            for (int c = 0; c < m_cfg.Fields.size(); ++c) {
                marks << QStringLiteral("?");
                const QString v = LV.ItemText(c + 1, Row);
                // Empty texts other than the name go in as null values rather than empty strings.
                values << (v.isEmpty() && c > 0 ? QVariant() : QVariant(v));
            }
            Db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(m_cfg.Table, m_cfg.Fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                          values);
            // With a real ID in the caption, the next edit of this row takes the UPDATE path.
            LV.ItemCaption(Row, QString::number(Db().LastInsertID()));
            LV.SubItemIconIndex(Row, 1, -1);
            LV.ItemIconIndex(Row, kNoImage);
            LV.RedrawItem(Row);
            return;
        }
        // The name as the user saw it, not the new one, since it must be looked up among the
        // stored rows. If row 12 shows "A" and another user made it "B", the lookup of "A" gives
        // 0, not 12, and the change is refused.
        const QString shownName = Col == 1 ? oldText : LV.ItemText(1, Row).trimmed();
        Ses().WS->BeginTrans();
        // Set only once BeginTrans has succeeded, so the catch block can tell whether a
        // transaction is open.
        begun = true;
        if (GetIDByName(shownName) != id) {
            // Rolled back before the message, so that no transaction stays open while the user
            // reads it.
            RollbackQuietly(begun);
            ui::MsgBox(mMain::StaleDataText(QStringLiteral("Обновите данные в окнах Редактора.")), ui::vbOKOnly);
            return;
        }
        Db().Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(m_cfg.Table, field), {newText, id});
        Ses().WS->CommitTrans();
        begun = false;
        // The list changes only after the commit, so a failed update leaves the old text on show.
        LV.ItemText(Col, Row, newText);
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        // A name stored by another user after the check: the same refusal.
        if (ErrNumber(e) == dao::errDuplicateKey && Col == 1)
            ui::MsgBox(LV.ColumnText(1) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!"), ui::vbOKOnly);
        else
            ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

// Ignoring the event keeps Qt from closing the window; it is hidden with its list intact, and an
// open edit is dropped.
void frmRefBookPartner::closeEvent(QCloseEvent* e)
{
    e->ignore();
    if (m_editing)
        EndLVCedit(true);
    hide();
    emit Hidden();
}

// Leaving for another window cancels the edit, so its text is lost rather than stored unasked.
void frmRefBookPartner::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing)
        EndLVCedit(true);
}

bool frmRefBookPartner::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true keeps a key that ended the edit from also reaching the line editor.
    if (watched == tbEdit && m_editing && ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
        return true;
    return QWidget::eventFilter(watched, e);
}

void frmRefBookPartner::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    LV.Move(0, 0, w, h);
    (void)h;
}
