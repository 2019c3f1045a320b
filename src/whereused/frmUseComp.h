#pragma once
// The where-used window of one component: the classes of the owners of its lines, the first uses
// (one row per owning assembly or part) or the top-level products with total quantities, and, with
// the edit right, group replace, group delete and quantity edits of the found lines.

#include "controls/cListView.h"
#include "whereused/UseLines.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusBar;

class frmUseComp : public QWidget {
    Q_OBJECT
public:
    // Reads Ses().FCD and opens in the first-use view with every class ticked.
    explicit frmUseComp(QWidget* parent = nullptr);
    ~frmUseComp() override;

    qint64 CurrCompID() const { return m_compID; }
    int SearchKind() const { return m_kind; }
    int View() const { return m_view; }
    bool HintShown() const { return m_hintShown; }
    QString HintText() const;
    QString ElapsedText() const { return m_elapsed; }

    // ---- controls
    cListView LV;
    cListView LVcls;
    QPushButton* cmdSearch = nullptr;
    QLineEdit* tbRFD = nullptr;
    QLabel* lblRFD = nullptr;
    QLabel* lblHint = nullptr;
    QLabel* lblElapsed = nullptr;
    StatusBar* StBarLV = nullptr;
    QComboBox* cbPartNumb = nullptr;
    QPushButton* cmdChange = nullptr;
    QLineEdit* tbEdit = nullptr;

    // ---- operations
    void FitWindowWidth();
    void ResetView();
    void FillUseClassList();
    void SearchUses();
    QString CountFindRec();
    void ToggleDesignatorRows(int Row);
    void ChangeRecSpcFromFind(const QString& NewPN, qint64 NewID);
    void DeleteRecSpcFromFind();
    void ChooseReplacementRow();
    void StartAmountEdit(int Row);
    void EndLVCedit(bool Cancel);
    bool EditOpen() const { return m_editOpen; }

    // ---- handlers
    void cmdSearch_Click();
    void cmdChange_Click();
    void cbPartNumb_Click();
    void LVcls_ItemChanged(int Item);
    void LV_ItemChanged(int Item);
    void LV_DblClick(int Item, int SubItem, int Button);
    void LV_KeyDown(int KeyCode, int Shift);
    void LV_MouseDown(int Button, int x, int y, int Shift);
    void LV_NewCell(int Item, int SubItem, bool Editable, int OldItem);
    void LV_Click(int Item, int SubItem, int Button);
    void StBarLV_PanelClick(int Panel);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Found {
        QString Cols[8];
    };
    // Named: the number of the owner last read, which the status bar shows when a search fails.
    void FillArrayFindInAssm(int Kind, std::vector<Found>& Table, const std::vector<qint64>& Classes,
                             std::optional<QString>& Named, const QString& RefDes = QString());
    void Display(std::vector<Found>& Table);
    void LayoutControls();
    // The designators' column shown (its width) or hidden; the user sizes it only while shown.
    void ShowDesignatorColumn(bool On);
    bool RowEditable(int Kind) const;
    void ShowOwnerComposit(bool KeepHandle);
    void SelectOnly(int Row);
    void RemoveRows(const std::vector<int>& Rows);
    void WritePlan(std::vector<UseLines::Request>& plan, const std::vector<int>& rows, int& workRow, bool& began);

    qint64 m_compID = 0;
    qint64 m_d28ID = 0;
    QString m_pn, m_kn, m_group;
    int m_kind = 2;
    int m_compType = 2;
    int m_view = 0;
    QString m_refDesFilter;
    std::vector<qint64> m_assmClasses;
    std::vector<qint64> m_partClasses;
    bool m_editRight = false;
    QString m_hint;
    bool m_hintShown = true;
    QString m_elapsed;
    int m_curItem = -1, m_curSubItem = -1;
    bool m_curEditable = false;
    // the cell being edited
    int m_editRow = -1;
    bool m_editOpen = false;
    bool m_decimals = false;
    bool m_ending = false;
    // a search fills the list: panel texts do not lay the window out until it ends
    bool m_designatorColumn = false; // as ShowDesignatorColumn left it
    bool m_layoutHeld = false;
    bool m_layoutDue = false;
    // The bar's natural width for the panels' texts and font it was measured with: a search that
    // ends with the texts of the last one lays the window out without measuring them again.
    std::vector<std::pair<bool, QString>> m_barTexts; // each panel: shown, its text
    QFont m_barFont;
    int m_barWidth = 0;
    int BarWidth();
    // The elapsed-time texts of the times formatted, with the decimal separator they have.
    QHash<int, QString> m_elapsedTexts;
    int m_elapsedSep = 0;
    // A search's error message, the elapsed time shown as it stands (cleared).
    void SearchError(const std::exception& e, const QString& Where);
};
