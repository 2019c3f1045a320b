/*
 * Runs a modal choice of component kinds and leaves the answer in Tag: "1" after the Next button,
 * "2" after Cancel or the close button. ShowModal presets Tag, brings the Next button in line with
 * the ticks and hands the dialog to PreVPDriver. The ways out coded here hide the dialog instead
 * of destroying it, so Load can give the same object again.
 */
#include "documents/frmPreVP.h"
#include "startup/Services.h"

#include "startup/ProgramState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>


frmPreVP* frmPreVP::Load()
{
    // QPointer turns null when the dialog is deleted elsewhere, so the next call builds a new one
    // instead of returning a dangling pointer.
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
    // Places and sizes of the design, in twips.
    struct Box {
        const char* caption;
        int x, y, w, h;
    };
    const Box boxes[] = {{"Детали по кооперации", 480, 120, 2175, 495},
                         {"ПКИ конструктора", 480, 480, 1935, 495},
                         {"ПКИ радиста", 480, 840, 1935, 495},
                         {"Материалы-С", 480, 1320, 1935, 255}};
    int right = 0;
    // i is the index in chkPKI, whose slots 0 and 1 stay null; the table starts at 0, hence i - 2.
    for (int i = 2; i <= 5; ++i) {
        const Box& b = boxes[i - 2];
        chkPKI[i] = new QCheckBox(QString::fromUtf8(b.caption), this);
        // A caption wider in this font than in the design's keeps its whole text.
        chkPKI[i]->setGeometry(b.x / kTw, b.y / kTw, std::max(b.w / kTw, chkPKI[i]->sizeHint().width()), b.h / kTw);
        right = std::max(right, chkPKI[i]->geometry().right());
        chkPKI[i]->setChecked(i <= 4);
        connect(chkPKI[i], &QCheckBox::clicked, this, [this] { UpdateNext(); });
    }
    cmdNext = new QPushButton(QStringLiteral("Далее >>"), this);
    cmdNext->setGeometry(360 / kTw, 1800 / kTw, 975 / kTw, 375 / kTw);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setGeometry(1680 / kTw, 1800 / kTw, 975 / kTw, 375 / kTw);
    if (right + 8 > width())
        setFixedWidth(right + 8);
    connect(cmdNext, &QPushButton::clicked, this, [this] {
        Tag = QStringLiteral("1");
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        Tag = QStringLiteral("2");
        hide();
    });
    Ctl().colForms.Add(this);
}

frmPreVP::~frmPreVP() { Ctl().colForms.Remove(this); }

void frmPreVP::UpdateNext()
{
    bool any = false;
    // isHidden() is true only for a box hidden explicitly, so the test also works before the
    // dialog itself is on screen, when isVisible() would be false for all boxes.
    for (int i = 2; i <= 5; ++i)
        any = any || (!chkPKI[i]->isHidden() && chkPKI[i]->isChecked());
    cmdNext->setEnabled(any);
}

void frmPreVP::ShowModal()
{
    // Preset so that a way out that sets no Tag, such as Escape, reads as a cancel.
    Tag = QStringLiteral("2");
    // Recomputed for the boxes this caller shows: a box hidden since the last click no longer counts.
    UpdateNext();
    Svc().PreVPDriver(*this);
}

void frmPreVP::closeEvent(QCloseEvent* e)
{
    Tag = QStringLiteral("2");
    e->ignore();
    hide();
}
