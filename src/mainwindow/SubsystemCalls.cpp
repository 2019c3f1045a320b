#include "mainwindow/SubsystemCalls.h"

#include "catalogue/frmRefBookClass.h"
#include "catalogue/frmRefBookComp.h"
#include "catalogue/frmRefBookPartner.h"
#include "history/HistoryCalls.h"
#include "import/mImport.h"
#include "mainwindow/frmAssmList.h"
#include "mainwindow/frmAssmTree.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "technology/frmRefBookDensity.h"
#include "whereused/frmDPK.h"
#include "startup/ProgramState.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QWidget>

#include <map>

namespace SubsystemCalls {

namespace {

// A stand-in for a window of a subsystem that is not built yet. It keeps the window conventions:
// it joins g_colForms and its slot on load, and its close button only hides it.
class PendingWindow : public QWidget {
public:
    PendingWindow(const QString& caption, int slot)
        : QWidget(nullptr, Qt::Window)
        , m_slot(slot)
    {
        setObjectName(QStringLiteral("PendingWindow"));
        setWindowTitle(caption);
        auto* box = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Окно «%1» ещё не подключено.").arg(caption), this);
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
        resize(360, 160);
        g_colForms.Add(this);
        if (slot > 0 && slot < int(g_FormHwnd.size()))
            g_FormHwnd[size_t(slot)] = this;
    }
    ~PendingWindow() override { g_colForms.Remove(this); }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        hide();
    }

private:
    int m_slot;
};

QWidget* ShowPending(const QString& caption, int slot)
{
    static std::map<QString, QPointer<QWidget>> loaded; // windows without a slot
    QWidget* w = slot > 0 ? g_FormHwnd[size_t(slot)].data() : loaded[caption].data();
    if (!w) {
        w = new PendingWindow(caption, slot);
        loaded[caption] = w;
    }
    w->show();
    w->raise();
    return w;
}

} // namespace

QWidget* ShowRefBookComp() { return mRefBook::ShowRefBookComp(); }
QWidget* ShowRefBookClass() { return mRefBook::ShowRefBookClass(); }
QWidget* ShowRefBookD28() { return mD28::ShowRefBookD28(); }
QWidget* ShowRefBookMnf() { return mRefBook::ShowRefBookMnf(); }
QWidget* ShowRefBookSupp() { return mRefBook::ShowRefBookSupp(); }

QWidget* ShowHistory(int MenuItem) { return mHistory::ShowHistoryByMenu(MenuItem); }

void CheckNewMessages() { mMain::CheckNewMessages(); }

// PLACEHOLDER: the group-specification window (frmSpc with mMain.ShowEmptySpc) is not built yet.
QWidget* ShowSpcUpload() { return ShowPending(QStringLiteral("Гр.Спец"), 10); }

void ShowLoadKit() { mImport::ShowLoadKit(); }
void LoadExtID() { mImport::LoadExtID(); }
// PLACEHOLDER: the table of external codes (frmExtID) is not built yet.
QWidget* ShowExtID() { return ShowPending(QStringLiteral("Показать ExtID"), 20); }

QWidget* ShowDPK() { return frmDPK::ShowWindow(); }

QWidget* ShowRefBookDensity() { return mTechnolog::ShowRefBookDensity(); }

QWidget* ShowAssmTree()
{
    frmAssmTree* w = frmAssmTree::Load();
    w->show();
    w->raise();
    return w;
}

QWidget* ShowAssmList() { return frmAssmList::ShowWindow(); }

} // namespace SubsystemCalls
