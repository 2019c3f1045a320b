/*
 * Takes the program from its command line to the main window, tears it down again, and gives the
 * windows small lookups and text helpers. Main settles the database path, opens an anonymous
 * connection for the login dialog, logs the user in, and moves everybody but administrators to a
 * role account before the start-up checks. The current connection is held in Ses().WS and
 * Ses().DB, and the lookups at the end query it through Db(), so they need an open database. A
 * database that fails to open throws nothing here: Ses().DB stays empty and the text waits in
 * s_lastConnectError. SetCommandLine has to run before Main, or Main finds no path and asks for a
 * file.
 */
#include "startup/mMain.h"

#include "platform/dao/Installation.h"
#include "platform/dao/Rights.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/Services.h"
#include "startup/ProgramState.h"
#include "startup/frmChangePass.h"
#include "startup/frmLogin.h"
#include "startup/mAPI.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace mMain {

namespace {

QString s_commandLine;
// A successful open clears it, so it describes the latest failure only while no later open has
// worked.
QString s_lastConnectError;

// Closes and drops the database and the workspace, ignoring errors.
void DropConnection()
{
    // The database goes before the workspace that opened it. Each Close has its own try, so an
    // error in the first still lets the workspace be closed.
    try {
        if (Ses().DB)
            Db().Close();
    } catch (...) {
    }
    // Outside the try on purpose: the pointer is dropped even when Close has thrown.
    Ses().DB.reset();
    try {
        if (Ses().WS)
            Ses().WS->Close();
    } catch (...) {
    }
    Ses().WS.reset();
}

// The connect string of every connection: the database file keeps its password whoever opens it,
// so the role and guest connections pass it as well as the own accounts.
QString DatabaseConnect()
{
    // The part before the semicolon is the DAO database type, left blank for a native Jet file.
    return QStringLiteral(";pwd=") + DatabasePassword();
}

// Opens Ses().DbPath in Ses().WS; a failure is remembered for the box that reports it later.
void OpenDatabaseInWorkspace(const QString& connect)
{
    try {
        // Thrown inside the try, so a missing workspace ends like a refused open: no database and
        // a remembered text.
        if (!Ses().WS)
            throw osl::RuntimeError(91);
        // The two false values ask for shared access and for writing.
        Ses().DB = Ses().WS->OpenDatabase(Ses().DbPath, false, false, connect);
        s_lastConnectError.clear();
    } catch (const std::exception& e) {
        Ses().DB.reset();
        s_lastConnectError = ErrDescription(e);
    }
}

// The rights mask of the first role group of the role account, 0 when there is none.
int RoleMaskOf(const QString& roleAccount)
{
    // Groups are tried in the order the workspace lists them and the first one known to
    // RoleGroupMask wins. An error gives 0 as well, so a failed lookup grants no role rights.
    try {
        if (!Ses().WS)
            return 0;
        for (const QString& group : Ses().WS->GroupsOfUser(roleAccount)) {
            bool found = false;
            const int mask = RoleGroupMask(group, &found);
            if (found)
                return mask;
        }
    } catch (...) {
    }
    return 0;
}

// Stores 0 when the size cannot be read, with no database or a failing lookup, so one missing
// field does not stop the start-up.
void ReadFieldSize(int& size, const char* table, const char* field)
{
    try {
        size = Ses().DB ? Db().FieldSize(QString::fromLatin1(table), QString::fromLatin1(field)) : 0;
    } catch (...) {
        size = 0;
    }
}

// Table and column names are put into the SQL as text, because a ? parameter can only stand for a
// value; this test keeps them to simple identifiers. "PartNumb" passes, "Part Numb" and "1A" do
// not.
bool IsPlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Refuses a table or column name that is not a plain name, and a table the database lacks.
void CheckNames(const QString& table, std::initializer_list<QString> columns)
{
    static const dao::Database* cachedFor = nullptr;
    static QSet<QString> tables;
    dao::Database& db = Db();
    if (!IsPlainName(table))
        throw osl::RuntimeError(dao::errItemNotFound);
    // The list is kept between calls, in lower case, and reread when Db() is another object or the
    // name is not in it. A table created since the last reading is therefore still found, at the
    // cost of a reread for each unknown name.
    if (cachedFor != &db || !tables.contains(table.toLower())) {
        tables.clear();
        for (const QString& t : db.TableNames())
            tables.insert(t.toLower());
        cachedFor = &db;
    }
    if (!tables.contains(table.toLower()))
        throw osl::Error(dao::errTableNotFound,
                         QStringLiteral("The Microsoft Jet database engine cannot find the input table or query '%1'.")
                             .arg(table));
    // Columns are checked for their form alone; a well-formed name that the table lacks surfaces
    // as an error of the query itself.
    for (const QString& c : columns)
        if (!IsPlainName(c))
            throw osl::RuntimeError(dao::errItemNotFound);
}

// Binds the key to the single ? of the statement and formats the first column of the first row
// with ValueText. No row and a Null value both give an empty string, so callers cannot tell them
// apart.
QString FirstValueText(const QString& sql, const QVariant& key)
{
    dao::Recordset rs = Db().OpenRecordset(sql, {key}, dao::dbOpenSnapshot);
    QString out;
    if (!rs.Eof())
        out = ValueText(rs.Fields(0));
    rs.Close();
    return out;
}

// Returns 0 when no row matches. The statements passed in have no ORDER BY, so among duplicates
// the engine decides which ID comes first.
qint64 FirstId(const QString& sql, const QVariant& key)
{
    dao::Recordset rs = Db().OpenRecordset(sql, {key}, dao::dbOpenSnapshot);
    qint64 id = 0;
    if (!rs.Eof())
        id = rs.Fields(0).toLongLong();
    rs.Close();
    return id;
}

} // namespace

// Compares the name with regard to case. The optional found flag tells a role whose mask is 0 from
// a group that is no role at all.
int RoleGroupMask(const QString& group, bool* found)
{
    for (const rights::Role& g : rights::kRoles) {
        if (group == QLatin1String(g.group)) {
            if (found)
                *found = true;
            return g.mask;
        }
    }
    if (found)
        *found = false;
    return 0;
}

void SetCommandLine(const QString& text) { s_commandLine = text; }

// Builds text that SplitCommandLine takes apart again: the arguments C:\My Docs\a.mdb and Guest
// become "C:\My Docs\a.mdb" Guest.
QString JoinArguments(const QStringList& arguments)
{
    QStringList parts;
    for (QString a : arguments) {
        a.remove(QLatin1Char('"')); // cannot be carried through the quoting; never part of a path
        // An empty argument is quoted too; without the quotes it would vanish and the later
        // arguments would move up one place.
        if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('\t')))
            parts << QLatin1Char('"') + a + QLatin1Char('"');
        else
            parts << a;
    }
    return parts.join(QLatin1Char(' '));
}

// Element 0 is a blank placeholder, so the real arguments start at 1 and their number is the size
// less one. The text a "b c" gives three elements: blank, a, and b c. Quotes may also open in the
// middle of an argument, and an unclosed one runs to the end of the text.
QStringList SplitCommandLine(const QString& commandLine, int MaxArgs)
{
    QStringList args;
    args << QString();
    bool open = false;   // an argument is being collected
    bool quoted = false;
    for (const QChar ch : commandLine) {
        // A blank ends the argument only outside quotes. Further blanks change nothing, so a run
        // of them creates no empty arguments.
        if (!quoted && (ch == QLatin1Char(' ') || ch == QLatin1Char('\t'))) {
            open = false;
            continue;
        }
        if (!open) {
            // Tested as a new argument begins: with MaxArgs 2 the third finds a size of 3, and it
            // and the rest are dropped.
            if (args.size() - 1 >= MaxArgs)
                break;
            args << QString();
            open = true;
        }
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else
            args.last() += ch;
    }
    return args;
}

QStringList GetCommandLineArgs(int MaxArgs) { return SplitCommandLine(s_commandLine, MaxArgs); }

// The key is read from the settings belonging to Ses().DbPath, so the path must be set first. The
// password follows from the login name, not from the account that is opened with it.
QString MakeWSPassword(const QString& loginName)
{
    dao::Settings::SetDatabasePath(Ses().DbPath);
    return dao::DeriveRolePassword(dao::Settings::Value(QStringLiteral("RoleKey")), loginName);
}

QString DatabasePassword()
{
    dao::Settings::SetDatabasePath(Ses().DbPath);
    return dao::Settings::Value(QStringLiteral("DatabasePassword"));
}

QString CheckAppVersion(bool& Fatal)
{
    Fatal = false;
    try {
        dao::Recordset rs = Db().OpenRecordset(
            QStringLiteral("SELECT * FROM AppHistory ORDER BY Major, Minor, Revision"), {},
            dao::dbOpenSnapshot);
        if (rs.Bof() && rs.Eof())
            return QString();
        // The rows are sorted by version, so the last one is the highest the database records.
        rs.MoveLast();
        const QVariant vMajor = rs.Fields(QStringLiteral("Major"));
        const QVariant vMinor = rs.Fields(QStringLiteral("Minor"));
        const QVariant vRevision = rs.Fields(QStringLiteral("Revision"));
        rs.Close();
        const QString dbVersion = ValueText(vMajor) + QLatin1Char('.') + ValueText(vMinor) +
                                  QLatin1Char('.') + ValueText(vRevision);
        const QString appVersion = QStringLiteral("%1.%2.%3").arg(kAppMajor).arg(kAppMinor).arg(kAppRevision);
        if (dbVersion == appVersion)
            return QString();

        const qint64 major = vMajor.toLongLong();
        const qint64 minor = vMinor.toLongLong();
        const qint64 revision = vRevision.toLongLong();
        QString text;
        if (major > kAppMajor) {
            Fatal = true;
            text = QStringLiteral("Изменена структура Базы\r\r");
        } else if (major < kAppMajor) {
            return QString();
        } else if (minor > kAppMinor) {
            Fatal = true;
        } else if (minor < kAppMinor) {
            return QString();
        } else if (revision > kAppRevision) {
            return QStringLiteral("Имеется новая версия OSL ") + dbVersion;
        } else {
            return QString();
        }
        text += QStringLiteral("Используйте OSL ") + dbVersion;
        return text;
    } catch (...) {
        // A history that cannot be read counts as no objection, and the start-up continues.
        Fatal = false;
        return QString();
    }
}

void CloseApp(int Reason)
{
    Ctl().xlApp.reset();
    Ses().wdApp.reset();
    // A copy of the list, because Remove changes the collection during the loop. It is walked from
    // the end.
    const std::vector<QWidget*> forms = Ctl().colForms.Items();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        QWidget* w = *it;
        try {
            Ctl().colForms.Remove(w);
            w->hide();
            // Deferred: the window that asks to close may be inside its own handler.
            w->deleteLater();
        } catch (...) {
        }
    }
    // The windows are hidden and taken off the list first. Their deferred deletion comes after
    // this, so their destructors must not count on an open database.
    DropConnection();
    if (Reason == 1)
        ui::MsgBox(QStringLiteral("Ошибка при подключении к Базе"), ui::vbOKOnly);
    Ctl().colForms.Clear();
    Ses().colComposit.Clear();
    Ses().colUseComp.Clear();
    Ctl().colLV.Clear();
    Ses().colD28.Clear();
}


void ShowMainWindow() { Svc().ShowMainWindow(); }

QString LastConnectError() { return s_lastConnectError; }

void RollbackQuietly(bool& Begun)
{
    if (!Begun)
        return;
    // Cleared before the rollback, so a second call does nothing even when Rollback throws. Its
    // error is swallowed so that it cannot replace the one the caller is handling.
    Begun = false;
    try {
        Ses().WS->Rollback();
    } catch (...) {
    }
}

QString ErrDescription(const std::exception& e)
{
    return osl::Describe(e);
}

QString StaleDataText(const QString& Refresh)
{
    const QString line = QStringLiteral("Данные в Редакторе не совпадают с данными в Базе");
    return Refresh.isEmpty() ? line : line + QLatin1Char('\r') + Refresh;
}

// Each return after a connection may exist goes through CloseApp; a cancelled file dialog just
// returns, since nothing is open yet.
void Main()
{
    // Database path and user from the command line.
    const QStringList args = GetCommandLineArgs(10);
    // Element 0 is the placeholder, so n counts the real arguments. One is a path opened as Guest,
    // two are path and user; any other number leaves both empty and leads to the file dialog.
    const int n = static_cast<int>(args.size()) - 1;
    QString path;
    QString user;
    if (n == 1) {
        path = args[1];
        user = QStringLiteral("Guest");
    } else if (n == 2) {
        path = args[1];
        user = args[2];
    }
    Ses().UserName = user;

    // Only a path ending in lower-case "mdb" is taken as it is.
    if (!path.endsWith(QLatin1String("mdb"), Qt::CaseSensitive)) {
        path = mAPI::ShowFileDialog(QStringLiteral("MS Acces file (*.mdb)|*.mdb"),
                                    QStringLiteral("Открыть файл"), true);
        if (path.isEmpty())
            return;
    }
    Ses().DbPath = path;

    // Folder, workgroup file and configuration file beside the database.
    int sep = -1;
    for (int i = path.size() - 1; i >= 0; --i) {
        if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
            sep = i;
            break;
        }
    }
    Ses().DbDir = sep >= 0 ? path.left(sep + 1) : QString();
    // Cuts three characters and keeps the dot, so C:\Db\osl.mdb gives C:\Db\osl.mdw and
    // C:\Db\osl.cfg. An extension in capitals, chosen in the dialog, works as well.
    const QString stem = path.left(path.size() - 3);
    const QString mdwPath = stem + QStringLiteral("mdw");
    Ses().CfgPath = stem + QStringLiteral("cfg");
    // Has to precede the first CreateWorkspace, because Jet checks accounts against the workgroup
    // file in force when it starts.
    dao::DBEngine::SetSystemDB(mdwPath);
    dao::Settings::SetDatabasePath(Ses().DbPath);

    // A broken installation is named before the login window, not reported as a refused password.
    const QString broken = dao::CheckInstallation(Ses().DbPath, mdwPath);
    if (!broken.isEmpty()) {
        ui::MsgBox(broken, ui::vbCritical);
        CloseApp(0);
        return;
    }

    // The anonymous connection that lists the users for the login dialog.
    Ses().UserRights = 0;
    s_lastConnectError.clear();
    try {
        // The account is _Guest, but its password is derived from the login name Guest. A failure
        // does not end the start-up; the login dialog still opens, without a connection.
        Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), QStringLiteral("_Guest"),
                                              MakeWSPassword(QStringLiteral("Guest")));
    } catch (const std::exception& e) {
        Ses().WS.reset();
        s_lastConnectError = ErrDescription(e);
    }
    if (Ses().WS)
        OpenDatabaseInWorkspace(DatabaseConnect());

    // The decimal separator of the user's locale; no window is open yet.
    const QString decSep = GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL);
    // Only the first character is kept, with a point as the fallback.
    Ses().DecSep = decSep.isEmpty() ? '.' : decSep.at(0).unicode();
    Ctl().colForms.Clear();

    // Login.
    bool isAdmin = false;
    auto* login = new frmLogin();
    // Only a refused workspace brings the dialog back. Guest and an accepted account leave the
    // loop, even when the database itself did not open.
    for (;;) {
        login->exec();
        if (login->Cancelled() || Ses().UserName.isEmpty()) {
            Ses().UserPwd.clear();
            CloseApp(0);
            return;
        }
        // the session holds the account's name as stored, whatever case it was typed in: the windows
        // compare it with the names the database keeps
        if (Ses().UserName.toLower() == QLatin1String("guest")) {
            Ses().UserName = QStringLiteral("Guest");
            Ses().Msg.Enabled = false;
            break;
        }
        // The anonymous connection, or that of an earlier attempt, is closed before the user's own
        // replaces it. After a refusal the dialog therefore runs again with no connection.
        DropConnection();
        try {
            Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), Ses().UserName, Ses().UserPwd);
        } catch (const std::exception& e) {
            Ses().WS.reset();
            ui::MsgBox(ErrDescription(e), ui::vbCritical);
            continue;
        }
        Ses().UserName = Ses().WS->UserName();
        OpenDatabaseInWorkspace(DatabaseConnect());
        // Done here because the user's own workspace is open and the typed password still held;
        // for non-administrators the role connection replaces this one shortly.
        if (login->Check1->isChecked()) {
            auto* change = new frmChangePass();
            change->exec();
            delete change;
        }
        try {
            // Must be asked before the own connection is dropped. An error counts as not being an
            // administrator, which is the choice with fewer rights.
            isAdmin = Ses().WS->GroupsOfUser(Ses().UserName).contains(QStringLiteral("Admins"), Qt::CaseSensitive);
        } catch (...) {
            isAdmin = false;
        }
        break;
    }

    // Rights: administrators keep their own connection, everybody else works through the
    // role account.
    if (isAdmin) {
        Ses().UserRights = rights::kAdmins;
    } else {
        DropConnection();
        const QString role = RoleAccountName(Ses().UserName);
        try {
            // The account opened is the role, but its password is derived from the user's login
            // name.
            Ses().WS = dao::DBEngine::CreateWorkspace(QStringLiteral("MyWS"), role, MakeWSPassword(Ses().UserName));
        } catch (const std::exception& e) {
            Ses().WS.reset();
            s_lastConnectError = ErrDescription(e);
        }
        if (Ses().WS)
            OpenDatabaseInWorkspace(DatabaseConnect());
        // Without a workspace this gives 0, so a failed role connection leaves the user with no
        // rights.
        Ses().UserRights = RoleMaskOf(role);
    }

    // The typed password is needed no longer.
    delete login;
    Ses().UserPwd.clear();

    // Start-up checks: the system IDs and the program's version.
    if (!mAPI::LoadSystemIDs()) {
        CloseApp(1);
        return;
    }
    bool fatal = false;
    const QString versionText = CheckAppVersion(fatal);
    if (!versionText.isEmpty()) {
        if (fatal) {
            ui::MsgBox(versionText, ui::vbCritical);
            CloseApp(1);
            return;
        }
        ui::MsgBox(versionText, ui::vbInformation);
    }

    // Statement texts, field sizes and the list colours.
    try {
        mAPI::InitSQL();
    } catch (...) {
    }
    ReadFieldSize(Ses().FieldSize.PartNumbDSI, "DSI", "PartNumb");
    ReadFieldSize(Ses().FieldSize.PartNumbPKIK, "PKIK", "PartNumb");
    ReadFieldSize(Ses().FieldSize.KodNameDSI, "DSI", "KodName");
    ReadFieldSize(Ses().FieldSize.KodNamePKIK, "PKIK", "KodName");
    ReadFieldSize(Ses().FieldSize.KodNamePKIR, "PKIR", "KodName");
    ReadFieldSize(Ses().FieldSize.KodNameMaterial, "Material", "KodName");
    Ses().Colors.Grey = RGB(125, 125, 125);
    // Both row marks are stored negated while Grey is not; keep the sign when changing a colour.
    Ses().Colors.RefDesRowMark = -RGB(223, 228, 151);
    Ses().Colors.NewRowMark = -RGB(232, 238, 242);

    ShowMainWindow();
}

// Locale is ignored and the system's locale always answers. Codes other than these three give an
// empty string.
QString GetLocaleText(int Locale, int LCType)
{
    Q_UNUSED(Locale);
    const QLocale loc = QLocale::system();
    switch (LCType) {
    case LOCALE_SDECIMAL:
        return loc.decimalPoint();
    case LOCALE_STHOUSAND:
        return loc.groupSeparator();
    case LOCALE_SSHORTDATE:
        return loc.dateFormat(QLocale::ShortFormat);
    default:
        return QString();
    }
}

// Types 0, 1 and 2 share one class table. A type without a table, such as 6, gives an empty
// string, which callers must test before building SQL.
QString ClassTableOfType(int ComponentType)
{
    switch (ComponentType) {
    case 0:
    case 1:
    case 2:
        return QStringLiteral("ClassDSI");
    case 3:
        return QStringLiteral("ClassPKIK");
    case 4:
        return QStringLiteral("ClassPKIR");
    case 5:
        return QStringLiteral("ClassMaterial");
    case 7:
        return QStringLiteral("ClassDSIM");
    default:
        return QString();
    }
}

// Numbers and dates follow the system's locale, so the text is meant for display and may differ
// between computers.
QString ValueText(const QVariant& value)
{
    if (dao::IsNull(value))
        return QString();
    const QLocale loc = QLocale::system();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, or 0,3 where
        // the comma is the separator.
        return loc.toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken as a pure date and shown without the time.
        if (dt.time() == QTime(0, 0))
            return loc.toString(dt.date(), QLocale::ShortFormat);
        return loc.toString(dt, QLocale::ShortFormat);
    }
    case QMetaType::QDate:
        return loc.toString(value.toDate(), QLocale::ShortFormat);
    default:
        return value.toString();
    }
}

// An unknown type raises an error instead of returning 0, so 0 keeps one meaning: no class has
// that name. The table name comes from a fixed list and needs no CheckNames.
qint64 GetClassIDByName(int ComponentType, const QString& ClassName)
{
    const QString table = ClassTableOfType(ComponentType);
    if (table.isEmpty())
        throw osl::RuntimeError(3131);
    return FirstId(QStringLiteral("SELECT ID FROM %1 WHERE clName = ?").arg(table), ClassName);
}

qint64 GetIDByValue(const QString& Table, const QString& Column, const QString& Value)
{
    CheckNames(Table, {Column});
    return FirstId(QStringLiteral("SELECT ID FROM %1 WHERE %2 = ?").arg(Table, Column), Value);
}

// For DSI, 7 and PartNumb this runs SELECT PartNumb FROM DSI WHERE ID = ? with 7 bound to the
// parameter.
QString GetFieldByID(const QString& Table, qint64 ID, const QString& Column)
{
    CheckNames(Table, {Column});
    return FirstValueText(QStringLiteral("SELECT %2 FROM %1 WHERE ID = ?").arg(Table, Column), ID);
}

QString GetFieldWhere(const QString& Table, const QString& Column, const QString& KeyColumn,
                      const QString& KeyText, qint64 KeyNum)
{
    CheckNames(Table, {Column, KeyColumn});
    const QString sql = QStringLiteral("SELECT %2 FROM %1 WHERE %3 = ?").arg(Table, Column, KeyColumn);
    // A non-empty KeyText wins and KeyNum is then ignored. An empty KeyText means search by
    // number, so rows whose key is an empty text cannot be looked up this way.
    return KeyText.isEmpty() ? FirstValueText(sql, KeyNum) : FirstValueText(sql, KeyText);
}

} // namespace mMain
