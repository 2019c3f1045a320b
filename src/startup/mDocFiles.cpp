/*
 * Builds document paths from a component type, a class group and a stored name, and picks, opens,
 * links and moves the files behind them. SetDocContext puts root, folder and group into Ses(), and
 * AddDocumentFile and OpenDocumentFile read them there, so the context must be set first. Both,
 * like MoveDocumentFiles, get their paths from BuildDocPath, which refuses a name that would leave
 * the root. Copies and moves end in ShellFileOp, which returns a code and a cancel flag, and its
 * callers turn these into boxes. EditDrawingLink and MoveDocumentFiles also consult the database,
 * since the files and the names stored there must keep matching.
 */
#include "startup/mDocFiles.h"
#include "startup/Services.h"

#include "controls/cListView.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"
#include "startup/ProgramState.h"
#include "startup/mAPI.h"
#include "startup/mAPI_Lookups.h"
#include "startup/mMain.h"
#include "startup/mMainUtil.h"
#include "startup/mMain_Lookups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mMain {

namespace {

const QString kAborted = QStringLiteral("Operation Aborted");

// Uses the bytes Qt itself uses for file names, so that std::filesystem and the Qt calls here
// reach the same file when the name is not plain ASCII.
fs::path toFs(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The canonical form of the longest existing head of path, with the rest appended cleaned.
QString resolvedPath(const QString& path)
{
    QString head = QDir::cleanPath(path);
    QStringList tail;
    // Names are cut from the end until something exists. For "/docs/KD/new/a.pdf" with only
    // "/docs/KD" on disk, head ends as "/docs/KD" and tail as "new", "a.pdf".
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        // A relative path of which nothing exists goes wholly into tail and is later joined to the
        // current directory.
        if (slash < 0) {
            tail.prepend(head);
            head.clear();
            break;
        }
        tail.prepend(head.mid(slash + 1));
        head = head.left(slash);
        // Cutting "/x" at its slash leaves nothing. The root is put back, else the absolute path
        // would be taken as relative to the current directory.
        if (head.isEmpty())
            head = QStringLiteral("/");
    }
    QString base = head.isEmpty() ? QDir::currentPath() : QFileInfo(head).canonicalFilePath();
    // canonicalFilePath returns an empty text for a file that does not exist, which can still
    // happen here if head vanished after the loop.
    if (base.isEmpty())
        base = QDir::cleanPath(QFileInfo(head).absoluteFilePath());
    for (const QString& part : tail)
        base += QLatin1Char('/') + part;
    // When base is "/", the joining gives "//x"; cleaning makes it "/x", so that the prefix
    // comparison in isInside works.
    return QDir::cleanPath(base);
}

bool isInside(const QString& path, const QString& root)
{
    // The closing slash makes the comparison stop at a folder border: "/docs2/a.pdf" is not inside
    // "/docs". The root itself does not count as inside either.
    const QString r = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(r);
}

QString refusedName(const QString& name)
{
    return QStringLiteral("Недопустимое имя файла документа: ") + name;
}

void reportCode(int code)
{
    ui::MsgBox(mAPI::GetSystemErrorText(code));
}

// Whether an item of the old group still names the file (its link would break by a move).
bool stillReferenced(const QString& SubDir, const QString& Group, const QString& Name)
{
    // Without a database no link can be looked up, so the answer is false and MoveDocumentFiles
    // moves the file instead of copying it.
    if (!Ses().DB)
        return false;
    QString sql;
    // The sub-folder alone decides which tables are asked: drawings are named in the item row
    // itself, data sheets in a replacement table whose rows lead to the item and its class. Of
    // equal folder settings the first match would win.
    if (SubDir == Ses().DocFolders.KD) {
        sql = QStringLiteral("SELECT COUNT(*) AS N FROM DSI AS I INNER JOIN ClassDSI AS C ON I.ClassID = C.ID "
                             "WHERE C.clGroup = ? AND I.Drawing = ?");
    } else {
        QString d28, item, cls;
        if (SubDir == Ses().DocFolders.PKIK) {
            d28 = QStringLiteral("D28K"), item = QStringLiteral("PKIK"), cls = QStringLiteral("ClassPKIK");
        } else if (SubDir == Ses().DocFolders.PKIR) {
            d28 = QStringLiteral("D28R"), item = QStringLiteral("PKIR"), cls = QStringLiteral("ClassPKIR");
        } else if (SubDir == Ses().DocFolders.MaterialAssm) {
            d28 = QStringLiteral("D28M"), item = QStringLiteral("Material"), cls = QStringLiteral("ClassMaterial");
        } else if (SubDir == Ses().DocFolders.MaterialPart) {
            d28 = QStringLiteral("D28C"), item = QStringLiteral("DSIM"), cls = QStringLiteral("ClassDSIM");
        } else {
            return false;
        }
        // The three table names are fixed texts chosen above; the group and the file name go in as
        // parameters, so quotes in them do no harm to the statement.
        sql = QStringLiteral("SELECT COUNT(*) AS N FROM (%1 AS D INNER JOIN %2 AS I ON D.PKIID = I.ID) "
                             "INNER JOIN %3 AS C ON I.ClassID = C.ID WHERE C.clGroup = ? AND D.FileSpec = ?")
                  .arg(d28, item, cls);
    }
    dao::Recordset rs = Db().OpenRecordset(sql, {Group, Name});
    return !rs.Eof() && rs.Fields(0).toLongLong() > 0;
}

} // namespace

// ---------------------------------------------------------------- context

bool DocRootOfType(int ComponentType, QString& Root, QString& Folder)
{
    switch (ComponentType) {
    case 0:
    case 1:
    case 2:
        Root = Ses().DocRootDSI, Folder = Ses().DocFolders.KD;
        return true;
    case 3:
        Root = Ses().DocRootD28, Folder = Ses().DocFolders.PKIK;
        return true;
    case 4:
        Root = Ses().DocRootD28, Folder = Ses().DocFolders.PKIR;
        return true;
    case 5:
        Root = Ses().DocRootD28, Folder = Ses().DocFolders.MaterialAssm;
        return true;
    case 7:
        Root = Ses().DocRootD28, Folder = Ses().DocFolders.MaterialPart;
        return true;
    default:
        // Type 6 and other numbers outside the list end here, with Root and Folder left as the
        // caller passed them.
        return false;
    }
}

QString DocGroupOf(int ComponentType, const QString& ClassGroup, const QString& ClassName)
{
    // The rule holds for type 0 alone; a class of the same name under another type keeps its own
    // group folder.
    if (ComponentType == 0 && ClassName == QStringLiteral("Сборочный чертеж"))
        return QStringLiteral("Сборка");
    return ClassGroup;
}

bool SetDocContext(int ComponentType, const QString& ClassGroup, const QString& ClassName,
                   const QString& FileName)
{
    // The values are collected in locals first, so that a type without documents leaves the
    // previous context in Ses() whole.
    QString root, folder;
    if (!DocRootOfType(ComponentType, root, folder))
        return false;
    Ses().DocRoot = root;
    Ses().DocFolder = folder;
    Ses().DocGroup = DocGroupOf(ComponentType, ClassGroup, ClassName);
    Ses().OpenPath = FileName;
    return true;
}

// ---------------------------------------------------------------- path checks

bool IsSafeDocName(const QString& Name, bool AllowFolders)
{
    if (Name.isEmpty())
        return false;
    for (const QChar c : Name)
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    QString n = Name;
    // Both slashes are treated alike before the checks, so that "..\a.pdf" is caught even where a
    // backslash is an ordinary character of a file name.
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test needs no slash after it, so "C:a.pdf" is refused as well as "C:/a.pdf". A
    // network path such as "\\server\a" now starts with a slash and fails too.
    if (n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':')))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    if (!AllowFolders && parts.size() > 1)
        return false;
    // Splitting gives an empty part for a doubled or a closing slash, so "a//b" and "a/" are
    // refused along with "a/../b".
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    return true;
}

bool BuildDocPath(const QString& Root, const QString& SubFolder, const QString& Group,
                  const QString& Name, QString& Path, QString* Error)
{
    // Path is emptied at once, so after a refusal the caller never holds a path left from an
    // earlier call.
    Path.clear();
    auto refuse = [&](const QString& what) {
        if (Error)
            *Error = refusedName(what);
        return false;
    };
    // Folders are allowed within Name, so "old/a.pdf" passes here, while Group has to be a single
    // folder name. An empty Group merely leaves out that level.
    if (!IsSafeDocName(Name))
        return refuse(Name);
    if (!Group.isEmpty() && !IsSafeDocName(Group, false))
        return refuse(Group);
    QString sub = SubFolder;
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Folder settings may end in a slash. It is taken off because IsSafeDocName would see an empty
    // last part in "KD/" and refuse it.
    while (sub.endsWith(QLatin1Char('/')))
        sub.chop(1);
    if (!sub.isEmpty() && !IsSafeDocName(sub))
        return refuse(SubFolder);
    QString name = Name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // An empty root stands for the current directory, and the inside check below is then made
    // against that directory.
    QString root = Root.isEmpty() ? QDir::currentPath() : Root;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString full = root;
    if (!full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    if (!sub.isEmpty())
        full += sub + QLatin1Char('/');
    if (!Group.isEmpty())
        full += Group + QLatin1Char('/');
    // Root "/docs", sub-folder "KD/", group "G" and name "a.pdf" give "/docs/KD/G/a.pdf".
    full = QDir::cleanPath(full + name);

    // Symbolic links inside the tree must not lead out of it either.
    if (!isInside(resolvedPath(full), resolvedPath(root)))
        return refuse(Name);
    // The caller gets the path as built, with its links unresolved; the resolved form served the
    // comparison alone.
    Path = full;
    return true;
}

bool IsOpenableDocument(const QString& Path, QString* Error)
{
    const QFileInfo info(Path);
    if (!info.exists()) {
        if (Error)
            *Error = QStringLiteral("Файл документа не найден: ") + QDir::toNativeSeparators(Path);
        return false;
    }
    auto refuse = [&]() {
        if (Error)
            *Error = QStringLiteral("Файл не является документом и не будет открыт: ") + info.fileName();
        return false;
    };
    // The canonical path follows links, so a link called "a.pdf" is judged by the file it leads
    // to.
    const QFileInfo target(info.canonicalFilePath());
    // Folders and devices exist too but are no regular files, so they are refused here.
    if (!target.isFile())
        return refuse();
    static const QStringList programs = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("csh"), QStringLiteral("zsh"),
        QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("py"), QStringLiteral("pyc"),
        QStringLiteral("pyw"), QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"),
        QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("mjs"), QStringLiteral("vbs"),
        QStringLiteral("vbe"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("ps1"),
        QStringLiteral("psm1"), QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("scr"),
        QStringLiteral("pif"), QStringLiteral("cpl"), QStringLiteral("lnk"), QStringLiteral("url"),
        QStringLiteral("desktop"), QStringLiteral("appimage"), QStringLiteral("run"),
        QStringLiteral("bin"), QStringLiteral("jar"), QStringLiteral("class"), QStringLiteral("apk"),
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("so"), QStringLiteral("dll"),
        QStringLiteral("reg"), QStringLiteral("hta"), QStringLiteral("inf"), QStringLiteral("scf"),
        QStringLiteral("command"), QStringLiteral("tool"), QStringLiteral("action"),
        QStringLiteral("workflow"), QStringLiteral("elf"), QStringLiteral("out"),
    };
    // Both the given name and the link's target must pass. suffix() is the part after the last
    // dot, so "plan.pdf.EXE" is caught, whatever its case.
    for (const QFileInfo& f : {info, target})
        if (programs.contains(f.suffix(), Qt::CaseInsensitive))
            return refuse();
    QFile file(target.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    // Four bytes are enough for the longest mark tested below. A shorter or empty file simply
    // matches none of them.
    const QByteArray head = file.read(4);
    // The literal is split after \x7f because the letter E is a hexadecimal digit and would
    // otherwise be read as part of the escape. The two letters "MZ" at the start refuse a file
    // whatever its extension.
    if (head.startsWith("\x7f" "ELF") || head.startsWith("#!") || head.startsWith("MZ"))
        return refuse();
    return true;
}

// ---------------------------------------------------------------- file operation

int ShellFileOp(bool Move, const QString& From, const QString& To, bool& Aborted)
{
    Aborted = false;
    std::error_code ec;
    const fs::path from = toFs(From), to = toFs(To);
    // A folder gives false without setting an error, so ENOENT stands in and the caller still gets
    // a non-zero code.
    if (!fs::is_regular_file(from, ec))
        return ec ? ec.value() : ENOENT;
    // Two names for one file, for instance through a link, count as done; otherwise the user would
    // be asked to replace the file with itself. An error left in ec by a missing target is
    // overwritten by the next call.
    if (fs::equivalent(from, to, ec))
        return 0;
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return ec.value();

    if (fs::exists(to, ec)) {
        const int answer = ui::MsgBox(
            QStringLiteral("В папке назначения уже есть файл \"%1\".\rЗаменить его?")
                .arg(QFileInfo(To).fileName()),
            ui::vbYesNoCancel | ui::vbExclamation, QStringLiteral("Подтверждение замены файла"));
        // Cancel returns 0 as well, so callers have to look at Aborted after they have looked at
        // the code.
        if (answer == ui::vbCancel) {
            Aborted = true;
            return 0;
        }
        // No also returns 0 but leaves Aborted false, so it passes for success: AddDocumentFile
        // returns the name, and the link then points to the file that was already there.
        if (answer != ui::vbYes)
            return 0;
    }

    if (Move) {
        // Within one file system a rename is enough and replaces an agreed target in one step.
        fs::rename(from, to, ec);
        if (!ec)
            return 0;
        // Of the errors, only "different file systems" leads on to copying and deleting; the
        // others are final.
        if (ec.value() != EXDEV)
            return ec.value();
        ec.clear();
    }

    // The copy is made beside the target and renamed over it, so that no half-written file ever
    // stands under the target's name.
    QTemporaryFile tmp(QFileInfo(To).absolutePath() + QStringLiteral("/.osl_XXXXXX.part"));
    // The temporary name is given up by the rename or removed by hand below, so the object must
    // not delete it at the end.
    tmp.setAutoRemove(false);
    // Whatever keeps the temporary file from being created is returned as EACCES.
    if (!tmp.open())
        return EACCES;
    const fs::path part = toFs(tmp.fileName());
    // Closing leaves an empty file that keeps the name reserved, which is why the copy needs
    // overwrite_existing.
    tmp.close();
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, to, ec);
    // Covers a failed copy and a failed rename alike. The removal has its own error variable, so
    // that the code of the real failure is the one returned.
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return ec.value();
    }
    // The source goes last, once the target stands complete. If it cannot be deleted, an error is
    // returned although the target is already in place.
    if (Move) {
        fs::remove(from, ec);
        if (ec)
            return ec.value();
    }
    return 0;
}

// ---------------------------------------------------------------- routines

void CancelDrag()
{
    Svc().CancelDrag();
}

QString AddDocumentFile()
{
    try {
        const QString chosen = mAPI::ShowFileDialog(QStringLiteral("*.pdf|*.pdf|*.*|*.*"),
                                                    QStringLiteral("Выберите документ"), true);
        if (chosen.isEmpty())
            return QString();
        QString name = chosen;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // "C:\x\a.pdf" becomes "a.pdf". Without a slash lastIndexOf gives -1, and the whole name
        // is kept.
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);

        QString target, error;
        if (!BuildDocPath(Ses().DocRoot, Ses().DocFolder, Ses().DocGroup, name, target, &error)) {
            CancelDrag();
            ui::MsgBox(error, ui::vbExclamation);
            return QString();
        }
        // The chosen file already is the target: nothing to copy, and the link may be written.
        if (resolvedPath(chosen) == resolvedPath(target))
            return name;

        bool aborted = false;
        const int code = ShellFileOp(false, chosen, target, aborted);
        // The code is tested before the cancel flag. In both cases the empty result tells
        // EditDrawingLink not to touch the link.
        if (code != 0) {
            CancelDrag();
            reportCode(code);
            return QString();
        }
        if (aborted) {
            CancelDrag();
            ui::MsgBox(kAborted);
            return QString();
        }
        return name;
    } catch (const std::exception& e) {
        CancelDrag();
        // An osl::Error brings its own text for the user; other exceptions have just what(), read
        // as UTF-8.
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(oe ? oe->description() : QString::fromUtf8(e.what()), ui::vbCritical,
                   QStringLiteral("D28:EndLvcEdit"));
        return QString();
    }
}

void OpenDocumentFile(const QString& FileName)
{
    QString path, error;
    // The second check runs only when a path was built, so error holds the reason of the check
    // that failed.
    if (!BuildDocPath(Ses().DocRoot, Ses().DocFolder, Ses().DocGroup, FileName, path, &error)
        || !IsOpenableDocument(path, &error)) {
        ui::MsgBox(error);
        return;
    }
    if (!ui::OpenDocument(path, &error))
        ui::MsgBox(error);
}

void EditDrawingLink(int Mode, cListView& lv)
{
    // True between BeginTrans and CommitTrans, so that the handler below can tell RollbackQuietly
    // whether a transaction is open.
    bool began = false;
    try {
        if (lv.SelectedCount() != 1)
            return;
        const int row = lv.ItemNext(-1, LVNI_SELECTED);
        if (row < 0 || lv.ItemColor(row) != 0)
            return;
        bool ok = false;
        const qint64 id = lv.ItemText(0, row).toLongLong(&ok);
        const QString pn = lv.ItemText(lv.ColIndPN(), row);
        const auto stale = [] {
            ui::MsgBox(mMain::StaleDataText());
        };
        // The part number shown is looked up again and must still lead to the ID shown; a first
        // cell without an integer fails as well.
        const auto asShown = [&] { return ok && mAPI::FindItemID(2, QStringLiteral("PartNumb"), pn) == id; };
        // This first test comes before the file dialog, so that nothing is chosen or copied for a
        // row that is already out of date.
        if (!asShown()) {
            stale();
            return;
        }
        // Mode 2 leaves the name empty and so clears the link. In mode 1 an empty name means that
        // no file was taken, and the old link must stay.
        QString name;
        if (Mode == 1) {
            name = AddDocumentFile();
            if (name.isEmpty())
                return;
        }
        // read again with the write: the row may have changed while the file was chosen
        Ses().WS->BeginTrans();
        began = true;
        if (!asShown()) {
            // The transaction is ended before the box opens, so it is not held while the user
            // reads.
            RollbackQuietly(began);
            stale();
            return;
        }
        Db().Execute(QStringLiteral("UPDATE DSI SET Drawing = ? WHERE ID = ?"), {name, id});
        Ses().WS->CommitTrans();
        began = false;
        // The cell changes after the commit, so a failed write leaves the list showing the old
        // link.
        lv.ItemText(lv.ColIndLink(), row, name);
    } catch (const std::exception& e) {
        RollbackQuietly(began);
        CancelDrag();
        const auto* oe = dynamic_cast<const osl::Error*>(&e);
        ui::MsgBox(oe ? oe->description() : QString::fromUtf8(e.what()), ui::vbCritical,
                   QStringLiteral("frmRefBookComp:EditDrawingLink"));
    }
}

int GetPKILinkFileName(int ComponentType, qint64 PKIID, QStringList& Files)
{
    switch (ComponentType) {
    case 3:
    case 4:
    case 5:
    case 7:
        break;
    default:
        throw osl::Error(3078, QStringLiteral("Нет таблицы замен для типа %1").arg(ComponentType));
    }
    const QString table = D28TableOfType(ComponentType);
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT DISTINCT FileSpec FROM %1 WHERE PKIID = ?").arg(table), {PKIID});
    // Tested before the placeholder is added, so a component without rows leaves Files untouched.
    // Rows without a name give no -1.
    if (rs.Eof())
        return -1;
    // With element 0 taken, names start at 1 and the upper bound equals their number. A list that
    // is already filled is kept, which lets GetGroupLinkFileName gather several components in it.
    if (Files.isEmpty())
        Files.append(QString());
    for (; !rs.Eof(); rs.MoveNext()) {
        const QVariant v = rs.Fields(0);
        if (dao::IsNull(v))
            continue;
        const QString name = v.toString();
        // DISTINCT works within one component; this test drops names that an earlier call has
        // already put into Files.
        if (name.isEmpty() || IsInStrArray(name, Files))
            continue;
        Files.append(name);
    }
    // With "a.pdf" and "b.pdf" behind the placeholder the size is 3 and the result 2. Names from
    // earlier calls are counted too.
    return int(Files.size()) - 1;
}

int GetGroupLinkFileName(int ComponentType, qint64 ClassID, QStringList& Files)
{
    // Starts afresh, unlike GetPKILinkFileName, so names the caller had in Files are dropped even
    // for a wrong type.
    Files = QStringList{QString()};
    QString table;
    switch (ComponentType) {
    case 3: table = QStringLiteral("PKIK"); break;
    case 4: table = QStringLiteral("PKIR"); break;
    case 5: table = QStringLiteral("Material"); break;
    case 7: table = QStringLiteral("DSIM"); break;
    default:
        CancelDrag();
        ui::MsgBox(QStringLiteral("Ошибка в индексе таблицы"), ui::vbCritical,
                   QStringLiteral("GetGroupLinkFileName"));
        return 0;
    }
    dao::Recordset rs = Db().OpenRecordset(
        QStringLiteral("SELECT ID FROM %1 WHERE ClassID = ?").arg(table), {ClassID});
    // The result is ignored: -1 merely means that this item adds no names.
    for (; !rs.Eof(); rs.MoveNext())
        GetPKILinkFileName(ComponentType, rs.Fields(0).toLongLong(), Files);
    return int(Files.size()) - 1;
}

int MoveDocumentFiles(const QString& SubDir, const QString& OldGroup, const QString& NewGroup,
                      const QStringList& Files)
{
    const QString root = SubDir == Ses().DocFolders.KD ? Ses().DocRootDSI : Ses().DocRootD28;
    int done = 0;
    // Element 0 is the placeholder of the list functions above and names no file.
    for (int i = 1; i < Files.size(); ++i) {
        QString from, to, error;
        // Both paths are checked before anything is touched. A refused or failed file is reported
        // and skipped, and the rest still go on.
        if (!BuildDocPath(root, SubDir, OldGroup, Files[i], from, &error)
            || !BuildDocPath(root, SubDir, NewGroup, Files[i], to, &error)) {
            CancelDrag();
            ui::MsgBox(error);
            continue;
        }
        // A data sheet that an item of the old group still names stays there as well.
        const bool keep = stillReferenced(SubDir, OldGroup, Files[i]);
        bool aborted = false;
        const int code = ShellFileOp(!keep, from, to, aborted);
        if (code != 0) {
            CancelDrag();
            reportCode(code);
            continue;
        }
        if (aborted) {
            CancelDrag();
            ui::MsgBox(kAborted);
            // Cancel ends the whole run: files already handled stay in the new folder, and the old
            // one is not removed.
            return done;
        }
        ++done;
    }
    QString oldDir;
    // BuildDocPath always wants a name, so the old group is passed as the name with an empty
    // group, which gives the path of the folder itself. The bare-name test keeps it to one level
    // below the sub-folder.
    if (!OldGroup.isEmpty() && IsSafeDocName(OldGroup, false)
        && BuildDocPath(root, SubDir, QString(), OldGroup, oldDir))
        QDir().rmdir(oldDir); // only when empty; a failure is not reported
    return done;
}

bool ShellMoveFile(const QString& From, const QString& To)
{
    bool aborted = false;
    const int code = ShellFileOp(true, From, To, aborted);
    if (code != 0) {
        Ses().ModalOpen = true;
        reportCode(code);
        return false;
    }
    // A cancelled replacement counts as failure here, while the answer No gives true with the
    // source still in its place.
    if (aborted) {
        Ses().ModalOpen = true;
        ui::MsgBox(kAborted);
        return false;
    }
    return true;
}

} // namespace mMain
