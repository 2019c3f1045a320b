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

// Open windows, each keyed by ObjectKey(window); a window adds itself on load and removes itself
// on unload.
extern ObjectCollection<QWidget> g_colForms;
extern ObjectCollection<QObject> g_colLV; // live lists, keyed by their list window

// Office application held between exports; dropped when the program closes.
extern std::shared_ptr<xl::Application> g_xlApp;

extern QString g_ThumbRoot;  // pictures (thumbnails)

extern mImageList::ImageList* g_hImageList;      // small pictures of every list and tree
extern mImageList::ImageList* g_hImageListLarge; // the drag cursors (images 0 and 1)

// Window slots 1..26 of the single-instance windows (index 0 unused); empty when not loaded.
extern std::array<QPointer<QWidget>, 27> g_FormHwnd;
extern QPointer<cListView> g_LVActive;     // the list last clicked or keyed in any window
extern QPointer<QWidget> g_hwndLVActive;   // its list window
extern QString g_CellText;                 // text of the cell under the last right click
