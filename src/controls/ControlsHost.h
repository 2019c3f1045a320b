#pragma once
// What the controls ask of the program that hosts them. The program installs its answers when it
// loads; until then a busy box shows nothing, and no document file is moved.

#include <QString>

#include <functional>
#include <memory>

// Twips in a pixel of the screen, across and down.
int ScreenTwipsPerPixelX();
int ScreenTwipsPerPixelY();

namespace controls {

// A modeless busy box with one line of progress; it closes when destroyed.
class ProgressBox {
public:
    virtual ~ProgressBox() = default;
    virtual void SetCaption(const QString& Text) = 0;
};

struct Host {
    // Shows a busy box of the size given in twips; a negative Top leaves it where it stands.
    std::function<std::unique_ptr<ProgressBox>(int Width, int Height, int Top)> ShowProgress;
    // Whether Name is a bare file name the program may read or write (no folders).
    std::function<bool(const QString& Name)> SafeFileName;
    // Moves a file into place as the documents folder does; the user is told of a failure.
    std::function<bool(const QString& From, const QString& To)> MoveFile;
};

Host& host();

// ShowProgress of the host, or a box that shows nothing.
std::unique_ptr<ProgressBox> ShowProgress(int Width, int Height, int Top = -1);

} // namespace controls
