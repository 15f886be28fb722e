// The editor in a real window: the built module's view attached to a parent window on a
// private X server, driven by synthetic input (XTest) as a user would, with the host's own
// frame and run loop. What arrives at the host's component handler is checked, and a
// screenshot of the window is saved in the build folder.
#include "tests/binding/EditorFixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vst3host {
namespace {

using namespace std::chrono_literals;
using EditorWindow = EditorTest;

constexpr ParamID kMidPitch = 3; // plug-in index 0
constexpr ParamID kLinkMidL = 7; // plug-in index 4

class Pointer {
  public:
    Pointer(::Display* display, ViewFrame& frame) : x_(display), frame_(frame) {}
    void moveTo(int px, int py)
    {
        XTestFakeMotionEvent(x_, 0, px, py, CurrentTime);
        settle();
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(x_, 1, down ? True : False, CurrentTime);
        settle();
    }
    void click(int px, int py)
    {
        moveTo(px, py);
        button(true);
        button(false);
    }
    void drag(int px, int py, int dy)
    {
        moveTo(px, py);
        button(true);
        for (int step = 1; step <= 10; ++step)
            moveTo(px, py + dy * step / 10);
        button(false);
    }

  private:
    void settle()
    {
        XSync(x_, False);
        frame_.run(20ms);
    }
    ::Display* x_;
    ViewFrame& frame_;
};

// The parent window's pixels, saved as a PNG; the pixel at (px, py) as 0xRRGGBB.
uint32_t screenshot(::Display* x, ::Window window, const char* path, int px, int py)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, window, &attributes);
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < attributes.height; ++row)
        for (int column = 0; column < attributes.width; ++column) {
            const auto pixel = static_cast<uint32_t>(XGetPixel(image, column, row));
            *reinterpret_cast<uint32_t*>(data + row * stride + column * 4) = pixel & 0xFFFFFF;
        }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path);
    const auto probe = static_cast<uint32_t>(XGetPixel(image, px, py)) & 0xFFFFFF;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return probe;
}

TEST_F(EditorWindow, PointerGesturesReachTheHostAndHostValuesReachTheEditor)
{
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    editor.frame.run(100ms);
    Pointer pointer(x, editor.frame);
    ComponentHandler& handler = plugin->handler;

    // Dragging the Mid pitch knob up: one gesture, the pitch rising above its centre.
    pointer.drag(380, 152, -60);
    ASSERT_GE(handler.editLog.size(), 3u);
    EXPECT_EQ(handler.editLog.front(), "begin 3");
    EXPECT_EQ(handler.editLog.back(), "end 3");
    EXPECT_GT(handler.performed[kMidPitch], 0.5);
    EXPECT_DOUBLE_EQ(plugin->controller->getParamNormalized(kMidPitch),
                     handler.performed[kMidPitch]);

    // A click on the Mid-Side L link switches it on in its own gesture.
    handler.editLog.clear();
    pointer.click(297, 242);
    EXPECT_EQ(handler.editLog, (std::vector<std::string>{"begin 7", "perform 7", "end 7"}));
    EXPECT_EQ(handler.performed[kLinkMidL], 1.0);

    // The host sets the pitch to +1200 cents; a small drag goes on from there.
    plugin->controller->setParamNormalized(kMidPitch, 0.75);
    handler.performed.clear();
    editor.frame.run(800ms); // not a double click on the knob (which resets it)
    pointer.drag(380, 152, -5);
    EXPECT_GT(handler.performed[kMidPitch], 0.75);

    // The host resizes the window; the editor fills it and the picture is kept.
    ViewRect rect{0, 0, 1000, 884};
    ASSERT_EQ(editor.view->checkSizeConstraint(&rect), kResultTrue);
    XResizeWindow(x, editor.frame.parent(), 1000, 884);
    XSync(x, False);
    ASSERT_EQ(editor.view->onSize(&rect), kResultOk);
    editor.frame.run(200ms);
    const uint32_t pixel = screenshot(x, editor.frame.parent(), "editor-window.png", 5, 5);
    EXPECT_NE(pixel, 0x202020u) << "the parent shows through: the editor drew nothing";
    EXPECT_NE(pixel, 0u);
}

TEST_F(EditorWindow, OpenedAndClosedRepeatedlyWhileAudioRuns)
{
    ASSERT_TRUE(plugin->start(48000.0, 256));
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        StereoBuffer in(256);
        StereoBuffer out(256);
        for (size_t i = 0; i < 256; ++i)
            in.left[i] = in.right[i] = 0.25f * static_cast<float>(i % 16) / 16.0f;
        while (running) {
            plugin->process(in, out, 0, 256);
            ++blocks;
        }
    });

    for (int round = 0; round < 12; ++round) {
        OpenEditor editor(*plugin->controller, x);
        ASSERT_TRUE(editor.ok()) << "round " << round;
        editor.frame.run(30ms);
        Pointer pointer(x, editor.frame);
        plugin->handler.editLog.clear();
        pointer.click(462, 242); // the Mid-Side R link, on and off in turn
        EXPECT_EQ(plugin->handler.editLog.size(), 3u) << "round " << round;
        if (round % 2 == 1)
            editor.view->release(), editor.view = nullptr; // released without removed()
    }
    running = false;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    plugin->stop();
}

} // namespace
} // namespace vst3host
