#pragma once
// The message log: every LogMsg row (question and answer) under date, sender, recipient and
// assembly filters; deletes the user's own unlocked questions; long texts in tooltips.

#include "history/frmLogBase.h"

class frmLogMsg : public frmLogBase {
    Q_OBJECT
public:
    explicit frmLogMsg(QWidget* parent = nullptr);
    // Runs the new-message check, then reads the rows; the filter lists stay as they are.
    void FillLV(bool RefillFilterLists = false) override;
    void RefillFilters() override;
    void DeleteSelectedMsg();

protected:
    void WindowSteps() override;
    QString SelectText() const override { return QStringLiteral("SELECT * FROM LogMsg"); }
    QString OrderBy() const override { return QStringLiteral(" ORDER BY Date , Time"); }
    QString WhereWithoutTable() const override { return QStringLiteral(" WHERE "); }
    void AddRow(const dao::Row& rs, mMain::RowFields& F) override;
    void ListKeyDownMore(int KeyCode, int Shift) override;

private:
    void ListMouseMove(int x, int y);
    int m_tipItem = -2, m_tipSubItem = -2;
};
