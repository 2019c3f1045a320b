/*
 * Builds a table that ties a rights mask to a real write: an entry holds predicates over the mask,
 * a lambda that makes the change through the program's own functions, a count query that proves it
 * and raw SQL for the same kind of change. The lambdas look up their rows by number at run time,
 * fill a request or drive a window, and leave their result in the database, where the query finds
 * it. Entries share the fixture's items, so their values and order are tied together: a quantity
 * set by one is checked in another unit by a later one. Replies to questions and dialogs are lined
 * up before the call that opens them.
 */
#pragma once
// The write actions of the rights matrix, one a window's write: who is offered it, what the database
// lets through, how it is run and what shows it written. Read by rights_matrix_test.cpp after its
// fixture and helpers, which the actions call.

namespace {

// Entries are filled by position, so a new field belongs at the end with a default, as shared has,
// or the rows below shift. The callables may be empty: database is null in the signing rows and
// the journal row, and run is null in the row for pasting and uploading. Calling an empty
// std::function throws std::bad_function_call, so a reader has to test both before the call.
struct Action {
    const char* name;
    // Takes the whole mask, not a single bit, because some rights are tested as an exact value:
    // 0x4500 is bits 8, 10 and 14 together, and m == 0x4500 turns down a mask of 0x4700, while
    // Any(m, 0x4500) is the looser test used for the densities.
    std::function<bool(int mask)> offered; // as the windows decide by the rights mask
    // What the database lets the role write: the same as offered (null), unless another window of
    // the role writes the same columns (said where it is so).
    std::function<bool(int mask)> database;
    // The argument gives the lambda two things it may need before the write: User(), to line up
    // replies to questions and file dialogs, and Prepare(), to put a row in place. An entry
    // without run has an empty written query too and is described by its statements alone.
    std::function<void(RoleRights&)> run; // through the window's own write function
    // Written so that the count is 1 after the action and something else before it. A deletion
    // can't count the row that is gone, so it counts an item that stays (EXEC02) and adds NOT
    // EXISTS for the deleted row: 0 while the row is there, 1 once it is not.
    QString written;                      // a query that gives 1 once the action is written
    // The texts may carry the marks <login>, <today> and <time>, which are not SQL and have to be
    // replaced before the statement is sent. The order within a list matters: a journal row stands
    // before the change it records, and a row is inserted before the statement that updates or
    // deletes it. A statement need not write the same value as run does; the note's row, for one,
    // writes 'x'.
    QStringList statements;               // what the action writes, for the database's own answer
    // The write function serves other windows with other rights too: it is run only where offered.
    bool shared = false;
};

// The table is built on the first call and the same vector is handed out after that, so the
// reference stays valid. A helper's leading number is not one numbering across helpers: 4 goes
// with PKIK in CatalogueRename, with PKIR in AddKitComponent and with SpcR as a TableType. Check
// the table named in the entry's query before copying a number from one row to another.
const std::vector<Action>& Actions()
{
    // assembly lines: the main list edits with bit 6; drops and kit loads (bit 9) add lines to the
    // same tables
    const auto assmList = [](int m) { return Any(m, 0x40); };
    // the lists (bit 6) and the where-used window (bit 9) change and delete lines
    const auto assmLines = [](int m) { return Any(m, 0x40 | 0x200); };
    // Static, while assmList and assmLines above are plain locals. That holds because they capture
    // nothing and are copied into the std::function fields, so no entry refers to a local after
    // the function returns. A helper lambda that captured by reference would break this.
    static const std::vector<Action> actions = {
        {"a line's quantity",
         assmLines,
         assmLines,
         [](RoleRights&) {
             // The ID is looked up inside the lambda, when the action runs, and not while the
             // table is built, so the table itself needs no open database.
             const qint64 e = ItemID(EXEC02);
             // The line actions on this assembly keep apart by position: 10 here, 11 for the
             // deletion, 12 for the note, 13 for the move. Reusing a position would let one action
             // spoil what another looks for.
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcK WHERE AssmID = %1 AND PozN = '10'").arg(e));
             // Table type 3 goes with SpcK. The query below looks for exactly 9 on position 10, so
             // the fixture's quantity there must be another number, or the line would count as
             // written before the action ran.
             SpcEditRequest req = LineChange(3, e, part, "Amount", 9.0, EXEC02);
             Commit([&] { return mSpcEdit::UpdateSpcRecord(req, true); });
         },
         Q("SELECT COUNT(*) FROM SpcK INNER JOIN DSI ON DSI.ID = SpcK.AssmID WHERE DSI.PartNumb = '" EXEC02 "' AND "
           "SpcK.PozN = '10' AND SpcK.Amount = 9"),
         {Q("UPDATE SpcK SET Amount = 9 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "') AND PozN = '10'")}},
        {"delete a line",
         assmLines,
         assmLines,
         [](RoleRights&) {
             const qint64 e = ItemID(EXEC02);
             // Position 11 must exist before the action: the part is found through it, and the NOT
             // EXISTS of the query would hold from the start if the line weren't there.
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcK WHERE AssmID = %1 AND PozN = '11'").arg(e));
             // A deletion has no new value, hence the empty QVariant. The request still names the
             // assembly and the part, which is how the line is identified.
             SpcEditRequest req = LineChange(3, e, part, "Del", QVariant(), EXEC02);
             Commit([&] { return mSpcEdit::DeleteSpcRecord(req); });
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" EXEC02 "' AND NOT EXISTS "
           "(SELECT 1 FROM SpcK WHERE SpcK.AssmID = DSI.ID AND SpcK.PozN = '11')"),
         {Q("DELETE FROM SpcK WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "') AND PozN = '11'")}},
        {"a line's note",
         assmLines,
         assmLines,
         [](RoleRights&) {
             const qint64 e = ItemID(EXEC02);
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcK WHERE AssmID = %1 AND PozN = '12'").arg(e));
             // The text here and the one in the raw statement differ on purpose of the check: the
             // query looks for this text, so a note of 'x' left by the statement doesn't pass for
             // the action's own write.
             SpcEditRequest req = LineChange(3, e, part, "DescriptSpc", Q("Проверено"), EXEC02);
             Commit([&] { return mSpcEdit::UpdateSpcRecord(req, true); });
         },
         Q("SELECT COUNT(*) FROM SpcK INNER JOIN DSI ON DSI.ID = SpcK.AssmID WHERE DSI.PartNumb = '" EXEC02 "' AND "
           "SpcK.PozN = '12' AND SpcK.DescriptSpc = 'Проверено'"),
         {Q("UPDATE SpcK SET DescriptSpc = 'x' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "') AND "
            "PozN = '12'")}},
        {"a line's position",
         assmLines,
         assmLines,
         [](RoleRights&) {
             const qint64 e = ItemID(EXEC02);
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcK WHERE AssmID = %1 AND PozN = '13'").arg(e));
             // Built by the same helper as the other line changes, but only its Before half is
             // used: it is the record of the line that ChangePozN takes as its starting point.
             const SpcEditRequest req = LineChange(3, e, part, "PozN", Q("16"), EXEC02);
             // A position isn't changed through UpdateSpcRecord like the quantity and the note,
             // but through ChangePozN, which works on an assembly's context. The context gets its
             // ID, number and class group before GetAssmData is called on it, and ChangePozN comes
             // last.
             SpcCtx c;
             c.Spc.ID = e;
             c.Spc.PN = Q(EXEC02);
             c.ClassGroup = Q("Сборка");
             mSpcEdit::GetAssmData(c);
             // Moves the line from 13 to 16. The query counts lines at 16 and wants 1, so the
             // assembly must have no line there beforehand: with one already present the count
             // would be 2 after the move.
             mSpcEdit::ChangePozN(c, req.Before, Q("13"), Q("16"), nullptr);
         },
         Q("SELECT COUNT(*) FROM SpcK INNER JOIN DSI ON DSI.ID = SpcK.AssmID WHERE DSI.PartNumb = '" EXEC02 "' AND "
           "SpcK.PozN = '16'"),
         {Q("UPDATE SpcK SET PozN = '16' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "') AND PozN = '13'")}},
        {"a designator",
         assmLines,
         assmLines,
         [](RoleRights&) {
             // one row of an approved board's designators, journalled
             SpcEditRequest req;
             // The keys are set by hand, as the row is named by its designator and not by a
             // position. Table type 4 goes with SpcR here, where 3 went with SpcK.
             req.Before.TableType = 4;
             req.Before.AssmID = ItemID(BOARD);
             // The part is found through designator HG1, so this row has to exist on the board.
             // AssmID must be set on the line above first, since the query takes it from the
             // request.
             req.Before.PartID = IdOf(QStringLiteral("SELECT PartID FROM SpcR WHERE AssmID = %1 AND RefDes = 'HG1'")
                                          .arg(req.Before.AssmID));
             req.Before.RefDes = Q("HG1");
             // Called once the table type, assembly, part and designator are in Before, and ahead
             // of the copy into After, so that both halves start from the same record. Copying
             // earlier would leave After with the keys alone.
             mSpcEdit::GetSpcRecord(req.Before);
             req.After = req.Before;
             // Marks the request as one keyed by designator. The change itself is carried by
             // Field, OldValue and NewValue: HG1 becomes HG9, and After is still equal to Before
             // when the request is handed over.
             req.ByRefDes = true;
             req.Field = Q("RefDes");
             req.OldValue = Q("HG1");
             req.NewValue = Q("HG9");
             req.ExecPN = Q(BOARD);
             // The second argument is true here, as in the other UpdateSpcRecord calls of this
             // table. The raw statements of this entry show the pair that belongs together on this
             // approved board: a LogSpc row, then the update of SpcR.
             Commit([&] { return mSpcEdit::UpdateSpcRecord(req, true); });
         },
         Q("SELECT COUNT(*) FROM SpcR INNER JOIN DSI ON DSI.ID = SpcR.AssmID WHERE DSI.PartNumb = '" BOARD "' AND "
           "SpcR.RefDes = 'HG9'"),
         {Q("INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('" BOARD "', 1, '-', '<login>', "
            "<today>, <time>)"),
          Q("UPDATE SpcR SET RefDes = 'HG9' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" BOARD "') AND "
            "RefDes = 'HG1'")}},
        {"add a line in the list",
         assmLines,
         assmLines,
         [](RoleRights&) {
             // a mechanical component's line completed in the list and written by its commit
             SpcLine line;
             // Kind and TableType are separate fields and both have to say 3 for a line that ends
             // up in SpcK.
             line.Kind = 3;
             line.TableType = 3;
             // Fixed ID of a part in the fixture. The same 13 stands in the query and in the raw
             // insert, so the three change together. Position 99 and quantity 2 are checked along
             // with it, which keeps this line apart from the fixture's own.
             line.PartID = 13;
             line.PozN = Q("99");
             line.Amount = 2;
             // The lambda passes the refusal text on to Commit: AddSpcRecord gets the address of
             // refused, and whatever it holds after the call is returned. Dropping the return
             // would hide a refusal from Commit.
             Commit([&] {
                 QString refused;
                 int signature = 1;
                 // The assembly's ID is looked up within the committed call, and an empty log
                 // record is passed along with the line.
                 mSpcEdit::AddSpcRecord(ItemID(EXEC02), line, mLog::SpcLogRec{}, signature, &refused);
                 return refused;
             });
         },
         Q("SELECT COUNT(*) FROM SpcK INNER JOIN DSI ON DSI.ID = SpcK.AssmID WHERE DSI.PartNumb = '" EXEC02 "' AND "
           "SpcK.PartID = 13 AND SpcK.PozN = '99' AND SpcK.Amount = 2"),
         {Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT ID, 13, '99', 2 FROM DSI WHERE PartNumb = '" EXEC02 "'")}},
        {"add a line, paste, upload from a document",
         // a dropped purchased component is completed in the list (bit 6, the row above); documents and
         // sets dropped or pasted (bit 9) and a document's upload are written at once
         assmLines,
         assmLines,
         nullptr,
         QString(),
         {Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT ID, 2, '99', 1 FROM DSI WHERE PartNumb = '" EXEC02 "'"),
          Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount) SELECT ID, 11, '-', 1 FROM DSI WHERE PartNumb = '" EXEC02 "'"),
          Q("UPDATE DSI SET Edit = '<login>', DateE = <today> WHERE PartNumb = '" EXEC02 "'")}},
        {"a material line's unit",
         assmList,
         // (the base-unit change of the materials' catalogue, bit 8, rescales the same columns only
         // with its journal row and the material's new unit)
         [](int m) { return Any(m, 0x40 | 0x200); },
         [](RoleRights&) {
             // Same order as for the move of a position: ID, number and class group go into the
             // context, then GetAssmData, then the call that writes.
             SpcCtx c;
             c.Spc.ID = ItemID(EXEC02);
             c.Spc.PN = Q(EXEC02);
             c.ClassGroup = Q("Сборка");
             mSpcEdit::GetAssmData(c);
             // No position is named, so this relies on the assembly having a single line in SpcM.
             // With several, the query could give the part of any of them.
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcM WHERE AssmID = %1").arg(c.Spc.ID));
             // Changing кг to г has to rescale the quantity as well as the unit. The query checks
             // both: 50 г is what 0.05 кг makes, 0.05 × 1000, so a line with the new unit and the
             // old number doesn't pass.
             mSpcEdit::ChangeSpcMU(c, part, Q("кг"), Q("г"));
         },
         Q("SELECT COUNT(*) FROM SpcM INNER JOIN DSI ON DSI.ID = SpcM.AssmID WHERE DSI.PartNumb = '" EXEC02 "' AND "
           "SpcM.MU = 'г' AND SpcM.Amount = 50"),
         {Q("UPDATE SpcM SET Amount = 50, MU = 'г' WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "')")}},
        {"a part's material line",
         // the part's composition edits with bit 8; the technologist's and the drops' rights cover the
         // same lines
         [](int m) { return Any(m, 0x100); },
         [](int m) { return Any(m, 0x100 | 0x200 | 0x4500); },
         [](RoleRights&) {
             const qint64 p = ItemID(PLANKA);
             // The part is expected to hold one material line, as the lookup goes by the part
             // alone.
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcC WHERE AssmID = %1").arg(p));
             // Table type 7 goes with SpcC, a part's own material, and such a line is written by
             // UpdateSpcPRecord, not by the UpdateSpcRecord of the assembly lines.
             SpcEditRequest req = LineChange(7, p, part, "Amount", 0.06, PLANKA);
             Commit([&] { return mSpcEdit::UpdateSpcPRecord(req, true); });
         },
         Q("SELECT COUNT(*) FROM SpcC INNER JOIN DSI ON DSI.ID = SpcC.AssmID WHERE DSI.PartNumb = '" PLANKA "' AND "
           "SpcC.Amount = 0.06"),
         {Q("UPDATE SpcC SET Amount = 0.06 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" PLANKA "')")},
         true}, // where-used replaces a part's material through it with bit 9
        {"where-used: the quantity of a part's material",
         [](int m) { return Any(m, 0x4500); }, // the editable cells of a part's material lines
         [](int m) { return Any(m, 0x100 | 0x200 | 0x4500); },
         [](RoleRights&) {
             const qint64 p = ItemID(KRONSHTEIN);
             const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcC WHERE AssmID = %1").arg(p));
             // This 0.13 is used again further down. The base-unit action checks the same line for
             // 130 г, that is 0.13 × 1000, and a mask with bit 8 that is offered that action is
             // offered this one too, bit 8 being part of 0x4500. Change one number and the other
             // has to follow.
             SpcEditRequest req = LineChange(7, p, part, "Amount", 0.13, KRONSHTEIN);
             // Same write function as the action before, but with false as its second argument,
             // the way this window's cells are written. The two entries are kept apart so that
             // both forms of the call are run.
             Commit([&] { return mSpcEdit::UpdateSpcPRecord(req, false); });
         },
         Q("SELECT COUNT(*) FROM SpcC INNER JOIN DSI ON DSI.ID = SpcC.AssmID WHERE DSI.PartNumb = '" KRONSHTEIN "' AND "
           "SpcC.Amount = 0.13"),
         {Q("UPDATE SpcC SET Amount = 0.13 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" KRONSHTEIN "')")}},
        {"where-used: a component replaced",
         [](int m) { return Any(m, 0x200); }, // the window's edit right
         assmLines,
         [](RoleRights& t) { WhereUsedReplace(t.User(), KRONSHTEIN, EXEC02, PLANKA); },
         Q("SELECT COUNT(*) FROM (SpecDSI INNER JOIN DSI AS A ON A.ID = SpecDSI.AssmID) INNER JOIN DSI AS P ON "
           "P.ID = SpecDSI.PartID WHERE A.PartNumb = '" EXEC02 "' AND P.PartNumb = '" PLANKA "'"),
         {Q("UPDATE SpcK SET PartID = 9 WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" EXEC02 "') AND PozN = '10'")}},
        {"sign as developed",
         [](int m) { return Any(m, 0x1); },
         nullptr, // per level, on both engines
         [](RoleRights&) { mSign::SignItem(1, ItemID("АБВГ.713141.001")); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'АБВГ.713141.001' AND Signature = 2"),
         {Q("UPDATE DSI SET Signature = 2, Razrab = '<login>', DateR = <today> WHERE PartNumb = 'АБВГ.713141.001'")}},
        {"sign as checked",
         [](int m) { return Any(m, 0x2); },
         nullptr,
         [](RoleRights&) { mSign::SignItem(2, ItemID(KRONSHTEIN)); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" KRONSHTEIN "' AND Signature = 3"),
         {Q("UPDATE DSI SET Signature = 3, Prov = '<login>', DateP = <today> WHERE PartNumb = '" KRONSHTEIN "'")}},
        {"sign as approved",
         [](int m) { return Any(m, 0x4); },
         nullptr,
         [](RoleRights&) { mSign::SignItem(3, ItemID("АБВГ.758726.001")); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'АБВГ.758726.001' AND Signature = 4"),
         {Q("UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = 'АБВГ.758726.001'")}},
        {"replace the developer's signature",
         [](int m) { return Any(m, 0x1); }, // "Изменить Разработал" of another developer's item
         nullptr,
         [](RoleRights& t) {
             // The question comes up inside SignItem, so the reply has to be lined up before that
             // call. It is lined up just for a role with bit 0, the same test as offered above;
             // SignItem itself is called for the others too, to see that nothing is written.
             if (Ses().UserRights & 0x1)
                 t.User().answerMsg(ui::vbYes, Q("Заменить"));
             // Signing at level 1, 2 or 3 leaves Signature at 2, 3 or 4, as the signing rows above
             // check. Here the item is to end at 2 with a new name, so the level can't show the
             // change by itself; the query also wants Razrab to be no longer 'sidorova'.
             mSign::SignItem(1, ItemID(REPLACED));
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" REPLACED "' AND Signature = 2 AND Razrab <> 'sidorova'"),
         {Q("UPDATE DSI SET Razrab = '<login>', DateR = <today> WHERE PartNumb = '" REPLACED "'")}},
        {"approve a whole tree (Ctrl)",
         [](int m) { return Any(m, 0x4); },
         nullptr,
         [](RoleRights&) { mSign::ApproveAssmTree(ItemID(CHECKED_TREE)); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" CHECKED_TREE "' AND Signature = 4 AND EXISTS (SELECT 1 FROM DSI "
           "AS S WHERE S.PartNumb = '" CHECKED_SUB "' AND S.Signature = 4)"),
         {Q("UPDATE DSI SET Signature = 4, Utv = '<login>', DateU = <today> WHERE PartNumb = '" CHECKED_SUB "'")}},
        {"kit: the kit saved",
         [](int m) { return Any(m, 0x200); }, // "Закачать Кит"
         assmLines,
         [](RoleRights& t) {
             // a bill of material of one known resistor, read, named and saved
             QTemporaryDir tmp;
             // The directory is removed when tmp goes out of scope, so tmp has to live until the
             // window has read the file; that is why it is declared outside the inner block.
             const QString path = tmp.filePath(Q("bom.xlsx"));
             {
                 // The inner block ends the workbook and its application before the kit window is
                 // asked to open the same file.
                 xl::Application app;
                 xl::Workbook& wb = app.addWorkbook();
                 xl::Worksheet& ws = wb.worksheet(1);
                 // "@" is the spreadsheet's text format. It is set on the four cells before they
                 // are filled, so that the code and the quantity "1" are kept as the text typed
                 // and not turned into numbers.
                 ws.range(1, 1, 1, 4).setNumberFormat(Q("@"));
                 // One row and no heading: code, quantity, an empty third column, designator. The
                 // R1 given here is a row for SpcR, and the query asks that the saved kit has at
                 // least one.
                 ws.setTexts(1, 1, {{Q(KIT_CODE), Q("1"), QString(), Q("R1")}});
                 wb.saveAs(path);
             }
             // A QPointer turns null by itself if the window is destroyed meanwhile, which matters
             // for the delete at the end.
             QPointer<frmLoadKit> w = mImport::ShowLoadKit();
             // With no window there is nothing to drive. The lambda leaves before a file reply is
             // lined up, no kit is saved and the query gives 0.
             if (!w)
                 return;
             // The manufacturer is chosen before the file is read. It must be in the list:
             // findText gives -1 for an unknown text, and that index clears the choice in the
             // combo box.
             w->cbMnf->setCurrentIndex(w->cbMnf->findText(Q(KIT_MNF)));
             // Lined up ahead of cmd0_Click, which asks for the file; the path would come too late
             // after it.
             t.User().answerOpenFile(path);
             w->cmd0_Click();
             // Number and name are entered after the file has been read and before SaveKit. The
             // query finds the kit by this number, so no kit of the fixture may carry it.
             w->tbKitPN->setText(Q("KIT.ROLE"));
             w->tbKitKN->setText(Q("Кит роли"));
             w->SaveKit();
             // If the window has already gone, data() is null and the delete does nothing;
             // otherwise it is closed here, so that it doesn't stay open for the next action.
             delete w.data();
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'KIT.ROLE' AND EXISTS (SELECT 1 FROM SpcR WHERE SpcR.AssmID = "
           "DSI.ID)"),
         {Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT ID, 'KIT.ROLE', 'Кит роли' FROM ClassDSI WHERE clName = "
            "'_Kit'"),
          Q("INSERT INTO SpcR (AssmID, PartID, RefDes) SELECT ID, 2, 'R1' FROM DSI WHERE PartNumb = 'KIT.ROLE'")}},
        {"kit: a new mechanical component",
         [](int m) { return Any(m, 0x200); }, // "Закачать Кит"
         // the technologist adds a mechanical component as a new analog, and writes the replacement rows
         [](int m) { return Any(m, 0x200 | 0x40) || m == 0x4500; },
         [](RoleRights&) { AddKitComponent(3, Q("DIN912-M4"), ClassOf("ClassPKIK", "Винты")); },
         Q("SELECT COUNT(*) FROM PKIK INNER JOIN D28K ON D28K.PKIID = PKIK.ID WHERE PKIK.PartNumb = 'DIN912-M4'"),
         {Q("INSERT INTO PKIK (PartNumb) VALUES ('DIN912-M5')"),
          Q("INSERT INTO D28K (PKIID, PartMnf) SELECT ID, 'DIN912-M5' FROM PKIK WHERE PartNumb = 'DIN912-M5'")},
         true}, // the analogs' windows add a mechanical component through it too
        {"kit: a new electronics component",
         [](int m) { return Any(m, 0x200); },
         [](int m) { return Any(m, 0x200 | 0x80); },
         [](RoleRights&) { AddKitComponent(4, Q("RC0603-10K"), ClassOf("ClassPKIR", "Резисторы постоянные")); },
         Q("SELECT COUNT(*) FROM PKIR INNER JOIN D28R ON D28R.PKIID = PKIR.ID WHERE PKIR.PartNumb = 'RC0603-10K'"),
         {Q("INSERT INTO PKIR (PartNumb) VALUES ('RC0603-1K')"),
          Q("INSERT INTO D28R (PKIID, PartMnf) SELECT ID, 'RC0603-1K' FROM PKIR WHERE PartNumb = 'RC0603-1K'")}},
        {"kit or catalogue: a new material",
         [](int m) { return Any(m, 0x300); }, // the kit window, or the catalogue's materials tab
         [](int m) { return Any(m, 0x300); },
         [](RoleRights&) { AddKitComponent(5, Q("Круг 10 Ст45"), ClassOf("ClassMaterial", "Материал")); },
         Q("SELECT COUNT(*) FROM Material INNER JOIN D28M ON D28M.PKIID = Material.ID WHERE Material.PartNumb = 'Круг 10 Ст45'"),
         {Q("INSERT INTO Material (PartNumb, MU) VALUES ('Круг 12 Ст45', 'кг')"),
          Q("INSERT INTO D28M (PKIID, PartMnf) SELECT ID, 'Круг 12 Ст45' FROM Material WHERE PartNumb = 'Круг 12 Ст45'")}},
        // the components window: documents with bit 9, assemblies, parts and mechanical components
        // with bit 6, electronics with bit 7, materials with bit 8
        {"catalogue: documents",
         [](int m) { return Any(m, 0x200); },
         // the catalogue of assemblies and parts (bit 6) writes every item, documents included; the
         // signers, the stamps and the code links write their columns only
         [](int m) { return ItemCatalogue(m); },
         [](RoleRights&) { CatalogueRename(1, "АБВГ.685621.001СБ", "АБВГ.685621.002СБ"); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'АБВГ.685621.002СБ'"),
         {Q("UPDATE DSI SET Descript = 'x' WHERE PartNumb = 'АБВГ.685621.001СБ'"),
          Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT ClassID, 'АБВГ.685621.003СБ', 'Жгут' FROM DSI WHERE "
            "PartNumb = 'АБВГ.685621.001СБ'"),
          Q("DELETE FROM DSI WHERE PartNumb = 'АБВГ.685621.003СБ'")}},
        {"catalogue: assemblies and parts",
         [](int m) { return Any(m, 0x40); },
         [](int m) { return Any(m, 0x40); }, // the documents' catalogue (bit 9) keeps an assembly's columns
         [](RoleRights&) { CatalogueRename(3, "АБВГ.715151.001", "АБВГ.715151.009"); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'АБВГ.715151.009'"),
         {Q("UPDATE DSI SET Descript = 'x' WHERE PartNumb = '" PLANKA "'"),
          Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT ClassID, 'АБВГ.745422.003', 'Планка' FROM DSI WHERE "
            "PartNumb = '" PLANKA "'"),
          Q("DELETE FROM DSI WHERE PartNumb = 'АБВГ.745422.003'")}},
        {"catalogue: mechanical components",
         [](int m) { return Any(m, 0x40); },
         [](int m) { return Any(m, 0x40); },
         [](RoleRights&) { CatalogueRename(4, "Гайка М3-6H.5.016 ГОСТ 5927-70", "Гайка М3-6H.8.016 ГОСТ 5927-70"); },
         Q("SELECT COUNT(*) FROM PKIK WHERE PartNumb = 'Гайка М3-6H.8.016 ГОСТ 5927-70'"),
         {Q("UPDATE PKIK SET Descript = 'x' WHERE ID IN (SELECT PKIID FROM D28K)"), Q("DELETE FROM PKIK WHERE PartNumb = 'нет'")}},
        {"catalogue: a new mechanical component",
         [](int m) { return Any(m, 0x40); },
         // the kit window adds them too, and a new analog of the analogs' windows
         [](int m) { return Any(m, 0x40 | 0x200) || rights::HasAnalogRight(m); },
         [](RoleRights&) { CatalogueAdd(4, "Винты", "Винт М5-6gх12 новый", "В5Н"); },
         Q("SELECT COUNT(*) FROM PKIK WHERE PartNumb = 'Винт М5-6gх12 новый' AND KodName = 'В5Н'"),
         {Q("INSERT INTO PKIK (PartNumb, KodName) VALUES ('Винт М5-6gх12 новый', 'В5Н')")}},
        {"catalogue: delete a mechanical component",
         [](int m) { return Any(m, 0x40); },
         [](int m) { return Any(m, 0x40); },
         [](RoleRights& t) {
             // Puts in the row that is about to be deleted. Without it the NOT EXISTS in the query
             // would hold before the action and the check would prove nothing. The class is copied
             // from an existing component, the one with the lowest ID that has a class, so that
             // the new row belongs to a real class.
             t.Prepare("INSERT INTO PKIK (ClassID, PartNumb, KodName) SELECT ClassID, '" SPARE_SCREW "', 'ЛИШН' FROM "
                       "PKIK WHERE ID = (SELECT MIN(ID) FROM PKIK WHERE ClassID IS NOT NULL)");
             CatalogueDelete(t.User(), 4, SPARE_SCREW);
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" EXEC02 "' AND NOT EXISTS (SELECT 1 FROM PKIK WHERE PartNumb = '"
           SPARE_SCREW "')"),
         {Q("DELETE FROM PKIK WHERE PartNumb = '" SPARE_SCREW "'")}},
        {"catalogue: a new electronics component",
         [](int m) { return Any(m, 0x80); },
         [](int m) { return Any(m, 0x80 | 0x200); },
         [](RoleRights&) { CatalogueAdd(5, "Резисторы постоянные", "Р1-12-0,25-1 кОм ±5%", "R1K-025"); },
         Q("SELECT COUNT(*) FROM PKIR WHERE PartNumb = 'Р1-12-0,25-1 кОм ±5%' AND KodName = 'R1K-025'"),
         {Q("INSERT INTO PKIR (PartNumb, KodName) VALUES ('Р1-12-0,25-1 кОм ±5%', 'R1K-025')")}},
        {"catalogue: electronics components",
         [](int m) { return Any(m, 0x80); },
         [](int m) { return Any(m, 0x80); },
         [](RoleRights&) { CatalogueRename(5, "Р1-12-0,125-4,7 кОм ±5%", "Р1-12-0,125-4,7 кОм ±1%"); },
         Q("SELECT COUNT(*) FROM PKIR WHERE PartNumb = 'Р1-12-0,125-4,7 кОм ±1%'"),
         {Q("UPDATE PKIR SET Descript = 'x' WHERE ID IN (SELECT PKIID FROM D28R)"), Q("DELETE FROM PKIR WHERE PartNumb = 'нет'")}},
        {"catalogue: materials",
         [](int m) { return Any(m, 0x100); },
         [](int m) { return Any(m, 0x100); },
         [](RoleRights&) { CatalogueRename(6, "Полиамид ПА-6 блочный", "Полиамид ПА-6 литой"); },
         Q("SELECT COUNT(*) FROM Material WHERE PartNumb = 'Полиамид ПА-6 литой'"),
         {Q("UPDATE Material SET Descript = 'x' WHERE PartNumb = '" STEEL "'"), Q("UPDATE DSIM SET Descript = 'x'"),
          Q("DELETE FROM Material WHERE PartNumb = 'нет'")}},
        // the classes window: own items and mechanical components with bit 3, electronics with bit
        // 4, materials with bit 8
        {"classes: own items and mechanical components",
         [](int m) { return Any(m, 0x8); },
         [](int m) { return Any(m, 0x8); },
         [](RoleRights&) { ClassRename(3, "Деталь", "Прокладки", "Прокладки и уплотнения"); },
         Q("SELECT COUNT(*) FROM ClassDSI WHERE clName = 'Прокладки и уплотнения'"),
         {Q("INSERT INTO ClassDSI (clGroup, clName) VALUES ('Деталь', 'Новые')"),
          Q("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Шайбы новые')")}},
        {"classes: a new class of mechanical components",
         [](int m) { return Any(m, 0x8); },
         [](int m) { return Any(m, 0x8); },
         [](RoleRights&) { ClassAdd(4, "Крепеж", "Шпильки"); },
         Q("SELECT COUNT(*) FROM ClassPKIK WHERE clName = 'Шпильки' AND clGroup = 'Крепеж'"),
         {Q("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Шпильки')")}},
        {"classes: delete a class of mechanical components",
         [](int m) { return Any(m, 0x8); },
         [](int m) { return Any(m, 0x8); },
         [](RoleRights& t) {
             // A class of its own for the deletion, made anew here: no component belongs to it,
             // and until ClassDelete has worked the query gives 0.
             t.Prepare("INSERT INTO ClassPKIK (clGroup, clName) VALUES ('Крепеж', 'Дюбели')");
             ClassDelete(4, "Дюбели");
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" EXEC02 "' AND NOT EXISTS (SELECT 1 FROM ClassPKIK WHERE clName = "
           "'Дюбели')"),
         {Q("DELETE FROM ClassPKIK WHERE clName = 'Дюбели'")}},
        {"classes: electronics components",
         [](int m) { return Any(m, 0x10); },
         [](int m) { return Any(m, 0x10); },
         [](RoleRights&) { ClassRename(5, "Моточные изделия", "Дроссели", "Дроссели силовые"); },
         Q("SELECT COUNT(*) FROM ClassPKIR WHERE clName = 'Дроссели силовые'"),
         {Q("INSERT INTO ClassPKIR (clGroup, clName) VALUES ('Резисторы', 'Новые')")}},
        {"classes: materials",
         [](int m) { return Any(m, 0x100); },
         [](int m) { return Any(m, 0x100); },
         [](RoleRights&) { ClassRename(6, "Лакокрасочные", "Грунтовки", "Грунтовки и шпатлевки"); },
         Q("SELECT COUNT(*) FROM ClassMaterial WHERE clName = 'Грунтовки и шпатлевки'"),
         {Q("INSERT INTO ClassMaterial (clGroup, clName) VALUES ('Материал', 'Новые')"),
          Q("INSERT INTO ClassDSIM (clGroup, clName) VALUES ('Материал', 'Новые')")}},
        {"manufacturers",
         [](int m) { return Any(m, 0x400); },
         [](int m) { return Any(m, 0x400); },
         [](RoleRights&) { PartnerRename(frmRefBookMnf::Instance(), "Murata", "Murata Manufacturing"); },
         Q("SELECT COUNT(*) FROM Mnf WHERE MnfName = 'Murata Manufacturing'"),
         {Q("INSERT INTO Mnf (MnfName) VALUES ('Новый')"), Q("UPDATE Mnf SET MnfName = 'Новый 2' WHERE MnfName = 'Новый'")}},
        {"suppliers",
         [](int m) { return Any(m, 0x800); },
         [](int m) { return Any(m, 0x800); },
         [](RoleRights&) { PartnerRename(frmRefBookSupp::Instance(), "АО «Платан»", "АО «Платан-М»"); },
         Q("SELECT COUNT(*) FROM Suppliers WHERE SuppName = 'АО «Платан-М»'"),
         {Q("INSERT INTO Suppliers (SuppName) VALUES ('Новый')"),
          Q("UPDATE Suppliers SET SuppName = 'Новый 2' WHERE SuppName = 'Новый'")}},
        // the replacement table: its views by bits 12 to 14, the supplier view (bit 15) all of them;
        // the technologist's code links of its rows (mask 0x4500 exactly)
        {"replacement table: mechanical components",
         [](int m) { return Any(m, 0x1000 | 0x8000); },
         [](int m) { return Any(m, 0x1000 | 0x8000); }, // the technologist writes their code links only
         [](RoleRights&) { ReplacementDescribe(1, "Проверено"); },
         Q("SELECT COUNT(*) FROM D28K WHERE Descript = 'Проверено'"),
         {Q("UPDATE D28K SET PartSupp = 'x' WHERE ID IN (SELECT PartID FROM SpcK)")}},
        {"replacement table: electronics components",
         [](int m) { return Any(m, 0x2000 | 0x8000); },
         [](int m) { return Any(m, 0x2000 | 0x8000); }, // the technologist writes their code links only
         [](RoleRights&) { ReplacementDescribe(2, "Проверено"); },
         Q("SELECT COUNT(*) FROM D28R WHERE Descript = 'Проверено'"),
         {Q("UPDATE D28R SET PartSupp = 'x' WHERE ID IN (SELECT PartID FROM SpcR)")}},
        {"replacement table: materials",
         [](int m) { return Any(m, 0x4000 | 0x8000); },
         [](int m) { return Any(m, 0x4000 | 0x8000) || m == 0x4500; },
         [](RoleRights&) { ReplacementDescribe(3, "Проверено"); },
         Q("SELECT COUNT(*) FROM D28M WHERE Descript = 'Проверено'"),
         {Q("UPDATE D28M SET PartSupp = 'x' WHERE ID IN (SELECT PartID FROM SpcM)"), Q("UPDATE D28C SET PartSupp = 'x'")}},
        {"replacement table: a manufacturer's code",
         [](int m) { return Any(m, 0x1000); },
         [](int m) { return Any(m, 0x1000 | 0x8000); }, // the technologist writes their code links only
         [](RoleRights& t) {
             // Copies row 9, but takes the manufacturer of row 2 and a code of its own. The action
             // then has a row to rename that the other actions, which name rows 2 and 9 by ID,
             // don't depend on. It is inserted before the view is opened so that the list can show
             // it.
             t.Prepare("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) SELECT PKIID, "
                       "(SELECT MnfID FROM D28K WHERE ID = 2), '" MNF_CODE "', SuppID, '<>', StatID, '<>' FROM D28K WHERE ID = 9");
             frmRefBookD28* w = ReplacementView(1, false);
             // The new row's ID isn't known, so the row is found by its code in column 6, and the
             // ID is then read from the row's caption.
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemText(6, r) == Q(MNF_CODE)) {
                     // The suffix is joined to MNF_CODE by the compiler, which works because the
                     // macro is a string literal. The query looks for the joined code, so the
                     // inserted row by itself doesn't satisfy it.
                     ReplacementCommit(w, w->LV.ItemCaption(r).toLongLong(), 6, MNF_CODE "-A2");
                     // Leaves the loop as soon as the cell is written, since r and the count
                     // belong to the list as it was before the commit.
                     break;
                 }
         },
         Q("SELECT COUNT(*) FROM D28K WHERE PartMnf = '" MNF_CODE "-A2'"),
         {Q("UPDATE D28K SET PartMnf = 'x' WHERE PartMnf = '" MNF_CODE "'")}},
        {"replacement table: a supplier row added",
         [](int m) { return Any(m, 0x8000); }, // a supplier picked in the supplier view
         [](int m) { return Any(m, 0x1000 | 0x8000 | 0x200) || m == 0x4500; },
         [](RoleRights&) { ReplacementCommit(ReplacementView(1, true), 2, 7, NEW_SUPPLIER); },
         Q("SELECT COUNT(*) FROM D28K WHERE PartMnf = 'DIN 7985 M3x8' AND SuppID = (SELECT ID FROM Suppliers WHERE "
           "SuppName = '" NEW_SUPPLIER "')"),
         {Q("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) SELECT PKIID, MnfID, PartMnf, "
            "(SELECT ID FROM Suppliers WHERE SuppName = '" NEW_SUPPLIER "'), '<>', StatID, '<>' FROM D28K WHERE ID = 2")}},
        {"replacement table: a row deleted",
         [](int m) { return Any(m, 0x1000); }, // the supplier view keeps the manufacturers' rows
         // the supplier view deletes suppliers' rows; the technologist writes code links only
         [](int m) { return Any(m, 0x1000 | 0x8000); },
         [](RoleRights& t) {
             // As with the deleted screw, the row to delete is put in first, so that its absence
             // afterwards means something. It is a copy of row 9 under a separate code, and row 9
             // itself stays for the code link action.
             t.Prepare("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) SELECT PKIID, MnfID, "
                       "'" SPARE_CODE "', SuppID, '<>', StatID, '<>' FROM D28K WHERE ID = 9");
             frmRefBookD28* w = ReplacementView(1, false);
             // Goes through the whole list without a break, because it also clears: a row with
             // another code is set to unselected, so a selection left from earlier can't be
             // deleted along with the spare row.
             for (int r = 0; r < w->LV.count(); ++r)
                 w->LV.ItemSelected(r, w->LV.ItemText(6, r) == Q(SPARE_CODE));
             // The confirmation is answered just where the window grants its edit right.
             // DeleteItem is called either way, which leaves it to the window to turn the role
             // down.
             if (w->EditRight())
                 t.User().answerMsg(ui::vbYes, Q("Вы уверены"));
             w->DeleteItem();
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" EXEC02 "' AND NOT EXISTS (SELECT 1 FROM D28K WHERE PartMnf = '"
           SPARE_CODE "')"),
         {Q("DELETE FROM D28K WHERE PartMnf = '" SPARE_CODE "'")}},
        {"the journal: a change notice's number",
         [](int m) { return Any(m, 0x200); },
         nullptr,
         [](RoleRights& t) {
             // a row of the day the window shows first, dated by the program's own clock
             t.Prepare(QStringLiteral("INSERT INTO LogSpc ([Date], SpcTabl, AssmPN, AssmKN, ActionID, PozN, PartPN, Author, "
                                      "NomerIzv) VALUES (%1, 3, '" EXEC02 "', 'Блок', 1, '10', 'Винт', 'ivanov', '<>')")
                           .arg(mLog::Today())
                           .toUtf8()
                           .constData());
             // Opened after the row has been inserted, so that the window loads it with the day's
             // records.
             auto* w = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
             // ASSERT_NE returns from the function it stands in, which here is the lambda and not
             // the whole test. It needs a void return type, so the lambda can't be made to return
             // a value while this stands.
             ASSERT_NE(w, nullptr);
             w->StBarLV_PanelClick(4); // the mechanical components' lines
             // Column 12 shows the notice's number, and '<>' is what the prepared row was given
             // there. The first such row is edited and the loop ends, as the query wants one row
             // with the new number and a second edit would make it 2.
             for (int r = 0; r < w->LV->count(); ++r)
                 if (w->LV->ItemText(12, r) == Q("<>")) {
                     // The cell is opened, the text put into its editor and the edit ended, in
                     // that order. The editor belongs to the cell last opened, so text set before
                     // StartLVCedit wouldn't be meant for this row.
                     w->StartLVCedit(r, 12);
                     w->cbEdit->setEditText(Q("ИИ-17"));
                     w->EndLVCedit(false);
                     break;
                 }
             // The window was opened for this action and is destroyed with it, unlike the
             // reference books below, which are reached through Instance() and left alone.
             delete w;
         },
         Q("SELECT COUNT(*) FROM LogSpc WHERE NomerIzv = 'ИИ-17'"),
         {Q("UPDATE LogSpc SET NomerIzv = 'x'")}},
        {"replacement table: the technologist's code link",
         [](int m) { return m == 0x4500; }, // its column 13, whatever the table's edit right
         [](int m) { return Any(m, 0x1000 | 0x8000) || m == 0x4500; },
         [](RoleRights&) {
             // The list is the one of mechanical components, where row 9 of D28K is found by the
             // ID in its caption.
             frmRefBookD28* w = ReplacementView(1, false);
             for (int r = 0; r < w->LV.count(); ++r) {
                 if (w->LV.ItemCaption(r).toLongLong() != 9)
                     continue;
                 // Makes column 13 the current cell before the double click, passing on what the
                 // list itself says about whether that cell can be edited.
                 w->LV_NewCell(r, 13, w->LV.CellEditable(r, 13), -1);
                 // The chooser's answer is set up before the double click that brings the chooser
                 // up, and just for the exact mask 0x4500. The double click below is made for the
                 // other masks too, where the code has to stay as it was.
                 if (Ses().UserRights == 0x4500)
                     WhenCodeChooserUp(FREE_CODE);
                 w->LV_DblClick(r, 13, 1);
                 break;
             }
         },
         Q("SELECT COUNT(*) FROM D28K WHERE ID = 9 AND ExtIDlink = '" FREE_CODE "'"),
         {Q("UPDATE D28K SET ExtIDlink = '" FREE_CODE "' WHERE ID = 9")}},
        {"technological data",
         [](int m) { return m == 0x4500; }, // Shift+T of the lists
         [](int m) { return m == 0x4500; },
         [](RoleRights&) {
             // an assembly's labour, typed into the window the lists open and saved with its button
             WhenTechDataUp([](frmTechData* w) {
                 // Typed with a decimal comma, as a user would; the query compares with 3.5, so
                 // the window's reading of the comma is tested as well.
                 w->tbTrud->setText(Q("3,5"));
                 w->cmdOK->click();
             });
             // The handler above must be in place before this call, because the window it fills in
             // and closes with OK is the one opened from here.
             mTechnolog::SetTechData(ItemID(EXEC02));
         },
         Q("SELECT COUNT(*) FROM TechDataD INNER JOIN DSI ON DSI.ID = TechDataD.SpcID WHERE DSI.PartNumb = '" EXEC02 "' "
           "AND TechDataD.Trud = 3.5"),
         {Q("INSERT INTO TechDataD (SpcID, Trud, TechDsc) SELECT ID, 1, 'x' FROM DSI WHERE PartNumb = '" EXEC02 "'"),
          Q("UPDATE TechDataC SET Trud = 2, Zagotovka = 'Лист', LWH = '1x2x3'"), Q("DELETE FROM TechDataM")}},
        {"densities",
         [](int m) { return Any(m, 0x4500); }, // the technologist's menu
         [](int m) { return Any(m, 0x4500); },
         [](RoleRights&) {
             frmRefBookDensity* w = frmRefBookDensity::Instance();
             // Found by the name in column 1. The value is typed with a comma into column 2 and
             // has to reach the table as the number 7.9. There is no break, so a second row of
             // that name would be changed as well and the count would no longer be 1.
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemText(1, r) == Q("Сталь")) {
                     w->StartLVCedit(r, 2);
                     w->SetEditorText(Q("7,9"));
                     w->EndLVCedit(false);
                 }
         },
         Q("SELECT COUNT(*) FROM Density WHERE DenName = 'Сталь' AND DenVal = 7.9"),
         {Q("INSERT INTO Density (DenName, DenVal) VALUES ('Бронза', 8.8)"),
          Q("UPDATE Density SET DenVal = 7.9 WHERE DenName = 'Сталь'"), Q("DELETE FROM Density WHERE DenName = 'Сталь'")}},
        {"a new density",
         [](int m) { return Any(m, 0x4500); },
         [](int m) { return Any(m, 0x4500); },
         [](RoleRights&) {
             // a new row, its name and its value typed into their cells
             frmRefBookDensity* w = frmRefBookDensity::Instance();
             // Adds the row to the list; it has to come before the loop, which looks for a row
             // whose caption is "0" instead of an ID from the table.
             w->AddNewItem();
             // If no row has the caption "0", nothing is typed and the lambda simply ends.
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemCaption(r) == Q("0")) {
                     // Name first, then value, in the same row r. Both pairs are of the type
                     // std::pair<int, const char*>; a braced list in a for loop needs one common
                     // type, so a number in place of the second text wouldn't compile.
                     for (const auto& [col, text] : {std::pair{1, "Бронза"}, std::pair{2, "8,8"}}) {
                         w->StartLVCedit(r, col);
                         w->SetEditorText(Q(text));
                         w->EndLVCedit(false);
                     }
                     // One new row is filled in; after that the caption that marked it may no
                     // longer be what the loop compares with.
                     break;
                 }
         },
         Q("SELECT COUNT(*) FROM Density WHERE DenName = 'Бронза' AND DenVal = 8.8"),
         {Q("INSERT INTO Density (DenName, DenVal) VALUES ('Бронза', 8.8)")}},
        {"delete a density",
         [](int m) { return Any(m, 0x4500); },
         [](int m) { return Any(m, 0x4500); },
         [](RoleRights&) {
             frmRefBookDensity* w = frmRefBookDensity::Instance();
             // Selects the one name and clears the rest, as in the replacement table. There is no
             // Prepare here, so this density has to be in the fixture, or the query would give 1
             // without a deletion.
             for (int r = 0; r < w->LV.count(); ++r)
                 w->LV.ItemSelected(r, w->LV.ItemText(1, r) == Q(UNUSED_DENSITY));
             w->DeleteItem();
         },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" EXEC02 "' AND NOT EXISTS (SELECT 1 FROM Density WHERE DenName = '"
           UNUSED_DENSITY "')"),
         {Q("DELETE FROM Density WHERE DenName = '" UNUSED_DENSITY "'")}},
        {"base unit of a used material",
         [](int m) { return Any(m, 0x100); }, // the catalogue's materials tab
         [](int m) { return Any(m, 0x100); },
         [](RoleRights&) {
             // This is the ID in Material. Lines don't refer to it directly: SpcC.PartID is an ID
             // of D28M, whose PKIID leads to Material, as the raw statements below spell out.
             // Passing a line's PartID to the window would name another record.
             const qint64 id = IdOf(Q("SELECT ID FROM Material WHERE PartNumb = '" STEEL "'"));
             frmChangeBaseMU* d = frmChangeBaseMU::Instance();
             d->CurrPN(Q(STEEL));
             d->CurrKN(Db().OpenRecordset(Q("SELECT KodName FROM Material WHERE ID = ?"), {id}).Fields(0).toString());
             // The factor from the old unit to the new one: 1 кг is 1000 г. The line of 0.13 кг
             // becomes 130 г and the blank mass in TechDataC 138 г, which is 0.138 × 1000. The
             // query allows 0.01 to either side, because the product of stored fractions need not
             // be exact.
             d->tbK->setText(Q("1000"));
             d->lbOld->setText(Q("кг"));
             d->lbNew->setText(Q("г"));
             // The ID is given to the window as well as to ChangeAssmMU, and before it, together
             // with the number, name, factor and both units, so that the write finds the form
             // complete.
             d->CurrPKIID(id);
             // One call changes the material's unit, its lines and their technological data, and
             // the query wants these together: Material.MU, the amount in SpcC and MassaZ in
             // TechDataC. A unit changed without its quantities gives 0.
             d->ChangeAssmMU(id);
         },
         Q("SELECT COUNT(*) FROM Material WHERE PartNumb = '" STEEL "' AND MU = 'г' AND EXISTS (SELECT 1 FROM SpcC "
           "INNER JOIN DSI ON DSI.ID = SpcC.AssmID WHERE DSI.PartNumb = '" KRONSHTEIN "' AND SpcC.MU = 'г' AND "
           "SpcC.Amount > 129.99 AND SpcC.Amount < 130.01) AND EXISTS (SELECT 1 FROM (TechDataC INNER JOIN SpcC ON "
           "SpcC.ID = TechDataC.SpcID) INNER JOIN DSI ON DSI.ID = SpcC.AssmID WHERE DSI.PartNumb = '" KRONSHTEIN "' "
           "AND TechDataC.MU = 'г' AND TechDataC.MassaZ > 137.99 AND TechDataC.MassaZ < 138.01)"),
         // its journal row and the material's new unit first, then the material's lines and their data
         {Q("INSERT INTO LogItem (ItemTabl, ItemID, ItemPN, ActionID, Old, New, Author, [Date], [Time]) SELECT 5, ID, "
            "PartNumb, 28, 'кг', 'г', '<login>', <today>, <time> FROM Material WHERE PartNumb = '" STEEL "'"),
          Q("UPDATE Material SET MU = 'г' WHERE PartNumb = '" STEEL "'"),
          Q("UPDATE SpcC SET Amount = 120, MU = 'г' WHERE PartID IN (SELECT D28M.ID FROM D28M INNER JOIN Material ON "
            "Material.ID = D28M.PKIID WHERE Material.PartNumb = '" STEEL "')"),
          Q("UPDATE SpcM SET Amount = 50, MU = 'г' WHERE PartID IN (SELECT D28M.ID FROM D28M INNER JOIN Material ON "
            "Material.ID = D28M.PKIID WHERE Material.PartNumb = '" STEEL "')"),
          Q("UPDATE TechDataC SET MassaZ = 138, MU = 'г' WHERE SpcID IN (SELECT SpcC.ID FROM (SpcC INNER JOIN D28M ON "
            "D28M.ID = SpcC.PartID) INNER JOIN Material ON Material.ID = D28M.PKIID WHERE Material.PartNumb = '" STEEL "')"),
          Q("UPDATE TechDataM SET MassaZ = 30, MU = 'г' WHERE SpcID IN (SELECT SpcM.ID FROM (SpcM INNER JOIN D28M ON "
            "D28M.ID = SpcM.PartID) INNER JOIN Material ON Material.ID = D28M.PKIID WHERE Material.PartNumb = '" STEEL "')")}},
        // an approved item renamed by its catalogue: its item journal row first, then the number (last:
        // the other actions name the board by its number)
        {"catalogue: an approved board renamed",
         [](int m) { return Any(m, 0x40); },
         [](int m) { return Any(m, 0x40); },
         [](RoleRights&) { CatalogueRename(2, BOARD, "АБВГ.469535.012"); },
         Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'АБВГ.469535.012' AND Signature = 4 AND EXISTS (SELECT 1 FROM LogItem "
           "WHERE Old = '" BOARD "' AND New = 'АБВГ.469535.012')"),
         {Q("INSERT INTO LogItem (ItemTabl, ItemID, ItemPN, ItemKN, ActionID, Old, New, Author, [Date], [Time]) SELECT 2, ID, "
            "PartNumb, KodName, 1, PartNumb, 'АБВГ.469535.012', '<login>', <today>, <time> FROM DSI WHERE PartNumb = '" BOARD "'"),
          Q("UPDATE DSI SET PartNumb = 'АБВГ.469535.012' WHERE PartNumb = '" BOARD "'")}},
    };
    return actions;
}

} // namespace
