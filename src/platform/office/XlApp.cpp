/*
 * Holds a collection of workbooks, each owning its sheets, and turns them into files that the
 * desktop opens. Workbooks enter the collection blank or read from disk, and the newcomer becomes
 * the active one. Showing a workbook writes it to the export folder if it has changed or has no
 * file yet, and otherwise reopens the file it already has. Making the application visible runs the
 * same step over the whole collection and gathers the messages. The export folder, opener and
 * decimal separator are static settings shared by the whole process.
 */
#include "platform/office/Xl.h"
#include "platform/dao/dao.h"
#include "platform/ui/Ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>

namespace xl {

namespace {
QString g_exportDir;
Application::Opener g_opener;
// Null means not determined yet; decimalSeparator() then takes it from the system locale.
QChar g_decSep;
}  // namespace

// ---------------------------------------------------------------- workbook

Workbook::Workbook(Application* app, int sheets) : app_(app)
{
    // At least one sheet is created even when 0 is asked for, so active_ = 0 is a valid index from
    // the start.
    for (int i = 1; i <= std::max(1, sheets); ++i)
        sheets_.push_back(std::make_unique<Worksheet>(this, defaultSheetName(i)));
}

Workbook::~Workbook() = default;

Worksheet& Workbook::worksheet(int index)
{
    if (index < 1 || index > int(sheets_.size()))
        throw Error(QStringLiteral("В книге нет листа с номером %1").arg(index));
    return *sheets_[size_t(index - 1)];
}

Worksheet* Workbook::findWorksheet(const QString& name)
{
    for (auto& s : sheets_)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

Worksheet& Workbook::worksheet(const QString& name)
{
    if (Worksheet* s = findWorksheet(name)) return *s;
    throw Error(QStringLiteral("В книге нет листа ") + name);
}

Worksheet& Workbook::addWorksheet(const QString& name)
{
    // Numbering starts after the sheet count and skips names in use: with Лист1 and Лист3 present,
    // n starts at 3, which is taken, so the new sheet becomes Лист4.
    int n = int(sheets_.size()) + 1;
    while (findWorksheet(defaultSheetName(n))) ++n;
    auto sheet = std::make_unique<Worksheet>(this, defaultSheetName(n));
    Worksheet& ref = *sheet;
    // Renamed before insertion, so a name that setName() rejects by throwing leaves the workbook
    // as it was.
    if (!name.isEmpty()) ref.setName(name);
    // Inserting at active_ moves the former active sheet one place right, while the unchanged
    // index now selects the new one. References to other sheets stay valid because the vector
    // holds pointers.
    sheets_.insert(sheets_.begin() + active_, std::move(sheet));
    markChanged();
    return ref;  // it stands at the active position, so it is the active sheet now
}

Worksheet& Workbook::activeSheet() { return *sheets_[size_t(active_)]; }

void Workbook::activate() { app_->activate(*this); }

void Workbook::setActiveSheet(Worksheet& sheet)
{
    const int i = indexOf(&sheet);
    // A sheet of another workbook gives -1 and leaves the active sheet unchanged.
    if (i >= 0) active_ = i;
}

int Workbook::indexOf(const Worksheet* sheet) const
{
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet) return int(i);
    return -1;
}

void Workbook::saveAs(const QString& path) const { writeXlsx(*this, path); }

// The message box comes only after showFile() has finished. Application::setVisible() calls
// showFile() directly instead, to put the notes of several workbooks into one box.
QString Workbook::show()
{
    QString notOpened;
    const QString path = showFile(notOpened);
    if (!notOpened.isEmpty()) ui::MsgBox(notOpened, ui::vbInformation);
    return path;
}

QString Workbook::showFile(QString& notOpened)
{
    notOpened.clear();
    QString path = shownPath_;
    // A changed workbook that was read from a file is also written anew to the export folder; its
    // source file is not overwritten.
    if (changed_ || (path.isEmpty() && sourcePath_.isEmpty())) {
        const QString dir = Application::exportDir();
        QString base = title_.isEmpty() ? QStringLiteral("Книга") : title_;
        static const QString bad = QStringLiteral("\\/:*?\"<>|");
        // Characters that Windows forbids in file names, and control characters, become
        // underscores, so a title such as "a/b" cannot point into a subfolder.
        for (QChar& c : base)
            if (bad.contains(c) || c < QChar(32)) c = '_';
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        // Written beside its final name, then renamed: no half-written file under a real name, and
        // an existing file is never replaced.
        const QString tmp = QDir(dir).filePath(QStringLiteral(".%1_%2.tmp").arg(stamp).arg(QCoreApplication::applicationPid()));
        writeXlsx(*this, tmp);
        path.clear();
        // The first candidate has no number and later ones count from 2: title "a/b" at stamp S
        // tries a_b_S.xlsx, then a_b_S_2.xlsx.
        for (int n = 1; n < 10000; ++n) {
            const QString candidate = QDir(dir).filePath(base + '_' + stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".xlsx"));
            if (!QFileInfo::exists(candidate) && QFile::rename(tmp, candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            QFile::remove(tmp);
            throw Error(QStringLiteral("Не удалось сохранить книгу в папке ") + QDir::toNativeSeparators(dir));
        }
        // Recorded only after the rename succeeded, so a failed write leaves the workbook marked
        // as changed and the next call writes again. It is also recorded before opening, so after
        // a failed opening the next call reuses this file.
        shownPath_ = path;
        changed_ = false;
    } else if (path.isEmpty()) {
        path = sourcePath_;
    }
    QString error;
    const bool opened = Application::openWithDesktop(path, error);
    ui::NoteWrittenFile(path, opened);
    if (!opened)
        notOpened = QStringLiteral("Книга сохранена в файле ") + QDir::toNativeSeparators(path) +
                    QStringLiteral(", но открыть ее не удалось: ") + error;
    return path;
}

// Destroys this object, so neither it nor its sheets may be used after the call.
void Workbook::close() { app_->closeWorkbook(*this); }

// ---------------------------------------------------------------- application

Application::Application() = default;
Application::~Application() = default;

Workbook& Application::addWorkbook()
{
    // Held by pointer, so references handed out earlier survive growth of the vector.
    books_.push_back(std::make_unique<Workbook>(this, 1));
    active_ = books_.back().get();
    return *active_;
}

Workbook& Application::openWorkbook(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("Не найден файл ") + QDir::toNativeSeparators(path));
    auto book = std::make_unique<Workbook>(this, 0);
    // The constructor makes one sheet even for a count of 0; it is removed so that only sheets
    // from the file remain.
    book->sheets_.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path));
    const QByteArray magic = f.read(8);
    f.close();
    // The reader is chosen by the leading bytes, not the extension: PK begins a ZIP container, as
    // .xlsx is, and D0 CF 11 E0 an OLE compound file, as legacy .xls is.
    if (magic.startsWith("PK")) readXlsx(path, *book);
    else if (magic.startsWith("\xD0\xCF\x11\xE0")) readXls(path, *book);
    else throw Error(QStringLiteral("Файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" не является книгой Excel"));
    // Keeps at least one sheet in the workbook, which activeSheet() relies on when it indexes
    // without a check.
    if (book->sheets_.empty()) book->sheets_.push_back(std::make_unique<Worksheet>(book.get(), defaultSheetName(1)));
    book->active_ = 0;
    book->sourcePath_ = info.absoluteFilePath();
    book->title_ = info.completeBaseName();
    // Cleared after reading, so that showing the untouched workbook opens its source file instead
    // of writing a copy.
    book->changed_ = false;
    // Added only once reading has succeeded; an exception before this point leaves the collection
    // and the active workbook as they were.
    books_.push_back(std::move(book));
    active_ = books_.back().get();
    return *active_;
}

Workbook& Application::workbook(int index)
{
    if (index < 1 || index > int(books_.size()))
        throw Error(QStringLiteral("Нет открытой книги с номером %1").arg(index));
    return *books_[size_t(index - 1)];
}

Workbook* Application::activeWorkbook() { return active_; }

Worksheet& Application::activeSheet()
{
    if (!active_) throw Error(QStringLiteral("Нет открытой книги"));
    return active_->activeSheet();
}

void Application::activate(Workbook& book) { active_ = &book; }

void Application::closeAll()
{
    books_.clear();
    active_ = nullptr;
}

void Application::closeWorkbook(Workbook& book)
{
    auto it = std::find_if(books_.begin(), books_.end(), [&](const auto& b) { return b.get() == &book; });
    if (it == books_.end()) return;
    books_.erase(it);
    // active_ does not own its workbook, so it must be moved off the destroyed one. The last
    // remaining workbook in the collection takes over, or none.
    active_ = books_.empty() ? nullptr : books_.back().get();
}

void Application::setVisible(bool on)
{
    visible_ = on;
    if (!on) return;
    QStringList failures, notOpened;
    for (auto& b : books_) {
        const bool neverShown = b->shownPath_.isEmpty();
        // Only workbooks without a source file can count as empty, and only if no sheet has a used
        // row; the loop stops at the first sheet that has one.
        bool empty = b->sourcePath_.isEmpty();
        for (int i = 1; empty && i <= b->worksheetCount(); ++i) empty = b->worksheet(i).lastRow() == 0;
        // An untouched new workbook has nothing to show.
        if (empty || !(b->changed_ || neverShown)) continue;
        try {
            QString note;
            b->showFile(note);
            if (!note.isEmpty()) notOpened << note;
        } catch (const Error& e) {
            // Caught per workbook, so one failure does not keep the remaining ones from being
            // shown.
            failures << e.text();
        }
    }
    // The books written are told of even when another one failed.
    if (!notOpened.isEmpty()) ui::MsgBox(notOpened.join('\r'), ui::vbInformation);
    if (!failures.isEmpty()) throw Error(failures.join('\n'));
}

QString Application::exportDir()
{
    // The first non-empty source wins: the folder set by the program, then the environment
    // variable, then the stored setting. The folder is created when missing.
    QString dir = g_exportDir;
    if (dir.isEmpty()) dir = qEnvironmentVariable("OSL_EXPORT_DIR");
    if (dir.isEmpty()) dir = dao::Settings::Folder(QStringLiteral("ExportFolder"));
    if (!QDir().mkpath(dir))
        throw Error(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(dir));
    return dir;
}

void Application::setExportDir(const QString& dir) { g_exportDir = dir; }

Application::Opener Application::setOpener(Opener opener)
{
    Opener old = g_opener;
    g_opener = std::move(opener);
    return old;
}

bool Application::openWithDesktop(const QString& path, QString& error)
{
    // An empty opener falls through to the real desktop, which is how setOpener() with an empty
    // function restores the default.
    if (g_opener) return g_opener(path, error);
    return ui::OpenDocument(path, &error);
}

QChar Application::decimalSeparator()
{
    if (g_decSep.isNull()) {
        const QString dp = QLocale::system().decimalPoint();
        g_decSep = dp.isEmpty() ? QChar('.') : dp[0];
    }
    return g_decSep;
}

// Passing a null QChar makes the next decimalSeparator() call read the system locale again.
void Application::setDecimalSeparator(QChar sep) { g_decSep = sep; }

}  // namespace xl
