/*
 * A widget that draws text into an image and repaints itself from that image. Print and Cls change
 * m_canvas and ask for an update; paintEvent only copies it to the screen. ensureCanvas runs
 * before each use that draws or hands out the picture, and the canvas never shrinks in logical
 * size. Print also records each line's text and width, which Cls resets together with the text
 * position.
 */
#include "controls/PictureBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

int PictureBox::TabStopWidth() const
{
    return 8 * QFontMetrics(font()).averageCharWidth();
}

void PictureBox::ensureCanvas()
{
    // The picture has the screen's pixels: drawn at the box's size and scaled to the screen's, its
    // texts would come out smeared at ratios such as 1.25.
    const qreal ratio = devicePixelRatioF();
    // Takes the larger of box and canvas in each direction: a 200x100 canvas in a 150x120 box
    // becomes 200x120, so narrowing the box loses no drawing. The 1x1 minimum keeps the image
    // paintable.
    const QSize want = size().expandedTo(QSize(1, 1)).expandedTo(m_canvas.deviceIndependentSize().toSize());
    if (!m_canvas.isNull() && m_canvas.devicePixelRatio() == ratio && m_canvas.deviceIndependentSize().toSize() == want)
        return;
    QImage grown((QSizeF(want) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    grown.setDevicePixelRatio(ratio);
    grown.fill(palette().color(QPalette::Base));
    if (!m_canvas.isNull()) {
        QPainter p(&grown);
        p.drawImage(QPointF(0, 0), m_canvas);
    }
    m_canvas = grown;
}

QImage& PictureBox::Picture()
{
    ensureCanvas();
    return m_canvas;
}

void PictureBox::Cls()
{
    ensureCanvas();
    m_canvas.fill(palette().color(QPalette::Base));
    m_printed.clear();
    m_currentY = 0;
    m_printedWidths.clear();
    update();
}

void PictureBox::Print(const QString& Text)
{
    ensureCanvas();
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A trailing line feed yields an extra empty line: "a\n" at a line height of 16 moves
    // m_currentY from 0 to 32.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QPainter p(&m_canvas);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    QTextOption opt;
    opt.setTabStopDistance(TabStopWidth());
    opt.setWrapMode(QTextOption::NoWrap);
    for (const QString& line : lines) {
        p.drawText(QRectF(0, m_currentY, m_canvas.deviceIndependentSize().width(), fm.height()), line, opt);
        m_currentY += fm.height();
        m_printed << line;
        QTextLayout layout(line, font());
        layout.setTextOption(opt);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        // The huge width keeps the line unbroken, so naturalTextWidth covers the whole text, with
        // tabs as in the drawing.
        if (l.isValid())
            l.setLineWidth(1e6);
        layout.endLayout();
        m_printedWidths.push_back(l.isValid() ? int(std::ceil(l.naturalTextWidth())) : 0);
    }
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (!m_canvas.isNull())
        p.drawImage(QPointF(0, 0), m_canvas);
}

void PictureBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ensureCanvas();
}
