// Insert of one copied component into the specifications of many selected items.

#include "specedit/mSpcEdit.h"
#include "startup/Services.h"
#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/frmMultyAssmInsert.h"
#include "specedit/mMain_Sign.h"
#include "startup/mNumber.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

// Picks the text for an error box: an osl::Error supplies its own description, and other
// exceptions have what() decoded as UTF-8.
QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

const QString& Title()
{
    static const QString t = QStringLiteral("mSpcEdit:CompMultyIns");
    return t;
}

// The amount typed in the dialog, in the locale's number format.
QVariant ParseAmount(const QString& text, bool real)
{
    // Both failures here, a throw from TypedNumber or the range check below, reach the first catch
    // of CompMultyIns, before a transaction exists.
    const double v = mMain::TypedNumber(text, QStringLiteral("Количество"), real);
    if (real)
        return v;
    // The upper limit is tested before rounding, so 2147483647 passes and 2147483648 throws. Real
    // amounts have returned by now and have no such limit here.
    if (v > 2147483647.0)
        throw osl::RuntimeError(6);
    // Rounds to the nearest whole number with halves going away from zero: 2.5 becomes 3.
    return qint64(std::llround(v));
}

} // namespace

// Works in two phases. The first resolves the copied component, runs the dialog and builds a
// template line and log record without opening a transaction. The second walks the selected rows
// inside one transaction, passing over targets that refuse the line. An exception there undoes the
// inserts of the whole batch, while a passed-over target only leaves a note.
void mSpcEdit::CompMultyIns(cListView& LV, QLabel* Status)
{
    FCDRec& cp = Ses().CopyMI;
    if (cp.ComponentType == 1) {
        cp.ItemID = 0;
        return;
    }
    frmMultyAssmInsert* dlg = nullptr;
    SpcLine newLine;
    mLog::SpcLogRec log;
    int selected = 0;
    // Target kind 7 selects the part variant throughout: its own right, its own wording, the class
    // group passed to GetAssmData and AddSpcPRecord instead of AddSpcRecord.
    const bool parts = cp.TargetKind == 7;
    const QString refusal = LineRightRefusal(parts ? 7 : 1);
    if (!refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::vbExclamation);
        return;
    }
    try {
        // Kinds above 2 are identified by D28ID. cp refers to the session's copy buffer, so the
        // resolved row outlives this call and a second insert of the same copy skips the lookup.
        // When no row is found, nothing is changed and no box appears.
        if (cp.ComponentType > 2 && cp.D28ID == 0) {
            const qint64 row = Svc().D28GetIDforPasteID(cp.ComponentType, cp.ItemID);
            if (row == 0)
                return;
            cp.D28ID = row;
            cp.ItemID = 0;
        }
        Svc().GetFCD(cp);

        // The count only chooses between singular and plural wording in the prompt; the insert
        // loop tests the selection again itself.
        for (int r = 0; r < LV.count(); ++r)
            if (LV.ItemSelected(r))
                ++selected;

        // The flag must be cleared on both ways out: right after ShowModal returns, and in the
        // catch when something throws before that.
        Ses().ModalOpen = true;
        dlg = frmMultyAssmInsert::Instance();
        const int type = cp.ComponentType;
        QString ending = QStringLiteral(" количество");
        // Kind 4 is entered by reference designator, the others by amount. Kind 5 additionally
        // gets a unit list and may have a fractional amount, which flReal later passes to
        // ParseAmount.
        dlg->tbRFD->setVisible(type == 4);
        dlg->tbAmount->setVisible(type != 4);
        dlg->lbKol->setVisible(type != 4);
        dlg->cbMU->setVisible(type == 5);
        dlg->flReal = type == 5;
        if (type == 4)
            ending = QStringLiteral(" поз. обозначение");
        if (type == 5) {
            GetListMU(dlg->cbMU, cp.MU);
            dlg->cbMU->setCurrentIndex(dlg->cbMU->findText(cp.MU));
        }
        dlg->tbAmount->setText(QStringLiteral("0"));
        dlg->tbRFD->clear();
        // The change handlers are called directly so that they also run when the text just set
        // equals what the field already held.
        dlg->tbAmount_Change();
        if (type == 4)
            dlg->tbRFD_Change();
        QString where;
        if (parts)
            where = selected == 1 ? QStringLiteral("в выбранную деталь ") : QStringLiteral("в выбранные детали ");
        else
            where = selected == 1 ? QStringLiteral("в выбранную сборку ") : QStringLiteral("в выбранные сборки ");
        dlg->Label1->setText(QStringLiteral("Для добавления\r") + cp.PartNumb + QStringLiteral("\r") + where
                             + QStringLiteral("введите") + ending);
        const QString tag = dlg->ShowModal();
        Ses().ModalOpen = false;
        if (tag == QLatin1String("2"))
            return;

        // This line is a template shared by all targets. Only AssmID is missing, and the loop
        // fills it in a copy for each target.
        newLine.Kind = type;
        newLine.TableType = cp.TargetKind;
        newLine.PartID = cp.CompID;
        newLine.RefDes = dlg->tbRFD->text();
        newLine.MU = type == 5 ? dlg->cbMU->currentText() : QString();
        // A designator row always counts as one piece, so the hidden amount field is not parsed
        // for kind 4.
        newLine.Amount = type == 4 ? QVariant(1) : ParseAmount(dlg->tbAmount->text(), dlg->flReal);
        newLine.PozN = QStringLiteral("0");
        log.SpcTabl = cp.TargetKind;
        log.ActionID = Ses().actAdded;
        log.PozN = QStringLiteral("-");
        log.PartPN = cp.PartNumb;
        log.PartKN = cp.KodName;
        Svc().RaiseMainWindow();
    } catch (const std::exception& e) {
        Ses().ModalOpen = false;
        ui::MsgBox(ErrorText(e), ui::vbCritical, Title());
        return;
    }

    // Boxes of targets that are passed over wait until the transaction is over: the database must
    // not stay locked for writing while a box waits for the user.
    struct Note {
        QString text;
        int flags;
        QString title;
    };
    std::vector<Note> notes;
    // Tells the catch whether a transaction is open. It stays false if BeginTrans itself throws
    // and is cleared after the commit, so Rollback runs only when there is something to roll back.
    bool began = false;
    try {
        Ses().WS->BeginTrans();
        began = true;
        SpcCtx ctx;
        ctx.ClassGroup = parts ? QStringLiteral("Деталь") : QStringLiteral("Сборка");
        const int rows = LV.count();
        for (int r = 0; r < rows; ++r) {
            if (!LV.ItemSelected(r))
                continue;
            const QString pn = LV.ItemText(6, r);
            // A fresh record keeps the previous target's variants and signature out of this one.
            // ID and PN are set before GetAssmData, and the signature level and variants are read
            // after it.
            ctx.Spc = SpcRec();
            ctx.Spc.ID = LV.ItemText(0, r).toLongLong();
            ctx.Spc.PN = pn;
            GetAssmData(ctx);

            SpcLine look;
            look.Kind = cp.ComponentType;
            look.TableType = cp.TargetKind;
            look.AssmID = ctx.Spc.ID;
            look.PartID = cp.CompID;
            look.CodePN = cp.PartNumb;
            GetSpcRecord(look, ctx.BasePN);
            // Kind 4 is exempt because a component may occur in one specification several times,
            // one row per designator. For the other kinds an existing line skips this target only.
            if (look.ID > 0 && cp.ComponentType != 4) {
                notes.push_back({parts ? QStringLiteral("Спецификация уже содержит добавляемый материал!")
                                       : QStringLiteral("Спецификация уже содержит добавляемый компонент!"),
                                 ui::vbExclamation, pn + QStringLiteral("  ") + pn});
                continue;
            }
            const int level = ctx.Spc.Signature;
            // Targets at a journalled level skip the signature check but get their change log
            // fields filled below; the others are checked and keep the log template without a
            // target.
            if (!signing::Journalled(level)) {
                const QString refusal =
                    CheckSignRightsLevel(level, ctx.Spc.VarIndex < int(ctx.Spc.Variants.size())
                                                    ? ctx.Spc.Variants[size_t(ctx.Spc.VarIndex)].Razrab
                                                    : QString());
                if (!refusal.isEmpty()) {
                    notes.push_back({pn + QStringLiteral("\r") + refusal, ui::vbOKOnly, QString()});
                    continue;
                }
            }
            mLog::SpcLogRec rowLog = log;
            if (signing::Journalled(level)) {
                rowLog.AssmID = ctx.BaseID ? ctx.BaseID : ctx.Spc.ID; // a write flag: also without a base execution
                rowLog.AssmPN = ctx.BasePN;
                rowLog.AssmKN = ctx.BaseKN;
                if (ctx.Spc.VarIndex < int(ctx.Spc.Variants.size()))
                    rowLog.Isp = ctx.Spc.Variants[size_t(ctx.Spc.VarIndex)].Suffix;
                if (cp.ComponentType == 4) {
                    // The component's designator rows in the target, counted where they are kept.
                    dao::Recordset n = Db().OpenRecordset(
                        QStringLiteral("SELECT COUNT(*) FROM SpcR WHERE AssmID = ? AND PartID = ?"), {ctx.Spc.ID, cp.CompID});
                    // The count is taken before the insert. With two rows present and designator
                    // R5 typed, the log shows "2" as old and "3 (R5)" as new.
                    const int had = n.Eof() ? 0 : n.Fields(0).toInt();
                    rowLog.Old = QString::number(had);
                    rowLog.New = QString::number(had + 1) + QStringLiteral(" (") + newLine.RefDes + QLatin1Char(')');
                } else if (cp.ComponentType == 0) {
                    rowLog.Old = QStringLiteral("-");
                    rowLog.New = QStringLiteral("-");
                    rowLog.SpcTabl = 2;
                } else {
                    // Targets that already hold the component were passed over above, so the old
                    // amount is zero here.
                    rowLog.Old = QStringLiteral("0");
                    rowLog.New = AmountText(newLine.Amount);
                }
            }
            if (Status)
                Status->setText(pn);
            SpcLine line = newLine;
            line.AssmID = ctx.Spc.ID;
            QString refused;
            bool added = false;
            if (parts) {
                added = AddSpcPRecord(ctx.Spc.ID, line, rowLog, &refused);
            } else {
                int sig = level;
                added = AddSpcRecord(ctx.Spc.ID, line, rowLog, sig, &refused);
                if (added)
                    mMain::SetAssmEditStamp(ctx.Spc.ID);
            }
            // A refusal reported through the return value does not undo the other targets; it
            // becomes a note and the loop goes on to the commit.
            if (!added && !refused.isEmpty())
                notes.push_back({refused, ui::vbCritical, QString()});
        }
        Ses().WS->CommitTrans();
        began = false;
        if (Status)
            Status->setText(QStringLiteral("Ok!"));
    } catch (const std::exception& e) {
        if (began) {
            // A failing rollback is swallowed so that the user still sees the original error.
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        // Notes gathered before the failure are shown first, then the error that cancelled the
        // batch.
        for (const Note& n : notes)
            ui::MsgBox(n.text, n.flags, n.title);
        ui::MsgBox(ErrorText(e), ui::vbCritical, Title());
        return;
    }
    for (const Note& n : notes)
        ui::MsgBox(n.text, n.flags, n.title);
}
