// Purchased-items list of an assembly tree ("ВП"): purchased components of both designers and
// purchased materials of every assembly of the tree with their total quantities, and the own parts
// made by co-operation with the codes of their purchased analogs.

#include "technology/mTechnolog.h"
#include "technology/mTechnolog_Sheet.h"

#include "documents/frmPreVP.h"
#include "documents/mBOM.h"
#include "platform/Error.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "startup/SpcTypes.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QCheckBox>

namespace mTechnolog {

namespace {

// Produces the purchased-items list of an assembly as one or two tables on a sheet. GenerateVP
// reads the choices from a dialog, gathers the assemblies of the tree with their total counts, and
// collects the items of each into one growing list, so equal items from different assemblies are
// added together. The list is then sorted, numbered and priced. Own parts go through the same
// collection into a second list, from which those with a purchased analog are kept. VP2Excel lays
// out both tables, one below the other.
const QString kNoCode = QStringLiteral("<>");
const QString kPieces = QStringLiteral("шт.");
// Columns of the item table: 0 is the part's ID, 1 to 9 follow the order of kMainHeads, and 10 is
// the kind. Columns 1 to 9 can therefore be copied straight into the report, whose column 10 is
// the price instead.
constexpr int kItemCols = 11;

QString Str(const QVariant& v) { return mMain::NzStr(v); }
ReportList NewItemTable() { return ReportList(0, 1000, 0, kItemCols - 1); }

// Copies the assemblies a norm-walk list gathered into the assembly table, merging by ID.
void MergeAssemblies(const ReportList& Found, int FoundCount, AssmTable& List, int& Count)
{
    // Found is read from row 1, since its row 0 is the top assembly, which List already holds. An
    // ID seen before has its quantities added, 3 and 2 giving 5; a new one goes to a new last row.
    for (int f = 1; f <= FoundCount; ++f) {
        const int id = Found(f, 0).toInt();
        const int qty = Found(f, 4).toInt();
        int r = 0;
        while (r <= Count && List(r, 0) != id)
            ++r;
        if (r <= Count) {
            List(r, 1) = RoundToInt(double(List(r, 1)) + qty);
            continue;
        }
        if (Count + 1 > List.UBound(1))
            mMain::GrowRowsLng(List, 1000);
        ++Count;
        List(Count, 0) = id;
        List(Count, 1) = qty;
    }
}

// Sorts rows Lo..Hi by Col, then every run of equal Col by the next column of Cols, and so on; runs
// never reach across the bounds of the run they belong to.
void SortNested(ReportList& Table, const std::vector<int>& Cols, size_t Level, int Lo, int Hi)
{
    if (Level >= Cols.size() || Lo >= Hi)
        return;
    const int col = Cols[Level];
    mSort::QuickSort2D(Table, col, Lo, Hi, false);
    int first = Lo;
    // Runs are recognised without regard to case, so Resistor and resistor share one run and are
    // ordered together by the next column.
    while (first <= Hi) {
        int last = first;
        while (last < Hi && Str(Table(last + 1, col)).toLower() == Str(Table(first, col)).toLower())
            ++last;
        SortNested(Table, Cols, Level + 1, first, last);
        first = last + 1;
    }
}

// The grid of a table of Rows body rows under its head at row S, with the number and quantity
// columns as numbers and the quantity column centred and wrapped.
void FormatTable(xl::Worksheet& ws, int S, int Rows, int W)
{
    FormatReportGrid(ws, S, S + Rows, W);
    ws.range(S, 1, S + Rows + 1, 1).setNumberFormat(QStringLiteral("General"));
    ws.range(S, 9, S + Rows + 1, 9).setNumberFormat(QStringLiteral("General"));
    ws.range(S + 1, 8, S + Rows + 1, 9).setHorizontalAlignment(xl::xlCenter);
    ws.range(S + 1, 9, S + Rows + 1, 9).setWrapText(true);
}

const char* const kMainHeads[] = {"Номер строки", "Код",            "Группа",     "Класс",
                                  "Наименование", "Поставщик",      "Код поставщика", "Единица измер.",
                                  "Количество",   "Примечание",     "Цена",       "Сумма"};

} // namespace

void WalkVPAssemblies(qint64 AssmID, AssmTable& List, int& Mult, int& Count)
{
    // List must already hold the top assembly in row 0, with Count as its last used index, because
    // the result of the walk is merged into it.
    ReportList found = NewReportList();
    found(0, 0) = AssmID;
    int n = 0;
    WalkNormAssemblies(AssmID, found, Mult, n);
    MergeAssemblies(found, n, List, Count);
}

// List and Count run on from call to call, so calling this for each assembly builds the totals for
// the whole tree. Mult is the number of pieces of AssmID and scales every line. Items are keyed by
// PartID and kind together, so a part found under kinds 3 and 4 gives two rows.
void CollectVPItems(qint64 AssmID, const std::vector<int>& Kinds, ReportList& List, int Mult, int& Count)
{
    for (const int kind : Kinds) {
        QString sql;
        // Kind 8 takes the lines of query 5 limited to group PKI, and kind 2 the own parts of
        // query 2; a number not listed here is ignored.
        switch (kind) {
        case 3:
        case 4:
            sql = Ses().sqlSpc[size_t(kind)] + QStringLiteral(" WHERE AssmID=?");
            break;
        case 8:
            sql = Ses().sqlSpc[5] + QStringLiteral(" WHERE AssmID=? AND ClsP.clGroup='PKI'");
            break;
        case 2:
            sql = Ses().sqlSpc[2] + QStringLiteral(" WHERE AssmID=? AND ClsP.clGroup='Деталь'");
            break;
        default:
            continue;
        }
        dao::Recordset rs = Db().OpenRecordset(sql, {AssmID}, dao::dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext()) {
            const qint64 partID = rs.Fields(QStringLiteral("PartID")).toLongLong();
            double q = 0;
            QString unit = kPieces;
            if (kind == 4) {
                // A line of kind 4 counts as one piece whatever its Amount: ten lines of one part
                // with Mult = 3 end up as 30.
                q = Mult;
            } else if (kind == 8) {
                unit = Str(rs.Fields(QStringLiteral("SpcP.MU")));
                const QString lineMU = Str(rs.Fields(QStringLiteral("Spc.MU")));
                const double f = mSpcEdit::LineMUFactor(lineMU, unit);
                // Converted into the material's unit, so that lines in different units can be
                // added: 500 with factor 0.001 and Mult = 2 gives 1.
                q = f * (Mult * mMain::NzDbl(rs.Fields(QStringLiteral("Amount"))));
            } else {
                q = mMain::NzDbl(rs.Fields(QStringLiteral("Amount"))) * Mult;
            }
            int r = 0;
            // Row 0 of the list stays empty, and the isNull test keeps it from matching.
            while (r <= Count && !(List(r, 0).toLongLong() == partID && List(r, 10).toInt() == kind && !List(r, 0).isNull()))
                ++r;
            if (r <= Count) {
                // Just the quantity is updated; the other cells, the note among them, keep the
                // values of the first line found.
                List(r, 8) = q + List(r, 8).toDouble();
                continue;
            }
            if (Count + 1 > List.UBound(1))
                mMain::GrowRowsVar(List, 1000);
            r = ++Count;
            List(r, 0) = partID;
            List(r, 2) = rs.Fields(QStringLiteral("clGroup"));
            List(r, 3) = rs.Fields(QStringLiteral("ClsP.clName"));
            List(r, 4) = rs.Fields(QStringLiteral("SpcP.PartNumb"));
            // Own parts get neither code nor supplier, and column 6 takes their name, which is why
            // GenerateVP renames the heads of columns 4 and 6.
            if (kind == 2) {
                List(r, 1) = QString();
                List(r, 5) = QString();
                List(r, 6) = rs.Fields(QStringLiteral("SpcP.KodName"));
            } else {
                List(r, 1) = CodeText(rs.Fields(QStringLiteral("SpcPD.ExtIDlink")));
                List(r, 5) = CodeText(rs.Fields(QStringLiteral("MnfName")));
                const QString partMnf = Str(rs.Fields(QStringLiteral("PartMnf")));
                List(r, 6) = partMnf == kNoCode ? List(r, 4) : QVariant(partMnf);
            }
            List(r, 7) = unit;
            List(r, 8) = q;
            List(r, 9) = rs.Fields(QStringLiteral("Descript"));
            List(r, 10) = kind;
        }
        rs.Close();
    }
}

void GenerateVP(qint64 AssmID)
{
    try {
        mBOM::OpenAssmLinks();
        ReportList items = NewItemTable();
        std::vector<int> kinds;
        AssmTable assms(0, 1000, 0, 1);
        // The top assembly is row 0 with one piece, so the loops below start at 0 and include its
        // own items.
        assms(0, 0) = int(AssmID);
        assms(0, 1) = 1;
        ComponentInfo top;
        top.ComponentType = 1;
        top.ID = AssmID;
        mSpcEdit::GetComponentInfo(top);
        const bool prices = rights::Has(Ses().UserRights, rights::kExtIDPrices);

        // Stays set while the dialog is open; the catch block resets it too, in case the dialog
        // throws.
        Ses().ModalOpen = true;
        frmPreVP* dlg = frmPreVP::Load();
        dlg->setWindowTitle(QStringLiteral("Экспорт ВП ") + top.PartNumb);
        dlg->chkPKI[3]->setVisible(true);
        dlg->chkPKI[4]->setText(QStringLiteral("ПКИ радиста"));
        dlg->ShowModal();
        Ses().ModalOpen = false;
        if (dlg->Tag.toInt() == 2) {
            // The links were opened before the dialog, so leaving here has to close them.
            CloseAssmLinks();
            return;
        }
        // Boxes 3 and 4 stand for the kinds of the same number, box 5 for kind 8.
        for (int i = 3; i <= 5; ++i)
            if (dlg->chkPKI[size_t(i)]->isChecked())
                kinds.push_back(i == 5 ? 8 : i);
        const bool coop = dlg->chkPKI[2]->isChecked();

        QString cycle;
        if (!CheckAssmCycles(Ses().rsAssmLinks, AssmID, &cycle))
            throw osl::Error(100, cycle);
        int mult = 1, count = 0;
        WalkVPAssemblies(AssmID, assms, mult, count);
        CloseAssmLinks();

        int n = 0;
        if (!kinds.empty())
            for (int r = 0; r <= count; ++r)
                CollectVPItems(assms(r, 0), kinds, items, assms(r, 1), n);
        ReportList coopItems = NewItemTable();
        int c = 0;
        if (coop)
            for (int r = 0; r <= count; ++r)
                CollectVPItems(assms(r, 0), {2}, coopItems, assms(r, 1), c);

        // Kind, then group, class and part number, each only within the run above it.
        if (n > 1)
            SortNested(items, {10, 2, 3, 4}, 0, 1, n);

        const int w = prices ? 12 : 10;
        ReportList main(0, n, 0, w - 1);
        for (int k = 0; k < w; ++k)
            main(0, k) = QString::fromUtf8(kMainHeads[k]);
        std::vector<int> breaks;
        for (int m = 1; m <= n; ++m) {
            main(m, 0) = m;
            for (int k = 1; k <= 9; ++k)
                main(m, k) = items(m, k);
            if (prices) {
                const double price = GetExtIDPrice(Str(items(m, 1)));
                main(m, 10) = price;
                main(m, 11) = price * items(m, 8).toDouble();
            }
            // Notes the rows where the kind changes. This works because kind is the first sort
            // key, so equal kinds lie together.
            if (m > 1 && items(m, 10).toInt() != items(m - 1, 10).toInt())
                breaks.push_back(m);
        }

        ReportList coopTable(0, 0, 0, 11);
        int coopRows = 0;
        for (int j = 1; j <= c; ++j) {
            const qint64 analog = mMain::GetPKIIDByDSIID(coopItems(j, 0).toLongLong());
            if (analog == 0)
                continue;
            // Parts without an analog were dropped above; for the rest the analog's codes fill
            // column 1, which is empty for own parts.
            const QString codes = mImport::GetD28ExtIDList(3, analog);
            mMain::GrowRowsVar(coopTable, 1);
            const int r = ++coopRows;
            coopTable(r, 1) = codes;
            for (int k = 2; k <= 9; ++k)
                coopTable(r, k) = coopItems(j, k);
            // An analog with several codes has no one price: the cells stay empty rather than
            // showing a price of 0.
            if (prices && !codes.contains(QLatin1Char(','))) {
                const double price = GetExtIDPrice(codes);
                coopTable(r, 10) = price;
                coopTable(r, 11) = price * coopItems(j, 8).toDouble();
            }
        }
        if (coopRows > 0) {
            for (int k = 0; k < (prices ? 12 : 10); ++k)
                coopTable(0, k) = QString::fromUtf8(kMainHeads[k]);
            coopTable(0, 4) = QStringLiteral("Обозначение");
            coopTable(0, 6) = QStringLiteral("Наименование");
            if (coopRows > 1)
                mSort::QuickSort2D(coopTable, 3, 1, coopRows, false);
            // Numbered after sorting, and continuing the main table: with n = 12 the first row
            // gets 13.
            for (int k = 1; k <= coopRows; ++k)
                coopTable(k, 0) = n + k;
        }

        if (n > 0 || coopRows > 0)
            VP2Excel(main, n, coopTable, coopRows, breaks, FormatAssmTitle(top));
        else
            ui::MsgBox(QStringLiteral("Компоненты для ВП не найдены"), ui::vbOKOnly);
    } catch (const std::exception& e) {
        Ses().ModalOpen = false;
        CloseAssmLinks();
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mBOM:GenerateVP"));
    }
}

void VP2Excel(const ReportList& Items, int ItemRows, const ReportList& CoopItems, int CoopRows,
              const std::vector<int>& Breaks, const QString& Title)
{
    constexpr int S = 5;
    xl::Worksheet& ws = NewReportSheet(QStringLiteral("Ведомость покупных"));

    int lastW = Items.UBound(2) + 1;
    const int n = ItemRows;
    if (n > 0) {
        const int W = lastW;
        FormatTable(ws, S, n, W);
        for (const int r : Breaks)
            ws.range(S + r, 1, S + r, W).setBorder(xl::xlEdgeTop, xl::xlMedium);
        WriteReportBlock(ws, S, 1, Items, n + 1, W);
        ws.range(S, 1, S + n + 1, W).autoFitColumns();
    }
    if (CoopRows > 0) {
        const int W = 12;
        // With n = 10 the items end on row 15, so the title goes to row 17 and the heads to 19;
        // without items the title takes row 4 and the heads row 6.
        const int G = n > 0 ? S + n + 3 : 5;
        MergedTitle(ws, G - 1, W, 12, QStringLiteral("Детали по кооперации"));
        const int H = G + 1;
        FormatTable(ws, H, CoopRows, W);
        WriteReportBlock(ws, H, 1, CoopItems, CoopRows + 1, W);
        // When there are items, the widths fitted to them are kept.
        if (n == 0)
            ws.range(H, 1, H + CoopRows + 1, W).autoFitColumns();
        lastW = W;
    }
    const std::pair<int, double> minimums[] = {{5, 15}, {6, 10}, {7, 15}, {10, 12}};
    for (const auto& [col, width] : minimums)
        if (ws.cells(1, col).columnWidth() < width)
            ws.cells(1, col).setColumnWidth(width);
    // The titles come last because they span lastW, which the second table may have widened from
    // 10 to 12.
    MergedTitle(ws, 2, lastW, 14, QStringLiteral("Ведомость покупных"));
    MergedTitle(ws, 3, lastW, 14, QStringLiteral("на ") + Title);
    ws.range(QStringLiteral("A1")).select();
    Ctl().xlApp->setVisible(true);
}

} // namespace mTechnolog
