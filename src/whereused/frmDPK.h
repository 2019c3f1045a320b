#pragma once
// The table of own parts and assemblies made outside and their purchased analogs (DSIPKI): listed
// for everybody, added, changed and deleted in place by users with the analog right.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class QComboBox;
class StatusBar;

class frmDPK : public QWidget, public SlotInstance<frmDPK, 21> {
    Q_OBJECT
public:
    // The window (slot 21) shown modeless in front, loaded first when needed.
    static QWidget* ShowWindow();
    ~frmDPK() override;

    // The analog right (rights::HasAnalogRight).
    static bool HasAnalogRight();
    // Stores the analog of the own item (the item's pair changed, else a new pair) with its journal
    // row ("Изменен"/"Добавлен аналог ПКИК", Old the analog stored before or "-"), inside the
    // caller's transaction. Errors, the journal's date guard included, reach the caller.
    static void StorePair(qint64 OwnID, const QString& OwnPN, const QString& OwnKN, qint64 AnalogID,
                          const QString& AnalogPN);
    bool AnalogRight() const { return m_right; }

    cListView LV;
    QComboBox* cbEdit = nullptr;
    StatusBar* stBar = nullptr;

    void FillLV();
    void DeleteItem();
    void StartLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    void AddNewRow();
    void ClearCells(int Row, int First, int Last);
    void AddDroppedItem(int Index);
    bool Editing() const { return m_editing; }
    int ColumnsWidth() const { return m_colsWidth; }

    // ---- handlers
    void LV_NewCell(int Item, int SubItem, bool Editable, int OldItem);
    void LV_ItemChanged(int Item);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_Click(int Item, int SubItem, int Button);
    void LV_DblClick(int Item, int SubItem, int Button);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_PasteComp();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class SlotInstance<frmDPK, 21>;
    frmDPK();
    void ShowHints();
    void NotFound(int Row, int Col, const QString& Old, const QString& New);
    bool SavePair(int Row, qint64 OwnID, qint64 AnalogID, const QString& AnalogPN);

    bool m_right = false;
    int m_curRow = -1, m_curCol = -1;
    bool m_curEditable = false;
    int m_editRow = -1, m_editCol = -1;
    bool m_editing = false;
    QString m_hintEdit, m_hintNew, m_hintDel;
    int m_colsWidth = 0;
    ListWindow::Keys m_keys;
};
