#include "documents/mBOM.h"

#include "controls/cListView.h"
#include "specedit/mSpcEdit2.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/StopWatch.h"
#include "startup/frmSplash.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QLocale>
#include <cmath>



namespace mBOM {

double ToNum(const QString& s)
{
    bool ok = false;
    double d = QLocale().toDouble(s, &ok);
    if (!ok)
        d = s.toDouble(&ok);
    return ok ? d : 0.0;
}

int g_BomLastRow = 0;
int g_BomTypeFirstRow = 1;

namespace {

struct Build {
    const QVector<bool>* TypeFlags = nullptr;
    const QVector<qint64>* ClassFilter = nullptr;
    BomMatrix* M = nullptr;
    bool* KitFlag = nullptr;
    int NoteCols = 0;
    QVector<qint64> Path; // assemblies on the way down: a link back to one of them is not followed
};

QString Nz(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QString FmtMat(double q) { return QLocale().toString(q, 'f', 2); }

QString FmtQty(double q)
{
    if (std::abs(q - std::round(q)) < 1e-9 && std::abs(q) < 9e15)
        return QString::number(static_cast<qint64>(std::llround(q)));
    return QLocale().toString(q, 'g', 15);
}

bool FilterOn(const QVector<qint64>& f) { return f.size() > 1; }

qint64 DSIClassID(qint64 id)
{
    dao::Recordset rs = g_DB->OpenRecordset(QStringLiteral("SELECT ClassID FROM DSI WHERE ID=?"), {id});
    return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
}

QString DSIClassName(qint64 id)
{
    dao::Recordset rs = g_DB->OpenRecordset(QStringLiteral("SELECT clName FROM ClassDSI WHERE ID=?"), {id});
    return rs.Eof() ? QString() : Nz(rs.Fields(0));
}

int FindRow(const BomMatrix& m, qint64 partId, int from)
{
    const QString key = QString::number(partId);
    for (int r = from; r <= g_BomLastRow; ++r)
        if (m(r, 0) == key)
            return r;
    return 0;
}

int NewRow(BomMatrix& m)
{
    if (g_BomLastRow + 1 > m.UBound(1))
        mMain::GrowRowsStr(m, 1000);
    return ++g_BomLastRow;
}

// Downward walk: Visit(A, mult) then every link of A, with the product of the amounts on the path.
// A link back to an assembly already on the path is not followed, so a stored cycle cannot hang.
template <class F>
void Walk(Build& b, qint64 assm, double mult, F&& visit)
{
    visit(assm, mult);
    b.Path.push_back(assm);
    g_rsAssmLinks.FindFirst(QStringLiteral("AssmID"), assm);
    while (!g_rsAssmLinks.NoMatch()) {
        const double sub = g_rsAssmLinks.Fields(QStringLiteral("Amount")).toDouble() * mult;
        const qint64 s = g_rsAssmLinks.Fields(QStringLiteral("PartID")).toLongLong();
        const QVariant bm = g_rsAssmLinks.Bookmark();
        if (!b.Path.contains(s))
            Walk(b, s, sub, visit);
        g_rsAssmLinks.SetBookmark(bm);
        g_rsAssmLinks.FindNext(QStringLiteral("AssmID"), assm);
    }
    b.Path.pop_back();
}

void AddQty(BomMatrix& m, int r, int c, double q, bool material)
{
    QString& cell = m(r, c);
    if (cell.isEmpty())
        cell = material ? FmtMat(q) : FmtQty(q);
    else
        cell = material ? FmtMat(ToNum(cell) + q) : FmtQty(ToNum(cell) + q);
}

void AddSpcToBom(Build& b, int T, qint64 assm, int c, double mult)
{
    BomMatrix& m = *b.M;
    if (FilterOn(*b.ClassFilter) && !b.ClassFilter->contains(DSIClassID(assm)))
        return;
    QString sql = g_sqlSpc[T] + QStringLiteral(" WHERE AssmID=?");
    if (T == 2)
        sql += QStringLiteral(" AND ClsP.clGroup <> 'Документация'");
    dao::Recordset rs = g_DB->OpenRecordset(sql, {assm});
    for (; !rs.Eof(); rs.MoveNext()) {
        const qint64 partId = rs.Fields(QStringLiteral("PartID")).toLongLong();
        const QString group = Nz(rs.Fields(QStringLiteral("ClsP.clGroup")));
        const QString clName = Nz(rs.Fields(QStringLiteral("ClsP.clName")));
        QString type = QString::number(T), c3, c4, c5, qty;
        const double amount = T == 4 ? 1.0 : rs.Fields(QStringLiteral("Amount")).toDouble(); // SpcR: one row, one piece
        bool material = false;
        if (T == 2) {
            if (group == QStringLiteral("Сборка") && clName != QStringLiteral("_Kit"))
                continue;
            c4 = Nz(rs.Fields(QStringLiteral("SpcP.PartNumb")));
            c3 = Nz(rs.Fields(QStringLiteral("SpcP.KodName")));
            if (group == QStringLiteral("Сборка")) {
                *b.KitFlag = true;
                type = QStringLiteral("1");
                c5 = QStringLiteral("1");
            } else {
                c5 = QString::number(rs.Fields(QStringLiteral("SpcP.Signature")).toInt() + 5);
            }
            qty = FmtQty(amount * mult);
        } else {
            c4 = Nz(rs.Fields(QStringLiteral("SpcPD.PartMnf")));
            if (c4 == QStringLiteral("<>"))
                c4 = Nz(rs.Fields(QStringLiteral("SpcP.PartNumb")));
            c3 = Nz(rs.Fields(QStringLiteral("MnfName")));
            if (T == 5) {
                material = true;
                const QString matMU = Nz(rs.Fields(QStringLiteral("SpcP.MU")));
                const QString lineMU = Nz(rs.Fields(QStringLiteral("Spc.MU")));
                const double f = matMU == lineMU ? 1.0 : mSpcEdit::GetMUFactor(lineMU, matMU);
                c5 = matMU;
                qty = FmtMat(f * amount * mult);
            } else {
                c5 = Nz(rs.Fields(QStringLiteral("K1")));
                qty = FmtQty(T == 4 ? mult : amount * mult);
            }
        }
        const QString descr = mMain::HideAutoDescript(Nz(rs.Fields(T == 2 ? QStringLiteral("SpcP.Descript")
                                                                           : QStringLiteral("SpcPD.Descript"))));
        int r = FindRow(m, partId, g_BomTypeFirstRow);
        if (r == 0) {
            r = NewRow(m);
            m(r, 0) = QString::number(partId);
            m(r, 1) = type;
            m(r, 2) = clName;
            m(r, 3) = c3;
            m(r, 4) = c4;
            m(r, 5) = c5;
            m(r, 6) = group;
            m(r, 7) = descr;
            m(r, c) = qty;
        } else {
            AddQty(m, r, c, ToNum(qty), material);
        }
        if (b.NoteCols >= 1) {
            QString& note = m(r, c + b.NoteCols);
            if (T == 4)
                note += QStringLiteral(",") + Nz(rs.Fields(QStringLiteral("RefDes")));
            else
                note += QStringLiteral("\r") + Nz(rs.Fields(QStringLiteral("SpcA.PartNumb"))) + QStringLiteral(" : ") +
                        Nz(rs.Fields(QStringLiteral("Amount")));
        }
    }
}

void AddPartMatToBom(Build& b, qint64 assm, int c, double mult)
{
    BomMatrix& m = *b.M;
    dao::Recordset parts = g_DB->OpenRecordset(
        g_sqlSpc[2] + QStringLiteral(" WHERE AssmID=? AND ClsP.clGroup = 'Деталь'"), {assm});
    for (; !parts.Eof(); parts.MoveNext()) {
        if (FilterOn(*b.ClassFilter) && !b.ClassFilter->contains(parts.Fields(QStringLiteral("ClsP.ID")).toLongLong()))
            continue;
        const double pm = mult * parts.Fields(QStringLiteral("Amount")).toDouble();
        dao::Recordset rs = g_DB->OpenRecordset(g_sqlSpc[7] + QStringLiteral(" WHERE AssmID=?"),
                                                {parts.Fields(QStringLiteral("PartID"))});
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 partId = rs.Fields(QStringLiteral("PartID")).toLongLong();
            // Part materials are summed in the material's own unit, like those of assemblies.
            const QString matMU = Nz(rs.Fields(QStringLiteral("SpcP.MU")));
            const QString lineMU = Nz(rs.Fields(QStringLiteral("Spc.MU")));
            const double f = lineMU.isEmpty() || matMU == lineMU ? 1.0 : mSpcEdit::GetMUFactor(lineMU, matMU);
            const double q = f * rs.Fields(QStringLiteral("Amount")).toDouble() * pm;
            int r = FindRow(m, partId, g_BomTypeFirstRow);
            if (r == 0) {
                r = NewRow(m);
                m(r, 0) = QString::number(partId);
                m(r, 1) = QStringLiteral("7");
                m(r, 2) = Nz(rs.Fields(QStringLiteral("ClsP.clName")));
                m(r, 3) = Nz(rs.Fields(QStringLiteral("SpcP.KodName")));
                m(r, 4) = Nz(rs.Fields(QStringLiteral("SpcP.PartNumb")));
                m(r, 5) = matMU;
                m(r, 6) = Nz(rs.Fields(QStringLiteral("ClsP.clGroup")));
                m(r, 7) = mMain::HideAutoDescript(Nz(rs.Fields(QStringLiteral("SpcPD.Descript"))));
                m(r, c) = FmtMat(q);
            } else {
                AddQty(m, r, c, q, true);
            }
            if (b.NoteCols >= 1)
                m(r, c + b.NoteCols) += QStringLiteral("\r") + Nz(parts.Fields(QStringLiteral("SpcP.PartNumb"))) +
                                        QStringLiteral(" : ") + Nz(rs.Fields(QStringLiteral("Amount")));
        }
    }
}

void ShowBusy(int width)
{
    frmSplash* s = frmSplash::Load();
    s->SetWidth(width);
    s->SetHeight(400);
    s->SetTop(10);
    s->ShowModeless();
}

void SetBusy(const QString& t)
{
    if (frmSplash* s = frmSplash::Loaded())
        s->SetCaption(t);
}

} // namespace

void OpenAssmLinks()
{
    g_rsAssmLinks = g_DB->OpenRecordset(
        QStringLiteral("SELECT SpecDSI.AssmID, SpecDSI.PartID, SpecDSI.Amount, ClassDSI.clGroup,ClassDSI.clName") +
        QStringLiteral(" FROM ClassDSI INNER JOIN (DSI INNER JOIN SpecDSI ON DSI.ID = SpecDSI.PartID)") +
        QStringLiteral(" ON ClassDSI.ID = DSI.ClassID WHERE clGroup='Сборка'"));
}

void FillBomMatrix(const QVector<qint64>& Models, const QVector<bool>& TypeFlags, BomMatrix& Matrix, int& RowCount,
                   const QVector<qint64>& ClassFilter, bool& KitFlag, int NoteCols)
{
    ShowBusy(2500);
    SplashGuard busy; // an error must not leave the busy window behind: not every caller unloads it
    g_BomLastRow = 0;
    g_BomTypeFirstRow = 1;
    const int ub = static_cast<int>(Models.size()) - 1;
    Matrix.ReDim(0, 1000, 0, ub + NoteCols);
    for (int c = 0; c <= ub; ++c)
        if (Models[c] != 0)
            Matrix(0, c) = QStringLiteral("*");
    Build b;
    b.TypeFlags = &TypeFlags;
    b.ClassFilter = &ClassFilter;
    b.M = &Matrix;
    b.KitFlag = &KitFlag;
    b.NoteCols = NoteCols;
    for (int T = 2; T < TypeFlags.size(); ++T) {
        if (!TypeFlags[T] || T == 6)
            continue;
        const int F = g_BomLastRow;
        static const char* labels[] = {"", "", "ДСИ ", "ПKИК ", "ПKИР ", "Материал-С ", "", "Материал-Д "};
        for (int c = 8; c <= ub; ++c) {
            SetBusy(QString::fromUtf8(labels[T]) + QString::number(c) + QStringLiteral(" : ") + QString::number(ub));
            if (Models[c] == 0)
                continue;
            if (T == 7)
                Walk(b, Models[c], 1.0, [&](qint64 a, double m) { AddPartMatToBom(b, a, c, m); });
            else
                Walk(b, Models[c], 1.0, [&](qint64 a, double m) { AddSpcToBom(b, T, a, c, m); });
        }
        g_BomTypeFirstRow = g_BomLastRow + 1;
        SetBusy(QStringLiteral("Сортировка ..."));
        if (g_BomLastRow > F + 1) {
            if (T == 2) {
                mSort::SortGroups2D(Matrix, 1, 6, F + 1, g_BomLastRow, false);
                mSort::SortGroups2D(Matrix, 6, 4, F + 1, g_BomLastRow, false);
            } else {
                mSort::SortGroups2D(Matrix, 1, 6, F + 1, g_BomLastRow, false);
                mSort::SortGroups2D(Matrix, 6, 2, F + 1, g_BomLastRow, false);
                mSort::SortGroups2D(Matrix, 2, 4, F + 1, g_BomLastRow, false);
            }
        }
    }
    frmSplash::Unload();
    RowCount = g_BomLastRow;
}

void FillDocMatrix(const QVector<qint64>& Models, BomMatrix& Matrix, int& RowCount, int NoteCols)
{
    ShowBusy(3000);
    SplashGuard busy;
    g_BomLastRow = 0;
    g_BomTypeFirstRow = 1;
    const int ub = static_cast<int>(Models.size()) - 1;
    Matrix.ReDim(0, 1000, 0, ub + NoteCols);
    Build b;
    for (int c = 8; c <= ub; ++c) {
        SetBusy(QString::number(c) + QStringLiteral(" : ") + QString::number(ub));
        if (Models[c] == 0)
            continue;
        Walk(b, Models[c], 1.0, [&](qint64 a, double) {
            dao::Recordset rs = g_DB->OpenRecordset(g_sqlSpc[2] + QStringLiteral(" WHERE AssmID=?"), {a});
            for (; !rs.Eof(); rs.MoveNext()) {
                const qint64 partId = rs.Fields(QStringLiteral("PartID")).toLongLong();
                int r = FindRow(Matrix, partId, 1);
                if (r == 0) {
                    const QString group = Nz(rs.Fields(QStringLiteral("ClsP.clGroup")));
                    r = NewRow(Matrix);
                    Matrix(r, 0) = QString::number(partId);
                    Matrix(r, 1) = group == QStringLiteral("Документация") ? QStringLiteral("0")
                                   : group == QStringLiteral("Сборка")      ? QStringLiteral("1")
                                                                             : QStringLiteral("2");
                    Matrix(r, 2) = Nz(rs.Fields(QStringLiteral("ClsP.clName")));
                    Matrix(r, 3) = Nz(rs.Fields(QStringLiteral("SpcP.KodName")));
                    Matrix(r, 4) = Nz(rs.Fields(QStringLiteral("SpcP.PartNumb")));
                    Matrix(r, 6) = group;
                }
                Matrix(r, c) = QStringLiteral("x");
            }
        });
    }
    SetBusy(QStringLiteral("Сортировка ..."));
    if (g_BomLastRow > 1) {
        mSort::QuickSort2D(Matrix, 1, 1, g_BomLastRow, false);
        mSort::SortGroups2D(Matrix, 1, 4, 1, g_BomLastRow, false);
    }
    frmSplash::Unload();
    RowCount = g_BomLastRow;
}

bool CompareLotsWithBom(int K, int F, const BomMatrix& Lots, BomMatrix& Bom, int LotsRowCount, int& BomRowCount)
{
    if (Bom.UBound(2) < Lots.UBound(2)) {
        ui::MsgBox(QStringLiteral("Ширина матрицы Лотов больше ширины матрицы Бома"), ui::vbOKOnly);
        return false;
    }
    auto num = [](const QString& s) {
        bool ok = false;
        const double d = QLocale().toDouble(s, &ok);
        if (ok)
            return d;
        const double e = s.toDouble(&ok);
        return ok ? e : 0.0;
    };
    QVector<int> unmatched;
    for (int i = 1; i <= LotsRowCount; ++i) {
        int j = 0;
        for (int r = 1; r <= BomRowCount; ++r)
            if (Bom(r, K) == Lots(i, K)) {
                j = r;
                break;
            }
        if (j == 0) {
            unmatched.push_back(i);
            continue;
        }
        bool changed = false;
        for (int c = F; c <= Lots.UBound(2); ++c) {
            if (Lots(i, c).isEmpty())
                continue;
            const double a = num(Bom(j, c)), bq = num(Lots(i, c)), d = a - bq;
            if (std::abs(d) < 1e-9) {
                Bom(j, c).clear();
            } else {
                changed = true;
                Bom(j, c) = d > 0 ? (bq != 0 ? QStringLiteral("+") : QString()) + FmtQty(d) : FmtQty(d);
            }
        }
        if (!changed)
            Bom(j, K).clear();
    }
    if (!unmatched.isEmpty()) {
        if (BomRowCount + unmatched.size() > Bom.UBound(1))
            mMain::GrowRowsStr(Bom, static_cast<int>(unmatched.size()) + 1);
        for (int i : unmatched) {
            ++BomRowCount;
            for (int c = Lots.LBound(2); c < F; ++c)
                Bom(BomRowCount, c) = Lots(i, c);
            for (int c = F; c <= Lots.UBound(2); ++c)
                if (!Lots(i, c).isEmpty())
                    Bom(BomRowCount, c) = QStringLiteral("-") + Lots(i, c);
        }
    }
    return true;
}

void CollectAssmClasses(qint64 AssmID, QVector<qint64>& ClassIDs)
{
    Build b;
    Walk(b, AssmID, 1.0, [&](qint64 a, double) {
        const qint64 id = DSIClassID(a);
        if (!ClassIDs.contains(id))
            ClassIDs.push_back(id);
    });
}

void FillArraySubAssmCls(const QVector<qint64>& Assms, Array2D<QString>& ClassList)
{
    QVector<qint64> ids{0};
    try {
        for (qint64 a : Assms)
            CollectAssmClasses(a, ids);
        ClassList.ReDim(0, static_cast<int>(ids.size()) - 2, 0, 1);
        for (int i = 1; i < ids.size(); ++i) {
            ClassList(i - 1, 0) = DSIClassName(ids[i]);
            ClassList(i - 1, 1) = QString::number(ids[i]);
        }
        if (ids.size() > 2)
            mSort::QuickSort2D(ClassList, 0, 0, static_cast<int>(ids.size()) - 2, false);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("FillArraySubAssmCls"));
    }
}

QString FillLVBom(qint64 SpcID, cListView& LV, bool Own, bool Purchased, bool Materials)
{
    LV.ColumnIcon(0, 0);
    LV.Clear();
    QVector<bool> flags(6, false);
    flags[2] = Own;
    flags[3] = flags[4] = Purchased;
    flags[5] = Materials;
    QVector<qint64> models(9, 0);
    models[8] = SpcID;
    OpenAssmLinks();
    g_StopWatch = std::make_unique<StopWatch>();
    g_StopWatch->StartTimer();
    QVector<qint64> filter{0};
    CollectAssmClasses(SpcID, filter);
    for (qint64& e : filter)
        if (e == g_ClsKitID)
            e = 0;
    BomMatrix bom;
    int rows = 0;
    bool kit = false;
    FillBomMatrix(models, flags, bom, rows, filter, kit, 0);
    if (kit) {
        QVector<bool> lf(6, true);
        lf[0] = lf[1] = lf[2] = false;
        QVector<qint64> lm(9, 0);
        lm[8] = mMain::GetKitPartID(SpcID);
        QVector<qint64> lfilter{0, g_ClsKitID}; // in force: only kits contribute their lines
        BomMatrix lots;
        int lrows = 0;
        bool k2 = false;
        if (lm[8] != 0) {
            FillBomMatrix(lm, lf, lots, lrows, lfilter, k2, 0);
            if (lrows > 0)
                CompareLotsWithBom(4, 8, lots, bom, lrows, rows);
        }
    }
    int prevT = 0;
    bool parts = false, others = false;
    for (int r = 0; r <= rows; ++r) {
        if (bom(r, 4).isEmpty())
            continue;
        const int T = bom(r, 1).toInt();
        if (T != prevT) {
            const int s = LV.AddItem(QStringLiteral("0"), -1, 100);
            LV.SubItemCaption(s, 1, QStringLiteral("0"));
            prevT = T;
        }
        const int i = LV.AddItem(bom(r, 0), -1, 100);
        LV.SubItemCaption(i, 1, QString::number(T));
        LV.SubItemCaption(i, 3, bom(r, 2));
        LV.SubItemCaption(i, 2, bom(r, 6));
        if (T > 2) {
            LV.SubItemCaption(i, 7, bom(r, 4));
            LV.SubItemCaption(i, 6, bom(r, 3));
        } else {
            LV.SubItemIconIndex(i, 6, bom(r, 5).toInt());
            LV.SubItemCaption(i, 7, bom(r, 3));
            LV.SubItemCaption(i, 6, bom(r, 4));
        }
        if (T == 3)
            LV.SubItemCaption(i, 10, bom(r, 7));
        else if (T == 5)
            LV.SubItemCaption(i, 10, bom(r, 5));
        LV.SubItemCaption(i, 8, bom(r, 8));
        (T == 2 ? parts : others) = true;
    }
    LV.ColumnText(6, parts ? (others ? QStringLiteral("Обозначение Производитель") : QStringLiteral("Обозначение"))
                           : QStringLiteral("Производитель"));
    const int ms = g_StopWatch->EndTimer();
    g_StopWatch.reset();
    return mMain::FormatElapsed(ms, true, 0);
}

} // namespace mBOM
