#pragma once
// The replacement-table window ("Таблица замен"): the rows of D28K, D28R or D28M of all components
// of one type, with nine filter boxes over the columns, a normal view (manufacturer rows) and a
// supplier view (all rows with their suppliers), in-place editing, new, copied and deleted rows,
// data-sheet links and the correction of system rows. One instance (window slot 3), hidden when
// the user closes it.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"
#include "controls/mSubclass.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace mLog {
struct D28LogRec;
}

class frmRefBookD28 : public QWidget, public HookFrm::ListWndProcOwner, public OneInstance<frmRefBookD28> {
    Q_OBJECT
public:
    ~frmRefBookD28() override;

    // ---- state read by callers and tests
    int WindowType() const { return m_type; }
    QString TableName() const { return m_table; }
    bool SupplierView() const { return m_suppView != 0; }
    bool EditRight() const { return m_editRight; }
    QString StatusText() const;

    // ---- procedures of the window
    void SetD28Mode(bool ModeOnly);
    // The list query with its parameters (the filter texts, bound).
    QString GetListSQL(QVariantList& Params) const;
    void FillLV();
    void BeginLvcEdit(int Row, int Col);
    bool LVWndProc(QWidget* hWnd, QEvent* e) override;

    // ---- editing and row operations
    void EndLvcEdit(int Row, int Col, bool Cancel);
    void AddNewRow();
    void CopyRowToBuffer(int Row);
    void PasteRowBuffer(int Index);
    void DeleteItem();
    void EditDataSheetLink(int Mode);
    void CorrectSysRec();

    // ---- handlers
    void StBarLV_PanelClick(int Panel);
    void cbFilter_Click(int Index);
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_DragBegin(int iItem, int iSubItem, int Button);
    void LV_PasteComp();

    // ---- controls
    cListView LV;
    std::array<QComboBox*, 10> cbFilter{}; // 1..9
    std::array<QPushButton*, 8> StBarLV{}; // panels 1..7
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    QComboBox* cbEdit2 = nullptr;
    QLabel* StatusLabel = nullptr;
    bool Editing() const { return m_editing; }
    QWidget* EditCtl() const { return m_editCtl; }
    void SetHotCell(int Row, int Col, bool Editable) { m_hotRow = Row; m_hotCol = Col; m_hotEditable = Editable; }

signals:
    // After every refill (the main window shows its task panel 3).
    void Refilled();
    // The user closed the window: it is hidden (the main window unchecks its menu item and hides
    // the task panel).
    void Hidden();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class OneInstance<frmRefBookD28>;
    frmRefBookD28();
    void Form_Load();
    void InitColumns();
    void PlaceFilters(int Height = 21);
    void Refresh();
    void CascadeFilters();
    void SaveFilters(int Type);
    int TypeIndex(int Type) const { return Type - 3; }
    QString EditorText() const;
    void FinishWrite(int Row);
    void AddSupplierRow(int Row, const QString& Supplier, mLog::D28LogRec& log, bool& begun);
    void SetDocContext(int Row);
    bool CorrectRow(int Type, qint64 RowID, qint64 PKIID);
    QString FilterText(int Box) const;

    int m_type = 0;
    int m_prevType = 0;
    QString m_table;
    int m_suppView = 0;
    bool m_editRight = false;
    int m_layout = -1;
    int m_hotRow = -1;
    int m_hotCol = -1;
    bool m_hotEditable = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    QPointer<QWidget> m_editCtl;
    std::array<std::array<QString, 10>, 3> m_filterMemory; // types 3..5, boxes 1..9
    std::array<bool, 3> m_presetDone{};
    std::array<std::array<int, 17>, 2> m_widths{};
    std::array<std::array<bool, 17>, 2> m_locked{};
    std::array<QString, 17> m_rowBuffer; // columns 1..16 of the last dragged row
    ListWindow::Keys m_keys;
    bool m_userClosing = false;
};
