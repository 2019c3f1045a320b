// Every write entry point of the specification lists and windows, run as a user whose rights mask
// lacks the right: no table of the database may change. The same entry points run with every right
// do change a table, so that no case passes only because it never reached its write.
#include "EditFixture.h"

#include "catalogue/frmRefBookComp.h"
#include "mainwindow/mSign.h"
#include "replacement/ReplacementCalls.h"
#include "replacement/frmD28.h"
#include "replacement/frmRefBookD28.h"
#include "specedit/frmMultyAssmInsert.h"
#include "specedit/frmMultyInsert.h"
#include "specedit/mSpcEdit2.h"
#include "startup/Collections.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <map>

namespace {

// Answers every box with its first button (Yes, OK) and every input with "1": a missing check shows
// itself by the write it lets through.
class YesUi : public ScriptedUi {
public:
    // Takes the first answer the box offers, or vbOK when it offers none, so a box never stops a
    // case. The text is kept first, as it may explain why nothing was written.
    int messageBox(const ui::MessageRequest& box) override
    {
        texts << box.text;
        const std::vector<int> a = box.answers();
        return a.empty() ? ui::vbOK : a.front();
    }
    // Returning true stands for a confirmed input, so the calling code goes on with "1" as if the
    // user had typed it.
    bool inputBox(const ui::InputRequest&, QString& text) override
    {
        text = QStringLiteral("1");
        return true;
    }
    // Joined with " | " into the failure message when a case that must write leaves the tables
    // unchanged: the last box usually tells where it turned back.
    QStringList texts;
};

// Declared ahead because WriteCase names it in the signature of run, while the fixture itself is
// defined after the struct.
class RightsTable;
// One row of the table of cases. The name appears only in failure messages; the test's own name is
// built from the row's index.
struct WriteCase {
    const char* name;
    std::function<void(RightsTable&)> run;
    // The windows' own tests show their deletes with the right; here only the refusal is run.
    bool provenWithRight = true;
};

// The parameter pairs an index into Cases() with a rights mask, so each case runs once per mask,
// on a fixture of its own.
class RightsTable : public EditFixture, public ::testing::WithParamInterface<std::tuple<size_t, int>> {
public:
    // The cases are written outside the class.
    using EditFixture::Line;
    using EditFixture::Loaded;
    using EditFixture::rowOf;
    using SpcFixture::Ctx;
    using SpcFixture::List;

    void SetUp() override
    {
        // The base goes first: the inserts below need its open database and refer to its rows,
        // such as component 100, whose ClassID they copy.
        EditFixture::SetUp();
        user = std::make_unique<YesUi>();
        // Free rows a delete may take: no specification line and no supplier row uses them.
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) "
                   "VALUES (105, (SELECT ClassID FROM PKIK WHERE ID = 100), 'Шайба 3', 'ШБ3', '1')"));
        // Row 210 belongs to component 105. One replacement case opens the window for 105, the
        // other looks for the caption 210, so both depend on these numbers.
        d28("D28K", 210, 105, 901, "DIN125-3");
        // Component 106 gets no D28K row and is the target of the catalogue delete, which finds it
        // by the text of column 4, not by its ID.
        db->exec(Q("INSERT INTO PKIK (ID, ClassID, PartNumb, KodName, K1) "
                   "VALUES (106, (SELECT ClassID FROM PKIK WHERE ID = 100), 'Шайба 4', 'ШБ4', '1')"));
        // The part number the "In-cell part number" case types over that of part 30; it has to
        // exist for the change to find a part.
        dsi(32, clsPart, "АБВГ.7", "Планка");
        db->exec(Q("DELETE FROM TechDataC"));
        line("SpecDSI", 13, 60, "9"); // АБВГ.10 holds the kit
    }
    void TearDown() override
    {
        // Events still queued are delivered while the windows they are meant for exist; the
        // deletes below come after.
        QCoreApplication::processEvents();
        delete frmRefBookD28::Loaded();
        delete frmRefBookComp::Loaded();
        for (QWidget* w : Ses().colD28.Items())
            delete w;
        // Both dialog pointers stay null unless a case opened that dialog, and deleting null does
        // nothing.
        delete insertDlg;
        delete groupDlg;
        // Objects released with deleteLater() wait for an event loop to take them, and none runs
        // here, so their deferred deletes are forced now, before the base takes the database away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The session outlives the fixture: a component left as copied by one case would otherwise
        // be pasted or inserted by the next.
        Ses().CopyMI = FCDRec();
        Ses().CopyComp = ComponentInfo();
        // The designator case points this at a list of its own test, which must not be reached
        // through the global once that test is over.
        Ctl().LVActive = nullptr;
        user.reset();
        EditFixture::TearDown();
    }

    // Every row of every table, as text.
    std::map<QString, QStringList> Snapshot()
    {
        std::map<QString, QStringList> out;
        // Takes the name with or without an opening bracket: "CREATE TABLE [SpcM] (" and "create
        // table SpcM (" both give SpcM, since \w+ stops at the bracket or blank.
        static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+\\[?(\\w+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        for (const QString& st : TestDb::schemaStatements()) {
            // Schema statements that create no table, such as an index, do not match and are
            // passed over. Taking the names from the schema means a new table is watched without a
            // change here.
            const auto m = create.match(st);
            if (!m.hasMatch())
                continue;
            const QString table = m.captured(1);
            QStringList rows;
            dao::Recordset rs = Db().OpenRecordset(QStringLiteral("SELECT * FROM ") + table);
            for (; !rs.Eof(); rs.MoveNext()) {
                QStringList f;
                for (int i = 0; i < rs.FieldCount(); ++i)
                    f << rs.Fields(i).toString();
                // The separator keeps the column borders: without it the fields "1", "23" and
                // "12", "3" would give the same text, and a change between them would go unseen.
                rows << f.join(QChar(0x1f));
            }
            // The query has no ORDER BY, so the rows may come in another order the second time.
            // Sorting makes the comparison depend on content alone, and equal rows still count
            // separately.
            rows.sort();
            out[table] = rows;
        }
        return out;
    }
    // Names the tables whose rows differ. Both snapshots take their keys from the same schema
    // statements, so at() finds each table of the first in the second; a missing one would throw.
    static QStringList Changed(const std::map<QString, QStringList>& a, const std::map<QString, QStringList>& b)
    {
        QStringList out;
        for (const auto& [t, rows] : a)
            if (b.at(t) != rows)
                out << t;
        return out;
    }

    // ---- helpers of the cases
    cListView& AssmList(SpcCtx& c) { return Filled(c); }
    // A part's materials are shown in a list of type 7 and filled by FillLVSpcP, unlike an
    // assembly's lines, which come through Filled().
    cListView& PartList(SpcCtx& c)
    {
        cListView& LV = List(true);
        LV.CurrDataType(7);
        mSpcEdit::FillLVSpcP(c.Spc, LV, 0);
        return LV;
    }
    // Leaves exactly one row selected and makes it the current one too, so a delete acts on the
    // same row whether it reads the selection or the current item.
    void Select(cListView& LV, int row)
    {
        for (int i = 0; i < LV.count(); ++i)
            LV.ItemSelected(i, i == row);
        LV.SetSelectedItem(row, true);
    }
    // Types text into a cell as the user would. The cases use column 4 for the position, 6 for the
    // part number, 8 for the amount and 10 for the note; type is the row's component type, 2 for a
    // part.
    void Edit(SpcCtx& c, cListView& LV, int row, int col, const char* text, int type)
    {
        QString t = Q(text);
        mSpcEdit::EndEditSpc(c, row, col, LV, t, type, 0);
    }
    // The where-used calls return an error text, and empty means success. Their transaction is
    // opened and closed here: either branch ends it, as the test later checks that none is left
    // open.
    void InTransaction(const std::function<QString()>& write)
    {
        Ses().WS->BeginTrans();
        if (write().isEmpty())
            Ses().WS->CommitTrans();
        else
            Ses().WS->Rollback();
    }
    // Before and After both start as the stored line, so a case that changes it only adds the
    // field with its old and new value, and a delete adds nothing.
    SpcEditRequest Request(int tab, qint64 assm, qint64 part, const char* execPN)
    {
        SpcEditRequest r;
        r.Before = Line(tab, assm, part);
        r.After = r.Before;
        r.ExecPN = Q(execPN);
        return r;
    }

    std::unique_ptr<YesUi> user;
    frmMultyInsert* insertDlg = nullptr;
    frmMultyAssmInsert* groupDlg = nullptr;
};

// The list is built on the first call and then shared by the suite's range and the test body, so
// an index means the same case in both. A case inserted in the middle renumbers the tests after
// it.
const std::vector<WriteCase>& Cases()
{
    static const std::vector<WriteCase> cases = {
        {"Delete in an assembly's list",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             t.Select(LV, t.rowOf(LV, "30", "2"));
             mSpcEdit::DeleteSpcRecords(c, LV);
         }},
        {"Delete in a part's materials",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(30, "АБВГ.5", "Деталь");
             cListView& LV = t.PartList(c);
             t.Select(LV, 0);
             mSpcEdit::DeleteSpcRecords(c, LV);
         }},
        {"Where-used delete",
         [](RightsTable& t) {
             SpcEditRequest r = t.Request(2, 12, 31, "АБВГ.1-02");
             t.InTransaction([&] { return mSpcEdit::DeleteSpcRecord(r); });
         }},
        {"Where-used change of an assembly line",
         [](RightsTable& t) {
             SpcEditRequest r = t.Request(2, 12, 30, "АБВГ.1-02");
             r.Field = Q("Amount");
             r.OldValue = 1;
             r.NewValue = 5;
             t.InTransaction([&] { return mSpcEdit::UpdateSpcRecord(r, true); });
         }},
        {"Where-used change of a part's material",
         [](RightsTable& t) {
             SpcEditRequest r = t.Request(7, 30, 204, "АБВГ.5");
             r.Field = Q("Amount");
             // The fixture stores 0.5 for this material, so the request describes a change from
             // the current value, not from an outdated one.
             r.OldValue = 0.5;
             r.NewValue = 0.7;
             t.InTransaction([&] { return mSpcEdit::UpdateSpcPRecord(r, true); });
         }},
        {"In-cell amount",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             t.Edit(c, LV, t.rowOf(LV, "30", "2"), 8, "5", 2);
         }},
        {"In-cell position",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             t.Edit(c, LV, t.rowOf(LV, "30", "2"), 4, "4", 2);
         }},
        {"In-cell part number",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             t.Edit(c, LV, t.rowOf(LV, "30", "2"), 6, "АБВГ.7", 2);
         }},
        {"In-cell note",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             t.Edit(c, LV, t.rowOf(LV, "30", "2"), 10, "примечание", 2);
         }},
        {"In-cell format through the list's commit",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             cListView& LV = t.AssmList(c);
             mSpcEdit::CommitCellEdit(c, LV, t.rowOf(LV, "30", "2"), 5, Q("A2"));
         }},
        {"In-cell amount of a part's material",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(30, "АБВГ.5", "Деталь");
             cListView& LV = t.PartList(c);
             // Typed with a decimal comma, as a user would; row 0 is the part's only material
             // line.
             QString text = Q("0,7");
             mSpcEdit::EndEditSpcP(c, 0, 8, LV, text, 0);
         }},
        {"Pending row completed in the list",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(13, "АБВГ.10");
             cListView& LV = t.AssmList(c);
             // Icon 23 marks a row as pending: shown in the list but not stored yet.
             const int r = LV.AddItem(Q("31"), -1, 23);
             LV.SubItemCaption(r, 1, Q("2"));
             LV.SubItemCaption(r, 6, Q("АБВГ.6"));
             LV.SubItemCaption(r, 8, Q("1"));
             LV.SubItemIconIndex(r, 4, 23);
             // Type, part number and amount are already filled in, so the position is the last
             // value missing and typing it is what starts the write.
             t.Edit(c, LV, r, 4, "1", 2);
         }},
        {"Drop on a kit's list",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(60, "KIT.1");
             cListView& LV = t.AssmList(c);
             Ses().CopyComp = ComponentInfo();
             Ses().CopyComp.ComponentType = 3;
             Ses().CopyComp.ID = Ses().CopyComp.RecID = 200;
             Ses().CopyComp.Amount = 2;
             mSpcEdit::PasteIntoList(c, LV);
         }},
        {"Group add of an assembly line",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(13, "АБВГ.10");
             // Nothing is stored for this line yet, so only After is filled and Before keeps its
             // defaults.
             SpcEditRequest r;
             r.After.Kind = r.After.TableType = 2;
             r.After.PartID = 31;
             r.After.PozN = Q("1");
             r.After.Amount = 1;
             r.After.PN = r.After.CodePN = Q("АБВГ.6");
             mSpcEdit::AddSpcRecordGroup(r, c);
         }},
        {"Group add of a part's material",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(31, "АБВГ.6", "Деталь");
             SpcEditRequest r;
             r.After.Kind = 5;
             r.After.TableType = 7;
             r.After.PartID = 204;
             r.After.Amount = 1.0;
             r.After.MU = Q("кг");
             mSpcEdit::AddSpcPRecordGroup(r, c);
         }},
        {"Multiple insert into the selected assemblies",
         [](RightsTable& t) {
             cListView& LV = t.List(true);
             const int r = LV.AddItem(Q("13"));
             LV.ItemText(6, r, Q("АБВГ.10"));
             LV.ItemSelected(r, true);
             Ses().CopyMI = FCDRec();
             Ses().CopyMI.ComponentType = 2;
             Ses().CopyMI.ItemID = 31;
             Ses().CopyMI.TargetKind = 2;
             frmMultyAssmInsert* dlg = t.groupDlg = frmMultyAssmInsert::Instance();
             // Queued before the call that opens the dialog, because a modal dialog returns only
             // when closed: the timer fires inside its event loop, fills the amount and presses
             // OK. If the call is refused before that, the timer fires in the test's
             // processEvents(), still ahead of the second snapshot.
             QTimer::singleShot(0, dlg, [dlg] {
                 dlg->tbAmount->setText(Q("1"));
                 dlg->cmdOK->click();
             });
             mSpcEdit::CompMultyIns(LV, nullptr);
         }},
        {"Designator group insert",
         [](RightsTable& t) {
             cListView& LV = t.List(true);
             LV.AddItem(Q("201"));
             LV.SetSelectedItem(0);
             Ctl().LVActive = &LV;
             frmMultyInsert* dlg = t.insertDlg = frmMultyInsert::Instance();
             // Same device as in the group insert above: the designator is typed and OK pressed
             // from within the dialog's own loop.
             QTimer::singleShot(0, dlg, [dlg] {
                 dlg->tbRFD->setText(Q("R9"));
                 dlg->cmdOk->click();
             });
             SpcCtx c = t.Ctx(10, "АБВГ.1");
             mSpcEdit::MultyInsertPKIR(c, 201);
         }},
        {"Kit copied into a specification",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(13, "АБВГ.10");
             mSpcEdit::AddKitToSpc(c, 60);
         }},
        {"Kit add",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(60, "KIT.1");
             ComponentInfo comp;
             comp.ComponentType = 3;
             comp.ID = comp.RecID = 200;
             comp.Amount = 2;
             mSpcEdit::KitAddItem(comp, c);
         }},
        {"Kit cleared",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(60, "KIT.1");
             mSpcEdit::ClearKit(c);
         }},
        {"Bill-of-material rows moved into the kit",
         [](RightsTable& t) {
             cListView& LV = t.List(true);
             // BOM2KIT receives nothing but the list, so the owning assembly, its number and the
             // part number column have to be set on it by hand.
             LV.CurrDataType(40);
             LV.CurrSpcID(13);
             LV.CurrSpcPN(Q("АБВГ.10"));
             LV.ColIndPN(6);
             const int r = LV.AddItem(Q("100"));
             LV.ItemText(1, r, Q("3"));
             LV.ItemText(6, r, Q("Винт М3х8"));
             LV.ItemText(8, r, Q("2"));
             LV.ItemSelected(r, true);
             mSpcEdit::BOM2KIT(LV);
         }},
        {"Unit change",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(10, "АБВГ.1");
             // With the right, the stored 0.25 kg becomes 250 g, a change in both the unit and the
             // amount.
             mSpcEdit::ChangeSpcMU(c, 204, Q("кг"), Q("г"));
         }},
        {"Position change",
         [](RightsTable& t) {
             SpcCtx c = t.Loaded(12, "АБВГ.1-02");
             const SpcLine l = t.Line(2, 12, 30);
             mSpcEdit::ChangePozN(c, l, Q("2"), Q("4"));
         }},
        {"Signing",
         [](RightsTable&) {
             // Two calls share the case: without the right neither may write, while with it one
             // write is enough to pass.
             mSign::SignItem(1, 12);
             mSign::SignItem(2, 11);
         }},
        {"Approving a whole tree", [](RightsTable&) { mSign::ApproveAssmTree(21); }},
        {"Delete in the replacement table of one component",
         [](RightsTable&) {
             // ShowD28 takes no argument; the component is handed over through the session, and
             // 105 is the one SetUp gave a replacement row.
             Ses().FCD = FCDRec();
             Ses().FCD.ComponentType = 3;
             Ses().FCD.ItemID = 105;
             auto* w = qobject_cast<frmD28*>(mD28::ShowD28());
             // A failed ASSERT leaves only this lambda. The failure is recorded, but the test body
             // goes on to its snapshot.
             ASSERT_NE(w, nullptr);
             ASSERT_GT(w->LV.count(), 0);
             w->LV.ItemSelected(0, true);
             w->LV.SetSelectedItem(0, true);
             w->DeleteItem();
         }},
        {"Delete in the replacement table",
         [](RightsTable&) {
             frmRefBookD28* w = frmRefBookD28::Instance();
             w->StBarLV_PanelClick(1);
             int row = -1;
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemCaption(r) == Q("210"))
                     row = r;
             ASSERT_TRUE(row >= 0 || Ses().UserRights == -1); // the administrator's view lists other rows
             if (row < 0)
                 return;
             for (int r = 0; r < w->LV.count(); ++r)
                 w->LV.ItemSelected(r, r == row);
             w->DeleteItem();
         },
         false},
        {"Delete in the component catalogue",
         [](RightsTable&) {
             frmRefBookComp* w = frmRefBookComp::Instance();
             w->StBarLV_PanelClick(4);
             w->cbFilter[3]->setCurrentIndex(0);
             // Called directly because Qt signals no index change when the filter already stands
             // at 0, and the list would then not be refilled.
             w->cbFilter_Click(3);
             int row = -1;
             for (int r = 0; r < w->LV.count(); ++r)
                 if (w->LV.ItemText(4, r) == Q("Шайба 4"))
                     row = r;
             ASSERT_GE(row, 0);
             // Clears whatever the refill left selected, so the delete can take only the row of
             // component 106.
             w->LV.SelectAll(false);
             w->LV.SetSelectedItem(row, true);
             w->DeleteItem();
         },
         false},
    };
    return cases;
}

TEST_P(RightsTable, NoTableChangesWithoutTheRightAndOneDoesWithIt)
{
    const auto [index, mask] = GetParam();
    const WriteCase& c = Cases().at(index);
    // Set after SetUp has added its rows and before the case opens a list or window, so the whole
    // case runs under this mask.
    Ses().UserRights = mask;
    const auto before = Snapshot();
    c.run(*this);
    // Runs what the case left queued, so that a write made late still falls before the second
    // snapshot.
    QCoreApplication::processEvents();
    // A case must commit or roll back what it began, also when it is refused halfway.
    EXPECT_FALSE(Ses().WS->TransactionDepth() > 0) << c.name;
    const QStringList changed = Changed(before, Snapshot());
    if (mask == -1 && c.provenWithRight)
        EXPECT_FALSE(changed.isEmpty()) << c.name << ": nothing was written even with every right; boxes: "
                                        << user->texts.join(Q(" | "));
    else
        EXPECT_TRUE(changed.isEmpty()) << c.name << " (mask " << mask << ") changed " << changed.join(Q(", "));
}

// Test names may hold only letters, digits and underscores, so -1 is spelled allRights rather than
// printed with its minus. Index 0 with 0x8820 gives case0_mask34848.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, int>>& info)
{
    const int mask = std::get<1>(info.param);
    return "case" + std::to_string(std::get<0>(info.param)) + (mask == -1 ? "_allRights" : "_mask" + std::to_string(mask));
}

// 0: no right at all; 0x8820: the buyers' mask, which has no right to edit or sign specifications
// and none to edit the replacement table or the catalogue's purchased components.
INSTANTIATE_TEST_SUITE_P(WriteEntryPoints, RightsTable,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()),
                                            ::testing::Values(0, 0x8820, -1)),
                         CaseName);

} // namespace
