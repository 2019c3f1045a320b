/*
 * Scales a picture chosen by the user to the height kThumbHeight, stores it as a PNG in the
 * thumbnail folder and paints stored thumbnails onto a device. Startup has to succeed first:
 * creating and drawing both give up while Ctl().GdipStarted is false, which is also the state
 * after Shutdown. Both build the path from ThumbnailFolder and the name, and both refuse a name
 * that the host's SafeFileName does not accept.
 */
#include "controls/mThumbnail.h"

#include "controls/ControlsHost.h"
#include "controls/ControlsState.h"
#include "controls/PictureBox.h"
#include "platform/ui/Ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>

namespace mAPI_GDIP {

namespace {
QImage scaledTo150(const QImage& img)
{
    // The aspect ratio is ignored because ThumbnailWidth has already worked out the matching
    // width. A very narrow picture can round to width 0, which gives a null image.
    return img.scaled(ThumbnailWidth(img.width(), img.height()), kThumbHeight, Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation);
}

// A host without this callback refuses every name.
bool safeName(const QString& name) { return controls::host().SafeFileName && controls::host().SafeFileName(name); }
} // namespace

bool Startup()
{
    Ctl().GdipStarted = QGuiApplication::instance() != nullptr;
    return Ctl().GdipStarted;
}

void Shutdown() { Ctl().GdipStarted = false; }

int ThumbnailWidth(int W, int H)
{
    if (H <= 0)
        return 0;
    // The product is taken in 64 bits so that a large width cannot overflow.
    const qint64 num = qint64(W) * kThumbHeight;
    qint64 q = num / H;
    const qint64 twice = 2 * (num % H);
    // Rounds to nearest, with exact halves going to the even number: 5 / 2 stays 2, while 7 / 2
    // goes from 3 to 4.
    if (twice > H || (twice == H && (q % 2) != 0))
        ++q;
    return int(q);
}

QString ThumbnailFolder()
{
    QString root = Ctl().ThumbRoot;
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty root gets no slash, which leaves the relative path "Thumbnail/" instead of one at
    // the root of the drive.
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QStringLiteral("Thumbnail/");
}

QString ThumbnailName(int ComponentType, qint64 ID)
{
    return QString::number(ComponentType) + QLatin1Char('_') + QString::number(ID);
}

// Returns the path of a new, uniquely named file, or an empty string on failure. The caller owns
// that file and must move or delete it.
QString SaveAsPng(const QImage& image, const QString& Folder)
{
    if (image.isNull() || !QDir().mkpath(Folder))
        return QString();
    QTemporaryFile file(QDir(Folder).filePath(QStringLiteral(".thumb_XXXXXX.png")));
    // The file has to outlive this object, since the caller renames it later.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    const QString path = file.fileName();
    const bool ok = image.save(&file, "PNG");
    file.close();
    if (!ok) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

bool CreateThumbnail(const QString& Name)
{
    if (!Ctl().GdipStarted || !safeName(Name))
        return false;
    const QString picture = ui::ShowFileDialog(QStringLiteral("*.jpg|*.jpg|*.gif|*.gif"),
                                                 QStringLiteral("Выберите документ"), true);
    if (picture.isEmpty())
        return false;
    QImageReader reader(picture);
    const QImage img = reader.read();
    if (img.isNull() || img.height() <= 0)
        return false;
    const QImage thumb = scaledTo150(img);
    // Catches the null image of a picture too narrow to scale.
    if (thumb.isNull())
        return false;
    // Written beside its final name and renamed into place: never a half-written thumbnail.
    const QString folder = ThumbnailFolder();
    const QString tmp = SaveAsPng(thumb, folder);
    if (tmp.isEmpty())
        return false;
    const QString target = folder + Name + QStringLiteral(".png");
    const bool moved = controls::host().MoveFile && controls::host().MoveFile(tmp, target);
    if (QFile::exists(tmp))
        QFile::remove(tmp); // the user kept the old thumbnail, or the move failed
    // An older thumbnail would also pass the isFile test, so the host's own answer must be true as
    // well.
    return moved && QFileInfo(target).isFile() && !QFile::exists(tmp);
}

// Returns the drawn width plus 20, so 200 pixels give 220, or 0 when nothing was drawn. Exceptions
// end in a message box and 0.
int DrawThumbnail(QPaintDevice* hDC, const QString& Name)
{
    try {
        if (!Ctl().GdipStarted || Name.isEmpty() || !hDC || !safeName(Name))
            return 0;
        const QString path = ThumbnailFolder() + Name + QStringLiteral(".png");
        if (!QFileInfo(path).isFile())
            return 0;
        QImage img;
        if (!img.load(path) || img.height() <= 0)
            return 0;
        // A stored file of another height is scaled for this drawing only; the file stays as it
        // is.
        if (img.height() != kThumbHeight)
            img = scaledTo150(img);
        QPainter p(hDC);
        if (!p.isActive())
            return 0;
        p.drawImage(QRect(0, 0, img.width(), kThumbHeight), img);
        return img.width() + 20;
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("DrawThumbnail"));
        return 0;
    }
}

int DrawThumbnail(PictureBox& Box, const QString& Name)
{
    const int w = DrawThumbnail(&Box.Picture(), Name);
    // A result of 0 means the picture was not painted, so no update is requested.
    if (w > 0)
        Box.update();
    return w;
}

} // namespace mAPI_GDIP
