// System ids, change types, version check, configuration file, SQL texts and single-value lookups.
#include "StartupFixture.h"

#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mMain.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Fixture with the database opened under administrator rights, since the tests delete system rows
// and drop tables through Db().
class Loaders : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        db->installAsAdmin();
    }
    qint64 idOf(const QString& sql, const QVariantList& params)
    {
        dao::Recordset rs = Db().OpenRecordset(sql, params);
        // Takes the first column of the first row. 0 stands for "no such row", so a check for more
        // than 0 means that the record exists.
        return rs.Eof() ? 0 : rs.Fields(0).toLongLong();
    }
};

// The expected ids are looked up by name at run time, so the test does not depend on the numbers
// the database handed out.
TEST_F(Loaders, FreshDatabaseLoadsEveryId)
{
    ASSERT_TRUE(mAPI::LoadSystemIDs());
    EXPECT_TRUE(user->boxes().empty());
    const auto action = [&](const char* t) {
        return idOf(QStringLiteral("SELECT ID FROM LogAction WHERE ChangeType = ?"), {QString::fromUtf8(t)});
    };
    EXPECT_EQ(Ses().actAdded, action("Добавлен"));
    EXPECT_EQ(Ses().actSignAppSet, action("Поставлена подпись \"Утвердил\""));
    EXPECT_EQ(Ses().actMUChanged, action("Изменена единица измерения"));
    // Guards against two change types being loaded from the same row.
    EXPECT_NE(Ses().actAdded, Ses().actDeleted);
    EXPECT_EQ(Ses().ClsKitID, idOf(QStringLiteral("SELECT ID FROM ClassDSI WHERE clName = '_Kit'"), {}));
    EXPECT_EQ(Ses().SysStatID, idOf(QStringLiteral("SELECT ID FROM Status WHERE StName = '<>'"), {}));
    EXPECT_EQ(Ses().GeomIDRound, idOf(QStringLiteral("SELECT ID FROM TypeMTRL WHERE GeomMTRL = ?"), {QStringLiteral("Круг")}));
    // For the remaining ids it is enough that a record was found.
    for (qint64 id : {Ses().ClsDocID, Ses().ClsAssmID, Ses().ClsPartID, Ses().ClsSetID, Ses().SysMnfID, Ses().NonameMnfID,
                      Ses().SysSuppID, Ses().KitStatID, Ses().GeomIDBlock, Ses().GeomIDSheet, Ses().GeomIDProfile})
        EXPECT_GT(id, 0);
}

TEST_F(Loaders, MissingLastChangeTypeIsAddedSilently)
{
    // This change type is the exception: when its row is missing, LoadSystemIDs() adds it and
    // succeeds, where the types in the next test make it fail.
    Db().Execute(QStringLiteral("DELETE FROM LogAction WHERE ChangeType = ?"), {QStringLiteral("Удалены все записи")});
    ASSERT_TRUE(mAPI::LoadSystemIDs());
    EXPECT_TRUE(user->boxes().empty());
    EXPECT_GT(idOf(QStringLiteral("SELECT ID FROM LogAction WHERE ChangeType = ?"), {QStringLiteral("Удалены все записи")}), 0);
}

TEST_F(Loaders, MissingChangeTypeOrEmptyTableStops)
{
    // The deletions add up, as nothing is restored between passes. The last one has no condition
    // and empties the table.
    for (const char* where : {"WHERE ChangeType = 'Изменен Статус'", "WHERE ChangeType = 'Добавлен'", ""}) {
        Db().Execute(QStringLiteral("DELETE * FROM LogAction ") + QString::fromUtf8(where));
        user->answerMsg(ui::vbOK);
        EXPECT_FALSE(mAPI::LoadSystemIDs()) << where;
        // ASSERT, because last() below needs a recorded box.
        ASSERT_FALSE(user->boxes().empty());
        EXPECT_EQ(user->last().text, QStringLiteral("Ошибка в таблице LogAction"));
        EXPECT_EQ(user->last().icon, ui::vbExclamation);
        // Without this the next pass would find the old box and pass even if no new one was shown.
        user->clearRecord();
    }
}

struct MissingRecord {
    const char* deleteSql;
    const char* message;
};

TEST_F(Loaders, MissingSystemRecordStopsWithItsOwnMessage)
{
    const MissingRecord cases[] = {
        {"DELETE FROM ClassDSI WHERE clName = 'Сборочный чертеж'", "В Базе не найден класс Сборочный чертеж"},
        {"DELETE FROM ClassDSI WHERE clName = '_Kit'", "В Базе не найден класс _Kit"},
        {"DELETE FROM ClassMaterial WHERE clName = 'Материал'", "В Базе не найден класс Материал"},
        {"DELETE FROM Mnf WHERE MnfName = '<noname>'", "В Базе не найден производитель '<noname>'"},
        {"DELETE FROM PKIK WHERE PartNumb = '<>'", "В Базе не найден системный ПKИK '<>'"},
        {"DELETE FROM Status WHERE StName = '<>'", "В Базе не найден системный статус ПКИ '<>'"},
        {"DELETE FROM TypeMTRL WHERE GeomMTRL = 'Круг'", "В Базе не найден тип материала 'Круг'"},
    };
    for (const MissingRecord& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case removes its record inside a transaction that is rolled back afterwards.
        Ses().WS->BeginTrans();
        Db().Execute(QString::fromUtf8(c.deleteSql));
        user->answerMsg(ui::vbOK);
        EXPECT_FALSE(mAPI::LoadSystemIDs());
        // Rolled back before the checks: the ASSERT below may leave the test, and the transaction
        // must not stay open. The next case also needs the record back.
        Ses().WS->Rollback();
        ASSERT_EQ(user->boxes().size(), 1u);
        EXPECT_EQ(user->last().text, QString::fromUtf8(c.message));
        // No icon here, unlike the LogAction message, which carries an exclamation mark.
        EXPECT_EQ(user->last().icon, 0);
        EXPECT_EQ(user->last().buttons, ui::vbOKOnly);
        user->clearRecord();
    }
    // Succeeds only if the rollbacks brought back all the removed records.
    EXPECT_TRUE(mAPI::LoadSystemIDs());
}

TEST_F(Loaders, DatabaseErrorShowsTheEngineText)
{
    // With the table gone the query itself fails, which is a different path from finding no rows.
    // The wording belongs to the engine, so the test only asks for some text.
    Db().Execute(QStringLiteral("DROP TABLE LogAction"));
    user->answerMsg(ui::vbOK);
    EXPECT_FALSE(mAPI::LoadSystemIDs());
    ASSERT_EQ(user->boxes().size(), 1u);
    EXPECT_FALSE(user->last().text.isEmpty());
}

// The rows are Major, Minor, Revision as put into AppHistory; text and fatal are the expected
// outcome.
struct VersionCase {
    std::vector<std::array<int, 3>> rows;
    const char* text;
    bool fatal;
};

TEST_F(Loaders, VersionCheckOutcomes)
{
    // The cases are set around version 4.5.6. A higher major or minor number is fatal, a higher
    // revision alone is only announced, and the same or an older version gives no text. The parts
    // are weighed in order: 3.9.9 is older despite its 9s, and 5.0.0 is newer despite its zeros.
    // They compare as numbers, so 4.5.10 beats 4.5.9, which a text comparison would reverse.
    const VersionCase cases[] = {
        {{}, "", false},
        {{{4, 5, 6}}, "", false},
        {{{4, 5, 5}}, "", false},
        {{{3, 9, 9}}, "", false},
        {{{4, 4, 9}}, "", false},
        {{{5, 0, 0}}, "Изменена структура Базы\n\nИспользуйте OSL 5.0.0", true},
        {{{4, 6, 0}}, "Используйте OSL 4.6.0", true},
        {{{4, 5, 7}}, "Имеется новая версия OSL 4.5.7", false},
        {{{4, 6, 1}, {4, 5, 6}, {3, 0, 0}}, "Используйте OSL 4.6.1", true}, // the newest row counts
        {{{4, 5, 10}, {4, 5, 9}}, "Имеется новая версия OSL 4.5.10", false},
    };
    for (const VersionCase& c : cases) {
        Db().Execute(QStringLiteral("DELETE * FROM AppHistory"));
        for (const auto& r : c.rows)
            Db().Execute(QStringLiteral("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (?, ?, ?)"),
                          {r[0], r[1], r[2]});
        // Starts as the opposite of the expected value, so the check must set it on each path,
        // including the silent ones.
        bool fatal = !c.fatal;
        const QString text = mMain::CheckAppVersion(fatal);
        // The message itself uses carriage returns, while the table above is written with \n.
        EXPECT_EQ(ui::normalizeLineBreaks(text), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(fatal, c.fatal) << c.text;
    }
    // A database without the history table counts as having no newer version: no error, no text,
    // and fatal is cleared.
    Db().Execute(QStringLiteral("DROP TABLE AppHistory"));
    bool fatal = true;
    EXPECT_EQ(mMain::CheckAppVersion(fatal), QString());
    EXPECT_FALSE(fatal);
}

TEST_F(Loaders, VersionTextUsesCarriageReturns)
{
    Db().Execute(QStringLiteral("INSERT INTO AppHistory (Major, Minor, Revision) VALUES (7, 0, 1)"));
    bool fatal = false;
    // Compared without normalizing, to pin the raw \r that the test above smooths over.
    EXPECT_EQ(mMain::CheckAppVersion(fatal), QStringLiteral("Изменена структура Базы\r\rИспользуйте OSL 7.0.1"));
    EXPECT_TRUE(fatal);
}

// One configuration file and the two roots it must give. A missing file and an empty one are
// different cases: the first falls back to the database folder, the second leaves both roots
// empty.
struct ConfigCase {
    const char* name;
    std::optional<QByteArray> content; // nullopt: no file
    QString dsi;                       // expected roots
    QString d28;
};

TEST_F(Loaders, ConfigurationFileSetsTheRoots)
{
    const QString dbDir = Ses().DbDir;
    // Line one is the DSI root, line two the D28 root, and further lines are ignored. A missing
    // final separator is added, so "/srv/docs" becomes "/srv/docs/". Backslashes turn into slashes
    // and the \r of a Windows line end is dropped.
    const ConfigCase cases[] = {
        {"no file", std::nullopt, dbDir, dbDir},
        {"empty file", QByteArray(), QString(), QString()},
        {"one line", QByteArray("/srv/docs/\n"), QStringLiteral("/srv/docs/"), QString()},
        {"two lines", QByteArray("/srv/docs/\n/srv/sheets/\n"), QStringLiteral("/srv/docs/"), QStringLiteral("/srv/sheets/")},
        {"three lines", QByteArray("/a/\n/b/\n/c/\n"), QStringLiteral("/a/"), QStringLiteral("/b/")},
        {"no final newline", QByteArray("/a/\n/b/"), QStringLiteral("/a/"), QStringLiteral("/b/")},
        {"no trailing separator", QByteArray("/srv/docs\n/srv/КД Листы\n"), QStringLiteral("/srv/docs/"), QStringLiteral("/srv/КД Листы/")},
        {"windows file", QByteArray("\\\\srv\\docs\\\r\nD:\\sheets\\\r\n"), QStringLiteral("//srv/docs/"), QStringLiteral("D:/sheets/")},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed in each pass, so the file of the case before cannot answer for the "no file"
        // case.
        QFile::remove(Ses().CfgPath);
        if (c.content) {
            // The inner block closes the file, so its content is on disk before ReadConfig() opens
            // it.
            QFile f(Ses().CfgPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        // A root that ReadConfig() forgets to assign keeps "stale" and fails the comparison.
        Ses().DocRootDSI = Ses().DocRootD28 = Ctl().ThumbRoot = QStringLiteral("stale");
        EXPECT_TRUE(mAPI::ReadConfig());
        EXPECT_EQ(Ses().DocRootDSI, c.dsi);
        EXPECT_EQ(Ses().DocRootD28, c.d28);
        // The thumbnail root is the database folder in every case, whatever the file says.
        EXPECT_EQ(Ctl().ThumbRoot, dbDir);
    }
    EXPECT_TRUE(user->boxes().empty());
}

TEST_F(Loaders, InitSqlTextsRunAgainstTheSchema)
{
    mAPI::InitSQL();
    const std::pair<const char*, const SqlTextTable*> tables[] = {
        {"Ses().sqlItem", &Ses().sqlItem},       {"Ses().sqlClassGroups", &Ses().sqlClassGroups}, {"Ses().sqlD28", &Ses().sqlD28},
        {"Ses().sqlD28Table", &Ses().sqlD28Table}, {"Ses().sqlSpc", &Ses().sqlSpc},             {"Ses().sqlSpcLine", &Ses().sqlSpcLine},
        {"Ses().sqlSpcPoz", &Ses().sqlSpcPoz},   {"Ses().sqlSpcPKI", &Ses().sqlSpcPKI},         {"Ses().sqlTechData", &Ses().sqlTechData},
    };
    for (const auto& [name, table] : tables) {
        // Slot 6 has no text in these tables; other empty slots are skipped below.
        EXPECT_TRUE((*table)[6].isEmpty()) << name;
        for (int i = 0; i < 8; ++i) {
            const QString& sql = (*table)[i];
            if (sql.isEmpty())
                continue;
            try {
                // Opening the query makes the engine resolve its table and column names, so a
                // misspelt one shows up even when the tables hold no rows.
                dao::Recordset rs = Db().OpenRecordset(sql);
                rs.Close();
            } catch (const osl::Error& e) {
                // Records the failure and goes on, so one run lists all broken texts by table and
                // index.
                ADD_FAILURE() << name << "[" << i << "]: " << e.what();
            }
        }
    }
    for (const QString& sql : {Ses().sqlDSIPKI, Ses().sqlSpecDSITree})
        EXPECT_NO_THROW(Db().OpenRecordset(sql)) << sql.toStdString();
    // The system rows of the replacement table join through their partners.
    EXPECT_EQ(Ses().sqlSpcPKI[3], QStringLiteral("SELECT Spc.ID, SpcPD.PKIID FROM D28K AS SpcPD INNER JOIN SpcK AS Spc ON SpcPD.ID = Spc.PartID"));
    EXPECT_TRUE(Ses().sqlClassGroups[5].startsWith(QStringLiteral("SELECT  DISTINCT")));
    EXPECT_EQ(Ses().sqlSpcLine[7], QStringLiteral(" SELECT Spc.* FROM SpcC AS Spc"));
    EXPECT_EQ(Ses().sqlDeleteSpc[1], QStringLiteral("DELETE * FROM SpecDSI "));
    // No row has the ID -1, so the statement is parsed and run but changes 0 rows.
    for (int t : {2, 3, 4, 5, 7})
        EXPECT_EQ(Db().Execute(Ses().sqlSetExtID[t], {QStringLiteral("X1"), -1}), 0) << t;
    EXPECT_EQ(Ses().DocFolders.KD, QStringLiteral("КД/"));
    EXPECT_EQ(Ses().DocFolders.MaterialPart, QStringLiteral("DataSheets/MaterialPart/"));
    EXPECT_EQ(Ses().DocRootDSI, Ses().DbDir); // no configuration file
}

TEST_F(Loaders, SingleValueLookups)
{
    EXPECT_GT(mMain::GetClassIDByName(2, QStringLiteral("сборка")), 0); // compared as the engine compares
    // An unknown name gives 0, while the number 6 in the next line is refused with an error.
    EXPECT_EQ(mMain::GetClassIDByName(5, QStringLiteral("Нет такого")), 0);
    EXPECT_THROW(mMain::GetClassIDByName(6, QStringLiteral("Материал")), osl::Error);
    const qint64 mnf = mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), QStringLiteral("<noname>"));
    EXPECT_GT(mnf, 0);
    // The value is passed as data: the quote does not end the text, and no manufacturer has this
    // name.
    EXPECT_EQ(mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), QStringLiteral("' OR 1=1 --")), 0);
    EXPECT_EQ(mMain::GetFieldByID(QStringLiteral("Mnf"), mnf, QStringLiteral("MnfName")), QStringLiteral("<noname>"));
    // A missing record gives an empty text, not an error.
    EXPECT_EQ(mMain::GetFieldByID(QStringLiteral("Mnf"), 987654, QStringLiteral("MnfName")), QString());
    // The wanted field comes first, then the field to search. This call searches by text and the
    // next one by number, so they lead from name to ID and back.
    EXPECT_EQ(mMain::GetFieldWhere(QStringLiteral("Mnf"), QStringLiteral("ID"), QStringLiteral("MnfName"),
                                   QStringLiteral("<noname>"), 0),
              QString::number(mnf));
    EXPECT_EQ(mMain::GetFieldWhere(QStringLiteral("Mnf"), QStringLiteral("MnfName"), QStringLiteral("ID"), QString(), mnf),
              QStringLiteral("<noname>"));
    // Names come from the program: anything but a plain name of the schema is refused.
    EXPECT_THROW(mMain::GetIDByValue(QStringLiteral("Mnf; DROP TABLE Mnf"), QStringLiteral("MnfName"), QString()), osl::Error);
    EXPECT_THROW(mMain::GetIDByValue(QStringLiteral("NoSuchTable"), QStringLiteral("MnfName"), QString()), osl::Error);
    EXPECT_THROW(mMain::GetFieldByID(QStringLiteral("Mnf"), 1, QStringLiteral("MnfName FROM Mnf --")), osl::Error);
    EXPECT_THROW(mMain::GetFieldByID(QStringLiteral("Mnf"), 1, QStringLiteral("NoSuchColumn")), osl::Error);
    // Also shows that the table survived the refused names above.
    EXPECT_GT(mMain::GetIDByValue(QStringLiteral("Mnf"), QStringLiteral("MnfName"), QStringLiteral("<>")), 0);
}

TEST(Wrappers, TemporaryFilesAreUniqueAndCreated)
{
    const QString a = mAPI::GetTempFilePath();
    const QString b = mAPI::GetTempFilePath();
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1String("osl")));
    // The file is created along with its name, which keeps the name taken. Removing it is left to
    // the caller, as done below.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    QFile::remove(a);
    QFile::remove(b);
}

TEST(Wrappers, TrimAtNulAndErrorTexts)
{
    EXPECT_EQ(mAPI::TrimAtNul(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")), QStringLiteral("abc"));
    EXPECT_EQ(mAPI::TrimAtNul(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_FALSE(mAPI::GetSystemErrorText(2).isEmpty());
    // A code unknown to the system gives an empty text instead of a general phrase.
    EXPECT_TRUE(mAPI::GetSystemErrorText(987654).isEmpty());
}

TEST(Wrappers, FileDialogGoesThroughTheUiLayer)
{
    ScriptedUi user;
    // An empty answer plays the user cancelling the dialog.
    user.answerOpenFile(QString());
    EXPECT_EQ(mAPI::ShowFileDialog(QStringLiteral("*.pdf|*.pdf|*.*|*.*"), QStringLiteral("Файл"), true), QString());
    ASSERT_EQ(user.boxes().size(), 1u);
    // The filter string alternates description and pattern, so its four parts make two filters.
    EXPECT_EQ(user.last().nameFilters.size(), 2);
    EXPECT_EQ(user.last().title, QStringLiteral("Файл"));
}

} // namespace
