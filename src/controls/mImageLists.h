#pragma once
// Image lists shared by the program's lists and trees, and the program's own small pictures.
//
// An image list is a plain owned object; lists and trees keep a guarded pointer to it, so that
// destroying an image list while some list still shows it leaves that list without pictures
// instead of with a dangling handle.

#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <vector>

namespace mImageList {

// Image numbers of the program's small image list (icon resources 101..130 in this order).
enum ListIcon : int {
    IconAssmLevel0 = 0,      // assembly, signature level 0..4 = images 0..4
    IconPartLevel0 = 5,      // part, signature level 0..4 = images 5..9
    IconClass = 10,          // class node
    IconSelectedOffset = 11, // a tree node's selected picture is its picture + 11
    IconSelectedClass = 21,
    IconValueToChange = 22,
    IconRequiredCell = 23,
    IconSortUp = 24,         // sort arrow of a column head
    IconSortDown = 25,
    IconParentRow = 26,      // the ".." row
    IconChecked = 27,
    IconFree = 28,
    IconRefused = 29,
    IconNone = 100           // beyond the list: no picture
};

constexpr int kFirstIconResource = 101;
constexpr int kLastIconResource = 130;
constexpr int kCursorDragMove = 201;
constexpr int kCursorDragCopy = 202;

class ImageList : public QObject {
    Q_OBJECT
public:
    ImageList(QSize imageSize, int flags, int initialCount, int growth, QObject* parent = nullptr);

    QSize ImageSize() const { return m_size; }
    int Flags() const { return m_flags; }
    int Count() const { return int(m_images.size()); }

    // Appends the icon scaled to the list's size; returns its index, -1 for a null icon.
    int Add(const QIcon& icon);
    // The picture at index; a null pixmap outside the list. Never allocates.
    const QPixmap& Pixmap(int index) const;
    QIcon Icon(int index) const;

signals:
    void Changed();

private:
    QSize m_size;
    int m_flags;
    std::vector<QPixmap> m_images;
    QPixmap m_null;
};

// Small image list: images of the system's small-icon size (16 x 16 on most desktops).
ImageList* CreateSmallImageList(int flags, int initialCount, int growth);
// Large image list: images of the system's icon size (32 x 32).
ImageList* CreateLargeImageList(int flags, int initialCount, int growth);
// Appends the icon; the index of the new image, -1 when it failed.
int AddIcon(ImageList* imageList, const QIcon& icon);
void DestroyImageList(ImageList* imageList);
// A copy of one image as an icon (null outside the list); the caller owns it.
QIcon GetIcon(ImageList* imageList, int index, int drawingFlags = 0);

// The program's own pictures: icon resources 101..130 and cursor resources 201, 202.
// Anything else gives a null icon.
QIcon LoadProgramIcon(int resourceId);

// Builds the shared image lists of the program: the small list with the 30 program icons
// (resource 101 = image 0) and the large list with the two drag cursors (images 0 and 1).
// Both go to Ctl().hImageList and Ctl().hImageListLarge.
void CreateSharedImageLists();

// The cursor shown while a copy may be dropped (image 1 of the large image list) and the
// "no" cursor over windows that refuse the drop.
QCursor DragCopyCursor();
QCursor NoDropCursor();

} // namespace mImageList
