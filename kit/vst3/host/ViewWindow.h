// The native half of the editor view: the window the editor lives in on this platform, and
// whatever drives it (the host's run loop on Linux, the window's own messages and timer on
// Windows). PlugView keeps everything a host sees the same on every platform and reaches the
// window only through this interface; ViewWindowX11.cpp and ViewWindowWin32.cpp implement it.
//
// Threads: the host's UI thread only.
#pragma once

#include "kit/ui/UI.h"
#include "kit/vst3/abi/ViewInterfaces.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kit::vst3 {

class ViewWindow {
  public:
    // What a window needs from its view and the host at attaching time.
    struct Context {
        void* parent;          // what the host passed to attached()
        FUnknown* frame;       // the host's IPlugFrame, or null
        FUnknown* hostContext; // what the host initialised the controller with, or null
        kit::ui::UI& ui;
        // Kept alive (addRef/release) around every call the window's driver makes, since
        // the host may release the view from inside an edit it hears of.
        IPlugView& view;
    };

    // The one platform type this build attaches to.
    static const char* platformType();
    // The window's content scale when the host gives none (the display's DPI); empty where
    // the platform has no such thing or it is 1.
    static std::optional<double> systemScale(void* parent);
    // A shown child window of the parent, or null (reported) when the platform or the host
    // cannot give one.
    static std::unique_ptr<ViewWindow> open(const Context& context);

    virtual ~ViewWindow() = default;

    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual void resize(uint32_t width, uint32_t height) = 0;
    virtual void repaint() = 0;
    virtual void takeFocus() = 0;
    virtual void releaseFocus() = 0;
    // The editor events go to from now on (a new content scale makes a new editor).
    virtual void setUi(kit::ui::UI& ui) = 0;

    // Hosts may deliver a key both to the window and through the view: it counts once. See
    // kit::ui::KeyEcho.
    virtual std::optional<bool> windowCopyOf(uint32_t key, bool press) = 0;
    virtual void forwardedByHost(uint32_t key, bool press) = 0;
    virtual bool scrolledRecently() const = 0;
    // The pointer's last position in the window, in pixels.
    virtual kit::ui::Point pointer() const = 0;
};

} // namespace kit::vst3
