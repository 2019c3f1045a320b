#pragma once
// The notes window ("Для временных заметок"): a tool window with one text box. Its close button
// only hides it, so the notes stay while the program runs; closing it from code unloads it.

#include <QWidget>

class QPlainTextEdit;

class frmViewData : public QWidget {
    Q_OBJECT
public:
    static frmViewData* Load();   // the loaded window, loading it when needed
    static frmViewData* Loaded(); // nullptr when not loaded
    static void Unload();

    QPlainTextEdit* Text1 = nullptr;

    // Asked before the window closes; byUser for the window's close button. The close button only
    // hides the window (false: the close is cancelled); any other close unloads it (true).
    bool QueryUnload(bool byUser);

signals:
    // The user hid the window with its close button: the menu item that opened it loses its check.
    void HiddenByUser();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    frmViewData();
    ~frmViewData() override;
};
