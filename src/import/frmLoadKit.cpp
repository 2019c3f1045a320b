// The kit loading window: the window itself and the reading of the bill of material.
// Editing rows: frmLoadKit_Edit.cpp; components, replacement-table rows and the kit: frmLoadKit_Save.cpp.

#include "import/frmLoadKit.h"

#include "import/mImport.h"

#include "import/ImportBook.h"
#include "history/HistoryCalls.h"
#include "mainwindow/StatusBar.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/SpcTypes.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

using namespace mImport::xlread;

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

} // namespace

namespace mImport {

frmLoadKit* ShowLoadKit()
{
    auto* w = new frmLoadKit();
    if (!g_colForms.Contains(w)) {
        // The load failed and the program is closing.
        w->deleteLater();
        return nullptr;
    }
    w->show();
    w->raise();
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
        width += kWidths[c];
    }

    QWidget* vp = LV.Viewport();
    tbEdit = new QLineEdit(vp);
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
    connect(tbEditML, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = tbEditML->toPlainText();
        if (t.size() > 255) {
            tbEditML->setPlainText(t.left(255));
            tbEditML->moveCursor(QTextCursor::End);
        }
    });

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

int frmLoadKit::RowState(int Row) const { return LV.SubItemForeColor(Row, 0); }

void frmLoadKit::SetRowColor(int Row, int FirstCol, int LastCol, int Color)
{
    for (int c = FirstCol; c <= LastCol; ++c)
        LV.SubItemForeColor(Row, c, Color);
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
    const QChar sep = g_DecSep > 0 ? QChar(g_DecSep) : QLatin1Char(',');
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
    cmd[2]->setEnabled(false);
    cmd[3]->setEnabled(false);
    // An empty kit is never written from an empty list.
    cmd[4]->setEnabled(false);
}

void frmLoadKit::cmd0_Click()
{
    if (m_loading)
        return;
    if (cmd[0]->text() == LoadCaption()) {
        m_missingRow = false;
        if (LoadBOM())
            cmd[0]->setText(ClearCaption());
        return;
    }
    if (HasPendingRows()) {
        const QString text = QStringLiteral("Все данные в окне будут удалены\r\rВ окне есть несохраненные данные\r\rПродолжить?");
        if (ui::MsgBox(text, ui::vbOKCancel | ui::vbExclamation) == ui::vbCancel)
            return;
    }
    ClearList();
    SetIdleCaption();
    cbMnf->setEnabled(true);
}

bool frmLoadKit::LoadBOM()
{
    if (m_loading)
        return false;
    m_mnfName = cbMnf->currentText();
    if (cbMnf->currentIndex() < 0 || m_mnfName.isEmpty()) {
        ui::MsgBox(QStringLiteral("Для загрузки необходимо определить производителя"), ui::vbExclamation);
        return false;
    }
    xl::Workbook* book = nullptr;
    // The loop yields to the message loop: the load button, the list's editors and the window's
    // close wait until it ends.
    m_loading = true;
    cmd[0]->setEnabled(false);
    struct Done {
        frmLoadKit* w;
        ~Done()
        {
            w->m_loading = false;
            w->cmd[0]->setEnabled(true);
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

        xl::Application& app = TakeApplication();
        book = &app.openWorkbook(path);
        app.activate(*book);
        xl::Worksheet& ws = book->worksheet(1);
        const int lastRow = ws.lastRow();
        QCoreApplication::processEvents();

        m_hasRefDes = false;
        for (int i = 1; i <= lastRow; ++i) {
            QCoreApplication::processEvents();
            ws.range(i, 1, i, 4).select();
            const QString a = CleanCell(ws, i, 1);
            QString b = CleanCell(ws, i, 2);
            const QString c = CleanCell(ws, i, 3);
            const QString d = CleanCell(ws, i, 4);
            if (a.isEmpty())
                continue;
            const QString note = c.left(60);
            QString refDes;
            int requested = -1;
            int count = 1;
            if (!d.isEmpty()) {
                const QStringList parts = d.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                refDes = parts.join(QLatin1Char(','));
                count = int(parts.size());
                requested = 4;
                m_hasRefDes = true;
            }

            ComponentInfo comp;
            comp.ComponentType = requested;
            comp.MnfID = m_mnfID;
            comp.PartMnf = a;
            const bool found = mD28::D28CompInfo(comp);
            int r;
            int type;
            if (found) {
                type = comp.ComponentType;
                r = LV.AddItem(QString::number(comp.ID), -1, 0, 0, 0, -1, kKnown);
                LV.ItemForeColor(r, kKnown);
                LV.ItemText(1, r, QString::number(type));
                PutCompInfo(r, comp);
            } else {
                m_missingRow = true;
                type = requested;
                r = LV.AddItem(QStringLiteral("0"), -1, 0, 0, 0, -1, 0);
                for (int col = 0; col <= 10; ++col)
                    LV.SubItemBackColor(r, col, kUnresolvedBack);
                LV.ItemText(6, r, a);
                LV.ItemText(8, r, QStringLiteral("1"));
            }
            LV.SubItemForeColor(r, 10, kEditable);
            for (int col = 11; col <= 13; ++col)
                LV.SubItemForeColor(r, col, kKnown);
            LV.ItemText(11, r, a);

            if (type == 3) {
                LV.ItemText(3, r, m_types[0]);
            } else if (type == 4) {
                LV.ItemText(3, r, m_types[1]);
                if (QString::number(count) != b)
                    MarkQty(r);
            } else if (type == 5) {
                LV.ItemText(3, r, m_types[2]);
            }

            bool fraction = false;
            if (!CheckQty(b, fraction)) {
                MarkQty(r);
            } else if (fraction) {
                if (!found) {
                    type = 5;
                    LV.ItemText(3, r, m_types[2]);
                } else if (LV.ItemText(3, r) != m_types[2]) {
                    MarkQty(r);
                    LV.ItemForeColor(r, -1);
                }
            }
            LV.ItemText(1, r, QString::number(type));
            LV.ItemText(10, r, note);
            LV.ItemText(12, r, b);
            LV.ItemText(13, r, c);
            LV.ItemText(14, r, QString::number(found ? comp.RecID : 0));
            LV.ItemText(15, r, refDes);
        }

        LV.columnWidth(15, m_hasRefDes ? 80 : 0);
        CloseBook(book);
        // A list that came out empty leaves the manufacturer open to another choice.
        cbMnf->setEnabled(LV.count() == 0);
        setWindowTitle(QStringLiteral("Paking list ") + path + QStringLiteral(" -> Кит"));
        CheckSaveEnable();
        return LV.count() > 0;
    } catch (const std::exception& e) {
        CloseBook(book);
        cbMnf->setEnabled(true);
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
    g_LVActive = &LV;
    g_hwndLVActive = LV.hWnd();
    if (KeyCode == kVkZ && (g_CtrlDown || (Shift & 2)) && !m_loading)
        UndoRows();
}

void frmLoadKit::LV_Click(int iItem, int iSubItem, int Button)
{
    ListWindow::ClickList(LV, iItem, iSubItem, Button, [](cListView& List) {
        const auto& hooks = mHistory::MainHooks();
        if (hooks.ShowListContextMenu)
            hooks.ShowListContextMenu(List, QCursor::pos());
    });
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
        e->ignore();
        return;
    }
    if (m_editing)
        EndLVCedit(true);
    QWidget::closeEvent(e);
}

void frmLoadKit::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_editing && m_editor != cbEdit[2])
        EndLVCedit(true);
}
