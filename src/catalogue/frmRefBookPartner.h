#pragma once
// The manufacturers window (frmRefBookMnf, table Mnf) and the suppliers window (frmRefBookSupp,
// table Suppliers): the whole table in one list, names kept unique, in-place edits, new rows and
// deletes of rows no replacement-table row uses. One instance each (window slots 4 and 5), hidden
// when the user closes them.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;

class frmRefBookPartner : public QWidget {
    Q_OBJECT
public:
    ~frmRefBookPartner() override;

    bool EditRight() const { return m_editable; }
    void FillLV();
    bool StartLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    void SetEditorText(const QString& Text);
    bool Editing() const { return m_editing; }
    void NewRecord();
    void DeleteItem();
    qint64 GetIDByName(const QString& Name) const; // 0 when none
    bool IsUsed(qint64 ID) const;                  // a replacement-table row refers to it

    void LV_KeyDown(int KeyCode, int Shift);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);

    cListView LV;
    QLineEdit* tbEdit = nullptr;

signals:
    void Hidden();

protected:
    struct Config {
        int Slot;
        int RightBit;
        QString Table;
        QString NameField;
        QString KeyField; // MnfID or SuppID in the replacement tables
        QStringList Fields; // columns 1.. of the list
        QStringList Heads;
        QList<int> Widths;  // columns 0..
        QStringList SystemNames;
        QString Caption;
        QString CaptionReadOnly;
        QString UsedText;
        QString DeleteTitle;
        int WidthTwips;
    };
    explicit frmRefBookPartner(const Config& Cfg);
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Config m_cfg;
    bool m_editable = false;
    int m_curRow = -1;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    ListWindow::Keys m_keys;
};

class frmRefBookMnf : public frmRefBookPartner, public OneInstance<frmRefBookMnf> {
    Q_OBJECT
public:

private:
    friend class OneInstance<frmRefBookMnf>;
    frmRefBookMnf();
};

class frmRefBookSupp : public frmRefBookPartner, public OneInstance<frmRefBookSupp> {
    Q_OBJECT
public:

private:
    friend class OneInstance<frmRefBookSupp>;
    frmRefBookSupp();
};

namespace mRefBook {
QWidget* ShowRefBookMnf();  // slot 4
QWidget* ShowRefBookSupp(); // slot 5
}
