#include "controls/ControlsState.h"

#include "controls/cListView.h"

ObjectCollection<QWidget> g_colForms;
ObjectCollection<QObject> g_colLV;
std::shared_ptr<xl::Application> g_xlApp;
QString g_ThumbRoot;
mImageList::ImageList* g_hImageList = nullptr;
mImageList::ImageList* g_hImageListLarge = nullptr;
std::array<QPointer<QWidget>, 27> g_FormHwnd;
QPointer<cListView> g_LVActive;
QPointer<QWidget> g_hwndLVActive;
QString g_CellText;
