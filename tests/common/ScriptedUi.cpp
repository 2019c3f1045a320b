/*
 * Stands in for the user in tests: once constructed it is the backend that receives message boxes,
 * input boxes and file dialogs, and the opener of exported documents. A test queues answers in the
 * order it expects the boxes; each request builds a Box, asks take() for the front answer, and
 * appends the Box with the reply it gave to boxes_. Without a matching answer the request still
 * returns, with a cautious or empty reply, so the code under test runs on while the mismatch is
 * reported as a test failure. The test then inspects the recorded boxes, and the destructor
 * reports answers nobody asked for.
 */
#include "common/ScriptedUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {
std::string describe(const ScriptedUi::Box& box)
{
    std::string s = ScriptedUi::kindName(box.kind);
    s += " titled \"" + box.title.toStdString() + "\": \"" + box.text.toStdString() + "\"";
    return s;
}
}  // namespace

const char* ScriptedUi::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Message: return "message box";
    case Kind::Input: return "input box";
    case Kind::OpenFile: return "open dialog";
    case Kind::SaveFile: return "save dialog";
    }
    return "?";
}

// The previous backend and opener are kept for the destructor to put back, so nested instances
// must be destroyed in reverse order of construction.
ScriptedUi::ScriptedUi()
{
    previous_ = ui::setBackend(this);
    xl::Application::setExportDir(exportDir_.path());
    previousOpener_ = xl::Application::setOpener([this](const QString& path, QString& error) {
        return openDocument(path, error);
    });
}

ScriptedUi::~ScriptedUi()
{
    ui::setBackend(previous_);
    xl::Application::setOpener(previousOpener_);
    xl::Application::setExportDir(QString());
    if (!script_.empty())
        ADD_FAILURE() << script_.size() << " scripted answer(s) left unused; the next one was for a "
                      << kindName(script_.front().kind);
}

// The text is a fragment the box must contain, checked only when the box appears; an empty one
// accepts any text.
ScriptedUi& ScriptedUi::answerMsg(int result, const QString& textPart)
{
    script_.push_back({Kind::Message, result, textPart, false});
    return *this;
}

ScriptedUi& ScriptedUi::answerInput(const QString& text)
{
    script_.push_back({Kind::Input, 0, text, false});
    return *this;
}

ScriptedUi& ScriptedUi::cancelInput()
{
    script_.push_back({Kind::Input, 0, QString(), true});
    return *this;
}

// An empty path scripts a cancelled dialog.
ScriptedUi& ScriptedUi::answerOpenFile(const QString& path)
{
    script_.push_back({Kind::OpenFile, 0, path, path.isEmpty()});
    return *this;
}

ScriptedUi& ScriptedUi::answerSaveFile(const QString& path)
{
    script_.push_back({Kind::SaveFile, 0, path, path.isEmpty()});
    return *this;
}

std::vector<ScriptedUi::Box> ScriptedUi::messages() const
{
    std::vector<Box> out;
    std::copy_if(boxes_.begin(), boxes_.end(), std::back_inserter(out),
                 [](const Box& b) { return b.kind == Kind::Message; });
    return out;
}

// The index is zero-based and counts message boxes alone: after an input box and two messages,
// index 1 gives the third box recorded. Out of range, the test fails but the caller still gets a
// valid empty Box.
const ScriptedUi::Box& ScriptedUi::message(size_t index) const
{
    static const Box none{};
    size_t seen = 0;
    for (const Box& b : boxes_)
        if (b.kind == Kind::Message && seen++ == index) return b;
    ADD_FAILURE() << "no message box number " << index << " (" << seen << " shown)";
    return none;
}

const ScriptedUi::Box& ScriptedUi::last() const
{
    static const Box none{};
    if (boxes_.empty()) {
        ADD_FAILURE() << "no box was shown";
        return none;
    }
    return boxes_.back();
}

// An answer of another kind stays at the front of the queue, so later requests are compared with
// it too. An exhausted script is a failure only in strict mode.
bool ScriptedUi::take(Kind kind, const Box& box, Answer& out)
{
    if (script_.empty()) {
        if (strict_) ADD_FAILURE() << "unexpected " << describe(box);
        return false;
    }
    if (script_.front().kind != kind) {
        ADD_FAILURE() << "expected a " << kindName(script_.front().kind) << ", got " << describe(box);
        return false;
    }
    out = script_.front();
    script_.pop_front();
    return true;
}

int ScriptedUi::messageBox(const ui::MessageRequest& req)
{
    Box box;
    box.kind = Kind::Message;
    box.text = req.text;
    box.rawText = req.rawText;
    box.flags = req.flags;
    box.buttons = req.buttons;
    box.icon = req.icon;
    box.defaultButton = req.defaultButton;
    box.title = req.title;
    box.owner = req.owner;
    // what another user does while this one reads the box (once)
    if (whileAsked)
        std::exchange(whileAsked, nullptr)();
    const std::vector<int> possible = req.answers();
    // Unscripted: the most cautious answer the box offers.
    int result = possible.front();
    // Cancel wins over No; with neither offered, the first button stands. A Yes/No/Cancel box thus
    // gets Cancel, or Yes when agreeing, unless the script says otherwise.
    for (int r : {ui::vbCancel, ui::vbNo})
        if (std::find(possible.begin(), possible.end(), r) != possible.end()) { result = r; break; }
    if (agreeing_)
        for (int r : {ui::vbYes, ui::vbOK})
            if (std::find(possible.begin(), possible.end(), r) != possible.end()) { result = r; break; }
    Answer a;
    if (take(Kind::Message, box, a)) {
        if (!a.text.isEmpty() && !box.text.contains(ui::normalizeLineBreaks(a.text)))
            ADD_FAILURE() << "expected a message box containing \"" << a.text.toStdString()
                          << "\", got " << describe(box);
        // An answer the box does not offer is used up but not returned; the unscripted choice
        // above stands.
        if (std::find(possible.begin(), possible.end(), a.result) == possible.end())
            ADD_FAILURE() << "scripted answer " << a.result << " is not a button of " << describe(box);
        else
            result = a.result;
    } else {
        box.expected = false;
    }
    box.answer = result;
    boxes_.push_back(box);
    return result;
}

// Unscripted, the box counts as cancelled; the default text is recorded, not returned.
bool ScriptedUi::inputBox(const ui::InputRequest& req, QString& text)
{
    Box box;
    box.kind = Kind::Input;
    box.text = req.prompt;
    box.rawText = req.prompt;
    box.title = req.title;
    box.defaultText = req.defaultText;
    Answer a;
    bool ok = false;
    if (take(Kind::Input, box, a)) {
        ok = !a.cancel;
        text = ok ? a.text : QString();
    } else {
        box.expected = false;
        text.clear();
    }
    box.answerText = text;
    boxes_.push_back(box);
    return ok;
}

QString ScriptedUi::fileDialog(const ui::FileDialogRequest& req)
{
    // Unlike whileAsked, this hook stays set and runs for every file dialog.
    if (whileChoosingFile)
        whileChoosingFile();
    Box box;
    box.kind = req.open ? Kind::OpenFile : Kind::SaveFile;
    box.title = req.title;
    box.text = req.title;
    box.filter = req.filter;
    box.nameFilters = req.nameFilters;
    box.initialPath = req.initialPath;
    Answer a;
    QString path;
    if (take(box.kind, box, a)) path = a.cancel ? QString() : a.text;
    else box.expected = false;
    box.answerText = path;
    boxes_.push_back(box);
    return path;
}

// Plain text goes in first, so an item under "text/plain" replaces it.
void ScriptedUi::setClipboard(const std::vector<std::pair<QString, QByteArray>>& items,
                              const QString* plainText)
{
    clipboard.clear();
    if (plainText) clipboard.insert(QStringLiteral("text/plain"), plainText->toUtf8());
    for (const auto& [format, data] : items) clipboard.insert(format, data);
}

QString ScriptedUi::clipboardText()
{
    return QString::fromUtf8(clipboard.value(QStringLiteral("text/plain")));
}

QByteArray ScriptedUi::clipboardData(const QString& format) { return clipboard.value(format); }

// The path is recorded even when opening is set to fail.
bool ScriptedUi::openDocument(const QString& path, QString& error)
{
    openedDocuments.push_back(path);
    if (!openSucceeds) error = openError;
    return openSucceeds;
}

// Counts calls, including those that repeat the current state.
void ScriptedUi::setWaitCursor(bool on)
{
    waitCursor = on;
    ++waitCursorChanges;
}
