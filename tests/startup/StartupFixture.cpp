/*
 * Plays the user at the login and password dialogs, and gives each test a new database, scripted
 * message boxes and reset program state. An application-wide event filter notices a dialog being
 * shown and queues its handler, which takes answers from the front of logins or newPasswords, so a
 * test fills these before starting the program.
 */
#include "StartupFixture.h"
#include "startup/Services.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/frmChangePass.h"
#include "startup/frmLogin.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

DialogDriver::DialogDriver()
{
    qApp->installEventFilter(this);
}

DialogDriver::~DialogDriver()
{
    qApp->removeEventFilter(this);
}

bool DialogDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // The zero timer puts the answer off until the show event is handled; with the dialog as
        // context, the call is dropped if the dialog dies first.
        if (auto* login = qobject_cast<frmLogin*>(watched))
            QTimer::singleShot(0, login, [this, login] { actLogin(login); });
        else if (auto* change = qobject_cast<frmChangePass*>(watched))
            QTimer::singleShot(0, change, [this, change] { actChange(change); });
    }
    return false;
}

void DialogDriver::actLogin(frmLogin* dlg)
{
    LoginSeen s;
    for (int i = 0; i < dlg->UserCombo1->count(); ++i)
        s.items << dlg->UserCombo1->itemText(i);
    s.text = dlg->UserCombo1->currentText();
    s.connected = Ses().DB != nullptr || Ses().WS != nullptr;
    seen.push_back(s);
    if (logins.empty()) {
        ADD_FAILURE() << "the login dialog appeared once more than scripted";
        dlg->cmdCancel_Click();
        return;
    }
    const LoginAction a = logins.front();
    logins.pop_front();
    if (a.cancel) {
        dlg->cmdCancel_Click();
        return;
    }
    // With no user given, the name the dialog proposes stays.
    if (a.user)
        dlg->UserCombo1->setCurrentText(*a.user);
    dlg->txtPassword->setText(a.password);
    dlg->Check1->setChecked(a.changePassword);
    dlg->cmdOK_Click();
}

void DialogDriver::actChange(frmChangePass* dlg)
{
    // A refused pair leaves the dialog open and the next is tried: of two pairs, the second is
    // typed only if the first failed to close it.
    while (dlg->isVisible() && !newPasswords.empty()) {
        const auto [a, b] = newPasswords.front();
        newPasswords.pop_front();
        dlg->Text1->setText(a);
        dlg->Text2->setText(b);
        dlg->cmdOK_Click();
    }
    if (dlg->isVisible())
        dlg->reject();
}

void StartupTest::SetUp()
{
    ResetProgramState();
    db = std::make_unique<TestDb>();
    user = std::make_unique<ScriptedUi>();
    savedServices = Svc();
    Svc().ShowMainWindow = [] {};
}

void StartupTest::TearDown()
{
    Svc() = savedServices;
    ResetProgramState();
    // Pending deletions run while the scripted UI and database still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    user.reset();
    db.reset();
}

bool StartupTest::NoWindowLeft()
{
    // A window given to deleteLater would otherwise still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (Ctl().colForms.Count() != 0)
        return false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<frmLogin*>(w) || qobject_cast<frmChangePass*>(w) ||
            w->objectName() == QLatin1String("frmMain"))
            return false;
    }
    return true;
}
