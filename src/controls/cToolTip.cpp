#include "controls/cToolTip.h"

#include "platform/ui/Ui.h"

#include <QPainter>
#include <QToolTip>

namespace {
// Lines of a tip: a carriage return (with its line feed) or a lone line feed breaks.
QStringList tipLines(const QString& text) { return ui::normalizeLineBreaks(text).split(QLatin1Char('\n')); }
} // namespace

// The tip window: topmost, never activated, owned by no window of the program.
class cToolTipWindow : public QWidget {
public:
    cToolTipWindow()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(QToolTip::font());
        setPalette(QToolTip::palette());
    }
    QString text;
    bool center = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
        p.setPen(palette().color(QPalette::ToolTipText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QFontMetrics fm(font());
        int y = 2;
        for (const QString& line : tipLines(text)) {
            const QRect r(4, y, width() - 8, fm.height());
            p.drawText(r, (center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextExpandTabs, line);
            y += fm.height();
        }
    }
};

cToolTip::cToolTip() : m_window(new cToolTipWindow()) {}

cToolTip::~cToolTip()
{
    if (m_window)
        delete m_window.data();
}

QWidget* cToolTip::hWnd() const { return m_window.data(); }

QString cToolTip::TipText() const { return m_window && m_hasTool ? m_window->text : QString(); }

void cToolTip::AddToolTip(int x, int y, QWidget* objHwnd, const QString& sTipText, bool bCenter)
{
    if (!m_window)
        return;
    m_tool = objHwnd;
    m_hasTool = true;
    m_center = bCenter;
    m_window->text = sTipText;
    m_window->center = bCenter;
    // The block size is measured with the tip window's font, lines split at carriage returns.
    QString measured = ui::normalizeLineBreaks(sTipText);
    measured.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    int w = 0, h = 0;
    ui::TextBlockSize(m_window, measured, w, h);
    m_window->setGeometry(x, y, w + 8, h + 4);
    m_window->show();
    m_window->repaint();
}

void cToolTip::DelToolTip(QWidget* objHwnd, int nItem)
{
    if (!m_window || !m_hasTool || objHwnd != m_tool.data())
        return;
    // The tool's id is 1; a negative nItem asks for the tool whose id is the window itself.
    if (nItem != 1)
        return;
    m_hasTool = false;
    m_window->text.clear();
    m_window->hide();
}
