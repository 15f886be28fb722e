// The host side of an editor view. On Linux: a parent window on the test's X server, the
// IPlugFrame around the view and the run loop (Linux::IRunLoop) that drives it, polling the
// descriptors the view registers and firing its timers, all on the calling thread. On Windows:
// a top-level window of the test's as the parent, the IPlugFrame, and the thread's message
// loop.
#pragma once

#include "kit/vst3/abi/ViewInterfaces.h"
#include "tests/support/vst3/HostObjects.h"

#if !defined(_WIN32)
#include <X11/Xlib.h>
#endif

#include <chrono>
#include <functional>
#include <vector>

namespace vst3host {

#if defined(_WIN32)

// Windows need no connection: they belong to the thread that makes them.
using DisplayHandle = void*;

class ViewFrame final : public HostObject<IPlugFrame> {
  public:
    enum class ResizeAnswer { CallOnSize, Silent, Refuse };

    // A shown top-level window whose client area is width x height pixels.
    ViewFrame(DisplayHandle display, int width, int height);
    ~ViewFrame() override;

    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override
    {
        return answer(queried, obj);
    }
    tresult KIT_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) override;

    // Runs the thread's message loop for this long.
    void run(std::chrono::milliseconds duration);
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

    // The parent window (an HWND).
    void* parent() const { return parent_; }
    void* parentHandle() const { return parent_; }
    // Its child windows: the view's, while attached.
    size_t childWindows() const;
    // Resizes the parent's client area, as a host does before onSize.
    void resizeParent(int width, int height);
    // Key messages that reached the parent window (passed on by the view's window).
    size_t keysPassedOn() const { return keysPassedOn_; }
    void countKey() { ++keysPassedOn_; }

    ResizeAnswer resizeAnswer = ResizeAnswer::CallOnSize;
    std::vector<ViewRect> resizeRequests;

  private:
    void* parent_ = nullptr;
    size_t keysPassedOn_ = 0;
};

#else

using DisplayHandle = ::Display*;

class ViewFrame final : public HostObject<IPlugFrame>, public Linux::IRunLoop {
  public:
    // How the frame answers the view's resize requests.
    enum class ResizeAnswer {
        CallOnSize, // resize the parent and call onSize inside resizeView (most hosts)
        Silent,     // report success and never call onSize back
        Refuse,     // report failure
    };

    // `display`: the test's own connection; the parent window is made on it.
    ViewFrame(::Display* display, int width, int height);
    ~ViewFrame() override;

    tresult KIT_VST3_CALL queryInterface(const TUID queried, void** obj) override;
    uint32 KIT_VST3_CALL addRef() override { return HostObject<IPlugFrame>::addRef(); }
    uint32 KIT_VST3_CALL release() override { return HostObject<IPlugFrame>::release(); }

    // IPlugFrame
    tresult KIT_VST3_CALL resizeView(IPlugView* view, ViewRect* newSize) override;

    // Linux::IRunLoop (the frame holds a reference to every registered handler)
    tresult KIT_VST3_CALL registerEventHandler(Linux::IEventHandler* handler, int fd) override;
    tresult KIT_VST3_CALL unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult KIT_VST3_CALL registerTimer(Linux::ITimerHandler* handler,
                                        uint64 milliseconds) override;
    tresult KIT_VST3_CALL unregisterTimer(Linux::ITimerHandler* handler) override;

    // Runs the loop for this long: descriptors polled, due timers fired.
    void run(std::chrono::milliseconds duration);
    // Runs until `done` holds or the time is up; true if it held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Fires every timer once and serves ready descriptors, without waiting.
    void tick();

    ::Window parent() const { return parent_; }
    void* parentHandle() const { return reinterpret_cast<void*>(parent_); }
    size_t eventHandlers() const { return events_.size(); }
    size_t timers() const { return timers_.size(); }

    ResizeAnswer resizeAnswer = ResizeAnswer::CallOnSize;
    std::vector<ViewRect> resizeRequests;

  private:
    struct EventEntry {
        Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    bool stillRegistered(Linux::IEventHandler* handler) const;
    bool stillRegistered(Linux::ITimerHandler* handler) const;
    void serve(int timeoutMs, bool fireAllTimers);

    ::Display* display_;
    ::Window parent_ = 0;
    std::vector<EventEntry> events_;
    std::vector<TimerEntry> timers_;
};

#endif

} // namespace vst3host
