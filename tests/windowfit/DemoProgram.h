#pragma once
// The program on a demo installation made by the database tool, started as the README starts it and
// logged in as the demo's administrator.

#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "treeview/input.h"

#include "controls/WindowMemory.h"
#include "controls/cListView.h"
#include "controls/cTreeView.h"
#include "mainwindow/StatusBar.h"
#include "mainwindow/frmMain.h"
#include "startup/ProgramState.h"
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

#include <ostream>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Logs in when the login dialog shows.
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

class DemoProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString dir = qEnvironmentVariable("OSL_TEST_BINARY_DIR");
        if (dir.isEmpty())
            dir = QCoreApplication::applicationDirPath();
        const QString tool = QDir(dir).filePath(QStringLiteral("../tools/osldb"));
        if (!QFileInfo::exists(tool))
            return;
        s_tmp = new QTemporaryDir();
        s_db = s_tmp->filePath(QStringLiteral("demo.mdb"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSL_ADMIN_PASSWORD"), QStringLiteral("demo-admin-pw"));
        env.insert(QStringLiteral("OSL_SCHEMA_DIR"), QStringLiteral(OSL_SCHEMA_DIR));
        p.setProcessEnvironment(env);
        p.start(tool, {QStringLiteral("demo"), s_db});
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            s_db.clear();
    }
    static void TearDownTestSuite()
    {
        delete s_tmp;
        s_tmp = nullptr;
    }
    void SetUp() override
    {
        if (s_db.isEmpty())
            GTEST_SKIP() << "osldb not built";
        ResetProgramState();
        user.setStrict(false); // the demo users' new-message boxes
        ScaleListWidthsToFont(true);
        WindowMemory::Start([] { return g_UserName; }, m_state.filePath(QStringLiteral("windows.ini")));
    }
    void TearDown() override
    {
        Quit();
        WindowMemory::Stop();
        ScaleListWidthsToFont(false);
    }

    frmMain* Start()
    {
        LoginDriver driver(Q("admin"), Q("demo-admin-pw"));
        mMain::SetMainWindowFactory(nullptr);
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

    // The tree's item with the text among the children of under (the roots when 0).
    static int Node(cTreeView* tv, const QString& text, int under = 0)
    {
        for (int h = under ? tv->ItemChild(under) : tv->item(0, TV::TVGN_ROOT); h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == text)
                return h;
        return 0;
    }
    // The products tree with the demo product selected: its specification fills the list.
    int SelectProduct(frmMain* w)
    {
        w->StBarTV->ClickPanel(4);
        cTreeView* tv = w->TV;
        const int root = tv->item(0, TV::TVGN_ROOT);
        w->ExpandTVItem(root);
        const int product = Node(tv, Q("АБВГ.301412.001"), root);
        if (product > 0)
            tv->ItemSelect(product);
        QApplication::processEvents();
        return product;
    }

    static QTemporaryDir* s_tmp;
    static QString s_db;
    QTemporaryDir m_state;
    ScriptedUi user;
};
inline QTemporaryDir* DemoProgram::s_tmp = nullptr;
inline QString DemoProgram::s_db;
