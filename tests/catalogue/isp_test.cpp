// Executions: first use, the ID list of a base, the name note and the copy of a specification.

#include "CatFixture.h"

using IspTest = CatFixture;

// A part's first-use list is built from the specifications that contain it, and the call returns
// the index of the text given as current, or -1 when nothing matches.
TEST_F(IspTest, FirstUseListOffersEachBaseOnceOrDashForAnUnusedAssembly)
{
    // The row belongs to execution 501 (АБВГ.001-01), yet the list offers the base АБВГ.001. Hence
    // the count of 2: the entry at index 0 and one base.
    db->exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) VALUES (501, 600, '1', 1)"));
    frmRefBookComp* w = Open(3);
    QComboBox cb;
    EXPECT_EQ(w->FillFirstUseCombo(&cb, 600, Q("АБВГ.001")), 1);
    EXPECT_EQ(cb.count(), 2);
    EXPECT_EQ(cb.itemText(1), Q("АБВГ.001"));
    // With an empty current text nothing is matched, and only the entry at index 0 is left. No
    // dash is added here, unlike for assembly 502 below.
    EXPECT_EQ(w->FillFirstUseCombo(&cb, 602, QString()), -1);
    EXPECT_EQ(cb.count(), 1);

    w->StBarLV_PanelClick(2);
    // On the assemblies tab the dash is an entry of its own, so passing it as the current text
    // finds it at index 1.
    EXPECT_EQ(w->FillFirstUseCombo(&cb, 502, Q("-")), 1);
    EXPECT_EQ(cb.itemText(1), Q("-"));
}

// The call takes the ID of one execution but works on the whole base: 501 is used to write and 500
// to clear, and both times the rows of both executions change.
TEST_F(IspTest, FirstUseIsWrittenForEveryExecutionAndClearedByTheBlank)
{
    frmRefBookComp* w = Open(2);
    QList<qint64> ids;
    ASSERT_TRUE(w->SetParentDSI(501, Q("ИЗД.1"), ids, Q("Сборка")));
    // Two rows, one for АБВГ.001 and one for АБВГ.001-01, though only 501 was named in the call.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI WHERE PartNumbF = 'ИЗД.1'")), 2);
    ASSERT_TRUE(w->SetParentDSI(500, QString(), ids, Q("Сборка")));
    // The count has no condition, so a row kept with an empty PartNumbF would fail here too.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM FirstUseDSI")), 0);
}

TEST_F(IspTest, IdListOfABaseAndItsNotFoundError)
{
    // АБВГ.0012 begins with the text of АБВГ.001 but is another base. A plain prefix match would
    // let 700 into the list.
    dsi(700, 1, "АБВГ.0012", "Другая база");
    frmRefBookComp* w = Open(2);
    // The result is ready to stand after IN, with its own parentheses and outer spaces. Asking by
    // the execution АБВГ.001-01 also returns the base row 500.
    EXPECT_EQ(w->GetIspIDforInSQL(Q("АБВГ.001-01")), Q(" (500,501) "));
    try {
        w->GetIspIDforInSQL(Q("НЕТ.1"));
        // Reached only if nothing was thrown: an unknown number must raise an error, not give an
        // empty list.
        FAIL();
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), 100);
        EXPECT_EQ(e.description(), Q("Компонент НЕТ.1 Не найден в Базе"));
        EXPECT_EQ(e.source(), Q("GetIspIDforInSQL"));
    }
}

// The note is the bracketed tail of KodName. Key N copies it from the base row to the executions,
// replacing the note they had.
TEST_F(IspTest, NameNoteOfTheBaseGoesToEveryExecution)
{
    db->exec(Q("UPDATE DSI SET KodName = 'Блок питания [исп. 2]' WHERE ID = 500"));
    db->exec(Q("UPDATE DSI SET KodName = 'Блок питания [старое]' WHERE ID = 501"));
    frmRefBookComp* w = Open(2);
    // The selection is cleared first so that the key acts on exactly one row.
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(RowOf(w, Q("АБВГ.001-01")), true);
    w->LV_KeyDown(Qt::Key_N, 0); // an execution: nothing
    EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = 501")).toString(), Q("Блок питания [старое]"));
    w->LV.SelectAll(false);
    w->LV.SetSelectedItem(RowOf(w, Q("АБВГ.001")), true);
    w->LV_KeyDown(Qt::Key_N, 0);
    EXPECT_EQ(value(Q("SELECT KodName FROM DSI WHERE ID = 501")).toString(), Q("Блок питания [исп. 2]"));
    // The list row of 501 must show the new name as well, though the key was pressed on the row of
    // 500.
    EXPECT_EQ(w->LV.ItemText(5, RowOf(w, Q("АБВГ.001-01"))), Q("Блок питания [исп. 2]"));
}

// The source comes first and the target second. 502 has no specification rows to copy, so the
// target's Signature stays 0; copying from 500 brings the row with PozN 5 and sets Signature to 1.
TEST_F(IspTest, CopyOfAnEmptySpecificationLeavesTheSignature)
{
    frmRefBookComp::CopySpc(502, 501);
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 501")).toInt(), 0);
    frmRefBookComp::CopySpc(500, 501);
    EXPECT_EQ(value(Q("SELECT Signature FROM DSI WHERE ID = 501")).toInt(), 1);
    EXPECT_EQ(value(Q("SELECT PozN FROM SpcK WHERE AssmID = 501")).toString(), Q("5"));
}

TEST_F(IspTest, BaseChangeRenumbersEveryExecutionAfterOneQuestion)
{
    // A document whose number begins with the same text but has another base stays as it is.
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName) VALUES (801, 1, 'АБВГ.001Д', 'Документ')"));
    // The two rows hold the old numbers on opposite sides: АБВГ.001-01 as the item in PartNumbD
    // and АБВГ.001 as the assembly in PartNumbF. Both columns have to follow the renumbering.
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES ('АБВГ.001-01', 'ИЗД.1'), ('ДЕТ.101', 'АБВГ.001')"));
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    const int r = RowOf(w, Q("АБВГ.001-01"));
    // Answering No drops the edit: the base keeps its number, and the same row can be edited again
    // below.
    user.answerMsg(ui::vbNo, Q("Изменение группового децимального номера"));
    Edit(w, r, 4, Q("ЖЗИК.005-01"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 500")).toString(), Q("АБВГ.001"));

    user.answerMsg(ui::vbYes, Q("Да - изменить для всех исполнений"));
    // Only the part before the suffix differs from the old number, so 500 becomes ЖЗИК.005 and 501
    // keeps its -01.
    Edit(w, r, 4, Q("ЖЗИК.005-01"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 500")).toString(), Q("ЖЗИК.005"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 501")).toString(), Q("ЖЗИК.005-01"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 801")).toString(), Q("АБВГ.001Д"));
    // One journal row for each renumbered execution; the refused attempt left none.
    EXPECT_EQ(count(Q("SELECT Count(*) FROM LogItem WHERE ActionID = ?"), {Ses().actPNChanged}), 2);
    EXPECT_EQ(w->LV.ItemText(4, RowOf(w, Q("ЖЗИК.005"))), Q("ЖЗИК.005"));
    EXPECT_EQ(value(Q("SELECT PartNumbF FROM FirstUseDSI WHERE PartNumbD = 'ЖЗИК.005-01'")).toString(), Q("ИЗД.1"));
    // A part first used in the renamed assembly names its new base.
    EXPECT_EQ(value(Q("SELECT PartNumbF FROM FirstUseDSI WHERE PartNumbD = 'ДЕТ.101'")).toString(), Q("ЖЗИК.005"));
}

// From АБВГ.001-01 to АБВГ.001-02 the base stays the same, so no question is scripted, 500 is
// untouched and the journal gets a single row.
TEST_F(IspTest, SuffixChangeRenumbersTheItemAloneWithOneJournalRow)
{
    frmRefBookComp* w = Open(2);
    Edit(w, RowOf(w, Q("АБВГ.001-01")), 4, Q("АБВГ.001-02"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 501")).toString(), Q("АБВГ.001-02"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 500")).toString(), Q("АБВГ.001"));
    EXPECT_EQ(count(Q("SELECT Count(*) FROM LogItem")), 1);
}

// DSI numbers lose every space (' ДЕТ. 100 ' gives 'ДЕТ.100'), while purchased numbers are trimmed
// and keep one space between words. Each run of Ctrl+F5 covers the items of the current tab only.
TEST_F(IspTest, NormalizeStripsDsiNumbersAndCollapsesPurchasedOnes)
{
    db->exec(Q("UPDATE DSI SET PartNumb = ' ДЕТ. 100 ', Form = 'A 4' WHERE ID = 600"));
    db->exec(Q("UPDATE PKIK SET PartNumb = '  Винт   М3 ' WHERE ID = 100"));
    db->exec(Q("UPDATE D28K SET PartMnf = '  Винт   М3 ' WHERE ID = 200"));
    db->exec(Q("UPDATE DSI SET PartNumb = 'АБВГ. 002' WHERE ID = 502"));
    // Both columns hold text with spaces: PartNumbD has to follow the part's new number and
    // PartNumbF the assembly's.
    db->exec(Q("INSERT INTO FirstUseDSI (PartNumbD, PartNumbF) VALUES (' ДЕТ. 100 ', 'АБВГ. 002')"));
    frmRefBookComp* w = Open(3);
    w->LV_KeyDown(0x74, 2); // Ctrl+F5
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 502")).toString(), Q("АБВГ. 002")); // the parts only
    w->StBarLV_PanelClick(2);
    w->LV_KeyDown(0x74, 2); // Ctrl+F5 on the assemblies
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 502")).toString(), Q("АБВГ.002"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 600")).toString(), Q("ДЕТ.100"));
    EXPECT_EQ(value(Q("SELECT Form FROM DSI WHERE ID = 600")).toString(), Q("A4"));
    // First uses are bound by the text: they follow the new numbers.
    EXPECT_EQ(value(Q("SELECT PartNumbF FROM FirstUseDSI WHERE PartNumbD = 'ДЕТ.100'")).toString(), Q("АБВГ.002"));
    w->StBarLV_PanelClick(4);
    w->LV_KeyDown(0x74, 2); // Ctrl+F5
    EXPECT_EQ(value(Q("SELECT PartNumb FROM PKIK WHERE ID = 100")).toString(), Q("Винт М3"));
    // The default replacement-table row follows the number it carries.
    EXPECT_EQ(value(Q("SELECT PartMnf FROM D28K WHERE ID = 200")).toString(), Q("Винт М3"));
}

// The documents' normalisation rewrites the documents it is for, in one transaction: a row that cannot
// be written in the middle (its number becomes another's) leaves every row as it was, and says which.
TEST_F(IspTest, NormalizeOfDocumentsIsWholeOrNothingAndTouchesDocumentsOnly)
{
    // Documents lie in the DSI table beside parts and assemblies and are told apart by their
    // class, so the rows below need its real ID.
    const qint64 docs = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Документация'"));
    dsi(700, docs, "ДОК. 3", "Схема");
    dsi(701, docs, "ДОК. 1", "Перечень");
    // This row already holds the number that 701 becomes once its space is removed, which makes
    // the write of 701 fail.
    dsi(702, docs, "ДОК.1", "Перечень другой");
    dsi(703, docs, "ДОК. 4", "Ведомость");
    // A part with a space in its number shows whether the documents' run reaches beyond its own
    // class.
    db->exec(Q("UPDATE DSI SET PartNumb = 'ДЕТ. 102' WHERE ID = 602"));
    frmRefBookComp* w = Open(1);
    ScriptedUi user;
    user.setStrict(false);
    w->LV_KeyDown(0x74, 2); // Ctrl+F5
    ASSERT_FALSE(user.boxes().empty());
    EXPECT_TRUE(user.last().text.startsWith(Q("ДОК. 1"))) << user.last().text.toStdString();
    // 700 and 703 have no clash themselves. They keep their spaces because the failure at 701
    // undoes the whole run.
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 700")).toString(), Q("ДОК. 3"));
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 703")).toString(), Q("ДОК. 4"));
    // without the clash the documents are rewritten, the part is not
    db->exec(Q("DELETE FROM DSI WHERE ID = 702"));
    // Without clearing, the box from the first run would still be on record and the check for
    // silence below would fail.
    user.clearRecord();
    w->LV_KeyDown(0x74, 2);
    EXPECT_TRUE(user.boxes().empty());
    EXPECT_EQ(count(Q("SELECT Count(*) FROM DSI WHERE PartNumb IN ('ДОК.3', 'ДОК.1', 'ДОК.4')")), 3);
    EXPECT_EQ(value(Q("SELECT PartNumb FROM DSI WHERE ID = 602")).toString(), Q("ДЕТ. 102"));
}

// The first click on a column sorts it upwards and the second on the same column turns it round;
// the header icon is checked for the reversed state.
TEST_F(IspTest, ColumnClickSortsAndReverses)
{
    frmRefBookComp* w = Open(3);
    w->LV_ColumnClick(4);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("ДЕТ.100"));
    w->LV_ColumnClick(4);
    EXPECT_EQ(w->LV.ItemText(4, 0), Q("ДЕТ.102"));
    EXPECT_EQ(w->LV.ColumnIcon(4), 25);
}
