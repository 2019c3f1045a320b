// The walk of the windows: each role's windows are asked what they offer on the demo's rows (a tab's
// edit right, the cells they open an editor on, the commands of their lists' shared menu, the analog
// table's rows) and each offer is carried out through the window's own code, answered as a user who
// carries out what he is offered; the database refuses none of them, and no offered command fails.
#include "WindowWalk.h"

namespace {

// The components window's tabs (panels 1 to 6: documents, assemblies, parts, mechanical and
// electronics purchased components, materials), their tables and an unused item each that the walk
// deletes: the own items' with an external code of their own.
struct CatalogueTab {
    int panel;
    const char* table;
    const char* spare;
    const char* prepare;
};
const CatalogueTab kCatalogueTabs[] = {
    {1, "DSI", "ЖЖ.002.901",
     "INSERT INTO DSI (ClassID, PartNumb, KodName, ExtIDlink) SELECT MIN(ID), 'ЖЖ.002.901', 'Лишний', 'ОБХОД-1' FROM "
     "ClassDSI WHERE clGroup = 'Документация'"},
    {2, "DSI", "ЖЖ.301.901",
     "INSERT INTO DSI (ClassID, PartNumb, KodName, ExtIDlink) SELECT MIN(ID), 'ЖЖ.301.901', 'Лишний', 'ОБХОД-2' FROM "
     "ClassDSI WHERE clGroup = 'Сборка' AND clName <> '_Kit'"},
    {3, "DSI", "ЖЖ.745.901",
     "INSERT INTO DSI (ClassID, PartNumb, KodName, ExtIDlink) SELECT MIN(ID), 'ЖЖ.745.901', 'Лишний', 'ОБХОД-3' FROM "
     "ClassDSI WHERE clGroup = 'Деталь'"},
    {4, "PKIK", "ЖЖ-901-К",
     "INSERT INTO PKIK (ClassID, PartNumb, KodName) SELECT ClassID, 'ЖЖ-901-К', 'ЛИШН-К' FROM PKIK WHERE ID = "
     "(SELECT MIN(ID) FROM PKIK WHERE ClassID IS NOT NULL)"},
    {5, "PKIR", "ЖЖ-901-Р",
     "INSERT INTO PKIR (ClassID, PartNumb, KodName) SELECT ClassID, 'ЖЖ-901-Р', 'ЛИШН-Р' FROM PKIR WHERE ID = "
     "(SELECT MIN(ID) FROM PKIR WHERE ClassID IS NOT NULL)"},
    {6, "Material", "ЖЖ-901-М",
     "INSERT INTO Material (ClassID, PartNumb, KodName, MU) SELECT ClassID, 'ЖЖ-901-М', 'ЛИШН-М', MU FROM Material "
     "WHERE ID = (SELECT MIN(ID) FROM Material WHERE ClassID IS NOT NULL)"},
};

// Runs "Создать ПКИК аналог" of the shared menu, the dialog answered with a new purchased component
// of the first class listed.
void CreateAnalogFromMenu(frmMain* m, const char* pn)
{
    QTimer::singleShot(0, [pn] {
        auto* d = qobject_cast<frmPKIfromDSI*>(Ctl().FormHwnd[22].data());
        if (!d || !d->isVisible())
            return;
        for (int g = 0; g < d->cbGrp->count() && d->CurrClsID() == 0; ++g) {
            d->cbGrp->setCurrentIndex(g);
            d->cbGrp_Click();
            if (d->cbCls->count() > 0) {
                d->cbCls->setCurrentIndex(0);
                d->cbCls_Click();
            }
        }
        d->cbPN->setEditText(Q(pn));
        if (d->cmdOK->isEnabled())
            d->cmdOK->click();
        else
            d->cmdCancel->click();
    });
    m->cMenuLV_Click(mMenu::lmCreateAnalog);
}

// The components window, tab by tab: where the tab is editable, every cell of a stored row that
// opens an editor is changed, a new item is typed in, an unused item is deleted (an own item's
// external code is freed with it) and the part numbers are normalised (Ctrl+F5); nothing of it is
// refused. A read-only tab offers none of it.
TEST_P(WalkLogins, WalkedCatalogueOffersAreTakenByTheDatabase)
{
    for (const CatalogueTab& t : kCatalogueTabs) {
        prepare(Q(t.prepare));
        if (QLatin1String(t.table) == QLatin1String("DSI"))
            prepare(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('ОБХОД-%1', 'обход', 2, 0)").arg(t.panel));
    }
    // an own item of each group whose part number holds blanks, for the normalisation
    prepare(Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT MIN(ID), 'ЖЖ.002 .902', 'Пробелы' FROM ClassDSI WHERE "
              "clGroup = 'Документация'"));
    prepare(Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT MIN(ID), 'ЖЖ.745 .902', 'Пробелы' FROM ClassDSI WHERE "
              "clGroup = 'Деталь'"));
    user->setAgreeing(true);
    frmRefBookComp* w = frmRefBookComp::Instance();
    for (const CatalogueTab& t : kCatalogueTabs) {
        SCOPED_TRACE(t.spare);
        w->StBarLV_PanelClick(t.panel);
        w->cbFilter[3]->setCurrentIndex(0); // every class
        w->cbFilter_Click(3);
        if (!w->EditRight())
            continue;
        const qint64 spareID = IdOf(Q("SELECT ID FROM %1 WHERE PartNumb = '%2'").arg(Q(t.table), Q(t.spare)));
        // the cells of the first stored row but the spare
        qint64 id = 0;
        QString cls;
        for (int r = 0; r < w->LV.count() && id == 0; ++r) {
            const qint64 rowID = w->LV.ItemCaption(r).toLongLong();
            if (rowID > 0 && rowID != spareID && w->LV.ItemColor(r) == 0 && !w->LV.ItemText(4, r).startsWith(Q("ЖЖ"))) {
                id = rowID;
                cls = w->LV.ItemText(3, r);
            }
        }
        ASSERT_NE(id, 0);
        int opened = 0;
        {
            ModalCloser closer;
            for (int c = 1; c <= 12; ++c) {
                const int r = RowOf(w->LV, id);
                if (r < 0)
                    break;
                SCOPED_TRACE(c);
                user->clearRecord();
                w->LV_DblClick(r, c, 1); // an editor opens on a cell the window offers only
                if (!w->Editing())
                    continue;
                ++opened;
                ChangeEditor(w->CurrEditor());
                w->EndLVCedit(false);
                EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
            }
        }
        EXPECT_GT(opened, 0); // an editable tab opens editors on its cells
        // a new item, of a part number of its own (the first three tabs share their table)
        user->clearRecord();
        const QByteArray pn = Q("ЖЖ-НОВЫЙ-%1").arg(t.panel).toUtf8(), code = Q("ЖЖНОВ%1").arg(t.panel).toUtf8();
        TypeNewRecord(w, {{3, cls.toUtf8().constData()}, {4, pn.constData()}, {5, code.constData()}});
        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
        // the unused item deleted
        user->clearRecord();
        w->FillLV(0);
        const int spare = RowWith(w->LV, 4, Q(t.spare));
        ASSERT_GE(spare, 0);
        w->LV.SelectAll(false);
        w->LV.SetSelectedItem(spare, true);
        w->DeleteItem();
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE PartNumb = '%2'").arg(Q(t.table), Q(t.spare))).toInt(), 0);
        if (QLatin1String(t.table) == QLatin1String("DSI")) {
            EXPECT_EQ(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'ОБХОД-%1'").arg(t.panel)).toInt(), 0);
        }
        // the part numbers normalised
        user->clearRecord();
        w->LV_KeyDown(catalogue_internal::kVkF5, 2);
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
    }
    // the normalisation of documents rewrites documents only
    if (Ses().UserRights & 0x200) {
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'ЖЖ.002.902'")).toInt(), 1);
    }
    user->setAgreeing(false);
}

// The classes window and the partners' windows: where a tab is editable, a new class is typed in and
// deleted again, a stored class renamed; a manufacturer's or supplier's name changed and a new one
// added; nothing of it is refused.
TEST_P(WalkLogins, WalkedClassesAndPartnersOffersAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    frmRefBookClass* c = frmRefBookClass::Instance();
    for (int panel = 1; panel <= 6; ++panel) {
        SCOPED_TRACE(panel);
        c->StBarLV_PanelClick(panel);
        if (!c->EditRight())
            continue;
        ModalCloser closer;
        user->clearRecord();
        int row = -1;
        for (int r = 0; r < c->LV.count() && row < 0; ++r)
            if (c->LV.ItemCaption(r).toLongLong() > 0)
                row = r;
        if (row >= 0) {
            c->LV_DblClick(row, 2, 1);
            if (c->Editing()) {
                c->SetEditorText(c->LV.ItemText(2, row) + Q(" 1"));
                c->EndLVCedit(false);
            }
        }
        const QString group = c->cbFilter->isVisible() ? c->cbFilter->currentText() : QString();
        TypeNewRecord(c, {{2, "Обход"}, {1, group.isEmpty() ? "Материал" : group.toUtf8().constData()}});
        c->FillLV();
        const int added = RowWith(c->LV, 2, Q("Обход"));
        if (added >= 0) {
            c->LV.SelectAll(false);
            c->LV.SetSelectedItem(added, true);
            c->DeleteItem();
        }
        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
    }
    for (frmRefBookPartner* p : {static_cast<frmRefBookPartner*>(frmRefBookMnf::Instance()),
                                 static_cast<frmRefBookPartner*>(frmRefBookSupp::Instance())}) {
        user->clearRecord();
        for (int r = 0; r < p->LV.count(); ++r)
            if (p->LV.ItemCaption(r).toLongLong() > 0 && !p->LV.ItemText(1, r).startsWith(u'<')) {
                PartnerRename(p, p->LV.ItemText(1, r).toUtf8().constData(), (p->LV.ItemText(1, r) + Q(" 1")).toUtf8().constData());
                break;
            }
        TypeNewRecord(p, {{1, "ООО «Обход»"}});
        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
    }
    user->setAgreeing(false);
}

// The replacement table, view by view (the normal view of each component type, then its supplier
// view): every cell of a stored row that the window marks editable is changed; nothing is refused.
TEST_P(WalkLogins, WalkedReplacementTableOffersAreTakenByTheDatabase)
{
    const char* const tables[] = {"D28K", "D28R", "D28M"};
    user->setAgreeing(true);
    for (int panel = 1; panel <= 3; ++panel)
        for (bool suppliers : {false, true}) {
            SCOPED_TRACE(panel * 10 + int(suppliers));
            frmRefBookD28* w = ReplacementView(panel, suppliers);
            // the spare row deleted where the view offers the delete
            if (!suppliers && w->EditRight()) {
                // a spare row beside the first one listed, holding an external code of its own
                qint64 first = 0;
                for (int r = 0; r < w->LV.count() && first == 0; ++r)
                    first = std::max<qint64>(0, w->LV.ItemCaption(r).toLongLong());
                prepare(Q("INSERT INTO %1 (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) SELECT PKIID, MnfID, "
                          "'ЖЖ-ЗАП-%2', SuppID, '<>', StatID, 'ОБХОД-З%2' FROM %1 WHERE ID = %3")
                            .arg(Q(tables[panel - 1]))
                            .arg(panel)
                            .arg(first));
                prepare(Q("INSERT INTO ExtDbData (ExtID, ExtName, flUse, Prise) VALUES ('ОБХОД-З%1', 'обход', %2, 0)")
                            .arg(panel)
                            .arg(panel + 2));
                w = ReplacementView(panel, suppliers);
                const int spare = RowWith(w->LV, 6, Q("ЖЖ-ЗАП-%1").arg(panel));
                ASSERT_GE(spare, 0);
                user->clearRecord();
                for (int r = 0; r < w->LV.count(); ++r)
                    w->LV.ItemSelected(r, r == spare);
                w->DeleteItem();
                EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
                EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM %1 WHERE PartMnf = 'ЖЖ-ЗАП-%2'").arg(Q(tables[panel - 1])).arg(panel)).toInt(), 0);
                EXPECT_EQ(stored(Q("SELECT flUse FROM ExtDbData WHERE ExtID = 'ОБХОД-З%1'").arg(panel)).toInt(), 0);
                w = ReplacementView(panel, suppliers);
            }
            qint64 id = 0;
            for (int r = 0; r < w->LV.count() && id == 0; ++r)
                if (w->LV.ItemCaption(r).toLongLong() > 0)
                    id = w->LV.ItemCaption(r).toLongLong();
            if (id == 0)
                continue;
            ModalCloser closer;
            for (int col = 1; col < w->LV.ColumnsCount(); ++col) {
                const int r = RowOf(w->LV, id);
                if (r < 0)
                    break;
                if (!w->LV.CellEditable(r, col))
                    continue;
                SCOPED_TRACE(col);
                user->clearRecord();
                w->LV_NewCell(r, col, true, -1);
                w->LV_DblClick(r, col, 1);
                if (!w->Editing())
                    continue;
                ChangeEditor(w->EditCtl());
                w->EndLvcEdit(r, col, false);
                EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
            }
        }
    user->setAgreeing(false);
}

// The analogs: the analog table's window (a pair added by dropping an own part and picking its
// purchased analog, then deleted), and "Создать ПКИК аналог" of the shared menu on a part of the
// catalogue; where the windows offer them, the database takes them.
TEST_P(WalkLogins, WalkedAnalogOffersAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain(Shown::Not);
    // an own part and a purchased component, neither of them in a pair
    const auto unpaired = [&](const char* group, int skip) {
        dao::Recordset rs = Db().OpenRecordset(
            Q("SELECT DSI.ID, DSI.PartNumb, DSI.KodName, ClassDSI.clGroup, ClassDSI.clName FROM DSI INNER JOIN ClassDSI ON "
              "ClassDSI.ID = DSI.ClassID WHERE ClassDSI.clGroup = '%1' AND DSI.ID NOT IN (SELECT DSIID FROM DSIPKI) "
              "ORDER BY DSI.PartNumb").arg(Q(group)),
            {}, dao::dbOpenSnapshot);
        for (int i = 0; i < skip && !rs.Eof(); ++i)
            rs.MoveNext();
        return rs.Eof() ? QStringList() : QStringList{rs.Fields(0).toString(), rs.Fields(1).toString(), rs.Fields(2).toString(),
                                                      rs.Fields(3).toString(), rs.Fields(4).toString()};
    };
    const QStringList own = unpaired("Деталь", 0);
    ASSERT_EQ(own.size(), 5);
    dao::Recordset pk = Db().OpenRecordset(
        Q("SELECT PKIK.ID, PKIK.PartNumb, ClassPKIK.clGroup, ClassPKIK.clName FROM PKIK INNER JOIN ClassPKIK ON ClassPKIK.ID = "
          "PKIK.ClassID WHERE PKIK.ID NOT IN (SELECT PKIID FROM DSIPKI) AND ClassPKIK.clGroup <> '<>' AND ClassPKIK.clName <> "
          "'<>' ORDER BY PKIK.PartNumb"),
        {}, dao::dbOpenSnapshot);
    ASSERT_FALSE(pk.Eof());
    const QString analogPN = pk.Fields(1).toString(), analogGroup = pk.Fields(2).toString(),
                  analogClass = pk.Fields(3).toString();
    pk.Close();

    auto* dpk = static_cast<frmDPK*>(frmDPK::ShowWindow());
    ASSERT_NE(dpk, nullptr);
    if (dpk->AnalogRight()) {
        SCOPED_TRACE("ДПК");
        user->clearRecord();
        Ses().CopyComp.ID = own[0].toLongLong();
        Ses().CopyComp.PartNumb = own[1];
        Ses().CopyComp.KodName = own[2];
        Ses().CopyComp.Group = own[3];
        Ses().CopyComp.Class = own[4];
        dpk->AddDroppedItem(dpk->LV.count());
        const int r = RowOf(dpk->LV, own[0].toLongLong());
        ASSERT_GE(r, 0);
        for (const auto& [col, text] : {std::pair{5, analogGroup}, std::pair{6, analogClass}, std::pair{7, analogPN}}) {
            dpk->StartLVCedit(r, col);
            dpk->cbEdit->setCurrentIndex(dpk->cbEdit->findText(text));
            dpk->EndLVCedit(false);

        }
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSIPKI WHERE DSIID = %1").arg(own[0])).toInt(), 1);
        // and deleted again
        user->clearRecord();
        dpk->FillLV();
        const int paired = RowOf(dpk->LV, own[0].toLongLong());
        ASSERT_GE(paired, 0);
        dpk->LV.SelectAll(false);
        dpk->LV.SetSelectedItem(paired, true);
        dpk->DeleteItem();
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSIPKI WHERE DSIID = %1").arg(own[0])).toInt(), 0);
    }
    delete dpk;

    // the shared menu of the catalogue's parts tab on a part without an analog
    frmRefBookComp* w = frmRefBookComp::Instance();
    w->StBarLV_PanelClick(3);
    w->cbFilter[3]->setCurrentIndex(0);
    w->cbFilter_Click(3);
    const QStringList part = unpaired("Деталь", 1);
    ASSERT_EQ(part.size(), 5);
    const int r = RowOf(w->LV, part[0].toLongLong());
    ASSERT_GE(r, 0);
    SelectOnly(w->LV, r);
    mMenu::InitPopupLV(w->LV);
    if (m->cMenuLV(mMenu::lmCreateAnalog)->isVisible()) {
        SCOPED_TRACE("Создать ПКИК аналог");
        user->clearRecord();
        CreateAnalogFromMenu(m, "ЖЖ-АНАЛОГ-1");
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSIPKI INNER JOIN PKIK ON PKIK.ID = DSIPKI.PKIID WHERE DSIPKI.DSIID = %1 "
                           "AND PKIK.PartNumb = 'ЖЖ-АНАЛОГ-1'").arg(part[0])).toInt(),
                  1);
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The journals and the message history: on each of their rows the shared menu offers only what
// applies to a journal row, and each command it offers is carried out without a failure.
TEST_P(WalkLogins, WalkedJournalMenusOfferWhatTheirRowsTake)
{
    const QString me = Q(GetParam().login);
    const QString other = me == Q("kuznetsov") ? Q("volkova") : Q("kuznetsov");
    const qint64 today = mLog::Today();
    // questions to the role and from it, enough that their keys take the values of component types
    for (int i = 0; i < 7; ++i)
        db->exec(Q("INSERT INTO LogMsg ([Date], FromV, ToV, AssmPN, AssmKN, Vopros) VALUES (?, ?, ?, 'АБВГ.301412.001', "
                   "'Блок', ?)"),
                 {today, i % 2 ? me : other, i % 2 ? other : me, Q("вопрос %1").arg(i)});
    for (int i = 0; i < 7; ++i) {
        db->exec(Q("INSERT INTO LogItem ([Date], ItemTabl, ItemPN, ItemKN, ActionID, Author) VALUES (?, 2, 'АБВГ.745422.001', "
                   "'Кронштейн', 1, ?)"),
                 {today, other});
        db->exec(Q("INSERT INTO LogSpc ([Date], SpcTabl, AssmPN, AssmKN, ActionID, PozN, PartPN, Author) VALUES (?, 3, "
                   "'АБВГ.301412.001-02', 'Блок', 1, '10', 'Винт', ?)"),
                 {today, other});
    }
    Ses().UserList << other;
    Ses().Msg.Enabled = true;
    QPointer<frmMain> m = openMain(Shown::Not);
    Svc().MsgDialogDriver = [](frmMsg& d) {
        d.tbMsg->setPlainText(Q("ответ"));
        d.cmdSend_Click();
    };
    for (QWidget* (*show)() : {mHistory::ShowLogMsg, mHistory::ShowLogItem, mHistory::ShowLogSpc, mHistory::ShowLogD28,
                               mHistory::ShowLogSign}) {
        auto* w = static_cast<frmLogBase*>(show());
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->windowTitle().toStdString());
        if (w->cbFilter(3) && w->cbFilter(3)->findText(Q("*")) >= 0)
            w->cbFilter(3)->setCurrentIndex(w->cbFilter(3)->findText(Q("*")));
        w->FillLV(false);
        for (int r = 0; r < w->LV->count(); ++r) {
            SCOPED_TRACE(w->LV->ItemText(0, r).toStdString());
            SelectOnly(*w->LV, r);
            mMenu::InitPopupLV(*w->LV);
            const bool analog = m->cMenuLV(mMenu::lmCreateAnalog)->isVisible();
            const bool answer = m->cMenuLV(mMenu::lmAnswer)->isVisible();
            const bool lock = m->cMenuLV(mMenu::lmMsgLock)->isVisible();
            user->clearRecord();
            if (analog)
                CreateAnalogFromMenu(m, "ЖЖ-АНАЛОГ-2");
            if (answer)
                m->cMenuLV_Click(mMenu::lmAnswer);
            if (lock)
                m->cMenuLV_Click(mMenu::lmMsgLock);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
            w->FillLV(false);
        }
        delete w;
    }
    Svc().MsgDialogDriver = ProgramServices().MsgDialogDriver;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// Signing from the lists: on the catalogue's assemblies and parts the shared menu offers the
// signatures the rules give the role on each row; each one offered and enabled is put (a signature
// of another replaced where the menu offers that), and the database takes it.
TEST_P(WalkLogins, WalkedSigningOffersAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain(Shown::Not);
    frmRefBookComp* w = frmRefBookComp::Instance();
    int offered = 0;
    for (int panel : {2, 3}) {
        w->StBarLV_PanelClick(panel);
        w->cbFilter[3]->setCurrentIndex(0);
        w->cbFilter_Click(3);
        std::vector<qint64> ids;
        for (int r = 0; r < w->LV.count(); ++r)
            ids.push_back(w->LV.ItemCaption(r).toLongLong());
        for (qint64 id : ids) {
            for (int level = 1; level <= 3; ++level) {
                const int r = RowOf(w->LV, id);
                if (r < 0)
                    break;
                SelectOnly(w->LV, r);
                mMenu::InitPopupLV(w->LV);
                QAction* a = m->MenuSignLV(level);
                if (!a->isVisible() || !a->isEnabled())
                    continue;
                SCOPED_TRACE((w->LV.ItemText(4, r) + Q(" ") + a->text()).toStdString());
                ++offered;
                user->clearRecord();
                a->trigger();
                EXPECT_TRUE(CommandFailure(*user, kSigningRules).isEmpty()) << CommandFailure(*user, kSigningRules).toStdString();
            }
        }
    }
    // the roles that sign are offered signatures on the demo's items
    EXPECT_EQ(offered > 0, rights::SignsAny(Ses().UserRights));
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The where-used window on a part: the amounts it opens for editing are changed, the uses are
// replaced by another part as a group, and deleted as a group, where the window offers it (the
// rows it refuses to the role are skipped by its own check); nothing it offers is refused.
TEST_P(WalkLogins, WalkedWhereUsedOffersAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    const auto search = [&](const char* pn) -> frmUseComp* {
        mUse::FindUse(2, ItemID(pn), false);
        if (Ses().colUseComp.Items().empty())
            return nullptr;
        auto* w = qobject_cast<frmUseComp*>(Ses().colUseComp.Items().back());
        if (w)
            w->cmdSearch_Click();
        return w;
    };
    // the amounts
    frmUseComp* w = search(KRONSHTEIN);
    ASSERT_NE(w, nullptr);
    for (int r = 0; r < w->LV.count(); ++r) {
        user->clearRecord();
        w->LV_DblClick(r, 6, 1);
        if (!w->EditOpen())
            continue;
        w->tbEdit->setText(Q("3"));
        w->EndLVCedit(false);
        EXPECT_TRUE(Refusal(*user, kSignerRule).isEmpty()) << Refusal(*user, kSignerRule).toStdString();
    }
    // the group replaced
    w->cmdSearch_Click();
    user->clearRecord();
    w->LV.SelectAll(true);
    if (w->LV.count() > 0)
        w->LV_ItemChanged(0);
    if (w->cbPartNumb->isVisible() && w->cbPartNumb->isEnabled()) {
        w->cbPartNumb->setEditText(Q(PLANKA));
        w->cbPartNumb_Click();
        if (w->cmdChange->isVisible() && w->cmdChange->isEnabled())
            w->cmdChange_Click();
    }
    EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
    // the group deleted
    w = search(PLANKA);
    ASSERT_NE(w, nullptr);
    user->clearRecord();
    w->LV.SelectAll(true);
    w->LV_KeyDown(0x2E, 0);
    EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
    user->setAgreeing(false);
}

// The technologist's windows: the densities' cells, a new density and its delete where the window
// is editable; the technological data of an assembly of the main list (Shift+T), where the list
// opens them, typed and saved; nothing of it is refused.
TEST_P(WalkLogins, WalkedTechnologyOffersAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    frmRefBookDensity* d = frmRefBookDensity::Instance();
    if (d->PossibleEdit()) {
        SCOPED_TRACE("densities");
        user->clearRecord();
        for (int r = 0; r < d->LV.count(); ++r)
            if (d->LV.ItemCaption(r).toLongLong() > 0) {
                d->StartLVCedit(r, 2);
                d->SetEditorText(Q("7,5"));
                d->EndLVCedit(false);
                break;
            }
        d->AddNewItem();
        for (int r = 0; r < d->LV.count(); ++r)
            if (d->LV.ItemCaption(r) == Q("0")) {
                for (const auto& [col, text] : {std::pair{1, "Обход"}, std::pair{2, "1,5"}}) {
                    d->StartLVCedit(r, col);
                    d->SetEditorText(Q(text));
                    d->EndLVCedit(false);
                }
                break;
            }
        for (int r = 0; r < d->LV.count(); ++r)
            d->LV.ItemSelected(r, d->LV.ItemText(1, r) == Q("Обход"));
        d->DeleteItem();
        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
    }
    // Shift+T on the main list's assembly: the data window, when the list opens it, typed and saved
    QPointer<frmMain> m = openMain(Shown::Not);
    int row = -1;
    for (int r = 0; r < m->LV->count() && row < 0; ++r)
        if (m->LV->ItemText(1, r).toInt() == 1)
            row = r;
    ASSERT_GE(row, 0);
    m->LV->SelectAll(false);
    m->LV->ItemSelected(row, true);
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        frmTechData* t = frmTechData::Loaded();
        if (!t || !t->isVisible())
            return;
        opened = true;
        t->tbTrud->setText(Q("2,5"));
        t->cmdOK->click();
        if (t->isVisible())
            t->HideWith(Q("2"));
    });
    user->clearRecord();
    m->LV_KeyDown(0x54, 1); // Shift+T
    QCoreApplication::processEvents();
    EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
    EXPECT_EQ(opened, rights::EditsTechData(Ses().UserRights));
    if (opened) {
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM TechDataD WHERE SpcID = %1 AND Trud = 2.5").arg(m->LV->ItemCaption(row))).toInt(), 1);
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The composition windows of an unsigned assembly and of a part: every cell of their first lines that
// the window opens an editor on is changed, and the last line deleted (Delete), where the window
// edits; nothing of it is refused.
TEST_P(WalkLogins, WalkedCompositionOffersAreTakenByTheDatabase)
{
    user->setAgreeing(true);
    for (const auto& [pn, type] : {std::pair{EXEC02, 1}, std::pair{PLANKA, 2}}) {
        SCOPED_TRACE(pn);
        auto* w = qobject_cast<frmComposit*>(mSpcEdit::ShowComposit(ItemID(pn), Q(pn), QString(), type));
        ASSERT_NE(w, nullptr);
        std::vector<qint64> lines;
        for (int r = 0; r < w->LV.count() && lines.size() < 3; ++r)
            if (w->LV.ItemCaption(r).toLongLong() > 0)
                lines.push_back(w->LV.ItemCaption(r).toLongLong());
        int opened = 0;
        {
            ModalCloser closer;
            for (qint64& id : lines)
                for (int c = 1; c < frmComposit::kColumns; ++c) {
                    const int r = RowOf(w->LV, id);
                    if (r < 0)
                        break;
                    SCOPED_TRACE(c);
                    user->clearRecord();
                    w->LV_NewCell(r, c, w->LV.CellEditable(r, c), -1); // the cell entered
                    w->LV_DblClick(r, c, 1); // an editor opens on a cell the window offers only
                    if (w->Editing()) {
                        ++opened;
                        ChangeEditor(w->ActiveEditor());
                        w->EndLVCedit(false);
                    }
                    EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
                    // a line given another component is named by its new row
                    if (r < w->LV.count())
                        id = w->LV.ItemCaption(r).toLongLong();
                }
        }
        // an editable composition opens editors on its lines
        EXPECT_EQ(opened > 0, w->LV.PossibleEdit() && !lines.empty());
        if (!lines.empty()) {
            const int r = RowOf(w->LV, lines.back());
            if (r >= 0) {
                user->clearRecord();
                w->LV.SelectAll(false);
                w->LV.SetSelectedItem(r, true);
                w->LV_KeyDown(0x2E, 0);
                EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
            }
        }
        w->close();
        delete w;
    }
    user->setAgreeing(false);
}

// The main list's in-place editing: on an unsigned execution of a product, a part, a checked
// sub-assembly and an approved board, every cell of each line kind that the list marks editable is
// entered and changed through its editor (a part number picked from the list, an amount typed, a note
// written), and the last line deleted (Delete); nothing of it is refused. A role without the edit
// right is offered no editor and deletes nothing.
TEST_P(WalkLogins, WalkedMainListCellsAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    for (const auto& [pn, part] : {std::pair{EXEC02, false}, std::pair{PLANKA, true}, std::pair{CHECKED_SUB, false},
                                   std::pair{BOARD, false}}) {
        SCOPED_TRACE(pn);
        ASSERT_TRUE(PickInTree(m, pn, part));
        // the first stored line of each kind
        std::map<int, qint64> lines;
        for (int r = 0; r < m->LV->count(); ++r) {
            const qint64 id = m->LV->ItemCaption(r).toLongLong();
            if (id > 0)
                lines.emplace(m->LV->ItemText(1, r).toInt(), id);
        }
        // (a line given another component is named by its new row)
        ASSERT_FALSE(lines.empty());
        int opened = 0;
        {
            ModalCloser closer;
            for (auto& [kind, id] : lines)
                for (int c = 1; c < m->LV->ColumnsCount(); ++c) {
                    int r = -1;
                    for (int i = 0; i < m->LV->count() && r < 0; ++i)
                        if (m->LV->ItemCaption(i).toLongLong() == id && m->LV->ItemText(1, i).toInt() == kind)
                            r = i;
                    if (r < 0)
                        break;
                    if (!m->LV->CellEditable(r, c))
                        continue;
                    SCOPED_TRACE(kind * 100 + c);
                    user->clearRecord();
                    m->LV->EditCell(r, c); // the cell entered and double-clicked
                    if (!m->Editing()) {
                        EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
                        if (r < m->LV->count())
                            id = m->LV->ItemCaption(r).toLongLong();
                        continue;
                    }
                    ++opened;
                    auto* cb = qobject_cast<QComboBox*>(m->ActiveEditor());
                    auto* le = qobject_cast<QLineEdit*>(m->ActiveEditor());
                    if (c == 4 && (le || (cb && cb->isEditable()))) { // a free position
                        if (le)
                            le->setText(QString::number(90 + kind));
                        else
                            cb->setEditText(QString::number(90 + kind));
                    } else {
                        ChangeEditor(m->ActiveEditor());
                    }
                    m->EndLVCedit(false);
                    EXPECT_TRUE(Refusal(*user, kSignerRule).isEmpty()) << Refusal(*user, kSignerRule).toStdString();
                    if (r < m->LV->count())
                        id = m->LV->ItemCaption(r).toLongLong();
                }
        }
        EXPECT_EQ(opened > 0, m->LV->PossibleEdit());
        // the last line deleted (Delete), where the list edits
        int last = -1;
        for (int r = 0; r < m->LV->count(); ++r)
            if (m->LV->ItemCaption(r).toLongLong() > 0)
                last = r;
        if (last >= 0) {
            SCOPED_TRACE("Delete");
            user->clearRecord();
            SelectOnly(*m->LV, last);
            const int before = m->LV->count();
            m->LV_KeyDown(0x2E, 0);
            EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
            if (!m->LV->PossibleEdit()) {
                EXPECT_EQ(m->LV->count(), before);
            }
        }
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The tree's approval with Ctrl held: on a checked product the tree's menu offers the approval where
// the rules give it to the role; with Ctrl on the keyboard it approves the product with its checked
// sub-assemblies, and the database takes it.
TEST_P(WalkLogins, WalkedTreeApprovalIsTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    ASSERT_TRUE(PickInTree(m, CHECKED_TREE, false));
    const int h = m->TV->ItemSelected();
    mSign::TV_RightClick(*m, h);
    m->MenuTV->hide();
    QAction* approve = mSign::MenuSign(3);
    ASSERT_NE(approve, nullptr);
    const bool offered = approve->isVisible() && approve->isEnabled();
    EXPECT_EQ(offered, rights::SignsAny(Ses().UserRights) && (Ses().UserRights & 0x4) != 0);
    if (offered) {
        user->clearRecord();
        input::key(m, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        approve->trigger();
        input::key(m, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSI WHERE PartNumb IN ('" CHECKED_TREE "', '" CHECKED_SUB "') AND "
                           "Signature = 4")).toInt(),
                  2);
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The specification journal: where the window edits (its change notice column), the number of every
// row of the day is typed in, on each component type's panel, the role's own rows and another's;
// nothing of it is refused.
TEST_P(WalkLogins, WalkedJournalNoticeNumbersAreTakenByTheDatabase)
{
    const QString me = Q(GetParam().login);
    const QString other = me == Q("kuznetsov") ? Q("volkova") : Q("kuznetsov");
    for (int table = 0; table <= 5; ++table)
        for (const QString& author : {me, other})
            db->exec(Q("INSERT INTO LogSpc ([Date], SpcTabl, AssmPN, AssmKN, ActionID, PozN, PartPN, Author, NomerIzv) "
                       "VALUES (?, ?, 'АБВГ.301412.001-02', 'Блок', 1, '10', 'Винт', ?, '<>')"),
                     {mLog::Today(), table, author});
    user->setAgreeing(true);
    auto* w = static_cast<frmLogSpc*>(mHistory::ShowLogSpc());
    ASSERT_NE(w, nullptr);
    int typed = 0;
    for (int panel = 1; panel <= 6; ++panel) {
        SCOPED_TRACE(panel);
        w->StBarLV_PanelClick(panel);
        for (int r = 0; r < w->LV->count(); ++r) {
            if (!w->EditRight() || !w->IsEditCell(r, 12))
                continue;
            user->clearRecord();
            w->StartLVCedit(r, 12);
            if (!w->EditOpen())
                continue;
            ++typed;
            w->cbEdit->setEditText(Q("ИИ-%1").arg(panel * 100 + r));
            w->EndLVCedit(false);
            EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
        }
    }
    EXPECT_EQ(typed > 0, rights::EditsSpecs(Ses().UserRights));
    if (typed > 0) {
        EXPECT_GT(stored(Q("SELECT COUNT(*) FROM LogSpc WHERE NomerIzv <> '<>'")).toInt(), 0);
    }
    delete w;
    user->setAgreeing(false);
}

// The kit window, where the main window's menu offers it: a bill of material of a known resistor and
// an unknown screw read, the screw described as a new mechanical component through the window's
// choosers and added, the kit named and saved; nothing of it is refused.
TEST_P(WalkLogins, WalkedKitLoadIsTakenByTheDatabase)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(Q("bom.xlsx"));
    {
        xl::Application app;
        xl::Workbook& wb = app.addWorkbook();
        xl::Worksheet& ws = wb.worksheet(1);
        ws.range(1, 1, 2, 4).setNumberFormat(Q("@"));
        ws.setTexts(1, 1, {{Q(KIT_CODE), Q("1"), QString(), Q("R1")}, {Q("ЖЖ-КИТ-1"), Q("2"), QString(), QString()}});
        wb.saveAs(path);
    }
    QPointer<frmMain> m = openMain(Shown::Not);
    const bool offered = m->MenuTools(2)->isVisible() && m->MenuTools(2)->isEnabled();
    if (offered) {
        m->MenuTools_Click(2);
        QPointer<frmLoadKit> w;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<frmLoadKit*>(t))
                w = k;
        ASSERT_NE(w.data(), nullptr);
        user->clearRecord();
        w->cbMnf->setCurrentIndex(w->cbMnf->findText(Q(KIT_MNF)));
        user->answerOpenFile(path);
        w->cmd0_Click();
        ASSERT_EQ(w->LV.count(), 2);
        user->clearRecord(); // the load's report
        // the unknown row described through the choosers and its cells, then added
        int unknown = -1;
        for (int r = 0; r < w->LV.count(); ++r)
            if (w->LV.ItemText(6, r) == Q("ЖЖ-КИТ-1"))
                unknown = r;
        ASSERT_GE(unknown, 0);
        w->LV.SelectAll(false);
        w->LV.ItemSelected(unknown, true);
        w->cbType->setCurrentIndex(0);
        w->cbType_Click();
        // a real group and class, not the administrator's "<>" of every group
        ASSERT_TRUE(PickOtherEntry(w->cbGroup));
        w->cbGroup_Click();
        ASSERT_TRUE(PickOtherEntry(w->cbClass));
        w->cbClass_Click();
        if (w->cmd[3]->isEnabled())
            w->ApplyToSelected();
        for (const auto& [col, text] : {std::pair{6, "ЖЖ-КИТ-1"}, std::pair{7, "ЖЖКИТ1"}})
            if (w->EditCell(unknown, col)) {
                w->SetEditorText(Q(text));
                w->EndLVCedit(false);
            }
        w->LV.SelectAll(false);
        w->LV.ItemSelected(unknown, true);
        ASSERT_TRUE(w->CheckAddEnable());
        w->cmd2_Click();
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM PKIK INNER JOIN D28K ON D28K.PKIID = PKIK.ID WHERE D28K.PartMnf = "
                           "'ЖЖ-КИТ-1'")).toInt(),
                  1);
        // the kit named and saved
        user->clearRecord();
        w->tbKitPN->setText(Q("KIT.WALK"));
        w->tbKitKN->setText(Q("Кит обхода"));
        ASSERT_TRUE(w->cmd[4]->isEnabled());
        w->cmd[4]->click();
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = 'KIT.WALK' AND EXISTS (SELECT 1 FROM SpcR WHERE "
                           "SpcR.AssmID = DSI.ID) AND EXISTS (SELECT 1 FROM SpcK WHERE SpcK.AssmID = DSI.ID)")).toInt(),
                  1);
        delete w.data();
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The messages: "Задать вопрос" of the main list's menu on each line of a specification, where the
// menu offers it, sent to another user; then in the message history every row selected and Delete
// pressed (the window deletes the role's own unlocked questions only); nothing of it fails.
TEST_P(WalkLogins, WalkedMessagesAreTakenByTheDatabase)
{
    const QString me = Q(GetParam().login);
    const QString other = me == Q("kuznetsov") ? Q("volkova") : Q("kuznetsov");
    const qint64 today = mLog::Today();
    for (const auto& [from, to, locked] : {std::tuple{other, me, false}, std::tuple{me, other, true}})
        db->exec(Q("INSERT INTO LogMsg ([Date], FromV, ToV, AssmPN, AssmKN, Vopros, Lock) VALUES (?, ?, ?, "
                   "'АБВГ.301412.001', 'Блок', 'вопрос', ?)"),
                 {today, from, to, locked});
    Ses().UserList << other;
    Ses().Msg.Enabled = true;
    QPointer<frmMain> m = openMain();
    Svc().MsgDialogDriver = [&](frmMsg& d) {
        for (int i = 0; i < d.List1->count(); ++i)
            if (d.List1->item(i)->text() == other)
                d.List1->item(i)->setCheckState(Qt::Checked);
        d.tbMsg->setPlainText(Q("обход"));
        d.cmdSend_Click();
    };
    int asked = 0;
    ASSERT_TRUE(PickInTree(m, EXEC02, false));
    for (int r = 0; r < m->LV->count(); ++r) {
        if (m->LV->ItemCaption(r).toLongLong() <= 0)
            continue;
        SCOPED_TRACE(m->LV->ItemText(6, r).toStdString());
        SelectOnly(*m->LV, r);
        mMenu::InitPopupLV(*m->LV);
        if (!m->cMenuLV(mMenu::lmAskQuestion)->isVisible() || !m->cMenuLV(mMenu::lmAskQuestion)->isEnabled())
            continue;
        ++asked;
        user->clearRecord();
        m->cMenuLV_Click(mMenu::lmAskQuestion);
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
    }
    EXPECT_GT(asked, 0); // every role asks questions
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogMsg WHERE FromV = '%1' AND ToV = '%2' AND Vopros = 'обход'").arg(me, other)).toInt(),
              asked);
    Svc().MsgDialogDriver = ProgramServices().MsgDialogDriver;
    // every row of the history, Delete on it
    auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    ASSERT_NE(w, nullptr);
    if (w->cbFilter(3) && w->cbFilter(3)->findText(Q("*")) >= 0)
        w->cbFilter(3)->setCurrentIndex(w->cbFilter(3)->findText(Q("*")));
    w->FillLV(false);
    for (int n = w->LV->count(); n > 0; --n) {
        const int r = n - 1;
        if (r >= w->LV->count())
            continue;
        SCOPED_TRACE(w->LV->ItemText(6, r).toStdString());
        SelectOnly(*w->LV, r);
        user->clearRecord();
        w->DeleteSelectedMsg();
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
    }
    // the role's own unlocked questions are gone, another's and a locked one stay
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogMsg WHERE FromV = '%1' AND Lock = 0").arg(me)).toInt(), 0);
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogMsg WHERE FromV = '%1' AND Lock <> 0").arg(me)).toInt(), 1);
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogMsg WHERE FromV = '%1'").arg(other)).toInt(), 1);
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The unit of a used material in the components window's materials tab, where the tab is editable:
// its unit cell given another unit of those it offers (of the unit's own group: another group is the
// administrator's), the material written and nothing of it refused.
TEST_P(WalkLogins, WalkedUsedMaterialsUnitIsTakenByTheDatabase)
{
    user->setAgreeing(true);
    frmRefBookComp* w = AllMaterials();
    if (w->EditRight()) {
        const int r = RowWith(w->LV, 4, Q(STEEL));
        ASSERT_GE(r, 0);
        const QString before = w->LV.ItemText(6, r);
        ModalCloser closer;
        user->clearRecord();
        w->LV_DblClick(r, 6, 1);
        ASSERT_TRUE(w->Editing());
        auto* cb = qobject_cast<QComboBox*>(w->CurrEditor());
        ASSERT_NE(cb, nullptr);
        int other = -1;
        for (int i = 0; i < cb->count() && other < 0; ++i)
            if (!cb->itemText(i).isEmpty() && cb->itemText(i) != before)
                other = i;
        ASSERT_GE(other, 0);
        const QString unit = cb->itemText(other);
        cb->setCurrentIndex(other);
        w->EndLVCedit(false);
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(stored(Q("SELECT MU FROM Material WHERE PartNumb = '" STEEL "'")).toString(), unit);
    }
    user->setAgreeing(false);
}

// The replacement rows of one component ("Таблица замен" of the main list's menu on each purchased
// component's and material's line of a product's execution): every cell of its stored rows that the
// window marks editable is changed through its editor; nothing of it is refused, and a role without
// the component type's edit right is offered no editor.
TEST_P(WalkLogins, WalkedComponentReplacementWindowIsTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    ASSERT_TRUE(PickInTree(m, EXEC02, false));
    const auto lines = PurchasedLines(m);
    ASSERT_FALSE(lines.empty());
    int windows = 0;
    for (const auto& [kind, pn] : lines) {
        SCOPED_TRACE(pn.toStdString());
        ASSERT_TRUE(SelectExecutionLine(m, pn));
        mMenu::InitPopupLV(*m->LV);
        if (!m->cMenuLV(mMenu::lmReplacementTable)->isVisible())
            continue;
        user->clearRecord();
        m->cMenuLV_Click(mMenu::lmReplacementTable);
        frmD28* w = ShownReplacementWindow();
        ASSERT_NE(w, nullptr);
        ++windows;
        std::vector<qint64> rows;
        for (int i = 0; i < w->LV.count(); ++i)
            if (w->LV.ItemCaption(i).toLongLong() > 0)
                rows.push_back(w->LV.ItemCaption(i).toLongLong());
        int opened = 0;
        {
            ModalCloser closer;
            for (qint64 id : rows)
                for (int c = 1; c < w->LV.ColumnsCount(); ++c) {
                    const int i = RowOf(w->LV, id);
                    if (i < 0)
                        break;
                    if (!w->LV.CellEditable(i, c))
                        continue;
                    SCOPED_TRACE(c);
                    user->clearRecord();
                    w->LV.EditCell(i, c);
                    if (!w->Editing())
                        continue;
                    ++opened;
                    ChangeEditor(w->EditCtl());
                    w->EndLvcEdit(i, c, false);
                    EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
                }
        }
        EXPECT_EQ(opened > 0, w->LV.PossibleEdit());
        w->close();
    }
    EXPECT_GT(windows, 0); // the menu offers the window to every role
    for (QWidget* x : Ses().colD28.Items())
        delete x;
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The table of external codes, where the main window's menu shows it: every block of codes listed,
// each cell the window marks editable changed and each row given Delete (answered Yes); nothing of
// it is refused, and a role that may not edit the codes is offered no cell and deletes nothing.
TEST_P(WalkLogins, WalkedExternalCodesWindowIsTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain(Shown::Not);
    if (m->MenuTools(4)->isVisible() && m->MenuTools(4)->isEnabled()) {
        const QString before = stored(Q("SELECT COUNT(*) FROM ExtDbData WHERE flUse <> 0")).toString();
        m->MenuTools_Click(4);
        frmExtID* w = frmExtID::Instance();
        ASSERT_TRUE(w->isVisible());
        for (QPushButton* b : w->chkTabl)
            if (b && !b->isChecked())
                b->click();
        ASSERT_GT(w->LV.count(), 0);
        ModalCloser closer;
        for (int r = 0; r < w->LV.count(); ++r)
            for (int c = 1; c < w->LV.ColumnsCount(); ++c) {
                if (!w->CellEditable(r, c))
                    continue;
                SCOPED_TRACE(r * 100 + c);
                user->clearRecord();
                w->LV_NewCell(r, c, true, -1);
                w->LV_DblClick(r, c, 1);
                if (!w->Editing())
                    continue;
                ChangeEditor(w->cbEdit);
                w->EndLVCedit(false);
                EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
            }
        if (w->cmdSave->isVisible()) {
            user->clearRecord();
            w->cmdSave->click();
            EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
        }
        for (int n = w->LV.count(); n > 0; --n) {
            const int r = n - 1;
            if (r >= w->LV.count())
                continue;
            user->clearRecord();
            w->LV.SelectAll(false);
            w->LV.SetSelectedItem(r, true);
            w->LV_Click(r, 2, 1);
            w->LV_KeyDown(0x2E, 0);
            EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        }
        if (!w->CanEdit()) {
            EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM ExtDbData WHERE flUse <> 0")).toString(), before);
        }
        w->hide();
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// Drops into the main list: from each tab of the components window an item not in the specification
// is dragged onto the list of an unsigned execution (and of a part) with Ctrl held, where the list
// accepts it; a line left for completing (a purchased component's, a material's) has its offered cells
// typed in as a user completes it, which writes it; nothing of it is refused.
TEST_P(WalkLogins, WalkedMainListDropsAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    frmRefBookComp* w = frmRefBookComp::Instance();
    int dropped = 0;
    int serial = 0;
    for (const auto& [pn, part] : {std::pair{EXEC02, false}, std::pair{PLANKA, true}})
        for (int panel = 1; panel <= 6; ++panel) {
            SCOPED_TRACE(QString(Q(pn) + Q(" %1").arg(panel)).toStdString());
            ASSERT_TRUE(PickInTree(m, pn, part));
            QStringList present;
            for (int r = 0; r < m->LV->count(); ++r)
                present << m->LV->ItemText(6, r) << m->LV->ItemText(7, r);
            w->StBarLV_PanelClick(panel);
            w->cbFilter[3]->setCurrentIndex(0);
            w->cbFilter_Click(3);
            // the last item listed that the specification does not hold (nor is one of its products)
            int source = -1;
            for (int r = w->LV.count() - 1; r >= 0 && source < 0; --r)
                if (w->LV.ItemCaption(r).toLongLong() > 0 && !present.contains(w->LV.ItemText(4, r)) &&
                    !w->LV.ItemText(4, r).startsWith(Q("АБВГ.301412")) && !w->LV.ItemText(4, r).startsWith(Q("ЖЖ")))
                    source = r;
            if (source < 0)
                continue;
            w->LV.SelectAll(false);
            w->LV.SetSelectedItem(source, true);
            w->LV_DragBegin(source, 0, 1);
            mDragDrop::UnderWindow(w->LV.hWnd()->viewport()); // the mouse leaves the components window
            mDragDrop::UnderWindow(m->LV->hWnd()->viewport()); // for the main list
            if (!mDragDrop::State().Allowed) {
                mDragDrop::CancelDrag();
                continue;
            }
            ++dropped;
            user->clearRecord();
            ModalCloser closer;
            mDragDrop::KeyDown(17);
            mDragDrop::MouseUp();
            mDragDrop::KeyUp(17);
            QCoreApplication::processEvents();
            EXPECT_TRUE(Refusal(*user, DropRefusals(*m->LV)).isEmpty()) << Refusal(*user, DropRefusals(*m->LV)).toStdString();
            // the lines left for completing: their offered cells typed in
            CompletePendingLines(m.data(), *m->LV, serial, *user, [&](const QString& sql) { return stored(sql); });
        }
    // the specification's list takes drops from the roles that write specifications (a part's takes
    // materials from anyone, its paste refuses them where the list is not editable)
    if (rights::EditsSpecs(Ses().UserRights)) {
        EXPECT_GT(dropped, 0);
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// The multiple insert: a line of each component type of an unsigned execution copied (Ctrl+C) in the
// main list, then the class list of the assemblies (and of the parts, for a material) all selected and
// Ctrl+V, where the list takes it, the amount typed into its dialog; nothing of it is refused.
TEST_P(WalkLogins, WalkedMainListPastesAreTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    ASSERT_TRUE(PickInTree(m, EXEC02, false));
    std::map<int, QString> lines; // the first line of each purchased kind, by its part number
    for (const auto& [kind, pn] : PurchasedLines(m))
        lines.emplace(kind, pn);
    const auto lineCount = [&] {
        int n = 0;
        for (const char* t : {"SpcK", "SpcR", "SpcM", "SpcC"})
            n += stored(Q("SELECT COUNT(*) FROM %1").arg(Q(t))).toInt();
        return n;
    };
    const int before = lineCount();
    int pasted = 0;
    for (const auto& [kind, pn] : lines)
        for (bool parts : {false, true}) {
            if (parts && kind != 5)
                continue;
            SCOPED_TRACE(pn.toStdString());
            ASSERT_TRUE(SelectExecutionLine(m, pn));
            m->LV_KeyDown(0x43, 2); // Ctrl+C
            // the class node of the tree's first class, its items' list all selected
            m->StBarTV_PanelClick(parts ? 5 : 3);
            const int c = m->TV->item(0, TV::TVGN_ROOT);
            ASSERT_GT(c, 0);
            m->TV->ItemSelect(c);
            QCoreApplication::processEvents();
            if (m->LV->count() == 0)
                continue;
            m->LV->SelectAll(true);
            user->clearRecord();
            ModalCloser closer;
            m->LV_KeyDown(0x56, 2); // Ctrl+V
            QCoreApplication::processEvents();
            if (rights::EditsSpecs(Ses().UserRights))
                ++pasted;
            EXPECT_TRUE(Refusal(*user).isEmpty()) << Refusal(*user).toStdString();
        }
    if (rights::EditsSpecs(Ses().UserRights)) {
        EXPECT_GT(pasted, 0);
        EXPECT_GT(lineCount(), before); // the pastes were written
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

// Shift+T on the material lines of the main list (a part's material, an execution's material): the
// technological data window, where the list opens it, given a norm and saved with OK; nothing of it
// is refused.
TEST_P(WalkLogins, WalkedMaterialTechnologyIsTakenByTheDatabase)
{
    QPointer<frmMain> m = openMain();
    int saved = 0;
    for (const auto& [pn, part] : {std::pair{PLANKA, true}, std::pair{EXEC02, false}}) {
        SCOPED_TRACE(pn);
        ASSERT_TRUE(PickInTree(m, pn, part));
        int row = -1;
        for (int r = 0; r < m->LV->count() && row < 0; ++r)
            if (m->LV->ItemCaption(r).toLongLong() > 0 && (m->LV->ItemText(1, r).toInt() == 5 || m->LV->ItemText(1, r).toInt() == 7))
                row = r;
        ASSERT_GE(row, 0);
        SelectOnly(*m->LV, row);
        user->clearRecord();
        bool opened = false;
        {
            ModalCloser closer; // the window opened carried out
            m->LV_KeyDown(0x54, 1); // Shift+T
            QCoreApplication::processEvents();
            opened = closer.carried > 0;
        }
        EXPECT_TRUE(CommandFailure(*user).isEmpty()) << CommandFailure(*user).toStdString();
        EXPECT_EQ(opened, rights::EditsTechData(Ses().UserRights));
        saved += opened;
    }
    if (saved > 0) {
        EXPECT_GT(stored(Q("SELECT COUNT(*) FROM TechDataC")).toInt() + stored(Q("SELECT COUNT(*) FROM TechDataM")).toInt(), 0);
    }
    m->close();
    delete m.data();
    user->setAgreeing(false);
}

INSTANTIATE_TEST_SUITE_P(DemoLogins, WalkLogins, ::testing::ValuesIn(kWalkLogins),
                         [](const ::testing::TestParamInfo<Role>& i) { return std::string(i.param.login); });

} // namespace
