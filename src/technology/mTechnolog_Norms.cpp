// Consumption-norm table of an assembly tree and its sheet; the price of an external code and the
// cycle check that the technologist's reports run before they walk a tree.

#include "technology/frmPreTech.h"
#include "technology/mTechnolog.h"
#include "technology/mTechnolog_Sheet.h"

#include "documents/mBOM.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace mTechnolog {

namespace {

// Builds the consumption-norm report of an assembly in memory and then writes it to a sheet, with
// helpers that look up a price and search the structure for cycles. AssmNormSpec asks for the
// scope, checks the assembly links, has the sub-assemblies listed and fills one table with
// assembly, part and material rows. From the finished table it derives the summaries by material
// and by class. NormSpec2Excel then receives the table, the summaries, the assembly row indices
// and the totals. The assembly links are a shared recordset, kept open just for the check and the
// walk.
const QString kNoCode = QStringLiteral("<>");
const QString kPercent = QStringLiteral("%");

QString Str(const QVariant& v) { return mMain::NzStr(v); }


// A new last row of a table that grows one row at a time; returns its index.
int AppendRow(ReportList& Table)
{
    mMain::GrowRowsVar(Table, 1);
    return Table.UBound(1);
}

// Depth-first search over the links. Path holds the assemblies from the start down to the current
// one, and Done those whose whole content is known to be free of cycles, so a sub-assembly used in
// many places is examined once. Meeting an ID that is still in Path means that it contains itself.
// The first cycle returns false and stops the callers up the recursion as well. A PartID without
// links of its own matches nothing and is done at once.
bool VisitForCycle(dao::Recordset& Links, qint64 AssmID, std::vector<qint64>& Path, QSet<qint64>& Done,
                   QString* CycleText)
{
    if (Done.contains(AssmID))
        return true;
    const auto at = std::find(Path.begin(), Path.end(), AssmID);
    if (at != Path.end()) {
        if (CycleText) {
            QStringList pns;
            // The text starts at the first occurrence of the repeated assembly and leaves out what
            // leads to it: path A, B, C followed by B reads B > C > B.
            for (auto it = at; it != Path.end(); ++it)
                pns << mMain::GetFieldByID(QStringLiteral("DSI"), *it, QStringLiteral("PartNumb"));
            pns << mMain::GetFieldByID(QStringLiteral("DSI"), AssmID, QStringLiteral("PartNumb"));
            *CycleText = QStringLiteral("Сборка входит в собственный состав: ") + pns.join(QStringLiteral(" > "));
        }
        return false;
    }
    Path.push_back(AssmID);
    bool ok = true;
    Links.FindFirst(QStringLiteral("AssmID"), AssmID);
    while (ok && !Links.NoMatch()) {
        // The recursion searches the same recordset and moves its cursor, so the position is saved
        // first and restored before FindNext; otherwise the search would go on from a row of some
        // deeper assembly.
        const QVariant mark = Links.Bookmark();
        ok = VisitForCycle(Links, Links.Fields(QStringLiteral("PartID")).toLongLong(), Path, Done, CycleText);
        Links.SetBookmark(mark);
        if (ok)
            Links.FindNext(QStringLiteral("AssmID"), AssmID);
    }
    Path.pop_back();
    // Marked after all links have passed, because an assembly on a cycle must not count as done.
    if (ok)
        Done.insert(AssmID);
    return ok;
}

const char* const kNormHeads[] = {"Код детали",
                                  "Обозначение",
                                  "Наименование",
                                  "Кол., шт",
                                  "Примечание",
                                  "Материал",
                                  "Класс",
                                  "Код материала",
                                  "Размер заготовки, мм",
                                  "Норма расхода на деталь",
                                  "Удельн. трудоемкость, н/ч",
                                  "Трудоемкость, н/ч",
                                  "Дополнительная информация",
                                  "Единица измер.",
                                  "Количество",
                                  "Цена",
                                  "Сумма"};

// Adds Qty to the summary row whose key columns hold Keys, or appends a row made by Fill.
void AddToSummary(ReportList& Summary, const std::vector<std::pair<int, QString>>& Keys, int QtyCol, double Qty,
                  const std::function<void(int)>& Fill)
{
    // Row 0 is the head, so the search starts at 1. All keys have to match as text: with class and
    // unit as keys, one class in kg and in m stays two rows.
    for (int r = 1; r <= Summary.UBound(1); ++r) {
        bool same = true;
        for (const auto& k : Keys)
            same = same && Str(Summary(r, k.first)) == k.second;
        if (same) {
            Summary(r, QtyCol) = Summary(r, QtyCol).toDouble() + Qty;
            return;
        }
    }
    const int r = AppendRow(Summary);
    Fill(r);
    Summary(r, QtyCol) = Qty;
}

// Head row, body and last-column formats of a summary table at (Row, Col) with Rows rows (head
// included) and Cols columns, then its values.
void WriteSummary(xl::Worksheet& ws, const ReportList& Summary, int Row, int Col, int Cols)
{
    // Formats are applied before the values, because a cell must already be text when a code such
    // as 00120 arrives, or Excel would store it as a number.
    const int rows = Summary.UBound(1) + 1;
    xl::Range head = ws.range(Row, Col, Row, Col + Cols - 1);
    head.setBorder(xl::xlEdgeLeft, xl::xlMedium)
        .setBorder(xl::xlEdgeRight, xl::xlMedium)
        .setBorder(xl::xlEdgeTop, xl::xlMedium)
        .setBorder(xl::xlInsideVertical, xl::xlMedium)
        .setHorizontalAlignment(xl::xlCenter)
        .setVerticalAlignment(xl::xlCenter);
    // An empty summary (head row only) gives a reversed range, which the sheet turns round.
    FrameBody(ws.range(Row + 1, Col, Row + rows - 1, Col + Cols - 1))
        .setVerticalAlignment(xl::xlCenter)
        .setNumberFormat(QStringLiteral("@"));
    ws.range(Row + 1, Col + Cols - 1, Row + rows - 1, Col + Cols - 1).setHorizontalAlignment(xl::xlCenter);
    WriteReportBlock(ws, Row, Col, Summary, rows, Cols);
}

} // namespace

// Returns true when no assembly reachable from AssmID contains itself. Links must be open, and its
// cursor is moved by the search. CycleText may be null; it is written only when a cycle is found.
bool CheckAssmCycles(dao::Recordset& Links, qint64 AssmID, QString* CycleText)
{
    std::vector<qint64> path;
    QSet<qint64> done;
    return VisitForCycle(Links, AssmID, path, done, CycleText);
}

double GetExtIDPrice(const QString& ExtID)
{
    dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT Prise FROM ExtDbData WHERE ExtID = ?"), {ExtID},
                                            dao::dbOpenSnapshot);
    // Gives 0 both for an unknown code and for an empty price, so a caller cannot tell the two
    // apart.
    const double price = rs.Eof() ? 0.0 : mMain::NzDbl(rs.Fields(0));
    rs.Close();
    return price;
}

void AssmNormSpec(qint64 AssmID)
{
    try {
        ComponentInfo top;
        top.ComponentType = 1;
        top.ID = AssmID;
        mSpcEdit::GetComponentInfo(top);

        ReportList assms = NewReportList();
        // Row 0 is the top assembly with a quantity of 1. The sub-assemblies follow from row 1 on,
        // and the sort below starts there too, so the top stays first.
        assms(0, 0) = AssmID;
        assms(0, 1) = top.ExtIDlink == kNoCode ? QString() : top.ExtIDlink;
        assms(0, 2) = top.PartNumb;
        assms(0, 3) = top.KodName;
        assms(0, 4) = 1;

        ReportScope scope;
        // Asked before the links are opened, so declining needs no clean-up.
        if (!AskReportScope(top.PartNumb, scope))
            return;

        mBOM::OpenAssmLinks();
        QString cycle;
        // The check has to come before the walk, so that no walk starts on a structure without an
        // end. The catch block reports the exception and closes the links.
        if (!CheckAssmCycles(Ses().rsAssmLinks, AssmID, &cycle))
            throw osl::Error(100, cycle);
        int mult = 1, count = 0;
        WalkNormAssemblies(AssmID, assms, mult, count);
        CloseAssmLinks();
        if (count > 1)
            mSort::QuickSort2D(assms, 2, 1, count, false);

        // Without the right to see prices the table lacks its last two columns and no price is
        // looked up. NormSpec2Excel recognises this from the column count.
        const bool prices = rights::Has(Ses().UserRights, rights::kExtIDPrices);
        const int cols = prices ? 17 : 15;
        ReportList table(0, 0, 0, cols - 1);
        for (int c = 0; c < cols; ++c)
            table(0, c) = QString::fromUtf8(kNormHeads[c]);
        // Maps a row of assms to its row in table. 0 means that the assembly was skipped, which is
        // unambiguous because row 0 of table is the head.
        std::vector<int> assmRows(size_t(count + 1), 0);
        double totalLabour = 0, totalPrice = 0;
        bool hasParts = false, hasMaterials = false;

        for (int j = 0; j <= count; ++j) {
            const qint64 assmID = assms(j, 0).toLongLong();
            const bool assmAnalog = mMain::GetPKIIDByDSIID(assmID) != 0;
            if (scope.Own && assmAnalog)
                continue;
            const int q = assms(j, 4).toInt();
            double assmPrice = 0;
            const int ar = AppendRow(table);
            table(ar, 0) = assms(j, 1);
            table(ar, 1) = assms(j, 2);
            table(ar, 2) = assms(j, 3);
            table(ar, 3) = q;
            assmRows[size_t(j)] = ar;
            oslMTRLinfo info;
            info.AssmID = assmID;
            GetTechDataD(info);
            table(ar, 10) = info.Trud;
            // Column 10 is the labour for one piece and column 11 for all q: 1.5 with q = 4 gives
            // 6. The 6 goes into totalLabour, while labour starts at 1.5.
            table(ar, 11) = q * info.Trud;
            table(ar, 12) = info.TechDsc.trimmed();
            double labour = info.Trud;
            totalLabour += q * info.Trud;
            // Blank, norm and labour of a material line the technology table describes, for Pieces
            // pieces; returns the factor from the line's unit into the material's.
            const auto PutTechLine = [&](int r, const oslMTRLinfo& line, int Pieces) {
                const double f = mSpcEdit::LineMUFactor(line.MU, line.MtrlMU);
                table(r, 8) = line.Zagotovka.trimmed();
                table(r, 9) = line.MassaZ * f;
                table(r, 10) = line.Trud;
                table(r, 11) = Pieces * line.Trud;
                table(r, 12) = line.TechDsc.trimmed();
                // Both sums are captured by reference: labour belongs to the current assembly and
                // takes the unit figure, while totalLabour runs through the whole report and takes
                // the figure times Pieces.
                labour += line.Trud;
                totalLabour += Pieces * line.Trud;
                return f;
            };

            // Parts with their materials.
            ReportList parts = NewReportList();
            parts(0, 0) = QStringLiteral("0");
            int partCount = 0;
            // The parts are read with the multiplier q, so column 4 is used below as the total for
            // all q assemblies and is not multiplied by q again.
            GetAssmParts(assmID, parts, q, partCount);
            if (partCount > 1)
                mSort::QuickSort2D(parts, 2, 1, partCount, false);
            if (partCount > 0)
                hasParts = true;
            for (int p = 1; p <= partCount; ++p) {
                const qint64 partID = parts(p, 0).toLongLong();
                const bool partAnalog = mMain::GetPKIIDByDSIID(partID) != 0;
                if ((scope.Own && partAnalog) || (scope.Coop && !partAnalog))
                    continue;
                const int pq = parts(p, 4).toInt();
                const int pr = AppendRow(table);
                table(pr, 0) = parts(p, 1);
                table(pr, 1) = parts(p, 2);
                table(pr, 2) = parts(p, 3);
                table(pr, 3) = pq;

                // Ordered by Spc.ID so that it is fixed which material line shares the part's row;
                // the others follow on rows of their own.
                dao::Recordset rs = Db().OpenRecordset(Ses().sqlSpc[7] + QStringLiteral(" WHERE AssmID=? ORDER BY Spc.ID"),
                                                        {partID}, dao::dbOpenSnapshot);
                bool first = true;
                for (; !rs.Eof(); rs.MoveNext()) {
                    int r = pr;
                    if (first)
                        table(r, 4) = parts(p, 5);
                    else
                        r = AppendRow(table);
                    first = false;
                    const QString partMnf = Str(rs.Fields(QStringLiteral("PartMnf")));
                    const QString mtrlMU = Str(rs.Fields(QStringLiteral("SpcP.MU")));
                    table(r, 5) = partMnf == kNoCode ? Str(rs.Fields(QStringLiteral("SpcP.PartNumb"))) : partMnf;
                    table(r, 6) = rs.Fields(QStringLiteral("ClsP.clName"));
                    table(r, 13) = mtrlMU;
                    oslMTRLinfo line;
                    line.TechTabl = 7;
                    line.AssmID = partID;
                    line.PartID = rs.Fields(QStringLiteral("PartID")).toLongLong();
                    double qty = 0;
                    // A percentage is taken as it stands, whereas a real quantity covers all
                    // pieces: pq = 6 and an amount of 0.2 with factor 1 give 1.2, but 0.2 % stays
                    // 0.2.
                    if (GetTechDataMC(line) == 0) {
                        const double amount = mMain::NzDbl(rs.Fields(QStringLiteral("Amount")));
                        qty = mtrlMU == kPercent
                            ? amount
                            : pq * amount * mSpcEdit::LineMUFactor(Str(rs.Fields(QStringLiteral("Spc.MU"))), mtrlMU);
                    } else {
                        const double f = PutTechLine(r, line, pq);
                        qty = line.MU == kPercent ? line.MassaZ * f : pq * line.MassaZ * f;
                    }
                    table(r, 14) = qty;
                    const QString code = Str(rs.Fields(QStringLiteral("SpcPD.ExtIDlink")));
                    // For "<>" column 7 stays empty and no price is searched.
                    if (code != kNoCode) {
                        table(r, 7) = code;
                        // A percentage times a price is no sum, so such lines get neither.
                        if (prices && mtrlMU != kPercent) {
                            const double price = GetExtIDPrice(code);
                            table(r, 15) = price;
                            table(r, 16) = mMain::Round2(price * qty);
                            // The rounded value is read back from the cell, so the part lines add
                            // up to what is shown.
                            assmPrice += table(r, 16).toDouble();
                        }
                    }
                }
                rs.Close();
            }

            // The assembly's own material lines.
            if (!scope.Coop) {
                ReportList mats = NewReportList();
                mats(0, 0) = QStringLiteral("0");
                int matCount = 0;
                GetAssmMaterials(assmID, mats, q, matCount);
                if (matCount > 0)
                    hasMaterials = true;
                for (int m = 1; m <= matCount; ++m) {
                    const int r = AppendRow(table);
                    table(r, 4) = mats(m, 10);
                    table(r, 5) = mats(m, 5);
                    table(r, 6) = mats(m, 11);
                    table(r, 7) = mats(m, 6);
                    table(r, 13) = mats(m, 9);
                    oslMTRLinfo line;
                    line.TechTabl = 5;
                    line.AssmID = assmID;
                    line.PartID = mats(m, 8).toLongLong();
                    double qty = 0;
                    if (GetTechDataMC(line) == 0) {
                        qty = mMain::NzDbl(mats(m, 7)) * q * mSpcEdit::LineMUFactor(Str(mats(m, 12)), Str(mats(m, 9)));
                    } else {
                        const double f = PutTechLine(r, line, q);
                        qty = q * line.MassaZ * f;
                    }
                    table(r, 14) = qty;
                    if (prices) {
                        const QString code = Str(mats(m, 6));
                        const double price = code.isEmpty() ? 0.0 : GetExtIDPrice(code);
                        table(r, 15) = price;
                        table(r, 16) = price * qty;
                        assmPrice += price * qty;
                    }
                }
            }

            // Runs after all lines of the assembly, when labour is complete. The figure goes in
            // front of the note, so 3 and "weld" give "[3] weld"; the trim removes the blank left
            // when there is no note.
            if (labour > 0)
                table(ar, 12) = (QStringLiteral("[") + LocaleNumberText(labour) + QStringLiteral("] ") + Str(table(ar, 12)))
                                    .trimmed();
            if (prices) {
                // The assembly's row carries the sum of its own lines, without those of its
                // sub-assemblies, which have rows of their own. Adding up the assembly rows
                // therefore counts no line twice.
                table(ar, 16) = assmPrice;
                totalPrice += assmPrice;
            }
        }

        if (!hasParts && !hasMaterials) {
            ui::MsgBox(QStringLiteral("Сборка ") + top.PartNumb + QStringLiteral("  ") + top.KodName
                           + QStringLiteral(" не содержит Детали и Материалы.\rТаблица норм расхода не может быть создана!"),
                       ui::vbExclamation, QStringLiteral("Формирование таблицы норм расхода"));
            return;
        }

        // Summaries per material and per class. A class is summed per unit: quantities of different
        // units cannot be added into one figure.
        ReportList mtrl(0, 0, 0, 4), classes(0, 0, 0, 3);
        const char* mHeads[] = {"Код материала", "Материал", "Ед.измер.", "Количество", "Кол.фактич."};
        for (int c = 0; c < 5; ++c)
            mtrl(0, c) = QString::fromUtf8(mHeads[c]);
        const char* cHeads[] = {"Класс", "Ед.измер.", "Количество", "Кол.фактич."};
        for (int c = 0; c < 4; ++c)
            classes(0, c) = QString::fromUtf8(cHeads[c]);
        // Assembly rows and parts without material have columns 5 and 6 empty and so drop out of
        // both summaries.
        for (int r = 1; r <= table.UBound(1); ++r) {
            const QString material = Str(table(r, 5));
            const QString cls = Str(table(r, 6));
            const QString unit = Str(table(r, 13));
            const double qty = mMain::NzDbl(table(r, 14));
            if (!material.isEmpty())
                AddToSummary(mtrl, {{1, material}}, 3, qty, [&](int s) {
                    mtrl(s, 0) = table(r, 7);
                    mtrl(s, 1) = material;
                    mtrl(s, 2) = unit;
                });
            if (!cls.isEmpty())
                AddToSummary(classes, {{0, cls}, {1, unit}}, 2, qty, [&](int s) {
                    classes(s, 0) = cls;
                    classes(s, 1) = unit;
                });
        }
        if (mtrl.UBound(1) > 1)
            mSort::QuickSort2D(mtrl, 1, 1, mtrl.UBound(1), false);
        if (classes.UBound(1) > 1) {
            mSort::QuickSort2D(classes, 0, 1, classes.UBound(1), false);
            mSort::SortGroups2D(classes, 0, 1, 1, classes.UBound(1), false);
        }

        const QString title = QStringLiteral("на ") + top.PartNumb + QStringLiteral("  ") + FormatKodName(top.KodName);
        NormSpec2Excel(table, mtrl, classes, assmRows, totalLabour, totalPrice, title);
    } catch (const std::exception& e) {
        // May run with the links already closed or never opened, depending on where the exception
        // arose, so CloseAssmLinks has to cope with both.
        CloseAssmLinks();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mBOM:AssmNormSpec"));
    }
}

void NormSpec2Excel(const ReportList& Table, const ReportList& MaterialSummary, const ReportList& ClassSummary,
                    const std::vector<int>& AssemblyRows, double TotalLabour, double TotalPrice, const QString& Title)
{
    // H is the sheet row of the head, and table row r stands on row H + r. N counts the head too,
    // so the table ends at H + N - 1 and row H + N is left for the totals.
    constexpr int H = 5;
    const int N = Table.UBound(1) + 1;
    const int C = Table.UBound(2) + 1;
    xl::Worksheet& ws = NewReportSheet(QStringLiteral("Нормы расхода"));

    MergedTitle(ws, 2, C, 14, QStringLiteral("НОРМЫ РАСХОДА"));
    MergedTitle(ws, 3, C, 14, Title);

    FormatReportGrid(ws, H, H + N - 1, C);
    // Comes after the general grid format, because it overrides that format for these columns.
    for (int col : {4, 10, 11, 12, 17})
        ws.range(H, col, H + N, col).setNumberFormat(QStringLiteral("General"));
    for (int col : {4, 8, 10, 11, 12, 14, 15, 21, 22})
        ws.range(H + 1, col, H + N + 1, col).setHorizontalAlignment(xl::xlCenter);
    ws.range(H + 1, 10, H + N, 10).setWrapText(true);
    // Skipped assemblies have index 0, which would otherwise shade the head row.
    for (int row : AssemblyRows)
        if (row != 0)
            ws.range(H + row, 1, H + row, C).setBorder(xl::xlEdgeTop, xl::xlMedium).setFillColorIndex(15);

    WriteReportBlock(ws, H, 1, Table, N, C);

    // Sheet column 12 is table column 11, the labour for all pieces. The price total needs column
    // 17, which exists only with prices.
    ws.cells(H + N, 12).setValue(TotalLabour);
    if (C == 17)
        ws.cells(H + N, 17).setValue(TotalPrice);

    ws.range(H, 2, H + N, C + 1).autoFitColumns();
    if (ws.cells(1, 2).columnWidth() < 12)
        ws.cells(1, 2).setColumnWidth(12);
    for (int col : {5, 6, 7})
        if (ws.cells(1, col).columnWidth() < 10)
            ws.cells(1, col).setColumnWidth(10);
    // Width 0 hides the part codes but keeps them in the sheet. Fitting starts at column 2, so it
    // does not bring this column back.
    ws.cells(1, 1).setColumnWidth(0);
    ws.cells(1, 13).setColumnWidth(15);

    // One blank column separates the summaries from the table: with 17 columns they start at 19,
    // with 15 at 17.
    const int S = C + 2;
    const int M = MaterialSummary.UBound(1) + 1;
    WriteSummary(ws, MaterialSummary, H, S, 5);
    ws.range(H, S, H + M - 1, S + 4).autoFitColumns();
    // Leaves one blank row below the material summary. Starting one column further right puts the
    // unit and quantities of the classes under those of the materials.
    WriteSummary(ws, ClassSummary, H + M + 1, S + 1, 4);

    ws.rows(6).select();
    ws.freezePanes(6, 1);
    ws.range(QStringLiteral("A1")).select();
    Ctl().xlApp->setVisible(true);
}

} // namespace mTechnolog
