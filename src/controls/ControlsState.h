#pragma once
// State the controls keep for the whole program: the registry of open windows and lists, the list
// last used, the picture lists and the office application held between exports. The program
// reads and resets it through startup/ProgramState.h.

#include "controls/Collections.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

namespace xl {
class Application;
}
namespace mImageList {
class ImageList;
}
class cListView;
class cSystemHook;
class cToolTip;

struct ControlsState {
    ControlsState();
    ~ControlsState();
    ControlsState(const ControlsState&) = delete;
    ControlsState& operator=(const ControlsState&) = delete;
    ControlsState(ControlsState&&) noexcept;
    ControlsState& operator=(ControlsState&&) noexcept;

    // Open windows, each keyed by ObjectKey(window); a window adds itself on load and removes itself
    // on unload.
    ObjectCollection<QWidget> colForms;
    ObjectCollection<QObject> colLV; // live lists, keyed by their list window

    // Office application held between exports; dropped when the program closes.
    std::shared_ptr<xl::Application> xlApp;

    QString ThumbRoot;  // pictures (thumbnails)

    mImageList::ImageList* hImageList = nullptr;      // small pictures of every list and tree
    mImageList::ImageList* hImageListLarge = nullptr; // the drag cursors (images 0 and 1)

    // Window slots 1..26 of the single-instance windows (index 0 unused); empty when not loaded.
    std::array<QPointer<QWidget>, 27> FormHwnd;
    QPointer<cListView> LVActive;     // the list last clicked or keyed in any window
    QPointer<QWidget> hwndLVActive;   // its list window
    QString CellText;                 // text of the cell under the last right click

    std::unique_ptr<cToolTip> ToolTip; // the one tip of the program; dropping it hides the tip

    bool GdipStarted = false; // whether the picture services are up (set with the main window)

    // The input tracker's filter while it is installed (null otherwise) and the most recently created
    // tracker object, which receives the input.
    QPointer<QObject> hJournalHook;
    QPointer<cSystemHook> HookObject;
};

// The controls' state of the running program.
ControlsState& Ctl();
