/*
 * Exercises the document file functions of mMain against real files in a temporary folder: name
 * checks, opening, copying, moving, and the drawing link of a list row. The fixtures build on each
 * other: folders and session state first, then a test database, then a database row shown in a
 * list widget. The functions under test read their roots, folder and group from the global Ses(),
 * so SetUp has to fill it before any call. Dialogs are answered from a ScriptedUi queue, which a
 * test fills before the call that will ask. Results are then checked on disk, in the database and
 * in the list.
 */
#include "common/RacingUser.h"
#include "startup/Services.h"
#include "common/ScriptedUi.h"
#include "common/TestDb.h"
#include "controls/cListView.h"
#include "platform/dao/dao.h"
#include "startup/ProgramState.h"
#include "startup/mDocFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper, not the calling
// test. Missing parent folders are created first, since QFile does not make them.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The marker text keeps a missing file distinct from an empty one, so comparing contents also
// proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Document roots in a temporary folder, the context of a drawing of group "Сборка".
class DocFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters: kd(), sheet() and the tests append to root by plain
        // concatenation. The root lies one level below the temporary folder, which leaves room for
        // files that exist but are outside it.
        root = tmp.path() + "/docs/";
        Ses().DocFolders.KD = "КД/";
        Ses().DocFolders.PKIK = "DataSheets/PKIK/";
        Ses().DocFolders.PKIR = "DataSheets/PKIR/";
        Ses().DocFolders.MaterialAssm = "DataSheets/MaterialAssm/";
        Ses().DocFolders.MaterialPart = "DataSheets/MaterialPart/";
        Ses().DocRootDSI = root;
        Ses().DocRootD28 = root;
        Ses().DocRoot = root;
        Ses().DocFolder = Ses().DocFolders.KD;
        Ses().DocGroup = "Сборка";
        // The flag is global, and a failed ShellMoveFile leaves it set, so it is reset both before
        // and after a test.
        Ses().ModalOpen = false;
        QDir().mkpath(root);
    }
    void TearDown() override
    {
        Ses().DocRoot.clear();
        Ses().DocFolder.clear();
        Ses().DocGroup.clear();
        Ses().DocRootDSI.clear();
        Ses().DocRootD28.clear();
        Ses().ModalOpen = false;
    }
    QString kd(const QString& group, const QString& name) const { return root + "КД/" + group + "/" + name; }
    // Gives a path beside the root, not under it: used for files the user picks and for targets
    // that must stay out of reach.
    QString outside(const QString& name) const { return tmp.path() + "/" + name; }

    QTemporaryDir tmp;
    QString root;
};

} // namespace

// ---- names that would leave the document root

TEST(DocNames, OnlyRelativeNamesInsideTheRoot)
{
    // ok is the result with the default second argument, okBare the one with false, where a name
    // with any separator is refused. Both kinds of slash count on every platform, so "sub\a.pdf"
    // passes as ok but not as okBare. "a/../../b.pdf" starts inside, but goes down one level and
    // up two, ending above the root.
    struct Case {
        const char* name;
        bool ok;
        bool okBare;
    } cases[] = {
        {"АБВГ.123456.001СБ.pdf", true, true},
        {"sub\\a.pdf", true, false},
        {"sub/a.pdf", true, false},
        {"..", false, false},
        {"../a.pdf", false, false},
        {"..\\..\\a.pdf", false, false},
        {"a/../../b.pdf", false, false},
        {"/etc/passwd", false, false},
        {"\\\\server\\share\\a.pdf", false, false},
        {"C:\\Windows\\a.pdf", false, false},
        {"c:a.pdf", false, false},
        {"a//b.pdf", false, false},
        {"./a.pdf", false, false},
        {"", false, false},
        {"a\nb.pdf", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mMain::IsSafeDocName(QString::fromUtf8(c.name)), c.ok) << c.name;
        EXPECT_EQ(mMain::IsSafeDocName(QString::fromUtf8(c.name), false), c.okBare) << c.name;
    }
}

TEST_F(DocFilesTest, PathsStayInsideTheRootAlsoThroughLinks)
{
    QString path, error;
    ASSERT_TRUE(mMain::BuildDocPath(root, "КД/", "Сборка", "a.pdf", path, &error));
    EXPECT_EQ(path, QDir::cleanPath(root + "КД/Сборка/a.pdf"));
    // The folder and the name come with backslashes, and the result has forward slashes. The error
    // argument may be left out.
    ASSERT_TRUE(mMain::BuildDocPath(root, "DataSheets\\PKIK\\", "Резисторы", "sub\\b.pdf", path));
    EXPECT_EQ(path, QDir::cleanPath(root + "DataSheets/PKIK/Резисторы/sub/b.pdf"));

    // The group is checked like a file name, and the message quotes the part that was refused,
    // here the group.
    EXPECT_FALSE(mMain::BuildDocPath(root, "КД/", "..", "a.pdf", path, &error));
    EXPECT_EQ(error, "Недопустимое имя файла документа: ..");
    EXPECT_FALSE(mMain::BuildDocPath(root, "КД/", "Сборка", "../../x.pdf", path));
    // A group must be a single folder level: "a/b" fails here, though a file name with a subfolder
    // is accepted above.
    EXPECT_FALSE(mMain::BuildDocPath(root, "КД/", "a/b", "x.pdf", path));
    // A refusal also clears the output path, which still held the result of the earlier successful
    // call.
    EXPECT_TRUE(path.isEmpty());

    // A link inside the tree that points out of it.
    QDir().mkpath(root + "КД");
    // As text, the path stays under the root, but the link resolves to the temporary folder above
    // it. The check therefore has to resolve folders on disk. The file a.pdf does not exist there,
    // so it cannot depend on the file itself being present.
    ASSERT_TRUE(QFile::link(tmp.path(), root + "КД/Сборка"));
    EXPECT_FALSE(mMain::BuildDocPath(root, "КД/", "Сборка", "a.pdf", path));
}

TEST_F(DocFilesTest, OpeningAskedOnlyForDocumentsInsideTheRoot)
{
    writeFile(kd("Сборка", "drawing.pdf"), "%PDF-1.4");
    writeFile(kd("Сборка", "run.sh"), "echo hi");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    writeFile(kd("Сборка", "fake.pdf"), "\x7f" "ELF....");
    writeFile(kd("Сборка", "script.pdf"), "#!/bin/sh\n");
    writeFile(kd("Сборка", "start.desktop"), "[Desktop Entry]");
    // This file does exist at "../../../secret.pdf" as seen from the group folder, so its refusal
    // below comes from the name and not from a missing file.
    writeFile(outside("secret.pdf"), "%PDF");

    ScriptedUi user;
    mMain::OpenDocumentFile("drawing.pdf");
    ASSERT_EQ(user.openedDocuments.size(), 1u);
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(QFileInfo(user.openedDocuments[0]).canonicalFilePath(),
              QFileInfo(kd("Сборка", "drawing.pdf")).canonicalFilePath());

    // The text is a fragment of the expected message. The cases cover three grounds: a bad name, a
    // file whose extension or leading bytes are not those of a document, and a file that is
    // absent.
    struct Refused {
        const char* name;
        const char* text;
    } refused[] = {
        {"../../../secret.pdf", "Недопустимое имя файла документа"},
        {"/etc/hostname", "Недопустимое имя файла документа"},
        {"run.sh", "не является документом"},
        {"fake.pdf", "не является документом"},
        {"script.pdf", "не является документом"},
        {"start.desktop", "не является документом"},
        {"missing.pdf", "Файл документа не найден"},
    };
    for (const Refused& r : refused) {
        user.answerMsg(ui::vbOK, QString::fromUtf8(r.text));
        mMain::OpenDocumentFile(QString::fromUtf8(r.name));
    }
    // The count is still the one from the first, successful call, and an empty queue shows that
    // each refusal did raise its message.
    EXPECT_EQ(user.openedDocuments.size(), 1u);
    EXPECT_EQ(user.pending(), 0u);

    // The desktop's own failure is shown as its text.
    user.openSucceeds = false;
    user.answerMsg(ui::vbOK, user.openError);
    mMain::OpenDocumentFile("drawing.pdf");
    EXPECT_EQ(user.last().title, "OSL");
}

// ---- copying a picked file into the folder

TEST_F(DocFilesTest, AddDocumentFileCopiesIntoTheGroupFolder)
{
    writeFile(outside("new.pdf"), "v1");
    ScriptedUi user;
    user.answerOpenFile(outside("new.pdf"));
    EXPECT_EQ(mMain::AddDocumentFile(), "new.pdf");
    EXPECT_EQ(user.boxes()[0].title, "Выберите документ");
    EXPECT_EQ(user.boxes()[0].filter, "*.pdf|*.pdf|*.*|*.*");
    EXPECT_EQ(readFile(kd("Сборка", "new.pdf")), "v1");
    EXPECT_EQ(readFile(outside("new.pdf")), "v1");

    // Cancelled dialog: nothing.
    user.answerOpenFile("");
    // An empty string returned here tells the caller that there is no name to link.
    EXPECT_EQ(mMain::AddDocumentFile(), "");

    // The picked file already is the target: no copy, no question, and the link may be written.
    user.answerOpenFile(kd("Сборка", "new.pdf"));
    EXPECT_EQ(mMain::AddDocumentFile(), "new.pdf");
    EXPECT_TRUE(user.messages().empty());
    // Dot files are hidden on Unix, so the Hidden filter is needed to see leftovers of this name
    // pattern.
    EXPECT_TRUE(QDir(root + "КД/Сборка").entryList({".osl_*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(DocFilesTest, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    writeFile(kd("Сборка", "d.pdf"), "old");
    writeFile(outside("d.pdf"), "new");
    int drags = 0;
    // Svc() is global and the hook below captures a local by reference, so the old services must
    // be put back before this test ends.
    const Services saved = Svc();
    Svc().CancelDrag = [&] { ++drags; };
    ScriptedUi user;

    // No keeps the old contents but still returns the name; Cancel, further down, returns an empty
    // one and shows a second box.
    user.answerOpenFile(outside("d.pdf")).answerMsg(ui::vbNo, "d.pdf");
    EXPECT_EQ(mMain::AddDocumentFile(), "d.pdf"); // the file of that name stays and is linked
    EXPECT_EQ(readFile(kd("Сборка", "d.pdf")), "old");

    user.answerOpenFile(outside("d.pdf")).answerMsg(ui::vbCancel, "d.pdf").answerMsg(ui::vbOK, "Operation Aborted");
    EXPECT_EQ(mMain::AddDocumentFile(), "");
    EXPECT_EQ(readFile(kd("Сборка", "d.pdf")), "old");
    // One call in total for the No and the Cancel rounds together.
    EXPECT_EQ(drags, 1);

    user.answerOpenFile(outside("d.pdf")).answerMsg(ui::vbYes, "d.pdf");
    EXPECT_EQ(mMain::AddDocumentFile(), "d.pdf");
    EXPECT_EQ(readFile(kd("Сборка", "d.pdf")), "new");
    // Failed EXPECT checks do not leave the body, so this line is still reached; an ASSERT above
    // it could skip the restore.
    Svc() = saved;
}

TEST_F(DocFilesTest, AGroupThatLeavesTheRootIsRefused)
{
    writeFile(outside("x.pdf"), "x");
    // From the drawings folder, "../.." leads to the temporary folder, one level above the root.
    // The refusal comes after the file has been chosen.
    Ses().DocGroup = "../..";
    ScriptedUi user;
    user.answerOpenFile(outside("x.pdf")).answerMsg(ui::vbOK, "Недопустимое имя файла документа");
    EXPECT_EQ(mMain::AddDocumentFile(), "");
    EXPECT_FALSE(QFile::exists(tmp.path() + "/../x.pdf.copy"));
}

TEST_F(DocFilesTest, ShellMoveFileReportsAMissingSource)
{
    ScriptedUi user;
    user.answerMsg(ui::vbOK, "No such file");
    EXPECT_FALSE(mMain::ShellMoveFile(outside("none.png"), root + "Thumbnail/none.png"));
    EXPECT_TRUE(Ses().ModalOpen);
    writeFile(outside("a.png"), "png");
    // The Thumbnail folder has not been created by the test, so the move has to make it.
    EXPECT_TRUE(mMain::ShellMoveFile(outside("a.png"), root + "Thumbnail/a.png"));
    EXPECT_FALSE(QFile::exists(outside("a.png")));
    EXPECT_EQ(readFile(root + "Thumbnail/a.png"), "png");
}

// ---- data sheets of components, and moving them with a class group

namespace {

// Adds a database to the document folders, with helpers that insert classes and components and the
// sheet names linked to them.
class DataSheetTest : public DocFilesTest {
protected:
    void SetUp() override
    {
        DocFilesTest::SetUp();
        db = std::make_unique<TestDb>();
        db->installAsAdmin();
    }
    void TearDown() override
    {
        // The session lets go of its database objects before the TestDb behind them is destroyed;
        // the base fixture is torn down last, in reverse order of SetUp.
        Ses().DB.reset();
        Ses().WS.reset();
        db.reset();
        DocFilesTest::TearDown();
    }
    // The ID is read back by name alone, so a test must give each class its own name. The same
    // holds for part numbers in newComponent.
    qint64 newClass(const QString& group, const QString& name)
    {
        db->exec("INSERT INTO ClassPKIK (clGroup, clName) VALUES (?, ?)", {group, name});
        return Db().OpenRecordset("SELECT ID FROM ClassPKIK WHERE clName = ?", {name}).Fields(0).toLongLong();
    }
    qint64 newComponent(qint64 classId, const QString& pn, const QStringList& sheets)
    {
        db->exec("INSERT INTO PKIK (ClassID, PartNumb, KodName) VALUES (?, ?, ?)", {classId, pn, pn.left(8)});
        const qint64 id = Db().OpenRecordset("SELECT ID FROM PKIK WHERE PartNumb = ?", {pn}).Fields(0).toLongLong();
        // A null QString is stored as SQL NULL and "" as an empty text, so a test can produce both
        // kinds of blank link.
        for (const QString& s : sheets)
            db->exec("INSERT INTO D28K (PKIID, FileSpec) VALUES (?, ?)", {id, s.isNull() ? QVariant() : QVariant(s)});
        return id;
    }
    QString sheet(const QString& group, const QString& name) const
    {
        return root + "DataSheets/PKIK/" + group + "/" + name;
    }
    std::unique_ptr<TestDb> db;
};

} // namespace

TEST_F(DataSheetTest, DistinctNamesOfAComponentAndOfAClass)
{
    const qint64 cls = newClass("Резисторы", "Чип");
    // Four links give one name: the duplicate is merged, and the empty and NULL entries are
    // dropped.
    const qint64 r1 = newComponent(cls, "R1", {"r.pdf", "r.pdf", "", QString()});
    newComponent(cls, "R2", {"R.pdf", "r.pdf", "r2.pdf"});
    const qint64 bare = newComponent(cls, "R3", {});

    // Slot 0 is a filler and names start at index 1, so the returned value is both the number of
    // names and the last index.
    QStringList files{QString()};
    EXPECT_EQ(mMain::GetPKILinkFileName(3, r1, files), 1);
    EXPECT_EQ(files, QStringList({"", "r.pdf"}));
    // A component without links returns -1 and leaves the list at its former size.
    EXPECT_EQ(mMain::GetPKILinkFileName(3, bare, files), -1);
    EXPECT_EQ(files.size(), 2);

    // The list is rebuilt, not appended to: r.pdf from R1 and R2 counts once, and with R.pdf and
    // r2.pdf that makes 3.
    EXPECT_EQ(mMain::GetGroupLinkFileName(3, cls, files), 3); // names compared exactly: R.pdf and r.pdf
    EXPECT_EQ(QStringList(files.mid(1)).size(), 3);
    EXPECT_TRUE(files.contains("R.pdf") && files.contains("r.pdf") && files.contains("r2.pdf"));

    const qint64 empty = newClass("Резисторы", "Пустой");
    // Unlike a bare component, an empty class returns 0 and resets the list to its filler.
    EXPECT_EQ(mMain::GetGroupLinkFileName(3, empty, files), 0);
    EXPECT_EQ(files, QStringList{QString()});

    ScriptedUi user;
    user.answerMsg(ui::vbOK, "Ошибка в индексе таблицы");
    EXPECT_EQ(mMain::GetGroupLinkFileName(0, cls, files), 0);
    EXPECT_EQ(user.last().title, "GetGroupLinkFileName");
    EXPECT_EQ(user.last().icon, ui::vbCritical);
}

TEST_F(DataSheetTest, MovingAGroupLeavesSheetsThatTheOldGroupStillNames)
{
    // The class is already stored under the new group while its files still lie in the old folder:
    // the move follows the database change.
    const qint64 moved = newClass("Новая", "Переехавший");
    newComponent(moved, "M1", {"own.pdf", "shared.pdf"});
    const qint64 stays = newClass("Старая", "Оставшийся");
    newComponent(stays, "S1", {"shared.pdf"});
    writeFile(sheet("Старая", "own.pdf"), "own");
    writeFile(sheet("Старая", "shared.pdf"), "shared");

    QStringList files;
    ASSERT_EQ(mMain::GetGroupLinkFileName(3, moved, files), 2);
    ScriptedUi user;
    // own.pdf is moved, and shared.pdf is copied because S1 in the old group names it. Both count,
    // hence 2.
    EXPECT_EQ(mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Старая", "Новая", files), 2);
    EXPECT_TRUE(user.messages().empty());
    EXPECT_EQ(readFile(sheet("Новая", "own.pdf")), "own");
    EXPECT_FALSE(QFile::exists(sheet("Старая", "own.pdf")));
    EXPECT_EQ(readFile(sheet("Новая", "shared.pdf")), "shared");
    EXPECT_EQ(readFile(sheet("Старая", "shared.pdf")), "shared"); // S1 still links it
    EXPECT_TRUE(QDir(sheet("Старая", "")).exists());
}

TEST_F(DataSheetTest, MovingRemovesTheEmptyOldFolderAndStopsOnAbort)
{
    writeFile(sheet("Старая", "a.pdf"), "a");
    writeFile(sheet("Старая", "b.pdf"), "b");
    writeFile(sheet("Старая", "c.pdf"), "c");
    writeFile(sheet("Новая", "b.pdf"), "other b");
    ScriptedUi user;

    // A missing file is reported and the next one is moved; Cancel on a replace stops at once.
    user.answerMsg(ui::vbOK, "No such file").answerMsg(ui::vbCancel, "b.pdf").answerMsg(ui::vbOK, "Operation Aborted");
    // Traced by entry: gone.pdf is reported, a.pdf moves, b.pdf meets an existing target and is
    // cancelled, c.pdf is not reached. The result is 1, and the files moved before the abort stay
    // moved.
    EXPECT_EQ(mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Старая", "Новая", {"", "gone.pdf", "a.pdf", "b.pdf", "c.pdf"}), 1);
    EXPECT_EQ(readFile(sheet("Новая", "a.pdf")), "a");
    EXPECT_EQ(readFile(sheet("Старая", "b.pdf")), "b");
    EXPECT_EQ(readFile(sheet("Новая", "b.pdf")), "other b");
    EXPECT_EQ(readFile(sheet("Старая", "c.pdf")), "c");
    EXPECT_EQ(user.pending(), 0u);

    // Nothing to move: the old folder goes only when it is empty.
    EXPECT_EQ(mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Старая", "Новая", {""}), 0);
    EXPECT_TRUE(QDir(sheet("Старая", "")).exists());
    // The old folder does not exist yet at this call, and that passes without a message; once
    // created empty, it is removed by the next call.
    EXPECT_EQ(mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Пустая", "Новая", {""}), 0);
    QDir().mkpath(sheet("Пустая", ""));
    mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Пустая", "Новая", {""});
    EXPECT_FALSE(QDir(sheet("Пустая", "")).exists());
    // A name that would leave the root is refused, and the rest goes on.
    user.answerMsg(ui::vbOK, "Недопустимое имя файла документа");
    EXPECT_EQ(mMain::MoveDocumentFiles(Ses().DocFolders.PKIK, "Старая", "Новая", {"", "../../../x.pdf", "c.pdf"}), 1);
    EXPECT_EQ(readFile(sheet("Новая", "c.pdf")), "c");
}

// ---- the drawing link of a catalogue row

namespace {

// Shows one stored row in a real list widget, so that the link in the database and the one on
// screen can be checked separately.
class DrawingLinkTest : public DataSheetTest {
protected:
    void SetUp() override
    {
        DataSheetTest::SetUp();
        // The class ID comes from a SELECT, so the test database must already hold this class;
        // without it no row would be inserted.
        db->exec("INSERT INTO DSI (ClassID, PartNumb, KodName, Drawing) "
                 "SELECT ID, 'АБВГ.100', 'Корпус', 'old.pdf' FROM ClassDSI WHERE clName = 'Деталь'");
        id = Db().OpenRecordset("SELECT ID FROM DSI WHERE PartNumb = 'АБВГ.100'").Fields(0).toLongLong();
        top = std::make_unique<QWidget>();
        lv = std::make_unique<cListView>();
        lv->Create(top.get(), LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 400, 300);
        for (int c = 0; c < 3; ++c)
            lv->AddColumn(c, QString("c%1").arg(c), 80);
        // Tells the list which columns hold the part number and the link; addRow fills the same
        // ones, with the row ID as the item text.
        lv->ColIndPN(1);
        lv->ColIndLink(2);
        addRow(QString::number(id), "АБВГ.100", "old.pdf");
        // This row exists in the list but was not inserted into the database; it serves as the
        // second row of a selection.
        addRow("999", "АБВГ.999", "");
        Ses().DocGroup = "Деталь";
    }
    void TearDown() override
    {
        // The list was created inside top, so it is released first.
        lv.reset();
        top.reset();
        DataSheetTest::TearDown();
    }
    void addRow(const QString& i, const QString& pn, const QString& link)
    {
        const int r = lv->AddItem(i);
        lv->ItemText(1, r, pn);
        lv->ItemText(2, r, link);
    }
    QString drawing() { return Db().OpenRecordset("SELECT Drawing FROM DSI WHERE ID = ?", {id}).Fields(0).toString(); }
    qint64 id = 0;
    std::unique_ptr<QWidget> top;
    std::unique_ptr<cListView> lv;
};

} // namespace

TEST_F(DrawingLinkTest, SetsAndClearsTheLinkOfOneSavedRow)
{
    writeFile(outside("new.pdf"), "n");
    ScriptedUi user;
    lv->ItemSelected(0, true);
    user.answerOpenFile(outside("new.pdf"));
    mMain::EditDrawingLink(1, *lv);
    EXPECT_EQ(drawing(), "new.pdf");
    EXPECT_EQ(lv->ItemText(2, 0), "new.pdf");
    EXPECT_EQ(readFile(kd("Деталь", "new.pdf")), "n");

    // Clearing asks nothing: no answer is queued for this call.
    mMain::EditDrawingLink(2, *lv);
    EXPECT_EQ(drawing(), "");
    EXPECT_EQ(lv->ItemText(2, 0), "");
    EXPECT_EQ(user.pending(), 0u);
}

// Another user renames the item while this one chooses the file: the re-read made with the write
// refuses it. Another user between its re-read and its write: this one waits for the other's step and
// is refused (the database is locked); the other's link is the one stored.
TEST_F(DrawingLinkTest, AnItemChangedMeanwhileGetsNoLink)
{
    writeFile(outside("new.pdf"), "n");
    ScriptedUi user;
    // Runs while the file dialog is open, after the row was selected. The list still shows
    // АБВГ.100 while the database now has АБВГ.101.
    user.whileChoosingFile = [&] { db->exec("UPDATE DSI SET PartNumb = 'АБВГ.101' WHERE ID = ?", {id}); };
    lv->ItemSelected(0, true);
    user.answerOpenFile(outside("new.pdf"));
    user.answerMsg(ui::vbOK, "Данные в Редакторе не совпадают с данными в Базе");
    mMain::EditDrawingLink(1, *lv);
    EXPECT_EQ(drawing(), "old.pdf");
    EXPECT_EQ(lv->ItemText(2, 0), "old.pdf");
    // A refused write must close its transaction, or the next edit would start inside it.
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
    user.whileChoosingFile = nullptr;
    // Restores the part number, so that the next refusal can come only from the lock and not from
    // a mismatch.
    db->exec("UPDATE DSI SET PartNumb = 'АБВГ.100' WHERE ID = ?", {id});
    {
        RacingUser other(*db, QStringLiteral("SELECT PartNumb FROM DSI WHERE ID = %1").arg(id));
        user.answerMsg(ui::vbOK, "заблокирована");
        mMain::EditDrawingLink(2, *lv);
        // The other user's write comes after the refusal and succeeds. The list keeps old.pdf
        // because the refused edit does not touch the row.
        other.write(QStringLiteral("UPDATE DSI SET Drawing = 'их.pdf' WHERE ID = %1").arg(id));
    }
    EXPECT_EQ(drawing(), "их.pdf");
    EXPECT_EQ(lv->ItemText(2, 0), "old.pdf");
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(Ses().WS->TransactionDepth(), 0);
}

TEST_F(DrawingLinkTest, DoesNothingForTwoRowsOrAnUnsavedRowAndRefusesAStaleRow)
{
    ScriptedUi user; // strict: any box or dialog would fail the test
    lv->ItemSelected(0, true);
    lv->ItemSelected(1, true);
    mMain::EditDrawingLink(2, *lv);
    lv->ItemSelected(1, false);
    // The row colour is what marks a row as unsaved; setting it to 0 further down removes the
    // mark.
    lv->ItemColor(0, Ses().Colors.NewRowMark ? Ses().Colors.NewRowMark : -1);
    mMain::EditDrawingLink(2, *lv);
    EXPECT_EQ(drawing(), "old.pdf");

    lv->ItemColor(0, 0);
    db->exec("UPDATE DSI SET PartNumb = 'АБВГ.101' WHERE ID = ?", {id});
    user.answerMsg(ui::vbOK, "Данные в Редакторе не совпадают с данными в Базе");
    mMain::EditDrawingLink(2, *lv);
    // The scripted answer matched just the first line, so the full text with its advice to refresh
    // is checked here.
    EXPECT_EQ(user.last().text, "Данные в Редакторе не совпадают с данными в Базе\nОбновите данные в Редакторе.");
    EXPECT_EQ(drawing(), "old.pdf");
    EXPECT_EQ(lv->ItemText(2, 0), "old.pdf");
}
