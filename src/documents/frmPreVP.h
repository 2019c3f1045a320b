#pragma once
// Modal choice of the kinds of components for the purchased-items and materials statements.
// Loaded once and kept hidden between uses, so the boxes keep their ticks.

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QPushButton;

class frmPreVP : public QDialog {
    Q_OBJECT
public:
    static frmPreVP* Load();
    ~frmPreVP() override;
    std::array<QCheckBox*, 6> chkPKI{}; // boxes 2..5
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;
    QString Tag;
    void ShowModal();
    void UpdateNext();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    frmPreVP();
};
