// The render loop against a pure delay: alignment, tail, blocks and transport.
#include "kit/PluginDriver.h"
#include "tests/tools/DelayProcessor.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/Renderer.h"
#include "tools/render/TransportClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace glimmerhorn::render {
namespace {

using testsupport::DelayProcessorLog;

// Counts up from 1, so no sample is zero and no two are alike: silence, a lost frame or a shifted
// one all show up. The right channel is negated to reveal swapped channels.
StereoAudio ramp(size_t frames)
{
    StereoAudio audio;
    for (size_t i = 0; i < frames; ++i) {
        audio.left.push_back(static_cast<float>(i + 1));
        audio.right.push_back(-static_cast<float>(i + 1));
    }
    return audio;
}

struct Collected {
    std::vector<float> left, right;
};

RenderResult renderThroughDelay(uint32_t latency, uint32_t block, const StereoAudio& input,
                                const RenderSettings& settings, Collected& out)
{
    // Has to be set before the driver exists, because the processor reads it in its constructor.
    DelayProcessorLog::latency = latency;
    kit::PluginDriver driver(&testsupport::createDelayProcessor, input.sampleRate, block);
    // The sink gathers every chunk in order. An empty string tells the renderer to carry on; any
    // other text stops it, as the stopping-sink test shows.
    return render(driver, input, settings, [&](const float* l, const float* r, size_t frames) {
        out.left.insert(out.left.end(), l, l + frames);
        out.right.insert(out.right.end(), r, r + frames);
        return std::string();
    });
}

struct AlignmentCase {
    uint32_t latency;
    uint32_t block;
    size_t frames;
};

class RendererAlignment : public testing::TestWithParam<AlignmentCase> {};

TEST_P(RendererAlignment, OutputIsTheInputWithTheLatencyRemoved)
{
    const AlignmentCase c = GetParam();
    const StereoAudio input = ramp(c.frames);
    Collected out;
    const RenderResult result = renderThroughDelay(c.latency, c.block, input, {}, out);

    EXPECT_EQ(result.latency, c.latency);
    EXPECT_EQ(result.outputFrames, c.frames);
    // Exact comparison works because the samples are only copied and multiplied by a gain of 1.
    EXPECT_EQ(out.left, input.left);
    EXPECT_EQ(out.right, input.right);
    // An upper bound only, as the last block may be shorter.
    for (uint32_t size : DelayProcessorLog::blockSizes)
        EXPECT_LE(size, c.block);
}

TEST_P(RendererAlignment, KeepingTheLatencyAddsItAtTheStart)
{
    const AlignmentCase c = GetParam();
    const StereoAudio input = ramp(c.frames);
    RenderSettings settings;
    settings.keepLatency = true;
    Collected out;
    const RenderResult result = renderThroughDelay(c.latency, c.block, input, settings, out);

    // Latency 37 gives 37 zeros and then the ramp. With an empty input the zeros are all there is,
    // so a latency of 300 yields 300 frames.
    std::vector<float> expected(c.latency, 0.0f);
    expected.insert(expected.end(), input.left.begin(), input.left.end());
    EXPECT_EQ(result.outputFrames, c.frames + c.latency);
    EXPECT_EQ(out.left, expected);
}

// Latencies shorter, equal and longer than a block, not multiples of it; an empty input.
INSTANTIATE_TEST_SUITE_P(Renderer, RendererAlignment,
                         testing::Values(AlignmentCase{0, 512, 1000}, AlignmentCase{100, 64, 1000},
                                         AlignmentCase{64, 64, 1000}, AlignmentCase{700, 64, 150},
                                         AlignmentCase{37, 1, 90}, AlignmentCase{300, 512, 0}));

TEST(Renderer, AStoppingSinkEndsTheRenderWithItsMessage)
{
    DelayProcessorLog::latency = 0;
    kit::PluginDriver driver(&testsupport::createDelayProcessor, 48000.0, 64);
    int calls = 0;
    const RenderResult result =
        render(driver, ramp(1000), {}, [&](const float*, const float*, size_t) {
            // The second call reports the failure. At 64 frames a block, 1000 frames would bring
            // many more calls, so a count of exactly 2 shows that the render stopped at once.
            return ++calls == 2 ? std::string("disk full") : std::string();
        });
    EXPECT_EQ(result.error, "disk full");
    EXPECT_EQ(calls, 2);
}

TEST(Renderer, WithoutTempoTheTransportIsStoppedAndHasNoMusicalTime)
{
    Collected out;
    renderThroughDelay(0, 256, ramp(1000), {}, out);
    // 1000 frames in blocks of 256 are three full blocks and one of 232.
    ASSERT_EQ(DelayProcessorLog::positions.size(), 4u);
    for (const kit::TimePosition& position : DelayProcessorLog::positions) {
        EXPECT_FALSE(position.playing);
        EXPECT_FALSE(position.bbt.valid);
    }
}

TEST(Renderer, WithTempoEachBlockSeesThePositionOfItsFirstFrame)
{
    // 120 BPM at 48 kHz: a beat every 24000 frames; the last blocks flush the latency.
    RenderSettings settings;
    settings.tempo = 120.0;
    StereoAudio input = ramp(96000);
    Collected out;
    renderThroughDelay(500, 12000, input, settings, out);

    const auto& positions = DelayProcessorLog::positions;
    // 96000 input frames and 500 of latency make 96500, which is eight blocks of 12000 and part of
    // a ninth.
    ASSERT_EQ(positions.size(), 9u);
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(positions[i].playing);
        EXPECT_TRUE(positions[i].bbt.valid);
        EXPECT_EQ(positions[i].frame, i * 12000);
        EXPECT_EQ(positions[i].bbt.beatsPerMinute, 120.0);
        // Bars and beats count from 1, so both are lowered before they are turned back into beats
        // since the start. Block 3 begins at frame 36000, which is bar 1, beat 2, tick 960: 0 + 1
        // + 0.5 = 1.5 beats, or half a beat per block.
        const double beats = (positions[i].bbt.bar - 1) * 4 + (positions[i].bbt.beat - 1) +
                             positions[i].bbt.tick / positions[i].bbt.ticksPerBeat;
        EXPECT_DOUBLE_EQ(beats, 0.5 * static_cast<double>(i));
    }
}

struct ClockCase {
    double tempo;
    uint64_t frame;
    int32_t bar, beat;
    double tick;
};

TEST(TransportClock, CountsBarsBeatsAndTicksIn4Of4)
{
    // At 120 BPM a beat is 24000 frames, so frame 95999 is one frame short of bar 2: beat 4, tick
    // 1919.92. At 90 BPM a beat is 32000 frames, and 384000 frames are 12 beats, the start of bar
    // 4. At 140 BPM a beat is not a whole number of frames, so a clock that rounded it would drift
    // off the bar line within the minute.
    const ClockCase cases[] = {
        {120.0, 0, 1, 1, 0.0},           {120.0, 12000, 1, 1, 960.0},
        {120.0, 24000, 1, 2, 0.0},       {120.0, 95999, 1, 4, 1919.92},
        {120.0, 96000, 2, 1, 0.0},       {120.0, 96000 * 3 + 72000, 4, 4, 0.0},
        {90.0, 32000, 1, 2, 0.0},        {90.0, 48000 * 8, 4, 1, 0.0},
        {140.0, 48000 * 60, 36, 1, 0.0}, // 140 beats in a minute: bar 36 begins
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " BPM, frame " << c.frame);
        const kit::TimePosition p = TransportClock(48000.0, c.tempo).at(c.frame);
        EXPECT_TRUE(p.playing);
        EXPECT_TRUE(p.bbt.valid);
        EXPECT_EQ(p.bbt.bar, c.bar);
        EXPECT_EQ(p.bbt.beat, c.beat);
        // The expected ticks are written to two decimals, hence the tolerance.
        EXPECT_NEAR(p.bbt.tick, c.tick, 0.01);
        // Counted from the start of the song: bar 36 begins at 35 * 4 * 1920 = 268800 ticks.
        EXPECT_EQ(p.bbt.barStartTick, (c.bar - 1) * 4 * 1920.0);
        EXPECT_EQ(p.bbt.beatsPerBar, 4.0f);
        EXPECT_EQ(p.bbt.beatType, 4.0f);
        EXPECT_EQ(p.bbt.ticksPerBeat, 1920.0);
    }
}

} // namespace
} // namespace glimmerhorn::render

namespace glimmerhorn::render {
namespace {

// Each redraw must cover the previous one completely, whatever the numbers.
TEST(RendererProgressBar, LinesKeepOneLengthAndFillWithProgress)
{
    struct Case {
        uint64_t done, total;
        const char* percent;
        size_t filled;
    };
    // Both figures round down: 999 of 1000 shows 99% and 39 of 40 marks, so a full bar means
    // finished. More than the total stays at 100%, and a total of zero counts as done. In the last
    // row, multiplying the count by 100 in 64 bits would overflow.
    const Case cases[] = {
        {0, 1000, "  0%", 0},     {5, 1000, "  0%", 0},
        {500, 1000, " 50%", 20},  {999, 1000, " 99%", 39},
        {1000, 1000, "100%", 40}, {2000, 1000, "100%", 40},
        {0, 0, "100%", 40},       {(1ull << 62), (1ull << 62) * 2 - 1, " 50%", 20},
    };
    // Any line would do as the reference, since all must have the same length.
    const size_t length = ProgressBar::line(0, 1).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        const std::string line = ProgressBar::line(c.done, c.total);
        EXPECT_EQ(line.size(), length);
        // The percentage is padded to four characters, which keeps the length fixed from "  0%" to
        // "100%".
        EXPECT_EQ(line.substr(line.size() - 4), c.percent);
        EXPECT_EQ(static_cast<size_t>(std::count(line.begin(), line.end(), '#')), c.filled);
    }
}

} // namespace
} // namespace glimmerhorn::render
