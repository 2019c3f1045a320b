#pragma once
// The execution chooser of a group add: the executions of the group with a check mark, their
// signature icon and the reason why an execution cannot receive the line. Tag "1" after OK, "2" after
// Cancel or the close button (the dialog stays loaded, hidden).

#include "controls/OneInstance.h"
#include "controls/cListView.h"
#include "startup/SpcTypes.h"

#include <QDialog>
#include <QString>

class QPushButton;

class frmSpcRecAdd : public QDialog, public OneInstance<frmSpcRecAdd> {
    Q_OBJECT
public:
    // Icons of the check column.
    static constexpr int kChecked = 27;
    static constexpr int kFree = 28;
    static constexpr int kRefused = 29;

    frmSpcRecAdd();
    ~frmSpcRecAdd() override;

    void FillLV(const SpcCtx& Ctx, const SpcLine& Line);
    // After OK: the mark SelUnchecked for every execution whose row shows the free icon.
    void MarkUnchecked(SpcCtx& Ctx);
    // Shows the dialog modally; returns Tag.
    QString ShowModal();

    // The chooser that the group adds use: marks, dialog, and the unticked executions marked.
    static bool Choose(SpcCtx& Ctx, const SpcLine& Line);

    QString Tag;
    cListView LV;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LV_Click(int Row, int Col);
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void UpdateOK();
    void layoutControls();
    // Widens the execution, name and note columns to their texts and the window to its columns.
    void FitToText();
    // The note column's head shown whole.
    int noteHead() const;
};
