/*
 * Runs a modal dialog that turns a typed designator list with ranges into an expanded one.
 * ShowModal presets the cancel result and blocks in exec() until a button handler replaces or
 * confirms it and ends the loop. Esc and the close button both end in cmdCancel_Click. After "1"
 * the caller finds the expanded list in tbRFD and the typed text in Refdes(). Arrange places the
 * lower controls and runs again when the font or style changes.
 */
#include "specedit/frmMultyInsert.h"

#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int kSlot = 19;
constexpr int kTw = 15; // twips per pixel
} // namespace

frmMultyInsert::frmMultyInsert() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Груповое добавление ПКИ радиста"));
    setModal(true);
    resize(4680 / kTw, 1815 / kTw);
    Label1 = new QLabel(QStringLiteral("Компонент"), this);
    Label1->move(120 / kTw, 240 / kTw);
    lbPN = new QLabel(QStringLiteral("PartNumber"), this);
    lbPN->move(1200 / kTw, 240 / kTw);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    lbPN->setFont(f);
    lbPN->setStyleSheet(QStringLiteral("color: rgb(0,0,255)"));
    lbPN->setMinimumWidth(3135 / kTw);
    Label2 = new QLabel(QStringLiteral("Поз.обозн."), this);
    Label2->move(120 / kTw, 645 / kTw);
    tbRFD = new QLineEdit(this);
    tbRFD->setGeometry(1200 / kTw, 600 / kTw, 3135 / kTw, 285 / kTw);
    Label3 = new QLabel(QStringLiteral("Пример поз.обозн.: R22...R30,R44,R56"), this);
    Label3->setWordWrap(true);
    cmdOk = new QPushButton(QStringLiteral("Добавить"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    Arrange();
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Ctl().colForms.Add(this);
    Ctl().FormHwnd[kSlot] = this;
}

frmMultyInsert::~frmMultyInsert()
{
    Ctl().colForms.Remove(this);
}

QString frmMultyInsert::ShowModal()
{
    Tag = QStringLiteral("2");
    exec();
    return Tag;
}

void frmMultyInsert::Arrange()
{
    // Left of the buttons (105 px) the example showed its first words only: it takes the width of
    // the label column and the text box, and the buttons keep their places below it.
    constexpr int kGap = 6;
    // In pixels: left 120 / 15 = 8, right 4335 / 15 = 289, so the example gets a width of 281.
    const int left = 120 / kTw, right = (1200 + 3135) / kTw;
    const int width = right - left;
    // QRect::bottom() is the last row inside the box, hence the + 1: a box at 40, 19 high, ends at
    // 58, and the label starts at 59 + 6 = 65.
    const int top = tbRFD->geometry().bottom() + 1 + kGap;
    Label3->setGeometry(left, top, width, Label3->heightForWidth(width));
    const int buttons = std::max(1200 / kTw, Label3->geometry().bottom() + 1 + kGap);
    const int buttonHeight = std::max(375 / kTw, cmdOk->sizeHint().height());
    cmdOk->setGeometry(2040 / kTw, buttons, 975 / kTw, buttonHeight);
    cmdCancel->setGeometry(3360 / kTw, buttons, 975 / kTw, buttonHeight);
    // The last term is the margin under the buttons, 240 / 15 = 16 pixels; the height never falls
    // below 1815 / 15 = 121.
    resize(4680 / kTw, std::max(1815 / kTw, buttons + buttonHeight + (1815 - 1200 - 375) / kTw));
}

void frmMultyInsert::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        Arrange();
}

void frmMultyInsert::cmdOk_Click()
{
    QString text = tbRFD->text();
    int count = 0;
    const QString expanded = mImport::ExpandRefDes(text, count);
    // Without one designator in the text the dialog stays open, and Tag keeps the "2" that
    // ShowModal set.
    if (count == 0)
        return;
    // Must come before setText, which overwrites the typed text with the expanded list.
    m_refdes = tbRFD->text();
    tbRFD->setText(expanded);
    Tag = QStringLiteral("1");
    hide();
    done(QDialog::Accepted);
}

void frmMultyInsert::cmdCancel_Click()
{
    Tag = QStringLiteral("2");
    hide();
    done(QDialog::Rejected);
}

// Esc reaches QDialog here; the base version would end the dialog without passing through the
// cancel handler.
void frmMultyInsert::reject()
{
    cmdCancel_Click();
}

void frmMultyInsert::closeEvent(QCloseEvent* e)
{
    e->ignore();
    cmdCancel_Click();
}
