// The replacement-table window: list per view and filters, commits, new rows, deletion, the date
// guard and the correction of system rows.

#include "D28Fixture.h"

#include "replacement/frmRefBookD28.h"
#include "startup/mDocFiles.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <set>

namespace {

// Drives the replacement-table window and checks its list, the D28 tables and the LogD28 journal.
// A status-bar panel picks the component type, panel 6 switches the supplier view on and off, and
// FillLV() lists the rows that pass the filter boxes. Edits are committed cell by cell, and a new
// row is stored once its required cells are filled; deletion and correction are followed into the
// specification tables and external codes. The window is a single instance with its own view and
// filter state, so it is deleted after each test. Answers to message boxes are queued in a
// ScriptedUi beforehand.
class RefBook : public D28Fixture {
protected:
    void SetUp() override
    {
        D28Fixture::SetUp();
        Ses().UserRights = 0xFFFF; // every table and view, but no administrator (who also sees the class "<>")
    }
    void TearDown() override
    {
        delete frmRefBookD28::Loaded();
        D28Fixture::TearDown();
    }
    frmRefBookD28* open(int panel = 1)
    {
        frmRefBookD28* w = frmRefBookD28::Instance();
        // The panel number chooses the type: 1 gives type 3 and table D28K, 2 gives type 4 and
        // D28R. Without this click the list stays empty.
        w->StBarLV_PanelClick(panel);
        return w;
    }
    std::set<qint64> shownIDs(frmRefBookD28* w)
    {
        // A set drops the order and merges equal IDs, so unsaved rows, which share the caption
        // "0", would count once. Checks of order or row count must read the list itself.
        std::set<qint64> ids;
        for (int r = 0; r < w->LV.count(); ++r)
            ids.insert(w->LV.ItemCaption(r).toLongLong());
        return ids;
    }
    // Opens the editor of a cell, types or picks the text and commits with Enter.
    void commit(frmRefBookD28* w, int row, int col, const QString& text)
    {
        commitEdit(w, row, col, text, true);
    }
    void select(frmRefBookD28* w, int row)
    {
        // Every row is set, not just the wanted one, because deletion needs a single selected row.
        // A row of -1, as rowOf() gives for an ID not listed, leaves nothing selected.
        for (int r = 0; r < w->LV.count(); ++r)
            w->LV.ItemSelected(r, r == row);
    }
};

TEST_F(RefBook, EmptyUntilATypeIsChosenThenListsManufacturerRows)
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    EXPECT_EQ(w->LV.count(), 0);
    w->StBarLV_PanelClick(6); // no type yet: nothing
    EXPECT_FALSE(w->SupplierView());

    w->StBarLV_PanelClick(1);
    EXPECT_EQ(w->WindowType(), 3);
    EXPECT_EQ(w->LV.CurrDataType(), 57);
    EXPECT_EQ(w->LV.CurrSpcID(), 3);
    // The class filter is preset to the first class of the type.
    EXPECT_EQ(w->cbFilter[2]->currentText(), Q("Винты"));
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{200, 202, 203}));
    EXPECT_TRUE(w->StatusText().endsWith(Q("с")));
    EXPECT_TRUE(w->StatusText().startsWith(Q("3   ")));

    const int base = rowOf(w, 202), real = rowOf(w, 200);
    // The default row is set off by its own background in the manufacturer columns. Its
    // manufacturer cell is not green, so it cannot be edited, but its description in column 10
    // can.
    EXPECT_EQ(w->LV.SubItemBackColor(base, 5), RGB(245, 199, 119));
    EXPECT_EQ(w->LV.SubItemBackColor(real, 0), RGB(235, 235, 235));
    EXPECT_EQ(w->LV.SubItemForeColor(real, 9), RGB(7, 164, 37));
    EXPECT_NE(w->LV.SubItemForeColor(base, 5), RGB(7, 164, 37));
    EXPECT_EQ(w->LV.SubItemForeColor(base, 10), RGB(7, 164, 37));

    // Pressing the pressed panel again does nothing.
    w->LV.ItemText(1, 0, Q("x"));
    w->StBarLV_PanelClick(1);
    EXPECT_EQ(w->LV.ItemText(1, 0), Q("x"));
}

// Each view's rows, cell by cell with each cell's colours: what each field gives stays as the
// window has always shown it.
TEST_F(RefBook, EveryViewListsItsFieldsAsBefore)
{
    frmRefBookD28* w = open();
    // Each string is one row: cells joined by "|", a cell being text/foreground/background, then
    // "#" and the row icon. Colours are red + green*256 + blue*65536, so 2466823 is RGB(7, 164,
    // 37) = 7 + 41984 + 2424832, the green of editable cells. Likewise 4211007 is RGB(63, 65, 64),
    // 15461355 is RGB(235, 235, 235), 7849973 is RGB(245, 199, 119) and 16777215 is white.
    const char* const want[][6] = {
        {"202/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М3х8/4211007/15461355|ВНТ1/4211007/15461355|<>/4211007/7849973|Винт М3х8/4211007/7849973|<>/4211007/7849973|<>/4211007/7849973|<>/4211007/7849973|/2466823/16777215|/2466823/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|100/4211007/16777215|3/4211007/16777215#0", "200/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М3х8/4211007/15461355|ВНТ1/4211007/15461355|Bossard/2466823/16777215|BN610/2466823/16777215|<>/4211007/16777215|<>/4211007/16777215|Активный/2466823/16777215|/2466823/16777215|/2466823/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|100/4211007/16777215|3/4211007/16777215#0", "203/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М4х10/4211007/15461355|ВНТ2/4211007/15461355|Würth/2466823/16777215|<>/2466823/16777215|<>/4211007/16777215|<>/4211007/16777215|<>/2466823/16777215|/2466823/16777215|/2466823/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|101/4211007/16777215|3/4211007/16777215#0"},
        {"202/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М3х8/4211007/15461355|ВНТ1/4211007/15461355|<>/4211007/7849973|Винт М3х8/4211007/7849973|<>/4211007/7849973|<>/4211007/7849973|<>/4211007/7849973|/2466823/16777215|/2466823/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|100/4211007/16777215|3/4211007/16777215#0", "200/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М3х8/4211007/15461355|ВНТ1/4211007/15461355|Bossard/4211007/16777215|BN610/4211007/16777215|<>/2466823/16777215|<>/2466823/16777215|Активный/4211007/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|100/4211007/16777215|3/4211007/16777215#0", "201/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М3х8/4211007/15461355|ВНТ1/4211007/15461355|Bossard/4211007/16777215|BN610/4211007/16777215|Элитан/2466823/16777215|EL-1/2466823/16777215|Активный/4211007/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|100/4211007/16777215|3/4211007/16777215#0", "203/4211007/15461355|Крепеж/4211007/15461355|Винты/4211007/15461355|Винт М4х10/4211007/15461355|ВНТ2/4211007/15461355|Würth/4211007/16777215|<>/4211007/16777215|<>/2466823/16777215|<>/2466823/16777215|<>/4211007/16777215|/2466823/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|/4211007/16777215|101/4211007/16777215|3/4211007/16777215#0"},
    };
    // View 0 is the normal list, view 1 the supplier view of the same type. For row 200 the
    // editable cells move from columns 5, 6 and 9 to 12 to columns 7, 8 and 10, and supplier row
    // 201 joins the list.
    for (int v = 0; v < 2; ++v) {
        if (v == 1)
            w->StBarLV_PanelClick(6);
        QStringList got;
        for (int r = 0; r < w->LV.count(); ++r) {
            QStringList cells;
            // Column 0 has its text in ItemCaption(), the others in ItemText(), which takes the
            // column before the row while the colour calls take the row first.
            for (int c = 0; c < w->LV.ColumnsCount(); ++c)
                cells << (c == 0 ? w->LV.ItemCaption(r) : w->LV.ItemText(c, r)) +
                             QStringLiteral("/%1/%2").arg(w->LV.SubItemForeColor(r, c)).arg(w->LV.SubItemBackColor(r, c));
            got << cells.join(u'|') + QStringLiteral("#%1").arg(w->LV.ItemIconIndex(r));
        }
        QStringList expected;
        // Each view has six slots and fills three or four; the rest are null pointers and are
        // skipped.
        for (const char* row : want[v])
            if (row)
                expected << QString::fromUtf8(row);
        // Comparing the whole lists checks the order too: 202 with manufacturer "<>" stands before
        // 200 with Bossard.
        EXPECT_EQ(got, expected) << "view " << v;
    }
}

TEST_F(RefBook, SupplierViewAndFilters)
{
    frmRefBookD28* w = open();
    w->StBarLV_PanelClick(6);
    EXPECT_TRUE(w->SupplierView());
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{200, 201, 202, 203}));
    w->cbFilter[7]->setCurrentIndex(w->cbFilter[7]->findText(Q("Элитан")));
    w->cbFilter_Click(7);
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{201}));

    w->StBarLV_PanelClick(6); // back to the normal view: supplier rows never show there
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{200, 202, 203}));

    // Like pattern typed into the part-number box; a wildcard-free text asks for the whole value.
    w->cbFilter[3]->setEditText(Q("*М4*"));
    w->FillLV();
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{203}));
    w->cbFilter[3]->setEditText(Q("М4"));
    w->FillLV();
    EXPECT_TRUE(shownIDs(w).empty());

    // The base rows alone through the manufacturer "<>".
    w->cbFilter[3]->setEditText(Q("*"));
    w->cbFilter[5]->setCurrentIndex(w->cbFilter[5]->findText(Q("<>")));
    w->cbFilter_Click(5);
    EXPECT_EQ(shownIDs(w), (std::set<qint64>{202}));
}

TEST_F(RefBook, FilterTextsAreRememberedPerType)
{
    frmRefBookD28* w = open();
    w->cbFilter[3]->setEditText(Q("*М4*"));
    w->StBarLV_PanelClick(2);
    EXPECT_EQ(w->WindowType(), 4);
    // The pattern belongs to type 3; type 4 starts from its own "*". The test never applied the
    // pattern with FillLV(), so leaving the type must save the text of the box itself.
    EXPECT_EQ(w->cbFilter[3]->currentText(), Q("*"));
    w->StBarLV_PanelClick(1);
    EXPECT_EQ(w->cbFilter[3]->currentText(), Q("*М4*"));
    EXPECT_EQ(w->cbFilter[6]->currentText(), Q("*"));
}

TEST_F(RefBook, EditRightFollowsTheViewAndTheTable)
{
    Ses().UserRights = 0x1000; // bit 12, not bit 15
    frmRefBookD28* w = open();
    EXPECT_TRUE(w->EditRight());
    EXPECT_EQ(w->windowTitle(), Q("Таблица замен"));
    w->StBarLV_PanelClick(6);
    EXPECT_FALSE(w->EditRight());
    EXPECT_EQ(w->windowTitle(), Q("Таблица замен (просмотр)"));
    for (int r = 0; r < w->LV.count(); ++r)
        for (int c = 0; c < 17; ++c)
            EXPECT_NE(w->LV.SubItemForeColor(r, c), RGB(7, 164, 37));
    // Back to the normal view first, so that the refusal after the next click comes from the
    // table's bit and not from the supplier view.
    w->StBarLV_PanelClick(6);
    w->StBarLV_PanelClick(2); // D28R needs bit 13
    EXPECT_FALSE(w->EditRight());
}

TEST_F(RefBook, StatusChangeReachesSupplierRowsAndIsJournalled)
{
    frmRefBookD28* w = open();
    const int r = rowOf(w, 200);
    commit(w, r, 9, Q("Снят"));
    // Supplier row 201 copies manufacturer, code and status of 200, so the one edit must update
    // both, while the journal gets one entry for the action and not one per row.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE StatID = 961 AND ID IN (200, 201)")), 2);
    EXPECT_EQ(w->LV.ItemText(9, r), Q("Снят"));
    ASSERT_EQ(logCount(), 1);
    dao::Recordset log = Db().OpenRecordset(Q("SELECT * FROM LogD28"));
    EXPECT_EQ(log.Fields(Q("ActionID")).toLongLong(), Ses().actStatusChanged);
    EXPECT_EQ(log.Fields(Q("Result")).toString(), Q("Активный -> Снят"));
    EXPECT_EQ(log.Fields(Q("PartNumb")).toString(), Q("Винт М3х8"));
    EXPECT_EQ(log.Fields(Q("MnfKod")).toString(), Q("BN610"));

    // A description changes the manufacturer row alone and is not journalled; blanks change nothing.
    commit(w, r, 10, Q("  нержавеющий  "));
    EXPECT_EQ(value(Q("SELECT Descript FROM D28K WHERE ID = 200")).toString(), Q("нержавеющий"));
    EXPECT_EQ(value(Q("SELECT Descript FROM D28K WHERE ID = 201")).toString(), QString());
    // Text is trimmed before it is compared, so this equals the stored "нержавеющий" and counts as
    // no change.
    commit(w, r, 10, Q("нержавеющий   "));
    EXPECT_EQ(logCount(), 1);

    // A new code reaches the supplier row too.
    commit(w, r, 6, Q("BN610-A2"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PartMnf = 'BN610-A2'")), 2);
    EXPECT_EQ(logCount(), 2);
}

TEST_F(RefBook, ChangedOrDuplicateRowIsRefused)
{
    row("D28K", 204, 100, 900, Q("BN611"));
    frmRefBookD28* w = open();
    ScriptedUi user;

    // Another user changed the code of 200 since the list was filled.
    db->exec(Q("UPDATE D28K SET PartMnf = 'BN610X' WHERE ID IN (200, 201)"));
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в Редакторе."));
    // Before writing, the stored row is compared with the one listed: BN610 in the list against
    // BN610X in the table. The description itself is not in conflict, yet its edit is refused
    // because the row is out of date.
    commit(w, rowOf(w, 200), 10, Q("новое"));
    EXPECT_EQ(value(Q("SELECT Descript FROM D28K WHERE ID = 200")).toString(), QString());
    EXPECT_EQ(user.last().title, Q("OSL"));
    db->exec(Q("UPDATE D28K SET PartMnf = 'BN610' WHERE ID IN (200, 201)"));

    // The same manufacturer and code exist already.
    const int r = rowOf(w, 204);
    user.answerMsg(ui::vbOK, Q("Такая запись уже имеется в таблице замен!"));
    commit(w, r, 6, Q("bn610"));
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 204")).toString(), Q("BN611"));
    EXPECT_EQ(w->LV.ItemText(6, r), Q("BN611"));
    EXPECT_EQ(logCount(), 0);
    // A depth of 0 shows that the refusals left no transaction open, into which later writes would
    // otherwise fall.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(RefBook, SupplierChosenForAManufacturerRowAddsASupplierRow)
{
    db->exec(Q("INSERT INTO Suppliers (ID, SuppName) VALUES (951, 'Промэлектроника')"));
    // A specification line refers to row 200 by its ID. Writing the supplier into that row would
    // change what the line means, so the window has to add a row instead.
    db->exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (40, 200, '2', 1)"));
    frmRefBookD28* w = open();
    w->StBarLV_PanelClick(6);
    const int r = rowOf(w, 200);
    commit(w, r, 7, Q("Промэлектроника"));

    // The used manufacturer row is untouched; the supplier has a row of its own.
    dao::Recordset m = Db().OpenRecordset(Q("SELECT SuppID, PartSupp FROM D28K WHERE ID = 200"));
    EXPECT_EQ(m.Fields(0).toLongLong(), Ses().SysSuppID);
    EXPECT_EQ(m.Fields(1).toString(), Q("<>"));
    // The new row repeats component, manufacturer, code and status of 200; no supplier code has
    // been entered yet, so PartSupp gets the placeholder "<>".
    const qint64 added = id(Q("SELECT ID FROM D28K WHERE PKIID = 100 AND MnfID = 900 AND PartMnf = 'BN610' AND "
                              "SuppID = 951 AND PartSupp = '<>' AND StatID = 960"));
    ASSERT_GT(added, 0);
    EXPECT_EQ(w->LV.ItemText(7, rowOf(w, 200)), Q("<>"));
    const int ar = rowOf(w, added);
    ASSERT_GE(ar, 0);
    EXPECT_EQ(w->LV.ItemText(7, ar), Q("Промэлектроника"));
    EXPECT_EQ(w->LV.ItemText(6, ar), Q("BN610"));
    dao::Recordset log = Db().OpenRecordset(Q("SELECT ActionID, Result FROM LogD28"));
    ASSERT_FALSE(log.Eof());
    EXPECT_EQ(log.Fields(0).toLongLong(), Ses().actSuppAdded);
    EXPECT_EQ(log.Fields(1).toString(), Q("Промэлектроника"));

    // The same supplier once more is refused and adds nothing.
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Такой Поставщик уже имеется у данного компонента"));
    commit(w, rowOf(w, 200), 7, Q("Промэлектроника"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 100")), 4);
    EXPECT_EQ(logCount(), 1);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(RefBook, JournalDateGuardAbortsTheChange)
{
    // A journal entry dated three days ahead makes today's date look wrong to the guard, which
    // then refuses to journal anything under it.
    db->exec(Q("INSERT INTO LogD28 (Date, PartNumb, ActionID, Author) VALUES (?, 'x', 1, ?)"),
             {qint64(dao::ToJetDate(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0)))), Ses().UserName});
    frmRefBookD28* w = open();
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть "));
    const int r = rowOf(w, 200);
    commit(w, r, 9, Q("Снят"));
    EXPECT_EQ(user.last().title, Q("D28:EndLvcEdit"));
    // A status change without its journal entry must not survive: supplier row 201 keeps status
    // 960, and the cell returns to the old text.
    EXPECT_EQ(value(Q("SELECT StatID FROM D28K WHERE ID = 201")).toLongLong(), 960);
    EXPECT_EQ(w->LV.ItemText(9, r), Q("Активный"));
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(RefBook, NewRowIsStoredOnceCompleteAndDuplicatesAreRefused)
{
    frmRefBookD28* w = open();
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Выберите компонент в выпадающем списке PartNumber"));
    w->AddNewRow();

    // The exact part number in the filter decides the component of the new row: "Винт М4х10" is
    // 101, checked in PKIID below.
    w->cbFilter[3]->setEditText(Q("Винт М4х10"));
    w->SetHotCell(-1, -1, false);
    w->AddNewRow();
    const int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_EQ(w->LV.ItemText(7, r), Q("<>"));
    commit(w, r, 5, Q("Bossard"));
    commit(w, r, 6, Q("BN-M4"));
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0")); // status still missing
    commit(w, r, 9, Q("Активный"));
    const qint64 id = w->LV.ItemCaption(r).toLongLong();
    ASSERT_GT(id, 0);
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM D28K WHERE ID = ?"), {id});
    EXPECT_EQ(rs.Fields(Q("PKIID")).toLongLong(), 101);
    EXPECT_EQ(rs.Fields(Q("SuppID")).toLongLong(), Ses().SysSuppID);
    EXPECT_EQ(rs.Fields(Q("PartSupp")).toString(), Q("<>"));
    EXPECT_EQ(rs.Fields(Q("ExtIDlink")).toString(), Q("<>"));
    EXPECT_EQ(w->LV.ItemColor(r), 0);
    dao::Recordset log = Db().OpenRecordset(Q("SELECT * FROM LogD28"));
    EXPECT_EQ(log.Fields(Q("ActionID")).toLongLong(), Ses().actCompAdded);
    EXPECT_EQ(log.Fields(Q("Result")).toString(), Q("Status: Активный"));

    // The same manufacturer and code once more: refused, the row stays unsaved and marked.
    w->AddNewRow();
    const int r2 = w->LV.count() - 1;
    commit(w, r2, 5, Q("Bossard"));
    commit(w, r2, 6, Q("BN-M4"));
    // The duplicate is reported with the last missing value, not when the code is entered: the
    // check runs when the row is complete and about to be stored.
    user.answerMsg(ui::vbOK, Q("Измените Производителя, Код Производителя или PartNumber"));
    commit(w, r2, 9, Q("Активный"));
    EXPECT_EQ(w->LV.ItemCaption(r2), Q("0"));
    for (int c = 3; c <= 6; ++c)
        EXPECT_EQ(w->LV.SubItemIconIndex(r2, c), 22);
    // Another part number of the class stores it for that component.
    commit(w, r2, 3, Q("Винт М3х8"));
    EXPECT_GT(w->LV.ItemCaption(r2).toLongLong(), 0);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 100 AND PartMnf = 'BN-M4'")), 1);

    // A part number that names no component.
    w->AddNewRow();
    const int r3 = w->LV.count() - 1;
    // (the part-number editor is a list, so an unknown text comes only from another user's delete)
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают"));
    db->exec(Q("DELETE FROM PKIK WHERE ID = 102"));
    // The editor is opened after the delete and the vanished name added by hand, as if the list
    // had been filled earlier. EndLvcEdit() then finds no component for it and restores the old
    // text.
    w->BeginLvcEdit(r3, 3);
    w->cbEdit2->addItem(Q("Гайка М3"));
    w->cbEdit2->setCurrentIndex(w->cbEdit2->count() - 1);
    w->EndLvcEdit(r3, 3, false);
    EXPECT_EQ(w->LV.ItemText(3, r3), Q("Винт М4х10"));
}

TEST_F(RefBook, DeletionRules)
{
    frmRefBookD28* w = open();
    ScriptedUi user;
    select(w, rowOf(w, 200));
    user.answerMsg(ui::vbOK, Q("Запись имеет поставщиков и не может быть удалена"));
    w->DeleteItem();
    select(w, rowOf(w, 202));
    user.answerMsg(ui::vbOK, Q("Запись используется в спецификации"));
    w->DeleteItem();
    // The name in the question comes from the row's component, 101. Answering No keeps the row and
    // its selection, so the second DeleteItem() can ask again.
    select(w, rowOf(w, 203));
    user.answerMsg(ui::vbNo, Q("Вы уверены, что хотите удалить в Д28 запись для компонента \nВинт М4х10 ?"));
    w->DeleteItem();
    EXPECT_EQ(user.last().title, Q("Удаление записи в таблице замен"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID = 203")), 1);
    user.answerMsg(ui::vbYes);
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID = 203")), 0);
    EXPECT_EQ(rowOf(w, 203), -1);
    dao::Recordset log = Db().OpenRecordset(Q("SELECT * FROM LogD28"));
    // The first journal entry is already that of 203: the refused and the declined deletions wrote
    // none.
    EXPECT_EQ(log.Fields(Q("ActionID")).toLongLong(), Ses().actCompDeleted);
    EXPECT_EQ(log.Fields(Q("Result")).toString(), Q("Поставщик <> : <>"));

    // Two rows selected: nothing happens.
    w->LV.SelectAll(true);
    w->DeleteItem();

    // Supplier view: manufacturer rows stay; a supplier row goes with its own journal text.
    w->StBarLV_PanelClick(6);
    select(w, rowOf(w, 200));
    user.answerMsg(ui::vbOK, Q("Базовая запись не может быть удалена в режиме 'Поставщики'"));
    w->DeleteItem();
    select(w, rowOf(w, 201));
    user.answerMsg(ui::vbYes);
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID = 201")), 0);
    EXPECT_EQ(value(Q("SELECT Result FROM LogD28 WHERE ActionID = ?"), {Ses().actSuppDeleted}).toString(),
              Q("Поставщик Элитан : EL-1"));
}

TEST_F(RefBook, DeletedAndCorrectedRowsFreeTheirExternalCodes)
{
    // 203 and the default row 202 hold codes; EXT-3 is held by a kept row of another table too.
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse) VALUES ('EXT-3', 'три', 3)"));
    // flUse 3 stands for a code in use and 0 for a free one, as the checks below read it.
    db->exec(Q("UPDATE ExtDbData SET flUse = 3 WHERE ExtID IN ('EXT-1', 'EXT-2')"));
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-1' WHERE ID = 203"));
    db->exec(Q("UPDATE D28K SET ExtIDlink = 'EXT-2' WHERE ID = 202"));
    row("D28K", 205, 101, Ses().SysMnfID, Q("Винт М4х10"), 0, "<>", 0, "EXT-3");
    // Two rows in different tables hold EXT-3, so removing 205 must look beyond D28K before it
    // frees the code; 210 still needs it.
    db->exec(Q("UPDATE D28R SET ExtIDlink = 'EXT-3' WHERE ID = 210"));
    frmRefBookD28* w = open();
    ScriptedUi user;
    select(w, rowOf(w, 203));
    user.answerMsg(ui::vbYes);
    w->DeleteItem();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID = 203")), 0);
    EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'EXT-1'")).toInt(), 0);

    // The correction deletes both default rows, 202 and 205. EXT-2 loses its last holder and
    // becomes free, EXT-3 does not.
    w->CorrectSysRec();
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID IN (202, 205)")), 0);
    EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'EXT-2'")).toInt(), 0);
    EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'EXT-3'")).toInt(), 3);
}

TEST_F(RefBook, DroppedBaseRowAsksForManufacturerCodeAndStatus)
{
    frmRefBookD28* w = open();
    w->CopyRowToBuffer(rowOf(w, 202));
    EXPECT_EQ(Ses().CopyComp.RecID, 202);
    EXPECT_EQ(Ses().CopyComp.ComponentType, 3);
    w->SetHotCell(-1, -1, false);
    w->LV_PasteComp();
    const int r = w->LV.count() - 1;
    EXPECT_EQ(w->LV.ItemCaption(r), Q("0"));
    EXPECT_EQ(w->LV.ItemText(3, r), Q("Винт М3х8"));
    // A default row has no real manufacturer or code, so neither is copied; both cells and the
    // status get icon 23, a value still needed. The component itself, "Винт М3х8", is kept.
    EXPECT_TRUE(w->LV.ItemText(5, r).isEmpty());
    EXPECT_TRUE(w->LV.ItemText(6, r).isEmpty());
    for (int c : {5, 6, 9})
        EXPECT_EQ(w->LV.SubItemIconIndex(r, c), 23);
    EXPECT_TRUE(w->LV.ItemSelected(r));
}

TEST_F(RefBook, CorrectionMovesLinesToTheBaseRow)
{
    // Component 101 gets a default row in the usual form: the system manufacturer, with the part
    // number as code.
    row("D28K", 205, 101, Ses().SysMnfID, Q("Винт М4х10")); // unused default row
    row("D28C", 290, 1, Ses().SysMnfID, Q("X"));             // type 7 is not corrected
    frmRefBookD28* w = open();
    w->CorrectSysRec();
    EXPECT_EQ(w->StatusText(), Q("Ok!"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE ID IN (202, 205)")), 0);
    // 202 is replaced by a base row with the code "<>" in place of the part number, and its three
    // specification lines are pointed to the new ID. 205 had no lines, so it goes without a
    // successor.
    const qint64 base = id(Q("SELECT ID FROM D28K WHERE PKIID = 100 AND MnfID = ? AND PartMnf = '<>'"), {Ses().SysMnfID});
    ASSERT_GT(base, 0);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpcK WHERE PartID = ?"), {base}), 3);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE PKIID = 101 AND MnfID = ?"), {Ses().SysMnfID}), 0);
    // The material row used by a part's line moves too, to the material's base row.
    const qint64 baseM = id(Q("SELECT ID FROM D28M WHERE PKIID = 120 AND PartMnf = '<>'"));
    ASSERT_GT(baseM, 0);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpcC WHERE PartID = ?"), {baseM}), 1);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28C WHERE ID = 290")), 1);
    EXPECT_EQ(logCount(), 0);
}

} // namespace

namespace {

class RefBookMore : public D28Fixture {
protected:
    void SetUp() override
    {
        D28Fixture::SetUp();
        Ses().UserRights = 0xFFFF;
    }
    void TearDown() override
    {
        delete frmRefBookD28::Loaded();
        D28Fixture::TearDown();
    }
};

TEST_F(RefBookMore, DataSheetLinkStaysWithinOneGroup)
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    w->StBarLV_PanelClick(1);
    w->cbFilter[1]->setCurrentIndex(0); // "*"
    w->cbFilter[2]->setCurrentIndex(0);
    // This puts row 203 of component 101 into another group, which the two filters set to "*" let
    // through beside the rows of component 100.
    db->exec(Q("UPDATE PKIK SET ClassID = ? WHERE ID = 101"),
             {cls("ClassPKIK", "Разъемы", "Вилки")});
    w->FillLV();
    ASSERT_GE(w->LV.count(), 3);
    w->LV.SelectAll(true);
    ScriptedUi user;
    user.answerMsg(ui::vbOK, Q("Ссылка заводится в пределах одной группы"));
    w->EditDataSheetLink(2);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE FileSpec <> ''")), 0);

    // Rows of one group are linked with one statement; Ctrl+C remembers the row, not the item.
    db->exec(Q("UPDATE D28K SET FileSpec = 'a.pdf'"));
    // Column 15 holds the component ID, so this selects rows 200 and 202 of component 100 and
    // leaves 203 out.
    for (int r = 0; r < w->LV.count(); ++r)
        w->LV.ItemSelected(r, w->LV.ItemText(15, r) == Q("100"));
    w->EditDataSheetLink(2);
    // The update above gave each row a.pdf. 201 keeps it, as a supplier row not listed in this
    // view, and so does 203, which was not selected.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM D28K WHERE FileSpec = ''")), 2); // 200 and 202
    for (int r = 0; r < w->LV.count(); ++r)
        w->LV.ItemSelected(r, w->LV.ItemCaption(r) == Q("203"));
    w->LV_KeyDown('C', 2);
    EXPECT_EQ(Ses().CopyMI.D28ID, 203);
    EXPECT_EQ(Ses().CopyMI.ComponentType, 3);
    EXPECT_EQ(Ses().CopyMI.ItemID, 0);
}

TEST_F(RefBookMore, DragStartsOnlyFromOneSavedRowWithTheRight)
{
    frmRefBookD28* w = frmRefBookD28::Instance();
    w->StBarLV_PanelClick(1);
    Ses().RefBookDrag = false;
    w->LV.ItemSelected(0, true);
    Ses().ModalOpen = true; // a box just closed: one drag start is swallowed
    w->LV_DragBegin(0, 1, 1);
    EXPECT_FALSE(Ses().RefBookDrag);
    // The swallowed start also clears ModalOpen, so the very next one works again.
    EXPECT_FALSE(Ses().ModalOpen);
    w->LV_DragBegin(0, 1, 1);
    EXPECT_TRUE(Ses().RefBookDrag);
    EXPECT_EQ(Ses().CopyComp.RecID, w->LV.ItemCaption(0).toLongLong());
    // Reset by hand, or the flag left from the successful drag would hide whether an unsaved row,
    // caption "0", starts one.
    Ses().RefBookDrag = false;
    w->LV.ItemCaption(0, Q("0"));
    w->LV_DragBegin(0, 1, 1);
    EXPECT_FALSE(Ses().RefBookDrag);
}

} // namespace
