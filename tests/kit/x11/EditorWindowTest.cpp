// The X11 editor window on a private X server: events from real (synthetic, XTest) input
// reach the editor as its own events, the window asks to be mapped when embedded, takes no
// focus of its own, shares one connection and draws nothing while nothing changes.
// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "kit/x11/EditorWindow.h"
#include "tests/support/x11/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using kit::x11::EditorWindow;

// Writes events down as short strings, so a test can compare a whole sequence at once. Motion is
// kept out of the log and only its last position stored, so the number of motion events does not
// matter.
class RecordingUI final : public kit::ui::UI {
  public:
    RecordingUI() : UI(300, 200, 1.0) {}
    void onNanoDisplay() override {}
    bool onMouse(const kit::ui::MouseEvent& e) override
    {
        log.push_back("mouse " + std::to_string(e.button) + (e.press ? " down " : " up ") +
                      at(e.pos) + mods(e.mod));
        return true;
    }
    bool onMotion(const kit::ui::MotionEvent& e) override
    {
        lastMotion = at(e.pos);
        return true;
    }
    bool onScroll(const kit::ui::ScrollEvent& e) override
    {
        log.push_back("scroll " + std::to_string(static_cast<int>(e.delta.x)) + "," +
                      std::to_string(static_cast<int>(e.delta.y)) + " " + at(e.pos));
        return true;
    }
    // Reports keys as unused, while onCharacterInput reports its text as taken.
    // AKeyDeliveredBothWaysCountsOnce relies on that: it expects the press of 'a' to be answered
    // with true.
    bool onKeyboard(const kit::ui::KeyboardEvent& e) override
    {
        log.push_back(std::string("key ") + (e.press ? "down " : "up ") + std::to_string(e.key) +
                      mods(e.mod));
        return false;
    }
    bool onCharacterInput(const kit::ui::CharacterInputEvent& e) override
    {
        log.push_back(std::string("text ") + e.string);
        return true;
    }
    void parameterChanged(uint32_t, float) override {}
    void uiIdle() override { ++idles; }

    static std::string at(kit::ui::Point p)
    {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    static std::string mods(uint32_t mod)
    {
        std::string s;
        if ((mod & kit::ui::kModifierShift) != 0)
            s += " shift";
        if ((mod & kit::ui::kModifierControl) != 0)
            s += " ctrl";
        return s;
    }

    std::vector<std::string> log;
    std::string lastMotion;
    int idles = 0;
};

class CountingPainter final : public EditorWindow::Painter {
  public:
    void paint(cairo_t* context, uint32_t width, uint32_t height) override
    {
        // These fractions of 255 are 51, 102 and 153, or 0x336699, the colour the resize test
        // looks for in the window.
        cairo_set_source_rgb(context, 0.2, 0.4, 0.6);
        cairo_paint(context);
        ++frames;
        lastWidth = width;
        lastHeight = height;
    }
    int frames = 0;
    uint32_t lastWidth = 0;
    uint32_t lastHeight = 0;
};

class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        testx::XServer& server = testx::sharedXServer();
        // Without an X server the tests are skipped, not failed. x is still null then, and since
        // TearDown runs all the same, it has to check for that.
        if (!server.running())
            GTEST_SKIP() << server.error();
        x = server.display();
        // Plays the host's window. It lies at the screen's origin without a border, so the screen
        // coordinates given to XTest are also those the editor reports.
        parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(x, parent);
        // create gets only the window's id, not this connection, so the server must already know
        // the window before the call.
        XSync(x, False);
        window = EditorWindow::create(parent, ui, painter);
        ASSERT_NE(window, nullptr);
        pumpUntil([&] { return painter.frames > 0; });
    }
    void TearDown() override
    {
        window.reset();
        if (x != nullptr) {
            XDestroyWindow(x, parent);
            XSync(x, False);
        }
    }

    // Idle ticks as a host's run loop gives them, until `done` or two seconds.
    template <class Done> bool pumpUntil(Done done, int ticks = 400)
    {
        // 400 ticks of 5 ms make the two seconds. With a condition that stays false and 20 ticks
        // this is a plain wait of about 100 ms. done is called once more at the end, so it must
        // bear repeated calls.
        for (int i = 0; i < ticks && !done(); ++i) {
            window->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    ::Window focusNow()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        return focus;
    }

    // Key codes the keyboard leaves without any symbol.
    std::vector<KeyCode> spareKeycodes(size_t count)
    {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(x, &low, &high);
        int perCode = 0;
        // The table has perCode symbols for each code, starting at low: with low 8 and 7 symbols a
        // code, code 10 begins at entry 14. The list may come back shorter than asked, so the
        // caller checks its size.
        KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &perCode);
        std::vector<KeyCode> spare;
        for (int code = high; code >= low && spare.size() < count; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - low) * perCode + i] == NoSymbol;
            if (empty)
                spare.push_back(static_cast<KeyCode>(code));
        }
        XFree(map);
        return spare;
    }

    void click(int px, int py, unsigned button)
    {
        // A button event has no position of its own, so the pointer is moved first. Buttons 4 to 7
        // are the wheel in X.
        XTestFakeMotionEvent(x, 0, px, py, CurrentTime);
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        XSync(x, False);
    }

    ::Display* x = nullptr;
    ::Window parent = 0;
    // Declared before the window, which works with both, so that they are destroyed after it.
    RecordingUI ui;
    CountingPainter painter;
    std::unique_ptr<EditorWindow> window;
};

TEST_F(EditorWindowTest, InputArrivesAsTheEditorsEvents)
{
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    // The pointer goes over the window before any key is pressed: the window has not taken the
    // focus, so keys reach it through the pointer's position.
    XTestFakeMotionEvent(x, 0, 40, 30, CurrentTime);
    XTestFakeKeyEvent(x, shift, True, CurrentTime);
    click(100, 80, 1);
    XTestFakeKeyEvent(x, shift, False, CurrentTime);
    click(100, 80, 3);
    click(50, 60, 4);
    click(50, 60, 5);
    click(50, 60, 6);
    click(50, 60, 7);
    const KeyCode a = XKeysymToKeycode(x, XK_a);
    XTestFakeKeyEvent(x, a, True, CurrentTime);
    XTestFakeKeyEvent(x, a, False, CurrentTime);
    XSync(x, False);

    // X reports the modifiers as they were just before an event. So shift's own press shows no
    // shift, while its release still does. A wheel click gives one scroll event for press and
    // release together: 4 is up, 5 down, 6 left and 7 right.
    const std::string shiftKey = std::to_string(kit::ui::kKeyShift);
    const std::vector<std::string> expected = {
        "key down " + shiftKey,
        "mouse 1 down 100,80 shift",
        "mouse 1 up 100,80 shift",
        "key up " + shiftKey + " shift",
        "mouse 3 down 100,80",
        "mouse 3 up 100,80",
        "scroll 0,1 50,60",
        "scroll 0,-1 50,60",
        "scroll -1,0 50,60",
        "scroll 1,0 50,60",
        "key down 97",
        "text a",
        "key up 97",
    };
    EXPECT_TRUE(pumpUntil([&] { return ui.log.size() >= expected.size(); }));
    EXPECT_EQ(ui.log, expected);
    EXPECT_EQ(ui.lastMotion, "50,60");
}

TEST_F(EditorWindowTest, AnEditorNothingChangesDrawsNothing)
{
    const int drawn = painter.frames;
    const int idlesBefore = ui.idles;
    for (int i = 0; i < 120; ++i)
        window->idle();
    EXPECT_EQ(ui.idles - idlesBefore, 120);
    EXPECT_EQ(painter.frames, drawn);

    // Uncovering the window copies the kept frame; it does not draw a new one.
    XClearArea(x, window->window(), 0, 0, 0, 0, True);
    // Zero width and height clear the window to its edges, and True makes the server send an
    // Expose. The sync has it sent before the idle calls look for it.
    XSync(x, False);
    for (int i = 0; i < 20; ++i)
        window->idle();
    EXPECT_EQ(painter.frames, drawn);

    // Repaint requests between two idle calls make one frame.
    window->repaint();
    window->repaint();
    window->idle();
    // The second call shows that the request was used up by the first.
    window->idle();
    EXPECT_EQ(painter.frames, drawn + 1);

    window->resize(320, 240);
    window->idle();
    EXPECT_EQ(painter.frames, drawn + 2);
    EXPECT_EQ(painter.lastWidth, 320u);
    EXPECT_EQ(painter.lastHeight, 240u);
    // The grown part shows the new frame, not what lay there before.
    XImage* image = XGetImage(x, window->window(), 0, 0, 320, 240, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // 310,230 lies outside the old 300 by 200 and inside the new size; 10,10 lies in both. The
    // mask drops bits above the 24 of the colour.
    EXPECT_EQ(XGetPixel(image, 310, 230) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(XGetPixel(image, 10, 10) & 0xFFFFFF, 0x336699u);
    XDestroyImage(image);
}

TEST_F(EditorWindowTest, AsksEmbeddersToMapItAndLeavesTheFocusAlone)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom info = XInternAtom(x, "_XEMBED_INFO", False);
    ASSERT_EQ(XGetWindowProperty(x, window->window(), info, 0, 2, False, AnyPropertyType, &type,
                                 &format, &items, &after, &data),
              Success);
    ASSERT_EQ(items, 2u);
    // Xlib hands out 32-bit property items as longs, also where a long has 64 bits.
    const long* words = reinterpret_cast<const long*>(data);
    EXPECT_EQ(words[0], 0);     // version
    EXPECT_EQ(words[1] & 1, 1); // mapped
    XFree(data);

    // The window is a host's only at first: nothing takes the keyboard at creation.
    XSetInputFocus(x, parent, RevertToParent, CurrentTime);
    XSync(x, False);
    window->idle();
    EXPECT_EQ(focusNow(), parent);
}

TEST_F(EditorWindowTest, TakesTheKeyboardWhenAskedAndGivesItBack)
{
    XSetInputFocus(x, parent, RevertToParent, CurrentTime);
    // The parent's owner plays an XEmbed embedder: it tells the window who embeds it.
    const Atom xembed = XInternAtom(x, "_XEMBED", False);
    XEvent notify{};
    notify.xclient.type = ClientMessage;
    notify.xclient.window = window->window();
    notify.xclient.message_type = xembed;
    notify.xclient.format = 32;
    notify.xclient.data.l[1] = 0; // EMBEDDED_NOTIFY
    notify.xclient.data.l[3] = static_cast<long>(parent);
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(x, window->window(), False, NoEventMask, &notify);
    XSync(x, False);
    // Nothing visible follows from this message, so the test simply gives the window time to read
    // it.
    pumpUntil([] { return false; }, 20);

    window->takeFocus();
    EXPECT_EQ(focusNow(), window->window());
    XEvent request{};
    bool asked = false;
    pumpUntil([&] {
        // XCheckTypedWindowEvent removes the event it finds, and pumpUntil calls the condition
        // again before returning. asked keeps the first success, and no further call overwrites
        // request.
        return asked = asked || XCheckTypedWindowEvent(x, parent, ClientMessage, &request) == True;
    });
    EXPECT_TRUE(asked) << "the embedder is asked for the focus";
    EXPECT_EQ(request.xclient.message_type, xembed);
    EXPECT_EQ(request.xclient.data.l[1], 3); // REQUEST_FOCUS

    window->releaseFocus();
    EXPECT_EQ(focusNow(), parent);

    // The user went on to another window meanwhile: it keeps the keyboard.
    const ::Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    window->takeFocus();
    XSetInputFocus(x, other, RevertToParent, CurrentTime);
    XSync(x, False);
    window->releaseFocus();
    EXPECT_EQ(focusNow(), other);
    XDestroyWindow(x, other);
    XSync(x, False);
}

TEST_F(EditorWindowTest, NonAsciiKeysArriveAsUtf8TextAfterTheKeyboardChanges)
{
    const KeyCode a = XKeysymToKeycode(x, XK_a);
    XTestFakeMotionEvent(x, 0, 40, 30, CurrentTime);
    XTestFakeKeyEvent(x, a, True, CurrentTime);
    XTestFakeKeyEvent(x, a, False, CurrentTime);
    XSync(x, False);
    // The first key is typed with the old keyboard, so the window has already handled input before
    // the mapping changes.
    ASSERT_TRUE(pumpUntil([&] { return ui.log.size() >= 3; }));

    // Spare key codes become é, the Cyrillic й (a key symbol beyond Latin-1) and a fullwidth A
    // (a character above the editor's names for keys that are no characters).
    const std::vector<KeyCode> spare = spareKeycodes(3);
    ASSERT_EQ(spare.size(), 3u);
    KeySym eacute[] = {XK_eacute, XK_Eacute};
    // Symbols beyond Latin-1 are 0x1000000 plus the code point: 0x439 is 1081 and 0xFF21 is 65313,
    // the numbers the log must show. The two entries are without and with shift.
    KeySym shortI[] = {0x1000439, 0x1000419};
    KeySym fullwidthA[] = {0x100FF21, 0x100FF21};
    XChangeKeyboardMapping(x, spare[0], 2, eacute, 1);
    XChangeKeyboardMapping(x, spare[1], 2, shortI, 1);
    XChangeKeyboardMapping(x, spare[2], 2, fullwidthA, 1);
    XSync(x, False);
    pumpUntil([] { return false; }, 20); // the window hears of the new keyboard
    ui.log.clear();
    for (const KeyCode code : spare) {
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
    }
    XSync(x, False);
    EXPECT_TRUE(pumpUntil([&] { return ui.log.size() >= 9; }));
    EXPECT_EQ(ui.log,
              (std::vector<std::string>{"key down 233", "text \xC3\xA9", "key up 233",
                                        "key down 1081", "text \xD0\xB9", "key up 1081",
                                        "key down 65313", "text \xEF\xBC\xA1", "key up 65313"}));
    // The server is shared by the tests, so the codes are made spare again.
    KeySym nothing[] = {NoSymbol, NoSymbol};
    for (const KeyCode code : spare)
        XChangeKeyboardMapping(x, code, 2, nothing, 1);
    XSync(x, False);
}

TEST_F(EditorWindowTest, AKeyDeliveredBothWaysCountsOnce)
{
    const KeyCode a = XKeysymToKeycode(x, XK_a);
    const KeyCode b = XKeysymToKeycode(x, XK_b);
    XTestFakeMotionEvent(x, 0, 40, 30, CurrentTime);
    // The window first, then the host's copy: the host hears what the editor answered.
    XTestFakeKeyEvent(x, a, True, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(pumpUntil([&] { return ui.log.size() >= 2; }));
    EXPECT_EQ(window->windowCopyOf('a', true), std::optional<bool>(true));
    EXPECT_EQ(window->windowCopyOf('a', true), std::nullopt) << "one copy only";
    EXPECT_EQ(window->windowCopyOf('a', false), std::nullopt) << "not the release";
    XTestFakeKeyEvent(x, a, False, CurrentTime);

    // The host first, then the window's copy, which goes no further.
    window->forwardedByHost('b', true);
    // The host's report uses up one press, so this one leaves no trace in the log. It says nothing
    // about the release, which is logged as 'key up 98', and the second press is logged in full.
    XTestFakeKeyEvent(x, b, True, CurrentTime);
    XTestFakeKeyEvent(x, b, False, CurrentTime);
    XTestFakeKeyEvent(x, b, True, CurrentTime); // pressed again: a key of its own
    XSync(x, False);
    EXPECT_TRUE(pumpUntil([&] { return ui.log.size() >= 6; }));
    EXPECT_EQ(ui.log, (std::vector<std::string>{"key down 97", "text a", "key up 97", "key up 98",
                                                "key down 98", "text b"}));
    // Lets go of the key, which would otherwise stay pressed on the shared server.
    XTestFakeKeyEvent(x, b, False, CurrentTime);
    XSync(x, False);
}

TEST_F(EditorWindowTest, WindowsShareOneConnectionAndGetOnlyTheirOwnEvents)
{
    // Starts at 500, right of the first parent's 400 pixels, so the windows do not overlap and a
    // click at 510 is 10 in the second.
    const ::Window secondParent =
        XCreateSimpleWindow(x, DefaultRootWindow(x), 500, 0, 300, 200, 0, 0, 0);
    XMapWindow(x, secondParent);
    XSync(x, False);
    RecordingUI secondUi;
    CountingPainter secondPainter;
    auto second = EditorWindow::create(secondParent, secondUi, secondPainter);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->descriptor(), window->descriptor());

    // Only the second window is served by the loop; the first still gets its click.
    click(10, 10, 1);
    click(510, 10, 1);
    // Calls idle on the second window alone, which must also hand the first one its events from
    // the shared connection.
    for (int i = 0; i < 400 && (ui.log.size() < 2 || secondUi.log.size() < 2); ++i) {
        second->idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ui.log, (std::vector<std::string>{"mouse 1 down 10,10", "mouse 1 up 10,10"}));
    EXPECT_EQ(secondUi.log, (std::vector<std::string>{"mouse 1 down 10,10", "mouse 1 up 10,10"}));

    // Closing one window must leave the connection open for the other, which still has to get the
    // next click.
    second.reset();
    click(20, 20, 1);
    EXPECT_TRUE(pumpUntil([&] { return ui.log.size() >= 4; }));
    XDestroyWindow(x, secondParent);
}

TEST_F(EditorWindowTest, AParentThatIsGoneFailsCleanly)
{
    const ::Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    XSync(x, False);
    RecordingUI other;
    CountingPainter otherPainter;
    // Xlib's default error handler ends the process, so a null result also means the error for the
    // missing window was caught.
    EXPECT_EQ(EditorWindow::create(gone, other, otherPainter), nullptr);

    // The host destroys its parent (and our window with it) before removing the view.
    XDestroyWindow(x, parent);
    XSync(x, False);
    // Destroying the parent destroyed the editor's window as well, so repaint, idle and the
    // destructor now work with an id the server no longer knows.
    window->repaint();
    window->idle();
    window.reset();
    // TearDown destroys parent, so it needs a window that exists.
    parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
}

} // namespace
