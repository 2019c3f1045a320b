// Workgroup file: accounts, groups and memberships in an SQLite file of the layer's own.
#include "platform/dao/Workgroup.h"
#include "platform/dao/Installation.h"

#include "platform/Error.h"
#include "platform/dao/dao.h"
#include "platform/dao/dao_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <sodium.h>
#include <sqlite3.h>

namespace dao::detail {

namespace {

// 'OSLW': marks our workgroup files, so that a database or a stranger's file is not taken for one.
constexpr int kApplicationId = 0x4F534C57;
// 2: table permissions of the groups. A file of version 1 keeps none, and nothing is enforced on it.
constexpr int kFormatVersion = 2;

// Argon2id with the OWASP minimum (19 MiB, 2 passes): a log-in costs a few tens of milliseconds.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

const char* kSchema = R"sql(
CREATE TABLE Accounts(
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT NOT NULL,
  NameKey TEXT NOT NULL UNIQUE,
  Hash TEXT NOT NULL,
  Pid TEXT NOT NULL);
CREATE TABLE Groups(
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT NOT NULL,
  NameKey TEXT NOT NULL UNIQUE,
  Pid TEXT NOT NULL);
CREATE TABLE Members(
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  AccountID INTEGER NOT NULL REFERENCES Accounts(ID),
  GroupID INTEGER NOT NULL REFERENCES Groups(ID),
  UNIQUE(AccountID, GroupID));
CREATE INDEX MembersByGroup ON Members(GroupID);
CREATE TABLE Permissions(
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  GroupID INTEGER NOT NULL REFERENCES Groups(ID),
  TableName TEXT NOT NULL,
  TableKey TEXT NOT NULL,
  Access INTEGER NOT NULL,
  UNIQUE(GroupID, TableKey));
)sql";

void ensureSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw osl::Error(3029, QStringLiteral("Не удалось запустить библиотеку шифрования паролей (libsodium)."));
}

QString key(const QString& name) { return name.toCaseFolded(); }

QString randomPid() {
    ensureSodium();
    unsigned char buf[16];
    randombytes_buf(buf, sizeof buf);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
}

// A prepared statement that finalizes itself.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : m_db(db) {
        int rc = sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr);
        if (rc != SQLITE_OK) ThrowSqlite(db, rc, QString::fromUtf8(sql));
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt& bind(int i, const QString& v) {
        QByteArray u = v.toUtf8();
        sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 v) {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    bool step() {
        int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        ThrowSqlite(m_db, rc);
    }
    void run() { while (step()) {} }
    QString text(int col) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, col)),
                                 sqlite3_column_bytes(m_st, col));
    }
    qint64 integer(int col) const { return sqlite3_column_int64(m_st, col); }
    QStringList column() {
        QStringList out;
        while (step()) out << text(0);
        return out;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) ThrowSqlite(db, rc, QString::fromUtf8(sql));
}

sqlite3* openFile(const QString& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db,
                             flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, BusyTimeout());
    sqlite3_extended_result_codes(db, 1);
    return db;
}

// Jet's rule for account and group names: 1-20 characters, no leading blank, no control characters
// and none of " \ [ ] : | < > + = ; , . ? *
bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > 20 || name.front() == QLatin1Char(' ')) return false;
    static const QString forbidden = QStringLiteral("\"\\[]:|<>+=;,.?*");
    for (QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c)) return false;
    return true;
}

// A character that a list of names does not show as itself: invisible (zero-width, format and
// filler characters, spaces other than the blank), turning the text's direction (bidi controls),
// not assigned, private, or a pictograph (emoji and other symbols, whose look depends on the font and
// on invisible selectors; every character beyond the basic plane). Returns the first such, or 0.
char16_t hiddenChar(const QString& name) {
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (c.isSurrogate()) return u;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Symbol_Other:
            return u;
        case QChar::Separator_Space:
            if (u != u' ') return u;
            break;
        default:
            break;
        }
        const bool blankLetter = u == 0x115F || u == 0x1160 || u == 0x3164 || u == 0xFFA0 || u == 0x2800
                                 || u == 0x17B4 || u == 0x17B5;
        const bool selector = u == 0x034F || (u >= 0x180B && u <= 0x180F) || (u >= 0xFE00 && u <= 0xFE0F);
        if (blankLetter || selector) return u;
    }
    return 0;
}

// Why a name could be taken for another one by its look, or empty: blanks a list does not show
// (at an end, two in a row), a mark drawn over or under a letter that no single letter has, or a
// word whose letters come from two alphabets (a Cyrillic "а" in a Latin name).
QString misleadingForm(const QString& name) {
    if (name.endsWith(QLatin1Char(' ')) || name.contains(QLatin1String("  ")))
        return QStringLiteral("пробел в конце имени или два пробела подряд не видны в списках");
    const QString composed = name.normalized(QString::NormalizationForm_C);
    for (QChar c : composed)
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining
            || c.category() == QChar::Mark_Enclosing)
            return QStringLiteral("знак U+%1 меняет вид соседней буквы")
                .arg(QString::number(unsigned(c.unicode()), 16).toUpper().rightJustified(4, u'0'));
    QString word;
    QChar::Script first = QChar::Script_Unknown;
    QString firstWord;
    for (qsizetype i = 0; i <= composed.size(); ++i) {
        const QChar c = i < composed.size() ? composed[i] : QChar(u' ');
        if (!c.isLetter()) {
            word.clear();
            first = QChar::Script_Unknown;
            continue;
        }
        word += c;
        const QChar::Script s = c.script();
        if (s == QChar::Script_Common || s == QChar::Script_Inherited) continue;
        if (first == QChar::Script_Unknown) {
            first = s;
        } else if (s != first) {
            // the whole word, for the message
            qsizetype end = i;
            while (end < composed.size() && composed[end].isLetter()) ++end;
            qsizetype begin = i;
            while (begin > 0 && composed[begin - 1].isLetter()) --begin;
            return QStringLiteral("в слове «%1» смешаны буквы разных алфавитов").arg(composed.mid(begin, end - begin));
        }
    }
    return {};
}

// Names that read the same: compatibility forms (full-width letters, ligatures) made plain, letter
// case folded, the Cyrillic and Greek letters that look like Latin ones (in either case) read as
// those, and what looks alike in a login's usual font: "I", "i", "l", "1" and "|" as one stroke, "0"
// as "o", "rn" as "m", "vv" as "w" (a name is typed in either case, so "i" stands for "I" too).
QString lookKey(const QString& name) {
    QString k = name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
    static const struct {
        char16_t from;
        char to;
    } kLookAlikes[] = {
        // Cyrillic (Russian, Ukrainian, Belarusian, Serbian, Macedonian)
        {u'а', 'a'}, {u'в', 'b'}, {u'е', 'e'}, {u'к', 'k'}, {u'м', 'm'}, {u'н', 'h'}, {u'о', 'o'}, {u'р', 'p'},
        {u'с', 'c'}, {u'т', 't'}, {u'у', 'y'}, {u'х', 'x'}, {u'і', 'i'}, {u'ј', 'j'}, {u'ѕ', 's'}, {u'ԁ', 'd'},
        {u'ӏ', 'l'}, {u'ԛ', 'q'}, {u'ԝ', 'w'}, {u'ү', 'y'}, {u'һ', 'h'},
        // Greek
        {u'α', 'a'}, {u'β', 'b'}, {u'ε', 'e'}, {u'ζ', 'z'}, {u'η', 'h'}, {u'ι', 'i'}, {u'κ', 'k'}, {u'μ', 'm'},
        {u'ν', 'v'}, {u'ο', 'o'}, {u'ρ', 'p'}, {u'τ', 't'}, {u'υ', 'u'}, {u'χ', 'x'}, {u'γ', 'y'},
    };
    for (QChar& c : k)
        for (const auto& m : kLookAlikes)
            if (c.unicode() == m.from) {
                c = QLatin1Char(m.to);
                break;
            }
    for (QChar& c : k)
        if (c == u'i' || c == u'1' || c == u'|' || c == u'\u0131')
            c = u'l';
        else if (c == u'0')
            c = u'o';
    k.replace(QLatin1String("rn"), QLatin1String("m"));
    k.replace(QLatin1String("vv"), QLatin1String("w"));
    return k;
}

// Errors numbers of the workgroup that dao.h does not name.
constexpr int errNoWorkgroupFile = 3028;
constexpr int errInvalidName = 3030;
constexpr int errAccountExists = 3390;
constexpr int errAlreadyMember = 3367;

} // namespace

QString TextInvalidAccount() { return QStringLiteral("Недопустимое имя учетной записи или пароль."); }
QString TextItemNotFound() { return QStringLiteral("Элемент не найден в этой коллекции."); }
QString TextNoWorkgroupFile() {
    return QStringLiteral("Не удается запустить приложение. Файл сведений о рабочей группе "
                          "отсутствует или открыт монопольно другим пользователем.");
}

namespace {
// Hashes made and verified in this process, for the check that every log-in does the same work.
std::atomic<int> g_hashesMade{0}, g_hashesVerified{0};

// Verified for a name that has no account, so that it costs what a wrong password of a known name
// costs: a hash of the same parameters as HashPassword's (of a random password nobody knows), fixed
// here so that no log-in pays for making it.
constexpr const char* kDummyHash =
    "$argon2id$v=19$m=19456,t=2,p=1$M7NPZyhHBkN5pmwjms1cVA$N4Du10nFha0aI3ybWi5QwcnxRkpDcA9LEKXxbaS/jU8";
} // namespace

PasswordWork PasswordWorkDone() { return {g_hashesMade.load(), g_hashesVerified.load()}; }

namespace {
std::function<void()> g_afterPasswordHash;
}
void SetAfterPasswordHash(std::function<void()> f) { g_afterPasswordHash = std::move(f); }
QString DummyPasswordHash() { return QString::fromLatin1(kDummyHash); }

QString HashPassword(const QString& password) {
    ensureSodium();
    ++g_hashesMade;
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), size_t(pw.size()), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw osl::Error(7, QStringLiteral("Недостаточно памяти"));
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (const auto after = g_afterPasswordHash) after(); // a copy: the hook may set another
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& hash, const QString& password) {
    ensureSodium();
    ++g_hashesVerified;
    QByteArray h = hash.toLatin1();
    QByteArray pw = password.toUtf8();
    bool ok = crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
    sodium_memzero(pw.data(), size_t(pw.size()));
    return ok;
}

namespace {
using KeptDigest = std::array<unsigned char, crypto_generichash_BYTES>;

struct KeptPasswords {
    std::mutex mutex;
    std::set<KeptDigest> matches;
    unsigned char key[crypto_generichash_KEYBYTES];
    bool keyed = false;
};

KeptPasswords& kept() {
    static KeptPasswords k;
    return k;
}

// Keyed with a random key of this process: the digests say nothing outside it. Called locked.
KeptDigest keptDigest(KeptPasswords& k, const QByteArray& hash, const QByteArray& password) {
    if (!k.keyed) {
        randombytes_buf(k.key, sizeof k.key);
        k.keyed = true;
    }
    KeptDigest digest{};
    crypto_generichash_state st;
    crypto_generichash_init(&st, k.key, sizeof k.key, digest.size());
    // the hash text with its terminating zero: no pair runs into another
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(hash.constData()), size_t(hash.size()) + 1);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()));
    crypto_generichash_final(&st, digest.data(), digest.size());
    return digest;
}

bool isKept(const QString& hash, const QString& password, KeptDigest* digest) {
    if (sodium_init() < 0) return false;
    KeptPasswords& k = kept();
    QByteArray pw = password.toUtf8();
    std::lock_guard<std::mutex> lock(k.mutex);
    *digest = keptDigest(k, hash.toLatin1(), pw);
    sodium_memzero(pw.data(), size_t(pw.size()));
    return k.matches.count(*digest) != 0;
}
} // namespace

bool KeptPasswordMatch(const QString& hash, const QString& password) {
    KeptDigest digest;
    return isKept(hash, password, &digest);
}

bool VerifyKeptPassword(const QString& hash, const QString& password) {
    if (sodium_init() < 0) return false;
    KeptDigest digest;
    if (isKept(hash, password, &digest)) return true;
    if (!VerifyPassword(hash, password)) return false;
    KeptPasswords& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.matches.insert(digest);
    return true;
}

void ForgetKeptPasswords() {
    KeptPasswords& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.matches.clear();
}

// ---------------------------------------------------------------------------------------------------

namespace {
// The file named with what is wrong with it, as the start of a file installation says it.
[[noreturn]] void refuseFile(const QString& path) {
    QString why = path.isEmpty() ? QString() : CheckWorkgroupFile(path);
    if (why.isEmpty()) why = TextNoWorkgroupFile();
    throw osl::Error(errNoWorkgroupFile, why.replace(QLatin1Char('\r'), QLatin1Char(' ')));
}
} // namespace

Workgroup::Workgroup(const QString& path) : m_path(path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) refuseFile(path);
    m_db = openFile(path, SQLITE_OPEN_READWRITE);
    if (!m_db) m_db = openFile(path, SQLITE_OPEN_READONLY);
    if (!m_db) refuseFile(path);
    bool ours = false;
    try {
        Stmt st(m_db, "PRAGMA application_id");
        ours = st.step() && st.integer(0) == kApplicationId;
    } catch (const osl::Error& e) {
        if (e.number() == errLocked) { // another client holds the file: say so, not "missing"
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw;
        }
        ours = false;
    }
    if (!ours) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        refuseFile(path);
    }
}

Workgroup::~Workgroup() {
    if (m_db) {
        if (m_depth > 0) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
}

void Workgroup::CreateFile(const QString& path) {
    if (QFileInfo::exists(path))
        throw osl::Error(errCannotOpenFile,
                         QStringLiteral("Файл '%1' уже существует.").arg(QDir::toNativeSeparators(path)));
    sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db)
        throw osl::Error(errCannotOpenFile,
                         QStringLiteral("Не удается создать файл '%1'.").arg(QDir::toNativeSeparators(path)));
    try {
        exec(db, "PRAGMA journal_mode=DELETE");
        exec(db, "BEGIN IMMEDIATE");
        exec(db, kSchema);
        exec(db, QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2")
                     .arg(kApplicationId).arg(kFormatVersion).toUtf8().constData());
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_close_v2(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close_v2(db);
}

void Workgroup::Begin() {
    if (m_depth == 0) exec(m_db, "BEGIN IMMEDIATE");
    ++m_depth;
}

void Workgroup::Commit() {
    if (m_depth == 0) return;
    if (m_depth == 1) exec(m_db, "COMMIT");
    --m_depth;
}

void Workgroup::Rollback() {
    if (m_depth == 0) return;
    // A failed inner step spoils the whole change: the outermost level rolls everything back.
    if (m_depth == 1) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    --m_depth;
}

namespace {
// One change of the file: committed when done, rolled back when an exception leaves the scope.
class WriteScope {
public:
    explicit WriteScope(Workgroup& wg) : m_wg(wg) { m_wg.Begin(); }
    ~WriteScope() {
        if (!m_done) m_wg.Rollback();
    }
    void commit() {
        m_wg.Commit();
        m_done = true;
    }

private:
    Workgroup& m_wg;
    bool m_done = false;
};
} // namespace

QString Workgroup::Authenticate(const QString& name, const QString& password) {
    Stmt st(m_db, "SELECT Name, Hash FROM Accounts WHERE NameKey = ?");
    st.bind(1, key(name));
    // Same work for an unknown name as for a wrong password.
    const bool known = st.step();
    const QString stored = known ? st.text(0) : QString();
    const QString hash = known ? st.text(1) : DummyPasswordHash();
    // the guest's role password that the start's check of the installation has just verified
    const bool ok = (known && KeptPasswordMatch(hash, password)) || VerifyPassword(hash, password);
    if (!known || !ok) throw osl::Error(errInvalidAccount, TextInvalidAccount());
    return stored;
}

bool Workgroup::CheckPassword(const QString& user, const QString& password) {
    Stmt st(m_db, "SELECT Hash FROM Accounts WHERE NameKey = ?");
    st.bind(1, key(user));
    const bool known = st.step();
    const bool ok = VerifyPassword(known ? st.text(0) : DummyPasswordHash(), password);
    return known && ok;
}

qint64 Workgroup::userId(const QString& name) {
    Stmt st(m_db, "SELECT ID FROM Accounts WHERE NameKey = ?");
    st.bind(1, key(name));
    if (!st.step()) throw osl::Error(errItemNotFound, TextItemNotFound());
    return st.integer(0);
}

qint64 Workgroup::groupId(const QString& name) {
    Stmt st(m_db, "SELECT ID FROM Groups WHERE NameKey = ?");
    st.bind(1, key(name));
    if (!st.step()) throw osl::Error(errItemNotFound, TextItemNotFound());
    return st.integer(0);
}

bool Workgroup::UserExists(const QString& name) {
    Stmt st(m_db, "SELECT 1 FROM Accounts WHERE NameKey = ?");
    st.bind(1, key(name));
    return st.step();
}

QString Workgroup::StoredUserName(const QString& name) {
    Stmt st(m_db, "SELECT Name FROM Accounts WHERE NameKey = ?");
    st.bind(1, key(name));
    if (!st.step()) throw osl::Error(errItemNotFound, TextItemNotFound());
    return st.text(0);
}

bool Workgroup::GroupExists(const QString& name) {
    Stmt st(m_db, "SELECT 1 FROM Groups WHERE NameKey = ?");
    st.bind(1, key(name));
    return st.step();
}

bool Workgroup::IsMember(const QString& user, const QString& group) {
    Stmt st(m_db, "SELECT 1 FROM Members m JOIN Accounts a ON a.ID = m.AccountID "
                  "JOIN Groups g ON g.ID = m.GroupID WHERE a.NameKey = ? AND g.NameKey = ?");
    st.bind(1, key(user)).bind(2, key(group));
    return st.step();
}

QStringList Workgroup::Users() { return Stmt(m_db, "SELECT Name FROM Accounts ORDER BY ID").column(); }

QStringList Workgroup::Groups() { return Stmt(m_db, "SELECT Name FROM Groups ORDER BY ID").column(); }

QStringList Workgroup::GroupsOfUser(const QString& user) {
    qint64 id = userId(user);
    Stmt st(m_db, "SELECT g.Name FROM Members m JOIN Groups g ON g.ID = m.GroupID "
                  "WHERE m.AccountID = ? ORDER BY m.ID");
    st.bind(1, id);
    return st.column();
}

QStringList Workgroup::UsersOfGroup(const QString& group) {
    qint64 id = groupId(group);
    Stmt st(m_db, "SELECT a.Name FROM Members m JOIN Accounts a ON a.ID = m.AccountID "
                  "WHERE m.GroupID = ? ORDER BY m.ID");
    st.bind(1, id);
    return st.column();
}

int Workgroup::MemberCount(const QString& group) {
    Stmt st(m_db, "SELECT COUNT(*) FROM Members WHERE GroupID = ?");
    st.bind(1, groupId(group));
    st.step();
    return int(st.integer(0));
}

void Workgroup::CheckNameForm(const QString& name) {
    if (!validName(name))
        throw osl::Error(errInvalidName,
                         QStringLiteral("'%1' не является допустимым именем учетной записи.").arg(name));
    if (const char16_t c = hiddenChar(name))
        throw osl::Error(errInvalidName,
                         QStringLiteral("'%1' не является допустимым именем учетной записи: знак U+%2 не виден в "
                                        "списках или меняет направление текста.")
                             .arg(name, QString::number(unsigned(c), 16).toUpper().rightJustified(4, u'0')));
    const QString why = misleadingForm(name);
    if (!why.isEmpty())
        throw osl::Error(errInvalidName,
                         QStringLiteral("'%1' не является допустимым именем учетной записи: %2, и его можно принять "
                                        "за другое имя.")
                             .arg(name, why));
}

void Workgroup::checkNewName(const QString& name) {
    CheckNameForm(name);
    if (UserExists(name) || GroupExists(name))
        throw osl::Error(errAccountExists, QStringLiteral("Учетная запись с таким именем уже существует."));
    const QString look = lookKey(name);
    for (const QString& other : Users() + Groups())
        if (lookKey(other) == look)
            throw osl::Error(errAccountExists, QStringLiteral("Учетная запись '%1' с таким же на вид именем уже "
                                                              "существует.")
                                                   .arg(other));
}

void Workgroup::CreateUser(const QString& name, const QString& password) {
    CheckNameForm(name); // no hash made for a name refused anyway
    AddUser(name, HashPassword(password));
}

void Workgroup::AddUser(const QString& name, const QString& hash) {
    WriteScope w(*this);
    checkNewName(name); // read again under the lock: another client may have taken the name
    Stmt st(m_db, "INSERT INTO Accounts(Name, NameKey, Hash, Pid) VALUES(?, ?, ?, ?)");
    st.bind(1, name).bind(2, key(name)).bind(3, hash).bind(4, randomPid()).run();
    w.commit();
}

void Workgroup::CreateGroup(const QString& name) {
    WriteScope w(*this);
    checkNewName(name);
    Stmt st(m_db, "INSERT INTO Groups(Name, NameKey, Pid) VALUES(?, ?, ?)");
    st.bind(1, name).bind(2, key(name)).bind(3, randomPid()).run();
    w.commit();
}

void Workgroup::AddMember(const QString& user, const QString& group) {
    WriteScope w(*this);
    qint64 uid = userId(user), gid = groupId(group);
    {
        Stmt chk(m_db, "SELECT 1 FROM Members WHERE AccountID = ? AND GroupID = ?");
        chk.bind(1, uid).bind(2, gid);
        if (chk.step())
            throw osl::Error(errAlreadyMember,
                             QStringLiteral("Не удается добавить. Объект с таким именем уже существует в семействе."));
    }
    Stmt st(m_db, "INSERT INTO Members(AccountID, GroupID) VALUES(?, ?)");
    st.bind(1, uid).bind(2, gid).run();
    w.commit();
}

void Workgroup::RemoveMember(const QString& user, const QString& group) {
    WriteScope w(*this);
    qint64 uid = userId(user), gid = groupId(group);
    Stmt st(m_db, "DELETE FROM Members WHERE AccountID = ? AND GroupID = ?");
    st.bind(1, uid).bind(2, gid).run();
    if (sqlite3_changes(m_db) == 0) throw osl::Error(errItemNotFound, TextItemNotFound());
    w.commit();
}

void Workgroup::DeleteUser(const QString& name) {
    WriteScope w(*this);
    qint64 uid = userId(name);
    Stmt(m_db, "DELETE FROM Members WHERE AccountID = ?").bind(1, uid).run();
    Stmt(m_db, "DELETE FROM Accounts WHERE ID = ?").bind(1, uid).run();
    w.commit();
}

bool Workgroup::KeepsPermissions() {
    Stmt st(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Permissions'");
    return st.step();
}

void Workgroup::SetPermission(const QString& group, const QString& table, int access) {
    if (table.isEmpty() || access < 0 || access > 2)
        throw osl::Error(errInvalidName, QStringLiteral("Недопустимое разрешение для '%1'.").arg(table));
    WriteScope w(*this);
    if (!KeepsPermissions())
        throw osl::Error(errNoWorkgroupFile, QStringLiteral("Файл рабочей группы '%1' создан без разрешений на "
                                                            "таблицы; создайте его заново.").arg(m_path));
    qint64 gid = groupId(group);
    Stmt(m_db, "DELETE FROM Permissions WHERE GroupID = ? AND TableKey = ?").bind(1, gid).bind(2, key(table)).run();
    if (access > 0)
        Stmt(m_db, "INSERT INTO Permissions(GroupID, TableName, TableKey, Access) VALUES(?, ?, ?, ?)")
            .bind(1, gid).bind(2, table).bind(3, key(table)).bind(4, qint64(access)).run();
    w.commit();
}

int Workgroup::Permission(const QString& group, const QString& table) {
    if (!KeepsPermissions()) return 0;
    Stmt st(m_db, "SELECT Access FROM Permissions WHERE GroupID = ? AND TableKey = ?");
    st.bind(1, groupId(group)).bind(2, key(table));
    return st.step() ? int(st.integer(0)) : 0;
}

std::optional<QHash<QString, int>> Workgroup::PermissionsOfUser(const QString& user) {
    if (!KeepsPermissions()) return std::nullopt;
    Stmt st(m_db, "SELECT p.TableKey, MAX(p.Access) FROM Permissions p JOIN Members m ON m.GroupID = p.GroupID "
                  "WHERE m.AccountID = ? GROUP BY p.TableKey");
    st.bind(1, userId(user));
    QHash<QString, int> out;
    while (st.step()) out.insert(st.text(0), int(st.integer(1)));
    return out;
}

QHash<QString, int> Workgroup::PermissionsOfGroup(const QString& group) {
    QHash<QString, int> out;
    if (!KeepsPermissions()) return out;
    Stmt st(m_db, "SELECT TableKey, Access FROM Permissions WHERE GroupID = ?");
    st.bind(1, groupId(group));
    while (st.step()) out.insert(st.text(0), int(st.integer(1)));
    return out;
}

void Workgroup::SetPassword(const QString& user, const QString& password) {
    SetPasswordHash(user, HashPassword(password));
}

void Workgroup::SetPasswordHash(const QString& user, const QString& hash) {
    WriteScope w(*this);
    qint64 uid = userId(user); // 3265 when another client deleted it meanwhile
    Stmt(m_db, "UPDATE Accounts SET Hash = ? WHERE ID = ?").bind(1, hash).bind(2, uid).run();
    w.commit();
}

} // namespace dao::detail
