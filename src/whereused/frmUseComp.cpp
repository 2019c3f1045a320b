/*
 * Shows where a component is used and lets the found specification lines be replaced, deleted or
 * given a new quantity. The window copies the current component from the session, lists the
 * classes of the assemblies that use it, and on a search either reads the direct lines (view 0) or
 * climbs to the top products (view 1); both fill a table that Display sorts and puts into the
 * list. The list is also the store for later work: hidden columns, icons and colours are read back
 * to build the requests for UseLines. Group changes check each selected line, ask once, then write
 * in a single transaction, and the list is changed after the commit.
 */
#include "whereused/frmUseComp.h"
#include "controls/ListWindow.h"

#include "whereused/UseLines.h"
#include "whereused/mUse.h"

#include "controls/mImageLists.h"
#include "controls/mSort.h"
#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "startup/mNumber.h"
#include "startup/StopWatch.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <algorithm>
#include <optional>
#include <span>

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

// Two of these colours carry data as well as looks. LV_DblClick takes kEdit on a quantity cell as
// "may be edited", and cmdSearch_Click takes kPartClass on a class row as "class of parts with
// this material", so a cell must not get either colour for decoration.
constexpr int kText = RGB(63, 65, 64);
constexpr int kEdit = RGB(7, 164, 37);
constexpr int kAssmClass = RGB(0, 0, 198);
constexpr int kPartClass = RGB(29, 233, 24);
constexpr int kRefDesBack = RGB(223, 228, 151);
// Twips per pixel at 96 dpi: the initial size 10080 x 3600 becomes 672 x 240 pixels.
constexpr int kTwip = 15;

QString Nz(const QVariant& v) { return dao::IsNull(v) ? QString() : v.toString(); }

// Whole values lose their fraction and others get the session's decimal separator: 3.0 gives "3",
// and 2.5 gives "2,5" when the separator is a comma. Null gives an empty text, not "0".
QString NumText(const QVariant& v)
{
    if (dao::IsNull(v))
        return QString();
    const double d = v.toDouble();
    if (d == double(qint64(d)))
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QChar(Ses().DecSep ? Ses().DecSep : '.'));
}

// Kind 4 has a designator per row and no Amount column, which is why its column list differs. The
// column order varies between kinds, so the reader has to fetch fields by name. The text ends
// after the joins, and the caller appends WHERE and ORDER BY.
QString FirstUseSql(int Kind)
{
    QString table = QStringLiteral("SpecDSI");
    QString cols = QStringLiteral("Spc.PartID, Spc.Amount");
    switch (Kind) {
    case 3: table = QStringLiteral("SpcK"); break;
    case 4: table = QStringLiteral("SpcR"); cols = QStringLiteral("Spc.PartID, Spc.RefDes"); break;
    case 5: table = QStringLiteral("SpcM"); cols = QStringLiteral("Spc.Amount, Spc.PartID"); break;
    case 7: table = QStringLiteral("SpcC"); cols = QStringLiteral("Spc.Amount, Spc.PartID"); break;
    default: break;
    }
    return QStringLiteral("SELECT Spc.AssmID, ") + cols
        + QStringLiteral(", Assm.PartNumb, Assm.KodName, Assm.Signature, Assm.ClassID, ClsA.clName FROM ClassDSI AS ClsA")
        + QStringLiteral(" INNER JOIN (DSI AS Assm INNER JOIN ") + table
        + QStringLiteral(" AS Spc ON Assm.ID = Spc.AssmID) ON ClsA.ID = Assm.ClassID");
}

// Each variant names its tables Part, Spc and Assm, so the caller's "WHERE Part.ID=?" fits them
// all. PartMaterials overrides Kind and reads the material lines of parts from SpcC.
QString ClassJoin(int Kind, bool PartMaterials)
{
    if (PartMaterials)
        return QStringLiteral("INNER JOIN (D28M AS Part INNER JOIN SpcC AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID ");
    switch (Kind) {
    case 3: return QStringLiteral("INNER JOIN (D28K AS Part INNER JOIN SpcK AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID ");
    case 4: return QStringLiteral("INNER JOIN (D28R AS Part INNER JOIN SpcR AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID ");
    case 5: return QStringLiteral("INNER JOIN (D28M AS Part INNER JOIN SpcM AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID ");
    default: return QStringLiteral("INNER JOIN (DSI AS Part INNER JOIN SpecDSI AS Spc ON Part.ID = Spc.PartID) ON Assm.ID = Spc.AssmID ");
    }
}

} // namespace

// ================================================================ opening

frmUseComp::frmUseComp(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    // Closing the window destroys it, and the destructor then takes it out of the session's
    // collections.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("  Поиск вхождения"));
    resize(10080 / kTwip, 3600 / kTwip);
    try {
        LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150, 21);
        LV.SetStyleEx(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        LVcls.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150, 21);
        LVcls.SetStyleEx(LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
        Ctl().colForms.Add(this);
        Ses().colUseComp.Add(this);
        if (Ctl().hImageList)
            LV.ImageList(LVSIL_SMALL, Ctl().hImageList);

        lblRFD = new QLabel(QStringLiteral("Поз.обозначение"), this);
        lblHint = new QLabel(this);
        lblHint->setWordWrap(true);
        lblElapsed = new QLabel(this);
        cmdSearch = new QPushButton(QStringLiteral("Поиск"), this);
        tbRFD = new QLineEdit(QStringLiteral("*"), this);
        StBarLV = new StatusBar(this);
        StBarLV->AddPanel(QStringLiteral("Перв.примен."), QString(), StatusBar::sbrInset, 80);
        StBarLV->AddPanel(QStringLiteral("Изделие"), QString(), StatusBar::sbrRaised, 60);
        StBarLV->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 110);
        cbPartNumb = new QComboBox(this);
        cmdChange = new QPushButton(QStringLiteral("Заменить"), this);
        // A child of the list's viewport, so that the cell rectangle can be used directly as the
        // editor's geometry and the editor lies over the cell.
        tbEdit = new QLineEdit(LV.Viewport());
        tbEdit->hide();
        tbEdit->installEventFilter(this);
        // A double click on a header divider sizes nothing.
        if (QHeaderView* h = LV.HeaderhWnd())
            h->viewport()->installEventFilter(this);

        // Esc closes the window from its search boxes and buttons too, not only from the list.
        ListWindow::CloseOnEscape(this, {}, [this] { return m_editOpen; });

        m_editRight = rights::EditsSpecs(Ses().UserRights);
        LV.ColIndTYP(1);
        LV.ColIndGRP(2);
        LV.ColIndCLS(3);
        LV.ColIndPN(4);
        LV.ColIndKN(5);
        LV.FitColumnToText(4);
        LV.PossibleEdit(m_editRight);
        LV.HasComp(true);

        // The session's current component can change while this window is open, so its IDs and
        // names are copied here and the later searches and edits work on the copies.
        mUse::GetFCD(Ses().FCD);
        m_compID = Ses().FCD.CompID;
        m_d28ID = Ses().FCD.D28ID;
        m_pn = Ses().FCD.PartNumb;
        m_kn = Ses().FCD.KodName;
        m_group = Ses().FCD.clGroup;
        m_refDesFilter.clear();
        const int type = Ses().FCD.ComponentType;
        // Types 1, 2 and 6 are all searched as kind 2, the own items, while m_compType keeps the
        // type for the requests, with 6 passed on as 1. For example type 6 gives kind 2 and type
        // 1, and type 5 gives 5 for both.
        m_kind = (type <= 2 || type == 6) ? 2 : type;
        m_compType = type == 6 ? 1 : type;
        if (m_kind != 2)
            cbPartNumb->hide();

        LV.CurrDataType(50);
        m_view = 0;
        // The zero-width columns hold data for later steps: 0 the owner's ID, 1 its type, 8 the
        // kind of line. The code addresses columns by number (6 quantity, 7 designators), so
        // inserting or moving one means changing each of those places.
        const struct { const char* cap; int w; } cols[] = {{"ID", 0}, {"Type", 0}, {"Group", 0}, {"Класс", 100},
            {"Обозначение", 100}, {"Наименование", 180}, {"Количество", 60}, {"Поз.обозн.", 60}, {"ItemType", 0}};
        for (int i = 0; i < 9; ++i)
            LV.AddColumn(i, QString::fromUtf8(cols[i].cap), cols[i].w);
        LVcls.AddColumn(0, QStringLiteral("Класс сборки"), 155);
        LVcls.AddColumn(1, QStringLiteral("ClsID"), 0);

        connect(cmdSearch, &QPushButton::clicked, this, &frmUseComp::cmdSearch_Click);
        connect(cmdChange, &QPushButton::clicked, this, &frmUseComp::cmdChange_Click);
        connect(cbPartNumb, qOverload<int>(&QComboBox::activated), this, [this](int) { cbPartNumb_Click(); });
        connect(&LVcls, &cListView::ItemChanged, this, &frmUseComp::LVcls_ItemChanged);
        connect(&LV, &cListView::ItemChanged, this, &frmUseComp::LV_ItemChanged);
        connect(&LV, &cListView::DblClick, this, &frmUseComp::LV_DblClick);
        connect(&LV, &cListView::KeyDown, this, &frmUseComp::LV_KeyDown);
        connect(&LV, &cListView::MouseDown, this, &frmUseComp::LV_MouseDown);
        connect(&LV, &cListView::NewCell, this, &frmUseComp::LV_NewCell);
        connect(&LV, &cListView::Click, this, &frmUseComp::LV_Click);
        connect(&LV, &cListView::MouseMove, this, [this](int, int, int) {
            Ses().hCurCurrent = m_curEditable ? Ses().hCurEdit : Ses().hCurDefault;
        });
        connect(StBarLV, &StatusBar::PanelClick, this, &frmUseComp::StBarLV_PanelClick);
        // Connected after the panels are added, so building the bar starts no layout. During a
        // search a text change is just noted in m_layoutDue and the layout is done once at the
        // end.
        connect(StBarLV, &StatusBar::PanelTextChanged, this, [this] {
            if (m_layoutHeld)
                m_layoutDue = true;
            else
                LayoutControls();
        });

        // Needs the columns added above, as it sums their widths. ResetView follows and fills the
        // class list; no search runs until the user presses the button.
        FitWindowWidth();
        ResetView();
    } catch (const std::exception& e) {
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox((oe ? oe->source() : QString()) + QStringLiteral("\r\r") + mMain::ErrDescription(e), ui::vbCritical,
                   QStringLiteral("frmUseComp:Load"));
    }
}

// The session and control collections hold plain pointers to this window and its lists, so they
// are taken out here, and LVActive is cleared if it points to either list, which is about to be
// destroyed with the window.
frmUseComp::~frmUseComp()
{
    Ses().colUseComp.Remove(this);
    Ctl().colForms.Remove(this);
    if (LV.hWnd())
        Ctl().colLV.Remove(LV.hWnd());
    if (Ctl().LVActive == &LV || Ctl().LVActive == &LVcls)
        Ctl().LVActive = nullptr;
}

QString frmUseComp::HintText() const { return m_hint; }

// A hidden column is also fixed, so that the user cannot drag it open. m_designatorColumn
// remembers the state for LayoutControls.
void frmUseComp::ShowDesignatorColumn(bool On)
{
    LV.columnWidth(7, On ? 60 : 0);
    if (QHeaderView* h = LV.HeaderhWnd())
        h->setSectionResizeMode(7, On ? QHeaderView::Interactive : QHeaderView::Fixed);
    m_designatorColumn = On;
}

// The designator column is set first because its width counts in the sum. The extra 200 pixels are
// 160 for the class list on the right and 40 to spare.
void frmUseComp::FitWindowWidth()
{
    ShowDesignatorColumn(m_kind == 4 && m_view == 0);
    int sum = 0;
    for (int c = 0; c < LV.ColumnsCount(); ++c)
        sum += LV.ColumnPixels(c);
    resize(sum + 160 + 40, height());
}

// Brings the window back to the state before a search: empty list, hint in its place, replacement
// controls hidden. The class list is filled before LayoutControls, since it also sets the hint
// text.
void frmUseComp::ResetView()
{
    LV.Clear();
    setWindowTitle(QStringLiteral(" Где используется  ") + m_pn + QStringLiteral("  ") + m_kn);
    LV.columnWidth(6, 60);
    const bool k4 = m_kind == 4;
    ShowDesignatorColumn(k4);
    tbRFD->setVisible(k4);
    lblRFD->setVisible(k4);
    FillUseClassList();
    cbPartNumb->hide();
    cmdChange->hide();
    m_refDesFilter.clear();
    m_hintShown = true;
    LayoutControls();
}

// Lists the classes of the assemblies that use the component, all checked at first. The query
// returns a row for each specification line sorted by class name, so repeats are adjacent and
// comparing with the previous name removes them: A, A, B gives two rows.
void frmUseComp::FillUseClassList()
{
    LVcls.Clear();
    auto add = [this](bool partMaterials, int color) {
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT Assm.ClassID, ClsAssm.clName ")
                + QStringLiteral("FROM (ClassDSI AS ClsAssm INNER JOIN DSI AS Assm ON ClsAssm.ID = Assm.ClassID) ")
                + ClassJoin(m_kind, partMaterials) + QStringLiteral("WHERE Part.ID=?")
                + QStringLiteral(" ORDER BY ClsAssm.clName"),
            {m_compID}, dao::dbOpenSnapshot);
        QString prev;
        // Without this flag a first row with an empty class name would equal the initial empty
        // prev and be skipped.
        bool first = true;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString name = Nz(rs.Fields(QStringLiteral("clName")));
            if (!first && name == prev)
                continue;
            first = false;
            prev = name;
            // The colour given here tells the two queries' rows apart later, and the class ID goes
            // into the zero-width second column.
            const int row = LVcls.AddItem(name, -1, mSpcEdit::kIconNone, 0, 0, -1, color);
            LVcls.ItemText(1, row, Nz(rs.Fields(QStringLiteral("ClassID"))));
            LVcls.ItemChecked(row, true);
        }
    };
    try {
        // A part's own material row (type 7) names no line; only kinds 2 to 5 are searched.
        if (m_kind >= 2 && m_kind <= 5) {
            add(false, kAssmClass);
            if (m_kind == 5)
                add(true, kPartClass);
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmUseComp:FillUseClassList"));
    }
    // The rows start checked, so having any row at all is enough to allow a search; with none the
    // hint says that the component is used nowhere.
    cmdSearch->setEnabled(LVcls.count() > 0);
    m_hint = LVcls.count() > 0
        ? QStringLiteral("Выберите классы спецификаций в которые компонент должен входить первично и  нажмите кнопку Поиск")
        : QStringLiteral("Компонент ") + m_pn + QStringLiteral(" не применяется ни в одной спецификации");
    lblHint->setText(m_hint);
}

// At least one checked class is required for a search, so the button follows the check boxes.
void frmUseComp::LVcls_ItemChanged(int)
{
    bool any = false;
    for (int r = 0; r < LVcls.count(); ++r)
        any = any || LVcls.ItemChecked(r);
    cmdSearch->setEnabled(any);
}

// ================================================================ search

void frmUseComp::cmdSearch_Click()
{
    LV.Clear();
    // Element 0 of both lists is a filler and real class IDs start at index 1. A size of 1
    // therefore means that no class was chosen, and the readers begin at begin() + 1.
    m_assmClasses.assign(1, 0);
    m_partClasses.assign(1, 0);
    for (int r = 0; r < LVcls.count(); ++r) {
        if (!LVcls.ItemChecked(r))
            continue;
        const qint64 id = LVcls.ItemText(1, r).toLongLong();
        (LVcls.ItemForeColor(r) == kPartClass ? m_partClasses : m_assmClasses).push_back(id);
    }
    if (m_assmClasses.size() == 1 && m_partClasses.size() == 1)
        return;
    // The label shows the cleared time from the first message or layout on: cleared and set again
    // unseen, it was laid out twice a search.
    m_elapsed.clear();
    if (m_hintShown) {
        m_hintShown = false;
        LayoutControls();
    }
    SearchUses();
}

// Reads the direct lines of the component and appends a row per assembly to Table. An error is
// shown here and not passed on, so SearchUses goes on and lists the rows collected before it.
void frmUseComp::FillArrayFindInAssm(int Kind, std::vector<Found>& Table, const std::vector<qint64>& Classes,
                                     std::optional<QString>& Named, const QString& RefDes)
{
    try {
        dao::Params p{m_compID};
        QString sql = FirstUseSql(Kind < 3 ? 2 : Kind) + QStringLiteral(" WHERE PartID=?");
        if (!RefDes.isEmpty()) {
            sql += QStringLiteral(" AND RefDes=?");
            p << RefDes;
        }
        // The grouping below compares each row with the one before it, which works because this
        // order puts the lines of one assembly next to each other.
        sql += QStringLiteral(" ORDER BY AssmID");
        dao::Recordset rs = Db().OpenRecordset(sql, p, dao::dbOpenSnapshot);
        qint64 prev = -1;
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 cls = rs.Fields(QStringLiteral("ClassID")).toLongLong();
            // The search starts after the filler, so an assembly whose class ID is 0 does not
            // match it by accident.
            if (std::find(Classes.begin() + 1, Classes.end(), cls) == Classes.end())
                continue;
            const qint64 assm = rs.Fields(QStringLiteral("AssmID")).toLongLong();
            // Designator lines of one assembly are folded into the row pushed for it: lines with
            // R1, R2 and R5 give quantity 3 and the text "R1,R2,R5". prev equals assm only after
            // such a row was pushed, so back() exists and belongs to this assembly.
            if (assm == prev && Kind == 4) {
                Found& f = Table.back();
                f.Cols[4] = QString::number(f.Cols[4].toInt() + 1);
                f.Cols[5] += QLatin1Char(',') + Nz(rs.Fields(QStringLiteral("RefDes")));
                continue;
            }
            // For the other kinds a further line of the same assembly adds no row and its amount
            // is not summed; the row shows the first line read.
            if (assm == prev)
                continue;
            prev = assm;
            Found f;
            f.Cols[0] = QString::number(assm);
            f.Cols[1] = Nz(rs.Fields(QStringLiteral("clName")));
            f.Cols[2] = Nz(rs.Fields(QStringLiteral("PartNumb")));
            f.Cols[3] = Nz(rs.Fields(QStringLiteral("KodName")));
            // The signature serves as the icon index of the part number cell, with the icons for
            // part materials 5 places further on: signature 2 gives 2 for an assembly line and 7
            // for kind 7. DeleteRecSpcFromFind tests for 5 and above.
            f.Cols[6] = QString::number(rs.Fields(QStringLiteral("Signature")).toInt() + (Kind == 7 ? 5 : 0));
            f.Cols[7] = QString::number(Kind);
            if (Kind == 4) {
                f.Cols[4] = QStringLiteral("1");
                f.Cols[5] = Nz(rs.Fields(QStringLiteral("RefDes")));
            } else {
                f.Cols[4] = NumText(rs.Fields(QStringLiteral("Amount")));
            }
            Named = f.Cols[2];
            Table.push_back(f);
        }
    } catch (const std::exception& e) {
        if (Named)
            StBarLV->PanelText(3, *Named);
        SearchError(e, QStringLiteral("frmUseComp:FillArrayFindInAssm"));
    }
}

// Runs the search for the current view and shows its result. The checked classes must already be
// in m_assmClasses and m_partClasses and the list already empty, as cmdSearch_Click leaves them,
// because an empty result adds nothing and skips Display.
void frmUseComp::SearchUses()
{
    QString caption = QStringLiteral(" Где используется  ") + m_pn + QStringLiteral("  ") + m_kn;
    std::vector<Found> table;
    ui::WaitCursor wait;
    // The window is laid out once, for the count at the end (panel 3 names the row last read only
    // when a search fails: the count replaces it before anything is drawn).
    struct Hold {
        bool& held;
        explicit Hold(bool& h) : held(h) { held = true; }
        ~Hold() { held = false; }
    };
    std::optional<Hold> hold(std::in_place, m_layoutHeld);
    if (m_view == 0) {
        Ses().StopWatch = std::make_unique<StopWatch>();
        Ses().StopWatch->StartTimer();
        QString filter;
        if (m_kind == 4) {
            filter = tbRFD->text().trimmed();
            // An asterisk or an empty box means all designators. Any other text is compared for
            // equality in the query, so it has to be one whole designator.
            if (filter == QLatin1String("*"))
                filter.clear();
        }
        // Kept for later: Display marks the rows as single designators when it is set, and
        // LV_DblClick does not expand them.
        m_refDesFilter = filter;
        std::optional<QString> named; // the owner last read
        if (!filter.isEmpty()) {
            caption += QStringLiteral("  ") + filter;
            FillArrayFindInAssm(m_kind, table, m_assmClasses, named, filter);
        } else {
            if (m_assmClasses.size() > 1)
                FillArrayFindInAssm(m_kind, table, m_assmClasses, named);
            if (m_partClasses.size() > 1)
                FillArrayFindInAssm(7, table, m_partClasses, named);
        }
        // The replacement controls appear when there are rows and the user may edit, but start
        // disabled; LV_ItemChanged enables them once a row is selected.
        if (!table.empty() && m_editRight) {
            cmdChange->show();
            cmdChange->setEnabled(false);
            if (m_kind == 2) {
                cbPartNumb->show();
                try {
                    mAPI::FillComboPN(2, cbPartNumb, m_group, QString(), false, false);
                } catch (const std::exception& e) {
                    if (named)
                        StBarLV->PanelText(3, *named);
                    SearchError(e, QStringLiteral("frmUseComp:SearchUses"));
                }
                // The box starts on the component's own number, and cbPartNumb_Click keeps the
                // replace button disabled while that number is chosen.
                cbPartNumb->setCurrentIndex(cbPartNumb->findText(m_pn));
                cbPartNumb->setEnabled(false);
            }
        }
    } else {
        cbPartNumb->hide();
        cmdChange->hide();
        m_refDesFilter.clear();
        // the product last read, which panel 3 names (nothing is drawn before the search ends)
        std::optional<QString> named;
        try {
            // timed from the start: the links above the component are read during the search
            Ses().StopWatch = std::make_unique<StopWatch>();
            Ses().StopWatch->StartTimer();
            mUse::Links links = mUse::OpenLinks();
            mUse::RootTable roots;
            mUse::ClassList assm(m_assmClasses.begin() + 1, m_assmClasses.end());
            mUse::ClassList parts(m_partClasses.begin() + 1, m_partClasses.end());
            QHash<qint64, mUse::Product> products;
            {
                dao::ReadScope reads(Db());
                mUse::FindTopAssm(links, roots, assm, m_kind, m_compID, parts);
                // the products' own fields as the climb met them, else in one statement
                if (!roots.empty() && roots.front().ID != 0)
                    products = mUse::Products(roots, &links);
            }
            // An empty table and a first root with ID 0 both count as nothing found.
            if (!roots.empty() && roots.front().ID != 0) {
                for (const mUse::Root& r : roots) {
                    // A root that is missing from the hash gives a default Product, so its row is
                    // still listed by ID and amount, with the descriptive fields at their
                    // defaults.
                    const mUse::Product info = products.value(r.ID);
                    named = info.PartNumb;
                    Found f;
                    f.Cols[0] = QString::number(r.ID);
                    f.Cols[1] = info.Class;
                    f.Cols[2] = info.PartNumb;
                    f.Cols[3] = info.KodName;
                    f.Cols[4] = NumText(r.Amount);
                    f.Cols[6] = QString::number(info.Signature);
                    // Top products are marked as kind 1, so Display shows them as assemblies and
                    // not as parts.
                    f.Cols[7] = QStringLiteral("1");
                    table.push_back(f);
                }
                // the name is not shown: the count replaces it before anything is drawn, and a
                // change of the panel's text and back would lay the window out again
            }
        } catch (const std::exception& e) {
            if (named)
                StBarLV->PanelText(3, *named);
            SearchError(e, QStringLiteral("frmUseComp:SearchUses"));
        }
    }
    setWindowTitle(caption);
    if (!table.empty())
        Display(table);
    // Released before the count is written, so a change of the panel's text lays the window out at
    // once and that layout clears m_layoutDue. If the text stays the same, the test below does the
    // layout still owed from earlier changes.
    hold.reset();
    StBarLV->PanelText(3, QStringLiteral("Найдено вхождений:  ") + CountFindRec());
    if (m_layoutDue)
        LayoutControls();
    lblElapsed->setText(m_elapsed);
    show();
    LV.SetFocus();
}

// Sorts the found rows and appends them to the list, then stops the watch, so the time shown
// covers both the reading and the filling. Rows of Table count from 0 and those of the array from
// 1.
void frmUseComp::Display(std::vector<Found>& Table)
{
    const int n = int(Table.size());
    Array2D<QString> arr(1, n, 0, 7);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 8; ++c)
            arr(r + 1, c) = Table[size_t(r)].Cols[c];
    // The passes go from the widest group to the narrowest: kind of line, class within it, part
    // number within the class. Each grouped pass works on the column sorted just before it, so
    // their order cannot be changed.
    if (n > 1) {
        mSort::QuickSort2D(arr, 7, 1, n, false);
        mSort::SortGroups2D(arr, 7, 1, 1, n, false);
        mSort::SortGroups2D(arr, 1, 2, 1, n, false);
    }
    // The row mark means "this row is one designator, not the whole line". With a designator
    // filter each row found is such a row, and RowRequest reads the mark back to limit a change to
    // that designator.
    const qint64 mark = m_refDesFilter.isEmpty() ? 0 : qint64(Ses().Colors.RefDesRowMark);
    // Each row's texts at once, as many as the list has columns.
    const size_t columns = size_t(std::clamp(LV.ColumnsCount(), 1, 9));
    const QString part = QStringLiteral("2"), assm = QStringLiteral("1");
    const QString partGroup = QStringLiteral("Деталь"), assmGroup = QStringLiteral("Сборка");
    ListAppend append(LV);
    for (int r = 1; r <= n; ++r) {
        const int kind = arr(r, 7).toInt();
        // These are views, not copies: they point into arr and into the four strings above, which
        // therefore have to live until AddItem returns. Kind 7 is listed as a part, other kinds as
        // assemblies.
        const QStringView texts[9] = {arr(r, 0), kind == 7 ? part : assm, kind == 7 ? partGroup : assmGroup,
                                      arr(r, 1), arr(r, 2), arr(r, 3), arr(r, 4), arr(r, 5), arr(r, 7)};
        const int row = LV.AddItem(std::span<const QStringView>(texts, columns), -1, mSpcEdit::kIconNone, 0, mark,
                                   RGB(255, 255, 255), kText);
        LV.SubItemIconIndex(row, 4, arr(r, 6).toInt());
        if (m_view == 0) {
            // For kind 4 the edit colour means that the row has several designators and can be
            // expanded; for the other kinds it means that the user may change the quantity.
            const bool editable = m_kind == 4 ? arr(r, 4).toInt() > 1 : RowEditable(kind);
            LV.SubItemForeColor(row, 6, editable ? kEdit : kText);
            LV.RedrawItem(row);
        }
    }
    if (Ses().StopWatch) {
        // The cached texts contain the decimal separator, so a change of it empties the cache, as
        // does growth beyond 64 entries. Otherwise a search of the same duration reuses its text.
        const int ms = Ses().StopWatch->EndTimer();
        // searches take the same few whole milliseconds again and again: each one's text is made once
        if (Ses().DecSep != m_elapsedSep || m_elapsedTexts.size() > 64) {
            m_elapsedTexts.clear();
            m_elapsedSep = Ses().DecSep;
        }
        auto text = m_elapsedTexts.constFind(ms);
        if (text == m_elapsedTexts.constEnd())
            text = m_elapsedTexts.insert(ms, mMain::FormatElapsed(ms, true, 0));
        m_elapsed = *text;
    }
}

// Material lines of parts belong to technologists and other lines to specification editors.
// Display uses this to colour the quantity cells.
bool frmUseComp::RowEditable(int Kind) const
{
    if (Kind == 7)
        return rights::HasTechnologBit(Ses().UserRights);
    return rights::EditsSpecs(Ses().UserRights);
}

// For designators in view 0 the quantities are added up instead of counting rows: rows with 3, 1
// and 2 give 6. An expanded line has rows of 1 each, so expanding or collapsing it leaves the sum
// the same.
QString frmUseComp::CountFindRec()
{
    try {
        if (m_kind != 4 || m_view != 0)
            return QString::number(LV.count());
        // The quantity column of the list holds the designators of each row.
        int sum = 0;
        for (int r = 0; r < LV.count(); ++r)
            sum += LV.ItemText(6, r).toInt();
        return QString::number(sum);
    } catch (const std::exception& e) {
        SearchError(e, QStringLiteral("frmUseComp:CountFindRec"));
        return QString();
    }
}

// Switches a line between one row with all its designators and one row for each. Quantity 2 or
// more expands; quantity 1 on a marked row collapses; quantity 1 without the mark is a line with a
// single designator and is left alone.
void frmUseComp::ToggleDesignatorRows(int Row)
{
    try {
        const int q = LV.ItemText(6, Row).toInt();
        const QString owner = LV.ItemCaption(Row);
        const int icon = LV.SubItemIconIndex(Row, 4);
        const bool marked = LV.ItemColor(Row) == Ses().Colors.RefDesRowMark;
        if (q == 1 && !marked)
            return;
        // Read before any row is removed, since the new rows are built from these texts and Row
        // may no longer exist by then.
        const QString cls = LV.ItemText(3, Row), pn = LV.ItemText(4, Row), kn = LV.ItemText(5, Row);
        // The designators come from the database and not from the joined text in the row, so the
        // new rows show what is stored now.
        dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[4] + QStringLiteral(" WHERE AssmID=? AND PartID=? ORDER BY RefDes"),
                                               {owner.toLongLong(), m_compID}, dao::dbOpenSnapshot);
        if (q >= 2) {
            LV.RemoveItem(Row);
            int at = Row;
            for (; !rs.Eof(); rs.MoveNext()) {
                // The new rows take the place of the removed one: row 5 with three designators
                // becomes rows 5, 6 and 7, in the order of the query.
                const int r = LV.AddItem(owner, at++, mSpcEdit::kIconNone, 0, Ses().Colors.RefDesRowMark,
                                         RGB(255, 255, 255), kText);
                LV.ItemText(1, r, QStringLiteral("1"));
                LV.ItemText(2, r, QStringLiteral("Сборка"));
                LV.ItemText(3, r, cls);
                LV.ItemText(4, r, pn);
                LV.SubItemIconIndex(r, 4, icon);
                LV.ItemText(5, r, kn);
                LV.ItemText(6, r, QStringLiteral("1"));
                LV.SubItemBackColor(r, 6, kRefDesBack);
                LV.SubItemForeColor(r, 6, kEdit);
                LV.ItemText(7, r, Nz(rs.Fields(QStringLiteral("RefDes"))));
                LV.ItemText(8, r, QStringLiteral("4"));
            }
            return;
        }
        // With no stored designators left, the rows on screen stay as they are instead of
        // collapsing into an empty one.
        if (rs.Eof())
            return;
        QStringList list;
        for (; !rs.Eof(); rs.MoveNext())
            list << Nz(rs.Fields(QStringLiteral("RefDes")));
        int lowest = LV.count();
        // Going from the end keeps the indexes still to be visited valid while rows are removed.
        // lowest ends as the top position of the group: removing rows 6, 5 and 4 leaves 4, and the
        // joined row goes there.
        for (int r = LV.count() - 1; r >= 0; --r) {
            if (LV.ItemCaption(r) == owner) {
                LV.RemoveItem(r);
                lowest = r;
            }
        }
        // The colour 0 in place of the row mark makes this row stand for the whole line again when
        // RowRequest reads it.
        const int r = LV.AddItem(owner, lowest, mSpcEdit::kIconNone, 0, 0, RGB(255, 255, 255), kText);
        LV.ItemText(1, r, QStringLiteral("1"));
        LV.ItemText(2, r, QStringLiteral("Сборка"));
        LV.ItemText(3, r, cls);
        LV.ItemText(4, r, pn);
        LV.SubItemIconIndex(r, 4, icon);
        LV.ItemText(5, r, kn);
        LV.ItemText(6, r, QString::number(list.size()));
        LV.ItemText(7, r, list.join(QLatin1Char(',')));
        LV.ItemText(8, r, QStringLiteral("4"));
        LV.SubItemForeColor(r, 6, list.size() > 1 ? kEdit : kText);
        SelectOnly(r);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmUseComp:ToggleDesignatorRows"));
    }
}

// ================================================================ views, mouse and keys

void frmUseComp::StBarLV_PanelClick(int Panel)
{
    // Panel 3 shows the count and is no switch, and a pressed panel is the view already on.
    if (Panel == 3 || StBarLV->Pressed(Panel))
        return;
    cmdChange->hide();
    cbPartNumb->hide();
    StBarLV->PanelBevel(Panel == 1 ? 2 : 1, StatusBar::sbrRaised);
    StBarLV->PanelBevel(Panel, StatusBar::sbrInset);
    m_view = Panel == 1 ? 0 : 1;
    // The rows of the two views mean different things, direct lines in one and top products in the
    // other, so the old ones are dropped and the hint returns until a new search is run.
    LV.Clear();
    m_hintShown = true;
    StBarLV->PanelText(3, QString());
    m_elapsed.clear();
    lblElapsed->clear();
    // The designator column is shown for kind 4 in view 0, so for this kind a change of view
    // changes the column set and with it the window's width.
    if (m_kind == 4)
        FitWindowWidth();
    LayoutControls();
}

void frmUseComp::LV_Click(int Item, int SubItem, int Button)
{
    ListWindow::ClickList(LV, Item, SubItem, Button, [](cListView& List) { Svc().PopupListMenu(List); });
}

// A press in the list ends an open quantity edit and saves it. Button 4 on the one selected row
// opens its owner's composition and brings that window to the front.
void frmUseComp::LV_MouseDown(int Button, int x, int y, int)
{
    if (m_editOpen)
        EndLVCedit(false);
    if (Button == 4 && LV.SelectedCount() == 1) {
        int item = -1, sub = -1;
        LV.GetItemFromPos(x, y, item, sub);
        if (item >= 0 && item == LV.SelectedItem())
            ShowOwnerComposit(true);
    }
}

// Redrawing the old row wipes its focus frame before a new one is drawn. m_curEditable is read by
// the mouse move handler to choose the cursor.
void frmUseComp::LV_NewCell(int Item, int SubItem, bool Editable, int OldItem)
{
    if (OldItem != -1)
        LV.RedrawItem(OldItem);
    if (Editable)
        LV.DrawFocusRect(Item, SubItem);
    m_curItem = Item;
    m_curSubItem = SubItem;
    m_curEditable = Editable;
}

// In view 0 a double click on the quantity expands or collapses a designator line, or opens the
// editor for other kinds. Top products have summed-up amounts of no single line, so view 1 is left
// out.
void frmUseComp::LV_DblClick(int Item, int SubItem, int Button)
{
    if (Button != 1 || m_view != 0 || Item < 0)
        return;
    // The right to edit is taken from the colour that Display gave the cell, so it is not worked
    // out again here.
    const bool editable = LV.SubItemForeColor(Item, SubItem) == kEdit;
    if (m_kind == 4) {
        if (SubItem == 6 && m_refDesFilter.isEmpty())
            ToggleDesignatorRows(Item);
        return;
    }
    if (!editable || SubItem != 6)
        return;
    m_decimals = m_kind == 5;
    StartAmountEdit(Item);
}

// Delete is accepted under both its Qt code and the Windows code 0x2E, and Ctrl is taken from the
// session flag or from bit 2 of Shift. Ctrl+F searches for the uses of the selected row's owner,
// which climbs one level up.
void frmUseComp::LV_KeyDown(int KeyCode, int Shift)
{
    if (KeyCode == 0x1B && Shift == 0) { // Esc closes the window, as any viewer's
        if (!m_editOpen)
            close();
    } else if (KeyCode == Qt::Key_Delete || KeyCode == 0x2E) {
        DeleteRecSpcFromFind();
    } else if (KeyCode == 'A' && (Ses().CtrlDown || (Shift & 2))) {
        LV.SelectAll(true);
    } else if (KeyCode == 'F' && (Ses().CtrlDown || (Shift & 2)) && LV.SelectedCount() == 1) {
        const int row = LV.SelectedItem();
        mUse::FindUse(LV.ItemText(1, row).toInt(), LV.ItemCaption(row).toLongLong(), false);
    } else if (KeyCode == 0x73 && LV.SelectedCount() == 1) { // F4
        ShowOwnerComposit(false);
    }
}

void frmUseComp::ShowOwnerComposit(bool KeepHandle)
{
    const int row = LV.SelectedItem();
    if (row < 0)
        return;
    QWidget* w = Svc().ShowComposit(LV.ItemCaption(row).toLongLong(), LV.ItemText(4, row), LV.ItemText(5, row),
                                         LV.ItemText(1, row).toInt());
    if (KeepHandle && w)
        AssmCalls::SetWindowToFront(w);
}

void frmUseComp::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        AssmCalls::BringWindowToFront(this);
}

void frmUseComp::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutControls();
}

// Places all controls from the window's present size; called on resizing, after a panel text
// change and when the hint comes or goes. It also clears m_layoutDue, so a layout noted during a
// search is not done twice.
void frmUseComp::LayoutControls()
{
    // A resize may arrive before the constructor has made the status bar, and then there is
    // nothing to place yet.
    if (!StBarLV)
        return;
    m_layoutDue = false;
    const int W = width(), H = height();
    if (m_hintShown) {
        // Under the hint the list is shrunk to 5 x 5 pixels instead of being hidden.
        LV.Move(0, 0, 5, 5);
        lblHint->setGeometry(20, 50, qMax(W - 210, 10), qMax(H - 80, 10));
        lblHint->show();
    } else {
        lblHint->hide();
        LV.Move(0, 0, qMax(W - 170, 10), qMax(H - 30, 10));
    }
    // The class list has a fixed width at the right edge: at 800 pixels the main list ends at 630
    // and this one runs from 635 to 795. The lower limits of 10 keep the sizes positive in a very
    // small window.
    LVcls.Move(W - 165, 0, 160, qMax(H - 90, 10));
    // As the designators' column shows; its width read back would lay out the list's header first.
    const bool rfd = m_designatorColumn;
    tbRFD->setGeometry(W - 55, H - 85, 50, 20);
    // The label takes the room up to the filter box when its text needs it, and shows what does
    // not fit as an ellipsis, the whole text in its tooltip.
    const QString rfdText = QStringLiteral("Поз.обозначение");
    // W cancels out, so the room is 101 pixels at any window size. A text needing 120 gets 101 and
    // an ellipsis, one needing 70 gets the minimum of 90.
    const int rfdRoom = (W - 55 - 4) - (W - 160);
    const int rfdWidth = std::max(90, std::min(lblRFD->fontMetrics().horizontalAdvance(rfdText) + 2, rfdRoom));
    lblRFD->setGeometry(W - 160, H - 80, rfdWidth, 20);
    const QString rfdShown = lblRFD->fontMetrics().elidedText(rfdText, Qt::ElideRight, rfdWidth - 2);
    lblRFD->setText(rfdShown);
    lblRFD->setToolTip(rfdShown == rfdText ? QString() : rfdText);
    tbRFD->setVisible(rfd);
    lblRFD->setVisible(rfd);
    cmdSearch->setGeometry(W - 120, H - 50, 60, 20);
    lblElapsed->setGeometry(W - 165, H - 16, 165, 15);
    lblElapsed->setText(m_elapsed);
    // The panels' texts (the found count among them) are read whole: the bar is as wide as they need.
    const int bar = std::max(250, BarWidth());
    StBarLV->setGeometry(0, H - 21, bar, 21);
    // The replacement controls start where the bar ends: with a bar of 300 the box runs from 300
    // to 450 and the button from 450 to 510.
    cbPartNumb->setGeometry(bar, H - 21, 150, 21);
    cmdChange->setGeometry(bar + 150, H - 21, 60, 21);
}

// Measures the bar again just when the number, visibility or text of its panels or the font has
// changed since the last time, as a layout runs on each resize step. Panels count from 1 and the
// remembered texts from 0. For a hidden panel the text is ignored.
int frmUseComp::BarWidth()
{
    const int n = StBarLV->PanelCount();
    bool same = int(m_barTexts.size()) == n && n > 0 && StBarLV->font() == m_barFont;
    for (int p = 1; same && p <= n; ++p) {
        const auto& [shown, text] = m_barTexts[size_t(p - 1)];
        same = StBarLV->PanelVisible(p) == shown && (!shown || StBarLV->PanelText(p) == text);
    }
    if (!same) {
        m_barWidth = StBarLV->NaturalWidth();
        m_barTexts.clear();
        for (int p = 1; p <= n; ++p) {
            const bool shown = StBarLV->PanelVisible(p);
            m_barTexts.emplace_back(shown, shown ? StBarLV->PanelText(p) : QString());
        }
        m_barFont = StBarLV->font();
    }
    return m_barWidth;
}

// The label is set before the message box opens, because the box blocks and the time of an earlier
// search would stay visible behind it.
void frmUseComp::SearchError(const std::exception& e, const QString& Where)
{
    lblElapsed->setText(m_elapsed);
    ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, Where);
}

// ================================================================ replace and delete

void frmUseComp::LV_ItemChanged(int)
{
    // Without the edit right both controls keep the disabled state they were given.
    if (!m_editRight)
        return;
    const bool any = LV.SelectedCount() > 0;
    if (!any) {
        cmdChange->setEnabled(false);
        cbPartNumb->setEnabled(false);
    } else if (m_kind == 2) {
        // For kind 2 a selection enables the number box alone; the button follows in
        // cbPartNumb_Click once a different number is chosen. Other kinds choose the replacement
        // in a dialog, so their button is enabled directly.
        cbPartNumb->setEnabled(true);
    } else {
        cmdChange->setEnabled(true);
    }
}

void frmUseComp::cbPartNumb_Click()
{
    cmdChange->setEnabled(cbPartNumb->currentText() != m_pn && LV.SelectedCount() > 0);
}

void frmUseComp::cmdChange_Click()
{
    if (m_kind == 2) {
        ChangeRecSpcFromFind(cbPartNumb->currentText(), 0);
        // The box goes back to the component's own number whether or not anything was replaced, so
        // the next replacement starts with a fresh choice.
        cbPartNumb->setCurrentIndex(cbPartNumb->findText(m_pn));
    } else {
        ChooseReplacementRow();
    }
}

// Lets the user pick the replacement in the shared dialog and passes its part number and ID to
// ChangeRecSpcFromFind. Nothing is written here, so each early return leaves the lines unchanged.
void frmUseComp::ChooseReplacementRow()
{
    ComponentInfo comp;
    comp.ComponentType = m_kind;
    // The D28 record is used when there is one, else the component's own ID.
    comp.RecID = m_d28ID ? m_d28ID : m_compID;
    if (!mSpcEdit::GetComponentInfo(comp)) {
        ui::MsgBox(QStringLiteral("Данные в Ostrel не совпадают с данными в Базе!"), ui::vbExclamation);
        return;
    }
    frmEditSpcPartMnf* dlg = frmEditSpcPartMnf::Use();
    dlg->CurrFormMode = 0;
    dlg->SetMode0Controls(true);
    dlg->setWindowTitle(QStringLiteral("Замена компонента"));
    dlg->CurrRecType = m_kind;
    dlg->SetTopLV(50);
    dlg->CurrD28ID = comp.RecID;
    try {
        mAPI::FillComboPN(m_kind, dlg->cbPartNumb, QString(), comp.Class, false, false);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmUseComp:ChooseReplacementRow"));
        return;
    }
    dlg->SelectPartNumb(comp.PartNumb);
    if (dlg->ShowModal() == QLatin1String("2"))
        return;
    // The same record chosen again would replace the component by itself, so it ends here without
    // a question.
    if (dlg->CurrD28ID == comp.RecID)
        return;
    ChangeRecSpcFromFind(dlg->NewPartMnf, dlg->CurrD28ID);
}

// Clears the selection first. An index outside the list then selects nothing, which matters for
// the error handlers, whose row may be gone by then.
void frmUseComp::SelectOnly(int Row)
{
    LV.SelectAll(false);
    if (Row >= 0 && Row < LV.count())
        LV.SetSelectedItem(Row, true);
}

void frmUseComp::RemoveRows(const std::vector<int>& Rows)
{
    // Rows were collected from the last to the first, so earlier positions stay valid. One repaint
    // after them all: a pause per row made a replace of hundreds of rows wait seconds for nothing.
    for (int r : Rows)
        LV.RemoveItem(r);
    LV.Refresh();
}

namespace {

// One found row as a request; the caller fills the field and values.
UseLines::Request RowRequest(cListView& LV, int Row, qint64 CompID, int CompType)
{
    UseLines::Request req;
    // The kind comes from the row and not from m_kind, because a search for a material can list
    // lines of kind 5 and kind 7 together.
    req.Kind = LV.ItemText(8, Row).toInt();
    req.CompType = CompType;
    req.AssmID = LV.ItemCaption(Row).toLongLong();
    req.PartID = CompID;
    req.RefDes = LV.ItemText(7, Row);
    // On a marked row the request concerns the single designator in column 7, otherwise the whole
    // line with its joined designators.
    req.OneRefDes = LV.ItemColor(Row) == Ses().Colors.RefDesRowMark;
    req.AssmPN = LV.ItemText(4, Row);
    // Asked for by assembly ID and not taken from the row's icon, which for kind 7 has 5 added to
    // it.
    req.Signature = mMain::GetSignature(req.AssmID);
    return req;
}

} // namespace

// Both group operations check every line first, ask, and only then change the lines in one short
// transaction that reads each line again; no question is asked while the transaction is open.
void frmUseComp::ChangeRecSpcFromFind(const QString& NewPN, qint64 NewID)
{
    const QString title = QStringLiteral("frmUseComp:ChangeRecSpcFromFind");
    int workRow = 0;
    bool began = false;
    try {
        QString newPN = NewPN;
        QString newItemPN = NewPN;
        if (m_kind == 2) {
            // Kind 2 arrives with just a part number chosen in the box, so its ID is looked up
            // here; the other kinds bring the ID from the dialog, and for them the part number is
            // read back by that ID.
            NewID = mAPI::FindItemID(2, QStringLiteral("PartNumb"), NewPN);
            if (NewID == 0)
                throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused),
                                 QStringLiteral("Компонент ") + NewPN
                                     + QStringLiteral(" не найден в Базе\rПовторите процедуру поиска входимости"));
        } else {
            ComponentInfo c;
            c.ComponentType = m_kind;
            c.RecID = NewID;
            mSpcEdit::GetComponentInfo(c);
            newItemPN = c.PartNumb;
        }
        std::vector<UseLines::Request> plan;
        std::vector<int> rows;
        int count = 0;
        // Goes from the last row to the first because RemoveRows later deletes in the order
        // collected, and that order keeps the remaining indexes valid.
        for (int row = LV.count() - 1; row >= 0; --row) {
            if (!LV.ItemSelected(row))
                continue;
            workRow = row;
            UseLines::Request req = RowRequest(LV, row, m_compID, m_compType);
            req.Field = QStringLiteral("PartID");
            req.OldValue = m_compID;
            req.NewValue = NewID;
            req.NewPN = newItemPN;
            if (!UseLines::Read(req))
                throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused),
                                 QStringLiteral("Компонент не найден в Спецификации\rПовторите процедуру поиска входимости"));
            const QString refusal = UseLines::Check(req, true);
            if (!refusal.isEmpty()) {
                // A refused row is deselected and left out. Answering anything but yes gives up
                // the whole operation, and as no line is written during this loop, there is
                // nothing to undo.
                LV.ItemSelected(row, false);
                if (ui::MsgBox(refusal + QStringLiteral("\r\rПродолжить?"), ui::vbYesNo | ui::vbInformation) != ui::vbYes)
                    return;
                continue;
            }
            count += UseLines::CountOf(req);
            // The total may reach 32767; with 32768 runtime error 6 is raised and no line is
            // changed.
            if (count > 32767)
                throw osl::RuntimeError(6);
            // plan and rows grow together, so the same index means the same line in both.
            // WritePlan relies on this to find the row of a line that failed.
            plan.push_back(req);
            rows.push_back(row);
        }
        if (count == 0)
            return;
        // Every designator row of a line selected: the line is replaced as a whole and keeps its position.
        UseLines::MergeWholeLines(plan);
        if (ui::MsgBox(QStringLiteral("Попытка заменить ") + m_pn + QStringLiteral(" на ") + newPN
                           + QStringLiteral("\r\rКоличество изменяемых записей : ") + QString::number(count)
                           + QStringLiteral("\r\rПродолжить выполнение?"),
                       ui::vbYesNo | ui::vbInformation)
            != ui::vbYes)
            return;
        WritePlan(plan, rows, workRow, began);
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, title);
        LV.SetFocus();
        SelectOnly(workRow);
    }
}

// The checked lines written in one transaction (began tells the caller's handler to roll back;
// workRow is the row being written), then dropped from the list.
void frmUseComp::WritePlan(std::vector<UseLines::Request>& plan, const std::vector<int>& rows, int& workRow,
                           bool& began)
{
    // Fetched before the transaction opens, as is everything else that does not need to happen
    // inside it.
    const qint64 mainSpc = Svc().MainSpcID();
    bool haveNotice = false;
    SpcEditRequest notice;
    Ses().WS->BeginTrans();
    began = true;
    size_t at = 0;
    try {
        UseLines::WriteInKeyOrder(plan, true, at);
    } catch (...) {
        // WriteInKeyOrder leaves in at the index of the line it was working on. It is turned into
        // a list row for the caller, whose handler rolls back, shows the error and selects that
        // row.
        workRow = rows[at];
        throw;
    }
    // Picks a written line that belongs to the specification open in the main window, to have it
    // refreshed there. If several match, the last one is used; merged requests are passed over.
    for (const UseLines::Request& r : plan)
        if (mainSpc != 0 && r.AssmID == mainSpc && !r.Merged) {
            notice = r.Written;
            haveNotice = true;
        }
    Ses().WS->CommitTrans();
    // From here on the data is stored, so an error while updating the list must not make the
    // caller roll back.
    began = false;
    LV.SetFocus();
    // The rows go after the commit, so a failed write leaves the list as it was. They no longer
    // belong here, because after a replacement or a deletion these lines do not contain the
    // component.
    RemoveRows(rows);
    if (haveNotice)
        Svc().RefreshMainSpcLine(notice);
    StBarLV->PanelText(3, QStringLiteral("Найдено вхождений:  ") + CountFindRec());
}

// Deletes the selected lines in the same order of steps as ChangeRecSpcFromFind: check, ask, write
// with WritePlan. View 1 is excluded because its rows are top products and not lines that could be
// deleted.
void frmUseComp::DeleteRecSpcFromFind()
{
    if (m_view != 0)
        return;
    int workRow = 0;
    bool began = false;
    try {
        std::vector<UseLines::Request> plan;
        std::vector<int> rows;
        int count = 0;
        for (int row = LV.count() - 1; row >= 0; --row) {
            if (!LV.ItemSelected(row))
                continue;
            workRow = row;
            // A material line of a part is recognised by both its kind 7 and an icon index of at
            // least 5, the offset added when the row was found.
            const bool partLine = LV.SubItemIconIndex(row, 4) >= 5 && LV.ItemText(8, row).toInt() == 7;
            // Materials of parts: any technologist bit; assembly lines: bit 9, refused to the
            // technologist alone (as in the main window).
            const int r = Ses().UserRights;
            const bool right = partLine ? rights::HasTechnologBit(r) : rights::EditsSpecs(r) && !rights::IsTechnolog(r);
            // Rows the user has no right to are passed over without a message and stay selected;
            // if none remains, the count is 0 and nothing is asked.
            if (!right)
                continue;
            UseLines::Request req = RowRequest(LV, row, m_compID, m_compType);
            req.Field = QStringLiteral("Del");
            // The line is read before it is checked, since Check works on the request that Read
            // has prepared; a line no longer stored is reported like any other refusal.
            QString refusal;
            if (!UseLines::Read(req))
                refusal = QStringLiteral("Компонент не найден в Спецификации");
            else
                refusal = UseLines::Check(req, true);
            if (!refusal.isEmpty()) {
                LV.ItemSelected(row, false);
                if (ui::MsgBox(refusal + QStringLiteral("\r\rПродолжить?"), ui::vbYesNo | ui::vbInformation) != ui::vbYes)
                    return;
                continue;
            }
            count += UseLines::CountOf(req);
            if (count > 32767)
                throw osl::RuntimeError(6);
            plan.push_back(req);
            rows.push_back(row);
        }
        if (count == 0)
            return;
        if (ui::MsgBox(QStringLiteral("Попытка удалить ") + m_pn + QStringLiteral("\r\rКоличество удаляемых записей : ")
                           + QString::number(count) + QStringLiteral("\r\rПродолжить выполнение?"),
                       ui::vbYesNo | ui::vbInformation)
            != ui::vbYes)
            return;
        WritePlan(plan, rows, workRow, began);
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmUseComp:DeleteRecSpcFromFind"));
        LV.SetFocus();
        SelectOnly(workRow);
    }
}

// ================================================================ quantity edit

void frmUseComp::StartAmountEdit(int Row)
{
    try {
        if (Row < 0 || Row >= LV.count())
            return;
        // Remembered because the selection may move before the edit ends, and EndLVCedit must
        // write to the row the editor was opened on.
        m_editRow = Row;
        m_decimals = m_kind == 5;
        const QRect r = LV.SubItemRect(Row, 6);
        tbEdit->setGeometry(r);
        tbEdit->setText(LV.ItemText(6, Row));
        tbEdit->show();
        tbEdit->setFocus();
        // Set last, after the editor is shown and focused, so that events during its opening are
        // not treated as part of an edit by eventFilter.
        m_editOpen = true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e));
    }
}

// Serves the header, where it swallows double clicks, and the quantity editor, where it filters
// typing and ends the edit. Returning true stops an event; the others go on to the control.
bool frmUseComp::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick && LV.HeaderhWnd() && watched == LV.HeaderhWnd()->viewport())
        return true;
    if (watched == tbEdit && m_editOpen) {
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ListWindow::EndEditByKey(e, [this](bool Cancel) { EndLVCedit(Cancel); }))
                return true;
            const int ascii = mMain::KeyAsciiOf(*ke);
            if (ascii == 0)
                return false; // cursor keys and the like
            // The filter's answer decides: 0 drops the key, 8 (backspace) or the same character
            // lets the editor handle it, and a different character is inserted here in place of
            // the typed one, with the original key swallowed.
            const int kept = mMain::FilterNumKeyIn(*tbEdit, ascii, m_decimals);
            if (kept == 0)
                return true;
            if (kept != 8 && kept != ascii) {
                tbEdit->insert(QString(QChar(kept)));
                return true;
            }
            return false;
        }
        // Leaving the editor saves the value. Hiding it in EndLVCedit can also take its focus away
        // while m_editOpen is still true, and m_ending keeps that from starting a second save.
        if (e->type() == QEvent::FocusOut && !m_ending) {
            EndLVCedit(false);
            return false;
        }
    }
    // In a whole-number field a lone 0 is removed as soon as the key is released, as a quantity
    // must be positive. With decimals it has to stay, since 0,5 begins with it.
    if (watched == tbEdit && e->type() == QEvent::KeyRelease && !m_decimals && tbEdit->text() == QLatin1String("0"))
        tbEdit->clear();
    return QWidget::eventFilter(watched, e);
}

// Closes the editor and, unless cancelled, checks the typed quantity and writes it in a
// transaction of its own. An empty text counts as giving up, without a message. The cell is
// changed after the commit, so each refusal or error before it leaves the old quantity on screen.
void frmUseComp::EndLVCedit(bool Cancel)
{
    if (!m_editOpen)
        return;
    m_ending = true;
    tbEdit->hide();
    m_editOpen = false;
    m_ending = false;
    if (Cancel) {
        LV.SetFocus();
        return;
    }
    const int row = m_editRow;
    const QString text = tbEdit->text().trimmed();
    if (text.isEmpty())
        return;
    bool began = false;
    try {
        if (text == LV.ItemText(6, row).trimmed()) {
            // Nothing to write, unless the list no longer shows what is stored.
            UseLines::Request req = RowRequest(LV, row, m_compID, m_compType);
            req.OldValue = text;
            if (!UseLines::Read(req) || !UseLines::AmountAsShown(req))
                ui::MsgBox(UseLines::StaleText(), ui::vbExclamation);
            return;
        }
        QVariant value;
        double d = 0;
        // A signed number is a number, refused below as no positive quantity.
        const bool negative = text.startsWith(QLatin1Char('-'));
        // The sign is taken off before reading and put back after: "-3" is read as 3, becomes -3
        // and gets the message about positive numbers instead of the one about a malformed number.
        if (!mMain::ReadTypedNumber(negative ? text.mid(1) : text, d, m_decimals)) {
            ui::MsgBox(mMain::TypedNumberRefusal(LV.ColumnText(6).trimmed(), m_decimals), ui::vbExclamation);
            return;
        }
        if (negative)
            d = -d;
        if (m_decimals) {
            value = d;
        } else {
            // Whole quantities must fit 16 bits: 40000 raises runtime error 6 here, before
            // anything is read or written.
            if (d > 32767 || d < -32768)
                throw osl::RuntimeError(6);
            value = int(d);
        }
        if (value.toDouble() <= 0) {
            ui::MsgBox(QStringLiteral("Количество должно быть положительным числом!"), ui::vbInformation,
                       QStringLiteral("Редактирование спецификации"));
            return;
        }
        UseLines::Request req = RowRequest(LV, row, m_compID, m_compType);
        req.Field = QStringLiteral("Amount");
        req.OldValue = LV.ItemText(6, row).trimmed();
        req.NewValue = value;
        const bool signer = req.Kind != 7;
        QString refusal;
        // The order matters: the line must exist, then still hold the amount shown in the list,
        // and only then are the rules for changing it checked. This way a value changed by
        // somebody else meanwhile is reported and not overwritten.
        if (!UseLines::Read(req))
            refusal = QStringLiteral("Компонент не найден в Спецификации");
        else if (!UseLines::AmountAsShown(req))
            refusal = UseLines::StaleText();
        else
            refusal = UseLines::Check(req, signer);
        if (!refusal.isEmpty()) {
            ui::MsgBox(refusal, ui::vbExclamation);
            return;
        }
        Ses().WS->BeginTrans();
        began = true;
        UseLines::Write(req, signer);
        Ses().WS->CommitTrans();
        // Cleared right after the commit, so an error while the lists are refreshed does not lead
        // to a rollback of a finished transaction.
        began = false;
        LV.ItemText(6, row, NumText(value));
        LV.SetFocus();
        // The main list shows the new amount too.
        if (Svc().MainSpcID() == req.AssmID)
            Svc().RefreshMainSpcLine(req.Written);
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmUseComp:EndLVCedit"));
    }
}
