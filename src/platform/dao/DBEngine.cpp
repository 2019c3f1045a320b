// DBEngine: the system database (workgroup file), its creation, and the installation's keyed
// derivation of role-account passwords. (CreateDatabase and SetBusyTimeout live with the database core.)
#include "platform/dao/Accounts.h"
#include "platform/dao/Pg.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QFile>
#include <QMutex>
#include <sodium.h>

namespace dao {

namespace {
QMutex g_systemDbMutex;
QString g_systemDb;

void ensureSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw osl::Error(errInvalidAccount, QStringLiteral("Не удалось запустить библиотеку шифрования паролей (libsodium)."));
}
} // namespace

void DBEngine::SetSystemDB(const QString& mdwPath) {
    QMutexLocker lock(&g_systemDbMutex);
    g_systemDb = mdwPath;
}

QString DBEngine::SystemDB() {
    QMutexLocker lock(&g_systemDbMutex);
    return g_systemDb;
}

void DBEngine::CreateWorkgroup(const QString& mdwPath, const QString& adminName, const QString& adminPassword) {
    if (adminPassword.isEmpty())
        throw osl::Error(errInvalidAccount, QStringLiteral("Пароль администратора не может быть пустым."));
    // A server installation gets the same accounts as roles.
    auto accounts = detail::Accounts::Of(mdwPath);
    detail::Workgroup::CreateFile(mdwPath);
    try {
        detail::Workgroup wg(mdwPath);
        const QString admins = QStringLiteral("Admins"), users = QStringLiteral("Users");
        accounts->ownerChange(wg, [&] {
            wg.CreateGroup(admins);
            wg.CreateGroup(users);
            wg.CreateUser(adminName, adminPassword);
            wg.AddMember(adminName, users);
            wg.AddMember(adminName, admins);
        }, [&](pg::Roles& roles) {
            roles.createGroup(admins);
            roles.createGroup(users);
            roles.grantEverything(admins);
            roles.createLogin(adminName, adminPassword);
            roles.addMember(adminName, users);
            roles.addMember(adminName, admins);
            roles.setAdministrator(adminName, true);
            roles.refuseLargeObjects();
        });
    } catch (...) {
        QFile::remove(mdwPath);
        throw;
    }
}

QString DeriveRolePassword(const QString& key, const QString& loginName) {
    // Without an installation key the rule would be public: refuse, as for a wrong password.
    if (key.isEmpty()) throw osl::Error(errInvalidAccount, detail::TextInvalidAccount());
    ensureSodium();
    // Any key text is accepted: it is first condensed to a 32-byte key.
    QByteArray keyText = key.toUtf8();
    unsigned char k[32];
    crypto_generichash(k, sizeof k, reinterpret_cast<const unsigned char*>(keyText.constData()),
                       size_t(keyText.size()), nullptr, 0);
    QByteArray msg = QByteArrayLiteral("osl role account\n") + loginName.toLower().toUtf8();
    unsigned char h[32];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(msg.constData()),
                       size_t(msg.size()), k, sizeof k);
    sodium_memzero(k, sizeof k);
    // 64 printable characters: 6 bits of the digest per character, no bias.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString out;
    out.reserve(15);
    for (int i = 0; i < 15; ++i) out += QLatin1Char(alphabet[h[i] & 63]);
    sodium_memzero(h, sizeof h);
    return out;
}

QString NewRandomKey() {
    ensureSodium();
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
    sodium_memzero(buf, sizeof buf);
    return hex;
}

} // namespace dao
