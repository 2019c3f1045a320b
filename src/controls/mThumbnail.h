#pragma once
// Thumbnails of item pictures: PNG files 150 pixels high in the thumbnail folder
// (Ctl().ThumbRoot + "Thumbnail/"), named "<component type>_<item ID>.png".

#include <QImage>
#include <QString>

class QPaintDevice;
class PictureBox;

namespace mAPI_GDIP {

constexpr int kThumbHeight = 150;

// Starts and stops the picture services (the main window calls them); Startup returns Ctl().GdipStarted.
bool Startup();
void Shutdown();

// W x 150 / H, rounded to the nearest integer, halves to even (1001 x 300 -> 500, 1003 x 300 -> 502).
int ThumbnailWidth(int W, int H);
// The thumbnail folder, ending in "/" ("Thumbnail/" under the current folder when there is no root).
QString ThumbnailFolder();
// The name of an item's thumbnail: type and ID in decimal joined by "_".
QString ThumbnailName(int ComponentType, qint64 ID);

// Asks for a picture, scales it to 150 pixels high and stores it as the thumbnail Name. True when
// the thumbnail file is in place; a failed step leaves no file behind.
bool CreateThumbnail(const QString& Name);
// Draws the thumbnail Name at (0, 0) of the device; the drawn width + 20, or 0 when nothing was drawn.
int DrawThumbnail(QPaintDevice* hDC, const QString& Name);
// The same into a picture box's picture, which is then shown.
int DrawThumbnail(PictureBox& Box, const QString& Name);
// Saves an image as PNG under a new unique name in Folder; the path, empty when saving failed.
QString SaveAsPng(const QImage& image, const QString& Folder);

} // namespace mAPI_GDIP
