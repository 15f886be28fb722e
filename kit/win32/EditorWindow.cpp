#include "kit/win32/EditorWindow.h"

#include "kit/gdiplus/GdiplusCanvas.h"
#include "kit/gdiplus/Session.h"
#include "kit/ui/Utf8.h"

#include <windows.h>
#include <windowsx.h>
// GDI+ needs the Windows headers first.
#include <gdiplus.h>

#include <algorithm>
#include <cwchar>
#include <mutex>

namespace kit::win32 {

using namespace Gdiplus::DllExports;

struct EditorWindow::Native {
    HDC memory = nullptr;
    HBITMAP buffer = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    int bufferWidth = 0;
    int bufferHeight = 0;
};

namespace {

constexpr UINT_PTR kIdleTimer = 1;
constexpr UINT kIdleMilliseconds = 16;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// This module's instance: the window class belongs to it, not to the host's program.
HINSTANCE moduleInstance()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

// The module's window class: registered with the first window, unregistered at module exit
// or, if a window is still open then, with the last one.
class WindowClass {
  public:
    static WindowClass& instance()
    {
        static WindowClass windowClass;
        return windowClass;
    }

    // The class name for a new window, registered if need be; empty on failure.
    std::wstring acquire(const wchar_t* prefix)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (name_.empty()) {
            wchar_t address[32];
            std::swprintf(address, 32, L"%p", static_cast<void*>(moduleInstance()));
            std::wstring name = std::wstring(prefix != nullptr ? prefix : L"") + address;
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            // No CS_DBLCLKS: the editor tells double clicks apart itself.
            description.style = 0;
            description.lpfnWndProc = windowProcedure;
            description.hInstance = moduleInstance();
            description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            description.lpszClassName = name.c_str();
            if (RegisterClassExW(&description) == 0)
                return {};
            name_ = std::move(name);
        }
        exiting_ = false;
        ++windows_;
        return name_;
    }

    void windowGone()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --windows_;
        if (exiting_)
            unregister();
    }

    void moduleExits()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exiting_ = true;
        unregister();
    }

  private:
    void unregister()
    {
        if (windows_ > 0 || name_.empty())
            return;
        UnregisterClassW(name_.c_str(), moduleInstance());
        name_.clear();
    }

    std::mutex mutex_;
    std::wstring name_;
    int windows_ = 0;
    bool exiting_ = false;
};

uint32_t modifiers()
{
    uint32_t mod = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        mod |= kit::ui::kModifierShift;
    if (GetKeyState(VK_CONTROL) < 0)
        mod |= kit::ui::kModifierControl;
    if (GetKeyState(VK_MENU) < 0)
        mod |= kit::ui::kModifierAlt;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0)
        mod |= kit::ui::kModifierSuper;
    return mod;
}

// The editor's key for a virtual key: a Key for keys that are no characters, else the
// character the key types without dead keys or layers but Shift; 0 for keys the editor has
// no name for.
uint32_t keyOf(WPARAM virtualKey, uint32_t mod)
{
    using namespace kit::ui;
    switch (virtualKey) {
    case VK_BACK:
        return kKeyBackspace;
    case VK_TAB:
        return kKeyTab;
    case VK_RETURN:
        return kKeyEnter;
    case VK_ESCAPE:
        return kKeyEscape;
    case VK_DELETE:
        return kKeyDelete;
    case VK_LEFT:
        return kKeyLeft;
    case VK_UP:
        return kKeyUp;
    case VK_RIGHT:
        return kKeyRight;
    case VK_DOWN:
        return kKeyDown;
    case VK_PRIOR:
        return kKeyPageUp;
    case VK_NEXT:
        return kKeyPageDown;
    case VK_HOME:
        return kKeyHome;
    case VK_END:
        return kKeyEnd;
    case VK_INSERT:
        return kKeyInsert;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return kKeyShift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return kKeyControl;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return kKeyAlt;
    case VK_LWIN:
    case VK_RWIN:
        return kKeySuper;
    case VK_PACKET: // text from an input method or SendInput: WM_CHAR carries it
        return 0;
    default:
        break;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return kKeyF1 + static_cast<uint32_t>(virtualKey - VK_F1);
    // The high bit marks a dead key.
    const UINT c = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;
    if (c < 0x20)
        return 0;
    // Letters come upper case.
    if (c >= 'A' && c <= 'Z' && (mod & kModifierShift) == 0)
        return c - 'A' + 'a';
    return c;
}

kit::ui::Point pointOf(LPARAM lParam)
{
    return {static_cast<double>(GET_X_LPARAM(lParam)), static_cast<double>(GET_Y_LPARAM(lParam))};
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* editor = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (editor == nullptr || editor->window() != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return editor->handle(message, wParam, lParam);
}

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create(void* parent, kit::ui::UI& ui,
                                                   const wchar_t* classPrefix, Keeper* keeper)
{
    const auto parentWindow = static_cast<HWND>(parent);
    if (parentWindow == nullptr || !IsWindow(parentWindow))
        return nullptr;
    // GDI+ is not unloaded under its own running thread when this module goes.
    HMODULE gdiplus = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"gdiplus.dll", &gdiplus);
    if (!kit::gdiplus::startSession())
        return nullptr;
    const std::wstring className = WindowClass::instance().acquire(classPrefix);
    if (className.empty())
        return nullptr;

    std::unique_ptr<EditorWindow> editor(new EditorWindow(ui, keeper));
    editor->parent_ = parentWindow;
    // The window's user data points at the editor window from WM_NCCREATE on; window_ is set
    // before any message reaches handle().
    HWND window =
        CreateWindowExW(0, className.c_str(), L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                        0, static_cast<int>(std::max<uint32_t>(editor->width_, 1)),
                        static_cast<int>(std::max<uint32_t>(editor->height_, 1)), parentWindow,
                        nullptr, moduleInstance(), editor.get());
    if (window == nullptr) {
        WindowClass::instance().windowGone();
        return nullptr;
    }
    editor->window_ = window;
    SetTimer(window, kIdleTimer, kIdleMilliseconds, nullptr);
    ShowWindow(window, SW_SHOWNA);
    return editor;
}

EditorWindow::EditorWindow(kit::ui::UI& ui, Keeper* keeper)
    : native_(std::make_unique<Native>()), ui_(&ui), keeper_(keeper), width_(ui.getWidth()),
      height_(ui.getHeight())
{
}

EditorWindow::~EditorWindow()
{
    const auto window = static_cast<HWND>(window_);
    // No message reaches this object from here on (handing the focus back sends some, and the
    // keeper may be on its way out already).
    window_ = nullptr;
    if (window != nullptr)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // The host may have destroyed its parent window, and ours with it, already.
    if (window != nullptr && IsWindow(window)) {
        giveFocusBack(window);
        KillTimer(window, kIdleTimer);
        if (GetCapture() == window)
            ReleaseCapture();
        DestroyWindow(window);
    }
    dropBuffer();
    WindowClass::instance().windowGone();
}

void EditorWindow::releaseWindowClass()
{
    WindowClass::instance().moduleExits();
}

double EditorWindow::scaleOf(void* window)
{
    // Windows 10 1607 and later; looked up so that older systems still load the module.
    using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowCall>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = 0;
    if (getDpiForWindow != nullptr && window != nullptr)
        dpi = getDpiForWindow(static_cast<HWND>(window));
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

void EditorWindow::resize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || (width == width_ && height == height_))
        return;
    width_ = width;
    height_ = height;
    SetWindowPos(static_cast<HWND>(window_), nullptr, 0, 0, static_cast<int>(width),
                 static_cast<int>(height), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    repaint();
}

void EditorWindow::repaint()
{
    renderPending_ = true;
    InvalidateRect(static_cast<HWND>(window_), nullptr, FALSE);
}

void EditorWindow::setUi(kit::ui::UI& ui)
{
    ui_ = &ui;
    repaint();
}

void EditorWindow::takeFocus()
{
    const auto window = static_cast<HWND>(window_);
    HWND current = GetFocus();
    if (current != window) {
        focusBefore_ = current;
        SetFocus(window);
    }
    focusTaken_ = true;
}

void EditorWindow::releaseFocus()
{
    if (window_ != nullptr)
        giveFocusBack(static_cast<HWND>(window_));
}

void EditorWindow::giveFocusBack(void* window)
{
    if (!focusTaken_)
        return;
    focusTaken_ = false;
    // The user may have moved on to another window meanwhile: that one keeps it.
    if (GetFocus() == static_cast<HWND>(window)) {
        const auto before = static_cast<HWND>(focusBefore_);
        SetFocus(before != nullptr && IsWindow(before) ? before : static_cast<HWND>(parent_));
    }
    focusBefore_ = nullptr;
}

bool EditorWindow::scrolledRecently() const
{
    return kit::ui::KeyEcho::nowMillis() - lastScrollMillis_ < 100;
}

// ---- Drawing ------------------------------------------------------------------------------

void EditorWindow::dropBuffer()
{
    Native& n = *native_;
    if (n.memory != nullptr) {
        SelectObject(n.memory, n.previous);
        DeleteDC(n.memory);
    }
    if (n.buffer != nullptr)
        DeleteObject(n.buffer);
    n = Native{};
}

// Draws the editor into the back buffer: a top-down 32-bit DIB that GDI+ draws into as a
// premultiplied bitmap over the same memory, so the window gets exactly the pixels of the
// editor's pictures in memory.
bool EditorWindow::render()
{
    Native& n = *native_;
    const auto w = static_cast<int>(std::max<uint32_t>(width_, 1));
    const auto h = static_cast<int>(std::max<uint32_t>(height_, 1));
    if (n.buffer != nullptr && (n.bufferWidth != w || n.bufferHeight != h))
        dropBuffer();
    if (n.buffer == nullptr) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        n.buffer = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &n.bits, nullptr, 0);
        if (n.buffer == nullptr)
            return false;
        n.memory = CreateCompatibleDC(nullptr);
        n.previous = SelectObject(n.memory, n.buffer);
        n.bufferWidth = w;
        n.bufferHeight = h;
        renderPending_ = true;
    }
    if (!renderPending_)
        return true;
    renderPending_ = false;
    GdiFlush();
    auto* pixels = static_cast<uint32_t*>(n.bits);
    std::fill(pixels, pixels + size_t(w) * size_t(h), 0xFF000000u);
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::GpGraphics* graphics = nullptr;
    if (GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(n.bits),
                                  &bitmap) == Gdiplus::Ok &&
        GdipGetImageGraphicsContext(bitmap, &graphics) == Gdiplus::Ok) {
        {
            // The editor covers the whole window itself (its background reaches past the
            // layout).
            kit::gdiplus::GdiplusCanvas canvas(graphics);
            ui_->display(canvas);
        }
        GdipFlush(graphics, Gdiplus::FlushIntentionSync);
        ++framesRendered_;
    }
    if (graphics != nullptr)
        GdipDeleteGraphics(graphics);
    if (bitmap != nullptr)
        GdipDisposeImage(bitmap);
    return true;
}

void EditorWindow::paint()
{
    const auto window = static_cast<HWND>(window_);
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (dc != nullptr && render()) {
        const Native& n = *native_;
        // The finished frame goes to the window in one copy.
        BitBlt(dc, 0, 0, n.bufferWidth, n.bufferHeight, n.memory, 0, 0, SRCCOPY);
    }
    EndPaint(window, &paint);
}

// ---- Messages -----------------------------------------------------------------------------

intptr_t EditorWindow::handle(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    const auto window = static_cast<HWND>(window_);
    // The editor's calls may make the host let go of us; the keeper holds on till we return.
    Keeper* keeper = keeper_;
    if (keeper != nullptr)
        keeper->hold();
    LRESULT result = 0;
    bool handled = true;
    switch (message) {
    case WM_ERASEBKGND:
        result = 1; // the buffer covers every pixel
        break;
    case WM_PAINT:
        paint();
        break;
    case WM_TIMER:
        if (wParam == kIdleTimer) {
            ui_->uiIdle();
            if (window_ != nullptr && renderPending_)
                InvalidateRect(window, nullptr, FALSE);
        } else {
            handled = false;
        }
        break;
    case WM_MOUSEMOVE: {
        kit::ui::MotionEvent motion;
        motion.mod = modifiers();
        motion.time = static_cast<uint32_t>(GetMessageTime());
        motion.pos = pointOf(lParam);
        pointer_ = motion.pos;
        ui_->onMotion(motion);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        mouseButton(1, message == WM_LBUTTONDOWN, lParam, wParam);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        mouseButton(2, message == WM_MBUTTONDOWN, lParam, wParam);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        mouseButton(3, message == WM_RBUTTONDOWN, lParam, wParam);
        break;
    case WM_CAPTURECHANGED:
        captureLost();
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        handled = wheel(wParam, lParam, message == WM_MOUSEHWHEEL);
        break;
    case WM_GETDLGCODE:
        // Hosts with dialog-style windows keep Tab, Enter and arrows for their own navigation
        // unless the window wants every key.
        result = DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!keyDown(message, wParam, lParam))
            passOn(message, wParam, lParam);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!keyUp(wParam, lParam))
            passOn(message, wParam, lParam);
        break;
    case WM_CHAR: {
        bool complete = true;
        if (!character(static_cast<uint32_t>(wParam), &complete) && complete)
            passOn(message, wParam, lParam);
        break;
    }
    default:
        handled = false;
        break;
    }
    if (!handled)
        result = DefWindowProcW(window, message, wParam, lParam);
    if (keeper != nullptr)
        keeper->letGo(); // may destroy this object
    return result;
}

void EditorWindow::mouseButton(uint32_t button, bool press, intptr_t lParam, uintptr_t)
{
    const auto window = static_cast<HWND>(window_);
    const uint32_t bit = 1u << button;
    // Every drag (a knob, the resize corner) goes on outside the window until the release.
    if (press) {
        if (buttonsDown_ == 0)
            SetCapture(window);
        buttonsDown_ |= bit;
    } else {
        if ((buttonsDown_ & bit) == 0)
            return; // pressed elsewhere, or released already when the capture went
        buttonsDown_ &= ~bit;
    }
    kit::ui::MouseEvent mouse;
    mouse.mod = modifiers();
    mouse.time = static_cast<uint32_t>(GetMessageTime());
    mouse.button = button;
    mouse.press = press;
    mouse.pos = pointOf(lParam);
    pointer_ = mouse.pos;
    ui_->onMouse(mouse);
    if (!press && buttonsDown_ == 0 && window_ != nullptr && GetCapture() == window)
        ReleaseCapture();
}

// Someone else took the mouse mid-drag (a host's menu, another window): the editor hears the
// buttons go up where the pointer was, so no gesture stays open.
void EditorWindow::captureLost()
{
    for (uint32_t button = 1; button <= 3 && buttonsDown_ != 0; ++button) {
        const uint32_t bit = 1u << button;
        if ((buttonsDown_ & bit) == 0)
            continue;
        buttonsDown_ &= ~bit;
        kit::ui::MouseEvent mouse;
        mouse.mod = modifiers();
        mouse.time = static_cast<uint32_t>(GetMessageTime());
        mouse.button = button;
        mouse.press = false;
        mouse.pos = pointer_;
        ui_->onMouse(mouse);
    }
}

bool EditorWindow::wheel(uintptr_t wParam, intptr_t lParam, bool horizontal)
{
    // Wheel messages carry screen coordinates.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(static_cast<HWND>(window_), &at);
    kit::ui::ScrollEvent scroll;
    scroll.mod = modifiers();
    scroll.time = static_cast<uint32_t>(GetMessageTime());
    scroll.pos = {static_cast<double>(at.x), static_cast<double>(at.y)};
    const double steps = GET_WHEEL_DELTA_WPARAM(wParam) / static_cast<double>(WHEEL_DELTA);
    // Positive: away from the user, or to the right.
    if (horizontal)
        scroll.delta.x = steps;
    else
        scroll.delta.y = steps;
    pointer_ = scroll.pos;
    lastScrollMillis_ = kit::ui::KeyEcho::nowMillis();
    return ui_->onScroll(scroll);
}

// WM_CHAR that TranslateMessage queued for this key already waits in the queue: it is taken
// here, so the key and its text are one delivery (counted once, passed on together).
bool EditorWindow::keyDown(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    const auto window = static_cast<HWND>(window_);
    kit::ui::KeyboardEvent keyboard;
    keyboard.mod = modifiers();
    keyboard.time = static_cast<uint32_t>(GetMessageTime());
    keyboard.press = true;
    keyboard.keycode = static_cast<uint32_t>((lParam >> 16) & 0x1FF);
    keyboard.key = keyOf(wParam, keyboard.mod);
    if (keyboard.key == 0)
        return message == WM_KEYDOWN && wParam == VK_PACKET; // its WM_CHAR follows
    // The host forwarded this key a moment ago: this copy and its text are spent.
    const bool copy = echo_.hostCopyOf(keyboard.key, true);
    MSG text{};
    const UINT charMessage = message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    uint32_t units[2] = {};
    int count = 0;
    while (count < 2 && PeekMessageW(&text, window, charMessage, charMessage, PM_REMOVE))
        units[count++] = static_cast<uint32_t>(text.wParam);
    if (copy)
        return true;

    bool taken = ui_->onKeyboard(keyboard);
    if (window_ == nullptr)
        return true;
    if (charMessage == WM_CHAR && (keyboard.mod & kit::ui::kModifierControl) == 0) {
        for (int i = 0; i < count; ++i) {
            bool complete = true;
            taken = character(units[i], &complete) || taken;
        }
    }
    echo_.windowDelivered(keyboard.key, true, taken);
    if (!taken) {
        passOn(message, wParam, lParam);
        for (int i = 0; i < count; ++i)
            passOn(charMessage, units[i], lParam);
        return true;
    }
    return true;
}

bool EditorWindow::keyUp(uintptr_t wParam, intptr_t lParam)
{
    kit::ui::KeyboardEvent keyboard;
    keyboard.mod = modifiers();
    keyboard.time = static_cast<uint32_t>(GetMessageTime());
    keyboard.press = false;
    keyboard.keycode = static_cast<uint32_t>((lParam >> 16) & 0x1FF);
    keyboard.key = keyOf(wParam, keyboard.mod);
    if (keyboard.key == 0)
        return wParam == VK_PACKET;
    if (echo_.hostCopyOf(keyboard.key, false))
        return true;
    const bool taken = ui_->onKeyboard(keyboard);
    echo_.windowDelivered(keyboard.key, false, taken);
    return taken;
}

// One UTF-16 unit of typed text; a high surrogate waits for its low half (`complete` false).
bool EditorWindow::character(uint32_t unit, bool* complete)
{
    *complete = true;
    if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate_ = unit;
        *complete = false;
        return false;
    }
    uint32_t c = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (highSurrogate_ == 0)
            return false;
        c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
    }
    highSurrogate_ = 0;
    return typeCharacter(c, modifiers());
}

bool EditorWindow::typeCharacter(uint32_t c, uint32_t mod)
{
    if (!kit::ui::isTextCharacter(c) || (mod & kit::ui::kModifierControl) != 0)
        return false;
    kit::ui::CharacterInputEvent input;
    input.mod = mod;
    input.time = static_cast<uint32_t>(GetMessageTime());
    input.character = c;
    kit::ui::encodeUtf8(c, input.string);
    return ui_->onCharacterInput(input);
}

// A key the editor left goes to the host's window, as if we had never had the focus.
void EditorWindow::passOn(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    if (window_ != nullptr && parent_ != nullptr && IsWindow(static_cast<HWND>(parent_)))
        SendMessageW(static_cast<HWND>(parent_), message, wParam, lParam);
}

} // namespace kit::win32
