#pragma once
// Administrator's window of the workgroup logins: creates a login (own account and, for a role
// group, its role account) and deletes one.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmDel_Ins_Usr : public QDialog {
    Q_OBJECT
public:
    explicit frmDel_Ins_Usr(QWidget* parent = nullptr);
    ~frmDel_Ins_Usr() override;

    // Lists the logins and the groups (called right before the window is shown).
    void FillLists();

    QComboBox* Combo1 = nullptr; // logins
    QLineEdit* txtPassword = nullptr;
    QComboBox* Combo2 = nullptr; // groups
    QLabel* Label2 = nullptr;    // groups of the chosen login
    QPushButton* cmdInsert = nullptr;
    QPushButton* cmdDel = nullptr;

public slots:
    void Combo1_Click();
    void cmdInsert_Click();
    void cmdDel_Click();

protected:
    void showEvent(QShowEvent* event) override;
};
