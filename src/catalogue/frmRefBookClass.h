#pragma once
// The classes window (" Классы"): the class tables of the component types, one type per panel of
// its status bar, with a group filter for purchased components and materials; classes are added,
// copied, renamed, regrouped, described and deleted in place. One instance (window slot 2), hidden
// when the user closes it.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;

class frmRefBookClass : public QWidget, public OneInstance<frmRefBookClass> {
    Q_OBJECT
public:
    ~frmRefBookClass() override;

    bool EditRight() const { return m_editable; }
    QString CurrGroup() const { return m_group; }
    QString TableName() const { return m_table; }

    void StBarLV_PanelClick(int Panel);
    void SetClassType();
    QString GetListSQL(QVariantList& Params) const;
    void FillLV();
    void cbFilter_Click();

    bool StartLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    void SetEditorText(const QString& Text);
    bool Editing() const { return m_editing; }

    void NewRecord();
    void CopyRowToBuffer(int Row);
    void PasteRow(int Row);
    void DeleteItem();
    bool IsClassUsed(const QString& ClassName) const;

    void LV_KeyDown(int KeyCode, int Shift);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_DragBegin(int iItem, int iSubItem, int Button);
    void LV_PasteComp();

    cListView LV;
    QComboBox* cbFilter = nullptr;
    std::array<QPushButton*, 10> StBarLV{};
    QLineEdit* tbEdit = nullptr;

signals:
    void Hidden();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class OneInstance<frmRefBookClass>;
    frmRefBookClass();
    void InitColumns();
    void PlaceGroupFilter(int Offset);
    bool IsSystemClass(const QString& Name) const;
    int LookupType() const { return m_type < 3 ? 2 : m_type; }
    QString BaseSql() const;
    void InsertRow(int Row);

    int m_type = -1;
    bool m_editable = false;
    QString m_table;
    QString m_group;
    QString m_docFolder;
    std::array<QString, 10> m_filterTexts;
    std::array<QString, 4> m_buffer;
    int m_curRow = -1;
    int m_curCol = -1;
    bool m_curGreen = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    QPointer<QWidget> m_editor;
    ListWindow::Keys m_keys;
};

namespace mRefBook {
QWidget* ShowRefBookClass(); // the main window's menu "Классы" (slot 2)
}
