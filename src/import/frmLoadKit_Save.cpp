// The kit loading window: new components with their "Kit" rows of the replacement table, and the
// kit written from the list.

#include "import/frmLoadKit.h"

#include "import/KitBom.h"

#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "replacement/ReplacementCalls.h"
#include "startup/SpcTypes.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

constexpr int kLoadKitRight = rights::kSpecs;

QString RightsText() { return QStringLiteral("Отсутствует право загружать Кит"); }
QString SaveTitle() { return QStringLiteral("Создание спецификации"); }

qint64 NumberOf(const QString& Text)
{
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Whether the kit writer reads the quantity: empty (taken as 1 or asked for at the save) or a
// number with either separator.
bool WriterReadsQty(const QString& Qty, double* Amount = nullptr)
{
    QString t = Qty.trimmed();
    if (t.isEmpty())
        return true;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (Amount)
        *Amount = d;
    return ok && std::isfinite(d);
}

void RollbackQuietly(bool& began)
{
    if (!began)
        return;
    began = false;
    try {
        if (Ses().WS && Ses().WS->TransactionDepth() > 0)
            Ses().WS->Rollback();
    } catch (...) {
    }
}

} // namespace

bool frmLoadKit::CheckAddEnable()
{
    bool on = false;
    if (LV.SelectedCount() > 0 && !m_loading) {
        for (int i = 0; i < LV.count() && !on; ++i) {
            if (!LV.ItemSelected(i))
                continue;
            const int state = RowState(i);
            on = state == kComplete || state == kExisting;
        }
    }
    cmd[2]->setEnabled(on);
    return on;
}

void frmLoadKit::AddToD28()
{
    const ui::OwnerScope owner(this);
    if (!rights::Has(Ses().UserRights, kLoadKitRight)) {
        ui::MsgBox(RightsText(), ui::vbExclamation);
        return;
    }
    if (m_editing)
        EndLVCedit(false);
    try {
        for (int i = 0; i < LV.count(); ++i) {
            if (!LV.ItemSelected(i))
                continue;
            const int state = RowState(i);
            if (state != kComplete && state != kExisting)
                continue;
            ComponentInfo comp;
            comp.ComponentType = int(NumberOf(LV.ItemText(1, i)));
            comp.ID = NumberOf(LV.ItemCaption(i));
            comp.Group = LV.ItemText(4, i);
            comp.Class = LV.ItemText(5, i);
            comp.ClassID = NumberOf(LV.ItemText(2, i));
            comp.PartNumb = LV.ItemText(6, i);
            comp.KodName = LV.ItemText(7, i);
            comp.Format = LV.ItemText(8, i);
            comp.Descript = LV.ItemText(9, i);
            if (comp.ID == 0) {
                mSpcEdit::CreatrItem(comp);
                if (comp.ID == 0) {
                    ui::MsgBox(QStringLiteral("Ошибка при создании нового компонента"), ui::vbExclamation);
                    break;
                }
            }
            // The row shows the part as the database holds it: a part number already stored keeps
            // its own code, not the one typed into this row.
            ShowStoredPart(i, comp);

            mImport::D28Rec rec;
            rec.Type = comp.ComponentType;
            rec.PKIID = comp.ID;
            rec.MnfID = m_mnfID;
            rec.PartMnf = LV.ItemText(11, i);
            rec.SuppID = Ses().SysSuppID;
            rec.PartSupp = QStringLiteral("<>");
            rec.StatID = Ses().KitStatID;
            rec.Descript = QStringLiteral("KIT item");
            rec.FileSpec = QString();
            rec.ExtIDlink = QStringLiteral("<>");
            if (!mImport::D28RecAdd(rec)) {
                ui::MsgBox(QStringLiteral("Ошибка при добавлении компонента в Д28"), ui::vbExclamation);
                break;
            }
            ShowKnownRow(i, rec.ID);
            // Other rows of the manufacturer's code not bound to a row yet are now known, as a new
            // load would find them.
            for (int r = 0; r < LV.count(); ++r) {
                if (r == i || NumberOf(LV.ItemText(14, r)) != 0 || LV.ItemText(1, i).trimmed() != LV.ItemText(1, r).trimmed()
                    || LV.ItemText(11, r).trimmed().compare(rec.PartMnf.trimmed(), Qt::CaseInsensitive) != 0)
                    continue;
                LV.ItemCaption(r, QString::number(comp.ID));
                PutCompInfo(r, comp);
                LV.SubItemIconIndex(r, 6, -1);
                LV.SubItemIconIndex(r, 7, -1);
                ShowKnownRow(r, rec.ID);
            }
        }
    } catch (const std::exception& e) {
        ui::MsgBox(mMain::ErrDescription(e), ui::vbCritical, QStringLiteral("frmLoadKit:AddToD28"));
    }
    CheckAddEnable();
    CheckApplyEnable();
}

void frmLoadKit::ShowKnownRow(int Row, qint64 D28ID)
{
    const bool marked = LV.SubItemBackColor(Row, 12) == kQtyMark;
    LV.ItemText(14, Row, QString::number(D28ID));
    LV.ItemSelected(Row, false);
    LV.ItemForeColor(Row, kKnown);
    LV.SubItemForeColor(Row, 10, kEditable);
    LV.ItemBackColor(Row, kWhite);
    // A doubtful quantity stays marked for the save.
    if (marked)
        MarkQty(Row);
}

void frmLoadKit::ShowStoredPart(int Row, const ComponentInfo& Comp)
{
    const QString id = QString::number(Comp.ID);
    const QString type = LV.ItemText(1, Row).trimmed();
    const QString pn = Comp.PartNumb.trimmed();
    for (int r = 0; r < LV.count(); ++r) {
        // Other rows of the same part not yet bound to an item are that item too.
        if (r != Row && (NumberOf(LV.ItemCaption(r)) != 0 || NumberOf(LV.ItemText(14, r)) != 0
                         || LV.ItemText(1, r).trimmed() != type || LV.ItemText(6, r).trimmed() != pn))
            continue;
        LV.ItemCaption(r, id);
        PutCompInfo(r, Comp);
        SetRowColor(r, 0, 9, kExisting);
        LV.SubItemIconIndex(r, 6, -1);
        LV.SubItemIconIndex(r, 7, -1);
    }
}

void frmLoadKit::cmd2_Click()
{
    if (m_loading)
        return;
    AddToD28();
    CheckSaveEnable();
}

bool frmLoadKit::CheckSaveEnable()
{
    if (LV.count() == 0) {
        // Nothing to write: an empty list never becomes an empty kit.
        cmd[4]->setEnabled(false);
        return false;
    }
    m_missingRow = false;
    for (int i = 0; i < LV.count() && !m_missingRow; ++i)
        m_missingRow = NumberOf(LV.ItemText(14, i)) == 0;
    // A quantity the kit writer cannot read is corrected before the save is offered.
    const bool on = !m_kitPN.isEmpty() && !m_kitKN.isEmpty() && !m_missingRow && UnsavableRows().isEmpty();
    cmd[4]->setEnabled(on);
    return on;
}

void frmLoadKit::tbKitPN_Change()
{
    m_kitPN = tbKitPN->text().trimmed();
    if (!m_kitPN.isEmpty())
        CheckSaveEnable();
    else
        cmd[4]->setEnabled(false);
}

void frmLoadKit::tbKitKN_Change()
{
    m_kitKN = tbKitKN->text().trimmed();
    if (!m_kitPN.isEmpty())
        CheckSaveEnable();
    else
        cmd[4]->setEnabled(false);
}

bool frmLoadKit::SaveKit()
{
    if (LV.count() == 0)
        return false;
    const ui::OwnerScope owner(this);
    if (!rights::Has(Ses().UserRights, kLoadKitRight)) {
        ui::MsgBox(RightsText(), ui::vbExclamation);
        return false;
    }
    if (m_editing)
        EndLVCedit(false);

    // The rows that cannot be written are named before anything is asked or written, whatever
    // the state of the button.
    const QStringList unsavable = UnsavableRows();
    if (!unsavable.isEmpty()) {
        constexpr int kShown = 20;
        QString text = QStringLiteral("Кит не сохранен. Эти строки нельзя записать в Кит:\r\r")
                       + QStringList(unsavable.mid(0, kShown)).join(QLatin1Char('\r'));
        if (unsavable.size() > kShown)
            text += QStringLiteral("\r… и ещё %1").arg(unsavable.size() - kShown);
        ui::MsgBox(text, ui::vbExclamation, SaveTitle());
        return false;
    }

    // A row without a quantity is never written as a guess: it is named, and the count of its
    // designators is taken only when the user says so.
    if (!TakeEmptyQuantities())
        return false;

    // Pieces are written whole: the user is told which amounts change before anything is written.
    const QStringList fractional = FractionalPieceRows();
    if (!fractional.isEmpty()) {
        constexpr int kShown = 20;
        QString ask = QStringLiteral("Количество покупных изделий записывается в Кит целым числом.\r"
                                     "Дробное количество в строках:\r\r")
                      + QStringList(fractional.mid(0, kShown)).join(QLatin1Char('\r'));
        if (fractional.size() > kShown)
            ask += QStringLiteral("\r… и ещё %1").arg(fractional.size() - kShown);
        ask += QStringLiteral("\r\rОкруглить количество и сохранить Кит?");
        if (ui::MsgBox(ask, ui::vbOKCancel | ui::vbQuestion, SaveTitle()) != ui::vbOK)
            return false;
    }

    // A row of no quantity (also a piece amount that rounds to none) writes no line: the user
    // says so before anything is written, and is told again after.
    const QStringList zero = ZeroQuantityRows();
    if (!zero.isEmpty()) {
        constexpr int kShown = 20;
        QString ask = QStringLiteral("Строки с количеством 0 в Кит не записываются:\r\r")
                      + QStringList(zero.mid(0, kShown)).join(QLatin1Char('\r'));
        if (zero.size() > kShown)
            ask += QStringLiteral("\r… и ещё %1").arg(zero.size() - kShown);
        ask += QStringLiteral("\r\rСохранить Кит без них?");
        if (ui::MsgBox(ask, ui::vbOKCancel | ui::vbQuestion, SaveTitle()) != ui::vbOK)
            return false;
    }

    // The rows that the kit writer refuses are refused before anything is written.
    for (int i = 0; i < LV.count(); ++i) {
        const int type = int(NumberOf(LV.ItemText(1, i)));
        if (type < 3 || type > 5) {
            ui::MsgBox(QStringLiteral("Кит может содержать только покупные изделия и материалы"), ui::vbCritical);
            ui::MsgBox(QStringLiteral("Ошибка при добавлении ") + LV.ItemText(6, i) + QStringLiteral("   ")
                           + LV.ItemText(7, i) + QStringLiteral("  в Кит"),
                       ui::vbExclamation, SaveTitle());
            return false;
        }
    }

    // The kit as stored now, found by its part number; it is created inside the transaction, so
    // that a save that fails leaves no empty kit behind.
    const auto notAKit = [&] {
        ui::MsgBox(QStringLiteral("Обозначение ") + m_kitPN + QStringLiteral(" уже имеется в Базе и не является Китом"),
                   ui::vbExclamation, SaveTitle());
    };
    qint64 foundID = 0;
    bool replace = false;
    bool began = false;
    QString writerError;
    try {
        {
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT ID, ClassID FROM DSI WHERE PartNumb = ?"),
                                                    {m_kitPN}, dao::dbOpenSnapshot);
            if (!rs.Eof()) {
                foundID = rs.Fields(0).toLongLong();
                // Only a kit takes a kit's contents: an assembly or part of that part number keeps its own.
                if (rs.Fields(1).toLongLong() != Ses().ClsKitID) {
                    notAKit();
                    return false;
                }
            }
        }
        // Both questions come before the transaction; the old lines go inside it, so that a save
        // that fails keeps them.
        if (foundID != 0 && !mSpcEdit::IsSpcEmpty(foundID, 1)) {
            const QString ask = QStringLiteral("Кит ") + m_kitPN + QStringLiteral("   ") + m_kitKN
                                + QStringLiteral("  уже имеется в Базе\r\rЗаменить содержимое Кита в Базе?");
            if (ui::MsgBox(ask, ui::vbOKCancel | ui::vbQuestion) != ui::vbOK)
                return false;
            const QString confirm = QStringLiteral("              Внимание!\r\rВсе записи в спецификации ") + m_kitPN
                                    + QStringLiteral("  ") + m_kitKN
                                    + QStringLiteral(" будут удалены!\r\rВы уверены, что хотите это сделать?");
            if (ui::MsgBox(confirm, ui::vbExclamation | ui::vbOKCancel, QStringLiteral("Удаление содержимого Кита"))
                != ui::vbOK)
                return false;
            replace = true;
        }

        // One transaction from the kit item to its last line.
        Ses().WS->BeginTrans();
        began = true;
        ComponentInfo kit;
        kit.ComponentType = 1;
        kit.PartNumb = m_kitPN;
        kit.KodName = m_kitKN;
        kit.ClassID = Ses().ClsKitID;
        kit.Author = Ses().UserName;
        const bool added = mSpcEdit::CreatrItem(kit);
        if (kit.ID == 0)
            mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Кит ") + m_kitPN + QStringLiteral(" не создан"),
                                    QStringLiteral("SaveKit"));
        if (!added && kit.ClassID != Ses().ClsKitID) {
            RollbackQuietly(began);
            notAKit();
            return false;
        }
        // The kit's specification, to write its lines into.
        SpcCtx ctx;
        ctx.Spc.ID = kit.ID;
        ctx.Spc.PN = m_kitPN;
        ctx.Spc.IsKit = true;
        ctx.ClassGroup = QStringLiteral("Сборка");
        mSpcEdit::GetKitData(ctx);

        if (replace && kit.ID == foundID) {
            for (int type = 3; type <= 5; ++type)
                Db().Execute(Ses().sqlDeleteSpc[size_t(type)] + QStringLiteral(" WHERE AssmID=?"), {kit.ID});
        } else if (!added && !mSpcEdit::IsSpcEmpty(kit.ID, 1)) {
            // Another user filled the kit after it was found empty: nothing of theirs is replaced unasked.
            mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, mMain::StaleDataText(), QStringLiteral("SaveKit"));
        }
        LV.SelectAll(false);
        for (int i = 0; i < LV.count(); ++i) {
            LV.ItemSelected(i, true);
            ComponentInfo line;
            line.ID = NumberOf(LV.ItemText(14, i));
            line.RecID = line.ID;
            line.ComponentType = int(NumberOf(LV.ItemText(1, i)));
            line.Amount = LV.ItemText(12, i);
            line.Descript = LV.ItemText(10, i);
            bool ok = false;
            // Checked before, checked again here: a line is never written without its row.
            if (line.ID != 0) {
                try {
                    ok = mSpcEdit::KitAddItem(line, ctx);
                } catch (const std::exception& e) {
                    // Inside the transaction the writer leaves its error to be shown after the rollback.
                    writerError = mMain::ErrDescription(e);
                }
            }
            if (!ok)
                mSpcEdit::RaiseAppError(mSpcEdit::kErrRefused, QStringLiteral("Ошибка при добавлении ") + LV.ItemText(6, i)
                                                                   + QStringLiteral("   ") + LV.ItemText(7, i)
                                                                   + QStringLiteral("  в Кит")
                                                                   + QStringLiteral("\r(строка %1 листа)").arg(LV.itemData(i)),
                                        QStringLiteral("SaveKit"));
        }
        // A kit without a signature leaves at level 1.
        if (ctx.Spc.Signature == 0)
            mMain::SetSignature(kit.ID, 0, 1);
        Ses().WS->CommitTrans();
        began = false;
        LV.SelectAll(false);
        QString done = QStringLiteral("Кит ") + m_kitPN + QStringLiteral("   ") + m_kitKN
                       + QStringLiteral("  успешно сохранен в Базе");
        if (!zero.isEmpty())
            done += QStringLiteral("\r\rНе записаны строки с количеством 0: %1").arg(zero.size());
        ui::MsgBox(done, ui::vbInformation, SaveTitle());
        return true;
    } catch (const std::exception& e) {
        // Nothing of the save stays: not the kit item, not a line.
        RollbackQuietly(began);
        if (!writerError.isEmpty())
            ui::MsgBox(writerError, ui::vbCritical, QStringLiteral("KitAddItem"));
        ui::MsgBox(mMain::ErrDescription(e), ui::vbExclamation, SaveTitle());
        return false;
    }
}

QStringList frmLoadKit::UnsavableRows() const
{
    QStringList rows;
    double refDes = 0; // designator lines of the whole kit
    for (int i = 0; i < LV.count(); ++i) {
        const QString row = QStringLiteral("строка %1: ").arg(LV.itemData(i));
        const QString qty = LV.ItemText(12, i);
        const int type = int(NumberOf(LV.ItemText(1, i)));
        double amount = 0;
        if (NumberOf(LV.ItemText(14, i)) == 0)
            rows << row + QStringLiteral("код производителя «") + LV.ItemText(11, i) + QStringLiteral("» без строки таблицы замен");
        else if (!WriterReadsQty(qty, &amount))
            rows << row + QStringLiteral("количество «") + qty + QStringLiteral("»");
        else if (amount > mSpcEdit::KitLineCapacity(type))
            rows << row + QStringLiteral("количество %1 больше, чем может содержать Кит (не больше %2)")
                              .arg(qty)
                              .arg(qint64(mSpcEdit::KitLineCapacity(type)));
        else if (type == 4)
            refDes += std::round(amount);
    }
    if (refDes > mImport::kMaxRefDes)
        rows << QStringLiteral("всего позиционных обозначений %1, Кит может содержать не больше %2")
                    .arg(qint64(refDes))
                    .arg(mImport::kMaxRefDes);
    return rows;
}

QStringList frmLoadKit::ZeroQuantityRows() const
{
    QStringList rows;
    for (int i = 0; i < LV.count(); ++i) {
        const QString qty = LV.ItemText(12, i);
        double amount = 0;
        if (qty.trimmed().isEmpty() || !WriterReadsQty(qty, &amount))
            continue;
        const int type = int(NumberOf(LV.ItemText(1, i)));
        if ((type == 5 ? amount : std::round(amount)) == 0)
            rows << QStringLiteral("строка %1 листа: ").arg(LV.itemData(i)) + LV.ItemText(11, i)
                        + QStringLiteral("  ") + qty;
    }
    return rows;
}

bool frmLoadKit::TakeEmptyQuantities()
{
    constexpr int kShown = 20;
    const auto listed = [](const QStringList& rows) {
        QString text = QStringList(rows.mid(0, kShown)).join(QLatin1Char('\r'));
        if (rows.size() > kShown)
            text += QStringLiteral("\r… и ещё %1").arg(rows.size() - kShown);
        return text;
    };
    QStringList bare, counted;
    std::vector<std::pair<int, qsizetype>> counts; // list row, designators
    QString folded;
    for (int i = 0; i < LV.count(); ++i) {
        if (!LV.ItemText(12, i).trimmed().isEmpty())
            continue;
        const QString refs = LV.ItemText(15, i);
        const QString name = QStringLiteral("строка %1 листа: ").arg(LV.itemData(i)) + LV.ItemText(11, i);
        if (refs.isEmpty()) {
            bare << name;
            continue;
        }
        mImport::kitbom::FoldCase(refs, folded);
        const qsizetype n = mImport::kitbom::DistinctRefDes(folded);
        counts.emplace_back(i, n);
        counted << name + QStringLiteral("  ") + refs + QStringLiteral(" \u2192 ") + QString::number(n);
    }
    if (!bare.isEmpty()) {
        ui::MsgBox(QStringLiteral("Не указано количество:\r\r") + listed(bare)
                       + QStringLiteral("\r\rКит не сохранен. Укажите количество в этих строках (ячейка Qty)."),
                   ui::vbExclamation, SaveTitle());
        return false;
    }
    if (counted.isEmpty())
        return true;
    const QString ask = QStringLiteral("Не указано количество:\r\r") + listed(counted)
                        + QStringLiteral("\r\rЗаписать количество по числу позиционных обозначений и сохранить Кит?");
    if (ui::MsgBox(ask, ui::vbYesNo | ui::vbQuestion, SaveTitle()) != ui::vbYes)
        return false;
    for (const auto& [row, n] : counts) {
        LV.ItemText(12, row, QString::number(n));
        LV.SubItemBackColor(row, 12, kWhite);
        LV.SubItemForeColor(row, 12, kKnown);
    }
    return true;
}

QStringList frmLoadKit::FractionalPieceRows() const
{
    QStringList rows;
    for (int i = 0; i < LV.count(); ++i) {
        const int type = int(NumberOf(LV.ItemText(1, i)));
        if (type != 3 && type != 4)
            continue;
        const QString qty = LV.ItemText(12, i).trimmed();
        bool ok = false;
        const double amount = QString(qty).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // A text that is no number is refused by the kit writer itself.
        if (!ok || !std::isfinite(amount) || amount == std::floor(amount))
            continue;
        rows << LV.ItemText(6, i) + QStringLiteral("   ") + LV.ItemText(7, i) + QStringLiteral("  ") + qty
                    + QStringLiteral(" → ") + QString::number(qint64(std::round(amount)));
    }
    return rows;
}

void frmLoadKit::cmd4_Click()
{
    if (m_loading || !SaveKit())
        return;
    ClearList();
    cmd[4]->setEnabled(false);
    SetIdleCaption();
    tbKitPN->clear();
    tbKitKN->clear();
    cbMnf->setEnabled(true);
}
