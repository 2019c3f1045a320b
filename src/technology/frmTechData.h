#pragma once
// The technological-data window: the norm with its unit, the labour, the blank (text, shape, size,
// density grade and dimensions, with the blank mass) and the description of a material line, or the
// labour and description of an assembly. Modal, loaded once (window slot 17) and hidden between
// uses; Tag "1" after Save, "2" after Cancel or the close button.

#include "controls/ListWindow.h"
#include "controls/OneInstance.h"
#include "controls/cListView.h"
#include "startup/DialogResult.h"
#include "technology/mTechnolog.h"

#include <QString>
#include <QVariantList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct SpcCtx;

class frmTechData : public TagDialog, public OneInstance<frmTechData> {
    Q_OBJECT
public:
    ~frmTechData() override;

    // ---- set before the window is shown
    void SetTechTabl(int v) { m_info.TechTabl = v; }
    void SetAssmID(qint64 v) { m_info.AssmID = v; }
    void SetPartID(qint64 v) { m_info.PartID = v; }
    void SetSpcMU(const QString& v) { m_spcMU = v; }

    // Fills every field from the database; Tech false hides the fields of a material line.
    void LoadTechData(bool Tech);
    // The save of a material line: 1 saved, 0 its row removed, -1 refused or failed.
    int SaveTechDataMC();
    int LastResult() const { return m_result; }
    const oslMTRLinfo& Info() const { return m_info; }
    oslMTRLinfo& InfoRef() { return m_info; }
    QString CurrMU() const { return m_currMU; }

    // ---- grid
    void SetGeomType(const QString& Shape);
    void ShowBlank(bool Ticked);
    bool CellEditable(int Row, int Col) const;
    void StartLVCedit(int Row, int Col);
    void EndLVCedit(bool Cancel);
    bool Editing() const { return m_editing; }
    // The editor's value as the user would leave it (text box text or drop-down entry).
    void SetEditorText(const QString& Text);
    QString CellText(int Row, int Col) const { return LV.ItemText(Col, Row); }
    // Snapshot of the stored row and of the material's geometry, for the stale-data check.
    QVariantList StoredRow() const;
    QVariantList StoredGeometry() const;
    const QVariantList& LoadedRow() const { return m_storedRow; }

    // ---- controls
    QGroupBox* FrameSpc = nullptr;
    QLabel* lbParent = nullptr;
    QLabel* lbPART = nullptr;
    QLabel* lbSpcMat = nullptr;
    QLabel* lbMTRL = nullptr;
    QLabel* lbSpcKol = nullptr;
    QLabel* lbAmount = nullptr;
    QLabel* lbSpcDsc = nullptr;
    QLabel* lbDsc = nullptr;
    QGroupBox* FrameTech = nullptr;
    QLabel* lbTechKol = nullptr;
    QLineEdit* tbAmount = nullptr;
    QComboBox* cbMU = nullptr;
    QLabel* lbTechTrud = nullptr;
    QLineEdit* tbTrud = nullptr;
    QCheckBox* chZag = nullptr;
    QLineEdit* tbZag = nullptr;
    QLabel* Label6 = nullptr;
    QPlainTextEdit* tbDsc = nullptr;
    cListView LV;
    QLineEdit* tbEdit = nullptr;
    QComboBox* cbEdit = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    // The numbers of the boxes as the parser reads them; a refusal names the box and keeps the dialog.
    bool CheckNumbers();
    void cbMU_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class OneInstance<frmTechData>;
    frmTechData();
    void BuildGrid();
    void SetCell(int Row, int Col, const QString& Text, bool Editable);
    void SwitchOff(int Row, int Col);
    void UpdateMass();
    void TextChanged();
    void LV_NewCell(int iItem, int iSubItem, bool flEnable, int oldItem);
    void LV_DblClick(int iItem, int iSubItem, int Button);
    int GridRowHeight() const;
    bool NumberKey(QLineEdit* box, QKeyEvent* k);

    oslMTRLinfo m_info;
    QString m_spcMU;
    QString m_currMU;
    QString m_shape;
    double m_size = 0;
    double m_den = 0;
    double m_dim[3] = {0, 0, 0}; // L, W, H
    QString m_loadedTrud, m_loadedAmount, m_loadedZag, m_loadedDsc;
    bool m_gridChanged = false;
    bool m_loading = false;
    QVariantList m_storedRow;
    QVariantList m_storedGeom;
    qint64 m_lineID = 0;

    int m_curRow = -1, m_curCol = -1;
    bool m_curEditable = false;
    int m_editRow = -1, m_editCol = -1;
    bool m_editing = false;
    int m_result = -1;
    ListWindow::Keys m_keys;
};

namespace mTechnolog {
// Shift+T on a material line: the window for the line of Ctx's specification whose D28M row is
// PartID. 1 saved, 0 the line's technological-data row removed, -1 cancelled, refused or failed.
int SetTechDataSpcMC(SpcCtx& Ctx, qint64 PartID);
// Shift+T on an assembly: its labour and description. 1 saved, 0 removed, -1 cancelled or failed.
int SetTechData(qint64 AssmID);
} // namespace mTechnolog
