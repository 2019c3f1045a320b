#include "documents/frmPreVP.h"

#include "startup/ProgramState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

std::function<void(frmPreVP&)> frmPreVP::ShowModalHook;

frmPreVP* frmPreVP::Load()
{
    static QPointer<frmPreVP> form;
    if (!form)
        form = new frmPreVP();
    return form;
}

frmPreVP::frmPreVP()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    constexpr int kTw = 15;  // twips per pixel
    setWindowTitle(QStringLiteral(" Экспорт ВП"));
    setModal(true);
    setFixedSize(2970 / kTw, 2475 / kTw);
    auto* lay = new QVBoxLayout(this);
    const char* caps[] = {"Детали по кооперации", "ПКИ конструктора", "ПКИ радиста", "Материалы-С"};
    for (int i = 2; i <= 5; ++i) {
        chkPKI[i] = new QCheckBox(QString::fromUtf8(caps[i - 2]), this);
        chkPKI[i]->setChecked(i <= 4);
        lay->addWidget(chkPKI[i]);
        connect(chkPKI[i], &QCheckBox::clicked, this, [this] { UpdateNext(); });
    }
    auto* buttons = new QHBoxLayout();
    cmdNext = new QPushButton(QStringLiteral("Далее >>"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdCancel);
    lay->addLayout(buttons);
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        Tag = QStringLiteral("1");
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        Tag = QStringLiteral("2");
        hide();
    });
    g_colForms.Add(this);
}

frmPreVP::~frmPreVP() { g_colForms.Remove(this); }

void frmPreVP::UpdateNext()
{
    bool any = false;
    for (int i = 2; i <= 5; ++i)
        any = any || (!chkPKI[i]->isHidden() && chkPKI[i]->isChecked());
    cmdNext->setEnabled(any);
}

void frmPreVP::ShowModal()
{
    Tag = QStringLiteral("2");
    // Recomputed for the boxes this caller shows: a box hidden since the last click no longer counts.
    UpdateNext();
    if (ShowModalHook) {
        ShowModalHook(*this);
        return;
    }
    exec();
}

void frmPreVP::closeEvent(QCloseEvent* e)
{
    Tag = QStringLiteral("2");
    e->ignore();
    hide();
}
