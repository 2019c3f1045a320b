/*
 * Converts screen resolution to twips per pixel and keeps the single Host whose callbacks the
 * controls use. ShowProgress falls back to a silent box, so callers always get an object.
 */
#include "controls/ControlsHost.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
int twipsPerPixel(bool x)
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // An inch has 1440 twips: 96 dpi gives 15, 120 gives 12. Without a screen, 96 is assumed.
    const double dpi = s ? (x ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()) : 96.0;
    return dpi > 0 ? qRound(1440.0 / dpi) : 15;
}
} // namespace

int ScreenTwipsPerPixelX() { return twipsPerPixel(true); }
int ScreenTwipsPerPixelY() { return twipsPerPixel(false); }

namespace controls {

namespace {
class NoProgress : public ProgressBox {
public:
    void SetCaption(const QString&) override {}
};
} // namespace

Host& host()
{
    static Host h;
    return h;
}

std::unique_ptr<ProgressBox> ShowProgress(int Width, int Height, int Top)
{
    if (host().ShowProgress)
        if (auto box = host().ShowProgress(Width, Height, Top))
            return box;
    return std::make_unique<NoProgress>();
}

} // namespace controls
