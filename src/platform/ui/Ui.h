#pragma once
// What every window uses to talk to the user and the desktop: message and input boxes, file
// dialogs, the clipboard, opening a document with the desktop, the wait cursor.
// Windows call these functions only, never QMessageBox/QFileDialog directly, so that tests can
// install a scripted backend (tests/common/ScriptedUi.h) in place of the real one.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace ui {

// Message box flags and results keep the values of the VB constants.
enum : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,

    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,

    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,

    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

inline constexpr const char* kDefaultTitle = "OSL";

// One message box as the backend receives it.
struct MessageRequest {
    QString text;        // line breaks as "\n" ("\r\n" and a lone "\r" are turned into "\n")
    QString rawText;     // the text as the caller passed it
    int flags = 0;       // the caller's whole flag word
    int buttons = 0;     // vbOKOnly .. vbRetryCancel
    int icon = 0;        // 0, vbCritical, vbQuestion, vbExclamation or vbInformation
    int defaultButton = 0; // index from 0 of the button that Enter presses
    QString title;       // "OSL" when the caller gave none
    QWidget* owner = nullptr; // the window the box belongs to (BoxOwner() when it was asked)
    std::vector<int> answers() const; // the results the box can give, in button order
};

struct InputRequest {
    QString prompt;      // line breaks as "\n"
    QString title;       // "OSL" when none
    QString defaultText;
};

// The window that boxes and file dialogs belong to while one of its operations runs, in place of
// whichever window happens to be active: when the box closes, that window comes back in front
// (a tool window of its own otherwise falls behind the main window). Scopes nest.
class OwnerScope {
public:
    explicit OwnerScope(QWidget* owner);
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;
};
// The owner of the innermost scope while it is shown, else the active window (null without one).
QWidget* BoxOwner();

struct FileDialogRequest {
    bool open = true;        // false: save dialog
    QString title;
    QString filter;          // "desc|pattern|desc|pattern" as the caller wrote it
    QStringList nameFilters; // the same in Qt's form, the first one is preselected
    QString initialPath;     // folder or file; empty: the dialog's own choice
};

// The replaceable part. The default backend shows Qt dialogs.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int messageBox(const MessageRequest& box) = 0;             // returns vbOK..vbNo
    virtual bool inputBox(const InputRequest& box, QString& text) = 0; // false: cancelled
    virtual QString fileDialog(const FileDialogRequest& box) = 0;      // empty: cancelled
    virtual void setClipboard(const std::vector<std::pair<QString, QByteArray>>& items,
                              const QString* plainText) = 0;
    virtual QString clipboardText() = 0;
    virtual QByteArray clipboardData(const QString& format) = 0;
    virtual bool openDocument(const QString& path, QString& error) = 0;
    virtual void setWaitCursor(bool on) = 0;
};

// Installs a backend (not owned); nullptr puts the default one back. Returns the previous one
// (nullptr when it was the default).
Backend* setBackend(Backend* backend);
Backend& backend();

// ---- the toolkit's own texts (standard buttons, file dialogs, context menus of text boxes) in
// Russian, from the translations installed with Qt. False when they are not installed.
bool InstallToolkitTranslation();

// ---- message and input boxes
int MsgBox(const QString& text, int flags = vbOKOnly, const QString& title = QString());
// The typed text; empty when the user cancels (cancelled, when given, tells the two apart).
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString(), bool* cancelled = nullptr);

// ---- file dialogs; the filter is "desc|pattern|desc|pattern", patterns may be joined by ";".
// Result: the full path of the chosen file, empty when the user cancels.
QString ShowFileDialog(const QString& filter, const QString& title, bool open);
QString SaveFileDialog(const QString& filter, const QString& title,
                       const QString& initialPath = QString());
// "MS Word file (*.DOC)|*.DOC" -> {"MS Word file (*.DOC *.doc)"}; "*.*" matches every file.
QStringList qtNameFilters(const QString& vbFilter);

// ---- clipboard
void SetClipboardText(const QString& text);
QString ClipboardText();
// Replaces the clipboard's content with one item per format (a MIME type or a format name).
void SetClipboardData(const std::vector<std::pair<QString, QByteArray>>& items);
// The same with a plain text beside them, for the programs that paste only text.
void SetClipboardData(const std::vector<std::pair<QString, QByteArray>>& items, const QString& plainText);
QByteArray ClipboardData(const QString& format);
// A rich-text document under every name word processors look for.
void SetClipboardRtf(const QByteArray& rtf);
QStringList rtfFormats();  // "text/rtf", "application/rtf", "Rich Text Format"

// ---- desktop
// Opens a document with the program the desktop associates with it. On failure returns false
// and, when given, sets error to a text for the user.
bool OpenDocument(const QString& path, QString* error = nullptr);

// ---- status line and written files
// Where status texts go (the main window installs its status bar); an empty handler: nowhere.
// Returns the previous handler.
using StatusHandler = std::function<void(const QString& text)>;
StatusHandler SetStatusHandler(StatusHandler handler);
void ShowStatus(const QString& text);
// The one notice after the program wrote a file for the user (a workbook, a document): the status
// line names the file with its full path, also when the desktop could not open it.
void NoteWrittenFile(const QString& path, bool opened);
// The status text of a written file.
QString WrittenFileText(const QString& path, bool opened);

// ---- wait cursor: a setting, not a stack, as the old screen pointer was.
void SetWaitCursor();
void RestoreCursor();
bool IsWaitCursor();

// Shows the wait cursor for its lifetime unless it was shown already.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool owner_ = false;
};

// ---- text measurement in a widget's font (the application font when widget is null)
int TextWidth(const QWidget* widget, const QString& text);
// Splits at "\r" (a "\n" stays in its line); raises width to the widest and height to the
// tallest line, then multiplies height by the number of lines.
void TextBlockSize(const QWidget* widget, const QString& text, int& width, int& height);

// "\r\n" and "\r" become "\n".
QString normalizeLineBreaks(const QString& text);

}  // namespace ui
