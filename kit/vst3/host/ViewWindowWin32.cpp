// The editor view's window on Windows: a Win32 child of the host's HWND, driven by the host's
// message loop and a timer of its own, drawn with GDI+.
#include "kit/vst3/host/Diagnostics.h"
#include "kit/vst3/host/ViewWindowAdapter.h"
#include "kit/win32/EditorWindow.h"

namespace kit::vst3 {

namespace {

// The module's address completes the class name, so copies of a plug-in never share a class.
constexpr const wchar_t* kClassPrefix = L"kit.vst3.editor.";

class Win32ViewWindow final : public ViewWindowAdapter<kit::win32::EditorWindow>,
                              private kit::win32::EditorWindow::Keeper {
  public:
    explicit Win32ViewWindow(IPlugView& view) : view_(view) {}
    // The window goes first: its last messages still reach this object as its keeper.
    ~Win32ViewWindow() override { window_.reset(); }

    bool open(void* parent, kit::ui::UI& ui)
    {
        window_ = kit::win32::EditorWindow::create(parent, ui, kClassPrefix, this);
        return window_ != nullptr;
    }

  private:
    // The host may release the view from inside an edit it hears of.
    void hold() override { view_.addRef(); }
    void letGo() override { view_.release(); }

    IPlugView& view_;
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
