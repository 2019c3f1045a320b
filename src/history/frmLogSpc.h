#pragma once
// History of specification composition (journal LogSpc), with in-place editing of the change
// notice number for users with the change-notice right.

#include "history/frmLogBase.h"

class frmLogSpc : public frmLogBase {
    Q_OBJECT
public:
    explicit frmLogSpc(QWidget* parent = nullptr);

    void RefillFilters() override;
    // Box 12 as a filter ("*" first, reselected), or the editor (numbers only, none selected).
    void FillNomerIzvList(QComboBox* Box, bool AsFilter);
    bool IsEditCell(int Item, int SubItem);
    void StartLVCedit(int Item, int SubItem);
    void EndLVCedit(bool Cancel);
    bool EditOpen() const { return m_editOpen; }
    bool EditRight() const { return m_editRight; }
    QComboBox* cbEdit = nullptr;

protected:
    void WindowSteps() override;
    void CreateStatusBar() override;
    QString SelectText() const override;
    QString OrderBy() const override;
    void AddRow(const dao::Row& rs, mMain::RowFields& F) override;
    void FilterFocusIn(int) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ListMouseMove(int x, int y);
    bool m_editRight = false;
    bool m_editOpen = false;
    int m_editItem = -1, m_editSubItem = -1;
    int m_moveItem = -2, m_moveSubItem = -2;
    bool m_moveEditable = false;
};
