// The signature levels as the database itself holds them against a signer's own connection: each
// level is put by its signers from the level below, the approval of a tree approves an assembly
// from any level (and again), a part only from checked.
#include "common/TestDb.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <gtest/gtest.h>

namespace {

struct Signer {
    const char* login;
    const char* group;
};
constexpr Signer kSigners[] = {{"ivanov", "Konstr"}, {"petrov", "AdvKonstr"}, {"smirnov", "Chief"}};

QString passwordOf(const char* login) { return QString::fromLatin1(login) + QStringLiteral("-pw"); }

// The connections the program makes for a login: its role account's, and on a server also the
// login's own, which holds the role's rights without taking it.
struct Connection {
    QString how;
    std::shared_ptr<dao::Workspace> ws;
    std::shared_ptr<dao::Database> db;
};

std::vector<Connection> connectionsOf(TestDb& t, const char* login)
{
    const QString pwd = QStringLiteral(";pwd=") + t.databasePassword();
    const QString name = QString::fromLatin1(login);
    std::vector<Connection> out;
    if (t.onServer()) {
        auto own = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), name, passwordOf(login));
        out.push_back({QStringLiteral("login"), own, own->OpenDatabase(t.dbPath(), false, false, pwd)});
    }
    auto role = dao::DBEngine::CreateWorkspace(QStringLiteral("W"), QLatin1Char('_') + name,
                                               dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), name));
    out.push_back({QStringLiteral("role"), role, role->OpenDatabase(t.dbPath(), false, false, pwd)});
    return out;
}

// Rows written by the statement in a transaction rolled back; -1 when the database refused it.
int written(Connection& c, const QString& sql)
{
    c.ws->BeginTrans();
    int n = -1;
    try {
        n = c.db->Execute(sql);
    } catch (const osl::Error& e) {
        EXPECT_EQ(e.number(), dao::errTableNoPermission) << e.description().toStdString() << "\n" << sql.toStdString();
    }
    c.ws->Rollback();
    return n;
}

TEST(SignRules, EachLevelIsPutByItsSignersFromTheLevelBelowAndATreesApprovalFromAny)
{
    TestDb t;
    for (const Signer& s : kSigners)
        t.addUser(QString::fromLatin1(s.login), passwordOf(s.login), QString::fromLatin1(s.group));
    qint64 today = 0; // the days a signing writes are the database's own today
    {
        auto db = t.open();
        today = qint64(db->OpenRecordset(QStringLiteral("SELECT Now()")).Fields(0).toDouble());
        const struct {
            const char* cls;
            const char* pn;
            int level;
            const char* signers; // Razrab, DateR, Prov, DateP, Utv, DateU
        } items[] = {
            {"Сборка", "ЖЖ.300.000", 0, "Null, Null, Null, Null, Null, Null"},
            {"Сборка", "ЖЖ.300.001", 1, "Null, Null, Null, Null, Null, Null"},
            {"Сборка", "ЖЖ.300.002", 2, "'ivanov', 1, Null, Null, Null, Null"},
            {"Сборка", "ЖЖ.300.003", 3, "'ivanov', 1, 'petrov', 2, Null, Null"},
            {"Сборка", "ЖЖ.300.004", 4, "'ivanov', 1, 'petrov', 2, 'smirnov', 3"},
            {"Деталь", "ЖЖ.700.001", 1, "Null, Null, Null, Null, Null, Null"},
            {"Деталь", "ЖЖ.700.002", 2, "'ivanov', 1, Null, Null, Null, Null"},
            {"Деталь", "ЖЖ.700.003", 3, "'ivanov', 1, 'petrov', 2, Null, Null"},
            {"Деталь", "ЖЖ.700.004", 4, "'ivanov', 1, 'petrov', 2, 'smirnov', 3"},
        };
        for (const auto& i : items)
            db->Execute(QStringLiteral("INSERT INTO DSI (ClassID, PartNumb, KodName, Signature, Razrab, DateR, Prov, DateP, "
                                       "Utv, DateU) SELECT ID, '%1', 'Блок', %2, %3 FROM ClassDSI WHERE clName = '%4'")
                            .arg(QString::fromUtf8(i.pn))
                            .arg(i.level)
                            .arg(QString::fromLatin1(i.signers), QString::fromUtf8(i.cls)));
        db->Close();
    }
    const QString approve = QStringLiteral("UPDATE DSI SET Signature = 4, Utv = '%1', DateU = %3 WHERE PartNumb = '%2'");
    const QString approveAgain = QStringLiteral("UPDATE DSI SET Utv = '%1', DateU = %3 WHERE PartNumb = '%2'");
    const QString check = QStringLiteral("UPDATE DSI SET Signature = 3, Prov = '%1', DateP = %3 WHERE PartNumb = '%2'");
    const QString develop = QStringLiteral("UPDATE DSI SET Signature = 2, Razrab = '%1', DateR = %3 WHERE PartNumb = '%2'");
    const struct Case {
        const QString& sql;
        const char* login;
        const char* name; // the signer's name written
        const char* pn;
        bool allowed;
    } cases[] = {
        // the approval of a tree: an assembly of any level, an approved one again
        {approve, "smirnov", "smirnov", "ЖЖ.300.000", true},
        {approve, "smirnov", "smirnov", "ЖЖ.300.001", true},
        {approve, "smirnov", "smirnov", "ЖЖ.300.002", true},
        {approve, "smirnov", "smirnov", "ЖЖ.300.003", true},
        {approveAgain, "smirnov", "smirnov", "ЖЖ.300.004", true},
        // a part only from checked, and not again
        {approve, "smirnov", "smirnov", "ЖЖ.700.003", true},
        {approve, "smirnov", "smirnov", "ЖЖ.700.002", false},
        {approve, "smirnov", "smirnov", "ЖЖ.700.001", false},
        {approveAgain, "smirnov", "smirnov", "ЖЖ.700.004", false},
        // only the approver, only in his own name
        {approve, "petrov", "petrov", "ЖЖ.300.003", false},
        {approve, "ivanov", "ivanov", "ЖЖ.300.001", false},
        {approve, "smirnov", "ivanov", "ЖЖ.300.001", false},
        // the levels below from the one below only, an assembly's too
        {check, "petrov", "petrov", "ЖЖ.300.002", true},
        {check, "petrov", "petrov", "ЖЖ.300.001", false},
        {check, "petrov", "petrov", "ЖЖ.700.002", true},
        {check, "smirnov", "smirnov", "ЖЖ.300.002", false},
        {develop, "ivanov", "ivanov", "ЖЖ.700.001", true},
        {develop, "ivanov", "ivanov", "ЖЖ.300.001", true},
        {develop, "ivanov", "ivanov", "ЖЖ.300.000", false},
        {develop, "smirnov", "smirnov", "ЖЖ.300.001", false},
    };
    for (const Signer& s : kSigners) {
        for (Connection& c : connectionsOf(t, s.login)) {
            for (const Case& k : cases) {
                if (qstrcmp(k.login, s.login) != 0)
                    continue;
                const QString sql = k.sql.arg(QString::fromLatin1(k.name), QString::fromUtf8(k.pn)).arg(today);
                const int n = written(c, sql);
                if (k.allowed)
                    EXPECT_EQ(n, 1) << s.login << " (" << c.how.toStdString() << ") " << sql.toStdString();
                else
                    EXPECT_EQ(n, -1) << s.login << " (" << c.how.toStdString() << ") " << sql.toStdString();
            }
            c.db->Close();
            c.ws->Close();
        }
    }
}

} // namespace
