// Signing from the main window's tree and from the lists.

#include "mainwindow/mSign.h"

#include "controls/cListView.h"
#include "controls/cTreeView.h"
#include "startup/Services.h"
#include "mainwindow/frmMain.h"
#include "platform/dao/Signing.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "specedit/mMain_Sign.h"
#include "specedit/mSpcEdit2.h"
#include "startup/ProgramState.h"
#include "startup/mLog.h"
#include "startup/mMain.h"
#include "startup/mMain_Lookups.h"

#include <algorithm>
#include <QAction>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QSet>

#include <exception>

namespace {

// Indexed by signature number, with 0 unused. The actions belong to the tree's menu; QPointer
// turns null when the menu deletes them, which lets Attach create them again.
QPointer<QAction> s_menuSign[4];

QString Caption(bool replacing, int i)
{
    return (replacing ? QStringLiteral("Изменить подпись \"") : QStringLiteral("Поставить подпись \""))
           + QString::fromUtf8(signing::OfItem(i)->name) + QLatin1Char('"');
}

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The journal's change type of signature i put (the level below it) or replaced.
qint64 Action(int i, bool replacing)
{
    // Pointers to members, so the id is read from the session at the time of the call. Action(2,
    // false) gives actSignChkSet; Action(3, true) meets the null entry and gives 0.
    static qint64 Session::* const put[3] = {&Session::actSignDevSet, &Session::actSignChkSet, &Session::actSignAppSet};
    static qint64 Session::* const replaced[3] = {&Session::actSignDevChanged, &Session::actSignChkChanged, nullptr};
    qint64 Session::* const a = (replacing ? replaced : put)[i - 1];
    return a ? Ses().*a : 0;
}

// The question before a signer's name is replaced by the user's.
QString ReplaceQuestion(int i, const QString& old)
{
    if (i == 1)
        return QStringLiteral("Заменить\tРазработал '") + old + QStringLiteral("'\r\rна      \tРазработал '") + Ses().UserName
               + QStringLiteral("' ?");
    return QStringLiteral("Заменить Проверил   '") + old + QStringLiteral("'\r\rна       Проверил   '") + Ses().UserName
           + QStringLiteral("' ?");
}

// The sign item that approves, also a whole tree with Ctrl.
int ApprovalItem()
{
    for (const signing::Signature& s : signing::kSignatures)
        if (s.treeApproves)
            return s.item;
    // 0 matches none of the menu numbers 1 to 3, so without an approving signature the tree branch
    // of MenuSign_Click is never taken.
    return 0;
}

// Checked before a rollback in the error handlers, since the transaction may already have ended
// when the exception arrives.
bool InTrans() { return Ses().WS && Ses().WS->TransactionDepth() > 0; }

// Another user signed while the question was open: the signature is refused, and said so.
void StaleSignature()
{
    ui::MsgBox(mMain::StaleDataText(),
               ui::vbExclamation, QString());
}

} // namespace

// The one rule behind the enabled state of the menu items, the check in SignItem and the root
// check in ApproveAssmTree, so the three cannot drift apart.
bool mSign::SignAllowed(int i, int L, const std::array<QString, 3>& Names)
{
    return signing::MayPut(i, L, Names, Ses().UserRights, Ses().UserName);
}

void mSign::ApplySignRules(QAction* const Items[3], int L, const std::array<QString, 3>& Names)
{
    // The actions keep their text between menus, so the plain captions are restored first and
    // "replace" is set again below where it applies.
    for (int i = 1; i <= 3; ++i)
        if (Items[i - 1])
            Items[i - 1]->setText(Caption(false, i));
    // A negative level means the signature could not be read: the captions are plain by now and
    // the enabled states stay as they were.
    if (L < 0)
        return;
    for (int i = 1; i <= 3; ++i)
        if (Items[i - 1]) {
            if (signing::Replaces(i, L))
                Items[i - 1]->setText(Caption(true, i));
            Items[i - 1]->setEnabled(SignAllowed(i, L, Names));
        }
}

bool mSign::CheckSubAssmSigned(int i, qint64 ItemID)
{
    // Looks at direct sub-assemblies only, one level down. A missing signature counts as 0 through
    // COALESCE, and one sub-assembly below the level of signature i is enough to refuse. The
    // values in the list must keep the order of the question marks.
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT SpecDSI.PartID FROM (SpecDSI INNER JOIN DSI AS SpcP ON SpcP.ID = SpecDSI.PartID) "
                       "INNER JOIN ClassDSI AS ClsP ON ClsP.ID = SpcP.ClassID "
                       "WHERE SpecDSI.AssmID = ? AND ClsP.clGroup = ? AND COALESCE(SpcP.Signature, 0) < ?"),
        {ItemID, QStringLiteral("Сборка"), signing::OfItem(i)->level});
    const bool any = !rs.Eof();
    rs.Close();
    if (!any)
        return true;
    ui::MsgBox(QString::fromUtf8(signing::OfItem(i)->subsBelow), ui::vbExclamation, QString());
    if (frmMain* f = frmMain::Instance())
        if (f->LV)
            f->LV->SetFocus();
    return false;
}

// Returns the level the item had before signing, or -1 if nothing was signed. The callers need the
// old level to decide whether the icon changes, so 0 and above means success.
int mSign::SignItem(int i, qint64 ItemID)
{
    if (i < 1 || i > 3)
        return -1;
    bool began = false;
    try {
        QString kodName;
        const QString partNumb = mMain::GetPNByID(2, ItemID, &kodName);
        if (!CheckSubAssmSigned(i, ItemID))
            return -1;
        std::array<QString, 3> names;
        const int L = mMain::GetSignature(ItemID, &names);
        if (L < 0)
            return -1;
        // The menu may have been prepared before another user signed: the rules are applied again.
        if (!SignAllowed(i, L, names))
            return -1;

        mLog::SignLogRec rec;
        rec.PartNumb = partNumb;
        rec.KodName = kodName;
        rec.Old = QStringLiteral("-");
        QString question;
        // Replacing asks first and records the old name in the journal; a first signature goes in
        // without a question and records "-".
        const bool replacing = signing::Replaces(i, L);
        rec.ActionID = Action(i, replacing);
        if (replacing) {
            rec.Old = names[size_t(i - 1)];
            question = ReplaceQuestion(i, rec.Old);
        }
        if (!question.isEmpty() && ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion, QString()) != ui::vbYes)
            return -1;

        // Begun after the question has been answered, so no transaction stays open while the user
        // thinks.
        Ses().WS->BeginTrans();
        began = true;
        // The row as it is now: a signature put while the question was open refuses this one.
        std::array<QString, 3> now;
        const int L2 = mMain::GetSignature(ItemID, &now);
        // The names are compared as well as the level: another user may have replaced a signer's
        // name, which leaves the level unchanged.
        if (L2 != L || now != names) {
            Ses().WS->Rollback();
            began = false;
            StaleSignature();
            return -1;
        }
        mMain::SetSignature(ItemID, L, signing::OfItem(i)->level);
        // Written in the same transaction as the signature, so neither is kept without the other.
        mLog::WriteSignLog(rec);
        Ses().WS->CommitTrans();
        began = false;
        return L;
    } catch (const std::exception& e) {
        // Rolled back before the message box, which would otherwise hold the transaction open
        // until it is closed.
        if (began && InTrans())
            Ses().WS->Rollback();
        ui::MsgBox(ErrorText(e), ui::vbExclamation, QString());
        return -1;
    }
}

std::vector<qint64> mSign::CollectAssmsOnce(qint64 RootID)
{
    // The links of the whole database are read with one query and walked in memory, instead of one
    // query for each assembly.
    QHash<qint64, QList<qint64>> links;
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT SpecDSI.AssmID, SpecDSI.PartID, ClassDSI.clGroup FROM ClassDSI INNER JOIN (DSI INNER "
                       "JOIN SpecDSI ON DSI.ID = SpecDSI.PartID) ON ClassDSI.ID = DSI.ClassID WHERE clGroup = ?"),
        {QStringLiteral("Сборка")});
    for (; !rs.Eof(); rs.MoveNext())
        links[rs.Fields(0).toLongLong()].append(rs.Fields(1).toLongLong());
    rs.Close();

    // Each assembly once: one used in several places, or containing itself, is not entered again.
    std::vector<qint64> out;
    QSet<qint64> seen;
    std::vector<qint64> stack{RootID};
    // If A contains B and C, and both contain D, the result is A, B, D, C: the root comes first,
    // and D is entered under B and skipped under C.
    while (!stack.empty()) {
        const qint64 id = stack.back();
        stack.pop_back();
        // Needed besides the test before the push: an id can be on the stack twice if it was
        // pushed by two parents before it was first taken off.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out.push_back(id);
        // value() gives an empty list for an assembly without sub-assemblies and, unlike
        // operator[], adds no entry.
        const QList<qint64>& subs = links.value(id);
        // Pushed in reverse, because the stack hands out the last one first; the sub-assemblies
        // are thus visited in the order they were read.
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            if (!seen.contains(*it))
                stack.push_back(*it);
    }
    return out;
}

bool mSign::ApproveAssmTree(qint64 RootID, std::vector<qint64>* Approved)
{
    bool began = false;
    try {
        // The root's third item as the rules give it now: the approver's bit and a checked root.
        std::array<QString, 3> names;
        // names is passed by reference, so SignAllowed sees what GetSignature has filled in. A
        // refusal ends here without a message.
        if (!SignAllowed(ApprovalItem(), mMain::GetSignature(RootID, &names), names))
            return false;
        const std::vector<qint64> ids = CollectAssmsOnce(RootID);
        // One transaction covers the whole tree: an exception at one assembly undoes the
        // signatures and journal records of those before it.
        Ses().WS->BeginTrans();
        began = true;
        mMain::HoldAssmsInKeyOrder(ids);
        const signing::Signature& approval = *signing::OfItem(ApprovalItem());
        for (qint64 id : ids) {
            // The level just below approval is passed as the old one for each assembly, whereas
            // SignItem passes the level it has read.
            mMain::SetSignature(id, approval.level - 1, approval.level);
            mLog::SignLogRec rec;
            rec.PartNumb = mMain::GetPNByID(2, id, &rec.KodName);
            rec.ActionID = Ses().actSignAppSet;
            rec.Old = QStringLiteral("-");
            mLog::WriteSignLog(rec);
        }
        Ses().WS->CommitTrans();
        began = false;
        // Handed out after the commit, so the caller repaints nodes for approvals that were really
        // stored.
        if (Approved)
            *Approved = ids;
        return true;
    } catch (const std::exception& e) {
        if (began && InTrans())
            Ses().WS->Rollback();
        ui::MsgBox(ErrorText(e), ui::vbOKOnly, QString());
        return false;
    }
}

QAction* mSign::MenuSign(int i) { return i >= 1 && i <= 3 ? s_menuSign[i].data() : nullptr; }

void mSign::MenuSign_Click(frmMain& f, int i)
{
    const qint64 id = f.CurrentSpcID();
    const bool parts = f.CurrTVmode() == 7;
    // Ctrl as the keyboard stands at the click, not as a tracker last saw it.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    // Ctrl with the approval item approves the tree below the node; in mode 7 it is ignored and
    // the single item is signed.
    if (i == ApprovalItem() && ctrl && !parts) {
        std::vector<qint64> ids;
        if (!ApproveAssmTree(id, &ids))
            return;
        if (f.TV) {
            for (qint64 a : ids) {
                const int h = f.TV->GetItemByID(int(a));
                if (h) {
                    // The same numbers as in the single case below: for i = 3 the icon is 3 + 1 =
                    // 4 and the selected one 4 + 11 = 15. Assemblies that have no node in the tree
                    // are passed over.
                    f.TV->ItemImage(h, 4);
                    f.TV->ItemImageSelected(h, 15);
                }
            }
            f.TV->Redraw(true);
        }
        f.ShowSpcInfo(id, true);
        return;
    }
    const int L = SignItem(i, id);
    if (L < 0)
        return;
    // The icon follows the level, so it changes only when the signature raises it; replacing a
    // name leaves it alone. The information is refreshed in both cases.
    if (L < i + 1 && f.TV) {
        const int h = f.TV->ItemSelected();
        if (h) {
            // In mode 7 the icons lie 5 higher: i = 2 gives 3 + 5 = 8, and 19 when selected.
            const int icon = i + 1 + (parts ? 5 : 0);
            f.TV->ItemImage(h, icon);
            f.TV->ItemImageSelected(h, icon + 11);
            f.TV->Redraw(true);
        }
    }
    f.ShowSpcInfo(id, true);
}

void mSign::MenuSignLV_Click(int i)
{
    // The id InitPopupLV stored when the menu was prepared, not one read from the current
    // selection.
    const qint64 id = Ses().FCD.ItemID;
    const int L = SignItem(i, id);
    // Covers both a refused signature and one that did not raise the level, where the row's icon
    // is already right.
    if (L < 0 || L >= i + 1)
        return;
    int offset = 0;
    mMain::GetDSIKind(id, &offset);
    // Fetched after SignItem, whose message boxes let events run, so the list may have closed in
    // the meantime.
    cListView* lv = Ctl().LVActive.data();
    if (!lv)
        return;
    const int row = lv->SelectedItem();
    const int col = lv->ColIndPN();
    if (row >= 0 && col >= 0) {
        lv->SubItemIconIndex(row, col, i + 1 + offset);
        lv->RedrawItem(row);
    }
}

void mSign::TV_RightClick(frmMain& f, int hItem)
{
    if (!f.TV || !hItem)
        return;
    // The node is selected before CurrentSpcID() is read further down, since the menu is meant for
    // the node under the mouse. A node with image 10 is selected but gets no menu.
    f.TV->ItemSelect(hItem);
    if (f.TV->ItemImage(hItem) == 10)
        return;
    const bool parts = f.CurrTVmode() == 7;
    std::array<QString, 3> names;
    // Read afresh, so a signature put by another user corrects the node's icon before the menu
    // opens. Level 3 in mode 7 gives icon 8 and selected icon 19.
    const int L = mMain::GetSignature(f.CurrentSpcID(), &names);
    if (L >= 0) {
        const int icon = L + (parts ? 5 : 0);
        if (f.TV->ItemImage(hItem) != icon) {
            f.TV->ItemImage(hItem, icon);
            f.TV->ItemImageSelected(hItem, icon + 11);
            f.TV->Redraw(true);
        }
    }
    QAction* const items[3] = {MenuSign(1), MenuSign(2), MenuSign(3)};
    ApplySignRules(items, L, names);
    // In mode 7 the assembly commands disappear and the signing items remain.
    for (int k = 1; k <= 8; ++k)
        if (QAction* a = f.cMenuTV(k))
            a->setVisible(!parts);
    if (f.MenuTV && f.TV->hWnd())
        f.MenuTV->popup(f.TV->hWnd()->viewport()->mapToGlobal(f.TreeMenuPoint()));
}

// Expects the menus and the tree to exist already. The tree's actions are created once, but the
// connections to the list items and the tree have no such guard: a second call for the same window
// would run their handlers twice.
void mSign::Attach(frmMain& f)
{
    if (f.MenuTV && !s_menuSign[1]) {
        // Each new action goes before the same former first one, which puts the three on top in
        // the order 1, 2, 3. With an empty menu the null makes insertAction append.
        QAction* before = f.MenuTV->actions().isEmpty() ? nullptr : f.MenuTV->actions().first();
        for (int i = 1; i <= 3; ++i) {
            QAction* a = new QAction(Caption(false, i), f.MenuTV);
            a->setObjectName(QStringLiteral("MenuSign%1").arg(i));
            f.MenuTV->insertAction(before, a);
            s_menuSign[i] = a;
            // f is also the context object, so Qt drops the connection when the window is
            // destroyed and the captured reference is not used afterwards.
            QObject::connect(a, &QAction::triggered, &f, [&f, i] { MenuSign_Click(f, i); });
        }
    }
    for (int i = 1; i <= 3; ++i)
        if (QAction* a = f.MenuSignLV(i))
            QObject::connect(a, &QAction::triggered, &f, [i] { MenuSignLV_Click(i); });
    if (f.TV)
        QObject::connect(f.TV, &cTreeView::RightClick, &f, [&f](int h) { TV_RightClick(f, h); });
}
