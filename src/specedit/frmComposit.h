#pragma once
// The composition window of one item: the specification of an assembly (view 1), its rolled-up bill
// of material (view 40) or the materials of a part (view 7), with in-place editing for users with
// the view's right, a walk down into the lines' sub-assemblies and parts and back up through the
// ".." row, and an information panel with the item's picture. Any number of these windows may be
// open; mSpcEdit::ShowComposit brings the one that shows the item forward instead of opening another.
//
//   QWidget* w = mSpcEdit::ShowComposit(id, pn, kn, 1);   // 1 assembly, 2 part
//
// Files: frmComposit.cpp (loading, filling, layouts, navigation, information panel, unloading),
// frmComposit_List.cpp (keys, mouse, in-place editors, drag start and paste of the list).

#include "controls/cListView.h"
#include "startup/SpcTypes.h"
#include "specedit/cStack.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace mSpcEdit {
struct CellEditors;
}

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class PictureBox;
class StatusBar;

class frmComposit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 14;
    static constexpr int kInfoHeight = 150;
    static constexpr int kStatusHeight = 16;

    // Loads the window (the list, its editors, the status bar, the registrations); show() it after
    // setting the shown item. A failed load ends the program (Loaded() is then false).
    explicit frmComposit(QWidget* parent = nullptr);
    ~frmComposit() override;
    bool Loaded() const { return m_loaded; }

    // ---- public members (calling order for a new window: PN, KN, LVM, then SpcID, which fills)
    qint64 CurrentSpcID() const { return m_shownID; }
    void CurrentSpcID(qint64 ID);
    void CurrentPN(const QString& PN);
    void CurrentKN(const QString& KN);
    void CurrentLVM(int View);

    // Refills the list for the current view and shown item; errors are shown in a box.
    void FillLV();
    // Opens the specification of the row (type 1 or 2), or goes back from the ".." row.
    void NavigateToRow(int Row);
    // Refreshes the information panel for the row (Force: draw again even for the same item).
    void ShowItemInfo(int Row, bool Force);
    void Form_Resize();
    void StBarLV_PanelClick(int Panel);
    void cmdThumb_Click();

    // ---- the list's events and the editors
    void LV_Click(int Item, int SubItem, int Button);
    void LV_DblClick(int Item, int SubItem, int Button);
    void LV_DragBegin(int Item, int SubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_MouseMove(int x, int y, int Shift);
    void LV_NewCell(int Item, int SubItem, bool Editable, int OldItem);
    void LV_ItemChanged(int Item);
    void LV_PasteComp();
    void BeginLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    // The key to keep in the position editor, 0 to drop it.
    int FilterPozKey(int KeyAscii) const;
    // The four editors, for the shared editor routines.
    mSpcEdit::CellEditors Editors() const;
    // The editors' keys: true when the key was taken (KeyDown), the key to keep (KeyPress, 0 drops it).
    bool Editor_KeyDown(QWidget* Editor, int KeyCode);
    int Editor_KeyPress(QWidget* Editor, int KeyAscii);

    // ---- state read by the tests and the neighbours
    cListView LV;
    StatusBar* StBarLV = nullptr;
    PictureBox* picInfo = nullptr;
    QPushButton* cmdThumb = nullptr;
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    QComboBox* cbEdit0 = nullptr; // positions and formats: the user may type
    QComboBox* cbEdit2 = nullptr; // part numbers and units: a list to choose from
    SpcCtx Ctx;
    int View() const { return LV.CurrDataType(); }
    bool Editing() const { return m_editing; }
    QWidget* ActiveEditor() const { return m_editCtl; }
    int PanelHeight() const { return m_panelHeight; }
    int ThumbWidth() const { return m_thumbWidth; }
    QString ThumbName() const { return m_thumbName; }
    QString InfoText() const { return m_infoText; }
    int StackDepth() const { return m_stack.Depth(); }
    bool Section(int i) const { return m_sections[i]; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    int InitLVColumns();
    void SetViewLayout();
    void NavigateBack();
    void ClearDrawing();
    int SelectedRow() const;
    qint64 RowID(int Row) const;
    int RowType(int Row) const;
    void StoreLayout();

    bool m_loaded = false;
    qint64 m_shownID = 0;
    QString m_shownPN;
    QString m_shownKN;
    QString m_formKey;
    QString m_listKey;
    cStack m_stack;
    int m_openedType = 0;
    qint64 m_openedID = 0;
    bool m_sections[3] = {true, true, true};
    int m_layout[3][kColumns] = {};
    int m_layoutApplied = 0;
    bool m_kitHidden = false; // columns 4 and 5 hidden for a kit, not by the user
    int m_panelHeight = 0;
    int m_thumbWidth = 0;
    QString m_thumbName;
    QString m_infoText;
    QImage m_drawing; // what is drawn on the window: the thumbnail at the top left corner

    // mouse cell and editor
    int m_cellRow = -1, m_cellCol = -1;
    bool m_cellEditable = false;
    int m_editRow = -1, m_editCol = -1;
    bool m_editing = false;
    QWidget* m_editCtl = nullptr;
    bool m_fltPoz = false, m_fltRefDes = false, m_fltAmount = false, m_fltDecimal = false;
};

namespace mSpcEdit {

// Shows the composition of the item Comp.ID (Comp.ComponentType 2 a part, else an assembly; reads
// also PartNumb and KodName): brings forward the first open composition window that shows it now,
// else opens a new one. hWnd receives that window (null when a new window failed to load).
void ShowComposit(ComponentInfo& Comp, QPointer<QWidget>& hWnd);
// The same with the values of a row; returns the window.
QWidget* ShowComposit(qint64 ID, const QString& PN, const QString& KN, int Type);

} // namespace mSpcEdit
