/*
 * Fills the two selection records of the program state, Ses().SpcSel and Ses().ModelSel, side by
 * side: from the selected rows of a list, from the executions of a loaded context, or with one
 * empty column. Both records describe the same columns but start them at different indexes, so
 * each filler writes a column at its own offset in each array. OutStatement refills the records
 * first and then hands the IDs and heads of ModelSel to one of the two statements. The fillers
 * replace what an earlier selection left, so a reader must take its data before the next fill.
 */
#include "documents/mSpcSel.h"

#include "controls/cListView.h"
#include "documents/mBOM.h"
#include "platform/ui/Ui.h"
#include "specedit/mSpcEdit.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"

namespace mBOM {

namespace {

// Both instances re-dimensioned to n positions with their index bases, contents cleared.
void ReDimSel(int n)
{
    // With n = 3, SpcSel.IDs has indexes 0..2, while its Heads and Names have 11 entries with the
    // columns at 8..10. ModelSel.IDs also has 11 entries with the columns at 8..10, but its Heads
    // has 9 with the columns at 6..8. The entries before the first column stay empty or 0.
    Ses().SpcSel.IDs = QVector<qint64>(n, 0);
    Ses().SpcSel.Heads = QStringList();
    Ses().SpcSel.Names = QStringList();
    for (int i = 0; i < n + 8; ++i) {
        Ses().SpcSel.Heads.append(QString());
        Ses().SpcSel.Names.append(QString());
    }
    Ses().ModelSel.IDs = QVector<qint64>(n + 8, 0);
    Ses().ModelSel.Heads = QStringList();
    for (int i = 0; i < n + 6; ++i)
        Ses().ModelSel.Heads.append(QString());
    Ses().ModelSel.Names = QStringList();
}

QString ClassGroupOfList(const cListView& List)
{
    // An unlisted data type gives an empty class group, which InitDataForSpcG passes on as it is.
    switch (List.CurrDataType()) {
    case 50:
        return QStringLiteral("Сборка");
    case 53: // the components window: its shown type decides (its parts tab offers "BOM" too)
        return List.CurrSpcID() == 2 ? QStringLiteral("Деталь") : QStringLiteral("Сборка");
    case 51:
        return QStringLiteral("Деталь");
    default:
        return QString();
    }
}

} // namespace

bool InitDataForSpcG(cListView& List)
{
    // This return comes before ReDimSel, so the previous selection survives and the result is
    // still true; a caller that must not reuse old data checks the selected count itself, as
    // OutStatement does.
    const int n = List.SelectedCount();
    if (List.count() == 0 || n == 0)
        return true;
    ReDimSel(n);
    Ses().SpcSel.DiffBases = false;
    QString firstPN, prevBase;
    QStringList wholePNs;
    qint64 firstID = 0;
    try {
        int i = 0;
        // r walks the rows and i counts the selected ones found, so columns have no gaps: selected
        // rows 2 and 5 become positions 0 and 1. The loop stops once n rows are taken.
        for (int r = 0; r < List.count() && i < n; ++r) {
            if (!List.ItemSelected(r))
                continue;
            const QString pn = List.ItemText(List.ColIndPN(), r);
            QString suffix;
            const QString base = mMain::SplitPNAtDash(pn, &suffix);
            Ses().SpcSel.Heads[i + 8] = suffix;
            Ses().ModelSel.Heads[i + 6] = suffix;
            Ses().SpcSel.Names[i + 8] = mMain::SplitBracketNote(List.ItemText(List.ColIndKN(), r)).trimmed();
            const qint64 id = List.ItemCaption(r).toLongLong();
            Ses().ModelSel.IDs[i + 8] = id;
            Ses().SpcSel.IDs[i] = id;
            if (i == 0) {
                firstPN = pn;
                firstID = id;
            } else if (!Ses().SpcSel.DiffBases && base != prevBase) {
                // Comparing neighbours is enough, because the flag is never taken back: bases A,
                // A, B set it at the third row, and A, B, A at the second.
                Ses().SpcSel.DiffBases = true;
            }
            prevBase = base;
            wholePNs.append(pn);
            ++i;
        }
        Ses().ModelSel.DiffBases = Ses().SpcSel.DiffBases;
        // Suffixes alone would not tell columns of different bases apart, so the heads become the
        // whole numbers.
        if (Ses().SpcSel.DiffBases) {
            for (int k = 0; k < wholePNs.size(); ++k) {
                Ses().SpcSel.Heads[k + 8] = wholePNs[k];
                Ses().ModelSel.Heads[k + 6] = wholePNs[k];
            }
            // Specifications of several bases are no group: nothing of an earlier base may stay
            // behind, and the group export is not offered.
            for (SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
                s->BaseID = 0;
                s->BasePN = mMain::SplitPNAtDash(firstPN);
                s->BaseName.clear();
                s->BasePrimen.clear();
                s->AllIspSelected = false;
            }
            // Leaves before GetAssmData, since there is no common base to look up.
            return true;
        }
        // The first selected row stands for the group: GetAssmData starts from its ID and number
        // and fills the base and the list of variants in ctx.
        SpcCtx ctx;
        ctx.Spc.ID = firstID;
        ctx.Spc.PN = firstPN;
        ctx.ClassGroup = ClassGroupOfList(List);
        mSpcEdit::GetAssmData(ctx);
        Ses().SpcSel.BaseID = ctx.BaseID;
        // Compares counts: 3 selected rows of a base with 4 variants give false.
        const bool all = int(ctx.Spc.Variants.size()) == n;
        for (SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
            s->AllIspSelected = all;
            s->BasePN = ctx.BasePN;
            s->BaseName = ctx.BaseKN;
        }
        Ses().SpcSel.BasePrimen = ctx.Spc.FirstUse;
        return true;
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("mBOM:InitDataForSpcG"));
        // The base is unknown: the columns stay, but nothing may be exported as a group.
        for (SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
            s->BaseID = 0;
            s->AllIspSelected = false;
            // firstPN is still empty when the error came before the first row was read; then there
            // is no number to derive a base from.
            if (!firstPN.isEmpty())
                s->BasePN = mMain::SplitPNAtDash(firstPN);
        }
        return false;
    }
}

// Makes no lookup of its own and expects Ctx to be loaded. Each variant becomes a column, hence
// AllIspSelected is true and DiffBases false without a comparison.
void InitDataForSpcIsp(const SpcCtx& Ctx)
{
    const auto& vars = Ctx.Spc.Variants;
    const int n = int(vars.size());
    ReDimSel(n);
    for (int i = 0; i < n; ++i) {
        const SpcVariant& v = vars[size_t(i)];
        Ses().SpcSel.IDs[i] = v.ID;
        Ses().ModelSel.IDs[i + 8] = v.ID;
        Ses().SpcSel.Heads[i + 8] = v.Suffix;
        Ses().ModelSel.Heads[i + 6] = v.Suffix;
        Ses().SpcSel.Names[i + 8] = v.Name;
    }
    for (SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
        s->DiffBases = false;
        s->AllIspSelected = true;
        s->BasePN = Ctx.BasePN;
        s->BaseName = Ctx.BaseKN;
    }
    Ses().SpcSel.BaseID = Ctx.BaseID;
    Ses().SpcSel.BasePrimen = Ctx.Spc.FirstUse;
}

void SetEmptySpcSel()
{
    // The arrays reach just far enough for one column: index 8 for the heads and names of SpcSel
    // and the IDs of ModelSel, index 6 for the heads of ModelSel.
    Ses().SpcSel.IDs = QVector<qint64>(9, 0);
    Ses().SpcSel.Heads = QStringList();
    Ses().SpcSel.Names = QStringList();
    for (int i = 0; i <= 8; ++i) {
        Ses().SpcSel.Heads.append(i == 8 ? QStringLiteral("-") : QString());
        Ses().SpcSel.Names.append(QString());
    }
    Ses().ModelSel.IDs = QVector<qint64>(9, 0);
    Ses().ModelSel.Heads = QStringList();
    for (int i = 0; i <= 6; ++i)
        Ses().ModelSel.Heads.append(i == 6 ? QStringLiteral("-") : QString());
    for (SpcSelRec* s : {&Ses().SpcSel, &Ses().ModelSel}) {
        s->BaseID = 0;
        s->BasePN.clear();
        s->BaseName.clear();
        s->BasePrimen.clear();
        s->AllIspSelected = true;
        s->DiffBases = false;
    }
}

// List takes precedence over Ctx when both are given, and nothing happens when both are null. With
// no selected row it returns before the output, so an earlier selection is not printed by mistake.
void OutStatement(StatementKind Kind, cListView* List, const SpcCtx* Ctx)
{
    if (List) {
        if (List->SelectedCount() == 0)
            return;
        // The result is not examined: after a failed base lookup the IDs and heads already
        // gathered still go to the statement.
        InitDataForSpcG(*List);
    } else if (Ctx) {
        InitDataForSpcIsp(*Ctx);
    } else {
        return;
    }
    // A Kind other than PurchasedStatement ends in the materials statement.
    if (Kind == PurchasedStatement)
        OutVP(Ses().ModelSel.IDs, Ses().ModelSel.Heads);
    else
        OutVM(Ses().ModelSel.IDs, Ses().ModelSel.Heads);
}

} // namespace mBOM
