#pragma once
// The dialog of the group insert of designators: the user types a list of designators with ranges.
// Tag "1" after a valid "Добавить" (tbRFD then holds the expanded list), "2" after Cancel or the
// close button. One instance (window slot 19), hidden rather than closed.

#include "controls/OneInstance.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class frmMultyInsert : public QDialog, public OneInstance<frmMultyInsert> {
    Q_OBJECT
public:
    frmMultyInsert();
    ~frmMultyInsert() override;

    // The text as typed before the expansion.
    const QString& Refdes() const { return m_refdes; }
    QString ShowModal();

    QString Tag;
    QLabel* Label1 = nullptr;
    QLabel* lbPN = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* tbRFD = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void reject() override;

private:
    // The example under the text box, as many lines as it takes, the buttons below it.
    void Arrange();
    QString m_refdes;
};
