// The kit loading window: the window itself and the reading of the bill of material.
// Editing rows: frmLoadKit_Edit.cpp; components, replacement-table rows and the kit: frmLoadKit_Save.cpp.

#include "import/frmLoadKit.h"
#include "startup/Services.h"

#include "import/mImport.h"

#include "import/ImportBook.h"
#include "import/KitBom.h"
#include "history/HistoryCalls.h"
#include "controls/CellEditor.h"
#include "controls/ListWindow.h"
#include "controls/StatusBar.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/SpcTypes.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHash>
#include <QStringTokenizer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <tuple>

using namespace mImport::xlread;
namespace kitbom = mImport::kitbom;

namespace {

const char* const kColumns = "ID,TypeID,ClsID,Тип,Группа,Класс,PartNumber,Code,K,Примечание ПКИ,Примечание Spc,"
                             "Код производителя,Qty,Remark,D28ID,RefDes";
const int kWidths[16] = {0, 0, 0, 50, 70, 140, 120, 70, 40, 80, 110, 100, 60, 80, 0, 0};
constexpr int kListTop = 110;
constexpr int kStatusHeight = 22;
constexpr int kVkZ = 0x5A;

QString LoadCaption() { return QStringLiteral("Загрузить BOM"); }
QString ClearCaption() { return QStringLiteral("Очистить"); }
QString IdleTitle() { return QStringLiteral("Paking list -> Kit"); }

// Whether Text is N written as QString::number writes it (no string made for the compare).
bool IsNumberText(QStringView Text, qsizetype N)
{
    char16_t digits[24];
    qsizetype at = std::size(digits);
    qulonglong n = N < 0 ? 0 - qulonglong(N) : qulonglong(N);
    do {
        digits[--at] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    if (N < 0)
        digits[--at] = u'-';
    return Text == QStringView(digits + at, qsizetype(std::size(digits)) - at);
}

// What a kit holds of a row of the type; a row of no type yet may become a component with
// designators, the smallest capacity.
double KitCapacity(int Type) { return mSpcEdit::KitLineCapacity(Type == -1 ? 4 : Type); }

} // namespace

namespace mImport {

frmLoadKit* ShowLoadKit()
{
    auto* w = new frmLoadKit();
    if (!Ctl().colForms.Contains(w)) {
        // The load failed and the program is closing.
        w->deleteLater();
        return nullptr;
    }
    ListWindow::ShowActive(w);
    return w;
}

} // namespace mImport

frmLoadKit::frmLoadKit() : QWidget(nullptr, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        Form_Load();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmLoadKit:Load"));
        mMain::CloseApp(0);
    }
}

void frmLoadKit::Form_Load()
{
    m_types = QStringLiteral("PKIK,PKIR,MTRL").split(QLatin1Char(','));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(8, 0, 420, 80);
    auto label = [](QWidget* parent, const char* text, int x, int y, int w) {
        auto* l = new QLabel(QString::fromUtf8(text), parent);
        l->setGeometry(x, y, w, 16);
        return l;
    };
    label(frame, "Тип", 8, 6, 60);
    label(frame, "Группа", 76, 6, 100);
    label(frame, "Класс", 184, 6, 120);
    cbType = new QComboBox(frame);
    cbType->setGeometry(8, 22, 64, 22);
    cbGroup = new QComboBox(frame);
    cbGroup->setGeometry(76, 22, 104, 22);
    cbClass = new QComboBox(frame);
    cbClass->setGeometry(184, 22, 128, 22);
    cmd[3] = new QPushButton(QStringLiteral("Применить к выделенному"), frame);
    cmd[3]->setGeometry(8, 52, 304, 24);
    cmd[3]->setEnabled(false);

    auto* kit = new QGroupBox(QStringLiteral("Кит"), this);
    kit->setGeometry(440, 0, 500, 80);
    label(kit, "Обозначение", 8, 14, 140);
    label(kit, "Наименование", 156, 14, 180);
    label(kit, "Производитель", 344, 14, 140);
    tbKitPN = new QLineEdit(kit);
    tbKitPN->setGeometry(8, 30, 140, 22);
    tbKitKN = new QLineEdit(kit);
    tbKitKN->setGeometry(156, 30, 180, 22);
    cbMnf = new QComboBox(kit);
    cbMnf->setGeometry(344, 30, 148, 22);
    cmd[4] = new QPushButton(QStringLiteral("Сохранить Кит"), kit);
    cmd[4]->setGeometry(344, 54, 148, 24);
    cmd[4]->setEnabled(false);

    cmd[2] = new QPushButton(QStringLiteral("Добавить компонент в D28"), this);
    cmd[2]->setEnabled(false);
    cmd[0] = new QPushButton(this);

    StBar = new StatusBar(this);
    StBar->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 120);
    StBar->AddPanel(QString(), QString(), StatusBar::sbrNoBevel, 200, true);

    LV.Create(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 40, 5, 200, 150, 0, 0, true, 0);
    ListWindow::SetGridStyle(LV);
    const QStringList heads = QString::fromUtf8(kColumns).split(QLatin1Char(','));
    int width = 30;
    for (int c = 0; c < heads.size(); ++c) {
        LV.AddColumn(c, heads[c], kWidths[c]);
        width += LV.ColumnPixels(c);
    }
    // The part numbers and the manufacturer's codes tell the rows apart: read whole. The room of a
    // wider window goes to the other texts cut, and a text still cut shows whole under the mouse.
    LV.FitColumnToText(6);
    LV.FitColumnToText(11);
    LV.UseRoomForCutTexts();
    LV.InfoTips(true);
    connect(&LV, &cListView::GetInfoTip, this, [this](int Item, QString& Text) { Text = CutCellText(Item); });

    QWidget* vp = LV.Viewport();
    tbEdit = new QLineEdit(vp);
    KeepWholeCharacters(tbEdit);
    tbEditML = new QPlainTextEdit(vp);
    cbEdit[0] = new QComboBox(vp);
    cbEdit[0]->setEditable(true);
    cbEdit[0]->setInsertPolicy(QComboBox::NoInsert);
    cbEdit[2] = new QComboBox(vp);
    for (QWidget* w : {static_cast<QWidget*>(tbEdit), static_cast<QWidget*>(tbEditML),
                       static_cast<QWidget*>(cbEdit[0]), static_cast<QWidget*>(cbEdit[2])}) {
        w->hide();
        w->installEventFilter(this);
    }
    cbEdit[0]->lineEdit()->installEventFilter(this);
    // A choice in the drop-down list commits it, as a click in the list does.
    connect(cbEdit[2], QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_editing && m_editor == cbEdit[2])
            EndLVCedit(false);
    });
    LimitCellText(tbEditML, 255);

    FillTypeCombo(cbType);
    cbType->setCurrentIndex(-1);
    mAPI::FillComboDistinct(cbMnf, QStringLiteral("Mnf"), QStringLiteral("MnfName"), QString(), false, false);
    cbMnf->setCurrentIndex(-1);
    cmd[0]->setText(LoadCaption());
    setWindowTitle(IdleTitle());

    connect(cmd[0], &QPushButton::clicked, this, [this] { cmd0_Click(); });
    connect(cmd[2], &QPushButton::clicked, this, [this] { cmd2_Click(); });
    connect(cmd[3], &QPushButton::clicked, this, [this] { ApplyToSelected(); });
    connect(cmd[4], &QPushButton::clicked, this, [this] { cmd4_Click(); });
    connect(cbType, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbType_Click(); });
    connect(cbGroup, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbGroup_Click(); });
    connect(cbClass, QOverload<int>::of(&QComboBox::activated), this, [this](int) { cbClass_Click(); });
    connect(cbMnf, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { m_mnfName = cbMnf->currentText(); });
    connect(tbKitPN, &QLineEdit::textChanged, this, [this] { tbKitPN_Change(); });
    connect(tbKitKN, &QLineEdit::textChanged, this, [this] { tbKitKN_Change(); });

    connect(&LV, &cListView::Click, this, &frmLoadKit::LV_Click);
    connect(&LV, &cListView::DblClick, this, &frmLoadKit::LV_DblClick);
    connect(&LV, &cListView::KeyDown, this, &frmLoadKit::LV_KeyDown);
    ListWindow::CloseOnEscape(this, {&LV}, [this] { return m_editing; });
    connect(&LV, &cListView::MouseMove, this, &frmLoadKit::LV_MouseMove);
    connect(&LV, &cListView::MouseDown, this, &frmLoadKit::LV_MouseDown);
    connect(&LV, &cListView::ItemChanged, this, [this](int) {
        CheckAddEnable();
        CheckApplyEnable();
    });

    resize(width, 400);

    m_keys = ListWindow::Register(this, LV);
}

frmLoadKit::~frmLoadKit()
{
    ListWindow::Unregister(this, LV, m_keys);
    LV.Destroy();
}

void frmLoadKit::FillTypeCombo(QComboBox* Combo)
{
    Combo->clear();
    Combo->addItems(m_types);
    if (QAbstractItemView* v = Combo->view())
        v->setMinimumWidth(int(Combo->width() * 0.85 + 0.5));
}

void frmLoadKit::SetIdleCaption()
{
    setWindowTitle(IdleTitle());
    cmd[0]->setText(LoadCaption());
}

QString frmLoadKit::CutCellText(int Row) const
{
    const int col = m_hoverCol;
    if (Row < 0 || Row >= LV.count() || Row != m_hoverRow || col < 0 || col >= LV.ColumnsCount())
        return QString();
    const QString text = LV.ItemText(col, Row);
    const QTreeView* view = LV.hWnd();
    if (text.isEmpty() || !view)
        return QString();
    constexpr int kCellPadding = 8;
    return QFontMetrics(view->font()).horizontalAdvance(text) + kCellPadding > LV.ColumnPixels(col) ? text : QString();
}

int frmLoadKit::RowState(int Row) const { return LV.SubItemForeColor(Row, 0); }

void frmLoadKit::SetRowColor(int Row, int FirstCol, int LastCol, int Color)
{
    LV.SubItemsForeColor(Row, FirstCol, LastCol, Color);
}

void frmLoadKit::MarkQty(int Row)
{
    LV.SubItemBackColor(Row, 12, kQtyMark);
    LV.SubItemForeColor(Row, 12, 0);
}

bool frmLoadKit::CheckQty(QString& Qty, bool& IsFraction)
{
    IsFraction = false;
    if (Qty.isEmpty())
        return false;
    const QChar sep = Ses().DecSep > 0 ? QChar(Ses().DecSep) : QLatin1Char(',');
    for (qsizetype i = 0; i < Qty.size(); ++i) {
        const QChar ch = Qty.at(i);
        if (ch == QLatin1Char(',') || ch == QLatin1Char('.')) {
            // A second separator makes no number: the kit writer would refuse it at the save.
            if (IsFraction)
                return false;
            Qty[i] = sep;
            IsFraction = true;
        } else if (!ch.isDigit() || ch.unicode() > 127) {
            return false;
        }
    }
    return true;
}

bool frmLoadKit::ConfirmDrop()
{
    const QString text = QStringLiteral("Все данные в окне будут удалены\r\rВ окне есть несохраненные данные\r\rПродолжить?");
    return ui::MsgBox(text, ui::vbOKCancel | ui::vbExclamation) != ui::vbCancel;
}

bool frmLoadKit::HasPendingRows() const
{
    // Complete and bound rows hold the user's work whatever is selected.
    for (int i = 0; i < LV.count(); ++i) {
        const int state = RowState(i);
        if (state == kComplete || state == kExisting)
            return true;
    }
    return false;
}

void frmLoadKit::ClearList()
{
    if (m_editing)
        EndLVCedit(true);
    LV.Clear();
    m_missingRow = false;
    m_hoverRow = m_hoverCol = -1;
    StBar->PanelText(1, QString());
    cmd[2]->setEnabled(false);
    cmd[3]->setEnabled(false);
    // An empty kit is never written from an empty list.
    cmd[4]->setEnabled(false);
}

void frmLoadKit::cmd0_Click()
{
    if (m_loading) {
        CancelLoad();
        return;
    }
    if (cmd[0]->text() == LoadCaption()) {
        m_missingRow = false;
        if (LoadBOM())
            cmd[0]->setText(ClearCaption());
        return;
    }
    if (HasPendingRows() && !ConfirmDrop())
        return;
    ClearList();
    SetIdleCaption();
    cbMnf->setEnabled(true);
}

// The manufacturer's rows, read once: one look-up per sheet row would cost a query or three. The
// rows point into them rather than copy them (a component is some twenty texts).
struct frmLoadKit::KnownParts {
    struct Part {
        ComponentInfo comp; // the component and its row of the manufacturer
        // The texts of its cells 0, 2, 4 to 9 and 14, made once for all its rows and kept side by
        // side (one place to read for every row of the part).
        QString texts;
        std::array<QStringView, 16> cells;
    };
    std::vector<Part> parts;
    // By case-folded part number, the index of the first row of the first of the types 3, 4, 5
    // that has it, as a find of each kind in that order would give it. (Small entries: the table
    // is looked up once for every sheet row.)
    QHash<QString, qsizetype> byCode;

    explicit KnownParts(qint64 mnfID)
    {
        for (int type = 3; type <= 5; ++type)
            for (ComponentInfo& c : mD28::D28MnfRows(type, mnfID)) {
                QString key = c.PartMnf.toCaseFolded();
                if (byCode.contains(key))
                    continue;
                byCode.insert(std::move(key), qsizetype(parts.size()));
                Part& p = parts.emplace_back(Part{std::move(c), {}, {}});
                const QString id = QString::number(p.comp.ID), recID = QString::number(p.comp.RecID),
                              classID = QString::number(p.comp.ClassID);
                std::array<QStringView, 16> cells;
                cells[0] = id;
                cells[14] = recID;
                CompCells(p.comp, classID, cells);
                qsizetype size = 0;
                for (const QStringView t : cells)
                    size += t.size();
                p.texts.reserve(size);
                std::array<qsizetype, 16> at{};
                for (size_t i = 0; i < cells.size(); ++i) {
                    at[i] = p.texts.size();
                    p.texts += cells[i];
                }
                for (size_t i = 0; i < cells.size(); ++i)
                    if (!cells[i].isNull())
                        p.cells[i] = QStringView(p.texts).mid(at[i], cells[i].size());
            }
    }
    const Part* find(const QString& folded) const
    {
        const auto it = byCode.constFind(folded);
        return it == byCode.constEnd() ? nullptr : &parts[size_t(*it)];
    }
};

// One row of the sheet as read, on its way into the list.
struct frmLoadKit::BomRow {
    QString a, b, c;
    QStringView refs;         // the designators joined by ",", in the load's store
    qsizetype refCount = 0;
    const KnownParts::Part* known = nullptr; // when found
    int type = -1;
    bool qtyMarked = false;
    bool knownFraction = false; // a known piece row with a fractional quantity
    int sheetRow = 0;
};

struct frmLoadKit::SheetRead {
    // A list row with designators: where they are kept, as written and case-folded.
    struct RefRow {
        int sheetRow = 0;
        int listRow = 0;
        qsizetype at = 0, size = 0, foldedAt = 0, foldedSize = 0;
    };
    std::vector<RefRow> refRows;
    QString refs, folded; // the designators of every row, joined lists one after another
    // Every designator, in the order met: its case-folded text's hash and place.
    struct RefKey {
        size_t hash;
        quint32 row; // in refRows
        quint32 n;   // the n-th of its row
        quint32 at, size; // in folded
    };
    std::vector<RefKey> refKeys;
    // Every row of a part number the replacement table does not know, compared after the last
    // row (the save makes one component of a number's rows).
    std::vector<PartRow> unknownParts;
    std::vector<int> emptyRows, noPartRows, notPlacedRows;
    std::vector<int> errorPartRows; // an error value ("#N/A") in place of the part number
    std::vector<int> longPartRows;  // a text too long for a part number (a title)
    std::vector<int> zeroQtyRows, overQtyRows, shownQtyRows;
    std::vector<int> headRows;  // head rows of a table, skipped
    std::vector<int> titleRows; // the sheet's title above its head row
    qsizetype refTotal = 0; // designators of the whole sheet
    int unresolved = 0;
};

bool frmLoadKit::ReadBomRows(xl::Worksheet& ws, const KnownParts& Known, SheetRead& Read)
{
    const int lastRow = ws.lastRow();
    QElapsedTimer sinceShown;
    const auto progress = [&](int row) {
        StBar->PanelText(1, QStringLiteral("Строка %1 из %2").arg(row).arg(lastRow));
        QCoreApplication::processEvents();
        sinceShown.start();
    };
    progress(0);
    // A part number merged over rows stands, as the sheet shows it, in each of them that carries
    // data of its own: the first row of the area holds it. The areas over column A are met in the
    // order of their first rows as the rows are read, so that their cost is that of the rows,
    // however many they are.
    std::vector<std::pair<int, int>> merged; // first row, last row
    for (const xl::Worksheet::Area& m : ws.mergedAreas())
        if (m.c1 <= 1 && m.c2 >= 1 && m.r2 > m.r1 && m.r1 < lastRow)
            merged.emplace_back(m.r1, m.r2);
    std::sort(merged.begin(), merged.end());
    size_t nextMerged = 0;
    std::pair<int, int> mergedOver{0, 0}; // of the areas begun, the one reaching furthest
    // The head row of the first rows: the rows above it are the sheet's title, no parts.
    const int firstHead = kitbom::HeaderRow(ws);
    const QChar decSep = Ses().DecSep > 0 ? QChar(Ses().DecSep) : QLatin1Char(',');
    // The stored rows are walked once, in order, rather than each cell looked up.
    const auto& stored = ws.rowsData();
    LV.CountSet(0, int(std::min<size_t>(stored.size(), size_t(lastRow))));
    auto next = stored.begin();
    QString key; // kept: case folding needs no new string per row
    for (int i = 1; i <= lastRow; ++i) {
        // Asked every row: a row may cost much (a long number format), and the cancel must be read.
        if (sinceShown.elapsed() >= 100)
            progress(i);
        if (m_cancelLoad)
            return false;
        while (next != stored.end() && next->first < i)
            ++next;
        // Rows that hold no cell are empty whatever area is merged over them: passed at once.
        if (next == stored.end() || next->first > i) {
            const int last = next == stored.end() ? lastRow : std::min(lastRow, next->first - 1);
            for (int e = i; e <= last; ++e)
                Read.emptyRows.push_back(e);
            i = last;
            continue;
        }
        ws.range(i, 1, i, 4).select();
        const xl::Cell* cells[4] = {};
        for (const auto& [col, cell] : next->second) {
            if (col > 4)
                break;
            if (col >= 1)
                cells[col - 1] = &cell;
        }
        for (; nextMerged < merged.size() && merged[nextMerged].first < i; ++nextMerged)
            if (merged[nextMerged].second > mergedOver.second)
                mergedOver = merged[nextMerged];
        // Each row goes into the list at once, while its texts are at hand.
        BomRow r;
        bool qtyDiffers = false;
        r.b = kitbom::QuantityCell(ws, cells[1], decSep, qtyDiffers);
        r.c = CleanCell(ws, cells[2]);
        const QString d = CleanCell(ws, cells[3]);
        const bool ownData = !r.b.isEmpty() || !r.c.isEmpty() || !d.isEmpty();
        // A head row wherever it stands (each page's), whatever its words.
        if (i == firstHead || kitbom::IsHeadRow(r.b, d)) {
            Read.headRows.push_back(i);
            continue;
        }
        if (i < firstHead && (ownData || !CleanCell(ws, cells[0]).isEmpty())) {
            QString qty = r.b;
            bool fraction = false;
            if (!CheckQty(qty, fraction)) {
                Read.titleRows.push_back(i);
                continue;
            }
        }
        // A part number merged over rows stands, as the sheet shows it, in those that carry data of
        // their own; the others are empty rows (an area over a million rows is no million parts).
        if (!cells[0] && mergedOver.second >= i && ownData)
            cells[0] = ws.cellAt(mergedOver.first, 1);
        bool tooLong = false;
        const bool errorPart = IsErrorCell(cells[0]);
        if (!errorPart)
            r.a = kitbom::PartNumberCell(ws, cells[0], i, 1, &tooLong);
        if (errorPart || tooLong) {
            (errorPart ? Read.errorPartRows : Read.longPartRows).push_back(i);
            continue;
        }
        if (r.a.isEmpty()) {
            (r.b.isEmpty() && r.c.isEmpty() && d.isEmpty() ? Read.emptyRows : Read.noPartRows).push_back(i);
            continue;
        }
        // "-" or "DNP" in place of the part number: a part not placed, as placeholders of column D.
        if (kitbom::IsNoPartNumber(r.a)) {
            Read.notPlacedRows.push_back(i);
            continue;
        }
        r.sheetRow = i;
        // The designators go straight into the store (r.refs: valid until the next row's).
        const qsizetype refsAt = Read.refs.size();
        if (!d.isEmpty()) {
            r.refCount = kitbom::AppendRefDes(d, Read.refs, mImport::kMaxRefDes - Read.refTotal);
            if (r.refCount < 0)
                throw xl::Error(QStringLiteral("Строка %1 листа: позиционных обозначений в листе больше, чем может "
                                               "содержать Кит (не больше %2). Лист не загружен.")
                                    .arg(i)
                                    .arg(mImport::kMaxRefDes));
            Read.refTotal += r.refCount;
            r.refs = QStringView(Read.refs).mid(refsAt);
        }

        // Every kind first; the designators decide the kind only of a row that stays unknown.
        kitbom::FoldCase(r.a, key);
        r.known = Known.find(key);
        // A number the replacement table knows is one part whatever the remarks; an empty remark
        // tells nothing.
        const PartRow partRow{r.known ? 0 : qHash(key), i, 0, !r.c.isEmpty()};
        // Folded once, for the quantity check here and the repeated-designator check after.
        SheetRead::RefRow refRow;
        if (r.refCount > 0) {
            kitbom::FoldCase(r.refs, key);
            refRow = {i, 0, refsAt, r.refs.size(), Read.folded.size(), key.size()};
            Read.folded += key;
            // Hashed now, while the texts are at hand; compared after the last row.
            quint32 n = 0;
            for (const QStringView ref : QStringTokenizer(QStringView(key), u','))
                Read.refKeys.push_back({qHash(ref), quint32(Read.refRows.size()), n++,
                                        quint32(refRow.foldedAt + (ref.data() - key.constData())), quint32(ref.size())});
        }
        r.type = r.known ? r.known->comp.ComponentType : (r.refCount == 0 ? -1 : 4);
        if (r.type == 4) {
            qsizetype count = 1; // no designators or one
            if (r.refCount > 1)
                count = kitbom::DistinctRefDes(QStringView(Read.folded).mid(refRow.foldedAt, refRow.foldedSize));
            if (!IsNumberText(r.b, count))
                r.qtyMarked = true;
        }
        bool fraction = false;
        if (!CheckQty(r.b, fraction)) {
            r.qtyMarked = true;
        } else {
            if (fraction) {
                if (!r.known) {
                    r.type = 5;
                } else if (r.type != 5) {
                    r.qtyMarked = true;
                    r.knownFraction = true;
                }
            }
            // A row of no quantity is written as none, and one beyond a kit's capacity not at all:
            // both are marked and named.
            const double amount = QString(r.b).replace(decSep, QLatin1Char('.')).toDouble();
            if (amount == 0) {
                r.qtyMarked = true;
                Read.zeroQtyRows.push_back(i);
            } else if (amount > KitCapacity(r.type)) {
                r.qtyMarked = true;
                Read.overQtyRows.push_back(i);
            }
        }
        if (qtyDiffers) {
            r.qtyMarked = true;
            Read.shownQtyRows.push_back(i);
        }
        const int listRow = AppendBomRow(r);
        if (!r.known) {
            Read.unknownParts.push_back(partRow);
            Read.unknownParts.back().listRow = listRow;
        }
        if (r.refCount > 0) {
            refRow.listRow = listRow;
            Read.refRows.push_back(refRow);
        }
        Read.unresolved += r.known ? 0 : 1;
    }
    return !m_cancelLoad;
}

void frmLoadKit::TakeTypedQty(int Row, QString Qty)
{
    bool fraction = false;
    bool ok = CheckQty(Qty, fraction);
    LV.ItemText(12, Row, Qty);
    const int type = LV.ItemText(1, Row).trimmed().toInt();
    // The checks of the load: pieces whole, components with designators as many as these.
    if (ok && fraction && type != 5)
        ok = false;
    if (ok) {
        const double amount = QString(Qty).replace(QChar(Ses().DecSep > 0 ? Ses().DecSep : ','), QLatin1Char('.')).toDouble();
        ok = amount != 0 && amount <= KitCapacity(type);
    }
    if (ok && type == 4) {
        QString folded;
        kitbom::FoldCase(LV.ItemText(15, Row), folded);
        const qsizetype count = folded.isEmpty() ? 1 : kitbom::DistinctRefDes(folded);
        ok = IsNumberText(Qty, count);
    }
    if (!ok)
        MarkQty(Row);
    else {
        LV.SubItemBackColor(Row, 12, kWhite);
        LV.SubItemForeColor(Row, 12, kKnown);
    }
    // A quantity the kit writer cannot read holds the save back until it is corrected.
    CheckSaveEnable();
}

void frmLoadKit::MarkRefDes(int Row)
{
    LV.SubItemBackColor(Row, 15, kQtyMark);
    LV.SubItemForeColor(Row, 15, 0);
}

int frmLoadKit::AppendBomRow(const BomRow& Row)
{
    // The row's texts go in at once, none of them made for the row alone.
    std::array<QStringView, 16> cells = Row.known ? Row.known->cells : std::array<QStringView, 16>{};
    QString typeText;
    switch (Row.type) {
    case -1: cells[1] = u"-1"; break;
    case 3: cells[1] = u"3"; break;
    case 4: cells[1] = u"4"; break;
    case 5: cells[1] = u"5"; break;
    default: typeText = QString::number(Row.type); cells[1] = typeText; break;
    }
    if (Row.type >= 3 && Row.type <= 5)
        cells[3] = m_types[Row.type - 3];
    if (!Row.known) {
        cells[0] = u"0";
        cells[6] = Row.a;
        cells[8] = u"1";
        cells[14] = u"0";
    }
    cells[10] = QStringView(Row.c).left(60);
    cells[11] = Row.a;
    cells[12] = Row.b;
    cells[13] = Row.c;
    cells[15] = Row.refs;
    // A known row is grey throughout.
    // The item data keeps the sheet row, by which messages name the row.
    const int r = LV.AddItem(cells, -1, 0, 0, Row.sheetRow, -1, Row.known ? kKnown : 0);
    if (!Row.known) {
        m_missingRow = true;
        LV.SubItemsBackColor(r, 0, 10, kUnresolvedBack);
    }
    LV.SubItemForeColor(r, 10, kEditable);
    LV.SubItemsForeColor(r, 11, 13, kKnown);
    if (Row.qtyMarked)
        MarkQty(r);
    if (Row.knownFraction)
        LV.ItemForeColor(r, -1);
    return r;
}

QStringList frmLoadKit::NumbersOverDifferentParts(std::vector<PartRow>& Rows) const
{
    // The rows of one number together, in sheet order; only numbers met more than once are read
    // again from the list (a hash alone does not tell two texts apart).
    std::stable_sort(Rows.begin(), Rows.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    std::vector<std::pair<int, QString>> named; // first sheet row, text
    QString folded, remark, first;
    for (size_t i = 0; i < Rows.size();) {
        size_t end = i + 1;
        while (end < Rows.size() && Rows[end].key == Rows[i].key)
            ++end;
        std::vector<bool> done(end - i, false);
        for (size_t a = i; end - i > 1 && a < end; ++a) {
            if (done[a - i])
                continue;
            kitbom::FoldCase(LV.ItemText(11, Rows[a].listRow), first);
            std::vector<int> sheetRows;
            QString given; // the first remark given, folded
            bool differs = false;
            for (size_t b = a; b < end; ++b) {
                if (done[b - i])
                    continue;
                if (b != a) {
                    kitbom::FoldCase(LV.ItemText(11, Rows[b].listRow), folded);
                    if (folded != first)
                        continue;
                }
                done[b - i] = true;
                sheetRows.push_back(Rows[b].sheetRow);
                if (!Rows[b].remark || differs)
                    continue;
                kitbom::FoldCase(LV.ItemText(13, Rows[b].listRow), remark);
                if (given.isEmpty())
                    given = remark;
                else
                    differs = remark != given;
            }
            if (differs)
                named.emplace_back(sheetRows.front(), LV.ItemText(11, Rows[a].listRow) +
                                                          QStringLiteral(" (строки %1)").arg(kitbom::RowList(sheetRows)));
        }
        i = end;
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (auto& [row, text] : named)
        out << std::move(text);
    return out;
}

bool frmLoadKit::LoadBOM()
{
    if (m_loading)
        return false;
    // The boxes of the load belong to this window, which comes back in front when they close.
    const ui::OwnerScope owner(this);
    m_mnfName = cbMnf->currentText();
    if (cbMnf->currentIndex() < 0 || m_mnfName.isEmpty()) {
        ui::MsgBox(QStringLiteral("Для загрузки необходимо определить производителя"), ui::vbExclamation);
        return false;
    }
    xl::Workbook* book = nullptr;
    bool filling = false; // rows went into the list
    // A load that stops on the way leaves the window as it was before it.
    const auto abandon = [&] {
        if (filling)
            ClearList();
        CloseBook(book);
        cbMnf->setEnabled(true);
    };
    // The load yields to the message loop: the list's editors and the window's close wait until it
    // ends, and the load button cancels it.
    m_loading = true;
    m_cancelLoad = false;
    struct Done {
        frmLoadKit* w;
        ~Done()
        {
            w->m_loading = false;
            w->m_cancelLoad = false;
            w->cmd[0]->setText(LoadCaption());
        }
    } done{this};
    try {
        m_mnfID = mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), m_mnfName);
        if (m_mnfID == 0) {
            ui::MsgBox(QStringLiteral("Новый производитель"), ui::vbExclamation);
            return false;
        }
        ClearList();
        const QString path = mAPI::ShowFileDialog(FileFilter(), QStringLiteral("Открыть файл"), true);
        if (path.isEmpty())
            return false;
        cbMnf->setEnabled(false);
        cmd[0]->setText(QStringLiteral("Прервать"));

        xl::Application& app = TakeApplication();
        book = &app.openWorkbook(path);
        app.activate(*book);
        xl::Worksheet& ws = book->worksheet(1);
        const int lastRow = ws.lastRow();

        const KnownParts known(m_mnfID);
        SheetRead read;
        bool complete = false;
        {
            // The view paints on while the rows are read (it knows of none of them yet); it is
            // held still only while they reach it at once, as the batch ends.
            QWidget* view = LV.hWnd();
            const struct Painting {
                QWidget* view;
                ~Painting() { view->setUpdatesEnabled(true); }
            } painting{view};
            ListAppend batch(LV);
            filling = true;
            complete = ReadBomRows(ws, known, read);
            view->setUpdatesEnabled(false);
        }
        if (!complete) {
            abandon();
            StBar->PanelText(1, QStringLiteral("Загрузка прервана"));
            return false;
        }
        filling = false; // the list is whole

        // Designators met more than once in the sheet, in the order of their first appearance. The
        // keys sorted by hash, text and the order met bring every designator's appearances together,
        // the first one first (a sheet holds mostly distinct ones; texts are compared only where
        // hashes are equal).
        using RefKey = SheetRead::RefKey;
        std::vector<RefKey>& keys = read.refKeys;
        const auto text = [&](const RefKey& k) { return QStringView(read.folded).mid(k.at, k.size); };
        std::sort(keys.begin(), keys.end(), [&](const RefKey& a, const RefKey& b) {
            if (a.hash != b.hash)
                return a.hash < b.hash;
            if (const int c = text(a).compare(text(b)); c != 0)
                return c < 0;
            return std::tie(a.row, a.n) < std::tie(b.row, b.n);
        });
        std::vector<std::vector<const RefKey*>> groups; // each in the order met
        for (size_t i = 0; i < keys.size();) {
            size_t end = i + 1;
            while (end < keys.size() && keys[end].hash == keys[i].hash && text(keys[end]) == text(keys[i]))
                ++end;
            if (end - i > 1) {
                groups.emplace_back();
                for (size_t k = i; k < end; ++k)
                    groups.back().push_back(&keys[k]);
            }
            i = end;
        }
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            return std::tie(a.front()->row, a.front()->n) < std::tie(b.front()->row, b.front()->n);
        });
        QStringList repeated;
        for (const auto& group : groups) {
            // The designator as the sheet wrote it where it was met first.
            const SheetRead::RefRow& firstRow = read.refRows[group.front()->row];
            QString ref;
            quint32 n = 0;
            for (const QStringView r : QStringTokenizer(QStringView(read.refs).mid(firstRow.at, firstRow.size), u','))
                if (n++ == group.front()->n) {
                    ref = r.toString();
                    break;
                }
            std::vector<int> sheetRows;
            for (const RefKey* k : group) {
                const SheetRead::RefRow& row = read.refRows[k->row];
                MarkRefDes(row.listRow);
                if (sheetRows.empty() || sheetRows.back() != row.sheetRow)
                    sheetRows.push_back(row.sheetRow);
            }
            repeated << ref + (sheetRows.size() == 1 ? QStringLiteral(" (строка %1)").arg(sheetRows.front())
                                                     : QStringLiteral(" (строки %1)").arg(kitbom::RowList(sheetRows)));
        }
        m_hasRefDes = !read.refRows.empty();
        // The head rows skipped, and the layout they tell when it is another than the window reads.
        const QString heads = kitbom::HeadRowsReport(ws, read.headRows);

        LV.columnWidth(15, m_hasRefDes ? 80 : 0);
        CloseBook(book);
        // A list that came out empty leaves the manufacturer open to another choice.
        cbMnf->setEnabled(LV.count() == 0);
        setWindowTitle(QStringLiteral("Paking list ") + path + QStringLiteral(" -> Кит"));
        CheckSaveEnable();

        QString report = QStringLiteral("Прочитано строк листа: %1\rЗагружено в список: %2").arg(lastRow).arg(LV.count());
        if (!heads.isEmpty())
            report += QStringLiteral("\r\r") + heads;
        if (!read.titleRows.empty())
            report += QStringLiteral("\r\rПропущены строки над заголовком таблицы: ") + kitbom::RowList(read.titleRows);
        if (!read.noPartRows.empty())
            report += QStringLiteral("\r\rПропущены строки без кода производителя (столбец A): ") + kitbom::RowList(read.noPartRows);
        if (!read.notPlacedRows.empty())
            report += QStringLiteral("\r\rПропущены строки с «-» или «DNP» вместо кода производителя (не устанавливаются): ")
                      + kitbom::RowList(read.notPlacedRows);
        if (!read.errorPartRows.empty())
            report += QStringLiteral("\r\rПропущены строки с ошибкой (#Н/Д, #ЗНАЧ! и т. п.) вместо кода производителя: ")
                      + kitbom::RowList(read.errorPartRows);
        if (!read.longPartRows.empty())
            report += QStringLiteral("\r\rПропущены строки, где в столбце A не код производителя (текст длиннее %1 знаков): ")
                          .arg(kCodeLength)
                      + kitbom::RowList(read.longPartRows);
        if (!read.emptyRows.empty())
            report += QStringLiteral("\rПропущены пустые строки: ") + kitbom::RowList(read.emptyRows);
        if (!read.shownQtyRows.empty())
            report += QStringLiteral("\r\rКоличество в листе показано не так, как записано (взято записанное, отмечено): ")
                      + kitbom::RowList(read.shownQtyRows);
        if (!read.zeroQtyRows.empty())
            report += QStringLiteral("\r\rКоличество 0 (отмечено, в Кит не записывается): ") + kitbom::RowList(read.zeroQtyRows);
        if (!read.overQtyRows.empty())
            report += QStringLiteral("\r\rКоличество больше, чем может содержать Кит (отмечено, Кит с ним не сохранится): ")
                      + kitbom::RowList(read.overQtyRows);
        report += QStringLiteral("\r\rНе найдено в таблице замен: %1").arg(read.unresolved);
        if (!repeated.isEmpty()) {
            constexpr int kShown = 20;
            report += QStringLiteral("\r\rПозиционные обозначения встречаются более одного раза:\r") +
                      QStringList(repeated.mid(0, kShown)).join(QStringLiteral("; "));
            if (repeated.size() > kShown)
                report += QStringLiteral(" … и ещё %1").arg(repeated.size() - kShown);
        }
        // One part number over rows that describe different parts ("nan", "???" of some exports
        // where the number is missing): the save makes one component of them, as of a true repeat.
        const QStringList merged = NumbersOverDifferentParts(read.unknownParts);
        if (!merged.isEmpty()) {
            constexpr int kShown = 20;
            report += QStringLiteral("\r\rОдин код производителя в строках с разными примечаниями (при сохранении — "
                                     "один компонент, количества сложатся):\r") +
                      QStringList(merged.mid(0, kShown)).join(QStringLiteral("; "));
            if (merged.size() > kShown)
                report += QStringLiteral(" … и ещё %1").arg(merged.size() - kShown);
        }
        m_loadReport = report;
        StBar->PanelText(1, QStringLiteral("Загружено: %1 из %2").arg(LV.count()).arg(lastRow));
        ui::MsgBox(report, ui::vbInformation);
        return LV.count() > 0;
    } catch (const std::exception& e) {
        abandon();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation);
        return false;
    }
}

void frmLoadKit::UndoRows()
{
    for (int i = 0; i < LV.count(); ++i) {
        if (!LV.ItemSelected(i) || LV.ItemText(14, i).trimmed().toLongLong() != 0)
            continue;
        SetRowColor(i, 0, 9, -1);
        LV.ItemText(6, i, LV.ItemText(11, i));
        LV.ItemText(7, i, QString());
        LV.ItemText(8, i, QStringLiteral("1"));
        LV.ItemText(10, i, LV.ItemText(13, i));
        // Both texts are replaced: a flag on the old ones means nothing any more.
        LV.SubItemIconIndex(i, 6, -1);
        LV.SubItemIconIndex(i, 7, -1);
    }
    CheckAddEnable();
    CheckApplyEnable();
}

void frmLoadKit::LV_KeyDown(int KeyCode, int Shift)
{
    Ctl().LVActive = &LV;
    Ctl().hwndLVActive = LV.hWnd();
    if (KeyCode == kVkZ && (Ses().CtrlDown || (Shift & 2)) && !m_loading)
        UndoRows();
}

void frmLoadKit::LV_Click(int iItem, int iSubItem, int Button)
{
    ListWindow::ClickList(LV, iItem, iSubItem, Button,
                          [](cListView& List) { Svc().ShowListContextMenu(List, QCursor::pos()); });
}

void frmLoadKit::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width();
    const int h = height();
    cmd[2]->setGeometry(8, 84, 200, 24);
    cmd[0]->setGeometry(std::max(216, w - 168), 84, 160, 24);
    LV.Move(0, kListTop, w, std::max(20, h - kListTop - kStatusHeight));
    StBar->setGeometry(0, std::max(0, h - kStatusHeight), w, kStatusHeight);
}

void frmLoadKit::closeEvent(QCloseEvent* e)
{
    if (m_loading) {
        // The window closes once the load has stopped and the user closes it again.
        CancelLoad();
        e->ignore();
        return;
    }
    if (m_editing)
        EndLVCedit(true);
    // A loaded list is a kit not yet saved (a save empties the list).
    if (LV.count() > 0 && !ConfirmDrop()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void frmLoadKit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing && m_editor != cbEdit[2])
        EndLVCedit(true);
}
