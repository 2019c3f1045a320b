// The replacement-table window: views, columns, filters, the list and the start of an edit.
// Editing and the row operations are in frmRefBookD28_Edit.cpp.

#include "replacement/frmRefBookD28.h"

#include "replacement/D28CellEdit.h"
#include "replacement/D28Internal.h"
#include "replacement/ReplacementCalls.h"

#include "controls/ListWindow.h"
#include "controls/CellEditor.h"
#include "controls/mClipBoard.h"
#include "platform/dao/Rights.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "startup/StopWatch.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

using namespace d28_internal;

namespace {

constexpr int kSlot = 3;
constexpr int kTwipsPerPixel = 15;
constexpr int kListDataType = 57;
// Split at the commas, so a caption must not contain one. The position is the column number, and
// SetD28Mode reads 17 of them without a size check.
const char* const kHeads = "ID,Группа,Класс,PartNumber,Code,Производитель,Код Производителя,Поставщик,Код Поставщика,"
                           "Статус,Описание,Data Sheet,Зависимые компоненты,ExtID,ExtName,PartID,PartType";
// Starting widths by column for the two views, which differ in columns 7 and 8 alone: 0 here, 80
// and 100 in the supplier view. Column 12 also starts at 0 but is not locked, so the user can drag
// it open.
constexpr std::array<int, 17> kNormalWidths{0, 70, 140, 120, 70, 80, 110, 0, 0, 60, 100, 100, 0, 0, 0, 0, 0};
constexpr std::array<int, 17> kSupplierWidths{0, 70, 140, 120, 70, 80, 110, 80, 100, 60, 100, 100, 0, 0, 0, 0, 0};

} // namespace

namespace mD28 {

QWidget* ShowRefBookD28()
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    ListWindow::ShowActive(w);
    return w;
}

void RefBookEditDataSheetLink(int Mode)
{
    // Uses Loaded() rather than Instance(), so the call does nothing when there is no window
    // instead of creating one.
    if (frmRefBookD28* w = frmRefBookD28::Loaded())
        w->EditDataSheetLink(Mode);
}

} // namespace mD28

frmRefBookD28::frmRefBookD28() : QWidget(nullptr, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Таблица замен"));
    Form_Load();
}

frmRefBookD28::~frmRefBookD28()
{
    // The hook and the registration are undone while the list widget still exists; Destroy has to
    // stay last. The slot must be the one given to Register.
    HookFrm::Unhook(LV.hWnd());
    ListWindow::Unregister(this, LV, m_keys, kSlot);
    LV.Destroy();
}

// ---------------------------------------------------------------- loading and layout

void frmRefBookD28::Form_Load()
{
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 40, 5, 200, 150, 21, 20, true, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    m_keys = ListWindow::Register(this, LV, kSlot);
    if (QTreeView* w = LV.hWnd())
        w->setFont(font());

    QWidget* box = LV.hWnd_Parent();
    for (int i = 1; i <= 9; ++i) {
        auto* cb = new QComboBox(box);
        // Boxes 3, 4 and 6 are the ones compared with Like in GetListSQL, so they accept typed
        // patterns; the others are matched with = and offer their entries only.
        cb->setEditable(i == 3 || i == 4 || i == 6);
        cb->hide();
        cb->installEventFilter(this);
        connect(cb, &QComboBox::activated, this, [this, i](int) { cbFilter_Click(i); });
        if (cb->lineEdit())
            connect(cb->lineEdit(), &QLineEdit::returnPressed, this, [this] { FillLV(); });
        cbFilter[size_t(i)] = cb;
    }
    StatusLabel = new QLabel(this);
    StatusLabel->setGeometry(0, 1, 80, 20);

    static const char* const captions[8] = {"", "ПКИ-К", "ПКИ-Р", "Материал", "Материал-Д", "", "Поставщики", ""};
    for (int p = 1; p <= 7; ++p) {
        auto* b = new QPushButton(QString::fromUtf8(captions[p]), box);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, p, b] {
            // Qt has already toggled a checkable button when clicked arrives. Undoing that lets
            // StBarLV_PanelClick see the state before the click: with panel 6 off, the click turns
            // it on, this line turns it off, and the handler then computes "on".
            b->setChecked(!b->isChecked()); // the window decides the pressed state
            StBarLV_PanelClick(p);
        });
        StBarLV[size_t(p)] = b;
    }
    StBarLV[4]->hide();
    StBarLV[4]->setEnabled(false);
    StBarLV[5]->setEnabled(false);
    StBarLV[7]->setEnabled(false);

    NewCellEditors(LV, this, tbEdit, tbEditML, cbEdit2);

    LV.ColIndGRP(1);
    LV.ColIndCLS(2);
    LV.ColIndPN(3);
    LV.FitColumnToText(3);
    LV.ColIndKN(4);
    LV.ColIndLink(11);
    LV.ColCompID(0);
    LV.ColIndTYP(16);
    LV.CurrDataType(kListDataType);

    for (auto& t : m_filterMemory)
        t.fill(QStringLiteral("*"));
    InitColumns();
    m_rowBuffer.fill(QString());
    HookFrm::HookRefBookD28(LV.hWnd(), this);
    // -1 means that no layout has been applied yet. SetD28Mode uses it to skip saving column
    // widths and to show the filter boxes the first time.
    m_layout = -1;

    connect(&LV, &cListView::Click, this, &frmRefBookD28::LV_Click);
    connect(&LV, &cListView::DblClick, this, &frmRefBookD28::LV_DblClick);
    connect(&LV, &cListView::NewCell, this, &frmRefBookD28::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmRefBookD28::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::MouseDown, this, &frmRefBookD28::LV_MouseDown);
    connect(&LV, &cListView::DragBegin, this, &frmRefBookD28::LV_DragBegin);
    connect(&LV, &cListView::PasteComp, this, &frmRefBookD28::LV_PasteComp);
    connect(&LV, &cListView::VScroll, this, [this](int, int&) {
        // The editor lies over the cell at a fixed place, so after a scroll it would cover another
        // row. The edit is cancelled rather than moved along.
        if (m_editing)
            EndLvcEdit(m_editRow, m_editCol, true);
    });
    connect(&LV, &cListView::HScroll, this, [this](int, int&) {
        // The filter boxes are widgets of their own and do not scroll with the columns, so they
        // are placed again after each horizontal move.
        PlaceFilters();
        if (m_editing)
            EndLvcEdit(m_editRow, m_editCol, true);
    });
    connect(&LV, &cListView::MouseMove, this, [this](int, int, int) {
        if (QWidget* vp = LV.Viewport())
            vp->setCursor(m_hotEditable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    if (QHeaderView* h = LV.HeaderhWnd()) {
        h->installEventFilter(this);
        // Mouse events of a header arrive at its viewport, so eventFilter has to watch both
        // objects.
        if (h->viewport())
            h->viewport()->installEventFilter(this);
        connect(h, &QHeaderView::sectionResized, this, [this](int, int, int) { PlaceFilters(); });
    }
    if (QTreeView* v = LV.hWnd())
        connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { PlaceFilters(); });
}

void frmRefBookD28::InitColumns()
{
    const QStringList heads = QString::fromUtf8(kHeads).split(QLatin1Char(','));
    m_widths[0] = kNormalWidths;
    m_widths[1] = kSupplierWidths;
    // Columns 13 to 16 are locked in both views, the supplier columns 7 and 8 in the normal view
    // alone. SetD28Mode turns a lock into a Fixed section, which the user cannot drag.
    for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 17; ++c)
            m_locked[size_t(l)][size_t(c)] = c >= 13 || (l == 0 && (c == 7 || c == 8));
    // The columns start with width 0; the real widths come with the first SetD28Mode.
    for (int c = 0; c < 17; ++c)
        LV.AddColumn(c, c < heads.size() ? heads.at(c) : QString(), 0);
    // The window is made as wide as the normal view: the widths add up to 850, which with 30 to
    // spare gives 880 pixels, and 6000 twips give a height of 400.
    int sum = 0;
    for (int c = 0; c <= 15; ++c)
        sum += kNormalWidths[size_t(c)];
    resize(sum + 30, 6000 / kTwipsPerPixel);
}

void frmRefBookD28::PlaceFilters(int Height)
{
    QHeaderView* h = LV.HeaderhWnd();
    if (!h)
        return;
    const int x0 = LV.hWnd() ? LV.hWnd()->x() : 0;
    for (int i = 1; i <= 9; ++i) {
        QComboBox* cb = cbFilter[size_t(i)];
        // Box i stands over column i. The section position is relative to the header's viewport
        // and turns negative when scrolled, so the list's own x and frame are added. A column of
        // width 0 gives its box width 0 too.
        cb->setGeometry(x0 + h->sectionViewportPosition(i) + (LV.hWnd() ? LV.hWnd()->frameWidth() : 0), 0,
                        h->sectionSize(i), Height);
    }
}

void frmRefBookD28::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width(), hgt = height();
    LV.Move(0, 0, w, hgt);
    // The panels of the status bar stand in the strip below the list.
    static const int widths[8] = {0, 79, 79, 123, 123, 88, 132, 0};
    int x = 0;
    for (int p = 1; p <= 7; ++p) {
        QPushButton* b = StBarLV[size_t(p)];
        // isHidden is true for a button hidden explicitly, such as panel 4, but not for one whose
        // window has yet to be shown; isVisible would skip the whole row before the first show.
        if (!b || b->isHidden())
            continue;
        // Panel 7 takes what is left before the 100 pixels of StatusLabel. At width 880 panels 1,
        // 2, 3, 5 and 6 end at 79 + 79 + 123 + 88 + 132 = 501, so panel 7 is 279 wide.
        const int pw = p == 7 ? std::max(0, w - 100 - x) : widths[p];
        b->setGeometry(x, hgt - 20, pw, 20);
        x += pw;
    }
    StatusLabel->setGeometry(w - 100, hgt - 16, 100, 15);
    StatusLabel->raise();
    PlaceFilters();
}

QString frmRefBookD28::StatusText() const { return StatusLabel ? StatusLabel->text() : QString(); }

// ---------------------------------------------------------------- type, view, filters

void frmRefBookD28::StBarLV_PanelClick(int Panel)
{
    if (Panel >= 1 && Panel <= 4) {
        // A click on the type already shown does nothing, not even a refill. Otherwise panels 1 to
        // 4 act as one radio group.
        if (StBarLV[size_t(Panel)]->isChecked())
            return;
        for (int p = 1; p <= 4; ++p)
            StBarLV[size_t(p)]->setChecked(p == Panel);
        static const int types[5] = {0, 3, 4, 5, 7};
        // The old type must be kept before m_type changes, because SetD28Mode files the current
        // filter texts under m_prevType.
        m_prevType = m_type;
        m_type = types[Panel];
        m_table = mD28::TableOfType(m_type);
        SetD28Mode(false);
    } else if (Panel == 6) {
        // The supplier view needs a type to list, so the panel has no effect until one has been
        // chosen.
        if (m_type == 0)
            return;
        const bool on = !StBarLV[6]->isChecked();
        StBarLV[6]->setChecked(on);
        m_suppView = on ? 1 : 0;
        SetD28Mode(true);
    }
    Refresh();
}

void frmRefBookD28::Refresh()
{
    // m_editRow is an index into the list about to be cleared, so an open edit is cancelled before
    // the refill.
    if (m_editing)
        EndLvcEdit(m_editRow, m_editCol, true);
    LV.CurrSpcID(m_type);
    FillLV();
}

QString frmRefBookD28::FilterText(int Box) const
{
    const QComboBox* cb = cbFilter[size_t(Box)];
    return cb ? cb->currentText().trimmed() : QStringLiteral("*");
}

void frmRefBookD28::SaveFilters(int Type)
{
    // Filter texts are remembered for types 3 to 5. Other values, such as 7 from panel 4, are
    // turned away before TypeIndex is used as an array index.
    if (Type < 3 || Type > 5)
        return;
    for (int i = 1; i <= 9; ++i)
        m_filterMemory[size_t(TypeIndex(Type))][size_t(i)] = FilterText(i);
}

namespace {
// Selects the entry equal to text, else the first one.
void SelectEntry(QComboBox* cb, const QString& text)
{
    const int i = cb->findText(text, Qt::MatchExactly);
    // An empty box gets -1, which means no current entry.
    cb->setCurrentIndex(i >= 0 ? i : (cb->count() > 0 ? 0 : -1));
}
} // namespace

void frmRefBookD28::SetD28Mode(bool ModeOnly)
{
    const int wanted = m_suppView ? 1 : 0;
    const bool firstLayout = m_layout == -1;
    // An unchanged layout means that the type was switched, so the boxes still hold the old type's
    // texts and must be saved before they are refilled below. A changed layout saves the column
    // widths instead.
    if (wanted == m_layout) {
        SaveFilters(m_prevType);
    } else {
        // Keeps the widths the user dragged for the view being left. On the first call m_layout is
        // -1 and would index outside m_widths.
        if (m_layout >= 0)
            for (int c = 0; c < 17; ++c)
                m_widths[size_t(m_layout)][size_t(c)] = LV.columnWidth(c);
        const QStringList heads = QString::fromUtf8(kHeads).split(QLatin1Char(','));
        for (int c = 0; c < 17; ++c) {
            LV.ColumnText(c, heads.at(c));
            LV.columnWidth(c, m_widths[size_t(wanted)][size_t(c)]);
            if (QHeaderView* h = LV.HeaderhWnd())
                h->setSectionResizeMode(c, m_locked[size_t(wanted)][size_t(c)] ? QHeaderView::Fixed
                                                                              : QHeaderView::Interactive);
        }
        PlaceFilters();
        update();
    }
    // cbFilter_Click returns at once while this is set, so filling the boxes cannot start list
    // fills. It is cleared below after the catch, and therefore on failure as well.
    Ses().NoCbEvents = true;
    try {
        if (ModeOnly) {
            if (m_suppView && m_type >= 3 && m_type <= 5) {
                mAPI::FillComboDistinct(cbFilter[7], QStringLiteral("Suppliers"), QStringLiteral("SuppName"),
                                        m_filterMemory[size_t(TypeIndex(m_type))][7], true, false);
                SelectEntry(cbFilter[7], m_filterMemory[size_t(TypeIndex(m_type))][7]);
            }
        } else if (m_type >= 3 && m_type <= 5) {
            auto& mem = m_filterMemory[size_t(TypeIndex(m_type))];
            // The order matters: the class list depends on the chosen group, and boxes 6, 3 and 4
            // are filled for the group and class read back from boxes 1 and 2.
            mAPI::FillComboGroup(m_type, cbFilter[1], mem[1], true);
            SelectEntry(cbFilter[1], mem[1]);
            mAPI::FillComboClass(m_type, cbFilter[2], FilterText(1), mem[2], true);
            SelectEntry(cbFilter[2], mem[2]);
            // The first time a type is shown, the class entry at index 1 is selected instead of
            // the first, and is remembered as if the user had picked it. Later visits restore the
            // remembered class.
            if (!m_presetDone[size_t(TypeIndex(m_type))]) {
                m_presetDone[size_t(TypeIndex(m_type))] = true;
                if (cbFilter[2]->count() > 1) {
                    cbFilter[2]->setCurrentIndex(1);
                    mem[2] = cbFilter[2]->currentText();
                }
            }
            mD28::FillComboPartMnf(m_type, cbFilter[6], FilterText(1), FilterText(2));
            // Box 6 goes back to "*" on a type switch, while boxes 3 and 4 get their remembered
            // text.
            cbFilter[6]->setEditText(QStringLiteral("*"));
            mAPI::FillComboPN(m_type, cbFilter[3], FilterText(1), FilterText(2), true, false);
            cbFilter[3]->setEditText(mem[3]);
            mAPI::FillComboKN(m_type, cbFilter[4], FilterText(1), FilterText(2), true);
            cbFilter[4]->setEditText(mem[4]);
            mAPI::FillComboDistinct(cbFilter[5], QStringLiteral("Mnf"), QStringLiteral("MnfName"), mem[5], true, true);
            SelectEntry(cbFilter[5], mem[5]);
            mAPI::FillComboDistinct(cbFilter[9], QStringLiteral("Status"), QStringLiteral("StName"), mem[9], true, true);
            SelectEntry(cbFilter[9], mem[9]);
            // Gives a box 7 that was never filled a lone "*", which GetListSQL reads as no
            // supplier condition.
            if (cbFilter[7]->count() == 0) {
                cbFilter[7]->addItem(QStringLiteral("*"));
                cbFilter[7]->setCurrentIndex(0);
            }
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }

    // The right depends on both type and view, so it is worked out again on each switch. It
    // governs the title, the list's editing and the checks in LV_KeyDown and LV_DragBegin.
    m_editRight = rights::Has(Ses().UserRights, rights::D28Bit(m_type, m_suppView));
    setWindowTitle(m_editRight ? QStringLiteral("Таблица замен") : QStringLiteral("Таблица замен (просмотр)"));
    LV.PossibleEdit(m_editRight);
    Ses().NoCbEvents = false;
    // Box 8 stays hidden, as GetListSQL has no condition for it. The boxes appear once they have
    // been placed and filled.
    if (firstLayout)
        for (int i = 1; i <= 9; ++i)
            cbFilter[size_t(i)]->setVisible(i != 8);
    m_layout = wanted;
}

void frmRefBookD28::cbFilter_Click(int Index)
{
    if (Ses().NoCbEvents)
        return;
    if (Index == 1 || Index == 2) {
        Ses().NoCbEvents = true;
        try {
            if (Index == 1) {
                // The class chosen before may not belong to the new group, so the class list is
                // built anew and set to "*".
                mAPI::FillComboClass(m_type, cbFilter[2], FilterText(1), QStringLiteral("*"), true);
                SelectEntry(cbFilter[2], QStringLiteral("*"));
            } else if (FilterText(2) != QLatin1String("*")) {
                // The other direction: picking a class moves the group box to that class's group,
                // so the two conditions cannot contradict each other. With "*" the group stays as
                // it is.
                SelectEntry(cbFilter[1], mAPI::GetClassGroup(m_type, FilterText(2)));
            }
            CascadeFilters();
        } catch (const std::exception& e) {
            // Cleared before the message, because the return skips the reset below and the filters
            // would stay dead.
            Ses().NoCbEvents = false;
            ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
            return;
        }
        Ses().NoCbEvents = false;
    }
    FillLV();
}

void frmRefBookD28::CascadeFilters()
{
    // The texts are read before the boxes are refilled and put back after it, so a typed pattern
    // outlives a change of group or class.
    const QString pn = FilterText(3), kn = FilterText(4), code = FilterText(6);
    mAPI::FillComboPN(m_type, cbFilter[3], FilterText(1), FilterText(2), true, false);
    cbFilter[3]->setEditText(pn);
    mAPI::FillComboKN(m_type, cbFilter[4], FilterText(1), FilterText(2), true);
    cbFilter[4]->setEditText(kn);
    mD28::FillComboPartMnf(m_type, cbFilter[6], FilterText(1), FilterText(2));
    cbFilter[6]->setEditText(code);
}

QString frmRefBookD28::GetListSQL(QVariantList& Params) const
{
    Params.clear();
    if (m_type < 3 || m_type > 7)
        return QString();
    QStringList cond;
    // Adds the condition and its parameter together, which keeps the ? marks and Params in the
    // same order whichever boxes are in use. An empty box or "*" adds neither.
    auto add = [&](int box, const char* expr) {
        const QString t = FilterText(box);
        if (t.isEmpty() || t == QLatin1String("*"))
            return;
        cond << QString::fromLatin1(expr);
        Params << t;
    };
    add(1, "Cls.clGroup = ?");
    add(2, "Cls.clName = ?");
    add(3, "PKI.PartNumb Like ?");
    add(4, "PKI.KodName Like ?");
    add(5, "Mnf.MnfName = ?");
    add(6, "D28.PartMnf Like ?");
    add(9, "Status.StName = ?");
    if (m_suppView) {
        add(7, "Suppliers.SuppName = ?");
    } else {
        // The normal view is held to the rows of supplier kSys, so it has at least this one
        // condition. With a group chosen too, the clause is "Cls.clGroup = ? AND
        // Suppliers.SuppName = ?" with the group first in Params.
        cond << QStringLiteral("Suppliers.SuppName = ?");
        Params << kSys;
    }
    QString sql = Ses().sqlD28[size_t(m_type)];
    // WHERE and ORDER BY are appended as text, so the statement in sqlD28 must end where both can
    // follow.
    if (!cond.isEmpty())
        sql += QStringLiteral(" WHERE ") + cond.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY Cls.clGroup, Cls.clName, PKI.PartNumb, Mnf.MnfName, D28.PartMnf, Suppliers.SuppName");
    return sql;
}

void frmRefBookD28::FillLV()
{
    LV.Clear();
    StatusLabel->clear();
    try {
        QVariantList params;
        const QString sql = GetListSQL(params);
        // Without a valid type there is no statement, and the list stays empty.
        if (sql.isEmpty())
            return;
        // Declared inside the try block, so a failed read destroys the wait cursor before the
        // catch shows its message.
        std::optional<ui::WaitCursor> wait;
        static const char* const fields[13] = {"ID", "clGroup", "clName", "PartNumb", "KodName", "MnfName", "PartMnf",
                                               "SuppName", "PartSupp", "StName", "D28.Descript", "FileSpec",
                                               "DependComp"};
        const bool normal = m_suppView == 0;
        const int columns = std::clamp(LV.ColumnsCount(), 1, 17);
        mMain::RowFields F;
        std::array<QString, 17> texts;
        std::array<QStringView, 17> views;
        {
            ListAppend append(LV);
            Db().ReadRows(sql, params, [&](const dao::Row& rs) {
                // The cursor and the stopwatch start with the first row. A query without rows
                // leaves wait empty, and the status text stays blank.
                if (!wait) {
                    wait.emplace();
                    Ses().StopWatch = std::make_unique<StopWatch>();
                    Ses().StopWatch->StartTimer();
                }
                const bool baseRow = rs.Integer(F(rs, "MnfID")) == Ses().SysMnfID;
                // A row whose supplier is gone shows an empty supplier instead of ending the fill.
                for (int c = 0; c <= 12; ++c)
                    texts[size_t(c)] = rs.Text(F(rs, fields[c]));
                StatusLabel->setText(texts[3]);
                // Column 15 gets the component's ID, as opposed to the row's ID in column 0, and
                // column 16 the type; SetDocContext and the Ctrl+F search read them back. Columns
                // 13 and 14 are left empty here.
                texts[15] = rs.Text(F(rs, "PKIID"));
                texts[16] = QString::number(m_type);
                // The views point into texts, whose strings change with each record, so they are
                // taken again before AddItem.
                for (int c = 0; c < columns; ++c)
                    views[size_t(c)] = texts[size_t(c)];
                const int r = LV.AddItem(std::span<const QStringView>(views.data(), size_t(columns)), -1, 0, 0, 0, -1,
                                         kGreyColor);
                if (normal && rights::IsTechnolog(Ses().UserRights))
                    LV.SubItemForeColor(r, 13, kEditColor);
                // Colours the cells open to editing: 10 to 12 on a base row in either view, 5, 6
                // and 9 to 12 on other rows in the normal view, and 7, 8 and 10 in the supplier
                // view. This is colour only; LV_DblClick goes by m_hotEditable.
                if (m_editRight) {
                    QList<int> cols;
                    if (baseRow)
                        cols = {10, 11, 12};
                    else if (normal)
                        cols = {5, 6, 9, 10, 11, 12};
                    else
                        cols = {7, 8, 10};
                    for (int c : cols)
                        LV.SubItemForeColor(r, c, kEditColor);
                }
                for (int c = 0; c <= 4; ++c)
                    LV.SubItemBackColor(r, c, kKeyBack);
                if (baseRow)
                    for (int c = 5; c <= 9; ++c)
                        LV.SubItemBackColor(r, c, kBaseRowBack);
            });
        }
        // Runs after the ListAppend block has closed, so count() is taken when the append is over.
        if (wait) {
            StatusLabel->setText(mMain::FormatElapsed(Ses().StopWatch->EndTimer(), false, LV.count()));
            wait.reset();
        }
        emit Refilled();
        raise();
        LV.SetFocus();
    } catch (const std::exception& e) {
        StatusLabel->clear();
        ui::MsgBox(mMain::ErrDescription(e) + QStringLiteral("\rUpdateD28"), ui::vbOKOnly);
    }
}

// ---------------------------------------------------------------- list events

void frmRefBookD28::LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem)
{
    MoveCellFrame(LV, iItem, iSubItem, flEnable, oldItem);
    SetHotCell(iItem, iSubItem, flEnable);
}

void frmRefBookD28::LV_DblClick(int iItem, int iSubItem, int Button)
{
    // The cell under the frame must have been reported as editable by LV_NewCell; BeginLvcEdit
    // itself checks neither rights nor the kind of row.
    if (Button != 1 || LV.count() == 0 || m_hotRow < 0 || m_hotCol < 0 || !m_hotEditable || iItem < 0)
        return;
    // Data sheets are not edited in place. A filled cell is only noted in DataSheetCell, while an
    // empty one starts EditDataSheetLink.
    if (m_hotCol == 11) {
        Ses().DataSheetCell = LV.ItemText(11, iItem).trimmed();
        if (Ses().DataSheetCell.isEmpty())
            EditDataSheetLink(1);
        return;
    }
    if (iSubItem == 13 && rights::EditsTechData(Ses().UserRights)) {
        const QString code = AddExtID(m_type, IdOf(LV.ItemCaption(iItem)), LV.ItemText(13, iItem));
        LV.ItemText(13, iItem, code);
        return;
    }
    BeginLvcEdit(iItem, iSubItem);
}

void frmRefBookD28::BeginLvcEdit(int Row, int Col)
{
    try {
        const QRect rc = LV.SubItemRect(Row, Col);
        int rows = 1;
        const QString text = LV.ItemText(Col, Row);
        QWidget* editor = nullptr;
        switch (Col) {
        case 3:
            // The part numbers offered are those of the row's own group and class, not those of
            // the filter boxes; case 4 does the same.
            mAPI::FillComboPN(m_type, cbEdit2, LV.ItemText(1, Row), LV.ItemText(2, Row), false, false);
            SelectEntry(cbEdit2, text);
            editor = cbEdit2;
            break;
        case 4:
            mAPI::FillComboKN(m_type, cbEdit2, LV.ItemText(1, Row), LV.ItemText(2, Row), false);
            SelectEntry(cbEdit2, text);
            editor = cbEdit2;
            break;
        case 5:
            mAPI::FillComboDistinct(cbEdit2, QStringLiteral("Mnf"), QStringLiteral("MnfName"), text, false, false);
            SelectEntry(cbEdit2, text);
            editor = cbEdit2;
            break;
        case 7:
            mAPI::FillComboDistinct(cbEdit2, QStringLiteral("Suppliers"), QStringLiteral("SuppName"), text, false, false);
            SelectEntry(cbEdit2, text);
            editor = cbEdit2;
            break;
        case 9:
            mAPI::FillComboDistinct(cbEdit2, QStringLiteral("Status"), QStringLiteral("StName"), text, false, false);
            // A status of kSys, or a row whose ID is still 0, is looked up as empty text:
            // SelectEntry takes an empty entry if there is one, else the first.
            SelectEntry(cbEdit2, text == kSys || IdOf(LV.ItemCaption(Row)) == 0 ? QString() : text);
            editor = cbEdit2;
            break;
        case 6:
        case 8:
        case 12:
            tbEdit->setText(text);
            editor = tbEdit;
            break;
        case 10:
            tbEditML->setPlainText(text);
            editor = tbEditML;
            rows = 4;
            break;
        // Columns without an editor leave here, before any edit state is set.
        default:
            return;
        }
        ShowOverCell(editor, rc, rows);
        editor->raise();
        // The state is set once the editor is in place. EndLvcEdit is later called with this row
        // and column, and eventFilter takes keys from m_editCtl alone.
        m_editRow = Row;
        m_editCol = Col;
        m_editing = true;
        m_editCtl = editor;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbOKOnly);
    }
}

void frmRefBookD28::SetDocContext(int Row)
{
    Ses().DocRoot = Ses().DocRootD28;
    Ses().DocFolder = DataSheetFolder(m_type);
    // With Row -1 the folder is set for the type, but DocGroup keeps its earlier value, as it does
    // when GetItemData fails.
    if (Row >= 0) {
        ComponentInfo comp;
        comp.ComponentType = m_type;
        comp.ID = IdOf(LV.ItemText(15, Row));
        if (mSpcEdit::GetItemData(comp))
            Ses().DocGroup = comp.Group;
    }
}

void frmRefBookD28::LV_Click(int iItem, int iSubItem, int Button)
{
    if (LV.count() == 0)
        return;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    Ses().MenuSource = 1;
    if (Button == 2) {
        // The document group follows the selected row when exactly one is selected; otherwise -1
        // is passed, since there is no single component to take it from.
        SetDocContext(LV.SelectedCount() == 1 ? LV.GetSelectedItem() : -1);
        Ctl().CellText = iItem >= 0 && iSubItem >= 0 ? LV.ItemText(iSubItem, iItem) : QString();
        ShowListMenu(LV);
    }
}

void frmRefBookD28::LV_KeyDown(int KeyCode, int Shift)
{
    // Bit 2 of Shift is the Ctrl key.
    const bool ctrlKey = (Shift & 2) != 0;
    const int sel = LV.GetSelectedItem();
    const bool one = LV.SelectedCount() == 1 && sel >= 0;
    if (KeyCode == vkInsert && CtrlHeld(Shift)) {
        mClipBoard::LVSelectToClipBoard(LV);
    } else if (KeyCode == 'A' && CtrlHeld(Shift)) {
        LV.SelectAll(true);
    } else if (KeyCode == 'F' && ctrlKey) {
        if (one && IdOf(LV.ItemCaption(sel)) != 0) {
            Ses().FCD.CompID = IdOf(LV.ItemCaption(sel));
            FindUse(int(IdOf(LV.ItemText(16, sel))), IdOf(LV.ItemCaption(sel)), false);
        }
    } else if (KeyCode == 'R') {
        FillLV();
    } else if (KeyCode == vkF3) {
        if (one && !LV.ItemText(11, sel).trimmed().isEmpty()) {
            SetDocContext(sel);
            mMain::OpenDocumentFile(LV.ItemText(11, sel).trimmed());
        }
    } else if (KeyCode == vkDelete) {
        if (m_editRight)
            DeleteItem();
    } else if (KeyCode == 'C' && ctrlKey) {
        // The text is copied whatever the rights; the record for pasting inside the program also
        // needs the edit right and a single selected row.
        mClipBoard::LVSelectTextToClipBoard(LV); // the rows' text for other programs
        if (m_editRight && one) {
            // Starts from an empty record so that no field of an earlier copy is left beside the
            // new type and ID.
            Ses().CopyMI = FCDRec();
            Ses().CopyMI.ComponentType = m_type;
            Ses().CopyMI.D28ID = IdOf(LV.ItemCaption(sel));
        }
    } else if (KeyCode == 'N' && ctrlKey) {
        // New rows can be added in the normal view only.
        if (m_editRight && !m_suppView)
            AddNewRow();
    } else if (KeyCode == 'U' && ctrlKey) {
        if (m_editRight)
            CorrectSysRec();
    }
}

void frmRefBookD28::LV_MouseDown(int, int, int, int)
{
    if (m_editing)
        EndLvcEdit(m_editRow, m_editCol, false);
}

void frmRefBookD28::LV_DragBegin(int iItem, int, int Button)
{
    if (Ses().ModalOpen) {
        Ses().ModalOpen = false;
        return;
    }
    // A drag needs the left button, the edit right and a single selected row with a positive ID; a
    // row that has no ID yet cannot be a source.
    if (!m_editRight || LV.SelectedCount() != 1 || iItem < 0 || IdOf(LV.ItemCaption(iItem)) <= 0 || Button != 1)
        return;
    Ses().RefBookDrag = true;
    Ses().hwndDragSource = LV.hWnd();
    Ses().DragFromList = true;
    StBarLV[7]->setText(QString());
    CopyRowToBuffer(iItem);
}

void frmRefBookD28::LV_PasteComp()
{
    // Taken before the paste, since the hot row may change while the list is being altered.
    const int index = m_hotRow;
    PasteRowBuffer(index);
    // Without a valid hot row the last row is selected: with 12 rows and index -1 that is row 11.
    // An empty list gives -1 and selects nothing.
    const int row = index < 0 || index >= LV.count() ? LV.count() - 1 : index;
    if (row >= 0)
        LV.SetSelectedItem(row, true);
}

// ---------------------------------------------------------------- window events

bool frmRefBookD28::LVWndProc(QWidget*, QEvent* e)
{
    // Scrolling with the wheel cancels an open edit (the scroll bars report through HScroll/VScroll).
    if (e->type() == QEvent::Wheel && m_editing)
        EndLvcEdit(m_editRow, m_editCol, true);
    return false;
}

bool frmRefBookD28::eventFilter(QObject* watched, QEvent* e)
{
    // The editor's keys come first: a key that ends the edit is consumed here and does not reach
    // the editor.
    if (m_editing && watched == m_editCtl &&
        ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLvcEdit(m_editRow, m_editCol, Cancel); }))
        return true;
    // Moving into a filter box leads to a refill, so the open edit is cancelled as soon as the box
    // gets the focus.
    if (e->type() == QEvent::FocusIn && m_editing) {
        for (int i = 1; i <= 9; ++i)
            if (watched == cbFilter[size_t(i)]) {
                EndLvcEdit(m_editRow, m_editCol, true);
                break;
            }
    }
    QHeaderView* h = LV.HeaderhWnd();
    if (h && (watched == h || watched == h->viewport())) {
        // A double click on a divider sizes no column; a resize cancels an open edit.
        if (e->type() == QEvent::MouseButtonDblClick)
            return true;
        if (e->type() == QEvent::MouseButtonPress && m_editing)
            EndLvcEdit(m_editRow, m_editCol, true);
    }
    return QWidget::eventFilter(watched, e);
}

void frmRefBookD28::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow picks out the loss.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing)
        EndLvcEdit(m_editRow, m_editCol, true);
}

void frmRefBookD28::closeEvent(QCloseEvent* e)
{
    // A spontaneous close comes from the window system. A close() called by the program is not
    // spontaneous and is accepted below.
    if (e->spontaneous()) {
        // Closed by the user: the window stays loaded with its state.
        e->ignore();
        hide();
        emit Hidden();
        return;
    }
    e->accept();
}
