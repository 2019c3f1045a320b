/*
 * Keeps pictures of one size in growing lists and paints the program's own small pictures at run
 * time with QPainter. CreateSharedImageLists walks the resource numbers, LoadProgramIcon turns
 * each into a call of one drawing function, and Add brings the result to the size of the list. A
 * picture's number is simply its position in the list, so the order of adding has to match the
 * ListIcon values. The two shared lists are held in Ctl(); DestroyImageList clears those pointers,
 * after which CreateSharedImageLists can build the lists again.
 */
#include "controls/mImageLists.h"

#include "controls/ControlsState.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace mImageList {

// flags is only stored here and handed back by Flags(); it does not change how pictures are kept.
ImageList::ImageList(QSize imageSize, int flags, int initialCount, int growth, QObject* parent)
    : QObject(parent), m_size(imageSize), m_flags(flags) {
    // growth has no effect, because the vector enlarges itself when it is full.
    Q_UNUSED(growth);
    // The test also keeps a negative count out: cast to size_t it would become a huge number and
    // reserve would throw.
    if (initialCount > 0)
        m_images.reserve(size_t(initialCount));
}

// A refused icon leaves the list unchanged and sends no signal, so the indexes already handed out
// stay valid.
int ImageList::Add(const QIcon& icon) {
    if (icon.isNull())
        return -1;
    QPixmap pm = icon.pixmap(m_size);
    if (pm.isNull())
        return -1;
    // QIcon does not enlarge a pixmap, so a 16 x 16 picture asked for at 32 x 32 comes back at 16
    // and is scaled up here. The aspect ratio is kept, so an oblong picture may stay smaller than
    // the list's size in one direction.
    if (pm.size() != m_size)
        pm = pm.scaled(m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_images.push_back(pm);
    // Sent after the append, so that a connected slot already sees the new Count().
    emit Changed();
    return int(m_images.size()) - 1;
}

// The reference points into the vector and is good only until the next Add, which may move the
// pictures. Copy the pixmap to keep it longer; the copy is cheap because QPixmap shares its data.
const QPixmap& ImageList::Pixmap(int index) const {
    if (index < 0 || index >= int(m_images.size()))
        return m_null;
    return m_images[size_t(index)];
}

QIcon ImageList::Icon(int index) const {
    const QPixmap& pm = Pixmap(index);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

// Asks the application's style for a size in pixels. The fallback is used when there is no
// application object yet or the style answers zero or less.
static int metric(QStyle::PixelMetric m, int fallback) {
    if (qApp && QApplication::style()) {
        int v = QApplication::style()->pixelMetric(m);
        if (v > 0)
            return v;
    }
    return fallback;
}

// The list has no parent object, so it lives until DestroyImageList or another delete.
ImageList* CreateSmallImageList(int flags, int initialCount, int growth) {
    int s = metric(QStyle::PM_SmallIconSize, 16);
    return new ImageList(QSize(s, s), flags, initialCount, growth);
}

ImageList* CreateLargeImageList(int flags, int initialCount, int growth) {
    int s = metric(QStyle::PM_LargeIconSize, 32);
    return new ImageList(QSize(s, s), flags, initialCount, growth);
}

int AddIcon(ImageList* imageList, const QIcon& icon) {
    return imageList ? imageList->Add(icon) : -1;
}

// Clears the shared pointer before deleting, so that DragCopyCursor falls back to a freshly drawn
// cursor and CreateSharedImageLists sees that this list has to be built again. A null list is
// accepted.
void DestroyImageList(ImageList* imageList) {
    if (!imageList)
        return;
    if (Ctl().hImageList == imageList)
        Ctl().hImageList = nullptr;
    if (Ctl().hImageListLarge == imageList)
        Ctl().hImageListLarge = nullptr;
    delete imageList;
}

// drawingFlags is ignored; the picture comes back as it was stored.
QIcon GetIcon(ImageList* imageList, int index, int drawingFlags) {
    Q_UNUSED(drawingFlags);
    return imageList ? imageList->Icon(index) : QIcon();
}

// ---- the program's pictures, drawn on a 16 x 16 grid (cursors on 32 x 32)

namespace {

// Fill colours of the signature levels: empty, filled and unsigned, developed, checked, approved.
const QColor kLevelFill[5] = {QColor(255, 255, 255), QColor(173, 206, 240), QColor(255, 222, 89),
                              QColor(250, 160, 60), QColor(92, 190, 84)};
const QColor kOutline(64, 64, 64);
const QColor kSelectedOutline(0, 70, 170);

// A new pixmap has undefined contents, so it is cleared to transparent before anything is painted
// on it.
QPixmap canvas(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// Levels 0 and 1 get no mark and differ by their fill alone. The painter's pen and brush are left
// changed, so this runs after the body of the picture is drawn.
void levelMarks(QPainter& p, int level) {
    // Small strokes at the lower right: one for developed, two for checked, a tick for approved.
    p.setBrush(Qt::NoBrush);
    if (level == 2 || level == 3) {
        p.setPen(QPen(QColor(30, 30, 30), 1.4));
        p.drawLine(QPointF(11.5, 11), QPointF(11.5, 15));
        if (level == 3)
            p.drawLine(QPointF(14, 11), QPointF(14, 15));
    } else if (level == 4) {
        p.setPen(QPen(QColor(0, 90, 0), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(9.5, 12.5);
        tick.lineTo(11.5, 14.5);
        tick.lineTo(15, 9.5);
        p.drawPath(tick);
    }
}

void selectedFrame(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kSelectedOutline, 1));
    // A 1 pixel pen is centred on its line, so the half-pixel offset makes the frame fill the
    // outermost pixels 0 and 15 exactly instead of blurring over two. Without NoBrush the
    // rectangle would be filled and hide the picture.
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
}

QPixmap assemblyIcon(int level, bool selected) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // level indexes the five colours without a check; LoadProgramIcon passes only 0 to 4.
    const QColor fill = kLevelFill[level];
    const QColor pen = selected ? kSelectedOutline : kOutline;
    // A box seen from above: front face, top and side.
    QPolygonF front({QPointF(2, 6), QPointF(10, 6), QPointF(10, 14), QPointF(2, 14)});
    QPolygonF top({QPointF(2, 6), QPointF(5, 3), QPointF(13, 3), QPointF(10, 6)});
    QPolygonF side({QPointF(10, 6), QPointF(13, 3), QPointF(13, 11), QPointF(10, 14)});
    p.setPen(QPen(pen, 1));
    p.setBrush(fill);
    p.drawPolygon(front);
    // Top and side are shades of the one fill, which gives depth without further colours. White
    // cannot get lighter, so at level 0 the top looks like the front and only the side is darker.
    p.setBrush(fill.lighter(115));
    p.drawPolygon(top);
    p.setBrush(fill.darker(120));
    p.drawPolygon(side);
    if (level == 0) { // empty: dashed outline only
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        p.drawLine(QPointF(4, 10), QPointF(8, 10));
    }
    levelMarks(p, level);
    if (selected)
        selectedFrame(p);
    return pm;
}

QPixmap partIcon(int level, bool selected) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = kLevelFill[level];
    const QColor pen = selected ? kSelectedOutline : kOutline;
    // A flat plate with a bore.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(1.5, 3.5, 11, 9), 2, 2);
    QPainterPath bore;
    bore.addEllipse(QPointF(7, 8), 2.2, 2.2);
    p.setPen(QPen(pen, 1));
    p.setBrush(fill);
    // The bore is cut out of the plate, so the background shows through the hole.
    p.drawPath(plate.subtracted(bore));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 8), 2.2, 2.2);
    levelMarks(p, level);
    if (selected)
        selectedFrame(p);
    return pm;
}

// The open folder serves as the selected picture of a class node, which therefore gets no
// selection frame.
QPixmap classIcon(bool open) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPolygonF back({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5), QPointF(14.5, 13.5),
                    QPointF(1.5, 13.5)});
    p.drawPolygon(back);
    // The front is painted last because it has to cover the lower part of the back.
    if (open) {
        p.setBrush(QColor(255, 228, 140));
        QPolygonF flap({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)});
        p.drawPolygon(flap);
    } else {
        p.setBrush(QColor(250, 215, 110));
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    return pm;
}

QPixmap valueToChangeIcon() {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Amber triangle with an exclamation mark.
    p.setPen(QPen(QColor(170, 100, 0), 1));
    p.setBrush(QColor(255, 190, 40));
    p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
    p.drawPoint(QPointF(8, 12.5));
    return pm;
}

QPixmap requiredCellIcon() {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Red asterisk.
    p.setPen(QPen(QColor(200, 20, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(8, 8);
    for (int i = 0; i < 3; ++i) {
        // The point is rotated first and then moved to the centre. The angles are 90, 150 and 210
        // degrees, and each stroke runs through the centre, so three strokes give six arms; the
        // first goes from (8, 3) to (8, 13).
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(60.0 * i + 90.0);
        p.drawLine(t.map(QPointF(-5, 0)), t.map(QPointF(5, 0)));
    }
    return pm;
}

QPixmap sortArrowIcon(bool up) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(120, 120, 120));
    // y grows downwards, so the upward arrow has its tip at the smaller y.
    if (up)
        p.drawPolygon(QPolygonF({QPointF(8, 4.5), QPointF(12.5, 11), QPointF(3.5, 11)}));
    else
        p.drawPolygon(QPolygonF({QPointF(3.5, 5), QPointF(12.5, 5), QPointF(8, 11.5)}));
    return pm;
}

QPixmap parentRowIcon() {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Folder with an arrow pointing up and back.
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 6.5, 13, 7.5));
    p.setPen(QPen(QColor(0, 90, 160), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrow;
    arrow.moveTo(11, 11);
    arrow.lineTo(11, 3.5);
    arrow.lineTo(5, 3.5);
    // drawPath fills even an open path as if it were closed, so the folder's brush has to be
    // switched off or the bend of the arrow would become a yellow triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    p.drawLine(QPointF(5, 3.5), QPointF(7.5, 1.5));
    p.drawLine(QPointF(5, 3.5), QPointF(7.5, 5.5));
    return pm;
}

QPixmap checkIcon(int kind) { // 0 checked, 1 free, 2 refused
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kind == 2 ? QColor(160, 160, 160) : QColor(60, 60, 60), 1));
    p.setBrush(kind == 2 ? QColor(225, 225, 225) : QColor(255, 255, 255));
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (kind == 0) {
        p.setPen(QPen(QColor(20, 20, 20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(4.5, 8);
        tick.lineTo(7, 10.5);
        tick.lineTo(11.5, 5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else if (kind == 2) {
        p.setPen(QPen(QColor(190, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return pm;
}

// The tip lies at (1, 1), the hot spot DragCopyCursor sets; move both together. The white outline
// keeps the black arrow visible on dark ground.
QPixmap arrowCursor(bool copy) {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF arrow({QPointF(1, 1), QPointF(1, 17), QPointF(5, 13), QPointF(8, 20), QPointF(10.5, 19),
                     QPointF(7.5, 12), QPointF(13, 12)});
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    // A document under the arrow; the copy cursor adds a plus box.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(10.5, 18.5, 10, 8));
    if (copy) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(19.5, 21.5, 9, 9));
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(24, 23.5), QPointF(24, 28.5));
        p.drawLine(QPointF(21.5, 26), QPointF(26.5, 26));
    }
    return pm;
}

} // namespace

QIcon LoadProgramIcon(int resourceId) {
    // The cursor numbers lie outside the icon range, so they have to be handled before the range
    // test below.
    if (resourceId == kCursorDragMove || resourceId == kCursorDragCopy)
        return QIcon(arrowCursor(resourceId == kCursorDragCopy));
    if (resourceId < kFirstIconResource || resourceId > kLastIconResource)
        return QIcon();
    // The tests run upwards through the image numbers and each relies on the ones before it.
    // Resource 117 is image 16, which passes the test for below 21 and becomes partIcon(0, true),
    // the selected form of image 5. The last branch receives images 27 to 29 as kinds 0 to 2.
    const int image = resourceId - kFirstIconResource;
    QPixmap pm;
    if (image < 5)
        pm = assemblyIcon(image, false);
    else if (image < 10)
        pm = partIcon(image - 5, false);
    else if (image == IconClass)
        pm = classIcon(false);
    else if (image < 16)
        pm = assemblyIcon(image - 11, true);
    else if (image < 21)
        pm = partIcon(image - 16, true);
    else if (image == IconSelectedClass)
        pm = classIcon(true);
    else if (image == IconValueToChange)
        pm = valueToChangeIcon();
    else if (image == IconRequiredCell)
        pm = requiredCellIcon();
    else if (image == IconSortUp || image == IconSortDown)
        pm = sortArrowIcon(image == IconSortUp);
    else if (image == IconParentRow)
        pm = parentRowIcon();
    else
        pm = checkIcon(image - IconChecked);
    return QIcon(pm);
}

// Each list is tested on its own, so a repeated call adds nothing, and after one list is destroyed
// only that one is rebuilt.
void CreateSharedImageLists() {
    if (!Ctl().hImageList) {
        Ctl().hImageList = CreateSmallImageList(0x21, 100, 255);
        for (int id = kFirstIconResource; id <= kLastIconResource; ++id)
            AddIcon(Ctl().hImageList, LoadProgramIcon(id));
    }
    if (!Ctl().hImageListLarge) {
        Ctl().hImageListLarge = CreateLargeImageList(5, 100, 255);
        // Move goes in before copy, because DragCopyCursor takes the copy cursor from index 1.
        AddIcon(Ctl().hImageListLarge, LoadProgramIcon(kCursorDragMove));
        AddIcon(Ctl().hImageListLarge, LoadProgramIcon(kCursorDragCopy));
    }
}

QCursor DragCopyCursor() {
    // Without a large list, or with fewer than two pictures in it, the cursor is drawn anew below.
    if (Ctl().hImageListLarge && Ctl().hImageListLarge->Count() > 1)
        return QCursor(Ctl().hImageListLarge->Pixmap(1), 1, 1);
    return QCursor(LoadProgramIcon(kCursorDragCopy).pixmap(32, 32), 1, 1);
}

QCursor NoDropCursor() {
    return QCursor(Qt::ForbiddenCursor);
}

} // namespace mImageList
