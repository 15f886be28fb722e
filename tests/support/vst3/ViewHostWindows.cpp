/*
 * Puts up a real top-level window that stands in for the host around a plug-in's editor view,
 * answers the view's resize requests and pumps messages. The window is kept in parent_, and this
 * object's address in the window's user data, which is how the window procedure gets back to it to
 * count keys. Queued messages are dispatched by run and runUntil, so a test has to call one of
 * them, on the thread that made the window, before it looks for an effect.
 */
#include "tests/support/vst3/ViewHost.h"

#include <windows.h>

#include <algorithm>

namespace vst3host {

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
        // The user data is null until the constructor fills it in, after CreateWindowExW has
        // returned, so a message sent during creation finds no frame.
        if (auto* frame = reinterpret_cast<ViewFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            frame->countKey();
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* frameClass()
{
    // The static's initialiser runs once, so the class is registered once per process however many
    // frames are made.
    static const wchar_t* name = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = frameProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Dark grey: where the editor draws nothing, the parent shows through.
        description.hbrBackground = CreateSolidBrush(RGB(0x20, 0x20, 0x20));
        description.lpszClassName = L"vst3host.frame";
        RegisterClassExW(&description);
        return L"vst3host.frame";
    }();
    return name;
}

// The outer size of a window whose client area is width x height.
SIZE outerSize(int width, int height)
{
    // The rectangle grows outwards from the client area, so left and top go negative. With borders
    // of 8, a width of 800 becomes -8 to 808, an outer width of 816.
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

ViewFrame::ViewFrame(DisplayHandle, int width, int height)
{
    const SIZE outer = outerSize(width, height);
    HWND window = CreateWindowExW(0, frameClass(), L"vst3host", kStyle, 0, 0, outer.cx, outer.cy,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    parent_ = window;
    if (window == nullptr)
        return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    run(std::chrono::milliseconds(20));
}

ViewFrame::~ViewFrame()
{
    if (parent_ != nullptr)
        DestroyWindow(static_cast<HWND>(parent_));
    // A limit of zero still empties the queue once, since runUntil pumps before it looks at the
    // clock.
    run(std::chrono::milliseconds(0));
}

tresult KIT_VST3_CALL ViewFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // Recorded before the answer is chosen, so refused and silent requests are counted too.
    resizeRequests.push_back(*newSize);
    switch (resizeAnswer) {
    case ResizeAnswer::Refuse:
        return kResultFalse;
    case ResizeAnswer::Silent:
        return kResultOk;
    case ResizeAnswer::CallOnSize:
        break;
    }
    // The parent takes its new size before the view is told. The view gets a copy, so it cannot
    // change the caller's rectangle.
    resizeParent(newSize->right - newSize->left, newSize->bottom - newSize->top);
    ViewRect rect = *newSize;
    return view->onSize(&rect);
}

void ViewFrame::resizeParent(int width, int height)
{
    const SIZE outer = outerSize(width, height);
    SetWindowPos(static_cast<HWND>(parent_), nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

size_t ViewFrame::childWindows() const
{
    // Walks the direct children only; windows nested inside them are not counted.
    size_t count = 0;
    for (HWND child = GetWindow(static_cast<HWND>(parent_), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

void ViewFrame::run(std::chrono::milliseconds duration)
{
    runUntil([] { return false; }, duration);
}

bool ViewFrame::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Tested after the queue is drained and before the deadline, so the condition is checked
        // at least once even with a limit of zero.
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        // Wakes for a message or after 5 ms at most, so a condition that changes without a message
        // is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 5)),
                                  QS_ALLINPUT);
    }
}

} // namespace vst3host
