// The driver seen from the processor it drives: how a block longer than the buffer size
// reaches the processor, and what the processor is told of the transport in each part.
#include "kit/PluginDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records the frame count and transport of every run.
class Recorder : public kit::Plugin {
  public:
    // Has no sound of its own: run leaves the output buffers untouched and just notes what it was
    // called with.
    Recorder() : kit::Plugin(0, 0) {}

    struct Run {
        uint32_t frames;
        kit::TimePosition position;
    };
    // Public so that a test can read it through driver.plugin() after the run.
    std::vector<Run> runs;

  protected:
    const char* getName() const override { return "Recorder"; }
    const char* getLabel() const override { return "Recorder"; }
    const char* getMaker() const override { return "Tests"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return 0x010000; }
    int64_t getUniqueId() const override { return 1; }
    void initParameter(uint32_t, kit::Parameter&) override {}
    float getParameterValue(uint32_t) const override { return 0.0f; }
    void setParameterValue(uint32_t, float) override {}
    void run(const float**, float**, uint32_t frames) override
    {
        // The position is fetched inside run and kept by value, so later parts of the same block
        // cannot change what was recorded for this one.
        runs.push_back({frames, getTimePosition()});
    }
};

std::unique_ptr<kit::Plugin> createRecorder()
{
    return std::make_unique<Recorder>();
}

// Bars and beats count from 1. barStartTick assumes the same metre from the first bar on: bar 2 in
// 4/4 gives 1 * 4 * 1920 = 7680. Ticks divide the beat named by beatType, while the tempo of 120
// counts quarter notes.
kit::TimePosition playingAt(uint64_t frame, int32_t bar, int32_t beat, double tick,
                            float beatsPerBar, float beatType)
{
    kit::TimePosition position;
    position.playing = true;
    position.frame = frame;
    position.bbt.valid = true;
    position.bbt.bar = bar;
    position.bbt.beat = beat;
    position.bbt.tick = tick;
    position.bbt.beatsPerBar = beatsPerBar;
    position.bbt.beatType = beatType;
    position.bbt.ticksPerBeat = 1920.0;
    position.bbt.barStartTick = (bar - 1) * static_cast<double>(beatsPerBar) * 1920.0;
    position.bbt.beatsPerMinute = 120.0;
    return position;
}

} // namespace

// At 48 kHz and 120 quarter notes per minute a part of 12000 frames is half a quarter note.
TEST(PluginDriver, EveryPartOfASplitBlockSeesTheTransportAtItsFirstFrame)
{
    struct Expected {
        uint64_t frame;
        int32_t bar;
        int32_t beat;
        double tick;
        double barStartTick;
    };
    kit::TimePosition stopped = playingAt(1000, 2, 4, 1440.0, 4.0f, 4.0f);
    stopped.playing = false;
    kit::TimePosition noMusic;
    noMusic.playing = true;
    noMusic.frame = 500;

    // In 4/4 a part is 960 ticks, so beat 4 tick 1440 moves on to 2400, which is 480 ticks into
    // the next beat and hence into bar 3. In 6/8 the beat is an eighth, so the same 12000 frames
    // last a full 1920 ticks and beat 6 leads to bar 2, which starts at 6 * 1920 = 11520.
    const struct {
        const char* name;
        kit::TimePosition start;
        std::vector<Expected> parts;
    } cases[] = {
        {"4/4 across a bar line",
         playingAt(1000, 2, 4, 1440.0, 4.0f, 4.0f),
         {{1000, 2, 4, 1440.0, 7680.0},
          {13000, 3, 1, 480.0, 15360.0},
          {25000, 3, 1, 1440.0, 15360.0}}},
        {"6/8: a part is one beat",
         playingAt(0, 1, 6, 0.0, 6.0f, 8.0f),
         {{0, 1, 6, 0.0, 0.0}, {12000, 2, 1, 0.0, 11520.0}, {24000, 2, 2, 0.0, 11520.0}}},
        {"stopped: the position stays",
         stopped,
         {{1000, 2, 4, 1440.0, 7680.0},
          {1000, 2, 4, 1440.0, 7680.0},
          {1000, 2, 4, 1440.0, 7680.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::PluginDriver driver(&createRecorder, 48000.0, 12000);
        driver.activate();
        // Set once for the whole block; the driver has to work out the positions of the second and
        // third part itself.
        driver.setTimePosition(c.start);
        std::vector<float> left(36000), right(36000);
        const float* inputs[2] = {left.data(), right.data()};
        // Inputs and outputs are the same buffers, so the block is processed in place.
        float* outputs[2] = {left.data(), right.data()};
        driver.run(inputs, outputs, 36000);

        const auto& runs = static_cast<Recorder&>(driver.plugin()).runs;
        // Stops the test on a wrong number of parts, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(runs.size(), c.parts.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            const kit::TimePosition& seen = runs[i].position;
            EXPECT_EQ(runs[i].frames, 12000u);
            EXPECT_EQ(seen.playing, c.start.playing);
            EXPECT_EQ(seen.frame, c.parts[i].frame);
            EXPECT_TRUE(seen.bbt.valid);
            EXPECT_EQ(seen.bbt.bar, c.parts[i].bar);
            EXPECT_EQ(seen.bbt.beat, c.parts[i].beat);
            EXPECT_NEAR(seen.bbt.tick, c.parts[i].tick, 1e-6);
            EXPECT_DOUBLE_EQ(seen.bbt.barStartTick, c.parts[i].barStartTick);
            EXPECT_EQ(seen.bbt.beatsPerMinute, 120.0);
        }
    }

    // Without a musical position only the frame moves.
    kit::PluginDriver driver(&createRecorder, 48000.0, 100);
    driver.activate();
    driver.setTimePosition(noMusic);
    std::vector<float> buffer(250);
    const float* inputs[2] = {buffer.data(), buffer.data()};
    float* outputs[2] = {buffer.data(), buffer.data()};
    driver.run(inputs, outputs, 250);
    const auto& runs = static_cast<Recorder&>(driver.plugin()).runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].position.frame, 600u);
    EXPECT_EQ(runs[2].position.frame, 700u);
    EXPECT_EQ(runs[2].frames, 50u);
    EXPECT_FALSE(runs[2].position.bbt.valid);
}

// Two ways of having no processor: no factory at all, and a factory that returns an empty pointer.
// Both have to fail in the constructor, before a driver exists that could be run.
TEST(PluginDriver, RefusesAMissingFactory)
{
    EXPECT_THROW(kit::PluginDriver(nullptr, 48000.0, 512), std::invalid_argument);
    EXPECT_THROW(kit::PluginDriver([] { return std::unique_ptr<kit::Plugin>(); }, 48000.0, 512),
                 std::invalid_argument);
}
