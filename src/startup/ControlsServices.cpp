// The program's answers to what the controls ask of it (controls/ControlsHost.h), installed when
// the program is loaded.

#include "controls/ControlsHost.h"
#include "startup/frmSplash.h"
#include "startup/mDocFiles.h"

namespace {

// Shows progress in the splash form: constructing the box loads and shows it, destroying the box
// unloads it. The pointer is therefore used only during the box's life.
class SplashProgress : public controls::ProgressBox {
public:
    SplashProgress(int Width, int Height, int Top) : m_splash(frmSplash::Load())
    {
        m_splash->SetWidth(Width);
        m_splash->SetHeight(Height);
        // A negative Top leaves the form's vertical position as it is.
        if (Top >= 0)
            m_splash->SetTop(Top);
        m_splash->ShowModeless();
    }
    ~SplashProgress() override { frmSplash::Unload(); }
    void SetCaption(const QString& Text) override { m_splash->SetCaption(Text); }

private:
    frmSplash* m_splash;
};

// The initialiser of this constant runs at program load and fills in the host's functions; the
// value itself is not needed.
[[maybe_unused]] const bool g_installed = [] {
    controls::Host& h = controls::host();
    h.ShowProgress = [](int Width, int Height, int Top) -> std::unique_ptr<controls::ProgressBox> {
        return std::make_unique<SplashProgress>(Width, Height, Top);
    };
    h.SafeFileName = [](const QString& Name) { return mMain::IsSafeDocName(Name, false); };
    h.MoveFile = [](const QString& From, const QString& To) { return mMain::ShellMoveFile(From, To); };
    return true;
}();

} // namespace
