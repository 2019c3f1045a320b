#pragma once
// The dialog of the insert of one component into many items: amount, designator or unit. Tag "1"
// after "Добавить", "2" after Cancel or the close button. One instance (window slot 25), hidden
// rather than closed.

#include "controls/OneInstance.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmMultyAssmInsert : public QDialog, public OneInstance<frmMultyAssmInsert> {
    Q_OBJECT
public:
    frmMultyAssmInsert();
    ~frmMultyAssmInsert() override;

    bool flReal = false; // the amount may have decimals
    QString Tag;
    QString ShowModal();

    QLabel* Label1 = nullptr;
    QLabel* lbKol = nullptr;
    QLineEdit* tbAmount = nullptr;
    QLineEdit* tbRFD = nullptr;
    QComboBox* cbMU = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void tbAmount_Change();
    void tbRFD_Change();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
};
