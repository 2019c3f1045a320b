// The classes window: class tables by component type, the group filter, in-place edits, new,
// copied and deleted classes.
//
// A change of a stored class re-reads the class by its shown name inside a short transaction and
// refuses when another user renamed or deleted it meanwhile; questions and refusals come first.

#include "catalogue/frmRefBookClass.h"
#include "controls/ListWindow.h"

#include "catalogue/CatalogueInternal.h"
#include "catalogue/frmRefBookComp.h"

#include "controls/mClipBoard.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMain_Lookups.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

using namespace catalogue_internal;

namespace {
// The constructor registers the window under this slot and the destructor must give the same one
// back.
constexpr int kSlot = 2;
// Indexed by m_type 0 to 2. These three types share one table, and the group name bound in the
// query is what tells their classes apart.
const char* const kGroups[3] = {"Документация", "Сборка", "Деталь"};

} // namespace

namespace mRefBook {
QWidget* ShowRefBookClass() { return ListWindow::ShowInFront<frmRefBookClass>(); }
} // namespace mRefBook

frmRefBookClass::frmRefBookClass() : QWidget(nullptr, Qt::Tool)
{
    setWindowTitle(QStringLiteral(" Классы"));
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 0, 0, 400, 300, 21, 20, true, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    m_keys = ListWindow::Register(this, LV, kSlot);
    QWidget* box = LV.hWnd_Parent();
    cbFilter = new QComboBox(box);
    cbFilter->hide();
    connect(cbFilter, &QComboBox::activated, this, [this](int) { cbFilter_Click(); });
    // The index is the panel number, and the class type is the panel number less one. The blank
    // panel 7 stands for no type chosen (m_type 6); panel 8 is hidden and disabled below.
    static const char* const panels[10] = {"", "Документ", "Сборка", "Деталь", "ПКИ-К", "ПКИ-Р", "Материал", "",
                                           "Материал_Д", ""};
    for (int p = 1; p <= 8; ++p) {
        auto* b = new QPushButton(QString::fromUtf8(panels[p]), box);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, p, b] {
            // Qt has already toggled the button when clicked arrives. Toggling it back lets
            // StBarLV_PanelClick see the state before the click, where checked means that the type
            // is already shown, and leaves the setting of the checks to it.
            b->setChecked(!b->isChecked());
            StBarLV_PanelClick(p);
        });
        StBarLV[size_t(p)] = b;
    }
    StBarLV[4]->setToolTip(QStringLiteral("Покупные изделия конструктора (винты, наклейки, кабели ...)"));
    StBarLV[5]->setToolTip(QStringLiteral("Покупные изделия радиста (конденсаторы, резисторы ...)"));
    StBarLV[6]->setToolTip(QStringLiteral("Материалы, записывающиеся в спецификацию"));
    StBarLV[8]->setToolTip(QStringLiteral("Материал детали"));
    StBarLV[8]->hide();
    StBarLV[8]->setEnabled(false);
    // A child of the viewport, so the cell rectangles of the list can serve as its position.
    tbEdit = new QLineEdit(LV.Viewport());
    tbEdit->hide();
    tbEdit->installEventFilter(this);
    m_filterTexts.fill(QStringLiteral("*"));
    InitColumns();

    connect(&LV, &cListView::DblClick, this, &frmRefBookClass::LV_DblClick);
    connect(&LV, &cListView::NewCell, this, &frmRefBookClass::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmRefBookClass::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::DragBegin, this, &frmRefBookClass::LV_DragBegin);
    connect(&LV, &cListView::PasteComp, this, &frmRefBookClass::LV_PasteComp);
    connect(&LV, &cListView::MouseDown, this, [this](int, int, int, int) {
        if (m_editing)
            EndLVCedit(false);
    });
    connect(&LV, &cListView::Click, this, [this](int iItem, int iSubItem, int Button) {
        ListWindow::ClickList(LV, iItem, iSubItem, Button, mRefBook::ShowListMenu);
    });
    ListWindow::EndEditOnScroll(
        this, LV, [this] { return m_editing; }, [this](bool Cancel) { EndLVCedit(Cancel); }, [this] { PlaceGroupFilter(0); });
}

// The list is unregistered while it still exists; Destroy comes last.
frmRefBookClass::~frmRefBookClass()
{
    ListWindow::Unregister(this, LV, m_keys, kSlot);
    LV.Destroy();
}

// Column 0 has width 0: it keeps the record's ID as the row's caption, which the editing code
// reads back with IdOf, without showing it.
void frmRefBookClass::InitColumns()
{
    const QStringList heads = QStringLiteral("ID Группа Класс Описание").split(QLatin1Char(' '));
    static const int widths[4] = {0, 80, 370, 100};
    for (int c = 0; c < 4; ++c)
        LV.AddColumn(c, heads.at(c), widths[c]);
    LV.UseRoomForCutTexts(); // the notes, in a window made wider
    resize(80 + 370 + 100 + 30, 6000 / 15);
    PlaceGroupFilter(0);
}

// Lays the group filter over the header of column 1. It has to be called again whenever that
// header moves: on a type change, on scrolling and on resizing.
void frmRefBookClass::PlaceGroupFilter(int Offset)
{
    QHeaderView* h = LV.HeaderhWnd();
    if (!h)
        return;
    const int x0 = LV.hWnd() ? LV.hWnd()->x() + LV.hWnd()->frameWidth() : 0;
    cbFilter->setGeometry(x0 + h->sectionViewportPosition(1) - Offset, 0, h->sectionSize(1), 21);
}

// The names count only for types 0 to 2; a purchased part or material class that happens to have
// one of them is an ordinary class.
bool frmRefBookClass::IsSystemClass(const QString& Name) const
{
    static const QStringList sys{QStringLiteral("Документация"), QStringLiteral("Сборочный чертеж"),
                                 QStringLiteral("Комплект"), QStringLiteral("_Kit"), QStringLiteral("Сборка"),
                                 QStringLiteral("Деталь")};
    return m_type <= 2 && sys.contains(Name);
}

// For types 0 to 2 the text contains one placeholder for the group, which the caller must bind
// first. Users who are not administrators do not get classes whose name equals their group: for
// type 3 they read SELECT * FROM ClassPKIK WHERE clGroup<>clName.
QString frmRefBookClass::BaseSql() const
{
    QString sql = QStringLiteral("SELECT * FROM %1").arg(m_table);
    if (m_type <= 2)
        sql += QStringLiteral(" WHERE clGroup = ?");
    if (!rights::IsAdmin(Ses().UserRights))
        sql += (m_type <= 2 ? QStringLiteral(" AND") : QStringLiteral(" WHERE")) + QStringLiteral(" clGroup<>clName");
    return sql;
}

void frmRefBookClass::StBarLV_PanelClick(int Panel)
{
    if (Panel < 1 || Panel > 7 || StBarLV[size_t(Panel)]->isChecked())
        return;
    // The edit is dropped before m_type and m_table change, as a commit after that would go to the
    // table of the new type.
    if (m_editing)
        EndLVCedit(true);
    // Each type keeps its own group filter (the text of the type left stays with that type).
    if (m_type >= 3 && m_type <= 5)
        m_filterTexts[size_t(m_type + 1)] = cbFilter->currentText();
    // The slot is the panel number, type + 1, here and in SetClassType: types 3 to 5 use slots 4
    // to 6.
    m_type = Panel - 1;
    for (int p = 1; p <= 8; ++p)
        if (p != 7 || Panel == 7)
            StBarLV[size_t(p)]->setChecked(p == Panel);
    SetClassType();
}

void frmRefBookClass::SetClassType()
{
    // A row copied in one type must not be pasted into another.
    m_buffer.fill(QString());
    // While the flag is set, cbFilter_Click does not reload the list, so filling the combo box
    // here cannot start a reload halfway. The flag is shared by the whole session, so each way out
    // of this method has to clear it, the error path included.
    Ses().NoCbEvents = true;
    try {
        if (m_type == 6) {
            cbFilter->hide();
            LV.Clear();
            setWindowTitle(QStringLiteral("  Классы  (Тип компонента не выбран)"));
            m_editable = false;
            LV.PossibleEdit(false);
            Ses().NoCbEvents = false;
            return;
        }
        static const char* const tables[6] = {"ClassDSI", "ClassDSI", "ClassDSI", "ClassPKIK", "ClassPKIR", "ClassMaterial"};
        static const int bits[6] = {rights::kOwnClasses, rights::kOwnClasses, rights::kOwnClasses,
                                    rights::kOwnClasses, rights::kPkirClasses, rights::kMaterials};
        m_table = QString::fromLatin1(tables[m_type]);
        if (m_type <= 2) {
            m_group = QString::fromUtf8(kGroups[m_type]);
            cbFilter->hide();
            m_docFolder = Ses().DocFolders.KD;
        } else {
            PlaceGroupFilter(0);
            const QString remembered = m_filterTexts[size_t(m_type + 1)];
            mAPI::FillComboGroup(m_type, cbFilter, remembered, true);
            SelectEntry(cbFilter, remembered);
            // The group kept here goes into new rows. For materials with no filter it is the
            // general material group, since "*" is not a group.
            m_group = m_type == 5 && cbFilter->currentText() == QLatin1String("*") ? QStringLiteral("Материал")
                                                                                    : cbFilter->currentText();
            cbFilter->show();
            m_docFolder = m_type == 3 ? Ses().DocFolders.PKIK : (m_type == 4 ? Ses().DocFolders.PKIR : Ses().DocFolders.MaterialAssm);
        }
        // Editing depends on the right for this type. FillLV, NewRecord, PasteRow, DeleteItem and
        // LV_DragBegin all go by this flag.
        m_editable = rights::Has(Ses().UserRights, bits[m_type]);
        LV.PossibleEdit(m_editable);
        setWindowTitle(m_editable ? QStringLiteral("  Классы") : QStringLiteral("  Классы (просмотр)"));
    } catch (const std::exception& e) {
        Ses().NoCbEvents = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
        return;
    }
    Ses().NoCbEvents = false;
    FillLV();
}

// Params must follow the order of the placeholders. There is at most one: the fixed group for
// types 0 to 2, or the chosen filter for types 3 to 5. An empty filter or "*" adds no condition.
QString frmRefBookClass::GetListSQL(QVariantList& Params) const
{
    Params.clear();
    QString sql = BaseSql();
    if (m_type <= 2)
        Params << m_group;
    const QString filter = cbFilter->currentText();
    if (m_type >= 3 && !filter.isEmpty() && filter != QLatin1String("*")) {
        // The base text has a WHERE already or not, depending on the user's rights: an
        // administrator's query for type 4 gets WHERE clGroup = ?, another user's gets AND clGroup
        // = ?.
        sql += (sql.contains(QLatin1String(" WHERE ")) ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) +
               QStringLiteral("clGroup = ?");
        Params << filter;
    }
    return sql + QStringLiteral(" ORDER BY clGroup, clName");
}

void frmRefBookClass::FillLV()
{
    if (m_type < 0 || m_type > 5)
        return;
    LV.Clear();
    try {
        QVariantList params;
        dao::Recordset rs = Db().OpenRecordset(GetListSQL(params), params, dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            // The row colour 0 marks a stored class, and EndLVCedit tells it by this from an
            // unsaved row, which carries NewRowMark.
            const int r = LV.AddItem(QString::number(rs.Fields(QStringLiteral("ID")).toLongLong()), -1, kNoImage, 0, 0, -1, kGrey);
            const QString name = mMain::NzStr(rs.Fields(QStringLiteral("clName")));
            LV.ItemText(1, r, mMain::NzStr(rs.Fields(QStringLiteral("clGroup"))));
            LV.ItemText(2, r, name);
            LV.ItemText(3, r, mMain::NzStr(rs.Fields(QStringLiteral("clDescript"))));
            // Green text is the permission to edit: LV_DblClick opens the editor only over a green
            // cell. For types 0 to 2 the group follows from the type, so editing starts at the
            // name.
            if (m_editable && !IsSystemClass(name))
                for (int c = m_type <= 2 ? 2 : 1; c <= 3; ++c)
                    LV.SubItemForeColor(r, c, kGreen);
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
    LV.SetFocus();
}

void frmRefBookClass::cbFilter_Click()
{
    if (Ses().NoCbEvents || m_type < 3 || m_type > 5)
        return;
    m_group = cbFilter->currentText();
    FillLV();
}

// ---------------------------------------------------------------- list events

void frmRefBookClass::LV_KeyDown(int KeyCode, int Shift)
{
    // Ctrl may come in the event's mask or from the session's own record of the key. The letter
    // cases can use Qt's constants because Qt::Key_A to Key_Z have the same values as the Windows
    // virtual keys.
    const bool ctrl = (Shift & 2) != 0 || Ses().CtrlDown;
    switch (KeyCode) {
    case kVkDelete: DeleteItem(); break;
    case Qt::Key_A:
        if (ctrl)
            LV.SelectAll(true);
        break;
    case Qt::Key_N:
        if (ctrl)
            NewRecord();
        break;
    case Qt::Key_R: FillLV(); break;
    case kVkInsert:
        if (ctrl) {
            mClipBoard::LVSelectToClipBoard(LV);
            LV.SetFocus();
        }
        break;
    default: break;
    }
}

void frmRefBookClass::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    if (oldItem >= 0 && oldItem < LV.count())
        LV.RedrawItem(oldItem);
    // NewRecord and LV_PasteComp insert at this row, so it has to follow each cell change.
    m_curRow = iItem;
    m_curCol = iSubItem;
    m_curGreen = flEnable;
    SetListCursor(LV, flEnable, iItem, iSubItem);
}

void frmRefBookClass::LV_DblClick(int iItem, int iSubItem, int Button)
{
    if (Button != 1 || iItem < 0 || iItem >= LV.count() || iSubItem < 1 || iSubItem > 3)
        return;
    if (LV.SubItemForeColor(iItem, iSubItem) != kGreen)
        return;
    StartLVCedit(iItem, iSubItem);
}

void frmRefBookClass::LV_DragBegin(int iItem, int, int Button)
{
    if (!m_editable || m_type > 5)
        return;
    // The first drag after a modal window is swallowed and only clears the flag.
    if (Ses().ModalOpen) {
        Ses().ModalOpen = false;
        return;
    }
    // Only a single stored row can be dragged: an unsaved one has the caption "0", for which IdOf
    // gives 0.
    if (LV.SelectedCount() != 1 || iItem < 0 || IdOf(LV.ItemCaption(iItem)) <= 0 || Button != 1)
        return;
    CopyRowToBuffer(iItem);
    Ses().RefBookDrag = true;
    Ses().hwndDragSource = LV.hWnd();
}

void frmRefBookClass::LV_PasteComp()
{
    const int row = m_curRow >= 0 ? m_curRow : LV.count();
    PasteRow(row);
    if (row < LV.count())
        LV.SetSelectedItem(row, true);
}

// ---------------------------------------------------------------- rows

void frmRefBookClass::NewRecord()
{
    if (!m_editable || m_type < 0 || m_type > 5)
        return;
    const int row = (m_curRow >= 0 && m_curRow < LV.count()) ? m_curRow : LV.count();
    const int r = LV.AddItem(QStringLiteral("0"), row, kImgRequired, 0, Ses().Colors.NewRowMark, kNewBack, kGreen);
    LV.SubItemForeColor(r, 0, kGrey);
    LV.SubItemIconIndex(r, 2, kImgRequired);
    if (m_type == 3 || m_type == 4) {
        // The entry at index 0 is not taken as a group, so the user has to enter one.
        if (cbFilter->currentIndex() > 0)
            LV.ItemText(1, r, cbFilter->currentText());
        else
            LV.SubItemIconIndex(r, 1, kImgRequired);
    } else if (m_group.isEmpty() || m_group == QLatin1String("*")) {
        // "*" is no group: the user names it.
        LV.SubItemIconIndex(r, 1, kImgRequired);
    } else {
        LV.ItemText(1, r, m_group);
    }
}

void frmRefBookClass::CopyRowToBuffer(int Row)
{
    for (int c = 1; c <= 3; ++c)
        m_buffer[size_t(c)] = LV.ItemText(c, Row);
}

void frmRefBookClass::PasteRow(int Row)
{
    if (!m_editable || m_type < 0 || m_type > 5)
        return;
    const int r = LV.AddItem(QStringLiteral("0"), Row, kImgChange, 0, Ses().Colors.NewRowMark, kNewBack, kGreen);
    LV.SubItemForeColor(r, 0, kGrey);
    for (int c = 1; c <= 3; ++c)
        LV.ItemText(c, r, m_buffer[size_t(c)]);
    // The name is marked as required although it is filled, because the copied class already has
    // it. Only a changed name clears the mark, so the copy cannot be stored under the old name by
    // editing another cell.
    LV.SubItemIconIndex(r, 2, kImgRequired);
}

bool frmRefBookClass::IsClassUsed(const QString& ClassName) const
{
    // the first item the items' statement selects answers it
    return mMain::AnyRow({Ses().sqlItem[size_t(LookupType())] + QStringLiteral(" WHERE clName = ?")}, {ClassName});
}

void frmRefBookClass::DeleteItem()
{
    if (!m_editable || m_type < 0 || m_type > 5)
        return;
    int row = LV.GetSelectedItem();
    if (row < 0)
        return;
    // An unsaved row exists only in the list, so taking it out needs no check and no database
    // call.
    if (LV.ItemColor(row) == Ses().Colors.NewRowMark) {
        LV.RemoveItem(row);
    } else {
        const qint64 id = IdOf(LV.ItemCaption(row));
        const QString name = LV.ItemText(2, row);
        const QString used = QStringLiteral("Класс используется и не может быть удален!");
        const auto mayDelete = [&] {
            // The shown name must still lead to the same ID. If it does not, another user has
            // renamed or deleted the class, and the check of use by name would ask about the wrong
            // one.
            if (mMain::GetClassIDByName(LookupType(), name) != id) {
                ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
                return false;
            }
            // Start-up needs the system classes, used or not.
            if (IsClassUsed(name) || IsSystemClass(name) || (m_type == 5 && name == QStringLiteral("Материал"))) {
                ui::MsgBox(used, ui::vbOKOnly);
                return false;
            }
            return true;
        };
        if (!DeleteRecord(m_table, id, mayDelete, [&] { return IsClassUsed(name); }, used))
            return;
        LV.RemoveItem(row);
    }
    SelectAfterDelete(LV, row);
}

// ---------------------------------------------------------------- editing

bool frmRefBookClass::StartLVCedit(int Row, int Col)
{
    m_editRow = Row;
    m_editCol = Col;
    m_editor = tbEdit;
    m_editing = true;
    EditCellText(LV, tbEdit, Row, Col);
    cbFilter->setEnabled(false);
    return true;
}

void frmRefBookClass::SetEditorText(const QString& Text) { tbEdit->setText(Text); }

// Ends the edit and, unless cancelled, checks and stores the text. A stored row is updated in a
// transaction; an unsaved one takes the text into the list and is inserted once group and name are
// there. Several events can call this for one edit, and the calls after the first find m_editing
// false and do nothing.
void frmRefBookClass::EndLVCedit(bool Cancel)
{
    const bool wasEditing = m_editing;
    m_editing = false; // before the hide: its focus loss must not commit again
    tbEdit->hide();
    cbFilter->setEnabled(true);
    if (Cancel || !wasEditing)
        return;
    const int Row = m_editRow, Col = m_editCol;
    if (Row < 0 || Row >= LV.count())
        return;
    const QString oldText = LV.ItemText(Col, Row).trimmed();
    QString newText = tbEdit->text();
    newText = mMain::NormalizeText(newText);
    // Only the description may be emptied. An unchanged text is no edit, so it neither writes nor
    // clears a required mark.
    if ((newText.isEmpty() && Col != 3) || newText == oldText)
        return;
    const qint64 id = IdOf(LV.ItemCaption(Row));
    QString field;
    bool begun = false;
    try {
        if (Col == 1) {
            // Administrators may give a class its group's name; BaseSql hides such classes from
            // other users.
            if (newText == LV.ItemText(2, Row) && !rights::IsAdmin(Ses().UserRights)) {
                ui::MsgBox(QStringLiteral("Группа и класс не могут совпадать"), ui::vbCritical);
                return;
            }
            field = QStringLiteral("clGroup");
        } else if (Col == 2) {
            if (newText == LV.ItemText(1, Row) && !rights::IsAdmin(Ses().UserRights)) {
                ui::MsgBox(QStringLiteral("Группа и класс не могут совпадать"), ui::vbCritical);
                return;
            }
            // Any ID other than 0 means that the name is taken. The drag state is cleared before
            // the message, so that no drag stays pending behind the box.
            if (mMain::GetClassIDByName(LookupType(), newText) != 0) {
                Ses().RefBookDrag = false;
                Ses().DragFromList = false;
                mMain::CancelDrag();
                ui::MsgBox(LV.ColumnText(2) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!"), ui::vbOKOnly);
                LV.RedrawItem(Row);
                LV.SetFocus();
                return;
            }
            field = QStringLiteral("clName");
        } else if (Col == 3) {
            field = QStringLiteral("clDescript");
        } else {
            return;
        }
        if (LV.SubItemIconIndex(Row, Col) == kImgRequired)
            LV.SubItemIconIndex(Row, Col, -1);

        // Unsaved row. In a pasted row an edited description stays in the list only, since the
        // name is still marked; once the name is changed and the group is filled, the row is
        // inserted.
        if (LV.ItemColor(Row) != 0) {
            LV.ItemText(Col, Row, newText);
            if (LV.SubItemIconIndex(Row, 2) == kImgRequired || LV.ItemText(1, Row).isEmpty() || LV.ItemText(2, Row).isEmpty())
                return;
            InsertRow(Row);
            return;
        }

        const QString shownName = Col == 2 ? oldText : LV.ItemText(2, Row).trimmed();
        Ses().WS->BeginTrans();
        begun = true;
        // Asked inside the transaction, so that the answer belongs to the same state as the
        // UPDATE. On a mismatch the transaction is rolled back before the message, so it is not
        // held open while the user reads.
        if (mMain::GetClassIDByName(LookupType(), shownName) != id) {
            RollbackQuietly(begun);
            ui::MsgBox(mMain::StaleDataText(QStringLiteral("Обновите данные в окнах Редактора.")), ui::vbOKOnly);
            return;
        }
        // The table and field names come from the fixed names in this class; the user's text is
        // only ever bound as a parameter.
        Db().Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(m_table, field), {newText, id});
        Ses().WS->CommitTrans();
        begun = false;
        // The cell changes only after the commit, so a failed update leaves the old text on
        // screen.
        LV.ItemText(Col, Row, newText);
        // only purchased components and materials keep data sheets by their class's group
        if (Col == 1 && LookupType() > 2) {
            QStringList files{QString()};
            // The files move after the commit, outside the transaction. If moving them fails, the
            // error is shown but the new group stays stored.
            if (mMain::GetGroupLinkFileName(LookupType(), id, files) > 0)
                mMain::MoveDocumentFiles(m_docFolder, oldText, newText, files);
        }
    } catch (const std::exception& e) {
        RollbackQuietly(begun);
        // Another user can store the same name between the check above and the write; the
        // duplicate key error then gets the same message as the check.
        if (ErrNumber(e) == dao::errDuplicateKey && Col == 2)
            ui::MsgBox(LV.ColumnText(2) + QLatin1Char(' ') + newText + QStringLiteral(" уже имеется в базе!"), ui::vbOKOnly);
        else
            ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical);
    }
}

// Called from EndLVCedit, which shows the errors. If the INSERT throws, the row keeps its "0" and
// its mark and the next edit tries again. On success the new ID, say 57, becomes the caption and
// the colour becomes 0, so further edits go through the UPDATE.
void frmRefBookClass::InsertRow(int Row)
{
    Db().Execute(QStringLiteral("INSERT INTO %1 (clGroup, clName, clDescript) VALUES (?, ?, ?)").arg(m_table),
                  {LV.ItemText(1, Row), LV.ItemText(2, Row), LV.ItemText(3, Row)});
    LV.ItemCaption(Row, QString::number(Db().LastInsertID()));
    LV.ItemIconIndex(Row, kNoImage);
    LV.ItemColor(Row, 0);
    LV.RedrawItem(Row);
}

// ---------------------------------------------------------------- window events

void frmRefBookClass::closeEvent(QCloseEvent* e)
{
    e->ignore();
    if (m_editing)
        EndLVCedit(true);
    hide();
    emit Hidden();
}

void frmRefBookClass::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Going to another window drops the edit, while losing the focus commits it; whichever comes
    // first decides, as it clears m_editing.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing)
        EndLVCedit(true);
}

bool frmRefBookClass::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == tbEdit && m_editing) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
                return true;
            // Characters that the filter turns into 0 are swallowed in the group and name columns.
            // Keys without a character pass on to the editor, and the description takes any text.
            const int ascii = mMain::KeyAsciiOf(*k);
            if (ascii > 0 && (m_editCol == 1 || m_editCol == 2) &&
                mMain::FilterTextKey(ascii, false, false, m_editCol == 1) == 0)
                return true;
        } else if (e->type() == QEvent::FocusOut) {
            EndLVCedit(false);
        }
    }
    return QWidget::eventFilter(watched, e);
}

void frmRefBookClass::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), h = height();
    LV.Move(0, 0, w, h);
    int x = 0;
    for (int p = 1; p <= 8; ++p) {
        QPushButton* b = StBarLV[size_t(p)];
        // isHidden is true only for a button hidden on purpose, so the layout also works before
        // the window is first shown. A hidden panel takes no room and the next one moves up.
        if (!b || b->isHidden())
            continue;
        b->setGeometry(x, h - 20, 70, 20);
        x += 70;
    }
    PlaceGroupFilter(0);
    (void)h;
}
