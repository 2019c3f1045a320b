/*
 * Asks in a modal dialog of fixed size for an amount or a text and reports the answer as a string:
 * "1" for OK, "2" for cancel. ShowModal blocks until a button, Esc or the window's close button
 * ends the dialog, and each of these ways sets Tag, which ShowModal then returns. The amount field
 * filters keys as they are typed, and the change handlers of both input fields decide whether OK
 * is enabled.
 */
#include "specedit/frmMultyAssmInsert.h"

#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mMainUtil.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int kSlot = 25;
// Divisor that turns the layout numbers into pixels: the window is 4680 / 15 = 312 wide and 2550 /
// 15 = 170 high.
constexpr int kTw = 15;
} // namespace

frmMultyAssmInsert::frmMultyAssmInsert()
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Групповое добавление"));
    setModal(true);
    setFixedSize(4680 / kTw, 2550 / kTw);
    Label1 = new QLabel(this);
    Label1->setGeometry(240 / kTw, 120 / kTw, 4215 / kTw, 855 / kTw);
    lbKol = new QLabel(QStringLiteral("Количество"), this);
    lbKol->setGeometry(360 / kTw, 1230 / kTw, 1335 / kTw, 255 / kTw);
    tbAmount = new QLineEdit(this);
    tbAmount->setGeometry(1680 / kTw, 1200 / kTw, 1215 / kTw, 315 / kTw);
    // Lies over tbAmount: both start at y 80 and end at x 193, so one of the two should be visible
    // at a time.
    tbRFD = new QLineEdit(this);
    tbRFD->setGeometry(1800 / kTw, 1200 / kTw, 1095 / kTw, 315 / kTw);
    cbMU = new QComboBox(this);
    cbMU->setEditable(false);
    cbMU->setGeometry(3120 / kTw, 1200 / kTw, 855 / kTw, 315 / kTw);
    cmdOK = new QPushButton(QStringLiteral("Добавить"), this);
    cmdOK->setGeometry(960 / kTw, 1920 / kTw, 1215 / kTw, 375 / kTw);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdCancel->setGeometry(2640 / kTw, 1920 / kTw, 1095 / kTw, 375 / kTw);
    tbAmount->installEventFilter(this);
    connect(tbAmount, &QLineEdit::textChanged, this, [this] { tbAmount_Change(); });
    connect(tbRFD, &QLineEdit::textChanged, this, [this] { tbRFD_Change(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Ctl().colForms.Add(this);
    Ctl().FormHwnd[kSlot] = this;
}

frmMultyAssmInsert::~frmMultyAssmInsert()
{
    // The collection must not keep a pointer to a destroyed dialog.
    Ctl().colForms.Remove(this);
}

QString frmMultyAssmInsert::ShowModal()
{
    // Preset to cancelled, so only cmdOK_Click can make the result "1".
    Tag = QStringLiteral("2");
    exec();
    return Tag;
}

void frmMultyAssmInsert::tbAmount_Change()
{
    // The nested call sees "0", which is not empty, so the recursion stops there; both passes then
    // leave OK disabled.
    if (tbAmount->text().isEmpty())
        tbAmount->setText(QStringLiteral("0")); // re-enters this handler
    // Only an amount above 0 can be inserted ("00" or "0,0" would write empty lines everywhere).
    double amount = 0;
    const bool ok = mMain::ReadTypedNumber(tbAmount->text(), amount, flReal);
    cmdOK->setEnabled(ok && amount > 0);
}

void frmMultyAssmInsert::tbRFD_Change()
{
    cmdOK->setEnabled(!tbRFD->text().isEmpty());
}

bool frmMultyAssmInsert::eventFilter(QObject* o, QEvent* e)
{
    if (o == tbAmount && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (t.size() != 1)
            return false; // navigation and editing keys
        const int code = t.at(0).unicode();
        // Control characters such as Backspace (8) and Enter (13) skip the filter.
        if (code < 32)
            return false;
        const int kept = mMain::FilterNumKeyIn(*tbAmount, code, flReal);
        // Zero swallows the key, a different code is inserted in its place, and an unchanged one
        // falls through to the field's normal handling.
        if (kept == 0)
            return true;
        if (kept != code) {
            tbAmount->insert(QString(QChar(kept)));
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void frmMultyAssmInsert::cmdOK_Click()
{
    Tag = QStringLiteral("1");
    hide();
    done(QDialog::Accepted);
}

void frmMultyAssmInsert::cmdCancel_Click()
{
    Tag = QStringLiteral("2");
    hide();
    done(QDialog::Rejected);
}

void frmMultyAssmInsert::reject()
{
    // QDialog calls reject() on Esc, so that key takes the same path as the cancel button.
    cmdCancel_Click();
}

void frmMultyAssmInsert::closeEvent(QCloseEvent* e)
{
    // The close event is refused and the dialog ends through done() instead, so ShowModal gets its
    // result as with the button.
    e->ignore();
    cmdCancel_Click();
}
