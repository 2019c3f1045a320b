// The labels of the dialogs and windows show their whole text where the window has room for it:
// at the default scale and at 125 % (this program started again with the scale factor set).
#include "DemoProgram.h"

#include "controls/ControlsState.h"
#include "documents/frmPreVP.h"
#include "documents/frmSpc.h"
#include "history/frmMsg.h"
#include "import/frmLoadKit.h"
#include "mainwindow/frmAssmList.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/frmMultyAssmInsert.h"
#include "startup/frmChangePass.h"
#include "startup/frmDel_Ins_Usr.h"
#include "startup/frmLogin.h"
#include "technology/frmChangeBaseMU.h"
#include "technology/frmTechData.h"
#include "whereused/frmPKIfromDSI.h"
#include "whereused/frmUseComp.h"
#include "whereused/mUse.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>

#include <functional>
#include <memory>

namespace labels {

// Set only in the child process that the test starts, where it marks the scaled run and so stops
// that run from starting another.
constexpr const char* kScaledRun = "OSL_LABELS_SCALED_RUN";

// Every shown label and check box of the window shows its whole text: its width holds the text
// (a label that wraps: its height holds every line).
void ExpectLabelsWhole(QWidget* window, const char* what)
{
    // Counts the texts really measured, so that a window where nothing matched fails at the end
    // instead of passing unexamined.
    int checked = 0;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show once the window does, so labels on hidden
        // pages or panels are left out. Labels sitting directly on a StatusBar are skipped too.
        if (!l->isVisibleTo(window) || l->text().isEmpty() || qobject_cast<StatusBar*>(l->parentWidget()))
            continue;
        ++checked;
        const QString text = l->text();
        const QSize need = l->sizeHint();
        if (l->wordWrap()) {
            const int h = l->heightForWidth(l->width());
            // Half a line of slack forgives small differences in metrics but not a lost line: at a
            // line spacing of 16, three lines need 48 and pass in a height of 40, but fail in 32.
            EXPECT_LE(h, l->height() + l->fontMetrics().lineSpacing() / 2)
                << what << ": «" << text << "» needs " << h << " px high, has " << l->height();
        } else {
            EXPECT_LE(need.width(), l->width()) << what << ": «" << text << "» needs " << need.width()
                                                << " px, has " << l->width();
            // The width hint of a multi-line text covers its longest line only, so explicit line
            // breaks need the height checked as well.
            if (text.contains(QLatin1Char('\n'))) {
                EXPECT_LE(need.height(), l->height() + l->fontMetrics().lineSpacing() / 2)
                    << what << ": «" << text << "» needs " << need.height() << " px high, has " << l->height();
            }
        }
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b))
            continue;
        if (!b->isVisibleTo(window) || b->text().isEmpty())
            continue;
        ++checked;
        // The hint includes the indicator and its gap, not just the text.
        EXPECT_LE(b->sizeHint().width(), b->width())
            << what << ": «" << b->text() << "» needs " << b->sizeHint().width() << " px, has " << b->width();
    }
    EXPECT_GT(checked, 0) << what << ": no label";
}

bool Scaled() { return qEnvironmentVariableIsSet(kScaledRun); }

} // namespace labels

using DialogLabels = DemoProgram;

// The child run selects this test by its full name, so a rename here must be repeated in the
// filter below.
TEST_F(DialogLabels, ShowTheirWholeTextAtTheDefaultScaleAndAt125Percent)
{
    using labels::ExpectLabelsWhole;
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(SelectProduct(w), 0);
    const auto slot = [](size_t n) { return Ctl().FormHwnd[n].data(); };
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
    };
    // Holds the dialogs created with new until the loop is over; windows obtained from their own
    // classes are not put here.
    std::vector<std::unique_ptr<QWidget>> owned;
    const auto own = [&](QWidget* d) {
        owned.emplace_back(d);
        return d;
    };
    // Each window is opened only when the loop calls its function, after the previous one was
    // measured and hidden.
    const Case cases[] = {
        {"frmLogin", [&] { return own(new frmLogin()); }},
        {"frmChangePass", [&] { return own(new frmChangePass()); }},
        {"frmDel_Ins_Usr", [&] { return own(new frmDel_Ins_Usr()); }},
        {"frmMsg", [&] { return own(new frmMsg()); }},
        {"frmMultyAssmInsert", [&] { return own(new frmMultyAssmInsert()); }},
        {"frmEditSpcPartMnf, choosing by part number",
         [&]() -> QWidget* {
             frmEditSpcPartMnf* d = frmEditSpcPartMnf::Use();
             d->CurrFormMode = 0;
             d->SetMode0Controls(true);
             d->SetTopLV(50);
             return d;
         }},
        {"frmPKIfromDSI", [&]() -> QWidget* { return frmPKIfromDSI::Instance(); }},
        {"frmChangeBaseMU", [&]() -> QWidget* { return frmChangeBaseMU::Instance(); }},
        {"frmTechData", [&]() -> QWidget* { return frmTechData::Instance(); }},
        {"frmPreVP", [&]() -> QWidget* { return frmPreVP::Load(); }},
        {"frmAssmList",
         [&]() -> QWidget* {
             w->MenuTools_Click(8);
             return frmAssmList::Loaded();
         }},
        {"frmLoadKit",
         [&] {
             w->MenuTools_Click(2);
             return static_cast<QWidget*>(ShownWindow<frmLoadKit>());
         }},
        {"frmUseComp",
         [&] {
             // Searches for the first row with "1" in column 1 and passes the number in its column
             // 0 to FindUse; without such a row no search is made.
             for (int r = 0; r < w->LV->count(); ++r)
                 if (w->LV->ItemText(1, r) == QLatin1String("1")) {
                     mUse::FindUse(1, w->LV->ItemText(0, r).toLongLong(), false);
                     break;
                 }
             return static_cast<QWidget*>(ShownWindow<frmUseComp>());
         }},
        {"История Сп",
         [&] {
             w->MenuHistory_Click(1);
             return slot(6);
         }},
        {"frmSpc", [&] { return frmSpc::ShowSpcWindow(60, nullptr, &w->Ctx); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* d = c.open();
        // A window that did not open ends the test, while short labels are only recorded, so one
        // run reports them for all windows.
        ASSERT_NE(d, nullptr);
        d->show();
        // Lets pending resize and layout events land before widths are read.
        QApplication::processEvents();
        ExpectLabelsWhole(d, c.what);
        d->hide();
    }
    owned.clear();

    // The child stops here; going on would start processes without end.
    if (labels::Scaled())
        return;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(labels::kScaledRun), QStringLiteral("1"));
    // Qt reads this variable when the application object is created, hence a new process rather
    // than a change in this one.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.25"));
    child.setProcessEnvironment(env);
    // readAll below reads standard output only, so error output must be merged into it to appear
    // in the failure message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DialogLabels.ShowTheirWholeTextAtTheDefaultScaleAndAt125Percent")});
    // False after four minutes, and also when the child could not be started.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << "at 125 %:\n" << out.toStdString();
    // A filter that matches nothing also exits with 0, but reports 0 tests passed, so the exit
    // code alone would not prove that the scaled run took place.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
