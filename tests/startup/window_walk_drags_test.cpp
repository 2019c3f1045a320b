// The walk of the drags between lists: several lines of one specification (a kit's among them)
// dragged onto another's list (from the main list onto a composition window, from a composition
// window onto the main list, from one composition window onto another), released without Ctrl and
// then with it, onto an unsigned, a checked and an approved assembly and part and a kit; the drops
// and pastes into the composition window (the components window's tabs, a kit and its Ctrl+K, the
// main list's Ctrl+C); the rows of the replacement tables dropped onto specifications. What the lists
// offer (the drag start, the target's acceptance of the drop, the cells of a dropped line left for
// completing) is carried out through the windows' own code, answered by ModalCloser; nothing of it
// is refused.
#include "WindowWalk.h"

#include "specedit/frmComposit.h"

#include <functional>

namespace {

// The demo's parts the walk drops on besides the planka: a checked board's and an approved body's.
#define CHECKED_PART "АБВГ.758726.001"
#define APPROVED_PART "АБВГ.741124.001"

#define KIT "КИТ.ОБХОД"

// A kit as the kit window saves it, approved since (so that any specification may hold it), its lines
// at position 0: two mechanical components with their amounts, two electronics components with
// numbered designators, none of them held by a specification of the demo. Written past the role's
// connection by Prepare.
void PrepareKit(const std::function<void(const QString&)>& prepare)
{
    prepare(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Author, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) "
              "SELECT ID, '" KIT "', 'Кит обхода', 'ivanov', 4, 'ivanov', 45000, 'petrov', 45000, 'smirnov', 45000 FROM "
              "ClassDSI WHERE clName = '_Kit'"));
    const QString kit = Q("(SELECT ID FROM DSI WHERE PartNumb = '" KIT "')");
    for (const char* pick : {"MIN", "MAX"}) {
        prepare(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) SELECT %1, %2(ID), '0', 5 FROM D28K WHERE ID NOT IN "
                  "(SELECT PartID FROM SpcK)")
                    .arg(kit, Q(pick)));
        prepare(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) SELECT %1, %2(ID), '0', '%3' FROM D28R WHERE ID NOT IN "
                  "(SELECT PartID FROM SpcR)")
                    .arg(kit, Q(pick), Q(pick) == Q("MIN") ? Q("1") : Q("2")));
    }
}

// The composition window of an item, opened as the user does it: the item's row of the components
// window's assemblies' or parts' tab selected, F4. Null when none opened.
frmComposit* OpenComposition(const char* pn, bool part)
{
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(part ? 3 : 2);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const int r = RowWith(w->LV, 4, Q(pn));
    if (r < 0)
        return nullptr;
    SelectOnly(w->LV, r);
    w->LV_KeyDown(catalogue_internal::kVkF4, 0);
    QCoreApplication::processEvents();
    const qint64 id = ItemID(pn);
    for (QWidget* x : Ses().colComposit.Items())
        if (auto* f = qobject_cast<frmComposit*>(x); f && f->CurrentSpcID() == id && f->isVisible())
            return f;
    return nullptr;
}

// The stored lines of every specification, read by Read (past the role's connection).
int SpecificationLines(const std::function<QVariant(const QString&)>& read)
{
    int n = 0;
    for (const char* t : {"SpecDSI", "SpcK", "SpcR", "SpcM", "SpcC"})
        n += read(Q("SELECT COUNT(*) FROM %1").arg(Q(t))).toInt();
    return n;
}

void CloseCompositions()
{
    for (QWidget* x : Ses().colComposit.Items())
        x->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The stored lines of a list, its own items' (types up to 2) or the purchased components' and
// materials', selected together as the user does it with Ctrl and the mouse: up to four, a line of
// each type first. Their rows, in the list's order.
std::vector<int> SelectLines(cListView& lv, bool own)
{
    std::map<int, std::vector<int>> byType;
    for (int r = 0; r < lv.count(); ++r) {
        if (lv.ItemCaption(r).toLongLong() <= 0 || lv.ItemIconIndex(r) == mSpcEdit::kIconBack ||
            lv.ItemIconIndex(r) == kPendingIcon)
            continue;
        const int type = lv.ItemText(1, r).toInt();
        if ((type <= 2) == own)
            byType[type].push_back(r);
    }
    std::vector<int> rows;
    for (size_t i = 0; rows.size() < 4; ++i) {
        bool more = false;
        for (const auto& [type, of] : byType)
            if (i < of.size() && rows.size() < 4) {
                rows.push_back(of[i]);
                more = true;
            }
        if (!more)
            break;
    }
    std::sort(rows.begin(), rows.end());
    lv.SelectAll(false);
    for (int r : rows) {
        lv.SetSelectedItem(r, true);
        lv.ItemSelected(r, true);
    }
    Ctl().LVActive = &lv;
    return rows;
}

// What became of a drag.
enum class Dragged { NotOffered, Released, Dropped };

// The drag of the selected rows, grabbed by the first of them whose drag the target list accepts
// (Begin starts the drag on a row as the source list's own handler does), the mouse over the source
// list, then over the target's; the button released, with Ctrl held when Ctrl.
Dragged DragSelected(const std::function<void(int)>& begin, cListView& from, cListView& to, const std::vector<int>& rows,
                     bool ctrl)
{
    for (int r : rows) {
        Ses().ModalOpen = false; // the click that closed the last box is past
        begin(r);
        if (!Ses().DragFromList && !Ses().RefBookDrag)
            return Dragged::NotOffered; // the source list offers no drag
        mDragDrop::UnderWindow(from.hWnd()->viewport());
        mDragDrop::UnderWindow(to.hWnd()->viewport());
        if (!mDragDrop::State().Allowed) {
            mDragDrop::CancelDrag();
            continue;
        }
        if (ctrl)
            mDragDrop::KeyDown(17);
        QWidget* target = mDragDrop::MouseUp();
        if (ctrl)
            mDragDrop::KeyUp(17);
        QCoreApplication::processEvents();
        return target ? Dragged::Dropped : Dragged::Released;
    }
    return Dragged::NotOffered;
}

// A drag walked as the user makes it: released without Ctrl over the target first (nothing is
// written, nothing fails), then with Ctrl, which drops it where the target takes it, and the lines the
// drop left for completing typed in; nothing of it is refused. Counts the drags the source offered
// and the drops made. LineCount counts the stored lines of every specification.
struct DropWalk {
    ScriptedUi& user;
    std::function<int()> lineCount;
    std::function<QVariant(const QString&)> read; // past the role's connection
    bool written = true; // each line left for completing checked written
    int serial = 0;
    int started = 0;
    int dropped = 0;

    template <class Window>
    void operator()(const std::function<void(int)>& begin, cListView& from, Window* w, cListView& to,
                    const std::vector<int>& rows)
    {
        user.clearRecord();
        const int before = lineCount();
        const int listed = to.count();
        if (DragSelected(begin, from, to, rows, false) == Dragged::NotOffered)
            return;
        ++started;
        EXPECT_TRUE(CommandFailure(user).isEmpty()) << CommandFailure(user).toStdString();
        EXPECT_EQ(lineCount(), before); // released without Ctrl: nothing dropped
        EXPECT_EQ(to.count(), listed);
        user.clearRecord();
        EXPECT_EQ(DragSelected(begin, from, to, rows, true), Dragged::Dropped);
        ++dropped;
        EXPECT_TRUE(Refusal(user, DropRefusals(to)).isEmpty()) << Refusal(user, DropRefusals(to)).toStdString();
        CompletePendingLines(w, to, serial, user, read, written);
    }
};

} // namespace

namespace {

// Several lines of a specification dragged onto another specification's list, as a user drags them:
// the assemblies' and parts' lines, then the purchased components' and materials' lines of an
// assembly (and the material of a part) selected together and dragged onto an unsigned, a checked
// and an approved assembly and part: from the main list onto the target's composition window, from
// a composition window onto the target in the main list, and from one composition window onto the
// target's. Released without Ctrl the drag writes nothing; with Ctrl, where the target takes it, the
// lines are dropped, those left for completing typed in (the execution chooser of a group answered
// with every free execution); nothing of it is refused.
TEST_P(WalkLogins, WalkedSeveralLinesDraggedBetweenSpecificationsAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    DropWalk drop{*user, [&] { return SpecificationLines([&](const QString& sql) { return stored(sql); }); },
                  [&](const QString& sql) { return stored(sql); }};
    struct Spec {
        const char* pn;
        bool part;
    };
    PrepareKit([&](const QString& sql) { prepare(sql); });
    const Spec targets[] = {{EXEC02, false}, {CHECKED_SUB, false},  {BOARD, false},        {KIT, false},
                            {PLANKA, true},  {CHECKED_PART, true}, {APPROVED_PART, true}};
    // the sources of each way, an assembly and a part, each way its own (a line dropped once is
    // held by the target after)
    enum Way { MainToComposition, CompositionToMain, CompositionToComposition };
    const std::pair<Way, std::vector<Spec>> ways[] = {
        {MainToComposition, {Spec{"АБВГ.305311.001", false}, Spec{"АБВГ.713141.001", true}}},
        {CompositionToMain, {Spec{"АБВГ.436234.001", false}, Spec{"АБВГ.754152.001", true}}},
        {CompositionToComposition, {Spec{"АБВГ.305121.001", false}, Spec{"АБВГ.741134.001", true}, Spec{KIT, false}}},
    };
    ModalCloser closer;
    for (const Spec& t : targets)
        for (const auto& [way, sources] : ways)
            for (const Spec& s : sources)
                for (bool own : {true, false}) {
                    if (std::string(t.pn) == s.pn)
                        continue;
                    SCOPED_TRACE(std::string(t.pn) + " <- " + s.pn + (own ? " own " : " purchased ") +
                                 std::to_string(int(way)));
                    frmComposit* src = way == MainToComposition ? nullptr : OpenComposition(s.pn, s.part);
                    frmComposit* f = way == CompositionToMain ? nullptr : OpenComposition(t.pn, t.part);
                    ASSERT_TRUE(way == MainToComposition || src);
                    ASSERT_TRUE(way == CompositionToMain || f);
                    ASSERT_TRUE(PickInTree(m, way == MainToComposition ? s.pn : t.pn,
                                           way == MainToComposition ? s.part : t.part));
                    cListView& from = src ? src->LV : *m->LV;
                    const std::vector<int> rows = SelectLines(from, own);
                    const auto begin = [&](int r) {
                        if (src)
                            src->LV_DragBegin(r, 0, 1);
                        else
                            mDragDrop::DragBegin(*m, r, 1);
                    };
                    if (!rows.empty() && f)
                        drop(begin, from, f, f->LV, rows);
                    else if (!rows.empty())
                        drop(begin, from, m.data(), *m->LV, rows);
                    CloseCompositions();
                }
    // a list that offers the drag of its lines has a target that takes them
    EXPECT_EQ(drop.dropped, drop.started);
    if (rights::Has(Ses().UserRights, rights::kOwnItems | rights::kMaterials)) {
        EXPECT_GT(drop.dropped, 0);
    }
    CloseCompositions();
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The composition window as a drop's target: from each tab of the components window an item its
// specification does not hold (and from the assemblies' tab a kit) is dragged onto the composition
// window of an unsigned execution, a checked product, a checked and an approved assembly and a part;
// Ctrl+K on each assembly's line (the kit's components added where the window takes it); then a
// line of each type copied in the main list (Ctrl+C) and Ctrl+V pressed in the composition window.
// Nothing of it is refused.
TEST_P(WalkLogins, WalkedCompositionWindowDropsAndPastesAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    DropWalk drop{*user, [&] { return SpecificationLines([&](const QString& sql) { return stored(sql); }); },
                  [&](const QString& sql) { return stored(sql); }};
    PrepareKit([&](const QString& sql) { prepare(sql); });
    frmRefBookComp* w = frmRefBookComp::Instance();
    ModalCloser closer;
    for (const auto& [pn, part] : {std::pair{EXEC02, false}, std::pair{CHECKED_TREE, false}, std::pair{CHECKED_SUB, false},
                                   std::pair{BOARD, false}, std::pair{PLANKA, true}}) {
        SCOPED_TRACE(pn);
        for (int panel = 1; panel <= 6; ++panel) {
            SCOPED_TRACE(panel);
            frmComposit* f = OpenComposition(pn, part);
            ASSERT_NE(f, nullptr);
            QStringList present;
            for (int r = 0; r < f->LV.count(); ++r)
                present << f->LV.ItemText(6, r) << f->LV.ItemText(7, r);
            w->StBarLV_PanelClick(panel);
            w->cbFilter[3]->setCurrentIndex(0);
            w->cbFilter_Click(3);
            // the last item listed that the specification does not hold (nor is one of its products),
            // and the kit
            std::vector<QString> sources;
            for (int r = w->LV.count() - 1; r >= 0 && sources.empty(); --r)
                if (w->LV.ItemCaption(r).toLongLong() > 0 && !present.contains(w->LV.ItemText(4, r)) &&
                    !w->LV.ItemText(4, r).startsWith(Q("АБВГ.301412")) && !w->LV.ItemText(4, r).startsWith(Q("ЖЖ")) &&
                    w->LV.ItemText(4, r) != Q(pn))
                    sources.push_back(w->LV.ItemText(4, r));
            if (panel == 2 && !present.contains(Q(KIT)) && RowWith(w->LV, 4, Q(KIT)) >= 0)
                sources.push_back(Q(KIT));
            for (const QString& item : sources) {
                SCOPED_TRACE(item.toStdString());
                drop(
                    [&](int r) {
                        w->LV.SelectAll(false);
                        w->LV.SetSelectedItem(r, true);
                        w->LV_DragBegin(r, 0, 1);
                    },
                    w->LV, f, f->LV, {RowWith(w->LV, 4, item)});
            }
        }
        // Ctrl+K on each assembly's line
        {
            frmComposit* f = OpenComposition(pn, part);
            ASSERT_NE(f, nullptr);
            std::vector<qint64> assemblies;
            for (int r = 0; r < f->LV.count(); ++r)
                if (f->LV.ItemCaption(r).toLongLong() > 0 && f->LV.ItemText(1, r).toInt() == 1)
                    assemblies.push_back(f->LV.ItemCaption(r).toLongLong());
            for (qint64 id : assemblies) {
                const int r = RowOf(f->LV, id);
                if (r < 0)
                    continue;
                SCOPED_TRACE(f->LV.ItemText(6, r).toStdString() + " Ctrl+K");
                SelectOnly(f->LV, r);
                user->clearRecord();
                f->LV_KeyDown(0x4B, 2);
                EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            }
        }
        // the main list's copy of a line of each type, Ctrl+V in the composition window
        frmComposit* f = OpenComposition(pn, part);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(PickInTree(m, "АБВГ.436234.001", false));
        std::map<int, qint64> lines;
        for (int r = 0; r < m->LV->count(); ++r)
            if (m->LV->ItemCaption(r).toLongLong() > 0)
                lines.emplace(m->LV->ItemText(1, r).toInt(), m->LV->ItemCaption(r).toLongLong());
        for (const auto& [type, id] : lines) {
            SCOPED_TRACE(type);
            int r = -1;
            for (int i = 0; i < m->LV->count() && r < 0; ++i)
                if (m->LV->ItemCaption(i).toLongLong() == id && m->LV->ItemText(1, i).toInt() == type)
                    r = i;
            ASSERT_GE(r, 0);
            SelectOnly(*m->LV, r);
            m->LV_KeyDown(0x43, 2); // Ctrl+C
            f->LV.SelectAll(false);
            if (f->LV.count() > 0)
                f->LV.SetSelectedItem(0, true);
            user->clearRecord();
            f->LV_KeyDown(0x56, 2); // Ctrl+V
            QCoreApplication::processEvents();
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            CompletePendingLines(f, f->LV, drop.serial, *user, drop.read);
        }
        CloseCompositions();
    }
    // the composition window takes drops from the roles that write specifications (a part's takes
    // materials from anyone, its paste refuses them where the list is not editable)
    EXPECT_EQ(drop.dropped, drop.started);
    if (rights::EditsSpecs(Ses().UserRights)) {
        EXPECT_GT(drop.dropped, 0);
    }
    CloseCompositions();
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// Drops from the replacement table: in each of its views (the normal view of each component type, then
// its supplier view) that offers the drag of its rows, a row whose component the target does not hold
// is dragged onto an unsigned execution and a part in the main list and onto the composition window
// of a checked and an approved assembly and of a checked part; and from the replacement rows of one
// component ("Таблица замен" of the main list's menu on a purchased line of an execution) a row onto
// the same targets. Nothing of it is refused.
TEST_P(WalkLogins, WalkedReplacementTableDropsAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    DropWalk drop{*user, [&] { return SpecificationLines([&](const QString& sql) { return stored(sql); }); },
                  [&](const QString& sql) { return stored(sql); }};
    struct Target {
        const char* pn;
        bool part;
        bool mainList;
    };
    const Target targets[] = {{EXEC02, false, true},
                              {PLANKA, true, true},
                              {CHECKED_SUB, false, false},
                              {BOARD, false, false},
                              {CHECKED_PART, true, false}};
    // Drags a row of a list (its column Code holding the component's code) whose component the
    // target does not hold onto each target.
    const auto onto_targets = [&](cListView& from, int code, const std::function<void(int)>& begin,
                                  const std::function<void()>& refill) {
        for (const Target& t : targets) {
            SCOPED_TRACE(t.pn);
            frmComposit* f = t.mainList ? nullptr : OpenComposition(t.pn, t.part);
            ASSERT_TRUE(t.mainList || f);
            if (t.mainList) {
                ASSERT_TRUE(PickInTree(m, t.pn, t.part));
            }
            cListView& to = f ? f->LV : *m->LV;
            QStringList present;
            for (int r = 0; r < to.count(); ++r)
                present << to.ItemText(13, r) << to.ItemText(7, r);
            refill();
            int source = -1;
            for (int r = from.count() - 1; r >= 0 && source < 0; --r)
                if (from.ItemCaption(r).toLongLong() > 0 && !present.contains(from.ItemText(code, r)))
                    source = r;
            if (source >= 0) {
                const auto one = [&](int r) {
                    for (int i = 0; i < from.count(); ++i)
                        from.SetSelectedItem(i, i == r);
                    begin(r);
                };
                if (f)
                    drop(one, from, f, to, {source});
                else
                    drop(one, from, m.data(), to, {source});
            }
            CloseCompositions();
        }
    };
    ModalCloser closer;
    for (int panel = 1; panel <= 3; ++panel)
        for (bool suppliers : {false, true}) {
            SCOPED_TRACE(panel * 10 + int(suppliers));
            frmRefBookD28* w = ReplacementView(panel, suppliers);
            onto_targets(
                w->LV, 6, [&](int r) { w->LV_DragBegin(r, 0, 1); },
                [&] { w = ReplacementView(panel, suppliers); });
        }
    // the replacement rows of each purchased line's component
    ASSERT_TRUE(PickInTree(m, EXEC02, false));
    std::map<int, QString> lines;
    for (const auto& [kind, pn] : PurchasedLines(m))
        lines.emplace(kind, pn);
    for (const auto& [kind, pn] : lines) {
        SCOPED_TRACE(pn.toStdString());
        ASSERT_TRUE(SelectExecutionLine(m, pn));
        mMenu::InitPopupLV(*m->LV);
        if (!m->cMenuLV(mMenu::lmReplacementTable)->isVisible())
            continue;
        m->cMenuLV_Click(mMenu::lmReplacementTable);
        frmD28* w = ShownReplacementWindow();
        ASSERT_NE(w, nullptr);
        onto_targets(
            w->LV, 2, [&](int r) { w->LV_DragBegin(r, 0, 1); }, [] {});
        w->close();
    }
    for (QWidget* x : Ses().colD28.Items())
        delete x;
    // the roles that write specifications drop what the replacement tables offer them to drag
    EXPECT_EQ(drop.dropped, drop.started);
    if (drop.started > 0 && rights::EditsSpecs(Ses().UserRights)) {
        EXPECT_GT(drop.dropped, 0);
    }
    CloseCompositions();
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

} // namespace
