// In-place edits of the components window: the insert of a completed new row, duplicates,
// stale rows and changes of stored rows.

#include "CatFixture.h"

#include "common/RacingUser.h"
#include "startup/mLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

using EditTest = CatFixture;

// Class, part number and code are the cells this tab waits for. The row colour tells the state:
// NewRowMark while the row exists only in the list, 0 once it is stored. Text is tidied on the
// way, so "  Гайка   М4 " is stored as "Гайка М4" and "Г 4" as "Г4".
TEST_F(EditTest, NewPurchasedComponentIsInsertedOnceItsRequiredCellsAreSet)
{
    frmRefBookComp* w = Open(4);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    Edit(w, r, 3, Q("Гайки"));
    EXPECT_EQ(w->LV.ItemText(2, r), Q("Крепеж")) << "the class brings its group";
    Edit(w, r, 4, Q("  Гайка   М4 "));
    EXPECT_EQ(w->LV.ItemColor(r), Ses().Colors.NewRowMark) << "the code is still missing";
    EXPECT_EQ(count(Q("SELECT Count(*) FROM PKIK WHERE PartNumb = 'Гайка М4'")), 0);
    Edit(w, r, 5, Q("Г 4"));
    EXPECT_EQ(w->LV.ItemColor(r), 0);
    const qint64 newId = id(Q("SELECT ID FROM PKIK WHERE PartNumb = 'Гайка М4'"));
    ASSERT_NE(newId, 0);
    // The caption of a stored row is its ID in the table, so the insert has to put the new number
    // into the list at once.
    EXPECT_EQ(w->LV.ItemCaption(r), QString::number(newId));
    EXPECT_EQ(value(Q("SELECT KodName FROM PKIK WHERE ID = ?"), {newId}).toString(), Q("Г4")) << "a code loses its blanks";
    // The cell shows the class by name, but the table stores its ID. K1 was never typed and still
    // has to read 1.
    EXPECT_EQ(value(Q("SELECT ClassID FROM PKIK WHERE ID = ?"), {newId}).toLongLong(), nuts);
    EXPECT_EQ(value(Q("SELECT K1 FROM PKIK WHERE ID = ?"), {newId}).toString(), Q("1"));
}

TEST_F(EditTest, DuplicatesAreRefusedWithTheColumnHead)
{
    struct Case { int panel; int col; const char* text; const char* message; };
    // Each message is the head of the edited column, the text as typed and a fixed ending, so the
    // same check names "PartNumber", "Code" or "Обозначение" depending on tab and column. Two
    // cases cross the tables: tab 4 meets a code of PKIR, and tab 5 meets a part number of PKIK.
    const Case cases[] = {
        {4, 4, "Гайка М3", "PartNumber Гайка М3 уже имеется в базе!"},
        {4, 5, "R1", "Code R1 уже имеется в базе!"},            // the code of a PKIR item
        {5, 4, "винт м3", "PartNumber винт м3 уже имеется в базе!"}, // PKIK, other case
        {3, 4, "АБВГ.002", "Обозначение АБВГ.002 уже имеется в базе!"},
        {6, 5, "Л2", "Code Л2 уже имеется в базе!"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that last() and the queued answer belong to this case alone.
        ScriptedUi user;
        frmRefBookComp* w = Open(c.panel);
        w->NewRecord();
        const int r = w->LV.count() - 1;
        user.answerMsg(ui::vbOK, Q(c.message));
        Edit(w, r, c.col, Q(c.text));
        EXPECT_EQ(user.last().icon, ui::vbCritical);
        EXPECT_EQ(user.last().title, Q("frmRefBookComp:EndLVCedit"));
        // The refused text does not stay in the new row. The cell is empty again, so a later edit
        // of another cell cannot complete the row with a duplicate.
        EXPECT_TRUE(w->LV.ItemText(c.col, r).isEmpty()) << c.text;
        delete w;
    }
}

TEST_F(EditTest, StoredDuplicateFromTheDatabaseEngineIsReportedNotWritten)
{
    // A part number taken by another user between the check and the write: the unique index
    // answers, the box shows it and the row keeps its text.
    ScriptedUi user;
    // No answer is queued in this test although a box will come, so the strict mode is switched
    // off first. Only a part of the text is compared afterwards.
    user.setStrict(false);
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    // The handler is run before the row is looked up, since a refill of the list would make an
    // earlier row number point to another component.
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    ASSERT_TRUE(w->StartLVCedit(r, 4));
    w->SetEditorText(Q("Гайка М5"));
    db->exec(Q("INSERT INTO PKIK (ClassID, PartNumb, KodName) VALUES (?, 'Гайка М5', 'Г5')"), {nuts});
    w->EndLVCedit(false);
    ASSERT_FALSE(user.messages().empty());
    EXPECT_TRUE(user.last().text.contains(Q("уже имеется в базе!"))) << user.last().text;
    // Table and list are both checked: the refused name must not be stored, and the cell must not
    // go on showing it.
    EXPECT_EQ(value(Q("SELECT PartNumb FROM PKIK WHERE ID = 101")).toString(), Q("Гайка М3"));
    EXPECT_EQ(w->LV.ItemText(4, r), Q("Гайка М3"));
}

TEST_F(EditTest, EditorRefusesToOpenOnAStaleRow)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    db->exec(Q("UPDATE PKIK SET PartNumb = 'Гайка М3 (другой)' WHERE ID = 101"));
    // Here the box comes from StartLVCedit, so the answer is queued before it. The part number was
    // changed but column 8 is opened, which shows that the check covers more of the row than the
    // cell to be edited.
    user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в Редакторе."));
    EXPECT_FALSE(w->StartLVCedit(r, 8));
    EXPECT_FALSE(w->Editing());
}

TEST_F(EditTest, StoredChangeReReadsTheRowAndRefusesWhenItIsGone)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    ASSERT_TRUE(w->StartLVCedit(r, 8));
    w->SetEditorText(Q("новое описание"));
    // The change comes after the editor has opened, so the check at opening has already passed and
    // only the one made on saving can catch it. The row is looked for by the part number in the
    // list, "Гайка М3", which no longer exists, hence "не найден" though ID 101 is still there.
    db->exec(Q("UPDATE PKIK SET PartNumb = 'Гайка М3 (другой)' WHERE ID = 101"));
    user.answerMsg(ui::vbOK, Q("Компонент Гайка М3 не найден в Базе\nОбновите данные в окне Редактора"));
    w->EndLVCedit(false);
    EXPECT_TRUE(dao::IsNull(value(Q("SELECT Descript FROM PKIK WHERE ID = 101"))));
    EXPECT_TRUE(w->LV.ItemText(8, r).isEmpty());
    // The refusal must close the transaction as well. A depth above 0 would leave the following
    // writes of the session uncommitted.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(EditTest, StoredChangeUnderAnotherIdIsRefused)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    ASSERT_TRUE(w->StartLVCedit(r, 8));
    w->SetEditorText(Q("x"));
    // The old row has to go first because part numbers are unique. The new one has the same part
    // number under ID 150, so a search by name succeeds and only the comparison of the IDs, 101
    // against 150, stops the edit from landing on a different component.
    db->exec(Q("DELETE FROM PKIK WHERE ID = 101"));
    db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName) VALUES (150, ?, 'Гайка М3', 'Г1')"), {nuts});
    user.answerMsg(ui::vbOK, Q("ID в Редакторе не совпадают с ID в Базе"));
    w->EndLVCedit(false);
    EXPECT_TRUE(dao::IsNull(value(Q("SELECT Descript FROM PKIK WHERE ID = 150"))));
}

TEST_F(EditTest, CodeChangeIsJournalledAndK1BelowOneIsDropped)
{
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    int r = RowOf(w, Q("Гайка М3"));
    Edit(w, r, 5, Q("Г7"));
    EXPECT_EQ(value(Q("SELECT KodName FROM PKIK WHERE ID = 101")).toString(), Q("Г7"));
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM LogItem"));
    ASSERT_FALSE(rs.Eof());
    // A change of code leaves a journal row with the old and the new text. The table starts
    // without rows in this test, so the first record read is the one this edit wrote.
    EXPECT_EQ(rs.Fields(Q("ActionID")).toLongLong(), Ses().actCodeChanged);
    EXPECT_EQ(rs.Fields(Q("Old")).toString(), Q("Г1"));
    EXPECT_EQ(rs.Fields(Q("New")).toString(), Q("Г7"));

    // K1 may not be below one: after "0,5" both the table and the cell read 1. "2,5" passes and is
    // stored as text with its comma.
    Edit(w, r, 6, Q("0,5"));
    EXPECT_EQ(value(Q("SELECT K1 FROM PKIK WHERE ID = 101")).toString(), Q("1"));
    EXPECT_EQ(w->LV.ItemText(6, r), Q("1"));
    Edit(w, r, 6, Q("2,5"));
    EXPECT_EQ(value(Q("SELECT K1 FROM PKIK WHERE ID = 101")).toString(), Q("2,5"));
}

TEST_F(EditTest, RenamedComponentTakesItsDefaultReplacementRowAlong)
{
    // 200 is the default row of "Винт М3" (used by a line); 201 a real manufacturer's row.
    db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Bossard')"));
    // Row 201 carries the same PartMnf as 200 but belongs to manufacturer 900. The equal text
    // alone must not make a row follow the rename, or the part number of a real manufacturer would
    // be overwritten.
    db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, ExtIDlink) "
               "VALUES (201, 100, 900, 'Винт М3', ?, '<>', ?, '', '', '<>')"), {Ses().SysSuppID, Ses().SysStatID});
    frmRefBookComp* w = Open(4);
    Edit(w, RowOf(w, Q("Винт М3")), 4, Q("Винт М3х6"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM PKIK WHERE ID = 100")).toString(), Q("Винт М3х6"));
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 200")).toString(), Q("Винт М3х6"));
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 201")).toString(), Q("Винт М3"));

    // A default row that was given another code keeps it.
    db->exec(Q("UPDATE D28K SET PartMnf = 'особый' WHERE ID = 200"));
    // The row is found by the name the first rename gave it. Row 200 now says "особый" and not the
    // old name "Винт М3х6", so it no longer counts as a plain copy of the part number and is left
    // as it is.
    Edit(w, RowOf(w, Q("Винт М3х6")), 4, Q("Винт М3х8"));
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 200")).toString(), Q("особый"));
}

TEST_F(EditTest, JournalDateGuardRollsTheChangeBack)
{
    // A journal entry dated three days ahead makes today look earlier than the last recorded
    // action. A code change has to be journalled, so when the journal refuses the date, the new
    // code must be undone too: "Г1" stays in the table and in the cell.
    db->exec(Q("INSERT INTO LogItem (Date, ItemTabl, ItemID, ActionID, Author) VALUES (?, 3, 1, ?, ?)"),
             {dao::ToJetDate(QDateTime(QDate::currentDate().addDays(3), QTime(0, 0))), Ses().actCodeChanged, Ses().UserName});
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    user.answerMsg(ui::vbOK, Q("Сегодня не может быть"));
    Edit(w, r, 5, Q("Г8"));
    EXPECT_EQ(value(Q("SELECT KodName FROM PKIK WHERE ID = 101")).toString(), Q("Г1"));
    EXPECT_EQ(w->LV.ItemText(5, r), Q("Г1"));
}

TEST_F(EditTest, SameTextOrEmptiedNameChangesNothing)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowOf(w, Q("Гайка М3"));
    // Without its outer blanks the text equals the stored one, so there is nothing to save. The
    // code made only of blanks is empty after the same tidying and is dropped as well. Neither may
    // raise a box or leave a journal row.
    Edit(w, r, 4, Q("  Гайка М3  "));
    Edit(w, r, 5, Q("   "));
    EXPECT_TRUE(user.boxes().empty());
    EXPECT_EQ(count(Q("SELECT Count(*) FROM LogItem")), 0);
}

TEST_F(EditTest, KitClassIsRefusedOnAssemblies)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    ASSERT_TRUE(w->StartLVCedit(r, 3));
    // Column 3 is edited through the combo box with index 2. The entry is added by hand once the
    // editor is open, so that the special class can be chosen and the refusal on saving is reached
    // whether or not the list offers it.
    w->cbEdit[2]->addItem(Q("_Kit"));
    w->SetEditorText(Q("_Kit"));
    user.answerMsg(ui::vbOK, Q("Класс '_Kit' специальный класс для \"китовых\" сборок"));
    w->EndLVCedit(false);
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
}

TEST_F(EditTest, PastedSignedAssemblyGetsLevelOneAndTheSourceSpecification)
{
    frmRefBookComp* w = Open(2);
    const int src = RowOf(w, Q("АБВГ.001"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(src, true);
    w->LV_DragBegin(src, 4, 1);
    w->LV_NewCell(-1, -1, false, -1);
    w->LV_PasteComp();
    const int r = w->LV.count() - 1;
    // The pasted row already has its other cells from the source, so a free designation is all it
    // needs to be inserted. The copy starts at signature 1 and under the author petrov, whatever
    // the source had.
    Edit(w, r, 4, Q("АБВГ.003"));
    const qint64 newId = id(Q("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.003'"));
    ASSERT_NE(newId, 0);
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = ?"), {newId}).toInt(), 1);
    EXPECT_EQ(value(Q("SELECT Author FROM DSI WHERE ID = ?"), {newId}).toString(), Q("petrov"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpecDSI WHERE AssmID = ?"), {newId}), 1);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpcK WHERE AssmID = ?"), {newId}), 1);
    // The source, ID 500, must still have its line: the specification is copied for the new
    // assembly and not moved to it.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpecDSI WHERE AssmID = 500")), 1);
    EXPECT_EQ(w->LV.ItemColor(r), 0);
}

TEST_F(EditTest, PastedAssemblyOntoAnEmptyExecutionOffersTheCopy)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    const int src = RowOf(w, Q("АБВГ.001"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(src, true);
    w->LV_DragBegin(src, 4, 1);
    w->LV_NewCell(-1, -1, false, -1);
    w->LV_PasteComp();
    // Counted after the paste, so n includes the pasted row and n - 1 is both its index and the
    // count expected once it is gone. "АБВГ.001-01" already exists as ID 501 with an empty
    // specification; after Yes the lines go to 501, the pasted row is removed and DSI keeps its 7
    // rows.
    const int n = w->LV.count();
    user.answerMsg(ui::vbYes, Q("Скопировать содержимое спецификации АБВГ.001\n\nв пустую спецификацию АБВГ.001-01?"));
    Edit(w, n - 1, 4, Q("АБВГ.001-01"));
    EXPECT_EQ(w->LV.count(), n - 1);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM SpecDSI WHERE AssmID = 501")), 1);
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI")), 7) << "nothing inserted";
}

TEST_F(EditTest, NewMaterialTakesUnitDensityAndShape)
{
    // Density and class are stored before the window opens, so that the edits below can find them
    // by name.
    db->exec(Q("INSERT INTO Density (ID, DenName, DenVal) VALUES (70, 'Сталь', 7.85)"));
    cls("ClassMaterial", "Материал", "Прутки");
    frmRefBookComp* w = Open(6);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    Edit(w, r, 3, Q("Прутки"));
    EXPECT_EQ(w->LV.ItemText(2, r), Q("Материал"));
    // Choosing the density by name fills the next column with its value, 7.85, just as the class
    // fills the group. The table keeps the ID, 70, and not the number.
    Edit(w, r, 9, Q("Сталь"));
    EXPECT_EQ(w->LV.ItemText(10, r).toDouble(), 7.85);
    Edit(w, r, 11, Q("Круг"));
    Edit(w, r, 12, Q("12,5"));
    Edit(w, r, 4, Q("Круг 12"));
    Edit(w, r, 5, Q("К12"));
    EXPECT_EQ(w->LV.ItemColor(r), Ses().Colors.NewRowMark) << "the unit is still required";
    // The unit is the last required cell for a material, after class, part number and code.
    // Density and shape were optional, but what was typed there has to be stored by the same
    // insert: "12,5" with a comma is read back as the number 12.5.
    Edit(w, r, 6, Q("кг"));
    ASSERT_EQ(w->LV.ItemColor(r), 0);
    dao::Recordset rs = Db().OpenRecordset(Q("SELECT * FROM Material WHERE PartNumb = 'Круг 12'"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(Q("MU")).toString(), Q("кг"));
    EXPECT_EQ(rs.Fields(Q("DenID")).toLongLong(), 70);
    EXPECT_EQ(rs.Fields(Q("GeomID")).toLongLong(), id(Q("SELECT ID FROM TypeMTRL WHERE GeomMTRL = 'Круг'")));
    EXPECT_DOUBLE_EQ(rs.Fields(Q("GeomVal")).toDouble(), 12.5);
}

TEST_F(EditTest, GreyCellOpensNoEditorAndTheHintFollowsTheCell)
{
    frmRefBookComp* w = Open(4);
    w->LV_DblClick(0, 2, 1); // the group of a stored purchased component
    EXPECT_FALSE(w->Editing());
    // The hint depends on whether the current cell can be edited: column 4 offers the double
    // click, while column 2, the group of a stored component, offers only the new record.
    w->LV_NewCell(0, 4, true, -1);
    EXPECT_EQ(w->HintText(), Q("DblClick - редактирование, Ctrl+N - новая запись"));
    w->LV_NewCell(0, 2, false, 0);
    EXPECT_EQ(w->HintText(), Q("Ctrl+N - новая запись"));
    w->LV_DblClick(0, 4, 1);
    EXPECT_TRUE(w->Editing());
    // True closes the editor without saving, so the stored row is left alone.
    w->EndLVCedit(true);
    EXPECT_FALSE(w->Editing());
}

TEST_F(EditTest, EditorDropsCharactersTheCellCannotHold)
{
    // Each case: tab, column, keys typed one by one, the editor's text afterwards.
    struct Case { int panel; int col; const char* keys; const char* text; };
    // Set here so that the result does not hang on the locale of the machine. For "1a.5" the 1
    // passes, the a is dropped, the point becomes the comma set here and the 5 passes, which gives
    // "1,5".
    Ses().DecSep = ',';
    const Case cases[] = {
        {3, 4, "A B=#1", "AB1"},        // own part number: no blank, no "=", never "#"
        {3, 5, "a b=*c", "a b=c"},      // own name: blanks and "=" pass
        {4, 5, "x y'z", "xyz"},         // code: no blank
        {4, 6, "1a.5", "1,5"},          // K: digits, the decimal separator of the locale
        {4, 8, "a'b", "a'b"},           // description: no filter (multi-line editor)
    };
    for (const Case& c : cases) {
        frmRefBookComp* w = Open(c.panel);
        ASSERT_GT(w->LV.count(), 0);
        ASSERT_TRUE(w->StartLVCedit(0, c.col));
        // The editor opens with the text of the cell, so it is emptied first and holds afterwards
        // only what the keys left.
        w->SetEditorText(QString());
        QWidget* ed = w->CurrEditor();
        for (const QChar ch : Q(c.keys)) {
            // The key code is 0 and the character travels as the event's text, so a filter has to
            // look at the text to see it. The events are sent one at a time, and each is handled
            // before the next.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(ed, &press);
        }
        // Long texts are edited in a multi-line box and the others in a single-line one. They are
        // different widgets, so the text is read from the one that is open.
        const QString text = ed == w->tbEdit ? w->tbEdit->text() : w->tbEditML->toPlainText();
        EXPECT_EQ(text, Q(c.text)) << c.keys;
        w->EndLVCedit(true);
        delete w;
    }
}

TEST_F(EditTest, FirstUseOfARowAnotherUserRenumberedIsRefused)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    const int r = RowOf(w, Q("ДЕТ.100"));
    ASSERT_GE(r, 0);
    ASSERT_TRUE(w->StartLVCedit(r, 7));
    // Renumbered after the editor has opened. The typed "АБВГ.001" is an existing assembly, so the
    // refusal can only come from the edited row, whose number "ДЕТ.100" is no longer found.
    db->exec(Q("UPDATE DSI SET PartNumb = 'ДЕТ.100-И' WHERE ID = 600"));
    w->SetEditorText(Q("АБВГ.001"));
    user.answerMsg(ui::vbOK, Q("Компонент ДЕТ.100 не найден в Базе\rОбновите данные в окне Редактора"));
    w->EndLVCedit(false);
    EXPECT_EQ(user.last().title, Q("frmRefBookComp:EndLVCedit"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI")), 0) << "nothing written for a stale row";
}

TEST_F(EditTest, ClassDeletedByAnotherUserIsNotWrittenAsClassZero)
{
    struct Case {
        int panel;
        const char* table;
        const char* group;
        const char* pn;
        const char* itemTable;
        qint64 item;
    };
    const Case cases[] = {{4, "ClassPKIK", "Крепеж", "Гайка М3", "PKIK", 101},
                          {2, "ClassDSI", "Сборка", "АБВГ.001", "DSI", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemTable);
        // SQL cannot bind a table name, so it is put in with arg, while the group is bound as a
        // value. The class must exist before the window opens, to be there when the editor takes
        // its name.
        db->exec(QStringLiteral("INSERT INTO %1 (clGroup, clName) VALUES (?, 'Временный')").arg(Q(c.table)), {Q(c.group)});
        // count is used here to read one number, the class ID the item has before the edit. The
        // same query after the refusal must give it again; a name that is no longer found must not
        // be stored as ID 0.
        const qint64 before = count(QStringLiteral("SELECT ClassID FROM %1 WHERE ID = %2").arg(Q(c.itemTable)).arg(c.item));
        ScriptedUi user;
        frmRefBookComp* w = Open(c.panel);
        const int r = RowOf(w, Q(c.pn));
        ASSERT_GE(r, 0);
        ASSERT_TRUE(w->StartLVCedit(r, 3));
        w->SetEditorText(Q("Временный"));
        // Deleted between the choice and the save, so the name in the editor has no ID behind it
        // when the window looks it up.
        db->exec(QStringLiteral("DELETE FROM %1 WHERE clName = 'Временный'").arg(Q(c.table)));
        user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе"));
        w->EndLVCedit(false);
        EXPECT_EQ(count(QStringLiteral("SELECT ClassID FROM %1 WHERE ID = %2").arg(Q(c.itemTable)).arg(c.item)), before);
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    }
}

TEST_F(EditTest, CellAnotherUserChangedMeanwhileIsNotOverwritten)
{
    struct Case {
        int panel;
        const char* pn;
        int col;
        const char* theirs; // the other user's write of the same cell
        const char* stored; // read back after the refused edit
    };
    // In each case the other user writes the very cell being edited and leaves the part number
    // alone. The row is therefore still found on saving, and it is the old text of the cell,
    // compared with the table, that gives the change away.
    const Case cases[] = {
        {3, "ДЕТ.100", 2, "UPDATE DSI SET Author = 'petrov' WHERE ID = 600", "SELECT Author FROM DSI WHERE ID = 600"},
        {3, "ДЕТ.100", 5, "UPDATE DSI SET KodName = 'Корпус-2' WHERE ID = 600", "SELECT KodName FROM DSI WHERE ID = 600"},
        {3, "ДЕТ.100", 6, "UPDATE DSI SET Form = 'A3' WHERE ID = 600", "SELECT Form FROM DSI WHERE ID = 600"},
        {4, "Гайка М3", 8, "UPDATE PKIK SET Descript = 'их' WHERE ID = 101", "SELECT Descript FROM PKIK WHERE ID = 101"},
        {6, "Лист 2", 5, "UPDATE Material SET KodName = 'Л2-их' WHERE ID = 120", "SELECT KodName FROM Material WHERE ID = 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ScriptedUi user;
        frmRefBookComp* w = Open(c.panel);
        const int r = RowOf(w, Q(c.pn));
        ASSERT_GE(r, 0);
        ASSERT_TRUE(w->StartLVCedit(r, c.col));
        w->SetEditorText(Q("моё"));
        db->exec(Q(c.theirs));
        // Read back after the other user's write, so the expected value comes from the table
        // itself and need not be repeated in the cases.
        const QString theirs = value(Q(c.stored)).toString();
        user.answerMsg(ui::vbOK, Q("Данные в Редакторе не совпадают с данными в Базе\rОбновите данные в Редакторе."));
        w->EndLVCedit(false);
        EXPECT_EQ(value(Q(c.stored)).toString(), theirs);
        EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
        w->close();
    }
}

// Another user is between the re-read of the same cell and its write when this edit is saved: the
// edit waits for the other's step and is refused (the database is locked), writing nothing; the
// other's value is the one stored.
TEST_F(EditTest, CellEditMeetingAnotherUsersSaveIsRefused)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    const int r = RowOf(w, Q("ДЕТ.100"));
    ASSERT_GE(r, 0);
    ASSERT_TRUE(w->StartLVCedit(r, 5));
    w->SetEditorText(Q("моё"));
    const int journal = value(Q("SELECT COUNT(*) FROM LogItem")).toInt();
    {
        // The statement given here is the re-read of the edited cell, the point at which the other
        // user steps in. The block closes before the final reads, so these no longer run beside
        // the other user's connection.
        RacingUser other(*db, Q("SELECT KodName FROM DSI WHERE ID = 600"));
        user.answerMsg(ui::vbOK, Q("заблокирована"));
        w->EndLVCedit(false);
        other.write(Q("UPDATE DSI SET KodName = 'Корпус-их' WHERE ID = 600"));
    }
    EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = 600")).toString(), Q("Корпус-их"));
    // The journal is compared with its count before the edit: a refused change must not leave a
    // record of itself.
    EXPECT_EQ(value(Q("SELECT COUNT(*) FROM LogItem")).toInt(), journal);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    w->close();
}

// A Ctrl rename of an author changes every row of that author, in the database and in the list, so
// that the next edit of another of those rows is not taken for someone else's change.
TEST_F(EditTest, GroupRenameOfAnAuthorShowsInEveryRow)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    const int r = RowOf(w, Q("ДЕТ.100"));
    ASSERT_GE(r, 0);
    // Ctrl has to be down before the editor opens and stays down until the edit is saved. It is
    // released straight afterwards, otherwise the later change of "ДЕТ.101" would also be a rename
    // of the whole group.
    Ses().CtrlDown = true;
    ASSERT_TRUE(w->StartLVCedit(r, 2));
    w->SetEditorText(Q("sidorova"));
    w->EndLVCedit(false);
    Ses().CtrlDown = false;
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM DSI WHERE Author = 'ivanov'")), 0);
    for (const char* pn : {"ДЕТ.100", "ДЕТ.101", "ДЕТ.102"})
        EXPECT_EQ(w->LV.ItemText(2, RowOf(w, Q(pn))), Q("sidorova")) << pn;

    // The list has to say "sidorova" here as the table does. With the old "ivanov" still in the
    // cell, the save would find a different author stored and refuse the edit.
    const int other = RowOf(w, Q("ДЕТ.101"));
    ASSERT_TRUE(w->StartLVCedit(other, 2));
    w->SetEditorText(Q("smirnov"));
    w->EndLVCedit(false);
    // The text after the check is built only when the check fails, that is when there is at least
    // one box, so last() is not called on an empty list.
    EXPECT_TRUE(user.boxes().empty()) << user.last().text.toStdString();
    EXPECT_EQ(value(Q("SELECT Author FROM DSI WHERE ID = 601")).toString(), Q("smirnov"));
}
