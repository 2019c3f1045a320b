// The program on a demo installation made by the database tool, as the README starts it: login,
// the main window with the demo product's assemblies, expansion and selection, and the menus of
// each user. With OSL_SCREENSHOT set to a file name the main window is saved there as a picture.

#include "MainFixture.h"

#include "startup/frmLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QString ToolPath()
{
    QString dir = qEnvironmentVariable("OSL_TEST_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(QStringLiteral("../tools/osldb"));
}

// Logs in as the given user when the login dialog shows.
class LoginDriver : public QObject {
public:
    LoginDriver(QString name, QString password)
        : m_name(std::move(name))
        , m_password(std::move(password))
    {
        qApp->installEventFilter(this);
    }
    ~LoginDriver() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            if (auto* login = qobject_cast<frmLogin*>(watched)) {
                QTimer::singleShot(0, login, [this, login] {
                    login->UserCombo1->setCurrentText(m_name);
                    login->txtPassword->setText(m_password);
                    login->Check1->setChecked(false);
                    login->cmdOK_Click();
                });
            }
        }
        return false;
    }

private:
    QString m_name;
    QString m_password;
};

class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(ToolPath()))
            return;
        s_tmp = new QTemporaryDir();
        s_db = s_tmp->filePath(QStringLiteral("demo.mdb"));
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSL_ADMIN_PASSWORD"), QStringLiteral("demo-admin-pw"));
        env.insert(QStringLiteral("OSL_SCHEMA_DIR"), QStringLiteral(OSL_SCHEMA_DIR));
        tool.setProcessEnvironment(env);
        tool.start(ToolPath(), {QStringLiteral("demo"), s_db});
        if (!tool.waitForFinished(300000) || tool.exitCode() != 0)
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
        user.setStrict(false); // new-message boxes of the demo users
    }
    void TearDown() override
    {
        if (frmMain* w = frmMain::Instance())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetProgramState();
    }

    frmMain* Start(const QString& login, const QString& password)
    {
        LoginDriver driver(login, password);
        mMain::SetMainWindowFactory(nullptr);
        mMain::SetCommandLine(mMain::JoinArguments({s_db}));
        mMain::Main();
        frmMain* w = frmMain::Instance();
        if (w)
            input::showActive(w);
        return w;
    }

    static QTemporaryDir* s_tmp;
    static QString s_db;
    ScriptedUi user;
};
QTemporaryDir* Demo::s_tmp = nullptr;
QString Demo::s_db;

TEST_F(Demo, DesignerSeesTheProductTreeWithSignatureIcons)
{
    frmMain* w = Start(Q("ivanov"), qEnvironmentVariable("OSL_DEMO_PASSWORD", Q("ivanov")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_UserRights, 0x5749);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->SH, nullptr);
    EXPECT_TRUE(w->MenuTools(1)->isEnabled());
    EXPECT_FALSE(w->MenuAdmin->menuAction()->isVisible());
    EXPECT_TRUE(w->mTechnolog->menuAction()->isVisible()); // 0x5749 has bits of 0x4500

    // Products: the demo product and its assemblies, one level per expansion.
    w->StBarTV->ClickPanel(4);
    cTreeView* tv = w->TV;
    const int root = tv->item(0, TV::TVGN_ROOT);
    w->ExpandTVItem(root);
    int product = 0;
    for (int h = tv->ItemChild(root); h > 0; h = tv->item(h, TV::TVGN_NEXT))
        if (tv->ItemText(h) == Q("АБВГ.301412.001"))
            product = h;
    ASSERT_GT(product, 0);
    EXPECT_EQ(tv->ItemPlus(product), 1);
    w->ExpandTVItem(product);
    int children = 0;
    for (int h = tv->ItemChild(product); h > 0; h = tv->item(h, TV::TVGN_NEXT)) {
        ++children;
        EXPECT_EQ(tv->ItemImageSelected(h), tv->ItemImage(h) + 11);
        EXPECT_GE(tv->ItemImage(h), 0);
        EXPECT_LE(tv->ItemImage(h), 4);
    }
    EXPECT_GT(children, 0);
    tv->ItemSelect(product);
    EXPECT_EQ(w->CurrentSpcID(), tv->itemData(product));
    EXPECT_TRUE(w->PicInfo->PrintedText().contains(Q("Блок управления"))) << w->PicInfo->PrintedText();

    const QString shot = qEnvironmentVariable("OSL_SCREENSHOT");
    if (!shot.isEmpty()) {
        // As the user sees it: the assemblies tree, a class and an assembly opened by their buttons.
        w->resize(1100, 650);
        w->StBarTV->ClickPanel(3);
        QApplication::processEvents();
        QTreeView* view = tv->hWnd();
        auto clickButton = [&](int h) {
            const QString text = tv->ItemText(h);
            for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) {
                if (i.data().toString() == text) {
                    const QRect r = view->visualRect(i);
                    input::click(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
                    return;
                }
            }
        };
        int cls = tv->item(0, TV::TVGN_ROOT);
        for (int h = cls; h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == Q("Изделия"))
                cls = h;
        clickButton(cls);
        int top = 0;
        for (int h = tv->ItemChild(cls); h > 0; h = tv->item(h, TV::TVGN_NEXT))
            if (tv->ItemText(h) == Q("АБВГ.301412.001"))
                top = h;
        if (top) {
            clickButton(top);
            const int first = tv->ItemChild(top);
            if (first)
                clickButton(first);
            tv->ItemSelect(first ? first : top);
        }
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(shot));
    }
}

struct UserCase {
    const char* login;
    int mask;
    bool admin;
    bool tools1;
    bool hook;
};

class DemoUsers : public Demo, public ::testing::WithParamInterface<UserCase> {};

TEST_P(DemoUsers, MenusFollowTheUsersRights)
{
    const UserCase c = GetParam();
    const QString login = QString::fromUtf8(c.login);
    const QString pw = login == Q("admin") ? Q("demo-admin-pw")
                     : login == Q("Guest")  ? QString()
                                            : qEnvironmentVariable("OSL_DEMO_PASSWORD", login);
    frmMain* w = Start(login, pw);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_UserRights, c.mask);
    EXPECT_EQ(w->MenuAdmin->menuAction()->isVisible(), c.admin);
    EXPECT_EQ(w->MenuTools(1)->isEnabled(), c.tools1);
    EXPECT_EQ(w->SH != nullptr, c.hook);
    EXPECT_FALSE(w->TV->item(0, TV::TVGN_ROOT) == 0);
}

INSTANTIATE_TEST_SUITE_P(Logins, DemoUsers,
                         ::testing::Values(UserCase{"Guest", 0, false, false, false},
                                           UserCase{"petrov", 0x574B, false, true, true},
                                           UserCase{"admin", -1, true, true, true}));

} // namespace
