// Workgroup file, workspaces and their accounts, role-account passwords, installation settings.
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"
#include "platform/dao/Workgroup.h"
#include "common/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <functional>
#include <thread>
#include <vector>

using dao::DBEngine;

namespace {

const QString kAdminPwd = QStringLiteral("test-admin-pw");

// Runs a call and gives the number of the osl::Error it throws (0 when it does not throw).
template <class F> int errorOf(F&& f, QString* text = nullptr) {
    try {
        f();
    } catch (const osl::Error& e) {
        if (text) *text = e.description();
        return e.number();
    }
    return 0;
}

class WorkgroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        mdw = dir.filePath(QStringLiteral("db.mdw"));
        DBEngine::CreateWorkgroup(mdw, QStringLiteral("admin"), kAdminPwd);
        DBEngine::SetSystemDB(mdw);
    }
    std::shared_ptr<dao::Workspace> admin() {
        return DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("admin"), kAdminPwd);
    }
    // A login as the user-account window makes it: own account in "Users", role account in the group.
    void addLogin(dao::Workspace& ws, const QString& name, const QString& pwd, const QString& group) {
        ws.CreateUser(name, pwd);
        ws.AddUserToGroup(name, QStringLiteral("Users"));
        ws.CreateUser(QLatin1Char('_') + name, QStringLiteral("role-pw"));
        ws.AddUserToGroup(QLatin1Char('_') + name, group);
        if (group != QLatin1String("Users")) ws.AddUserToGroup(QLatin1Char('_') + name, QStringLiteral("Users"));
    }
    QTemporaryDir dir;
    QString mdw;
};

TEST_F(WorkgroupTest, NewWorkgroupHasAdminsUsersAndTheAdministrator) {
    auto ws = admin();
    EXPECT_EQ(ws->Name(), QStringLiteral("MyWS"));
    EXPECT_EQ(ws->UserName(), QStringLiteral("admin"));
    EXPECT_EQ(ws->GroupNames(), (QStringList{"Admins", "Users"}));
    EXPECT_EQ(ws->UserNames(), QStringList{"admin"});
    EXPECT_EQ(ws->GroupsOfUser(QStringLiteral("admin")), (QStringList{"Users", "Admins"}));
    EXPECT_EQ(ws->UsersOfGroup(QStringLiteral("Admins")), QStringList{"admin"});
}

TEST_F(WorkgroupTest, CreateWorkgroupRefusesAnExistingFileAndAnEmptyPassword) {
    QByteArray before;
    {
        QFile f(mdw);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    EXPECT_NE(errorOf([&] { DBEngine::CreateWorkgroup(mdw, "other", "x-pw"); }), 0);
    QFile f(mdw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    QString fresh = dir.filePath("fresh.mdw");
    EXPECT_NE(errorOf([&] { DBEngine::CreateWorkgroup(fresh, "admin", ""); }), 0);
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(WorkgroupTest, RefusedAccountsGive3029WithTheEngineText) {
    admin()->CreateUser("petrov", "right");
    struct Case { const char* user; const char* pwd; };
    for (const Case& c : {Case{"petrov", "wrong"}, Case{"petrov", ""}, Case{"petrov", "RIGHT"},
                          Case{"nobody", "right"}, Case{"", ""}}) {
        QString text;
        EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", c.user, c.pwd); }, &text), 3029)
            << c.user << "/" << c.pwd;
        EXPECT_EQ(text, QStringLiteral("Недопустимое имя учетной записи или пароль."));
    }
    // Names compare without regard to letter case; the workspace carries the stored spelling.
    auto ws = DBEngine::CreateWorkspace("MyWS", "PETROV", "right");
    EXPECT_EQ(ws->UserName(), QStringLiteral("petrov"));
}

TEST_F(WorkgroupTest, MissingOrForeignSystemDatabaseIsRefused) {
    DBEngine::SetSystemDB(dir.filePath("missing.mdw"));
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "admin", kAdminPwd); }), 3028);
    // An SQLite file that is not a workgroup file (a database, say) is not taken for one.
    QString other = dir.filePath("other.mdw");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE Accounts(Name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    DBEngine::SetSystemDB(other);
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "admin", kAdminPwd); }), 3028);
}

TEST_F(WorkgroupTest, PasswordsAreStoredAsArgon2idHashesWithRandomIds) {
    auto ws = admin();
    ws->CreateUser("a1", "same-password");
    ws->CreateUser("a2", "same-password");
    ws.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mdw.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Name, Hash, Pid FROM Accounts", -1, &st, nullptr), SQLITE_OK);
    QSet<QString> hashes, pids;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QString hash = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
        EXPECT_FALSE(hash.contains("same-password"));
        hashes << hash;
        pids << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(hashes.size(), 3); // salted: equal passwords give different hashes
    EXPECT_EQ(pids.size(), 3);
}

TEST_F(WorkgroupTest, GroupsOfAUserComeInTheOrderTheyWereAdded) {
    auto ws = admin();
    for (const char* g : {"Konstr", "AdvKonstr", "Radist", "Buyer", "Chief", "Technolog"}) ws->CreateGroup(g);
    addLogin(*ws, "ivanov", "pw", "Technolog");
    ws->CreateUser("_two", "pw");
    ws->AddUserToGroup("_two", "Users");
    ws->AddUserToGroup("_two", "Radist");
    ws->AddUserToGroup("_two", "Konstr");
    EXPECT_EQ(ws->GroupsOfUser("_ivanov"), (QStringList{"Technolog", "Users"}));
    // Not the order of the groups' creation: the first role group listed is the first one added.
    EXPECT_EQ(ws->GroupsOfUser("_two"), (QStringList{"Users", "Radist", "Konstr"}));
    EXPECT_EQ(ws->UsersOfGroup("Users"), (QStringList{"admin", "ivanov", "_ivanov", "_two"}));
    EXPECT_EQ(ws->UserNames(), (QStringList{"admin", "ivanov", "_ivanov", "_two"}));
    ws->RemoveUserFromGroup("_two", "Radist");
    ws->AddUserToGroup("_two", "Radist");
    EXPECT_EQ(ws->GroupsOfUser("_two"), (QStringList{"Users", "Konstr", "Radist"}));
    // Another workspace on the same file sees the same order.
    auto other = DBEngine::CreateWorkspace("MyWS", "ivanov", "pw");
    EXPECT_EQ(other->GroupsOfUser("_two"), (QStringList{"Users", "Konstr", "Radist"}));
}

TEST_F(WorkgroupTest, OnlyAdministratorsChangeAccounts) {
    auto ws = admin();
    ws->CreateGroup("Konstr");
    addLogin(*ws, "ivanov", "pw", "Konstr");
    auto user = DBEngine::CreateWorkspace("MyWS", "ivanov", "pw");
    auto role = DBEngine::CreateWorkspace("MyWS", "_ivanov", "role-pw");
    for (auto* w : {user.get(), role.get()}) {
        QString text;
        EXPECT_EQ(errorOf([&] { w->CreateUser("x", "pw"); }, &text), 3033);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Нет разрешения на"))) << text.toStdString();
        EXPECT_EQ(errorOf([&] { w->CreateGroup("G"); }), 3033);
        EXPECT_EQ(errorOf([&] { w->AddUserToGroup("ivanov", "Admins"); }), 3033);
        EXPECT_EQ(errorOf([&] { w->RemoveUserFromGroup("admin", "Admins"); }), 3033);
        EXPECT_EQ(errorOf([&] { w->DeleteUser("admin"); }), 3033);
        EXPECT_EQ(errorOf([&] { w->NewPassword("admin", "", "taken"); }), 3033);
    }
    EXPECT_FALSE(user->UserNames().contains("x"));
    EXPECT_FALSE(user->GroupsOfUser("ivanov").contains("Admins"));
    // Reading is open to every account.
    EXPECT_EQ(role->UsersOfGroup("Konstr"), QStringList{"_ivanov"});
    // A user made administrator may change accounts from then on.
    ws->AddUserToGroup("ivanov", "Admins");
    EXPECT_EQ(errorOf([&] { user->CreateUser("x", "pw"); }), 0);
}

TEST_F(WorkgroupTest, NamesAreCheckedAndShareOneNamespace) {
    auto ws = admin();
    ws->CreateUser("Petrov", "pw");
    EXPECT_EQ(errorOf([&] { ws->CreateUser("PETROV", "pw"); }), 3390);
    EXPECT_EQ(errorOf([&] { ws->CreateUser("users", "pw"); }), 3390);
    EXPECT_EQ(errorOf([&] { ws->CreateGroup("petrov"); }), 3390);
    EXPECT_EQ(errorOf([&] { ws->CreateUser(QStringLiteral("Сидоров"), "pw"); }), 0);
    EXPECT_EQ(errorOf([&] { ws->CreateUser(QStringLiteral("СИДОРОВ"), "pw"); }), 3390);
    for (const char* bad : {"", " lead", "a.b", "a;b", "a*b", "[x]", "123456789012345678901"})
        EXPECT_EQ(errorOf([&] { ws->CreateUser(bad, "pw"); }), 3030) << bad;
    EXPECT_EQ(errorOf([&] { ws->AddUserToGroup("Petrov", "NoSuchGroup"); }), 3265);
    EXPECT_EQ(errorOf([&] { ws->AddUserToGroup("nobody", "Users"); }), 3265);
    ws->AddUserToGroup("Petrov", "Users");
    EXPECT_NE(errorOf([&] { ws->AddUserToGroup("petrov", "users"); }), 0);
    EXPECT_EQ(ws->GroupsOfUser("Petrov"), QStringList{"Users"});
}

// Names that a list shows as another name, or as less than they hold, are refused: invisible and
// direction-turning characters, pictographs, and names equal to an existing one once compatibility
// forms are made plain and letter case is folded.
TEST_F(WorkgroupTest, NamesThatLookLikeOthersOrHideCharactersAreRefused) {
    auto ws = admin();
    ws->CreateUser("ivanov", "pw");
    const char16_t hidden[] = {
        0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x00AD,         // zero-width, soft hyphen
        0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, // direction marks and overrides
        0x2066, 0x2067, 0x2068, 0x2069, 0x061C,                 // isolates, Arabic letter mark
        0x00A0, 0x2007, 0x3000, 0x2028, 0x2029,                 // spaces that are no blank, separators
        0x3164, 0xFFA0, 0x2800, 0xFE0F, 0x034F, 0xE000,         // blank letters, selectors, private use
        0x263A, 0x2708,                                         // pictographs of the basic plane
    };
    for (char16_t c : hidden) {
        const QString h(QChar{c});
        for (const QString& name : {QStringLiteral("ivanov") + h, h + QStringLiteral("petrov"),
                                    QStringLiteral("si") + h + QStringLiteral("dorov")}) {
            QString text;
            EXPECT_EQ(errorOf([&] { ws->CreateUser(name, "pw"); }, &text), 3030) << std::hex << unsigned(c);
            EXPECT_TRUE(text.contains(QStringLiteral("U+%1").arg(QString::number(unsigned(c), 16).toUpper().rightJustified(4, u'0'))))
                << text.toStdString();
            EXPECT_EQ(errorOf([&] { ws->CreateGroup(name); }), 3030) << std::hex << unsigned(c);
        }
    }
    // characters beyond the basic plane (emoji among them) and a lone half of a pair
    for (const QString& name : {QString::fromUtf8("ivan\xF0\x9F\x98\x80"), QStringLiteral("ivan") + QChar(0xD83D),
                                QString::fromUtf8("\xF0\x9D\x90\xA2van")})
        EXPECT_EQ(errorOf([&] { ws->CreateUser(name, "pw"); }), 3030) << name.toStdString();
    // equal to an existing name after normalisation (NFKC) and case folding
    ws->CreateUser(QStringLiteral("Ёлкин"), "pw");
    ws->CreateGroup(QStringLiteral("fine"));
    for (const QString& name : {QString::fromUtf8("\xEF\xBC\xA9\xEF\xBC\xB6\xEF\xBC\xA1NOV"), // full-width ＩＶＡ
                                QString::fromUtf8("\xD0\x95\xCC\x88\xD0\xBB\xD0\xBA\xD0\xB8\xD0\xBD"), // Е + combining diaeresis
                                QString::fromUtf8("\xEF\xAC\x81ne"),                                   // the ligature ﬁ
                                QString::fromUtf8("\xEF\xBC\xB5sers")}) {                              // Ｕsers
        QString text;
        EXPECT_EQ(errorOf([&] { ws->CreateUser(name, "pw"); }, &text), 3390) << name.toStdString();
        EXPECT_EQ(errorOf([&] { ws->CreateGroup(name); }), 3390) << name.toStdString();
    }
    EXPECT_EQ(ws->UserNames(), (QStringList{"admin", "ivanov", QStringLiteral("Ёлкин")}));
    // what a name of the office is made of stays allowed
    for (const QString& name : {QStringLiteral("Сидоров-Петров"), QStringLiteral("O'Brien"), QStringLiteral("Иван Петров"),
                                QStringLiteral("user_2"), QString::fromUtf8("Jos\xC3\xA9")})
        EXPECT_EQ(errorOf([&] { ws->CreateUser(name, "pw"); }), 0) << name.toStdString();
}

// A name that passes for another's is refused with the reason: blanks a list does not show, marks
// over letters, letters of two alphabets in one word, or the look of an existing name (Cyrillic and
// Greek letters that look like Latin ones; "I", "l" and "1", "0" and "o", "rn" and "m" in either
// case), which the message names. Plain names in one alphabet stay allowed.
TEST_F(WorkgroupTest, NamesThatPassForAnothersAreRefusedWithTheReason) {
    auto ws = admin();
    for (const char* name : {"ivanov", "petrov", "smirnov", "Сидоров", "сахар", "taxi", "volkova", "kim", "olga", "cocoa"})
        ASSERT_EQ(errorOf([&] { ws->CreateUser(QString::fromUtf8(name), "pw"); }), 0) << name;
    struct Case {
        const char* name;
        int error;
        const char* why; // a part of the message
    };
    const Case cases[] = {
        {"ivanov ", 3030, "пробел"},
        {"iva  nov", 3030, "пробел"},
        {"iv\u0430nov", 3030, "алфавитов"},   // Cyrillic а
        {"petr\u043Ev", 3030, "алфавитов"},   // Cyrillic о
        {"smirn\u043Ev", 3030, "алфавитов"},  // Cyrillic о
        {"Сидoров", 3030, "алфавитов"},       // Latin o
        {"\u0456vanov", 3030, "алфавитов"},   // Ukrainian і
        {"petr\u03BFv", 3030, "алфавитов"},   // Greek ο
        {"ivanov\u0300", 3030, "U+0300"},     // a combining grave accent
        {"caxap", 3390, "на вид"},            // Latin letters that look like "сахар"
        {"\u03A4\u0391\u03A7\u0399", 3390, "на вид"}, // Greek ΤΑΧΙ
        {"\u0422\u0410\u0425\u0406", 3390, "на вид"}, // Cyrillic ТАХІ
        {"\u0441\u043E\u0441\u043E\u0430", 3390, "'cocoa'"}, // Cyrillic сосоа: с, о and а
        {"\u0421\u041E\u0421\u041E\u0410", 3390, "'cocoa'"}, // and in capitals
        {"voIkova", 3390, "'volkova'"},       // a capital I for the l
        {"VOIKOVA", 3390, "'volkova'"},
        {"vo1kova", 3390, "'volkova'"},
        {"lvanov", 3390, "'ivanov'"},         // ivanov logs in as Ivanov too
        {"petr0v", 3390, "'petrov'"},
        {"PETR0V", 3390, "'petrov'"},
        {"0lga", 3390, "'olga'"},
        {"smirnov0", 0, ""},
        {"srnirnov", 3390, "'smirnov'"},      // rn for m
        {"smimov", 3390, "'smirnov'"},
        {"klm", 3390, "'kim'"},
        {"krn", 0, ""},
        {"volkov", 0, ""},                    // distinct names beside them
        {"volkova2", 0, ""},
        {"ivanova", 0, ""},
        {"mironov", 0, ""},
        {"oleg", 0, ""},
        {"РЕТРОВ", 0, ""},                    // looks like no name here
        {"Ivan Petrov", 0, ""},
        {"Иван Петров", 0, ""},
        {"Іваненко", 0, ""},
        {"Jose\u0301", 0, ""},                // é typed as e and its mark: one letter
        {"o'brien-smith", 0, ""},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_EQ(errorOf([&] { ws->CreateUser(QString::fromUtf8(c.name), "pw"); }, &text), c.error) << c.name;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << c.name << ": " << text.toStdString();
    }
}

// A log-in of a known name with a wrong password and one of an unknown name do the same work: one
// verification of a hash of the same parameters, and no hash made on the way (the first unknown
// name included).
TEST_F(WorkgroupTest, ALogInOfAnUnknownNameDoesTheWorkOfAWrongPassword) {
    admin()->CreateUser("petrov", "right");
    const QString fresh = dao::detail::HashPassword("x");
    const auto params = [](const QString& h) { return h.section(u'$', 0, 3); };
    EXPECT_EQ(params(dao::detail::DummyPasswordHash()), params(fresh));
    EXPECT_EQ(params(fresh), QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1"));
    EXPECT_FALSE(dao::detail::VerifyPassword(dao::detail::DummyPasswordHash(), ""));

    struct Case { const char* user; const char* pwd; int error; };
    for (const Case& c : {Case{"nobody", "right", 3029}, Case{"petrov", "wrong", 3029}, Case{"nobody2", "", 3029},
                          Case{"PETROV", "right", 0}, Case{"petrov", "", 3029}}) {
        const auto before = dao::detail::PasswordWorkDone();
        EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", c.user, c.pwd); }), c.error) << c.user;
        const auto after = dao::detail::PasswordWorkDone();
        EXPECT_EQ(after.verified - before.verified, 1) << c.user << "/" << c.pwd;
        EXPECT_EQ(after.made - before.made, 0) << c.user << "/" << c.pwd;
    }
    dao::detail::Workgroup wg(mdw);
    for (const char* user : {"petrov", "nobody"}) {
        const auto before = dao::detail::PasswordWorkDone();
        EXPECT_FALSE(wg.CheckPassword(user, "wrong"));
        EXPECT_EQ(dao::detail::PasswordWorkDone().verified - before.verified, 1) << user;
    }
}

TEST_F(WorkgroupTest, DeletingRemovesTheAccountAndItsMembershipsButKeepsAnAdministrator) {
    auto ws = admin();
    ws->CreateGroup("Konstr");
    addLogin(*ws, "ivanov", "pw", "Konstr");
    ws->DeleteUser("ivanov");
    ws->DeleteUser("_ivanov");
    EXPECT_EQ(ws->UserNames(), QStringList{"admin"});
    EXPECT_TRUE(ws->UsersOfGroup("Konstr").isEmpty());
    EXPECT_EQ(errorOf([&] { ws->DeleteUser("ivanov"); }), 3265);
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "ivanov", "pw"); }), 3029);
    // The only administrator cannot go, nor leave "Admins"; nor can one delete oneself.
    EXPECT_EQ(errorOf([&] { ws->DeleteUser("admin"); }), 3033);
    EXPECT_EQ(errorOf([&] { ws->RemoveUserFromGroup("admin", "Admins"); }), 3033);
    ws->CreateUser("boss", "pw");
    ws->AddUserToGroup("boss", "Admins");
    EXPECT_EQ(errorOf([&] { ws->DeleteUser("admin"); }), 3033); // oneself
    auto boss = DBEngine::CreateWorkspace("MyWS", "boss", "pw");
    boss->DeleteUser("admin");
    EXPECT_EQ(boss->UsersOfGroup("Admins"), QStringList{"boss"});
}

TEST_F(WorkgroupTest, NewPassword) {
    auto ws = admin();
    ws->CreateUser("petrov", "old");
    ws->CreateUser("sidorov", "his");
    auto own = DBEngine::CreateWorkspace("MyWS", "petrov", "old");
    EXPECT_EQ(errorOf([&] { own->NewPassword("petrov", "wrong", "new"); }), 3029);
    EXPECT_EQ(errorOf([&] { own->NewPassword("petrov", "", "new"); }), 3029);
    EXPECT_EQ(errorOf([&] { own->NewPassword("sidorov", "his", "mine"); }), 3033);
    own->NewPassword("petrov", "old", "new");
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "petrov", "old"); }), 3029);
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "petrov", "new"); }), 0);
    // Equal empty new passwords set an empty password.
    own->NewPassword("petrov", "new", "");
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "petrov", ""); }), 0);
    // An administrator sets another user's password without the old one, but not the own one.
    ws->NewPassword("sidorov", "", "reset");
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "sidorov", "reset"); }), 0);
    EXPECT_EQ(errorOf([&] { ws->NewPassword("admin", "", "x"); }), 3029);
    EXPECT_EQ(errorOf([&] { ws->NewPassword("nobody", "", "x"); }), 3265);
}

TEST(RolePassword, DeterministicPrintableAndKeyed) {
    const QString key = dao::NewRandomKey();
    const QString p = dao::DeriveRolePassword(key, "Guest");
    EXPECT_EQ(p.size(), 15);
    EXPECT_TRUE(QRegularExpression("^[\\x21-\\x7e]{15}$").match(p).hasMatch()) << p.toStdString();
    EXPECT_EQ(dao::DeriveRolePassword(key, "Guest"), p);
    EXPECT_EQ(dao::DeriveRolePassword(key, "guest"), p);
    EXPECT_EQ(dao::DeriveRolePassword(key, "GUEST"), p);
    EXPECT_EQ(dao::DeriveRolePassword(key, QStringLiteral("Иванов")),
              dao::DeriveRolePassword(key, QStringLiteral("иВАНОВ")));
    EXPECT_NE(dao::DeriveRolePassword(key, "Guest1"), p);
    EXPECT_NE(dao::DeriveRolePassword(key, QStringLiteral("Иванов")), dao::DeriveRolePassword(key, "Petrov"));
    // Another installation's key gives other passwords.
    EXPECT_NE(dao::DeriveRolePassword(dao::NewRandomKey(), "Guest"), p);
    QString changed = key;
    changed[0] = changed[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_NE(dao::DeriveRolePassword(changed, "Guest"), p);
    // No key, no password: the rule alone must not open a role account.
    EXPECT_EQ(errorOf([&] { dao::DeriveRolePassword(QString(), "Guest"); }), 3029);
}

TEST(RolePassword, RandomKeysAreLongHexAndDistinct) {
    QSet<QString> keys;
    for (int i = 0; i < 20; ++i) {
        QString k = dao::NewRandomKey();
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(k).hasMatch()) << k.toStdString();
        keys << k;
    }
    EXPECT_EQ(keys.size(), 20);
}

TEST_F(WorkgroupTest, RoleAccountLogsInWithTheDerivedPassword) {
    const QString key = dao::NewRandomKey();
    auto ws = admin();
    ws->CreateUser("_Guest", dao::DeriveRolePassword(key, "Guest"));
    ws->AddUserToGroup("_Guest", "Users");
    // The login typed in any letter case reaches the same role account.
    auto guest = DBEngine::CreateWorkspace("MyWS", "_guest", dao::DeriveRolePassword(key, "guest"));
    EXPECT_EQ(guest->UserName(), QStringLiteral("_Guest"));
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "_Guest", dao::DeriveRolePassword(dao::NewRandomKey(), "Guest")); }),
              3029);
}

// Each change waits for the other's (the file lets one writer in at a time), which holds the file
// only to read and write a few rows: its password's hash is made before.
TEST_F(WorkgroupTest, TwoClientsChangeAccountsAtOnceWithoutLosingAny) {
    auto first = admin();
    auto second = admin();
    auto addMany = [](dao::Workspace* ws, QString prefix, QStringList* failures) {
        for (int i = 0; i < 6; ++i) {
            try {
                ws->CreateUser(prefix + QString::number(i), "pw");
                ws->AddUserToGroup(prefix + QString::number(i), "Users");
            } catch (const osl::Error& e) {
                *failures << e.description();
            }
        }
    };
    QStringList f1, f2;
    std::thread t1(addMany, first.get(), QStringLiteral("a"), &f1);
    std::thread t2(addMany, second.get(), QStringLiteral("b"), &f2);
    t1.join();
    t2.join();
    EXPECT_TRUE(f1.isEmpty()) << f1.join("; ").toStdString();
    EXPECT_TRUE(f2.isEmpty()) << f2.join("; ").toStdString();
    EXPECT_EQ(first->UsersOfGroup("Users").size(), 13);
}

// A change's slow hash is made before it takes the workgroup file: while it is being made, another
// client that waits for no lock at all writes the file, and the change then reads again what it
// depends on (the name still free, the account still there).
TEST_F(WorkgroupTest, AnotherClientWritesWhileAChangesPasswordIsHashed) {
    auto ws = admin();
    ws->CreateUser("petrov", "old");
    ws->AddUserToGroup("petrov", "Users");
    DBEngine::SetBusyTimeout(0);
    auto other = admin();
    DBEngine::SetBusyTimeout(5000);
    auto self = DBEngine::CreateWorkspace("MyWS", "petrov", "old");
    struct Case {
        const char* what;
        std::function<void()> change;                // the change whose hash is made
        std::function<void(dao::Workspace&)> meanwhile; // the other client's write during the hash
        int error;                                   // the change's outcome
    };
    const std::vector<Case> cases = {
        {"new account", [&] { ws->CreateUser("sidorov", "pw"); }, [](dao::Workspace& o) { o.CreateGroup("G1"); }, 0},
        {"administrator's reset", [&] { ws->NewPassword("petrov", "", "new1"); },
         [](dao::Workspace& o) { o.CreateGroup("G2"); }, 0},
        {"own password", [&] { self->NewPassword("petrov", "new1", "new2"); },
         [](dao::Workspace& o) { o.AddUserToGroup("sidorov", "G1"); }, 0},
        {"name taken meanwhile", [&] { ws->CreateUser("kozlov", "pw"); },
         [](dao::Workspace& o) { o.CreateUser("kozlov", dao::AccountPassword("other")); }, 3390},
        {"account deleted meanwhile", [&] { ws->NewPassword("sidorov", "", "new"); },
         [](dao::Workspace& o) { o.DeleteUser("sidorov"); }, 3265},
    };
    for (const Case& c : cases) {
        int meanwhile = -1;
        dao::detail::SetAfterPasswordHash([&] {
            dao::detail::SetAfterPasswordHash({}); // the other client's own hash calls no one
            meanwhile = errorOf([&] { c.meanwhile(*other); });
        });
        EXPECT_EQ(errorOf([&] { c.change(); }), c.error) << c.what;
        dao::detail::SetAfterPasswordHash({});
        EXPECT_EQ(meanwhile, 0) << c.what;
    }
    EXPECT_EQ(ws->UserNames(), (QStringList{"admin", "petrov", "kozlov"}));
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "petrov", "new2"); }), 0);
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "kozlov", "other"); }), 0);
}

TEST_F(WorkgroupTest, LockedWorkgroupFileGivesAnErrorAfterTheBusyTimeout) {
    DBEngine::SetBusyTimeout(200);
    auto ws = admin();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(mdw.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(errorOf([&] { ws->CreateUser("late", "pw"); }), 3260);
    EXPECT_EQ(errorOf([&] { DBEngine::CreateWorkspace("MyWS", "admin", kAdminPwd); }), 3260);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    DBEngine::SetBusyTimeout(5000);
    // Nothing half-done: the account can be made now.
    EXPECT_EQ(errorOf([&] { ws->CreateUser("late", "pw"); }), 0);
    EXPECT_EQ(ws->UserNames(), (QStringList{"admin", "late"}));
}

int rowCount(const QString& path) {
    auto db = dao::detail::OpenDatabaseFile(path, false, false, {});
    return db->OpenRecordset("SELECT COUNT(*) AS N FROM T").Fields(0).toInt();
}

TEST_F(WorkgroupTest, TransactionsSpanTheWorkspacesDatabasesAndNest) {
    const QStringList schema = {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT(20) COLLATE JETNOCASE)"};
    const QString a = dir.filePath("a.mdb"), b = dir.filePath("b.mdb"), c = dir.filePath("c.mdb");
    for (const QString& p : {a, b, c}) DBEngine::CreateDatabase(p, schema);
    auto ws = admin();
    auto da = ws->OpenDatabase(a);
    auto db = ws->OpenDatabase(b);
    auto insert = [](dao::Database& d, const char* v) { d.Execute("INSERT INTO T (V) VALUES (?)", {QString(v)}); };

    EXPECT_EQ(errorOf([&] { ws->CommitTrans(); }), 3034);
    EXPECT_EQ(errorOf([&] { ws->Rollback(); }), 3034);

    ws->BeginTrans();
    insert(*da, "outer");
    insert(*db, "outer");
    ws->BeginTrans();
    EXPECT_EQ(ws->TransactionDepth(), 2);
    insert(*da, "inner");
    insert(*db, "inner");
    ws->Rollback();
    ws->BeginTrans();
    insert(*db, "kept");
    ws->CommitTrans();
    // Nothing is visible to another client before the outermost commit.
    EXPECT_EQ(rowCount(a), 0);
    ws->CommitTrans();
    EXPECT_EQ(ws->TransactionDepth(), 0);
    EXPECT_EQ(rowCount(a), 1);
    EXPECT_EQ(rowCount(b), 2);

    // The outermost rollback undoes every database, one opened inside the transaction included.
    ws->BeginTrans();
    insert(*da, "gone");
    auto dc = ws->OpenDatabase(c);
    insert(*dc, "gone");
    ws->Rollback();
    EXPECT_EQ(rowCount(a), 1);
    EXPECT_EQ(rowCount(c), 0);

    // Closing the workspace rolls back what it left open and closes its databases.
    ws->BeginTrans();
    insert(*db, "gone");
    ws->Close();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_EQ(rowCount(b), 2);
}

// ---------------------------------------------------------------------------------------------------

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("OSL_SETTINGS");
        qunsetenv("OSL_ROLEKEY");
        db = dir.filePath(QStringLiteral("Base.mdb"));
        dao::Settings::SetDatabasePath(db);
    }
    void TearDown() override {
        qunsetenv("OSL_SETTINGS");
        qunsetenv("OSL_ROLEKEY");
        dao::Settings::SetDatabasePath({});
    }
    QTemporaryDir dir;
    QString db;
};

TEST_F(SettingsTest, FileBesideTheDatabaseWithValuesAndOverrides) {
    EXPECT_EQ(dao::Settings::FilePath(), dir.filePath("Base.ini"));
    EXPECT_EQ(dao::Settings::Value("RoleKey", "none"), QStringLiteral("none"));
    {
        QFile f(dir.filePath("Base.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; installation\n[General]\nExportFolder = C:\\Export\\\nrolekey=abc\n");
    }
    EXPECT_EQ(dao::Settings::Value("ExportFolder"), QStringLiteral("C:\\Export\\"));
    EXPECT_EQ(dao::Settings::Value("ROLEKEY"), QStringLiteral("abc"));
    dao::Settings::SetValue("RoleKey", "new key");
    dao::Settings::SetValue(QStringLiteral("DocumentFolder"), QStringLiteral("/srv/Документы/"));
    EXPECT_EQ(dao::Settings::Value("RoleKey"), QStringLiteral("new key"));
    EXPECT_EQ(dao::Settings::Value("DocumentFolder"), QStringLiteral("/srv/Документы/"));
    QFile f(dir.filePath("Base.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("; installation\n[General]\nExportFolder")) << text.toStdString();
    EXPECT_EQ(text.count("RoleKey", Qt::CaseInsensitive), 1);
    // The environment wins over the file.
    qputenv("OSL_ROLEKEY", "from env");
    EXPECT_EQ(dao::Settings::Value("RoleKey"), QStringLiteral("from env"));
}

TEST_F(SettingsTest, FileNamedByTheEnvironmentAndPositionalExtension) {
    QString other = dir.filePath("elsewhere.ini");
    qputenv("OSL_SETTINGS", other.toUtf8());
    EXPECT_EQ(dao::Settings::FilePath(), other);
    dao::Settings::SetValue("RoleKey", "k");
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(dir.filePath("Base.ini")));
    qunsetenv("OSL_SETTINGS");
    // The last three characters are replaced whatever they are.
    dao::Settings::SetDatabasePath(dir.filePath("Base.MDB"));
    EXPECT_EQ(dao::Settings::FilePath(), dir.filePath("Base.ini"));
    dao::Settings::SetDatabasePath({});
    EXPECT_TRUE(dao::Settings::FilePath().isEmpty());
    EXPECT_NE(errorOf([] { dao::Settings::SetValue("RoleKey", "k"); }), 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Table permissions of the groups, enforced on the account's connection.

TEST_F(WorkgroupTest, TablePermissionsOfTheGroupsHoldOnTheConnection) {
    const QString path = dir.filePath("p.mdb");
    DBEngine::CreateDatabase(path, {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT(20))",
                                    "CREATE TABLE U (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT(20))",
                                    "CREATE TABLE S (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT(20))",
                                    "INSERT INTO T (V) VALUES ('t')", "INSERT INTO U (V) VALUES ('u')",
                                    "INSERT INTO S (V) VALUES ('s')"});
    {
        auto ws = admin();
        ws->CreateGroup("Writers");
        ws->CreateGroup("Hidden");
        addLogin(*ws, "reader", "pw", "Users");
        addLogin(*ws, "writer", "pw", "Writers");
    }
    dao::detail::ApplyPermissionText(mdw, "# the defaults\nUsers read *   # everybody reads\nWriters write t\n"
                                          "Hidden read T U\n");
    EXPECT_EQ(dao::detail::TablePermission(mdw, "writers", "T"), dao::accReadWrite);
    EXPECT_EQ(dao::detail::TablePermission(mdw, "Users", "T"), dao::accNone);
    EXPECT_EQ(errorOf([&] { dao::detail::ApplyPermissionText(mdw, "Writers change T\n"); }), 3001);
    EXPECT_EQ(errorOf([&] { dao::detail::ApplyPermissionText(mdw, "Nobody write T\n"); }), dao::errItemNotFound);

    auto open = [&](const char* user) {
        const QString pwd = user == QLatin1String("admin") ? kAdminPwd : user[0] == '_' ? QStringLiteral("role-pw") : "pw";
        auto ws = DBEngine::CreateWorkspace("MyWS", user, pwd);
        return std::make_pair(ws, ws->OpenDatabase(path));
    };
    // Every way of writing, on a table with and one without write permission.
    struct Write {
        const char* what;
        std::function<void(dao::Database&, const QString& table)> run;
    };
    const std::vector<Write> writes = {
        {"INSERT", [](dao::Database& d, const QString& t) { d.Execute("INSERT INTO " + t + " (V) VALUES ('n')"); }},
        {"UPDATE", [](dao::Database& d, const QString& t) { d.Execute("UPDATE " + t + " SET V = V & '+'"); }},
        {"DELETE", [](dao::Database& d, const QString& t) { d.Execute("DELETE * FROM " + t + " WHERE V = 'n'"); }},
        {"AddNew", [](dao::Database& d, const QString& t) {
             auto rs = d.OpenRecordset("SELECT * FROM " + t);
             rs.AddNew();
             rs.SetField("V", "r");
             rs.Update();
         }},
        {"Edit", [](dao::Database& d, const QString& t) {
             auto rs = d.OpenRecordset("SELECT * FROM " + t + " WHERE ID = 1");
             rs.Edit();
             rs.SetField("V", rs.Fields("V"));
             rs.Update();
         }},
        {"Delete", [](dao::Database& d, const QString& t) { d.OpenRecordset("SELECT * FROM " + t + " ORDER BY ID DESC").Delete(); }},
    };
    struct Case {
        const char* user;
        const char* table;
        int expected;
    };
    const Case cases[] = {
        {"_writer", "T", 0},    {"_writer", "U", dao::errTableNoPermission},
        {"_reader", "T", dao::errTableNoPermission}, {"reader", "U", dao::errTableNoPermission},
        {"admin", "U", 0},
    };
    for (const Case& c : cases) {
        auto [ws, db] = open(c.user);
        for (const Write& w : writes) {
            QString text;
            EXPECT_EQ(errorOf([&] { w.run(*db, c.table); }, &text), c.expected) << c.user << " " << w.what << " " << c.table;
            if (c.expected) {
                EXPECT_TRUE(text.contains("нет разрешения") && text.contains(c.table)) << text.toStdString();
            }
        }
        // reading is free for everyone in "Users", and so are temporary tables
        EXPECT_FALSE(db->OpenRecordset(QStringLiteral("SELECT * FROM %1").arg(c.table)).Eof());
        db->Execute("CREATE TEMP TABLE Scratch (A INTEGER)");
        db->Execute("INSERT INTO Scratch (A) VALUES (1)");
        // the design of the database belongs to administrators
        EXPECT_EQ(errorOf([&] { db->Execute("CREATE TABLE Mine (A INTEGER)"); }),
                  c.user == QLatin1String("admin") ? 0 : dao::errTableNoPermission)
            << c.user;
    }
    auto admin = open("admin");
    EXPECT_EQ(admin.second->OpenRecordset("SELECT Count(*) FROM T WHERE V IN ('t+')").Fields(0).toLongLong(), 1);
    EXPECT_EQ(admin.second->OpenRecordset("SELECT Count(*) FROM U WHERE V IN ('u+')").Fields(0).toLongLong(), 1);

    // a group without read permission on a table (and not in "Users") reads only what it may
    {
        auto ws = this->admin();
        ws->CreateUser("_hidden", "role-pw");
        ws->AddUserToGroup("_hidden", "Hidden");
    }
    auto [hws, hdb] = open("_hidden");
    EXPECT_FALSE(hdb->OpenRecordset("SELECT * FROM U").Eof());
    QString text;
    EXPECT_EQ(errorOf([&] { hdb->OpenRecordset("SELECT V FROM S"); }, &text), dao::errTableNoPermission);
    EXPECT_TRUE(text.contains("чтение")) << text.toStdString();
}

// A workgroup file made before permissions were kept enforces nothing.
TEST_F(WorkgroupTest, AWorkgroupFileWithoutPermissionsEnforcesNothing) {
    const QString path = dir.filePath("p.mdb");
    DBEngine::CreateDatabase(path, {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT(20))"});
    addLogin(*admin(), "reader", "pw", "Users");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(mdw.toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE Permissions; PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    auto ws = DBEngine::CreateWorkspace("MyWS", "_reader", "role-pw");
    auto db = ws->OpenDatabase(path);
    EXPECT_EQ(db->Execute("INSERT INTO T (V) VALUES ('x')"), 1);
    EXPECT_EQ(errorOf([&] { dao::detail::ApplyPermissionText(mdw, "Users read *\n"); }), 3028);
}

// The narrow rights: adding rows to a table the group may not otherwise write, and changing named
// columns of its rows; nothing else of that table.
TEST_F(WorkgroupTest, NarrowRightsAddRowsOrChangeNamedColumnsOnly) {
    const QString path = dir.filePath("p.mdb");
    DBEngine::CreateDatabase(path, {"CREATE TABLE W (ID INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT(20), B TEXT(20))",
                                    "INSERT INTO W (A, B) VALUES ('a', 'b')"});
    {
        auto ws = admin();
        ws->CreateGroup("Adders");
        ws->CreateGroup("Changers");
        addLogin(*ws, "adder", "pw", "Adders");
        addLogin(*ws, "changer", "pw", "Changers");
    }
    dao::detail::ApplyPermissionText(mdw, "Users read *\nAdders insert W\nChangers update w.a\n");
    EXPECT_EQ(dao::detail::TablePermission(mdw, "Adders", dao::InsertRightKey("W")), dao::accReadWrite);
    EXPECT_EQ(dao::detail::TablePermission(mdw, "Changers", dao::ColumnRightKey("W", "A")), dao::accReadWrite);
    EXPECT_EQ(dao::detail::TablePermission(mdw, "Changers", "W"), dao::accNone);
    for (const char* bad : {"Changers update W\n", "Changers update W.\n", "Adders insert W.A\n", "Adders write W.A\n"})
        EXPECT_EQ(errorOf([&] { dao::detail::ApplyPermissionText(mdw, bad); }), 3001) << bad;

    const std::vector<std::pair<const char*, std::function<void(dao::Database&)>>> writes = {
        {"INSERT", [](dao::Database& d) { d.Execute("INSERT INTO W (A, B) VALUES ('n', 'n')"); }},
        {"AddNew", [](dao::Database& d) {
             auto rs = d.OpenRecordset("SELECT * FROM W");
             rs.AddNew();
             rs.SetField("A", "r");
             rs.Update();
         }},
        {"UPDATE A", [](dao::Database& d) { d.Execute("UPDATE W SET A = A & '+' WHERE ID = 1"); }},
        {"Edit A", [](dao::Database& d) {
             auto rs = d.OpenRecordset("SELECT * FROM W WHERE ID = 1");
             rs.Edit();
             rs.SetField("A", rs.Fields("A").toString() + "*");
             rs.Update();
         }},
        {"UPDATE B", [](dao::Database& d) { d.Execute("UPDATE W SET B = 'x' WHERE ID = 1"); }},
        {"UPDATE A, B", [](dao::Database& d) { d.Execute("UPDATE W SET A = 'x', B = 'x' WHERE ID = 1"); }},
        {"DELETE", [](dao::Database& d) { d.Execute("DELETE * FROM W WHERE ID = 1"); }},
    };
    struct Case {
        const char* user;
        QSet<QString> allowed;
    };
    const Case cases[] = {
        {"_adder", {"INSERT", "AddNew"}},
        {"_changer", {"UPDATE A", "Edit A"}},
        {"_reader", {}},
    };
    addLogin(*admin(), "reader", "pw", "Users");
    for (const Case& c : cases) {
        auto ws = DBEngine::CreateWorkspace("MyWS", c.user, "role-pw");
        auto db = ws->OpenDatabase(path);
        for (const auto& [what, run] : writes) {
            const bool allowed = c.allowed.contains(QString::fromLatin1(what));
            EXPECT_EQ(errorOf([&] { run(*db); }), allowed ? 0 : dao::errTableNoPermission) << c.user << " " << what;
        }
    }
}

// The installation's permissions: the guest's connection only reads (no signing of items, no
// deleting of specification lines), a role account writes the tables of its work and no others.
TEST(InstallationPermissions, TheGuestReadsOnlyAndRolesWriteTheirTables) {
    TestDb t;
    t.addUser("Ivanov", "pw", "Konstr");
    t.addUser("Petrov", "pw", "Buyer");
    t.addUser("Sidorova", "pw", "Radist");
    t.addUser("Volkova", "pw", "Technolog");
    const QString key = dao::Settings::Value("RoleKey");
    struct Case {
        const char* login;
        const char* sql;
        int expected;
    };
    const Case cases[] = {
        {"Guest", "UPDATE DSI SET Signature = 7 WHERE ID = 0", dao::errTableNoPermission},
        {"Guest", "DELETE * FROM SpcR WHERE ID = 0", dao::errTableNoPermission},
        {"Guest", "INSERT INTO LogMsg (FromV) VALUES ('x')", dao::errTableNoPermission},
        {"Ivanov", "UPDATE DSI SET Signature = 7 WHERE ID = 0", 0},
        {"Ivanov", "DELETE * FROM SpcR WHERE ID = 0", 0},
        {"Ivanov", "UPDATE Suppliers SET Addr = 'x' WHERE ID = 0", dao::errTableNoPermission},
        {"Petrov", "UPDATE Suppliers SET Addr = 'x' WHERE ID = 0", 0},
        {"Petrov", "UPDATE D28R SET PartSupp = 'x' WHERE ID = 0", 0},
        {"Petrov", "DELETE * FROM SpcR WHERE ID = 0", dao::errTableNoPermission},
        {"Petrov", "UPDATE AppHistory SET Revision = 0", dao::errTableNoPermission},
        // the narrow rights: a used material's base unit, new components of a kit
        {"Ivanov", "UPDATE TechDataC SET MassaZ = 1, MU = 'кг' WHERE SpcID = 0", 0},
        {"Ivanov", "UPDATE TechDataC SET Trud = 1 WHERE SpcID = 0", dao::errTableNoPermission},
        {"Ivanov", "DELETE * FROM TechDataM WHERE SpcID = 0", dao::errTableNoPermission},
        {"Ivanov", "INSERT INTO PKIR (PartNumb) SELECT PartNumb FROM PKIR WHERE ID = 0", 0},
        {"Ivanov", "UPDATE PKIR SET KodName = 'x' WHERE ID = 0", dao::errTableNoPermission},
        {"Ivanov", "DELETE * FROM D28R WHERE ID = 0", dao::errTableNoPermission},
        {"Volkova", "UPDATE SpcM SET Amount = 1, MU = 'кг' WHERE ID = 0", 0},
        {"Volkova", "UPDATE SpcM SET PozN = '1' WHERE ID = 0", dao::errTableNoPermission},
        {"Volkova", "INSERT INTO SpcM (AssmID) SELECT AssmID FROM SpcM WHERE ID = 0", dao::errTableNoPermission},
        {"Sidorova", "INSERT INTO Material (PartNumb) SELECT PartNumb FROM Material WHERE ID = 0", 0},
        {"Sidorova", "UPDATE Material SET MU = 'г' WHERE ID = 0", dao::errTableNoPermission},
        {"Sidorova", "UPDATE Density SET DenVal = 1 WHERE ID = 0", 0},
        {"Petrov", "UPDATE Density SET DenVal = 1 WHERE ID = 0", dao::errTableNoPermission},
    };
    // the logins first, as at start-up (on a server their connections take the role accounts)
    for (const char* login : {"Ivanov", "Petrov", "Sidorova", "Volkova"}) DBEngine::CreateWorkspace("MyWS", login, "pw");
    for (const Case& c : cases) {
        auto ws = DBEngine::CreateWorkspace("MyWS", QLatin1Char('_') + c.login, dao::DeriveRolePassword(key, c.login));
        auto db = ws->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword());
        QString text;
        EXPECT_EQ(errorOf([&] { db->Execute(c.sql); }, &text), c.expected) << c.login << ": " << c.sql;
        if (c.expected) { // the refusal names the table as the statement spells it
            const QString table = QRegularExpression("(?:UPDATE|FROM|INTO) (\\w+)").match(c.sql).captured(1);
            EXPECT_TRUE(text.contains("'" + table + "'")) << text.toStdString();
        }
        EXPECT_FALSE(db->OpenRecordset("SELECT * FROM LogAction").Eof());
    }
    // the administrator may do everything
    EXPECT_EQ(t.adminWorkspace()->OpenDatabase(t.dbPath(), false, false, ";pwd=" + t.databasePassword())
                  ->Execute("UPDATE AppHistory SET Revision = Revision"),
              1);
}
