// Drives the editor as a window and a host would: events in window pixels, a clock the test
// advances, and a host that records every gesture, value, state and size it receives.
#pragma once

#include "ui/GlimmerhornUI.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace glimmerhorn::test {

// Turns short calls such as a press or a drag into toolkit events for one GlimmerhornUI and
// collects what the editor sends back. Calls go in through Editor, callbacks land in its
// RecordingHost in arrival order, and tests read the lists raw, reduced to last values or checked
// for gesture order. Time stands still unless a test advances it. The locale helper is independent
// of both: it changes process-wide settings, so it has to exist before the text handling under
// test runs, and its destructor undoes them.
class RecordingHost : public kit::ui::UI::Host {
  public:
    enum class Kind { Begin, Set, End };
    struct Edit {
        Kind kind;
        uint32_t index;
        // Holds a real value for Set; Begin and End store 0, so filter by kind before reading it.
        float value;
    };

    void editParameter(uint32_t index, bool started) override
    {
        edits.push_back({started ? Kind::Begin : Kind::End, index, 0.0f});
    }
    void setParameterValue(uint32_t index, float value) override
    {
        edits.push_back({Kind::Set, index, value});
    }
    void setState(const char* key, const char* value) override { states.emplace_back(key, value); }
    void setSize(uint32_t width, uint32_t height) override { sizes.emplace_back(width, height); }
    void repaint() override { ++repaints; }
    void requestFocus() override {}

    // The last value the host received for each parameter it received any for.
    std::map<uint32_t, float> lastValues() const
    {
        std::map<uint32_t, float> values;
        // Edits are walked in arrival order, so 100 then 200 for parameter 0 leaves 200. A
        // parameter begun and ended without a Set gets no entry.
        for (const Edit& e : edits)
            if (e.kind == Kind::Set)
                values[e.index] = e.value;
        return values;
    }

    int count(Kind kind) const
    {
        int n = 0;
        for (const Edit& e : edits)
            n += e.kind == kind;
        return n;
    }

    // Every value lies inside an open gesture of its parameter, and every gesture that opens
    // closes again, once.
    ::testing::AssertionResult gesturesWellFormed() const
    {
        std::map<uint32_t, int> open;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            const Edit& e = edits[i];
            switch (e.kind) {
            case Kind::Begin:
                // The postfix step tests the old count: a first Begin sees 0 and leaves 1, a
                // second sees 1 and fails. A parameter not met before starts at 0 because the map
                // creates it.
                if (open[e.index]++ != 0)
                    return ::testing::AssertionFailure()
                           << "parameter " << e.index << " begun twice at edit " << i;
                break;
            case Kind::Set:
                if (open[e.index] == 0)
                    return ::testing::AssertionFailure()
                           << "parameter " << e.index << " set outside a gesture at edit " << i;
                break;
            case Kind::End:
                if (open[e.index]-- != 1)
                    return ::testing::AssertionFailure()
                           << "parameter " << e.index << " ended without a begin at edit " << i;
                break;
            }
        }
        for (const auto& [index, n] : open)
            if (n != 0)
                return ::testing::AssertionFailure() << "parameter " << index << " left open";
        return ::testing::AssertionSuccess();
    }

    // Erasing a Begin while its gesture is open makes gesturesWellFormed reject the Set or End
    // that follows.
    void clear()
    {
        edits.clear();
        states.clear();
        sizes.clear();
        repaints = 0;
    }

    std::vector<Edit> edits;
    std::vector<std::pair<std::string, std::string>> states;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    int repaints = 0;
};

// The editor with a recording host attached and a clock in the test's hands.
struct Editor {
    // The clock lambda holds this, so an Editor must stay where it was built; a moved one would
    // leave the editor reading the old object's now.
    explicit Editor(double scaleFactor = 1.0)
        : ui(std::make_unique<GlimmerhornUI>(scaleFactor, [this] { return now; }))
    {
        ui->attachHost(&host);
    }

    void set(uint32_t index, float value) { ui->parameterChanged(index, value); }
    // now counts nanoseconds: 300 ms adds 300,000,000.
    void advanceMs(int64_t ms) { now += ms * 1'000'000; }

    bool press(double x, double y, uint32_t mod = 0, uint32_t button = 1)
    {
        kit::ui::MouseEvent e;
        e.button = button;
        e.press = true;
        e.mod = mod;
        e.pos = {x, y};
        return ui->onMouse(e);
    }
    bool release(double x, double y, uint32_t mod = 0)
    {
        kit::ui::MouseEvent e;
        e.button = 1;
        e.press = false;
        e.mod = mod;
        e.pos = {x, y};
        return ui->onMouse(e);
    }
    bool move(double x, double y, uint32_t mod = 0)
    {
        kit::ui::MotionEvent e;
        e.mod = mod;
        e.pos = {x, y};
        return ui->onMotion(e);
    }
    bool wheel(double x, double y, double dy, uint32_t mod = 0)
    {
        kit::ui::ScrollEvent e;
        e.mod = mod;
        e.pos = {x, y};
        e.delta = {0.0, dy};
        return ui->onScroll(e);
    }
    // Press, move `up` units upwards in steps of at most 5, release.
    void drag(double x, double y, double up, uint32_t mod = 0)
    {
        press(x, y, mod);
        // Window y grows downwards, hence the minus signs below. Dragging 100 gives 100 / 5 + 1 =
        // 21 moves of about 4.8 units; the added 1 keeps a zero drag from dividing by zero.
        const int steps = static_cast<int>(std::abs(up) / 5.0) + 1;
        for (int i = 1; i <= steps; ++i)
            move(x, y - up * i / steps, mod);
        release(x, y - up, mod);
    }
    void idle(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ui->uiIdle();
    }

    int64_t now = 1'000'000'000'000;
    RecordingHost host;
    // Declared last, so it is destroyed first, while the host and clock it uses still exist.
    std::unique_ptr<GlimmerhornUI> ui;
};

// A process locale whose decimal point is ',' for the test's duration; glibc's localedef builds
// it, since build machines have none installed.
class CommaLocale {
  public:
    CommaLocale()
    {
#if !defined(_WIN32)
        folder_ = std::filesystem::temp_directory_path() /
                  ("editor-comma-locale-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_ / "out");
        // The temporary stream closes at the semicolon, so the text is written out before
        // localedef reads it.
        std::ofstream(folder_ / "comma") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep "
                                            "\".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string command = "localedef -c -i '" + (folder_ / "comma").string() +
                                    "' -f ANSI_X3.4-1968 '" +
                                    (folder_ / "out" / "comma_TEST").string() + "' >/dev/null 2>&1";
        // -1 means no process could be started. A localedef that ran and failed shows up below
        // instead, as the null from setlocale.
        if (std::system(command.c_str()) == -1)
            return;
        setenv("LOCPATH", (folder_ / "out").c_str(), 1);
        if (std::setlocale(LC_ALL, "comma_TEST") == nullptr)
            return;
        char text[16];
        // Formatting a number proves that the comma is in force, not merely that a locale was
        // found.
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        active_ = std::string(text) == "0,5";
#endif
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
#if !defined(_WIN32)
        unsetenv("LOCPATH");
#endif
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::filesystem::remove_all(folder_, ignored);
    }
    bool active() const
    {
        return active_;
    }

  private:
    std::filesystem::path folder_;
    bool active_ = false;
};

} // namespace glimmerhorn::test
