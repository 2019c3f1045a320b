/*
 * Asks for a workgroup login and passes the answer on through the session state. The constructor
 * builds the fields, FillUsers() offers the names read from the workgroup, and the dialog stays
 * registered in Ctl().colForms until its destructor runs. cmdOK_Click() copies name and password
 * into Ses() and closes with Accepted without checking them; the Cancel button and reject() both
 * run through cmdCancel_Click(), which sets the flag behind Cancelled(). Ses().DbPath, Ses().WS
 * and Ses().UserName are read during construction, so they must be set before it.
 */
#include "startup/frmLogin.h"

#include "platform/dao/Installation.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

frmLogin::frmLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Вход в Базу"));
    setObjectName(QStringLiteral("frmLogin"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Имя"), this), 0, 0);
    UserCombo1 = new QComboBox(this);
    UserCombo1->setObjectName(QStringLiteral("UserCombo1"));
    UserCombo1->setEditable(true);
    UserCombo1->setInsertPolicy(QComboBox::NoInsert);
    UserCombo1->setMinimumWidth(200);
    grid->addWidget(UserCombo1, 0, 1);

    grid->addWidget(new QLabel(QStringLiteral("Пароль:"), this), 1, 0);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(txtPassword, 1, 1);

    Check1 = new QCheckBox(QStringLiteral("Сменить пароль"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    grid->addWidget(Check1, 2, 1);

    auto* buttons = new QHBoxLayout();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter acts only in the password box; Esc is the cancel button.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    const QString demoPassword = dao::DemoAdminPasswordPath(Ses().DbPath);
    if (!Ses().DbPath.isEmpty() && QFileInfo::exists(demoPassword)) {
        lbDemoHint = new QLabel(QStringLiteral("Демонстрационная база: пароль администратора (admin) записан в файле\n") +
                                    QDir::toNativeSeparators(demoPassword),
                                this);
        lbDemoHint->setObjectName(QStringLiteral("lbDemoHint"));
        lbDemoHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(lbDemoHint, 4, 0, 1, 2);
    }
    // Fixed only after the last row is added, so that the size has room for the demo hint when
    // there is one.
    setFixedSize(sizeHint());

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(txtPassword, &QLineEdit::returnPressed, this, &frmLogin::cmdOK_Click);

    FillUsers();
    Ctl().colForms.Add(this);
}

frmLogin::~frmLogin()
{
    Ctl().colForms.Remove(this);
}

void frmLogin::FillUsers()
{
    QStringList members;
    try {
        if (Ses().WS)
            members = Ses().WS->UsersOfGroup(QStringLiteral("Users"));
    } catch (...) {
        // A workgroup that cannot be read does not stop the login: the list stays empty and the
        // name can be typed, since the box is editable.
        members.clear();
    }
    int added = 0;
    for (const QString& name : members) {
        // These logins are not offered but can still be typed. With the members _svc, admin, Guest
        // and anna the box lists Guest and anna, and Ses().UserList gains only anna.
        if (name.startsWith(QLatin1Char('_')) || name == QLatin1String("admin"))
            continue;
        UserCombo1->addItem(name);
        ++added;
        if (name != QLatin1String("Guest"))
            Ses().UserList << name;
    }
    if (added == 0)
        UserCombo1->addItem(QString());
    UserCombo1->setCurrentText(Ses().UserName);
}

void frmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmLogin::cmdOK_Click()
{
    Ses().UserName = UserCombo1->currentText();
    Ses().UserPwd = txtPassword->text();
    Ses().Msg.Enabled = Ses().UserName != QLatin1String("Guest");
    // Clears the mark of an earlier cancel, as the same dialog may be shown again.
    cancelled_ = false;
    done(QDialog::Accepted);
}

void frmLogin::cmdCancel_Click()
{
    cancelled_ = true;
    // done() and not reject(): reject() is overridden to call this method, so the two would call
    // each other without end.
    done(QDialog::Rejected);
}

void frmLogin::reject()
{
    cmdCancel_Click();
}
