#pragma once
// The walk of the windows: each role's windows are asked what they offer on the demo's rows (a tab's
// edit right, the cells they open an editor on, the commands of their lists' shared menu, the analog
// table's rows) and each offer is carried out through the window's own code, answered as a user who
// carries out what he is offered; the database refuses none of them, and no offered command fails.
// What the walks share: the logins walked and their fixture, the modal windows answered, a cell's
// editor changed, the lines a drop left completed, and the windows' rows found and picked.

#include "RoleRights.h"
#include "platform/dao/Rights.h"

#include "catalogue/CatalogueInternal.h"
#include "history/frmLogBase.h"
#include "mainwindow/mDragDrop.h"
#include "import/frmAddExtID.h"
#include "import/frmExtID.h"
#include "replacement/frmD28.h"
#include "replacement/frmEditSpcPartMnf.h"
#include "specedit/frmMultyAssmInsert.h"
#include "specedit/frmSpcRecAdd.h"
#include "specedit/mSpcEdit2.h"
#include "technology/frmChangeBaseMU.h"
#include "technology/frmTechData.h"
#include "specedit/frmComposit.h"
#include "whereused/frmDPK.h"
#include "whereused/frmPKIfromDSI.h"

#include <QApplication>
#include <QDialog>

namespace {

// The logins walked: the six roles and the administrator.
const Role kWalkLogins[] = {kRoles[0], kRoles[1], kRoles[2], kRoles[3], kRoles[4], kRoles[5], {"admin", "Admins", -1}};

// How the main window is opened for a walk.
enum class Shown { Active, Not };

class WalkLogins : public RoleRights {
protected:
    // The main window of the walk, opened as the user has it (shown and active unless asked), its
    // questions answered as a user who carries out what he is offered.
    QPointer<frmMain> openMain(Shown shown = Shown::Active)
    {
        user->setAgreeing(true);
        QPointer<frmMain> m = new frmMain();
        if (shown == Shown::Active)
            input::showActive(m);
        return m;
    }
};

// The first entry of an open list editor that is neither empty nor "<>", picked; false when the list
// has none.
bool PickOtherEntry(QWidget* editor)
{
    auto* cb = qobject_cast<QComboBox*>(editor);
    if (!cb)
        return false;
    for (int i = 0; i < cb->count(); ++i)
        if (!cb->itemText(i).isEmpty() && cb->itemText(i) != Q("<>")) {
            cb->setCurrentIndex(i);
            return true;
        }
    return false;
}

// The text of the first box that says the database refused a write, if one was shown.
QString DatabaseRefusal(const ScriptedUi& user)
{
    for (const auto& b : user.boxes())
        if (b.text.contains(Q("нет разрешения"), Qt::CaseInsensitive) || b.text.contains(Q("3112")))
            return b.text;
    return QString();
}

// The program's own rules that the walks meet on the demo's rows as a user meets them: a step that
// may meet one expects its refusal (a box holding one of its texts); any other refusal fails it.
// Another developer's signed specification keeps its lines.
const QStringList kSignerRule = {Q("Редактировать подписанную спецификацию может только тот")};
// A signature before the items under it have theirs.
const QStringList kSigningRules = {Q("Спецификация содержит неутвержденные подсборки или детали"),
                                   Q("Спецификация содержит непроверенные подсборки или детали")};

// What a drop onto a list may meet: a line the specification cannot hold (the assembly's "С" of one
// of the texts is Latin, as the program writes it), and, where the role does not edit the lines of
// both assemblies and parts or the list lets it complete none, the refusal of the line.
QStringList DropRefusals(const cListView& to)
{
    QStringList rules = {Q("Спецификация уже содержит копируемый компонент"),
                         Q("Лот может быть добавлен только в спецификацию верхнего уровня"),
                         Q("Кит может содержать только ПКИ и Материалы"), Q("борка не может содержать подсборку"),
                         Q("борка может содержать только один Лот")};
    const int mask = Ses().UserRights;
    if (!rights::EditsAssmLines(mask) || !rights::EditsPartLines(mask) || !to.PossibleEdit())
        rules << Q("Отсутствует право редактировать спецификацию");
    return rules;
}

// The text of the first box in which the program refuses a step by its own check: a warning or an
// error that offers nothing but OK (a question asks; it refuses nothing), if one was shown that
// holds none of the expected texts.
QString ProgramRefusal(const ScriptedUi& user, const QStringList& expected = {})
{
    for (const auto& b : user.boxes())
        if (b.kind == ScriptedUi::Kind::Message && b.buttons == ui::vbOKOnly
            && (b.icon == ui::vbExclamation || b.icon == ui::vbCritical)
            && std::none_of(expected.begin(), expected.end(), [&](const QString& e) { return b.text.contains(e); }))
            return b.text;
    return QString();
}

// The text of the first box of a refusal of a step: the database's or the program's own (but an
// expected one).
QString Refusal(const ScriptedUi& user, const QStringList& expected = {})
{
    const QString database = DatabaseRefusal(user);
    return database.isEmpty() ? ProgramRefusal(user, expected) : database;
}

// The text of the first box of a failure of an offered command, a refusal included.
QString CommandFailure(const ScriptedUi& user, const QStringList& expected = {})
{
    for (const auto& b : user.boxes())
        if (b.text.contains(Q("Ошибка")) || b.text.contains(Q("не найден"), Qt::CaseInsensitive) ||
            b.text.contains(Q("не создан")))
            return b.text;
    return Refusal(user, expected);
}

// The component replacement's chooser: its first row taken, where it lists one.
void TakeFirstRow(frmEditSpcPartMnf* d)
{
    if (d->LV.count() == 0)
        return;
    d->LV.SelectAll(false);
    d->LV.SetSelectedItem(0, true);
    d->LV_ItemChanged(0);
    d->cmdOk_Click();
}

// While it lives, a modal window that a walked cell opens is answered as a user who carries out what
// he is offered: the component replacement's chooser takes the first row of the next part number
// listed (of the rows handed over, the first), the external code chooser its first code, the
// base-unit change its factor, the multiple insert its amount, the technological data their norm, the
// execution chooser of a group every execution it leaves free; a window still up after that, and any
// other modal window, is closed.
class ModalCloser {
public:
    ModalCloser()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m)
                return;
            if (m != answered_) {
                answered_ = m;
                if (auto* d = qobject_cast<frmEditSpcPartMnf*>(m)) {
                    if (d->CurrFormMode == 0 && d->cbPartNumb->count() > 1) {
                        d->cbPartNumb->setCurrentIndex((d->cbPartNumb->currentIndex() + 1) % d->cbPartNumb->count());
                        d->cbPartNumb_Click();
                    }
                    TakeFirstRow(d);
                    return;
                }
                if (auto* d = qobject_cast<frmTechData*>(m)) {
                    ++carried;
                    if (d->tbAmount->isVisible() && d->tbAmount->isEnabled())
                        d->tbAmount->setText(Q("1,5"));
                    if (d->tbTrud->isVisible() && d->tbTrud->isEnabled())
                        d->tbTrud->setText(Q("0,5"));
                    d->cmdOK->click();
                    return;
                }
                if (auto* d = qobject_cast<frmMultyAssmInsert*>(m)) {
                    if (d->tbRFD->isVisible())
                        d->tbRFD->setText(Q("X99"));
                    d->tbAmount->setText(Q("2"));
                    d->cmdOK_Click();
                    return;
                }
                if (auto* d = qobject_cast<frmSpcRecAdd*>(m)) {
                    for (int r = 0; r < d->LV.count(); ++r)
                        if (d->LV.SubItemIconIndex(r, 1) == frmSpcRecAdd::kFree)
                            d->LV_Click(r, 1);
                    if (d->cmdOK->isEnabled()) {
                        d->cmdOK_Click();
                        answered_ = nullptr; // kept loaded: the next line's chooser is answered again
                    }
                    return;
                }
                if (auto* d = qobject_cast<frmChangeBaseMU*>(m)) {
                    d->tbK->setText(Q("2"));
                    d->cmdOK->click();
                    return;
                }
                if (auto* d = qobject_cast<frmAddExtID*>(m)) {
                    // the first code but the record's present one (greyed)
                    int pick = -1;
                    for (int r = 0; r < d->LV->count() && pick < 0; ++r)
                        if (d->LV->SubItemBackColor(r, 0) != frmAddExtID::kGreyRow)
                            pick = r;
                    if (pick >= 0) {
                        for (int r = 0; r < d->LV->count(); ++r)
                            d->LV->SetSelectedItem(r, r == pick);
                        d->cmdOK->click();
                    }
                    return;
                }
            }
            if (!m->isVisible())
                return;
            if (auto* d = qobject_cast<QDialog*>(m))
                d->reject();
            else
                m->close();
        });
        timer_.start();
    }

    int carried = 0; // the technological data windows carried out

private:
    QTimer timer_;
    QPointer<QWidget> answered_;
};

// Another value in a cell's editor, as the user types or picks it: the next entry of a list, else
// the text with one more character.
void ChangeEditor(QWidget* editor)
{
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
        if (cb->count() > 1)
            cb->setCurrentIndex((cb->currentIndex() + 1) % cb->count());
        else if (cb->isEditable())
            cb->setEditText(cb->currentText() + Q("1"));
    } else if (auto* le = qobject_cast<QLineEdit*>(editor)) {
        le->setText(le->text() + Q("1"));
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(editor)) {
        pe->setPlainText(pe->toPlainText() + Q(" 1"));
    }
}

// A dropped line left for the user to complete carries this icon until it is written.
constexpr int kPendingIcon = 23;

// The lines a drop left for completing, each of their cells that the list offers typed in as the user
// completes them (a free position typed into the position's drop-down, an amount, a fresh designator,
// the next unit or another value), which writes them; nothing of it is refused, and each line is
// written: no longer pending in the list, and stored (read by Read, past the role's connection),
// where Written. Window is the main window or a composition window.
template <class Window>
void CompletePendingLines(Window* w, cListView& lv, int& serial, ScriptedUi& user,
                          const std::function<QVariant(const QString&)>& read, bool written = true)
{
    const auto table = [](int type) {
        switch (type) {
        case 3: return Q("SpcK");
        case 4: return Q("SpcR");
        case 5: return Q("(SELECT PartID FROM SpcM UNION ALL SELECT PartID FROM SpcC)"); // an assembly's, a part's
        case 7: return Q("SpcC");
        default: return Q("SpecDSI");
        }
    };
    const auto storedLines = [&](qint64 id, int type) {
        return read(Q("SELECT COUNT(*) FROM %1 WHERE PartID = %2").arg(table(type)).arg(id)).toInt();
    };
    struct Pending {
        qint64 id;
        int type;
        int before;
    };
    std::vector<Pending> pending;
    for (int r = 0; r < lv.count(); ++r)
        if (lv.ItemIconIndex(r) == kPendingIcon) {
            const qint64 id = lv.ItemCaption(r).toLongLong();
            const int type = lv.ItemText(1, r).toInt();
            pending.push_back({id, type, storedLines(id, type)});
        }
    const auto rowOf = [&](qint64 id, int type) {
        for (int i = 0; i < lv.count(); ++i)
            if (lv.ItemCaption(i).toLongLong() == id && lv.ItemText(1, i).toInt() == type &&
                lv.ItemIconIndex(i) == kPendingIcon)
                return i;
        return -1;
    };
    for (const auto& [id, type, before] : pending) {
        for (int c = 1; c < lv.ColumnsCount(); ++c) {
            const int r = rowOf(id, type);
            if (r < 0)
                break; // written
            if (!lv.CellEditable(r, c))
                continue;
            SCOPED_TRACE(type * 100 + c);
            user.clearRecord();
            lv.EditCell(r, c);
            if (!w->Editing()) {
                EXPECT_TRUE(Refusal(user).isEmpty()) << Refusal(user).toStdString();
                continue;
            }
            auto* le = qobject_cast<QLineEdit*>(w->ActiveEditor());
            auto* cb = qobject_cast<QComboBox*>(w->ActiveEditor());
            const auto type_in = [&](const QString& text) {
                if (le)
                    le->setText(text);
                else if (cb && cb->isEditable())
                    cb->setEditText(text);
                else
                    ChangeEditor(w->ActiveEditor());
            };
            // the position's drop-down lists the positions the group's executions already hold: a free
            // one is typed in
            if (c == 4)
                type_in(QString::number(60 + serial++));
            else if (c == 8)
                type_in(Q("2"));
            else if (c == 9 && type == 4)
                type_in(Q("R%1").arg(900 + serial++));
            else
                ChangeEditor(w->ActiveEditor());
            w->EndLVCedit(false);
            EXPECT_TRUE(CommandFailure(user).isEmpty()) << CommandFailure(user).toStdString();
        }
        if (!written)
            continue;
        SCOPED_TRACE(type * 1000000 + id);
        EXPECT_LT(rowOf(id, type), 0) << "the dropped line is still left for completing";
        EXPECT_GT(storedLines(id, type), before) << "the dropped line was not written";
    }
}

// The row of a list whose caption (the row's ID) is Id, -1 when none.
int RowOf(cListView& lv, qint64 id)
{
    for (int r = 0; r < lv.count(); ++r)
        if (lv.ItemCaption(r).toLongLong() == id)
            return r;
    return -1;
}

// The row of a list whose column holds Text, -1 when none.
int RowWith(cListView& lv, int col, const QString& text)
{
    for (int r = 0; r < lv.count(); ++r)
        if (lv.ItemText(col, r) == text)
            return r;
    return -1;
}

// One row selected, the list the menu acts on.
void SelectOnly(cListView& lv, int row)
{
    lv.SelectAll(false);
    lv.SetSelectedItem(row, true);
    lv.ItemSelected(row, true);
    Ctl().LVActive = &lv;
    Ctl().CellText.clear();
}

// The main window's tree in assemblies' mode (panel 3) or parts' mode (panel 5), the node of the
// item PN selected as the user does it: its class opened, the node clicked; the main list then shows
// the item's specification. False when the tree has no such node.
bool PickInTree(frmMain* m, const char* pn, bool part)
{
    m->StBarTV_PanelClick(part ? 5 : 3);
    for (int c = m->TV->item(0, TV::TVGN_ROOT); c > 0; c = m->TV->item(c, TV::TVGN_NEXT)) {
        if (!m->TV->ItemChild(c))
            m->ExpandTVItem(c);
        for (int h = m->TV->ItemChild(c); h > 0; h = m->TV->item(h, TV::TVGN_NEXT))
            if (m->TV->ItemText(h) == Q(pn)) {
                m->TV->ItemSelect(h);
                QCoreApplication::processEvents();
                return m->LV->CurrSpcPN() == Q(pn);
            }
    }
    return false;
}

// The purchased lines (component types above 2) the main list shows: kind and part number of each.
std::vector<std::pair<int, QString>> PurchasedLines(frmMain* m)
{
    std::vector<std::pair<int, QString>> lines;
    for (int r = 0; r < m->LV->count(); ++r)
        if (m->LV->ItemCaption(r).toLongLong() > 0 && m->LV->ItemText(1, r).toInt() > 2)
            lines.emplace_back(m->LV->ItemText(1, r).toInt(), m->LV->ItemText(7, r));
    return lines;
}

// The main list on the product's execution, the line of the part number selected as the shared
// menu acts on it; false when the execution or the line is not listed.
bool SelectExecutionLine(frmMain* m, const QString& pn)
{
    if (!PickInTree(m, EXEC02, false))
        return false;
    const int r = RowWith(*m->LV, 7, pn);
    if (r < 0)
        return false;
    SelectOnly(*m->LV, r);
    return true;
}

// The component replacement window shown last; null when none is.
frmD28* ShownReplacementWindow()
{
    frmD28* w = nullptr;
    for (QWidget* x : Ses().colD28.Items())
        if (auto* f = qobject_cast<frmD28*>(x); f && f->isVisible())
            w = f;
    return w;
}

// The components window on its materials tab, every class of it listed.
frmRefBookComp* AllMaterials()
{
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(6);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    return w;
}

} // namespace

