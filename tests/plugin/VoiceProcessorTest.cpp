// The voice core on its own: sizes per sample rate, the split of LFO depth between delay
// line and engine, the vibrato delay's swing and its return to rest.
#include "plugin/VoiceProcessor.h"
#include "tests/plugin/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using glimmerhorn::VoiceProcessor;

namespace {

// Runs `frames` frames of a quiet noise through the core in chunks of `chunk` frames and calls
// watch() after each chunk.
template <typename Watch> void feed(VoiceProcessor& vp, size_t frames, int chunk, Watch watch)
{
    // Right is left one sample on, so that mid and side both carry sound.
    static const std::vector<float> source =
        testsupport::noise(VoiceProcessor::kChunkFrames + 1, 9);
    float outLeft[VoiceProcessor::kChunkFrames];
    float outRight[VoiceProcessor::kChunkFrames];
    for (size_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), frames - done));
        vp.processBlock(source.data(), source.data() + 1, outLeft, outRight, n);
        done += static_cast<size_t>(n);
        watch();
    }
}

// The Mid voice's LFO, the other targets as they are.
void setLfo(VoiceProcessor& vp, float rateHz, float amountCents)
{
    VoiceProcessor::VoiceTargets targets = vp.targets(0);
    targets.lfoRateHz = rateHz;
    targets.lfoAmountCents = amountCents;
    vp.setTargets(0, targets);
}

void feed(VoiceProcessor& vp, size_t frames, int chunk = 256)
{
    feed(vp, frames, chunk, [] {});
}

} // namespace

TEST(VoiceProcessor, PrepareSizesEverythingForTheSampleRate)
{
    const struct {
        double rate;
        int engineLatency;
        float centerDelay;
        size_t ringLength;
    } cases[] = {
        {22050.0, 2646, 1103, 4096}, // 1102.5 rounds away from zero
        {44100.0, 5292, 2205, 8192},   {48000.0, 5760, 2400, 8192},
        {96000.0, 11520, 4800, 16384}, {192000.0, 23040, 9600, 32768},
    };
    VoiceProcessor vp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        for (int pass = 0; pass < 2; ++pass) { // preparing again gives the same result
            vp.prepare(c.rate);
            EXPECT_EQ(vp.engineLatency(), c.engineLatency);
            EXPECT_EQ(vp.centerDelay(), c.centerDelay);
            EXPECT_EQ(vp.maxDelay(), 2.0f * c.centerDelay);
            EXPECT_EQ(vp.totalLatency(), c.engineLatency + static_cast<int>(c.centerDelay));
            EXPECT_EQ(vp.modRingLength(), c.ringLength);
            for (int v = 0; v < 3; ++v) {
                EXPECT_EQ(vp.modDelay(v), c.centerDelay);
                EXPECT_EQ(vp.lfoPhaseOf(v), 0.0);
            }
            setLfo(vp, 7.0f, 100.0f);
            feed(vp, 1000); // leave some state behind for the second pass to clear
            setLfo(vp, 7.0f, 0.0f);
        }
    }
}

TEST(VoiceProcessor, LfoDepthIsSplitBetweenDelayLineAndEngine)
{
    // The engine's share of the depth and the delay line's mean-pitch correction, in cents.
    const struct {
        float rate, amount;
        float engineShare, correction;
        bool delayMoves;
        float wet;
    } cases[] = {
        {0.1f, 100, 100, 0, false, 1}, // too slow for the delay line
        {0.35f, 100, 20.05f, 0.92f, true, 1},
        {5, 50, 0, 0, true, 0},     // correction 0.36 ct dropped: the dry path suffices
        {5, 200, 0, 5.8f, true, 1}, // correction above 5 ct needs the engine
        {10, 1200, 0, 202, true, 1},
    };
    constexpr double kRate = 48000.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.amount << " ct");
        VoiceProcessor vp(kRate);
        setLfo(vp, c.rate, c.amount);
        // Put the middle of the first chunk at the LFO's crest.
        vp.setLfoPhase(0, 0.25 - static_cast<double>(c.rate) / kRate * 128.0);
        feed(vp, 256);
        const float cents = 1200.0f * std::log2(vp.engine(0).pitchFactor());
        EXPECT_NEAR(cents, c.engineShare + c.correction, 0.05f + 0.002f * c.correction);
        EXPECT_EQ(vp.wetMix(0), c.wet);
        EXPECT_EQ(vp.modDelay(0) != vp.centerDelay(), c.delayMoves);
    }
}

TEST(VoiceProcessor, FastVibratoSwingsTheDelayAroundItsRest)
{
    // 5 Hz, 50 ct: a read speed of 2^(50 sin / 1200) swings the delay by
    // (50 ln2 / 1200) / (2 pi 5 / 48000) = 44.1 samples either way. Started at the LFO's
    // crest the swing is centred on the rest delay from the first cycle; dividing the read
    // speed by its Bessel mean keeps it there (without, the mean sits 3.7 samples low over
    // this second). The weak pull toward rest lags the swing and leaves under a sample.
    constexpr double kRate = 48000.0;
    VoiceProcessor vp(kRate);
    setLfo(vp, 5.0f, 50.0f);
    vp.setLfoPhase(0, 0.25);
    float low = vp.modDelay(0);
    float high = low;
    double sum = 0.0;
    const size_t frames = 48000;
    feed(vp, frames, 1, [&] {
        low = std::min(low, vp.modDelay(0));
        high = std::max(high, vp.modDelay(0));
        sum += static_cast<double>(vp.modDelay(0));
    });
    const float center = vp.centerDelay();
    EXPECT_NEAR(high - center, 44.1f, 1.0f);
    EXPECT_NEAR(center - low, 44.1f, 1.0f);
    EXPECT_NEAR(sum / frames, center, 1.0);
    // The delay line carries it all: the engine stays untransposed and faded out.
    EXPECT_EQ(vp.engine(0).pitchFactor(), 1.0f);
    EXPECT_EQ(vp.wetMix(0), 0.0f);
}

TEST(VoiceProcessor, VibratoDelayReturnsExactlyToRestWithoutAJump)
{
    // Near rest a step of 10 / rate of the distance falls below half a float spacing; the
    // delay must still arrive at rest exactly, so the voice is again a plain delay.
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        VoiceProcessor vp(rate);
        setLfo(vp, 5.0f, 50.0f);
        feed(vp, static_cast<size_t>(rate * 0.53)); // stop near the widest swing
        ASSERT_GT(std::fabs(vp.modDelay(0) - vp.centerDelay()), 20.0f);

        setLfo(vp, 5.0f, 0.0f);
        float previous = vp.modDelay(0);
        float largestLastStep = 0.0f;
        size_t arrival = 0;
        size_t frame = 0;
        feed(vp, static_cast<size_t>(rate * 2.0), 1, [&] {
            ++frame;
            const float now = vp.modDelay(0);
            if (now == vp.centerDelay() && previous != vp.centerDelay()) {
                arrival = frame;
                largestLastStep = std::fabs(now - previous);
            }
            previous = now;
        });
        EXPECT_EQ(vp.modDelay(0), vp.centerDelay());
        EXPECT_GT(arrival, 0u);
        // No jump: the last step is at most the snap distance plus one float spacing.
        EXPECT_LE(largestLastStep, 0.003f);
        std::printf("  rest reached %.3f s after the depth went to 0 at %.0f Hz\n",
                    static_cast<double>(arrival) / rate, rate);

        // Back to a whole-sample delay: the output is the input, delayed, to the sample.
        const size_t latency = static_cast<size_t>(vp.totalLatency());
        const size_t frames = latency + 4096;
        const std::vector<float> left = testsupport::noise(frames, 21);
        const std::vector<float> right = testsupport::noise(frames, 22);
        std::vector<float> outLeft(frames);
        std::vector<float> outRight(frames);
        for (size_t done = 0; done < frames; done += VoiceProcessor::kChunkFrames) {
            const int n =
                static_cast<int>(std::min<size_t>(VoiceProcessor::kChunkFrames, frames - done));
            vp.processBlock(left.data() + done, right.data() + done, outLeft.data() + done,
                            outRight.data() + done, n);
        }
        double worst = 0.0;
        for (size_t i = latency; i < frames; ++i)
            worst = std::max({worst, std::fabs(double{outLeft[i]} - double{left[i - latency]}),
                              std::fabs(double{outRight[i]} - double{right[i - latency]})});
        EXPECT_LT(worst, 1e-6);
    }
}
