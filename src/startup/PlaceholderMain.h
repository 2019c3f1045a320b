#pragma once
// PLACEHOLDER: a minimal main window shown at the end of the start-up until the real main window
// exists. It names the database, the user and the rights mask, and closes the program.

#include <QMainWindow>

class PlaceholderMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderMainWindow(QWidget* parent = nullptr);
    ~PlaceholderMainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
