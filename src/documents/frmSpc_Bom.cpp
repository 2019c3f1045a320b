// The bill-of-material and documents views of frmSpc: one column per model, rolled up over the
// models' assembly trees.

#include "documents/frmSpc.h"

#include "documents/mBOM.h"
#include "controls/StatusBar.h"
#include "specedit/mSpcEdit.h"
#include "startup/ProgramState.h"
#include "startup/frmSplash.h"
#include "startup/mMain_Lookups.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

constexpr int kMarkBack = RGB(232, 238, 242);
constexpr int kLotsSurplus = RGB(29, 233, 24);  // "-": the kits hold more than needed
constexpr int kLotsShortage = RGB(251, 57, 25); // "+": more is needed than the kits hold

// Models of different bases have no common name, so the caption is diff alone. Otherwise the
// base's number and name follow a prefix that tells all executions from some of them.
QString SelCaption(const char* diff, const char* all, const char* some)
{
    if (Ses().ModelSel.DiffBases)
        return QString::fromUtf8(diff);
    return QString::fromUtf8(Ses().SpcSel.AllIspSelected ? all : some) + Ses().SpcSel.BasePN + QStringLiteral("  ") +
           Ses().SpcSel.BaseName;
}

} // namespace

// The matrix and the list order their columns differently: matrix column 6 goes to list column 2,
// 2 to 3, 4 to 4 and 3 to 5. Matrix column 5 is left to ShowBomMatrix, which writes it as the note
// of type 5 rows.
int frmSpc::AddMatrixRow(const Array2D<QString>& Matrix, int R)
{
    const int i = LV.AddItem(Matrix(R, 0), -1, 100);
    LV.SubItemCaption(i, 1, Matrix(R, 1));
    LV.SubItemCaption(i, 2, Matrix(R, 6));
    LV.SubItemCaption(i, 3, Matrix(R, 2));
    LV.SubItemCaption(i, 4, Matrix(R, 4));
    LV.SubItemCaption(i, 5, Matrix(R, 3));
    return i;
}

void frmSpc::SetModelLayout(const QStringList& Heads)
{
    // The order matters: this call creates the six fixed columns and FixedWidth, and
    // AddModelColumns builds on both.
    SetBomColumns();
    AddModelColumns(Heads);
    FirstQtyCol = 6;
    // AddModelColumns placed the bar while FirstQtyCol could still hold the specification's 8, so
    // it is placed again for 6.
    PlaceScrollBar(0);
    if (const int tpp = ScreenTwipsPerPixelX(); tpp > 0)
        resize(FormWidthTwips / tpp, height());
}

void frmSpc::AddModelColumns(const QStringList& Heads)
{
    LastHeadIndex = int(Heads.size()) - 1;
    // Model heads start at index 6. With 18 heads, LastHeadIndex is 17, n is 12, ScrollMax is 2,
    // and list columns 6 to 17 hold the quantities.
    const int n = LastHeadIndex - 5;
    if (n > 10) {
        ScrollMax = n - 10;
        mFlatSB::SetScrollMin(PicSB, mFlatSB::SB_HORZ, 0);
        mFlatSB::SetScrollMax(PicSB, mFlatSB::SB_HORZ, ScrollMax);
        mFlatSB::SetScrollPos(PicSB, mFlatSB::SB_HORZ, 0);
        mFlatSB::SetAutoThumb(PicSB, true);
        PicSB->show();
    } else {
        ScrollMax = 0;
        PicSB->hide();
    }
    // Columns are taken from the end, so the six fixed ones in front stay.
    while (LV.ColumnsCount() > 6)
        LV.RemoveColumn(LV.ColumnsCount() - 1);
    QtyColWidth = Ses().ModelSel.DiffBases ? 90 : 30;
    int shown = 0;
    for (int i = 0; i < n; ++i) {
        const int w = i < 10 ? QtyColWidth : 0;
        LV.AddColumn(6 + i, Heads[i + 6], w);
        shown += LV.ColumnPixels(6 + i);
    }
    LastCol = LastQtyCol = 5 + std::max(n, 0);
    // One hidden column per model follows the quantities and holds that model's notes; the visible
    // note column comes last. With two models, 6 and 7 are quantities, 8 and 9 the hidden notes,
    // and 10 the visible note.
    for (int i = 0; i < n; ++i)
        LV.AddColumn(LV.ColumnsCount(), QString(), 0);
    const int note = LV.AddColumn(LV.ColumnsCount(), QStringLiteral("Примечание"), 60);
    FormWidthTwips = ScreenTwipsPerPixelX() * (ClassListWidth + FixedWidth + shown + LV.ColumnPixels(note));
    PlaceScrollBar(0);
}

void frmSpc::ShowBomSetup()
{
    LV.Clear();
    chkCompare->setChecked(false);
    chkCompare->hide();
    BomMatrix.Erase();
    BomRowCount = 0;
    for (int p = 1; p <= 3; ++p)
        StBarForm->PanelVisible(p, false);

    ModelIDs = Ses().ModelSel.IDs;
    ModelHeads = Ses().ModelSel.Heads;
    ModelCount = std::max(0, int(ModelIDs.size()) - 8);
    ClassListShown = true;

    SetModelLayout(Ses().ModelSel.Heads);

    QVector<qint64> models;
    for (int c = 8; c < ModelIDs.size(); ++c)
        if (ModelIDs[c] != 0)
            models.push_back(ModelIDs[c]);
    Array2D<QString> classes;
    mBOM::FillArraySubAssmCls(models, classes);

    KitClassRow = -1;
    // Filling and ticking rows can raise ItemChanged, which is connected to LVcls_ItemChanged.
    // ClsBusy is set for that time, and the state of cmdBOM is worked out once afterwards.
    ClsBusy = true;
    LVcls.Clear();
    if (classes.IsAllocated()) {
        for (int r = 0; r <= classes.UBound(1); ++r) {
            const int i = LVcls.AddItem(classes(r, 0), -1, 100);
            LVcls.SubItemCaption(i, 1, classes(r, 1));
            // The kit class starts grey and unticked, the other classes ticked. A ClsKitID of 0
            // stands for no kit class and matches no row.
            if (classes(r, 1).toLongLong() == Ses().ClsKitID && Ses().ClsKitID != 0) {
                LVcls.ItemColor(i, Ses().Colors.Grey);
                KitClassRow = i;
            } else {
                LVcls.ItemChecked(i, true);
            }
        }
    }
    // When the kit class is the only one, it is ticked and loses its grey, so that the BOM button
    // is available at once.
    if (KitClassRow >= 0 && LVcls.count() == 1) {
        LVcls.ItemColor(KitClassRow, 0);
        LVcls.ItemChecked(KitClassRow, true);
    }
    ClsBusy = false;
    bool any = false;
    for (int r = 0; r < LVcls.count(); ++r)
        any = any || LVcls.ItemChecked(r);
    cmdBOM->setEnabled(any);

    setWindowTitle(SelCaption(" Состав сборок", " Состав ", " Состав исполнений "));
    Form_Resize();
    show();
    raise();
    ShowTaskPanel(QStringLiteral("BOM"));
}

bool frmSpc::BuildBomMatrix(const QVector<qint64>& Models, const QStringList& ModelHeads_,
                            const QVector<qint64>& ClassIDs)
{
    Q_UNUSED(ModelHeads_);
    // Indexed by component type: types 2 to 5 are asked for, while 0 and 1 stay off.
    QVector<bool> flags(6, false);
    for (int t = 2; t <= 5; ++t)
        flags[t] = true;
    bool kits = false;
    BomRowCount = 0;
    mBOM::FillBomMatrix(Models, flags, BomMatrix, BomRowCount, ClassIDs, kits, ModelCount);
    if (kits) {
        flags[2] = false;
        // Same length and positions as Models, with 0 where there is no model, so that column c of
        // both matrices belongs to the same model when they are compared.
        QVector<qint64> kitIDs(Models.size(), 0);
        for (int c = 8; c < Models.size(); ++c)
            if (Models[c] != 0)
                kitIDs[c] = mMain::GetKitPartID(Models[c]);
        Array2D<QString> lots;
        int lotRows = 0;
        bool k2 = false;
        // The contents of the kits go into a second matrix, without type 2 and for the kit class
        // only. CompareLotsWithBom then sets it against the main matrix. The leading 0 is the
        // placeholder that class lists start with.
        mBOM::FillBomMatrix(kitIDs, flags, lots, lotRows, QVector<qint64>{0, Ses().ClsKitID}, k2, 0);
        if (lotRows > 0)
            mBOM::CompareLotsWithBom(4, 8, lots, BomMatrix, lotRows, BomRowCount);
    }
    // Comparing needs at least two models and at least one row.
    chkCompare->setVisible(BomRowCount > 0 && ModelCount > 1);
    return BomMatrix.IsAllocated() && BomMatrix.UBound(1) != 0;
}

void frmSpc::ShowBomMatrix()
{
    if (!BomMatrix.IsAllocated())
        return;
    const int L = BomMatrix.UBound(2);
    // Each model has one quantity column from 8 on and one note column after them all. With two
    // models L is 11, lastQty is 9, and the notes are in 10 and 11. List columns are two lower
    // than matrix columns, hence j - 2 below.
    const int lastQty = L - ModelCount;
    const int noteCol = LV.ColumnsCount() - 1;
    const int last = std::min(BomRowCount, BomMatrix.UBound(1));
    int prevT = 0;
    bool parts = false, others = false;
    for (int r = 1; r <= last; ++r) {
        if (BomMatrix(r, 4).isEmpty())
            continue;
        const int T = BomMatrix(r, 1).toInt();
        // A blank row goes before each new type, the first included. Its caption "0" makes
        // LV_KeyDown pass over it.
        if (T != prevT) {
            LV.AddItem(QStringLiteral("0"), -1, 100);
            prevT = T;
        }
        if (CompareMode) {
            bool differs = false;
            // Comparing neighbours is enough: if each quantity equals the one before it, all are
            // equal. The texts are compared, not their numeric values.
            for (int c = 9; c <= lastQty && !differs; ++c)
                differs = BomMatrix(r, c) != BomMatrix(r, c - 1);
            if (!differs)
                continue;
        }
        const int i = AddMatrixRow(BomMatrix, r);
        if (T == 5)
            LV.SubItemCaption(i, noteCol, BomMatrix(r, 5));
        for (int j = 8; j <= lastQty; ++j) {
            const QString q = BomMatrix(r, j);
            LV.SubItemCaption(i, j - 2, q);
            if (q.startsWith(QLatin1Char('-')) || q.startsWith(QLatin1Char('+'))) {
                LV.SubItemForeColor(i, j - 2, q.startsWith(QLatin1Char('-')) ? kLotsSurplus : kLotsShortage);
                LV.SubItemBackColor(i, j - 2, kMarkBack);
            }
        }
        for (int j = lastQty + 1; j <= L; ++j) {
            const QString note = BomMatrix(r, j).mid(1);
            LV.SubItemCaption(i, j - 2, T == 4 ? mSpcEdit::CompressRefDes(note) : note);
        }
        (T == 2 ? parts : others) = true;
    }
    LV.RedrawAllItems();
    // The heading follows the rows shown: type 2 rows alone give the name, mixed rows give name
    // and manufacturer, and a list without type 2 gives the manufacturer.
    LV.ColumnText(5, parts ? (others ? QStringLiteral("Наименование Производитель") : QStringLiteral("Наименование"))
                           : QStringLiteral("Производитель"));
}

void frmSpc::ShowDocs(const QVector<qint64>& IDs, const QStringList& Heads)
{
    LV.Clear();
    for (int p = 1; p <= 3; ++p)
        StBarForm->PanelVisible(p, false);
    ModelCount = std::max(0, int(IDs.size()) - 8);

    SetModelLayout(Heads);

    Array2D<QString> m;
    int rows = 0;
    mBOM::FillDocMatrix(IDs, m, rows, ModelCount);

    // The compare box redraws from BomMatrix, which this view does not fill, so it is hidden.
    chkCompare->hide();
    setWindowTitle(SelCaption(" Документы сборок", " Документы ", " Документы исполнений "));

    const int lastQty = m.UBound(2) - ModelCount;
    QString prevKind = QStringLiteral("0");
    for (int r = 1; r <= rows; ++r) {
        // Rows are expected grouped by kind; a blank row goes in wherever the kind differs from
        // the row before.
        if (m(r, 1) != prevKind)
            LV.AddItem(QStringLiteral("0"), -1, 100);
        prevKind = m(r, 1);
        const int i = AddMatrixRow(m, r);
        for (int j = 8; j <= lastQty; ++j)
            LV.SubItemCaption(i, j - 2, m(r, j));
    }
    m.Erase();
    Form_Resize();
    if (!isVisible())
        show();
    raise();
    ShowTaskPanel(QStringLiteral("BOM"));
}
