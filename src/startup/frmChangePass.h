#pragma once
// Changes the password of the user's own account during the login.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class frmChangePass : public QDialog {
    Q_OBJECT
public:
    explicit frmChangePass(QWidget* parent = nullptr);
    ~frmChangePass() override;

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* cmdOK = nullptr;

    bool Changed() const { return changed_; }

public slots:
    void cmdOK_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool changed_ = false;
};
