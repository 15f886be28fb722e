// The Windows module's editor in a real window under Wine: the view attached as a child of a
// top-level window of ours, driven with window messages posted to it as the system posts a
// user's (the mouse and the keys through the thread's message queue and the host's
// TranslateMessage), with what arrives at the host's component handler checked and a
// screenshot of the window saved in the build folder.
#include "tests/binding/EditorFixture.h"
#include "tests/support/SettingsFolder.h"
#include "ui/Layout.h"

#include <windows.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vst3host {
namespace {

using namespace std::chrono_literals;
using namespace Gdiplus::DllExports;
using EditorWindow = EditorTest;

constexpr ParamID kMidPitch = 3;
constexpr ParamID kLinkMidL = 7;

HWND childOf(const ViewFrame& frame)
{
    return GetWindow(static_cast<HWND>(frame.parent()), GW_CHILD);
}

// Mouse input as the system delivers it to the window under the pointer (or the one holding
// the capture): messages in the thread's queue, client coordinates.
class Pointer {
  public:
    explicit Pointer(ViewFrame& frame) : frame_(frame) {}
    void moveTo(int x, int y)
    {
        x_ = x;
        y_ = y;
        post(WM_MOUSEMOVE, down_ ? MK_LBUTTON : 0);
    }
    void button(bool down)
    {
        down_ = down;
        post(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0);
    }
    void click(int x, int y)
    {
        moveTo(x, y);
        button(true);
        button(false);
    }
    void drag(int x, int y, int dy)
    {
        moveTo(x, y);
        button(true);
        for (int step = 1; step <= 10; ++step)
            moveTo(x, y + dy * step / 10);
        button(false);
    }
    // A wheel step over (x, y): the message carries screen coordinates.
    void wheel(int x, int y, int steps)
    {
        POINT at{x, y};
        ClientToScreen(childOf(frame_), &at);
        PostMessageW(childOf(frame_), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA * steps),
                     MAKELPARAM(at.x, at.y));
        frame_.run(20ms);
    }

  private:
    void post(UINT message, WPARAM keys)
    {
        PostMessageW(childOf(frame_), message, keys, MAKELPARAM(x_, y_));
        frame_.run(20ms);
    }
    ViewFrame& frame_;
    int x_ = 0;
    int y_ = 0;
    bool down_ = false;
};

// Typing into the window with the keyboard focus: a key's down and up messages (the frame's
// loop translates them into WM_CHAR as a host's does), or text as an input method delivers it,
// in UTF-16 units.
void pressKey(ViewFrame& frame, WPARAM virtualKey)
{
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
    PostMessageW(GetFocus(), WM_KEYDOWN, virtualKey, 1 | LPARAM(scan) << 16);
    PostMessageW(GetFocus(), WM_KEYUP, virtualKey, 1 | LPARAM(scan) << 16 | LPARAM(3) << 30);
    frame.run(30ms);
}

void typeText(ViewFrame& frame, const std::u16string& text)
{
    for (const char16_t unit : text)
        PostMessageW(GetFocus(), WM_CHAR, unit, 1);
    frame.run(30ms);
}

// The window's pixels as the screen shows them, saved as a PNG.
class Screenshot {
  public:
    Screenshot(HWND window, const wchar_t* path)
    {
        RECT client{};
        GetClientRect(window, &client);
        width_ = client.right;
        height_ = client.bottom;
        pixels_.resize(size_t(width_) * size_t(height_));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width_, height_);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        GetDIBits(memory, bitmap, 0, static_cast<UINT>(height_), pixels_.data(), &info,
                  DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);

        // GDI+'s built-in PNG encoder.
        const CLSID png = {
            0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        Gdiplus::GpBitmap* image = nullptr;
        if (GdipCreateBitmapFromScan0(width_, height_, width_ * 4, PixelFormat32bppRGB,
                                      reinterpret_cast<BYTE*>(pixels_.data()),
                                      &image) == Gdiplus::Ok) {
            saved_ = GdipSaveImageToFile(image, path, &png, nullptr) == Gdiplus::Ok;
            GdipDisposeImage(image);
        }
        Gdiplus::GdiplusShutdown(token);
    }

    bool saved() const { return saved_; }
    int width() const { return width_; }
    // 0xRRGGBB; 0 outside the picture.
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return 0;
        return pixels_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFF;
    }
    uint32_t atLayout(float x, float y, const glimmerhorn::layout::Mapping& m) const
    {
        return at(static_cast<int>(std::floor(m.offsetX + x * m.scale)),
                  static_cast<int>(std::floor(m.offsetY + y * m.scale)));
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
    bool saved_ = false;
};

::testing::AssertionResult closeTo(uint32_t pixel, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << pixel << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

std::string textOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(EditorWindow, PointerGesturesReachTheHostAndTheWindowShowsTheEditor)
{
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    // Away from the screen's corner, so that screen and client coordinates differ.
    SetWindowPos(static_cast<HWND>(editor.frame.parent()), nullptr, 300, 200, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    editor.frame.run(100ms);
    const HWND child = childOf(editor.frame);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(GetFocus(), child) << "the keyboard is the host's until a dialog opens";
    Pointer pointer(editor.frame);
    ComponentHandler& handler = plugin->handler;

    // Dragging the Mid pitch knob up: one gesture, the mouse captured while it lasts.
    pointer.moveTo(380, 152);
    pointer.button(true);
    EXPECT_EQ(GetCapture(), child);
    for (int step = 1; step <= 10; ++step)
        pointer.moveTo(380, 152 - 6 * step);
    pointer.button(false);
    EXPECT_EQ(GetCapture(), nullptr);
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

    // A drag the system ends by taking the capture away still ends its gesture.
    editor.frame.run(600ms); // not a double click
    handler.editLog.clear();
    pointer.moveTo(380, 152);
    pointer.button(true);
    pointer.moveTo(380, 140);
    ReleaseCapture();
    editor.frame.run(20ms);
    // (The Mid-Side L link makes the Side L pitch follow in the same gesture.)
    ASSERT_FALSE(handler.editLog.empty());
    EXPECT_EQ(handler.editLog.front(), "begin 3");
    EXPECT_EQ(std::count(handler.editLog.begin(), handler.editLog.end(), "end 3"), 1);

    // A wheel step over the knob, given in screen coordinates, turns it.
    editor.frame.run(600ms);
    const double before = plugin->controller->getParamNormalized(kMidPitch);
    handler.editLog.clear();
    pointer.wheel(380, 152, 1);
    EXPECT_TRUE(editor.frame.runUntil(
        [&] { return plugin->controller->getParamNormalized(kMidPitch) > before; }, 1s));
    ASSERT_FALSE(handler.editLog.empty());
    EXPECT_EQ(handler.editLog.front(), "begin 3") << "the wheel missed the knob";

    // The editor's picture, pixel for pixel the one drawn in memory.
    editor.frame.run(100ms);
    const glimmerhorn::layout::Mapping at1x = glimmerhorn::layout::windowMapping(760, 672);
    {
        const Screenshot shot(child, L"editor-window.png");
        EXPECT_TRUE(shot.saved());
        EXPECT_TRUE(closeTo(shot.at(1, 1), 0x0B0C0F, 1)) << "the editor's background";
        EXPECT_TRUE(closeTo(shot.at(758, 670), 0x0B0C0F, 1));
        EXPECT_TRUE(closeTo(shot.atLayout(380, 160, at1x), 0x3B3F4A, 8)) << "the knob's cap";
        // The Mid pitch knob's arc, now above the centre: orange at the track's upper right.
        const glimmerhorn::layout::Point centre = glimmerhorn::layout::knobCentre(0);
        const float radius = glimmerhorn::layout::knobTrackRadius(0);
        const float angle = 290.0f * 3.14159265f / 180.0f;
        EXPECT_TRUE(closeTo(shot.atLayout(centre.x + radius * std::cos(angle),
                                          centre.y + radius * std::sin(angle), at1x),
                            0xFFB042, 16))
            << "the pitch arc";
    }

    // The host resizes the window; the editor fills it.
    ViewRect rect{0, 0, 1000, 884};
    ASSERT_EQ(editor.view->checkSizeConstraint(&rect), kResultTrue);
    editor.frame.resizeParent(1000, 884);
    ASSERT_EQ(editor.view->onSize(&rect), kResultOk);
    editor.frame.run(200ms);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 1000);
    EXPECT_EQ(client.bottom, 884);
    const Screenshot resized(static_cast<HWND>(editor.frame.parent()),
                             L"editor-window-resized.png");
    EXPECT_TRUE(closeTo(resized.at(998, 882), 0x0B0C0F, 1)) << "the parent shows through";
    const glimmerhorn::layout::Mapping large = glimmerhorn::layout::windowMapping(1000, 884);
    EXPECT_TRUE(closeTo(resized.atLayout(380, 160, large), 0x3B3F4A, 8));

    // The resize corner dragged outwards, past the window's edge: the editor asks the frame,
    // which resizes the parent and the view.
    editor.frame.resizeRequests.clear();
    pointer.moveTo(994, 878);
    pointer.button(true);
    for (int step = 1; step <= 5; ++step)
        pointer.moveTo(994 + 20 * step, 878 + 20 * step);
    pointer.button(false);
    ASSERT_FALSE(editor.frame.resizeRequests.empty());
    const ViewRect last = editor.frame.resizeRequests.back();
    EXPECT_GT(last.right - last.left, 1000);
    editor.frame.run(100ms);
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, last.right - last.left);
    EXPECT_EQ(client.bottom, last.bottom - last.top);
}

// A host closing the editor by releasing the view while the save dialog holds the keyboard:
// the focus goes back to the host's window, and the messages that sends reach no view that is
// on its way out.
TEST_F(EditorWindow, ReleasedWithTheKeyboardTaken)
{
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    editor.frame.run(50ms);
    Pointer pointer(editor.frame);
    const HWND child = childOf(editor.frame);
    pointer.click(690, 33);
    ASSERT_EQ(GetFocus(), child);
    EXPECT_EQ(editor.view->release(), 0u);
    editor.view = nullptr;
    editor.frame.run(30ms);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetFocus(), static_cast<HWND>(editor.frame.parent()));
    EXPECT_EQ(editor.frame.heldByModule(), 0u);
}

// Two copies of the module in one process (a host that finds the plug-in in two folders): each
// registers its own window class, and each class goes when its module is unloaded.
TEST(EditorWindowClass, EachCopyOfTheModuleHasItsOwnAndLetsItGoAtExit)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "glimmerhorn-module-copy";
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "GlimmerhornCopy.vst3";
    std::filesystem::copy_file(std::filesystem::u8path(modulePath()), copy,
                               std::filesystem::copy_options::overwrite_existing);

    std::wstring names[2];
    HINSTANCE instances[2] = {};
    {
        LoadedModule modules[2] = {LoadedModule(modulePath()), LoadedModule(copy.u8string())};
        IPluginFactory* factories[2] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(modules[i].loaded()) << modules[i].error();
            factories[i] = modules[i].getFactory();
            ASSERT_NE(factories[i], nullptr);
        }
        {
            PluginInstance first(*factories[0]);
            PluginInstance second(*factories[1]);
            OpenEditor editors[2] = {OpenEditor(*first.controller, nullptr),
                                     OpenEditor(*second.controller, nullptr)};
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(editors[i].ok());
                editors[i].frame.run(50ms);
                const HWND child = childOf(editors[i].frame);
                wchar_t name[256] = {};
                GetClassNameW(child, name, 256);
                names[i] = name;
                instances[i] =
                    reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(child, GWLP_HINSTANCE));
            }
            EXPECT_NE(names[0], names[1]);
            EXPECT_NE(instances[0], instances[1]);
        }
        // The windows are gone, the modules still loaded: the classes stay for the next view.
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(GetClassInfoExW(instances[i], names[i].c_str(), &info));
        for (IPluginFactory* factory : factories)
            factory->release();
    }
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(GetClassInfoExW(instances[i], names[i].c_str(), &info))
            << "the class outlived its module";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(EditorWindow, APresetSavedUnderATypedNameLandsInTheUsersFolder)
{
    glimmerhorn::test::SettingsFolder settings;
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    editor.frame.run(100ms);
    Pointer pointer(editor.frame);
    const HWND child = childOf(editor.frame);
    const HWND focusBefore = GetFocus();

    // SAVE opens the dialog, which takes the keyboard.
    pointer.click(690, 33);
    EXPECT_EQ(GetFocus(), child);
    // A name typed as keys and as input-method text: a non-ASCII letter, and one beyond the
    // 16-bit range whose two UTF-16 halves arrive as two messages.
    pressKey(editor.frame, 'K');
    typeText(editor.frame, u"eys \u00E9");
    pressKey(editor.frame, '1');
    typeText(editor.frame, u"\U0001D11E");
    editor.frame.run(100ms);
    EXPECT_TRUE(Screenshot(child, L"editor-save-dialog.png").saved());
    pressKey(editor.frame, VK_RETURN);

    const std::string name = "keys \xC3\xA9"
                             "1\xF0\x9D\x84\x9E";
    const std::filesystem::path file = settings.presets() / std::filesystem::u8path(name + ".glh");
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "files there: " << [&] {
        std::string list;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(settings.presets(), ignored))
            list += entry.path().filename().u8string() + " ";
        return list;
    }();
    EXPECT_EQ(textOf(file).rfind("# Glimmerhorn preset\n", 0), 0u);
    EXPECT_NE(GetFocus(), child) << "the keyboard goes back when the dialog closes";
    if (focusBefore != nullptr) {
        EXPECT_EQ(GetFocus(), focusBefore);
    }
    // Closed, the dialog leaves the host its keys: from the window, should it still get them,
    // on to the host's window; through the view's key calls as not taken.
    editor.frame.run(300ms); // no copy of Enter's release any more
    const size_t passedBefore = editor.frame.keysPassedOn();
    PostMessageW(child, WM_KEYDOWN, VK_SPACE, 1 | LPARAM(MapVirtualKeyW(VK_SPACE, 0)) << 16);
    editor.frame.run(30ms);
    EXPECT_EQ(editor.frame.keysPassedOn(), passedBefore + 1) << "the space bar went on";
    EXPECT_EQ(editor.view->onKeyDown(u' ', kVirtualKeySpace, 0), kResultFalse);
}

} // namespace
} // namespace vst3host
