// Base-unit change of a material.

#include "technology/frmChangeBaseMU.h"
#include "controls/ListWindow.h"
#include "technology/mTechnolog.h"

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "specedit/mSpcEdit2.h"
#include "startup/mNumber.h"
#include "startup/Collections.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

int Tw(int twips) { return twips / 15; }

// The rows a change rescales: (ID, amount, row unit, material unit) of the lines of a line table,
// (SpcID, material unit, row unit, norm) of the technological data of its lines.
QString LinesSql(const QString& Table)
{
    return QStringLiteral("SELECT Spc.ID, Spc.Amount, Spc.MU, Item.MU FROM Material AS Item INNER JOIN (D28M AS SpcPD "
                          "INNER JOIN %1 AS Spc ON SpcPD.ID = Spc.PartID) ON Item.ID = SpcPD.PKIID WHERE SpcPD.PKIID = ?")
        .arg(Table);
}

QString TechDataSql(const QString& LineTable, const QString& TechTable)
{
    return QStringLiteral("SELECT TechData.SpcID, Item.MU, TechData.MU, TechData.MassaZ FROM Material AS Item INNER JOIN "
                          "(D28M INNER JOIN (%1 AS Spc INNER JOIN %2 AS TechData ON Spc.ID = TechData.SpcID) "
                          "ON D28M.ID = Spc.PartID) ON Item.ID = D28M.PKIID WHERE D28M.PKIID = ?")
        .arg(LineTable, TechTable);
}

QString PairKey(const QString& RowMU, const QString& ItemMU) { return RowMU + QChar(0x1F) + ItemMU; }

QString NoFactorText(const QString& RowMU, const QString& ItemMU)
{
    return QStringLiteral("Нет коэффициента пересчета из \"%1\" в \"%2\"").arg(RowMU, ItemMU);
}

} // namespace

namespace mTechnolog {
QString ChangeBaseMU(qint64 MaterialID, const QString& PartNumb, const QString& KodName, const QString& OldMU,
                     const QString& NewMU)
{
    frmChangeBaseMU* d = frmChangeBaseMU::Instance();
    d->PrBar->hide();
    d->CurrPN(PartNumb);
    d->CurrKN(KodName);
    d->tbK->setText(QStringLiteral("0"));
    d->lbOld->setText(OldMU);
    d->lbNew->setText(NewMU);
    d->CurrPKIID(MaterialID);
    d->Tag(QStringLiteral("2"));
    d->exec();
    return d->Tag();
}
} // namespace mTechnolog

frmChangeBaseMU::frmChangeBaseMU()
{
    setWindowTitle(QStringLiteral("Изменение единицы измерения"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto caption = [this](const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setGeometry(Tw(120), top, Tw(2000), 18);
        return l;
    };
    // The captions are shown whole on any font: the values and the window move right when they need more room.
    QLabel* const captions[] = {caption(QStringLiteral("Старая ед.измерения"), 10),
                                caption(QStringLiteral("Новая ед.измерения"), 34),
                                caption(QStringLiteral("Коэфф. пересчета"), 58)};
    int captionWidth = Tw(2000);
    for (QLabel* l : captions)
        captionWidth = std::max(captionWidth, l->sizeHint().width());
    for (QLabel* l : captions)
        l->resize(captionWidth, l->height());
    const int valueLeft = std::max(Tw(2160), Tw(120) + captionWidth + 4);
    setFixedSize(std::max(Tw(3630), valueLeft + Tw(1470)), Tw(2715) - 30);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    lbOld = new QLabel(this);
    lbNew = new QLabel(this);
    for (QLabel* l : {lbOld, lbNew}) {
        l->setFont(bold);
        l->setStyleSheet(QStringLiteral("color: blue"));
    }
    lbOld->setGeometry(valueLeft, 10, Tw(1300), 18);
    lbNew->setGeometry(valueLeft, 34, Tw(1300), 18);
    tbK = new QLineEdit(this);
    tbK->setGeometry(valueLeft, 56, Tw(1215), 20);
    tbK->installEventFilter(this);
    PrBar = new QProgressBar(this);
    PrBar->setGeometry(Tw(600), 90, Tw(2295), Tw(255));
    PrBar->hide();
    cmdOK = new QPushButton(QStringLiteral("Изменить"), this);
    cmdCancel = new QPushButton(QStringLiteral("Отмена"), this);
    cmdOK->setGeometry(Tw(480), 118, Tw(975), Tw(375));
    cmdCancel->setGeometry(Tw(2040), 118, Tw(975), Tw(375));
    cmdOK->setEnabled(false);
    connect(tbK, &QLineEdit::textChanged, this, [this] { tbK_Change(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        HideWith(ChangeAssmMU(m_pkiID) ? QStringLiteral("1") : QStringLiteral("2"));
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { HideWith(QStringLiteral("2")); });
    m_key = ObjectKey(this);
    Ctl().colForms.Add(m_key, this);
    Ctl().FormHwnd[24] = this;
}

frmChangeBaseMU::~frmChangeBaseMU()
{
    Ctl().colForms.Remove(m_key);
    if (Ctl().FormHwnd[24] == this)
        Ctl().FormHwnd[24] = nullptr;
}

void frmChangeBaseMU::tbK_Change()
{
    if (tbK->text().isEmpty()) {
        tbK->setText(QStringLiteral("0")); // re-enters through textChanged
        return;
    }
    double v = 0;
    const bool ok = mTechnolog::ReadLocaleNumber(tbK->text(), v);
    m_k = ok ? v : 0;
    cmdOK->setEnabled(ok && v > 0);
}

bool frmChangeBaseMU::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == tbK && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (t.size() == 1 && t.at(0).unicode() >= 32) {
            const int kept = mMain::FilterNumKeyIn(*tbK, t.at(0).unicode(), true);
            if (ListWindow::TypeFiltered(tbK, t.at(0).unicode(), kept))
                return true;
        }
    }
    return TagDialog::eventFilter(watched, e);
}

// The unit helper shows its own box on a database error, which must not stand while the write
// transaction is open: every factor is read before it begins. A unit without a factor would zero
// the stored quantity, so the whole change is refused instead.
void frmChangeBaseMU::PrepareFactors(qint64 MaterialID)
{
    m_factors.clear();
    const struct {
        QString sql;
        int rowMU, itemMU;
    } reads[] = {{LinesSql(QStringLiteral("SpcM")), 2, 3},
                 {LinesSql(QStringLiteral("SpcC")), 2, 3},
                 {TechDataSql(QStringLiteral("SpcM"), QStringLiteral("TechDataM")), 2, 1},
                 {TechDataSql(QStringLiteral("SpcC"), QStringLiteral("TechDataC")), 2, 1}};
    for (const auto& read : reads) {
        dao::Recordset rs = Db().OpenRecordset(read.sql, {MaterialID}, dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString rowMU = mMain::NzStr(rs.Fields(read.rowMU));
            const QString itemMU = mMain::NzStr(rs.Fields(read.itemMU));
            if (rowMU.isEmpty() || rowMU == itemMU || m_factors.contains(PairKey(rowMU, itemMU)))
                continue;
            const double f = mSpcEdit::GetMUFactor(rowMU, itemMU);
            if (f == 0)
                throw osl::Error(mLog::kAppErrorBase + 2, NoFactorText(rowMU, itemMU));
            m_factors.insert(PairKey(rowMU, itemMU), f);
        }
    }
}

double frmChangeBaseMU::FactorTo(const QString& RowMU, const QString& ItemMU) const
{
    if (RowMU.isEmpty() || RowMU == ItemMU) // a row without a unit is in the material's own
        return 1.0;
    const auto it = m_factors.constFind(PairKey(RowMU, ItemMU));
    if (it == m_factors.constEnd()) // a line of another unit was written since the factors were read
        throw osl::Error(mLog::kAppErrorBase + 2, NoFactorText(RowMU, ItemMU));
    return it.value();
}

void frmChangeBaseMU::RescaleLines(const QString& Table, qint64 MaterialID, const QString& ItemMU, const QString& NewMU)
{
    dao::Recordset rs = Db().OpenRecordset(LinesSql(Table), {MaterialID});
    RescaleRows(rs, [&](dao::Recordset& r) {
        const qint64 id = r.Fields(0).toLongLong();
        const double f = FactorTo(mMain::NzStr(r.Fields(2)), ItemMU);
        const double amount = m_k * f * r.Fields(1).toDouble();
        // the amount and the unit in one write: the database takes a line's rescale only as a move
        // into the material's new unit
        Db().Execute(QStringLiteral("UPDATE %1 SET Amount = ?, MU = ? WHERE ID = ?").arg(Table), {amount, NewMU, id});
    });
}

void frmChangeBaseMU::RescaleTechData(const QString& LineTable, const QString& TechTable, qint64 MaterialID,
                                      const QString& ItemMU, const QString& NewMU)
{
    dao::Recordset rs = Db().OpenRecordset(TechDataSql(LineTable, TechTable), {MaterialID});
    RescaleRows(rs, [&](dao::Recordset& r) {
        const qint64 id = r.Fields(0).toLongLong();
        const double f = FactorTo(mMain::NzStr(r.Fields(2)), ItemMU);
        const double norm = m_k * f * r.Fields(3).toDouble();
        Db().Execute(QStringLiteral("UPDATE %1 SET MassaZ = ?, MU = ? WHERE SpcID = ?").arg(TechTable), {norm, NewMU, id});
    });
}

void frmChangeBaseMU::RescaleRows(dao::Recordset& rs, const std::function<void(dao::Recordset&)>& Rescale)
{
    if (!rs.Eof()) {
        rs.MoveLast();
        PrBar->setMaximum(rs.RecordCount());
        PrBar->show();
        int n = 0;
        for (; !rs.Bof(); rs.MovePrevious()) {
            PrBar->setValue(++n);
            Rescale(rs); // no pause: the transaction holds the lines until the last is written
        }
    }
    rs.Close();
    PrBar->hide();
}

bool frmChangeBaseMU::ChangeAssmMU(qint64 MaterialID)
{
    const QString oldMU = lbOld->text();
    const QString newMU = lbNew->text();
    bool begun = false;
    try {
        PrepareFactors(MaterialID);
        Ses().WS->BeginTrans();
        begun = true;
        // The factors apply to the unit the dialog shows: another user may have changed it since.
        dao::Recordset cur = Db().OpenRecordset(QStringLiteral("SELECT MU FROM Material WHERE ID = ?"), {MaterialID});
        const QString storedMU = cur.Eof() ? QString() : mMain::NzStr(cur.Fields(0));
        if (cur.Eof() || !mMain::SameStoredText(oldMU, storedMU)) {
            cur.Close();
            begun = false;
            Ses().WS->Rollback();
            PrBar->hide();
            ui::MsgBox(mMain::StaleDataText(), ui::vbOKOnly);
            return false;
        }
        cur.Close();
        // The journal row and the material's new unit come first: the database rescales the lines
        // of any specification only into the unit the material has, by the one who journalled it.
        mLog::ItemLogRec rec;
        rec.ItemTabl = 5;
        rec.ItemID = MaterialID;
        rec.ItemPN = m_pn;
        rec.ItemKN = m_kn;
        rec.ActionID = Ses().actMUChanged;
        rec.Old = oldMU;
        rec.New = newMU;
        mLog::WriteItemLog(rec, true);
        Db().Execute(QStringLiteral("UPDATE Material SET MU = ? WHERE ID = ?"), {newMU, MaterialID});
        RescaleLines(QStringLiteral("SpcM"), MaterialID, storedMU, newMU);
        RescaleLines(QStringLiteral("SpcC"), MaterialID, storedMU, newMU);
        RescaleTechData(QStringLiteral("SpcM"), QStringLiteral("TechDataM"), MaterialID, storedMU, newMU);
        RescaleTechData(QStringLiteral("SpcC"), QStringLiteral("TechDataC"), MaterialID, storedMU, newMU);
        Ses().WS->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        if (begun) {
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        PrBar->hide();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmChangeBaseMU:ChangeAssmMU"));
        return false;
    }
}
