#pragma once
// A tracking tooltip: one tip at a point the caller chooses, sized to its text. It is never moved
// or changed; a new object replaces it, and dropping the object hides the tip (destroys its window).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class cToolTipWindow;

class cToolTip {
public:
    cToolTip();
    ~cToolTip();
    cToolTip(const cToolTip&) = delete;
    cToolTip& operator=(const cToolTip&) = delete;

    // Shows sTipText at (x, y) in screen coordinates for the window objHwnd: the tip window is
    // (text width + 8) x (text height + 4) pixels; lines break at carriage returns (and line feeds).
    void AddToolTip(int x, int y, QWidget* objHwnd, const QString& sTipText, bool bCenter);
    // Removes the tool of window objHwnd whose id is nItem (the tool of AddToolTip has the id 1).
    void DelToolTip(QWidget* objHwnd, int nItem);
    // The tooltip window.
    QWidget* hWnd() const;

    QString TipText() const;
    bool HasTool() const { return m_hasTool; }

    // Delays of the tip, as the tooltip control keeps them (ms).
    static constexpr int kInitialDelay = 3000;
    static constexpr int kAutoPopDelay = 30000;
    static constexpr int kReshowDelay = 600;

private:
    QPointer<cToolTipWindow> m_window;
    QPointer<QWidget> m_tool;
    bool m_hasTool = false;
    bool m_center = false;
};
