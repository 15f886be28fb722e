// An editor's X11 window: a child of the host's parent window (the id the host passes for
// the "X11EmbedWindowID" platform), with events turned into the editor's events and a back
// buffer that is only redrawn when something asked for a repaint.
//
// No thread and no timer of its own: the owner watches descriptor() in the host's run loop
// and calls processEvents() when it is readable, and calls idle() about 60 times a second.
// Everything runs on the editor thread.
#pragma once

#include "kit/ui/KeyEcho.h"
#include "kit/ui/UI.h"
#include "kit/x11/Connection.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace kit::x11 {

class EditorWindow final : private Connection::Listener {
  public:
    // Draws one frame of the editor into a context of the window's size in pixels.
    class Painter {
      public:
        virtual void paint(cairo_t* context, uint32_t width, uint32_t height) = 0;

      protected:
        ~Painter() = default;
    };

    // A mapped child of `parent` with the editor's current size; null when no X server can
    // be reached or the parent does not exist.
    static std::unique_ptr<EditorWindow> create(unsigned long parent, kit::ui::UI& ui,
                                                Painter& painter);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    int descriptor() const { return connection_->descriptor(); }
    ::Window window() const { return window_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Reads and hands out every queued event (of every editor window of this process).
    void processEvents();
    // Events, the editor's idle callback, then a redraw if one is pending.
    void idle();

    // Resizes the native window and its back buffer; the next idle redraws.
    void resize(uint32_t width, uint32_t height);
    void repaint() { renderPending_ = true; }
    // Takes the keyboard (X input focus, reverting to the parent; an XEmbed embedder is asked
    // as well) for a text field; never done on its own, so the host keeps its keys until then.
    void takeFocus();
    // Hands the keyboard back to the window that had it before takeFocus, if we still hold it.
    void releaseFocus();

    // The editor events go to from now on (a host's new scale factor makes a new editor).
    void setUi(kit::ui::UI& ui)
    {
        ui_ = &ui;
        renderPending_ = true;
    }

    // Frames drawn through the painter so far (an editor nothing changes draws none).
    uint64_t framesRendered() const { return framesRendered_; }

    // Hosts may deliver a key both to the window and through the plug-in view, in either order;
    // it counts once. A key the host forwards: if the window delivered it moments ago, whether
    // the editor took it then (and the copy is spent), else nothing.
    std::optional<bool> windowCopyOf(uint32_t key, bool press)
    {
        return echo_.windowCopyOf(key, press);
    }
    // A key the host forwarded and the editor was given: the window drops its own copy should
    // one follow moments later.
    void forwardedByHost(uint32_t key, bool press) { echo_.hostDelivered(key, press); }
    // True if the X window delivered a wheel step moments ago (same reason).
    bool scrolledRecently() const;
    // The pointer's last position in the window, in pixels.
    kit::ui::Point pointer() const { return pointer_; }

  private:
    EditorWindow(std::shared_ptr<Connection> connection, ::Window parent, ::Window window,
                 Visual* visual, kit::ui::UI& ui, Painter& painter);

    void handleEvent(XEvent& event) override;
    void handleButton(const XButtonEvent& event);
    void handleMotion(XEvent& event);
    void handleKey(XKeyEvent& event);
    void handleClientMessage(const XClientMessageEvent& event);
    bool typeText(const char* text, int length, const kit::ui::KeyboardEvent& key);
    void present();
    bool ensureBackBuffer();

    std::shared_ptr<Connection> connection_;
    ::Window parent_;
    ::Window window_;
    XIC inputContext_ = nullptr;
    // The XEmbed embedder, once it told us (0 for hosts that do not speak XEmbed).
    ::Window embedder_ = 0;
    // Who had the keyboard before takeFocus.
    ::Window focusBefore_ = 0;
    bool focusTaken_ = false;
    Visual* visual_;
    kit::ui::UI* ui_;
    Painter& painter_;

    uint32_t width_;
    uint32_t height_;
    cairo_surface_t* backBuffer_ = nullptr;
    cairo_surface_t* windowSurface_ = nullptr;
    bool renderPending_ = true;
    bool copyPending_ = false;
    bool exposed_ = false;
    uint64_t framesRendered_ = 0;

    kit::ui::Point pointer_;
    int64_t lastScrollMillis_ = -1000;
    kit::ui::KeyEcho echo_;
};

} // namespace kit::x11
