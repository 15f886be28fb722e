/*
 * Runs one child window on the shared X connection: its events become the editor's events, and the
 * editor's frames reach it through a cairo back buffer. idle() drives the cycle: it dispatches
 * queued events, which come back through handleEvent(), lets the editor do its idle work, then
 * calls present() if a flag is set. renderPending_ means the picture itself is stale, copyPending_
 * that only the window's copy of it is. Keys also pass through echo_, so one that arrives by two
 * routes is acted on once. X requests run under an ErrorTrap, because the host can destroy the
 * windows at any time.
 */
#include "kit/x11/EditorWindow.h"

#include "kit/ui/Utf8.h"
#include "kit/x11/ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <vector>

namespace kit::x11 {

namespace {

// XEmbed: the info property's flag asking the embedder to map us, and the message that tells
// us we were embedded.
constexpr long kXembedVersion = 0;
constexpr long kXembedMapped = 1;
constexpr long kXembedEmbeddedNotify = 0;
// Sent rather than received: takeFocus() asks the embedder for the keyboard with it.
constexpr long kXembedRequestFocus = 3;

// The constructor may widen this set with events the input method needs.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask | PropertyChangeMask;

int64_t monotonicMillis()
{
    return kit::ui::KeyEcho::nowMillis();
}

// X reports the state from just before the event, so the press of Shift itself comes without the
// Shift bit. Bits not tested here, such as Caps Lock, are dropped.
uint32_t modifiersOf(unsigned int state)
{
    uint32_t mod = 0;
    if ((state & ShiftMask) != 0)
        mod |= kit::ui::kModifierShift;
    if ((state & ControlMask) != 0)
        mod |= kit::ui::kModifierControl;
    if ((state & Mod1Mask) != 0)
        mod |= kit::ui::kModifierAlt;
    if ((state & Mod4Mask) != 0)
        mod |= kit::ui::kModifierSuper;
    return mod;
}

// The editor's key for a key symbol: a Key for keys that are no characters, else the
// character's code point; 0 for keys the editor has no name for.
uint32_t keyOf(KeySym symbol)
{
    using namespace kit::ui;
    // Keypad navigation keys and left/right modifiers fold into one key each. Shift+Tab usually
    // arrives as XK_ISO_Left_Tab, so it has to count as Tab. Keypad digits have no case and give
    // 0; with an input context, handleKey() takes the key of their press from the text instead.
    switch (symbol) {
    case XK_BackSpace:
        return kKeyBackspace;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return kKeyTab;
    case XK_Return:
    case XK_KP_Enter:
        return kKeyEnter;
    case XK_Escape:
        return kKeyEscape;
    case XK_Delete:
    case XK_KP_Delete:
        return kKeyDelete;
    case XK_Left:
    case XK_KP_Left:
        return kKeyLeft;
    case XK_Up:
    case XK_KP_Up:
        return kKeyUp;
    case XK_Right:
    case XK_KP_Right:
        return kKeyRight;
    case XK_Down:
    case XK_KP_Down:
        return kKeyDown;
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return kKeyPageUp;
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return kKeyPageDown;
    case XK_Home:
    case XK_KP_Home:
        return kKeyHome;
    case XK_End:
    case XK_KP_End:
        return kKeyEnd;
    case XK_Insert:
    case XK_KP_Insert:
        return kKeyInsert;
    case XK_Shift_L:
    case XK_Shift_R:
        return kKeyShift;
    case XK_Control_L:
    case XK_Control_R:
        return kKeyControl;
    case XK_Alt_L:
    case XK_Alt_R:
        return kKeyAlt;
    case XK_Super_L:
    case XK_Super_R:
        return kKeySuper;
    default:
        break;
    }
    // Needs the editor's F keys to be consecutive: XK_F5 is XK_F1 + 4 and becomes kKeyF1 + 4.
    if (symbol >= XK_F1 && symbol <= XK_F12)
        return kKeyF1 + static_cast<uint32_t>(symbol - XK_F1);
    // Latin-1 symbols are their code points; newer symbols carry it above 0x1000000.
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF))
        return static_cast<uint32_t>(symbol);
    // For example 0x10020AC becomes 0x20AC, the euro sign; the upper bound maps to 0x10FFFF, the
    // last Unicode code point. Older symbols such as 0x6C1 (Cyrillic a) fit neither range and give
    // 0.
    if (symbol >= 0x1000100 && symbol <= 0x110FFFF)
        return static_cast<uint32_t>(symbol - 0x1000000);
    return 0;
}

// The next code point of UTF-8 text at `at`, which moves past it; 0 for a malformed sequence
// (its lead byte skipped).
uint32_t decodeUtf8(const char* text, int length, int& at)
{
    // The caller must ensure at < length; the lead byte is read unchecked.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    // The number of continuation bytes. Leads 0x80 to 0xC1 give -1, as they are continuation bytes
    // or could only start an overlong form. Leads from 0xF8 up fall into the 0xE0 case, which is
    // why the next line tests for them again; it also rejects a sequence cut off by the end of the
    // text.
    const int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF8 || at + extra > length)
        return 0;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. E2 82
    // AC starts with 2, grows to 0x82 and ends as 0x20AC.
    uint32_t c = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        // Only the lead has been passed at this point, so the next call resumes at the byte after
        // it and a valid character there is not lost.
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3Fu);
    }
    at += extra;
    return c;
}

} // namespace

std::unique_ptr<EditorWindow> EditorWindow::create(unsigned long parent, kit::ui::UI& ui,
                                                   Painter& painter)
{
    std::shared_ptr<Connection> connection = Connection::acquire();
    if (connection == nullptr || parent == 0)
        return nullptr;
    ::Display* display = connection->display();
    // X errors arrive asynchronously, and Xlib's default handler ends the process; the trap turns
    // them into a result that sync() reports.
    ErrorTrap trap(display);

    XWindowAttributes parentAttributes{};
    if (XGetWindowAttributes(display, parent, &parentAttributes) == 0 || trap.sync())
        return nullptr;

    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    // No background: the server never clears the window before we draw (no flicker on resize).
    attributes.background_pixmap = None;
    // On a resize the server keeps the old pixels anchored at the top left until the next frame is
    // copied.
    attributes.bit_gravity = NorthWestGravity;
    // Depth, visual and colormap all come from the parent, because X refuses a colormap that does
    // not match the window's visual.
    attributes.colormap = parentAttributes.colormap;
    attributes.border_pixel = 0;
    // X rejects windows of zero width or height, so an editor without a size yet gets one pixel.
    const unsigned int width = ui.getWidth() > 0 ? ui.getWidth() : 1;
    const unsigned int height = ui.getHeight() > 0 ? ui.getHeight() : 1;
    const ::Window window = XCreateWindow(
        display, parent, 0, 0, width, height, 0, parentAttributes.depth, InputOutput,
        parentAttributes.visual,
        CWEventMask | CWBackPixmap | CWBitGravity | CWColormap | CWBorderPixel, &attributes);
    // XCreateWindow hands out an id before the server has judged the request, so a nonzero window
    // alone proves nothing; the sync does.
    if (trap.sync() || window == 0)
        return nullptr;

    // Hosts that embed through XEmbed map only windows that ask for it.
    const long info[2] = {kXembedVersion, kXembedMapped};
    // Xlib takes format 32 data as an array of long even where long has 64 bits, hence the type of
    // info. The property is set before the window is mapped, so an embedder can read it by then.
    XChangeProperty(display, window, connection->atoms().xembedInfo, connection->atoms().xembedInfo,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(info), 2);
    XMapWindow(display, window);
    // No object owns the window yet, so it is destroyed by hand; the second sync collects an error
    // from that request too.
    if (trap.sync()) {
        XDestroyWindow(display, window);
        trap.sync();
        return nullptr;
    }
    return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(connection), parent, window,
                                                          parentAttributes.visual, ui, painter));
}

EditorWindow::EditorWindow(std::shared_ptr<Connection> connection, ::Window parent, ::Window window,
                           Visual* visual, kit::ui::UI& ui, Painter& painter)
    : connection_(std::move(connection)), parent_(parent), window_(window), visual_(visual),
      ui_(&ui), painter_(painter), width_(ui.getWidth()), height_(ui.getHeight())
{
    // The connection keeps a plain pointer to this object, so the object must stay at its address
    // until the destructor removes it.
    connection_->addListener(window_, *this);
    // Text through the input method: composed and non-ASCII characters as UTF-8. Without one
    // (or one that cannot work without drawing its own preedit) keys are looked up plainly.
    ::Display* display = connection_->display();
    ErrorTrap trap(display);
    if (XIM inputMethod = connection_->inputMethod()) {
        inputContext_ = XCreateIC(inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, window_, XNFocusWindow, window_, nullptr);
        // XGetICValues returns null on success. The input method may need events outside our mask
        // for its filtering in Connection::dispatch(). XSelectInput replaces the whole mask, so
        // the two sets are combined.
        long wanted = 0;
        if (inputContext_ != nullptr &&
            XGetICValues(inputContext_, XNFilterEvents, &wanted, nullptr) == nullptr &&
            (wanted & ~kEventMask) != 0)
            XSelectInput(display, window_, kEventMask | wanted);
    }
    trap.sync();
}

EditorWindow::~EditorWindow()
{
    ::Display* display = connection_->display();
    // The host may have destroyed its parent window, and ours with it, already.
    ErrorTrap trap(display);
    // The order matters: first no more events can reach this object, then releaseFocus() uses the
    // input context before it is destroyed, and the surface drawing on the window goes before the
    // window. The trap, a local, ends before connection_ is released, which may close the display.
    connection_->removeListener(window_);
    releaseFocus();
    if (inputContext_ != nullptr)
        XDestroyIC(inputContext_);
    if (windowSurface_ != nullptr)
        cairo_surface_destroy(windowSurface_);
    if (backBuffer_ != nullptr)
        cairo_surface_destroy(backBuffer_);
    XDestroyWindow(display, window_);
    trap.sync();
}

// The queue is shared, so handlers of other editor windows can run inside this call as well.
void EditorWindow::processEvents()
{
    ErrorTrap trap(connection_->display());
    connection_->dispatch();
}

// Drawing comes last, so changes made by events and by the editor's idle work end up in one frame,
// however many there were.
void EditorWindow::idle()
{
    processEvents();
    ui_->uiIdle();
    if (renderPending_ || copyPending_)
        present();
}

void EditorWindow::resize(uint32_t width, uint32_t height)
{
    // A zero size is ignored rather than clamped. The back buffer is left alone here;
    // ensureBackBuffer() notices the new size at the next present.
    if (width == 0 || height == 0 || (width == width_ && height == height_))
        return;
    width_ = width;
    height_ = height;
    ErrorTrap trap(connection_->display());
    XResizeWindow(connection_->display(), window_, width, height);
    trap.sync();
    renderPending_ = true;
}

void EditorWindow::takeFocus()
{
    ::Display* display = connection_->display();
    ErrorTrap trap(display);
    ::Window current = 0;
    int revert = 0;
    XGetInputFocus(display, &current, &revert);
    // The previous holder is remembered only when it is another window, so a second call does not
    // overwrite it with our own.
    if (current != window_) {
        focusBefore_ = current;
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
    }
    focusTaken_ = true;
    // embedder_ stays 0 until an embedded-notify message names it. XEmbed messages carry the time
    // in the first slot and the message number in the second.
    if (embedder_ != 0) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = embedder_;
        request.xclient.message_type = connection_->atoms().xembed;
        request.xclient.format = 32;
        request.xclient.data.l[0] = CurrentTime;
        request.xclient.data.l[1] = kXembedRequestFocus;
        XSendEvent(display, embedder_, False, NoEventMask, &request);
    }
    // Done directly as well as on FocusIn: that event waits for the next dispatch, and does not
    // come if we already had the focus.
    if (inputContext_ != nullptr)
        XSetICFocus(inputContext_);
    trap.sync();
}

void EditorWindow::releaseFocus()
{
    if (!focusTaken_)
        return;
    // Cleared first, so a repeated call, such as the destructor's, does nothing.
    focusTaken_ = false;
    ::Display* display = connection_->display();
    ErrorTrap trap(display);
    if (inputContext_ != nullptr)
        XUnsetICFocus(inputContext_);
    ::Window current = 0;
    int revert = 0;
    XGetInputFocus(display, &current, &revert);
    // The user may have moved on to another window meanwhile: that one keeps it.
    if (current == window_) {
        // None (0) falls back to the parent, while PointerRoot (1) is a valid focus value and is
        // given back as it was.
        XSetInputFocus(display, focusBefore_ != 0 ? focusBefore_ : parent_, RevertToParent,
                       CurrentTime);
        // The window that had it may be gone.
        if (trap.sync())
            XSetInputFocus(display, parent_, RevertToParent, CurrentTime);
    }
    trap.sync();
}

bool EditorWindow::scrolledRecently() const
{
    // For a step at 5000 ms this is true up to 5099 and false from 5100.
    return monotonicMillis() - lastScrollMillis_ < 100;
}

// ---- Drawing ------------------------------------------------------------------------------

bool EditorWindow::ensureBackBuffer()
{
    const auto w = static_cast<int>(width_);
    const auto h = static_cast<int>(height_);
    if (backBuffer_ != nullptr && (cairo_image_surface_get_width(backBuffer_) != w ||
                                   cairo_image_surface_get_height(backBuffer_) != h)) {
        cairo_surface_destroy(backBuffer_);
        backBuffer_ = nullptr;
    }
    if (backBuffer_ == nullptr) {
        backBuffer_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // A new surface holds no frame, so it must be painted even when only a copy was asked for.
        renderPending_ = true;
    }
    // Cairo cannot see a window's size change by itself and would go on clipping to the old size,
    // so an existing surface is told each time.
    if (windowSurface_ == nullptr)
        windowSurface_ = cairo_xlib_surface_create(connection_->display(), window_, visual_, w, h);
    else
        cairo_xlib_surface_set_size(windowSurface_, w, h);
    // Cairo's create functions return an error surface instead of null, so failure shows only in
    // the status. present() then returns with its flags still set, and a later idle tries again.
    return cairo_surface_status(backBuffer_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_status(windowSurface_) == CAIRO_STATUS_SUCCESS;
}

void EditorWindow::present()
{
    // Nothing reaches the screen before the server showed the window once.
    if (!exposed_)
        return;
    ErrorTrap trap(connection_->display());
    if (!ensureBackBuffer())
        return;
    if (renderPending_) {
        // Cleared before painting, so a request made while the painter runs survives and gets its
        // own frame.
        renderPending_ = false;
        cairo_t* context = cairo_create(backBuffer_);
        painter_.paint(context, width_, height_);
        cairo_destroy(context);
        cairo_surface_flush(backBuffer_);
        ++framesRendered_;
    }
    copyPending_ = false;
    // The finished frame goes to the window in one copy.
    cairo_t* context = cairo_create(windowSurface_);
    // SOURCE replaces the window's pixels instead of blending over them.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context, backBuffer_, 0, 0);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_flush(windowSurface_);
    // Errors of these requests (a window the host destroyed under us) land in this trap.
    trap.sync();
}

// ---- Events -------------------------------------------------------------------------------

void EditorWindow::handleEvent(XEvent& event)
{
    switch (event.type) {
    case Expose:
        // count is the number of Expose events still to follow: a series of 2, 1, 0 asks for one
        // copy, at its end.
        exposed_ = true;
        // The back buffer still holds the frame unless something changed since.
        if (event.xexpose.count == 0)
            copyPending_ = true;
        break;
    case ButtonPress:
    case ButtonRelease:
        handleButton(event.xbutton);
        break;
    case MotionNotify:
        handleMotion(event);
        break;
    case KeyPress:
    case KeyRelease:
        handleKey(event.xkey);
        break;
    case ClientMessage:
        handleClientMessage(event.xclient);
        break;
    case MapNotify:
        copyPending_ = true;
        break;
    case FocusIn:
    case FocusOut:
        // The input method has to know whether our window has the keyboard, also when the focus
        // moves without takeFocus() or releaseFocus().
        if (inputContext_ != nullptr) {
            if (event.type == FocusIn)
                XSetICFocus(inputContext_);
            else
                XUnsetICFocus(inputContext_);
        }
        break;
    default:
        break;
    }
}

void EditorWindow::handleButton(const XButtonEvent& event)
{
    const kit::ui::Point pos{static_cast<double>(event.x), static_cast<double>(event.y)};
    pointer_ = pos;
    if (event.button >= 4 && event.button <= 7) {
        // Wheel steps arrive as presses of buttons 4 (up) to 7 (right); releases carry nothing.
        if (event.type != ButtonPress)
            return;
        kit::ui::ScrollEvent scroll;
        scroll.mod = modifiersOf(event.state);
        scroll.time = static_cast<uint32_t>(event.time);
        scroll.pos = pos;
        // Noted before the editor is called, so scrolledRecently() already answers true during
        // onScroll().
        lastScrollMillis_ = monotonicMillis();
        switch (event.button) {
        case 4:
            scroll.delta.y = 1.0;
            break;
        case 5:
            scroll.delta.y = -1.0;
            break;
        case 6:
            scroll.delta.x = -1.0;
            break;
        default:
            scroll.delta.x = 1.0;
            break;
        }
        ui_->onScroll(scroll);
        return;
    }
    kit::ui::MouseEvent mouse;
    mouse.mod = modifiersOf(event.state);
    mouse.time = static_cast<uint32_t>(event.time);
    // X's own numbering is passed through: 1 left, 2 middle, 3 right, and 8 upwards for extra
    // buttons.
    mouse.button = event.button;
    mouse.press = event.type == ButtonPress;
    mouse.pos = pos;
    ui_->onMouse(mouse);
}

void EditorWindow::handleMotion(XEvent& event)
{
    // Only the latest of several queued motions matters.
    ::Display* display = connection_->display();
    // QueuedAlready counts only events already read into Xlib's queue, so this loop neither waits
    // nor reads from the server.
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        // Stopping at the first other event keeps the order: with motion, motion, press, motion
        // queued, the second motion is reported, then the press, then the last motion.
        if (next.type != MotionNotify || next.xmotion.window != window_)
            break;
        XNextEvent(display, &event);
    }
    kit::ui::MotionEvent motion;
    motion.mod = modifiersOf(event.xmotion.state);
    motion.time = static_cast<uint32_t>(event.xmotion.time);
    motion.pos = {static_cast<double>(event.xmotion.x), static_cast<double>(event.xmotion.y)};
    pointer_ = motion.pos;
    ui_->onMotion(motion);
}

void EditorWindow::handleKey(XKeyEvent& event)
{
    char buffer[64];
    std::vector<char> larger;
    const char* text = buffer;
    int length = 0;
    KeySym symbol = NoSymbol;
    // Xutf8LookupString is defined for presses only, so releases take the plain lookup.
    if (event.type == KeyPress && inputContext_ != nullptr) {
        Status status = 0;
        length = Xutf8LookupString(inputContext_, &event, buffer, sizeof buffer, &symbol, &status);
        // On overflow the returned length is the size needed and no text was written, so the same
        // event is looked up again in a buffer that fits.
        if (status == XBufferOverflow) {
            larger.resize(static_cast<size_t>(length));
            length =
                Xutf8LookupString(inputContext_, &event, larger.data(), length, &symbol, &status);
            text = larger.data();
        }
        // The status says which results are valid: text, symbol, both or neither. The invalid one
        // is reset so that stale values are not used below.
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
        if (status != XLookupKeySym && status != XLookupBoth)
            symbol = NoSymbol;
    } else {
        // Without an input method the text is the key symbol's character (below).
        XLookupString(&event, buffer, sizeof buffer, &symbol, nullptr);
    }

    kit::ui::KeyboardEvent keyboard;
    keyboard.mod = modifiersOf(event.state);
    keyboard.time = static_cast<uint32_t>(event.time);
    keyboard.press = event.type == KeyPress;
    keyboard.keycode = event.keycode;
    keyboard.key = keyOf(symbol);
    if (keyboard.key == 0 && length > 0) {
        // A composed character without a key of its own.
        int at = 0;
        // Only the first code point becomes the key; typeText() below still delivers the whole
        // text.
        keyboard.key = decodeUtf8(text, length, at);
    }
    if (keyboard.key == 0)
        return;

    // Must come before any call to the editor: a key the host has already delivered would
    // otherwise act twice.
    if (echo_.hostCopyOf(keyboard.key, keyboard.press))
        return;
    bool taken = ui_->onKeyboard(keyboard);
    // Text arrives as its own event as well, as on every other window system. Some locales'
    // input methods give no text for keys outside their character set: the key's own
    // character then.
    if (keyboard.press && (keyboard.mod & kit::ui::kModifierControl) == 0) {
        char own[8];
        // For example é without an input context has symbol 0xE9 and no text; it is encoded as C3
        // A9 with length 2. text then points into own, so it must not be used after this block.
        if (length == 0 && keyboard.key < kit::ui::kKeyF1 &&
            kit::ui::isTextCharacter(keyboard.key)) {
            length = kit::ui::encodeUtf8(keyboard.key, own);
            text = own;
        }
        // typeText() stands on the left so that it runs even when the editor has already taken the
        // key.
        taken = typeText(text, length, keyboard) || taken;
    }
    // Recorded last because the echo also needs to know whether the editor took the key or its
    // text.
    echo_.windowDelivered(keyboard.key, keyboard.press, taken);
}

bool EditorWindow::typeText(const char* text, int length, const kit::ui::KeyboardEvent& key)
{
    bool taken = false;
    // One event per code point: for C3 A9 21 the first carries bytes 0 and 1, the second byte 2.
    // decodeUtf8() moves at by at least one byte each time, so malformed text cannot stall the
    // loop.
    for (int at = 0; at < length;) {
        const int begin = at;
        const uint32_t c = decodeUtf8(text, length, at);
        if (!kit::ui::isTextCharacter(c))
            continue;
        kit::ui::CharacterInputEvent input;
        input.mod = key.mod;
        input.time = key.time;
        input.keycode = key.keycode;
        input.character = c;
        // Copies the original bytes of this one character, at most four.
        std::copy(text + begin, text + at, input.string);
        taken = ui_->onCharacterInput(input) || taken;
    }
    return taken;
}

void EditorWindow::handleClientMessage(const XClientMessageEvent& event)
{
    if (event.message_type == connection_->atoms().xembed && event.format == 32 &&
        event.data.l[1] == kXembedEmbeddedNotify) {
        // In this message the fourth slot holds the embedder's window, which takeFocus() later
        // writes to.
        embedder_ = static_cast<::Window>(event.data.l[3]);
        // Mapping a window that is already mapped has no effect. The flush sends the request now
        // instead of leaving it in Xlib's output buffer.
        XMapWindow(connection_->display(), window_);
        XFlush(connection_->display());
    }
}

} // namespace kit::x11
