#pragma once
// The busy window of long operations: a borderless, topmost strip with one centred message.
// While it is loaded the pointer over the program is the hourglass and Ses().SplashShown is true.
//
//   frmSplash* splash = frmSplash::Load();
//   splash->SetWidth(2500); splash->SetHeight(400); splash->SetTop(10);  // twips
//   splash->SetCaption("…"); splash->ShowModeless();
//   ...
//   frmSplash::Unload();

#include <QWidget>

class QLabel;

// Twips per pixel of the screen (15 at 96 dots per inch).
int ScreenTwipsPerPixelX();
int ScreenTwipsPerPixelY();

class frmSplash : public QWidget {
    Q_OBJECT
public:
    // The loaded window, loading it first when needed.
    static frmSplash* Load();
    // The loaded window; nullptr when none.
    static frmSplash* Loaded();
    // Unloads the window when it is loaded.
    static void Unload();

    void SetWidth(int twips);
    void SetHeight(int twips);
    void SetTop(int twips);
    // The message (lbMsg's caption); shown at once, also while the caller's loop does not yield.
    void SetCaption(const QString& text);
    QString Caption() const;
    // Shows the window modeless and lets pending window messages run.
    void ShowModeless();

    QLabel* lbMsg = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeLabel();
    bool m_topSet = false;
    bool m_placed = false;
    frmSplash();
    ~frmSplash() override;
};

// Unloads the busy window when the scope ends (also on an error).
class SplashGuard {
public:
    SplashGuard() = default;
    ~SplashGuard() { frmSplash::Unload(); }
    SplashGuard(const SplashGuard&) = delete;
    SplashGuard& operator=(const SplashGuard&) = delete;
};
