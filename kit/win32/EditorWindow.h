// An editor's Win32 window: a child of the host's parent window (the HWND a host passes), with
// messages turned into the editor's events and a back buffer drawn with the GDI+ canvas that is
// only redrawn when something asked for a repaint.
//
// Messages arrive through the host's message loop on the thread that made the window; a 16 ms
// timer of the window's own calls the editor's idle. The window class is registered once per
// module under a name made of the caller's prefix and the module's address, so two copies of a
// plug-in in one process never share it; releaseWindowClass() at module exit unregisters it
// once no window of it is left.
#pragma once

#include "kit/ui/KeyEcho.h"
#include "kit/ui/UI.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit::win32 {

class EditorWindow {
  public:
    // Told before and after each message the window handles: an owner the editor's calls may
    // make its host let go of keeps itself alive in between.
    class Keeper {
      public:
        virtual void hold() = 0;
        virtual void letGo() = 0;

      protected:
        ~Keeper() = default;
    };

    // A shown child of `parent` (an HWND) with the editor's current size; null when the
    // parent is no window or the window cannot be made.
    static std::unique_ptr<EditorWindow>
    create(void* parent, kit::ui::UI& ui, const wchar_t* classPrefix, Keeper* keeper = nullptr);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // The HWND.
    void* window() const { return window_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Resizes the native window and its back buffer; redrawn on the next paint.
    void resize(uint32_t width, uint32_t height);
    void repaint();
    // Takes the keyboard for a text field; never done on its own, so the host keeps its keys
    // until then. Keys the editor does not take go on to the parent window.
    void takeFocus();
    // Hands the keyboard back to the window that had it before takeFocus, if we still hold it.
    void releaseFocus();
    // The editor events go to from now on.
    void setUi(kit::ui::UI& ui);

    // Frames drawn so far (an editor nothing changes draws none).
    uint64_t framesRendered() const { return framesRendered_; }

    // The two halves of a key delivered both ways (see kit::ui::KeyEcho).
    std::optional<bool> windowCopyOf(uint32_t key, bool press)
    {
        return echo_.windowCopyOf(key, press);
    }
    void forwardedByHost(uint32_t key, bool press) { echo_.hostDelivered(key, press); }
    // True if the window delivered a wheel step moments ago.
    bool scrolledRecently() const;
    // The pointer's last position in the window, in pixels.
    kit::ui::Point pointer() const { return pointer_; }

    // At module exit: the window class goes now, or with the last window still open.
    static void releaseWindowClass();

    // The content scale of the display a window is on (its DPI over 96); 1 where the system
    // cannot tell.
    static double scaleOf(void* window);

    // The window procedure's way in; not for callers.
    intptr_t handle(unsigned message, uintptr_t wParam, intptr_t lParam);

  private:
    EditorWindow(kit::ui::UI& ui, Keeper* keeper);

    void paint();
    bool render();
    void dropBuffer();
    void mouseButton(uint32_t button, bool press, intptr_t lParam, uintptr_t wParam);
    void captureLost();
    bool wheel(uintptr_t wParam, intptr_t lParam, bool horizontal);
    bool keyDown(unsigned message, uintptr_t wParam, intptr_t lParam);
    bool keyUp(uintptr_t wParam, intptr_t lParam);
    bool character(uint32_t unit, bool* complete);
    bool typeCharacter(uint32_t c, uint32_t mod);
    void passOn(unsigned message, uintptr_t wParam, intptr_t lParam);
    void giveFocusBack(void* window);

    struct Native; // Win32 handles, kept out of this header
    std::unique_ptr<Native> native_;
    void* window_ = nullptr;
    void* parent_ = nullptr;
    kit::ui::UI* ui_;
    Keeper* keeper_;

    uint32_t width_;
    uint32_t height_;
    bool renderPending_ = true;
    uint64_t framesRendered_ = 0;

    kit::ui::Point pointer_;
    uint32_t buttonsDown_ = 0;
    int64_t lastScrollMillis_ = -1000;
    uint32_t highSurrogate_ = 0;
    void* focusBefore_ = nullptr;
    bool focusTaken_ = false;
    kit::ui::KeyEcho echo_;
};

} // namespace kit::win32
