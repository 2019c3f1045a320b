/*
 * Runs the common part of the journal windows: a list filled from a log table, filter boxes placed
 * over its columns, and a strip of panels whose pressed state selects table codes. Load builds
 * these and ends by choosing a date range, which leads through DateClick to the first fill. Each
 * control leaves its condition in m_dateCond, m_cond or m_tableCond; MakeLogArray joins them into
 * one query, and ListRows reads it and calls AddRow per record. AddRow can build its row with
 * BeginRowUtf8, the Cell functions and AddListRowUtf8, in that order. Ses().NoCbEvents is the
 * shared flag that lets a filter box change its condition without starting a query.
 */
#include "history/frmLogBase.h"
#include "startup/Services.h"

#include "controls/cListView.h"
#include "controls/mClipBoard.h"
#include "history/HistoryCalls.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

// ================================================================ LogStatusBar

LogStatusBar::LogStatusBar(QWidget* parent) : QWidget(parent) {}

// Returns the number of the new panel; panel numbers start at 1 in the whole class. A Width of 0
// makes the panel take the room the others leave, but not less than MinWidth. The bar filters the
// label's events, because the mouse release arrives at the label.
int LogStatusBar::AddPanel(const QString& Text, const QString& ToolTip, int Width, int Bevel, bool Visible,
                           bool Centred, int MinWidth)
{
    Panel p;
    p.label = new QLabel(Text, this);
    p.label->setToolTip(ToolTip);
    p.label->setAlignment((Centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    p.label->setIndent(2);
    p.label->installEventFilter(this);
    p.width = Width;
    p.minWidth = MinWidth;
    p.bevel = Bevel;
    p.visible = Visible;
    applyBevel(p);
    m_panels.push_back(p);
    layoutPanels();
    return Count();
}

// A number out of range gives 0, the same as a flat panel; the other accessors answer as mildly,
// with an empty text, false or no action.
int LogStatusBar::Bevel(int Panel) const
{
    return Panel >= 1 && Panel <= Count() ? m_panels[Panel - 1].bevel : 0;
}

void LogStatusBar::SetBevel(int Panel, int Bevel)
{
    if (Panel < 1 || Panel > Count())
        return;
    m_panels[Panel - 1].bevel = Bevel;
    applyBevel(m_panels[Panel - 1]);
}

QString LogStatusBar::Text(int Panel) const
{
    return Panel >= 1 && Panel <= Count() ? m_panels[Panel - 1].label->text() : QString();
}

void LogStatusBar::SetText(int Panel, const QString& Text)
{
    if (Panel < 1 || Panel > Count())
        return;
    m_panels[Panel - 1].label->setText(Text);
    // A panel without a width of its own is sized from the bar and not from its text, so a new
    // text there moves nothing.
    if (m_panels[Panel - 1].width > 0)
        layoutPanels();
}

bool LogStatusBar::Visible(int Panel) const
{
    return Panel >= 1 && Panel <= Count() && m_panels[Panel - 1].visible;
}

void LogStatusBar::applyBevel(Panel& p)
{
    switch (p.bevel) {
    case 1:
        p.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case 2:
        p.label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    default:
        p.label->setFrameStyle(QFrame::NoFrame);
    }
}

void LogStatusBar::layoutPanels()
{
    // A panel with a width of its own is at least as wide as its text: the panels are read whole.
    const auto fixedWidth = [](const Panel& p) {
        return p.label->text().isEmpty() ? p.width : std::max(p.width, p.label->sizeHint().width());
    };
    // The fixed panels are summed first, because a stretching panel may stand before them. With
    // 100 and 80 pixels fixed in a bar of 500, the stretching one gets 320; in a bar of 200 only
    // 20 would be left, so a minWidth of 50 wins and the panels run past the right edge.
    int fixed = 0;
    for (const Panel& p : m_panels)
        if (p.visible && p.width > 0)
            fixed += fixedWidth(p);
    int x = 0;
    for (Panel& p : m_panels) {
        if (!p.visible) {
            p.label->hide();
            continue;
        }
        const int w = p.width > 0 ? fixedWidth(p) : std::max(p.minWidth, width() - fixed);
        p.label->setGeometry(x, 0, w, height());
        p.label->show();
        x += w;
    }
}

void LogStatusBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutPanels();
}

bool LogStatusBar::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        // Finds the panel by its label and reports the 1-based number. The release is consumed,
        // while events of other kinds go on to the base class.
        for (int i = 0; i < Count(); ++i) {
            if (m_panels[i].label == o) {
                emit PanelClick(i + 1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// ================================================================ frmLogBase

frmLogBase::frmLogBase(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
}

// Takes the window out of the shared state before its list is destroyed, so that no global pointer
// to either is left. The slot is cleared only if it still holds this window; the active list
// likewise only if it is this one. The hook goes before Destroy, while the list's view still
// exists.
frmLogBase::~frmLogBase()
{
    Ctl().colForms.Remove(this);
    if (m_slot > 0 && m_slot < static_cast<int>(Ctl().FormHwnd.size()) && Ctl().FormHwnd[m_slot] == this)
        Ctl().FormHwnd[m_slot] = nullptr;
    if (LV) {
        if (Ctl().LVActive == LV) {
            Ctl().LVActive = nullptr;
            Ctl().hwndLVActive = nullptr;
        }
        if (m_lvWindow)
            HookFrm::Unhook(m_lvWindow);
        LV->Destroy();
    }
}

QComboBox* frmLogBase::cbFilter(int Index) const
{
    auto it = m_cb.find(Index);
    return it == m_cb.end() ? nullptr : it->second;
}

const mLog::Cond& frmLogBase::BoxCond(int Index) const
{
    // The shared empty condition lets callers keep a reference for a box that has none yet,
    // without adding an entry to m_cond.
    static const mLog::Cond empty;
    auto it = m_cond.find(Index);
    return it == m_cond.end() ? empty : it->second;
}

// An osl::Error brings its own description and perhaps a source, which then replaces the window's
// name; other exceptions give just their what() text.
void frmLogBase::ShowLoadError(const std::exception& e)
{
    QString source = m_formName;
    QString text = QString::fromUtf8(e.what());
    if (auto* oe = dynamic_cast<const osl::Error*>(&e)) {
        text = oe->description();
        if (!oe->source().isEmpty())
            source = oe->source();
    }
    ui::MsgBox(source + QStringLiteral("\r\r") + text, ui::vbCritical, m_formName + QStringLiteral(":Load"));
}

// Boxes 0 and 1 are the two date boxes; the others carry the number of the column they stand over,
// which is how PlaceFilters finds them. The boxes are children of the list's container, so the
// list must be created first.
void frmLogBase::CreateBoxes()
{
    QWidget* container = LV->hWnd_Parent();
    auto make = [&](int index, bool editable) {
        auto* cb = new QComboBox(container);
        cb->setEditable(editable);
        if (editable) {
            cb->setInsertPolicy(QComboBox::NoInsert);
            cb->addItem(QStringLiteral("*"));
            cb->setCurrentIndex(0);
            // In an editable box the line edit receives the keys, so it is filtered as well as the
            // box.
            cb->lineEdit()->installEventFilter(this);
        }
        cb->installEventFilter(this);
        // eventFilter reads this property to learn which box an event belongs to.
        cb->setProperty("cbIndex", index);
        // Connected after the "*" entry is added, so that setting up the box does not count as a
        // choice.
        connect(cb, &QComboBox::currentIndexChanged, this, [this, index](int) { cbFilter_Click(index); });
        m_cb[index] = cb;
        cb->show();
    };
    make(0, false);
    make(1, false);
    for (const BoxDef& d : m_boxDefs)
        make(d.Index, d.Editable);
}

void frmLogBase::Load()
{
    // The steps depend on each other: the container has to exist before the boxes and labels, the
    // columns before PlaceFilters, and the boxes before the date lists. An exception from one of
    // them ends the loading with a message and goes no further.
    try {
        // The list: report view, selection always shown, several rows; room for two filter rows
        // above it and the status bar below.
        LV = new cListView(this);
        LV->Create(this, LVS_SHOWSELALWAYS | LVS_REPORT, 40, 5, 200, 150, 42, 20, true, WS_EX_CLIENTEDGE);
        LV->SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        m_lvWindow = LV->hWnd();
        // Group labels.
        for (const GroupDef& g : m_groups) {
            auto* l = new QLabel(g.Text, LV->hWnd_Parent());
            l->setAlignment(Qt::AlignCenter);
            l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            l->show();
            m_labels.push_back(l);
        }
        // Image list.
        if (Ctl().hImageList)
            LV->ImageList(LVSIL_SMALL, Ctl().hImageList);
        // Window slot and the collection of open windows.
        if (m_slot > 0 && m_slot < static_cast<int>(Ctl().FormHwnd.size()))
            Ctl().FormHwnd[m_slot] = this;
        Ctl().colForms.Add(this);
        // Filter boxes and the status bar live in the list's container.
        CreateBoxes();
        CreateStatusBar();
        if (StBarLV) {
            StBarLV->setParent(LV->hWnd_Parent());
            StBarLV->show();
            connect(StBarLV, &LogStatusBar::PanelClick, this, [this](int p) { StBarLV_PanelClick(p); });
        }
        // The group labels take the window's font.
        for (QLabel* l : m_labels)
            l->setFont(font());
        // Columns.
        const QStringList caps = m_captions.split(QLatin1Char(','));
        int sum = 0;
        for (int c = 0; c < caps.size(); ++c) {
            // A caption without an entry in m_widths gets width 0.
            const int w = c < static_cast<int>(m_widths.size()) ? m_widths[c] : 0;
            LV->AddColumn(c, caps[c], w);
            sum += LV->ColumnPixels(c);
            // The designations are read whole.
            if (caps[c] == QStringLiteral("Обозначение"))
                LV->FitColumnToText(c);
        }
        // A window made wider gives its room to the texts cut (the messages, the actions).
        LV->UseRoomForCutTexts();
        QTreeView* view = LV->hWnd();
        QHeaderView* header = LV->HeaderhWnd();
        // A double click on a divider does not resize the column.
        disconnect(header, &QHeaderView::sectionHandleDoubleClicked, view, nullptr);
        // The boxes and labels are separate widgets that do not follow the columns, so each column
        // resize and each horizontal scroll places them anew.
        connect(header, &QHeaderView::sectionResized, this,
                [this, view](int, int, int) { PlaceFilters(view->horizontalScrollBar()->value()); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { PlaceFilters(v); });
        connect(LV, &cListView::Click, this, [this](int i, int s, int b) { ListClick(i, s, b); });
        connect(LV, &cListView::KeyDown, this, [this](int k, int s) { ListKeyDown(k, s); });
        resize(sum + 30, 400);
        LV->Move(0, 0, width(), height());
        PlaceFilters(0);
        // Date boxes and the default range.
        Ses().NoCbEvents = true;
        mLog::FillDateFilters(m_table, m_cb[0], m_cb[1], QStringLiteral("Date"));
        {
            QComboBox* to = m_cb[1];
            QComboBox* from = m_cb[0];
            const int last = to->count() - 1;
            {
                // The start date is set silently, so that DateClick runs with both ends in place
                // and not once for each box. With five days in the list, the range becomes the
                // fourth to the fifth.
                const QSignalBlocker b(from);
                from->setCurrentIndex(last > 0 ? last - 1 : 0);
            }
            to->setCurrentIndex(last); // its Click sets the date condition
        }
        Ses().NoCbEvents = false;
        FitDateColumn();
        // The window's own steps.
        WindowSteps();
        // The list's raw events.
        HookFrm::Hook(LV->hWnd(), this);
    } catch (const std::exception& e) {
        Ses().NoCbEvents = false;
        ShowLoadError(e);
    }
}

void frmLogBase::PlaceFilters(int ScrollPos)
{
    if (!LV || !LV->HeaderhWnd())
        return;
    QHeaderView* header = LV->HeaderhWnd();
    QWidget* container = LV->hWnd_Parent();
    QTreeView* view = LV->hWnd();
    // Header positions count from the left edge of the columns; this offset turns them into
    // container coordinates. A section at 200 with an offset of 2 and a scroll of 50 lands at 152.
    const int off = view->mapTo(container, QPoint(0, 0)).x() + view->frameWidth();
    const int last = LV->ColumnsCount() - 1;
    int x = 0;
    int groupNo = 0;
    // Column 0 carries no filter. Column 1 holds both date boxes, box 0 at the top and box 1 at 21
    // pixels below; the boxes of the other columns stand in that lower row, leaving the upper one
    // to the group labels.
    for (int c = 1; c <= last; ++c) {
        const int L = header->sectionPosition(c) + off - ScrollPos;
        const int R = L + header->sectionSize(c);
        if (QComboBox* cb = cbFilter(c == 1 ? 0 : c)) {
            cb->setGeometry(L, c == 1 ? 0 : 21, R - L, 21);
            if (c == 1)
                if (QComboBox* cb1 = cbFilter(1))
                    cb1->setGeometry(L, 21, R - L, 21);
        }
        // A label reaches from its group's first column to the start of the next group, so it is
        // placed when the next group begins, and the last one at its LastCol. With groups starting
        // at columns 2 and 5 and the last ending at 7, label 0 is placed at column 5 and label 1
        // at column 7. This needs m_groups in ascending column order.
        for (size_t g = 0; g < m_groups.size(); ++g) {
            if (m_groups[g].FirstCol == c) {
                if (groupNo > 0 && static_cast<int>(g) > 0) {
                    QLabel* prev = m_labels[g - 1];
                    prev->setGeometry(x, 0, L - x, 20);
                    prev->update();
                }
                x = L;
                ++groupNo;
            }
        }
        if (!m_groups.empty() && m_groups.back().LastCol == c) {
            m_labels.back()->setGeometry(x, 0, R - x, 20);
            m_labels.back()->update();
        }
    }
}

void frmLogBase::FitDateColumn()
{
    // The date boxes over the date column show their dates whole: the column, and the window with
    // it, widen to what the boxes need at the font.
    int need = 0;
    for (int i : {0, 1})
        if (QComboBox* cb = cbFilter(i)) {
            cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            need = std::max(need, cb->sizeHint().width());
        }
    const int have = LV->ColumnPixels(1);
    if (need <= have)
        return;
    // The window grows by the same amount as the column: 90 pixels widened to 110 add 20 to the
    // window.
    LV->ColumnPixels(1, need);
    resize(width() + need - have, height());
}

void frmLogBase::ScrollBack()
{
    // The emptied list goes back to its left edge, and the filters with it.
    if (QTreeView* v = LV ? LV->hWnd() : nullptr)
        v->horizontalScrollBar()->setValue(0);
    PlaceFilters(0);
}

void frmLogBase::SetFiltersEnabled(bool Enabled)
{
    for (auto& [i, cb] : m_cb)
        cb->setEnabled(Enabled);
}

bool frmLogBase::LVWndProc(QWidget*, QEvent*)
{
    // Scrolling and column tracking reach the filters through the scroll bar's and the header's
    // signals; every event goes on to the list.
    return false;
}

// ---------------------------------------------------------------- conditions

void frmLogBase::DateClick(int Index)
{
    QComboBox* from = m_cb[0];
    QComboBox* to = m_cb[1];
    const qint64 t = mLog::BoxDay(to);
    const qint64 f = mLog::BoxDay(from);
    // A negative day means that a box gives no usable date; the condition in force then stays.
    if (t < 0 || f < 0)
        return;
    // A reversed range is refused and the changed box returns to its last accepted text. The
    // blocked signals keep this from calling DateClick again. Before the first accepted range
    // there is no text to return to.
    if (t < f) {
        ui::MsgBox(QStringLiteral("Начальная дата старше конечной"), ui::vbOKOnly);
        QComboBox* changed = Index == 0 ? from : to;
        const QString back = Index == 0 ? m_lastFromText : m_lastToText;
        if (!back.isEmpty()) {
            const QSignalBlocker b(changed);
            changed->setCurrentIndex(changed->findText(back));
        }
        return;
    }
    m_dateCond.Clear();
    // Parameters must follow the order of the question marks: the end day comes first, then the
    // start day. Days 100 to 105 give the parameters 105, 100.
    if (f == t) {
        m_dateCond.Sql = QStringLiteral("Date = ?");
        m_dateCond.Params = {f};
    } else {
        m_dateCond.Sql = QStringLiteral("Date <= ? AND Date >= ?");
        m_dateCond.Params = {t, f};
    }
    m_lastFromText = from->currentText();
    m_lastToText = to->currentText();
    DateRangeChanged();
}

void frmLogBase::DateRangeChanged()
{
    // Reached from a box's Click: a database error is reported here, never thrown into the box.
    try {
        RefillFilters();
    } catch (const osl::Error& e) {
        // The refill may have been interrupted with the flag still set, which would leave the
        // filter boxes without effect.
        Ses().NoCbEvents = false;
        ui::MsgBox(e.description(), ui::vbOKOnly);
        return;
    }
    // False, because the filter lists were refilled just above.
    FillLV(false);
}

// A choice from the list gives an exact match, while typed text goes through cbFilter_KeyDown as a
// LIKE pattern. "*" or an empty text leaves the condition cleared, so the column is not
// restricted. The date boxes go to DateClick whether or not NoCbEvents is set.
void frmLogBase::cbFilter_Click(int Index)
{
    if (Index == 0 || Index == 1) {
        DateClick(Index);
        return;
    }
    QComboBox* cb = cbFilter(Index);
    if (!cb)
        return;
    const BoxDef* def = nullptr;
    for (const BoxDef& d : m_boxDefs)
        if (d.Index == Index)
            def = &d;
    if (!def)
        return;
    mLog::Cond& c = m_cond[Index];
    c.Clear();
    const QString text = cb->currentIndex() >= 0 ? cb->itemText(cb->currentIndex()) : cb->currentText();
    if (!text.isEmpty() && text != QLatin1String("*")) {
        c.Sql = def->Column + QStringLiteral(" = ?");
        c.Params = {text};
    }
    // The flag holds back just the query; the condition above has already been changed.
    if (!Ses().NoCbEvents)
        RefillOnly();
}

// Rebuilds the condition of a box from its current choice without a query. The flag is put back to
// its earlier value and not to false, so the call also works inside a longer step that has set it.
void frmLogBase::Reselected(int Index)
{
    const bool saved = Ses().NoCbEvents;
    Ses().NoCbEvents = true;
    cbFilter_Click(Index);
    Ses().NoCbEvents = saved;
}

// Runs before the box has handled the key, so the text lacks the character being typed. Typing A,
// B and Enter into an empty box makes the condition from "", then "A", then "AB"; the query starts
// at Enter, when the text is complete.
void frmLogBase::cbFilter_KeyDown(int Index, int KeyCode)
{
    QComboBox* cb = cbFilter(Index);
    if (!cb)
        return;
    for (const BoxDef& d : m_boxDefs) {
        if (d.Index != Index || !d.Editable)
            continue;
        mLog::Cond& c = m_cond[Index];
        c.Clear();
        const QString text = cb->currentText();
        if (!text.isEmpty() && text != QLatin1String("*")) {
            c.Sql = d.Column + QStringLiteral(" LIKE ?");
            // With PrefixPattern, "AB" becomes "AB*"; otherwise the text goes into LIKE just as
            // typed.
            c.Params = {d.PrefixPattern ? text + QStringLiteral("*") : text};
        }
    }
    if (KeyCode == 13)
        RefillOnly();
}

// ---------------------------------------------------------------- table panels

void frmLogBase::StBarLV_PanelClick(int Panel)
{
    // Entry 0 of m_panelDefs is skipped, so the panel number serves directly as the index.
    if (!StBarLV || Panel < 1 || Panel >= static_cast<int>(m_panelDefs.size()))
        return;
    const PanelDef def = m_panelDefs[Panel];
    if (def.Role == PanelRole::None)
        return;
    int exclusive = 0;
    for (size_t i = 1; i < m_panelDefs.size(); ++i)
        if (m_panelDefs[i].Role == PanelRole::Exclusive)
            exclusive = static_cast<int>(i);
    // Bevel 1 (sunken) means chosen and 2 (raised) not chosen. A click on a toggle panel flips it
    // and releases the exclusive one, since the two kinds do not apply together.
    if (def.Role == PanelRole::Toggle) {
        if (exclusive)
            StBarLV->SetBevel(exclusive, 2);
        StBarLV->SetBevel(Panel, StBarLV->Bevel(Panel) == 1 ? 2 : 1);
    } else if (StBarLV->Bevel(Panel) != 1) {
        // Pressing the exclusive panel remembers the toggles and raises them; pressing it again
        // brings them back. Toggles down, up, down all go up at the first click and return to
        // down, up, down at the second.
        m_savedBevels.assign(m_panelDefs.size(), 2);
        for (size_t i = 1; i < m_panelDefs.size(); ++i) {
            if (m_panelDefs[i].Role == PanelRole::Toggle) {
                m_savedBevels[i] = StBarLV->Bevel(static_cast<int>(i));
                StBarLV->SetBevel(static_cast<int>(i), 2);
            }
        }
        StBarLV->SetBevel(Panel, 1);
    } else {
        StBarLV->SetBevel(Panel, 2);
        for (size_t i = 1; i < m_panelDefs.size() && i < m_savedBevels.size(); ++i)
            if (m_panelDefs[i].Role == PanelRole::Toggle)
                StBarLV->SetBevel(static_cast<int>(i), m_savedBevels[i]);
    }
    // The condition has to be computed after the bevels have settled, because it is read from
    // them.
    ComputeTableCond();
    AfterPanels(!m_tableCond.isEmpty());
}

// A pressed exclusive panel gives its code alone, otherwise the pressed toggles give theirs. Codes
// 3 and 5 yield the prefix followed by "3,5)", so m_tableCondPrefix must bring the opening
// bracket. No pressed panel gives an empty text.
void frmLogBase::ComputeTableCond()
{
    QStringList codes;
    int exclusive = 0;
    for (size_t i = 1; i < m_panelDefs.size(); ++i)
        if (m_panelDefs[i].Role == PanelRole::Exclusive && StBarLV->Bevel(static_cast<int>(i)) == 1)
            exclusive = static_cast<int>(i);
    if (exclusive) {
        codes << QString::number(m_panelDefs[exclusive].Code);
    } else {
        for (size_t i = 1; i < m_panelDefs.size(); ++i)
            if (m_panelDefs[i].Role == PanelRole::Toggle && StBarLV->Bevel(static_cast<int>(i)) == 1)
                codes << QString::number(m_panelDefs[i].Code);
    }
    m_tableCond = codes.isEmpty() ? QString() : m_tableCondPrefix + codes.join(QLatin1Char(',')) + QStringLiteral(")");
}

void frmLogBase::AfterPanels(bool AnyCode)
{
    if (AnyCode) {
        SetFiltersEnabled(true);
        FillLV(true);
    } else {
        // No code means no rows rather than an unrestricted query: the list is emptied, and the
        // filters are locked until a panel is pressed again.
        m_tableCond.clear();
        SetFiltersEnabled(false);
        LV->Clear();
    }
}

// ---------------------------------------------------------------- query and fill

mLog::Cond frmLogBase::MakeLogArray() const
{
    mLog::Cond q;
    // JoinConds receives q.Params along with the conditions, so that texts and parameters are
    // gathered in one order: the date first, then the boxes by m_condOrder.
    std::vector<const mLog::Cond*> conds{&m_dateCond};
    for (int i : m_condOrder)
        conds.push_back(&BoxCond(i));
    if (!m_tableCondPrefix.isEmpty()) {
        // An empty query tells ListRows that there is nothing to read.
        if (m_tableCond.isEmpty())
            return q;
        q.Sql = SelectText() + m_tableCond;
        const QString joined = mLog::JoinConds(conds, q.Params);
        if (!joined.isEmpty())
            q.Sql += QStringLiteral(" AND ") + joined;
    } else {
        // Without table codes no condition precedes the joined ones, so WhereWithoutTable supplies
        // the text that introduces them, and it is left out when there are none.
        q.Sql = SelectText();
        const QString joined = mLog::JoinConds(conds, q.Params);
        if (!joined.isEmpty())
            q.Sql += WhereWithoutTable() + joined;
    }
    q.Sql += OrderBy();
    return q;
}

QString frmLogBase::SelectText() const
{
    // ChangeType comes after the fields of the table, so its index depends on how many fields the
    // table has. The inner join leaves out records whose ActionID has no LogAction row.
    return QStringLiteral("SELECT %1.*, LogAction.ChangeType FROM LogAction INNER JOIN %1 ON LogAction.ID = %1.ActionID")
        .arg(m_table);
}

void frmLogBase::ListRows()
{
    const mLog::Cond q = MakeLogArray();
    if (q.IsEmpty() || !Ses().DB)
        return;
    mMain::RowFields fields;
    {
        // The inner block ends the bulk append before the focus is set.
        ListAppend append(*LV);
        m_lastDay = -1; // the date texts follow the settings of the moment
        m_plainDayKnown = -1; // and the times the time zone of the moment
        // m_utf8DayText is a view of a text in this map, so both must be reset together.
        m_dayUtf8.clear();
        m_utf8DayText = {};
        Db().ReadRows(q.Sql, q.Params, [&](const dao::Row& rs) { AddRow(rs, fields); });
    }
    LV->SetFocus();
}

QString frmLogBase::DayOf(qint64 Day)
{
    // Keeps the text of the last day, so a run of rows with the same day is formatted once. A
    // negative day is not remembered and is formatted on each call.
    if (m_lastDay < 0 || Day != m_lastDay) {
        m_lastDayText = mLog::DayText(Day);
        m_lastDay = Day < 0 ? -1 : Day;
    }
    return m_lastDayText;
}

// Starts a row and must precede its Cell calls. m_cells holds views, and view k may point into
// m_cellBufs[k]; clearing drops the views but leaves the buffers for reuse. The cells of a row are
// therefore valid until the next row begins.
void frmLogBase::BeginRowUtf8()
{
    m_cells.clear();
    // Each cell keeps its buffer from row to row; made once, so no view moves.
    const size_t n = size_t(std::max(1, LV->ColumnsCount()));
    if (m_cellBufs.size() < n)
        m_cellBufs.resize(n);
    m_cells.reserve(n);
}

// Adds an empty cell and returns the buffer belonging to it. The caller still has to point
// m_cells.back() at its text; a cell for which this is not done stays empty, but keeps its column.
QByteArray& frmLogBase::NextCell()
{
    const size_t k = m_cells.size();
    if (k >= m_cellBufs.size())
        m_cellBufs.resize(k + 1); // a moved QByteArray keeps its bytes where they are
    m_cells.emplace_back();
    return m_cellBufs[k];
}

// The result points either into Buf or to text held outside it, so use it before Buf is written
// again or the row changes.
QByteArrayView frmLogBase::FieldText(const dao::Row& rs, int i, QByteArray& Buf)
{
    QByteArrayView v = rs.Utf8(i, Buf);
    // Made in Buf: the field holds no text but a number or a date, whose text NzStr gives.
    if (!v.isEmpty() && v.data() == Buf.constData()) {
        Buf = mMain::NzStr(rs, i).toUtf8();
        v = Buf;
    }
    return v;
}

void frmLogBase::CellText(const dao::Row& rs, int i)
{
    QByteArray& buf = NextCell();
    m_cells.back() = FieldText(rs, i, buf);
}

void frmLogBase::CellJoined(const dao::Row& rs, int First, char Between, int Second)
{
    QByteArray& buf = NextCell();
    buf.clear();
    // append copies the first text, which frees m_scratch for the second. Fields "A" and "B" with
    // '-' give "A-B"; the separator is written even when a field is empty.
    buf.append(FieldText(rs, First, m_scratch));
    buf.append(Between);
    buf.append(FieldText(rs, Second, m_scratch));
    m_cells.back() = buf;
}

void frmLogBase::CellWhole(const dao::Row& rs, int i)
{
    QByteArray& buf = NextCell();
    // A null field leaves the cell empty, unlike 0, which is written as "0".
    if (rs.IsNull(i))
        return;
    // A 64-bit integer takes at most 20 characters with its sign, so 24 bytes suffice. to_chars
    // writes no terminator, hence the length comes from r.ptr: 1045 gives a view of 4 bytes.
    buf.resize(24);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), rs.Integer(i));
    m_cells.back() = QByteArrayView(buf.constData(), r.ptr - buf.constData());
}

void frmLogBase::CellDay(qint64 Day)
{
    // Called for the cell alone; its buffer is not used, because the view points into the day map.
    NextCell();
    if (m_utf8DayText.isNull() || Day != m_utf8Day) {
        auto it = m_dayUtf8.find(Day);
        if (it == m_dayUtf8.end())
            it = m_dayUtf8.emplace(Day, mLog::DayText(Day).toUtf8()).first;
        m_utf8Day = Day;
        // A day with an empty text gets an empty but non-null view, since a null view means that
        // no day is remembered yet.
        m_utf8DayText = it->second.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(it->second);
    }
    m_cells.back() = m_utf8DayText; // the text stays in the map for the fill
}

// Tells whether local time runs through the day without a jump, day 0 being 30 December 1899. From
// 00:00:00.000 to 23:59:59.999 there must be 86399999 ms; a day shortened by an hour has 82799999
// and fails. The answer is kept for the last day asked.
bool frmLogBase::PlainDay(qint64 Day)
{
    if (m_plainDayKnown >= 0 && Day == m_plainDay)
        return m_plainDayKnown != 0;
    const QDate date = QDate(1899, 12, 30).addDays(Day);
    const QTime last(23, 59, 59, 999);
    const QDateTime from(date, QTime(0, 0)), to(date, last);
    const bool plain = from.isValid() && to.isValid() && from.date() == date && to.date() == date &&
                       from.time() == QTime(0, 0) && to.time() == last && from.msecsTo(to) == 86399999;
    m_plainDay = Day;
    m_plainDayKnown = plain ? 1 : 0;
    return plain;
}

// Writes the time of day as hh:mm:ss directly where this is certain to match local time, and
// otherwise leaves the text to Slow. The direct way spares a date conversion per row.
void frmLogBase::CellTime(const dao::Row& rs, int i, QString (*Slow)(const QVariant&))
{
    const QVariant v = rs.Value(i);
    QByteArray& buf = NextCell();
    double n = 0;
    const int type = v.typeId();
    const bool number = type == QMetaType::Double || type == QMetaType::LongLong;
    if (number) {
        n = type == QMetaType::Double ? v.toDouble() : double(v.toLongLong());
        // The day and the milliseconds as dao::FromJetDate takes them apart.
        if (std::isfinite(n) && n > -657435.0 && n < 2958466.0) {
            // 45000.75 gives day 45000 and 64800000 ms, that is 18:00:00. The time counts forward
            // from the day's start for negative values too: -1.25 is 06:00 on day -1.
            const double whole = std::trunc(n);
            qint64 ms = std::llround(std::fabs(n - whole) * 86400000.0);
            qint64 days = qint64(whole);
            // Rounding can turn a fraction just below 1 into a full day; without the carry the
            // hour would read 24.
            if (ms >= 86400000) {
                ms -= 86400000;
                days += n >= 0 ? 1 : -1;
            }
            // On a day without a clock change the local time is the one written.
            if (PlainDay(days)) {
                // Milliseconds are cut off, not rounded. 25509 seconds split into 7, 425 % 60 = 5
                // and 9, written as 07:05:09.
                const int s = int(ms / 1000);
                const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
                buf.resize(8);
                char* out = buf.data();
                for (int k = 0; k < 3; ++k) {
                    *out++ = char('0' + parts[k] / 10);
                    *out++ = char('0' + parts[k] % 10);
                    if (k < 2)
                        *out++ = ':';
                }
                m_cells.back() = buf;
                return;
            }
        }
    }
    // A number is turned into a date first; a value of another type goes to Slow unchanged.
    buf = Slow(number ? QVariant(dao::FromJetDate(n)) : v).toUtf8();
    m_cells.back() = buf;
}

// Sends the cells gathered since BeginRowUtf8. Cells beyond the last column are dropped.
int frmLogBase::AddListRowUtf8()
{
    // As many texts as the list has columns, as AddListRow gives them.
    const size_t n = std::min(m_cells.size(), size_t(std::max(1, LV->ColumnsCount())));
    return LV->AddItemUtf8(std::span<const QByteArrayView>(m_cells.data(), n), -1, 100, 0, 0, -1, -1);
}

// Key takes column 0, so Cells[0] goes to column 1. In a list of 4 columns, five cells give the
// key and the first three of them.
int frmLogBase::AddListRow(const QString& Key, const QStringList& Cells)
{
    // The row's texts at once, as many as the list has columns.
    const qsizetype n = std::min<qsizetype>(Cells.size() + 1, std::max(1, LV->ColumnsCount()));
    QVarLengthArray<QStringView, 16> texts;
    texts.append(Key);
    for (qsizetype i = 1; i < n; ++i)
        texts.append(Cells[i - 1]);
    return LV->AddItem(std::span<const QStringView>(texts.data(), size_t(texts.size())), -1, 100, 0, 0, -1, -1);
}

void frmLogBase::FillLV(bool RefillFilterLists)
{
    if (!LV)
        return;
    LV->Clear();
    ScrollBack();
    try {
        // The filter lists come before the rows, so that the query uses the conditions as they
        // stand after the refill.
        if (RefillFilterLists)
            RefillFilters();
        ListRows();
    } catch (const osl::Error& e) {
        Ses().NoCbEvents = false;
        ui::MsgBox(e.description(), ui::vbOKOnly);
    }
}

// ---------------------------------------------------------------- list events

void frmLogBase::ListClick(int Item, int SubItem, int Button)
{
    // A click in an empty list does not make it the active one.
    if (LV->count() == 0)
        return;
    Ctl().LVActive = LV;
    Ctl().hwndLVActive = LV->hWnd();
    if (Button == 2) {
        // Item is negative when the click hit no row; the menu then gets an empty cell text and
        // not the one of an earlier click.
        Ctl().CellText = Item >= 0 ? LV->ItemText(SubItem, Item) : QString();
        Svc().ShowListContextMenu(*LV, QCursor::pos());
    }
}

void frmLogBase::ListKeyDown(int KeyCode, int Shift)
{
    // Ctrl counts when either the event or the program's own key state reports it.
    const bool ctrl = (Shift & 2) != 0 || Ses().CtrlDown;
    if (KeyCode == 27 && Shift == 0) { // Esc closes the viewer
        close();
    } else if (KeyCode == 45 && ctrl) {
        mClipBoard::LVSelectToClipBoard(*LV);
        LV->SetFocus();
    } else if (KeyCode == 65 && ctrl) {
        LV->SelectAll(true);
    } else if (KeyCode == 82) {
        // Key R, with or without Ctrl. Today is added before the reload so that it can be chosen;
        // the range in force does not move.
        AddTodayToDates();
        FillLV(true);
    } else {
        ListKeyDownMore(KeyCode, Shift);
    }
}

// ---------------------------------------------------------------- window

void frmLogBase::AddTodayToDates()
{
    QComboBox* from = cbFilter(0);
    QComboBox* to = cbFilter(1);
    if (!from || !to || to->count() == 0)
        return;
    const qint64 today = mLog::Today();
    // Relies on the days standing in ascending order with the day number as item data. The end box
    // is tested for both, which keeps repeated calls from adding today twice.
    if (to->itemData(to->count() - 1).toLongLong() >= today)
        return;
    // Blocked, so that the new entries do not start a date change and a fill.
    const QSignalBlocker b1(from);
    const QSignalBlocker b2(to);
    from->addItem(mLog::DayText(today), today);
    to->addItem(mLog::DayText(today), today);
}

void frmLogBase::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A closed window is only hidden and may be shown again on a later day, so the date lists are
    // brought up to date at each showing.
    AddTodayToDates();
}

void frmLogBase::closeEvent(QCloseEvent* e)
{
    // The user's close hides the window; the program's end destroys it.
    e->ignore();
    hide();
    // 0 stands for a window without a menu item; the task panel below is treated the same way.
    if (m_menuItem)
        Svc().UncheckHistoryMenu(m_menuItem);
    if (m_taskPanel)
        Svc().SetTaskPanelVisible(m_taskPanel, false);
}

void frmLogBase::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resize events can arrive before Load has created the list.
    if (!LV)
        return;
    LV->Move(0, 0, width(), height());
    if (StBarLV)
        StBarLV->setGeometry(0, height() - 20, width(), 20);
    if (QTreeView* v = LV->hWnd()) {
        const int pos = v->horizontalScrollBar()->value();
        if (pos != 0)
            PlaceFilters(pos);
    }
}

bool frmLogBase::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::FocusIn) {
        // An event of the line edit is credited to its box, which carries the cbIndex property.
        // Objects without it pass through untouched.
        QObject* box = o;
        if (qobject_cast<QLineEdit*>(o) && o->parent())
            box = o->parent();
        const QVariant idx = box->property("cbIndex");
        if (idx.isValid()) {
            if (e->type() == QEvent::FocusIn) {
                FilterFocusIn(idx.toInt());
            } else {
                auto* ke = static_cast<QKeyEvent*>(e);
                // The line edit of an editable box passes its keys on to the box: take each once.
                if (o == box && qobject_cast<QComboBox*>(box)->isEditable())
                    return QWidget::eventFilter(o, e);
                cbFilter_KeyDown(idx.toInt(), VirtualKeyFromEvent(ke));
            }
        }
    }
    // The event is not consumed here, so the box still handles the key after the condition has
    // been updated.
    return QWidget::eventFilter(o, e);
}
