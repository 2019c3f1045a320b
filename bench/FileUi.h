// A desktop double for the benchmarks that load a file through a window: the open dialog answers
// `file`, every box is answered with its default and counted, the last box's text is kept and the
// first `echo` boxes are printed.
#pragma once

#include "platform/ui/Ui.h"

#include <cstdio>

class FileUi : public ui::Backend {
public:
    QString file;
    QString lastBox;
    int boxes = 0;
    int echo = 0;
    int messageBox(const ui::MessageRequest& box) override
    {
        lastBox = box.text;
        if (++boxes <= echo)
            std::fprintf(stderr, "%s\n", box.text.toUtf8().constData());
        return ui::vbOK;
    }
    bool inputBox(const ui::InputRequest&, QString&) override { return false; }
    QString fileDialog(const ui::FileDialogRequest&) override { return file; }
    void setClipboard(const std::vector<std::pair<QString, QByteArray>>&, const QString*) override {}
    QString clipboardText() override { return {}; }
    QByteArray clipboardData(const QString&) override { return {}; }
    bool openDocument(const QString&, QString&) override { return true; }
    void setWaitCursor(bool) override {}
};
