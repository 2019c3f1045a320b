// Designators: the notation parser and the group insert of designators into a PKIR line.

#include "specedit/mSpcEdit.h"

#include "specedit/SpcInternal.h"

#include "startup/AssmCalls.h"
#include "specedit/mSpcEdit2.h"

#include "controls/cListView.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/frmMultyInsert.h"
#include "specedit/mMain_Sign.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"
#include "startup/mLog.h"
#include "startup/mMainUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

const QChar kEllipsis(0x2026);

// The character's code in the Cyrillic code page, as far as the rules need it: ASCII as is, the
// letters А..я above 191, everything else a code of no meaning to the notation.
int Cp1251Code(QChar c)
{
    const ushort u = c.unicode();
    if (u < 128)
        return u;
    // U+0410 to U+044F run without a gap in both codings: А gives 192 and я gives 255. Ё and ё lie
    // outside the run and fall through to 128.
    if (u >= 0x0410 && u <= 0x044F)
        return 192 + (u - 0x0410);
    return 128;
}

// Accepts plain ASCII digits up to 32767, so a sign, point, blank or letter fails. value is
// written on success only.
bool IsWholeNumber(const QString& s, int& value)
{
    if (s.isEmpty())
        return false;
    // QChar::isDigit also accepts digits of other scripts, hence the second test on the code.
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v > 32767)
        return false;
    value = v;
    return true;
}

// A refusal of the notation: shown in a box, or handed to the caller that asked for it.
void Refuse(const QString& Text, QString* Refusal)
{
    if (Refusal)
        *Refusal = Text;
    else
        ui::MsgBox(Text, ui::vbOKOnly);
}

void NotationError(QString* Refusal)
{
    Refuse(QStringLiteral("Ошибка в позиционном обозначении"), Refusal);
}

const QString& Title()
{
    static const QString t = QStringLiteral("Групповое добавление ПКИР");
    return t;
}

// Only osl::Error carries a ready description; the what() text of other exceptions is read as
// UTF-8.
QString ErrorText(const std::exception& e)
{
    if (auto* oe = dynamic_cast<const osl::Error*>(&e))
        return oe->description();
    return QString::fromUtf8(e.what());
}

} // namespace

// Reads Piece from left to right as end, joint, end and must use it up entirely: "R1...R4" gives
// letters R, first 1, last 4. Out is written only on success, so a caller can try a piece and keep
// its text when this returns false.
bool mImport::ParseRefDesRange(QStringView Piece, bool Dashes, RefDesRange& Out)
{
    const qsizetype n = Piece.size();
    qsizetype i = 0;
    // Reads one end at i and moves i past it. One to nine digits are required. With Dashes the
    // letters may be of any length, without it two at most. isLetter takes letters of any
    // alphabet, so Latin spelling is not checked here.
    const auto side = [&](QStringView& letters, qint64& number) {
        const qsizetype from = i;
        while (i < n && Piece[i].isLetter())
            ++i;
        letters = Piece.mid(from, i - from);
        const qsizetype digits = i;
        number = 0;
        while (i < n && Piece[i].unicode() >= u'0' && Piece[i].unicode() <= u'9')
            number = number * 10 + (Piece[i++].unicode() - u'0');
        return !letters.isEmpty() && (Dashes || letters.size() <= 2) && i - digits >= 1 && i - digits <= 9;
    };
    // These are views into Piece, not copies.
    QStringView letters, letters2;
    qint64 first = 0, last = 0;
    // A lone designator such as "R5" ends here; the test on i also protects the reads of Piece[i]
    // below.
    if (!side(letters, first) || i >= n)
        return false;
    bool dots = false;
    if (Piece.mid(i).startsWith(u"...")) {
        i += 3;
        dots = true;
    } else if (Piece[i] == kEllipsis) {
        ++i;
        dots = true;
    } else if (Dashes && (Piece[i] == u'-' || Piece[i] == QChar(0x2013))) {
        ++i;
    } else {
        return false;
    }
    // i != n refuses trailing text such as "R1...R4x". The letters may differ in case; the first
    // end's spelling is the one kept.
    if (!side(letters2, last) || i != n || letters.compare(letters2, Qt::CaseInsensitive) != 0)
        return false;
    // The notation allows a range of one ("R1...R1"); a dash between equal numbers is no range.
    if (dots ? first > last : first >= last)
        return false;
    Out = {letters, first, last};
    return true;
}

// Writes the range out one by one: letters R, 1 to 3 add "R1,R2,R3". Count must equal the number
// of designators already in Out, because it decides both the leading comma and the room left. On
// false neither Out nor Count has changed.
bool mImport::AppendRefDesRange(const RefDesRange& Range, QString& Out, qsizetype& Count, qsizetype Max)
{
    // The range holds last - first + 1 items, so >= stands for "more than the room left". With Max
    // 10 and Count 8, R1 to R2 fits (1 < 2) and R1 to R3 is refused (2 >= 2).
    if (Range.last < Range.first || Range.last - Range.first >= Max - Count)
        return false;
    for (qint64 k = Range.first; k <= Range.last; ++k) {
        if (Count++ > 0)
            Out += u',';
        Out += Range.letters;
        char16_t digits[20];
        // The digits are filled in from the end of the buffer, lowest first; 20 places hold any
        // non-negative qint64. The do loop runs at least once, so 0 is written as "0".
        qsizetype at = std::size(digits);
        qint64 v = k;
        do {
            digits[--at] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0);
        Out += QStringView(digits + at, qsizetype(std::size(digits)) - at);
    }
    return true;
}

// Walks the text once and divides it at the first digit: "DA1.2" gives "DA" and "1.2" with
// HasPoint set. On a refusal both Parts stay empty, but HasPoint may already be true, so it counts
// only after a true result.
bool mImport::SplitRefDes(const QString& Text, QString Parts[2], bool& HasPoint, QString* Refusal)
{
    Parts[0].clear();
    Parts[1].clear();
    HasPoint = false;
    QString group, number;
    QString reason;
    bool digitSeen = false;
    // Blanks are passed over inside one designator, never between two ("C5 C7" is no C5C7).
    if (BlankSplitsRefDes(Text)) {
        // The hint appears only when GroupNotation finds a valid reading: for "C5 C7" it proposes
        // "C5,C7".
        const QString notation = GroupNotation(Text);
        reason = QStringLiteral(" - не одно позиционное обозначение: обозначения разделяются запятой");
        if (!notation.isEmpty())
            reason += QStringLiteral(", например «%1»").arg(notation);
    }
    // With a reason already found the walk gets an empty text, so the loop cannot replace that
    // reason.
    const QString walked = reason.isEmpty() ? Text : QString();
    for (QChar ch : walked) {
        const int code = Cp1251Code(ch);
        // Control codes 7 and 13 and the space are dropped: "R 5" gives "R" and "5".
        if (code == 7 || code == 13 || code == 32)
            continue;
        if (code == '.') {
            // One point at most, and only after a digit: "R.1" and "R1.2.3" are refused.
            if (HasPoint || !digitSeen) {
                reason = QStringLiteral(" - ошибка в позиционном обозначении");
                break;
            }
            number += ch;
            HasPoint = true;
        } else if (code >= '0' && code <= '9') {
            if (group.isEmpty()) {
                reason = QStringLiteral(" - отсутствует Группа (буквы вначале)");
                break;
            }
            number += ch;
            digitSeen = true;
        } else if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) {
            // Letters after the first digit belong to the number: "R1A" gives "R" and "1A".
            // ExpandRefDes refuses such a number as the end of a range.
            if (digitSeen) {
                number += ch;
            } else {
                group += ch;
                if (group.size() > 2) {
                    reason = QStringLiteral(" содержит больше 2-х знаков в Группе");
                    break;
                }
            }
        } else if (code == '_') {
            if (!digitSeen) {
                reason = QStringLiteral(" - ошибка в позиционном обозначении");
                break;
            }
            number += ch;
        } else {
            // A Russian letter may look like the Latin one it stands for (С, Р, В): named as such.
            reason = code > 191 ? QStringLiteral(" содержит русские буквы. ") + LatinLettersText()
                                : QStringLiteral(" содержит запрещенные симболы");
            break;
        }
    }
    // Catches what the walk finds no fault with but leaves incomplete, such as "R" without a
    // number or a text of blanks.
    if (reason.isEmpty() && (group.isEmpty() || number.isEmpty()))
        reason = QStringLiteral(" - ошибка в позиционном обозначении");
    if (!reason.isEmpty()) {
        Refuse(Text + reason, Refusal);
        return false;
    }
    Parts[0] = group;
    Parts[1] = number;
    return true;
}

// A blank counts only when a digit stands somewhere before it and another character follows: "C5
// C7" is true, "R 5" and "C5 " are false.
bool mImport::BlankSplitsRefDes(QStringView Text)
{
    bool digitSeen = false, gap = false;
    for (const QChar ch : Text) {
        if (ch.isSpace() || ch.unicode() == 7) {
            // Only noted here; the next visible character decides, so trailing blanks do not
            // split.
            gap = digitSeen;
            continue;
        }
        if (gap)
            return true;
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digitSeen = true;
    }
    return false;
}

// Turns "R1...R3,C5" into "R1,R2,R3,C5" with Count 4. A refusal returns an empty string with Count
// 0, while an empty Text is valid and returns an empty string with Count 1, so callers must look
// at Count to tell them apart. Text itself is changed: three points become the ellipsis character.
QString mImport::ExpandRefDes(QString& Text, int& Count, QString* Refusal)
{
    Count = 0;
    if (Text.isEmpty()) {
        Count = 1;
        return QString();
    }
    const QString dots = QStringLiteral("...");
    // The search resumes at the same place: the ellipsis put there does not match the three
    // points, so the loop moves on.
    for (qsizetype at = Text.indexOf(dots); at >= 0; at = Text.indexOf(dots, at)) {
        // Points at the very start or end leave one side of the range without a designator.
        if (at == 0 || at + 3 >= Text.size()) {
            NotationError(Refusal);
            return QString();
        }
        Text.replace(at, 3, kEllipsis);
    }

    QString out;
    // Kept apart from Count, which is set only at the end, so that each refusal on the way leaves
    // Count at 0.
    qsizetype count = 0;
    const auto tooMany = [Refusal] {
        Refuse(QStringLiteral("Слишком много позиционных обозначений: больше %1").arg(kMaxRefDes), Refusal);
    };
    const QStringList items = Text.split(QLatin1Char(','));
    for (const QString& item : items) {
        // An empty item (two commas, a comma at either end) names nothing and is passed over.
        if (item.trimmed().isEmpty())
            continue;
        QString parts[2];
        bool point = false;
        const qsizetype e = item.indexOf(kEllipsis);
        if (e < 0) {
            // SplitRefDes only checks here; the typed text goes out trimmed, which keeps forms
            // such as "R1A" or "DA1.2" whole.
            if (!SplitRefDes(item, parts, point, Refusal))
                return QString();
            // Tested before adding, so exactly kMaxRefDes designators are still accepted.
            if (count >= kMaxRefDes) {
                tooMany();
                return QString();
            }
            if (count++ > 0)
                out += QLatin1Char(',');
            out += item.trimmed();
            continue;
        }
        if (!SplitRefDes(item.left(e), parts, point, Refusal))
            return QString();
        int from = 0, to = 0;
        // Only whole numbers can be counted through, so "DA1.1...DA1.4" is refused.
        if (point || !IsWholeNumber(parts[1], from)) {
            NotationError(Refusal);
            return QString();
        }
        const QString letters = parts[0];
        QString last[2];
        bool lastPoint = false;
        // A second ellipsis in the item lands in this right-hand part, where SplitRefDes refuses
        // it as a forbidden character.
        if (!SplitRefDes(item.mid(e + 1), last, lastPoint, Refusal) || lastPoint || !IsWholeNumber(last[1], to) || to < from) {
            NotationError(Refusal);
            return QString();
        }
        // A falling range was refused above, so false can only mean the limit here.
        if (!AppendRefDesRange({letters, from, to}, out, count)) {
            tooMany();
            return QString();
        }
    }
    Count = int(count);
    return out;
}

QString mImport::LatinLettersText()
{
    return QStringLiteral("Буквы позиционного обозначения - латинские.");
}

// Rewrites loosely typed text into the strict notation: "R1 - R3; C5" becomes "R1...R3,C5". The
// result is empty when ExpandRefDes would not accept it.
QString mImport::GroupNotation(const QString& Typed)
{
    // Items apart at commas, semicolons or blanks; a range's ends joined by a dash, three points or
    // the ellipsis, blanks around the joint left out.
    static const QRegularExpression joint(QStringLiteral("\\s*(\\.\\.\\.|…|-|–)\\s*"));
    static const QRegularExpression apart(QStringLiteral("[,;\\s]+"));
    QString text = Typed.trimmed();
    // Must come before the split at blanks, or "R1 - R3" would fall into three items.
    text.replace(joint, QStringLiteral("\\1"));
    QStringList items;
    for (const QString& item : text.split(apart, Qt::SkipEmptyParts)) {
        RefDesRange range;
        if (ParseRefDesRange(item, true, range))
            items << QStringLiteral("%1%2...%1%3").arg(range.letters).arg(range.first).arg(range.last);
        else
            items << item;
    }
    QString notation = items.join(QLatin1Char(','));
    // ExpandRefDes changes the text it is given, so it gets a copy; passing refusal keeps its
    // message box from appearing.
    QString probe = notation, refusal;
    int count = 0;
    ExpandRefDes(probe, count, &refusal);
    // An empty notation counts as 1 in ExpandRefDes, hence the separate test for it.
    return count > 0 && !notation.isEmpty() ? notation : QString();
}

// Looks for the same line first and inserts only when there is none. It opens no transaction, so a
// caller adding several lines must hold one around the calls. A duplicate returns false; database
// errors pass through as exceptions.
bool mSpcEdit::InsertSpcRecord(const SpcLine& Line, QString* Refusal)
{
    const int kind = Line.Kind < 3 ? 2 : Line.Kind;
    RequireLineRight(kind);
    QString sql = Ses().sqlSpcLine[size_t(kind)] + QStringLiteral(" WHERE AssmID=? AND PartID=?");
    dao::Params p{Line.AssmID, Line.PartID};
    // Kind 4 keeps one row per designator, so the same part may occur many times and RefDes
    // belongs to the key. Other kinds keep one row per part with an Amount.
    if (kind == 4) {
        sql += QStringLiteral(" AND RefDes=?");
        p << Line.RefDes;
    }
    if (!Db().OpenRecordset(sql, p, dao::dbOpenSnapshot).Eof()) {
        const QString text = QStringLiteral("Спецификация уже содержит добавляемый компонент");
        if (Refusal)
            *Refusal = text;
        else
            ui::MsgBox(text, ui::vbCritical);
        return false;
    }
    const QString table = LineTable(kind);
    if (kind == 4)
        Db().Execute(QStringLiteral("INSERT INTO SpcR (PozN, AssmID, PartID, RefDes) VALUES (?, ?, ?, ?)"),
                      {Line.PozN, Line.AssmID, Line.PartID, Line.RefDes});
    else
        Db().Execute(QStringLiteral("INSERT INTO %1 (PozN, AssmID, PartID, Amount) VALUES (?, ?, ?, ?)").arg(table),
                      {Line.PozN, Line.AssmID, Line.PartID, Line.Amount});
    return true;
}

// Rights are checked and the line is read before the dialog opens. After it, one transaction
// covers a fresh check, the journal row, all designators and the edit mark, so either every
// designator is added or none. The list row is redrawn only after the commit.
void mSpcEdit::MultyInsertPKIR(SpcCtx& Ctx, qint64 PartID)
{
    // Cleared on every way out, also after "not found" and errors, or the next drag is ignored.
    spc_internal::ModalOpenScope modal;
    bool began = false;
    QString current; // the designator being added
    try {
        GetAssmData(Ctx);
        const QString refusal = CheckEditRights(Ctx);
        if (!refusal.isEmpty()) {
            modal.End();
            ui::MsgBox(refusal, ui::vbExclamation, Title());
            return;
        }
        SpcLine line;
        line.Kind = 4;
        line.TableType = 4;
        line.AssmID = Ctx.Spc.ID;
        line.PartID = PartID;
        GetSpcRecord(line);
        if (line.ID == -1) {
            ui::MsgBox(QStringLiteral("Текущая запись не найдена в спецификации"), ui::vbCritical, Title());
            return;
        }

        frmMultyInsert* dlg = frmMultyInsert::Instance();
        dlg->lbPN->setText(line.PN);
        // The dialog object is shared between calls, so the previous entry has to be removed.
        dlg->tbRFD->clear();
        const QString tag = dlg->ShowModal();
        modal.End();
        const QString expanded = dlg->tbRFD->text();
        // Cancel or an empty list leaves before a transaction is begun.
        if (tag == QLatin1String("2") || expanded.isEmpty())
            return;
        const QStringList designators = expanded.split(QLatin1Char(','));

        int before = 0;
        GetRefDesList(Ctx.Spc.ID, PartID, &before);

        Ses().WS->BeginTrans();
        // Tells the handler below whether a transaction is open; it must be cleared after each
        // rollback and commit.
        began = true;
        // The level and signers as they are now decide the rule and the journal: another may have
        // signed the board while the dialog waited.
        {
            int level = 0;
            const QString now = FreshWriteRefusal(Ctx.Spc.ID, 4, level);
            if (!now.isEmpty()) {
                // Rolled back before the message, so that no transaction stays open while the user
                // reads it.
                Ses().WS->Rollback();
                began = false;
                ui::MsgBox(now, ui::vbExclamation, Title());
                return;
            }
            // The journal test below must see the level just read, not the one from before the
            // dialog.
            Ctx.Spc.Signature = level;
        }
        // the journal row before the lines
        if (signing::Journalled(Ctx.Spc.Signature)) {
            mLog::SpcLogRec log;
            log.SpcTabl = 4;
            log.AssmID = Ctx.BaseID;
            log.AssmPN = Ctx.BasePN;
            log.AssmKN = Ctx.BaseKN;
            log.ActionID = Ses().actAdded;
            log.PozN = line.PozN;
            log.PartPN = line.MnfName + QStringLiteral(" : ") + line.CodePN;
            log.PartKN = line.PN + QStringLiteral(" (") + line.KN + QLatin1Char(')');
            // With 3 designators before and 2 added, Old is "3" and New starts with "5".
            log.Old = QString::number(before);
            log.New = QString::number(before + designators.size()) + QStringLiteral(" (") + dlg->Refdes() + QLatin1Char(')');
            mMain::SplitPNAtDash(Ctx.Spc.PN, &log.Isp);
            mLog::WriteSpcLog(log, true);
        }
        for (const QString& d : designators) {
            // Remembered so that the handler can name the designator that failed.
            current = d;
            line.RefDes = d;
            QString refused;
            // The refusal text is taken here rather than shown inside, because the rollback has to
            // come before the box.
            if (!InsertSpcRecord(line, &refused)) {
                Ses().WS->Rollback();
                began = false;
                ui::MsgBox(refused, ui::vbCritical);
                return;
            }
        }
        // A later failure must not be blamed on the last designator.
        current.clear();
        mMain::SetAssmEditData(Ctx.Spc.ID, 1, 4);
        Ses().WS->CommitTrans();
        began = false;

        int count = 0;
        // Read again after the commit, so the row shows what the database holds.
        const QString list = GetRefDesList(Ctx.Spc.ID, PartID, &count);
        if (cListView* lv = Ctl().LVActive.data()) {
            const int r = lv->SelectedItem() >= 0 ? lv->SelectedItem() : lv->GetSelectedItem();
            if (r >= 0) {
                lv->ItemText(8, r, QString::number(count));
                lv->SubItemForeColor(r, 8, RGB(7, 164, 37));
                lv->ItemText(9, r, CompressRefDes(list));
                lv->SubItemForeColor(r, 9, RGB(63, 65, 64));
                lv->RedrawItem(r);
            }
        }
        // The caller asked to be brought forward after the dialog; that is done.
        AssmCalls::SetWindowToFront(nullptr);
    } catch (const std::exception& e) {
        if (began) {
            // A failing rollback is swallowed; otherwise it would leave the handler and hide the
            // first error.
            try {
                Ses().WS->Rollback();
            } catch (...) {
            }
        }
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        // 3022 is DAO's duplicate key error. InsertSpcRecord looks only for the same part, so a
        // designator refused by the table's own key surfaces here.
        if (oe && oe->number() == 3022 && !current.isEmpty())
            ui::MsgBox(QStringLiteral("Позиционное обозначение ") + current + QStringLiteral(" уже используется"), ui::vbCritical,
                       Title());
        else
            ui::MsgBox(ErrorText(e), ui::vbCritical, Title());
    }
}
