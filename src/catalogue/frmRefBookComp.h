#pragma once
// The components window (" Компоненты"): the catalogue of documents, assemblies, parts, purchased
// components of both kinds and materials, one type per tab of its status bar. The list is filled
// under four filters over columns 2 to 5; users with the tab's rights bit edit items in place, add,
// paste and delete them. One instance (window slot 1), hidden when the user closes it.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "startup/mLog.h"

class PictureBox;
class QComboBox;
using mLog_ItemLogRec = mLog::ItemLogRec;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One column layout: caption, width and width lock of each column.
struct ColLayoutRec {
    std::array<QString, 17> Caption;
    std::array<int, 17> Width{};
    std::array<bool, 17> Locked{};
};

// What each component type remembers until the program ends.
struct TypeViewRec {
    qint64 SelID = 0;
    QString GroupText = QStringLiteral("*");
    QString ClassText = QStringLiteral("*");
    QString PNText = QStringLiteral("*");
    QString KNText = QStringLiteral("*");
    std::array<bool, 4> FilterShown{true, true, true, true};
};

class frmRefBookComp : public QWidget, public OneInstance<frmRefBookComp> {
    Q_OBJECT
public:
    ~frmRefBookComp() override;

    // ---- state read by callers and tests
    int CompType() const { return m_type; }
    int Layout() const { return m_layout; }
    bool EditRight() const { return m_editable; }
    QString CurrGroup() const { return m_group; }
    QString ItemTable() const { return m_table; }
    const TypeViewRec& View(int Type) const { return m_view.at(size_t(Type)); }
    const ColLayoutRec& LayoutRec(int i) const { return m_layouts.at(size_t(i)); }
    QString HintText() const;
    int StripHeight() const { return m_stripHeight; }
    QString ThumbKey() const { return m_thumbKey; }
    QString InfoText() const { return m_infoText; }
    void ShowInfo(int Row, bool Force);
    void ToggleInfoStrip();
    void cmdThumb_Click();
    void LV_Click(int iItem, int iSubItem, int Button);

    // ---- list, tabs and filters
    void StBarLV_PanelClick(int Panel);
    void SetCompType();
    QString GetListSQL(QVariantList& Params) const;
    void FillLV(int Index);
    void FillFilterLists();
    void cbFilter_Click(int Index);  // an entry picked (the combo's current text)
    void cbFilter_Change(int Index); // a text typed (not applied until Enter)
    void cbFilter_Enter(int Index);

    // ---- commands of the list
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_DragBegin(int iItem, int iSubItem, int Button);
    void LV_PasteComp();
    void LV_MouseDown(int Button, int Shift, int x, int y);

    // ---- rows
    void NewRecord();
    void CopyRowToBuffer(int Row);
    void PasteRow(int Row);
    void DeleteItem();

    // ---- cell editing
    bool StartLVCedit(int Row, int Col); // false when no editor opened
    void EndLVCedit(bool Cancel);
    bool Editing() const { return m_editing; }
    QWidget* CurrEditor() const { return m_editor; }
    void SetEditorText(const QString& Text); // what the user typed or picked

    // ---- changes across executions
    int FillFirstUseCombo(QComboBox* List, qint64 ItemID, const QString& Current);
    bool SetParentDSI(qint64 ItemID, const QString& FirstUse, QList<qint64>& IDs, const QString& ClassGroup);
    QString GetIspIDforInSQL(const QString& PN);
    void SetIspNameNote();
    static void CopySpc(qint64 SourceID, qint64 TargetID);
    // Executions of OldBase in the group renumbered to NewBase; Rows get (ID, new part number).
    bool ChangeGroupPN(const QString& OldBase, const QString& NewBase, const QString& ClassGroup,
                       QList<QPair<qint64, QString>>& Rows, mLog_ItemLogRec& LogRecord);
    void NormalizeAllPN();
    void LV_ColumnClick(int Column);

    // ---- controls
    cListView LV;
    std::array<QComboBox*, 6> cbFilter{};  // 2..5
    std::array<QPushButton*, 10> StBarLV{}; // panels 1..9 (9 the hint panel)
    QLabel* HintPanel = nullptr;
    PictureBox* picThumb = nullptr;
    PictureBox* picInfo = nullptr;
    QPushButton* cmdThumb = nullptr;
    QLineEdit* tbEdit = nullptr;
    QPlainTextEdit* tbEditML = nullptr;
    std::array<QComboBox*, 3> cbEdit{}; // 0 and 2

signals:
    void Hidden(); // the user closed the window (the main window unchecks its item and hides panel 1)

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class OneInstance<frmRefBookComp>;
    frmRefBookComp();
    void Form_Load();
    void InitColumns();
    void PlaceFilters(int Offset);
    void SetFilterCondition(int Index, const QString& Text, bool Picked);
    void UpdateHint();
    bool IsDsiTab() const { return m_type >= 0 && m_type <= 2; }
    QString ColumnHead(int Col) const;
    QString EditorText() const;
    void InsertUnsavedRow(int Row);
    bool OfferSpcCopy(int Row, const QString& OldText, const QString& NewText);
    bool IsUniqueTaken(int Col, const QString& Text) const;
    void CommitStoredCell(int Row, int Col, const QString& OldText, const QString& NewText);

    int m_type = -1;
    int m_layout = -1;
    int m_givenWidth = -1; // the width the program last gave the window
    int m_classType = 0;
    QString m_table;
    QString m_emptySql;
    bool m_editable = false;
    QString m_group;
    std::array<ColLayoutRec, 4> m_layouts;
    std::array<TypeViewRec, 8> m_view;
    std::array<bool, 6> m_visited{};
    // filter conditions: 0 group, 1 author, 2 class, 3 part number, 4 name or code
    std::array<QString, 5> m_condSql;
    std::array<QVariant, 5> m_condVal;
    std::array<QString, 13> m_rowBuffer; // columns 1..12 of the row last dragged
    qint64 m_sourceID = 0;
    int m_curRow = -1;
    int m_curCol = -1;
    bool m_curGreen = false;
    int m_editRow = -1;
    int m_editCol = -1;
    bool m_editing = false;
    bool m_editNoBlank = false;
    bool m_editAllowEq = true;
    bool m_editNumeric = false;
    bool m_editKeyFilter = false; // the text filter acts on part numbers and names or codes only
    QPointer<QWidget> m_editor;
    int m_stripHeight = 0;
    int m_stripRemembered = 0;
    int m_textLeft = 0;
    QString m_thumbKey;
    QString m_shownKey;
    QString m_infoText;
    ListWindow::Keys m_keys;
};

namespace mRefBook {
// The main window's menu "Компоненты": shows the components window (slot 1).
QWidget* ShowRefBookComp();
// The shared list context menu of the main window (Svc().PopupListMenu), for the right click of
// the catalogue lists.
void ShowListMenu(cListView& LV);
}
