// The editor base: what an editor may ask of its window and host, and the events and
// notifications it overrides. Free of any plug-in format and any window system: a window
// back end (kit/x11, later kit/win32) delivers events and draws through a Canvas, and the
// format layer (the VST 3 view) carries parameter and state traffic through UI::Host.
//
// Everything here runs on the editor thread, one call at a time.
#pragma once

#include "kit/ui/Canvas.h"

#include <cstdint>
#include <memory>

namespace kit::ui {

enum Modifier : uint32_t {
    kModifierShift = 1u << 0,
    kModifierControl = 1u << 1,
    kModifierAlt = 1u << 2,
    kModifierSuper = 1u << 3,
};

// Keys that are not characters; printable keys are their Unicode code point.
enum Key : uint32_t {
    kKeyBackspace = 0x08,
    kKeyTab = 0x09,
    kKeyEnter = 0x0D,
    kKeyEscape = 0x1B,
    kKeyDelete = 0x7F,
    kKeyF1 = 0xE000,
    kKeyLeft = 0xE100,
    kKeyUp,
    kKeyRight,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
    kKeyHome,
    kKeyEnd,
    kKeyInsert,
    kKeyShift,
    kKeyControl,
    kKeyAlt,
    kKeySuper,
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct BaseEvent {
    uint32_t mod = 0;  // Modifier bits
    uint32_t time = 0; // milliseconds, window system clock
};

struct MouseEvent : BaseEvent {
    uint32_t button = 0; // 1 left, 2 middle, 3 right
    bool press = false;
    Point pos; // window pixels
};

struct MotionEvent : BaseEvent {
    Point pos;
};

struct ScrollEvent : BaseEvent {
    Point pos;
    Point delta; // positive y: away from the user (up)
};

struct KeyboardEvent : BaseEvent {
    bool press = false;
    uint32_t key = 0;     // Key or code point
    uint32_t keycode = 0; // window system code
};

struct CharacterInputEvent : BaseEvent {
    uint32_t keycode = 0;
    uint32_t character = 0; // Unicode code point
    char string[8] = {};    // UTF-8, NUL-terminated
};

class UI {
  public:
    // What the editor's surroundings supply; implemented by the format and window layers.
    class Host {
      public:
        virtual ~Host() = default;
        virtual void editParameter(uint32_t index, bool started) = 0;
        virtual void setParameterValue(uint32_t index, float value) = 0;
        virtual void setState(const char* key, const char* value) = 0;
        // The window's size in pixels changes; the host may refuse or adjust it.
        virtual void setSize(uint32_t width, uint32_t height) = 0;
        virtual void repaint() = 0;
        virtual void requestFocus() = 0;
        // Hands the keyboard back to whoever had it before requestFocus (a closed text field).
        virtual void releaseFocus() {}
    };

    // width and height: the initial window size in pixels; scaleFactor: the system's.
    UI(uint32_t width, uint32_t height, double scaleFactor);
    virtual ~UI();

    UI(const UI&) = delete;
    UI& operator=(const UI&) = delete;

    // ---- For the editor ------------------------------------------------------------------
    uint32_t getWidth() const { return width_; }
    uint32_t getHeight() const { return height_; }
    double getScaleFactor() const { return scaleFactor_; }
    void setSize(uint32_t width, uint32_t height);
    void setGeometryConstraints(uint32_t minimumWidth, uint32_t minimumHeight, bool keepAspectRatio,
                                bool automaticallyScale = false,
                                bool resizeNowIfAutoScaling = true);
    void repaint();
    void editParameter(uint32_t index, bool started);
    void setParameterValue(uint32_t index, float value);
    void setState(const char* key, const char* value);
    // The keyboard for a text field, and back when it closes; nothing asks at window creation,
    // so the host's own keys keep working until the user opens one.
    void requestFocus();
    void releaseFocus();
    // The canvas of the frame being drawn; valid inside onNanoDisplay only.
    Canvas& canvas() { return *canvas_; }
    // Makes the built-in fonts known to the canvas under their names.
    void loadSharedResources() {}

    // ---- Overridden by the editor --------------------------------------------------------
    virtual void onNanoDisplay() = 0;
    virtual bool onMouse(const MouseEvent&) { return false; }
    virtual bool onMotion(const MotionEvent&) { return false; }
    virtual bool onScroll(const ScrollEvent&) { return false; }
    virtual bool onKeyboard(const KeyboardEvent&) { return false; }
    virtual bool onCharacterInput(const CharacterInputEvent&) { return false; }
    virtual void parameterChanged(uint32_t index, float value) = 0;
    virtual void stateChanged(const char* /*key*/, const char* /*value*/) {}
    virtual void uiIdle() {}

    // ---- For the window and format layers ------------------------------------------------
    struct Constraints {
        uint32_t minimumWidth = 0;
        uint32_t minimumHeight = 0;
        bool keepAspectRatio = false;
    };
    const Constraints& constraints() const { return constraints_; }
    // The window was resized (by the host or after setSize): only records the new size.
    void windowResized(uint32_t width, uint32_t height);
    void setScaleFactor(double scaleFactor) { scaleFactor_ = scaleFactor; }
    void attachHost(Host* host) { host_ = host; }
    // Draws one frame on the canvas (calls onNanoDisplay).
    void display(Canvas& canvas);

  private:
    uint32_t width_;
    uint32_t height_;
    double scaleFactor_;
    Constraints constraints_;
    Host* host_ = nullptr;
    Canvas* canvas_ = nullptr;
};

// Creates the program's editor; carried in the module description.
using UIFactory = std::unique_ptr<UI> (*)(double scaleFactor);

} // namespace kit::ui
