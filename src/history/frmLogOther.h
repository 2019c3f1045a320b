/*
 * Declares three journal windows that share frmLogBase and supply what differs between them: the
 * sort order, the filling of the filter boxes, the cells of a row and the set-up steps. The item
 * history alone replaces the SELECT text as well, while the other two override FillLV.
 */
#pragma once
// The replacement-table, signature and component histories (journals LogD28, LogSign, LogItem).

#include "history/frmLogBase.h"

class frmLogD28 : public frmLogBase {
    Q_OBJECT
public:
    explicit frmLogD28(QWidget* parent = nullptr);
    ~frmLogD28() override;
    // Refills the list alone; the journal writer calls it after each replacement-table change.
    void FillLV(bool RefillFilterLists) override;
    void RefillFilters() override;
    void FillPartFilters();

protected:
    void CreateStatusBar() override;
    void WindowSteps() override;
    QString OrderBy() const override;
    void AddRow(const dao::Row& rs, mMain::RowFields& F) override;
    void AfterPanels(bool AnyCode) override;
};

class frmLogSign : public frmLogBase {
    Q_OBJECT
public:
    explicit frmLogSign(QWidget* parent = nullptr);
    void FillLV(bool RefillFilterLists) override;
    void RefillFilters() override;

protected:
    void WindowSteps() override;
    QString OrderBy() const override;
    // Gives the opening keyword of a condition for SQL that has no table part to start it. The
    // spaces on both sides matter, because the text is joined to its neighbours as it stands.
    QString WhereWithoutTable() const override { return QStringLiteral(" Where "); }
    void AddRow(const dao::Row& rs, mMain::RowFields& F) override;
};

class frmLogItem : public frmLogBase {
    Q_OBJECT
public:
    explicit frmLogItem(QWidget* parent = nullptr);
    void RefillFilters() override;

protected:
    void CreateStatusBar() override;
    void WindowSteps() override;
    QString SelectText() const override;
    QString OrderBy() const override;
    void AddRow(const dao::Row& rs, mMain::RowFields& F) override;
};
