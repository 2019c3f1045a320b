// The signature levels as the database itself holds them against a signer's own connection: each
// level is put by its signers from the level below, the approval of a tree approves an assembly
// from any level (and again), a part only from checked.
#include "common/OfficeLogins.h"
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

TEST(SignRules, EachLevelIsPutByItsSignersFromTheLevelBelowAndATreesApprovalFromAny)
{
    TestDb t;
    for (const Signer& s : kSigners)
        t.addUser(QString::fromLatin1(s.login), OfficePassword(QString::fromLatin1(s.login)), QString::fromLatin1(s.group));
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
        for (OfficeConnection& c : OfficeConnections(t, QString::fromLatin1(s.login))) {
            for (const Case& k : cases) {
                if (qstrcmp(k.login, s.login) != 0)
                    continue;
                const QString sql = k.sql.arg(QString::fromLatin1(k.name), QString::fromUtf8(k.pn)).arg(today);
                const int n = Written(c, sql);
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
