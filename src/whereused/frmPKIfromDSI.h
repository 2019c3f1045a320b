#pragma once
// "Создать ПКИК аналог": gives the own item of the current component a purchased analog of the
// mechanical designer, proposing the component of the same part number or describing a new one.

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct ComponentInfo;

namespace mUse {
// The command of the lists' context menu, on Ses().FCD (type 1 or 2, ItemID).
void CreatePKIKAnalog();
// Pairs the own item with the purchased component of Rec (Rec.ID; 0: the component Rec describes,
// made in the pairing transaction unless one with its part number exists). True when saved.
bool LinkDSIPKI(qint64 OwnID, ComponentInfo& Rec);
} // namespace mUse

class frmPKIfromDSI : public QDialog {
    Q_OBJECT
public:
    static frmPKIfromDSI* Instance(); // slot 22, loaded once and hidden after each use
    ~frmPKIfromDSI() override;

    qint64 CurrClsID() const { return m_clsID; }
    void CurrClsID(qint64 v) { m_clsID = v; }
    void UpdateOK();
    QString ShowModal();

    QComboBox* cbGrp = nullptr;
    QComboBox* cbCls = nullptr;
    QComboBox* cbPN = nullptr;
    QPlainTextEdit* tbDsc = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QString Tag;

    void cbGrp_Click();
    void cbCls_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    frmPKIfromDSI();
    qint64 m_clsID = 0;
};
