#pragma once
// A picture box: a surface that keeps what is printed and drawn on it (its picture) and shows it.
// Print writes lines from the current text position; a tab moves to the next tab stop (every eight
// average character widths of the font), so that columns of a card line up.

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Persistent drawing: what is printed while it is on stays as the box's picture.
    bool AutoRedraw() const { return m_autoRedraw; }
    void AutoRedraw(bool on) { m_autoRedraw = on; }

    // Clears the picture and puts the text position at the top left.
    void Cls();
    // Prints Text (lines split at line feeds, a carriage return before one is dropped) and moves the
    // text position to the start of the next line.
    void Print(const QString& Text);
    // What was printed since the last Cls, lines joined by "\n".
    QString PrintedText() const { return m_printed.join(QLatin1Char('\n')); }

    int CurrentY() const { return m_currentY; }
    // The widths of the lines printed since the last Cls, tabs expanded as drawn.
    const std::vector<int>& PrintedWidths() const { return m_printedWidths; }
    int TabStopWidth() const;
    // The picture; drawing into it and calling update() shows the drawing.
    QImage& Picture();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ensureCanvas();
    QImage m_canvas;
    QStringList m_printed;
    bool m_autoRedraw = false;
    int m_currentY = 0;
    std::vector<int> m_printedWidths;
};
