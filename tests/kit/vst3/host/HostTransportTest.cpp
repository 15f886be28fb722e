// The host's transport as the processor sees it, for values a host may send but no song
// reaches: nothing may wrap (the sanitizer build stops at any signed overflow), and a tempo
// without a musical position still gives one.
#include "kit/vst3/host/HostTransport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kit::vst3;

// Runs a table of host contexts through timePositionAt and compares the playing flag, frame, bar
// and beat with fixed expectations. Each row fills a fresh ProcessContext at 48 kHz in 4/4, so
// rows share no state. Rows with kMusic take their place from the host's musical fields, while
// rows with kTempoOnly leave those flags off and must have it worked out from samples and tempo.
// Results beyond an int stop at its limits.
TEST(HostTransport, ExtremeValuesSaturateAndTempoAloneGivesAPosition)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64 kLast = std::numeric_limits<int64>::max();
    constexpr uint32 kMusic = kPlaying | kTempoValid | kProjectTimeMusicValid | kBarPositionValid;
    constexpr uint32 kTempoOnly = kPlaying | kTempoValid;
    struct Case {
        const char* what;
        uint32 state;
        int64 samples;
        double music;
        double bar;
        double tempo;
        int64 offset;
        bool valid;
        // The frame is samples plus offset, held between 0 and the int64 maximum: kLast - 10 + 100
        // gives kLast, and a negative sum gives 0.
        uint64_t frame;
        // Bars and beats count from 1. A bar position of 8 quarter notes in 4/4 is two full bars,
        // so bar 3.
        int32_t expectedBar;
        int32_t expectedBeat;
    };
    // For the tempo-only rows one beat is 24000 samples: 3 * 48000 samples are 6 beats, one bar
    // and two beats, so bar 2, beat 3. Before zero the beat is floored, so it still counts
    // forwards within its bar.
    const Case cases[] = {
        {"bar position far behind the song position", kMusic, 0, 1e10, -1e300, 120.0, 0, true, 0, 1,
         kMax},
        {"bar position far ahead of the song position", kMusic, 0, -1e10, 1e300, 120.0, 0, true, 0,
         1, kMin},
        {"more bars than an int holds", kMusic, 0, 1e12, 1e12, 120.0, 0, true, 0, kMax, 1},
        {"sample position at the end of its range", kMusic, kLast - 10, 8.0, 8.0, 120.0, 100, true,
         static_cast<uint64_t>(kLast), 3, 1},
        {"tempo only, at the end of the sample range", kTempoOnly, kLast - 10, 0.0, 0.0, 120.0, 100,
         true, static_cast<uint64_t>(kLast), kMax, 3},
        {"tempo only, at the start of the sample range", kTempoOnly,
         std::numeric_limits<int64>::min(), 0.0, 0.0, 120.0, 100, true, 0, kMin, 2},
        {"tempo only, 3 s into the song at 120 BPM", kTempoOnly, 3 * 48000, 0.0, 0.0, 120.0, 0,
         true, 3 * 48000, 2, 3},
        {"tempo only, 3 s and half a beat later", kTempoOnly, 3 * 48000, 0.0, 0.0, 120.0, 12000,
         true, 3 * 48000 + 12000, 2, 3},
        {"a tempo that makes the position infinite", kMusic, 0, 0.0, 0.0,
         std::numeric_limits<double>::max(), 1000, false, 1000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessContext context{};
        context.state = c.state | kTimeSigValid;
        context.sampleRate = 48000.0;
        context.projectTimeSamples = c.samples;
        context.projectTimeMusic = c.music;
        context.barPositionMusic = c.bar;
        context.tempo = c.tempo;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        // The last argument differs from the context's 48000 on purpose of telling them apart: at
        // 44100 the half-beat row's 156000 samples would be 7.07 beats and land on beat 4, not 3.
        const kit::TimePosition position = timePositionAt(&context, c.offset, 44100.0);
        EXPECT_TRUE(position.playing);
        EXPECT_EQ(position.frame, c.frame);
        EXPECT_EQ(position.bbt.valid, c.valid);
        EXPECT_EQ(position.bbt.bar, c.expectedBar);
        EXPECT_EQ(position.bbt.beat, c.expectedBeat);
        // Rows with a saturated bar or beat are left out, since their tick is not specified here.
        if (c.valid && c.expectedBar != kMax && c.expectedBar != kMin && c.expectedBeat != kMax &&
            c.expectedBeat != kMin) {
            EXPECT_GE(position.bbt.tick, 0.0);
            EXPECT_LT(position.bbt.tick, kTicksPerBeat);
            EXPECT_EQ(position.bbt.beatsPerMinute, c.tempo);
        }
    }
}
