// The components window: tabs, column layouts, filters and the list.
// Rows and cell editing are in frmRefBookComp_Edit.cpp, changes across executions in
// frmRefBookComp_Isp.cpp.

#include "catalogue/frmRefBookComp.h"
#include "controls/CellEditor.h"
#include "controls/ListWindow.h"

#include "catalogue/CatalogueInternal.h"

#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "startup/mNumber.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mAssmInfo.h"
#include "controls/PictureBox.h"
#include "controls/mThumbnail.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

using namespace catalogue_internal;

namespace {

// The same slot number goes to Register in Form_Load and to Unregister in the destructor, so both
// must use this constant.
constexpr int kSlot = 1;
constexpr int kListDataType = 53;

// Indexed by m_type, 0 to 5, so the order must match the status bar, where panel p opens type p -
// 1.
const char* const kCaptions[6] = {"  Документация ", "  Сборочные единицы ", "  Детали ",
                                  "  ПКИ конструктора ", "  ПКИ радиста ", "  Материалы "};
// Values of clGroup for types 0 to 2. They are compared with the table's contents in SQL, so
// changing one here changes which rows its tab finds.
const char* const kGroups[3] = {"Документация", "Сборка", "Деталь"};

} // namespace

namespace mRefBook {
void ShowListMenu(cListView& LV)
{
    Svc().PopupListMenu(LV);
}

QWidget* ShowRefBookComp() { return ListWindow::ShowInFront<frmRefBookComp>(); }
} // namespace mRefBook

frmRefBookComp::frmRefBookComp() : QWidget(nullptr, Qt::Tool)
{
    setWindowTitle(QStringLiteral(" Компоненты"));
    Form_Load();
}

// The list is unregistered while it still exists, because Unregister takes LV itself; Destroy
// therefore comes second.
frmRefBookComp::~frmRefBookComp()
{
    ListWindow::Unregister(this, LV, m_keys, kSlot);
    LV.Destroy();
}

// Builds the controls once and leaves no tab chosen. Columns get their heads, and the list its
// rows, when StBarLV_PanelClick first picks a type.
void frmRefBookComp::Form_Load()
{
    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 400, 300, 21, 20, true, WS_EX_CLIENTEDGE);
    ListWindow::SetGridStyle(LV);
    m_keys = ListWindow::Register(this, LV, kSlot);

    QWidget* box = LV.hWnd_Parent();
    // A filter's index is the number of the column it stands over, so elements 0 and 1 of cbFilter
    // are not set here.
    for (int i = 2; i <= 5; ++i) {
        auto* cb = new QComboBox(box);
        // Box 2 (author or group) takes listed entries only. It therefore has no line edit, and
        // the typing handlers below are connected for boxes 3 to 5.
        cb->setEditable(i != 2);
        cb->hide();
        cb->installEventFilter(this);
        // Qt sends activated and textEdited for the user's actions, not for texts set by the
        // program, so filling a box does not start a reload through them.
        connect(cb, &QComboBox::activated, this, [this, i](int) { cbFilter_Click(i); });
        if (QLineEdit* le = cb->lineEdit()) {
            connect(le, &QLineEdit::textEdited, this, [this, i](const QString&) { cbFilter_Change(i); });
            connect(le, &QLineEdit::returnPressed, this, [this, i] { cbFilter_Enter(i); });
        }
        cbFilter[size_t(i)] = cb;
    }
    static const char* const panels[10] = {"", "Документ", "Сборка", "Деталь", "ПКИ-К", "ПКИ-Р", "Материал", "",
                                           "Материал_Д", ""};
    // Panels 1 to 6 open types 0 to 5. Panels 7 and 8 are disabled below, and 8 is hidden as well.
    for (int p = 1; p <= 8; ++p) {
        auto* b = new QPushButton(QString::fromUtf8(panels[p]), box);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, p, b] {
            // Qt has already toggled the button when clicked arrives. Without this step back,
            // StBarLV_PanelClick would find the panel checked, take it for the current tab and
            // return.
            b->setChecked(!b->isChecked()); // the window decides the pressed state
            StBarLV_PanelClick(p);
        });
        StBarLV[size_t(p)] = b;
    }
    StBarLV[4]->setToolTip(QStringLiteral("Покупные изделия конструктора (винты, наклейки, кабели ...)"));
    StBarLV[5]->setToolTip(QStringLiteral("Покупные изделия радиста (конденсаторы, резисторы ...)"));
    StBarLV[6]->setToolTip(QStringLiteral("Материалы, записывающиеся в спецификацию"));
    StBarLV[7]->setEnabled(false);
    StBarLV[8]->setToolTip(QStringLiteral("Материал детали"));
    StBarLV[8]->hide();
    StBarLV[8]->setEnabled(false);
    HintPanel = new QLabel(box);
    picThumb = new PictureBox(this);
    picThumb->hide();
    picInfo = new PictureBox(this);
    picInfo->hide();
    cmdThumb = new QPushButton(QStringLiteral("Создать изображение"), this);
    cmdThumb->hide();
    connect(cmdThumb, &QPushButton::clicked, this, &frmRefBookComp::cmdThumb_Click);

    QWidget* vp = LV.Viewport();
    tbEdit = new QLineEdit(vp);
    KeepWholeCharacters(tbEdit);
    tbEditML = new QPlainTextEdit(vp);
    cbEdit[0] = NewCellCombo(LV, this);
    cbEdit[0]->setEditable(true);
    cbEdit[2] = NewCellCombo(LV, this);
    for (QWidget* w : {static_cast<QWidget*>(tbEdit), static_cast<QWidget*>(tbEditML)}) {
        w->hide();
        w->installEventFilter(this);
    }
    LimitCellText(tbEditML);

    InitColumns();
    // Columns 1 to 5 keep their places in the four layouts, so these indexes are set once. The
    // link column differs by tab and is set in StBarLV_PanelClick.
    LV.ColIndTYP(1);
    LV.ColIndGRP(2);
    LV.ColIndCLS(3);
    LV.ColIndPN(4);
    LV.FitColumnToText(4);
    LV.ColIndKN(5);
    Ses().MenuSource = 0;
    LV.CurrDataType(kListDataType);
    // -1 means that no layout and no tab is in use yet. PlaceFilters, FillLV and the filter
    // handlers return early on it, since m_type indexes m_view.
    m_layout = -1;
    m_type = -1;
    resize(7000 / 15, 6000 / 15);
    // Remembers the width set by the program (7000 / 15 gives 466). SetCompType compares it with
    // the current width to learn whether the window was resized by someone else.
    m_givenWidth = width();

    connect(&LV, &cListView::DblClick, this, &frmRefBookComp::LV_DblClick);
    connect(&LV, &cListView::ColumnClick, this, &frmRefBookComp::LV_ColumnClick);
    connect(&LV, &cListView::NewCell, this, &frmRefBookComp::LV_NewCell);
    connect(&LV, &cListView::KeyDown, this, &frmRefBookComp::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::DragBegin, this, &frmRefBookComp::LV_DragBegin);
    connect(&LV, &cListView::PasteComp, this, &frmRefBookComp::LV_PasteComp);
    connect(&LV, &cListView::MouseDown, this, [this](int Button, int Shift, int x, int y) {
        LV_MouseDown(Button, Shift, x, y);
    });
    connect(&LV, &cListView::Click, this, &frmRefBookComp::LV_Click);
    connect(&LV, &cListView::ItemChanged, this, [this](int) {
        // The strip follows the selection, also when the keyboard moves it.
        if (m_stripHeight > 0)
            ShowInfo(LV.GetSelectedItem(), false);
    });
    // The last callback puts the filter boxes back over their columns, because their positions
    // come from the header's current viewport.
    ListWindow::EndEditOnScroll(
        this, LV, [this] { return m_editing; }, [this](bool Cancel) { EndLVCedit(Cancel); }, [this] { PlaceFilters(0); });
}

// Prepares four layouts: 0 for documents, 1 for assemblies and parts, 2 for both purchased types,
// 3 for materials. SetCompType applies them to the one set of 13 columns.
void frmRefBookComp::InitColumns()
{
    // Each caption list must split into exactly 13 parts, as the loop below reads them by index.
    // The separators differ because captions may contain the others: "Плотность, г/см3" holds both
    // a comma and a space, so the materials use a semicolon.
    const QStringList dsi = QStringLiteral(
        "ID,Type,Автор,Класс,Обозначение,Наименование,Формат,Перв.Примен.,Описание,Signature,Чертеж,ExtID,NU").split(QLatin1Char(','));
    const QStringList pki = QStringLiteral("ID Type Группа Класс PartNumber Code K NU Описание NU NU NU NU").split(QLatin1Char(' '));
    const QStringList mat = QStringLiteral(
        "ID;Type;Группа;Класс;PartNumber;Code;Ед.изм.;NU;Описание;Материал;Плотность, г/см3;Сортамент;S(мм мм2)D(мм)").split(QLatin1Char(';'));
    // Width 0 keeps a column out of sight while its text stays readable: columns 0 and 1 carry the
    // ID and the type that way. Layout 1 differs from layout 0 in column 11 alone, 80 against 0.
    static const int w[4][13] = {{0, 0, 60, 100, 100, 120, 30, 80, 80, 0, 60, 0, 0},
                                 {0, 0, 60, 100, 100, 120, 30, 80, 80, 0, 60, 80, 0},
                                 {0, 0, 50, 140, 120, 70, 40, 0, 110, 0, 0, 0, 0},
                                 {0, 0, 50, 140, 120, 60, 60, 0, 110, 100, 80, 120, 60}};
    const bool tech = rights::HasTechnologBit(Ses().UserRights);
    for (int l = 0; l < 4; ++l) {
        const QStringList& caps = l < 2 ? dsi : (l == 2 ? pki : mat);
        ColLayoutRec& r = m_layouts[size_t(l)];
        for (int c = 0; c < 13; ++c) {
            r.Caption[size_t(c)] = caps.at(c);
            r.Width[size_t(c)] = w[l][c];
        }
    }
    // A locked column gets the Fixed resize mode in SetCompType, so the user cannot drag a
    // zero-width column open.
    m_layouts[0].Locked[11] = m_layouts[0].Locked[12] = true;
    m_layouts[1].Locked[11] = m_layouts[1].Locked[12] = true;
    for (int c : {7, 9, 10, 11, 12})
        m_layouts[2].Locked[size_t(c)] = true;
    // Without the technologist right the four material columns are closed and locked. FillLV tests
    // the same right and leaves their cells empty, so the two places must agree.
    if (!tech)
        for (int c = 9; c <= 12; ++c) {
            m_layouts[3].Width[size_t(c)] = 0;
            m_layouts[3].Locked[size_t(c)] = true;
        }
    for (int c = 0; c < 13; ++c)
        LV.AddColumn(c, QString(), 0);
    for (int i = 2; i <= 5; ++i)
        cbFilter[size_t(i)]->hide();
}

void frmRefBookComp::PlaceFilters(int Offset)
{
    QHeaderView* h = LV.HeaderhWnd();
    if (!h || m_type < 0)
        return;
    // Header positions count from inside the list's frame, while the boxes are placed in the
    // parent. With the list at x = 0, a frame of 2 and a section at 120, the box starts at 122.
    const int x0 = LV.hWnd() ? LV.hWnd()->x() + LV.hWnd()->frameWidth() : 0;
    for (int i = 2; i <= 5; ++i) {
        if (!m_view[size_t(m_type)].FilterShown[size_t(i - 2)])
            continue;
        cbFilter[size_t(i)]->setGeometry(x0 + h->sectionViewportPosition(i) - Offset, 0, h->sectionSize(i), 21);
    }
}

QString frmRefBookComp::HintText() const { return HintPanel ? HintPanel->text() : QString(); }

QString frmRefBookComp::ColumnHead(int Col) const
{
    return m_layout >= 0 ? m_layouts[size_t(m_layout)].Caption[size_t(Col)] : QString();
}

// ---------------------------------------------------------------- tabs

void frmRefBookComp::StBarLV_PanelClick(int Panel)
{
    // Changes the tab in a fixed order: end the edit, remember the selection, switch m_type, set
    // up the columns and filters, then load the rows.
    if (Panel < 1 || Panel > 6)
        return;
    if (StBarLV[size_t(Panel)]->isChecked())
        return;
    // An open cell edit is cancelled while m_type still names the old tab, since its row is about
    // to be cleared.
    if (m_editing)
        EndLVCedit(true);
    // The ID of the selected row is kept for the tab being left, so this must precede the change
    // of m_type and LV.Clear. FillLV selects that row again when the tab returns.
    if (m_type >= 0) {
        const int sel = LV.GetSelectedItem();
        if (sel >= 0)
            m_view[size_t(m_type)].SelID = IdOf(LV.ItemCaption(sel));
    }
    m_type = Panel - 1;
    LV.CurrSpcID(m_type);
    // Column 10 holds the drawing on the DSI tabs. On materials the same column is the density, so
    // the link index is taken away there.
    LV.ColIndLink(IsDsiTab() ? 10 : -2);
    // The information strip exists on the DSI tabs only. Its last height there is kept in
    // m_stripRemembered and comes back with them.
    m_stripHeight = IsDsiTab() ? m_stripRemembered : 0;
    if (!IsDsiTab())
        cmdThumb->hide();
    for (int p = 1; p <= 8; ++p)
        if (p != 7)
            StBarLV[size_t(p)]->setChecked(p == Panel);
    LV.Clear();
    SetCompType();
    // m_group is settled by SetCompType, so the list is told of it afterwards. Index 2 then makes
    // FillLV rebuild the class, part-number and name lists as well as the rows.
    LV.CurrSpcPN(m_group);
    FillLV(2);
}

// Sets the window up for m_type, which the caller has already changed. m_layout still names the
// old layout until near the end, because the old column widths are saved under it.
void frmRefBookComp::SetCompType()
{
    LV.ColumnIcon(0, 0);
    m_rowBuffer.fill(QString());
    // The right needed to edit each type. Types 1, 2 and 3 share one right, and a user without it
    // gets the tab for viewing.
    static const int bits[6] = {rights::kSpecs,    rights::kOwnItems,  rights::kOwnItems,
                                rights::kOwnItems, rights::kPkirItems, rights::kMaterials};
    static const int layouts[6] = {0, 1, 1, 2, 2, 3};
    const int newLayout = layouts[m_type];
    TypeViewRec& view = m_view[size_t(m_type)];
    for (auto& c : m_condSql)
        c.clear();
    for (auto& v : m_condVal)
        v = QVariant();
    // Slot 0 stays set for as long as a DSI tab is open, because box 2 filters by author there and
    // uses slot 1. GetListSQL relies on this when it writes WHERE without a check.
    if (IsDsiTab()) {
        m_condSql[0] = QStringLiteral("clGroup = ?");
        m_condVal[0] = QString::fromUtf8(kGroups[m_type]);
    }
    // Tabs with a common layout leave the columns alone: going from assemblies (1) to parts (2)
    // keeps layout 1 and the widths on screen.
    if (newLayout != m_layout) {
        for (int i = 2; i <= 5; ++i)
            cbFilter[size_t(i)]->hide();
        // The widths now on screen are saved into the layout being left, so a column the user
        // widened comes back as he left it.
        if (m_layout >= 0)
            for (int c = 0; c < 13; ++c)
                m_layouts[size_t(m_layout)].Width[size_t(c)] = LV.columnWidth(c);
        const ColLayoutRec& r = m_layouts[size_t(newLayout)];
        int sum = 0;
        for (int c = 0; c < 13; ++c) {
            // Named first: a width the user gave the column is found by its head.
            LV.ColumnText(c, r.Caption[size_t(c)]);
            LV.columnWidth(c, r.Width[size_t(c)]);
            if (QHeaderView* h = LV.HeaderhWnd())
                h->setSectionResizeMode(c, r.Locked[size_t(c)] ? QHeaderView::Fixed : QHeaderView::Interactive);
            sum += LV.ColumnPixels(c);
        }
        for (int i = 2; i <= 5; ++i)
            cbFilter[size_t(i)]->setVisible(view.FilterShown[size_t(i - 2)]);
        // The width follows the layout while it is the one the program gave; a width the user set
        // (or his kept one, given when the window first showed) stays.
        if (width() == m_givenWidth) {
            resize(sum + 30, height());
            // Read back rather than computed, since the window may not take exactly the width
            // asked for, and the next comparison must match the real one.
            m_givenWidth = width();
        }
    }
    Ses().CopyComp.ComponentType = m_type;

    // While this flag is set, cbFilter_Click records a choice without reloading the rows. It must
    // be cleared again before the method ends.
    Ses().NoCbEvents = true;
    m_table = mMain_Lookups_ItemTable(m_type);
    m_classType = m_type < 3 ? 0 : m_type;
    m_emptySql = QStringLiteral("SELECT * FROM %1 WHERE ID=0").arg(m_table);
    // Box 2 lists authors on the DSI tabs and groups elsewhere. Both kinds of choice are kept in
    // GroupText, one per type.
    if (IsDsiTab()) {
        m_group = QString::fromUtf8(kGroups[m_type]);
        mAPI::FillComboAuthor(cbFilter[2], view.GroupText, true);
    } else {
        m_group = view.GroupText;
        mAPI::FillComboGroup(m_type, cbFilter[2], view.GroupText, true);
    }
    SelectEntry(cbFilter[2], view.GroupText);
    // The text is read back because the remembered entry may not be in the list just filled; the
    // view must hold what the box really shows.
    view.GroupText = cbFilter[2]->currentText();
    if (!IsDsiTab())
        m_group = view.GroupText; // a group no longer listed falls back to "*"
    SetFilterCondition(2, view.GroupText, true);

    mAPI::FillComboClass(m_type, cbFilter[3], m_group, QString(), true);
    // The first visit to a tab starts on the second entry of the class list, if there is one. The
    // choice lasts on the DSI tabs or with group "*"; for any other group the following FillLV(2)
    // sets the class to "*".
    if (!m_visited[size_t(m_type)]) {
        if (cbFilter[3]->count() > 1)
            view.ClassText = cbFilter[3]->itemText(1);
        m_visited[size_t(m_type)] = true;
    }
    cbFilter[3]->setEditText(view.ClassText);
    SetFilterCondition(3, view.ClassText, false);
    cbFilter[4]->setEditText(view.PNText);
    SetFilterCondition(4, view.PNText, false);
    cbFilter[5]->setEditText(view.KNText);
    SetFilterCondition(5, view.KNText, false);

    m_editable = rights::Has(Ses().UserRights, bits[m_type]);
    LV.PossibleEdit(m_editable);
    QString caption = QString::fromUtf8(kCaptions[m_type]);
    if (!m_editable) {
        caption += QStringLiteral("(просмотр)");
        HintPanel->clear();
    }
    setWindowTitle(caption);
    // Set only now, after the old layout's widths have been saved under the previous value.
    m_layout = newLayout;
    Ses().NoCbEvents = false;
    PlaceFilters(0);
}

// ---------------------------------------------------------------- filters

void frmRefBookComp::SetFilterCondition(int Index, const QString& Text, bool Picked)
{
    // Turns a filter's text into one of five condition slots: 0 group, 1 author, 2 class, 3 part
    // number, 4 name or code. The column comes from the switch and the text goes as a parameter,
    // so quotes in it need no escaping.
    int slot = 0;
    QString column;
    switch (Index) {
    case 2:
        slot = IsDsiTab() ? 1 : 0;
        column = IsDsiTab() ? QStringLiteral("Author") : QStringLiteral("clGroup");
        break;
    case 3: slot = 2; column = QStringLiteral("clName"); break;
    case 4: slot = 3; column = QStringLiteral("PartNumb"); break;
    case 5: slot = 4; column = QStringLiteral("KodName"); break;
    default: return;
    }
    // "*" and an empty text both mean no restriction, so the slot is emptied and GetListSQL leaves
    // it out.
    if (Text == QLatin1String("*") || Text.isEmpty()) {
        m_condSql[size_t(slot)].clear();
        m_condVal[size_t(slot)] = QVariant();
        return;
    }
    // A picked entry must match exactly, so that wildcard characters in a name count as
    // themselves. Typed text uses Like: for index 4 it gives "PartNumb Like ?", for a picked entry
    // "PartNumb = ?".
    m_condSql[size_t(slot)] = column + (Picked ? QStringLiteral(" = ?") : QStringLiteral(" Like ?"));
    m_condVal[size_t(slot)] = Text;
}

void frmRefBookComp::cbFilter_Click(int Index)
{
    if (m_type < 0)
        return;
    TypeViewRec& view = m_view[size_t(m_type)];
    const QString text = cbFilter[size_t(Index)]->currentText();
    switch (Index) {
    case 2:
        view.GroupText = text;
        // Off the DSI tabs the choice is the group itself, and m_group must follow before FillLV,
        // which builds the class list from it. On the DSI tabs the choice is an author and m_group
        // stays.
        if (!IsDsiTab()) {
            m_group = text;
            LV.CurrSpcPN(m_group);
        }
        break;
    case 3: view.ClassText = text; break;
    case 4: view.PNText = text; break;
    case 5: view.KNText = text; break;
    default: return;
    }
    SetFilterCondition(Index, text, true);
    // The condition above is stored even while the flag is set; only the reload is held back.
    if (!Ses().NoCbEvents)
        FillLV(Index);
}

// Typing updates the remembered text and the condition but reads no rows. The list is reloaded
// when Enter reaches cbFilter_Enter.
void frmRefBookComp::cbFilter_Change(int Index)
{
    if (m_type < 0 || Index < 3)
        return;
    TypeViewRec& view = m_view[size_t(m_type)];
    const QString text = cbFilter[size_t(Index)]->currentText();
    (Index == 3 ? view.ClassText : Index == 4 ? view.PNText : view.KNText) = text;
    SetFilterCondition(Index, text, false);
}

void frmRefBookComp::cbFilter_Enter(int Index)
{
    if (m_type < 0)
        return;
    // Takes the text as typed once more, so Enter searches with Like even if the same text was
    // picked from the list before.
    cbFilter_Change(Index);
    FillLV(Index);
}

QString frmRefBookComp::GetListSQL(QVariantList& Params) const
{
    // Conditions and values are added in pairs, so the n-th "?" always meets the n-th parameter.
    // On the assemblies tab with a typed class this gives "WHERE clGroup = ? AND clName Like ?
    // ORDER BY PartNumb".
    Params.clear();
    QStringList conds;
    auto add = [&](int slot) {
        if (!m_condSql[size_t(slot)].isEmpty()) {
            conds << m_condSql[size_t(slot)];
            Params << m_condVal[size_t(slot)];
        }
    };
    add(0);
    add(2);
    add(3);
    add(4);
    add(1); // the author comes last (it is empty outside the DSI tabs)
    // The DSI tabs share one base query and are told apart by the group condition, which
    // SetCompType always sets for them.
    if (IsDsiTab())
        return Ses().sqlItem[2] + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")) +
               QStringLiteral(" ORDER BY PartNumb");
    QString sql = Ses().sqlItem[size_t(m_type)];
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY clGroup, clName, PartNumb");
}

void frmRefBookComp::FillFilterLists()
{
    QStringList conds;
    QVariantList params;
    // Only group and class narrow these lists. The part-number and name filters are left out, so
    // each box still offers the other entries while its own filter is active.
    for (int slot : {0, 2})
        if (!m_condSql[size_t(slot)].isEmpty()) {
            conds << m_condSql[size_t(slot)];
            params << m_condVal[size_t(slot)];
        }
    QString sql = Ses().sqlItem[size_t(m_type < 3 ? 2 : m_type)];
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    // The rows as read, then taken from the last: the lists keep the order they were always
    // built in (the sort below leaves names equal but for case in the order given).
    std::vector<std::pair<QString, QString>> rows;
    mMain::RowFields F;
    Db().ReadRows(sql, params, [&](const dao::Row& rs) { rows.emplace_back(F.Text(rs, "PartNumb"), F.Text(rs, "KodName")); });
    QStringList pns, kns;
    pns.reserve(qsizetype(rows.size()));
    QSet<QString> seen; // each name once, where it is first met
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        // Part numbers are taken as they come, while names pass through the set. The set is
        // case-sensitive, so two names differing in case both stay.
        pns << std::move(r->first);
        if (!seen.contains(r->second)) {
            seen.insert(r->second);
            kns << std::move(r->second);
        }
    }
    auto fill = [](QComboBox* cb, QStringList items) {
        // Clearing and refilling the box would lose what the user typed, so the text is saved
        // first and put back last.
        const QString keep = cb->currentText();
        std::sort(items.begin(), items.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        cb->clear();
        // Added apart from the sorted items, so that "*" stays on top whatever the names begin
        // with.
        cb->addItem(QStringLiteral("*"));
        cb->addItems(items);
        cb->setEditText(keep);
    };
    fill(cbFilter[4], std::move(pns));
    fill(cbFilter[5], std::move(kns));
}

// Index tells which filter changed. 2 rebuilds the class list and the two name lists, 3 the name
// lists, and 4 or 5 reloads the rows alone.
void frmRefBookComp::FillLV(int Index)
{
    if (m_type < 0)
        return;
    TypeViewRec& view = m_view[size_t(m_type)];
    int chosen = -1;
    try {
        LV.Clear();
        LV.ColumnIcon(0, 0);
        Ses().NoCbEvents = true;
        if (Index == 2) {
            // The class condition must be empty before FillFilterLists runs, because that method
            // reads slot 2. The condition is restored from the view a few lines below.
            m_condSql[2].clear();
            m_condVal[2] = QVariant();
            mAPI::FillComboClass(m_type, cbFilter[3], m_group, QString(), true);
            // The part-number and name lists cover the whole group, whatever class is typed.
            FillFilterLists();
            // A class chosen under one group need not exist in another, so a definite group resets
            // the class filter to "*". The DSI tabs have a fixed group and keep their class.
            if (!IsDsiTab() && m_group != QLatin1String("*"))
                view.ClassText = QStringLiteral("*");
            cbFilter[3]->setEditText(view.ClassText);
            SetFilterCondition(3, view.ClassText, false);
        } else if (Index == 3) {
            FillFilterLists();
        }
        cbFilter[4]->setEditText(view.PNText);
        Ses().NoCbEvents = false;

        QVariantList params;
        const QString sql = GetListSQL(params);
        const bool tech = rights::HasTechnologBit(Ses().UserRights);
        const int fore = m_editable ? kGreen : kGrey;
        const bool dsi = IsDsiTab();
        // The count is held within 1 to 13 because texts and views have 13 elements.
        const int columns = std::clamp(LV.ColumnsCount(), 1, 13);
        mMain::RowFields F;
        std::array<QString, 13> texts;
        std::array<QStringView, 13> views;
        ListAppend append(LV);
        Db().ReadRows(sql, params, [&](const dao::Row& rs) {
            auto f = [&](const char* name) { return F.Text(rs, name); };
            const QString pn = f("PartNumb");
            // Records whose part number is "-" or "<>" are not listed.
            if (pn == QLatin1String("-") || pn == QLatin1String("<>"))
                return;
            // The strings are shared by the rows, so they are emptied first. Otherwise a cell that
            // this type does not fill would show the previous row's text.
            for (QString& t : texts)
                t.clear();
            const qint64 id = rs.Integer(F(rs, "ID"));
            texts[0] = QString::number(id);
            texts[1] = QString::number(m_type);
            texts[3] = f("clName");
            texts[4] = pn;
            texts[5] = f("KodName");
            texts[8] = f("Descript");
            int level = 0;
            if (dsi) {
                texts[2] = f("Author");
                texts[6] = f("Form");
                texts[7] = f("PartNumbF");
                texts[10] = f("Drawing");
                texts[11] = f("ExtIDlink");
                if (m_type > 0) {
                    level = rs.Value(F(rs, "Signature")).toInt();
                    texts[9] = QString::number(level);
                }
            } else {
                texts[2] = f("clGroup");
                if (m_type == 5) {
                    texts[6] = f("MU");
                    if (tech) {
                        texts[9] = f("DenName");
                        texts[10] = f("DenVal");
                        texts[11] = f("GeomMTRL");
                        texts[12] = f("GeomVal");
                    }
                } else {
                    texts[6] = f("K1");
                }
            }
            // A view only points at the characters of its string, so the views are taken after the
            // texts of this row are complete.
            for (int c = 0; c < columns; ++c)
                views[size_t(c)] = texts[size_t(c)];
            const int r = LV.AddItem(std::span<const QStringView>(views.data(), size_t(columns)), -1, 100, 0, 0, -1, fore);
            // Remembers the row whose ID was selected when this tab was last left; 0 means there
            // is none.
            if (view.SelID != 0 && chosen < 0 && id == view.SelID)
                chosen = r;
            if (dsi) {
                // The icon follows the signature level, with parts using a set that starts 5
                // further on: level 2 shows icon 2 for an assembly and 7 for a part.
                if (m_type > 0)
                    LV.SubItemIconIndex(r, 4, level + (m_type == 2 ? 5 : 0));
                if (m_editable && m_type == 1 && texts[3] == QLatin1String("_Kit"))
                    LV.SubItemForeColor(r, 3, kGrey);
                if (m_editable && !rights::EditsTechData(Ses().UserRights))
                    LV.SubItemForeColor(r, 11, kGrey);
                // A drawing's cell is green even in a view-only tab, unlike the rest of the row.
                if (!texts[10].isEmpty())
                    LV.SubItemForeColor(r, 10, kGreen);
            } else {
                if (m_editable)
                    LV.SubItemForeColor(r, 2, kGrey);
                if (m_type == 5 && tech && m_editable)
                    LV.SubItemForeColor(r, 10, kGrey);
            }
            LV.RedrawItem(r);
        });
    } catch (const std::exception& e) {
        // An error may come before the flag was cleared above. Left set, it would stop
        // cbFilter_Click from reloading the list.
        Ses().NoCbEvents = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmRefBookComp:FillLV"));
        return;
    }
    LV.SetFocus();
    if (LV.count() > 0) {
        // If the remembered row is not in the filtered list, the first one is selected. ShowInfo
        // comes after the selection because it needs exactly one selected row.
        const int row = chosen >= 0 ? chosen : 0;
        LV.SetSelectedItem(row, true);
        LV.EnsureVisible(row);
        ShowInfo(row, false);
    }
}

// ---------------------------------------------------------------- information strip

void frmRefBookComp::ShowInfo(int Row, bool Force)
{
    if (LV.SelectedCount() == 1 && IsDsiTab() && Row >= 0 && Row < LV.count()) {
        const qint64 id = IdOf(LV.ItemCaption(Row));
        // The key joins ID and type, as in "42_1" for ID 42 on the assemblies tab, so equal IDs of
        // different types do not share a picture.
        m_thumbKey = QString::number(id) + QLatin1Char('_') + QString::number(m_type);
        try {
            // The text is an extra: if it cannot be read, the strip is left blank and the
            // selection goes on without a message.
            m_infoText = mMain::GetAssmInfoText(id, QString(), true, m_type != 0);
        } catch (const std::exception&) {
            m_infoText.clear();
        }
    } else {
        m_thumbKey.clear();
        m_infoText.clear();
    }
    // The picture is drawn again only for another component or on demand. For the same key just
    // the text is printed.
    if (m_stripHeight > 0 && (Force || m_thumbKey != m_shownKey)) {
        picThumb->Cls();
        picThumb->setGeometry(0, 0, 400, 150);
        // The result serves as the left edge of the text, and 0 means that no picture was drawn.
        const int drawn = m_thumbKey.isEmpty() ? 0 : mAPI_GDIP::DrawThumbnail(*picThumb, m_thumbKey);
        m_textLeft = drawn;
        picThumb->setVisible(drawn > 0);
        // The key test must come before the row is read: a key that is not empty proves that Row
        // is within the list.
        const bool offer = drawn == 0 && !m_thumbKey.isEmpty() && IdOf(LV.ItemCaption(Row)) > 0 && m_editable;
        if (offer) {
            cmdThumb->setGeometry(0, 0, 110, 150);
            m_textLeft = 120;
        }
        cmdThumb->setVisible(offer);
        // Called directly to place the text beside the picture. The null event tells it to skip
        // the base class.
        resizeEvent(nullptr);
    } else if (m_stripHeight > 0) {
        mMain::PrintToPicture(*picInfo, m_infoText);
    }
    // Stored even while the strip is closed and nothing was drawn, which is why ToggleInfoStrip
    // has to force the drawing.
    m_shownKey = m_thumbKey;
}

void frmRefBookComp::ToggleInfoStrip()
{
    if (!IsDsiTab())
        return;
    m_stripHeight = m_stripHeight == 0 ? 150 : 0;
    m_stripRemembered = m_stripHeight;
    resizeEvent(nullptr);
    if (m_stripHeight > 0 && LV.SelectedCount() == 1)
        ShowInfo(LV.GetSelectedItem(), true);
}

void frmRefBookComp::cmdThumb_Click()
{
    // On failure the button stays, so the user can try again. The key is the one ShowInfo set for
    // the current row.
    if (!mAPI_GDIP::CreateThumbnail(m_thumbKey))
        return;
    picThumb->Cls();
    m_textLeft = mAPI_GDIP::DrawThumbnail(*picThumb, m_thumbKey);
    picThumb->setVisible(m_textLeft > 0);
    if (m_textLeft != 0)
        cmdThumb->hide();
    resizeEvent(nullptr);
}

void frmRefBookComp::LV_Click(int iItem, int iSubItem, int Button)
{
    if (LV.count() == 0)
        return;
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    Ses().MenuSource = 0;
    ShowInfo(iItem, false);
    if (Button == 2) {
        // Emptied on each right click, so that the folder of an earlier row does not remain when
        // several rows are selected or the tab has no documents.
        Ses().DocFolder.clear();
        Ses().DocGroup.clear();
        if (IsDsiTab() && LV.SelectedCount() == 1 && iItem >= 0) {
            Ses().DocRoot = Ses().DocRootDSI;
            Ses().DocFolder = Ses().DocFolders.KD;
            // An assembly drawing is listed among the documents, but its folder is looked up under
            // the assembly group.
            Ses().DocGroup = m_type == 0 && LV.ItemText(3, iItem) == QStringLiteral("Сборочный чертеж") ? QStringLiteral("Сборка")
                                                                                                     : m_group;
        }
        Ctl().CellText = iItem >= 0 && iSubItem >= 0 ? LV.ItemText(iSubItem, iItem) : QString();
        mRefBook::ShowListMenu(LV);
    }
}

// ---------------------------------------------------------------- window events

void frmRefBookComp::resizeEvent(QResizeEvent* e)
{
    if (e)
        QWidget::resizeEvent(e);
    const int w = width();
    const int h = height() - m_stripHeight;
    LV.Move(0, m_stripHeight, w, h);
    if (m_stripHeight > 0) {
        // Leaves 20 pixels between picture and text: with m_textLeft at 200 the picture is 180
        // wide. The width never falls below 1.
        picThumb->setGeometry(0, 0, std::max(1, m_textLeft > 20 ? m_textLeft - 20 : 1), 150);
        picInfo->setGeometry(m_textLeft, 30, std::max(1, w - m_textLeft), 120);
        picInfo->show();
        mMain::PrintToPicture(*picInfo, m_infoText);
    } else {
        picInfo->hide();
        picThumb->hide();
        cmdThumb->hide();
    }
    static const int widths[9] = {0, 70, 45, 45, 45, 45, 60, 25, 75};
    int x = 0;
    for (int p = 1; p <= 8; ++p) {
        QPushButton* b = StBarLV[size_t(p)];
        // isHidden is true for a button hidden explicitly, as panel 8 is, so it takes no room.
        // isVisible would also be false for the others until the window itself is shown.
        if (!b || b->isHidden())
            continue;
        // The buttons are children of the list's box, so the strip's height is not added here.
        // Widths grow by half in whole numbers: 45 becomes 67.
        b->setGeometry(x, h - 20, widths[p] * 3 / 2, 20);
        x += widths[p] * 3 / 2;
    }
    HintPanel->setGeometry(x + 4, h - 20, std::max(96, w - x - 4), 20);
    PlaceFilters(0);
}

void frmRefBookComp::closeEvent(QCloseEvent* e)
{
    // Closing only hides the window: its tab, filters and rows stay until the program ends.
    e->ignore();
    // The edit is cancelled rather than saved, the same as when the window loses activation or the
    // tab changes.
    if (m_editing)
        EndLVCedit(true);
    hide();
    emit Hidden();
}

void frmRefBookComp::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        if (m_editing)
            EndLVCedit(true);
        return;
    }
    // A window opened from here comes forward at this window's next activation.
    if (!AssmCalls::BringWindowToFront(this) && LV.count() > 0)
        LV.SetFocus();
}

bool frmRefBookComp::eventFilter(QObject* watched, QEvent* e)
{
    // Entering a filter box cancels an open cell edit, since the filter may reload the rows under
    // it. The event itself is passed on, so the box still gets the focus.
    for (int i = 2; i <= 5; ++i)
        if (watched == cbFilter[size_t(i)] && e->type() == QEvent::FocusIn && m_editing)
            EndLVCedit(true);
    if (e->type() == QEvent::KeyPress && m_editing && watched == m_editor) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys that end the edit are tried first, before the character filters below can see them.
        if (ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
            return true;
        // Typed characters of the one-line editor: the text filter on part numbers and names or
        // codes, the number filter on K and the material size.
        if (watched == tbEdit) {
            const int ascii = mMain::KeyAsciiOf(*k);
            if (ascii < 32 || ascii == 127) // control and editing keys (Delete) are no characters
                return QWidget::eventFilter(watched, e);
            int kept = ascii;
            // The filters run in turn on the same character. A result of 0 means it was refused,
            // and the number filter is then skipped.
            if (m_editKeyFilter)
                kept = mMain::FilterTextKey(kept, m_editNoBlank, m_editAllowEq, false);
            if (kept != 0 && m_editNumeric)
                kept = mMain::FilterNumKeyIn(*tbEdit, kept, true);
            if (ListWindow::TypeFiltered(tbEdit, ascii, kept))
                return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}
