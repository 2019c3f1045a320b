#pragma once
// The specification window (" Спецификация", window slot 10): for the selection of Ses().SpcSel /
// Ses().ModelSel it shows the group specification of the selected specifications or executions (mode
// 60), their rolled-up bill of material for chosen sub-assembly classes (mode 61) or the documents,
// assemblies and parts of their trees (mode 62). Its status bar exports the specification view to
// the word processor, reads a typed specification into it and saves what was read.
//
// One instance, loaded by the first reference; the close button only hides it. The window state
// below is public: the document export and the reading of typed specifications work on it.

#include "controls/OneInstance.h"
#include "controls/cListView.h"
#include "controls/mFlatSB.h"
#include "controls/mSort.h"
#include "documents/mSpcDoc.h"
#include "startup/ProgramState.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class StatusBar;
struct SpcCtx;

class frmSpc : public QWidget, public mFlatSB::FlatSBEventTarget, public OneInstance<frmSpc> {
    Q_OBJECT
public:
    // ---- the one window
    static void Unload();      // the final unload (program end, tests)
    ~frmSpc() override;

    // ---- openers (the main window's menus and keys)
    // The views of the window (they are also the data types of its list).
    enum SpcMode : int {
        ModeSpecification = 60,
        ModeBom = 61,
        ModeDocuments = 62,
    };
    // The view Mode (SpcMode) for the selected rows of List or, with List null, for every execution
    // of the context's assembly. Shows the window and returns it; null when nothing was shown.
    // Errors of the views are reported here.
    static QWidget* ShowSpcWindow(int Mode, cListView* List, const SpcCtx* Ctx);
    // The documents view of the selected rows of a list (key D of the assembly-list window).
    static QWidget* ShowSpcDocs(cListView& List);
    // The empty upload view, shown (tools menu "Закачать спецификацию").
    static QWidget* ShowSpcUpload();

    // ---- modes and layouts
    void SetSpcMode(int Mode);
    int SpcModeShown() const { return m_mode; }
    void SetSpcColumns(bool ShowPozN);
    void SetBomColumns();
    // Heads: Ses().SpcSel.Heads (8 .. LastHeadIndex).
    void AddIspColumns(const QStringList& Heads);
    // Heads: model heads (6 .. n + 5).
    void AddModelColumns(const QStringList& Heads);
    // The BOM columns with the models' quantity columns after them, the scroll bar at its start and
    // the window as wide as the columns.
    void SetModelLayout(const QStringList& Heads);
    // A list row of matrix row R: ID, kind, group, class, part number and name; returns the row.
    int AddMatrixRow(const Array2D<QString>& Matrix, int R);
    void PlaceScrollBar(int Offset);

    // ---- specification view
    // Takes Ses().SpcSel as the view's selection (Sel) and fills the view from it.
    void ShowSpc(bool ShowProgress);
    // Fills the view again from Sel (key R, the compare box).
    void FillSpc(bool ShowProgress);
    // Returns the last row filled, -1 when the section has no line. Capacity is the usual highest
    // row index; a larger section grows the matrix.
    int ReadSpcSection(int Section, const QVector<qint64>& IDs, Array2D<QString>& Matrix, int Capacity,
                       bool ShowProgress);
    // The own sections 0, 1, 2 and 6 (documents, assemblies, parts, sets; Matrix and Last in that
    // order) with their usual capacities, each specification's own lines read once for the four.
    void ReadOwnSpcSections(const QVector<qint64>& IDs, Array2D<QString> (&Matrix)[4], int (&Last)[4],
                            bool ShowProgress);
    int SortByIspPattern(int Count, const Array2D<QString>& Matrix, Array2D<QString>& Merged);

    // ---- bill-of-material and documents views
    void ShowBomSetup();
    bool BuildBomMatrix(const QVector<qint64>& ModelIDs, const QStringList& ModelHeads,
                        const QVector<qint64>& ClassIDs);
    void ShowBomMatrix();
    void ShowDocs(const QVector<qint64>& IDs, const QStringList& Heads);

    // ---- events
    void Form_Resize();
    void chkCompare_Click();
    void cmdBOM_Click();
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseMove(int x, int y, int Shift);
    void LVcls_ItemChanged(int iIndex);
    void StBarForm_PanelClick(int Panel);
    void StBarForm_MouseUp(int Button, int Shift, int x, int y);
    void Form_MouseMove();
    void FlatSB_Event(short uMsg, QWidget*& hWnd, int iType, int& currPos) override;

    // Panels of StBarForm that may be clicked (a disabled panel ignores clicks while its work runs).
    bool PanelEnabled(int Panel) const;
    void PanelEnabled(int Panel, bool On);

    // ---- controls
    cListView LV;
    cListView LVcls;
    QPushButton* cmdBOM = nullptr;
    QCheckBox* chkCompare = nullptr;
    StatusBar* StBarForm = nullptr; // 1 "Экспорт", 2 " Импорт  ", 3 "Сохранить в Базе"
    QWidget* PicSB = nullptr;       // carries the flat scroll bar over the quantity columns
    QLabel* hWndHint = nullptr;     // the hint in place of the list while classes are chosen

    // ---- window state
    QString HintText;
    bool ClassListShown = false;
    int ClassListWidth = 0;
    int FixedWidth = 0;
    int FirstQtyCol = 8;
    int LastQtyCol = 8;
    int LastCol = 8;
    int LastHeadIndex = 8;
    int ScrollMax = 0;
    int FormWidthTwips = 0;
    bool CompareMode = false;
    int QtyColWidth = 30; // shown width of a quantity column of the view now filled
    // The selection the specification view was filled from (a copy of Ses().SpcSel taken then): its
    // refills and its export read it, whatever the other commands put into Ses().SpcSel meanwhile.
    SpcSelRec Sel;

    // bill-of-material and documents views
    QVector<qint64> ModelIDs; // from 8
    QStringList ModelHeads;   // from 6
    int ModelCount = 0;
    Array2D<QString> BomMatrix;
    int BomRowCount = 0;
    int KitClassRow = -1;

    // panel commands, tooltip and class list
    int PressedPanel = 0;
    int HoverRow = -1;
    int HoverCol = -1;
    bool ClsBusy = false;

    // state of the reading of a typed specification (kept between reading and saving)
    mSpcDoc::SpcDocState Import;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    friend class OneInstance<frmSpc>;
    frmSpc();
    void Form_Load();
    void ShowTaskPanel(const QString& Text);
    void RemoveToolTip();
    void AddSpcRow(const Array2D<QString>& M, int Row, int FromCol, int ToCol);
    int m_mode = 60;
    bool m_panelEnabled[4] = {true, true, true, true};
    QString m_key;
    QString m_lvKey;
};
