#pragma once
// The program on a demo installation made by the database tool, started as the README starts it:
// one copy of the demo database a test suite, a login as any of its users.

#include "common/DemoCopy.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "common/input.h"

#include "mainwindow/frmMain.h"
#include "startup/ProgramState.h"
#include "startup/Services.h"
#include "startup/frmLogin.h"
#include "startup/mMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// Logs in as the given user when the login dialog shows.
class LoginDriver : public QObject {
public:
    LoginDriver(QString name, QString password) : m_name(std::move(name)), m_password(std::move(password))
    {
        qApp->installEventFilter(this);
    }
    ~LoginDriver() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* login = qobject_cast<frmLogin*>(watched))
                QTimer::singleShot(0, login, [this, login] {
                    login->UserCombo1->setCurrentText(m_name);
                    login->txtPassword->setText(m_password);
                    login->Check1->setChecked(false);
                    login->cmdOK_Click();
                });
        return false;
    }

private:
    QString m_name, m_password;
};

class DemoInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_tmp = new QTemporaryDir();
        s_db = s_tmp->filePath(QStringLiteral("demo.mdb"));
        s_error = CopyDemoInstallation(s_db);
        if (!s_error.isEmpty())
            s_db.clear();
    }
    static void TearDownTestSuite()
    {
        delete s_tmp;
        s_tmp = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_db.isEmpty()) << s_error.toStdString();
        ResetProgramState();
        user.setStrict(false); // the demo users' new-message boxes
    }
    void TearDown() override { Quit(); }

    frmMain* Start(const QString& login = QStringLiteral("admin"),
                   const QString& password = QString::fromLatin1(kDemoAdminPassword))
    {
        LoginDriver driver(login, password);
        Svc().ShowMainWindow = frmMain::ShowMainWindow;
        mMain::SetCommandLine(mMain::JoinArguments({s_db}));
        mMain::Main();
        frmMain* w = frmMain::Instance();
        if (w)
            input::showActive(w);
        return w;
    }
    // Closes the program as the user does: the main window's close button.
    void Quit()
    {
        if (frmMain* w = frmMain::Instance())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetProgramState();
    }

    static inline QTemporaryDir* s_tmp = nullptr;
    static inline QString s_db;
    static inline QString s_error;
    ScriptedUi user;
};
