#pragma once
// The density reference book (frmRefBookDensity, table Density): grades of material with their
// densities in g/cm3, edited in place. One instance (window slot 16), hidden when the user closes it.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

class frmRefBookDensity : public QWidget, public OneInstance<frmRefBookDensity> {
    Q_OBJECT
public:
    ~frmRefBookDensity() override;

    // Reloads the list; the index of the row whose ID is FindID, 0 when FindID is 0 or not found.
    int FillLV(qint64 FindID);
    void StartLVCedit(int Row, int Col);
    void EndLVCedit(int Row, int Col, bool Cancel);
    void EndLVCedit(bool Cancel) { EndLVCedit(m_editRow, m_editCol, Cancel); }
    void SetEditorText(const QString& Text);
    void AddNewItem();
    void DeleteItem();
    static qint64 GetDensityID(const QString& Name); // 0 when none

    bool PossibleEdit() const { return LV.PossibleEdit(); }
    bool Editing() const { return m_editing; }
    QString StatusText() const;

    cListView LV;
    QLineEdit* tbEdit = nullptr;
    QLabel* StBarLV = nullptr;

signals:
    void Hidden(); // the user closed the window: the menu item loses its check mark

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class OneInstance<frmRefBookDensity>;
    frmRefBookDensity();
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_Click(int iItem, int iSubItem, int Button);
    bool CellEditable(int Row, int Col) const;
    void ShowStatus();

    int m_curRow = -1;
    int m_curCol = -1;
    bool m_curEditable = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    ListWindow::Keys m_keys;
};

namespace mTechnolog {
// Opens the density table modeless (loading it first) and returns it.
QWidget* ShowRefBookDensity();
} // namespace mTechnolog
