#pragma once
// The window of the manufacturer rows of one purchased component or material: manufacturers,
// codes, statuses, data sheets, descriptions and dependent components, edited in place.
// Modeless, one per component (found again by type and item ID), not on the task bar.

#include "controls/ListWindow.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class frmD28 : public QWidget {
    Q_OBJECT
public:
    // Loads a window for the component of Ses().FCD (completed already).
    explicit frmD28(QWidget* parent = nullptr);
    ~frmD28() override;

    qint64 CompID() const { return m_compID; }
    int CurrType() const { return m_currType; }
    QString CurrPN() const { return m_currPN; }

    // ---- operations (the handlers below call them; public for the window's callers and tests)
    void FillLV();
    void BeginLvcEdit(int Row, int Col);
    void EndLvcEdit(int Row, int Col, bool Cancel);
    void DeleteItem();
    void AddNewRow();
    void CopyRowToBuffer(int Row);
    void PasteRowBuffer(int Index);

    // ---- list handlers
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_DragBegin(int iItem, int iSubItem, int Button);
    void LV_PasteComp();

    // ---- controls
    cListView LV;
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    QComboBox* cbEdit2 = nullptr;
    bool Editing() const { return m_editing; }
    QWidget* EditCtl() const { return m_editCtl; }
    int HotRow() const { return m_hotRow; }
    void SetHotCell(int Row, int Col, bool Editable) { m_hotRow = Row; m_hotCol = Col; m_hotEditable = Editable; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    void InitColumns();
    void ReadItem();           // CurrPN, CurrKN, CurrGroup from the item
    void SetDocContext();      // Ses().DocRoot, Ses().DocFolder, Ses().DocGroup for this component
    void ColourRow(int Row);
    QString EditorText() const;
    void FinishWrite(int Row, bool MnfFromSys);

    int m_currType = 0;
    qint64 m_compID = 0;
    QString m_currPN;
    QString m_currKN;
    QString m_currGroup;
    QString m_table;
    QString m_listSQL;
    std::array<QString, 8> m_rowBuffer; // cells 1..7 of the last dragged row
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    QPointer<QWidget> m_editCtl;
    int m_hotRow = -1;
    int m_hotCol = -1;
    bool m_hotEditable = false;
    ListWindow::Keys m_keys;
};
