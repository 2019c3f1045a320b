#pragma once
// The login dialog "Вход в Базу": the users of the workgroup, the password, and the wish to
// change it. Created once per start-up; between attempts it is only hidden.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    bool Cancelled() const { return cancelled_; }

    QComboBox* UserCombo1 = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // On a demo database whose administrator password the demo made up: where that password is.
    class QLabel* lbDemoHint = nullptr;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillUsers();
    bool cancelled_ = false;
};
