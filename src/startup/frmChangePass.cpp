/*
 * Asks for a new password twice and sets it in the session's workspace for the logged-in user. The
 * login name is read when the dialog is built, the workspace and the current password when OK is
 * clicked. A mismatch or a reported failure clears both fields and leaves the dialog open for
 * another try; a successful change sets the flag behind Changed() and closes with Accepted.
 */
#include "startup/frmChangePass.h"

#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

frmChangePass::frmChangePass(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral(" Изменение пароля"));
    setObjectName(QStringLiteral("frmChangePass"));

    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(Ses().UserName, this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Новый пароль"), this), 1, 0);
    Text1 = new QLineEdit(this);
    Text1->setEchoMode(QLineEdit::Password);
    grid->addWidget(Text1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Повторите пароль"), this), 2, 0);
    Text2 = new QLineEdit(this);
    Text2->setEchoMode(QLineEdit::Password);
    grid->addWidget(Text2, 2, 1);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    grid->addWidget(cmdOK, 3, 1, Qt::AlignRight);
    // Must follow the last addWidget, because the size hint is computed from what the layout
    // holds.
    setFixedSize(sizeHint());

    connect(cmdOK, &QPushButton::clicked, this, &frmChangePass::cmdOK_Click);
    // The destructor removes the same pointer, so the collection keeps no entry for a destroyed
    // window.
    Ctl().colForms.Add(this);
}

frmChangePass::~frmChangePass()
{
    Ctl().colForms.Remove(this);
}

void frmChangePass::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Subtracting the dialog's own centre turns a centre point into a top-left corner: screen
    // centre x 960 and dialog centre x 150 put the left edge at 810.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmChangePass::cmdOK_Click()
{
    if (Text1->text() != Text2->text()) {
        ui::MsgBox(QStringLiteral("Ошибка в новом пароле"), ui::vbOKOnly, QStringLiteral("Пароль"));
        Text1->clear();
        Text2->clear();
        return;
    }
    try {
        if (!Ses().WS)
            throw osl::RuntimeError(91);
        // The old password is taken from the session, not asked for, so the dialog has to run
        // while UserPwd is still kept.
        Ses().WS->NewPassword(Ses().UserName, Ses().UserPwd, Text1->text());
    } catch (const std::exception& e) {
        // The workgroup refused the change: say so and let the user try again or close.
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation,
                   QStringLiteral("Пароль"));
        Text1->clear();
        Text2->clear();
        return;
    }
    // Reached only when NewPassword has returned without throwing, so Changed() stays false if the
    // user gives up.
    changed_ = true;
    done(QDialog::Accepted);
}
