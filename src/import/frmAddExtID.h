#pragma once
// The choice of one record's external code: the record's present code (grey, not choosable),
// "<>" for no code, and every free code. Kept loaded and hidden between choices (window slot 18).

#include <QDialog>
#include <QPointer>
#include <QString>

class cListView;
class QPushButton;

class frmAddExtID : public QDialog {
    Q_OBJECT
public:
    explicit frmAddExtID(QWidget* parent = nullptr);
    ~frmAddExtID() override;

    void FillList(const QString& CurrentCode);
    QString CurrExtID() const { return m_currExtID; }
    QString Tag() const { return m_tag; }
    void Tag(const QString& Value) { m_tag = Value; }

    cListView* LV = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    static constexpr int kGreyRow = 0xEBEBEB; // RGB(235,235,235): the record's present code

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Esc as the close button

private:
    void LV_ItemChanged();
    void cmdOK_Click();
    void cmdCancel_Click();

    QString m_currExtID;
    QString m_tag;
};
