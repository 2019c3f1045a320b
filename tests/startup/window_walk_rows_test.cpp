// The walk of what the windows offer beyond the cells of stored rows: the rows a component's
// replacement window adds and deletes, and what only the administrator's mask opens (a unit of
// another group, the external codes, the head classes of the groups, his menu's commands). The demo's
// administrator is walked beside the six roles: each window is asked what it offers to each of them,
// each offer is carried out through the window's own code and the database refuses none of them.
#include "WindowWalk.h"

#include "startup/frmDel_Ins_Usr.h"

#include <set>
#include <tuple>

namespace {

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

// The text of the first error box (a critical one, or a failure's), if one was shown.
QString ErrorBox(const ScriptedUi& user)
{
    for (const auto& b : user.boxes())
        if (b.kind == ScriptedUi::Kind::Message && b.icon == ui::vbCritical)
            return b.title + Q(": ") + b.text;
    return CommandFailure(user);
}

// Whether a file was asked for since the record was cleared.
bool FileAsked(const ScriptedUi& user)
{
    for (const auto& b : user.boxes())
        if (b.kind == ScriptedUi::Kind::OpenFile)
            return true;
    return false;
}

// The rows of a component's replacement window (the menu's "Таблица замен" on the first line of each
// purchased kind of a product's execution, of a part and of a board): where the window edits, a new
// row (Ctrl+N) is typed in, a stored row dragged and dropped on the list as a new one and completed,
// a data sheet linked to a row and its link removed (the menu of the row's cell), a new row left
// unsaved and deleted, and every row deleted (Delete, answered Yes), a spare one holding an external
// code of its own among them (the code freed); the database refuses none of it. Where the window does
// not edit, neither key adds or deletes a row, nor does the menu offer a data sheet.
TEST_P(WalkLogins, WalkedComponentReplacementRowsAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    std::vector<std::tuple<const char*, bool, QString>> lines; // owner, a part's, the line's part number
    for (const auto& [owner, part] : {std::pair{EXEC02, false}, std::pair{PLANKA, true}, std::pair{BOARD, false}}) {
        ASSERT_TRUE(PickInTree(m, owner, part));
        std::set<int> kinds;
        for (const auto& [kind, pn] : PurchasedLines(m))
            if (kinds.insert(kind).second)
                lines.emplace_back(owner, part, pn);
    }
    std::set<int> walkedKinds;
    int windows = 0, editable = 0;
    for (const auto& [owner, part, pn] : lines) {
        SCOPED_TRACE(pn.toStdString());
        user->clearRecord();
        frmD28* w = OpenComponentReplacements(m, owner, part, pn);
        ASSERT_NE(w, nullptr); // the menu offers the window to every role
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        const int kind = w->CurrType(); // a part's material's is a material's window too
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
            input::click(w->LV.Viewport(), w->LV.SubItemRect(0, w->LV.ColIndLink()).center(), Qt::RightButton);
            m->ContexMenutLv->hide();
            EXPECT_FALSE(m->cMenuLV(mMenu::lmAddDocument)->isVisible()); // nor a data sheet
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
        // the spare row's data sheet, through the menu of a right click in its cell: a file linked,
        // then the link removed
        {
            SCOPED_TRACE("Data Sheet");
            const auto menuOffers = [&](int item) {
                const int r = RowWith(w->LV, 2, spare);
                if (r < 0)
                    return false;
                w->LV.SelectAll(false);
                w->LV.ItemSelected(r, true);
                input::click(w->LV.Viewport(), w->LV.SubItemRect(r, w->LV.ColIndLink()).center(), Qt::RightButton);
                m->ContexMenutLv->hide();
                return m->cMenuLV(item)->isVisible();
            };
            QTemporaryDir files;
            const QString sheet = Q("ЖЖ-ЛИСТ-%1.pdf").arg(n);
            QFile f(files.filePath(sheet));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("pdf") > 0);
            f.close();
            const QString fileSpec = Q("SELECT FileSpec FROM %1 WHERE PartMnf = '%2'").arg(table, spare);
            ASSERT_TRUE(menuOffers(mMenu::lmAddDocument));
            user->clearRecord();
            user->answerOpenFile(f.fileName());
            m->cMenuLV_Click(mMenu::lmAddDocument);
            EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
            EXPECT_EQ(stored(fileSpec).toString(), sheet);
            ASSERT_TRUE(menuOffers(mMenu::lmRemoveLink));
            user->clearRecord();
            m->cMenuLV_Click(mMenu::lmRemoveLink);
            EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
            EXPECT_TRUE(stored(fileSpec).toString().isEmpty());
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

// The unit of a part's material in the components window's materials tab, where the tab is editable:
// where its unit cell offers a unit of another group (the administrator's mask only), that unit is
// picked, the base-unit change answered with its factor, and the material and every line of it are
// written in the new unit; nothing of it is refused.
TEST_P(WalkLogins, WalkedUnitOfAnotherGroupIsTakenByTheDatabase)
{
    user->setAgreeing(true);
    frmRefBookComp* w = AllMaterials();
    bool offered = false;
    if (w->EditRight()) {
        // the material of a part
        const qint64 steel =
            IdOf(Q("SELECT PKIID FROM D28M WHERE ID = (SELECT MIN(PartID) FROM SpcC WHERE AssmID = %1)").arg(ItemID(PLANKA)));
        const int r = RowOf(w->LV, steel);
        ASSERT_GE(r, 0);
        const QString before = w->LV.ItemText(6, r);
        w->LV_DblClick(r, 6, 1);
        ASSERT_TRUE(w->Editing());
        auto* cb = qobject_cast<QComboBox*>(w->CurrEditor());
        ASSERT_NE(cb, nullptr);
        int other = -1;
        for (int i = 0; i < cb->count() && other < 0; ++i)
            if (!cb->itemText(i).isEmpty() && mSpcEdit::GetMUGroup(cb->itemText(i)) != mSpcEdit::GetMUGroup(before))
                other = i;
        offered = other >= 0;
        if (offered) {
            const QString unit = cb->itemText(other);
            // its lines, of its manufacturer rows
            const QString lines = Q("SELECT %1 FROM SpcM WHERE PartID IN (SELECT ID FROM D28M WHERE PKIID = %2) UNION ALL "
                                    "SELECT %1 FROM SpcC WHERE PartID IN (SELECT ID FROM D28M WHERE PKIID = %2)");
            const double amounts = stored(Q("SELECT SUM(Amount) FROM (%1)").arg(lines.arg(Q("Amount")).arg(steel))).toDouble();
            const bool ownUnit = stored(Q("SELECT COUNT(*) FROM (%1) WHERE MU IS NOT NULL AND MU <> '' AND MU <> '%2'")
                                            .arg(lines.arg(Q("MU")).arg(steel), before))
                                     .toInt() == 0;
            ASSERT_GT(amounts, 0);
            ModalCloser closer; // the factor 2
            user->clearRecord();
            cb->setCurrentIndex(other);
            w->EndLVCedit(false);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT MU FROM Material WHERE ID = %1").arg(steel)).toString(), unit);
            EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM (%1) WHERE MU IS NULL OR MU <> '%2'").arg(lines.arg(Q("MU")).arg(steel), unit))
                          .toInt(),
                      0);
            if (ownUnit) {
                EXPECT_NEAR(stored(Q("SELECT SUM(Amount) FROM (%1)").arg(lines.arg(Q("Amount")).arg(steel))).toDouble(),
                            2 * amounts, 1e-9);
            }
        } else {
            w->EndLVCedit(true);
        }
    }
    // the unit groups are the administrator's to cross
    EXPECT_EQ(offered, rights::IsAdmin(Ses().UserRights));
    user->setAgreeing(false);
}

// The external codes: where the components window's code cell of an own item opens the chooser of
// free codes (the administrator's mask only), a code is chosen there for an item of each own tab;
// where the table of external codes is shown and edits, a free code is assigned in its own row to an
// item of each type (type, group, class, then the item or its manufacturer row) and saved, then
// released again with Delete, and the free code deleted with Delete. Nothing of it is refused.
TEST_P(WalkLogins, WalkedExternalCodeAssignmentIsTakenByTheDatabase)
{
    const char* const typeNames[] = {"DSI", "PKIK", "PKIR", "Material"}; // types 2 to 5
    for (int i = 0; i < 4; ++i)
        prepare(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('ОБХОД-С%1', 'обход', 0, 0)").arg(i + 2));
    user->setAgreeing(true);
    // the components window's code cells
    int chosen = 0;
    {
        frmRefBookComp* w = frmRefBookComp::Instance();
        ModalCloser closer; // the chooser takes the first free code
        for (int panel = 1; panel <= 3; ++panel) {
            SCOPED_TRACE(panel);
            w->StBarLV_PanelClick(panel);
            w->cbFilter[3]->setCurrentIndex(0);
            w->cbFilter_Click(3);
            int r = -1;
            for (int i = 0; i < w->LV.count() && r < 0; ++i)
                if (w->LV.ItemCaption(i).toLongLong() > 0 && w->LV.SubItemForeColor(i, 11) == catalogue_internal::kGreen)
                    r = i;
            if (r < 0)
                continue;
            const qint64 id = w->LV.ItemCaption(r).toLongLong();
            const QString before = stored(Q("SELECT ExtIDlink FROM DSI WHERE ID = %1").arg(id)).toString();
            user->clearRecord();
            w->LV_DblClick(r, 11, 1);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            const QString now = stored(Q("SELECT ExtIDlink FROM DSI WHERE ID = %1").arg(id)).toString();
            if (now != before) {
                ++chosen;
                EXPECT_NE(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = '%1'").arg(now)).toInt(), 0);
            }
        }
    }
    // the table of external codes
    int assigned = 0;
    QPointer<frmMain> m = openMain(Shown::Not);
    if (m->MenuTools(4)->isVisible() && m->MenuTools(4)->isEnabled()) {
        m->MenuTools_Click(4);
        frmExtID* w = frmExtID::Instance();
        ASSERT_TRUE(w->isVisible());
        for (QPushButton* b : w->chkTabl)
            if (b && !b->isChecked())
                b->click();
        for (int t = 0; t < 4; ++t) {
            const QString code = Q("ОБХОД-С%1").arg(t + 2);
            SCOPED_TRACE(code.toStdString());
            user->clearRecord();
            const auto pick = [&](int col, const std::function<bool()>& choose) {
                const int r = RowWith(w->LV, frmExtID::colExtID, code);
                if (r < 0 || !w->CellEditable(r, col))
                    return false;
                w->LV_NewCell(r, col, true, -1);
                w->LV_DblClick(r, col, 1);
                if (!w->Editing())
                    return RowWith(w->LV, frmExtID::colExtID, code) >= 0; // a chooser of its own
                const bool picked = choose();
                w->EndLVCedit(!picked);
                return picked;
            };
            if (!pick(frmExtID::colTypeName, [&] {
                    w->SetEditorText(Q(typeNames[t]));
                    return w->cbEdit->currentIndex() >= 0;
                }))
                continue;
            EXPECT_TRUE(pick(frmExtID::colGroup, [&] { return PickOtherEntry(w->cbEdit); }));
            EXPECT_TRUE(pick(frmExtID::colClass, [&] { return PickOtherEntry(w->cbEdit); }));
            // an item picked in the list; a manufacturer row in its chooser: the first row of the first
            // part number listed that has one
            QTimer::singleShot(0, [] {
                auto* d = qobject_cast<frmEditSpcPartMnf*>(QApplication::activeModalWidget());
                if (!d)
                    return;
                for (int i = 0; i < d->cbPartNumb->count() && d->LV.count() == 0; ++i) {
                    d->cbPartNumb->setCurrentIndex(i);
                    d->cbPartNumb_Click();
                }
                TakeFirstRow(d);
                if (d->isVisible())
                    static_cast<QDialog*>(d)->reject();
            });
            EXPECT_TRUE(pick(frmExtID::colPN, [&] { return PickOtherEntry(w->cbEdit); }));
            const int r = RowWith(w->LV, frmExtID::colExtID, code);
            ASSERT_GE(r, 0);
            EXPECT_TRUE(w->IsPending(r));
            w->LV.SelectAll(false);
            w->LV.SetSelectedItem(r, true);
            w->LV_Click(r, frmExtID::colExtID, 1);
            ASSERT_TRUE(w->cmdSave->isVisible());
            w->cmdSave->click();
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = '%1'").arg(code)).toInt(), t + 2);
            ++assigned;
            // and released again
            user->clearRecord();
            const int held = RowWith(w->LV, frmExtID::colExtID, code);
            ASSERT_GE(held, 0);
            w->LV.SelectAll(false);
            w->LV.SetSelectedItem(held, true);
            w->LV_Click(held, frmExtID::colExtID, 1);
            w->LV_KeyDown(0x2E, 0);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = '%1'").arg(code)).toInt(), 0);
            // and the free code deleted
            user->clearRecord();
            const int free = RowWith(w->LV, frmExtID::colExtID, code);
            ASSERT_GE(free, 0);
            ASSERT_TRUE(w->IsFreeRow(free));
            w->LV.SelectAll(false);
            w->LV.SetSelectedItem(free, true);
            w->LV_Click(free, frmExtID::colExtID, 1);
            w->LV_KeyDown(0x2E, 0);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM ExtDbData WHERE ExtID = '%1'").arg(code)).toInt(), 0);
        }
        w->hide();
    }
    m->close();
    delete m.data();
    // assigning codes is the administrator's (the technologist edits the table but is not shown it)
    EXPECT_EQ(chosen > 0, rights::IsAdmin(Ses().UserRights));
    EXPECT_EQ(assigned, rights::IsAdmin(Ses().UserRights) ? 4 : 0);
    user->setAgreeing(false);
}

// The commands of the main window that only the administrator's mask offers, where it offers them:
// the external codes read from a sheet ("Обновить  ExtID"), the sub-assembly flags refreshed
// ("Проверить подсборки"), the main list's export (B) and import (Ctrl+B) of the replacement rows'
// codes, and a login made and deleted in the users' window; nothing of it fails or is refused.
TEST_P(WalkLogins, WalkedAdministratorsCommandsAreTakenByTheDatabase)
{
    QTemporaryDir tmp;
    const QString codes = tmp.filePath(Q("extid.xlsx")), links = tmp.filePath(Q("links.xlsx"));
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        ws.setName(Q("ExtID"));
        ws.setValues(1, 1, {{Q("Код"), Q("Наименование"), Q("Ед."), Q("Цена")}, {Q("ОБХОД-Е1"), Q("обход"), Q("шт"), 5.0}});
        wb.saveAs(codes);
    }
    // a sheet of each purchased kind: a free code and a component of the kind with replacement rows
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        for (int type : {3, 4, 5}) {
            const qint64 pki = stored(Q("SELECT MIN(PKIID) FROM %1").arg(mD28::TableOfType(type))).toLongLong();
            ASSERT_GT(pki, 0);
            prepare(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('ОБХОД-Л%1', 'обход', 0, 0)").arg(type));
            wb.addWorksheet(QString::number(type)).setTexts(1, 1, {{Q("ОБХОД-Л%1").arg(type), QString::number(pki)}});
        }
        wb.saveAs(links);
    }
    QPointer<frmMain> m = openMain();
    int offered = 0;
    if (m->MenuTools(3)->isVisible() && m->MenuTools(3)->isEnabled()) {
        SCOPED_TRACE("Обновить ExtID");
        ++offered;
        user->clearRecord();
        user->answerOpenFile(codes);
        m->MenuTools_Click(3);
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM ExtDbData WHERE ExtID = 'ОБХОД-Е1'")).toInt(), 1);
    }
    if (m->MenuTools(12)->isVisible() && m->MenuTools(12)->isEnabled()) {
        SCOPED_TRACE("Проверить подсборки");
        ++offered;
        user->clearRecord();
        m->MenuTools_Click(12);
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
    }
    {
        SCOPED_TRACE("B, Ctrl+B");
        ASSERT_TRUE(PickInTree(m, EXEC02, false));
        SelectOnly(*m->LV, 0);
        user->clearRecord();
        m->LV_KeyDown(0x42, 0); // the codes exported
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
        m->LV_KeyDown(0x42, 2); // and read: where the list asks for the book, it is given
        if (FileAsked(*user)) {
            ++offered;
            user->clearRecord();
            user->answerOpenFile(links);
            m->LV_KeyDown(0x42, 2);
            EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
            for (int type : {3, 4, 5})
                EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE ExtIDlink = 'ОБХОД-Л%2'").arg(mD28::TableOfType(type)).arg(type))
                              .toInt(),
                          1)
                    << type;
        }
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
    }
    if (m->MenuAdmin->menuAction()->isVisible() && m->MenuUser(1)->isEnabled()) {
        SCOPED_TRACE("Пользователи");
        ++offered;
        user->clearRecord();
        m->MenuUser_Click(1);
        frmDel_Ins_Usr* d = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* u = qobject_cast<frmDel_Ins_Usr*>(t); u && u->isVisible())
                d = u;
        ASSERT_NE(d, nullptr);
        d->Combo1->setEditText(Q("obkhodov"));
        d->txtPassword->setText(Q("obkhodov"));
        d->Combo2->setCurrentIndex(d->Combo2->findText(Q("Konstr")));
        ASSERT_GE(d->Combo2->currentIndex(), 0);
        d->cmdInsert_Click();
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
        EXPECT_TRUE(Ses().WS->UserNames().contains(Q("obkhodov")));
        d->Combo1->setEditText(Q("obkhodov"));
        d->cmdDel_Click();
        EXPECT_TRUE(ErrorBox(*user).isEmpty()) << ErrorBox(*user).toStdString();
        EXPECT_FALSE(Ses().WS->UserNames().contains(Q("obkhodov")));
        d->close();
    }
    EXPECT_EQ(offered > 0, rights::IsAdmin(Ses().UserRights));
    Ctl().xlApp.reset();
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The classes window, tab by tab where it edits: the head class of a group (named as the group, listed
// to the administrator only) renamed and named back; nothing of it is refused. (A class given its
// group's name, the administrator's too, meets the group's head class on the demo's rows.)
TEST_P(WalkLogins, WalkedGroupsHeadClassesAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    frmRefBookClass* c = frmRefBookClass::Instance();
    int groupRows = 0, renamed = 0;
    const auto rename = [&](qint64 id, const QString& to) {
        const int r = RowOf(c->LV, id);
        if (r < 0)
            return false;
        c->LV_DblClick(r, 2, 1);
        if (!c->Editing())
            return false;
        user->clearRecord();
        c->SetEditorText(to);
        c->EndLVCedit(false);
        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
        const int now = RowOf(c->LV, id);
        return now >= 0 && c->LV.ItemText(2, now) == to;
    };
    for (int panel = 1; panel <= 6; ++panel) {
        SCOPED_TRACE(panel);
        c->StBarLV_PanelClick(panel);
        if (!c->EditRight())
            continue;
        std::vector<std::tuple<qint64, QString, QString>> rows; // ID, group, class
        for (int r = 0; r < c->LV.count(); ++r)
            if (c->LV.ItemCaption(r).toLongLong() > 0)
                rows.emplace_back(c->LV.ItemCaption(r).toLongLong(), c->LV.ItemText(1, r), c->LV.ItemText(2, r));
        for (const auto& [id, group, name] : rows) {
            if (group != name)
                continue;
            ++groupRows;
            if (rename(id, name + Q(" 1"))) { // the first the window lets him rename
                ++renamed;
                EXPECT_TRUE(rename(id, name));
                break;
            }
        }
    }
    EXPECT_EQ(groupRows > 0, rights::IsAdmin(Ses().UserRights));
    EXPECT_EQ(renamed > 0, rights::IsAdmin(Ses().UserRights));
    user->setAgreeing(false);
}

} // namespace
