/*
 * Shows the composition of an assembly as a tree, read from the database level by level, and
 * exports it to Excel. CurrentAssmID starts a new tree through FillTV, which adds only the root;
 * when a node opens, TV_Expanding calls ExpandTVItem, which gathers the lines with
 * GetShortSpcArray and adds them as children. Each node carries its component ID as item data and
 * its kind as tool-tip text, and the key handler reads both back. The export rebuilds its columns
 * by splitting the node texts at the separator they were joined with.
 */
#include "mainwindow/frmAssmTree.h"

#include "controls/StatusBar.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"

#include "controls/mImageLists.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "technology/mTechnolog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTreeView>

#include <cmath>

namespace {

constexpr int kStatusHeight = 30;

// NodeText and FillTV join the parts of a node with it and ExportTreeToExcel splits there, so a
// change of separator or of the order of parts moves the exported columns.
const QString kSep = QStringLiteral("   ");

enum : int { VK_F4 = 0x73, VK_F = 0x46, VK_T = 0x54 };
constexpr int kShift = 1, kCtrl = 2;

QString ErrText(const std::exception& e)
{
    // Tested first because an Excel error carries its own text; everything else gets the general
    // description.
    if (const auto* xe = dynamic_cast<const xl::Error*>(&e))
        return xe->text();
    return mMain::ErrDescription(e);
}

// An amount as the tree shows it: whole numbers without a fraction, others with the locale's
// decimal separator.
QString QuantityText(const QVariant& v)
{
    if (dao::IsNull(v))
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    // 2.0 becomes "2". Below 9.0e15 a double still holds every whole number exactly and the cast
    // to qint64 cannot overflow.
    if (std::floor(d) == d && std::fabs(d) < 9.0e15)
        return QString::number(static_cast<qint64>(d));
    // Fifteen digits hide the binary rounding tail, so 0.1 stays "0.1"; with a comma as separator,
    // 2.5 becomes "2,5".
    QString s = QString::number(d, 'g', 15);
    if (Ses().DecSep > 0)
        s.replace(QLatin1Char('.'), QChar(Ses().DecSep));
    return s;
}

// Finds a column whether or not the query qualifies its name: "PartID" also matches "Spc.PartID".
// The full name is tried on all fields first, so an exact match wins over an earlier qualified
// one. A missing column throws, and GetShortSpcArray reports it.
int FieldIndex(const dao::Recordset& rs, const QString& name)
{
    const int n = rs.FieldCount();
    for (int i = 0; i < n; ++i)
        if (rs.FieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    const QString tail = QLatin1Char('.') + name;
    for (int i = 0; i < n; ++i)
        if (rs.FieldName(i).endsWith(tail, Qt::CaseInsensitive))
            return i;
    throw osl::RuntimeError(dao::errItemNotFound);
}

QString Normalized(const QVariant& v)
{
    QString s = mMain::NzStr(v);
    return mMain::NormalizeText(s);
}

// A quantity cell of the export: a number when the text reads as one (fractions with the locale's
// separator), the text otherwise. Whole numbers are not limited to 16 bits.
QVariant QuantityValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    const QChar sep = Ses().DecSep > 0 ? QChar(Ses().DecSep) : QLatin1Char('.');
    bool ok = false;
    if (t.contains(sep)) {
        QString d = t;
        d.replace(sep, QLatin1Char('.'));
        const double v = d.toDouble(&ok);
        if (ok)
            return v;
    } else {
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        const double dv = t.toDouble(&ok);
        if (ok)
            return dv;
    }
    return text;
}

} // namespace

// ================================================================ loading

frmAssmTree* frmAssmTree::Loaded() { return qobject_cast<frmAssmTree*>(Ctl().FormHwnd[kFormSlot].data()); }

frmAssmTree* frmAssmTree::Load()
{
    // The constructor puts the window into its FormHwnd slot through Form_Load, which is where
    // Loaded looks, so the result of new is not needed.
    if (!Loaded())
        new frmAssmTree();
    return Loaded();
}

frmAssmTree* frmAssmTree::Open(qint64 AssmID)
{
    frmAssmTree* w = Load();
    // Rebuilds the tree even when the same assembly is already shown, and shows the window; the
    // next call only brings it to the front.
    w->CurrentAssmID(AssmID);
    AssmCalls::SetWindowToFront(w);
    return w;
}

frmAssmTree::frmAssmTree(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Дерево состава"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    Form_Load();
}

frmAssmTree::~frmAssmTree()
{
    // Form_Unload
    m_tv.Destroy();
    Ctl().colForms.Remove(this);
    if (Ctl().FormHwnd[kFormSlot] == this)
        Ctl().FormHwnd[kFormSlot] = nullptr;
}

void frmAssmTree::Form_Load()
{
    Ctl().colForms.Add(this);
    Ctl().FormHwnd[kFormSlot] = this;

    resize(400, 500);
    const int style = TV::TVS_HASBUTTONS | TV::TVS_HASLINES | TV::TVS_LINESATROOT | TV::TVS_SHOWSELALWAYS |
                      TV::TVS_SINGLEEXPAND; // 0x427
    m_tv.Create(this, style, 0, 0, width(), height() - kStatusHeight, 15, 0, TV::WS_EX_CLIENTEDGE);
    m_tv.ImageList(TV::TVSIL_NORMAL, Ctl().hImageList);
    if (QTreeView* tree = m_tv.hWnd())
        tree->setFont(font());

    StBarForm = new StatusBar(this);
    // Panels are addressed by the order in which they are added: 1 is the Excel button, which
    // StBarForm_PanelClick tests for, and 2 is the text field the export clears.
    StBarForm->AddPanel(QStringLiteral("Excel"), QStringLiteral("Дерево в Excel"), StatusBar::sbrRaised, 60);
    StBarForm->AddPanel(QString(), QString(), StatusBar::sbrInset, 60, true);
    // The button stays hidden until FillTV has put a tree in the window.
    StBarForm->PanelVisible(1, false);
    connect(StBarForm, &StatusBar::PanelClick, this, &frmAssmTree::StBarForm_PanelClick);

    connect(&m_tv, &cTreeView::Expanding, this, &frmAssmTree::TV_Expanding);
    connect(&m_tv, &cTreeView::KeyDown, this, &frmAssmTree::TV_KeyDown);
    StBarForm->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
}

void frmAssmTree::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int h = std::max(0, height() - kStatusHeight);
    m_tv.Move(0, 0, width(), h);
    // The test covers a resize that arrives before Form_Load has created the bar.
    if (StBarForm)
        StBarForm->setGeometry(0, h, width(), kStatusHeight);
}

void frmAssmTree::closeEvent(QCloseEvent* e)
{
    // The user's close only hides the window; it stays loaded until the program ends.
    e->ignore();
    hide();
}

// ================================================================ status bar

void frmAssmTree::StBarForm_PanelClick(int Index)
{
    // Drops clicks on other panels and any click that arrives while an export is running.
    if (Index != 1 || m_exporting || StBarForm->PanelBevel(1) != StatusBar::sbrRaised)
        return;
    m_exporting = true;
    StBarForm->PanelBevel(1, StatusBar::sbrInset);
    // The export blocks the event loop, so a queued update would not be drawn until it ended.
    // repaint draws the pressed button at once, and the pause keeps it visible even when the
    // export is quick.
    StBarForm->repaint();
    QThread::msleep(100);
    ExportTreeToExcel();
    // Reached after a failed export too, because ExportTreeToExcel catches the error and returns
    // false; otherwise the button would stay pressed and dead.
    StBarForm->PanelBevel(1, StatusBar::sbrRaised);
    m_exporting = false;
}

// ================================================================ the tree

void frmAssmTree::CurrentAssmID(qint64 ID)
{
    // Must be set before FillTV, which reads it.
    m_assmID = ID;
    FillTV();
}

void frmAssmTree::FillTV()
{
    ComponentInfo comp;
    // Kind and ID tell GetComponentInfo what to look up; the signature, part number and name used
    // below come back in the same structure.
    comp.ComponentType = 1;
    comp.ID = m_assmID;
    mSpcEdit::GetComponentInfo(comp);

    m_tv.Clear();
    const int level = comp.Signature;
    const QString text = comp.PartNumb + kSep + mTechnolog::FormatKodName(comp.KodName);
    // The signature level is the icon index, and the selected icon lies IconSelectedOffset further
    // on. The tip text "1" marks the node as an assembly for NodeKind.
    const int hRoot = m_tv.AddItem(0, TV::TVI_ROOT, text, static_cast<int>(m_assmID), level,
                                   level + mImageList::IconSelectedOffset, QStringLiteral("1"), false);
    try {
        // No children are read yet; the expand button only announces them, and TV_Expanding loads
        // them when the node is opened. If the check fails, the root stays without a button.
        if (hRoot && !mSpcEdit::IsSpcEmpty(m_assmID, 1))
            m_tv.SetTVItemButton(m_tv.hWnd(), hRoot, true);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmAssmTree:FillTV"));
    }
    // TV_KeyDown ignores most keys without a selected node, so the root is selected at once.
    m_tv.ItemSelect(hRoot);
    StBarForm->PanelVisible(1, true);
    show();
}

void frmAssmTree::TV_Expanding(int hItem, int Action, int& Cancel)
{
    Q_UNUSED(Cancel);
    if (Action == TV::TVE_EXPAND)
        ExpandTVItem(hItem);
}

QString frmAssmTree::NodeText(const Array2D<QString>& Spc, int Row)
{
    // The order is part number, name, amount, unit. Section 5 has an empty name, so two separators
    // stand side by side and its amount is still the third part when the export splits the text.
    // Section 0 ends after the name.
    const int kind = Spc(Row, colSection).toInt();
    QString text = Spc(Row, colPN) + kSep + Spc(Row, colKN);
    if (kind >= 1 && kind <= 4)
        text += kSep + Spc(Row, colAmount) + kSep + QStringLiteral("шт");
    else if (kind == 5)
        text += kSep + Spc(Row, colAmount) + kSep + Spc(Row, colMU);
    return text;
}

void frmAssmTree::ExpandTVItem(int hItem)
{
    Array2D<QString> spc(0, 100, 0, 8);
    const qint64 assmID = m_tv.itemData(hItem);
    // Index of the last row in use, -1 for none. Each GetShortSpcArray call appends after it and
    // returns the new value.
    int last = -1;
    dao::Recordset ownLines; // documents, parts and assemblies from one statement
    // The order here is the order of the children, with assemblies last. Sections 0, 2 and 1 share
    // ownLines, so their statement runs once.
    for (int section : {0, 2, 3, 4, 5, 1})
        last = GetShortSpcArray(section, assmID, spc, last, &ownLines);

    for (int r = 0; r <= last; ++r) {
        // Only sections 1 and 2 set an icon. It also decides below whether the node is checked for
        // a composition of its own.
        const QString& icon = spc(r, colIcon);
        const int image = icon.isEmpty() ? kNoImage : icon.toInt();
        const int selImage = icon.isEmpty() ? kNoImage : image + mImageList::IconSelectedOffset;
        const qint64 id = spc(r, colPartID).toLongLong();
        const int h = m_tv.AddItem(hItem, TV::TVI_LAST, NodeText(spc, r), static_cast<int>(id), image, selImage,
                                   spc(r, colSection), false);
        if (h && !icon.isEmpty()) {
            try {
                if (!mSpcEdit::IsSpcEmpty(id, 1))
                    m_tv.SetTVItemButton(m_tv.hWnd(), h, true);
            } catch (const std::exception& e) {
                ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmAssmTree:ExpandTVItem"));
                // Ends at the first failure, so one database error brings one message and not one
                // for each remaining row.
                return;
            }
        }
    }
}

int frmAssmTree::GetShortSpcArray(int Section, qint64 AssmID, Array2D<QString>& Spc, int Last,
                                  dao::Recordset* ownLines)
{
    // The own sections take the lines of their class group from the own lines, read once.
    static const char* const kTails[6] = {
        " ORDER BY SpcP.PartNumb",
        " ORDER BY SpcP.PartNumb",
        " ORDER BY SpcP.PartNumb",
        " ORDER BY ClsP.clGroup, ClsP.clName, SpcP.PartNumb",
        " ORDER BY ClsP.clGroup, ClsP.clName,  SpcP.PartNumb",
        " ORDER BY SpcP.PartNumb",
    };
    // Also keeps the index into kTails valid.
    if (Section < 0 || Section > 5)
        return Last;
    // Sections 0, 1 and 2 read the same statement and are told apart by class group further down.
    // Their sort tails are equal, so it does not matter which of them opens the shared lines.
    const int type = Section <= 2 ? 2 : Section;
    int row = Last;
    try {
        if (!Ses().DB)
            throw osl::Error(dao::errCannotOpenFile, QStringLiteral("Нет открытой базы данных"));
        dao::Recordset local;
        const bool shared = Section <= 2 && ownLines;
        dao::Recordset& rs = shared ? *ownLines : local;
        // The first own section opens the lines; the next ones find them at the end, where the
        // last loop stopped, and go back to the start, which a snapshot allows. An empty recordset
        // is at Bof and Eof together, as in DAO, and is left where it is.
        if (!rs.IsOpen())
            rs = Db().OpenRecordset(Ses().sqlSpc[size_t(type)] + QStringLiteral(" WHERE Spc.AssmID = ?") +
                                         QString::fromUtf8(kTails[Section]),
                                     {AssmID}, dao::dbOpenSnapshot);
        else if (rs.Eof() && !rs.Bof())
            rs.MoveFirst();
        const int fPart = FieldIndex(rs, QStringLiteral("PartID"));
        const int fGroup = FieldIndex(rs, QStringLiteral("clGroup"));
        const int fClass = FieldIndex(rs, QStringLiteral("ClsP.clName"));
        const int fPN = FieldIndex(rs, QStringLiteral("SpcP.PartNumb"));
        const int fKN = FieldIndex(rs, QStringLiteral("SpcP.KodName"));
        // -1 marks a field this section does not use. Section 4 needs no amount field because it
        // counts its records instead.
        const int fAmount = Section == 4 || Section == 0 ? -1 : FieldIndex(rs, QStringLiteral("Amount"));
        const int fMU = Section == 5 ? FieldIndex(rs, QStringLiteral("Spc.MU")) : -1;
        const int fSign = Section == 1 || Section == 2 ? FieldIndex(rs, QStringLiteral("SpcP.Signature")) : -1;

        QHash<qint64, int> designatorRows; // PartID -> row, for the lines of this call (section 4)
        for (; !rs.Eof(); rs.MoveNext()) {
            const QVariant partVar = rs.Fields(fPart);
            const qint64 partID = dao::IsNull(partVar) ? 0 : partVar.toLongLong();
            if (Section <= 2 && mSpcEdit::OwnSectionOfGroup(mMain::NzStr(rs.Fields(fGroup))) != Section)
                continue;
            // Section 4 folds records of one component into a single row. Three records with
            // PartID 7 give one row: the first sets the amount to "1", the other two raise it to
            // "2" and "3". Records with a Null PartID share the key 0 and are folded in the same
            // way.
            if (Section == 4) {
                const auto it = designatorRows.constFind(partID);
                if (it != designatorRows.constEnd()) {
                    QString& q = Spc(it.value(), colAmount);
                    q = QString::number(q.toLongLong() + 1);
                    continue;
                }
            }
            ++row;
            // The array starts with rows 0 to 100, so row 101 is the first that makes it grow.
            if (row > Spc.UBound(1))
                mMain::GrowRowsStr(Spc, 100);
            Spc(row, colPartID) = QString::number(partID);
            Spc(row, colSection) = QString::number(Section);
            Spc(row, colGroup) = mMain::NzStr(rs.Fields(fGroup));
            Spc(row, colClass) = mMain::NzStr(rs.Fields(fClass));
            Spc(row, colPN) = Normalized(rs.Fields(fPN));
            Spc(row, colKN) = Section == 5 ? QString() : mTechnolog::FormatKodName(Normalized(rs.Fields(fKN)));
            Spc(row, colAmount) = Section == 4 ? QStringLiteral("1")
                                  : fAmount >= 0 ? QuantityText(rs.Fields(fAmount))
                                                 : QString();
            Spc(row, colMU) = fMU >= 0 ? mMain::NzStr(rs.Fields(fMU)) : QString();
            if (fSign >= 0) {
                const QVariant s = rs.Fields(fSign);
                const int level = dao::IsNull(s) ? 0 : s.toInt();
                // Assemblies use the level as the icon index; parts use a block that starts at
                // IconPartLevel0, so level 2 gives IconPartLevel0 + 2.
                Spc(row, colIcon) = QString::number(Section == 1 ? level : level + mImageList::IconPartLevel0);
            } else {
                // Needed because rows are reused: a section that failed partway may have left its
                // icon here.
                Spc(row, colIcon).clear();
            }
            if (Section == 4)
                designatorRows.insert(partID, row);
        }
        // The shared lines stay open for the next own section.
        if (!shared)
            rs.Close();
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmAssmTree:GetShortSpcArray"));
        // The rows of this section are dropped; the earlier sections stay.
        return Last;
    }
    return row;
}

// ================================================================ keys

int frmAssmTree::NodeKind(int hItem) const
{
    bool ok = false;
    // The tip holds the kind that FillTV or ExpandTVItem stored; a text that is not a number gives
    // -1.
    const int kind = m_tv.GetToolTipByItem(hItem).trimmed().toInt(&ok);
    return ok ? kind : -1;
}

void frmAssmTree::TV_KeyDown(int KeyCode, int Shift)
{
    if (KeyCode == 0x1B && Shift == 0) { // Esc closes the window, as any viewer's
        close();
        return;
    }
    const int h = m_tv.ItemSelected();
    if (h == 0)
        return;
    const int kind = NodeKind(h);
    const qint64 id = m_tv.itemData(h);
    try {
        // Modifiers are compared as a whole, so F4 works with none held and Ctrl+Shift+F does
        // nothing. F4 accepts only assemblies and parts.
        if (KeyCode == VK_F4 && Shift == 0 && (kind == 1 || kind == 2)) {
            ComponentInfo comp;
            comp.ID = id;
            comp.ComponentType = kind;
            // The node holds just one joined text, so the part number and name are read again by
            // ID and kind; a result of 0 opens nothing.
            if (mSpcEdit::GetItemData(comp) == 0)
                return;
            if (QWidget* w = Svc().ShowComposit(comp.ID, comp.PartNumb, comp.KodName, kind))
                AssmCalls::SetWindowToFront(w);
        } else if (KeyCode == VK_F && Shift == kCtrl) {
            Svc().FindUse(kind, id, false);
        } else if (KeyCode == VK_T && Shift == kShift && kind == 1 &&
                   rights::EditsTechData(Ses().UserRights)) {
            Svc().SetTechData(id);
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmAssmTree:TV_KeyDown"));
    }
}

// ================================================================ export

bool frmAssmTree::ExportTreeToExcel()
{
    xl::Workbook* book = nullptr;
    try {
        // The application is created by the first export and kept in Ctl() for later ones.
        if (!Ctl().xlApp)
            Ctl().xlApp = std::make_shared<xl::Application>();
        xl::Application& app = *Ctl().xlApp;
        book = &app.addWorkbook();
        book->setTitle(QStringLiteral("Дерево состава"));
        xl::Worksheet& ws = book->worksheet(1);

        QStringList nodes;
        m_tv.EnumItems(nodes, 0, 0, false);
        const int n = nodes.size();
        constexpr int kCols = 5;

        // Row 0 takes the headings and node i goes to row i + 1, hence n + 1 rows.
        std::vector<std::vector<QVariant>> table(size_t(n) + 1, std::vector<QVariant>(kCols));
        const QStringList heads = QStringLiteral("Уровень,Обозначение,Наименование,Кол.,Ед.измер.").split(QLatin1Char(','));
        for (int c = 0; c < kCols; ++c)
            table[0][size_t(c)] = heads.value(c);
        const QChar nul(u'\0');
        for (int i = 0; i < n; ++i) {
            // An entry holds the node text, a NUL and the level. With level 1 and the parts A, B,
            // 4 and шт the row becomes 1, A, B, 4, шт; only the amount goes through QuantityValue,
            // so that Excel gets a number.
            const QStringList entry = nodes.at(i).split(nul);
            std::vector<QVariant>& row = table[size_t(i) + 1];
            row[0] = entry.value(1).toLongLong();
            const QStringList parts = entry.value(0).split(kSep);
            for (int p = 0; p < parts.size() && p + 1 < kCols; ++p)
                row[size_t(p) + 1] = p == 2 ? QuantityValue(parts.at(p)) : QVariant(parts.at(p));
        }

        xl::Range block = ws.range(1, 1, n + 1, kCols);
        block.setBorder(xl::xlEdgeRight, xl::xlThin)
            .setBorder(xl::xlEdgeTop, xl::xlThin)
            .setBorder(xl::xlEdgeBottom, xl::xlThin)
            .setBorder(xl::xlInsideVertical, xl::xlThin)
            .setVerticalAlignment(xl::xlCenter)
            .setHorizontalAlignment(xl::xlLeft)
            .setFontSize(8)
            .setNumberFormat(QStringLiteral("@"));
        // The block was set to text format, which keeps Excel from reading part numbers as numbers
        // or dates. Level and amount return to General, so these two calls must follow the
        // block's.
        ws.columns(1).setNumberFormat(QStringLiteral("General"));
        ws.columns(4).setNumberFormat(QStringLiteral("General"));
        xl::Range head = ws.range(1, 1, 1, kCols);
        head.setBorder(xl::xlEdgeTop, xl::xlThin).setBorder(xl::xlEdgeBottom, xl::xlThin);

        ws.setValues(1, 1, table);
        // Fitting measures the contents, so it has to come after the values are written.
        block.autoFitColumns();
        block.autoFitRows();
        StBarForm->PanelText(2, QString());
        app.setVisible(true);
        return true;
    } catch (const std::exception& e) {
        // The broken workbook is dropped, so that the next export does not show it as well; the
        // application stays usable.
        if (book && Ctl().xlApp)
            Ctl().xlApp->closeWorkbook(*book);
        book = nullptr;
        if (frmSplash::Loaded())
            frmSplash::Unload();
        ui::MsgBox(ErrText(e));
        return false;
    }
}
