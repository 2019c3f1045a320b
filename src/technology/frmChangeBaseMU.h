#pragma once
// Moving a material to a base unit of another unit group: every line of the material in
// assemblies and parts, and the consumption norm of their technological data, rescaled by a
// typed coefficient in one journalled transaction. Modal; result "1" committed, "2" nothing changed.

#include "controls/OneInstance.h"
#include "startup/DialogResult.h"

#include <QHash>
#include <QString>

#include <functional>

namespace dao {
class Recordset;
}
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// Loaded on first use, kept hidden between uses.
class frmChangeBaseMU : public TagDialog, public OneInstance<frmChangeBaseMU> {
    Q_OBJECT
public:
    ~frmChangeBaseMU() override;

    void CurrPKIID(qint64 v) { m_pkiID = v; }
    void CurrPN(const QString& v) { m_pn = v; }
    void CurrKN(const QString& v) { m_kn = v; }

    // The work of "Изменить"; true when the change was committed.
    bool ChangeAssmMU(qint64 MaterialID);
    double K() const { return m_k; }

    QLabel* lbOld = nullptr;
    QLabel* lbNew = nullptr;
    QLineEdit* tbK = nullptr;
    QProgressBar* PrBar = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class OneInstance<frmChangeBaseMU>;
    frmChangeBaseMU();
    void tbK_Change();
    // ItemMU: the material's unit before the change (its row holds the new one by then)
    void RescaleLines(const QString& Table, qint64 MaterialID, const QString& ItemMU, const QString& NewMU);
    void RescaleTechData(const QString& LineTable, const QString& TechTable, qint64 MaterialID, const QString& ItemMU,
                         const QString& NewMU);
    // Calls Rescale for each row of rs, from the last one back, with the progress shown; closes rs.
    void RescaleRows(dao::Recordset& rs, const std::function<void(dao::Recordset&)>& Rescale);
    void PrepareFactors(qint64 MaterialID);
    double FactorTo(const QString& RowMU, const QString& ItemMU) const;

    qint64 m_pkiID = 0;
    QString m_pn;
    QString m_kn;
    double m_k = 0;
    QString m_key;
    // Unit factors of the pairs (row unit, material unit) met, read before the transaction begins.
    QHash<QString, double> m_factors;
};

namespace mTechnolog {
// The caller's protocol in one call: shows the dialog for the material and returns its Tag.
QString ChangeBaseMU(qint64 MaterialID, const QString& PartNumb, const QString& KodName, const QString& OldMU,
                     const QString& NewMU);
} // namespace mTechnolog
