// The editor in a real window: the built module's view attached to a parent window on a
// private X server, driven by synthetic input (XTest) as a user would, with the host's own
// frame and run loop. What arrives at the host's component handler is checked, and a
// screenshot of the window is saved in the build folder.
#include "tests/binding/EditorFixture.h"
#include "tests/support/SettingsFolder.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// Typing as a user does, through the X server's keyboard.
class Keyboard {
  public:
    Keyboard(::Display* display, ViewFrame& frame) : x_(display), frame_(frame) {}
    ~Keyboard()
    {
        KeySym nothing[] = {NoSymbol, NoSymbol};
        for (const KeyCode code : remapped_)
            XChangeKeyboardMapping(x_, code, 2, nothing, 1);
        XSync(x_, False);
    }
    void press(KeySym symbol, bool shift = false)
    {
        const KeyCode code = codeOf(symbol);
        ASSERT_NE(code, 0) << "no key for symbol " << symbol;
        const KeyCode shiftKey = XKeysymToKeycode(x_, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(x_, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, True, CurrentTime);
        XTestFakeKeyEvent(x_, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(x_, shiftKey, False, CurrentTime);
        XSync(x_, False);
        frame_.run(30ms);
    }

  private:
    // A symbol the keyboard lacks goes onto a key code that has none.
    KeyCode codeOf(KeySym symbol)
    {
        if (const KeyCode code = XKeysymToKeycode(x_, symbol))
            return code;
        int low = 0;
        int high = 0;
        XDisplayKeycodes(x_, &low, &high);
        for (int code = high; code >= low; --code) {
            int perCode = 0;
            KeySym* map = XGetKeyboardMapping(x_, static_cast<KeyCode>(code), 1, &perCode);
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[i] == NoSymbol;
            XFree(map);
            if (!empty)
                continue;
            KeySym symbols[] = {symbol, symbol};
            XChangeKeyboardMapping(x_, code, 2, symbols, 1);
            XSync(x_, False);
            frame_.run(30ms); // the editor's connection hears of the new keyboard
            remapped_.push_back(static_cast<KeyCode>(code));
            return static_cast<KeyCode>(code);
        }
        return 0;
    }
    ::Display* x_;
    ViewFrame& frame_;
    std::vector<KeyCode> remapped_;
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

// The first column from the left in [from, to) of rows [top, bottom) with pixels unlike the
// row's background at `from`: where a right-aligned label begins; -1 if there is none.
int inkStart(XImage* image, int from, int to, int top, int bottom)
{
    for (int column = from + 1; column < to; ++column)
        for (int row = top; row < bottom; ++row) {
            const auto background = static_cast<uint32_t>(XGetPixel(image, from, row));
            const auto pixel = static_cast<uint32_t>(XGetPixel(image, column, row));
            int difference = 0;
            for (int shift = 0; shift < 24; shift += 8)
                difference += std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                                       static_cast<int>((background >> shift) & 0xFF));
            if (difference > 60)
                return column;
        }
    return -1;
}

::Window focusNow(::Display* x)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus;
}

std::string textOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(EditorWindow, PresetsPickedSavedUnderATypedNameAndFoundAgain)
{
    glimmerhorn::test::SettingsFolder settings;
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    editor.frame.run(100ms);
    Pointer pointer(x, editor.frame);
    Keyboard keyboard(x, editor.frame);
    ComponentHandler& handler = plugin->handler;
    ::Window* children = nullptr;
    ::Window root = 0;
    ::Window parentOfParent = 0;
    unsigned int count = 0;
    XQueryTree(x, editor.frame.parent(), &root, &parentOfParent, &children, &count);
    ASSERT_EQ(count, 1u);
    const ::Window editorWindow = children[0];
    XFree(children);
    const ::Window focusBefore = focusNow(x);
    EXPECT_NE(focusBefore, editorWindow) << "the keyboard is the host's until a dialog opens";

    // The preset box, then "Wide Detune": the side pitches and the inversion change, each in
    // its own gesture.
    const auto rowY = [](int row) { return 53 + 22 * row + 11; };
    pointer.click(500, 33);
    pointer.click(600, rowY(1));
    const std::vector<std::string> wideDetune = {"begin 4",  "perform 4",  "end 4",
                                                 "begin 5",  "perform 5",  "end 5",
                                                 "begin 24", "perform 24", "end 24"};
    EXPECT_EQ(handler.editLog, wideDetune);
    EXPECT_TRUE(editor.frame.runUntil(
        [&] { return plugin->componentState().find("Wide Detune") != std::string::npos; }, 2s));

    // SAVE, a typed name (a key the host forwards as well counts once), Enter.
    pointer.click(690, 33);
    EXPECT_EQ(focusNow(x), editorWindow);
    keyboard.press(XK_k, true);
    keyboard.press(XK_e);
    keyboard.press(XK_y);
    keyboard.press(XK_s);
    EXPECT_EQ(editor.view->onKeyDown(u's', 0, 0), kResultTrue) << "the window's copy answered";
    keyboard.press(XK_space);
    keyboard.press(XK_eacute);
    EXPECT_EQ(editor.view->onKeyDown(u'1', 0, 0), kResultTrue);
    keyboard.press(XK_1); // the host's copy came first
    editor.frame.run(100ms);
    screenshot(x, editor.frame.parent(), "editor-save-dialog.png", 0, 0);
    keyboard.press(XK_Return);

    const std::string name = "Keys \xC3\xA9"
                             "1";
    const std::filesystem::path file =
        settings.root() / "Quorvane" / "Glimmerhorn" / "Presets" / (name + ".glh");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(textOf(file), "# Glimmerhorn preset\n"
                            "pitch_mid=0\npitch_side_l=9\npitch_side_r=-9\n"
                            "link_lr=1\nlink_ml=0\nlink_mr=0\n"
                            "lfo_rate_mid=1\nlfo_rate_side_l=1\nlfo_rate_side_r=1\n"
                            "lfo_div_mid=6\nlfo_div_side_l=6\nlfo_div_side_r=6\n"
                            "lfo_sync_mid=0\nlfo_sync_side_l=0\nlfo_sync_side_r=0\n"
                            "lfo_amount_mid=0\nlfo_amount_side_l=0\nlfo_amount_side_r=0\n"
                            "vol_mid=0\nvol_side_l=0\nvol_side_r=0\n"
                            "invert_lr=1\n");
    EXPECT_EQ(focusNow(x), focusBefore) << "the keyboard goes back when the dialog closes";
    // Closed, the dialog leaves the host its keys.
    EXPECT_EQ(editor.view->onKeyDown(u' ', kVirtualKeySpace, 0), kResultFalse);

    // Back to "Init"; the list now ends with the new preset, labelled USER, not FACTORY.
    pointer.click(500, 33);
    pointer.click(600, rowY(0));
    pointer.click(500, 33);
    editor.frame.run(100ms);
    screenshot(x, editor.frame.parent(), "editor-preset-list.png", 0, 0);
    XImage* image = XGetImage(x, editor.frame.parent(), 0, 0, 760, 672, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const int factoryLabel = inkStart(image, 674, 724, rowY(4) - 5, rowY(4) + 5);
    const int userLabel = inkStart(image, 674, 724, rowY(5) - 5, rowY(5) + 5);
    const int noRow = inkStart(image, 674, 724, rowY(6) - 5, rowY(6) + 5);
    XDestroyImage(image);
    EXPECT_GT(factoryLabel, 0);
    EXPECT_GT(userLabel, factoryLabel + 8) << "a shorter label: USER";
    EXPECT_EQ(noRow, -1) << "six rows only";

    // Picking it brings its settings back to the host, and its name.
    handler.editLog.clear();
    pointer.click(600, rowY(5));
    EXPECT_EQ(handler.editLog, wideDetune);
    EXPECT_TRUE(editor.frame.runUntil(
        [&] { return plugin->componentState().find(name) != std::string::npos; }, 2s));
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
