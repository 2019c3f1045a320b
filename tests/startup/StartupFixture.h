#pragma once
// Shared pieces of the start-up tests: a fresh database installed as the program's, the scripted
// user, and a driver that answers the login and password dialogs as they appear.

#include "common/ScriptedUi.h"
#include "startup/Services.h"
#include "common/TestDb.h"

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class frmLogin;
class frmChangePass;

// What the user does in one showing of the login dialog.
struct LoginAction {
    std::optional<QString> user; // nullopt: keep the name the dialog offers
    QString password;
    bool changePassword = false;
    bool cancel = false;
};

// What the login dialog looked like when it appeared.
struct LoginSeen {
    QStringList items;
    QString text;
    bool connected = false; // Ses().DB or Ses().WS was open at that moment
};

class DialogDriver : public QObject {
public:
    DialogDriver();
    ~DialogDriver() override;

    std::deque<LoginAction> logins;
    std::deque<std::pair<QString, QString>> newPasswords; // typed into the password dialog
    std::vector<LoginSeen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void actLogin(frmLogin* dlg);
    void actChange(frmChangePass* dlg);
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Destroys the windows whose unloading was deferred; true when none of the start-up's
    // windows is left.
    static bool NoWindowLeft();

    std::unique_ptr<TestDb> db;
    Services savedServices;
    std::unique_ptr<ScriptedUi> user;
};
