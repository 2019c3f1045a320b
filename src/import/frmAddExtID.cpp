/*
 * Runs a modal list in which the user picks an external code for one record, then has
 * UpdateExtIDlink store the choice. AddExtID takes the dialog from FormHwnd[18] or makes one,
 * refills its list, presets the tag to "2" and calls exec. The tag, not the result of exec,
 * decides the outcome: cmdOK_Click stores the code and sets "1", while the cancel button, Esc and
 * the close button all end in cmdCancel_Click with "2". The grey background marks the present code
 * as not choosable and is read back as that state.
 */
#include "import/frmAddExtID.h"

#include "controls/cListView.h"
#include "import/mImport.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTreeView>

namespace {
// At 15 twips to the pixel, 975 / 15 = 65 and 375 / 15 = 25.
constexpr int kButtonW = 65, kButtonH = 25; // 975 x 375 twips
}

frmAddExtID::frmAddExtID(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Form1"));
    LV = new cListView(this);
    LV->Create(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS, 0, 0, 430, 153);
    LV->FullRowSelect(true);
    LV->TrackSelect(false);
    if (Ctl().hImageList)
        LV->ImageList(LVSIL_SMALL, Ctl().hImageList);
    LV->AddColumn(0, QStringLiteral("ExtID"), 100);
    LV->AddColumn(1, QStringLiteral("Наименование"), 300);
    connect(LV, &cListView::ItemChanged, this, [this](int) { LV_ItemChanged(); });
    // The handler only recomputes the button from the current selection, so running twice for one
    // change does no harm.
    if (QTreeView* view = LV->hWnd(); view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { LV_ItemChanged(); });

    cmdOK = new QPushButton(QStringLiteral("Далее >>"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdOK->resize(kButtonW, kButtonH);
    cmdCancel->resize(kButtonW, kButtonH);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    cmdOK->setEnabled(false);

    Ctl().colForms.Add(this);
    Ctl().FormHwnd[18] = this;
    resize(LV->ColumnPixels(0) + LV->ColumnPixels(1) + 30, 213); // 3195 twips
}

frmAddExtID::~frmAddExtID()
{
    Ctl().colForms.Remove(this);
}

void frmAddExtID::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int w = width(), h = height();
    // At the opening height of 213 the list gets 153 pixels and the buttons, starting at 173, end
    // at 198.
    LV->Move(0, 0, w, qMax(0, h - 60));
    cmdOK->move(w - 170, h - 40);
    cmdCancel->move(w - 85, h - 40);
}

void frmAddExtID::FillList(const QString& CurrentCode)
{
    LV->Clear();
    cmdOK->setEnabled(false);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ExtID, ExtName FROM ExtDbData WHERE flUse=0 ORDER BY ExtName"));
    if (rs.Eof())
        return; // no free code: nothing can be chosen
    mImport::ExtDbRec cur;
    cur.ExtID = CurrentCode;
    QString curName;
    if (mImport::GetExtDbRec(cur))
        curName = cur.ExtName;
    int row = LV->AddItem(CurrentCode, -1, 0);
    LV->SubItemCaption(row, 1, curName);
    LV->SubItemBackColor(row, 0, kGreyRow);
    LV->SubItemBackColor(row, 1, kGreyRow);
    // When the record has no code, the grey row above already stands for "<>", so a second one is
    // not added.
    if (CurrentCode != QStringLiteral("<>")) {
        row = LV->AddItem(QStringLiteral("<>"), -1, 0);
        LV->SubItemCaption(row, 1, QStringLiteral("ExtID отсутствует"));
    }
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString code = mMain::NzStr(rs.Fields(0));
        if (code == QStringLiteral("<>"))
            continue; // offered above already
        row = LV->AddItem(code, -1, 0);
        LV->SubItemCaption(row, 1, mMain::NzStr(rs.Fields(1)));
    }
}

void frmAddExtID::LV_ItemChanged()
{
    const int sel = LV->GetSelectedItem();
    cmdOK->setEnabled(sel >= 0 && LV->SubItemBackColor(sel, 0) != kGreyRow);
}

void frmAddExtID::cmdOK_Click()
{
    const int sel = LV->GetSelectedItem();
    // The same test as in LV_ItemChanged, so the grey row is refused here whatever state the
    // button is in.
    if (sel < 0 || LV->SubItemBackColor(sel, 0) == kGreyRow)
        return;
    // Code and tag must be set before done() ends exec, because AddExtID reads both right after
    // it.
    m_currExtID = LV->ItemCaption(sel);
    m_tag = QStringLiteral("1");
    hide();
    done(QDialog::Accepted);
}

void frmAddExtID::cmdCancel_Click()
{
    m_tag = QStringLiteral("2");
    hide();
    done(QDialog::Rejected);
}

void frmAddExtID::reject()
{
    cmdCancel_Click();
}

void frmAddExtID::closeEvent(QCloseEvent* e)
{
    // The close is refused because done() hides the dialog and ends exec itself; the object stays
    // for the next choice.
    e->ignore();
    cmdCancel_Click();
}

namespace mImport {

// Returns the code the record is left with: CurrentCode after a cancel or an exception, otherwise
// what UpdateExtIDlink gives back.
QString AddExtID(int Type, qint64 RecordID, const QString& CurrentCode)
{
    QString result = CurrentCode;
    try {
        Ses().ModalOpen = true;
        // An empty slot casts to null; the constructor then enters the new dialog in slot 18,
        // where the next call finds it.
        auto* dlg = qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data());
        if (!dlg)
            dlg = new frmAddExtID();
        dlg->cmdOK->setEnabled(false);
        dlg->FillList(CurrentCode);
        // A dialog ended by anything but its buttons chose nothing, whatever the last choice was.
        dlg->Tag(QStringLiteral("2"));
        dlg->exec();
        Ses().ModalOpen = false;
        if (dlg->Tag().toInt() != 2)
            result = UpdateExtIDlink(Type, CurrentCode, dlg->CurrExtID(), RecordID);
    } catch (const std::exception& e) {
        Ses().ModalOpen = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mImport:AddExtID"));
    }
    return result;
}

} // namespace mImport
