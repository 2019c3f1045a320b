/*
 * Gives the program its message boxes, input and file dialogs, clipboard, document opening, status
 * line and wait cursor as plain functions. Most of them turn their arguments into a request and
 * pass it to backend(), which is the backend set by setBackend or else the Qt one. The Qt backend
 * shows the dialogs and has a fallback for running without a window system. The backend pointer,
 * the owner stack, the status handler and the wait flag are globals without locks, so calls belong
 * on the GUI thread.
 */
#include "platform/ui/Ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

namespace ui {

namespace {

struct ButtonDef {
    QMessageBox::ButtonRole role;
    const char* text;
    int result;
};

// The order here is the order of the default button index and of MessageRequest::answers(). An
// unknown set gives a single OK, so the result is never empty and front() and back() can be used
// on it.
std::vector<ButtonDef> buttonsOf(int set)
{
    const ButtonDef ok{QMessageBox::AcceptRole, "ОК", vbOK};
    const ButtonDef cancel{QMessageBox::RejectRole, "Отмена", vbCancel};
    const ButtonDef abort{QMessageBox::RejectRole, "Прервать", vbAbort};
    const ButtonDef retry{QMessageBox::AcceptRole, "Повторить", vbRetry};
    const ButtonDef ignore{QMessageBox::AcceptRole, "Пропустить", vbIgnore};
    const ButtonDef yes{QMessageBox::YesRole, "Да", vbYes};
    const ButtonDef no{QMessageBox::NoRole, "Нет", vbNo};
    switch (set) {
    case vbOKCancel: return {ok, cancel};
    case vbAbortRetryIgnore: return {abort, retry, ignore};
    case vbYesNoCancel: return {yes, no, cancel};
    case vbYesNo: return {yes, no};
    case vbRetryCancel: return {retry, cancel};
    default: return {ok};
    }
}

// False also when no application object exists, as the cast of null gives null. Clipboard and
// cursor need only this; dialogs need the stricter haveWidgets().
bool haveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The owner scopes' windows, innermost last; guarded, as a window may go while its operation runs.
std::vector<QPointer<QWidget>>& scopedOwners()
{
    static std::vector<QPointer<QWidget>> owners;
    return owners;
}

QWidget* dialogParent() { return BoxOwner(); }

// The answer given when nobody can be asked: the first Cancel or No in the set, otherwise its
// first button. Yes/No/Cancel gives No, Abort/Retry/Ignore gives Abort, and a lone OK gives OK.
int cautiousAnswer(int buttons)
{
    const auto defs = buttonsOf(buttons);
    for (const auto& d : defs)
        if (d.result == vbCancel || d.result == vbNo) return d.result;
    return defs.front().result;
}

// The desktop's opener starts in the background and reports success even when no program takes
// the file; asking for the file type's default program first tells the user at once.
bool desktopHasProgramFor(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Whenever the question cannot be settled the answer is true, which leaves the decision to the
    // desktop's opener.
    if (tool.isEmpty()) return true;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    // At most five seconds of blocking. The second wait lets the killed process end before the
    // QProcess object is destroyed.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return true;
    // A successful query prints the default program's desktop entry, or nothing when the type has
    // none.
    return !query.readAllStandardOutput().trimmed().isEmpty();
#else
    Q_UNUSED(path);
    return true;
#endif
}

class QtBackend final : public Backend {
public:
    int messageBox(const MessageRequest& req) override
    {
        // Without a window system (a command-line tool) the text goes to the log.
        if (!haveWidgets()) {
            qWarning().noquote() << req.title + QStringLiteral(": ") + req.text;
            return cautiousAnswer(req.buttons);
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (req.icon) {
        case vbCritical: icon = QMessageBox::Critical; break;
        case vbQuestion: icon = QMessageBox::Question; break;
        case vbExclamation: icon = QMessageBox::Warning; break;
        case vbInformation: icon = QMessageBox::Information; break;
        default: break;
        }
        QMessageBox box(icon, req.title, req.text, QMessageBox::NoButton, req.owner);
        // Without this Qt would guess the format, and a text that looks like HTML would be shown
        // as markup.
        box.setTextFormat(Qt::PlainText);
        const auto defs = buttonsOf(req.buttons);
        std::vector<QPushButton*> pushed;
        for (const auto& d : defs) pushed.push_back(box.addButton(QString::fromUtf8(d.text), d.role));
        // An index outside the set falls back to the first button; a negative one turns huge in
        // the cast and fails the same test.
        const size_t def = size_t(req.defaultButton) < pushed.size() ? size_t(req.defaultButton) : 0;
        box.setDefaultButton(pushed[def]);
        // Esc answers Cancel where there is one, OK in a box with one button.
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].result == vbCancel || defs.size() == 1) box.setEscapeButton(pushed[i]);
        box.exec();
        // With custom buttons the return value of exec() carries no usable meaning, so the clicked
        // button is looked up. pushed runs parallel to defs, so its index finds the result.
        for (size_t i = 0; i < pushed.size(); ++i)
            if (box.clickedButton() == pushed[i]) return defs[i].result;
        // Closed without a button: what Esc would have given.
        for (const auto& d : defs)
            if (d.result == vbCancel) return vbCancel;
        return defs.size() == 1 ? vbOK : defs.back().result;
    }

    bool inputBox(const InputRequest& req, QString& text) override
    {
        bool ok = false;
        if (!haveWidgets()) {
            text.clear();
            return false;
        }
        text = QInputDialog::getText(dialogParent(), req.title, req.prompt, QLineEdit::Normal,
                                     req.defaultText, &ok);
        if (!ok) text.clear();
        return ok;
    }

    QString fileDialog(const FileDialogRequest& req) override
    {
        if (!haveWidgets()) return QString();
        const QString filters = req.nameFilters.join(QStringLiteral(";;"));
        QString selected = req.nameFilters.value(0);
        return req.open ? QFileDialog::getOpenFileName(dialogParent(), req.title, req.initialPath,
                                                       filters, &selected)
                        : QFileDialog::getSaveFileName(dialogParent(), req.title, req.initialPath,
                                                       filters, &selected);
    }

    void setClipboard(const std::vector<std::pair<QString, QByteArray>>& items,
                      const QString* plainText) override
    {
        if (!haveGui()) return;
        // Setting the clipboard replaces its whole content, so the text and all formats have to go
        // into one object. The clipboard takes ownership of it in setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData;
        if (plainText) mime->setText(*plainText);
        for (const auto& [format, data] : items) mime->setData(format, data);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    QString clipboardText() override { return haveGui() ? QGuiApplication::clipboard()->text() : QString(); }

    QByteArray clipboardData(const QString& format) override
    {
        if (!haveGui()) return QByteArray();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime ? mime->data(format) : QByteArray();
    }

    bool openDocument(const QString& path, QString& error) override
    {
        const QFileInfo info(path);
        if (!info.exists()) {
            error = QStringLiteral("Не удается найти указанный файл.");
            return false;
        }
        if (!haveGui() || !desktopHasProgramFor(info.absoluteFilePath())
            || !QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) {
            error = QStringLiteral("Нет приложения, сопоставленного с данным файлом для выполнения указанной операции.");
            return false;
        }
        return true;
    }

    void setWaitCursor(bool on) override
    {
        if (!haveGui()) return;
        // Qt keeps override cursors on a stack, so each set needs one restore. The flag behind
        // SetWaitCursor and RestoreCursor keeps the calls paired.
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else QGuiApplication::restoreOverrideCursor();
    }
};

QtBackend g_qtBackend;
// Borrowed, not owned: whoever sets a backend must keep it alive until it is replaced. Null
// selects g_qtBackend.
Backend* g_backend = nullptr;
bool g_waitCursor = false;

QString titleOrDefault(const QString& title)
{
    return title.isEmpty() ? QString::fromLatin1(kDefaultTitle) : title;
}

QString fileDialog(bool open, const QString& filter, const QString& title, const QString& initial)
{
    FileDialogRequest req;
    req.open = open;
    req.title = title;
    req.filter = filter;
    req.nameFilters = qtNameFilters(filter);
    req.initialPath = initial;
    return backend().fileDialog(req);
}

}  // namespace

// Can be called repeatedly: the translator is a named child of the application, and finding it
// means the work is done. The application also deletes it at exit.
bool InstallToolkitTranslation()
{
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    const QString name = QStringLiteral("toolkitTranslation");
    if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto* tr = new QTranslator(app);
    tr->setObjectName(name);
    if (!tr->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator left behind after a failed load would be found by the next call and taken
        // for an installed one.
        delete tr;
        return false;
    }
    QCoreApplication::installTranslator(tr);
    return true;
}

std::vector<int> MessageRequest::answers() const
{
    std::vector<int> out;
    for (const auto& d : buttonsOf(buttons)) out.push_back(d.result);
    return out;
}

// Returns the previous pointer, so that a caller can put it back afterwards.
Backend* setBackend(Backend* b)
{
    Backend* old = g_backend;
    g_backend = b;
    return old;
}

Backend& backend() { return g_backend ? *g_backend : g_qtBackend; }

// The pairs must go first: replacing single carriage returns before them would turn one Windows
// line break into two line feeds.
QString normalizeLineBreaks(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Scopes must end in the reverse order of their start, as the destructor removes the last entry
// without checking whose it is.
OwnerScope::OwnerScope(QWidget* owner) { scopedOwners().emplace_back(owner); }

OwnerScope::~OwnerScope() { scopedOwners().pop_back(); }

// Only the innermost scope counts. If its window is gone or hidden, the active window is used, not
// the window of an outer scope.
QWidget* BoxOwner()
{
    if (!haveWidgets()) return nullptr;
    QWidget* owner = scopedOwners().empty() ? nullptr : scopedOwners().back().data();
    if (owner && owner->isVisible()) return owner->window();
    return QApplication::activeWindow();
}

// Splits the flags by bit mask: 0x124 gives button set 4, icon 0x20 and default button 1, counted
// from 0, so the second button. A set above vbRetryCancel becomes a plain OK, and a default beyond
// the last button becomes the first.
int MsgBox(const QString& text, int flags, const QString& title)
{
    MessageRequest req;
    req.owner = BoxOwner();
    req.rawText = text;
    req.text = normalizeLineBreaks(text);
    req.flags = flags;
    req.buttons = flags & 0x7;
    if (req.buttons > vbRetryCancel) req.buttons = vbOKOnly;
    req.icon = flags & 0x70;
    const int nButtons = int(buttonsOf(req.buttons).size());
    req.defaultButton = (flags & 0x300) >> 8;
    if (req.defaultButton >= nButtons) req.defaultButton = 0;
    req.title = titleOrDefault(title);
    return backend().messageBox(req);
}

// Cancelling and confirming an empty line both return an empty string; only cancelled tells them
// apart.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText,
                 bool* cancelled)
{
    InputRequest req{normalizeLineBreaks(prompt), titleOrDefault(title), defaultText};
    QString text;
    const bool ok = backend().inputBox(req, text);
    if (cancelled) *cancelled = !ok;
    return ok ? text : QString();
}

// Turns description and pattern pairs parted by bars into Qt's form: "Books (*.xls)|*.xls" becomes
// "Books (*.xls *.XLS)", and "All|*.*" becomes "All (*)". A last part without a partner serves as
// both description and pattern.
QStringList qtNameFilters(const QString& vbFilter)
{
    QStringList out;
    const QStringList parts = vbFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        const QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : desc;
        if (desc.isEmpty() && pattern.isEmpty()) continue;
        QStringList pats;
        for (QString p : pattern.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
            // Files from Windows folders keep either letter case of the extension.
            for (const QString& v : {p, p.toLower(), p.toUpper()})
                if (!pats.contains(v)) pats << v;
        }
        if (pats.isEmpty()) continue;
        // Qt reads the patterns from the last parenthesis, so a description's own one goes.
        if (desc.endsWith(QLatin1Char(')'))) {
            const qsizetype open = desc.lastIndexOf(QLatin1Char('('));
            if (open >= 0) desc = desc.left(open).trimmed();
        }
        // Reached when the description was missing or consisted only of its parenthesis:
        // "(*.txt)|*.txt" becomes "*.txt (*.txt *.TXT)".
        if (desc.isEmpty()) desc = pattern;
        out << desc + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // An empty filter string ends up here, so the dialog has at least one filter, which takes all
    // files.
    if (out.isEmpty()) out << QStringLiteral("* (*)");
    return out;
}

QString ShowFileDialog(const QString& filter, const QString& title, bool open)
{
    return fileDialog(open, filter, title, QString());
}

QString SaveFileDialog(const QString& filter, const QString& title, const QString& initialPath)
{
    return fileDialog(false, filter, title, initialPath);
}

void SetClipboardText(const QString& text) { backend().setClipboard({}, &text); }

QString ClipboardText() { return backend().clipboardText(); }

void SetClipboardData(const std::vector<std::pair<QString, QByteArray>>& items)
{
    backend().setClipboard(items, nullptr);
}

void SetClipboardData(const std::vector<std::pair<QString, QByteArray>>& items, const QString& plainText)
{
    backend().setClipboard(items, &plainText);
}

QByteArray ClipboardData(const QString& format) { return backend().clipboardData(format); }

// Programs look for rich text under different names, so SetClipboardRtf stores the same bytes
// under each of these.
QStringList rtfFormats()
{
    return {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
            QStringLiteral("Rich Text Format")};
}

void SetClipboardRtf(const QByteArray& rtf)
{
    std::vector<std::pair<QString, QByteArray>> items;
    for (const QString& f : rtfFormats()) items.emplace_back(f, rtf);
    SetClipboardData(items);
}

bool OpenDocument(const QString& path, QString* error)
{
    QString err;
    const bool ok = backend().openDocument(path, err);
    // Cleared on success, so a message from an earlier call does not linger in the caller's
    // variable.
    if (error) *error = ok ? QString() : err;
    return ok;
}

namespace {
StatusHandler g_status;
}  // namespace

// Hands back the old handler so that it can be restored. With an empty handler ShowStatus does
// nothing.
StatusHandler SetStatusHandler(StatusHandler handler)
{
    StatusHandler old = std::move(g_status);
    g_status = std::move(handler);
    return old;
}

void ShowStatus(const QString& text)
{
    if (g_status) g_status(text);
}

QString WrittenFileText(const QString& path, bool opened)
{
    return QStringLiteral("Файл записан: ") + QDir::toNativeSeparators(path)
           + (opened ? QString() : QStringLiteral(" (открыть не удалось)"));
}

void NoteWrittenFile(const QString& path, bool opened) { ShowStatus(WrittenFileText(path, opened)); }

// Calls do not count up: after three of them a single RestoreCursor brings the normal cursor back.
// Code that may be nested should use WaitCursor instead.
void SetWaitCursor()
{
    if (g_waitCursor) return;
    g_waitCursor = true;
    backend().setWaitCursor(true);
}

void RestoreCursor()
{
    if (!g_waitCursor) return;
    g_waitCursor = false;
    backend().setWaitCursor(false);
}

bool IsWaitCursor() { return g_waitCursor; }

// Only the object that finds the cursor off turns it on and later off again, so an inner scope
// ending early leaves the outer one's cursor alone. owner_ must be settled before SetWaitCursor
// changes the flag.
WaitCursor::WaitCursor() : owner_(!g_waitCursor)
{
    if (owner_) SetWaitCursor();
}

WaitCursor::~WaitCursor()
{
    if (owner_) RestoreCursor();
}

namespace {
QFontMetrics metricsOf(const QWidget* widget)
{
    return widget ? widget->fontMetrics() : QFontMetrics(QGuiApplication::font());
}
}  // namespace

int TextWidth(const QWidget* widget, const QString& text)
{
    return metricsOf(widget).horizontalAdvance(text);
}

// width and height are read as well as written: the passed values act as minimums, height for a
// single line. Starting from 0 and 0 with a font 16 high, two lines give a height of 32. Lines are
// parted by carriage returns, and an empty text counts as one line.
void TextBlockSize(const QWidget* widget, const QString& text, int& width, int& height)
{
    const QFontMetrics fm = metricsOf(widget);
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (const QString& line : lines) {
        width = std::max(width, fm.horizontalAdvance(line));
        height = std::max(height, fm.height());
    }
    height *= int(lines.size());
}

}  // namespace ui
