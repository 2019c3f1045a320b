/*
 * Runs a modal dialog that lists manufacturer rows and hands one of them back. In mode 0, picking
 * an entry of cbPartNumb refills LV through FillPartMnfArr; in mode 1 the caller supplies the rows
 * through FillLVFromArray. Callers must fill the combo and set CurrRecType and CurrD28ID before
 * SelectPartNumb, because the list fill it starts reads them. OK, Cancel, Esc and the close button
 * end in finish(), which stores Tag and hides the window, so ShowModal can return Tag. The
 * instance is reused between calls, hence the clearing in Use().
 */
#include "replacement/frmEditSpcPartMnf.h"

#include "replacement/ReplacementCalls.h"

#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

namespace {
constexpr int kSlot = 16;
constexpr int kTwipsPerPixel = 15;
} // namespace

frmEditSpcPartMnf* frmEditSpcPartMnf::Use()
{
    frmEditSpcPartMnf* dlg = Instance();
    // A caller that names no row to select gets none of the previous use.
    dlg->CurrD28ID = 0;
    dlg->NewPartMnf.clear();
    dlg->Tag.clear();
    return dlg;
}

bool frmEditSpcPartMnf::IsLoaded() { return Loaded() != nullptr; }

std::pair<qint64, QString> frmEditSpcPartMnf::ChooseRow(int Type, qint64 RowID, const QString& Group,
                                                        const QString& PartNumb, const QString& MUGroup)
{
    frmEditSpcPartMnf* dlg = Use();
    dlg->CurrFormMode = 0;
    dlg->SetMode0Controls(true);
    dlg->setWindowTitle(QStringLiteral("Замена компонента"));
    dlg->CurrRecType = Type;
    dlg->SetTopLV(50);
    dlg->CurrD28ID = RowID;
    mAPI::FillComboPN(Type, dlg->cbPartNumb, Group, QString(), false, false, MUGroup);
    dlg->SelectPartNumb(PartNumb);
    if (dlg->ShowModal() == QLatin1String("2"))
        return {0, QString()};
    // Read after ShowModal, since cmdOk_Click may have replaced the ID with the one it resolved
    // for the placeholder row.
    return {dlg->CurrD28ID, dlg->cbPartNumb->currentText()};
}

frmEditSpcPartMnf::frmEditSpcPartMnf() : QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Замена компоненнта"));
    setModal(true);
    // Sizes are in twips, 15 to a pixel at 96 DPI: 7665 x 3195 gives 511 x 213 pixels.
    resize(7665 / kTwipsPerPixel, 3195 / kTwipsPerPixel);
    Form_Load();
}

frmEditSpcPartMnf::~frmEditSpcPartMnf()
{
    // Form_Unload: the slot keeps its value (the densities window shares it).
    Ctl().colForms.Remove(this);
    LV.Destroy();
}

void frmEditSpcPartMnf::Form_Load()
{
    Label1 = new QLabel(QStringLiteral("PartNumber"), this);
    // The label's text is shown whole on any font: the box moves right when it needs more room.
    const int labelLeft = 240 / kTwipsPerPixel;
    const int labelWidth = std::max(975 / kTwipsPerPixel, Label1->sizeHint().width());
    Label1->setGeometry(labelLeft, 300 / kTwipsPerPixel, labelWidth, 255 / kTwipsPerPixel);
    cbPartNumb = new QComboBox(this);
    cbPartNumb->setEditable(false);
    // With the minimum label width of 65 the box stays at 96, because 16 + 65 + 4 = 85 is less; a
    // label needing 90 pixels moves it to 110.
    cbPartNumb->setGeometry(std::max(1440 / kTwipsPerPixel, labelLeft + labelWidth + 4), 240 / kTwipsPerPixel,
                            3735 / kTwipsPerPixel, 315 / kTwipsPerPixel);
    cmdOk = new QPushButton(QStringLiteral("Далее >>"), this);
    cmdOk->resize(975 / kTwipsPerPixel, 375 / kTwipsPerPixel);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->resize(975 / kTwipsPerPixel, 375 / kTwipsPerPixel);

    LV.Create(this, 0x4D, 0, 0, width(), height(), 0, 0, false, 0);
    LV.SetStyleEx(0x822);
    LV.ImageList(LVSIL_SMALL, Ctl().hImageList);
    if (QTreeView* w = LV.hWnd())
        w->setFont(font());
    LV.AddColumn(0, QStringLiteral("ID "), 0);
    LV.AddColumn(1, QStringLiteral("Производитель"), 120);
    LV.AddColumn(2, QStringLiteral("Код производителя"), 200);
    LV.AddColumn(3, QStringLiteral("Описание"), 170);
    if (CurrFormMode == 0)
        m_topLV = 60;

    Ctl().colForms.Add(this);
    cmdOk->setEnabled(false);
    Ctl().FormHwnd[kSlot] = this;

    connect(cbPartNumb, &QComboBox::activated, this, [this](int) { cbPartNumb_Click(); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(&LV, &cListView::ItemChanged, this, &frmEditSpcPartMnf::LV_ItemChanged);
    layoutControls();
}

void frmEditSpcPartMnf::SetTopLV(float top)
{
    m_topLV = top;
    layoutControls();
}

void frmEditSpcPartMnf::SetMode0Controls(bool visible)
{
    cbPartNumb->setVisible(visible);
    Label1->setVisible(visible);
}

void frmEditSpcPartMnf::layoutControls()
{
    const int w = width();
    const int h = height();
    const int top = int(m_topLV);
    // The lowest 60 pixels are kept for the buttons. At 511 x 213 with top 50 the list is 103 high
    // and the buttons stand at y 173; the max keeps a very low window from giving a negative
    // height.
    LV.Move(0, top, w, std::max(0, h - top - 60));
    cmdOk->move(w - 170, h - 40);
    cmdCancel->move(w - 85, h - 40);
}

void frmEditSpcPartMnf::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    layoutControls();
}

bool frmEditSpcPartMnf::SelectPartNumb(const QString& pn)
{
    // An empty pn takes the first entry; an empty combo gives -1 and leaves the list as it was.
    int index = pn.isEmpty() ? (cbPartNumb->count() > 0 ? 0 : -1) : cbPartNumb->findText(pn, Qt::MatchExactly);
    if (index < 0)
        return false;
    cbPartNumb->setCurrentIndex(index);
    // QComboBox::activated fires on a user's choice but not on setCurrentIndex, so the handler is
    // called by hand.
    cbPartNumb_Click();
    return true;
}

void frmEditSpcPartMnf::cbPartNumb_Click()
{
    LV.Clear();
    const QString pn = cbPartNumb->currentText();
    Array2D<QString> rows;
    int used = 0;
    const int n = mD28::FillPartMnfArr(rows, CurrRecType, 0, pn, used);
    int position = 0;
    if (n > 0) {
        bool found = false;
        for (int i = 1; i <= n; ++i) {
            const int row = LV.AddItem(rows(i, 0), -1, 100);
            LV.ItemText(1, row, rows(i, 1));
            LV.ItemText(2, row, rows(i, 2));
            LV.ItemText(3, row, rows(i, 3));
            // The first row with the wanted ID is preselected; without a match position stays 0,
            // the first row.
            if (!found && rows(i, 0).toLongLong() == CurrD28ID) {
                position = row;
                found = true;
            }
        }
    } else {
        // The placeholder has ID 0 and carries the part number in column 2, where real rows have
        // the manufacturer code. cmdOk_Click relies on both.
        const int row = LV.AddItem(QStringLiteral("0"), -1, 100);
        LV.ItemText(1, row, QStringLiteral("<>"));
        LV.ItemText(2, row, pn);
    }
    LV.SetFocus();
    LV.SetSelectedItem(position, true);
    LV.EnsureVisible(position);
    LV_ItemChanged(position);
}

void frmEditSpcPartMnf::FillLVFromArray(const Array2D<QString>& Arr)
{
    LV.Clear();
    if (Arr.IsAllocated()) {
        for (int i = Arr.LBound(1); i <= Arr.UBound(1); ++i) {
            // Any text in column 4 admits the row; the test is for non-empty, not for a certain
            // mark.
            if (Arr(i, 4).isEmpty())
                continue;
            const int row = LV.AddItem(Arr(i, 0), -1, 100);
            for (int c = 1; c <= 3; ++c)
                LV.ItemText(c, row, Arr(i, c));
        }
    }
    LV_ItemChanged(-1);
}

void frmEditSpcPartMnf::LV_ItemChanged(int)
{
    cmdOk->setEnabled(LV.SelectedCount() > 0);
}

void frmEditSpcPartMnf::cmdOk_Click()
{
    const int row = LV.GetSelectedItem();
    if (row < 0)
        return;
    CurrD28ID = LV.ItemCaption(row).toLongLong();
    NewPartMnf = LV.ItemText(2, row);
    // For the placeholder, NewPartMnf holds the part number, so it can be looked up as PartNumb
    // here. In mode 1 an ID of 0 is handed back unresolved.
    if (CurrFormMode == 0 && CurrD28ID == 0) {
        const qint64 itemID = mAPI::FindItemID(CurrRecType, QStringLiteral("PartNumb"), NewPartMnf);
        if (itemID == 0) {
            // The component went away since the list was filled: no row can be made for it.
            ui::MsgBox(QStringLiteral("Компонент ") + NewPartMnf + QStringLiteral(" не найден в Базе"), ui::vbOKOnly);
            return;
        }
        CurrD28ID = mD28::D28GetIDforPasteID(CurrRecType, itemID);
        // A failed resolution has shown its box; the dialog stays open rather than hand back row 0.
        if (CurrD28ID == 0)
            return;
    }
    finish(QStringLiteral("1"));
}

void frmEditSpcPartMnf::cmdCancel_Click() { finish(QStringLiteral("2")); }

void frmEditSpcPartMnf::finish(const QString& tag)
{
    Tag = tag;
    // Hiding a modal QDialog ends its exec() loop, which lets ShowModal go on; Tag must be set
    // before that.
    hide();
}

void frmEditSpcPartMnf::reject() { finish(QStringLiteral("2")); }

void frmEditSpcPartMnf::closeEvent(QCloseEvent* e)
{
    if (m_unloading) {
        e->accept();
        return;
    }
    e->ignore();
    finish(QStringLiteral("2"));
}

QString frmEditSpcPartMnf::ShowModal()
{
    // Preset to cancel, so a loop that ends without finish() is not taken for OK.
    Tag = QStringLiteral("2");
    Ses().ModalOpen = true;
    exec();
    Ses().ModalOpen = false;
    return Tag;
}
