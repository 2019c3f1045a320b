#pragma once

#include <functional>

// Scripted stand-in for the user: records every box that the code shows and answers it from a
// queue that the test fills beforehand. A box that the test did not script fails the test, and
// so do scripted answers left unused when the double goes away.
//
//   ScriptedUi user;                       // installs itself as the ui backend
//   user.answerMsg(ui::vbYes, "удалить");  // next box must be a message box containing "удалить"
//   ...code under test...
//   EXPECT_EQ(user.last().title, "OSL");
//
// It also stands in for the desktop: documents opened through ui::OpenDocument and workbooks shown
// by the spreadsheet layer land in openedDocuments, and shown workbooks are written into a
// temporary export folder (exportDir()) that goes away with the double.

#include "platform/office/Xl.h"
#include "platform/ui/Ui.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <QTemporaryDir>
#include <deque>
#include <vector>

class ScriptedUi : public ui::Backend {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile };

    struct Box {
        Kind kind = Kind::Message;
        QString text;          // message text or input prompt, line breaks as "\n"
        QString rawText;       // message text as the code passed it
        int flags = 0;         // the whole flag word of a message box
        int buttons = 0;       // ui::vbOKOnly .. ui::vbRetryCancel
        int icon = 0;          // 0, ui::vbCritical, vbQuestion, vbExclamation, vbInformation
        int defaultButton = 0; // index from 0
        QString title;         // "OSL" when the code gave none
        QPointer<QWidget> owner; // message box: the window it belongs to
        QString defaultText;   // input box
        QString filter;        // file dialog: the filter text the code passed
        QStringList nameFilters;
        QString initialPath;
        int answer = 0;        // what the double answered (message box)
        QString answerText;    // what the double answered (input box, file dialog)
        bool expected = true;  // false: nothing was scripted for it
    };

    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // ---- the script, consumed in order
    // Next box is a message box answered with result; when textPart is given its text must
    // contain it.
    ScriptedUi& answerMsg(int result, const QString& textPart = QString());
    ScriptedUi& answerInput(const QString& text);
    ScriptedUi& cancelInput();
    ScriptedUi& answerOpenFile(const QString& path);  // empty path: cancel
    ScriptedUi& answerSaveFile(const QString& path);  // empty path: cancel
    size_t pending() const { return script_.size(); }

    // Without strict, unscripted boxes are answered with Cancel/No/OK (or cancelled) silently.
    void setStrict(bool strict) { strict_ = strict; }
    // Unscripted boxes answered with Yes/OK instead: a user who carries out what he is offered.
    void setAgreeing(bool agreeing) { agreeing_ = agreeing; }

    // ---- what happened
    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<Box> messages() const;       // copies of the message boxes
    const Box& message(size_t index) const;  // the index-th message box (from 0)
    const Box& last() const;
    void clearRecord() { boxes_.clear(); }

    // ---- other services, kept in memory
    QString exportDir() const { return exportDir_.path(); }
    QMap<QString, QByteArray> clipboard;  // format -> data; plain text under "text/plain"
    std::vector<QString> openedDocuments;
    bool openSucceeds = true;
    QString openError = QStringLiteral("Не удается найти указанный файл.");
    bool waitCursor = false;
    int waitCursorChanges = 0;
    // what another user does while this one chooses a file
    std::function<void()> whileChoosingFile;
    // what another user does while this one reads the next message box (run once)
    std::function<void()> whileAsked;

    // ui::Backend
    int messageBox(const ui::MessageRequest& box) override;
    bool inputBox(const ui::InputRequest& box, QString& text) override;
    QString fileDialog(const ui::FileDialogRequest& box) override;
    void setClipboard(const std::vector<std::pair<QString, QByteArray>>& items,
                      const QString* plainText) override;
    QString clipboardText() override;
    QByteArray clipboardData(const QString& format) override;
    bool openDocument(const QString& path, QString& error) override;
    void setWaitCursor(bool on) override;

    static const char* kindName(Kind kind);

private:
    struct Answer {
        Kind kind;
        int result = 0;
        QString text;
        bool cancel = false;
    };
    bool take(Kind kind, const Box& box, Answer& out);

    ui::Backend* previous_ = nullptr;
    xl::Application::Opener previousOpener_;
    QTemporaryDir exportDir_;
    std::deque<Answer> script_;
    std::vector<Box> boxes_;
    bool strict_ = true;
    bool agreeing_ = false;
};
