// What the components window's keys, mouse and cells reach in other windows: the where-used search,
// the composition window, the assembly tree, the technologist's data, the shared list menu, the
// external-code chooser and the base-unit change of a material.

#include "CatFixture.h"

#include "common/input.h"

#include "catalogue/frmRefBookClass.h"
#include "controls/cListView.h"
#include "replacement/frmRefBookD28.h"
#include "import/frmAddExtID.h"
#include "mainwindow/frmAssmTree.h"
#include "startup/AssmCalls.h"
#include "startup/Services.h"
#include "technology/frmChangeBaseMU.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Bits of the shift argument of LV_KeyDown, combined with | when both keys are held.
constexpr int kShift = 1, kCtrl = 2;

// Replaces the services that open other windows with recorders, so a test can compare which calls
// the components window made and with what arguments. Real windows are used for the assembly tree,
// the code chooser and the unit change.
class CallsTest : public CatFixture {
protected:
    void SetUp() override
    {
        CatFixture::SetUp();
        // The copy must be taken before the first replacement, as TearDown puts it back. The
        // recorders capture this fixture and must not outlive it.
        saved = Svc();
        // Part number and name are joined with "|" so that one text in Call covers both. The
        // returned widget plays the opened window, and its address is what the tests compare.
        Svc().ShowComposit = [this](qint64 id, const QString& pn, const QString& kn, int type) -> QWidget* {
            composit.push_back({id, pn + QLatin1Char('|') + kn, type});
            return &composition;
        };
        // The flag is stored as a word, so a failed comparison shows which kind of search was
        // asked for.
        Svc().FindUse = [this](int type, qint64 id, bool purchased) {
            found.push_back({id, purchased ? Q("PKI") : Q("DSI"), type});
        };
        Svc().SetTechData = [this](qint64 id) {
            tech.push_back(id);
            return -1;
        };
        Svc().PopupListMenu = [this](cListView& L) { menuFor = &L; };
    }
    // The services go back first, then the pointer to the front window is cleared, since it may
    // point to the composition member that dies with the fixture. The windows are deleted while
    // the database is still open; the base class closes it last.
    void TearDown() override
    {
        Svc() = saved;
        AssmCalls::SetWindowToFront(nullptr);
        delete frmAssmTree::Loaded();
        delete frmChangeBaseMU::Loaded();
        delete Ctl().FormHwnd[18].data(); // the code chooser
        CatFixture::TearDown();
    }
    // One selected row, the list with the keyboard focus.
    int Select(frmRefBookComp* w, const char* pn)
    {
        // ASSERT cannot be used in a function that returns a value, so a missing row is reported
        // and the method goes on with -1, which leaves no row selected.
        const int r = RowOf(w, Q(pn));
        EXPECT_GE(r, 0) << pn;
        // Every row is set, not just the wanted one, to drop a selection left by an earlier step.
        for (int i = 0; i < w->LV.count(); ++i)
            w->LV.ItemSelected(i, i == r);
        return r;
    }
    // Runs step on the modal dialog once it is up.
    template <class Dialog>
    static void WhenShown(std::function<Dialog*()> find, std::function<void(Dialog*)> step, int tries = 50)
    {
        // Must be called before the action that opens the dialog: that action blocks until the
        // dialog closes, and the timer fires inside the dialog's own event loop. While the dialog
        // is not visible the step queues itself again, at most 50 times, and then fails. The
        // arguments are captured by copy because this function has returned by then.
        QTimer::singleShot(0, [find, step, tries] {
            Dialog* d = find();
            if ((!d || !d->isVisible()) && tries > 0) {
                WhenShown<Dialog>(find, step, tries - 1);
                return;
            }
            ASSERT_TRUE(d && d->isVisible());
            step(d);
        });
    }

    // One record type serves both recorders: text is "number|name" for a composition and "PKI" or
    // "DSI" for a search.
    struct Call {
        qint64 id;
        QString text;
        int type;
        // Comparing whole vectors with EXPECT_EQ needs this; it also checks the number and order
        // of the calls.
        bool operator==(const Call& o) const { return id == o.id && text == o.text && type == o.type; }
    };
    // Used by the test library to print calls when a comparison fails. The friend is found through
    // its argument, because Call is nested in this class.
    friend std::ostream& operator<<(std::ostream& os, const Call& c)
    {
        return os << "{" << c.id << ", " << c.text << ", " << c.type << "}";
    }
    Services saved;
    QWidget composition;
    std::vector<Call> composit;
    std::vector<Call> found;
    std::vector<qint64> tech;
    // Stays null until the menu is asked for, so a missing call fails the comparison with the
    // list's address.
    cListView* menuFor = nullptr;
};

TEST_F(CallsTest, F4AndCtrlFTypedOnTheListOpenTheCompositionAndTheWhereUsedSearch)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    // Typed keys go to the widget with the focus, so the window has to be active before the list
    // can take it. The other key tests call LV_KeyDown directly and do not need this.
    input::showActive(w);
    Select(w, "АБВГ.001");
    w->LV.SetFocus();
    input::keyClick(w, Qt::Key_F4);
    input::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(composit, (std::vector<Call>{{500, Q("АБВГ.001|Блок питания"), 1}}));
    EXPECT_EQ(found, (std::vector<Call>{{500, Q("PKI"), 1}}));
    EXPECT_EQ(Ses().FCD.CompID, 500);
    w->hide();
}

TEST_F(CallsTest, F4ServesOnlyAssembliesAndParts_CtrlFEveryTabWithItsType)
{
    ScriptedUi user;
    struct Case {
        int panel;
        const char* pn;
        qint64 id;
        int type;
        bool composition;
    };
    // The type passed on is one less than the panel number: panel 3 gives 2, panel 4 gives 3,
    // panel 6 gives 5.
    const Case cases[] = {
        {3, "ДЕТ.100", 600, 2, true},
        {4, "Винт М3", 100, 3, false},
        {6, "Лист 2", 120, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pn);
        composit.clear();
        found.clear();
        frmRefBookComp* w = Open(c.panel);
        Select(w, c.pn);
        w->LV_KeyDown(0x73, 0); // F4
        // Shift is added on purpose: the search must start with Ctrl+F whether or not Shift is
        // held.
        w->LV_KeyDown('F', kCtrl | kShift);
        EXPECT_EQ(composit.size(), c.composition ? 1u : 0u);
        if (c.composition) {
            // The name is taken from column 5 of the same row, so the table above needs to list
            // just the part number.
            EXPECT_EQ(composit[0], (Call{c.id, Q(c.pn) + QLatin1Char('|') + w->LV.ItemText(5, RowOf(w, Q(c.pn))), c.type}));
        }
        EXPECT_EQ(found, (std::vector<Call>{{c.id, Q("PKI"), c.type}}));
    }
    // Two selected rows: neither key does anything.
    composit.clear();
    // The recorders still hold the calls of the last case and must be emptied before checking that
    // nothing is called.
    found.clear();
    frmRefBookComp* w = Open(2);
    for (int i = 0; i < w->LV.count(); ++i)
        w->LV.ItemSelected(i, true);
    w->LV_KeyDown(0x73, 0);
    w->LV_KeyDown('F', kCtrl);
    EXPECT_TRUE(composit.empty());
    EXPECT_TRUE(found.empty());
}

TEST_F(CallsTest, TOpensTheAssemblyTreeToComeForward_ShiftTTheTechnologistsData)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    Select(w, "АБВГ.002");
    w->LV_KeyDown('T', 0);
    frmAssmTree* tree = frmAssmTree::Loaded();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->AssmID(), 502);
    // The key does not raise the tree itself; it leaves the tree as the window to bring forward at
    // the next activation.
    EXPECT_EQ(AssmCalls::WindowToFront(), tree);
    EXPECT_TRUE(tech.empty());

    // Three rights values are tried and two calls are expected, so exactly one of them must be
    // refused.
    for (int rights : {-1, 0x4500, 0x5749}) {
        Ses().UserRights = rights;
        w->LV_KeyDown('T', kShift);
    }
    EXPECT_EQ(tech, (std::vector<qint64>{502, 502}));

    // An unsaved new row is neither shown in the tree nor given data.
    Ses().UserRights = -1;
    // Both values are moved away from what the first key press left, so any reaction to the
    // unsaved row would show. Full rights are back too, so a refusal can come just from the row.
    AssmCalls::SetWindowToFront(nullptr);
    tree->CurrentAssmID(500);
    w->NewRecord();
    const int r = w->LV.count() - 1;
    for (int i = 0; i < w->LV.count(); ++i)
        w->LV.ItemSelected(i, i == r);
    w->LV_KeyDown('T', 0);
    w->LV_KeyDown('T', kShift);
    EXPECT_EQ(tree->AssmID(), 500);
    EXPECT_EQ(AssmCalls::WindowToFront(), nullptr);
    // Still the two calls from the rights loop: Shift+T on the new row added none.
    EXPECT_EQ(tech.size(), 2u);
}

TEST_F(CallsTest, MiddleClickOnTheCurrentRowOpensItsCompositionToComeForward)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    const int r = Select(w, "ДЕТ.101");
    w->LV_MouseDown(4, 0, 0, 0); // no current cell yet
    EXPECT_TRUE(composit.empty());
    // Picks row 1 when the selected row is 0, and row 0 otherwise, so the current cell is never on
    // the selected row. The click must be ignored until both are the same row.
    w->LV_NewCell(r == 0 ? 1 : 0, 4, true, -1); // the current cell on another row
    w->LV_MouseDown(4, 0, 0, 0);
    EXPECT_TRUE(composit.empty());
    w->LV_NewCell(r, 4, true, -1);
    w->LV_MouseDown(1, 0, 0, 0); // the left button
    EXPECT_TRUE(composit.empty());
    w->LV_MouseDown(4, 0, 0, 0);
    EXPECT_EQ(composit, (std::vector<Call>{{601, Q("ДЕТ.101|Плата"), 2}}));
    EXPECT_EQ(AssmCalls::WindowToFront(), &composition);
}

TEST_F(CallsTest, ActivationBringsTheOpenedWindowForwardOnceThenFocusesTheList)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(2);
    QWidget other;
    other.show();
    input::showActive(&other);
    // Stands for a window opened by an earlier key. The next activation must use up the pointer,
    // which is why it is null afterwards.
    AssmCalls::SetWindowToFront(&composition);
    input::showActive(w);
    EXPECT_EQ(AssmCalls::WindowToFront(), nullptr);

    // The second activation finds no window waiting, so the focus goes to the list instead.
    input::showActive(&other);
    input::showActive(w);
    EXPECT_TRUE(w->LV.hWnd()->hasFocus());
    w->hide();
}

TEST_F(CallsTest, RightClickPopsTheSharedListMenuUpForThisList)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    const int r = Select(w, "Винт М3");
    // Column 5 is the name and 2 the right button. The handler has to leave the cell's text and
    // the list in the shared state, where the menu finds them.
    w->LV_Click(r, 5, 2);
    EXPECT_EQ(menuFor, &w->LV);
    EXPECT_EQ(Ctl().CellText, Q("В1"));
    EXPECT_EQ(Ctl().LVActive.data(), &w->LV);
}

TEST_F(CallsTest, AdministratorsDoubleClickOnTheExternalCodeChoosesAFreeCode)
{
    ScriptedUi user;
    // flUse tells whether a code is taken: E-1 is free and must be offered, E-2 is in use and must
    // not.
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse) VALUES ('E-1', 'Код один', 0), ('E-2', 'Код два', 1)"));
    db->exec(Q("UPDATE DSI SET ExtIDlink = '<>' WHERE ID = 500"));
    frmRefBookComp* w = Open(2);
    const int r = Select(w, "АБВГ.001");
    ASSERT_EQ(w->LV.SubItemForeColor(r, 11), RGB(7, 164, 37));
    QStringList offered;
    // The step reads the list of the dialog into a local variable by reference. This is valid
    // because LV_DblClick does not return until the dialog is closed.
    WhenShown<frmAddExtID>([] { return qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data()); },
                           [&offered](frmAddExtID* d) {
                               for (int i = 0; i < d->LV->count(); ++i)
                                   offered << d->LV->ItemCaption(i);
                               // The texts were collected in row order, so an index in offered is
                               // also a row number in the list.
                               d->LV->SetSelectedItem(offered.indexOf(Q("E-1")));
                               d->cmdOK->click();
                           });
    w->LV_DblClick(r, 11, 1);
    EXPECT_EQ(offered, QStringList({Q("<>"), Q("E-1")})); // the present code and the free ones
    // The chooser replaces typing: no cell editor may be left open after the double click.
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(w->LV.ItemText(11, r), Q("E-1"));
    EXPECT_EQ(value(Q("SELECT ExtIDlink FROM DSI WHERE ID = 500")).toString(), Q("E-1"));
    // Choosing a code also marks it as used, so it is no longer free for other items.
    EXPECT_EQ(value(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'E-1'")).toInt() != 0, true);

    // Cancelled: the cell and the record keep the code.
    WhenShown<frmAddExtID>([] { return qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data()); },
                           [](frmAddExtID* d) { d->cmdCancel->click(); });
    w->LV_DblClick(r, 11, 1);
    EXPECT_EQ(w->LV.ItemText(11, r), Q("E-1"));
    EXPECT_EQ(value(Q("SELECT ExtIDlink FROM DSI WHERE ID = 500")).toString(), Q("E-1"));
}

TEST_F(CallsTest, DeleteAndCtrlInsertTypedOnTheListsReachTheirCommands)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(4);
    input::showActive(w);
    w->NewRecord();
    // The new row is the last one, so its index equals the count before it was added: with two
    // fasteners listed it is 2, and the count must be 2 again after Delete.
    const int r = w->LV.count() - 1;
    for (int i = 0; i < w->LV.count(); ++i)
        w->LV.ItemSelected(i, i == r);
    w->LV.SetFocus();
    input::keyClick(w, Qt::Key_Delete); // an unsaved row goes without a question
    EXPECT_EQ(w->LV.count(), r);
    w->hide();

    frmRefBookClass* c = frmRefBookClass::Instance();
    c->StBarLV_PanelClick(4);
    input::showActive(c);
    ASSERT_GT(c->LV.count(), 0);
    c->LV.SetSelectedItem(0, true);
    c->LV.SetFocus();
    input::keyClick(c, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(user.clipboard.contains(Q("Rich Text Format")));
    // TearDown does not delete this window, so the test does it while the database is open.
    delete c;
}

TEST_F(CallsTest, ReplacementTableCodeCellChoosesAFreeCodeForItsRow)
{
    ScriptedUi user;
    db->exec(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse) VALUES ('E-7', 'Код семь', 0)"));
    db->exec(Q("INSERT INTO Mnf (ID, MnfName) VALUES (900, 'Bossard')"));
    db->exec(Q("INSERT INTO D28K (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, Descript, FileSpec, ExtIDlink) "
               "VALUES (210, 100, 900, 'BN610-M3', ?, 'S-1', ?, '', '', '<>')"),
             {Ses().SysSuppID, Ses().SysStatID});
    frmRefBookD28* w = frmRefBookD28::Instance();
    w->StBarLV_PanelClick(1);
    w->cbFilter[2]->setCurrentIndex(w->cbFilter[2]->findText(Q("Винты"))); // administrators start at "<>"
    w->cbFilter_Click(2);
    int r = -1;
    // Rows are found by the D28K id in the first column, because part 100 has another row (200) in
    // this table.
    for (int i = 0; i < w->LV.count(); ++i)
        if (w->LV.ItemCaption(i).toLongLong() == 210)
            r = i;
    ASSERT_GE(r, 0);
    WhenShown<frmAddExtID>([] { return qobject_cast<frmAddExtID*>(Ctl().FormHwnd[18].data()); },
                           [](frmAddExtID* d) {
                               for (int i = 0; i < d->LV->count(); ++i)
                                   if (d->LV->ItemCaption(i) == Q("E-7"))
                                       d->LV->SetSelectedItem(i);
                               d->cmdOK->click();
                           });
    w->LV_NewCell(r, 13, true, -1);
    w->LV_DblClick(r, 13, 1);
    EXPECT_EQ(w->LV.ItemText(13, r), Q("E-7"));
    EXPECT_EQ(value(Q("SELECT ExtIDlink FROM D28K WHERE ID = 210")).toString(), Q("E-7"));
    delete w;
}

// Adds what makes a unit change matter: a unit from another group and an assembly that uses the
// material.
class UnitChange : public CallsTest {
protected:
    void SetUp() override
    {
        CallsTest::SetUp();
        // The factor is typed as "2,5", so the comma must be the session's decimal separator.
        Ses().DecSep = ',';
        db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
        db->exec(Q("INSERT INTO D28M (ID, PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) "
                   "VALUES (300, 120, ?, 'Лист 2', ?, '<>', ?, '<>')"),
                 {Ses().SysMnfID, Ses().SysSuppID, Ses().SysStatID});
        // The line refers to D28M row 300 and not to material 120, so the change has to follow
        // PKIID to reach this amount.
        db->exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU) VALUES (500, 300, '9', 4, 'кг')"));
    }
    // Queues the answer first, then edits the unit cell, which opens the dialog and waits for it.
    // A null factor presses Cancel instead of entering a number.
    void Change(frmRefBookComp* w, int r, const QString& unit, const char* factor)
    {
        WhenShown<frmChangeBaseMU>([] { return frmChangeBaseMU::Loaded(); },
                                   [factor](frmChangeBaseMU* d) {
                                       if (factor) {
                                           d->tbK->setText(Q(factor));
                                           d->cmdOK->click();
                                       } else {
                                           d->cmdCancel->click();
                                       }
                                   });
        Edit(w, r, 6, unit);
    }
};

TEST_F(UnitChange, UnitOfAnotherGroupOnAUsedMaterialGoesThroughTheBaseUnitChange)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(6);
    const int r = RowOf(w, Q("Лист 2"));
    ASSERT_GE(r, 0);
    user.answerMsg(ui::vbOK, Q("Вы уdерены, что хотите изменить единицу измерения?"));
    Change(w, r, Q("м"), "2,5");
    // Nothing pending means the scripted question was really asked and answered.
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(user.last().icon, ui::vbExclamation);
    // The dialog object still exists after OK, so its labels can be read here; TearDown deletes
    // it.
    EXPECT_EQ(frmChangeBaseMU::Loaded()->lbOld->text(), Q("кг"));
    EXPECT_EQ(frmChangeBaseMU::Loaded()->lbNew->text(), Q("м"));
    EXPECT_EQ(w->LV.ItemText(6, r), Q("м"));
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 120")).toString(), Q("м"));
    // The stored amount is multiplied by the factor: 4 x 2.5 = 10.
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE PartID = 300")).toDouble(), 10);
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem WHERE ItemID = 120")), 1);
    EXPECT_FALSE(Ses().ModalOpen);
}

TEST_F(UnitChange, CancelledAtTheQuestionOrInTheDialogNothingChanges)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(6);
    const int r = RowOf(w, Q("Лист 2"));
    user.answerMsg(ui::vbCancel, Q("Вы уdерены"));
    // Plain Edit is enough, since a refused question must stop the change before the dialog is
    // created.
    Edit(w, r, 6, Q("м"));
    EXPECT_EQ(frmChangeBaseMU::Loaded(), nullptr);
    user.answerMsg(ui::vbOK, Q("Вы уdерены"));
    Change(w, r, Q("м"), nullptr);
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(w->LV.ItemText(6, r), Q("кг"));
    EXPECT_EQ(value(Q("SELECT MU FROM Material WHERE ID = 120")).toString(), Q("кг"));
    EXPECT_DOUBLE_EQ(value(Q("SELECT Amount FROM SpcM WHERE PartID = 300")).toDouble(), 4);
    // No log entry may be left by either cancelled attempt.
    EXPECT_EQ(count(Q("SELECT COUNT(*) FROM LogItem")), 0);
}

} // namespace

TEST_F(CallsTest, ATypedFilterTakingTheFocusThrowsTheEditAway)
{
    ScriptedUi user;
    frmRefBookComp* w = Open(3);
    input::showActive(w);
    ASSERT_TRUE(w->StartLVCedit(0, 5));
    w->SetEditorText(Q("Другое"));
    w->cbFilter[4]->setFocus();
    // Lets pending events run, so that the effect of the lost focus on the editor is complete
    // before it is checked.
    QApplication::processEvents();
    EXPECT_FALSE(w->Editing());
    EXPECT_EQ(w->LV.ItemText(5, 0), Q("Корпус"));
    w->hide();
}

TEST_F(CallsTest, F3OpensTheDrawingInTheGroupFolderOfItsRow)
{
    const qint64 drawingCls = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Сборочный чертеж'"));
    const qint64 docCls = id(Q("SELECT ID FROM ClassDSI WHERE clName = 'Документация'"));
    // The blanks around the first file name are deliberate: the path is expected without them.
    db->exec(Q("INSERT INTO DSI (ID, ClassID, PartNumb, KodName, Drawing) VALUES (700, ?, 'АБВГ.001СБ', 'Сборочный чертеж', ' сб.pdf '), "
               "(701, ?, 'АБВГ.001Д1', 'Документ', 'д1.pdf')"), {drawingCls, docCls});
    Ses().DocRootDSI = Q("/tmp/no-such-root");
    ScriptedUi user;
    user.setStrict(false);
    frmRefBookComp* w = Open(1);
    const int sb = Select(w, "АБВГ.001СБ");
    ASSERT_EQ(w->LV.GetSelectedItem(), sb);
    ASSERT_EQ(w->LV.ItemText(3, sb), Q("Сборочный чертеж"));
    w->LV_KeyDown(0x72, 0);
    EXPECT_EQ(Ses().OpenPath, Q("сб.pdf"));
    // The drawing's class is "Сборочный чертеж", yet its folder group must be "Сборка"; the other
    // document keeps the group "Документация".
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ses().DocFolder, Ses().DocFolders.KD);
    Select(w, "АБВГ.001Д1");
    w->LV_KeyDown(0x72, 0);
    EXPECT_EQ(Ses().OpenPath, Q("д1.pdf"));
    EXPECT_EQ(Ses().DocGroup, Q("Документация"));
    // The right click gives the shared menu the same folders.
    w->LV_Click(Select(w, "АБВГ.001СБ"), 10, 2);
    // The previous key press left the group "Документация", so "Сборка" here shows that the right
    // click set the folders anew.
    EXPECT_EQ(Ses().DocGroup, Q("Сборка"));
    EXPECT_EQ(Ses().DocRoot, Ses().DocRootDSI);
}
