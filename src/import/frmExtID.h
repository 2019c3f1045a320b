#pragma once
// The table of the external database's codes (ExtDbData): free codes and the codes held by own
// items and by replacement-table rows, chosen by toggle buttons. A free code is assigned in its own
// row (type, group, class, then the item or the manufacturer row) and saved; a held code is
// released and a free code deleted with Delete. Modeless, one instance (window slot 20), hidden
// when the user closes it.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QPushButton;
class StatusBar;

class frmExtID : public QWidget, public OneInstance<frmExtID> {
    Q_OBJECT
public:
    ~frmExtID() override;

    // Column indexes of the list.
    enum Col : int { colID = 0, colType, colExtID, colName, colPrice, colTypeName, colGroup, colClass, colPN, colKN };

    void FillLV();
    void StartLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    bool SaveExtIDlink(int Row);
    void SelectD28Row(int Row);
    void ClearRowFrom(int Row, int Col);
    void DeleteSelected(); // the Delete key

    // Row states as the list shows them.
    bool IsFreeRow(int Row) const;
    bool IsPending(int Row) const;
    bool CellEditable(int Row, int Col) const;
    bool Editing() const { return m_editing; }
    bool CanEdit() const { return m_canEdit; }
    QString StatusText() const;
    // Chooses Text in the open drop-down editor (as the user would).
    void SetEditorText(const QString& Text);

    // ---- handlers of the list (public so that the program's tests can drive them)
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_ColumnClick(int iColumn);
    void cmdSave_Click();

    QPushButton* chkTabl[6] = {};
    QPushButton* cmdSave = nullptr;
    QComboBox* cbEdit = nullptr;
    StatusBar* stBar = nullptr;
    cListView LV;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class OneInstance<frmExtID>;
    frmExtID();
    void ResetToFree(int Row);
    void ShowHints();
    int RowType(int Row) const;
    qint64 RowRecordID(int Row) const;

    QString m_sql[6];
    bool m_showPrices = false;
    bool m_canEdit = false;
    bool m_editing = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_curEditable = false;
    QString m_rowHint;
    QString m_editHint;
    int m_sortCol = -1;
    int m_sortIcon = 0;
    ListWindow::Keys m_keys;
};

namespace mImport {
// Menu "Инструменты" → "Показать ExtID": shows the code table modeless (loading it first).
QWidget* ShowExtID();
} // namespace mImport
