/*
 * Keeps a single busy window and ties the program's busy state to its lifetime. Load() creates it
 * when none exists, and the constructor sets the wait cursor, Ses().SplashShown and the colForms
 * entry; the destructor undoes all three, so Unload() ends the busy state in one step. Sizes and
 * top come in twips and belong before the first ShowModeless(), which places the window only once.
 */
#include "startup/frmSplash.h"

#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>

namespace {
// Becomes null by itself when the window is deleted, so the next Load() creates a new one.
QPointer<frmSplash> g_splash;
} // namespace

frmSplash* frmSplash::Load()
{
    if (!g_splash)
        g_splash = new frmSplash();
    return g_splash;
}

frmSplash* frmSplash::Loaded() { return g_splash; }

void frmSplash::Unload()
{
    if (g_splash)
        delete g_splash.data();
}

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    const int tx = ScreenTwipsPerPixelX(), ty = ScreenTwipsPerPixelY();
    // At 15 twips per pixel this gives 407 by 47. The widget is still hidden, so no resize event
    // reaches placeLabel() before lbMsg exists.
    resize(6105 / tx, 705 / ty);
    lbMsg = new QLabel(this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setAlignment(Qt::AlignCenter);
    lbMsg->setWordWrap(true);
    lbMsg->setGeometry(30 / tx, 195 / ty, 6045 / tx, 250 / ty);

    ui::SetWaitCursor();
    Ses().SplashShown = true;
    Ctl().colForms.Add(ObjectKey(this), this);
}

frmSplash::~frmSplash()
{
    Ctl().colForms.Remove(ObjectKey(this));
    ui::RestoreCursor();
    Ses().SplashShown = false;
}

// A hidden window gets its resize event only when shown; the label follows every size change.
void frmSplash::SetWidth(int twips)
{
    resize(qMax(1, twips / ScreenTwipsPerPixelX()), height());
    placeLabel();
}

void frmSplash::SetHeight(int twips)
{
    resize(width(), qMax(1, twips / ScreenTwipsPerPixelY()));
    placeLabel();
}
void frmSplash::SetTop(int twips)
{
    move(x(), twips / ScreenTwipsPerPixelY());
    m_topSet = true;
}

void frmSplash::SetCaption(const QString& text)
{
    lbMsg->setText(text);
    if (isVisible())
        repaint();
}

QString frmSplash::Caption() const { return lbMsg->text(); }

void frmSplash::ShowModeless()
{
    if (!m_placed) {
        // Centred on the screen, at the top when the caller set it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.left() + (area.width() - width()) / 2,
                 m_topSet ? y() : area.top() + (area.height() - height()) / 2);
        }
        m_placed = true;
    }
    show();
    QApplication::processEvents();
}

void frmSplash::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeLabel();
}

void frmSplash::placeLabel()
{
    // The label's present size centred, then stretched to the inner width: after the callers'
    // two resizes (width, then height) it spans the window, vertically centred.
    const QRect inner = contentsRect();
    const int lw = lbMsg->width(), lh = lbMsg->height();
    // The left edge uses the old label width, so one call is not enough after a width change. At
    // 15 twips per pixel SetWidth(2500) gives 166 pixels: the 403 pixel label moves to -118 and
    // becomes 166 wide, and the call from SetHeight() then brings it to 0.
    lbMsg->setGeometry(inner.left() + (inner.width() - lw) / 2, inner.top() + (inner.height() - lh) / 2,
                       inner.width(), lh);
}
