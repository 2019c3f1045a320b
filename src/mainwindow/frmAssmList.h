#pragma once
// The assembly-list window " Список сборок": the assemblies of one class of the group "Сборка",
// chosen in a drop-down list, with part number (and the icon of the signature level), name, note
// and drawing file. Keys open the composition window, the drawing, the assembly-tree window, the
// documents view of the group-specification window, the where-used search and the technologist's
// data and reports; the right button pops up the shared context menu of the lists.
//
// One such window, loaded by its first opening; the close button only hides it.
//
//   frmAssmList::ShowWindow();   // the tools menu: load when needed and show

#include "controls/cListView.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>

class QComboBox;
class QLabel;

class frmAssmList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListDataType = 50; // assemblies of a class
    static constexpr int kSortUp = 24;
    static constexpr int kSortDown = 25;

    // The loaded window; nullptr when none.
    static frmAssmList* Loaded();
    // Loads the window when needed and shows it.
    static frmAssmList* ShowWindow();

    explicit frmAssmList(QWidget* parent = nullptr);
    ~frmAssmList() override;

    // Fills the list with the assemblies of the class.
    void FillLV(const QString& ClassName);
    // Adds the six columns; returns the window width in twips.
    int InitLVColumns();

    cListView& LV() { return m_lv; }
    QComboBox* cbClass() const { return m_cbClass; }

    // ---- handlers
    void cbClass_Click();
    void LV_Click(int iItem, int iSubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_ColumnClick(int iColumn);
    void Form_Activate();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Form_Load();
    // The row when exactly one is selected, else -1.
    int SingleRow() const;
    qint64 RowID(int row) const;

    cListView m_lv;
    QLabel* m_label1 = nullptr;
    QComboBox* m_cbClass = nullptr;
    QString m_lvKey;
    int m_cellRow = -1;
    int m_cellCol = -1;
};
