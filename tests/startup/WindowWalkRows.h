#pragma once
// The walk of what the windows offer beyond the cells of stored rows: the rows a component's
// replacement window adds and deletes, and what only the administrator's mask opens (a unit of
// another group, the external codes, his menu's commands). The demo's administrator is walked beside
// the six roles; each offer is carried out through the window's own code and the database refuses
// none of them. Read by rights_matrix_test.cpp after WindowWalk.h.

#include <set>
#include <tuple>

namespace {

// The logins walked here: the six roles and the administrator.
const Role kWalkLogins[] = {kRoles[0], kRoles[1], kRoles[2], kRoles[3], kRoles[4], kRoles[5], {"admin", "Admins", -1}};

class WalkLogins : public RoleRights {};

// The first entry of an open list editor that is neither empty, nor "<>", nor Avoid, picked; false
// when the list has none.
bool PickOtherEntry(QWidget* editor, const QString& avoid = QString())
{
    auto* cb = qobject_cast<QComboBox*>(editor);
    if (!cb)
        return false;
    for (int i = 0; i < cb->count(); ++i)
        if (!cb->itemText(i).isEmpty() && cb->itemText(i) != Q("<>") && cb->itemText(i) != avoid) {
            cb->setCurrentIndex(i);
            return true;
        }
    return false;
}

// The cell (Row, Col) of a component's replacement window entered and double-clicked, where the
// window marks it editable; the open editor given its text by Set and closed. False when no editor
// opened.
bool TypeInD28Cell(frmD28* w, int row, int col, const std::function<void(QWidget*)>& set)
{
    if (row < 0 || row >= w->LV.count() || !w->LV.CellEditable(row, col))
        return false;
    w->LV_NewCell(row, col, true, -1);
    w->LV_DblClick(row, col, 1);
    if (!w->Editing())
        return false;
    set(w->EditCtl());
    w->EndLvcEdit(row, col, false);
    return true;
}

// The component's replacement window of the main list's line of part number Line ("Таблица замен" of
// the list's menu on the specification of Owner); null when the menu does not offer it.
frmD28* OpenComponentReplacements(frmMain* m, const char* owner, bool part, const QString& line)
{
    if (!PickInTree(m, owner, part))
        return nullptr;
    const int r = RowWith(*m->LV, 7, line);
    if (r < 0)
        return nullptr;
    SelectOnly(*m->LV, r);
    mMenu::InitPopupLV(*m->LV);
    if (!m->cMenuLV(mMenu::lmReplacementTable)->isVisible())
        return nullptr;
    m->cMenuLV_Click(mMenu::lmReplacementTable);
    for (QWidget* x : Ses().colD28.Items())
        if (auto* f = qobject_cast<frmD28*>(x); f && f->isVisible())
            return f;
    return nullptr;
}

// The rows of a component's replacement window (the menu's "Таблица замен" on each purchased
// component's and material's line of a product's execution, of a part and of a board): where the window edits,
// a new row (Ctrl+N) is typed in, a stored row dragged and dropped on the list as a new one and
// completed, a new row left unsaved and deleted, and every row deleted (Delete, answered Yes), a
// spare one holding an external code of its own among them (the code freed); the database refuses
// none of it. Where the window does not edit, neither key adds or deletes a row.
TEST_P(WalkLogins, WalkedComponentReplacementRowsAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    QPointer<frmMain> m = new frmMain();
    input::showActive(m);
    std::vector<std::tuple<const char*, bool, int, QString>> lines; // owner, a part's, kind, line
    for (const auto& [owner, part] : {std::pair{EXEC02, false}, std::pair{PLANKA, true}, std::pair{BOARD, false}}) {
        ASSERT_TRUE(PickInTree(m, owner, part));
        std::set<int> kinds;
        for (const auto& [kind, pn] : PurchasedLines(m))
            if (kinds.insert(kind).second)
                lines.emplace_back(owner, part, kind, pn);
    }
    std::set<int> walkedKinds;
    int windows = 0, editable = 0;
    for (const auto& [owner, part, line, pn] : lines) {
        SCOPED_TRACE(pn.toStdString());
        user->clearRecord();
        frmD28* w = OpenComponentReplacements(m, owner, part, pn);
        ASSERT_NE(w, nullptr); // the menu offers the window to every role
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        const int kind = w->CurrType(); // a part's material is a kind of its own
        walkedKinds.insert(kind);
        const int n = ++windows; // the walk's names of this window
        const QString table = mD28::TableOfType(kind);
        const auto rowsStored = [&] {
            return stored(Q("SELECT COUNT(*) FROM %1 WHERE PKIID = %2").arg(table).arg(w->CompID())).toInt();
        };
        const int before = rowsStored();
        ASSERT_GT(w->LV.count(), 0);
        if (!w->LV.PossibleEdit()) {
            const int listed = w->LV.count();
            SelectOnly(w->LV, 0);
            w->LV_KeyDown(0x4E, 2); // Ctrl+N
            w->LV_KeyDown(0x2E, 0); // Delete
            EXPECT_EQ(w->LV.count(), listed);
            EXPECT_EQ(rowsStored(), before);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            w->close();
            continue;
        }
        ++editable;
        // a spare row beside the first one listed, holding an external code of its own
        const QString spare = Q("ЖЖ-ЗАП-%1").arg(n), code = Q("ОБХОД-Р%1").arg(n);
        prepare(Q("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) SELECT PKIID, MnfID, '%2', "
                  "SuppID, '<>', StatID, '%3' FROM %1 WHERE ID = %4")
                    .arg(table, spare, code)
                    .arg(w->LV.ItemCaption(0).toLongLong()));
        prepare(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('%1', 'обход', %2, 0)").arg(code).arg(kind));
        w->LV_KeyDown(0x52, 0); // R: the list read again
        ASSERT_GE(RowWith(w->LV, 2, spare), 0);
        ModalCloser closer;
        // a new row typed in: manufacturer, code and status
        {
            SCOPED_TRACE("Ctrl+N");
            user->clearRecord();
            const int listed = w->LV.count();
            w->LV_KeyDown(0x4E, 2);
            ASSERT_EQ(w->LV.count(), listed + 1);
            const int r = RowOf(w->LV, 0);
            ASSERT_GE(r, 0);
            const QString typed = Q("ЖЖ-НОВ-%1").arg(n);
            EXPECT_TRUE(TypeInD28Cell(w, r, 1, [](QWidget* e) { PickOtherEntry(e); }));
            EXPECT_TRUE(TypeInD28Cell(w, r, 2, [&](QWidget* e) { qobject_cast<QLineEdit*>(e)->setText(typed); }));
            EXPECT_TRUE(TypeInD28Cell(w, r, 5, [](QWidget* e) { ChangeEditor(e); }));
            EXPECT_TRUE(TypeInD28Cell(w, r, 3, [](QWidget* e) { PickOtherEntry(e); }));
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE PKIID = %2 AND PartMnf = '%3'").arg(table).arg(w->CompID()).arg(typed))
                          .toInt(),
                      1);
        }
        // a stored row dragged onto the list, given its own code and a status
        {
            SCOPED_TRACE("drop");
            user->clearRecord();
            const int from = RowWith(w->LV, 2, spare);
            ASSERT_GE(from, 0);
            SelectOnly(w->LV, from);
            Ses().ModalOpen = false;
            w->LV_DragBegin(from, 0, 1);
            w->SetHotCell(-1, -1, false);
            w->LV_PasteComp();
            mMain::CancelDrag();
            const int r = RowOf(w->LV, 0);
            ASSERT_GE(r, 0);
            const QString typed = Q("ЖЖ-КОП-%1").arg(n);
            EXPECT_TRUE(TypeInD28Cell(w, r, 2, [&](QWidget* e) { qobject_cast<QLineEdit*>(e)->setText(typed); }));
            EXPECT_TRUE(TypeInD28Cell(w, r, 3, [](QWidget* e) { PickOtherEntry(e); }));
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE PKIID = %2 AND PartMnf = '%3'").arg(table).arg(w->CompID()).arg(typed))
                          .toInt(),
                      1);
        }
        // a new row left unsaved goes off the list only
        {
            SCOPED_TRACE("unsaved");
            const int listed = w->LV.count();
            w->LV_KeyDown(0x4E, 2);
            const int r = RowOf(w->LV, 0);
            ASSERT_GE(r, 0);
            SelectOnly(w->LV, r);
            w->LV_KeyDown(0x2E, 0);
            EXPECT_EQ(w->LV.count(), listed);
        }
        // every row deleted, the spare one's code freed
        std::vector<qint64> ids;
        for (int r = 0; r < w->LV.count(); ++r)
            ids.push_back(w->LV.ItemCaption(r).toLongLong());
        for (qint64 id : ids) {
            const int r = RowOf(w->LV, id);
            if (r < 0)
                continue;
            SCOPED_TRACE((Q("Delete ") + w->LV.ItemText(2, r)).toStdString());
            user->clearRecord();
            SelectOnly(w->LV, r);
            w->LV_KeyDown(0x2E, 0);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        }
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE PartMnf IN ('%2', 'ЖЖ-НОВ-%3', 'ЖЖ-КОП-%3')").arg(table, spare).arg(n))
                      .toInt(),
                  0);
        EXPECT_EQ(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = '%1'").arg(code)).toInt(), 0);
        w->close();
    }
    // each purchased kind and the materials (a part's materials are the same material rows)
    EXPECT_EQ(walkedKinds, (std::set<int>{3, 4, 5}));
    // the catalogue's editors of purchased items edit their replacement rows
    EXPECT_EQ(editable > 0, rights::Has(Ses().UserRights, rights::kOwnItems | rights::kPkirItems));
    for (QWidget* x : Ses().colD28.Items())
        delete x;
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

INSTANTIATE_TEST_SUITE_P(DemoLogins, WalkLogins, ::testing::ValuesIn(kWalkLogins),
                         [](const ::testing::TestParamInfo<Role>& i) { return std::string(i.param.login); });

} // namespace
