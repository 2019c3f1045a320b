// The program's own specification document read back through the typed upload: every line of the
// database comes back as it was (kind, name, designation, quantity, unit, note, designators), long
// names and notes that the form wrapped included; typed documents with group names over the lines
// of each section; a material line's unit and note.
#include "SpcLines.h"
#include "WordFixture.h"

#include "controls/StatusBar.h"
#include "documents/frmSpc.h"
#include "startup/Services.h"

#include <QLocale>

#include <map>

namespace {

// Builds a two-execution board in the test database, exports its group specification to a
// document, deletes the exported lines and uploads the document to see whether the same lines
// return. MakeBoard fills the tables through Add, and Export drives the specification window and
// collects the documents it opens. The test compares a text snapshot of the group taken before the
// deletion with one taken after the upload is saved. Window, services and selections are shared
// state outside the fixture object, so SetUp saves the services and TearDown puts everything back.
class RoundTripTest : public WordFixture {
protected:
    void SetUp() override
    {
        WordFixture::SetUp();
        QLocale::setDefault(QLocale::c());
        // The services are copied before the task panel is replaced, so the copy holds the
        // callback that TearDown must restore.
        saved = Svc();
        Svc().SpcTaskPanel = [](const QString&, bool) {};
    }
    void TearDown() override
    {
        // The window goes first, while the services it was opened with are still in place. This
        // also closes a window that Export left open when it returned early.
        frmSpc::Unload();
        Svc() = saved;
        Ses().SpcSel = SpcSelRec();
        Ses().ModelSel = SpcSelRec();
        WordFixture::TearDown();
    }

    // The group of the base written through the specification window's "Экспорт".
    QStringList Export(qint64 Base, const QString& PN)
    {
        // The context starts from the assembly's ID alone. The number is set by hand and
        // GetAssmData is called on the context before the window receives it.
        SpcCtx ctx = Ctx(Base, "");
        ctx.Spc.PN = PN;
        mSpcEdit::GetAssmData(ctx);
        auto* w = static_cast<frmSpc*>(frmSpc::ShowSpcWindow(60, nullptr, &ctx));
        EXPECT_NE(w, nullptr);
        // Export returns a value, so a fatal ASSERT can't be used here. A missing window or a
        // hidden export panel gives an empty list, which the caller's check for one document then
        // reports.
        if (!w || !w->StBarForm->PanelVisible(1)) return {};
        // Cleared just before the click, so the returned list holds this export's documents and
        // none opened earlier.
        user.openedDocuments.clear();
        w->StBarForm->ClickPanel(1);
        QStringList docs;
        for (const QString& d : user.openedDocuments) docs << d;
        frmSpc::Unload();
        return docs;
    }

    // Inserts one row and returns its ID, read back as the largest in the table. The table name is
    // the third blank-separated word of the statement, "DSI" in "INSERT INTO DSI (...", so the SQL
    // must begin exactly that way with single blanks. The new row must also get the highest ID.
    qint64 Add(const QString& sql, const QVariantList& p)
    {
        db->exec(sql, p);
        return value(Q("SELECT Max(ID) FROM ") + sql.section(u' ', 2, 2)).toLongLong();
    }

    // Writes 108 lines to the base: 3 documents, 4 assemblies, 20 parts, 15 fasteners, 60 radio
    // parts, 5 materials and a set. The order of the blocks matters, because the position number
    // and the line counter run on from one block to the next.
    Board MakeBoard()
    {
        const auto exec = [this](const QString& sql, const QVariantList& p) { db->exec(sql, p); };
        const auto add = [this](const QString& sql, const QVariantList& p) { return Add(sql, p); };
        Board b;
        const QString basePN = Q("ЩЖ3.000.100");
        b.base = add(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Author, Form, Signature) VALUES (?, ?, ?, 'ivanov', 'A1', 1)"),
                     {clsAssm, basePN, Q("ПП [Плата процессорного модуля]")});
        b.v01 = add(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Author, Form, Signature) VALUES (?, ?, ?, 'ivanov', 'A1', 1)"),
                    {clsAssm, basePN + Q("-01"), Q("ПП-01 [Плата процессорного модуля]")});
        int n = 0;  // lines so far: every third also in 01
        // Calls the writer for the base, and for 01 as well when the counter is 0, 3, 6 and so on,
        // which puts 36 of the 108 lines in both. Call it once per line: a second call would shift
        // which of the later lines are shared.
        const auto inBoth = [&](const std::function<void(qint64)>& line) {
            line(b.base);
            if (n++ % 3 == 0) line(b.v01);
        };
        // Creates an item in DSI and the line that uses it. One item serves both executions, so
        // only the line is repeated for 01.
        const auto own = [&](qint64 cls, const QString& pn, const QString& name, const char* form, const QString& poz,
                             int amount, const QString& note) {
            const qint64 item = add(Q("INSERT INTO DSI (ClassID, PartNumb, KodName, Author, Form, Signature) VALUES (?, ?, ?, 'ivanov', ?, 0)"),
                                    {cls, pn, name, Q(form)});
            // Remembered so that the test can delete the item itself and not just its lines.
            b.ownItems.push_back(item);
            inBoth([&](qint64 a) {
                // An empty note is stored as NULL, not as an empty string. The other line tables
                // with notes are filled the same way.
                exec(Q("INSERT INTO SpecDSI (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                     {a, item, poz, amount, note.isEmpty() ? QVariant() : QVariant(note)});
            });
        };
        own(clsDoc, basePN + Q("СБ"), Q("Сборочный чертеж"), "A1", Q("-"), 1, {});
        own(clsDoc, basePN + Q("Э3"), Q("Схема электрическая принципиальная"), "A2", Q("-"), 1, {});
        own(clsDoc, basePN + Q("ПЭ3"), Q("Перечень элементов"), "A4", Q("-"), 1, {});
        // Numbers run through the sections without a gap: assemblies 1 to 4, parts 5 to 24,
        // fasteners 25 to 39, radio parts 40 to 99, materials 100 to 104.
        int poz = 1;
        const QStringList assemblies = {
            Q("Модуль питания импульсный, 5 В – 3,3 В, с фильтром"), Q("Жгут соединительный ЖС-12 (разъем X1 – X4)"),
            Q("Кабель ленточный, 40-проводной, экранированный"), Q("Радиатор охлаждения процессора с термопрокладкой"),
        };
        for (int i = 0; i < assemblies.size(); ++i)
            own(clsAssm, Q("ЩЖ5.282.%1").arg(101 + i), assemblies[i], "A4", QString::number(poz++), 1 + i % 2,
                i == 1 ? Q("Длина жгута по месту установки") : QString());
        const QStringList parts = {
            Q("Кронштейн крепления радиатора, левый"),        Q("Кронштейн крепления радиатора, правый"),
            Q("Панель лицевая с гравировкой надписей"),       Q("Планка прижимная, нержавеющая сталь"),
            Q("Втулка дистанционная М3х12, латунная"),        Q("Прокладка теплопроводящая КПТД-2/1-0,25"),
            Q("Экран электромагнитный верхний (медь М1)"),    Q("Экран электромагнитный нижний (медь М1)"),
            Q("Скоба фиксирующая разъема X5"),                Q("Уголок монтажный 20х20х2, алюминиевый"),
            Q("Ось поворотная рукоятки"),                     Q("Рукоятка съема модуля из крейта"),
            Q("Шильдик маркировочный (самоклеящийся)"),       Q("Пластина изоляционная СТЭФ-1,0 толщ. 1 мм"),
            Q("Кожух защитный разъемов питания"),             Q("Основание платы несущее, Д16Т"),
            Q("Стойка резьбовая М2,5х8–М2,5х8, латунь"),      Q("Фиксатор кабеля ленточного"),
            Q("Направляющая карты расширения"),               Q("Крышка отсека батареи резервного питания"),
        };
        // The remainders mix the cases: every fifth part has the multiple format, quantities cycle
        // through 1, 2, 3, and five of the twenty parts carry a note.
        for (int i = 0; i < parts.size(); ++i)
            own(clsPart, Q("ЩЖ8.000.%1").arg(201 + i), parts[i], i % 5 == 4 ? "A4х3" : "A4", QString::number(poz++),
                1 + i % 3, i % 4 == 1 ? Q("Покрытие Хим.Окс.э, кромки притупить") : QString());

        const qint64 clsK = value(Q("SELECT ID FROM ClassPKIK WHERE clName = 'Винты'")).toLongLong();
        const QStringList fasteners = {
            Q("Винт А.М2,5-6gх6.58.019 ГОСТ 17473-80"),       Q("Винт А.М3-6gх8.58.016 ГОСТ 17473-80"),
            Q("Винт В.М3-6gх10.58.016 ГОСТ 17475-80"),       Q("Гайка М3-6Н.5.016 ГОСТ 5927-70"),
            Q("Шайба 3.65Г.019 ГОСТ 6402-70"),               Q("Шайба А.3.01.019 ГОСТ 11371-78"),
            Q("Стойка PCHSS-10 (М3х10, латунь, никель)"),    Q("Заклепка 2х6.38.Ан.Окс ГОСТ 10300-80"),
            Q("Вилка DB-25M (прямая, на плату)"),            Q("Розетка IDC-40F, шаг 2,54 мм, с ключом"),
            Q("Держатель батареи CR2032, SMD"),              Q("Батарея литиевая CR2032, 3 В, 220 мА·ч"),
            Q("Вентилятор 40х40х10 мм, 5 В, 0,1 А"),          Q("Хомут нейлоновый 2,5х100 мм, черный"),
            Q("Трубка термоусадочная ТУТ 4/2, черная"),
        };
        for (int i = 0; i < fasteners.size(); ++i) {
            // A purchased item takes two records: PKIK holds the item and D28K refers to it
            // through PKIID. The specification line points at the D28K row, not at the PKIK one.
            // Radio parts and materials follow the same pattern in their own tables.
            const qint64 pki = add(Q("INSERT INTO PKIK (ClassID, PartNumb, KodName, K1) VALUES (?, ?, ?, '1')"),
                                   {clsK, fasteners[i], Q("КР%1").arg(i)});
            const qint64 row = add(Q("INSERT INTO D28K (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) VALUES (?, ?, ?, ?, '<>', ?, '<>')"),
                                   {pki, Ses().SysMnfID, fasteners[i], Ses().SysSuppID, Ses().SysStatID});
            const QString note = i % 3 == 0 ? Q("Допускается замена на аналог по ТУ изготовителя") : QString();
            const QString p = QString::number(poz++);
            inBoth([&](qint64 a) {
                exec(Q("INSERT INTO SpcK (AssmID, PartID, PozN, Amount, DescriptSpc) VALUES (?, ?, ?, ?, ?)"),
                     {a, row, p, 2 + i, note.isEmpty() ? QVariant() : QVariant(note)});
            });
        }

        const qint64 clsR = value(Q("SELECT ID FROM ClassPKIR WHERE clName = 'Резисторы'")).toLongLong();
        struct Radio {
            QString name, prefix;
        };
        std::vector<Radio> radio;
        for (int i = 0; i < 20; ++i)
            radio.push_back({Q("Резистор Р1-12-0,062-%1 кОм±1%-М ШКАБ.434110.018ТУ").arg(10 + i), Q("R")});
        // One arg call replaces every %1 in the string, so both halves of the name get the same
        // number, 101 for the first. Such names have few blanks to break at, which makes the form
        // cut inside words.
        for (int i = 0; i < 15; ++i)
            radio.push_back({Q("Конденсатор GRM188R71H%1KA93D-GRM188R71H%1KA93J").arg(101 + i), Q("C")});
        for (int i = 0; i < 10; ++i)
            radio.push_back({Q("Микросхема TPS6213%1ARGTR/TPS6213%1ARGTT/TPS6213%1RGT").arg(i), Q("DA")});
        for (int i = 0; i < 8; ++i)
            radio.push_back({Q("Диод Шоттки BAT54SLT1G-BAT54SWT1G-BAT54S%1, SOT-23").arg(i), Q("VD")});
        for (int i = 0; i < 7; ++i)
            radio.push_back({Q("Вилка штыревая PLD-2x%1 (угловая, шаг 2,54 мм)").arg(5 + i), Q("XP")});
        // A prefix seen for the first time starts at zero, so its first designator is number 1.
        std::map<QString, int> next;  // the next designator number of a prefix
        for (size_t i = 0; i < radio.size(); ++i) {
            // All sixty go into the one resistor class, whatever their names say; the prefix
            // affects only the designators.
            const qint64 pki = add(Q("INSERT INTO PKIR (ClassID, PartNumb, KodName, K1) VALUES (?, ?, ?, '1')"),
                                   {clsR, radio[i].name, Q("РЭ%1").arg(i)});
            const qint64 row = add(Q("INSERT INTO D28R (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) VALUES (?, ?, ?, ?, '<>', ?, '<>')"),
                                   {pki, Ses().SysMnfID, radio[i].name, Ses().SysSuppID, Ses().SysStatID});
            // 1 to 9 designators, runs and single ones.
            QStringList refs;
            int& from = next[radio[i].prefix];
            // Gives counts of 1, 8, 6, 4, 2, 9, 7, 5, 3 and then repeats.
            const int count = 1 + int(i * 7 % 9);
            // With more than three designators the last one skips a number, so the line has both a
            // run and a single. The second resistor has 8 and starts after R1: it gets R2 to R8,
            // then R10.
            for (int k = 0; k < count; ++k) refs << radio[i].prefix + QString::number(++from + (k == count - 1 && count > 3 ? 1 : 0));
            // Steps over the number the last designator took. Without it the next line of this
            // prefix would use that designator again, R10 in the example above.
            if (count > 3) ++from;
            const QString p = QString::number(poz++);
            inBoth([&](qint64 a) {
                // One row per designator and no quantity. The loop sits inside the callback so
                // that the whole set counts as one line for inBoth.
                for (const QString& r : refs)
                    exec(Q("INSERT INTO SpcR (AssmID, PartID, PozN, RefDes) VALUES (?, ?, ?, ?)"), {a, row, p, r});
            });
        }

        const qint64 clsM = value(Q("SELECT ID FROM ClassMaterial WHERE clName = 'Материал'")).toLongLong();
        // baseMU is the unit of the material record and mu the unit of the line. They differ for
        // solder, flux and glue (kg against g), so a line that came back with the material's unit
        // would show up.
        struct Mat {
            QString name, baseMU, mu;
            double amount;
            QString note;
        };
        const std::vector<Mat> mats = {
            {Q("Припой ПОС-61 ГОСТ 21931-76"), Q("кг"), Q("г"), 15, Q("Для лужения выводов")},
            {Q("Флюс ФКСп ОСТ 4.ГО.033.200"), Q("кг"), Q("г"), 5, Q("Остатки флюса удалить спиртом")},
            {Q("Лак УР-231 ТУ 6-21-14-90"), Q("кг"), Q("кг"), 0.05, Q("Покрытие по ОСТ 4.070.012, в два слоя")},
            {Q("Провод МГТФ 0,12 ТУ 16-505.185-71"), Q("м"), Q("м"), 1.5, Q("Длина по месту")},
            {Q("Клей ВК-9 ОСТ 92-0948-74"), Q("кг"), Q("г"), 2, QString()},
        };
        for (size_t i = 0; i < mats.size(); ++i) {
            const qint64 m = add(Q("INSERT INTO Material (ClassID, PartNumb, KodName, MU) VALUES (?, ?, ?, ?)"),
                                 {clsM, mats[i].name, Q("МТ%1").arg(i), mats[i].baseMU});
            const qint64 row = add(Q("INSERT INTO D28M (PKIID, MnfID, PartMnf, SuppID, PartSupp, StatID, ExtIDlink) VALUES (?, ?, ?, ?, '<>', ?, '<>')"),
                                   {m, Ses().SysMnfID, mats[i].name, Ses().SysSuppID, Ses().SysStatID});
            const QString p = QString::number(poz++);
            inBoth([&](qint64 a) {
                exec(Q("INSERT INTO SpcM (AssmID, PartID, PozN, Amount, MU, DescriptSpc) VALUES (?, ?, ?, ?, ?, ?)"),
                     {a, row, p, mats[i].amount, mats[i].mu, mats[i].note.isEmpty() ? QVariant() : QVariant(mats[i].note)});
            });
        }
        // The set has position 0 and no format, unlike the numbered lines before it.
        own(clsSet, Q("ЩЖ4.070.100"), Q("Комплект монтажных частей для платы"), "", Q("0"), 1, {});
        return b;
    }

    Services saved;
};

TEST_F(RoundTripTest, ABoardOfAHundredLinesWithWrappedNamesComesBackAsItWas)
{
    // The wire is measured in metres, so that unit is added before the board is made.
    db->exec(Q("INSERT INTO MU (muName, muGroup, muK) VALUES ('м', 'Длина', 1)"));
    const Board b = MakeBoard();
    const std::vector<qint64> group{b.base, b.v01};
    // Must be taken before the lines are deleted; it is the only record of what should come back.
    const QStringList before = SpcLines(group);
    // Guards the size of the sample. DISTINCT makes a radio part count once however many
    // designator rows it has, and UNION ALL keeps equal IDs from different tables apart.
    ASSERT_GE(Count(Q("SELECT Count(*) FROM (SELECT DISTINCT PartID FROM SpecDSI WHERE AssmID = ? UNION ALL "
                      "SELECT DISTINCT PartID FROM SpcK WHERE AssmID = ? UNION ALL SELECT DISTINCT PartID FROM SpcR "
                      "WHERE AssmID = ? UNION ALL SELECT DISTINCT PartID FROM SpcM WHERE AssmID = ?)"),
                    {b.base, b.base, b.base, b.base}),
              100);

    const QStringList docs = Export(b.base, Q("ЩЖ3.000.100"));
    // Two executions fit in one document, so a second one would be an error.
    ASSERT_EQ(docs.size(), 1);
    // The form did wrap: rows that go on with the line above, some of them inside a word.
    auto doc = docx::Document::open(docs[0], true);
    docx::Table table = doc->table(1);
    // The two counters don't overlap: a continuation row begins with U+200B where the break took a
    // blank, and with U+2060 where it cut a word. Columns 5 and 16 are the name and the note.
    int goOn = 0, inWord = 0;
    for (int r = 1; r <= table.rowsCount(); ++r)
        for (int c : {5, 16}) {
            const QString t = table.cellText(r, c);
            goOn += t.startsWith(QChar(0x200B)) ? 1 : 0;
            inWord += t.startsWith(QChar(0x2060)) ? 1 : 0;
        }
    // The minimums keep the test meaningful: if nothing wrapped, the comparison below could pass
    // without the joining of rows being tried.
    EXPECT_GT(goOn, 20);
    EXPECT_GT(inWord, 5);

    // The lines and the own items go; the upload brings them back from the document alone.
    DeleteLines(group);
    // Only the board's own items are deleted. The two assemblies and the purchased and material
    // records stay, so the upload has to create the former and find the latter.
    for (qint64 item : b.ownItems) db->exec(Q("DELETE FROM DSI WHERE ID = ?"), {item});
    ASSERT_TRUE(Read(docs[0])) << (user.messages().empty() ? std::string() : user.last().text.toStdString());
    // The answer is queued before saving, because the message appears during the save.
    user.answerMsg(ui::vbOK, Q("Данные успешно сохранены в Базе"));
    ASSERT_TRUE(mSpcDoc::SaveImportedSpc(*list, state, LastIspCol())) << user.last().text.toStdString();
    const QStringList after = SpcLines(group);
    // Not fatal, so that the loop below still shows which lines differ.
    EXPECT_EQ(after.size(), before.size());
    // Runs to the longer list. value() gives an empty string past the end, so a lost or extra line
    // is reported with its index.
    for (int i = 0; i < std::max(before.size(), after.size()); ++i)
        EXPECT_EQ(after.value(i), before.value(i)) << i;
}

}  // namespace
