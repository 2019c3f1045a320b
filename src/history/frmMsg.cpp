/*
 * Builds a fixed-size message dialog and keeps its Send button in step with the input. Ticking
 * recipients and typing text each set one flag, and updateSend enables the button when both are
 * up. Send and Cancel end the same way: hide, leave the outcome in Tag, then finish the dialog
 * with the matching result code.
 */
#include "history/frmMsg.h"

#include "controls/CellEditor.h"
#include "controls/PictureBox.h"
#include "startup/ProgramState.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Twips of the dialog's design at 15 twips per pixel.
QRect Tw(int x, int y, int w, int h) { return QRect(x / 15, y / 15, w / 15, h / 15); }
} // namespace

frmMsg::frmMsg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmMsg"));
    setWindowTitle(QStringLiteral("Сообщение"));
    // Comes to 447 by 336 pixels. The size is fixed because the children have set places and no
    // layout would move them.
    setFixedSize(6705 / 15, 5040 / 15);
    Label1 = new QLabel(QStringLiteral("Сборочная единица"), this);
    Label1->setGeometry(Tw(360, 120, 5055, 255));
    PicInfo = new PictureBox(this);
    PicInfo->setGeometry(Tw(360, 360, 6015, 1575));
    lbUser = new QLabel(QStringLiteral("Кому"), this);
    lbUser->setGeometry(Tw(360, 2160, 1095, 195));
    List1 = new QListWidget(this);
    List1->setGeometry(Tw(360, 2400, 2415, 1410));
    lbKN = new QLabel(QStringLiteral("Текст сообщения"), this);
    lbKN->setGeometry(Tw(3000, 2160, 2535, 195));
    tbMsg = new QPlainTextEdit(this);
    tbMsg->setGeometry(Tw(3000, 2400, 3375, 1410));
    // Lines wrap at the box's width: a message is read without scrolling sideways.
    tbMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tbMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    cmdSend = new QPushButton(QStringLiteral("Отправить"), this);
    cmdSend->setGeometry(Tw(1680, 4200, 1335, 495));
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setGeometry(Tw(3720, 4200, 1335, 495));

    // Recipients: every user of the list but oneself.
    for (const QString& name : Ses().UserList) {
        if (name == Ses().UserName)
            continue;
        auto* it = new QListWidgetItem(name, List1);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // An item shows its check box only once it has a check state, so the unticked state is set
        // explicitly. The itemChanged handler is connected later and does not run for these calls.
        it->setCheckState(Qt::Unchecked);
    }
    // Paired with the Remove in the destructor, so that the collection does not keep a pointer to
    // a destroyed dialog.
    Ctl().colForms.Add(this);

    // Looks at the whole list, not just the changed item: unticking one of two recipients must
    // leave Send available.
    connect(List1, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { flagTo(!Ticked().isEmpty()); });
    LimitCellText(tbMsg, kMaxLen);
    connect(tbMsg, &QPlainTextEdit::textChanged, this, [this] { flagMsg(!tbMsg->toPlainText().isEmpty()); });
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Both flags start false, so the dialog opens with Send disabled.
    updateSend();
}

frmMsg::~frmMsg() { Ctl().colForms.Remove(this); }

void frmMsg::flagTo(bool v)
{
    m_flagTo = v;
    updateSend();
}

void frmMsg::flagMsg(bool v)
{
    m_flagMsg = v;
    updateSend();
}

void frmMsg::updateSend() { cmdSend->setEnabled(m_flagTo && m_flagMsg); }

bool frmMsg::SendEnabled() const { return cmdSend->isEnabled(); }

QStringList frmMsg::Ticked() const
{
    QStringList out;
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->checkState() == Qt::Checked)
            out << List1->item(i)->text();
    return out;
}

void frmMsg::cmdSend_Click()
{
    // The method is public and can be called without the button, so the condition is tested here
    // too.
    if (!cmdSend->isEnabled())
        return;
    hide();
    // Set before done, whose finished signal may already lead a handler to read it.
    Tag = QStringLiteral("1");
    done(QDialog::Accepted);
}

void frmMsg::cmdCancel_Click()
{
    hide();
    Tag = QStringLiteral("2");
    done(QDialog::Rejected);
}

void frmMsg::closeEvent(QCloseEvent* e)
{
    // The close button hides the dialog as Cancel does.
    e->ignore();
    // A close thus leaves Tag "2" and the result Rejected; the ignored event keeps Qt from
    // carrying out the close itself.
    cmdCancel_Click();
}
