/*
 * Gives an own item a purchased analog through a small modal dialog and stores the pair.
 * CreatePKIKAnalog loads the current component, pre-fills the single dialog instance, runs it and
 * turns its fields into a record for LinkDSIPKI, which looks up what is already stored, asks the
 * user and writes inside one transaction. The dialog reports its result through Tag, "1" for save
 * and "2" for leaving without saving. Its group, class and part number boxes are filled in that
 * order, each from the one before, and the class ID kept beside them decides whether saving is
 * possible.
 */
#include "whereused/frmPKIfromDSI.h"

#include "controls/CellEditor.h"
#include "whereused/frmDPK.h"
#include "whereused/mUse.h"

#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// A text the list lacks gives index -1, which leaves the box with nothing chosen. Setting the
// index from code does not emit activated, so the caller runs cbGrp_Click or cbCls_Click itself
// afterwards to fill the dependent box.
void Select(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    combo->setCurrentIndex(i);
}

} // namespace

namespace mUse {

void CreatePKIKAnalog()
{
    try {
        GetFCD(Ses().FCD);
        ComponentInfo own;
        own.ComponentType = Ses().FCD.ComponentType;
        own.ID = Ses().FCD.ItemID;
        if (mSpcEdit::GetItemData(own) == 0) {
            ui::MsgBox(Ses().FCD.clGroup + QStringLiteral(" ") + Ses().FCD.PartNumb + QStringLiteral(" не найден в Базе"),
                       ui::vbExclamation);
            return;
        }
        // A purchased component with the same part number is proposed as the analog. An empty part
        // number is not looked up, and the dialog then starts from the own item's description.
        ComponentInfo candidate;
        candidate.ComponentType = 3;
        candidate.PartNumb = Ses().FCD.PartNumb;
        const bool hasCandidate = !Ses().FCD.PartNumb.isEmpty() && mSpcEdit::GetItemData(candidate) != 0;

        // Cleared after ShowModal and again in the catch block, so that an exception while the
        // dialog is being filled does not leave the flag set for the session.
        Ses().ModalOpen = true;
        frmPKIfromDSI* dlg = frmPKIfromDSI::Instance();
        mAPI::FillComboGroup(3, dlg->cbGrp, QString(), true);
        if (hasCandidate) {
            Select(dlg->cbGrp, candidate.Group);
            dlg->cbGrp_Click();
            Select(dlg->cbCls, candidate.Class);
            dlg->cbCls_Click();
            dlg->tbDsc->setPlainText(candidate.Descript);
        } else {
            dlg->CurrClsID(0);
            Select(dlg->cbGrp, QStringLiteral("*"));
            dlg->cbGrp_Click();
            dlg->tbDsc->setPlainText(own.Descript);
        }
        // Has to follow the class handler, because cbCls_Click refills this same box. When the
        // text does not change, editTextChanged is not emitted, and the explicit UpdateOK below
        // covers that case.
        dlg->cbPN->setEditText(own.PartNumb);
        dlg->UpdateOK();
        const QString tag = dlg->ShowModal();
        Ses().ModalOpen = false;
        if (tag.toInt() != 1)
            return;
        ComponentInfo rec;
        const QString pn = dlg->cbPN->currentText().trimmed();
        // With the proposed part number left as it was, the candidate goes on with its own ID, and
        // changes to class or description are not used. A different number makes a record with ID
        // 0, which LinkDSIPKI first tries to match with a stored component before creating one.
        if (!hasCandidate || pn != candidate.PartNumb) {
            rec.ComponentType = 3;
            rec.PartNumb = pn;
            rec.ClassID = dlg->CurrClsID();
            rec.Descript = dlg->tbDsc->toPlainText().left(255);
            rec.Format = QStringLiteral("1");
            rec.ID = 0;
        } else {
            rec = candidate;
        }
        LinkDSIPKI(Ses().FCD.CompID, rec);
    } catch (const std::exception& e) {
        Ses().ModalOpen = false;
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mUse:CreatePKIKAnalog"));
    }
}

// The question is asked before the transaction; the component (when new), the pair and the journal
// row are then written together, so that Cancel or an error leaves no component without its pair.
bool LinkDSIPKI(qint64 OwnID, ComponentInfo& Rec)
{
    // Tells the catch block whether a transaction is open: the lookups and the question can fail
    // before BeginTrans, and then there is nothing to roll back.
    bool began = false;
    try {
        ComponentInfo own;
        own.ComponentType = 2;
        own.ID = OwnID;
        mSpcEdit::GetItemData(own);
        if (Rec.ID == 0) {
            // A component of that part number is taken unchanged.
            ComponentInfo existing;
            existing.ComponentType = 3;
            existing.PartNumb = Rec.PartNumb;
            if (!Rec.PartNumb.isEmpty() && mSpcEdit::GetItemData(existing) != 0)
                Rec = existing;
        } else {
            // Of a record with an ID just that ID is kept and the rest is loaded again, so the
            // question and the pair show the part number as stored and not as the caller passed
            // it.
            const qint64 id = Rec.ID;
            Rec = ComponentInfo();
            Rec.ComponentType = 3;
            Rec.ID = id;
            mSpcEdit::GetItemData(Rec);
        }
        const QString head = own.Group + QStringLiteral(" ") + own.PartNumb + QStringLiteral(" ") + own.KodName
            + QStringLiteral("\r\r");
        const qint64 prevID = mMain::GetPKIIDByDSIID(OwnID);
        // The pair is already stored, so there is nothing to ask or write; false here means "not
        // saved", not an error.
        if (Rec.ID != 0 && prevID == Rec.ID)
            return false;
        // One own item per purchased component, as in the analog table.
        if (Rec.ID != 0) {
            const qint64 other = mMain::GetDSIIDByPKIID(Rec.ID);
            if (other != 0 && other != OwnID) {
                ui::MsgBox(QStringLiteral("Компонент ") + Rec.PartNumb + QStringLiteral(" уже используется в таблице ДПК"),
                           ui::vbExclamation, QStringLiteral("Редактирование ДПК"));
                return false;
            }
        }
        QString question;
        QString prevPN;
        if (prevID != 0) {
            prevPN = mMain::GetPNByID(3, prevID);
            question = head + QStringLiteral("Имеется аналог ПКИК \t") + prevPN + QStringLiteral("\rНовый аналог ПКИК \t")
                + Rec.PartNumb + QStringLiteral("\r\rСохранить изменение в Базе?");
        } else {
            question = head + QStringLiteral("Добавить аналог ПКИК ") + Rec.PartNumb + QStringLiteral("?");
        }
        if (ui::MsgBox(question, ui::vbOKCancel | ui::vbExclamation, QStringLiteral(" Редактирование таблицы ДПК"))
            != ui::vbOK)
            return false;

        Ses().WS->BeginTrans();
        began = true;
        // Reached with ID 0 when the part number matched no stored component. The ID is tested
        // again after the creation, and the exception thrown for 0 rolls everything back before
        // StorePair can pair the own item with nothing.
        if (Rec.ID == 0) {
            Rec.ComponentType = 3;
            Rec.KodName = mMain::MakeUniqueKN(3, QStringLiteral("dpk"));
            Rec.Author = Ses().UserName;
            mSpcEdit::CreatrItem(Rec);
            if (Rec.ID == 0)
                throw osl::Error(mSpcEdit::AppErrorNumber(mSpcEdit::kErrRefused),
                                 QStringLiteral("Компонент ") + Rec.PartNumb + QStringLiteral(" не создан"));
        }
        frmDPK::StorePair(OwnID, own.PartNumb, own.KodName, Rec.ID, Rec.PartNumb);
        Ses().WS->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        if (began)
            Ses().WS->Rollback();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmDPK:EndLVCedit"));
        return false;
    }
}

} // namespace mUse

// ================================================================ dialog

frmPKIfromDSI::frmPKIfromDSI()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("PKIKfromDSI"));
    setFixedSize(359, 280); // 5385 x 4200 twips
    // The labels and fields are placed inside the frame, relative to it.
    auto* frame = new QGroupBox(QStringLiteral("ПКИ конструктора"), this);
    frame->setGeometry(24, 16, 313, 193);
    // The given width is a minimum: a label whose text needs 95 pixels where 81 are given becomes
    // 95 wide, so the caption is not cut.
    auto label = [frame](const char* text, int x, int y, int w) {
        auto* l = new QLabel(QString::fromUtf8(text), frame);
        l->setGeometry(x, y, std::max(w, l->sizeHint().width()), 15);
    };
    label("Группа", 32, 30, 81);
    label("Класс", 32, 62, 89);
    label("PartNumber", 32, 93, 81);
    label("Примечание", 32, 120, 65);
    cbGrp = new QComboBox(frame);
    cbGrp->setGeometry(104, 24, 185, 21);
    cbCls = new QComboBox(frame);
    cbCls->setGeometry(104, 56, 185, 21);
    cbPN = new QComboBox(frame);
    cbPN->setEditable(true);
    cbPN->setGeometry(104, 88, 185, 21);
    tbDsc = new QPlainTextEdit(frame);
    tbDsc->setGeometry(104, 120, 185, 57);
    tbDsc->installEventFilter(this);
    cmdOK = new QPushButton(QStringLiteral("Сохранить"), this);
    cmdOK->setGeometry(144, 232, 81, 25);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setGeometry(264, 232, 73, 25);

    // activated fires for a user's choice and not for setCurrentIndex, so filling the boxes from
    // code starts no chain of handlers.
    connect(cbGrp, qOverload<int>(&QComboBox::activated), this, [this](int) { cbGrp_Click(); });
    connect(cbCls, qOverload<int>(&QComboBox::activated), this, [this](int) { cbCls_Click(); });
    connect(cbPN, &QComboBox::editTextChanged, this, [this](const QString&) { UpdateOK(); });
    LimitCellText(tbDsc, 255); // the description column
    connect(cmdOK, &QPushButton::clicked, this, &frmPKIfromDSI::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPKIfromDSI::cmdCancel_Click);

    Ctl().colForms.Add(this);
    Ctl().FormHwnd[22] = this;
}

frmPKIfromDSI::~frmPKIfromDSI() { Ctl().colForms.Remove(this); }

// A class ID of 0 stands for no class chosen, and both a part number and a class are needed before
// saving is allowed.
void frmPKIfromDSI::UpdateOK()
{
    cmdOK->setEnabled(!cbPN->currentText().isEmpty() && m_clsID > 0);
}

// The chosen class belongs to the old group, so its ID is dropped even when filling the class list
// fails; the save button stays disabled until cbCls_Click finds a new one.
void frmPKIfromDSI::cbGrp_Click()
{
    try {
        mAPI::FillComboClass(3, cbCls, cbGrp->currentText(), QString(), false);
        cbCls->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmPKIfromDSI:cbGrp_Click"));
    }
    m_clsID = 0;
    UpdateOK();
}

// A class name that is not found gives ID 0: the part numbers are then left as they are and
// UpdateOK disables saving.
void frmPKIfromDSI::cbCls_Click()
{
    try {
        m_clsID = mMain::GetClassIDByName(3, cbCls->currentText());
        if (m_clsID != 0)
            mAPI::FillComboPN(3, cbPN, QString(), cbCls->currentText(), false, false);
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmPKIfromDSI:cbCls_Click"));
    }
    UpdateOK();
}

// Tag is preset to "2" because the instance is reused and would otherwise still hold the "1" of an
// earlier save.
QString frmPKIfromDSI::ShowModal()
{
    Tag = QStringLiteral("2");
    exec();
    return Tag;
}

void frmPKIfromDSI::cmdOK_Click()
{
    Tag = QStringLiteral("1");
    hide();
    done(1);
}

void frmPKIfromDSI::cmdCancel_Click()
{
    Tag = QStringLiteral("2");
    hide();
    done(0);
}

// The close event is refused and handled as a cancel, so the title bar button takes the same path
// as the cancel button and leaves Tag at "2".
void frmPKIfromDSI::closeEvent(QCloseEvent* e)
{
    e->ignore();
    cmdCancel_Click();
}

// QDialog calls this for Esc, which therefore ends as a cancel too.
void frmPKIfromDSI::reject() { cmdCancel_Click(); }

// Enter is swallowed in the description box, so typing adds no line break to it.
bool frmPKIfromDSI::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == tbDsc && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}
