// Each role's write actions after the program's own start-up and login, on the demo database: what
// the windows offer by the rights mask is written through the windows' own write functions, what
// they do not offer is refused by the database as well, on the role's own connection.
#include "RoleRights.h"
#include "RightsActions.h"

namespace {

bool OnServer(TestDb& db) { return !dao::detail::SettingFor(db.dbPath(), QStringLiteral("Server")).isEmpty(); }

TEST_P(RoleRights, OfferedIsWrittenAndTheRestIsRefusedByTheDatabase)
{
    const int mask = GetParam().mask;
    for (const Action& a : Actions()) {
        SCOPED_TRACE(a.name);
        const bool offered = a.offered(mask);
        // The database's own answer, whatever the windows offer.
        const bool allowed = a.database ? a.database(mask) : offered;
        EXPECT_EQ(databaseAnswer(a.statements), allowed ? 0 : dao::errTableNoPermission);
        // The window's own write function: written where offered; elsewhere nothing is written, and
        // a refusal that is shown says why.
        if (!a.run || (a.shared && !offered))
            continue;
        user->clearRecord();
        a.run(*this);
        EXPECT_EQ(stored(a.written).toInt(), offered ? 1 : 0)
            << (user->boxes().empty() ? std::string() : user->boxes().back().text.toStdString());
        if (offered) {
            EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        } else if (!user->boxes().empty()) {
            EXPECT_FALSE(refusalSaid().isEmpty()) << user->boxes().back().text.toStdString();
        }
    }
}

// The table of role writes straight on the connection the program's own login opened, by the rights
// mask that login gave the windows: the signature columns, the items' own columns, the lines of a
// developed specification, the journals and the messages. A refused write of DSI is told in the
// engine's words.
TEST_P(RoleRights, TheDatabaseWritesWhatTheWindowsMaskGivesAndNoMore)
{
    const int mask = Ses().UserRights;
    const QString login = Q(GetParam().login);
    {
        auto d = db->open();
        rolewrites::PutRows(*d);
        d->Close();
    }
    for (const rolewrites::Write& w : rolewrites::Writes()) {
        const QString sql = rolewrites::For(w.sql, login, rolewrites::Now(Db()));
        SCOPED_TRACE(sql.toStdString());
        const bool allowed = w.allowed(mask, login);
        // rows written, or -1 when the database refused the statement
        int rows = -1;
        int number = 0;
        QString said;
        Ses().WS->BeginTrans();
        try {
            rows = Db().Execute(sql);
        } catch (const osl::Error& e) {
            // a day other than today is told as a date
            number = e.number();
            EXPECT_TRUE(number == dao::errTableNoPermission || number == dao::engine::errDateRefused)
                << number << " " << e.description().toStdString();
            said = e.description();
        }
        Ses().WS->Rollback();
        if (allowed) {
            EXPECT_GT(rows, 0);
        } else {
            EXPECT_LE(rows, 0);
            if (rows < 0 && number == dao::errTableNoPermission && sql.startsWith(Q("UPDATE DSI"))) {
                EXPECT_EQ(said.toStdString(), "Не удается изменить записи; нет разрешения на изменение 'DSI'.");
            }
        }
    }
    // the file's guards of this connection are not dropped by it
    if (!OnServer(*db) && DsiWriter(mask)) {
        QString said;
        EXPECT_EQ(databaseAnswer({Q("DROP TRIGGER temp.osl_dsi_update")}, &said), dao::errTableNoPermission);
        EXPECT_EQ(databaseAnswer({Q("UPDATE DSI SET Utv = 'x', Prov = 'x' WHERE PartNumb = '" EXEC02 "'")}),
                  dao::errTableNoPermission);
    }
}

// Every column of every table through the connection the program's own login opened: changed,
// named, inserted and its rows deleted exactly where the windows' table of columns gives it to the mask
// that login gave the windows.
TEST_P(RoleRights, EveryColumnIsWrittenExactlyWhereTheWindowsMaskGivesIt)
{
    const int mask = Ses().UserRights;
    const QString login = Q(GetParam().login);
    auto admin = db->open();
    rolewrites::PutRows(*admin);
    rolecolumns::PutRows(*admin);
    rolecolumns::Asking a;
    a.read = admin.get();
    a.run = [&](const QString& sql, const QVariantList& params) {
        int n = -1;
        Ses().WS->BeginTrans();
        try {
            n = Db().Execute(sql, params);
        } catch (const osl::Error& e) {
            EXPECT_EQ(e.number(), dao::errTableNoPermission) << e.description().toStdString() << "\n" << sql.toStdString();
        }
        Ses().WS->Rollback();
        return n;
    };
    a.fail = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
    EXPECT_GT(rolecolumns::AskEveryColumn(a, mask, login), 300);
    admin->Close();
}

// The messages through the messages window's own functions: what the window offers to the role is
// written, what it does not offer is written neither by the window nor by the role's connection.
// "Another" stands for another user, "a third" for a user that is neither.
TEST_P(RoleRights, MessagesOfferedAreWrittenAndTheRestIsRefused)
{
    const QString me = Q(GetParam().login);
    const QString other = me == Q("kuznetsov") ? Q("volkova") : Q("kuznetsov");
    const QString third = me == Q("smirnov") ? Q("volkova") : Q("smirnov");
    const qint64 today = mLog::Today();
    auto message = [&](const QString& from, const QString& to, const char* text, const QString& answeredBy, bool locked) {
        db->exec(Q("INSERT INTO LogMsg ([Date], FromV, ToV, AssmPN, AssmKN, Vopros, DateO, FromO, Otvet, Lock) "
                   "VALUES (?, ?, ?, 'АБВГ.301412.001', 'Блок', ?, ?, ?, ?, ?)"),
                 {today, from, to, Q(text), answeredBy.isEmpty() ? 0 : today,
                  answeredBy.isEmpty() ? QVariant() : QVariant(answeredBy),
                  answeredBy.isEmpty() ? QVariant() : QVariant(Q("да")), locked});
    };
    message(other, me, "мне", QString(), false);
    message(other, third, "не мне", QString(), false);
    message(other, me, "отвечен мной", me, false);
    message(other, third, "отвечен другим", third, false);
    message(me, other, "мой", QString(), false);
    message(me, other, "мой закрыт", other, true);
    message(other, me, "чужой", QString(), false);
    Ses().UserList << other << third; // the recipients list of the program state
    Ses().Msg.Enabled = true;

    auto* w = static_cast<frmLogMsg*>(mHistory::ShowLogMsg());
    ASSERT_NE(w, nullptr);
    // every user's messages, as far as the role's connection reads them
    const int all = w->cbFilter(3)->findText(Q("*"));
    ASSERT_GE(all, 0);
    w->cbFilter(3)->setCurrentIndex(all);
    auto select = [&](const char* text) {
        w->FillLV();
        int found = -1;
        for (int r = 0; r < w->LV->count(); ++r) {
            const bool it = w->LV->ItemText(6, r) == Q(text);
            w->LV->ItemSelected(r, it);
            if (it)
                found = r;
        }
        Ctl().LVActive = w->LV;
        return found;
    };
    auto idOf = [&](const char* text) { return stored(Q("SELECT ID FROM LogMsg WHERE Vopros = '") + Q(text) + Q("'")).toLongLong(); };
    enum Kind { Send, Answer, Lock, Delete };
    struct Case {
        const char* name;
        Kind kind;
        const char* row; // the message acted on
        bool offered;    // by the window to every role
        QString written; // a query that gives 1 once the action is written
        QStringList statements; // what the action writes, for the database's own answer
    };
    const Case cases[] = {
        {"send", Send, nullptr, true, Q("SELECT COUNT(*) FROM LogMsg WHERE FromV = '<login>' AND ToV = '<other>' AND Vopros = 'вопрос'"),
         {Q("INSERT INTO LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('<login>', '<other>', 'x', <today>, <time>)")}},
        {"send in another's name", Send, nullptr, false, QString(),
         {Q("INSERT INTO LogMsg (FromV, ToV, Vopros, [Date], [Time]) VALUES ('<other>', '<third>', 'x', <today>, <time>)")}},
        {"answer a question to me", Answer, "мне", true,
         Q("SELECT COUNT(*) FROM LogMsg WHERE Vopros = 'мне' AND FromO = '<login>' AND Otvet = 'ответ'"),
         {Q("UPDATE LogMsg SET DateO = <today>, FromO = '<login>', Otvet = 'x' WHERE Vopros = 'мне'")}},
        {"answer a question to a third", Answer, "не мне", false,
         Q("SELECT COUNT(*) FROM LogMsg WHERE Vopros = 'не мне' AND Otvet = 'ответ'"),
         {Q("UPDATE LogMsg SET DateO = <today>, FromO = '<login>', Otvet = 'x' WHERE Vopros = 'не мне'")}},
        {"lock my answer", Lock, "отвечен мной", true, Q("SELECT COUNT(*) FROM LogMsg WHERE Vopros = 'отвечен мной' AND Lock = True"),
         {Q("UPDATE LogMsg SET Lock = True WHERE Vopros = 'отвечен мной'")}},
        {"lock another's answer", Lock, "отвечен другим", false,
         Q("SELECT COUNT(*) FROM LogMsg WHERE Vopros = 'отвечен другим' AND Lock = True"),
         {Q("UPDATE LogMsg SET Lock = True WHERE Vopros = 'отвечен другим'")}},
        {"delete my message", Delete, "мой", true, Q("SELECT COUNT(*) FROM LogAction WHERE ID = 1 AND NOT EXISTS (SELECT 1 FROM LogMsg WHERE Vopros = 'мой')"),
         {Q("DELETE FROM LogMsg WHERE Vopros = 'мой'")}},
        {"delete my locked message", Delete, "мой закрыт", false,
         Q("SELECT COUNT(*) FROM LogAction WHERE ID = 1 AND NOT EXISTS (SELECT 1 FROM LogMsg WHERE Vopros = 'мой закрыт')"),
         {Q("DELETE FROM LogMsg WHERE Vopros = 'мой закрыт'")}},
        {"delete another's message", Delete, "чужой", false,
         Q("SELECT COUNT(*) FROM LogAction WHERE ID = 1 AND NOT EXISTS (SELECT 1 FROM LogMsg WHERE Vopros = 'чужой')"),
         {Q("DELETE FROM LogMsg WHERE Vopros = 'чужой'")}},
    };
    auto named = [&](QString sql) { return sql.replace(Q("<other>"), other).replace(Q("<third>"), third); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList statements;
        for (const QString& sql : c.statements)
            statements << named(sql);
        // the database's own answer: written (a row changed) where the window offers it
        int rows = 0;
        Ses().WS->BeginTrans();
        int refused = 0;
        for (const QString& sql : statements) {
            try {
                rows += Db().Execute(
                    QString(sql).replace(Q("<login>"), me).replace(Q("<today>"), TodayText()).replace(Q("<time>"), TimeText()));
            } catch (const osl::Error& e) {
                refused = e.number();
            }
        }
        Ses().WS->Rollback();
        if (c.offered) {
            EXPECT_EQ(refused, 0);
            EXPECT_GT(rows, 0);
        } else {
            EXPECT_TRUE(refused == dao::errTableNoPermission || (refused == 0 && rows == 0)) << refused << " " << rows;
        }
        if (c.written.isEmpty())
            continue;
        // the window: what it offers, and its own write function
        user->clearRecord();
        switch (c.kind) {
        case Send:
            Ses().Msg.ID = 0;
            Ses().Msg.AssmID = ItemID("АБВГ.301412.001");
            Ses().Msg.AssmPN = Q("АБВГ.301412.001");
            Ses().Msg.Text.clear();
            Svc().MsgDialogDriver = [&](frmMsg& d) {
                for (int i = 0; i < d.List1->count(); ++i)
                    if (d.List1->item(i)->text() == other)
                        d.List1->item(i)->setCheckState(Qt::Checked);
                d.tbMsg->setPlainText(Q("вопрос"));
                d.cmdSend_Click();
            };
            mMain::ShowMsgDialog();
            break;
        case Answer:
        case Lock: {
            const int r = select(c.row);
            const mHistory::MsgMenuState st =
                r >= 0 ? mHistory::PrepareMsgMenu(*w->LV) : mHistory::MsgMenuState{};
            EXPECT_EQ(c.kind == Answer ? st.Item21 : st.Item22, c.offered);
            // not offered: the window's function is run as another client's stale menu would run it
            Ses().Msg.ID = idOf(c.row);
            Ses().Msg.ToV = other;
            if (c.kind == Answer) {
                Svc().MsgDialogDriver = [](frmMsg& d) {
                    d.tbMsg->setPlainText(Q("ответ"));
                    d.cmdSend_Click();
                };
                mMain::ShowMsgDialog();
            } else {
                mMain::ToggleMsgLock(Ses().Msg.ID);
            }
            break;
        }
        case Delete:
            ASSERT_GE(select(c.row), 0);
            w->DeleteSelectedMsg();
            break;
        }
        Svc().MsgDialogDriver = ProgramServices().MsgDialogDriver;
        EXPECT_EQ(stored(named(c.written).replace(Q("<login>"), me)).toInt(), c.offered ? 1 : 0);
    }
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The journal writers on the role's connection: each row names the login, a change made again in
// another execution the same day is merged into the same row, and a signature's row names its signer.
TEST_P(RoleRights, JournalRowsNameTheirWriter)
{
    const QString me = Q(GetParam().login);
    Ses().WS->BeginTrans();
    mLog::SpcLogRec spc;
    spc.SpcTabl = 3;
    spc.AssmPN = Q("АБВГ.301412.001");
    spc.ActionID = Ses().actAdded;
    spc.PartPN = Q("Гайка");
    for (const char* isp : {"-01", "-"}) {
        spc.Isp = Q(isp);
        mLog::WriteSpcLog(spc, true);
    }
    mLog::D28LogRec d28;
    d28.D28Tabl = 3;
    d28.PartNumb = Q("Гайка");
    d28.ActionID = Ses().actMnfAdded;
    mLog::WriteD28Log(d28);
    mLog::ItemLogRec item;
    item.ItemTabl = 2;
    item.ItemPN = Q("АБВГ.301412.001");
    item.ActionID = Ses().actCompAdded;
    mLog::WriteItemLog(item, true);
    Ses().WS->CommitTrans();
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogSpc WHERE Author = '") + me + Q("' AND Isp = '-,-01'")).toInt(), 1);
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogD28 WHERE Author = '") + me + Q("'")).toInt(), 1);
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogItem WHERE Author = '") + me + Q("'")).toInt(), 1);
    // a developer's signature from the list, by the roles that give it
    if (GetParam().mask & 0x1) {
        user->clearRecord();
        EXPECT_EQ(mSign::SignItem(1, ItemID("АБВГ.713141.001")), 1);
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogSign WHERE PartNumb = 'АБВГ.713141.001' AND Old = '-' AND New = '") +
                         me + Q("'")).toInt(),
                  1);
    }
}

// The last material line of an approved part deleted through the list's own delete: the part falls to
// level 0 without signers (their days stay) where the window offers the delete (bit 8), and the
// change is journalled in the role's name; the database lets the same writes through to the roles
// that write the lines and DSI, and to no other.
TEST_P(RoleRights, AnEmptiedSpecificationLosesItsSigners)
{
#define APPROVED_PART "АБВГ.741124.001" /* one material line */
    const int mask = GetParam().mask;
    const bool offered = Any(mask, 0x100);
    const bool allowed = Any(mask, 0x100 | 0x200 | 0x4500);
    EXPECT_EQ(databaseAnswer({Q("INSERT INTO LogSpc (AssmPN, ActionID, Isp, Author, [Date], [Time]) VALUES ('" APPROVED_PART "', "
                                "1, '-', '<login>', <today>, <time>)"),
                              Q("DELETE FROM SpcC WHERE AssmID = (SELECT ID FROM DSI WHERE PartNumb = '" APPROVED_PART "')"),
                              Q("UPDATE DSI SET Signature = 0, Razrab = '', Prov = '', Utv = '' WHERE PartNumb = '" APPROVED_PART "'")}),
              allowed ? 0 : dao::errTableNoPermission);
    if (!offered)
        return;
    const qint64 part = ItemID(APPROVED_PART);
    SpcEditRequest req =
        LineChange(7, part, IdOf(QStringLiteral("SELECT PartID FROM SpcC WHERE AssmID = %1").arg(part)), "Del", QVariant(), APPROVED_PART);
    user->clearRecord();
    Commit([&] { return mSpcEdit::DeleteSpcRecord(req); });
    EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM DSI WHERE PartNumb = '" APPROVED_PART "' AND Signature = 0 AND Razrab = '' AND "
                       "Prov = '' AND Utv = '' AND DateU IS NOT NULL")).toInt(),
              1);
    EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = '" APPROVED_PART "' AND Author = '") + Q(GetParam().login) +
                     Q("'")).toInt(),
              1);
#undef APPROVED_PART
}

// The rights that give one kind of write only, each tried in both directions on the role's own
// connection: the kit window's new components are added, not changed or deleted; the base-unit change
// writes the amounts and units of lines and their technological data, not their other columns, and adds
// or deletes no rows.
// The editors' changes of a checked or an approved specification that no window walk makes, through
// the editors' own functions: a line's unit in the list, a group of designators, a part's new
// material. Each writes its journal row before the lines, which the database takes only so.
TEST_P(RoleRights, TheJournalledChangesOfTheEditorsAreWrittenWithTheirRows)
{
#define APPROVED_PART "АБВГ.741124.001" /* one material line */
    const int mask = GetParam().mask;
    const QString me = Q(GetParam().login);
    auto journalled = [&](const char* assm) {
        return stored(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = '") + Q(assm) + Q("' AND Author = '") + me + Q("'")).toInt();
    };
    // a material line's unit in the checked board's list (bit 6)
    if (Any(mask, 0x40)) {
        SpcCtx c;
        c.Spc.ID = ItemID(CHECKED_SUB);
        c.Spc.PN = Q(CHECKED_SUB);
        c.ClassGroup = Q("Сборка");
        mSpcEdit::GetAssmData(c);
        const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcM WHERE AssmID = %1 AND PozN = '21'").arg(c.Spc.ID));
        user->clearRecord();
        EXPECT_DOUBLE_EQ(mSpcEdit::ChangeSpcMU(c, part, Q("кг"), Q("г")), 1000) << failureSaid().toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT MU FROM SpcM WHERE AssmID = %1 AND PozN = '21'").arg(c.Spc.ID)).toString(), Q("г"));
        EXPECT_EQ(journalled(CHECKED_SUB), 1);
    }
    // the same change again the same day: its journal row of the day is written again, as it is
    if (Any(mask, 0x40 | 0x200)) {
        const qint64 sub = ItemID(CHECKED_SUB);
        const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcM WHERE AssmID = %1 AND PozN = '20'").arg(sub));
        for (const double amount : {0.04, 0.02, 0.04}) {
            user->clearRecord();
            SpcEditRequest req = LineChange(5, sub, part, "Amount", amount, CHECKED_SUB);
            Commit([&] { return mSpcEdit::UpdateSpcRecord(req, true); });
            EXPECT_TRUE(failureSaid().isEmpty()) << amount << " " << failureSaid().toStdString();
        }
        EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT Amount FROM SpcM WHERE AssmID = %1 AND PozN = '20'").arg(sub)).toDouble(), 0.04);
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = '" CHECKED_SUB "' AND PozN = '20' AND Author = '") + me + Q("'"))
                      .toInt(),
                  2);
    }
    // a kit's lines copied into the checked board (Ctrl+K of the lists)
    if (Any(mask, 0x40 | 0x200)) {
        const qint64 sub = ItemID(CHECKED_SUB);
        prepare(Q("INSERT INTO DSI (ClassID, PartNumb, KodName) SELECT ID, 'КИТ-1', 'Кит' FROM ClassDSI WHERE clName = '_Kit'"));
        const qint64 kit = ItemID("КИТ-1");
        const qint64 row = IdOf(QStringLiteral("SELECT Min(ID) FROM D28K WHERE ID NOT IN (SELECT PartID FROM SpcK WHERE AssmID = %1)").arg(sub));
        prepare(QStringLiteral("INSERT INTO SpcK (AssmID, PartID, PozN, Amount) VALUES (%1, %2, '1', 3)").arg(kit).arg(row));
        SpcCtx c;
        c.Spc.ID = sub;
        c.Spc.PN = Q(CHECKED_SUB);
        c.ClassGroup = Q("Сборка");
        user->clearRecord();
        user->answerMsg(ui::vbOK, Q("Добавить компоненты из Кита"));
        EXPECT_TRUE(mSpcEdit::AddKitToSpc(c, kit)) << failureSaid().toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM SpcK WHERE AssmID = %1 AND PartID = %2 AND PozN = '00'").arg(sub).arg(row)).toInt(),
                  1);
        EXPECT_EQ(stored(Q("SELECT COUNT(*) FROM LogSpc WHERE AssmPN = '" CHECKED_SUB "' AND PozN = '00' AND New = '3' AND Author = '") +
                         me + Q("'"))
                      .toInt(),
                  1);
    }
    // a specification copied in the catalogue into an empty item a tree's approval left approved:
    // the item starts again as an emptied one, its lines unsigned
    if (Any(mask, 0x40)) {
        prepare(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, Utv, DateU) SELECT ClassID, "
                  "'" CHECKED_SUB "-05', 'Плата', 4, 'ivanov', 1, 'petrov', 2, 'smirnov', 3 FROM DSI WHERE PartNumb = '" CHECKED_SUB "'"));
        const qint64 target = ItemID(CHECKED_SUB "-05");
        user->clearRecord();
        Commit([&] {
            frmRefBookComp::CopySpc(ItemID(CHECKED_SUB), target);
            return QString();
        });
        EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        EXPECT_GT(stored(QStringLiteral("SELECT COUNT(*) FROM SpcR WHERE AssmID = %1").arg(target)).toInt(), 0);
        EXPECT_EQ(stored(QStringLiteral("SELECT Signature FROM DSI WHERE ID = %1").arg(target)).toInt(), 1);
        EXPECT_EQ(stored(QStringLiteral("SELECT Utv FROM DSI WHERE ID = %1").arg(target)).toString(), QString());
    }
    // designators added to a line of the approved board (bits 6, 9)
    if (Any(mask, 0x40 | 0x200)) {
        SpcCtx c;
        c.Spc.ID = ItemID(BOARD);
        c.Spc.PN = Q(BOARD);
        c.ClassGroup = Q("Сборка");
        const qint64 part = IdOf(QStringLiteral("SELECT PartID FROM SpcR WHERE AssmID = %1 AND RefDes = 'R1'").arg(c.Spc.ID));
        frmMultyInsert* dlg = frmMultyInsert::Instance();
        QTimer::singleShot(0, dlg, [dlg] {
            dlg->tbRFD->setText(Q("R91...R92"));
            dlg->cmdOk->click();
        });
        user->clearRecord();
        mSpcEdit::MultyInsertPKIR(c, part);
        delete dlg;
        EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM SpcR WHERE AssmID = %1 AND RefDes IN ('R91', 'R92')").arg(c.Spc.ID)).toInt(), 2);
        EXPECT_EQ(journalled(BOARD), 1);
    }
    // a new material of the approved part, as its composition adds it (bit 8)
    if (Any(mask, 0x100)) {
        const qint64 p = ItemID(APPROVED_PART);
        SpcLine line;
        line.Kind = 5;
        line.TableType = 7;
        line.PartID = IdOf(Q("SELECT ID FROM D28M WHERE PKIID = 1"));
        line.Amount = 0.5;
        line.MU = Q("кг");
        mLog::SpcLogRec log;
        log.AssmID = p;
        log.AssmPN = Q(APPROVED_PART);
        log.Isp = Q("-");
        log.SpcTabl = 5;
        log.ActionID = Ses().actAdded;
        log.PartPN = Q("Лист АМг6 2,0 ГОСТ 21631-76");
        log.Old = Q("0");
        log.New = Q("0,5");
        user->clearRecord();
        Commit([&] {
            QString refused;
            return mSpcEdit::AddSpcPRecord(p, line, log, &refused) ? QString() : refused;
        });
        EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM SpcC WHERE AssmID = %1").arg(p)).toInt(), 2);
        EXPECT_EQ(journalled(APPROVED_PART), 1);
    }
#undef APPROVED_PART
}

TEST_P(RoleRights, ANarrowRightGivesItsOwnWriteAndNoOther)
{
    const int mask = GetParam().mask;
    struct Table {
        const char* name;
        std::function<bool(int)> writes; // any write
        std::function<bool(int)> adds;   // rows added only
        std::function<bool(int)> deletes = nullptr; // rows deleted: where it writes, unless said
    };
    const auto replacement = [](int bits) { return [bits](int m) { return Any(m, bits | 0x8000) || m == 0x4500; }; };
    // the technologist adds the components' rows (a new analog's) and writes their code links only,
    // and deletes none of them
    const auto replacementRows = [](int bits) { return [bits](int m) { return Any(m, bits | 0x8000); }; };
    const auto rowsAdded = [](int m) { return Any(m, 0x200) || m == 0x4500; };
    const Table tables[] = {
        // a new analog made with "Создать ПКИК аналог" is a new mechanical component too
        {"PKIK", [](int m) { return Any(m, 0x40); }, [](int m) { return Any(m, 0x200) || rights::HasAnalogRight(m); }},
        {"PKIR", [](int m) { return Any(m, 0x80); }, [](int m) { return Any(m, 0x200); }},
        {"Material", [](int m) { return Any(m, 0x100) || m == 0x4500; }, [](int m) { return Any(m, 0x200); }},
        {"D28K", replacementRows(0x1000), rowsAdded, replacementRows(0x1000)},
        {"D28R", replacementRows(0x2000), rowsAdded, replacementRows(0x2000)},
        {"D28M", replacement(0x4000), [](int m) { return Any(m, 0x200); }},
    };
    for (const Table& t : tables) {
        const QString name = Q(t.name);
        const bool writes = t.writes(mask), adds = writes || t.adds(mask);
        const bool item = !name.startsWith(Q("D28"));
        const QString insert = name == Q("Material") ? Q("INSERT INTO Material (PartNumb, MU) VALUES ('Новый', 'шт')")
                               : item ? QStringLiteral("INSERT INTO %1 (PartNumb) VALUES ('Новый')").arg(name)
                                    : QStringLiteral("INSERT INTO %1 (PKIID, PartMnf) SELECT PKIID, 'Новый' FROM %1 WHERE ID = "
                                                     "(SELECT MIN(ID) FROM %1)").arg(name);
        const std::pair<QString, bool> cases[] = {
            {insert, adds},
            {QStringLiteral("UPDATE %1 SET Descript = 'x'").arg(name), writes},
            {QStringLiteral("DELETE FROM %1 WHERE %2 = 'нет'").arg(name, item ? Q("PartNumb") : Q("PartMnf")),
             t.deletes ? t.deletes(mask) : writes},
        };
        for (const auto& [sql, allowed] : cases)
            EXPECT_EQ(databaseAnswer({sql}), allowed ? 0 : dao::errTableNoPermission) << sql.toStdString();
    }
    // the columns of the base-unit change (bit 8), written by it alone (its journalled move of the
    // material); the technologist writes all of its data, and the material lines' amounts and units
    const bool tech = mask == 0x4500, lines = Any(mask, 0x40 | 0x200);
    const std::pair<const char*, bool> columns[] = {
        {"UPDATE TechDataC SET MassaZ = 1, MU = 'г'", tech},
        {"UPDATE TechDataM SET MassaZ = 1, MU = 'г'", tech},
        {"UPDATE TechDataC SET Trud = 1", tech},
        {"UPDATE TechDataM SET Zagotovka = 'x'", tech},
        {"INSERT INTO TechDataC (SpcID, MassaZ) SELECT ID, 1 FROM SpcC WHERE PartID = 0", tech},
        {"DELETE FROM TechDataM WHERE SpcID = 0", tech},
        {"UPDATE SpcM SET Amount = 2, MU = 'г' WHERE PozN = 'нет'", lines || Any(mask, 0x100)},
        {"UPDATE SpcM SET PozN = '98' WHERE PozN = 'нет'", lines},
        {"INSERT INTO SpcM (AssmID, PartID, PozN, Amount) SELECT AssmID, PartID, '98', 1 FROM SpcM WHERE PozN = 'нет'", lines},
        {"DELETE FROM SpcM WHERE PozN = 'нет'", lines},
    };
    for (const auto& [sql, allowed] : columns)
        EXPECT_EQ(databaseAnswer({Q(sql)}), allowed ? 0 : dao::errTableNoPermission) << sql;
}

// A drawing uploaded to an item of the main window's list and then replaced, as the user does it: a
// right click in the item's document cell, "Добавить документ" (then "Заменить документ") where the
// menu offers it, a file chosen. Where the menu does not offer it, the role's connection refuses the
// write the command would make, or the role writes the items' rows for its other windows (signatures,
// code links) and nothing is written, as the command is not there to be clicked.
TEST_P(RoleRights, ADrawingIsUploadedAndReplacedWhereTheMainListOffersIt)
{
#define MODULE "АБВГ.436234.001" /* the only item of the class the main window opens with */
    const int mask = GetParam().mask;
    const int refused = databaseAnswer({Q("UPDATE DSI SET Drawing = 'x.pdf' WHERE PartNumb = '" MODULE "'")});
    EXPECT_EQ(refused, ItemCatalogue(mask) ? 0 : dao::errTableNoPermission);
    const QString drawing = Q("SELECT Drawing FROM DSI WHERE PartNumb = '" MODULE "'");
    const QVariant before = stored(drawing);

    QPointer<frmMain> w = new frmMain();
    input::showActive(w);
    int row = -1;
    for (int r = 0; r < w->LV->count(); ++r)
        if (w->LV->ItemText(6, r) == Q(MODULE))
            row = r;
    ASSERT_GE(row, 0);
    // the menu of a right click in the row's document cell: whether it offers the upload there
    const auto offered = [&] {
        w->LV->SelectAll(false);
        w->LV->ItemSelected(row, true);
        input::click(w->LV->Viewport(), w->LV->SubItemRect(row, w->LV->ColIndLink()).center(), Qt::RightButton);
        w->ContexMenutLv->hide();
        const mMenu::DocCommands docs = mMenu::DocumentCommands(*w->LV);
        EXPECT_TRUE(docs.Shown);
        EXPECT_EQ(w->cMenuLV(15)->isVisible(), docs.Edit);
        return docs.Edit;
    };
    // the menu's command clicked, and the file chosen
    QTemporaryDir files;
    const auto upload = [&](const char* name) {
        const QString path = files.filePath(Q(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(name) > 0);
        f.close();
        user->clearRecord();
        user->answerOpenFile(path);
        w->cMenuLV_Click(15);
    };
    if (offered()) {
        EXPECT_EQ(refused, 0);
        upload("Модуль.pdf");
        EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        EXPECT_EQ(stored(drawing).toString().toStdString(), "Модуль.pdf");
        EXPECT_EQ(w->LV->ItemText(w->LV->ColIndLink(), row).toStdString(), "Модуль.pdf");
        QString kept;
        EXPECT_TRUE(mMain::BuildDocPath(Ses().DocRoot, Ses().DocFolder, Ses().DocGroup, Q("Модуль.pdf"), kept));
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
        // the filled cell offers the replacement
        EXPECT_TRUE(offered());
        EXPECT_EQ(w->cMenuLV(15)->text().toStdString(), "Заменить документ");
        upload("Модуль изм.1.pdf");
        EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
        EXPECT_EQ(stored(drawing).toString().toStdString(), "Модуль изм.1.pdf");
    } else if (refused != 0) {
        // run as another client's stale menu would run it: the write is refused and said so
        upload("Модуль.pdf");
        EXPECT_FALSE(refusalSaid().isEmpty());
        EXPECT_EQ(stored(drawing), before);
    } else {
        EXPECT_EQ(stored(drawing), before);
    }
    w->close();
    delete w.data();
#undef MODULE
}

// Every role changes its own password in the password window of its login ("Сменить пароль"): the
// new one opens its account, the old one no longer does.
TEST_P(RoleRights, ThePasswordWindowChangesTheRolesOwnPassword)
{
    const Role& r = GetParam();
    ResetProgramState();
    driver.logins.push_back({Q(r.login), Q(r.login), true});
    driver.newPasswords.push_back({Q("новый-пароль"), Q("новый-пароль")});
    user->clearRecord();
    mMain::SetCommandLine(mMain::JoinArguments({db->dbPath(), Q(r.login)}));
    mMain::Main();
    EXPECT_EQ(Ses().UserRights, r.mask);
    EXPECT_TRUE(failureSaid().isEmpty()) << failureSaid().toStdString();
    EXPECT_NO_THROW(dao::DBEngine::CreateWorkspace(Q("W"), Q(r.login), Q("новый-пароль")));
    EXPECT_THROW(dao::DBEngine::CreateWorkspace(Q("W"), Q(r.login), Q(r.login)), osl::Error);
}

INSTANTIATE_TEST_SUITE_P(DemoLogins, RoleRights, ::testing::ValuesIn(kRoles),
                         [](const ::testing::TestParamInfo<Role>& i) { return std::string(i.param.login); });

} // namespace
