#pragma once
// The manufacturer-row chooser: a small modal dialog with which another window lets the user pick
// one manufacturer row of a purchased component or material. Mode 0: a part number from the
// drop-down list, then one of its rows (a component without rows is offered as one placeholder row,
// which finds or adds its default row on OK). Mode 1: one of the rows a caller hands over.
//
// One instance (window slot 16), hidden rather than closed. Tag: "1" after OK, "2" after Cancel or
// the close button; CurrD28ID and NewPartMnf carry the choice.
//
//   auto* dlg = frmEditSpcPartMnf::Use();          // loaded, previous choice forgotten
//   dlg->CurrFormMode = 0; dlg->SetMode0Controls(true); dlg->setWindowTitle("Замена компонента");
//   dlg->CurrRecType = 4; dlg->SetTopLV(50); dlg->CurrD28ID = rowId;
//   mAPI::FillComboPN(4, dlg->cbPartNumb, group, "*", false, false); dlg->SelectPartNumb(pn);
//   dlg->ShowModal();  if (dlg->Tag == "1") use(dlg->CurrD28ID, dlg->NewPartMnf);

#include "controls/OneInstance.h"
#include "controls/cListView.h"
#include "controls/mSort.h"

#include <QDialog>
#include <utility>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class frmEditSpcPartMnf : public QDialog, public OneInstance<frmEditSpcPartMnf> {
    Q_OBJECT
public:
    // The instance ready for a new use: the row to select first and the previous result cleared.
    static frmEditSpcPartMnf* Use();
    static bool IsLoaded();
    ~frmEditSpcPartMnf() override;
    // "Замена компонента": another row of type Type for a line's row RowID, among the part numbers
    // of Group (materials of MUGroup), PartNumb selected first. The chosen row and its part number;
    // row 0 when cancelled.
    static std::pair<qint64, QString> ChooseRow(int Type, qint64 RowID, const QString& Group, const QString& PartNumb,
                                                const QString& MUGroup);

    // ---- members the callers set and read
    int CurrFormMode = 0;  // 0 choose by part number, 1 choose among the rows given
    int CurrRecType = 0;   // component type in mode 0
    qint64 CurrD28ID = 0;  // in: the row to select first; out after OK: the chosen row
    QString NewPartMnf;    // out after OK: the chosen row's manufacturer code
    QString Tag;           // "1" OK, "2" cancel or close
    void SetTopLV(float top);
    // Shows (true) or hides the part-number line of mode 0.
    void SetMode0Controls(bool visible);
    // Mode 1: the rows of a manufacturer-row array that carry "+" in column 4; none selected.
    void FillLVFromArray(const Array2D<QString>& Arr);
    // Selects the entry of cbPartNumb with that text (the first one when pn is empty) and fills
    // the list as a click would. False when there is no such entry.
    bool SelectPartNumb(const QString& pn = QString());
    // Shows the dialog modally (Ses().ModalOpen set meanwhile); returns Tag.
    QString ShowModal();

    // ---- controls
    QComboBox* cbPartNumb = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    cListView LV;

    // ---- handlers
    void cbPartNumb_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void LV_ItemChanged(int iIndex);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void reject() override; // Esc hides like Cancel

private:
    friend class OneInstance<frmEditSpcPartMnf>;
    frmEditSpcPartMnf();
    void Form_Load();
    void layoutControls();
    void finish(const QString& tag);

    float m_topLV = 0;
    bool m_unloading = false;
};
