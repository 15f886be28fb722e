// The editor view's window on Windows: a Win32 child of the host's HWND, driven by the host's
// message loop and a timer of its own, drawn with GDI+.
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/ViewWindow.h"
#include "kit/win32/EditorWindow.h"

namespace kit::vst3 {

namespace {

// The module's address completes the class name, so copies of a plug-in never share a class.
constexpr const wchar_t* kClassPrefix = L"kit.vst3.editor.";

class Win32ViewWindow final : public ViewWindow, private kit::win32::EditorWindow::Keeper {
  public:
    explicit Win32ViewWindow(IPlugView& view) : view_(view) {}

    bool open(void* parent, kit::ui::UI& ui)
    {
        window_ = kit::win32::EditorWindow::create(parent, ui, kClassPrefix, this);
        return window_ != nullptr;
    }

    uint32_t width() const override { return window_->width(); }
    uint32_t height() const override { return window_->height(); }
    void resize(uint32_t width, uint32_t height) override { window_->resize(width, height); }
    void repaint() override { window_->repaint(); }
    void takeFocus() override { window_->takeFocus(); }
    void releaseFocus() override { window_->releaseFocus(); }
    void setUi(kit::ui::UI& ui) override { window_->setUi(ui); }
    std::optional<bool> windowCopyOf(uint32_t key, bool press) override
    {
        return window_->windowCopyOf(key, press);
    }
    void forwardedByHost(uint32_t key, bool press) override
    {
        window_->forwardedByHost(key, press);
    }
    bool scrolledRecently() const override { return window_->scrolledRecently(); }
    kit::ui::Point pointer() const override { return window_->pointer(); }

  private:
    // The host may release the view from inside an edit it hears of.
    void hold() override { view_.addRef(); }
    void letGo() override { view_.release(); }

    IPlugView& view_;
    std::unique_ptr<kit::win32::EditorWindow> window_;
};

} // namespace

const char* ViewWindow::platformType()
{
    return kPlatformTypeHwnd;
}

std::optional<double> ViewWindow::systemScale(void* parent)
{
    return kit::win32::EditorWindow::scaleOf(parent);
}

std::unique_ptr<ViewWindow> ViewWindow::open(const Context& context)
{
    auto window = std::make_unique<Win32ViewWindow>(context.view);
    if (!window->open(context.parent, context.ui)) {
        reportHostMisbehaviour("view attached", "the parent is no window");
        return nullptr;
    }
    return window;
}

} // namespace kit::vst3
