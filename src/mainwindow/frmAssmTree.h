#pragma once
// The assembly-tree window "Дерево состава": the whole composition of one assembly as a tree, loaded
// level by level as the user expands nodes, with the composition window, the where-used search and
// the technologist's data on keys, and the export of the tree as shown into a new workbook.
//
// One such window (window slot 14): the first caller loads it, every caller sets CurrentAssmID,
// and the close button only hides it.
//
//   frmAssmTree::Open(assmID);   // load when needed, rebuild for the assembly, show; the window is
//                                // left as the one to bring forward (AssmCalls::WindowToFront)

#include "controls/cTreeView.h"
#include "controls/mSort.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class StatusBar;
namespace dao {
class Recordset;
}

class frmAssmTree : public QWidget {
    Q_OBJECT
public:
    // Columns of the short specification array.
    enum SpcCol : int {
        colPartID = 0,
        colSection = 1,
        colGroup = 2,
        colClass = 3,
        colPN = 4,
        colKN = 5,
        colAmount = 6,
        colMU = 7,
        colIcon = 8,
    };
    static constexpr int kFormSlot = 14;
    static constexpr int kNoImage = 30; // beyond the image list: no picture

    // The loaded window (window slot 14); nullptr when none.
    static frmAssmTree* Loaded();
    // The loaded window, loading it first when needed.
    static frmAssmTree* Load();
    // Load when needed, rebuild for the assembly and show; the window becomes the one to bring
    // forward. Returns the window.
    static frmAssmTree* Open(qint64 AssmID);

    explicit frmAssmTree(QWidget* parent = nullptr);
    ~frmAssmTree() override;

    // Stores the ID, rebuilds the tree and shows the window.
    void CurrentAssmID(qint64 ID);
    qint64 AssmID() const { return m_assmID; }

    void FillTV();
    void ExpandTVItem(int hItem);
    // Appends the lines of one section (0..5) of the assembly after row Last (-1: none) and returns
    // the new last row. The own sections (0..2) share one result of the assembly's own lines when
    // ownLines is given: the first of them opens it, the others read it again.
    int GetShortSpcArray(int Section, qint64 AssmID, Array2D<QString>& Spc, int Last,
                         dao::Recordset* ownLines = nullptr);
    // Writes the tree as shown into a new workbook of the spreadsheet application and shows it.
    // False after a failure (reported in a box).
    bool ExportTreeToExcel();

    cTreeView& TV() { return m_tv; }
    // The text of a node as the tree shows it, for one row of the array.
    static QString NodeText(const Array2D<QString>& Spc, int Row);

    // Status bar: panel 1 the export button, panel 2 a text cleared after an export.
    StatusBar* StBarForm = nullptr;
    void StBarForm_PanelClick(int Index);

    // ---- handlers
    void TV_KeyDown(int KeyCode, int Shift);
    void TV_Expanding(int hItem, int Action, int& Cancel);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    int NodeKind(int hItem) const;

    cTreeView m_tv;
    qint64 m_assmID = 0;
    bool m_exporting = false;
};
