#pragma once
// The kit loading window ("Paking list -> Kit"): a bill of material of purchased components read
// from a spreadsheet (columns A manufacturer part number, B quantity, C remark, D designators),
// each row resolved against the replacement-table rows of one manufacturer; the rows left
// unresolved are described in place, their components and "Kit" rows created, and the list is
// written as the specification of a kit (an own item of class "_Kit").
//
// A row keeps its state in the colours of its cells (the text colour of its first cell):
//   known     RGB(63,65,64)  the row of the chosen manufacturer exists (cell 14 holds it)
//   complete  RGB(29,233,24) a new component fully described, ready to be created
//   existing  RGB(0,0,198)   bound to an existing component that lacks the manufacturer's row
//   otherwise incomplete.
// Columns: 0 component ID, 1 type (3, 4, 5; -1 unknown), 2 class ID, 3 type label, 4 group, 5 class,
// 6 part number, 7 code, 8 K1 or unit, 9 description, 10 line note, 11 manufacturer part number,
// 12 quantity, 13 remark, 14 replacement-table row, 15 designators.

#include "controls/ListWindow.h"
#include "controls/cListView.h"
#include "startup/ProgramState.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <span>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StatusBar;
namespace xl {
class Worksheet;
}

class frmLoadKit : public QWidget {
    Q_OBJECT
public:
    frmLoadKit();
    ~frmLoadKit() override;

    // ---- colours of the row states
    static constexpr int kKnown = RGB(63, 65, 64);
    static constexpr int kComplete = RGB(29, 233, 24);
    static constexpr int kExisting = RGB(0, 0, 198);
    static constexpr int kUnresolvedBack = RGB(232, 238, 242);
    static constexpr int kQtyMark = RGB(250, 116, 116);
    static constexpr int kEditable = RGB(7, 164, 37);
    static constexpr int kFlagIcon = 22; // a part number or code of a component the row left

    // ---- reading the bill of material
    bool LoadBOM();
    // Replaces "," and "." in Qty by the locale's separator; false for an empty text, a character
    // other than a digit or separator, or a second separator.
    static bool CheckQty(QString& Qty, bool& IsFraction);
    bool HasPendingRows() const;
    // Asks whether the rows shown may be dropped; false when the user cancels.
    bool ConfirmDrop();
    void FillTypeCombo(QComboBox* Combo);
    void cmd0_Click();   // "Загрузить BOM" / "Очистить"
    void UndoRows();     // Ctrl+Z on the selected rows
    bool Loading() const { return m_loading; }
    // While a load runs: ends it, leaving the window as it was before the load.
    void CancelLoad() { m_cancelLoad = true; }
    // The report of the last completed load (also shown to the user in a box).
    QString LoadReport() const { return m_loadReport; }
    // The rows whose quantity is not whole although their kind counts pieces (types 3 and 4),
    // as lines "part number   code  quantity → written amount"; empty when there are none.
    QStringList FractionalPieceRows() const;
    // Before a save: the rows without a quantity. Rows without designators refuse the save with
    // their rows named; rows with designators take their count when the user agrees. False: no save.
    bool TakeEmptyQuantities();
    // The rows the kit writer cannot take, as "строка 37: количество «312 g»" (the sheet row): a
    // row without its replacement-table row, a quantity that is no number or more than a kit holds
    // (also of all designators together). Empty: none.
    QStringList UnsavableRows() const;
    // The rows whose quantity writes no line (0, or a piece amount that rounds to 0).
    QStringList ZeroQuantityRows() const;

    // ---- editing rows
    bool IsCellEditable(int Row, int Col);
    void StartLVCedit(int Row, int Col);
    void EndLVCedit(int Row, int Col, bool Cancel);
    void EndLVCedit(bool Cancel) { EndLVCedit(m_editRow, m_editCol, Cancel); }
    bool Editing() const { return m_editing; }
    QWidget* CurrEditor() const { return m_editor; }
    void SetEditorText(const QString& Text); // what the user typed or picked in the open editor
    // The double click of the user on a cell: opens its editor when the cell is editable.
    bool EditCell(int Row, int Col);
    bool CheckApplyEnable();
    void ApplyToSelected();
    void cbType_Click();
    void cbGroup_Click();
    void cbClass_Click();
    QString HintText() const;

    // ---- replacement-table rows and the kit
    bool CheckAddEnable();
    void AddToD28();
    bool CheckSaveEnable();
    bool SaveKit();
    void cmd2_Click();
    void cmd4_Click();
    void tbKitPN_Change();
    void tbKitKN_Change();
    bool MissingRow() const { return m_missingRow; }
    qint64 MnfID() const { return m_mnfID; }

    // ---- controls
    cListView LV;
    QComboBox* cbType = nullptr;
    QComboBox* cbGroup = nullptr;
    QComboBox* cbClass = nullptr;
    QLineEdit* tbKitPN = nullptr;
    QLineEdit* tbKitKN = nullptr;
    QComboBox* cbMnf = nullptr;
    std::array<QPushButton*, 5> cmd{}; // 0 load/clear, 2 add to D28, 3 apply, 4 save
    StatusBar* StBar = nullptr;
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    std::array<QComboBox*, 3> cbEdit{}; // 0 editable, 2 drop-down list

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseMove(int x, int y, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void HoverCell(int Row, int Col);
    void SetRowColor(int Row, int FirstCol, int LastCol, int Color);
    // Class, group, part number, name, format and note of a component found in the database.
    void PutCompInfo(int Row, const ComponentInfo& Comp);
    // The same as the texts of cells 2 and 4 to 9 (ClassID: the class's number as text).
    static void CompCells(const ComponentInfo& Comp, QStringView ClassID, std::span<QStringView, 16> Cells);
    struct BomRow;
    struct KnownParts; // the manufacturer's replacement-table rows by part number, for one load
    struct SheetRead;  // what the reading found besides the list's rows
    // A row of a part number the replacement table does not know: the hash of its case-folded
    // number, and whether it gives a remark.
    struct PartRow {
        size_t key;
        int sheetRow, listRow;
        bool remark;
    };
    // The part numbers of such rows met on rows whose remarks differ, as "nan (строки 2, 5-7)", in
    // the order of their first row (sorts Rows).
    QStringList NumbersOverDifferentParts(std::vector<PartRow>& Rows) const;
    // Reads the sheet's rows into the list, each as soon as it is read (progress shown, the load
    // cancellable); false when cancelled, the rows read so far left in the list.
    bool ReadBomRows(xl::Worksheet& ws, const KnownParts& Known, SheetRead& Read);
    int AppendBomRow(const BomRow& Row); // the list row
    void MarkRefDes(int Row);
    void MarkQty(int Row);
    // A quantity typed into a marked cell: kept marked unless it passes the checks of the load.
    void TakeTypedQty(int Row, QString Qty);
    void ClearList();
    void SetIdleCaption();
    int RowState(int Row) const; // the first cell's text colour
    QString EditorText() const;
    void CheckComplete(int Row);
    // Row, and every other row of the same type and part number not bound to an item yet, show the
    // item as stored (Comp as CreatrItem found or added it).
    void ShowStoredPart(int Row, const ComponentInfo& Comp);
    // The text of the cell under the mouse in Row when its column cuts it, else empty.
    QString CutCellText(int Row) const;
    // Row bound to its row of the replacement table: known, only its note editable.
    void ShowKnownRow(int Row, qint64 D28ID);
    bool CellEmptyOrFlagged(int Row, int Col) const;

    ListWindow::Keys m_keys;
    QStringList m_types; // "PKIK", "PKIR", "MTRL" for the types 3, 4, 5

    // manufacturer, kit and load
    QString m_mnfName;
    qint64 m_mnfID = 0;
    bool m_missingRow = false;
    bool m_hasRefDes = false;
    bool m_loading = false;
    bool m_cancelLoad = false;
    QString m_loadReport;
    QString m_kitPN;
    QString m_kitKN;

    // editing
    int m_hoverRow = -1;
    int m_hoverCol = -1;
    bool m_hoverEditable = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    QPointer<QWidget> m_editor;
    bool m_numKeys = false;
    bool m_codeCol = false;
    int m_editType = 0;

    // choosers
    int m_chosenType = 0;
    int m_groupListType = 0;
    QString m_chosenGroup;
    QString m_classListGroup;
    bool m_classListFilled = false;
    QString m_chosenClass;
    qint64 m_chosenClassID = 0;
};

namespace mImport {
// Menu "Инструменты" → "Закачать Кит": a new kit loading window, shown modeless. Returns it (null
// when it failed to load and the program is being closed).
frmLoadKit* ShowLoadKit();
} // namespace mImport
