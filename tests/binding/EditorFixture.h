// An instance of the built module with its editor view open in a window: on the test's private
// X server on Linux, on the thread's own windows on Windows. The host's frame (and run loop)
// are the test's own (ViewFrame).
#pragma once

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/binding/ModuleFixture.h"
#include "tests/support/vst3/ViewHost.h"
#if !defined(_WIN32)
#include "tests/support/x11/XServer.h"
#endif

#include <memory>

namespace vst3host {

// The platform type the module's view attaches to here, and the other one.
#if defined(_WIN32)
inline constexpr const char* kPlatform = "HWND";
inline constexpr const char* kOtherPlatform = "X11EmbedWindowID";
#else
inline constexpr const char* kPlatform = "X11EmbedWindowID";
inline constexpr const char* kOtherPlatform = "HWND";
#endif

// One open editor: the view, the frame around it and the parent window.
struct OpenEditor {
    OpenEditor(IEditController& controller, DisplayHandle display, int width = 760,
               int height = 672)
        : frame(display, width, height)
    {
        view = controller.createView("editor");
        if (view == nullptr)
            return;
        view->setFrame(&frame);
        attachResult = view->attached(frame.parentHandle(), kPlatform);
    }
    ~OpenEditor() { close(); }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    bool ok() const { return view != nullptr && attachResult == kResultOk; }
    void close()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
    }
    ViewRect size() const
    {
        ViewRect rect{};
        view->getSize(&rect);
        return rect;
    }

    ViewFrame frame;
    IPlugView* view = nullptr;
    tresult attachResult = kResultFalse;
};

class EditorTest : public InstanceTest {
  protected:
    void SetUp() override
    {
#if !defined(_WIN32)
        testx::XServer& server = testx::sharedXServer();
        if (!server.running())
            GTEST_SKIP() << server.error();
        x = server.display();
#endif
        InstanceTest::SetUp();
    }

    DisplayHandle x = nullptr;
};

} // namespace vst3host
