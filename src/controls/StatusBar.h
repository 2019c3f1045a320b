#pragma once
// A status bar made of panels that serve as toggles and buttons: each panel has a text, a tooltip
// and a bevel (1 inset = pressed, 2 raised, 0 flat); a click reports the panel, which the owner
// then flips or acts on. Panels are numbered from 1. Panels of fixed width stand left to right,
// each at least as wide as its text; an auto-size panel takes the rest of the width.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class StatusBar : public QWidget {
    Q_OBJECT
public:
    enum Bevel : int { sbrNoBevel = 0, sbrInset = 1, sbrRaised = 2 };

    explicit StatusBar(QWidget* parent = nullptr);

    // Appends a panel; returns its number (from 1).
    int AddPanel(const QString& Text, const QString& ToolTip, int Bevel, int Width = 60, bool AutoSize = false);
    int PanelCount() const { return int(m_panels.size()); }

    int PanelBevel(int Panel) const;
    void PanelBevel(int Panel, int Bevel);
    QString PanelText(int Panel) const;
    void PanelText(int Panel, const QString& Text);
    QString PanelToolTip(int Panel) const;
    // A picture drawn at the panel's left, before its text.
    void PanelPicture(int Panel, const QIcon& Picture);
    bool PanelVisible(int Panel) const;
    void PanelVisible(int Panel, bool Visible);
    // True when the panel's bevel is inset.
    bool Pressed(int Panel) const { return PanelBevel(Panel) == sbrInset; }
    // The visible panel at a point of the bar; 0 when none.
    int PanelAt(const QPoint& pos) const;
    // The panel's rectangle in the bar (empty while hidden).
    QRect PanelRect(int Panel) const;
    // Whether the panel's text is shown whole (else it is elided in the middle, whole in the
    // tooltip).
    bool PanelTextShownWhole(int Panel) const;
    // The width that shows every fixed panel's text whole.
    int NaturalWidth() const;

    // The fill of a pressed panel; a raised one has the button colour.
    static QColor PressedFill(const QPalette& pal);

    // Simulated click of a panel, as the mouse gives it (press, then release).
    void ClickPanel(int Panel);

signals:
    void PanelClick(int Panel);
    // A panel's text changed (its natural width may have too).
    void PanelTextChanged(int Panel);
    // Button 1 left, 2 right, 4 middle; position in the bar's pixels.
    void MouseUp(int Button, int Shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct Panel {
        QString text;
        QString tip;
        QIcon picture;
        int bevel = sbrRaised;
        int width = 60;
        bool autoSize = false;
        bool visible = true;
    };
    const Panel* panel(int n) const;
    Panel* panel(int n);
    std::vector<QRect> layoutPanels() const;
    int textNeed(const Panel& p) const;
    std::vector<Panel> m_panels;
};
